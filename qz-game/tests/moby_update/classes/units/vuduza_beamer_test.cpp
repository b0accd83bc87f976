// The vuduza beamer's end step and eye glow: the eye point under joint 1,
// the four sparkles there in order (one flying, three still and stuck to the
// beamer, the last one's size by a draw), the eye hook queued while the call
// list has room, the sparkles counted without a particle system; the eye
// hook's glow and its refusal of a short block.
#include <algorithm>
#include <bit>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza_beamer.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/type69.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

constexpr uint64_t kBeamer = 1;
constexpr uint16_t kEyeRecord = 259;

uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

struct BeamerRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    bool particles = true;
    BeamerRig() {
        MobyRecord& m = level.table.records[kBeamer];
        m.class_id = kBeamerClass;
        m.position = {f(12), f(30), f(4), f(1)};
        m.pvars.assign(beamer_pvar::kBlock, 0);
        level.seed = 0x1234567u;
    }
    void tail() {
        ServicesContext ctx = level.context(1);
        ctx.routines = nullptr;
        if (!particles) ctx.particles = nullptr;
        vuduza_beamer_tail(ctx, kBeamer);
    }
    uint64_t sparks() const {
        const auto it = level.game.particle_types.counts.find(69);
        return it == level.game.particle_types.counts.end() ? 0 : it->second;
    }
};

TEST(VuduzaBeamer, TheTailPlacesTheEyeAndQueuesItsGlow) {
    BeamerRig rig;
    rig.tail();
    // A class without joint data: joint 1 is the moby's position.
    const Ps2Vec eye = pvar_read_vec4(rig.level.table, kBeamer, beamer_pvar::kEye);
    EXPECT_EQ(eye.x, f(12));
    EXPECT_EQ(eye.y, f(30));
    EXPECT_EQ(eye.z, f(4.0f - 0.333f));
    ASSERT_EQ(rig.level.game.deferred.calls.size(), 1u);
    EXPECT_EQ(rig.level.game.deferred.calls[0], deferred_call_of(uint32_t{kEyeRecord} << 16 | 8, kBeamer));
    EXPECT_EQ(rig.sparks(), 4u);
    struct Case {
        size_t queued, after;
    };
    for (const Case& c : {Case{63, 64}, Case{64, 64}}) {
        rig.level.game.deferred.calls.assign(c.queued, DeferredCall{});
        rig.tail();
        EXPECT_EQ(rig.level.game.deferred.calls.size(), c.after) << c.queued;
    }
}

// The draws in the order of the end step, against a plain model of the
// seed: two angles and a length for the flying sparkle, then each spawn's
// own three draws followed by its size.
TEST(VuduzaBeamer, TheSparklesFollowTheDrawOrder) {
    BeamerRig rig;
    uint32_t model = rig.level.seed;
    const float a1 = formats::ps2_to_ieee(ps2_rand_angle(model)).to_host();
    const float a2 = formats::ps2_to_ieee(ps2_rand_angle(model)).to_host();
    const float m = formats::ps2_to_ieee(ps2_rand_float(model, f(0.005f), f(0.03f))).to_host();
    rig.tail();
    ParticleSystem& ps = *rig.level.particles;
    std::vector<const Particle*> made;
    for (const Particle& p : ps.particles)
        if (p.u8(0) != 0) made.push_back(&p);
    ASSERT_EQ(made.size(), 4u);
    std::sort(made.begin(), made.end(), [&](const Particle* a, const Particle* b) { return a->u16(spark69::kMode) < b->u16(spark69::kMode); });
    const Particle& flying = *made[0];
    EXPECT_EQ(flying.u16(spark69::kMode), 0);
    const float vx = host::cos_f32(a1) * m * host::cos_f32(a2);
    EXPECT_EQ(flying.u32(spark69::kVelocity), f(vx).bits);
    EXPECT_EQ(flying.u32(spark69::kVelocity + 8), f(host::sin_f32(a2) * m).bits);
    const float size = std::bit_cast<float>(flying.u32(12));
    EXPECT_GE(size, 6000.0f);
    EXPECT_LT(size, 32000.0f);
    for (size_t i = 1; i < 4; ++i) {
        const Particle& p = *made[i];
        EXPECT_EQ(p.u16(spark69::kMode), 3);
        EXPECT_EQ(p.frames_u16(), 2u);
        EXPECT_EQ(p.u32(spark69::kInverseLife), bits(0.5f));
        EXPECT_EQ(p.u32(spark69::kRgb), 0x7F7F7Fu);
        EXPECT_EQ(p.u32(spark69::kReference), kBeamer + 1);
        const float s = std::bit_cast<float>(p.u32(12));
        EXPECT_TRUE((s >= 20000.0f && s < 120000.0f) || s == 180000.0f) << s;
    }
    // Seed: 3 for the velocity, 3 + 1 per spawn, one more for the last
    // spawn's choice, plus that spawn's size unless the choice gave 180000.
    uint32_t after = model;
    for (int i = 0; i < 4 * 4 + 1; ++i) rand_next(after);
    uint32_t with_size = after;
    rand_next(with_size);
    EXPECT_TRUE(rig.level.seed == after || rig.level.seed == with_size);
}

TEST(VuduzaBeamer, WithoutParticlesTheSparklesAreStillCounted) {
    BeamerRig rig;
    rig.particles = false;
    const uint32_t seed = rig.level.seed;
    rig.tail();
    EXPECT_EQ(rig.sparks(), 4u);
    EXPECT_EQ(rig.level.game.particle_types.failed, 0u);
    EXPECT_EQ(rig.level.seed, rand_steps(seed, 3)) << "only the velocity's draws";
}

TEST(VuduzaBeamer, AFullPoolCountsFailedSparkles) {
    BeamerRig rig;
    for (int i = 0; i < 3000 && rig.level.particles->live_count < static_cast<int32_t>(kParticlePoolSize); ++i) {
        uint32_t s = 1;
        particle_type69_spawn(*rig.level.particles, s, {}, {}, 127, 0);
    }
    rig.tail();
    EXPECT_EQ(rig.level.game.particle_types.failed, 4u);
    EXPECT_EQ(rig.sparks(), 4u);
}

TEST(VuduzaBeamer, TheEyeHookGlowsOnlyWithAFullBlock) {
    BeamerRig rig;
    pvar_write_vec4(rig.level.table, kBeamer, beamer_pvar::kEye, {f(1.5f), f(2.5f), f(3.5f), f(1)});
    const FxBillboards glow = vuduza_beamer_eye_hook(rig.level.table, kBeamer);
    ASSERT_EQ(glow.size(), 1u);
    EXPECT_EQ(glow[0].half_size, 0.2f);
    EXPECT_EQ(glow[0].camera_offset, 0.0f);
    EXPECT_EQ(glow[0].position, (std::array<float, 3>{1.5f, 2.5f, 3.5f}));
    EXPECT_EQ(glow[0].colour, 0x80FFFFFFu);
    // Through the dispatcher, by the record.
    EXPECT_EQ(unit_fx_hooks_a(rig.level.table, rig.level.game, kEyeRecord, kBeamer), glow);
    EXPECT_TRUE(vuduza_beamer_eye_hook(rig.level.table, rig.level.table.size()).empty());
    rig.level.table.records[kBeamer].pvars.resize(479);
    EXPECT_TRUE(vuduza_beamer_eye_hook(rig.level.table, kBeamer).empty());
}

}  // namespace
}  // namespace qz::game
