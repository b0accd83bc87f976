// The console's real-time clock as a save stamps it: eight bytes, every value
// in binary-coded decimal (two digits a byte, the high digit in the high
// nibble): 0, seconds, minutes, hours, 0, day, month, year within the century.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game::memcard {

using ConsoleClock = std::array<uint8_t, 8>;

// The host's local date and time.
ConsoleClock ps2_clock_bcd();
// Seconds since 1970-01-01 00:00:00 UTC, as a proleptic Gregorian date.
ConsoleClock bcd_clock_from_unix(uint64_t seconds);
// The clock of these values (the year taken modulo 100).
ConsoleClock bcd_clock_of(uint32_t year, uint32_t month, uint32_t day, uint32_t hours, uint32_t minutes,
                          uint32_t seconds);

}  // namespace qz::game::memcard
