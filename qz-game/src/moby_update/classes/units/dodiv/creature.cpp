// The level-10 flying creatures (see creature.hpp).
#include "qz-game/src/moby_update/classes/units/dodiv/creature.hpp"

#include <array>
#include <bit>
#include <optional>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/crate_.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

namespace dcp = dodiv_creature_pvar;
namespace dns = dodiv_nest_state;
namespace dss = dodiv_swoop_state;

// A word from a host constant, and back, the bits unchanged.
constexpr Ps2Float dcr_w(float v) { return Ps2Float::from_host(v); }
constexpr float dcr_h(Ps2Float v) { return v.to_host(); }

// The console word the story flag of the nest creature's death waits on.
constexpr uint32_t kDcrStoryWord = 0x161f38;
constexpr uint32_t kDcrStoryFlag = 16;
constexpr uint32_t kDcrHitBits = 0x330000;
// Compared as raw bits, not as a number. dcr_bite_hit stores it in the w of its hit direction, and
// dcr_die takes it as the sign that the direction's x, y length and z are scales for the launch.
constexpr uint32_t kDcrPushMarker = 0x45AFDF66;  // 5627.9248

// The two creatures differ in a few points of the shared frame.
struct DcrKind {
    // The state in which further hits are not read. dcr_die also tells the two creatures apart by
    // this value, so their dying states must stay different.
    uint8_t dying;
    // Whether a tick without a hit still resets the damage slot to 255.
    bool clear_slot_without_hit;
    // Whether hits dealt by a moby of the same class are dropped, which keeps swoopers from
    // hurting one another with their bites and lunges.
    bool ignore_own_class;
    // Upper bound on the first axis of the cuboid test in dodiv_creature_sense, where the box
    // spans -1 to 1. With 0 just the lower half counts as inside, with 1 the whole box.
    float box_limit;
    uint8_t joint;
};
constexpr DcrKind kDcrNest{dns::kDying, false, false, 0.0f, 0};
constexpr DcrKind kDcrSwooper{dss::kDying, true, true, 1.0f, 1};

Ps2Float dcr_f32(const MobyArray& t, uint64_t row, uint64_t at) { return pvar_read_word(t, row, at); }
void dcr_set_f32(MobyArray& t, uint64_t row, uint64_t at, Ps2Float v) { pvar_write_f32(t, row, at, v); }
int32_t dcr_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return std::bit_cast<int32_t>(pvar_read_u32(t, row, at));
}
void dcr_set_i32(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, std::bit_cast<uint32_t>(v));
}
int32_t dcr_frames(const ServicesContext& ctx, int32_t n) { return ps2_scale_frames(ctx.game.frame_time_factor, n); }

// ---- Console-float geometry ---------------------------------------------------

// atan2(y, x), 0 for two zeros.
Ps2Float dcr_angle_of(Ps2Float x, Ps2Float y) { return ps2_atan2(x, y); }
Ps2Float dcr_angle_to(const Ps2Vec& from, const Ps2Vec& to) { return dcr_angle_of(to.x - from.x, to.y - from.y); }
Ps2Float dcr_flat_gap(const Ps2Vec& a, const Ps2Vec& b) { return formats::vec2_length(b.x - a.x, b.y - a.y); }
Ps2Float dcr_gap3(const Ps2Vec& a, const Ps2Vec& b) {
    const Ps2Float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return ps2_sqrt(dx * dx + dy * dy + dz * dz);
}
Ps2Float dcr_length3(const Ps2Vec& v) { return ps2_sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// The limit must not be negative, or the two bounds cross and the first test decides the result.
Ps2Float dcr_clamp(Ps2Float v, Ps2Float limit) {
    if (v < -limit) return -limit;
    if (v > limit) return limit;
    return v;
}
// One correction into [-pi, pi).
Ps2Float dcr_wrap(Ps2Float a) {
    if (!(a < ps2::kPi)) return a - ps2::kTwoPi;
    if (a < -ps2::kPi) return a + ps2::kTwoPi;
    return a;
}
// An angle moved toward the target by at most the limit, wrapped.
Ps2Float dcr_ease(Ps2Float angle, Ps2Float target, Ps2Float limit) {
    // The difference itself is not wrapped, so the angle moves the plain numeric way: from 3.0
    // toward -3.0 with a limit of 0.2 it goes to 2.8. The callers here use it for pitch, with
    // targets no more than a quarter turn from level, where that is also the short way.
    return dcr_wrap(angle + dcr_clamp(target - angle, limit));
}
Ps2Float dcr_cos(Ps2Float a) { return ps2_sincos(a).cos; }
Ps2Float dcr_sin(Ps2Float a) { return ps2_sincos(a).sin; }
Ps2Vec dcr_flush(const Ps2Vec& v) {
    return {ps2_flush_zero(v.x), ps2_flush_zero(v.y), ps2_flush_zero(v.z), ps2_flush_zero(v.w)};
}
Ps2Vec dcr_from_host(const HostVec4& v) { return {dcr_w(v[0]), dcr_w(v[1]), dcr_w(v[2]), dcr_w(v[3])}; }
HostPoint4 dcr_to_host(const Ps2Vec& v) { return {dcr_h(v.x), dcr_h(v.y), dcr_h(v.z), dcr_h(v.w)}; }

// ---- Small shared steps -------------------------------------------------------

bool dcr_ended(const MobyArray& t, uint64_t row) { return (t[row].anim.advance_flags & 2u) != 0; }

// The sequence with a frame-scaled blend, unless it is the next one already.
void dcr_play(ServicesContext& ctx, uint64_t row, uint8_t sequence, int32_t start, int32_t blend) {
    // States may ask for their sequence again without disturbing it; the start frame and blend of
    // such a repeated request are ignored.
    if (ctx.table[row].anim.target_sequence == sequence) return;
    moby_play_anim(ctx, row, sequence, start, dcr_frames(ctx, blend));
}

bool dcr_no_target(const MobyArray& t, uint64_t row) { return pvar_read_u32(t, row, dcp::kTargetKind) == kNoTarget; }

// The position of moby (256 - 1), the origin when that is no row.
Ps2Vec dcr_target_point(const ServicesContext& ctx, uint64_t row) {
    const uint32_t n = pvar_read_u32(ctx.table, row, dcp::kTargetIndex);
    // The index is stored plus one, so 5 means row 4 and 0 means none. dodiv_creature_sense puts
    // the hero's row here when it finds nobody, so a valid point does not prove there is a target;
    // dcr_no_target answers that.
    if (n == 0 || uint64_t{n} - 1 >= ctx.table.size()) return {};
    return ctx.table[uint64_t{n} - 1].position;
}

// The move through the level: the step at 288 takes the step made.
uint32_t dcr_move(ServicesContext& ctx, uint64_t row, const Ps2Vec& step) {
    HostPoint4 d = dcr_to_host(step);
    const uint32_t bits = moby_move_collide(ctx, row, 0.5f, 0.5f, 0.0f, d, 0);
    // The step is handed over by reference and stored after the call, so kStep holds what the
    // collision left of it. dcr_turn reads its length as the current speed on the next tick, and
    // dcr_swoop derives the pitch from it.
    pvar_write_vec4(ctx.table, row, dcp::kStep, dcr_from_host(d));
    return bits;
}

// The heading step of the frame: moby_turn_damped toward the point.
void dcr_turn_to(ServicesContext& ctx, uint64_t row, const Ps2Vec& to, float gain, float limit) {
    const Ps2Float a = dcr_angle_to(ctx.table[row].position, to);
    moby_turn_damped(ctx, row, dcr_h(a), gain, 0.3f, limit, dcp::kTurnRate);
}

// A forward step along the heading at the speed, with the vertical speed.
Ps2Vec dcr_forward(const MobyRecord& m, Ps2Float speed, Ps2Float vertical) {
    const formats::Ps2SinCos sc = ps2_sincos(m.rotation.z);
    return {sc.cos * speed, sc.sin * speed, vertical, ps2::kZero};
}

// The ground straight below, from 0.5 above: the hit height, else 0.
Ps2Float dcr_ground(ServicesContext& ctx, uint64_t row) {
    const Ps2Vec p = ctx.table[row].position;
    const Ps2Vec from{p.x, p.y, p.z + ps2::kHalf, p.w};
    // The segment ends at the fixed height 0.01, not at a depth below the creature. Ground lower
    // than that is not found and comes back as 0.
    const Ps2Vec to{p.x, p.y, dcr_w(0.01f), p.w};
    const CollisionResult r = collision_segment_query(ctx, from, to, 2, 0, 0);
    return r.kind == kHitNone ? ps2::kZero : r.point.z;
}

// The flight home of the roamer (and the nest creature's unused state 8):
// the pitch levelled, the heading toward home, 0.1 a tick, the height held
// 2 above home.
bool dcr_fly_home(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    m.rotation.y = dcr_ease(m.rotation.y, ps2::kZero, dcr_w(0.20943953f));
    const Ps2Vec home = pvar_read_vec4(ctx.table, row, dcp::kHome);
    dcr_turn_to(ctx, row, home, 0.02f, 0.104719765f);
    const Ps2Float speed = dcr_w(0.10000001f);
    // Closes the height gap by at most 0.1 a tick. With home at 10 the goal height is 12: from
    // 11.95 the step is 0.05, from 20 it is -0.1.
    const Ps2Float up = dcr_clamp(home.z + ps2::kTwo - ctx.table[row].position.z, speed);
    dcr_move(ctx, row, dcr_forward(ctx.table[row], speed, up));
    // Arrival is judged across the ground alone, so the creature may still be above or below its
    // height when this turns true.
    return dcr_flat_gap(ctx.table[row].position, home) < ps2::kTwo;
}

// The climb out of the nest: true once settled 2 above home.
bool dcr_climb(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // dcr_frame puts the speed back to 1 on every tick, so a state that wants 4 has to set it each
    // time.
    t[row].anim.speed = dcr_w(4.0f);
    const Ps2Vec home = pvar_read_vec4(t, row, dcp::kHome);
    float z = dcr_h(t[row].position.z);
    // The z of the step vector serves as the climb's vertical speed between ticks. Whoever starts
    // a climb has to clear it first, as the waking state does, or the climb begins with the speed
    // of an earlier move.
    float speed = dcr_h(dcr_f32(t, row, dcp::kStep + 8));
    const float step = seek_with_braking(dcr_h(home.z + ps2::kTwo), 0.005000001f, 0.005000001f, 0.10000001f, z, speed);
    t[row].position.z = dcr_w(z);
    dcr_set_f32(t, row, dcp::kStep + 8, dcr_w(speed));
    // z and speed were updated through references by the call above. A returned step of 0 means
    // there is no height left to make up.
    return step == 0.0f;
}

// ---- The shared routines ------------------------------------------------------

void dcr_init(ServicesContext& ctx, uint64_t row, float hit_value) {
    MobyArray& t = ctx.table;
    dcr_set_f32(t, row, dcp::kHealth, ps2::kOne);
    pvar_write_u16(t, row, 36, 1);
    pvar_write_u8(t, row, 41, 1);
    pvar_write_u8(t, row, dcp::kArmour, 0);
    dcr_set_f32(t, row, dcp::kHitValue, dcr_w(hit_value));
    t[row].flags = static_cast<uint16_t>(t[row].flags | moby_flag::kCollected);
    // Home is taken before the swooper's set-up shifts its position, so the heights written as
    // "above home" are measured from the placed spot. The goal starts at the same point, which
    // gives the first steering tick something valid to aim at.
    pvar_write_vec4(t, row, dcp::kHome, t[row].position);
    pvar_write_vec4(t, row, dcp::kGoal, t[row].position);
}

// Turns an alert request into a countdown and then counts it down in the same call. The request is
// cleared once taken, so one write gives one alert of 180 to 240 frame-scaled ticks. While the
// countdown is not 0, dodiv_creature_sense looks 6 units further.
void dcr_idle_timer(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (pvar_read_u32(t, row, dcp::kAlertRequest) != 0) {
        const Ps2Float ticks = ps2_rand_float(ctx.seed, dcr_w(180.0f), dcr_w(240.0f)) * ctx.game.frame_time_factor;
        dcr_set_i32(t, row, dcp::kAlertTimer, saturating_cast<int32_t>(formats::ps2_to_ieee(ticks).to_host()));
        pvar_write_u32(t, row, dcp::kAlertRequest, 0);
    }
    const int32_t n = dcr_i32(t, row, dcp::kAlertTimer);
    // Values of 1 and below all become 0, so the countdown cannot run on into negative numbers,
    // which the sense step would read as still alert.
    dcr_set_i32(t, row, dcp::kAlertTimer, n >= 2 ? n - 1 : 0);
}

// Reached from dcr_hits when the damage is less than the health, so some health is left
// afterwards. The flash colour is written before the flash is started.
void dcr_take_damage(ServicesContext& ctx, uint64_t row, Ps2Float damage) {
    MobyArray& t = ctx.table;
    pvar_write_u8(t, row, dcp::kFlashRed, 250);
    dcr_set_f32(t, row, dcp::kHealth, dcr_f32(t, row, dcp::kHealth) - damage);
    pvar_write_u16(t, row, dcp::kHurt, wrapping_cast<uint16_t>(dcr_frames(ctx, 60)));
    creature_flash_start(ctx, row, dcp::kFlash);
}

// Fills in the launch values of the death flight. It has to run before dcr_die scales the words at
// 120 and 124, because it overwrites both with their base values.
void dcr_launch_params(MobyArray& t, uint64_t row) {
    pvar_write_u8(t, row, 157, 3);
    dcr_set_f32(t, row, 112, dcr_w(0.007222223f));
    dcr_set_f32(t, row, 116, dcr_w(0.0005f));
    dcr_set_i32(t, row, 132, 9);
    dcr_set_f32(t, row, 120, dcr_w(0.116666675f));
    dcr_set_f32(t, row, 124, dcr_w(0.16666667f));
}

// Skipped for a creature that is not marked active or is 29 units or more from the view. The
// shadow byte then keeps the value it had.
void dcr_shadow(ServicesContext& ctx, uint64_t row) {
    if (ctx.table[row].always_active == 0) return;
    if (!(dcr_gap3(ctx.table[row].position, ctx.view_position) < dcr_w(29.0f))) return;
    moby_ground_band(ctx, row);
    ctx.table[row].shadow_byte = 23;
}

// Every member of the creature's group held for 5 ticks (its alert byte).
void dcr_group_delay(ServicesContext& ctx, uint64_t row) {
    group_set_signal_b(ctx, ctx.table[row].group, wrapping_cast<uint8_t>(dcr_frames(ctx, 5)));
}

// The death flight: the heading of the push, or away from the hit point.
Ps2Float dcr_launch_heading(const MobyRecord& m, const DamageRecord& hit) {
    if ((hit.direction_present & 1u) != 0) return dcr_angle_of(hit.direction.x, hit.direction.y);
    // The vector runs from the hit point to the creature, so it flies off on the far side. Hit at
    // x 4 while standing at x 5, it gets heading 0 and leaves along +x.
    return dcr_angle_of(m.position.x - hit.hit_point.x, m.position.y - hit.hit_point.y);
}

// Sets up everything the dying state relies on: no health, the dying sequence and state, the
// launch values, the heading and the started jump. dcr_dying then just steps that jump until it
// lands. Since dcr_frame runs this ahead of the state switch, the first step of the flight falls
// in the same tick as the fatal hit.
void dcr_die(ServicesContext& ctx, uint64_t row, const DcrKind& kind, const DamageRecord& hit) {
    MobyArray& t = ctx.table;
    const bool nest = kind.dying == dns::kDying;
    if (nest && ps2_global_read(ctx.game.console_globals, kDcrStoryWord) != 0) story_flag_raise(ctx, kDcrStoryFlag);
    dcr_set_f32(t, row, dcp::kHealth, ps2::kZero);
    // Takes back the flag that dcr_init raised, so it is set from the first tick until death and
    // not during the flight.
    t[row].flags = static_cast<uint16_t>(t[row].flags & ~moby_flag::kCollected);
    const uint8_t sequence = nest ? 5 : 4;
    dcr_play(ctx, row, sequence, 0, 10);
    t[row].state = kind.dying;
    dcr_launch_params(t, row);
    if (!nest) push_moby_event(ctx, 2, 0, row);
    const Ps2Float heading = dcr_launch_heading(t[row], hit);
    // Only the swooper's death honours the marker. A direction of (3, 4, 2) multiplies the word at
    // 120 by 5, the length of x and y, and the word at 124 by 2. A unit heading with z 1 leaves
    // both as they were. This must stay ahead of creature_jump_start, so the flight is started
    // with the scaled values in place.
    if (!nest && hit.direction.w.bits == kDcrPushMarker) {
        const Ps2Vec& d = hit.direction;
        dcr_set_f32(t, row, 120, dcr_f32(t, row, 120) * formats::vec2_length(d.x, d.y));
        dcr_set_f32(t, row, 124, dcr_f32(t, row, 124) * d.z);
    }
    creature_jump_start(ctx, row, dcp::kFlight, dcr_h(heading), sequence, 1, 0);
    pvar_write_u8(t, row, dcp::kFlashRed, 120);
    creature_flash_start(ctx, row, dcp::kFlash);
    drop_bolts(ctx, row, 1, 3, 0, -1);
}

// Reads at most one reaction a tick and sorts it into nothing, ignored, fatal or survived. Each
// path that saw a hit ends by putting the damage slot to 255, so the slot does not carry the same
// hit into the next tick.
void dcr_hits(ServicesContext& ctx, uint64_t row, const DcrKind& kind) {
    MobyArray& t = ctx.table;
    HitReaction r;
    creature_hit_react(r, ctx, row, creature_hit_record(ctx, row), dcp::kHealth, 5, 4);
    if (r.record.source_kind == kNoHitKind) {
        if (kind.clear_slot_without_hit) t[row].damage_slot = 255;
        return;
    }
    // The source is tested against the table size before its class is looked up, since it is used
    // as a row. A source kind of 0 is let through, so such a hit counts whatever row it names.
    if (kind.ignore_own_class && r.record.source_kind != 0 && r.record.source < t.size() &&
        t[r.record.source].class_id == t[row].class_id) {
        t[row].damage_slot = 255;
        return;
    }
    const Ps2Float damage = formats::ps2_to_ieee(r.damage);
    // Damage equal to the health is fatal. From the starting health of 1, a hit of 1 kills, while
    // one of 0.5 leaves 0.5.
    if (damage >= dcr_f32(t, row, dcp::kHealth)) dcr_die(ctx, row, kind, r.record);
    else dcr_take_damage(ctx, row, damage);
    t[row].damage_slot = 255;
}

// Steps 1 to 8 of both ticks; false while the block is too short.
bool dcr_frame(ServicesContext& ctx, uint64_t row, const DcrKind& kind) {
    MobyArray& t = ctx.table;
    // The fields used here reach up to the block size, so a shorter block has to stop the tick
    // before the first read. Both updates return at once on false.
    if (t[row].pvars.size() < dcp::kBlock) return false;
    // The order matters: the alert countdown goes before the sense step, which widens its range by
    // it, and the hits go before the caller's switch, so a creature killed now is already handled
    // as dying.
    dcr_idle_timer(ctx, row);
    // A dying creature takes no more hits, so dcr_die cannot start a second flight or drop bolts
    // twice.
    if (t[row].state != kind.dying) dcr_hits(ctx, row, kind);
    creature_flash_tick(ctx, row, dcp::kFlash);
    dodiv_creature_sense(ctx, row, kind.box_limit);
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.5f, row, kind.joint, row, dcp::kJoint);
    dcr_shadow(ctx, row);
    // The default for the tick. States that animate faster override it after this returns.
    t[row].anim.speed = ps2::kOne;
    return true;
}

// The end of the death flight: the bolts, the green burst, the removal.
bool dcr_dying(ServicesContext& ctx, uint64_t row) {
    const uint32_t bits = creature_jump_step(ctx, row, dcp::kFlight);
    if ((bits & jump_bits::kLanded) == 0) return false;
    // The removal comes last, because the burst is placed with the position still held in the
    // creature's record. True tells the caller that the row is gone and must not be worked on any
    // further.
    moby_on_destroyed(ctx, row, 512, -1);
    spawn_explosion_fx(ctx, explosion_records::kFxQuietGreen, 0.5f, 10.0f, row, ctx.table[row].position, -1);
    despawn_moby(ctx, row);
    return true;
}

struct DcrTurn {
    // Not 0 when the level corrected the move, which the roaming swooper takes as a reason to
    // choose another goal.
    uint32_t moved;
    // The gap to the point before this tick's step was made.
    Ps2Float distance;
};

// One tick of steering toward the point and flying at it once it lies
// within 45 degrees of the heading.
DcrTurn dcr_turn(ServicesContext& ctx, uint64_t row, const Ps2Vec& p) {
    MobyArray& t = ctx.table;
    // There is no separate speed field. The length of the step last made is the speed, so a step
    // cut short by a wall also slows the next one.
    float speed = dcr_h(dcr_length3(pvar_read_vec4(t, row, dcp::kStep)));
    const Ps2Float direction = dcr_angle_to(t[row].position, p);
    moby_seek_angle(ctx, row, dcr_h(direction), 0.006981318f, 0.006981318f, 0.8377581f, dcp::kTurnRate);
    const Ps2Vec pos = t[row].position;
    const Ps2Float dist = dcr_gap3(pos, p);
    Ps2Vec step{};
    // Outside this cone the step stays zero, so the creature turns without flying forward until it
    // roughly faces the point.
    if (formats::angle_diff_abs(direction, t[row].rotation.z) < dcr_w(0.7853982f)) {
        // The distance is treated as a track running from 0: the call moves v along it, and v is
        // then how far to fly this tick.
        float v = 0.0f;
        seek_with_braking(dcr_h(dist), 0.005555556f, 0.005555556f, 0.33333334f, v, speed);
        const Ps2Vec d{p.x - pos.x, p.y - pos.y, p.z - pos.z, p.w - pos.w};
        const Ps2Float len = dcr_length3(d);
        const Ps2Float to = dcr_w(v);
        // Guards the divisions below when the creature is exactly on the point. With the point 2
        // away and v at 0.25, each axis gets an eighth of its difference. A v that reaches the
        // full length takes the whole difference, so the step does not pass the point.
        if (len.is_zero()) step = {ps2::kZero, ps2::kZero, ps2::kZero, d.w};
        else if (to < len) step = {d.x * (to / len), d.y * (to / len), d.z * (to / len), d.w};
        else step = d;
    }
    return {dcr_move(ctx, row, step) & move_bits::kCorrected, dist};
}

// ---- The nest creature --------------------------------------------------------

const PathPoints* dcr_path(const ServicesContext& ctx, uint64_t row) {
    const int32_t p = dcr_i32(ctx.table, row, dcp::kPath);
    // The callers have to handle null, which stands for a negative index or one past the table.
    if (p < 0 || static_cast<uint64_t>(p) >= ctx.game.path_table.size()) return nullptr;
    return &at(ctx.game.path_table, static_cast<uint64_t>(p));
}

// The end of the path: hovering about the ground point below.
void dcr_path_end(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    t[row].state = dns::kToGoal;
    dcr_play(ctx, row, 4, 0, 10);
    // Home moves from the nest to the ground under the path's end, and the goal to the spot in the
    // air. With the goal at its own position the next dcr_to_goal makes a zero step and passes to
    // hovering, which draws its goals round the new home.
    const Ps2Float ground = dcr_ground(ctx, row);
    const Ps2Vec p = t[row].position;
    pvar_write_vec4(t, row, dcp::kHome, {p.x, p.y, ground, p.w});
    pvar_write_vec4(t, row, dcp::kGoal, p);
}

void dcr_path_flight(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    t[row].anim.speed = dcr_w(4.0f);
    const PathPoints* path = dcr_path(ctx, row);
    // With no path, or with the next point outside it, the creature stays in this state and does
    // not move.
    if (path == nullptr) return;
    const int32_t n = dcr_i32(t, row, dcp::kNextPoint);
    if (n < 0 || static_cast<uint64_t>(n) >= path->size()) return;
    const Ps2Vec p = at(*path, static_cast<uint64_t>(n));
    const DcrTurn turn = dcr_turn(ctx, row, p);
    if (!(turn.distance < ps2::kOne)) return;
    // Counted on before the branch below, so dcr_marked_point finds the point just reached at
    // kNextPoint - 1.
    dcr_set_i32(t, row, dcp::kNextPoint, n + 1);
    // A w above 0 marks a point to stop at. This test comes before the end-of-path test, so a
    // marked last point still plays its stop; dcr_marked_point then ends the path itself.
    if (p.w > ps2::kZero) {
        t[row].state = dns::kMarked;
        dcr_play(ctx, row, 3, 0, 10);
    } else if (static_cast<uint64_t>(n) + 1 == path->size()) {
        dcr_path_end(ctx, row);
    }
}

// Turns toward the target while the stop's sequence plays, and acts once that has ended: it wakes
// the group the point names, then goes on along the path or finishes it.
void dcr_marked_point(ServicesContext& ctx, uint64_t row, const Ps2Vec& target) {
    MobyArray& t = ctx.table;
    const Ps2Float a = dcr_angle_to(t[row].position, target);
    moby_seek_angle(ctx, row, dcr_h(a), 0.006981318f, 0.006981318f, 0.8377581f, dcp::kTurnRate);
    if (!dcr_ended(t, row)) return;
    const PathPoints* path = dcr_path(ctx, row);
    const int32_t next = dcr_i32(t, row, dcp::kNextPoint);
    if (path != nullptr && next >= 1 && static_cast<uint64_t>(next) <= path->size()) {
        const Ps2Float marker = at(*path, static_cast<uint64_t>(next) - 1).w;
        // Markers 1 to 4 choose one of four wake words. A w of 2 gives k = 1 and so the word at
        // kWake + 4; a larger marker stops the creature but wakes nobody.
        const int32_t k = ps2_float_to_int(marker) - 1;
        if (k >= 0 && k <= 3) {
            const uint32_t m = pvar_read_u32(t, row, dcp::kWake + 4 * static_cast<uint64_t>(k));
            // The link is unsigned, so a stored -1 is larger than any row and is skipped by the
            // same test.
            if (m < t.size()) moby_group_wake(ctx, m);
        }
    }
    if (path != nullptr && next >= 0 && static_cast<uint64_t>(next) == path->size()) {
        dcr_path_end(ctx, row);
    } else {
        t[row].state = dns::kPath;
        dcr_play(ctx, row, 4, 0, 10);
    }
}

// Waits out the hover timer, then draws a new goal up to 3 units to the side of home and 5 to 7
// above it. The timer runs down in this state alone, not during the flight to the goal. A timer of
// 0 or 1 draws at once.
void dcr_hover(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t n = dcr_i32(t, row, dcp::kHoverTimer);
    if (n > 1) {
        dcr_set_i32(t, row, dcp::kHoverTimer, n - 1);
        return;
    }
    dcr_set_i32(t, row, dcp::kHoverTimer, dcr_frames(ctx, 120));
    // Radius, angle and height come from the shared seed in this order. Swapping the draws would
    // change the goals and every later draw from that seed.
    const Ps2Float r = ps2_rand_float(ctx.seed, ps2::kZero, dcr_w(3.0f));
    const Ps2Float a = ps2_rand_angle(ctx.seed);
    const Ps2Float up = ps2_rand_float(ctx.seed, dcr_w(5.0f), dcr_w(7.0f));
    const Ps2Vec home = pvar_read_vec4(t, row, dcp::kHome);
    const formats::Ps2SinCos sc = ps2_sincos(a);
    pvar_write_vec4(t, row, dcp::kGoal, {home.x + sc.cos * r, home.y + sc.sin * r, home.z + up, home.w});
    t[row].state = dns::kToGoal;
}

void dcr_to_goal(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const Ps2Vec goal = pvar_read_vec4(t, row, dcp::kGoal);
    dcr_turn_to(ctx, row, goal, 0.05f, 0.2f);
    const Ps2Vec p = t[row].position;
    Ps2Vec d{goal.x - p.x, goal.y - p.y, goal.z - p.z, goal.w - p.w};
    const Ps2Float len = dcr_length3(d);
    const Ps2Float most = dcr_w(0.06666667f);
    // Caps the step at a fifteenth of a unit: a goal 1 unit away scales the difference by about
    // 0.067. Nearer than the cap, the whole remainder is taken, so the creature lands on the goal
    // instead of swinging about it.
    if (len > most) {
        const Ps2Float k = most / len;
        d = {d.x * k, d.y * k, d.z * k, d.w};
    }
    const Ps2Vec to{p.x + d.x, p.y + d.y, p.z + d.z, p.w + d.w};
    // The destination is probed before it is written, with a radius of 0.4. If something is there
    // the creature keeps its old position, and the zero step sends it back to hovering for another
    // goal.
    const CollisionResult r = collision_probe_ctx(ctx, to, dcr_w(0.4f), 0, 1, row);
    if (r.kind == kHitNone) {
        t[row].position = to;
        pvar_write_vec4(t, row, dcp::kHoverStep, d);
    } else {
        pvar_write_vec4(t, row, dcp::kHoverStep, {});
    }
    // Arrival shows as a zero step, which normally comes one tick after the goal was reached, when
    // no difference is left.
    if (r.kind != kHitNone || dcr_length3(pvar_read_vec4(t, row, dcp::kHoverStep)).is_zero()) t[row].state = dns::kHover;
}

// ---- The swooper ----------------------------------------------------------------

Ps2Float dcr_cuboid_height(const ServicesContext& ctx, uint64_t row) {
    const int32_t index = dcr_i32(ctx.table, row, dcp::kCuboid);
    const formats::LevelShape* s =
        formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, index);
    // A missing shape gives height 0, and the patrol, chase, lunge and return then steer toward
    // that height.
    if (s == nullptr) return ps2::kZero;
    return Ps2Float::from_bits(s->u32(56));
}

// Draws both how far below the cuboid's height to patrol, 0 to 1.5 units, and how long to keep to
// it. With a frame factor of 1 that is about 199 to 332 ticks. The offset is drawn first, and both
// draws use the shared seed.
void dcr_height_timer(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    dcr_set_f32(t, row, dcp::kPatrolOffset, ps2_rand_float(ctx.seed, ps2::kZero, dcr_w(1.5f)));
    const Ps2Float base = formats::ps2_to_ieee(dcr_w(265.8f) * ctx.game.frame_time_factor);
    const Ps2Float ticks = base * ps2_rand_float(ctx.seed, dcr_w(0.75f), dcr_w(1.25f));
    dcr_set_i32(t, row, dcp::kPatrolTimer, saturating_cast<int32_t>(formats::ps2_to_ieee(ticks).to_host()));
}

void dcr_resume_patrol(ServicesContext& ctx, uint64_t row) {
    ctx.table[row].state = dss::kPatrolling;
    dcr_height_timer(ctx, row);
}

void dcr_go_home(ServicesContext& ctx, uint64_t row) {
    dcr_play(ctx, row, 3, 0, 20);
    ctx.table[row].state = dss::kFlyingHome;
}

// Steps the creature's own delay and reports 1 for no delay, 2 for one that ran out now and 0
// while it holds. A byte of 2 gives 0, then 2, then 1 on later ticks. dcr_patrol accepts any
// answer but 0.
uint32_t dcr_group_delay_tick(MobyArray& t, uint64_t row) {
    uint8_t& b = t[row].scene_state;
    if (b == 0) return 1;
    --b;
    return b == 0 ? 2 : 0;
}

// Chooses a point 4 to 6 units from home and 0.5 to 6 above it. The lower bound on the radius
// keeps the goals off the spot over home.
void dcr_pick_roam_goal(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const Ps2Float r = ps2_rand_float(ctx.seed, dcr_w(4.0f), dcr_w(6.0f));
    const Ps2Float a = ps2_rand_angle(ctx.seed);
    const Ps2Float up = ps2_rand_float(ctx.seed, ps2::kHalf, dcr_w(6.0f));
    const Ps2Vec home = pvar_read_vec4(t, row, dcp::kHome);
    const formats::Ps2SinCos sc = ps2_sincos(a);
    pvar_write_vec4(t, row, dcp::kGoal, {home.x + sc.cos * r, home.y + sc.sin * r, home.z + up, home.w});
}

// Starts an attack if there is a target more than 3 units off across the ground and the creature's
// delay has run out. True means the state is now facing, so the caller should not set another.
bool dcr_try_engage(ServicesContext& ctx, uint64_t row, const Ps2Vec& target) {
    MobyArray& t = ctx.table;
    if (dcr_no_target(t, row)) return false;
    if (!(dcr_flat_gap(t[row].position, target) > dcr_w(3.0f))) return false;
    uint8_t& delay = t[row].scene_state;
    if (delay != 0) {
        // The delay runs down just while there is a target at a fitting distance. A delay of 1
        // reaches 0 here and the attack starts in the same tick.
        --delay;
        if (delay != 0) return false;
    }
    // Holding the group at the moment one member attacks spaces the attacks out, so the members do
    // not all dive together.
    dcr_group_delay(ctx, row);
    t[row].state = dss::kFacing;
    dcr_play(ctx, row, 1, 0, 10);
    return true;
}

HitTemplate dcr_bite_hit(const MobyArray& t, uint64_t row) {
    HitTemplate hit;
    const formats::Ps2SinCos sc = ps2_sincos(t[row].rotation.z);
    hit.source_kind = 1;
    hit.source = row;
    // The x and y are the heading's cosine and sine, so their length is 1, and z is 1 too.
    // Together with the marker in w this asks for an unscaled launch from a receiver that handles
    // it as dcr_die does.
    hit.direction = {ps2_flush_zero(sc.cos), ps2_flush_zero(sc.sin), ps2::kOne, Ps2Float::from_bits(kDcrPushMarker)};
    hit.hit_kind = 1;
    hit.strength = ps2::kOne;
    hit.direction_present = 1;
    hit.hit_value = wrapping_cast<int16_t>(t[row].class_id);
    hit.byte_a = 0;
    hit.byte_b = 1;
    return hit;
}

HitTemplate dcr_lunge_hit(uint64_t row) {
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    hit.hit_kind = 0x10001;
    hit.strength = ps2::kOne;
    hit.direction_present = 1;
    return hit;
}

Ps2Vec dcr_head(const ServicesContext& ctx, uint64_t row) { return dcr_flush(dcr_from_host(moby_joint_world(ctx, row, 0))); }

// One tick of the dive: steer beside the target, choose a height to dive to, fly at fixed speed
// along the heading, tilt to match, then bite, give up or carry on.
void dcr_swoop(ServicesContext& ctx, uint64_t row, const Ps2Vec& target) {
    MobyArray& t = ctx.table;
    // The offset is 15 degrees to one side, drawn when the dive starts, so the creature comes in
    // on a curve and not in a straight line. The sum is wrapped because the offset can push it
    // past pi.
    const Ps2Float aim = dcr_wrap(dcr_angle_to(t[row].position, target) + dcr_f32(t, row, dcp::kSwoopOffset));
    moby_turn_damped(ctx, row, dcr_h(aim), 0.02f, 0.3f, 0.104719765f, dcp::kTurnRate);
    const Ps2Float ground = dcr_ground(ctx, row);
    const Ps2Vec p = t[row].position;
    Ps2Float height = p.z;
    // Aims far below a lower target to make the dive steep. From height 10 at a target at 8 this
    // gives 8 - 4 * 2 = 0, then 0.5 with the half unit added; ground at 7 raises it to 7. When the
    // target is not lower, the creature aims half a unit above its own height.
    if (target.z < p.z) height = target.z - dcr_w(4.0f) * (p.z - target.z);
    height = height + ps2::kHalf;
    if (ground > height) height = ground;
    Ps2Vec d{target.x - p.x, target.y - p.y, height - p.z, ps2::kZero};
    const Ps2Float len = dcr_length3(d);
    if (len.is_zero()) {
        d = {};
    } else {
        const Ps2Float k = dcr_w(0.16666667f) / len;
        d = {d.x * k, d.y * k, d.z * k, ps2::kZero};
    }
    const Ps2Float across = formats::vec2_length(d.x, d.y);
    const formats::Ps2SinCos sc = ps2_sincos(t[row].rotation.z);
    // The horizontal share of the speed is spent along the heading, not straight at the target, so
    // the turn rate shapes the curve. The vertical share is used as it is.
    dcr_move(ctx, row, {across * sc.cos, across * sc.sin, d.z, target.w - p.w});
    // Read back after the move, so the pitch follows the path really flown. The sign is turned
    // round: a climbing step gives a negative pitch.
    const Ps2Vec made = pvar_read_vec4(t, row, dcp::kStep);
    const Ps2Float climb = -dcr_angle_of(formats::vec2_length(made.x, made.y), made.z);
    t[row].rotation.y = dcr_ease(t[row].rotation.y, climb, dcr_w(0.104719765f));
    if (dcr_flat_gap(t[row].position, target) < dcr_w(3.0f)) {
        // Height is compared with the hero, while the distance above is to the target. Close
        // enough on both starts the bite; level with the target's place but 2 or more off in
        // height ends the dive and sends the creature home.
        if (ps2_abs(t[row].position.z - ctx.hero.position.z) < ps2::kTwo) {
            push_moby_event(ctx, 0, 0, row);
            t[row].state = dss::kBiting;
            // Clears the dive's speed, since the bite state makes no move of its own and would
            // otherwise leave the old step behind.
            pvar_write_vec4(t, row, dcp::kStep, {});
            dcr_play(ctx, row, 2, 4, 5);
        } else {
            dcr_go_home(ctx, row);
        }
    } else if (dcr_no_target(t, row)) {
        dcr_go_home(ctx, row);
    }
}

void dcr_bite(ServicesContext& ctx, uint64_t row, const Ps2Vec& target) {
    MobyArray& t = ctx.table;
    dcr_turn_to(ctx, row, target, 0.02f, 0.104719765f);
    const Ps2Vec aim = pvar_read_vec4(t, row, dcp::kTargetAim);
    const Ps2Vec p = t[row].position;
    const Ps2Float pitch = -dcr_angle_of(dcr_flat_gap(p, aim), aim.z - p.z);
    t[row].rotation.y = dcr_ease(t[row].rotation.y, pitch, dcr_w(0.20943953f));
    // The hit is tested at frame 20 of the bite and not over the whole sequence.
    if (anim_frame_reached(ctx, row, 20.0f)) {
        const HitTemplate hit = dcr_bite_hit(t, row);
        const Ps2Vec head = dcr_head(ctx, row);
        collision_query_ctx(ctx, dcr_w(0.4f), head, 0, 1, row, hit);
        // The sphere covers the head itself, and the ray covers the line from the body to the
        // head, so something closer than the head is tested as well.
        collision_ray_full(ctx.table, ctx.game, ctx.classes, ctx.collision_world, t[row].position, head, 9, 1, row,
                           hit);
    }
    if (dcr_no_target(t, row) || dcr_ended(t, row)) dcr_go_home(ctx, row);
}

// Flies forward without pause while turning gently toward home, which makes a loop round it, and
// holds a drawn distance below the cuboid's height. The position from before the move is kept for
// the distance test at the end.
void dcr_patrol(ServicesContext& ctx, uint64_t row, const Ps2Vec& target) {
    MobyArray& t = ctx.table;
    const Ps2Vec p0 = t[row].position;
    dcr_turn_to(ctx, row, pvar_read_vec4(t, row, dcp::kHome), 0.02f, 0.013089971f);
    const int32_t n = dcr_i32(t, row, dcp::kPatrolTimer);
    if (n > 1) {
        dcr_set_i32(t, row, dcp::kPatrolTimer, n - 1);
    } else {
        dcr_set_i32(t, row, dcp::kPatrolTimer, 0);
        dcr_height_timer(ctx, row);
    }
    // With the cuboid at 20 and an offset of 1 the wanted height is 19. From 18.98 the step is
    // 0.02, from 15 it is the limit of about 0.033.
    const Ps2Float up = dcr_clamp(dcr_cuboid_height(ctx, row) - t[row].position.z - dcr_f32(t, row, dcp::kPatrolOffset),
                                  dcr_w(0.033333335f));
    dcr_move(ctx, row, dcr_forward(t[row], dcr_w(0.06666667f), up));
    if (dcr_no_target(t, row)) return;
    // Called before the distance test, so the delay also runs down while the target is too near to
    // chase.
    const uint32_t g = dcr_group_delay_tick(t, row);
    if (dcr_gap3(p0, target) > dcr_w(3.0f) && g != 0) {
        dcr_group_delay(ctx, row);
        t[row].state = dss::kChasing;
        dcr_play(ctx, row, 3, 0, 10);
    }
}

void dcr_chase(ServicesContext& ctx, uint64_t row, const Ps2Vec& target) {
    MobyArray& t = ctx.table;
    const Ps2Vec p0 = t[row].position;
    // Renewed on each tick of the chase, and of the lunge too, so the rest of the group stays held
    // for as long as one member is attacking.
    dcr_group_delay(ctx, row);
    dcr_turn_to(ctx, row, target, 0.02f, 0.026179941f);
    const Ps2Float speed = dcr_w(0.06666667f);
    const Ps2Float up = dcr_clamp(dcr_cuboid_height(ctx, row) - t[row].position.z, speed);
    dcr_move(ctx, row, dcr_forward(t[row], speed, up));
    const Ps2Float off = ps2_abs(dcr_cuboid_height(ctx, row) - t[row].position.z);
    // The lunge needs the target within 3 units and the creature within 1 of the cuboid's height.
    // The distance uses the position from before this tick's move, the height the one after it.
    if (dcr_gap3(p0, target) < dcr_w(3.0f) && off < ps2::kOne) {
        push_moby_event(ctx, 0, 0, row);
        t[row].state = dss::kLunging;
        dcr_play(ctx, row, 2, 0, 2);
    } else if (dcr_no_target(t, row)) {
        dcr_resume_patrol(ctx, row);
    }
}

void dcr_lunge(ServicesContext& ctx, uint64_t row, const Ps2Vec& target) {
    MobyArray& t = ctx.table;
    dcr_group_delay(ctx, row);
    dcr_turn_to(ctx, row, target, 0.02f, 0.104719765f);
    const Ps2Float up = dcr_clamp(dcr_cuboid_height(ctx, row) - t[row].position.z, dcr_w(0.050000004f));
    dcr_move(ctx, row, dcr_forward(t[row], dcr_w(0.10000001f), up));
    // Unlike the bite, the lunge tests its hit at the head on every tick it lasts.
    const HitTemplate hit = dcr_lunge_hit(row);
    (void)collision_query_objects(ctx.table, ctx.game, ctx.classes, ctx.collision_world, dcr_w(0.2f),
                                  dcr_head(ctx, row), 0, 1, row, hit);
    const bool far = !(dcr_gap3(t[row].position, target) < ps2::kOne);
    // The lunge goes on while the target is a unit or more away, the hero's phase is not 7 and the
    // sequence still runs. If the target is lost meanwhile, the creature goes straight back to
    // patrolling; any of the other three ends sends it to the return flight.
    if (far && ctx.hero.state_phase != 7 && !dcr_ended(t, row)) {
        if (dcr_no_target(t, row)) dcr_resume_patrol(ctx, row);
        return;
    }
    t[row].state = dss::kReturning;
    dcr_play(ctx, row, 3, 0, 2);
}

void dcr_return(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const Ps2Vec home = pvar_read_vec4(t, row, dcp::kHome);
    dcr_turn_to(ctx, row, home, 0.02f, 0.017453294f);
    const Ps2Float up = dcr_clamp(dcr_cuboid_height(ctx, row) - t[row].position.z, dcr_w(0.050000004f));
    const Ps2Vec step = dcr_forward(t[row], dcr_w(0.06666667f), up);
    pvar_write_vec4(t, row, dcp::kStep, step);
    Ps2Vec& p = t[row].position;
    // The position is written directly, without the collision move the other flights use, so
    // nothing in the level can stop the way home.
    p = {p.x + step.x, p.y + step.y, p.z + step.z, p.w + step.w};
    if (dcr_flat_gap(p, home) < ps2::kTwo) {
        dcr_resume_patrol(ctx, row);
        // Set after the patrol is resumed, this keeps the creature from chasing again for 120
        // scaled ticks. The count goes into a byte, so the scaled value has to stay at 255 or
        // less.
        t[row].scene_state = wrapping_cast<uint8_t>(dcr_frames(ctx, 120));
    }
}

// The part of the height that belongs to the bob, at most an eighth of a unit either way. It
// depends on the stored phase alone, so the same value can be taken off again later.
Ps2Float dcr_bob_offset(const MobyArray& t, uint64_t row) {
    return dcr_w(0.125f) * dcr_cos(dcr_f32(t, row, dcp::kBobPhase));
}

// Advances the phase and adds the new offset at the end of a tick. dodiv_creature_swoop_update
// takes the old offset off before the states run, so their height steps work on the plain height
// and the bob does not build up.
void dcr_bob(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint8_t s = t[row].state;
    if (s == dss::kInit || s == dss::kDying) return;
    const Ps2Float period =
        ps2_int_to_float(ps2_float_to_int(dcr_w(72.600006f) * ctx.game.frame_time_factor));
    // The period is a whole number of ticks: one of 72 advances the phase by 5 degrees a tick.
    const Ps2Float phase = dcr_f32(t, row, dcp::kBobPhase) + (dcr_w(360.0f) / period) * dcr_w(0.017453292f);
    dcr_set_f32(t, row, dcp::kBobPhase, dcr_wrap(phase));
    t[row].position.z = t[row].position.z + dcr_bob_offset(t, row);
}

// State 0 of the swooper; false when it was removed.
bool dcr_swoop_init(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    dcr_init(ctx, row, 0.25f);
    // A random starting phase keeps several swoopers from bobbing in step.
    dcr_set_f32(t, row, dcp::kBobPhase, ps2_rand_angle(ctx.seed));
    dcr_set_f32(t, row, dcp::kTurnRate, ps2::kZero);
    pvar_write_u8(t, row, 88, 8);
    pvar_write_u8(t, row, 90, 20);
    switch (pvar_read_u32(t, row, dcp::kMode)) {
        case 0:
            t[row].state = dss::kRoaming;
            // Home was stored by dcr_init before this lift, so the creature roams from 2 above it.
            t[row].position.z = t[row].position.z + ps2::kTwo;
            dcr_play(ctx, row, 3, 0, 10);
            return true;
        case 1: despawn_moby(ctx, row); return false;
        case 2: {
            const Ps2Float a1 = ps2_rand_angle(ctx.seed);
            const Ps2Float a2 = ps2_rand_angle(ctx.seed);
            t[row].state = dss::kPatrolling;
            Ps2Vec& p = t[row].position;
            // Takes the cuboid's height and shifts x and y by separate angles, so the start can
            // lie anywhere in a square of 10 units either way round home, not just on a circle.
            p.z = dcr_cuboid_height(ctx, row);
            p.x = p.x + dcr_w(10.0f) * dcr_cos(a1);
            p.y = p.y + dcr_w(10.0f) * dcr_sin(a2);
            dcr_height_timer(ctx, row);
            dcr_play(ctx, row, 3, 0, 10);
            return true;
        }
        default: return true;
    }
}

}  // namespace

// Chooses a search range, picks a target, stores its points and then strikes it out again if it
// breaks a rule. A struck target loses its kind but keeps its index and points, so steering still
// has something to turn to. It runs on every tick before the states do.
void dodiv_creature_sense(ServicesContext& ctx, uint64_t row, float box_limit) {
    MobyArray& t = ctx.table;
    const uint32_t mode = pvar_read_u32(t, row, dcp::kMode);
    Ps2Float range = dcr_w(42.0f);
    int32_t area = -1;
    bool area_on = false;
    if (mode != 2) {
        const bool dormant = t[row].state == 1;
        // An alert wins over the dormant range: with a range of 20 it gives 26, even while
        // dormant. The area below still follows the dormant state. Mode 2 skips all this and keeps
        // 42 with no area.
        if (dcr_i32(t, row, dcp::kAlertTimer) != 0) range = dcr_f32(t, row, dcp::kRange) + dcr_w(6.0f);
        else if (dormant) range = dcr_f32(t, row, dcp::kDormantRange);
        else range = dcr_f32(t, row, dcp::kRange);
        area = dcr_i32(t, row, dormant ? dcp::kDormantArea : dcp::kArea);
        area_on = area >= 0 && static_cast<uint64_t>(area) < ctx.game.path_table.size();
    }
    dcr_set_f32(t, row, dcp::kRangeNow, range);
    TargetPick pick;
    creature_find_target(pick, ctx, row, dcr_h(range), {}, area_on ? 1u : 0u, area);
    pvar_write_vec4(t, row, dcp::kTargetPosition, pick.position);
    pvar_write_vec4(t, row, dcp::kTargetPosition + 16, pick.rotation);
    pvar_write_vec4(t, row, dcp::kTargetAim, pick.aim_point);
    pvar_write_vec4(t, row, dcp::kTargetAim + 16, pick.aim_point_alt);
    pvar_write_u32(t, row, dcp::kTargetIndex, pick.found != 0 ? wrapping_cast<uint32_t>(pick.index + 1) : 0u);
    pvar_write_u32(t, row, dcp::kTargetKind, pick.mode);
    if (pick.mode != kNoTarget) {
        if (mode == 2) {
            const formats::LevelShape* s = formats::level_shape(ctx.game.shared_level_record->shapes,
                                                                formats::ShapeKind::Cuboid,
                                                                dcr_i32(t, row, dcp::kCuboid));
            bool inside = false;
            if (s != nullptr) {
                // The hero's own position is tested, whichever target was picked. In the shape's
                // space the box runs from -1 to 1 on each axis, edges excluded, and box_limit can
                // lower the first upper edge. Without a shape nobody is inside.
                const Ps2Vec hp = to_ieee_lanes(ctx.hero.position);
                const std::array<float, 3> q =
                    formats::point_to_shape_space(*s, {dcr_h(hp.x), dcr_h(hp.y), dcr_h(hp.z)});
                inside = q[0] > -1.0f && q[0] < box_limit && q[1] > -1.0f && q[1] < 1.0f && q[2] > -1.0f &&
                         q[2] < 1.0f;
            }
            if (!inside) pvar_write_u32(t, row, dcp::kTargetKind, kNoTarget);
        }
        const Ps2Vec home = pvar_read_vec4(t, row, dcp::kHome);
        // The leash is measured from home to the target and not from the creature, so it cannot be
        // drawn ever further away. A creature not marked active has no target at all.
        if (dcr_flat_gap(home, pick.position) > range || t[row].always_active == 0)
            pvar_write_u32(t, row, dcp::kTargetKind, kNoTarget);
    }
    // Falls back to the hero's row, stored plus one, or 0 if there is no hero.
    if (pvar_read_u32(t, row, dcp::kTargetIndex) == 0)
        pvar_write_u32(t, row, dcp::kTargetIndex, ctx.hero_found ? wrapping_cast<uint32_t>(ctx.hero_slot + 1) : 0u);
}

// The nest creature's tick: the shared frame, then one state. Its usual course is dormant, waking,
// climbing, then the path with its marked stops, and at the path's end a lasting exchange between
// flying to a goal and hovering.
void dodiv_creature_hover_update(ServicesContext& ctx, uint64_t row) {
    if (!dcr_frame(ctx, row, kDcrNest)) return;
    MobyArray& t = ctx.table;
    const Ps2Vec target = dcr_target_point(ctx, row);
    switch (t[row].state) {
        case dns::kInit:
            dcr_init(ctx, row, 0.5f);
            // Here mode 1 is the one that stays, while the swooper's set-up removes mode 1.
            if (pvar_read_u32(t, row, dcp::kMode) == 1) t[row].state = dns::kDormant;
            else despawn_moby(ctx, row);
            return;
        case dns::kDormant:
            // Set-up lets through mode 1 alone, so a mode of 0 seen here was written afterwards
            // and wakes the creature without a target.
            if (!dcr_no_target(t, row) || pvar_read_u32(t, row, dcp::kMode) == 0) {
                t[row].state = dns::kWaking;
                dcr_play(ctx, row, 1, 0, 10);
            }
            return;
        case dns::kWaking:
            if (dcr_ended(t, row)) {
                t[row].state = dns::kClimbing;
                // Clears the vertical speed that dcr_climb keeps in this vector, so the climb
                // starts from rest.
                pvar_write_vec4(t, row, dcp::kStep, {});
                dcr_play(ctx, row, 4, 0, 10);
            }
            return;
        case dns::kClimbing:
            if (dcr_climb(ctx, row)) t[row].state = dns::kPath;
            return;
        case dns::kPath: dcr_path_flight(ctx, row); return;
        case dns::kMarked: dcr_marked_point(ctx, row, target); return;
        case dns::kHome:
            if (dcr_fly_home(ctx, row)) t[row].state = 7;
            return;
        case dns::kHover: dcr_hover(ctx, row); return;
        case dns::kToGoal: dcr_to_goal(ctx, row); return;
        case dns::kDying: dcr_dying(ctx, row); return;
        default: return;
    }
}

// The swooper's tick. Modes lead to two separate circuits: roaming and pausing, then facing,
// swooping, biting and flying home; or patrolling, then chasing, lunging and returning.
void dodiv_creature_swoop_update(ServicesContext& ctx, uint64_t row) {
    if (!dcr_frame(ctx, row, kDcrSwooper)) return;
    MobyArray& t = ctx.table;
    // Takes off the offset dcr_bob added last tick, before any state moves or measures. The phase
    // must not change in between. States that skip the adding are skipped here too, so the two
    // stay paired.
    if (t[row].state != dss::kInit && t[row].state != dss::kDying)
        t[row].position.z = t[row].position.z - dcr_bob_offset(t, row);
    const Ps2Vec target = dcr_target_point(ctx, row);
    switch (t[row].state) {
        case dss::kInit:
            // False means the creature was removed, so the bob at the end must not touch the row.
            if (!dcr_swoop_init(ctx, row)) return;
            break;
        case dss::kClimbing:
            if (dcr_climb(ctx, row)) t[row].state = dss::kRoaming;
            break;
        case dss::kRoaming: {
            t[row].anim.speed = dcr_w(4.0f);
            const DcrTurn turn = dcr_turn(ctx, row, pvar_read_vec4(t, row, dcp::kGoal));
            // A corrected move means something is in the way, so a new goal is drawn at once
            // instead of pushing on.
            if (turn.moved != 0) {
                dcr_pick_roam_goal(ctx, row);
            } else if (turn.distance < dcr_w(0.1f)) {
                t[row].state = dss::kPausing;
                const Ps2Float wait = ps2_rand_float(ctx.seed, dcr_w(30.0f), dcr_w(90.0f));
                pvar_write_u32(t, row, dcp::kPause,
                               wrapping_cast<uint32_t>(dcr_frames(ctx, saturating_cast<int32_t>(wait.to_host()))));
            }
            // Comes after the pause is set, so an attack that starts on this tick replaces it.
            dcr_try_engage(ctx, row, target);
            break;
        }
        case dss::kPausing:
            t[row].anim.speed = dcr_w(4.0f);
            if (dcr_try_engage(ctx, row, target)) break;
            // A result other than 0 is taken as the pause having run out.
            if (pvar_countdown_u32(t, row, dcp::kPause) != 0) {
                dcr_pick_roam_goal(ctx, row);
                t[row].state = dss::kRoaming;
            }
            break;
        case dss::kFlyingHome:
            if (dcr_fly_home(ctx, row)) t[row].state = dss::kRoaming;
            break;
        case dss::kFacing:
            dcr_turn_to(ctx, row, target, 0.02f, 0.104719765f);
            if (dcr_ended(t, row)) {
                dcr_play(ctx, row, 3, 0, 10);
                const uint32_t x = rand_field15(rand_next(ctx.seed));
                // One draw decides the side the dive curves to, and it holds for the whole dive. A
                // draw of 300 leaves 45, which is odd, so +15 degrees; 255 leaves 0, so -15.
                dcr_set_f32(t, row, dcp::kSwoopOffset, dcr_w(x % 255u % 2u != 0 ? 0.2617994f : -0.2617994f));
                t[row].state = dss::kSwooping;
            }
            break;
        case dss::kSwooping: dcr_swoop(ctx, row, target); break;
        case dss::kBiting: dcr_bite(ctx, row, target); break;
        case dss::kPatrolling: dcr_patrol(ctx, row, target); break;
        case dss::kChasing: dcr_chase(ctx, row, target); break;
        case dss::kLunging: dcr_lunge(ctx, row, target); break;
        case dss::kReturning: dcr_return(ctx, row); break;
        case dss::kDying:
            if (dcr_dying(ctx, row)) return;
            break;
        default: break;
    }
    // Reached through break, while the paths that removed the creature return before it. A state
    // that used return instead would lose its bob for the tick, and the next tick would still
    // subtract it.
    dcr_bob(ctx, row);
}

}  // namespace qz::game
