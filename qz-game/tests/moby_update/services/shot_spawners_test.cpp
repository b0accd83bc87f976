// Glows pinned to mobys (type 26) through the services and the shot
// spawners: the glow's fade over its life against a plain model, its moby
// leaving, the counts and draws of the services spawns, the shot's private
// words, velocity, step ahead and scale, and the glow of class 295 and 82.
#include "qz-game/src/moby_update/services/shot_spawners.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type26.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

Ps2Float ssw(float v) { return Ps2Float::from_host(v); }
// Reads a float straight from the particle's bytes, so the offsets in these tests pin the record's
// layout.
float ssh(const Particle& p, uint32_t offset) { return p.f32(offset).to_host(); }
Ps2Vec ssv(float x, float y, float z, float w = 0.0f) { return {ssw(x), ssw(y), ssw(z), ssw(w)}; }

// ---- The glow's own life ---------------------------------------------------------

// A glow on moby 3's joint 0x0102 whose joint point is published every tick.
struct GlowRig {
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    // A fixed start, so that a test can work out the seed after the fill by hand.
    uint32_t seed = 7;
    uint32_t slot = 0;
    explicit GlowRig(int32_t frames, uint32_t colour = 0x60808080u) {
        Type26Glow g;
        g.size = 1000.0f;
        g.moby = 3;
        g.colour = colour;
        g.frames = frames;
        g.joint = 0x0102;
        g.position = {1.0f, 2.0f, 3.0f};
        // The fill answers with a success flag and a slot. The flag is dropped here because the
        // pool is new and has room.
        slot = particle_type26_fill(ps, seed, g).second;
        // Published away from the glow's own position of (1, 2, 3), so a test can see whether an
        // update has moved it.
        publish({5.0f, 6.0f, 7.0f});
    }
    void publish(const std::array<float, 3>& point) {
        // Clearing first leaves one published point. A test that wants the glow to lose its moby
        // clears the list itself.
        ps.joint_points.clear();
        ps.joint_points.append(std::pair<uint64_t, uint16_t>{3, 0x0102}, point);
    }
    bool live() const { return particle_slot_live(ps, slot); }
    void update() { particle_type26_update(ps, slot, seed); }
    // Byte 7 is the top byte of the colour word, so colour 0x60808080 starts with an alpha of
    // 0x60.
    uint8_t alpha() const { return ps.particles[slot].u8(7); }
};

// Looks at the record straight after the fill, before an update can move or fade it. The position
// is therefore the one given, not the published joint point.
TEST(MobyGlow26, TheFilledRecord) {
    GlowRig r(100, 0xF0102030u);
    const Particle& p = r.ps.particles[r.slot];
    // The fill takes one generator step. From seed 7 the new seed's low byte is 52, and that is
    // what byte 8 must hold.
    EXPECT_EQ(r.seed, 7u * 1103515245u + 12345u);
    EXPECT_EQ(p.type(), 26);
    EXPECT_EQ(p.u8(1), 0);
    EXPECT_EQ(p.blend(), 72);
    EXPECT_EQ(p.colour(), 0xF0102030u);
    EXPECT_EQ(p.u8(8), r.seed & 0xFFu) << "the new seed's low byte";
    EXPECT_EQ(p.u8(9), 116);
    EXPECT_EQ(ssh(p, 12), 1000.0f);
    EXPECT_EQ(ssh(p, 16), 1.0f);
    EXPECT_EQ(ssh(p, 24), 3.0f);
    // The moby is kept as its row plus one, so row 3 reads as 4 and 0 is free to mean no moby.
    EXPECT_EQ(p.u32(glow26::kReference), 4u);
    EXPECT_EQ(p.u16(glow26::kLeft), 100);
    EXPECT_EQ(p.u16(glow26::kJoint), 0x0102);
    EXPECT_EQ(p.i32(glow26::kTotal), 100);
    // The top byte is read as signed: 0xF0 is 240 - 256 = -16. The fade multiplies by this signed
    // value, so the sign matters later.
    EXPECT_EQ(p.i32(glow26::kStartAlpha), -16) << "0xF0 shifted with its sign";
    EXPECT_EQ(r.ps.created_count, 1u);
}

TEST(MobyGlow26, ItTakesTheTextureSlotOfIndex26) {
    formats::FxTextureSlots table;
    table.base = 1000;
    for (uint32_t i = 0; i < 40; ++i) {
        table.addresses.push_back(1000 + i);
        // Each index maps to a slot one higher, so a result of 27 shows that the slot was looked
        // up by index 26 and not copied from it.
        table.slots.push_back(static_cast<uint8_t>(i + 1));
    }
    ParticleSystem ps = particle_system_new(table, {});
    uint32_t seed = 1;
    const auto [ok, slot] = particle_type26_fill(ps, seed, Type26Glow{});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ps.particles[slot].texture(), 27);
}

// The alpha after each update, written out plainly; -1 once released.
std::vector<int> glow_model(int32_t frames, int32_t start) {
    std::vector<int> out;
    // The countdown is kept in 16 bits, while the fade below divides the full frame count.
    int32_t v = static_cast<int16_t>(frames);
    int alpha = start & 0xFF;
    for (;;) {
        if (v == 0) break;
        // A count below 1 is raised to 1 before the decrement, so a glow of -4 frames has 0 left
        // and ends on its first update.
        const int32_t left = (v < 1 ? 1 : v) - 1;
        // Release comes before the fade, so the last frame has no alpha of its own. A 2-frame glow
        // gives one alpha and a 1-frame glow gives none.
        if (left == 0) break;
        // The fade runs in the last fifth of the life. For 250 frames and a start of 48 it begins
        // at v = 50 with 49 * 48 / 83 = 28. The test on frames keeps the divisor frames / 3 away
        // from zero, which it would be from -2 to 2.
        if (frames / 5 >= v && (frames < -2 || frames > 2)) alpha = ((v - 1) * start / (frames / 3)) & 0xFF;
        out.push_back(alpha);
        v = left;
    }
    return out;
}

TEST(MobyGlow26, TheFadeOverWholeLivesFollowsThePlainModel) {
    // The lives cover both sides of each rule: 0, 1 and -4 end at once, 2 and 3 are too short to
    // fade, 7 would fade only on the update that releases it, and 15 and 250 do fade. Start bytes
    // of 0x80 and 0xFF test negative alphas.
    const std::pair<int32_t, uint32_t> cases[] = {{100, 0x60808080u}, {1, 0x60808080u},  {2, 0x7F000000u},
                                                  {3, 0x40000000u},   {7, 0x80000000u},  {15, 0xFF000000u},
                                                  {250, 0x30000000u}, {-4, 0x60000000u}, {0, 0x60000000u}};
    for (const auto& [frames, colour] : cases) {
        GlowRig r(frames, colour);
        std::vector<int> got;
        while (r.live()) {
            r.update();
            // The alpha is read only while the slot is live, since the update that releases the
            // glow yields no value in the model either.
            if (r.live()) got.push_back(r.alpha());
        }
        // The cast to a signed type before the shift keeps the sign: 0x80000000 gives -128, not
        // 128.
        EXPECT_EQ(got, glow_model(frames, static_cast<int32_t>(colour) >> 24)) << frames;
        EXPECT_EQ(r.ps.killed_count, 1u) << frames;
    }
}

TEST(MobyGlow26, AHundredFrameGlowKeepsItsAlphaThenDropsToNineteenThirtyThirds) {
    GlowRig r(100);
    // These updates find 100 down to 21 frames left. The fade needs 100 / 5 = 20 or fewer, so the
    // alpha must not change yet.
    for (int i = 0; i < 80; ++i) {
        r.update();
        ASSERT_EQ(r.alpha(), 0x60) << i;
    }
    r.update();  // finds 20 left
    // With 20 left the alpha is 19 * 96 / 33 = 55 in whole numbers, a sudden drop from 96 and not
    // a smooth start.
    EXPECT_EQ(r.alpha(), 19 * 96 / 33);
    EXPECT_EQ(r.ps.particles[r.slot].u16(glow26::kLeft), 19);
    const Particle& p = r.ps.particles[r.slot];
    EXPECT_EQ(ssh(p, 16), 5.0f) << "moved to the published joint point";
    EXPECT_EQ(ssh(p, 24), 7.0f);
}

TEST(MobyGlow26, ItDiesOnceItsMobyIsNoLongerPublished) {
    GlowRig r(100);
    r.update();
    ASSERT_TRUE(r.live());
    r.ps.joint_points.clear();
    // The moby is the same, but the lookup needs both the moby and the joint to match, so this
    // point does not keep the glow alive.
    r.ps.joint_points.append(std::pair<uint64_t, uint16_t>{3, 0x0103}, {0, 0, 0});  // another joint
    r.update();
    EXPECT_FALSE(r.live());
    GlowRig cleared(100);
    // Here the joint point is still published. The cleared reference alone must end the glow.
    cleared.ps.particles[cleared.slot].set_u32(glow26::kReference, 0);
    cleared.update();
    EXPECT_FALSE(cleared.live());
}

// ---- Services spawns --------------------------------------------------------------

struct ShotLevel {
    test::CreatureLevel level;
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    ServicesContext ctx;
    static test::SyntheticLevelBuilder classes() {
        test::SyntheticLevelBuilder b;
        // Builds a spawn template that differs from the default in its scale alone.
        const auto scaled = [](float s) {
            MobySpawnTemplate t;
            t.scale = Ps2Float::from_host(s);
            return t;
        };
        // The class scales are powers of two, so the scale checks can compare exactly. Class 51,
        // which moby 2 takes, and class 999 get no template from this builder.
        b.dynamic_slots(4).class_template(295, scaled(2.0f)).class_template(82, scaled(0.5f))
            .class_template(300, scaled(4.0f)).class_template(60, scaled(0.25f));
        return b;
    }
    ShotLevel() : level(3, classes()), ctx(level.ctx()) {
        // The context points at the rig's own pool. A test sets this to null to run the services
        // without particles.
        ctx.particles = &ps;
        ctx.hero.position = ssv(0, 0, 0, 1);
        // Moby 1 is the owner of the shots. Its scale of 1.5 against the 0.25 of class 60 makes it
        // six times its class's size.
        level.moby(1).class_id = 60;
        level.moby(1).scale = ssw(1.5f);
        level.moby(1).position = ssv(10, 20, 30, 1);
        level.moby(2).position = ssv(40, 50, 60, 1);
        // Moby 2 serves as the target, and its class number is what a class 295 shot must note.
        level.moby(2).class_id = 51;
    }
    uint64_t count(uint8_t type) {
        // Uses find so that asking about a type that was never spawned does not add an entry to
        // the counts.
        const auto it = ctx.game.particle_types.counts.find(type);
        return it == ctx.game.particle_types.counts.end() ? 0 : it->second;
    }
    // The first shot of a fresh level is expected in the first dynamic row, so these helpers
    // follow that one shot.
    uint64_t shot_row() const { return level.level.play->tick.mobys.first_dynamic; }
    MobyRecord& shot() { return level.moby(shot_row()); }
    float pf(uint64_t row, uint64_t offset) { return pvar_read_word(level.table(), row, offset).to_host(); }
    uint32_t pu(uint64_t row, uint64_t offset) { return pvar_read_u32(level.table(), row, offset); }
};

TEST(MobyGlowServices, OnThePositionCountsAndDrawsOnce) {
    ShotLevel s;
    const uint32_t before = s.ctx.seed;
    ASSERT_TRUE(spawn_particle_type26(s.ctx, 2000.0f, 1, 0x40102030u, 30));
    EXPECT_EQ(test::steps_between(before, s.ctx.seed), 1);
    EXPECT_EQ(s.count(26), 1u);
    const Particle& p = s.ps.particles[0];
    // A glow on the moby's position and not on a joint carries 0xFFFF as its joint.
    EXPECT_EQ(p.u16(glow26::kJoint), 0xFFFF);
    EXPECT_EQ(ssh(p, 16), 10.0f) << "the moby's position unmoved, the hero notwithstanding";
    EXPECT_EQ(ssh(p, 24), 30.0f);
    // Row 1 is stored plus one.
    EXPECT_EQ(p.u32(glow26::kReference), 2u);
}

TEST(MobyGlowServices, WithoutParticlesOneStepAndAFullPoolNoStepButAMiss) {
    ShotLevel s;
    // With no pool the calls still count the type and take one generator step each, so later draws
    // do not depend on whether particles exist. They answer false, but this is not a failed spawn.
    s.ctx.particles = nullptr;
    uint32_t before = s.ctx.seed;
    EXPECT_FALSE(spawn_particle_type26(s.ctx, 1.0f, 1, 0, 30));
    EXPECT_FALSE(spawn_particle_type26_at(s.ctx, 1.0f, 1, 0, 30, 0));
    EXPECT_EQ(test::steps_between(before, s.ctx.seed), 2);
    EXPECT_EQ(s.count(26), 2u);
    EXPECT_EQ(s.ctx.game.particle_types.failed, 0u);
    s.ctx.particles = &s.ps;
    // Fills the pool with another type, so the count for type 26 moves only through the two calls
    // under test.
    for (uint32_t i = 0; i < kParticlePoolSize; ++i) particle_alloc(s.ps, 3);
    before = s.ctx.seed;
    EXPECT_FALSE(spawn_particle_type26(s.ctx, 1.0f, 1, 0, 30));
    EXPECT_FALSE(spawn_particle_type26_at(s.ctx, 1.0f, 1, 0, 30, 0));
    // A refused spawn must leave the generator alone, unlike the case without a pool.
    EXPECT_EQ(s.ctx.seed, before);
    EXPECT_EQ(s.ctx.game.particle_types.failed, 2u);
    EXPECT_EQ(s.ps.pool_full_count, 2u);
    // Two attempts without a pool and two against a full one: the type is counted whether or not a
    // particle was made.
    EXPECT_EQ(s.count(26), 4u);
}

TEST(MobyGlowServices, OnAJointPulledFourTenthsTowardTheHero) {
    ShotLevel s;
    s.ctx.hero.position = ssv(13, 24, 30, 1);  // 5 away from moby 1 in x, y
    ASSERT_TRUE(spawn_particle_type26_at(s.ctx, 1.0f, 1, 0x10101010u, 30, 2));
    const Particle& p = s.ps.particles[0];
    // The hero is (3, 4) away, a distance of 5, so the pull is 0.4 / 5 = 0.08 of each difference:
    // x goes to 10.24 and y to 20.32. The quotient is formed first because the comparison is
    // exact.
    EXPECT_EQ(ssh(p, 16), 10.0f + 3.0f * (0.4f / 5.0f));
    EXPECT_EQ(ssh(p, 20), 20.0f + 4.0f * (0.4f / 5.0f));
    EXPECT_EQ(ssh(p, 24), 30.0f);
    EXPECT_EQ(p.u16(glow26::kJoint), 2);
    // On the hero itself the point stays.
    s.ctx.hero.position = ssv(10, 20, 30, 1);
    ASSERT_TRUE(spawn_particle_type26_at(s.ctx, 1.0f, 1, 0x10101010u, 30, 2));
    // The distance is zero here, so there is no direction to pull in. A plain division would have
    // given NaN.
    EXPECT_EQ(ssh(s.ps.particles[1], 16), 10.0f);
    EXPECT_EQ(ssh(s.ps.particles[1], 20), 20.0f);
}

// ---- Shot spawners ------------------------------------------------------------------

TEST(ShotOfClass, ThePrivateWordsVelocityStepAndScale) {
    struct Case {
        const char* name;
        uint16_t class_id;
        float pitch, heading;
    };
    // A negative pitch climbs, because the z velocity uses minus the sine: at -0.5 it is about
    // 0.75 * 0.479 = 0.36 upward. A pitch of 1.5 points almost straight down.
    const Case cases[] = {{"level", 300, 0.0f, 0.0f}, {"climbing, turned", 300, -0.5f, 1.25f},
                          {"steep", 300, 1.5f, -2.0f}};
    for (const Case& c : cases) {
        ShotLevel s;
        // After the start position come the flag (1: there is a target), the target's row, the
        // rotation and a last value, 77, that the shot keeps as it is.
        ASSERT_EQ(spawn_shot_of_class(s.ctx, c.class_id, 0.75f, 1, ssv(100, 200, 50, 1), 1, 2,
                                      ssv(0.0f, c.pitch, c.heading, 9.0f), 77),
                  1)
            << c.name;
        const uint64_t row = s.shot_row();
        // The checks below compare exactly, so the sines, cosines and the grouping of the products
        // have to round as they do in the spawner.
        const float cp = host::cos_f32(c.pitch);
        const float vx = 0.75f * (cp * host::cos_f32(c.heading)), vy = 0.75f * (cp * host::sin_f32(c.heading)),
                    vz = 0.75f * -host::sin_f32(c.pitch);
        EXPECT_EQ(s.pf(row, 0), vx) << c.name;
        EXPECT_EQ(s.pf(row, 4), vy) << c.name;
        EXPECT_EQ(s.pf(row, 8), vz) << c.name;
        EXPECT_EQ(s.pf(row, 12), 0.0f);
        EXPECT_EQ(s.pf(row, 16), 40.0f) << "the target's position";
        EXPECT_EQ(s.pf(row, 24), 60.0f);
        // Owner row 1 and target row 2 are both stored plus one, so 0 can stand for none.
        EXPECT_EQ(s.pu(row, 32), 2u);
        EXPECT_EQ(s.pu(row, 36), 3u);
        EXPECT_EQ(s.pu(row, 40), 77u);
        EXPECT_EQ(s.pf(row, 44), 0.75f);
        EXPECT_EQ(s.pu(row, 48), 0u);
        EXPECT_EQ(s.pu(row, 52), 0u);
        EXPECT_EQ(s.pu(row, 60), 0u) << "only class 295 notes the target's class";
        // The words read above go up to offset 60, so the block has to hold at least 64 bytes.
        EXPECT_GE(s.shot().pvars.size(), 64u);
        // The shot is placed one velocity step past the position that was passed in.
        EXPECT_EQ(s.shot().position.x.to_host(), 100.0f + vx) << "one step ahead";
        EXPECT_EQ(s.shot().position.z.to_host(), 50.0f + vz);
        EXPECT_EQ(s.shot().position.w.to_host(), 1.0f);
        EXPECT_EQ(s.shot().rotation.w.to_host(), 9.0f);
        // 1.5 / 0.25 makes the owner six times its class's size, and six times class 300's scale
        // of 4 is 24.
        EXPECT_EQ(s.shot().scale.to_host(), 1.5f / 0.25f * 4.0f) << "the owner's relative scale in the new class";
        EXPECT_EQ(s.shot().state, 0);
        EXPECT_EQ(s.shot().activation_distance, 255) << "the update range and the visible byte: 511";
        EXPECT_EQ(s.shot().always_active, 1);
        EXPECT_EQ(s.shot().spawn_mark, 255);
        EXPECT_EQ(s.count(26), 0u) << "no glow for other classes";
        EXPECT_EQ(s.ps.live_count, 0);
    }
}

TEST(ShotOfClass, WithoutATargetFlagNoTargetAndAnUnknownOwnerClassKeepsTheClassScale) {
    ShotLevel s;
    // Dividing the owner's 1.5 by a class scale of 0 would give infinity, so the spawner has to
    // fall back to the new class's scale.
    s.level.moby(1).class_id = 999;  // no template: a class scale of 0
    // The flag is 2, so bit 0 is clear although a valid target row is passed. Both the target link
    // and the target position must stay 0.
    ASSERT_EQ(spawn_shot_of_class(s.ctx, 300, 1.0f, 1, ssv(100, 200, 50, 1), 2, 2, ssv(0, 0, 0), 10), 1);
    EXPECT_EQ(s.pu(s.shot_row(), 36), 0u) << "bit 0 of the flag is clear";
    EXPECT_EQ(s.pf(s.shot_row(), 16), 0.0f);
    EXPECT_EQ(s.shot().scale.to_host(), 4.0f) << "not infinite: the class's own scale";
    EXPECT_TRUE(std::isfinite(s.shot().scale.to_host()));
}

TEST(ShotOfClass, Class295CarriesAGlowOnJointZeroAndNotesTheTargetsClass) {
    ShotLevel s;
    const uint32_t before = s.ctx.seed;
    ASSERT_EQ(spawn_shot_of_class(s.ctx, 295, 0.5f, 1, ssv(100, 200, 50, 1), 1, 2, ssv(0, 0, 0), 40), 1);
    // 51 is the class given to moby 2 in ShotLevel.
    EXPECT_EQ(s.pu(s.shot_row(), 60), 51u);
    EXPECT_EQ(s.count(26), 1u);
    ASSERT_EQ(s.ps.live_count, 1);
    const Particle& p = s.ps.particles[0];
    EXPECT_EQ(p.colour(), 0x60808080u);
    // The top byte of the colour, 0x60, is 96.
    EXPECT_EQ(p.i32(glow26::kStartAlpha), 96);
    EXPECT_EQ(ssh(p, 12), 500000.0f);
    EXPECT_EQ(p.u16(glow26::kJoint), 0);
    // The last argument of the spawn, 40, is also the life of the glow.
    EXPECT_EQ(p.i32(glow26::kTotal), 40);
    // The glow is tied to the shot itself and not to the owner.
    EXPECT_EQ(p.u32(glow26::kReference), s.shot_row() + 1);
    EXPECT_EQ(test::steps_between(before, s.ctx.seed), 1) << "the glow's angle";
}

TEST(ShotOfClass, TheTargetsHeaderIsMarked) {
    ShotLevel s;
    MobyRecord& t = s.level.moby(2);
    t.flags = 0x20;
    t.pvars.assign(96, 0);
    // The first word of the target's block says where its header starts. Byte 70, checked below,
    // is therefore byte 30 of the header.
    pvar_write_u32(s.level.table(), 2, 0, 40);  // the target header at 40
    ASSERT_EQ(spawn_shot_of_class(s.ctx, 300, 0.5f, 1, ssv(100, 200, 50, 1), 1, 2, ssv(0, 0, 0), 40), 1);
    EXPECT_EQ(s.level.moby(2).pvars[70], 0x80);
}

TEST(ShotOfClass, NoFreeSlotMakesNothing) {
    test::SyntheticLevelBuilder b;
    // ShotLevel always asks for four dynamic slots, so this test builds its own level with none.
    b.dynamic_slots(0);
    test::CreatureLevel level(3, b);
    ServicesContext ctx = level.ctx();
    EXPECT_EQ(spawn_shot_of_class(ctx, 300, 0.5f, 1, ssv(1, 1, 1), 0, 0, ssv(0, 0, 0), 1), 0);
    EXPECT_EQ(spawn_shot82(ctx, 0.5f, 1.0f, 1, ssv(1, 1, 1), 0, 0, ssv(0, 0, 0), 1), 0);
}

TEST(Shot82, TheOwnersVelocityWordsTheClassScaleAndAlwaysAGlow) {
    ShotLevel s;
    MobyRecord& o = s.level.moby(1);
    // 208 bytes is just enough for the four velocity words at 192, 196, 200 and 204.
    o.pvars.assign(208, 0);
    pvar_write_f32(s.level.table(), 1, 192, ssw(0.25f));
    // The three odd words check how host bit patterns are brought into range: an infinity becomes
    // the largest float, a zero exponent becomes 0, and a NaN with its sign set becomes the
    // largest negative float.
    pvar_write_u32(s.level.table(), 1, 196, 0x7F800000u);  // infinity
    pvar_write_u32(s.level.table(), 1, 200, 0x00000005u);  // exponent 0
    pvar_write_u32(s.level.table(), 1, 204, 0xFFC00000u);  // NaN
    ASSERT_EQ(spawn_shot82(s.ctx, 0.75f, 3.5f, 1, ssv(100, 200, 50, 1), 0, 0, ssv(0, 0, 0), 40), 1);
    const uint64_t row = s.shot_row();
    EXPECT_EQ(s.shot().class_id, 82);
    EXPECT_EQ(s.pf(row, 0), 0.25f);
    EXPECT_EQ(s.pu(row, 4), 0x7F7FFFFFu) << "the largest float for an infinity";
    EXPECT_EQ(s.pu(row, 8), 0u);
    EXPECT_EQ(s.pu(row, 12), 0xFF7FFFFFu);
    EXPECT_EQ(s.pf(row, 44), 0.75f);
    // The third argument of this spawner lands in word 56.
    EXPECT_EQ(s.pf(row, 56), 3.5f);
    // The class scale is used as it is. Scaling by the owner, as spawn_shot_of_class does, would
    // give 1.5 / 0.25 * 0.5 = 3.
    EXPECT_EQ(s.shot().scale.to_host(), 0.5f);
    EXPECT_EQ(s.count(26), 1u);
    EXPECT_EQ(s.ps.live_count, 1);
    // An owner whose block is too short gives a still shot.
    ShotLevel t;
    // 196 bytes cover the word at 192 and nothing after it. The x velocity is still read, and the
    // words beyond the end come out as 0.
    t.level.moby(1).pvars.assign(196, 0);
    pvar_write_f32(t.level.table(), 1, 192, ssw(0.25f));
    ASSERT_EQ(spawn_shot82(t.ctx, 0.75f, 3.5f, 1, ssv(100, 200, 50, 1), 0, 0, ssv(0, 0, 0), 40), 1);
    EXPECT_EQ(t.pf(t.shot_row(), 0), 0.25f);
    EXPECT_EQ(t.pu(t.shot_row(), 4), 0u);
    // The start position moves by the one velocity word that was read: 100 + 0.25.
    EXPECT_EQ(t.shot().position.x.to_host(), 100.25f);
}

TEST(Shot82, EveryOwnerWordWithAZeroExponentIsPlusZero) {
    ShotLevel s;
    s.level.moby(1).pvars.assign(208, 0);
    // The four words have all exponent bits clear and differ in sign and fraction, so neither may
    // survive into the shot.
    pvar_write_u32(s.level.table(), 1, 192, 0x80000003u);  // a negative denormal
    pvar_write_u32(s.level.table(), 1, 196, 0x00400000u);
    pvar_write_u32(s.level.table(), 1, 200, 0x80000000u);  // -0
    pvar_write_u32(s.level.table(), 1, 204, 0x00000001u);
    ASSERT_EQ(spawn_shot82(s.ctx, 0.75f, 3.5f, 1, ssv(100, 200, 50, 1), 0, 0, ssv(0, 0, 0), 40), 1);
    // Compares bits and not floats, because -0 equals 0 as a float and a kept sign would go
    // unnoticed.
    for (const uint64_t at : {0u, 4u, 8u, 12u}) EXPECT_EQ(s.pu(s.shot_row(), at), 0u) << at;
}

}  // namespace
}  // namespace qz::game
