// The launcher rocket of level 13 (see launcher.hpp).
#include "qz-game/src/moby_update/classes/units/zidedi/launcher.hpp"

#include <array>
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type44.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

namespace zrocket_pv = zidedi_launcher_pvar;

// The range each coordinate must lie in, both ends included, for a position to count as inside the
// world.
constexpr float kZRocketLow = 2.0f, kZRocketHigh = 1021.0f;
constexpr uint8_t kZRocketSmokeType = 44, kZRocketPuffType = 51;
constexpr uint8_t kZRocketSmokeDepth = 132;
constexpr uint32_t kZRocketSmokeColour = 0x004040FFu;
constexpr int32_t kZRocketSparkColour = 0x7F2F4F6F;
// The puff's colour word and the three bytes after it, as one 64-bit word.
constexpr uint64_t kZRocketPuffWord = 0x007844005E806040ull;
constexpr uint32_t kZRocketSparkSlow = 0x3D4CCCCEu, kZRocketSparkFast = 0x3DCCCCCEu;
constexpr uint32_t kZRocketHitBits = 0x230000u;

using ZRocketVec = std::array<float, 4>;

// Draws come from the shared seed, so their number and order affect whatever draws after them.
float zrocket_draw(ServicesContext& ctx, float a, float b) {
    return hv::load(ps2_rand_float(ctx.seed, hv::word(a), hv::word(b)));
}

ZRocketVec zrocket_host(const Ps2Vec& v) { return {hv::load(v.x), hv::load(v.y), hv::load(v.z), hv::load(v.w)}; }
Ps2Vec zrocket_words(const ZRocketVec& v) {
    return {hv::word(v[0]), hv::word(v[1]), hv::word(v[2]), hv::word(v[3])};
}
float zrocket_length(const ZRocketVec& v) { return host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Height is left out: two points straight above each other are 0 apart.
float zrocket_flat(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = hv::load(a.x) - hv::load(b.x), dy = hv::load(a.y) - hv::load(b.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

// The row named by a row + 1 word, when it lies in the table.
std::optional<uint64_t> zrocket_link(const MobyArray& t, uint64_t row, uint64_t at) {
    // Zero means no link and is tested first, so the subtraction cannot wrap. A word of 1 names
    // row 0, and a word larger than the table size is refused.
    const uint32_t v = pvar_read_u32(t, row, at);
    if (v == 0 || uint64_t{v} - 1 >= t.size()) return std::nullopt;
    return uint64_t{v} - 1;
}

// Describes the hit that the flight ray carries, with the rocket as its source. The horizontal
// part of the velocity is made unit length and the upward part is fixed at 1: a velocity of (3, 4,
// z) gives (0.6, 0.8, 1) whatever z is.
HitTemplate zrocket_hit(uint64_t row, const Ps2Vec& v) {
    const float x = hv::load(v.x), y = hv::load(v.y);
    const float flat = host::sqrt_f32(x * x + y * y);
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    // A rocket flying straight up or down has no horizontal length, and the test keeps the
    // division from running on zero.
    hit.direction = {formats::ps2_flush_zero(hv::word(flat == 0.0f ? 0.0f : x / flat)),
                     formats::ps2_flush_zero(hv::word(flat == 0.0f ? 0.0f : y / flat)), hv::word(1.0f),
                     formats::ps2_flush_zero(v.w)};
    hit.hit_kind = 0x10001;
    hit.strength = hv::word(1.0f);
    hit.direction_present = 1;
    hit.hit_value = 0;
    hit.byte_a = 0;
    hit.byte_b = 0;
    return hit;
}

// While held, the rocket has no motion of its own and is placed afresh on a joint of its owner
// each tick. If the owner link is empty, its row is of another class or it is removed, the rocket
// goes away without a blast.
void zrocket_held(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> owner = zrocket_link(t, row, zrocket_pv::kOwner);
    if (!owner || t[*owner].class_id != kZidediLauncherOwnerClass || moby_state::is_removed(t[*owner].state)) {
        despawn_moby(ctx, row);
        return;
    }
    t[row].rotation = t[*owner].rotation;
    t[row].matrix = t[*owner].matrix;
    // The joint number is a byte read straight from the block, so the block must already have its
    // full size; the update sees to that before calling.
    const HostVec4 j = moby_joint_world(ctx, *owner, qz::at(t[row].pvars, zrocket_pv::kJoint));
    const Ps2Vec p = zrocket_words({j[0], j[1], j[2], j[3]});
    t[row].position = p;
    // Only the lowest flag bit follows the owner; the rocket's other flags stay as they are.
    t[row].flags = static_cast<uint16_t>((t[row].flags & ~1u) | (t[*owner].flags & 1u));
    // Rewritten on every held tick, so once the rocket flies this keeps the last held position.
    // The flight measures its range from there.
    pvar_write_vec4(t, row, zrocket_pv::kLaunch, p);
    if (!zidedi_inside_world(p)) despawn_moby(ctx, row);
}

// The smoke a flying rocket leaves behind it: four type-44 puffs a quarter
// of a tick's flight apart, each drawn and given a random angle.
void zrocket_smoke(ServicesContext& ctx, const ZRocketVec& p1, const ZRocketVec& v) {
    const int16_t frames = wrapping_cast<int16_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, 15));
    for (int i = 0; i < 4; ++i) {
        const float size = zrocket_draw(ctx, 25000.0f, 35000.0f);
        // The puffs sit at 0, 0.25, 0.5 and 0.75 of the velocity behind the new position, which
        // fills the gap between two ticks of flight without reaching the previous position.
        const float back = 0.25f * static_cast<float>(i);
        Type44Params q;
        q.size = hv::word(size);
        q.growth = hv::word(500.0f);
        q.drag = hv::word(1.0f);
        q.drift = hv::word(-0.0004f);
        q.fourth = hv::word(0.0f);
        q.position = {hv::word(p1[0] - v[0] * back), hv::word(p1[1] - v[1] * back), hv::word(p1[2] - v[2] * back)};
        q.velocity = {hv::word(0.0f), hv::word(0.0f), hv::word(0.0f)};
        q.frames = frames;
        q.colour = kZRocketSmokeColour;
        q.spin = 3;
        q.alpha = 96;
        particle_type_count(ctx.game, kZRocketSmokeType);
        if (ctx.particles == nullptr) {
            // Without a particle system the angle is still drawn and thrown away, so the seed
            // moves on by the same amount as for a puff that was made.
            rand_next(ctx.seed);
            continue;
        }
        const auto [made, slot] = particle_type44_spawn(*ctx.particles, q, 0);
        // A failed spawn is noted and its angle is not drawn, so the seed ends one draw behind
        // that of a successful puff.
        if (!made) {
            particle_spawn_failed(ctx.game);
            continue;
        }
        Particle& puff = qz::at(ctx.particles->particles, slot);
        // The remainder keeps the angle between 0 and 254, which fits the byte.
        puff.set_angle(narrow<uint8_t>(rand_field15(rand_next(ctx.seed)) % 255));
        puff.set_depth_window(kZRocketSmokeDepth);
    }
}

// Five sparks thrown off the struck surface around the reflected velocity.
void zrocket_sparks(ServicesContext& ctx, const Ps2Vec& at_point, const Ps2Vec& velocity, const Ps2Vec& normal) {
    // Each spark mixes a random vector into the reflected velocity, then replaces the length of
    // the sum with a drawn speed. The reflection thus sets the main direction but not how fast the
    // sparks fly.
    const Ps2Float factor = ctx.game.frame_time_factor;
    for (int n = 0; n < 5; ++n) {
        ZRocketVec r{};
        for (int k = 0; k < 3; ++k) qz::at(r, k) = zrocket_draw(ctx, -1.0f, 1.0f);
        const ZRocketVec d = zrocket_host(reflect_off_plane_ps2(velocity, normal));
        const float lr = zrocket_length(r);
        ZRocketVec dir = d;
        if (lr != 0.0f) {
            // The random vector is scaled to half the length of the reflected one, which keeps a
            // spark within 30 degrees of the reflection. A random vector of zero length leaves the
            // reflection as it is.
            const float k = zrocket_length(d) * 0.5f / lr;
            dir = {d[0] + r[0] * k, d[1] + r[1] * k, d[2] + r[2] * k, d[3]};
        }
        const float speed = hv::load(
            ps2_rand_float(ctx.seed, Ps2Float::from_bits(kZRocketSparkSlow), Ps2Float::from_bits(kZRocketSparkFast)));
        const float ld = zrocket_length(dir);
        // A direction of zero length cannot be scaled to a speed, so such a spark gets no
        // velocity.
        const ZRocketVec v = ld == 0.0f ? ZRocketVec{0.0f, 0.0f, 0.0f, dir[3]}
                                       : ZRocketVec{dir[0] * (speed / ld), dir[1] * (speed / ld),
                                                   dir[2] * (speed / ld), dir[3]};
        // The life is drawn between 10 and 15 frames, both first scaled by the frame time factor.
        const int32_t life = ps2_rand_range(ctx.seed, formats::ps2_scale_frames(factor, 10),
                                            formats::ps2_scale_frames(factor, 15));
        spawn_particle_type27(ctx, hv::word(30000.0f), at_point, zrocket_words(v), kZRocketSparkColour, life);
    }
}

// One tick of flight runs in a fixed order: pending damage, move, smoke, range, then the ray over
// the path just flown. Each ending despawns the rocket and returns, so at most one blast is set
// off per tick.
void zrocket_flying(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // 1. A hit from a class-479 moby sets the rocket off.
    if (const std::optional<uint8_t> e = damage_current_entry(t, ctx.game.damage_table, row)) {
        const DamageRecord& rec = qz::at(ctx.game.damage_table.records, *e);
        // A hit with none of these bits is dropped by clearing the damage slot, and the rocket
        // flies on. With one of them set, the source must be a moby of the trigger class to set it
        // off.
        if ((static_cast<uint32_t>(rec.hit_kind) & kZRocketHitBits) == 0) {
            t[row].damage_slot = 255;
        } else if (rec.source_kind != 0 && rec.source_kind != 2 && rec.source < t.size() &&
                   t[rec.source].class_id == kZidediLauncherTriggerClass) {
            // The blast comes before the despawn because it still uses the rocket's row and
            // position.
            explode_at(ctx, kZidediLauncherTriggerBlast, row, t[row].position, 0);
            despawn_moby(ctx, row);
            return;
        }
    }
    // 2. The move.
    const Ps2Vec p0 = t[row].position;
    // The velocity is the move for one whole tick and is added as it stands. The old position is
    // kept in p0 because the ray below starts there.
    const Ps2Vec vw = pvar_read_vec4(t, row, zrocket_pv::kVelocity);
    const ZRocketVec a = zrocket_host(p0), v = zrocket_host(vw);
    const ZRocketVec b{a[0] + v[0], a[1] + v[1], a[2] + v[2], a[3] + v[3]};
    const Ps2Vec p1 = zrocket_words(b);
    t[row].position = p1;
    // 3. The trail.
    zrocket_smoke(ctx, b, v);
    // 4. The range.
    const Ps2Vec launch = pvar_read_vec4(t, row, zrocket_pv::kLaunch);
    const float g = zrocket_flat(p1, launch);
    const std::optional<uint64_t> target = zrocket_link(t, row, zrocket_pv::kTarget);
    // The target's distance is measured at its present position, so the reach changes as the
    // target moves. Without a target the reach is 0, and any horizontal distance from the launch
    // point puts the rocket out of range.
    const float reach = target ? zrocket_flat(t[*target].position, launch) : 0.0f;
    const bool visible = t[row].always_active != 0;
    // Both limits must hold. With the target 30 away and a range of 50, the rocket bursts on the
    // first tick that takes it past 30; with the target 80 away, on the first tick past 50.
    if (g <= reach && g <= hv::load(pvar_read_word(t, row, zrocket_pv::kRange))) {
        // 5. In range: the ray ahead.
        const uint32_t flags = pvar_read_u16(t, row, zrocket_pv::kRayMode) == 0 ? 1u : 0u;
        // The ray spans the whole move from the old to the new position, so something between the
        // two is met even when the rocket has already been placed beyond it.
        const CollisionResult hit = collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, p0, p1, flags,
                                                       1, row, zrocket_hit(row, vw));
        const std::optional<uint64_t> owner = zrocket_link(t, row, zrocket_pv::kOwner);
        // The rocket starts from a joint of its owner, so meeting the owner counts as meeting
        // nothing and the flight goes on.
        const bool on_owner = hit.kind == kHitMoby && owner && hit.moby_index == *owner;
        if (hit.kind == kHitNone || on_owner) {
            // Leaving the world ends the flight without a blast or sparks.
            if (!zidedi_inside_world(p1)) despawn_moby(ctx, row);
            return;
        }
        // The rocket was already moved past the surface. It is put back at the point it struck so
        // that the sparks and the blast start there; the w is kept.
        t[row].position = {hit.point.x, hit.point.y, hit.point.z, p1.w};
        if (visible) zrocket_sparks(ctx, t[row].position, vw, hit.normal);
        const bool trigger = hit.kind == kHitMoby && hit.moby_index < t.size() &&
                             t[hit.moby_index].class_id == kZidediLauncherTriggerClass;
        // Striking a moby of the trigger class sets off the same blast as being hit by one; any
        // other surface or moby gets the ordinary blast.
        explode_at(ctx, trigger ? kZidediLauncherTriggerBlast : kZidediLauncherBlast, row, t[row].position, 0);
        despawn_moby(ctx, row);
        return;
    }
    // 6. Out of range.
    if (visible)
        for (int n = 0; n < 3; ++n) zidedi_spent_puff(ctx, p1);
    // A rocket past its range bursts in the air at its new position. No ray is cast on this tick,
    // so a surface crossed during the last move is not looked for.
    explode_at(ctx, kZidediLauncherBlast, row, p1, 0);
    despawn_moby(ctx, row);
}

}  // namespace

// The test is written as a negated range, so a coordinate that is not a number also counts as
// outside. 2.0 and 1021.0 are inside, 1.9 is outside.
bool zidedi_inside_world(const Ps2Vec& p) {
    for (const Ps2Float c : {p.x, p.y, p.z}) {
        const float x = hv::load(c);
        if (!(x >= kZRocketLow && x <= kZRocketHigh)) return false;
    }
    return true;
}

// Makes one puff that drifts off in a random direction. Three draws give the direction and a
// fourth the speed, and all four happen before the particle system is looked at, so the seed moves
// on equally with or without one.
void zidedi_spent_puff(ServicesContext& ctx, const Ps2Vec& at_point) {
    ZRocketVec r{};
    for (int k = 0; k < 3; ++k) qz::at(r, k) = zrocket_draw(ctx, -1.0f, 1.0f);
    const float lr = zrocket_length(r);
    ZRocketVec w = r;
    if (lr != 0.0f) {
        const float k = lr * 0.1f / lr;
        w = {r[0] + k * r[0], r[1] + k * r[1], r[2] + k * r[2], r[3]};
    }
    const float s = zrocket_draw(ctx, 0.0333333f, 0.0666667f);
    const float lw = zrocket_length(w);
    // Only the direction of w survives: it is rescaled to the drawn speed, about 0.033 to 0.067 a
    // tick. A zero vector stays zero.
    const ZRocketVec v = lw == 0.0f ? ZRocketVec{} : ZRocketVec{w[0] * (s / lw), w[1] * (s / lw), w[2] * (s / lw), 0.0f};
    particle_type_count(ctx.game, kZRocketPuffType);
    if (ctx.particles == nullptr) return;
    ParticleSystem& ps = *ctx.particles;
    // If no particle is free, the failure is noted and the puff is left out; the draws and the
    // type count above have already been made.
    const auto [taken, slot] = moby_routines(ctx).particles->particle_alloc(ps, kZRocketPuffType);
    if (!taken) {
        particle_spawn_failed(ctx.game);
        return;
    }
    Particle& p = qz::at(ps.particles, slot);
    p.set_u8(1, 0);
    p.set_u8(2, particle_texture_slot(ps, kZRocketPuffType));
    p.set_u8(3, 72);
    // The 64-bit word is stored as two halves, the low one at offset 4 and the high one at offset
    // 8.
    p.set_u32(4, static_cast<uint32_t>(kZRocketPuffWord & 0xFFFFFFFFu));
    p.set_u32(8, static_cast<uint32_t>(kZRocketPuffWord >> 32));
    p.set_f32(12, hv::word(6300.0f));
    p.set_vec4(16, at_point);
    p.set_vec4(32, zrocket_words(v));
}

void zidedi_launcher_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // A short block is grown before either branch runs, since both read fields from it.
    if (t[row].pvars.size() < zrocket_pv::kBlock) pvar_extend(t, row, zrocket_pv::kBlock);
    // Any state other than held counts as flying.
    if (t[row].state == kZidediLauncherHeld) zrocket_held(ctx, row);
    else zrocket_flying(ctx, row);
}

}  // namespace qz::game
