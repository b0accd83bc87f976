// The level's rippling water: square tiles of 16 x 16 world units (water
// bodies), each a grid of surface heights that the ripple simulation moves,
// kept together in one container of the game state's water record. The
// queries here say which body holds a point, how high the surface is under a
// point and whether a point lies in a cuboid of the level.
//
// Everything is console arithmetic. A body is a plain array of 1111 words,
// addressed by the word indexes below, as the water managers and the renderer
// address it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "qz-formats/src/world/water.hpp"
#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/core/digest.hpp"

namespace qz::game {

// The record a body is built from (nine words).
struct WaterBodySource {
    std::array<uint8_t, 8> neighbours{255, 255, 255, 255, 255, 255, 255, 255};  // -y, -x, +y, +x, then the corners
    Ps2Float origin_x{};     // the tile's centre
    Ps2Float origin_y{};
    Ps2Float base_height{};  // the still surface
    std::array<uint32_t, 3> carried{};
    uint16_t block_mask = 0;  // the initial mask
    uint16_t surface_tag = 0;

    // Word i of the nine (0..8).
    uint32_t word(size_t i) const;
    friend bool operator==(const WaterBodySource&, const WaterBodySource&) = default;
};

// The body source of a console body header: its first 32 bytes, then its
// word at 68.
WaterBodySource water_body_source_of(const formats::BodyHeader& header);

// Word indexes of a body.
namespace water_word {
inline constexpr size_t kScrollU = 0, kScrollV = 1, kScrollSpeedU = 2, kScrollSpeedV = 3;
inline constexpr size_t kPhaseA = 4, kPhaseB = 5, kPhaseSpeedA = 6, kPhaseSpeedB = 7;
inline constexpr size_t kExtentX = 8, kExtentY = 9;
inline constexpr size_t kSourceWords = 10;  // 10..18: source words 0..8
inline constexpr size_t kBaseHeightCopy = 14;
inline constexpr size_t kOriginX = 19, kOriginY = 20, kBaseHeight = 21;
inline constexpr size_t kWobble = 22, kEdgeFlags = 23;
inline constexpr size_t kHeights = 24;  // three buffers of 361 words
inline constexpr size_t kBoxMinX = 1107, kBoxMinY = 1108, kBoxMinZ = 1109;
inline constexpr size_t kBlockMask = 1110;  // low half
inline constexpr size_t kCount = 1111;
}  // namespace water_word

inline constexpr size_t kWaterGridSide = 19;
inline constexpr size_t kWaterGridPoints = kWaterGridSide * kWaterGridSide;  // 361

struct WaterBody {
    std::array<uint32_t, water_word::kCount> words{};

    Ps2Float f32(size_t word) const { return Ps2Float{words[word]}; }
    int32_t i32(size_t word) const;
    uint16_t block_mask() const { return static_cast<uint16_t>(words[water_word::kBlockMask] & 0xFFFFu); }
    // Height buffer b (0..2) of 19 x 19 heights, row-major with rows along y;
    // a buffer past 2 stops the program.
    std::span<const uint32_t, kWaterGridPoints> heights(uint64_t b) const;
    std::span<uint32_t, kWaterGridPoints> heights(uint64_t b);

    friend bool operator==(const WaterBody&, const WaterBody&) = default;
};

struct RippleZone {
    int32_t first_body = 0;
    int32_t body_count = 0;
    int32_t drip_divisor = -1;  // -1: no random drips
    friend bool operator==(const RippleZone&, const RippleZone&) = default;
};

struct WaterLastResult {
    int32_t active_zone = -1;
    int32_t drips_started = 0;
    int32_t timed_drips = 0;
    int32_t fountain_droplets = 0;
    bool stepped = false;
    friend bool operator==(const WaterLastResult&, const WaterLastResult&) = default;
};

// The constants that place a body's grid and box.
struct WaterBodyConstants {
    Ps2Float offset_x = Ps2Float::from_host(-8.0f);
    Ps2Float offset_y = Ps2Float::from_host(-8.0f);
    Ps2Float cell_width = ps2::kOne;
    Ps2Float cell_height = ps2::kOne;
    Ps2Float extent_x = Ps2Float::from_host(16.0f);
    Ps2Float extent_y = Ps2Float::from_host(16.0f);
    friend bool operator==(const WaterBodyConstants&, const WaterBodyConstants&) = default;
};

// One level's bodies.
struct WaterBodies {
    std::vector<WaterBody> bodies;
    std::vector<RippleZone> zones;
    std::vector<uint16_t> zone_masks;
    std::vector<int32_t> zone_cuboids;  // -1: never switched on
    std::vector<std::array<Ps2Float, 2>> uv_points;
    std::vector<int32_t> uv_point_flags;
    std::vector<uint16_t> uv_order;
    std::vector<Ps2Vec> drip_points;
    std::vector<uint8_t> fountain_heights;
    uint64_t newest = 0, previous = 1, shown = 2;  // each below 3
    WaterLastResult last_result;
    WaterBodyConstants constants;
    Ps2Float constant_09 = Ps2Float::from_bits(0x3F666666);  // 0.9
    Ps2Float damping_threshold{};
    Ps2Float step_fraction = Ps2Float::from_bits(0x3DCCCCCD);     // 0.1
    Ps2Float step_accumulator = Ps2Float::from_bits(0x3F8CCCCD);  // 1.1
    std::array<Ps2Float, 3> light{};
    int32_t drip_timer = 0;

    friend bool operator==(const WaterBodies&, const WaterBodies&) = default;
};

void digest_fields(Digest& d, const WaterBodySource& s);
void digest_fields(Digest& d, const WaterBody& b);
void digest_fields(Digest& d, const RippleZone& z);
void digest_fields(Digest& d, const WaterLastResult& r);
void digest_fields(Digest& d, const WaterBodyConstants& c);
void digest_fields(Digest& d, const WaterBodies& w);

// x * 1024 on the exponent field: a zero exponent gives a zero of its sign,
// an exponent above 245 the largest magnitude of its sign.
Ps2Float ps2_times_1024(Ps2Float x);

// The container: the ripple parameters' UV points (flushed), flags and order
// table, one body per source in order, the light from the world's light
// direction, the buffer indexes 0, 1, 2 and the damping threshold (the
// eighth parameter, flushed). Zones, masks, cuboids, drips and the fountain
// table start empty.
WaterBodies water_bodies_new(std::span<const WaterBodySource> sources, const formats::RippleTables& params,
                             const std::array<Ps2Float, 2>& light_direction);
WaterBody water_body_from_source(const WaterBodySource& source, const WaterBodyConstants& constants);
// Words 8, 9 and 1107-1109 from the origin, the base height and the constants.
void water_body_set_box(WaterBody& body, const WaterBodyConstants& constants);

struct WaterBodyHit {
    bool found = false;
    uint64_t index = 0;  // the body count when nothing was found
    friend bool operator==(const WaterBodyHit&, const WaterBodyHit&) = default;
};
// The first live body whose box holds the point and whose block bit for it is set.
WaterBodyHit water_body_at(const WaterBodies& w, Ps2Float x, Ps2Float y, Ps2Float z);

struct WaterHeight {
    bool found = false;
    Ps2Float height{};  // 0 when nothing was found
    friend bool operator==(const WaterHeight&, const WaterHeight&) = default;
};
// The surface height at (x, y) in the body found for the point, read from
// the shown buffer by bilinear interpolation.
WaterHeight water_height_at(const WaterBodies& w, Ps2Float x, Ps2Float y, Ps2Float z);

// A cuboid of the level's gameplay data: its position and three axis rows
// (the fourth lane of each row is not read).
struct WaterCuboidVolume {
    std::array<Ps2Float, 3> position{};
    std::array<std::array<Ps2Float, 4>, 3> rows{};
};
// The volume of a 128-byte cuboid record (position at byte 48, rows at 64,
// 80 and 96).
WaterCuboidVolume cuboid_volume_of(std::span<const uint8_t, 128> record);
bool point_in_cuboid(const WaterCuboidVolume& cuboid, const std::array<Ps2Float, 3>& p);

}  // namespace qz::game
