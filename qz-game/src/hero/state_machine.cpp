// The hero state machine: the one set-state operation with its refusals,
// history and per-state counters, and the per-group dispatch of the enter
// actions, the logic step and the motion step.
#include <algorithm>

#include "core/src/checked.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/physics/air_control.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/hero/wrench_table.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

using formats::ps2_flush_zero;
using formats::ps2_float_to_int;
using formats::ps2_to_ieee;

namespace {

// The states a falling or hurt hero with zero health may still enter; refused() turns down the
// others.
bool death_capable(uint32_t s) {
    switch (s) {
        case 6: case 61: case 71: case 87: case 98: case 106: case 119: case 123: case 124: case 127: case 128:
        case 130:
            return true;
        default:
            return false;
    }
}

// Step 1: whether the request is refused.
bool refused(const HeroRecord& hero, uint32_t new_state) {
    // Once the kind is death, only state 100 gets through. The next test works on the kind as
    // well: with health 0 in a fall, a request for 7 is refused while 61 passes.
    if (hero.state_kind == hero_kind::kDeath && new_state != 100) return true;
    if (hero.health == 0 && (hero.state_kind == hero_kind::kFall || hero.state_kind == hero_kind::kHurt) &&
        !death_capable(new_state))
        return true;
    return false;
}

// Values that change_head overwrites but the rest of the change still needs: the phase being left,
// which some enter actions take, and whether the item was stowed before the flags were cleared.
struct ChangeHead {
    uint32_t previous_phase = 0;
    bool was_stowed = false;
    bool skip_range_test = false;
};

// Steps 2 to 5.
ChangeHead change_head(HeroRecord& hero, const HeroFrameArgs& args, uint32_t new_state) {
    ChangeHead head;
    head.previous_phase = hero.state_phase;
    // The history shifts oldest first, or the older entry would be lost. With prev_state 2 and
    // state 7, a request for 19 leaves prev_prev_state 2, prev_state 7 and state 19. state_kind is
    // not written in this function, so the old kind still stands when the enter action begins.
    hero.prev_prev_state = hero.prev_state;
    hero.prev_prev_state_kind = hero.prev_state_kind;
    hero.prev_state_frames = hero.state_frames;
    hero.prev_state = hero.state;
    hero.prev_state_kind = hero.state_kind;
    hero.state = new_state;
    hero.state_phase = 0;

    head.was_stowed = hero.item_stowed != 0;
    hero.moby_flag_request = 0;
    hero.attack_block = 0;

    // With no active body the leftovers of the previous state are dropped here, before the enter
    // action runs, so that action can set them anew for its own state.
    if (hero.active_body == 0) {
        hero.motion_frozen = 0;
        hero.item_stowed = 0;
        hero.hide_request = 0;
        hero.hoverboard_flag = 0;
        hero.hologram_pulse_kind = 0;
        if (hero.afterimages_active == 1) {
            hero.afterimages.clear();
            hero.afterimages_active = 0;
        }
    } else if (hero.active_body == 3) {
        // Body 3 survives only into these states: 0, 1, 83 to 89 and 101 to 103. A request for 2,
        // for example, ends the body with the reason already stored in body_end_reason.
        const bool own = new_state == 0 || new_state == 1 || (new_state >= 83 && new_state <= 89) ||
                         (new_state >= 101 && new_state <= 103);
        if (own)
            head.skip_range_test = true;
        else
            hero_end_body(hero, args, hero.body_end_reason);
    }

    // Runs after the shift above, so prev_state is the state just being left.
    hero_leave_idle_pose(hero, args, hero.prev_state, new_state);
    hero.state_fx_code = 0;
    return head;
}

// Runs the enter action of the state's group. The state indexes HERO_STATES directly, so callers
// must keep it at 130 or below. In groups 3, 16 and 17 a state whose ported mark is not 1 has no
// action and answers Done, so its change still counts as made and the frame counters restart.
EnterOutcome group_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t s, bool start_anim,
                         uint32_t previous_phase) {
    const HeroStateInfo& info = HERO_STATES[s];
    switch (info.group) {
        case 0:
            if (s == 0) return hero_idle_enter(hero, args, start_anim);
            if (s == 3) return hero_stop_enter(hero, args, start_anim);
            return hero_crouch_enter(hero, args, start_anim);
        case 1: return hero_walk_enter(hero, args, s, start_anim);
        case 2: return hero_fall_enter(hero, args, s, start_anim);
        case 3: return info.ported == 1 ? hero_jump_enter(hero, args, s, start_anim, previous_phase) : EnterOutcome::Done;
        case 4:
            if (s == 32) {
                hero_attack_entry_common(hero, args);
                return hero_lunge_enter(hero, args, start_anim);
            }
            if (s == 33) return hero_rebound_enter(hero, args, start_anim);
            return hero_attack_enter(hero, args, s, start_anim);
        case 5: return hero_water_enter(hero, args, s, start_anim);
        case 6: return hero_ledge_enter(hero, args, s, start_anim, previous_phase);
        case 7: return hero_pack_enter(hero, args, s, start_anim, previous_phase);
        case 8: return grind_enter(hero, args, s, start_anim, previous_phase);
        case 9: return vivavezev_enter(hero, args, s, start_anim);
        case 10: return floor_surface_enter(hero, args, s, start_anim, previous_phase);
        case 11: return hero_hurt_enter(hero, args, s, start_anim, previous_phase);
        case 12: return hero_look_enter(hero, args, s, start_anim, previous_phase);
        case 13: return hero_item_stance_enter(hero, args, s, start_anim);
        case 14: return hero_bolt_crank_enter(hero, args);
        case 15: return hero_held_enter(hero, args, s, start_anim);
        case 16: return info.ported == 1 ? hero_body_enter(hero, args, s, start_anim, previous_phase) : EnterOutcome::Done;
        case 17: return info.ported == 1 ? board_enter(hero, args, s, start_anim, previous_phase) : EnterOutcome::Done;
        default: return EnterOutcome::Done;
    }
}

// Reads the kind and number of the state just entered, so it is meaningful only after the enter
// action has run.
bool is_water_state(const HeroRecord& hero) {
    const uint32_t k = hero.state_kind;
    const uint32_t s = hero.state;
    return k == hero_kind::kUnderwater || k == hero_kind::kSurfaceSwim || s == 106 || s == 117 || s == 118 || s == 130;
}

}  // namespace

// Makes the change in a fixed order: refusal, history and clearing, enter action, counters, then
// item and boots follow-ups. False means refused or aborted. After an abort nothing is rolled back
// here, although change_head has already run; the enter action puts the state back itself, as
// enter_refused does.
bool hero_set_state(HeroRecord& hero, const HeroFrameArgs& args, uint32_t new_state, bool start_anim) {
    if (refused(hero, new_state)) return false;
    const ChangeHead head = change_head(hero, args, new_state);

    EnterOutcome outcome = EnterOutcome::Done;
    if (new_state <= 130 || head.skip_range_test) {
        // A number above 130 has no table row, so it gets no enter action but still goes through
        // the counters and follow-ups below.
        if (new_state <= 130) outcome = group_enter(hero, args, new_state, start_anim, head.previous_phase);
    }
    if (outcome == EnterOutcome::Abort) return false;
    // Only Done restarts the counters; another outcome that is not Abort leaves them as the enter
    // action set them. kind_frames runs on through changes within one kind, which is why the kinds
    // are compared after the enter action.
    if (outcome == EnterOutcome::Done) {
        if (hero.state_kind != hero.prev_state_kind) hero.kind_frames = 0;
        hero.state_frames = 0;
        hero.phase_frames = 0;
        hero.anim_frames = 0;
    }
    // Compares with the value saved before the change, since change_head may itself have cleared
    // item_stowed. Going from stowed to not stowed asks for a redraw.
    if (head.was_stowed && hero.item_stowed == 0) hero.item_redraw_request = 1;

    // A pending boots item is rechecked once whatever holds the present boots has ended: item 28
    // waits until no gravity mode is requested, item 29 until the hero is not grinding, and with
    // no boots on it waits until he is out of the water states. Boots with another item number ask
    // for no recheck.
    const bool pending = hero.boots_pending_item != 0;
    const bool boots_on = hero.boots_channel_state != 0;
    if (boots_on && hero.boots_item == 28) {
        if (pending && hero.gravity_mode_request == 0) hero.boots_recheck = 1;
    } else if (boots_on && hero.boots_item == 29) {
        if (pending && hero.state_kind != hero_kind::kGrind) hero.boots_recheck = 1;
    } else if (!boots_on) {
        if (pending && !is_water_state(hero)) hero.boots_recheck = 1;
    }
    return true;
}

// Enters state 121 through the hurt group directly, passing the same refusal and history steps as
// hero_set_state. The outcome is not looked at, and the counter resets and boots checks of
// hero_set_state are not run.
void hero_pit_redirect(HeroRecord& hero, const HeroFrameArgs& args) {
    if (refused(hero, 121)) return;
    const ChangeHead head = change_head(hero, args, 121);
    hero_hurt_enter(hero, args, 121, true, head.previous_phase);
}

namespace {

// The inline step of states 19, 20 and 21.
void attack_step(HeroRecord& hero, const HeroFrameArgs& args) {
    const WrenchSwingRow& row = wrench_swing_row(hero.wrench_combo_step);
    HeroAnimServices& anim = args.anim();
    const HeroAnimQuery first = anim.anim_query();
    // State 20 fits its animation speed to the fall. Before the falling part it plays at 0.33; on
    // the ground it plays double until frame 26 and at normal speed after it.
    if (hero.state == 20) {
        const int32_t t = ps2_float_to_int(hero_fall_ticks(hero, args, Ps2Float::from_host(60.0f),
                                                           Ps2Float::from_host(0.036111109f), -ps2::kOne));
        const Ps2Float f26 = Ps2Float::from_host(26.0f);
        if (hero.jump_attack_falling.is_zero()) {
            hero.anim_speed = Ps2Float::from_host(0.33f);
        } else if (hero.airborne_frames == 0) {
            // The last frame before 26 and a tick count of zero are kept away from the computed
            // speed. At frame 25.5, for example, only half a frame remains, so the speed is simply
            // 1.
            hero.anim_speed = first.time < f26 ? ps2::kTwo : ps2::kOne;
        } else if (t == 0 || f26 - first.time <= ps2::kOne) {
            hero.anim_speed = ps2::kOne;
        } else {
            hero_anim_speed_from_motion(hero, f26, ps2_int_to_float(t), ps2::kHalf, -ps2::kOne, first);
            const Ps2Float three_quarters = Ps2Float::from_host(0.75f);
            // Close to the ground, at just under 0.7 or less, the computed speed may not drop
            // below 0.75.
            if (hero.ground_distance <= Ps2Float::from_bits(0x3F333332u) && hero.anim_speed < three_quarters)
                hero.anim_speed = three_quarters;
        }
    }
    const HeroAnimQuery second = anim.anim_query();
    const Ps2Float f = second.time;
    // The frame limits of the swing row count only while the target and active sequences agree;
    // during a change of sequence the time is not compared with them.
    const bool settled = second.target_seq == second.active_seq;
    if (f > ps2_int_to_float(row.cancel_start) && settled && !(hero.state == 21 && hero.gravity_mode_request != 0)) {
        // The look-back for a jump press grows by two frames for each animation frame past
        // buffer_start. With buffer_start 10 and time 14.6, the time truncates to 14 and the
        // window is (14 - 10) * 2 = 8 frames, so a press made a little early still cancels the
        // swing.
        const int32_t window = strict_mul(strict_sub(ps2_float_to_int(f), row.buffer_start), 2);
        if (args.ctx().pad && pad_history_any(*args.ctx().pad, pad::kCross, window)) {
            // With R1 or R2 held the crouch's own jump check decides first (a
            // flip, a pack jump or the plain jump).
            if ((args.ctx().pad->buttons & (pad::kR1 | pad::kR2)) != 0 && hero_crouch_jump(hero, args)) return;
            // With jumps blocked the press is ignored and control goes on to the end test below,
            // so the swing can still finish normally.
            if (hero.jump_block == 0) {
                hero_set_state(hero, args, 7, true);
                return;
            }
        }
    }
    if (settled && f > ps2_int_to_float(row.end)) {
        hero_set_state(hero, args, 0, false);
    } else if (hero.state == 21) {
        comet_strike_extra(hero, args);
    }
}

void rebound_step(HeroRecord& hero, const HeroFrameArgs& args) {
    if ((args.anim().anim_query().flags & anim_flag::kEnded) != 0) hero_set_state(hero, args, 0, true);
}

// Runs the logic step of the current group. States above 130 are turned away before the table is
// indexed. Groups 14 and 15 have no step here, nor have the group 4 states other than 19 to 21, 32
// and 33.
void logic_of_group(HeroRecord& hero, const HeroFrameArgs& args) {
    const uint32_t s = hero.state;
    if (s > 130) return;
    const HeroStateInfo& info = HERO_STATES[s];
    switch (info.group) {
        case 0:
            if (s == 0)
                hero_idle_logic(hero, args);
            else if (s == 3)
                hero_stop_logic(hero, args);
            else
                hero_crouch_logic(hero, args);
            break;
        case 1: hero_walk_state(hero, args); break;
        case 2: hero_fall_logic(hero, args); break;
        case 3:
            if (info.ported == 1) hero_jump_logic(hero, args);
            break;
        case 4:
            if (s >= 19 && s <= 21)
                attack_step(hero, args);
            else if (s == 32)
                dodovovi_step(hero, args);
            else if (s == 33)
                rebound_step(hero, args);
            break;
        case 5: hero_water_logic(hero, args); break;
        case 6: hero_ledge_logic(hero, args); break;
        case 7: pack_states_logic(hero, args); break;
        case 8: grind_logic(hero, args); break;
        case 9: vivavezev_step(hero, args); break;
        case 10: floor_surface_step(hero, args); break;
        case 11: hero_hurt_logic(hero, args); break;
        case 12: hero_look_logic(hero, args); break;
        case 13:
            if (s == 35)
                hero_glove_throw_logic(hero, args);
            else if (s >= 56 && s <= 58)
                dadudedurerevu_pose_logic(hero, args);
            break;
        case 16:
            if (info.ported == 1) hero_body_logic(hero, args);
            break;
        case 17:
            if (info.ported == 1) hero_board_logic(hero, args);
            break;
        default: break;
    }
}

}  // namespace

void hero_state_step(HeroRecord& hero, const HeroFrameArgs& args) {
    // Phase and sequence are sampled before any logic so the end of the function can tell whether
    // they changed. A change from phase 0 to phase 0 goes unseen there, which is why
    // hero_set_state resets the counters itself.
    const uint32_t phase = hero.state_phase;
    const uint8_t sequence = args.anim().anim_query().target_seq;
    // The checks run in order of priority and the first that acts ends the chain. Inside a lambda
    // their returns skip only the remaining checks, not the counter updates after it.
    [&] {
        if (hero_hit_reaction(hero, args)) return;
        // Only standing states 0 and 2 are sent to 61 from here; a hero whose health runs out in
        // another state goes on with that state's own logic.
        if (hero.health <= 0 && hero.state_kind != hero_kind::kDeath && (hero.state == 0 || hero.state == 2)) {
            hero_set_state(hero, args, 61, true);
            return;
        }
        if (hero_attack_input(hero, args)) return;
        if (hero_water_entry_check(hero, args)) return;
        if (hero_swim_check(hero, args)) return;
        // A pose held for at most five frames, with the stick at just under 0.7 or less, becomes
        // state 35. The pose fields are settled before the change so that the enter action already
        // sees the pose as over.
        if ((hero.state == 0 || hero.state == 2 || hero.state == 3) && hero.item_pose_active != 0 &&
            hero.hold_pose_frames <= 5 && hero.stick_magnitude <= Ps2Float::from_bits(0x3F333332u) &&
            hero.held_item_layer_mode == 0) {
            hero.item_pose_begin_request = 0;
            if (hero.state == 0 && hero.item_layers[0].state == 2) hero.idle_restart_request = 1;
            hero.item_pose_release = 0;
            hero.item_pose_active = 0;
            hero.item_layer_release = 2;
            hero_set_state(hero, args, 35, true);
            return;
        }
        const Ps2Float z = hero.position.z;
        const Ps2Float fall_out = args.ctx().level_value;
        // Below the level's height the hero goes to state 119, unless ground lies within 2 units
        // or body 2 is active. With a height of 10, z 9.5 and ground distance 3 he falls out.
        // Leaving 119 out of the test keeps it from being entered again each frame.
        if (!(z.is_zero() && fall_out.is_zero()) && z < fall_out &&
            hero.ground_distance > ps2::kTwo && hero.active_body != 2 && hero.state != 119) {
            hero_set_state(hero, args, 119, true);
            return;
        }
        logic_of_group(hero, args);
    }();
    if (hero.state_phase != phase) hero.phase_frames = 0;
    if (args.anim().anim_query().target_seq != sequence) hero.anim_frames = 0;
}

// State 106: the push velocity shortens by 1/900 a frame and the hero sinks
// toward 0.025 below, with breath bubbles on a random timer.
void hero_drowned_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    const float px = ps2_to_ieee(hero.push_velocity.x).to_host();
    const float py = ps2_to_ieee(hero.push_velocity.y).to_host();
    const float pz = ps2_to_ieee(hero.push_velocity.z).to_host();
    const float length = host::sqrt_f32(px * px + py * py + pz * pz);
    // A zero length is skipped because the scale divides by it, and the floor at 0 keeps the push
    // from turning round. A length of 0.01 becomes about 0.00889, so each component is scaled by
    // about 0.889.
    if (length > 0.0f) {
        const float shortened = std::max(length - 0.0011111111f, 0.0f);
        const float k = shortened / length;
        hero.push_velocity.x = ps2_flush_zero(Ps2Float::from_host(px * k));
        hero.push_velocity.y = ps2_flush_zero(Ps2Float::from_host(py * k));
        hero.push_velocity.z = ps2_flush_zero(Ps2Float::from_host(pz * k));
    }
    // Only x and y of this copy last; the sink speed replaces z at the end.
    hero.velocity = hero.push_velocity;

    // Zero means the timer is off. After a bubble at state frame 20 the next wait is 6 to 9
    // frames, and past frame 70 it is 10 to 20. From 40 to 70 no new wait is set, so the timer
    // stays at zero as far as this function goes.
    if (hero.drown_fx_timer != 0) {
        hero.drown_fx_timer = strict_sub(hero.drown_fx_timer, 1);
        if (hero.drown_fx_timer == 0) {
            hero_breath_bubble(hero, args.rng(), args.animation);
            const uint32_t r = rand_next(args.rng());
            if (hero.state_frames < 40)
                hero.drown_fx_timer = static_cast<int32_t>((r >> 16) & 3) + hero.state_frames / 5 + 2;
            else if (hero.state_frames > 70)
                hero.drown_fx_timer = static_cast<int32_t>(((r >> 16) & 0x7FFF) % 11) + 10;
        }
    }

    const Ps2Float raw = hero.drown_sink_speed;
    float sink = 0.0f;
    // PS2 floats have no infinity or NaN: exponent 255 is just a very large number. It is sorted
    // by sign first, because the same bits could be a NaN to the host's compare. Either way a
    // positive speed becomes 0.
    if (raw.exponent() == 255)
        sink = raw.negative() ? ps2_to_ieee(raw).to_host() : 0.0f;
    else
        sink = std::min(ps2_flush_zero(raw).to_host(), 0.0f);
    const float target = Ps2Float::from_bits(0xBCCCCCCEu).to_host();
    const float step = 0.00041666668f;
    // Moves one step at a time and lands exactly on the target once within a step, so it does not
    // swing around it. From 0 the way to -0.025 takes about 60 frames.
    if (sink > target + step)
        sink = sink - step;
    else if (sink < target - step)
        sink = sink + step;
    else
        sink = target;
    hero.drown_sink_speed = ps2_flush_zero(Ps2Float::from_host(sink));
    hero.velocity.z = hero.drown_sink_speed;
}

namespace {

// The motion handler of the current group; the second member says whether
// the table's bookkeeping follows.
bool motion_of_group(HeroRecord& hero, const HeroFrameArgs& args) {
    const uint32_t s = hero.state;
    const HeroStateInfo& info = HERO_STATES[s];
    switch (info.group) {
        case 0: hero_ground_move_step(hero, args); return true;
        case 1: hero_walk_motion(hero, args); return true;
        case 2: hero_fall_motion(hero, args); return true;
        case 3:
            if (info.ported != 1) return false;
            // State 18 needs its water exit step done before the common jump motion runs.
            if (s == 18) hero_water_exit_prestep(hero, args);
            return hero_jump_motion(hero, args);
        case 4:
            // States 21 and 32 pass on the answer of hero_attack_motion, while 19, 20 and 33 drop
            // it and report true.
            if (s == 21 || s == 32) return hero_attack_motion(hero, args);
            if (s == 19 || s == 20 || s == 33) {
                hero_attack_motion(hero, args);
                return true;
            }
            return false;
        case 5:
            if (s == 106) {
                hero_drowned_motion(hero, args);
                return true;
            }
            if (s >= 51 && s <= 55) {
                hero_water_motion(hero, args);
                return true;
            }
            return false;
        case 6: return hero_ledge_motion(hero, args);
        case 7: return pack_states_motion(hero, args);
        case 8: return grind_motion(hero, args);
        case 9: return vivavezev_motion(hero, args);
        case 10: return floor_surface_motion(hero, args);
        case 11: return hero_hurt_motion(hero, args);
        case 12: return hero_look_motion(hero, args);
        case 13:
            if (s == 35) return hero_glove_throw_motion(hero, args);
            if (s >= 56 && s <= 58) return dadudedurerevu_pose_motion(hero, args);
            return false;
        // Nothing moves in this group, but true still lets the counters be kept.
        case 14: return true;
        case 15:
            if (s == 29 || s == 31 || s == 114) {
                hero_ground_move_step(hero, args);
                return true;
            }
            // States 50 and 120 keep the velocity they have; 99 and 100 set it to zero.
            if (s == 50 || s == 120) return true;
            if (s == 99 || s == 100) {
                hero.velocity = {};
                return true;
            }
            return false;
        case 16: return info.ported == 1 && hero_body_motion(hero, args);
        case 17: return info.ported == 1 && board_motion(hero, args);
        default: return false;
    }
}

}  // namespace

// Runs the motion of the current state. When the group's handler answers false, the function
// returns before the counter resets and passes false on.
bool hero_motion_step(HeroRecord& hero, const HeroFrameArgs& args) {
    const uint32_t phase = hero.state_phase;
    const uint8_t sequence = args.anim().anim_query().target_seq;
    if (hero.state > 130) return false;
    if (HERO_STATES[hero.state].ported == 1) {
        hero_wading_fx(hero, args);
        // Tested again because the state indexes the table once more in motion_of_group and the
        // wading step is handed a hero it may change.
        if (hero.state > 130) return false;
    }
    if (!motion_of_group(hero, args)) return false;
    if (hero.state_phase != phase) hero.phase_frames = 0;
    if (args.anim().anim_query().target_seq != sequence) hero.anim_frames = 0;
    return true;
}

}  // namespace qz::game
