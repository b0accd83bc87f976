/*
 * Steps the ripple zones and passes one result on through the drip timer and the fountain. The
 * steps share the seed, so changing their order changes the random numbers that later ones get.
 */
#include "qz-game/src/water/manager_tick.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr uint32_t kDripTimerSpan = 901;
constexpr int32_t kDripTimerLeast = 300;

}  // namespace

WaterLastResult water_manager_tick(WaterBodies& w, const std::array<Ps2Float, 3>& viewer,
                                   std::span<const WaterCuboidVolume> cuboids, uint32_t& seed, uint64_t frame,
                                   ParticleSystem* particles, FountainParticles& routines) {
    WaterLastResult r = ripple_zones_update(w, viewer, cuboids, seed);
    if (ripple_drip_timer(w, r.active_zone, seed).first) {
        // The remainder runs from 0 to 900, so a draw of 1000 gives 99 + 300 = 399 ticks.
        w.drip_timer = static_cast<int32_t>(rand_field15(rand_next(seed)) % kDripTimerSpan) + kDripTimerLeast;
        r.timed_drips = strict_add(r.timed_drips, 1);
    }
    ripple_fountain(w, r, seed, frame, particles, routines);
    // The fountain keeps its result with the droplets it counted.
    if (r.active_zone == 5)
        r = w.last_result;
    else
        w.last_result = r;
    return r;
}

}  // namespace qz::game
