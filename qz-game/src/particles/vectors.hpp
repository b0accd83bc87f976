// Small per-component vector routines of the particles, on records by byte
// offset or on plain vectors, in console floats unless the name says
// otherwise. The view record keeps its rotation in words 4 to 12 (row c is
// words 4 + c, 7 + c, 10 + c) and its position in words 13 to 15.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/particles/particle_system.hpp"

namespace qz::game {

using ParticleVec3 = std::array<Ps2Float, 3>;
using ViewRecordWords = std::array<Ps2Float, 16>;

// The words at base + o0 .. base + o3 of the record.
std::array<Ps2Float, 4> particle_vec4_at(const Particle& p, uint32_t base, const std::array<uint32_t, 4>& offsets);
// Position (+16) plus velocity (+32).
ParticleVec3 particle_pos_plus_vel(const Particle& p);
// Velocity (+32) plus a.
ParticleVec3 particle_vel_plus(const Particle& p, const ParticleVec3& a);
ParticleVec3 vec3_squares_ps2(const ParticleVec3& v);
ParticleVec3 vec3_scale_ps2(const ParticleVec3& v, Ps2Float s);
// Each word over 65535.
ParticleVec3 ints_to_unit_ps2(const std::array<int32_t, 3>& i);
// Each value times 255, converted the console way (the callers keep the low byte).
std::array<int32_t, 4> unit_to_bytes_ps2(const std::array<Ps2Float, 4>& f);
// Row k (0 to 3) of the matrix of columns a, b, c, d times v.
Ps2Float matrix_row_dot(const Ps2Vec& a, const Ps2Vec& b, const Ps2Vec& c, const Ps2Vec& d, const Ps2Vec& v,
                        uint32_t k);
// The point less the view's position: host floats, and console floats.
std::array<float, 3> view_point_offset(const std::array<float, 3>& p, const ViewRecordWords& r);
ParticleVec3 view_point_offset_ps2(const ParticleVec3& p, const ViewRecordWords& r);
// The view's rotation rows applied to v: host floats, and console floats.
std::array<float, 3> view_rows_apply(const ViewRecordWords& r, const std::array<float, 3>& v);
ParticleVec3 view_rows_apply_ps2(const ViewRecordWords& r, const ParticleVec3& v);

}  // namespace qz::game
