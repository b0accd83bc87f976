/*
 * Builds the play record and advances it one tick at a time. A tick runs the pad, then the hero,
 * then the camera, and each stage reads what the one before it left in the shared record. The hero
 * therefore steers by the camera of the previous tick, and the camera follows the hero already
 * moved.
 */
#include "qz-game2/src/play/kep2_play_tick.hpp"

#include <span>

#include "qz-game2/src/hero/hero_anim_services.hpp"

namespace qz::game2 {

Kep2PlayState kep2_play_state_new(const Kep2PlayPlacement& placement,
                                  std::shared_ptr<const game::CollisionWorld> collision,
                                  const formats::MobyBindPose* class_record) {
    Kep2PlayState state{.hero = kep2_hero_new(placement.position, placement.yaw)};
    // The camera is built from the hero just placed and a plain pointer to the level. It has to
    // come before the shared pointer is moved into the state below, which leaves `collision`
    // empty.
    state.camera = kep2_camera_new({.world = collision.get(), .hero = state.hero, .invert_x = 1, .invert_y = 1});
    state.hero_anim = game::hero_anim_state_new(class_record);
    state.pad = kep2_pad_state_new();
    state.hero_class_index = placement.class_index;
    state.hero_instance_index = placement.instance_index;
    state.hero_scale = placement.scale;
    state.trace = placement.trace ? 1 : 0;
    state.collision = std::move(collision);
    return state;
}

Kep2TickOutcome kep2_play_tick(Kep2PlayState& state, const game::PadFrame& frame, const game::HeroSequenceSet& set,
                               Kep2HeroStep& hero_step) {
    Kep2TickOutcome out;
    // Without a level nothing advances: the pad, the hero, the camera and the counter all keep
    // their values.
    if (!state.collision) return out;
    const game::CollisionWorld& world = *state.collision;
    const game::PadReport report = game::pad_frame_to_ps2_report(frame);
    game::pad_update(state.pad, std::span<const uint8_t>(report), false);
    {
        const Kep2Camera& cam = state.camera;
        const Kep2StepInput input{.collision = world,
                                  .pad = state.pad,
                                  .camera_yaw = camera_forward_yaw(cam.axis_forward),
                                  .camera_rows = {cam.axis_forward, cam.axis_left, cam.axis_up},
                                  .flag = 0};
        Kep2HeroAnimServices anim(state.hero_anim, set);
        hero_step.step(state.hero, input, anim);
    }
    kep2_camera_update(state.camera, {.world = &world,
                                      .stick_x = kep2_handover_float(state.pad.game_sticks[0].to_host()),
                                      .stick_y = kep2_handover_float(state.pad.game_sticks[1].to_host()),
                                      .hero = state.hero,
                                      .invert_x = 1,
                                      .invert_y = 1});
    // The animation is queried anew so that the line shows it after the hero's step. The counter
    // goes up afterwards, so the first tick of a new state is printed as 0.
    if (state.trace)
        out.trace = kep2_trace_line(state.tick, state.hero, game::hero_anim_query_state(state.hero_anim, set),
                                    state.camera);
    ++state.tick;
    out.ran = true;
    return out;
}

}  // namespace qz::game2
