// The zurorad grenadier's field on the creature arena (floor z 8 over x, y
// 80..160):
//   grenadier  class 333 in row kGrenadierRow at (100, 100, 8), state 0,
//              group kGrenadierGroup, always active; its block's knock-back
//              body (radius and height 0.5) as the level gives it
//   covers     rows kGrenadierCovers, class kGrenadierCoverClass, at z 8.1, in the
//              same group: toward the hero at (106, 100), aside at (100, 110)
//              and behind at (92, 100); the grenadier itself is a member too
//   hero       row 0 at (112, 104, 8); the camera there, looking along -x
//              (toward the grenadier)
// The grenadier's class has 10 sequences of 20 frames, the covers' 2; the
// grenade's class is known (no animation).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/moby_update/classes/units/zurorad/grenade.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/grenadier.hpp"
#include "qz-game/tests/support/call_log.hpp"
#include "qz-game/tests/support/creature_arena.hpp"

namespace qz::game::test {

inline constexpr uint64_t kGrenadierRow = 1;
inline constexpr std::array<uint64_t, 3> kGrenadierCovers{2, 3, 4};
inline constexpr uint16_t kGrenadierCoverClass = 880;
inline constexpr uint8_t kGrenadierGroup = 3;

struct GrenadierField : ArenaRig {
    explicit GrenadierField(uint64_t dynamic = 32, int statics = 8);
    void hero_at(float x, float y, float z = 8.0f);
    // A hit on the row of the strength, along +x.
    void hit(uint64_t row, float strength);
    // One tick of the grenadier in the row, and its animation and its
    // covers', then of every live grenade in slot order.
    void tick(uint64_t row = kGrenadierRow);
    // The live grenades' slots.
    std::vector<uint64_t> grenades() const;
    MobyRecord& grenadier(uint64_t row = kGrenadierRow) { return moby(row); }
    int32_t cover(uint64_t row = kGrenadierRow) const;
    // The tick's digest: the grenadier's and the covers' records, the seed.
    uint64_t digest() const;
};

}  // namespace qz::game::test
