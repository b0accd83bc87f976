/*
 * Runs one tick of the particle pool and keeps the running numbers behind the periodic statistics
 * line. Two callers reach the same function: the engine's own step passes no seed and uses the
 * resource's, while the hero effects hook passes the game's. The counters live in ParticleSim, so
 * they carry on whichever caller drives the tick.
 */
#include "qz-engine/src/particle_render/particle_tick.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "core/src/fatal.hpp"

#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/particles/particles.hpp"

namespace qz::engine {

namespace {

// "type:count" for every non-zero counter, in type order.
template <class Counts>
std::string nonzero_type_counts(const Counts& counts) {
    // Counts of 0, 3, 0, 2 give "1:3 3:2"; all zeros give an empty string, printed as [].
    std::string out;
    for (size_t t = 0; t < counts.size(); ++t) {
        if (counts[t] == 0) continue;
        if (!out.empty()) out += ' ';
        out += fmt::format("{}:{}", t, counts[t]);
    }
    return out;
}

}  // namespace

std::string particle_stats_line(const gameplay::ParticleSim& sim, uint32_t seed) {
    const game::ParticleSystem& ps = sim.system;
    // Holds only when the sum covers exactly 60 ticks, as tick_particle_sim arranges while
    // statistics are on.
    const double mean = static_cast<double>(sim.alive_sum) / 60.0;
    return fmt::format(
        "particles: tick {} alive {} (mean {} over the last 60 ticks, by type [{}]), hw {}, created {}, killed {}, "
        "pool full {}, drawn {} culled {} (last frame), kinds 2-3 drawn (total) {}, unported types killed [{}], "
        "collision branch skipped {}, rng state {:#010x}",
        sim.tick_count, ps.live_count, mean, nonzero_type_counts(game::particle_type_histogram(ps)), ps.highest_used,
        ps.created_count, ps.killed_count, ps.pool_full_count, sim.drawn_count, sim.culled_count,
        sim.kinds23_drawn_total, nonzero_type_counts(ps.unported_killed), ps.collision_skip_count, seed);
}

void tick_particle_sim(gameplay::ParticleSim& sim, uint32_t* seed) {
    // A reference, so the pass advances the chosen seed in place and the line below reports its
    // state afterwards.
    uint32_t& s = seed != nullptr ? *seed : sim.rng_seed;
    game::particles_update(sim.system, s);
    sim.tick_count = game::strict_add(sim.tick_count, uint64_t{1});
    sim.alive_sum = game::strict_add(sim.alive_sum, int64_t{sim.system.live_count});
    // The count was raised above, so the first line comes at tick 60, not at tick 0.
    if (sim.tick_count % 60 != 0 || !sim.stats) return;
    const std::string line = particle_stats_line(sim, s);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    sim.alive_sum = 0;
}

void ParticleSimFxSteps::tick_particle_sim(game::ParticleSystem& particles, uint32_t& seed) {
    // Compared by address: the call below ticks the resource's system and ignores the argument, so
    // another system would be left unticked.
    if (&particles != &sim_.system) fatal("tick_particle_sim: the hook's particle system is not the resource's");
    // The qualified name is needed because this member hides the free function of the same name.
    qz::engine::tick_particle_sim(sim_, &seed);
}

}  // namespace qz::engine
