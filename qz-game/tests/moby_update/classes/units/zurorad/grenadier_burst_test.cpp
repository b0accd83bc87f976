// The grenadier's death burst: the body points in its frame, the smoke along
// segment 0 against a plain model, the particles' ranges and the fields set
// on the made ones, the puffs, the draws with and without a particle system,
// and the burst only when the death knock-back ends.
#include "qz-game/src/moby_update/classes/units/zurorad/grenadier_burst.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/grenadier_field.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
constexpr uint64_t kBurstGrenadier = test::kGrenadierRow;

// The grenadier's frame: rows r0, r1, r2 and its position.
void frame(test::GrenadierField& f, const std::array<std::array<float, 3>, 3>& rows, float x, float y, float z) {
    // The matrix is stored flat with four lanes to a row, so row r starts at 4 * r. The fourth
    // lane of each row is set to 0, and only the position carries a 1 there.
    MobyRecord& m = f.grenadier();
    for (size_t r = 0; r < 3; ++r)
        for (size_t i = 0; i < 4; ++i) m.matrix.at(4 * r + i) = ch::w(i < 3 ? rows[r][i] : 0.0f);
    m.position = ch::point(x, y, z, 1.0f);
}

// With these rows and the position at the origin, a burst point comes out as its plain body
// offset.
constexpr std::array<std::array<float, 3>, 3> kUnit{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

TEST(GrenadierBurstPoints, TheBodyPointsInTheGrenadiersFrame) {
    test::GrenadierField f;
    frame(f, kUnit, 0, 0, 0);
    // The compare is exact because the unit frame at the origin leaves the offsets unrounded. The
    // test below reuses point 13's offset (0, -0.664, 0.062).
    EXPECT_EQ(grenadier_burst_point(f.ctx, kBurstGrenadier, 13), (std::array<float, 4>{0.0f, -0.664f, 0.062f, 1.0f}));
    EXPECT_EQ(grenadier_burst_point(f.ctx, kBurstGrenadier, 19), (std::array<float, 4>{-1.39f, -0.2f, 0.087f, 1.0f}));
    // Turned a quarter about z, the body doubled in height, moved.
    frame(f, {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 2}}}, 10, 20, 30);
    // Each body coordinate scales its own row and the position is added: -0.664 times r1 (-1, 0,
    // 0) gives 0.664 in x, 0.062 times r2 (0, 0, 2) gives 0.124 in z, so the point is (10.664, 20,
    // 30.124). Swapping rows for columns would give x = 9.336.
    const std::array<float, 4> p = grenadier_burst_point(f.ctx, kBurstGrenadier, 13);
    EXPECT_FLOAT_EQ(p[0], 10.664f);
    EXPECT_FLOAT_EQ(p[1], 20.0f);
    EXPECT_FLOAT_EQ(p[2], 30.124f);
    EXPECT_EQ(p[3], 1.0f);
}

// A grenadier about to burst, with a particle system when asked.
struct Bursting : test::GrenadierField {
    explicit Bursting(bool with_system) {
        // The tick comes first so that the grenadier is set up by its own start. The frame and the
        // state are written afterwards, as the tick may change both.
        tick();
        frame(*this, {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}, 100, 100, 8);
        // Setting the state directly lets a test call the burst without flying the knock-back
        // first.
        grenadier().state = grenadier_state::kDying;
        // The context points into this same object, so a Bursting must stay where it was built: a
        // copy would still point at the first one's system.
        if (with_system) ctx.particles = &system;
        // This is set with and without a system. The test without one still expects 172 failed
        // spawns, so the flag alone does not make a spawn succeed.
        creature.particles_succeed = true;
    }
    ParticleSystem system;
};

TEST(GrenadierBurst, TheSmokeAlongSegmentZeroAndItsRanges) {
    Bursting f(true);
    // Both ends of segment 0 are worked out before the burst, so the model below does not depend
    // on what the burst leaves in the record.
    const std::array<float, 4> a = grenadier_burst_point(f.ctx, kBurstGrenadier, 0), b = grenadier_burst_point(f.ctx, kBurstGrenadier, 1);
    // The seed is fixed just before the burst, which makes the drawn values below repeat on every
    // run.
    f.ctx.seed = 0x2468aceu;
    grenadier_burst_now(f.ctx, kBurstGrenadier);
    EXPECT_GE(f.grenadier().state, moby_state::kRemovedStatic);
    EXPECT_EQ(f.grenadier().anim.speed, ch::w(0.0f)) << "the body frozen";
    const auto& made = f.run.particles.type23;
    // This has to be an ASSERT, since the loop below indexes the first ten entries and a shorter
    // list would be read past its end.
    ASSERT_EQ(made.size(), 172u);
    EXPECT_EQ(f.game().particle_types.counts.at(23), 172u);
    EXPECT_EQ(f.game().particle_types.counts.at(21), 28u) << "two puffs a segment";
    // Segment 0: ten at tenths from point 0, the last a tenth short of point 1.
    for (size_t j = 0; j < 10; ++j) {
        SCOPED_TRACE(j);
        const ch::Vec4 p = ch::vec(made[j].p);
        // Near 100 neighbouring floats lie about 7.6e-6 apart, so for x and y this tolerance in
        // effect demands the same float. Only z, near 8, has room for a rounding step or two.
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(p[i], a[i] + (b[i] - a[i]) * static_cast<float>(j) / 10.0f, 2e-6f);
        EXPECT_EQ(p[3], 1.0f);
        // The first term is 63210 and the second adds only about 0.0049. Neither depends on j, so
        // the ten particles share one size.
        EXPECT_FLOAT_EQ(ch::f(made[j].words.size), 0.172f * 1.75f * 210000.0f + (0.2f - 0.172f) * 1.75f / 10.0f);
    }
    // At j = 0 nothing is added to the end point, so here the match can be exact.
    EXPECT_EQ(ch::vec(made[0].p)[0], a[0]) << "the first on point 0";
    int recoloured = 0;
    for (size_t k = 0; k < made.size(); ++k) {
        SCOPED_TRACE(k);
        const auto& s = made[k];
        EXPECT_EQ(ch::f(s.words.jitter), 0.1f);
        EXPECT_EQ(ch::f(s.words.factor_low), 1.0f);
        EXPECT_GE(ch::f(s.words.factor_high), 1.0f);
        EXPECT_LT(ch::f(s.words.factor_high), 1.02f);
        EXPECT_GE(s.a, -2);
        EXPECT_LE(s.a, 2);
        const ch::Vec4 v = ch::vec(s.q);
        EXPECT_LE(std::fabs(v[0]), 0.005f);
        EXPECT_LE(std::fabs(v[1]), 0.005f);
        EXPECT_GE(v[2], 0.0005f);
        EXPECT_LT(v[2], 0.005f);
        EXPECT_EQ(v[3], 1.0f);
        const uint32_t alpha = s.b >> 24, grey = s.b & 0xFF;
        EXPECT_GE(alpha, 48u);
        EXPECT_LE(alpha, 112u);
        EXPECT_GE(grey, 48u);
        EXPECT_LE(grey, 127u);
        // Multiplying by 0x010101 repeats the low byte in the two above it, 0x50 becoming
        // 0x505050, so the check holds only when the three bytes are equal.
        EXPECT_EQ(s.b & 0xFFFFFF, grey * 0x010101u);
    }
    // The made particles: the timed fade at the drawn alpha; some recoloured
    // lighter with the blend 68.
    for (const Particle& p : f.system.particles) {
        // The smoke and the puffs share one pool, which can also hold free slots, so each loop
        // picks out its own type.
        if (p.is_free() || p.type() != 23) continue;
        EXPECT_EQ(p.puff_phase(), 2);
        EXPECT_EQ(p.puff_fade_frames(), 0);
        EXPECT_EQ(p.frames_u16(), 0);
        EXPECT_GE(p.puff_peak_alpha(), 48);
        EXPECT_LE(p.puff_peak_alpha(), 112);
        // The blend is what marks a recoloured particle. Its grey cannot, since the drawn greys
        // reach 127 and the recoloured ones start at 96.
        if (p.blend() == 68) {
            ++recoloured;
            EXPECT_EQ(p.puff_peak_alpha(), p.colour() >> 24) << "the alpha kept";
            const uint32_t k = p.colour() & 0xFF;
            EXPECT_EQ(p.colour() & 0xFFFFFF, k * 0x010101u);
            EXPECT_GE(k, 96u);
            EXPECT_LE(k, 224u);
        }
    }
    // Both bounds are strict: with this seed some particles must be recoloured and some must be
    // left as drawn.
    EXPECT_GT(recoloured, 0);
    EXPECT_LT(recoloured, 172);
    // The puffs: 10000 at each segment's first point, 20000 at its second.
    int first = 0, second = 0;
    bool on_point_0 = false;
    for (const Particle& p : f.system.particles) {
        if (p.is_free() || p.type() != 21) continue;
        const float size = ch::f(p.size());
        // The comparison adds 1 or 0 to the count. Testing floats for equality works here because
        // 10000 and 20000 are both exact in a float.
        first += size == 10000.0f;
        second += size == 20000.0f;
        if (size == 10000.0f && ch::vec(p.position()) == ch::Vec4{a[0], a[1], a[2], 1.0f}) on_point_0 = true;
        const ch::Vec4 v = ch::vec(p.vec4_at(32));
        EXPECT_LE(std::fabs(v[0]), 0.05f);
        EXPECT_LE(std::fabs(v[1]), 0.05f);
        EXPECT_GE(v[2], 0.01f);
        EXPECT_LT(v[2], 0.03f);
        EXPECT_EQ(v[3], 0.0f);
        EXPECT_EQ(p.u32(48), 0x4F007FFFu);
        EXPECT_EQ(p.u32(52), 0x1FFFFFFFu);
        EXPECT_GE(p.frames(), 10);
        EXPECT_LE(p.frames(), 20);
    }
    // 14 and 14 add up to the 28 counted spawns, so no puff has a third size.
    EXPECT_EQ(first, 14);
    EXPECT_EQ(second, 14);
    EXPECT_TRUE(on_point_0);
}

TEST(GrenadierBurst, TheDrawsWithoutAParticleSystem) {
    Bursting f(false);
    // The seed is kept so that the draws can be counted as generator steps: 172 * 7 is 1204 and 28
    // * 5 is 140, together 1344. A draw added or dropped anywhere in the burst changes that
    // number.
    const uint32_t seed = f.ctx.seed;
    // The fixture has already ticked once, so failures are measured from here and not from zero.
    const uint64_t failed = f.game().particle_types.failed;
    grenadier_burst_now(f.ctx, kBurstGrenadier);
    // Seven per smoke particle, four per puff and the puff spawn's own one.
    EXPECT_EQ(test::lcg_steps(seed, f.ctx.seed), 172u * 7u + 28u * 5u);
    EXPECT_EQ(f.game().particle_types.failed - failed, 172u) << "each smoke particle a failed spawn";
    // The count by type goes up even though no particle was made: it records attempts, not
    // successes.
    EXPECT_EQ(f.game().particle_types.counts.at(23), 172u);
}

TEST(GrenadierBurst, OnlyWhenTheKnockBackEnds) {
    test::GrenadierField f;
    f.tick();
    // A hit is only submitted here; the tick after it takes it up and changes the state.
    f.hit(kBurstGrenadier, 5.0f);
    f.tick();
    ASSERT_EQ(f.grenadier().state, grenadier_state::kDying);
    // Starts at 1 for the tick that took the hit.
    int ticks = 1;
    // The limit of 200 keeps a knock-back that never ends from hanging the test; the state check
    // after the loop then fails.
    while (ticks < 200 && f.grenadier().state == grenadier_state::kDying) {
        // Checked before every further tick, so a burst that comes while the grenadier is still
        // dying is caught. The lookup uses contains because the type has no entry until its first
        // spawn.
        EXPECT_FALSE(f.game().particle_types.counts.contains(23)) << ticks;
        f.tick();
        ++ticks;
    }
    EXPECT_GE(f.grenadier().state, moby_state::kRemovedStatic);
    EXPECT_GE(ticks, 20) << "the knock-back sequence of 20 frames played out first";
    EXPECT_EQ(f.game().particle_types.counts.at(23), 172u);
}

// A grenadier killed on tick 30 in its cover field, with a particle system:
// the knock-back, the burst and what it handed the particle system.
struct BurstRun : test::GrenadierField {
    BurstRun() {
        // Points into this object, so a run must not be moved; the headless test holds it through
        // a unique_ptr.
        ctx.particles = &system;
        creature.particles_succeed = true;
    }
    void step(uint64_t t) {
        if (t == 30) hit(kBurstGrenadier, 5.0f);
        // Once removed, the grenadier is not updated again and only the frame number goes on, up
        // to the end of the run.
        if (grenadier().state < moby_state::kRemovedStatic) tick();
        else ++ctx.frame;
    }
    uint64_t digest() const {
        Digest d;
        d.add(test::GrenadierField::digest());
        // Adds what the burst handed over, which the field's own digest is joined with here.
        // Adding, dropping or reordering a value changes the pinned numbers below.
        for (const auto& s : run.particles.type23) d.add(s.p, s.q, s.a, s.b, s.words.size, s.words.factor_high);
        d.add(ctx.game.particle_types.failed);
        return d.finish();
    }
    ParticleSystem system;
};

// Pinned results of the 600 ticks. A change in the order of the random draws, in the arithmetic or
// in what digest() adds will show up here even when the range checks above still pass.
const test::GoldenDigests kBurstGoldens[] = {
    {"GrenadierBurst", 600, 0x761bcb751ae63c98,
     {0x12255ecaca71ecd9, 0x75d024f8dc85df49, 0x9f874f92bde0f37c, 0x8c367530cc64a3f3, 0xc8d8730e936888d1,
      0x151b22de78e1d15a, 0xffaf257fdd94ac1b, 0xfb47ad41c4dc3305, 0xaa4ddee087d8f8d0, 0x963d30355e2e5de1,
      0x3b86eedd83321628}},
};

TEST(GrenadierBurstHeadless, AKilledGrenadierBurstsAndIsPinned) {
    auto build = [] { return std::make_unique<BurstRun>(); };
    auto tick = [](std::unique_ptr<BurstRun>& f, uint64_t t) { f->step(t); };
    auto digest = [](Digest& d, const std::unique_ptr<BurstRun>& f) { d.add(f->digest()); };
    const auto digests = test::run_headless(build, tick, digest, 600);
    // Two fresh builds must agree with each other, which tells a run that does not repeat from one
    // that repeats but has moved away from the pinned values.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 600)));
    EXPECT_TRUE(test::matches_golden(kBurstGoldens, "GrenadierBurst", digests));
    // A third run is stepped by hand because the headless runner is only asked for digests, and
    // the end state is needed here.
    BurstRun r;
    for (uint64_t t = 0; t < 600; ++t) r.step(t);
    // Still 172 at the end, so the burst came exactly once in the 600 ticks; a second one would
    // have added to the list.
    EXPECT_EQ(r.run.particles.type23.size(), 172u);
    EXPECT_GE(r.grenadier().state, moby_state::kRemovedStatic);
}

}  // namespace
}  // namespace qz::game
