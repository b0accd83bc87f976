// Level 6's bot room on the creature arena (floor z 8 over x, y 80..160, the
// wall y = 160): gadgetbots and their targets placed by the tests.
//   bot(row, x, y)        a class-857 bot in state 5, sub-state 1, its
//                         912-byte block, group 1 (listed there), facing
//                         +x, a candidate
//   target(row, class, x, y, capacity)
//                         a kind-5 target class with its target byte set, a
//                         candidate; without a capacity no crew header, else
//                         a header naming that crew size
//   panel(row, x, y)      a solid moby: a square of mesh faces (both
//                         windings) across x = the given x, 2 wide and high
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/tests/support/creature_arena.hpp"

namespace qz::game::test {

struct BotRoom : ArenaRig {
    // `dynamic` free slots after the statics, for the spawns.
    explicit BotRoom(int statics, uint64_t dynamic = 0);
    void bot(uint64_t row, float x, float y, float z = 8.0f);
    void target(uint64_t row, uint16_t class_id, float x, float y, std::optional<int16_t> capacity = std::nullopt,
                float z = 8.0f);
    void panel(uint64_t row, float x, float y, float z = 8.25f);
    uint32_t u32(uint64_t row, uint64_t offset);
    uint16_t u16(uint64_t row, uint64_t offset);
    float f(uint64_t row, uint64_t offset);
    void set_u32(uint64_t row, uint64_t offset, uint32_t value);
    void set_u16(uint64_t row, uint64_t offset, uint16_t value);
};

}  // namespace qz::game::test
