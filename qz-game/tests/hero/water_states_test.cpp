// The water states: the swim's speed, pitch and stroke-curve steps against a
// plainly written model, the ways between the states under water and at the
// surface, the dive's splash and phase, the surface glide, the Doviv-Oviv's
// sound and the drowned hero's one death event.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/water.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::ps2_add;
using formats::ps2_mul;
using formats::ps2_sub;
using formats::test::f;

// A hero 3 units below a surface at height 0, in water 10 deep, together with the pad, animation
// and seed that a step needs. The context points at the pool's own pad, so a copied Pool would
// still read the pad of the first one; the tests therefore build each pool in place.
struct Pool {
    HeroTickContext ctx;
    PadState pad;
    RecordingHeroAnim anim = live_hero_anim();
    uint32_t seed = 99;
    HeroRecord hero;
    Pool(uint32_t state) {
        ctx.pad = &pad;
        hero.state = state;
        // States 54 and 55 get the surface kind and any other state the underwater kind, so state
        // 106 of the drowning test starts as underwater too.
        hero.state_kind = state == 54 || state == 55 ? hero_kind::kSurfaceSwim : hero_kind::kUnderwater;
        hero.position = {ps2::kZero, ps2::kZero, f(-3.0f), ps2::kOne};
        hero.water_level = ps2::kZero;
        hero.water_depth = f(10.0f);
        hero.in_water = 1;
        anim.state.active_seq = 1;
        anim.state.target_seq = 1;
    }
    // The arguments are pointers into this pool: a change a test makes to the pad, the animation
    // or the seed is seen by the next call, and they hold only while the pool lives.
    HeroFrameArgs args() { return {&ctx, &anim, &seed, nullptr}; }
    void time(float t) { anim.state.time = f(t); }
};

// ---- The plain model of the swim's steps -----------------------------------------------

constexpr std::array<float, 30> kCurve{0.4f, 0.4f, 0.45f, 0.52f, 0.6f, 0.68f, 0.78f, 0.89f, 1.0f, 1.0f,
                                       1.0f, 1.0f, 0.95f, 0.9f,  0.85f, 0.8f, 0.75f, 0.7f,  0.65f, 0.6f,
                                       0.55f, 0.5f, 0.45f, 0.4f, 0.4f,  0.4f, 0.4f,  0.4f,  0.4f,  0.4f};

// Picks a top rate by phase, state and buttons, then scales it by the stick. In state 51 with no
// button and a stick of 0.2, the rate is 0.05 and the stick is lifted to 0.35, which gives 0.0175.
Ps2Float model_target_speed(uint32_t state, uint32_t b, uint32_t phase, Ps2Float s) {
    Ps2Float r;
    if (phase == 1)
        r = f(0.1f);
    else if (state == 53)
        r = (b & 0x0A) != 0 ? f(0.11666667f) : f(0.046666671f);
    else
        r = f(0.05f);
    // Holding 0x40 or 0x80, or being in the dive phase, counts as a fully pushed stick, so the
    // hero swims on with the stick at rest.
    Ps2Float base = ((b & 0xC0) != 0 || phase == 1) ? f(1.0f) : s;
    // The test is on the stick itself and not on the lifted value, so there is a jump at 0.15: a
    // stick of 0.15 stays 0.15, while one just above it already counts as 0.35, or 0.4 in state
    // 53.
    if (s.to_host() > 0.15f) {
        const Ps2Float floor = state == 53 ? f(0.4f) : f(0.35f);
        if (base.to_host() < floor.to_host()) base = floor;
    }
    // In state 53 the 0x08 or 0x02 button takes the full rate whatever the stick says, so the
    // floor above matters there only without these buttons.
    const Ps2Float factor = (state == 53 && (b & 0x0A) != 0) ? f(1.0f) : base;
    return formats::ps2_flush_zero(ps2_mul(r, factor));
}

// Moves the speed toward the target by at most one step, and speeding up has a larger step than
// slowing down. From 0.05 toward 0.01 in state 51 the difference of -0.04 is cut to -0.0011111111,
// so the result is about 0.0488889.
Ps2Float model_speed_step(uint32_t state, Ps2Float v, Ps2Float target) {
    Ps2Float step;
    if (state == 53)
        step = v.to_host() < target.to_host() ? f(0.0036111111f) : f(0.0022222223f);
    else
        step = v.to_host() < target.to_host() ? f(0.0019444445f) : f(0.0011111111f);
    // A difference smaller than the step is added whole, so the speed settles at the target
    // instead of swinging around it. The sums use the console's arithmetic because the test
    // compares exact values.
    Ps2Float d = ps2_sub(target, v);
    if (d.to_host() > step.to_host()) d = step;
    if (d.to_host() < -step.to_host()) d = Ps2Float::from_host(-step.to_host());
    return ps2_add(v, d);
}

// The order of the checks is the rule: state 52 is level, then the dive or the square alone
// pitches down (positive), then the cross pitches up (negative), and with nothing held the target
// is level. The full pitch of 1.3613569 radians is 78 degrees.
Ps2Float model_pitch_target(uint32_t state, uint32_t b, uint32_t phase, Ps2Float px, Ps2Float pq, int32_t air) {
    if (state == 52) return f(0.0f);
    // The mask has to equal 0x80, so with both buttons held this branch is skipped and the cross
    // decides. In the dive phase the buttons are not looked at, and a held cross cannot turn the
    // dive upward.
    if ((b & 0xC0) == 0x80 || phase == 1) {
        float h = ps2_mul(f(1.5f), pq).to_host();
        if (h < 0.2f) h = 0.2f;
        if (h > 1.0f) h = 1.0f;
        // The dive has a minimum pitch of its own. A pressure of 0.1 gives 0.15, is raised to 0.2
        // and is still under 0.35, so the fixed angle is returned; a pressure of 0.3 gives 0.45
        // and is scaled as usual.
        if (phase == 1 && h < 0.35f) return f(0.47647488f);
        return ps2_mul(f(1.3613569f), Ps2Float::from_host(h));
    }
    if ((b & 0x40) != 0) {
        float g = ps2_mul(f(1.5f), px).to_host();
        if (g < 0.2f) g = 0.2f;
        // Below 1500 air a light press already gives the steepest climb. The same return also
        // serves as the upper clamp of the pressure, which is why there is no separate line for
        // it.
        if (g > 1.0f || air < 1500) return f(-1.3613569f);
        return ps2_mul(f(-1.3613569f), Ps2Float::from_host(g));
    }
    return f(0.0f);
}

// Turns speed, yaw and pitch into a velocity. Only state 51 passes the speed through the stroke
// curve; the other states use it as given.
std::array<float, 3> model_velocity(uint32_t state, uint32_t prev, int32_t frames, float v, float yaw, float pitch,
                                    float t, float td, bool ended) {
    const float pi = 3.14159265f;
    // Negates the pitch by way of pi and keeps it within one turn. The detour is kept because it
    // rounds differently from a plain minus sign. A pitch of 1 gives about 2.14 here and -1 after
    // pi is taken off, so a positive pitch moves the hero down.
    float r = host::fmod_f32(pi - pitch, 2.0f * pi);
    if (r < 0.0f) r += 2.0f * pi;
    float p = r - pi;
    if (p < -pi) p += 2.0f * pi;
    if (state == 51) {
        const float whole = host::trunc_f32(t);
        int i = static_cast<int>(whole);
        // Times outside the curve's 30 entries are held at its first and last entry; the random
        // times run from -0.5 to 31 to reach both ends.
        if (i < 0) i = 0;
        if (i > 29) i = 29;
        // The entry before the current one, which for times under 1 is the last of the curve,
        // since the stroke loops. An ended animation also takes the last entry. With t at least 1
        // the index i is at least 1, so j cannot fall below 0.
        int j = t >= 1.0f ? i - 1 : 29;
        if (ended) j = 29;
        const float w = t - whole;
        // Weighs the two curve entries by how much of this frame's advance fell into each. At time
        // 8.5 with an advance of 1, half of 1.0 and half of 0.89 make 0.945, and times 5 the speed
        // grows by 4.725. An advance smaller than w gives the second entry a negative weight,
        // which is kept.
        v = v * (w * kCurve[static_cast<size_t>(i)] + (td - w) * kCurve[static_cast<size_t>(j)]) * 5.0f;
        // In the first 15 frames after state 53 the speed is held at 0.075 or more, so a weak part
        // of the curve does not brake a hero who comes out of the thrust.
        if (prev == 53 && v < 0.075f && frames < 15) v = 0.075f;
    }
    const float cp = host::cos_f32(p);
    return {v * (host::cos_f32(yaw) * cp), v * (host::sin_f32(yaw) * cp), v * host::sin_f32(p)};
}

Ps2Float flushed(float v) { return formats::ps2_flush_zero(Ps2Float::from_host(v)); }

TEST(HeroSwimSteps, AgreeWithThePlainModelBitForBit) {
    // The fixed seed makes a failing index repeatable with the same standard library; the
    // distributions may yield other numbers with another one.
    std::mt19937 rng(2025);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), angle(-3.2f, 3.2f), speed(-0.02f, 0.15f),
        time(-0.5f, 31.0f), delta(0.0f, 1.5f);
    const std::array<uint32_t, 3> states{51, 52, 53};
    for (int i = 0; i < 20000; ++i) {
        const uint32_t state = states[rng() % 3];
        // Keeps just the four button bits that the models look at, so all sixteen combinations of
        // them turn up often.
        const uint32_t buttons = rng() & 0xCA;
        const uint32_t phase = rng() % 3 == 0 ? 1 : 0;
        const Ps2Float stick = f(unit(rng)), px = f(unit(rng)), pq = f(unit(rng));
        const int32_t air = static_cast<int32_t>(rng() % 3000);
        // The model's target goes into both versions of the speed step, so the step is judged on
        // its own input. Speeds from -0.02 to 0.15 lie on both sides of the targets and reach the
        // speeding up, the slowing and the last short step.
        const Ps2Float v = f(speed(rng)), target = model_target_speed(state, buttons, phase, stick);
        ASSERT_EQ(swim_target_speed(state, buttons, phase, stick), target) << i;
        ASSERT_EQ(swim_speed_step(state, v, target), model_speed_step(state, v, target)) << i;
        ASSERT_EQ(swim_pitch_target(state, buttons, phase, px, pq, air),
                  model_pitch_target(state, buttons, phase, px, pq, air))
            << i;
        HeroAnimQuery q;
        q.time = f(time(rng));
        q.time_delta = f(delta(rng));
        // Flag 2 marks the ended animation, which the model receives as its last argument; one
        // round in four has it.
        q.flags = rng() % 4 == 0 ? 2 : 0;
        // State 6 stands for a previous state other than 53, and up to 29 frames lie on both sides
        // of the limit of 15, so the speed floor is met both on and off.
        const uint32_t prev = rng() % 2 == 0 ? 53 : 6;
        const int32_t frames = static_cast<int32_t>(rng() % 30);
        const float yaw = angle(rng), pitch = angle(rng);
        const Ps2Vec got = swim_velocity(state, prev, frames, v, f(yaw), f(pitch), q);
        const std::array<float, 3> want = model_velocity(state, prev, frames, v.to_host(), yaw, pitch,
                                                         q.time.to_host(), q.time_delta.to_host(), q.flags != 0);
        ASSERT_EQ(got.x, flushed(want[0])) << i;
        ASSERT_EQ(got.y, flushed(want[1])) << i;
        ASSERT_EQ(got.z, flushed(want[2])) << i;
    }
}

// The pitch negated into -pi .. pi, bit for bit: a half turn either way
// gives -pi, never +pi.
TEST(HeroSwimSteps, TheNegatedPitchOfAHalfTurnIsMinusPi) {
    const float pi = 3.14159265f;
    struct Row {
        float pitch, negated;
    };
    // The last two rows spell out the way through pi, since pi plus 1 lies in a coarser float
    // range and may round. For a pitch of -pi the sum is a full turn, the remainder is 0, and
    // taking pi off leaves -pi.
    for (const Row r : {Row{pi, -pi}, Row{-pi, -pi}, Row{0.0f, 0.0f}, Row{1.0f, (pi - 1.0f) - pi},
                        Row{-1.0f, (pi + 1.0f) - pi}}) {
        EXPECT_EQ(swim_negated_pitch(f(r.pitch)), r.negated) << r.pitch;
    }
}

TEST(HeroSwimSteps, PitchTargetsOfTheButtonsAndTheAir) {
    struct Case {
        const char* name;
        uint32_t buttons;
        uint32_t phase;
        float cross, square;
        int32_t air;
        Ps2Float target;
    };
    const Ps2Float full = f(1.3613569f), up = formats::ps2_neg(full);
    const std::vector<Case> cases{
        {"the square at full pressure", 0x80, 0, 0.0f, 1.0f, 5000, full},
        {"the square lightly: a fifth at least", 0x80, 0, 0.0f, 0.1f, 5000, ps2_mul(full, f(0.2f))},
        {"the dive with a light press", 0x00, 1, 0.0f, 0.1f, 5000, f(0.47647488f)},
        {"the dive pressed harder", 0x00, 1, 0.0f, 0.3f, 5000, ps2_mul(full, ps2_mul(f(1.5f), f(0.3f)))},
        {"the cross at full pressure", 0x40, 0, 1.0f, 0.0f, 5000, up},
        {"the cross lightly", 0x40, 0, 0.05f, 0.0f, 1500, ps2_mul(up, f(0.2f))},
        {"the cross lightly with little air", 0x40, 0, 0.05f, 0.0f, 1499, up},
        {"both held: the cross", 0xC0, 0, 0.3f, 1.0f, 5000, ps2_mul(up, ps2_mul(f(1.5f), f(0.3f)))},
        {"nothing held", 0x00, 0, 0.0f, 0.0f, 5000, ps2::kZero},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(swim_pitch_target(51, c.buttons, c.phase, f(c.cross), f(c.square), c.air), c.target) << c.name;
        // The same inputs in state 52 have to give a level target, whatever is pressed.
        EXPECT_EQ(swim_pitch_target(52, c.buttons, c.phase, f(c.cross), f(c.square), c.air), ps2::kZero) << c.name;
    }
}

// ---- Logic --------------------------------------------------------------------------------

TEST(HeroWaterLogic, TheStrokeDriftsOnlyWhenAllConditionsHold) {
    struct Case {
        const char* name;
        uint32_t buttons;
        float stick, time, speed;
        uint32_t phase;
        uint32_t after;
    };
    // The first row meets all the conditions and each later row breaks just one of them, so a
    // failure names the condition. The window of the stroke's time is open at both ends: 9.0 and
    // 19.0 themselves do not drift.
    for (const Case c : {Case{"all of them", 0, 0.05f, 12.0f, 0.02f, 0, 52},
                         Case{"time 9.0 exactly", 0, 0.05f, 9.0f, 0.02f, 0, 51},
                         Case{"time 19.0 exactly", 0, 0.05f, 19.0f, 0.02f, 0, 51},
                         Case{"the cross held", 0x40, 0.05f, 12.0f, 0.02f, 0, 51},
                         Case{"the stick pushed", 0, 0.1f, 12.0f, 0.02f, 0, 51},
                         Case{"in the dive", 0, 0.05f, 12.0f, 0.02f, 1, 51},
                         Case{"too fast", 0, 0.05f, 12.0f, 0.034f, 0, 51}}) {
        Pool p(51);
        p.pad.buttons = c.buttons;
        p.hero.stick_magnitude = f(c.stick);
        p.hero.ground_speed = f(c.speed);
        p.hero.state_phase = c.phase;
        p.time(c.time);
        hero_water_logic(p.hero, p.args());
        EXPECT_EQ(p.hero.state, c.after) << c.name;
    }
}

TEST(HeroWaterLogic, TheThrustBeginsAfterTwentyFramesAndEndsByTheButtons) {
    struct Case {
        const char* name;
        uint32_t state;
        int32_t frames;
        uint32_t buttons;
        float stick;
        uint32_t after;
    };
    // Both masks, 0x08 and 0x02, count as R. Leaving the thrust depends on the cross as well: once
    // R and the cross are up, a stick of 0.3 leads to the drift and one of 0.6 to the stroke.
    for (const Case c : {Case{"R in the stroke's 20th frame", 51, 20, 0x08, 0.0f, 51},
                         Case{"R in the stroke's 21st frame", 51, 21, 0x02, 0.0f, 53},
                         Case{"R released while the cross is held", 53, 30, 0x40, 0.3f, 53},
                         Case{"R and the cross released, stick low", 53, 30, 0x00, 0.3f, 52},
                         Case{"the stick pushed hard", 53, 30, 0x00, 0.6f, 51},
                         Case{"R held in the thrust", 53, 30, 0x08, 0.0f, 53}}) {
        Pool p(c.state);
        p.hero.has_hydro_pack = 1;
        p.hero.state_frames = c.frames;
        p.pad.buttons = c.buttons;
        p.hero.stick_magnitude = f(c.stick);
        p.hero.ground_speed = f(0.1f);
        // Time 3.0 lies outside the stroke's drift window of 9 to 19, so the first two rows cannot
        // end in state 52.
        p.time(3.0f);
        hero_water_logic(p.hero, p.args());
        EXPECT_EQ(p.hero.state, c.after) << c.name;
    }
}

TEST(HeroWaterLogic, DriftAndSurfaceWays) {
    struct Case {
        const char* name;
        uint32_t state;
        uint32_t buttons;
        // A press is kept apart from the held buttons. The tread row with 0x08 only here ends in
        // 51, while 53 needs R to be held as well.
        uint32_t history;  // newest pressed mask
        float stick;
        int32_t frames;
        uint8_t hydro;
        uint32_t after;
        uint8_t shallow = 0;
        float depth = 10.0f;
    };
    // Wading needs both the shallow flag and a depth under 0.7, so the first three rows change one
    // of the two at a time. Rows without the last two fields get deep water that is not shallow.
    for (const Case c : {Case{"surface: shallow water under 0.7 wades", 54, 0, 0, 0.5f, 5, 0, 115, 1, 0.6f},
                         Case{"surface: shallow water 0.7 deep swims on", 54, 0, 0, 0.5f, 5, 0, 54, 1, 0.7f},
                         Case{"surface: under 0.7 but not shallow water", 54, 0, 0, 0.5f, 5, 0, 54, 0, 0.6f},
                         Case{"drift: stick pushed", 52, 0, 0, 0.3f, 5, 0, 51},
                         Case{"drift: R with the pack", 52, 0x08, 0, 0.0f, 5, 1, 53},
                         Case{"drift: slow stays", 52, 0, 0, 0.2f, 5, 0, 52},
                         Case{"surface: the cross jumps out", 54, 0, 0x40, 0.5f, 5, 0, 18},
                         Case{"surface: the square dives", 54, 0, 0x80, 0.5f, 5, 0, 51},
                         Case{"surface: the square with R and the pack", 54, 0x08, 0x80, 0.5f, 5, 1, 53},
                         Case{"tread: the cross before frame 11 does nothing", 55, 0, 0x40, 0.0f, 10, 0, 55},
                         Case{"tread: the cross after", 55, 0, 0x40, 0.0f, 11, 0, 18},
                         Case{"tread: R pressed with the pack, released now", 55, 0, 0x08, 0.0f, 5, 1, 51},
                         Case{"tread: the stick after ten frames", 55, 0, 0, 0.3f, 11, 0, 54},
                         Case{"tread: the stick before", 55, 0, 0, 0.3f, 10, 0, 55}}) {
        Pool p(c.state);
        p.pad.buttons = c.buttons;
        if (c.history != 0) {
            // The ring position is the slot to be written next, so with position 1 the newest
            // entry is slot 0, and one frame seen makes it the only valid one.
            p.pad.ring_pos = 1;
            p.pad.frames_seen = 1;
            p.pad.pressed_history[0] = c.history;
        }
        p.hero.stick_magnitude = f(c.stick);
        p.hero.state_frames = c.frames;
        p.hero.has_hydro_pack = c.hydro;
        p.hero.ground_speed = f(0.03f);
        p.hero.surface_frames = 10;
        p.hero.in_shallow_water = c.shallow;
        p.hero.water_depth = f(c.depth);
        hero_water_logic(p.hero, p.args());
        EXPECT_EQ(p.hero.state, c.after) << c.name;
    }
}

TEST(HeroWaterLogic, TheDrownedHeroPostsOneDeathEvent) {
    Pool p(106);
    p.hero.last_hit = HitRecord{};
    p.hero.last_hit->tag = 1;
    p.hero.last_hit->source_class = 655;
    p.hero.last_hit->source_byte = 3;
    hero_water_logic(p.hero, p.args());
    EXPECT_TRUE(p.hero.hero_events.empty()) << "not before the animation ends";
    p.anim.state.flags = 2;
    // Five more frames after the end of the animation show that the event and the command are
    // posted once and not again on each frame.
    for (int frame = 0; frame < 5; ++frame) hero_water_logic(p.hero, p.args());
    ASSERT_EQ(p.hero.hero_events.size(), 1u);
    EXPECT_EQ(p.hero.hero_events[0].kind, 1u);
    EXPECT_EQ(p.hero.hero_events[0].class_id, 655u);
    EXPECT_EQ(p.hero.hero_events[0].valid, 1u);
    EXPECT_EQ(p.hero.position_invalid, 1u);
    ASSERT_EQ(p.hero.command_records.size(), 1u);
    EXPECT_EQ(p.hero.command_records[0].kind, 5u);
}

// ---- Motion -------------------------------------------------------------------------------

TEST(HeroWaterMotion, TheDiveSplashesOnceAndEndsOnItsFortyFirstFrame) {
    Pool p(51);
    p.hero.state_phase = 1;
    p.hero.underwater_counter = 0;
    // A bubble timer of 100 outlasts the 50 frames of the loop, so no breath effect falls into
    // this test.
    p.hero.drown_fx_timer = 100;
    int splashes = 0, last_phase_frame = 0;
    for (int32_t frame = 1; frame <= 50; ++frame) {
        p.hero.state_frames = frame;
        const size_t before = p.hero.command_records.size();
        // The phase is read before the step because the step itself clears it; read afterwards,
        // the last dive frame would come out as 40.
        const bool in_dive = p.hero.state_phase == 1;
        hero_water_motion(p.hero, p.args());
        // Counts frames that added commands and not the commands, so the two records of the first
        // frame are one splash.
        if (p.hero.command_records.size() != before) ++splashes;
        if (in_dive) last_phase_frame = frame;
        if (frame == 1) {
            ASSERT_EQ(p.hero.command_records.size(), 2u);
            EXPECT_EQ(p.hero.command_records[0].kind, 1u);
            EXPECT_EQ(p.hero.command_records[0].count, 16u);
            EXPECT_EQ(p.hero.command_records[1].kind, 0u);
            EXPECT_EQ(p.hero.command_records[1].values[3], f(-0.3f));
            EXPECT_EQ(p.hero.splash_cooldown, 70u);
        }
    }
    EXPECT_EQ(splashes, 1);
    EXPECT_EQ(last_phase_frame, 41) << "the phase's 41st frame is its last";
    EXPECT_EQ(p.hero.state_phase, 0u);
}

TEST(HeroWaterMotion, TheSurfaceGlideKeepsItsSpeedFor44FramesThenSlows) {
    Pool p(54);
    p.hero.surface_frames = 45;
    p.hero.ground_speed = f(0.05f);
    p.hero.tread_water_level = ps2::kZero;
    p.time(0.0f);
    std::vector<Ps2Float> targets;
    for (int frame = 0; frame < 50; ++frame) {
        p.hero.state_frames = frame + 20;
        hero_water_motion(p.hero, p.args());
        targets.push_back(p.hero.target_speed);
    }
    for (int frame = 0; frame < 44; ++frame) EXPECT_EQ(targets[size_t(frame)], f(0.05f)) << frame;
    EXPECT_EQ(targets[44], ps2::kZero);
    // The expected speed is built by six single subtractions, for frames 44 to 49, because each
    // one rounds; one subtraction of six times the amount could differ in the last bit.
    EXPECT_EQ(p.hero.ground_speed,
              [] {
                  Ps2Float v = f(0.05f);
                  for (int i = 0; i < 6; ++i) v = ps2_sub(v, f(0.0013888889f));
                  return v;
              }())
        << "six frames of slowing by 0.0013888889";
    // A turn of more than 45 degrees still to go stops the glide at once.
    Pool t(54);
    t.hero.surface_frames = 45;
    t.hero.ground_speed = f(0.05f);
    t.hero.rotation.z = ps2::kZero;
    t.hero.stick_magnitude = ps2::kOne;
    t.hero.target_heading = f(2.0f);
    t.pad.buttons = 0x2000;
    t.hero.stick = {ps2::kOne, ps2::kZero};  // straight back
    hero_water_motion(t.hero, t.args());
    // Makes sure that the setup really leaves a turn of more than 45 degrees, since the two checks
    // below would prove nothing about the turn without it.
    ASSERT_GT(ps2_abs(t.hero.turn_remaining), f(0.7853982f));
    EXPECT_EQ(t.hero.target_speed, ps2::kZero);
    EXPECT_EQ(t.hero.ground_speed, ps2_sub(f(0.05f), f(0.0013888889f)));
}

TEST(HeroWaterMotion, TheDovivOvivLoopStartsInTheThrustAndStopsInTheStroke) {
    Pool p(53);
    p.hero.drown_fx_timer = 100;
    hero_water_motion(p.hero, p.args());
    hero_water_motion(p.hero, p.args());
    size_t starts = 0;
    // Other sounds may be queued as well, so only starts of sound 19 in slot 5 are counted.
    for (const HeroSoundCommand& c : p.hero.sound_commands)
        if (c.kind == sound_command::kStartLoop && c.slot == 5 && c.sound == 19) ++starts;
    EXPECT_EQ(starts, 1u) << "one start while the first is still queued";
    struct Case {
        int32_t stop_mode;
        uint16_t kind;
    };
    for (const Case c : {Case{0, sound_command::kStopOwn}, Case{1, sound_command::kStopOwnedBy}}) {
        Pool s(51);
        s.hero.drown_fx_timer = 100;
        // Voice 12 in slot 5 means that the loop is playing. The stop command has to carry that
        // voice, and the slot goes back to -1 so that the loop can be started again later.
        s.hero.loop_voices[5] = 12;
        s.hero.loop_sound_slots[5] = {c.stop_mode, 77};
        hero_water_motion(s.hero, s.args());
        ASSERT_EQ(s.hero.sound_commands.size(), 1u);
        EXPECT_EQ(s.hero.sound_commands[0].kind, c.kind);
        EXPECT_EQ(s.hero.sound_commands[0].voice, 12);
        EXPECT_EQ(s.hero.loop_voices[5], -1);
        if (c.stop_mode == 1) {
            EXPECT_EQ(s.hero.sound_commands[0].owner, 77u);
        }
    }
}

TEST(HeroWaterMotion, BreathBubblesComeOnTheirTimer) {
    Pool p(52);
    p.hero.drown_fx_timer = 3;
    std::vector<int> at;
    for (int frame = 1; frame <= 200; ++frame) {
        const size_t before = p.hero.effect_requests.size();
        hero_water_motion(p.hero, p.args());
        if (p.hero.effect_requests.size() != before) at.push_back(frame);
    }
    // Three bubbles are certain within the loop: the first comes on frame 3, and even two of the
    // longest gaps end by frame 183.
    ASSERT_GE(at.size(), 3u);
    EXPECT_EQ(at[0], 3) << "the timer of 3 runs out on the third frame";
    for (size_t i = 1; i < at.size(); ++i) {
        const int gap = at[i] - at[i - 1];
        // The gaps are drawn at random, so the test checks the two ranges, short gaps within a
        // burst and long pauses, instead of exact frames.
        EXPECT_TRUE((gap >= 4 && gap <= 11) || (gap >= 40 && gap <= 90)) << gap;
    }
}

}  // namespace
}  // namespace qz::game::test
