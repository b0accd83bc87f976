/*
 * Checks the eight-byte clock against fixed dates, against a simple calendar at random times, and
 * against the host's local time. Bytes 1 to 3 hold seconds, minutes and hours, and bytes 5 to 7
 * day, month and two-digit year, each as two decimal digits in four bits apiece; bytes 0 and 4
 * stay zero.
 */
#include "qz-game/src/memcard/clock.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <vector>

namespace qz::game::memcard::test {
namespace {

TEST(ConsoleClockBcd, TheTablesDates) {
    struct Case {
        uint64_t seconds;
        ConsoleClock bytes;
    };
    // The century is lost: 2000 and 2100 both end in 0x00.
    const Case cases[] = {
        {0, {0, 0, 0, 0, 0, 0x01, 0x01, 0x70}},
        {951782400, {0, 0, 0, 0, 0, 0x29, 0x02, 0x00}},            // 2000-02-29, the first second
        {1709211909, {0, 0x09, 0x05, 0x13, 0, 0x29, 0x02, 0x24}},  // 2024-02-29 13:05:09
        {951868799, {0, 0x59, 0x59, 0x23, 0, 0x29, 0x02, 0x00}},   // its last second
        {4107542399, {0, 0x59, 0x59, 0x23, 0, 0x28, 0x02, 0x00}},  // 2100-02-28: no leap day
        {4107542400, {0, 0, 0, 0, 0, 0x01, 0x03, 0x00}},
        {946684799, {0, 0x59, 0x59, 0x23, 0, 0x31, 0x12, 0x99}},
    };
    for (const Case& c : cases) EXPECT_EQ(bcd_clock_from_unix(c.seconds), c.bytes) << c.seconds;
    EXPECT_EQ(bcd_clock_of(2024, 2, 29, 13, 5, 9), (ConsoleClock{0, 0x09, 0x05, 0x13, 0, 0x29, 0x02, 0x24}));
}

// Against a plain model: the first day of every year and month counted out
// from 1970.
TEST(ConsoleClockBcd, AgainstAPlainCalendar) {
    auto leap = [](uint64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    std::vector<uint64_t> year_start = {0};  // days since 1970 of each year's first day
    for (uint64_t y = 1970; y < 4000; ++y) year_start.push_back(year_start.back() + (leap(y) ? 366 : 365));
    // For 2024 the remainder is 24, giving 2 in the high half and 4 in the low one: 0x24.
    auto bcd = [](uint64_t v) { return static_cast<uint8_t>((v % 100 / 10) << 4 | (v % 10)); };
    // The fixed seed gives the same times on each run, so a failure can be repeated.
    std::mt19937_64 rng(7);
    // The last entry is the first day of 4000. Staying below it keeps year_start[y + 1] in range
    // in the search.
    const uint64_t limit = year_start.back() * 86400;
    for (int i = 0; i < 1000000; ++i) {
        const uint64_t s = rng() % limit;
        uint64_t days = s / 86400;
        size_t y = 0;
        while (year_start[y + 1] <= days) ++y;
        days -= year_start[y];
        const uint64_t year = 1970 + y;
        // Day 59, counted from 0, leaves 28 after January: 29 February in a leap year, 1 March in
        // a common one.
        const int lengths[] = {31, leap(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        uint64_t month = 0;
        while (days >= static_cast<uint64_t>(lengths[month])) days -= lengths[month++];
        const uint64_t in_day = s % 86400;
        const ConsoleClock want = {0, bcd(in_day % 60), bcd(in_day / 60 % 60), bcd(in_day / 3600), 0,
                                   bcd(days + 1), bcd(month + 1), bcd(year)};
        ASSERT_EQ(bcd_clock_from_unix(s), want) << s;
    }
}

// The host's local time, read here the plain way (either second of a tick
// between the two reads).
TEST(ConsoleClockBcd, TheHostClockIsTheLocalTime) {
    auto local = [](std::time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        auto bcd = [](int v) { return static_cast<uint8_t>((v % 100 / 10) << 4 | (v % 10)); };
        // tm_mon counts from 0 and tm_year from 1900.
        return ConsoleClock{0, bcd(tm.tm_sec), bcd(tm.tm_min), bcd(tm.tm_hour), 0, bcd(tm.tm_mday),
                            bcd(tm.tm_mon + 1), bcd((tm.tm_year + 1900) % 100)};
    };
    const std::time_t before = std::time(nullptr);
    const ConsoleClock c = ps2_clock_bcd();
    const std::time_t after = std::time(nullptr);
    EXPECT_TRUE(c == local(before) || c == local(after));
}

TEST(ConsoleClockBcd, TheHostClockIsBcd) {
    const ConsoleClock c = ps2_clock_bcd();
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[4], 0);
    const int limits[] = {0, 59, 59, 23, 0, 31, 12, 99};
    for (size_t i = 1; i < 8; ++i) {
        EXPECT_LE(c[i] & 0xf, 9) << i;
        // This also catches a bad high digit: 0xA0 would read as 100, above every limit here.
        EXPECT_LE((c[i] >> 4) * 10 + (c[i] & 0xf), limits[i]) << i;
    }
    // Day and month start at 1, and a zero would pass the upper limits above.
    EXPECT_GE(c[5], 1);
    EXPECT_GE(c[6], 1);
}

}  // namespace
}  // namespace qz::game::memcard::test
