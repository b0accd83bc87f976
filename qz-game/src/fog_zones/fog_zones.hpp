// Fog zones and glow circles: a level changes its fog and tints the hero's
// colour by place.
//
// A fog zone is a box reached through an enclosing circle; it blends two fog
// settings and two tint colours along the box's local x axis. A glow circle
// adds a colour that fades from its centre to its rim; the circles are found
// through a grid of 16 x 16 unit cells, 64 cells a row. The engine's fog
// state asks for the fog at the camera (`fog_zone_lookup`), the hero's tint
// for the colour at the hero (`fog_tint_sample`). Console floats throughout;
// the records are the level's as its gameplay file gives them.
//
// Broken tables never stop the program: a bad cell offset, a list past the
// table's end, an index past the circles, or a circle without its zone
// record find nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-formats/src/level/gameplay.hpp"
#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

// The zone circles (x, y, -, radius squared) and the parallel zone records
// (128 bytes: the box matrix, tint colours A and B, tint bytes C and D,
// flags, fog colours P and Q, the fog values at -x and at +x).
using FogZoneSet = formats::FogZones;
// The glow circles (x, y, -, radius squared, RGBA colour) and the cell table.
using GlowGrid = formats::PointLights;

struct FogZoneHit {
    uint64_t zone = 0;
    Ps2Float t{};  // 0 on the box's -x face, 1 on its +x face
    friend bool operator==(const FogZoneHit&, const FogZoneHit&) = default;
};

struct FogParams {
    std::array<float, 4> values{};
    std::array<uint8_t, 3> colour{};  // red, green, blue
    friend bool operator==(const FogParams&, const FogParams&) = default;
};

struct FogTint {
    uint32_t colour = 0;     // RGBA, red in the low byte
    uint32_t parameter = 0;  // C | D << 8 | k << 16
    friend bool operator==(const FogTint&, const FogTint&) = default;
};

struct GlowHit {
    uint64_t circle = 0;
    float distance2 = 0;
    friend bool operator==(const GlowHit&, const GlowHit&) = default;
};

// The zone whose circle first contains p (only that circle decides) and the
// blend position in its box; none outside the box.
std::optional<FogZoneHit> fog_zone_find(const FogZoneSet& set, const Ps2Vec& p);
// fog_zone_find, and the zone's fog into `params` when the zone sets fog.
std::optional<FogZoneHit> fog_zone_lookup(FogParams& params, const FogZoneSet& set, const Ps2Vec& p);
// The zone's fog at blend position t.
void fog_zone_params(FogParams& params, const formats::Record128& zone, Ps2Float t);
// The zone's tint at blend position t; none when the zone does not tint.
std::optional<FogTint> fog_zone_tint(const formats::Record128& zone, Ps2Float t);
// The first glow circle of p's cell that contains p, with the squared
// distance from its centre.
std::optional<GlowHit> glow_grid_lookup(const GlowGrid& grid, const Ps2Vec& p);
// The colour at p: the base (replaced by a tinting zone's colour, with its
// parameter word) plus the glow of the circle p is in, each byte at most 255.
void fog_tint_sample(const FogZoneSet* set, const GlowGrid& grid, const Ps2Vec& p, uint32_t& base,
                     uint32_t& parameter, uint32_t& out);

}  // namespace qz::game
