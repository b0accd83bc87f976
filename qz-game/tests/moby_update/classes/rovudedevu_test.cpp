// The Rovudedevu: the 35-tick fire rate and the dry fire, the muzzle
// light's levels over its 15 ticks, the draws of the blast and of the
// trailing smoke, the target search (ahead, the cone of the gold weapon,
// a target already homed on, the close range), the missile's spawn and its
// handler row; and a headless run pinned to its digests.
#include <gtest/gtest.h>

#include <cmath>

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/hero/rovudedevu/rovudedevu.hpp"
#include "qz-game/src/hero/rovudedevu/rovudedevu_missile.hpp"
#include "qz-game/src/hero/guns/shot_spawns.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/item_rig.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game::test {
namespace {

constexpr uint16_t kRvTargetClass = 500;

// A target of kind 5 with a header at byte 4: aim height 1.0, radius byte.
MobyRecord rv_target(float x, float y, float z, uint8_t radius = 0) {
    MobyRecord m;
    m.state = 1;
    m.flags = 0x1020;
    m.class_id = kRvTargetClass;
    m.always_active = 1;
    m.position = {rf(x), rf(y), rf(z), {}};
    m.pvars.assign(40, 0);
    m.pvars[0] = 4;
    m.pvars[4 + 10] = radius;
    const uint32_t bits = Ps2Float::from_host(1.0f).bits;
    for (int i = 0; i < 4; ++i) m.pvars[static_cast<size_t>(4 + 16 + i)] = static_cast<uint8_t>(bits >> (8 * i));
    return m;
}

// Spawns missiles (and nothing else) into new rows; a new light is slot 2.
RecordingGameServices rv_services() {
    RecordingGameServices rv;
    rv.spawn_rule = [](MobyArray& table, uint16_t class_id, uint64_t frame) {
        if (class_id != kRovudedevuMissileClass) return SpawnedMoby{};
        return spawn_appended(1, {})(table, class_id, frame);
    };
    rv.light_answer = 2;
    return rv;
}

// The hero at (10, 20, 30) facing +x with the Rovudedevu drawn and ten missiles.
struct RvRig : ItemRig {
    RecordingGameServices rv = rv_services();
    RvRig() {
        hero.position = {rf(10), rf(20), rf(30), {}};
        hero.held_item_id = kRovudedevuItem;
        hero.held_item_tag = 2;
        hero.attack_button_mask = pad::kCircle;
        hero.rotation_matrix[0] = {rf(1), {}, {}, {}};
        hero.rotation_matrix[1] = {{}, rf(1), {}, {}};
        hero.rotation_matrix[2] = {{}, {}, rf(1), {}};
        // The aim frame the item-use layers lay out from it.
        hero.equipment.aim.aim_rows = {hero.rotation_matrix[0], hero.rotation_matrix[1], hero.rotation_matrix[2]};
        HeldItem m;
        m.held_item_class = 200;
        m.held_item_position = {rf(10.5f), rf(20), rf(31)};
        m.held_item_rows = {Ps2Vec{rf(1), {}, {}, {}}, Ps2Vec{{}, rf(1), {}, {}}, Ps2Vec{{}, {}, rf(1), {}}};
        hero.held_item = m;
        hero.equipment.held_frames = 30;
        hero.equipment.ammo_limited[kRovudedevuItem] = 1;
        hero.item_counts[kRovudedevuItem] = 10;
        mobys.records.resize(1);
        mobys.records[0].position = {rf(10), rf(20), rf(30), {}};
        mobys.records[0].state = 1;
        rv.categories = {{kRvTargetClass, 5}};
    }
    void step(bool held) {
        pad.buttons = held ? pad::kCircle : 0;
        rovudedevu_handler(hero, mobys, tick(), rv, seed);
        ++frame;
    }
};

// Another item drawn (the dispatch's stop of the items not held): the
// muzzle light is freed, its countdown and the trailing smoke end; while the
// Rovudedevu is held nothing changes.
TEST(Rovudedevu, DrawingAnotherItemPutsTheLightOut) {
    struct Case {
        const char* what;
        uint32_t held;
        uint32_t slot;
        std::vector<uint32_t> freed;
        bool cleared;
    };
    const Case cases[] = {
        {"another item, lit", 15, 3, {3}, true},
        {"another item, no light", 15, 0xffffffffu, {}, true},
        {"the Rovudedevu held", kRovudedevuItem, 3, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RvRig r;
        NoShotSpawns shots;
        SilentGunSounds sounds;
        GunItemHandlers handlers(shots, sounds);
        r.hero.held_item_id = c.held;
        RovudedevuState& s = r.hero.equipment.rovudedevu;
        s.light_slot = c.slot;
        s.light_countdown = 9;
        s.smoke_ticks = 4;
        s.fire_delay = 20;
        handlers.stop_items_not_held(r.hero, r.rv);
        EXPECT_EQ(r.rv.freed(), c.freed);
        EXPECT_EQ(s.light_slot, c.cleared ? 0xffffffffu : c.slot);
        EXPECT_EQ(s.light_countdown, c.cleared ? 0 : 9);
        EXPECT_EQ(s.smoke_ticks, c.cleared ? 0 : 4);
        EXPECT_EQ(s.fire_delay, 20) << "the launcher's delay runs on";
    }
}

TEST(Rovudedevu, HoldingFireShootsEvery35Ticks) {
    RvRig r;
    std::vector<int> shots;
    for (int t = 0; t < 80; ++t) {
        const size_t before = r.rv.spawned_rows().size();
        r.step(true);
        if (r.rv.spawned_rows().size() != before) shots.push_back(t);
    }
    EXPECT_EQ(shots, (std::vector<int>{0, 35, 70}));
    EXPECT_EQ(r.hero.item_counts[kRovudedevuItem], 7);
    EXPECT_EQ(r.hero.equipment.shots[kRovudedevuItem], 3);
}

// The recoil of a shot: the recoil sequence from a standstill (phase 0) or
// walking slowly, else the hold pose, which the hero core's item step begins.
TEST(Rovudedevu, TheShotRecoilsOrAsksForTheHoldPose) {
    struct Case {
        uint32_t state, phase;
        float stick;
        bool recoil;
    };
    const Case cases[] = {{1, 0, 1.0f, true}, {2, 3, 0.5f, true}, {2, 3, 0.7f, false}, {1, 3, 0.1f, false}};
    for (const Case& c : cases) {
        RvRig r;
        r.hero.state = c.state;
        r.hero.state_phase = c.phase;
        r.hero.stick_magnitude = rf(c.stick);
        r.step(true);
        ASSERT_EQ(r.rv.spawned_rows().size(), 1u);
        EXPECT_EQ(r.hero.anim_request, c.recoil ? 1u : 0u) << c.state << " " << c.phase << " " << c.stick;
        if (c.recoil) {
            EXPECT_EQ(r.hero.anim_request_seq, 54);
        }
        EXPECT_EQ(r.hero.item_pose_begin_request, c.recoil ? 0 : 1);
    }
}

TEST(Rovudedevu, AnEmptyLauncherClicksEvery35TicksAndSpendsNothing) {
    RvRig r;
    r.hero.item_counts[kRovudedevuItem] = 0;
    for (int t = 0; t < 71; ++t) r.step(true);
    EXPECT_TRUE(r.rv.spawned_rows().empty());
    EXPECT_EQ(r.hero.equipment.trigger_sounds, (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(r.hero.item_counts[kRovudedevuItem], 0);
    // An id without limited ammunition never runs dry.
    RvRig u;
    u.hero.equipment.ammo_limited[kRovudedevuItem] = 0;
    u.hero.item_counts[kRovudedevuItem] = 0;
    u.step(true);
    EXPECT_EQ(u.rv.spawned_rows().size(), 1u);
}

TEST(Rovudedevu, TheMuzzleLightRisesThenFallsOver15Ticks) {
    const float want[] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f};
    for (int i = 0; i < 15; ++i) EXPECT_NEAR(rovudedevu_light_level(15 - i), want[i], 1e-6f) << i;
    RvRig r;
    r.hero.equipment.rovudedevu.light_slot = 5;  // left from before: the first tick forgets it
    r.step(true);
    for (int t = 0; t < 16; ++t) r.step(false);
    const std::vector<EffectPayload> lights = r.rv.light_payloads();
    ASSERT_EQ(lights.size(), 15u);
    EXPECT_EQ(r.rv.effect_kinds().front(), 'n');
    EXPECT_EQ(r.rv.effect_kinds().back(), 'f');
    for (size_t i = 0; i < 15; ++i) {
        EXPECT_NEAR(Ps2Float::from_bits(lights[i][0]).to_host(), want[i], 1e-6f) << i;
        EXPECT_NEAR(Ps2Float::from_bits(lights[i][1]).to_host(), 0.8f * want[i], 1e-6f) << i;
        EXPECT_FLOAT_EQ(Ps2Float::from_bits(lights[i][7]).to_host(), 7.0f);
    }
    EXPECT_EQ(r.hero.equipment.rovudedevu.light_slot, 0xffffffffu);
}

TEST(Rovudedevu, DrawsOfTheBlastAndTheTrailingSmoke) {
    RvRig r;
    std::vector<int> steps;
    std::vector<size_t> requests;
    for (int t = 0; t < 8; ++t) {
        const uint32_t before = r.seed;
        const size_t n = r.hero.effect_requests.size();
        r.step(t == 0);
        steps.push_back(steps_between(before, r.seed));
        requests.push_back(r.hero.effect_requests.size() - n);
    }
    // The shot: 24 puffs of 6 draws and 6 sparks of 4; then five ticks of
    // two puffs and a spark, 3 draws each.
    EXPECT_EQ(steps, (std::vector<int>{168, 9, 9, 9, 9, 9, 0, 0}));
    EXPECT_EQ(requests, (std::vector<size_t>{30, 3, 3, 3, 3, 3, 0, 0}));
    EXPECT_EQ(r.hero.effect_requests[0].kind, 13u);
    EXPECT_EQ(r.hero.effect_requests[24].kind, 14u);
    const MissileSmokeRequest* p = r.hero.effect_requests[0].as<MissileSmokeRequest>();
    ASSERT_NE(p, nullptr);
    EXPECT_GE(p->lifetime, 30u);
    EXPECT_LE(p->lifetime, 90u);
    EXPECT_EQ(p->alpha, 30);
    // In the first-person view there is no blast.
    RvRig f;
    f.hero.state = 30;
    f.hero.equipment.aim.cinematic_aim = 1;
    const uint32_t before = f.seed;
    f.step(true);
    EXPECT_EQ(f.rv.spawned_rows().size(), 1u);
    EXPECT_EQ(steps_between(before, f.seed), 0);
}

// The trailing smoke's three requests after a shot: the first puff rises
// along the model's second row, the second puff and the spark leave along
// the hero's displacement, each at a speed drawn between 0.01 and 0.06, and
// each carries part of the hero's motion and displacement. The expected
// values are worked out in double precision from the same draws.
TEST(Rovudedevu, TheTrailingSmokeSpeedsAndWhatItCarries) {
    RvRig r;
    r.hero.equipment.rovudedevu.smoke_ticks = 1;
    r.hero.velocity = {rf(0.1f), rf(-0.2f), rf(0.5f), {}};
    r.hero.frame_displacement = {rf(0.3f), rf(0.4f), rf(-0.25f), {}};
    uint32_t s = r.seed;
    const auto speed = [&s] { return double{ps2_rand_float(s, rf(0.01f), rf(0.06f)).to_host()}; };
    const auto skip = [&s](int n) {
        for (int i = 0; i < n; ++i) rand_next(s);
    };
    const double u1 = speed();
    skip(2);  // the first puff's spin and spin seed
    const double u2 = speed();
    skip(2);
    const double u3 = speed();
    skip(2);  // the spark's lifetime and seed byte
    r.step(false);
    ASSERT_EQ(r.hero.effect_requests.size(), 3u);
    const double mx = 0.1, my = -0.2, dx = 0.3, dy = 0.4;
    const double ax = 0.6, ay = 0.8;  // (0.7 d) normalised
    struct Want {
        double x, y;
    };
    const Want want[] = {{0.7 * mx + 0.7 * dx, u1 + 0.7 * my + 0.7 * dy},
                         {ax * u2 + 0.7 * mx + 0.7 * dx, ay * u2 + 0.7 * my + 0.7 * dy},
                         {ax * u3 + 0.55 * mx + 0.55 * dx, ay * u3 + 0.55 * my + 0.55 * dy}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        HeroVec3 v{};
        if (i < 2) {
            const MissileSmokeRequest* p = r.hero.effect_requests[i].as<MissileSmokeRequest>();
            ASSERT_NE(p, nullptr);
            v = p->velocity;
        } else {
            const ImpactSparkRequest* p = r.hero.effect_requests[i].as<ImpactSparkRequest>();
            ASSERT_NE(p, nullptr);
            v = p->velocity;
        }
        EXPECT_NEAR(v[0].to_host(), want[i].x, 1e-6);
        EXPECT_NEAR(v[1].to_host(), want[i].y, 1e-6);
        EXPECT_EQ(v[2].to_host(), 0.0f);
    }
    EXPECT_EQ(s, r.seed) << "the three requests' draws are the tick's only ones";
}

const auto kRvClear = [](const RvVec&) { return true; };

TEST(RovudedevuSearch, PicksTheTargetAheadAndLocksIt) {
    MobyArray mobys;
    mobys.records = {MobyRecord{}, rv_target(30, 20, 30), rv_target(20, 40, 30)};
    const std::vector<uint64_t> targets{1, 2};
    const std::vector<TargetClassEntry> classes{{kRvTargetClass, 1, 5}};
    const RovudedevuAim a = rovudedevu_target_search(mobys, targets, classes, {10, 20, 31}, 0.0f, 0.0f, 0.0f,
                                                     {10, 20, 30}, 0.17453292f, 0.0f, kRvClear);
    ASSERT_TRUE(a.target);
    EXPECT_EQ(*a.target, 1u);
    ASSERT_TRUE(a.lock);
    EXPECT_EQ(*a.lock, 1u);
    EXPECT_NEAR(a.best, 20.0f, 1e-3f);
    EXPECT_NEAR(a.yaw, 0.0f, 1e-5f);
}

TEST(RovudedevuSearch, TheGoldConeIs50Degrees) {
    MobyArray mobys;
    // 30 degrees off the aim, 20 away.
    mobys.records = {MobyRecord{}, rv_target(10 + 20 * std::cos(0.5235988f), 20 + 20 * std::sin(0.5235988f), 30)};
    const std::vector<uint64_t> targets{1};
    const std::vector<TargetClassEntry> classes{{kRvTargetClass, 1, 5}};
    const auto search = [&](float cone) {
        return rovudedevu_target_search(mobys, targets, classes, {10, 20, 31}, 0.0f, 0.0f, 0.0f, {10, 20, 30}, cone,
                                        0.0f, kRvClear);
    };
    EXPECT_FALSE(search(0.17453292f).target);
    EXPECT_TRUE(search(0.17453292f + 0.6981317f).target);
    // A wide target widens the cone by its radius, but not from inside it.
    mobys.records[1] = rv_target(10 + 20 * std::cos(0.2617994f), 20 + 20 * std::sin(0.2617994f), 30, 40);
    EXPECT_TRUE(search(0.17453292f).target);
    // Without the target flag (0x20) it has no header, so no radius.
    mobys.records[1].flags = 0x1000;
    EXPECT_FALSE(search(0.17453292f).target);
    mobys.records[1] = rv_target(10 + 3 * std::cos(0.5235988f), 20 + 3 * std::sin(0.5235988f), 30, 40);
    EXPECT_FALSE(search(0.17453292f).target);
}

TEST(RovudedevuSearch, SkipsWhatItCannotTake) {
    struct Case {
        const char* name;
        void (*spoil)(MobyRecord&);
    };
    const Case cases[] = {
        {"stopped", [](MobyRecord& m) { m.state = 128; }},
        {"no flag 0x1000", [](MobyRecord& m) { m.flags = 0x20; }},
        {"not targetable", [](MobyRecord& m) { m.always_active = 0; }},
        {"another class", [](MobyRecord& m) { m.class_id = 501; }},
    };
    const std::vector<uint64_t> targets{1, 7};
    const std::vector<TargetClassEntry> classes{{kRvTargetClass, 1, 5}};
    for (const Case& c : cases) {
        MobyArray mobys;
        mobys.records = {MobyRecord{}, rv_target(30, 20, 30)};
        c.spoil(mobys.records[1]);
        const RovudedevuAim a = rovudedevu_target_search(mobys, targets, classes, {10, 20, 31}, 0.0f, 0.0f, 0.0f,
                                                         {10, 20, 30}, 0.17453292f, 0.0f, kRvClear);
        EXPECT_FALSE(a.target) << c.name;
    }
    // A blocked line of sight, and a target a missile already homes on.
    MobyArray mobys;
    mobys.records = {MobyRecord{}, rv_target(30, 20, 30)};
    EXPECT_FALSE(rovudedevu_target_search(mobys, targets, classes, {10, 20, 31}, 0.0f, 0.0f, 0.0f, {10, 20, 30},
                                          0.17453292f, 0.0f, [](const RvVec&) { return false; })
                     .target);
    MobyRecord missile;
    missile.class_id = kRovudedevuMissileClass;
    missile.state = 1;
    missile.pvars.assign(31, 0);
    missile.pvars[24] = 2;  // homing on row 1, but its block is too short to say so
    mobys.records.push_back(missile);
    EXPECT_TRUE(rovudedevu_target_search(mobys, targets, classes, {10, 20, 31}, 0.0f, 0.0f, 0.0f, {10, 20, 30},
                                         0.17453292f, 0.0f, kRvClear)
                    .lock);
    mobys.records.back().pvars.assign(32, 0);
    mobys.records.back().pvars[24] = 2;
    const RovudedevuAim a = rovudedevu_target_search(mobys, targets, classes, {10, 20, 31}, 0.0f, 0.0f, 0.0f,
                                                     {10, 20, 30}, 0.17453292f, 0.0f, kRvClear);
    EXPECT_TRUE(a.target);
    EXPECT_FALSE(a.lock);
}

TEST(RovudedevuSearch, ATargetCloseAheadIsTakenAtOnce) {
    MobyArray mobys;
    mobys.records = {MobyRecord{}, rv_target(20, 20, 30), rv_target(11.5f, 21.0f, 30)};
    const std::vector<uint64_t> targets{1, 2};
    const std::vector<TargetClassEntry> classes{{kRvTargetClass, 1, 5}};
    const RovudedevuAim a = rovudedevu_target_search(mobys, targets, classes, {10, 20, 31}, 0.0f, 0.0f, 0.0f,
                                                     {10, 20, 30}, 0.17453292f, 0.0f, kRvClear);
    ASSERT_TRUE(a.target);
    EXPECT_EQ(*a.target, 2u);
    ASSERT_TRUE(a.lock);
    EXPECT_EQ(*a.lock, 1u);  // the earlier candidate stays the lock
}

// The close range's facing test wraps the difference past pi: facing 3.0
// with a target at heading -3.0 is 0.28 off, and taken.
TEST(RovudedevuSearch, TheCloseRangeFacingWrapsAroundPi) {
    MobyArray mobys;
    mobys.records = {MobyRecord{}, rv_target(10 + 2 * std::cos(-3.0f), 20 + 2 * std::sin(-3.0f), 30)};
    const std::vector<uint64_t> targets{1};
    const std::vector<TargetClassEntry> classes{{kRvTargetClass, 1, 5}};
    const RovudedevuAim a = rovudedevu_target_search(mobys, targets, classes, {10, 20, 31}, 0.0f, 0.0f, 3.0f,
                                                     {10, 20, 30}, 0.17453292f, 0.0f, kRvClear);
    ASSERT_TRUE(a.target);
    EXPECT_EQ(*a.target, 1u);
    EXPECT_NEAR(a.yaw, -3.0f, 1e-5f);
}

// A running lock is dropped when its moby stops (state 128 and up) or its
// row leaves the table; the timer's last tick drops it too.
TEST(Rovudedevu, TheLockTimerAndItsMoby) {
    struct Case {
        const char* what;
        uint8_t state;
        uint64_t moby;
        int32_t timer;
        uint64_t kind_after;
    };
    const Case cases[] = {
        {"running", 127, 1, 5, 1}, {"stopped", 128, 1, 5, 0}, {"row past the table", 1, 2, 5, 0},
        {"last tick", 1, 1, 1, 0}, {"timer out", 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RvRig r;
        r.mobys.records.push_back(rv_target(30, 20, 30));
        r.mobys.records[1].state = c.state;
        RovudedevuState& s = r.hero.equipment.rovudedevu;
        s.lock_kind = 1;
        s.lock_moby = c.moby;
        s.lock_timer = c.timer;
        r.step(false);
        EXPECT_EQ(s.lock_kind, c.kind_after);
    }
}

TEST(RovudedevuMissile, SpawnsHomingOnTheLockedTarget) {
    RvRig r;
    r.mobys.records.push_back(rv_target(30, 20, 30));
    r.mobys.records[1].pvars[4 + 12] = 30;  // a top speed of 0.5
    rovudedevu_missile_launch(r.mobys, r.tick(), r.rv, 0.1f, -0.2f, 1.0f, 0.3f, 0.4f, {11, 20, 31}, 1, 1, r.hero);
    ASSERT_EQ(r.rv.spawned_rows().size(), 1u);
    const MobyRecord& m = r.mobys.records[r.rv.spawned_rows()[0]];
    ASSERT_EQ(m.pvars.size(), 128u);
    const auto u32 = [&](size_t o) {
        return uint32_t{m.pvars[o]} | uint32_t{m.pvars[o + 1]} << 8 | uint32_t{m.pvars[o + 2]} << 16 |
               uint32_t{m.pvars[o + 3]} << 24;
    };
    const auto f32 = [&](size_t o) { return Ps2Float::from_bits(u32(o)).to_host(); };
    EXPECT_EQ(u32(missile_field::kOwner), 1u);
    EXPECT_EQ(u32(missile_field::kLife), 300u);
    EXPECT_EQ(u32(missile_field::kTarget), 2u);
    EXPECT_FLOAT_EQ(f32(missile_field::kYaw), 0.1f);
    EXPECT_FLOAT_EQ(f32(missile_field::kPitch), -0.2f);
    EXPECT_FLOAT_EQ(f32(missile_field::kAimPoint), 30.0f);
    EXPECT_FLOAT_EQ(f32(missile_field::kAimPoint + 4), 20.0f);
    EXPECT_FLOAT_EQ(f32(missile_field::kAimPoint + 8), 31.0f);
    EXPECT_EQ(u32(missile_field::kAimPoint + 12), 0u);
    EXPECT_FLOAT_EQ(f32(missile_field::kAimHeight), 1.0f);
    EXPECT_EQ(u32(missile_field::kSpeed), 0x3de38e39u);  // 0.11111111
    EXPECT_FLOAT_EQ(f32(missile_field::kTopSpeed), 0.5f);
    EXPECT_FLOAT_EQ(f32(missile_field::kRange), 140.0f);
    EXPECT_EQ(u32(missile_field::kAimKnown), 1u);
    EXPECT_EQ(u32(missile_field::kCarryLeft), 15u | 15u << 16) << "a still hero: 15 ticks of carry";
    EXPECT_NE(r.mobys.records[1].pvars[4 + 30] & 0x80, 0);
    EXPECT_FLOAT_EQ(m.rotation.y.to_host(), 0.4f);
    EXPECT_FLOAT_EQ(m.rotation.z.to_host(), 0.3f);
    EXPECT_FLOAT_EQ(m.position.x.to_host(), 11.0f);
    EXPECT_EQ(m.scene_state, 0);
    EXPECT_EQ(m.activation_distance, 255);
    EXPECT_EQ(m.spawn_mark, 255) << "seen by the view test out to 255";
}

TEST(RovudedevuMissile, WithoutALockItFliesOnTheDefaults) {
    RvRig r;
    rovudedevu_missile_launch(r.mobys, r.tick(), r.rv, 0.0f, 0.0f, 0.75f, 0.0f, 0.0f, {11, 20, 31}, 0, 0, r.hero);
    const MobyRecord& m = r.mobys.records[r.rv.spawned_rows().at(0)];
    const auto u32 = [&](size_t o) {
        return uint32_t{m.pvars[o]} | uint32_t{m.pvars[o + 1]} << 8 | uint32_t{m.pvars[o + 2]} << 16 |
               uint32_t{m.pvars[o + 3]} << 24;
    };
    EXPECT_EQ(u32(missile_field::kTarget), 0u);
    for (size_t o = 0; o < 16; o += 4) EXPECT_EQ(u32(missile_field::kAimPoint + o), 0u) << o;
    EXPECT_EQ(u32(missile_field::kAimHeight), 0u);
    EXPECT_EQ(u32(missile_field::kTopSpeed), 0x3eaaaaabu);  // a third
    EXPECT_EQ(u32(missile_field::kRange), 0x428c0000u);     // 70
    EXPECT_EQ(u32(missile_field::kAimKnown), 1u);
}

// The hero's speed at the launch sets how long the missile carries his
// velocity: 60 ticks above 0.0016666668 a tick, else 15.
TEST(RovudedevuMissile, TheHerosSpeedSetsTheCarryTicks) {
    struct Case {
        float vx, vz;
        uint16_t ticks;
    };
    const Case cases[] = {{0.0f, 0.0f, 15}, {0.0016f, 0.0f, 15}, {0.0017f, 0.0f, 60}, {0.0f, -0.5f, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vx + c.vz);
        RvRig r;
        r.hero.velocity = {rf(c.vx), {}, rf(c.vz), {}};
        rovudedevu_missile_launch(r.mobys, r.tick(), r.rv, 0.0f, 0.0f, 0.75f, 0.0f, 0.0f, {11, 20, 31}, 0, 0, r.hero);
        const MobyRecord& m = r.mobys.records[r.rv.spawned_rows().at(0)];
        const auto u16 = [&](size_t o) { return static_cast<uint16_t>(m.pvars[o] | m.pvars[o + 1] << 8); };
        EXPECT_EQ(u16(missile_field::kCarryLeft), c.ticks);
        EXPECT_EQ(u16(missile_field::kCarryTotal), c.ticks);
    }
}

// The locked target's header gives the missile its known aim point (byte
// 11 zero), its top speed (byte 12 / 60, a third when 0) and its range (140
// above a third, else 70), and is marked homed on (bit 7 of byte 30) when
// its block is long enough; an even lock kind or a row outside the table
// is no lock, and the defaults stand.
TEST(RovudedevuMissile, TheTargetsHeaderSetsTheHomingOfTheSpawn) {
    struct Case {
        const char* what;
        uint8_t byte11, byte12;
        size_t block;
        uint16_t flags;
        uint64_t kind, moby;
        uint32_t target;
        uint8_t mode;
        float turn, speed;
        bool marked;
    };
    const Case cases[] = {
        {"fast turn", 0, 30, 40, 0x1020, 1, 1, 2, 1, 0.5f, 140.0f, true},
        {"byte 11 set", 3, 30, 40, 0x1020, 1, 1, 2, 0, 0.5f, 140.0f, true},
        {"turn of a third", 0, 20, 40, 0x1020, 1, 1, 2, 1, 1.0f / 3.0f, 70.0f, true},
        {"no turn byte", 0, 0, 40, 0x1020, 1, 1, 2, 1, 1.0f / 3.0f, 70.0f, true},
        {"slow turn", 0, 6, 40, 0x1020, 1, 1, 2, 1, 0.1f, 70.0f, true},
        {"block just long enough", 0, 30, 36, 0x1020, 1, 1, 2, 1, 0.5f, 140.0f, true},
        // The header is read once 20 bytes of it exist; the lock byte needs 32.
        {"block short of the lock byte", 0, 30, 35, 0x1020, 1, 1, 2, 1, 0.5f, 140.0f, false},
        {"block just long enough to read", 3, 30, 24, 0x1020, 1, 1, 2, 0, 0.5f, 140.0f, false},
        {"block short of the header", 3, 30, 23, 0x1020, 1, 1, 2, 1, 1.0f / 3.0f, 70.0f, false},
        {"no target flag", 3, 30, 40, 0x1000, 1, 1, 2, 1, 1.0f / 3.0f, 70.0f, false},
        {"lock kind 3", 0, 30, 40, 0x1020, 3, 1, 2, 1, 0.5f, 140.0f, true},
        {"lock kind 2", 3, 30, 40, 0x1020, 2, 1, 0, 1, 1.0f / 3.0f, 70.0f, false},
        // Rows 0 hero, 1 target, 2 the missile: 3 is just past the table.
        {"row just past the table", 3, 30, 40, 0x1020, 1, 3, 0, 1, 1.0f / 3.0f, 70.0f, false},
        {"row far outside the table", 3, 30, 40, 0x1020, 1, 9, 0, 1, 1.0f / 3.0f, 70.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RvRig r;
        r.mobys.records.push_back(rv_target(30, 20, 30));
        MobyRecord& t = r.mobys.records[1];
        t.pvars.resize(c.block);
        t.flags = c.flags;
        t.pvars[4 + 11] = c.byte11;
        t.pvars[4 + 12] = c.byte12;
        if (t.pvars.size() > 34) t.pvars[34] = 0x05;  // the mark keeps the byte's other bits
        rovudedevu_missile_launch(r.mobys, r.tick(), r.rv, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, {11, 20, 31}, c.kind, c.moby,
                                  r.hero);
        ASSERT_EQ(r.rv.spawned_rows().size(), 1u);
        const MobyRecord& m = r.mobys.records[r.rv.spawned_rows()[0]];
        const auto u32 = [&](size_t o) {
            return uint32_t{m.pvars[o]} | uint32_t{m.pvars[o + 1]} << 8 | uint32_t{m.pvars[o + 2]} << 16 |
                   uint32_t{m.pvars[o + 3]} << 24;
        };
        EXPECT_EQ(u32(missile_field::kTarget), c.target);
        EXPECT_EQ(u32(missile_field::kAimKnown), c.mode);
        EXPECT_FLOAT_EQ(Ps2Float::from_bits(u32(missile_field::kTopSpeed)).to_host(), c.turn);
        EXPECT_FLOAT_EQ(Ps2Float::from_bits(u32(missile_field::kRange)).to_host(), c.speed);
        if (c.target != 0) {
            EXPECT_FLOAT_EQ(Ps2Float::from_bits(u32(missile_field::kAimPoint)).to_host(), 30.0f);
            EXPECT_FLOAT_EQ(Ps2Float::from_bits(u32(missile_field::kAimPoint + 8)).to_host(), 30.5f);
        }
        const bool marked = t.pvars.size() > 34 && (t.pvars[34] & 0x80) != 0;
        EXPECT_EQ(marked, c.marked);
        if (t.pvars.size() > 34) {
            EXPECT_EQ(t.pvars[34] & 0x7f, 0x05);
        }
    }
}

// A missile whose way out from the hero's moby is blocked starts at the
// hit point with its detonate byte set; the query runs from the hero's moby,
// ignoring it.
TEST(RovudedevuMissile, ABlockedWayOutStartsTheMissileAtTheHit) {
    struct Case {
        const char* what;
        bool blocked;
        float x;
        uint8_t impact;
    };
    // A query answers no hit with 2 or -1.
    const Case cases[] = {{"clear", false, 11.0f, 0}, {"blocked", true, 10.5f, 1}, {"clear, -1", false, 11.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RvRig r;
        if (c.blocked) {
            r.rv.line_answer.kind = 1;
            r.rv.line_answer.point = {rf(10.5f), rf(20), rf(30.5f), {}};
        } else if (c.what[5] == ',') {
            r.rv.line_answer.kind = ~uint64_t{0};
            r.rv.line_answer.point = {rf(10.5f), rf(20), rf(30.5f), {}};
        }
        rovudedevu_missile_launch(r.mobys, r.tick(), r.rv, 0.0f, 0.0f, 0.75f, 0.0f, 0.0f, {11, 20, 31}, 0, 0, r.hero);
        ASSERT_EQ(r.rv.spawned_rows().size(), 1u);
        const MobyRecord& m = r.mobys.records[r.rv.spawned_rows()[0]];
        EXPECT_FLOAT_EQ(m.position.x.to_host(), c.x);
        EXPECT_EQ(m.scene_state, c.impact);
        ASSERT_EQ(r.rv.count('s'), 1u);
        const RecordingGameServices::Query& q = r.rv.queries.back();
        EXPECT_FLOAT_EQ(q.from.x.to_host(), 10.0f);
        EXPECT_FLOAT_EQ(q.to.x.to_host(), 11.0f);
        EXPECT_EQ(q.flags, 0u);
        EXPECT_EQ(q.mode, 1u);
    }
}

// The launch doubles the missile's size, lays its matrix out from its
// rotation at the launch point and answers 1; without a firer the wall
// check runs from the launch point itself; a failed spawn answers 0.
TEST(RovudedevuMissile, TheLaunchDoublesTheSizeAndBuildsTheMatrix) {
    RvRig r;
    ASSERT_EQ(rovudedevu_missile_launch(r.mobys, r.tick(), r.rv, 0.0f, 0.0f, 0.75f, 0.6f, -0.3f, {11, 20, 31}, 0, 0,
                                        r.hero),
              1);
    ASSERT_EQ(r.rv.spawned_rows().size(), 1u);
    const MobyRecord& m = r.mobys.records[r.rv.spawned_rows()[0]];
    EXPECT_EQ(m.scale.to_host(), MobyRecord{}.scale.to_host() * 2.0f);
    const Ps2Mat4 rows = matrix_from_euler_ps2({Ps2Float{}, rf(-0.3f), rf(0.6f)});
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m.matrix[4 * i].bits, rows[i].x.bits) << i;
        EXPECT_EQ(m.matrix[4 * i + 1].bits, rows[i].y.bits) << i;
        EXPECT_EQ(m.matrix[4 * i + 2].bits, rows[i].z.bits) << i;
    }
    EXPECT_EQ(m.matrix[12].to_host(), 11.0f);
    EXPECT_EQ(m.matrix[13].to_host(), 20.0f);
    EXPECT_EQ(m.matrix[14].to_host(), 31.0f);

    RvRig lone;
    ItemTickInfo tick = lone.tick();
    tick.env.hero_row = 99;
    rovudedevu_missile_launch(lone.mobys, tick, lone.rv, 0.0f, 0.0f, 0.75f, 0.0f, 0.0f, {11, 20, 31}, 0, 0, lone.hero);
    ASSERT_EQ(lone.rv.count('s'), 1u);
    EXPECT_FLOAT_EQ(lone.rv.queries.back().from.x.to_host(), 11.0f) << "from the launch point itself";

    RvRig none;
    RecordingGameServices refusing;
    EXPECT_EQ(rovudedevu_missile_launch(none.mobys, none.tick(), refusing, 0.0f, 0.0f, 0.75f, 0.0f, 0.0f, {11, 20, 31},
                                        0, 0, none.hero),
              0);
    EXPECT_EQ(none.mobys.records.size(), 1u);
}

TEST(Rovudedevu, AFirstPersonLockAimsAtItsOwnHeight) {
    RvRig r;
    r.mobys.records.push_back(rv_target(30, 20, 30));
    r.hero.state = 30;
    r.hero.equipment.aim.cinematic_aim = 1;
    RovudedevuState& s = r.hero.equipment.rovudedevu;
    s.lock_kind = 1;
    s.lock_moby = 1;
    s.lock_timer = 10;
    s.lock_height = 2.0f;
    r.step(true);
    ASSERT_EQ(r.rv.spawned_rows().size(), 1u);
    const MobyRecord& m = r.mobys.records[r.rv.spawned_rows()[0]];
    const uint32_t z = uint32_t{m.pvars[missile_field::kAimPoint + 8]} |
                       uint32_t{m.pvars[missile_field::kAimPoint + 9]} << 8 |
                       uint32_t{m.pvars[missile_field::kAimPoint + 10]} << 16 |
                       uint32_t{m.pvars[missile_field::kAimPoint + 11]} << 24;
    EXPECT_FLOAT_EQ(Ps2Float::from_bits(z).to_host(), 32.0f);
    EXPECT_EQ(m.pvars[missile_field::kTarget], 2);
}

// While the upper body aims (outside state 30) the missile flies and faces
// along the held model's yaw at the torso's pitch.
TEST(Rovudedevu, TheUpperBodysAimTakesTheModelsYawAndItsOwnPitch) {
    struct Case {
        const char* what;
        uint8_t torso;
        uint32_t state;
        float yaw, pitch;
    };
    const Case cases[] = {
        {"torso aim", 1, 0, 0.5f, -0.2f},
        {"torso aim in state 30", 1, 30, 0.0f, 0.0f},
        {"no torso aim", 0, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RvRig r;
        const float co = std::cos(0.5f), si = std::sin(0.5f);
        r.hero.held_item->held_item_rows = {Ps2Vec{rf(co), rf(si), {}, {}}, Ps2Vec{rf(-si), rf(co), {}, {}},
                                            Ps2Vec{{}, {}, rf(1), {}}};
        r.hero.equipment.aim.torso_aim_active = c.torso;
        r.hero.equipment.aim.torso_aim_pitch = rf(-0.2f);
        r.hero.state = c.state;
        r.step(true);
        ASSERT_EQ(r.rv.spawned_rows().size(), 1u);
        const MobyRecord& m = r.mobys.records[r.rv.spawned_rows()[0]];
        const auto f32 = [&](size_t o) {
            return Ps2Float::from_bits(uint32_t{m.pvars[o]} | uint32_t{m.pvars[o + 1]} << 8 |
                                       uint32_t{m.pvars[o + 2]} << 16 | uint32_t{m.pvars[o + 3]} << 24)
                .to_host();
        };
        EXPECT_NEAR(f32(missile_field::kYaw), c.yaw, 1e-5f);
        EXPECT_NEAR(f32(missile_field::kPitch), c.pitch, 1e-5f);
        EXPECT_NEAR(m.rotation.z.to_host(), c.yaw, 1e-5f);
        EXPECT_NEAR(m.rotation.y.to_host(), c.pitch, 1e-5f);
    }
}

// The shot's target search looks from the camera: behind the hero room's
// wall (x 120, z 9..17) a target is not locked while the level is known.
TEST(Rovudedevu, TheLevelBetweenTheCameraAndATargetKeepsItUnlocked) {
    const CollisionWorld world{hero_room_level()};
    struct Case {
        const char* what;
        float target_x;
        bool with_world;
        bool locked;
    };
    const Case cases[] = {
        {"behind the wall", 124, true, false},
        {"before the wall", 119.5f, true, true},
        {"behind the wall, no level", 124, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RvRig r;
        r.hero.position = {rf(115), rf(102), rf(11), {}};
        r.hero.held_item->held_item_position = {rf(116), rf(102), rf(12)};
        r.mobys.records[0].position = r.hero.position;
        r.mobys.records.push_back(rv_target(c.target_x, 102, 11));
        r.pad.buttons = pad::kCircle;
        ItemTickInfo t = r.tick();
        t.env.camera_eye = {rf(114), rf(102), rf(12.5f)};
        t.env.target_rows = std::vector<uint64_t>{1};
        if (c.with_world) t.env.world = &world;
        rovudedevu_handler(r.hero, r.mobys, t, r.rv, r.seed);
        ASSERT_EQ(r.rv.spawned_rows().size(), 1u);
        const RovudedevuState& s = r.hero.equipment.rovudedevu;
        EXPECT_EQ(s.lock_kind, c.locked ? 1u : 0u);
        if (c.locked) {
            EXPECT_EQ(s.lock_moby, 1u);
        }
    }
}

// A first-person shot takes the camera's position and rows when the tick
// has them: the lock query and the sights along the camera's first row,
// the missile from beside the camera when its third row is there too; with
// no camera it leaves from the hero along the aim rows, with no lock query,
// no sights and no line-of-sight test in the target search.
TEST(Rovudedevu, AFirstPersonShotWithoutTheCameraLeavesFromTheHero) {
    struct Case {
        const char* what;
        bool camera, row_c;
        float x, y, z, yaw;
        size_t queries, sights;
    };
    // Eye (14, 20, 31), first row +y, third row +z: 0.75 along +y, 0.3 down,
    // and 0.15 along -(z x y) = +x.
    const Case cases[] = {
        {"camera and third row", true, true, 14.15f, 20.75f, 30.7f, 1.5707964f, 2, 1},
        {"camera without the third row", true, false, 10, 20, 30, 1.5707964f, 2, 1},
        {"no camera", false, true, 10, 20, 30, 0.0f, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RvRig r;
        r.hero.state = 30;
        r.hero.equipment.aim.cinematic_aim = 1;
        r.pad.buttons = pad::kCircle;
        ItemTickInfo t = r.tick();
        t.env.camera_eye = {rf(14), rf(20), rf(31)};
        t.env.camera_rows = {Ps2Vec{{}, rf(1), {}, {}}, Ps2Vec{rf(-1), {}, {}, {}}, Ps2Vec{{}, {}, rf(1), {}}};
        t.env.camera_present = c.camera;
        t.env.camera_row_c_present = c.row_c;
        rovudedevu_handler(r.hero, r.mobys, t, r.rv, r.seed);
        ASSERT_EQ(r.rv.spawned_rows().size(), 1u);
        const MobyRecord& m = r.mobys.records[r.rv.spawned_rows()[0]];
        EXPECT_NEAR(m.position.x.to_host(), c.x, 1e-5f);
        EXPECT_NEAR(m.position.y.to_host(), c.y, 1e-5f);
        EXPECT_NEAR(m.position.z.to_host(), c.z, 1e-5f);
        EXPECT_NEAR(m.rotation.z.to_host(), c.yaw, 1e-5f);
        EXPECT_EQ(r.rv.count('s'), c.queries);
        EXPECT_EQ(r.hero.hit_list.size(), c.sights);
    }
    // Third person: no camera, no sight test; a target behind the wall is
    // locked all the same.
    const CollisionWorld world{hero_room_level()};
    RvRig r;
    r.hero.position = {rf(115), rf(102), rf(11), {}};
    r.hero.held_item->held_item_position = {rf(116), rf(102), rf(12)};
    r.mobys.records[0].position = r.hero.position;
    r.mobys.records.push_back(rv_target(124, 102, 11));
    r.pad.buttons = pad::kCircle;
    ItemTickInfo t = r.tick();
    t.env.camera_eye = {rf(114), rf(102), rf(12.5f)};
    t.env.target_rows = std::vector<uint64_t>{1};
    t.env.world = &world;
    t.env.camera_present = false;
    rovudedevu_handler(r.hero, r.mobys, t, r.rv, r.seed);
    EXPECT_EQ(r.hero.equipment.rovudedevu.lock_kind, 1u);
}

TEST(Rovudedevu, IsTheHandlerOfRow11) {
    RvRig r;
    NoShotSpawns shots;
    SilentGunSounds sounds;
    GunItemHandlers handlers(shots, sounds);
    r.pad.buttons = pad::kCircle;
    handlers.run_handler(kRovudedevuItem, r.hero, r.mobys, r.anim, r.tick(), r.rv, r.seed);
    EXPECT_EQ(r.rv.spawned_rows().size(), 1u);
    EXPECT_EQ(r.hero.equipment.rovudedevu.fire_delay, 35);
}

// ---- Headless -------------------------------------------------------------------------

const GoldenDigests kRovudedevuGoldens[] = {
    {"RovudedevuRun.FiresAtTwoTargets", 120, 0x29af5770c6328173,
     {0x42069d8c06a8ec97, 0xe0dee82cfc382836, 0xbe2c2fd0b168a931}},
};

// Fire held 100 ticks with a target straight ahead and one 12 degrees off
// it: three shots, the first locked on the target ahead, the next ones
// aimed at it but not locked again while the first homes on it.
std::vector<uint64_t> rv_headless(std::vector<uint32_t>* homing = nullptr) {
    RvRig r;
    r.mobys.records.push_back(rv_target(30, 20, 30));
    r.mobys.records.push_back(rv_target(25, 23, 30));
    std::vector<uint64_t> rows{1, 2};
    std::vector<uint64_t> out;
    for (int t = 0; t < 120; ++t) {
        r.pad.buttons = t < 100 ? pad::kCircle : 0;
        ItemTickInfo info = r.tick();
        info.env.target_rows = rows;
        rovudedevu_handler(r.hero, r.mobys, info, r.rv, r.seed);
        ++r.frame;
        Digest d;
        d.add(r.hero.equipment, r.seed, r.hero.effect_requests, r.rv.spawned_rows(), r.rv.light_payloads().size());
        for (uint64_t s : r.rv.spawned_rows()) d.add(r.mobys.records[s].pvars, r.mobys.records[s].position);
        out.push_back(d.finish());
    }
    if (homing)
        for (uint64_t m : r.rv.spawned_rows()) homing->push_back(r.mobys.records[m].pvars[missile_field::kTarget]);
    return out;
}

TEST(RovudedevuRun, TwoRunsAgreeAndMatchTheirPins) {
    std::vector<uint32_t> homing;
    const std::vector<uint64_t> first = rv_headless(&homing);
    EXPECT_EQ(first, rv_headless());
    EXPECT_EQ(homing, (std::vector<uint32_t>{2, 0, 0}));
    EXPECT_GT(distinct_digests(first), 60u);
    EXPECT_TRUE(matches_golden(kRovudedevuGoldens, "RovudedevuRun.FiresAtTwoTargets", first));
}

}  // namespace
}  // namespace qz::game::test
