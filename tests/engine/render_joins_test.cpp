// A render in windows is one render: the same pictures at the same times, the same sound and the
// same length as one job of the same edit, whatever the rate, the start and the joins.
#include "engine/rendered_edit.h"

namespace {

// As small as windows get, so that joins fall everywhere.
constexpr ZT_WindowLimits kTinyWindows = {.crossfades = 1, .clips = 2};
constexpr ZT_WindowLimits kOneJob = {.crossfades = kMaxClips, .clips = kMaxClips};

class RenderJoins : public RenderedEdit {
protected:
    RenderJoins() { out = {dir / "out.mkv", "ffv1", "pcm_s16le", 0, 0, ZT_JobQuality::Full}; }

    // The stretch [from, from + length), rendered with those limits into the output file.
    Stored render_stretch(int64_t from, int64_t length, ZT_WindowLimits limits)
    {
        ZT_SeriesOptions options;
        options.limits = limits;
        render_series(options, from, length);
        return read_stored(out.output.c_str());
    }

    // Five clips on the first track, cut between samples, each but the first cross-fading for
    // 377 ms with the one before.
    void add_crossfaded_cuts(int a, int b)
    {
        for (int k = 0; k < 5; k++) {
            add_clip(0, k % 2 ? b : a, 1013 + k, 2507 + k);
            if (k > 0)
                ZT_TimelineSetCrossfade(tl, k, 377, "fade");
        }
    }

    // Renders the stretch in windows and as one job, and holds them against each other.
    void expect_one_render(int64_t from, int64_t length)
    {
        const Stored whole = render_stretch(from, length, kOneJob);
        ASSERT_EQ(windows, 1);
        const Stored windowed = render_stretch(from, length, kTinyWindows);
        EXPECT_EQ(windows, 2) << "the stretch isn't cut";
        expect_same_film(windowed, whole);
    }
};

// Ranges that begin on and off picture boundaries, at rates whose pictures do and don't begin on
// whole ms, through crossfades, a still and a fade that a join cuts.
TEST_F(RenderJoins, RangesAtEveryRateAreOneRender)
{
    const struct {
        int num, den;
        int64_t from;
    } cases[] = {
        {25, 1, 2500}, {25, 1, 2000},       {25, 1, 2481},       {24, 1, 10},
        {24, 1, 1292}, {24000, 1001, 2481}, {30000, 1001, 1001}, {30000, 1001, 7},
    };
    for (const auto &[num, den, from] : cases) {
        SCOPED_TRACE(testing::Message() << num << "/" << den << " from " << from);
        clear_edit();
        tl->nsources = 0;
        const MovieOptions options = {.rate_num = num,
                                      .rate_den = den,
                                      .length = 5000,
                                      .sound = TestSound::Marks,
                                      .acodec = "pcm_s16le"};
        const int a = add_movie("a.mov", options), b = add_movie("b.mov", options),
                  still = add_still("c.png");
        for (int k = 0; k < 5; k++) {
            add_clip(0, k % 2 ? b : a, 1000, 4000);
            if (k > 0)
                ZT_TimelineSetCrossfade(tl, k, 500, "fade");
        }
        add_clip(0, still, 0, 1500);
        add_fade(tl->clips[2], 0.4, 0.6);
        expect_one_render(from, ZT_TimelineDuration(tl) - from - 500);
    }
}

// A stretch keeps its pictures within half a picture of its sound: it begins with the picture
// nearest to its start, also one that began a little before it.
TEST_F(RenderJoins, AStretchBeginsWithThePictureNearestToItsStart)
{
    const int a = add_movie(
        "a.mov",
        {.rate_num = 24, .length = 4000, .sound = TestSound::Marks, .acodec = "pcm_s16le"});
    add_clip(0, a, 0, 4000);
    const struct {
        int64_t from;
        int first;
    } cases[] = {{10, 0}, {21, 1}, {1292, 31}, {1300, 31}, {1313, 32}};
    for (const auto &[from, first] : cases) {
        SCOPED_TRACE(from);
        ASSERT_EQ(ZT_JobBuildStretch(&job, tl, from, 2000, &out), ZT_JobError::Ok);
        const Rendered part = render_job();
        ASSERT_FALSE(part.pictures.empty());
        EXPECT_EQ(part.pictures[0].stamp(), (Stamp{a, first}));
        EXPECT_EQ(part.pictures.size(), 48u);
        // Its sound is the edit's from `from` on: the first mark after it keeps its distance.
        const std::vector<SoundMark> marks = read_sound_marks(part.samples);
        ASSERT_FALSE(marks.empty());
        EXPECT_NEAR(marks[0].at, marks[0].source - from, 1);
    }
}

// Edit points are whole ms. A clip placed at the millisecond nearest to a picture's start begins
// with that picture, and shows its source's pictures beside their own sound.
TEST_F(RenderJoins, AClipAtTheNearestMillisecondToAPictureBeginsWithIt)
{
    const MovieOptions options = {
        .rate_num = 24, .length = 8000, .sound = TestSound::Marks, .acodec = "pcm_s16le"};
    const int a = add_movie("a.mov", options), b = add_movie("b.mov", options);
    add_clip(0, a, 4208, 5500);
    add_clip(0, b, 6542, 7542);
    add_clip(0, a, 1000, 2001);
    ASSERT_EQ(tl->clips[1].start, 1292);
    ASSERT_EQ(build(), ZT_JobError::Ok);
    const Rendered whole = render_job();
    ASSERT_GE(whole.pictures.size(), 40u);
    // 4208 ms is the nearest to picture 101 of the first, 6542 ms to picture 157 of the second.
    EXPECT_EQ(whole.pictures[30].stamp(), (Stamp{a, 131}));
    EXPECT_EQ(whole.pictures[31].stamp(), (Stamp{b, 157}));
    EXPECT_EQ(whole.pictures[32].stamp(), (Stamp{b, 158}));
    expect_matches_timeline(whole);
    expect_one_render(0, ZT_TimelineDuration(tl));
}

// Two sound tracks, mixed beyond full scale, where the limiter works across the joins; and short
// windows where joins lie close together, which must still have a picture each.
TEST_F(RenderJoins, MixedTracksAreOneRender)
{
    for (const double level : {0.3, 0.8}) {
        SCOPED_TRACE(level);
        clear_edit();
        tl->nsources = 0;
        const MovieOptions options = {
            .length = 6000, .sound = TestSound::Tone, .level = level, .acodec = "pcm_s16le"};
        const int a = add_movie("a.mov", options), b = add_movie("b.mov", options);
        add_crossfaded_cuts(a, b);
        for (int k = 0; k < 4; k++)
            add_clip(1, k % 2 ? a : b, 2000, 3000);
        tl->tracks[1].hidden = true;
        for (const int rate : {44100, 48000}) {
            SCOPED_TRACE(rate);
            out.arate = rate;
            expect_one_render(0, ZT_TimelineDuration(tl));
            expect_one_render(40, ZT_TimelineDuration(tl) - 400);
        }
    }
}

// Where candidate joins lie a few ms apart, as here at 44100 Hz, a window as short as half a
// picture would have none of its own, and the next would show one twice.
TEST_F(RenderJoins, EveryWindowHasAPictureOfItsOwn)
{
    const MovieOptions options = {
        .length = 6000, .sound = TestSound::Marks, .level = 0.7, .acodec = "pcm_s16le"};
    const int a = add_movie("a.mov", options), b = add_movie("b.mov", options);
    add_crossfaded_cuts(a, b);
    for (int k = 0; k < 3; k++)
        add_clip(1, k % 2 ? a : b, 333, 2001);
    tl->tracks[1].hidden = true;
    out.arate = 44100;
    std::vector<ZT_JobWindow> windows;
    ZT_SeriesOptions options_of_plan;
    options_of_plan.limits = kTinyWindows;
    ASSERT_EQ(ZT_JobPlanWindows(tl, 0, ZT_TimelineDuration(tl), &out, &windows, options_of_plan),
              ZT_JobError::Ok);
    // The last one ends the edit, which keeps every picture that begins in it.
    for (size_t i = 0; i + 1 < windows.size(); i++)
        EXPECT_GT(nearest_picture(windows[i].from + windows[i].length),
                  nearest_picture(windows[i].from))
            << windows[i].from;
    expect_one_render(0, ZT_TimelineDuration(tl));
    expect_one_render(7, ZT_TimelineDuration(tl) - 400);
}

TEST_F(RenderJoins, ResampledSoundIsTheSameAcrossJoins)
{
    const int a = add_movie("a.mov",
                            {.length = 6000, .sound = TestSound::Tone, .acodec = "pcm_s16le"}),
              b = add_movie("b.mov", {.length = 6000,
                                      .sound = TestSound::Marks,
                                      .acodec = "pcm_s16le",
                                      .arguments = "-ar 44100"});
    add_odd_cuts(a, b);
    ZT_TimelineSetCrossfade(tl, 2, 301, nullptr);
    for (const int rate : {22050, 44100, 48000}) {
        SCOPED_TRACE(rate);
        out.arate = rate;
        expect_one_render(0, ZT_TimelineDuration(tl));
        expect_one_render(117, 4000);
    }
}

} // namespace
