/*
 * Carries a mine from the hand through flight, contact, rest, arming and chase to its blast.
 * mine_update is the tick and calls the helpers in a fixed order, and they share the moby record
 * and the private block. The state byte holds the settled, armed and chasing bits, while a nonzero
 * scene_state is the request to go off, raised by several helpers and answered once at the end of
 * the tick. Support and target are stored as row plus one, so 0 means none. The bob is taken out
 * of the height before the helpers run and added again after them.
 */
#include "qz-game/src/moby_update/classes/mine.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "core/src/fatal.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/bomb.hpp"
#include "qz-game/src/moby_update/classes/breakables.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/thrown_weapons.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/surface_fx.hpp"
#include "qz-game/src/moby_update/creature/trigger_frames.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace mh = creature_host;
using MnV3 = std::array<float, 3>;
using MnV4 = std::array<float, 4>;

constexpr float kMinePi = 3.1415927f;
// Three degrees in radians, the largest change of one tilt angle in one call of
// turn_toward_clamped.
constexpr float kMineTurnStep = 0.05235988f;
constexpr float kMineFlightGravity = 0.0027222226f;
// A tenth of the flight value, so a mine sinking through a soft floor gains speed ten times more
// slowly.
constexpr float kMineLandedGravity = 0.00027222227f;
constexpr uint16_t kMineHeldItemClass = 190;
constexpr uint8_t kMineHeroState = 114;
constexpr size_t kMineUpgradeItem = 17;
// The mine's body: the chase's contact sphere and its push-back contact.
constexpr float kMineBodyRadius = 0.35f;

// Adds or takes 2 pi once, as two steps of pi; a NaN counts as too large.
float mine_wrap(float x) {
    // Exactly pi becomes -pi. One turn at most is taken off, so the input must lie within three pi
    // of 0 to end in range; 3.2 gives about -3.083.
    if (!(x < kMinePi)) return (x - kMinePi) - kMinePi;
    if (x < -kMinePi) return (x + kMinePi) + kMinePi;
    return x;
}
// Two zeros of either sign give 0 without reaching atan2, so a direction of no length asks for no
// angle.
float mine_angle_of(float y, float x) { return y == 0.0f && x == 0.0f ? 0.0f : host::atan2_f32(y, x); }
MnV3 mine_pos(const MobyRecord& m) { return {mh::f(m.position.x), mh::f(m.position.y), mh::f(m.position.z)}; }
void mine_set_pos(MobyRecord& m, const MnV3& p) { m.position = mh::point(p[0], p[1], p[2], mh::f(m.position.w)); }
float mine_flat(float dx, float dy) { return host::sqrt_f32(dx * dx + dy * dy); }
int32_t mine_i32(const ServicesContext& ctx, uint64_t row, uint64_t at) { return mh::pvar_i32(ctx.table, row, at); }
void mine_set_i32(ServicesContext& ctx, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(ctx.table, row, at, std::bit_cast<uint32_t>(v));
}
int16_t mine_i16(const ServicesContext& ctx, uint64_t row, uint64_t at) { return mh::pvar_i16(ctx.table, row, at); }
void mine_set_i16(ServicesContext& ctx, uint64_t row, uint64_t at, int16_t v) {
    pvar_write_u16(ctx.table, row, at, std::bit_cast<uint16_t>(v));
}
float mine_f(const ServicesContext& ctx, uint64_t row, uint64_t at) { return mh::pvar_f32(ctx.table, row, at); }
void mine_set_f(ServicesContext& ctx, uint64_t row, uint64_t at, float v) { mh::set_pvar_f32(ctx.table, row, at, v); }
// States from kRemovedStatic upward count as gone; links to such rows must not be followed as if
// the moby still stood there.
bool mine_live(const MobyRecord& m) { return m.state < moby_state::kRemovedStatic; }

// The support link at 76 names a row of the table.
bool mine_supported(const ServicesContext& ctx, uint64_t row) {
    // The link is the row plus one, which is why a link equal to the table's size is still valid:
    // in a table of 5, link 5 names row 4.
    const int32_t link = mine_i32(ctx, row, mine_field::kSupport);
    return link > 0 && static_cast<uint64_t>(link) <= ctx.table.size();
}

uint8_t mine_upgrade(const ServicesContext& ctx) { return qz::at(ctx.hero.equipment.aim.item_upgrade, kMineUpgradeItem); }

MnV3 mine_hero_position(const ServicesContext& ctx, uint64_t row) {
    // Without a hero the mine's own place stands in, so horizontal distances measured from the
    // result come out as 0.
    if (ctx.hero_found) return mine_pos(ctx.table[ctx.hero_slot]);
    return mine_pos(ctx.table[row]);
}

// The arc preview: from the mine in flight (its arming delay as the
// length) or from the hand (scaled 120), its landing, 95% of the way from
// the hero, and the aim line.
void mine_aim(ServicesContext& ctx, uint64_t row) {
    const MobyRecord& m = ctx.table[row];
    const MnV4 v = mh::pvar_vec(ctx.table, row, mine_field::kVelocity);
    // No preview without a velocity, since there is no arc to follow, nor once the stop flag has
    // been set for this mine.
    if (mine_i16(ctx, row, mine_field::kAimStopped) != 0 || (v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f) ||
        ctx.hero.state == kMineHeroState || ctx.game.aim_block != 0)
        return;
    ThrowPrediction rq;
    if (m.state != 0) {
        // The lock sets the stop flag but this call still goes on, so one last preview is made and
        // later ticks return at the test above.
        if (ctx.hero.aim_lock != 0) mine_set_i16(ctx, row, mine_field::kAimStopped, 1);
        rq.start = mine_pos(m);
        rq.steps = mine_i16(ctx, row, mine_field::kArmDelay);
    } else {
        rq.start = hero_hand_point(ctx.hero, 0.49082f);
        rq.steps = mh::scaled_frames(ctx, 120);
    }
    if (ctx.hero_found) {
        // The arc starts at or near the hero, who is left out of the tests so that the throw does
        // not land on its thrower.
        rq.first_exclusion = {true, ctx.hero_slot};
        rq.sweep_exclusion = {true, ctx.hero_slot};
    }
    rq.own_flag = true;
    rq.own_row = row;
    rq.mode = 2;
    rq.rise_limit = 2.0f;
    rq.velocity = {v[0], v[1], v[2]};
    rq.gravity = kMineFlightGravity;
    rq.origin = ctx.hero_found ? mine_pos(ctx.table[ctx.hero_slot]) : rq.start;
    rq.test_first = 1;
    const ThrowLanding land = predict_throw_landing(rq, ctx);
    // With no landing the stored aim point and normal keep their earlier values and no line is
    // drawn.
    if (land.tag == kThrowNoLanding) return;
    const MnV3 h = mine_hero_position(ctx, row);
    // With the hero at x = 10 and the landing at x = 30 the aim point is at 10 + 0.95 * 20 = 29, a
    // little short of the surface.
    const MnV3 aim{h[0] + 0.95f * (land.point[0] - h[0]), h[1] + 0.95f * (land.point[1] - h[1]),
                   h[2] + 0.95f * (land.point[2] - h[2])};
    for (size_t i = 0; i < 3; ++i) {
        mine_set_f(ctx, row, mine_field::kAimPoint + 4 * i, qz::at(aim, i));
        mine_set_f(ctx, row, mine_field::kAimNormal + 4 * i, qz::at(land.normal, i));
    }
    push_line_effect(ctx.game.line_effects, ctx.frame, {&kThrowLineStyle, aim, land.normal});
}

// Straight down from 0.5 above the point to 0.01 with the flags.
CollisionResult mine_ground(ServicesContext& ctx, const MnV3& p, float above, uint32_t flags) {
    // The start is raised so that a floor slightly above the point is still met. The end is an
    // absolute height, not a distance, so the probe covers the column below the mine however high
    // it is.
    const Ps2Vec from = mh::point(p[0], p[1], p[2] + above);
    const Ps2Vec to = mh::point(p[0], p[1], 0.01f);
    return collision_segment_query(ctx, from, to, flags, 0, 0);
}

// Kind and strength of the moby met in flight.
bool mine_sets_off(const ServicesContext& ctx, const MobyRecord& hit, uint64_t hit_row) {
    // The hero is ruled out before the class and flag tests, so touching the hero in flight does
    // not set the mine off by this route; mine_watch deals with the hero once the mine is armed.
    if (ctx.hero_found && hit_row == ctx.hero_slot) return false;
    if (hit.class_id >= 500 && hit.class_id <= 540) return true;
    // Either of the two flag bits is enough. Mines are excluded because mine_collide gives them a
    // bounce of their own.
    return hit.class_id != kMineClassId && (hit.flags & 0x5000u) != 0;
}

// What the flying mine files on a moby it strikes: a hit of kind 0x830000,
// strength 3, from the mine along its flat heading.
HitTemplate mine_ray_hit(uint64_t row, const MnV4& v) {
    const float l = mine_flat(v[0], v[1]);
    // A mine moving straight up or down has no flat heading; the factor 0 then leaves (0, 0, 1)
    // instead of dividing by 0. A velocity of (3, 4) gives (0.6, 0.8, 1).
    const float k = l == 0.0f ? 0.0f : 1.0f / l;
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    hit.direction = mh::point(v[0] * k, v[1] * k, 1.0f, 5627.9248f);
    hit.hit_kind = 0x830000;
    hit.strength = Ps2Float::from_host(3.0f);
    hit.direction_present = 1;
    hit.hit_value = static_cast<int16_t>(kMineClassId);
    hit.byte_a = 2;
    hit.byte_b = 1;
    return hit;
}

// The flight step's collision: the hit filed on a moby struck, landing, a
// set-off, another mine, the contact response.
void mine_collide(ServicesContext& ctx, uint64_t row, const MnV3& from, const MnV3& to) {
    MnV4 v = mh::pvar_vec(ctx.table, row, mine_field::kVelocity);
    // The hit template goes along with the ray, so the struck moby's hit is filed by the query
    // itself, before the cases below decide what becomes of the mine.
    const CollisionResult hit =
        collision_ray_full(ctx.table, ctx.game, ctx.classes, ctx.collision_world, mh::point(from[0], from[1], from[2]),
                           mh::point(to[0], to[1], to[2]), 16, 1, row, mine_ray_hit(row, v));
    if (hit.kind == kHitNone) return;
    const MnV3 at{mh::f(hit.point.x), mh::f(hit.point.y), mh::f(hit.point.z)};
    const MnV3 normal{mh::f(hit.normal.x), mh::f(hit.normal.y), mh::f(hit.normal.z)};
    // Read as signed, so a word with its top bit set is negative and passes the `surface < 1` test
    // made for the hero below.
    const int32_t surface = std::bit_cast<int32_t>(hit.surface_word);
    // True when any of the low five bits or the top bit is set; a word with none of these is the
    // soft kind handled next.
    const bool typed = (hit.surface_word & 0x8000001Fu) != 0;
    const bool landed = mine_i16(ctx, row, mine_field::kLanded) != 0;
    // Needs a falling mine that has not landed yet. Without the landed test the sinking speed
    // would be reset and the landing effect repeated on every tick spent in the floor.
    if (hit.kind == kHitLevel && !typed && v[2] < 0.0f && !landed) {
        // A soft floor (surface type 0): it sinks in slowly from here.
        mine_set_i16(ctx, row, mine_field::kLanded, 1);
        // Sideways motion stops and a slow fall replaces the old speed; mine_update sees the
        // landed flag and applies the smaller gravity from here on.
        mh::set_pvar_vec(ctx.table, row, mine_field::kVelocity, {0.0f, 0.0f, -0.025f, 0.0f});
        moby_landing_fx(ctx, row);
        return;
    }
    if (hit.kind == kHitMoby) {
        const uint64_t other = hit.moby_index;
        const MobyRecord& o = ctx.table[other];
        if (mine_sets_off(ctx, o, other)) {
            ctx.table[row].scene_state = 1;
            // A mine whose state is still exactly kThrown goes off where the flight step left it.
            // In any other state it is first moved to the contact and set on the floor below, if
            // there is one.
            if (ctx.table[row].state != mine_state::kThrown) {
                mine_set_pos(ctx.table[row], at);
                const CollisionResult g = mine_ground(ctx, at, 0.5f, 2);
                if (g.kind != kHitNone) ctx.table[row].position.z = g.point.z;
            }
            return;
        }
        if (o.class_id == kMineClassId) {
            // The line between the two mines.
            const MnV3 op = mine_pos(o);
            MnV3 d{at[0] - op[0], at[1] - op[1], at[2] - op[2]};
            const float dl = host::sqrt_f32(mh::dot3(d, d));
            // With the contact exactly at the other mine's position the line stays zero, and the
            // reflection below then returns the velocity unchanged.
            if (dl != 0.0f) d = {d[0] / dl, d[1] / dl, d[2] / dl};
            // Mirrors the velocity about the line between the mines: v = (0, 0, -0.1) against d =
            // (0, 0, 1) gives k = -0.2 and r = (0, 0, 0.1).
            const float k = 2.0f * mh::dot3({v[0], v[1], v[2]}, d);
            const MnV3 r{v[0] - k * d[0], v[1] - k * d[1], v[2] - k * d[2]};
            // Slower falls bounce: the mine is put just clear of the contact along the line, keeps
            // 40% of the mirrored speed and tilts toward the line. A mirrored 0.1 becomes 0.04.
            if (v[2] >= -0.16333334f) {
                mine_set_pos(ctx.table[row], {at[0] + d[0] * 0.0026944447f, at[1] + d[1] * 0.0026944447f,
                                              at[2] + d[2] * 0.0026944447f});
                mh::set_pvar_vec(ctx.table, row, mine_field::kVelocity, {r[0] * 0.4f, r[1] * 0.4f, r[2] * 0.4f, v[3]});
                turn_toward_clamped(ctx.table, row, d);
            } else {
                // A harder fall sets the mine off. Its velocity is still stored, along the
                // mirrored direction but with a fixed length of about 0.033, or zero when there is
                // no direction.
                ctx.table[row].scene_state = 1;
                mine_set_pos(ctx.table[row], at);
                const float rl = host::sqrt_f32(mh::dot3(r, r));
                const float s = rl == 0.0f ? 0.0f : 0.033333335f / rl;
                mh::set_pvar_vec(ctx.table, row, mine_field::kVelocity, {r[0] * s, r[1] * s, r[2] * s, 0.0f});
            }
            return;
        }
        if (ctx.hero_found && other == ctx.hero_slot && surface < 1) return;
    }
    // Reached for a soft level surface when the mine is rising or already sinking; it passes
    // through without a contact response.
    if (hit.kind == kHitLevel && !typed) return;
    MineContactInput c;
    c.stuck = landed;
    c.hit = true;
    c.hit_velocity = v;
    c.hit_normal = {normal[0], normal[1], normal[2], 0.0f};
    c.point = at;
    c.velocity = v;
    c.moby_present = hit.kind == kHitMoby;
    c.moby_row = hit.moby_index;
    // The output velocity starts as the current one, so it holds a usable value whatever the
    // contact response writes.
    MnV4 out_v = v, out_n{};
    mine_contact(c, ctx, row, out_v, out_n);
    // The returned velocity is stored only when the mine is now due to go off; otherwise this
    // function leaves the velocity in the block alone.
    if (ctx.table[row].scene_state != 0) mh::set_pvar_vec(ctx.table, row, mine_field::kVelocity, out_v);
}

// Resting: follows the floor, links a support with a trigger record, rides
// that support as it moves and turns, falls when the floor is gone below it
// or the support stops carrying, goes off when its support goes.
void mine_rest(ServicesContext& ctx, uint64_t row) {
    // Runs after the bob has been taken off, so the height compared with the floor is that of the
    // resting mine and not of its bobbing one.
    const MnV3 p = mine_pos(ctx.table[row]);
    const CollisionResult g = mine_ground(ctx, p, 0.5f, 2);
    const int32_t link = mine_i32(ctx, row, mine_field::kSupport);
    const bool chasing = (ctx.table[row].state & mine_state::kChasing) != 0;
    if (!mine_supported(ctx, row)) {
        const float floor = g.kind != kHitNone ? mh::f(g.point.z) : 0.0f;
        // A gap of about 0.011 is the tolerance: with the floor at 5.00, a mine at 5.005 is
        // snapped down to it, while one at 5.02 is handed to mine_settle. A chasing mine is
        // exempt, as its bob lifts it off the floor.
        if (!chasing && (g.kind == kHitNone || p[2] - floor >= 0.011111112f)) {
            mine_settle(ctx, row);
            return;
        }
        if (g.kind != kHitNone) ctx.table[row].position.z = g.point.z;
        // mine_update tests the delay after this call, so a mine resting on a floor is armed in
        // the same tick instead of waiting out its count.
        mine_set_i16(ctx, row, mine_field::kArmDelay, 0);
        // Only a moby with a trigger record can carry the mine, because riding needs its frame.
        // The link made here is first followed on the next tick.
        if (g.kind == kHitMoby && moby_has_trigger_record(ctx.table[g.moby_index]))
            mine_set_i32(ctx, row, mine_field::kSupport, narrow<int32_t>(g.moby_index + 1));
        return;
    }
    const MobyRecord& s = ctx.table[static_cast<uint64_t>(link - 1)];
    // The link is cleared along with the request to go off, so nothing later in the tick treats
    // the removed row as a support.
    if (!mine_live(s)) {
        ctx.table[row].scene_state = 1;
        mine_set_i32(ctx, row, mine_field::kSupport, 0);
        return;
    }
    // Riding: carried with the support's motion this frame; a support that
    // no longer carries anything lets it fall.
    const std::optional<TriggerFrame> frame = moby_trigger_frame(s);
    if (!frame) {
        mine_settle(ctx, row);
        return;
    }
    // The result is used as a position, not as a yes or no: the place the support's frame gives
    // for the mine's point.
    mine_set_pos(ctx.table[row], volume_contains_point(*frame, p));
}

// The chase: the speed grows, the bob rises then sinks, the mine closes on
// its target; it goes off when the chase time runs out.
void mine_chase(ServicesContext& ctx, uint64_t row) {
    const int32_t link = mine_i32(ctx, row, mine_field::kTarget);
    // The link is checked against the table before it is used, since the row it names is read
    // straight after.
    if ((ctx.table[row].state & mine_state::kChasing) == 0 || link <= 0 || static_cast<uint64_t>(link) > ctx.table.size())
        return;
    const MobyRecord& target = ctx.table[static_cast<uint64_t>(link - 1)];
    // Returning here also holds the speed, the bob and the chase countdown where they are.
    if (!mine_live(target) || (target.flags & 0x10u) == 0) return;
    // Once the chase's opening sequence has played through, its running one.
    const formats::MobyAnimState& anim = ctx.table[row].anim;
    if (anim.current_sequence == 1 && anim.target_sequence != 2 && (anim.advance_flags & 2u) != 0)
        moby_play_anim(ctx, row, 2, 0, 10);
    const int32_t voice = mine_i32(ctx, row, mine_field::kChaseSound);
    // The sound is started again whenever its voice is no longer found, and the new handle
    // replaces the old one in the block, so one voice at a time is followed.
    if (!sound_voice_query(ctx, voice).found) mine_set_i32(ctx, row, mine_field::kChaseSound, push_moby_event(ctx, 1, 4, row));
    // The speed starts at 0 in mine_watch and reaches its cap of about 0.067 per tick after some
    // 16 ticks.
    const float speed = std::min(mine_f(ctx, row, mine_field::kChaseSpeed) + 0.0041666673f, 0.06666667f);
    mine_set_f(ctx, row, mine_field::kChaseSpeed, speed);
    MnV3 p = mine_pos(ctx.table[row]);
    int32_t timer = mine_i32(ctx, row, mine_field::kBobTimer);
    const int16_t phase = mine_i16(ctx, row, mine_field::kBobPhase);
    if (timer > 0) {
        // The step is taken before the countdown, so a timer of 7 gives seven steps of 0.05, or
        // 0.35 in all.
        p[2] += phase == 1 ? 0.05f : (phase == 2 ? -0.05f : 0.0f);
        // The rise hands over to a fall of the same length, so the two cancel out. When the fall
        // ends the timer stays at 0 and the bob is over.
        if (--timer == 0 && phase == 1) {
            mine_set_i16(ctx, row, mine_field::kBobPhase, 2);
            timer = mh::scaled_frames(ctx, 7);
        }
        mine_set_i32(ctx, row, mine_field::kBobTimer, timer);
    }
    const MnV3 tp = mine_pos(target);
    const MnV3 d{tp[0] - p[0], tp[1] - p[1], tp[2] - p[2]};
    const float dl = host::sqrt_f32(mh::dot3(d, d));
    // Speed is above 0 here, so a distance of 0 takes the other branch and is not divided by. At
    // distance 2 and speed 0.05, an x difference of 1 moves the mine 0.025; a target closer than
    // one step is reached exactly.
    if (dl > speed) {
        for (size_t i = 0; i < 3; ++i) qz::at(p, i) += qz::at(d, i) * speed / dl;
    } else {
        p = tp;
    }
    // Contact: a sphere about the mine's middle; what it meets pushes the
    // mine out, unless it rides a support.
    const CollisionResult contact = collision_probe_ctx(ctx, mh::point(p[0], p[1], p[2] + kMineBodyRadius),
                                                        Ps2Float::from_host(kMineBodyRadius), 16, 1, row);
    // The pushed-out point is the centre of the sphere, which was raised by the radius for the
    // probe, so the radius is taken off again to get the mine's own height.
    if (contact.kind != kHitNone && (contact.has_push_out & 1u) != 0 && !mine_supported(ctx, row))
        p = {mh::f(contact.push_out.x), mh::f(contact.push_out.y), mh::f(contact.push_out.z) - kMineBodyRadius};
    mine_set_pos(ctx.table[row], p);
    // The count set by mine_watch runs down once per chasing tick and bounds the chase even when
    // the target cannot be reached.
    const int32_t left = mine_i32(ctx, row, mine_field::kChaseLeft) - 1;
    mine_set_i32(ctx, row, mine_field::kChaseLeft, left);
    if (left <= 0) ctx.table[row].scene_state = 1;
}

// A hit on the mine: one of the kinds 0x83 in the hit kind's third byte
// sets it off when it is a class-code hit (source kind 0) marked in its
// byte 74, or comes from a moby that exists and is not a mine (source kinds
// other than 0 and 2); any other hit is only let go.
void mine_take_damage(ServicesContext& ctx, uint64_t row) {
    const std::optional<uint8_t> entry = damage_current_entry(ctx.table, ctx.game.damage_table, row);
    if (entry) {
        const DamageRecord& d = qz::at(ctx.game.damage_table.records, size_t{*entry});
        // Any one of the three bits is enough: 0x810000 gives 0x81 and counts, 0x040000 gives 0
        // and does not.
        const bool live = ((wrapping_cast<uint32_t>(d.hit_kind) >> 16) & 0x83u) != 0;
        const bool marked = d.source_kind == 0 && (d.marker & 1u) != 0;
        // The source row is checked against the table before its class is read. A hit built by
        // mine_ray_hit has source kind 1 and a mine as its source, so it does not set off another
        // mine.
        const bool from_moby = d.source_kind != 0 && d.source_kind != 2 && d.source < ctx.table.size() &&
                               ctx.table[d.source].class_id != kMineClassId;
        if (live && (marked || from_moby)) ctx.table[row].scene_state = 1;
    }
    ctx.table[row].damage_slot = 255;
}

// The armed mine's watch: the hero on it, a target near it.
void mine_watch(ServicesContext& ctx, uint64_t row) {
    const MnV3 p = mine_pos(ctx.table[row]);
    const MnV3 h = mine_hero_position(ctx, row);
    const uint8_t state = ctx.table[row].state;
    const bool settled = (state & mine_state::kSettled) != 0, chasing = (state & mine_state::kChasing) != 0;
    const float flat = mine_flat(h[0] - p[0], h[1] - p[1]);
    const float dz = mh::f(ctx.hero.position.z) - p[2];
    // Moves the mine out to 0.75 from the hero along the line between them: hero at 0, mine at x =
    // 0.3 gives a factor of 2.5 and a new x of 0.75. With both at the same flat point there is no
    // line, and the factor 0 proposes the hero's own point.
    const auto push = [&] {
        const float dx = p[0] - h[0], dy = p[1] - h[1];
        const float l = mine_flat(dx, dy);
        const float k = l == 0.0f ? 0.0f : 0.75f / l;
        HostPoint4 current{p[0], p[1], p[2], mh::f(ctx.table[row].position.w)};
        HostPoint4 proposed{h[0] + dx * k, h[1] + dy * k, p[2], current[3]};
        creature_ground_step(ctx, row, {0.4f, 0.25f, 0.25f, 0.5235988f}, current, &proposed, 0);
        MobyRecord& m = ctx.table[row];
        // Sideways the proposed point is used, but the height is the one in the record after the
        // ground step, so the push does not overwrite it.
        m.position = mh::point(proposed[0], proposed[1], m.position.z.to_host(), proposed[3]);
    };
    // A resting mine that is not chasing is pushed aside by the hero; one in flight or chasing
    // goes off on the same contact.
    if (flat <= 0.75f && mh::abs_f(dz) <= 0.25f) {
        if (settled && !chasing)
            push();
        else
            ctx.table[row].scene_state = 1;
        return;
    }
    // Being armed while not settled means the delay ran out in flight, and the mine goes off at
    // once with no target needed.
    if (!settled) {
        ctx.table[row].scene_state = 1;
        return;
    }
    const float dh = host::sqrt_f32(mh::dot3({h[0] - p[0], h[1] - p[1], h[2] - p[2]},
                                             {h[0] - p[0], h[1] - p[1], h[2] - p[2]}));
    // Catches a hero more than 0.25 above or below but still within 0.75 in space. Here a chasing
    // mine is pushed too, and the scan is left out for this tick.
    if (dh <= 0.75f) {
        push();
        return;
    }
    // The trigger scan over the frame's targets.
    float radius = (static_cast<float>(mine_upgrade(ctx)) + 1.0f) * 4.0f;
    // Upgrade 1 gives a reach of (1 + 1) * 4 = 8, and the wide flag makes that 24.
    if (mine_i32(ctx, row, mine_field::kWideRadius) != 0) radius *= 3.0f;
    const int32_t link = mine_i32(ctx, row, mine_field::kTarget);
    // A removed target counts as none, which lets the scan choose a new one.
    const bool has_target = link > 0 && static_cast<uint64_t>(link) <= ctx.table.size() &&
                      mine_live(ctx.table[static_cast<uint64_t>(link - 1)]);
    // The nearest candidate in reach (the first of equals) is chased, once
    // the scan is over.
    std::optional<uint64_t> chosen;
    float best = 0.0f;
    for (const uint64_t cand : ctx.game.flagged_mobys) {
        const MobyRecord& c = ctx.table[cand];
        const MnV3 cp = mine_pos(c);
        const MnV3 d{cp[0] - p[0], cp[1] - p[1], cp[2] - p[2]};
        const float dist = host::sqrt_f32(mh::dot3(d, d));
        // Written as a negated comparison so that a distance that is not a number is skipped as
        // well.
        if (!(dist < 30.0f)) continue;
        // Tested before the class filter: mobys of classes 500 to 540 set the mine off when this
        // close, though they are not chased.
        if (dist < 1.5f) ctx.table[row].scene_state = 1;
        if (c.class_id >= 500 && c.class_id <= 540) continue;
        float r = radius;
        const auto [present, offset] = moby_has_target_record(c);
        // The target's own byte widens its reach in eighths: a byte of 16 adds 2.0.
        if (present) r += static_cast<float>(qz::at(c.pvars, static_cast<uint64_t>(offset) + 10)) * 0.125f;
        const float fd = mine_flat(d[0], d[1]);
        // Reach is measured flat, with a separate height limit of 2. The strict comparison keeps
        // the earlier of two equally near candidates.
        if (fd < r && mh::abs_f(d[2]) < 2.0f && !has_target && (!chosen || fd < best)) {
            chosen = cand;
            best = fd;
        }
    }
    // Acting after the loop means one animation and one sound for the nearest moby, not one for
    // every closer candidate found on the way. mine_chase has already run this tick, so the first
    // step comes on the next.
    if (chosen) {
        MobyRecord& m = ctx.table[row];
        m.state = static_cast<uint8_t>(m.state | mine_state::kChasing);
        moby_play_anim(ctx, row, 1, 0, mh::scaled_frames(ctx, 3));
        push_moby_event(ctx, 0, 0, row);
        mine_set_f(ctx, row, mine_field::kChaseSpeed, 0.0f);
        // Speed, countdown and bob are all set again, since a mine that lost an earlier target
        // still holds the values of that chase.
        mine_set_i32(ctx, row, mine_field::kChaseLeft, mh::scaled_frames(ctx, 600));
        mine_set_i16(ctx, row, mine_field::kBobPhase, 1);
        mine_set_i32(ctx, row, mine_field::kBobTimer, mh::scaled_frames(ctx, 7));
        mine_set_i32(ctx, row, mine_field::kTarget, narrow<int32_t>(*chosen + 1));
    }
    // The wide reach lasts for one finished scan; the early returns above leave it set for a later
    // tick.
    mine_set_i32(ctx, row, mine_field::kWideRadius, 0);
}

// The blast: the area hit, the event, the shake; the mine goes.
void mine_explode(ServicesContext& ctx, uint64_t row) {
    const MnV3 p = mine_pos(ctx.table[row]);
    const MnV3 h = mine_hero_position(ctx, row);
    const float d = mine_flat(h[0] - p[0], h[1] - p[1]);
    const uint8_t u = mine_upgrade(ctx);
    // True for a mine still in the air, neither settled nor sinking into a soft floor.
    if ((ctx.table[row].state & mine_state::kSettled) == 0 && mine_i16(ctx, row, mine_field::kLanded) == 0) {
        // Upgrades 0, 1 and 2 give 1.0, 1.5 and 2.0; the factor scales both the area hit and the
        // burst particles.
        const float f = 0.5f * static_cast<float>(u) + 1.0f;
        AreaHit hit;
        hit.source = row;
        hit.strength = Ps2Float::from_host(3.0f);
        hit.push_size = 0.25f;
        hit.push_height = 1.5f;
        hit.flags = 0x810000;
        hit.reaction_class = 4;
        hit.severity = 1;
        area_hit(ctx, Ps2Float::from_host(2.0f * f), ctx.table[row].position, hit);
        // High above the floor (or over none) a burst in the air; nearer it,
        // the smoke and dust of the burst styles.
        const CollisionResult g = mine_ground(ctx, p, 0.5f, 0x22);
        if (g.kind == kHitNone || p[2] - mh::f(g.point.z) > 2.0f) {
            explode_at(ctx, kMineAirBlast, row, ctx.table[row].position, 0);
        } else {
            // The number grows with the flat distance to the hero: 4 away gives 60 particles, and
            // right beside the hero there are almost none.
            const int32_t n = saturating_cast<int32_t>(15.0f * d);
            for (int32_t i = 0; i < n; ++i) spawn_load_limited_particle(ctx, mine_burst_request(ctx, row, f, u));
        }
    } else {
        // On the ground: the surface burst, and the splash where the probe
        // that meets water surfaces (flags 2) stops above the solid floor
        // (flags 0x22 pass through water).
        const CollisionResult floor = mine_ground(ctx, p, 0.5f, 0x22);
        // Starts 3.5 above the mine so that a water surface over a sunken mine is still met from
        // above.
        const CollisionResult wet = mine_ground(ctx, p, 3.5f, 2);
        moby_surface_burst(ctx, row);
        if (floor.kind != kHitNone && wet.kind != kHitNone && wet.point.z.to_host() > floor.point.z.to_host())
            splash_burst(ctx, ctx.table[row].position, wet.point.z.to_host(), kSplashLarge);
    }
    ctx.table[row].scene_state = 0;
    push_moby_event(ctx, u != 0 ? 3 : 2, 0, row);
    // Falls evenly from 0.4 at the hero to 0.05 at a distance of 20 and stays there, so the two
    // formulas meet without a jump; 10 away gives 0.225.
    const float strength = d < 20.0f ? 0.4f - 0.0175f * d : 0.050000012f;
    ctx.game.shake_requests.push_back(
        {Ps2Float::from_host(strength), wrapping_cast<uint32_t>(mh::scaled_frames(ctx, 25)), 0});
    // The bomb's effect moby; an upgraded mine's own effect is not known.
    if (u == 0) spawn_creature_fx_moby(ctx, bomb_blast_fx(), ctx.table[row].position);
    // Last, because the effects above still read the mine's position from its row.
    despawn_moby(ctx, row);
}

}  // namespace

// Builds one smoke or dust particle of a blast in one of four random styles, scaled by `f` and
// recoloured for an upgraded mine. Every draw advances the context's shared seed, so the number
// and order of the draws are part of the result: moving one changes this particle and all random
// values after it.
Type16Request mine_burst_request(ServicesContext& ctx, uint64_t row, float f, uint8_t upgrade) {
    uint32_t& seed = ctx.seed;
    const auto rf = [&seed](float a, float b) {
        return ps2_rand_float(seed, Ps2Float::from_host(a), Ps2Float::from_host(b)).to_host();
    };
    const auto sc = [&ctx](int32_t n) { return mh::scaled_frames(ctx, n); };
    constexpr std::array<float, 4> kLift{0.23333335f, 0.36666667f, 0.2f, 0.0f};
    // Two bits of the draw choose the style, giving 0 to 3 with no further range check needed for
    // the table below.
    const uint32_t style = (rand_next(seed) >> 16) & 3u;
    const float vx = rf(-0.008333334f, 0.008333334f) * f;
    const float vy = rf(-0.008333334f, 0.008333334f) * f;
    // Drawn for style 3 as well, although that style replaces the whole velocity; the draw still
    // moves the seed on.
    const float lift = rf(0.06666667f, qz::at(kLift, style));
    const float r = rf(0.0f, style == 1 ? 0.5f : 0.25f) * f;
    const float a = ps2_rand_angle(seed).to_host();
    const MobyRecord& m = ctx.table[row];
    const float x = mh::f(m.position.x), y = mh::f(m.position.y), z = mh::f(m.position.z);
    // Particles starting farther out rise more slowly: with f = 1, a radius of 0.25 takes about
    // 0.033 off the lift.
    std::array<float, 3> v{vx, vy, lift * f - r * 8.0f / 60.0f};
    float size = 0.0f;
    int32_t life = 0;
    uint32_t first = 0, second = 0;
    switch (style) {
        case 0:
            size = rf(200000.0f, 300000.0f) * f;
            life = ps2_rand_range(seed, sc(180), sc(240));
            first = 0x1f101820u;
            second = 0x00101010u;
            break;
        case 1:
            size = rf(50000.0f, 100000.0f) * f;
            life = sc(180);
            first = 0x3f081020u;
            second = 0x0f081020u;
            break;
        case 2:
            size = 150000.0f * f;
            first = rand_next(seed) % 100u < 40u ? 0x5ff8f8f8u : 0x2f486078u;
            second = 0x0f000020u;
            life = ps2_rand_range(seed, sc(30), sc(45));
            break;
        // Style 3 flies off in any direction, up or down, at up to 1/60 per tick: `a` turns around
        // the vertical and `b` sets the slope. The angle `a` also places the particle on its ring.
        default: {
            first = rgba_lerp_ps2(Ps2Float::from_host(rf(0.25f, 1.0f)), 0x7f000000u, 0x7f182030u);
            second = rgba_lerp_ps2(Ps2Float::from_host(rf(0.5f, 1.0f)), 0u, 0x005f5f5fu);
            const float speed = rf(0.0f, 1.0f) / 60.0f;
            const float b = ps2_rand_angle(seed).to_host();
            const float cb = host::cos_f32(b);
            v = {host::cos_f32(a) * cb * speed, host::sin_f32(a) * cb * speed, host::sin_f32(b) * speed};
            size = rf(200000.0f, 300000.0f) * f;
            life = ps2_rand_range(seed, sc(240), sc(300));
            break;
        }
    }
    if (upgrade != 0) {
        if (style == 2) first &= 0x7ff8f8f8u;
        first = bomb_colour_swizzle(first, upgrade);
        second = bomb_colour_swizzle(second, upgrade);
    }
    Type16Request q;
    const auto put = [&q](size_t i, float value) { qz::at(q.words, i) = std::bit_cast<uint32_t>(value); };
    // The particle starts on a ring of radius r about the mine, lowered by about 0.707 r, so wider
    // starts also lie lower.
    put(0, x + r * host::cos_f32(a));
    put(1, y + r * host::sin_f32(a));
    put(2, z - 0.7071069f * r);
    qz::at(q.words, 3) = m.position.w.bits;
    put(4, v[0]);
    put(5, v[1]);
    put(6, v[2]);
    put(8, size);
    qz::at(q.words, 9) = first;
    qz::at(q.words, 10) = second;
    // The life is a whole number stored as its own bits, unlike the words written through `put`,
    // which hold float patterns.
    qz::at(q.words, 11) = std::bit_cast<uint32_t>(life);
    qz::at(q.words, 12) = style;
    return q;
}

// Tilts the mine a step toward having its up axis along `direction`, through rotation x and y; the
// yaw in z is read but left alone. Repeated calls are needed for a large turn: 90 degrees takes
// about 30.
void turn_toward_clamped(MobyArray& mobys, uint64_t row, const std::array<float, 3>& direction) {
    MobyRecord& m = mobys[row];
    const float yaw = mh::f(m.rotation.z);
    const float dx = direction[0], dy = direction[1], dz = direction[2];
    const float cy = host::cos_f32(yaw), sy = host::sin_f32(yaw);
    // Turns the direction into the mine's own yaw frame, so that the two tilts can be worked out
    // apart from its heading.
    const float lateral = cy * dy - sy * dx;
    const float forward = sy * dy + cy * dx;
    const float want_x = -mine_angle_of(lateral, host::sqrt_f32(dz * dz + forward * forward));
    // At yaw 0 a direction of (0, 0, 1) asks for no tilt, and (1, 0, 0) asks for a quarter turn
    // about y and none about x.
    const float want_y = mine_angle_of(forward, dz);
    const auto step = [](float current, float wanted) {
        // Wrapping the difference takes the short way round: from 3.1 to -3.1 the raw -6.2 becomes
        // about 0.083, is cut to 0.052, and the sum wraps to about -3.131.
        const float diff = mine_wrap(wanted - current);
        // The clamp would let a NaN through into the stored rotation, so it is stopped here.
        if (std::isnan(diff)) qz::fatal("turn_toward_clamped: the turn toward the direction is NaN");
        return mine_wrap(current + std::clamp(diff, -kMineTurnStep, kMineTurnStep));
    };
    m.rotation.x = mh::w(step(mh::f(m.rotation.x), want_x));
    m.rotation.y = mh::w(step(mh::f(m.rotation.y), want_y));
}

// Turns a held mine into a thrown one: adds a small random scatter and the optional carried
// velocity to what its block already holds, starts the arming count and limits how many mines are
// out. The block must already reach past the velocity and delay fields, as both are accessed
// without a size test.
void mine_throw(MobyArray& mobys, uint64_t row, uint32_t& seed, const std::array<float, 3>& point,
                const std::optional<std::array<float, 3>>& carried) {
    const Ps2Float lo = Ps2Float::from_host(-1.0f), hi = Ps2Float::from_host(1.0f);
    MnV3 dir{};
    for (float& c : dir) c = ps2_rand_float(seed, lo, hi).to_host();
    MobyRecord& m = mobys[row];
    m.state = mine_state::kThrown;
    // Undoes a scale of 0.65: a mine held at 0.65 flies at 1.0.
    m.scale = mh::w(mh::f(m.scale) / 0.65f);
    const float length =
        ps2_rand_float(seed, Ps2Float::from_host(0.00016666666f), Ps2Float::from_host(0.0016666668f)).to_host();
    MnV4 v = mh::pvar_vec(mobys, row, mine_field::kVelocity);
    const float dl = host::sqrt_f32(mh::dot3(dir, dir));
    // A random direction of zero length adds no scatter instead of dividing by 0.
    const float k = dl == 0.0f ? 0.0f : length / dl;
    for (size_t i = 0; i < 3; ++i) qz::at(v, i) += qz::at(dir, i) * k;
    if (carried)
        for (size_t i = 0; i < 3; ++i) qz::at(v, i) += qz::at(*carried, i);
    mh::set_pvar_vec(mobys, row, mine_field::kVelocity, v);
    // Counted down once per tick by mine_update, which arms the mine on the 120th unless it comes
    // to rest earlier.
    pvar_write_u16(mobys, row, mine_field::kArmDelay, 120);
    // At most eight: beyond seven others, the one laid first expires.
    uint32_t others = 0;
    std::optional<uint64_t> oldest;
    int32_t oldest_order = 0;
    for (uint64_t s = 0; s < mobys.size(); ++s) {
        const MobyRecord& o = mobys[s];
        if (s == row || o.class_id != kMineClassId || o.state > moby_state::kDormant + 124) continue;
        // A block too short to hold a laying order is neither counted nor picked for expiry.
        if (o.pvars.size() < mine_field::kSize) continue;
        ++others;
        const int32_t order = mh::pvar_i32(mobys, s, mine_field::kLayingOrder);
        // The lowest order is the oldest. A mine already marked with -1 sorts below the rest, so
        // it is picked again until it has gone.
        if (!oldest || order < oldest_order) {
            oldest = s;
            oldest_order = order;
        }
    }
    // The word reads back as -1, which makes that mine's next mine_update play the expiry effect
    // and despawn it. The table is not changed in size here, so the rows stay valid.
    if (others > 7 && oldest) pvar_write_u32(mobys, *oldest, mine_field::kLayingOrder, 0xFFFFFFFFu);
    mine_set_pos(mobys[row], point);
}

void mine_update(ServicesContext& ctx, uint64_t row) {
    // Comes first because the helpers below read and write the block at fixed offsets.
    pvar_extend(ctx.table, row, mine_field::kSize);
    MobyRecord& m = ctx.table[row];
    const bool hidden = m.state == 0 && (ctx.hero.held_item_hidden != 0 || ctx.hero.item_hidden_state != 0);
    m.flags = hidden ? static_cast<uint16_t>(m.flags | 0x41u) : static_cast<uint16_t>(m.flags & ~0x41u);
    if (m.state == 0) {
        // A mine in the hand exists only while the hero holds the matching item and no body
        // override is active; otherwise it goes before any preview is made.
        const HeroRecord& hero = ctx.hero;
        if (!hero.held_item || hero.held_item->held_item_class != kMineHeldItemClass ||
            hero_body_override(ctx) != 0) {
            despawn_moby(ctx, row);
            return;
        }
    }
    mine_aim(ctx, row);
    // The held mine stops here: none of the flight, damage or arming steps below apply until
    // mine_throw changes its state.
    if (ctx.table[row].state == 0) {
        MobyRecord& held = ctx.table[row];
        held.kept_in_grid = 0;
        held.flags = static_cast<uint16_t>(held.flags | 0x100u);
        return;
    }
    ctx.table[row].flags = static_cast<uint16_t>(ctx.table[row].flags & ~0x100u);
    const MnV3 before = mine_pos(ctx.table[row]);
    const bool settled = (ctx.table[row].state & mine_state::kSettled) != 0;
    MnV3 after = before;
    if (!settled) {
        MnV4 v = mh::pvar_vec(ctx.table, row, mine_field::kVelocity);
        // The position moves by the velocity from before this tick's gravity, which then takes
        // effect on the next move.
        for (size_t i = 0; i < 3; ++i) qz::at(after, i) += qz::at(v, i);
        const bool sinking = mine_i16(ctx, row, mine_field::kLanded) != 0;
        v[2] -= sinking ? kMineLandedGravity : kMineFlightGravity;
        mh::set_pvar_vec(ctx.table, row, mine_field::kVelocity, v);
        mine_set_pos(ctx.table[row], after);
        if (sinking) moby_ripple_try(ctx, row);
    }
    // The bob is taken off for this tick's work and put back at its end.
    const float frames = static_cast<float>(static_cast<int64_t>(ctx.frame) -
                                            mine_i32(ctx, row, mine_field::kBobStart) - 1);
    // The bob fades in over six frames from its start: one frame after it the factor is 0, four
    // frames after it 0.5, and from seven on 1.
    const float k = std::clamp(frames / 6.0f, 0.0f, 1.0f);
    const float lowering =
        0.4f + host::sin_f32(mine_f(ctx, row, mine_field::kBobAngle)) * mine_f(ctx, row, mine_field::kBobAmplitude) * k;
    ctx.table[row].position.z = mh::w(mh::f(ctx.table[row].position.z) - lowering);
    if (!settled) mine_collide(ctx, row, before, mine_pos(ctx.table[row]));
    // The bit is read again rather than taken from `settled`, since the collision just before may
    // have changed the state; a mine that settles there is then rested in this same tick.
    if ((ctx.table[row].state & mine_state::kSettled) != 0) mine_rest(ctx, row);
    mine_chase(ctx, row);
    // Wobble.
    float a = mine_f(ctx, row, mine_field::kWobbleA), b = mine_f(ctx, row, mine_field::kWobbleB);
    // Angle `a` sets how far the mine leans, up to 30 degrees, and `b` the side it leans to. They
    // advance at different rates, so the lean wanders instead of repeating a simple swing.
    ctx.table[row].rotation.x = mh::w(host::sin_f32(b) * host::sin_f32(a) * 0.5235988f);
    ctx.table[row].rotation.y = mh::w(host::cos_f32(b) * host::sin_f32(a) * 0.5235988f);
    mine_set_f(ctx, row, mine_field::kWobbleA, mine_wrap(a + 0.008726647f));
    mine_set_f(ctx, row, mine_field::kWobbleB, mine_wrap(b + 0.0049451f));
    if ((ctx.table[row].state & mine_state::kSettled) != 0) {
        const MnV3 now = mine_pos(ctx.table[row]);
        // A settled mine gets its velocity from how far it really moved, by riding, chasing or
        // being snapped to a floor. The lowering is added back because `before` was read with the
        // bob still in it.
        mh::set_pvar_vec(ctx.table, row, mine_field::kVelocity,
                         {now[0] - before[0], now[1] - before[1], now[2] + lowering - before[2], 0.0f});
    }
    // Arming.
    if ((ctx.table[row].state & mine_state::kArmed) == 0) {
        const int16_t delay = mine_i16(ctx, row, mine_field::kArmDelay);
        if (delay > 0) mine_set_i16(ctx, row, mine_field::kArmDelay, static_cast<int16_t>(delay - 1));
        // Tests the value read before the decrement, so a delay of 1 arms now, and so does the 0
        // that mine_rest writes.
        if (delay <= 1) {
            ctx.table[row].state = static_cast<uint8_t>(ctx.table[row].state | mine_state::kArmed);
            mine_set_i32(ctx, row, mine_field::kTarget, 0);
        }
    }
    mine_take_damage(ctx, row);
    // Runs in the very tick the mine is armed, and after damage, so a hit and a near target
    // together still lead to one blast.
    if ((ctx.table[row].state & mine_state::kArmed) != 0) mine_watch(ctx, row);
    // A mine pushed out by the limit of eight ends with its own small effect and skips
    // mine_explode, even if something set it off this tick.
    if (mine_i32(ctx, row, mine_field::kLayingOrder) < 0) {
        spawn_explosion_fx(ctx, kMineExpiryFx, 1.0f, 0.0f, row, ctx.table[row].position, -1);
        despawn_moby(ctx, row);
        return;
    }
    // Bobbing.
    float amp = mine_f(ctx, row, mine_field::kBobAmplitude);
    // Loses 1.2% per tick until it reaches 0.05 and holds there; an amplitude already below that
    // is left as it is.
    if (amp > 0.05f) amp = std::max(amp * 0.988f, 0.05f);
    mine_set_f(ctx, row, mine_field::kBobAmplitude, amp);
    // Six degrees per tick, so a full bob takes 60 ticks.
    const float angle = mine_wrap(mine_f(ctx, row, mine_field::kBobAngle) + 0.104719765f);
    mine_set_f(ctx, row, mine_field::kBobAngle, angle);
    // Uses the angle and amplitude just advanced, while the lowering used the old ones; the
    // difference is this tick's bob movement.
    ctx.table[row].position.z = mh::w(mh::f(ctx.table[row].position.z) + host::sin_f32(angle) * amp * k + 0.4f);
    // The one place that answers the requests to go off, placed after all the helpers so that
    // several triggers in a tick make a single blast.
    if (ctx.table[row].scene_state == 0) {
        moby_blob_shadow(ctx, kMineBodyRadius, row);
        return;
    }
    mine_explode(ctx, row);
}

// Lets the glove code throw a mine through its class interface; the work and its rules are those
// of mine_throw.
void GloveObjectClasses::mine_launch(MobyArray& mobys, uint64_t row, uint32_t& seed, const GlovePoint& start,
                                     const std::optional<GlovePoint>& carried) {
    mine_throw(mobys, row, seed, start, carried);
}

}  // namespace qz::game
