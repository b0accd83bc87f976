/*
 * Steps an ammunition pickup through one tick of a five-state machine kept in the moby's state.
 * The entry function counts down the wait, lets the pickup fall in states 1, 3 and 4, then runs
 * the handler for the state it read beforehand. Waiting (1) either hands over to
 * ammo_pickup_update or turns to blocked (3), and blocked and growing (4) lead back to waiting.
 * The velocity words in the private block are shared: falling uses them as a velocity, while the
 * flight to the hero (2) keeps its last step there as its memory of speed.
 */
#include "qz-game/src/moby_update/classes/pickup.hpp"

#include <algorithm>
#include <cmath>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/bolt.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/creature/ammo_pickups.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

constexpr uint64_t kPickupBlock = 48;
constexpr uint64_t kPickupBlockedTimer = 6, kPickupItem = 8, kPickupVelocity = 16, kPickupWait = 32, kPickupRise = 36,
                   kPickupHome = 40;
constexpr float kPickupGravity = 0.0013611113f;
constexpr float kPickupRiseStep = 0.0066666678f;
constexpr float kPickupTopSpeed = 1.0666667f;

float pickup_host(Ps2Float x) { return console_form(x).to_host(); }
Ps2Float pickup_word(float x) { return Ps2Float::from_host(x); }
// A segment end with a denormal result flushed to a zero of its sign.
Ps2Float pickup_flushed(float x) { return formats::ps2_flush_zero(Ps2Float::from_host(x)); }

float pickup_f32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return pvar_read_word(t, slot, offset).to_host();
}
void pickup_set_f32(MobyArray& t, uint64_t slot, uint64_t offset, float v) {
    pvar_write_f32(t, slot, offset, pickup_word(v));
}
int32_t pickup_i32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, offset));
}

// Lands exactly on the target instead of stepping past it: 126 toward 128 with step 4 gives 128,
// not 130. The step must not be negative, and a NaN value comes back unchanged because both
// comparisons fail.
float pickup_move_toward(float value, float target, float step) {
    if (value < target) return std::min(value + step, target);
    if (value > target) return std::max(value - step, target);
    return value;
}

uint8_t pickup_alpha_toward(uint8_t alpha, float target, float step) {
    return saturating_cast<uint8_t>(pickup_move_toward(float(alpha), target, step));
}

// The snapshot counts only when it was taken in this very frame and its state word is not 2;
// otherwise callers get null and must fall back on the live inventory or hero record.
const HeroSnapshot* pickup_snapshot(const ServicesContext& ctx) {
    const auto& cache = ctx.game.hero_snapshot_cache;
    if (!cache || cache->second.state_word == 2 || cache->first != ctx.frame) return nullptr;
    return &cache->second;
}

// The clamp keeps a bad word within the item range before it is used for lookups: -1 becomes 0 and
// 40 becomes 36.
uint32_t pickup_item(const MobyArray& t, uint64_t slot) {
    return static_cast<uint32_t>(std::clamp(pickup_i32(t, slot, kPickupItem), 0, 36));
}

// Whether the hero has room for more of the pickup's ammunition.
bool pickup_has_room(const ServicesContext& ctx, uint64_t slot) {
    const InventoryView& inv = ctx.inventory != nullptr ? *ctx.inventory : neutral_inventory_view();
    const uint32_t item = pickup_item(ctx.table, slot);
    const HeroSnapshot* s = pickup_snapshot(ctx);
    const int32_t have = s != nullptr ? snapshot_ammo(*s, item) : inv.item_value(item);
    return have < int32_t{inv.item_first_word(item)};
}

int32_t pickup_health(const ServicesContext& ctx) {
    const HeroSnapshot* s = pickup_snapshot(ctx);
    return s != nullptr ? wrapping_cast<int32_t>(s->health) : ctx.hero.health;
}

// (centre distance - radius sum) / 1024 of the pickup's and the hero moby's
// bounding spheres.
float pickup_sphere_gap(const ServicesContext& ctx, uint64_t slot) {
    // Negative means the spheres overlap. With centres 3072 apart and radii of 1024 each the gap
    // is 3 - 2 = 1; at 1024 apart it is -1. Callers check hero_found first, since this indexes the
    // table by the hero's slot.
    const Ps2Vec a = ctx.table[slot].bounds, b = ctx.table[ctx.hero_slot].bounds;
    const float dx = pickup_host(a.x) - pickup_host(b.x), dy = pickup_host(a.y) - pickup_host(b.y),
                dz = pickup_host(a.z) - pickup_host(b.z);
    const float distance = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    return distance / 1024.0f - (pickup_host(a.w) + pickup_host(b.w)) / 1024.0f;
}

void pickup_motion(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    float vx = pickup_f32(t, slot, kPickupVelocity), vy = pickup_f32(t, slot, kPickupVelocity + 4),
          vz = pickup_f32(t, slot, kPickupVelocity + 8);
    // A moving pickup is first pushed out of whatever it overlaps. The probe's centre lies 0.5
    // above the position, so the pushed-out point is lowered by the same 0.5 when it is stored.
    if (vx != 0.0f || vy != 0.0f || vz != 0.0f) {
        const Ps2Vec p = t[slot].position;
        const Ps2Vec centre{p.x, p.y, pickup_word(pickup_host(p.z) + 0.5f), p.w};
        const CollisionResult hit = collision_probe_ctx(ctx, centre, pickup_word(0.4f), 2, 0, 0);
        if (hit.kind != kHitNone && (hit.has_push_out & 1) != 0) {
            Ps2Vec& at = t[slot].position;
            at = {hit.push_out.x, hit.push_out.y, pickup_word(hit.push_out.z.to_host() - 0.5f), at.w};
        }
    }
    // Read again here because the push-out above may have moved the pickup.
    const Ps2Vec p = t[slot].position;
    const float x = pickup_host(p.x), y = pickup_host(p.y), z = pickup_host(p.z);
    // The segment starts 0.1 above the position, so a pickup lying exactly on the ground still
    // crosses the surface and is held there.
    const Ps2Vec from{pickup_flushed(x), pickup_flushed(y), pickup_flushed(z + 0.1f), p.w};
    // The move uses vz less one gravity constant while the stored speed loses two, which is
    // constant acceleration integrated exactly over a tick. From rest the drops are 1, 3, 5 times
    // 0.00136, so 4 times that after two ticks. The end point must therefore be built before vz is
    // changed.
    const Ps2Vec to{pickup_flushed(x + vx), pickup_flushed(y + vy), pickup_flushed(z + (vz - kPickupGravity)), p.w};
    vz = vz - 2.0f * kPickupGravity;
    const CollisionResult hit = collision_segment_query(ctx, from, to, 2, 0, 0);
    if (hit.kind == kHitNone) {
        t[slot].position = to;
    } else {
        // Any hit stops sideways motion as well. The zero velocity written below is what
        // pickup_waiting takes as having come to rest.
        vx = vy = vz = 0.0f;
        t[slot].position = {hit.point.x, hit.point.y, hit.point.z, p.w};
    }
    pickup_set_f32(t, slot, kPickupVelocity, vx);
    pickup_set_f32(t, slot, kPickupVelocity + 4, vy);
    pickup_set_f32(t, slot, kPickupVelocity + 8, vz);
}

// Fades in even while the wait runs, but can be collected only once the wait is over and the
// pickup lies still. pickup_motion has already run this tick, so the velocity tested is the
// current one.
void pickup_waiting(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const float fade = 128.0f / float(formats::ps2_scale_frames(ctx.game.frame_time_factor, 30));
    t[slot].alpha = pickup_alpha_toward(t[slot].alpha, 128.0f, fade);
    if (pickup_i32(t, slot, kPickupWait) > 0) return;
    const std::array<float, 3> v = ammo_pickup_velocity(t, slot);
    if (v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f) return;

    const BoltReach reach = bolt_reach(ctx);
    const float u = reach.horizontal.to_host(), g = reach.vertical.to_host();
    const Ps2Vec p = t[slot].position;
    const Ps2Vec hero = ctx.hero.position;
    const float z = pickup_host(p.z), hz = pickup_host(hero.z);
    const float dx = pickup_host(p.x) - pickup_host(hero.x), dy = pickup_host(p.y) - pickup_host(hero.y);
    // A pickup more than 2 below its home height is collected at whatever distance, with or
    // without room for it; with a home of 10 that means z under 8. A hero with zero health
    // collects nothing in either case.
    const bool fell = z < pickup_f32(t, slot, kPickupHome) - 2.0f;
    const bool near = std::fabs(z - hz) <= g && pickup_has_room(ctx, slot) && host::sqrt_f32(dx * dx + dy * dy) <= u;
    if (pickup_health(ctx) != 0 && (fell || near)) {
        ammo_pickup_update(ctx, slot);
        return;
    }
    MobyRecord& m = t[slot];
    if (m.alpha < 255) m.alpha = static_cast<uint8_t>(m.alpha + 1);
    // Blocking starts at an overlap of 0.2 but ends only when the gap reaches 0, so the state does
    // not flicker at the edge.
    if (ctx.hero_found && pickup_sphere_gap(ctx, slot) <= -0.2f) {
        m.state = 3;
        pvar_write_u16(t, slot, kPickupBlockedTimer,
                       wrapping_cast<uint16_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, 60)));
    }
}

// Flies the pickup to the hero's head point, adding the decaying rise to its height first. Speed
// is not stored as such: it is the length of the step left in the velocity words by the previous
// tick.
void pickup_collected(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const float rise = pickup_move_toward(pickup_f32(t, slot, kPickupRise), 0.0f, kPickupRiseStep);
    pickup_set_f32(t, slot, kPickupRise, rise);
    {
        Ps2Vec& at = t[slot].position;
        at.z = pickup_word(pickup_host(at.z) + rise);
    }
    // Must be read before the loop below overwrites the velocity words with the whole offset to
    // the target.
    const std::array<float, 3> before = ammo_pickup_velocity(t, slot);
    const Ps2Vec target = ctx.hero.head_point;
    const Ps2Vec p = t[slot].position;
    const std::array<float, 3> d{pickup_host(target.x) - pickup_host(p.x), pickup_host(target.y) - pickup_host(p.y),
                                 pickup_host(target.z) - pickup_host(p.z)};
    for (size_t i = 0; i < 3; ++i) pickup_set_f32(t, slot, kPickupVelocity + 4 * i, d[i]);
    if (t[slot].scale.is_zero()) {
        despawn_moby(ctx, slot);
        return;
    }
    const float was = host::sqrt_f32(before[0] * before[0] + before[1] * before[1] + before[2] * before[2]);
    // From a standstill the speed grows by 0.00667 a tick and reaches its top of 1.0667 after 160
    // ticks.
    const float speed = pickup_move_toward(was, kPickupTopSpeed, kPickupRiseStep);
    const float length = host::sqrt_f32(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The pickup has arrived when the next step would pass the target. This also protects the
    // division below: speed is above zero here, so a zero length always ends in the despawn.
    if (speed > length) {
        despawn_moby(ctx, slot);
        return;
    }
    const float k = speed / length;
    MobyRecord& m = t[slot];
    const std::array<float, 3> step{d[0] * k, d[1] * k, d[2] * k};
    for (size_t i = 0; i < 3; ++i) pickup_set_f32(t, slot, kPickupVelocity + 4 * i, step[i]);
    m.position = {pickup_word(pickup_host(m.position.x) + step[0]), pickup_word(pickup_host(m.position.y) + step[1]),
                  pickup_word(pickup_host(m.position.z) + step[2]), m.position.w};
    const float scale = ctx.classes.template_scale(m.class_id);
    const float rx = pickup_host(target.x) - pickup_host(m.position.x),
                ry = pickup_host(target.y) - pickup_host(m.position.y),
                rz = pickup_host(target.z) - pickup_host(m.position.z);
    const float left = host::sqrt_f32(rx * rx + ry * ry + rz * rz);
    const float frames = float(formats::ps2_scale_frames(ctx.game.frame_time_factor, 30));
    // Size follows the remaining distance against what this speed covers in the scaled frame
    // count. With 30 frames and speed 0.5, 12 left gives 12 / 15.01, about 0.8 of the template
    // scale, while 3 left gives 0.2, raised to the floor of 0.3. The 0.01 keeps the divisor above
    // zero.
    const float wanted = scale * std::clamp(left / (speed * frames + 0.01f), 0.3f, 1.0f);
    m.scale = pickup_word(pickup_move_toward(m.scale.to_host(), wanted, 0.1f * scale));
}

void pickup_blocked(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The phase runs from -pi to pi over 60 frames, so the alpha target swings between 10 and 20:
    // frame 15 gives sine -1 and target 10, frame 45 gives sine 1 and target 20.
    const float phase = 2.0f * 3.14159265f * float(ctx.frame % 60) / 60.0f - 3.14159265f;
    const float p = host::sin_f32(phase);
    const float target = 10.0f + float(saturating_cast<int32_t>(5.0f * p + 5.0f));
    const float step = 128.0f / float(formats::ps2_scale_frames(ctx.game.frame_time_factor, 30));
    t[slot].alpha = pickup_alpha_toward(t[slot].alpha, target, step);
    // Gaining room is enough to leave, even while the hero still stands inside. Waiting then fades
    // the pickup back in.
    if (!ctx.hero_found || pickup_sphere_gap(ctx, slot) >= 0.0f || pickup_has_room(ctx, slot)) t[slot].state = 1;
}

void pickup_growing(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    const auto tpl = ctx.classes.class_spawn_template(m.class_id);
    const float target = tpl ? tpl->scale.to_host() : 0.0f;
    const float scale = m.scale.to_host();
    // Closes 3% of the remaining difference per tick, so growing from zero takes about 152 ticks
    // to come within 1% of the target, where the scale snaps to it.
    const float grown = scale + (target - scale) * 0.03f;
    m.scale = pickup_word(grown);
    // The nonzero test guards the division and also proves that the template exists, which the tpl
    // access below relies on. Without a template the target is 0 and the state stays 4.
    if (target != 0.0f && (target - grown) / target < 0.01f) {
        m.scale = pickup_word(target);
        m.state = 1;
        m.kept_in_grid = tpl->kept_in_grid;
    }
}

}  // namespace

std::array<float, 3> ammo_pickup_velocity(const MobyArray& table, uint64_t slot) {
    return {pickup_f32(table, slot, kPickupVelocity), pickup_f32(table, slot, kPickupVelocity + 4),
            pickup_f32(table, slot, kPickupVelocity + 8)};
}

void ammo_pickups_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Comes first because the reads and writes below, in the handlers too, reach into the block up
    // to the home height at 40.
    pvar_extend(t, slot, kPickupBlock);
    const int32_t wait = pickup_i32(t, slot, kPickupWait);
    if (wait > 0) pvar_write_u32(t, slot, kPickupWait, wrapping_cast<uint32_t>(wait <= 1 ? 0 : wait - 1));
    // Read once, so a state set by a handler takes effect on the next tick.
    const uint8_t state = t[slot].state;
    // State 2 is left out because pickup_collected moves the pickup itself; falling here would
    // also alter the velocity words it derives its speed from.
    if (state == 1 || state == 3 || state == 4) pickup_motion(ctx, slot);
    switch (state) {
        case 0: t[slot].state = 1; break;
        case 1: pickup_waiting(ctx, slot); break;
        case 2: pickup_collected(ctx, slot); break;
        case 3: pickup_blocked(ctx, slot); break;
        case 4: pickup_growing(ctx, slot); break;
        default: break;
    }
}

}  // namespace qz::game
