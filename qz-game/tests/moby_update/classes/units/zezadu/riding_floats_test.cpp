// The swamp's riding floats: the rigid motion against a plainly written
// double-precision model, the rocking pose, the start (a removed group
// sinks or removes the float), a float left alone, the group signal and
// each member's own delay, the sinking and its end, the wait for the linked
// moby, the rider's slow sink and the hold, the splash's cooldown (and none
// at all at a tiny frame-time factor), the carry offset, and a headless
// group run, pinned.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/riding_floats.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace rfp = riding_float_pvar;
namespace rfs = riding_float_state;
using Vec3d = std::array<double, 3>;
using Mat3d = std::array<Vec3d, 3>;

// ---- The rigid motion against a model -------------------------------------

Mat3d model_mul(const Mat3d& a, const Mat3d& b) {
    Mat3d out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) out[i][j] += a[i][k] * b[k][j];
    return out;
}
// Rz(z) Ry(y) Rx(x), each a plain turn about its axis.
Mat3d model_euler(const std::array<float, 3>& r) {
    const double x = r[0], y = r[1], z = r[2];
    const Mat3d rx{{{1, 0, 0}, {0, std::cos(x), -std::sin(x)}, {0, std::sin(x), std::cos(x)}}};
    const Mat3d ry{{{std::cos(y), 0, std::sin(y)}, {0, 1, 0}, {-std::sin(y), 0, std::cos(y)}}};
    const Mat3d rz{{{std::cos(z), -std::sin(z), 0}, {std::sin(z), std::cos(z), 0}, {0, 0, 1}}};
    return model_mul(rz, model_mul(ry, rx));
}
std::array<float, 3> model_rotate(const std::array<float, 3>& p, const std::array<float, 3>& b,
                                  const std::array<float, 3>& from, const std::array<float, 3>& to) {
    const Mat3d mo = model_euler(from), mn = model_euler(to);
    Mat3d back{};  // transpose of the old turn
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) back[i][j] = mo[j][i];
    const Mat3d m = model_mul(mn, back);
    const Vec3d d{double(p[0] - b[0]), double(p[1] - b[1]), double(p[2] - b[2])};
    std::array<float, 3> out{};
    for (int i = 0; i < 3; ++i) out[i] = float(m[i][0] * d[0] + m[i][1] * d[1] + m[i][2] * d[2]) + b[i];
    return out;
}

TEST(RidingFloats, TheRigidMotionMatchesAPlainDoubleModel) {
    uint32_t seed = 77;
    auto draw = [&seed](float lo, float hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + (hi - lo) * float((seed >> 8) & 0xFFFF) / 65536.0f;
    };
    for (int n = 0; n < 2000; ++n) {
        const std::array<float, 3> p{draw(-300, 300), draw(-300, 300), draw(-50, 50)};
        const std::array<float, 3> b{draw(-300, 300), draw(-300, 300), draw(-50, 50)};
        const std::array<float, 3> from{draw(-3.2f, 3.2f), draw(-1.6f, 1.6f), draw(-3.2f, 3.2f)};
        const std::array<float, 3> to{draw(-3.2f, 3.2f), draw(-1.6f, 1.6f), draw(-3.2f, 3.2f)};
        const auto got = rotate_between_eulers(p, b, from, to);
        const auto want = model_rotate(p, b, from, to);
        for (int i = 0; i < 3; ++i) {
            // The library's sine may differ from the model's in the last
            // place; a wrong order or axis is off by far more.
            EXPECT_NEAR(got[i], want[i], 1e-4f * (1.0f + std::fabs(want[i]))) << n << " lane " << i;
        }
    }
    // A half turn about z carries (1, 0, 0) about the body (0, 0, 0) to (-1, 0, 0).
    const auto half = rotate_between_eulers({1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 3.14159265f});
    EXPECT_NEAR(half[0], -1.0f, 1e-6f);
    EXPECT_NEAR(half[1], 0.0f, 1e-6f);
    // A quarter turn about x takes +y to +z.
    const auto quarter = rotate_between_eulers({0, 2, 0}, {0, 0, 0}, {0, 0, 0}, {1.5707964f, 0, 0});
    EXPECT_NEAR(quarter[2], 2.0f, 1e-6f);
}

// ---- The rig --------------------------------------------------------------

constexpr uint64_t kFloatA = 1, kFloatB = 2, kFloatC = 3, kLinked = 4;
constexpr float kRest = 10.0f;

struct RidingFloatRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(5, 0);
    uint64_t frame = 1;
    RidingFloatRig() {
        for (uint64_t s : {kFloatA, kFloatB, kFloatC}) add_float(s, float(10 * s), 20.0f);
        level.table.records[kLinked].state = 1;
        hero_at(200, 200, 0);
    }
    void add_float(uint64_t s, float x, float y) {
        MobyRecord& m = level.table.records[s];
        m.class_id = kRidingFloatClass;
        m.state = 0;
        m.group = 3;
        m.respawn_group = 255;
        m.position = {f(x), f(y), f(kRest), f(1)};
        m.matrix[0] = f(1);
        m.matrix[5] = f(1);
        m.matrix[10] = f(1);
        m.pvars.assign(rfp::kBlock, 0);
        pvar_write_f32(level.table, s, rfp::kRest, f(kRest));
        pvar_write_f32(level.table, s, rfp::kSinking, f(2.0f));
        pvar_write_u32(level.table, s, rfp::kLink, 0xFFFFFFFFu);
        m.pvars[rfp::kComesBack] = 1;
        m.pvars[rfp::kDelay] = uint8_t(4 * s);
    }
    void group_of_three() { level.game.groups.groups.resize(8); level.game.groups.groups[3] = std::vector<uint16_t>{1, 2, 3}; }
    MobyRecord& m(uint64_t s) { return level.table.records[s]; }
    float z(uint64_t s) { return m(s).position.z.to_host(); }
    float pv(uint64_t s, uint64_t at) { return pvar_read_word(level.table, s, at).to_host(); }
    int32_t pi(uint64_t s, uint64_t at) { return int32_t(pvar_read_u32(level.table, s, at)); }
    void hero_at(float x, float y, float zz) { level.hero.position = {f(x), f(y), f(zz), f(1)}; }
    void ride(uint64_t s, bool on) {
        level.hero.ground_hit_kind = on ? 1 : 0;
        level.hero.ground_hit_moby = on ? s : 0;
        if (on) hero_at(m(s).position.x.to_host() + 0.5f, m(s).position.y.to_host(), z(s) + 0.3f);
    }
    void tick(std::initializer_list<uint64_t> slots = {kFloatA}) {
        ServicesContext ctx = level.context(frame++);
        for (uint64_t s : slots)
            if (m(s).state != moby_state::kFree && m(s).state < 128) riding_floats_update(ctx, s);
    }
    bool gone(uint64_t s) { return m(s).state >= moby_state::kRemovedStatic; }
    uint64_t splashes() { return level.game.moby_events.size(); }
};

TEST(RidingFloats, TheRegistryRowRunsTheFloats) {
    EXPECT_EQ(test::only_row_routine("U255 1069"), &riding_floats_update);
}

// The start writes its words, keeps the base rotation and waits afloat; a
// float of a removed group starts five units down, bobbing, or is removed
// when it is not one to come back.
TEST(RidingFloats, TheStartAndARemovedGroup) {
    struct Case {
        bool removed_group;
        uint8_t comes_back;
        uint8_t state;  // 255: removed
        float z;
    };
    for (const Case c : {Case{false, 1, rfs::kAfloat, kRest}, Case{false, 0, rfs::kAfloat, kRest},
                         Case{true, 1, rfs::kBobbing, kRest - 5}, Case{true, 0, 255, kRest - 5}}) {
        RidingFloatRig rig;
        rig.m(kFloatA).rotation = {f(0.1f), f(0.2f), f(0.5f), f(0)};
        rig.m(kFloatA).pvars[rfp::kComesBack] = c.comes_back;
        if (c.removed_group) {
            rig.m(kFloatA).respawn_group = 9;
            rig.level.game.flow_requests.push_back(FlowRequest{2, 9, 0});
        }
        rig.tick();
        if (c.state == 255) {
            EXPECT_TRUE(rig.gone(kFloatA));
        } else {
            EXPECT_EQ(rig.m(kFloatA).state, c.state);
            // A bobbing float's splash test runs the same tick: the -1 is spent.
            EXPECT_EQ(rig.pi(kFloatA, rfp::kSplashWait), c.state == rfs::kBobbing ? 0 : -1);
            EXPECT_EQ(rig.m(kFloatA).pvars[rfp::kByte40], 4);
            EXPECT_EQ(pvar_read_u16(rig.level.table, kFloatA, rfp::kShort62), 13);
            EXPECT_EQ(rig.pv(kFloatA, rfp::kBaseX), 0.1f);
            EXPECT_EQ(rig.pv(kFloatA, rfp::kBaseY), 0.2f);
        }
        EXPECT_EQ(rig.z(kFloatA), c.z);
    }
}

// The heading turns a half turn on an odd draw, else stays.
TEST(RidingFloats, AnOddDrawTurnsTheHeadingHalfRound) {
    int turned = 0, kept = 0;
    for (uint32_t seed = 1; seed < 40; ++seed) {
        RidingFloatRig rig;
        rig.level.seed = seed;
        rig.m(kFloatA).rotation.z = f(0.5f);
        const bool odd = ((seed * 1103515245u + 12345u) & 1u) != 0;
        rig.tick();
        const float heading = rig.m(kFloatA).rotation.z.to_host();
        if (odd) {
            EXPECT_FLOAT_EQ(heading, 0.5f + 3.14159265f - 6.2831855f) << seed;
            ++turned;
        } else {
            EXPECT_EQ(heading, 0.5f) << seed;
            ++kept;
        }
    }
    EXPECT_GT(turned, 0);
    EXPECT_GT(kept, 0);
}

// The rocking pose against a plain model: the base plus a degree times the
// sine of 0.75 c and the cosine of 0.89 c, each first put back on the
// circle by its fraction of a turn; a denormal base comes out a signed zero.
TEST(RidingFloats, TheRockingPoseFollowsTheCounter) {
    const auto on_circle = [](float a) {
        const float q = (a + 3.14159265f) / 6.2831855f;
        return (q - std::trunc(q)) * 6.2831855f - 3.14159265f;
    };
    for (const int32_t c : {0, 1, 7, 30, 250, 4000, -3}) {
        RidingFloatRig rig;
        pvar_write_f32(rig.level.table, kFloatA, rfp::kBaseX, f(0.1f));
        pvar_write_f32(rig.level.table, kFloatA, rfp::kBaseY, f(-0.2f));
        pvar_write_u32(rig.level.table, kFloatA, rfp::kCounter, uint32_t(c));
        riding_floats_rock(kFloatA, rig.level.table);
        const float cf = float(c);
        EXPECT_FLOAT_EQ(rig.m(kFloatA).rotation.x.to_host(), 0.1f + std::sin(on_circle(0.75f * cf)) * 0.017453292f) << c;
        EXPECT_FLOAT_EQ(rig.m(kFloatA).rotation.y.to_host(), -0.2f + std::cos(on_circle(0.89f * cf)) * 0.017453292f)
            << c;
    }
    RidingFloatRig tiny;
    pvar_write_f32(tiny.level.table, kFloatA, rfp::kBaseX, Ps2Float::from_bits(0x80000001u));
    pvar_write_u32(tiny.level.table, kFloatA, rfp::kCounter, 0);
    riding_floats_rock(kFloatA, tiny.level.table);
    // sin(F(0)) = sin(-pi) is a tiny negative: the sum is a denormal or not,
    // but never keeps a fraction under a zero exponent.
    const uint32_t bits = tiny.m(kFloatA).rotation.x.bits;
    EXPECT_TRUE((bits & 0x7F800000u) != 0 || (bits & 0x7FFFFFu) == 0) << std::hex << bits;
}

// With no signal a float stays as it is, tick after tick.
TEST(RidingFloats, AFloatWithoutASignalNeverMoves) {
    RidingFloatRig rig;
    rig.tick();
    const MobyRecord before = rig.m(kFloatA);
    for (int n = 0; n < 300; ++n) rig.tick();
    EXPECT_EQ(rig.m(kFloatA).position, before.position);
    EXPECT_EQ(rig.m(kFloatA).rotation, before.rotation);
    EXPECT_EQ(rig.m(kFloatA).state, rfs::kAfloat);
}

// The leader, signalled with 1, sends 2 to the whole group that tick: the
// members after it in slot order take it that same tick, the leader itself
// the next. Each then counts its own delay down to 1 and sinks, d - 1 ticks
// after it took the signal.
TEST(RidingFloats, TheLeadersSignalReachesTheGroupAndEachWaitsItsDelay) {
    RidingFloatRig rig;
    rig.group_of_three();
    const std::initializer_list<uint64_t> all{kFloatA, kFloatB, kFloatC};
    rig.tick(all);
    rig.m(kFloatA).pvars[rfp::kLeader] = 1;
    rig.m(kFloatA).scene_state = 1;
    rig.tick(all);
    EXPECT_EQ(rig.m(kFloatA).scene_state, 2);
    EXPECT_EQ(rig.m(kFloatA).state, rfs::kAfloat);
    for (uint64_t s : {kFloatB, kFloatC}) {
        EXPECT_EQ(rig.m(s).scene_state, 3) << s;
        EXPECT_EQ(rig.m(s).state, rfs::kDelay) << s;
    }
    std::array<int, 4> sinking_at{};
    for (int n = 1; n <= 30; ++n) {
        rig.tick(all);
        for (uint64_t s : all)
            if (sinking_at[s] == 0 && rig.m(s).state == rfs::kSinking) sinking_at[s] = n;
    }
    // Delays 4, 8 and 12, taken at ticks 1, 0 and 0.
    EXPECT_EQ(sinking_at[kFloatA], 1 + 3);
    EXPECT_EQ(sinking_at[kFloatB], 0 + 7);
    EXPECT_EQ(sinking_at[kFloatC], 0 + 11);
    for (uint64_t s : all) EXPECT_EQ(rig.m(s).scene_state, 3) << s;
}

// Sinking: the tilt goes toward 80 degrees by a twentieth a tick, the float
// falls; below fifteen under its rest it is removed, or waits under water.
TEST(RidingFloats, SinkingEndsFifteenBelowTheRest) {
    for (const uint8_t comes_back : {uint8_t{0}, uint8_t{1}}) {
        RidingFloatRig rig;
        rig.m(kFloatA).pvars[rfp::kComesBack] = comes_back;
        rig.tick();
        rig.m(kFloatA).state = rfs::kSinking;
        float x = 0, zz = kRest, v = 0;
        for (int n = 0; n < 1000 && !rig.gone(kFloatA) && rig.m(kFloatA).state == rfs::kSinking; ++n) {
            rig.tick();
            // The model of one sinking tick.
            const float u = (1.3962634f - x) * 0.05f;
            x += u;
            zz += std::sin(u) * -3.1f;
            v = v - 2.0f * 0.0002777778f;
            zz += v;
            EXPECT_NEAR(rig.z(kFloatA), zz, 1e-3f) << n;
            if (zz < kRest - 15.0f) break;
            EXPECT_GE(rig.z(kFloatA), kRest - 15.0f);
        }
        EXPECT_LT(zz, kRest - 15.0f);
        if (comes_back == 0) {
            EXPECT_TRUE(rig.gone(kFloatA));
        } else {
            EXPECT_EQ(rig.m(kFloatA).state, rfs::kUnder);
            EXPECT_EQ(rig.pv(kFloatA, rfp::kSpeed), 0.0f);
        }
    }
}

// Under water the float waits while its linked moby is at state 12 or more
// with a short block or a byte 239 below 2; then it draws its speed and
// phases and comes up bobbing, level.
TEST(RidingFloats, UnderWaterItWaitsForItsLinkedMoby) {
    RidingFloatRig rig;
    rig.tick();
    rig.m(kFloatA).state = rfs::kUnder;
    rig.m(kFloatA).rotation.x = f(1.2f);
    pvar_write_u32(rig.level.table, kFloatA, rfp::kLink, uint32_t(kLinked));
    MobyRecord& link = rig.m(kLinked);
    link.state = 12;
    link.pvars.assign(100, 0);
    rig.tick();
    EXPECT_EQ(rig.m(kFloatA).state, rfs::kUnder) << "short block";
    link.pvars.assign(240, 0);
    link.pvars[239] = 1;
    rig.tick();
    EXPECT_EQ(rig.m(kFloatA).state, rfs::kUnder) << "byte 239 below 2";
    link.pvars[239] = 2;
    rig.tick();
    EXPECT_EQ(rig.m(kFloatA).state, rfs::kBobbing);
    EXPECT_EQ(rig.m(kFloatA).rotation.x.to_host(), 0.0f);
    const float speed = rig.pv(kFloatA, rfp::kSpeed);
    EXPECT_GE(speed, 0.016666668f);
    EXPECT_LT(speed, 0.06666667f);
    for (uint64_t at : {rfp::kPhaseA, rfp::kPhaseB}) {
        EXPECT_GE(rig.pv(kFloatA, at), -1.5707964f);
        EXPECT_LT(rig.pv(kFloatA, at), 1.5707964f);
    }
    // An index one past the table names no moby: nothing holds it.
    RidingFloatRig past;
    past.tick();
    past.m(kFloatA).state = rfs::kUnder;
    pvar_write_u32(past.level.table, kFloatA, rfp::kLink, uint32_t(past.level.table.size()));
    past.tick();
    EXPECT_EQ(past.m(kFloatA).state, rfs::kBobbing);
    // A linked moby below state 12 never holds it.
    RidingFloatRig other;
    other.tick();
    other.m(kFloatA).state = rfs::kUnder;
    pvar_write_u32(other.level.table, kFloatA, rfp::kLink, uint32_t(kLinked));
    other.m(kLinked).state = 11;
    other.tick();
    EXPECT_EQ(other.m(kFloatA).state, rfs::kBobbing);
}

// The group leader's delay end sets off its linked moby: its block grows to
// 414 bytes, byte 413 takes the leader's value and its state becomes 12.
TEST(RidingFloats, TheLeaderSetsOffItsLinkedMoby) {
    RidingFloatRig rig;
    rig.tick();
    MobyRecord& a = rig.m(kFloatA);
    a.pvars[rfp::kLeader] = 1;
    a.pvars[rfp::kLinkValue] = 7;
    a.pvars[rfp::kDelay] = 1;
    pvar_write_u32(rig.level.table, kFloatA, rfp::kLink, uint32_t(kLinked));
    a.scene_state = 2;
    rig.tick();
    EXPECT_EQ(rig.m(kFloatA).state, rfs::kSinking);
    ASSERT_EQ(rig.m(kLinked).pvars.size(), 414u);
    EXPECT_EQ(rig.m(kLinked).pvars[413], 7);
    EXPECT_EQ(rig.m(kLinked).state, 12);
}

// A rider sinks the bobbing float 0.004166667 a tick to 2.6 below its rest,
// where it holds; the carry offset of a level float is (almost) nothing.
TEST(RidingFloats, ARiderSinksItSlowlyToItsHold) {
    RidingFloatRig rig;
    rig.tick();
    rig.m(kFloatA).state = rfs::kBobbing;
    rig.ride(kFloatA, true);
    float zz = kRest;
    for (int n = 0; n < 800; ++n) {
        rig.tick();
        rig.ride(kFloatA, true);
        if (zz > kRest - 2.6f) zz += -0.004166667f;
        ASSERT_FLOAT_EQ(rig.z(kFloatA), zz) << n;
    }
    EXPECT_LE(rig.z(kFloatA), kRest - 2.6f);
    EXPECT_GT(rig.z(kFloatA), kRest - 2.6f - 0.005f);
    const auto& cache = rig.level.game.hero_snapshot_cache;
    ASSERT_TRUE(cache.has_value());
    EXPECT_EQ(cache->first, rig.frame - 1);
    for (int i = 0; i < 3; ++i) EXPECT_LT(std::fabs(cache->second.copied_vectors[1][i].to_host()), 1e-4f);
    EXPECT_EQ(cache->second.copied_vectors[1].w, rig.level.hero.position.w);
}

// The carry itself: a platform turned a quarter about z moves a hero one
// unit east of it to one unit north, the offset lifted by the height.
TEST(RidingFloats, TheCarryOffsetIsTheRigidMotionLessTheHero) {
    RidingFloatRig rig;
    rig.hero_at(11, 20, 10);
    ServicesContext ctx = rig.level.context(5);
    riding_carry_hero(ctx, kFloatA, {0, 0, 0}, {0, 0, 1.5707964f}, 0.25f);
    const auto& cache = rig.level.game.hero_snapshot_cache;
    ASSERT_TRUE(cache.has_value());
    EXPECT_EQ(cache->first, 5u);
    const Ps2Vec& c = cache->second.copied_vectors[1];
    EXPECT_NEAR(c.x.to_host(), -1.0f, 1e-5f);
    EXPECT_NEAR(c.y.to_host(), 1.0f, 1e-5f);
    EXPECT_NEAR(c.z.to_host(), 0.25f, 1e-6f);
    EXPECT_EQ(c.w.to_host(), 1.0f);
}

// Crossing the rest height splashes; a second crossing inside the drawn
// cooldown does not; after it, another does. At a frame-time factor too
// small for a period there is no cooldown at all (every crossing splashes).
TEST(RidingFloats, ASplashWaitsOutItsCooldown) {
    struct Case {
        float factor;
        bool second_splashes;
    };
    for (const Case c : {Case{1.0f, false}, Case{0.02f, true}}) {
        RidingFloatRig rig;
        rig.level.game.frame_time_factor = f(c.factor);
        rig.tick();
        rig.m(kFloatA).state = rfs::kBobbing;
        pvar_write_f32(rig.level.table, kFloatA, rfp::kSpeed, f(0.0f));
        const auto cross = [&rig](float from, float to) {
            // The tick's own motion is a few hundredths at the most.
            pvar_write_f32(rig.level.table, kFloatA, rfp::kLastZ, f(from));
            pvar_write_f32(rig.level.table, kFloatA, rfp::kSpeed, f(0.0f));
            rig.m(kFloatA).position.z = f(to);
            rig.tick();
        };
        const uint64_t before = rig.splashes();
        cross(kRest + 0.1f, kRest - 0.1f);
        EXPECT_EQ(rig.splashes(), before + 1);
        const int32_t wait = rig.pi(kFloatA, rfp::kSplashWait);
        if (c.factor >= 1.0f) {
            EXPECT_GE(wait, 20);
            EXPECT_LT(wait, 40);
        } else {
            EXPECT_EQ(wait, 0);
        }
        cross(kRest - 0.1f, kRest + 0.1f);
        EXPECT_EQ(rig.splashes(), before + (c.second_splashes ? 2 : 1));
    }
}

// A float that stood exactly at its rest height last tick crosses it by
// leaving it either way.
TEST(RidingFloats, LeavingTheRestHeightCountsAsACrossing) {
    for (const float to : {kRest - 0.1f, kRest + 0.1f}) {
        RidingFloatRig rig;
        rig.tick();
        rig.m(kFloatA).state = rfs::kBobbing;
        pvar_write_f32(rig.level.table, kFloatA, rfp::kLastZ, f(kRest));
        pvar_write_f32(rig.level.table, kFloatA, rfp::kSpeed, f(0.0f));
        rig.m(kFloatA).position.z = f(to);
        const uint64_t before = rig.splashes();
        rig.tick();
        EXPECT_EQ(rig.splashes(), before + 1) << to;
    }
}

// ---- Headless -------------------------------------------------------------

// Three floats of a group, the leader linked: they rock, the leader is
// signalled at tick 30, they sink one after the other and come back (the
// leader once its linked moby lets it, at tick 300); the hero boards the
// leader at tick 500, back at its rest by then, and leaves at 1,150; 1,400
// ticks.
struct FloatRun {
    RidingFloatRig rig;
    FloatRun() {
        rig.group_of_three();
        MobyRecord& a = rig.m(kFloatA);
        a.pvars[rfp::kLeader] = 1;
        a.pvars[rfp::kLinkValue] = 3;
        pvar_write_u32(rig.level.table, kFloatA, rfp::kLink, uint32_t(kLinked));
        rig.m(kLinked).pvars.assign(240, 0);
    }
    void tick(uint64_t t) {
        if (t == 30) rig.m(kFloatA).scene_state = 1;
        if (t == 300) rig.m(kLinked).pvars[239] = 2;
        if (t >= 500 && t < 1150) rig.ride(kFloatA, true);
        if (t == 1150) {
            rig.ride(kFloatA, false);
            rig.hero_at(200, 200, 0);
        }
        rig.tick({kFloatA, kFloatB, kFloatC});
    }
};

void riding_float_digest(Digest& d, const std::unique_ptr<FloatRun>& r) {
    for (uint64_t s : {kFloatA, kFloatB, kFloatC, kLinked}) {
        const MobyRecord& m = r->rig.m(s);
        d.add(m.state, m.scene_state, m.position, m.rotation, m.pvars);
    }
    d.add(r->rig.level.seed, static_cast<uint64_t>(r->rig.level.game.moby_events.size()));
}

const test::GoldenDigests kRidingFloatGoldens[] = {
    {"RidingFloats", 1400, 0x80459a89b3a3478e,
     {0xdc31e58fa4885453, 0xb84ebdbbdbe75717, 0xbab7b2a91597ba2f, 0x81aab27ef2882d3f, 0x5760da0c996a958f,
      0x304b28c39ff52831, 0xda89675a34b2be91, 0x9039a6199d03ce26, 0xe8754378feb83ca4, 0x5568760cea77894b,
      0xe07533185a137efe, 0xdf77071addb8816d, 0xb97882c79401e07f, 0x019d8a4efe554136, 0xbc2ccb7a3faf0936,
      0x96c64f19afb5061c, 0xb2183163f4673c22, 0x92e15eecb0fa0d9d, 0x85070b274c846c4b, 0x0b1de053464709dd,
      0x0eb691b4d209b4ac, 0xbaf5b20f01ebfed0, 0x76255e1e8df8035d, 0xe3f12a2aad97765c, 0x13b0192a9c198418}},
};

// What the run goes through: all three sink and come back; the leader comes
// back only once its linked moby lets it; the rider holds it low.
TEST(RidingFloatsHeadless, TheGroupSinksAndComesBackAndCarriesTheHero) {
    FloatRun run;
    std::array<uint64_t, 4> under_at{}, back_at{};
    float boarded_z = 0.0f, left_z = 0.0f;
    for (uint64_t t = 0; t < 1400; ++t) {
        run.tick(t);
        for (uint64_t s : {kFloatA, kFloatB, kFloatC}) {
            if (under_at[s] == 0 && run.rig.m(s).state == rfs::kUnder) under_at[s] = t;
            if (back_at[s] == 0 && run.rig.m(s).state == rfs::kBobbing) back_at[s] = t;
        }
        if (t == 500) boarded_z = run.rig.z(kFloatA);
        if (t == 1149) left_z = run.rig.z(kFloatA);
    }
    for (uint64_t s : {kFloatA, kFloatB, kFloatC}) {
        EXPECT_GT(under_at[s], 30u) << s;
        EXPECT_GT(back_at[s], under_at[s]) << s;
        EXPECT_EQ(run.rig.m(s).state, rfs::kBobbing) << s;
    }
    EXPECT_EQ(back_at[kFloatA], 300u) << "the linked moby held it";
    EXPECT_LT(back_at[kFloatB], 300u);
    // Boarded above its rest (it overshoots as it comes up), it sinks
    // 0.004166667 a tick for the 649 ticks, not yet down to its hold.
    EXPECT_GT(boarded_z, kRest);
    EXPECT_NEAR(boarded_z - left_z, 649 * 0.004166667f, 2e-3f);
    EXPECT_GT(left_z, kRest - 2.6f);
    EXPECT_GT(run.rig.z(kFloatA), kRest - 1.5f) << "back up after the rider left";
}

TEST(RidingFloatsHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<FloatRun>(); };
    const auto tick = [](std::unique_ptr<FloatRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, riding_float_digest, 1400);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, riding_float_digest, 1400)));
    EXPECT_TRUE(test::matches_golden(kRidingFloatGoldens, "RidingFloats", digests));
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
