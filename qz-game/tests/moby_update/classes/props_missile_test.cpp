// The Rovudedevu's missile in flight: its turn and its lead time against
// plainly written models, bit for bit; the carry of the hero's velocity, the
// two turn limits, the straight first ticks, the hits it passes over, the
// bounces of the upgraded missile and their window, the retarget and its
// early stop, the heavy frame and the fire pairs near the hero; the spark
// draws of the two kinds of impact; a headless run of homing, bounces and
// expiry pinned to its digests.
#include "qz-game/src/moby_update/classes/props_missile.hpp"

#include <bit>
#include <cmath>
#include <memory>
#include <random>
#include <string_view>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/enemy_routine_fakes.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace mf = missile_field;
namespace mh = creature_host;
using V3 = std::array<float, 3>;

constexpr float kPi = 3.1415927f;
constexpr uint64_t kMissile = 1, kTargetA = 2, kTargetB = 3, kOther = 4, kSecond = 5;
constexpr uint16_t kTargetClass = 90;

// ---- The turn and the lead time against plain models --------------------------

float plain_wrap(float x) {
    if (!(x < kPi)) return (x - kPi) - kPi;
    if (x < -kPi) return (x + kPi) + kPi;
    return x;
}

float plain_turn(float current, float wanted, float limit, float& step) {
    const float e = plain_wrap(wanted - current);
    const float g = std::min(std::max(e / 0.15707964f, -1.0f), 1.0f);
    float s = (-0.00087266474f * step + g * 0.0017453295f) + step;
    s = std::min(std::max(s, -limit), limit);
    s = std::min(std::max(s, -std::fabs(e)), std::fabs(e));
    step = s;
    return plain_wrap(current + s);
}

float plain_lead(const V3& p, const V3& v, float speed) {
    const float vv = (v[0] * v[0] + v[1] * v[1]) + v[2] * v[2];
    const float pp = (p[0] * p[0] + p[1] * p[1]) + p[2] * p[2];
    const float pv = (p[0] * v[0] + p[1] * v[1]) + p[2] * v[2];
    const float a = speed * speed - vv;
    const float root = std::sqrt(std::fabs(4.0f * a * pp + (2.0f * pv) * (2.0f * pv)));
    const float plus = (root + 2.0f * pv) / (2.0f * a), minus = (root - 2.0f * pv) / (2.0f * a);
    float best = 0.0f;
    for (float t : {plus, minus})
        if (t > best) best = t;
    return best;
}

TEST(RovudedevuMissileMaths, TheTurnMatchesThePlainModelBitForBit) {
    std::mt19937 gen(1520);
    std::uniform_real_distribution<float> angle(-3.2f, 3.2f), step(-0.2f, 0.2f);
    for (int i = 0; i < 20000; ++i) {
        const float current = angle(gen), wanted = angle(gen);
        const float limit = (i & 1) != 0 ? kMissileHomingTurn : kMissileFreeTurn;
        float a = step(gen), b = a;
        const float got = missile_turn_step(current, wanted, limit, a);
        const float want = plain_turn(current, wanted, limit, b);
        ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want)) << i;
        ASSERT_EQ(std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(b)) << i;
    }
}

TEST(RovudedevuMissileMaths, TheTurnsChosenCases) {
    struct Case {
        const char* what;
        float current, wanted, limit, step;
        float angle, step_after;
    };
    const float eased = 0.1f / 0.15707964f * 0.0017453295f;
    const Case cases[] = {
        {"a small error eases in", 0.0f, 0.1f, kMissileHomingTurn, 0.0f, eased, eased},
        {"the homing limit", 0.0f, 2.0f, kMissileHomingTurn, 0.5f, kMissileHomingTurn, kMissileHomingTurn},
        {"the free limit", 0.0f, 2.0f, kMissileFreeTurn, 0.5f, kMissileFreeTurn, kMissileFreeTurn},
        {"the other way", 0.0f, -2.0f, kMissileFreeTurn, -0.5f, -kMissileFreeTurn, -kMissileFreeTurn},
        {"never past the wanted angle", 1.0f, 1.0005f, kMissileHomingTurn, 0.05f, 1.0005f, 1.0005f - 1.0f},
        {"no error: the step dies", 0.3f, 0.3f, kMissileHomingTurn, 0.05f, 0.3f, 0.0f},
    };
    for (const Case& c : cases) {
        float step = c.step;
        EXPECT_FLOAT_EQ(missile_turn_step(c.current, c.wanted, c.limit, step), c.angle) << c.what;
        EXPECT_FLOAT_EQ(step, c.step_after) << c.what;
    }
    // Across pi: from 3.1 toward -3.1 is a short turn up, wrapped to the far side.
    float step = 0.07f;
    const float a = missile_turn_step(3.1f, -3.1f, kMissileHomingTurn, step);
    EXPECT_GT(step, 0.0f);
    EXPECT_LT(a, 0.0f);
    EXPECT_FLOAT_EQ(a, plain_wrap(3.1f + step));
}

TEST(RovudedevuMissileMaths, TheLeadTimeMatchesThePlainModelBitForBit) {
    std::mt19937 gen(1521);
    std::uniform_real_distribution<float> pos(-40.0f, 40.0f), vel(-0.6f, 0.6f), spd(0.0f, 0.6f);
    int zero = 0, some = 0;
    for (int i = 0; i < 20000; ++i) {
        const V3 p{pos(gen), pos(gen), pos(gen)}, v{vel(gen), vel(gen), vel(gen)};
        const float s = spd(gen);
        const float got = missile_lead_time(p, v, s), want = plain_lead(p, v, s);
        ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want)) << i;
        (got == 0.0f ? zero : some) += 1;
    }
    EXPECT_GT(zero, 100);
    EXPECT_GT(some, 100);
}

TEST(RovudedevuMissileMaths, TheLeadTimesChosenCases) {
    struct Case {
        const char* what;
        V3 p, v;
        float speed, time;
    };
    const Case cases[] = {
        {"a still target", {3, 4, 0}, {0, 0, 0}, 1.0f, 5.0f},
        {"a receding target", {10, 0, 0}, {0.5f, 0, 0}, 1.0f, 20.0f},
        // (sqrt(400) + 10) / 1.5: the larger of the two, not the meeting at 10 / 1.5.
        {"an oncoming target", {10, 0, 0}, {-0.5f, 0, 0}, 1.0f, 20.0f},
        {"a target faster than the missile: (20 - 40) / -6", {10, 0, 0}, {2, 0, 0}, 1.0f, 20.0f / 6.0f},
        {"a still target ahead and nothing to chase with", {0, 0, 0}, {0, 0, 0}, 1.0f, 0.0f},
        {"no speed, a still target", {10, 0, 0}, {0, 0, 0}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(missile_lead_time(c.p, c.v, c.speed), c.time) << c.what;
    // The same speed as the target: the divisor is 0 and the time infinite.
    EXPECT_TRUE(std::isinf(missile_lead_time({10, 0, 0}, {1, 0, 0}, 1.0f)));
}

// ---- The rig ------------------------------------------------------------------

struct MissileRig : test::UnitArena {
    test::RecordingEnemyRoutines enemy;
    std::unique_ptr<ParticleSystem> particles = std::make_unique<ParticleSystem>();
    MissileRig() : UnitArena(6) {
        run.routines.enemy = &enemy;
        ctx.particles = particles.get();
        hero_at(100, 100, 9);
        MobySpawnTemplate target;
        target.kind_word = 5;
        target.scale = Ps2Float::from_host(1.0f);
        level.level.classes->templates[kTargetClass] = target;
        MobySpawnTemplate plain;
        plain.scale = Ps2Float::from_host(1.0f);
        level.level.classes->templates[kBlastShellClass] = plain;
        missile(kMissile, 120, 120, 12);
    }
    void missile(uint64_t row, float x, float y, float z) {
        MobyRecord& m = moby(row);
        m.class_id = kRovudedevuMissileClass;
        m.state = 0;
        m.pvars.assign(40, 0);  // grown to 128
        place(row, x, y, z);
        pvar_extend(ctx.table, row, mf::kSize);
        set_i(row, mf::kLife, 200);
        set_f(row, mf::kSpeed, 0.3f);
        set_f(row, mf::kTopSpeed, 0.33333334f);
        set_i(row, mf::kAimKnown, 1);
        set_f(row, mf::kRange, 70.0f);
    }
    void target(uint64_t row, float x, float y, float z) {
        MobyRecord& t = moby(row);
        t.class_id = kTargetClass;
        t.state = 1;
        t.flags = static_cast<uint16_t>(t.flags | 0x1000);
        place(row, x, y, z);
        solid(row, 0.5f);
        follow(row);
    }
    float fv(uint64_t at, uint64_t row = kMissile) { return mh::pvar_f32(ctx.table, row, at); }
    int32_t iv(uint64_t at, uint64_t row = kMissile) { return mh::pvar_i32(ctx.table, row, at); }
    void set_f(uint64_t row, uint64_t at, float v) { mh::set_pvar_f32(ctx.table, row, at, v); }
    void set_i(uint64_t row, uint64_t at, int32_t v) {
        pvar_write_u32(ctx.table, row, at, std::bit_cast<uint32_t>(v));
    }
    void upgrade(uint8_t u) { ctx.hero.equipment.aim.item_upgrade[kMissileUpgradeItem] = u; }
    bool gone(uint64_t row = kMissile) { return moby(row).state >= moby_state::kRemovedStatic; }
    size_t explosions() { return game().shake_requests.size(); }
    uint64_t count(uint8_t type) {
        const auto& c = game().particle_types.counts;
        return c.contains(type) ? c.at(type) : 0;
    }
    size_t of_class(uint16_t id) {
        size_t n = 0;
        for (uint64_t s = 0; s < ctx.table.size(); ++s)
            if (ctx.table[s].state < moby_state::kRemovedStatic && ctx.table[s].class_id == id) ++n;
        return n;
    }
    float heading(uint64_t row = kMissile) { return mh::f(moby(row).rotation.z); }
    float pitch(uint64_t row = kMissile) { return mh::f(moby(row).rotation.y); }
    V3 at(uint64_t row = kMissile) {
        const Ps2Vec& p = moby(row).position;
        return {mh::f(p.x), mh::f(p.y), mh::f(p.z)};
    }
    void update(uint64_t row = kMissile) { rovudedevu_missile_update(ctx, row); }
};

// ---- One tick -------------------------------------------------------------------

TEST(RovudedevuMissile, AShortBlockIsGrownAndTheSpeedApproachesTheTop) {
    MissileRig r;
    r.moby(kMissile).pvars.resize(40);
    r.set_f(kMissile, mf::kSpeed, 0.2f);
    r.update();
    EXPECT_EQ(r.moby(kMissile).pvars.size(), mf::kSize);
    EXPECT_EQ(r.fv(mf::kSpeed), 0.2f + (0.0f - 0.2f) / 10.0f) << "a block grown with zeros: top speed 0";
    MissileRig s;
    s.set_f(kMissile, mf::kSpeed, 0.2f);
    s.update();
    EXPECT_EQ(s.fv(mf::kSpeed), 0.2f + (0.33333334f - 0.2f) / 10.0f);
    EXPECT_FLOAT_EQ(s.at()[0], 120.0f + s.fv(mf::kSpeed)) << "straight on along +x";
}

// The inherited velocity is the hero's two velocities times carry left
// (after its decrement) over carry total, a total of 0 or 1 dividing by 1.
TEST(RovudedevuMissile, TheCarryOfTheHerosVelocity) {
    struct Case {
        const char* what;
        uint16_t left, total;
        float factor;
        uint16_t left_after;
    };
    const Case cases[] = {
        {"total 0 divides by 1", 5, 0, 4.0f, 4},
        {"total 1 divides by 1", 5, 1, 4.0f, 4},
        {"half way", 5, 8, 0.5f, 4},
        {"the last tick", 1, 8, 0.0f, 0},
        {"spent", 0, 8, 0.0f, 0},
    };
    for (const Case& c : cases) {
        MissileRig r;
        r.set_f(kMissile, mf::kSpeed, 0.0f);
        r.set_f(kMissile, mf::kTopSpeed, 0.0f);
        pvar_write_u16(r.ctx.table, kMissile, mf::kCarryLeft, c.left);
        pvar_write_u16(r.ctx.table, kMissile, mf::kCarryTotal, c.total);
        r.ctx.hero.velocity = mh::point(0.1f, 0.0f, 0.0f);
        r.ctx.hero.extra_displacement = mh::point(0.0f, 0.05f, 0.0f);
        r.update();
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kMissile, mf::kCarryLeft), c.left_after) << c.what;
        EXPECT_FLOAT_EQ(r.at()[0], 120.0f + c.factor * 0.1f) << c.what;
        EXPECT_FLOAT_EQ(r.at()[1], 120.0f + c.factor * 0.05f) << c.what;
    }
}

// A yaw step of 0.5 coming in is cut to the turn limit: pi/30 while homing
// on a running target, pi/40 without one or when the target's state has
// bit 7; the straight first ticks (life of 295 or more) keep the heading.
TEST(RovudedevuMissile, TheTurnLimitsAndTheStraightFirstTicks) {
    struct Case {
        const char* what;
        int32_t life;
        bool with_target;
        uint8_t target_state;
        float step;
    };
    const Case cases[] = {
        {"homing", 200, true, 1, kMissileHomingTurn},
        {"a target not updated", 200, true, 128, kMissileFreeTurn},
        {"no target: the stored yaw", 200, false, 1, kMissileFreeTurn},
        {"the last straight tick", 295, true, 1, 0.0f},
        {"the first steered tick", 294, true, 1, kMissileHomingTurn},
        {"straight without a target", 299, false, 1, 0.0f},
        {"a target word just past the table", 200, true, 1, kMissileFreeTurn},
    };
    for (const Case& c : cases) {
        MissileRig r;
        r.set_i(kMissile, mf::kLife, c.life);
        r.set_f(kMissile, mf::kYaw, 2.0f);
        r.set_f(kMissile, mf::kYawStep, c.step == 0.0f ? 0.0f : 0.5f);
        r.target(kTargetA, 120, 140, 12);  // bearing pi/2
        r.moby(kTargetA).state = c.target_state;
        r.set_f(kMissile, mf::kAimHeight, 0.0f);
        r.set_f(kMissile, mf::kAimPoint, 120);
        r.set_f(kMissile, mf::kAimPoint + 4, 140);
        r.set_f(kMissile, mf::kAimPoint + 8, 12);
        const bool past = std::string_view(c.what).starts_with("a target word just past");
        const int32_t word = past ? static_cast<int32_t>(r.ctx.table.size() + 1) : static_cast<int32_t>(kTargetA + 1);
        if (c.with_target) r.set_i(kMissile, mf::kTarget, word);
        r.update();
        EXPECT_FLOAT_EQ(r.fv(mf::kYawStep), c.step) << c.what;
        EXPECT_FLOAT_EQ(r.heading(), c.step) << c.what;
        EXPECT_EQ(r.iv(mf::kTarget), c.with_target ? word : 0) << c.what;
    }
}

// Homing aims ahead of a moving target by the lead time and keeps the aim
// point it saw; without a known aim point it aims at the target itself and
// leaves the stored point alone.
TEST(RovudedevuMissile, HomingLeadsAMovingTarget) {
    for (const int32_t known : {1, 0}) {
        MissileRig r;
        r.target(kTargetA, 130, 130, 12);
        r.set_i(kMissile, mf::kTarget, static_cast<int32_t>(kTargetA + 1));
        r.set_i(kMissile, mf::kAimKnown, known);
        r.set_f(kMissile, mf::kAimHeight, 0.5f);
        r.set_f(kMissile, mf::kAimPoint, 129.9f);  // it moved +0.1 in x since
        r.set_f(kMissile, mf::kAimPoint + 4, 130.0f);
        r.set_f(kMissile, mf::kAimPoint + 8, 12.5f);
        r.set_f(kMissile, mf::kYawStep, 0.5f);
        r.update();
        const float speed = 0.3f + (0.33333334f - 0.3f) / 10.0f;
        const V3 p{10.0f, 10.0f, 0.5f}, v{130.0f - 129.9f, 0.0f, 0.0f};
        const float t = plain_lead(p, v, speed);
        const V3 aim = known != 0 ? V3{p[0] + v[0] * t, p[1], p[2]} : p;
        const float wanted = std::atan2(aim[1], aim[0]);
        float step = 0.5f;
        EXPECT_EQ(r.heading(), plain_turn(0.0f, wanted, kMissileHomingTurn, step)) << known;
        float pstep = 0.0f;
        const float wanted_pitch = -std::atan2(aim[2], std::sqrt(aim[0] * aim[0] + aim[1] * aim[1]));
        EXPECT_EQ(r.pitch(), plain_turn(0.0f, wanted_pitch, kMissileHomingTurn, pstep)) << known;
        EXPECT_EQ(r.fv(mf::kAimPoint), known != 0 ? 130.0f : 129.9f) << known;
    }
}

TEST(RovudedevuMissile, ItSmokesEveryTickButOddFramesUnderHeavyLoad) {
    struct Case {
        float load, load2;
        uint64_t frame;
        bool puff;
    };
    const Case cases[] = {{0.0f, 0.0f, 3, true},  {0.95f, 0.0f, 3, false}, {0.0f, 0.95f, 3, false},
                          {0.95f, 0.0f, 4, true}, {0.9f, 0.9f, 3, true}};
    for (const Case& c : cases) {
        MissileRig r;
        r.game().load_factor = Ps2Float::from_host(c.load);
        r.game().load_extra = Ps2Float::from_host(c.load2);
        r.ctx.frame = c.frame;
        r.update();
        ASSERT_EQ(r.enemy.puffs.size(), c.puff ? 1u : 0u) << c.load << " " << c.frame;
        if (!c.puff) continue;
        const auto& p = r.enemy.puffs[0];
        EXPECT_EQ(p.row, kMissile);
        EXPECT_EQ(p.style, kMissileSmoke);
        EXPECT_FLOAT_EQ(p.speed, r.fv(mf::kSpeed));
        EXPECT_FLOAT_EQ(p.velocity[0], r.fv(mf::kSpeed));
        EXPECT_EQ(p.velocity[3], 0.0f);
    }
}

// The flight's ends: a hit on the floor (surface above 0), on a moby, the
// hero's moby and the passed moby flown through, the detonate byte, the
// life and the range; an expired upgraded missile explodes in the air.
TEST(RovudedevuMissile, TheHitsAndTheEnds) {
    struct Case {
        const char* what;
        V3 at;
        float pitch;
        int32_t life;
        int blocker;  // 0 none, 1 a moby on the way, 2 the same moby passed, 3 the hero's moby
        uint8_t detonate, upgrade;
        float hero_x;
        bool gone;
        size_t explosions;
        int32_t life_after;
    };
    const Case cases[] = {
        {"free flight", {120, 120, 12}, 0.0f, 200, 0, 0, 0, 100, false, 0, 199},
        {"into the floor", {120, 120, 8.2f}, 1.5f, 200, 0, 0, 0, 100, true, 1, 0},
        {"into a moby", {120, 120, 12}, 0.0f, 200, 1, 0, 0, 100, true, 1, 0},
        {"through the passed moby", {120, 120, 12}, 0.0f, 200, 2, 0, 0, 100, false, 0, 200},
        {"through the passed moby, told to detonate", {120, 120, 12}, 0.0f, 200, 2, 1, 0, 100, true, 1, 0},
        {"through the hero's moby", {120, 120, 12}, 0.0f, 200, 3, 0, 0, 100, false, 0, 199},
        {"told to detonate", {120, 120, 12}, 0.0f, 200, 0, 1, 0, 100, true, 1, 0},
        {"the last tick of life", {120, 120, 12}, 0.0f, 1, 0, 0, 0, 100, true, 0, 0},
        {"life already 0", {120, 120, 12}, 0.0f, 0, 0, 0, 0, 100, true, 0, 0},
        {"the last tick of life, upgraded: a blast in the air", {120, 120, 12}, 0.0f, 1, 0, 0, 1, 100, false, 1, 0},
        {"just in range", {120, 120, 12}, 0.0f, 200, 0, 0, 0, 120.5f - 69.9f, false, 0, 199},
        {"out of range", {120, 120, 12}, 0.0f, 200, 0, 0, 0, 120.5f - 70.1f, true, 0, 0},
        {"out of the positive octant", {0.1f, 120, 12}, 0.0f, 200, 0, 0, 0, 100, true, 0, 200},
    };
    for (const Case& c : cases) {
        MissileRig r;
        r.upgrade(c.upgrade);
        r.hero_at(c.hero_x, 120, 9);
        r.place(kMissile, c.at[0], c.at[1], c.at[2]);
        r.moby(kMissile).rotation.y = mh::w(c.pitch);
        r.moby(kMissile).rotation.z = mh::w(c.at[0] < 1.0f ? 3.1f : 0.0f);
        r.set_i(kMissile, mf::kLife, c.life);
        r.set_f(kMissile, mf::kSpeed, 0.5f);
        r.set_f(kMissile, mf::kTopSpeed, 0.5f);
        r.moby(kMissile).scene_state = c.detonate;
        if (c.blocker == 1 || c.blocker == 2) {
            r.target(kOther, c.at[0] + 0.4f, c.at[1], c.at[2]);
            if (c.blocker == 2) r.set_i(kMissile, mf::kPassed, static_cast<int32_t>(kOther + 1));
        }
        if (c.blocker == 3) {
            r.hero_at(c.at[0] + 0.4f, c.at[1], c.at[2]);
            r.solid(r.ctx.hero_slot, 0.3f);
            r.follow(r.ctx.hero_slot);
        }
        r.update();
        EXPECT_EQ(r.gone(), c.gone) << c.what;
        EXPECT_EQ(r.explosions(), c.explosions) << c.what;
        if (!r.gone()) {
            EXPECT_EQ(r.iv(mf::kLife), c.life_after) << c.what;
        }
    }
}

// The upgraded missile bounces off its first two impacts of a window and is
// removed at the third; the standard one at the first.
TEST(RovudedevuMissile, ThreeImpactsAWindow) {
    struct Case {
        uint8_t upgrade;
        int32_t impacts, window;
        bool gone;
        int32_t impacts_after, window_after;
    };
    const Case cases[] = {
        {1, 0, 0, false, 1, 89}, {1, 1, 60, false, 2, 59}, {1, 2, 60, true, 3, 60}, {0, 0, 0, true, 1, 0},
        {2, 0, 0, false, 1, 89},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.upgrade} << " " << c.impacts);
        MissileRig r;
        r.upgrade(c.upgrade);
        r.place(kMissile, 120, 120, 8.2f);
        r.moby(kMissile).rotation.y = mh::w(1.5f);
        r.set_f(kMissile, mf::kSpeed, 0.5f);
        r.set_f(kMissile, mf::kTopSpeed, 0.5f);
        r.set_i(kMissile, mf::kImpacts, c.impacts);
        r.set_i(kMissile, mf::kBounceWindow, c.window);
        r.set_i(kMissile, mf::kTarget, 7);
        r.moby(kMissile).scene_state = 1;
        r.set_f(kMissile, mf::kYawStep, 0.02f);
        r.update();
        EXPECT_EQ(r.gone(), c.gone);
        EXPECT_EQ(r.iv(mf::kImpacts), c.impacts_after);
        EXPECT_EQ(r.iv(mf::kBounceWindow), c.window_after);
        EXPECT_EQ(r.explosions(), 1u);
        if (c.gone) continue;
        // Off the floor: nose up, 0.05 above the hit, no target, the detonate
        // byte and the steps cleared, and the bounce's sound after the blast's.
        EXPECT_LT(r.pitch(), 0.0f);
        EXPECT_NEAR(r.at()[2], 8.05f, 1e-4f);
        EXPECT_EQ(r.iv(mf::kTarget), 0);
        EXPECT_EQ(r.moby(kMissile).scene_state, 0);
        EXPECT_EQ(r.fv(mf::kYawStep), 0.0f);
        ASSERT_GE(r.game().moby_events.size(), 2u);
        EXPECT_EQ(r.game().moby_events[r.game().moby_events.size() - 2].sound, 0);
        EXPECT_EQ(r.game().moby_events.back().sound, 1);
        EXPECT_EQ(r.game().moby_events.back().slot, kMissile);
    }
}

TEST(RovudedevuMissile, TheBounceWindowTick) {
    struct Case {
        int32_t window, impacts, window_after, impacts_after;
    };
    const Case cases[] = {{5, 2, 4, 2}, {2, 1, 1, 1}, {1, 2, 0, 0}, {0, 1, 0, 0}, {-3, 2, 0, 0}};
    for (const Case& c : cases) {
        MissileRig r;
        r.set_i(kMissile, mf::kBounceWindow, c.window);
        r.set_i(kMissile, mf::kImpacts, c.impacts);
        missile_bounce_window_tick(r.ctx, kMissile);
        EXPECT_EQ(r.iv(mf::kBounceWindow), c.window_after) << c.window;
        EXPECT_EQ(r.iv(mf::kImpacts), c.impacts_after) << c.window;
    }
}

// After a bounce off the floor at (120, 120) the missile looks for the
// nearest listed target of category 5 in sight within 40; a shallow
// candidate within 2.5 ahead of the hero (facing +x from x 118) stops the
// search and keeps what was taken before it.
TEST(RovudedevuMissile, TheRetargetAndItsEarlyStop) {
    struct Case {
        const char* what;
        std::vector<uint64_t> listed;
        int32_t target;
        bool far_chased = false;
        uint8_t far_state = 1;
        float hero_heading = 0.0f;
        float other_x = 140.0f, other_y = 120.0f;
        float near_x = 121.0f, near_y = 120.0f;
    };
    const int32_t a = static_cast<int32_t>(kTargetA + 1), b = static_cast<int32_t>(kTargetB + 1);
    const int32_t other = static_cast<int32_t>(kOther + 1);
    const Case cases[] = {
        {"the far one alone", {kTargetB}, static_cast<int32_t>(kTargetB + 1)},
        {"the near one stops the search first", {kTargetA, kTargetB}, 0},
        {"the far one taken before the stop", {kTargetB, kTargetA}, static_cast<int32_t>(kTargetB + 1)},
        {"the near one behind the hero is taken", {kTargetA, kTargetB}, static_cast<int32_t>(kTargetA + 1), false, 1,
         3.0f},
        {"the far one chased by another missile", {kTargetB}, 0, true},
        {"the far one not updated", {kTargetB}, 0, false, 128},
        {"a row outside the table", {999, kTargetB}, static_cast<int32_t>(kTargetB + 1)},
        {"the nearer of two", {kOther, kTargetB}, static_cast<int32_t>(kTargetB + 1)},
        {"the nearer of two listed first", {kTargetB, kOther}, b},
        // Mirrored about the missile's line, as near as each other.
        {"the later of two as near", {kTargetA, kOther}, other, false, 1, 0.0f, 128.0f, 114.0f, 128.0f, 126.0f},
        {"the later of two as near, listed the other way", {kOther, kTargetA}, a, false, 1, 0.0f, 128.0f, 114.0f,
         128.0f, 126.0f},
        {"listed twice", {kTargetB, kOther, kTargetB}, b},
        {"a target at no number listed first", {kTargetA, kTargetB}, b, false, 1, 0.0f, 140.0f, 120.0f,
         std::nanf("")},
    };
    for (const Case& c : cases) {
        MissileRig r;
        r.upgrade(1);
        r.hero_at(118, 120, 9);
        r.moby(r.ctx.hero_slot).rotation.z = mh::w(c.hero_heading);
        r.place(kMissile, 120, 120, 8.2f);
        r.moby(kMissile).rotation.y = mh::w(1.5f);
        r.set_f(kMissile, mf::kSpeed, 0.5f);
        r.set_f(kMissile, mf::kTopSpeed, 0.5f);
        r.target(kTargetA, c.near_x, c.near_y, 8.1f);  // near and shallow
        r.target(kTargetB, 130, 120, 9);
        r.moby(kTargetB).state = c.far_state;
        r.target(kOther, c.other_x, c.other_y, 8.1f);
        if (c.far_chased) {
            r.missile(kSecond, 150, 150, 20);
            r.set_i(kSecond, mf::kTarget, static_cast<int32_t>(kTargetB + 1));
        }
        r.game().flagged_mobys = c.listed;
        r.update();
        ASSERT_FALSE(r.gone()) << c.what;
        EXPECT_EQ(r.iv(mf::kTarget), c.target) << c.what;
        if (c.target == static_cast<int32_t>(kTargetB + 1)) {
            // Taken: aimed 0.5 above it, its bearing and elevation stored,
            // the speed and the steps back to 0.
            const V3 q{130.0f - r.at()[0], 0.0f, 9.5f - r.at()[2]};
            EXPECT_FLOAT_EQ(r.fv(mf::kAimHeight), 0.5f) << c.what;
            EXPECT_FLOAT_EQ(r.fv(mf::kPitch), -std::atan2(q[2], q[0])) << c.what;
            EXPECT_EQ(r.fv(mf::kYaw), 0.0f) << c.what;
            EXPECT_EQ(r.fv(mf::kSpeed), 0.0f) << c.what;
            EXPECT_EQ(r.fv(mf::kAimPoint), 130.0f) << c.what;
            EXPECT_EQ(r.fv(mf::kAimPoint + 8), 9.0f) << c.what;
            EXPECT_EQ(r.iv(mf::kAimKnown), 1) << c.what;
        }
    }
}

// A candidate's target header gives the aimed height (the f32 at header +
// 16) when the block holds it; and a candidate whose class is not of
// category 5, or out of sight behind the wall, is passed over.
TEST(RovudedevuMissile, TheRetargetsAimHeightAndItsRefusals) {
    struct Case {
        const char* what;
        uint32_t header;
        size_t block;
        uint16_t flags;
        uint32_t category;
        float y;
        int32_t target;
        float height;
    };
    const int32_t b = static_cast<int32_t>(kTargetB + 1);
    const Case cases[] = {
        {"the header's height", 8, 28, 0x1020, 5, 120, b, 2.5f},
        {"the block just holds it", 8, 28, 0x1020, 5, 120, b, 2.5f},
        {"the block one short", 9, 28, 0x1020, 5, 120, b, 0.5f},
        {"no header offset", 0, 28, 0x1020, 5, 120, b, 0.5f},
        {"no header flag", 8, 28, 0x1000, 5, 120, b, 0.5f},
        {"another category", 8, 28, 0x1020, 4, 120, 0, 0.0f},
        {"behind the wall", 8, 28, 0x1020, 5, 165, 0, 0.0f},
    };
    for (const Case& c : cases) {
        MissileRig r;
        r.upgrade(1);
        r.hero_at(118, 120, 9);
        r.moby(r.ctx.hero_slot).rotation.z = mh::w(3.0f);
        r.place(kMissile, 120, 120, 8.2f);
        r.moby(kMissile).rotation.y = mh::w(1.5f);
        r.set_f(kMissile, mf::kSpeed, 0.5f);
        r.set_f(kMissile, mf::kTopSpeed, 0.5f);
        r.target(kTargetB, 130, c.y, 9);
        MobyRecord& t = r.moby(kTargetB);
        t.flags = c.flags;
        t.pvars.assign(c.block, 0);
        pvar_write_u32(r.ctx.table, kTargetB, 0, c.header);
        if (c.header + 20 <= c.block) mh::set_pvar_f32(r.ctx.table, kTargetB, c.header + 16, 2.5f);
        else if (c.block >= 28) mh::set_pvar_f32(r.ctx.table, kTargetB, 24, 2.5f);
        r.level.level.classes->templates[kTargetClass].kind_word = c.category;
        r.game().flagged_mobys = {kTargetB};
        r.update();
        EXPECT_EQ(r.iv(mf::kTarget), c.target) << c.what;
        if (c.target != 0) {
            EXPECT_FLOAT_EQ(r.fv(mf::kAimHeight), c.height) << c.what;
        }
    }
}

// The explosion's particles and mobys: sparks and embers 10 (3 under a heavy
// frame), fire pairs by the hero's distance (none within 2, halved under a
// heavy frame), the two far shells beyond 9 below a load of 0.95, the white
// shell and the glow only on a light frame.
TEST(RovudedevuMissile, TheBlastByLoadAndDistance) {
    struct Case {
        const char* what;
        float load, load2, hero_distance;
        uint64_t sparks, fire, embers;
        size_t shells, glows;
    };
    const Case cases[] = {
        {"light, far", 0.0f, 0.0f, 20.0f, 10, 6, 10, 4, 1},
        {"light, at 9: no far shells", 0.0f, 0.0f, 9.0f, 10, 6, 10, 2, 1},
        {"light, at 6: three pairs", 0.0f, 0.0f, 6.0f, 10, 6, 10, 2, 1},
        {"light, at 5.5: two pairs", 0.0f, 0.0f, 5.5f, 10, 4, 10, 2, 1},
        {"light, at 3: one pair", 0.0f, 0.0f, 3.0f, 10, 2, 10, 2, 1},
        {"light, at 1.9: no fire", 0.0f, 0.0f, 1.9f, 10, 0, 10, 2, 1},
        {"heavy by the first load", 0.92f, 0.0f, 20.0f, 3, 2, 3, 3, 0},
        {"heavy by the second load", 0.0f, 0.92f, 20.0f, 3, 2, 3, 3, 0},
        {"heavy past 0.95: no far shells", 0.96f, 0.0f, 20.0f, 3, 2, 3, 1, 0},
        {"heavy, at 5: two pairs halved to one", 0.92f, 0.0f, 5.0f, 3, 2, 3, 1, 0},
        {"heavy, at 3: one pair halved to none", 0.92f, 0.0f, 3.0f, 3, 0, 3, 1, 0},
        {"at 0.9 each: light", 0.9f, 0.9f, 20.0f, 10, 6, 10, 4, 1},
    };
    for (const Case& c : cases) {
        MissileRig r;
        r.game().load_factor = Ps2Float::from_host(c.load);
        r.game().load_extra = Ps2Float::from_host(c.load2);
        r.set_f(kMissile, mf::kSpeed, 0.0f);
        r.set_f(kMissile, mf::kTopSpeed, 0.0f);
        r.hero_at(120.0f - c.hero_distance, 120, 12);
        r.moby(kMissile).scene_state = 1;
        r.update();
        EXPECT_TRUE(r.gone()) << c.what;
        EXPECT_EQ(r.count(15), c.sparks) << c.what;
        EXPECT_EQ(r.count(11), c.fire) << c.what;
        EXPECT_EQ(r.count(8), c.embers) << c.what;
        EXPECT_EQ(r.of_class(kBlastShellClass), c.shells) << c.what;
        EXPECT_EQ(r.of_class(kCreatureFxMobyClass), c.glows) << c.what;
        EXPECT_EQ(r.of_class(kExplosionDebrisClass), 1u) << c.what;
        ASSERT_EQ(r.game().shake_requests.size(), 1u) << c.what;
        const float t = c.hero_distance;
        EXPECT_FLOAT_EQ(r.game().shake_requests[0].strength.to_host(), t < 20.0f ? 0.4f - 0.0175f * t : 0.050000012f)
            << c.what;
        EXPECT_EQ(r.game().shake_requests[0].duration, 25u) << c.what;
    }
}

// The shells' colours follow the upgrade (size 4, and 2 for the white one,
// times 1 + the upgrade byte); the glow takes the upgraded or the standard
// template.
TEST(RovudedevuMissile, TheUpgradeColoursTheShellsAndTheGlow) {
    using Shell = std::pair<std::array<uint8_t, 3>, uint8_t>;
    for (const uint8_t u : {0, 1}) {
        MissileRig r;
        r.upgrade(u);
        r.set_f(kMissile, mf::kSpeed, 0.0f);
        r.set_f(kMissile, mf::kTopSpeed, 0.0f);
        r.set_i(kMissile, mf::kImpacts, 2);  // the last blast of an upgraded one too
        r.hero_at(100, 120, 12);
        r.moby(kMissile).scene_state = 1;
        r.update();
        std::vector<Shell> shells;
        uint32_t glow_word = 0, glow_size = 0;
        for (uint64_t s = 0; s < r.ctx.table.size(); ++s) {
            const MobyRecord& m = r.ctx.table[s];
            if (m.state >= moby_state::kRemovedStatic) continue;
            if (m.class_id == kBlastShellClass) shells.push_back({{m.colour[0], m.colour[1], m.colour[2]}, m.alpha});
            if (m.class_id == kCreatureFxMobyClass) {
                glow_word = pvar_read_u32(r.ctx.table, s, 36);
                glow_size = pvar_read_u32(r.ctx.table, s, 52);
            }
        }
        const uint8_t v = u != 0 ? 60 : 127;
        const std::vector<Shell> want{{{v, 127, v}, 32}, {{v, 127, v}, 32}, {{uint8_t(u != 0 ? 32 : 127), 127, 0}, 48},
                                      {{255, 255, 255}, 32}};
        EXPECT_EQ(shells, want) << int{u};
        EXPECT_EQ(glow_word, u != 0 ? 0x00800000u : 0x00ff0000u) << int{u};
        EXPECT_EQ(glow_size, 0x41a00000u) << int{u};
    }
}

// The sparks of a moby hit draw speed, yaw and pitch; those of a blast in
// the air (as of a level hit) an angle about the normal, then the speed;
// then each its life, and the spawn one step. Every spark shares the drift
// D, the bounced velocity at 1/30, and the lift of 1/12.
TEST(RovudedevuMissile, TheSparkDrawsOfTheTwoKindsOfImpact) {
    for (const bool on_moby : {true, false}) {
        SCOPED_TRACE(on_moby ? "a moby hit" : "a blast in the air");
        MissileRig r;
        r.set_f(kMissile, mf::kSpeed, 0.5f);
        r.set_f(kMissile, mf::kTopSpeed, 0.5f);
        r.hero_at(100, 120, 12);
        if (on_moby) {
            r.target(kOther, 120.4f, 120, 12);
        } else {
            r.moby(kMissile).scene_state = 1;
        }
        uint32_t seed = r.ctx.seed;
        r.update();
        const std::vector<ParticleWords>& sparks = r.run.particles.type15;
        ASSERT_EQ(sparks.size(), 10u);
        std::vector<V3> drift;
        for (const ParticleWords& w : sparks) {
            V3 dir{};
            float speed = 0.0f;
            if (on_moby) {
                speed = ps2_rand_float(seed, Ps2Float::from_host(8.5f), Ps2Float::from_host(16.5f)).to_host();
                const float yaw = ps2_rand_angle(seed).to_host(), pitch = ps2_rand_angle(seed).to_host();
                dir = {std::cos(yaw) * std::cos(pitch), std::sin(yaw) * std::cos(pitch), std::sin(pitch)};
            } else {
                const float a = ps2_rand_angle(seed).to_host();
                dir = {std::cos(a), std::sin(a), 0.0f};  // the edge +x turned about +z
                speed = ps2_rand_float(seed, Ps2Float::from_host(8.5f), Ps2Float::from_host(16.5f)).to_host();
            }
            const int32_t life = ps2_rand_range(seed, 60, 120);
            rand_next(seed);
            const float k = speed / 60.0f;
            drift.push_back({Ps2Float::from_bits(w[4]).to_host() - dir[0] * k,
                             Ps2Float::from_bits(w[5]).to_host() - dir[1] * k,
                             Ps2Float::from_bits(w[6]).to_host() - dir[2] * k - 0.083333336f});
            EXPECT_EQ(int32_t(w[11]), life);
            EXPECT_EQ(w[8], std::bit_cast<uint32_t>(40000.0f));
            EXPECT_EQ(w[9], 0x4f007fffu);
            EXPECT_EQ(w[10], 0x1f00007fu);
        }
        for (const V3& d : drift) {
            EXPECT_NEAR(d[0], drift[0][0], 2e-6f);
            EXPECT_NEAR(d[1], drift[0][1], 2e-6f);
            EXPECT_NEAR(d[2], drift[0][2], 2e-6f);
        }
        EXPECT_NEAR(std::sqrt(drift[0][0] * drift[0][0] + drift[0][1] * drift[0][1] + drift[0][2] * drift[0][2]),
                    1.0f / 30.0f, 2e-6f);
        if (!on_moby) {
            EXPECT_NEAR(drift[0][0], 1.0f / 30.0f, 2e-6f) << "flying level: not bounced";
        } else {
            EXPECT_LT(drift[0][0], 0.0f) << "bounced back off the moby";
        }
    }
}

// The fire pairs' four lifetimes over many blasts: each takes every value of
// its frame range, less 7, 10, 5 and 7 under a heavy frame.
TEST(RovudedevuMissile, TheFirePairsLifetimes) {
    struct Case {
        float load;
        std::array<std::array<int32_t, 2>, 4> ranges;
    };
    const Case cases[] = {{0.0f, {{{15, 20}, {25, 30}, {5, 10}, {15, 20}}}},
                          {0.95f, {{{8, 13}, {15, 20}, {0, 5}, {8, 13}}}}};
    for (const Case& c : cases) {
        std::array<std::array<int32_t, 2>, 4> seen{{{99, -99}, {99, -99}, {99, -99}, {99, -99}}};
        for (uint32_t k = 0; k < 60; ++k) {
            MissileRig r;
            r.ctx.seed = 0x1234567u + 7919u * k;
            r.game().load_factor = Ps2Float::from_host(c.load);
            r.set_f(kMissile, mf::kSpeed, 0.0f);
            r.set_f(kMissile, mf::kTopSpeed, 0.0f);
            r.hero_at(100, 120, 12);  // 20 away: all the pairs
            r.moby(kMissile).scene_state = 1;
            r.update();
            const auto& f = r.run.particles.type11;
            ASSERT_EQ(f.size(), c.load > 0.9f ? 2u : 6u);
            for (size_t n = 0; n < f.size(); ++n) {
                const size_t first = n % 2 == 0 ? 0 : 2;
                for (size_t j = 0; j < 2; ++j) {
                    auto& s = seen[first + j];
                    s[0] = std::min(s[0], f[n].ints[2 + j]);
                    s[1] = std::max(s[1], f[n].ints[2 + j]);
                }
                EXPECT_EQ(f[n].a.to_host(), 400000.0f);
                EXPECT_EQ(f[n].ints[4], 0);
                EXPECT_EQ(f[n].ints[5], 0);
                if (n % 2 == 1) {
                    EXPECT_EQ(f[n].ints[0], 0x7fffffff);
                    EXPECT_EQ(f[n].ints[1], 0x00ffffff);
                    EXPECT_FLOAT_EQ(f[n].b.to_host() * 2.0f, f[n - 1].b.to_host());
                }
            }
        }
        EXPECT_EQ(seen, c.ranges) << c.load;
    }
}

// A blast on the level throws its sparks along the surface: each spark's
// own part (its velocity less the shared drift, the bounced velocity at
// 1/30, and the lift) lies in the surface's plane at the drawn speed; on the
// floor each is turned from the first spark's by the difference of their
// drawn angles. The floor and the ramp (rising 4 over 16 along +x).
TEST(RovudedevuMissile, TheLevelsSparksTurnAboutItsNormal) {
    struct Case {
        const char* what;
        V3 at;
        float slope;
    };
    const Case cases[] = {{"the floor", {120, 120, 8.2f}, 0.0f},
                          {"the ramp", {168, 120, 10.2f}, std::atan2(4.0f, 16.0f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MissileRig r;
        r.place(kMissile, c.at[0], c.at[1], c.at[2]);
        r.moby(kMissile).rotation.y = mh::w(1.5f);
        r.set_f(kMissile, mf::kSpeed, 0.5f);
        r.set_f(kMissile, mf::kTopSpeed, 0.5f);
        r.hero_at(100, 120, 12);
        uint32_t seed = r.ctx.seed;
        r.update();
        ASSERT_TRUE(r.gone());
        const std::vector<ParticleWords>& sparks = r.run.particles.type15;
        ASSERT_EQ(sparks.size(), 10u);
        const float pitch = r.pitch();  // turned a little toward the stored pitch first
        const V3 v{0.5f * std::cos(pitch), 0.0f, -0.5f * std::sin(pitch)};
        const V3 n{-std::sin(c.slope), 0.0f, std::cos(c.slope)};
        const float vn = v[0] * n[0] + v[2] * n[2];
        const V3 bounced{v[0] - 2.0f * vn * n[0], 0.0f, v[2] - 2.0f * vn * n[2]};
        const float bl = std::sqrt(bounced[0] * bounced[0] + bounced[2] * bounced[2]);
        const V3 drift{bounced[0] / bl / 30.0f, 0.0f, bounced[2] / bl / 30.0f};
        std::vector<float> angles, headings;
        for (const ParticleWords& w : sparks) {
            const float a = ps2_rand_angle(seed).to_host();
            const float speed = ps2_rand_float(seed, Ps2Float::from_host(8.5f), Ps2Float::from_host(16.5f)).to_host();
            ps2_rand_range(seed, 60, 120);
            rand_next(seed);
            const V3 own{Ps2Float::from_bits(w[4]).to_host() - drift[0], Ps2Float::from_bits(w[5]).to_host() - drift[1],
                         Ps2Float::from_bits(w[6]).to_host() - drift[2] - 0.083333336f};
            EXPECT_NEAR(own[0] * n[0] + own[1] * n[1] + own[2] * n[2], 0.0f, 2e-4f) << "in the surface";
            EXPECT_NEAR(std::sqrt(own[0] * own[0] + own[1] * own[1] + own[2] * own[2]), speed / 60.0f, 2e-4f);
            angles.push_back(a);
            headings.push_back(std::atan2(own[1], own[0]));
        }
        if (c.slope != 0.0f) continue;
        for (size_t k = 1; k < angles.size(); ++k) {
            const float turned = std::remainder(headings[k] - headings[0], 6.2831855f);
            const float drawn = std::remainder(angles[k] - angles[0], 6.2831855f);
            EXPECT_NEAR(turned, drawn, 1e-3f) << k;
        }
    }
}

// ---- Headless -------------------------------------------------------------------

// Three upgraded missiles over the arena: one homing on a target that
// drifts across its way (it meets it and flies on through it), one diving
// into the floor and bouncing on to the other target, which it chases until
// its life runs out, one climbing away until its life runs out; the targets
// move every tick and are listed as the active targets.
constexpr uint64_t kHoming = 1, kDiver = 5, kClimber = 6;

std::unique_ptr<MissileRig> missile_run_build() {
    auto r = std::make_unique<MissileRig>();
    r->upgrade(1);
    r->hero_at(100, 120, 9);
    r->ctx.hero.velocity = mh::point(0.05f, 0.0f, 0.0f);
    r->target(kTargetA, 130, 119.5f, 10);
    r->target(kTargetB, 135, 140, 10);
    r->missile(kHoming, 104, 120, 10);
    r->set_i(kHoming, mf::kLife, 300);
    r->set_f(kHoming, mf::kSpeed, 0.11111111f);
    r->set_i(kHoming, mf::kTarget, static_cast<int32_t>(kTargetA + 1));
    r->set_f(kHoming, mf::kAimHeight, 0.5f);
    mh::set_pvar_vec(r->ctx.table, kHoming, mf::kAimPoint, {130.0f, 119.5f, 10.5f, 0.0f});
    pvar_write_u16(r->ctx.table, kHoming, mf::kCarryLeft, 15);
    pvar_write_u16(r->ctx.table, kHoming, mf::kCarryTotal, 15);
    r->missile(kDiver, 110, 118, 11);
    r->set_f(kDiver, mf::kYaw, 0.4f);
    r->set_f(kDiver, mf::kPitch, 0.6f);
    r->moby(kDiver).rotation = mh::point(0.0f, 0.6f, 0.4f);
    r->missile(kClimber, 102, 125, 10);
    r->set_i(kClimber, mf::kLife, 120);
    r->set_f(kClimber, mf::kYaw, 2.0f);
    r->set_f(kClimber, mf::kPitch, -0.3f);
    r->moby(kClimber).rotation = mh::point(0.0f, -0.3f, 2.0f);
    r->set_f(kClimber, mf::kRange, 500.0f);
    return r;
}

void missile_run_tick(std::unique_ptr<MissileRig>& level, uint64_t t) {
    MissileRig& r = *level;
    r.ctx.frame = t;
    r.place(kTargetA, 130.0f, 119.5f + 0.01f * static_cast<float>(t), 10.0f);
    r.place(kTargetB, 135.0f - 0.03f * static_cast<float>(t), 140.0f, 10.0f);
    r.follow(kTargetA);
    r.follow(kTargetB);
    r.game().flagged_mobys = {kTargetA, kTargetB};
    for (const uint64_t row : {kHoming, kDiver, kClimber})
        if (r.moby(row).class_id == kRovudedevuMissileClass && r.moby(row).state < 128)
            rovudedevu_missile_update(r.ctx, row);
}

void missile_run_digest(Digest& d, const std::unique_ptr<MissileRig>& level) {
    const MissileRig& r = *level;
    for (uint64_t row = 1; row <= 6; ++row) {
        const MobyRecord& m = r.ctx.table[row];
        d.add(m.position, m.rotation, m.state, m.scene_state, m.pvars);
    }
    const GameState& g = r.ctx.game;
    d.add(r.ctx.seed, g.shake_requests.size(), g.moby_events.size());
    for (const auto& [type, n] : g.particle_types.counts) d.add(type, n);
    uint64_t live = 0;
    for (uint64_t s = 7; s < r.ctx.table.size(); ++s) live += r.ctx.table[s].state < moby_state::kRemovedStatic;
    d.add(live);
}

const test::GoldenDigests kMissileGoldens[] = {
    {"RovudedevuMissileRun.HomesBouncesAndExpires", 300, 0x42ada85a1e7f6dab,
     {0x99a5ca206fce7a76, 0x61911149c191506a, 0x4cbf565ec948bb9f, 0xee9d437398af00fc, 0xffc9f2b35f5459ba,
      0xa9a75e9869f83334}},
};

TEST(RovudedevuMissileRun, HomesBouncesAndExpires) {
    const auto first = test::run_headless(missile_run_build, missile_run_tick, missile_run_digest, 300);
    const auto second = test::run_headless(missile_run_build, missile_run_tick, missile_run_digest, 300);
    EXPECT_TRUE(test::same_digests(first, second));
    EXPECT_TRUE(test::matches_golden(kMissileGoldens, "RovudedevuMissileRun.HomesBouncesAndExpires", first));
    EXPECT_GT(test::distinct_digests(first), 100u);

    // What the run went through: the homing missile meets its target, the
    // diver bounces off the floor, the climber's life runs out in the air.
    auto r = missile_run_build();
    std::array<int32_t, 7> most_impacts{};
    std::array<int64_t, 7> gone_at{-1, -1, -1, -1, -1, -1, -1};
    int32_t hits_on_a = 0;
    for (uint64_t t = 0; t < 300; ++t) {
        missile_run_tick(r, t);
        for (const uint64_t row : {kHoming, kDiver, kClimber}) {
            if (r->moby(row).state < 128) most_impacts[row] = std::max(most_impacts[row], r->iv(mf::kImpacts, row));
            if (r->gone(row) && gone_at[row] < 0) gone_at[row] = static_cast<int64_t>(t);
        }
        if (r->moby(kTargetA).damage_slot != 255) ++hits_on_a;
    }
    EXPECT_GT(hits_on_a, 0) << "the homing missile hit its target";
    EXPECT_GE(most_impacts[kDiver], 1) << "the diver bounced";
    // The climber's life ends on tick 119; upgraded, it blasts in the air,
    // bounces on with no life left, and blasts again on each of the next two
    // ticks, the third removing it.
    EXPECT_EQ(gone_at[kClimber], 121);
    EXPECT_EQ(most_impacts[kClimber], 2);
    EXPECT_GE(most_impacts[kHoming], 1) << "the homing missile bounced off its target";
    EXPECT_GE(r->explosions(), 5u);
}

}  // namespace
}  // namespace qz::game
