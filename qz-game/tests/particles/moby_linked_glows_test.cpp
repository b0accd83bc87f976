// The moby-linked glows, trails and streaks, types 61, 62, 67, 68 and 79:
// their spawned records, their lives against plain models written here, the
// moby tables they follow and the edge cases of their fades and releases.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type61.hpp"
#include "qz-game/src/particles/type62.hpp"
#include "qz-game/src/particles/type67.hpp"
#include "qz-game/src/particles/type68.hpp"
#include "qz-game/src/particles/type79.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

// Checks the particle types 61, 62, 67, 68 and 79 by spawning them into a small prepared system,
// running their update routines directly, and reading the records back at byte offsets. Expected
// values come from plain models in the tests: a copy of the random generator's step, a pull toward
// the view, a pulse, an orbit and a colour fade. The moby tables of the system are filled by hand
// before an update, since the routines look up their anchor there through a reference stored as
// the moby's row plus 1, with 0 for none. Many comparisons are exact, so the models must do their
// float operations in the same order as the routines.
Ps2Float mlf(float v) { return Ps2Float::from_host(v); }
float mlh(const Particle& p, uint32_t offset) { return p.f32(offset).to_host(); }

// Texture index i sits at slot byte i + 1 (frame k of index i is i + 1 + k);
// stale bytes in every record.
ParticleSystem ml_system() {
    formats::FxTextureSlots table;
    table.base = 1000;
    for (uint32_t i = 0; i < 100; ++i) {
        table.addresses.push_back(1000 + i);
        table.slots.push_back(static_cast<uint8_t>(i + 1));
    }
    ParticleSystem ps = particle_system_new(table, {});
    // Comes before the first spawn, so a field that a spawn leaves unwritten still reads
    // 0xA5A5A5A5. The tests use this to tell a field set to zero from one not set.
    for (Particle& p : ps.particles) p.bytes.fill(0xA5);
    return ps;
}

void ml_fill_pool(ParticleSystem& ps) {
    // The slots are taken directly rather than through a spawn, which leaves created_count at 0
    // and pool_full_count untouched for the test that follows.
    for (uint32_t i = 0; i < kParticlePoolSize; ++i) particle_alloc(ps, 3);
}

ParticleMobySnapshot ml_snapshot(float x, float y, float z, uint16_t class_id = 7, uint8_t state = 1) {
    ParticleMobySnapshot s;
    s.position = {mlf(x), mlf(y), mlf(z)};
    // Unit rows, so an offset in the moby's frame is the same offset in the world unless a test
    // replaces them.
    s.rows = {{{mlf(1), mlf(0), mlf(0)}, {mlf(0), mlf(1), mlf(0)}, {mlf(0), mlf(0), mlf(1)}}};
    s.class_id = class_id;
    s.state = state;
    return s;
}

// The test's own copy of the generator, with 32-bit wraparound, so expected draws do not depend on
// the code under test.
uint32_t ml_step_seed(uint32_t s) { return s * 1103515245u + 12345u; }
// Bits 16 to 30 of the state, a number from 0 to 32767.
uint32_t ml_r(uint32_t s) { return (s >> 16) & 0x7FFFu; }

// The fourth word is 7 rather than 0 or 1, so a routine that drops or resets it is noticed.
const Ps2Vec kMlAt{mlf(100.0f), mlf(200.0f), mlf(50.0f), mlf(7.0f)};

// One row per kind of spawn, shared by the tests for a free and a full pool. The name must begin
// with the type number, because the test parses it from there.
struct MlSpawnCase {
    const char* name;
    std::function<bool(ParticleSystem&, uint32_t&)> spawn;
    int draws;        // generator steps on success
    int draws_full;   // with a full pool
    uint8_t texture;  // with ml_system's table
};

const std::vector<MlSpawnCase>& ml_spawn_cases() {
    // The textures follow the rule that index i gives byte i + 1: type 62 of kind 0 uses index 62
    // and gets 63, and type 79 uses index 53 and gets 54. A texture of 0 skips that check.
    static const std::vector<MlSpawnCase> cases = {
        {"61", [](ParticleSystem& ps, uint32_t& s) {
             return particle_type61_spawn(ps, s, 100000.0f, 0.0f, 4, 2, {1.0f, 2.0f, 3.0f}).first;
         }, 2, 0, 0},  // the texture byte depends on the drawn frame: checked below
        {"62 kind 0", [](ParticleSystem& ps, uint32_t& s) { return particle_type62_spawn(ps, s, kMlAt, 5, 0).first; },
         1, 0, 63},
        {"62 kind 1", [](ParticleSystem& ps, uint32_t& s) { return particle_type62_spawn(ps, s, kMlAt, 5, 1).first; },
         1, 0, 64},
        {"67 segment", [](ParticleSystem& ps, uint32_t& s) {
             return particle_type67_spawn(ps, s, Type67Params{.position = kMlAt, .frames = 10}).first;
         }, 1, 0, 68},
        {"67 emitter", [](ParticleSystem& ps, uint32_t& s) {
             return particle_type67_spawn(ps, s, Type67Params{.position = kMlAt, .frames = 10, .mode = 1}).first;
         }, 1, 0, 69},
        {"68", [](ParticleSystem& ps, uint32_t&) { return particle_type68_spawn(ps, Type68Params{}).first; }, 0, 0,
         69},
        {"79", [](ParticleSystem& ps, uint32_t& s) { return particle_type79_spawn(ps, s, {}, kMlAt, {0, 0, 0}); }, 2,
         2, 54},
    };
    return cases;
}

TEST(MobyLinkedGlows, TheUpdateTableHoldsTheFiveRoutines) {
    // Addresses are compared, so a row pointing at another type's routine fails even if the two
    // behave alike.
    const auto& table = particle_update_table();
    EXPECT_EQ(table[61], &particle_type61_update);
    EXPECT_EQ(table[62], &particle_type62_update);
    EXPECT_EQ(table[67], &particle_type67_update);
    EXPECT_EQ(table[68], &particle_type68_update);
    EXPECT_EQ(table[79], &particle_type79_update);
}

TEST(MobyLinkedGlows, SpawnsCountDrawAndLookTheirTexturesUp) {
    for (const MlSpawnCase& c : ml_spawn_cases()) {
        ParticleSystem ps = ml_system();
        uint32_t seed = 0x2468ACE;
        ASSERT_TRUE(c.spawn(ps, seed)) << c.name;
        EXPECT_EQ(test::steps_between(0x2468ACE, seed), c.draws) << c.name;
        // stoi stops at the first character that is not a digit, so "62 kind 0" gives 62. The
        // first spawn into an empty pool takes slot 0.
        EXPECT_EQ(ps.particles[0].type(), static_cast<uint8_t>(std::stoi(c.name))) << c.name;
        if (c.texture != 0) {
            EXPECT_EQ(ps.particles[0].texture(), c.texture) << c.name;
        }
        EXPECT_EQ(ps.created_count, 1u) << c.name;
        EXPECT_EQ(ps.pool_full_count, 0u) << c.name;
    }
}

TEST(MobyLinkedGlows, AFullPoolRefusesAndOnlyType79StillDraws) {
    for (const MlSpawnCase& c : ml_spawn_cases()) {
        ParticleSystem ps = ml_system();
        ml_fill_pool(ps);
        // Copied after the pool is filled; comparing all records later shows that a refused spawn
        // writes to none of them.
        const std::vector<Particle> before = ps.particles;
        uint32_t seed = 99;
        EXPECT_FALSE(c.spawn(ps, seed)) << c.name;
        // Type 79 draws before it asks for a slot, so its two steps are spent even when it is
        // refused. The other types leave the random sequence as it was.
        EXPECT_EQ(test::steps_between(99, seed), c.draws_full) << c.name;
        EXPECT_EQ(ps.pool_full_count, 1u) << c.name;
        EXPECT_EQ(ps.created_count, 0u) << c.name;
        EXPECT_EQ(ps.particles, before) << c.name;
    }
}

// ---- Type 61 -------------------------------------------------------------------

// The point pulled d toward the view, written out plainly.
std::array<float, 3> ml_pulled(const std::array<float, 3>& p, const std::array<float, 3>& v, float d) {
    // For p (1, 2, 3), v (4, 6, 3) and d 2 the difference is (3, 4, 0) with length 5, so the point
    // moves by 0.4 of it to about (2.2, 3.6, 3).
    const float ex = v[0] - p[0], ey = v[1] - p[1], ez = v[2] - p[2];
    const float len = host::sqrt_f32(ex * ex + ey * ey + ez * ez);
    // A point on the view has no direction to be pulled in, and dividing by its length of 0 would
    // give no usable number.
    if (len == 0.0f) return p;
    return {p[0] + ex * (d / len), p[1] + ey * (d / len), p[2] + ez * (d / len)};
}

TEST(JointFlare, TheSpawnDrawsTheGlowThenTheFrameAndPullsTowardTheView) {
    ParticleSystem ps = ml_system();
    ps.view_position = {mlf(4.0f), mlf(6.0f), mlf(3.0f)};
    uint32_t seed = 0x13579BDF;
    const auto [ok, slot] = particle_type61_spawn(ps, seed, 120000.0f, 2.0f, 9, 0x0305, {1.0f, 2.0f, 3.0f});
    ASSERT_TRUE(ok);
    const Particle& p = ps.particles[slot];
    // The order of the two draws matters: the first state gives the glow and the second the frame.
    // Swapping them would change both fields while the final seed stayed the same.
    const uint32_t s1 = ml_step_seed(0x13579BDF), s2 = ml_step_seed(s1);
    // The draw is at most 32767, so the glow lies in 0 to just under 1, and the rotation byte made
    // from it reaches 254 at most.
    const float glow = static_cast<float>(ml_r(s1)) / 32768.0f;
    EXPECT_EQ(seed, s2);
    EXPECT_EQ(mlh(p, flare61::kGlow), glow);
    // The frame comes from the low four bits of the raw state, not from the shifted number that
    // ml_r gives.
    EXPECT_EQ(p.u16(flare61::kFrame), s2 & 15u);
    EXPECT_EQ(p.texture(), 62 + (s2 & 15u)) << "frame k of index 61";
    EXPECT_EQ(p.u8(8), static_cast<uint8_t>(static_cast<int32_t>(glow * 255.0f)));
    EXPECT_EQ(p.u8(1), 0);
    EXPECT_EQ(p.blend(), 72);
    // The top byte is the alpha, so a flare starts fully transparent and becomes visible with its
    // first update.
    EXPECT_EQ(p.colour(), 0x007F7F7Fu);
    EXPECT_EQ(p.u8(9), 68);
    EXPECT_EQ(p.frames(), 80);
    EXPECT_EQ(mlh(p, 12), 120000.0f);
    // Moby 9 is stored as 10.
    EXPECT_EQ(p.u32(flare61::kReference), 10u);
    // All 16 bits are kept here, though the pose lookup uses only the low byte.
    EXPECT_EQ(p.u16(flare61::kJoint), 0x0305);
    EXPECT_EQ(mlh(p, flare61::kStep), 0.015f);
    EXPECT_EQ(mlh(p, flare61::kPull), 2.0f);
    const auto want = ml_pulled({1.0f, 2.0f, 3.0f}, {4.0f, 6.0f, 3.0f}, 2.0f);
    EXPECT_EQ(mlh(p, 16), want[0]);
    EXPECT_EQ(mlh(p, 20), want[1]);
    EXPECT_EQ(mlh(p, 24), want[2]);
    // On the view itself the point stays.
    ps.view_position = {mlf(1.0f), mlf(2.0f), mlf(3.0f)};
    const auto [ok2, slot2] = particle_type61_spawn(ps, seed, 1.0f, 2.0f, 9, 0, {1.0f, 2.0f, 3.0f});
    ASSERT_TRUE(ok2);
    EXPECT_EQ(mlh(ps.particles[slot2], 16), 1.0f);
    EXPECT_EQ(mlh(ps.particles[slot2], 24), 3.0f);
}

// A flare on moby 4 whose snapshot is kept present, updated n times.
std::vector<float> ml_flare_sizes(float size, int n) {
    ParticleSystem ps = ml_system();
    // Without a snapshot the first update would release the flare, and there would be no sizes to
    // collect.
    ps.moby_snapshots.append(4, ml_snapshot(10, 10, 10));
    uint32_t seed = 5;
    const auto [ok, slot] = particle_type61_spawn(ps, seed, size, 1.0f, 4, 0, {10, 10, 10});
    EXPECT_TRUE(ok);
    std::vector<float> out;
    for (int i = 0; i < n && particle_slot_live(ps, slot); ++i) {
        particle_type61_update(ps, slot, seed);
        out.push_back(mlh(ps.particles[slot], 12));
    }
    return out;
}

TEST(JointFlare, TheSizeEasesToItsRestSizeFromEitherSide) {
    const std::vector<float> shrink = ml_flare_sizes(200000.0f, 4);
    ASSERT_GE(shrink.size(), 4u);
    // Above the rest size of 159600 a step takes off 15960. From 168080 only 8480 is left, less
    // than a step, so the size stops at rest instead of passing it.
    EXPECT_EQ(shrink[0], 184040.0f);
    EXPECT_EQ(shrink[1], 168080.0f);
    EXPECT_EQ(shrink[2], 159600.0f);
    EXPECT_EQ(shrink[3], 159600.0f);
    const std::vector<float> grow = ml_flare_sizes(150000.0f, 4);
    ASSERT_GE(grow.size(), 3u);
    // Growth is slower, 3989.9998 an update. The sums are nested as the routine makes them, one
    // rounding per update, because the comparison is exact.
    EXPECT_EQ(grow[0], 150000.0f + 3989.9998f);
    EXPECT_EQ(grow[1], (150000.0f + 3989.9998f) + 3989.9998f);
    EXPECT_EQ(grow[2], 159600.0f) << "stops at the rest size exactly";
}

// What one update left in the record, copied at once because the next update overwrites it.
struct MlFlareTick {
    uint8_t alpha, texture, rotation;
    float x, pull;
};

// The pulse in steps of 0.015 after each update until the flare is released:
// up to 0.3 at or below the rest size, over the top once (the step turns),
// then down to the last step above zero. Above the rest size the top is 0.15
// and, once the step has turned, the pulse holds until the size is at rest.
std::vector<int> ml_flare_pulse_steps(int top, int hold_until) {
    // With top 20 and no hold: 1 to 20, 20 once more, then 19 down to 1, which is 40 updates. With
    // top 10 and hold 28: 1 to 10, then 10 up to update 27, then 9 to 1 from update 28 on, which
    // is 36.
    std::vector<int> k;
    for (int i = 1; i <= top; ++i) k.push_back(i);
    while (int(k.size()) < std::max(hold_until - 1, top + 1)) k.push_back(top);
    for (int i = top - 1; i >= 1; --i) k.push_back(i);
    return k;
}

TEST(JointFlare, AWholeLifePulsesGlowsAndFollowsTheJointPose) {
    struct Case {
        float size;
        int top, hold_until;  // the update on which the size comes to rest, when it starts above it
    } const cases[] = {
        {100000.0f, 20, 0},   // grows to rest in 15 updates: never above it
        {159600.0f, 20, 0},   // at rest
        {300000.0f, 20, 0},   // at rest on update 9, before the pulse reaches 0.15
        {600000.0f, 10, 28},  // 440400 above rest: 28 updates of 15960 down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ParticleSystem ps = ml_system();
        // The view differs from the pose's position in x alone, so the pull can move only that
        // coordinate.
        ps.view_position = {mlf(50.0f), mlf(30.0f), mlf(40.0f)};
        // The snapshot stands somewhere else than the pose, so a flare anchored to the snapshot by
        // mistake would show in its position.
        ps.moby_snapshots.append(4, ml_snapshot(1, 1, 1));
        formats::Ps2Mat4 pose{};
        pose[3] = {mlf(20.0f), mlf(30.0f), mlf(40.0f), mlf(1.0f)};
        // The key's joint is 5 while the flare is spawned with 0x0105: only the low byte selects
        // the pose.
        ps.joint_poses.append(std::pair<uint64_t, uint8_t>{4, 5}, pose);
        uint32_t seed = 0xBEEF;
        const auto [ok, slot] = particle_type61_spawn(ps, seed, c.size, 3.0f, 4, 0x0105, {0, 0, 0});
        ASSERT_TRUE(ok);
        const Particle& p = ps.particles[slot];
        // Frame and glow are read before the first update, as the routine changes both and the
        // expected values count from the start.
        const uint16_t frame0 = p.u16(flare61::kFrame);
        const float glow0 = mlh(p, flare61::kGlow);
        std::vector<MlFlareTick> got;
        while (particle_slot_live(ps, slot)) {
            particle_type61_update(ps, slot, seed);
            // The update that releases the flare leaves nothing to compare, so it is not recorded.
            if (!particle_slot_live(ps, slot)) break;
            got.push_back({p.u8(7), p.texture(), p.u8(8), mlh(p, 16), mlh(p, flare61::kPull)});
            EXPECT_EQ(mlh(p, 20), 30.0f) << "on the pose's position, pulled along x only";
        }
        const std::vector<int> steps = ml_flare_pulse_steps(c.top, c.hold_until);
        ASSERT_EQ(got.size(), steps.size()) << "released on the update that takes the pulse below zero";
        for (size_t n = 0; n < got.size(); ++n) {
            SCOPED_TRACE(n + 1);
            const MlFlareTick& t = got[n];
            // At the top, 20 steps make 0.3, and 0.3 * 256 = 76.8 is cut to 76; a single step
            // gives 3.
            EXPECT_EQ(t.alpha, int(steps[n] * 0.015 * 256.0)) << "alpha: the pulse times 256";
            // The mask wraps the frame: a flare that starts at frame 15 shows frame 0, byte 62,
            // after its first update.
            EXPECT_EQ(t.texture, 62 + ((frame0 + n + 1) & 15)) << "one frame of 16 per update";
            EXPECT_NEAR(t.rotation, (glow0 + 0.001 * double(n + 1)) * 255.0, 1.0) << "the glow grows by 0.001";
            // The pull eases from 3 toward 1 by 0.175 of the gap; the view
            // lies 30 along x from the pose, so x is 20 + pull.
            const double pull = 1.0 - (1.0 - 3.0) * std::pow(0.825, double(n + 1));
            // After one update the gap of 2 has shrunk to 2 * 0.825 = 1.65, so the pull is 2.65
            // and x is 22.65.
            EXPECT_NEAR(t.pull, pull, 1e-5);
            EXPECT_NEAR(t.x, 20.0 + pull, 1e-4);
        }
        EXPECT_EQ(ps.killed_count, 1u);
    }
}

TEST(JointFlare, AGoneOrMissingMobyReleasesIt) {
    struct Case {
        const char* name;
        std::function<void(ParticleSystem&)> tables;
    };
    // For this type a state of 128 or more counts as gone. The last case shows that the lookup
    // goes by the moby's row: a snapshot of row 3 does not keep a flare on row 4.
    const Case cases[] = {
        {"no snapshot", [](ParticleSystem&) {}},
        {"state 128", [](ParticleSystem& ps) { ps.moby_snapshots.append(4, ml_snapshot(1, 1, 1, 7, 128)); }},
        {"state 255", [](ParticleSystem& ps) { ps.moby_snapshots.append(4, ml_snapshot(1, 1, 1, 7, 255)); }},
        {"another moby", [](ParticleSystem& ps) { ps.moby_snapshots.append(3, ml_snapshot(1, 1, 1)); }},
    };
    for (const Case& c : cases) {
        ParticleSystem ps = ml_system();
        c.tables(ps);
        uint32_t seed = 1;
        const auto [ok, slot] = particle_type61_spawn(ps, seed, 1.0f, 1.0f, 4, 0, {1, 1, 1});
        ASSERT_TRUE(ok);
        particle_type61_update(ps, slot, seed);
        EXPECT_FALSE(particle_slot_live(ps, slot)) << c.name;
        EXPECT_EQ(ps.killed_count, 1u) << c.name;
    }
    // State 127 is present; without a pose the snapshot's position anchors it.
    ParticleSystem ps = ml_system();
    ps.moby_snapshots.append(4, ml_snapshot(11, 12, 13, 7, 127));
    uint32_t seed = 1;
    const auto [ok, slot] = particle_type61_spawn(ps, seed, 1.0f, 0.0f, 4, 0, {1, 1, 1});
    ASSERT_TRUE(ok);
    // The view is put on the anchor itself. The pull eases toward 1 even when it starts at 0, so
    // with the view elsewhere the position would not equal the snapshot's.
    ps.view_position = {mlf(11.0f), mlf(12.0f), mlf(13.0f)};
    particle_type61_update(ps, slot, seed);
    ASSERT_TRUE(particle_slot_live(ps, slot));
    EXPECT_EQ(mlh(ps.particles[slot], 16), 11.0f);
    EXPECT_EQ(mlh(ps.particles[slot], 24), 13.0f);
}

// ---- Type 62 -------------------------------------------------------------------

TEST(FadingGlow62, TheAlphaStepOfEachFrameCount) {
    // The step is 127 / frames cut toward zero, so -5 gives -25 and counts above 127 give 0. A
    // count of 0 gives 0 as well, not a division.
    const std::pair<int32_t, int16_t> cases[] = {{0, 0},     {1, 127},  {2, 63},  {5, 25},  {127, 1},
                                                 {128, 0},   {200, 0},  {-1, -127}, {-5, -25}, {-200, 0},
                                                 {INT32_MAX, 0}};
    for (const auto& [frames, step] : cases) EXPECT_EQ(type62_alpha_step(frames), step) << frames;
}

TEST(FadingGlow62, TheSpawnedRecord) {
    ParticleSystem ps = ml_system();
    uint32_t seed = 0x777;
    const auto [ok, slot] = particle_type62_spawn(ps, seed, kMlAt, 5, 2);
    ASSERT_TRUE(ok);
    const Particle& p = ps.particles[slot];
    EXPECT_EQ(p.u8(1), 0);
    EXPECT_EQ(p.blend(), 72);
    EXPECT_EQ(p.colour(), 0x7F7F4040u);
    // The remainder by 255 keeps the rotation byte in 0 to 254.
    EXPECT_EQ(p.u8(8), ml_r(ml_step_seed(0x777)) % 255);
    EXPECT_EQ(p.u8(9), 68);
    EXPECT_EQ(p.frames(), 5);
    EXPECT_EQ(mlh(p, 12), 30000.0f);
    // The whole vector is compared, including the fourth word.
    EXPECT_EQ(p.vec4_at(16), kMlAt);
    // 127 / 5 cut to 25.
    EXPECT_EQ(p.i16(glow62::kAlphaStep), 25);
    EXPECT_EQ(p.u16(glow62::kKind), 2);
}

TEST(FadingGlow62, KindOneNeverChangesAndAZeroStepNeverFades) {
    // Kind 1 has a step of 25 here and still keeps its alpha, so it is the kind that stops it. The
    // other two are held by their step of 0.
    for (const auto& [kind, frames] : {std::pair<uint16_t, int32_t>{1, 5}, {0, 0}, {3, 0}}) {
        ParticleSystem ps = ml_system();
        uint32_t seed = 1;
        const auto [ok, slot] = particle_type62_spawn(ps, seed, kMlAt, frames, kind);
        ASSERT_TRUE(ok);
        const Particle before = ps.particles[slot];
        for (int i = 0; i < 300; ++i) particle_type62_update(ps, slot, seed);
        EXPECT_TRUE(particle_slot_live(ps, slot)) << kind;
        // The comparison covers the whole record, so a counter ticking down unseen would fail too.
        EXPECT_EQ(ps.particles[slot], before) << kind;
        EXPECT_EQ(seed, ml_step_seed(1)) << "updates draw nothing";
    }
}

TEST(FadingGlow62, TheAlphaFallsByItsStepAndReleasesAtZeroOrBelow) {
    ParticleSystem ps = ml_system();
    uint32_t seed = 1;
    const auto [ok, slot] = particle_type62_spawn(ps, seed, kMlAt, 5, 0);
    ASSERT_TRUE(ok);
    // Starts at 127 and loses 25 an update. After the 2 the next step would give -23, so the sixth
    // update releases the glow.
    for (const uint8_t alpha : {102, 77, 52, 27, 2}) {
        particle_type62_update(ps, slot, seed);
        ASSERT_TRUE(particle_slot_live(ps, slot));
        EXPECT_EQ(ps.particles[slot].u8(7), alpha);
        EXPECT_EQ(ps.particles[slot].frames(), 5) << "the counter is not a life";
    }
    particle_type62_update(ps, slot, seed);
    EXPECT_FALSE(particle_slot_live(ps, slot));
    EXPECT_EQ(ps.killed_count, 1u);
    // An alpha byte of 0x80 or above reads as negative: released at once.
    ParticleSystem dark = ml_system();
    const auto [ok2, slot2] = particle_type62_spawn(dark, seed, kMlAt, 5, 0);
    ASSERT_TRUE(ok2);
    // Byte 0x90 is 144, or -112 as a signed byte, which is below zero before the step is even
    // taken.
    dark.particles[slot2].set_u32(4, 0x90FFFFFFu);
    particle_type62_update(dark, slot2, seed);
    EXPECT_FALSE(particle_slot_live(dark, slot2));
    // A step that lands on 1 keeps it; exactly on 0 releases it.
    ParticleSystem one = ml_system();
    const auto [ok4, slot4] = particle_type62_spawn(one, seed, kMlAt, 2, 0);
    ASSERT_TRUE(ok4);
    particle_type62_update(one, slot4, seed);
    particle_type62_update(one, slot4, seed);
    ASSERT_TRUE(particle_slot_live(one, slot4)) << "127 - 63 - 63 = 1";
    EXPECT_EQ(one.particles[slot4].u8(7), 1);
    particle_type62_update(one, slot4, seed);
    EXPECT_FALSE(particle_slot_live(one, slot4));
    // A step of 127 lands exactly on 0.
    ParticleSystem exact = ml_system();
    const auto [ok3, slot3] = particle_type62_spawn(exact, seed, kMlAt, 1, 0);
    ASSERT_TRUE(ok3);
    particle_type62_update(exact, slot3, seed);
    EXPECT_FALSE(particle_slot_live(exact, slot3));
}

TEST(FadingGlow62, KindTwoFollowsThePublishedPointOfItsMoby) {
    ParticleSystem ps = ml_system();
    uint32_t seed = 1;
    const auto [ok, slot] = particle_type62_spawn(ps, seed, kMlAt, 20, 2);
    ASSERT_TRUE(ok);
    Particle& p = ps.particles[slot];
    // The spawn takes no moby, so the test writes the link itself: reference 6 names row 5. The
    // offsets are 0.5, 1 and 1.5.
    p.set_u32(glow62::kReference, 6);
    for (uint32_t k = 0; k < 3; ++k) p.set_f32(glow62::kOffset + 4 * k, mlf(0.5f * static_cast<float>(k + 1)));
    particle_type62_update(ps, slot, seed);
    EXPECT_EQ(p.vec4_at(16), kMlAt) << "no published point: stays";
    // Type 62 reads moby_positions, not the snapshots that the other types here follow.
    ps.moby_positions[5] = {mlf(10.0f), mlf(20.0f), mlf(30.0f)};
    particle_type62_update(ps, slot, seed);
    EXPECT_EQ(mlh(p, 16), 10.5f);
    EXPECT_EQ(mlh(p, 20), 21.0f);
    EXPECT_EQ(mlh(p, 24), 31.5f);
    EXPECT_EQ(mlh(p, 28), 7.0f) << "the fourth word is kept";
    // The step is 127 / 20 = 6. Two updates have run, and the first one faded the glow although it
    // found no point to follow.
    EXPECT_EQ(p.u8(7), 127 - 2 * 6);
    // Kind 0 with a reference does not follow.
    p.set_u16(glow62::kKind, 0);
    // The point is moved so that a glow that still followed would jump to 90.5.
    ps.moby_positions[5] = {mlf(90.0f), mlf(90.0f), mlf(90.0f)};
    particle_type62_update(ps, slot, seed);
    EXPECT_EQ(mlh(p, 16), 10.5f);
    // Kind 2 with reference 0 does not look moby row 2^64 - 1 up.
    p.set_u16(glow62::kKind, 2);
    p.set_u32(glow62::kReference, 0);
    particle_type62_update(ps, slot, seed);
    EXPECT_EQ(mlh(p, 16), 10.5f);
}

// ---- Type 67 -------------------------------------------------------------------

TEST(Trail67, TheSpawnedRecordOfASegmentAndOfAnEmitter) {
    ParticleSystem ps = ml_system();
    uint32_t seed = 0x4242;
    // The moby is 8 and the last value, 0x33, becomes the red byte of the colour.
    const Type67Params params{true, 8, true, {1.5f, 2.5f, 3.5f}, kMlAt, 0.25f, -0.5f, 5, 0, 0x33};
    const auto [ok, slot] = particle_type67_spawn(ps, seed, params);
    ASSERT_TRUE(ok);
    const Particle& p = ps.particles[slot];
    EXPECT_EQ(p.u8(1), 0);
    EXPECT_EQ(p.blend(), 72);
    // Red is the lowest byte and alpha the highest, so only the 0x33 at the end depends on the
    // parameters.
    EXPECT_EQ(p.colour(), 0x409B9B33u);
    EXPECT_EQ(p.u8(8), ml_r(ml_step_seed(0x4242)) % 255);
    EXPECT_EQ(p.u8(9), 68);
    EXPECT_EQ(p.frames(), 5);
    EXPECT_EQ(mlh(p, 12), 52500.0f);
    EXPECT_EQ(p.vec4_at(16), kMlAt);
    EXPECT_EQ(mlh(p, trail67::kOffset), 1.5f);
    EXPECT_EQ(mlh(p, trail67::kOffset + 8), 3.5f);
    EXPECT_EQ(p.u32(trail67::kReference), 9u);
    EXPECT_EQ(mlh(p, trail67::kAngleA), 0.25f);
    EXPECT_EQ(mlh(p, trail67::kAngleB), -0.5f);
    // The spawn sets the multiplier to 0, so a segment sits on its moby's position until an
    // emitter, or a test, gives it another value.
    EXPECT_EQ(p.i16(trail67::kMultiplier), 0);
    EXPECT_EQ(p.i16(trail67::kFade), 25);
    EXPECT_EQ(p.u16(trail67::kMode), 0);
    // An emitter without moby or point keeps the stale offset and fade words.
    const auto [ok2, slot2] = particle_type67_spawn(ps, seed, Type67Params{.position = kMlAt, .frames = 5, .mode = 1});
    ASSERT_TRUE(ok2);
    const Particle& e = ps.particles[slot2];
    // The stale words show that these fields are not written, so nothing may rely on them for a
    // record spawned this way.
    EXPECT_EQ(e.u32(trail67::kOffset), 0xA5A5A5A5u);
    EXPECT_EQ(e.u16(trail67::kFade), 0xA5A5u);
    EXPECT_EQ(e.u32(trail67::kReference), 0u);
    EXPECT_EQ(e.colour(), 0x409B9B00u);
}

TEST(Trail67, AngleWrapTable) {
    const float pi = 3.1415927f;
    // The result lies from -pi up to but not including pi: pi itself turns into -pi, while -pi
    // stays. The expected values subtract pi twice, as subtracting 2 pi at once could round
    // differently.
    const std::pair<float, float> cases[] = {{0.0f, 0.0f},          {pi, (pi - pi) - pi},
                                             {3.0f, 3.0f},          {-pi, -pi},
                                             {-3.2f, (-3.2f + pi) + pi}, {4.0f, (4.0f - pi) - pi}};
    for (const auto& [in, out] : cases) EXPECT_EQ(trail67_wrap(in), out) << in;
    // NaN passes through; a wrap that looped until the angle was in range has to end on it.
    EXPECT_TRUE(std::isnan(trail67_wrap(std::nanf(""))));
}

TEST(Trail67, ASegmentFadesByItsStepAndRidesItsMobyScaledByTheMultiplier) {
    ParticleSystem ps = ml_system();
    ps.moby_snapshots.append(8, ml_snapshot(10, 20, 30));
    uint32_t seed = 3;
    const Type67Params params{true, 8, true, {1.0f, 2.0f, 3.0f}, kMlAt, 0, 0, 3, 0, 0};
    const auto [ok, slot] = particle_type67_spawn(ps, seed, params);
    ASSERT_TRUE(ok);
    Particle& p = ps.particles[slot];
    // With multiplier 2 the offset (1, 2, 3) counts double, so the segment lands on (10, 20, 30) +
    // (2, 4, 6). The spawn position is replaced.
    p.set_i16(trail67::kMultiplier, 2);
    const uint32_t before = seed;
    particle_type67_update(ps, slot, seed);
    EXPECT_EQ(seed, before) << "segments draw nothing";
    // The step is 127 / 3 = 42, which leaves 64 - 42 = 22.
    EXPECT_EQ(p.u8(7), 0x40 - 42);
    EXPECT_EQ(mlh(p, 16), 12.0f);
    EXPECT_EQ(mlh(p, 20), 24.0f);
    EXPECT_EQ(mlh(p, 24), 36.0f);
    particle_type67_update(ps, slot, seed);
    EXPECT_FALSE(particle_slot_live(ps, slot)) << "22 - 42 is below 0: released";
    EXPECT_EQ(ps.killed_count, 1u);
}

// The orbit of a mode-1 emitter written out plainly.
std::array<float, 3> ml_orbit(const ParticleMobySnapshot& s, float a, float b) {
    // Two circles are added: one of radius 2.25 at angle a in the plane of the moby's second and
    // third rows, and one of radius 0.28 at angle b around the point reached. The matrix for a
    // turns the small circle along with the large one.
    const formats::Ps2Mat34 m = formats::euler_to_matrix(Ps2Float{}, mlf(a), Ps2Float{});
    const float sa = host::sin_f32(a), ca = host::cos_f32(a), sb = host::sin_f32(b), cb = host::cos_f32(b);
    float o[3];
    for (int k = 0; k < 3; ++k) {
        const float m2 = (k == 0 ? m[1].x : k == 1 ? m[1].y : m[1].z).to_host();
        const float m3 = (k == 0 ? m[2].x : k == 1 ? m[2].y : m[2].z).to_host();
        const float base = k == 0 ? 0.0f : k == 1 ? 2.25f * sa : 2.25f * ca;
        o[k] = base + 0.28f * sb * m2 + 0.28f * cb * m3;
    }
    // The offset is in the moby's frame, so its components are multiplied by the rows and summed
    // onto the position.
    std::array<float, 3> out{};
    for (int c = 0; c < 3; ++c)
        out[c] = s.position[c].to_host() + o[0] * s.rows[0][c].to_host() + o[1] * s.rows[1][c].to_host() +
                 o[2] * s.rows[2][c].to_host();
    return out;
}

TEST(Trail67, AnOrbitingEmitterLeavesASegmentEachTickAndCirclesItsMoby) {
    ParticleSystem ps = ml_system();
    ParticleMobySnapshot snap = ml_snapshot(100, 200, 50);
    // The moby is turned a quarter, so rows and columns differ; using the matrix the wrong way
    // round would give another orbit.
    snap.rows = {{{mlf(0), mlf(1), mlf(0)}, {mlf(-1), mlf(0), mlf(0)}, {mlf(0), mlf(0), mlf(1)}}};
    ps.moby_snapshots.append(2, snap);
    uint32_t seed = 11;
    const auto [ok, slot] =
        particle_type67_spawn(ps, seed, Type67Params{true, 2, false, {}, kMlAt, 0.5f, 3.1f, 40, 1, 0});
    ASSERT_TRUE(ok);
    // The model keeps its own angles. Starting b at 3.1 makes it pass pi on the first tick, 3.1 +
    // 0.0727, so the wrap is exercised at once.
    float a = 0.5f, b = 3.1f;
    for (int tick = 0; tick < 20; ++tick) {
        // Taken before the update, which drops the segment first and then moves the emitter on.
        const Ps2Vec at_before = ps.particles[slot].vec4_at(16);
        const uint32_t seed_before = seed;
        const int live = ps.live_count;
        particle_type67_update(ps, slot, seed);
        ASSERT_EQ(ps.live_count, live + 1) << tick;
        EXPECT_EQ(test::steps_between(seed_before, seed), 1) << "the segment's rotation byte";
        // Only the emitter is updated here, so no segment is released and no slot is reused: the
        // newest particle is in the highest used slot.
        const Particle& seg = ps.particles[static_cast<uint32_t>(ps.highest_used)];
        EXPECT_EQ(seg.type(), 67);
        EXPECT_EQ(seg.vec4_at(16), at_before) << "the segment starts where the emitter was";
        EXPECT_EQ(seg.u16(trail67::kMode), 0);
        EXPECT_EQ(seg.frames(), 10);
        // A segment gets 10 frames, and 127 / 10 is cut to 12.
        EXPECT_EQ(seg.i16(trail67::kFade), 12);
        EXPECT_EQ(seg.u32(trail67::kReference), 0u) << "an orbit's segments stay where they are left";
        EXPECT_EQ(seg.colour() & 0xFF, 0x40u) << "red is the emitter's alpha";
        const std::array<float, 3> want = ml_orbit(snap, a, b);
        const Particle& e = ps.particles[slot];
        // The orbit is worked out from the angles before they advance; the new angles serve the
        // next tick.
        EXPECT_EQ(mlh(e, 16), want[0]) << tick;
        EXPECT_EQ(mlh(e, 20), want[1]) << tick;
        EXPECT_EQ(mlh(e, 24), want[2]) << tick;
        a = trail67_wrap(a + 0.015998852f);
        b = trail67_wrap(b + 0.072722055f);
        EXPECT_EQ(mlh(e, trail67::kAngleA), a);
        EXPECT_EQ(mlh(e, trail67::kAngleB), b);
    }
}

TEST(Trail67, AnEmitterFadesBySixteenInItsLastTenTicks) {
    ParticleSystem ps = ml_system();
    uint32_t seed = 11;
    // Unlinked: it neither moves nor orbits, but its angles still turn.
    const auto [ok, slot] = particle_type67_spawn(ps, seed, Type67Params{.position = kMlAt, .frames = 12, .mode = 1});
    ASSERT_TRUE(ok);
    // The alpha is recorded only while the emitter lives. The segments it leaves are not updated,
    // so they stay in the pool without touching the list.
    std::vector<uint32_t> alphas;
    while (particle_slot_live(ps, slot)) {
        particle_type67_update(ps, slot, seed);
        if (particle_slot_live(ps, slot)) alphas.push_back(ps.particles[slot].u8(7));
    }
    // L = 12, 11: no fade; 10, 9, 8: 48, 32, 16; at 7 the alpha 16 is below 17.
    EXPECT_EQ(alphas, (std::vector<uint32_t>{64, 64, 48, 32, 16}));
    EXPECT_EQ(ps.particles[slot].vec4_at(16), kMlAt);
    float a = 0.0f;
    // The sixth update releases the emitter before its angles turn, so five additions are
    // expected, not six. The record can still be read after the release.
    for (int i = 0; i < 5; ++i) a = trail67_wrap(a + 0.015998852f);
    EXPECT_EQ(mlh(ps.particles[slot], trail67::kAngleA), a) << "five full updates turned the angles";
    // An alpha of 17 falls to 1 and lives; below 17 it is released.
    const auto [ok17, e17] = particle_type67_spawn(ps, seed, Type67Params{.position = kMlAt, .frames = 5, .mode = 1});
    ASSERT_TRUE(ok17);
    // The count of 5 is already within the last ten ticks, so the fade of 16 applies at once: 17
    // becomes 1, and 1 is too little for the next.
    ps.particles[e17].set_u8(7, 17);
    particle_type67_update(ps, e17, seed);
    ASSERT_TRUE(particle_slot_live(ps, e17));
    EXPECT_EQ(ps.particles[e17].u8(7), 1);
    particle_type67_update(ps, e17, seed);
    EXPECT_FALSE(particle_slot_live(ps, e17));
}

TEST(Trail67, ARidingEmitterHandsItsLinkOffsetAndMultiplierToEachSegment) {
    ParticleSystem ps = ml_system();
    ps.moby_snapshots.append(2, ml_snapshot(1, 2, 3));
    uint32_t seed = 11;
    const auto [ok, slot] =
        particle_type67_spawn(ps, seed, Type67Params{true, 2, true, {0.5f, 0.25f, 0.125f}, kMlAt, 1.0f, 1.0f, 40, 2, 0});
    ASSERT_TRUE(ok);
    // A negative value checks that the field is copied and used as signed.
    ps.particles[slot].set_i16(trail67::kMultiplier, -3);
    particle_type67_update(ps, slot, seed);
    const Particle& e = ps.particles[slot];
    EXPECT_EQ(e.vec4_at(16), kMlAt) << "a riding emitter does not move";
    EXPECT_EQ(mlh(e, trail67::kAngleA), 1.0f);
    // The emitter took slot 0, so its first segment is in slot 1.
    const Particle& seg = ps.particles[1];
    EXPECT_EQ(seg.u32(trail67::kReference), 3u);
    EXPECT_EQ(mlh(seg, trail67::kOffset + 4), 0.25f);
    EXPECT_EQ(seg.i16(trail67::kMultiplier), -3);
    // The segment is updated on its own: x becomes 1 + 0.5 * -3 = -0.5. The offsets are powers of
    // two, so the sums are exact.
    particle_type67_update(ps, 1, seed);
    EXPECT_EQ(mlh(seg, 16), 1.0f - 1.5f);
    EXPECT_EQ(mlh(seg, 20), 2.0f - 0.75f);
    EXPECT_EQ(mlh(seg, 24), 3.0f - 0.375f);
}

// ---- Type 68 -------------------------------------------------------------------

Type68Params ml_streak() {
    // The values differ from each other, so two fields stored in each other's place would show.
    // The class must match the snapshot's, or the first update releases the streak.
    Type68Params s;
    s.start = {5.0f, 6.0f, 7.0f};
    s.moby = 3;
    s.head_width = 2000.0f;
    s.tail_width = 500.0f;
    s.length = 4.0f;
    s.head_colour = 0x80112233u;
    s.tail_colour = 0x40445566u;
    s.draw_word = 0x1FF;
    s.class_id = 77;
    s.joint = 2;
    s.spread = 30;
    return s;
}

TEST(Streak68, TheSpawnedRecordDrawsNothing) {
    ParticleSystem ps = ml_system();
    const auto [ok, slot] = particle_type68_spawn(ps, ml_streak());
    ASSERT_TRUE(ok);
    const Particle& p = ps.particles[slot];
    EXPECT_EQ(p.u8(1), 3);
    EXPECT_EQ(p.blend(), 72);
    EXPECT_EQ(p.colour(), 0x80112233u);
    EXPECT_EQ(p.u8(9), 0xF0) << "(0x1FF >> 1) & 0xF0";
    EXPECT_EQ(p.u32(12), 0x40445566u);
    // A new streak has no length: head and tail both start at the given point, and the first
    // update pulls them apart.
    EXPECT_EQ(mlh(p, streak68::kHead), 5.0f);
    EXPECT_EQ(mlh(p, streak68::kTail + 8), 7.0f);
    EXPECT_EQ(mlh(p, streak68::kTailWidth), 500.0f);
    EXPECT_EQ(p.u32(streak68::kReference), 4u);
    EXPECT_EQ(p.u8(streak68::kJoint), 2);
    EXPECT_EQ(p.u8(streak68::kSpread), 30);
    EXPECT_EQ(p.u16(streak68::kClass), 77);
    // The given width and length are kept apart from the drawn ones, because each update works
    // from these again; otherwise the random factors would pile up.
    EXPECT_EQ(mlh(p, streak68::kWidthBase), 2000.0f);
    EXPECT_EQ(mlh(p, streak68::kLengthBase), 4.0f);
}

TEST(Streak68, EachTickAimsAlongThePoseAxisWithDrawnLengthAndWidth) {
    for (const bool posed : {true, false}) {
        ParticleSystem ps = ml_system();
        ParticleMobySnapshot snap = ml_snapshot(1, 2, 3, 77);
        // This row has length 5 and the pose's first row length 7, so the divisor in the expected
        // tail tells which of the two was used.
        snap.rows[0] = {mlf(0.0f), mlf(3.0f), mlf(4.0f)};
        ps.moby_snapshots.append(3, snap);
        if (posed) {
            formats::Ps2Mat4 pose{};
            pose[0] = {mlf(2.0f), mlf(3.0f), mlf(6.0f), mlf(0.0f)};
            // A second row that differs from the first, so taking the wrong axis fails the
            // comparison.
            pose[1] = {mlf(5.0f), mlf(5.0f), mlf(5.0f), mlf(0.0f)};
            pose[3] = {mlf(10.0f), mlf(20.0f), mlf(30.0f), mlf(0.5f)};
            ps.joint_poses.append(std::pair<uint64_t, uint8_t>{3, 2}, pose);
        }
        const auto [ok, slot] = particle_type68_spawn(ps, ml_streak());
        ASSERT_TRUE(ok);
        uint32_t seed = 0x5151;
        for (int tick = 0; tick < 5; ++tick) {
            // The expected draws run on a copy of the seed, in the routine's order: the width
            // factor first, then the spread. Equal seeds afterwards show that exactly these two
            // were drawn.
            uint32_t copy = seed;
            const float f = ps2_rand_float(copy, mlf(0.05f), mlf(1.0f)).to_host();
            const float r = ps2_rand_float(copy, mlf(-30.0f), mlf(30.0f)).to_host();
            particle_type68_update(ps, slot, seed);
            ASSERT_EQ(seed, copy);
            const Particle& p = ps.particles[slot];
            // The spread is in percent. With 30 the factor lies between -1.3 and -0.7, so the
            // length runs from -5.2 to -2.8: it is negative, and the tail points against the axis.
            const float length = 4.0f * (r / 100.0f - 1.0f);
            EXPECT_EQ(mlh(p, streak68::kHeadWidth), f * 2000.0f) << tick;
            EXPECT_EQ(mlh(p, streak68::kTailWidth), 500.0f);
            if (posed) {
                EXPECT_EQ(mlh(p, streak68::kHead), 10.0f);
                EXPECT_EQ(mlh(p, streak68::kTail), 10.0f + 2.0f * length / 7.0f);
                EXPECT_EQ(mlh(p, streak68::kTail + 4), 20.0f + 3.0f * length / 7.0f);
                EXPECT_EQ(mlh(p, streak68::kTail + 8), 30.0f + 6.0f * length / 7.0f);
            } else {
                EXPECT_EQ(mlh(p, streak68::kHead + 8), 3.0f);
                EXPECT_EQ(mlh(p, streak68::kTail + 4), 2.0f + 3.0f * length / 5.0f);
                EXPECT_EQ(mlh(p, streak68::kTail + 8), 3.0f + 4.0f * length / 5.0f);
            }
        }
    }
}

TEST(Streak68, AZeroAxisLeavesTheTailOnTheHead) {
    ParticleSystem ps = ml_system();
    ParticleMobySnapshot snap = ml_snapshot(1, 2, 3, 77);
    // An axis of length 0 cannot be made a unit vector. The tail must come out equal to the head,
    // not as the result of a division by zero.
    snap.rows[0] = {mlf(0.0f), mlf(0.0f), mlf(0.0f)};
    ps.moby_snapshots.append(3, snap);
    const auto [ok, slot] = particle_type68_spawn(ps, ml_streak());
    ASSERT_TRUE(ok);
    uint32_t seed = 1;
    particle_type68_update(ps, slot, seed);
    EXPECT_EQ(mlh(ps.particles[slot], streak68::kTail), 1.0f);
    EXPECT_EQ(mlh(ps.particles[slot], streak68::kTail + 8), 3.0f);
}

TEST(Streak68, ReleasedWithoutItsMobyOrWhenItsMobyChangedClassOrIsDying) {
    struct Case {
        const char* name;
        uint16_t class_id;
        uint8_t state;
        bool present;
        bool lives;
    };
    // For this type just the states 253 and 254 mean the moby is going; 252 and 255 keep the
    // streak, while type 61 is released from 128 up. The class is compared because a row may have
    // passed to another moby.
    const Case cases[] = {{"present", 77, 1, true, true},     {"state 252", 77, 252, true, true},
                          {"state 255", 77, 255, true, true}, {"state 253", 77, 253, true, false},
                          {"state 254", 77, 254, true, false}, {"other class", 78, 1, true, false},
                          {"no snapshot", 77, 1, false, false}};
    for (const Case& c : cases) {
        ParticleSystem ps = ml_system();
        if (c.present) ps.moby_snapshots.append(3, ml_snapshot(1, 2, 3, c.class_id, c.state));
        const auto [ok, slot] = particle_type68_spawn(ps, ml_streak());
        ASSERT_TRUE(ok);
        uint32_t seed = 9;
        particle_type68_update(ps, slot, seed);
        EXPECT_EQ(particle_slot_live(ps, slot), c.lives) << c.name;
        // The seed stays at 9 exactly when the streak is released, so the checks on the moby must
        // come before the draws.
        EXPECT_EQ(seed == 9, !c.lives) << c.name << ": a released streak draws nothing";
    }
}

// ---- Type 79 -------------------------------------------------------------------

TEST(RidingGlow79, TheTwoDrawsComeBeforeTheSlotAndGiveLifeAndRotation) {
    // Several seeds, as a single one would show only one life length and one rotation.
    for (const uint32_t start : {0x1234567u, 1u, 2u, 3u, 4u, 5u, 0xDEADBEEFu})
    for (const bool linked : {true, false}) {
        ParticleSystem ps = ml_system();
        uint32_t seed = start;
        // The source lies 10 below the glow's position on each axis, which becomes the offset that
        // is stored.
        const Type79Link link{linked, 6, {90.0f, 190.0f, 40.0f}};
        ASSERT_TRUE(particle_type79_spawn(ps, seed, link, kMlAt, {0.5f, 0.25f, -1.0f}));
        const uint32_t s1 = ml_step_seed(start), s2 = ml_step_seed(s1);
        EXPECT_EQ(seed, s2);
        const Particle& p = ps.particles[0];
        // The draw gives 2 to 6. A free glow lives four times as long, 8 to 24 frames.
        const int n = static_cast<int>(ml_r(s1) % 5 + 2);
        EXPECT_EQ(p.frames(), linked ? n : 4 * n);
        EXPECT_EQ(p.u8(8), ml_r(s2) % 255);
        EXPECT_EQ(p.u8(1), 0);
        EXPECT_EQ(p.blend(), 72);
        EXPECT_EQ(p.colour(), 0x604040FFu);
        EXPECT_EQ(p.u8(9), 33);
        EXPECT_EQ(mlh(p, 12), 42000.0f);
        EXPECT_EQ(p.vec4_at(16), kMlAt);
        EXPECT_EQ(mlh(p, glow79::kVelocity + 8), -1.0f);
        EXPECT_EQ(p.u32(glow79::kReference), linked ? 7u : 0u);
        if (linked) {
            EXPECT_EQ(mlh(p, glow79::kOffset), 10.0f);
            EXPECT_EQ(mlh(p, glow79::kOffset + 4), 10.0f);
            EXPECT_EQ(mlh(p, glow79::kOffset + 8), 10.0f);
        } else {
            EXPECT_EQ(p.u32(glow79::kOffset), 0xA5A5A5A5u) << "a free glow keeps no offset";
        }
    }
}

TEST(RidingGlow79, ALinkedGlowRidesItsMobyAndFadesToItsOwnColourWithoutAlpha) {
    ParticleSystem ps = ml_system();
    ps.frame_scale = mlf(4.0f);  // a life of at least 8
    uint32_t seed = 77;
    ASSERT_TRUE(particle_type79_spawn(ps, seed, {true, 6, {100, 200, 50}}, kMlAt, {0.5f, 0.0f, 0.25f}));
    Particle& p = ps.particles[0];
    float ox = 0.0f, oz = 0.0f;
    uint32_t colour = p.colour();
    bool present = false;
    while (particle_slot_live(ps, 0)) {
        // The snapshot comes and goes so that one life covers both cases.
        present = !present;  // the snapshot is there every other tick
        ps.moby_snapshots.clear();
        if (present) ps.moby_snapshots.append(6, ml_snapshot(300, 400, 60));
        const float x_before = mlh(p, 16);
        const int16_t left = p.frames();
        particle_type79_update(ps, 0, seed);
        // The offset grows on ticks without a snapshot too, so when the moby is back the glow
        // appears where it would have been, not where it stopped.
        ox += 0.5f;
        oz += 0.25f;
        // An update that starts with one frame left releases the glow, so there is no new colour
        // to compare.
        if (left <= 1) break;
        ASSERT_TRUE(particle_slot_live(ps, 0));
        EXPECT_EQ(mlh(p, glow79::kOffset), ox);
        EXPECT_EQ(mlh(p, glow79::kOffset + 8), oz);
        EXPECT_EQ(mlh(p, 16), present ? 300.0f + ox : x_before);
        // With 8 frames left c is 7 and the weight 6 / 7; with 2 left c is 1 and the weight 0, the
        // end of the fade. The target has the same red, green and blue, so only the alpha falls.
        const int c = left - 1;
        colour = rgba_lerp_ps2(mlf(static_cast<float>(c - 1) / static_cast<float>(c)), colour & 0x00FFFFFFu, colour);
        EXPECT_EQ(p.colour(), colour);
    }
    EXPECT_FALSE(particle_slot_live(ps, 0));
    EXPECT_EQ(seed, ml_step_seed(ml_step_seed(77))) << "updates draw nothing";
}

TEST(RidingGlow79, AFreeGlowDriftsAndFadesToNothing) {
    ParticleSystem ps = ml_system();
    uint32_t seed = 78;
    ASSERT_TRUE(particle_type79_spawn(ps, seed, {}, kMlAt, {0.5f, -0.5f, 0.0f}));
    Particle& p = ps.particles[0];
    // Row 0 has a snapshot, yet the glow's reference of 0 means no moby, so the position must keep
    // drifting.
    ps.moby_snapshots.append(0, ml_snapshot(1, 1, 1));  // not its moby: it has none
    uint32_t colour = p.colour();
    float x = 100.0f, y = 200.0f;
    int16_t left = p.frames();
    while (left > 1) {
        particle_type79_update(ps, 0, seed);
        x += 0.5f;
        y -= 0.5f;
        const int c = left - 1;
        // The target here is 0, so the colour bytes darken together with the alpha, unlike a
        // linked glow's.
        colour = rgba_lerp_ps2(mlf(static_cast<float>(c - 1) / static_cast<float>(c)), 0u, colour);
        EXPECT_EQ(mlh(p, 16), x);
        EXPECT_EQ(mlh(p, 20), y);
        EXPECT_EQ(p.colour(), colour);
        left = p.frames();
    }
    particle_type79_update(ps, 0, seed);
    EXPECT_FALSE(particle_slot_live(ps, 0));
}

// ---- The shared routine rows ------------------------------------------------------

TEST(MobyLinkedGlows, TheRoutineRowsPassTheirArgumentsOn) {
    GameParticleRoutines rows;
    ParticleSystem ps = ml_system();
    ps.view_position = {mlf(1.0f), mlf(2.0f), mlf(13.0f)};
    uint32_t seed = 0x51;
    // The joint argument 0x10105 does not fit 16 bits and is stored as 0x0105. The view is 10
    // above the joint point along z, so a pull of 4 brings z from 3 to 7.
    ASSERT_TRUE(rows.particle_type61_spawn(ps, seed, mlf(90000.0f), {mlf(4.0f), mlf(99.0f)}, 4, 0x10105,
                                           {1.0f, 2.0f, 3.0f, 50.0f}));
    const Particle& flare = ps.particles[0];
    EXPECT_EQ(mlh(flare, 12), 90000.0f);
    EXPECT_EQ(mlh(flare, flare61::kPull), 4.0f) << "b's first word is the pull";
    EXPECT_EQ(mlh(flare, 24), 7.0f) << "the joint point (1, 2, 3) pulled 4 toward the view";
    EXPECT_EQ(flare.u16(flare61::kJoint), 0x0105);
    EXPECT_EQ(flare.u32(flare61::kReference), 5u);
    const auto glow = rows.particle_type62_spawn(ps, seed, kMlAt, 9, 2);
    ASSERT_TRUE(glow.first);
    EXPECT_EQ(glow.second, 1u);
    EXPECT_EQ(ps.particles[1].u16(glow62::kKind), 2);
    EXPECT_EQ(ps.particles[1].frames(), 9);
    // Type 79: the first record's words 0 to 3 the position, the second's 0
    // to 2 the velocity; a source links the glow.
    ParticleWords first{}, second{};
    // The words carry the floats' bit patterns, so they are filled from bits and not converted to
    // integers.
    first[0] = mlf(10.0f).bits, first[1] = mlf(20.0f).bits, first[2] = mlf(30.0f).bits, first[3] = mlf(4.0f).bits;
    second[0] = mlf(0.5f).bits, second[1] = mlf(0.25f).bits, second[2] = mlf(-0.125f).bits;
    rows.particle_type79_spawn(ps, seed, ParticleSource{6, {mlf(9.0f), mlf(18.0f), mlf(27.0f), mlf(1.0f)}}, first,
                               second);
    const Particle& linked = ps.particles[2];
    EXPECT_EQ(linked.type(), 79);
    EXPECT_EQ(linked.vec4_at(16), (Ps2Vec{mlf(10.0f), mlf(20.0f), mlf(30.0f), mlf(4.0f)}));
    // The offset is the glow's position less the source's: 10 - 9 here, and 30 - 27 for the third
    // coordinate.
    EXPECT_EQ(mlh(linked, glow79::kOffset), 1.0f);
    EXPECT_EQ(mlh(linked, glow79::kOffset + 8), 3.0f);
    EXPECT_EQ(mlh(linked, glow79::kVelocity + 4), 0.25f);
    EXPECT_EQ(mlh(linked, glow79::kVelocity + 8), -0.125f);
    EXPECT_EQ(linked.u32(glow79::kReference), 7u);
    rows.particle_type79_spawn(ps, seed, std::nullopt, first, second);
    // Without a source the glow is free, shown by a reference of 0.
    EXPECT_EQ(ps.particles[3].u32(glow79::kReference), 0u);
}

// A record whose type byte no longer names its routine's type (an update
// that rewrote it) has no moby link.
TEST(MobyLinkedGlows, ARecordOfAnotherTypeHasNoLink) {
    ParticleSystem ps = ml_system();
    // Class 77 matches the streak and the state is a living one, so if the streak is released the
    // cause is its type byte, not its moby.
    ps.moby_snapshots.append(4, ml_snapshot(300, 300, 300, 77));
    uint32_t seed = 1;
    const auto [ok61, flare] = particle_type61_spawn(ps, seed, 1.0f, 1.0f, 4, 0, {1, 1, 1});
    Type68Params streak = ml_streak();
    streak.moby = 4;
    const auto [ok68, s68] = particle_type68_spawn(ps, streak);
    ASSERT_TRUE(particle_type79_spawn(ps, seed, {true, 4, {100, 200, 50}}, kMlAt, {0.5f, 0, 0}));
    // The type 79 spawn returns no slot, but it is the third spawn into an empty pool, so it took
    // slot 2.
    const uint32_t s79 = 2;
    const auto [ok67, s67] = particle_type67_spawn(ps, seed, Type67Params{true, 4, true, {1, 1, 1}, kMlAt, 0, 0, 5, 0, 0});
    // With the default multiplier of 0 a riding segment would go to 300; with 1 it would go to
    // 301. Either way it would leave the 100 that is expected below.
    ps.particles[s67].set_i16(trail67::kMultiplier, 1);
    ASSERT_TRUE(ok61 && ok68 && ok67);
    // Byte 0 holds the type. It is changed after all four spawns, and the routines are then called
    // directly, as the update table would no longer choose them.
    for (const uint32_t slot : {flare, s68, s79, s67}) ps.particles[slot].set_u8(0, 3);
    particle_type61_update(ps, flare, seed);
    particle_type68_update(ps, s68, seed);
    particle_type79_update(ps, s79, seed);
    particle_type67_update(ps, s67, seed);
    EXPECT_FALSE(particle_slot_live(ps, flare));
    EXPECT_FALSE(particle_slot_live(ps, s68));
    // The velocity of 0.5 is added to the position 100 itself, and the stored offset is not
    // advanced.
    EXPECT_EQ(mlh(ps.particles[s79], 16), 100.5f) << "moved as a free glow";
    EXPECT_EQ(mlh(ps.particles[s79], glow79::kOffset), 0.0f) << "its offset kept";
    EXPECT_EQ(mlh(ps.particles[s67], 16), 100.0f) << "the segment stays";
}

}  // namespace
}  // namespace qz::game
