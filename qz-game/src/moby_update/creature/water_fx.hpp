// Water splash, burst and bubble effects: when an object hits water a splash
// moby (class 775) is placed on the surface, droplets (particle type 35) are
// thrown up around the point, a burst of bubbles (type 34) is sent and the
// water grid is disturbed; objects moving under water shed bubbles now and
// then. Every random draw is made from the services' seed in a fixed order,
// also when no particle system exists. Plain single precision.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ParticleSystem;
struct ServicesContext;

// The particle pool's spawns of the water effects and the lava of the sea:
// each reserves a pool slot (a full pool fails without a draw) and fills the
// particle from its arguments.
class WaterFxParticles {
public:
    virtual ~WaterFxParticles() = default;
    // A droplet; on success it draws ps2_rand_float(10500, 16800), then
    // ps2_rand_float(0, 1).
    virtual bool particle_type35_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& point,
                                       const Ps2Vec& velocity, uint32_t flag, int32_t life) = 0;
    // A lava spark with its size value, its signed rate (2 or -2) and the lava
    // height; on success one generator step, then ps2_rand_float(0, 256). The
    // pool slot of the new particle with the result.
    virtual std::pair<bool, uint32_t> particle_type46_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float size,
                                                            Ps2Float rate, const Ps2Vec& position,
                                                            const Ps2Vec& velocity, Ps2Float height) = 0;
};

// The pool's own spawns: the droplet is a type-35 drop of mode `flag` and
// `life` frames, the lava spark a type-46 puff whose water word is the height.
class WaterFxParticlesPool final : public WaterFxParticles {
public:
    bool particle_type35_spawn(ParticleSystem& ps, uint32_t& seed, const Ps2Vec& point, const Ps2Vec& velocity,
                               uint32_t flag, int32_t life) override;
    std::pair<bool, uint32_t> particle_type46_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float size,
                                                    Ps2Float rate, const Ps2Vec& position, const Ps2Vec& velocity,
                                                    Ps2Float height) override;
};

// The set the context runs with (its routines' set, else the pool's own).
WaterFxParticles& water_fx_particles(const ServicesContext& ctx);

// The water surface over a point: the water bodies' height where a body is
// found; else the water plane's height when the plane is active, the point
// lies within 0.5 of it vertically and within its radius horizontally; else
// the point's own z.
float water_surface_height(const ServicesContext& ctx, float x, float y, float z);

// The splash moby (its scale times `scale`, alpha 112 when it spawns) and 16
// droplets around the point.
void water_splash_fx(ServicesContext& ctx, float scale, const Ps2Vec& point);
// A ripple of radius 0.5 and impulse -0.35 over every body at the moby (none
// without water bodies), then a splash of scale 2 at the moby on the surface.
void water_entry_splash(ServicesContext& ctx, uint64_t moby, float surface);
// 150 bubbles from the point, each in a random direction with a random speed
// times `speed_scale`; the upward bound limits the vertical part (a bound
// below -0.5 sends them downwards).
void water_burst_fx(ServicesContext& ctx, const Ps2Vec& point, float height, float speed_scale, float upward);
void water_burst_at_moby(ServicesContext& ctx, uint64_t moby, float speed_scale);
// At most one bubble at the moby, one call in five at a frame-time factor of
// 1, moving with a quarter of the velocity.
void water_bubble_fx(ServicesContext& ctx, uint64_t moby, const std::array<float, 3>& velocity);
// The counted spawn of one droplet; without a particle system the spawn's
// two draws are made in its place.
bool spawn_particle_type35(ServicesContext& ctx, const Ps2Vec& point, const Ps2Vec& velocity, uint32_t flag,
                           int32_t life);

}  // namespace qz::game
