/*
 * Runs four kinds of level moby, one tick at a time: a door that slides aside, a hatch that
 * swings, a plate that reacts to what stands on it, and a gun that turns towards listed targets
 * and fires. Each update first extends the moby's pvar block, then steps a state byte in its
 * record, keeping timers and links to other mobys in the pvars. Door and hatch share one test for
 * being open already (a body override or a marked spawn id) and one level byte that starts the
 * opening. The plate acts through its linked moby by changing that moby's state, and can pass a
 * press to a second plate through a pvar. Links are table indices, so they are range-checked
 * before they are followed.
 */
#include "qz-game/src/moby_update/classes/units/dodiv/doors.hpp"

#include <vector>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/gun_turret.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

using host_words::f;
namespace dsdoor = dodiv_slide_door_pvar;
namespace dht = dodiv_hatch_pvar;
namespace dpl = dodiv_plate_pvar;
namespace dgn = dodiv_gun_pvar;

// Used twice: as the full travel of the sliding door, and in dodiv_gun_aim as the distance from
// the gun's centre to where a shot starts. Changing it moves both.
constexpr Ps2Float kDodivDoorSlide = f(1.5f);
// 80 degrees in radians. The same amount is subtracted to open the hatch and added to close it, so
// the two must stay equal.
constexpr Ps2Float kDodivHatchSwing = f(1.3962634f);

int32_t dodiv_doors_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, at));
}
void dodiv_doors_set_i32(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, wrapping_cast<uint32_t>(v));
}
// Converts a frame count through the game's frame time factor, so that durations follow the frame
// rate. Code that starts a timer and code that divides by its span must pass the same count.
int32_t dodiv_doors_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
bool dodiv_doors_valid(const MobyArray& t, int32_t index) { return index >= 0 && uint64_t(index) < t.size(); }

// Open: a body other than the normal one, or the spawn id marked.
bool dodiv_doors_open(const ServicesContext& ctx, uint64_t row) {
    return hero_body_override(ctx) != 0 || moby_spawn_id_marked(ctx.game, ctx.table, row);
}
bool dodiv_doors_flag_set(const ServicesContext& ctx) {
    return ctx.game.level_bytes.size() > kDodivDoorOpenByte && at(ctx.game.level_bytes, kDodivDoorOpenByte) != 0;
}

// The heading turned half round, as a unit step in x and y.
formats::Ps2SinCos dodiv_slide_door_away(const MobyRecord& m) { return formats::ps2_sincos(m.rotation.z + ps2::kPi); }

// Works from the stored closed position rather than the current one, so repeated calls do not add
// up: 0 is closed, 1.5 fully aside. Height stays that of the closed position.
void dodiv_slide_door_place(MobyRecord& m, const Ps2Vec& closed, Ps2Float along) {
    const formats::Ps2SinCos d = dodiv_slide_door_away(m);
    m.position = {closed.x + along * d.cos, closed.y + along * d.sin, closed.z, closed.w};
}

// Undoes the update stop that state 0 of the door puts on the linked moby while the door is
// closed.
void dodiv_slide_door_release(MobyArray& t, int32_t linked) {
    if (dodiv_doors_valid(t, linked)) t[uint64_t(linked)].flags &= uint16_t(~moby_flag::kNoUpdate);
}

void dodiv_plate_colour(MobyRecord& m, uint8_t v) { m.colour[0] = m.colour[1] = m.colour[2] = v; }

// A running cooldown silences both events, so a plate that flickers between pressed and released
// is not heard again for 30 scaled frames. The countdown itself is in dodiv_plate_update.
void dodiv_plate_sounds(ServicesContext& ctx, uint64_t row, uint64_t linked, int32_t linked_sound) {
    if (dodiv_doors_i32(ctx.table, row, dpl::kCooldown) != 0) return;
    push_moby_event(ctx, linked_sound, 0, linked);
    push_moby_event(ctx, 0, 0, row);
    dodiv_doors_set_i32(ctx.table, row, dpl::kCooldown, dodiv_doors_frames(ctx, 30));
}

// The common press: a linked moby in state 1 or 2 goes to 3.
void dodiv_plate_press(ServicesContext& ctx, uint64_t row, uint64_t linked) {
    MobyRecord& l = ctx.table[linked];
    // Moving to 3 makes a held press harmless: on the next tick the state is no longer 1 or 2, so
    // neither the state nor the sounds are triggered again. The plate's bright colour is still set
    // on every pressed tick.
    if (l.state == 1 || l.state == 2) {
        l.state = 3;
        dodiv_plate_sounds(ctx, row, linked, 0);
    }
    dodiv_plate_colour(ctx.table[row], 127);
}

Ps2Float dodiv_gun_clamp(Ps2Float v, Ps2Float lo, Ps2Float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The first target slot holding a moby that is not removed.
int dodiv_gun_target(const MobyArray& t, uint64_t row) {
    const uint64_t slots[3] = {dgn::kTarget0, dgn::kTarget1, dgn::kTarget2};
    for (int k = 0; k < 3; ++k) {
        const int32_t n = dodiv_doors_i32(t, row, slots[k]);
        if (dodiv_doors_valid(t, n) && !moby_state::is_removed(t[uint64_t(n)].state)) return k;
    }
    return -1;
}

// Turns the gun one step and fires once it is lined up. The slot must hold a valid index, which
// dodiv_gun_target has checked just before.
void dodiv_gun_aim(ServicesContext& ctx, uint64_t row, uint64_t slot_at) {
    MobyArray& t = ctx.table;
    const uint64_t target = uint64_t(dodiv_doors_i32(t, row, slot_at));
    const Ps2Vec g = t[row].position;
    const Ps2Vec p = t[target].position;
    const Ps2Float dir = ps2_atan2(p.x - g.x, p.y - g.y);
    // The gun's stored heading points opposite to its line of fire, so half a turn is added here
    // and again when the heading is written back.
    Ps2Float a = angle_add_wrap(t[row].rotation.z, ps2::kPi);
    const Ps2Float e = wrap_angle_pi(dir - a);
    const Ps2Float rate = dodiv_gun_turn_rate(pvar_read_word(t, row, dgn::kRate), e);
    a = angle_add_wrap(a, rate);
    // The rate is kept for the next tick, since dodiv_gun_turn_rate builds the new rate from the
    // last one.
    pvar_write_f32(t, row, dgn::kRate, rate);
    // Fires when the heading, after this tick's turn, is within 2.5 degrees of the target.
    if (angle_diff_abs(a, dir) < f(0.04363323f)) {
        const formats::Ps2SinCos sa = formats::ps2_sincos(a);
        const Ps2Vec start{g.x + kDodivDoorSlide * sa.cos, g.y + kDodivDoorSlide * sa.sin, g.z, g.w};
        const Ps2Float dx = p.x - start.x, dy = p.y - start.y, dz = p.z - start.z;
        const formats::Ps2SinCos sh = formats::ps2_sincos(ps2_atan2(dx, dy));
        // Elevation is measured from the shot's start point, with horizontal distance as the first
        // argument and height as the second. Splitting the speed by the cosines and sines of both
        // angles keeps its length at 2/3 whatever the direction.
        const formats::Ps2SinCos se = formats::ps2_sincos(ps2_atan2(ps2_sqrt(dx * dx + dy * dy), dz));
        const Ps2Float speed = f(0.6666667f);
        const Ps2Vec v{speed * (se.cos * sh.cos), speed * (se.cos * sh.sin), speed * se.sin, ps2::kZero};
        spawn_shot1258(ctx, row, start, v, wrapping_cast<uint16_t>(dodiv_doors_frames(ctx, 30)));
        // Emptying the slot limits each target to one shot; the next tick moves on to the
        // following slot that still holds a standing moby.
        dodiv_doors_set_i32(t, row, slot_at, -1);
    }
    t[row].rotation.z = angle_add_wrap(a, ps2::kPi);
}

}  // namespace

// Gives the turn for one tick from the last rate and the remaining angle. From rest with an error
// of 0.0785, half of 0.157, the push is 0.5 and the rate becomes about 0.00022 radians.
Ps2Float dodiv_gun_turn_rate(Ps2Float rate, Ps2Float error) {
    const Ps2Float push = dodiv_gun_clamp(error / f(0.15707964f), -ps2::kOne, ps2::kOne);
    // The first term bleeds off a small share of the old rate, the second pushes towards the
    // target, at full strength from 9 degrees of error upwards.
    Ps2Float r = (rate - f(0.00087266474f) * rate) + f(0.00043633237f) * push;
    const Ps2Float most = f(0.013089971f);
    r = dodiv_gun_clamp(r, -most, most);
    const Ps2Float reach = formats::ps2_abs(error);
    // The turn may not exceed the remaining angle, so the gun cannot swing past its target: a rate
    // of 0.01 with 0.005 left is cut to 0.005. The cap above it is 0.75 degrees per tick.
    return dodiv_gun_clamp(r, -reach, reach);
}

bool dodiv_plate_pressed(ServicesContext& ctx, uint64_t row) {
    const Ps2Vec centre = ctx.table[row].position;
    const std::vector<uint64_t> near = collision_query_objects(ctx.table, ctx.game, ctx.classes, ctx.collision_world,
                                                               ps2::kOne, centre, 0, 1, row, std::nullopt);
    bool pressed = false;
    for (const uint64_t m : near) {
        if (m == row || m >= ctx.table.size()) continue;
        const Ps2Vec p = ctx.table[m].position;
        const CollisionResult hit =
            collision_segment_query(ctx, {p.x, p.y, p.z + f(0.5f), p.w}, {p.x, p.y, f(0.01f), p.w}, 2, 1, m);
        // Being near is not enough: the segment cast down through the moby must strike this very
        // plate.
        if (hit.kind != kHitMoby || hit.moby_index != row) continue;
        // The struck point must lie within 0.1 of the moby's own height, so one that is jumping or
        // hovering above the plate does not press it.
        if (formats::ps2_abs(hit.point.z - p.z) > f(0.1f)) continue;
        if (ctx.table[m].class_id == kDodivPlateIgnoredClass) continue;
        pressed = true;
    }
    return pressed;
}

void dodiv_slide_door_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, dsdoor::kBlock);
    const bool open = dodiv_doors_open(ctx, row);
    const int32_t linked = dodiv_doors_i32(t, row, dsdoor::kLinked);
    switch (t[row].state) {
    case 0:
        t[row].activation_distance = 255;
        // State 3 puts the door back at its closed position before returning here, so this saves
        // the closed place again and not the open one.
        pvar_write_vec4(t, row, dsdoor::kClosed, t[row].position);
        if (!open) {
            if (linked > 0 && uint64_t(linked) < t.size()) t[uint64_t(linked)].flags |= moby_flag::kNoUpdate;
            t[row].state = 1;
        } else {
            dodiv_slide_door_place(t[row], pvar_read_vec4(t, row, dsdoor::kClosed), kDodivDoorSlide);
            t[row].state = 3;
        }
        break;
    case 1:
        if (open) {
            t[row].position = pvar_read_vec4(t, row, dsdoor::kClosed);
            dodiv_slide_door_release(t, linked);
            t[row].state = 3;
        } else if (dodiv_doors_flag_set(ctx)) {
            dodiv_slide_door_release(t, linked);
            moby_mark_destroyed(ctx, row);
            const int32_t word = dodiv_doors_i32(t, row, dsdoor::kFlagWord);
            if (word > 0) push_flag_event(ctx, word);
            // This 90 must match the span in state 2, or the slide would start with a jump.
            dodiv_doors_set_i32(t, row, dsdoor::kTimer, dodiv_doors_frames(ctx, 90));
            t[row].state = 2;
        }
        break;
    case 2: {
        const int32_t span = dodiv_doors_frames(ctx, 90);
        const int32_t timer = dodiv_doors_i32(t, row, dsdoor::kTimer);
        // With a span of 90, a timer of 90 gives 0, 45 gives 0.75, and the last step at timer 1
        // gives about 1.483.
        const Ps2Float along =
            ps2_int_to_float(wrapping_cast<int32_t>(int64_t(span) - int64_t(timer))) * kDodivDoorSlide / ps2_int_to_float(span);
        dodiv_slide_door_place(t[row], pvar_read_vec4(t, row, dsdoor::kClosed), along);
        if (timer >= 2) {
            dodiv_doors_set_i32(t, row, dsdoor::kTimer, timer - 1);
        } else {
            dodiv_doors_set_i32(t, row, dsdoor::kTimer, 0);
            t[row].state = 3;
        }
        break;
    }
    case 3:
        // Leaves the open state once neither reason for being open holds. The position is restored
        // first because state 0 records whatever it finds.
        if (hero_body_override(ctx) == 0 && !moby_spawn_id_marked(ctx.game, t, row)) {
            t[row].position = pvar_read_vec4(t, row, dsdoor::kClosed);
            t[row].state = 0;
        }
        break;
    default:
        break;
    }
}

void dodiv_hatch_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, dht::kBlock);
    const bool open = dodiv_doors_open(ctx, row);
    MobyRecord& m = t[row];
    switch (m.state) {
    case 0:
        m.activation_distance = 255;
        if (open) {
            m.rotation.y = wrap_angle_pi(m.rotation.y - kDodivHatchSwing);
            m.state = 3;
        } else {
            pvar_write_f32(t, row, dht::kClosedPitch, m.rotation.y);
            m.state = 1;
        }
        break;
    case 1: {
        if (open) {
            m.rotation.y = wrap_angle_pi(m.rotation.y - kDodivHatchSwing);
            m.state = 3;
            break;
        }
        const bool inside = hero_in_cuboid(ctx, dodiv_doors_i32(t, row, dht::kCuboid));
        if (!inside && !dodiv_doors_flag_set(ctx)) break;
        // Both pvars must be at least 1, otherwise the hatch stays shut even with the hero inside
        // the cuboid or the level byte set.
        if (dodiv_doors_i32(t, row, dht::kEnable) < 1 || dodiv_doors_i32(t, row, dht::kFlagWord) < 1) break;
        moby_mark_destroyed(ctx, row);
        // Opening through the level byte alone raises no flag event; the hero has to be inside.
        if (inside) push_flag_event(ctx, dodiv_doors_i32(t, row, dht::kFlagWord));
        dodiv_doors_set_i32(t, row, dht::kTimer, dodiv_doors_frames(ctx, 90));
        t[row].state = 2;
        break;
    }
    case 2: {
        // One ninetieth of the swing, about 0.0155 radians, at 90 frames. The turn is applied
        // before the timer is tested, so a timer of 90 gives exactly 90 steps and the whole 80
        // degrees.
        const Ps2Float step = -kDodivHatchSwing / ps2_int_to_float(dodiv_doors_frames(ctx, 90));
        m.rotation.y = wrap_angle_pi(m.rotation.y + step);
        const int32_t timer = dodiv_doors_i32(t, row, dht::kTimer);
        if (timer > 1) {
            dodiv_doors_set_i32(t, row, dht::kTimer, timer - 1);
        } else {
            dodiv_doors_set_i32(t, row, dht::kTimer, 0);
            t[row].state = 3;
        }
        break;
    }
    case 3:
        if (hero_body_override(ctx) == 0 && !moby_spawn_id_marked(ctx.game, t, row)) {
            // Reverses the swing relative to the current pitch, so state 0 starts from the closed
            // angle again.
            m.rotation.y = wrap_angle_pi(m.rotation.y + kDodivHatchSwing);
            m.state = 0;
        }
        break;
    default:
        break;
    }
}

void dodiv_plate_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, dpl::kBlock);
    const int32_t linked = dodiv_doors_i32(t, row, dpl::kLinked);
    // Without a valid linked moby the plate just goes dark; presses are not looked for and the
    // cooldown stands still.
    if (!dodiv_doors_valid(t, linked)) {
        dodiv_plate_colour(t[row], 8);
        return;
    }
    const uint64_t l = uint64_t(linked);
    const bool pressed = dodiv_plate_pressed(ctx, row);
    const int32_t cooldown = dodiv_doors_i32(t, row, dpl::kCooldown);
    if (cooldown > 0) dodiv_doors_set_i32(t, row, dpl::kCooldown, cooldown - 1);
    // A group state of 255 counts as a lasting press, with nobody on the plate.
    const bool active =
        group_state_lookup(ctx, wrapping_cast<uint32_t>(ctx.game.current_level), t[row].respawn_group) == 255 || pressed;
    if (active) {
        const int32_t chained = dodiv_doors_i32(t, row, dpl::kChained);
        if (dodiv_doors_valid(t, chained)) {
            // The chained plate may not have run its own update yet, so its block is extended
            // before its pvar is written.
            pvar_extend(t, uint64_t(chained), dpl::kBlock);
            dodiv_doors_set_i32(t, uint64_t(chained), dpl::kChainPressed, 1);
        } else {
            dodiv_doors_set_i32(t, row, dpl::kChainPressed, 0);
        }
        dodiv_plate_press(ctx, row, l);
        return;
    }
    if (dodiv_doors_i32(t, row, dpl::kChainPressed) == 0) {
        // On release a linked moby in state 4 goes back to 1; in other states it is left alone. A
        // running cooldown mutes the sounds but does not stop the change.
        if (t[l].state == 4) {
            t[l].state = 1;
            dodiv_plate_sounds(ctx, row, l, 1);
        }
        dodiv_plate_colour(t[row], 8);
        return;
    }
    // A passed-on press lasts for one update, so the other plate has to renew it each tick. It is
    // not handed further, because this path never writes to a chained plate.
    dodiv_doors_set_i32(t, row, dpl::kChainPressed, 0);
    dodiv_plate_press(ctx, row, l);
}

void dodiv_gun_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, dgn::kBlock);
    // State 1 has no case here: the gun rests until something outside this function moves it to 2.
    switch (t[row].state) {
    case 0:
        if (moby_spawn_id_marked(ctx.game, t, row)) {
            t[row].state = 3;
        } else if (dodiv_doors_i32(t, row, dgn::kTarget0) == -1) {
            despawn_moby(ctx, row);
        } else {
            pvar_write_f32(t, row, dgn::kRate, ps2::kZero);
            t[row].state = 1;
        }
        break;
    case 2: {
        if (moby_spawn_id_marked(ctx.game, t, row)) {
            t[row].state = 3;
            break;
        }
        const int k = dodiv_gun_target(t, row);
        // With no target left the gun finishes, and the moby in the wake slot is set to state 1.
        // Clearing that slot keeps this from happening twice.
        if (k < 0) {
            t[row].state = 3;
            const int32_t wake = dodiv_doors_i32(t, row, dgn::kWake);
            if (dodiv_doors_valid(t, wake)) {
                t[uint64_t(wake)].state = 1;
                dodiv_doors_set_i32(t, row, dgn::kWake, -1);
            }
        } else {
            // Relies on the three target slots lying 4 bytes apart, in the order dodiv_gun_target
            // tries them.
            dodiv_gun_aim(ctx, row, dgn::kTarget0 + 4 * uint64_t(k));
        }
        const int32_t alert = dodiv_doors_i32(t, row, dgn::kAlertOnce);
        if (dodiv_doors_valid(t, alert)) {
            t[uint64_t(alert)].scene_state = 1;
            dodiv_doors_set_i32(t, row, dgn::kAlertOnce, -1);
        }
        break;
    }
    case 3: {
        // Removes at most one of the first two targets per tick, since the break ends the loop.
        // Targets can still stand here when a marked spawn id, rather than an empty list, led to
        // this state; slots already fired at hold -1 and are passed over.
        for (const uint64_t at : {dgn::kTarget0, dgn::kTarget1}) {
            const int32_t n = dodiv_doors_i32(t, row, at);
            if (dodiv_doors_valid(t, n) && t[uint64_t(n)].state < moby_state::kRemovedStatic) {
                despawn_moby(ctx, uint64_t(n));
                break;
            }
        }
        moby_mark_destroyed(ctx, row);
        break;
    }
    default:
        break;
    }
}

}  // namespace qz::game
