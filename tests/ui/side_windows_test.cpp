// The clip, project and preview windows, worked with the keyboard as a user would.
#include "app/app.h"
#include "app/edit.h"
#include "app/playback.h"
#include "app/prefs.h"
#include "model/module.h"
#include "support/media.h"
#include "support/surroundings.h"
#include "ui/common/fields.h"
#include "ui/common/text.h"
#include "ui/gui.h"
#include "ui/main_window.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/selection.h"
#include "ui/sidewindows/clipwindow.h"
#include "ui/sidewindows/playwindow.h"
#include "ui/sidewindows/projectwindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

// Finds and works the controls of one side window at a time. use_window() has to come first,
// because the other helpers look only inside the window it chose.
class SideWindows : public MainWindowTest {
protected:
    // Makes it the window that the functions below work on.
    void use_window(const char *name)
    {
        for (QWidget *each : QApplication::topLevelWidgets()) {
            if (each->objectName() == name)
                window = each;
        }
        ASSERT_TRUE(window && window->isVisible());
        show_window(window);
    }

    // Widgets are told apart by their tool tips.
    template <typename Widget>
    Widget *control(Msg hint, int nth = 0) const
    {
        for (Widget *widget : window->findChildren<Widget *>()) {
            // The count goes down only at widgets with the right tool tip, since the test before
            // it cuts the others off. So nth = 1 gives the second match, wherever other widgets
            // lie between.
            if (widget->toolTip() == tool_tip(hint) && nth-- == 0)
                return widget;
        }
        // Throws instead of returning null, so callers can use the result unchecked, and the
        // failure names the hint that wasn't found.
        throw std::runtime_error(ZT_Str(hint));
    }

    QLineEdit *field(Msg hint, int nth = 0) const { return control<QLineEdit>(hint, nth); }
    std::string text(Msg hint, int nth = 0) const { return field(hint, nth)->text().toStdString(); }
    std::string line(Msg hint, int nth = 0) const
    {
        return control<QLabel>(hint, nth)->text().toStdString();
    }
    std::string choice(Msg hint) const
    {
        return control<QComboBox>(hint)->currentText().toStdString();
    }

    // Replaces the text as a user would and ends with the given key. Key_unknown stands for no key
    // at all and leaves the text typed but not applied.
    static void type(QLineEdit *into, const char *typed, Qt::Key end = Qt::Key_Return)
    {
        into->setFocus();
        into->selectAll();
        // Deletes the selected text even when nothing is typed after it; without this an empty
        // string would leave the old text.
        QTest::keyClick(into, Qt::Key_Backspace);
        QTest::keyClicks(into, typed);
        if (end != Qt::Key_unknown)
            QTest::keyClick(into, end);
    }

    void pick(Msg hint, const char *label) const
    {
        QComboBox *chooser = control<QComboBox>(hint);
        // Stops before an index of -1 is used.
        ASSERT_GE(chooser->findText(label), 0) << label;
        // Goes through the open list because a choice made there counts as the user's. Setting the
        // index on the box itself doesn't emit activated().
        chooser->showPopup();
        QAbstractItemView *list = chooser->view();
        list->setCurrentIndex(list->model()->index(chooser->findText(label), 0));
        QTest::keyClick(list, Qt::Key_Return);
    }

    // Through the window, so that the focus moves as it does for the user.
    void push(Msg hint) const
    {
        const auto *button = control<QPushButton>(hint);
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          button->mapTo(window, button->rect().center()));
    }

    // Belongs to the program; the fixture only points at it. Null until use_window() has found
    // one.
    QWidget *window = nullptr;
};

// ---- The clip window

class ClipSettings : public SideWindows {
protected:
    // Two clips of four seconds on one track; the second is selected.
    void SetUp() override
    {
        SideWindows::SetUp();
        // The & and the tag in the name show whether it is displayed as plain text. The file is
        // longer than the clips cut from it, so a clip can start later in the file and keep its
        // length.
        const std::string file = make_movie(
            dir / "a&b <i>.mp4",
            {.rate_num = 30000, .rate_den = 1001, .length = 6000, .sound = TestSound::Tone});
        ASSERT_EQ(App_AddFile(file), 0);
        // Trimmed before the second clip is appended, which therefore starts at 4000.
        ASSERT_EQ(App_TrimClip(0, 0, 4000), 0);
        ASSERT_EQ(App_AppendFile(0, file), 0);
        ASSERT_EQ(App_TrimClip(1, 0, 4000), 0);
        select(1);
        ClipWindow_Open();
        use_window("ClipWindow");
    }

    // The refresh passes the new selection, and changes made directly to the edit, on to the open
    // window.
    static void select(int index)
    {
        select_clip_at(index);
        MainWindow_Refresh();
    }

    // Bound before SetUp() adds a clip, so it relies on the elements of clips staying where they
    // are. It stands for the place, whichever clip is there.
    const ZT_Clip &second = App.timeline.clips[1];
};

TEST_F(ClipSettings, EachFieldAndChooserChangesTheClipAndShowsIt)
{
    EXPECT_EQ(line(Msg::HintClipFile), "a&b <i>.mp4");
    // 30000 / 1001 is 29.97 after rounding.
    EXPECT_EQ(line(Msg::HintInTheFile), "128 x 72, 29.97 frames/s");
    EXPECT_EQ(line(Msg::HintInTheFilm), "As it is");

    type(field(Msg::HintStarts), "65.5");
    EXPECT_EQ(second.start, 65500);
    EXPECT_EQ(text(Msg::HintStarts), "1:05.5");

    // A later start in the file keeps the length: 0 to 4000 becomes 1000 to 5000. Tab applies the
    // text as well as moving on.
    type(field(Msg::HintFromFile), "1", Qt::Key_Tab);
    EXPECT_EQ(std::pair(second.in, second.out), std::pair(1000L, 5000L));
    EXPECT_TRUE(field(Msg::HintLength)->hasFocus());
    type(field(Msg::HintFromFile), "3");
    // 3000 + 4000 would be past the end of the file, so the clip stops at that end and gets
    // shorter.
    EXPECT_EQ(second.out, App.timeline.sources[1].length);
    type(field(Msg::HintLength), "2s");
    EXPECT_EQ(std::pair(second.in, second.out), std::pair(3000L, 5000L));

    // Choosing a kind for a clip without a crossfade gives it one of a second. That also brings
    // the clip back from 1:05.5 to overlap the one in front: 4 - 1 = 3 s.
    pick(Msg::HintKind, "Wipe left");
    EXPECT_EQ(text(Msg::HintCrossfade), "0:01");
    EXPECT_EQ(text(Msg::HintStarts), "0:03");
    type(field(Msg::HintCrossfade), ".4");
    EXPECT_EQ(second.crossfade, 400);
    EXPECT_EQ(second.crossfade_kind, "wipeleft");
    // Another kind must leave the length that was typed alone.
    pick(Msg::HintKind, "Circle");
    EXPECT_EQ(second.crossfade, 400);
    EXPECT_EQ(second.crossfade_kind, "circleopen");

    type(field(Msg::HintFadeIn), "0.5");
    // The clip lasts 2 s and the fade in takes 0.5 s of it, so of the 9 s only 1.5 remain.
    type(field(Msg::HintFadeOut), "9");
    EXPECT_EQ(text(Msg::HintFadeIn), "0:00.5");
    EXPECT_EQ(text(Msg::HintFadeOut), "0:01.5");

    // Blanks around a number don't matter. The field shows percent and the clip holds a factor, so
    // 150 becomes 1.5; 900 is cut to the limit of 400.
    type(field(Msg::HintVolume), " 150 ");
    EXPECT_EQ(second.volume, 1.5);
    type(field(Msg::HintVolume), "900");
    EXPECT_EQ(text(Msg::HintVolume), "400");

    // A picture of 128 x 72 can fill a square only by losing its sides.
    App_SetFrameSize(100, 100);
    pick(Msg::HintClipFit, "Fill frame, crop edges");
    EXPECT_EQ(second.fit, ZT_Fit::Fill);
    EXPECT_EQ(line(Msg::HintInTheFilm), "Cropped");
}

TEST_F(ClipSettings, BadTextIsReportedAndChangesNothing)
{
    // Typed text comes back in the message as it is, so %s must not be taken as a format. Number
    // parsers commonly accept nan, which has to be refused here.
    const struct {
        Msg hint;
        const char *typed, *status;
    } cases[] = {
        {Msg::HintStarts, "%s", "%s isn't a time; write it like 1:05.5"},
        {Msg::HintStarts, "1", "It can't start before 0:04.0, where the clip in front of it ends"},
        {Msg::HintLength, "0", "The clip has to end after it starts, and within its file"},
        {Msg::HintFadeOut, "-1", "-1 isn't a time; write it like 1:05.5"},
        {Msg::HintVolume, "50%", "50% isn't a number"},
        {Msg::HintVolume, "nan", "nan isn't a number"},
    };
    // This count goes up with each change to the edit, so an equal value afterwards proves that no
    // case changed anything.
    const uint32_t before = App.edit_gen;
    for (const auto &[hint, typed, expected] : cases) {
        const std::string shown = text(hint);
        type(field(hint), typed);
        EXPECT_EQ(status(), expected);
        // The field has to go back to the clip's real value and not keep the refused text.
        EXPECT_EQ(text(hint), shown);
    }
    EXPECT_EQ(App.edit_gen, before);
}

TEST_F(ClipSettings, TypingSurvivesARefreshButIsNeverAppliedUnasked)
{
    const uint32_t before = App.edit_gen;
    type(field(Msg::HintVolume), "25", Qt::Key_unknown);
    MainWindow_Refresh();
    EXPECT_EQ(text(Msg::HintVolume), "25");

    // Text typed for one clip must not pass to the next one selected, which shows its own volume.
    select(0);
    EXPECT_EQ(text(Msg::HintVolume), "100");
    // Return in a field nobody typed in isn't an edit.
    QTest::keyClick(field(Msg::HintVolume), Qt::Key_Return);
    EXPECT_EQ(App.edit_gen, before);

    type(field(Msg::HintVolume), "25");
    QTest::keyClick(field(Msg::HintVolume), Qt::Key_Tab);
    // The Return inside type() made the one change. The Tab after it finds nothing new to apply.
    EXPECT_EQ(App.edit_gen, before + 1);
}

TEST_F(ClipSettings, WhatDoesNotApplyIsEmptyAndDisabled)
{
    const auto is_off = [&](Msg hint) { return text(hint).empty() && !field(hint)->isEnabled(); };

    App_SetCrossfade(1, 500, "radial");
    select(1);
    // With radial the chooser is off, and the refresh must not replace the kind with one of its
    // own.
    EXPECT_FALSE(control<QComboBox>(Msg::HintKind)->isEnabled());
    EXPECT_EQ(second.crossfade_kind, "radial");

    App_AddFile(make_still(dir / "title.png"));
    select(2);
    EXPECT_EQ(line(Msg::HintInTheFile), "128 x 72, still picture");
    // A still has no place in a file, no sound, and here no clip in front of it to fade from.
    for (const Msg hint : {Msg::HintFromFile, Msg::HintCrossfade, Msg::HintVolume})
        EXPECT_TRUE(is_off(hint)) << ZT_Str(hint);

    App_AddFile(make_sound(dir / "music.wav"));
    select(3);
    EXPECT_EQ(line(Msg::HintInTheFile), "No picture");
    EXPECT_FALSE(control<QComboBox>(Msg::HintClipFit)->isEnabled());

    // With nothing selected every field must be empty and off, so there is no clip index that
    // typing could reach.
    select(kNoSelection);
    EXPECT_EQ(line(Msg::HintClipFile), "No clip selected");
    for (const QLineEdit *each : window->findChildren<QLineEdit *>())
        EXPECT_TRUE(each->text().isEmpty() && !each->isEnabled());
}

TEST_F(ClipSettings, TheEffectBrowserShowsChangesAndRemovesAllButFades)
{
    // Each holds a name, a label, the lowest and highest value and the default. Without a label
    // the name is shown, as for power.
    static constexpr ZT_ModuleParam kParams[] = {{"radius", "Radius", 0, 8, 1.5},
                                                 {"power", nullptr, 1, 3, 2}};
    // Static because only its address is registered, which has to stay good after this test.
    static constexpr ZT_Module kBlur = {kModuleVersion, "blur", "Blur", 0, kParams, {}, {}};
    ZT_RegisterModule(&kBlur);
    // Numbers are now written and read with a comma, which Locale_Open() takes up.
    use_decimal_comma(dir);
    Locale_Open();

    // The fade is an effect of the clip too, at index 0. The browser leaves it out, so its first
    // effect is effects[1].
    App_SetFades(1, 500, 0);
    select(1);
    EXPECT_EQ(line(Msg::HintEffect), "No other effects. Add them from the Effects menu.");

    App_AddEffect(1, "blur");
    // No module of this name is registered. The effect must still be shown under its bare name,
    // with its parameters.
    ZT_EffectSetParam(ZT_ClipAddEffect(&App.timeline.clips[1], "unheard_of"), "depth", 7);
    select(1);
    EXPECT_EQ(line(Msg::HintEffect), "Blur (1 of 2)");
    EXPECT_EQ(line(Msg::HintParam, 0) + text(Msg::HintParam, 0), "Radius1,5");
    EXPECT_EQ(line(Msg::HintParam, 1) + text(Msg::HintParam, 1), "power2");
    // Blur has two parameters, so the third field is left without one.
    EXPECT_FALSE(field(Msg::HintParam, 2)->isEnabled());
    EXPECT_FALSE(control<QPushButton>(Msg::HintPrevious)->isEnabled());
    type(field(Msg::HintParam, 0), "2,25");
    type(field(Msg::HintParam, 1), "99");
    EXPECT_EQ(ZT_EffectGetParam(&second.effects[1], "radius", 0), 2.25);
    // Held to the highest value the module declares, 3.
    EXPECT_EQ(text(Msg::HintParam, 1), "3");

    push(Msg::HintNext);
    EXPECT_EQ(line(Msg::HintEffect), "unheard_of (2 of 2)");
    EXPECT_FALSE(control<QPushButton>(Msg::HintNext)->isEnabled());
    type(field(Msg::HintParam, 0), "-99");
    // No module declares a range for depth, so the value is taken as typed.
    EXPECT_EQ(ZT_EffectGetParam(&second.effects[2], "depth", 0), -99);

    push(Msg::HintPrevious);
    push(Msg::HintRemoveEffect);
    EXPECT_EQ(line(Msg::HintEffect), "unheard_of (1 of 1)");
    // Blur is gone; the fade and the unknown effect remain.
    EXPECT_EQ(second.neffects, 2);
}

TEST_F(ClipSettings, AClickedButtonTakesNeitherSpaceNorWhatWasTyped)
{
    // All three have the same value, 7, so a leftover 12 would stand out whichever effect is shown
    // next.
    for (const char *module : {"first", "second", "third"})
        ZT_EffectSetParam(ZT_ClipAddEffect(&App.timeline.clips[1], module), "depth", 7);
    select(1);
    type(field(Msg::HintParam), "12", Qt::Key_unknown);
    push(Msg::HintRemoveEffect);
    EXPECT_EQ(text(Msg::HintParam), "7");
    // If the click had given the button the focus, Space would press it again and remove a second
    // effect, leaving one of the three.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(second.neffects, 2);
}

// ---- The project window

class ProjectSettings : public SideWindows {
protected:
    void SetUp() override
    {
        SideWindows::SetUp();
        ProjectWindow_Open();
        use_window("ProjectWindow");
    }

    // A view of the live edit, so it also follows a new or opened project.
    const ZT_Timeline &tl = App.timeline;
};

TEST_F(ProjectSettings, EachChooserChangesTheEdit)
{
    pick(Msg::HintFrameRate, "29.97 fps");
    EXPECT_EQ(std::pair(tl.rate_num, tl.rate_den), std::pair(30000, 1001));
    pick(Msg::HintProjectFit, "Stretch to frame");
    EXPECT_EQ(tl.out_fit, ZT_Fit::Stretch);

    pick(Msg::HintFileType, "Matroska (.mkv)");
    pick(Msg::HintVideoEncoder, "Motion JPEG");
    pick(Msg::HintQuality, "Low (small file)");
    pick(Msg::HintBitRate, "256 kbit/s");
    pick(Msg::HintSampleRate, "44.1 kHz");
    EXPECT_TRUE(control<QComboBox>(Msg::HintBitRate)->isEnabled());
    pick(Msg::HintSoundEncoder, "Uncompressed (PCM)");
    // Uncompressed sound has no bit rate to choose, but the 256 chosen before is kept in the
    // settings.
    EXPECT_FALSE(control<QComboBox>(Msg::HintBitRate)->isEnabled());
    EXPECT_EQ(tl.export_settings,
              (ZT_ExportSettings{"mjpeg", ZT_VideoQuality::Low, "pcm_s16le", 256, 44100, "mkv"}));

    // The choosers have to return to the defaults, not stay at what was last picked.
    App_NewProject();
    MainWindow_Refresh();
    EXPECT_EQ(choice(Msg::HintFrameRate), "As the first clip");
    EXPECT_EQ(choice(Msg::HintQuality), "High");
}

TEST_F(ProjectSettings, TheSizeIsSetAndClearedOneFieldAfterTheOther)
{
    type(field(Msg::HintWidth), "641", Qt::Key_Tab);
    // A width without a height is no size yet, so nothing is applied.
    EXPECT_FALSE(App.modified);
    type(field(Msg::HintHeight), "360");
    // Odd sizes are rounded down to even ones: 641 becomes 640.
    EXPECT_EQ(std::pair(tl.out_width, tl.out_height), std::pair(640, 360));
    EXPECT_EQ(text(Msg::HintWidth), "640");

    type(field(Msg::HintHeight), "1");
    EXPECT_EQ(status(), "The frame must be from 2 x 2 to 16384 x 16384");
    type(field(Msg::HintWidth), "wide");
    EXPECT_EQ(status(), "wide isn't a number");
    // After a refusal both fields show the size the edit still has.
    EXPECT_EQ(text(Msg::HintWidth) + "x" + text(Msg::HintHeight), "640x360");

    // Clearing only the width waits as well. With both empty the size goes to 0 x 0, which means
    // none is set.
    type(field(Msg::HintWidth), "", Qt::Key_unknown);
    type(field(Msg::HintHeight), "");
    EXPECT_EQ(std::pair(tl.out_width, tl.out_height), std::pair(0, 0));
}

TEST_F(ProjectSettings, TheSizeFieldsAreAppliedAndLeftAsOne)
{
    // The height first: half a size waits, wherever Tab leads.
    type(field(Msg::HintHeight), "360", Qt::Key_Tab);
    type(field(Msg::HintWidth), "640");
    EXPECT_EQ(std::pair(tl.out_width, tl.out_height), std::pair(640, 360));

    type(field(Msg::HintWidth), "800", Qt::Key_unknown);
    // Going from one size field to the other keeps what was typed, and Return in either applies
    // both.
    field(Msg::HintHeight)->setFocus();
    QTest::keyClick(field(Msg::HintHeight), Qt::Key_Return);
    EXPECT_EQ(tl.out_width, 800);

    type(field(Msg::HintWidth), "1000", Qt::Key_unknown);
    field(Msg::HintHeight)->setFocus();
    // The bar colour is outside the pair, so the unapplied 1000 is dropped and the real width
    // comes back.
    field(Msg::HintBarColour)->setFocus();
    EXPECT_EQ(text(Msg::HintWidth), "800") << "it shows a size that the edit does not have";
}

TEST_F(ProjectSettings, TheBarColourIsHexadecimal)
{
    // The # may be there or not, and the case of the letters doesn't matter.
    type(field(Msg::HintBarColour), "#ff800A");
    EXPECT_EQ(tl.pad_color, 0xFF800Au);
    // Empty, with a blank inside, one digit too many, and with a sign: the text must be six
    // hexadecimal digits and nothing else.
    for (const std::string bad : {"", "12 456", "1234567", "-1"}) {
        type(field(Msg::HintBarColour), bad.c_str());
        EXPECT_EQ(status(), bad + " isn't a colour: type RRGGBB, like 000000 for black");
        EXPECT_EQ(text(Msg::HintBarColour), "FF800A");
    }
}

TEST_F(ProjectSettings, ValuesThatNoChooserOffersAreShownAndKept)
{
    // Read from a project file because the choosers offer none of these values. The rate is 48000
    // / 1001 = 47.952.
    write_file(dir / "odd.vindelk", "ZELTOVAR-PROJECT 2\nOUTPUT-RATE 48000 1001\n"
                                    "EXPORT-VIDEO libvpx best\nEXPORT-SOUND libopus 70 24000\n"
                                    "EXPORT-TYPE webm\n");
    ASSERT_EQ(App_OpenProject(dir / "odd.vindelk"), 0);
    MainWindow_Refresh();
    EXPECT_EQ(choice(Msg::HintFrameRate), "47.952 fps");
    EXPECT_EQ(choice(Msg::HintFileType), ".webm");
    EXPECT_EQ(choice(Msg::HintSoundEncoder), "libopus");
    EXPECT_EQ(choice(Msg::HintBitRate), "70 kbit/s");
    EXPECT_EQ(choice(Msg::HintSampleRate), "24 kHz");
    // Showing values from outside the lists must not count as changing them.
    EXPECT_FALSE(App.modified);

    pick(Msg::HintVideoEncoder, "Motion JPEG");
    // The entry is still in the list, since pick() demands it, but it only displays the foreign
    // value: choosing it changes nothing.
    pick(Msg::HintVideoEncoder, "libvpx");
    EXPECT_EQ(choice(Msg::HintVideoEncoder), "Motion JPEG");
    // Only the encoder differs from the file; the other values survived the change beside them.
    EXPECT_EQ(tl.export_settings,
              (ZT_ExportSettings{"mjpeg", ZT_VideoQuality::Best, "libopus", 70, 24000, "webm"}));
}

// ---- The preview window

TEST_F(SideWindows, ThePreviewScalesItsPictureOnBlack)
{
    PlayWindow_Prepare(0, 0);
    use_window("PreviewWindow");
    // The picture's 320 x 180 and, around it, 16 more in width and 40 in height.
    EXPECT_EQ(window->size(), QSize(336, 220));
    EXPECT_FALSE(PlayWindow_HasPicture());

    // A single pixel. Its first byte doesn't show in the colour; red, green and blue follow.
    const ZT_Picture square = {
        .pixels = {0, 200, 100, 50}, .width = 1, .height = 1, .stride = kBytesPerPixel};
    PlayWindow_Show(&square);
    const QImage shown = window->findChild<QWidget *>("picture")->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(320, 180));
    // The square grows to the full height, 180 x 180, which leaves (320 - 180) / 2 = 70 columns on
    // each side. So 69 and 250 are the black columns next to it, and 70 and 249 its first and
    // last.
    for (const int x : {69, 250})
        EXPECT_EQ(shown.pixel(x, 90), qRgb(0, 0, 0));
    for (const QPoint inside : {QPoint(70, 0), QPoint(249, 179)})
        EXPECT_EQ(shown.pixel(inside), qRgb(200, 100, 50));
}

TEST_F(SideWindows, InThePreviewSpaceStopsAndEscapeAlsoCloses)
{
    App_AddFile(make_movie(dir / "a.mp4"));
    ASSERT_EQ(PlayWindow_Play(0), 0);
    use_window("PreviewWindow");
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_FALSE(App_Playing());
    EXPECT_TRUE(PlayWindow_IsOpen());

    ASSERT_EQ(PlayWindow_Play(0), 0);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(App_Playing());
    EXPECT_FALSE(PlayWindow_IsOpen());
    // Closing the window stored its place.
    EXPECT_NE(Prefs_GetString("PreviewWindow"), "");
}

TEST_F(SideWindows, ASavedPlaceIsUsedOnlyWhileItFitsTheScreen)
{
    const int screen_width = QApplication::primaryScreen()->geometry().width();
    // The place is x, y, width and height. A screen of width w ends one pixel short of the fourth
    // case: w - 399 + 400 = w + 1. The largest int as x would overflow if 400 were added in 32
    // bits.
    const std::pair<std::string, bool> cases[] = {
        {"10 20 400 300", true},  {"10 20 39 300", false},
        {"-5 20 400 300", false}, {std::to_string(screen_width - 399) + " 20 400 300", false},
        {"10 20 400", false},     {"2147483647 20 400 300", false},
    };
    for (const auto &[place, usable] : cases) {
        // Closed before the place is stored, because closing stores the window's own place and
        // would overwrite it.
        PlayWindow_Close();
        Prefs_Store("PreviewWindow", place);
        PlayWindow_Open(200, 100);
        use_window("PreviewWindow");
        // Without a usable place the size comes from the picture: 200 + 16 by 100 + 40.
        EXPECT_EQ(window->size(), usable ? QSize(400, 300) : QSize(216, 140)) << place;
    }
}

} // namespace
