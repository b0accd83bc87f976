/*
 * Spawns and updates a projectile whose working data lives in its pvars block and whose progress
 * lives in its state byte. The spawner fills in velocity, links and life and sets the flying
 * state; from then on each tick either flies the shot or, once it is bursting, shows the explosion
 * and despawns it. Flying ends a shot by setting the bursting state, so the explosion comes one
 * tick after the cause. Owner and target are stored as index + 1, so a zero word means no link.
 */
#include "qz-game/src/moby_update/classes/units/zurorad/hop_gunner_shot.hpp"

#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace hsh = creature_host;
namespace hsp = hop_shot_pv;

// The slot a link (index + 1) names, when it names one.
std::optional<uint64_t> hop_shot_link(const MobyArray& t, uint64_t shot, uint64_t at) {
    // Read as signed, so zero and negative words are turned away before the subtraction. With a
    // table of 10 slots, 10 names slot 9 and 11 names nothing.
    const int32_t n = hsh::pvar_i32(t, shot, at);
    if (n <= 0 || static_cast<uint64_t>(n) - 1 >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(n) - 1;
}

// The trail's glow, its two colour words.
constexpr uint32_t kHopTrailBirth = 0x6F00AFFFu, kHopTrailDeath = 0x000000FFu;

void hop_shot_trail(ServicesContext& ctx, const hsh::Vec4& p, const hsh::Vec4& v) {
    // The draws here advance the seed in ctx, so their order and number shape later random
    // results. This factor leaves the particle slightly slower than the shot, so it falls behind.
    const float f = hsh::f(ps2_rand_float(ctx.seed, hsh::w(0.95f), hsh::w(0.985f)));
    const float len = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Scales the velocity to a step of 0.1 backwards, which puts the particle just behind the
    // shot. A shot at rest has no direction, and the test keeps the division off zero.
    const float k = len == 0.0f ? 0.0f : -0.1f / len;
    const uint32_t u = rand_field15(rand_next(ctx.seed));
    const int32_t life = hsh::scaled_frames(ctx, static_cast<int32_t>(u % 6u) + 15);
    const uint32_t w = rand_next(ctx.seed);
    const int32_t fade = hsh::scaled_frames(ctx, static_cast<int32_t>((w >> 16) & 3u) + 7);
    Type04Params q;
    q.position = hsh::point(p[0] + v[0] * k, p[1] + v[1] * k, p[2] + v[2] * k, p[3] + v[3]);
    q.velocity = hsh::point(v[0] * f, v[1] * f, v[2] * f, v[3] * f);
    q.colour_a = kHopTrailBirth;
    q.colour_b = kHopTrailDeath;
    q.frames = life;
    q.start_size = 40;
    q.growth = narrow<int16_t>(fade);
    q.blend_index = 1;
    spawn_particle_type04(ctx, q);
}

void hop_shot_fly(ServicesContext& ctx, uint64_t shot) {
    MobyArray& t = ctx.table;
    // A link of 0 counts as a lost target too. The rest of the tick still runs, so the shot moves
    // and can still hit something; nothing below sets it back to flying.
    const std::optional<uint64_t> target = hop_shot_link(t, shot, hsp::kTarget);
    if (!target || moby_state::is_removed(t[*target].state))
        t[shot].state = hop_shot_state::kBursting;
    // Kept from before the move, because the collision query needs both ends of the tick's path.
    // Testing the new position alone would let a fast shot jump over thin things.
    const Ps2Vec from = t[shot].position;
    const hsh::Vec4 p = hsh::vec(from), v = hsh::pvar_vec(t, shot, hsp::kVelocity);
    const float a = hsh::f(ctx.game.load_factor), b = hsh::f(ctx.game.load_extra);
    if (a < 0.9f && b < 0.9f) hop_shot_trail(ctx, p, v);
    t[shot].position = hsh::point(p[0] + v[0], p[1] + v[1], p[2] + v[2], p[3] + v[3]);
    const std::optional<uint64_t> owner = hop_shot_link(t, shot, hsp::kOwner);
    const CollisionResult hit = collision_segment_query(ctx, t[shot].position, from, 16, owner ? 1 : 0, owner.value_or(0));
    if (hit.kind == kHitMoby) {
        // Touching the owner is ignored, so a shot that starts inside its gunner flies on.
        if (!owner || hit.moby_index != *owner) {
            attack_submit(ctx, hit.moby_index, shot, hsh::w(1.0f), 0x10001,
                          Ps2Vec{hit.point.x, hit.point.y, hit.point.z, hsh::w(0.0f)}, hsh::words(v));
            t[shot].state = hop_shot_state::kBursting;
        }
    } else if (hit.kind == kHitLevel && owner) {
        // A shot whose owner is gone passes through the level.
        t[shot].state = hop_shot_state::kBursting;
    }
    const uint32_t life = pvar_read_u32(t, shot, hsp::kLife);
    // The tick that finds 1 or 0 left is the last, so a life of 180 gives 180 flown ticks: 179
    // count down to 1 and the next one sets the burst.
    if (life >= 2) {
        pvar_write_u32(t, shot, hsp::kLife, life - 1);
    } else {
        pvar_write_u32(t, shot, hsp::kLife, 0);
        t[shot].state = hop_shot_state::kBursting;
    }
}

}  // namespace

HopShotSpawn hop_gunner_spawn_shot(ServicesContext& ctx, const Ps2Vec& velocity, const Ps2Vec& position,
                                   uint64_t owner, bool target_valid, uint64_t target, int32_t life_frames,
                                   uint32_t counter) {
    const SlotSpawn s = spawn_moby(ctx, kHopShotClass);
    // The empty result has slot 0, which is also a real index, so callers must test `spawned` and
    // not the slot.
    if (!s.taken) return {};
    MobyArray& t = ctx.table;
    const uint64_t shot = s.slot;
    const int32_t life = hsh::scaled_frames(ctx, life_frames);
    // Must come before the pvar writes below, which need the block in place; the update skips a
    // shot with less than kHopShotBlock.
    pvar_extend(t, shot, kHopShotSpawnBlock);
    MobyRecord& m = t[shot];
    m.activation_distance = 255;  // the 16-bit word 511 with the always-active byte
    m.always_active = 1;
    m.spawn_mark = 126;
    m.state = hop_shot_state::kFlying;
    m.position = position;
    pvar_write_vec4(t, shot, hsp::kVelocity, velocity);
    pvar_write_u32(t, shot, hsp::kOwner, narrow<uint32_t>(owner + 1));
    pvar_write_u32(t, shot, hsp::kTarget, target_valid ? narrow<uint32_t>(target + 1) : 0u);
    pvar_write_u32(t, shot, hsp::kCounter, counter);
    hsh::set_pvar_f32(t, shot, hsp::kZero, 0.0f);
    pvar_write_u32(t, shot, hsp::kLife, wrapping_cast<uint32_t>(life));
    const hsh::Vec4 v = hsh::vec(velocity);
    const float flat2 = v[0] * v[0] + v[1] * v[1];
    t[shot].rotation.z = hsh::w(creature_angle_of(v[0], v[1]));
    // Negated, so a falling shot gets a positive pitch: flat speed 3 and z -4 give about 0.93
    // radians. A zero velocity gets 0.
    t[shot].rotation.y = hsh::w(flat2 == 0.0f && v[2] == 0.0f ? 0.0f : -host::atan2_f32(v[2], host::sqrt_f32(flat2)));
    moby_refresh_grid(ctx.game, t, ctx.classes, shot);
    return {true, shot};
}

void hop_gunner_shot_update(ServicesContext& ctx, uint64_t shot) {
    MobyArray& t = ctx.table;
    if (t[shot].pvars.size() < kHopShotBlock) return;
    if (t[shot].state == hop_shot_state::kBursting) {
        const float a = hsh::f(ctx.game.load_factor), b = hsh::f(ctx.game.load_extra);
        // The gunner passes counters 0 to 4, so a shot numbered 1 keeps the 13.0 under any load,
        // while the others drop to 0.0 once either load reaches 0.85.
        const bool lit = (a < 0.85f && b < 0.85f) || pvar_read_u32(t, shot, hsp::kCounter) == 1;
        // Comes before the despawn, since it still uses the shot's slot and position.
        spawn_explosion_fx(ctx, explosion_records::kFxStandard, 0.25f, lit ? 13.0f : 0.0f, shot, t[shot].position, -1);
        despawn_moby(ctx, shot);
    } else if (t[shot].state == hop_shot_state::kFlying) {
        hop_shot_fly(ctx, shot);
    }
}

}  // namespace qz::game
