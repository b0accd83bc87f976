/*
 * Turns presses of the attack button into state entries and wrench throws. hero_attack_input gates
 * the tick, then sends item 8 to the ground or the air-and-chain rules and other items to their
 * own routine. Whether something was entered is read from hero.state_frames, compared before and
 * after, so the code relies on a state entry restarting that counter. The hover check runs last,
 * and only when the counter did not move.
 */
#include "qz-game/src/hero/attack_input.hpp"

#include <algorithm>

#include "core/src/checked.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/hero/step_helpers.hpp"
#include "qz-game/src/hero/wrench_table.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/src/hero/tick_view.hpp"

namespace qz::game {

using formats::ps2_float_to_int;

namespace {

using host_words::f;

using step_helpers::kShoulder;

using step_helpers::enter;
using step_helpers::held;
using step_helpers::pad_of;
using step_helpers::pressed;

// Ids outside these ranges, 24 or 28 for instance, pass the gates of hero_attack_input but start
// nothing. Item 8 is not listed because it is handled there directly.
bool item_with_routine(uint32_t id) {
    return (id >= 9 && id <= 23) || (id >= 25 && id <= 27) || id == 31 || id == 32 || id == 36;
}

// The combo's next swing: the Reradazozi swing in gravity mode 1.
void swing(HeroRecord& hero, const HeroFrameArgs& args) {
    enter(hero, args, hero.gravity_mode_request == 1 ? 112 : 19);
}

// In states 1 and 30 the shoulder button makes no difference: the age of the state decides between
// state 21 and a throw. In the other states the shoulder button chooses state 21 over the swing.
void ground_attack(HeroRecord& hero, const HeroFrameArgs& args) {
    if (!pressed(args, hero.attack_button_mask, 7) || !hero_wrench_model_ready(hero)) return;
    const bool shoulder = (held(args) & kShoulder) != 0;
    if (hero.state == 1 || hero.state == 30) {
        // The border matches the aimed test of hero_wrench_throw (state_frames > 20), so a throw
        // started from here is an aimed one: frame 20 still enters state 21, frame 21 throws.
        if (hero.state_frames < 21) {
            enter(hero, args, 21);
        } else {
            hero_wrench_throw_aim(hero, args);
        }
        return;
    }
    if (shoulder) {
        enter(hero, args, 21);
    } else {
        swing(hero, args);
    }
}

// Two rule sets in a row. The air states are tried first and return once they are 11 frames old,
// whether or not a press was found; what remains must be of the attack kind and follows the timing
// row of the current combo step.
void air_or_chain_attack(HeroRecord& hero, const HeroFrameArgs& args) {
    const uint32_t st = hero.state;
    const HeroAnimQuery q = args.anim().anim_query();
    bool air = st == 6 || st == 7 || st == 8 || st == 9 || st == 17 || st == 45;
    if (st == 11) {
        // State 11 counts as air for just the early part of its animation, below 20 in jump mode 3
        // and below 18 otherwise; a negative time does not count.
        const Ps2Float limit = hero.jump_mode == 3 ? f(20.000002f) : f(18.000002f);
        air = !q.time.negative() && q.time < limit;
    }
    if (st == 14) air = q.time < f(32.000004f);
    if (air && hero.state_frames >= 11) {
        const int32_t window = st == 11 || st == 14 ? 18 : 10;
        if (!pressed(args, hero.attack_button_mask, window)) return;
        // The height decides between the jump attack and a ground swing. At a ground distance of
        // 0.3, state 8 (limit 0.57) enters 19, while state 6 without the capsule hold (limit 0.1)
        // enters 20, unless the lock forbids it.
        const Ps2Float threshold = hero.jump_capsule_hold != 0 || st == 8 ? f(0.57f) : f(0.1f);
        if (hero.ground_distance > threshold) {
            if (!wrench_jump_attack_locked(hero)) enter(hero, args, 20);
        } else if (hero.pit_floor == 0) {
            enter(hero, args, 19);
        }
        return;
    }
    if (hero.state_kind != hero_kind::kAttack) return;
    // The combo step is clamped to 0..6 before it selects a row.
    const WrenchSwingRow& row = wrench_swing_row(std::clamp(hero.wrench_combo_step, 0, 6));
    const bool shoulder = (held(args) & kShoulder) != 0;
    // State 21 can restart itself, but only after 30 frames, with no sequence change under way and
    // with the shoulder button held. It is tested before chain_start, so cancel_start alone sets
    // its earliest time.
    if (st == 21 && hero.state_frames > 30 && q.target_seq == q.active_seq &&
        q.time > formats::ps2_int_to_float(row.cancel_start) && pressed(args, hero.attack_button_mask, 15) &&
        shoulder) {
        enter(hero, args, 21);
        return;
    }
    if (!(q.time > formats::ps2_int_to_float(row.chain_start))) return;
    // The press window widens by two for each whole animation frame past buffer_start. With
    // buffer_start 10, time 14.6 gives 28 - 20 = 8; the result is kept within 1..15.
    const int32_t n = std::clamp(strict_sub(strict_mul(ps2_float_to_int(q.time), 2), strict_mul(row.buffer_start, 2)),
                                 1, 15);
    if (!pressed(args, hero.attack_button_mask, n)) return;
    if (shoulder) {
        enter(hero, args, 21);
    } else {
        swing(hero, args);
    }
}

}  // namespace

// hero_wrench_throw_aim sets the mode to 10, so after a throw ground_attack ignores presses until
// the mode is 0 again.
bool hero_wrench_model_ready(const HeroRecord& hero) {
    return hero.held_item && hero.held_item->held_item_class == 71 && hero.held_item->held_item_mode == 0;
}

bool hero_attack_input(HeroRecord& hero, const HeroFrameArgs& args) {
    const int32_t before = hero.state_frames;
    // The exemption lifts attack_block alone. The tests for a body, a missing held item and the
    // item tag still apply, and failing one also skips the hover check.
    const bool exempt = hero.held_item_id == 36 || (hero.held_item_id == 8 && hero.gravity_mode_request == 1);
    if ((hero.attack_block != 0 && !exempt) || hero.active_body != 0 || !hero.held_item || hero.held_item_tag != 2)
        return false;
    const uint32_t kind = hero.state_kind;
    if (hero.held_item_id != 8) {
        if (item_with_routine(hero.held_item_id)) hero_item_attack_routine(hero, args, hero.held_item_id);
    } else if ((kind == hero_kind::kIdle || kind == hero_kind::kWalk ||
                (kind == hero_kind::kJump && hero.jump_landed_frames != 0)) &&
               hero.pit_floor == 0) {
        ground_attack(hero, args);
    } else {
        air_or_chain_attack(hero, args);
    }
    if (hero.state_frames == before) hero_thruster_hover_check(hero, args);
    return hero.state_frames < before;
}

// When the hover does not apply, its flag is cleared except in states 19, 21, 22 and 129. State
// 129 itself makes the check inapplicable, so without that exception a running hover would clear
// its own flag.
void hero_thruster_hover_check(HeroRecord& hero, const HeroFrameArgs& args) {
    const bool applies = hero.pack_channel_state == 2 && hero.pack_item == 3 && hero.state != 129 &&
                         hero.pack_busy == 0 && (hero.gravity_mode_request == 0 || hero.has_reradazozi == 0);
    if (!applies) {
        const uint32_t st = hero.state;
        if (st != 19 && st != 21 && st != 22 && st != 129) item_hover_flag_clear(hero);
        return;
    }
    // The countdown runs before the press is judged. A first press sets 30, so a second one counts
    // up to 29 calls later; on the 30th the counter reaches 0 and has expired.
    if (hero.hover_retrigger_frames != 0) hero.hover_retrigger_frames = strict_sub(hero.hover_retrigger_frames, 1);
    const bool expired = hero.hover_retrigger_frames == 0;
    const PadState* pad = pad_of(args);
    const bool r1_now = pad && (pad->buttons & pad::kR1) != 0 && (pad->pressed & pad::kR1) != 0;
    const uint32_t kind = hero.state_kind;
    bool tap = !expired && r1_now;
    if (kind == hero_kind::kFall || kind == hero_kind::kJump) tap = tap && hero.grounded_frames != 0;
    if (tap) enter(hero, args, 129);
    // Arming comes after the tap test, so a single press cannot serve as both halves of the double
    // tap.
    if (pad && (pad->pressed & pad::kR1) != 0 && hero.state != 129) hero.hover_retrigger_frames = 30;
}

// Changes nothing in the record. The unaimed branches set the direction only and leave heading and
// elevation at their initial values.
WrenchThrow hero_wrench_throw(const HeroRecord& hero, const HeroTickContext& ctx) {
    WrenchThrow t;
    // The view: the tick's look view, else the base frame.
    Ps2Vec eye = hero.position;
    Ps2Float view_heading = hero.base_angles.z;
    Ps2Float view_pitch = ps2::kZero;
    if (ctx.view) {
        const CameraEyeView v = ctx.view->camera_eye();
        eye = {v.eye[0], v.eye[1], v.eye[2], {}};
        view_heading = v.values[0];
        view_pitch = v.values[1];
    }
    t.from = eye;
    t.aimed = hero.state_frames > 20;
    if (t.aimed) {
        const formats::Ps2SinCos h = formats::ps2_sincos(view_heading);
        const formats::Ps2SinCos p = formats::ps2_sincos(view_pitch);
        const Ps2Float reach = f(10.0f);
        const Ps2Vec end{eye.x + reach * (h.cos * p.cos), eye.y + reach * (h.sin * p.cos), eye.z + reach * p.sin, {}};
        const CollisionResult hit =
            ctx.world ? hero_ray_query(*ctx.world, {eye.x, eye.y, eye.z}, {end.x, end.y, end.z}, 2) : CollisionResult{};
        const Ps2Vec target = hit.kind != kHitNone ? hit.point : end;
        // Angles are measured from the hero's position, not from the eye that cast the probe. On a
        // miss the heading comes from the view, but the elevation below still uses the probe's end
        // point.
        if (hit.kind != kHitNone) {
            t.heading = ps2_atan2(target.x - hero.position.x, target.y - hero.position.y);
        } else {
            t.heading = hero_wrap_angle(view_heading - f(0.12217305f));
        }
        const Ps2Float flat = formats::vec2_length(target.x - hero.position.x, target.y - hero.position.y);
        t.elevation = ps2_atan2(flat, target.z - hero.position.z);
        const formats::Ps2SinCos th = formats::ps2_sincos(t.heading);
        const formats::Ps2SinCos te = formats::ps2_sincos(t.elevation);
        // Rebuilt from the two angles instead of from the target, so the direction agrees with the
        // heading and elevation on a miss too.
        t.direction = {th.cos * te.cos, th.sin * te.cos, te.sin, {}};
    } else if (hero.has_reradazozi != 0 && hero.gravity_mode_request != 0) {
        const Ps2Vec& forward = hero.rotation_matrix[0];
        t.direction = {forward.x, forward.y, forward.z, {}};
    } else {
        const formats::Ps2SinCos y = formats::ps2_sincos(hero.base_angles.z);
        t.direction = {y.cos, y.sin, ps2::kZero, {}};
    }
    return t;
}

void hero_wrench_throw_aim(HeroRecord& hero, const HeroFrameArgs& args) {
    const WrenchThrow t = hero_wrench_throw(hero, args.ctx());
    if (!hero.held_item || hero.held_item->held_item_class != 71 || hero.held_item_tag != 2) return;
    if (t.aimed) {
        CommandRecord r;
        r.kind = 1;
        r.sound = 27;
        hero.command_records.push_back(r);
    }
    // The mode is not tested here; ground_attack has checked it through hero_wrench_model_ready
    // before calling.
    hero.held_item->held_item_mode = 10;
    wrench_throw_request(hero, t);
}

}  // namespace qz::game
