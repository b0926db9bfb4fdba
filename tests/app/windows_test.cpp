// An edit with more crossfades than one window holds, exported as a range and previewed from
// starts that fall between pictures: every picture comes on time, from the right place.
#include "render_fixture.h"

#include "platform/clock.h"

#include <cmath>

namespace {

constexpr double kPeriodMs = 40;

class RenderedInWindows : public RenderTest {
protected:
    // Five clips of 3 s that cross-fade for 500 ms each: 13 s, and four crossfades.
    void make_edit()
    {
        for (int k = 0; k < 5; k++) {
            add_movie("m" + std::to_string(k) + ".mp4",
                      {.id = k + 1, .length = 5000, .sound = TestSound::Marks});
            ASSERT_EQ(App_TrimClip(k, 1000, 4000), 0);
            if (k > 0) {
                ASSERT_EQ(App_SetCrossfade(k, 500, "fade"), 500);
            }
        }
    }

    static bool in_crossfade(double t)
    {
        return std::ranges::any_of(ZT_Clips(&App.timeline), [&](const ZT_Clip &clip) {
            return clip.crossfade > 0 && t > clip.start - kPeriodMs &&
                   t < clip.start + clip.crossfade + kPeriodMs;
        });
    }

    // The pictures of a render that begins with the edit's picture `first`.
    static void expect_on_time(const std::vector<DecodedPicture> &pictures, int64_t first,
                               size_t count)
    {
        ASSERT_EQ(pictures.size(), count);
        for (size_t i = 0; i < pictures.size(); i++) {
            SCOPED_TRACE(testing::Message() << "picture " << i);
            EXPECT_NEAR(pictures[i].ms, i * kPeriodMs, 1);
            const double t = (first + static_cast<double>(i)) * kPeriodMs;
            if (in_crossfade(t))
                continue;
            // A clip begins with the first of its pictures from its start on, which shows its
            // source's first from the in point on.
            const ZT_Clip &clip = App.timeline.clips[ZT_TimelineClipAt(&App.timeline, t)];
            const auto first_from = [](int64_t ms) { return std::ceil((ms - 0.5) / kPeriodMs); };
            const double number = first_from(clip.in) + (first + i) - first_from(clip.start);
            EXPECT_EQ(pictures[i].stamp(), (Stamp{clip.source + 1, static_cast<int>(number)}));
        }
    }
};

TEST_F(RenderedInWindows, ARangeFromBetweenTwoPicturesHasNoHole)
{
    make_edit();
    App_SetRange(2500, 12'500);
    const std::string path = dir / "range.mp4";
    ASSERT_EQ(App_ExportRange(path, 0, 0), 0) << status();
    ASSERT_EQ(finish_render(), ZT_JobState::Done);
    EXPECT_THAT(log_text(), testing::HasSubstr("Rendering on from"));
    // 2500 ms is half-way between pictures 62 and 63; the later one begins the range.
    expect_on_time(decode_pictures(path), 63, 250);
    const std::vector<SoundMark> marks = read_sound_marks(decode_samples(path));
    ASSERT_FALSE(marks.empty());
    for (const SoundMark &mark : marks) {
        const double t = mark.at + 2500;
        if (in_crossfade(t))
            continue;
        const ZT_Clip &clip = App.timeline.clips[ZT_TimelineClipAt(&App.timeline, t)];
        EXPECT_NEAR(mark.source, clip.in + t - clip.start, 2) << mark.at;
    }
}

TEST_F(RenderedInWindows, APreviewFromBetweenTwoPicturesHasNoHole)
{
    make_edit();
    ASSERT_EQ(App_PreviewStart(2481), 0) << status();
    ASSERT_EQ(finish_render(), ZT_JobState::Done);
    App_PreviewStop();
    const std::string window = dir / "run/zeltovar/zeltovar-preview-000.mp4";
    // Picture 62 begins 1 ms before the preview does.
    expect_on_time(decode_pictures(window), 62, 250);
}

} // namespace
