// The barrier and curtain updates: the barrier's setup, its fade in and out
// with the camera and the beam draw it queues, the shared beams stepped once
// per barrier, the damaging segments and the hero's contact hit, the hits
// counted toward the help text, the switch test and its help bookkeeping,
// the shut-down burst and the end; the curtain's partner wait, its edges,
// its own beams, its switch and its burst; and a headless run of two
// barriers and two curtains to shut-down, pinned.
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/barrier.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace bap = barrier_pvar;
namespace bcp = curtain_pvar;

// Slots in the moby table. Slot 0 plays the hero in the contact test, and slots 7 and 8 are left
// for a victim, a switch or another lever.
constexpr uint64_t kBarrierA = 1, kBarrierB = 2, kLinkA = 3, kLinkB = 4, kCurtainA = 5, kCurtainB = 6;
constexpr uint16_t kHittable = 900;

// Sets up two barriers, their levers and two curtains in state 0, so the first tick of a unit is
// its setup and only the second runs it. Tests that want running behaviour therefore tick twice.
struct BarrierRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(7, 4);
    uint64_t frame = 1;
    BarrierRig() {
        level.game.current_level = 6;
        auto map = std::make_shared<ClassCollisionMap>();
        test::ClassCollisionSpec spec;
        // Collision sizes are in 1024ths of a unit, so the sphere has a radius of 0.4 units and a
        // segment must pass that close to the victim's position to hit it.
        spec.primitives = {test::fixed_sphere({0, 0, 0}, 0.4f * 1024.0f)};
        (*map)[kHittable] = test::read_class_collision(spec);
        level.game.class_collisions = map;
        level.classes->templates[1035].scale = f(2.0f);
        level.classes->templates[1123].scale = f(4.0f);
        level.classes->templates[1123].kept_in_grid = 1;
        for (uint64_t s : {kBarrierA, kBarrierB}) {
            MobyRecord& m = level.table.records[s];
            m.class_id = 1035;
            m.state = 0;
            m.position = {f(20), f(20), f(10), f(1)};
            m.matrix = {ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, {}};
            m.pvars.assign(4, 0);
        }
        // 180 units from the camera, so barrier B is out of reach unless a test moves it.
        level.table.records[kBarrierB].position = {f(200), f(20), f(10), f(1)};
        for (uint64_t s : {kLinkA, kLinkB}) {
            level.table.records[s].class_id = 1302;
            level.table.records[s].state = 1;
        }
        for (uint64_t s : {kCurtainA, kCurtainB}) {
            MobyRecord& m = level.table.records[s];
            m.class_id = 1123;
            m.state = 0;
            m.kept_in_grid = 1;
            m.position = {f(40), f(40), f(2), f(1)};
            m.matrix = {ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, {}};
            m.pvars.assign(bcp::kBlock, 0);
            // The block is zero-filled, and zero is a slot number; -1 is what says that there is
            // no partner and no switch.
            put(bcp::kPartner, -1, s);
            put(bcp::kSwitch, -1, s);
        }
        level.view_position = {f(20), f(20), f(10), f(1)};
        // Barrier A's links name the two levers; B names none.
        grow(kBarrierA);
        grow(kBarrierB);
        for (uint64_t k = 0; k < 4; ++k) {
            // Barrier A gets the links 3, 4, -1 and -1, barrier B gets -1, -2, -3 and 99. Links
            // that name nothing count as passed, so B shuts down on its first running tick unless
            // hold_b is called.
            put(bap::kLinks + 4 * k, k < 2 ? int32_t(kLinkA + k) : -1, kBarrierA);
            put(bap::kLinks + 4 * k, k == 3 ? 99 : -1 - int32_t(k), kBarrierB);
        }
    }
    // Has to come before the links are written, since the records start with blocks of only 4
    // bytes.
    void grow(uint64_t s) { level.table.records[s].pvars.resize(bap::kBlock, 0); }
    MobyRecord& m(uint64_t s) { return level.table.records[s]; }
    void put(uint64_t at, int32_t v, uint64_t s) { pvar_write_u32(level.table, s, at, uint32_t(v)); }
    int32_t get(uint64_t at, uint64_t s) { return int32_t(pvar_read_u32(level.table, s, at)); }
    float intensity(uint64_t s = kBarrierA) { return pvar_read_word(level.table, s, bap::kIntensity).to_host(); }
    uint16_t hits(uint64_t s = kBarrierA) { return pvar_read_u16(level.table, s, bap::kHeroHits); }
    // The frame number goes up with each call, not with each simulated tick: ticking two units in
    // a row gives them consecutive frames.
    void tick(uint64_t s, uint64_t row = 565) {
        ServicesContext ctx = level.context(frame++);
        unit_routines()[row](ctx, s);
    }
    void curtain_tick(uint64_t s) { tick(s, 567); }
    // The beam draws queued, as (registry row, moby).
    std::vector<std::pair<uint32_t, uint64_t>> draws() {
        std::vector<std::pair<uint32_t, uint64_t>> out;
        for (const DeferredCall& c : level.game.deferred.calls)
            if (c.kind == deferred_kind::kBatches) out.push_back({c.value, c.argument});
        return out;
    }
    // Barrier B (links naming nothing) kept out of its switch test by a
    // link to a lever that never turns.
    void hold_b() { put(bap::kLinks, int32_t(kLinkA), kBarrierB); }
};

TEST(RirizBarrierUnit, SetupResetsTheSharedCountersAndTakesHits) {
    BarrierRig rig;
    // Values that setup cannot leave by accident, so the check below shows that the shared
    // counters were really reset.
    rig.level.game.barrier_beams.counters = {5, 5, 5, 5};
    // Cuts the block back to 4 bytes, to see that setup grows it to its full size.
    rig.m(kBarrierA).pvars.resize(4);
    rig.tick(kBarrierA);
    const MobyRecord& a = rig.m(kBarrierA);
    EXPECT_EQ(a.state, 1);
    EXPECT_EQ(a.pvars.size(), bap::kBlock);
    EXPECT_EQ(a.flags & 0x4000, 0x4000);
    EXPECT_EQ(rig.get(bap::kHumVoice, kBarrierA), -1);
    EXPECT_EQ(rig.level.game.barrier_beams.counters, (std::array<int32_t, 4>{0, 11, 23, 34}));
    EXPECT_EQ(unit_registry()[565].name, std::string_view("U228 1035"));
    EXPECT_EQ(unit_registry()[567].name, std::string_view("U245 1123"));
}

TEST(RirizBarrierUnit, FadesInWithinReachOfTheCameraAndOutBeyondItDrawingWhileLit) {
    BarrierRig rig;
    rig.tick(kBarrierA);
    int lit_ticks = 0;
    for (int t = 1; t <= 30; ++t) {
        rig.level.game.deferred.calls.clear();
        rig.tick(kBarrierA);
        // The comparison is exact, so the fade has to end on 1.0 itself and not merely near it.
        // The setup tick is not counted and adds nothing to the fade.
        if (rig.intensity() == 1.0f && lit_ticks == 0) lit_ticks = t;
        ASSERT_EQ(rig.draws().size(), 1u) << t;
        EXPECT_EQ(rig.draws()[0], (std::pair<uint32_t, uint64_t>{566, kBarrierA}));
    }
    EXPECT_EQ(lit_ticks, 30) << "0 to 1 in 30 ticks";
    EXPECT_EQ(rig.m(kBarrierA).state, 1) << "the levers have not turned";
    // 47.9 away still lit; 48 away it fades.
    rig.level.view_position = {f(20), f(20 + 47.9f), f(10), f(1)};
    rig.tick(kBarrierA);
    EXPECT_EQ(rig.intensity(), 1.0f);
    // The camera differs from the barrier in y only, so 68 - 20 = 48 is the distance, and the
    // limit itself is already out of reach.
    rig.level.view_position = {f(20), f(68), f(10), f(1)};
    int dark = 0;
    // One tick more than the fade needs, so that the absence of a draw is seen both on the tick
    // that reaches zero and on the one after.
    for (int t = 1; t <= 31; ++t) {
        rig.level.game.deferred.calls.clear();
        rig.tick(kBarrierA);
        if (rig.intensity() == 0.0f) {
            if (dark == 0) dark = t;
            EXPECT_TRUE(rig.draws().empty()) << t;
        } else {
            EXPECT_EQ(rig.draws().size(), 1u) << t;
        }
    }
    EXPECT_EQ(dark, 30);
    // A full queue drops the draw.
    rig.level.view_position = {f(20), f(20), f(10), f(1)};
    // Fills the queue to 64 calls. The camera is back in reach, so the intensity rises and a draw
    // would be due; the unchanged size shows that it was dropped.
    rig.level.game.deferred.calls.resize(64);
    rig.tick(kBarrierA);
    EXPECT_EQ(rig.level.game.deferred.calls.size(), 64u);
}

TEST(RirizBarrierUnit, SpinsPhasesAndStepsTheSharedBeamsOncePerBarrier) {
    BarrierRig rig;
    rig.hold_b();
    // Both setups run before the first step, since a setup resets the shared counters and would
    // undo steps already made.
    rig.tick(kBarrierA);
    rig.tick(kBarrierB);
    rig.level.game.console_globals[kBarrierPhaseWord] = std::bit_cast<uint32_t>(0.98f);
    rig.m(kBarrierA).rotation.x = f(3.1410f);
    rig.tick(kBarrierA);
    // One step: beam 0 laid anew (45), the others one down.
    EXPECT_EQ(rig.level.game.barrier_beams.counters, (std::array<int32_t, 4>{45, 10, 22, 33}));
    // Barrier B is far out of the camera's reach and still steps the shared set, so the beams'
    // speed depends on the number of running barriers and not on which of them are lit.
    rig.tick(kBarrierB);
    EXPECT_EQ(rig.level.game.barrier_beams.counters, (std::array<int32_t, 4>{44, 9, 21, 32}));
    // The phase wraps past 1.0 and the spin past pi.
    const float phase = std::bit_cast<float>(rig.level.game.console_globals.at(kBarrierPhaseWord));
    // Two barriers add to the phase: 0.98 + 0.0333 wraps to 0.0133, and the second step brings it
    // to 0.0467.
    EXPECT_NEAR(phase, 0.98f + 2 * 0.033333335f - 1.0f, 1e-6f);
    // The rotation is the barrier's own and moves once: 3.1410 + 0.00145 = 3.14245 passes pi and
    // becomes -3.14073.
    EXPECT_NEAR(rig.m(kBarrierA).rotation.x.to_host(), 3.1410f + 0.0014544411f - 2 * 3.14159274f, 1e-6f);
    EXPECT_EQ(rig.m(kBarrierA).shadow_size.to_host(), 1.75f * 2.0f);
}

// Places a victim on either side of an unrotated barrier, half a unit out and 2.25 below its
// position. The push must point away from the barrier on both sides, which is why its x changes
// sign between the cases.
TEST(RirizBarrierUnit, SegmentsBelowHurtWhatCrossesThemPushedOutward) {
    struct Case {
        const char* what;
        float x;
        float push_x;
    };
    const Case cases[] = {{"the first side (heading)", 20.5f, 0.5f}, {"the second side (heading + pi)", 19.5f, -0.5f}};
    for (const Case& c : cases) {
        BarrierRig rig;
        MobyRecord& v = rig.m(7);
        v.class_id = kHittable;
        v.state = 0;
        v.flags = 0x4000;
        v.position = {f(c.x), f(20), f(7.75f), f(1)};
        v.scale = ps2::kOne;
        v.kept_in_grid = 1;
        // The bounds repeat the position in 1024ths, with a radius of one unit. They have to agree
        // with the position, and the grid is built only after both are set.
        v.bounds = {f(c.x * 1024.0f), f(20 * 1024.0f), f(7.75f * 1024.0f), f(1024.0f)};
        v.matrix = {ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, {}};
        rig.level.build_grid();
        rig.tick(kBarrierA);
        rig.tick(kBarrierA);
        const std::optional<uint8_t> e = damage_current_entry(rig.level.table, rig.level.game.damage_table, 7);
        ASSERT_TRUE(e) << c.what;
        const DamageRecord& d = rig.level.game.damage_table.records[*e];
        EXPECT_EQ(d.source, kBarrierA) << c.what;
        EXPECT_EQ(d.source_kind, 1u);
        EXPECT_EQ(d.hit_kind, 0x10001);
        EXPECT_EQ(d.strength.to_host(), 5.0f);
        EXPECT_NEAR(d.direction.x.to_host(), c.push_x, 1e-6f) << c.what;
        EXPECT_NEAR(d.direction.y.to_host(), 0.0f, 1e-6f);
        // The segment runs along y through the sphere's middle, 2.25 below.
        EXPECT_NEAR(d.hit_point.x.to_host(), c.x, 1e-4f) << c.what;
        EXPECT_NEAR(d.hit_point.z.to_host(), 7.75f, 1e-4f) << c.what;
        // Out of the camera's reach nothing is tested.
        BarrierRig far;
        far.m(7) = v;
        far.level.build_grid();
        // 70 units from the barrier, well past the 48 where it goes dark. The victim and its place
        // are the same, so only the camera's distance differs.
        far.level.view_position = {f(20), f(90), f(10), f(1)};
        far.tick(kBarrierA);
        far.tick(kBarrierA);
        EXPECT_FALSE(damage_current_entry(far.level.table, far.level.game.damage_table, 7)) << c.what;
    }
}

TEST(RirizBarrierUnit, TheHeroStandingOnItIsPushedTowardHisSide) {
    // The barrier's first axis (0.6, 0.8, 0); the hero 5 along it, or
    // against it with a sideways step that alone would point the other way.
    for (const float side : {1.0f, -1.0f}) {
        BarrierRig rig;
        rig.tick(kBarrierA);
        // The extra (1.6, -1.2) is at right angles to the axis, as 1.6 * 0.6 - 1.2 * 0.8 = 0. For
        // side -1 the offset is (-1.4, -5.2) and its product with the axis is -0.84 - 4.16 = -5,
        // so the sign of that product gives the side.
        const float hx = 20.0f + side * 3.0f + 1.6f, hy = 20.0f + side * 4.0f - 1.2f;
        rig.m(0).position = {f(hx), f(hy), f(11), f(1)};
        rig.level.hero.position = rig.m(0).position;
        // Contact is read from the hero's ground-hit fields and not from his position, which here
        // is more than 5 units from the barrier.
        rig.level.hero.ground_hit_kind = 1;
        rig.level.hero.ground_hit_moby = kBarrierA;
        rig.m(kBarrierA).matrix[0] = f(0.6f);
        rig.m(kBarrierA).matrix[1] = f(0.8f);
        rig.m(kBarrierA).matrix[2] = f(0.0f);
        rig.m(kBarrierA).matrix[3] = f(0.25f);
        rig.m(kBarrierA).matrix[6] = f(0.5f);
        rig.tick(kBarrierA);
        const std::optional<uint8_t> e = damage_current_entry(rig.level.table, rig.level.game.damage_table, 0);
        ASSERT_TRUE(e) << side;
        const DamageRecord& d = rig.level.game.damage_table.records[*e];
        EXPECT_EQ(d.direction.x.to_host(), side * 0.6f);
        EXPECT_EQ(d.direction.y.to_host(), side * 0.8f);
        EXPECT_EQ(d.direction.z.to_host(), 0.0f);
        // The fourth lane is taken over from the matrix without the side's sign: it is 0.25 in
        // both cases, while x and y turn round.
        EXPECT_EQ(d.direction.w.to_host(), 0.25f);
        EXPECT_EQ(d.strength.to_host(), 5.0f);
        EXPECT_EQ(rig.hits(), 1u) << "the contact counts as a hit";
        EXPECT_EQ(pvar_read_u16(rig.level.table, kBarrierA, bap::kHitCooldown), 30u);
    }
}

// A hit the barrier took: a record naming it with the given flags and kind.
void barrier_struck(BarrierRig& rig, int32_t flags, uint64_t kind) {
    HitTemplate h;
    h.source_kind = kind;
    h.hit_kind = flags;
    h.strength = f(1.0f);
    damage_submit(rig.level.table, rig.level.game.damage_table, kBarrierA, h);
}

// A hit counts if its flags share a bit with 0x33 and its kind is not 2. 0x10004 fails, since 0x04
// & 0x33 is 0. Hits that do not count are still taken off the barrier, leaving its slot at 255.
TEST(RirizBarrierUnit, HitsOutsideTheCooldownCountAndTheThirdAsksForHelp) {
    struct Case {
        const char* what;
        int32_t flags;
        uint64_t kind;
        bool counts;
    };
    const Case cases[] = {
        {"a blow (bit 0x1)", 0x1, 1, true},       {"bit 0x20", 0x20, 3, true},
        {"kind 2 never counts", 0x1, 2, false}, {"no bit of 0x33", 0x10004, 1, false},
    };
    for (const Case& c : cases) {
        BarrierRig rig;
        rig.tick(kBarrierA);
        barrier_struck(rig, c.flags, c.kind);
        rig.tick(kBarrierA);
        EXPECT_EQ(rig.hits(), c.counts ? 1u : 0u) << c.what;
        EXPECT_EQ(rig.m(kBarrierA).damage_slot, 255) << c.what;
    }
    BarrierRig rig;
    rig.level.game.help_state.help_table = std::make_shared<std::vector<uint16_t>>(300, 0);
    rig.tick(kBarrierA);
    for (int hit = 0; hit < 2; ++hit) {
        barrier_struck(rig, 1, 1);
        rig.tick(kBarrierA);
        // Within the 30 frames nothing counts.
        for (int t = 0; t < 29; ++t) {
            barrier_struck(rig, 1, 1);
            rig.tick(kBarrierA);
        }
        EXPECT_EQ(rig.hits(), hit + 1u);
    }
    EXPECT_EQ(rig.level.game.help_state.reset_word, -1);
    // The third, while help is busy: no request until it is free.
    rig.level.game.help_state.busy = 1;
    barrier_struck(rig, 1, 1);
    rig.tick(kBarrierA);
    EXPECT_EQ(rig.hits(), 3u);
    EXPECT_EQ(rig.level.game.help_state.reset_word, -1);
    rig.level.game.help_state.busy = 0;
    rig.tick(kBarrierA);
    EXPECT_EQ(rig.level.game.help_state.reset_word, kBarrierHelpText);
    EXPECT_EQ(rig.level.game.help_state.pending_index, kBarrierHelpEntry);
    // Once the entry has been shown, hits are no longer counted.
    rig.level.game.help_state.reset_word = -1;
    HintSlot shown = help_record_slot(rig.level.game, kBarrierHelpEntry);
    shown.shown = 1;
    help_record_store(rig.level.game, kBarrierHelpEntry, shown);
    // 40 ticks outlast the cooldown of 30, so the hit below is ignored because the entry was shown
    // and for no other reason.
    for (int t = 0; t < 40; ++t) rig.tick(kBarrierA);
    barrier_struck(rig, 1, 1);
    rig.tick(kBarrierA);
    EXPECT_EQ(rig.hits(), 3u);
    EXPECT_EQ(rig.level.game.help_state.reset_word, -1);
    EXPECT_NE(rig.m(kBarrierA).damage_slot, 255) << "the slot is left for others once the entry was shown";
}

// A link passes if it names no moby, if it names a lever (class 1302) in state 2, or if it names
// another class with a nonzero scene_state. The help entry is counted only when no link names a
// lever, so a lever beside a switch leaves it at 0.
TEST(RirizBarrierUnit, ShutsDownWhenEveryLinkReportsAndCountsTheHelpEntryWithoutLevers) {
    struct Case {
        const char* what;
        std::array<int32_t, 4> links;
        std::array<uint16_t, 2> classes;
        // A lever is judged by its state alone: in the third case both levers carry a signal, yet
        // the one in state 1 keeps the barrier running.
        std::array<uint8_t, 2> states, signals;
        bool shuts;
        int16_t count;
    };
    const Case cases[] = {
        {"no link names a moby", {-1, -7, 99, 1000}, {1302, 1302}, {1, 1}, {0, 0}, true, 1},
        {"levers in state 2", {3, 4, -1, -1}, {1302, 1302}, {2, 2}, {0, 0}, true, 0},
        {"one lever still in state 1", {3, 4, -1, -1}, {1302, 1302}, {2, 1}, {1, 1}, false, 0},
        {"signalled switches", {-1, 3, -1, 4}, {77, 78}, {1, 1}, {1, 9}, true, 1},
        {"one switch unsignalled", {3, 4, -1, -1}, {77, 78}, {1, 1}, {1, 0}, false, 0},
        {"a lever and a switch", {3, 4, -1, -1}, {1302, 78}, {2, 0}, {0, 1}, true, 0},
    };
    for (const Case& c : cases) {
        BarrierRig rig;
        for (uint64_t k = 0; k < 4; ++k) rig.put(bap::kLinks + 4 * k, c.links[k], kBarrierA);
        for (uint64_t k = 0; k < 2; ++k) {
            rig.m(kLinkA + k).class_id = c.classes[k];
            rig.m(kLinkA + k).state = c.states[k];
            rig.m(kLinkA + k).scene_state = c.signals[k];
        }
        rig.tick(kBarrierA);
        // Taken after the setup tick, so the event checked below must come from the tick that
        // shuts the barrier down.
        const uint64_t events = rig.level.game.moby_events.size();
        rig.tick(kBarrierA);
        const MobyRecord& a = rig.m(kBarrierA);
        EXPECT_EQ(a.state, c.shuts ? 2 : 1) << c.what;
        const HintSlot entry = help_record_slot(rig.level.game, kBarrierHelpEntry);
        EXPECT_EQ(entry.shown, c.count) << c.what;
        if (!c.shuts) continue;
        EXPECT_EQ(a.kept_in_grid, 0) << c.what;
        EXPECT_EQ(rig.get(bap::kHumVoice, kBarrierA), -1) << c.what;
        EXPECT_EQ(entry.level_mask & 0x80000000u, 0x80000000u) << c.what;
        ASSERT_GT(rig.level.game.moby_events.size(), events);
        EXPECT_EQ(rig.level.game.moby_events.back().sound, 1) << c.what;
    }
    // An entry switched off stays off.
    BarrierRig off;
    // The other two links are -1 already, so this barrier shuts down without levers, the case that
    // would otherwise raise the count.
    off.put(bap::kLinks, -1, kBarrierA);
    off.put(bap::kLinks + 4, -1, kBarrierA);
    HintSlot s = help_record_slot(off.level.game, kBarrierHelpEntry);
    s.shown = -1;
    help_record_store(off.level.game, kBarrierHelpEntry, s);
    off.tick(kBarrierA);
    off.tick(kBarrierA);
    EXPECT_EQ(help_record_slot(off.level.game, kBarrierHelpEntry).shown, -1);
}

// The voice kept in the pvars is what prevents a second start and what the release needs at the
// end. Setup leaves it at -1, the first running tick fills it, and shut-down releases it and puts
// -1 back.
TEST(RirizBarrierUnit, TheHumIsKeptAndStoppedAtShutDown) {
    BarrierRig rig;
    rig.tick(kBarrierA);
    rig.tick(kBarrierA);
    const int32_t voice = rig.get(bap::kHumVoice, kBarrierA);
    ASSERT_GE(voice, 0);
    rig.tick(kBarrierA);
    EXPECT_EQ(rig.get(bap::kHumVoice, kBarrierA), voice) << "still playing: not started again";
    rig.m(kLinkA).state = 2;
    rig.m(kLinkB).state = 2;
    rig.tick(kBarrierA);
    EXPECT_EQ(rig.get(bap::kHumVoice, kBarrierA), -1);
    ASSERT_FALSE(rig.level.rig->sound.releases.empty());
    EXPECT_EQ(rig.level.rig->sound.releases.back(), (std::pair<uint32_t, uint32_t>{uint32_t(voice), kBarrierA}));
    // Without a sound provider the hum is asked for only while none is kept.
    BarrierRig quiet;
    // With no provider no voice is returned, so the field has to stay at -1 and must not keep an
    // unusable number.
    quiet.level.with_providers = false;
    quiet.tick(kBarrierA);
    quiet.tick(kBarrierA);
    EXPECT_EQ(quiet.get(bap::kHumVoice, kBarrierA), -1);
}

TEST(RirizBarrierUnit, TheBurstThrowsTwentySparksAlongEachOfNineLinesThenTheBarrierGoes) {
    BarrierRig rig;
    rig.tick(kBarrierA);
    // Sets state 2 by hand to reach the burst without turning levers. The burst takes one tick and
    // leads to state 3, whose tick removes the barrier.
    rig.m(kBarrierA).state = 2;
    rig.m(kBarrierA).rotation = {f(0.3f), f(0), f(0.7f), f(0)};
    // Saved after setup and before the burst, so the 180 * 8 = 1440 steps replayed below are the
    // burst's alone. A draw added or left out for any spark makes the seeds differ.
    uint32_t seed = rig.level.seed;
    rig.tick(kBarrierA);
    EXPECT_EQ(rig.m(kBarrierA).state, 3);
    const auto& sparks = rig.level.rig->particles.type60;
    ASSERT_EQ(sparks.size(), 180u);
    // Eight generator steps a spark (the offset, colour, size, life, three
    // for the direction, the byte).
    for (int i = 0; i < 180 * 8; ++i) seed = rand_step(seed);
    EXPECT_EQ(rig.level.seed, seed);
    // Line 0 runs through the position along row 1 of the barrier's frame.
    const BarrierFrame frame = beam_frame_matrix({f(0.3f), f(0), f(0.7f)}, 1.5f, {ps2::kZero, ps2::kZero, ps2::kZero});
    // Row 1 carries the 1.5 scale, so dividing by its length gives t in world units. The second
    // check, that the whole distance equals |t|, shows that the spark lies on the line with no
    // sideways offset.
    const float len = std::sqrt(frame[1][0] * frame[1][0] + frame[1][1] * frame[1][1] + frame[1][2] * frame[1][2]);
    for (int k = 0; k < 20; ++k) {
        const float dx = sparks[k].position.x.to_host() - 20.0f, dy = sparks[k].position.y.to_host() - 20.0f,
                    dz = sparks[k].position.z.to_host() - 10.0f;
        const float t = (dx * frame[1][0] + dy * frame[1][1] + dz * frame[1][2]) / len;
        EXPECT_LE(std::fabs(t), 2.5f) << k;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), std::fabs(t), 1e-4f) << k;
        const float size = sparks[k].size.to_host();
        EXPECT_TRUE(size >= 0.125f && size < 0.333f) << k;
        EXPECT_TRUE(sparks[k].ints[1] >= 30 && sparks[k].ints[1] <= 59) << k;
        EXPECT_TRUE(sparks[k].ints[2] >= 0 && sparks[k].ints[2] <= 254) << k;
        // Between the two colours: only the red byte differs.
        EXPECT_EQ(uint32_t(sparks[k].ints[0]) & 0xffffff00u, 0x80802000u) << k;
        EXPECT_TRUE((sparks[k].ints[0] & 0xff) >= 0x20 && (sparks[k].ints[0] & 0xff) <= 0x80) << k;
    }
    rig.tick(kBarrierA);
    EXPECT_GE(rig.m(kBarrierA).state, 128) << "despawned";
}

// A curtain goes from setup (0) to waiting (1) or straight to active (2), then to its burst (3)
// and its end (4). It waits only while its partner is a curtain that has not shut down; a missing
// index or another class counts as gone, so the wait cannot hang on a partner that does not exist.
TEST(RirizBeamCurtain, WaitsOutOfTheGridForItsPartnerThenBurnsItsEdges) {
    struct Case {
        const char* what;
        int32_t partner;
        uint16_t partner_class;
        uint8_t partner_state;
        uint8_t after_setup, after_wait;
    };
    const Case cases[] = {
        {"no partner: active at once", -1, 1123, 0, 2, 2},
        {"partner running", int32_t(kCurtainB), 1123, 2, 1, 1},
        {"partner shut down (state 3)", int32_t(kCurtainB), 1123, 3, 1, 2},
        {"partner of another class", int32_t(kCurtainB), 77, 0, 1, 2},
        {"partner index past the table", 500, 1123, 0, 1, 2},
    };
    for (const Case& c : cases) {
        BarrierRig rig;
        rig.put(bcp::kPartner, c.partner, kCurtainA);
        rig.curtain_tick(kCurtainA);
        MobyRecord& a = rig.m(kCurtainA);
        EXPECT_EQ(a.state, c.after_setup) << c.what;
        EXPECT_EQ(a.scale.to_host(), 10.0f);
        EXPECT_EQ(a.kept_in_grid, c.after_setup == 1 ? 0 : 1) << c.what;
        // The third counter of the curtain's own set, stored in its pvars; setup gives it the same
        // starting values as the shared set.
        EXPECT_EQ(rig.get(bcp::kCounters + 8, kCurtainA), 23);
        // The partner is changed only after the setup tick, so the state after setup depends on
        // the partner index and the state after the wait on the partner itself.
        rig.m(kCurtainB).class_id = c.partner_class;
        rig.m(kCurtainB).state = c.partner_state;
        rig.curtain_tick(kCurtainA);
        EXPECT_EQ(a.state, c.after_wait) << c.what;
        if (c.after_setup == 1 && c.after_wait == 2) {
            EXPECT_EQ(a.kept_in_grid, 1) << c.what;
        }
    }
    // Active: a moby on the second edge (y - 1.75, z + 0.5) is hurt, no push, no count.
    BarrierRig rig;
    MobyRecord& v = rig.m(7);
    v.class_id = kHittable;
    v.state = 0;
    v.flags = 0x4000;
    // The curtain stands at (40, 40, 2), so this is 3 units along the edge from its middle, at y
    // 38.25 and z 2.5. A hit here shows that the edge runs along x.
    v.position = {f(37), f(38.25f), f(2.5f), f(1)};
    v.scale = ps2::kOne;
    v.kept_in_grid = 1;
    v.bounds = {f(37 * 1024.0f), f(38.25f * 1024.0f), f(2.5f * 1024.0f), f(1024.0f)};
    v.matrix = {ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, {}};
    rig.level.build_grid();
    rig.curtain_tick(kCurtainA);
    rig.curtain_tick(kCurtainA);
    const std::optional<uint8_t> e = damage_current_entry(rig.level.table, rig.level.game.damage_table, 7);
    ASSERT_TRUE(e);
    const DamageRecord& d = rig.level.game.damage_table.records[*e];
    EXPECT_NEAR(d.hit_point.y.to_host(), 38.25f, 1e-4f) << "the edge runs along x, 1.75 aside";
    EXPECT_NEAR(d.hit_point.z.to_host(), 2.5f, 1e-4f);
    // 0x10000 has no bit of 0x33, the mask by which a barrier counts hits, whereas the barrier's
    // own 0x10001 does.
    EXPECT_EQ(d.hit_kind, 0x10000);
    EXPECT_EQ(d.strength.to_host(), 6.0f);
    EXPECT_EQ(d.direction, Ps2Vec{});
    EXPECT_EQ(d.direction_present, 0u);
}

TEST(RirizBeamCurtain, StepsItsOwnBeamsDrawsNearTheCameraAndShutsDownBySwitch) {
    BarrierRig rig;
    rig.put(bcp::kSwitch, int32_t(kLinkA), kCurtainA);
    // 47 units from the curtain; moving the camera to y 88 below makes it 48, where the draw
    // stops, the same limit as the barrier's.
    rig.level.view_position = {f(40), f(87), f(2), f(1)};
    rig.curtain_tick(kCurtainA);
    // Makes the shared set fresh after setup, so the comparison below shows that the curtain's
    // step leaves it untouched.
    rig.level.game.barrier_beams = BeamSet{};
    rig.curtain_tick(kCurtainA);
    const BeamSet own = beam_set_read(rig.m(kCurtainA).pvars);
    EXPECT_EQ(own.counters, (std::array<int32_t, 4>{45, 10, 22, 33}));
    // Beam 0 laid along x over 9.5 units.
    EXPECT_EQ(own.points[0][0][0], -4.75f);
    EXPECT_EQ(own.points[0][0][1], 0.0f);
    EXPECT_EQ(rig.level.game.barrier_beams, BeamSet{}) << "the shared set is the barriers'";
    ASSERT_EQ(rig.draws().size(), 1u);
    EXPECT_EQ(rig.draws()[0], (std::pair<uint32_t, uint64_t>{568, kCurtainA}));
    rig.level.view_position = {f(40), f(88), f(2), f(1)};
    rig.level.game.deferred.calls.clear();
    rig.curtain_tick(kCurtainA);
    EXPECT_TRUE(rig.draws().empty());
    // A switch that names nothing keeps it running; a signalled one shuts it.
    rig.put(bcp::kSwitch, 4000, kCurtainA);
    rig.curtain_tick(kCurtainA);
    EXPECT_EQ(rig.m(kCurtainA).state, 2);
    rig.put(bcp::kSwitch, int32_t(kLinkA), kCurtainA);
    // This moby is a lever still in state 1. The curtain goes by scene_state for it, although a
    // barrier would look at the state.
    rig.m(kLinkA).scene_state = 1;
    rig.curtain_tick(kCurtainA);
    EXPECT_EQ(rig.m(kCurtainA).state, 3);
    EXPECT_EQ(rig.m(kCurtainA).kept_in_grid, 0);
    EXPECT_EQ(rig.get(bcp::kHumVoice, kCurtainA), -1);
    // The burst comes on the tick after the shut-down, as in the barrier, but it ends in state 4
    // and the curtain is not removed.
    rig.curtain_tick(kCurtainA);
    EXPECT_EQ(rig.m(kCurtainA).state, 4);
    const auto& sparks = rig.level.rig->particles.type60;
    ASSERT_EQ(sparks.size(), 200u);
    // Level n's sparks sit at height z + 0.6 + 1.7 n, spread along x up to 7.125.
    for (uint64_t k = 0; k < 200; ++k) {
        // The whole-number division k / 50 gives the level: spark 120 is on level 2, at 2.6 + 3.4
        // = 6.0.
        EXPECT_NEAR(sparks[k].position.z.to_host(), 2.6f + 1.7f * float(k / 50), 1e-5f) << k;
        EXPECT_LE(std::fabs(sparks[k].position.x.to_host() - 40.0f), 7.125f) << k;
        EXPECT_NEAR(sparks[k].position.y.to_host(), 40.0f, 1e-5f) << k;
    }
    const uint32_t seed = rig.level.seed;
    rig.curtain_tick(kCurtainA);
    EXPECT_EQ(rig.m(kCurtainA).state, 4);
    EXPECT_EQ(rig.level.seed, seed) << "state 4 does nothing";
}

// ---- Headless ----------------------------------------------------------------------

// Two barriers (A near the camera with two levers, B far with a lever),
// a curtain waiting for its partner, the partner with a switch; the camera
// walks away and back, the levers turn at ticks 200 and 260, B's lever at
// 330, the switch at 420; 600 ticks, the queue emptied every tick.
struct BarrierUnitsRun {
    BarrierRig rig;
    BarrierUnitsRun() {
        // Barrier B ends up with the links 3, 8, -3 and 99. It needs lever A (tick 200) and moby 8
        // (tick 330), so it outlives barrier A, which shuts down at 260, and steps the shared set
        // alone afterwards.
        rig.put(bap::kLinks, int32_t(kLinkA), kBarrierB);
        rig.m(kBarrierB).position = {f(60), f(20), f(10), f(1)};
        rig.m(8).class_id = 1302;
        rig.m(8).state = 1;
        rig.put(bap::kLinks + 4, 8, kBarrierB);
        rig.put(bcp::kPartner, int32_t(kCurtainB), kCurtainA);
        // Slot 7 has a class other than the levers' and works by its scene_state. Curtain A keeps
        // its switch at -1, so once started it runs to the end.
        rig.put(bcp::kSwitch, 7, kCurtainB);
        rig.m(7).class_id = 55;
        rig.m(7).state = 1;
        rig.m(kCurtainA).position = {f(10), f(30), f(9), f(1)};
        rig.m(kCurtainB).position = {f(30), f(30), f(9), f(1)};
        rig.m(kCurtainB).rotation = {f(0), f(0), f(1.1f), f(0)};
    }
    void tick(uint64_t t) {
        rig.level.game.deferred.calls.clear();
        // The camera walks 0.4 a tick and starts over after 150 ticks. At step 120 it is 48 from
        // barrier A, so A fades out near the end of a walk and in again at the next; from tick 300
        // the camera stays put.
        const float y = t < 300 ? 20.0f + 0.4f * float(t % 150) : 20.0f;
        rig.level.view_position = {f(20), f(y), f(10), f(1)};
        if (t == 200) rig.m(kLinkA).state = 2;
        if (t == 260) rig.m(kLinkB).state = 2;
        if (t == 330) rig.m(8).state = 2;
        if (t == 420) rig.m(7).scene_state = 1;
        for (uint64_t s : {kBarrierA, kBarrierB})
            if (rig.m(s).state < 128) rig.tick(s);
        // Curtain A is ticked before its partner. B reaches state 3 at tick 420, A sees that at
        // 421 and becomes active, and only then does B's burst move it on to 4.
        for (uint64_t s : {kCurtainA, kCurtainB}) rig.curtain_tick(s);
    }
};

// Covers the whole pvar block of each moby, so the curtains' own beams, the hit counts and the
// voices are pinned too. The spark velocities are checked nowhere else.
void barrier_units_digest(Digest& d, const std::unique_ptr<BarrierUnitsRun>& r) {
    const GameState& g = r->rig.level.game;
    for (const MobyRecord& m : r->rig.level.table.records)
        d.add(m.state, m.kept_in_grid, m.rotation, m.scale, m.shadow_size, m.flags, m.damage_slot, m.pvars);
    d.add(g.barrier_beams.deltas, g.barrier_beams.points, g.barrier_beams.counters);
    for (const DeferredCall& c : g.deferred.calls) d.add(c.kind, c.value, c.argument);
    for (const auto& [address, word] : g.console_globals) d.add(address, word);
    for (const auto& s : r->rig.level.rig->particles.type60) d.add(s.size, s.position, s.velocity, s.ints);
    d.add(g.moby_events.size(), r->rig.level.seed);
}

// Pinned digests for the 600-tick run. Changing the order in which units are ticked, the draws
// they make, or the fields the digest adds changes these values.
const test::GoldenDigests kBarrierUnitGoldens[] = {
    {"RirizBarrierUnits", 600, 0xd4d394eccfd49c80,
     {0xe50bbd3ac0e6d967, 0x397676b8bf0093ba, 0x8bcbc97bb0650e9a, 0xdf09d0bdc3076664, 0x7d05edbc9000a2ab,
      0x6e081704abd5e8b3, 0xc1ca24babeb3aeb6, 0xa32aa4739f2af811, 0x4da17f1ec1c81b84, 0x5b68790c070a7fa2,
      0xdabe64149e0c0d29}},
};

TEST(RirizBarrierUnitsHeadless, RunsToShutDownRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<BarrierUnitsRun>(); };
    const auto tick = [](std::unique_ptr<BarrierUnitsRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, barrier_units_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, barrier_units_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kBarrierUnitGoldens, "RirizBarrierUnits", digests));
    EXPECT_GT(test::distinct_digests(digests), 400u);
    // run_headless hands back digests only, so a third run is stepped by hand to look at the
    // states at the end.
    auto run = build();
    for (uint64_t t = 0; t < 600; ++t) run->tick(t);
    EXPECT_GE(run->rig.m(kBarrierA).state, 128);
    EXPECT_GE(run->rig.m(kBarrierB).state, 128);
    EXPECT_EQ(run->rig.m(kCurtainA).state, 2) << "its partner shut down: running";
    EXPECT_EQ(run->rig.m(kCurtainB).state, 4);
}

}  // namespace
}  // namespace qz::game
