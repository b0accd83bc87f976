// Bolts, the currency pieces of classes 13..16 (worth 1, 5, 20 and 50): a
// placed or dropped bolt settles onto the ground, hovers there spinning and
// now and then glints; in reach of the hero it flies to him and is credited.
// Dropped bolts come from spawn_bolt and drop_bolts (crate_.hpp).
//
// The private block (grown to 128 bytes before every update):
//    0 rest point (world, or the platform's local space while attached)
//   16 rest angles (0, tilt of the surface normal, heading of the normal)
//   32 velocity per tick            48 spin quaternion
//   64 counted byte (counts toward the collection rate)
//   72 curve pitch                  76 curve yaw
//   80 spin angle A                 84 keep-placement byte (level data)
//   85 spin direction (bit 0)       86 settle length   87 settle count
//   88 spin angle B                 92 platform slot + 1 (0 none)
//   96 collector slot + 1          100 homing step
//  104 start height                108 glint slot (i16, -1 none)
//  110 glint countdown (i16)
//
// All arithmetic is console arithmetic.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

// The figures of a bolt class (any id outside 13..16 takes the row of the
// nearer end, except that it keeps its scale).
struct BoltClassRow {
    int32_t value = 1;
    Ps2Float probe_radius{};
    Ps2Float spin_step{};
    Ps2Float middle_angle{};
    Ps2Float normal_offset{};
    Ps2Float axis_offset{};
    std::optional<Ps2Float> scale_factor;
    Ps2Vec glint_offset{};
};
BoltClassRow bolt_class_row(uint16_t class_id);

// The horizontal and vertical reach within which the hero collects bolts.
struct BoltReach {
    Ps2Float horizontal{};
    Ps2Float vertical{};
};
BoltReach bolt_reach(const ServicesContext& ctx);
bool bolt_in_reach(const ServicesContext& ctx, uint64_t slot);

// The resting pose: spins the two angles, poses the matrix and the position
// and returns the world rest point; a platform that left (or a bolt resting
// on nothing any more after its hover) starts the bolt falling again.
Ps2Vec bolt_pose(ServicesContext& ctx, uint64_t slot);

// Fastens the bolt to the moby a probe hit (hit kind 1, a valid slot with a
// frame record): the rest pose goes into that moby's local space.
void bolt_attach(ServicesContext& ctx, uint64_t slot, uint64_t hit_kind, uint64_t hit_slot);

// Credits a collected bolt: reward group, bolt count, collection rate, the
// per-level totals, the event log and two sparkles.
void bolt_credit(ServicesContext& ctx, uint64_t slot);

// The transpose of three rotation rows as a 4 x 4 matrix with a unit fourth
// row and column, each element passed through a console add of zero.
Ps2Mat4 mat3_transpose_ps2(const Ps2Mat34& rows);

// Float to an 8-bit counter: below 1 in magnitude 0, otherwise the low 8
// bits of the truncated value (negated for a negative value); 2^31 and more
// give 255 (positive) or 0 (negative).
uint8_t bolt_counter_byte(Ps2Float x);

// A value read from a shared record in console form: the exponent 255 gives
// the largest magnitude of its sign, a denormal a zero of its sign.
Ps2Float console_form(Ps2Float x);
Ps2Vec console_form(const Ps2Vec& v);

}  // namespace qz::game
