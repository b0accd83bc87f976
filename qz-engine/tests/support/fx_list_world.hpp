// What the effect-list tests, capture and benchmark share: unit hooks that
// hand out the billboards and batches a test sets, a glass point as the level
// stores it, and the world the list drawing runs in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/src/world.hpp"
#include "platform/src/math.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"

namespace qz::engine::test_support {

// The unit hooks' recording fake with record 17's billboard hook and record
// 564's batch hook answering nothing until a test sets their lists
// (fx_sprites, fx_batches); every hook call is recorded when `log` is set.
game::test::RecordingUnitHooks fx_list_hooks();
game::FxBillboards& fx_sprites(game::test::RecordingUnitHooks& hooks);
game::FxBatches& fx_batches(game::test::RecordingUnitHooks& hooks);

// A glass point: four little-endian floats.
std::array<uint8_t, 16> fx_glass_point(float x, float y, float z, float w);

// A camera at `eye`, a game of `mobys` moby rows at tick `frame`, the moby
// routines with `hooks`, a level of `textures` flat grey 2x2 FX textures and
// the effect drawing's own resource; the camera is returned.
platform::Entity add_fx_list_world(platform::World& w, game::test::RecordingUnitHooks& hooks, platform::Vec3 eye, size_t mobys, uint64_t frame,
                       size_t textures);

}  // namespace qz::engine::test_support
