// The game side of a sky's star field: the levels that have one, the star
// tables the level overlay holds, the 32-byte star records the game's star
// routine makes and advances every tick, and that routine's seam.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qz::game {

// A level's row of the star table (level −1: the title world).
struct StarLevel {
    uint32_t stars = 0;  // star slots, and records per batch
    uint32_t twinkle = 0;
    uint32_t fixed = 0;
    uint32_t before_shell = 0;  // where the console drew them; printed only
    uint8_t texture_set = 0;
    uint32_t moving() const { return stars - twinkle - fixed; }
};
// Absent for a level without stars (level + 1 of 19 or more, or unlisted).
std::optional<StarLevel> star_level(int32_t level);
// Whether the level reads its star tables from its overlay (6 and 17).
bool star_tables_in_overlay(int32_t level);

// The star tables of the overlay, as little-endian words.
struct OverlayTables {
    std::array<uint32_t, 12> fixed_pos{};
    std::array<uint32_t, 4> moving_rgba{};
    std::array<uint32_t, 3> fixed_rgba{};
    friend bool operator==(const OverlayTables&, const OverlayTables&) = default;
    // "OverlayTables { fixed_pos: [0, 1f, …], fixed_rgba: […], moving_rgba: […] }",
    // the numbers in lower-case hexadecimal without a prefix.
    std::string debug_hex() const;
};
// The tables at console addresses 0x1bdf30 (48 bytes), 0x1604f0 (12) and
// 0x160500 (16) of an overlay image; absent when any of them is not inside
// one section.
std::optional<OverlayTables> load_sky_stars(std::span<const uint8_t> overlay);

// A star record as the star routine keeps it.
struct SkyStarRecord {
    std::array<uint8_t, 32> bytes{};
    int8_t texture() const { return static_cast<int8_t>(bytes[2]); }  // negative: not drawn
    bool flagged() const { return bytes[3] == 0x48; }
    uint32_t rgba() const;
    float angle() const;                   // radians
    std::array<float, 3> position() const;  // console axes, relative to the viewer; console floats
    float size() const;                    // a console float
};
// A console float's bits as a host float: all-ones exponent bits give
// ±3.4028235e38 with the value's sign, every other pattern stands.
float star_console_float(uint32_t bits);

// What the star routine reads and writes.
struct StarField {
    std::vector<std::array<uint8_t, 32>> scratch;  // the sky's raw star records
    std::vector<SkyStarRecord> records;            // empty until the first step
    int32_t level = 0;
    OverlayTables tables;
};

// The game's star routine: on a level with stars, builds the records on
// its first call (from the level, the seed, the tables and the scratch)
// and advances them one tick, drawing from the seed.
class StarRecordRoutine {
public:
    virtual ~StarRecordRoutine() = default;
    virtual void advance_star_records(StarField& field, uint32_t& seed) = 0;
};
// The console's routine is ConsoleStarRoutine (star_sim.hpp).

// The records hash of the trace: h = h × 0x100000001b3 + byte over every
// byte of every record in order, from 0, modulo 2^64.
uint64_t star_records_hash(std::span<const SkyStarRecord> records);

}  // namespace qz::game
