// The carrier's five turrets: the pitch and the yaw gap against plain
// models, the unlocked turn's step and lock, the locked sweep; when they
// fire (forced, woken and near, far resets the counter, a dead turret), the
// pause between shots by the level word, the shot's direction against a
// plain model, the charging sound, the muzzle sparks; the hits (own, on the
// associated part, on the carrier for turret 2, ignored kinds, the cooldown,
// the immune word, a hit that only wakes them); the smoke's draws; the
// destruction (hit points, the parts sent falling, the escorts of turret 4,
// the carrier's end); a short carrier block; the carrier's set-up; a
// headless run of the five turrets, pinned.
#include "qz-game/src/moby_update/classes/units/rerer/carrier_turrets.hpp"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/carrier.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_fakes.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace cb = carrier_block;
namespace tb = turret_block;
namespace tw = turret_words;

constexpr uint64_t kCarrier = 1;
constexpr uint64_t kFirstTurret = 2;  // turrets 0..4 in rows 2..6
// The part records that hold the turrets, and the rows of the associated
// parts 1, 9, 10 and 11 and of an escort (class 1277) in part 5.
constexpr std::array<uint32_t, 5> kTurretParts = {12, 13, 14, 15, 16};
constexpr std::array<std::pair<uint32_t, uint64_t>, 5> kOtherParts = {
    {{1, 7}, {9, 8}, {10, 9}, {11, 10}, {5, 11}}};
constexpr uint64_t kStatics = 12;
constexpr uint16_t kShotClass = 184;
constexpr uint16_t kTurretClass = 1276;

uint64_t turret_row(uint32_t i) { return kFirstTurret + i; }

struct TurretRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(kStatics, 40);
    Ps2Vec hero{f(0.0f), f(40.0f), f(30.0f), f(1.0f)};
    uint64_t frame = 1;
    bool with_particles = true;
    // With record_type22, the type-22 requests are recorded here (each
    // stepping the seed once) instead of made.
    bool record_type22 = false;
    test::RecordingCreatureNeighbours creature;

    // Only the turrets listed are given their part numbers.
    explicit TurretRig(const std::vector<uint32_t>& turrets = {0, 1, 2, 3, 4}) {
        MobySpawnTemplate shot;
        shot.scale = f(1.0f);
        level.classes->templates[kShotClass] = shot;
        MobyRecord& c = moby(kCarrier);
        place(kCarrier, kRererCarrierClass, {0.0f, 0.0f, 30.0f});
        c.pvars.assign(kRererCarrierBlock, 0);
        for (uint32_t j = 0; j < kCarrierPartCount; ++j) set_u32(kCarrier, cb::part_moby(j), 0xFFFFFFFFu);
        for (uint32_t i = 0; i < 5; ++i) set_u32(kCarrier, cb::turret_part(i), 99);
        pvar_write_u16(level.table, kCarrier, cb::kHitPoints, 100);
        for (uint32_t i : turrets) {
            set_u32(kCarrier, cb::turret_part(i), kTurretParts[i]);
            set_u32(kCarrier, cb::part_moby(kTurretParts[i]), uint32_t(turret_row(i)));
            place(turret_row(i), kTurretClass, {-8.0f + 4.0f * float(i), 0.0f, 31.0f});
            moby(turret_row(i)).pvars.assign(tb::kLength, 0);
            set_f(turret_row(i), tb::kHealth, 10.0f);
        }
        for (const auto& [part, row] : kOtherParts) {
            set_u32(kCarrier, cb::part_moby(part), uint32_t(row));
            place(row, part == 5 ? kCarrierEscortClass : uint16_t(1275), {0.0f, 10.0f * float(part), 30.0f});
        }
        level.game.console_globals[falling_slots::kFirstBlock] = 0xBF800000u;
    }
    void place(uint64_t row, uint16_t class_id, std::array<float, 3> at) {
        MobyRecord& m = moby(row);
        m.class_id = class_id;
        m.state = 1;
        m.scale = f(1024.0f);
        m.position = {f(at[0]), f(at[1]), f(at[2]), f(1.0f)};
        m.kept_in_grid = 1;
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = f(1.0f);
    }
    MobyRecord& moby(uint64_t row) { return level.table.records[row]; }
    float word(uint64_t row, uint64_t offset) { return pvar_read_word(level.table, row, offset).to_host(); }
    void set_f(uint64_t row, uint64_t offset, float v) { pvar_write_f32(level.table, row, offset, f(v)); }
    void set_u32(uint64_t row, uint64_t offset, uint32_t v) { pvar_write_u32(level.table, row, offset, v); }
    int16_t i16(uint64_t row, uint64_t offset) { return int16_t(pvar_read_u16(level.table, row, offset)); }
    float yaw(uint32_t i) { return word(kCarrier, cb::part_yaw(kTurretParts[i])); }
    void set_yaw(uint32_t i, float v) { set_f(kCarrier, cb::part_yaw(kTurretParts[i]), v); }
    uint32_t global(uint32_t address) { return ps2_global_read(level.game.console_globals, address); }
    void set_global(uint32_t address, uint32_t v) { level.game.console_globals[address] = v; }
    int16_t hit_points() { return i16(kCarrier, cb::kHitPoints); }
    ServicesContext context() {
        level.hero.position = hero;
        level.hero.fx_vectors[0] = {hero.x, hero.y, f(hero.z.to_host() + 1.0f), f(1.0f)};
        creature.particles_succeed = true;
        level.rig->routines.creature = record_type22 ? &creature : nullptr;
        ServicesContext ctx = level.context(frame++);
        ctx.view_position = hero;
        if (!with_particles) ctx.particles = nullptr;
        return ctx;
    }
    void step() {
        ServicesContext ctx = context();
        carrier_turrets_step(ctx, kCarrier);
        level.seed = ctx.seed;
    }
    // A hit on `row` through damage entry 3.
    void hit(uint64_t row, int32_t kind = 0x10000, uint64_t source_kind = 1) {
        DamageRecord& d = level.game.damage_table.records[3];
        d = {};
        d.target = row;
        d.hit_kind = kind;
        d.source_kind = source_kind;
        moby(row).damage_slot = 3;
    }
    std::vector<uint64_t> shots() {
        std::vector<uint64_t> out;
        for (uint64_t r = 0; r < level.table.size(); ++r)
            if (moby(r).class_id == kShotClass && moby(r).state < 128) out.push_back(r);
        return out;
    }
    uint64_t particles(uint8_t type) {
        const auto it = level.game.particle_types.counts.find(type);
        return it == level.game.particle_types.counts.end() ? 0 : it->second;
    }
    size_t sounds(uint32_t sound, uint64_t row) {
        size_t n = 0;
        for (const SoundRequest& s : level.game.sound_requests)
            if (s.sound == sound && s.moby_row == row) ++n;
        return n;
    }
};

// ---- Aim ---------------------------------------------------------------------

TEST(CarrierTurretAim, ThePitchMatchesAPlainModel) {
    struct Case {
        std::array<float, 3> turret, hero;
    };
    const Case cases[] = {
        {{0, 0, 0}, {10, 0, 12.2f}},      // 45 degrees up
        {{0, 0, 0}, {0, -3, 2.2f}},       // level
        {{0, 0, 0}, {0, 0, 2.2f}},        // both zero: 0
        {{0, 0, 0}, {0, 0, -5.0f}},       // straight down
        {{5, 5, 40}, {-20, 35, 10}},      // below, far
        {{1, 2, 3}, {1.5f, 2.5f, 100}},   // nearly straight up
    };
    for (const Case& c : cases) {
        const double dz = double(c.hero[2]) - 0.7 - (double(c.turret[2]) + 1.5);
        const double dh = std::hypot(double(c.hero[0]) - c.turret[0], double(c.hero[1]) - c.turret[1]);
        const double want = std::fabs(dz) < 1e-6 && dh == 0.0 ? 0.0 : std::atan2(dz, dh);
        EXPECT_NEAR(carrier_turret_pitch(c.turret, c.hero), want, 2e-6) << c.hero[0] << " " << c.hero[2];
    }
    EXPECT_EQ(carrier_turret_pitch({0, 0, 0}, {0, 0, 2.2f}), 0.0f);
}

TEST(CarrierTurretAim, TheYawGapFoldsTheShortWayRound) {
    struct Case {
        float yaw, target;
        bool within_four_degrees;
    };
    const Case cases[] = {
        {0.0f, 0.0f, true},      {0.0f, 0.0698f, true},   {0.0f, 0.0700f, false},
        {0.005f, 6.28f, true},   {3.1f, -3.1f, false},    {3.13f, -3.13f, true},
        {-0.06f, 0.0f, true},    {-1.0f, 1.0f, false},    {3.1415f, -3.1415f, true},
    };
    for (const Case& c : cases) {
        const float gap = carrier_turret_yaw_gap(c.yaw, c.target);
        double d = std::fabs(double(c.yaw) - c.target);
        if (d > M_PI) d = 2 * M_PI - d;
        EXPECT_NEAR(gap, d, 1e-5) << c.yaw << " " << c.target;
        EXPECT_EQ(gap < 0.06981317f, c.within_four_degrees) << c.yaw << " " << c.target;
    }
}

TEST(CarrierTurretAim, TheUnlockedTurnStepsByTheTurretsRateAndLocksWithinFiveDegrees) {
    struct Case {
        uint32_t i;
        float yaw, rel;
        float want_yaw;
        bool locked;
    };
    const Case cases[] = {
        {0, 0.0f, 1.0f, 0.008726647f, false},                        // one step of turret 0
        {4, 0.0f, 1.0f, 4 * 0.0029088822f + 0.008726647f, false},    // turret 4 turns faster
        {2, 0.0f, -1.0f, -(2 * 0.0029088822f + 0.008726647f), true}, // a negative rest counts as near
        {0, 0.0f, 0.09f, 0.008726647f, true},                        // 0.0813 left: within five degrees
        {0, 0.0f, 0.0965f, 0.008726647f, false},                     // 0.0878 left: not yet
        {1, 0.5f, 0.505f, 0.505f, true},                             // lands on it
        {0, 3.14f, -3.14f, -3.14f, true},                            // across pi the short way, wrapped
    };
    for (const Case& c : cases) {
        const TurretTurn t = carrier_turret_unlocked_turn(c.i, c.yaw, c.rel);
        EXPECT_NEAR(t.yaw, c.want_yaw, 1e-6) << c.i << " " << c.yaw << " " << c.rel;
        EXPECT_EQ(t.locked, c.locked) << c.i << " " << c.yaw << " " << c.rel;
    }
}

TEST(CarrierTurretAim, ItPitchesAtTheHeroAndTurnsUntilItFacesHim) {
    TurretRig r({1});
    const uint64_t t = turret_row(1);
    // The hero due east of the turret: -pi/2 from its front, and the
    // carrier's own heading taken off.
    r.moby(kCarrier).rotation.z = f(0.25f);
    r.hero = {f(50.0f), f(0.0f), f(40.0f), f(1.0f)};
    const float tx = -4.0f;
    const float rel = std::remainder(-1.5707964f - 0.25f, 2 * float(M_PI));
    r.step();
    // The gun joint's angle starts turning toward the pitch (the target
    // word is set again every tick).
    const double pitch = std::atan2(40.0 - 0.7 - 32.5, 50.0 - tx);
    EXPECT_EQ(r.moby(t).pvars.size(), tb::kLength);
    float angle = r.word(t, 64);
    EXPECT_GT(angle, 0.0f);
    const float step = 1 * 0.0029088822f + 0.008726647f;
    EXPECT_NEAR(r.yaw(1), -step, 1e-6);
    // The rest is negative, so it counts as faced at once: locked, odd turret sweeps to -1.
    EXPECT_EQ(pvar_read_u16(r.level.table, t, tb::kLocked), 1);
    EXPECT_EQ(r.word(t, tb::kSweepDir), -1.0f);
    EXPECT_LT(rel, 0.0f);
    for (int k = 0; k < 400; ++k) r.step();
    angle = r.word(t, 64);
    EXPECT_NEAR(angle, pitch, 1e-4);
}

// The yaw the turret turns to is the hero's bearing from the turret less a
// quarter turn, relative to the carrier's heading: started half a radian
// short of it, the turret turns until it locks within five degrees.
TEST(CarrierTurretAim, TheTurretTurnsToTheHerosBearingLessAQuarterTurnRelativeToTheCarrier) {
    struct Case {
        const char* name;
        std::array<float, 2> hero;  // turret 0 stands at (-8, 5)
        float carrier_heading;
        float rel;
    };
    const Case cases[] = {
        {"north", {-8, 100}, 0.0f, 0.0f},
        {"north-east", {92, 105}, 0.0f, -0.7853982f},
        {"east", {92, 5}, 0.0f, -1.5707964f},
        {"west", {-108, 5}, 0.0f, 1.5707964f},
        {"north, the carrier turned", {-8, 100}, 0.5f, -0.5f},
        {"hero on the turret", {-8, 5}, 0.25f, -1.5707964f - 0.25f},
    };
    for (const Case& c : cases) {
        TurretRig r({0});
        r.moby(turret_row(0)).position.y = f(5.0f);
        r.hero = {f(c.hero[0]), f(c.hero[1]), f(31.0f), f(1.0f)};
        r.moby(kCarrier).rotation.z = f(c.carrier_heading);
        r.set_yaw(0, c.rel - 0.5f);
        for (int k = 0; k < 200 && pvar_read_u16(r.level.table, turret_row(0), tb::kLocked) == 0; ++k) r.step();
        ASSERT_EQ(pvar_read_u16(r.level.table, turret_row(0), tb::kLocked), 1) << c.name;
        EXPECT_LT(std::abs(r.yaw(0) - c.rel), 0.0873f) << c.name;
        EXPECT_LE(r.yaw(0), c.rel + 1e-6f) << c.name;
    }
}

TEST(CarrierTurretAim, ALockedTurretSweepsToEitherSideOfTheHero) {
    TurretRig r({0});
    const uint64_t t = turret_row(0);
    r.hero = {f(-8.0f), f(60.0f), f(31.0f), f(1.0f)};  // straight ahead: rel 0
    r.step();
    ASSERT_EQ(pvar_read_u16(r.level.table, t, tb::kLocked), 1);
    ASSERT_EQ(r.word(t, tb::kSweepDir), 1.0f);
    float most = 0.0f, least = 0.0f;
    int flips = 0;
    float dir = 1.0f;
    for (int k = 0; k < 3000; ++k) {
        r.step();
        most = std::max(most, r.yaw(0));
        least = std::min(least, r.yaw(0));
        if (r.word(t, tb::kSweepDir) != dir) {
            dir = r.word(t, tb::kSweepDir);
            ++flips;
            // It turns back within a degree of its side, 32 degrees off the hero.
            EXPECT_NEAR(std::fabs(r.yaw(0)), 0.55850536f, 0.0175f) << k;
        }
    }
    EXPECT_GE(flips, 4);
    EXPECT_NEAR(most, 0.55850536f, 0.0175f);
    EXPECT_NEAR(least, -0.55850536f, 0.0175f);
    // The turn never goes faster than turret 0's top speed.
    EXPECT_LE(std::fabs(r.word(t, tb::kYawSpeed)), 0.0043633236f * 1.0001f);
}

// ---- Fire ---------------------------------------------------------------------

TEST(CarrierTurretFire, ItFiresWhenForcedOrWokenWithTheHeroNear) {
    struct Case {
        const char* name;
        uint32_t force;
        uint32_t wake;
        std::array<float, 3> hero;
        float health;
        bool fires;
        uint32_t wake_after;
    };
    // The carrier is at (0, 0, 30); scaled 1200 is 1200.
    const Case cases[] = {
        {"forced, far away", 1, 0, {0, 500, 80}, 10.0f, true, 0},
        {"woken, near", 0, 1201, {0, 40, 33}, 10.0f, true, 1201},
        {"woken only to 1200", 0, 1200, {0, 40, 33}, 10.0f, false, 1200},
        {"woken, 4 above", 0, 5000, {0, 40, 34}, 10.0f, false, 5000},
        {"woken, 80 away", 0, 5000, {0, 80, 30}, 10.0f, false, 5000},
        {"woken, 7.5 above: reset", 0, 5000, {0, 40, 37.5f}, 10.0f, false, 0},
        {"woken, 91 away: reset", 0, 5000, {0, 91, 30}, 10.0f, false, 0},
        {"forced, dead turret", 1, 0, {0, 40, 30}, 0.0f, false, 0},
    };
    for (const Case& c : cases) {
        TurretRig r({0});
        r.set_global(tw::kTurretsForce, c.force);
        r.set_global(tw::kTurretsWake, c.wake);
        r.hero = {f(c.hero[0]), f(c.hero[1]), f(c.hero[2]), f(1.0f)};
        r.set_f(turret_row(0), tb::kHealth, c.health);
        // Already facing the hero.
        r.set_yaw(0, std::atan2(c.hero[1], c.hero[0] + 8.0f) - 1.5707964f);
        r.step();
        EXPECT_EQ(!r.shots().empty(), c.fires) << c.name;
        EXPECT_EQ(r.particles(4), c.fires ? 9u : 0u) << c.name;
        EXPECT_EQ(r.global(tw::kTurretsWake), c.wake_after) << c.name;
    }
}

TEST(CarrierTurretFire, TheLevelWordSetsThePauseBetweenShots) {
    struct Case {
        int32_t level;
        int interval;  // ticks from one shot to the next
    };
    const Case cases[] = {{-5, 4}, {0, 4}, {3, 5}, {11, 9}, {100, 9}};
    for (const Case& c : cases) {
        TurretRig r({0});
        r.set_global(tw::kTurretsForce, 1);
        r.set_global(tw::kTurretsLevel, uint32_t(c.level));
        r.hero = {f(-8.0f), f(40.0f), f(31.0f), f(1.0f)};
        std::vector<int> at;
        size_t before = 0;
        for (int k = 0; k < 12; ++k) {
            r.step();
            if (r.shots().size() != before) at.push_back(k);
            before = r.shots().size();
        }
        ASSERT_GE(at.size(), 2u) << c.level;
        EXPECT_EQ(at[0], 0) << c.level;
        EXPECT_EQ(at[1] - at[0], c.interval) << c.level;
        EXPECT_EQ(r.i16(turret_row(0), tb::kBarrel), int16_t(at.size() % 2)) << c.level;
    }
}

TEST(CarrierTurretFire, TheShotFliesAlongTheTurretTowardTheAimPointAsAPlainModelSays) {
    struct Case {
        uint32_t force;
        int32_t level;
        float heading;
    };
    const Case cases[] = {{1, 0, 0.0f}, {1, 5, 0.7f}, {0, 9, -2.0f}, {0, 0, 3.0f}};
    for (const Case& c : cases) {
        TurretRig r({0});
        const uint64_t t = turret_row(0);
        r.set_global(tw::kTurretsForce, c.force);
        r.set_global(tw::kTurretsWake, 5000);
        r.set_global(tw::kTurretsLevel, uint32_t(c.level));
        r.moby(t).rotation.z = f(c.heading);
        r.hero = {f(-8.0f), f(40.0f), f(31.0f), f(1.0f)};
        // The draws the shot makes, from the seed before the step.
        uint32_t s = r.level.seed;
        double j, T[3] = {-8.0, 40.0, 31.0};
        if (c.force != 0) {
            j = ps2_rand_float(s, f(-1.5f), f(0.3f)).to_host();
        } else {
            j = ps2_rand_signed(s, f(0.0f), f(0.5f)).to_host();
            T[2] = 32.0;  // the hero's second point, one above him
        }
        const int k = std::clamp(c.level - 3, 0, 5);
        const double spread = ps2_rand_float(s, f(-0.3f * float(k)), f(0.3f * float(k))).to_host();
        const double p[3] = {-8.0, 0.0, 31.0};  // the class has no joints: the turret's place
        const double a2 = std::atan2(j + T[2] + spread - p[2], std::hypot(T[0] - p[0], T[1] - p[1]));
        double a3 = double(c.heading) + M_PI / 2;
        if (a3 >= M_PI) a3 -= 2 * M_PI;
        r.step();
        ASSERT_EQ(r.shots().size(), 1u);
        const uint64_t shot = r.shots()[0];
        const Ps2Vec v = pvar_read_vec4(r.level.table, shot, 0);
        EXPECT_NEAR(v.x.to_host(), 1.3333334 * std::cos(a2) * std::cos(a3), 1e-5) << c.heading;
        EXPECT_NEAR(v.y.to_host(), 1.3333334 * std::cos(a2) * std::sin(a3), 1e-5) << c.heading;
        EXPECT_NEAR(v.z.to_host(), 1.3333334 * std::sin(a2), 1e-5) << c.heading;
        EXPECT_EQ(v.w.to_host(), 0.0f);
        EXPECT_EQ(pvar_read_u16(r.level.table, shot, 28), 150);
        EXPECT_EQ(r.moby(t).pvars.at(tb::kShotCooldown), 20);
        EXPECT_EQ(r.i16(t, tb::kShotTimer), 7 + std::clamp(c.level, 0, 11));
        EXPECT_EQ(r.i16(t, tb::kBurstTimer), 19);
    }
}

TEST(CarrierTurretFire, TheChargingSoundRepeatsWhileTheGunIsHot) {
    TurretRig r({0});
    const uint64_t t = turret_row(0);
    r.set_global(tw::kTurretsForce, 1);
    r.hero = {f(-8.0f), f(40.0f), f(31.0f), f(1.0f)};
    std::vector<int> at;
    for (int k = 0; k < 24; ++k) {
        const size_t before = r.sounds(turret_sound::kCharge, t);
        r.step();
        if (r.sounds(turret_sound::kCharge, t) != before) at.push_back(k);
    }
    // The first shot heats the gun; from the next tick the sound plays every
    // ninth tick, once a tick at most.
    ASSERT_GE(at.size(), 2u);
    EXPECT_EQ(at[0], 1);
    EXPECT_EQ(at[1], 10);
}

// The nine sparks of a shot against a plain model of their draws: three
// signed speeds, then the two colour draws, the frames' raw draw and the
// growth's (and the spawn's own step). Their first draw is found by trying
// the seeds after the step's start; all nine must then match.
TEST(CarrierTurretFire, TheMuzzleSparksFollowTheirDraws) {
    TurretRig r({0});
    r.set_global(tw::kTurretsForce, 1);
    r.hero = {f(-8.0f), f(40.0f), f(31.0f), f(1.0f)};
    const uint32_t start = r.level.seed;
    r.step();
    const std::vector<Type04Params>& got = r.level.rig->particles.type04;
    ASSERT_EQ(got.size(), 9u);
    const auto model = [](uint32_t s) {
        std::vector<Type04Params> out;
        for (int k = 0; k < 9; ++k) {
            Type04Params p;
            p.position = {f(-8.0f), f(0.0f), f(31.0f), f(1.0f)};
            p.velocity = {ps2_rand_signed(s, f(0.0f), f(0.028333336f)), ps2_rand_signed(s, f(0.0f), f(0.028333336f)),
                          ps2_rand_signed(s, f(0.0f), f(0.028333336f)), f(0.0f)};
            const uint32_t r1 = (rand_next(s) >> 16) & 0x7FFF, r2 = (rand_next(s) >> 16) & 0x7FFF;
            const uint32_t r3 = rand_next(s), r4 = (rand_next(s) >> 16) & 0x7FFF;
            rand_next(s);  // the spawn's
            p.colour_a = 0x7F006EAAu + r1 % 71 + (r2 % 91) * 256;
            p.colour_b = 0xFF;
            p.frames = int32_t((r3 >> 16) % 16) + 15;
            p.start_size = 55;
            p.growth = int16_t(180 + r4 % 91);
            p.blend_index = 1;
            out.push_back(p);
        }
        return out;
    };
    int matched = -1;
    uint32_t s = start;
    for (int k = 0; k < 40 && matched < 0; ++k, s = rand_step(s))
        if (model(s) == got) matched = k;
    EXPECT_GE(matched, 2) << "the aim's two draws come first";
}

// The damage smoke against a plain model: with health 4.5 the damage is 5,
// its half 2: five smoke particles (their rise 2 x 1.5 / 5 of the drawn
// speed), then three puffs, each request in turn.
TEST(CarrierTurretHits, TheSmokeParticlesMatchAPlainModel) {
    TurretRig r({0});
    r.record_type22 = true;
    const uint64_t t = turret_row(0);
    r.hero = {f(0.0f), f(500.0f), f(30.0f), f(1.0f)};
    r.set_f(t, tb::kHealth, 4.5f);
    uint32_t s = r.level.seed;
    r.step();
    const std::vector<Type22Request>& got = r.creature.type22;
    ASSERT_EQ(got.size(), 8u);
    const double x = -8.0, y = 0.0, z = 31.0;
    for (size_t k = 0; k < 8; ++k) {
        const bool smoke = k < 5;
        const double theta = ps2_rand_angle(s).to_host();
        const double rad = ps2_rand_float(s, f(0.1f), f(smoke ? 0.4f : 0.8f)).to_host();
        const int32_t life = smoke ? ps2_rand_range(s, 25, 55) : ps2_rand_range(s, 40, 70);
        const double u = smoke ? ps2_rand_float(s, f(0.008333334f), f(0.05f)).to_host()
                               : ps2_rand_float(s, f(0.0016666668f), f(0.0066666673f)).to_host();
        const double w = smoke ? ps2_rand_float(s, f(0.11666667f), f(0.28333336f)).to_host()
                               : ps2_rand_float(s, f(0.04f), f(0.091666669f)).to_host();
        const uint32_t g = smoke ? (rand_next(s) >> 16) & 0x7FFF : 0;
        rand_next(s);  // the spawn's
        const auto word = [&](size_t i) { return double(Ps2Float::from_bits(got[k].words[i]).to_host()); };
        // Single floats with the library's single sine and cosine, as the
        // routine computes them.
        const float th = static_cast<float>(theta), rf = static_cast<float>(rad), uf = static_cast<float>(u);
        EXPECT_EQ(word(0), double(static_cast<float>(x) + rf * std::cos(th))) << k;
        EXPECT_EQ(word(1), double(static_cast<float>(y) + rf * std::sin(th))) << k;
        EXPECT_NEAR(word(2), z + (smoke ? 0.7 : 0.0), 1e-5) << k;
        EXPECT_EQ(got[k].words[3], f(1.0f).bits) << k;
        EXPECT_EQ(word(4), double(uf * std::cos(th))) << k;
        EXPECT_EQ(word(5), double(uf * std::sin(th))) << k;
        if (smoke) {
            // In single floats, in the routine's order: (w x 2) x 1.5 / 5.
            EXPECT_EQ(word(6), double(static_cast<float>(w) * 2.0f * 1.5f / 5.0f)) << k;
        } else {
            EXPECT_EQ(word(6), w) << k;  // the drawn speed itself
        }
        EXPECT_EQ(got[k].words[7], 0u) << k;
        EXPECT_EQ(word(8), smoke ? 420000.0f : 504000.03f) << k;
        EXPECT_EQ(got[k].words[9], smoke ? 0x460A46AAu + 256 * (g % 136) : 0x460A1414u) << k;
        EXPECT_EQ(got[k].words[10], smoke ? 0x000A0A46u : 0x000A0A0Au) << k;
        EXPECT_EQ(got[k].words[11], uint32_t(life)) << k;
    }
    EXPECT_EQ(r.level.seed, s);
}

// The burst of a destroyed turret: 130 requests, each from its six draws.
TEST(CarrierTurretDetach, TheBurstMatchesAPlainModel) {
    TurretRig r({1});
    r.record_type22 = true;
    const uint64_t t = turret_row(1);
    r.set_global(tw::kTurretsForce, 1);
    r.hero = {f(0.0f), f(500.0f), f(30.0f), f(1.0f)};
    r.set_f(t, tb::kHealth, 1.0f);
    r.hit(t);
    const uint32_t start = r.level.seed;
    r.step();
    const std::vector<Type22Request>& got = r.creature.type22;
    ASSERT_EQ(got.size(), 130u);
    // The burst's draws follow the shot of this tick and the fall's three of
    // its part; find them by trying the seeds after the start, as the
    // sparks' test does.
    const auto model_first = [&](uint32_t s) {
        const double dz = ps2_rand_float(s, f(0.1f), f(0.5f)).to_host();
        const double theta = ps2_rand_angle(s).to_host();
        const double rad = ps2_rand_float(s, f(0.1f), f(0.8f)).to_host();
        const int32_t life = ps2_rand_range(s, 90, 180);
        const double u = ps2_rand_float(s, f(0.011666667f), f(0.025f)).to_host();
        const Ps2Float w = ps2_rand_float(s, f(0.016666668f), f(0.091666669f));
        const auto word = [&](size_t i) { return double(Ps2Float::from_bits(got[0].words[i]).to_host()); };
        return std::fabs(word(0) - (-4.0 + rad * std::cos(theta))) < 1e-5 &&
               std::fabs(word(1) - rad * std::sin(theta)) < 1e-5 && std::fabs(word(2) - (31.0 + dz)) < 1e-5 &&
               std::fabs(word(4) - u * std::cos(theta)) < 1e-7 && std::fabs(word(5) - u * std::sin(theta)) < 1e-7 &&
               got[0].words[6] == w.bits && got[0].words[11] == uint32_t(life);
    };
    int found = 0;
    for (uint32_t k = 0, q = start; k < 300; ++k, q = rand_step(q)) found += model_first(q) ? 1 : 0;
    EXPECT_EQ(found, 1);
    for (const Type22Request& q : got) {
        EXPECT_EQ(Ps2Float::from_bits(q.words[8]).to_host(), 420000.0f);
        EXPECT_EQ(q.words[9], 0x500A1414u);
        EXPECT_EQ(q.words[10], 0x000A0A0Au);
        EXPECT_EQ(q.words[7], 0u);
    }
}

TEST(CarrierTurretFire, TheFireDelayHoldsTheBurstBack) {
    TurretRig r({0});
    const uint64_t t = turret_row(0);
    r.set_global(tw::kTurretsForce, 1);
    r.hero = {f(-8.0f), f(40.0f), f(31.0f), f(1.0f)};
    pvar_write_u16(r.level.table, t, tb::kFireDelay, 3);
    for (int k = 0; k < 2; ++k) {
        r.step();
        EXPECT_TRUE(r.shots().empty()) << k;
    }
    r.step();  // the delay has run down on this tick
    EXPECT_EQ(r.shots().size(), 1u);
}

TEST(CarrierTurretFire, TheBurstEndsOnceTheSweepLeavesTheHero) {
    TurretRig r({0});
    r.set_global(tw::kTurretsForce, 1);
    r.hero = {f(-8.0f), f(40.0f), f(31.0f), f(1.0f)};
    size_t before = 0;
    int k = 0;
    for (; k < 200 && carrier_turret_yaw_gap(r.yaw(0), 0.0f) < 0.06981317f; ++k) {
        r.step();
        before = r.shots().size();
    }
    ASSERT_LT(k, 200);
    ASSERT_GT(before, 2u);
    // The last burst set on the tick before runs its 19 ticks out.
    std::vector<int> after;
    for (int n = 1; n <= 40; ++n) {
        r.step();
        if (r.shots().size() != before) after.push_back(n);
        before = r.shots().size();
    }
    ASSERT_FALSE(after.empty());
    EXPECT_LE(after.back(), 19);
    EXPECT_EQ(r.i16(turret_row(0), tb::kBurstTimer), 0);
}

// ---- Hits ---------------------------------------------------------------------

TEST(CarrierTurretHits, HitsOnTheTurretOrItsPartCostHealthOnlyWhenForced) {
    enum On { kTurret, kPart, kNone };
    struct Case {
        const char* name;
        uint32_t turret;
        On on;
        int32_t kind;
        uint64_t source_kind;
        uint32_t force, immune;
        int32_t cooldown;
        float health_after;
        uint32_t wake_after;
    };
    const Case cases[] = {
        {"own hit", 0, kTurret, 0x10000, 1, 1, 0, 0, 9.0f, 0},
        {"own hit, the other bit", 0, kTurret, 0x40000, 0, 1, 0, 0, 9.0f, 0},
        {"own hit of kind 2", 0, kTurret, 0x10000, 2, 1, 0, 0, 10.0f, 0},
        {"own hit without the bits", 0, kTurret, 0x20000, 1, 1, 0, 0, 10.0f, 0},
        {"part hit", 0, kPart, 0x10000, 1, 1, 0, 0, 9.8f, 0},
        {"carrier hit counts for turret 2", 2, kPart, 0x50000, 1, 1, 0, 0, 9.8f, 0},
        {"carrier hit does not count for turret 1", 1, kNone, 0x10000, 1, 1, 0, 0, 10.0f, 0},
        {"own hit, not forced: wakes", 0, kTurret, 0x10000, 1, 0, 0, 0, 10.0f, 4000},
        {"part hit, not forced: wakes", 3, kPart, 0x10000, 1, 0, 0, 0, 10.0f, 4000},
        {"immune", 0, kTurret, 0x10000, 1, 1, 1, 0, 10.0f, 0},
        {"cooling down", 0, kTurret, 0x10000, 1, 1, 0, 2, 10.0f, 0},
        {"cooldown of 1 has run out", 0, kTurret, 0x10000, 1, 1, 0, 1, 9.0f, 0},
    };
    for (const Case& c : cases) {
        TurretRig r({c.turret});
        const uint64_t t = turret_row(c.turret);
        r.hero = {f(0.0f), f(500.0f), f(30.0f), f(1.0f)};  // far: never fires
        r.set_global(tw::kTurretsForce, c.force);
        r.set_global(tw::kTurretsImmune, c.immune);
        r.set_u32(t, tb::kHitCooldown, uint32_t(c.cooldown));
        const uint32_t part = kTurretAssociatedPart[c.turret];
        const uint64_t part_row =
            part == 17 ? kCarrier : uint64_t(pvar_read_u32(r.level.table, kCarrier, cb::part_moby(part)));
        uint64_t hit_row = c.on == kTurret ? t : part_row;
        if (c.on == kNone) hit_row = kCarrier;
        r.hit(hit_row, c.kind, c.source_kind);
        r.step();
        EXPECT_FLOAT_EQ(r.word(t, tb::kHealth), c.health_after) << c.name;
        EXPECT_EQ(r.global(tw::kTurretsWake), c.wake_after) << c.name;
        const bool counted = c.health_after < 10.0f;
        const uint32_t cooldown = counted ? 20u : uint32_t(std::max(c.cooldown - 1, 0));
        EXPECT_EQ(pvar_read_u32(r.level.table, t, tb::kHitCooldown), cooldown) << c.name;
        if (c.immune == 0 && c.cooldown < 2) {
            EXPECT_EQ(r.moby(t).damage_slot, 255) << c.name;
            EXPECT_EQ(r.moby(part_row).damage_slot, 255) << c.name;
        } else {
            EXPECT_EQ(r.moby(hit_row).damage_slot, 3) << c.name;
        }
    }
}

TEST(CarrierTurretHits, AMissingPartEndsTheHitStepWithTheTurretsSlotKept) {
    TurretRig r({0});
    r.set_global(tw::kTurretsForce, 1);
    r.hero = {f(0.0f), f(500.0f), f(30.0f), f(1.0f)};
    r.set_u32(kCarrier, cb::part_moby(1), 0xFFFFFFFFu);
    // An entry of another moby in the turret's slot: not the turret's hit.
    r.hit(kCarrier);
    r.moby(turret_row(0)).damage_slot = 3;
    r.step();
    EXPECT_EQ(r.moby(turret_row(0)).damage_slot, 3);
    EXPECT_EQ(r.word(turret_row(0), tb::kHealth), 10.0f);
}

// The turret's own entry that does not count, with its part missing (so the
// step ends before the slot is let go at its end): an entry without the hit
// bits is let go at once, one of kind 2 with them stays.
TEST(CarrierTurretHits, AnOwnEntryThatDoesNotCountIsLetGoOnlyWithoutTheHitBits) {
    struct Case {
        const char* name;
        int32_t kind;
        uint64_t source_kind;
        uint8_t slot_after;
    };
    const Case cases[] = {
        {"without the bits", 0x20000, 1, 255},
        {"the bits, kind 2", 0x10000, 2, 3},
        {"the other bit, kind 2", 0x40000, 2, 3},
    };
    for (const Case& c : cases) {
        TurretRig r({0});
        r.set_global(tw::kTurretsForce, 1);
        r.hero = {f(0.0f), f(500.0f), f(30.0f), f(1.0f)};
        r.set_u32(kCarrier, cb::part_moby(1), 0xFFFFFFFFu);
        r.hit(turret_row(0), c.kind, c.source_kind);
        r.step();
        EXPECT_EQ(r.moby(turret_row(0)).damage_slot, c.slot_after) << c.name;
        EXPECT_EQ(r.word(turret_row(0), tb::kHealth), 10.0f) << c.name;
    }
}

// The puffs sit at the turret's own height word, bit for bit (a negative
// zero stays negative); the smoke rises 0.7 above it.
TEST(CarrierTurretHits, ThePuffsKeepTheTurretsHeightWord) {
    for (const uint32_t z : {f(31.0f).bits, 0x80000000u, 0u, f(-2.5f).bits}) {
        TurretRig r({0});
        r.record_type22 = true;
        const uint64_t t = turret_row(0);
        r.hero = {f(0.0f), f(500.0f), f(30.0f), f(1.0f)};
        r.set_f(t, tb::kHealth, 8.0f);  // three smokes, three puffs
        r.moby(t).position.z = Ps2Float::from_bits(z);
        r.step();
        const std::vector<Type22Request>& got = r.creature.type22;
        ASSERT_EQ(got.size(), 6u);
        const float zf = Ps2Float::from_bits(z).to_host();
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(got[k].words[2], f(zf + 0.7f).bits) << z << " smoke " << k;
        for (size_t k = 3; k < 6; ++k) EXPECT_EQ(got[k].words[2], z) << z << " puff " << k;
    }
}

TEST(CarrierTurretHits, TheSmokeOfADamagedTurretDrawsInOrder) {
    struct Case {
        float health;
        int smokes;  // damage smoke particles before the three puffs
    };
    const Case cases[] = {{9.5f, 3}, {8.0f, 3}, {7.0f, 4}, {4.5f, 5}, {0.5f, 7}, {10.0f, 0}, {0.0f, 0}, {-1.0f, 0}};
    for (const Case& c : cases) {
        TurretRig r({0});
        r.with_particles = false;
        r.hero = {f(0.0f), f(500.0f), f(30.0f), f(1.0f)};
        r.set_f(turret_row(0), tb::kHealth, c.health);
        const uint32_t before = r.level.seed;
        r.step();
        const int puffs = c.smokes == 0 ? 0 : 3;
        EXPECT_EQ(r.particles(22), uint64_t(c.smokes + puffs)) << c.health;
        // Six draws a smoke particle and five a puff, one more each for the
        // spawn without a particle system.
        EXPECT_EQ(r.level.seed, rand_steps(before, 7 * c.smokes + 6 * puffs)) << c.health;
    }
}

// ---- Destruction -----------------------------------------------------------------

TEST(CarrierTurretDetach, ADestroyedTurretIsHiddenAndSendsItsPartFalling) {
    for (uint32_t i = 0; i < 5; ++i) {
        TurretRig r;
        const uint64_t t = turret_row(i);
        r.set_global(tw::kTurretsForce, 1);
        r.hero = {f(0.0f), f(500.0f), f(30.0f), f(1.0f)};
        r.set_f(t, tb::kHealth, 1.0f);
        r.hit(t);
        r.step();
        EXPECT_EQ(r.hit_points(), 80) << i;
        EXPECT_EQ(r.sounds(turret_sound::kDestroyed, t), 1u) << i;
        EXPECT_EQ(r.moby(t).flags & 0x41, 0x41) << i;
        EXPECT_EQ(r.moby(t).kept_in_grid, 0) << i;
        EXPECT_EQ(r.particles(22), 130u) << i;
        const uint32_t c = kTurretAssociatedPart[i];
        if (c == 17) {
            EXPECT_EQ(r.global(0x1FB688 + 4 * 17), 1u) << i;
        } else {
            const uint64_t row = std::find_if(kOtherParts.begin(), kOtherParts.end(),
                                              [c](const auto& p) { return p.first == c; })->second;
            EXPECT_EQ(r.global(0x1FB688 + 4 * c), row) << i;
            EXPECT_EQ(pvar_read_u32(r.level.table, kCarrier, cb::part_moby(c)), 0xFFFFFFFFu) << i;
            // The fall has begun: the part dropped by its first speed.
            EXPECT_LT(r.moby(row).position.z.to_host(), 30.0f) << i;
        }
        // Turret 4 also lets its escort go.
        EXPECT_EQ(r.global(0x1FB688 + 4 * 5), i == 4 ? 11u : 0u) << i;
        EXPECT_EQ(pvar_read_u32(r.level.table, kCarrier, cb::part_moby(5)), i == 4 ? 0xFFFFFFFFu : 11u) << i;
        // A destroyed turret still aims, but neither fires nor smokes.
        r.hero = {f(-8.0f + 4.0f * float(i)), f(40.0f), f(31.0f), f(1.0f)};
        r.hit(t);
        const float angle = r.word(t, 64);
        const size_t shots = r.shots().size();
        r.step();
        EXPECT_NE(r.word(t, 64), angle) << i;
        EXPECT_EQ(r.shots().size(), shots) << i;
        EXPECT_EQ(r.particles(22), 130u) << i;
        EXPECT_EQ(r.hit_points(), 80) << i;
        EXPECT_EQ(r.moby(t).damage_slot, 3) << i;
    }
}

// Turret 4's end lets go every escort among parts 0 to 16, the first part
// included, but not an escort that is gone nor a part of another class.
TEST(CarrierTurretDetach, TheFourthTurretLetsGoEveryEscortFromTheFirstPart) {
    TurretRig r;
    const uint64_t t = turret_row(4);
    struct Extra {
        uint32_t part;
        uint64_t row;
        uint16_t class_id;
        uint8_t state;
        bool released;
    };
    const Extra extras[] = {
        {0, 12, kCarrierEscortClass, 1, true},
        {8, 13, kCarrierEscortClass, 1, true},
        {7, 14, kCarrierEscortClass, moby_state::kRemovedStatic, false},
        {6, 15, 1275, 1, false},
    };
    for (const Extra& e : extras) {
        r.place(e.row, e.class_id, {5.0f, 5.0f, 30.0f});
        r.moby(e.row).state = e.state;
        r.set_u32(kCarrier, cb::part_moby(e.part), uint32_t(e.row));
    }
    r.set_global(tw::kTurretsForce, 1);
    r.hero = {f(0.0f), f(500.0f), f(30.0f), f(1.0f)};
    r.set_f(t, tb::kHealth, 1.0f);
    r.hit(t);
    r.step();
    ASSERT_EQ(r.hit_points(), 80);
    for (const Extra& e : extras) {
        EXPECT_EQ(r.global(0x1FB688 + 4 * e.part), e.released ? uint32_t(e.row) : 0u) << e.part;
        EXPECT_EQ(pvar_read_u32(r.level.table, kCarrier, cb::part_moby(e.part)),
                  e.released ? 0xFFFFFFFFu : uint32_t(e.row))
            << e.part;
    }
}

TEST(CarrierTurretDetach, TheLastTurretEndsTheCarrier) {
    struct Case {
        int16_t hit_points;
        uint32_t immune;
        bool hit;
        int16_t left;
        bool ends;
    };
    const Case cases[] = {{20, 0, true, 0, true},  {15, 0, true, 0, true}, {21, 0, true, 1, false},
                          {0, 0, false, 0, true},  {0, 1, false, 0, false}, {-3, 0, false, -3, true},
                          {20, 1, true, 20, false}};
    for (const Case& c : cases) {
        TurretRig r({3});
        const uint64_t t = turret_row(3);
        r.set_global(tw::kTurretsForce, 1);
        r.set_global(tw::kTurretsImmune, c.immune);
        r.hero = {f(0.0f), f(500.0f), f(30.0f), f(1.0f)};
        pvar_write_u16(r.level.table, kCarrier, cb::kHitPoints, uint16_t(c.hit_points));
        r.set_f(t, tb::kHealth, 0.2f);
        // Destroyed by a hit on its part.
        if (c.hit) r.hit(pvar_read_u32(r.level.table, kCarrier, cb::part_moby(10)));
        r.moby(kCarrier).template_byte = 7;
        r.step();
        EXPECT_EQ(r.hit_points(), c.left) << c.hit_points;
        EXPECT_EQ(r.moby(kCarrier).state, c.ends ? 4 : 1) << c.hit_points;
        EXPECT_EQ(r.moby(kCarrier).template_byte, c.ends ? 0 : 7) << c.hit_points;
        EXPECT_EQ(r.global(tw::kTurretsBeaten), c.ends ? 1u : 0u) << c.hit_points;
        // Out of hit points, the part is not sent falling.
        EXPECT_EQ(r.global(0x1FB688 + 4 * 10), c.hit && c.immune == 0 && c.left > 0 ? 9u : 0u) << c.hit_points;
    }
}

// ---- The carrier ------------------------------------------------------------------

TEST(CarrierTurrets, ACarrierBlockShorterThanItsHitPointsDoesNothing) {
    for (const uint64_t length : {uint64_t{0}, uint64_t{128}, uint64_t{1533}, uint64_t{1534}}) {
        TurretRig r;
        r.set_global(tw::kTurretsForce, 1);
        r.moby(kCarrier).pvars.resize(length);
        for (uint32_t i = 0; i < 5; ++i) r.moby(turret_row(i)).pvars.assign(128, 0);
        const MobyArray before = r.level.table;
        const auto globals = r.level.game.console_globals;
        const uint32_t seed = r.level.seed;
        r.step();
        if (length < 1534) {
            EXPECT_TRUE(r.level.table.records == before.records) << length;
            EXPECT_EQ(r.level.game.console_globals, globals) << length;
            EXPECT_EQ(r.level.seed, seed) << length;
            EXPECT_TRUE(r.shots().empty()) << length;
        } else {
            for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(r.moby(turret_row(i)).pvars.size(), tb::kLength) << length;
            EXPECT_EQ(r.moby(kCarrier).state, 1) << length;
        }
    }
}

TEST(CarrierTurrets, TurretsOutsideThePartsOrWithoutAMobyAreSkipped) {
    struct Case {
        uint32_t part;
        uint32_t moby;
        uint8_t state;  // of row 30
    };
    constexpr uint32_t kFirstRowPastTheTable = 0xFFFFFFFEu;
    const Case cases[] = {{17, 2, 1},
                          {0xFFFFFFFFu, 2, 1},
                          {12, 0xFFFFFFFFu, 1},
                          {12, 10000, 1},
                          {12, kFirstRowPastTheTable, 1},
                          {12, 30, moby_state::kFree},
                          {12, 30, moby_state::kRemoved},
                          {12, 30, moby_state::kRemovedStatic}};
    for (const Case& c : cases) {
        TurretRig r(std::vector<uint32_t>{});
        r.set_u32(kCarrier, cb::turret_part(0), c.part);
        const uint32_t moby = c.moby == kFirstRowPastTheTable ? uint32_t(r.level.table.size()) : c.moby;
        if (c.part < 17) r.set_u32(kCarrier, cb::part_moby(c.part), moby);
        // Past the part records: the word a part 17 would name.
        r.set_u32(kCarrier, cb::part_moby(17), 2);
        r.moby(30).state = c.state;
        r.moby(2).pvars.assign(4, 0);
        r.step();
        EXPECT_EQ(r.moby(2).pvars.size(), 4u) << c.part << " " << c.moby;
        EXPECT_LT(r.moby(30).pvars.size(), tb::kLength) << int(c.state);
    }
    // A dormant moby (not updated, but there) is a turret.
    TurretRig r(std::vector<uint32_t>{});
    r.set_u32(kCarrier, cb::turret_part(0), 12);
    r.set_u32(kCarrier, cb::part_moby(12), 30);
    r.moby(30).state = moby_state::kDormant;
    r.step();
    EXPECT_EQ(r.moby(30).pvars.size(), tb::kLength);
}

TEST(RererCarrier, TheSetUpArmsTheTurretsThenTheyStepEveryTick) {
    TurretRig r;
    for (uint32_t i = 0; i < 5; ++i) r.moby(turret_row(i)).pvars.assign(16, 0);
    r.moby(kCarrier).state = rerer_carrier_state::kSetUp;
    r.moby(kCarrier).pvars.resize(1540);
    pvar_write_u16(r.level.table, kCarrier, cb::kHitPoints, 0);
    r.set_global(0x1FB688 + 4 * 3, 77);
    r.set_global(tw::kTurretsBeaten, 5);
    // A turret slot naming part 17 (past the records) arms nothing, though
    // the word where its row would be names row 20.
    r.set_u32(kCarrier, cb::turret_part(4), 17);
    r.set_u32(kCarrier, cb::part_moby(17), 20);
    r.moby(20).pvars.assign(16, 0);
    // The carrier's group is not finished (the neutral table counts every
    // group as finished).
    const LevelGroupRecords groups;
    ServicesContext ctx = r.context();
    ctx.level_groups = &groups;
    rerer_carrier_update(ctx, kCarrier);
    EXPECT_EQ(r.moby(kCarrier).pvars.size(), kRererCarrierBlock);
    EXPECT_EQ(r.hit_points(), 100);
    EXPECT_EQ(r.moby(kCarrier).state, rerer_carrier_state::kWaiting);
    EXPECT_EQ(r.global(0x1FB688 + 4 * 3), 0u);
    EXPECT_EQ(r.global(tw::kTurretsBeaten), 0u);
    EXPECT_EQ(r.global(falling_slots::kFirstBlock), 0xBF800000u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.moby(turret_row(i)).pvars.size(), tb::kLength) << i;
        EXPECT_EQ(r.word(turret_row(i), tb::kHealth), 10.0f) << i;
    }
    EXPECT_EQ(r.moby(turret_row(4)).pvars.size(), 16u);
    EXPECT_EQ(r.moby(20).pvars.size(), 16u);
    // Holding: the counter rises a tick and the turrets aim.
    // Without a path set-up put it at the origin: back at the hero's height.
    r.moby(kCarrier).state = rerer_carrier_state::kHolding;
    r.moby(kCarrier).position = {f(0.0f), f(0.0f), f(30.0f), f(1.0f)};
    for (int k = 0; k < 3; ++k) {
        ServicesContext c2 = r.context();
        c2.level_groups = &groups;
        rerer_carrier_update(c2, kCarrier);
    }
    EXPECT_EQ(r.global(tw::kTurretsWake), 3u);
    EXPECT_NE(r.word(turret_row(0), 64), 0.0f);
}

TEST(RererCarrier, TheRegistryRowRunsTheCarrier) {
    EXPECT_EQ(kUnitRows[581].name, "U407 1274");
    EXPECT_EQ(unit_routines()[581], &rerer_carrier_update);
}

// Random carrier and turret blocks, globals and hero places, 16 ticks:
// nothing may stop the program.
TEST(CarrierTurrets, FuzzedBlocksAndWordsRunWithoutAStop) {
    std::mt19937 gen(205);
    for (int round = 0; round < 200; ++round) {
        TurretRig r;
        r.with_particles = round % 3 != 0;
        for (uint32_t i = 0; i < 5; ++i) {
            std::vector<uint8_t>& b = r.moby(turret_row(i)).pvars;
            b.resize(gen() % 200);
            for (uint8_t& x : b) x = uint8_t(gen());
        }
        std::vector<uint8_t>& c = r.moby(kCarrier).pvars;
        for (int k = 0; k < 64; ++k) c[gen() % c.size()] = uint8_t(gen());
        for (uint32_t i = 0; i < 5; ++i)
            if (gen() % 4 == 0) r.set_u32(kCarrier, cb::turret_part(i), uint32_t(gen()));
        for (uint32_t a : {tw::kTurretsForce, tw::kTurretsImmune, tw::kTurretsLevel, tw::kTurretsWake})
            r.set_global(a, gen() % 2 ? uint32_t(gen()) : 0u);
        r.hero = {f(float(int(gen() % 200) - 100)), f(float(int(gen() % 200) - 100)), f(float(gen() % 60)), f(1.0f)};
        for (int t = 0; t < 16; ++t) {
            if (gen() % 3 == 0) r.hit(turret_row(gen() % 5), int32_t(gen()), gen() % 3);
            r.step();
        }
    }
}

// ---- Headless ----------------------------------------------------------------

// The carrier with its five turrets: the hero walks up, the turrets wake,
// sweep and fire; later the force word is raised and hits rain on turrets
// and parts until every turret is destroyed and the carrier ends.
struct TurretField : TurretRig {
    TurretField() {
        level.seed = 0xCA881E5u;
        set_global(tw::kTurretsLevel, 4);
        moby(kCarrier).rotation.z = f(3.054326f);
        moby(kCarrier).state = rerer_carrier_state::kHolding;
    }
    // The carrier's holding as its turrets see it, without its bob, turn
    // and attached mobys: the wake counter and the turrets' step; beaten,
    // the falling parts alone.
    void hold(ServicesContext& ctx) {
        if (moby(kCarrier).state == rerer_carrier_state::kBeaten) {
            level_global_sync(ctx, kCarrier);
            return;
        }
        uint32_t& wake = level.game.console_globals[tw::kTurretsWake];
        ++wake;
        carrier_turrets_step(ctx, kCarrier);
    }
    void tick(uint64_t t) {
        const float k = float(t);
        hero = {f(60.0f * host::cos_f32(k * 0.004f)), f(120.0f - 0.1f * k), f(31.0f + host::sin_f32(k * 0.01f)),
                f(1.0f)};
        if (t == 900) set_global(tw::kTurretsForce, 1);
        if (t >= 300 && t % 7 == 0) {
            const uint32_t i = uint32_t(t / 7) % 5;
            const uint32_t part = kTurretAssociatedPart[i];
            const int32_t m = part == 17 ? int32_t(kCarrier)
                                         : int32_t(pvar_read_u32(level.table, kCarrier, cb::part_moby(part)));
            if ((t / 7) % 2 == 0) hit(turret_row(i));
            else if (m >= 0) hit(uint64_t(m), 0x40000, 0);
        }
        ServicesContext ctx = context();
        hold(ctx);
        // The shots are not flown here: each one ends 30 ticks after it was made.
        for (uint64_t r : shots())
            if (pvar_read_u16(level.table, r, 30) == 0) despawn_moby(ctx, r);
            else pvar_write_u16(level.table, r, 30, uint16_t(std::min<int>(pvar_read_u16(level.table, r, 30), 31) - 1));
        level.seed = ctx.seed;
    }
};

auto turret_build = [] { return std::make_unique<TurretField>(); };
auto turret_tick = [](std::unique_ptr<TurretField>& f, uint64_t t) { f->tick(t); };
auto turret_digest = [](Digest& d, const std::unique_ptr<TurretField>& f) {
    d.add(f->level.seed);
    for (const MobyRecord& m : f->level.table.records)
        d.add(m.state, m.position, m.rotation, m.pvars, m.flags, m.kept_in_grid, m.damage_slot);
    for (const auto& [address, value] : f->level.game.console_globals) d.add(address, value);
    d.add(f->level.game.sound_requests.size());
    for (const auto& [type, n] : f->level.game.particle_types.counts) d.add(type, n);
};

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kTurretGoldens[] = {
    {"CarrierTurrets", 1800, 0x05dc2e842eb4b5ef,
     {0x124c5e6f0a2aeccd, 0x21171ee1de6c84fa, 0xed20ccbcc85ca919, 0xe2ea56d042dca16c, 0xc3cbf059dd15fb2f,
      0x823992ae059ad5d0, 0x81f7b368774b8317, 0x04c402f02b174a8a, 0xbea7102a037aec5a, 0x53db78d6ee284355,
      0xe92659b8bfa3d273, 0x86d2c5a928d0c158, 0xd6f1f3741ba64dfd, 0xbdf0098b780d3129, 0x80c56aa53aff3a69,
      0x4fa433998e4ca15e, 0xc5c9c5bb6e6005df, 0xd7db7ec0b71ca46a, 0x721f9602a62da311, 0xcfe89eaf15f3505c,
      0x08a9030bca505cae, 0x293a34710819a458, 0xb90c1947d99f0b7f, 0x4ce3760f65e3c0a9, 0xd4eb031365a0c66f,
      0x91368f801f6495ac, 0x05c9c0381e4a635b, 0xf17d4bb88dfa0826, 0x234855eaf763bbcd, 0x234855eaf763bbcd,
      0x234855eaf763bbcd}},
};

TEST(CarrierTurretsHeadless, FiveTurretsRunRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(turret_build, turret_tick, turret_digest, 1800);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(turret_build, turret_tick, turret_digest, 1800)));
    EXPECT_TRUE(test::matches_golden(kTurretGoldens, "CarrierTurrets", digests));
    TurretField f;
    size_t shots_before_force = 0;
    for (uint64_t t = 0; t < 1800; ++t) {
        f.tick(t);
        if (t == 899) shots_before_force = f.particles(4) / 9;
    }
    EXPECT_GT(shots_before_force, 0u);
    EXPECT_GT(f.particles(4) / 9, shots_before_force);
    EXPECT_EQ(f.moby(kCarrier).state, 4);
    EXPECT_EQ(f.hit_points(), 0);
    EXPECT_EQ(f.global(tw::kTurretsBeaten), 1u);
}

}  // namespace
}  // namespace qz::game
