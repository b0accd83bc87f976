// A firing tick of the flame thrower with all 15 slots burning: the slots'
// step, the four flames, the smoke and the glows (each tick starts from the
// same slots, so every slot steps); and the whole handler's firing tick over
// a table of 300 mobys.
#include <benchmark/benchmark.h>

#include <vector>

#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/hero/dodirudid/dodirudid.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game {
namespace {

void BM_DodirudidFiringTick15Slots(benchmark::State& state) {
    std::array<FlameSlot, kFlameSlots> slots{};
    for (size_t i = 0; i < kFlameSlots; ++i) {
        FlameSlot& s = slots[i];
        // Slots stand 0.7 apart from x = 50, and travel below shrinks by the same step, so
        // position plus travel is 62 for each: slot 0 has 50 + 12, slot 10 has 57 + 5.
        const float x = 50.0f + 0.7f * static_cast<float>(i);
        s.position = {Ps2Float::from_host(x), Ps2Float::from_host(40.0f), Ps2Float::from_host(21.0f)};
        s.velocity = {Ps2Float::from_host(0.2f), Ps2Float::from_host(0.01f), Ps2Float::from_host(0.0f)};
        s.travel = Ps2Float::from_host(12.0f - 0.7f * static_cast<float>(i));
        s.size = Ps2Float::from_host(52500.0f);
        // Lives are staggered by 4 and stay under life_max: slot 0 has 10 and slot 14 has 66 of
        // 80.
        s.life = narrow<int16_t>(10 + 4 * i);
        s.life_max = 80;
        // Slots 0, 3, 6, 9 and 12 get 5, the others 4, so the two values differ in bit 0 alone and
        // both kinds are stepped.
        s.flags = i % 3 == 0 ? 5 : 4;
        s.state = 0;
    }
    DodirudidState dd;
    std::vector<DodirudidFlame> flames;
    std::vector<DodirudidSmoke> smoke;
    std::vector<DodirudidGlow> glows;
    uint32_t seed = 12345;
    uint64_t frame = 0;
    for (auto _ : state) {
        // Stepping writes to dd's copy, so it is refilled from the untouched array; otherwise the
        // lives would run on from one iteration to the next. The copy is inside the timed loop and
        // counts in the result.
        dd.flame_slots = slots;
        dd.smoke_timer = 0;
        // Clearing stops the lists growing with the iteration count and keeps their capacity, so
        // later iterations need few or no allocations.
        flames.clear();
        smoke.clear();
        glows.clear();
        // The step comes first because the flames and glows are built from the slots it has just
        // moved.
        dodirudid_step_slots(dd.flame_slots, 0);
        dodirudid_send_flames(dd.flame_slots, seed, frame, {50, 40, 21}, {12.75f, 0, 0}, {12.0f, 0.26666668f}, 12.0f,
                              false, 0, flames);
        dodirudid_smoke(dd, seed, {50, 40, 21}, {0.26666668f, 0, 0}, 0, smoke);
        dodirudid_slot_glows(dd.flame_slots, seed, glows);
        benchmark::DoNotOptimize(dd);
        benchmark::DoNotOptimize(glows.data());
        frame += 4;
    }
}
BENCHMARK(BM_DodirudidFiringTick15Slots)->Unit(benchmark::kMicrosecond);

// The sphere queries walk every moby of the table with a distance test, as
// the area query's broad phase would; the probe finds nothing.
// The bench's services: every sphere query counts the mobys it touches.
test::RecordingGameServices dodirudid_bench_services(uint64_t& touched) {
    test::RecordingGameServices game;
    game.keep_calls = false;
    // The counter is captured by reference, so the caller's variable must outlive the returned
    // services.
    game.sphere_rule = [&touched](MobyArray& table, Ps2Float radius, const Ps2Vec& centre) {
        const float r = radius.to_host();
        for (const MobyRecord& m : table.records) {
            const float dx = m.position.x.to_host() - centre.x.to_host();
            const float dy = m.position.y.to_host() - centre.y.to_host();
            const float dz = m.position.z.to_host() - centre.z.to_host();
            // Squared distances spare a square root; the test is strict, so a moby exactly on the
            // radius is not counted.
            if (dx * dx + dy * dy + dz * dz < r * r) ++touched;
        }
        return std::pair<bool, uint64_t>{false, 0};
    };
    return game;
}

// The whole handler on a firing tick, its 15 slots burning, over a table of
// 300 mobys (each tick starts from the same slots).
void BM_DodirudidHandlerFiringAmong300Mobys(benchmark::State& state) {
    HeroRecord hero;
    hero.held_item_id = kDodirudidItem;
    hero.held_item_tag = 2;
    // The same bit is set in pad.buttons below, so the fire button reads as held on every
    // iteration.
    hero.attack_button_mask = 0x20;
    HeldItem held;
    held.held_item_class = 216;
    held.held_item_position = {Ps2Float::from_host(50), Ps2Float::from_host(40), Ps2Float::from_host(21)};
    held.layer.anim.current_sequence = 1;
    held.layer.anim.target_sequence = 1;
    hero.held_item = held;
    hero.equipment.aim.aim_vector = {Ps2Float::from_host(1), {}, {}};
    hero.equipment.aim.aim_rows = {Ps2Vec{ps2::kOne, {}, {}, {}}, Ps2Vec{{}, ps2::kOne, {}, {}},
                                   Ps2Vec{{}, {}, ps2::kOne, {}}};
    ItemModel model;
    ItemClassRecord cls;
    cls.class_id = 216;
    // The record's id must equal held_item_class above, as that number is what ties the held model
    // to its class.
    model.classes = std::make_shared<std::vector<ItemClassRecord>>(std::vector<ItemClassRecord>{cls});
    PadState pad;
    pad.buttons = 0x20;
    MobyArray mobys;
    mobys.records.resize(300);
    // A grid of 20 columns and 15 rows, x 40 to 59 and y 30 to 44, around the muzzle: moby 210
    // gets x = 40 + 10 and y = 30 + 10, exactly the held model's place.
    for (size_t i = 0; i < 300; ++i)
        mobys.records[i].position = {Ps2Float::from_host(40.0f + static_cast<float>(i % 20)),
                                     Ps2Float::from_host(30.0f + static_cast<float>(i / 20)),
                                     Ps2Float::from_host(21.0f), {}};
    std::array<FlameSlot, kFlameSlots> slots{};
    for (size_t i = 0; i < kFlameSlots; ++i) {
        FlameSlot& s = slots[i];
        s.position = {Ps2Float::from_host(50.0f + 0.7f * static_cast<float>(i)), Ps2Float::from_host(40.0f),
                      Ps2Float::from_host(21.0f)};
        s.velocity = {Ps2Float::from_host(0.2f), Ps2Float::from_host(0.01f), {}};
        s.travel = Ps2Float::from_host(12.0f - 0.7f * static_cast<float>(i));
        s.size = Ps2Float::from_host(52500.0f);
        s.life = narrow<int16_t>(10 + 4 * i);
        s.life_max = 80;
        s.flags = i % 3 == 0 ? 5 : 4;
        s.state = 0;
    }
    uint64_t touched = 0;
    test::RecordingGameServices game = dodirudid_bench_services(touched);
    DodirudidEffects effects;
    uint32_t seed = 12345;
    int32_t frame = 0;
    for (auto _ : state) {
        // Mode 3 is the firing state; a tick can leave it or count the hold down, so the mode,
        // hold and slots are all put back before each call.
        hero.held_item->held_item_mode = 3;
        hero.equipment.dodirudid.flame_slots = slots;
        hero.equipment.dodirudid.fire_hold = 10;
        hero.equipment.dodirudid.use_ticks = 0;
        // A firing tick queues a loop sound, so without this the queue would lengthen with every
        // iteration.
        hero.equipment.gadget_sound_queue.clear();
        effects = {};
        ItemTickInfo tick;
        tick.env.model = &model;
        tick.env.pad = &pad;
        tick.frame = frame;
        dodirudid_handler(hero, mobys, tick, game, seed, effects);
        benchmark::DoNotOptimize(effects.flames.data());
        benchmark::DoNotOptimize(touched);
        // Steps of 4 from 0 keep each tick on a slot-fill frame; every fifth one (0, 20, 40) is
        // also a multiple of 10, the frames that spend ammunition.
        frame += 4;
    }
}
BENCHMARK(BM_DodirudidHandlerFiringAmong300Mobys)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
