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
        ZT_JobSeries series;
        ZT_SeriesOptions options;
        options.limits = limits;
        if (const ZT_JobError error =
                ZT_JobBuildStretchSeries(&series, tl, from, length, &out, options);
            error != ZT_JobError::Ok)
            throw std::runtime_error(ZT_JobErrorString(error));
        windows = series.rest ? 2 : 1;
        job = series.first;
        rest = std::move(series.rest);
        render_job();
        return read_stored(out.output.c_str());
    }

    // Renders the stretch in windows and as one job, and holds them against each other.
    void expect_one_render(int64_t from, int64_t length)
    {
        const Stored whole = render_stretch(from, length, kOneJob);
        ASSERT_EQ(windows, 1);
        const Stored windowed = render_stretch(from, length, kTinyWindows);
        EXPECT_EQ(windows, 2) << "the stretch isn't cut";
        EXPECT_EQ(windowed.pixel_format, whole.pixel_format);
        EXPECT_EQ(windowed.pictures.size(), whole.pictures.size());
        EXPECT_TRUE(windowed.pictures == whole.pictures) << "the pictures differ";
        ASSERT_EQ(windowed.samples.size(), whole.samples.size());
        EXPECT_LE(most_different_sample(windowed.samples, whole.samples), 1);
    }
};

TEST_F(RenderJoins, ResampledSoundIsTheSameAcrossJoins)
{
    const int a = add_movie("a.mov",
                            {.length = 6000, .sound = TestSound::Tone, .acodec = "pcm_s16le"}),
              b = add_movie("b.mov", {.length = 6000,
                                      .sound = TestSound::Marks,
                                      .acodec = "pcm_s16le",
                                      .arguments = "-ar 44100"});
    add_clip(0, a, 1013, 2507);
    add_clip(0, b, 333, 1999);
    add_clip(0, a, 2001, 3777);
    add_clip(0, b, 17, 1403);
    add_clip(0, a, 99, 1200);
    ZT_TimelineSetCrossfade(tl, 2, 301, nullptr);
    for (const int rate : {22050, 44100, 48000}) {
        SCOPED_TRACE(rate);
        out.arate = rate;
        expect_one_render(0, ZT_TimelineDuration(tl));
        expect_one_render(117, 4000);
    }
}

} // namespace
