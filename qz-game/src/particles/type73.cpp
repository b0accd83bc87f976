/*
 * Drops fall under a shared drift until they pass a stored floor height, then hand their position
 * to the landing step and free their slot. The floor comes with the spawn and is looked up again
 * when a drop enters another whole-unit cell, which spares a grid read on the other ticks. The
 * landing step narrows the ground to a short vertical segment from the same grid and asks the
 * collision world for the exact point before it spawns a type-1 particle.
 */
#include "qz-game/src/particles/type73.hpp"

#include <limits>
#include <optional>

#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/particles/drift_kit.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type01.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

std::optional<float> rain_grid_height(const GroundHeightGrid& grid, float x, float y) {
    // Row times width plus column, each truncated: with width 512, (3.7, 2.2) gives 2 x 512 + 3 =
    // 1027. The 64-bit product lets the range check see the true value.
    const int64_t index = int64_t{saturating_cast<int32_t>(y)} * int64_t{grid.width} + saturating_cast<int32_t>(x);
    if (index < 0 || index > std::numeric_limits<int32_t>::max()) return std::nullopt;
    if (static_cast<uint64_t>(index) >= grid.bytes.size()) return std::nullopt;
    const float cell = static_cast<float>(at(grid.bytes, static_cast<uint64_t>(index)));
    const float low = grid.lowest.to_host(), high = grid.highest.to_host();
    // Byte 0 is the highest ground and 255 the lowest. With lowest 10 and highest 61, byte 51
    // gives 0.8 x 51 + 10 = 50.8.
    return (cell / -255.0f + 1.0f) * (high - low) + low;
}

bool particle_type73_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float floor, const Ps2Vec& position, int32_t kind,
                           const std::array<Ps2Float, 3>& velocity) {
    const std::optional<uint32_t> slot = particle_spawn_slot(ps, 73);
    if (!slot) return false;
    // The call is kept for its step of the seed: without it the rotation, and every later draw
    // from this seed, would change.
    if (kind == 0) ps2_rand_float(seed, Ps2Float::from_host(0.25f), Ps2Float::from_host(0.25f));
    if (kind == 1) ps2_rand_float(seed, Ps2Float::from_host(1.0f), Ps2Float::from_host(1.0f));
    const float rotation = ps2_rand_float(seed, ps2::kZero, Ps2Float::from_host(360.0f)).to_host();
    Particle& p = at(ps.particles, *slot);
    p.set_u8(1, 0);
    p.set_u8(2, drift::frame_slot(ps, 73, static_cast<uint64_t>(kind < 0 ? 0 : kind)));
    p.set_u8(3, 72);
    // Kinds other than 0 and 1 get alpha 0 here and size 0 below.
    p.set_u32(4, kind == 0 ? 0x20FFFFFFu : kind == 1 ? 0x0DFFFFFFu : 0x00FFFFFFu);
    p.set_u8(8, smoke::byte_of(rotation));
    p.set_u8(9, 36);
    p.set_frames(wrapping_cast<int16_t>(scaled_frame_count(ps, 55)));
    drift::set_hf(p, 12, kind == 0 ? 25200.0f : kind == 1 ? 105000.0f : 0.0f);
    p.set_vec4(16, position);
    p.set_vec3(drop73::kVelocity, velocity);
    p.set_f32(drop73::kFloor, floor);
    return true;
}

void particle_type73_update(ParticleSystem& ps, uint32_t slot, uint32_t&) {
    Particle& p = at(ps.particles, slot);
    const float x = drift::hf(p, 16), y = drift::hf(p, 20), z = drift::hf(p, 24);
    // A drop that leaves the 0 to 512 square is released without a landing.
    if (x < 0.0f || y > 512.0f || x > 512.0f || y < 0.0f) {
        particle_release(ps, slot);
        return;
    }
    if (z < drift::hf(p, drop73::kFloor)) {
        particle_emit_shared(ps, p.vec4_at(16));
        particle_release(ps, slot);
        return;
    }
    const float dx = at(ps.rain_drift, 0).to_host(), dy = at(ps.rain_drift, 1).to_host();
    const float dz = at(ps.rain_drift, 2).to_host();
    const float nx = dx + drift::hf(p, drop73::kVelocity) + x;
    const float ny = dy + drift::hf(p, drop73::kVelocity + 4) + y;
    const float nz = dz + drift::hf(p, drop73::kVelocity + 8) + z;
    // Leaves w as it is, except that -0 becomes +0.
    const float nw = 0.0f + -0.0f + drift::hf(p, 28);
    drift::set_hf(p, 16, nx);
    drift::set_hf(p, 20, ny);
    drift::set_hf(p, 24, nz);
    drift::set_hf(p, 28, nw);
    float floor = drift::hf(p, drop73::kFloor);
    // Going from x = 10.2 to 10.8 keeps the stored floor; going from 10.9 to 11.1 looks it up
    // again.
    if (saturating_cast<int32_t>(nx) != saturating_cast<int32_t>(x) ||
        saturating_cast<int32_t>(ny) != saturating_cast<int32_t>(y)) {
        const GroundHeightGrid* grid = ps.ground_marks.height_grid.get();
        float ground = 0.0f;
        // No grid, or a point outside it, counts as ground at height 0; the level's rain floor can
        // still raise that.
        if (grid != nullptr) ground = rain_grid_height(*grid, nx, ny).value_or(0.0f);
        const float rain_floor = ps.rain_floor.to_host();
        const float h = rain_floor <= ground ? ground : rain_floor;
        // Tested at once, so a drop that drifts into higher ground lands this tick. The position
        // was already written, so the landing uses the moved point.
        if (nz < h) {
            particle_emit_shared(ps, p.vec4_at(16));
            particle_release(ps, slot);
            return;
        }
        floor = h;
    }
    // Changed after the move, so this tick still used the old speed.
    drift::set_hf(p, drop73::kVelocity + 8, drift::hf(p, drop73::kVelocity + 8) + ps.step_squared.to_host() * -0.5f);
    // The drift's z moved the drop too, so the floor shifts by the same amount and the height left
    // to fall is not affected by it.
    drift::set_hf(p, drop73::kFloor, dz + floor);
}

void particle_emit_shared(ParticleSystem& ps, const Ps2Vec& point) {
    const GroundHeightGrid* grid = ps.ground_marks.height_grid.get();
    if (grid == nullptr) return;
    const float x = point.x.to_host(), y = point.y.to_host();
    const std::optional<float> cell = rain_grid_height(*grid, x, y);
    if (!cell) return;
    // One 256th of the grid's height range. The segment runs from one such step above the cell's
    // height to one below, which brackets the real surface around the coarse byte value.
    const float step = (grid->highest.to_host() - grid->lowest.to_host()) / 256.0f;
    const float h = *cell + step;
    if (h >= ps.view_position[2].to_host() + 5.0f) return;
    if (ps.collision_world == nullptr) return;
    const Ps2Vec from{point.x, point.y, Ps2Float::from_host(h), point.w};
    const Ps2Vec to{point.x, point.y, Ps2Float::from_host(h - 2.0f * step), point.w};
    const CollisionResult hit = collision_query_segment(*ps.collision_world, nullptr, from, to, 0, 0, 0);
    if (hit.kind == kHitNone) return;
    const float vx = hit.point.x.to_host() - ps.view_position[0].to_host();
    const float vy = hit.point.y.to_host() - ps.view_position[1].to_host();
    // Level distance only; the height difference to the camera is left out.
    const float distance = host::sqrt_f32(vx * vx + vy * vy);
    // Distance 0 gives 64, and 30 gives 0.5 x 191 + 64 = 159.5, cut to 159.
    const int32_t alpha = saturating_cast<int32_t>(distance / 60.0f * 191.0f + 64.0f);
    particle_type01_spawn(ps, {hit.point.x, hit.point.y, hit.point.z, point.w}, wrapping_cast<uint8_t>(alpha));
}

bool GameParticleRoutines::particle_type73_spawn(ParticleSystem& ps, uint32_t& seed, Ps2Float floor,
                                                 const Ps2Vec& position, int32_t kind,
                                                 const std::array<Ps2Float, 3>& velocity) {
    return qz::game::particle_type73_spawn(ps, seed, floor, position, kind, velocity);
}

void GameParticleRoutines::particle_emit_shared(ParticleSystem& ps, const Ps2Vec& point) {
    qz::game::particle_emit_shared(ps, point);
}

}  // namespace qz::game
