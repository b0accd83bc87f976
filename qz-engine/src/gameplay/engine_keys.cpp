/*
 * Runs the camera switch on every call, then turns a fresh press of R, not a held one, into a
 * request left in the play state.
 */
#include "qz-engine/src/gameplay/engine_keys.hpp"

#include <SDL2/SDL_scancode.h>

#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/gameplay/play.hpp"

namespace qz::engine::gameplay {

using namespace qz::platform;

void engine_keys_system(World& w) {
    camera_mode_switch_system(w);
    const Keyboard* kb = w.resource<Keyboard>();
    if (!kb || !kb->keys.was_just_pressed(SDL_SCANCODE_R)) return;
    if (Play* play = w.resource_mut<Play>()) play->respawn_request = 1;
}

}  // namespace qz::engine::gameplay
