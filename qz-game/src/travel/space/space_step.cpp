/*
 * Advances a sequence by one tick according to its mode. A fading tick counts towards the starting
 * tick or the running scene, the starting tick issues the pending sound and moves on to running,
 * and a running tick is passed by kind to the SpaceKindSteps. These helpers may change the mode,
 * and the fade choice after the switch sees the new value: the last fading tick of a flight
 * already shows the state's fade, not the fade's own cover.
 */
#include "qz-game/src/travel/space/space_step.hpp"

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/travel/fades.hpp"

namespace qz::game {

namespace {

// The black level the state holds, as the picture takes it: 0 to 1.
float clamped_fade(Ps2Float fade) {
    if (fade < ps2::kZero) return 0.0f;
    if (fade > ps2::kOne) return 1.0f;
    return fade.to_host();
}

void starting_tick(SpaceTravel& travel, SpaceTravelFrame& frame) {
    frame.fade = 1.0f;
    if (travel.audio_pending != 0) {
        // Cleared along with the push, so each start asks for its stream once.
        travel.audio_pending = 0;
        if (travel.kind == space_kind::kWeaponDemo)
            frame.requests.push_back({4, strict_sub(travel.audio_id, 10000u)});
        else
            frame.requests.push_back({2, travel.audio_id});
    }
    travel.mode = space_mode::kRunning;
    if (travel.kind == space_kind::kWeaponDemo) frame.fade = travel.fade.to_host();
}

void running_tick(SpaceTravel& travel, ServicesContext& ctx, uint32_t pad, SpaceTravelFrame& frame,
                  SpaceKindSteps& steps) {
    switch (travel.kind) {
    case space_kind::kTakeOff:
    case space_kind::kLanding:
    case space_kind::kWeaponDemo: steps.scene_step(travel, ctx, pad, frame); break;
    case space_kind::kFlyAway: steps.fly_away_step(travel, ctx, pad, frame); break;
    case space_kind::kFlight: steps.flight_step(travel, ctx, frame); break;
    default: break;
    }
}

void fading_tick(SpaceTravel& travel, ServicesContext& ctx, SpaceTravelFrame& frame, SpaceKindSteps& steps) {
    const uint32_t n = travel.fade_length;
    // With a length of 4 the ticks show steps 0 to 3, and the tick at step 3 also changes the
    // mode, so the fade lasts 4 ticks.
    frame.fade = fade_factor(n, std::min(wrapping_sub(n, 1u), travel.fade_step)).cover;
    // No scene step runs during a fade, so the camera and draw list kept in the state are handed
    // out again.
    frame.camera = travel.camera;
    frame.actor_draws = travel.actor_draws;
    if (strict_add(travel.fade_step, 1u) >= n) {
        switch (travel.after_fade) {
        case 0: travel.mode = space_mode::kStarting; break;
        case 2:
            // Runs before the pending flag is tested, so a stream marked by the preparation is
            // requested on this same tick.
            steps.fly_away_prepare(travel, ctx, frame);
            if (travel.audio_pending != 0) {
                travel.audio_pending = 0;
                frame.requests.push_back({2, travel.audio_id});
            }
            travel.mode = space_mode::kRunning;
            break;
        default: travel.mode = space_mode::kRunning; break;
        }
    }
    travel.fade_step = strict_add(travel.fade_step, 1u);
}

}  // namespace

bool is_space_travel_active(const SpaceTravel& travel) { return travel.mode != space_mode::kIdle; }

SpaceTravelFrame space_travel_step(SpaceTravel& travel, ServicesContext& ctx, uint32_t pad, uint8_t echo,
                                   SpaceKindSteps& steps) {
    SpaceTravelFrame frame;
    frame.echo = echo;
    bool demo_start = false;
    switch (travel.mode) {
    case space_mode::kStarting:
        // Noted before starting_tick switches the mode to running, after which this tick would
        // look like any running one.
        demo_start = travel.kind == space_kind::kWeaponDemo;
        starting_tick(travel, frame);
        break;
    case space_mode::kRunning: running_tick(travel, ctx, pad, frame, steps); break;
    case space_mode::kFading: fading_tick(travel, ctx, frame, steps); break;
    default: break;
    }
    // A clear frame of a running scene shows the state's fade; the flight's
    // always does. The weapon demo's starting tick has its fade already.
    if (!demo_start && travel.mode == space_mode::kRunning &&
        (frame.fade == 0.0f || travel.kind == space_kind::kFlight))
        frame.fade = clamped_fade(travel.fade);
    frame.glow = travel.glow.to_host();
    // Written after the mode's work, so a kind or elapsed count changed by a step is published on
    // the same tick, and an idle tick publishes too.
    ctx.game.space_travel_kind = travel.kind;
    ctx.game.space_travel_elapsed = travel.elapsed;
    return frame;
}

}  // namespace qz::game
