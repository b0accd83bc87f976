// The fire field's deferred step over a full table of 1,200 cells, flames
// holding, fading and moving, a tenth of them embers (target: under 40 us
// per tick).
#include <benchmark/benchmark.h>

#include <bit>
#include <memory>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/fire_field.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/bolt_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace fire_field_pv = fire_field_pvar;

// Places a manager moby in slot 1 and a field moby in slot 2, then times the cell step alone. The
// manager's update runs first, the shared timings are overwritten next, and the field's own update
// comes last before the loop. Each iteration steps the same cells on, so state carries over from
// tick to tick.
void BM_FireFieldCellsStep1200(benchmark::State& state) {
    test::BoltLevel b(2, 0, 10.0f, 10.0f);
    formats::ShapeRecord box{};
    auto put = [&](size_t at, float v) {
        const uint32_t w = std::bit_cast<uint32_t>(v);
        // Low byte first, so the record holds a little-endian float whatever the host.
        for (size_t i = 0; i < 4; ++i) box.bytes[at + i] = uint8_t(w >> (8 * i));
    };
    // At four floats to a 16-byte row, offsets 0, 20 and 40 are the diagonal and 48 to 60 the
    // fourth row; the rest stay zero.
    put(0, 6.0f), put(20, 6.0f), put(40, 1.0f), put(48, 10.0f), put(52, 10.0f), put(56, 9.0f), put(60, 1.0f);
    auto shapes = std::make_shared<formats::LevelShapes>();
    shapes->cuboids = {box};
    auto record = std::make_shared<SharedLevelRecord>();
    record->shapes = shapes;
    b.level.game.shared_level_record = record;
    b.place(1, 809, 0.0f, 0.0f, 0.0f);
    b.level.table.records[1].kept_in_grid = 0;
    b.place(2, 760, 10.0f, 10.0f, 1.0f);
    MobyArray& t = b.level.table;
    t.records[2].pvars.assign(96, 0);
    t.records[2].state = 0;
    // 1,080 and 120 make up the 1,200 that the item count at the end relies on.
    pvar_write_u16(t, 2, fire_field_pv::kFlames, 1080);
    pvar_write_u16(t, 2, fire_field_pv::kEmbers, 120);
    pvar_write_f32(t, 2, fire_field_pv::kScrollRange, f(0.01f));
    pvar_write_f32(t, 2, fire_field_pv::kScrollRange + 4, f(0.03f));
    pvar_write_f32(t, 2, fire_field_pv::kSizeARange + 4, f(1.0f));
    pvar_write_f32(t, 2, fire_field_pv::kSizeBRange + 4, f(2.0f));
    {
        ServicesContext ctx = b.context(1);
        fire_field_manager_update(ctx, 1);
        // Short timings, so that the cells go through every phase.
        b.level.game.fire_cells.fire_hold_step = 1;
        b.level.game.fire_cells.fire_fade_in = 8;
        b.level.game.fire_cells.fire_fade_out = 8;
        // Eight steps of 0.125 add up to 1, which matches the fade lengths of 8.
        b.level.game.fire_cells.fire_fade_in_rate = 0.125f;
        b.level.game.fire_cells.fire_fade_out_rate = 0.125f;
        fire_field_update(ctx, 2);
    }
    // Set-up used frame 1, so the timed ticks go on from 2 and no frame repeats.
    uint64_t frame = 2;
    for (auto _ : state) {
        ServicesContext ctx = b.context(frame++);
        fire_field_cells_step(ctx, 2);
        benchmark::DoNotOptimize(b.level.game.fire_cells.cells.data());
    }
    state.SetItemsProcessed(state.iterations() * 1200);
}
BENCHMARK(BM_FireFieldCellsStep1200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
