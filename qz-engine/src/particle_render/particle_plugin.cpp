#include "qz-engine/src/particle_render/particle_plugin.hpp"

#include "platform/src/schedule.hpp"
#include "platform/src/time.hpp"
#include "qz-engine/src/determinism.hpp"
#include "qz-engine/src/env.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"
#include "qz-engine/src/level_load.hpp"
#include "qz-engine/src/level_switch.hpp"
#include "qz-engine/src/particle_render/particle_tick.hpp"
#include "qz-game/src/particles/particles.hpp"

namespace qz::engine {

using platform::App;
using platform::World;

void draw_particles(World& world) {
    if (world.resource<gameplay::ParticleSim>() == nullptr) world.insert_resource(gameplay::ParticleSim{});
    gameplay::ParticleSim& sim = *world.resource_mut<gameplay::ParticleSim>();
    sim.system = game::particle_system_new(std::nullopt, {});
    if (const LevelData* level = world.resource<LevelData>()) sim.system.level_value = level->level;
    sim.tick_count = 0;
    sim.drawn_count = sim.culled_count = sim.kinds23_drawn_total = 0;
    sim.alive_sum = 0;
    sim.emitters_started = false;
    sim.stats = env_counts_as("QZ_PART_STATS", "1");
}

void particle_sim_step(World& world) {
    gameplay::ParticleSim* sim = world.resource_mut<gameplay::ParticleSim>();
    if (sim == nullptr || sim->load_pass_done != 0) return;
    tick_particle_sim(*sim, nullptr);
}

void ParticlePlugin::build(App& app) {
    if (!app.has_plugin("DeterminismPlugin")) app.add_plugin<DeterminismPlugin>();
    if (!deterministic_mode()) app.world().res_mut<platform::FixedTime>().step = platform::FixedTime{}.step;
    app.add_system(level_schedule::LevelStartup, platform::make_system(kDrawParticlesSystem, draw_particles));
    app.add_system(platform::schedule::FixedUpdate,
                   platform::make_system(kParticleSimStepSystem, particle_sim_step)
                       .after_if_present(gameplay::kGameplayTickSystem));
}

}  // namespace qz::engine
