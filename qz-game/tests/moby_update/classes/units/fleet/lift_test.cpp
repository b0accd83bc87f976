// The level-17 lift: its start (the random blink angle, the outline path's
// check), the turn over between its heights, boarding and calling, a ride
// and a call tick by tick, the magnet lift's outline, the camera hand-over,
// and a ride pinned.
#include "qz-game/src/moby_update/classes/units/fleet/lift.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/bot_room.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

namespace flt_pv = fleet_lift_pvar;
namespace flt_st = fleet_lift_state;

constexpr uint64_t kFltRow = 1;
constexpr float kFltPi = 3.1415927f;

Ps2Vec fltv(float x, float y, float z, float w = 0.0f) {
    return {test::f32(x), test::f32(y), test::f32(z), test::f32(w)};
}

// The lift in row 1 at (50, 50, 10): height A 10, B 20; its outline path is
// path 0 (11 points).
struct FltShaft : test::BotRoom {
    FltShaft() : BotRoom(8, 40) {
        MobyRecord& m = moby(kFltRow);
        m.class_id = kFleetLiftClass;
        m.state = flt_st::kStart;
        m.position = fltv(50, 50, 10);
        m.matrix[0] = test::f32(1.0f);
        m.matrix[5] = test::f32(1.0f);
        m.matrix[10] = test::f32(1.0f);
        m.pvars.assign(flt_pv::kBlock, 0);
        set_f(flt_pv::kHeightA, 10.0f);
        set_f(flt_pv::kHeightB, 20.0f);
        game().path_table.resize(1);
        game().path_table[0].assign(11, fltv(0, 0, 0));
        hero_at(80, 80, 0);
        ctx.seed = 0x2468aceu;
    }
    void set_f(uint64_t at, float v) { pvar_write_f32(ctx.table, kFltRow, at, test::f32(v)); }
    float get_f(uint64_t at) { return f(kFltRow, at); }
    void hero_at(float x, float y, float ground) {
        ctx.hero.position = fltv(x, y, ground, 1);
        ctx.hero.ground_height = test::f32(ground);
    }
    void aboard(bool on) {
        ctx.hero.ground_hit_kind = on ? 1 : 0;
        ctx.hero.ground_hit_moby = kFltRow;
    }
    void tick() {
        ctx.frame += 1;
        fleet_lift_update(ctx, kFltRow);
    }
    MobyRecord& lift() { return moby(kFltRow); }
    uint8_t state() { return lift().state; }
    float z() { return lift().position.z.to_host(); }
};

// (r - 2048) x pi / 2048 from bits 16..27 of the next seed, written plainly.
float flt_model_angle(uint32_t seed) {
    const uint32_t next = seed * 1103515245u + 12345u;
    const int32_t r = int32_t((next >> 16) & 0xfffu) - 2048;
    return float(double(float(r) * kFltPi) / 2048.0);
}

TEST(FleetLift, StartDrawsTheBlinkAngleAndChecksTheOutlinePath) {
    for (const uint32_t seed : {0u, 1u, 0x2468aceu, 0xffffffffu, 0x80000000u}) {
        FltShaft r;
        r.ctx.seed = seed;
        r.tick();
        EXPECT_EQ(r.ctx.seed, seed * 1103515245u + 12345u);
        EXPECT_NEAR(r.get_f(flt_pv::kBlink), flt_model_angle(seed), 1e-6f) << seed;
        EXPECT_EQ(int32_t(r.u32(kFltRow, flt_pv::kVoice)), -1);
        EXPECT_EQ(r.state(), flt_st::kAtA);
    }
    // Any path index or length other than an 11-point path removes it, and
    // no motion record is written.
    for (const int32_t path : {1, -1, 0}) {
        FltShaft r;
        r.set_u32(kFltRow, flt_pv::kOutlinePath, uint32_t(path));
        if (path == 0) r.game().path_table[0].resize(10);
        r.set_f(flt_pv::kMotion, 7.0f);
        r.tick();
        EXPECT_TRUE(moby_state::is_removed(r.state())) << path;
        EXPECT_EQ(r.get_f(flt_pv::kMotion), 7.0f) << path;
    }
}

// Upright at A, upside down at B, j x pi between; clamped past either end;
// a magnet lift keeps its rotation. Equal heights keep it upright.
TEST(FleetLift, TurnsOverBetweenItsHeights) {
    struct Case {
        float a, b, z;
        uint32_t magnet;
        float rotation;
    };
    const Case cases[] = {
        {10, 20, 10, 0, 0.0f},       {10, 20, 20, 0, -kFltPi},  {10, 20, 15, 0, 0.5f * kFltPi},
        {10, 20, 12.5f, 0, 0.25f * kFltPi}, {10, 20, 5, 0, 0.0f}, {10, 20, 25, 0, -kFltPi},
        {20, 10, 20, 0, 0.0f},       {10, 20, 15, 1, 0.3f},     {15, 15, 15, 0, 0.0f},
        {15, 15, 40, 0, 0.0f},
    };
    for (const Case& c : cases) {
        FltShaft r;
        r.tick();
        r.set_f(flt_pv::kHeightA, c.a);
        r.set_f(flt_pv::kHeightB, c.b);
        r.set_u32(kFltRow, flt_pv::kMagnet, c.magnet);
        r.lift().position.z = test::f32(c.z);
        r.lift().rotation.y = test::f32(0.3f);
        r.tick();
        EXPECT_FALSE(std::isnan(r.lift().rotation.y.to_host()));
        EXPECT_NEAR(r.lift().rotation.y.to_host(), c.rotation, 2e-6f) << c.a << " " << c.b << " " << c.z;
    }
}

// Boarding needs the hero aboard, on the ground and within 0.5 of the
// centre; calling needs 2 < d < 32 and the hero's ground within half the
// travel (5) of the far height. A magnet lift answers only a hero with the
// Reradazozi.
TEST(FleetLift, BoardingAndCalling) {
    struct Case {
        float dx, ground;
        bool on, airborne;
        uint32_t magnet;
        bool reradazozi;
        uint8_t state;
        bool event;
    };
    const Case cases[] = {
        {0.49f, 10, true, false, 0, false, flt_st::kRideToB, true},
        {0.5f, 10, true, false, 0, false, flt_st::kAtA, false},
        {0.0f, 10, true, true, 0, false, flt_st::kAtA, false},
        {0.0f, 10, false, false, 0, false, flt_st::kAtA, false},
        {5.0f, 20, false, false, 0, false, flt_st::kRideToB, false},
        {5.0f, 15.01f, false, false, 0, false, flt_st::kRideToB, false},
        {5.0f, 15.0f, false, false, 0, false, flt_st::kAtA, false},
        {5.0f, 24.99f, false, false, 0, false, flt_st::kRideToB, false},
        {2.0f, 20, false, false, 0, false, flt_st::kAtA, false},
        {2.01f, 20, false, false, 0, false, flt_st::kRideToB, false},
        {32.0f, 20, false, false, 0, false, flt_st::kAtA, false},
        {31.9f, 20, false, false, 0, false, flt_st::kRideToB, false},
        {0.0f, 10, true, false, 1, false, flt_st::kAtA, false},
        {5.0f, 20, false, false, 1, false, flt_st::kAtA, false},
        {0.0f, 10, true, false, 1, true, flt_st::kRideToB, true},
        {5.0f, 20, false, false, 1, true, flt_st::kRideToB, false},
    };
    for (const Case& c : cases) {
        FltShaft r;
        r.tick();
        r.set_u32(kFltRow, flt_pv::kMagnet, c.magnet);
        r.ctx.hero.has_reradazozi = c.reradazozi ? 1 : 0;
        r.ctx.hero.airborne_frames = c.airborne ? 1 : 0;
        r.hero_at(50 + c.dx, 50, c.ground);
        r.aboard(c.on);
        r.lift().template_byte = 9;
        r.set_f(flt_pv::kSpeed, 0.5f);
        r.game().moby_events.clear();
        r.tick();
        const auto label = ::testing::Message() << c.dx << " " << c.ground << " " << c.magnet;
        EXPECT_EQ(r.state(), c.state) << label;
        EXPECT_EQ(r.game().moby_events.size(), c.event ? 1u : 0u) << label;
        const bool called = c.state != flt_st::kAtA && !c.event;
        EXPECT_EQ(r.lift().template_byte, called ? 0 : 9) << label;
        EXPECT_EQ(r.get_f(flt_pv::kSpeed), called ? 0.0f : 0.5f) << label;
    }
}

// The distance is measured over x and y together.
TEST(FleetLift, BoardingDistanceIsHorizontal) {
    for (const float dy : {0.39f, 0.41f}) {
        FltShaft r;
        r.tick();
        r.hero_at(50.3f, 50.0f + dy, 10);
        r.ctx.hero.position.z = test::f32(11.0f);
        r.aboard(true);
        r.tick();
        EXPECT_EQ(r.state(), dy < 0.4f ? flt_st::kRideToB : flt_st::kAtA) << dy;
    }
}

TEST(FleetLift, TheRestingLiftBlinks) {
    FltShaft r;
    r.tick();
    for (const float phase : {0.0f, 1.5707964f, -1.5707964f, 3.0f, 1.0f}) {
        r.set_f(flt_pv::kBlink, phase - 0.10471976f);
        r.tick();
        const float s = std::sin(phase);
        const int g = std::clamp(int((s * 4.0f - 3.0f) * 128.0f), 32, 128);
        EXPECT_NEAR(r.lift().colour[0], g, 1) << phase;
        EXPECT_EQ(r.lift().colour[3], 128);
    }
    r.set_f(flt_pv::kBlink, 3.1f);
    r.tick();
    EXPECT_NEAR(r.get_f(flt_pv::kBlink), 3.1f + 0.10471976f - 2.0f * kFltPi, 1e-6f) << "wrapped";
}

// A ride up: 6 -> 3 -> 9 -> 7, landing exactly on B; the travel sound is
// asked for once; stepping off releases the lift. The colour relaxes
// toward (64, 128, 128, 128) on the way, the truncation settling it at
// (55, 119, 119) and 128.
TEST(FleetLift, ARideLandsExactlyOnTheFarHeight) {
    FltShaft r;
    r.tick();
    r.hero_at(50, 50, 10);
    r.aboard(true);
    r.tick();
    ASSERT_EQ(r.state(), flt_st::kRideToB);
    r.game().moby_events.clear();
    int ticks = 0;
    while (r.state() == flt_st::kRideToB && ticks < 5000) {
        r.tick();
        ++ticks;
    }
    EXPECT_EQ(r.state(), flt_st::kRiddenToB);
    EXPECT_EQ(r.z(), 20.0f);
    EXPECT_GT(ticks, 200);
    ASSERT_EQ(r.game().moby_events.size(), 1u) << "no sound service: the voice stays -1 only once asked";
    EXPECT_EQ(r.game().moby_events[0].sound, 0);
    EXPECT_EQ(r.game().moby_events[0].kind, 4u);
    EXPECT_EQ(r.lift().colour[0], 55);
    EXPECT_EQ(r.lift().colour[1], 119);
    EXPECT_EQ(r.lift().colour[3], 128) << "128 x 0.9 + 12.8 stays 128";
    EXPECT_GT(r.lift().rotation.y.to_host(), 3.14f) << "turned by the height before the tick's move";
    EXPECT_GT(r.get_f(flt_pv::kMotion + 24), 0.0f);
    r.ctx.hero.airborne_frames = 3;
    r.tick();
    EXPECT_EQ(r.state(), flt_st::kRiddenToB) << "the airborne counter is not read here";
    EXPECT_NEAR(r.lift().rotation.y.to_host(), -kFltPi, 1e-6f) << "upside down at B";
    EXPECT_EQ(r.get_f(flt_pv::kMotion + 24), 0.0f) << "resting";
    r.aboard(false);
    r.tick();
    EXPECT_EQ(r.state(), flt_st::kAtB);
}

// Jumping off turns a ride into an empty trip; a called lift comes up
// empty and its release flag puts an override into the snapshot.
TEST(FleetLift, EmptyTripsAndTheReleaseOnArrival) {
    for (const uint8_t flag : {uint8_t{0}, uint8_t{1}}) {
        FltShaft r;
        r.tick();
        r.hero_at(50, 50, 10);
        r.aboard(true);
        r.tick();
        r.tick();
        r.aboard(false);
        r.tick();
        EXPECT_EQ(r.state(), flt_st::kEmptyToB);
        r.lift().template_byte = flag;
        while (r.state() == flt_st::kEmptyToB) r.tick();
        EXPECT_EQ(r.state(), flt_st::kAtB);
        const bool overridden = r.game().hero_snapshot_cache.has_value() &&
                                r.game().hero_snapshot_cache->second.overrides[0].kind == 0;
        EXPECT_EQ(overridden, flag != 0);
    }
}

// The magnet lift keeps its deck's outline in path 0 while the magnetised
// hero rides it: x along the first matrix row, y along the second, w 1.
TEST(FleetLift, TheMagnetLiftKeepsItsOutline) {
    FltShaft r;
    r.set_u32(kFltRow, flt_pv::kMagnet, 1);
    r.ctx.hero.has_reradazozi = 1;
    r.tick();
    r.lift().matrix = {};
    r.lift().matrix[1] = test::f32(1.0f);   // x row along +y
    r.lift().matrix[4] = test::f32(-1.0f);  // y row along -x
    r.lift().matrix[2] = test::f32(0.5f);   // x row rising
    r.lift().matrix[6] = test::f32(0.25f);  // y row rising
    r.hero_at(50, 50, 10);
    r.aboard(true);
    r.tick();
    ASSERT_EQ(r.state(), flt_st::kRideToB);
    r.tick();
    const auto& p = r.game().path_table[0];
    EXPECT_FLOAT_EQ(p[3].x.to_host(), 50.0f + 0.004372f);
    EXPECT_FLOAT_EQ(p[3].y.to_host(), 50.0f + 2.667728f);
    EXPECT_FLOAT_EQ(p[0].x.to_host(), 50.0f - 1.962136f);
    EXPECT_FLOAT_EQ(p[0].y.to_host(), 50.0f - 1.886368f);
    EXPECT_EQ(p[10].x.bits, p[0].x.bits);
    EXPECT_EQ(p[5].w.to_host(), 1.0f);
    EXPECT_FLOAT_EQ(p[3].z.to_host(), 10.0f + 2.667728f * 0.5f - 0.004372f * 0.25f)
        << "from the height before the tick's move";
    EXPECT_EQ(r.lift().rotation.y.to_host(), 0.0f) << "never turns over";
    ASSERT_TRUE(r.game().hero_snapshot_cache.has_value());
    EXPECT_EQ(r.game().hero_snapshot_cache->first, r.ctx.frame);
    // Riding down too; not on an empty trip, even with the hero on it.
    for (const uint8_t st : {flt_st::kRideToA, flt_st::kEmptyToA, flt_st::kEmptyToB}) {
        r.game().path_table[0].assign(11, fltv(0, 0, 0));
        r.lift().state = st;
        r.tick();
        EXPECT_EQ(r.game().path_table[0][3].x.to_host() != 0.0f, st == flt_st::kRideToA) << int(st);
    }
    // Without the Reradazozi nothing is written.
    r.lift().state = flt_st::kRideToB;
    r.game().path_table[0].assign(11, fltv(0, 0, 0));
    r.ctx.hero.has_reradazozi = 0;
    r.tick();
    EXPECT_EQ(r.game().path_table[0][3].x.to_host(), 0.0f);
}

// A lift put into state 1: the camera glides from the view toward a point
// 2.5 in front of the lift, then the state becomes the flag byte's and the
// flag byte 1.
TEST(FleetLift, TheCameraHandOver) {
    FltShaft r;
    r.tick();
    r.lift().state = flt_st::kHandOver;
    r.lift().template_byte = flt_st::kAtB;
    r.ctx.view_position = fltv(60, 50, 30);
    r.ctx.hero.input.camera_position = {test::f32(70), test::f32(60), test::f32(30)};
    r.ctx.camera_yaw = test::f32(1.0f);
    r.game().scene_requests.clear();
    r.tick();
    ASSERT_EQ(r.game().scene_requests.size(), 1u);
    const auto& pair = std::get<SceneRecordPair>(r.game().scene_requests[0].body).records;
    float at[4] = {}, angles[4] = {};
    std::memcpy(at, pair[0].data(), 16);
    std::memcpy(angles, pair[1].data(), 16);
    const float p = r.get_f(flt_pv::kHandOver);
    EXPECT_GT(p, 0.0f);
    const float k = 1.0f - p;
    EXPECT_FLOAT_EQ(at[1], 52.5f + k * 7.5f);
    EXPECT_FLOAT_EQ(at[3], 11.5f + 18.5f * k);
    // From the camera's yaw seen from the point in front, toward the heading.
    const float yaw_t = std::atan2(10.0f, 17.5f);
    EXPECT_FLOAT_EQ(angles[3], yaw_t + (1.0f - yaw_t) * k);
    int ticks = 1;
    while (r.state() == flt_st::kHandOver && ticks < 500) {
        r.tick();
        ++ticks;
    }
    EXPECT_EQ(r.state(), flt_st::kAtB);
    EXPECT_EQ(r.lift().template_byte, 1);
    EXPECT_LT(ticks, 100);
}

struct FltRun {
    FltShaft r;
    // Rides up, steps off, calls it down from below, rides it down.
    void tick(uint64_t k) {
        if (k == 5) {
            r.hero_at(50, 50, 10);
            r.aboard(true);
        }
        if (k == 900) {
            r.aboard(false);
            r.hero_at(56, 50, 10);
        }
        if (k == 1800) {
            r.hero_at(50, 50, 10);
            r.aboard(true);
        }
        r.tick();
    }
};

void flt_run_digest(Digest& d, const std::unique_ptr<FltRun>& run) {
    FltShaft& r = run->r;
    const MobyRecord& m = r.lift();
    d.add(m.state, m.position, m.rotation, m.colour, m.pvars, m.template_byte, r.ctx.seed,
          r.game().moby_events.size());
}

const test::GoldenDigests kFltGoldens[] = {
    {"FleetLiftRides", 2600, 0x92ec6fe0bafdd70a,
     {0x0e534c026be8d6c2, 0xeee2a31f664379c2, 0x90f1fa101af84a59, 0xecaed0d9e0d09dc3, 0xa27d2fcf4280fa99,
      0x43ded0babd2b05df, 0xa06553b1e328f190, 0x157bef9bcab8bc72, 0x880239b0081a2153, 0x7e4bfe6a9b1bd81f,
      0xaf7ba835bce02377, 0xeee877dea132f801, 0x65dbdb1a63f234f5, 0x65dbdb1a63f234f5, 0x65dbdb1a63f234f5,
      0xb00d6bc5263e124d, 0xc3dcc4cb59d60bfb, 0x59d746f4328ab1f6, 0xd6987d01e8e78ed8, 0xc3e2e6955e5deafe,
      0xf393760d0b82731c, 0xf3d71720383ff042, 0xedc03a283c32f103, 0xc6f7255152d26389, 0xdb94d07ce384ceca,
      0x901321034191f0ac, 0xa077fe495e2ef2b3, 0xe1fb0e6fcb681c31, 0xe99da4e64e92e3b4, 0x305a391e90b0c4f9,
      0xd969d471c687886c, 0xf0414b9a71bb2827, 0xba8b157c89bb63f8, 0x1ca4791f6409bcd8, 0xde3c83b5c41fb573,
      0x920df6c98e98e14a, 0xc9a1fbcd1b2e33ad, 0xebeefe44b9e719c4, 0xac9780ed773a8dcb, 0x866dabfbe981dd69,
      0x6fa41c95b5dcf380, 0xb14110a7bd94f174, 0xe628d5707d338edb, 0xe628d5707d338edb, 0xe628d5707d338edb}},
};

TEST(FleetLift, RidesArePinned) {
    const auto build = [] { return std::make_unique<FltRun>(); };
    const auto tick = [](std::unique_ptr<FltRun>& r, uint64_t k) { r->tick(k); };
    const auto digests = test::run_headless(build, tick, flt_run_digest, 2600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, flt_run_digest, 2600)));
    EXPECT_TRUE(test::matches_golden(kFltGoldens, "FleetLiftRides", digests));
    FltRun ride;
    for (uint64_t k = 0; k < 2600; ++k) {
        ride.tick(k);
        if (k == 899) {
            EXPECT_EQ(ride.r.state(), flt_st::kRiddenToB) << "carried up to B";
        }
        if (k == 1799) {
            EXPECT_EQ(ride.r.state(), flt_st::kAtA) << "called back down";
        }
    }
    EXPECT_EQ(ride.r.state(), flt_st::kRiddenToB) << "ridden up again";
    EXPECT_EQ(ride.r.z(), 20.0f);
}

// A magnet lift at the origin ridden up by a magnetised hero, its deck
// outline digested every tick.
struct FltMagnetRun {
    FltShaft r;
    FltMagnetRun() {
        r.lift().position = fltv(0, 0, 10);
        r.set_u32(kFltRow, flt_pv::kMagnet, 1);
        r.ctx.hero.has_reradazozi = 1;
    }
    void tick(uint64_t k) {
        if (k == 3) {
            r.hero_at(0, 0, 10);
            r.aboard(true);
        }
        r.tick();
    }
};

void flt_magnet_digest(Digest& d, const std::unique_ptr<FltMagnetRun>& run) {
    FltShaft& r = run->r;
    d.add(r.lift().state, r.lift().position, r.lift().rotation, r.game().path_table[0], r.ctx.seed);
}

const test::GoldenDigests kFltMagnetGoldens[] = {
    {"FleetMagnetLiftRide", 120, 0x9be677646dc7c06e,
     {0xf83f75e4232c460f, 0xafea64c6a7ea5168, 0x4f6098f056e7d121}},
};

TEST(FleetLift, AMagnetRideIsPinned) {
    const auto build = [] { return std::make_unique<FltMagnetRun>(); };
    const auto tick = [](std::unique_ptr<FltMagnetRun>& r, uint64_t k) { r->tick(k); };
    const auto digests = test::run_headless(build, tick, flt_magnet_digest, 120);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, flt_magnet_digest, 120)));
    EXPECT_TRUE(test::matches_golden(kFltMagnetGoldens, "FleetMagnetLiftRide", digests));
    FltMagnetRun ride;
    for (uint64_t k = 0; k < 120; ++k) ride.tick(k);
    EXPECT_EQ(ride.r.state(), flt_st::kRideToB);
    EXPECT_FLOAT_EQ(ride.r.game().path_table[0][3].x.to_host(), 2.667728f) << "the outline follows the deck";
}

}  // namespace
}  // namespace qz::game
