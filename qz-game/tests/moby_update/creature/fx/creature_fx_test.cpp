// Creature effects: how far each routine moves the random sequence under
// each condition, what the emitter writes into the new particle's record,
// the splash's order, and the two effect mobys' records.
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using formats::test::v4;

// The values differ from one another, so EmitCountsAndFillsTheRecord would notice two fields
// swapped on their way to the particle.
const FxShape kShape{f(0.1f), f(1.0f), f(0.9f), f(2.0f)};

// One condition and the number of generator steps it must cost. Clearing particles takes the
// particle system out of the context, pool_full makes it refuse spawns, and free_slot decides
// whether the level has a record to put a new moby in.
struct StepCase {
    const char* what;
    bool particles;
    bool pool_full;
    bool free_slot;
    std::function<void(ServicesContext&)> call;
    uint32_t steps;
};

// Fixes how many random draws each routine makes. The seed is shared state, so one draw more or
// less would shift every later result taken from it.
TEST(CreatureFx, DrawOrderSteps) {
    // The inner lambda captures phase by value, because it is stored in the case table and runs
    // after this outer call has returned.
    const auto emit = [](bool phase) {
        return [phase](ServicesContext& ctx) { creature_fx_emit(ctx, kShape, v4(1, 2, 3), 4, v4(0, 0, 0), 0, 10, phase, 1); };
    };
    const auto splash = [](ServicesContext& ctx) { creature_splash_fx(ctx, f(1), f(2), v4(0, 0, 0), v4(1, 1, 1), v4(0, 0, 0)); };
    const auto fx_moby = [](ServicesContext& ctx) { spawn_creature_fx_moby(ctx, CreatureFxTemplate{}, v4(1, 2, 3)); };
    const auto c819 = [](ServicesContext& ctx) { spawn_class819(ctx, f(1), v4(1, 0, 0), v4(0, 0, 0), 1, false, 0, 30); };
    // A spread draw costs two steps and a random phase one, so a full splash takes 2 x 2 + 3 = 7.
    // Without a particle system, or with the pool full, the phase draws fall away but the spreads
    // are still drawn, which leaves 4. The phase is thus drawn only for a particle that was really
    // made.
    const StepCase cases[] = {
        {"emit without random phase", true, false, true, emit(false), 0},
        {"emit with random phase", true, false, true, emit(true), 1},
        {"emit with random phase, no particle system", false, false, true, emit(true), 0},
        {"emit with random phase, the pool full", true, true, true, emit(true), 0},
        {"spread draw", true, false, true, [](ServicesContext& ctx) { creature_spread_draw(ctx.seed); }, 2},
        {"splash: two spreads and three phases", true, false, true, splash, 7},
        {"splash without a particle system", false, false, true, splash, 4},
        {"splash, the pool full", true, true, true, splash, 4},
        {"effect moby", true, false, true, fx_moby, 0},
        {"class 819", true, false, true, c819, 0},
    };
    for (const StepCase& c : cases) {
        test::MobyRunLevel l = test::MobyRunLevel::plain(1, c.free_slot ? 2 : 0);
        l.with_providers = c.particles;
        l.rig->particles.full = c.pool_full;
        ServicesContext ctx = l.context(5);
        // Cleared after context() has built the context and before the call, so the routine sees a
        // null pointer.
        if (!c.particles) ctx.particles = nullptr;
        const uint32_t before = ctx.seed;
        c.call(ctx);
        EXPECT_EQ(test::lcg_steps(before, ctx.seed), c.steps) << c.what;
    }
}

// Replays the draw with two plain rand_step calls, which fixes both the value and the seed left
// behind. If bits 16-19 of the first step hold 5 and bit 16 of the second is set, the result is
// -5; a magnitude of 0 gives 0 with either sign.
TEST(CreatureFx, SpreadDrawSignAndRange) {
    // Bits 16-19 of the first step, negated by bit 16 of the second.
    for (uint32_t seed : {1u, 1234u, 0xdeadbeefu, 77u, 0x80000000u}) {
        // The draw advances its argument in place, so it works on a copy and the starting seed
        // stays available for the model.
        uint32_t s = seed;
        const int32_t r = creature_spread_draw(s);
        const uint32_t s1 = rand_step(seed), s2 = rand_step(s1);
        EXPECT_EQ(s, s2);
        const int32_t magnitude = static_cast<int32_t>((s1 >> 16) & 15);
        EXPECT_EQ(r, (s2 & 0x10000) ? -magnitude : magnitude) << seed;
        EXPECT_LE(std::abs(r), 15);
    }
}

TEST(CreatureFx, EmitCountsAndFillsTheRecord) {
    test::MobyRunLevel l = test::MobyRunLevel::plain(1, 0);
    ServicesContext ctx = l.context(5);
    const uint32_t before = ctx.seed;
    // Nearly all arguments have their own recognisable value, so one stored in the wrong place
    // shows up in the checks below.
    ASSERT_TRUE(creature_fx_emit(ctx, kShape, v4(1, 2, 3, 4), -7, v4(5, 6, 7), 0x11223344u, 0x1234, true, 0x5a));
    EXPECT_EQ(l.game.particle_types.counts.at(23), 1u);
    ASSERT_EQ(l.rig->particles.type23.size(), 1u);
    const auto& asked = l.rig->particles.type23[0];
    EXPECT_EQ(asked.words.jitter, kShape.jitter);
    EXPECT_EQ(asked.words.factor_low, kShape.low);
    EXPECT_EQ(asked.words.factor_high, kShape.high);
    EXPECT_EQ(asked.words.size, kShape.size);
    EXPECT_EQ(asked.p, v4(1, 2, 3, 4));
    EXPECT_EQ(asked.a, -7);
    EXPECT_EQ(asked.q, v4(5, 6, 7));
    EXPECT_EQ(asked.b, 0x11223344u);
    // The spawn request above holds what was asked for; this record holds what the emitter writes
    // by byte offset after the spawn has succeeded.
    const Particle& r = l.particles->particles.at(0);
    EXPECT_EQ(r.u16(10), 0x1234);
    EXPECT_EQ(r.u8(9), 68);
    const uint32_t step = rand_step(before);
    // Fifteen random bits are reduced modulo 255, so the phase runs from 0 to 254 and never
    // reaches 255. A draw of 1000, for example, gives 235.
    EXPECT_EQ(r.u8(8), ((step >> 16) & 0x7fff) % 255);
    EXPECT_EQ(r.u32(36), 2u);
    EXPECT_EQ(r.u8(42), 0x5a);
    // Byte 43 takes only the low eight bits of the frame count, 0x34 of 0x1234, while the halfword
    // at 10 keeps it whole.
    EXPECT_EQ(r.u8(43), 0x34);
    EXPECT_EQ(r.type(), 23) << "the rest of the record as the spawn left it";

    // Without random phase the phase stays as the spawn left it.
    ASSERT_TRUE(creature_fx_emit(ctx, kShape, v4(1, 2, 3, 4), 0, v4(0, 0, 0), 0, 3, false, 0));
    EXPECT_EQ(l.particles->particles.at(1).u8(8), 0);
    EXPECT_EQ(l.game.particle_types.counts.at(23), 2u);
}

// The type counter counts requests, not living particles: it rises in both cases. A missing system
// is reported as success with no failure counted, whereas a full pool returns false and also
// raises the failed counter.
TEST(CreatureFx, EmitWithoutASystemSucceedsAndAFullPoolIsCounted) {
    test::MobyRunLevel none = test::MobyRunLevel::plain(1, 0);
    ServicesContext ctx = none.context(5);
    ctx.particles = nullptr;
    EXPECT_TRUE(creature_fx_emit(ctx, kShape, v4(0, 0, 0), 0, v4(0, 0, 0), 0, 3, false, 0));
    EXPECT_EQ(none.game.particle_types.counts.at(23), 1u);
    EXPECT_EQ(none.game.particle_types.failed, 0u);

    test::MobyRunLevel full = test::MobyRunLevel::plain(1, 0);
    full.rig->particles.full = true;
    ServicesContext fctx = full.context(5);
    EXPECT_FALSE(creature_fx_emit(fctx, kShape, v4(0, 0, 0), 0, v4(0, 0, 0), 0, 3, true, 0));
    EXPECT_EQ(full.game.particle_types.counts.at(23), 1u);
    EXPECT_EQ(full.game.particle_types.failed, 1u);
}

TEST(CreatureFx, SplashEmitsTwoDropsAtAThenThreeSparksAtB) {
    test::MobyRunLevel l = test::MobyRunLevel::plain(1, 0);
    // A factor other than 1 makes the frame counts depend on the scaling, so the records must hold
    // the scaled 30 and 6.
    l.game.frame_time_factor = f(2.0f);
    ServicesContext ctx = l.context(5);
    const uint32_t before = ctx.seed;
    creature_splash_fx(ctx, f(1.5f), f(2.5f), v4(1, 0, 0), v4(0, 1, 0), v4(0, 0, 9));
    const auto& asked = l.rig->particles.type23;
    ASSERT_EQ(asked.size(), 5u);
    // A second copy of the sequence, run beside the splash. Its two spread draws follow each other
    // directly, so the test fails if a drop takes a phase step in between; the random phases
    // belong to the sparks.
    uint32_t s = before;
    for (int i = 0; i < 2; ++i) {
        const int32_t r = creature_spread_draw(s);
        EXPECT_EQ(asked[i].a, r) << i;
        EXPECT_EQ(asked[i].p, v4(1, 0, 0));
        EXPECT_EQ(asked[i].b, 0x7f204080u);
        EXPECT_EQ(asked[i].words.jitter, f(0.1f));
        EXPECT_EQ(asked[i].words.size, f(1.5f));
        const Particle& rec = l.particles->particles.at(i);
        EXPECT_EQ(rec.u16(10), formats::ps2_scale_frames(f(2.0f), 30));
        EXPECT_EQ(rec.u8(42), 127);
    }
    // The sparks' values are fixed and alternate in sign; unlike those of the drops they don't
    // come from the generator.
    const int32_t spins[] = {16, -16, 16};
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(asked[i].a, spins[i - 2]);
        EXPECT_EQ(asked[i].p, v4(0, 1, 0));
        EXPECT_EQ(asked[i].b, 0x7fffffffu);
        EXPECT_EQ(asked[i].words.jitter, f(0.05f));
        EXPECT_EQ(asked[i].words.factor_high, f(0.97f));
        EXPECT_EQ(asked[i].q, v4(0, 0, 9));
        EXPECT_EQ(l.particles->particles.at(i).u16(10), formats::ps2_scale_frames(f(2.0f), 6));
    }
}

// Follows each template field to its place in the new moby. The head fills pvar bytes 0-15, the
// last byte goes to 28, the block to 36-51, the words to 52-79, the single bytes to 104-107 and
// the halves to 108-115. Changing the layout means changing these offsets with it.
TEST(CreatureFx, EffectMobyCarriesItsTemplate) {
    test::MobyRunLevel l = test::MobyRunLevel::plain(1, 2);
    ServicesContext ctx = l.context(5);
    CreatureFxTemplate t;
    t.head = {1, 2, 3, 4};
    for (size_t i = 0; i < 16; ++i) t.block[i] = static_cast<uint8_t>(0xa0 + i);
    t.words = {11, 12, 13, 14, 15, 16, 17};
    t.halves = {0x101, 0x202, 0x303, 0x404};
    t.class_byte = 0x33;
    t.bytes = {5, 6, 7, 8};
    t.last = 0x44;
    ASSERT_TRUE(spawn_creature_fx_moby(ctx, t, v4(7, 8, 9, 1)));
    // With plain(1, 2) the first spawned moby lands in record 2; Class819AimsAlongItsVelocity
    // relies on the same index.
    const uint64_t slot = 2;
    const MobyRecord& m = l.table.records.at(slot);
    EXPECT_EQ(m.class_id, kCreatureFxMobyClass);
    EXPECT_EQ(m.activation_distance, 255);
    EXPECT_EQ(m.always_active, 1);
    EXPECT_NE(m.flags & 1, 0);
    EXPECT_EQ(m.state, 0);
    EXPECT_EQ(m.scene_state, 0);
    EXPECT_EQ(m.position, v4(7, 8, 9, 1));
    // The class byte goes into the moby record itself, not into the pvars.
    EXPECT_EQ(m.spawn_mark, 0x33);
    EXPECT_GE(m.pvars.size(), 128u);
    const auto u32 = [&](uint64_t at) { return pvar_read_u32(l.table, slot, at); };
    const auto u16 = [&](uint64_t at) { return pvar_read_u16(l.table, slot, at); };
    for (uint64_t i = 0; i < 4; ++i) EXPECT_EQ(u32(4 * i), t.head[i]);
    EXPECT_EQ(u32(32), 0u);
    for (uint64_t i = 0; i < 16; ++i) EXPECT_EQ(m.pvars[36 + i], t.block[i]);
    for (uint64_t i = 0; i < 7; ++i) EXPECT_EQ(u32(52 + 4 * i), t.words[i]);
    for (uint64_t i = 0; i < 4; ++i) EXPECT_EQ(m.pvars[104 + i], t.bytes[i]);
    for (uint64_t i = 0; i < 4; ++i) EXPECT_EQ(u16(108 + 2 * i), t.halves[i]);
    EXPECT_EQ(u32(100), 0xffffffffu);
    EXPECT_EQ(m.pvars[28], 0x44);
    // The count rises only when a moby was made: the level without a free record below returns
    // false and stays at 0.
    EXPECT_EQ(l.game.fx_moby_count, 1u);

    test::MobyRunLevel full = test::MobyRunLevel::plain(1, 0);
    ServicesContext fctx = full.context(5);
    EXPECT_FALSE(spawn_creature_fx_moby(fctx, t, v4(7, 8, 9, 1)));
    EXPECT_EQ(full.game.fx_moby_count, 0u);
}

// The heading is the angle of the velocity in the xy plane, and the pitch is the negated angle
// above that plane. Velocity (1, 0, 1) climbs at 45 degrees and gives a pitch of -0.7853982; (-1,
// 0, -1) turns the heading to pi and makes the pitch positive.
TEST(CreatureFx, Class819AimsAlongItsVelocity) {
    struct Case {
        Ps2Vec velocity;
        float heading, pitch;
    };
    const Case cases[] = {
        {v4(0, 0, 0), 0.0f, -0.0f},
        {v4(0, 1, 0), 1.5707964f, -0.0f},
        {v4(1, 0, 1), 0.0f, -0.7853982f},
        {v4(-1, 0, -1), 3.1415927f, 0.7853982f},
    };
    for (const Case& c : cases) {
        test::MobyRunLevel l = test::MobyRunLevel::plain(1, 2);
        l.hero.position = v4(1, 1, 1, 1);
        l.game.frame_time_factor = f(2.0f);
        MobySpawnTemplate t;
        t.scale = f(0.5f);
        l.classes->templates[kClass819] = t;
        ServicesContext ctx = l.context(5);
        spawn_class819(ctx, f(3.0f), c.velocity, v4(4, 5, 1, 1), 6, true, 9, 30);
        const MobyRecord& m = l.table.records.at(2);
        ASSERT_EQ(m.class_id, kClass819);
        // Compared as bits because 0.0 and -0.0 are equal as floats: level flight must give a
        // pitch of exactly -0.0, even for a zero velocity.
        EXPECT_EQ(m.rotation.z.bits, f(c.heading).bits);
        EXPECT_EQ(m.rotation.y.bits, f(c.pitch).bits);
        EXPECT_EQ(m.state, 1);
        EXPECT_EQ(m.spawn_mark, 126);
        EXPECT_EQ(m.activation_distance, 255);
        EXPECT_EQ(m.always_active, 1);
        // The template's scale times the argument: 0.5 x 3 = 1.5.
        EXPECT_EQ(m.scale, f(1.5f));
        EXPECT_EQ(pvar_read_vec4(l.table, 2, 0), c.velocity);
        // Both indices are stored plus one, 6 as 7 and 9 as 10, so that 0 can stand for none in
        // the second.
        EXPECT_EQ(pvar_read_u32(l.table, 2, 16), 7u);
        EXPECT_EQ(pvar_read_u32(l.table, 2, 20), 10u);
        EXPECT_EQ(static_cast<int32_t>(pvar_read_u32(l.table, 2, 24)), formats::ps2_scale_frames(f(2.0f), 30));
        EXPECT_EQ(pvar_read_word(l.table, 2, 56), f(5.0f)) << "3-4-5 from the hero";
    }
    test::MobyRunLevel no_target = test::MobyRunLevel::plain(1, 2);
    ServicesContext ctx = no_target.context(5);
    spawn_class819(ctx, f(1.0f), v4(1, 0, 0), v4(0, 0, 0), 0, false, 9, 30);
    // With the flag false the 9 is ignored and the word holds 0.
    EXPECT_EQ(pvar_read_u32(no_target.table, 2, 20), 0u);
    test::MobyRunLevel full = test::MobyRunLevel::plain(1, 0);
    ServicesContext fctx = full.context(5);
    spawn_class819(fctx, f(1.0f), v4(1, 0, 0), v4(0, 0, 0), 0, false, 9, 30);
    // No result is looked at here, so the unchanged record count is what shows that a full table
    // gets no moby.
    EXPECT_EQ(full.table.records.size(), 2u);
}

}  // namespace
}  // namespace qz::game
