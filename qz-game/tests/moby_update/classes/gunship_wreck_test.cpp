// The smoking wreck and its debris chunks: the wreck's timers and draws, a
// chunk's bounce against a plain model of the reflection and the kicks, the
// rest rule, the box, the fade (with its wide product) and a wreck's
// headless run with its chunks.
#include <bit>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/gunship.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace gst_wf = gunship::wreck_field;
namespace gst_cf = gunship::chunk_field;
namespace gst_h = creature_host;

// Fixed slots for the wreck and for a chunk placed by hand. The headless run relies on them: its
// chunk loop starts at slot 2, just past the wreck.
constexpr uint64_t kGswWreck = 1, kGswChunk = 2;

// Each test builds a fresh rig with the same seed, so two rigs can be compared draw by draw. The
// slot count bounds how many chunks can be live at once; the throwing test asks for 200 because
// nothing there updates, and so removes, the chunks it collects.
struct GswRig : test::ArenaRig {
    explicit GswRig(uint32_t slots = 48) : ArenaRig(4, test::SyntheticLevelBuilder().dynamic_slots(slots)) {
        MobyRecord& w = moby(kGswWreck);
        w.class_id = 700;
        w.state = 1;
        // All timers start at zero, so the wreck counts as spent until a test writes kLife.
        w.pvars.assign(16, 0);
        place(kGswWreck, 110, 110, 8);
        gst_h::set_pvar_f32(ctx.table, kGswWreck, gst_wf::kHeight, 1.0f);
        ctx.seed = 0x3A3Au;
    }
    // A chunk of class 696 at the point with the velocity, life, cooldown
    // and fade mode; radius 0.05 and the spawn's gravity.
    void chunk(float x, float y, float z, const gst_h::Vec4& v, int32_t life, int32_t cooldown, int32_t fade) {
        MobyRecord& c = moby(kGswChunk);
        c.class_id = gunship::kDebrisChunkFirstClass;
        c.state = 1;
        c.pvars.assign(128, 0);
        place(kGswChunk, x, y, z);
        MobyArray& t = ctx.table;
        gst_h::set_pvar_vec(t, kGswChunk, gst_cf::kVelocity, v);
        // Life and total start equal, so a fade begins from the full ratio: with a life of 4 the
        // first tick leaves 3 of 4.
        pvar_write_u32(t, kGswChunk, gst_cf::kLife, static_cast<uint32_t>(life));
        pvar_write_u32(t, kGswChunk, gst_cf::kLifeTotal, static_cast<uint32_t>(life));
        gst_h::set_pvar_f32(t, kGswChunk, gst_cf::kRadius, 0.05f);
        // Positive on purpose: the bounce test looks for the change of sign.
        gst_h::set_pvar_f32(t, kGswChunk, gst_cf::kSpin, 0.05f);
        pvar_write_u32(t, kGswChunk, gst_cf::kCooldown, static_cast<uint32_t>(cooldown));
        pvar_write_u32(t, kGswChunk, gst_cf::kFade, static_cast<uint32_t>(fade));
        // The bounce model repeats this very expression, because it compares bits and another
        // rounding of the constant would show.
        gst_h::set_pvar_f32(t, kGswChunk, gst_cf::kGravity, 9.8f * 0.0002777778f);
    }
    // Looks the type up without inserting it, so a type that was never spawned reads as 0.
    uint64_t particles(uint8_t type) {
        const auto it = game().particle_types.counts.find(type);
        return it == game().particle_types.counts.end() ? 0 : it->second;
    }
    bool gone(uint64_t r) const { return ctx.table[r].state >= moby_state::kRemovedStatic; }
};

// The life is 0 here. The debris timer reaches 0 on the first of three ticks and must then stay
// there instead of wrapping, and the unchanged seed shows that a spent wreck makes no chance draw
// even with that timer at 0.
TEST(SmokingWreck, ASpentWreckOnlyCountsItsTimersDown) {
    GswRig r;
    pvar_write_u16(r.ctx.table, kGswWreck, gst_wf::kAfterLife, 3);
    pvar_write_u16(r.ctx.table, kGswWreck, gst_wf::kDebrisTimer, 1);
    const uint32_t seed = r.ctx.seed;
    for (int i = 0; i < 3; ++i) gunship::wreck_smoke_update(r.ctx, kGswWreck);
    EXPECT_EQ(r.ctx.seed, seed);
    EXPECT_EQ(r.particles(16), 0u);
    EXPECT_EQ(gst_h::pvar_i16(r.ctx.table, kGswWreck, gst_wf::kAfterLife), 0);
    EXPECT_EQ(gst_h::pvar_i16(r.ctx.table, kGswWreck, gst_wf::kDebrisTimer), 0);
}

TEST(SmokingWreck, DrawsTheChanceOnlyWhileTheDebrisTimerIsZero) {
    // The chance draw on top of the two puffs' draws while the timer is 0
    // (no chunk on this seed's first tick: checked below).
    std::vector<int> steps;
    for (uint16_t timer : {0, 5}) {
        GswRig r;
        pvar_write_u32(r.ctx.table, kGswWreck, gst_wf::kLife, 10);
        pvar_write_u16(r.ctx.table, kGswWreck, gst_wf::kDebrisTimer, timer);
        // The probe is a copy, so looking ahead leaves the rig's seed alone. Remainders 0 to 4 of
        // 100 throw a chunk, five in a hundred; a throw here would add the spawn's own draws and
        // spoil the step count.
        uint32_t probe = r.ctx.seed;
        const bool thrown = rand_field15(rand_next(probe)) % 100u <= 4u;
        ASSERT_FALSE(thrown);
        const uint32_t seed = r.ctx.seed;
        gunship::wreck_smoke_update(r.ctx, kGswWreck);
        steps.push_back(test::steps_between(seed, r.ctx.seed));
        EXPECT_EQ(r.particles(16), 2u);
        EXPECT_EQ(gst_h::pvar_i32(r.ctx.table, kGswWreck, gst_wf::kLife), 9);
    }
    // Entry 0 is the run with the timer at 0, entry 1 the run with it at 5. Both start from the
    // same seed, so the single extra step is the chance draw.
    EXPECT_EQ(steps[0], steps[1] + 1);
    EXPECT_GE(steps[1], 14) << "seven draws a puff";
}

TEST(SmokingWreck, ThrowsAChunkAboutOnceInTwentyEligibleTicks) {
    GswRig r(200);
    pvar_write_u32(r.ctx.table, kGswWreck, gst_wf::kLife, 2000);
    uint64_t chunks = 0;
    for (int i = 0; i < 2000; ++i) {
        // Records which slots are live before the tick; a slot that was free then and is live
        // afterwards holds a chunk thrown in this tick. The index s fits only while the tick
        // leaves the table's size alone.
        const std::vector<bool> before = [&] {
            std::vector<bool> v;
            for (uint64_t s = 0; s < r.ctx.table.size(); ++s) v.push_back(!r.gone(s));
            return v;
        }();
        gunship::wreck_smoke_update(r.ctx, kGswWreck);
        for (uint64_t s = 0; s < r.ctx.table.size(); ++s) {
            if (r.gone(s) || before[s]) continue;
            const uint16_t c = r.moby(s).class_id;
            EXPECT_TRUE(c >= 696 && c <= 698) << c;
            EXPECT_EQ(r.moby(s).pvars.size(), 128u);
            // No chunk is updated in this test, so this is still the life the spawn gave it.
            const int32_t life = gst_h::pvar_i32(r.ctx.table, s, gst_cf::kLife);
            EXPECT_TRUE(life >= 180 && life <= 300) << life;
            ++chunks;
        }
    }
    // A wide band around the rate: if all 2000 ticks were eligible, five in a hundred would give
    // 100 chunks.
    EXPECT_GT(chunks, 60u);
    EXPECT_LT(chunks, 150u);
    // The life ran out on the last tick: the after-life timer was armed.
    EXPECT_EQ(gst_h::pvar_i32(r.ctx.table, kGswWreck, gst_wf::kLife), 0);
    EXPECT_EQ(gst_h::pvar_i16(r.ctx.table, kGswWreck, gst_wf::kAfterLife), 120);
}

// The bounce of a chunk falling onto the floor against a plain model: the
// console reflection off the hit normal, scaled by p, plus the two kicks.
TEST(GunshipDebrisChunk, ABounceMatchesThePlainModel) {
    struct Case {
        gst_h::Vec4 v;
    };
    // All three fall. The second heads along -x, where atan2 gives pi, so adding a positive random
    // angle needs the wrap; the third has no horizontal speed and takes the model's zero heading.
    const Case cases[] = {{{0.02f, 0.01f, -0.05f, 0.0f}}, {{-0.03f, 0.0f, -0.2f, 0.0f}}, {{0.0f, 0.0f, -0.1f, 0.0f}}};
    for (const Case& c : cases) {
        GswRig r;
        // Starts 0.05 above the floor at 8. Even the slowest case crosses it: 8.05 - 0.05 -
        // 0.00272 is about 7.9973, just below.
        r.chunk(110, 110, 8.05f, c.v, 200, 0, 0);
        const uint32_t seed = r.ctx.seed;
        gunship::debris_chunk_update(r.ctx, kGswChunk);
        // The model.
        GswRig m;
        gst_h::Vec4 v = c.v;
        // Gravity goes in before the segment is built, so it lengthens this tick's path and also
        // enters the reflection and the kick ranges.
        v[2] -= 9.8f * 0.0002777778f;
        const gst_h::Vec4 to{110 + v[0], 110 + v[1], 8.05f + v[2], v[3]};
        // Asked in the second rig because the update has already moved the chunk in the first.
        const CollisionResult hit = collision_segment_query(m.ctx, gst_h::point(110, 110, 8.05f), gst_h::words(to), 0, 1,
                                                            kGswChunk);
        ASSERT_NE(hit.kind, kHitNone);
        // Starts from the seed saved before the update, so the model replays the same random
        // sequence. From here the order and the number of draws matter as much as their ranges.
        uint32_t s = seed;
        const auto draw = [&](float a, float b) { return gst_h::f(ps2_rand_float(s, gst_h::w(a), gst_h::w(b))); };
        const float pi = 3.1415927f;
        // Brings an angle into [-pi, pi). One turn is enough, since the sum of two angles within
        // that range stays within two pi of zero.
        const auto wrap = [&](float x) { return x >= pi ? x - 2 * pi : x < -pi ? x + 2 * pi : x; };
        const float a0 = (v[0] == 0 && v[1] == 0) ? 0.0f : host::atan2_f32(v[1], v[0]);
        // Declarators are evaluated left to right, which fixes the draw order r1, k1, r3, k2; as
        // arguments of one call they would have no fixed order. v[2] is negative, so the kicks run
        // from 0 downwards, for the first case to about -0.0185.
        const float r1 = draw(-pi, pi), k1 = draw(0, 0.35f * v[2]), r3 = draw(-pi, pi), k2 = draw(0, 0.35f * v[2]);
        // These three results do not enter the velocity, but they must be drawn or p would come
        // from the wrong step.
        for (int i = 0; i < 3; ++i) draw(-pi, pi);
        const gst_h::Vec4 d = gst_h::vec(reflect_off_plane_ps2(gst_h::words(v), hit.normal));
        // The bounce keeps roughly a tenth of the speed: 0.0527 upwards after the reflection
        // becomes 0.0037 to 0.0069.
        const float p = draw(0.07f, 0.13f);
        // The x and y kicks use separate random angles and sizes, so together they are not one
        // vector of fixed length. z gets no kick.
        const gst_h::Vec4 want{d[0] * p + host::cos_f32(wrap(a0 + r1)) * k1,
                             d[1] * p + host::sin_f32(wrap(a0 + r3)) * k2, d[2] * p, d[3] * p};
        const gst_h::Vec4 got = gst_h::pvar_vec(r.ctx.table, kGswChunk, gst_cf::kVelocity);
        // Compares bits, not values, so the model must also keep the order of the operations, and
        // +0 differs from -0.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(want[i])) << i << " vz " << c.v[2];
        EXPECT_GT(got[2], 0.0f) << "thrown back up";
        EXPECT_NEAR(gst_h::f(r.moby(kGswChunk).position.z), gst_h::f(hit.point.z) + 0.1f, 1e-6f) << "pushed off the floor";
        EXPECT_EQ(gst_h::f(r.moby(kGswChunk).rotation.w), 0.0f);
        EXPECT_LT(gst_h::pvar_f32(r.ctx.table, kGswChunk, gst_cf::kSpin), 0.0f) << "a positive spin turns negative";
    }
}

TEST(GunshipDebrisChunk, RestsBurstsOrLivesOnByItsSpeedLifeAndCooldown) {
    struct Case {
        const char* what;
        gst_h::Vec4 v;
        float z;
        int32_t life, cooldown;
        bool burst;
    };
    // The first two rows differ only in the cooldown, which holds back the burst at rest. Their
    // life of 5000 rules out old age as the cause. A life of 1 runs out within the tick, and a
    // life already at 0 ends the same way.
    const Case cases[] = {
        {"resting on the floor with a long life", {0, 0, 0, 0}, 8.0f, 5000, 0, true},
        {"resting but its cooldown runs", {0, 0, 0, 0}, 8.0f, 5000, 5, false},
        {"in the air, moving", {0.05f, 0, 0, 0}, 12.0f, 5000, 0, false},
        {"in the air, its life at 1", {0.05f, 0, 0, 0}, 12.0f, 1, 0, true},
        {"in the air, its life 0", {0.05f, 0, 0, 0}, 12.0f, 0, 0, true},
    };
    for (const Case& c : cases) {
        GswRig r;
        // Fade mode 0 matters: a fading chunk goes without the 40 particles that mark a burst
        // here.
        r.chunk(110, 110, c.z, c.v, c.life, c.cooldown, 0);
        gunship::debris_chunk_update(r.ctx, kGswChunk);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(r.gone(kGswChunk), c.burst);
        EXPECT_EQ(r.particles(22), c.burst ? 40u : 0u);
    }
}

TEST(GunshipDebrisChunk, TheSpinWrapsTheHeadingIntoMinusPiToPi) {
    constexpr float pi = 3.1415927f, two_pi = 6.2831855f;
    struct Case {
        float heading, spin, want;
    };
    // The range includes -pi and excludes +pi, so the first row stays and the second moves by a
    // whole turn. In the third, 3.0 + 0.2 = 3.2 becomes about -3.083.
    const Case cases[] = {{-pi, 0.0f, -pi}, {pi, 0.0f, pi - two_pi}, {3.0f, 0.2f, 3.2f - two_pi},
                          {-3.0f, -0.2f, -3.2f + two_pi}, {1.0f, 0.5f, 1.5f}};
    for (const Case& c : cases) {
        GswRig r;
        // High in the air with life and cooldown to spare, so neither a bounce nor a burst can
        // touch the heading.
        r.chunk(110, 110, 12, {0, 0, 0, 0}, 100, 50, 0);
        // Must follow chunk(), which writes its own spin of 0.05.
        gst_h::set_pvar_f32(r.ctx.table, kGswChunk, gst_cf::kSpin, c.spin);
        r.moby(kGswChunk).rotation.z = gst_h::w(c.heading);
        gunship::debris_chunk_update(r.ctx, kGswChunk);
        EXPECT_EQ(gst_h::f(r.moby(kGswChunk).rotation.z), c.want) << c.heading;
    }
}

TEST(GunshipDebrisChunk, LeavingTheBoxRemovesItWithoutABurst) {
    // One point low in x, one high in y, and a NaN in z. A NaN fails every ordered host
    // comparison, so a test written as "below low or above high" would let it stay.
    for (const gst_h::Vec4& at : {gst_h::Vec4{1.99f, 100, 100, 0}, gst_h::Vec4{100, 1021.5f, 100, 0},
                                gst_h::Vec4{100, 100, std::bit_cast<float>(0x7FC00000u), 0}}) {
        GswRig r;
        r.chunk(at[0], at[1], at[2], {0, 0, 0, 0}, 100, 0, 0);
        // Without gravity or speed the chunk is judged exactly where it was placed.
        gst_h::set_pvar_f32(r.ctx.table, kGswChunk, gst_cf::kGravity, 0.0f);
        gunship::debris_chunk_update(r.ctx, kGswChunk);
        EXPECT_TRUE(r.gone(kGswChunk));
        EXPECT_EQ(r.particles(22), 0u);
    }
}

TEST(GunshipDebrisChunk, AFadingChunkFollowsItsLifeAndVanishesWithoutABurst) {
    GswRig r;
    r.chunk(110, 110, 12, {0, 0, 0, 0}, 4, 99, 1);
    gst_h::set_pvar_f32(r.ctx.table, kGswChunk, gst_cf::kGravity, 0.0f);
    std::vector<int> alphas;
    // The fourth tick takes the life to 0 and removes the chunk, so it adds no alpha.
    for (int i = 0; i < 4 && !r.gone(kGswChunk); ++i) {
        gunship::debris_chunk_update(r.ctx, kGswChunk);
        if (!r.gone(kGswChunk)) alphas.push_back(r.moby(kGswChunk).alpha);
    }
    // Life left x 127 / 4, cut to a whole number: 95.25, 63.5 and 31.75 for lives 3, 2 and 1.
    EXPECT_EQ(alphas, (std::vector<int>{95, 63, 31}));
    EXPECT_TRUE(r.gone(kGswChunk));
    EXPECT_EQ(r.particles(22), 0u);
}

TEST(GunshipDebrisChunk, TheFadeOfALongLifeDoesNotOverflow) {
    // In 32 bits 20,000,000 x 127 wraps negative; taken wide it stays 126.
    struct Case {
        int32_t life, total;
        uint8_t alpha;
    };
    // A total of 0 or less acts as a divisor of 1: 10 x 127 = 1270, whose low byte is 246. The
    // last row shows the cut: 6350 / 100 = 63.5 gives 63.
    const Case cases[] = {{20'000'000, 20'000'001, 126}, {0x7FFFFFFF, 0x7FFFFFFF, 127}, {10, 0, 246},
                          {10, -5, 246}, {50, 100, 63}};
    for (const Case& c : cases) EXPECT_EQ(gunship::debris_chunk_fade_alpha(c.life, c.total), c.alpha) << c.life;
}

// A wreck smoking for 600 ticks with its chunks falling on the arena floor,
// bouncing and bursting. One digest a tick, two runs agree, pinned.
struct GswRun : GswRig {
    // Chunks thrown from 4.0 above the floor fall past their cooldown.
    GswRun() {
        // The smoke ends 120 ticks before the run does, so the digests also cover the after-life
        // and chunks still falling.
        pvar_write_u32(ctx.table, kGswWreck, gst_wf::kLife, 480);
        gst_h::set_pvar_f32(ctx.table, kGswWreck, gst_wf::kHeight, 4.0f);
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        // The wreck goes first, so a chunk it throws gets its first update in the same tick. Wreck
        // and chunks draw from one seed, so another order would change every later digest.
        gunship::wreck_smoke_update(ctx, kGswWreck);
        for (uint64_t s = 2; s < ctx.table.size(); ++s) {
            const uint16_t c = moby(s).class_id;
            // The class alone is not enough; the state check keeps removed slots out.
            if (!gone(s) && c >= 696 && c <= 698) gunship::debris_chunk_update(ctx, s);
        }
    }
};

// Skips removed slots, so leftovers in them cannot matter, and adds the slot number, so a chunk
// landing in another slot shows up.
void gsw_digest(Digest& d, const std::unique_ptr<GswRun>& f) {
    for (uint64_t s = 1; s < f->ctx.table.size(); ++s) {
        const MobyRecord& m = f->ctx.table[s];
        if (m.state >= moby_state::kRemovedStatic) continue;
        d.add(s, m.position, m.rotation, m.pvars, m.class_id, m.alpha);
    }
    // The seed and the particle counts catch an extra draw or puff that leaves every moby
    // unchanged.
    d.add(f->ctx.seed, f->particles(16), f->particles(22));
}

// Found by its name and tied to 600 ticks. A change in the draw order, the update order or the
// digested fields changes these values.
const test::GoldenDigests kGswGoldens[] = {
    {"SmokingWreck", 600, 0xe9b5c8417e5fff4d,
     {0x1b4fd76744213d99, 0x29a6b607c401e8e2, 0xfaec4ac0f982482b, 0x62f03a1616cbab8f, 0xd22f1e52e49a9058,
      0x57aa02210786759b, 0x5118c673e72cee12, 0x32e0445699c4357c, 0x080da43fd3d49209, 0xad101e56f801f8e8,
      0x7a36cfd976f8e903}},
};

// Held by pointer, so the rig itself stays put in memory when the owner is moved.
auto gsw_build = [] { return std::make_unique<GswRun>(); };
auto gsw_tick = [](std::unique_ptr<GswRun>& f, uint64_t t) { f->tick(t); };

TEST(SmokingWreckHeadless, AWreckAndItsChunksRunRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(gsw_build, gsw_tick, gsw_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(gsw_build, gsw_tick, gsw_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kGswGoldens, "SmokingWreck", digests));
    // The digests do not hand back the final rig, so a further run is stepped by hand to count
    // burst particles; a single burst makes 40.
    GswRun f;
    for (uint64_t t = 0; t < 600; ++t) f.tick(t);
    EXPECT_GE(f.particles(22), 40u) << "at least one chunk burst";
}

}  // namespace
}  // namespace qz::game
