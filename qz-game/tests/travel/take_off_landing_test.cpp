// Take-off and landing: the skip rule, the class effects on the hero, the
// class-10 actor, the ship and the hero prop, the end of the scene, the
// hero's placement after a landing and the ship's exhaust puffs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/travel/space/space_actors.hpp"
#include "qz-game/src/travel/space/space_scenes.hpp"
#include "qz-game/src/travel/space/space_starters.hpp"
#include "qz-game/src/travel/space/space_step.hpp"
#include "qz-game/src/travel/ship/ship.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/scene_actor_fakes.hpp"
#include "qz-game/tests/support/ship_shadow_fakes.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// The static mobys take slots in the order of the static_moby calls in ToLRig, starting at 1. A
// static moby added ahead of them would shift both constants and every check that reads these
// slots.
constexpr uint64_t kOriginSlot = 1;  // the parked ship (class 74)
constexpr uint64_t kFlaggedSlot = 2;  // a class-203 moby

// A scene of `end` ticks in chunks of 96 keys; actors of classes 0, 10 and
// 533 (the ship of the current variant), each animated by the small class's
// sequence.
SharedScene tol_scene(int16_t end, std::vector<uint32_t> classes = {0, 10, 533}) {
    auto scene = std::make_shared<formats::CutScene>();
    const formats::MobyBindPose animated = test::encoded_class_data();
    // One chunk more than the full ones, so that the chunk holding tick `end` itself exists: 600 /
    // 96 = 6 gives chunks 0 to 6, and 40 gives a single chunk.
    const int chunks = end / 96 + 1;
    for (int c = 0; c < chunks; ++c) {
        formats::SceneChunk chunk;
        // Each chunk carries the end of the whole scene, not its own last tick, so the end reads
        // the same whichever chunk is loaded.
        chunk.end_tick = end;
        for (int k = 0; k < 96; ++k) {
            formats::SceneCameraFrame key;
            key.x = f(static_cast<float>(k));
            key.y = f(static_cast<float>(c));
            key.rot_z = f(0.01f * static_cast<float>(k));
            key.value = f(0.7f).bits;
            chunk.cameras.push_back(key);
        }
        for (uint32_t cls : classes) {
            formats::SceneActor a;
            a.class_id = cls;
            a.sequence = *animated.sequences.at(0);
            // The second word is the class number modulo 7, which sets the actors apart: 0 for
            // class 0, 3 for class 10, 1 for class 533, 5 for 530 and 2 for 534.
            for (int k = 0; k < 48; ++k)
                a.track.push_back({f(static_cast<float>(k) * 0.5f).bits, f(static_cast<float>(cls % 7)).bits,
                                   f(1.0f + 0.01f * static_cast<float>(k)).bits, 0});
            chunk.actors.push_back(a);
        }
        scene->chunks.push_back(chunk);
    }
    return scene;
}

// A scene already running: the constructor spawns the cast of chunk 0 and skips the starter and
// its fade, so a test can set the tick, fade or words it needs and then call step. The contexts
// point into the rig's own level, fakes and particles, so none may outlive it.
struct ToLRig {
    test::SyntheticLevel level =
        test::SyntheticLevelBuilder().static_moby(74, {f(30), f(40), f(2), f(1)}).static_moby(203).dynamic_slots(12).build();
    SpaceTravel travel;
    test::RecordingSceneActorManips manips;
    test::RecordingShipShadows shadows;
    test::MobyRunRig fakes;
    ParticleSystem particles = particle_system_new(std::nullopt, {});

    // The ship number picks the ship's class when the cast is loaded: the scene's actor 533
    // becomes 531 for number 0 and stays 533 for the default 2. It therefore has to be set before
    // load_space_chunk below.
    ToLRig(uint32_t kind, int16_t end, uint32_t ship_number = 2, uint32_t level_number = 1) {
        GameState& g = level.play->game;
        g.current_level = level_number;
        g.ship.ship_number = ship_number;
        g.ship.present = 1;
        g.ship.slot = kOriginSlot;
        MobyRecord& origin = level.play->tick.mobys[kOriginSlot];
        // Elements 0, 5 and 10 are the diagonal of a matrix stored in rows of four, which leaves
        // the parked ship's axes unrotated.
        for (size_t r = 0; r < 3; ++r) origin.matrix[5 * r] = f(1.0f);
        origin.rotation.z = f(0.5f);
        // Bits 0x1 and 0x80 are set here only so that the end of a scene has something to clear;
        // without them the flag checks of TheEndRemovesTheCastAndClearsTheSceneFlags would pass on
        // untouched mobys.
        origin.flags |= 0x1;
        level.play->tick.mobys[kOriginSlot].flags |= 0x80;
        level.play->tick.mobys[kFlaggedSlot].flags |= 0x80;
        // Only classes 0 and 10 have data. The ship and the prop class 1289 have none unless a
        // test adds it, which is how the hero prop test covers both cases.
        level.classes->data[0] = test::encoded_class_data();
        level.classes->data[10] = test::encoded_class_data();
        travel.scene = tol_scene(end);
        travel.kind = kind;
        travel.mode = space_mode::kRunning;
        travel.fade = ps2::kZero;
        ServicesContext ctx = context(0);
        load_space_chunk(travel, ctx, 0);
    }
    ServicesContext context(uint64_t frame) {
        ServicesContext ctx = services_context_new(level.play->tick.mobys, level.play->tick.hero, level.play->tick.seed,
                                                   *level.classes, level.play->game, frame);
        fakes.install(ctx, &particles);
        return ctx;
    }
    // Calls the take-off and landing step directly, past space_travel_step, so a sequence in the
    // fading mode doesn't count its fade here. Tests that need the fade build a SpaceScenes and go
    // through space_travel_step.
    SpaceTravelFrame step(uint64_t frame, uint32_t pad = 0) {
        ServicesContext ctx = context(frame);
        SpaceTravelFrame out;
        take_off_landing_step(travel, ctx, pad, out, manips, shadows);
        level.play->game.deferred.calls.clear();  // as the drain after each tick
        return out;
    }
    // `at` throws once the slots are gone, and a scene's end empties them, so the cast has to be
    // noted before the last tick.
    uint64_t actor_moby(size_t i) const { return travel.actor_slots.at(i).moby; }
    const MobyRecord& moby(uint64_t slot) const { return level.play->tick.mobys[slot]; }
    SpaceSceneWords& words() { return level.play->game.space_scene; }
    uint8_t layer(uint64_t slot) const {
        return level.play->tick.mobys[slot].scene_layer;
    }
};

// Each case sets the tick before the step, which adds one before the rule is applied. A take-off
// can be skipped by the pad on ticks 31 to 527, a landing of 600 ticks up to 569. The byte skips
// at any tick and through any fade, while the pad waits until the fade has reached 0.
TEST(TakeOffLanding, TheSkipRule) {
    struct Case {
        const char* what;
        uint32_t kind;
        int32_t tick;  // before the step
        // The fade drops before the pad is looked at: 0.125 reaches 0 within the step and allows
        // the skip, 0.25 doesn't.
        float fade;
        uint32_t pad;
        uint8_t byte;
        bool skipped;
    };
    const Case cases[] = {
        {"take-off: tick 30 is too early", space_kind::kTakeOff, 29, 0.0f, 0x10, 0, false},
        {"take-off: tick 31", space_kind::kTakeOff, 30, 0.0f, 0x10, 0, true},
        {"take-off: the other button", space_kind::kTakeOff, 30, 0.0f, 0x40, 0, true},
        {"take-off: no skip button", space_kind::kTakeOff, 30, 0.0f, 0x20 | 0x800, 0, false},
        {"take-off: still fading", space_kind::kTakeOff, 100, 0.25f, 0x10, 0, false},
        {"take-off: faded out this tick", space_kind::kTakeOff, 100, 0.125f, 0x10, 0, true},
        {"take-off: tick 528 is too late", space_kind::kTakeOff, 527, 0.0f, 0x10, 0, false},
        {"take-off: tick 527", space_kind::kTakeOff, 526, 0.0f, 0x10, 0, true},
        {"take-off: the byte at any time", space_kind::kTakeOff, 3, 1.0f, 0, 1, true},
        {"landing: E - 30 is too late", space_kind::kLanding, 569, 0.0f, 0x10, 0, false},
        {"landing: E - 31", space_kind::kLanding, 568, 0.0f, 0x10, 0, true},
        {"landing: the byte", space_kind::kLanding, 5, 1.0f, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToLRig rig(c.kind, 600);
        rig.travel.tick = c.tick;
        // The frame within the chunk has to agree with the tick, since chunks are 96 keys long:
        // tick 526 is frame 46 of its chunk.
        rig.travel.chunk_frame = c.tick % 96;
        rig.travel.fade = f(c.fade);
        rig.words().skip = c.byte;
        const SpaceTravelFrame frame = rig.step(1, c.pad);
        // A scene that ends also sends {3, 0} first. The cases that expect no skip stay below tick
        // 600, so there the request can only come from a skip.
        const bool saw_skip = !frame.requests.empty() && frame.requests.front() == SpaceRequest{3, 0};
        EXPECT_EQ(saw_skip, c.skipped);
        if (!c.skipped) {
            EXPECT_EQ(rig.travel.tick, c.tick + 1);
            EXPECT_EQ(frame.outcome, space_outcome::kNone);
        }
    }
}

// The skip doesn't jump straight into the later part: it moves the state to tick 558 at once but
// shows the old picture through a four-tick fade, so the state and the returned frame disagree on
// purpose during that time.
TEST(TakeOffLanding, APadSkipOfATakeOffFadesFourTicksAndResumesAtTick558) {
    ToLRig rig(space_kind::kTakeOff, 600);
    rig.travel.tick = 199;
    rig.travel.chunk_frame = 199 % 96;
    rig.travel.camera.cut = 0;
    // Two draws where the cast has three actors: a frame with two can only hold the list kept in
    // the state, a frame with three was placed anew.
    rig.travel.actor_draws.resize(2);
    const SpaceTravelFrame first = rig.step(1, 0x10);
    EXPECT_EQ(first.requests, (std::vector<SpaceRequest>{{3, 0}}));
    // The first of four fade steps is already in the returned frame, 1 / 4 = 0.25, while the
    // state's own fade is 1.
    EXPECT_EQ(first.fade, 0.25f);
    EXPECT_EQ(first.camera.cut, 0) << "the state's camera";
    EXPECT_EQ(first.actor_draws.size(), 2u) << "the state's draw list";
    EXPECT_EQ(rig.travel.tick, 558);
    EXPECT_EQ(rig.travel.chunk, 5u);
    // Tick 558 lies in chunk 5, which starts at 480, so the frame is 78.
    EXPECT_EQ(rig.travel.chunk_frame, 558 - 5 * 96);
    EXPECT_EQ(rig.travel.fade, ps2::kOne);
    EXPECT_EQ(rig.travel.mode, space_mode::kFading);
    EXPECT_EQ(rig.travel.fade_length, 4u);
    EXPECT_EQ(rig.travel.fade_step, 1u);
    EXPECT_EQ(rig.travel.after_fade, 1);

    GameShipShadows shadows;
    SpaceScenes scenes(rig.manips, shadows);
    std::vector<SpaceTravelFrame> frames;
    // Steps 2 to 4 finish the fade begun by the skip, steps 5 and 6 play ticks 559 and 560. The
    // button stays down throughout, which shows that a tick past the window isn't skipped a second
    // time.
    for (uint64_t t = 2; t <= 6; ++t) {
        ServicesContext ctx = rig.context(t);
        frames.push_back(space_travel_step(rig.travel, ctx, 0x10, 0, scenes));
    }
    EXPECT_EQ(rig.travel.mode, space_mode::kRunning);
    EXPECT_TRUE(frames[0].actor_draws.size() == 2u && frames[2].actor_draws.size() == 2u) << "three fading ticks";
    EXPECT_EQ(frames[3].actor_draws.size(), 3u) << "running again";
    EXPECT_EQ(frames[3].actor_draws[0].chunk, 5u);
    EXPECT_EQ(rig.travel.tick, 560) << "558 then two running ticks; no second skip after 528";
}

TEST(TakeOffLanding, AByteSkipOfATakeOffPlaysOnInTheSameTick) {
    ToLRig rig(space_kind::kTakeOff, 600);
    // Unlike the pad, the byte brings no fade: the scene is in chunk 5 and draws its actors within
    // this very step. The step also clears the byte, since a byte left set would ask for the skip
    // again on the next tick.
    rig.words().skip = 1;
    const SpaceTravelFrame frame = rig.step(1);
    EXPECT_EQ(rig.words().skip, 0);
    EXPECT_EQ(rig.travel.mode, space_mode::kRunning);
    EXPECT_EQ(frame.requests, (std::vector<SpaceRequest>{{3, 0}}));
    ASSERT_EQ(frame.actor_draws.size(), 3u);
    EXPECT_EQ(frame.actor_draws[0].chunk, 5u);
    EXPECT_EQ(frame.camera.cut, 0);
}

TEST(TakeOffLanding, ALandingSkippedByThePadEndsInTheSameTick) {
    ToLRig rig(space_kind::kLanding, 600);
    rig.words().level_state = 6;
    rig.travel.tick = 100;
    rig.travel.chunk_frame = 100 - 96;
    rig.travel.chunk = 1;
    const SpaceTravelFrame frame = rig.step(1, 0x40);
    // The first {3, 0} belongs to the skip. The second, with {1, 0}, is what a landing sends at
    // its end, so a landing that plays out sends two requests and a skipped one three.
    EXPECT_EQ(frame.requests, (std::vector<SpaceRequest>{{3, 0}, {3, 0}, {1, 0}}));
    EXPECT_EQ(frame.outcome, space_outcome::kLandingEnded);
    EXPECT_EQ(rig.travel.mode, space_mode::kIdle);
    EXPECT_EQ(rig.words().level_state, 0u);
    // The skip moves the tick to the scene's end, 600, which is why the same step can run the end
    // as well.
    EXPECT_EQ(rig.travel.tick, 600);
}

// Everything a scene's end undoes.
TEST(TakeOffLanding, TheEndRemovesTheCastAndClearsTheSceneFlags) {
    for (uint32_t kind : {space_kind::kTakeOff, space_kind::kLanding}) {
        SCOPED_TRACE(kind);
        // A 40-tick scene keeps the run within one chunk, and level 13 adds the hero prop, so the
        // end has four mobys to remove instead of three.
        ToLRig rig(kind, 40, 2, 13);
        // Any value but 0 would do: a landing has to reset it, a take-off has to leave the 6 in
        // place.
        rig.words().level_state = 6;
        // Every list names joint 0, so the prop's joint is 0 whichever of the five is read.
        rig.level.play->game.class_joints[0] = {{0}, {0}, {0}, {0}, {0}};
        std::vector<uint64_t> cast;
        SpaceTravelFrame frame;
        for (uint64_t t = 1; t <= 40; ++t) {
            frame = rig.step(t);
            // Tick 39 is the last on which the slots and the prop can still be read; the step of
            // tick 40 clears them.
            if (t == 39) {
                for (size_t i = 0; i < 3; ++i) cast.push_back(rig.actor_moby(i));
                ASSERT_EQ(rig.travel.hero_prop_present, 1u);
                cast.push_back(rig.travel.hero_prop);
            }
        }
        EXPECT_EQ(frame.outcome, kind == space_kind::kTakeOff ? space_outcome::kTakeOffEnded : space_outcome::kLandingEnded);
        EXPECT_EQ(frame.requests.front(), (SpaceRequest{3, 0}));
        EXPECT_EQ(frame.requests.size(), kind == space_kind::kTakeOff ? 1u : 2u);
        for (uint64_t m : cast) EXPECT_EQ(rig.moby(m).state, moby_state::kRemoved) << m;
        EXPECT_EQ(rig.travel.hero_prop_present, 0u);
        EXPECT_TRUE(rig.travel.actor_slots.empty());
        EXPECT_TRUE(rig.travel.actor_draws.empty());
        EXPECT_EQ(frame.camera.cut, 2);
        EXPECT_EQ(rig.travel.camera.cut, 2);
        EXPECT_EQ(rig.moby(kOriginSlot).flags & 0x81, 0);
        EXPECT_EQ(rig.moby(kFlaggedSlot).flags & 0x80, 0);
        EXPECT_EQ(rig.travel.fade, ps2::kZero);
        EXPECT_EQ(rig.travel.mode, space_mode::kIdle);
        EXPECT_EQ(rig.words().level_state, kind == space_kind::kLanding ? 0u : 6u);
    }
}

TEST(TakeOffLanding, TheShipsTintPulse) {
    struct Case {
        int32_t tick;
        int32_t pulse;
    };
    // cos of -pi, -pi/2, 0 and a step past 0 (host f32).
    const Case cases[] = {{0, 40}, {64, 40}, {16, 120}, {48, 120}, {32, 200}, {96, 200}, {33, 199}, {8, 64}};
    for (const Case& c : cases) {
        // One pulse takes 64 ticks, from 40 up to 200 and back. Tick 8 gives -24 x pi / 32, a
        // cosine of -0.707 and -56.6, which the cast cuts towards zero to -56, hence 64 and not
        // 63. Tick 33 gives 79.6, cut to 79, hence 199.
        const float angle = static_cast<float>((c.tick & 63) - 32) * std::numbers::pi_v<float> / 32.0f;
        EXPECT_EQ(ship_tint_pulse(c.tick), 120 + static_cast<int32_t>(80.0f * std::cos(angle))) << c.tick;
        // The plain numbers stand beside the formula so that an error shared by the formula and
        // the function still shows.
        EXPECT_EQ(ship_tint_pulse(c.tick), c.pulse) << c.tick;
    }
}

// What one scene did, tick by tick. Index and tick are the same number in every vector, so the
// schedule tests can look up a tick directly.
struct ToLTrace {
    std::vector<uint32_t> ship_tint;
    std::vector<uint8_t> hero_layer, ten_layer, ship_level, origin_level;
    std::vector<int16_t> ship_spread;
    std::vector<float> glow;
    std::vector<size_t> puffs;
};

// One scene of 600 ticks, the per-tick effects recorded from tick 1 on.
ToLTrace tol_trace(uint32_t kind, uint32_t ship_number, uint32_t level_number, uint8_t prop_flag) {
    ToLRig rig(kind, 600, ship_number, level_number);
    rig.level.play->tick.hero.prop_flag = prop_flag;
    ToLTrace t;
    // Tick 0 is never stepped, so each vector gets a filler for it; without it every index would
    // be one tick off.
    t.ship_tint.push_back(0);
    t.hero_layer.push_back(0);
    t.ten_layer.push_back(0);
    t.ship_level.push_back(0);
    t.origin_level.push_back(0);
    t.ship_spread.push_back(0);
    t.glow.push_back(0);
    t.puffs.push_back(0);
    for (uint64_t tick = 1; tick < 600; ++tick) {
        // The recorded puffs pile up over the whole run, so a tick's own share is the growth
        // across its step.
        const size_t before = rig.fakes.particles.type02.size();
        rig.step(tick);
        const uint64_t ship = rig.actor_moby(2);
        t.ship_tint.push_back(rig.moby(ship).colour_override);
        t.hero_layer.push_back(rig.layer(rig.actor_moby(0)));
        t.ten_layer.push_back(rig.layer(rig.actor_moby(1)));
        t.ship_level.push_back(rig.moby(ship).effect_byte);
        t.ship_spread.push_back(rig.moby(ship).ship_effect_spread);
        t.origin_level.push_back(rig.moby(kOriginSlot).effect_byte);
        t.glow.push_back(rig.travel.glow.to_host());
        t.puffs.push_back(rig.fakes.particles.type02.size() - before);
    }
    return t;
}

// Packs red into the lowest byte, then green and blue, with the top byte 0: tint(0, 50, 50) is
// 0x323200. A part above 255 would spill into the next one.
uint32_t tint(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

TEST(TakeOffLanding, TheTakeOffsClassEffectsFollowTheirSchedule) {
    const ToLTrace half = tol_trace(space_kind::kTakeOff, 2, 1, 0);  // class 533: half red
    const ToLTrace full = tol_trace(space_kind::kTakeOff, 0, 1, 0);  // class 531
    EXPECT_EQ(half.hero_layer[62], 24);
    EXPECT_EQ(half.hero_layer[63], 0);
    EXPECT_EQ(half.ten_layer[350], 24);
    EXPECT_EQ(half.ten_layer[351], 0);
    // Tick 359 is 39 within its pulse, which gives 181; class 533 shows half of that in red, so
    // its parts are 90, 181 and 181.
    const int32_t p = ship_tint_pulse(359);
    EXPECT_EQ(half.ship_tint[359], tint(static_cast<uint32_t>(p / 2), p, p));
    EXPECT_EQ(full.ship_tint[359], tint(p, p, p));
    // The ramp: (A - 360) x 1.25 up to 255, no red on class 533.
    EXPECT_EQ(half.ship_tint[360], tint(0, 0, 0));
    // 40 ticks into the ramp, 40 x 1.25 = 50. On tick 503 it has come to 143 x 1.25 = 178.75, cut
    // to 178, and from 504 a fixed grey takes over for both classes, red included.
    EXPECT_EQ(half.ship_tint[400], tint(0, 50, 50));
    EXPECT_EQ(full.ship_tint[400], tint(50, 50, 50));
    EXPECT_EQ(full.ship_tint[503], tint(178, 178, 178));
    EXPECT_EQ(full.ship_tint[504], 0xA0A0A0u);
    EXPECT_EQ(half.ship_tint[599], 0xA0A0A0u);
    // The parked ship's effect level from tick 421: (A - 420) x 1.2.
    EXPECT_EQ(full.origin_level[420], 0);
    // The products are cut, not rounded: 1 x 1.2 gives 1, 50 x 1.2 gives 60 and 83 x 1.2 = 99.6
    // gives 99.
    EXPECT_EQ(full.origin_level[421], 1);
    EXPECT_EQ(full.origin_level[470], 60);
    EXPECT_EQ(full.origin_level[503], 99);
    EXPECT_EQ(full.origin_level[550], 99) << "kept after the ramp";
    // The glow rises by 0.025 after tick 464 and falls from 504.
    EXPECT_EQ(full.glow[464], 0.0f);
    // The glow is a running sum, so rounding errors add up and the later checks allow more. Ticks
    // 465 to 503 are 39 rises, 39 x 0.025 = 0.975. At the same rate the fall is over around tick
    // 542, and the exact 0 on tick 599 shows that it stops there instead of going below.
    EXPECT_NEAR(full.glow[465], 0.025f, 1e-7f);
    EXPECT_NEAR(full.glow[503], 0.975f, 1e-5f);
    EXPECT_NEAR(full.glow[504], 0.95f, 1e-5f);
    EXPECT_EQ(full.glow[599], 0.0f);
    for (size_t k = 0; k < full.puffs.size(); ++k) EXPECT_EQ(full.puffs[k], 0u) << "no puffs on a take-off, tick " << k;
}

TEST(TakeOffLanding, TheLandingsClassEffectsFollowTheirSchedule) {
    const ToLTrace half = tol_trace(space_kind::kLanding, 2, 1, 0);
    const ToLTrace full = tol_trace(space_kind::kLanding, 1, 1, 0);
    EXPECT_EQ(half.hero_layer[360], 0);
    EXPECT_EQ(half.hero_layer[361], 24);
    EXPECT_EQ(half.ten_layer[524], 0);
    EXPECT_EQ(half.ten_layer[525], 24);
    // Puffs (two calls of six) before tick 200; the ship's own glow level until 240.
    EXPECT_EQ(full.puffs[199], 12u);
    EXPECT_EQ(full.puffs[200], 0u);
    EXPECT_EQ(full.ship_level[239], 50);
    EXPECT_EQ(full.ship_spread[239], 10);
    // Tick 239 is 47 within its pulse, which gives 127, so class 533 has 63 in red. The pulse runs
    // up to here and the ramp takes over on tick 240 at 120 x 1.25 = 150.
    const int32_t p = ship_tint_pulse(239);
    EXPECT_EQ(half.ship_tint[239], tint(static_cast<uint32_t>(p / 2), p, p));
    // 240 to 360: the ramp down (360 - A) x 1.25; the parked ship's level
    // (300 - A) x 1.5 before 300.
    EXPECT_EQ(full.ship_tint[240], tint(150, 150, 150));
    EXPECT_EQ(half.ship_tint[280], tint(0, 100, 100));
    // 60 x 1.5 = 90 on tick 240; on 299 the last step, 1.5, is cut to 1.
    EXPECT_EQ(full.origin_level[240], 90);
    EXPECT_EQ(full.origin_level[299], 1);
    EXPECT_EQ(full.ship_tint[360], tint(0, 0, 0));
    // Once the ramp has reached 0 on tick 360 the pulse returns without easing in: tick 361 jumps
    // straight to 170.
    const int32_t q = ship_tint_pulse(361);
    EXPECT_EQ(full.ship_tint[361], tint(q, q, q));
    EXPECT_EQ(full.glow[599], 0.0f) << "a landing leaves the glow alone";
}

TEST(TakeOffLanding, OnLevelTenTheHerosLayerStaysZeroWithoutThePropFlag) {
    // Level 10 is checked over the whole trace, not just at tick 62, since the layer has to stay 0
    // at every point of the schedule. With the flag set, tick 62 shows the usual 24 again.
    const ToLTrace plain = tol_trace(space_kind::kTakeOff, 1, 10, 0);
    for (size_t k = 0; k < plain.hero_layer.size(); ++k) EXPECT_EQ(plain.hero_layer[k], 0) << k;
    const ToLTrace prop = tol_trace(space_kind::kTakeOff, 1, 10, 1);
    EXPECT_EQ(prop.hero_layer[62], 24);
}

TEST(TakeOffLanding, TheHeroPropFollowsTheHerosHandOnLevelThirteen) {
    ToLRig rig(space_kind::kTakeOff, 600, 2, 13);
    rig.level.play->game.class_joints[0] = {{0}, {0}, {0}, {0}, {0}};
    // The prop's data and template can be added after the rig is built because the prop isn't one
    // of the scene's actors: the first step spawns it, not the load of the chunk.
    rig.level.classes->data[1289] = test::encoded_class_data();
    MobySpawnTemplate spawn;
    spawn.width_a = 1;
    rig.level.classes->templates[1289] = spawn;
    rig.step(1);
    ASSERT_EQ(rig.travel.hero_prop_present, 1u);
    const uint64_t prop = rig.travel.hero_prop;
    const MobyRecord& p = rig.moby(prop);
    const MobyRecord& hero = rig.moby(rig.actor_moby(0));
    EXPECT_EQ(p.class_id, 1289);
    EXPECT_EQ(p.flags & 0x806, 0x806);
    EXPECT_EQ(p.flags & 0x100, 0) << "set only for the refresh";
    EXPECT_EQ(p.reserved_word, 64);
    // The template above has a width_a of 1, so the 24 must have been written by the step after
    // the spawn.
    EXPECT_EQ(p.template_width_a, 24);
    EXPECT_EQ(p.kept_in_grid, 0);
    EXPECT_EQ(p.colour, hero.colour);
    EXPECT_EQ(p.anim.current_sequence, 255);
    EXPECT_EQ(p.anim.target_sequence, 255);
    // The overrides are indexed by moby slot and the list grows as needed, so its length is
    // checked before the entry is read.
    ASSERT_GT(rig.words().pose_overrides.size(), prop);
    EXPECT_TRUE(rig.words().pose_overrides[prop].has_value());
    // The hand list's joint 0 sits at the hero actor's position.
    EXPECT_EQ(p.position.x, hero.position.x);
    EXPECT_EQ(p.position.y, hero.position.y);
    rig.step(2);
    EXPECT_EQ(rig.travel.hero_prop, prop) << "spawned once";
    // The hero actor has moved along its track by the second tick, so equal positions show that
    // the prop is placed anew each tick and not just when it is spawned.
    EXPECT_EQ(rig.moby(prop).position.x, rig.moby(rig.actor_moby(0)).position.x);

    // Without the prop's class data its override entry is empty.
    ToLRig bare(space_kind::kTakeOff, 600, 2, 13);
    bare.level.play->game.class_joints[0] = {{0}, {0}, {0}, {0}, {0}};
    bare.step(1);
    ASSERT_EQ(bare.travel.hero_prop_present, 1u);
    // The entry for the prop's slot is still made when there is no class data to pose it with; it
    // just holds no pose.
    ASSERT_GT(bare.words().pose_overrides.size(), bare.travel.hero_prop);
    EXPECT_FALSE(bare.words().pose_overrides[bare.travel.hero_prop].has_value());
    // No prop on other levels.
    ToLRig other(space_kind::kTakeOff, 600, 2, 12);
    other.step(1);
    EXPECT_EQ(other.travel.hero_prop_present, 0u);
}

// Only the ship (531 to 533) has them: not its neighbours 530 and 534.
TEST(TakeOffLanding, TheShipPoseShadowAndDeferredCalls) {
    ToLRig rig(space_kind::kTakeOff, 600, 0, 1);
    rig.travel.scene = tol_scene(600, {0, 10, 533, 530, 534});
    // The old slots are dropped so that the load fills the list from the start for five actors:
    // the ship stays at index 2, with 530 and 534 behind it at 3 and 4.
    rig.travel.actor_slots.clear();
    {
        ServicesContext load = rig.context(0);
        load_space_chunk(rig.travel, load, 0);
    }
    ServicesContext ctx = rig.context(1);
    SpaceTravelFrame frame;
    // Called directly and not through rig.step, which clears the deferred calls before they could
    // be checked below.
    take_off_landing_step(rig.travel, ctx, 0, frame, rig.manips, rig.shadows);
    const uint64_t ship = rig.actor_moby(2);
    EXPECT_EQ(rig.moby(ship).class_id, 531);
    EXPECT_EQ(rig.shadows.mobys, std::vector<uint64_t>{ship});
    EXPECT_EQ(rig.manips.applied, std::vector<uint64_t>{rig.actor_moby(0)});
    EXPECT_EQ(rig.manips.pulsed, std::vector<uint64_t>{rig.actor_moby(1)});
    EXPECT_EQ(rig.manips.pulse_had_class, std::vector<bool>{true});
    ASSERT_EQ(rig.level.play->game.deferred.calls.size(), 1u);
    EXPECT_EQ(rig.level.play->game.deferred.calls[0], deferred_call_of(2, ship));
    // The poses are keyed by moby slot. Row 3 of a pose holds its position, so its first element
    // has to match the ship's x.
    ASSERT_EQ(rig.words().ship_joint_poses.count(ship), 1u);
    EXPECT_EQ(rig.words().ship_joint_poses[ship][3][0], rig.moby(ship).position.x);
}

// The game's manipulators on a running tick: the hero actor's head record
// (once, with the flag set), the class-10 actor's colour pulse; only spawned
// pairs reach the actor scaling, so a pair without a moby is never read.
TEST(TakeOffLanding, TheGameManipulatorsReachTheActors) {
    ToLRig rig(space_kind::kTakeOff, 600, 2, 2);
    GameState& g = rig.level.play->game;
    std::vector<uint8_t> hero_map(25, 255);
    // Entry 24 alone is changed from 255 to 0, and the list is 25 long so that this entry exists.
    // The head record expected below depends on it.
    hero_map[24] = 0;
    g.class_map_c[0] = hero_map;
    rig.level.play->tick.hero.head_scale = f(1.25f);
    GameSceneActorManips manips;
    // Two ticks, since one couldn't tell a record made once from a record added on every tick.
    for (uint64_t frame = 1; frame < 3; ++frame) {
        ServicesContext ctx = rig.context(frame);
        SpaceTravelFrame out;
        take_off_landing_step(rig.travel, ctx, 0, out, manips, rig.shadows);
    }
    const MobyRecord& hero_actor = rig.moby(rig.actor_moby(0));
    EXPECT_EQ(hero_actor.manipulator_keys, std::vector<uint32_t>{kHeroHeadKey}) << "once over two ticks";
    EXPECT_EQ(hero_actor.manipulators.at(0).scale[1], f(1.25f));
    EXPECT_EQ(rig.words().manips_done, 1);
    EXPECT_NE(rig.moby(rig.actor_moby(1)).flags & moby_flag::kColourOverride, 0);

    // The class-203 moby is turned into a 1289 so that the scaling has a target. The other two
    // pairs carry slots far beyond the table, which a read of the wrong pair would run into.
    rig.level.play->tick.mobys[kFlaggedSlot].class_id = 1289;
    ServicesContext ctx = rig.context(3);
    const std::vector<std::pair<uint64_t, uint64_t>> pairs = {
        {actor_slot::kNoMoby, 9999}, {actor_slot::kSpawned, kFlaggedSlot}, {actor_slot::kEnd, 9998}};
    manips.apply(ctx, rig.actor_moby(0), pairs);
    EXPECT_EQ(rig.moby(kFlaggedSlot).scale, f(1.25f)) << "no template: 1.0 times the head scale";
}

TEST(TakeOffLanding, TheHeroIsPlacedAfterALandingFromTheSceneReader) {
    struct Case {
        const char* what;
        float z;
        int taken;  // override slots in use before
        uint8_t from_scene;
        uint8_t pending;
        bool placed;
    };
    // The floor is at 0 and the limit 0.3 above it, so 0.25 is placed and 0.31 isn't. With all
    // four override slots taken the hero's placement words are still set, only the override is
    // left out. After a flight the height plays no part, just the pending flag.
    const Case cases[] = {
        {"on the ground", 0.25f, 0, 1, 0, true},
        {"more than 0.3 above", 0.31f, 0, 1, 0, false},
        {"all override slots in use", 0.1f, 4, 1, 0, true},
        {"after a flight, pending", 5.0f, 0, 0, 1, false},
        {"after a flight, nothing pending", 5.0f, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToLRig rig(space_kind::kLanding, 600);
        HeroRecord& hero = rig.level.play->tick.hero;
        hero.position = {f(10), f(20), f(c.z), f(1)};
        hero.rotation.z = f(0.75f);
        hero.rotation_matrix[0] = {f(1), f(0), f(0), f(0)};
        rig.travel.landing_from_scene = c.from_scene;
        rig.words().pending_placement = {c.pending, {f(1), f(2), f(3)}, {f(0), f(0), f(0.5f), f(0)}};
        ServicesContext ctx = rig.context(7);
        // The refresh has to come first: it returns the stored snapshot itself, so the kinds
        // written next are seen by the placement call.
        HeroSnapshot& s = hero_snapshot_refresh(ctx);
        for (int k = 0; k < c.taken; ++k) s.overrides[static_cast<size_t>(k)].kind = 9;
        place_hero_after_landing(rig.travel, ctx);
        const HeroSnapshot after = hero_snapshot(ctx);
        const HeroPlacementWords& words = rig.words().hero_placement;
        EXPECT_EQ(words.flag, c.placed ? 1u : 0u);
        if (c.placed) {
            // Stepped back 0.75 along the first row onto the floorless level's 0.
            EXPECT_EQ(words.point, (std::array<Ps2Float, 3>{f(9.25f), f(20), f(0)}));
            EXPECT_EQ(words.yaw, (std::array<Ps2Float, 2>{f(0.75f), f(0.75f)}));
        }
        const bool override4 = after.overrides[0].kind == 4;
        EXPECT_EQ(override4, c.placed && c.taken == 0);
        if (override4) {
            // The block is raw bytes, so its words are copied out and not read through a cast
            // pointer. Word 0 is x, word 2 the floor height and word 3 the yaw.
            uint32_t w[4];
            std::memcpy(w, after.overrides[0].block.data(), sizeof(w));
            EXPECT_EQ(w[0], f(9.25f).bits);
            EXPECT_EQ(w[2], 0u);
            EXPECT_EQ(w[3], f(0.75f).bits);
            EXPECT_EQ(after.overrides[0].word_arg, 1u);
        }
        EXPECT_EQ(after.overrides[0].kind == flow_override::kPlacement, c.pending != 0);
        if (c.pending) {
            // The pose comes from the pending words, (1, 2, 3), and not from the hero's own
            // position at (10, 20, 5).
            EXPECT_EQ(after.pose_position, (std::array<Ps2Float, 3>{f(1), f(2), f(3)}));
        }
    }
}

// The puffs against a plain model of their draws and points.
TEST(TakeOffLanding, ExhaustPuffsDrawThreeFloatsAndAWordPerPoint) {
    const float points[3][6][3] = {
        {{1.1f, 0, 0.7f}, {2.1f, 0, 0.7f}, {-0.6f, -0.9f, 0.7f}, {-1.6f, -0.9f, 0.7f}, {-0.6f, 0.9f, 0.7f}, {-1.6f, 0.9f, 0.7f}},
        {{2.25f, 0, 1}, {3.5f, 0, 1}, {-0.25f, -1.25f, 1}, {-1.25f, -1.25f, 1}, {-0.25f, 1.25f, 1}, {-1.25f, 1.25f, 1}},
        {{2.66f, 0, 0.8f}, {4.33f, 0, 0.8f}, {-2, -3.2f, 0.8f}, {-2, -1.5f, 0.8f}, {-2, 3.2f, 0.8f}, {-2, 1.5f, 0.8f}}};
    // Variant 7 has no points of its own and uses those of variant 2, the last row of the table.
    for (uint32_t variant : {0u, 1u, 2u, 7u}) {
        SCOPED_TRACE(variant);
        ToLRig rig(space_kind::kLanding, 600, variant);
        const uint64_t ship = rig.actor_moby(2);
        MobyRecord& m = rig.level.play->tick.mobys[ship];
        m.position = {f(5), f(6), f(7), f(1)};
        // A quarter turn about z, not the identity: with the identity, mixed-up rows and columns
        // would give the same points and go unnoticed.
        m.matrix = {};
        m.matrix[1] = f(1);   // row 0: +y
        m.matrix[4] = f(-1);  // row 1: -x
        m.matrix[10] = f(1);  // row 2: +z
        // The model draws from its own copy, taken before the call. Its draws must keep the order
        // of the real ones, the recording spawn's included; the comparison after the loop then
        // shows that their number agrees too.
        uint32_t seed = rig.level.play->tick.seed;
        ServicesContext ctx = rig.context(1);
        ship_exhaust_puffs(ctx, f(-0.05f), ship);
        const auto& got = rig.fakes.particles.type02;
        ASSERT_EQ(got.size(), 6u);
        for (size_t k = 0; k < 6; ++k) {
            const float a = rand_float_host(seed, -1.0f / 60.0f, 1.0f / 60.0f);
            const float b = rand_float_host(seed, -1.0f / 60.0f, 1.0f / 60.0f);
            const float h = rand_float_host(seed, -1.0f / 240.0f, 1.0f / 240.0f);
            const int32_t d = static_cast<int32_t>(rand_field15(rand_next(seed))) % 4;
            ps2_rand_float(seed, ps2::kZero, f(255.0f));  // the recording spawn's own draw
            EXPECT_EQ(got[k].velocity[0], f(a));
            EXPECT_EQ(got[k].velocity[1], f(b));
            // Added as console floats after the conversion, as rounding the host sum afterwards
            // could differ in the last bit.
            EXPECT_EQ(got[k].velocity[2], f(h) + f(-0.05f));
            EXPECT_EQ(got[k].end_velocity, got[k].velocity);
            EXPECT_EQ(got[k].start_size, f(0.4f));
            EXPECT_EQ(got[k].end_size, f(0.6f));
            EXPECT_EQ(got[k].start_colour, 0x24c0c0c0u);
            EXPECT_EQ(got[k].end_colour, 0x14c0c0c0u);
            EXPECT_EQ(got[k].time_a, 4);
            EXPECT_EQ(got[k].time_b, 4);
            // The remainder d is 0 to 3, so this time runs from 4 to 7.
            EXPECT_EQ(got[k].time_c, 4 + d);
            EXPECT_EQ(got[k].options, -1);
            EXPECT_EQ(got[k].position.w, f(1));
            // Row 0 along +y, row 1 along -x, row 2 along +z.
            const float(&point)[3] = points[std::min(variant, 2u)][k];
            // For variant 0, puff 2 has the point (-0.6, -0.9, 0.7) and lands at x = 5 + 0.9, y =
            // 6 - 0.6 and z = 7 + 0.7.
            EXPECT_EQ(got[k].position.x, f(5) - f(point[1])) << k;
            EXPECT_EQ(got[k].position.y, f(6) + f(point[0])) << k;
            EXPECT_EQ(got[k].position.z, f(7) + f(point[2])) << k;
        }
        EXPECT_EQ(rig.level.play->tick.seed, seed);
    }
}

TEST(TakeOffLandingDeathTest, ExhaustPuffsStopOnAZeroFourTickCount) {
    ToLRig rig(space_kind::kLanding, 600);
    rig.level.play->game.frame_time_factor = f(0.1f);  // s(4) = int(0.5 + 0.4) = 0
    ServicesContext ctx = rig.context(1);
    // The call runs in a child process, so the stop doesn't end the test program. The brackets are
    // escaped because the message is matched as a regular expression.
    EXPECT_DEATH(ship_exhaust_puffs(ctx, f(0.0f), rig.actor_moby(2)), "randi\\(0\\): division by zero");
}

// Headless: a take-off started as the player leaves the planet and a landing
// started by the scene reader, each tick's state, frame, seed and cast
// digested; two runs identical. With `game_manips` the scenes run the game's
// manipulators (the head switch on, joint maps for the hero and class 10)
// and the actors' marks are digested too.
std::vector<uint64_t> tol_run(uint32_t kind, int16_t end, uint64_t ticks, uint64_t press, bool game_manips = false) {
    ToLRig rig(kind, end, 1, 13);
    GameSceneActorManips game;
    // The two manipulator types are unrelated siblings, so one side needs the cast to their common
    // base before the conditional can yield a reference.
    SceneActorManips& manips = game_manips ? static_cast<SceneActorManips&>(game) : rig.manips;
    if (game_manips) {
        GameState& g = rig.level.play->game;
        std::vector<uint8_t> hero_map(25, 255);
        hero_map[24] = 0;
        g.class_map_c[0] = hero_map;
        g.class_map_c[10] = {255, 0, 0};
        g.option_bytes[0] = 1;
        rig.level.play->tick.hero.head_scale = f(1.5f);
        rig.level.play->tick.hero.second_head_scale = f(1.25f);
    }
    rig.level.play->game.class_joints[0] = {{0}, {0}, {0}, {0}, {0}};
    rig.level.classes->data[1289] = test::encoded_class_data();
    // A height of 0.2 is within the 0.3 that the placement after a landing allows; the check of
    // the placement flag on the last tick relies on it.
    rig.level.play->tick.hero.position = {f(31), f(40), f(0.2f), f(1)};
    rig.level.play->tick.hero.rotation_matrix[0] = {f(1), f(0), f(0), f(0)};
    // The rig comes with a running scene, so the state is reset for the starter to begin from
    // nothing. The mobys of that first cast stay in the table.
    rig.travel = SpaceTravel{};
    {
        ServicesContext ctx = rig.context(0);
        std::vector<SpaceRequest> requests;
        if (kind == space_kind::kTakeOff)
            start_take_off(rig.travel, ctx, tol_scene(end), 0, requests);
        else
            EXPECT_TRUE(start_landing_from_scene(rig.travel, ctx, tol_scene(end), 0, false));
    }
    SpaceScenes scenes(manips, rig.shadows);
    std::vector<uint64_t> digests;
    for (uint64_t t = 1; t <= ticks; ++t) {
        ServicesContext ctx = rig.context(t);
        // The pad is pressed on one tick only. A `press` beyond `ticks`, such as 1000 in a run of
        // 640, means a run without a skip.
        const SpaceTravelFrame frame = space_travel_step(rig.travel, ctx, t == press ? 0x10 : 0, 0, scenes);
        Digest d;
        d.add(rig.travel, frame, rig.words(), rig.level.play->tick.seed,
              static_cast<uint64_t>(rig.fakes.particles.type02.size()),
              static_cast<uint64_t>(rig.level.play->game.deferred.calls.size()));
        // Slots that aren't spawned are left out, as their moby number needn't name a row of the
        // table.
        for (const SpaceActorSlot& s : rig.travel.actor_slots)
            if (s.state == actor_slot::kSpawned) d.add(rig.level.play->tick.mobys[s.moby]);
        if (rig.travel.hero_prop_present) d.add(rig.level.play->tick.mobys[rig.travel.hero_prop]);
        d.add(rig.level.play->tick.mobys[kOriginSlot]);
        for (const HeroOverride& o : hero_snapshot(ctx).overrides) d.add(o.kind, o.byte_arg, o.word_arg, o.block);
        if (game_manips) {
            // The count goes in ahead of the marks, so that a tick with no marks still adds
            // something of its own.
            d.add(static_cast<uint64_t>(rig.level.play->game.actor_marks.size()));
            for (const ActorMark& m : rig.level.play->game.actor_marks)
                d.add(m.kind, m.point, m.size, m.second_size, m.colour);
        }
        digests.push_back(d.finish());
        // Cleared only now, because the number of calls made in this tick is part of its digest.
        rig.level.play->game.deferred.calls.clear();
        if (t == ticks) {
            EXPECT_FALSE(is_space_travel_active(rig.travel)) << "played to its end";
            if (kind == space_kind::kLanding) {
                EXPECT_EQ(rig.words().hero_placement.flag, 1u) << "placed on the floorless level's 0";
            }
        }
    }
    return digests;
}

TEST(TakeOffLandingRun, ATakeOffAndALandingTheSameEveryRunAndPinned) {
    // The take-off plays to its end; the landing is skipped by the pad at tick 300.
    const std::vector<uint64_t> take_off = tol_run(space_kind::kTakeOff, 600, 640, 1000);
    // Compared before the pins and with an assert: a run that differs from itself is reported as
    // such and not as a list of changed pins.
    ASSERT_EQ(take_off, tol_run(space_kind::kTakeOff, 600, 640, 1000));
    const std::vector<uint64_t> landing = tol_run(space_kind::kLanding, 380, 400, 300);
    ASSERT_EQ(landing, tol_run(space_kind::kLanding, 380, 400, 300));
    Digest a, b;
    a.add(take_off);
    b.add(landing);
    // Index 0 is the digest of tick 1, so the press on tick 300 is at index 299. The landing's
    // digests at 300 and 399 are equal because the sequence is already over and nothing moves any
    // more.
    const struct {
        uint32_t tick;
        uint64_t digest;
    } take_off_pins[] = {{0, 15005587650447018347u},   {6, 9309582872936344605u},
                         {300, 1830168850311341256u}, {500, 12615882743447169579u},
                         {606, 6526939788514291809u}, {639, 7830506134081384590u}},
      landing_pins[] = {{0, 10156045198779819034u},
                        {150, 12456433092051268700u},
                        {300, 15153794749381950219u},
                        {399, 15153794749381950219u}};
    for (const auto& p : take_off_pins) EXPECT_EQ(take_off[p.tick], p.digest) << "take-off tick " << p.tick;
    for (const auto& p : landing_pins) EXPECT_EQ(landing[p.tick], p.digest) << "landing tick " << p.tick;
    // The pins cover a few ticks; the digest over all of them catches a change on any tick in
    // between.
    EXPECT_EQ(a.finish(), 942264271008809382u);
    EXPECT_EQ(b.finish(), 4562445256689547853u);
}

// The take-off with the game's manipulators: the hero actor's head record
// once, the class-10 actor's colour pulse and head record; two runs
// identical and pinned.
TEST(TakeOffLandingRun, ATakeOffWithTheGameManipulatorsTheSameEveryRunAndPinned) {
    const std::vector<uint64_t> run = tol_run(space_kind::kTakeOff, 600, 640, 1000, true);
    ASSERT_EQ(run, tol_run(space_kind::kTakeOff, 600, 640, 1000, true));
    // Guards the pins below: if the game's manipulators made no difference, this run would only
    // repeat the plain take-off.
    EXPECT_NE(run, tol_run(space_kind::kTakeOff, 600, 640, 1000)) << "the manipulators show in the digests";
    Digest all;
    all.add(run);
    const struct {
        uint32_t tick;
        uint64_t digest;
    } pins[] = {{0, 17942083986223582267u},
                {6, 10205001455957085358u},
                {300, 4038557286297255929u},
                {500, 4056600352998844652u},
                {639, 9492182832561870489u}};
    for (const auto& p : pins) EXPECT_EQ(run[p.tick], p.digest) << "tick " << p.tick;
    EXPECT_EQ(all.finish(), 8075050934131413032u);
}

}  // namespace
}  // namespace qz::game
