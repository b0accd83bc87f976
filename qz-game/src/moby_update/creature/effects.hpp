// The particle routines of class code (the parameter records several effects
// share and their random draws are in moby_runtime/particle_requests): the
// type-16 spawn thinned out under a heavy frame load, the counted spawns of
// types 22 and 34, the random type-52 burst, the grey type-23 burst, the joint
// jets, marks on the ground and the sparks of a bounce. Each makes its draws
// in a fixed order, also when the particle system is missing (then the draws
// of the type's spawn routine are made in its place).
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_runtime/particle_requests.hpp"

namespace qz::game {

struct ServicesContext;
struct ParticleSystem;
struct GroundHeightGrid;
class GroundMarkProbe;

// 0 for a request without life or one dropped under the frame load (one
// call in three above 0.9, a further half above 0.95, all above 1.0).
int32_t spawn_load_limited_particle(ServicesContext& ctx, const Type16Request& request);
bool spawn_particle_type22(ServicesContext& ctx, const Type22Request& request);
bool spawn_particle_type34(ServicesContext& ctx, Ps2Float size, Ps2Float height, const Ps2Vec& position,
                           const Ps2Vec& velocity);

// Type 52 at a random point within the radius of the moby, with random
// start and end sizes and a random count.
bool spawn_random_burst(ServicesContext& ctx, uint64_t moby, const BurstTemplate& burst);

// Five type-27 sparks where a shot glances off a surface: the velocity,
// reflected off the surface when it runs into it, plus a random spread of
// half its length, each spark at a random speed of 0.083333336 to 0.15 and
// a life of 10 to 15 ticks; six generator steps a spark. Plain single
// precision; a zero normal leaves the velocity as it is.
void spawn_ricochet_sparks(ServicesContext& ctx, const Ps2Vec& point, const Ps2Vec& velocity,
                           const std::array<float, 3>& normal);

// `count` grey type-23 particles from a to b, each with a random step,
// sign, size in [lo, hi) and grey level; each one made fades out over 60
// frames. The result of the last spawn.
bool spawn_particle_type23_burst(ServicesContext& ctx, const Ps2Vec& a, const Ps2Vec& b, int32_t count, Ps2Float lo,
                                 Ps2Float hi);

// The jets of the moby's joints 1 and 2: three type-74 particles each
// around the joint, eight when the moby's strength (private f32 at 196) is
// above 0.5, their speed scaled by private f32 at 100. The last spawn's
// result.
bool joint_jets_type74(ServicesContext& ctx, uint64_t moby);

// A mark on the ground below the point, from the particle system's
// ground-mark source: 1 when one was made, else 0 (no particle system, no
// height grid, a point off the grid or too high above the reference, no
// ground found).
int32_t emit_ground_mark(ServicesContext& ctx, const Ps2Vec& point);
int32_t ground_mark_at(ServicesContext& ctx, ParticleSystem& ps, const GroundHeightGrid& grid,
                       const std::array<Ps2Float, 3>& reference, const Ps2Vec& point, const GroundMarkProbe* probe);

// Five sparks off a surface: the velocity mirrored when it goes into it,
// each spark on a random direction around it. The small twin calls the
// type-27 spawn directly, uncounted; the big one is counted.
void bounce_spark_fx(ServicesContext& ctx, const std::array<float, 3>& position, const std::array<float, 3>& velocity,
                     const std::array<float, 3>& normal);
void bounce_spark_fx_big(ServicesContext& ctx, const std::array<float, 3>& position,
                         const std::array<float, 3>& velocity, const std::array<float, 3>& normal);

}  // namespace qz::game
