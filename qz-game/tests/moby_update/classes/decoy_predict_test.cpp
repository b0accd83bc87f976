// The landing prediction of a thrown object: from the hand onto a floor
// (against a plain model of the arc), drawn toward the camera, with its aim
// marker; none while the hero throws or a level change is pending; the
// grinding hero's velocity carried; the marker cap of a frame; the search
// for a ride moby first when the hero stands on one; and the enemy routines'
// landing is this prediction.
#include "qz-game/src/moby_update/classes/decoy.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/enemy_routines.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/creature_arena.hpp"

namespace qz::game {
namespace {

constexpr uint64_t kDptDecoy = 1;
constexpr uint64_t kDptRide = 2;

Ps2Float dpt_w(float v) { return Ps2Float::from_host(v); }

// A floor of surface 1 at z 8 over x, y 80..160.
formats::LevelCollision dpt_level() {
    test::LevelBuilder b;
    for (int16_t x = 20; x < 40; ++x)
        for (int16_t y = 20; y < 40; ++y) b.floor(x, x, y, y, 8, 1);
    return b.build();
}

// The hero at (100, 100, 8) facing +x, his moby a unit above the floor; the
// camera at (100, 100, 20); the decoy in row 1.
struct PredictRig : test::ArenaRig {
    PredictRig() : ArenaRig(3) {
        level.world->level = dpt_level();
        ctx.hero.position = test::vec(100, 100, 8);
        place(0, 100, 100, 9);
        solid(0, 0.5f);
        follow(0);
        ctx.hero.equipment.aim.aim_vector = {dpt_w(1.0f), dpt_w(0.0f), dpt_w(0.0f)};
        ctx.view_position = test::vec(100, 100, 20);
        moby(kDptDecoy).class_id = kDecoyPlainClass;
        moby(kDptDecoy).pvars.assign(decoy_field::kBlock, 0);
    }
    LobLanding held(float vx, float vz) { return decoy_predict(ctx, kDptDecoy, true, {vx, 0.0f, vz}, 300); }
    size_t lines() const { return ctx.game.line_effects.frame == ctx.frame ? ctx.game.line_effects.lines.size() : 0; }
};

// The plain model of the held throw onto the floor at z 8: from beside the
// hand, ten ticks a step, the crossing of the step that ends at or below the
// floor, drawn 0.95 of the way from the camera.
std::array<float, 3> dpt_held_model(float vx, float vz) {
    const float a = -0.361968f;
    float x = 100.0f + std::cos(a) * 0.859039f, z = 8.0f + 0.49082f - 0.1f;
    const float y = 100.0f + std::sin(a) * 0.859039f;
    vz -= 0.008333334f;
    for (int step = 1; step < 300; ++step) {
        float dz = 0.0f;
        for (int k = 0; k < 10; ++k) {
            dz += vz;
            vz -= 0.0025000004f;
        }
        const float nx = x + 10.0f * vx, nz = z + dz;
        if (nz <= 8.0f) {
            const float f = (z - 8.0f) / (z - nz);
            const std::array<float, 3> hit{x + f * (nx - x), y, 8.0f};
            return {100.0f + (hit[0] - 100.0f) * 0.95f, 100.0f + (hit[1] - 100.0f) * 0.95f,
                    20.0f + (hit[2] - 20.0f) * 0.95f};
        }
        x = nx;
        z = nz;
    }
    return {0, 0, 0};
}

TEST(DecoyPredict, FromTheHandOntoTheFloorWithItsMarker) {
    for (const float vx : {0.05f, 0.1f, 0.2f}) {
        PredictRig r;
        const LobLanding l = r.held(vx, 0.05f);
        ASSERT_TRUE(l.found) << vx;
        const std::array<float, 3> want = dpt_held_model(vx, 0.05f);
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(l.first[i], want[i], 2e-3f) << vx << " " << i;
        EXPECT_GT(l.second[2], 0.0f) << "the floor's normal";
        EXPECT_EQ(l.second[0], 0.0f);
        ASSERT_EQ(r.lines(), 1u) << vx;
        const LineEffect& m = r.ctx.game.line_effects.lines.back();
        EXPECT_EQ(m.start, l.first) << "the marker at the drawn point";
        EXPECT_EQ(m.end, l.second) << "carrying the normal";
        EXPECT_EQ(m.style->colour, 0x80808080u);
    }
}

TEST(DecoyPredict, NoneWhileTheHeroThrowsOrALevelChangeIsPending) {
    struct Case {
        const char* name;
        void (*set)(PredictRig&);
        bool found;
    };
    const Case cases[] = {
        {"free", [](PredictRig&) {}, true},
        {"hero in state 114", [](PredictRig& r) { r.ctx.hero.state = 114; }, false},
        {"hero in state 113", [](PredictRig& r) { r.ctx.hero.state = 113; }, true},
        {"level change pending", [](PredictRig& r) { r.ctx.game.flow_mode = 2; }, false},
    };
    for (const Case& c : cases) {
        PredictRig r;
        c.set(r);
        EXPECT_EQ(r.held(0.1f, 0.05f).found, c.found) << c.name;
        EXPECT_EQ(r.lines(), c.found ? 1u : 0u) << c.name;
    }
}

TEST(DecoyPredict, OutOfTheHandFromTheObjectsOwnPosition) {
    PredictRig r;
    r.place(kDptDecoy, 120, 110, 12);
    const LobLanding l = decoy_predict(r.ctx, kDptDecoy, false, {0.0f, 0.0f, 0.0f}, 300);
    ASSERT_TRUE(l.found);
    // Straight down onto (120, 110, 8), drawn toward the camera.
    EXPECT_NEAR(l.first[0], 100.0f + 20.0f * 0.95f, 1e-3f);
    EXPECT_NEAR(l.first[1], 100.0f + 10.0f * 0.95f, 1e-3f);
    EXPECT_NEAR(l.first[2], 20.0f - 12.0f * 0.95f, 1e-3f);
}

TEST(DecoyPredict, TheGrindingHeroCarriesHisVelocity) {
    PredictRig plain, grinding, other_kind;
    for (PredictRig* r : {&grinding, &other_kind}) r->ctx.hero.ride_carry = test::vec(0.1f, 0.0f, 0.0f);
    grinding.ctx.hero.state_kind = 15;
    other_kind.ctx.hero.state_kind = 14;
    const LobLanding a = plain.held(0.1f, 0.05f), b = grinding.held(0.1f, 0.05f), c = other_kind.held(0.1f, 0.05f);
    ASSERT_TRUE(a.found && b.found && c.found);
    EXPECT_EQ(a.first, c.first) << "only grinding carries";
    const std::array<float, 3> want = dpt_held_model(0.2f, 0.05f);
    EXPECT_NEAR(b.first[0], want[0], 2e-3f) << "thrown at 0.1 + 0.1";
}

TEST(DecoyPredict, AFramesMarkersStopAt64ThePointsDoNot) {
    PredictRig r;
    for (int i = 0; i < 70; ++i) EXPECT_TRUE(r.held(0.1f, 0.05f).found) << i;
    EXPECT_EQ(r.lines(), 64u);
    ++r.ctx.frame;
    EXPECT_TRUE(r.held(0.1f, 0.05f).found);
    EXPECT_EQ(r.lines(), 1u) << "a new frame starts the list again";
}

// The hero on a moby with a trigger block (row 2, far from the arc): the
// search for a landing on such a moby fails, and the second pass carries the
// ride's velocity and draws its marker.
TEST(DecoyPredict, OnARideMobyTheSecondPassCarriesTheRide) {
    PredictRig plain, riding, not_a_ride;
    for (PredictRig* r : {&riding, &not_a_ride}) {
        MobyRecord& m = r->moby(kDptRide);
        m.flags = static_cast<uint16_t>(m.flags | moby_flag::kTarget);
        m.pvars.assign(80, 0);
        pvar_write_u32(r->ctx.table, kDptRide, 8, 16);  // a 64-byte trigger block at 16
        r->place(kDptRide, 140, 140, 8);
        r->ctx.hero.riding = 1;
        r->ctx.hero.ride_mover = kDptRide;
        r->ctx.hero.ride_carry = test::vec(0.1f, 0.0f, 0.0f);
    }
    pvar_write_u32(not_a_ride.ctx.table, kDptRide, 8, 0);  // no trigger block: one plain pass
    const LobLanding a = plain.held(0.1f, 0.05f), b = riding.held(0.1f, 0.05f), c = not_a_ride.held(0.1f, 0.05f);
    ASSERT_TRUE(a.found && b.found && c.found);
    EXPECT_EQ(a.first, c.first);
    EXPECT_NEAR(b.first[0], dpt_held_model(0.2f, 0.05f)[0], 2e-3f);
    EXPECT_EQ(riding.lines(), 1u) << "the failed first pass queues nothing";
}

// The enemy routines a context runs with by default land thrown objects
// through the prediction.
TEST(DecoyPredict, TheEnemyRoutinesLandThroughIt) {
    PredictRig direct, routed;
    const LobLanding a = direct.held(0.1f, 0.05f);
    const LobLanding b = enemy_routines(routed.ctx).lob_target(routed.ctx, kDptDecoy, 1, {0.1f, 0.0f, 0.05f}, 300);
    EXPECT_TRUE(b.found);
    EXPECT_EQ(a, b);
    EXPECT_EQ(routed.lines(), 1u);
}

}  // namespace
}  // namespace qz::game
