/*
 * Tests how an edit settles on its frame size and rate, and what fitting does to a clip in a frame
 * of 1920x1080. Each test takes a small edit from make_edit and sets the size, pixel shape and
 * rate of its sources by hand.
 */
#include "model/timeline.h"

#include "model/edits.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using Pair = std::pair<int, int>;

// What ZT_TimelineFrameSize or ZT_TimelineFrameRate gives.
Pair ask(auto query, const Edit &tl)
{
    // A query without an answer must return false and also write two zeros. One that leaves the
    // pair alone fails the check, as -1 differs from 0.
    Pair answer = {-1, -1};
    const bool known = query(tl.get(), &answer.first, &answer.second);
    EXPECT_EQ(known, answer != Pair());
    return answer;
}

TEST(Frame, SizeHasSquarePixelsAndIsEven)
{
    // The pixel shape goes into the width: 720 * 16 / 15 = 768. A shape of 0 counts as square, odd
    // sizes round down to even but not below 2, and a negative size gives no frame. The last case
    // goes past 32 bits and must stop at the largest even int.
    const struct {
        Pair size, shape, frame;
    } cases[] = {
        {{720, 576}, {16, 15}, {768, 576}},
        {{641, 481}, {0, 1}, {640, 480}},
        {{1, 1}, {1, 1000}, {2, 2}},
        {{-4, 480}, {1, 1}, {0, 0}},
        {{INT_MAX, INT_MAX}, {INT_MAX, 1}, {INT_MAX - 1, INT_MAX - 1}},
    };
    const Edit tl = make_edit("0-100");
    for (const auto &[size, shape, frame] : cases) {
        ZT_SourceSetVideo(&tl->sources[0], size.first, size.second, shape.first, shape.second, 0,
                          0);
        EXPECT_EQ(ask(ZT_TimelineFrameSize, tl), frame);
    }
}

TEST(Frame, AStillGivesTheSizeButNotTheRate)
{
    const Edit tl = make_edit("0-100 | 0-100 100-200");
    // With the first track as sound, the first picture is the still on the second track; the rate
    // comes from the movie after it.
    tl->tracks[0].kind = ZT_TrackKind::Audio;
    ZT_SourceSetVideo(&tl->sources[0], 640, 480, 1, 1, 30000, 1001);
    tl->clips[1].source = ZT_TimelineAddSource(tl.get(), "/a.png", 0, true, false);
    ZT_SourceSetVideo(&tl->sources[1], 100, 50, 1, 1, 25, 1);
    tl->sources[1].is_still = true;
    // Half a setting doesn't count, so the sources still decide. Once both halves are set they
    // win, with 301x201 rounded down to even.
    tl->out_width = 301;
    tl->rate_num = 50;
    EXPECT_EQ(ask(ZT_TimelineFrameSize, tl), Pair(100, 50));
    EXPECT_EQ(ask(ZT_TimelineFrameRate, tl), Pair(30000, 1001));

    tl->out_height = 201;
    tl->rate_den = 1;
    EXPECT_EQ(ask(ZT_TimelineFrameSize, tl), Pair(300, 200));
    EXPECT_EQ(ask(ZT_TimelineFrameRate, tl), Pair(50, 1));
}

TEST(Frame, AnAbsurdRateFromAFileGivesWayToTheNearestValidOne)
{
    const Edit tl = make_edit("0-100");
    ZT_SourceSetVideo(&tl->sources[0], 640, 480, 1, 1, 90'000, 1);
    EXPECT_EQ(ask(ZT_TimelineFrameRate, tl), Pair(1000, 1));
    // The edit's own rate is held to the same range, whose lower end is one picture a minute.
    tl->rate_num = 1;
    tl->rate_den = INT_MAX;
    EXPECT_EQ(ask(ZT_TimelineFrameRate, tl), Pair(1, 60));
}

TEST(Frame, WhatFittingDoesToAClip)
{
    using enum ZT_FitResult;
    // A clip's own fit wins, and Default takes the edit's. Fill crops nothing where the shapes
    // agree. A width of 1939 is 0.99 percent over 1920 and passes as the same shape, while 1940 is
    // 1.04 percent over and gets bars.
    const struct {
        int width, height;
        ZT_Fit clip_fit, out_fit;
        ZT_FitResult result;
    } cases[] = {
        {1920, 1080, ZT_Fit::Fill, ZT_Fit::Fit, AsItIs},
        {0, 0, ZT_Fit::Fill, ZT_Fit::Fit, AsItIs},
        {1280, 720, ZT_Fit::Fill, ZT_Fit::Fit, Scaled},
        {1939, 1080, ZT_Fit::Default, ZT_Fit::Fit, Scaled},
        {1940, 1080, ZT_Fit::Default, ZT_Fit::Fit, Letterbox},
        {1440, 1080, ZT_Fit::Fit, ZT_Fit::Fill, Pillarbox},
        {1440, 1080, ZT_Fit::Default, ZT_Fit::Fill, Cropped},
        {INT_MAX, 1, ZT_Fit::Stretch, ZT_Fit::Fit, Stretched},
    };
    const Edit tl = make_edit("0-100");
    for (const auto &c : cases) {
        ZT_SourceSetVideo(&tl->sources[0], c.width, c.height, 1, 1, 25, 1);
        tl->clips[0].fit = c.clip_fit;
        tl->out_fit = c.out_fit;
        EXPECT_EQ(ZT_ClipFitResult(tl.get(), &tl->clips[0], 1920, 1080), c.result) << c.width;
    }
}

} // namespace
