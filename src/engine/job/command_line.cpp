// A job as an ffmpeg command, with which a user can repeat a render by hand.
//
// The command is written to the log, one line to an entry, and a user who takes the entries'
// prefixes away has it as a shell reads it. So its lines are short enough for an entry, and each
// but the last ends in a backslash that joins it to the next. Words are quoted whole, which no
// character of a path or a graph can upset.
//
// The command hands ffmpeg the graph as the runner builds it: with the conversions that the runner
// puts before its encoders, and with nothing of ffmpeg's own between the files and the graph. Where
// ffmpeg chose formats itself, or cut at a seek point before the graph did, its negotiation would
// put conversions and resamplers in other places, and its pictures and sound would differ.
#include "engine/job.h"

#include "engine/job/timing.h"
#include "engine/runner/ffmpeg.h"
#include "engine/runner/frame_format.h"
#include "engine/runner/text.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Well within what a log entry holds, with room for a piece that can't be broken.
constexpr size_t kLongestLine = 900;
// Of what is written outside quotes at one go: an option and its value.
constexpr size_t kLongestPiece = 128;

class CommandText {
public:
    explicit CommandText(ZT_OutBuf *buf) : buf_(buf) {}

    // Text outside quotes, which stays on one line.
    [[gnu::format(printf, 2, 3)]] void plain(const char *format, ...)
    {
        char piece[kLongestPiece];
        va_list args;
        va_start(args, format);
        vsnprintf(piece, sizeof piece, format, args);
        va_end(args);
        if (buf_->len > line_start_ && buf_->len - line_start_ + strlen(piece) > kLongestLine)
            new_line();
        buf_printf(buf_, "%s", piece);
    }

    // Starts a new line for what follows, outside quotes.
    void new_line()
    {
        buf_printf(buf_, " \\\n");
        line_start_ = buf_->len;
    }

    // One word, whatever it holds. `break_after` lets a line end after each of those characters.
    void word(std::string_view text, char break_after = '\0')
    {
        buf_printf(buf_, "'");
        for (size_t i = 0; i < text.size(); i++) {
            const unsigned char c = text[i];
            // A byte inside a character of several is never split from the one before.
            const bool continues = (c & 0xC0) == 0x80;
            if (!continues && buf_->len - line_start_ >= kLongestLine)
                quoted_break();
            if (c == '\'')
                buf_printf(buf_, "'\\''");
            else if (c < ' ' || c == 0x7F) // a line break would end the log entry
                buf_printf(buf_, "'$'\\%03o''", c);
            else
                buf_printf(buf_, "%c", c);
            if (break_after && c == static_cast<unsigned char>(break_after) && i + 1 < text.size())
                quoted_break();
        }
        buf_printf(buf_, "'");
    }

private:
    // Closes the quote, joins the lines outside it, and opens it again: the shell reads one word.
    void quoted_break()
    {
        buf_printf(buf_, "'\\\n'");
        line_start_ = buf_->len - 1;
    }

    ZT_OutBuf *buf_;
    size_t line_start_ = 0;
};

void add_inputs(CommandText *text, const ZT_Job *job)
{
    // The graph's times are the files' own, also after a seek.
    if (std::any_of(job->seek, job->seek + job->ninputs, [](int64_t ms) { return ms > 0; }))
        text->plain(" -copyts -start_at_zero");
    for (int i = 0; i < job->ninputs; i++) {
        text->new_line();
        // Left to itself, ffmpeg would also cut each stream at the seek point, before the graph.
        // Its graph would then resample from there and not after the graph's own cuts.
        if (job->seek[i] > 0)
            text->plain(" -noaccurate_seek -ss %.3f", builder::seconds(job->seek[i]));
        // The graph turns the pictures upright where they need it, and nothing else may.
        text->plain(" -autorotate 0 -i ");
        text->word(job->input[i]);
    }
}

// ---- What the runner puts between the graph and its encoders

// Our own names for the graph's outputs after them.
constexpr const char *kConvertedPictures = "_zt_v";
constexpr const char *kConvertedSound = "_zt_a";
constexpr int kPreferredSampleRates[] = {48000, 44100};

template <typename List, typename Value>
bool contains(const List &list, const Value &value)
{
    return std::ranges::find(list, value) != std::end(list);
}

// Of a picture encoder: its size, a JPEG's full range, and 4:2:0 where the encoder takes it. ffmpeg
// would choose the format nearest to the graph's, which can be 4:4:4.
std::string picture_conversion(const ZT_JobOutput &out, const AVCodec *codec)
{
    if (codec->id == AV_CODEC_ID_RAWVIDEO)
        return "null";
    std::string text;
    if (out.width > 0)
        text += runner::formatted("scale=%d:%d,", out.width, out.height > 0 ? out.height : -2);
    if (codec->id == AV_CODEC_ID_MJPEG)
        text += "scale=out_range=full,";
    const auto formats = runner::pixel_formats(codec);
    const AVPixelFormat format =
        formats.empty() || contains(formats, AV_PIX_FMT_YUV420P) ? AV_PIX_FMT_YUV420P : formats[0];
    return text + "format=pix_fmts=" + av_get_pix_fmt_name(format);
}

int sample_rate_for(const ZT_JobOutput &out, const AVCodec *codec)
{
    const auto rates = runner::sample_rates(codec);
    if (rates.empty() || contains(rates, out.arate))
        return out.arate;
    const auto preferred = std::ranges::find_first_of(kPreferredSampleRates, rates);
    return preferred != std::end(kPreferredSampleRates) ? *preferred : rates[0];
}

// Of a sound encoder: planar floats, the job's rate and stereo, each where the encoder takes it.
std::string sound_conversion(const ZT_JobOutput &out, const AVCodec *codec)
{
    std::string options;
    if (const auto formats = runner::sample_formats(codec); !formats.empty()) {
        const auto format = contains(formats, AV_SAMPLE_FMT_FLTP) ? AV_SAMPLE_FMT_FLTP : formats[0];
        options += runner::formatted(":sample_fmts=%s", av_get_sample_fmt_name(format));
    }
    if (const int rate = sample_rate_for(out, codec); rate > 0)
        options += runner::formatted(":sample_rates=%d", rate);
    if (const auto layouts = runner::channel_layouts(codec); !layouts.empty()) {
        const auto is_stereo = [](auto &layout) { return runner::layout_text(layout) == "stereo"; };
        options += ":channel_layouts=";
        options +=
            std::ranges::any_of(layouts, is_stereo) ? "stereo" : runner::layout_text(layouts[0]);
    }
    return options.empty() ? "anull" : "aformat=" + options.substr(1);
}

// The runner times a file's sound by the samples that it has counted since the first stamp, which
// it lets a stamp correct only by more than that stamp's rounding. ffmpeg counts anew from every
// stamp that moves on by more than its packet's length, and the stamps of many containers, such as
// Matroska's whole milliseconds, do so every few packets: its cuts would fall samples apart from
// the runner's. So the graph counts the samples itself where it takes a file's sound.
std::string with_counted_sound(std::string_view graph)
{
    constexpr std::string_view kCounted = "asetpts=STARTPTS+N/SR/TB,";
    std::string text;
    for (size_t at = 0; at < graph.size();) {
        const size_t label = graph.find('[', at);
        const size_t end = graph.find(']', label);
        if (label == std::string_view::npos || end == std::string_view::npos) {
            text += graph.substr(at);
            break;
        }
        const std::string_view name = graph.substr(label + 1, end - label - 1);
        const size_t digits = name.find_first_not_of("0123456789");
        // Only where a chain starts: a filter's name follows.
        const bool file_sound = digits > 0 && digits != std::string_view::npos &&
                                name.substr(digits) == ":a" && end + 1 < graph.size() &&
                                std::islower(static_cast<unsigned char>(graph[end + 1]));
        text += graph.substr(at, end + 1 - at);
        if (file_sound)
            text += kCounted;
        at = end + 1;
    }
    return text;
}

// The graph's outputs, and the labels that the encoders take.
struct Outputs {
    std::string graph;
    std::string pictures, sound;
};

Outputs convert_for_encoders(const ZT_Job *job, const ZT_JobEncoders &encoders)
{
    Outputs outputs{with_counted_sound(job->filtergraph.view()), job->vout.c_str(),
                    job->aout.c_str()};
    if (const AVCodec *codec = avcodec_find_encoder_by_name(encoders.video.c_str())) {
        outputs.graph +=
            runner::formatted(";[%s]%s[%s]", job->vout.c_str(),
                              picture_conversion(job->out, codec).c_str(), kConvertedPictures);
        outputs.pictures = kConvertedPictures;
    }
    const AVCodec *codec = avcodec_find_encoder_by_name(encoders.audio.c_str());
    if (codec && !job->aout.empty()) {
        outputs.graph +=
            runner::formatted(";[%s]%s[%s]", job->aout.c_str(),
                              sound_conversion(job->out, codec).c_str(), kConvertedSound);
        outputs.sound = kConvertedSound;
    }
    return outputs;
}

void add_video_encoder(CommandText *text, const ZT_JobOutput *out, const ZT_Name &name)
{
    const ZT_EncoderLevel level = ZT_VideoLevel(out);
    text->plain(" -c:v %s", name.c_str());
    if (ZT_EncoderTakesQScale(name))
        text->plain(" -q:v %d", level.qscale);
    else if (ZT_EncoderTakesCRF(name))
        text->plain(" -crf %d", level.crf);
    else if (out->width > 0 && out->height > 0)
        text->plain(" -b:v %" PRId64, int64_t{out->width} * out->height * level.bits_per_pixel);
}

void add_audio_encoder(CommandText *text, const ZT_JobOutput *out, const ZT_Name &name)
{
    text->plain(" -c:a %s", name.c_str());
    if (!ZT_EncoderLossless(name))
        text->plain(" -b:a %d", ZT_AudioBitRate(out));
}

} // namespace

int ZT_JobToCommandLine(const ZT_Job *job, std::span<char> buf)
{
    ZT_OutBuf out{buf};
    CommandText text(&out);
    text.plain("ffmpeg -y");
    add_inputs(&text, job);
    text.new_line();
    // A file job names the encoders that the runner takes, which need not be those it asks for.
    const bool to_file = !job->out.output.empty();
    const ZT_JobEncoders encoders =
        to_file
            ? ZT_JobChooseEncoders(job)
            : ZT_JobEncoders{.video = job->out.vcodec, .audio = job->out.acodec, .container = {}};
    const Outputs outputs = to_file ? convert_for_encoders(job, encoders)
                                    : Outputs{with_counted_sound(job->filtergraph.view()),
                                              job->vout.c_str(), job->aout.c_str()};
    text.plain(" -filter_complex ");
    // Quick jobs scale as the runner does for them.
    text.word((job->out.quality == ZT_JobQuality::Quick ? "sws_flags=fast_bilinear;" : "") +
                  outputs.graph,
              ';');
    text.new_line();
    text.plain(" -map '[%s]'", outputs.pictures.c_str());
    if (!outputs.sound.empty())
        text.plain(" -map '[%s]'", outputs.sound.c_str());
    if (!encoders.video.empty())
        add_video_encoder(&text, &job->out, encoders.video);
    if (!encoders.audio.empty())
        add_audio_encoder(&text, &job->out, encoders.audio);
    // As the runner writes it: a name without a known suffix gets MP4, a picture file one picture.
    if (!encoders.container.empty())
        text.plain(" -f %s", encoders.container.c_str());
    if (encoders.one_picture)
        text.plain(" -update 1");
    text.new_line();
    text.plain(" ");
    text.word(job->out.output);
    return out.overflow ? -1 : static_cast<int>(out.len);
}
