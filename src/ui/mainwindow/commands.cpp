/*
 * Maps each MainCommand to what it does, when it is available and whether it shows a tick. The
 * table is built once, but its functions read the selection, playhead and settings anew at each
 * call, so nothing in it goes stale when the edit changes. Menus ask menu_enabled and is_checked;
 * run_command performs the action and then refreshes the main window. It does not ask about
 * availability itself, so actions that need a clip or track are wrapped to check for one.
 */
#include "ui/mainwindow/commands.h"

#include "app/app.h"
#include "app/cache_work.h"
#include "app/edit.h"
#include "app/export.h"
#include "app/playback.h"
#include "model/module.h"
#include "ui/common/clip_settings.h"
#include "ui/mainwindow/file_commands.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/requesters.h"
#include "ui/mainwindow/selection.h"
#include "ui/mainwindow/timeline_area.h"
#include "ui/sidewindows/clipwindow.h"
#include "ui/sidewindows/playwindow.h"
#include "ui/sidewindows/projectwindow.h"

#include <algorithm>
#include <functional>
#include <map>

namespace {

constexpr int64_t kFadeInMs = 1000;
constexpr int kAutomaticWidth = 0;
constexpr int64_t kEndOfEdit = 0;

using Action = std::function<void()>;

// A row may give only `available`, as those for submenus do: running it then does nothing.
// `checked` stays empty for commands that are not a choice or switch.
struct Command {
    bool (*available)();
    Action run = [] {};
    std::function<bool()> checked = nullptr;
};

// ---- When commands are available

bool always()
{
    return true;
}

bool has_edit()
{
    return ZT_TimelineDuration(&App.timeline) > 0;
}

bool can_render()
{
    return has_edit() && !App_Rendering();
}

bool has_track()
{
    return selected_track();
}

bool has_video_track()
{
    return has_track() && selected_track()->kind == ZT_TrackKind::Video;
}

// ---- Clips

Action on_clip(Action action)
{
    // The selection is tested when the command runs, not when the table is built. Without a clip
    // the user gets a message and the action is not called.
    return [action] { selected_clip() ? action() : App_SetStatus(Msg::SelectClipFirst); };
}

void split()
{
    // Without a selected clip the cut goes through all tracks at the playhead.
    App_Split(selected_clip() ? selected_clip()->track : kAllTracks, MainWindow_Playhead());
}

// The selection goes with the clip: a neighbour would be the next to go at a second press.
void remove_clip()
{
    App_RemoveClip(selected_index());
}

void fade_in()
{
    App_SetFades(selected_index(), kFadeInMs, kKeepFade);
}

bool has_crossfade()
{
    return selected_clip() && selected_clip()->crossfade > 0;
}

void toggle_crossfade()
{
    App_SetCrossfade(selected_index(), has_crossfade() ? 0 : kDefaultCrossfadeMs, nullptr);
}

int clip_to_trim()
{
    // The selected clip wins even when the playhead is elsewhere; only without a selection does
    // the playhead decide.
    return selected_clip() ? selected_index()
                           : ZT_TimelineClipAt(&App.timeline, MainWindow_Playhead());
}

void set_in()
{
    // Kept in a variable because the playhead moves afterwards, and used as an index only once
    // App_SetIn has returned 0.
    const int clip = clip_to_trim();
    // The picture that was under the playhead is now the clip's first.
    if (App_SetIn(clip, MainWindow_Playhead()) == 0)
        Timebase_SetPlayhead(&TB, App.timeline.clips[clip].start * kUsPerMs);
}

void set_out()
{
    App_SetOut(clip_to_trim(), MainWindow_Playhead());
}

// ---- Tracks

Action on_track(Action action)
{
    return [action] { selected_track() ? action() : App_SetStatus(Msg::SelectTrackFirst); };
}

Command track_switch(bool (*available)(), bool ZT_Track::*flag, int (*set)(int track, bool on))
{
    // Also asked for the tick when no track is selected, hence the test before the flag is read.
    const auto is_on = [flag] { return selected_track() && selected_track()->*flag; };
    // The new state is the opposite of the flag at that moment: a track with `muted` false gets
    // set(SelectedTrack, true).
    return {available, on_track([=] { set(SelectedTrack, !is_on()); }), is_on};
}

void remove_track()
{
    // Only a track with clips on it needs the user's consent; an empty one goes at once.
    const bool has_clips = ZT_TimelineTrackEnd(&App.timeline, SelectedTrack) > 0;
    if (has_clips && !may_remove_track(SelectedTrack))
        return;
    // The index must not outlive its track, or it could name another one. If the removal fails,
    // the selection stays.
    if (App_RemoveTrack(SelectedTrack) == 0)
        SelectedTrack = kNoSelection;
}

// ---- The range. A mark that passes the other one sends that to its end of the edit.

void start_range()
{
    int64_t from = 0, to = 0;
    ZT_TimelineRange(&App.timeline, &from, &to);
    const int64_t playhead = MainWindow_Playhead();
    // With a range of 2000 to 8000, a playhead at 5000 gives 5000 to 8000, while one at 9000 gives
    // 9000 to the end of the edit.
    App_SetRange(playhead, to > playhead ? to : kEndOfEdit);
}

void end_range()
{
    int64_t from = 0, to = 0;
    ZT_TimelineRange(&App.timeline, &from, &to);
    const int64_t playhead = MainWindow_Playhead();
    // With a range of 2000 to 8000, a playhead at 5000 gives 2000 to 5000, while one at 1000 gives
    // 0 to 1000.
    App_SetRange(playhead > from ? from : 0, playhead);
}

// ---- The preview window

void play_or_stop()
{
    if (App_Playing() || App_Previewing()) {
        // Either activity may be the one going on, so both are told to stop.
        App_PlayStop();
        App_PreviewStop();
    } else {
        PlayWindow_Play(MainWindow_Playhead());
    }
}

void show_preview()
{
    if (App_Playing())
        return;
    int width = 0, height = 0;
    App_PlaySize(&width, &height);
    PlayWindow_Open(width, height);
}

// ---- Settings

Command setting_switch(bool (*is_on)(), void (*set)(bool on))
{
    // `is_on` serves both the tick and the next value, so a click always reverses what the menu
    // shows.
    return {always, [=] { set(!is_on()); }, is_on};
}

void set_logging(bool on)
{
    App_SetLogging(on);
    // Asks again instead of relying on `on`, so that the message appears only if logging is really
    // on.
    if (App_LogEnabled())
        App_SetStatus(Msg::WritingLog, App_LogFile());
}

ZT_Fit output_fit()
{
    // Default counts as Fit, so that one of the three fit items is ticked while no other has been
    // chosen.
    return App.timeline.out_fit == ZT_Fit::Default ? ZT_Fit::Fit : App.timeline.out_fit;
}

Command fit_choice(ZT_Fit fit)
{
    return {always, [=] { App_SetDefaultFit(fit); }, [=] { return output_fit() == fit; }};
}

// A width that only the settings file can name has no item of its own.
int offered_proxy_width()
{
    const int width = App_ProxyWidthSetting();
    // Such a width ticks the automatic item; the setting itself is left as it is.
    return std::ranges::count(ProxyWidths, width) ? width : kAutomaticWidth;
}

Command proxy_width_choice(int width)
{
    return {always, [=] { App_SetProxyWidth(width); },
            [=] { return offered_proxy_width() == width; }};
}

// ---- The table

using CommandTable = std::map<MainCommand, Command>;

CommandTable single_commands()
{
    using enum MainCommand;
    return {
        {NewProject, {always, new_project}},
        {OpenProject, {always, open_project}},
        {SaveProject, {always, save_project}},
        {SaveProjectAs, {always, save_project_as}},
        {ProjectSettings, {always, ProjectWindow_Open}},
        {AddFile, {always, add_file}},
        {Preview, {can_render, play_or_stop}},
        {Export, {can_render, [] { App_Rendering() ? App_CancelRender() : export_edit(); }}},
        {ExportRange, {can_render, export_range}},
        {SaveFrame, {has_edit, save_frame}},
        {ShowPreview, {has_edit, show_preview}},
        {CancelRender, {App_Rendering, App_CancelRender}},
        {About, {always, show_about}},
        {Quit, {always, quit_program}},

        {Split, {has_edit, split}},
        {SetIn, {has_edit, set_in}},
        {SetOut, {has_edit, set_out}},
        {RemoveClip, {has_edit, on_clip(remove_clip)}},
        {FadeIn, {has_edit, on_clip(fade_in)}},
        {RangeStart, {has_edit, start_range}},
        {RangeEnd, {has_edit, end_range}},
        {RangeAll, {has_edit, [] { App_SetRange(0, kEndOfEdit); }}},
        {ClipSettings, {has_edit, ClipWindow_Open}},
        {Crossfade, {has_edit, on_clip(toggle_crossfade), has_crossfade}},
        {CrossfadeKindMenu, {has_edit}},

        {AppendFile, {has_track, on_track(append_file)}},
        {MuteTrack, track_switch(has_track, &ZT_Track::muted, App_SetTrackMuted)},
        {HideTrack, track_switch(has_video_track, &ZT_Track::hidden, App_SetTrackHidden)},
        {RemoveTrack, {has_track, on_track(remove_track)}},

        {FitMenu, {always}},
        {FitInside, fit_choice(ZT_Fit::Fit)},
        {FitFill, fit_choice(ZT_Fit::Fill)},
        {FitStretch, fit_choice(ZT_Fit::Stretch)},
        {ShowPictures, setting_switch(App_ThumbsEnabled, App_SetThumbnails)},
        {MakeProxies, setting_switch(App_ProxiesEnabled, App_SetProxies)},
        {BackgroundRender, setting_switch(App_BackgroundRender, App_SetBackgroundRender)},
        {ProxyWidthMenu, {always}},
        {ProxyWidthAuto, proxy_width_choice(kAutomaticWidth)},
        {WriteLog, setting_switch(App_LogEnabled, set_logging)},
    };
}

CommandTable all_commands()
{
    CommandTable table = single_commands();
    // Here and below, a command's distance from the first of its group is the index into the list:
    // FirstProxyWidth + 2 stands for ProxyWidths[2]. The groups must not overlap in MainCommand,
    // as a later row would replace an earlier one.
    for (int i = 0; i < std::ssize(ProxyWidths); ++i)
        table[MainCommand::FirstProxyWidth + i] = proxy_width_choice(ProxyWidths[i]);
    for (int i = 0; i < std::ssize(XfadeKinds); ++i) {
        table[MainCommand::FirstCrossfadeKind + i] = {
            has_edit, on_clip([i] { apply_crossfade_kind(selected_index(), XfadeKinds[i]); })};
    }
    // Each possible module slot gets a row, whether or not it is filled. The module is looked up
    // only when the command runs, so the index must then belong to an existing one.
    for (int i = 0; i < kMaxModules; ++i) {
        table[MainCommand::FirstEffect + i] = {
            has_edit, on_clip([i] { App_AddEffect(selected_index(), ZT_GetModule(i)->name); })};
    }
    return table;
}

const Command &find_command(MainCommand command)
{
    // Built at the first call and kept. at() throws for a command without a row, so a new
    // MainCommand needs one before anything asks about it.
    static const CommandTable table = all_commands();
    return table.at(command);
}

} // namespace

bool menu_enabled(MainCommand command)
{
    return find_command(command).available();
}

bool is_checked(MainCommand command)
{
    const auto &checked = find_command(command).checked;
    // An empty function counts as unticked; calling it would throw.
    return checked && checked();
}

void run_command(MainCommand command)
{
    // Once the program is ending, no command may start anything new.
    if (App.quit)
        return;
    find_command(command).run();
    // Done even if the action only set a message, so actions needn't refresh the window
    // themselves.
    MainWindow_Refresh();
}
