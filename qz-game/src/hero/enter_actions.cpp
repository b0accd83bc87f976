// The enter actions of the water, look and scripted-walk, item-stance, bolt
// crank and held groups, the lunge and rebound entries, and the routines the
// state machine runs on every change (the leave-idle notice, the end of a
// body, the body-aware idle entry, the attack aim).
#include <algorithm>

#include "core/src/checked.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/hero/sound_queue.hpp"
#include "qz-game/src/hero/step_helpers.hpp"
#include "qz-game/src/hero/wrench_table.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/src/hero/tick_view.hpp"

namespace qz::game {

using formats::ps2_float_to_int;
using formats::vec2_length;
using formats::vec3_length;

namespace {

using host_words::f;
using step_helpers::start;

uint8_t current_sequence(const HeroFrameArgs& args) { return args.anim().anim_query().target_seq; }

// A blend of -1, as the lunge passes, is stored as its bit pattern 0xFFFFFFFF, because the field
// is unsigned. The callers here pass the same start frame as for the hero's own animation, so that
// the held model and the hero stay in step.
void held_model_request(HeroRecord& hero, uint32_t start_frame, uint8_t sequence, int32_t blend) {
    hero.held_model_anim_request = 1;
    hero.held_model_anim_start_frame = start_frame;
    hero.held_model_anim_seq = sequence;
    hero.held_model_anim_blend = wrapping_cast<uint32_t>(blend);
}

// The held item is tested before its class is read, so empty hands give false.
bool wrench_model_held(const HeroRecord& hero) { return hero.held_item && hero.held_item->held_item_class == 71; }

// Sound 3 played now through the frame's player, or recorded for later.
void play_sound_now(HeroRecord& hero, const HeroFrameArgs& args) {
    // A record is pushed on both paths and its kind tells them apart: 3 when the player has
    // already been given the sound, 2 when there was no player and the sound is still to be made.
    CommandRecord r;
    r.sound = 3;
    if (args.sound) {
        args.sound->play(3, 0, args.rng());
        r.kind = 3;
    } else {
        r.kind = 2;
    }
    hero.command_records.push_back(r);
}

// Only x and y of the point are kept, so the height of the water has to come from elsewhere.
CommandRecord ripple(const Ps2Vec& p, float a, float b) {
    CommandRecord r;
    r.kind = 0;
    r.values = {p.x, p.y, f(a), f(b)};
    return r;
}

CommandRecord splash_record(uint8_t flag, uint16_t count) {
    CommandRecord r;
    r.kind = 1;
    r.flag = flag;
    r.sound = 3;
    r.count = count;
    return r;
}

CommandRecord delayed(uint16_t sound, uint16_t delay) {
    CommandRecord r;
    r.kind = 4;
    r.sound = sound;
    r.delay = delay;
    return r;
}

// There are three ways in. Rising from underwater gives a small fixed splash, falling in gives one
// sized by the fall, and a slow entry gives none. The splash cooldown is cleared first and is set
// to 75 only after a fall.
void tread_enter(HeroRecord& hero, const HeroFrameArgs& args) {
    hero.state_kind = hero_kind::kSurfaceSwim;
    hero.item_stowed = 1;
    hero.activity_code = 0;
    hero.splash_cooldown = 0;
    const Ps2Float dz = formats::ps2_to_ieee(hero.frame_displacement.z);
    const bool from_below = hero.prev_state_kind == hero_kind::kUnderwater;
    if (from_below) {
        hero_splash(hero, args.rng(), 3, 10, false);
        hero.command_records.push_back(splash_record(0, 10));
        hero.command_records.push_back(ripple(hero.position, 0.4f, 0.3f));
    } else if (dz < f(-0.0083333338f)) {
        // The splash grows with the drop of the last frame: 0.05 gives about 15, while 0.2 would
        // give 60 and is held at 40. The same count goes to the splash and to its record, so the
        // two must stay in agreement.
        int32_t n = ps2_float_to_int(formats::ps2_abs(dz) * f(300.0f));
        if (n > 40) n = 40;
        hero_splash(hero, args.rng(), 3, n, true);
        hero.command_records.push_back(splash_record(1, static_cast<uint16_t>(n)));
        hero.command_records.push_back(ripple(hero.position, 0.5f, -0.4f));
        hero.splash_cooldown = 75;
    }
    hero.surface_frames = 0;
    // The air timer picks the surfacing sounds: up to 2499 it is sound 8, from 2500 to 7499 sound
    // 7 at two delays, and from 7500 on nothing is queued.
    if (from_below) {
        if (hero.air_timer <= 2499) {
            hero.command_records.push_back(delayed(8, 30));
            hero.command_records.push_back(delayed(8, 30));
        } else if (hero.air_timer <= 7499) {
            hero.command_records.push_back(delayed(7, 27));
            hero.command_records.push_back(delayed(7, 40));
        }
    }
    // The bob starts with 0.37 of the vertical motion, and only the downward side is limited. A dz
    // of -0.2 gives -0.074, while -0.5 would give -0.185 and is held at about -0.117.
    hero.tread_bob_speed = native::out(std::max(native::in(dz) * 0.37f, -0.11666667f));
    hero.tread_water_level = hero.water_level;
    hero.tread_bob_phase = ps2::kZero;
    hero.tread_bob_depth = hero.position.z - hero.water_level + f(0.12f);
    const Ps2Vec& e = hero.effective_velocity;
    // The vertical part is dropped before the length is tested, so that a steep fall does not use
    // up the limit on the horizontal drift.
    hero.push_velocity = {e.x, e.y, ps2::kZero, e.w};
    const Ps2Float cap = f(0.091666669f);
    if (vec3_length(hero.push_velocity) > cap) hero.push_velocity = formats::vec3_set_length(hero.push_velocity, cap);
    hero.state_fx_code = 104;
}

}  // namespace

// The order of the tests is the priority. Another body uses sequence 0 whatever its health or
// floor, and a health of 1 wins over the slippery floor, so both together give 84 and not 110.
uint8_t hero_idle_sequence(const HeroRecord& hero) {
    if (hero.active_body != 0) return 0;
    if (hero.health == 1) return 84;
    if (hero.on_slippery_floor != 0) return 110;
    return 0;
}

// The begin request is dropped even when no pose is active, so a pose that was asked for but not
// yet begun is cancelled too. With an active pose, a layer 0 outside state 2 gets a release
// request. In state 2 the idle is restarted instead, and only if the hero is in state 0.
void hero_end_item_hold_pose(HeroRecord& hero) {
    hero.item_pose_begin_request = 0;
    if (hero.item_pose_active == 0) return;
    if (hero.item_layers[0].state != 2)
        hero.item_layer_release = 1;
    else if (hero.state == 0)
        hero.idle_restart_request = 1;
    hero.item_pose_release = 0;
    hero.item_pose_active = 0;
}

// The start_anim flag holds back the animation only; the state's fields are written either way. A
// state outside the group changes nothing and still returns Done.
EnterOutcome hero_water_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim) {
    switch (state) {
        case 51:
        case 53:
            hero.state_kind = hero_kind::kUnderwater;
            hero.activity_code = 11;
            hero.item_stowed = 1;
            hero.drown_sink_speed = ps2::kZero;
            // The sound and phase 1 belong to the passage through the surface. Going from 51 to 53
            // is already underwater, so it skips them.
            if (hero.prev_state_kind == hero_kind::kSurfaceSwim) {
                play_sound_now(hero, args);
                hero.state_phase = 1;
            }
            hero.dive_frames = state == 51 ? 45 : 60;
            hero.state_fx_code = 104;
            hero.underwater_counter = 0;
            if (start_anim) {
                if (state == 51)
                    start(hero, args, 12.0f, 59);
                else
                    start(hero, args, hero.prev_state == 51 ? 15.0f : 11.0f, 61);
            }
            break;
        case 52:
            hero.state_kind = hero_kind::kUnderwater;
            hero.activity_code = 11;
            hero.item_stowed = 1;
            // The motion at the moment of entry becomes the push velocity, so the hero keeps his
            // drift instead of stopping dead.
            hero.push_velocity = hero.effective_velocity;
            hero.state_fx_code = 104;
            if (start_anim) start(hero, args, hero.prev_state == 53 ? -2.0f : 35.0f, 60);
            break;
        case 54:
            hero.item_stowed = 1;
            hero.state_kind = hero_kind::kSurfaceSwim;
            hero.activity_code = 0;
            hero.drown_sink_speed = ps2::kZero;
            hero.surface_frames = 45;
            hero.state_fx_code = 104;
            if (start_anim) start(hero, args, 17.0f, 101);
            break;
        case 55:
            tread_enter(hero, args);
            if (start_anim) start(hero, args, 22.0f, 58);
            break;
        case 106:
            hero.state_kind = hero_kind::kDeath;
            hero.item_stowed = 1;
            hero.activity_code = 0;
            // Entering this state sets health to 0 by itself, so a caller need not have used up
            // the health first.
            hero.health = 0;
            hero.push_velocity = hero.effective_velocity;
            hero.attack_block = 1;
            if (start_anim) start(hero, args, 10.0f, 95);
            break;
        default:
            break;
    }
    return EnterOutcome::Done;
}

EnterOutcome hero_look_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim,
                             uint32_t previous_phase) {
    // The idle sequence depends on body, health and floor, so it is worked out once here for the
    // cases that return to a standing pose.
    const uint8_t idle = hero_idle_sequence(hero);
    const Ps2Vec& e = hero.effective_velocity;
    switch (state) {
        case 1:
            hero.activity_code = 4;
            hero.state_kind = hero_kind::kIdle;
            hero.look_stance_timer = 60;
            // A timer of -1 is left as it is; any other value is wound back to 60.
            if (hero.look_help_timer != -1) hero.look_help_timer = 60;
            // The sequence is compared first so that an idle already running is not started over,
            // which would make it jump. A pending pose release also holds the start back.
            if (hero.item_pose_release == 0 && start_anim && current_sequence(args) != idle)
                start(hero, args, 18.0f, idle);
            break;
        case 30:
            hero.activity_code = 81;
            hero.state_kind = hero_kind::kIdle;
            if (current_sequence(args) != idle) start(hero, args, 5.0f, idle);
            break;
        case 64:
            break;
        case 65:
            // Unlike states 1 and 30, this one restarts the idle even if it is already playing,
            // and it does not look at start_anim.
            start(hero, args, 9.0f, idle);
            break;
        case 101: {
            hero.state_kind = hero_kind::kWalk;
            hero.activity_code = 0;
            hero.ground_speed = vec2_length(e.x, e.y);
            hero.attack_block = 1;
            if (start_anim && hero.active_body == 0) {
                static constexpr int32_t kFrames[4] = {8, 0, 11, 16};
                // The previous phase picks both the sequence and the frame to start on: phase 0
                // gives sequence 3 at frame 8, phase 2 gives sequence 5 at frame 11. The mask
                // keeps the table read inside its four entries, but the sequence uses the phase
                // unmasked.
                start(hero, args, 8.0f, static_cast<uint8_t>(previous_phase + 3), kFrames[previous_phase & 3]);
            }
            break;
        }
        case 102: {
            hero.state_kind = hero_kind::kWalk;
            hero.activity_code = 0;
            // With a gravity mode set, the length of x and y is not used and the ground speed
            // starts from zero. The push velocity still takes the whole effective velocity.
            hero.ground_speed = hero.gravity_mode != 0 ? ps2::kZero : vec2_length(e.x, e.y);
            hero.push_velocity = hero.effective_velocity;
            if (start_anim) {
                const HeroAnimQuery q = args.anim().anim_query();
                // The running animation is read before the new one replaces it. Both ends are
                // excluded: sequence 4 at time 10 leads to sequence 5, while time 3 or 16 exactly
                // leads to 6.
                const bool mid_run = q.target_seq == 4 && f(3.0f) < q.time && q.time < f(16.0f);
                start(hero, args, 9.0f, mid_run ? 5 : 6, 4);
            }
            break;
        }
        case 103:
            hero.state_kind = hero_kind::kIdle;
            hero.activity_code = 0;
            hero.push_velocity = {};
            hero.state_fx_code = 104;
            if (start_anim) {
                // This does not use the shared idle choice: on a slippery floor with more than 1
                // health it starts sequence 0, not 110.
                if (hero.active_body == 0 && hero.health == 1)
                    start(hero, args, 18.0f, 84);
                else
                    start(hero, args, -1.0f, 0);
            }
            break;
        default:
            break;
    }
    return EnterOutcome::Done;
}

EnterOutcome hero_item_stance_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim) {
    if (state == 35) {
        hero_attack_entry_common(hero, args);
        if (start_anim) start(hero, args, 9.0f, 44, 7);
        // With a glove target the heading is settled here. While the valid flag stands,
        // hero_attack_aim returns at once and keeps this heading instead of searching for a
        // target.
        if (hero.held_item_id == 10 && hero.glove_target_set != 0) {
            hero.aim_heading_valid = 1;
            hero.aim_heading = ps2_atan2(hero.glove_target_point[0] - hero.position.x,
                                         hero.glove_target_point[1] - hero.position.y);
        }
    } else if (state >= 56 && state <= 58) {
        hero.state_kind = hero_kind::kPose;
        hero.activity_code = 0;
        // The three poses lie in a row, so 56, 57 and 58 give sequences 70, 71 and 72.
        if (start_anim) start(hero, args, 8.0f, static_cast<uint8_t>(state + 14));
    }
    return EnterOutcome::Done;
}

EnterOutcome hero_lunge_enter(HeroRecord& hero, const HeroFrameArgs& args, bool start_anim) {
    if (!hero.held_item) return EnterOutcome::Done;
    if (start_anim) {
        start(hero, args, -1.0f, 103, 4);
        held_model_request(hero, 4, 3, -1);
    }
    // The reach is 11 and the cone 50 degrees to each side. The negative vertical limit switches
    // the height test off.
    hero_attack_aim(hero, args.ctx(), f(11.0f), f(0.87266463f), f(-1.0f));
    return EnterOutcome::Done;
}

EnterOutcome hero_rebound_enter(HeroRecord& hero, const HeroFrameArgs& args, bool start_anim) {
    hero.state_kind = hero_kind::kRebound;
    hero.ground_speed = f(0.15f);
    hero.activity_code = 0;
    if (start_anim) {
        // Combo step 4 does not go through the swing table and counts as kind 2, which gives hero
        // sequence 41 and held model sequence 9.
        const uint8_t c = hero.wrench_combo_step == 4 ? 2
                                                      : wrapping_cast<uint8_t>(wrench_swing_row(hero.wrench_combo_step).kind);
        start(hero, args, 5.0f, static_cast<uint8_t>(c + 39), 5);
        if (hero.held_item_tag == 2 && wrench_model_held(hero)) held_model_request(hero, 5, static_cast<uint8_t>(c + 7), 5);
    }
    return EnterOutcome::Done;
}

// There is no start_anim here: the crank animation is started on each entry, and a held wrench
// model is started on the same frame 2.
EnterOutcome hero_bolt_crank_enter(HeroRecord& hero, const HeroFrameArgs& args) {
    hero.motion_frozen = 1;
    hero.item_stowed = 1;
    hero.state_kind = hero_kind::kHeld;
    start(hero, args, 8.0f, 68, 2);
    if (wrench_model_held(hero)) held_model_request(hero, 2, 11, 13);
    return EnterOutcome::Done;
}

EnterOutcome hero_held_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim) {
    const uint8_t idle = hero_idle_sequence(hero);
    switch (state) {
        case 29:
        case 114:
            hero.state_kind = hero_kind::kHeld;
            hero.attack_block = 1;
            hero.activity_code = 0;
            // This is the one difference between 114 and 29: the item pose is ended before the
            // idle starts.
            if (state == 114) hero_end_item_hold_pose(hero);
            start(hero, args, 10.0f, idle);
            break;
        case 31:
            hero.state_kind = hero_kind::kHeld;
            hero.activity_code = 0;
            start(hero, args, 10.0f, idle);
            break;
        case 50:
            hero.state_kind = hero_kind::kHeld;
            hero.activity_code = 0;
            hero.item_stowed = 1;
            hero.attack_block = 1;
            // Motion is stopped by the frozen flag here, while state 120 clears the velocity and
            // leaves the flag alone.
            hero.motion_frozen = 1;
            if (start_anim) start(hero, args, -1.0f, idle);
            break;
        case 99:
        case 100:
            hero.state_kind = hero_kind::kCutscene;
            hero.attack_block = 1;
            hero_end_item_hold_pose(hero);
            if (start_anim) start(hero, args, -1.0f, idle);
            break;
        case 120:
            hero.state_kind = hero_kind::kHeld;
            hero.activity_code = 0;
            hero.item_stowed = 1;
            hero.attack_block = 1;
            hero.velocity = {};
            if (start_anim) start(hero, args, -1.0f, 11);
            break;
        default:
            break;
    }
    return EnterOutcome::Done;
}

// The entry is passed on to the idle state that belongs to the active body, for instance 90 for
// body 2. A body number above 3 changes no state, which also keeps the table read in range.
EnterOutcome hero_body_enter_idle(HeroRecord& hero, const HeroFrameArgs& args) {
    static constexpr uint32_t kIdle[4] = {0, 67, 90, 83};
    if (hero.active_body <= 3) hero_set_state(hero, args, kIdle[hero.active_body], true);
    return EnterOutcome::KeepCounters;
}

// Abort tells the caller that the state being entered has been replaced by the slide, 47. The bits
// are the float just above 0x3C088889, about 0.00833, so the comparison amounts to being strictly
// greater than that value.
EnterOutcome hero_slippery_stop_check(HeroRecord& hero, const HeroFrameArgs& args) {
    if (hero.on_slippery_floor != 0 &&
        vec2_length(hero.push_velocity.x, hero.push_velocity.y) >= Ps2Float::from_bits(0x3C08888Au)) {
        hero_set_state(hero, args, 47, true);
        return EnterOutcome::Abort;
    }
    return EnterOutcome::Done;
}

// The vector is changed in place and keeps its direction; one within the limit is not touched.
void hero_set_push_velocity(Ps2Vec& v, Ps2Float limit) {
    if (vec3_length(v) > limit) v = formats::vec3_set_length(v, limit);
}

namespace {

// Gives the size of an angle between 0 and pi, whichever way it points. For example 3.5 becomes
// -2.783 and is returned as 2.783.
float fold(float a) {
    while (a > 3.14159265f) a -= 6.2831853f;
    while (a < -3.14159265f) a += 6.2831853f;
    return a < 0.0f ? -a : a;
}

}  // namespace

void hero_attack_aim(HeroRecord& hero, const HeroTickContext& ctx, Ps2Float range, Ps2Float cone, Ps2Float vertical) {
    // A heading settled earlier stands. Below, only the stick sets this flag, so an aim made
    // without the stick is worked out afresh on the next call.
    if (hero.aim_heading_valid != 0) return;
    bool stick = false;
    Ps2Float base = hero.rotation.z;
    // The stick heading has to be computed before target_heading is read as the base. Clearing the
    // target kind lets the search below choose anew.
    if (hero.stick_magnitude > ps2::kHalf) {
        hero_stick_heading(hero, ctx, ps2::kOne);
        hero.aim_heading_valid = 1;
        hero.aim_target_kind = 0;
        base = hero.target_heading;
        stick = true;
    }
    const float hx = native::in(hero.position.x), hy = native::in(hero.position.y);
    // In state 20 distances are measured from the ground under the hero and not from his own
    // height.
    const float hz = hero.state == 20 ? native::in(hero.ground_height) : native::in(hero.position.z);
    // The position is kept in two forms: native floats score the targets, console floats give the
    // final heading.
    const Ps2Float hero_x = formats::ps2_to_ieee(hero.position.x), hero_y = formats::ps2_to_ieee(hero.position.y);
    const float a = native::in(range), b = native::in(cone), c = native::in(vertical);
    Ps2Float heading = base;
    const TargetRecord* best = nullptr;
    if (ctx.view) {
        float best_score = 100000000.0f;
        for (const TargetRecord& t : ctx.view->targets()) {
            // Going by the test, a record whose collected field is zero is passed over.
            if (t.word == 0 || t.collected == 0) continue;
            const float dx = native::in(t.position[0]) - hx;
            const float dy = native::in(t.position[1]) - hy;
            const float dz = native::in(t.position[2]) - hz;
            const float d = fold(host::atan2_f32(dy, dx) - native::in(base));
            const float h = host::sqrt_f32(dx * dx + dy * dy);
            const float distance = host::sqrt_f32(h * h + dz * dz);
            // A cone or vertical limit of zero or less switches that test off. The range is tested
            // in every case, over the full 3D distance.
            if (b > 0.0f && d > b) continue;
            if (distance > a) continue;
            if (c > 0.0f && fold(host::atan2_f32(dz, h)) > c) continue;
            // The score is the distance times one plus the angle off the base heading, and the
            // lowest wins. A target 4 away straight ahead scores 4 and beats one 3 away at 0.5
            // radians, which scores 4.5. A nonzero class_range costs 7 more, so such a target has
            // to be much nearer to win. On a tie the earlier record is kept.
            float score = d * distance + distance;
            if (t.class_range != 0) score = score + 7.0f;
            if (score < best_score) {
                best_score = score;
                best = &t;
            }
        }
    }
    // Without the stick, a target kind left from before keeps its target, and the heading stays at
    // the hero's yaw.
    if (best && (stick || hero.aim_target_kind == 0)) {
        hero.aim_target_kind = 1;
        hero.aim_target_moby = best->row;
        heading = ps2_atan2(best->position[0] - hero_x, best->position[1] - hero_y);
    }
    hero.aim_heading = heading;
}

// Acts only on the step from state 0 to another state, in the hero's own body, with a pose that is
// both active and marked for release.
void hero_leave_idle_pose(HeroRecord& hero, const HeroFrameArgs& args, uint32_t previous, uint32_t next) {
    if (hero.active_body != 0 || hero.item_pose_active == 0 || hero.item_pose_release == 0 || next == 0 ||
        previous != 0)
        return;
    // Row 0 serves for an item without tag 2 and for an id that is zero or negative when read as
    // signed.
    const uint32_t k = hero.held_item_tag == 2 && static_cast<int32_t>(hero.held_item_id) > 0 ? hero.held_item_id : 0;
    if (k >= hero.item_pose_table.size()) return;
    int32_t v = hero.item_pose_table[k].layer_seq;
    // A value of -1 means there is nothing to blend; other negative values are treated as 0.
    if (v == -1) return;
    if (v < 0) v = 0;
    auto blend_out = [&](ItemLayer& layer, uint8_t kind) {
        // Each layer that is blended out takes a serial of its own, so two layers move the counter
        // by 2. A pending release is withdrawn, because the layer is being set up again right
        // here.
        hero.item_layer_serial = strict_add(hero.item_layer_serial, 1);
        hero.item_layer_release = 0;
        const HeroAnimQuery q = args.anim().anim_query();
        layer.weight = ps2::kZero;
        layer.phase = f(0.06666667f);
        layer.speed = ps2::kOne;
        layer.rate = f(0.06666667f);
        layer.serial = wrapping_cast<uint32_t>(hero.item_layer_serial);
        layer.joint_list = kind;
        layer.from_seq = q.to_frame;
        layer.to_seq = q.target_seq;
        layer.to_frame = wrapping_cast<uint8_t>(v);
        layer.state = 0;
    };
    // Only a layer in state 2 is taken over. The second layer must also belong to an item in layer
    // mode 2.
    if (hero.item_layers[0].state == 2) blend_out(hero.item_layers[0], 12);
    if (hero.held_item_layer_mode == 2 && hero.item_layers[1].state == 2) blend_out(hero.item_layers[1], 13);
}

void hero_reset_layer_bank(HeroRecord& hero) {
    for (JointSpring& s : hero.spring_bank) joint_spring_put_at_rest(s);
    // Only entries of kind 0 leave the list; the others stay active.
    std::erase_if(hero.spring_active_list, [](const SpringActiveEntry& e) { return e.kind == 0; });
}

void hero_end_body(HeroRecord& hero, const HeroFrameArgs& args, uint32_t reason) {
    // The handle is cleared once its removal is queued, so a second call cannot queue the same
    // moby again. An empty handle does nothing.
    auto remove = [&](std::optional<uint64_t>& handle) {
        if (!handle) return;
        hero.moby_commands.push_back(MobyRemoveCommand{*handle});
        handle.reset();
    };
    if (hero.active_body == 1) {
        // The body's health must be saved before the hero's own is put back, or it would be lost.
        // Both happen before the state change at the end, since the idle choice reads health.
        hero.zinko_health = hero.health;
        hero.health = hero.saved_hero_health;
        remove(hero.zinko_gear_moby);
        remove(hero.zinko_light_moby);
    }
    hero_reset_layer_bank(hero);
    for (JointSpring& s : hero.body_spring_bank) joint_spring_put_at_rest(s);
    hero.body_spring_active_list.clear();
    // This has to come before the state change below, because hero_idle_sequence and
    // hero_body_enter_idle choose by the active body.
    hero.active_body = 0;
    // The body moby gives up the flags that entering the body set on it.
    if (hero.body_moby) {
        hero.moby_commands.push_back(MobyFlagsCommand{*hero.body_moby, 0, 6});
        hero.body_moby.reset();
    }
    // This moby is removed outright, whereas the body moby above only has its flags changed and
    // its handle dropped.
    remove(hero.spawned_body_moby);
    hero_release_loop_slots(hero);
    hero.moby_commands.push_back(HeroMobyPlaceCommand{hero.position});
    hero.moby_commands.push_back(HeroMobyLinkCommand{0});
    args.anim().anim_set_override(0, 0, formats::MobyAnimState{}, 2, 0);
    args.anim().anim_clear_loop();
    // State 100 is left running when the reason is 2 or 6. In every other case the hero is sent to
    // state 0, so reason 2 in state 99 still ends there.
    if (!(hero.state == 100 && (reason == 2 || reason == 6))) hero_set_state(hero, args, 0, true);
}

}  // namespace qz::game
