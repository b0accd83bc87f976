// The swamp creature's pool on the creature arena (floor z 4 under the
// collision's water surface at z 8, inside x, y 128..144):
//   creature  class 1059 in row kSwampPoolRow at (136, 136, 5), its
//             400-byte block: roaming region 0, hunting region 1, home
//             cuboid 0, surface moby kSwampPoolSurfaceRow; not set up
//   surface   the surface moby at (136, 136, 6): deep water under it
//   regions   roaming region 0 the square x, y 126..146, hunting region 1
//             the square 120..152
//   home      cuboid 0 around (140, 136, 5)
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "qz-game/src/moby_update/classes/units/zezadu/swamp.hpp"
#include "qz-game/tests/support/creature_arena.hpp"

namespace qz::game::test {

inline constexpr uint64_t kSwampPoolRow = 1, kSwampPoolSurfaceRow = 2;
inline constexpr uint16_t kSwampPoolSheetClass = 1060;

// The states' work recorded: each call's sense and the state it found; the
// optional action then runs in its place.
struct RecordingSwampStates final : SwampStates {
    struct Call {
        uint64_t moby = 0;
        uint8_t state = 0;
        SwampSense sense;
    };
    std::vector<Call> calls;
    std::function<void(ServicesContext&, uint64_t, const SwampSense&)> act;
    void run(ServicesContext& ctx, uint64_t moby, const SwampSense& sense) override;
};

struct SwampPool : ArenaRig {
    SwampPool();
    RecordingSwampStates states;
    MobyRecord& me() { return moby(kSwampPoolRow); }
    float pf(uint64_t at);
    void set_f(uint64_t at, float v);
    void set_i(uint64_t at, int32_t v);
    void hero_at(float x, float y, float z);
    // The water's surface height by the surface moby.
    void surface_at(float z);
    // The surface moby made a solid sheet of water, 8 x 8 about it (class
    // kSwampPoolSheetClass, its mesh's surface byte 0), where the head's
    // probe meets the water.
    void water_sheet();
    // The creature's class given one joint off its origin (a sequence only:
    // for the ticks that start none), the creature scaled 8, so the head
    // stands 0.47 above the body.
    void head_raised();
    // A hit from nowhere of the strength along +x (-x for a negative
    // `along`); `weight` is the creature's weight class (the hit's reaction
    // by it).
    void strike(float strength, uint8_t weight, float along = 1.0f);
    // One tick with the recording states, and its animation.
    void tick();
    // The tick's digest: the creature's record, the surface, the hero
    // snapshot's pose, the water bodies, the particle counts, the seed.
    uint64_t digest() const;
};

}  // namespace qz::game::test
