// Onlookers: watching and glancing, the gate, the limits of the aim, the
// big-head scale, the aim against a plainly written model, and a headless
// run of an onlooker while the hero walks past.
#include "qz-game/src/moby_update/creature/look_at.hpp"

#include <bit>
#include <cmath>
#include <math.h>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game::test {
namespace {

// Drives look_at_hero_step and look_joints_update on a single onlooker in a synthetic level. The
// step writes countdowns, a glance point and target angles into the watcher's pvars bytes and
// returns a gain and a damping; look_joints_update takes that pair and uses up the targets, so the
// angle readers are only meaningful between the two calls. Expected angles come from aim_model,
// which repeats the arithmetic on host floats. The seed in the context serves as a witness: if it
// is unchanged after a step, no glance was drawn.
constexpr uint64_t kLookWatcher = 1;

// The typical record: head block 96 on joint 0, body block 224 on joint 2,
// glance point 368, timers 360 and 364.
LookConfig look_typical_config() {
    LookConfig c;
    // Blocks, points and timers are byte offsets into the watcher's pvars. The joints are not
    // skeleton slots: they go through the class map that LookRig fills in.
    c.head_block = 96;
    c.head_joint = 0;
    c.body_block = 224;
    c.body_joint = 2;
    c.glance_point = 368;
    c.watch_timer = 360;
    c.glance_timer = 364;
    c.eye_height = 1.5f;
    c.head_pitch_gain = 1.0f;
    // The head and body yaw gains add up to 1, so the two joints together cover the whole clamped
    // yaw: a quarter turn is split into about 1.10 rad for the head and 0.47 rad for the body.
    c.head_yaw_gain = 0.7f;
    c.body_yaw_gain = 0.3f;
    c.watch_gain = 0.04f;
    c.gate_seq_a = 0;
    c.gate_seq_b = 255;
    // With the gate on, the step acts only while the target sequence is gate_seq_a or gate_seq_b;
    // with 0 any sequence will do.
    c.seq_gate = 1;
    // 0 stores a countdown in four bytes; the glance test also runs with 1, where it reads the
    // countdown from two.
    c.short_timers = 0;
    return c;
}

Ps2Vec look_v4(float x, float y, float z, float w = 0.0f) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(w)};
}

// An onlooker (class 40) at (10, 10, 0) facing +x; joints 0 and 2 map to
// skeleton slots 3 and 4.
struct LookRig {
    // Must stay declared before ctx, whose initializer reaches into the level, because members are
    // initialised in declaration order.
    SyntheticLevel level = SyntheticLevelBuilder().static_moby(40).build();
    ServicesContext ctx = services_context_new(level.play->tick.mobys, level.play->tick.hero, level.play->tick.seed,
                                               *level.classes, level.play->game, 0);
    LookConfig config = look_typical_config();
    LookRig() {
        // Joint 0 maps to slot 3 and joint 2 to slot 4, the slots the manipulator checks expect.
        level.play->game.class_map_c[40] = {3, 255, 4};
        for (MobyRecord& m : level.play->tick.mobys.records) m.state = 1;
        watcher().position = look_v4(10, 10, 0);
        watcher().rotation = look_v4(0, 0, 0);
        hero().position = look_v4(14, 10, 0);
        // The look point is at z 1.2, below the eye height of 1.5, so the default pose asks for a
        // slight downward pitch.
        hero().look_point = look_v4(14, 10, 1.2f, 1);
    }
    MobyRecord& watcher() { return level.play->tick.mobys.records[kLookWatcher]; }
    HeroRecord& hero() { return level.play->tick.hero; }
    // Joins four little-endian bytes into a float. The checked at() throws if the step has not
    // grown pvars far enough, so a missing block cannot pass as a zero.
    float at(uint64_t offset) {
        uint32_t v = 0;
        for (uint64_t i = 0; i < 4; ++i) v |= uint32_t{watcher().pvars.at(offset + i)} << (8 * i);
        return std::bit_cast<float>(v);
    }
    int32_t timer(uint64_t offset) {
        uint32_t v = 0;
        for (uint64_t i = 0; i < 4; ++i) v |= uint32_t{watcher().pvars.at(offset + i)} << (8 * i);
        return static_cast<int32_t>(v);
    }
    // Grows pvars to at least 400 zero-filled bytes and never shrinks it. The writes below are
    // unchecked, so offset + 4 must lie within that size; the typical layout ends at 368 + 16 =
    // 384.
    void set_timer(uint64_t offset, int32_t value) {
        watcher().pvars.resize(std::max<size_t>(watcher().pvars.size(), 400), 0);
        for (uint64_t i = 0; i < 4; ++i) watcher().pvars[offset + i] = static_cast<uint8_t>(uint32_t(value) >> (8 * i));
    }
    // Writes x, y and z only; the fourth lane at offset + 12 keeps what it held.
    void set_point(uint64_t offset, float x, float y, float z) {
        watcher().pvars.resize(std::max<size_t>(watcher().pvars.size(), 400), 0);
        const float p[3] = {x, y, z};
        for (int k = 0; k < 3; ++k)
            for (uint64_t i = 0; i < 4; ++i)
                watcher().pvars[offset + 4 * k + i] = static_cast<uint8_t>(std::bit_cast<uint32_t>(p[k]) >> (8 * i));
    }
    // The three targets hold the step's result until look_joints_update clears them, so read them
    // straight after step().
    float body_yaw() { return at(config.body_block + 104); }
    float head_pitch() { return at(config.head_block + 100); }
    float head_yaw() { return at(config.head_block + 104); }
    std::pair<float, float> step() { return look_at_hero_step(ctx, kLookWatcher, config); }
};

// The aim of step 7 written out on its own.
struct AimModel {
    float body_z, head_y, head_z;
};
// Tests compare this with the step bit for bit, so the order of the operations matters as much as
// the formula. For eyes at (10, 10, 1.5), heading 0 and a target at (14, 10, 1.2): dz = -0.3,
// pitch = atan2(-0.3, 4) = -0.075, and the head's pitch is +0.075, since positive means down.
AimModel aim_model(float px, float py, float pz, float heading, float tx, float ty, float tz, const LookConfig& c) {
    const float pi = 3.1415927f;
    // Takes off one turn at most, as two subtractions of pi because a single 2 pi could round
    // differently. Exactly pi becomes -pi, so a target straight behind at heading 0 counts as
    // being on the negative side.
    auto wrap = [pi](float x) {
        if (x >= pi || std::isnan(x)) return (x - pi) - pi;
        if (x < -pi) return (x + pi) + pi;
        return x;
    };
    // Both arguments zero give 0 whatever their signs; atan2f alone would return pi for (0, -0.0).
    auto angle = [](float y, float x) { return (y == 0 && x == 0) ? 0.0f : atan2f(y, x); };
    float dx = tx - px, dy = ty - py;
    float yaw = wrap(angle(dy, dx) - heading);
    float dz = tz - (pz + c.eye_height);
    float pitch = angle(dz, sqrtf(dy * dy + dx * dx));
    // The yaw is clamped before the gains are applied, so head and body reach their own limits at
    // the same angle.
    float y = yaw < -1.5707964f ? -1.5707964f : yaw;
    y = y > 1.5707964f ? 1.5707964f : y;
    float p = -pitch < -0.5235988f ? -0.5235988f : -pitch;
    p = p > 0.5235988f ? 0.5235988f : p;
    return {c.body_yaw_gain * y, p * c.head_pitch_gain, y * c.head_yaw_gain};
}

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kOnlookerGoldens[] = {
    {"LookAtHeadless.AnOnlooker", 400, 0xe5f6389500cbefde,
     {0xb71f6c43fed861bf, 0xf9dd7742d70da361, 0x2646d63b3eb86e38, 0xc19a53e6f8a7fc04, 0x87a24b56171e6fd1,
      0xb93f291b5443ed71, 0xa688f4b60b0b0528, 0x638a989805841338}},
};

TEST(LookAtHero, WatchingFollowsTheMovingHero) {
    LookRig r;
    // The glance countdown goes on running during a watch, hence 49 after the step.
    r.set_timer(r.config.glance_timer, 50);  // mid-glance: no draws
    r.hero().frame_displacement = look_v4(0.02f, 0, 0);
    const uint32_t seed = r.ctx.seed;
    const auto [gain, damping] = r.step();
    EXPECT_EQ(gain, 0.04f);
    EXPECT_EQ(damping, 0.3f);
    EXPECT_EQ(r.timer(r.config.watch_timer), 120);
    EXPECT_EQ(r.timer(r.config.glance_timer), 49);
    EXPECT_EQ(r.ctx.seed, seed);
    const AimModel want = aim_model(10, 10, 0, 0, 14, 10, 1.2f, r.config);
    EXPECT_EQ(r.body_yaw(), want.body_z);
    EXPECT_EQ(r.head_pitch(), want.head_y);
    EXPECT_EQ(r.head_yaw(), want.head_z);
    EXPECT_GT(r.head_pitch(), 0.0f);  // the look point is below the eyes

    // The block grows to the farthest record: the glance point + 16.
    LookRig grow;
    grow.watcher().pvars.assign(8, 0);
    grow.step();
    EXPECT_EQ(grow.watcher().pvars.size(), 384u);
    // Or to a countdown's end, when one of them lies farthest.
    for (const bool watch : {true, false}) {
        // A four-byte countdown at 500 ends at 504, beyond the glance point's end at 384, so it
        // alone decides the size.
        LookRig far;
        (watch ? far.config.watch_timer : far.config.glance_timer) = 500;
        far.watcher().pvars.assign(8, 0);
        far.step();
        EXPECT_EQ(far.watcher().pvars.size(), 504u) << watch;
    }

    // The frame-time factor scales the refresh.
    LookRig slow;
    // The full refresh is 120 frames, so a factor of 0.5 gives 60. The move of 0.011 is enough to
    // count as motion, while the 0.005 in the next test is not.
    slow.level.play->game.frame_time_factor = Ps2Float::from_host(0.5f);
    slow.hero().frame_displacement = look_v4(0, 0.011f, 0);
    slow.step();
    EXPECT_EQ(slow.timer(slow.config.watch_timer), 60);
}

TEST(LookAtHero, WatchEndsAndRuns) {
    struct Case {
        const char* what;
        Ps2Vec hero, look, motion;
        int32_t watch_before, watch_after;
        // True where a running watch is cut short: the hero's look point is then copied over the
        // glance point, w included. A watch that merely counts down to 0 leaves the glance point
        // alone.
        bool glance_is_look_point;
    };
    // The out-of-range rows keep the look point 4 units away and move only the hero's position,
    // which shows that the range is measured to the position. The w of 7 in the dropped rows makes
    // the fourth lane of the copy visible.
    const Case cases[] = {
        {"standing still in front counts down", look_v4(14, 10, 0), look_v4(14, 10, 1.2f), look_v4(0, 0, 0), 5, 4,
         false},
        {"the last count", look_v4(14, 10, 0), look_v4(14, 10, 1.2f), look_v4(0, 0, 0.005f), 1, 0, false},
        {"moving behind drops it at once", look_v4(6, 10, 0), look_v4(6, 10, 1.2f, 7), look_v4(0.1f, 0, 0), 90, 0,
         true},
        {"out of range drops it", look_v4(18.5f, 10, 0), look_v4(14, 10, 1.2f, 7), look_v4(0.1f, 0, 0), 90, 0, true},
        {"exactly 8 away is out of range", look_v4(18, 10, 0), look_v4(14, 10, 1.2f, 7), look_v4(0.1f, 0, 0), 90, 0,
         true},
        {"just inside 8 refreshes", look_v4(17.99f, 10, 0), look_v4(14, 10, 1.2f), look_v4(0.1f, 0, 0), 3, 120, false},
        {"moving behind while glancing keeps the glance", look_v4(6, 10, 0), look_v4(6, 10, 1.2f), look_v4(0.1f, 0, 0),
         0, 0, false},
        {"moving in front refreshes", look_v4(12, 11, 0), look_v4(12, 11, 1.2f), look_v4(0, 0, 0.02f), 3, 120, false},
    };
    for (const Case& c : cases) {
        LookRig r;
        r.hero().position = c.hero;
        r.hero().look_point = c.look;
        r.hero().frame_displacement = c.motion;
        r.set_timer(r.config.watch_timer, c.watch_before);
        r.set_timer(r.config.glance_timer, 50);
        // No case has a look point with x = 1, so this value still being there proves that the
        // glance point was not overwritten.
        r.set_point(r.config.glance_point, 1, 2, 3);
        const auto [gain, damping] = r.step();
        EXPECT_EQ(r.timer(r.config.watch_timer), c.watch_after) << c.what;
        // The gain follows the countdown after this tick's change: the row that goes from 1 to 0
        // already returns the glancing gain.
        EXPECT_EQ(gain, c.watch_after != 0 ? 0.04f : 0.02f) << c.what;
        EXPECT_EQ(damping, 0.3f) << c.what;
        if (c.glance_is_look_point) {
            EXPECT_EQ(r.at(r.config.glance_point), c.look.x.to_host()) << c.what;
            EXPECT_EQ(r.at(r.config.glance_point + 12), c.look.w.to_host()) << c.what;
        } else {
            EXPECT_EQ(r.at(r.config.glance_point), 1.0f) << c.what;
        }
    }
}

TEST(LookAtHero, ANewGlanceDrawsThreeTimes) {
    for (const uint8_t short_timers : {uint8_t{0}, uint8_t{1}}) {
        LookRig r;
        r.config.short_timers = short_timers;
        r.hero().position = look_v4(40, 40, 0);  // far away: glancing
        r.watcher().rotation = look_v4(0, 0, 2.5f);
        r.level.play->game.frame_time_factor = Ps2Float::from_host(1.25f);
        r.ctx.seed = 0x1234567u;
        // The model draws from its own copy of the seed in the step's order: duration, side angle,
        // then elevation. Swapping two draws would change the values even though the final seed
        // might still agree.
        uint32_t model_seed = r.ctx.seed;
        const Ps2Float frames =
            formats::ps2_mul(ps2_rand_float(model_seed, Ps2Float::from_host(180.0f), Ps2Float::from_host(300.0f)),
                             Ps2Float::from_host(1.25f));
        const float side =
            ps2_rand_float(model_seed, Ps2Float::from_host(-90.0f), Ps2Float::from_host(90.0f)).to_host();
        const float up = ps2_rand_float(model_seed, Ps2Float::from_host(0.0f), Ps2Float::from_host(30.0f)).to_host();
        r.step();
        EXPECT_EQ(r.ctx.seed, model_seed);
        // The duration is truncated to whole frames. Draws from 180 up to 300, scaled by 1.25,
        // give the bounds 225 and 375.
        const int32_t g = static_cast<int32_t>(frames.to_host());
        EXPECT_GE(g, 225);
        EXPECT_LT(g, 375);
        if (short_timers) {
            // Durations here can pass 255, so the low byte and the next one are joined.
            EXPECT_EQ(r.watcher().pvars[r.config.glance_timer] | (r.watcher().pvars[r.config.glance_timer + 1] << 8),
                      g);
            EXPECT_EQ(r.watcher().pvars[r.config.glance_timer + 2], 0);
        } else {
            EXPECT_EQ(r.timer(r.config.glance_timer), g);
        }
        // Only the upper wrap is needed: a heading of 2.5 plus or minus a quarter turn runs from
        // about 0.93 to 4.07. A side angle of 60 degrees gives 3.547, which wraps to -2.736.
        float yaw = side * 0.017453292f + 2.5f;
        if (yaw >= 3.1415927f) yaw = (yaw - 3.1415927f) - 3.1415927f;
        const float pitch = up * 0.017453292f;
        // The factors are multiplied in this order because the checks below are exact, and
        // regrouping them could change the last bit.
        const float gx = 10 + cosf(yaw) * 6.0f * cosf(pitch), gy = 10 + sinf(yaw) * 6.0f * cosf(pitch);
        const float gz = 0 + sinf(pitch) * 6.0f;
        EXPECT_EQ(r.at(r.config.glance_point), gx);
        EXPECT_EQ(r.at(r.config.glance_point + 4), gy);
        EXPECT_EQ(r.at(r.config.glance_point + 8), gz);
        EXPECT_EQ(r.at(r.config.glance_point + 12), 0.0f);
        // The point lies 6 units away, within a quarter turn of the heading.
        EXPECT_NEAR(std::hypot(std::hypot(gx - 10, gy - 10), gz), 6.0f, 1e-5f);
        // The aim already uses the point drawn in this same tick.
        const AimModel want = aim_model(10, 10, 0, 2.5f, gx, gy, gz, r.config);
        EXPECT_EQ(r.head_yaw(), want.head_z);
        // The next tick only counts down.
        const uint32_t after = r.ctx.seed;
        r.step();
        EXPECT_EQ(r.ctx.seed, after);
    }
}

TEST(LookAtHero, TheGateAndTheLimits) {
    LookRig r;
    // A nonzero fill makes any stray write show up in the comparison, even a write of zeros.
    r.watcher().pvars.assign(400, 0x11);
    r.watcher().anim.target_sequence = 7;
    const std::vector<uint8_t> before = r.watcher().pvars;
    const uint32_t seed = r.ctx.seed;
    // A closed gate still returns the glancing gain and the damping, so a caller can go on to
    // look_joints_update and let the joints relax.
    EXPECT_EQ(r.step(), (std::pair<float, float>{0.02f, 0.3f}));
    EXPECT_EQ(r.watcher().pvars, before);
    EXPECT_EQ(r.ctx.seed, seed);
    r.watcher().anim.target_sequence = 255;  // the second sequence opens it
    r.set_timer(r.config.glance_timer, 9);
    // The 0x11 fill would otherwise read as a long watch still running. With this at 0 and the
    // hero far away, the step can only glance.
    r.set_timer(r.config.watch_timer, 0);
    r.hero().position = look_v4(40, 40, 0);
    r.step();
    EXPECT_NE(r.watcher().pvars, before);
    r.config.seq_gate = 0;
    r.watcher().anim.target_sequence = 7;  // no gate: any sequence
    r.set_timer(r.config.glance_timer, 9);

    // Straight behind, below and above: a quarter turn and 30 degrees at most.
    struct Case {
        float tx, ty, tz;
        float body, pitch;
    };
    const Case cases[] = {
        {4, 10, 1.5f, 0.3f * -1.5707964f, 0.0f},  // behind: yaw +-pi wraps to -pi
        {10, 16, 1.5f, 0.3f * 1.5707964f, 0.0f},  // to the left
        {10.1f, 10, -50, 0.0f, 0.5235988f},       // far below: the head pitches down 30 degrees at most
        {10.1f, 10, 50, 0.0f, -0.5235988f},      {10, 10, 1.5f, 0.0f, 0.0f},  // at the eyes: both angles 0
    };
    for (const Case& c : cases) {
        // Renewed for each case so that the countdown is still running and the step aims at the
        // point set here instead of drawing a new one.
        r.set_timer(r.config.glance_timer, 9);
        r.set_point(r.config.glance_point, c.tx, c.ty, c.tz);
        r.step();
        EXPECT_FLOAT_EQ(r.body_yaw(), c.body) << c.tx << " " << c.ty << " " << c.tz;
        EXPECT_FLOAT_EQ(r.head_pitch(), c.pitch) << c.tx << " " << c.ty << " " << c.tz;
    }
}

TEST(LookAtHero, TheAimMatchesThePlainModel) {
    std::mt19937 rng(7214);
    // Turns stay inside plus or minus pi, so the bearing minus the heading is less than a full
    // turn and the single wrap is enough.
    std::uniform_real_distribution<float> coord(-30.0f, 30.0f), turn(-3.1f, 3.1f);
    for (int round = 0; round < 1500; ++round) {
        LookRig r;
        const float px = coord(rng), py = coord(rng), pz = coord(rng) * 0.1f, h = turn(rng);
        const float tx = coord(rng), ty = coord(rng), tz = coord(rng) * 0.2f;
        r.watcher().position = look_v4(px, py, pz);
        r.watcher().rotation = look_v4(0, 0, h);
        // 100 units off, far beyond the range of 8, so no watch starts and the glance point is the
        // target in every round.
        r.hero().position = look_v4(px + 100, py, 0);
        r.set_timer(r.config.glance_timer, 30);
        r.set_point(r.config.glance_point, tx, ty, tz);
        r.step();
        const AimModel want = aim_model(px, py, pz, h, tx, ty, tz, r.config);
        // Comparing bits is stricter than comparing floats: it also tells 0.0 from -0.0.
        ASSERT_EQ(std::bit_cast<uint32_t>(r.body_yaw()), std::bit_cast<uint32_t>(want.body_z)) << round;
        ASSERT_EQ(std::bit_cast<uint32_t>(r.head_pitch()), std::bit_cast<uint32_t>(want.head_y)) << round;
        ASSERT_EQ(std::bit_cast<uint32_t>(r.head_yaw()), std::bit_cast<uint32_t>(want.head_z)) << round;
    }
}

TEST(LookJoints, DriversTurnAndRelaxAndTheBigHead) {
    LookRig r;
    // Longer than the 41 steps taken below, so the glance point stays put and nothing is drawn.
    r.set_timer(r.config.glance_timer, 500);
    r.set_point(r.config.glance_point, 10, 16, 1.5f);  // a quarter turn to the left
    for (int tick = 0; tick < 40; ++tick) {
        const auto [g, d] = r.step();
        // Has to follow the step in each tick: it uses the targets just written and the pair just
        // returned.
        look_joints_update(r.ctx, kLookWatcher, r.config, g, d);
    }
    ASSERT_EQ(r.watcher().manipulators.size(), 2u);  // the body installed last, so first
    EXPECT_EQ(r.watcher().manipulators[0].joint, 4);
    EXPECT_EQ(r.watcher().manipulators[1].joint, 3);
    EXPECT_GT(r.at(r.config.body_block + 72), 0.0f);  // the body's drive angle about z turned left
    EXPECT_EQ(r.body_yaw(), 0.0f);                    // the targets were consumed by the driver
    EXPECT_EQ(r.watcher().manipulators[1].scale[0], formats::ps2::kOne);

    // This option byte enlarges the head's manipulator only; the body's scale stays at one.
    r.level.play->game.option_bytes[0] = 1;
    const auto [g, d] = r.step();
    look_joints_update(r.ctx, kLookWatcher, r.config, g, d);
    EXPECT_EQ(r.watcher().manipulators[1].scale[0], Ps2Float::from_host(2.75f));
    EXPECT_EQ(r.watcher().manipulators[0].scale[0], formats::ps2::kOne);

    // Without the step the joints relax and both manipulators are removed.
    r.level.play->game.option_bytes[0] = 0;
    // No step means no new targets, so the drives settle back to rest. The tick limit makes joints
    // that never relax fail the check below rather than hang the test.
    for (int tick = 0; tick < 2000 && !r.watcher().manipulators.empty(); ++tick)
        look_joints_update(r.ctx, kLookWatcher, r.config, 0.02f, 0.3f);
    EXPECT_TRUE(r.watcher().manipulators.empty());
    EXPECT_EQ(r.watcher().pvars[r.config.head_block + 1], 0);
}

// The hero walks past an onlooker and on out of its range; one digest a
// tick of the private block (countdowns, glance point, drive angles), the
// entries and the seed.
struct OnlookerRun {
    std::vector<uint64_t> digests;
    int watching = 0;
    int glancing_after = 0;
};
// The hero passes the watcher's x = 10 at tick 160 and is at 16.95 on tick 299, still in range, so
// about 140 ticks can count as watching. At tick 300 he jumps to x = 19, sqrt(81 + 4) = 9.2 units
// away, and stands still.
OnlookerRun onlooker_run() {
    LookRig r;
    OnlookerRun run;
    for (int tick = 0; tick < 400; ++tick) {
        const bool walking = tick < 300;
        const float x = walking ? 2.0f + 0.05f * static_cast<float>(tick) : 19.0f;
        // Matches the change in x per tick, because the step judges motion by this field.
        r.hero().frame_displacement = look_v4(walking ? 0.05f : 0.0f, 0, 0);
        r.hero().position = look_v4(x, 12, 0);
        r.hero().look_point = look_v4(x, 12, 1.3f, 0);
        const auto [g, d] = r.step();
        look_joints_update(r.ctx, kLookWatcher, r.config, g, d);
        if (g == 0.04f) ++run.watching;
        if (tick >= 300 && g == 0.02f) ++run.glancing_after;
        Digest dg;
        // The pinned digests depend on what is added and in which order, so any change here calls
        // for new golden rows.
        dg.add(r.watcher().pvars, r.ctx.seed, g, static_cast<uint64_t>(r.watcher().manipulators.size()));
        for (const JointManipulator& m : r.watcher().manipulators)
            dg.add(m.rotation[0], m.rotation[1], m.rotation[2], m.rotation[3], m.scale[0], m.joint);
        run.digests.push_back(dg.finish());
    }
    return run;
}

TEST(LookAtHeadless, AnOnlookerWatchesTheHeroWalkPastTwoRunsIdentical) {
    // Two fresh rigs must agree first, which catches state leaking between runs; the golden row
    // then catches a change in behaviour that both runs share.
    const OnlookerRun first = onlooker_run();
    EXPECT_EQ(first.digests, onlooker_run().digests);
    EXPECT_TRUE(test::matches_golden(kOnlookerGoldens, "LookAtHeadless.AnOnlooker", first.digests));
    // It watches while he walks in front of it within 8 units, and glances
    // again at once when he is out of range.
    EXPECT_GT(first.watching, 100);
    EXPECT_LT(first.watching, 160);
    // All 100 ticks after the jump must glance. A watch that ran out its refreshed countdown of
    // 120 instead of being dropped would leave this at 0.
    EXPECT_EQ(first.glancing_after, 100);
}

}  // namespace
}  // namespace qz::game::test
