/*
 * Runs a creature that attacks from afar with a spreading arc of fire, bites when its target is
 * close, and walks back to its starting point after a timed chase. The update advances the arc,
 * takes hits, picks a target and settles the body on the floor before it runs the state's step, so
 * a state sees this tick's target and position. State lives in the moby's pvar block, where the
 * arc's points carry their own heat. While the arc lasts, the update queues the calls for its
 * flicker and its drawing.
 */
#include "qz-game/src/moby_update/classes/units/zidedi/ring_beast.hpp"

#include <array>
#include <bit>
#include <cstdint>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace rbp = ring_beast_pvar;
namespace rbh = creature_host;
using RingBeastVec = rbh::Vec4;

// Key of the console global that holds the last flicker draw, which ring_beast_ring_frame_hook
// carries from one segment to the next and from one run to the next.
constexpr uint32_t kRingBeastFlickerWord = 0x1D9B8C;
constexpr float kRingBeastPi = 3.1415927f;
// The outward step a tick, 0.1 as its bits.
constexpr uint32_t kRingBeastStepBits = 0x3DCCCCCEu;
// The beast's explosion: no blast, shells 4 and 2, far shells beyond 9,
// glow 15, ten sparks, three fire pairs, sixteen embers, no debris, no
// sound, a shake.
constexpr ExplosionRecord kRingBeastBlast{0.0f, 0.0f, 4.0f, 2.0f, 9.0f, 1.0f, 15.0f, 10, 3, 16, 0, -1, 1};

float rb_f(const MobyArray& t, uint64_t m, uint64_t at) { return rbh::pvar_f32(t, m, at); }
void rb_set(MobyArray& t, uint64_t m, uint64_t at, float v) { rbh::set_pvar_f32(t, m, at, v); }
int32_t rb_i32(const MobyArray& t, uint64_t m, uint64_t at) { return rbh::pvar_i32(t, m, at); }
RingBeastVec rb_pos(const MobyArray& t, uint64_t m) { return rbh::vec(t[m].position); }
float rb_heading(const MobyArray& t, uint64_t m) { return rbh::f(t[m].rotation.z); }
int32_t ring_beast_frames(const ServicesContext& ctx, int32_t n) { return rbh::scaled_frames(ctx, n); }
bool rb_finished(const MobyArray& t, uint64_t m) { return moby_anim_flag1(t, m) != 0; }
bool rb_no_target(const MobyArray& t, uint64_t m) { return pvar_read_u32(t, m, rbp::kTargetStatus) == 2; }

// Sequence s with a blend of scaled n unless the animation heads to it.
void ring_beast_play(ServicesContext& ctx, uint64_t m, uint8_t s, int32_t n) {
    // The test lets a caller ask again for a sequence already on its way without restarting it.
    if (ctx.table[m].anim.target_sequence != s) moby_play_anim(ctx, m, s, 0, ring_beast_frames(ctx, n));
}

float ring_beast_angle_to(const MobyArray& t, uint64_t m, float x, float y) {
    const RingBeastVec p = rb_pos(t, m);
    return creature_angle_to(p[0], p[1], x, y);
}

// |a - b| folded into 0..pi.
float rb_gap_angle(float a, float b) {
    // Both angles must be within -pi..pi, so that the difference is at most one full turn. For 3.0
    // and -3.0 it is 6.0, which folds to about 0.283.
    float d = rbh::abs_by_compare(a - b);
    if (d > kRingBeastPi) d = 2.0f * kRingBeastPi - d;
    return d;
}

RingBeastVec rb_linked(const MobyArray& t, uint64_t m) { return rbh::vec(linked_moby_position(t, m)); }

void ring_beast_face_target(ServicesContext& ctx, uint64_t m) {
    const RingBeastVec v = rb_linked(ctx.table, m);
    // In degrees the two small values are 0.1 and the last is 3. The turn speed is kept in the
    // block between ticks.
    moby_seek_angle(ctx, m, ring_beast_angle_to(ctx.table, m, v[0], v[1]), 0.0017453f, 0.0017453f, 0.0523599f,
                    rbp::kTurnSpeed);
}

uint32_t ring_beast_walk_forward(ServicesContext& ctx, uint64_t m) {
    const RingBeastVec p = rb_pos(ctx.table, m);
    const float h = rb_heading(ctx.table, m);
    std::array<float, 4> made{};
    // The goal is set 2 ahead along the present heading, so the beast walks where it faces and the
    // callers steer it by turning it alone.
    return creature_walk_step(ctx, m, rbp::kWalk, 1.0f,
                              {p[0] + 2.0f * host::cos_f32(h), p[1] + 2.0f * host::sin_f32(h), p[2], p[3]}, made);
}

void ring_beast_clamp_to_region(ServicesContext& ctx, uint64_t m) {
    const int32_t region = rb_i32(ctx.table, m, rbp::kMoveRegion);
    // A negative region number means the beast is not confined.
    if (region < 0) return;
    const RegionPush r = region_nearest_edge_point(ctx, 0.75f, static_cast<uint64_t>(region), rb_pos(ctx.table, m));
    if (r.pushed) ctx.table[m].position = rbh::words(r.point);
}

bool ring_beast_at_region_edge(ServicesContext& ctx, uint64_t m) {
    const int32_t region = rb_i32(ctx.table, m, rbp::kMoveRegion);
    if (region < 0) return false;
    const RingBeastVec p = rb_pos(ctx.table, m);
    const RegionHit h = region_segment_hit(ctx, static_cast<uint64_t>(region), p, rb_linked(ctx.table, m));
    // The line to the target has to cross the region's edge close by, so an edge behind or beside
    // the beast does not count. The 0.8 is a little more than the 0.75 used in
    // ring_beast_clamp_to_region, so a beast held back there can still pass this test.
    return h.hit && rbh::gap3(h.point, p) < 0.8f;
}

void ring_beast_fall_step(MobyArray& t, uint64_t m) {
    // Downward speed is negative and grows by the same amount each call. The new speed is used in
    // the same tick.
    const float v = rb_f(t, m, rbp::kFallSpeed) - 0.0027222226f;
    rb_set(t, m, rbp::kFallSpeed, v);
    t[m].position.z = rbh::w(rbh::f(t[m].position.z) + v);
}

// The damage the beast deals: along its heading with the creature marker.
HitTemplate rb_damage(const MobyArray& t, uint64_t m, int32_t kinds) {
    const float h = rb_heading(t, m);
    HitTemplate hit;
    // The source has to be filled in: rb_hits looks up its class to cancel damage that one beast
    // does to another.
    hit.source_kind = 1;
    hit.source = m;
    hit.direction = {rbh::w(rbh::flushed(host::cos_f32(h))), rbh::w(rbh::flushed(host::sin_f32(h))), rbh::w(1.0f),
                     rbh::w(5627.9248f)};
    hit.hit_kind = kinds;
    hit.strength = rbh::w(1.0f);
    hit.direction_present = 1;
    hit.hit_value = std::bit_cast<int16_t>(t[m].class_id);
    hit.byte_a = 0x00;
    hit.byte_b = 0x01;
    return hit;
}

void ring_beast_bite_sweep(ServicesContext& ctx, uint64_t m, float h) {
    MobyArray& t = ctx.table;
    const HostVec4 j = moby_joint_world(ctx, m, 0);
    const Ps2Vec jaw = rbh::words(j);
    const RingBeastVec p = rb_pos(t, m);
    const Ps2Vec body = rbh::point(p[0], p[1], p[2] + h, p[3]);
    const formats::MobyBindPose* cls = ctx.classes.class_data(t[m].class_id);
    if (cls != nullptr) {
        const float frame = anim_frame_of(*cls, t[m].anim);
        // The bite does damage during frames 9 to 15 of the sequence. The sweep covers the jaw's
        // path since the last call, so a fast bite does not skip over a target between two ticks.
        if (frame >= 9.0f && frame <= 15.0f)
            collision_sweep_steps(ctx, jaw, body, pvar_read_vec4(t, m, rbp::kLastJaw), body, m, rb_damage(t, m, 0x1),
                                  5);
    }
    // Stored outside the damaging frames too, and without class data, so that the first sweep
    // starts from the previous tick's jaw and not from an old bite.
    pvar_write_vec4(t, m, rbp::kLastJaw, jaw);
}

// ---- The ring ---------------------------------------------------------------------

float rb_toward(float value, float goal, float step) {
    // The last step lands on the goal exactly instead of passing it: 0.02 moving to 0 by 0.0333
    // gives 0.
    if (value < goal) return goal - value <= step ? goal : value + step;
    return value - goal <= step ? goal : value - step;
}

CollisionResult rb_segment(ServicesContext& ctx, const RingBeastVec& a, const RingBeastVec& b) {
    return collision_segment_query(ctx, rbh::words(a), rbh::words(b), 2, 0, 0);
}

void rb_move_points(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const RingBeastVec c = rbh::pvar_vec(t, m, rbp::kRingCentre);
    const RingBeastVec n = rbh::pvar_vec(t, m, rbp::kRingNormal);
    const RingBeastVec body = rb_pos(t, m);
    const float step = std::bit_cast<float>(kRingBeastStepBits);
    // The squared length of the floor normal. It is 0 when ring_beast_start_ring found no floor,
    // and the limit below is then 0 instead of a division by 0.
    const float nn = (n[0] * n[0] + n[1] * n[1]) + n[2] * n[2];
    for (int k = 0; k < rbp::kRingPointCount; ++k) {
        const uint64_t at = rbp::kRingPoints + 16 * static_cast<uint64_t>(k);
        const RingBeastVec p = rbh::pvar_vec(t, m, at);
        const float dx = p[0] - c[0], dy = p[1] - c[1];
        const float dd = dx * dx + dy * dy;
        float x = p[0], y = p[1], z = p[2], heat = p[3];
        // A point right on the centre has no outward direction and stays where it is across the
        // ground. Others move out by 0.1 a tick, a step that is not scaled by the frame time.
        if (dd != 0.0f) {
            const float l = host::sqrt_f32(dd);
            x = p[0] + dx * (step / l);
            y = p[1] + dy * (step / l);
        }
        const float limit = nn != 0.0f ? n[2] * (0.35f - (((x - body[0]) * n[0] + (y - body[1]) * n[1]) +
                                                          (z - body[2]) * n[2])) /
                                             host::sqrt_f32(nn)
                                       : 0.0f;
        const CollisionResult g = rb_segment(ctx, {p[0], p[1], p[2] + 1.0f, p[3]}, {p[0], p[1], p[2] - 3.0f, p[3]});
        // The height eases toward 0.35 above the floor by at most 0.0667 a tick, so the arc climbs
        // and drops smoothly over steps. Without a floor between 1 above and 3 below the point,
        // the height stays.
        if (g.kind != kHitNone && z > limit) z = rb_toward(z, rbh::f(g.point.z) + 0.35f, 0.0666667f);
        // Heat 1 marks a live point; anything lower is cooling and loses 0.0333 a tick down to 0.
        // From 0.98 that takes 30 ticks. A cooling point is not tested against walls again, yet it
        // keeps moving.
        if (heat < 1.0f) {
            heat = rb_toward(heat, 0.0f, 0.0333333f);
        } else if (rb_segment(ctx, p, {x, y, z, heat}).kind != kHitNone) {
            // Just under 1, so the point starts to cool next tick but still passes the 0.98 test
            // in rb_burn this tick.
            heat = 0.98f;
        }
        rbh::set_pvar_vec(t, m, at, {x, y, z, heat});
    }
}

float rb_heat(const MobyArray& t, uint64_t m, int k) {
    return rb_f(t, m, rbp::kRingPoints + 16 * static_cast<uint64_t>(k) + 12);
}

void rb_burn(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    for (int k = 0; k + 1 < rbp::kRingPointCount; ++k) {
        // Both ends must be hot. The two outermost points start at 0, so the first and last
        // segments do no damage, and a point that met a wall stops burning one tick later, when
        // its heat is about 0.947.
        if (!(rb_heat(t, m, k) >= 0.98f && rb_heat(t, m, k + 1) >= 0.98f)) continue;
        const Ps2Vec a = pvar_read_vec4(t, m, rbp::kRingPoints + 16 * static_cast<uint64_t>(k));
        const Ps2Vec b = pvar_read_vec4(t, m, rbp::kRingPoints + 16 * static_cast<uint64_t>(k + 1));
        (void)collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, a, b, 0, 1, m,
                                 rb_damage(t, m, 0x10001));
    }
}

void rb_queue_hooks(ServicesContext& ctx, uint64_t m) {
    // Without a record nothing is queued: the arc still moves and burns but is not drawn.
    const std::optional<uint16_t> r = unit_record_at(kRingBeastRingLevel, kRingBeastRingAddress);
    if (!r) return;
    (void)deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*r} << 16 | deferred_kind::kFrameHook, m));
    (void)deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*r} << 16 | deferred_kind::kBatches, m));
}

float rb_draw(ServicesContext& ctx, float a, float b) {
    return rbh::f(ps2_rand_float(ctx.seed, rbh::w(a), rbh::w(b)));
}
int32_t rb_draw_frames(ServicesContext& ctx) {
    // Between 10 and 20 frames, scaled by the frame time factor and then cut to a whole number.
    const Ps2Float v = ps2_mul(ps2_rand_float(ctx.seed, rbh::w(10.0f), rbh::w(20.0f)), ctx.game.frame_time_factor);
    return saturating_cast<int32_t>(rbh::f(v));
}

void rb_flames(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    for (int k = 0; k + 1 < rbp::kRingPointCount; ++k) {
        // One live end is enough here, unlike in rb_burn, so a flame can also rise from a cold
        // point next to a live one.
        if (!(rb_heat(t, m, k) >= 0.99f || rb_heat(t, m, k + 1) >= 0.99f)) continue;
        // About one segment in four gets a flame each tick. A segment that fails uses up this one
        // draw and no more.
        if (rb_draw(ctx, 0.0f, 1.0f) > 0.25f) continue;
        const float a1 = rbh::f(ps2_rand_angle(ctx.seed));
        const float a2 = rbh::f(ps2_rand_angle(ctx.seed));
        std::array<float, 4> r{};
        for (float& v : r) v = rb_draw(ctx, 0.25f, 0.75f);
        const float r5 = rb_draw(ctx, -0.065f, 0.125f);
        const float r6 = rb_draw(ctx, -0.065f, 0.125f);
        // The draws come from the shared random state, so their number and order affect everything
        // drawn afterwards. The three declarators are evaluated left to right, which keeps that
        // order fixed.
        const int32_t n1 = rb_draw_frames(ctx), n2 = rb_draw_frames(ctx), n3 = rb_draw_frames(ctx);
        // The thirteenth draw of a flame is the spawn's own, made with or
        // without a particle system.
        const float d1 = static_cast<float>(n1), d3 = static_cast<float>(n3);
        Type02Params p;
        p.position = pvar_read_vec4(t, m, rbp::kRingPoints + 16 * static_cast<uint64_t>(k));
        // Distances are divided by a tick count to get speeds: a draw of 0.5 with n1 = 10 gives
        // 0.05 a tick.
        p.velocity = {rbh::w(host::cos_f32(a1) * r[0] / d1), rbh::w(host::sin_f32(a1) * r[1] / d1), rbh::w(r5 / d1)};
        p.start_size = rbh::w(0.25f);
        p.end_velocity = {rbh::w(host::cos_f32(a2) * r[2] / d3), rbh::w(host::sin_f32(a2) * r[3] / d3),
                          rbh::w(r6 / d3)};
        p.end_size = rbh::w(0.1f);
        p.start_colour = 0x800040FFu;
        p.end_colour = 0x4000CC80u;
        p.time_a = n1;
        p.time_b = n2;
        p.time_c = n3;
        p.options = 24;
        (void)spawn_particle_type02(ctx, p);
    }
}

// ---- The beast's own steps --------------------------------------------------------

void rb_hits(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    HitReaction r;
    creature_hit_react(r, ctx, m, creature_hit_record(ctx, m), rbp::kHealth, 0, 4);
    // Response 1 ends the step with no damage, stagger or flash. A beast already dying in state 16
    // takes no more hits, so its death is not started twice.
    if (r.response == 1 || t[m].state == 16) return;
    const DamageRecord& rec = r.record;
    float damage = rbh::f(r.damage);
    // Only the damage is cancelled; the reaction code still stands, so a hit from another beast
    // can make this one stagger.
    if (rec.source_kind == 1 && rec.source < t.size() && t[rec.source].class_id == kRingBeastClass) damage = 0.0f;
    const float health = rb_f(t, m, rbp::kHealth) - damage;
    rb_set(t, m, rbp::kHealth, health);
    pvar_write_u32(t, m, 128, 717);
    rb_set(t, m, 136, 0.7f);
    // Health starts at 2. A hit of 1 leaves 1 and reacts by its code; a second one brings it to 0,
    // which forces reaction 1, death, whatever the code was.
    const uint32_t reaction = health <= 0.0f ? 1 : r.reaction_code;
    const float dx = rbh::finite_or_limit(rbh::f(rec.direction.x));
    const float dy = rbh::finite_or_limit(rbh::f(rec.direction.y));
    const float angle = rec.source_kind == kNoHitKind ? 0.0f : creature_angle_of(dx, dy);
    // Codes 1 and 2 throw the beast into the dying state 16, codes 3 to 10 into the stagger state
    // 15. With other codes it loses health and flashes but stays in its state.
    if (reaction == 1 || reaction == 2) {
        t[m].state = 16;
        t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
        rb_set(t, m, 176, 9.0f);
        rb_set(t, m, 180, 17.0f);
        rb_set(t, m, 124, 0.095f);
        rb_set(t, m, 120, 0.3166667f);
        creature_jump_start(ctx, m, rbp::kMotion, angle, 8, 1, 0);
        pvar_write_u8(t, m, rbp::kFlashByte, 250);
        moby_on_destroyed(ctx, m, 0, -1);
    } else if (reaction >= 3 && reaction <= 10) {
        t[m].state = 15;
        pvar_write_u16(t, m, rbp::kStagger, wrapping_cast<uint16_t>(ring_beast_frames(ctx, 60)));
        rb_set(t, m, 176, 8.0f);
        rb_set(t, m, 124, 0.0916667f);
        rb_set(t, m, 180, 15.0f);
        rb_set(t, m, 120, 0.1833333f);
        creature_jump_start(ctx, m, rbp::kMotion, angle, 7, 1, 0);
        pvar_write_u8(t, m, rbp::kFlashByte, 250);
    }
    creature_flash_start(ctx, m, rbp::kFlash);
}

void rb_targeting(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // The beast senses over a different range while the cooldown runs.
    const float range = rb_f(t, m, pvar_read_u32(t, m, rbp::kCooldown) != 0 ? rbp::kRangeCooldown : rbp::kRangeCalm);
    rb_set(t, m, rbp::kRange, range);
    const int32_t region = rb_i32(t, m, rbp::kSenseRegion);
    TargetPick pick;
    creature_find_target(pick, ctx, m, range, {}, region >= 0 ? 1u : 0u, region);
    pvar_write_vec4(t, m, rbp::kTarget, pick.position);
    // Stored as index + 1, so that 0 can mean no target.
    pvar_write_u32(t, m, rbp::kTargetLink, pick.found != 0 ? wrapping_cast<uint32_t>(pick.index + 1) : 0u);
    uint32_t status = pick.found != 0 ? pick.mode : target_mode::kNone;
    if (status != target_mode::kNone) {
        const RingBeastVec v = rbh::vec(pick.position);
        const int32_t volume = rb_i32(t, m, rbp::kVolume);
        // Measured from home and not from the beast, so a chase cannot lead it on step by step
        // beyond its range.
        if (rbh::flat_gap(rbh::pvar_vec(t, m, rbp::kHome), v) > range) {
            status = target_mode::kNone;
        } else if (rbh::abs_by_compare(v[2] - rbh::f(t[m].position.z)) > 3.0f) {
            status = target_mode::kNone;
        } else if (volume != -1) {
            // The volume works as a one-time trigger: targets are ignored until one is inside it,
            // then the number becomes -1 and the test is dropped for later ticks.
            if (point_in_level_cuboid(ctx, volume, {v[0], v[1], v[2]})) pvar_write_u32(t, m, rbp::kVolume, 0xFFFFFFFFu);
            else status = target_mode::kNone;
        }
    }
    pvar_write_u32(t, m, rbp::kTargetStatus, status);
    // The link falls back to the hero so that the steering code has a position to work with.
    // Whether there is a target to attack is told by the status word alone, which can say none
    // while the link is set.
    if (pvar_read_u32(t, m, rbp::kTargetLink) == 0)
        pvar_write_u32(t, m, rbp::kTargetLink, ctx.hero_found ? wrapping_cast<uint32_t>(ctx.hero_slot + 1) : 0u);
}

// False when the beast is gone.
bool rb_ground(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const RingBeastVec p = rb_pos(t, m);
    // The probe starts 0.5 above the beast, which finds the floor even when it has sunk in a
    // little, and runs down almost to the bottom of the world at 0.
    const RingBeastVec from{p[0], p[1], p[2] + 0.5f, p[3]}, to{p[0], p[1], 0.01f, p[3]};
    const CollisionResult r = rb_segment(ctx, from, to);
    const bool hit = r.kind != kHitNone;
    const float g = hit ? rbh::f(r.point.z) : 0.0f;
    const bool surfaced = (r.surface_word & 0x80000000u) == 0 && (r.surface_word & 0x1Fu) != 31;
    const uint32_t surface = r.surface_word & 0x1Fu;
    if (hit && g != 0.0f) {
        // The mask picks the surfaces 0, 1, 3, 11 and 13 out of the low five bits. On those the
        // beast explodes and is removed at once, which is why the caller must stop when this
        // returns false.
        if (surfaced && ((0x280Bu >> surface) & 1u) != 0) {
            t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
            moby_on_destroyed(ctx, m, 0, -1);
            explode_at(ctx, kRingBeastBlast, m, t[m].position, 0);
            despawn_moby(ctx, m);
            return false;
        }
        // From state 15 on, creature_jump_step moves the body, and settling it on the floor here
        // would work against the throw.
        if (t[m].state >= 15) return true;
        const CollisionResult again = rb_segment(ctx, from, to);
        if (again.kind != kHitNone) {
            const RingBeastVec n = rbh::vec(again.normal);
            const float l = host::sqrt_f32((n[0] * n[0] + n[1] * n[1]) + n[2] * n[2]);
            // The angle between the normal and straight up: on floors steeper than 0.698, or 40
            // degrees, the beast is nudged 0.05 along the normal so that it slides off.
            if (l != 0.0f && host::atan2_f32(host::sqrt_f32(n[0] * n[0] + n[1] * n[1]), n[2]) > 0.6981317f) {
                const RingBeastVec q = rb_pos(t, m);
                t[m].position.x = rbh::w(q[0] + n[0] * 0.05f / l);
                t[m].position.y = rbh::w(q[1] + n[1] * 0.05f / l);
                t[m].position.z = rbh::w(q[2] + n[2] * 0.05f / l);
            }
        }
        const float z = rbh::f(t[m].position.z);
        // Below the floor it rises by 0.05 a tick instead of jumping up. Above it, it falls, and
        // if that step passes the floor it is put right on it and its fall speed cleared.
        if (g > z) {
            t[m].position.z = rbh::w(z + 0.05f);
        } else if (g < z) {
            ring_beast_fall_step(t, m);
            if (g > rbh::f(t[m].position.z)) {
                rb_set(t, m, rbp::kFallSpeed, 0.0f);
                t[m].position.z = rbh::w(g);
            }
        }
    } else if (t[m].state < 15) {
        // With no floor below it just keeps falling, until rb_outside reports it and the update
        // removes it.
        ring_beast_fall_step(t, m);
    }
    return true;
}

bool rb_outside(const MobyRecord& m) {
    for (const Ps2Float& c : {m.position.x, m.position.y, m.position.z}) {
        const float v = rbh::f(c);
        // Written as a negated range test so that a NaN, which fails both comparisons, counts as
        // outside.
        if (!(v >= 2.0f && v <= 1021.0f)) return true;
    }
    return false;
}

// ---- The states -------------------------------------------------------------------

void rb_init(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    rb_set(t, m, rbp::kHealth, 2.0f);
    pvar_write_u8(t, m, 40, 1);
    pvar_write_u8(t, m, 88, 12);
    pvar_write_u8(t, m, 90, 8);
    pvar_write_u16(t, m, 36, 2);
    rb_set(t, m, 48, 1.5f);
    // Comes before the writes below, which set their own values over what it leaves in the walk
    // block.
    pvar_init_motion_params(t[m].pvars, rbp::kWalk);
    pvar_write_u32(t, m, rbp::kWalk, 1792);
    rb_set(t, m, rbp::kWalk + 4, 1.75f);
    rb_set(t, m, rbp::kWalk + 8, 2.0f);
    rb_set(t, m, rbp::kWalk + 12, 0.5f);
    // Each beast gets its own pace, between about 0.063 and 0.07 a tick.
    rb_set(t, m, rbp::kWalkSpeed, rb_draw(ctx, 0.95f, 1.05f) * 0.0666667f);
    // Where the beast stands on its first update becomes its home, used both for the range test in
    // rb_targeting and for the walk back.
    pvar_write_vec4(t, m, rbp::kHome, t[m].position);
    pvar_write_vec4(t, m, rbp::kLastJaw, rbh::words(moby_joint_world(ctx, m, 0)));
    t[m].state = 1;
}

void rb_decide(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    ring_beast_face_target(ctx, m);
    // With no target the beast idles, unless the cooldown is running; then it goes into the chase
    // of state 11, steering by the link.
    if (rb_no_target(t, m)) {
        if (pvar_read_u32(t, m, rbp::kCooldown) != 0) {
            t[m].state = 11;
            ring_beast_play(ctx, m, 1, 20);
        }
        return;
    }
    const RingBeastVec v = rb_linked(t, m);
    // Up to 4 away it bites. Farther off it starts the fire attack if it faces the target within
    // 0.262, or 15 degrees, since the arc leaves along its heading; otherwise it walks, which also
    // turns it.
    if (rbh::flat_gap(rb_pos(t, m), v) <= 4.0f) {
        t[m].state = 5;
        ring_beast_play(ctx, m, 6, 10);
    } else if (rb_gap_angle(rb_heading(t, m), ring_beast_angle_to(t, m, v[0], v[1])) < 0.2617994f) {
        t[m].state = 2;
        ring_beast_play(ctx, m, 3, 10);
    } else {
        t[m].state = 7;
        ring_beast_play(ctx, m, 1, 20);
    }
}

void rb_to_bite(ServicesContext& ctx, uint64_t m, uint8_t state) {
    // Sets the jaw afresh so that the first sweep does not stretch from where an earlier bite
    // ended.
    pvar_write_vec4(ctx.table, m, rbp::kLastJaw, rbh::words(moby_joint_world(ctx, m, 0)));
    ctx.table[m].state = state;
    ring_beast_play(ctx, m, 6, 10);
}

void rb_wait(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    ring_beast_face_target(ctx, m);
    // A non-zero result from the countdown starts another arc at once, without the wind-up of
    // state 2. Until then a target closer than 4 is bitten, and a cooldown switches to the chase.
    if (pvar_countdown_u32(t, m, rbp::kWatch) != 0) {
        t[m].state = 3;
        ring_beast_start_ring(ctx, m);
        if (t[m].anim.target_sequence != 5) moby_play_anim(ctx, m, 5, 0, ring_beast_frames(ctx, 5));
    } else if (rbh::flat_gap(rb_pos(t, m), rb_linked(t, m)) < 4.0f) {
        rb_to_bite(ctx, m, 5);
    } else if (pvar_read_u32(t, m, rbp::kCooldown) != 0) {
        t[m].state = 11;
        ring_beast_play(ctx, m, 1, 20);
    }
}

void rb_approach(ServicesContext& ctx, uint64_t m, bool cooldown) {
    MobyArray& t = ctx.table;
    const RingBeastVec v = rb_linked(t, m);
    // The detour set below after a blocked step; the chase during a cooldown heads straight for
    // the target.
    const float offset = cooldown ? 0.0f : rb_f(t, m, rbp::kApproach);
    const float goal = wrap_angle(ring_beast_angle_to(t, m, v[0], v[1]) + offset);
    moby_turn_damped(ctx, m, goal, 0.05f, 0.3f, 0.1047198f, rbp::kTurnSpeed);
    const uint32_t walk = ring_beast_walk_forward(ctx, m);
    if (!cooldown) {
        if ((walk & walk_bits::kBlocked) != 0) {
            // The drawn value is not used, but the draw moves the shared random state on and so
            // affects later draws.
            rand_next(ctx.seed);
            // Minus 63 degrees: on the next tick the beast steers that far to one side of its
            // target to get round the obstacle, and the first unblocked step clears the offset.
            rb_set(t, m, rbp::kApproach, -1.0995574f);
        } else {
            rb_set(t, m, rbp::kApproach, 0.0f);
        }
    }
    ring_beast_clamp_to_region(ctx, m);
    if (!cooldown) {
        // At the region's edge it can get no closer, so it attacks from there even if the target
        // is more than 15 away.
        if (ring_beast_at_region_edge(ctx, m) || rbh::flat_gap(rb_pos(t, m), v) < 15.0f) {
            t[m].state = 2;
            ring_beast_play(ctx, m, 3, 10);
        }
        return;
    }
    // The cooldown is checked first: once it is over the beast turns for home even with its target
    // in reach.
    if (pvar_read_u32(t, m, rbp::kCooldown) == 0) {
        t[m].state = 13;
    } else if (ring_beast_at_region_edge(ctx, m)) {
        // State 12 is a bite that leads back into the chase of state 11, where the bite of state 5
        // leads to a fresh decision.
        t[m].state = 12;
        ring_beast_play(ctx, m, 6, 10);
    } else if (rbh::flat_gap(rb_pos(t, m), rb_linked(t, m)) < 4.0f) {
        rb_to_bite(ctx, m, 12);
    }
}

void rb_go_home(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const RingBeastVec home = rbh::pvar_vec(t, m, rbp::kHome);
    const float goal = ring_beast_angle_to(t, m, home[0], home[1]);
    moby_turn_damped(ctx, m, goal, 0.05f, 0.3f, 0.1047198f, rbp::kTurnSpeed);
    // It walks only when it faces home within 45 degrees, so it turns on the spot first instead of
    // wandering off in an arc. Targets are not looked at on the way.
    if (rbh::abs_by_compare(wrap_angle(rb_heading(t, m) - goal)) < 0.7853982f) {
        ring_beast_walk_forward(ctx, m);
        ring_beast_clamp_to_region(ctx, m);
    }
    if (rbh::gap3(rb_pos(t, m), home) < 1.0f) {
        t[m].state = 1;
        ring_beast_play(ctx, m, 0, 20);
    }
}

// States 15 and 16; false when the beast is gone.
bool rb_thrown(ServicesContext& ctx, uint64_t m, bool dying) {
    MobyArray& t = ctx.table;
    const uint32_t r = creature_jump_step(ctx, m, rbp::kMotion);
    if (dying) {
        // The mask joins the two ways a throw can end that the stagger case below tells apart,
        // 0x40 and 0x120: a dying beast explodes on either.
        if ((r & 0x160u) == 0) return true;
        explode_at(ctx, kRingBeastBlast, m, t[m].position, 0);
        despawn_moby(ctx, m);
        return false;
    }
    // Tested before 0x120, so a staggered beast with both results recovers. The motion vector is
    // cleared first so that nothing of the throw is left for later, and state 1 decides afresh.
    if ((r & 0x40u) != 0) {
        rbh::set_pvar_vec(t, m, rbp::kMotion, {0, 0, 0, 0});
        t[m].state = 1;
        ring_beast_play(ctx, m, 0, 10);
        return true;
    }
    if ((r & 0x120u) != 0) {
        // Removed without an explosion, unlike the dying beast.
        despawn_moby(ctx, m);
        return false;
    }
    return true;
}

}  // namespace

// ---- The ring ---------------------------------------------------------------------

void ring_beast_start_ring(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const RingBeastVec p = rb_pos(t, moby);
    const CollisionResult g = rb_segment(ctx, {p[0], p[1], p[2] + 0.5f, p[3]}, {p[0], p[1], 0.01f, p[3]});
    RingBeastVec n{0, 0, 0, 0};
    if (g.kind != kHitNone) {
        const RingBeastVec raw = rbh::vec(g.normal);
        const float l2 = (raw[0] * raw[0] + raw[1] * raw[1]) + raw[2] * raw[2];
        // The normal stays zero when no floor is found or its length is 0, and rb_move_points
        // tests for that.
        if (l2 != 0.0f) {
            const float l = host::sqrt_f32(l2);
            n = {raw[0] / l, raw[1] / l, raw[2] / l, 0.0f};
        }
    }
    rbh::set_pvar_vec(t, moby, rbp::kRingNormal, n);
    const HostVec4 c = moby_joint_world(ctx, moby, 0);
    rbh::set_pvar_vec(t, moby, rbp::kRingCentre, c);
    const float h = rb_heading(t, moby);
    for (int k = 0; k < rbp::kRingPointCount; ++k) {
        // The points span 45 degrees around the heading: k = 0 lies 22.5 degrees to one side, k =
        // 8 straight ahead. They start on a half-unit circle around joint 0, so moving outward
        // spreads them into a wider arc.
        const float a = k == 0 ? wrap_angle(h - 0.3926991f)
                               : wrap_angle(h + (static_cast<float>(k) * 0.0625f - 0.5f) * 45.0f * 0.017453292f);
        // The two end points start cold and stay so, which lets the arc fade out at its sides.
        const float heat = k == 0 || k == rbp::kRingPointCount - 1 ? 0.0f : 1.0f;
        rbh::set_pvar_vec(t, moby, rbp::kRingPoints + 16 * static_cast<uint64_t>(k),
                          {c[0] + 0.5f * host::cos_f32(a), c[1] + 0.5f * host::sin_f32(a), c[2], heat});
    }
    // Starting again overwrites whatever is left of an earlier arc, since the block has room for
    // one.
    rb_set(t, moby, rbp::kRingCountdown, static_cast<float>(ring_beast_frames(ctx, 150)));
}

void ring_beast_ring_step(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const int32_t c = saturating_cast<int32_t>(rb_f(t, moby, rbp::kRingCountdown));
    if (c == 0) {
        rb_set(t, moby, rbp::kRingCountdown, 0.0f);
        return;
    }
    // A start of 150 gives 149 moving ticks, n = 149 down to 1. At 0.1 a tick the points end about
    // 15.4 from the centre, close to the 15 at which the beast attacks.
    const int32_t n = c < 2 ? 0 : c - 1;
    rb_set(t, moby, rbp::kRingCountdown, static_cast<float>(n));
    if (n == 0) return;
    // With 20 ticks left the live points are turned to cooling. They lose their first 0.0333 in
    // rb_move_points right after, so from this tick on the arc does no damage and makes no flames;
    // by the last tick the heat is down to about 0.31.
    if (n == 20) {
        for (int k = 0; k < rbp::kRingPointCount; ++k)
            if (rb_heat(t, moby, k) >= 1.0f)
                rb_set(t, moby, rbp::kRingPoints + 16 * static_cast<uint64_t>(k) + 12, 0.98f);
    }
    // The points have to move first: burning and flames go by the positions and heats that this
    // call stores.
    rb_move_points(ctx, moby);
    rb_burn(ctx, moby);
    rb_queue_hooks(ctx, moby);
    rb_flames(ctx, moby);
}

void ring_beast_ring_frame_hook(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    if (t[moby].pvars.size() < rbp::kBlock) return;
    for (int i = 0; i < rbp::kRingSegments; ++i) {
        const uint32_t old = ps2_global_read(ctx.game.console_globals, kRingBeastFlickerWord);
        const Ps2Float now = ps2_rand_float(ctx.seed, rbh::w(0.0f), rbh::w(0.2f));
        // The new value is kept as the next segment's old one, so two neighbours share the value
        // at their common edge and the texture shows no break there.
        ctx.game.console_globals[kRingBeastFlickerWord] = now.bits;
        const uint64_t at = rbp::kRingFlicker + 8 * static_cast<uint64_t>(i);
        pvar_write_u32(t, moby, at, old);
        pvar_write_u32(t, moby, at + 4, now.bits);
    }
}

std::optional<FxPrimBatch> ring_beast_ring_fx(const MobyArray& table, const GameState&, uint64_t moby) {
    if (moby >= table.size() || table[moby].pvars.size() < rbp::kBlock) return std::nullopt;
    const RingBeastVec c = rbh::pvar_vec(table, moby, rbp::kRingCentre);
    const auto inner = [&](const RingBeastVec& p) {
        const float dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2] - c[2];
        const float dd = (dx * dx + dy * dy) + dz * dz;
        std::array<float, 3> q{p[0], p[1], p[2]};
        if (dd != 0.0f) {
            const float l = host::sqrt_f32(dd);
            // The inner edge lies 0.5 back toward the ring's centre and, below, 0.125 lower. A
            // point on the centre itself has no direction and is not pulled in.
            q = {p[0] - dx * 0.5f / l, p[1] - dy * 0.5f / l, p[2] - dz * 0.5f / l};
        }
        q[2] -= 0.125f;
        return q;
    };
    const auto colour = [](const RingBeastVec& p, uint32_t base) {
        // The heat blends between the base colour with its upper two bytes cleared and the full
        // base colour, so cooling points fade out.
        return rgba_lerp_ps2(rbh::w(p[3]), base & 0x0000FFFFu, base);
    };
    FxPrimBatch batch;
    batch.texture = 11;
    batch.flag_a = 1;
    for (int i = 0; i < rbp::kRingSegments; ++i) {
        const RingBeastVec a = rbh::pvar_vec(table, moby, rbp::kRingPoints + 16 * static_cast<uint64_t>(i));
        const RingBeastVec b = rbh::pvar_vec(table, moby, rbp::kRingPoints + 16 * static_cast<uint64_t>(i + 1));
        const uint64_t at = rbp::kRingFlicker + 8 * static_cast<uint64_t>(i);
        const float e = rbh::pvar_f32(table, moby, at), fl = rbh::pvar_f32(table, moby, at + 4);
        FxPrim q;
        q.corners = {std::array<float, 3>{a[0], a[1], a[2]}, inner(a), std::array<float, 3>{b[0], b[1], b[2]},
                     inner(b)};
        q.colours = {colour(a, 0x600040FFu), colour(a, 0x6000CCCCu), colour(b, 0x600040FFu), colour(b, 0x6000CCCCu)};
        // The two flicker values go to the inner corners' second texture coordinate, which makes
        // the inner edge waver.
        q.uv = {std::array<float, 2>{0.0f, 1.0f}, std::array<float, 2>{0.0f, e}, std::array<float, 2>{1.0f, 1.0f},
                std::array<float, 2>{1.0f, fl}};
        batch.prims.push_back(q);
        // The second quad reuses the first and raises its inner corners by 0.25, from 0.125 below
        // to 0.125 above. The two share the outer edge and form a wedge open toward the centre.
        q.corners[1][2] += 0.25f;
        q.corners[3][2] += 0.25f;
        batch.prims.push_back(q);
    }
    return batch;
}

// ---- The update -------------------------------------------------------------------

void zidedi_ring_beast_update(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    MobyRecord& me = t[moby];
    // The later steps read and write up to the end of the block without testing its size, so it is
    // grown first.
    if (me.pvars.size() < rbp::kBlock) me.pvars.resize(rbp::kBlock, 0);
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(me.class_id);
    me.scale = rbh::w(tpl ? 2.5f * rbh::finite_or_limit(rbh::f(tpl->scale)) : 0.0f);
    // Runs in every state, so an arc already sent out goes on while the beast bites, walks or is
    // thrown. It stops with the beast, since nothing else advances it.
    ring_beast_ring_step(ctx, moby);
    if (pvar_read_u32(t, moby, rbp::kCooldownRequest) != 0) {
        // The request is used up here and replaces whatever was left of a cooldown with 180 to 240
        // scaled frames.
        const Ps2Float v = ps2_mul(ps2_rand_float(ctx.seed, rbh::w(180.0f), rbh::w(240.0f)), ctx.game.frame_time_factor);
        pvar_write_u32(t, moby, rbp::kCooldown, wrapping_cast<uint32_t>(saturating_cast<int32_t>(rbh::f(v))));
        pvar_write_u32(t, moby, rbp::kCooldownRequest, 0);
    }
    pvar_countdown_u32(t, moby, rbp::kCooldown);
    rb_hits(ctx, moby);
    // Reset after rb_hits has fetched this tick's hit record, not before.
    t[moby].damage_slot = 255;
    creature_flash_tick(ctx, moby, rbp::kFlash);
    rb_targeting(ctx, moby);
    // The beast may have been removed by now, and nothing below may touch its row.
    if (!rb_ground(ctx, moby)) return;
    if (rb_outside(t[moby])) {
        despawn_moby(ctx, moby);
        return;
    }
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.5f, moby, 1, moby, rbp::kJointScale);
    if (t[moby].always_active != 0 && rbh::gap3(rb_pos(t, moby), rbh::vec(ctx.hero.position)) < 28.0f) {
        moby_ground_band(ctx, moby);
        t[moby].shadow_byte = 22;
    }
    switch (t[moby].state) {
        case 0: rb_init(ctx, moby); break;
        case 1: rb_decide(ctx, moby); break;
        case 2:
            if (rb_finished(t, moby)) {
                // The arc starts when the wind-up sequence is over, so a hit that staggers the
                // beast before then prevents it.
                t[moby].state = 3;
                ring_beast_start_ring(ctx, moby);
                ring_beast_play(ctx, moby, 5, 10);
            }
            break;
        case 3:
            if (rb_finished(t, moby)) {
                // With the target still within 15 the beast stands and watches for up to 90 scaled
                // frames before it fires again; otherwise it decides afresh.
                if (!rb_no_target(t, moby) && rbh::flat_gap(rb_pos(t, moby), rb_linked(t, moby)) < 15.0f) {
                    t[moby].state = 4;
                    ring_beast_play(ctx, moby, 4, 20);
                    pvar_write_u32(t, moby, rbp::kWatch, wrapping_cast<uint32_t>(ring_beast_frames(ctx, 90)));
                } else {
                    t[moby].state = 1;
                    ring_beast_play(ctx, moby, 0, 20);
                }
            }
            break;
        case 4: rb_wait(ctx, moby); break;
        case 5:
            ring_beast_face_target(ctx, moby);
            ring_beast_bite_sweep(ctx, moby, 0.3f);
            if (rb_finished(t, moby)) {
                t[moby].state = 6;
                // The state to enter after the recovery of state 6, here the decision in state 1.
                t[moby].scene_state = 1;
                ring_beast_play(ctx, moby, 2, 10);
            }
            break;
        case 6:
            if (rb_finished(t, moby)) {
                t[moby].state = t[moby].scene_state;
                ring_beast_play(ctx, moby, 0, 20);
            }
            break;
        case 7: rb_approach(ctx, moby, false); break;
        case 11: rb_approach(ctx, moby, true); break;
        case 12:
            // The body end of the sweep is raised by 1.5 here and by 0.3 in state 5.
            ring_beast_bite_sweep(ctx, moby, 1.5f);
            if (rb_finished(t, moby)) {
                t[moby].state = 11;
                ring_beast_play(ctx, moby, 1, 20);
            }
            break;
        case 13: rb_go_home(ctx, moby); break;
        case 15: rb_thrown(ctx, moby, false); break;
        case 16: rb_thrown(ctx, moby, true); break;
        default: break;
    }
}

}  // namespace qz::game
