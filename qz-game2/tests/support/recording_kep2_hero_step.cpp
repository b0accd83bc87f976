/*
 * Stores each call's inputs, then optionally moves the hero by a fixed amount.
 */
#include "qz-game2/tests/support/recording_kep2_hero_step.hpp"

namespace qz::game2::test {

void RecordingKep2HeroStep::step(Kep2Hero& hero, const Kep2StepInput& input, game::HeroAnimServices& anim) {
    // Recorded before the walk, so the position is the one the tick passed in. The world is
    // compared by address, not content.
    calls.push_back({hero.position, input.camera_yaw, input.camera_rows, input.flag, input.pad.buttons,
                     input.pad.pressed, input.pad.game_sticks[2].to_host(), input.pad.game_sticks[3].to_host(),
                     input.pad.frames_seen, &input.collision == world_});
    if (walk_ == 0.0f) return;
    hero.position[0] += walk_;
    hero.velocity = {walk_, 0.0f, 0.0f};
    anim.anim_advance(formats::Ps2Float::from_host(1.0f));
}

}  // namespace qz::game2::test
