// A zurorad flame for the tests and benchmarks of the flame unit: level 8,
// the flame at (10, 20, 3) with an 8 x 6 sheet, both bursts of 16 and its
// light, a draw distance of 40 and the camera 20 away; the embers recorded
// (and answered as spawned), the built unit hooks in the context.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/flame.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/tests/support/creature_fakes.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game::test {

inline constexpr uint64_t kZuroradFlameSlot = 1;

struct ZuroradFlameRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 4);
    test::RecordingCreatureNeighbours embers;
    LevelUnitHooks hooks;
    uint64_t frame = 1;

    ZuroradFlameRig();
    MobyRecord& m() { return level.table.records[kZuroradFlameSlot]; }
    void set_f(uint64_t at, float v) { pvar_write_f32(level.table, kZuroradFlameSlot, at, Ps2Float::from_host(v)); }
    void set_u8(uint64_t at, uint8_t v) { pvar_write_u8(level.table, kZuroradFlameSlot, at, v); }
    float f32(uint64_t at) { return pvar_read_word(level.table, kZuroradFlameSlot, at).to_host(); }
    uint8_t u8(uint64_t offset) { return at(m().pvars, offset); }
    int32_t i32(uint64_t at) { return wrapping_cast<int32_t>(pvar_read_u32(level.table, kZuroradFlameSlot, at)); }
    void camera_at(float x, float y, float z) {
        level.view_position = {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float{}};
    }
    ServicesContext ctx() {
        level.game.run_frame = frame + 1;
        return level.context(frame);
    }
    void update();
    void hook(bool with_particles = true);
    // Every flicker value rising toward a target it does not reach this frame.
    void calm_flicker();
    const std::vector<DeferredCall>& queue() { return level.game.deferred.calls; }
};

}  // namespace qz::game::test
