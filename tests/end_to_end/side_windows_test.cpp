// The preview and settings windows of the built editor, on a screen with a window manager.
#include "support/editor_on_screen.h"

#include <array>
#include <set>

namespace {

class SideWindowsOnScreen : public EditorOnScreen {
protected:
    void SetUp() override
    {
        film = make_movie(dir / "a.mp4", {.id = 3, .length = 60'000, .sound = TestSound::Tone});
        open({film});
    }

    // Gives the main window first and then the others in a fixed order, so that the results before
    // and after a restart can be compared one by one.
    std::array<std::string, 4> open_all() const
    {
        return {window, open_from_menu(kProjectSettingsItem, "Project settings"),
                open_from_menu(kClipSettingsItem, "Clip"),
                open_from_menu(kShowPreviewItem, "Preview")};
    }

    std::string film;
};

TEST_F(SideWindowsOnScreen, SpacePlaysAndThePlayheadShowsItsFrame)
{
    desktop.press("space");
    const std::string preview = desktop.wait_for_window("Preview");
    // Three different picture numbers prove that the preview moves; a still picture would add just
    // one.
    std::set<int> seen;
    EXPECT_TRUE(wait_until([&] {
        if (const Stamp stamp = shown_in(preview); stamp.id == 3)
            seen.insert(stamp.number);
        return seen.size() >= 3;
    }));

    // The preview must not take the keyboard when it opens, or the next space would not reach the
    // main window and stop playing.
    EXPECT_EQ(desktop.xdotool("getactivewindow"), window);
    desktop.press("space");
    ASSERT_TRUE(wait_for_log("status  Stopped at"));

    desktop.xdotool("windowraise " + window); // as a click in it does; the preview stays in view
    for (const int picture : {1234, 7}) {
        // Each picture lasts 40 ms, so picture 1234 begins at 49360 ms, within the film's 60
        // seconds. Picture 7 then needs a jump backwards.
        rx("PLAYHEAD " + std::to_string(picture * 40));
        EXPECT_TRUE(wait_until([&] { return shown_in(preview) == Stamp{3, picture}; })) << picture;
    }
}

TEST_F(SideWindowsOnScreen, AllFourReopenWhereTheyWere)
{
    std::vector<WindowBox> places;
    for (const std::string &each : open_all()) {
        // The offsets are 30, 50, 70 and 90, so that two windows that swapped places would be
        // noticed.
        const int offset = 30 + 20 * static_cast<int>(places.size());
        const WindowBox first = desktop.box_of(each);
        desktop.xdotool("windowsize --sync " + each + " " + std::to_string(first.width + 20) + " " +
                        std::to_string(first.height + 10));
        desktop.xdotool("windowmove --sync " + each + " " + std::to_string(offset) + " 40");
        // Reads the box back instead of assuming what was asked for, since a window manager may
        // adjust it.
        places.push_back(desktop.box_of(each));
        EXPECT_NE(places.back().x, first.x);
    }
    rx("CLIPS"); // a pass of its loop, so that it has heard of the moves
    stop_editor();

    open({film});
    auto place = places.begin();
    for (const std::string &each : open_all()) {
        EXPECT_TRUE(wait_until([&] { return desktop.box_of(each) == *place; }))
            << desktop.xdotool("getwindowname " + each);
        ++place;
    }
}

} // namespace
