/*
 * Drives the space travel one tick at a time and checks both the frame each step returns and the
 * state it leaves behind. A sequence fades for its set length, then goes through one starting tick
 * or straight to running, as after_fade says; from then on each tick calls the step of its kind.
 * The kinds are recording fakes, so the text they collect shows which one ran and with what pad
 * value. A pending sound stream is sent once, by the starting tick or by one of the fade's
 * hand-overs, and the kind and elapsed time are published to the game state even when idle.
 */
#include "qz-game/src/travel/space/space_step.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/travel/fades.hpp"
#include "qz-game/tests/support/space_kind_fakes.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// The context is built from the level, so level has to stay declared before ctx: members are
// initialised in the order of declaration.
struct StepRig {
    test::SyntheticLevel level = test::SyntheticLevelBuilder().dynamic_slots(4).build();
    ServicesContext ctx = services_context_new(level.play->tick.mobys, level.play->tick.hero, level.play->tick.seed,
                                               *level.classes, level.play->game, 0);
    SpaceTravel travel;
    test::RecordingSpaceKindSteps steps;
    SpaceTravelFrame step(uint32_t pad = 0, uint8_t echo = 0) { return space_travel_step(travel, ctx, pad, echo, steps); }
};

TEST(SpaceTravelStep, IdleStillPublishesKindAndElapsed) {
    StepRig rig;
    rig.travel.kind = space_kind::kLanding;
    rig.travel.elapsed = 17;
    rig.travel.fade = f(0.5f);
    rig.travel.glow = f(0.25f);
    rig.travel.actor_draws.resize(2);
    // The idle frame is a fresh one. The state's two draws and its fade of 0.5 do not reach it,
    // while the glow and the echo argument do.
    const SpaceTravelFrame frame = rig.step(0x40, 9);
    EXPECT_FALSE(is_space_travel_active(rig.travel));
    EXPECT_TRUE(frame.actor_draws.empty());
    EXPECT_TRUE(frame.requests.empty());
    EXPECT_TRUE(frame.actor_poses.empty());
    EXPECT_EQ(frame.flight.state, 2u);
    EXPECT_EQ(frame.outcome, space_outcome::kNone);
    EXPECT_EQ(frame.camera.cut, 2);
    EXPECT_EQ(frame.fade, 0.0f);
    EXPECT_EQ(frame.glow, 0.25f);
    EXPECT_EQ(frame.echo, 9);
    EXPECT_EQ(rig.steps.calls, "");
    EXPECT_EQ(rig.ctx.game.space_travel_kind, 8u);
    EXPECT_EQ(rig.ctx.game.space_travel_elapsed, 17);
}

TEST(SpaceTravelStep, AFadeOfTwelveTicksThenTheStart) {
    StepRig rig;
    rig.travel.mode = space_mode::kFading;
    rig.travel.after_fade = 0;
    rig.travel.fade_length = 12;
    rig.travel.kind = space_kind::kLanding;
    rig.travel.audio_pending = 1;
    rig.travel.audio_id = 7;
    // Cut 0 and the odd tangent differ from the idle frame's camera, so the comparison in the loop
    // proves that a fading frame carries the state's own camera and draws.
    rig.travel.camera.cut = 0;
    rig.travel.camera.fov_tangent = f(0.75f);
    rig.travel.actor_draws.resize(3);
    rig.travel.actor_draws[1].moby = 5;
    float last = 0.0f;
    for (uint32_t k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        const SpaceTravelFrame frame = rig.step();
        // The cover is taken for the step count before it is raised: tick k shows factor k and
        // leaves fade_step at k + 1. The twelfth tick, k = 11, reaches full cover and already
        // switches the mode.
        EXPECT_EQ(frame.fade, fade_factor(12, k).cover);
        EXPECT_GT(frame.fade, last);
        last = frame.fade;
        EXPECT_EQ(frame.camera, rig.travel.camera);
        EXPECT_EQ(frame.actor_draws, rig.travel.actor_draws);
        EXPECT_TRUE(frame.requests.empty());
        EXPECT_EQ(rig.travel.fade_step, k + 1);
        EXPECT_EQ(rig.travel.mode, k < 11 ? space_mode::kFading : space_mode::kStarting);
    }
    EXPECT_EQ(fade_factor(12, 0).cover, 0.0859375f);  // 11/128, about a twelfth
    EXPECT_EQ(last, 1.0f);
    // The start: black, the landing's sound stream asked for once.
    const SpaceTravelFrame start = rig.step();
    EXPECT_EQ(start.fade, 1.0f);
    EXPECT_EQ(start.requests, (std::vector<SpaceRequest>{{2, 7}}));
    EXPECT_EQ(rig.travel.mode, space_mode::kRunning);
    EXPECT_EQ(rig.steps.calls, "");
    // The pad value reaches the kind's step unchanged; the fake writes it in decimal, so 0x10
    // reads as 16.
    const SpaceTravelFrame running = rig.step(0x10);
    EXPECT_TRUE(running.requests.empty());
    EXPECT_EQ(rig.steps.calls, "scene(16) ");
}

TEST(SpaceTravelStep, WhereAFadeHandsOver) {
    struct Row {
        uint8_t after;
        uint8_t pending;
        uint8_t mode;
        const char* calls;
        std::vector<SpaceRequest> requests;
    };
    // With after_fade 2 the last fading tick prepares the fly-away and sends the stream itself, if
    // one is pending. Values 1 and 3 go to running without sending it, and 0 leaves it to the
    // starting tick.
    const Row rows[] = {
        {0, 1, space_mode::kStarting, "", {}},  // the request comes with the starting tick
        {1, 1, space_mode::kRunning, "", {}},
        {2, 1, space_mode::kRunning, "prepare(mode 1) ", {{2, 41}}},
        {2, 0, space_mode::kRunning, "prepare(mode 1) ", {}},
        {3, 1, space_mode::kRunning, "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.after));
        StepRig rig;
        rig.travel.mode = space_mode::kFading;
        rig.travel.after_fade = row.after;
        rig.travel.fade_length = 2;
        rig.travel.fade_step = 1;  // the last tick
        rig.travel.kind = space_kind::kFlyAway;
        rig.travel.audio_pending = row.pending;
        rig.travel.audio_id = 41;
        const SpaceTravelFrame frame = rig.step();
        EXPECT_EQ(rig.travel.mode, row.mode);
        EXPECT_EQ(rig.steps.calls, row.calls);
        EXPECT_EQ(frame.requests, row.requests);
        // The hand-over leaves the fade's counters as they stand, so a new start has to put
        // fade_step back to 0 before it fades again.
        EXPECT_EQ(rig.travel.fade_step, 2u);
        EXPECT_EQ(rig.travel.after_fade, row.after);
        EXPECT_EQ(rig.travel.fade_length, 2u);
        EXPECT_EQ(frame.fade, 1.0f);
    }
}

TEST(SpaceTravelStep, TheStartingTickAsksForItsSoundStream) {
    struct Row {
        uint32_t kind;
        uint32_t audio;
        float state_fade;
        std::vector<SpaceRequest> requests;
        float fade;
    };
    // The demonstration's stream goes out as kind 4 with 10000 taken off, the others as kind 2
    // with the id unchanged. Landing and take-off show full black here whatever the state's fade
    // is. The flight limits the state's fade, so -2 becomes 0, but the demonstration does not, so
    // 1.5 passes through.
    const Row rows[] = {
        {space_kind::kWeaponDemo, 10036, 0.25f, {{4, 36}}, 0.25f},  // the vendor's stream, the state's fade
        {space_kind::kWeaponDemo, 10036, 1.5f, {{4, 36}}, 1.5f},    // taken as it stands
        {space_kind::kLanding, 3, 0.25f, {{2, 3}}, 1.0f},
        {space_kind::kTakeOff, 0, 0.25f, {{2, 0}}, 1.0f},
        {space_kind::kFlight, 12, 0.25f, {{2, 12}}, 0.25f},  // the flight always shows the state's fade
        {space_kind::kFlight, 12, -2.0f, {{2, 12}}, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        StepRig rig;
        rig.travel.mode = space_mode::kStarting;
        rig.travel.kind = row.kind;
        rig.travel.audio_pending = 1;
        rig.travel.audio_id = row.audio;
        rig.travel.fade = f(row.state_fade);
        const SpaceTravelFrame frame = rig.step();
        EXPECT_EQ(frame.requests, row.requests);
        EXPECT_EQ(frame.fade, row.fade);
        EXPECT_EQ(rig.travel.mode, space_mode::kRunning);
        EXPECT_EQ(rig.travel.audio_pending, 0);
        EXPECT_EQ(rig.ctx.game.space_travel_kind, row.kind);
        // Started again without a new starter: no second request.
        rig.travel.mode = space_mode::kStarting;
        // audio_pending, cleared by the first starting tick, is what holds the request back, not
        // the mode.
        EXPECT_TRUE(rig.step().requests.empty());
    }
}

TEST(SpaceTravelStep, TheRunningKindsAndTheFadeTheyShow) {
    struct Row {
        uint32_t kind;
        float step_fade;   // what the kind's step leaves in the frame
        float state_fade;
        const char* calls;
        float fade;
    };
    // A frame fade of 0 counts as not set and is filled from the state's fade, limited to 0 to 1:
    // 1.75 gives 1 and -0.5 gives 0. A step that wants its own fade must therefore leave a value
    // other than 0. The flight's own value is replaced in any case.
    const Row rows[] = {
        {space_kind::kTakeOff, 0.0f, 0.25f, "scene(64) ", 0.25f},
        {space_kind::kLanding, 0.0f, 1.75f, "scene(64) ", 1.0f},
        {space_kind::kWeaponDemo, 0.0f, -0.5f, "scene(64) ", 0.0f},
        {space_kind::kTakeOff, 0.5f, 0.25f, "scene(64) ", 0.5f},  // a fade of its own stays
        {space_kind::kFlyAway, 0.0f, 0.75f, "fly-away(64) ", 0.75f},
        {space_kind::kFlyAway, 0.5f, 0.75f, "fly-away(64) ", 0.5f},
        {space_kind::kFlight, 0.5f, 0.75f, "flight ", 0.75f},  // the flight's is replaced
        {space_kind::kFlight, 0.0f, 0.125f, "flight ", 0.125f},
        {7, 0.0f, 0.25f, "", 0.25f},  // no step for another kind
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.kind) + " " + std::to_string(row.step_fade));
        StepRig rig;
        rig.travel.mode = space_mode::kRunning;
        rig.travel.kind = row.kind;
        rig.travel.fade = f(row.state_fade);
        rig.steps.frame_fade = row.step_fade;
        const SpaceTravelFrame frame = rig.step(64);
        EXPECT_EQ(rig.steps.calls, row.calls);
        EXPECT_EQ(frame.fade, row.fade);
    }
    // A step that ends the sequence leaves its frame's fade alone.
    StepRig rig;
    // The fake ends the sequence inside its step, so the mode has to be looked at again after the
    // call; otherwise the state's 0.5 would be filled in.
    rig.steps.scene = [](SpaceTravel& t, ServicesContext&, uint32_t, SpaceTravelFrame&) { t.mode = space_mode::kIdle; };
    rig.travel.mode = space_mode::kRunning;
    rig.travel.fade = f(0.5f);
    EXPECT_EQ(rig.step().fade, 0.0f);
    EXPECT_EQ(rig.steps.calls, "scene(0) ");
}

// A length of 0 is outside what the fading mode accepts, so a start without a fade has to enter
// kStarting instead. The death test runs the step in a child process and matches the text it
// prints as it dies.
TEST(SpaceTravelStepDeathTest, AFadeOfLengthZeroDividesByZero) {
    StepRig rig;
    rig.travel.mode = space_mode::kFading;
    rig.travel.fade_length = 0;
    EXPECT_DEATH(rig.step(), "divide by zero");
}

}  // namespace
}  // namespace qz::game
