// Shadow blocks for the tests: the two record forms as the class block lays
// them out, and a level core of two classes that carry them (class 11: a
// sphere of 8 segments; class 12: an equal-radius capsule and a capsule
// whose end A is lengthened by 64 / 256).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/level_core.hpp"

namespace qz::engine::test_support {

inline constexpr uint16_t kShadowSphereClass = 11, kShadowCapsuleClass = 12;

std::vector<uint8_t> shadow_sphere_record(int32_t joint, int32_t segments, std::array<float, 4> centre, bool last);
std::vector<uint8_t> shadow_capsule_record(uint16_t joint_a, uint16_t joint_b, int32_t segments_a, int32_t segments_b,
                                           std::array<float, 4> a, std::array<float, 4> b, bool last);
// A moby class block of `joints` identity joints with the shadow records.
std::vector<uint8_t> shadow_class_block(const std::vector<std::vector<uint8_t>>& records, uint8_t joints = 2);
// The level core of the two classes (and a class 13 without a block).
gameplay::LevelCore shadow_fixture_core();
// A core of the given class blocks (class ids 11, 12, ...).
gameplay::LevelCore shadow_core_of(const std::vector<std::vector<uint8_t>>& class_blocks);

// A world for the shadow systems: the level (directional lights 0.6, 0.4,
// -1 and -0.3, 0.4, -1; a floor of 8 x 8 cells at height 10, x and y 0 to
// 32) with the shadow state of `core`, a play state whose moby 0 is the hero
// (class `hero_class`, at (16, 16) on the floor, lit half by each light) and
// whose mobys 1 .. actors stand along y 16 as scene actors of `actor_class`
// (alternately 4 units west and east of the hero, then farther), and a
// shadow camera at (16, 0, 14) looking along +y.
void build_shadow_world(platform::World& world, const gameplay::LevelCore& core, uint16_t hero_class,
                        uint16_t actor_class, size_t actors);
// One tick of the world: the tick counter advanced, the slabs, the volumes.
void shadow_world_tick(platform::World& world);

}  // namespace qz::engine::test_support
