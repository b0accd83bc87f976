// The Roridev: the input that starts its pose, the handler's rate of fire,
// ammunition, lock-on, reticles, muzzle sparks (their draws replayed by a
// plain model), release and hum; the shared muzzle point and class copy;
// and a headless run of the hero drawing it and firing at a target.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "qz-game/src/hero/aim_frame.hpp"
#include "qz-game/src/hero/attack_input.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/items/item_table.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/tests/support/item_rig.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game::test {
namespace {

struct RecordingShots final : ShotSpawns {
    std::vector<BlasterShot> shots;
    void blaster_shot_spawn(HeroRecord&, MobyArray&, const ItemTickInfo&, GameServices&, uint32_t&,
                            const BlasterShot& shot) override {
        shots.push_back(shot);
    }
};

struct RecordingHum final : GunSounds {
    struct Call {
        char what;  // 's' start, 'u' update, 'x' stop
        int32_t voice;
        GunPoint at;
        float volume;
    };
    std::vector<Call> calls;
    int32_t next_voice = 7;
    int32_t hum_start(const GunPoint& at, float volume) override {
        calls.push_back({'s', next_voice, at, volume});
        return next_voice;
    }
    void hum_update(int32_t voice, const GunPoint& at, float volume) override { calls.push_back({'u', voice, at, volume}); }
    void hum_stop(int32_t voice) override { calls.push_back({'x', voice, {}, 0.0f}); }
};

// A target moby with flags 0x1000 and 0x20, a target block at byte 4 whose
// aim height is `height` and whose radius byte is `radius`.
MobyRecord roridev_target(float x, float y, float z, float height, uint8_t radius) {
    MobyRecord m;
    m.state = 1;
    m.flags = 0x1020;
    m.position = {rf(x), rf(y), rf(z), {}};
    m.pvars.assign(40, 0);
    m.pvars[0] = 4;
    m.pvars[4 + 10] = radius;
    const uint32_t bits = Ps2Float::from_host(height).bits;
    for (int i = 0; i < 4; ++i) m.pvars[static_cast<size_t>(4 + 16 + i)] = static_cast<uint8_t>(bits >> (8 * i));
    return m;
}

// The hero holding the Roridev in use, its model past the draw (sequence 1),
// aiming along +x from his position (10, 20, 30).
struct RoridevRig : ItemRig {
    RecordingShots shots;
    RecordingHum hum;
    RoridevRig() {
        hero.position = {rf(10), rf(20), rf(30), {}};
        hero.held_item_id = 15;
        hero.held_item_tag = 2;
        hero.attack_button_mask = pad::kCircle;
        HeldItem m;
        m.held_item_class = 200;
        m.held_item_position = {rf(10), rf(20), rf(31)};
        m.layer.anim.target_sequence = 1;
        m.layer.anim.current_sequence = 1;
        m.layer.anim.current_frame = 3;
        hero.held_item = m;
        hero.item_pose_active = 1;
        hero.equipment.aim.stance_ticks = 20;
        hero.equipment.aim.aim_vector = {rf(1), rf(0), rf(0)};
        pad.buttons = pad::kCircle;
    }
    void step() {
        blaster_handler(hero, mobys, tick(), game, seed, shots, hum);
        ++frame;
    }
};

TEST(Roridev, FiresEverySixTicksWhileThePoseLasts) {
    RoridevRig r;
    std::vector<int> fired;
    for (int t = 0; t < 20; ++t) {
        const size_t before = r.shots.shots.size();
        r.step();
        if (r.shots.shots.size() != before) fired.push_back(t);
    }
    EXPECT_EQ(fired, (std::vector<int>{0, 6, 12, 18}));
    // Each shot comes with one blast query of radius 0.42 carrying the Roridev's hit record.
    ASSERT_EQ(r.game.count('o'), 4u);
    const auto& q = r.game.queries[0];
    EXPECT_EQ(q.radius, rf(0.42f));
    EXPECT_EQ(q.hit.hit_value, 168);
    EXPECT_EQ(q.hit.strength, rf(0.25f));
    EXPECT_EQ(q.hit.hit_kind, 0x10000u);
    EXPECT_EQ(q.hit.source, 0u);
    EXPECT_EQ(q.hit.direction.z, rf(1.0f));
    EXPECT_EQ(q.hit.direction.w, rf(5627.925f));
    EXPECT_EQ(q.hit.byte_a, 1);
    EXPECT_EQ(q.hit.byte_b, 1);
    // The blast point: position + 0.7 row 0 - 0.15 row 1 + 0.5 row 2 (identity rows).
    EXPECT_EQ(q.from.x, rf(10.7f));
    EXPECT_EQ(q.from.y, rf(19.85f));
    EXPECT_EQ(q.from.z, rf(30.5f));
}

TEST(Roridev, TheDrawHoldsTheCooldownAndTheStanceDelaysTheFirstShot) {
    struct Case {
        const char* what;
        uint8_t sequence, frame;
        int32_t stance;
        uint8_t upgrade;
        bool fires;
    };
    const Case cases[] = {
        {"past the draw", 1, 3, 20, 0, true},
        {"draw sequence at frame 2", 0, 2, 20, 0, false},
        {"draw sequence at frame 3", 0, 3, 20, 0, true},
        {"stance 5 without the upgrade", 1, 3, 5, 0, false},
        {"stance 6 without the upgrade", 1, 3, 6, 0, true},
        {"stance 5 with the upgrade", 1, 3, 5, 1, true},
        {"stance 4 with the upgrade", 1, 3, 4, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoridevRig r;
        r.hero.held_item->layer.anim.target_sequence = c.sequence;
        r.hero.held_item->layer.anim.current_frame = c.frame;
        r.hero.equipment.aim.stance_ticks = c.stance;
        r.hero.equipment.aim.item_upgrade[15] = c.upgrade;
        r.step();
        EXPECT_EQ(r.shots.shots.size(), c.fires ? 1u : 0u);
    }
}

TEST(Roridev, AmmunitionIsSpentAndAnEmptyGunReleases) {
    RoridevRig r;
    r.hero.equipment.ammo_limited[15] = 1;
    r.hero.item_counts[15] = 2;
    std::vector<int32_t> counts;
    for (int t = 0; t < 14; ++t) {
        r.step();
        counts.push_back(r.hero.item_counts[15]);
    }
    EXPECT_EQ(r.shots.shots.size(), 2u);
    EXPECT_EQ(r.hero.equipment.shots[15], 2);
    EXPECT_EQ(counts.front(), 1);
    EXPECT_EQ(counts.back(), 0);
    // Empty: the use ends and the cooldown is cleared.
    EXPECT_EQ(r.hero.item_pose_active, 0);
    EXPECT_EQ(r.hero.equipment.blaster.cooldown, 0);
    // Six spark requests per shot, none after.
    EXPECT_EQ(r.hero.effect_requests.size(), 12u);
}

TEST(Roridev, WithTheButtonUpThePoseEndsAfterNineStanceTicks) {
    struct Case {
        int32_t stance;
        bool ends;
    };
    for (const Case c : {Case{9, false}, Case{10, true}}) {
        RoridevRig r;
        r.pad.buttons = 0;
        r.hero.equipment.aim.stance_ticks = c.stance;
        r.hero.item_pose_begin_request = 1;
        r.step();
        EXPECT_EQ(r.hero.item_pose_active, c.ends ? 0 : 1) << c.stance;
        EXPECT_EQ(r.hero.item_pose_begin_request, c.ends ? 0 : 1) << c.stance;
    }
}

// The plain model of the muzzle sparks: the same draws written out.
struct PlainSpark {
    float vx, vy, vz;
    uint32_t count, seed;
};
uint32_t plain_step(uint32_t& s) {
    s = s * 1103515245u + 12345u;
    return s;
}
float plain_rand(uint32_t& s, float a, float b) {
    const uint32_t f = (plain_step(s) >> 16) & 0x7FFF;
    return a + (b - a) * static_cast<float>(f) / 32768.0f;
}

TEST(Roridev, MuzzleSparksDrawInTheWrittenOrder) {
    RoridevRig r;
    const uint32_t seed0 = r.seed;
    r.step();
    ASSERT_EQ(r.hero.effect_requests.size(), 6u);
    EXPECT_EQ(steps_between(seed0, r.seed), 31);
    uint32_t s = seed0;
    const float ax = 2.0f / 3.0f;  // the aim vector (1, 0, 0) times 2/3
    for (size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        float x = plain_rand(s, -1, 1), y = plain_rand(s, -1, 1), z = plain_rand(s, -1, 1);
        const float l = std::sqrt(x * x + y * y + z * z);
        if (l != 0.0f) {
            x *= 0.65f * ax / l;
            y *= 0.65f * ax / l;
            z *= 0.65f * ax / l;
        }
        x += ax;
        const float want = plain_rand(s, 0.05f, 0.1f);
        const float l2 = std::sqrt(x * x + y * y + z * z);
        const uint32_t count = 5 + ((plain_step(s) >> 16) & 0x7FFF) % 6;
        plain_step(s);
        const auto* q = r.hero.effect_requests[k].as<MuzzleSparkRequest>();
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(r.hero.effect_requests[k].kind, 9u);
        EXPECT_FLOAT_EQ(q->velocity[0].to_host(), x * want / l2);
        EXPECT_FLOAT_EQ(q->velocity[1].to_host(), y * want / l2);
        EXPECT_FLOAT_EQ(q->velocity[2].to_host(), z * want / l2);
        EXPECT_EQ(q->count, count);
        EXPECT_EQ(q->seed, s);
        EXPECT_EQ(q->colour, 0x5F2F4F6Fu);
        EXPECT_EQ(q->life, rf(10000.0f));
    }
    const uint32_t count = 4 + (((plain_step(s) >> 16) & 0x7FFF) & 3);
    const auto* last = r.hero.effect_requests[5].as<MuzzleSparkRequest>();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->count, count);
    EXPECT_EQ(last->seed, s);
    EXPECT_EQ(s, r.seed);
    EXPECT_FLOAT_EQ(last->velocity[0].to_host(), 1.0f / 120.0f);
    EXPECT_EQ(last->colour, 0x2F4F7F7Fu);
    EXPECT_EQ(last->life, rf(200000.0f));
}

TEST(Roridev, LockOnTakesTheNearestTargetInsideTheConeAndSnapsTheYaw) {
    struct Case {
        const char* what;
        std::vector<MobyRecord> targets;
        bool locked;
        uint64_t target;
    };
    // The muzzle is the held model's position (10, 20, 31); targets at height 1 aim at z 31.
    const Case cases[] = {
        {"straight ahead", {roridev_target(20, 20, 30, 1, 0)}, true, 1},
        {"5 degrees off", {roridev_target(20, 20.875f, 30, 1, 0)}, true, 1},
        {"12 degrees off", {roridev_target(20, 22.13f, 30, 1, 0)}, false, 0},
        {"12 degrees off with a radius of 2", {roridev_target(20, 22.13f, 30, 1, 16)}, true, 1},
        {"beyond 20 units", {roridev_target(31, 20, 30, 1, 0)}, false, 0},
        {"the nearer of two", {roridev_target(25, 20, 30, 1, 0), roridev_target(15, 20, 30, 1, 0)}, true, 2},
        {"the farther one after the nearer is not taken",
         {roridev_target(15, 20, 30, 1, 0), roridev_target(25, 20, 30, 1, 0)}, true, 1},
        {"without flag 0x1000", {[] { MobyRecord m = roridev_target(20, 20, 30, 1, 0); m.flags = 0x20; return m; }()},
         false, 0},
        {"in state 128", {[] { MobyRecord m = roridev_target(20, 20, 30, 1, 0); m.state = 128; return m; }()}, false, 0},
        {"without a target block the aim height is 0.5 (too low at 2 units)",
         {[] { MobyRecord m = roridev_target(12, 20, 30, 1, 0); m.flags = 0x1000; return m; }()}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoridevRig r;
        r.mobys.records.resize(1);
        std::vector<uint64_t> rows;
        for (const MobyRecord& m : c.targets) {
            rows.push_back(r.mobys.records.size());
            r.mobys.records.push_back(m);
        }
        rows.push_back(99);  // beyond the table: skipped
        ItemTickInfo t = r.tick();
        t.env.target_rows = rows;
        blaster_handler(r.hero, r.mobys, t, r.game, r.seed, r.shots, r.hum);
        EXPECT_EQ(r.hero.equipment.blaster.locked, c.locked ? 1u : 0u);
        if (c.locked) {
            EXPECT_EQ(r.hero.equipment.blaster.target, c.target);
            ASSERT_EQ(r.shots.shots.size(), 1u);
            const MobyRecord& m = r.mobys.records[c.target];
            const float want_yaw = std::atan2(m.position.y.to_host() - 20.0f, m.position.x.to_host() - 10.0f);
            // The aim snaps to the target within 10 degrees only.
            EXPECT_NEAR(r.shots.shots[0].angles.aim_yaw, std::fabs(want_yaw) < 0.17453292f ? want_yaw : 0.0f, 1e-6f);
            EXPECT_EQ(r.shots.shots[0].locked, 1u);
            // The lock reticle at the aim point.
            ASSERT_EQ(r.hero.hit_list.size(), 1u);
            EXPECT_EQ(r.hero.hit_list[0].kind, 1u);
            EXPECT_EQ(r.hero.hit_list[0].marker, 38u);
            EXPECT_EQ(r.hero.hit_list[0].colour, 0xFF0FFF0Fu);
            const float d = std::hypot(m.position.x.to_host() - 10.0f, m.position.y.to_host() - 20.0f);
            EXPECT_NEAR(r.hero.hit_list[0].scale.to_host(), std::fabs(0.9f - 0.65f * d / 50.0f), 1e-5f);
        } else {
            EXPECT_TRUE(r.hero.hit_list.empty());
        }
    }
}

// Behind the hero room's wall (x 120, z 9..17) a target out of sight ends
// the search, even when a visible one follows it.
TEST(Roridev, ABlockedSightlineEndsTheLockOnSearch) {
    const CollisionWorld world{hero_room_level()};
    struct Case {
        const char* what;
        bool with_world;
        bool blocked_first;
        bool locked;
    };
    const Case cases[] = {
        {"the hidden target first", true, true, false},
        {"the visible target first", true, false, true},
        {"no world: no sight test", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoridevRig r;
        r.hero.position = {rf(115), rf(102), rf(11), {}};
        r.hero.held_item->held_item_position = {rf(116), rf(102), rf(12)};
        r.mobys.records.resize(1);
        const MobyRecord hidden = roridev_target(124, 102, 11, 1, 0);
        const MobyRecord visible = roridev_target(118, 102, 11, 1, 0);
        r.mobys.records.push_back(c.blocked_first ? hidden : visible);
        r.mobys.records.push_back(c.blocked_first ? visible : hidden);
        ItemTickInfo t = r.tick();
        t.env.target_rows = std::vector<uint64_t>{1, 2};
        if (c.with_world) t.env.world = &world;
        blaster_handler(r.hero, r.mobys, t, r.game, r.seed, r.shots, r.hum);
        EXPECT_EQ(r.hero.equipment.blaster.locked, c.locked ? 1u : 0u);
        if (c.locked) {
            EXPECT_EQ(r.hero.equipment.blaster.target, c.blocked_first ? 2u : 1u);
        }
    }
}

// First-person aim (the cinematic-aim byte in state 30): from beside the
// camera along its first row, with the aim reticle, and the moby the line
// query meets as the target.
TEST(Roridev, FirstPersonAimFollowsTheCamera) {
    struct Case {
        const char* what;
        uint16_t hit_flags;
        bool locked;
    };
    for (const Case& c : {Case{"a target hit", 0x1000, true}, Case{"a moby without flag 0x1000", 0x20, false}}) {
        SCOPED_TRACE(c.what);
        RoridevRig r;
        r.hero.state = 30;
        r.hero.equipment.aim.cinematic_aim = 1;
        ItemTickInfo t = r.tick();
        t.env.camera_eye = {rf(0), rf(0), rf(5)};
        t.env.camera_rows = {Ps2Vec{rf(0), rf(1), rf(0), {}}, Ps2Vec{rf(-1), rf(0), rf(0), {}},
                             Ps2Vec{rf(0), rf(0), rf(1), {}}};
        r.mobys.records[2].flags = c.hit_flags;
        r.mobys.records[2].position = {rf(0), rf(10), rf(5), {}};
        r.game.line_answer.kind = 1;
        r.game.line_answer.moby = 2;
        blaster_handler(r.hero, r.mobys, t, r.game, r.seed, r.shots, r.hum);
        // Origin: eye + 0.75 a + 0.15 (a x c) - 0.15 c with a = (0, 1, 0), c = (0, 0, 1).
        ASSERT_EQ(r.game.count('s'), 1u);
        const auto& q = r.game.queries[0];
        EXPECT_FLOAT_EQ(q.from.x.to_host(), 0.15f);
        EXPECT_FLOAT_EQ(q.from.y.to_host(), 0.75f);
        EXPECT_FLOAT_EQ(q.from.z.to_host(), 4.85f);
        EXPECT_FLOAT_EQ(q.to.y.to_host(), 20.75f);  // 20 units along the aim
        ASSERT_FALSE(r.hero.hit_list.empty());
        EXPECT_EQ(r.hero.hit_list[0], (HitListEntry{0, {}, 38, rf(1.0f), 0, 0xFF0F0FFFu}));
        EXPECT_EQ(r.hero.equipment.blaster.locked, c.locked ? 1u : 0u);
        ASSERT_EQ(r.shots.shots.size(), 1u);
        EXPECT_FLOAT_EQ(r.shots.shots[0].aim_origin[1].to_host(), 0.75f);
        // The aim along +y: yaw pi/2, and no lowering by the pitch offset in first person.
        EXPECT_NEAR(r.shots.shots[0].angles.aim_yaw, 1.5707964f, 1e-6f);
    }
    // A turned camera: every lane of a x c counts.
    RoridevRig r;
    r.hero.state = 30;
    r.hero.equipment.aim.cinematic_aim = 1;
    ItemTickInfo t = r.tick();
    const std::array<float, 3> a{0.6f, 0.8f, 0.0f}, c{0.0f, 0.6f, 0.8f};
    t.env.camera_eye = {rf(1), rf(2), rf(3)};
    t.env.camera_rows = {Ps2Vec{rf(a[0]), rf(a[1]), rf(a[2]), {}}, Ps2Vec{}, Ps2Vec{rf(c[0]), rf(c[1]), rf(c[2]), {}}};
    blaster_handler(r.hero, r.mobys, t, r.game, r.seed, r.shots, r.hum);
    const std::array<float, 3> cross{a[1] * c[2] - a[2] * c[1], a[2] * c[0] - a[0] * c[2], a[0] * c[1] - a[1] * c[0]};
    const std::array<float, 3> eye{1, 2, 3};
    ASSERT_EQ(r.game.count('s'), 1u);
    const auto& q = r.game.queries[0];
    const std::array<float, 3> from{q.from.x.to_host(), q.from.y.to_host(), q.from.z.to_host()};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(from[i], eye[i] + 0.75f * a[i] + 0.15f * cross[i] - 0.15f * c[i], 1e-6f) << i;
    // A camera pitched up: every product of a x c counts. Forward (0.48,
    // 0.64, 0.6) x up (-0.36, -0.48, 0.8) = (0.8, -0.6, 0).
    RoridevRig p;
    p.hero.state = 30;
    p.hero.equipment.aim.cinematic_aim = 1;
    ItemTickInfo tp = p.tick();
    tp.env.camera_eye = {rf(1), rf(2), rf(3)};
    tp.env.camera_rows = {Ps2Vec{rf(0.48f), rf(0.64f), rf(0.6f), {}}, Ps2Vec{},
                          Ps2Vec{rf(-0.36f), rf(-0.48f), rf(0.8f), {}}};
    blaster_handler(p.hero, p.mobys, tp, p.game, p.seed, p.shots, p.hum);
    ASSERT_EQ(p.game.count('s'), 1u);
    const auto& qp = p.game.queries[0];
    EXPECT_NEAR(qp.from.x.to_host(), 1.0f + 0.75f * 0.48f + 0.15f * 0.8f + 0.15f * 0.36f, 1e-5f);
    EXPECT_NEAR(qp.from.y.to_host(), 2.0f + 0.75f * 0.64f - 0.15f * 0.6f + 0.15f * 0.48f, 1e-5f);
    EXPECT_NEAR(qp.from.z.to_host(), 3.0f + 0.75f * 0.6f - 0.15f * 0.8f, 1e-5f);
}

// Without the camera's third row the first-person aim starts at the eye;
// without a camera the gun aims as in third person, from the muzzle along
// the aim vector, with no reticle and no line query.
TEST(Roridev, FirstPersonAimWithoutTheCamerasRows) {
    struct Case {
        const char* what;
        bool camera, row_c;
        float origin_x, origin_y, origin_z, yaw;
        size_t queries, reticles;
    };
    const Case cases[] = {
        {"camera and third row", true, true, 0.15f, 0.75f, 4.85f, 1.5707964f, 1, 1},
        {"no third row", true, false, 0.0f, 0.0f, 5.0f, 1.5707964f, 1, 1},
        {"no camera", false, true, -1, -1, -1, 0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoridevRig r;
        r.hero.state = 30;
        r.hero.equipment.aim.cinematic_aim = 1;
        ItemTickInfo t = r.tick();
        t.env.camera_eye = {rf(0), rf(0), rf(5)};
        t.env.camera_rows = {Ps2Vec{rf(0), rf(1), rf(0), {}}, Ps2Vec{rf(-1), rf(0), rf(0), {}},
                             Ps2Vec{rf(0), rf(0), rf(1), {}}};
        t.env.camera_present = c.camera;
        t.env.camera_row_c_present = c.row_c;
        const Ps2Vec muzzle = gun_muzzle_point(r.hero, t, 0);
        blaster_handler(r.hero, r.mobys, t, r.game, r.seed, r.shots, r.hum);
        EXPECT_EQ(r.game.count('s'), c.queries);
        EXPECT_EQ(r.hero.hit_list.size(), c.reticles);
        ASSERT_EQ(r.shots.shots.size(), 1u);
        const auto& o = r.shots.shots[0].aim_origin;
        const std::array<float, 3> want = c.camera ? std::array<float, 3>{c.origin_x, c.origin_y, c.origin_z}
                                                   : std::array<float, 3>{muzzle.x.to_host(), muzzle.y.to_host(),
                                                                          muzzle.z.to_host()};
        EXPECT_FLOAT_EQ(o[0].to_host(), want[0]);
        EXPECT_FLOAT_EQ(o[1].to_host(), want[1]);
        EXPECT_FLOAT_EQ(o[2].to_host(), want[2]);
        EXPECT_NEAR(r.shots.shots[0].angles.aim_yaw, c.yaw, 1e-6f);
    }
}

TEST(Roridev, TheLockReticleWaitsForTheLockTimer) {
    RoridevRig r;
    r.mobys.records.resize(1);
    r.mobys.records.push_back(roridev_target(20, 20, 30, 1, 0));
    r.hero.equipment.blaster.lock_timer = 2;
    ItemTickInfo t = r.tick();
    t.env.target_rows = std::vector<uint64_t>{1};
    blaster_handler(r.hero, r.mobys, t, r.game, r.seed, r.shots, r.hum);
    EXPECT_EQ(r.hero.equipment.blaster.lock_timer, 1);
    EXPECT_TRUE(r.hero.hit_list.empty());
    t.frame += 1;
    blaster_handler(r.hero, r.mobys, t, r.game, r.seed, r.shots, r.hum);
    EXPECT_EQ(r.hero.hit_list.size(), 1u);
}

TEST(Roridev, TheHumStartsOnAShotFollowsTheAimAndStops) {
    RoridevRig r;
    r.step();
    ASSERT_EQ(r.hum.calls.size(), 1u);
    EXPECT_EQ(r.hum.calls[0].what, 's');
    EXPECT_FLOAT_EQ(r.hum.calls[0].volume, 0.7f);  // min(15, 9) * 0.7 / 9
    EXPECT_FLOAT_EQ(r.hum.calls[0].at[0], 12.0f);
    EXPECT_FLOAT_EQ(r.hum.calls[0].at[2], 31.0f);
    EXPECT_EQ(r.hero.equipment.blaster.hum_voice, 7);
    EXPECT_EQ(r.hero.equipment.blaster.hum_ticks, 14u);
    r.pad.buttons = 0;
    r.hero.equipment.aim.stance_ticks = 0;
    r.hero.item_pose_active = 0;
    for (int t = 0; t < 14; ++t) r.step();
    EXPECT_EQ(r.hum.calls.size(), 15u);
    EXPECT_EQ(r.hum.calls.back().what, 'u');
    EXPECT_FLOAT_EQ(r.hum.calls.back().volume, 0.7f / 9.0f);
    r.step();
    EXPECT_EQ(r.hum.calls.back().what, 'x');
    EXPECT_EQ(r.hero.equipment.blaster.hum_voice, -1);
}

// The states that change the handler's course: the first-person look asks
// for the aiming state, the aim assist takes the model's yaw and the stored
// pitch, state 114 fires nothing and releases at once.
TEST(Roridev, TheLookStateTheAimAssistAndState114) {
    {
        RoridevRig r;
        r.hero.state = 1;
        r.step();
        EXPECT_EQ(r.hero.state_request, 1u);
        EXPECT_EQ(r.hero.state_request_state, 30u);
        RoridevRig other;
        other.step();
        EXPECT_EQ(other.hero.state_request, 0u);
    }
    struct Case {
        const char* what;
        uint32_t state;
        uint8_t assist;
        float yaw, pitch;
    };
    const Case cases[] = {
        {"assist in state 0", 0, 1, 0.5f, 0.1f - 0.02f},
        {"no assist", 0, 0, 0.0f, -0.02f},
        {"assist in state 30 outside first person", 30, 1, 0.0f, -0.02f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoridevRig r;
        r.hero.state = c.state;
        r.hero.equipment.aim.aim_assist = c.assist;
        r.hero.equipment.aim.aim_pitch = rf(0.1f);
        r.hero.equipment.aim.pitch_offset = rf(0.04f);
        const float cs = std::cos(0.5f), sn = std::sin(0.5f);
        r.hero.held_item->held_item_rows = {Ps2Vec{rf(cs), rf(sn), {}, {}}, Ps2Vec{rf(-sn), rf(cs), {}, {}},
                                            Ps2Vec{{}, {}, rf(1), {}}};
        r.step();
        ASSERT_EQ(r.shots.shots.size(), 1u);
        EXPECT_NEAR(r.shots.shots[0].angles.aim_yaw, c.yaw, 1e-5f);
        EXPECT_NEAR(r.shots.shots[0].angles.shot_pitch, c.pitch, 1e-5f);
    }
    RoridevRig r;
    r.hero.state = 114;
    r.hero.held_item->layer.anim.target_sequence = 2;  // the sequence state 114 replaces
    r.step();
    EXPECT_TRUE(r.shots.shots.empty());
    EXPECT_TRUE(r.hero.effect_requests.empty());
    EXPECT_EQ(r.hero.item_pose_active, 0);
    EXPECT_EQ(r.hero.held_item->layer.anim.target_sequence, 1);
}

TEST(Roridev, ThePutAwaySequenceStopsTheHum) {
    RoridevRig r;
    r.step();
    ASSERT_EQ(r.hero.equipment.blaster.hum_voice, 7);
    r.hero.held_item->layer.anim.target_sequence = 2;  // still firing, but put away
    r.step();
    EXPECT_EQ(r.hum.calls.back().what, 'x');
    EXPECT_EQ(r.hero.equipment.blaster.hum_voice, -1);
    EXPECT_EQ(r.hero.equipment.blaster.hum_ticks, 14u) << "the counter is not spent while stopped";
}

TEST(Roridev, AZeroAimLeavesTheSparksStill) {
    RoridevRig r;
    r.hero.equipment.aim.aim_vector = {};
    r.step();
    ASSERT_EQ(r.hero.effect_requests.size(), 6u);
    const auto* last = r.hero.effect_requests[5].as<MuzzleSparkRequest>();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->velocity, (HeroVec3{}));
    for (size_t k = 0; k < 5; ++k) {
        const auto* q = r.hero.effect_requests[k].as<MuzzleSparkRequest>();
        ASSERT_NE(q, nullptr);
        for (const Ps2Float c : q->velocity) EXPECT_TRUE(std::isfinite(c.to_host())) << k;
    }
}

TEST(Roridev, InputStartsThePoseOrClicksWhenEmpty) {
    struct Case {
        const char* what;
        uint32_t kind, state;
        bool held, fresh;
        uint32_t held_frames;
        bool empty;
        bool pose, click;
    };
    const Case cases[] = {
        {"a fresh press", 0, 0, true, true, 2, false, true, false},
        {"held through the draw", 0, 0, true, false, 5, false, false, false},
        {"held after the draw", 0, 0, true, false, 6, false, true, false},
        {"held through the draw, empty", 0, 0, true, false, 5, true, false, true},
        {"a fresh press, empty", 0, 0, true, true, 9, true, false, true},
        {"nothing held", 0, 0, false, false, 9, false, false, false},
        {"kind 15", 15, 0, true, true, 9, false, true, false},
        {"kind 3", 3, 0, true, true, 9, false, false, false},
        {"kind 3 in state 30", 3, 30, true, true, 9, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroTickContext ctx;
        PadState pad;
        ctx.pad = &pad;
        RecordingHeroAnim anim = live_hero_anim();
        uint32_t seed = 3;
        HeroRecord hero = hero_record_default();
        hero.state_kind = c.kind;
        hero.state = c.state;
        hero.held_item = HeldItem{};
        hero.held_item_id = 15;
        hero.attack_button_mask = pad::kCircle;
        hero.equipment.held_frames = c.held_frames;
        hero.equipment.ammo_limited[15] = c.empty ? 1 : 0;
        hero.item_counts[15] = 0;
        pad.buttons = c.held ? pad::kCircle : 0;
        pad.pressed = c.fresh ? pad::kCircle : 0;
        blaster_input(hero, HeroFrameArgs{&ctx, &anim, &seed, nullptr});
        EXPECT_EQ(hero.item_pose_active, c.pose ? 1 : 0);
        ASSERT_EQ(hero.equipment.gadget_sound_queue.size(), c.click ? 1u : 0u);
        if (c.click) {
            EXPECT_EQ(hero.equipment.gadget_sound_queue[0], (GadgetSoundCommand{5, 0, 0, 0, 1, 0, 0}));
        }
    }
}

// The hero's attack check reaches the Roridev's input through its row.
TEST(Roridev, TheAttackCheckCallsTheRoridevsInput) {
    HeroTickContext ctx;
    PadState pad;
    ctx.pad = &pad;
    RecordingHeroAnim anim = live_hero_anim();
    uint32_t seed = 3;
    HeroRecord hero = hero_record_default();
    hero.held_item = HeldItem{};
    hero.held_item_id = 15;
    hero.attack_button_mask = pad::kCircle;
    pad.buttons = pad.pressed = pad::kCircle;
    EXPECT_TRUE(hero_item_attack_routine(hero, HeroFrameArgs{&ctx, &anim, &seed, nullptr}, 15));
    EXPECT_EQ(hero.item_pose_active, 1);
}

TEST(Roridev, AimConeAndShotAnglesAgainstPlainGeometry) {
    struct Case {
        float distance, yaw, pitch;
        GunPoint target;
        bool has_radius;
        uint8_t radius;
        float want;
    };
    const float off = std::atan2(1.0f, 10.0f);  // the angle at the origin to (10, 1, 0)
    // 2 asin(|p - t| / 2d) for a point p on the ray at the target's distance d.
    const float d1 = std::hypot(10.0f, 1.0f);
    const float plain = 2.0f * std::asin(std::hypot(d1 - 10.0f, 1.0f) / (2.0f * d1));
    const Case cases[] = {
        {10, 0, 0, {10, 0, 0}, false, 0, 0.0f},
        {d1, 0, 0, {10, 1, 0}, false, 0, plain},
        {d1, off, 0, {10, 1, 0}, false, 0, 0.0f},
        // A radius of 1 unit (byte 8) takes asin(1 / d) off, not below 0.
        {d1, 0, 0, {10, 1, 0}, true, 8, std::max(plain - std::asin(1.0f / d1), 0.0f)},
        {d1, 0, 0, {10, 1, 0}, true, 1, plain - std::asin(0.125f / d1)},
        // Pitch is the negated elevation: pitch -atan(1/10) looks up at (10, 0, 1).
        {d1, 0, -off, {10, 0, 1}, false, 0, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(aim_cone_angle(c.distance, c.yaw, c.pitch, {0, 0, 0}, c.target, c.has_radius, c.radius, 0.01f), c.want,
                    2e-6f);
    // Below the threshold the radius is not taken off.
    EXPECT_NEAR(aim_cone_angle(d1, 0, 0, {0, 0, 0}, {10, 1, 0}, true, 8, 1.0f), plain, 2e-6f);

    // No target: along the aim, lowered by half the pitch offset outside first person.
    EXPECT_EQ(blaster_shot_angles({0, 0, 0}, std::nullopt, false, 0.5f, 0.1f, 0.2f),
              (BlasterShotAngles{0.5f, 0.0f, 0.5f, 0.0f}));
    EXPECT_EQ(blaster_shot_angles({0, 0, 0}, std::nullopt, true, 0.5f, 0.1f, 0.2f),
              (BlasterShotAngles{0.5f, 0.1f, 0.5f, 0.1f}));
    // A target level ahead: the shot goes straight at it from 2/3 ahead.
    const BlasterShotAngles a = blaster_shot_angles({0, 0, 0}, GunPoint{10, 0, 0}, false, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(a.shot_yaw, 0.0f);
    EXPECT_FLOAT_EQ(a.shot_pitch, 0.0f);
    // A target 45 degrees up while aiming level: the start pitch is clamped to 10 degrees up.
    const BlasterShotAngles b = blaster_shot_angles({0, 0, 0}, GunPoint{10, 0, 10}, false, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(b.pitch, -0.17453292f);
    const float sx = (2.0f / 3.0f) * std::cos(0.17453292f);
    const float sz = (2.0f / 3.0f) * std::sin(0.17453292f);
    EXPECT_NEAR(b.shot_pitch, -std::atan2(10.0f - sz, 10.0f - sx), 1e-6f);
    // From a muzzle off the origin, with a pitch offset: a plain model of the same steps.
    for (const GunPoint t : {GunPoint{9.0f, 6.0f, 5.0f}, GunPoint{9.0f, 6.0f, 3.5f}}) {
        const GunPoint m{1.0f, 2.0f, 3.0f};
        const float aim_yaw = 0.3f, aim_pitch = 0.05f, offset = 0.1f;
        const BlasterShotAngles got = blaster_shot_angles(m, t, false, aim_yaw, aim_pitch, offset);
        const double alpha = std::atan2(t[2] - 3.0, std::hypot(t[0] - 1.0, t[1] - 2.0));
        const double r = aim_pitch - offset / 2.0;
        double p = -alpha;
        if (std::fabs(alpha + r) >= 0.17453292) p = std::clamp(p, r - 0.17453292, r + 0.17453292);
        const double sx = 1.0 + (2.0 / 3.0) * std::cos(aim_yaw) * std::cos(p);
        const double sy = 2.0 + (2.0 / 3.0) * std::sin(aim_yaw) * std::cos(p);
        const double sz = 3.0 - (2.0 / 3.0) * std::sin(p);
        EXPECT_NEAR(got.pitch, p, 1e-6);
        EXPECT_NEAR(got.aim_yaw, aim_yaw, 1e-7);
        EXPECT_NEAR(got.shot_yaw, std::atan2(t[1] - sy, t[0] - sx), 1e-6);
        EXPECT_NEAR(got.shot_pitch, -std::atan2(t[2] - sz, std::hypot(t[0] - sx, t[1] - sy)), 1e-6);
    }
    // Within 10 degrees the start pitch is the target's own.
    const BlasterShotAngles c = blaster_shot_angles({0, 0, 0}, GunPoint{10, 0, 1}, false, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(c.pitch, -std::atan2(1.0f, 10.0f), 1e-6f);
}

TEST(Roridev, MuzzlePointFallsBackToTheModelAndTheHero) {
    RoridevRig r;
    ItemTickInfo t = r.tick();
    // The gun class (200) has no attach points: the model's position.
    EXPECT_EQ(gun_muzzle_point(r.hero, t, 0), (Ps2Vec{rf(10), rf(20), rf(31), {}}));
    // No model: the hero's position, an infinity through the load rule.
    r.hero.held_item.reset();
    r.hero.position.y = Ps2Float::from_bits(0xFF800000u);
    const Ps2Vec p = gun_muzzle_point(r.hero, t, 0);
    EXPECT_EQ(p.x, rf(10));
    EXPECT_EQ(p.y, rf(-3.4028235e38f));
    // The wrench's attach point 1: the posed point, as the attach point routine gives it.
    RoridevRig w;
    w.hero.held_item->held_item_class = 71;
    w.hero.held_item->held_item_rows = {Ps2Vec{rf(1), {}, {}, {}}, Ps2Vec{{}, rf(1), {}, {}}, Ps2Vec{{}, {}, rf(1), {}}};
    const ItemClassRecord* wrench = w.model.class_record(71);
    ASSERT_NE(wrench, nullptr);
    const std::optional<Ps2Vec> head = held_attach_point(*w.hero.held_item, *wrench, 1);
    ASSERT_TRUE(head);
    EXPECT_EQ(gun_muzzle_point(w.hero, w.tick(), 1), *head);
    EXPECT_EQ(gun_muzzle_point(w.hero, w.tick(), 2), (Ps2Vec{rf(10), rf(20), rf(31), {}}));
}

TEST(Roridev, TheClassCopyIsWhole) {
    const ItemModel m = item_model_set();
    const ItemClassRecord& wrench = *m.class_record(71);
    const ItemClassRecord copy = item_class_clone(wrench);
    EXPECT_EQ(copy.class_id, wrench.class_id);
    EXPECT_EQ(copy.attach_points, wrench.attach_points);
    EXPECT_EQ(copy.scale, wrench.scale);
    EXPECT_EQ(copy.pose.joint_count, wrench.pose.joint_count);
    EXPECT_EQ(copy.pose.sequences.size(), wrench.pose.sequences.size());
    EXPECT_EQ(copy.pose.joint_records, wrench.pose.joint_records);
}

TEST(Roridev, TheHandlerTableRunsTheRoridevAndLeavesTheOtherRows) {
    RoridevRig r;
    GunItemHandlers handlers(r.shots, r.hum);
    handlers.run_handler(15, r.hero, r.mobys, r.anim, r.tick(), r.game, r.seed);
    EXPECT_EQ(r.shots.shots.size(), 1u);
    const HeroRecord before = hero_record_copy(r.hero);
    const uint32_t seed = r.seed;
    // An id without a handler of its own: the stand-in leaves all as it was.
    handlers.run_handler(30, r.hero, r.mobys, r.anim, r.tick(), r.game, r.seed);
    EXPECT_EQ(r.seed, seed);
    EXPECT_EQ(r.shots.shots.size(), 1u);
    EXPECT_TRUE(r.hero == before);
}

// Another item drawn while the hum plays: the dispatch stops its voice and
// clears the counter; with the Roridev still held, or no voice, no stop.
TEST(Roridev, DrawingAnotherItemStopsTheHum) {
    struct Case {
        const char* what;
        uint32_t held;
        int32_t voice;
        size_t stops;
        uint32_t ticks_after;
    };
    const Case cases[] = {
        {"another item, a voice", 27, 9, 1, 0},
        {"another item, no voice", 27, -1, 0, 0},
        {"nothing in hand", 0, 9, 1, 0},
        {"the Roridev still held", 15, 9, 0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoridevRig r;
        GunItemHandlers handlers(r.shots, r.hum);
        r.hero.held_item_id = c.held;
        r.hero.equipment.blaster.hum_voice = c.voice;
        r.hero.equipment.blaster.hum_ticks = 12;
        handlers.stop_items_not_held(r.hero, r.game);
        size_t stops = 0;
        for (const RecordingHum::Call& k : r.hum.calls) {
            EXPECT_EQ(k.what, 'x');
            EXPECT_EQ(k.voice, c.voice);
            ++stops;
        }
        EXPECT_EQ(stops, c.stops);
        EXPECT_EQ(r.hero.equipment.blaster.hum_voice, c.stops == 1 ? -1 : c.voice);
        EXPECT_EQ(r.hero.equipment.blaster.hum_ticks, c.ticks_after);
    }
}

// ---- Headless: the hero draws the Roridev and fires at a target -----------------

uint64_t roridev_tick_digest(const RoridevRig& r, const RecordingShots& shots) {
    Digest d;
    d.add(r.hero);
    d.add(r.seed, shots.shots.size(), r.game.queries.size());
    for (const BlasterShot& s : shots.shots) d.add(s.angles.shot_yaw, s.angles.shot_pitch, s.target, s.locked);
    return d.finish();
}

struct RoridevRun {
    std::vector<uint64_t> digests;
    std::vector<int> fired;  // the ticks with a shot
    int32_t ammo_left = 0;
    std::vector<uint64_t> targets;
};

RoridevRun roridev_headless_run() {
    RoridevRig r;
    r.hero.held_item.reset();
    r.hero.held_item_id = 0;
    r.hero.held_item_tag = 0;
    r.hero.item_pose_active = 0;
    r.hero.equipment.aim.stance_ticks = 0;
    r.hero.equipment.ammo_limited[15] = 1;
    r.hero.item_counts[15] = 4;
    r.selection.selected = 15;
    r.pad.buttons = 0;
    // A gun model whose sequences advance frame by frame (the draw, then its rest).
    {
        auto classes = std::make_shared<std::vector<ItemClassRecord>>(*r.model.classes);
        formats::MobyBindPose pose = item_class_pose(5, 6);
        for (auto& seq : pose.sequences) {
            seq->header[26] = 0x80;  // a step of 1.0 a tick
            seq->header[27] = 0x3F;
        }
        for (ItemClassRecord& c : *classes)
            if (c.class_id == 200) c.pose = pose;
        r.model.classes = classes;
    }
    r.mobys.records.resize(1);
    r.mobys.records.push_back(roridev_target(18, 21, 30, 1, 0));
    GunItemHandlers handlers(r.shots, r.hum);
    RoridevRun run;
    r.press(pad::kCircle);
    r.select();
    for (int t = 0; t < 40; ++t) {
        ItemTickInfo tick = r.tick();
        tick.env.target_rows = std::vector<uint64_t>{1};
        // The hero core's part: the pose while the button is held, and the stance ticks.
        if (t == 8) {
            r.pad.buttons = pad::kCircle;
            r.hero.item_pose_active = 1;
        }
        r.hero.equipment.aim.stance_ticks = r.hero.item_pose_active != 0 ? r.hero.equipment.aim.stance_ticks + 1 : 0;
        const size_t before = r.shots.shots.size();
        items_update(r.hero, r.selection, r.mobys, r.anim, r.seed, tick, r.game, handlers);
        r.pad.pressed = 0;
        ++r.frame;
        if (r.shots.shots.size() != before) run.fired.push_back(t);
        run.digests.push_back(roridev_tick_digest(r, r.shots));
    }
    run.ammo_left = r.hero.item_counts[15];
    for (const BlasterShot& s : r.shots.shots) run.targets.push_back(s.target);
    return run;
}

TEST(RoridevHeadless, TheHeroDrawsTheRoridevAndFiresAtATarget) {
    const RoridevRun run = roridev_headless_run();
    EXPECT_EQ(run.digests, roridev_headless_run().digests);
    // The draw ends at tick 6; the pose from tick 8; four rounds every 6 ticks
    // from the first tick with the stance past 5, all at the target; the last
    // round empties the gun, which ends the pose on the same tick.
    EXPECT_EQ(run.fired, (std::vector<int>{13, 19, 25, 31}));
    EXPECT_EQ(run.ammo_left, 0);
    EXPECT_EQ(run.targets, (std::vector<uint64_t>{1, 1, 1, 1}));
    const std::vector<uint64_t>& a = run.digests;
    const std::vector<uint64_t> golden = {
        0x10ed9d80b8bef5cfull, 0x6efb2c7a7ebddd8eull, 0xf22e380fea28d3f5ull, 0xf3e1f26c595edec8ull,
        0xc226fa2f697513e4ull, 0xbf0f9e7932b533e6ull, 0x59b07429fb928c3eull, 0xe7b21d1927919a73ull,
        0x5b7c07a8fa002756ull, 0x92d3b5b5cd180854ull, 0xe6fe2288245e324cull, 0x37f7403e1a024674ull,
        0x950fa7c042542b8dull, 0x263084801720786bull, 0x1a46f2a86b2d2d7eull, 0x9beb4b01e51630d5ull,
        0xa6b415ceecaf28d7ull, 0x15def9327804e3e6ull, 0x3079cde475ab7464ull, 0x8e062b4d0ed5310aull,
        0xe3c8e498a1609d3eull, 0x2112435dfdb1efbeull, 0xb5c254c502702e6cull, 0xa440298a28bad14eull,
        0x475cd49c5c9c9eb4ull, 0x6e1c87b3da95b28dull, 0xff167ce9d009657eull, 0x398919afa62440e9ull,
        0x636429eafe708cc0ull, 0x22000d1423278becull, 0x1f747bb4ad4883e4ull, 0xe3a17ea13788b6b1ull,
        0xb15718c2a5de4835ull, 0x2768268b024e0054ull, 0x577394244bbedaacull, 0x85df89230625fcb4ull,
        0x198959dbbfc86639ull, 0x9259f43cf4257cf2ull, 0xd3a9910ae8a8b97aull, 0x15101762d5563949ull
    };
    ASSERT_EQ(a.size(), golden.size());
    for (size_t t = 0; t < a.size(); ++t) EXPECT_EQ(a[t], golden[t]) << "tick " << t;
}

// The hero in use of the Roridev, facing one way, with nothing to lock on:
// the hero step keeps his aim vector, the items update fires along it. Each
// shot's aim yaw is his heading, and the sixth spark of a shot flies along
// his facing (with a zero aim vector both were the +x axis and at rest).
TEST(RoridevHeadless, TheShotsGoAlongTheHerosFacing) {
    for (const float yaw : {0.5f, 2.5f, -1.2f}) {
        SCOPED_TRACE(yaw);
        RoridevRig r;
        r.hero.equipment.aim.aim_vector = {};
        r.hero.rotation.z = rf(yaw);
        GunItemHandlers handlers(r.shots, r.hum);
        for (int t = 0; t < 14; ++t) {
            // The hero core's part: the rotation of his heading and the aim vector.
            const Ps2Mat34 m = formats::euler_to_matrix(r.hero.rotation.x, r.hero.rotation.y, r.hero.rotation.z);
            r.hero.rotation_matrix = {m[0], m[1], m[2], Ps2Vec{{}, {}, {}, ps2::kOne}};
            hero_aim_vector_keep(r.hero);
            r.hero.equipment.aim.stance_ticks += 1;
            r.hero.effect_requests.clear();
            const size_t before = r.shots.shots.size();
            items_update(r.hero, r.selection, r.mobys, r.anim, r.seed, r.tick(), r.game, handlers);
            ++r.frame;
            if (r.shots.shots.size() == before) continue;
            EXPECT_NEAR(r.shots.shots.back().angles.aim_yaw, yaw, 1e-6f) << "tick " << t;
            ASSERT_EQ(r.hero.effect_requests.size(), 6u) << "tick " << t;
            const auto* along = r.hero.effect_requests[5].as<MuzzleSparkRequest>();
            ASSERT_NE(along, nullptr);
            const float vx = along->velocity[0].to_host(), vy = along->velocity[1].to_host();
            EXPECT_NEAR(std::atan2(vy, vx), yaw, 1e-5f) << "tick " << t;
            EXPECT_NEAR(std::hypot(vx, vy), 1.0f / 120.0f, 1e-7f) << "tick " << t;
            EXPECT_EQ(along->velocity[2].to_host(), 0.0f);
        }
        EXPECT_EQ(r.shots.shots.size(), 3u);
    }
}

}  // namespace
}  // namespace qz::game::test
