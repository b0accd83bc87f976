// The hero's aim: the aim vector the hero core keeps after each hero step,
// and the upper-body aim frame the item-use layers lay out for the items
// (row 0 the firing direction, row 1 the side, row 2 the up direction).
//
// The hero aims where he faces: his default aim frame is his rotation
// frame, and the aim vector is its first row. On a rail the upper body
// turns with the ride instead: the frame is the rotation of his roll, the
// negated lean of the ride and the rail heading plus the ride's yaw offset.
#pragma once

#include <array>

#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

// Rows 0 to 2 of the hero's rotation matrix.
std::array<Ps2Vec, 3> hero_default_aim_rows(const HeroRecord& hero);

// The equipment's aim vector: the first default aim row (x, y, z).
void hero_aim_vector_keep(HeroRecord& hero);

// Rx(roll) · Ry(−lean) · Rz(rail heading + yaw offset, wrapped into
// [−π, π)), in ordinary single precision up to the rotation.
std::array<Ps2Vec, 3> hero_grind_aim_rows(const HeroRecord& hero);

// The equipment's aim rows: the rail's frame while grinding (state kind 15),
// the default aim rows otherwise.
void upper_body_aim_frame(HeroRecord& hero);

}  // namespace qz::game
