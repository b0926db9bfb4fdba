// A job as an ffmpeg command, with which a user can repeat a render by hand.
#include "engine/job.h"

#include "engine/job/timing.h"

#include <algorithm>
#include <cinttypes>

namespace {

// One word of a shell command, whatever the text holds.
void buf_quoted(ZT_OutBuf *buf, std::string_view text)
{
    constexpr std::string_view kSpecial = "\"\\$`";
    buf_printf(buf, "\"");
    for (const char c : text) {
        // An interactive shell expands '!' from its history, and lets it be escaped only outside
        // double quotes.
        if (c == '!')
            buf_printf(buf, "\"\\!\"");
        else
            buf_printf(buf, "%s%c", kSpecial.find(c) != kSpecial.npos ? "\\" : "", c);
    }
    buf_printf(buf, "\"");
}

void add_inputs(ZT_OutBuf *buf, const ZT_Job *job)
{
    // The graph's times are the files' own, also after a seek.
    if (std::any_of(job->seek, job->seek + job->ninputs, [](int64_t ms) { return ms > 0; }))
        buf_printf(buf, " -copyts -start_at_zero");
    for (int i = 0; i < job->ninputs; i++) {
        if (job->seek[i] > 0)
            buf_printf(buf, " -ss %.3f", builder::seconds(job->seek[i]));
        buf_printf(buf, " -i ");
        buf_quoted(buf, job->input[i]);
    }
}

void add_video_encoder(ZT_OutBuf *buf, const ZT_JobOutput *out)
{
    const ZT_EncoderLevel level = ZT_VideoLevel(out);
    buf_printf(buf, " -c:v %s", out->vcodec.c_str());
    if (ZT_EncoderTakesQScale(out->vcodec))
        buf_printf(buf, " -q:v %d", level.qscale);
    else if (ZT_EncoderTakesCRF(out->vcodec))
        buf_printf(buf, " -crf %d", level.crf);
    else if (out->width > 0 && out->height > 0)
        buf_printf(buf, " -b:v %" PRId64, int64_t{out->width} * out->height * level.bits_per_pixel);
}

void add_audio_encoder(ZT_OutBuf *buf, const ZT_JobOutput *out)
{
    buf_printf(buf, " -c:a %s", out->acodec.c_str());
    if (!ZT_EncoderLossless(out->acodec))
        buf_printf(buf, " -b:a %d", ZT_AudioBitRate(out));
}

} // namespace

int ZT_JobToCommandLine(const ZT_Job *job, std::span<char> buf)
{
    ZT_OutBuf text{buf};
    buf_printf(&text, "ffmpeg -y");
    add_inputs(&text, job);
    buf_printf(&text, " -filter_complex ");
    buf_quoted(&text, job->filtergraph);
    buf_printf(&text, " -map \"[%s]\"", job->vout.c_str());
    if (!job->aout.empty())
        buf_printf(&text, " -map \"[%s]\"", job->aout.c_str());
    if (!job->out.vcodec.empty())
        add_video_encoder(&text, &job->out);
    if (!job->out.acodec.empty())
        add_audio_encoder(&text, &job->out);
    buf_printf(&text, " ");
    buf_quoted(&text, job->out.output);
    return text.overflow ? -1 : static_cast<int>(text.len);
}
