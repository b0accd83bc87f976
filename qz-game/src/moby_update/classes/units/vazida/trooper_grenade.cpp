// The trooper's grenade: flight, bounces, rest, fuse and blast (see
// trooper_grenade.hpp).
#include "qz-game/src/moby_update/classes/units/vazida/trooper_grenade.hpp"

#include <bit>
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace vgr_p = vazida_grenade_pvar;
namespace vgr_s = vazida_grenade_state;
namespace vgr_h = creature_host;

// Blast radius 1.5 carrying a hit of 1.0, shells 3.0 and 1.7, the far shells
// beyond 4.0, effect scale 1.0, glow 7.0; 7 sparks, 10 fire pairs, 20
// embers, 7 debris pieces; no sound, no shake.
constexpr ExplosionRecord kGrenadeBlast{1.5f, 1.0f, 3.0f, 1.7f, 4.0f, 1.0f, 7.0f, 7, 10, 20, 7, -1, 0};
// Distances are in level units and speeds in units per frame.
constexpr float kGrenadeRadius = 0.333f;
constexpr float kGrenadeKeep = 0.25f;
// Compared with the z of a normal scaled to the 0.333 radius, not to length 1. The limit is
// therefore 0.3 / 0.333, about 0.9, which lets a grenade rest on slopes of up to some 25 degrees.
// Changing the radius shifts this limit as well.
constexpr float kGrenadeUpward = 0.3f;
constexpr float kGrenadeRestSpeed = 0.004166667f;

using GVec = vgr_h::Vec4;

float vgr_dot(const GVec& a, const GVec& b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }

// The vector at the length (x, y, z; the zero vector stays zero).
GVec vgr_at_length(const GVec& v, float length) {
    const float l = host::sqrt_f32(vgr_dot(v, v));
    if (l == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
    const float k = length / l;
    return {v[0] * k, v[1] * k, v[2] * k, 0.0f};
}

// Against a surface of normal n (any length): a velocity going into it has
// its normal part turned back, and in either case keeps a quarter of itself.
void vgr_bounce(GVec& v, const GVec& n) {
    // A velocity along the surface or away from it is left whole, so a second call for the same
    // surface does not slow the grenade twice. For example, (0.1, 0, -0.2) against an upward
    // normal turns to (0.1, 0, 0.2) and is then cut to (0.025, 0, 0.05).
    if (!(vgr_dot(v, n) < 0.0f)) return;
    const GVec u = vgr_at_length(n, 1.0f);
    const float d = vgr_dot(v, u);
    if (d <= 0.0f) {
        for (size_t k = 0; k < 3; ++k) v[k] = v[k] - 2.0f * d * u[k];
    }
    for (float& lane : v) lane *= kGrenadeKeep;
}

// The fuse's tick: false once it has run out (then the blast is next).
bool vgr_fuse(ServicesContext& ctx, uint64_t g, int32_t threshold, int32_t period) {
    MobyArray& t = ctx.table;
    const int32_t fuse = vgr_h::pvar_i32(t, g, vgr_p::kFuse);
    // A fuse of 2 is stored as 1 and the grenade lives on; at 1, 0 or below it is set to 0 and the
    // state changes. The blast itself comes with the next update, which finds the exploding state.
    // The blink sees the count already lowered.
    if (fuse > 1) {
        pvar_write_u32(t, g, vgr_p::kFuse, std::bit_cast<uint32_t>(fuse - 1));
        vazida_grenade_blink(ctx, g, threshold, period);
        return true;
    }
    pvar_write_u32(t, g, vgr_p::kFuse, 0);
    t[g].state = vgr_s::kExploding;
    return false;
}

// One frame of flight: move by the velocity, bounce off what the path crossed, bounce off what the
// sphere touches, then tick the fuse and add gravity for the next frame. Both bounces work on the
// local velocity, which is stored once at the end.
void vgr_fly(ServicesContext& ctx, uint64_t g) {
    MobyArray& t = ctx.table;
    const GVec old = vgr_h::vec(t[g].position);
    GVec v = vgr_h::pvar_vec(t, g, vgr_p::kVelocity);
    const GVec moved{old[0] + v[0], old[1] + v[1], old[2] + v[2], old[3] + v[3]};
    t[g].position = vgr_h::words(moved);
    const int32_t thrower = vgr_h::pvar_i32(t, g, vgr_p::kThrower);
    // The query runs from the old to the new position, so a thin surface passed within one frame
    // is still met. The thrower is kept as index + 1: 6 passes index 5, and 0 passes no moby.
    const CollisionResult seg = collision_segment_query(ctx, vgr_h::words(old), vgr_h::words(moved), 5,
                                                        thrower >= 1 ? 1 : 0,
                                                        thrower >= 1 ? static_cast<uint64_t>(thrower - 1) : 0);
    if (seg.kind != kHitNone) vgr_bounce(v, vgr_at_length(vgr_h::vec(seg.normal), 1.0f));
    const CollisionResult probe = collision_probe_ctx(ctx, t[g].position, vgr_h::w(kGrenadeRadius), 2, 0, 0);
    if (probe.kind != kHitNone) {
        const GVec m = vgr_at_length(vgr_h::vec(probe.normal), kGrenadeRadius);
        vgr_bounce(v, m);
        // The height is raised by the upward part of the radius-long normal, which is 0.333 on
        // level ground.
        if ((probe.has_push_out & 1u) != 0) {
            const GVec c = vgr_h::vec(probe.push_out);
            t[g].position = vgr_h::point(c[0], c[1], c[2] + m[2], moved[3]);
        }
        // The speed is taken after the bounces. The resting state no longer moves the grenade, and
        // its new fuse replaces what was left of the flight's.
        if (m[2] >= kGrenadeUpward && host::sqrt_f32(vgr_dot(v, v)) < kGrenadeRestSpeed) {
            t[g].state = vgr_s::kResting;
            pvar_write_u32(t, g, vgr_p::kFuse, std::bit_cast<uint32_t>(vgr_h::scaled_frames(ctx, 90)));
        }
    }
    // Ticked after the rest test, so a grenade that has just come to rest already counts down from
    // the new fuse.
    vgr_fuse(ctx, g, 45, 10);
    const float gravity = vgr_h::pvar_f32(t, g, vgr_p::kGravity);
    vgr_h::set_pvar_vec(t, g, vgr_p::kVelocity, {v[0], v[1], v[2] - gravity, v[3]});
    creature_flash_tick(ctx, g, vgr_p::kFlash);
}

}  // namespace

void vazida_grenade_blink(ServicesContext& ctx, uint64_t slot, int32_t threshold, int32_t period) {
    MobyArray& t = ctx.table;
    const int32_t fuse = vgr_h::pvar_i32(t, slot, vgr_p::kFuse);
    int32_t every = vgr_h::scaled_frames(ctx, period);
    // Keeps the remainder below from dividing by zero when a short period scales to nothing.
    if (every < 1) every = 1;
    // With unscaled counts, a threshold of 45 and a period of 10 blink at 40, 30, 20 and 10; the
    // resting pair of 61 and 20 blinks at 60, 40 and 20.
    if (fuse >= vgr_h::scaled_frames(ctx, threshold) || fuse % every != 0) return;
    pvar_write_u8(t, slot, vgr_p::kFlashRed, 250);
    creature_flash_start(ctx, slot, vgr_p::kFlash);
}

void vazida_grenade_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < vgr_p::kBlock) return;
    switch (t[slot].state) {
        case vgr_s::kFlying: vgr_fly(ctx, slot); return;
        case vgr_s::kResting:
            vgr_fuse(ctx, slot, 61, 20);
            creature_flash_tick(ctx, slot, vgr_p::kFlash);
            return;
        // The event and the blast both use the grenade's slot and its position, so the despawn has
        // to come last.
        case vgr_s::kExploding:
            push_moby_event(ctx, 0, 0, slot);
            explode_at(ctx, kGrenadeBlast, slot, t[slot].position, 0);
            despawn_moby(ctx, slot);
            return;
        default: creature_flash_tick(ctx, slot, vgr_p::kFlash); return;
    }
}

}  // namespace qz::game
