/*
 * Runs tables of values through the time formatters and the parser, counting in milliseconds for
 * one formatter and the parser, and in microseconds for the timecode.
 */
#include "model/timetext.h"

#include <gtest/gtest.h>

namespace {

using TimeAndText = std::pair<int64_t, const char *>;

TEST(TimeText, AsExactAsNeeded)
{
    const TimeAndText cases[] = {
        {-5, "0:00"},
        {61'500, "1:01,5"},
        {1050, "0:01,05"},
        {1004, "0:01,004"},
        {3'599'000, "59:59"},
        {3'600'000, "1:00:00"},
        {INT64_MAX, "2562047788015:12:55,807"},
    };
    for (const auto &[ms, text] : cases)
        EXPECT_EQ(ZT_FormatTimeMs(ms, ',').view(), text);
}

TEST(TimeText, TimecodeFollowsTheStep)
{
    EXPECT_EQ(ZT_FormatTimecode(65'390'000, 2'000'000, 40'000, ',').view(), "1:05");
    // A step under a second shows the frame within the second: 390'000 / 40'000 is 9.75, so frame
    // 09. Without a frame length, as on the next line, it shows tenths.
    EXPECT_EQ(ZT_FormatTimecode(65'390'000, 80'000, 40'000, ',').view(), "1:05:09");
    EXPECT_EQ(ZT_FormatTimecode(65'390'000, kTenthUs, 0, ',').view(), "1:05,3");
    EXPECT_EQ(ZT_FormatTimecode(-1, kTenthUs, 0, '.').view(), "0:00.0");
}

TEST(TimeText, ReadsWhatPeopleType)
{
    const TimeAndText cases[] = {
        {90'000, "90s"},     {90'000, " \t1:30 "},
        {90'500, "1:30.5"},  {90'050, "0:01:30,05"},
        {500, ".5s"},        {60'500, "1:.5"},
        {5000, "5."},        {1999, "1.99999999999999999999"},
        {5'400'000, "90:0"}, {360'000'003'599'000, "100000000:59:59"},
    };
    for (const auto &[expected, text] : cases) {
        int64_t ms = -1;
        EXPECT_EQ(ZT_ParseTime(text, ',', &ms), 0) << text;
        EXPECT_EQ(ms, expected) << text;
    }
    // Each text must be refused and leave the caller's value alone, so the 7 survives. The last
    // one is 2^64 + 1, which would wrap to an acceptable 1 if the overflow went unnoticed.
    for (const char *text :
         {"", ".", "s", "1:60", "1:60:00", "1:", "1:.", ":30", "1::3", "1:2:3:4", "-1", "+1",
          "1:30s", "5 s", "1.5:30", "100000001", "18446744073709551617"}) {
        int64_t ms = 7;
        EXPECT_EQ(ZT_ParseTime(text, ',', &ms), -1) << text;
        EXPECT_EQ(ms, 7);
    }
}

} // namespace
