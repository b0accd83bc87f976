// The level-16 hoverboard racer: placement and its paces, the wait for the
// ride, the restart when the ride ends, the boost at the start, the pace
// against the hero, the lift to a high waypoint, the draws of a tick, the
// trick window, the hits that knock it out and its return behind the viewer,
// the mirrored lean, the pitch, the obstacles it shoves, and a headless race.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/racer.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/racer.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/vazida_level.hpp"

namespace qz::game {
namespace {

namespace vrt_h = creature_host;
namespace vrt_p = vazida_racer_pvar;
namespace vrt_s = vazida_racer_state;

constexpr uint64_t kVrtRacer = 1;
// Rows 1 to 8 belong to the racers of the headless race, which uses kVrtRacer + k for k from 0 to
// 7. The other rows therefore start at 9, and a ninth racer would overwrite the controller.
constexpr uint64_t kVrtController = 9;
constexpr uint64_t kVrtFrontPad = 10, kVrtFrontPad2 = 11, kVrtSidePad = 12;
constexpr uint64_t kVrtObstacle = 13, kVrtBystander = 14;
constexpr float kVrtPi = 3.1415927f;

// One racer, number 0, on row 1 with a fixed seed and the hero not riding. Nothing has been ticked
// yet, so a test may still replace the racer or change the race counter before the first tick
// places it.
struct RacerRig : test::VazidaLevel {
    RacerRig() : test::VazidaLevel(16) {
        race_course();
        racer(kVrtRacer, 0);
        ctx.seed = 0x13579u;
        ctx.hero.state_kind = 0;
    }
    MobyRecord& r(uint64_t row = kVrtRacer) { return moby(row); }
    float f(uint64_t at, uint64_t row = kVrtRacer) { return vrt_h::pvar_f32(ctx.table, row, at); }
    void set(uint64_t at, float v, uint64_t row = kVrtRacer) { vrt_h::set_pvar_f32(ctx.table, row, at, v); }
    uint16_t u16(uint64_t at, uint64_t row = kVrtRacer) { return pvar_read_u16(ctx.table, row, at); }
    int32_t i32(uint64_t at, uint64_t row = kVrtRacer) { return vrt_h::pvar_i32(ctx.table, row, at); }
    Ps2Vec track(uint64_t row = kVrtRacer) { return pvar_read_vec4(ctx.table, row, vrt_p::kTrack); }
    // The counter moves before the update, so anything the update stamps with the frame, such as
    // the hero snapshot cache, can be compared with ctx.frame after the tick. Only the given row
    // is updated; other rows stay as the test left them.
    void tick(uint64_t row = kVrtRacer) {
        ++ctx.frame;
        vazida_racer_update(ctx, row);
    }
    void ride(bool on) { ctx.hero.state_kind = on ? kVazidaRacerRideKind : 0; }
    // Placed and racing: the ride has begun, the start boost used up, the
    // racer standing at (x, y, z) steering at main-path waypoint w.
    void racing(size_t w = 1, float z = 8.0f, uint64_t row = kVrtRacer) {
        // The first tick goes from placement to the wait, the second from the wait to the race.
        // The writes below must come after both, because the start of the race clears the waypoint
        // and sets the boost frames.
        tick(row);
        ride(true);
        tick(row);
        // A timer of 1000 is past the first 700 counts of the race, in which racers get an extra
        // 0.05 of pace. A test that wants the early pace has to set the timer after this call.
        ctx.hero.board_race_timer.values[0] = 1000;
        pvar_write_u16(ctx.table, row, vrt_p::kBoostFrames, 0);
        pvar_write_u16(ctx.table, row, vrt_p::kWaypoint, static_cast<uint16_t>(w));
        // The racer is put on the point before its target: w = 1 stands on point 0, and w = 0
        // wraps round to point 15. The main path is used whatever path the racer itself is on.
        const Ps2Vec at = game().path_table[size_t(test::kVazidaRaceMain)][w == 0 ? 15 : w - 1];
        stand_at(at.x.to_host(), at.y.to_host(), z, row);
    }
    // The three positions have to move together. The update moves the track, derives the shown
    // position from it, and measures the trail's velocity from the last drawn position, so a stale
    // kDrawn would turn this jump into a huge trail velocity.
    void stand_at(float x, float y, float z, uint64_t row = kVrtRacer) {
        pvar_write_vec4(ctx.table, row, vrt_p::kTrack, vrt_h::point(x, y, z, 0));
        r(row).position = vrt_h::point(x, y, z, 0);
        pvar_write_vec4(ctx.table, row, vrt_p::kDrawn, r(row).position);
    }
    // Submits through the same damage table that the update reads, and leaves the entry's index in
    // the struck row's damage_slot. The source kind and the hit bits are the two things that
    // decide whether a racer is knocked out, so they are the parameters.
    void strike(uint64_t row, uint64_t source_kind, int32_t hit_kind) {
        HitTemplate h;
        h.source_kind = source_kind;
        h.source = 0;
        h.hit_kind = hit_kind;
        h.strength = vrt_h::w(1.0f);
        damage_submit(ctx.table, game().damage_table, row, h);
    }
    // The counts run on from the start of the rig, so tests take the difference over a tick. A
    // type that has not been emitted yet has no entry and counts as 0.
    uint64_t particles(uint8_t type) {
        const auto& c = game().particle_types.counts;
        const auto it = c.find(type);
        return it == c.end() ? 0 : it->second;
    }
};

TEST(VazidaRacerRow, TheRacerRowLeavesTheStandIn) {
    EXPECT_EQ(unit_routines()[96], &vazida_racer_update);
    EXPECT_EQ(kUnitRows[96].name, "U503 556");
}

// ---- Placement and the wait ------------------------------------------------------------

double vrt_model_factor(int32_t counter, bool owned) {
    // A second calculation of the pace factor, in double, to check the update against. Each count
    // past 5 takes off 0.008, down to a floor of 0.8: a counter of 10 gives 1 - 0.008 * 5 = 0.96,
    // and 30 reaches 0.8 exactly. Negative counters stay at 1.
    if (owned) return 1.0;
    return std::max(0.8, 1.0 - 0.008 * std::max(0.0, double(counter) - 5.0));
}

TEST(VazidaRacer, PlacementHidesItOnItsStartPointWithThePaceOfItsNumber) {
    struct Case {
        int32_t number, counter;
        bool owned;
        int32_t start;
    };
    // Counters 5 and 6 lie on either side of the first reduction, 30 is where the floor is
    // reached, 1000 is far beyond it, and -40 shows that a negative counter does not raise the
    // pace. With the item owned the counter has no effect.
    const Case cases[] = {
        {0, 10, true, test::kVazidaRaceMain}, {7, 10, true, test::kVazidaRaceMain},
        {0, 10, false, test::kVazidaRaceFirstLane}, {7, 10, false, test::kVazidaRaceMain},
        {3, 30, false, test::kVazidaRaceMain}, {3, 1000, false, test::kVazidaRaceMain},
        {5, 5, false, test::kVazidaRaceMain}, {5, 6, false, test::kVazidaRaceMain},
        {2, -40, false, test::kVazidaRaceMain},
    };
    for (const Case& c : cases) {
        RacerRig g;
        // Replaces the rig's own racer on the same row. This has to happen before the first tick,
        // since placement is what reads the number and the start path.
        g.racer(kVrtRacer, c.number, c.start);
        g.game().race_count[1] = c.counter;
        g.ctx.hero.owned_items[kVazidaRacerFastItem] = c.owned ? 1 : 0;
        // Starting values that differ from the expected ones, so that each outcome is visible: x
        // must be cleared, y must be kept, z must be replaced by the heading, and the byte set to
        // 9 below must return to 0.
        g.r().rotation = vrt_h::point(0.4f, 0.2f, 1.0f, 0);
        pvar_write_u8(g.ctx.table, kVrtRacer, vrt_p::kPlacedByte, 9);
        const uint32_t seed = g.ctx.seed;
        g.tick();
        EXPECT_EQ(g.r().state, vrt_s::kWait);
        // Both bits of 0x41 are set while a racer waits or is knocked out, and both are clear
        // while it races. The activation distance changes with them, from 24 in the wait to 255 in
        // the race.
        EXPECT_EQ(g.r().flags & 0x41, 0x41);
        EXPECT_EQ(g.r().activation_distance, 24);
        const auto& path = g.game().path_table[size_t(c.start)];
        EXPECT_EQ(g.r().position, path[0]);
        EXPECT_EQ(g.track(), path[0]);
        EXPECT_EQ(g.u16(vrt_p::kPath), c.start);
        EXPECT_EQ(g.r().rotation.x.to_host(), 0.0f);
        EXPECT_EQ(g.r().rotation.y.to_host(), 0.2f) << "the pitch stays";
        const double heading = std::atan2(path[1].y.to_host() - path[0].y.to_host(),
                                          path[1].x.to_host() - path[0].x.to_host());
        EXPECT_NEAR(g.r().rotation.z.to_host(), heading, 1e-6);
        EXPECT_EQ(g.r().pvars[vrt_p::kPlacedMark], 1);
        EXPECT_EQ(g.r().pvars[vrt_p::kPlacedByte], 0);
        // Each number adds 1.55 / 60 to both paces before the factor is applied. Number 7 adds
        // about 0.1808, so its cruise pace is 0.4642 with the item; without it and with a counter
        // of 10, it is 0.4642 * 0.96 = 0.4456.
        const double k = c.number / 60.0 * 1.55, m = vrt_model_factor(c.counter, c.owned);
        EXPECT_NEAR(g.f(vrt_p::kCruise), (0.28333336 + k) * m, 1e-6) << c.number << " " << c.counter;
        EXPECT_NEAR(g.f(vrt_p::kBoost), (0.40000004 + k) * m, 1e-6) << c.number << " " << c.counter;
        // The bob phase: one draw, an angle in [-pi, pi).
        EXPECT_EQ(test::lcg_steps(seed, g.ctx.seed), 1u);
        // Placement makes one draw, so the seed left after the tick is that draw. Its 12-bit field
        // runs from 0 to 4095: 0 gives -pi, 2048 gives 0, and 4095 ends just short of pi.
        const double phase = (double(rand_field12(g.ctx.seed)) - 2048.0) * std::numbers::pi / 2048.0;
        EXPECT_NEAR(g.f(vrt_p::kBobPhase), phase, 1e-5);
    }
}

TEST(VazidaRacer, TheEdgeNumbersAndCountersGiveTheirPaces) {
    struct Case {
        int32_t number, counter;
        bool owned;
        float cruise;
    };
    // The expected paces are written out here instead of coming from vrt_model_factor, so a
    // mistake shared by the model and the update would still show. The tolerance is also tighter,
    // 2e-7 against 1e-6.
    const Case cases[] = {
        {0, 0, true, 0.28333336f},
        {7, 0, true, 0.28333336f + 7 * 0.016666668f * 1.55f},
        {0, 10, false, 0.28333336f * 0.96f},
        {0, 30, false, 0.28333336f * 0.8f},
        {0, 90, false, 0.28333336f * 0.8f},
    };
    for (const Case& c : cases) {
        RacerRig g;
        g.racer(kVrtRacer, c.number);
        g.game().race_count[1] = c.counter;
        // If slot 0 were read instead of slot 1, the factor would drop to its floor of 0.8, and
        // the case with counter 10, which expects 0.96, would fail.
        g.game().race_count[0] = 99;  // the other race's counter counts for nothing
        g.ctx.hero.owned_items[kVazidaRacerFastItem] = c.owned ? 1 : 0;
        g.tick();
        EXPECT_NEAR(g.f(vrt_p::kCruise), c.cruise, 2e-7) << c.number << " " << c.counter;
    }
}

TEST(VazidaRacer, WaitsUntouchedUntilTheHeroRidesThenStartsWithTheBoost) {
    struct Case {
        int32_t number;
        bool templated;
        float factor;
        bool mirrored;
        uint16_t boost;
    };
    // An odd number sets the mirror flag 0x8000, but -1 does not, although it is odd. The 180
    // boost frames are scaled by the frame time factor, so a factor of 0.5 gives 90.
    const Case cases[] = {
        {2, true, 1.0f, false, 180}, {3, true, 1.0f, true, 180}, {-1, false, 1.0f, false, 180},
        {1, false, 0.5f, true, 90},
    };
    for (const Case& c : cases) {
        RacerRig g;
        g.racer(kVrtRacer, c.number);
        if (c.templated) {
            // The start of the race takes kept_in_grid from the class template. The cases without
            // a template expect 0.
            MobySpawnTemplate kept;
            kept.kept_in_grid = 1;
            g.level.level.classes->templates[kVazidaRacerClass] = kept;
        }
        g.game().frame_time_factor = vrt_h::w(c.factor);
        g.tick();
        for (const uint32_t kind : {0u, 21u, 23u}) {
            g.ctx.hero.state_kind = kind;
            // The whole record is compared, so a write to any field during the wait shows up. The
            // seed is checked as well, because a waiting racer must not use up random numbers that
            // others will draw.
            const MobyRecord before = g.r();
            const uint32_t seed = g.ctx.seed;
            g.tick();
            EXPECT_EQ(g.r(), before) << kind;
            EXPECT_EQ(g.ctx.seed, seed);
        }
        // These fields get nonzero leftovers, as an earlier race could have left them. Without
        // them a missing reset at the start would go unnoticed. Damage slot 3 serves the same
        // purpose and must become 255, which means no entry.
        for (const uint64_t at : {vrt_p::kVertical, vrt_p::kTurnRate, vrt_p::kSpeed}) g.set(at, 0.7f);
        pvar_write_u32(g.ctx.table, kVrtRacer, vrt_p::kJump, 5);
        pvar_write_u32(g.ctx.table, kVrtRacer, vrt_p::kPadCooldown, 5);
        pvar_write_u16(g.ctx.table, kVrtRacer, vrt_p::kWaypoint, 6);
        g.r().damage_slot = 3;
        g.ride(true);
        g.tick();
        EXPECT_EQ(g.r().state, vrt_s::kRace);
        EXPECT_EQ(g.r().flags & 0x41, 0);
        EXPECT_EQ((g.r().flags & 0x8000) != 0, c.mirrored) << c.number;
        EXPECT_EQ(g.r().activation_distance, 255);
        EXPECT_EQ(g.r().kept_in_grid, c.templated ? 1 : 0);
        EXPECT_EQ(g.r().damage_slot, 255);
        EXPECT_EQ(g.u16(vrt_p::kWaypoint), 0);
        EXPECT_EQ(g.u16(vrt_p::kBoostFrames), c.boost);
        for (const uint64_t at : {vrt_p::kVertical, vrt_p::kTurnRate, vrt_p::kSpeed}) EXPECT_EQ(g.f(at), 0.0f);
        EXPECT_EQ(g.i32(vrt_p::kJump), 0);
        EXPECT_EQ(g.i32(vrt_p::kPadCooldown), 0);
    }
}

TEST(VazidaRacer, LeavingTheRideSendsARacingOrKnockedOutRacerBackToItsStart) {
    for (const uint8_t state : {vrt_s::kRace, vrt_s::kKnockedOut}) {
        RacerRig g;
        g.racer(kVrtRacer, 0, test::kVazidaRaceFirstLane);
        g.racing(5, 8.0f);
        // The state is written directly, so the knocked-out case needs no hit, blast or debris.
        // Both states must notice that the ride has ended.
        g.r().state = state;
        g.ride(false);
        const uint32_t seed = g.ctx.seed;
        // The restart takes two ticks. This one only goes back to the placement state and draws
        // nothing; the next one places the racer on the first point of its own start path and
        // draws the bob phase again.
        g.tick();
        EXPECT_EQ(g.r().state, vrt_s::kPlace);
        EXPECT_EQ(g.ctx.seed, seed) << "nothing more that tick";
        g.tick();
        EXPECT_EQ(g.r().state, vrt_s::kWait);
        const auto& lane = g.game().path_table[size_t(test::kVazidaRaceFirstLane)];
        EXPECT_EQ(g.r().position, lane[0]);
        EXPECT_EQ(g.track(), lane[0]);
        EXPECT_EQ(g.r().flags & 0x41, 0x41);
    }
}

TEST(VazidaRacer, StatesPastThreeAreLeftAloneButTheBlockGrows) {
    RacerRig g;
    // A block of 16 bytes is too short for the fields the racer uses. The update must enlarge it
    // whatever the state is, so state 4, in which nothing else of the racer runs, is used to show
    // it.
    g.r().pvars.assign(16, 0);
    g.r().state = 4;
    g.ride(true);
    g.game().manipulators_enabled = 1;
    g.tick();
    EXPECT_EQ(g.r().state, 4);
    ASSERT_EQ(g.r().pvars.size(), vrt_p::kBlock);
    // This field is written on every tick, even in an unknown state: 2.5 with manipulators enabled
    // and 1 without, so switching them off takes effect at the next tick.
    EXPECT_EQ(g.f(vrt_p::kJoint3 + 112), 2.5f);
    EXPECT_EQ(g.r().flags, 0);
    g.game().manipulators_enabled = 0;
    g.tick();
    EXPECT_EQ(g.f(vrt_p::kJoint3 + 112), 1.0f);
}

// ---- Speed --------------------------------------------------------------------------------

TEST(VazidaRacer, TheStartBoostRaisesTheSpeedAndTrailsTheBoostFlame) {
    RacerRig g;
    g.tick();
    g.ride(true);
    g.tick();
    const float boost = g.f(vrt_p::kBoost);
    float expect = 0.0f;
    // The tick that started the race left the speed at 0 and the boost at 180, so the first tick
    // here is the first to speed up. The expected value is summed step by step like the racer's
    // own, which lets the floats be compared exactly.
    for (int k = 1; k <= 3; ++k) {
        const uint64_t flames = g.particles(21), puffs = g.particles(4);
        g.tick();
        expect += 0.0055555557f;
        EXPECT_EQ(g.f(vrt_p::kSpeed), expect) << k;
        EXPECT_EQ(g.u16(vrt_p::kBoostFrames), 180 - k);
        EXPECT_EQ(g.particles(21), flames + 1);
        EXPECT_EQ(g.particles(4), puffs + 1);
    }
    // Close to the boost target it lands on it.
    g.set(vrt_p::kSpeed, boost - 0.005f);
    // The gap of 0.005 is smaller than one boost step of 0.0055555557, so the speed is set to the
    // target instead of passing it.
    g.tick();
    EXPECT_EQ(g.f(vrt_p::kSpeed), boost);
    // With the last boost frame gone: no flame, the cruise pace.
    pvar_write_u16(g.ctx.table, kVrtRacer, vrt_p::kBoostFrames, 1);
    const uint64_t flames = g.particles(21), puffs = g.particles(4);
    // The boost counter is lowered before it is tested, so a count of 1 becomes 0 and this tick is
    // no longer boosted. The speed then lies above the normal pace and drops by one slowing step
    // of 0.0019444445.
    g.tick();
    EXPECT_EQ(g.u16(vrt_p::kBoostFrames), 0);
    EXPECT_EQ(g.particles(21), flames);
    EXPECT_EQ(g.particles(4), puffs + 1);
    EXPECT_EQ(g.f(vrt_p::kSpeed), boost - 0.0019444445f);
}

TEST(VazidaRacer, TwoBoostFramesLeftStillBoostOneDoesNot) {
    struct Case {
        uint16_t frames, after;
        bool boosted;
    };
    // A count of 2 still has 1 left after the countdown and boosts; 1 reaches 0 and does not; 0
    // stays 0 instead of wrapping. The count is unsigned: 65535 boosts, while read as signed it
    // would be -1.
    for (const Case& c : {Case{2, 1, true}, Case{1, 0, false}, Case{0, 0, false}, Case{65535, 65534, true}}) {
      // Both speeds are well below either target, so the racer speeds up in every case. The size
      // of the step then tells which pace was used: 0.0055555557 with the boost, 0.004166667
      // without.
      for (const float s : {0.2f, 0.0f}) {
        RacerRig g;
        g.racing(1, 8.0f);
        g.set(vrt_p::kSpeed, s);
        pvar_write_u16(g.ctx.table, kVrtRacer, vrt_p::kBoostFrames, c.frames);
        g.tick();
        EXPECT_EQ(g.u16(vrt_p::kBoostFrames), c.after) << c.frames;
        EXPECT_EQ(g.f(vrt_p::kSpeed), s + (c.boosted ? 0.0055555557f : 0.004166667f)) << c.frames;
      }
    }
}

TEST(VazidaRacer, ItsTrailIsTheBoostFlameOrThePlainPuff) {
    struct Case {
        uint16_t boost;
        uint32_t colour_a;
        int16_t size, growth;
        int32_t first, last;  // the lifetime's range
        float along;          // of the step moved
        bool spark;
    };
    const Case cases[] = {
        {40, 0x5032F0D2u, 30, 20, 15, 18, 0.92f, true},
        {0, 0x4F0090F0u, 15, 15, 10, 13, 1.0f, false},
    };
    for (const Case& c : cases) {
      // Several seeds are tried because each lifetime range holds four values, and a single draw
      // could match a wrong range by luck.
      for (const uint32_t start : {0x13579u, 0x2468au, 0x5u, 0x77777u, 0xabcdefu, 0x10000u}) {
        RacerRig g;
        g.ctx.seed = start;
        auto pool = std::make_unique<ParticleSystem>();
        g.ctx.particles = pool.get();
        g.racing(1, 8.0f);
        g.set(vrt_p::kSpeed, 0.25f);
        pvar_write_u16(g.ctx.table, kVrtRacer, vrt_p::kBoostFrames, c.boost);
        const Ps2Vec before = g.r().position;
        const uint32_t seed = g.ctx.seed;
        const uint64_t sparks = g.particles(21);
        // Clears what earlier ticks emitted, so that the one entry expected below is the trail of
        // this tick.
        g.run.particles.type04.clear();
        g.tick();
        ASSERT_EQ(g.run.particles.type04.size(), 1u) << c.boost;
        const Type04Params& p = g.run.particles.type04[0];
        EXPECT_EQ(p.colour_a, c.colour_a);
        EXPECT_EQ(p.colour_b, 0x4F0000F0u);
        EXPECT_EQ(p.start_size, c.size);
        EXPECT_EQ(p.growth, c.growth);
        EXPECT_EQ(p.blend_index, 1);
        // The lifetime is the draw after the discarded one.
        const int32_t life = c.first + int32_t(rand_field15(rand_step(rand_step(seed))) % uint32_t(c.last - c.first + 1));
        // The draw's 15-bit field modulo 4 is added to the shortest lifetime: a field of 6 gives 6
        // % 4 = 2, so a flame lives 15 + 2 = 17 frames and a plain puff 10 + 2 = 12.
        EXPECT_EQ(p.frames, life);
        const Ps2Vec& now = g.r().position;
        // The velocity comes from how far the shown position moved in this tick, bob included. A
        // flame takes 0.92 of it and a puff all of it, so a move of 0.25 along an axis gives 0.23
        // or 0.25.
        EXPECT_NEAR(p.velocity.x.to_host(), c.along * (now.x.to_host() - before.x.to_host()), 1e-6);
        EXPECT_NEAR(p.velocity.y.to_host(), c.along * (now.y.to_host() - before.y.to_host()), 1e-6);
        EXPECT_NEAR(p.velocity.z.to_host(), c.along * (now.z.to_host() - before.z.to_host()), 1e-6);
        EXPECT_EQ(p.velocity.w.to_host(), c.spark ? 0.0f : 120000.0f);
        EXPECT_EQ(g.particles(21), sparks + (c.spark ? 1 : 0));
      }
    }
}

TEST(VazidaRacer, ThePaceDependsOnTheAirTheRaceTimeAndThePlaces) {
    struct Case {
        float z;
        uint64_t timer;
        uint16_t hero_place;
        int32_t racer_place;
        float extra;  // beside the base pace
        bool airborne;
    };
    // The place term adds 0.0167 when the hero's place number is equal to or lower than the
    // racer's, and takes off as much when it is higher. Timers 699 and 700 mark the end of the
    // early extra of 0.05. At z 12 the racer is above the floor, and its base pace is 0.3166667
    // instead of its cruise.
    const Case cases[] = {
        {8.0f, 1000, 1, 2, 0.016666668f, false},               // behind the hero: pushes
        {8.0f, 1000, 2, 2, 0.016666668f, false},
        {8.0f, 1000, 3, 2, -0.016666668f, false},              // ahead: eases off
        {8.0f, 699, 3, 2, 0.050000004f - 0.016666668f, false}, // early in the race
        {8.0f, 700, 3, 2, -0.016666668f, false},
        {12.0f, 1000, 1, 2, 0.016666668f, true},
    };
    for (const Case& c : cases) {
        // Offsets of 0.001 are smaller than either speed step, so the racer must land on the goal.
        // Offsets of 0.2 are far larger, so exactly one step up or down must be seen.
        for (const float off : {-0.001f, 0.001f, -0.2f, 0.2f}) {
            RacerRig g;
            g.racing(1, c.z);
            // Has to follow racing(), which sets the timer to 1000.
            g.ctx.hero.board_race_timer.values[0] = c.timer;
            g.ctx.hero.board_race_flag = c.hero_place;
            g.ctx.hero.board_race_mark = c.racer_place;
            const float goal = (c.airborne ? 0.3166667f : g.f(vrt_p::kCruise)) + c.extra;
            const float s = goal + off;
            g.set(vrt_p::kSpeed, s);
            g.tick();
            const float now = g.f(vrt_p::kSpeed);
            if (off < -0.1f) EXPECT_EQ(now, s + 0.004166667f) << c.z << " " << c.timer << " " << c.hero_place;
            else if (off > 0.1f) EXPECT_EQ(now, s - 0.0019444445f) << c.z << " " << c.timer << " " << c.hero_place;
            else if (c.timer >= 700) EXPECT_EQ(now, goal) << c.z << " " << c.timer << " " << c.hero_place << " " << off;
            else EXPECT_NEAR(now, goal, 2e-7) << c.z << " " << c.timer << " " << c.hero_place << " " << off;
        }
    }
}

// ---- Movement -----------------------------------------------------------------------------

TEST(VazidaRacer, ARacerFarBelowItsWaypointIsLiftedToItFirst) {
    struct Case {
        float z;
        bool lifted;
    };
    // The path lies at height 8, and the lift needs a gap of more than 5: 2.9 is 5.1 below and is
    // lifted, while 3.0 is exactly 5 below and is not. A racer left alone just takes its first
    // frame of falling, 0.0058333334.
    for (const Case& c : {Case{2.9f, true}, Case{-40.0f, true}, Case{3.0f, false}, Case{3.1f, false}}) {
        RacerRig g;
        g.racing(1, c.z);
        g.tick();
        const float z = g.track().z.to_host();
        if (c.lifted) {
            EXPECT_EQ(z, 8.0f) << c.z << ": lifted onto the floor and landed";
            EXPECT_EQ(g.f(vrt_p::kVertical), 0.0f);
        } else {
            EXPECT_EQ(z, c.z - 0.0058333334f) << c.z << ": nothing under it, falling";
        }
    }
}

TEST(VazidaRacer, AFallingRacerWithinAFifthOfTheGroundSnapsOntoIt) {
    struct Case {
        float z;
        bool snapped;
    };
    // The limit applies to the height before this frame's fall. From 0.2 the fall would end at
    // about 0.194, yet the racer is not snapped, while from 0.19 it is.
    for (const Case& c : {Case{0.19f, true}, Case{0.2f, false}, Case{0.3f, false}}) {
        RacerRig g;
        // With the path at its usual height of 8, a racer near height 0 would be lifted to its
        // waypoint before it could fall.
        for (Ps2Vec& p : g.game().path_table[size_t(test::kVazidaRaceMain)]) p.z = vrt_h::w(0.0f);
        g.racing(1, 0.0f);
        g.stand_at(60, 60, c.z);  // off the arena: no ground under it, height 0
        pvar_write_u32(g.ctx.table, kVrtRacer, vrt_p::kJump, 5);
        g.tick();
        const float v = -0.0058333334f;
        EXPECT_EQ(g.f(vrt_p::kVertical), v) << c.z;
        EXPECT_EQ(g.track().z.to_host(), c.snapped ? 0.0f : c.z + v) << c.z;
        // The snap puts the height on the ground and clears the jump counter, but the fall speed
        // of this frame is kept. Without the snap the counter goes on from 5 to 6.
        EXPECT_EQ(g.i32(vrt_p::kJump), c.snapped ? 0 : 6) << c.z;
    }
}

TEST(VazidaRacer, ItMovesAlongItsHeadingAndBobsOverItsTrack) {
    RacerRig g;
    g.racing(1, 8.0f);
    // The tick moves the racer by the speed it had before and changes the speed in the same tick.
    // The check that the speed is no longer 0.3 proves that the distances below tell the two
    // values apart. The heading used is the one after the turn.
    g.set(vrt_p::kSpeed, 0.3f);
    g.set(vrt_p::kBobPhase, 3.1f);
    const Ps2Vec before = g.track();
    g.tick();
    const float heading = g.r().rotation.z.to_host();
    const float s = g.f(vrt_p::kSpeed);
    EXPECT_NE(s, 0.3f);
    const Ps2Vec after = g.track();
    EXPECT_NEAR(after.x.to_host() - before.x.to_host(), std::cos(heading) * 0.3f, 1e-5);
    EXPECT_NEAR(after.y.to_host() - before.y.to_host(), std::sin(heading) * 0.3f, 1e-5);
    // 3.1 + 0.1018 = 3.2018 passes pi and wraps to about -3.0814. Pi is subtracted twice, not two
    // pi once, so that the float rounding matches exactly. The bob then gives a height of 8 + 0.25
    // - 0.0048 = 8.2452.
    const float phase = 3.1f + 0.10181087f - kVrtPi - kVrtPi;
    EXPECT_EQ(g.f(vrt_p::kBobPhase), phase);
    EXPECT_NEAR(g.r().position.z.to_host(), 8.0f + 0.25f + 0.08f * std::sin(phase), 1e-6);
    EXPECT_EQ(g.r().position.x, after.x);
    // The trail's last position is the drawn one.
    EXPECT_EQ(pvar_read_vec4(g.ctx.table, kVrtRacer, vrt_p::kDrawn), g.r().position);
}

TEST(VazidaRacer, ThePitchFollowsTheSlopeOnTheGroundAndLevelsInTheAir) {
    struct Case {
        float next_z;
        int32_t jump;
        float pitch;
        int sign;
    };
    for (const Case& c : {Case{12.0f, 0, 0.0f, 1}, Case{4.0f, 0, 0.0f, -1}, Case{8.0f, 0, 0.0f, 0},
                          Case{12.0f, 3, 0.3f, -1}}) {
        RacerRig g;
        // The racer steers at waypoint 1 while the height of waypoint 2 is changed, so a change of
        // pitch shows that the point beyond its target counts.
        g.game().path_table[size_t(test::kVazidaRaceMain)][2].z = vrt_h::w(c.next_z);
        g.racing(1, 8.0f);
        g.r().rotation.y = vrt_h::w(c.pitch);
        pvar_write_u32(g.ctx.table, kVrtRacer, vrt_p::kJump, static_cast<uint32_t>(c.jump));
        g.tick();
        const float moved = g.r().rotation.y.to_host() - c.pitch;
        // The sign alone is compared: up for a higher point, down for a lower one, none on the
        // level. In the last case the path climbs, but the racer is in its jump, so its pitch of
        // 0.3 must fall back towards level.
        EXPECT_EQ((moved > 0) - (moved < 0), c.sign) << c.next_z << " " << c.jump;
        EXPECT_EQ((g.f(vrt_p::kPitchRate) > 0) - (g.f(vrt_p::kPitchRate) < 0), c.sign);
    }
}

TEST(VazidaRacer, OddRacersLeanTheOtherWayWithinTheLimit) {
    for (const float rate : {0.01f, -0.02f, 0.2f, -0.2f}) {
        float angles[2][4] = {};
        for (int odd = 0; odd < 2; ++odd) {
            RacerRig g;
            g.racer(kVrtRacer, 2 + odd);
            g.racing(1, 8.0f);
            g.set(vrt_p::kTurnRate, rate);
            g.tick();
            // The lean uses the turn rate as the tick leaves it, limited to 0.043633234 either
            // way. A rate still beyond that gives the joint with factor 50 an angle of about 2.18.
            // Odd numbers take the opposite sign.
            const float lean = std::clamp(g.f(vrt_p::kTurnRate), -0.043633234f, 0.043633234f) * (odd ? -1.0f : 1.0f);
            // The two arrays go together by index, and the joints are not in numeric order: factor
            // 30 belongs to joint 3, then 20, 50 and 40 to joints 0, 1 and 2.
            const uint64_t at[4] = {vrt_p::kJoint3Angle, vrt_p::kJoint0Angle, vrt_p::kJoint1Angle, vrt_p::kJoint2Angle};
            const float k[4] = {30, 20, 50, 40};
            for (int j = 0; j < 4; ++j) {
                angles[odd][j] = g.f(at[j]);
                EXPECT_EQ(angles[odd][j], k[j] * lean) << rate << " " << odd << " " << j;
            }
        }
        for (int j = 0; j < 4; ++j) EXPECT_EQ(angles[1][j], -angles[0][j]) << rate;
        EXPECT_LE(std::fabs(angles[0][2]), 50.0f * 0.043633234f);
    }
}

TEST(VazidaRacer, ObstaclesOfClasses500To540AheadAreShoved) {
    struct Case {
        uint16_t cls;
        bool shoved;
        float aside = 0.0f;  // off the racer's line
    };
    // Both ends of the class range, 500 and 540, are included. With the obstacle straight ahead
    // the class decides; with class 520 the sideways offset does, where 0.9 is still reached and
    // 1.1 is missed.
    for (const Case& c : {Case{500, true}, Case{540, true}, Case{520, true}, Case{499, false}, Case{541, false},
                          Case{520, true, 0.9f}, Case{520, false, 1.1f}}) {
        RacerRig g;
        g.racing(1, 8.0f);
        const Ps2Vec t = g.track();
        const float heading = g.r().rotation.z.to_host();
        // The speed sets both the reach and the push. The obstacle stands 4 * 0.3 = 1.2 ahead of
        // where the racer is now, and the expected push is 7 * 0.3 = 2.1 long.
        g.set(vrt_p::kSpeed, 0.3f);
        // 3 steps ahead, a little up: where the racer looks for them.
        g.place(kVrtObstacle, t.x.to_host() + 4.0f * 0.3f * std::cos(heading) - c.aside * std::sin(heading),
                t.y.to_host() + 4.0f * 0.3f * std::sin(heading) + c.aside * std::cos(heading), 8.7f);
        g.r(kVrtObstacle).class_id = c.cls;
        g.solid(kVrtObstacle, 0.3f);
        g.r(kVrtObstacle).flags = 0x4000;
        // No entry is attached before the tick, so one found afterwards was submitted by the
        // racer.
        g.r(kVrtObstacle).damage_slot = 255;
        g.tick();
        const std::optional<uint8_t> e = damage_current_entry(g.ctx.table, g.game().damage_table, kVrtObstacle);
        ASSERT_EQ(e.has_value(), c.shoved) << c.cls;
        if (!e) continue;
        const DamageRecord& rec = g.game().damage_table.records[*e];
        EXPECT_EQ(rec.source_kind, 1u);
        EXPECT_EQ(rec.source, kVrtRacer);
        EXPECT_EQ(rec.hit_kind, 0x30000);
        EXPECT_EQ(rec.strength.to_host(), 1.0f);
        // The push is level and follows the heading after this tick's turn, so the heading is read
        // again instead of using the one from before.
        const float h = g.r().rotation.z.to_host();
        EXPECT_NEAR(rec.direction.x.to_host(), 7.0f * 0.3f * std::cos(h), 1e-5);
        EXPECT_NEAR(rec.direction.y.to_host(), 7.0f * 0.3f * std::sin(h), 1e-5);
        EXPECT_EQ(rec.direction.z.to_host(), 0.0f);
        EXPECT_EQ(rec.direction.w.to_host(), 0.0f);
    }
}

// ---- Draws, jumps and tricks -------------------------------------------------------------

TEST(VazidaRacer, ATickDrawsInItsOrder) {
    struct Case {
        uint16_t boost;
        size_t waypoint;  // the racer stands on the one before it
        uint32_t steps;
    };
    const Case cases[] = {
        {0, 1, 3},   // the discarded draw, the trail's lifetime and its stand-in
        {50, 1, 5},  // the flame and the spark with their stand-ins
        {0, 3, 4},   // passing branch point 3 draws once more
    };
    for (const Case& c : cases) {
        RacerRig g;
        g.racing(c.waypoint, 8.0f);
        // racing(3) put the racer on waypoint 2 already steering at 3. The target is set back to 2
        // so that the racer reaches it in this tick and moves on to the branch point, which costs
        // the extra draw.
        if (c.waypoint == 3) {
            // Standing on waypoint 2: reached, the next is the branch mark.
            const Ps2Vec p = g.game().path_table[size_t(test::kVazidaRaceMain)][2];
            pvar_write_u16(g.ctx.table, kVrtRacer, vrt_p::kWaypoint, 2);
            g.stand_at(p.x.to_host(), p.y.to_host(), 8.0f);
        }
        pvar_write_u16(g.ctx.table, kVrtRacer, vrt_p::kBoostFrames, c.boost);
        const uint32_t seed = g.ctx.seed;
        g.tick();
        // Counts the generator steps between the two seeds. The seed is shared, so one draw more
        // or less here would change every random choice made after it.
        EXPECT_EQ(test::lcg_steps(seed, g.ctx.seed), c.steps) << c.boost << " " << c.waypoint;
    }
}

TEST(VazidaRacer, ABranchMarkTakesTheBranchUnlessTheDrawRefuses) {
    int taken = 0, refused = 0;
    for (uint32_t seed = 1; seed < 60; ++seed) {
        RacerRig g;
        g.racing(2, 8.0f);
        const Ps2Vec p = g.game().path_table[size_t(test::kVazidaRaceMain)][2];
        g.stand_at(p.x.to_host(), p.y.to_host(), 8.0f);
        g.ctx.seed = seed * 7919u;
        // The branch is decided by the tick's first draw. Its 15-bit field modulo 100 must be
        // above 30: a field of 130 gives 30 and stays on the main path, 131 gives 31 and takes the
        // branch.
        const uint32_t draw = rand_step(g.ctx.seed);
        g.tick();
        const bool take = (rand_field15(draw)) % 100u > 30u;
        EXPECT_EQ(g.u16(vrt_p::kPath), take ? test::kVazidaRaceBranchA : test::kVazidaRaceMain) << seed;
        (take ? taken : refused) += 1;
    }
    // Both outcomes must occur among the 59 seeds; otherwise the check in the loop would have
    // tested one side only.
    EXPECT_GT(taken, 0);
    EXPECT_GT(refused, 0);
}

TEST(VazidaRacer, ATakeOffStartsTheJumpAnimationAndATrickOnlyWithTimeToLand) {
    // Jump counter c before the tick (the arc step adds one), the landing
    // height: far above it (the arc never reaches it: 30 frames) or just
    // under it (a few frames).
    struct Case {
        int32_t jump;
        float landing_z, vertical;
        bool trick;
    };
    // The jump counter is raised before it is tested. Counts of 8 and 9 are seen as 9 and 10 and
    // allow a trick; 6 and 10 are seen as 7 and 11 and do not.
    const Case cases[] = {
        {8, 40.0f, 0.0f, true},   {9, 40.0f, 0.0f, true},  {6, 40.0f, 0.0f, false},
        {10, 40.0f, 0.0f, false}, {8, 9.5f, 0.1f, false},  // rising onto it in 5 frames
        {8, 7.0f, 0.0f, true},    // below: the arc's time is not positive, counted as 30
    };
    for (const Case& c : cases) {
        RacerRig g;
        g.racing(1, 9.0f);
        pvar_write_u32(g.ctx.table, kVrtRacer, vrt_p::kJump, static_cast<uint32_t>(c.jump));
        pvar_write_vec4(g.ctx.table, kVrtRacer, vrt_p::kLanding, vrt_h::point(0, 0, c.landing_z, 2));
        g.set(vrt_p::kVertical, c.vertical);
        // Sequence 5 is the jump sequence. With it playing first, a racer that starts no trick
        // must still show 5 afterwards.
        moby_play_anim(g.ctx, kVrtRacer, 5, 0, 0);
        const uint32_t seed = g.ctx.seed;
        g.tick();
        const uint32_t steps = test::lcg_steps(seed, g.ctx.seed);
        EXPECT_EQ(steps, c.trick ? 4u : 3u) << c.jump << " " << c.landing_z;
        const int16_t trick = static_cast<int16_t>(g.u16(vrt_p::kTrick));
        if (c.trick) {
            // A trick costs one draw, the first of the tick, on top of the usual three. Two of its
            // bits pick the trick from 1 to 4, and that number is also the animation sequence,
            // started at frame 3.
            const int16_t expect = static_cast<int16_t>(((rand_step(seed) >> 16) & 3u) + 1u);
            EXPECT_EQ(trick, expect);
            EXPECT_EQ(g.r().anim.target_sequence, expect);
            EXPECT_EQ(g.r().anim.next_frame, 3);
        } else {
            EXPECT_EQ(g.r().anim.target_sequence, 5);
        }
    }
    // On the first frames of a jump the take-off sequence starts from frame
    // 4, no trick; from the third frame on it is too late.
    for (const int32_t jump : {1, 2}) {
        RacerRig g;
        g.racing(1, 9.0f);
        pvar_write_u32(g.ctx.table, kVrtRacer, vrt_p::kJump, static_cast<uint32_t>(jump));
        pvar_write_u16(g.ctx.table, kVrtRacer, vrt_p::kTrick, 3);
        g.tick();
        // Raised to 2, the counter starts sequence 5 and sets the trick to -1, which means none.
        // Raised to 3, it is too late: the sequence stays at 0 and the old trick number 3 is left
        // alone.
        EXPECT_EQ(g.r().anim.target_sequence, jump == 1 ? 5 : 0) << jump;
        EXPECT_EQ(static_cast<int16_t>(g.u16(vrt_p::kTrick)), jump == 1 ? -1 : 3) << jump;
        if (jump == 1) {
            EXPECT_EQ(g.r().anim.next_frame, 4);
        }
    }
    RacerRig g;
    g.racing(1, 9.0f);
    pvar_write_u32(g.ctx.table, kVrtRacer, vrt_p::kJump, 1);
    g.tick();
    // Back on the ground: sequence 0 once the jump sequence has ended.
    g.stand_at(g.track().x.to_host(), g.track().y.to_host(), 8.0f);
    pvar_write_u32(g.ctx.table, kVrtRacer, vrt_p::kJump, 0);
    // The value 2 marks the current sequence as ended. It is set by hand because tick() calls the
    // racer's update alone.
    g.r().anim.advance_flags = 2;
    g.tick();
    EXPECT_EQ(g.r().anim.target_sequence, 0);
    EXPECT_EQ(g.r().anim.speed.to_host(), 1.0f);
}

TEST(VazidaRacer, TheTrickAndTheLandingPoseAreTimedByTheFramesToTheLanding) {
    // The racer at z 9 in its 13th jump frame; the landing height and the
    // vertical speed give the frames to the landing N (0, 3, 30 or 46).
    struct Air {
        float vertical, rise;
    };
    const Air n0{0.1f, 0.01f}, n3{0.1f, 0.3f}, n9{0.1f, 0.7f}, n30{0.0f, 31.0f}, n46{0.3f, 7.786f};
    const Air n101{0.6f, 31.15f}, n5{0.1f, 0.48f};
    struct Case {
        Air air;
        uint8_t sequence;  // settled on it
        int16_t trick;
        uint8_t frame;
        bool ended;
        // what follows: the speed (< 0: the speed before; a sequence
        // started begins at its own speed 1), the sequence started (0xff
        // none) and its start frame, the trick after
        float speed;
        uint8_t started;
        uint8_t start_frame;
        int16_t trick_after;
    };
    // The frame counts come from the same function the update uses, so the expected speeds divide
    // by the same number. The checks after the table make sure that each count lies in the band
    // its case is meant for.
    const auto n_of = [](const Air& a) {
        return static_cast<float>(racer_landing_frames(a.vertical, 9.0f, 9.0f + a.rise));
    };
    // A trick is retimed to 30 / N from frame 8 to 19, kept between 0.3 and 1.7: N = 46 gives
    // 0.65. At N = 3 or 0 it is cut off for frame 51 of sequence 5; at N = 5 it is not. A trick
    // that has ended goes to frame 28 instead. The landing pose runs at (50 - frame) / N, so frame
    // 10 with N = 46 gives 0.87, and N = 0 leaves its speed alone.
    const Case cases[] = {
        {n46, 2, 2, 10, false, 30.0f / n_of(n46), 0xff, 0, 2},
        {n46, 2, 2, 7, false, -1, 0xff, 0, 2},
        {n46, 2, 2, 8, false, 30.0f / n_of(n46), 0xff, 0, 2},
        {n46, 2, 2, 19, false, 30.0f / n_of(n46), 0xff, 0, 2},
        {n5, 2, 2, 25, false, -1, 0xff, 0, 2},
        {n46, 2, 2, 20, false, -1, 0xff, 0, 2},
        {n30, 2, 2, 10, false, 1.0f, 0xff, 0, 2},
        {n9, 2, 2, 10, false, 1.7f, 0xff, 0, 2},
        {n101, 2, 2, 10, false, 0.3f, 0xff, 0, 2},
        {n3, 2, 2, 10, false, 1.0f, 5, 51, -1},
        {n0, 2, 2, 10, false, 1.0f, 5, 51, -1},
        {n30, 2, 2, 25, true, 1.0f, 5, 28, -1},
        {n46, 5, -1, 10, false, (50.0f - 10.0f) / n_of(n46), 0xff, 0, -1},
        {n46, 5, -1, 30, false, (50.0f - 30.0f) / n_of(n46), 0xff, 0, -1},
        {n0, 5, -1, 10, false, -1, 0xff, 0, -1},
    };
    EXPECT_EQ(n_of(n0), 0.0f);
    EXPECT_EQ(n_of(n3), 3.0f);
    EXPECT_EQ(n_of(n30), 30.0f);
    EXPECT_EQ(n_of(n46), 46.0f);
    EXPECT_GT(n_of(n9), 5.0f);
    // 30 / 1.7 is about 17.6. Fewer frames than that would need a speed above 1.7, so this case
    // tests the upper limit, and the count above 100 in the next check tests the lower one.
    EXPECT_LT(n_of(n9), 30.0f / 1.7f);
    EXPECT_GT(n_of(n101), 100.0f);
    EXPECT_EQ(n_of(n5), 5.0f);
    for (const Case& c : cases) {
        RacerRig g;
        g.racing(1, 9.0f);
        // The update sees this as 13, which is past the frames in which a new trick may start, so
        // the trick set below is the one being timed.
        pvar_write_u32(g.ctx.table, kVrtRacer, vrt_p::kJump, 12);
        g.set(vrt_p::kVertical, c.air.vertical);
        pvar_write_vec4(g.ctx.table, kVrtRacer, vrt_p::kLanding, vrt_h::point(0, 0, 9.0f + c.air.rise, 2));
        pvar_write_u16(g.ctx.table, kVrtRacer, vrt_p::kTrick, static_cast<uint16_t>(c.trick));
        formats::MobyAnimState& a = g.r().anim;
        // Current and target are made equal so that the racer counts as settled on the sequence
        // and not as still blending into it.
        a.current_sequence = a.target_sequence = c.sequence;
        a.current_frame = a.next_frame = c.frame;
        a.phase = vrt_h::w(0.0f);
        a.advance_flags = c.ended ? 2 : 0;
        // No case's formula gives 0.77, so finding it after the tick proves that the speed was
        // left alone.
        a.speed = vrt_h::w(0.77f);
        g.tick();
        const float speed = c.speed < 0 ? 0.77f : c.speed;
        EXPECT_FLOAT_EQ(g.r().anim.speed.to_host(), speed) << n_of(c.air) << " " << int(c.frame);
        EXPECT_EQ(static_cast<int16_t>(g.u16(vrt_p::kTrick)), c.trick_after) << n_of(c.air) << " " << int(c.frame);
        if (c.started == 0xff) {
            EXPECT_EQ(g.r().anim.target_sequence, c.sequence);
        } else {
            EXPECT_EQ(g.r().anim.target_sequence, c.started) << n_of(c.air) << " " << int(c.frame);
            EXPECT_EQ(g.r().anim.next_frame, c.start_frame) << n_of(c.air) << " " << int(c.frame);
            // Its blend: 5 frames toward the end pose, 7 from the trick's end.
            const Ps2Float step = g.r().anim.step;
            moby_play_anim(g.ctx, kVrtRacer, c.started, c.start_frame, c.start_frame == 51 ? 5 : 7);
            EXPECT_EQ(g.r().anim.step, step) << int(c.start_frame);
        }
    }
}

// ---- Hits and the return -----------------------------------------------------------------

TEST(VazidaRacer, OnlyHitsOfTheKnockBitsKnockItOut) {
    struct Case {
        uint64_t source_kind;
        int32_t hit_kind;
        bool other_target;
        bool out;
    };
    // A knock-out needs bit 0x10000 or 0x20000 and a source of kind 0 or 1. Kind 2 with a knock
    // bit, other bits, and an entry meant for another row are all ignored.
    const Case cases[] = {
        {0, 0x10000, false, true},  {1, 0x20000, false, true},  {0, 0x30000, false, true},
        {2, 0x10000, false, false}, {0, 0x40000, false, false}, {0, 0x800000, false, false},
        {0, 0x10000, true, false},
    };
    for (const Case& c : cases) {
        RacerRig g;
        g.racing(1, 8.0f);
        // Three debris points: each set takes only the pieces it asks for.
        g.creature.debris = {vrt_h::point(141, 120, 8.5f, 0), vrt_h::point(142, 121, 8.5f, 0),
                             vrt_h::point(143, 122, 8.5f, 0)};
        MobySpawnTemplate shell;
        shell.scale = vrt_h::w(1.0f);
        g.level.level.classes->templates[kBlastShellClass] = shell;
        // Remembers which rows were in use, so that the objects made by the hit can be told from
        // those of the level.
        const std::vector<bool> before = g.live();
        g.strike(c.other_target ? kVrtBystander : kVrtRacer, c.source_kind, c.hit_kind);
        // The racer's slot is pointed at an entry whose target is the bystander. The update has to
        // compare the target, not just find an entry. It still clears the slot to 255, as it does
        // after any hit it ignores.
        if (c.other_target) g.r().damage_slot = g.r(kVrtBystander).damage_slot;
        const uint32_t seed = g.ctx.seed;
        g.tick();
        if (!c.out) {
            EXPECT_EQ(g.r().state, vrt_s::kRace) << c.hit_kind;
            EXPECT_EQ(g.r().damage_slot, 255);
            EXPECT_EQ(test::lcg_steps(seed, g.ctx.seed), 3u);
            continue;
        }
        EXPECT_EQ(g.r().state, vrt_s::kKnockedOut) << c.hit_kind;
        EXPECT_EQ(g.r().flags & 0x41, 0x41);
        EXPECT_EQ(g.r().kept_in_grid, 0);
        EXPECT_EQ(g.u16(vrt_p::kKnockedFrames), 0);
        ASSERT_TRUE(g.game().hero_snapshot_cache.has_value());
        EXPECT_EQ(g.game().hero_snapshot_cache->first, g.ctx.frame);
        const HeroOverride& o = g.game().hero_snapshot_cache->second.overrides[0];
        EXPECT_EQ(o.kind, 9);
        EXPECT_EQ(o.byte_arg, 250);
        EXPECT_GT(test::lcg_steps(seed, g.ctx.seed), 3u) << "the blast and the debris draw";
        // The two sets: a 1621 with two pieces of 1622 or 1623, a 1786 with
        // one piece of 1787.
        std::vector<int> made(4, 0);
        const std::vector<bool> after = g.live();
        for (uint64_t s = 0; s < after.size(); ++s) {
            // A row counts as new if it is live now and was not before. The size check covers rows
            // added to the table since the first list was taken.
            if (!after[s] || (s < before.size() && before[s])) continue;
            const uint16_t k = g.r(s).class_id;
            if (k == 1621) ++made[0];
            if (k == 1622 || k == 1623) ++made[1];
            if (k == 1786) ++made[2];
            if (k == 1787) ++made[3];
        }
        EXPECT_EQ(made, (std::vector<int>{1, 2, 1, 1}));
        // The blast half a unit over the racer.
        int shells = 0;
        for (uint64_t s = 0; s < after.size(); ++s) {
            if (!after[s] || (s < before.size() && before[s]) || g.r(s).class_id != kBlastShellClass) continue;
            ++shells;
            EXPECT_EQ(g.r(s).position.z.to_host(), g.r().position.z.to_host() + 0.5f);
        }
        EXPECT_GT(shells, 0);
    }
}

TEST(VazidaRacer, AKnockedOutRacerComesBackOnlyBehindTheViewer) {
    struct Case {
        float yaw;
        bool back;
        float x = 140, y = 120;  // where the racer lies; the viewer at (120, 120)
    };
    // From the viewer the racer lies at angle 0, so the limit is pi / 2, about 1.571: 1.5 is in
    // front and 1.6 behind. The difference has to be wrapped, as 5.5 is really -0.78 and in front.
    // The last two racers lie at about 2.36, so yaw 0 has them behind and 2.4 in front.
    const Case cases[] = {
        {0.0f, false}, {1.5f, false}, {-1.5f, false}, {1.6f, true}, {-1.6f, true}, {kVrtPi, true}, {4.0f, true},
        {5.5f, false}, {-5.5f, false}, {0.0f, true, 110, 130}, {2.4f, false, 110, 130},
    };
    for (const Case& c : cases) {
        RacerRig g;
        g.racing(1, 8.0f);
        g.strike(kVrtRacer, 0, 0x10000);
        g.tick();
        ASSERT_EQ(g.r().state, vrt_s::kKnockedOut);
        // Moved only after the knock-out, so that the angle to the viewer is known. The track is
        // not touched, and the return must go on from there.
        g.r().position = vrt_h::point(c.x, c.y, 8.25f, 0);
        g.ctx.view_position = vrt_h::point(120, 120, 14, 1);
        g.ctx.camera_yaw = vrt_h::w(c.yaw);
        const Ps2Vec track = g.track();
        // For 240 ticks the racer stays out wherever the viewer looks. The direction is first able
        // to bring it back on the tick after that.
        for (int k = 1; k <= 240; ++k) {
            g.tick();
            ASSERT_EQ(g.r().state, vrt_s::kKnockedOut) << k;
        }
        EXPECT_EQ(g.u16(vrt_p::kKnockedFrames), 240);
        // A leftover slot tells the two outcomes apart: the return clears it to 255, while a racer
        // that stays out leaves it at 7.
        g.r().damage_slot = 7;
        g.tick();
        EXPECT_EQ(g.r().state, c.back ? vrt_s::kRace : vrt_s::kKnockedOut) << c.yaw;
        EXPECT_EQ((g.r().flags & 0x41) == 0, c.back);
        EXPECT_EQ(g.r().damage_slot, c.back ? 255 : 7);
        EXPECT_EQ(g.track(), track) << "it goes on from where it was";
    }
}

TEST(VazidaRacer, AKnockedOutRacerInFrontOfTheViewerWaitsForEver) {
    RacerRig g;
    g.racing(1, 8.0f);
    g.strike(kVrtRacer, 0, 0x10000);
    g.tick();
    g.r().position = vrt_h::point(140, 120, 8.25f, 0);
    g.ctx.view_position = vrt_h::point(120, 120, 14, 1);
    // One tick short of 32767, the largest signed 16-bit value. The count must stop there, because
    // a wrapped one could fall below the 240 frames needed and keep the racer out after the viewer
    // has turned away.
    pvar_write_u16(g.ctx.table, kVrtRacer, vrt_p::kKnockedFrames, 32766);
    for (int k = 0; k < 5; ++k) g.tick();
    EXPECT_EQ(g.r().state, vrt_s::kKnockedOut);
    EXPECT_EQ(g.u16(vrt_p::kKnockedFrames), 32767) << "held, not wrapped round";
    g.ctx.camera_yaw = vrt_h::w(kVrtPi);
    g.tick();
    EXPECT_EQ(g.r().state, vrt_s::kRace);
}

// ---- Headless -----------------------------------------------------------------------------

// Eight racers (numbers 0 to 7, two on the main loop, the others on the start
// lanes) with the race controller's pads, an obstacle on the loop, the race
// counter at 8. The ride starts at tick 30; the hero falls back at 1200;
// racer 4 is shot at 1000; the viewer turns round steadily; the hero leaves
// the ride at 2400 and takes it again at 2420.
constexpr int kVrtRacers = 8;

// Holds everything a run depends on, with no outside input but the tick number, so two of these
// ticked alike must give the same results.
struct VrtRace {
    RacerRig rig;
    VrtRace() {
        for (int k = 0; k < kVrtRacers; ++k) {
            // Racers 0 and 4 take the main loop. The others share the three start lanes in pairs:
            // 1 and 5, 2 and 6, 3 and 7.
            const int32_t start = k % 4 == 0 ? test::kVazidaRaceMain : test::kVazidaRaceFirstLane + (k % 4) - 1;
            rig.racer(kVrtRacer + uint64_t(k), k, start);
        }
        rig.race_controller(kVrtController, 0, 1);
        rig.boost_pad(kVrtFrontPad, 1139, 6, 0.8f);
        rig.boost_pad(kVrtFrontPad2, 1139, 12, 0.8f);
        rig.boost_pad(kVrtSidePad, 1140, 1, 0.0f);
        rig.group(0, {kVrtFrontPad, kVrtFrontPad2});
        rig.group(1, {kVrtSidePad});
        const Ps2Vec o = rig.game().path_table[size_t(test::kVazidaRaceMain)][8];
        rig.place(kVrtObstacle, o.x.to_host(), o.y.to_host(), 8.7f);
        rig.r(kVrtObstacle).class_id = 520;
        rig.solid(kVrtObstacle, 0.4f);
        rig.r(kVrtObstacle).flags = 0x4000;
        // A counter of 8 is 3 past the point where the reduction begins, so without the hero's
        // item the pace factor is 1 - 0.008 * 3 = 0.976.
        rig.game().race_count[1] = 8;
        rig.ctx.view_position = vrt_h::point(120, 120, 14, 1);
    }
    void tick(uint64_t t) {
        HeroRecord& hero = rig.ctx.hero;
        // The 20 ticks without the ride are long enough for the racers to go back to their start
        // points and wait there. The timer returns to 0 with them, so the second start also gets
        // the early pace.
        const bool ride = t >= 30 && !(t >= 2400 && t < 2420);
        rig.ride(ride);
        hero.board_race_timer.values[0] = ride ? hero.board_race_timer.values[0] + 1 : 0;
        // The racers' place is 3 throughout. While the hero's is 1 they push on, and from tick
        // 1200, when it is 6, they ease off, so both signs of the place term are used.
        hero.board_race_flag = t >= 1200 ? 6 : 1;
        hero.board_race_mark = 3;
        // The yaw runs from -pi up to pi and starts over after about 1571 ticks. The viewer
        // therefore turns its back on any spot within one round, which lets the racer shot at tick
        // 1000 return.
        rig.ctx.camera_yaw = vrt_h::w(std::fmod(0.004f * static_cast<float>(t), 6.2831855f) - kVrtPi);
        if (t == 1000) rig.strike(kVrtRacer + 4, 0, 0x10000);
        // The obstacle is never updated here, so nothing else would take the last shove off it.
        rig.r(kVrtObstacle).damage_slot = 255;
        for (int k = 0; k < kVrtRacers; ++k) {
            const uint64_t s = kVrtRacer + uint64_t(k);
            // As frame() advances the counter for each call, it is set back every time, and the
            // eight racers share one frame number.
            rig.frame(s);
            --rig.ctx.frame;
        }
        ++rig.ctx.frame;
    }
};

// The seed is included because it shows a draw too many or too few at once, even when no racer
// looks different yet. The block of each racer goes in whole, so a change in any of its fields
// counts.
void vrt_digest(Digest& d, const std::unique_ptr<VrtRace>& r) {
    for (int k = 0; k < kVrtRacers; ++k) {
        const MobyRecord& m = r->rig.ctx.table[kVrtRacer + uint64_t(k)];
        d.add(m.state, m.flags, m.position, m.rotation, m.pvars, m.activation_distance, m.kept_in_grid);
        d.add(m.anim.speed, m.anim.current_sequence, m.anim.target_sequence, m.anim.current_frame);
    }
    d.add(r->rig.game().damage_table.head, r->rig.ctx.seed, r->rig.particles(4), r->rig.particles(21));
}

// These values belong to the exact setup, row order and tick order of VrtRace and to its 3600
// ticks. Changing any of those changes them, even if the racer itself behaves as before.
const test::GoldenDigests kVrtGoldens[] = {
    {"VazidaRace", 3600, 0xe7d9ae7fecde6588,
     {0x9b170b7b8a1a83ed, 0x2beffe2448fcf589, 0xb1d360fd30199a96, 0x35d7d85b0cb3487b, 0x027c70ed37cde5b6,
      0x875dc73bdcccc18e, 0xa8d2a16a1fcbf854, 0x8f3bc5410cb1ac67, 0xae4c0eb96ba3e49f, 0x0e3d5ff28026234a,
      0xf29393fa4af84671, 0x979b9c456c8034ad, 0x13e07a748d404dd8, 0x103baeca12da7d3c, 0x8181a0df5f669b7a,
      0x7ab9d4d32016a83c, 0x5e79aa5d757b0157, 0x886ff8fa05955be8, 0xd8b03e67ad761211, 0xb1b6b24346ce0eee,
      0x1add7edf9c81ed83, 0x3fd8e9a92915817f, 0x9fcfcc4074aefd61, 0x3ca0f57fc88a2762, 0x58acbb5007f1235c,
      0x33fad48f496c626b, 0x2ea3be1316a355cf, 0xbbc3c0331b726b16, 0xcc97c6656c32054b, 0x5f3da87a6bd5c0b5,
      0x5ad79a1882f465bf, 0x7110f02b5a920101, 0x23d4a7b1158a6a79, 0x26fa2041f3ad19e8, 0xb8eacfe7c1369f6f,
      0x50081201dc541f29, 0xff3c818062faf6f8, 0x6b07538673376391, 0x506273f8dc1e352d, 0xf4d84cb69c02612b,
      0x86275fe7d3c13d99, 0x8ac7500e7d4f2a54, 0x8919298e94ac4646, 0x2ab8f9d221b0584e, 0x8d6b2717bff32c55,
      0xd3663d47750a0c10, 0xea98057d95b831e3, 0x356bba6197c288c4, 0x17fef94ec370142c, 0xfc4ca886a364baec,
      0xf14362786a191f6e, 0x55f0e9b9993347c8, 0x839c0e40abdfc0e8, 0x1017cb07eb19e654, 0x998b0bf1e38d3397,
      0x189564cbb2cc4e36, 0xf44e35cdc5cd47f0, 0xe235bdce52e9b21c, 0xa5cd5365539f0f6d, 0xf8b2fe42952c5c84,
      0xd10e883f2e1eab54}},
};

TEST(VazidaRacerHeadless, EightRacersRaceRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VrtRace>(); };
    const auto tick = [](std::unique_ptr<VrtRace>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vrt_digest, 3600);
    // A second run in the same process must agree with the first, which catches state carried over
    // from one run to the next. The pinned values then catch a change that affects both runs
    // alike.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vrt_digest, 3600)));
    EXPECT_TRUE(test::matches_golden(kVrtGoldens, "VazidaRace", digests));
    // Guards against a race that stands still and yet repeats perfectly. Fewer than 3600 are asked
    // for because waiting racers do not change from one tick to the next.
    EXPECT_GT(test::distinct_digests(digests), 3400u);
}

// What the pinned race goes through, so that it is a race: branches, jumps,
// tricks, pads, the knock-out and return, the restart.
TEST(VazidaRacerHeadless, TheRaceTakesBranchesJumpsTricksAndPads) {
    VrtRace run;
    int branched = 0, jumps = 0, boosts = 0, tricks = 0, knocked = 0, returned = 0, restarts = 0;
    std::vector<uint32_t> last_path(kVrtRacers, 0), last_jump(kVrtRacers, 0);
    std::vector<uint16_t> last_boost(kVrtRacers, 0);
    std::vector<uint8_t> last_state(kVrtRacers, 0);
    for (uint64_t t = 0; t < 3600; ++t) {
        run.tick(t);
        for (int k = 0; k < kVrtRacers; ++k) {
            const uint64_t s = kVrtRacer + uint64_t(k);
            const size_t i = size_t(k);
            const uint32_t path = run.rig.u16(vrt_p::kPath, s);
            if ((path == 9 || path == 10) && last_path[i] == 8) ++branched;
            const uint32_t jump = uint32_t(run.rig.i32(vrt_p::kJump, s));
            // A take-off brings the counter from 0 to 2 within one tick, so this counts each jump
            // once and not every tick in the air.
            if (jump == 2 && last_jump[i] == 0) ++jumps;
            const uint16_t boost = run.rig.u16(vrt_p::kBoostFrames, s);
            if (boost > last_boost[i] + 1 && t > 300) ++boosts;
            const int16_t trick = static_cast<int16_t>(run.rig.u16(vrt_p::kTrick, s));
            // Counts the ticks spent in a trick, not the tricks themselves; the value is read as
            // signed because -1 means none.
            if (trick >= 1 && trick <= 4) ++tricks;
            const uint8_t st = run.rig.r(s).state;
            if (st == vrt_s::kKnockedOut && last_state[i] == vrt_s::kRace) ++knocked;
            if (st == vrt_s::kRace && last_state[i] == vrt_s::kKnockedOut) ++returned;
            if (st == vrt_s::kPlace && last_state[i] == vrt_s::kRace) ++restarts;
            last_path[i] = path;
            last_jump[i] = jump;
            last_boost[i] = boost;
            last_state[i] = st;
        }
    }
    EXPECT_GT(branched, 4);
    EXPECT_GT(jumps, 4);
    EXPECT_GT(boosts, 1);
    EXPECT_GT(tricks, 0);
    // The shot at racer 4 is the one knock-out of the run. A second would mean that a racer was
    // struck by something else, such as another racer's shove.
    EXPECT_EQ(knocked, 1);
    EXPECT_EQ(returned, 1);
    // All racers that are racing when the ride ends at tick 2400 go back to placement. One fewer
    // than eight is accepted, since a racer still knocked out then would not be counted here.
    EXPECT_GE(restarts, kVrtRacers - 1);
}

}  // namespace
}  // namespace qz::game
