// A job as an ffmpeg command, with which a user can repeat a render by hand.
//
// The command is written to the log, one line to an entry, and a user who takes the entries'
// prefixes away has it as a shell reads it. So its lines are short enough for an entry, and each
// but the last ends in a backslash that joins it to the next. Words are quoted whole, which no
// character of a path or a graph can upset.
#include "engine/job.h"

#include "engine/job/timing.h"

#include <algorithm>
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
        if (job->seek[i] > 0)
            text->plain(" -ss %.3f", builder::seconds(job->seek[i]));
        // The graph turns the pictures upright where they need it, and nothing else may.
        text->plain(" -autorotate 0 -i ");
        text->word(job->input[i]);
    }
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
    text.plain(" -filter_complex ");
    // Quick jobs scale as the runner does for them.
    const std::string graph =
        (job->out.quality == ZT_JobQuality::Quick ? "sws_flags=fast_bilinear;" : "") +
        std::string(job->filtergraph.view());
    text.word(graph, ';');
    text.new_line();
    text.plain(" -map '[%s]'", job->vout.c_str());
    if (!job->aout.empty())
        text.plain(" -map '[%s]'", job->aout.c_str());
    // A file job names the encoders that the runner takes, which need not be those it asks for.
    const ZT_JobEncoders encoders =
        job->out.output.empty()
            ? ZT_JobEncoders{.video = job->out.vcodec, .audio = job->out.acodec, .container = {}}
            : ZT_JobChooseEncoders(job);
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
