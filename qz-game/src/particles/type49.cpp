/*
 * Writes a streak record and then moves it one tick at a time. Head and tail share one velocity,
 * so the streak keeps its length and direction until it meets the level. Each update moves both
 * points, then counts the life, then tests for a hit.
 */
#include "qz-game/src/particles/type49.hpp"

#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/particles/particles.hpp"

namespace qz::game {

void particle_type49_fill(ParticleSystem& ps, uint32_t slot, const Tracer49& tracer) {
    Particle& p = at(ps.particles, slot);
    p.set_u8(1, 2);
    p.set_u8(2, 0);
    p.set_u8(3, 68);
    p.set_u32(4, tracer49::kHeadColour);
    p.set_u8(9, 114);
    p.set_frames(wrapping_cast<int16_t>(tracer.life));
    p.set_u32(12, tracer49::kTailColour);
    for (uint32_t k = 0; k < 4; ++k) {
        drift::set_hf(p, tracer49::kHead + 4 * k, at(tracer.head, k));
        drift::set_hf(p, tracer49::kTail + 4 * k, at(tracer.tail, k));
    }
    for (uint32_t k = 0; k < 3; ++k) drift::set_hf(p, tracer49::kVelocity + 4 * k, at(tracer.velocity, k));
    p.set_u32(tracer49::kMoby, wrapping_cast<uint32_t>(tracer.moby));
}

void particle_type49_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    drift::add_xyz(p, tracer49::kHead, tracer49::kVelocity);
    drift::add_xyz(p, tracer49::kTail, tracer49::kVelocity);
    // Once this returns true the slot is given up, so no collision query follows.
    if (particle_count_down(ps, slot)) return;
    if (ps.collision_world == nullptr) return;
    const CollisionResult hit = collision_query_segment(*ps.collision_world, nullptr, p.vec4_at(tracer49::kTail),
                                                        p.vec4_at(tracer49::kHead), 16, 0, 0);
    if (hit.kind == kHitNone) return;
    // The slot is kept with no frames left, so the streak, cut short at the hit point, stays in
    // its record until the next update.
    p.set_frames(0);
    p.set_vec3(tracer49::kHead, {hit.point.x, hit.point.y, hit.point.z});
}

}  // namespace qz::game
