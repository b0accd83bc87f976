// The floors that move the hero: the slippery slide's limits, the sinking
// floor's particle and pull, the sinking liquid's escapes, counts and death,
// and a headless run in a liquid pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/hero/fx/water_fx.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

float as_float(Ps2Float v) { return v.to_host(); }
float horizontal(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = as_float(a.x) - as_float(b.x), dy = as_float(a.y) - as_float(b.y);
    return std::sqrt(dx * dx + dy * dy);
}

// Cross pressed in the newest pad-history entry.
void press_cross(PadState& pad) {
    pad.frames_seen = 30;
    const int32_t slot = ((pad.ring_pos - 1) % 30 + 30) % 30;
    pad.pressed_history[static_cast<size_t>(slot)] |= pad::kCross;
}

// ---- The slippery slide ----------------------------------------------------------

// A hero sliding on the slippery floor at the start of the room.
struct Slide {
    HeroRig rig;
    Slide() {
        HeroRecord& hero = rig.hero;
        hero.state = 47;
        hero.effective_velocity_xy = {f(0.05f), f(0.0f), f(0.0f), f(0.0f)};
        hero.velocity = hero.effective_velocity_xy;
        hero.ground_height = hero.position.z;
    }
    Ps2Vec run() {
        slippery_motion(rig.hero, rig.args());
        return rig.hero.velocity;
    }
};

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kPoolRunGoldens[] = {
    {"SinkingLiquidRun.EscapesThenDeath", 300, 0x0ed6466ce3bf7671,
     {0x1626df000ef3250b, 0x8f8f871751b745a4, 0x1615dfeb3dd2e67e, 0x91636f00b1493893, 0xa3461a597a64d055,
      0xb3dc6ef8049bb241}},
};

TEST(SlipperyMotion, AccelerationLimits) {
    struct Case {
        const char* what;
        bool direction;   // a stick direction held (full stick toward -x)
        float frame_speed;
        float limit;
    };
    const Case cases[] = {
        {"no direction", false, 0.02f, 0.00030555556f},
        {"fast, no direction", false, 0.1f, 0.0036111111f},
        {"fast, stick back", true, 0.1f, 0.0036111111f},
    };
    for (const Case& c : cases) {
        Slide s;
        s.rig.pad.no_direction = c.direction ? 0 : 1;
        if (c.direction) s.rig.pad.game_sticks = {f(1.0f), f(0.0f), f(0.0f), f(0.0f)};
        s.rig.hero.frame_speed = f(c.frame_speed);
        const Ps2Vec before = s.rig.hero.effective_velocity_xy;
        const Ps2Vec after = s.run();
        EXPECT_NEAR(horizontal(after, before), c.limit, 1e-7f) << c.what;
    }
}

// A push without a horizontal part adds no limit of its own: the slide
// is the one without the push. A push with one raises the limit.
TEST(SlipperyMotion, APushWithoutHorizontalLengthAddsNoLimit) {
    auto slide = [](float push_active, float push_speed) {
        Slide s;
        s.rig.pad.no_direction = 1;
        s.rig.hero.walk_push_active = f(push_active);
        s.rig.hero.push_speed = f(push_speed);
        s.rig.hero.push_heading = f(3.1415927f);
        return s.run();
    };
    const Ps2Vec without = slide(0.0f, 0.0f);
    const Ps2Vec zero_push = slide(1.0f, 0.0f);
    EXPECT_EQ(zero_push, without);
    EXPECT_TRUE(std::isfinite(as_float(zero_push.x)));
    const Ps2Vec pushed = slide(1.0f, 0.05f);
    EXPECT_GT(horizontal(pushed, without), 0.0004f);
}

TEST(SlipperyMotion, ASlopeFromFlatGroundSlowsOnce) {
    Slide s;
    s.rig.pad.no_direction = 1;
    s.rig.hero.ground_pitch = f(0.2f);
    const Ps2Vec flat = [] {
        Slide t;
        t.rig.pad.no_direction = 1;
        t.rig.hero.ground_pitch = f(0.2f);
        t.rig.hero.slide_last_pitch = f(0.1f);  // already on the slope
        return t.run();
    }();
    const Ps2Vec entry = s.run();
    EXPECT_FLOAT_EQ(as_float(entry.x), as_float(flat.x) * std::cos(0.2f));
    EXPECT_EQ(s.rig.hero.slide_last_pitch, f(0.2f));
}

// On a slope steeper than 5 degrees the slide is pulled downhill, along the
// ground normal's heading, toward 0.13333334 slope / (pi/4) by at most
// slope 0.0023611111 / (pi/4) a frame: against the steps written out.
TEST(SlipperyMotion, TheDownhillPullAgainstAPlainModel) {
    struct Case {
        float slope, nx, ny;
    };
    const Case cases[] = {{0.5f, 0.3f, 0.4f}, {0.2f, -1.0f, 0.0f}, {0.09f, 0.0f, -0.2f}, {0.08f, 1.0f, 0.0f},
                          {1.2f, 0.1f, 0.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slope " << c.slope);
        Slide s;
        s.rig.pad.no_direction = 1;
        s.rig.hero.ground_slope = f(c.slope);
        s.rig.hero.ground_normal = {f(c.nx), f(c.ny), f(0.8f), f(0.0f)};
        const Ps2Vec after = s.run();
        // The step toward the (zero) wish at most 0.00030555556, then the pull.
        auto limited = [](float& x, float& y, float limit) {
            const float l = std::sqrt(x * x + y * y);
            if (l > limit) {
                x *= limit / l;
                y *= limit / l;
            }
        };
        float dx = -0.05f, dy = 0.0f;
        limited(dx, dy, 0.00030555556f);
        float vx = 0.05f + dx, vy = dy;
        if (c.slope > 0.08726646f) {
            const float g = std::atan2(c.ny, c.nx);
            const float reach = 0.13333334f * c.slope / 0.7853982f;
            float ex = std::cos(g) * reach - vx, ey = std::sin(g) * reach - vy;
            limited(ex, ey, c.slope * 0.0023611111f / 0.7853982f);
            vx += ex;
            vy += ey;
        }
        EXPECT_NEAR(as_float(after.x), vx, 2e-8f);
        EXPECT_NEAR(as_float(after.y), vy, 2e-8f);
    }
}

// ---- The sinking floor --------------------------------------------------------------

TEST(SinkingFloor, TheParticleDrawsSevenThenTwoSteps) {
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    hero.state = 49;
    hero.level = 3;
    hero.frame_displacement = {f(0.01f), f(-0.02f), f(0.0f), f(0.0f)};
    uint32_t seed = rig.seed;
    HeroRecord copy = hero;
    hero_bubbles(copy, seed, &rig.anim, 4, 2);
    const size_t bubbles = copy.effect_requests.size();
    const float a = rand_float_host(seed, -0.25f, 0.25f), b = rand_float_host(seed, -0.25f, 0.25f);
    const float c = rand_float_host(seed, -0.1f, 0.4f);
    const float e = rand_float_host(seed, -0.011666667f, 0.011666667f);
    const float g1 = rand_float_host(seed, -0.011666667f, 0.011666667f);
    const float g = rand_float_host(seed, 0.016666668f, 0.033333335f);
    const float v = rand_float_host(seed, 37800.0f, 75600.0f);
    const uint32_t r1 = rand_next(seed), r2 = rand_next(seed);

    ASSERT_TRUE(floor_surface_motion(hero, rig.args()));
    EXPECT_EQ(rig.seed, seed);
    ASSERT_EQ(hero.effect_requests.size(), bubbles + 1);
    const EffectRequest& req = hero.effect_requests.back();
    EXPECT_EQ(req.kind, 1u);
    const SinkParticleRequest* p = req.as<SinkParticleRequest>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->variant, (r1 >> 16) & 7u);
    EXPECT_EQ(p->random, (r2 >> 16) & 0xFFu);
    EXPECT_EQ(p->value, f(v));
    EXPECT_EQ(p->point.x, f(as_float(hero.position.x) + a));
    EXPECT_EQ(p->point.y, f(as_float(hero.position.y) + b));
    EXPECT_EQ(p->point.z, f(as_float(hero.position.z) + c));
    EXPECT_EQ(p->velocity.x, f(0.9f * 0.01f + e));
    EXPECT_EQ(p->velocity.y, f(0.9f * -0.02f + g1));
    EXPECT_EQ(p->velocity.z, f(0.9f * 0.0f + g));
    EXPECT_EQ(hero.state_sound_requests, (std::vector<StateSoundRequest>{{1, 6}}));
    EXPECT_EQ(hero.held_voice, 0);
}

TEST(SinkingFloor, OnLevelFifteenItPlaysItsOwnSoundAndDrawsNothing) {
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    hero.state = 49;
    hero.level = 15;
    const uint32_t seed = rig.seed;
    floor_surface_motion(hero, rig.args());
    EXPECT_EQ(rig.seed, seed);
    EXPECT_TRUE(hero.effect_requests.empty());
    EXPECT_EQ(hero.state_sound_requests, (std::vector<StateSoundRequest>{{1, 29}}));
    floor_surface_motion(hero, rig.args());
    EXPECT_EQ(hero.state_sound_requests.size(), 1u);  // requested once
}

TEST(SinkingFloor, SinksAndTurnsWithThePull) {
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    hero.state = 49;
    hero.level = 15;
    hero.extra_displacement = {f(0.0f), f(0.05f), f(0.0f), f(0.0f)};
    hero.frame_displacement = {f(0.0f), f(0.0f), f(-0.5f), f(0.0f)};
    floor_surface_motion(hero, rig.args());
    EXPECT_FLOAT_EQ(as_float(hero.target_heading), 1.5707964f);
    EXPECT_GT(as_float(hero.rotation.z), 0.0f);
    EXPECT_FLOAT_EQ(as_float(hero.velocity.z), -0.5f - 0.013888889f);
    struct Case {
        uint32_t dz;
        uint32_t vz;
    };
    const Case cases[] = {
        {f(0.01f).bits, f(-0.011111111f).bits},  // at least 1/90 down
        {0xFF800000u, 0xFF7FFFFFu},              // an infinity downward: the largest negative float
        {0x7F800001u, f(-0.011111111f).bits},    // a NaN upward
    };
    for (const Case& c : cases) {
        hero.frame_displacement.z = Ps2Float::from_bits(c.dz);
        floor_surface_motion(hero, rig.args());
        EXPECT_EQ(hero.velocity.z, Ps2Float::from_bits(c.vz)) << std::hex << c.dz;
    }
}

// The struggle: the yaw's turn o this frame gives the lean l = 9 o, or
// 0.20943952 once o passes 0.023271058; the first spring gets 3.5 l and
// 2.1 l as its x and z impulses.
TEST(SinkingFloor, TheLeanFollowsTheTurnOfTheFrame) {
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    hero.state = 49;
    hero.level = 15;
    hero.extra_displacement = {f(0.0f), f(-0.3f), f(0.0f), f(0.0f)};
    int small = 0, large = 0;
    for (int frame = 0; frame < 40; ++frame) {
        const Ps2Float before = hero.rotation.z;
        const float roll0 = as_float(hero.rotation.x), roll_speed0 = as_float(hero.sink_roll_speed);
        floor_surface_motion(hero, rig.args());
        Ps2Float o = formats::ps2_abs(formats::ps2_sub(hero.rotation.z, before));
        if (!(o < ps2::kPi)) o = formats::ps2_sub(formats::ps2_add(ps2::kPi, ps2::kPi), o);
        const float turn = as_float(o);
        const float l = turn > 0.023271058f ? 0.20943952f : 9.0f * turn;
        (turn > 0.023271058f ? large : small) += turn > 0.0f ? 1 : 0;
        EXPECT_EQ(hero.spring_bank[1].angle_impulse[0], f(3.5f * l)) << frame;
        EXPECT_EQ(hero.spring_bank[1].angle_impulse[2], f(2.1f * l)) << frame;
        // The roll turns toward half the lean: its speed gains 0.007 of the
        // difference and loses 0.17 of itself, at most 0.020362174 and at
        // most the difference; within a hundredth of that limit it snaps.
        const float target = 0.5f * l, delta = target - roll0;
        const float limit = std::min(0.020362174f, std::fabs(delta));
        const float speed = std::clamp(roll_speed0 + 0.007f * delta - 0.17f * roll_speed0, -limit, limit);
        const bool snaps = std::fabs(target - (roll0 + speed)) < 0.020362174f * 0.01f;
        EXPECT_NEAR(as_float(hero.rotation.x), snaps ? target : roll0 + speed, 2e-6f) << frame;
    }
    EXPECT_GT(small, 0);
    EXPECT_GT(large, 0);
}

TEST(SinkingFloor, LetGoReturnsToIdle) {
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    ASSERT_TRUE(hero_set_state(hero, rig.args(), 49, true));
    EXPECT_EQ(hero.state_kind, 16u);
    EXPECT_EQ(rig.anim.state.target_seq, 100);
    hero.held_voice = 7;
    hero.surface_flags[0] = 1;  // still sinking
    floor_surface_step(hero, rig.args());
    EXPECT_EQ(hero.state, 49u);
    hero.surface_flags[0] = 0;
    hero.extra_displacement_applied = {f(0.01f), f(0.0f), f(0.0f), f(0.0f)};
    floor_surface_step(hero, rig.args());
    EXPECT_EQ(hero.state, 0u);
    EXPECT_EQ(hero.held_voice, -1);
    EXPECT_EQ(hero.push_velocity, hero.extra_displacement_applied);
    EXPECT_EQ(hero.state_sound_requests.back(), (StateSoundRequest{2, 7}));
}

// ---- The sinking liquid -----------------------------------------------------------------

TEST(SinkingLiquid, EscapeCountOnEntry) {
    struct Case {
        uint32_t prev, prev_prev, prev_kind;
        int32_t count;  // from 1
    };
    const Case cases[] = {
        {105, 0, 4, 2},   // straight back from the jump out
        {6, 105, 2, 2},   // through a fall
        {7, 105, 4, 0},   // through a jump
        {6, 105, 0, 0},   // through a state of kind 0
        {2, 0, 1, 0},     // any other way in
    };
    for (const Case& c : cases) {
        HeroRig rig;
        HeroRecord& hero = rig.hero;
        hero.sink_escape_count = 1;
        hero.prev_state = c.prev;
        hero.prev_prev_state = c.prev_prev;
        hero.prev_state_kind = c.prev_kind;
        hero.target_speed = f(0.3f);
        EXPECT_EQ(floor_surface_enter(hero, rig.args(), 104, true, 0), EnterOutcome::Done);
        EXPECT_EQ(hero.sink_escape_count, c.count) << c.prev << " " << c.prev_prev;
        EXPECT_EQ(hero.state_kind, 25u);
        EXPECT_EQ(hero.state_fx_code, 104u);
        EXPECT_EQ(hero.target_speed, f(0.0f));
        EXPECT_EQ(hero.state_sound_requests, (std::vector<StateSoundRequest>{{0, 9}}));
    }
}

// A hero in the liquid, Cross pressed on the frame `frames`.
struct Liquid {
    HeroRig rig;
    explicit Liquid(int32_t count, int32_t frames) {
        HeroRecord& hero = rig.hero;
        hero.state = 104;
        hero.state_kind = 25;
        hero.sink_escape_count = count;
        hero.state_frames = frames;
        hero.liquid_surface_height = f(as_float(hero.position.z) + 0.5f);
        press_cross(rig.pad);
    }
};

TEST(SinkingLiquid, EscapesFromFramesSixteenAndFortyOne) {
    struct Case {
        int32_t count, frames;
        bool escapes;
    };
    const Case cases[] = {{0, 15, false}, {0, 16, true}, {1, 40, false}, {1, 41, true},
                          {2, 100, false}, {2, 170, false}};
    for (const Case& c : cases) {
        Liquid l(c.count, c.frames);
        floor_surface_step(l.rig.hero, l.rig.args());
        EXPECT_EQ(l.rig.hero.state, c.escapes ? 105u : 104u) << c.count << " " << c.frames;
        EXPECT_EQ(l.rig.hero.position_invalid, 0);
    }
}

TEST(SinkingLiquid, TheJumpOutClearsTheDepth) {
    Liquid l(0, 20);
    l.rig.hero.liquid_surface_height = f(as_float(l.rig.hero.position.z) + 0.75f);
    floor_surface_step(l.rig.hero, l.rig.args());
    ASSERT_EQ(l.rig.hero.state, 105u);
    EXPECT_EQ(l.rig.hero.state_kind, 25u);
    EXPECT_EQ(l.rig.hero.jump_height, f(0.75f + 1.7f));
    EXPECT_EQ(l.rig.hero.jump_max_height, f(0.75f + 1.75f));
    EXPECT_EQ(l.rig.hero.jump_hold_steps, 19);
    EXPECT_EQ(l.rig.anim.state.target_seq, 7);
    EXPECT_EQ(l.rig.hero.state_sound_requests.back(), (StateSoundRequest{0, 10}));
}

// The jump out (105) and the sinking floor (123) start their sequences with
// their own blends; on level 15 the sinking floor also burns (its flames
// draw from the seed).
TEST(SinkingLiquid, TheJumpOutAndTheSinkingFloorStartTheirSequences) {
    struct Case {
        uint32_t state, level;
        float blend;
        uint8_t sequence;
        bool flames;
    };
    for (const Case& c : {Case{105, 3, 5.0f, 7, false}, Case{123, 3, 8.0f, 113, false},
                          Case{123, 15, 8.0f, 113, true}}) {
        HeroTickContext ctx;
        CallLog log;
        RecordingHeroAnim anim = live_hero_anim(&log);
        uint32_t seed = 5;
        HeroRecord h;
        h.level = c.level;
        h.state = c.state;
        h.position.z = f(10.0f);
        h.liquid_surface_height = f(10.5f);
        HeroFrameArgs args{&ctx, &anim, &seed, nullptr};
        EXPECT_EQ(floor_surface_enter(h, args, c.state, true, 0), EnterOutcome::Done);
        std::string started;
        for (const std::string& line : log.calls())
            if (line.rfind("anim.start", 0) == 0) started = line;
        EXPECT_EQ(started, call("anim.start", f(c.blend), c.sequence, 0)) << c.state << " " << c.level;
        if (c.state == 123) {
            EXPECT_EQ(seed != 5, c.flames) << c.level;
        }
    }
}

// The jump out goes on as a jump: its step is the jump's, which takes a
// grind request.
TEST(SinkingLiquid, TheJumpOutStepsAsAJump) {
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    hero.state = 105;
    hero.state_kind = 25;
    hero.state_frames = 3;
    hero.grind_request = 1;
    floor_surface_step(hero, rig.args());
    EXPECT_NE(hero.state, 105u);
}

TEST(SinkingLiquid, AJumpBlockUndoesTheJumpOut) {
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    hero.jump_block = 1;
    hero.state = 105;
    hero.prev_state = 104;
    hero.prev_state_frames = 33;
    hero.state_frames = 0;
    EXPECT_EQ(floor_surface_enter(hero, rig.args(), 105, true, 4), EnterOutcome::Abort);
    EXPECT_EQ(hero.state, 104u);
    EXPECT_EQ(hero.state_frames, 33);
    EXPECT_EQ(hero.state_phase, 4u);
    EXPECT_TRUE(hero.state_sound_requests.empty());
}

TEST(SinkingLiquid, Death) {
    struct Case {
        uint32_t state;
        int32_t frames;
        float depth;  // below the surface
        bool press;
        bool dies;
    };
    const Case cases[] = {
        {104, 170, 1.0f, false, false}, {104, 171, 1.0f, false, true}, {104, 20, 1.21f, false, true},
        {104, 20, 1.21f, true, true},  // the escape and the death in one frame
        {123, 150, 0.5f, false, false}, {123, 151, 0.5f, false, true},
    };
    for (const Case& c : cases) {
        Liquid l(0, c.frames);
        HeroRecord& hero = l.rig.hero;
        hero.state = c.state;
        if (!c.press) l.rig.pad.pressed_history = {};
        hero.liquid_surface_height = f(as_float(hero.position.z) + c.depth);
        hero.last_hit = HitRecord{1, 0, {}, 321, 7};
        floor_surface_step(hero, l.rig.args());
        EXPECT_EQ(hero.position_invalid, c.dies ? 1 : 0) << c.state << " " << c.frames;
        ASSERT_EQ(hero.hero_events.size(), c.dies ? 1u : 0u);
        if (c.dies) {
            EXPECT_EQ(hero.hero_events[0], (HeroEvent{1, 321, 1, 7}));
            floor_surface_step(hero, l.rig.args());
            EXPECT_EQ(hero.hero_events.size(), 1u);  // once
        }
        if (c.press) {
            EXPECT_EQ(hero.state, 105u);
        }
    }
}

TEST(SinkingLiquid, SinksQuicklyThenSlowly) {
    struct Case {
        int32_t count;
        float depth;
        float vz;
    };
    const Case cases[] = {{0, 0.5f, -0.016666668f}, {0, 0.51f, -0.0041666669f}, {1, 1.0f, -0.016666668f},
                          {1, 1.1f, -0.0041666669f}};
    for (const Case& c : cases) {
        Liquid l(c.count, 0);
        l.rig.hero.liquid_surface_height = f(as_float(l.rig.hero.position.z) + c.depth);
        ASSERT_TRUE(floor_surface_motion(l.rig.hero, l.rig.args()));
        EXPECT_EQ(l.rig.hero.velocity, (Ps2Vec{f(0.0f), f(0.0f), f(c.vz), f(0.0f)})) << c.depth;
    }
}

}  // namespace
}  // namespace qz::game::test

namespace qz::game::test {
namespace {

// A pool of sinking liquid: its surface (surface 3) at z 10 over x and y
// 96..112, its floor 3 below.
formats::LevelCollision sinking_pool_level() {
    LevelBuilder b;
    b.floor(24, 27, 24, 27, 10.0, 3);
    b.floor(24, 27, 24, 27, 7.0, room::kPlain);
    return b.build();
}

struct PoolTick {
    uint32_t state;
    int32_t frames;       // before the tick
    int32_t escape_count;
    float z;
    uint8_t invalid;
    size_t events;
};

struct PoolRun {
    std::vector<uint64_t> digests;
    std::vector<PoolTick> ticks;
};

// The hero drops into the pool on level 2 (whose liquid the hero sinks into)
// with Cross pressed every other tick: 300 ticks, one digest a tick.
PoolRun pool_run() {
    HeroRig rig(sinking_pool_level(), Ps2Vec{f(104.0f), f(104.0f), f(10.6f), {}}, 99);
    rig.hero.level = 2;
    PoolRun out;
    for (int t = 0; t < 300; ++t) {
        const int32_t frames = rig.hero.state_frames;
        rig.step(pad_stick(0.0f, 0.0f, t % 2 == 0 ? pad::kCross : 0));
        Digest d;
        digest_fields(d, rig);
        out.digests.push_back(d.finish());
        out.ticks.push_back({rig.hero.state, frames, rig.hero.sink_escape_count, as_float(rig.hero.position.z),
                             rig.hero.position_invalid, rig.hero.hero_events.size()});
    }
    return out;
}

// Into the liquid, out at its 16th frame, back in (counted), out again at
// the 41st, back in a third time with no way out, and under 1.2 below the
// surface the death, reported once.
TEST(SinkingLiquidRun, EscapesThenDeath) {
    const PoolRun first = pool_run();
    const PoolRun second = pool_run();
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_TRUE(test::matches_golden(kPoolRunGoldens, "SinkingLiquidRun.EscapesThenDeath", first.digests));

    const std::vector<PoolTick>& t = first.ticks;
    ASSERT_EQ(t[0].state, 104u);
    std::vector<std::pair<int32_t, int32_t>> escapes;  // {the frame in 104, the count}
    for (size_t i = 1; i < t.size(); ++i)
        if (t[i].state == 105 && t[i - 1].state == 104) escapes.emplace_back(t[i].frames + 1, t[i - 1].escape_count);
    EXPECT_EQ(escapes, (std::vector<std::pair<int32_t, int32_t>>{{16, 0}, {41, 1}}));
    size_t death = t.size();
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].invalid != 0) {
            death = i;
            break;
        }
    ASSERT_LT(death, t.size());
    EXPECT_EQ(t[death].state, 104u);
    EXPECT_EQ(t[death].escape_count, 2);
    EXPECT_LT(t[death].z, 10.0f - 1.2f);
    EXPECT_GE(t[death - 1].z, 10.0f - 1.2f);
    EXPECT_EQ(t.back().events, 1u);
}

}  // namespace
}  // namespace qz::game::test

namespace qz::game::test {
namespace {

// Each jump out really leaves the liquid: not caught on the next tick, it
// rises above the surface and is caught only on the way down, straight from
// the jump (so the next stay counts as a failed escape).
TEST(SinkingLiquidRun, TheJumpOutLeavesTheLiquidBeforeFallingBackIn) {
    const PoolRun run = pool_run();
    const std::vector<PoolTick>& t = run.ticks;
    size_t escapes = 0;
    for (size_t i = 1; i < t.size(); ++i) {
        if (t[i].state != 105 || t[i - 1].state != 104) continue;
        ++escapes;
        size_t back = i;
        float top = t[i].z;
        while (back < t.size() && t[back].state != 104) top = std::max(top, t[back++].z);
        ASSERT_LT(back, t.size());
        EXPECT_GT(back - i, 20u) << "escape at tick " << i;
        EXPECT_GT(top, 10.0f + 1.0f) << "escape at tick " << i;
        EXPECT_EQ(t[back - 1].state, 105u) << "escape at tick " << i;
        EXPECT_EQ(t[back].escape_count, t[i - 1].escape_count + 1) << "escape at tick " << i;
    }
    EXPECT_EQ(escapes, 2u);
}

}  // namespace
}  // namespace qz::game::test
