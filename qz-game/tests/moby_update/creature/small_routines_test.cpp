// The small shared moby routines: bobbing, rocking, easing tilts, the camera
// anchor on the ground, stopping two sounds and starting a tumble.
#include "qz-game/src/moby_update/creature/small_routines.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

using namespace creature_host;
using test::kMe;
constexpr float kPi = 3.1415927f;

uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }
// The angle brought back into [-pi, pi) by whole turns, written plainly.
float model_wrap(float x) {
    // One turn is taken off as two subtractions of kPi, and the tests compare the result bit for
    // bit, so folding them into a single 2 * pi could change the last bit. For example 0.45 + 3.0
    // = 3.45 becomes about -2.833. Only one turn is removed, so the input must lie within three
    // half turns of zero.
    if (x >= kPi) return (x - kPi) - kPi;
    if (x < -kPi) return (x + kPi) + kPi;
    return x;
}

// The 128 zeroed pvar bytes cover the offsets that the bob and wobble tests hand to the routines,
// and start phases and kept offsets at 0. Tests that need another size assign their own.
struct SmallRig : test::ArenaRig {
    SmallRig() : ArenaRig(3) { moby(kMe).pvars.assign(128, 0); }
};

// The call returns the base height, not the new z. After the first call z is 10 + sin(0.3), about
// 10.296, yet the second call still returns exactly 10, so the previous sine must be taken out
// before the next one is added.
TEST(MobyBob, TheHeightIsTheBasePlusTheSineWhateverMovedIt) {
    SmallRig rig;
    rig.moby(kMe).position = point(100, 100, 10, 1);
    const float s = 0.3f;
    EXPECT_EQ(moby_bob_z(rig.ctx, kMe, 1.0f, s, 8, 12), 10.0f);
    EXPECT_NEAR(rig.moby(kMe).position.z.to_host(), 10.0f + std::sin(0.3f), 1e-5f);
    EXPECT_EQ(moby_bob_z(rig.ctx, kMe, 1.0f, s, 8, 12), 10.0f);
    EXPECT_NEAR(rig.moby(kMe).position.z.to_host(), 10.0f + std::sin(0.6f), 1e-5f);
    // Against the rule written out, with the moby moved in between.
    float phase = pvar_f32(rig.ctx.table, kMe, 8), base = 10.0f;
    // The amplitude goes from 1 to 2 here, so the first pass must remove the offset that was
    // really applied, sin(0.6), and not one worked out again with the new amplitude. The moby is
    // lifted by 0.5 at t = 0, 7, 14, 21, 28 and 35, which takes the base from 10 to 13.
    for (int t = 0; t < 40; ++t) {
        if (t % 7 == 0) {
            rig.moby(kMe).position.z = w(rig.moby(kMe).position.z.to_host() + 0.5f);
            base = base + 0.5f;
        }
        // The phase starts at 0.6, and the sixth step reaches 3.3 and wraps to about -2.983. The
        // stored phase must match this model to the bit, while the heights get a tolerance because
        // they are checked against the standard library's sine.
        phase = model_wrap(0.45f + phase);
        const float got = moby_bob_z(rig.ctx, kMe, 2.0f, 0.45f, 8, 12);
        ASSERT_NEAR(got, base, 1e-4f) << t;
        ASSERT_NEAR(rig.moby(kMe).position.z.to_host(), base + 2.0f * std::sin(phase), 1e-4f) << t;
        ASSERT_EQ(bits(pvar_f32(rig.ctx.table, kMe, 8)), bits(phase)) << t;
    }
}

TEST(MobyWobble, LeansTowardATurningDirection) {
    struct Case {
        float amplitude, phase, direction;
    };
    // The second case pushes the direction from 3.1 to 3.2, past the half turn, so it must be
    // stored as about -3.083. The last one has its phase at a quarter turn and direction 0, which
    // puts the whole 0.3 lean into rotation.y.
    const Case cases[] = {{0.2f, 0.5f, 1.0f}, {0.1f, -3.0f, 3.1f}, {0.0f, 1.0f, 2.0f}, {0.3f, 1.5707964f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amplitude);
        SmallRig rig;
        set_pvar_f32(rig.ctx.table, kMe, 20, c.phase);
        set_pvar_f32(rig.ctx.table, kMe, 24, c.direction);
        moby_wobble_tilt(rig.ctx, kMe, c.amplitude, 0.2f, 0.1f, 20, 24);
        // The tilt comes from the phase and direction as they were before the call; both are
        // advanced only for the next one. The host sine is used because the results are compared
        // by bits.
        const float m = c.amplitude * host::sin_f32(c.phase);
        EXPECT_EQ(bits(rig.moby(kMe).rotation.x.to_host()), bits(host::sin_f32(c.direction) * m));
        EXPECT_EQ(bits(rig.moby(kMe).rotation.y.to_host()), bits(m * host::cos_f32(c.direction)));
        EXPECT_EQ(bits(pvar_f32(rig.ctx.table, kMe, 20)), bits(model_wrap(0.2f + c.phase)));
        EXPECT_EQ(bits(pvar_f32(rig.ctx.table, kMe, 24)), bits(model_wrap(0.1f + c.direction)));
        // The cosine of direction 2 is negative, so a zero amplitude can give minus zero. This
        // check is about the value, whatever the sign.
        if (c.amplitude == 0.0f) {
            EXPECT_EQ(std::abs(rig.moby(kMe).rotation.x.to_host()), 0.0f);
            EXPECT_EQ(std::abs(rig.moby(kMe).rotation.y.to_host()), 0.0f);
        }
    }
}

TEST(MobySmoothTilt, ATenthOfTheWrappedDifference) {
    struct Case {
        float x, target_x, y, target_y;
    };
    // In the second case -3.0 - 3.0 = -6.0 wraps to about 0.283, so x moves a tenth of that, to
    // about 3.028, instead of swinging back through zero. Its y does the same in the other
    // direction. The third case is already at its target and must stay there.
    const Case cases[] = {{0.0f, 1.0f, 0.5f, -0.5f}, {3.0f, -3.0f, -3.0f, 3.0f}, {1.0f, 1.0f, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        MobyRecord m;
        m.pvars.assign(84, 0);
        m.rotation = point(c.x, c.y, 0.3f, 0);
        // The targets are read from the moby's own pvars, x at 76 and y at 80, so 84 bytes is the
        // smallest block that holds both.
        std::memcpy(m.pvars.data() + 76, &c.target_x, 4);
        std::memcpy(m.pvars.data() + 80, &c.target_y, 4);
        moby_smooth_tilt(m);
        EXPECT_EQ(bits(m.rotation.x.to_host()), bits(model_wrap(c.x + model_wrap(c.target_x - c.x) * 0.1f)));
        EXPECT_EQ(bits(m.rotation.y.to_host()), bits(model_wrap(c.y + model_wrap(c.target_y - c.y) * 0.1f)));
        EXPECT_EQ(m.rotation.z.to_host(), 0.3f);
    }
    // Across the half turn the short way: from 3.0 toward -3.0 it grows.
    MobyRecord m;
    // With 80 bytes the x target still fits, and the read of the y target is what ends the
    // process.
    m.pvars.assign(80, 0);
    EXPECT_DEATH(moby_smooth_tilt(m), "index out of bounds: the len is 80 but the index is 80");
}

TEST(CameraAnchor, OnTheGroundAheadFacingBack) {
    struct Case {
        const char* what;
        std::array<float, 3> facing;
        float distance, height;
        std::array<float, 3> anchor;
    };
    // The moby stands at (100, 100, 9) and the floor is at 8. The facing is scaled to unit length
    // first: {2, 0, 0} at distance 10 gives x 110, not 120, and {3, 0, 4} has length 5, so
    // distance 5 gives only 3 along x. In the fourth case the probe starts at 9 - 1.55 + 0.5 =
    // 7.95, already below the floor. Where no ground is found the anchor's z is 0.
    const Case cases[] = {
        {"facing +x, 10 ahead on the floor", {2, 0, 0}, 10, 1, {110, 100, 8}},
        {"facing -y", {0, -1, 0}, 5, 1, {100, 95, 8}},
        {"facing up and ahead: the length counts z", {3, 0, 4}, 5, 1, {103, 100, 8}},
        {"0.45 under the floor: the probe from 0.5 above misses it", {1, 0, 0}, 10, -1.55f, {110, 100, 0}},
        {"no facing: straight below", {0, 0, 0}, 10, 1, {100, 100, 8}},
        {"past the floor: nothing below", {1, 0, 0}, 200, 1, {300, 100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmallRig rig;
        MobyRecord& m = rig.moby(kMe);
        m.position = point(100, 100, 9, 1);
        m.rotation = point(0, 0, 0.5f, 0);
        m.matrix[0] = w(c.facing[0]), m.matrix[1] = w(c.facing[1]), m.matrix[2] = w(c.facing[2]);
        camera_anchor_on_ground(rig.ctx, kMe, c.distance, c.height);
        const FrontPoint& a = rig.game().front_point;
        EXPECT_EQ(a.set, 1u);
        EXPECT_NEAR(a.position[0], c.anchor[0], 1e-4f);
        EXPECT_NEAR(a.position[1], c.anchor[1], 1e-4f);
        EXPECT_NEAR(a.position[2], c.anchor[2], 1e-3f);
        // The heading comes from rotation.z, not from the matrix facing. The half turn added is
        // 3.14159f and not kPi, which matters for a comparison by bits; 3.64159 wraps to about
        // -2.642.
        EXPECT_EQ(bits(a.heading), bits(model_wrap(0.5f + 3.14159f)));
    }
    // Set already: nothing changes.
    SmallRig rig;
    // 0x101 differs from the 1 that the routine writes, yet it still counts as set, and it must
    // survive unchanged.
    rig.game().front_point = {0x101, {1, 2, 3}, 4};
    camera_anchor_on_ground(rig.ctx, kMe, 10, 1);
    EXPECT_EQ(rig.game().front_point, (FrontPoint{0x101, {1, 2, 3}, 4}));
}

TEST(StopTwoSounds, StopsOnlyKeptVoicesAndForgetsBoth) {
    struct Case {
        const char* what;
        uint32_t a, b;
        bool provider;
        size_t releases;
    };
    // 0xFFFFFFFF in a slot means that no voice is kept there. Both slots must end up with that
    // value in each case, even without a provider to release anything.
    const Case cases[] = {
        {"both kept", 3, 7, true, 2},
        {"one kept", 0xFFFFFFFFu, 7, true, 1},
        {"none kept: nothing called", 0xFFFFFFFFu, 0xFFFFFFFFu, true, 0},
        {"no provider", 3, 7, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmallRig rig;
        rig.moby(kMe).pvars.assign(272, 0);
        pvar_write_u32(rig.ctx.table, kMe, 264, c.a);
        pvar_write_u32(rig.ctx.table, kMe, 268, c.b);
        if (!c.provider) rig.ctx.sound = nullptr;
        rig.log().clear();
        moby_stop_two_sounds(rig.ctx, kMe);
        EXPECT_EQ(rig.log().count("sound.release"), c.releases);
        EXPECT_EQ(pvar_read_u32(rig.ctx.table, kMe, 264), 0xFFFFFFFFu);
        EXPECT_EQ(pvar_read_u32(rig.ctx.table, kMe, 268), 0xFFFFFFFFu);
    }
    SmallRig rig;
    // The first word, at 264, fits in 270 bytes; the second needs bytes 268 to 271 and fails at
    // 270.
    rig.moby(kMe).pvars.assign(270, 0);
    EXPECT_DEATH(moby_stop_two_sounds(rig.ctx, kMe), "index out of bounds: the len is 270 but the index is 270");
}

TEST(Tumble, StartsWithItsVectorsLifeAndThreeSpinRates) {
    SmallRig rig;
    rig.moby(kMe).pvars.assign(8, 0xAA);
    rig.game().frame_time_factor = Ps2Float::from_host(2.0f);
    rig.ctx.seed = 99;
    // This copy of the seed is stepped beside the routine's own. The draws must therefore come in
    // the order of offsets 32, 36, 40, and the final comparison catches any extra or missing draw.
    uint32_t seed = 99;
    const Ps2Vec a = point(1, 2, 3, 4), b = point(5, 6, 7, 8);
    tumble_init(rig.ctx, kMe, a, b, 30);
    const MobyRecord& m = rig.moby(kMe);
    EXPECT_EQ(m.pvars.size(), 64u);
    EXPECT_EQ(m.state, 1);
    EXPECT_EQ(pvar_read_vec4(rig.ctx.table, kMe, 48), a);
    EXPECT_EQ(pvar_read_vec4(rig.ctx.table, kMe, 16), b);
    // The life of 30 is scaled by the frame time factor of 2 and stored as the whole number 60.
    EXPECT_EQ(pvar_read_u32(rig.ctx.table, kMe, 0), 60u);
    for (const uint64_t offset : {32u, 36u, 40u}) {
        const Ps2Float r = ps2_rand_float(seed, Ps2Float{0xBD8EFA36u}, Ps2Float{0x3D8EFA36u});
        EXPECT_EQ(pvar_read_word(rig.ctx.table, kMe, offset), r);
        EXPECT_LE(std::abs(r.to_host()), 0.06981318f);
    }
    EXPECT_EQ(rig.ctx.seed, seed);
    // The pvars grow from 8 to 64 bytes without being cleared. The life overwrites bytes 0 to 3,
    // so byte 4 is the first that still shows the old filling.
    EXPECT_EQ(m.pvars[4], 0xAA);  // old bytes kept
}

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kBobGoldens[] = {
    {"MobyBob.TwoHeadlessRuns", 300, 0xb3dda9752b3e3d07,
     {0x65132b347f09948e, 0xa3c0a533a5036250, 0xcd391014b11da7f9, 0x1ab03d4d67dda0ff, 0xfa0e4a59b4681009,
      0x061764d6ddb1e3d0}},
};

// A raft bobbing and rocking for 300 ticks: the digests of two runs agree.
TEST(MobyBob, TwoHeadlessRunsGiveTheSameDigests) {
    // Holding the rig by pointer keeps it at one address when the Run is returned or moved.
    struct Run {
        std::unique_ptr<SmallRig> rig = std::make_unique<SmallRig>();
    };
    const auto build = [] {
        Run r;
        r.rig->moby(kMe).position = point(100, 100, 10, 1);
        return r;
    };
    // The two routines share the moby but not its pvars: the bob uses 8 and 12, the wobble 16 and
    // 20. Overlapping offsets would make each corrupt the other's phase.
    const auto tick = [](Run& r, uint64_t) {
        moby_bob_z(r.rig->ctx, kMe, 0.4f, 0.07f, 8, 12);
        moby_wobble_tilt(r.rig->ctx, kMe, 0.1f, 0.05f, 0.011f, 16, 20);
    };
    const auto digest = [](Digest& d, const Run& r) { d.add(r.rig->level.level.play->tick.mobys.records[kMe]); };
    const auto pinned = test::run_headless(build, tick, digest, 300);
    EXPECT_TRUE(test::same_digests(pinned, test::run_headless(build, tick, digest, 300)));
    EXPECT_TRUE(test::matches_golden(kBobGoldens, "MobyBob.TwoHeadlessRuns", pinned));
}

}  // namespace
}  // namespace qz::game
