// A render as shell commands for ffmpeg, with which a user can repeat it by hand.
//
// The commands are written to the log, one line to an entry, and a user who takes the entries'
// prefixes away has them as a shell reads them. So their lines are short enough for an entry, and
// each line that a command goes on from ends in a backslash that joins it to the next. Words are
// quoted whole, which no character of a path or a graph can upset.
//
// A render of one job is one command, which hands ffmpeg the job's graph in the form that the
// builder writes for it (ZT_GraphForm::Command): with the conversions that the runner puts before
// its encoders, whose text the same rules write (ZT_JobChooseEncoders), and with nothing of
// ffmpeg's own between the files and the graph. It reads each file from where the runner reads it,
// so that a decoder of compressed sound begins with the same packet. Sound whose stamps are
// coarser than its samples, as Matroska's are, may still come out a sample off at a cut
// (ZT_JobReadSound), which a line before the command says.
// Where ffmpeg chose formats itself, or cut at a seek point before the graph did, its negotiation
// would put conversions and resamplers in other places, and its pictures and sound would differ.
// Only the runner's change of a JPEG's matrix from BT.709 is left out, as the runner settles that
// from all the files that the render reads.
//
// A render in windows runs its jobs one after the other into one output graph and one set of
// encoders, which no single command can do. So each window's command renders its job's own graph
// losslessly into a file of a scratch folder, its pictures brought to the first window's pixel
// format as the runner brings them. After the last window's, one command reads those files as one
// stream of pictures and one of sound, numbers them on in whole pictures and samples as the runner
// places them, and passes them through the runner's conversions into the encoders. The script stops
// at the first command that fails. Its pictures are the runner's; its sound comes through 32-bit
// floats in files between the windows, where the runner's stays in its graph, and so may come out
// a step off: within 1 step with PCM, and up to 30 steps after a lossy encoder such as AAC, whose
// frames carry such a step on.
//
// The commands name the runner's thread counts (ZT_BackendThreadsFor), as a lossy encoder cuts its
// pictures into as many slices as it has threads.
#include "engine/job.h"

#include "engine/backend.h"
#include "engine/ffmpeg/demuxer.h"
#include "engine/ffmpeg/text.h"
#include "engine/job/timing.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <span>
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

    // Ends the command; a new one follows.
    void end_command()
    {
        buf_printf(buf_, "\n");
        line_start_ = buf_->len;
    }

    // One word of a text, the value of a shell parameter and another text, as `word` writes them.
    void word_around(std::string_view before, const char *parameter, std::string_view after,
                     char break_after = '\0')
    {
        word(before, break_after);
        buf_printf(buf_, "\"$%s\"", parameter);
        word(after, break_after);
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

// The thread counts of a runner, or none where ffmpeg is left to choose.
class Threads {
public:
    Threads() = default;
    Threads(const ZT_Job *job, const ZT_JobPlace &place, int threads)
        : job_(job), place_(&place), threads_(threads)
    {}

    // Each -1 for none.
    int of_input(int input) const { return of(place_ ? place_->input_pixels[input] : 0); }
    // Of an encoder of the output's pictures, or of anything else that works on those alone.
    int of_frame() const { return of(frame_pixels()); }
    // Its pictures are no larger than the largest of its inputs and its output.
    int of_graph() const
    {
        int64_t pixels = frame_pixels();
        for (int i = 0; place_ && i < job_->ninputs; i++)
            pixels = std::max(pixels, place_->input_pixels[i]);
        return of(pixels);
    }
    // Sound encoders gain nothing from threads.
    int of_sound_encoder() const { return place_ ? 1 : -1; }

private:
    int64_t frame_pixels() const
    {
        return place_ ? int64_t{place_->frame_width} * place_->frame_height : 0;
    }
    int of(int64_t pixels) const { return place_ ? ZT_BackendThreadsFor(pixels, threads_) : -1; }

    const ZT_Job *job_ = nullptr;
    const ZT_JobPlace *place_ = nullptr;
    int threads_ = 0;
};

void add_threads(CommandText *text, const char *option, int threads)
{
    if (threads > 0)
        text->plain(" %s %d", option, threads);
}

// What the runner finds of the sound of a job's file, which changes how it reads it.
struct FileSound {
    bool compressed = false;
    // Its stamps are coarser than its samples, as Matroska's whole milliseconds are.
    bool coarse_stamps = false;
};

FileSound sound_of(const char *path)
{
    DemuxerPtr demuxer;
    if (open_demuxer(path, &demuxer) < 0)
        return {};
    // A container's header tells all that is needed. Reading on to find more would hold up the
    // start of every render, so that is done only for a file of bare sound, which has no header.
    const bool told = std::ranges::any_of(
        std::span(demuxer->streams, demuxer->nb_streams), [](const AVStream *stream) {
            return stream_is(stream, AVMEDIA_TYPE_AUDIO) &&
                   stream->codecpar->codec_id != AV_CODEC_ID_NONE &&
                   stream->codecpar->sample_rate > 0;
        });
    if (!told && avformat_find_stream_info(demuxer.get(), nullptr) < 0)
        return {};
    const int index = find_stream(demuxer.get(), AVMEDIA_TYPE_AUDIO, 0);
    if (index < 0)
        return {};
    const AVStream *stream = demuxer->streams[index];
    return {.compressed = has_compressed_sound(demuxer.get()),
            .coarse_stamps = int64_t{stream->time_base.num} * stream->codecpar->sample_rate >
                             stream->time_base.den};
}

class FileSounds {
public:
    explicit FileSounds(const ZT_Job *job) : job_(job)
    {
        for (int i = 0; i < job->ninputs; i++)
            sounds_[i] = sound_of(job->input[i].c_str());
    }

    // Where the runner starts reading the input, ms; 0 from the file's start. The decoder then
    // begins with the same packet, and so makes the same sound.
    int64_t reading_start(int input) const
    {
        const int64_t seek = job_->seek[input];
        if (seek <= 0 || !sounds_[input].compressed)
            return seek;
        return std::max<int64_t>(seek - kCompressedSoundRunUpMs, 0);
    }

    bool any_coarse() const
    {
        return std::any_of(sounds_, sounds_ + job_->ninputs,
                           [](const FileSound &sound) { return sound.coarse_stamps; });
    }

private:
    const ZT_Job *job_;
    FileSound sounds_[kMaxJobInputs];
};

void add_inputs(CommandText *text, const ZT_Job *job, const FileSounds &sounds,
                const Threads &threads)
{
    // The graph's times are the files' own, also after a seek.
    if (std::any_of(job->seek, job->seek + job->ninputs, [](int64_t ms) { return ms > 0; }))
        text->plain(" -copyts -start_at_zero");
    for (int i = 0; i < job->ninputs; i++) {
        text->new_line();
        add_threads(text, "-threads", threads.of_input(i));
        // Left to itself, ffmpeg would also cut each stream at the seek point, before the graph.
        // Its graph would then resample from there and not after the graph's own cuts.
        if (const int64_t from = sounds.reading_start(i); from > 0)
            text->plain(" -noaccurate_seek -ss %.3f", builder::seconds(from));
        // The graph turns the pictures upright where they need it, and nothing else may.
        text->plain(" -autorotate 0 -i ");
        text->word(job->input[i]);
    }
}

// The shell parameter that holds the first window's pixel format, once it is known.
constexpr const char *kFirstFormat = "p";

// Quick jobs scale as the runner does for them. A `tail` goes after the first window's pixel
// format, which ends the graph.
void add_graph(CommandText *text, const ZT_Job *job, std::string_view graph, int threads,
               std::string_view tail = {})
{
    add_threads(text, "-filter_complex_threads", threads);
    text->plain(" -filter_complex ");
    const std::string whole =
        (job->out.quality == ZT_JobQuality::Quick ? "sws_flags=fast_bilinear;" : "") +
        std::string(graph);
    if (tail.empty())
        text->word(whole, ';');
    else
        text->word_around(whole, kFirstFormat, tail, ';');
}

// ---- The encoders and what the runner puts before them

// Our own names for the graph's outputs after the conversions.
constexpr const char *kConvertedPictures = "_zt_v";
constexpr const char *kConvertedSound = "_zt_a";

// The graph's outputs, and the labels that the encoders take.
struct Outputs {
    std::string graph;
    std::string pictures, sound;
};

// Adds the runner's conversions to the chains that end at those labels ("" for a kind that the
// output doesn't have), where the encoders have any.
Outputs convert_for_encoders(std::string graph, std::string_view pictures, std::string_view sound,
                             const ZT_JobEncoders &encoders)
{
    Outputs outputs{std::move(graph), std::string(pictures), std::string(sound)};
    if (!encoders.pictures.empty()) {
        outputs.graph += formatted(";[%s]%s%s[%s]", outputs.pictures.c_str(), encoders.rate.c_str(),
                                   encoders.pictures.c_str(), kConvertedPictures);
        outputs.pictures = kConvertedPictures;
    }
    if (!encoders.sound.empty() && !outputs.sound.empty()) {
        outputs.graph += formatted(";[%s]%s[%s]", outputs.sound.c_str(), encoders.sound.c_str(),
                                   kConvertedSound);
        outputs.sound = kConvertedSound;
    }
    return outputs;
}

void add_maps(CommandText *text, const Outputs &outputs)
{
    text->plain(" -map '[%s]'", outputs.pictures.c_str());
    if (!outputs.sound.empty())
        text->plain(" -map '[%s]'", outputs.sound.c_str());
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

// The encoders with their settings, and the output file as the runner writes it.
void add_output(CommandText *text, const ZT_Job *job, const ZT_JobEncoders &encoders,
                const Threads &threads)
{
    if (!encoders.video.empty()) {
        add_video_encoder(text, &job->out, encoders.video);
        add_threads(text, "-threads:v", threads.of_frame());
    }
    if (!encoders.audio.empty()) {
        add_audio_encoder(text, &job->out, encoders.audio);
        add_threads(text, "-threads:a", threads.of_sound_encoder());
    }
    // A name without a known suffix gets MP4, a picture file one picture.
    if (!encoders.container.empty())
        text->plain(" -f %s", encoders.container.c_str());
    if (encoders.one_picture)
        text->plain(" -update 1");
    text->new_line();
    text->plain(" ");
    text->word(job->out.output);
}

// A file job names the encoders that the runner takes, which need not be those it asks for. A
// play job has its own.
ZT_JobEncoders encoders_of(const ZT_Job *job, const ZT_JobStart &start)
{
    if (!job->out.output.empty())
        return ZT_JobChooseEncoders(job, start.rate_num, start.rate_den);
    ZT_JobEncoders own;
    own.video = job->out.vcodec;
    own.audio = job->out.acodec;
    return own;
}

// ---- The forms of the command

void write_one_job(CommandText *text, const ZT_Job *job, const FileSounds &sounds,
                   const ZT_JobStart &start, const Threads &threads)
{
    text->plain("ffmpeg -y");
    add_inputs(text, job, sounds, threads);
    text->new_line();
    const ZT_JobEncoders encoders = encoders_of(job, start);
    const Outputs outputs = convert_for_encoders(std::string(job->command_graph.view()),
                                                 job->vout.view(), job->aout.view(), encoders);
    add_graph(text, job, outputs.graph, threads.of_graph());
    text->new_line();
    add_maps(text, outputs);
    add_output(text, job, encoders, threads);
}

// The scratch folder of a render in windows, which the shell names, and the first window's pixel
// format.
constexpr const char *kMakeFolder = "t=$(mktemp -d)";
constexpr const char *kScriptNote =
    "# The same pictures; the sound within 1 step with PCM, up to 30 with AAC (float parts)";
// ffmpeg stamps each block of such sound anew from its rounded stamp wherever the stamps move on by
// more than the block, where the runner goes on counting; no filter sees the stamps that it had.
constexpr const char *kCoarseStampsNote =
    "# Sound stamped in whole ms, as in Matroska, may be one sample off at the cuts";
constexpr const char *kReadFirstFormat = "p=$(ffprobe -v error -select_streams v "
                                         "-show_entries stream=pix_fmt -of csv=p=0 \"$t/0.nut\")";

// Losslessly, in formats that hold whatever a graph gives: the graph's sound is floating point.
// The runner brings the pictures of every later job to the format of the first one's, which only
// the first one's file tells.
void write_window(CommandText *text, const ZT_Job *job, const FileSounds &sounds,
                  const ZT_JobPlace &place, const Threads &threads)
{
    text->plain("ffmpeg -y");
    add_inputs(text, job, sounds, threads);
    text->new_line();
    std::string graph(job->command_graph.view());
    Outputs outputs{.graph = {}, .pictures = job->vout.c_str(), .sound = job->aout.c_str()};
    if (place.index > 0) {
        if (place.frame_width > 0 && place.frame_height > 0)
            graph += formatted(";[%s]scale=%d:%d,format=pix_fmts=", job->vout.c_str(),
                               place.frame_width, place.frame_height);
        else
            graph += formatted(";[%s]format=pix_fmts=", job->vout.c_str());
        outputs.pictures = kConvertedPictures;
    }
    add_graph(text, job, graph, threads.of_graph(),
              place.index > 0 ? formatted("[%s]", kConvertedPictures) : "");
    text->new_line();
    add_maps(text, outputs);
    text->plain(" -c:v ffv1");
    add_threads(text, "-threads:v", threads.of_frame());
    if (!job->aout.empty())
        text->plain(" -c:a pcm_f32le");
    text->plain(" \"$t/%d.nut\"", place.index);
    if (place.index == 0) {
        text->end_command();
        text->plain("%s", kReadFirstFormat);
    }
}

// The windows' files as one stream of each kind, restamped by their count as the runner places
// them, and then the runner's conversions.
void write_join(CommandText *text, const ZT_Job *job, const ZT_JobPlace &place,
                const Threads &threads)
{
    // Names within the folder, which the list is read from.
    text->plain("printf 'file %%s\\n'");
    for (int i = 0; i < place.count; i++)
        text->plain(" %d.nut", i);
    text->plain(" > \"$t/list\"");
    text->end_command();

    text->plain("ffmpeg -y");
    add_threads(text, "-threads", threads.of_frame());
    text->plain(" -f concat -safe 0 -i \"$t/list\"");
    text->new_line();
    // A rate's pictures fall on whole steps of a time base of its period, and the sound's samples
    // on those of one of theirs: counting there is exact.
    const ZT_JobStart &start = place.start;
    std::string graph = formatted("[0:v]settb=%d/%d,setpts=N[v]", start.rate_den, start.rate_num);
    if (!job->aout.empty())
        graph += formatted(";[0:a]asettb=1/sr,asetpts=N%s%s[a]", place.limits_sound ? "," : "",
                           place.limits_sound ? kMixLimiter : "");
    const ZT_JobEncoders encoders = encoders_of(job, start);
    const Outputs outputs =
        convert_for_encoders(graph, "v", job->aout.empty() ? "" : "a", encoders);
    add_graph(text, job, outputs.graph, threads.of_frame());
    text->new_line();
    add_maps(text, outputs);
    add_output(text, job, encoders, threads);
    text->end_command();
    text->plain("rm -r \"$t\"");
}

} // namespace

int ZT_JobToCommandLine(const ZT_Job *job, std::span<char> buf)
{
    if (job->command_graph.empty())
        return -1;
    ZT_OutBuf out{buf};
    CommandText text(&out);
    write_one_job(&text, job, FileSounds(job), {.rate_num = 0, .rate_den = 0}, Threads());
    return out.overflow ? -1 : static_cast<int>(out.len);
}

int ZT_JobToCommandBlock(const ZT_Job *job, const ZT_JobPlace &place, int threads,
                         std::span<char> buf)
{
    if (job->command_graph.empty())
        return -1;
    ZT_OutBuf out{buf};
    CommandText text(&out);
    const Threads counts(job, place, threads);
    const FileSounds sounds(job);
    if (sounds.any_coarse()) {
        text.plain("%s", kCoarseStampsNote);
        text.end_command();
    }
    if (place.count <= 1) {
        write_one_job(&text, job, sounds, place.start, counts);
    } else {
        if (place.index == 0) {
            text.plain("%s", kScriptNote);
            text.end_command();
            text.plain("set -e");
            text.end_command();
            text.plain("%s", kMakeFolder);
            text.end_command();
        }
        write_window(&text, job, sounds, place, counts);
        if (place.index + 1 == place.count) {
            text.end_command();
            write_join(&text, job, place, counts);
        }
    }
    return out.overflow ? -1 : static_cast<int>(out.len);
}
