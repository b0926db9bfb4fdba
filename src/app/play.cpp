// Playback: its start and stop, and emptying the player into the screen and the speakers.
#include "app/app.h"
#include "app/export.h"
#include "app/jobs.h"
#include "app/play_steps.h"
#include "app/playback.h"
#include "app/prefs.h"
#include "app/rendering.h"
#include "app/status.h"
#include "engine/audio.h"
#include "model/log.h"

#include <algorithm>
#include <cinttypes>

namespace {

// Well within the time that the sound device can go without being fed.
constexpr int kLongestSleepMs = 40;
// Sound may end a little before the edit does, without having been late.
constexpr int64_t kUncountedEndMs = 200;

const char *clock_word(const ZT_Player *player)
{
    return ZT_PlayerStarted(player) ? "running" : "not started";
}

// When the main loop has been held up, the device has run dry and its sound goes on from where it
// stopped. The pictures must do the same, or they would be ahead of it for the rest of the edit.
void keep_clock_with_sound(ZT_Player *player)
{
    const int64_t now = ZT_BackendClockUs();
    const int64_t sound_at = ZT_SoundMs(player->play_pos);
    if (ZT_PlayerTime(player, now) > sound_at)
        ZT_PlayerStart(player, now - sound_at * kUsPerMs);
}

void take_audio(int16_t *buffer, int frames)
{
    PlayState &play = App.play;
    keep_clock_with_sound(&play.player);
    const int64_t position = play.play_from + ZT_SoundMs(play.player.play_pos);
    const int missing = frames - ZT_PlayerTakeAudio(&play.player, buffer, frames);
    if (missing == 0 || position >= play.play_total - kUncountedEndMs)
        return;
    if (play.first_late_ms < 0)
        play.first_late_ms = position;
    play.late_ms_total += ZT_SoundMs(missing);
}

// The caller tells the user why.
void play_stop()
{
    PlayState &play = App.play;
    const ZT_Player &player = play.player;
    ZT_Log(ZT_LogLevel::Trace, "play",
           "  stopping: step %d of %zu, backend %s; queue %d pictures, %" PRId64
           " ms sound, clock %s, ended %d",
           play.current_step, play.steps.size(), play.backend_ended ? "done" : "running",
           player.count, ZT_SoundMs(player.ring_fill), clock_word(&player), player.ended);

    App.play_stopped_at = App_PlayPosition();
    play.playing = false;
    App.backend->cancel();
    // An open device would keep SDL's thread and the sound server at work on silence.
    Audio_Close();
    ZT_Log(ZT_LogLevel::Info, "play", "Stopped at %s: %d pictures shown, %d skipped",
           ZT_FormatTimeMs(App.play_stopped_at, '.').c_str(), player.shown, player.skipped);
    if (play.late_ms_total > 0)
        ZT_Log(ZT_LogLevel::Warning, "play",
               "The sound wasn't ready in time for %" PRId64 " ms in all, first at %" PRId64
               " ms in the edit (rendering slower than playing)",
               play.late_ms_total, play.first_late_ms);
    ZT_PlayerFree(&play.player);
}

int start_player(bool job_has_sound)
{
    PlayState &play = App.play;
    ZT_Log(ZT_LogLevel::Trace, "play", "  opening the sound (job has sound: %d)", job_has_sound);
    play.sound_on = job_has_sound && Audio_Open(Prefs_GetNumber("AHIUnit")) == 0;
    ZT_Log(ZT_LogLevel::Trace, "play", "  sound %s", play.sound_on ? "on" : "off");

    if (ZT_PlayerInit(&play.player, play.sound_on) != 0)
        return refuse(Msg::NoMemory);
    if (const ZT_JobResult first = play_step(0); first.state == ZT_JobState::Failed) {
        ZT_PlayerFree(&play.player);
        return refuse(Msg::RenderFailed, first.message);
    }
    play.playing = true;
    App_SetStatus(job_has_sound && !play.sound_on ? Msg::PlayingWithoutSound : Msg::PlayingFrom,
                  Locale_TimeText(play.play_from));
    return 0;
}

int play_start(int64_t from)
{
    const int64_t total = claim_for_viewing(&from);
    if (total < 0)
        return -1;

    // The rest of the edit is planned only to learn whether it can be rendered.
    const ZT_Timeline *tl = with_proxies();
    const ZT_JobOutput out;
    std::vector<ZT_JobWindow> windows;
    const ZT_JobError error = ZT_JobPlanWindows(tl, from, total - from, &out, &windows);
    if (error != ZT_JobError::Ok)
        return refuse_job("play", error);
    const bool has_sound = ZT_JobStretchHasSound(tl, from, total - from);

    App.play = {};
    App.play.play_from = from;
    if (play_plan(from) && start_player(has_sound) == 0)
        return 0;
    Audio_Close();
    return -1;
}

// One slice of the current step, and the start of the next one when it ends. A failure stops
// playback.
ZT_JobProgress fill_player()
{
    PlayState &play = App.play;
    const ZT_JobProgress progress = App.backend->progress();
    if (play.backend_ended || progress.state == ZT_JobState::Running)
        return progress;

    ZT_JobResult result = App.backend->result();
    ZT_Log(ZT_LogLevel::Trace, "play", "  step %d ended: state %d, %s", play.current_step,
           static_cast<int>(result.state), result.message.c_str());
    if (result.state == ZT_JobState::Done)
        result = play_next_step();
    if (result.state != ZT_JobState::Running) {
        play.backend_ended = true;
        ZT_PlayerSetEnded(&play.player);
    }
    if (result.state == ZT_JobState::Failed) {
        play_stop();
        report_failure(Msg::RenderFailed, result.message);
    }
    return {.state = result.state, .done = progress.done};
}

void trace_poll(int64_t now, int64_t backend_at)
{
    PlayState &play = App.play;
    const ZT_Player &player = play.player;
    play.polls++;
    if (!ZT_LogWants(ZT_LogLevel::Trace) || now - play.traced_us < kUsPerSecond)
        return;
    ZT_Log(ZT_LogLevel::Trace, "play",
           "  %d polls; step %d, backend at %" PRId64 " ms%s; queue %d pictures (last %" PRId64
           " ms), %" PRId64 " ms sound; clock %s at %" PRId64 " ms; %d shown, %d skipped",
           play.polls, play.current_step, backend_at, play.backend_ended ? " (ended)" : "",
           player.count, player.last_ms, ZT_SoundMs(player.ring_fill), clock_word(&player),
           ZT_PlayerTime(&player, now), player.shown, player.skipped);
    play.traced_us = now;
    play.polls = 0;
}

// Feeds the speakers and returns the picture that has fallen due, if any.
const ZT_Picture *empty_player(int64_t now)
{
    ZT_Player *player = &App.play.player;
    if (App.play.sound_on)
        Audio_Feed(take_audio);
    const ZT_Picture *picture = ZT_PlayerFrame(player, now);
    if (picture && player->shown == 1)
        ZT_Log(ZT_LogLevel::Trace, "play", "  first picture due: %dx%d at %" PRId64 " ms",
               picture->width, picture->height, picture->time_ms);
    return picture;
}

// The player alone would give the last picture 40 ms, even of an edit with one picture a second.
bool played_to_end(int64_t now)
{
    return ZT_PlayerFinished(&App.play.player, now) && App_PlayPosition() >= App.play.play_total;
}

int sleep_hint(int64_t now)
{
    const int due = ZT_PlayerNextDue(&App.play.player, now);
    return due < 0 ? kLongestSleepMs : std::min(due, kLongestSleepMs);
}

} // namespace

int App_PlayStart(int64_t from)
{
    ZT_Log(ZT_LogLevel::Trace, "play", "> App_PlayStart");
    ZT_Log(ZT_LogLevel::Trace, "play",
           "  from %" PRId64 " ms; rendering %d, previewing %d, caching %d", from,
           static_cast<int>(App.render_kind), App.preview.previewing,
           static_cast<int>(App.cache_job));
    const int result = play_start(from);
    ZT_LogLeave("play", "App_PlayStart", "%d", result);
    return result;
}

void App_PlayStop()
{
    if (!App.play.playing)
        return;
    play_stop();
    App_SetStatus(Msg::StoppedAt, Locale_TimeText(App.play_stopped_at));
}

bool App_Playing()
{
    return App.play.playing;
}

const ZT_Picture *App_PollPlay(int *hint)
{
    PlayState &play = App.play;
    *hint = 0;
    if (!play.playing)
        return nullptr;
    const ZT_JobProgress progress = fill_player();
    if (!play.playing)
        return nullptr;

    const int64_t now = ZT_BackendClockUs();
    trace_poll(now, progress.done);
    if (!ZT_PlayerStarted(&play.player)) {
        // A runner that waits for room will not make the player any readier.
        if (!ZT_PlayerReady(&play.player) && !progress.waiting)
            return nullptr;
        ZT_PlayerStart(&play.player, now);
        ZT_Log(ZT_LogLevel::Info, "play", "Playing: %d pictures buffered", play.player.count);
    }

    const ZT_Picture *picture = empty_player(now);
    if (!picture && played_to_end(now)) {
        play_stop();
        App_SetStatus(Msg::PlayedToEnd);
        return nullptr;
    }
    // A picture taken out has made room for the runner.
    if (play.backend_ended || (progress.waiting && !picture))
        *hint = sleep_hint(now);
    return picture;
}

void App_PlaySize(int *width, int *height)
{
    int frame_width = 0, frame_height = 0;
    *width = *height = 0;
    if (!ZT_TimelineFrameSize(&App.timeline, &frame_width, &frame_height) || frame_width <= 0)
        return;
    const int64_t scaled = (int64_t{frame_height} * kQuickWidth + frame_width / 2) / frame_width;
    *width = kQuickWidth;
    *height = static_cast<int>(scaled - scaled % 2);
}

int64_t App_PlayPosition()
{
    const PlayState &play = App.play;
    if (!play.playing)
        return 0;
    return std::min(play.play_from + ZT_PlayerTime(&play.player, ZT_BackendClockUs()),
                    play.play_total);
}

std::string App_PlayTimeText()
{
    return ZT_Format(Msg::TimeOfTotal, Locale_TimeText(App_PlayPosition()),
                     Locale_TimeText(App.play.play_total));
}
