// The comet strike's routines: the spin against a plainly written rotation
// model, the draws of the wall burst and of the hit sparks counted with the
// step-counting generator, their records, the state-21 tick and the throw's
// start.
#include <gtest/gtest.h>

#include <cmath>

#include "qz-game/src/hero/attack_input.hpp"
#include "qz-game/src/hero/comet/comet_strike.hpp"
#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/hero/engine_services.hpp"
#include "qz-game/tests/support/hero_anim_fakes.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game::test {
namespace {

// Checks the comet strike's routines against results worked out separately: the spin against a
// matrix model in double precision, the random effects against a replay of the generator. A replay
// starts from a copy of the seed and must draw in the routine's own order, since one step more or
// fewer shifts the values after it. The effects are read back from the hero record's request list,
// where the index tells streaks from sparks. The later tests fill a hero record, run the state
// tick, the throw or the trail start on it, and compare the fields left behind.
Ps2Float comet_f(float v) { return Ps2Float::from_host(v); }

// ---- A plain model of the spin: rows of Rx Ry Rz, composed, then the angles.
using CometM3 = std::array<std::array<double, 3>, 3>;

// Vectors are rows here, so the x turn acts first and the z turn last. Row 0 of the product is
// (cos y cos z, cos y sin z, -sin y), which comet_model_spin relies on to read the angles back.
CometM3 comet_model_rows(double x, double y, double z) {
    const CometM3 rx{{{1, 0, 0}, {0, std::cos(x), std::sin(x)}, {0, -std::sin(x), std::cos(x)}}};
    const CometM3 ry{{{std::cos(y), 0, -std::sin(y)}, {0, 1, 0}, {std::sin(y), 0, std::cos(y)}}};
    const CometM3 rz{{{std::cos(z), std::sin(z), 0}, {-std::sin(z), std::cos(z), 0}, {0, 0, 1}}};
    auto mul = [](const CometM3& a, const CometM3& b) {
        CometM3 r{};
        for (size_t i = 0; i < 3; ++i)
            for (size_t j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
        return r;
    };
    return mul(mul(rx, ry), rz);
}

// Puts the spin b to the left of the pose a, so with row vectors the spin turns the body about its
// own axes before the old pose is applied. With the factors swapped it would turn about the fixed
// axes instead.
std::array<double, 3> comet_model_spin(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    const CometM3 ra = comet_model_rows(a[0], a[1], a[2]);
    const CometM3 rb = comet_model_rows(b[0], b[1], b[2]);
    CometM3 m{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) m[i][j] = rb[i][0] * ra[0][j] + rb[i][1] * ra[1][j] + rb[i][2] * ra[2][j];
    const double z = std::atan2(m[0][1], m[0][0]);
    // The hypotenuse is the size of cos y and never negative, so y stays within a quarter turn
    // either way. A start with y beyond that would come back as another triple for the same
    // rotation.
    const double y = std::atan2(-m[0][2], std::hypot(m[0][0], m[0][1]));
    const double x = std::atan2(m[1][2], m[2][2]);
    return {x, y, z};
}

TEST(CometSpinStep, AgreesWithAPlainRotationModel) {
    // The start with z = 3.0 passes the half turn when 0.5 is added about z (roughly 3.5 against
    // 3.14), so a result that wraps is covered too.
    const std::vector<std::array<float, 3>> starts{{0.0f, 0.0f, 0.0f},  {0.3f, -0.2f, 1.0f}, {-1.2f, 0.7f, 2.9f},
                                                   {2.5f, 1.1f, -3.0f}, {0.0f, 0.0f, 3.0f},  {-0.4f, -1.3f, 0.2f}};
    const std::vector<std::array<float, 3>> spins{{0.0f, 0.0f, kCometSpinStep}, {0.2f, 0.0f, 0.0f}, {0.1f, -0.3f, 0.5f}};
    for (const auto& a : starts)
        for (const auto& b : spins) {
            const CometAngles got = comet_spin_step({comet_f(a[0]), comet_f(a[1]), comet_f(a[2])},
                                                    {comet_f(b[0]), comet_f(b[1]), comet_f(b[2])});
            const auto want = comet_model_spin({a[0], a[1], a[2]}, {b[0], b[1], b[2]});
            // Compare the rotations the angles make (the angles of one
            // rotation are not unique).
            const CometM3 g = comet_model_rows(got[0].to_host(), got[1].to_host(), got[2].to_host());
            const CometM3 w = comet_model_rows(want[0], want[1], want[2]);
            for (size_t i = 0; i < 3; ++i)
                for (size_t j = 0; j < 3; ++j)
                    EXPECT_NEAR(g[i][j], w[i][j], 2e-4) << a[0] << " " << a[1] << " " << a[2] << " / " << b[2];
        }
}

TEST(CometSpinStep, SpinFromRestIsTheSpinAndInputsAreSanitised) {
    // The empty start is three zero angles, whose matrix is the identity, so the product is the
    // spin's own matrix and its angles come back unchanged apart from rounding.
    const CometAngles got = comet_spin_step({}, {ps2::kZero, ps2::kZero, comet_f(kCometSpinStep)});
    EXPECT_NEAR(got[0].to_host(), 0.0f, 1e-6f);
    EXPECT_NEAR(got[1].to_host(), 0.0f, 1e-6f);
    EXPECT_NEAR(got[2].to_host(), kCometSpinStep, 2e-5f);
    // Denormal and infinite angles give finite results.
    const CometAngles odd = comet_spin_step({Ps2Float::from_bits(0x00000001u), Ps2Float::from_bits(0x7F800000u),
                                             Ps2Float::from_bits(0xFFC00000u)},
                                            {ps2::kZero, ps2::kZero, comet_f(kCometSpinStep)});
    // An exponent field of 255 means infinity or NaN on the host, so a result without it converts
    // to a finite float.
    for (const Ps2Float v : odd) EXPECT_NE(v.exponent(), 255u);
}

// ---- Draw tables.
TEST(CometDraws, StepsPerRoutineAndCase) {
    struct Case {
        const char* routine;
        int n;
        int steps;
        size_t requests;
    };
    // The burst leaves one request per streak and per spark, 20 + 10 = 30. The hit sparks leave
    // two per pair, so 5 pairs give 10. A count of zero or below must touch neither the seed nor
    // the list.
    const std::vector<Case> cases{
        {"hit_spark_burst", 0, 150, 30},  // 20 x 4 + 10 x 7
        {"comet_hit_sparks", 5, 40, 10},  // 8 per pair
        {"comet_hit_sparks", 1, 8, 2},
        {"comet_hit_sparks", 0, 0, 0},
        {"comet_hit_sparks", -3, 0, 0},
    };
    for (const Case& c : cases) {
        HeroRecord h;
        uint32_t seed = 0x1234567u;
        const uint32_t before = seed;
        const HeroVec3 p{comet_f(1.0f), comet_f(2.0f), comet_f(3.0f)};
        // The routine name is a char pointer, so it goes through string_view to compare the text;
        // a plain == would compare addresses.
        if (std::string_view(c.routine) == "hit_spark_burst")
            hit_spark_burst(h, seed, p, {comet_f(4.0f), comet_f(6.0f), comet_f(3.0f)});
        else
            comet_hit_sparks(h, seed, p, c.n);
        EXPECT_EQ(steps_between(before, seed), c.steps) << c.routine << " " << c.n;
        EXPECT_EQ(h.effect_requests.size(), c.requests) << c.routine << " " << c.n;
    }
}

TEST(CometDraws, BurstRecords) {
    HeroRecord h;
    h.position.w = Ps2Float::from_bits(0x7F800000u);  // sanitised into the requests
    uint32_t seed = 99;
    const HeroVec3 p{comet_f(1.0f), comet_f(2.0f), comet_f(3.0f)};
    hit_spark_burst(h, seed, p, p);  // Q = P: no elevation
    ASSERT_EQ(h.effect_requests.size(), 30u);
    // The first streak's generator word is the seed after its three draws.
    uint32_t replay = 99;
    // One streak draws its elevation a, its heading b, then the factor m that sets how far from P
    // it starts. Swapping two of these lines would predict another velocity or start point.
    const float a = ps2_rand_signed(replay, ps2::kZero, ps2::kPi).to_host();
    const float b = ps2_rand_signed(replay, ps2::kZero, ps2::kPi).to_host();
    const float m = ps2_rand_float(replay, ps2::kOne, comet_f(3.0f)).to_host();
    const StreakRequest* s = h.effect_requests[0].as<StreakRequest>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(h.effect_requests[0].kind, 18u);
    EXPECT_EQ(s->seed_word, replay);
    EXPECT_EQ(s->w, 0x7F7FFFFFu);
    // An angle of pi or more moves down by a full turn, so pi itself becomes -pi. Sine and cosine
    // stay the same apart from rounding.
    const float wa = a >= 3.14159265f ? a - 6.2831853f : a;
    const float wb = b >= 3.14159265f ? b - 6.2831853f : b;
    EXPECT_NEAR(s->velocity[2].to_host(), 0.2f * std::sin(wa), 1e-5f);
    EXPECT_NEAR(s->velocity[0].to_host(), 0.2f * std::cos(wb) * std::cos(wa), 1e-5f);
    EXPECT_NEAR(s->point[0].to_host(), 1.0f + m * s->velocity[0].to_host(), 1e-5f);
    // The sparks replayed from the seed: the streaks' draws first (three and
    // a step each), then per spark its offsets, its two angles and two steps.
    uint32_t sparks = 99;
    // Skips 20 x 4 = 80 steps to reach the first spark. The values are not needed and a draw takes
    // one step, so rand_next is enough.
    for (int k = 0; k < 20; ++k) {
        for (int d = 0; d < 3; ++d) rand_next(sparks);
        rand_next(sparks);
    }
    for (size_t i = 20; i < 30; ++i) {
        const ImpactSparkRequest* k = h.effect_requests[i].as<ImpactSparkRequest>();
        ASSERT_NE(k, nullptr);
        const float r1 = ps2_rand_signed(sparks, ps2::kZero, comet_f(0.1f)).to_host();
        const float r2 = ps2_rand_signed(sparks, ps2::kZero, comet_f(0.1f)).to_host();
        const float r3 = ps2_rand_signed(sparks, ps2::kZero, comet_f(0.1f)).to_host();
        // The two angles only steer the velocity, and the test checks just its length, so their
        // draws are stepped over.
        rand_next(sparks);
        rand_next(sparks);
        const uint32_t s1 = rand_next(sparks);
        const uint32_t s2 = rand_next(sparks);
        EXPECT_EQ(k->point, (HeroVec3{comet_f(1.0f + r1), comet_f(2.0f + r2), comet_f(3.0f + r3)})) << i;
        // Bits 16 to 30 of the step, modulo 11 and plus 10, give 10 to 20. If they hold 21, the
        // lifetime is 21 % 11 + 10 = 20.
        EXPECT_EQ(k->lifetime, ((s1 >> 16) & 0x7FFFu) % 11 + 10) << i;
        EXPECT_EQ(k->seed_byte, s2 & 0xFFu) << i;
        EXPECT_EQ(h.effect_requests[i].kind, 14u);
        EXPECT_GE(k->lifetime, 10u);
        EXPECT_LE(k->lifetime, 20u);
        EXPECT_EQ(k->colour, 0x4F007FFFu);
        EXPECT_EQ(k->colour_mask, 0x1FFFFFFFu);
        EXPECT_EQ(k->size, comet_f(20000.0f));
        EXPECT_EQ(k->param, 1u);
        EXPECT_NEAR(k->point[0].to_host(), 1.0f, 0.1001f);
        const float speed = std::hypot(std::hypot(k->velocity[0].to_host(), k->velocity[1].to_host()),
                                       k->velocity[2].to_host());
        EXPECT_NEAR(speed, 0.05f, 1e-5f);
    }
}

TEST(CometDraws, BurstAnglesAreLessTheFacingElevation) {
    HeroRecord h;
    uint32_t seed = 31;
    const HeroVec3 p{comet_f(0.0f), comet_f(0.0f), comet_f(0.0f)};
    // The second point lies 3 along x and 4 up from P, so its elevation is atan2(4, 3), about
    // 0.927, and it is taken off both drawn angles. A drawn a of 0 would give a z velocity of 0.2
    // * sin(-0.927) = -0.16.
    hit_spark_burst(h, seed, p, {comet_f(3.0f), comet_f(0.0f), comet_f(4.0f)});
    const float e = std::atan2(4.0f, 3.0f);
    uint32_t replay = 31;
    // With 0.927 taken off, a draw can fall below -pi, so this wrap works on both sides: -3.0
    // becomes -3.927 and then about 2.356.
    auto wrap = [](float a) { return a >= 3.14159265f ? a - 6.2831853f : a < -3.14159265f ? a + 6.2831853f : a; };
    const float a = wrap(ps2_rand_signed(replay, ps2::kZero, ps2::kPi).to_host() - e);
    const float b = wrap(ps2_rand_signed(replay, ps2::kZero, ps2::kPi).to_host() - e);
    const StreakRequest* s = h.effect_requests[0].as<StreakRequest>();
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(s->velocity[0].to_host(), 0.2f * std::cos(b) * std::cos(a), 1e-5f);
    EXPECT_NEAR(s->velocity[1].to_host(), 0.2f * std::sin(b) * std::cos(a), 1e-5f);
    EXPECT_NEAR(s->velocity[2].to_host(), 0.2f * std::sin(a), 1e-5f);
}

TEST(CometDraws, HitSparkPairs) {
    // Several seeds, so that pairs of both spin orders come up; the pairs walk
    // away from P on all three axes.
    bool spun_each_way[2] = {false, false};
    for (const uint32_t start : {4242u, 1u, 77u, 123456u, 0xDEADBEEFu}) {
        HeroRecord h;
        uint32_t seed = start;
        comet_hit_sparks(h, seed, {comet_f(1.5f), comet_f(-2.25f), comet_f(3.0f)}, 3);
        ASSERT_EQ(h.effect_requests.size(), 6u);
        uint32_t replay = start;
        // The position runs on from pair to pair: the offsets are added to the last pair's place,
        // not to P, so a wrong offset also shows in the pairs after it.
        float x = 1.5f, y = -2.25f, z = 3.0f;
        for (size_t k = 0; k < 3; ++k) {
            const float d = ps2_rand_float(replay, comet_f(0.1f), comet_f(2.0f)).to_host();
            const uint32_t s1 = rand_next(replay);
            rand_next(replay);
            // The results of these two draws are dropped; they are made to keep the replay in
            // step. The velocity is only checked to be the same for both sparks of a pair.
            ps2_rand_float(replay, comet_f(0.34906584f), comet_f(1.5358897f));
            ps2_rand_float(replay, comet_f(0.05f), comet_f(0.1f));
            x += ps2_rand_signed(replay, ps2::kZero, comet_f(0.15f)).to_host();
            y += ps2_rand_signed(replay, ps2::kZero, comet_f(0.15f)).to_host();
            z += ps2_rand_signed(replay, ps2::kZero, comet_f(0.15f)).to_host();
            const SparkRequest* a = h.effect_requests[2 * k].as<SparkRequest>();
            const SparkRequest* b = h.effect_requests[2 * k + 1].as<SparkRequest>();
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);
            // Bit 16 of the step picks the first spark's spin: set gives 1, clear gives 255, which
            // is -1 as a signed byte. The partner gets the other value.
            const uint32_t spin = (s1 & 0x10000u) != 0 ? 1u : 255u;
            spun_each_way[spin == 1u ? 0 : 1] = true;
            // The low byte is the spark's place in the pair and the next byte its spin. Spin 1
            // gives 0x0100 here and 0xFF01 for the partner.
            EXPECT_EQ(a->flag, 0u | spin << 8);
            EXPECT_EQ(b->flag, 1u | (spin == 1u ? 255u : 1u) << 8);
            EXPECT_EQ(a->size, comet_f(0.1f * d));
            EXPECT_EQ(a->length, comet_f(d));
            EXPECT_EQ(b->size, comet_f(0.07f * d));
            EXPECT_EQ(b->length, comet_f(0.7f * d));
            EXPECT_EQ(a->colour, 0x7F207F7Fu);
            EXPECT_EQ(b->colour, 0x7F7F7F7Fu);
            EXPECT_EQ(a->frames, 30u);
            EXPECT_EQ(a->rate, comet_f(0.003f));
            EXPECT_EQ(a->point, b->point);
            EXPECT_EQ(a->point, (HeroVec3{comet_f(x), comet_f(y), comet_f(z)})) << "seed " << start << " pair " << k;
            EXPECT_EQ(a->velocity, b->velocity);
        }
        // Equal seeds mean that the routine took just the eight steps per pair replayed above,
        // with none added after the last pair.
        EXPECT_EQ(seed, replay);
    }
    EXPECT_TRUE(spun_each_way[0] && spun_each_way[1]) << "the seeds cover both spin orders";
}

// ---- The state tick.

TEST(CometStateTick, CatchFrameAfterAHundredTicks) {
    struct Case {
        int32_t ticks;
        float frame;
        bool jump;
    };
    // A jump needs more than 100 ticks and a frame below 26. The frame has no lower limit here, as
    // the -3 case shows, and 26.0 itself no longer jumps.
    const std::vector<Case> cases{{100, 20.0f, false}, {101, 20.0f, true},  {101, 25.9f, true},
                                  {101, 26.0f, false}, {400, -3.0f, true},  {0, 0.0f, false}};
    for (const Case& c : cases) {
        HeroRecord h;
        h.held_item_id = 8;
        h.state = 21;
        h.state_frames = c.ticks;
        RecordingHeroAnim anim;
        anim.jump = {1, 0};
        anim.answer.time = Ps2Float::from_host(c.frame);
        HeroTickContext ctx;
        uint32_t seed = 0;
        const HeroFrameArgs args{&ctx, &anim, &seed, nullptr};
        comet_state_tick(h, args);
        EXPECT_EQ(anim.jumps, c.jump ? std::vector<uint32_t>{26} : std::vector<uint32_t>{}) << c.ticks;
        EXPECT_EQ(h.state, 21u);
    }
}

TEST(CometThrowStart, DirectionSpeedSpinAndTrail) {
    HeroRecord h;
    HeldItem held;
    held.held_item_class = 71;
    // The rows form the identity, so the spin angles taken from the held item must start at zero.
    held.held_item_rows = {Ps2Vec{ps2::kOne, {}, {}, {}}, Ps2Vec{{}, ps2::kOne, {}, {}}, Ps2Vec{{}, {}, ps2::kOne, {}}};
    h.held_item = held;
    // A leftover value, so that the zero expected below shows the throw resets it.
    h.equipment.comet.comet_accel = comet_f(0.5f);
    WrenchThrow t;
    t.direction = {comet_f(3.0f), comet_f(0.0f), comet_f(4.0f), {}};
    wrench_throw_request(h, t);
    const CometThrow& c = h.equipment.comet;
    EXPECT_EQ(h.equipment.model_thrown, 1u);
    EXPECT_EQ(c.comet_dir, (HeroVec3{comet_f(0.6f), comet_f(0.0f), comet_f(0.8f)}));
    EXPECT_EQ(c.comet_speed.bits, 0x3EC44445u);
    EXPECT_NEAR(c.comet_speed.to_host(), 0.38333336f, 1e-8f);
    EXPECT_EQ(c.comet_accel, ps2::kZero);
    for (const Ps2Float a : c.comet_spin) EXPECT_NEAR(a.to_host(), 0.0f, 1e-6f);  // the identity's angles
    ASSERT_EQ(h.trail_entries.size(), 2u);
    EXPECT_EQ(h.trail_entries[0].delay, 3);
    EXPECT_EQ(h.trail_entries[0].draw_param, 48u);
    EXPECT_EQ(h.trail_entries[1].delay, 5);
    EXPECT_EQ(h.trail_entries[1].draw_param, 23u);
    EXPECT_EQ(h.trail_active, 1u);
    EXPECT_EQ(h.trail_class, 71u);
    // The hero's own after-images are another list: the throw leaves them.
    EXPECT_TRUE(h.afterimages.empty());
    EXPECT_EQ(h.afterimages_active, 0u);
    // A second throw while the trail runs adds two more, never past four.
    wrench_throw_request(h, t);
    wrench_throw_request(h, t);
    EXPECT_EQ(h.trail_entries.size(), 4u);
    // A zero direction stays zero.
    t.direction = {};
    wrench_throw_request(h, t);
    EXPECT_EQ(h.equipment.comet.comet_dir, (HeroVec3{}));
}

// A pose told apart by its place: x = k.
TrailPose comet_marked_pose(float k) {
    // The other rows stay zero. The w of 1 keeps the pose different from an empty TrailPose even
    // for k = 0.
    TrailPose m{};
    m[3] = {comet_f(k), comet_f(0.0f), comet_f(0.0f), comet_f(1.0f)};
    return m;
}

TEST(CometTrailStart, AStoppedTrailStartsEmptyAndTheImagesStopAtFour) {
    struct Case {
        const char* name;
        uint8_t active;
        size_t entries_before;
        bool cleared;  // list, ring, index and count start afresh
        std::vector<int32_t> delays_after;
    };
    // Only an active byte of 1 counts as running. A running trail keeps its images and gains the
    // delay 3 one, then the delay 5 one, while it holds fewer than four.
    const Case cases[] = {
        {"stopped, leftovers of the last throw", 0, 3, true, {3, 5}},
        {"an active byte other than 1 is stopped", 2, 1, true, {3, 5}},
        {"running with one image", 1, 1, false, {7, 3, 5}},
        {"running with three: only the first added", 1, 3, false, {7, 7, 7, 3}},
        {"running with four: none added", 1, 4, false, {7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeroRecord h;
        h.trail_active = c.active;
        for (size_t i = 0; i < c.entries_before; ++i) {
            TrailEntry e;
            e.visible = 1;
            // Neither 3 nor 5, so old images can be told from added ones in the list of delays.
            e.delay = 7;
            e.draw_param = 9;
            h.trail_entries.push_back(e);
        }
        // These leftovers differ from the cleared values, so a missing clear and an unwanted one
        // both show.
        h.trail_ring[2] = comet_marked_pose(2.0f);
        h.trail_index = 5;
        h.trail_count = 7;
        h.trail_class = 70;
        comet_trail_start(h);
        EXPECT_EQ(h.trail_active, 1u);
        // The test sets no held item, yet a fresh trail gets class 71.
        EXPECT_EQ(h.trail_class, c.cleared ? 71u : 70u);  // a running trail keeps its class
        std::vector<int32_t> delays;
        for (const TrailEntry& e : h.trail_entries) delays.push_back(e.delay);
        EXPECT_EQ(delays, c.delays_after);
        // The images added are not shown yet and carry their draw parameter.
        for (size_t i = c.cleared ? 0 : c.entries_before; i < h.trail_entries.size(); ++i) {
            const TrailEntry& e = h.trail_entries[i];
            EXPECT_EQ(e.visible, 0u);
            EXPECT_EQ(e.draw_param, e.delay == 3 ? 48u : 23u);
        }
        EXPECT_EQ(h.trail_ring[2], c.cleared ? TrailPose{} : comet_marked_pose(2.0f));
        EXPECT_EQ(h.trail_index, c.cleared ? 0u : 5u);
        EXPECT_EQ(h.trail_count, c.cleared ? 0 : 7);
        // The hero's own after-images are left alone.
        EXPECT_EQ(h.afterimages_active, 0u);
        EXPECT_TRUE(h.afterimages.empty());
    }
}

}  // namespace
}  // namespace qz::game::test
