/*
 * Connects a particle system to a tick level and condenses its state into a digest. The installed
 * hook builds a fresh services context on each call and runs the mobys with it, while the other
 * two functions copy the frame's inputs in and read the pool out.
 */
#include "qz-game/tests/support/particle_run.hpp"

#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"

namespace qz::game::test {

void run_mobys_with_particles(TickLevel& level, ParticleSystem& particles, const MobyRoutines& routines) {
    // The hook keeps references, so the level, the particles and the routines must outlive it.
    level.hooks.moby_frame_hook = [&level, &particles, &routines](MobyArray& table, Play& play, uint32_t& seed,
                                                                  const CameraOutput& view, const CollisionWorld& w,
                                                                  uint64_t frame) {
        // The borrow of the game state is held until the hook returns, across the whole moby run.
        const auto game = level.cell.borrow_mut();
        ServicesContext ctx = services_context_new(table, play.tick.hero, seed, *level.level.classes, *game, frame);
        ctx.view_position = {view.eye[0], view.eye[1], view.eye[2], formats::ps2::kOne};
        ctx.collision_world = &w;
        ctx.particles = &particles;
        ctx.routines = &routines;
        moby_frame_run(level.holder, ctx);
    };
}

void copy_particle_frame_inputs(ParticleSystem& particles, const HeroRecord& hero, const CameraOutput& view,
                                uint64_t frame) {
    particles.frame_number = frame;
    particles.view_position = view.eye;
    particles.view_value = view.second[0];
    particles.water_height = hero.water_level;
    particles.hero_point = {hero.position.x, hero.position.y, hero.position.z};
    particles.hero_vec2 = hero.fx_vectors[0];
    particles.hero_vec3 = hero.fx_vectors[1];
    particles.hero_vec4 = hero.fx_vectors[2];
    particles.hero_flag = hero.fx_mode;
}

void add_particle_pool(Digest& d, const ParticleSystem& particles) {
    // Free slots are digested too, so stale bytes in them change the result. The order of the
    // additions is part of the digest.
    for (const Particle& p : particles.particles) d.add(p.bytes);
    d.add(particles.in_use, particles.first_free, particles.highest_used, particles.live_count,
          particles.created_count, particles.pool_full_count, particles.killed_count, particles.unported_killed);
}

}  // namespace qz::game::test
