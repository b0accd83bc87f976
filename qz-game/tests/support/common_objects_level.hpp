// The level of the common-object runs: the bolt level's floor with a
// 45-degree ramp, a lift as the platform (its ride record at offset 96)
// carrying a stack of crates 501, 502, 505 and 511, bolts 13 to 16,
// breakables of entries 0, 3 and 15 with their class shapes, one of each
// prop, an activation zone, a checkpoint and a gold bolt, the cuboids the
// collapse and the checkpoint test. Each tick the hero walks a fixed round
// and every object runs its own update.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/tests/support/bolt_level.hpp"

namespace qz::game::test {

enum class CommonKind : uint8_t {
    Bolt, Crate, Lift, Door, Spinner, Shootable, Collapse, Breakable, Zone, Checkpoint, GoldBolt
};

struct CommonObject {
    uint64_t slot = 0;
    CommonKind kind = CommonKind::Bolt;
    uint8_t entry = 0;  // the breakables' table entry
};

// The ramp's foot and top (x), its y range and its rise (one unit up per
// unit along +x).
inline constexpr float kRampFootX = 32.0f, kRampTopX = 36.0f, kRampY0 = 8.0f, kRampY1 = 12.0f;

struct CommonObjectsLevel {
    BoltLevel b;
    std::vector<CommonObject> objects;  // in slot order
    CommonObjectsLevel();
    // The slot of the first object of `kind`.
    uint64_t slot_of(CommonKind kind) const;
    // Tick `t`: the hero's round, a wrench hit on each breakable and on the
    // shootable as he passes, then every running object's update.
    void tick(uint64_t t);
};

}  // namespace qz::game::test
