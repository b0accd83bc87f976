// The fighters of the space levels ("U457 111", class 111 on level 13, and
// the dadurude fighters that share its routines). This module holds the
// pickup a killed fighter drops.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

// A moby of the class at the point: its block grown to 28 bytes, shown and
// always lit (light-slot byte 255, visible byte 1, draw distance 255), in
// state 0 with a group-control byte of 0, in its grid cell, lit like the
// hero's moby when there is one. False when no slot was free.
bool spawn_fighter_drop(ServicesContext& ctx, const Ps2Vec& position, uint16_t class_id);

}  // namespace qz::game
