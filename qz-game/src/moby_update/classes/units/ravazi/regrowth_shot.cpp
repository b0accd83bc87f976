// The regrowth launcher's shot (see regrowth.hpp).
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/regrowth.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace rgs = regrowth_shot_pvar;
using host_words::f;
using host_words::h;

// Taken off the z velocity once per flying tick, so it is in units per tick squared, not per
// second squared like the launcher's own gravity value.
constexpr float kRgsGravity = 0.0027222226f;
constexpr float kRgsCrowd = 1.8f;

float rgs_clamp(float v) { return v < 5.0f ? 5.0f : (v > 1018.0f ? 1018.0f : v); }

bool rgs_removed(uint8_t state) { return moby_state::is_removed(state); }

// The moby a link word of n + 1 names.
std::optional<uint64_t> rgs_linked(const MobyArray& t, uint64_t shot, uint64_t at) {
    // The stored word is the index plus one, so 0 means no link and 8 names moby 7. Widening to 64
    // bits before the subtraction keeps the lowest 32-bit value from overflowing; an index past
    // the table counts as no link.
    const int64_t n = int64_t{wrapping_cast<int32_t>(pvar_read_u32(t, shot, at))} - 1;
    if (n < 0 || static_cast<uint64_t>(n) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(n);
}

// The angle brought into [-pi, pi) through the fraction of its turn.
float rgs_wrap(float a) {
    const float turns = (a + host::kPi) / host::kTwoPi;
    return (turns - host::trunc_f32(turns)) * host::kTwoPi - host::kPi;
}

// Shares one cooldown between both bounce checks in rgs_fly, so a tick with two hits sounds once.
// regrowth_shot_update counts the word down before it runs the state: a sound on tick n writes 12,
// and the next can come on tick n + 12.
void rgs_bounce_sound(ServicesContext& ctx, uint64_t m) {
    if (pvar_read_u32(ctx.table, m, rgs::kSoundCooldown) != 0) return;
    push_moby_event(ctx, 0, 0, m);
    pvar_write_u32(ctx.table, m, rgs::kSoundCooldown, 12);
}

// `from` moved `by` toward `to` (not at all when they coincide).
Ps2Vec rgs_toward(const Ps2Vec& from, const Ps2Vec& to, float by) {
    const float dx = h(to.x) - h(from.x), dy = h(to.y) - h(from.y), dz = h(to.z) - h(from.z);
    const float n = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    if (n == 0.0f) return from;
    const float k = by / n;
    return {f(h(from.x) + dx * k), f(h(from.y) + dy * k), f(h(from.z) + dz * k), from.w};
}

struct RgsSaved {
    uint64_t link = 0;
    uint8_t kept = 0;
};

// One flying tick: grow, move, hide from collision queries, sweep, probe, push away from
// neighbours, count the lifetime down, unhide, then apply gravity. The order matters because each
// position correction starts from the one before it. There must be no return between hiding and
// restoring, or the shot and its launcher would keep the cleared link and grid values.
void rgs_fly(ServicesContext& ctx, uint64_t m, float full) {
    MobyArray& t = ctx.table;
    // Closes 5% of the gap to full size per tick: with full size 1 and a start at 0, the scale
    // goes 0.05, then 0.0975.
    t[m].scale = f(h(t[m].scale) + (full - h(t[m].scale)) * 0.05f);
    // Copied before the move, since the sweep further down has to start where the shot stood at
    // the beginning of the tick.
    const Ps2Vec before = t[m].position;
    const Ps2Vec v = pvar_read_vec4(t, m, rgs::kVelocity);
    Ps2Vec& p = t[m].position;
    p.x = f(h(p.x) + h(v.x));
    p.y = f(h(p.y) + h(v.y));
    p.z = f(h(p.z) + h(v.z));
    float ux = 0.0f, uy = 0.0f, uz = 0.0f;
    const float vn = host::sqrt_f32(h(v.x) * h(v.x) + h(v.y) * h(v.y) + h(v.z) * h(v.z));
    // The sweep reaches 0.2 beyond the new position along the velocity. A shot without velocity
    // gets no lead, which also avoids dividing by zero.
    if (vn != 0.0f) {
        ux = h(v.x) * (0.2f / vn);
        uy = h(v.y) * (0.2f / vn);
        uz = h(v.z) * (0.2f / vn);
    }
    // The shot and its launcher drop out of the queries while it flies.
    const std::optional<uint64_t> launcher = rgs_linked(t, m, rgs::kLauncher);
    const RgsSaved own{t[m].reserved_pair[0], t[m].kept_in_grid};
    RgsSaved theirs;
    if (launcher) theirs = {t[*launcher].reserved_pair[0], t[*launcher].kept_in_grid};
    t[m].reserved_pair[0] = ~uint64_t{0};
    t[m].kept_in_grid = 0;
    if (launcher) {
        t[*launcher].reserved_pair[0] = ~uint64_t{0};
        t[*launcher].kept_in_grid = 0;
    }
    const Ps2Vec ahead{f(h(p.x) + ux), f(h(p.y) + uy), f(h(p.z) + uz), v.w};
    const CollisionResult sweep = collision_segment_query(ctx, before, ahead, 4, 1, m);
    if (sweep.kind != kHitNone) {
        t[m].position = rgs_toward(t[m].position, sweep.point, 0.215f);
        pvar_bounce_velocity(ctx, m, sweep, kRegrowthShotClass);
        rgs_bounce_sound(ctx, m);
    }
    // Probes at the position the sweep may already have corrected, so contacts the thin segment
    // missed still count. Both checks can bounce the shot in the same tick.
    const CollisionResult rest = collision_probe_ctx(ctx, t[m].position, f(0.2f), 4, 1, m);
    if (rest.kind != kHitNone) {
        if ((rest.has_push_out & 1u) != 0) {
            const Ps2Vec at = rgs_toward(rest.push_out, rest.point, 0.015f);
            t[m].position = {at.x, at.y, at.z, t[m].position.w};
        }
        pvar_bounce_velocity(ctx, m, rest, kRegrowthShotClass);
        rgs_bounce_sound(ctx, m);
    }
    // Only x and y count, so mobys far above or below push as well, and only the shot moves. The
    // offset is not normalised: at distance 1.0, k is 0.4 and the shot ends 1.4 away, while at
    // distance 0 it does not move. Each neighbour sees the pushes of those before it.
    for (uint64_t g : moby_update_order(t, ctx.view_position, ctx.game.groups).order) {
        if (g == m || rgs_removed(t[g].state)) continue;
        const float ex = h(t[m].position.x) - h(t[g].position.x);
        const float ey = h(t[m].position.y) - h(t[g].position.y);
        const float d = host::sqrt_f32(ex * ex + ey * ey);
        if (!(d < kRgsCrowd)) continue;
        const float k = (kRgsCrowd - d) * 0.5f;
        t[m].position.x = f(h(t[m].position.x) + ex * k);
        t[m].position.y = f(h(t[m].position.y) + ey * k);
    }
    // Read as signed: 3 counts 2, 1, 0 and ends the flight on the third tick, while a negative
    // value ends it at once. This runs after the collisions, so expiry overrides the state they
    // left. An expired shot goes straight to fading and, without rgs_land, takes no slot moby.
    const int16_t life = wrapping_cast<int16_t>(pvar_read_u16(t, m, rgs::kLifetime));
    if (life == 0) {
        t[m].state = 2;
    } else {
        const int16_t next = life >= 2 ? static_cast<int16_t>(life - 1) : int16_t{0};
        pvar_write_u16(t, m, rgs::kLifetime, wrapping_cast<uint16_t>(next));
        if (next == 0) t[m].state = 2;
    }
    // Read again because the bounces work on the stored velocity; the copy from the start of the
    // tick may be stale. The rotation is rebuilt from it each flying tick, so the small turns
    // added at the end do not accumulate.
    const Ps2Vec now = pvar_read_vec4(t, m, rgs::kVelocity);
    t[m].rotation.x = f(rgs_wrap(h(now.x)));
    t[m].rotation.y = f(rgs_wrap(h(now.y)));
    t[m].reserved_pair[0] = own.link;
    t[m].kept_in_grid = own.kept;
    if (launcher) {
        t[*launcher].reserved_pair[0] = theirs.link;
        t[*launcher].kept_in_grid = theirs.kept;
    }
    // Gravity comes after the move and the bounces, so it first affects the position on the next
    // tick.
    pvar_write_f32(t, m, rgs::kVelocity + 8, f(h(now.z) - kRgsGravity));
    t[m].rotation.x = f(h(t[m].rotation.x) + 0.01f);
    t[m].rotation.y = f(h(t[m].rotation.y) + 0.02f);
}

// Settles the shot 0.2 above the ground before asking for a slot moby, because the revived moby is
// placed at the position passed along. If the downward segment hits nothing, the height becomes
// 0.2, which is below the 5.0 limit in regrowth_shot_update, and the shot is removed in the same
// tick.
void rgs_land(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    Ps2Vec& p = t[m].position;
    const Ps2Vec from{p.x, p.y, ps2_add(p.z, f(0.5f)), p.w};
    const Ps2Vec to{p.x, p.y, f(0.01f), p.w};
    const CollisionResult r = collision_segment_query(ctx, from, to, 2, 0, 0);
    const float g = r.kind == kHitNone ? 0.0f : h(formats::ps2_to_ieee(r.point.z));
    p.z = f(g + 0.2f);
    p.w = f(0.0f);
    uint32_t revived = 0;
    if (const std::optional<uint64_t> launcher = rgs_linked(t, m, rgs::kLauncher)) {
        const RegrowthTake take = regrowth_take_slot(ctx, *launcher, {h(p.x), h(p.y), h(p.z), h(p.w)});
        if (take.taken) revived = wrapping_cast<uint32_t>(take.moby + 1);
    }
    // Written even when nothing was taken: 0 tells rgs_fade that there is no moby to grow.
    pvar_write_u32(t, m, rgs::kRevived, revived);
    t[m].state = 2;
}

// True when the shot was removed.
bool rgs_fade(ServicesContext& ctx, uint64_t m, float full) {
    MobyArray& t = ctx.table;
    // Loses 5% of the current scale per tick, so a shot at full size drops below the 5% threshold
    // after 59 ticks.
    t[m].scale = f(h(t[m].scale) - 0.05f * h(t[m].scale));
    const std::optional<uint64_t> r = rgs_linked(t, m, rgs::kRevived);
    const bool grows = (pvar_read_u32(t, m, rgs::kFlags) & kRegrowthShotGrows) != 0;
    if (r && grows) {
        const float target = ctx.classes.template_scale(t[*r].class_id);
        t[*r].scale = f(h(t[*r].scale) + (target - h(t[*r].scale)) * 0.05f);
    }
    if (!(0.05f * full > h(t[m].scale))) return false;
    // A shrunk shot that still grows its moby stays on at this tiny scale, since the growth runs
    // only from here. It goes once the moby is within 0.01 of its template scale, or has itself
    // been removed so that the wait cannot go on forever.
    t[m].scale = f(0.0001f);
    if (!r || !grows || rgs_removed(t[*r].state) || h(t[*r].scale) >= ctx.classes.template_scale(t[*r].class_id) - 0.01f) {
        despawn_moby(ctx, m);
        return true;
    }
    return false;
}

}  // namespace

void regrowth_shot_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < rgs::kBlock) return;
    const int32_t cooldown = wrapping_cast<int32_t>(pvar_read_u32(t, slot, rgs::kSoundCooldown));
    if (cooldown != 0) pvar_write_u32(t, slot, rgs::kSoundCooldown, wrapping_cast<uint32_t>(cooldown >= 2 ? cooldown - 1 : 0));
    const float full = ctx.classes.template_scale(t[slot].class_id);
    switch (t[slot].state) {
        case 0: rgs_fly(ctx, slot, full); break;
        case 1: rgs_land(ctx, slot); break;
        case 2:
            // The shot has just been despawned, so the shadow and the position checks below must
            // not touch it.
            if (rgs_fade(ctx, slot, full)) return;
            break;
        default: break;
    }
    // A class without a spawn template has no full size to measure the
    // shadow by: no shadow then.
    if (full != 0.0f) moby_blob_shadow(ctx, h(t[slot].scale) * 0.3f / full, slot);
    const float z = h(t[slot].position.z);
    if (z >= 5.0f && z <= 500.0f) {
        Ps2Vec& p = t[slot].position;
        p.x = f(rgs_clamp(h(p.x)));
        p.y = f(rgs_clamp(h(p.y)));
    } else {
        despawn_moby(ctx, slot);
    }
}

}  // namespace qz::game
