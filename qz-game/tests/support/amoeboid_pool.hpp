// The amoeboids' region on the unit arena: the territory square x, y
// 96..124 (path 0) is their home region; the arena's water (x, y 128..144)
// has one water body. Classes 572, 865 and 866 have 8 sequences of 20
// frames. Cuboid 1 of the unit arena (around (90, 90, 8)) is the appearance
// cuboid of the amoeboids that use one.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/moby_update/classes/amoeboid.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game::test {

inline constexpr int32_t kAmoebAppearCuboid = kUnitCuboidB;

struct AmoeboidPool : UnitArena {
    explicit AmoeboidPool(int statics);
    // An amoeboid of the class in state 0 at the point with its 640-byte
    // block (its joint manipulator's record included): region 0, speed base
    // 3 a second, base range 15, no attractor group, no target region, no
    // ripple patch, no leader, the given appearance cuboid; spawn id = the
    // row, drawn.
    void amoeboid(uint64_t row, uint16_t class_id, float x, float y, int32_t cuboid = -1);
    // A class-623 attractor (flag 0x1000, state 1) at the point.
    void attractor(uint64_t row, float x, float y);
};

// The edge query's recording fake: each push is logged as (region, point,
// goal) and answered with `answer` (its point the pushed point when
// `answer_point` is not set).
struct RecordingAmoeboidEdge final : AmoeboidEdgeQuery {
    struct Call {
        uint64_t region;
        RegionPoint point, goal;
    };
    std::vector<Call> calls;
    bool flag = false;
    std::optional<RegionPoint> answer_point;
    AmoeboidEdge push(ServicesContext& ctx, uint64_t region, const RegionPoint& point,
                      const RegionPoint& goal) override;
};

}  // namespace qz::game::test
