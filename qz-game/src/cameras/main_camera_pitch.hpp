// The main camera's pitch rule: how far the arm's elevation moves this tick.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

// The elevation e moves toward the target t by at most 0.030543262 a tick and
// never past it; when |t| and |e| are equal, or while the camera slides down a
// wall with |t| below |e|, it stays.
Ps2Float main_camera_pitch_step(Ps2Float target, Ps2Float elevation, int16_t slide_state);

}  // namespace qz::game
