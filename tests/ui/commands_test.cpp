// The main window's menus, toolbar and keys.

#include "app/app.h"
#include "app/cache_work.h"
#include "app/edit.h"
#include "app/export.h"
#include "app/playback.h"
#include "app/prefs.h"
#include "ui/main_window.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/selection.h"
#include "ui/port/commands.h"
#include "ui/sidewindows/playwindow.h"

#include <QApplication>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

#include <set>

namespace {

using enum MainCommand;
using Numbers = std::set<int>;

class Commands : public MainWindowTest {
protected:
    // findChildren also looks into nested menus. The word "command" is cut from a name such as
    // "command22", which leaves 22; a disabled action without a number in its name would show up
    // as 0.
    static Numbers disabled_in(const QWidget *bar)
    {
        Numbers numbers;
        for (const QAction *action : bar->findChildren<QAction *>()) {
            if (QString name = action->objectName(); !action->isEnabled())
                numbers.insert(name.remove("command").toInt());
        }
        return numbers;
    }
    static Numbers disabled_items() { return disabled_in(main_window()->menuBar()); }
    static Numbers disabled_buttons() { return disabled_in(main_window()->toolbar); }

    static std::pair<int64_t, int64_t> range()
    {
        return {App.timeline.range_start, App.timeline.range_end};
    }

    static bool is_open(const QString &window_name)
    {
        return std::ranges::any_of(QApplication::topLevelWidgets(), [&](const QWidget *window) {
            return window->objectName() == window_name && window->isVisible();
        });
    }
};

// Follows one window from an empty project through a filled one, a selected track and a running
// export, and back. The sets are compared whole, so an item that is wrongly enabled fails the test
// as surely as one wrongly disabled.
TEST_F(Commands, AreAvailableAsTheEditTheSelectionAndTheRenderAllow)
{
    EXPECT_EQ(disabled_items(),
              (Numbers{2,   3,   5,   6,   14,  15,  22,  100, 113, 114, 115, 116, 124, 125, 127,
                       128, 129, 130, 131, 132, 150, 151, 152, 153, 154, 155, 156, 157, 200}));
    EXPECT_EQ(disabled_buttons(), (Numbers{2, 3, 4, 5, 6, 22}));

    App_AddFile(sound());
    add_clips(1);
    EXPECT_EQ(disabled_items(), (Numbers{100, 113, 114, 115, 116}));
    EXPECT_EQ(disabled_buttons(), Numbers{});
    // Track 0 came from the sound file and track 1 from the movie. Item 115 stays disabled on the
    // first and is enabled on the second; 113, 114 and 116 need just a selected track.
    click_track_name(0);
    EXPECT_EQ(disabled_items(), (Numbers{100, 115}));
    click_track_name(1);
    EXPECT_EQ(disabled_items(), Numbers{100});

    ASSERT_EQ(App_Export(dir / "out.mp4", ZT_JobQuality::Full), 0);
    MainWindow_Refresh();
    // Number 6 is disabled in the menu but not on the toolbar, where the export button now reads
    // "Cancel" and has to stay usable.
    EXPECT_EQ(disabled_items(), (Numbers{5, 6, 132}));
    EXPECT_EQ(disabled_buttons(), Numbers{5});
    EXPECT_EQ(button(Export)->text(), "Cancel");

    choose(CancelRender);
    ASSERT_TRUE(run_until([] { return !App_Rendering(); }));
    EXPECT_EQ(text_of("status"), "Render cancelled");
    EXPECT_EQ(disabled_items(), Numbers{100});
    EXPECT_EQ(button(Export)->text(), "Export...");
}

TEST_F(Commands, ThoseForAClipSayWhenNoneIsSelected)
{
    add_clips(2);
    const uint32_t before = App.edit_gen;
    for (const MainCommand command : {RemoveClip, Crossfade, FirstCrossfadeKind, FirstEffect}) {
        // An empty status shows that the message comes from this command and not from the one
        // before.
        App_SetStatus("");
        choose(command);
        EXPECT_EQ(text_of("status"), "Select a clip first");
    }
    click(FadeIn);
    // Qt checks a checkable button as it is clicked, so the refused command has to uncheck it
    // again.
    click(Crossfade);
    EXPECT_FALSE(button(Crossfade)->isChecked());
    EXPECT_EQ(App.edit_gen, before);
}

TEST_F(Commands, SplitCutsEveryTrackOrOnlyTheSelectedClips)
{
    add_clips(1);
    add_clips(1);
    MainWindow_SetPlayhead(1000);
    // Nothing is selected, so both 4-second clips, one on either track, are cut at 1000: two clips
    // become four.
    choose(Split);
    EXPECT_EQ(App.timeline.nclips, 4);

    // Clip 1 now runs from 1000 to 4000. The other track also has a clip under 3000, yet one cut
    // is made and not two, which gives five clips.
    click_clip(1);
    MainWindow_SetPlayhead(3000);
    click(Split);
    ASSERT_EQ(App.timeline.nclips, 5);
    EXPECT_EQ(clip(2).start, 3000);

    // The piece from 1000 to 3000 is still the selected one. Once it is gone, the piece that
    // begins at 3000 moves down to index 1.
    click(RemoveClip);
    EXPECT_EQ(App.timeline.nclips, 4);
    EXPECT_EQ(clip(1).in, 3000);
    EXPECT_EQ(MainWindow_SelectedClip(), -1);
}

// The selection has to follow the clip's id, as an index shifts when clips before it are cut or
// removed.
TEST_F(Commands, TheSelectionStaysWithTheClipThatTheUserChose)
{
    const auto ids = [] {
        std::set<ZT_ClipId> all;
        for (const ZT_Clip &each : ZT_Clips(&App.timeline))
            all.insert(each.id);
        return all;
    };
    const auto from_the_port = [](const char *line) {
        ASSERT_EQ(run_port_command(line).code, PortCode::Ok) << line;
        MainWindow_Refresh();
    };
    add_clips(3);
    click_clip(2);
    const ZT_ClipId chosen = clip(2).id;
    MainWindow_SetPlayhead(1000);
    // The cut at 1000 misses the selected clip, which starts at 8000, and splits clip 0. The
    // chosen clip thus goes from index 2 to 3; the cut at 5000 makes it 4, and the removal of clip
    // 0 makes it 3 again.
    click(Split);
    EXPECT_EQ(MainWindow_SelectedClip(), 3);
    from_the_port("SPLIT AT 5000");
    from_the_port("REMOVE 0");
    ASSERT_EQ(MainWindow_SelectedClip(), 3);
    EXPECT_EQ(clip(3).id, chosen);

    std::set<ZT_ClipId> left = ids();
    left.erase(chosen);
    click(RemoveClip);
    EXPECT_EQ(ids(), left);
    EXPECT_EQ(MainWindow_SelectedClip(), -1) << "nothing else is up for removal";

    // A cut through the selected clip leaves its first piece selected.
    click_clip(1);
    const ZT_ClipId cut = clip(1).id;
    MainWindow_SetPlayhead(clip(1).start + 500);
    click(Split);
    EXPECT_EQ(MainWindow_SelectedClip(), 1);
    EXPECT_EQ(clip(1).id, cut);

    // Another clip takes over index 1, but it must not inherit the selection. The last check finds
    // the three clips that the port command left.
    from_the_port("REMOVE 1");
    App_SetStatus("");
    choose(RemoveClip);
    EXPECT_EQ(text_of("status"), "Select a clip first");
    EXPECT_EQ(App.timeline.nclips, 3);
}

TEST_F(Commands, FadesCrossfadesAndEffectsGoToTheSelectedClip)
{
    add_clips(2);
    // The fade-out of 500 is there to show that the fade-in button leaves it as it was.
    App_SetFades(1, 0, 500);
    click_clip(1);
    click(FadeIn);
    int64_t in = 0, out = 0;
    App_GetFades(1, &in, &out);
    EXPECT_EQ(std::pair(in, out), std::pair(1000L, 500L));

    click(Crossfade);
    EXPECT_EQ(clip(1).crossfade, 1000);
    EXPECT_TRUE(button(Crossfade)->isChecked());
    click_clip(0);
    EXPECT_FALSE(button(Crossfade)->isChecked());
    choose(FirstEffect);
    EXPECT_EQ(clip(0).effects[0].module, "fade");

    // Clip 1 has a crossfade of 1000, so choosing the item again takes it away. Choosing a kind
    // then brings back one of 1000.
    click_clip(1);
    choose(Crossfade);
    EXPECT_EQ(clip(1).crossfade, 0);
    choose(FirstCrossfadeKind + 2);
    EXPECT_EQ(clip(1).crossfade, 1000);
    EXPECT_EQ(text_of("clip_name"), "a.mp4: fade, Dissolve");

    // A crossfade that exists keeps its length when its kind changes: 400 stays 400 and does not
    // become 1000.
    App_SetCrossfade(1, 400, nullptr);
    choose(FirstCrossfadeKind + 7);
    EXPECT_EQ(clip(1).crossfade, 400);
    EXPECT_EQ(clip(1).crossfade_kind, "pixelize");
}

TEST_F(Commands, InAndOutTrimTheClipUnderThePlayhead)
{
    press(Qt::Key_I);
    EXPECT_EQ(text_of("status"), ZT_Str(Msg::SelectOrPointAtClip));

    add_clips(2);
    const std::function<void()> ways_in[] = {[] { press(Qt::Key_I); },
                                             [] { press(Qt::Key_I, Qt::ShiftModifier); },
                                             [] { choose(SetIn); }};
    // The playhead at 4200 is 200 into clip 1, which starts at 4000. Setting the in point drops
    // those 200 from the clip and puts the playhead back at 4000, where the clip still starts, so
    // the next way in meets the same position.
    for (const auto &set_in : ways_in) {
        const int64_t before = clip(1).in;
        MainWindow_SetPlayhead(4200);
        set_in();
        EXPECT_EQ(clip(1).in, before + 200);
        EXPECT_EQ(MainWindow_Playhead(), 4000);
    }

    MainWindow_SetPlayhead(3000);
    press(Qt::Key_O);
    EXPECT_EQ(clip(0).out, 3000);
    MainWindow_SetPlayhead(2000);
    choose(SetOut);
    EXPECT_EQ(clip(0).out, 2000);
}

TEST_F(Commands, RangeMarksThatCrossSendTheOtherToItsEnd)
{
    add_clips(3);
    using Range = std::pair<int64_t, int64_t>;
    // A mark that crosses the other sets it to 0. With the range 0 to 3000, a start at 5000 gives
    // {5000, 0}, where 0 as the end leaves the range open; with 3000 to 8000, an end at 2000 gives
    // {0, 2000}.
    const struct {
        Range before;
        int64_t playhead;
        Qt::Key key;
        MainCommand command;
        Range after;
    } cases[] = {
        {{0, 3000}, 1000, Qt::Key_BracketLeft, RangeStart, {1000, 3000}},
        {{0, 3000}, 5000, Qt::Key_BracketLeft, RangeStart, {5000, 0}},
        {{3000, 8000}, 6000, Qt::Key_BracketRight, RangeEnd, {3000, 6000}},
        {{3000, 8000}, 2000, Qt::Key_BracketRight, RangeEnd, {0, 2000}},
    };
    for (const auto &row : cases) {
        for (const bool by_key : {true, false}) {
            App_SetRange(row.before.first, row.before.second);
            MainWindow_SetPlayhead(row.playhead);
            by_key ? press(row.key) : choose(row.command);
            EXPECT_EQ(range(), row.after);
        }
    }
    choose(RangeAll);
    EXPECT_EQ(range(), Range(0, 0));
}

TEST_F(Commands, TrackItemsWorkOnTheSelectedTrack)
{
    add_clips(1);
    App_AddFile(sound());
    add_clips(1);
    click_track_name(2);
    choose(MuteTrack);
    choose(HideTrack);
    EXPECT_TRUE(App.timeline.tracks[2].muted && App.timeline.tracks[2].hidden);
    click_track_name(0);
    EXPECT_FALSE(item(MuteTrack)->isChecked() || item(HideTrack)->isChecked());
    click_track_name(2);
    choose(MuteTrack);
    EXPECT_FALSE(App.timeline.tracks[2].muted);
    EXPECT_TRUE(item(HideTrack)->isChecked());

    // The answer is queued first because choose() does not return until the dialog has closed.
    answer("Cancel", "Remove Video 2 and the clips on it?");
    choose(RemoveTrack);
    EXPECT_EQ(App.timeline.ntracks, 3);
    answer("Remove");
    choose(RemoveTrack);
    EXPECT_EQ(App.timeline.ntracks, 2);
    EXPECT_EQ(SelectedTrack, -1);

    // An empty track goes without a question.
    click_clip(0);
    choose(RemoveClip);
    // Clicking the clip had selected its track too, which outlives the clip. No answer is queued,
    // so a question here would fail the test.
    choose(RemoveTrack);
    EXPECT_EQ(App.timeline.ntracks, 1);
}

TEST_F(Commands, SettingsItemsChangeAndShowTheSettings)
{
    for (const auto &[command, is_on] :
         {std::pair<MainCommand, bool (*)()>{ShowPictures, App_ThumbsEnabled},
          {MakeProxies, App_ProxiesEnabled},
          {BackgroundRender, App_BackgroundRender},
          {WriteLog, App_LogEnabled}}) {
        // The settings start switched on, so the first choice turns each off and the second on.
        // The log comes last and ends switched on, which the status text below reports.
        for (const bool on : {false, true}) {
            choose(command);
            EXPECT_EQ(is_on(), on);
            EXPECT_EQ(item(command)->isChecked(), on);
        }
    }
    EXPECT_EQ(text_of("status"), "Writing a log to " + App_LogFile());

    for (const auto &[command, fit] : {std::pair{FitFill, ZT_Fit::Fill},
                                       {FitStretch, ZT_Fit::Stretch},
                                       {FitInside, ZT_Fit::Fit}}) {
        choose(command);
        EXPECT_EQ(App.timeline.out_fit, fit);
    }
    App_SetDefaultFit(ZT_Fit::Fill);
    MainWindow_Refresh();
    EXPECT_TRUE(item(FitFill)->isChecked() && !item(FitInside)->isChecked());

    // Automatic, stored as 0, comes after 480 so that going back to it is a real change.
    for (const auto &[index, width] : {std::pair{1, 320}, {2, 480}, {0, 0}, {3, 640}}) {
        choose(ProxyWidthAuto + index);
        EXPECT_EQ(App_ProxyWidthSetting(), width);
        EXPECT_TRUE(item(ProxyWidthAuto + index)->isChecked());
    }
    // No item stands for 500, so the automatic one is checked.
    App_SetProxyWidth(500);
    MainWindow_Refresh();
    EXPECT_TRUE(item(ProxyWidthAuto)->isChecked());
}

TEST_F(Commands, TheOtherWindowsOpen)
{
    add_clips(1);
    choose(ClipSettings);
    choose(ProjectSettings);
    choose(ShowPreview);
    EXPECT_TRUE(is_open("ClipWindow") && is_open("ProjectWindow") && is_open("PreviewWindow"));

    answer("OK", "Zeltovar 1.1 (22.11.2026)\n\nA video editor for the Linux desktop.\n\n"
                 "Reads and exports video with ffmpeg's libav* libraries.");
    choose(About);
}

TEST_F(Commands, SpaceAndThePreviewButtonStartAndStop)
{
    add_clips(1);
    // A focused button takes Space as a press, which would cut the clip at 1000 and make two.
    button(Split)->setFocus();
    MainWindow_SetPlayhead(1000);
    press(Qt::Key_Space);
    EXPECT_TRUE(App_Playing() && PlayWindow_IsOpen());
    EXPECT_EQ(App.play.play_from, 1000);
    EXPECT_EQ(App.timeline.nclips, 1) << "Space also pressed the focused button";
    EXPECT_EQ(button(Preview)->text(), "Stop");
    click(Preview);
    EXPECT_FALSE(App_Playing());
    EXPECT_EQ(button(Preview)->text(), "Preview");

    // A preview run renders, and can be stopped all the same.
    ASSERT_EQ(App_PreviewStart(0), 0);
    MainWindow_Refresh();
    click(Preview);
    EXPECT_FALSE(App_Previewing() || App_Playing());
    ASSERT_TRUE(run_until([] { return !App_Rendering(); }));

    ASSERT_EQ(App_Export(dir / "out.mp4", ZT_JobQuality::Full), 0);
    press(Qt::Key_Space);
    EXPECT_TRUE(App_Rendering() && !App_Playing());
    EXPECT_EQ(text_of("status"), "Already rendering");
}

TEST_F(Commands, TheToolbarFollowsItsStyleSetting)
{
    // An unknown value falls back to text under the icons. Without text, the tooltip has to name
    // the button.
    for (const auto &[setting, style] : {std::pair{"anything", Qt::ToolButtonTextUnderIcon},
                                         {"text", Qt::ToolButtonTextOnly},
                                         {"icons", Qt::ToolButtonIconOnly}}) {
        Prefs_SetString("ToolbarStyle", setting);
        reopen();
        EXPECT_EQ(button(Split)->toolButtonStyle(), style);
        EXPECT_EQ(button(Crossfade)->toolTip().contains("Crossfade: Fade over"),
                  style == Qt::ToolButtonIconOnly);
    }
    // The window is still in the icon-only style, where a button without an icon would be blank.
    for (const MainCommand command :
         {AddFile, Split, RemoveClip, FadeIn, Crossfade, Preview, Export})
        EXPECT_FALSE(button(command)->icon().isNull());
}

} // namespace
