// Works-scheduling times: durations and clock times typed and shown, and
// points in time moved across day boundaries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "wstimes.h"

namespace {

// The parsers and formatters are called directly on tables of cases, with no company or backend
// behind them. They answer -1 when the text or number is accepted and 0 when it is not, and the
// result comes back through a pointer. Outputs are primed with -7 or '#', so a function that
// writes nothing, or too much, is caught.
TEST(WorksTimes, DurationsParse)
{
    // A number without a unit is minutes, also after hours: 2H30 is 2 * 60 + 30 = 150. 1m5 gives
    // 15, not 6. Empty text is a valid zero.
    const struct {
        const char *text;
        int valid, minutes;
    } cases[] = {
        {"2h30m", -1, 150}, {"2h 30m", -1, 150}, {"2H30", -1, 150}, {"150", -1, 150}, {"45m", -1, 45},
        {"", -1, 0},        {"1h", -1, 60},      {"60m", -1, 60},   {"60", -1, 60},   {"1m5", -1, 15},
        {"1h2h", 0, 0},     {"5m3m", 0, 0},      {"1m2h", 0, 0},    {"1:30", 0, 0},   {"-5", 0, 0},
        {"99999999999", 0, 0},
    };
    for (const auto &c : cases) {
        int minutes = -7;
        EXPECT_EQ(WsParseDuration(c.text, &minutes), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(minutes, c.minutes) << c.text;
        }
    }
}

TEST(WorksTimes, DurationsShowAndNeverOverrunTheBuffer)
{
    // The size includes the closing null: "2h 5m" has five characters and needs 6. When the text
    // does not fit, size - 1 asterisks take its place, so size 1 leaves an empty string.
    const struct {
        int minutes, size, answer;
        const char *text;
    } cases[] = {
        {125, 6, -1, "2h 5m"}, {45, 6, -1, "0h45m"}, {-90, 7, -1, "-1h30m"}, {0, 6, -1, "0h 0m"},
        {125, 5, 0, "****"},   {-90, 6, 0, "*****"}, {125, 1, 0, ""},
    };
    for (const auto &c : cases) {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(WsFormatDuration(buffer, c.minutes, c.size), c.answer) << c.minutes << "/" << c.size;
        EXPECT_STREQ(buffer, c.text) << c.minutes << "/" << c.size;
        // This is the first byte beyond the size given; the largest size, 7, keeps the read inside
        // the 16 bytes.
        EXPECT_EQ(buffer[c.size], '#') << "nothing past the buffer";
    }
}

TEST(WorksTimes, ClockTimesShow)
{
    // 1440 still shows as 24:00; later times wrap and take a star, so 1530 - 1440 = 90 gives
    // 01:30* and needs size 7.
    const struct {
        int minutes, size, answer;
        const char *text;
    } cases[] = {
        {0, 6, -1, "00:00"},    {1439, 6, -1, "23:59"},  {1440, 6, -1, "24:00"}, {1441, 7, -1, "00:01*"},
        {1455, 7, -1, "00:15*"}, {1530, 7, -1, "01:30*"}, {2940, 7, -1, "01:00*"}, {1441, 6, 0, "*****"},
        {-1, 6, -1, "     "},    {-30, 6, 0, "00:00"},    {600, 5, 0, "****"},
    };
    for (const auto &c : cases) {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(WsFormatClockTime(buffer, c.minutes, c.size), c.answer) << c.minutes << "/" << c.size;
        EXPECT_STREQ(buffer, c.text) << c.minutes << "/" << c.size;
        EXPECT_EQ(buffer[c.size], '#');
    }
}

TEST(WorksTimes, ClockTimesParse)
{
    // Without a colon the last two digits are minutes: 730 is 7 * 60 + 30 = 450. Blank text is
    // valid and gives -1, which the clock formatter shows as blanks.
    const struct {
        const char *text;
        int valid, minutes;
    } cases[] = {
        {"23:59", -1, 1439}, {":30", -1, 30}, {"0730", -1, 450}, {"730", -1, 450}, {"7 30", -1, 450},
        {"   ", -1, -1},     {"", -1, -1},    {"24:00", 0, 0},   {"12:60", 0, 0},  {"1:2:3", 0, 0},
        {"2400", 0, 0},      {"0760", 0, 0},  {"7.30", 0, 0},
    };
    for (const auto &c : cases) {
        int minutes = -7;
        EXPECT_EQ(WsParseClockTime(c.text, &minutes), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(minutes, c.minutes) << c.text;
        }
    }
}

TEST(WorksTimes, PointsMoveAcrossDays)
{
    int day = 0, minute = 0;
    EXPECT_EQ(WsAddMinutes(5, 1430, 30, &day, &minute), 1);
    EXPECT_EQ(std::make_pair(day, minute), std::make_pair(6, 20));
    WsAddMinutes(5, 100, 0, &day, &minute);
    EXPECT_EQ(std::make_pair(day, minute), std::make_pair(5, 100));
    WsSubtractMinutes(10, 0, 1, &day, &minute);
    EXPECT_EQ(std::make_pair(day, minute), std::make_pair(9, 1439));
    // 1440 of the minutes lead to day 4, minute 0; the last one crosses into day 3.
    WsSubtractMinutes(5, 0, 1441, &day, &minute);
    EXPECT_EQ(std::make_pair(day, minute), std::make_pair(3, 1439));
    WsSubtractMinutes(5, 700, 100, &day, &minute);
    EXPECT_EQ(std::make_pair(day, minute), std::make_pair(5, 600));
    EXPECT_EQ(WsMinutesBetween(1, 1430, 2, 10), 20);
    EXPECT_EQ(WsMinutesBetween(2, 10, 1, 1430), -20);
}

}  // namespace
