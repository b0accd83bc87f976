// The fleet's floating mine and exit exhaust. The mine: the drawn start
// phase, the bob against a plainly written model, which hits and contacts
// set it off (another mine's never), the 150-spark burst only on contact
// with its floor height over land, water body and water plane, the blast
// reaching nobody. The exhaust: its start, and the third actor's motion
// effect only in scenes 0 and 2 with three actors or more. The registry
// rows; a headless run of mines and the exhaust, pinned.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/exhaust.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/mine.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_fakes.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace fmp = fleet_mine_pvar;
namespace fms = fleet_mine_state;

// Rows count from 1, so kFmtMines is both the number of mines and the row of the last one.
constexpr uint64_t kFmtFirstMine = 1, kFmtMines = 3, kFmtOther = 4, kFmtExhaust = 5;
constexpr uint16_t kFmtOtherClass = 99;

// Mines (class 835) in rows 1-3 at (10 k, 20, 5), a class-99 moby in row 4,
// the exhaust (class 1562) in row 5; the hero far away.
struct FleetMineRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(5, 2);
    uint64_t frame = 1;
    // Every row starts in state 0 with an empty pvar block and damage slot 255, which stands for
    // no hit. A unit's first tick is therefore its start, and a mine has to size its own block
    // there.
    FleetMineRig() {
        for (uint64_t k = 1; k <= 5; ++k) {
            MobyRecord& m = level.table[k];
            m.class_id = k <= kFmtMines ? kFleetMineClass : k == kFmtOther ? kFmtOtherClass : kFleetExhaustClass;
            m.state = 0;
            m.pvars.clear();
            m.damage_slot = 255;
            m.position = {f(10.0f * static_cast<float>(k)), f(20.0f), f(5.0f), f(1.0f)};
        }
        level.hero.position = {f(500.0f), f(500.0f), f(0.0f), f(1.0f)};
    }
    MobyRecord& m(uint64_t row = kFmtFirstMine) { return level.table[row]; }
    float pf(uint64_t row, uint64_t at) const { return pvar_read_word(level.table, row, at).to_host(); }
    // Each call is a new frame, even when two calls serve different rows. A row that isn't the
    // exhaust goes to the mine's routine, so row 4 must not be ticked through here.
    void tick(uint64_t row = kFmtFirstMine) {
        ServicesContext ctx = level.context(frame++);
        if (level.table[row].class_id == kFleetExhaustClass) fleet_exhaust_update(ctx, row);
        else fleet_mine_update(ctx, row);
    }
    // The hit is written to record 0 of the damage table and the target's slot is pointed at it. A
    // second call overwrites the first, so only one hit can be pending at a time.
    void hit(uint64_t row, int32_t kind, uint64_t source_kind, uint64_t source) {
        DamageRecord rec;
        rec.target = row;
        rec.source_kind = source_kind;
        rec.source = source;
        rec.hit_kind = kind;
        rec.strength = f(1.0f);
        level.game.damage_table.records.at(0) = rec;
        m(row).damage_slot = 0;
    }
    bool removed(uint64_t row = kFmtFirstMine) const { return moby_state::is_removed(level.table[row].state); }
    // The count for particle type 34 is looked up with find, as a type that was never spawned may
    // have no entry; that reads as 0.
    uint64_t sparks() const {
        const auto it = level.game.particle_types.counts.find(34);
        return it == level.game.particle_types.counts.end() ? 0 : it->second;
    }
};

TEST(FleetMine, StartsWithADrawnPhaseThenBobsAsAPlainModel) {
    FleetMineRig r;
    // A copy of the seed is advanced here, so the level's own generator still stands before the
    // draw when the mine starts.
    uint32_t seed = r.level.seed;
    // Twelve bits give 0..4095, shifted to -2048..2047 and scaled to -pi up to just under pi. A
    // field of 3072, for instance, becomes 1024 and so a phase of pi/2.
    const int32_t field = static_cast<int32_t>((rand_next(seed) >> 16) & 0xfffu) - 2048;
    const double expected = static_cast<double>(field) * 3.14159265358979 / 2048.0;
    r.tick();
    EXPECT_EQ(r.m().state, fms::kFloating);
    EXPECT_EQ(r.m().pvars.size(), fmp::kBlock);
    EXPECT_NEAR(r.pf(1, fmp::kPhase), expected, 2e-6);
    EXPECT_EQ(r.pf(1, fmp::kOffset), 0.0f);
    EXPECT_EQ(r.m().position.z.to_host(), 5.0f) << "the start tick does not move it";
    // The model goes on from the stored phase and not from the expected one, so rounding in the
    // start isn't carried through the bob.
    double phase = r.pf(1, fmp::kPhase);
    // At 3 degrees a tick, 130 ticks make 390 degrees: more than one whole bob, whatever phase was
    // drawn.
    for (int t = 0; t < 130; ++t) {
        r.tick();
        phase += 0.052359883;
        // The model never wraps its phase, which the sine doesn't mind. The height is measured
        // from the resting 5, so an offset that piled up from tick to tick would soon leave the
        // tolerance.
        const double want = 5.0 + 0.25 * std::sin(phase);
        ASSERT_NEAR(r.m().position.z.to_host(), want, 2e-4) << "tick " << t;
        ASSERT_NEAR(r.pf(1, fmp::kOffset), 0.25 * std::sin(phase), 2e-4) << "tick " << t;
    }
    EXPECT_FALSE(r.removed());
    EXPECT_EQ(r.sparks(), 0u);
}

TEST(FleetMine, WhatSetsItOffAndWhatDoesNot) {
    struct Case {
        const char* what;
        int32_t hit_kind;      // 0: no hit
        uint64_t source_kind;  // odd: from a moby
        uint64_t source;       // the source row
        bool hero_contact, wall_contact;
        std::vector<uint64_t> met;  // the mobys the contact sphere meets
        bool blows;
        uint64_t sparks;
    };
    // Hits that set the mine off leave 0 sparks, while the hero's contacts leave 150. Kind 3 is
    // odd, so its source row 2 is looked at, found to be a mine and ignored. In the last row the
    // mine met first decides: the class-99 moby behind it in the list doesn't set the mine off.
    const Case cases[] = {
        {"nothing", 0, 0, 0, false, false, {}, false, 0},
        {"a shot from the hero", 0x10000, 0, 0, false, false, {}, true, 0},
        {"a hit from a class-99 moby", 0x200000, 1, kFmtOther, false, false, {}, true, 0},
        {"a hit from another mine", 0x10000, 1, 2, false, false, {}, false, 0},
        {"a sourceless kind-3 hit from row 2", 0x10000, 3, 2, false, false, {}, false, 0},
        {"a hit without a live bit", 0x40000, 0, 0, false, false, {}, false, 0},
        {"the hero's moby contact", 0, 0, 0, true, false, {}, true, 150},
        {"the hero's wall contact", 0, 0, 0, false, true, {}, true, 150},
        {"another mine touches it first", 0, 0, 0, false, false, {2, kFmtOther}, false, 0},
    };
    for (const Case& c : cases) {
        FleetMineRig r;
        r.tick();  // the start
        // The hit is posted after the start tick, so it is the first floating tick that judges it.
        // Kind 0 posts nothing and leaves the slot at 255.
        if (c.hit_kind != 0) r.hit(1, c.hit_kind, c.source_kind, c.source);
        if (c.hero_contact) {
            r.level.hero.collision_hit_kind = 1;
            r.level.hero.collision_hit_moby = 1;
        }
        if (c.wall_contact) {
            // A wall contact counts with kind 3 too, whereas a moby contact of kind 2 is refused
            // in the next test.
            r.level.hero.wall_hit_kind = 3;
            r.level.hero.wall_hit_moby = 1;
        }
        // This is a canned answer to the contact query: whatever rows stand here are met, wherever
        // the mobys are. An empty list means nobody is touched.
        r.level.rig->neighbours.sphere_answer = c.met;
        r.tick();
        EXPECT_EQ(r.removed(), c.blows) << c.what;
        EXPECT_EQ(r.sparks(), c.sparks) << c.what;
        // A refused hit is still consumed: the slot goes from 0 back to 255, so the same record
        // isn't judged again on the next tick.
        if (c.hit_kind == 0x40000) {
            EXPECT_EQ(r.m().damage_slot, 255) << c.what << ": the slot is cleared";
        }
    }
}

TEST(FleetMine, ContactOnTheWrongRowOrKindDoesNotCount) {
    struct Case {
        const char* what;
        uint64_t kind, moby, wall_kind, wall_moby;
    };
    // A contact needs both the right kind and the mine's own row, and each case gets one of the
    // two wrong.
    const Case cases[] = {
        {"moby contact of kind 2", 2, 1, 0, 0},
        {"moby contact naming row 2", 1, 2, 0, 0},
        {"wall contact naming row 2", 0, 0, 1, 2},
        {"wall contact of kind 0 on row 1", 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        FleetMineRig r;
        r.tick();
        r.level.hero.collision_hit_kind = c.kind;
        r.level.hero.collision_hit_moby = c.moby;
        r.level.hero.wall_hit_kind = c.wall_kind;
        r.level.hero.wall_hit_moby = c.wall_moby;
        r.tick();
        EXPECT_FALSE(r.removed()) << c.what;
    }
}

TEST(FleetMine, SparksFlyFromTheMineOverTheirFloor) {
    // The last field is the height each spark must carry as its floor. The tested point is at 5 +
    // 1 = 6, so a plane at 6.2 lies above it and gives 6.2, while one at 5.4 lies below and leaves
    // 6.
    struct Case {
        const char* what;
        uint32_t plane_active;
        float plane_height, plane_x;
        float floor;
    };
    // The mine stands at (10, 20, 5): the point tested is 1 above it.
    const Case cases[] = {
        {"dry land", 0, 6.2f, 10.0f, 6.0f},
        {"on the water plane", 1, 6.2f, 10.0f, 6.2f},
        {"the plane too low", 1, 5.4f, 10.0f, 6.0f},
        {"outside the plane's radius", 1, 6.2f, 70.0f, 6.0f},
    };
    for (const Case& c : cases) {
        FleetMineRig r;
        // The recorder takes the place of the rig's creature routines and keeps the arguments of
        // each spark. It has to report success, as a real spawn would.
        test::RecordingCreatureNeighbours sparks;
        sparks.particles_succeed = true;
        r.level.rig->routines.creature = &sparks;
        r.m().position.z = f(4.75f);  // so the first bob leaves it near 5
        r.tick();
        r.m().position.z = f(5.0f);
        // The phase is set one step before zero. The tick adds 0.052359883, the sine is 0, and the
        // mine stays at exactly 5, so the expected floors need no allowance for the bob.
        pvar_write_f32(r.level.table, 1, fmp::kPhase, f(-0.052359883f));
        pvar_write_f32(r.level.table, 1, fmp::kOffset, f(0.0f));
        WaterPlane& plane = r.level.game.water_state.water_plane;
        // The radius is 48. A plane centred at x = 10 lies right over the mine, while one at x =
        // 70 is 60 away and doesn't reach it.
        plane = {c.plane_x, 20.0f, 0.0f, c.plane_height, 48.0f, c.plane_active};
        r.level.hero.collision_hit_kind = 1;
        r.level.hero.collision_hit_moby = 1;
        // Taken just before the tick, this seed is where both the draw count and the replay begin.
        const uint32_t before = r.level.seed;
        r.tick();
        ASSERT_EQ(sparks.type34.size(), 150u) << c.what;
        // Each spark makes five draws: find where they start in the tick's
        // draws (the spark's size tells), then replay them for its
        // direction, speed and size, spread over their ranges.
        const uint32_t steps = test::lcg_steps(before, r.level.seed);
        // 150 sparks of five draws make 750. The tick may draw for other things as well, so this
        // is only a lower limit.
        ASSERT_GE(steps, 750u) << c.what;
        // The seed is passed by value, so this looks n draws ahead without moving the replay. The
        // result is a fraction from 0 to just under 1.
        const auto fmt_field = [](uint32_t seed, uint32_t n) {
            for (uint32_t k = 0; k < n; ++k) (void)rand_next(seed);
            return static_cast<double>(rand_field15(rand_next(seed))) / 32768.0;
        };
        // These two move together: start counts the draws that replay has passed, which keeps the
        // search inside the tick's own draws.
        uint32_t replay = before;
        uint32_t start = 0;
        // Unlike fmt_field, this takes a draw from replay on each call, so the order of the calls
        // is the order of the draws.
        const auto fmt_span = [&replay](double lo, double hi) {
            return lo + (hi - lo) * static_cast<double>(rand_field15(rand_next(replay))) / 32768.0;
        };
        for (const auto& s : sparks.type34) {
            // The size is a spark's fifth draw, hence the look 4 ahead. Sizes run from 10496 to
            // 20992 in 32768 steps of about 0.32, so a tolerance of 0.01 accepts just one drawn
            // value. On a mismatch the search moves on by one draw.
            while (start + 5u <= steps &&
                   std::fabs((0.05 + 0.05 * fmt_field(replay, 4)) * 209920.0 - s.size.to_host()) > 0.01) {
                (void)rand_next(replay);
                ++start;
            }
            // If no match was found, the search has run past the last place where five draws still
            // fit, and the test stops here instead of comparing unrelated numbers.
            ASSERT_LE(start + 5u, steps) << c.what << ": the spark's draws";
            start += 5;
            // The z range leans upward, from -0.5 to 2. The direction isn't of unit length, so it
            // is divided by its length before it is compared with the velocity.
            const double dx = fmt_span(-1.0, 1.0), dy = fmt_span(-1.0, 1.0), dz = fmt_span(-0.5, 2.0);
            const double want_speed = fmt_span(0.0666667, 0.1333333), want_size = fmt_span(0.05, 0.1) * 209920.0;
            const double wx = s.velocity.x.to_host(), wy = s.velocity.y.to_host(), wz = s.velocity.z.to_host();
            const double got_speed = std::sqrt(wx * wx + wy * wy + wz * wz);
            EXPECT_NEAR(got_speed, want_speed, 3e-8) << c.what;
            const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
            EXPECT_NEAR(wx / got_speed, dx / len, 1e-5) << c.what;
            EXPECT_NEAR(wy / got_speed, dy / len, 1e-5) << c.what;
            EXPECT_NEAR(wz / got_speed, dz / len, 1e-5) << c.what;
            EXPECT_NEAR(s.size.to_host(), want_size, 0.01) << c.what;
            EXPECT_NEAR(s.height.to_host(), c.floor, 1e-5f) << c.what;
            EXPECT_NEAR(s.position.x.to_host(), 10.0f, 1e-6f) << c.what;
            const float vx = s.velocity.x.to_host(), vy = s.velocity.y.to_host(), vz = s.velocity.z.to_host();
            // The limits from here on don't use the replay: speed between 1/15 and 2/15 with a
            // little slack, and size between 10496 and 20992.
            const float speed = std::sqrt(vx * vx + vy * vy + vz * vz);
            EXPECT_GE(speed, 0.0666f) << c.what;
            EXPECT_LE(speed, 0.1334f) << c.what;
            EXPECT_GE(s.size.to_host(), 0.05f * 209920.0f - 1.0f) << c.what;
            EXPECT_LE(s.size.to_host(), 0.1f * 209920.0f) << c.what;
        }
    }
}

// ---- The exhaust ---------------------------------------------------------------------------

TEST(FleetExhaust, StartsThenGivesTheThirdActorItsMotionInScenes0And2) {
    struct Case {
        const char* what;
        int64_t id;
        uint64_t actors;
        bool plays;
    };
    const Case cases[] = {
        {"scene 0, 3 actors", 0, 3, true},  {"scene 2, 4 actors", 2, 4, true},
        {"scene 0, 2 actors", 0, 2, false}, {"scene 2, 2 actors", 2, 2, false},
        {"scene 1, 5 actors", 1, 5, false}, {"scene 3, 5 actors", 3, 5, false},
    };
    for (const Case& c : cases) {
        // The oracle is a twin rig whose exhaust never runs. It gets the same scene, and the
        // expected effect is called on it by hand, so equal seeds and particles mean the exhaust
        // did that and no more.
        FleetMineRig r, oracle;
        std::vector<SceneActor> list;
        // The actors differ in class and x. The third, k = 2, is class 722 at x = 18.
        for (uint64_t k = 0; k < c.actors; ++k)
            list.push_back(test::scene_test_actor(static_cast<uint16_t>(720 + k), std::nullopt,
                                                  {12.0f + 3.0f * static_cast<float>(k), 8.0f, 2.0f},
                                                  k % 2 == 0 ? 2u : 0u));
        r.level.play_scene(c.id, 0, list);
        oracle.level.play_scene(c.id, 0, list);
        r.tick(kFmtExhaust);
        EXPECT_EQ(r.m(kFmtExhaust).state, 1) << c.what;
        EXPECT_EQ(r.m(kFmtExhaust).activation_distance, 255) << c.what;
        EXPECT_EQ(r.level.seed, oracle.level.seed) << c.what << ": the start tick does nothing more";
        // The start tick advanced only r's frame, and the effect must see the same frame number in
        // both rigs.
        oracle.frame = r.frame;
        for (int t = 0; t < 3; ++t) {
            r.tick(kFmtExhaust);
            // When nothing should play, the oracle is left untouched, and the comparisons below
            // then show that the exhaust neither drew nor spawned.
            if (c.plays) {
                ServicesContext ctx = oracle.level.context(oracle.frame);
                creature_motion_fx(ctx, oracle.level.game.pending_scene->actors[2]);
            }
            ++oracle.frame;
            EXPECT_EQ(r.level.seed, oracle.level.seed) << c.what << " tick " << t;
            EXPECT_TRUE(*r.level.particles == *oracle.level.particles) << c.what << " tick " << t;
        }
        EXPECT_EQ(r.level.game.pending_scene->actors.size(), c.actors) << c.what << ": the list is left alone";
    }
}

TEST(FleetExhaust, NothingWithoutAPendingLevelChange) {
    struct Case {
        const char* what;
        uint32_t flow_mode;
        bool scene;
        uint8_t state;
    };
    // Each case breaks one condition and keeps the others: flow mode 2, a scene, and state 1.
    // Scene 0 with four actors would otherwise play.
    const Case cases[] = {{"flow mode 0", 0, true, 1}, {"flow mode 3", 3, true, 1}, {"no scene", 2, false, 1},
                          {"state 2", 2, true, 2}};
    for (const Case& c : cases) {
        FleetMineRig r;
        if (c.scene) {
            std::vector<SceneActor> list;
            for (uint64_t k = 0; k < 4; ++k)
                list.push_back(test::scene_test_actor(720, std::nullopt, {1.0f, 2.0f, 3.0f}, 2u));
            r.level.play_scene(0, 0, list);
        }
        // Set after play_scene, so that the case's value is the one the ticks see.
        r.level.game.flow_mode = c.flow_mode;
        // The state is written directly, so these ticks skip the start.
        r.m(kFmtExhaust).state = c.state;
        const uint32_t seed = r.level.seed;
        for (int t = 0; t < 3; ++t) r.tick(kFmtExhaust);
        EXPECT_EQ(r.level.seed, seed) << c.what;
        EXPECT_EQ(r.level.particles->live_count, 0) << c.what;
        EXPECT_EQ(r.m(kFmtExhaust).state, c.state) << c.what;
    }
}

TEST(FleetMine, TheRegistryRowsRunTheUnits) {
    EXPECT_EQ(test::only_row_routine("U606 835"), &fleet_mine_update);
    EXPECT_EQ(test::only_row_routine("U616 1562"), &fleet_exhaust_update);
}

// Three mines bobbing; at tick 40 the hero touches the first, at 80 a shot
// hits the second, at 120 the third is hit by the second's row (a mine's
// hit: kept) and at 160 a class-99 moby touches it. The exhaust plays in a
// three-actor scene 0 for ticks 50..99.
void fleet_mine_tick(std::unique_ptr<FleetMineRig>& r, uint64_t t) {
    // Contacts are cleared at the top of each tick, so one set below lasts a single tick.
    r->level.hero.collision_hit_kind = 0;
    r->level.rig->neighbours.sphere_answer.clear();
    if (t == 40) {
        r->level.hero.collision_hit_kind = 1;
        r->level.hero.collision_hit_moby = 1;
    }
    if (t == 80) r->hit(2, 0x10000, 0, 0);
    // Row 2 was already blown up at tick 80, yet a hit naming it still counts as a mine's.
    if (t == 120) r->hit(3, 0x10000, 1, 2);
    // The canned answer would go to any mine that asks, but by now only the third is left.
    if (t == 160) r->level.rig->neighbours.sphere_answer = {kFmtOther};
    if (t == 50) {
        std::vector<SceneActor> list;
        for (uint64_t k = 0; k < 3; ++k) list.push_back(test::scene_test_actor(720, std::nullopt, {4.0f, 5.0f, 6.0f}, 2u));
        r->level.play_scene(0, 0, list);
    }
    // Leaving the flow mode stops the exhaust, though the scene's actor list isn't cleared here.
    if (t == 100) r->level.game.flow_mode = 0;
    // One context serves the mines and the exhaust, so they share a frame and run in row order. A
    // change of that order could change the draws and with them the digests.
    ServicesContext ctx = r->level.context(r->frame++);
    for (uint64_t k = 1; k <= kFmtMines; ++k)
        if (!moby_state::is_removed(r->level.table[k].state)) fleet_mine_update(ctx, k);
    fleet_exhaust_update(ctx, kFmtExhaust);
}

void fleet_mine_digest(Digest& d, const std::unique_ptr<FleetMineRig>& r) {
    // Row 4 is never updated but is digested too, so a stray write to it would show.
    for (uint64_t k = 1; k <= kFmtExhaust; ++k) {
        const MobyRecord& m = r->level.table.records[k];
        d.add(m.state, m.activation_distance, m.damage_slot, m.position, m.pvars);
    }
    d.add(r->level.seed, static_cast<uint64_t>(r->level.particles->live_count), r->sparks());
}

// The name and the 200 ticks must agree with the test below. Adding a field to the digest, or
// moving one, changes these values even if the units behave the same.
const test::GoldenDigests kFleetMineGoldens[] = {
    {"FleetMines", 200, 0x93f2e83d4dde8503,
     {0x35b663bd3eba6948, 0x4922bdc67fb5c634, 0x37986a25d5c396cb, 0x174a11435647f2a8, 0xff4c09c052ae08ac}},
};

TEST(FleetMineHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<FleetMineRig>(); };
    const auto digests = test::run_headless(build, fleet_mine_tick, fleet_mine_digest, 200);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, fleet_mine_tick, fleet_mine_digest, 200)));
    EXPECT_TRUE(test::matches_golden(kFleetMineGoldens, "FleetMines", digests));
    // A run that stood still would also be repeatable; this demands that the state really changes
    // on most ticks.
    EXPECT_GT(test::distinct_digests(digests), 150u);
}

}  // namespace
}  // namespace qz::game
