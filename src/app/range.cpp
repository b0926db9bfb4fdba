// The export of the marked range, as a movie, a GIF or an IFF ANIM.
#include "app/app.h"
#include "app/export.h"
#include "app/jobs.h"
#include "app/rendering.h"
#include "app/status.h"
#include "model/log.h"
#include "platform/unfinished.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Frames per second for an ANIM when the caller names no rate.
constexpr int kDefaultAnimRate = 10;

enum class RangeKind { Movie, Gif, Anim };

// Any name that ZT_IsMovieName doesn't accept is taken for an ANIM.
RangeKind range_kind(std::string_view path)
{
    if (!ZT_IsMovieName(path))
        return RangeKind::Anim;
    return path.ends_with(".gif") || path.ends_with(".GIF") ? RangeKind::Gif : RangeKind::Movie;
}

// A rate of 0 or less keeps the edit's.
ZT_JobError build_range(ZT_JobSeries *series, int64_t from, int64_t to, const ZT_JobOutput *out,
                        int fps)
{
    // Tracks and rate are changed in this timeline. App.timeline keeps the user's own settings,
    // from which the tracks are restored below.
    ZT_Timeline *tl = with_proxies();
    if (fps > 0) {
        tl->rate_num = fps;
        tl->rate_den = 1;
    }
    // A GIF or an ANIM holds no sound, so the tracks are muted first to avoid rendering any.
    if (range_kind(out->output) != RangeKind::Movie) {
        for (ZT_Track &track : ZT_Tracks(tl))
            track.muted = true;
        // Empty alone leads to the second attempt. Success and every other error are returned from
        // here.
        if (const ZT_JobError error =
                ZT_JobBuildStretchSeries(series, tl, from, to - from, out, render_options());
            error != ZT_JobError::Empty)
            return error;
        // An edit of sound alone still has a plain picture. Its sound is made, and dropped.
        std::ranges::copy(App.timeline.tracks, tl->tracks);
    }
    return ZT_JobBuildStretchSeries(series, tl, from, to - from, out, render_options());
}

// Called for the first frame, because the size of the pictures is known only then. On failure
// range_why holds the reason for range_finished.
bool open_anim(int width, int height)
{
    RangeState &range = App.range;
    const char *path = App.render.output.c_str();
    // The project and all its sources are named to the writer, so that it can spare them when it
    // makes its file.
    std::vector<std::string> spared{std::string(App.project_path.view())};
    for (const ZT_Source &src : ZT_Sources(&App.timeline))
        spared.emplace_back(src.path.view());
    range.range_anim =
        ZT_AnimOpen(path, width, height, range.range_rate, 1, &range.range_why, spared);
    if (!range.range_anim) {
        ZT_Log(ZT_LogLevel::Error, "range", "Can't make %s: %s", path, range.range_why.c_str());
        return false;
    }
    ZT_Log(ZT_LogLevel::Info, "range", "ANIM %s: %dx%d", path, width, height);
    if (ZT_AnimWrittenInPlace(range.range_anim.get()))
        ZT_Log(ZT_LogLevel::Warning, "range",
               "%s is written in place, as its folder takes no new file: if the render fails, "
               "the earlier file is lost",
               path);
    return true;
}

bool write_frame(ZT_PictureView picture)
{
    // A reference to the shared pointer, so it sees the writer that open_anim stores there on the
    // next line.
    const ZT_AnimPtr &anim = App.range.range_anim;
    if (!anim && !open_anim(picture.width, picture.height))
        return false;
    if (ZT_AnimAdd(anim.get(), picture) == 0)
        return true;
    // Taken before the log call, which could change errno.
    App.range.range_why = strerror(errno);
    ZT_Log(ZT_LogLevel::Error, "range", "Can't write frame %d of %s: %s", ZT_AnimFrames(anim.get()),
           App.render.output.c_str(), App.range.range_why.c_str());
    return false;
}

// Receives each picture from the render. A failure sticks in range_failed and no later frame is
// written, but the answer remains Taken, so the job runs to its end and range_finished reports the
// failure.
ZT_SinkAnswer range_video(ZT_PictureView picture, int64_t)
{
    // After the first failure, the rest only waits for the end.
    App.range.range_failed = App.range.range_failed || !write_frame(picture);
    return ZT_SinkAnswer::Taken;
}

int start_anim(ZT_JobSeries *series, int fps)
{
    // Clears the failure and reason of an earlier export. The rate has to be in place before the
    // first frame arrives, as open_anim reads it.
    App.range = {};
    App.range.range_rate = fps;
    const ZT_Sink sink{range_video, drop_sound};
    return start_render(series, &sink);
}

bool close_anim(ZT_AnimPtr anim)
{
    // Counted before the close, which takes the writer away.
    const int frames = ZT_AnimFrames(anim.get());
    if (ZT_AnimClose(std::move(anim)) != 0) {
        App.range.range_why = Unfinished_ErrorText(errno);
        ZT_Log(ZT_LogLevel::Error, "range", "%s: %d frames, but it couldn't be finished: %s",
               App.render.output.c_str(), frames, App.range.range_why.c_str());
        return false;
    }
    ZT_Log(ZT_LogLevel::Info, "range", "%s: %d frames", App.render.output.c_str(), frames);
    return true;
}

} // namespace

// Returns 0 once the render has started, or -1 when it is refused. The range, rate, target and job
// are all checked before anything is started.
int App_ExportRange(std::string_view path, int width, int fps)
{
    if (!claim_main_runner())
        return -1;
    App.render.asked++;
    int64_t from = 0, to = 0;
    if (ZT_TimelineRange(&App.timeline, &from, &to) <= 0)
        return refuse(Msg::TimelineEmpty);
    if (fps > kMaxFrameRate)
        return refuse(Msg::RateTooHigh, kMaxFrameRate);
    const std::optional<ZT_Path> target = render_target(path);
    if (!target)
        return -1;

    // An ANIM needs a rate of its own for its writer, while a movie or GIF without one keeps that
    // of the edit.
    const bool anim = range_kind(*target) == RangeKind::Anim;
    if (anim && fps <= 0)
        fps = kDefaultAnimRate;
    ZT_JobOutput out = quick_output(*target);
    out.width = width > 0 ? width : kQuickWidth;

    ZT_Log(ZT_LogLevel::Info, "range", "%s %" PRId64 " to %" PRId64 " ms as %s, %d wide",
           target->c_str(), from, to, anim ? "ANIM" : "Movie", out.width);
    const auto series = std::make_unique<ZT_JobSeries>();
    const ZT_JobError error = build_range(series.get(), from, to, &out, fps);
    if (error != ZT_JobError::Ok)
        return refuse_job("range", error);
    // The frames of an ANIM come back through a sink and are written here, whereas a movie or GIF
    // is started without one.
    if ((anim ? start_anim(series.get(), fps) : start_render(series.get())) != 0)
        return -1;
    App_SetStatus(Msg::Rendering, *target);
    return 0;
}

// Turns the end of the job into the result of an ANIM export. A job that is Done still gives
// Failed when no frame came, a frame could not be written or the file could not be finished.
ZT_JobResult range_finished(const ZT_JobResult &job_result)
{
    // A writer that is not closed below takes its unfinished file with it.
    ZT_AnimPtr anim = std::move(App.range.range_anim);
    if (job_result.state != ZT_JobState::Done)
        return job_result;
    // The file is closed only when every frame was written. Otherwise the writer is dropped on
    // return.
    const bool written = anim && !App.range.range_failed && close_anim(std::move(anim));
    const std::string &why = App.range.range_why;
    // The message is the output name alone on success or when no reason is known, and otherwise
    // the name followed by the reason.
    if (written || why.empty())
        return {written ? ZT_JobState::Done : ZT_JobState::Failed, App.render.output};
    return {ZT_JobState::Failed, std::string(App.render.output.view()) + ": " + why};
}
