// The breakable scenery (kind 75, 21 table entries): a breakable stands armed
// until a hit with positive damage lands on it and breaks on the update
// after: its sound, bolts, pieces, the broken remains for most entries, and
// it is gone. Beside it the debris scatter over a class's collision shapes
// and the water splash of the bombs and mines. Plain single precision with
// the host maths; random draws from the context's sequence.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

struct ServicesContext;

struct BreakAction {
    uint16_t kind = 0;  // 0 one piece, 1 four pieces about the spot, 2 a debris set
    uint16_t class_id = 0;
    uint16_t debris_class = 0;
    uint32_t count = 0;
    uint32_t with_points = 0;
    uint32_t max_points = 0;
    uint32_t mode = 0;
};

struct BreakableEntry {
    std::span<const uint16_t> classes;
    std::span<const BreakAction> actions;
    uint32_t level = 0;
    uint32_t console_address = 0;
    uint16_t replace_mode = 0;  // 0 none, 1 scaled like the breakable with flags cleared, 2 as spawned
    uint16_t replace_class = 0;
    uint8_t on_destroyed = 0;
};

inline constexpr size_t kBreakableEntries = 21;
// The entry of index `entry`; past the table the program stops.
const BreakableEntry& breakable_entry(uint8_t entry);

// Up to `max_points` random points inside the debris shapes (bit 17, and bit
// j of the mask for shape j below 32) of the moby's class, about `density`
// per unit of volume, in draw order; none for a class without shapes.
std::vector<formats::Ps2Vec> breakable_debris_for_class(ServicesContext& ctx, uint64_t slot, float density,
                                                        int32_t max_points, uint32_t shape_mask);

struct SplashParams {
    uint64_t droplets = 0;
    float smallest = 0.0f, largest = 0.0f;
    float rise = 0.0f;  // the highest rise speed per second
};
inline constexpr SplashParams kSplashSmall{100, 0.25f, 1.0f, 14.0f};
inline constexpr SplashParams kSplashLarge{150, 0.35f, 1.25f, 16.0f};

// A bomb standing in shallow water (the two downward probes find surfaces
// less than 1.2 apart) splashes at the first probe's height.
void splash_check(ServicesContext& ctx, uint64_t slot);
// Droplets and twenty mist puffs on a water surface of height h at the point.
void splash_burst(ServicesContext& ctx, const formats::Ps2Vec& point, float h, const SplashParams& params);

}  // namespace qz::game
