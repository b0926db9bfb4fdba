// The sound of the counted form. It is joined apart from the pictures, so that it needn't wait for
// a picture boundary at each cut.
#include "engine/job/graph.h"
#include "engine/job/inputs.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <cinttypes>
#include <numeric>

namespace builder {
namespace {

// A resampler needs this much of the sound before a join, and after one, to make the samples
// there that it makes in one run.
constexpr int64_t kRunUpMs = 20;
// Every common sample rate, and so the run-up's resampler, begins a whole sample on these.
constexpr int64_t kCommonSampleStepMs = 40;

// The render's samples, numbered from its start. Every job of the render places a sound by this
// count, so that its clips and gaps have the samples that one job of the whole render gives them.
class SampleCount {
public:
    SampleCount(int64_t origin, int rate) : origin_(origin), rate_(rate) {}

    int64_t at(int64_t ms) const
    {
        return av_rescale_rnd(ms - origin_, rate_, kMsPerSecond, AV_ROUND_NEAR_INF);
    }
    int64_t between(int64_t from, int64_t to) const { return at(to) - at(from); }
    int rate() const { return rate_; }

private:
    int64_t origin_;
    int rate_;
};

// Silence for [from, to) of the edit, counted to the sample where that doesn't fall on whole ones.
void add_silence_between(Graph *graph, const SampleCount &samples, int64_t from, int64_t to)
{
    if (on_sample(*graph, from) && on_sample(*graph, to))
        add_silence(&graph->text, samples.rate(), to - from);
    else
        add_counted_silence(&graph->text, samples.rate(), samples.between(from, to));
}

// The ms after which a source's samples and the output's both begin whole again.
int64_t sample_step(const ZT_Source &source, int rate)
{
    const auto step = [](int64_t hz) { return kMsPerSecond / std::gcd(hz, kMsPerSecond); };
    const int64_t own =
        source.timing.sample_rate > 0 ? step(source.timing.sample_rate) : kCommonSampleStepMs;
    return std::lcm(own, step(rate));
}

// The clip's halves of the crossfades at its two ends, as far as they reach into [start, out) of
// the edit and the source. Their times are those of the clip as it begins at `start`.
void add_crossfades(Graph *graph, const ZT_Timeline *tl, int i, int64_t start, int64_t out)
{
    const ZT_Clip &clip = tl->clips[i];
    const int64_t head = start - clip.start;
    const int64_t fade_out = ZT_TimelineHasClip(tl, i + 1) ? tl->clips[i + 1].crossfade : 0;
    const bool fades_in = clip.crossfade > head;
    const bool fades_out = fade_out > clip.out - out;
    const bool shifted = head > 0 && (fades_in || fades_out);
    if (shifted)
        shift_sound(graph, head);
    if (fades_in)
        buf_printf(&graph->text, ",afade=in:d=%.3f", seconds(clip.crossfade));
    if (fades_out) {
        buf_printf(&graph->text, ",afade=out:st=%.3f:d=%.3f",
                   seconds(ZT_ClipLength(&clip) - fade_out), seconds(fade_out));
    }
    if (shifted)
        shift_sound(graph, -head);
}

// Writes the sound of clip `i` within the part. Sound that doesn't fall on whole samples is read
// as one job of the whole render reads it: stamped from where that job begins the clip (`begun`),
// read from a point where its resampler is in step with that job's, a run-up before the part, and
// on a little after it, and counted to the sample.
void write_clip(Graph *graph, const ZT_Timeline *tl, int i, const ClipPart &part,
                const SampleCount &samples, Inputs *inputs)
{
    const ZT_Clip &clip = tl->clips[i];
    const ZT_Source &source = tl->sources[clip.source];
    const int rate = samples.rate();
    if (!source.has_audio) {
        add_silence_between(graph, samples, part.start, part.end());
        add_sound_effects(graph, clip, clip.head_cut + part.start - clip.start);
        add_crossfades(graph, tl, i, part.start, part.out);
        return;
    }
    const int64_t begun = std::max(clip.start, graph->origin), end = ZT_ClipEnd(&clip);
    const bool counted = !cuts_on_samples(*graph, source, part);
    int64_t from = part.start, to = part.end();
    if (counted) {
        const int64_t step = sample_step(source, rate);
        from = begun + std::max<int64_t>(0, (part.start - kRunUpMs - begun) / step) * step;
        to = std::min(end, to == end ? end : to + kRunUpMs);
    }
    const int64_t in = clip.in + from - clip.start, out = clip.in + to - clip.start;
    // The short way of giving options leaves room for more clips in the graph's text. Whatever
    // else the graph holds, the resampler works on floating point samples, so that every job of a
    // render rounds alike.
    ZT_JobReadSound(&graph->text, inputs->use(i, in), graph->form);
    buf_printf(&graph->text, "atrim=%.3f:%.3f,asetpts=PTS-STARTPTS,aformat=f=fltp:r=%d:cl=stereo",
               seconds(in), seconds(out), rate);
    if (!counted) {
        add_sound_effects(graph, clip, clip.head_cut + from - clip.start);
        add_crossfades(graph, tl, i, from, out);
        return;
    }
    // The time stamps of one job of the render, for the effects and the fades.
    const int64_t run_up = av_rescale(from - begun, rate, kMsPerSecond);
    if (run_up > 0)
        buf_printf(&graph->text, ",asetpts=PTS+%" PRId64, run_up);
    add_sound_effects(graph, clip, clip.head_cut + begun - clip.start);
    add_crossfades(graph, tl, i, begun, out);
    const int64_t skipped = samples.between(begun, part.start) - run_up;
    const int64_t wanted = samples.between(begun, part.end()) - run_up;
    buf_printf(&graph->text, ",apad=whole_len=%" PRId64 ",atrim=", wanted);
    if (skipped > 0)
        buf_printf(&graph->text, "start_sample=%" PRId64 ":", skipped);
    buf_printf(&graph->text, "end_sample=%" PRId64, wanted);
    if (skipped > 0)
        buf_printf(&graph->text, ",asetpts=PTS-STARTPTS");
}

// Clips that follow each other without overlapping.
class Lane {
public:
    Lane(Graph *graph, const Stretch &stretch, const SampleCount &samples)
        : graph_(graph), samples_(samples), position_(stretch.from)
    {}

    bool empty() const { return count_ == 0; }
    bool is_free_at(int64_t time) const { return position_ <= time; }

    void add_clip(const ZT_Timeline *tl, int i, const ClipPart &part, Inputs *inputs)
    {
        gap(part.start);
        write_clip(graph_, tl, i, part, samples_, inputs);
        close_segment(part.end());
    }

    void finish(int64_t end, const Label &output)
    {
        gap(end);
        for (const int n : std::span(segments_, count_))
            buf_printf(&graph_->text, "[a%d]", n);
        buf_printf(&graph_->text, "concat=n=%d:v=0:a=1[%s];", count_, output.c_str());
    }

private:
    void close_segment(int64_t end)
    {
        segments_[count_++] = graph_->segments;
        buf_printf(&graph_->text, "[a%d];", graph_->segments++);
        position_ = end;
    }

    void gap(int64_t until)
    {
        if (until <= position_)
            return;
        add_silence_between(graph_, samples_, position_, until);
        close_segment(until);
    }

    Graph *graph_;
    const SampleCount &samples_;
    int64_t position_;
    int segments_[kMaxSegments];
    int count_ = 0;
};

// A crossfade is the sum of two lanes. Unlike acrossfade, that can begin or end anywhere in the
// transition and never reads ahead.
void write_track(Graph *graph, const ZT_Timeline *tl, const Stretch &stretch, int track,
                 Inputs *inputs)
{
    const SampleCount samples(graph->origin, graph->format.sample_rate);
    Lane main(graph, stretch, samples), second(graph, stretch, samples);
    for (int i = 0; i < tl->nclips; i++) {
        const ClipPart part(tl->clips[i], stretch);
        if (tl->clips[i].track == track && !part.empty())
            (main.is_free_at(part.start) ? main : second).add_clip(tl, i, part, inputs);
    }
    const Label output = graph->sound_label(track);
    if (second.empty())
        return main.finish(stretch.to, output);
    const Label main_label = make_label("t", track, "m"),
                second_label = make_label("t", track, "s");
    main.finish(stretch.to, main_label);
    second.finish(stretch.to, second_label);
    buf_printf(&graph->text, "[%s][%s]amix=dropout_transition=0:normalize=0[%s];",
               main_label.c_str(), second_label.c_str(), output.c_str());
}

} // namespace

void write_counted_sound(Graph *graph, const ZT_Timeline *tl, const Stretch &stretch,
                         Inputs *inputs)
{
    for (const int track : graph->tracks.sound.all())
        write_track(graph, tl, stretch, track, inputs);
    mix_sound(graph);
}

} // namespace builder
