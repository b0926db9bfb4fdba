// The frame at the playhead and saved frames, made on a runner of their own.
#include "app/app.h"
#include "app/export.h"
#include "app/jobs.h"
#include "app/pieces.h"
#include "app/playback.h"
#include "app/rendering.h"
#include "app/sources.h"
#include "app/status.h"
#include "app/targets.h"
#include "engine/picture_file.h"
#include "engine/render.h"
#include "model/log.h"

#include <algorithm>
#include <cinttypes>

namespace {

// The last frame is the one this long before the edit's end.
constexpr int64_t kLastFrameMs = 40;

// What one look at the job found. After Frame or NoFrame the job is already cancelled and the
// runner free; after Working the caller has to look again.
enum class StillTurn { Working, Frame, NoFrame };

// Keeps the first picture of a job and answers Full to later ones, so the kept one is not
// overwritten.
ZT_SinkAnswer still_video(ZT_PictureView picture, int64_t)
{
    StillState &frame = App.frame;
    if (frame.offered)
        return ZT_SinkAnswer::Full;
    // Set even when the copy fails: still_turn then stops waiting and, without got_frame, reports
    // NoFrame.
    frame.offered = true;
    frame.got_frame = ZT_PictureCopy(&frame.still, picture, frame.still_t) == 0;
    return ZT_SinkAnswer::Taken;
}

bool start_job(const ZT_Job *job)
{
    StillState &frame = App.frame;
    const ZT_Sink sink{still_video, drop_sound};
    // Cleared before the job starts, or still_turn would take the previous job's picture for this
    // one's.
    frame.offered = frame.got_frame = false;
    frame.still_busy = frame.still_backend->play(job, &sink) == 0;
    return frame.still_busy;
}

bool start_from_piece(int64_t t)
{
    const int piece = ZT_RenderPieceAt(t);
    const std::optional<ZT_Path> file = piece_file(piece);
    ZT_Job job;
    // False is no error here: still_begin then makes the frame from the edit itself.
    if (!file || !ZT_RenderFrameJob(&job, &App.timeline, file->c_str(), t))
        return false;
    ZT_Log(ZT_LogLevel::Info, "still", "Frame at %" PRId64 " ms from rendered piece %d", t, piece);
    return start_job(&job);
}

int start_from_edit(int64_t t, ZT_JobQuality quality)
{
    const bool full = quality == ZT_JobQuality::Full;
    ZT_Job job;
    const ZT_JobError error =
        ZT_JobBuildFrame(&job, full ? &App.timeline : with_proxies(), t, quality);
    if (error != ZT_JobError::Ok) {
        ZT_Log(ZT_LogLevel::Error, "still", "Frame at %" PRId64 " ms: %s", t,
               ZT_JobErrorString(error));
        report_failure(App_JobErrorString(error));
        return -1;
    }
    ZT_Log(ZT_LogLevel::Info, "still", "%s frame at %" PRId64 " ms", full ? "Full" : "Preview", t);
    log_job(&job);
    if (start_job(&job))
        return 0;
    report_failure(App.frame.still_backend->result().message);
    return -1;
}

int still_begin(int64_t t, ZT_JobQuality quality)
{
    StillState &frame = App.frame;
    if (!frame.still_backend)
        frame.still_backend = ZT_CreateLocalBackend();
    if (App.timeline.nclips == 0)
        return refuse(Msg::TimelineEmpty);
    // The outer max keeps short edits at 0 or later: in an edit of 10000 ms, 10000 becomes 9960,
    // while one of 30 ms gives -10 and so 0.
    t = std::max<int64_t>(std::min(t, ZT_TimelineDuration(&App.timeline) - kLastFrameMs), 0);
    // Set before the job starts, as still_video stamps the picture with this time. The generation
    // lets App_PollStill see whether the edit has changed since.
    frame.still_t = t;
    frame.still_gen = App.edit_gen;
    // Full quality goes straight to the edit. A quick frame falls back to it when no piece can
    // serve or its job does not start.
    if (quality == ZT_JobQuality::Quick && start_from_piece(t))
        return 0;
    return start_from_edit(t, quality);
}

StillTurn still_turn()
{
    StillState &frame = App.frame;
    const bool running = frame.still_backend->progress().state == ZT_JobState::Running;
    // One picture is enough, so a job that has offered it is not waited for, even if it is still
    // running.
    if (running && !frame.offered)
        return StillTurn::Working;
    frame.still_backend->cancel();
    frame.still_busy = false;
    if (frame.got_frame)
        return StillTurn::Frame;
    ZT_Log(ZT_LogLevel::Error, "still", "No frame at %" PRId64 " ms: %s", frame.still_t,
           frame.still_backend->result().message.c_str());
    return StillTurn::NoFrame;
}

// Frees the runner. The frame that it was making is made later, unless a newer one is wanted.
void interrupt_still()
{
    StillState &frame = App.frame;
    if (!frame.still_busy)
        return;
    frame.still_backend->cancel();
    frame.still_busy = false;
    // A waiting request is newer than the interrupted frame and keeps its time.
    if (!frame.still_pending)
        frame.pending_t = frame.still_t;
    frame.still_pending = true;
}

// `reason` says why a frame that was there couldn't be written.
bool write_frame(const ZT_Path &path, std::string *reason)
{
    StillTurn turn = StillTurn::Working;
    // Stays here until the job has offered a picture or ended, unlike App_PollStill, which returns
    // between looks.
    while (turn == StillTurn::Working)
        turn = still_turn();
    if (turn == StillTurn::NoFrame)
        return false;

    const ZT_Picture &still = App.frame.still;
    if (ZT_PictureWrite(path.c_str(), still.view(), reason) != 0) {
        ZT_Log(ZT_LogLevel::Error, "still", "Can't write %s: %s", path.c_str(), reason->c_str());
        return false;
    }
    ZT_Log(ZT_LogLevel::Info, "still", "Wrote %s: %dx%d at %" PRId64 " ms", path.c_str(),
           still.width, still.height, still.time_ms);
    return true;
}

} // namespace

// While a job runs, only the latest request is kept: with 1000 in work, asking for 2000 and then
// 3000 makes 3000 next and never 2000. A request that has to wait also returns 0.
int App_StillShow(int64_t t)
{
    StillState &frame = App.frame;
    frame.still_pending = frame.still_busy;
    frame.pending_t = t;
    return frame.still_pending ? 0 : still_begin(t, ZT_JobQuality::Quick);
}

bool App_StillBusy()
{
    return App.frame.still_busy || App.frame.still_pending;
}

const ZT_Picture *App_PollStill()
{
    StillState &frame = App.frame;
    const ZT_Picture *picture = nullptr;
    // An interrupted frame is pending without being busy, so it skips this block and is started
    // again below.
    if (frame.still_busy) {
        const StillTurn turn = still_turn();
        if (turn == StillTurn::Working)
            return nullptr;
        if (turn == StillTurn::Frame)
            picture = &frame.still;
        // The waiting request is for the very frame that has just been tried, in an unchanged
        // edit. Dropping it saves making it twice, and keeps a failing one from being tried over
        // and over.
        if (frame.pending_t == frame.still_t && frame.still_gen == App.edit_gen)
            frame.still_pending = false;
    }
    // The picture stays as it is until the new job is worked on, in a later call.
    if (frame.still_pending)
        App_StillShow(frame.pending_t);
    return picture;
}

std::string App_StillTimeText()
{
    return ZT_Format(Msg::TimeOfTotal, Locale_TimeText(App.frame.still.time_ms),
                     Locale_TimeText(ZT_TimelineDuration(&App.timeline)));
}

// Makes and writes a frame before it returns. It goes through App.frame.still, so it replaces the
// picture that App_PollStill last handed out.
int64_t App_GrabFrame(int64_t t, ZT_JobQuality quality, std::string_view path)
{
    const std::optional<ZT_Path> target = write_target(path, WriteOf::Render, Msg::CantSaveFrame);
    if (!target)
        return -1;

    // Comes after the path check, so a refused path does not disturb the frame in work, and before
    // still_begin, which needs the same runner. App_PollStill later restarts what was interrupted.
    interrupt_still();
    refresh_sources();
    if (still_begin(t, quality) != 0)
        return -1;
    // Stays empty when the job gave no frame, which selects the message without a cause.
    std::string reason;
    if (!write_frame(*target, &reason))
        return reason.empty() ? refuse(Msg::CantSaveFrame, *target)
                              : refuse(Msg::CantSaveBecause, *target, reason);
    App_SetStatus(Msg::FrameSaved, *target);
    // The time after clamping, which can be earlier than the one asked for.
    return App.frame.still_t;
}
