#include "qz-engine/src/particle_render/particle_plugin.hpp"

#include <bit>
#include <memory>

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
#include "qz-game/src/particles/world_ground_probe.hpp"

namespace qz::engine {

using platform::App;
using platform::World;

formats::FxTextureSlots level_particle_texture_table(const formats::PartDefs& defs) {
    return formats::FxTextureSlots{defs.offsets, defs.blob_offset, defs.blob};
}

std::vector<game::EmitterRecord> level_emitter_records(std::span<const ParticleEmitterSource> sources) {
    const auto console = [](const std::array<float, 3>& v) {
        return std::array<formats::Ps2Float, 3>{formats::Ps2Float::from_bits(std::bit_cast<uint32_t>(v[0])),
                                                formats::Ps2Float::from_bits(std::bit_cast<uint32_t>(v[1])),
                                                formats::Ps2Float::from_bits(std::bit_cast<uint32_t>(v[2]))};
    };
    std::vector<game::EmitterRecord> out;
    out.reserve(sources.size());
    for (const ParticleEmitterSource& s : sources)
        out.push_back({s.pvars, s.instance, console(s.position), s.zero, console(s.rotation), s.flag});
    return out;
}

void draw_particles(World& world) {
    if (world.resource<gameplay::ParticleSim>() == nullptr) world.insert_resource(gameplay::ParticleSim{});
    gameplay::ParticleSim& sim = *world.resource_mut<gameplay::ParticleSim>();
    const LevelData* level = world.resource<LevelData>();
    if (level) {
        const ParticleLevelData& data = level->particles;
        std::optional<formats::FxTextureSlots> table;
        if (data.banks) table = level_particle_texture_table(data.banks->part_defs);
        sim.system = game::particle_system_new(std::move(table), level_emitter_records(data.emitter_sources));
        sim.system.level_value = level->level;
        if (level->collision) {
            sim.system.collision_world = std::make_shared<const formats::LevelCollision>(*level->collision);
            sim.system.ground_marks.probe = std::make_shared<const game::WorldGroundMarkProbe>(sim.system.collision_world);
        }
    } else
        sim.system = game::particle_system_new(std::nullopt, {});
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
