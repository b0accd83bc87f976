// The moby-linked sparks, homing motes, moby-frame sprites and blobs, types
// 69, 71, 74 and 78: their records, the packed vectors, their lives against
// plain models written here and the edge cases of their moby links.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type69.hpp"
#include "qz-game/src/particles/type71.hpp"
#include "qz-game/src/particles/type74.hpp"
#include "qz-game/src/particles/type78.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

// The tests compare these host floats with exact equality, not a tolerance, so an expected value
// has to be built with the same float operations in the same order as the routine under test.
Ps2Float smf(float v) { return Ps2Float::from_host(v); }
float smh(const Particle& p, uint32_t offset) { return p.f32(offset).to_host(); }
// One step of the seed, modulo 2^32 through unsigned wrap. Comparing a seed with a chain of these
// steps proves both how many draws a routine made and that it drew from this sequence.
uint32_t sm_step(uint32_t s) { return s * 1103515245u + 12345u; }
// The value of a draw is bits 16 to 30 of the stepped seed, so 0 to 32767. It has to be given the
// seed after the step, not before it.
uint32_t sm_r(uint32_t s) { return (s >> 16) & 0x7FFFu; }
// The sum runs x, y, z in single precision, and regrouping it could change the last bit and fail
// the exact comparisons that divide by this length.
float sm_len(float x, float y, float z) { return host::sqrt_f32(x * x + y * y + z * z); }

ParticleSystem sm_system() {
    ParticleSystem ps = particle_system_new(std::nullopt, {});
    // Every record starts full of 0xA5, so a field that a spawn fails to write shows up as a wrong
    // value instead of passing as zero. The unlinked blob test relies on the pattern to prove that
    // its word is left alone.
    for (Particle& p : ps.particles) p.bytes.fill(0xA5);
    return ps;
}

// The rows are the identity, so by default an offset in the moby's axes equals one in the world's.
// The state matters to type 74, which is released at 253 and 254.
ParticleMobySnapshot sm_snapshot(float x, float y, float z, uint8_t state = 1) {
    ParticleMobySnapshot s;
    s.position = {smf(x), smf(y), smf(z)};
    s.rows = {{{smf(1), smf(0), smf(0)}, {smf(0), smf(1), smf(0)}, {smf(0), smf(0), smf(1)}}};
    s.state = state;
    return s;
}

// The fourth component is a distinctive 3 so that whole-vector comparisons also prove w is carried
// into the record. The point lies well inside the box that type 69 checks.
const Ps2Vec kSmAt{smf(100.0f), smf(200.0f), smf(50.0f), smf(3.0f)};

TEST(MobySparksMotes, TheUpdateTableHoldsTheFourRoutines) {
    const auto& table = particle_update_table();
    EXPECT_EQ(table[69], &particle_type69_update);
    EXPECT_EQ(table[71], &particle_type71_update);
    EXPECT_EQ(table[74], &particle_type74_update);
    EXPECT_EQ(table[78], &particle_type78_update);
}

TEST(MobySparksMotes, AFullPoolRefusesWithoutADraw) {
    ParticleSystem ps = sm_system();
    // Exactly one allocation per slot fills the pool without a refusal, so the count of 4 checked
    // below comes from the four spawns alone.
    for (uint32_t i = 0; i < kParticlePoolSize; ++i) particle_alloc(ps, 3);
    uint32_t seed = 5;
    EXPECT_FALSE(particle_type69_spawn(ps, seed, kSmAt, {}, 127, 0).first);
    EXPECT_FALSE(particle_type71_spawn(ps, seed, {}));
    EXPECT_FALSE(particle_type74_spawn(ps, seed, 0, {}, kSmAt, {}, {}, 0).first);
    // Rotation kind 2 is one that draws, so an unchanged seed proves that the slot is claimed
    // before the random rotation is taken.
    EXPECT_FALSE(particle_type78_spawn(ps, seed, Type78Params{.rotation_kind = 2}));
    EXPECT_EQ(seed, 5u);
    EXPECT_EQ(ps.pool_full_count, 4u);
    EXPECT_TRUE(ps.ramp_list.empty()) << "a refused sprite keeps no ramp";
}

// ---- Type 69 -------------------------------------------------------------------

TEST(SpinningSpark69, TheSpawnDrawsTheSizeThenRotationThenLife) {
    ParticleSystem ps = sm_system();
    uint32_t seed = 0xC0FFEE;
    const Ps2Vec vel{smf(0.5f), smf(0.0f), smf(-0.25f), smf(9.0f)};
    const auto [ok, slot] = particle_type69_spawn(ps, seed, kSmAt, vel, 0x60, 12);
    ASSERT_TRUE(ok);
    uint32_t copy = 0xC0FFEE;
    // The range draw advances the copy itself, so the two steps below start where the size draw
    // ended. Swapping any two draws in the spawn would break the values that follow.
    const float size = ps2_rand_float(copy, smf(8000.0f), smf(50000.0f)).to_host();
    const uint32_t s2 = sm_step(copy), s3 = sm_step(s2);
    EXPECT_EQ(seed, s3);
    const Particle& p = ps.particles[slot];
    // The life is 10 to 30 frames: a draw of 20 gives 30, and a draw of 21 wraps back to 10.
    const int n = static_cast<int>(sm_r(s3) % 21 + 10);
    EXPECT_EQ(smh(p, 12), size);
    // The rotation is the low byte of the draw's value, that is bits 16 to 23 of the seed, with no
    // modulo.
    EXPECT_EQ(p.u8(8), (s2 >> 16) & 0xFF);
    EXPECT_EQ(p.frames(), n);
    EXPECT_EQ(smh(p, spark69::kInverseLife), 1.0f / static_cast<float>(n));
    EXPECT_EQ(p.colour(), 0x607F7F7Fu);
    EXPECT_EQ(p.u8(9), 116);
    EXPECT_EQ(p.blend(), 72);
    EXPECT_EQ(p.vec4_at(16), kSmAt);
    EXPECT_EQ(p.vec4_at(spark69::kVelocity), vel);
    EXPECT_EQ(p.i16(spark69::kAlphaBase), 0x60);
    EXPECT_EQ(p.u16(spark69::kMode), 0);
    EXPECT_EQ(p.u32(spark69::kRgb), 0x7F7F7Fu);
    // The reference is stored as passed. It is a table index plus one, so 12 would name entry 11,
    // and 0 means no moby.
    EXPECT_EQ(p.u32(spark69::kReference), 12u);
}

TEST(SpinningSpark69, AFreeSparkFliesSpinsAndFadesAsThePlainModelSays) {
    ParticleSystem ps = sm_system();
    uint32_t seed = 0xABCD;
    const auto [ok, slot] = particle_type69_spawn(ps, seed, kSmAt, {smf(0.5f), smf(-1.0f), smf(0.25f), smf(0)}, 127, 0);
    ASSERT_TRUE(ok);
    const Particle& p = ps.particles[slot];
    float x = 100.0f, y = 200.0f;
    int rotation = p.u8(8);
    const float inverse = smh(p, spark69::kInverseLife);
    int left = p.frames();
    while (particle_slot_live(ps, slot)) {
        uint32_t copy = seed;
        // The spin is drawn from a copy of the seed taken before the update, then truncated toward
        // zero. The update must take the same single draw, which the seed comparison below checks
        // on each tick.
        const int s = static_cast<int>(ps2_rand_signed(copy, smf(0.0f), smf(64.0f)).to_host());
        particle_type69_update(ps, slot, seed);
        ASSERT_EQ(seed, copy);
        // The tick that ends the life still takes its spin draw, which is why the seed is compared
        // before this exit. Nothing else in the record is checked once the slot is released.
        if (left <= 1) break;
        x += 0.5f;
        y += -1.0f;
        const int v = rotation + s;
        // A sum of 256 or more gets one extra before the byte is cut: 250 + 10 = 260 becomes 261
        // and is stored as 5, not 4. A negative sum gets no correction, so 3 - 10 = -7 is stored
        // as 249.
        rotation = (v >= 256 ? v + 1 : v) & 0xFF;
        --left;
        ASSERT_TRUE(particle_slot_live(ps, slot));
        EXPECT_EQ(smh(p, 16), x);
        EXPECT_EQ(smh(p, 20), y);
        EXPECT_EQ(p.u8(8), rotation);
        // The alpha uses the life left after this tick's decrement, scaled by the stored inverse
        // and truncated. With a life of 10 the first update leaves 9, and 127 * 0.9 = 114.3 gives
        // 114.
        const int alpha = static_cast<int>(127.0f * (static_cast<float>(left) * inverse));
        EXPECT_EQ(p.colour(), (static_cast<uint32_t>(alpha) << 24) | 0x7F7F7Fu);
    }
    EXPECT_FALSE(particle_slot_live(ps, slot));
}

TEST(SpinningSpark69, ARotationPastTheByteSkipsOne) {
    int wrapped = 0;
    for (uint32_t start = 1; start < 40; ++start) {
        ParticleSystem ps = sm_system();
        uint32_t seed = start;
        const auto [ok, slot] = particle_type69_spawn(ps, seed, kSmAt, {}, 127, 0);
        ASSERT_TRUE(ok);
        // Starting at 250, a spin of 6 or more crosses the byte limit, so a modest run of seeds
        // covers both branches.
        ps.particles[slot].set_angle(250);
        uint32_t copy = seed;
        const int s = static_cast<int>(ps2_rand_signed(copy, smf(0.0f), smf(64.0f)).to_host());
        particle_type69_update(ps, slot, seed);
        const int v = 250 + s;
        EXPECT_EQ(ps.particles[slot].u8(8), (v >= 256 ? v + 1 : v) & 0xFF) << start;
        wrapped += v >= 256;
    }
    // This guards the test itself: if hardly any seed wrapped, the checks in the loop would pass
    // without exercising the skipped value.
    EXPECT_GT(wrapped, 3);
}

TEST(SpinningSpark69, ModeFourRisesAtItsMobyUntilItLeavesTheBox) {
    ParticleSystem ps = sm_system();
    ps.frame_scale = smf(100.0f);  // a long life
    // The snapshot sits at index 4 because the spark below holds reference 5. Its z of 1 differs
    // from the spark's 1019, which shows that mode 4 takes x and y from the moby but keeps its own
    // z.
    ps.moby_snapshots.append(4, sm_snapshot(300.0f, 400.0f, 1.0f));
    uint32_t seed = 3;
    const auto [ok, slot] = particle_type69_spawn(ps, seed, {smf(10), smf(10), smf(1019.0f), smf(0)}, {}, 127, 5);
    ASSERT_TRUE(ok);
    ps.particles[slot].set_u16(spark69::kMode, 4);
    float z = 1019.0f;
    for (int i = 0; i < 20 && particle_slot_live(ps, slot); ++i) {
        particle_type69_update(ps, slot, seed);
        z += 0.2f;
        // The upper limit itself is still inside. At this magnitude 0.2 rounds slightly up on each
        // addition, so the tenth step lands just above 1021 and releases the spark, well within
        // the twenty updates allowed.
        if (!(z <= 1021.0f)) {
            EXPECT_FALSE(particle_slot_live(ps, slot)) << i;
            break;
        }
        ASSERT_TRUE(particle_slot_live(ps, slot)) << i;
        EXPECT_EQ(smh(ps.particles[slot], 16), 300.0f);
        EXPECT_EQ(smh(ps.particles[slot], 20), 400.0f);
        EXPECT_EQ(smh(ps.particles[slot], 24), z);
    }
    EXPECT_FALSE(particle_slot_live(ps, slot)) << "left the box above 1021";
}

TEST(SpinningSpark69, StickyModesTakeTheirPointAndAMissingMobyLeavesItInPlace) {
    struct Case {
        uint16_t mode;
        bool tables;
        uint8_t type;
        uint32_t reference;
        float x;  // where it is after one update
    };
    // Modes 1 to 3 pick the first to third point, whose x values are 11, 21 and 31. The other rows
    // expect 100: no tables, a mode outside 1 to 4, reference 0, or a type byte that is not 69.
    // The spark's velocity is 1 on x, so 100 also proves that a sticky spark without its moby does
    // not drift to 101.
    const Case cases[] = {{1, true, 69, 5, 11.0f}, {2, true, 69, 5, 21.0f},  {3, true, 69, 5, 31.0f},
                          {1, false, 69, 5, 100.0f}, {4, false, 69, 5, 100.0f}, {5, true, 69, 5, 100.0f},
                          {2, true, 69, 0, 100.0f},  {2, true, 70, 5, 100.0f}};
    for (const Case& c : cases) {
        ParticleSystem ps = sm_system();
        if (c.tables) {
            ps.moby_pvar_points.append(4, {{{11, 12, 13}, {21, 22, 23}, {31, 32, 33}}});
            // The snapshot's x of 41 differs from all three points, so a sticky mode that read the
            // wrong table would be caught.
            ps.moby_snapshots.append(4, sm_snapshot(41, 42, 43));
        }
        uint32_t seed = 3;
        const auto [ok, slot] =
            particle_type69_spawn(ps, seed, kSmAt, {smf(1), smf(1), smf(1), smf(0)}, 127, c.reference);
        ASSERT_TRUE(ok);
        ps.particles[slot].set_u16(spark69::kMode, c.mode);
        ps.particles[slot].set_u8(0, c.type);
        particle_type69_update(ps, slot, seed);
        EXPECT_EQ(smh(ps.particles[slot], 16), c.x) << c.mode << " " << int(c.type);
    }
}

TEST(SpinningSpark69, OutsideTheBoxBeforeOrAfterTheMoveReleases) {
    // One value lies below the box, one above it, and the NaN has to count as outside too, which a
    // test written as "below the minimum or above the maximum" would miss.
    for (const float x : {1.9f, 1021.5f, std::numeric_limits<float>::quiet_NaN()}) {
        ParticleSystem ps = sm_system();
        uint32_t seed = 3;
        const auto [ok, slot] = particle_type69_spawn(ps, seed, {smf(x), smf(5), smf(5), smf(0)}, {}, 127, 0);
        ASSERT_TRUE(ok);
        const uint32_t before = seed;
        particle_type69_update(ps, slot, seed);
        EXPECT_FALSE(particle_slot_live(ps, slot)) << x;
        EXPECT_EQ(seed, before) << "released before its spin draw";
    }
    ParticleSystem ps = sm_system();
    uint32_t seed = 3;
    // The start at 2.0 is inside, since the lower limit is inclusive, and the move to 1.5 is not.
    // This reaches the second check, the one made after the velocity is added.
    const auto [ok, slot] =
        particle_type69_spawn(ps, seed, {smf(2.0f), smf(5), smf(5), smf(0)}, {smf(-0.5f), smf(0), smf(0), smf(0)}, 127, 0);
    ASSERT_TRUE(ok);
    particle_type69_update(ps, slot, seed);
    EXPECT_FALSE(particle_slot_live(ps, slot)) << "moved out of the box";
}

// ---- Type 71 -------------------------------------------------------------------

// The packed form written out plainly.
uint32_t sm_pack(float x, float y, float z) {
    const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    // This takes the largest magnitude while passing over a NaN in one component: a NaN y gives
    // way to x, and a NaN x or z fails its comparison and is not chosen.
    float m = ay;
    if (std::isnan(ay) || ax > ay) m = ax;
    if (az > m) m = az;
    const float raw = m * 10000.0f / 63.0f;
    // The scale is the top byte, in units of 0.0001, chosen so that the largest component spans at
    // least 63 steps unless the scale is held at 255. NaN and large values are caught first
    // because converting them to int is undefined.
    int k = std::isnan(raw) ? 0 : raw >= 255.0f ? 255 : static_cast<int>(raw);
    // A scale of 0 would make the reciprocal below infinite. With at least 1, the zero vector
    // packs as three bytes of 127, the bias that stands for zero.
    if (k < 1) k = 1;
    const float s = 1.0f / (static_cast<float>(k) * 0.0001f);
    const auto byte = [&](float c) {
        // For (0.01, -0.02, 0.005) the scale is 200 / 63 = 3.17, cut to 3, and s is about 3333.3.
        // The biased values 160.3, 60.3 and 143.7 truncate to 160, 60 and 143, so the word is
        // 0x038F3CA0.
        const float t = c * s + 127.0f;
        if (std::isnan(t)) return 0u;
        const double d = std::trunc(static_cast<double>(t));
        // The value is clamped to the 32-bit range and then cut to its low byte, so a component
        // too large for scale 255 wraps instead of saturating: 10.0 gives about 519, stored as 7.
        const auto i = static_cast<int64_t>(std::fmax(std::fmin(d, 2147483647.0), -2147483648.0));
        return static_cast<uint32_t>(i & 0xFF);
    };
    return static_cast<uint32_t>(k) << 24 | byte(z) << 16 | byte(y) << 8 | byte(x);
}

TEST(HomingMote71, PackingTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The cases cover the zero vector, the scale held at its lowest and highest values, each
    // component as the largest, and a NaN in each position.
    const std::array<float, 3> cases[] = {
        {0, 0, 0},         {0.0063f, 0, 0},   {0.01f, -0.02f, 0.005f}, {-0.5f, 0.25f, 0.1f},
        {1.6f, 0, 0},      {10.0f, -3, 2},    {0, 0, -0.1f},           {nan, 0.01f, 0.02f},
        {0.01f, nan, 0.005f}, {0.01f, 0.02f, nan}, {1e-9f, -1e-9f, 0}};
    for (const auto& v : cases)
        EXPECT_EQ(mote71_pack(v), sm_pack(v[0], v[1], v[2])) << v[0] << " " << v[1] << " " << v[2];
    EXPECT_EQ(mote71_pack({0, 0, 0}), 0x017F7F7Fu);
    EXPECT_EQ(mote71_unpack(0x017F7F7Fu), (std::array<float, 3>{0, 0, 0}));
    // The scale byte is 0x0A, or 10. The x byte 0x00 gives 0 - 127 = -127, y 0xFE gives 127 and z
    // 0x80 gives 1, each times 10 * 0.0001. The order from the lowest byte up is x, y, z.
    EXPECT_EQ(mote71_unpack(0x0A80FE00u), (std::array<float, 3>{-127.0f * (10.0f * 0.0001f),
                                                                127.0f * (10.0f * 0.0001f),
                                                                1.0f * (10.0f * 0.0001f)}));
}

TEST(HomingMote71, PackedVectorsRoundTripWithinOneStep) {
    uint32_t seed = 0x600D;
    for (int i = 0; i < 2000; ++i) {
        std::array<float, 3> v{};
        // Components stay within 1.5, whose scale of 238 is below the 255 limit. Beyond about 1.6
        // the bytes could wrap and the bound below would no longer hold.
        for (float& c : v) c = ps2_rand_signed(seed, smf(0.0f), smf(1.5f)).to_host();
        const uint32_t word = mote71_pack(v);
        const std::array<float, 3> back = mote71_unpack(word);
        const float q = static_cast<float>(word >> 24) * 0.0001f;
        // Packing truncates, so a component can lose up to one whole step of the word's own scale,
        // not half of one. The extra 0.001 allows for float rounding.
        for (uint32_t c = 0; c < 3; ++c) EXPECT_LE(std::fabs(back[c] - v[c]), q * 1.001f) << i;
    }
}

Type71Params sm_mote() {
    Type71Params m;
    m.position = kSmAt;
    m.velocity1 = {0.01f, 0.0f, 0.0f};
    m.velocity2 = {0.0f, 0.0f, -0.02f};
    m.size = 0.5f;
    m.colour_a = 0x80402010u;
    m.colour_b = 0x20FFFFFFu;
    m.reference = 3;
    // The three phase lengths differ, so a record or an update that mixes them up cannot pass. The
    // reference of 3 above names index 2 in the moby tables.
    m.length1 = 3;
    m.length2 = 4;
    m.length3 = 2;
    return m;
}

TEST(HomingMote71, TheSpawnedRecord) {
    ParticleSystem ps = sm_system();
    uint32_t seed = 0x99;
    ASSERT_TRUE(particle_type71_spawn(ps, seed, sm_mote()));
    EXPECT_EQ(seed, sm_step(0x99));
    const Particle& p = ps.particles[0];
    EXPECT_EQ(p.u8(1), 0);
    EXPECT_EQ(p.blend(), 68);
    EXPECT_EQ(p.colour(), 0x80402010u);
    // The modulo is 255, not 256, so a spawned rotation runs from 0 to 254.
    EXPECT_EQ(p.u8(8), sm_r(seed) % 255);
    EXPECT_EQ(p.u8(9), 68);
    EXPECT_EQ(p.frames(), 3);
    // Sizes are stored multiplied by 210000, so 0.5 becomes 105000. The blob's size of 1.0 becomes
    // 210000 in the same way.
    EXPECT_EQ(smh(p, 12), 105000.0f);
    EXPECT_EQ(p.vec4_at(16), kSmAt);
    EXPECT_EQ(p.u32(mote71::kVelocity1), mote71_pack({0.01f, 0.0f, 0.0f}));
    EXPECT_EQ(p.u32(mote71::kVelocity2), mote71_pack({0.0f, 0.0f, -0.02f}));
    EXPECT_EQ(p.u32(mote71::kColourA), 0x80402010u);
    EXPECT_EQ(p.u32(mote71::kColourB), 0x20FFFFFFu);
    EXPECT_EQ(p.u16(mote71::kLength1), 3);
    EXPECT_EQ(p.u16(mote71::kLength2), 4);
    EXPECT_EQ(p.u16(mote71::kLength3), 2);
    EXPECT_EQ(p.u32(mote71::kReference), 3u);
}

// The mote's three phases far from the hero, written out plainly: the
// position x, z and the colour after each update.
TEST(HomingMote71, ThreePhasesThenRelease) {
    ParticleSystem ps = sm_system();
    // With the hero this far off, the base colour stays at colour A and no homing step is added,
    // so the movement below comes from the two stored velocities alone.
    ps.hero_vec2 = {smf(900), smf(900), smf(900), smf(0)};
    uint32_t seed = 1;
    ASSERT_TRUE(particle_type71_spawn(ps, seed, sm_mote()));
    const Particle& p = ps.particles[0];
    const std::array<float, 3> v1 = mote71_unpack(p.u32(mote71::kVelocity1));
    // The model reads the velocities back from the record because packing changes them: -0.02 is
    // stored as -67 steps of 0.0003, or -0.0201. Using the spawn values would drift from the
    // routine.
    const std::array<float, 3> v2 = mote71_unpack(p.u32(mote71::kVelocity2));
    const uint32_t o = 0x80402010u;  // far: colour A
    float x = 100.0f, z = 50.0f;
    struct Want {
        float x, z;
        uint32_t colour;
        int16_t left;
    };
    std::vector<Want> want;
    for (int l : {3, 2, 1}) {
        x += v1[0];
        z += v1[2];
        // Phase 1 fades in from zero alpha: the factor is 0, 1/3 and 2/3 for 3, 2 and 1 frames
        // left, so full alpha first appears in phase 2.
        const uint32_t c = rgba_lerp_ps2(smf(1.0f - static_cast<float>(l) / 3.0f), o & 0xFFFFFF, o);
        // The update that uses up a phase loads the next phase's length in the same tick, so after
        // the third update the counter reads 4 and not 0.
        want.push_back({x, z, c, static_cast<int16_t>(l == 1 ? 4 : l - 1)});
    }
    for (int l : {4, 3, 2, 1}) {
        const float k = static_cast<float>(l) / 4.0f;
        // The velocity slides from the first to the second with weights 1, 3/4, 1/2 and 1/4 on the
        // first. The opening step of phase 2 is therefore still the pure first velocity.
        x += v2[0] + (v1[0] - v2[0]) * k;
        z += v2[2] + (v1[2] - v2[2]) * k;
        want.push_back({x, z, o, static_cast<int16_t>(l == 1 ? 2 : l - 1)});
    }
    for (int l : {2, 1}) {
        x += v2[0];
        z += v2[2];
        // Phase 3 fades out by the life left before the decrement: factor 1 and then 1/2. The slot
        // is released on that second update, so zero alpha is not reached.
        want.push_back({x, z, rgba_lerp_ps2(smf(static_cast<float>(l) / 2.0f), o & 0xFFFFFF, o),
                        static_cast<int16_t>(l - 1)});
    }
    for (size_t i = 0; i < want.size(); ++i) {
        ps.frame_number = i;
        particle_type71_update(ps, 0, seed);
        // The last entry of the plan stands for the update that releases the slot, so its values
        // are not compared.
        if (i + 1 == want.size()) break;
        ASSERT_TRUE(particle_slot_live(ps, 0)) << i;
        EXPECT_EQ(smh(p, 16), want[i].x) << i;
        EXPECT_EQ(smh(p, 24), want[i].z) << i;
        EXPECT_EQ(p.colour(), want[i].colour) << i;
        EXPECT_EQ(p.frames(), want[i].left) << i;
    }
    EXPECT_FALSE(particle_slot_live(ps, 0)) << "released at the end of phase 3";
    EXPECT_EQ(seed, sm_step(1)) << "updates draw nothing";
}

TEST(HomingMote71, TheBaseColourFollowsTheHerosDistance) {
    // Each pair is the hero's distance and the expected weight of colour B. The points fit (3 - f)
    // / 2.5 held to 0 and 1: at 1.75 that is 1.25 / 2.5 = 0.5.
    const std::pair<float, float> cases[] = {{3.0f, 0.0f}, {4.9f, 0.0f}, {0.5f, 1.0f}, {0.1f, 1.0f}, {1.75f, 0.5f}};
    for (const auto& [f, g] : cases) {
        ParticleSystem ps = sm_system();
        Type71Params m = sm_mote();
        // With no first phase, the first update already belongs to phase 2, so the fade-in does
        // not touch the alpha being compared.
        m.length1 = 0;
        m.length2 = 5;  // phase 2 keeps the base colour
        uint32_t seed = 1;
        ASSERT_TRUE(particle_type71_spawn(ps, seed, m));
        ps.hero_vec2 = {smf(100.0f + f), smf(200.0f), smf(50.0f), smf(0)};
        particle_type71_update(ps, 0, seed);
        EXPECT_EQ(ps.particles[0].colour(), rgba_lerp_ps2(smf(g), 0x80402010u, 0x20FFFFFFu)) << f;
    }
}

TEST(HomingMote71, NearTheHeroItHomesOnItsMobysOrigin) {
    struct Case {
        const char* name;
        std::array<float, 3> origin;
        float hero_dx;
        bool moves;
    };
    // In the first case the origin is (3, 4, 0) away, a distance of 5, and the step is 0.1 / 2 =
    // 0.05, so the mote moves to 100.03 and 204 - 3.96 = 200.04. The two cases at the end show
    // that an origin height of 0 turns homing off while 0.5 does not.
    const Case cases[] = {{"homes", {103, 204, 50}, 2.0f, true},
                          {"hero too far", {103, 204, 50}, 5.0f, false},
                          {"origin at or below 0", {103, 204, 0}, 2.0f, false},
                          {"origin just above 0", {103, 204, 0.5f}, 2.0f, true}};
    for (const Case& c : cases) {
        ParticleSystem ps = sm_system();
        Type71Params m = sm_mote();
        // A zero first velocity makes any change of position in phase 1 the work of homing.
        m.velocity1 = {0, 0, 0};
        uint32_t seed = 1;
        ASSERT_TRUE(particle_type71_spawn(ps, seed, m));
        ps.moby_pvar_origins.append(2, c.origin);
        ps.hero_vec2 = {smf(100.0f + c.hero_dx), smf(200.0f), smf(50.0f), smf(0)};
        particle_type71_update(ps, 0, seed);
        const float dx = c.origin[0] - 100.0f, dy = c.origin[1] - 200.0f, dz = c.origin[2] - 50.0f;
        const float t = sm_len(dx, dy, dz);
        // The homing step shrinks as the hero gets farther away: it is 0.1 divided by the hero's
        // distance, not by the distance to the origin.
        const float k = 0.1f / c.hero_dx;
        EXPECT_EQ(smh(ps.particles[0], 16), c.moves ? 100.0f + dx * k / t : 100.0f) << c.name;
        EXPECT_EQ(smh(ps.particles[0], 20), c.moves ? 200.0f + dy * k / t : 200.0f) << c.name;
    }
}

TEST(HomingMote71, OnItsOriginItTakesANewSecondVelocity) {
    ParticleSystem ps = sm_system();
    Type71Params m = sm_mote();
    m.velocity1 = {0, 0, 0};
    uint32_t seed = 1;
    ASSERT_TRUE(particle_type71_spawn(ps, seed, m));
    ps.moby_pvar_origins.append(2, {100.2f, 200.25f, 50.3f});
    ps.hero_vec2 = {smf(101.0f), smf(200.0f), smf(50.0f), smf(0)};
    particle_type71_update(ps, 0, seed);
    // The differences are subtracted from the float literals rather than written as 0.2, 0.25 and
    // 0.3, to carry the same rounding as the update. Their length is about 0.44, inside the half
    // unit.
    const float dx = 100.2f - 100.0f, dy = 200.25f - 200.0f, dz = 50.3f - 50.0f;
    const float t = sm_len(dx, dy, dz);
    // The new second velocity points at the origin with length 0.005, so the mote goes on toward
    // it through the later phases even though this tick adds no homing step.
    EXPECT_EQ(ps.particles[0].u32(mote71::kVelocity2),
              mote71_pack({dx * 0.005f / t, dy * 0.005f / t, dz * 0.005f / t}));
    // Packing is coarse enough to hide small differences. This shows that a speed of 0.006 would
    // give another word, so the match above really pins the 0.005.
    EXPECT_NE(ps.particles[0].u32(mote71::kVelocity2), mote71_pack({dx * 0.006f / t, dy * 0.006f / t, dz * 0.006f / t}));
    EXPECT_EQ(smh(ps.particles[0], 16), 100.0f) << "within half a unit it does not move toward it";
}

TEST(HomingMote71, AMoteOnTheHerosPointDoesNotHomeThatTick) {
    ParticleSystem ps = sm_system();
    Type71Params m = sm_mote();
    m.velocity1 = {0, 0, 0};
    uint32_t seed = 1;
    ASSERT_TRUE(particle_type71_spawn(ps, seed, m));
    ps.moby_pvar_origins.append(2, {103, 204, 50});
    // Homing divides 0.1 by this distance, so a zero distance has to be caught before the division
    // or the position would become infinite or NaN.
    ps.hero_vec2 = kSmAt;  // f = 0
    particle_type71_update(ps, 0, seed);
    const Particle& p = ps.particles[0];
    EXPECT_EQ(smh(p, 16), 100.0f) << "no infinite step";
    EXPECT_EQ(smh(p, 20), 200.0f);
    EXPECT_TRUE(std::isfinite(smh(p, 24)));
    // At distance 0 the base colour is fully colour B, and with all 3 frames of phase 1 left the
    // fade factor is 0, so the result is colour B's RGB with no alpha.
    EXPECT_EQ(p.colour(), rgba_lerp_ps2(smf(1.0f - 3.0f / 3.0f), 0x20FFFFFFu & 0xFFFFFF, 0x20FFFFFFu));
    // The next tick, a step away, it homes again.
    ps.hero_vec2 = {smf(99.0f), smf(200.0f), smf(50.0f), smf(0)};
    particle_type71_update(ps, 0, seed);
    EXPECT_NE(smh(p, 16), 100.0f);
}

TEST(HomingMote71, OddFramesTurnIt) {
    ParticleSystem ps = sm_system();
    ps.hero_vec2 = {smf(900), smf(900), smf(900), smf(0)};
    uint32_t seed = 1;
    ASSERT_TRUE(particle_type71_spawn(ps, seed, sm_mote()));
    const uint8_t r = ps.particles[0].u8(8);
    // The turn depends on the parity of the system's frame number, not on the mote's own age, so
    // the two updates use an even and an odd number.
    ps.frame_number = 4;
    particle_type71_update(ps, 0, seed);
    EXPECT_EQ(ps.particles[0].u8(8), r);
    ps.frame_number = 7;
    particle_type71_update(ps, 0, seed);
    EXPECT_EQ(ps.particles[0].u8(8), static_cast<uint8_t>(r + 1));
}

// ---- Type 74 -------------------------------------------------------------------

const Type74Ramp kSmRamp{0x80FF0000u, 0x000000FFu, 10, 20, 30};

Type74Frame sm_frame() {
    Type74Frame f;
    f.position = {10.0f, 20.0f, 30.0f};
    // The moby is turned a quarter about z: its first axis is the world's y and its second the
    // world's negative x. An offset stored without the rotation would not match.
    f.rows = {{{0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    return f;
}

TEST(MobyFrameSprite74, TheSpawnStoresTheOffsetInTheMobysAxesAndSharesRamps) {
    ParticleSystem ps = sm_system();
    uint32_t seed = 0x31;
    const auto [ok, slot] = particle_type74_spawn(ps, seed, 6, sm_frame(), {smf(11), smf(23), smf(35), smf(0)},
                                                  {0.5f, 0.0f, 0.0f}, kSmRamp, 2);
    ASSERT_TRUE(ok);
    EXPECT_EQ(seed, sm_step(0x31));
    const Particle& p = ps.particles[slot];
    // The blend comes from the index in the last argument: 2 gives 76 here, and 1 gives 72 in the
    // routine rows test below.
    EXPECT_EQ(p.blend(), 76);
    EXPECT_EQ(p.colour(), 0x80FF0000u);
    // This is the low byte of the stepped seed itself, unlike types 69, 71 and 78, which take
    // their rotation from bit 16 upward.
    EXPECT_EQ(p.u8(8), seed & 0xFF);
    EXPECT_EQ(p.u8(9), 164);
    EXPECT_EQ(p.frames(), 10);
    // The size is 0 at birth and gets its first real value from the ramp on the first update.
    EXPECT_EQ(smh(p, 12), 0.0f);
    EXPECT_EQ(smh(p, sprite74::kVelocity), 0.5f);
    // The spawn takes the moby's index and stores it plus one, so index 0 can be told apart from
    // no moby. Type 69 differs in that its caller passes the reference already raised.
    EXPECT_EQ(p.u32(sprite74::kReference), 7u);
    EXPECT_EQ(smh(p, sprite74::kOffset), 3.0f) << "row 1 . (1, 3, 5)";
    EXPECT_EQ(smh(p, sprite74::kOffset + 4), -1.0f);
    EXPECT_EQ(smh(p, sprite74::kOffset + 8), 5.0f);
    // The ramp is kept as a position in the shared list counted from 1, which leaves 0 to mean no
    // ramp.
    EXPECT_EQ(p.u32(sprite74::kRamp), 1u);
    ASSERT_TRUE(particle_type74_spawn(ps, seed, 6, sm_frame(), kSmAt, {}, kSmRamp, 0).first);
    EXPECT_EQ(ps.ramp_list.size(), 1u) << "one entry for one ramp";
    Type74Ramp other = kSmRamp;
    // A single differing field is enough to need an entry of its own. Sharing on part of the ramp
    // would give this sprite the wrong sizes.
    other.size_step = 31;
    const auto [ok3, slot3] = particle_type74_spawn(ps, seed, 6, sm_frame(), kSmAt, {}, other, 0);
    ASSERT_TRUE(ok3);
    EXPECT_EQ(ps.ramp_list.size(), 2u);
    EXPECT_EQ(ps.particles[slot3].u32(sprite74::kRamp), 2u);
    EXPECT_EQ(sprite74_ramp_of(ps.ramp_list[1]), other);
}

TEST(MobyFrameSprite74, EachTickItTurnsWithItsMobyAndFollowsItsRamp) {
    ParticleSystem ps = sm_system();
    uint32_t seed = 0x31;
    const auto [ok, slot] = particle_type74_spawn(ps, seed, 6, sm_frame(), {smf(11), smf(23), smf(35), smf(0)},
                                                  {0.5f, 0.25f, 0.0f}, kSmRamp, 0);
    ASSERT_TRUE(ok);
    ParticleMobySnapshot s = sm_snapshot(100, 200, 300);
    // These rows permute the axes: offset x goes to world z, y to world x and z to world y. The
    // sprite therefore appears at (100 + oy, 200 + oz, 300 + ox), and mixing up rows and columns
    // would be caught.
    s.rows = {{{smf(0), smf(0), smf(1)}, {smf(1), smf(0), smf(0)}, {smf(0), smf(1), smf(0)}}};
    ps.moby_snapshots.append(6, s);
    const Particle& p = ps.particles[slot];
    float vx = 0.5f, vy = 0.25f, ox = 3.0f, oy = -1.0f, oz = 5.0f;
    uint8_t rotation = p.u8(8);
    for (int l = 10; l >= 1; --l) {
        particle_type74_update(ps, slot, seed);
        if (l == 1) break;
        // The velocity is damped before it is added, so the first move is 0.5 * 0.98 = 0.49. Both
        // velocity and offset are in the moby's axes and are turned only when the world position
        // is built.
        vx *= 0.98f;
        vy *= 0.98f;
        ox += vx;
        oy += vy;
        ++rotation;
        ASSERT_TRUE(particle_slot_live(ps, slot)) << l;
        // The size uses the life left before this tick's decrement, in whole numbers, times 1000.
        // The first update gives 20000, the second 20 + 30 * 1 / 10 = 23, or 23000, and the last
        // one checked 44000.
        EXPECT_EQ(smh(p, 12), static_cast<float>(20 + 30 * (10 - l) / 10) * 1000.0f) << l;
        EXPECT_EQ(smh(p, 16), 100.0f + oy) << l;
        EXPECT_EQ(smh(p, 20), 200.0f + oz) << l;
        EXPECT_EQ(smh(p, 24), 300.0f + ox) << l;
        EXPECT_EQ(p.u8(8), rotation);
        // The weight of the start colour runs from 1 down to 0.2. The tick that would use 0.1
        // releases the sprite, so the end colour is approached but not reached.
        EXPECT_EQ(p.colour(), rgba_lerp_ps2(smf(static_cast<float>(l) / 10.0f), 0x000000FFu, 0x80FF0000u)) << l;
    }
    EXPECT_FALSE(particle_slot_live(ps, slot));
}

TEST(MobyFrameSprite74, ReleasedWithoutARampOrItsMoby) {
    struct Case {
        const char* name;
        uint32_t ramp;
        uint8_t state;
        bool snapshot;
    };
    const Case cases[] = {{"no ramp", 0, 1, true},       {"ramp past the list", 2, 1, true},
                          {"no snapshot", 1, 1, false},  {"state 253", 1, 253, true},
                          {"state 254", 1, 254, true}};
    for (const Case& c : cases) {
        ParticleSystem ps = sm_system();
        uint32_t seed = 1;
        const auto [ok, slot] = particle_type74_spawn(ps, seed, 6, sm_frame(), kSmAt, {1.0f, 0, 0}, kSmRamp, 0);
        ASSERT_TRUE(ok);
        if (c.snapshot) ps.moby_snapshots.append(6, sm_snapshot(1, 2, 3, c.state));
        // The spawn stored 1 for the list's single ramp. Overwriting it gives the two bad
        // references, 0 for none and 2 for one past the end; the other cases write 1 back and fail
        // on the moby instead.
        ps.particles[slot].set_u32(sprite74::kRamp, c.ramp);
        particle_type74_update(ps, slot, seed);
        EXPECT_FALSE(particle_slot_live(ps, slot)) << c.name;
        EXPECT_EQ(ps.killed_count, 1u) << c.name;
    }
    // State 255 is still followed.
    ParticleSystem ps = sm_system();
    uint32_t seed = 1;
    const auto [ok, slot] = particle_type74_spawn(ps, seed, 6, sm_frame(), kSmAt, {}, kSmRamp, 0);
    ASSERT_TRUE(ok);
    ps.moby_snapshots.append(6, sm_snapshot(1, 2, 3, 255));
    particle_type74_update(ps, slot, seed);
    EXPECT_TRUE(particle_slot_live(ps, slot));
}

// ---- Type 78 -------------------------------------------------------------------

Type78Params sm_blob() {
    Type78Params b;
    b.linked = true;
    // Index 2 is stored as reference 3. The linked flag above decides whether the reference and
    // the word are written from these values.
    b.moby = 2;
    b.position = kSmAt;
    b.size_a = 1.0f;
    b.size_b = 0.5f;
    b.colour = 0x6E112233u;
    b.rotation_kind = 0;
    b.velocity = {0.1f, 0.0f, 0.0f};
    b.word = 0xDEADBEEF;
    b.frames = 20;
    b.rotation_step = 3;
    return b;
}

TEST(SwellingBlob78, TheSpawnAndItsRotationKinds) {
    // Each pair is a rotation kind and the draws it may take: 0 and 1 give the fixed rotations 0
    // and 32, and the tested kinds 2 and 7 give a random one. A stray draw for a fixed kind would
    // shift every later random value in the game.
    const std::pair<uint32_t, int> kinds[] = {{0, 0}, {1, 0}, {2, 1}, {7, 1}};
    for (const auto& [kind, draws] : kinds) {
        ParticleSystem ps = sm_system();
        Type78Params b = sm_blob();
        b.rotation_kind = kind;
        uint32_t seed = 0x77;
        ASSERT_TRUE(particle_type78_spawn(ps, seed, b));
        EXPECT_EQ(test::steps_between(0x77, seed), draws) << kind;
        const Particle& p = ps.particles[0];
        const uint32_t want = kind == 0 ? 0u : kind == 1 ? 32u : sm_r(sm_step(0x77)) % 255;
        EXPECT_EQ(p.u8(8), want) << kind;
        EXPECT_EQ(p.blend(), 72);
        EXPECT_EQ(p.colour(), 0x6E112233u);
        EXPECT_EQ(p.u8(9), 36);
        EXPECT_EQ(p.frames(), 20);
        EXPECT_EQ(p.vec4_at(16), kSmAt);
        EXPECT_EQ(smh(p, 12), 105000.0f) << "it starts at size B";
        EXPECT_EQ(smh(p, blob78::kSizeA), 210000.0f);
        EXPECT_EQ(smh(p, blob78::kSizeB), 105000.0f);
        EXPECT_EQ(p.i16(blob78::kInitialLife), 20);
        EXPECT_EQ(p.u8(blob78::kRotationStep), 3);
        EXPECT_EQ(p.u8(blob78::kInitialAlpha), 0x6E);
        EXPECT_EQ(smh(p, blob78::kVelocity), 0.1f);
        EXPECT_EQ(p.u32(blob78::kReference), 3u);
        EXPECT_EQ(p.u32(blob78::kWord), 0xDEADBEEFu);
    }
    ParticleSystem ps = sm_system();
    Type78Params free_blob = sm_blob();
    free_blob.linked = false;
    uint32_t seed = 1;
    ASSERT_TRUE(particle_type78_spawn(ps, seed, free_blob));
    EXPECT_EQ(ps.particles[0].u32(blob78::kReference), 0u);
    EXPECT_EQ(ps.particles[0].u32(blob78::kWord), 0xA5A5A5A5u) << "the word only for a linked blob";
    // The reference word is the moby's index plus one in 32 bits, as the
    // other linked types keep it: the last index wraps to 0, no moby.
    ParticleSystem wrapped = sm_system();
    Type78Params last = sm_blob();
    last.moby = UINT32_MAX;
    ASSERT_TRUE(particle_type78_spawn(wrapped, seed, last));
    EXPECT_EQ(wrapped.particles[0].u32(blob78::kReference), 0u);
}

TEST(SwellingBlob78, FarFromItsMobyItSwellsFadesAndMovesWithItsVelocity) {
    ParticleSystem ps = sm_system();
    ps.moby_snapshots.append(2, sm_snapshot(500, 500, 500));  // dx far above 2
    uint32_t seed = 1;
    ASSERT_TRUE(particle_type78_spawn(ps, seed, sm_blob()));
    const Particle& p = ps.particles[0];
    // The sizes are 1.0 and 0.5 times 210000, which puts the midpoint at 157500. The alpha of 110
    // is the colour's top byte, 0x6E.
    const float a = 210000.0f, b = 105000.0f, mid = (a + b) / 2.0f, alpha = 110.0f, half = 55.0f;
    float x = 100.0f;
    uint8_t rotation = 0;
    for (int g = 20; g >= 1; --g) {
        particle_type78_update(ps, 0, seed);
        if (g == 1) break;
        x += 0.1f;
        rotation = static_cast<uint8_t>(rotation + 3);
        const float diff = 20.0f - static_cast<float>(g);
        float size = 0.0f;
        float al = 0.0f;
        // A life of 20 splits after its first quarter. The two branches meet at the same values:
        // with 15 frames left the first gives size 157500 and alpha 55, and with 14 left the
        // second starts at t = 1 with the same two.
        if (diff > 5.0f) {
            const float t = static_cast<float>(g) / 14.0f;
            // The size moves from the midpoint toward size A while the alpha falls toward 0. With
            // 2 frames left, t is 1/7, which gives a size of about 202500 and an alpha of 7 after
            // truncation.
            size = (mid - a) * t + a;
            al = 0.0f + half * t;
        } else {
            size = b + (mid - b) * (diff / 5.0f);
            al = (half - alpha) * (diff / 5.0f) + alpha;
        }
        ASSERT_TRUE(particle_slot_live(ps, 0));
        EXPECT_EQ(smh(p, 12), size) << g;
        EXPECT_EQ(p.u8(7), static_cast<uint8_t>(static_cast<int>(al))) << g;
        EXPECT_EQ(smh(p, 16), x) << g;
        EXPECT_EQ(p.u8(8), rotation);
        EXPECT_EQ(smh(p, blob78::kVelocity), 0.1f) << "the velocity is kept";
    }
    EXPECT_FALSE(particle_slot_live(ps, 0));
}

TEST(SwellingBlob78, NearItsMobyItSwirlsAboutTheHerosAxisAndIsDrawnIn) {
    ParticleSystem ps = sm_system();
    ps.hero_vec4 = {smf(0), smf(0), smf(-1), smf(0)};
    ps.moby_snapshots.append(2, sm_snapshot(101.1f, 200.0f, 50.0f));
    uint32_t seed = 1;
    ASSERT_TRUE(particle_type78_spawn(ps, seed, sm_blob()));
    particle_type78_update(ps, 0, seed);
    const Particle& p = ps.particles[0];
    // The gap to the moby is measured after the blob's own velocity is added and before the swirl,
    // so dx is about 1.0 and not 1.1.
    const float nx = 100.0f + 0.1f;
    const float dx = 101.1f - nx, dy = 0.0f, dz = 0.0f;
    // W = (dx, 0, 0) x (0, 0, -1) = (0, dx, 0).
    const float wl = sm_len(0.0f, dx, 0.0f);
    EXPECT_EQ(smh(p, 16), nx);
    // The swirl moves the blob 0.2 along the normalised cross product of the gap and the hero's
    // vector. It is added to the position and does not enter the stored velocity.
    EXPECT_EQ(smh(p, 20), 200.0f + dx * 0.2f / wl);
    EXPECT_EQ(smh(p, 24), 50.0f);
    const float j = dx > 0.5f || dy > 0.5f ? sm_len(0.1f, 0, 0) : 0.03f;
    const float dl = sm_len(dx, dy, dz);
    // The velocity is turned to point at the moby and keeps its old length of 0.1, since the gap
    // on x is above half a unit.
    EXPECT_EQ(smh(p, blob78::kVelocity), dx * j / dl);
    EXPECT_EQ(smh(p, blob78::kVelocity + 4), 0.0f);
    // The rise of 0.02 is added after the rescaling, so it is there even when the gap has no z
    // part.
    EXPECT_EQ(smh(p, blob78::kVelocity + 8), 0.0f * j / dl + 0.02f);
}

TEST(SwellingBlob78, TheSpeedIsItsOwnBeyondHalfAUnitElseThreeHundredths) {
    for (const float gap : {0.55f, 0.45f}) {
        ParticleSystem ps = sm_system();
        ps.hero_vec4 = {smf(0), smf(0), smf(-1), smf(0)};
        Type78Params b = sm_blob();
        b.velocity = {0.0f, 0.0f, 0.0f};
        ps.moby_snapshots.append(2, sm_snapshot(100.0f + gap, 200.0f, 50.0f));
        uint32_t seed = 1;
        ASSERT_TRUE(particle_type78_spawn(ps, seed, b));
        ps.particles[0].set_f32(blob78::kVelocity + 8, smf(0.0f));
        ps.particles[0].set_f32(blob78::kVelocity, smf(0.0f));
        particle_type78_update(ps, 0, seed);
        // The subtraction goes through 100 + gap on purpose: adding and taking away 100 rounds the
        // gap just as the snapshot's position does, so the exact comparison can hold.
        const float dx = (100.0f + gap) - 100.0f;
        // With no velocity of its own, a blob beyond half a unit stays at speed 0, while a nearer
        // one is given 0.03. The two gaps lie on either side of that limit.
        const float j = gap > 0.5f ? 0.0f : 0.03f;  // its own speed is 0
        EXPECT_EQ(smh(ps.particles[0], blob78::kVelocity), dx * j / sm_len(dx, 0, 0)) << gap;
    }
}

TEST(SwellingBlob78, OnItsMobyItRisesSlowly) {
    ParticleSystem ps = sm_system();
    // The blob's first move of 0.1 puts it on the moby, so the gap is zero. Dividing by its length
    // has to be avoided, and what remains of the velocity is the rise of 0.02.
    ps.moby_snapshots.append(2, sm_snapshot(100.1f, 200.0f, 50.0f));
    uint32_t seed = 1;
    ASSERT_TRUE(particle_type78_spawn(ps, seed, sm_blob()));
    particle_type78_update(ps, 0, seed);
    const Particle& p = ps.particles[0];
    EXPECT_EQ(smh(p, blob78::kVelocity), 0.0f);
    EXPECT_EQ(smh(p, blob78::kVelocity + 4), 0.0f);
    EXPECT_EQ(smh(p, blob78::kVelocity + 8), 0.02f);
    EXPECT_EQ(smh(p, 16), 100.0f + 0.1f) << "no swirl without a direction";
}

// ---- The shared routine rows ------------------------------------------------------

TEST(MobySparksMotes, TheRoutineRowsPassTheirArgumentsOn) {
    GameParticleRoutines rows;
    ParticleSystem ps = sm_system();
    uint32_t seed = 0x51;
    const Ps2Vec vel{smf(0.5f), smf(0.0f), smf(0.0f), smf(0.0f)};
    // The row takes the alpha as a float, and 96.7 must be cut to 96, or 0x60; rounding would give
    // 0x61.
    ASSERT_TRUE(rows.particle_type69_spawn(ps, seed, kSmAt, vel, smf(96.7f), 7));
    EXPECT_EQ(ps.particles[0].colour(), 0x607F7F7Fu) << "the alpha's value, truncated";
    EXPECT_EQ(ps.particles[0].u32(spark69::kReference), 7u);
    EXPECT_EQ(ps.particles[0].vec4_at(spark69::kVelocity), vel);
    // Type 74: the frame record's position and rows, the offset record's
    // x, y, z, w as the position, the template as the ramp, the flag as the
    // blend index.
    const std::array<Ps2Float, 12> frame{smf(10), smf(20), smf(30), smf(0), smf(1), smf(0),
                                         smf(-1), smf(0),  smf(0),  smf(0), smf(0), smf(1)};
    // The fourth value, 2, ends up as the position's w. The fifth, 77, is an odd value that must
    // not appear in the checked position.
    const Type74Offset offset{smf(11), smf(23), smf(35), smf(2), smf(77)};
    // The colour bytes are listed from the lowest up, so 0x10, 0x20, 0x30, 0x80 become the word
    // 0x80302010. The negative size step checks that its sign survives the copy.
    const Type74Template ramp{{0x10, 0x20, 0x30, 0x80}, {1, 2, 3, 4}, 12, 40, -5};
    ASSERT_TRUE(rows.particle_type74_spawn(ps, seed, 6, frame, offset, {smf(0.25f), smf(0), smf(0)}, ramp, 1));
    const Particle& p = ps.particles[1];
    EXPECT_EQ(p.vec4_at(16), (Ps2Vec{smf(11), smf(23), smf(35), smf(2)}));
    // The frame array holds the position in its first three values and then the rows without gaps,
    // the same frame as sm_frame. The offset (1, 3, 5) therefore turns into (3, -1, 5) as before.
    EXPECT_EQ(smh(p, sprite74::kOffset), 3.0f);
    EXPECT_EQ(smh(p, sprite74::kOffset + 4), -1.0f);
    EXPECT_EQ(smh(p, sprite74::kOffset + 8), 5.0f);
    EXPECT_EQ(smh(p, sprite74::kVelocity), 0.25f);
    EXPECT_EQ(p.blend(), 72);
    EXPECT_EQ(p.colour(), 0x80302010u);
    EXPECT_EQ(p.frames(), 12);
    EXPECT_EQ(p.u32(sprite74::kReference), 7u);
    ASSERT_EQ(ps.ramp_list.size(), 1u);
    EXPECT_EQ(sprite74_ramp_of(ps.ramp_list[0]), (Type74Ramp{0x80302010u, 0x04030201u, 12, 40, -5}));
}

// A record whose type byte no longer names its routine's type has no moby
// link.
TEST(MobySparksMotes, ARecordOfAnotherTypeHasNoLink) {
    ParticleSystem ps = sm_system();
    // Index 2 matches the reference of all three particles, and the positions are near enough for
    // the mote to home and the blob to be drawn in. Only the changed type byte can stop them.
    ps.moby_snapshots.append(2, sm_snapshot(100.5f, 200.0f, 50.0f));
    ps.moby_pvar_origins.append(2, {103, 204, 50});
    ps.hero_vec2 = {smf(101.0f), smf(200.0f), smf(50.0f), smf(0)};
    uint32_t seed = 1;
    Type71Params mote = sm_mote();
    mote.velocity1 = {0, 0, 0};
    ASSERT_TRUE(particle_type71_spawn(ps, seed, mote));
    const auto [ok74, s74] = particle_type74_spawn(ps, seed, 2, sm_frame(), kSmAt, {}, kSmRamp, 0);
    Type78Params blob = sm_blob();
    blob.velocity = {0, 0, 0};
    ASSERT_TRUE(particle_type78_spawn(ps, seed, blob));
    ASSERT_TRUE(ok74);
    // Byte 0 holds the type. It is overwritten after the spawns, so the records still carry valid
    // references and the updates have to reject the link on the type alone.
    for (const uint32_t slot : {0u, s74, 2u}) ps.particles[slot].set_u8(0, 3);
    particle_type71_update(ps, 0, seed);
    particle_type74_update(ps, s74, seed);
    particle_type78_update(ps, 2, seed);
    EXPECT_EQ(smh(ps.particles[0], 16), 100.0f) << "the mote does not home";
    // The types differ in what they do without a link: this sprite has no position of its own to
    // keep and is released, while the mote and the blob go on with their stored velocities.
    EXPECT_FALSE(particle_slot_live(ps, s74));
    // A linked blob this close would have gained the rise of 0.02 on z, so a velocity still at 0
    // shows that the moby was ignored.
    EXPECT_EQ(smh(ps.particles[2], blob78::kVelocity + 8), 0.0f) << "the blob is not drawn in";
}

}  // namespace
}  // namespace qz::game
