// The standing hero: the idle state with its exits, idle sequence and
// fidgets, the back item's fidgets, the look stances, the fidget states and
// the scripted walk to a point; the shared jump test.
#include "qz-game/src/hero/idle/idle.hpp"

#include <algorithm>

#include <array>
#include <optional>

#include "core/src/checked.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/idle/back_item_poses.hpp"
#include "qz-game/src/hero/physics/air_control.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/hero/step_helpers.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

using formats::ps2_abs;
using formats::vec2_length;

// The row index is also the slot in hero.fidget_cooldown, and idle_fidgets has special conditions
// for rows 3 and 4, so reordering rows changes behaviour. The candidate and rate arrays there are
// sized for these five rows.
const std::array<IdleFidget, 5> IDLE_FIDGETS = {{
    {-1, 10.0f, 5.5f, 1, 0},
    {-1, 10.0f, 5.5f, 2, 0},
    {-1, 0.0f, 8.0f, 99, 1},
    {-1, 8.0f, 5.0f, 83, 0},
    {-1, 4.0f, 2.5f, 90, 0},
}};

namespace {

using host_words::f;
using step_helpers::start;

using step_helpers::held;
using step_helpers::pad_of;
using step_helpers::pressed;

// The age (0 = newest) of the newest of the newest m history entries that
// holds a bit of the mask.
std::optional<int32_t> newest_press(const PadState& pad, uint32_t mask, int32_t n) {
    // frames_seen caps the search, so early on no slot is read that has not been filled yet.
    const int32_t count = static_cast<int32_t>(pad.frames_seen);
    const int32_t m = count < n ? count : n;
    // ring_pos is one past the newest entry. With ring_pos 0, d starts at -1; the C++ remainder
    // stays -1, and adding kHistory gives the last slot.
    int32_t d = int32_t{pad.ring_pos} - 1;
    for (int32_t age = 0; age < m; ++age, --d) {
        int32_t slot = d % pad::kHistory;
        if (slot < 0) slot += pad::kHistory;
        if ((at(pad.pressed_history, static_cast<size_t>(slot)) & mask) != 0) return age;
    }
    return std::nullopt;
}

// Wrapping before taking the absolute value gives the shortest angular distance from zero,
// whichever side the angle is on.
Ps2Float folded(Ps2Float a) { return ps2_abs(hero_wrap_angle(a)); }

// Whether the stick points sideways or back against the facing.
bool stick_sideways_or_back(const HeroRecord& hero) {
    // Tests three sectors centred on straight back and on each side, reaching 45 degrees either
    // way. A stick 60 degrees off the facing is 30 from the side and counts; one 30 degrees off is
    // 60 from the side and does not.
    const Ps2Float d = hero_wrap_angle(hero.target_heading - hero.rotation.z);
    const Ps2Float quarter = Ps2Float::from_bits(0x3F490FDBu);
    const Ps2Float half_pi = ps2::kHalfPi;
    return folded(d - ps2::kPi) < quarter || folded(d + half_pi) < quarter || folded(d - half_pi) < quarter;
}

constexpr uint32_t kDirectionPresses = 0x1F000;

// The caller must have checked hero.back_item, which is dereferenced here. Part A needs an entry
// for its class id, while part B plays straight from the class.
void play_back_part(HeroRecord& hero, bool part_a, uint8_t sequence, int32_t blend) {
    BackItem& item = *hero.back_item;
    const BackItemClass* cls = item.back_item_class.get();
    if (!cls) return;
    if (part_a) {
        if (const BackItemEntry* e = cls->find(item.back_item_class_id))
            formats::anim_play(item.part_a.anim, e->sequences, sequence, 0, blend, &item.part_a.snapshot);
    } else {
        formats::anim_play(item.part_b.anim, cls->second_set, sequence, 0, blend, &item.part_b.snapshot);
    }
}

bool holding_dezuz(const HeroRecord& hero) { return hero.held_item_tag == 2 && hero.held_item_id == 27; }

// Starts at most one fidget per call. The eligible rows are collected first, then a single draw
// decides both whether a fidget happens and which one it is.
void idle_fidgets(HeroRecord& hero, const HeroFrameArgs& args, const HeroAnimQuery& q) {
    if (hero.fidget_pause != 0) return;
    auto pick = [&](size_t i) {
        const IdleFidget& e = IDLE_FIDGETS[i];
        hero.last_fidget = static_cast<uint32_t>(i);
        hero.fidget_pause = 120;
        // Cooldowns are given in seconds and stored as frames at 60 per second, so 5.5 becomes
        // 330.
        hero.fidget_cooldown[i] = saturating_cast<uint32_t>(e.cooldown * 60.0f);
        if (e.as_state == 1)
            hero_set_state(hero, args, 64, true);
        else
            start(hero, args, 12.0f, e.sequence);
    };
    // At health 1 only row 4 can play, with a chance of 0.33 each time it is tried at the end of a
    // sequence. The return keeps the weighted choice below out of this case.
    if (hero.health == 1) {
        if ((q.flags & anim_flag::kEnded) != 0 && hero.fidget_cooldown[4] == 0) {
            const Ps2Float r = ps2_rand_float(args.rng(), ps2::kZero, ps2::kOne);
            if (r < f(0.33f)) pick(4);
        }
        return;
    }
    const int64_t in_hand = hero.held_item_tag == 2 ? int64_t{hero.held_item_id} : -1;
    std::array<size_t, 5> candidates{};
    size_t count = 0;
    for (size_t i = 0; i < IDLE_FIDGETS.size(); ++i) {
        const IdleFidget& e = IDLE_FIDGETS[i];
        // Skipping a zero period also protects the division below. Any other period must be at
        // least 1/60 so that it does not truncate to zero frames.
        if (hero.fidget_cooldown[i] != 0 || e.period == 0.0f) continue;
        if (e.item != -1 && e.item != in_hand) continue;
        // Rows that switch state are dropped while ground_hit_kind is set; rows that only play a
        // sequence stay eligible.
        if (hero.ground_hit_kind != 0 && e.as_state != 0) continue;
        if (i == 4 && !(hero.health < 2 && hero.state_frames < 51 && hero.prev_state_kind == 1)) continue;
        if (i == 3) {
            if (hero.level != 12 || in_hand == 23) continue;
            // Row 3 also needs nothing hit within 8 units straight above the head. The query comes
            // last, so it runs only once the level and item tests have passed.
            const Ps2Vec above{hero.head_point.x, hero.head_point.y, hero.head_point.z + f(8.0f), hero.head_point.w};
            if (hero_segment_query(args.ctx(), hero.head_point, above, 2).kind != kHitNone) continue;
        }
        at(candidates, count++) = i;
    }
    if (count == 0) return;
    // Each row's chance per call is one over its period in frames: a period of 10 gives 600 frames
    // and a rate of 1/600. Two such rows together give a sum of 1/300.
    std::array<float, 5> rates{};
    float sum = 0.0f;
    for (size_t k = 0; k < count; ++k) {
        const int32_t frames = saturating_cast<int32_t>(IDLE_FIDGETS[candidates[k]].period * 60.0f);
        rates[k] = 1.0f / static_cast<float>(frames);
        sum = sum + rates[k];
    }
    const float r = ps2_rand_float(args.rng(), ps2::kZero, ps2::kOne).to_host();
    // Most draws end here, since the sum of the rates is the chance that any fidget starts.
    if (r >= sum) return;
    // Peels the rates off from the top of the sum. With two rates of 1/600, r = 0.002 exceeds the
    // remaining 0.00167 and picks the first; r = 0.001 does not, and picks the second. The last
    // candidate is the default because r = 0 is never greater than the remainder.
    float total = sum;
    size_t chosen = candidates[count - 1];
    for (size_t k = 0; k < count; ++k) {
        total = total - rates[k];
        if (r > total) {
            chosen = candidates[k];
            break;
        }
    }
    pick(chosen);
}

}  // namespace

// The target sequence is queried after the state change, so an idle that is already the target is
// not started again.
void hero_leave_look(HeroRecord& hero, const HeroFrameArgs& args) {
    hero_set_state(hero, args, 0, false);
    const uint8_t idle = hero_idle_sequence(hero);
    if (args.anim().anim_query().target_seq != idle) start(hero, args, 8.0f, idle);
}

// The look and sway fields are reset before any early return, so they are fresh even when the
// entry aborts or another body takes over. On Abort the idle sequence is not started and
// state_fx_code is left unset here.
EnterOutcome hero_idle_enter(HeroRecord& hero, const HeroFrameArgs& args, bool start_anim) {
    hero.state_kind = hero_kind::kIdle;
    hero.activity_code = 0;
    hero.look_timer = ps2_rand_range(args.rng(), 50, 100);
    for (auto& pair : hero.idle_sway.pairs) pair = {};
    hero.idle_look[0] = ps2::kZero;
    hero.idle_look[1] = ps2::kZero;
    if (hero.active_body != 0) return hero_body_enter_idle(hero, args);
    hero.push_velocity = hero.effective_velocity;
    if (hero_slippery_stop_check(hero, args) == EnterOutcome::Abort) return EnterOutcome::Abort;
    // The redirect picks what happens next, so Abort tells the caller that idle was not completed.
    if (hero_pit_pending(hero)) {
        hero_pit_redirect(hero, args);
        return EnterOutcome::Abort;
    }
    hero.state_fx_code = 104;
    if (start_anim) {
        if (hero.health == 1)
            start(hero, args, 18.0f, 84);
        else
            start(hero, args, -1.0f, 0);
    }
    return EnterOutcome::Done;
}

// Acts only once the animation has settled, with active and target sequence equal, on a released
// pose that is not blocked. If the hand still holds the pose's item, it moves to that item's hold
// sequence; otherwise it drops the pose.
void hero_item_pose_refresh(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroAnimQuery q = args.anim().anim_query();
    if (hero.item_pose_active == 0 || q.active_seq != q.target_seq || hero.item_pose_release == 0 ||
        hero.item_pose_blocked != 0)
        return;
    const int64_t hand = hero.held_item_tag == 2 ? int64_t{hero.held_item_id} : -1;
    if (hand == hero.item_pose_item) {
        // Without an item in hand the value is -1, which reads table row 0. An id beyond the table
        // gives sequence -1, which is stored but not started.
        const size_t id = hand < 0 ? 0 : static_cast<size_t>(hand);
        const int32_t seq = id < hero.item_pose_table.size() ? hero.item_pose_table[id].hold_seq : -1;
        if (seq == int32_t{q.target_seq}) return;
        if (hero.item_layers[0].state != 2) hero.item_layer_release = 1;
        hero.item_pose_seq = seq;
        if (seq >= 0) start(hero, args, 11.0f, static_cast<uint8_t>(seq));
        return;
    }
    // The item in hand has changed. A first layer not in state 2 is released; if it is in state 2,
    // a hero in state 0 asks for an idle restart instead.
    hero.item_pose_begin_request = 0;
    if (hero.item_layers[0].state != 2)
        hero.item_layer_release = 1;
    else if (hero.state == 0)
        hero.idle_restart_request = 1;
    hero.item_pose_release = 0;
    hero.item_pose_active = 0;
}

void hero_footprints(HeroRecord& hero, const HeroFrameArgs& args) {
    for (uint32_t foot = 0; foot < 2; ++foot) {
        // Kind 255 means there is no effect for this foot.
        const EffectRequest r = footprint_effect(hero, args, foot);
        if (r.kind != 255) hero.effect_requests.push_back(r);
    }
}

// Needs R1 or R2, the stick to the side or back, and Cross and a direction both pressed in the
// window, less than 12 entries apart in either order. Ages 3 and 14 pass; 2 and 14 do not. The
// stick heading is refreshed even when it returns false.
bool hero_try_flip(HeroRecord& hero, const HeroFrameArgs& args, int32_t window) {
    hero_stick_heading(hero, args.ctx(), ps2::kOne);
    if (!pad_of(args) || !stick_sideways_or_back(hero) || (held(args) & (pad::kR1 | pad::kR2)) == 0) return false;
    const auto i = newest_press(*pad_of(args), pad::kCross, window);
    const auto j = newest_press(*pad_of(args), kDirectionPresses, window);
    if (!i || !j || (*i > *j ? *i - *j : *j - *i) >= 12) return false;
    hero_set_state(hero, args, 11, true);
    return true;
}

// A recent Cross press gives state 7, or 11 when the flip conditions also hold. With flips_only a
// plain jump is refused and the state stays unchanged.
bool hero_try_jump(HeroRecord& hero, const HeroFrameArgs& args, int32_t window, bool flips_only) {
    if (!pressed(args, pad::kCross, window)) return false;
    hero_stick_heading(hero, args.ctx(), ps2::kOne);
    uint32_t next = 7;
    if (stick_sideways_or_back(hero) && (held(args) & (pad::kR1 | pad::kR2)) != 0) {
        // The search reaches 12 entries further back because the direction may come well before
        // Cross. With a window of 7, Cross at age 6 can still pair with a direction at age 17.
        const auto i = newest_press(*pad_of(args), pad::kCross, window + 12);
        const auto j = newest_press(*pad_of(args), kDirectionPresses, window + 12);
        if (i && j && (*i > *j ? *i - *j : *j - *i) < 12) next = 11;
    }
    if (next == 7 && flips_only) return false;
    hero_set_state(hero, args, next, true);
    return true;
}

void hero_walk_target_speed(HeroRecord& hero, const HeroTickContext& ctx) {
    hero_stick_heading(hero, ctx, ps2::kOne);
    // Turns any positive speed into one of two gaits, 0.015 below 0.82 and 0.095 from there on;
    // zero stays zero.
    if (hero.target_speed > ps2::kZero) hero.target_speed = hero.target_speed < f(0.82f) ? f(0.015f) : f(0.095f);
    if (hero.state == 115) {
        // State 115 scales the speed by 0.8 but never goes below 1/24. The fast gait becomes
        // 0.076, while the slow gait and a speed of zero are both raised to about 0.0417. The
        // upper clamp keeps the value finite.
        float v = formats::ps2_to_ieee(hero.target_speed).to_host() * 0.8f;
        if (v > 3.4028235e38f) v = 3.4028235e38f;
        if (v < 1.0f / 24.0f) v = 1.0f / 24.0f;
        hero.target_speed = Ps2Float::from_host(v);
    }
}

// With a gravity mode set, turning is left to hero_turn_to_input; otherwise the heading turns
// about z only, and the result is kept in turn_remaining.
void hero_turn_fixed(HeroRecord& hero, Ps2Float rate, Ps2Float damping, Ps2Float limit) {
    if (hero.gravity_mode != 0) {
        hero_turn_to_input(hero, rate, damping, limit);
        return;
    }
    hero.turn_remaining =
        formats::ps2_turn_toward(hero.target_heading, rate, damping, limit, hero.rotation.z, hero.yaw_speed, 0);
}

void hero_turn_by_stick(HeroRecord& hero) {
    // A stick pushed further turns faster. At magnitude 1 the factor is 2, giving a rate of 0.038
    // and a limit of about 0.33; quick_turn raises these to about 0.042 and 0.40.
    const Ps2Float k = ps2::kOne + hero.stick_magnitude;
    Ps2Float rate = k * f(0.019f);
    Ps2Float limit = k * f(0.165806279f);
    if (hero.quick_turn != 0) {
        rate = rate * f(1.1f);
        limit = limit * f(1.2f);
    }
    hero_turn_fixed(hero, rate, f(0.1f), limit);
}

// The order of the tests is the priority of the exits: look and hover come before the animation
// upkeep, then pit, fall, jump, the R1/R2 state, grind and slope, with walking last. Each exit
// returns, so a later one cannot replace the state just set.
void hero_idle_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    HeroAnimServices& anim = args.anim();
    const HeroTickContext& ctx = args.ctx();
    if ((held(args) & (pad::kL1 | pad::kL2)) != 0) {
        hero_set_state(hero, args, 1, true);
        return;
    }
    anim.anim_clear_loop();
    if (hero.hover_request != 0 && (hero.gravity_mode_request == 0 || hero.has_reradazozi == 0)) {
        hero_set_state(hero, args, 129, true);
        return;
    }
    const uint8_t idle = hero_idle_sequence(hero);
    // This item gets no idle fidgets below, and another target sequence is replaced at once
    // instead of at its end.
    if (holding_dezuz(hero) && anim.anim_query().target_seq != idle) start(hero, args, -2.0f, idle);
    if (hero.back_item) {
        BackItem& item = *hero.back_item;
        if (item.back_item_kind == 2) {
            // Brings a part back to sequence 1 after a pose. back_item_fidget refuses to start
            // while part A targets anything else.
            if ((item.part_a.anim.advance_flags & 0x2) != 0 && item.part_a.anim.target_sequence != 1)
                play_back_part(hero, true, 1, 7);
            if ((item.part_b.anim.advance_flags & 0x2) != 0 && item.part_b.anim.target_sequence != 1)
                play_back_part(hero, false, 1, 7);
        }
        // Turning the head beyond about 25 degrees of yaw or 35 of pitch ends the poses. New
        // fidgets below need less than 20 and 32 degrees, and the gap keeps one from starting
        // right at the point where it would be cut off.
        if (head_look_yaw(hero) > f(0.436332315f) || head_look_pitch(hero) > f(0.610865235f)) {
            if (item.part_a.anim.target_sequence != 1) play_back_part(hero, true, 1, 12);
            if (item.part_b.anim.target_sequence != 1) play_back_part(hero, false, 1, 12);
        }
    }
    // Queried afresh because the start above may have changed the target sequence.
    const HeroAnimQuery q = anim.anim_query();
    const bool in_idle = q.target_seq == idle && hero.on_slippery_floor == 0;
    if (!holding_dezuz(hero) && in_idle) {
        idle_fidgets(hero, args, q);
    } else if ((q.flags & anim_flag::kEnded) != 0) {
        // An ended sequence normally gives way to idle, but not while a released item pose owns it
        // or its first layer is not in state 2.
        const bool pose_holds = hero.item_pose_active != 0 && hero.item_pose_release != 0 &&
                                (hero.item_pose_seq == int32_t{q.target_seq} || hero.item_layers[0].state != 2);
        if (!pose_holds) {
            hero.item_pose_active = 0;
            start(hero, args, idle == 84 ? 18.0f : -2.0f, idle);
        }
    }
    // A fidget may have moved the hero to state 64; going on would let the idle exits override it.
    if (hero.state != 0) return;
    if (hero.back_item && hero.back_item->part_b.anim.target_sequence == 1 && hero.state_frames >= 11) {
        // The timer stays at zero while the head is turned or the kind does not match, so the
        // fidget fires on the first call that allows it. A timer of 1 reaches zero and is due in
        // the same call.
        bool due = hero.back_fidget_timer == 0;
        if (!due) {
            hero.back_fidget_timer = std::max(hero.back_fidget_timer, 1u) - 1;
            due = hero.back_fidget_timer == 0;
        }
        if (due && head_look_pitch(hero) < f(0.558505356f) && head_look_yaw(hero) < f(0.34906584f) &&
            hero.back_item->back_item_kind == 2) {
            // The new delay is drawn before the pose from the same generator; swapping the two
            // would change the random sequence.
            hero.back_fidget_timer = static_cast<uint32_t>(ps2_rand_range(args.rng(), 110, 270));
            back_item_fidget(hero, args.rng());
        }
    }
    hero_item_pose_refresh(hero, args);
    hero_stick_heading(hero, ctx, ps2::kOne);
    if (hero_pit_pending(hero)) {
        hero_set_state(hero, args, 121, true);
        return;
    }
    // Both the frame count and the distance must agree, so short gaps and small steps do not start
    // a fall. Coming from state 8, the fall is held back for the first 15 frames, but the return
    // still skips the ground exits.
    if (hero.airborne_frames >= 5 && hero.ground_distance > f(0.4f)) {
        if (!(hero.prev_state == 8 && hero.state_frames < 15)) hero_set_state(hero, args, 6, true);
        return;
    }
    if (hero.ground_input_lock != 0) return;
    const int32_t window = hero.jump_window_short != 0 ? 1 : 7;
    // After a look state a jump has to wait until the fifth frame. Until then control passes on to
    // the remaining exits.
    if (hero.prev_state == 30 || hero.prev_state == 1) {
        if (hero.gravity_mode_request != 1 && hero.state_frames >= 5 && hero_try_jump(hero, args, window, false))
            return;
    } else if (hero.gravity_mode_request != 1 && hero_try_jump(hero, args, window, false)) {
        return;
    }
    if (hero.gravity_mode_request == 1 && pressed(args, pad::kCross, 7)) {
        hero_set_state(hero, args, 113, true);
        return;
    }
    if ((held(args) & (pad::kR1 | pad::kR2)) != 0 && hero.grounded_frames != 0) {
        const HeroAnimQuery now = anim.anim_query();
        // Sequence 26 blocks this exit until time 108; the tests below still run meanwhile.
        if (!(now.target_seq == 26 && now.time < f(108.0f))) {
            hero_set_state(hero, args, 4, true);
            return;
        }
    }
    if (hero.grind_request != 0) {
        hero_set_state(hero, args, 40, true);
        return;
    }
    // The slope limit is 5 degrees, so a nearly level slippery floor does not trigger this state.
    if (hero.on_slippery_floor != 0 && hero.ground_slope >= f(0.0872664675f)) {
        hero_set_state(hero, args, 47, true);
        return;
    }
    // For frames up to 23 after a look state, the hero does not walk off while the stick heading
    // is more than 70 degrees from the camera yaw. Only the walk exit follows, so nothing else is
    // held back.
    if ((hero.prev_state == 30 || hero.prev_state == 1) && hero.state_frames <= 23 && hero.gravity_mode_request == 0) {
        hero_stick_heading(hero, ctx, ps2::kOne);
        if (formats::angle_diff_abs(hero.target_heading, ctx.camera_yaw()) > f(1.22173047f)) return;
    }
    // The stick must pass this dead zone before the hero walks. In level 12 the footprints are
    // requested before the state changes.
    if (hero.stick_magnitude > f(0.22f)) {
        if (hero.level == 12) hero_footprints(hero, args);
        hero_set_state(hero, args, 2, true);
    }
}

// Runs one step of the current state's exits, while hero_look_motion supplies the movement for the
// same states. States not listed are left alone.
void hero_look_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    HeroAnimServices& anim = args.anim();
    const uint32_t buttons = held(args);
    const HeroAnimQuery q = anim.anim_query();
    const uint8_t idle = hero_idle_sequence(hero);
    const bool look_held = (buttons & (pad::kL1 | pad::kL2)) != 0;
    switch (hero.state) {
        case 1:
        case 30: {
            if (hero.item_pose_release == 0 && hero.active_body == 0) {
                const uint8_t wanted = (buttons & (pad::kR1 | pad::kR2)) != 0 ? 13 : idle;
                // Started only on a change, since starting it on each call would keep the sequence
                // from advancing.
                if (wanted != q.target_seq) start(hero, args, 8.0f, wanted);
            }
            // State 30 ends in idle as soon as L1 and L2 are up; state 1 goes on to choose an exit
            // by body.
            if (hero.state == 30) {
                if (!look_held) hero_leave_look(hero, args);
                return;
            }
            if (look_held) return;
            // A held item of class 71 in a nonzero mode keeps the look going after the buttons are
            // released.
            if (hero.held_item && hero.held_item->held_item_class == 71 && hero.held_item->held_item_mode != 0) return;
            switch (hero.active_body) {
                case 0:
                    if ((buttons & (pad::kR1 | pad::kR2)) != 0)
                        hero_set_state(hero, args, 4, true);
                    else
                        hero_leave_look(hero, args);
                    break;
                case 1: hero_set_state(hero, args, 67, true); break;
                case 2: hero_set_state(hero, args, 90, true); break;
                case 3: hero_set_state(hero, args, 83, true); break;
                default: break;
            }
            return;
        }
        case 64: {
            if (look_held) {
                hero_set_state(hero, args, 1, true);
                return;
            }
            if ((buttons & 0x4A) != 0 || hero.airborne_frames != 0) {
                hero_set_state(hero, args, 65, true);
                return;
            }
            hero_walk_target_speed(hero, args.ctx());
            const bool moving = hero.target_speed > ps2::kZero;
            // Movement cuts the fidget short through state 65. If the hero stands still, the
            // sequence plays out and returns to idle.
            if ((q.flags & anim_flag::kEnded) != 0)
                hero_set_state(hero, args, moving ? 65 : 0, true);
            else if (moving)
                hero_set_state(hero, args, 65, true);
            return;
        }
        case 65: {
            // No exit is taken during frames 0 to 8. From frame 9 on the state is always left, at
            // the latest for walking or idle depending on the stick.
            if (hero.state_frames < 9) return;
            if (hero.airborne_frames != 0) {
                hero_set_state(hero, args, 6, true);
                return;
            }
            if (hero_try_jump(hero, args, 7, false)) return;
            if ((buttons & (pad::kR1 | pad::kR2)) != 0) {
                hero_set_state(hero, args, 4, true);
                return;
            }
            hero_walk_target_speed(hero, args.ctx());
            hero_set_state(hero, args, hero.target_speed > ps2::kZero ? 2 : 0, true);
            return;
        }
        case 101: {
            // Arrival has three stages: walk until closer than 0.2, wait until the speed has
            // dropped to 0.045, then wait until the facing is within 2 degrees. Other bodies go
            // through state 102 if they arrive too fast.
            const Ps2Float dist = formats::vec_distance_xy(hero.position, hero.walk_target);
            if (dist >= f(0.2f)) {
                hero_walk_gait(hero, args);
                return;
            }
            if (hero.frame_speed > f(0.045f)) {
                if (hero.active_body != 0) hero_set_state(hero, args, 102, true);
                return;
            }
            if (formats::angle_diff_abs(hero.rotation.z, hero.walk_target_heading) <= f(0.0349065848f))
                hero_set_state(hero, args, 103, true);
            return;
        }
        case 102:
            if ((q.flags & anim_flag::kEnded) != 0) hero_set_state(hero, args, 101, true);
            return;
        case 103:
            if ((q.flags & anim_flag::kEnded) != 0 || hero.walk_target_done != 0) hero_set_state(hero, args, 0, true);
            // This test also runs when idle has just been set above, so a hero 0.2 or more from
            // the target ends up walking again.
            if (formats::vec_distance_xy(hero.position, hero.walk_target) >= f(0.200000018f))
                hero_set_state(hero, args, 101, true);
            return;
        default:
            return;
    }
}

namespace {

// In the air, the vertical speed is rebuilt from the effective velocity less gravity; on the
// ground, a downward 0.015 is added to the current one. It therefore has to run after the code
// that sets or clears hero.velocity.
void vertical_part(HeroRecord& hero) {
    if (hero.airborne_frames != 0) {
        hero.velocity.z = hero.effective_velocity_z.z - f(0.0069444445f);
        hero_air_wall_deflect(hero);
    } else {
        hero.velocity.z = hero.velocity.z - f(0.015f);
    }
}

}  // namespace

void hero_walk_vertical_part(HeroRecord& hero) { vertical_part(hero); }

// Returns true for the states whose velocity is settled here, including state 65, which keeps its
// velocity unchanged. False means nothing was touched.
bool hero_look_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroTickContext& ctx = args.ctx();
    switch (hero.state) {
        case 1:
        case 30:
            hero_ground_move_step(hero, args);
            return true;
        case 64:
        case 103:
            hero.velocity = {};
            return true;
        case 65:
            return true;
        case 101: {
            const Ps2Float dx = hero.walk_target.x - hero.position.x;
            const Ps2Float dy = hero.walk_target.y - hero.position.y;
            hero.target_heading = ps2_atan2(dx, dy);
            const Ps2Float length = vec2_length(dx, dy);
            // Replaces the stick with made-up input. Inside 0.2 the speed target is zero and the
            // heading becomes the final one, so the hero turns on the spot until hero_look_logic
            // accepts the angle.
            if (length > f(0.2f)) {
                hero.stick_magnitude = ps2::kOne;
                hero.target_speed = length >= f(0.82f) ? f(0.095f) : f(0.015f);
                // These fixed speeds override the distance choice, so bodies 1 and 3 do not speed
                // up when far from the target.
                if (hero.active_body == 1) hero.target_speed = f(0.015f);
                if (hero.active_body == 3) hero.target_speed = f(0.025f);
            } else {
                hero.stick_magnitude = ps2::kHalf;
                hero.target_heading = hero.walk_target_heading;
                hero.target_speed = ps2::kZero;
            }
            switch (hero.active_body) {
                case 0:
                    if (hero.state_phase == 1)
                        hero_turn_fixed(hero, f(0.016f), f(0.15f), f(0.165806279f));
                    else
                        hero_turn_by_stick(hero);
                    break;
                case 1: hero_turn_fixed(hero, f(0.03f), f(0.3f), f(0.130899698f)); break;
                case 3: hero_turn_fixed(hero, f(0.03f), f(0.3f), f(0.0930842236f)); break;
                default: break;
            }
            // Speed first, then velocity from the heading, then the wall test on that velocity,
            // and the vertical part last.
            hero_speed_step(hero, f(0.00208333321f), f(0.00236111111f));
            hero_velocity_from_heading(hero, f(99999.0f));
            if (hero.active_body == 0) hero_wall_block(hero, ctx, true);
            vertical_part(hero);
            return true;
        }
        case 102: {
            const Ps2Vec to{hero.walk_target.x - hero.position.x, hero.walk_target.y - hero.position.y,
                            hero.walk_target.z - hero.position.z, hero.walk_target.w};
            // A negative dot product means the push points away from the target, as after
            // overshooting it. Dropping the push stops the slide from carrying the hero further
            // off.
            if (formats::ps2_dot3(to, hero.push_velocity) < ps2::kZero) hero.push_velocity = {};
            hero.velocity = {};
            hero_apply_push_velocity(hero, f(0.00333333341f));
            hero_wall_block(hero, ctx, false);
            vertical_part(hero);
            return true;
        }
        default:
            return false;
    }
}

// Gives other files the file-local search; the result is an age with 0 as the newest entry, or
// empty when no entry matches.
std::optional<int32_t> pad_history_newest(const PadState& pad, uint32_t mask, int32_t n) {
    return newest_press(pad, mask, n);
}

bool hero_stick_sideways_or_back(const HeroRecord& hero) { return stick_sideways_or_back(hero); }

}  // namespace qz::game
