// The decoy's class update: held, flying with its wobbles, landed and
// sliding away from the pushing hero, hit until it breaks, deflating and
// shrinking away.
#include <cmath>
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/decoy.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/small_routines.hpp"
#include "qz-game/src/moby_update/creature/trigger_frames.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace duf = decoy_field;
namespace duh = creature_host;
using DuV4 = std::array<float, 4>;

// The rest of the block beyond the throw's fields.
constexpr uint64_t kDuLanding = 32, kDuNormal = 48, kDuNoPredict = 70, kDuRoll = 76, kDuPitch = 80;
// The last of these fields, the byte at 111, ends the 112-byte block, so decoy_update must extend
// the block before anything reads them.
constexpr uint64_t kDuSlide = 96, kDuFall = 100, kDuSliding = 104, kDuLockTimer = 108, kDuLockArmed = 110;
constexpr uint64_t kDuSoundTimer = 111;
constexpr uint16_t kDuGloveHandClass = 562;
constexpr size_t kDuGloveItem = 25;
constexpr uint32_t kDuPopKinds = 14603;  // surface ids 0, 1, 3, 8, 11, 12, 13
constexpr float kDuLow = 2.0f, kDuHigh = 1021.0f;
// The broken decoy's blast.
constexpr ExplosionRecord kDuBlast{0.0f, 0.0f, 4.0f, 3.0f, 9.0f, 1.0f, 12.0f, 0, 0, 0, 1, 2, 1};

// Frame counts in this update pass through here, which scales them by the current frame-time
// factor. Distances and speeds per tick are not scaled.
int32_t du_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
int16_t du_i16(const ServicesContext& ctx, uint64_t row, uint64_t at) { return duh::pvar_i16(ctx.table, row, at); }
// Keeps the low 16 bits, so a negative count survives the trip: -1 is stored as 0xffff and read
// back as -1.
void du_set_i16(ServicesContext& ctx, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u16(ctx.table, row, at, wrapping_cast<uint16_t>(v));
}
void du_set_i32(ServicesContext& ctx, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(ctx.table, row, at, wrapping_cast<uint32_t>(v));
}
float du_f(const ServicesContext& ctx, uint64_t row, uint64_t at) { return duh::pvar_f32(ctx.table, row, at); }
void du_set_f(ServicesContext& ctx, uint64_t row, uint64_t at, float v) { duh::set_pvar_f32(ctx.table, row, at, v); }
DuV4 du_pos(const MobyRecord& m) { return duh::vec(m.position); }
// Written as "not inside" so that a NaN coordinate, which fails both comparisons, also counts as
// outside.
bool du_outside(float v) { return !(v >= kDuLow && v <= kDuHigh); }

// The scale word of the class's spawn template (0 without one).
float du_target_scale(const ServicesContext& ctx, uint16_t class_id) {
    return duh::finite_or_limit(ctx.classes.template_scale(class_id));
}
// Gives the grid value to restore after it was forced to 0, for the landed decoy and for the
// hero's moby alike.
uint8_t du_template_grid(const ServicesContext& ctx, uint16_t class_id) {
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(class_id);
    return tpl ? tpl->kept_in_grid : 0;
}

bool du_sequence_ended(const MobyRecord& m) { return (m.anim.advance_flags & 0x2u) != 0; }

// The surface id of a hit: -1 for a negative word or low bits 31.
int32_t du_surface_id(const CollisionResult& r) {
    // The low five bits carry the id: a word of 43 gives 11, while 31 gives -1. The result
    // therefore lies between -1 and 30.
    const int32_t s = wrapping_cast<int32_t>(r.surface_word);
    return (s < 0 || (s & 31) == 31) ? -1 : (s & 31);
}

// The ground straight below from half a unit above, flags 2.
CollisionResult du_ground(ServicesContext& ctx, uint64_t row) {
    // Starting half a unit up lets it find a floor that has risen slightly above the decoy, and
    // the ray ends near height 0. Callers treat a miss as ground at height 0.
    const DuV4 p = du_pos(ctx.table[row]);
    return collision_segment_query(ctx, duh::point(p[0], p[1], p[2] + 0.5f, 0.0f), duh::point(p[0], p[1], 0.01f, 0.0f),
                                   2, 0, 0);
}

// Carried along with a moby met below that has a trigger record.
void du_ride(ServicesContext& ctx, uint64_t row, uint64_t kind, uint64_t moby) {
    // The kind and range tests come before the table access. A moby without a trigger frame leaves
    // the decoy untouched; otherwise position and rotation are both replaced by the carried pose.
    if (kind != kHitMoby || moby >= ctx.table.size()) return;
    const std::optional<TriggerFrame> frame = moby_trigger_frame(ctx.table[moby]);
    if (!frame) return;
    MobyRecord& d = ctx.table[row];
    const Pose carried = trigger_frame_carry(
        *frame, Pose{{duh::f(d.position.x), duh::f(d.position.y), duh::f(d.position.z)},
                     {duh::f(d.rotation.x), duh::f(d.rotation.y), duh::f(d.rotation.z)}});
    d.position.x = duh::w(carried.position[0]);
    d.position.y = duh::w(carried.position[1]);
    d.position.z = duh::w(carried.position[2]);
    d.rotation.x = duh::w(carried.angles[0]);
    d.rotation.y = duh::w(carried.angles[1]);
    d.rotation.z = duh::w(carried.angles[2]);
}

void du_ride_ground(ServicesContext& ctx, uint64_t row) {
    const CollisionResult g = du_ground(ctx, row);
    if (g.kind == kHitMoby) du_ride(ctx, row, g.kind, g.moby_index);
}

// Stores only the target angles for the decoy's current heading. The rotation itself is not
// changed here; moby_smooth_tilt is called separately, once at the landing and then on each landed
// tick.
void du_tilt(ServicesContext& ctx, uint64_t row, const std::array<float, 3>& n) {
    const DecoyTilt t = decoy_tilt_targets(duh::f(ctx.table[row].rotation.z), n);
    du_set_f(ctx, row, kDuRoll, t.roll);
    du_set_f(ctx, row, kDuPitch, t.pitch);
}

// The hero's hand holds the vivid orevi.
bool du_glove_held(const HeroRecord& hero) {
    return hero.held_item.has_value() && hero.held_item->held_item_class == kDuGloveHandClass;
}

// Adds a fixed 0.02 while below the target and does not clamp, so the end size can pass it
// slightly: 0.99 grows to 1.01 against a target of 1 and then stays.
void du_grow(MobyRecord& m, float target) {
    const float s = duh::f(m.scale);
    if (s < target) m.scale = duh::w(s + 0.02f);
}

// One tick of flight. The velocity is worked on in a local copy and must be written back on every
// way out, except after a pop, when the decoy is gone. The exits after the grid change below must
// also call `restore`.
void du_flight(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // 1, 2.
    du_grow(t[row], du_target_scale(ctx, t[row].class_id));
    DuV4 v = duh::pvar_vec(t, row, duf::kVelocity);
    v[2] -= 0.0025f;
    // 3.
    for (const uint64_t o : decoy_others(t, row)) {
        // Nearby decoys push sideways, more strongly the deeper they overlap: at dx 1, dy 0 the
        // push is 0.8 x 0.015 = 0.012 along x. Two at exactly the same spot get no push, since the
        // offset is then zero.
        const DuV4 a = du_pos(t[row]), b = du_pos(t[o]);
        const float dx = a[0] - b[0], dy = a[1] - b[1];
        const float d = host::sqrt_f32(dx * dx + dy * dy);
        if (d < 1.8f) {
            v[0] += (1.8f - d) * 0.015f * dx;
            v[1] += (1.8f - d) * 0.015f * dy;
        }
    }
    // 4.
    const bool hero_lifted = ctx.hero_found && ctx.hero_slot < t.size() && ctx.hero.state == 30;
    // In hero state 30 the hero's moby is taken out of the grid for the move and the probe.
    // Skipping `restore` on an exit would leave the hero out of the grid.
    if (hero_lifted) t[ctx.hero_slot].kept_in_grid = 0;
    const auto restore = [&] {
        if (hero_lifted) t[ctx.hero_slot].kept_in_grid = du_template_grid(ctx, t[ctx.hero_slot].class_id);
    };
    // 5.
    HostPoint4 step = v;
    // The move works on a copy of the velocity, so whatever it does to `step` does not disturb the
    // bounce computed from `v`.
    const uint32_t moved = moby_move_collide(ctx, row, 0.2f, 0.2f, 0.0f, step, 0);
    // 6.
    if ((moved & 1u) == 0) {
        duh::set_pvar_vec(t, row, duf::kVelocity, v);
        restore();
        return;
    }
    const DuV4 p = du_pos(t[row]);
    // The move reports only that something was touched. This probe, around a point 0.2 above the
    // decoy, supplies the normal, surface and kind needed for the bounce; if it finds nothing the
    // bounce is skipped.
    const CollisionResult c = collision_probe_ctx(ctx, duh::point(p[0], p[1], p[2] + 0.2f, p[3]), duh::w(0.23f), 0, 1, row);
    if (c.kind == kHitNone) {
        duh::set_pvar_vec(t, row, duf::kVelocity, v);
        restore();
        return;
    }
    // 7.
    const std::array<float, 3> n{duh::f(c.normal.x), duh::f(c.normal.y), duh::f(c.normal.z)};
    const int32_t s = du_surface_id(c);
    const bool on_moby = c.kind != kHitLevel && wrapping_cast<int32_t>(c.surface_word) < 1;
    // Only a falling decoy is nudged away from the hero, by the same formula as between decoys.
    // Height is ignored, so this also applies when it comes down on the hero's head.
    if (v[2] < 0.0f) {
        const std::array<float, 3> h{duh::f(ctx.hero.position[0]), duh::f(ctx.hero.position[1]),
                                     duh::f(ctx.hero.position[2])};
        const float dx = p[0] - h[0], dy = p[1] - h[1];
        const float d = host::sqrt_f32(dx * dx + dy * dy);
        if (d < 1.8f) {
            v[0] += (1.8f - d) * 0.015f * dx;
            v[1] += (1.8f - d) * 0.015f * dy;
        }
    }
    const float nl = host::sqrt_f32(duh::dot3(n, n));
    // A zero normal cannot be normalised, so the mirroring is skipped and only the speed factor
    // below applies.
    if (nl != 0.0f) {
        const std::array<float, 3> u{n[0] / nl, n[1] / nl, n[2] / nl};
        // Mirrors the velocity off the surface: (0.1, 0, -0.2) on flat ground gives k = -0.4 and
        // becomes (0.1, 0, 0.2).
        const float k = 2.0f * duh::dot3({v[0], v[1], v[2]}, u);
        for (size_t i = 0; i < 3; ++i) qz::at(v, i) -= k * qz::at(u, i);
    }
    // The level keeps a fifth of the speed, turning that example into (0.02, 0, 0.04). On a moby
    // the decoy gains 5% instead and keeps hopping.
    const float bounce = on_moby ? 1.05f : 0.2f;
    for (size_t i = 0; i < 3; ++i) qz::at(v, i) *= bounce;
    // Rest needs a speed below 0.01 after the bounce, which on the level means below 0.05 before
    // it, and a surface tilted less than 35 degrees (0.61086524 radians). Steeper ground keeps the
    // decoy in flight.
    if (host::sqrt_f32(duh::dot3({v[0], v[1], v[2]}, {v[0], v[1], v[2]})) < 0.01f &&
        host::atan2_f32(host::sqrt_f32(n[0] * n[0] + n[1] * n[1]), n[2]) < 0.61086524f) {
        const int32_t count = du_i16(ctx, row, duf::kCounter) + 1;
        du_set_i16(ctx, row, duf::kCounter, count);
        // On the level the first slow contact lands it. On a moby it must collect more slow
        // contacts than the scaled 240 first.
        if (!on_moby || du_i16(ctx, row, duf::kCounter) > du_frames(ctx, 240)) {
            play_anim_if_new_scaled(ctx, row, 1, 10);
            MobyRecord& m = t[row];
            m.reserved_pair[0] = 0;
            m.kept_in_grid = du_template_grid(ctx, m.class_id);
            m.state = 3;
            // The counter changes meaning here: until now it counted slow contacts, from now on it
            // holds the remaining life.
            du_set_i16(ctx, row, duf::kCounter, du_frames(ctx, 600));
            m.position.z = c.point.z;
            du_tilt(ctx, row, n);
            moby_smooth_tilt(t[row]);
            v = {0.0f, 0.0f, 0.0f, 0.0f};
        }
    }
    // Runs after the landing too, so a decoy that has just come to rest on a soft surface still
    // bursts. The velocity is not written back because the row has been despawned, but the hero's
    // grid value must still be restored.
    if (decoy_pop(ctx, row, s)) {
        restore();
        return;
    }
    // This timer moves only on ticks that reach a contact. If the scaled count is 20, one event is
    // followed by 19 contacts without one, and each of those adds a random wobble of up to about
    // 0.0167 per axis.
    const uint8_t timer = duh::pvar_u8(t, row, kDuSoundTimer);
    if (timer <= 1) {
        push_moby_event(ctx, 0, 0, row);
        pvar_write_u8(t, row, kDuSoundTimer, wrapping_cast<uint8_t>(du_frames(ctx, 20)));
    } else {
        pvar_write_u8(t, row, kDuSoundTimer, static_cast<uint8_t>(timer - 1));
        const Ps2Float lo = duh::w(-0.016666668f), hi = duh::w(0.016666668f);
        for (size_t i = 0; i < 3; ++i) qz::at(v, i) += duh::f(ps2_rand_float(ctx.seed, lo, hi));
    }
    duh::set_pvar_vec(t, row, duf::kVelocity, v);
    restore();
}

// The parts of a damage record that du_landed needs, copied out so that they outlast changes to
// the damage slot.
struct DuHit {
    uint64_t kind = 0;
    int32_t identity = 0;
    float damage = 0.0f;
    bool lock = false;
};

// Reads the damage record the moby's slot points at, and accepts it only if it targets this row. A
// valid hit leaves the slot set; du_landed clears it once the hit has been handled.
std::optional<DuHit> du_take_hit(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    const std::vector<DamageRecord>& ring = ctx.game.damage_table.records;
    if (m.damage_slot == 255 || m.damage_slot >= ring.size() || ring[m.damage_slot].target != row) return std::nullopt;
    const DamageRecord& r = ring[m.damage_slot];
    // Only hits with bit 0, 16 or 17 set can hurt a decoy. Others are dropped and the slot freed
    // at once.
    if ((wrapping_cast<uint32_t>(r.hit_kind) & 0x30001u) == 0) {
        m.damage_slot = 255;
        return std::nullopt;
    }
    // The source is raised by one so that 0 stays free for hits without an identity: a source of 5
    // is remembered as 6.
    return DuHit{r.source_kind, wrapping_add(static_cast<int32_t>(static_cast<uint32_t>(r.source)), 1),
                 duh::f(r.strength), r.byte_a == 1 && r.byte_b == 1};
}

// Broken: three discarded draws, the blast (the upgraded one's area hit
// with the glove's level), and gone.
void du_break(ServicesContext& ctx, uint64_t row) {
    // The results are unused, but the draws advance the shared seed, and removing them would
    // change the random numbers drawn afterwards.
    for (int i = 0; i < 3; ++i) ps2_rand_float(ctx.seed, duh::w(-0.5f), duh::w(0.5f));
    const MobyRecord& m = ctx.table[row];
    // Copied before the blast so that the area hit uses the same centre.
    const Ps2Vec at = m.position;
    if (m.class_id == kDecoyUpgradedClass) {
        const uint8_t c = qz::at(ctx.hero.equipment.aim.item_upgrade, kDuGloveItem);
        explode_at(ctx, kDuBlast, row, at, c);
        // The area hit grows with the upgrade byte: at 2 it has strength 4 and a query size of 6.
        // At 0 only the blast happens.
        if (c != 0) {
            HitTemplate hit;
            hit.source_kind = 1;
            hit.source = row;
            hit.hit_kind = 0x810000;
            hit.strength = duh::w(2.0f * static_cast<float>(c));
            hit.hit_value = wrapping_cast<int16_t>(m.class_id);
            hit.byte_a = 2;
            hit.byte_b = 1;
            collision_query_ctx(ctx, duh::w(3.0f * static_cast<float>(c)), at, 16, 0, 0, hit);
        }
    } else {
        explode_at(ctx, kDuBlast, row, at, 0);
    }
    despawn_moby(ctx, row);
}

// The slide away from the pushing hero and the ground follow.
void du_slide(ServicesContext& ctx, uint64_t row) {
    // Moves the decoy off the hero with a damped speed and lets it follow the ground. The speed,
    // the fall speed and the sliding flag live in the block and carry over from tick to tick.
    MobyArray& t = ctx.table;
    const DuV4 p = du_pos(t[row]);
    const std::array<float, 3> h{duh::finite_or_limit(duh::f(ctx.hero.position[0])),
                                 duh::finite_or_limit(duh::f(ctx.hero.position[1])),
                                 duh::finite_or_limit(duh::f(ctx.hero.position[2]))};
    const float dx = p[0] - h[0], dy = p[1] - h[1];
    const float d = host::sqrt_f32(dx * dx + dy * dy);
    const bool pushing = !ctx.hero.walk_push_active.is_zero();
    float push = 0.0f;
    if (duh::pvar_i32(t, row, kDuSliding) == 0) {
        // Sliding starts below a distance of 1.0 but, once begun, aims for 1.4. The gap keeps it
        // from switching on and off at the edge. While idle the function returns here and moves
        // nothing.
        if (!(pushing && d < 1.0f && duh::abs_f(h[2] - p[2]) < 1.3f)) return;
        du_set_i32(ctx, row, kDuSliding, 1);
        push = std::min(d - 1.4f, 0.0f);
    } else {
        // `push` is never positive: it is the shortfall from 1.4, or 0 once the hero is far enough
        // away or stops pushing.
        push = pushing ? std::min(d - 1.4f, 0.0f) : 0.0f;
    }
    float w = du_f(ctx, row, kDuSlide);
    // Keeps 70% of the last speed and adds 2% of the shortfall. From rest at distance 0.9, push is
    // -0.5 and the speed becomes 0.01.
    w = w - 0.3f * w - 0.02f * push;
    w = std::clamp(w, -0.06666667f, 0.06666667f);
    const float limit = duh::abs_f(push);
    // Limiting the step to the shortfall prevents overshoot past 1.4. With push 0 the limit is 0,
    // so the slide stops on the same tick.
    w = std::clamp(w, -limit, limit);
    if (duh::abs_f(push + w) < 0.00066666666f) w = 0.0f;
    // The flag is cleared only when no push remains and the decoy lies within 0.02 of the ground.
    // Until then the function keeps running, so a decoy pushed off a ledge goes on falling.
    if (w == 0.0f && push + w == 0.0f) {
        const CollisionResult g = du_ground(ctx, row);
        if (g.kind != kHitNone && duh::abs_f(duh::f(g.point.z) - p[2]) <= 0.02f) du_set_i32(ctx, row, kDuSliding, 0);
    }
    // Also covers distance 0: the step becomes 0, and the test below avoids dividing by it.
    if (d < w) w = d;
    du_set_f(ctx, row, kDuSlide, w);
    HostPoint4 step = d == 0.0f ? HostPoint4{0, 0, 0, 0} : HostPoint4{dx / d * w, dy / d * w, 0.0f, 0.0f};
    moby_move_collide(ctx, row, 0.5f, 0.4f, 0.0f, step, 0);
    // Asked again because the move may have changed the ground underneath.
    const CollisionResult g = du_ground(ctx, row);
    const float ground = g.kind != kHitNone ? duh::f(g.point.z) : 0.0f;
    MobyRecord& m = t[row];
    const float z = duh::f(m.position.z);
    // Below the ground it is lifted onto it and the fall speed reset. Otherwise the fall speed
    // grows by about 0.0067 per tick, and the maximum stops the drop at the ground.
    if (z < ground) {
        m.position.z = duh::w(ground);
        du_set_f(ctx, row, kDuFall, 0.0f);
    } else {
        const float fall = du_f(ctx, row, kDuFall) - 0.0066666678f;
        du_set_f(ctx, row, kDuFall, fall);
        m.position.z = duh::w(std::max(z + fall, ground));
    }
}

// One tick for states 3 and 4. The hit is fetched first but applied after the slide and the
// timers, so the cooldown tested below has already lost this tick. The early returns follow a
// despawn, except those that end state 3's own part.
void du_landed(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // 1.
    const std::optional<DuHit> hit = du_take_hit(ctx, row);
    // 2, 3.
    moby_smooth_tilt(t[row]);
    du_slide(ctx, row);
    // 4.
    const int32_t cool = std::max(duh::pvar_i32(t, row, duf::kHitCooldown) - 1, 0);
    du_set_i32(ctx, row, duf::kHitCooldown, cool);
    du_set_i16(ctx, row, kDuLockTimer, std::max(du_i16(ctx, row, kDuLockTimer) - 1, 0));
    // 5.
    if (hit) {
        // Hits whose source kind is even share identity 0 and thus a single cooldown.
        const int32_t id = (hit->kind & 1u) == 0 ? 0 : hit->identity;
        // A repeat needs the same identity and a running cooldown, so another source can hurt the
        // decoy at once. A fresh decoy remembers 0 but has no cooldown, so its first hit counts.
        const bool repeat = id == duh::pvar_i32(t, row, duf::kLastHit) && cool > 0;
        if (!repeat) {
            du_set_i32(ctx, row, duf::kLastHit, id);
            du_set_i32(ctx, row, duf::kHitCooldown, du_frames(ctx, 30));
            // While the lock timer runs, a new hit still renews the identity and cooldown above
            // but does no damage.
            if (du_i16(ctx, row, kDuLockTimer) == 0) {
                // A locking hit does its damage and then shuts out others for the scaled 100
                // frames. The next hit that gets through clears the flag, so locking hits start
                // the timer only every other time.
                if (hit->lock && duh::pvar_u8(t, row, kDuLockArmed) == 0) {
                    du_set_i16(ctx, row, kDuLockTimer, du_frames(ctx, 100));
                    pvar_write_u8(t, row, kDuLockArmed, 1);
                } else {
                    pvar_write_u8(t, row, kDuLockArmed, 0);
                }
                push_moby_event(ctx, 0, 0, row);
                pvar_write_u8(t, row, duf::kFlash, 250);
                const float health = du_f(ctx, row, duf::kHealth) - hit->damage;
                du_set_f(ctx, row, duf::kHealth, health);
                creature_flash_start(ctx, row, 0);
                // Breaks only below zero: a decoy with health 4 survives damage of exactly 4 and
                // falls to the next hit.
                if (health < 0.0f) {
                    // The row is despawned, so nothing after this may touch it.
                    du_break(ctx, row);
                    return;
                }
            }
        }
    }
    // 6.
    t[row].damage_slot = 255;
    creature_flash_tick(ctx, row, 0);
    // 7.
    if (du_sequence_ended(t[row])) {
        // Each time the sequence ends, animation 2 is requested and a new speed between 0.7 and
        // 1.05 is drawn.
        play_anim_if_new_scaled(ctx, row, 2, 10);
        t[row].anim.speed = ps2_rand_float(ctx.seed, duh::w(0.7f), duh::w(1.05f));
    }
    // 8.
    if (t[row].state == 3) {
        // State 3 settles onto the ground and returns before the growth and life countdown, which
        // therefore run only in state 4.
        const CollisionResult g = du_ground(ctx, row);
        const float ground = g.kind != kHitNone ? duh::f(g.point.z) : 0.0f;
        // No ground below: the decoy stays where it is, with no fall, pop or ride this tick.
        if (ground == 0.0f) return;
        const CollisionResult s = du_ground(ctx, row);
        if (decoy_pop(ctx, row, du_surface_id(s))) return;
        // Remembers the latest ground hit, so that the ride at the end uses what lies below after
        // the fall.
        CollisionResult last = s;
        MobyRecord& m = t[row];
        // Within 0.02 of the ground counts as resting, which stops small height differences from
        // starting a new fall.
        if (duh::f(m.position.z) <= ground + 0.02f) {
            duh::set_pvar_vec(t, row, duf::kVelocity, {0, 0, 0, 0});
        } else {
            DuV4 v = duh::pvar_vec(t, row, duf::kVelocity);
            v[2] -= 0.0027222226f;
            const DuV4 p = du_pos(m);
            m.position = duh::words({p[0] + v[0], p[1] + v[1], p[2] + v[2], p[3] + v[3]});
            duh::set_pvar_vec(t, row, duf::kVelocity, v);
            // The step may have passed through the floor. If the ground is now above the decoy, it
            // is set on top, stopped and tilted to the new surface.
            const CollisionResult below = du_ground(ctx, row);
            if (below.kind != kHitNone) {
                last = below;
                if (duh::f(below.point.z) > duh::f(t[row].position.z)) {
                    t[row].position.z = below.point.z;
                    duh::set_pvar_vec(t, row, duf::kVelocity, {0, 0, 0, 0});
                    du_tilt(ctx, row, {duh::f(below.normal.x), duh::f(below.normal.y), duh::f(below.normal.z)});
                }
            }
        }
        // Comes last so that the carry applies to the corrected position.
        if (last.kind != kHitNone) du_ride(ctx, row, last.kind, last.moby_index);
        return;
    }
    // 9.
    du_grow(t[row], du_target_scale(ctx, t[row].class_id));
    const int16_t life = du_i16(ctx, row, duf::kCounter);
    // Counts down to 1 and then starts the deflating: a life of 3 goes to 2, to 1, and on the
    // third tick to state 5 with the counter at 0.
    if (life > 1) {
        du_set_i16(ctx, row, duf::kCounter, life - 1);
    } else {
        du_set_i16(ctx, row, duf::kCounter, 0);
        play_anim_if_new_scaled(ctx, row, 0, 60);
        t[row].state = 5;
    }
}

}  // namespace

bool decoy_pop(ServicesContext& ctx, uint64_t row, int32_t surface) {
    // The range test comes first because shifting a 32-bit value by a negative count or by 32 and
    // more is undefined. Surface 11 shifts the mask to 7, whose low bit is set, so it pops;
    // surface 2 gives 3650, which is even, so it stays.
    if (surface < 0 || surface > 31 || ((kDuPopKinds >> surface) & 1u) == 0) return false;
    const Ps2Float lo = duh::w(-0.2f), hi = duh::w(0.2f);
    for (int i = 0; i < 10; ++i) {
        // The draws are named one per statement or declarator because that fixes their order.
        // Drawn inside one argument list, they could come in any order and give different puffs.
        const float r1 = duh::f(ps2_rand_float(ctx.seed, lo, hi));
        const float r2 = duh::f(ps2_rand_float(ctx.seed, lo, hi));
        const float r3 = duh::f(ps2_rand_float(ctx.seed, lo, hi));
        const uint32_t s1 = rand_next(ctx.seed), s2 = rand_next(ctx.seed), s3 = rand_next(ctx.seed);
        // The first two channels lie between 0 and 63. The third mask lacks bit 4, so it gives 0
        // to 15 or 32 to 47.
        const std::array<uint32_t, 3> rgb{wrapping_sub(s1, 16u) & 63u, wrapping_add(s2, 32u) & 63u, s3 & 0x2fu};
        const Ps2Float size = ps2_rand_float(ctx.seed, duh::w(100000.0f), duh::w(600000.0f));
        const uint32_t s = rand_next(ctx.seed);
        // Dropping the top bit keeps the value in signed range. The result is 10 to 49 frames
        // before scaling: 0x80000005 gives 15.
        const int32_t life = du_frames(ctx, static_cast<int32_t>((s & 0x7fffffffu) % 40u + 10u));
        const DuV4 p = du_pos(ctx.table[row]);
        spawn_particle_type05(ctx, size, ps2::kZero, duh::words({p[0] + r1, p[1] + r2, p[2] + r3, p[3]}), rgb, life);
    }
    despawn_moby(ctx, row);
    return true;
}

// Runs the shared upkeep first (block size, bounds, ageing, visibility, prediction) and then one
// step for the state. States go from 0 to held 1, flight 2, landed 3 or 4, deflating 5 and
// shrinking 6. A despawn in the upkeep returns at once so that later steps do not use the row.
void decoy_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // 1.
    pvar_extend(t, row, duf::kBlock);
    // 2.
    {
        const DuV4 p = du_pos(t[row]);
        if (du_outside(p[0]) || du_outside(p[1]) || du_outside(p[2])) {
            despawn_moby(ctx, row);
            return;
        }
    }
    // 3.
    const bool held = du_glove_held(ctx.hero);
    // Only a decoy still in the hand depends on the glove. Once thrown, it outlives a change of
    // item.
    if (t[row].state == 1 && (!held || hero_body_override(ctx) != 0)) {
        despawn_moby(ctx, row);
        return;
    }
    // 4.
    du_set_i32(ctx, row, duf::kAge, wrapping_add(duh::pvar_i32(t, row, duf::kAge), 1));
    // 5.
    {
        MobyRecord& m = t[row];
        // Hiding applies only before the throw, in states 0 and 1. The other branch clears the
        // bits on every tick, which also undoes a `hide` given at set-up once the held item is
        // shown.
        if (ctx.hero.held_item_hidden != 0 && m.state < 2) m.flags = static_cast<uint16_t>(m.flags | 0x41u);
        else m.flags = static_cast<uint16_t>(m.flags & ~0x41u);
    }
    // 6.
    const DuV4 v = duh::pvar_vec(t, row, duf::kVelocity);
    // A decoy with no velocity has no path to predict, so it is skipped.
    if (held && pvar_read_u16(t, row, kDuNoPredict) == 0 && (v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f) &&
        ctx.hero.state != 114 && ctx.game.flow_mode == 0) {
        int32_t n = 0;
        if (t[row].state == 1) {
            n = du_frames(ctx, 300);
        } else {
            // The flag was tested above, so this tick still predicts and the later ones do not.
            if (ctx.hero.aim_lock != 0) pvar_write_u16(t, row, kDuNoPredict, 1);
            n = du_i16(ctx, row, duf::kCounter);
        }
        const LobLanding r = decoy_predict(ctx, row, t[row].state == 1, {v[0], v[1], v[2]}, n);
        // Without a landing the stored point and normal keep their last values.
        if (r.found) {
            duh::set_pvar_vec(t, row, kDuLanding, {r.first[0], r.first[1], r.first[2], 0.0f});
            duh::set_pvar_vec(t, row, kDuNormal, {r.second[0], r.second[1], r.second[2], 0.0f});
        }
    }
    // 7.
    if (t[row].state > 6) t[row].state = 0;
    switch (t[row].state) {
        // Turns a fresh decoy into a held one. Its held step first runs on the next update.
        case 0:
            t[row].state = 1;
            du_set_i16(ctx, row, duf::kCounter, 0);
            t[row].reserved_pair[0] = 0xffffffffu;
            pvar_write_u8(t, row, kDuLockArmed, 0);
            du_set_i16(ctx, row, kDuLockTimer, 0);
            break;
        case 1:
            du_set_i16(ctx, row, duf::kCounter, 0);
            break;
        case 2:
            du_flight(ctx, row);
            break;
        case 3:
        case 4:
            du_landed(ctx, row);
            break;
        case 5:
            // Carried first, so that a deflating decoy stays with a moving platform.
            du_ride_ground(ctx, row);
            du_set_i16(ctx, row, duf::kCounter, std::max(du_i16(ctx, row, duf::kCounter) - 1, 0));
            // Both ways lead to shrinking; only a finished sequence also freezes the animation.
            if (du_sequence_ended(t[row])) {
                t[row].anim.speed = ps2::kZero;
                t[row].state = kDecoyShrinking;
            } else if (du_i16(ctx, row, duf::kCounter) == 0) {
                t[row].state = kDecoyShrinking;
            }
            break;
        default: {
            du_ride_ground(ctx, row);
            MobyRecord& m = t[row];
            const float s = duh::f(m.scale);
            // Loses 2% of its current size per tick. From the full template size it takes about
            // 114 ticks to fall below a tenth and be removed.
            m.scale = duh::w(s - 0.02f * s);
            // Without a template size (0) nothing would ever be below a tenth
            // of it: such a decoy goes at once rather than keep its slot.
            const float target = du_target_scale(ctx, m.class_id);
            if (duh::f(m.scale) < 0.1f * target || !(target > 0.0f)) despawn_moby(ctx, row);
            break;
        }
    }
}

}  // namespace qz::game
