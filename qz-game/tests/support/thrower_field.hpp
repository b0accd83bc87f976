// The level-11 throwers on the unit arena (see unit_creatures.hpp): the
// territory is path 0 (the square x, y 96..124), the start path path 1.
// Class 1231 has 7 sequences of 40 frames (one frame a tick) and a spawn
// template of scale 1.0; the orb class 1297 a template of scale 1.5. The
// level-13 missile carrier (class 101) runs on the same field.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game::test {

inline constexpr float kThrowerOrbTemplateScale = 1.5f;

struct ThrowerField : UnitArena {
    explicit ThrowerField(int statics = 6);
    // A class-1231 thrower in state 0 at the point (z 8) facing the heading,
    // with the 480-byte block: territory 0, start path 1, not parked; drawn
    // (the active byte) and collected (flag 0x1000), solid (radius 0.6); its knock-back sphere as the
    // level gives it.
    void thrower(uint64_t row, float x, float y, float heading = 0.0f);
    // One tick of a moby run over the live throwers and orbs in slot order:
    // each update, then (throwers) the animation step, the rotation rows
    // built from the angles and (throwers) the collision moved along.
    void tick();
    // The rows of the live orbs (class 1297), in slot order.
    std::vector<uint64_t> orbs() const;
    // A class-101 missile carrier in state 0 at the point (z 8) with a block
    // of 276 bytes: no region, the rally cuboid given (-1 none). Class 101
    // has 8 sequences of 30 frames and a template of scale 2.0; the
    // missile class 1233 a template kept in the grid (byte 1) and no update
    // of its own here. The tick runs carriers too.
    void carrier(uint64_t row, float x, float y, int32_t rally = -1);
    // The rows of the live missiles (class 1233), in slot order.
    std::vector<uint64_t> missiles() const;
};

}  // namespace qz::game::test
