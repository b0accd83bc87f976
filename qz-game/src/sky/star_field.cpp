/*
 * Gives each sky with stars its star counts, reads three star tables as little-endian words from a
 * level overlay, and decodes single fields of the 32-byte star records. The generator and updater
 * in star_sim.cpp take their counts from star_level, so its rows fix how many records exist and
 * how they are split. Nothing here keeps state between calls.
 */
#include "qz-game/src/sky/star_field.hpp"

#include <bit>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/containers/overlay.hpp"

namespace qz::game {

std::optional<StarLevel> star_level(int32_t level) {
    switch (level) {
        case -1: return StarLevel{256, 246, 0, 2, 4};
        case 0: return StarLevel{256, 244, 0, 2, 0};
        case 2: return StarLevel{256, 246, 0, 2, 1};
        case 5: return StarLevel{128, 120, 0, 1, 0};
        // The 6 fixed stars share three table rows in pairs, and 256 − 234 − 6 leaves 16 moving
        // ones.
        case 6: return StarLevel{256, 234, 6, 1, 2};
        case 7: return StarLevel{128, 120, 0, 1, 0};
        case 13: return StarLevel{128, 120, 0, 2, 0};
        case 15: return StarLevel{128, 120, 0, 1, 0};
        case 17: return StarLevel{256, 240, 0, 1, 3};
        default: return std::nullopt;
    }
}

bool star_tables_in_overlay(int32_t level) { return level == 6 || level == 17; }

std::string OverlayTables::debug_hex() const {
    return fmt::format("OverlayTables {{ fixed_pos: [{:x}], fixed_rgba: [{:x}], moving_rgba: [{:x}] }}",
                       fmt::join(fixed_pos, ", "), fmt::join(fixed_rgba, ", "), fmt::join(moving_rgba, ", "));
}

namespace {

template <size_t N>
bool read_words(std::span<const uint8_t> overlay, uint32_t address, std::array<uint32_t, N>& out) {
    const auto bytes = formats::find_star_chunk(overlay, address, 4 * N);
    if (!bytes) return false;
    for (size_t k = 0; k < N; ++k) out[k] = formats::load_le32(&(*bytes)[4 * k]);
    return true;
}

}  // namespace

std::optional<OverlayTables> load_sky_stars(std::span<const uint8_t> overlay) {
    OverlayTables t;
    // One table that cannot be read drops all three, so a caller never gets a half-filled result.
    if (!read_words(overlay, 0x1bdf30, t.fixed_pos) || !read_words(overlay, 0x1604f0, t.fixed_rgba) ||
        !read_words(overlay, 0x160500, t.moving_rgba))
        return std::nullopt;
    return t;
}

float star_console_float(uint32_t bits) {
    // Host arithmetic would read these patterns as infinity or NaN; 0xff800000, for example,
    // becomes the most negative finite float instead.
    if ((bits & 0x7f800000u) == 0x7f800000u) {
        const float big = std::numeric_limits<float>::max();
        return (bits >> 31) != 0 ? -big : big;
    }
    return std::bit_cast<float>(bits);
}

uint32_t SkyStarRecord::rgba() const { return formats::load_le32(&bytes[4]); }
float SkyStarRecord::angle() const { return std::bit_cast<float>(formats::load_le32(&bytes[8])); }
std::array<float, 3> SkyStarRecord::position() const {
    return {star_console_float(formats::load_le32(&bytes[16])), star_console_float(formats::load_le32(&bytes[20])),
            star_console_float(formats::load_le32(&bytes[24]))};
}
float SkyStarRecord::size() const { return star_console_float(formats::load_le32(&bytes[28])); }

uint64_t star_records_hash(std::span<const SkyStarRecord> records) {
    uint64_t h = 0;
    // Leading zero bytes keep h at 0, so an empty span and all-zero records give the same hash.
    for (const SkyStarRecord& r : records)
        for (uint8_t b : r.bytes) h = h * 0x100000001b3ull + b;
    return h;
}

}  // namespace qz::game
