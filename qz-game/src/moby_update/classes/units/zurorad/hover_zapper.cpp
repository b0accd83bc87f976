// The hover zapper's tick: the hit, the target, the states of its hunt, the
// hover and bob, the colour and the two effect calls.
#include "qz-game/src/moby_update/classes/units/zurorad/hover_zapper.hpp"

#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace hzh = creature_host;
namespace hzpv = hover_zapper_pv;
namespace hzst = hover_zapper_state;

constexpr uint32_t kZapperLevel = 8;
// This and the address below serve here as keys for unit_record_at; when it finds no record, the
// effect call is skipped.
constexpr uint32_t kGlowRecordAddress = 0x2D4108;
constexpr uint32_t kArcRecordAddress = 0x2D3878;
// 45 degrees. The steering compares it with the angle to either side, so thrust is given inside a
// cone of 90 degrees.
constexpr float kQuarterTurn = 0.7853982f;
constexpr float kZapperPi = 3.14159265f;

float flat_distance(float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    return host::sqrt_f32(dx * dx + dy * dy);
}

// The target moby the arc and the near tests use, when its index is in range.
std::optional<uint64_t> zapper_target_moby(const MobyArray& t, uint64_t moby) {
    // The stored word is index + 1, so an empty link of 0 becomes -1 and is refused. The sense
    // step refreshes it each tick before the states run.
    const int32_t n = hzh::pvar_i32(t, moby, hzpv::kArcTarget) - 1;
    if (n < 0 || static_cast<uint64_t>(n) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(n);
}

// Whether the target moby lies within `across` horizontally and `up` vertically.
bool target_near(const MobyArray& t, uint64_t moby, float across, float up) {
    const std::optional<uint64_t> n = zapper_target_moby(t, moby);
    if (!n) return false;
    const hzh::Vec4 p = hzh::vec(t[moby].position), q = hzh::vec(t[*n].position);
    // Uses the target's position of this moment, not the stored kTarget, and counts the limits
    // themselves as near.
    return flat_distance(p[0], p[1], q[0], q[1]) <= across && hzh::abs_by_compare(q[2] - p[2]) <= up;
}

void zapper_turn_toward(ServicesContext& ctx, uint64_t moby, float x, float y) {
    const hzh::Vec4 p = hzh::vec(ctx.table[moby].position);
    // The same turning as in the steering but without thrust, so a zapper that warns or strikes
    // coasts to a stop while it faces its target.
    moby_turn_damped(ctx, moby, creature_angle_to(p[0], p[1], x, y), 0.01f, 0.3f, 0.05f, hzpv::kTurnSpeed);
}

void zapper_settle_high(ServicesContext& ctx, uint64_t moby, int32_t blend) {
    // Sets the high hover for patrol and return; the chase uses 0.0 and 0.1 instead. The state is
    // left to the caller.
    hzh::set_pvar_f32(ctx.table, moby, hzpv::kHover, 4.0f);
    hzh::set_pvar_f32(ctx.table, moby, hzpv::kBob, 0.5f);
    hover_zapper_set_anim(ctx, moby, 2, blend);
}

// The tick's hit: health lost, and the burst when it runs out or the
// reaction is one of the strong ones (codes below 12).
void zapper_take_hit(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const DamageRecord rec = creature_hit_record(ctx, moby);
    HitReaction r;
    creature_hit_react(r, ctx, moby, rec, hzpv::kHealth, 0, 4);
    // A response of 1 costs no health. The state test keeps a zapper that is already bursting from
    // running moby_on_destroyed a second time.
    if (r.response != 1 && t[moby].state != hzst::kBurst) {
        const float health = hzh::pvar_f32(t, moby, hzpv::kHealth) - hzh::f(r.damage);
        hzh::set_pvar_f32(t, moby, hzpv::kHealth, health);
        if (health <= 0.0f || r.reaction_code < 12) {
            moby_on_destroyed(ctx, moby, 0, -1);
            t[moby].state = hzst::kBurst;
        }
    }
    // Reached on every path, so a new branch above must not return before it.
    t[moby].damage_slot = 255;
}

void zapper_sense(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const uint8_t s = t[moby].state;
    // The strike keeps the target point it began with, and the start state has no home stored yet
    // to measure from.
    if (s != hzst::kStart && s != hzst::kStrike) {
        const int32_t region = hzh::pvar_i32(t, moby, hzpv::kRegion);
        TargetPick pick;
        creature_find_target(pick, ctx, moby, 14.0f, {}, region_index_valid(ctx.game, region) ? 1u : 0u, region);
        pvar_write_vec4(t, moby, hzpv::kTarget, pick.position);
        pvar_write_vec4(t, moby, hzpv::kTargetRotation, pick.rotation);
        pvar_write_vec4(t, moby, hzpv::kTargetAim, pick.aim_point);
        pvar_write_vec4(t, moby, hzpv::kTargetAimAlt, pick.aim_point_alt);
        pvar_write_u32(t, moby, hzpv::kTargetIndex, pick.found != 0 ? narrow<uint32_t>(pick.index + 1) : 0u);
        pvar_write_u32(t, moby, hzpv::kTargetKind, pick.mode);
        if (pick.mode != kNoTarget) {
            const hzh::Vec4 home = hzh::pvar_vec(t, moby, hzpv::kHome), q = hzh::vec(pick.position);
            // Drops a target more than 14 flat or 3 high from home, even when it is close to the
            // zapper. Only the kind is reset; the position stays, and the chase measures its own,
            // wider limits with it.
            if (flat_distance(home[0], home[1], q[0], q[1]) > 14.0f || hzh::abs_by_compare(q[2] - home[2]) > 3.0f)
                pvar_write_u32(t, moby, hzpv::kTargetKind, kNoTarget);
        }
    }
    // Falls back to the hero when nothing was picked. The kind still says no target, so this alone
    // doesn't start a chase; it gives the near tests a moby to measure.
    const int32_t n = hzh::pvar_i32(t, moby, hzpv::kTargetIndex);
    if (n < 1 || static_cast<uint64_t>(n - 1) >= t.size())
        pvar_write_u32(t, moby, hzpv::kTargetIndex, ctx.hero_found ? narrow<uint32_t>(ctx.hero_slot + 1) : 0u);
    pvar_write_u32(t, moby, hzpv::kArcTarget, pvar_read_u32(t, moby, hzpv::kTargetIndex));
}

// False when the zapper was removed.
bool zapper_start(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // The caller must leave the tick when this returns false, since the slot has been given up.
    if (hzh::pvar_i32(t, moby, hzpv::kRegion) == -1) {
        despawn_moby(ctx, moby);
        return false;
    }
    t[moby].flags = static_cast<uint16_t>(t[moby].flags | moby_flag::kCollected);
    t[moby].rotation.z = ps2_rand_angle(ctx.seed);
    hzh::set_pvar_f32(t, moby, hzpv::kHover, 4.0f);
    // A random phase keeps zappers that start together from bobbing in step.
    pvar_write_f32(t, moby, hzpv::kPhase, ps2_rand_angle(ctx.seed));
    hzh::set_pvar_f32(t, moby, hzpv::kBob, 0.5f);
    hzh::set_pvar_vec(t, moby, hzpv::kVelocity, {0, 0, 0, 0});
    // About 0.0349 radians, or 2 degrees a tick, so one full bob takes 180 ticks.
    pvar_write_f32(t, moby, hzpv::kPhaseStep, Ps2Float::from_bits(0x3D0EFA36u));
    pvar_write_u8(t, moby, 88, 15);
    pvar_write_u8(t, moby, 90, 9);
    if (t[moby].anim.target_sequence != 0) moby_play_anim(ctx, moby, 0, 0, 0);
    const hzh::Vec4 p = hzh::vec(t[moby].position);
    // Looks straight down from 0.5 above the start to just over z 0. Ground 10 or more below
    // counts as none.
    const CollisionResult hit = collision_segment_query(ctx, hzh::point(p[0], p[1], p[2] + 0.5f, p[3]),
                                                        hzh::point(p[0], p[1], 0.01f, p[3]), 2, 0, 0);
    // Nothing below is no ground: the zapper keeps its start height (a
    // height of 0 for a miss would put ground under any start below 10).
    float g = p[2];
    uint16_t grounded = 0;
    if (hit.kind != kHitNone && hzh::f(hit.point.z) > p[2] - 10.0f) {
        g = probe_ground_below(ctx, t[moby].position, 0.5f, 0).height;
        grounded = 1;
    }
    pvar_write_u16(t, moby, hzpv::kGrounded, grounded);
    // Home holds the ground height rather than the start height; the motion adds the hover on top
    // of it. Over no ground, home is the start position itself.
    hzh::set_pvar_vec(t, moby, hzpv::kHome, {p[0], p[1], g, p[3]});
    hzh::set_pvar_vec(t, moby, hzpv::kWander, {p[0], p[1], g, p[3]});
    pvar_write_u8(t, moby, 41, 0);
    t[moby].state = hzst::kIdle;
    return true;
}

void zapper_idle(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    if (pvar_read_u32(t, moby, hzpv::kTargetKind) == kNoTarget) {
        // Waits for the idle sequence to end before it picks a new goal. A target skips this wait.
        if (moby_anim_flag1(t, moby) == 0) return;
        // A random direction and a distance of up to 3 from home: r 0 and d 2 give a goal 2 along
        // x. Measuring from home, not from the present place, keeps repeated wanders from drifting
        // away.
        const float r = hzh::f(ps2_rand_angle(ctx.seed));
        const float d = rand_float_host(ctx.seed, 0.0f, 3.0f);
        const hzh::Vec4 home = hzh::pvar_vec(t, moby, hzpv::kHome);
        hzh::set_pvar_vec(t, moby, hzpv::kWander,
                         {home[0] + d * host::cos_f32(r), home[1] + d * host::sin_f32(r), home[2], home[3]});
        hover_zapper_set_anim(ctx, moby, 2, 6);
        t[moby].state = hzst::kWander;
        return;
    }
    // Brings a grounded zapper down from its high hover toward the ground for the chase, with only
    // a slight bob.
    hzh::set_pvar_f32(t, moby, hzpv::kHover, 0.0f);
    hzh::set_pvar_f32(t, moby, hzpv::kBob, 0.1f);
    hover_zapper_set_anim(ctx, moby, 2, 6);
    t[moby].state = hzst::kChase;
}

void zapper_chase(ServicesContext& ctx, uint64_t moby, const hzh::Vec4& target) {
    MobyArray& t = ctx.table;
    hover_zapper_steer(ctx, moby, target[0], target[1]);
    if (target_near(t, moby, 3.0f, 2.0f)) {
        // The returned id is stored because the warning state ends when that voice does.
        pvar_write_u16(t, moby, hzpv::kVoice, wrapping_cast<uint16_t>(push_moby_event(ctx, 0, 0, moby)));
        t[moby].state = hzst::kWarn;
        return;
    }
    const hzh::Vec4 home = hzh::pvar_vec(t, moby, hzpv::kHome);
    // Wider than the 14 and 3 at which the sense step accepts a target, so one standing at the
    // edge doesn't flip the zapper between chase and return.
    if (flat_distance(home[0], home[1], target[0], target[1]) > 15.0f ||
        hzh::abs_by_compare(target[2] - home[2]) > 4.0f) {
        zapper_settle_high(ctx, moby, 6);
        t[moby].state = hzst::kReturn;
    }
}

void zapper_return(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const hzh::Vec4 home = hzh::pvar_vec(t, moby, hzpv::kHome);
    hover_zapper_steer(ctx, moby, home[0], home[1]);
    const hzh::Vec4 p = hzh::vec(t[moby].position);
    // Back at its hover height: 3.9 above home over ground. Without ground it
    // hovers at the home height itself, so only the distance counts (else it
    // would circle home for ever).
    const bool risen = pvar_read_u16(t, moby, hzpv::kGrounded) == 0 || hzh::abs_by_compare(p[2] - home[2]) >= 3.9f;
    if (flat_distance(p[0], p[1], home[0], home[1]) <= 1.0f && risen) {
        hover_zapper_set_anim(ctx, moby, 0, 3);
        t[moby].state = hzst::kIdle;
    }
}

// The arc's effect call with the world point of joint 2 as its matrix.
void zapper_queue_arc(ServicesContext& ctx, uint64_t moby) {
    const std::optional<uint16_t> index = unit_record_at(kZapperLevel, kArcRecordAddress);
    if (!index) return;
    const HostVec4 p = moby_joint_world(ctx, moby, 2);
    MobyTransform m{};
    // Entries 0, 5 and 10 are the diagonal, which leaves no turn and no scaling; 12 to 14 take the
    // joint's point.
    for (size_t i = 0; i < 3; ++i) m[i * 5] = hzh::w(1.0f);
    m[12] = hzh::w(p[0]), m[13] = hzh::w(p[1]), m[14] = hzh::w(p[2]), m[15] = hzh::w(1.0f);
    push_deferred_raw(ctx.game.deferred, uint32_t{*index} << 16 | deferred_kind::kBatches, moby, m);
}

void zapper_strike(ServicesContext& ctx, uint64_t moby, const hzh::Vec4& target) {
    MobyArray& t = ctx.table;
    zapper_turn_toward(ctx, moby, target[0], target[1]);
    const float frame = moby_anim_frame(ctx, moby);
    // The arc is drawn only once the blend is over and only in these five frames.
    if (t[moby].anim.current_sequence == t[moby].anim.target_sequence && frame >= 9.0f && frame <= 14.0f) {
        // Grows from 0 to 1: frame 11.5 gives 0.5, which puts the two bends at one sixth and one
        // third.
        const float s = (frame - 9.0f) / 5.0f;
        hzh::set_pvar_f32(t, moby, hzpv::kBend1At, s / 3.0f);
        hzh::set_pvar_f32(t, moby, hzpv::kBend2At, 2.0f * s / 3.0f);
        // A new angle each tick makes the arc flicker. Both bends get the same offset, 0.25 * s
        // long, so it widens as the arc grows.
        const float r = hzh::f(ps2_rand_angle(ctx.seed));
        const float across = host::sin_f32(r) * 0.25f * s, up = 0.25f * host::cos_f32(r) * s;
        hzh::set_pvar_f32(t, moby, hzpv::kBend1Y, across);
        hzh::set_pvar_f32(t, moby, hzpv::kBend2Y, across);
        hzh::set_pvar_f32(t, moby, hzpv::kBend1Z, up);
        hzh::set_pvar_f32(t, moby, hzpv::kBend2Z, up);
        zapper_queue_arc(ctx, moby);
    }
    if (!anim_frame_reached(ctx, moby, 14.0f)) return;
    // Allows less height than the 2.0 that set off the warning and measures the target where it is
    // now, so it can still get away. A true result also means that the link is valid, which the
    // use of *n below needs.
    if (target_near(t, moby, 3.0f, 1.0f)) {
        const std::optional<uint64_t> n = zapper_target_moby(t, moby);
        const float h = hzh::f(t[moby].rotation.z);
        attack_submit(ctx, *n, moby, hzh::w(1.0f), 1, hzh::point(target[0], target[1], target[2] + 0.75f, target[3]),
                      hzh::point(0.2f * host::cos_f32(h), 0.2f * host::sin_f32(h), 0.0f, 0.0f));
    }
    // Done whether or not the hit landed, so each strike is followed by a return home.
    zapper_settle_high(ctx, moby, 3);
    t[moby].state = hzst::kReturn;
}

void zapper_warn(ServicesContext& ctx, uint64_t moby, const hzh::Vec4& target) {
    MobyArray& t = ctx.table;
    zapper_turn_toward(ctx, moby, target[0], target[1]);
    const uint16_t v = pvar_read_u16(t, moby, hzpv::kVoice);
    // The id is widened with its sign, so a stored 0xFFFF asks for voice -1. Without a sound
    // service there is nothing to ask, and only 0xFFFF counts as finished.
    const bool playing =
        ctx.sound != nullptr
            ? ctx.sound->voice_owned(wrapping_cast<uint32_t>(int32_t{static_cast<int16_t>(v)}), narrow<uint32_t>(moby))
            : v != 0xFFFF;
    if (playing) return;
    hover_zapper_set_anim(ctx, moby, 3, 3);
    t[moby].state = hzst::kStrike;
}

void zapper_wander(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const hzh::Vec4 goal = hzh::pvar_vec(t, moby, hzpv::kWander);
    hover_zapper_steer(ctx, moby, goal[0], goal[1]);
    const hzh::Vec4 p = hzh::vec(t[moby].position);
    // The target isn't looked at here, so one found on the way is taken up only after the zapper
    // is idle again.
    if (flat_distance(p[0], p[1], goal[0], goal[1]) <= 0.5f) {
        hover_zapper_set_anim(ctx, moby, 0, 3);
        t[moby].state = hzst::kIdle;
    }
}

void zapper_burst(ServicesContext& ctx, uint64_t moby) {
    push_moby_event(ctx, 1, 0, moby);
    const hzh::Vec4 p = hzh::vec(ctx.table[moby].position);
    explode_at(ctx, kHoverZapperBlast, moby, hzh::point(p[0], p[1], p[2] + 1.0f, p[3]), 0);
    // Must be last, as the event and the blast still use the slot. The update returns straight
    // after, so motion and colour aren't run on it.
    despawn_moby(ctx, moby);
}

// The speed bled off and capped, the move, the bob and the climb toward the
// hover height for the next tick.
void zapper_motion(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    hzh::Vec4 v = hzh::pvar_vec(t, moby, hzpv::kVelocity);
    const float s = host::sqrt_f32((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]);
    // Steering adds about 0.0033 a tick and this takes off 0.0017, so level flight from rest
    // reaches the cap of 0.05 in about 30 ticks. A speed of 0.001 becomes 0 and doesn't turn
    // negative.
    float n = s - 0.0016666669f;
    if (n < 0.0f) n = 0.0f;
    if (n > 0.050000004f) n = 0.050000004f;
    // A zero speed would make the scale below divide by zero.
    if (s == 0.0f) {
        v[0] = v[1] = v[2] = 0.0f;
    } else {
        const float k = n / s;
        v[0] *= k, v[1] *= k, v[2] *= k;
    }
    hzh::set_pvar_vec(t, moby, hzpv::kVelocity, v);
    const hzh::Vec4 p = hzh::vec(t[moby].position);
    t[moby].position = hzh::point(p[0] + v[0], p[1] + v[1], p[2] + v[2], p[3] + v[3]);
    const float phase = wrap_angle(hzh::pvar_f32(t, moby, hzpv::kPhase) + hzh::pvar_f32(t, moby, hzpv::kPhaseStep));
    hzh::set_pvar_f32(t, moby, hzpv::kPhase, phase);
    const hzh::Vec4 home = hzh::pvar_vec(t, moby, hzpv::kHome);
    float h = home[2] + host::sin_f32(phase) * hzh::pvar_f32(t, moby, hzpv::kBob);
    // Over no ground the hover is ignored and the bob is centred on home itself.
    if (pvar_read_u16(t, moby, hzpv::kGrounded) != 0) h += hzh::pvar_f32(t, moby, hzpv::kHover);
    h -= hzh::f(t[moby].position.z);
    // The gap to the wanted height becomes the next tick's climb, at most 0.05 either way: 2.0 too
    // low gives 0.05. It counts toward the speed capped above, so climbing and flying share one
    // limit.
    hzh::set_pvar_f32(t, moby, hzpv::kVelocity + 8, limited_clamp(h, 0.050000004f));
}

void zapper_colour(MobyRecord& m) {
    const bool red = m.state == hzst::kStrike || m.state == hzst::kWarn;
    const std::array<float, 3> goal = red ? std::array<float, 3>{160, 40, 40} : std::array<float, 3>{32, 255, 32};
    for (size_t k = 0; k < 3; ++k)
        m.colour[k] = wrapping_cast<uint8_t>(saturating_cast<int32_t>(m.colour[k] * 0.9f + goal[k] * 0.1f));
    // The same blend with a fixed goal of 127, a tenth of which is 12.7.
    m.colour[3] = wrapping_cast<uint8_t>(saturating_cast<int32_t>(m.colour[3] * 0.9f + 12.7f));
}

void zapper_glow_call(ServicesContext& ctx, uint64_t moby) {
    const HostVec4 g = moby_joint_world(ctx, moby, 3);
    // Stored before the record is looked up, so the point stays current even when no glow is
    // queued.
    hzh::set_pvar_vec(ctx.table, moby, hzpv::kGlowPoint, {g[0], g[1], g[2], g[3]});
    const std::optional<uint16_t> index = unit_record_at(kZapperLevel, kGlowRecordAddress);
    if (!index) return;
    deferred_push_second(ctx.game.deferred, {deferred_kind::kBillboards, 0, *index, 0, moby});
}

}  // namespace

void hover_zapper_set_anim(ServicesContext& ctx, uint64_t moby, uint8_t sequence, int32_t blend) {
    if (ctx.table[moby].anim.target_sequence != sequence) moby_play_anim(ctx, moby, sequence, 0, blend);
}

void hover_zapper_steer(ServicesContext& ctx, uint64_t moby, float x, float y) {
    MobyArray& t = ctx.table;
    const hzh::Vec4 p = hzh::vec(t[moby].position);
    const float a = creature_angle_to(p[0], p[1], x, y);
    moby_turn_damped(ctx, moby, a, 0.01f, 0.3f, 0.05f, hzpv::kTurnSpeed);
    const float heading = hzh::f(t[moby].rotation.z);
    float d = hzh::abs_by_compare(heading - a);
    // Folds the difference to the short way round: heading 3.0 and goal -3.0 differ by 6.0, which
    // becomes about 0.28.
    if (!(d < kZapperPi)) d = 2.0f * kZapperPi - d;
    // Facing too far away, the zapper only turns; pushing now would carry it off its course.
    if (!(d < kQuarterTurn)) return;
    const float vx = hzh::pvar_f32(t, moby, hzpv::kVelocity), vy = hzh::pvar_f32(t, moby, hzpv::kVelocity + 4);
    // Pushes along the present heading, not straight at the goal, so it flies in curves. The z
    // part is left alone, because the motion step sets it.
    hzh::set_pvar_f32(t, moby, hzpv::kVelocity, vx + host::cos_f32(heading) * 0.00027777781f * 12.0f);
    hzh::set_pvar_f32(t, moby, hzpv::kVelocity + 4, vy + host::sin_f32(heading) * 0.00027777781f * 12.0f);
}

void zurorad_hover_zapper_update(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    if (t[moby].pvars.size() < kHoverZapperBlock) return;
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 3.6f, moby, 2, moby, hzpv::kHeadManip);
    if (t[moby].always_active != 0 && creature_distance_to_view(ctx, moby) < 28.0f) {
        moby_ground_band(ctx, moby);
        t[moby].shadow_byte = 22;
    }
    // Runs before the switch, so a fatal hit bursts in this same tick.
    zapper_take_hit(ctx, moby);
    zapper_sense(ctx, moby);
    // Read after the sense step, so the states work with this tick's target.
    const hzh::Vec4 target = hzh::pvar_vec(t, moby, hzpv::kTarget);
    switch (t[moby].state) {
        case hzst::kStart:
            // The slot is gone here, so motion and colour must not run.
            if (!zapper_start(ctx, moby)) return;
            break;
        case hzst::kIdle: zapper_idle(ctx, moby); break;
        case hzst::kChase: zapper_chase(ctx, moby, target); break;
        case hzst::kReturn: zapper_return(ctx, moby); break;
        case hzst::kStrike: zapper_strike(ctx, moby, target); break;
        case hzst::kRig:
            if (creature_rig_update(ctx, moby, hzpv::kRig) != 0) {
                zapper_settle_high(ctx, moby, 3);
                pvar_write_u16(t, moby, hzpv::kRigHold, 0);
            }
            break;
        case hzst::kWarn: zapper_warn(ctx, moby, target); break;
        case hzst::kWander: zapper_wander(ctx, moby); break;
        case hzst::kBurst: zapper_burst(ctx, moby); return;
        default: break;
    }
    zapper_motion(ctx, moby);
    // Tested after the states and the motion, which may have changed the state during this tick.
    if (t[moby].state == hzst::kRig || t[moby].state >= moby_state::kRemovedStatic) return;
    zapper_colour(t[moby]);
    zapper_glow_call(ctx, moby);
}

}  // namespace qz::game
