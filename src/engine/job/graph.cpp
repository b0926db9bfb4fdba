#include "engine/job/graph.h"

#include "model/module.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cinttypes>
#include <cmath>

namespace builder {
namespace {

constexpr size_t kEffectTextSize = 1024;

// The scale filter works out a fitted size by itself, and that text is kept wherever it works: it
// is part of every rendered piece's cache key. The filter rounds each side to the nearest pixel, so
// a picture far flatter or narrower than the frame comes out a single pixel thin, which padding in
// chroma subsampled pixels wipes out, or with no side at all, which the filter then either refuses
// or takes from the picture as it was. Only those pictures get sizes of our own, and they keep two
// rows and columns.
int fitted_side(double side)
{
    return std::max(2, static_cast<int>(std::lround(side / 2)) * 2);
}

double square_width(const ZT_Source &source)
{
    return ZT_SourceHasSquarePixels(&source)
               ? source.width
               : double(source.width) * source.sar_num / source.sar_den;
}

// a * b / c to the nearest whole number, as the scale filter rounds its sides.
int64_t filter_rounded(int64_t a, int64_t b, int64_t c)
{
    return (a * b + c / 2) / c;
}

// "iw*sar" as the filter works it out: in floating point, cut to whole pixels, and none means the
// picture's own width.
int64_t filter_square_width(const ZT_Source &source)
{
    if (ZT_SourceHasSquarePixels(&source))
        return source.width;
    const auto width =
        static_cast<int64_t>(source.width * (double(source.sar_num) / source.sar_den));
    return width > 0 ? width : source.width;
}

// Whether "force_original_aspect_ratio=decrease" leaves the source fitted into w by h with a side
// under two pixels.
bool filter_fit_is_thin(const ZT_Source &source, int w, int h)
{
    const int64_t width = filter_square_width(source);
    return filter_rounded(h, width, source.height) < 2 ||
           filter_rounded(w, source.height, width) < 2;
}

void add_scale(Graph *graph, const ZT_Source &source, ZT_Fit fit)
{
    const int w = graph->format.width, h = graph->format.height;
    if (fit == ZT_Fit::Fill) {
        buf_printf(&graph->text, ",scale=%d:%d:force_original_aspect_ratio=increase,crop=%d:%d", w,
                   h, w, h);
        return;
    }
    if (fit == ZT_Fit::Stretch) {
        buf_printf(&graph->text, ",scale=%d:%d", w, h);
        return;
    }
    if (source.width > 0 && source.height > 0 && filter_fit_is_thin(source, w, h)) {
        const double width = square_width(source);
        const double scale = std::min(w / width, double(h) / source.height);
        buf_printf(&graph->text, ",scale=%d:%d", std::min(w, fitted_side(width * scale)),
                   std::min(h, fitted_side(source.height * scale)));
    } else {
        buf_printf(&graph->text, ",scale=%d:%d:force_original_aspect_ratio=decrease", w, h);
    }
    buf_printf(&graph->text, ",pad=%d:%d:(ow-iw)/2:(oh-ih)/2:color=0x%06X", w, h, graph->pad_color);
}

// Leaves `text` empty when the effect does nothing to this stream.
ZT_JobError build_effect(const ZT_Effect &effect, Stream stream, int64_t length,
                         std::span<char> text)
{
    const ZT_Module *module = ZT_FindModule(effect.module);
    if (!module)
        return ZT_JobError::UnknownModule;
    if (module->flags & kModuleNotAFilter)
        return ZT_JobError::NotAFilter;
    const ZT_ModuleBuildFn build =
        stream == Stream::Picture ? module->build_video : module->build_audio;
    return !build || build(&effect, length, text) == 0 ? ZT_JobError::Ok : ZT_JobError::TooComplex;
}

} // namespace

Label make_label(const char *prefix, int number, const char *suffix)
{
    Label label;
    ZT_OutBuf text{label.buffer()};
    buf_printf(&text, "%s%d%s", prefix, number, suffix);
    return label;
}

Label Graph::picture_label(int track) const
{
    return tracks.picture.count() == 1 ? kPictureOutput : make_label("t", track, "v");
}

Label Graph::sound_label(int track) const
{
    return tracks.sound.count() == 1 ? kSoundOutput : make_label("t", track, "a");
}

void add_fit(Graph *graph, const ZT_Timeline *tl, const ZT_Clip &clip)
{
    const ZT_GraphFormat &format = graph->format;
    const ZT_Source &source = tl->sources[clip.source];
    if (format.width == 0) {
        if (format.fallback_width <= 0)
            return;
        // "-2" rounds the height to the nearest even number, which for a flat picture is none.
        if (source.width > 0 && source.height > 0 &&
            filter_rounded(format.fallback_width, source.height, 2 * int64_t{source.width}) == 0) {
            const double width = square_width(source);
            buf_printf(&graph->text, ",scale=%d:%d,setsar=1", format.fallback_width,
                       fitted_side(source.height * format.fallback_width / width));
        } else {
            buf_printf(&graph->text, ",scale=%d:-2,setsar=1", format.fallback_width);
        }
        return;
    }
    const bool square = ZT_SourceHasSquarePixels(&source);
    if (!square)
        buf_printf(&graph->text, ",scale=iw*sar:ih,setsar=1");
    if (!square || source.width != format.width || source.height != format.height)
        add_scale(graph, source, ZT_ClipFit(tl, &clip));
    buf_printf(&graph->text, ",setsar=1");
}

void add_loop(Graph *graph, const ZT_Timeline *tl, const ZT_Clip &clip, int input)
{
    const ZT_Source &source = tl->sources[clip.source];
    ZT_JobReadPictures(&graph->text, source, input);
    if (source.is_still) {
        buf_printf(&graph->text, "null");
        add_fit(graph, tl, clip);
        buf_printf(&graph->text, ",format=%s,",
                   graph->is_overlay(clip.track) ? "yuva420p" : "yuv420p");
    }
    buf_printf(&graph->text, "loop=loop=-1:size=%d:start=0", loop_size(source));
}

void add_effects(Graph *graph, const ZT_Clip &clip, Stream stream, int64_t head)
{
    // Effects are placed in the whole clip: a fade-out stays where it was when a window cuts it.
    const int64_t length = ZT_ClipLength(&clip) + clip.head_cut + clip.tail_cut;
    bool shifted = false;
    for (const ZT_Effect &effect : ZT_Effects(&clip)) {
        ZT_Text<kEffectTextSize> text;
        const ZT_JobError error = build_effect(effect, stream, length, text.buffer());
        if (error != ZT_JobError::Ok)
            return graph->fail(error);
        if (text.empty())
            continue;
        if (head > 0 && !shifted) {
            if (stream == Stream::Picture)
                buf_printf(&graph->text, ",setpts=PTS+%.3f/TB", seconds(head));
            else
                shift_sound(graph, head);
            shifted = true;
        }
        buf_printf(&graph->text, ",%s", text.c_str());
    }
    if (!shifted)
        return;
    if (stream == Stream::Picture)
        buf_printf(&graph->text, ",setpts=PTS-STARTPTS");
    else
        shift_sound(graph, -head);
}

void shift_sound(Graph *graph, int64_t ms)
{
    // In whole samples, so that the shift is undone exactly, whatever the stamps were before it.
    buf_printf(&graph->text, ",asetpts=PTS%+" PRId64,
               av_rescale(ms, graph->format.sample_rate, kMsPerSecond));
}

void add_sound_effects(Graph *graph, const ZT_Clip &clip, int64_t head)
{
    if (clip.volume != 1 && clip.volume >= 0)
        buf_printf(&graph->text, ",volume=%.3f", clip.volume);
    add_effects(graph, clip, Stream::Sound, head);
}

void add_blank(Graph *graph, bool transparent, std::optional<int64_t> length)
{
    ZT_OutBuf *text = &graph->text;
    if (graph->format.width == 0)
        return graph->fail(ZT_JobError::NoFrameSize);
    if (transparent)
        buf_printf(text, "color=c=black@0");
    else
        buf_printf(text, "color=c=0x%06X", graph->pad_color);
    buf_printf(text, ":s=%dx%d:r=%d/%d", graph->format.width, graph->format.height, graph->rate.num,
               graph->rate.den);
    if (length)
        buf_printf(text, ":d=%.3f", seconds(*length));
    buf_printf(text, "%s,setsar=1", transparent ? ",format=yuva420p" : "");
}

void add_silence(ZT_OutBuf *text, int sample_rate, int64_t length)
{
    buf_printf(text, "anullsrc=r=%d:cl=stereo,atrim=duration=%.3f", sample_rate, seconds(length));
}

void add_counted_silence(ZT_OutBuf *text, int sample_rate, int64_t samples)
{
    buf_printf(text, "anullsrc=r=%d:cl=stereo,atrim=end_sample=%" PRId64, sample_rate, samples);
}

bool on_sample(const Graph &graph, int64_t ms)
{
    return (ms - graph.origin) * graph.format.sample_rate % kMsPerSecond == 0;
}

bool cuts_on_samples(const Graph &graph, const ZT_Source &source, const ClipPart &part)
{
    const int rate = graph.format.sample_rate;
    const int own = source.timing.sample_rate > 0 ? source.timing.sample_rate : rate;
    const auto whole = [&](int64_t ms) { return ms * rate % kMsPerSecond == 0; };
    return own == rate && whole(part.in) && whole(part.out) && on_sample(graph, part.start);
}

void stack_pictures(Graph *graph)
{
    const std::span<const int> tracks = graph->tracks.picture.all();
    const int overlays = graph->tracks.picture.count() - 1;
    for (int i = 0; i < overlays; i++) {
        const Label below = i == 0 ? graph->picture_label(tracks[0]) : make_label("c", i - 1);
        const Label result = i == overlays - 1 ? kPictureOutput : make_label("c", i);
        buf_printf(&graph->text, "[%s][%s]overlay=format=auto:eof_action=pass[%s];", below.c_str(),
                   graph->picture_label(tracks[i + 1]).c_str(), result.c_str());
    }
}

void mix_sound(Graph *graph)
{
    if (graph->tracks.sound.count() < 2)
        return;
    for (const int track : graph->tracks.sound.all())
        buf_printf(&graph->text, "[%s]", graph->sound_label(track).c_str());
    // Each track keeps its level; the limiter catches what the sum takes beyond full scale. It
    // looks ahead, and without its latency taken back the sound would come that much late.
    buf_printf(&graph->text, "amix=inputs=%d:duration=longest:dropout_transition=0:normalize=0",
               graph->tracks.sound.count());
    if (graph->limits_mix)
        buf_printf(&graph->text, ",%s", kMixLimiter);
    buf_printf(&graph->text, "[%s];", kSoundOutput);
}

} // namespace builder
