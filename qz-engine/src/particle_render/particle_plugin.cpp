/*
 * Converts a level's particle data into the game's own record types and wires the particle work
 * into the schedules. At LevelStartup the draw setup runs; from then on FixedUpdate advances the
 * simulation and PostUpdate turns the pool into instance lists, with ParticleSim as the state they
 * share. A fixed step here runs the emitters first and the pool's tick second, both on the
 * resource's seed, so changing that order changes the random sequence. LevelUnload removes the
 * resources, which leaves the per-frame systems idle.
 */
#include "qz-engine/src/particle_render/particle_plugin.hpp"

#include <array>
#include <bit>
#include <memory>
#include <optional>

#include "platform/src/schedule.hpp"
#include "platform/src/time.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/particle_render/particle_draw.hpp"
#include "qz-engine/src/particle_render/particle_tick.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "platform/src/material_plugin.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/world_ground_probe.hpp"

namespace qz::engine {

using platform::App;
using platform::World;

formats::FxTextureSlots level_particle_texture_table(const formats::PartDefs& defs) {
    return formats::FxTextureSlots{defs.offsets, defs.blob_offset, defs.blob};
}

std::vector<game::EmitterRecord> level_emitter_records(std::span<const ParticleEmitterSource> sources) {
    // Carries the floats over by bit pattern, without numeric conversion: 1.0f arrives as
    // 0x3F800000.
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

void step_level_emitters(gameplay::ParticleSim& sim, const std::array<float, 3>* camera,
                         const game::ViewRecord* view) {
    game::ParticleSystem& system = sim.system;
    game::EmitterStep& step = *sim.emitter_step;
    const size_t count = system.emitters.size();
    // The starting pass ignores distance and falls through to the loop below, so on the first call
    // an emitter in range steps twice and one out of range steps once.
    if (!sim.emitters_started) {
        for (size_t k = 0; k < count; ++k) step.run(system, sim.rng_seed, k, view, sim.emitter_mode);
        sim.emitters_started = true;
    }
    for (size_t k = 0; k < count; ++k) {
        // The radius list runs parallel to the system's emitters: entry k belongs to emitter k.
        const uint8_t radius = at(sim.emitter_radius, k);
        bool near = camera == nullptr || radius == 255;
        if (!near) {
            const std::array<formats::Ps2Float, 3>& p = at(system.emitters, k).position;
            const float dx = p[0].to_host() - (*camera)[0];
            const float dy = p[1].to_host() - (*camera)[1];
            const float dz = p[2].to_host() - (*camera)[2];
            const float r = float(radius);
            // Comparing squares avoids a root and includes the edge: radius 10 with offsets 6, 8,
            // 0 gives 100 >= 100 and steps. Radius 0 steps only when the squared distance is zero,
            // and a NaN distance never does.
            near = r * r >= dx * dx + dy * dy + dz * dz;
        }
        if (near) step.run(system, sim.rng_seed, k, view, sim.emitter_mode);
    }
}

void particle_sim_step(World& world) {
    gameplay::ParticleSim* sim = world.resource_mut<gameplay::ParticleSim>();
    // A nonzero load_pass_done leaves the particles to the game tick; stepping here as well would
    // advance the pool twice.
    if (sim == nullptr || sim->load_pass_done != 0) return;
    const std::optional<ParticleCamera> camera = particle_game_camera(world);
    // Stays empty without a camera, and the emitters then get null for both pointers, which makes
    // all of them step. The tangents are the ones held in the resource, which
    // build_particle_instances refreshes in PostUpdate.
    std::optional<game::ViewRecord> view;
    if (camera)
        view = game::view_frustum_record(camera->view.position, camera->view.forward, camera->view.left,
                                         camera->view.up, sim->tan_x, sim->tan_y);
    step_level_emitters(*sim, camera ? &camera->view.position : nullptr, view ? &*view : nullptr);
    // Written after the emitters and before the tick, so the tick works with this step's camera.
    // Without a camera the last position stays.
    if (camera)
        for (size_t k = 0; k < 3; ++k)
            at(sim->system.view_position, k) = formats::Ps2Float::from_host(at(camera->view.position, k));
    // The null seed selects the resource's own, which the emitters have just used.
    tick_particle_sim(*sim, nullptr);
}

void ParticlePlugin::build(App& app) {
    if (!app.has_plugin("DeterminismPlugin")) app.add_plugin<DeterminismPlugin>();
    // Outside deterministic mode this puts the fixed step back to FixedTime's default, whatever
    // was set before.
    if (!deterministic_mode()) app.world().res_mut<platform::FixedTime>().step = platform::FixedTime{}.step;
    ensure_world_build_stores<ParticleMaterial>(app.world());
    app.add_plugin<platform::MaterialPlugin<ParticleMaterial>>("MaterialPlugin<ParticleMaterial>");
    app.add_system(level_schedule::LevelStartup,
                   platform::make_system(kSetupParticleDrawSystem, setup_particle_draw));
    // Both resources go together, since particle_sim_step returns without ParticleSim and
    // build_particle_instances needs both.
    app.add_system(level_schedule::LevelUnload, platform::make_system("remove_particle_draw", [](World& world) {
                       world.commands().remove_resource<gameplay::ParticleSim>();
                       world.commands().remove_resource<ParticleMesh>();
                   }));
    // Before the visibility pass: a draw shown or hidden for this frame's
    // lists is drawn so in this frame (hidden a frame late, an emptied list,
    // which is not uploaded, would draw its last particles once more).
    app.add_system(platform::schedule::PostUpdate,
                   platform::make_system(kBuildParticleInstancesSystem, build_particle_instances)
                       .after_if_present(FogSet)
                       .before(platform::visibility_set::Propagate));
    app.add_system(platform::schedule::FixedUpdate,
                   platform::make_system(kParticleSimStepSystem, particle_sim_step)
                       .after_if_present(gameplay::kGameplayTickSystem));
}

}  // namespace qz::engine
