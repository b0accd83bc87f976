// The fly-away: the banks of the level path, the lift's blend, the first tick
// and its fade, the preparation (copies, scene request, path), the lift, the
// flight along the path with its trail ring, glow and trail calls, the skip
// and the path's end, the copies' seats, the camera blend between two
// joints, and a pinned run of 400 ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <map>
#include <numbers>
#include <optional>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/travel/space/fly_away.hpp"
#include "qz-game/src/travel/space/space_scenes.hpp"
#include "qz-game/src/travel/space/space_starters.hpp"
#include "qz-game/src/travel/space/space_step.hpp"
#include "qz-game/src/travel/ship/ship.hpp"
#include "qz-game/tests/support/fly_away_fakes.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/scene_actor_fakes.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/ship_shadow_fakes.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

constexpr uint64_t kFlyShipSlot = 1;
// The level given at the start; it must come back as the frame's destination level on the tick
// that ends the fly-away.
constexpr int32_t kFlyDestination = 7;

Ps2Vec pt(float x, float y, float z = 0.0f) { return {f(x), f(y), f(z), f(1.0f)}; }

// A parked ship at (30, 40, 2) facing +x, a 12-point level path from (30,
// 40, 6) heading east and turning north, and the fly-away started.
struct FlyRig {
    test::SyntheticLevel level =
        test::SyntheticLevelBuilder().static_moby(531, {f(30), f(40), f(2), f(1)}).dynamic_slots(8).build();
    SpaceTravel travel;
    test::RecordingSceneActorManips manips;
    test::RecordingShipShadows shadows;
    test::RecordingCameraJoints joints;
    test::MobyRunRig fakes;
    ParticleSystem particles = particle_system_new(std::nullopt, {});
    // Takes the three recorders above it, so it has to be declared after them: members are built
    // in the order of their declaration.
    SpaceScenes scenes{manips, shadows, joints};

    explicit FlyRig(uint32_t ship_number = 0) {
        GameState& g = level.play->game;
        g.current_level = 3;
        g.ship.ship_number = ship_number;
        g.ship.present = 1;
        g.ship.slot = kFlyShipSlot;
        MobyRecord& ship = level.play->tick.mobys[kFlyShipSlot];
        // The matrix has rows of four, so elements 0, 5 and 10 are its diagonal: the ship's first
        // row points along +x.
        for (size_t r = 0; r < 3; ++r) ship.matrix[5 * r] = f(1.0f);
        // A yaw of -3.1 lies just inside -pi, so the turn to the path's heading of about 0.075 is
        // shorter across pi. The pitch of 0.25 gives the lift something to level out.
        ship.rotation = {f(0.0f), f(0.25f), f(-3.1f), f(0.0f)};
        g.path_table.push_back({pt(0, 0)});  // another level path
        PathPoints path;
        // Points on a circle of radius 20 about (30, 60), 0.15 radians apart, each 1.5 higher than
        // the last. The first segment is about 3.35 long.
        for (int i = 0; i < 12; ++i) {
            const float a = 0.15f * static_cast<float>(i);
            path.push_back(pt(30.0f + 20.0f * std::sin(a), 40.0f + 20.0f * (1.0f - std::cos(a)), 6.0f + 1.5f * static_cast<float>(i)));
        }
        g.path_table.push_back(path);
        // This value picks the path: 1 is the arc just added, while entry 0 holds a single point
        // and is no usable path.
        g.ship.saved_private[0] = 1;
        HeroRecord& hero = level.play->tick.hero;
        hero.view_angles = {f(0.1f), f(0.2f), f(0.3f)};
        ServicesContext ctx = context(0);
        EXPECT_FALSE(start_fly_away_or_revisit(travel, ctx, kFlyDestination, std::nullopt, 0));
    }
    ServicesContext context(uint64_t frame) {
        ServicesContext ctx = services_context_new(level.play->tick.mobys, level.play->tick.hero, level.play->tick.seed,
                                                   *level.classes, level.play->game, frame);
        // A view position unlike the ship's, so the scene request of the preparation shows where
        // its point was taken from.
        ctx.view_position = {f(29.0f), f(38.0f), f(1.0f), f(1.0f)};
        fakes.install(ctx, &particles);
        return ctx;
    }
    SpaceTravelFrame step(uint64_t frame, uint32_t pad = 0) {
        ServicesContext ctx = context(frame);
        game().deferred.calls.clear();  // as the drain after each tick
        // Cleared before the step, so the requests a test finds afterwards are those of this tick
        // alone.
        game().scene_requests.clear();
        return space_travel_step(travel, ctx, pad, 0, scenes);
    }
    // The first tick and the 12 fading ticks: the fly-away is then running.
    void through_preparation() {
        // Steps 0 to 12; the preparation is done on step 12. The first running tick is 13 with
        // elapsed 0, which is why the tests step with 13 + e.
        for (uint64_t t = 0; t < 13; ++t) step(t);
    }
    GameState& game() { return level.play->game; }
    MobyRecord& ship() { return level.play->tick.mobys[kFlyShipSlot]; }
    const MobyRecord& moby(uint64_t slot) { return level.play->tick.mobys[slot]; }
    size_t deferred_of(uint32_t kind) {
        size_t n = 0;
        // Both the kind and the ship's slot must match, so calls for another moby don't count.
        for (const DeferredCall& c : game().deferred.calls) n += c.kind == kind && c.argument == kFlyShipSlot;
        return n;
    }
};

TEST(FlyAwayPath, TheBanksAreTheTurnsScaledToTheLargestInteriorOne) {
    struct Case {
        const char* what;
        std::vector<Ps2Vec> points;
        std::vector<float> banks;
    };
    // A bank is the point's turn over the largest interior turn, times 20 degrees (0.34906584). In
    // "left then right" the headings are 0, 45 and -45 degrees, so the turns are 45 and -90 and
    // the banks 10 and -20 degrees. The last point is taken to head back to the first: from -45 to
    // 180 is -135 the short way, which gives -30 degrees, past the limit because that turn has no
    // part in the largest.
    const Case cases[] = {
        {"two points: no interior turn", {pt(0, 0), pt(5, 3)}, {0, 0}},
        {"in a line (the turn back at the end is ignored)", {pt(0, 0), pt(1, 0), pt(2, 0), pt(3, 0)}, {0, 0, 0, 0}},
        {"a square: every turn a quarter", {pt(0, 0), pt(10, 0), pt(10, 10), pt(0, 10)},
         {0, 0.34906584f, 0.34906584f, 0.34906584f}},
        {"left then right; the last turn exceeds the largest",
         {pt(0, 0), pt(1, 0), pt(2, 1), pt(3, 0)},
         {0, 0.17453292f, -0.34906584f, -0.52359878f}},
        {"a repeated point has heading 0", {pt(0, 0), pt(1, 0), pt(1, 0), pt(1, 1)}, {0, 0, 0.34906584f, 0.52359878f}},
        {"a turn in height only is no turn", {pt(0, 0, 0), pt(1, 0, 5), pt(2, 0, 0), pt(3, 0, 0)}, {0, 0, 0, 0}},
        {"one point", {pt(4, 4)}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<FlyAwayPoint> got = fly_away_banked_path(c.points);
        ASSERT_EQ(got.size(), c.banks.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, c.points[i].x);
            EXPECT_EQ(got[i].y, c.points[i].y);
            EXPECT_EQ(got[i].z, c.points[i].z);
            EXPECT_NEAR(got[i].bank.to_host(), c.banks[i], 2e-7f) << "point " << i;
            // A path without an interior turn has 0 as its largest, and the banks must then be 0
            // and not the result of 0 / 0.
            EXPECT_FALSE(std::isnan(got[i].bank.to_host()));
        }
    }
}

TEST(FlyAwayPath, TheLiftBlendFollowsTheHalfCosineAndHoldsAtOne) {
    for (const int32_t e : {0, 1, 30, 60, 90, 119}) {
        // The expected curve starts and ends flat: tick 30 of 120 gives (1 - cos 45 degrees) / 2,
        // about 0.146, and tick 60 gives 0.5.
        const float model = (1.0f - std::cos(static_cast<float>(e) * std::numbers::pi_v<float> / 120.0f)) * 0.5f;
        EXPECT_EQ(fly_away_lift_blend(e, 120), model) << e;
        // Even at 119 the blend is still below 1, so the ship arrives exactly when the lift's
        // length is reached and not before.
        EXPECT_LT(fly_away_lift_blend(e, 120), 1.0f) << e;
    }
    EXPECT_EQ(fly_away_lift_blend(0, 120), 0.0f);
    EXPECT_NEAR(fly_away_lift_blend(60, 120), 0.5f, 1e-7f);
    for (const int32_t e : {120, 121, 149}) EXPECT_EQ(fly_away_lift_blend(e, 120), 1.0f) << e;
    // What counts is the share of the length that has passed: 30 of 60 is the same as 60 of 120.
    EXPECT_EQ(fly_away_lift_blend(30, 60), fly_away_lift_blend(60, 120)) << "at half the frame scale";
}

// Steps through the first tick, the fade and the preparation for four ship numbers, and checks on
// which ticks requests leave and when the clock starts.
TEST(FlyAway, TheFirstTickAsksForTheShipsSoundAndFadesTwelveTicks) {
    for (const uint32_t ship_number : {0u, 1u, 2u, 5u}) {
        SCOPED_TRACE(ship_number);
        FlyRig rig(ship_number);
        const Ps2Vec parked = rig.ship().position;
        const SpaceTravelFrame first = rig.step(0);
        EXPECT_EQ(first.requests, (std::vector<SpaceRequest>{{0, 0}}));
        EXPECT_EQ(first.fade, 1.0f);
        EXPECT_EQ(rig.travel.mode, space_mode::kFading);
        EXPECT_EQ(rig.travel.fade_length, 12u);
        EXPECT_EQ(rig.travel.after_fade, 2);
        // Elapsed stays at -1 until the fly-away runs, so that its first running tick counts as 0.
        EXPECT_EQ(rig.travel.elapsed, -1);
        EXPECT_EQ(rig.game().space_travel_kind, space_kind::kFlyAway);
        // Eleven ticks on which nothing may be asked for or prepared; the twelfth fading tick does
        // both.
        for (uint64_t t = 1; t < 12; ++t) {
            const SpaceTravelFrame fading = rig.step(t);
            EXPECT_TRUE(fading.requests.empty()) << t;
            EXPECT_EQ(rig.travel.fly_away_prepared, 0) << t;
        }
        const SpaceTravelFrame last = rig.step(12);
        // The value follows the ship number, 15 for ship 0 and 20 for ship 5. The screen is still
        // fully faded on this tick, which hides the change.
        EXPECT_EQ(last.requests, (std::vector<SpaceRequest>{{2, 15 + ship_number}}));
        EXPECT_EQ(last.fade, 1.0f);
        EXPECT_EQ(rig.travel.mode, space_mode::kRunning);
        EXPECT_EQ(rig.travel.fly_away_prepared, 1);
        EXPECT_EQ(rig.ship().position, parked) << "the ship waits for the fade";
        const SpaceTravelFrame running = rig.step(13);
        EXPECT_TRUE(running.requests.empty());
        EXPECT_EQ(rig.travel.elapsed, 0);
    }
}

TEST(FlyAway, ThePreparationSeatsTwoCopiesAsksForTheSceneAndTakesThePath) {
    FlyRig rig;
    // The ring and the camera blend get values other than 0 first, so the zeros checked below
    // prove that the preparation resets them.
    rig.game().space_scene.trail_ring.count = 9;
    rig.game().space_scene.trail_ring.newest = 4;
    rig.travel.camera_blend = f(0.5f);
    const Ps2Vec parked = rig.ship().position;
    const Ps2Vec turned = rig.ship().rotation;
    rig.through_preparation();

    const MobyRecord& ship = rig.ship();
    EXPECT_EQ(ship.anim.current_sequence, 1);
    EXPECT_EQ(ship.anim.target_sequence, 2);
    EXPECT_EQ(ship.template_byte, 255);
    ASSERT_EQ(rig.travel.hero_copy_present, 1u);
    ASSERT_EQ(rig.travel.escort_present, 1u);
    // The two added mobys differ in class alone, 0 for the hero's copy and 10 for the escort, and
    // share the rest of their setup.
    const struct {
        uint64_t slot;
        uint16_t class_id;
    } copies[] = {{rig.travel.hero_copy, 0}, {rig.travel.escort, 10}};
    for (const auto& c : copies) {
        const MobyRecord& m = rig.moby(c.slot);
        EXPECT_EQ(m.class_id, c.class_id);
        EXPECT_EQ(m.reserved_word, 511);
        EXPECT_EQ(m.template_byte, 255);
        EXPECT_EQ(m.kept_in_grid, 0);
        EXPECT_EQ(m.flags & 0x6, 0x6);
    }
    EXPECT_NE(rig.travel.hero_copy, rig.travel.escort);

    ASSERT_EQ(rig.game().scene_requests.size(), 1u);
    const SceneRequest& r = rig.game().scene_requests[0];
    EXPECT_EQ(r.code, scene_kind::kPoints);
    // The request carries the view position of the context and the hero's view angles as they were
    // on the preparation tick.
    const ScenePoints& at = std::get<ScenePoints>(r.body);
    EXPECT_EQ(at.sub_kind, 1);
    EXPECT_EQ(at.point, (std::array<Ps2Float, 3>{f(29.0f), f(38.0f), f(1.0f)}));
    EXPECT_EQ(at.second, (std::array<Ps2Float, 3>{f(0.1f), f(0.2f), f(0.3f)}));
    EXPECT_EQ(rig.travel.camera_blend, ps2::kZero);

    const PathPoints& path = rig.game().path_table[1];
    ASSERT_EQ(rig.travel.path.size(), 12u);
    // The stored path must equal the banked form of the level's path, whose values have a test of
    // their own above.
    const std::vector<FlyAwayPoint> banked = fly_away_banked_path(path);
    for (size_t i = 0; i < banked.size(); ++i) {
        EXPECT_EQ(rig.travel.path[i].x, banked[i].x);
        EXPECT_EQ(rig.travel.path[i].bank, banked[i].bank) << i;
    }
    // Keeps the comparison above from passing on banks that are all 0: the arc turns at each inner
    // point.
    EXPECT_NE(rig.travel.path[5].bank, ps2::kZero);
    EXPECT_EQ(rig.travel.ship_start_position, parked);
    EXPECT_EQ(rig.travel.ship_start_rotation, turned);
    EXPECT_EQ(rig.travel.first_point_xy, (std::array<Ps2Float, 2>{path[0].x, path[0].y}));
    EXPECT_EQ(rig.travel.first_point_z, path[0].z);
    EXPECT_EQ(rig.travel.first_point_bank, 0u);
    // The expected length and angles are formed in host floats with the same steps and compared
    // exactly. A climb makes dz positive and, by the minus sign, the pitch negative.
    const float dx = path[1].x.to_host() - path[0].x.to_host(), dy = path[1].y.to_host() - path[0].y.to_host();
    const float dz = path[1].z.to_host() - path[0].z.to_host();
    EXPECT_EQ(rig.travel.first_segment_length.to_host(), std::sqrt(dx * dx + dy * dy + dz * dz));
    EXPECT_EQ(rig.travel.first_pitch.to_host(), std::atan2(-dz, std::sqrt(dx * dx + dy * dy)));
    EXPECT_EQ(rig.travel.first_yaw.to_host(), std::atan2(dy, dx));
    EXPECT_LT(rig.travel.first_pitch.to_host(), 0.0f) << "the path climbs";
    EXPECT_EQ(rig.game().space_scene.trail_ring.count, 0u);
    EXPECT_EQ(rig.game().space_scene.trail_ring.newest, 0u);
}

// Swaps in a short path for each case and checks the first segment at its edges: upright, level,
// falling and without length.
TEST(FlyAway, TheFirstSegmentsPitchYawAndLength) {
    const float kHalfPi = std::numbers::pi_v<float> / 2.0f;
    const struct {
        const char* what;
        // With no horizontal part atan2 gives a yaw of 0 and a pitch of a quarter turn either way.
        // North and down is the 3-4-5 triangle: 3 along y, 4 down, length 5.
        Ps2Vec p1;  // from (10, 10, 5)
        float pitch, yaw, length;
    } cases[] = {
        {"straight up", pt(10, 10, 9), -kHalfPi, 0.0f, 4.0f},
        {"straight down", pt(10, 10, 2), kHalfPi, 0.0f, 3.0f},
        {"level, west", pt(7, 10, 5), 0.0f, std::numbers::pi_v<float>, 3.0f},
        {"north and down", pt(10, 13, 1), std::atan2(4.0f, 3.0f), kHalfPi, 5.0f},
        {"the same point", pt(10, 10, 5), 0.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FlyRig rig;
        rig.game().path_table[0] = {pt(10, 10, 5), c.p1, pt(20, 20, 20)};
        // Path 0 is the one replaced just above, so the rig's own arc in entry 1 isn't used here.
        rig.game().ship.saved_private[0] = 0;
        rig.through_preparation();
        EXPECT_EQ(rig.travel.first_pitch.to_host(), c.pitch);
        EXPECT_EQ(rig.travel.first_yaw.to_host(), c.yaw);
        EXPECT_EQ(rig.travel.first_segment_length.to_host(), c.length);
    }
}

// Shows what each part of the preparation depends on: the scene request on the origin, the copies
// on the origin and a path index of 0 or more, and a new path also on an entry that exists and has
// more than one point.
TEST(FlyAway, ThePreparationWithoutAnOriginOrAPath) {
    struct Case {
        const char* what;
        uint32_t origin;
        int32_t path;
        bool copies, request, path_taken;
    };
    const Case cases[] = {
        {"no scene origin", 0, 1, false, false, false},
        {"no path", 1, -1, false, true, false},
        {"a path index past the level's", 1, 2, true, true, false},
        {"a path of one point", 1, 0, true, true, false},
        {"the path", 1, 1, true, true, true},
        {"the path at index 0", 1, 0, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlyRig rig;
        rig.game().ship.present = c.origin;
        rig.game().ship.saved_private[0] = c.path;
        // The last case uses index 0 like the one-point case, but with the full arc in that entry,
        // so the index itself can't be what rules a path out.
        if (c.path == 0 && c.path_taken) rig.game().path_table[0] = rig.game().path_table[1];
        // Three points, against the arc's 12, let the size alone tell whether the old path was
        // kept or replaced.
        rig.travel.path = {{f(1), f(2), f(3), f(4)}, {f(5), f(2), f(3), f(4)}, {f(9), f(2), f(3), f(4)}};  // an old path
        rig.through_preparation();
        EXPECT_EQ(rig.travel.mode, space_mode::kRunning);
        EXPECT_EQ(rig.travel.fly_away_prepared, 1);
        EXPECT_EQ(rig.travel.hero_copy_present, c.copies ? 1u : 0u);
        EXPECT_EQ(rig.travel.escort_present, c.copies ? 1u : 0u);
        EXPECT_EQ(rig.game().scene_requests.size(), c.request ? 1u : 0u);
        EXPECT_EQ(rig.travel.path.size(), c.path_taken ? 12u : 3u);
        EXPECT_EQ(rig.ship().anim.current_sequence, c.origin ? 1 : 0);
        // Without an origin or a path the ship stays parked.
        const Ps2Vec parked = rig.ship().position;
        for (uint64_t t = 13; t < 20; ++t) rig.step(t);
        // The index decides whether the ship moves, not whether a new path was taken: with an
        // index past the table, or a path of one point, it leaves its place although the old three
        // points stay.
        if (!c.origin || c.path < 0) {
            EXPECT_EQ(rig.ship().position, parked);
        } else {
            EXPECT_NE(rig.ship().position, parked);
        }
    }
}

TEST(FlyAway, TheLiftRaisesTheShipOntoThePathsFirstPoint) {
    FlyRig rig;
    rig.through_preparation();
    const Ps2Vec start = rig.travel.ship_start_position;
    const Ps2Vec rot = rig.travel.ship_start_rotation;
    const Ps2Vec first{rig.travel.first_point_xy[0], rig.travel.first_point_xy[1], rig.travel.first_point_z,
                       Ps2Float{rig.travel.first_point_bank}};
    // A fade left over from before must fall by 0.125 a tick during the lift: 0.175, 0.05, and
    // then held at 0.
    rig.travel.fade = f(0.3f);
    const float fades[] = {0.175f, 0.05f, 0.0f, 0.0f};
    // 120 ticks of rising and 30 of waiting at the first point; over the last 30 the blend stays
    // at 1.
    for (int32_t e = 0; e < 150; ++e) {
        // The recorder keeps puffs from all ticks, so the count before the step is needed to find
        // this tick's share.
        const size_t puffs = rig.fakes.particles.type02.size();
        rig.step(static_cast<uint64_t>(13 + e));
        ASSERT_EQ(rig.travel.elapsed, e);
        const Ps2Float t = Ps2Float::from_host(fly_away_lift_blend(e, 120));
        const MobyRecord& s = rig.ship();
        EXPECT_EQ(s.anim.phase, t) << e;
        // All four lanes are blended, the fourth too: it goes from the parked ship's 1 to the
        // first point's bank of 0.
        for (int k = 0; k < 4; ++k) EXPECT_EQ(s.position[k], start[k] + (first[k] - start[k]) * t) << e << " lane " << k;
        EXPECT_EQ(s.rotation.x, ps2::kZero);
        const Ps2Float pitch_turn = rig.travel.first_pitch - rot.y;
        EXPECT_EQ(s.rotation.y, rot.y + pitch_turn * t) << e;  // no wrap on these angles
        if (e < 4) {
            EXPECT_NEAR(rig.travel.fade.to_host(), fades[e], 1e-6f) << e;
        }
        EXPECT_EQ(rig.fakes.particles.type02.size() - puffs, e < 120 ? 6u : 0u) << "exhaust puffs while lifting, " << e;
        EXPECT_EQ(rig.deferred_of(15), 0u) << "no trails while lifting";
        EXPECT_EQ(rig.game().space_scene.trail_ring.count, 0u);
    }
    EXPECT_EQ(rig.ship().position, first);
    // The yaw is compared with a margin because adding and taking off whole turns rounds; the
    // position above has no such steps and must match exactly.
    EXPECT_NEAR(rig.ship().rotation.z.to_host(), rig.travel.first_yaw.to_host(), 2e-6f);
}

TEST(FlyAway, TheLiftsYawTurnsTheShortWayAcrossPi) {
    FlyRig rig;
    rig.through_preparation();
    // From -3.1 to the first segment's heading (about 0.075) is 3.175 the
    // direct way: the ship turns the other way round, across pi.
    const float start = rig.travel.ship_start_rotation.z.to_host();
    const float yaw = rig.travel.first_yaw.to_host();
    // Makes sure that the rig really sets up a turn of more than half a circle; otherwise the test
    // would pass without any wrap.
    ASSERT_GT(yaw - start, std::numbers::pi_v<float>);
    for (int32_t e = 0; e < 120; ++e) {
        rig.step(static_cast<uint64_t>(13 + e));
        const float z = rig.ship().rotation.z.to_host();
        // The yaw is brought back into [-pi, pi) on each tick, not just at the end of the turn.
        EXPECT_GE(z, -std::numbers::pi_v<float>) << e;
        EXPECT_LT(z, std::numbers::pi_v<float>) << e;
    }
    // Half way the ship points a quarter turn from both ends.
    FlyRig half;
    half.through_preparation();
    // The limit is included: e = 60 is the tick on which the blend is one half.
    for (int32_t e = 0; e <= 60; ++e) half.step(static_cast<uint64_t>(13 + e));
    const float mid = half.ship().rotation.z.to_host();
    // The direct turn of about 3.175 less a full circle is about -3.108. Half of it from -3.1
    // leads to about -4.654, and adding a full circle gives about 1.629.
    const float model = start + (yaw - start - 2.0f * std::numbers::pi_v<float>) * 0.5f + 2.0f * std::numbers::pi_v<float>;
    EXPECT_NEAR(mid, model, 2e-6f) << "the wrapped turn, itself wrapped";
    EXPECT_GT(mid, 1.5f);
}

// Lets the ship fly the whole path after the lift. On each tick speed, ring, emitter and deferred
// calls are compared with values counted from k, the tick of the path flight.
TEST(FlyAway, ThePathFlightFillsTheTrailsAndEndsAtThePathsEnd) {
    FlyRig rig;
    rig.through_preparation();
    for (int32_t e = 0; e < 150; ++e) rig.step(static_cast<uint64_t>(13 + e));
    // 13 ticks of start and fade and 150 of lift and wait make 163 the first tick of the path
    // flight.
    uint64_t tick = 163;
    std::vector<Ps2Float> positions;
    Ps2Float speed = ps2::kZero;
    int32_t fade_from = -1, ended_at = -1;
    SpaceTravelFrame last;
    for (int32_t k = 0; k < 400 && rig.travel.mode != space_mode::kIdle; ++k) {
        const Ps2Float before = rig.travel.path_position;
        last = rig.step(tick++);
        // The tick that ends the fly-away leaves the loop first: the per-tick checks below
        // describe a flight still running.
        if (rig.travel.mode == space_mode::kIdle) {
            ended_at = k;
            break;
        }
        positions.push_back(rig.travel.path_position);
        // The speed grows by 0.8 a tick up to 100, so the limit would be reached on the 125th tick
        // of a path long enough.
        speed = std::min(speed + f(0.8f), f(100.0f));
        EXPECT_EQ(rig.travel.path_speed, speed) << k;
        EXPECT_GT(rig.travel.path_position, before);
        // Keeps the first tick with a rising fade, to be compared with the recorded positions
        // after the loop.
        if (fade_from < 0 && rig.travel.fade > ps2::kZero) fade_from = k;
        const TrailRing& ring = rig.game().space_scene.trail_ring;
        // Unlike the flight between planets, one pair is added a tick: after the first path tick
        // the count and the newest index are both 1, and the count stops at 32.
        EXPECT_EQ(ring.count, std::min<uint64_t>(static_cast<uint64_t>(k) + 1, 32));
        EXPECT_EQ(ring.newest, (static_cast<uint64_t>(k) + 1) & 31);
        // The left emitter of variant 0: 1.5 along row 1, 1.2 along row 2, 3.5 back.
        const MobyRecord& s = rig.ship();
        std::array<Ps2Float, 3> left{};
        for (int c = 0; c < 3; ++c) {
            const size_t u = static_cast<size_t>(c);
            // Summed in this order, back first and then row 1 and row 2, because the result is
            // compared bit for bit.
            left[u] = ((s.position[c] + f(-3.5f) * s.matrix[u]) + f(1.5f) * s.matrix[4 + u]) + f(1.2f) * s.matrix[8 + u];
        }
        EXPECT_EQ(ring.left[ring.newest], left) << k;
        EXPECT_EQ(rig.deferred_of(15), 1u) << k;
        EXPECT_EQ(rig.deferred_of(14), 1u) << "variant 0 glows";
        EXPECT_EQ(s.effect_byte, 50);
        EXPECT_EQ(s.ship_effect_spread, 10);
        // The fourth lane of the rotation keeps the bank that came with the path point; the ship
        // rolls by it only because it is repeated in the first.
        EXPECT_EQ(s.rotation.x, s.rotation.w) << "the bank in the first lane";
        EXPECT_EQ(last.outcome, space_outcome::kNone);
    }
    ASSERT_GE(ended_at, 0);
    EXPECT_EQ(last.outcome, space_outcome::kFlyAwayEnded);
    EXPECT_EQ(last.destination_level, kFlyDestination);
    // The fade-out starts on the tick after the position passed 12 - 6.
    ASSERT_GE(fade_from, 2);
    EXPECT_GT(positions[static_cast<size_t>(fade_from) - 1].to_host(), 6.0f);
    EXPECT_LE(positions[static_cast<size_t>(fade_from) - 2].to_host(), 6.0f);
    const SpaceTravelFrame after = rig.step(tick);
    EXPECT_EQ(after.outcome, space_outcome::kNone) << "outcome 2 once";
}

TEST(FlyAway, ThePathsEndEndsTheFlyAwayBeforeTheFade) {
    // At full speed over the 12-point path: past 11 the fly-away ends with
    // the fade only started.
    FlyRig rig;
    rig.through_preparation();
    for (int32_t e = 0; e < 150; ++e) rig.step(static_cast<uint64_t>(13 + e));
    // Speed and position are set by hand to one point short of the path's last index, 11, so that
    // the end comes long before a fade could finish.
    rig.travel.path_speed = f(100.0f);
    rig.travel.path_position = f(10.0f);
    // Path units moved in a tick: 100 / 60 over the first segment's length of about 3.35 is about
    // 0.497 of a point.
    const Ps2Float per_tick = f(100.0f) * f(1.0f / 60.0f) / rig.travel.first_segment_length;
    ASSERT_GT(per_tick, f(0.3f));
    uint64_t tick = 163;
    SpaceTravelFrame frame;
    int ticks = 0;
    while (rig.travel.mode != space_mode::kIdle && ticks < 20) {
        frame = rig.step(tick++);
        ++ticks;
    }
    EXPECT_EQ(frame.outcome, space_outcome::kFlyAwayEnded);
    // From 10 the position goes to about 10.50, 10.99 and 11.49, so the third tick is the one past
    // 11: (int)(1 / 0.497) + 1 = 3.
    EXPECT_EQ(ticks, static_cast<int>(1.0f / per_tick.to_host()) + 1);
    EXPECT_LT(rig.travel.fade, f(0.5f)) << "the path ran out first";
    EXPECT_GT(rig.travel.path_position, f(11.0f));
}

// Presses the button for a single tick early in the path flight and follows the fade it starts;
// the fade goes on without a further press.
TEST(FlyAway, ASkipPressFadesOutAndEndsWhenTheFadeReachesOne) {
    FlyRig rig(2);
    rig.through_preparation();
    for (int32_t e = 0; e < 150; ++e) rig.step(static_cast<uint64_t>(13 + e));
    rig.step(163);
    // The lift's fade must be over before the press, or the values below would not start from 0.
    ASSERT_EQ(rig.travel.fade, ps2::kZero);
    EXPECT_EQ(rig.deferred_of(14), 0u) << "variant 2 has no glow here";
    EXPECT_EQ(rig.deferred_of(15), 1u);
    const SpaceTravelFrame pressed = rig.step(164, 0x40);
    EXPECT_EQ(rig.travel.fade, f(0.125f)) << "0.0625, then its first rise";
    EXPECT_EQ(pressed.fade, 0.125f);
    std::vector<float> fades;
    SpaceTravelFrame frame;
    uint64_t tick = 165;
    while (rig.travel.mode != space_mode::kIdle && tick < 200) {
        frame = rig.step(tick++);
        fades.push_back(frame.fade);
    }
    // 0.1875 .. 1.0 in 14 rising ticks, then the end on the next.
    ASSERT_EQ(fades.size(), 15u);
    // The press left 0.125, which is two steps of 0.0625, so the next tick shows three: i = 0
    // gives 0.1875 and i = 13 gives 1.0.
    for (size_t i = 0; i < 14; ++i) EXPECT_EQ(fades[i], 0.0625f * static_cast<float>(i + 3)) << i;
    EXPECT_EQ(frame.outcome, space_outcome::kFlyAwayEnded);
    EXPECT_EQ(frame.destination_level, kFlyDestination);
}

TEST(FlyAway, TheCopiesSeatsAndTheTrailEmittersOfEachShip) {
    struct Case {
        uint32_t ship_number;
        // Offsets along the ship's rows 0, 1 and 2, that is forward, to the left and up from its
        // position; the two seats mirror each other in the second value.
        std::array<float, 3> hero, escort;
        std::array<float, 2> left, right;  // along rows 1 and 2
    };
    // Ship 7 has the same numbers as ship 2, so larger ship numbers share that row.
    const Case cases[] = {
        {0, {1.6f, 0.45f, 0.9f}, {1.6f, -0.45f, 1.3f}, {1.5f, 1.2f}, {-1.5f, 1.2f}},
        {1, {2.0f, 0.5f, 2.1f}, {2.0f, -0.5f, 2.6f}, {1.8f, 2.6f}, {-1.8f, 2.6f}},
        {2, {0.7f, 0.3f, 0.7f}, {0.7f, -0.3f, 1.25f}, {1.2f, 1.2f}, {-1.2f, 1.2f}},
        {7, {0.7f, 0.3f, 0.7f}, {0.7f, -0.3f, 1.25f}, {1.2f, 1.2f}, {-1.2f, 1.2f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ship_number);
        FlyRig rig(c.ship_number);
        rig.through_preparation();
        // 150 ticks of lift and 50 along the path. With the speed still growing the ship is only
        // about 5 points along by then, so the fly-away is running throughout.
        for (uint64_t t = 13; t < 13 + 200; ++t) {
            rig.step(t);
            const MobyRecord& s = rig.ship();
            for (const auto& [slot, seat] : {std::pair{rig.travel.hero_copy, c.hero}, std::pair{rig.travel.escort, c.escort}}) {
                const MobyRecord& m = rig.moby(slot);
                for (int k = 0; k < 3; ++k) {
                    const size_t u = static_cast<size_t>(k);
                    // The seat is worked out from the ship's matrix after the step: the copies
                    // must be placed after the ship has moved, or they would trail it by a tick.
                    const Ps2Float want = ((s.position[k] + f(seat[0]) * s.matrix[u]) + f(seat[1]) * s.matrix[4 + u]) +
                                          f(seat[2]) * s.matrix[8 + u];
                    ASSERT_EQ(m.position[k], want) << "tick " << t << " lane " << k;
                }
                ASSERT_EQ(m.rotation, s.rotation) << t;
            }
            const TrailRing& ring = rig.game().space_scene.trail_ring;
            // The ring is empty during the lift, so there is no newest entry to compare yet.
            if (ring.count == 0) continue;
            for (const auto& [got, along] : {std::pair{ring.left[ring.newest], c.left}, std::pair{ring.right[ring.newest], c.right}}) {
                for (int k = 0; k < 3; ++k) {
                    const size_t u = static_cast<size_t>(k);
                    const Ps2Float want = ((s.position[k] + f(-3.5f) * s.matrix[u]) + f(along[0]) * s.matrix[4 + u]) +
                                          f(along[1]) * s.matrix[8 + u];
                    ASSERT_EQ(got[u], want) << "tick " << t << " lane " << k;
                }
            }
        }
    }
}

// Gives the camera two known joints and rebuilds the request of each tick from their values and
// the current blend.
TEST(FlyAway, TheCameraBlendsBetweenTwoJointsOfThePosedModels) {
    FlyRig rig;
    set_fly_away_camera_joints(rig.game().ship, {3, 5});
    // The two angles lie on both sides of pi, so a plain blend from 3.0 to -3.0 would swing the
    // camera almost all the way round.
    rig.joints.joints[3] = {{f(0), f(0), f(10)}, f(3.0f), f(-0.5f)};
    rig.joints.joints[5] = {{f(100), f(-50), f(20)}, f(-3.0f), f(0.5f)};
    rig.through_preparation();
    float blend = 0.0f;
    for (int32_t e = 0; e < 200; ++e) {
        rig.step(static_cast<uint64_t>(13 + e));
        ASSERT_EQ(rig.game().scene_requests.size(), 1u) << e;
        const SceneRecordPair& pair = std::get<SceneRecordPair>(rig.game().scene_requests[0].body);
        uint32_t w[2][4];
        // The records are byte blocks; copying them into words gives access to the bits without
        // alignment trouble. The first holds 1 and the position, the second 1, the two angles and
        // 0.
        std::memcpy(w[0], pair.records[0].data(), 16);
        std::memcpy(w[1], pair.records[1].data(), 16);
        const Ps2Float t = rig.travel.camera_blend;
        EXPECT_GE(t.to_host(), blend) << e;
        blend = t.to_host();
        EXPECT_EQ(w[0][0], 1u);
        EXPECT_EQ(w[1][0], 1u);
        EXPECT_EQ(Ps2Float{w[0][1]}, f(0) + (f(100) - f(0)) * t);
        EXPECT_EQ(Ps2Float{w[0][2]}, f(0) + (f(-50) - f(0)) * t);
        EXPECT_EQ(Ps2Float{w[0][3]}, f(10) + (f(20) - f(10)) * t);
        // 3.0 to -3.0 the short way: across pi, wrapped back into range.
        const Ps2Float turn = (f(-3.0f) - f(3.0f)) + ps2::kPi + ps2::kPi;
        // The turn is -6 plus a full circle, about 0.283. The angle rises from 3.0 to pi, and past
        // it a full circle is taken off, so it ends at -3.0.
        Ps2Float a = f(3.0f) + turn * t;
        if (a >= ps2::kPi) a = (a - ps2::kPi) - ps2::kPi;
        EXPECT_EQ(Ps2Float{w[1][1]}, a) << e;
        EXPECT_EQ(Ps2Float{w[1][2]}, f(-0.5f) + (f(0.5f) - f(-0.5f)) * t);
        EXPECT_EQ(w[1][3], 0u);
    }
    EXPECT_GT(blend, 0.9f);
    EXPECT_LE(blend, 1.0f);

    // A negative joint number switches the camera off before any joint is looked up. With a joint
    // the models lack the lookup takes place and the blend goes on, but no request is made.
    const struct {
        const char* what;
        std::array<int32_t, 2> joints;
        bool blends;
    } others[] = {
        {"the first joint negative", {-1, 5}, false},
        {"the second joint negative", {3, -2}, false},
        {"a joint the models lack", {3, 9}, true},
    };
    for (const auto& o : others) {
        SCOPED_TRACE(o.what);
        FlyRig other;
        set_fly_away_camera_joints(other.game().ship, o.joints);
        other.joints.joints[3] = {};
        other.joints.joints[5] = {};
        other.through_preparation();
        for (uint64_t t = 13; t < 40; ++t) {
            other.step(t);
            EXPECT_TRUE(other.game().scene_requests.empty());
        }
        EXPECT_EQ(other.travel.camera_blend > ps2::kZero, o.blends);
        // The recorder notes each lookup, so an empty note shows that a negative number was turned
        // away without asking.
        EXPECT_EQ(other.joints.asked.empty(), !o.blends);
    }
}

// The level's cuboids are the joint records: the centre and the words at
// 112 and 116, the bits as stored; none past the list, for an index that is
// negative as an i32, or on a level without shapes.
TEST(FlyAway, TheLevelCuboidsAreTheCameraJoints) {
    GameState game = game_state_new();
    LevelCuboidCameraJoints joints;
    EXPECT_FALSE(joints.joint(game, 0).has_value()) << "no shapes";
    auto shapes = std::make_shared<formats::LevelShapes>();
    formats::ShapeRecord a = test::cuboid_at(10.0f, -20.0f, 30.5f);
    test::put_shape_float(a, 112, 0.75f);
    test::put_shape_float(a, 116, -1.25f);
    // A third value right behind the two angles, there to show up if a wrong offset is read.
    test::put_shape_float(a, 120, 2.5f);
    formats::ShapeRecord b = test::cuboid_at(-4.0f, 8.0f, 1.0f);
    test::put_shape_float(b, 112, -3.0f);
    test::put_shape_float(b, 116, std::numeric_limits<float>::quiet_NaN());
    shapes->cuboids = {a, b};
    // A sphere with a different centre, so reading the wrong shape list can't give the expected
    // joint.
    shapes->spheres = {test::cuboid_at(99.0f, 99.0f, 99.0f)};
    auto record = std::make_shared<SharedLevelRecord>();
    record->shapes = shapes;
    game.shared_level_record = record;
    EXPECT_EQ(joints.joint(game, 0), (FlyAwayCameraJoint{{f(10.0f), f(-20.0f), f(30.5f)}, f(0.75f), f(-1.25f)}));
    const std::optional<FlyAwayCameraJoint> second = joints.joint(game, 1);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->angle_a, f(-3.0f));
    // Compared as bits, since a NaN is not equal to itself; the lookup has to pass the stored word
    // on unchanged.
    EXPECT_EQ(second->angle_b.bits, std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN()));
    // 2 is the first index past the two cuboids; the other two are negative when read as an i32.
    for (uint32_t index : {2u, 0x80000000u, 0xffffffffu}) EXPECT_FALSE(joints.joint(game, index).has_value()) << index;

    // The scenes' own joints: without joints of the test's, the fly-away's
    // camera comes from these cuboids.
    FlyRig rig;
    rig.game().shared_level_record = record;
    // The camera goes from cuboid 1 to cuboid 0, the reverse of the list, so the expected blend
    // below starts at b's values.
    set_fly_away_camera_joints(rig.game().ship, {1, 0});
    test::RecordingSceneActorManips manips;
    test::RecordingShipShadows shadows;
    // No joint source is passed here, unlike in the rig, so the scenes fall back on their own, the
    // level's cuboids.
    SpaceScenes own{manips, shadows};
    // Stepped by hand because the rig's step would use its recorders. Tick 15 is the third running
    // tick, on which the blend has just left 0.
    for (uint64_t t = 0; t < 16; ++t) {
        ServicesContext ctx = rig.context(t);
        rig.game().scene_requests.clear();
        space_travel_step(rig.travel, ctx, 0, 0, own);
    }
    ASSERT_EQ(rig.game().scene_requests.size(), 1u);
    const SceneRecordPair& pair = std::get<SceneRecordPair>(rig.game().scene_requests[0].body);
    uint32_t w[4];
    std::memcpy(w, pair.records[0].data(), 16);
    const Ps2Float t = rig.travel.camera_blend;
    EXPECT_GT(t.to_host(), 0.0f);
    // x goes from -4 to 10, so a blend of 0.5 would give 3.
    EXPECT_EQ(Ps2Float{w[1]}, f(-4.0f) + (f(10.0f) - f(-4.0f)) * t);
    EXPECT_EQ(Ps2Float{w[3]}, f(1.0f) + (f(30.5f) - f(1.0f)) * t);
}

// The result of one pinned run: a digest for each tick, the tick of the end or -1, and the number
// of trail and glow calls for the ship over the whole run.
struct FlyAwayRunNotes {
    std::vector<uint64_t> digests;
    int64_t ended_at = -1;
    uint64_t trail_calls = 0, glow_calls = 0;
};

// Ship variant 1 (it glows), the camera between two joints, a skip press
// in the path flight.
FlyAwayRunNotes fly_away_run() {
    FlyRig rig(1);
    set_fly_away_camera_joints(rig.game().ship, {0, 1});
    rig.joints.joints[0] = {{f(10), f(20), f(30)}, f(0.5f), f(-0.25f)};
    rig.joints.joints[1] = {{f(40), f(25), f(35)}, f(-2.5f), f(0.75f)};
    FlyAwayRunNotes notes;
    for (uint32_t tick = 0; tick < 400; ++tick) {
        // This bit is not the 0x40 of the skip test; either one starts the fade-out.
        const SpaceTravelFrame frame = rig.step(tick, tick == 190 ? 0x10 : 0);
        Digest d;
        d.add(rig.travel, frame, rig.level.play->tick.seed, rig.game().space_travel_kind,
              rig.game().space_travel_elapsed, rig.game().space_scene.trail_ring.left,
              rig.game().space_scene.trail_ring.right, rig.game().space_scene.trail_ring.newest,
              rig.game().space_scene.trail_ring.count);
        d.add(rig.ship());
        // Before the preparation no copy exists and its slot number means nothing, so a copy is
        // added only while it is marked present.
        if (rig.travel.hero_copy_present) d.add(rig.moby(rig.travel.hero_copy));
        if (rig.travel.escort_present) d.add(rig.moby(rig.travel.escort));
        // Of the calls, requests and puffs just the numbers are added; their contents have tests
        // of their own above.
        d.add(static_cast<uint64_t>(rig.game().deferred.calls.size()), static_cast<uint64_t>(rig.game().scene_requests.size()),
              static_cast<uint64_t>(rig.fakes.particles.type02.size()));
        notes.digests.push_back(d.finish());
        // The step empties the deferred list first, so adding up after each step counts no call
        // twice.
        notes.trail_calls += rig.deferred_of(15);
        notes.glow_calls += rig.deferred_of(14);
        if (frame.outcome == space_outcome::kFlyAwayEnded) notes.ended_at = tick;
    }
    return notes;
}

TEST(FlyAwayRun, FourHundredTicksTheSameEveryRunAndPinned) {
    const FlyAwayRunNotes notes = fly_away_run();
    const std::vector<uint64_t>& first = notes.digests;
    ASSERT_EQ(first, fly_away_run().digests);
    // The first tick, 12 fading ticks, 150 lifting from tick 13, the path
    // flight from tick 163; the skip on tick 190 starts the fade, which
    // reaches 1 on tick 204; the end on the tick after, with its glow call
    // and no trail call.
    EXPECT_EQ(notes.ended_at, 205);
    // Ticks 163 to 204 give 42 trail calls; the ending tick adds the forty-third glow call.
    EXPECT_EQ(notes.trail_calls, 205u - 163u);
    EXPECT_EQ(notes.glow_calls, 205u - 163u + 1);
    Digest all;
    all.add(first);
    // The pinned ticks stand at the run's turning points, the first tick, the preparation, the
    // first lift tick and the end, with some between; 399 pins the idle state long after it.
    const struct {
        uint32_t tick;
        uint64_t digest;
    } pinned[] = {{0, 12461320977098175813u},
                   {12, 17412045745347825076u},
                   {13, 13613502751458237506u},
                   {100, 1530646632494978183u},
                   {170, 9642271236507769377u},
                   {205, 7613585500605460505u},
                   {399, 3294974721303757530u}};
    for (const auto& p : pinned) EXPECT_EQ(first[p.tick], p.digest) << "tick " << p.tick;
    EXPECT_EQ(all.finish(), 6142260672817498444u);
}

}  // namespace
}  // namespace qz::game
