/*
 * Turns a date and time into the eight-byte stamp. The host's local time and a count of seconds
 * since 1970 are each split into plain calendar numbers and then go through bcd_clock_of, which
 * fixes the byte order. The seconds path does its own calendar arithmetic and is the fallback when
 * local time can't be used.
 */
#include "qz-game/src/memcard/clock.hpp"

#include <time.h>

#include <ctime>

#include "qz-game/src/core/kit.hpp"

namespace qz::game::memcard {

namespace {

uint8_t clock_bcd_byte(uint32_t v) {
    // Keeps the last two digits, so 2024 becomes 24 and is stored as 0x24.
    const uint32_t two = v % 100;
    return narrow<uint8_t>((two / 10) << 4 | (two % 10));
}

}  // namespace

ConsoleClock bcd_clock_of(uint32_t year, uint32_t month, uint32_t day, uint32_t hours, uint32_t minutes,
                          uint32_t seconds) {
    return {0,
            clock_bcd_byte(seconds),
            clock_bcd_byte(minutes),
            clock_bcd_byte(hours),
            0,
            clock_bcd_byte(day),
            clock_bcd_byte(month),
            clock_bcd_byte(year)};
}

ConsoleClock bcd_clock_from_unix(uint64_t seconds) {
    const uint64_t days = seconds / 86400;
    const uint64_t rest = seconds % 86400;
    // Days counted from 0000-03-01, in eras of 400 years.
    const uint64_t z = days + 719468;
    const uint64_t era = z / 146097;
    const uint64_t doe = z - era * 146097;
    // Leap days are taken out before dividing by 365. Zero seconds give z 719468, era 4, doe
    // 135080 and yoe 369, then doy 306, mp 10 and the date 1970-01-01.
    const uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const uint64_t mp = (5 * doy + 2) / 153;
    const uint64_t day = doy - (153 * mp + 2) / 5 + 1;
    const uint64_t month = mp < 10 ? mp + 3 : mp - 9;
    // The counted years begin in March, so January and February belong to the next calendar year.
    const uint64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return bcd_clock_of(narrow<uint32_t>(year % 100), narrow<uint32_t>(month), narrow<uint32_t>(day),
                        narrow<uint32_t>(rest / 3600), narrow<uint32_t>(rest / 60 % 60), narrow<uint32_t>(rest % 60));
}

ConsoleClock ps2_clock_bcd() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr && local.tm_year + 1900 != 0) {
        const int64_t year = int64_t{local.tm_year} + 1900;
        return bcd_clock_of(narrow<uint32_t>(year < 0 ? 0 : year % 100), narrow<uint32_t>(local.tm_mon + 1),
                            narrow<uint32_t>(local.tm_mday), narrow<uint32_t>(local.tm_hour),
                            narrow<uint32_t>(local.tm_min), narrow<uint32_t>(local.tm_sec));
    }
    // A time before 1970 is stamped as the first second of 1970, because the conversion takes
    // unsigned seconds.
    return bcd_clock_from_unix(now < 0 ? 0 : narrow<uint64_t>(int64_t{now}));
}

}  // namespace qz::game::memcard
