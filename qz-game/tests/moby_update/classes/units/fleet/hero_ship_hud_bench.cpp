// The fleet ship's HUD hook over 300 mobys around the flight (target: under
// 60 us a call).
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/hero_ship_hud.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

// Times the hook by calling it straight for the ship in row 1, over a scene built once. The ship's
// block and the scene carry over from pass to pass, so lock and timers run on as in play.
void BM_FleetShipHudHook300(benchmark::State& state) {
    namespace fhp = fleet_ship_pvar;
    constexpr uint64_t kMobys = 300;
    test::UnitArena field(static_cast<int>(kMobys + 2));  // the hero, the ship, then the mobys
    field.game().current_level = 17;
    field.hero_at(100, 100, 20);
    field.moby(0).class_id = 0;
    MobyRecord& ship = field.moby(1);
    ship.class_id = 1379;
    ship.state = 4;
    ship.activation_distance = 255;
    field.place(1, 100, 100, 20);
    // Sized in full because the hook draws nothing for a block shorter than kBlock.
    ship.pvars.assign(fhp::kBlock, 0);
    const auto put = [&](uint64_t at, int32_t v) { pvar_write_u32(field.ctx.table, 1, at, std::bit_cast<uint32_t>(v)); };
    put(fhp::kAimX, 256);
    put(fhp::kAimY, 208);
    put(fhp::kPictureBase, 100);
    // -1 is the "no class locked" value; the zero fill above would leave class 0 there.
    put(fhp::kLockClass, -1);
    field.game().hud_projection_factor = creature_host::w(0.6f);
    ShipStatus& st = field.game().ship_status;
    st.health = 200.0f;
    st.health_max = 256.0f;
    st.bytes = {10, 20, 20, 3, 3, 1, 0, 0};
    for (const uint16_t cls : {uint16_t{347}, uint16_t{388}, uint16_t{1003}, uint16_t{1284}, uint16_t{1843}}) {
        MobySpawnTemplate t;
        t.kind_word = 5;
        field.level.level.classes->templates[cls] = t;
    }
    constexpr uint16_t kClasses[] = {347, 388, 1003, 1284, 82, 83, 111, 224, 401, 1843, 390, 600};
    for (uint64_t k = 0; k < kMobys; ++k) {
        const uint64_t row = k + 2;
        MobyRecord& m = field.moby(row);
        // Four turrets first, then the table by k % 12: k = 4 gives 82, k = 12 gives 347 again, 28
        // turrets in all.
        m.class_id = k < 4 ? 347 : kClasses[k % 12];
        m.state = 1;
        m.flags = moby_flag::kCollected;
        m.target_active = 1;
        // Every third moby counts as not drawn last frame, so both the seen and unseen paths are
        // timed.
        m.always_active = k % 3 != 0 ? 1 : 0;
        m.activation_distance = 255;
        // One turn of a spiral: 0.021 * 299 is 6.28 radians, while the radius grows from 20 to
        // 109.7.
        const float a = 0.021f * static_cast<float>(k);
        field.place(row, 100 + (20 + 0.3f * static_cast<float>(k)) * std::cos(a),
                    100 + (20 + 0.3f * static_cast<float>(k)) * std::sin(a), 20 + 5 * std::sin(3 * a));
    }
    for (auto _ : state) {
        // Emptied on each pass, or the lists would grow with the iteration count and the timing
        // with them.
        field.game().hud_quads.clear();
        field.game().hud_asks.texts.clear();
        fleet_hero_ship_hud_hook(field.ctx, 1);
        ++field.ctx.frame;
        benchmark::DoNotOptimize(field.game().hud_quads.data());
    }
    // The items are mobys, so the reported rate is 300 times the rate of hook calls.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kMobys));
}
BENCHMARK(BM_FleetShipHudHook300)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
