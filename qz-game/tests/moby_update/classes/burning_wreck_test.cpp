// The burning wreck: the intercept times against a plainly written solver
// for random and chosen flights (the later of two, the one positive, none
// for a receding target, the rooted absolute of a negative discriminant);
// homing that keeps its heading without a time, loses a target of another
// class or being removed; the straight first ticks; the detonate word; the
// strike on the level (the floor and the water alike) and on mobys (the hero, the
// thrower and other wrecks passed over); the life, the leave and the hero's
// 200 reach.
#include "qz-game/src/moby_update/classes/burning_wreck.hpp"

#include <cmath>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace bch = creature_host;
using V3 = std::array<float, 3>;
constexpr uint64_t kWreckSlot = 1, kTarget = 2, kOther = 3;

// ---- The intercept against a plain solver ------------------------------------

std::optional<float> plain_intercept(const V3& d, const V3& v, float speed) {
    const float vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const float dv = d[0] * v[0] + d[1] * v[1] + d[2] * v[2];
    const float dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const float a = speed * speed - vv;
    const float b = -2.0f * dv;
    const float root = std::sqrt(std::fabs(b * b + 4.0f * a * dd));
    const float later = (-b - root) / (2.0f * a), earlier = (root - b) / (2.0f * a);
    std::optional<float> best;
    for (float t : {earlier, later})
        if (t > 0.0f && (!best || t > *best)) best = t;
    return best;
}

TEST(BurningWreck, InterceptTimesOfChosenFlights) {
    struct Case {
        const char* name;
        V3 d, v;
        float speed;
        std::optional<float> time;
    };
    const Case cases[] = {
        {"still target", {3, 4, 0}, {0, 0, 0}, 1.0f, 5.0f},
        {"receding faster: both negative", {10, 0, 0}, {2, 0, 0}, 1.0f, std::nullopt},
        {"closing faster: the later of two", {10, 0, 0}, {-2, 0, 0}, 1.0f, 10.0f},
        {"negative discriminant rooted", {10, 0, 0}, {0, 2, 0}, 1.0f, std::sqrt(1200.0f) / 6.0f},
        {"slower target", {0, 0, 6}, {0, 0, 1}, 3.0f, 3.0f},
    };
    for (const Case& c : cases) {
        const std::optional<float> t = wreck_intercept_time(c.d, c.v, c.speed);
        ASSERT_EQ(t.has_value(), c.time.has_value()) << c.name;
        if (t) {
            EXPECT_FLOAT_EQ(*t, *c.time) << c.name;
        }
    }
}

TEST(BurningWreck, InterceptTimesMatchThePlainSolverBitForBit) {
    std::mt19937 gen(1507);
    std::uniform_real_distribution<float> pos(-30.0f, 30.0f), vel(-0.6f, 0.6f), spd(0.05f, 0.5f);
    int none = 0, one = 0;
    for (int i = 0; i < 4000; ++i) {
        const V3 d{pos(gen), pos(gen), pos(gen)}, v{vel(gen), vel(gen), vel(gen)};
        const float s = spd(gen);
        const std::optional<float> got = wreck_intercept_time(d, v, s), want = plain_intercept(d, v, s);
        ASSERT_EQ(got.has_value(), want.has_value()) << i;
        if (!got) {
            ++none;
            continue;
        }
        ++one;
        ASSERT_EQ(std::bit_cast<uint32_t>(*got), std::bit_cast<uint32_t>(*want)) << i;
    }
    EXPECT_GT(none, 100);
    EXPECT_GT(one, 100);
}

// ---- The update -----------------------------------------------------------------

struct WreckRig : test::UnitArena {
    WreckRig() : UnitArena(3) {
        hero_at(100, 100);
        MobyRecord& m = moby(kWreckSlot);
        m.class_id = kBurningWreckClass;
        m.state = 0;
        m.pvars.assign(96, 0);  // grown to 128
        place(kWreckSlot, 120, 120, 12);
        set_f(16, 120);
        set_f(20, 120);
        set_f(24, 12);
        set_i(36, 200);  // past the straight first ticks
        set_f(48, 0.3f);
        set_f(80, 0.05f);
        set_f(84, 0.07f);
    }
    float fv(uint64_t at) { return bch::pvar_f32(ctx.table, kWreckSlot, at); }
    int32_t iv(uint64_t at) { return bch::pvar_i32(ctx.table, kWreckSlot, at); }
    void set_f(uint64_t at, float v) { bch::set_pvar_f32(ctx.table, kWreckSlot, at, v); }
    void set_i(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kWreckSlot, at, static_cast<uint32_t>(v)); }
    bool gone() { return moby(kWreckSlot).state >= moby_state::kRemovedStatic; }
    bool exploded() { return !game().shake_requests.empty(); }
    void target(uint64_t row, float x, float y, float z, uint16_t cls) {
        MobyRecord& t = moby(row);
        t.class_id = cls;
        t.state = 1;
        place(row, x, y, z);
        set_i(40, static_cast<int32_t>(row + 1));
        set_i(88, cls);
    }
    void update() { burning_wreck_update(ctx, kWreckSlot); }
};

TEST(BurningWreck, DetonateExplodesOnTheFirstUpdateWithoutMoving) {
    WreckRig r;
    r.set_i(92, 1);
    const Ps2Vec at = r.moby(kWreckSlot).position;
    const uint32_t seed = r.ctx.seed;
    r.update();
    EXPECT_EQ(r.moby(kWreckSlot).pvars.size(), kBurningWreckBlock);
    EXPECT_EQ(r.moby(kWreckSlot).position, at);
    EXPECT_TRUE(r.gone());
    EXPECT_TRUE(r.exploded());
    EXPECT_NE(r.ctx.seed, seed) << "the blast draws";
}

TEST(BurningWreck, HomingTurnsOnlyWithAnInterceptTime) {
    struct Case {
        const char* name;
        float vx;    // the target's motion along x since the last update
        float turn;  // the heading's change from 1.0 (3 degrees at most)
    };
    constexpr float kTurn = 0.052359883f;
    const Case cases[] = {
        {"still target: toward it", 0.0f, -kTurn},
        {"target receding faster: no time, no turn", 3.0f, 0.0f},
        {"target closing faster: the later intercept, behind", -2.0f, kTurn},
    };
    for (const Case& c : cases) {
        WreckRig r;
        r.target(kTarget, 130, 120, 12, 77);
        r.set_f(0, 130 - c.vx);
        r.set_f(4, 120);
        r.set_f(8, 12);
        r.moby(kWreckSlot).rotation.z = bch::w(1.0f);  // off the target's bearing (0)
        r.set_f(68, 0.5f);
        r.update();
        EXPECT_EQ(r.fv(0), 130.0f) << c.name;
        EXPECT_EQ(r.iv(40), 3) << c.name << ": the target is kept";
        EXPECT_FLOAT_EQ(bch::f(r.moby(kWreckSlot).rotation.z), 1.0f + c.turn) << c.name;
        EXPECT_FLOAT_EQ(r.fv(52), c.turn) << c.name;
        // d = 10 from the centre: not below 6, so the sway grows.
        EXPECT_FLOAT_EQ(r.fv(68), 0.6f) << c.name;
    }
}

TEST(BurningWreck, ANearTargetNarrowsTheSway) {
    WreckRig r;
    r.target(kTarget, 123, 120, 12, 77);
    r.set_f(0, 123);
    r.set_f(4, 120);
    r.set_f(8, 12);
    r.set_f(68, 0.6f);
    r.update();
    EXPECT_FLOAT_EQ(r.fv(68), 3.0f / 6.0f * 0.6f);
}

TEST(BurningWreck, ALostTargetEndsHoming) {
    struct Case {
        const char* name;
        uint16_t cls;
        uint8_t state;
        int32_t word;
    };
    const Case cases[] = {
        {"another class", 78, 1, 3},
        {"removed", 77, moby_state::kRemoved, 3},
        {"removed for good", 77, moby_state::kRemovedStatic, 3},
        {"past the table", 77, 1, 5000},
    };
    for (const Case& c : cases) {
        WreckRig r;
        r.target(kTarget, 130, 120, 12, 77);
        r.moby(kTarget).class_id = c.cls;
        r.moby(kTarget).state = c.state;
        r.set_i(40, c.word);
        r.moby(kWreckSlot).rotation.z = bch::w(1.0f);
        r.set_f(72, 0.0f);
        r.update();
        EXPECT_EQ(r.iv(40), 0) << c.name;
        EXPECT_EQ(r.fv(0), 0.0f) << c.name << ": no aim point taken";
        // The free flight: heading + cos(wobble) x 0.05 before the collision step.
        EXPECT_FLOAT_EQ(bch::f(r.moby(kWreckSlot).rotation.z), 1.05f) << c.name;
    }
}

TEST(BurningWreck, TheFirstFiveTicksFlyStraight) {
    WreckRig r;
    r.set_i(36, 250 - 5);  // sc(250) - sc(5): not below
    r.moby(kWreckSlot).rotation.z = bch::w(1.0f);
    r.set_f(68, 0.5f);
    r.target(kTarget, 130, 120, 12, 77);
    r.update();
    EXPECT_EQ(bch::f(r.moby(kWreckSlot).rotation.z), 1.0f);
    EXPECT_EQ(r.fv(0), 0.0f);
    EXPECT_FLOAT_EQ(r.fv(68), 0.5f);
    EXPECT_EQ(r.iv(36), 244) << "the life still counts down";
}

TEST(BurningWreck, ThePitchHomesOnTheTargetsElevation) {
    // A still target 10 ahead, 5 aside and 8 up: the wanted pitch is minus
    // the elevation over the horizontal length; near it the turn is the
    // proportional push, not the full 3 degrees.
    WreckRig r;
    r.target(kTarget, 130, 125, 20, 77);
    r.set_f(0, 130);
    r.set_f(4, 125);
    r.set_f(8, 20);
    r.moby(kWreckSlot).rotation.z = bch::w(std::atan2(5.0f, 10.0f));
    r.moby(kWreckSlot).rotation.y = bch::w(-0.6f);
    r.update();
    const float wanted = -std::atan2(8.0f, std::sqrt(125.0f));
    const float push = 0.052359883f * ((wanted + 0.6f) / (3.1415927f / 20.0f));
    EXPECT_NEAR(bch::f(r.moby(kWreckSlot).rotation.y), -0.6f + push, 1e-5f);
    EXPECT_NEAR(r.fv(56), push, 1e-5f);
}

TEST(BurningWreck, TheFreeFlightPitchesOnlyAfterItsFirst100Ticks) {
    for (const int32_t life : {150, 149}) {
        WreckRig r;
        r.set_i(36, life);
        r.set_f(72, 1.0f);
        r.update();
        const float pitch = life < 150 ? std::sin(1.0f) * 0.04f : 0.0f;
        EXPECT_NEAR(bch::f(r.moby(kWreckSlot).rotation.y), pitch, 1e-7f) << life;
        EXPECT_NEAR(bch::f(r.moby(kWreckSlot).rotation.z), std::cos(1.0f) * 0.05f, 1e-7f) << life;
    }
}

TEST(BurningWreck, TheCentreTravelsAlongTheFlight) {
    WreckRig r;
    r.set_i(36, 250);  // flying straight
    r.moby(kWreckSlot).rotation = bch::point(0, -0.3f, 0.5f);
    r.update();
    const float s = 0.3f + (0.33333334f - 0.3f) * 0.1f;
    const V3 f{std::cos(0.5f) * std::cos(-0.3f) * s, std::sin(0.5f) * std::cos(-0.3f) * s, -std::sin(-0.3f) * s};
    EXPECT_NEAR(r.fv(16), 120 + f[0], 1e-5f);
    EXPECT_NEAR(r.fv(20), 120 + f[1], 1e-5f);
    EXPECT_NEAR(r.fv(24), 12 + f[2], 1e-5f);
    EXPECT_EQ(r.fv(28), 0.0f);
}

TEST(BurningWreck, ItSwaysAboutItsCentre) {
    // Level and heading 0: the sway's rows are y and z; a = sin(wobble) x
    // radius x cos(phase) along y, b = cos(wobble) x radius x cos(phase)
    // along z (the rates 0, so wobble and phase stay).
    WreckRig r;
    r.set_i(36, 250);
    r.set_f(68, 0.5f);
    r.set_f(72, 0.6f);
    r.set_f(76, 0.0f);
    r.set_f(80, 0.0f);
    r.set_f(84, 0.0f);
    r.update();
    const float s = 0.3f + (0.33333334f - 0.3f) * 0.1f;
    const MobyRecord& m = r.moby(kWreckSlot);
    EXPECT_NEAR(bch::f(m.position.x), 120 + s, 1e-5f);
    EXPECT_NEAR(bch::f(m.position.y), 120 + std::sin(0.6f) * 0.5f, 1e-5f);
    EXPECT_NEAR(bch::f(m.position.z), 12 + std::cos(0.6f) * 0.5f, 1e-5f);
}

// A sway that would take it through the floor is shortened by 0.7 at a
// time until the path is clear; so blocked, the wreck faces along the move
// it made (heading and pitch from its displacement) and its turn rates stop.
TEST(BurningWreck, ABlockedSwayFacesAlongTheMoveMade) {
    WreckRig r;
    r.set_i(36, 250);
    r.set_f(52, 0.01f);
    r.set_f(56, 0.02f);
    r.place(kWreckSlot, 120, 120, 8.5f);
    r.set_f(24, 8.5f);        // the centre half a unit over the floor at 8
    r.set_f(68, 0.9f);        // the sway's reach, its largest
    r.set_f(72, 3.1415927f);  // straight down
    r.set_f(76, 0.0f);
    r.set_f(80, 0.0f);
    r.set_f(84, 0.0f);
    const MobyRecord before = r.moby(kWreckSlot);
    r.update();
    const MobyRecord& m = r.moby(kWreckSlot);
    EXPECT_LT(r.fv(68), 0.9f * 0.7f) << "shortened";
    EXPECT_GT(bch::f(m.position.z), 8.0f) << "above the floor";
    const float dx = bch::f(m.position.x) - bch::f(before.position.x);
    const float dy = bch::f(m.position.y) - bch::f(before.position.y);
    const float dz = bch::f(m.position.z) - bch::f(before.position.z);
    EXPECT_EQ(bch::f(m.rotation.z), host::atan2_f32(dy, dx));
    EXPECT_EQ(bch::f(m.rotation.y), -host::atan2_f32(dz, host::sqrt_f32(dx * dx + dy * dy)));
    EXPECT_EQ(r.fv(52), 0.0f);
    EXPECT_EQ(r.fv(56), 0.0f);
}

TEST(BurningWreck, TheSpeedApproachesAThird) {
    WreckRig r;
    r.set_f(48, 0.0f);
    r.update();
    EXPECT_FLOAT_EQ(r.fv(48), 0.033333335f);
}

// Without a class template the scale shrinks toward 0 by a twentieth of
// itself each update.
TEST(BurningWreck, TheScaleApproachesTheTemplatesByATwentieth) {
    for (const float scale : {2.0f, 0.5f}) {
        WreckRig r;
        r.moby(kWreckSlot).scale = bch::w(scale);
        r.update();
        EXPECT_EQ(bch::f(r.moby(kWreckSlot).scale), scale + (0.0f - scale) * 0.05f) << scale;
    }
}

// One smoke puff a tick: its colours, start size 40, a fade of 40 to 70 and
// a life of 28 to 40 ticks over the draws, blend 1.
TEST(BurningWreck, TheSmokePuffsRecord) {
    WreckRig r;
    ParticleSystem particles;
    r.run.install(r.ctx, &particles);
    constexpr int kTicks = 150;
    for (int tick = 0; tick < kTicks; ++tick) {
        r.set_i(36, 200);  // keep it alive
        r.update();
        ASSERT_FALSE(r.gone()) << tick;
    }
    const auto& got = r.run.particles.type04;
    ASSERT_EQ(got.size(), static_cast<size_t>(kTicks));
    int16_t fade_lo = 1000, fade_hi = -1;
    int32_t life_lo = 1000, life_hi = -1;
    for (const Type04Params& p : got) {
        EXPECT_EQ(p.colour_a, 0x6f00afffu);
        EXPECT_EQ(p.colour_b, 0x100000ffu);
        EXPECT_EQ(p.start_size, 40);
        EXPECT_EQ(p.blend_index, 1);
        fade_lo = std::min(fade_lo, p.growth), fade_hi = std::max(fade_hi, p.growth);
        life_lo = std::min(life_lo, p.frames), life_hi = std::max(life_hi, p.frames);
    }
    EXPECT_EQ(fade_lo, 40);
    EXPECT_EQ(fade_hi, 70);
    EXPECT_EQ(life_lo, 28);
    EXPECT_EQ(life_hi, 40);
}

TEST(BurningWreck, TheStrikeAndTheEnds) {
    struct Case {
        const char* name;
        V3 at;
        float pitch;  // 1.5: steeply down
        int32_t life;
        uint8_t other_class_row;  // a moby on the way, by its class: 0 none
        uint16_t other_class;
        bool gone, exploded;
        uint8_t signal;
        int32_t life_after;  // while it stays
    };
    const Case cases[] = {
        {"into the floor", {120, 120, 8.2f}, 1.5f, 200, 0, 0, true, true, 1, 0},
        {"into the water: a level surface too", {136, 136, 8.2f}, 1.5f, 200, 0, 0, true, true, 1, 0},
        {"free flight", {120, 120, 12}, 0.0f, 200, 0, 0, false, false, 0, 199},
        {"the last tick of life", {120, 120, 12}, 0.0f, 1, 0, 0, true, false, 0, 0},
        {"life already 0", {120, 120, 12}, 0.0f, 0, 0, 0, true, false, 0, 0},
        {"into a moby", {120, 120, 12}, 0.0f, 200, 1, 90, true, true, 2, 0},
        {"another wreck passed over", {120, 120, 12}, 0.0f, 200, 1, kBurningWreckClass, false, false, 0, 200},
        {"the thrower passed over", {120, 120, 12}, 0.0f, 200, 2, 90, false, false, 0, 200},
        {"into a moby, another one the thrower", {120, 120, 12}, 0.0f, 200, 3, 90, true, true, 2, 0},
        {"out of the play space", {0.1f, 120, 12}, 0.0f, 200, 0, 0, true, false, 0, 200},
    };
    for (const Case& c : cases) {
        WreckRig r;
        r.place(kWreckSlot, c.at[0], c.at[1], c.at[2]);
        r.set_f(16, c.at[0]);
        r.set_f(20, c.at[1]);
        r.set_f(24, c.at[2]);
        r.moby(kWreckSlot).rotation.y = bch::w(c.pitch);
        r.moby(kWreckSlot).rotation.z = bch::w(c.at[0] < 1.0f ? 3.1f : 0.0f);
        r.set_i(36, c.life);
        r.set_f(48, 0.5f);
        if (c.other_class_row != 0) {
            MobyRecord& o = r.moby(kOther);
            o.class_id = c.other_class;
            o.state = 1;
            r.place(kOther, c.at[0] + 0.35f, c.at[1], c.at[2]);
            r.solid(kOther, 0.3f);
            r.follow(kOther);
            if (c.other_class_row == 2) r.set_i(32, static_cast<int32_t>(kOther + 1));
            if (c.other_class_row == 3) r.set_i(32, static_cast<int32_t>(kTarget + 1));
        }
        r.update();
        EXPECT_EQ(r.gone(), c.gone) << c.name;
        EXPECT_EQ(r.exploded(), c.exploded) << c.name;
        EXPECT_EQ(r.moby(kWreckSlot).scene_state, c.signal) << c.name;
        if (!c.gone) {
            EXPECT_EQ(r.iv(36), c.life_after) << c.name;
        }
    }
}

TEST(BurningWreck, RemovedFarFromTheHero) {
    for (const float hero_x : {100.0f, 120.0f - 199.0f, 120.0f - 201.0f}) {
        WreckRig r;
        r.hero_at(hero_x, 120);
        r.update();
        EXPECT_EQ(r.gone(), 120.0f - hero_x > 200.0f) << hero_x;
        EXPECT_FALSE(r.exploded()) << hero_x;
    }
}

// ---- The burning fragment ---------------------------------------------------------

struct FragmentRig : test::UnitArena {
    static constexpr uint64_t kFragment = 1;
    FragmentRig(float x, float y, float z, int32_t burn) : UnitArena(3) {
        hero_at(100, 100);
        MobyRecord& m = moby(kFragment);
        m.class_id = kBurningFragmentClass;
        m.state = 0;
        m.pvars.assign(40, 0);  // grown to 88
        place(kFragment, x, y, z);
        m.matrix = {};
        for (size_t k : {0u, 5u, 10u, 15u}) m.matrix[k] = bch::w(1.0f);
        pvar_write_u32(ctx.table, kFragment, 32, static_cast<uint32_t>(burn));
    }
    void velocity(float x, float y, float z) {
        bch::set_pvar_vec(ctx.table, kFragment, 0, {x, y, z, 0.0f});
    }
    bool gone() { return moby(kFragment).state >= moby_state::kRemovedStatic; }
    bool exploded() { return !game().shake_requests.empty(); }
    void update() { burning_fragment_update(ctx, kFragment); }
};

TEST(BurningFragment, BurnsForItsCountThenExplodes) {
    struct Case {
        int32_t burn;
        int updates;  // until it explodes
    };
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{200, 200}, Case{0, 1}}) {
        FragmentRig r(120, 120, 100, c.burn);
        int n = 0;
        while (!r.gone() && n < 400) {
            r.update();
            ++n;
        }
        EXPECT_EQ(n, c.updates) << c.burn;
        EXPECT_TRUE(r.exploded()) << c.burn;
        EXPECT_EQ(r.moby(FragmentRig::kFragment).pvars.size(), kBurningFragmentBlock);
    }
}

TEST(BurningFragment, ABurningTickAsksForAFlameAndTwoSparks) {
    for (const int32_t burn : {50, 1}) {
        FragmentRig r(120, 120, 100, burn);
        r.update();
        const auto& counts = r.game().particle_types.counts;
        const auto n = [&](uint8_t type) { return counts.contains(type) ? counts.at(type) : 0u; };
        EXPECT_EQ(n(21), burn > 1 ? 1u : 0u) << burn;
        EXPECT_EQ(n(23), burn > 1 ? 2u : 0u) << burn;
    }
}

// The burning tick's two sparks start at the fragment's point, jittered by
// 0.1, growing by 1.0 to 1.0, twisting by up to five steps either way, grey
// at alpha 0x60 and still.
TEST(BurningFragment, TheSparksShape) {
    FragmentRig r(120, 120, 100, 50);
    ParticleSystem particles;
    r.run.install(r.ctx, &particles);
    for (int tick = 0; tick < 8; ++tick) r.update();
    const auto& got = r.run.particles.type23;
    ASSERT_EQ(got.size(), 16u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].words.jitter.bits, bch::w(0.1f).bits) << i;
        EXPECT_EQ(got[i].words.factor_low.bits, bch::w(1.0f).bits) << i;
        EXPECT_EQ(got[i].words.factor_high.bits, bch::w(1.0f).bits) << i;
        EXPECT_GE(bch::f(got[i].words.size), 40000.0f) << i;
        EXPECT_LT(bch::f(got[i].words.size), 100000.0f) << i;
        EXPECT_LE(std::abs(got[i].a), 5) << i;
        EXPECT_EQ(got[i].b >> 24, 0x60u) << i;
        EXPECT_EQ(got[i].q, bch::point(0, 0, 0)) << i;
    }
}

TEST(BurningFragment, FallsWithDampingAndSpins) {
    struct Case {
        std::array<float, 3> v, after;
    };
    const Case cases[] = {
        {{0.1f, -0.2f, 0.3f}, {0.1f * 0.995f, -0.2f * 0.995f, 0.995f * 0.3f - 0.002777778f}},
        {{0.0f, 0.0f, -0.3f}, {0.0f, 0.0f, -0.3f - 0.002777778f}},
        {{0.0f, 0.5f, 0.0f}, {0.0f, 0.5f * 0.995f, -0.002777778f}},
    };
    for (const Case& c : cases) {
        FragmentRig r(120, 120, 100, 50);
        r.velocity(c.v[0], c.v[1], c.v[2]);
        bch::set_pvar_f32(r.ctx.table, FragmentRig::kFragment, 16, 0.5f);
        bch::set_pvar_f32(r.ctx.table, FragmentRig::kFragment, 24, -0.2f);
        r.moby(FragmentRig::kFragment).rotation.x = bch::w(3.0f);
        r.update();
        const MobyRecord& m = r.moby(FragmentRig::kFragment);
        EXPECT_FLOAT_EQ(bch::f(m.position.x), 120 + c.v[0]);
        EXPECT_FLOAT_EQ(bch::f(m.position.z), 100 + c.v[2]);
        const bch::Vec4 v = bch::pvar_vec(r.ctx.table, FragmentRig::kFragment, 0);
        for (size_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(v[k], c.after[k]) << k;
        EXPECT_FLOAT_EQ(bch::f(m.rotation.x), 3.5f - 2.0f * 3.1415927f) << "wrapped";
        EXPECT_FLOAT_EQ(bch::f(m.rotation.z), -0.2f);
        EXPECT_FALSE(r.gone());
    }
}

TEST(BurningFragment, LeavingThePlaySpaceRemovesItWithoutABlast) {
    for (const std::array<float, 3> at : {std::array<float, 3>{120, 120, 2.001f}, {1.99f, 120, 100}, {1021.01f, 120, 100}}) {
        FragmentRig r(at[0], at[1], at[2], 50);
        r.velocity(0, 0, -0.01f);
        r.update();
        EXPECT_TRUE(r.gone()) << at[0] << " " << at[2];
        EXPECT_FALSE(r.exploded()) << at[0] << " " << at[2];
    }
}

TEST(BurningFragment, TouchingAMobyOtherThanItsThrowerExplodes) {
    for (const bool thrower : {false, true}) {
        FragmentRig r(120, 120, 12, 50);
        MobyRecord& o = r.moby(kOther);
        o.class_id = 90;
        o.state = 1;
        r.place(kOther, 121, 120, 12);
        r.solid(kOther, 0.5f);
        r.follow(kOther);
        if (thrower) pvar_write_u32(r.ctx.table, FragmentRig::kFragment, 36, static_cast<uint32_t>(kOther + 1));
        r.update();
        EXPECT_EQ(r.exploded(), !thrower) << thrower;
        EXPECT_EQ(r.gone(), !thrower) << thrower;
    }
}

TEST(BurningFragment, TheGlowQuadFacesTheHeroEveryOtherTick) {
    ASSERT_EQ(fragment_glow_call(), std::optional<uint32_t>{255u * 65536u + 9u});
    // The quad's side is the cross of the way to the hero with the hero's
    // down, so a hero held to a wall turns the quad with him. Facing +y:
    // with the world's down the side is -x and the up +z; with a down of -x
    // (standing on a wall) the side is +z and the up +x. The corners are
    // C - 0.4 S + 0.4 U, C - 0.4 S - 0.4 U, C + 0.4 S + 0.4 U, C + 0.4 S - 0.4 U,
    // given here as their (x, z) offsets from C.
    struct Case {
        const char* name;
        V3 down;
        float want[4][2];
    };
    const Case cases[] = {
        {"world down", {0.0f, 0.0f, -1.0f}, {{0.4f, 0.4f}, {0.4f, -0.4f}, {-0.4f, 0.4f}, {-0.4f, -0.4f}}},
        {"down along -x", {-1.0f, 0.0f, 0.0f}, {{0.4f, -0.4f}, {-0.4f, -0.4f}, {0.4f, 0.4f}, {-0.4f, 0.4f}}},
    };
    for (const Case& k : cases) {
        for (const bool drawn : {true, false}) {
            FragmentRig r(120, 120, 100, 50);
            r.hero_at(120 - 0.258f, 130, 100 + 0.448f);  // straight along +y from the quad's centre
            r.ctx.hero.gravity_direction = bch::point(k.down[0], k.down[1], k.down[2], 0.0f);
            uint32_t seed = 1;
            while (rand_bit16(rand_step(seed)) != drawn) ++seed;
            r.ctx.seed = seed;
            r.update();
            const auto& calls = r.game().deferred.calls;
            ASSERT_EQ(calls.size(), drawn ? 1u : 0u) << k.name;
            if (!drawn) {
                EXPECT_EQ(bch::pvar_f32(r.ctx.table, FragmentRig::kFragment, 40), 0.0f) << k.name;
                continue;
            }
            EXPECT_EQ(calls[0], deferred_call_of(255u * 65536u + 9u, FragmentRig::kFragment)) << k.name;
            // Before the move: the centre is the position less 0.258 of row 0
            // plus 0.448 of row 2.
            const V3 c{120 - 0.258f, 120, 100 + 0.448f};
            for (size_t i = 0; i < 4; ++i) {
                const uint64_t at = 40 + 12 * i;
                EXPECT_NEAR(bch::pvar_f32(r.ctx.table, FragmentRig::kFragment, at), c[0] + k.want[i][0], 1e-4f)
                    << k.name << " " << i;
                EXPECT_NEAR(bch::pvar_f32(r.ctx.table, FragmentRig::kFragment, at + 4), c[1], 1e-4f) << k.name << " " << i;
                EXPECT_NEAR(bch::pvar_f32(r.ctx.table, FragmentRig::kFragment, at + 8), c[2] + k.want[i][1], 1e-4f)
                    << k.name << " " << i;
            }
        }
    }
}

TEST(BurningFragment, TheRegistryRowRunsTheFragment) {
    const auto routines = unit_routines();
    for (size_t i = 0; i < kUnitCount; ++i) {
        if (kUnitRows[i].name == "1510") {
            EXPECT_EQ(routines[i], &burning_fragment_update);
        }
    }
}

// ---- A headless run ------------------------------------------------------------------

// A wreck spawned with a full life homes on a target that walks along x,
// sways and smokes until it strikes it;
// a fragment thrown up from (110, 110, 14) falls, burns and blows up on the
// floor. One digest a tick; two runs agree and are pinned.
struct WreckFlight : test::UnitArena {
    static constexpr uint64_t kFragment = 3;
    WreckFlight() : UnitArena(3) {
        hero_at(100, 100);
        MobyRecord& m = moby(kWreckSlot);
        m.class_id = kBurningWreckClass;
        m.state = 0;
        place(kWreckSlot, 100, 140, 14);
        set(kWreckSlot, 16, {100, 140, 14, 0});
        MobyArray& t = ctx.table;
        pvar_write_u32(t, kWreckSlot, 36, 250);
        pvar_write_u32(t, kWreckSlot, 40, static_cast<uint32_t>(kTarget + 1));
        bch::set_pvar_f32(t, kWreckSlot, 44, 0.5f);
        bch::set_pvar_f32(t, kWreckSlot, 48, 0.2f);
        bch::set_pvar_f32(t, kWreckSlot, 80, 0.05f);
        bch::set_pvar_f32(t, kWreckSlot, 84, 0.08f);
        pvar_write_u32(t, kWreckSlot, 88, 90);
        MobyRecord& g = moby(kTarget);
        g.class_id = 90;
        g.state = 1;
        place(kTarget, 130, 120, 8);
        solid(kTarget, 0.8f);
        MobyRecord& f = moby(kFragment);
        f.class_id = kBurningFragmentClass;
        f.state = 0;
        f.pvars.assign(kBurningFragmentBlock, 0);
        place(kFragment, 110, 110, 14);
        set(kFragment, 0, {0.02f, 0.01f, 0.05f, 0});
        set(kFragment, 16, {0.05f, -0.03f, 0.1f, 0});
        pvar_write_u32(t, kFragment, 32, 200);
        ctx.seed = 0x1507u;
    }
    void set(uint64_t row, uint64_t at, const bch::Vec4& v) {
        if (moby(row).pvars.size() < at + 16) moby(row).pvars.resize(at + 16, 0);
        bch::set_pvar_vec(ctx.table, row, at, v);
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        const float step = t < 120 ? -0.05f : 0.05f;
        const Ps2Vec p = moby(kTarget).position;
        place(kTarget, bch::f(p.x) + step, bch::f(p.y), bch::f(p.z));
        follow(kTarget);
        if (moby(kWreckSlot).state < moby_state::kRemovedStatic) burning_wreck_update(ctx, kWreckSlot);
        if (moby(kFragment).state < moby_state::kRemovedStatic) burning_fragment_update(ctx, kFragment);
    }
};

const test::GoldenDigests kWreckGoldens[] = {
    {"WreckFlight", 300, 0xe74d4c95b177174d,
     {0xf8b770ee63cc336d, 0x04595a061ff5c5da, 0xa339a6505a22b62d, 0xa339a6505a22b62d, 0xa339a6505a22b62d,
      0xa339a6505a22b62d}},
};

auto wreck_build = [] { return std::make_unique<WreckFlight>(); };
auto wreck_tick = [](std::unique_ptr<WreckFlight>& f, uint64_t t) { f->tick(t); };
auto wreck_digest = [](Digest& d, const std::unique_ptr<WreckFlight>& f) {
    for (uint64_t r : {kWreckSlot, WreckFlight::kFragment}) {
        const MobyRecord& m = f->ctx.table[r];
        d.add(m.position, m.rotation, m.pvars, m.state, m.scale, m.scene_state);
    }
    d.add(f->ctx.seed, f->game().shake_requests.size(), f->game().deferred.calls.size());
    for (const auto& [type, n] : f->game().particle_types.counts) d.add(type, n);
};

TEST(BurningWreckHeadless, AWreckAndAFragmentRunRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(wreck_build, wreck_tick, wreck_digest, 300);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(wreck_build, wreck_tick, wreck_digest, 300)));
    EXPECT_TRUE(test::matches_golden(kWreckGoldens, "WreckFlight", digests));
    EXPECT_GT(test::distinct_digests(digests), 100u);
    WreckFlight f;
    for (uint64_t t = 0; t < 300; ++t) f.tick(t);
    EXPECT_GE(f.moby(kWreckSlot).state, moby_state::kRemovedStatic);
    EXPECT_GE(f.moby(WreckFlight::kFragment).state, moby_state::kRemovedStatic);
    EXPECT_EQ(f.moby(kWreckSlot).scene_state, 2) << "the wreck struck its target";
    EXPECT_EQ(f.game().shake_requests.size(), 2u) << "both blew up";
}

}  // namespace
}  // namespace qz::game
