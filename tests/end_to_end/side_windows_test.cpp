// The preview and settings windows of the built editor, on a screen with a window manager.
#include "support/desktop.h"
#include "support/editor.h"

#include <array>
#include <set>

namespace {

class SideWindowsOnScreen : public EditorTest {
protected:
    void SetUp() override
    {
        film = make_movie(dir / "a.mp4", {.id = 3, .length = 60'000, .sound = TestSound::Tone});
        start();
    }

    void TearDown() override { stop_editor(); }

    void start()
    {
        start_editor({film});
        main_window = desktop.wait_for_window("Zeltovar - .*");
        desktop.activate(main_window);
    }

    // Opens it by the keyboard: the menu bar, `right` menus on, `up` items from the bottom.
    std::string open_from_menu(int right, int up, const std::string &title) const
    {
        desktop.activate(main_window);
        desktop.click(main_window, 20, 10);
        for (int i = 0; i < right; ++i)
            desktop.press("Right");
        for (int i = 0; i < up; ++i)
            desktop.press("Up");
        desktop.press("Return");
        return desktop.wait_for_window(title);
    }

    std::array<std::string, 4> open_all() const
    {
        return {main_window, open_from_menu(0, 9, "Project settings"),
                open_from_menu(1, 3, "Clip"), open_from_menu(0, 3, "Preview")};
    }

    Stamp shown_in(const std::string &preview) const
    {
        return desktop.screenshot(preview).stamp_in(8, 8, 320, 180);
    }

    Desktop desktop;
    std::string film, main_window;
};

TEST_F(SideWindowsOnScreen, SpacePlaysAndThePlayheadShowsItsFrame)
{
    desktop.press("space");
    const std::string preview = desktop.wait_for_window("Preview");
    std::set<int> seen;
    EXPECT_TRUE(wait_until([&] {
        if (const Stamp stamp = shown_in(preview); stamp.id == 3)
            seen.insert(stamp.number);
        return seen.size() >= 3;
    }));

    EXPECT_EQ(desktop.xdotool("getactivewindow"), main_window);
    desktop.press("space");
    ASSERT_TRUE(wait_for_log("status  Stopped at"));

    for (const int picture : {1234, 7}) {
        rx("PLAYHEAD " + std::to_string(picture * 40));
        EXPECT_TRUE(wait_until([&] { return shown_in(preview) == Stamp{3, picture}; })) << picture;
    }
}

TEST_F(SideWindowsOnScreen, AllFourReopenWhereTheyWere)
{
    std::vector<WindowBox> places;
    for (const std::string &window : open_all()) {
        const int offset = 30 + 20 * static_cast<int>(places.size());
        const WindowBox first = desktop.box_of(window);
        desktop.xdotool("windowsize --sync " + window + " " + std::to_string(first.width + 20) +
                        " " + std::to_string(first.height + 10));
        desktop.xdotool("windowmove --sync " + window + " " + std::to_string(offset) + " 40");
        places.push_back(desktop.box_of(window));
        EXPECT_NE(places.back().x, first.x);
    }
    rx("CLIPS"); // a pass of its loop, so that it has heard of the moves
    stop_editor();

    start();
    auto place = places.begin();
    for (const std::string &window : open_all()) {
        EXPECT_TRUE(wait_until([&] { return desktop.box_of(window) == *place; }))
            << desktop.xdotool("getwindowname " + window);
        ++place;
    }
}

} // namespace
