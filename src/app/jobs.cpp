#include "app/jobs.h"

#include "app/app.h"
#include "app/export.h"
#include "engine/backend.h"
#include "model/log.h"

#include <utility>

namespace {

constexpr size_t kLoggedJobBytes = 24576;

constexpr std::pair<ZT_JobError, Msg> kJobErrorTexts[] = {
    {ZT_JobError::Empty, Msg::TimelineEmpty},
    {ZT_JobError::MissingSource, Msg::MissingSource},
    {ZT_JobError::UnknownModule, Msg::UnknownModule},
    {ZT_JobError::NotAFilter, Msg::NotAFilter},
    {ZT_JobError::TooComplex, Msg::TooComplex},
    {ZT_JobError::NoFrameSize, Msg::NoFrameSize},
    {ZT_JobError::FrameTooLarge, Msg::FrameTooLarge},
};

bool use_proxy(ZT_Source *src)
{
    ZT_Path proxy;
    if (!ZT_CacheFind(&App.cache, src->key, ZT_CacheKind::Proxy, &proxy))
        return false;
    ZT_Log(ZT_LogLevel::Info, "cache", "Preview reads %s for %s", proxy.c_str(), src->path.c_str());
    src->path = proxy;
    // With the source's size on record, a picture might be taken to need no scaling.
    src->width = src->height = 0;
    // The proxy's pictures are progressive and upright already, and small, with the matrix of
    // small pictures.
    src->turn = ZT_Turn::None;
    src->fields = ZT_Fields::Progressive;
    src->bt709 = false;
    return true;
}

using LogFn = void (*)(ZT_LogLevel, const char *, std::string_view);

template <typename Write>
void log_job_as(const char *title, Write write, LogFn log)
{
    char text[kLoggedJobBytes];
    if (write(std::span(text)) <= 0)
        return;
    ZT_Log(ZT_LogLevel::Info, "job", "%s", title);
    log(ZT_LogLevel::Info, "job", text);
}

} // namespace

ZT_Timeline *with_proxies()
{
    static ZT_Timeline tl;
    tl = App.timeline;
    // The frame may follow a source, whose size the copy is about to forget.
    ZT_TimelineFrameSize(&App.timeline, &tl.out_width, &tl.out_height);
    ZT_TimelineFrameRate(&App.timeline, &tl.rate_num, &tl.rate_den);

    int count = 0;
    for (ZT_Source &src : ZT_Sources(&tl))
        count += use_proxy(&src);
    if (count < tl.nsources)
        ZT_Log(ZT_LogLevel::Info, "cache", "%d of %d files have a proxy", count, tl.nsources);
    return &tl;
}

void log_job(const ZT_Job *job, const ZT_JobPlace *place)
{
    if (!ZT_LogWants(ZT_LogLevel::Info))
        return;
    log_job_as(
        "Job:", [&](std::span<char> text) { return ZT_JobWrite(job, text); }, ZT_LogText);
    // Broken only where the shell joins its lines again.
    log_job_as(
        "The same as an ffmpeg command:",
        [&](std::span<char> text) {
            // The main runner renders every series.
            return place ? ZT_JobToCommandBlock(job, *place, ZT_BackendThreads(), text)
                         : ZT_JobToCommandLine(job, text);
        },
        ZT_LogLines);
}

ZT_SeriesOptions render_options()
{
    ZT_SeriesOptions options;
    options.shown = [](const ZT_Job &job, const ZT_JobPlace &place) { log_job(&job, &place); };
    return options;
}

void log_build_error(const char *area, ZT_JobError error)
{
    ZT_Log(ZT_LogLevel::Error, area, "Can't build the job: %s", ZT_JobErrorString(error));
}

const char *App_JobErrorString(ZT_JobError error)
{
    if (error == ZT_JobError::Ok)
        return "";
    for (const auto &[known, text] : kJobErrorTexts) {
        if (known == error)
            return ZT_Str(text);
    }
    return ZT_Str(Msg::UnknownError);
}

ZT_SinkAnswer drop_sound(const int16_t *, int, int64_t)
{
    return ZT_SinkAnswer::Taken;
}
