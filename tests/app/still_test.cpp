/*
 * Asks the application for single pictures of an edit and tells by their stamps which source
 * picture came. App_StillShow places a request, and finish_stills polls until no work is left and
 * collects what is delivered. The checks on pictures run three times over, as at_each_stage lets
 * the cache grow between the rounds.
 */
#include "render_fixture.h"

using testing::ElementsAre;

namespace {

class Frame : public RenderTest {
protected:
    // A poll with nothing new gives null and adds nothing, so the list keeps the order of delivery
    // and may be shorter than the number of requests.
    static std::vector<ZT_Picture> finish_stills()
    {
        std::vector<ZT_Picture> pictures;
        poll_until([] { return !App_StillBusy(); },
                   [&] {
                       if (const ZT_Picture *picture = App_PollStill())
                           pictures.push_back(*picture);
                   });
        return pictures;
    }

    static std::vector<int> finished_numbers()
    {
        std::vector<int> numbers;
        for (const ZT_Picture &picture : finish_stills())
            numbers.push_back(stamp_of(picture).number);
        return numbers;
    }

    static ZT_Picture frame_at(int64_t t)
    {
        EXPECT_EQ(App_StillShow(t), 0) << status();
        // If no picture came, at() throws, and the test fails there.
        return finish_stills().at(0);
    }

    // From the sources, then from the proxies, then from the pieces.
    static void at_each_stage(const std::function<void()> &check)
    {
        // The order makes the stages. With background rendering off, the first fill_cache leaves
        // pieces out, so the second round has none to read; only then is it switched on, and the
        // second fill_cache renders them. The log line at the end proves that a piece was really
        // used.
        App_SetBackgroundRender(false);
        for (const char *stage : {"sources", "proxies", "pieces"}) {
            SCOPED_TRACE(stage);
            check();
            fill_cache();
            App_SetBackgroundRender(true);
        }
        EXPECT_THAT(log_text(), testing::HasSubstr("from rendered piece 1"));
    }
};

struct Rate {
    int num, den;
};

class FrameAtRate : public Frame, public testing::WithParamInterface<Rate> {};

TEST_P(FrameAtRate, IsThePictureThatTheExportHasThere)
{
    const auto [num, den] = GetParam();
    add_movie("a.mp4", {.id = 1, .rate_num = num, .rate_den = den, .length = 13000});
    ASSERT_EQ(App_TrimClip(0, 0, 12300), 0);
    at_each_stage([&] {
        for (const int64_t t : {0, 39, 40, 1021, 9999, 10000, 10020, 11120, 12260, 99999}) {
            // The clip ends at 12300 and its last picture begins 40 ms earlier, so 99999 gives the
            // picture at 12260.
            const int64_t inside = std::min<int64_t>(t, 12260);
            const ZT_Picture picture = frame_at(t);
            EXPECT_EQ(picture.time_ms, inside);
            EXPECT_EQ(picture.width, 320);
            // Whole-number division rounds down to the picture on show: 1021 ms at 30000/1001
            // gives 30599, then picture 30; at 25/1, 39 ms is still picture 0 and 40 ms is picture
            // 1.
            EXPECT_EQ(stamp_of(picture), (Stamp{1, static_cast<int>(inside * num / den / 1000)}))
                << "at " << t;
        }
    });
}

INSTANTIATE_TEST_SUITE_P(, FrameAtRate,
                         testing::Values(Rate{25, 1}, Rate{30000, 1001}, Rate{1, 1}));

TEST_F(Frame, InAGapIsTheBarColour)
{
    add_movie("a.mp4", {.id = 1, .rate_num = 5});
    ASSERT_EQ(App_MoveClip(0, 21000), 0);
    ASSERT_EQ(App_SetPadColor(kBarColor), 0);
    at_each_stage([] {
        for (const int64_t t : {0, 15000, 20999})
            EXPECT_TRUE(similar_color(center_color(frame_at(t)), kBarColor)) << "at " << t;
        EXPECT_EQ(stamp_of(frame_at(21000)), (Stamp{1, 0}));
    });
    // The last request was for 21000, and the clip of 2 s that begins there ends the edit at 23 s.
    EXPECT_EQ(App_StillTimeText(), "0:21 of 0:23");
    ASSERT_EQ(App_GrabFrame(15000, ZT_JobQuality::Full, dir / "gap.png"), 15000);
    EXPECT_TRUE(similar_color(decode_pictures(dir / "gap.png").at(0).rgb(9, 9), kBarColor));
}

TEST_F(Frame, OnlyTheLatestRequestWaits)
{
    add_movie("a.mp4", {});
    for (const int64_t t : {0, 400, 800, 1200})
        ASSERT_EQ(App_StillShow(t), 0);
    // The request for 0 is already being worked on; 1200 replaces 400 and 800 in the queue, and
    // 1200 ms at 25 a second is picture 30.
    EXPECT_THAT(finished_numbers(), ElementsAre(0, 30));

    App_StillShow(400);
    App_StillShow(400);
    EXPECT_THAT(finished_numbers(), ElementsAre(10));

    fill_cache();
    App_StillShow(400);
    ASSERT_EQ(App_TrimClip(0, 1000, 2000), 0);
    App_StillShow(400);
    // The same time counts as a new request once the edit has changed: with the in point at 1000,
    // 400 ms shows the source at 1400, picture 35.
    EXPECT_THAT(finished_numbers(), ElementsAre(10, 35));
}

TEST_F(Frame, IsSavedAsPngOrIlbmWithoutLosingTheOneAskedFor)
{
    add_movie("a.mp4", {.id = 1});
    fill_cache();
    App_StillShow(400);
    // 5000 lies past the end of the 2 s clip, so the last picture is saved, number 49 at 1960 ms.
    EXPECT_EQ(App_GrabFrame(5000, ZT_JobQuality::Full, dir / "full.PNG"), 1960);
    EXPECT_EQ(status(), "Frame saved as " + dir / "full.PNG");
    EXPECT_THAT(finished_numbers(), ElementsAre(10));
    EXPECT_EQ(probe_stream(dir / "full.PNG", "v", "codec_name"), "png");
    EXPECT_EQ(probe_stream(dir / "full.PNG", "v", "width"), "128");
    EXPECT_THAT(decode_stamps(dir / "full.PNG"), ElementsAre(Stamp{1, 49}));

    App_StillShow(400);
    App_StillShow(800);
    EXPECT_EQ(App_GrabFrame(1000, ZT_JobQuality::Quick, dir / "quick.iff"), 1000);
    EXPECT_THAT(finished_numbers(), ElementsAre(20));
    EXPECT_EQ(probe_stream(dir / "quick.iff", "v", "codec_name"), "iff_ilbm");
    EXPECT_EQ(probe_stream(dir / "quick.iff", "v", "width"), "320");
    EXPECT_THAT(decode_stamps(dir / "quick.iff"), ElementsAre(Stamp{1, 25}));
}

} // namespace
