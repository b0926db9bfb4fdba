// A new user's first film, made in the built program with nothing but the mouse and the keys.

#include "support/editor_on_screen.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace {

constexpr int kTitle = 1, kWide = 2, kNarrow = 3; // the ids in their pictures
constexpr int kWidth = 256, kHeight = 144;        // of the title, the wide clip and so the film
constexpr int kRate = 25;
constexpr int kPictureMs = 1000 / kRate;
constexpr int kNarrowWidth = kHeight * 4 / 3; // in the film
constexpr int kBar = (kWidth - kNarrowWidth) / 2;
constexpr double kNarrowRate = 30000.0 / 1001;
constexpr int64_t kClipMs = 3000, kMusicMs = 4000;
constexpr double kToneLevel = 0.5;

// The lanes' colours for the first three files.
constexpr uint32_t kTitleFill = 0x5DCAA5, kWideFill = 0xAFA9EC, kNarrowFill = 0xEF9F27;

struct PixelRun {
    int x = 0, y = 0, width = 0;

    int end() const { return x + width; }
    bool operator==(const PixelRun &) const = default;
};

// For a clip's colour that is the top row of its box, which its name does not reach.
PixelRun longest_run(const DecodedPicture &picture, uint32_t color)
{
    PixelRun longest;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0, width = 0; x < picture.width; ++x) {
            width = picture.rgb(x, y) == color ? width + 1 : 0;
            if (width > longest.width)
                longest = {x - width + 1, y, width};
        }
    }
    return longest;
}

bool adjoin(PixelRun left, PixelRun right)
{
    constexpr int kBorders = 4;
    return left.y == right.y && left.width > kBorders && right.width > kBorders &&
           std::abs(right.x - left.end()) <= kBorders;
}

// How bright the white blocks in the first `columns` are; 1 = fully.
double white_level(const DecodedPicture &picture, int columns)
{
    std::vector<uint8_t> levels;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < columns; ++x)
            levels.push_back(picture.rgb(x, y) & 0xFF);
    }
    // The very brightest pixels are the encoder's overshoot at the blocks' edges.
    std::ranges::sort(levels);
    return levels[levels.size() * 9 / 10] / 255.0;
}

class FirstFilm : public EditorOnScreen {
protected:
    void add(const std::string &file)
    {
        enter_name(file);
        ASSERT_TRUE(wait_for_log("Added " + file)) << log_text();
    }

    void gather_files()
    {
        open_dialog("ctrl+i", "Add video file");
        add(make_still(dir / "title.png", {.id = kTitle, .width = kWidth, .height = kHeight}));
        open_from_menu(kAppendFileItem, "Add video file");
        add(make_movie(dir / "wide.mp4", {.id = kWide,
                                          .width = kWidth,
                                          .height = kHeight,
                                          .length = kClipMs,
                                          .vcodec = "libx264"}));
        open_from_menu(kAppendFileItem, "Add video file");
        add(make_movie(dir / "narrow.mp4", {.id = kNarrow,
                                            .width = 128,
                                            .height = 96,
                                            .rate_num = 30000,
                                            .rate_den = 1001,
                                            .length = kClipMs,
                                            .vcodec = "libx264",
                                            .sound = TestSound::Tone,
                                            .level = kToneLevel}));
        open_dialog("ctrl+i", "Add video file");
        add(make_sound(dir / "music.flac", {.length = kMusicMs, .sound = TestSound::Marks}));
    }

    // From five seconds to about two: by the width of the clip after it.
    void shorten_title()
    {
        PixelRun title, wide;
        ASSERT_TRUE(wait_until([&] {
            const DecodedPicture now = desktop.screenshot(window);
            title = longest_run(now, kTitleFill);
            wide = longest_run(now, kWideFill);
            return adjoin(title, wide) && adjoin(wide, longest_run(now, kNarrowFill));
        }));
        desktop.drag(window, title.end() - 1, title.y, -wide.width);
        ASSERT_TRUE(wait_for_log("title.png is now"));
    }

    void select_last_clip()
    {
        constexpr uint32_t kSelectionFrame = 0xFFFFFF;
        PixelRun clip;
        ASSERT_TRUE(wait_until([&] {
            const DecodedPicture now = desktop.screenshot(window);
            const PixelRun wide = longest_run(now, kWideFill);
            clip = longest_run(now, kNarrowFill);
            return adjoin(wide, clip) && longest_run(now, kTitleFill).width < wide.width;
        }));
        const int middle = clip.x + clip.width / 2;
        desktop.click(window, middle, clip.y);
        // A key could overtake the click, which goes by way of the window manager.
        ASSERT_TRUE(wait_until(
            [&] { return desktop.screenshot(window).rgb(middle, clip.y) == kSelectionFrame; }));
    }

    void crossfade_and_fade_out()
    {
        choose(kCrossfadeItem);
        open_from_menu(kClipSettingsItem, "Clip");
        desktop.press("Tab Tab Tab Tab Tab Tab 1 Return Escape"); // from Starts to Fade out
        ASSERT_TRUE(wait_until([&] { return desktop.find_window("Clip").empty(); }));
    }

    void watch_it()
    {
        const std::string preview = open_from_menu(kShowPreviewItem, "Preview");
        ASSERT_TRUE(wait_until([&] { return shown_in(preview).id == kTitle; }));
        desktop.activate(window);
        desktop.press("space");
        ASSERT_TRUE(wait_for_log("Played to the end"));
        EXPECT_TRUE(wait_until([&] { return shown_in(preview).id != kTitle; }));
    }

    void save_and_quit()
    {
        open_dialog("ctrl+s", "Save project as");
        enter_name(dir / "film");
        desktop.activate(desktop.wait_for_window("Zeltovar - film.vindelk"));
        desktop.press("ctrl+q");
        ASSERT_EQ(editor->exit_code(), 0) << editor->output();
    }

    void reopen_and_export()
    {
        open();
        open_dialog("ctrl+o", "Open project");
        enter_name("film.vindelk");
        desktop.wait_for_window("Zeltovar - film.vindelk");
        open_dialog("ctrl+e", "Export video");
        desktop.press("Return");
        ASSERT_TRUE(wait_for_log("Done: " + dir / "film.mp4")) << log_text();
    }
};

// The five seconds after the title: two of the wide clip, one of crossfade, one of the narrow clip
// between its bars, and one in which that fades out.
void expect_clips(std::span<const DecodedPicture> pictures)
{
    const auto in_bar = [&](int at) { return white_level(pictures[at], kBar); };
    const auto overall = [&](int at) { return white_level(pictures[at], kWidth); };
    ASSERT_NEAR(pictures.size(), 5 * kRate, 1);

    for (int i = 0; i < 2 * kRate; ++i)
        EXPECT_EQ(pictures[i].stamp(), (Stamp{kWide, i}));
    for (int i = 3 * kRate; i < 4 * kRate; ++i) {
        const Stamp stamp = pictures[i].stamp_in(kBar, 0, kNarrowWidth, kHeight);
        EXPECT_EQ(stamp.id, kNarrow) << i;
        EXPECT_NEAR(stamp.number, (i - 2 * kRate) * kNarrowRate / kRate, 1) << i;
        EXPECT_LT(in_bar(i), 0.02) << i;
    }
    // Pictures with an odd number have a white block at the left edge.
    for (const int i : {5, 13, 21}) {
        const double left = 1 - static_cast<double>(i) / kRate;
        EXPECT_NEAR(in_bar(2 * kRate + i), left, 0.1) << "crossfade " << i;
        EXPECT_NEAR(overall(4 * kRate + i), left, 0.1) << "fade " << i;
    }
}

void expect_sound(std::span<const int16_t> samples, int64_t title_ms)
{
    // The narrow clip's tone would drown the music's last marks.
    constexpr int64_t kMusicAloneMs = 3400;
    const auto marks = read_sound_marks(samples.first(kMusicAloneMs * kTestSampleRate / 1000 * 2));
    EXPECT_GE(marks.size(), kMusicAloneMs / kSoundMarkMs);
    for (const SoundMark &mark : marks)
        EXPECT_NEAR(mark.at, mark.source, 5);

    const auto level = [&](int64_t ms) {
        return sound_level(samples, title_ms + ms, title_ms + ms + kPictureMs) / kToneLevel;
    };
    EXPECT_NEAR(level(2500), 0.5, 0.1) << "in the crossfade";
    EXPECT_NEAR(level(3500), 1, 0.1);
    EXPECT_NEAR(level(4750), 0.25, 0.1) << "in the fade";
}

TEST_F(FirstFilm, IsEditedPreviewedSavedReopenedAndExported)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(gather_files());
    ASSERT_NO_FATAL_FAILURE(shorten_title());
    ASSERT_NO_FATAL_FAILURE(select_last_clip());
    ASSERT_NO_FATAL_FAILURE(crossfade_and_fade_out());
    ASSERT_NO_FATAL_FAILURE(watch_it());
    ASSERT_NO_FATAL_FAILURE(save_and_quit());
    ASSERT_NO_FATAL_FAILURE(reopen_and_export());

    const std::vector<DecodedPicture> film = decode_pictures(dir / "film.mp4");
    const auto after_title = std::ranges::find_if(
        film, [](const DecodedPicture &picture) { return picture.stamp().id != kTitle; });
    ASSERT_NE(after_title, film.end());
    ASSERT_EQ(std::pair(film[0].width, film[0].height), std::pair(kWidth, kHeight));
    EXPECT_NEAR(after_title->ms, 2000, 200);
    expect_clips({after_title, film.end()});
    expect_sound(decode_samples(dir / "film.mp4"), std::lround(after_title->ms));
}

} // namespace
