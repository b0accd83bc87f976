// The level-18 patrol tank's shell and tracks (see tank.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/tank.hpp"

#include "qz-game/src/collision_query/collision_result.hpp"
#include <bit>

#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/shots.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace vtsp = vuduza_tank_shell_pvar;
using VtShellV3 = hv::Vec3;

// In radians.
constexpr float kVtShellSpin = 0.10471976f;  // 6 degrees a frame
constexpr float kVtShellVanish = 0.1f;
constexpr float kVtShellPush = 2.0f;
constexpr float kVtShellPushMarker = 5627.9248f;
constexpr uint16_t kVtShellPushOwnerClass = 46;
constexpr int32_t kVtShellPuffFrames = 10;
// A small damaging blast: radius 1.5, no debris mobys.
constexpr ExplosionRecord kVtShellBlast{1.5f, 1.0f, 1.0f, 0.5f, 9.0f, 0.5f, 0.0f, 10, 6, 4, 0, 0, 0};

float vt_shell_angle(float y, float x) { return x == 0.0f && y == 0.0f ? 0.0f : host::atan2_f32(y, x); }

// Sets heading and pitch only; the roll in x belongs to the spin and must be left alone.
void vt_shell_face(MobyRecord& m, const VtShellV3& v) {
    m.rotation.z = hv::word(vt_shell_angle(v[1], v[0]));
    m.rotation.y = hv::word(-vt_shell_angle(v[2], hv::flat(v)));
}

Ps2Vec vt_shell_words(const VtShellV3& v, float w) { return {hv::word(v[0]), hv::word(v[1]), hv::word(v[2]), hv::word(w)}; }

}  // namespace

// The velocity is settled first, since the push, the ray and the move all use it. The position is
// written only when the ray is clear and lifetime remains; otherwise the shell blasts and is gone.
void vuduza_tank_shell_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, vtsp::kBlock);
    t[row].rotation.x = hv::word(wrap_angle(hv::load(t[row].rotation.x) + kVtShellSpin));

    // Kept because the blast at the end goes off here, not at the point the ray hit.
    const Ps2Vec start = t[row].position;
    const VtShellV3 p = hv::point(start);
    const float pw = hv::load(start.w);
    const Ps2Vec vel = pvar_read_vec4(t, row, vtsp::kVelocity);
    VtShellV3 v = hv::point(vel);
    float vw = hv::load(vel.w);

    if (pvar_read_u16(t, row, vtsp::kHoming) != 0) {
        const VtShellV3 d = hv::sub(hv::point(ctx.hero.head_point), p);
        const float dw = hv::load(ctx.hero.head_point.w) - pw;
        const float g = hv::length(d), s = hv::length(v);
        // Keeps the speed and changes the direction: with the aim point 30 away and a speed of
        // 1/3, the offset is scaled by 1/90.
        if (g > s) {
            v = hv::scale(d, s / g);
            vw = dw;
            vt_shell_face(t[row], v);
        } else if (g < kVtShellVanish) {
            despawn_moby(ctx, row);
            return;
        } else {
            // The step is cut to the gap so that the shell does not overshoot. The shorter step is
            // also stored, and its length is the speed the next frame starts from.
            v = d;
            vw = dw;
        }
        pvar_write_vec4(t, row, vtsp::kVelocity, vt_shell_words(v, vw));
    }

    // The owner, when its stored row names a moby of the table.
    const uint32_t owner_field = pvar_read_u32(t, row, vtsp::kOwner);
    // An owner field of 0 wraps to the largest 32-bit value and so fails the size check.
    const uint64_t owner = uint64_t{wrapping_sub(owner_field, 1u)};
    const bool owned = owner < t.size();

    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    // An owner in state 253 or 254 is passed over, and the push then follows the flight.
    if (owned && t[owner].class_id == kVtShellPushOwnerClass && t[owner].state != 253 && t[owner].state != 254) {
        const VtShellV3 o = hv::point(t[owner].position);
        // The height is zeroed before the vector is made unit length, so this push is level and
        // has the full strength of 2.
        const VtShellV3 away = hv::unit({p[0] - o[0], p[1] - o[1], 0.0f});
        hit.direction = vt_shell_words({away[0] * kVtShellPush, away[1] * kVtShellPush, 0.0f}, kVtShellPushMarker);
    } else {
        hit.direction = vt_shell_words(hv::scale(hv::unit(v), kVtShellPush), vw);
    }
    hit.hit_kind = 1;
    hit.strength = hv::word(2.0f);
    hit.direction_present = 1;
    hit.hit_value = std::bit_cast<int16_t>(t[row].class_id);
    hit.byte_a = 0;
    hit.byte_b = 0;

    const VtShellV3 to = hv::add(p, v);
    // The ray covers the whole step, so something thin between the two positions is not skipped.
    const CollisionResult r =
        collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, vt_shell_words(p, 1.0f),
                           vt_shell_words(to, 1.0f), 0, owned ? 1 : 0, owned ? owner : 0, hit);
    if (r.kind == kHitNone) {
        const uint16_t life = pvar_read_u16(t, row, vtsp::kLife);
        // A lifetime of 240 gives 239 moves; the update that finds 1 left falls through to the
        // blast.
        if (life > 1) {
            pvar_write_u16(t, row, vtsp::kLife, static_cast<uint16_t>(life - 1));
            t[row].position = vt_shell_words(to, pw + vw);
            vuduza_shots_trail_puffs(ctx, row, vt_shell_words(v, vw), kVtShellPuffFrames);
            return;
        }
        pvar_write_u16(t, row, vtsp::kLife, 0);
    }
    // A hit and a spent lifetime both end here.
    explode_at(ctx, kVtShellBlast, row, start, 0);
    despawn_moby(ctx, row);
}

void vuduza_tank_track_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Spawned tracks get their animation speed from the tank's drive, which this must not
    // overwrite.
    if (row >= t.first_dynamic) return;
    MobyRecord& m = t[row];
    m.anim.speed = hv::word(0.0f);
    m.flags = static_cast<uint16_t>(m.flags | 0x40u);
}

}  // namespace qz::game
