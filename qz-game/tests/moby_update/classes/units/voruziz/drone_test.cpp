// Level 14's drone pieces: the burning piece's throw, its end by the level
// box, the hero's nearness and its life, its light slot, its fire and smoke; the bomb's four
// bounces on flat ground and its reddening roll, its fuse, its smoke trail,
// its pass through its own drone,
// and a headless run of pieces and bombs, pinned.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/collision_query/mobys/moby_collision.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/drone.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

namespace vzd_p = drone_debris_pvar;
namespace vzb_p = bomb_pvar;
using test::f32_of;

constexpr uint64_t kVoruzizDroneRow = 1;
constexpr uint16_t kVoruzizDroneOwnerClass = 1190;

Ps2Float vzd_w(float v) { return Ps2Float::from_host(v); }

// A drone at (20, 20, 20) over a floor at z 8 (x and y 0 to 40); the hero
// far off at (200, 200, 8).
struct VoruzizDroneRig {
    test::VoruzizLevel v;
    VoruzizDroneRig() {
        test::LevelBuilder b;
        b.floor(0, 40, 0, 40, 8.0);
        v.level.world->level = b.build();
        MobyRecord& d = v.moby(kVoruzizDroneRow);
        d.class_id = kVoruzizDroneOwnerClass;
        d.state = 1;
        d.position = {vzd_w(20), vzd_w(20), vzd_w(20), vzd_w(1)};
        d.pvars.assign(128, 0);
        v.put_hero(200, 200, 8);
    }
    MobyRecord& moby(uint64_t r) { return v.moby(r); }
    bool live(uint64_t r) { return moby(r).state < 128; }
    uint64_t piece(const std::array<float, 3>& at) {
        ServicesContext ctx = v.context();
        const SlotSpawn s = voruziz_drone_spawn_debris(ctx, 0.5f, kVoruzizDroneRow, {vzd_w(at[0]), vzd_w(at[1]), vzd_w(at[2]), vzd_w(1)});
        EXPECT_TRUE(s.taken);
        return s.slot;
    }
    // A bomb as the drone lets it go: a flat velocity, no vertical speed, gravity 1/144.
    uint64_t bomb(const std::array<float, 3>& at, float vx, float vy, uint32_t fuse) {
        ServicesContext ctx = v.context();
        const SlotSpawn s = spawn_moby(ctx, kVoruzizBombClass);
        EXPECT_TRUE(s.taken);
        MobyRecord& m = moby(s.slot);
        m.pvars.assign(kBombBlockBytes, 0);
        m.state = 0;
        m.activation_distance = 255;
        m.always_active = 1;
        m.position = {vzd_w(at[0]), vzd_w(at[1]), vzd_w(at[2]), vzd_w(1)};
        test::put_f32(m, vzb_p::kVelocity, vx);
        test::put_f32(m, vzb_p::kVelocity + 4, vy);
        test::put_f32(m, vzb_p::kGravity, 0.0069444454f);
        test::put_i32(m, vzb_p::kFuse, static_cast<int32_t>(fuse));
        test::put_i32(m, vzb_p::kDrone, static_cast<int32_t>(kVoruzizDroneRow + 1));
        pvar_write_u16(v.level.table, s.slot, vzb_p::kTrail, 12);
        return s.slot;
    }
    void tick_piece(uint64_t r) {
        ServicesContext ctx = v.context();
        voruziz_drone_debris_update(ctx, r);
    }
    void tick_bomb(uint64_t r) {
        ServicesContext ctx = v.context();
        voruziz_bomb_update(ctx, r);
    }
    uint64_t blasts() {
        uint64_t n = 0;
        for (const MobyRecord& m : v.level.table.records) n += m.class_id == kBlastShellClass && m.state < 128;
        return n;
    }
    uint16_t light(uint64_t r) { return pvar_read_u16(v.level.table, r, vzd_p::kLight); }
    float flat_speed(uint64_t r) {
        const float x = f32_of(moby(r), vzb_p::kVelocity), y = f32_of(moby(r), vzb_p::kVelocity + 4);
        return std::sqrt(x * x + y * y);
    }
};

// ---- The burning piece -----------------------------------------------------------------------

TEST(VoruzizDroneDebris, IsThrownAwayFromTheDroneWithinItsSpeedsAndSpins) {
    for (const std::array<float, 3> at : {std::array<float, 3>{24, 20, 20}, {20, 16, 20}, {17, 23, 20}}) {
        VoruzizDroneRig rig;
        const uint64_t r = rig.piece(at);
        const MobyRecord& m = rig.moby(r);
        const float vx = f32_of(m, vzd_p::kVelocity), vy = f32_of(m, vzd_p::kVelocity + 4);
        const float speed = std::sqrt(vx * vx + vy * vy);
        EXPECT_GE(speed, 0.075f * 0.9999f);
        EXPECT_LE(speed, 0.2f * 1.0001f);
        // Turned at most 45 degrees away from straight out of the drone.
        const float ox = at[0] - 20.0f, oy = at[1] - 20.0f;
        const float cosine = (vx * ox + vy * oy) / (speed * std::sqrt(ox * ox + oy * oy));
        EXPECT_GE(cosine, std::cos(0.7853982f) - 1e-4f);
        EXPECT_GE(f32_of(m, vzd_p::kVelocity + 8), 0.05f);
        EXPECT_LT(f32_of(m, vzd_p::kVelocity + 8), 0.32f);
        for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(f32_of(m, vzd_p::kSpin + 4 * k)), 0.034906585f);
        EXPECT_EQ(pvar_read_u16(rig.v.level.table, r, vzd_p::kLife), 200u);
        EXPECT_EQ(rig.light(r), kDroneDebrisNoLight);
        EXPECT_EQ(pvar_read_u32(rig.v.level.table, r, vzd_p::kDrone), kVoruzizDroneRow + 1);
        EXPECT_FLOAT_EQ(m.rotation.z.to_host(), 0.5f);
    }
}

TEST(VoruzizDroneDebris, EndsByTheBoxTheHeroContactOrLifeAndFreesItsLight) {
    struct Case {
        const char* name;
        std::array<float, 3> at;
        std::array<float, 2> hero;
        uint16_t life;
        bool live, blast;
    };
    const Case cases[] = {
        {"burning in the air", {30, 30, 30}, {200, 200}, 50, true, false},
        {"leaves the box", {30, 30, 1020.99f}, {200, 200}, 50, false, false},
        {"below the box", {30, 30, 2.0f}, {200, 200}, 50, false, false},
        {"near the hero", {30, 30, 30}, {38, 22}, 50, false, true},
        {"near the hero, high above", {30, 30, 50}, {38, 22}, 50, false, true},
        {"the hero 10 off in x", {30, 30, 30}, {40.2f, 30}, 50, true, false},
        {"touches the floor", {30, 30, 8.3f}, {200, 200}, 50, false, true},
        {"life 2: one tick left", {30, 30, 30}, {200, 200}, 2, true, false},
        {"life 1 runs out", {30, 30, 30}, {200, 200}, 1, false, false},
        {"life 0 runs out", {30, 30, 30}, {200, 200}, 0, false, false},
    };
    for (const Case& c : cases) {
        VoruzizDroneRig rig;
        rig.v.put_hero(c.hero[0], c.hero[1], 8);
        const uint64_t r = rig.piece(c.at);
        // A light held from an earlier tick, in slot 3.
        pvar_write_u16(rig.v.level.table, r, vzd_p::kLight, 3);
        at(rig.v.level.game.light_slots.slots, 3).state = 1;
        pvar_write_u16(rig.v.level.table, r, vzd_p::kLife, c.life);
        test::put_f32(rig.moby(r), vzd_p::kVelocity + 8, c.at[2] > 1000.0f ? 0.5f : (c.at[2] <= 2.0f ? -0.2f : 0.0f));
        rig.tick_piece(r);
        EXPECT_EQ(rig.live(r), c.live) << c.name;
        EXPECT_EQ(rig.blasts() > 0, c.blast) << c.name;
        EXPECT_EQ(at(rig.v.level.game.light_slots.slots, 3).state, c.live ? 1 : 0) << c.name;
        if (!c.live) {
            EXPECT_EQ(rig.light(r), kDroneDebrisNoLight) << c.name;
        }
        if (c.blast) {
            ASSERT_FALSE(rig.v.level.game.moby_events.empty()) << c.name;
            EXPECT_EQ(rig.v.level.game.moby_events.back().class_id, kVoruzizDroneDebrisClass) << c.name;
            EXPECT_EQ(rig.v.level.game.moby_events.back().class_id_again, kVoruzizDroneOwnerClass) << c.name;
        }
    }
}

// A burning tick of a piece whose class has no joints (its joint is its
// position): one fire particle standing still, living 10 to 20 ticks, and
// three smoke puffs, the last two at one point, offset from the piece along
// its second matrix row by 0.01 to 0.5, grey, fading over 60 ticks.
TEST(VoruzizDroneDebris, BurnsWithAStillFireAndThreeGreyPuffs) {
    VoruzizDroneRig rig;
    const uint64_t r = rig.piece({30, 30, 30});
    test::put_f32(rig.moby(r), vzd_p::kSpin, 0.3f);
    test::put_f32(rig.moby(r), vzd_p::kSpin + 8, 0.5f);
    ParticleSystem& pool = *rig.v.level.particles;
    auto& puffs = rig.v.level.rig->particles.type23;
    for (int t = 0; t < 3; ++t) {
        puffs.clear();
        const uint64_t before = pool.created_count;
        rig.tick_piece(r);
        ASSERT_TRUE(rig.live(r));
        const MobyRecord& m = rig.moby(r);
        const std::array<float, 3> pos{m.position.x.to_host(), m.position.y.to_host(), m.position.z.to_host()};
        const std::array<float, 3> up{m.matrix[4].to_host(), m.matrix[5].to_host(), m.matrix[6].to_host()};
        int fires = 0;
        for (const Particle& k : pool.particles) {
            if (k.type() != 21 || k.frames() == 0) continue;
            ++fires;
            EXPECT_GE(k.frames(), 10) << "tick " << t;
            EXPECT_LE(k.frames(), 20) << "tick " << t;
            EXPECT_EQ(k.size().to_host(), 40000.0f) << "tick " << t;
            const Ps2Vec drift = k.vec4_at(32);
            for (const Ps2Float lane : {drift.x, drift.y, drift.z, drift.w}) EXPECT_EQ(lane.to_host(), 0.0f) << "tick " << t;
        }
        EXPECT_EQ(fires, t + 1) << "one fire a tick";
        EXPECT_GE(pool.created_count - before, 4u);
        ASSERT_EQ(puffs.size(), 3u) << "tick " << t;
        EXPECT_EQ(puffs[1].p, puffs[2].p) << "tick " << t;
        for (size_t i = 1; i < 3; ++i) {
            const std::array<float, 3> q{puffs[i].p.x.to_host() - pos[0], puffs[i].p.y.to_host() - pos[1],
                                         puffs[i].p.z.to_host() - pos[2]};
            const float along = q[0] * up[0] + q[1] * up[1] + q[2] * up[2];
            EXPECT_GE(std::fabs(along), 0.01f - 1e-5f) << "tick " << t;
            EXPECT_LE(std::fabs(along), 0.5f + 1e-5f) << "tick " << t;
            for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(q[k], along * up[k], 1e-5f) << "tick " << t << " lane " << k;
            EXPECT_EQ(puffs[i].p.w, m.position.w) << "tick " << t;
        }
        for (const auto& puff : puffs) {
            const uint32_t grey = puff.b & 0xFF;
            EXPECT_EQ(puff.b, grey | grey << 8 | grey << 16 | 96u << 24) << "tick " << t;
            EXPECT_GE(grey, 16u) << "tick " << t;
            EXPECT_GE(puff.words.size.to_host(), 20000.0f) << "tick " << t;
            EXPECT_LE(puff.words.size.to_host(), 100000.0f) << "tick " << t;
            EXPECT_LE(std::abs(puff.a), 5) << "tick " << t;
        }
        int faded = 0;
        for (uint64_t i = before; i < pool.created_count; ++i) {
            const Particle& k = pool.particles[i];
            if (k.type() != 23) continue;
            ++faded;
            EXPECT_EQ(k.blend(), 68) << "tick " << t;
            EXPECT_EQ(k.frames_u16(), 60u) << "tick " << t;
            EXPECT_EQ(k.puff_fade_frames(), 60u) << "tick " << t;
            EXPECT_EQ(k.puff_peak_alpha(), 96u) << "tick " << t;
            EXPECT_EQ(k.puff_phase(), 2) << "tick " << t;
        }
        EXPECT_EQ(faded, 3) << "tick " << t;
    }
}

TEST(VoruzizDroneDebris, WithoutItsDroneItsSoundHasNoClass) {
    VoruzizDroneRig rig;
    rig.v.put_hero(30, 30, 8);
    const uint64_t r = rig.piece({30, 30, 30});
    pvar_write_u32(rig.v.level.table, r, vzd_p::kDrone, 0xFFFFu);
    rig.tick_piece(r);
    ASSERT_FALSE(rig.v.level.game.moby_events.empty());
    EXPECT_EQ(rig.v.level.game.moby_events.back().class_id_again, 0xFFFFu);
}

TEST(VoruzizDroneDebris, TakesALightSlotWhenOneIsFreeAndTriesAgainEachTick) {
    VoruzizDroneRig rig;
    const uint64_t r = rig.piece({30, 30, 30});
    for (auto& s : rig.v.level.game.light_slots.slots) s.state = 1;
    rig.tick_piece(r);
    EXPECT_EQ(rig.light(r), kDroneDebrisNoLight);
    at(rig.v.level.game.light_slots.slots, 5).state = 0;
    rig.tick_piece(r);
    ASSERT_EQ(rig.light(r), 5u);
    const LightSlot& slot = at(rig.v.level.game.light_slots.slots, 5);
    EXPECT_EQ(slot.state, 1);
    EXPECT_FLOAT_EQ(slot.sphere[3].to_host(), 3.0f);
    EXPECT_EQ(slot.colour[1], std::bit_cast<uint32_t>(0.8f));
    // The light sits within a step of the piece (no joints: the joint is its position).
    EXPECT_NEAR(slot.sphere[2].to_host(), rig.moby(r).position.z.to_host(), 1.001f);
}

// ---- The bomb --------------------------------------------------------------------------------

TEST(VoruzizBomb, BouncesFourTimesOnFlatGroundThenRollsReddeningUntilItsFuseEnds) {
    VoruzizDroneRig rig;
    const uint32_t fuse = 900;
    const uint64_t r = rig.bomb({20, 20, 12}, 0.02f, 0.0f, fuse);
    std::vector<float> after_bounce;
    uint16_t bounces = 0;
    float roll = -1.0f;
    bool rolled = false;
    for (uint32_t t = 0; t < fuse + 5 && rig.live(r); ++t) {
        const uint8_t before = rig.moby(r).state;
        rig.tick_bomb(r);
        if (!rig.live(r)) break;
        const uint16_t now = pvar_read_u16(rig.v.level.table, r, vzb_p::kBounces);
        if (now != bounces && rig.moby(r).state != 2) after_bounce.push_back(rig.flat_speed(r));
        bounces = now;
        if (rig.moby(r).state == 2) {
            const float s = f32_of(rig.moby(r), vzb_p::kGravity);
            if (before == 2) {
                EXPECT_NEAR(s, std::max(roll * 0.96f, 0.0033333f), 1e-7f);
            } else {
                EXPECT_FLOAT_EQ(s, 0.0033333f);
            }
            EXPECT_NEAR(rig.flat_speed(r), s, 1e-6f);
            EXPECT_FLOAT_EQ(rig.moby(r).position.z.to_host(), 8.208f);
            roll = s;
            if (!rolled) {
                rolled = true;
                EXPECT_EQ(bounces, 4u);
            } else if (before == 2 && roll > 0.0f) {
                const float tt = static_cast<float>(pvar_read_u32(rig.v.level.table, r, vzb_p::kFuse)) *
                                 f32_of(rig.moby(r), vzb_p::kInverseFuse);
                const auto& c = rig.moby(r).colour;
                EXPECT_NEAR(c[0], 255.0f - 188.0f * tt, 1.0f);
                EXPECT_NEAR(c[1], 230.0f * tt, 1.0f);
                EXPECT_NEAR(c[2], 132.0f * tt, 1.0f);
                EXPECT_EQ(c[3], 255);
            }
        }
    }
    ASSERT_EQ(after_bounce.size(), 3u);
    EXPECT_NEAR(after_bounce[0], 0.1f, 1e-6f);
    EXPECT_NEAR(after_bounce[1], 0.1f * 0.3333f, 1e-6f);
    EXPECT_NEAR(after_bounce[2], 0.1f * 0.3333f * 0.3333f, 1e-6f);
    EXPECT_TRUE(rolled);
    EXPECT_FALSE(rig.live(r));
    EXPECT_GT(rig.blasts(), 0u);
    // Its last colour before the blast: one tick of fuse left, nearly red.
    EXPECT_GE(rig.moby(r).colour[0], 254);
    EXPECT_LE(rig.moby(r).colour[1], 1);
}

TEST(VoruzizBomb, ItsFuseAndStatesDecideTheBlast) {
    struct Case {
        const char* name;
        uint32_t fuse;
        uint8_t state;
        bool live;
        uint32_t fuse_after;
    };
    const Case cases[] = {
        {"fuse 0", 0, 0, false, 0},         {"fuse 1", 1, 0, false, 0},       {"fuse 2", 2, 0, true, 1},
        {"exploding", 50, 3, false, 49},    {"an unknown state", 50, 7, true, 49},
    };
    for (const Case& c : cases) {
        VoruzizDroneRig rig;
        const uint64_t r = rig.bomb({20, 20, 15}, 0.0f, 0.0f, c.fuse);
        rig.moby(r).state = c.state;
        const Ps2Vec before = rig.moby(r).position;
        rig.tick_bomb(r);
        EXPECT_EQ(rig.live(r), c.live) << c.name;
        EXPECT_EQ(rig.blasts() > 0, !c.live) << c.name;
        EXPECT_EQ(pvar_read_u32(rig.v.level.table, r, vzb_p::kFuse), c.fuse_after) << c.name;
        if (c.state == 7) {
            EXPECT_EQ(rig.moby(r).position, before) << c.name;
        }
    }
}

TEST(VoruzizBomb, ItsSmokeTrailLastsElevenTicksOfThreePuffs) {
    VoruzizDroneRig rig;
    const uint64_t r = rig.bomb({20, 20, 30}, 0.01f, 0.0f, 300);
    std::vector<uint64_t> puffs;
    auto& spawned = rig.v.level.rig->particles.type23;
    for (int t = 0; t < 14; ++t) {
        const uint64_t before = rig.v.level.particles->created_count;
        const Ps2Vec from = rig.moby(r).position;
        spawned.clear();
        rig.tick_bomb(r);
        puffs.push_back(rig.v.level.particles->created_count - before);
        // Grey puffs at the start, a third and two thirds of the step, shrinking
        // with the trail's ticks left and fading over 120 ticks.
        const Ps2Vec to = rig.moby(r).position;
        for (size_t i = 0; i < spawned.size(); ++i) {
            const float along = static_cast<float>(i) / 3.0f;
            EXPECT_NEAR(spawned[i].p.x.to_host(), from.x.to_host() + along * (to.x.to_host() - from.x.to_host()), 1e-4f)
                << "tick " << t << " puff " << i;
            EXPECT_NEAR(spawned[i].p.z.to_host(), from.z.to_host() + along * (to.z.to_host() - from.z.to_host()), 1e-4f)
                << "tick " << t << " puff " << i;
            EXPECT_EQ(spawned[i].b, 0x80808080u);
            EXPECT_NEAR(spawned[i].words.size.to_host(), static_cast<float>(11 - t) / 12.0f * 45000.0f + 5000.0f, 0.01f)
                << "tick " << t;
            const Particle& k = rig.v.level.particles->particles[before + i];
            EXPECT_EQ(k.frames_u16(), 120u) << "tick " << t;
            EXPECT_EQ(k.puff_fade_frames(), 120u) << "tick " << t;
            EXPECT_EQ(k.puff_peak_alpha(), 127u) << "tick " << t;
        }
    }
    const std::vector<uint64_t> expected{3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 0, 0};
    EXPECT_EQ(puffs, expected);
    EXPECT_EQ(pvar_read_u16(rig.v.level.table, r, vzb_p::kTrail), 0u);
}

// A bomb touching the floor while still moving up and away from it is not
// turned back into it: the bounce keeps vz positive (a third of it).
TEST(VoruzizBomb, ABounceLeavesAVelocityAwayFromTheSurfaceUnreflected) {
    VoruzizDroneRig rig;
    const uint64_t r = rig.bomb({20, 20, 8.1f}, 0.02f, 0.0f, 300);
    test::put_f32(rig.moby(r), vzb_p::kVelocity + 8, 0.05f);
    rig.tick_bomb(r);
    ASSERT_TRUE(rig.live(r));
    EXPECT_EQ(rig.moby(r).state, bomb_state::kRising);
    EXPECT_EQ(pvar_read_u16(rig.v.level.table, r, vzb_p::kBounces), 1u);
    EXPECT_NEAR(f32_of(rig.moby(r), vzb_p::kVelocity + 8), (0.05f - 0.0069444454f) * 0.3333f, 1e-6f);
    EXPECT_NEAR(rig.flat_speed(r), 0.1f, 1e-6f);
}

// The blasts' main shell (alpha 48) against their white flash (alpha 32):
// twice its size for both the piece (1.0 and 0.5) and the bomb (2.0 and 1.0),
// the bomb's shells twice the piece's (whose main shell is 1.0 at a class scale of 1).
TEST(VoruzizDroneBlasts, MainShellAndFlashSizes) {
    const auto shells = [](VoruzizDroneRig& rig) {
        std::array<float, 2> main_flash{-1.0f, -1.0f};
        for (const MobyRecord& m : rig.v.level.table.records) {
            if (m.class_id != kBlastShellClass || m.state >= 128) continue;
            const float size = f32_of(m, 24);
            if (m.alpha == 48) main_flash[0] = size;
            if (m.alpha == 32 && m.colour[0] == 255 && m.colour[1] == 255) main_flash[1] = size;
        }
        return main_flash;
    };
    const auto unit_scale = [](VoruzizDroneRig& rig) {
        MobySpawnTemplate plain;
        plain.scale = Ps2Float::from_host(1.0f);
        rig.v.level.classes->templates[kBlastShellClass] = plain;
    };
    VoruzizDroneRig piece_rig;
    unit_scale(piece_rig);
    piece_rig.v.put_hero(30, 30, 8);
    const uint64_t piece = piece_rig.piece({30, 30, 30});
    piece_rig.tick_piece(piece);
    ASSERT_FALSE(piece_rig.live(piece));
    VoruzizDroneRig bomb_rig;
    unit_scale(bomb_rig);
    const uint64_t bomb = bomb_rig.bomb({20, 20, 15}, 0.0f, 0.0f, 1);
    bomb_rig.tick_bomb(bomb);
    ASSERT_FALSE(bomb_rig.live(bomb));
    const std::array<float, 2> p = shells(piece_rig), b = shells(bomb_rig);
    ASSERT_GT(p[1], 0.0f);
    ASSERT_GT(b[1], 0.0f);
    EXPECT_FLOAT_EQ(p[0], 1.0f);
    EXPECT_FLOAT_EQ(p[0] / p[1], 2.0f);
    EXPECT_FLOAT_EQ(b[0] / b[1], 2.0f);
    EXPECT_FLOAT_EQ(b[0] / p[0], 2.0f);
}

// The drone made solid (a sphere of radius 0.6 about its centre): a bomb let
// go inside it falls through as if nothing were there, while a bomb that
// names no drone blows up on touching it.
TEST(VoruzizBomb, PassesThroughItsOwnDroneButNotAnother) {
    const auto solid_drone = [](VoruzizDroneRig& rig) {
        auto map = std::make_shared<ClassCollisionMap>();
        test::ClassCollisionSpec spec;
        spec.primitives = {test::fixed_sphere({0, 0, 0}, 0.6f * 1024.0f)};
        (*map)[kVoruzizDroneOwnerClass] = test::read_class_collision(spec);
        rig.v.level.game.class_collisions = map;
        MobyRecord& d = rig.moby(kVoruzizDroneRow);
        d.scale = Ps2Float::from_host(1.0f);
        d.kept_in_grid = 1;
        d.bounds = {vzd_w(20.0f * 1024.0f), vzd_w(20.0f * 1024.0f), vzd_w(20.0f * 1024.0f), vzd_w(1024.0f)};
        d.matrix = {ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, {}};
        rig.v.level.build_grid();
    };
    VoruzizDroneRig open, solid, stranger;
    solid_drone(solid);
    solid_drone(stranger);
    const std::array<float, 3> start{20.0f, 20.0f, 19.8f};
    const uint64_t a = open.bomb(start, 0.02f, 0.0f, 300), b = solid.bomb(start, 0.02f, 0.0f, 300);
    const uint64_t c = stranger.bomb(start, 0.02f, 0.0f, 300);
    test::put_i32(stranger.moby(c), vzb_p::kDrone, 0);
    stranger.tick_bomb(c);
    EXPECT_FALSE(stranger.live(c)) << "another moby's touch sets it off";
    EXPECT_GT(stranger.blasts(), 0u);
    for (int t = 0; t < 24; ++t) {
        open.tick_bomb(a);
        solid.tick_bomb(b);
        ASSERT_TRUE(solid.live(b)) << "tick " << t;
        EXPECT_EQ(solid.moby(b).state, open.moby(a).state) << "tick " << t;
        EXPECT_EQ(solid.moby(b).position, open.moby(a).position) << "tick " << t;
        EXPECT_EQ(f32_of(solid.moby(b), vzb_p::kVelocity + 8), f32_of(open.moby(a), vzb_p::kVelocity + 8)) << "tick " << t;
    }
    EXPECT_LT(solid.moby(b).position.z.to_host(), 18.5f) << "out through the sphere's bottom";
    EXPECT_EQ(solid.blasts(), 0u);
    EXPECT_EQ(pvar_read_u16(solid.v.level.table, b, vzb_p::kBounces), 0u);
}

// ---- Headless --------------------------------------------------------------------------------

// Every 150 ticks the drone lets a bomb go and breaks into two pieces.
struct VoruzizDroneRun {
    VoruzizDroneRig rig;
    void tick(uint64_t t) {
        rig.v.level.game.moby_events.clear();
        if (t % 150 == 0) {
            const float dx = static_cast<float>(t % 450) / 150.0f;
            rig.bomb({18.0f + dx, 21.0f, 19.0f}, 0.01f * dx, -0.005f, 120);
            ServicesContext ctx = rig.v.context();
            for (const float side : {-1.0f, 1.0f})
                (void)voruziz_drone_spawn_debris(ctx, dx, kVoruzizDroneRow,
                                                 {vzd_w(20.0f + side), vzd_w(20.0f - side * dx), vzd_w(20.0f), vzd_w(1)});
        }
        MobyArray& tb = rig.v.level.table;
        for (uint64_t r = tb.first_dynamic; r < tb.size(); ++r) {
            if (!rig.live(r)) continue;
            ServicesContext ctx = rig.v.context();
            if (rig.moby(r).class_id == kVoruzizDroneDebrisClass) voruziz_drone_debris_update(ctx, r);
            else if (rig.moby(r).class_id == kVoruzizBombClass) voruziz_bomb_update(ctx, r);
        }
    }
};

constexpr uint64_t kVoruzizDroneRunTicks = 600;

void voruziz_drone_digest(Digest& d, const std::unique_ptr<VoruzizDroneRun>& r) {
    test::digest_fields(d, r->rig.v.level);
    for (const LightSlot& s : r->rig.v.level.game.light_slots.slots) d.add(static_cast<uint64_t>(s.state));
    d.add(r->rig.v.level.game.moby_events.size());
}

const test::GoldenDigests kVoruzizDroneGoldens[] = {
    {"VoruzizDronePieces", kVoruzizDroneRunTicks, 0xbcf1333519bf6add,
     {0x8e3a05b1e2d7f180, 0x9d139b1c46267961, 0x6f17c2de98d7e775, 0xb41eca8c617abf9a, 0x07ee878a1746d894,
      0xaf5351f2a2c29d6b, 0x0cb523a90cd583fd, 0x399219902665e503, 0x19b65d3e96c33d82, 0x26844a71598fe671,
      0xbb1b37bb731272ce}},
};

TEST(VoruzizDroneHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VoruzizDroneRun>(); };
    const auto tick = [](std::unique_ptr<VoruzizDroneRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, voruziz_drone_digest, kVoruzizDroneRunTicks);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, voruziz_drone_digest, kVoruzizDroneRunTicks)));
    EXPECT_TRUE(test::matches_golden(kVoruzizDroneGoldens, "VoruzizDronePieces", digests));
    EXPECT_GT(test::distinct_digests(digests), 400u);
}

}  // namespace
}  // namespace qz::game
