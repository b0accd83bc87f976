// The thrown weapons' shared routines: the ten-tick arc step against a
// plainly written model bit for bit, the landing prediction's cases and a
// pinned run of throws over the arena's ramp, the mine's contact response
// and settling, the hand point, and the frame's line list.
#include "qz-game/src/moby_update/classes/thrown_weapons.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/classes/mine.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace twh = creature_host;
namespace twf = thrown_field;
using TwV3 = std::array<float, 3>;

uint32_t tw_bits(float v) { return std::bit_cast<uint32_t>(v); }

// ---- The arc step against a plain model -----------------------------------------

// The ten ticks' z speeds are u - k g with k g one product each.
TwV3 tw_plain_step(const TwV3& p, const TwV3& v, float u, float g, float& u_after) {
    const float t0 = u, t1 = u - 1.0f * g, t2 = u - 2.0f * g, t3 = u - 3.0f * g, t4 = u - 4.0f * g;
    const float t5 = u - 5.0f * g, t6 = u - 6.0f * g, t7 = u - 7.0f * g, t8 = u - 8.0f * g, t9 = u - 9.0f * g;
    const float sum = ((((((((t0 + t1) + t2) + t3) + t4) + t5) + t6) + t7) + t8) + t9;
    u_after = u - g * 10.0f;
    return {p[0] + v[0] * 10.0f, p[1] + v[1] * 10.0f, p[2] + sum};
}

// The same sum with the speed lowered by one gravity a tick: the reading
// the arc does not use, which rounds differently.
float tw_stepwise_sum(float u, float g) {
    float speed = u, sum = u;
    for (int k = 1; k < 10; ++k) {
        speed -= g;
        sum += speed;
    }
    return sum;
}

TEST(ThrowArcStep, TheTenTickSumsMatchThePlainModelBitForBit) {
    std::mt19937 gen(15132);
    std::uniform_real_distribution<float> pos(-200.0f, 200.0f), vel(-0.5f, 0.5f), grav(0.0f, 0.01f);
    int apart = 0;
    for (int i = 0; i < 20000; ++i) {
        const TwV3 p{pos(gen), pos(gen), pos(gen)}, v{vel(gen), vel(gen), vel(gen)};
        const float u = vel(gen), g = grav(gen);
        float want_u = 0.0f;
        const TwV3 want = tw_plain_step(p, v, u, g, want_u);
        const ThrowArcStep got = throw_arc_step(p, v, u, g);
        for (size_t k = 0; k < 3; ++k) ASSERT_EQ(tw_bits(got.next[k]), tw_bits(want[k])) << i << " lane " << k;
        ASSERT_EQ(tw_bits(got.speed), tw_bits(want_u)) << i;
        if (tw_bits(p[2] + tw_stepwise_sum(u, g)) != tw_bits(want[2])) ++apart;
    }
    EXPECT_GT(apart, 1000) << "the cases tell the product form from the stepwise one";
}

// ---- The prediction ----------------------------------------------------------------

struct ThrowRig : test::UnitArena {
    ThrowRig() : UnitArena(6) { hero_at(100, 100, 8); }
    // A target moby standing at the point: a box mesh of the half-size
    // (1024ths, 0.6 units by default) of the surface (1 by default) around it.
    void target(uint64_t row, float x, float y, float z, int16_t half = 614, uint8_t surface = 1) {
        MobyRecord& m = moby(row);
        m.class_id = 90;
        m.state = 1;
        place(row, x, y, z);
        solid(row, 1.0f);
        test::ClassCollisionSpec box;
        for (int k = 0; k < 8; ++k)
            box.vertices.push_back({static_cast<int16_t>(k & 1 ? half : -half), static_cast<int16_t>(k & 2 ? half : -half),
                                    static_cast<int16_t>(k & 4 ? half : -half)});
        const uint8_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& q : quads) {
            box.faces.push_back({q[0], q[1], q[2], surface});
            box.faces.push_back({q[0], q[2], q[3], surface});
            box.faces.push_back({q[0], q[2], q[1], surface});
            box.faces.push_back({q[0], q[3], q[2], surface});
        }
        ClassCollisionMap map = *game().class_collisions;
        map[90] = test::read_class_collision(box);
        game().class_collisions = std::make_shared<const ClassCollisionMap>(map);
        follow(row);
    }
};

ThrowPrediction tw_request(const TwV3& start, const TwV3& v, int32_t steps) {
    ThrowPrediction rq;
    rq.start = start;
    rq.origin = start;
    rq.velocity = v;
    rq.steps = steps;
    rq.gravity = 0.0027222226f;
    return rq;
}

TEST(PredictThrowLanding, EdgeCases) {
    struct Case {
        const char* what;
        TwV3 origin, start, v;
        int32_t steps;
        uint8_t test_first;
        uint32_t tag;
        uint64_t hit_kind;
        float x;  // where it lands (x), when it lands
    };
    // The target (row 2) stands at (120, 100, 9), its box 0.6 to a side; the
    // floor lies at z 8. A moby's mesh has a surface word above 0: landing on
    // it is a surface landing with the moby's hit kind and row.
    const Case cases[] = {
        {"steps 1: no arc", {100, 100, 9}, {100, 100, 9}, {0.05f, 0, 0.03f}, 1, 0, kThrowNoLanding, 0, 0},
        {"steps 0: no arc", {100, 100, 9}, {100, 100, 9}, {0.05f, 0, 0.03f}, 0, 0, kThrowNoLanding, 0, 0},
        {"steps 1, the first segment hits the floor", {100, 100, 9}, {100, 100, 7}, {0.05f, 0, 0.03f}, 1, 1,
         kThrowOnSurface, kHitLevel, 100},
        {"steps 0, the first segment's hit is no landing but is handed back", {100, 100, 9}, {100, 100, 7},
         {0.05f, 0, 0.03f}, 0, 1, kThrowNoLanding, kHitLevel, 100},
        {"steps 1, the first segment meets the target's box", {118, 100, 9}, {122, 100, 9}, {0.05f, 0, 0.03f}, 1,
         1, kThrowOnSurface, kHitMoby, 119.4f},
        {"the first segment not tested: the box is passed", {118, 100, 9}, {122, 100, 9}, {0.05f, 0, 0.03f}, 1, 0,
         kThrowNoLanding, 0, 0},
        {"the arc lands on the floor", {100, 100, 9}, {100, 100, 9}, {0.05f, 0.0f, 0.03f}, 30, 0, kThrowOnSurface,
         kHitLevel, -1},
        {"the arc meets the box", {117, 100, 9}, {117, 100, 9}, {0.1f, 0.0f, 0.03f}, 30, 0, kThrowOnSurface,
         kHitMoby, 119.4f},
        {"rising into the sky: the rounds run out", {100, 100, 9}, {100, 100, 9}, {0.0f, 0.0f, 0.5f}, 3, 0,
         kThrowNoLanding, 0, 0},
        // Falling 1 unit takes three rounds (drops of 45, 190 and 435 gravities).
        {"steps 4: the third round lands", {100, 100, 9}, {100, 100, 9}, {0.05f, 0.0f, 0.0f}, 4, 0, kThrowOnSurface,
         kHitLevel, -1},
        {"steps 3: two rounds fall short", {100, 100, 9}, {100, 100, 9}, {0.05f, 0.0f, 0.0f}, 3, 0, kThrowNoLanding,
         0, 0},
        // The pool's water is a surface of type 0: it decides only a falling throw.
        {"falling onto the water surface", {136, 136, 9}, {136, 136, 9}, {0.01f, 0.0f, 0.0f}, 30, 0,
         kThrowOnSurface, kHitLevel, -1},
    };
    for (const Case& c : cases) {
        ThrowRig r;
        r.target(2, 120, 100, 9);
        ThrowPrediction rq = tw_request(c.start, c.v, c.steps);
        rq.origin = c.origin;
        rq.test_first = c.test_first;
        const ThrowLanding got = predict_throw_landing(rq, r.ctx);
        EXPECT_EQ(got.tag, c.tag) << c.what;
        if (got.tag == kThrowNoLanding && c.x == 0) {
            EXPECT_EQ(got, ThrowLanding{}) << c.what;
            continue;
        }
        EXPECT_EQ(got.hit_kind, c.hit_kind) << c.what;
        if (c.hit_kind == kHitMoby) {
            EXPECT_EQ(got.hit_row, 2u) << c.what;
        }
        if (c.x >= 0) {
            EXPECT_NEAR(got.point[0], c.x, 2e-3f) << c.what;
        }
        if (c.hit_kind == kHitLevel) {
            EXPECT_NEAR(got.point[2], 8.0f, 1e-3f) << c.what;
        }
    }
}

// A box of surface 0 in the arc's way: its hits carry no surface bits, so
// they count only once the z speed is no longer positive (exactly 0 too);
// passed while rising, the arc flies on to the floor. Every triangle's hit
// word carries 0x1000, so a moby's mesh is a surface landing even for the
// listed own row: the queries (flags 18) test meshes only.
TEST(PredictThrowLanding, ASurfaceZeroHitCountsOnceTheThrowNoLongerRises) {
    struct Case {
        const char* what;
        float box_x, box_z;
        bool own_listed;
        bool on_box;
    };
    const Case cases[] = {
        {"met in the second round at a z speed of exactly 0", 118.8f, 9.18f, false, true},
        {"met in the first round, still rising: passed", 117.6f, 9.08f, false, false},
        {"the own row listed with 291 rounds left: still a surface landing", 118.8f, 9.18f, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThrowRig r;
        r.target(2, c.box_x, 100, c.box_z, 307, 0);
        ThrowPrediction rq;
        // 10 g and 20 g are exact: the z speed is 0 after the second round.
        rq.gravity = 0.0009765625f;
        rq.start = rq.origin = {117, 100, 9};
        rq.velocity = {0.1f, 0.0f, 0.01953125f};
        rq.steps = c.own_listed ? 293 : 30;
        rq.own_flag = c.own_listed;
        rq.own_row = 2;
        const ThrowLanding got = predict_throw_landing(rq, r.ctx);
        ASSERT_EQ(got.tag, kThrowOnSurface);
        if (c.on_box) {
            EXPECT_EQ(got.hit_kind, kHitMoby);
            EXPECT_EQ(got.hit_row, 2u);
            EXPECT_NEAR(got.point[0], c.box_x - 0.3f, 1e-3f);
        } else {
            EXPECT_EQ(got.hit_kind, kHitLevel) << "flown on to the floor";
            EXPECT_NEAR(got.point[2], 8.0f, 1e-3f);
        }
    }
}

TEST(PredictThrowLanding, TheFastThrowIsTheSameAsItsAdjustedVelocity) {
    ThrowRig r;
    for (const TwV3 v : {TwV3{0.04f, 0.01f, 0.03f}, TwV3{0.09f, -0.03f, 0.07f}, TwV3{0.013f, 0.0f, 0.011f}}) {
        ThrowPrediction rq = tw_request({100, 100, 9}, v, 40);
        rq.fast = true;
        const ThrowLanding fast = predict_throw_landing(rq, r.ctx);
        rq.fast = false;
        rq.velocity = {v[0] * 1.5f, v[1] * 1.5f, v[2] / 1.5f};
        const ThrowLanding plain = predict_throw_landing(rq, r.ctx);
        ASSERT_EQ(fast.tag, kThrowOnSurface);
        EXPECT_EQ(fast, plain);
        rq.velocity = v;
        EXPECT_NE(predict_throw_landing(rq, r.ctx).point, fast.point);
    }
}

TEST(LandingOnMoby, TheMobysPositionAndTheHitsNormal) {
    ThrowRig r;
    r.place(3, 1, 2, 3);
    const ThrowLanding l = landing_on_moby(r.ctx.table, 3, {0, 0, 5});
    EXPECT_EQ(l, (ThrowLanding{kThrowOnMoby, 3, kHitMoby, 3, {1, 2, 3}, {0, 0, 5}}));
}

// Throws of growing speed from the floor toward the ramp (x 160..176,
// rising from z 8 to 12), one a tick.
struct ThrowRampRun {
    std::unique_ptr<ThrowRig> rig = std::make_unique<ThrowRig>();
    ThrowLanding last;
};

ThrowRampRun tw_ramp_build() { return {}; }
void tw_ramp_tick(ThrowRampRun& run, uint64_t t) {
    const float speed = 0.05f + 0.005f * static_cast<float>(t);
    ThrowPrediction rq = tw_request({150, 120, 9}, {speed, 0.002f, 0.14f}, 30);
    rq.test_first = 1;
    rq.origin = {149, 120, 9};
    run.last = predict_throw_landing(rq, run.rig->ctx);
}
void tw_ramp_digest(Digest& d, const ThrowRampRun& run) {
    d.add(run.last.tag, run.last.moby_row, run.last.hit_kind, run.last.hit_row, run.last.point, run.last.normal);
}

const test::GoldenDigests kThrowRampGoldens[] = {
    {"PredictThrowLandingRun.ThrowsOverARamp", 120, 0x09a1ecb90202e415,
     {0x097f31e111153fe0, 0x219ff422ac4ecdee, 0x6085d572c83ea42d}},
};

TEST(PredictThrowLandingRun, ThrowsOverARamp) {
    const auto first = test::run_headless(tw_ramp_build, tw_ramp_tick, tw_ramp_digest, 120);
    const auto second = test::run_headless(tw_ramp_build, tw_ramp_tick, tw_ramp_digest, 120);
    EXPECT_TRUE(test::same_digests(first, second));
    EXPECT_TRUE(test::matches_golden(kThrowRampGoldens, "PredictThrowLandingRun.ThrowsOverARamp", first));
    // The slow throws come down on the flat floor, then on the ramp's slope,
    // the fastest over it on the plateau.
    ThrowRampRun run;
    int flat = 0, slope = 0, plateau = 0;
    for (uint64_t t = 0; t < 120; ++t) {
        tw_ramp_tick(run, t);
        ASSERT_EQ(run.last.tag, kThrowOnSurface) << t;
        const TwV3& p = run.last.point;
        if (p[0] < 160.0f) {
            EXPECT_NEAR(p[2], 8.0f, 1e-3f) << t;
            ++flat;
        } else if (p[0] < 176.0f) {
            EXPECT_NEAR(p[2], 8.0f + (p[0] - 160.0f) * 0.25f, 0.02f) << t;
            EXPECT_LT(run.last.normal[0], 0.0f) << t << ": the slope faces back";
            ++slope;
        } else {
            EXPECT_NEAR(p[2], 12.0f, 1e-3f) << t;
            ++plateau;
        }
    }
    EXPECT_GT(flat, 0);
    EXPECT_GT(slope, 0);
    EXPECT_GT(plateau, 0);
}

// ---- The contact and the settling ------------------------------------------------------

struct ContactRig : ThrowRig {
    ContactRig() {
        MobyRecord& m = moby(1);
        m.class_id = kThrownMineClass;
        m.state = 1;
        m.pvars.assign(128, 0);
        place(1, 110, 110, 8.2f);
        pvar_write_u32(ctx.table, 1, twf::kSoundHandle, 0xFFFFFFFFu);
    }
    float fv(uint64_t at) { return twh::pvar_f32(ctx.table, 1, at); }
    std::array<float, 4> vel() { return twh::pvar_vec(ctx.table, 1, twf::kVelocity); }
};

MineContactInput tw_floor_hit(float vx, float vz) {
    MineContactInput c;
    c.hit = true;
    c.hit_velocity = {vx, 0.0f, vz, 0.0f};
    c.velocity = c.hit_velocity;
    c.hit_normal = {0.0f, 0.0f, 2.0f, 0.0f};  // not a unit normal, as the queries give it
    c.point = {110.0f, 110.0f, 8.0f};
    return c;
}

TEST(MineContact, BouncesAndSticks) {
    struct Case {
        const char* what;
        float vx, vz;
        bool sticks;
    };
    const Case cases[] = {
        {"a floor hit slower than 0.008333334 after the damping sticks at once", 0.01f, -0.01f, true},
        {"a faster one bounces up", 0.05f, -0.1f, false},
    };
    for (const Case& c : cases) {
        ContactRig r;
        r.ctx.frame = 33;
        std::array<float, 4> ov{9, 9, 9, 9}, on{9, 9, 9, 9};
        mine_contact(tw_floor_hit(c.vx, c.vz), r.ctx, 1, ov, on);
        EXPECT_EQ(ov, (std::array<float, 4>{9, 9, 9, 9})) << c.what << ": a bounce leaves the outputs";
        EXPECT_EQ((r.moby(1).state & 4) != 0, c.sticks) << c.what;
        EXPECT_EQ(r.moby(1).scene_state, 0) << c.what;
        // First bounce: twice the falling speed, the bob angle for a fall, the frame.
        EXPECT_EQ(r.fv(twf::kBobAmplitude), 2.0f * std::fabs(c.vz)) << c.what;
        EXPECT_EQ(r.fv(twf::kBobAngle), -2.3561945f) << c.what;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, 1, twf::kBobStart), 33u) << c.what;
        // Pushed off the floor along the unit normal; the floor below lies lower.
        EXPECT_EQ(twh::f(r.moby(1).position.z), 8.0f + 2.0f * 0.0026944447f / 2.0f) << c.what;
        const auto v = r.vel();
        if (c.sticks) {
            EXPECT_EQ(v, (std::array<float, 4>{})) << c.what;
        } else {
            EXPECT_FLOAT_EQ(v[0], 0.6f * c.vx) << c.what;
            EXPECT_FLOAT_EQ(v[2], -(0.3f * -c.vz)) << c.what << ": reflected up, then the floor flips it";
        }
    }
}

// The floor probe runs from half a unit above the mine down to height 0.01:
// a ground below the pushed-off mine but above that height lifts it.
TEST(MineContact, AFloorHitLiftsTheMineOntoTheGroundDownTo001) {
    struct Case {
        const char* what;
        float top;  // the ground's height under the mine
        bool lifted;
    };
    const Case cases[] = {
        {"ground at 0.015: lifted onto it", 0.015f, true},
        {"ground at 0.005: below the probe's end", 0.005f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContactRig r;
        const float half = 307.0f / 1024.0f;
        r.target(2, 110, 110, c.top - half, 307, 1);
        MineContactInput in = tw_floor_hit(0.05f, -0.1f);
        in.point = {110.0f, 110.0f, 0.001f};
        std::array<float, 4> ov{}, on{};
        mine_contact(in, r.ctx, 1, ov, on);
        const float pushed = 0.001f + 2.0f * 0.0026944447f / 2.0f;
        if (c.lifted) {
            EXPECT_NEAR(twh::f(r.moby(1).position.z), c.top, 2e-4f);
        } else {
            EXPECT_EQ(twh::f(r.moby(1).position.z), pushed);
        }
    }
}

TEST(MineContact, TheFirstBounceIsRecordedOnce) {
    ContactRig r;
    r.ctx.frame = 5;
    std::array<float, 4> ov{}, on{};
    mine_contact(tw_floor_hit(0.05f, 0.2f), r.ctx, 1, ov, on);  // rising into a ceiling-less floor
    EXPECT_EQ(r.fv(twf::kBobAngle), 0.7853982f) << "a rising hit";
    EXPECT_EQ(r.fv(twf::kBobAmplitude), 0.4f);
    r.ctx.frame = 9;
    mine_contact(tw_floor_hit(0.05f, -0.1f), r.ctx, 1, ov, on);
    EXPECT_EQ(r.fv(twf::kBobAmplitude), 0.4f) << "kept from the first bounce";
    EXPECT_EQ(pvar_read_u32(r.ctx.table, 1, twf::kBobStart), 5u);
}

TEST(MineContact, StuckOrSteepSetsItOff) {
    struct Case {
        const char* what;
        bool stuck;
        float vz;
    };
    const Case cases[] = {{"already stuck", true, -0.05f}, {"falling faster than 0.16333334", false, -0.2f}};
    for (const Case& c : cases) {
        ContactRig r;
        MineContactInput in = tw_floor_hit(0.03f, c.vz);
        in.velocity[1] = -0.02f;  // the velocity, not the one at the hit, is reflected
        in.stuck = c.stuck;
        in.point = {111, 112, 8};
        in.hit_normal[3] = 0.5f;
        std::array<float, 4> ov{}, on{};
        mine_contact(in, r.ctx, 1, ov, on);
        EXPECT_EQ(r.moby(1).scene_state, 1) << c.what;
        EXPECT_EQ(twh::f(r.moby(1).position.x), 111.0f) << c.what;
        EXPECT_NEAR(std::sqrt(ov[0] * ov[0] + ov[1] * ov[1] + ov[2] * ov[2]), 0.033333335f, 1e-7f) << c.what;
        EXPECT_GT(ov[2], 0.0f) << c.what << ": reflected off the floor";
        // The velocity reflected off the unit normal, scaled to 0.033333335.
        const TwV3 v{in.velocity[0], in.velocity[1], in.velocity[2]};
        const float d = (v[0] * 0.0f + v[1] * 0.0f + v[2] * 1.0f) * 2.0f;
        const TwV3 rv{v[0] - d * 0.0f, v[1] - d * 0.0f, v[2] - d * 1.0f};
        const float k = 0.033333335f / std::sqrt((rv[0] * rv[0] + rv[1] * rv[1]) + rv[2] * rv[2]);
        EXPECT_EQ(ov, (std::array<float, 4>{rv[0] * k, rv[1] * k, rv[2] * k, 0.0f})) << c.what;
        EXPECT_EQ(on, (std::array<float, 4>{0, 0, 1, 0.5f})) << c.what;
    }
    // A zero velocity stays zero.
    ContactRig r;
    MineContactInput in = tw_floor_hit(0.0f, 0.0f);
    in.stuck = true;
    std::array<float, 4> ov{1, 1, 1, 1}, on{};
    mine_contact(in, r.ctx, 1, ov, on);
    EXPECT_EQ(ov, (std::array<float, 4>{}));
}

TEST(MineSettle, RestsAndStopsItsSound) {
    ContactRig r;
    pvar_write_u32(r.ctx.table, 1, twf::kSoundHandle, 3);
    pvar_write_u32(r.ctx.table, 1, twf::kSupport, 7);
    twh::set_pvar_vec(r.ctx.table, 1, twf::kVelocity, {0.1f, 0.2f, 0.3f, 0.4f});
    r.moby(1).state = 0x17;
    mine_settle(r.ctx, 1);
    EXPECT_EQ(r.moby(1).state, 1);
    EXPECT_EQ(r.log().count("sound.release"), 1u);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, 1, twf::kSoundHandle), 0xFFFFFFFFu);
    EXPECT_EQ(r.vel(), (std::array<float, 4>{0.1f, 0.2f, 0.0f, 0.4f}));
    EXPECT_EQ(pvar_read_u16(r.ctx.table, 1, twf::kArmDelay), 120u);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, 1, twf::kSupport), 0u);
    // Without a handle nothing is stopped.
    mine_settle(r.ctx, 1);
    EXPECT_EQ(r.log().count("sound.release"), 1u);
}

// ---- The hand point and the line list ---------------------------------------------------

TEST(HeroHandPoint, BesideTheHeroAtTheLift) {
    HeroRecord hero;
    hero.position = twh::point(10.0f, 20.0f, 3.0f);
    hero.equipment.aim.aim_vector = {twh::w(0.0f), twh::w(1.0f), twh::w(0.0f)};
    const TwV3 p = hero_hand_point(hero, 0.49082f);
    const float a = std::atan2(1.0f, 0.0f) - 0.361968f;
    EXPECT_FLOAT_EQ(p[0], 10.0f + std::cos(a) * 0.859039f);
    EXPECT_FLOAT_EQ(p[1], 20.0f + std::sin(a) * 0.859039f);
    EXPECT_EQ(p[2], (0.49082f - 0.49082f) + (3.0f + 0.49082f));
    EXPECT_EQ(hero_hand_point(hero, 1.0f)[2], (1.0f - 0.49082f) + (3.0f + 0.49082f));
    // An infinite coordinate is the largest finite value of its sign.
    hero.position.x = twh::w(-std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isfinite(hero_hand_point(hero, 0.49082f)[0]));
    EXPECT_LT(hero_hand_point(hero, 0.49082f)[0], -3.0e38f);
}

TEST(LineEffects, SixtyFourAFrame) {
    LineEffects list;
    const LineEffect line{&kThrowLineStyle, {1, 2, 3}, {0, 0, 1}};
    for (int i = 0; i < 65; ++i) push_line_effect(list, 7, line);
    EXPECT_EQ(list.lines.size(), kLineEffectsPerFrame) << "the 65th line of a frame is dropped";
    EXPECT_EQ(list.frame, 7u);
    push_line_effect(list, 8, {&kThrowLineStyle, {4, 5, 6}, {0, 0, 1}});
    ASSERT_EQ(list.lines.size(), 1u) << "the first line of the next frame clears the list";
    EXPECT_EQ(list.lines[0].start, (TwV3{4, 5, 6}));
    EXPECT_EQ(list.frame, 8u);
    EXPECT_EQ(*list.lines[0].style, (LineStyle{17, 18, 180, 1.0f, 0x80808080u, 1}));
}

}  // namespace
}  // namespace qz::game
