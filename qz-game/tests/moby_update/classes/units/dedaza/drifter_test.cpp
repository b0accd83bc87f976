// The level-4 drifters: the generator steps of every state, the start, the
// wait that runs only with the camera near, the appearance, the sinking
// fall and its limit, the bounce off the floor, the dropped horizontal
// drift, the grow-in and shrink-out at two frame factors, the return home,
// the registry row, and a headless run of a field of drifters, pinned.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/drifter.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/dedaza_units.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace dp = dedaza_drifter_pvar;

constexpr uint64_t kOne = 1;

float pf(test::DrifterField& r, uint64_t at, uint64_t slot = kOne) {
    return pvar_read_word(r.level.table, slot, at).to_host();
}
int32_t pi32(test::DrifterField& r, uint64_t at, uint64_t slot = kOne) {
    return static_cast<int32_t>(pvar_read_u32(r.level.table, slot, at));
}
std::array<float, 4> pv(test::DrifterField& r, uint64_t at, uint64_t slot = kOne) {
    const Ps2Vec v = pvar_read_vec4(r.level.table, slot, at);
    return {v.x.to_host(), v.y.to_host(), v.z.to_host(), v.w.to_host()};
}
void set_v(test::DrifterField& r, uint64_t at, std::array<float, 4> v, uint64_t slot = kOne) {
    pvar_write_vec4(r.level.table, slot, at, {f(v[0]), f(v[1]), f(v[2]), f(v[3])});
}
// A drifter put straight into its life: L ticks long, T left, full scale 2.
void alive(test::DrifterField& r, uint32_t length, uint32_t left, uint64_t slot = kOne) {
    r.m(slot).state = kDrifterAlive;
    pvar_write_u32(r.level.table, slot, dp::kLength, length);
    pvar_write_u32(r.level.table, slot, dp::kLeft, left);
    pvar_write_f32(r.level.table, slot, dp::kFullScale, f(2.0f));
    set_v(r, dp::kDrift, {0.0f, 0.0f, kDrifterSinkLimit, 0.0f}, slot);
    set_v(r, dp::kHome, {30.0f, 31.0f, 5.0f, 1.0f}, slot);
}
// The wait or life length the generator's next step gives.
uint32_t length_of(uint32_t seed, uint32_t span, uint32_t least) {
    return rand_field15(rand_step(seed)) % span + least;
}

// ---- Draws -------------------------------------------------------------------------

TEST(DedazaDrifter, EveryStateTakesItsGeneratorSteps) {
    struct Case {
        const char* what;
        void (*setup)(test::DrifterField&);
        int steps;
    };
    const Case cases[] = {
        {"a 79-byte block: nothing", [](test::DrifterField& r) { r.m(kOne).pvars.resize(79); }, 0},
        {"start: three, the wait, the full scale", [](test::DrifterField&) {}, 5},
        {"waiting, camera far: three",
         [](test::DrifterField& r) {
             r.m(kOne).state = kDrifterWaiting;
             r.camera({100.0f, 100.0f, 0.0f});
         },
         3},
        {"waiting, counting: three",
         [](test::DrifterField& r) {
             r.m(kOne).state = kDrifterWaiting;
             pvar_write_u32(r.level.table, kOne, dp::kLeft, 9);
         },
         3},
        {"appearing: three, three, the life",
         [](test::DrifterField& r) {
             r.m(kOne).state = kDrifterWaiting;
             pvar_write_u32(r.level.table, kOne, dp::kLeft, 1);
         },
         7},
        {"alive, nothing ahead: three", [](test::DrifterField& r) { alive(r, 900, 500); }, 3},
        {"alive, the look-ahead hits the floor: four",
         [](test::DrifterField& r) {
             alive(r, 900, 500);
             set_v(r, dp::kSteer, {0.0f, 0.0f, -1.0f, 0.0f});
         },
         4},
        {"alive, looking west and down past the floor's edge: three",
         [](test::DrifterField& r) {
             alive(r, 900, 500);
             r.m(kOne).position.x = f(1.0f);
             set_v(r, dp::kSteer, {-1.0f, 0.0f, -1.0f, 0.0f});
         },
         3},
        {"alive, the life's last tick: three and the wait", [](test::DrifterField& r) { alive(r, 900, 1); }, 4},
        {"state 5: three", [](test::DrifterField& r) { r.m(kOne).state = 5; }, 3},
    };
    for (const Case& c : cases) {
        test::DrifterField r(1);
        c.setup(r);
        const uint32_t before = r.level.seed;
        r.tick(kOne);
        EXPECT_EQ(r.level.seed, rand_steps(before, c.steps)) << c.what;
    }
}

// The look-ahead's lengths are 0 and 5 of a zero jitter: it never moves the
// drifter or keeps a steering velocity, hit or not.
TEST(DedazaDrifter, SteeringNeverMovesTheDrifter) {
    test::DrifterField r(1, false);
    test::DrifterField hit(1);
    for (test::DrifterField* k : {&r, &hit}) {
        alive(*k, 900, 500);
        set_v(*k, dp::kSteer, {0.0f, 0.0f, -1.0f, 0.25f});
        k->tick(kOne);
        const std::array<float, 4> s = pv(*k, dp::kSteer);
        EXPECT_EQ(s[0], 0.0f);
        EXPECT_EQ(s[1], 0.0f);
        EXPECT_EQ(s[2], 0.0f);
        EXPECT_EQ(s[3], 0.25f) << "w kept";
    }
    // The motion took (0 + drift) x 0.6 and the fall in both: the same z.
    EXPECT_EQ(r.m(kOne).position.z.to_host(), hit.m(kOne).position.z.to_host());
    EXPECT_EQ(r.m(kOne).position.w.to_host(), hit.m(kOne).position.w.to_host());
}

// ---- Start, wait and appearance ----------------------------------------------------

TEST(DedazaDrifter, StartSetsHomeWaitAndFullScale) {
    test::DrifterField r(1);
    r.m(kOne).scale = f(2.5f);
    const uint32_t jittered = rand_steps(r.level.seed, 3);
    uint32_t scale_seed = rand_step(jittered);
    const float draw = ps2_rand_float(scale_seed, f(0.8f), f(1.2f)).to_host();
    r.tick(kOne);
    const uint32_t wait = length_of(jittered, 2281, 120);
    EXPECT_EQ(pi32(r, dp::kLength), static_cast<int32_t>(wait));
    EXPECT_EQ(pi32(r, dp::kLeft), static_cast<int32_t>(wait));
    EXPECT_EQ(pf(r, dp::kFullScale), draw * 2.5f);
    EXPECT_EQ(pv(r, dp::kHome), (std::array<float, 4>{7.0f, 4.0f, 10.0f, 1.0f}));
    EXPECT_EQ(r.m(kOne).state, kDrifterWaiting);
    EXPECT_EQ(r.m(kOne).scale.to_host(), 0.0f);
}

TEST(DedazaDrifter, WaitRunsOnlyWithTheCameraHorizontallyNear) {
    struct Case {
        const char* what;
        Ps2Vec camera;
        int32_t left;
    };
    const Ps2Float inf{0x7f800000u}, nan{0x7fc00000u};
    const Case cases[] = {
        {"31.9 away: counts", {f(7.0f + 31.9f), f(4.0f), f(2.0f), f(1.0f)}, 9},
        {"32 away: waits", {f(7.0f + 32.0f), f(4.0f), f(2.0f), f(1.0f)}, 10},
        {"22.7 by 22.7 (32.1 on the diagonal): waits", {f(7.0f + 22.7f), f(4.0f + 22.7f), f(2.0f), f(1.0f)}, 10},
        {"overhead, 500 up: counts", {f(7.0f), f(4.0f), f(500.0f), f(1.0f)}, 9},
        {"an infinite lane: the largest float, far", {inf, f(4.0f), f(2.0f), f(1.0f)}, 10},
        {"a NaN lane: far", {f(7.0f), nan, f(2.0f), f(1.0f)}, 10},
    };
    for (const Case& c : cases) {
        test::DrifterField r(1);
        r.m(kOne).state = kDrifterWaiting;
        pvar_write_u32(r.level.table, kOne, dp::kLeft, 10);
        r.level.view_position = c.camera;
        r.tick(kOne);
        EXPECT_EQ(pi32(r, dp::kLeft), c.left) << c.what;
        EXPECT_EQ(r.m(kOne).state, kDrifterWaiting) << c.what;
    }
}

TEST(DedazaDrifter, AppearanceTurnsSpinsAndStartsALife) {
    for (uint32_t left : {1u, 0u}) {
        test::DrifterField r(1);
        r.m(kOne).state = kDrifterWaiting;
        r.m(kOne).rotation.w = f(0.5f);
        pvar_write_u32(r.level.table, kOne, dp::kLeft, left);
        uint32_t seed = rand_steps(r.level.seed, 3);
        std::array<float, 3> s{};
        for (float& v : s) v = rand_float_host(seed, -1.0f, 1.0f);
        const uint32_t life = length_of(seed, 481, 720);
        r.tick(kOne);
        const MobyRecord& m = r.m(kOne);
        ASSERT_EQ(m.state, kDrifterAlive) << left;
        EXPECT_EQ(m.spawn_mark, 64);
        EXPECT_EQ(m.activation_distance, 255);
        EXPECT_EQ(m.scale.to_host(), 0.0f);
        EXPECT_EQ(pi32(r, dp::kLength), static_cast<int32_t>(life));
        EXPECT_EQ(pi32(r, dp::kLeft), static_cast<int32_t>(life));
        EXPECT_EQ(pv(r, dp::kDrift), (std::array<float, 4>{0.0f, 0.0f, kDrifterSinkLimit, 0.0f}));
        EXPECT_EQ(pv(r, dp::kSteer), (std::array<float, 4>{}));
        // The rotation points along the drawn vector at length pi; the spin
        // along it at pi / 32 a tick.
        const double sl = std::sqrt(double(s[0]) * s[0] + double(s[1]) * s[1] + double(s[2]) * s[2]);
        const std::array<float, 4> spin = pv(r, dp::kSpin);
        const float rot[3] = {m.rotation.x.to_host(), m.rotation.y.to_host(), m.rotation.z.to_host()};
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(rot[i], M_PI * s[i] / sl, 2e-6) << i;
            EXPECT_NEAR(spin[i], M_PI / 32.0 * s[i] / sl, 1e-7) << i;
        }
        EXPECT_EQ(spin[3], 0.0f);
        EXPECT_EQ(m.rotation.w.to_host(), 0.5f) << "w left alone";
    }
}

// ---- Motion ------------------------------------------------------------------------

// Nothing below: 0.6 of the drift velocity and 1/300 more each tick, the
// drift velocity's fall speeding up by 1/1200 a tick to its limit of 1/120.
TEST(DedazaDrifter, FreeFallSinksTowardItsLimit) {
    test::DrifterField r(1, false);
    alive(r, 5000, 4000);
    set_v(r, dp::kDrift, {0.0f, 0.0f, 0.0f, 0.0f});
    float z = r.m(kOne).position.z.to_host(), d = 0.0f;
    for (int t = 0; t < 40; ++t) {
        r.tick(kOne);
        const float m = d * 0.6f + -0.00333333365f;
        z = z + m;
        d = m > kDrifterSinkLimit ? m - 0.000833333354f : kDrifterSinkLimit;
        ASSERT_EQ(r.m(kOne).position.z.to_host(), z) << t;
        ASSERT_EQ(pv(r, dp::kDrift)[2], d) << t;
    }
    EXPECT_NEAR(d, kDrifterSinkLimit, 0.001f) << "about its limit";
    EXPECT_EQ(r.m(kOne).position.x.to_host(), 7.0f) << "no sideways motion";
}

TEST(DedazaDrifter, BouncesSoftlyOffTheFloor) {
    test::DrifterField r(1);
    alive(r, 5000, 4000);
    r.m(kOne).position.z = f(8.1f);
    set_v(r, dp::kDrift, {0.0f, 0.0f, -0.5f, 0.0f});
    r.tick(kOne);
    // m = -0.5 x 0.6 - 1/300 goes 0.2 below the floor (at 8.0): the quarter
    // of its mirror image lifts the drifter off the hit point.
    const float m = -0.5f * 0.6f - 0.00333333365f;
    EXPECT_NEAR(r.m(kOne).position.z.to_host(), 8.0f - 0.25f * m, 1e-5f);
    EXPECT_NEAR(pv(r, dp::kDrift)[2], -0.25f * m - 0.000833333354f, 1e-6f) << "the bounce is the new drift";
    // Then it settles on the floor and never sinks through it.
    for (int t = 0; t < 600; ++t) {
        r.tick(kOne);
        ASSERT_GE(r.m(kOne).position.z.to_host(), 8.0f - 1e-4f) << t;
    }
    EXPECT_LT(r.m(kOne).position.z.to_host(), 8.05f);
}

// A moby below (even the one in slot 0): both queries hit it, the
// look-ahead's hit takes its draw and the drifter bounces off it.
TEST(DedazaDrifter, BouncesOffAMobyBelow) {
    test::DrifterField r(1, false);
    r.plate(0, {7.0f, 4.0f, 8.0f});
    alive(r, 5000, 4000);
    r.m(kOne).position.z = f(8.1f);
    set_v(r, dp::kDrift, {0.0f, 0.0f, -0.5f, 0.0f});
    set_v(r, dp::kSteer, {0.0f, 0.0f, -1.0f, 0.0f});
    const uint32_t before = r.level.seed;
    r.tick(kOne);
    EXPECT_EQ(r.level.seed, rand_steps(before, 4));
    const float m = -0.5f * 0.6f - 0.00333333365f;
    EXPECT_NEAR(r.m(kOne).position.z.to_host(), 8.0f - 0.25f * m, 1e-4f);
}

// A slanting fall: the bounce keeps the quarter of the motion's sideways
// lanes too, from the hit point on the way down.
TEST(DedazaDrifter, BounceCarriesTheSidewaysMotion) {
    test::DrifterField r(1);
    alive(r, 5000, 4000);
    r.m(kOne).position.z = f(8.1f);
    set_v(r, dp::kDrift, {0.1f, -0.05f, -0.5f, 0.0f});
    r.tick(kOne);
    const float mx = 0.1f * 0.6f, my = -0.05f * 0.6f, mz = -0.5f * 0.6f - 0.00333333365f;
    const float along = 0.1f / -mz;  // where the motion meets the floor
    EXPECT_NEAR(r.m(kOne).position.x.to_host(), 7.0f + mx * along + 0.25f * mx, 1e-4f);
    EXPECT_NEAR(r.m(kOne).position.y.to_host(), 4.0f + my * along + 0.25f * my, 1e-4f);
    EXPECT_NEAR(r.m(kOne).position.z.to_host(), 8.0f - 0.25f * mz, 1e-4f);
    // The old drift had a sideways part: the new one has none.
    const std::array<float, 4> d = pv(r, dp::kDrift);
    EXPECT_EQ(d[0], 0.0f);
    EXPECT_EQ(d[1], 0.0f);
}

TEST(DedazaDrifter, HorizontalDriftIsDropped) {
    struct Case {
        float x, y;
        bool dropped;
    };
    for (const Case c : {Case{0.1f, -0.2f, true}, Case{0.1f, 0.0f, true}, Case{0.0f, -0.2f, true},
                         Case{0.0f, 0.0f, false}}) {
        test::DrifterField r(1, false);
        alive(r, 5000, 4000);
        set_v(r, dp::kDrift, {c.x, c.y, -0.004f, 0.0f});
        r.tick(kOne);
        EXPECT_NEAR(r.m(kOne).position.x.to_host(), 7.0f + 0.6f * c.x, 1e-6f) << "this tick's motion still carries it";
        const float m = -0.004f * 0.6f + -0.00333333365f;
        const std::array<float, 4> want =
            c.dropped ? std::array<float, 4>{0.0f, 0.0f, -0.000833333354f, 0.0f}
                      : std::array<float, 4>{0.0f, 0.0f, m - 0.000833333354f, 0.0f};
        EXPECT_EQ(pv(r, dp::kDrift), want) << c.x << ", " << c.y;
    }
}

// The fourth lanes: the motion's is 0.6 of the steering's and the drift's,
// carried into the position and the new drift; the steering keeps its own.
TEST(DedazaDrifter, TheFourthLanesRideAlong) {
    test::DrifterField r(1, false);
    alive(r, 5000, 4000);
    set_v(r, dp::kDrift, {0.0f, 0.0f, -0.004f, 0.5f});
    set_v(r, dp::kSteer, {0.0f, 0.0f, 0.0f, 0.25f});
    r.tick(kOne);
    const float w = (0.25f + 0.5f) * 0.6f + 0.0f;
    EXPECT_EQ(r.m(kOne).position.w.to_host(), 1.0f + w);
    EXPECT_EQ(pv(r, dp::kDrift)[3], w);
    EXPECT_EQ(pv(r, dp::kSteer)[3], 0.25f);
}

TEST(DedazaDrifter, SpinKeepsEachAngleWithinAHalfTurn) {
    test::DrifterField r(1, false);
    alive(r, 5000, 4000);
    set_v(r, dp::kSpin, {0.09f, -0.09f, 0.05f, 0.0f});
    r.m(kOne).rotation = {f(3.1f), f(-3.1f), f(1.0f), f(0.0f)};
    r.tick(kOne);
    EXPECT_NEAR(r.m(kOne).rotation.x.to_host(), 3.19f - 2.0f * M_PI, 1e-5);
    EXPECT_NEAR(r.m(kOne).rotation.y.to_host(), -3.19f + 2.0f * M_PI, 1e-5);
    EXPECT_NEAR(r.m(kOne).rotation.z.to_host(), 1.05f, 1e-6);
}

// ---- Scale and return --------------------------------------------------------------

TEST(DedazaDrifter, GrowsInShrinksOutAndReturnsHome) {
    struct Case {
        float factor;
        int grow;    // the grow-in's ticks: 10 scaled
        int shrink;  // the shrink's: 100 scaled
    };
    for (const Case c : {Case{1.0f, 10, 100}, Case{2.0f, 20, 200}}) {
        test::DrifterField r(1, false);
        r.level.game.frame_time_factor = f(c.factor);
        constexpr int kLife = 400;
        alive(r, kLife, kLife);
        std::vector<float> scale;
        for (int t = 0; t < kLife; ++t) {
            r.tick(kOne);
            scale.push_back(r.m(kOne).scale.to_host());
        }
        for (int k = 1; k < c.grow; ++k)
            EXPECT_FLOAT_EQ(scale[k - 1], 2.0f * static_cast<float>(k) / static_cast<float>(c.grow)) << k;
        EXPECT_EQ(scale[c.grow - 1], 2.0f) << c.factor << ": full once grown";
        EXPECT_EQ(scale[c.grow], 2.0f) << c.factor << ": and not past it";
        EXPECT_EQ(scale[kLife - c.shrink - 1], 2.0f) << c.factor;
        EXPECT_FLOAT_EQ(scale[kLife - c.shrink], 2.0f * 0.99f) << c.factor << ": the shrink begins";
        EXPECT_NEAR(scale[kLife - 2], 2.0f * std::pow(0.99f, c.shrink - 1), 1e-4f) << c.factor;
        // The last tick: home, waiting again with a new wait, scale 0.
        EXPECT_EQ(scale[kLife - 1], 0.0f);
        EXPECT_EQ(r.m(kOne).state, kDrifterWaiting);
        EXPECT_EQ(r.m(kOne).position.x.to_host(), 30.0f);
        EXPECT_EQ(r.m(kOne).position.z.to_host(), 5.0f);
        EXPECT_GE(pi32(r, dp::kLeft), 120);
        EXPECT_LE(pi32(r, dp::kLeft), 2400);
        EXPECT_EQ(pi32(r, dp::kLeft), pi32(r, dp::kLength));
    }
}

TEST(DedazaDrifter, TheRegistryRowRunsTheDrifter) {
    EXPECT_EQ(test::only_row_routine("U174 642"), &dedaza_drifter_update);
}

// ---- Headless ----------------------------------------------------------------------

// Ten drifters over the floor, four of them starting their wait near its
// end and a fifth alive with 300 ticks to go; the camera near for 250
// ticks, far for 150, near again.
struct DrifterRun {
    test::DrifterField field{10};
    DrifterRun() {
        for (uint64_t k = 1; k <= 4; ++k) {
            ServicesContext ctx = field.level.context(0);
            dedaza_drifter_update(ctx, k);
            pvar_write_u32(field.level.table, k, dp::kLeft, static_cast<uint32_t>(5 + 40 * k));
        }
        alive(field, 400, 300, 5);
        field.m(5).rotation = {f(0.5f), f(-1.0f), f(2.0f), f(0.0f)};
        pvar_write_vec4(field.level.table, 5, dp::kSpin, {f(0.01f), f(0.02f), f(-0.03f), f(0.0f)});
    }
    void tick(uint64_t t) {
        if (t == 250) field.camera({200.0f, 8.0f, 4.0f});
        if (t == 400) field.camera({12.0f, 6.0f, 4.0f});
        field.tick_all();
    }
};

void drifter_digest(Digest& d, const std::unique_ptr<DrifterRun>& r) {
    d.add(r->field.level.seed);
    for (uint64_t k = 1; k <= r->field.count; ++k) {
        const MobyRecord& m = r->field.level.table.records[k];
        d.add(m.state, m.position, m.rotation, m.scale, m.spawn_mark, m.activation_distance, m.pvars);
    }
}

const test::GoldenDigests kDrifterGoldens[] = {
    {"DedazaDrifters", 600, 0xe20fd77a294dc963,
     {0xe3be3401f6cef61e, 0x4c9e5d11fa87e478, 0xdc5b38e7a97e70ea, 0x69a42be29b3b6d10, 0x99e111c03c4b5dfa,
      0x09ff2e2be022e282, 0x14a1c137646f0174, 0x8d2f18e22038a125, 0x791c3f57474ff7ac, 0x1c34cfa08ac865bf,
      0xf07bbd0acdd9d19f}},
};

TEST(DedazaDrifterHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<DrifterRun>(); };
    const auto tick = [](std::unique_ptr<DrifterRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, drifter_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, drifter_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kDrifterGoldens, "DedazaDrifters", digests));
    EXPECT_GT(test::distinct_digests(digests), 590u);
    // The run shows the whole life: appearances, bounces off the floor (the
    // fall turned upward) and returns home.
    auto r = build();
    int appeared = 0, bounced = 0, returned = 0;
    std::vector<uint8_t> was(11, 0);
    for (uint64_t t = 0; t < 600; ++t) {
        r->tick(t);
        for (uint64_t k = 1; k <= 10; ++k) {
            const MobyRecord& m = r->field.level.table.records[k];
            if (was[k] == kDrifterWaiting && m.state == kDrifterAlive) ++appeared;
            if (was[k] == kDrifterAlive && m.state == kDrifterWaiting) ++returned;
            if (m.state == kDrifterAlive && pvar_read_word(r->field.level.table, k, dp::kDrift + 8).to_host() > 0.0f)
                ++bounced;
            was[k] = m.state;
        }
    }
    EXPECT_GE(appeared, 4);
    EXPECT_GT(bounced, 0);
    EXPECT_GE(returned, 1);
}

}  // namespace
}  // namespace qz::game
