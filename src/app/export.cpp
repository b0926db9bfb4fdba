/*
 * Starts an export of the whole edit and suggests a file name for it. The main runner is claimed
 * first, then the target is checked, the series of jobs is built and the render is started; a
 * refusal at any step ends the call with -1. Full quality reads the edit itself with the project's
 * export settings, quick quality a copy that reads proxies.
 */
#include "app/export.h"

#include "app/app.h"
#include "app/jobs.h"
#include "app/rendering.h"
#include "model/log.h"
#include "model/path.h"

namespace {

constexpr std::string_view kUntitledName = "Zeltovar";

ZT_JobError build_full(ZT_JobSeries *series, const ZT_Path &path)
{
    const ZT_ExportSettings &settings = App.timeline.export_settings;
    ZT_Log(ZT_LogLevel::Info, "job", "Export: %s (%s), %s %d kbit/s %d Hz", settings.vcodec.c_str(),
           ZT_VideoQualityName(settings.vquality), settings.acodec.c_str(), settings.akbps,
           settings.ahz);
    const ZT_JobOutput out{.output = path,
                           .vcodec = settings.vcodec,
                           .acodec = settings.acodec,
                           .quality = ZT_JobQuality::Full,
                           .vquality = settings.vquality,
                           .abitrate = settings.akbps,
                           .arate = settings.ahz};
    return ZT_JobBuildSeries(series, &App.timeline, &out, render_options());
}

// with_proxies hands out one shared copy that its next call overwrites, so the series is built
// from it at once.
ZT_JobError build_quick(ZT_JobSeries *series, const ZT_Path &path)
{
    const ZT_JobOutput out = quick_output(path);
    return ZT_JobBuildSeries(series, with_proxies(), &out, render_options());
}

} // namespace

int App_Export(std::string_view path, ZT_JobQuality quality)
{
    if (!claim_main_runner())
        return -1;
    App.render.asked++;
    const std::optional<ZT_Path> target = render_target(path);
    if (!target)
        return -1;

    const auto series = std::make_unique<ZT_JobSeries>();
    const ZT_JobError error = quality == ZT_JobQuality::Full ? build_full(series.get(), *target)
                                                             : build_quick(series.get(), *target);
    if (error != ZT_JobError::Ok)
        return refuse_job("job", error);
    if (start_render(series.get()) != 0)
        return -1;
    App_SetStatus(Msg::Rendering, *target);
    return 0;
}

std::string App_ExportFileName()
{
    std::string_view base = ZT_PathFile(App.project_path.c_str());
    // Only the last suffix goes: "trip.v2.prj" gives "trip.v2". A name without a dot stays whole,
    // as substr then gets npos, and so does one whose only dot comes first, which would otherwise
    // end up empty.
    if (const size_t dot = base.rfind('.'); dot != 0)
        base = base.substr(0, dot);
    return std::string(base.empty() ? kUntitledName : base) + "." +
           App.timeline.export_settings.suffix.c_str();
}
