/*
 * Drives Zinko through his numbered states, with everything that lasts between frames kept in the
 * hero record. zinko_step reads the pad, the ground, the ledge and the animation time, and asks
 * for a new state through enter. zinko_enter then prepares the fields that state relies on, or
 * returns Abort when the change is refused or turned into a pit fall. zinko_motion writes the
 * velocity, heading and animation speed for the current state, and during a kick queues the
 * strikes. The ledge fields and wrench_combo_step link the states: the former carry a grab into
 * hanging and shimmying, the latter alternates the two kicks.
 */
#include "qz-game/src/hero/bodies/zinko/zinko_states.hpp"

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero/bodies/body_moves.hpp"
#include "qz-game/src/hero/bodies/body_step.hpp"
#include "qz-game/src/hero/fx/joint_points.hpp"
#include "qz-game/src/hero/jump/falls_jumps.hpp"
#include "qz-game/src/hero/jump/jump_motion.hpp"
#include "qz-game/src/hero/jump/ledges.hpp"
#include "qz-game/src/hero/physics/air_control.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/step_helpers.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

using host_words::f;
using step_helpers::enter;
using step_helpers::held;
using step_helpers::pressed;

// One row for each kick. zinko_enter picks the row from wrench_combo_step (8 and up gives the
// second) and reads its second entry, 0 or 1, as the index of the kick just done.
const std::array<std::array<int32_t, 11>, 2> ZINKO_KICK_TABLE = {{
    {0, 0, 16, 3, 12, 8, 10, 3, 6, 99, 99},
    {0, 1, 16, 3, 12, 8, 10, 3, 6, 99, 99},
}};

// Shimmy speed indexed by the whole animation frame, so he moves only while the hands do: frames 8
// to 21 carry a speed and the rest stand still. zinko_shimmy_motion applies half of the value.
const std::array<float, 28> ZINKO_SHIMMY_SPEED = {
    0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.02f,  0.02f,  0.042f, 0.042f, 0.042f, 0.042f,
    0.033f, 0.033f, 0.013f, 0.013f, 0.013f, 0.013f, 0.013f, 0.013f, 0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f};

namespace {


// Whether the stick's heading lies within `within` of yaw + offset.
bool zinko_stick_near(const HeroRecord& hero, Ps2Float offset, Ps2Float within) {
    // The comparison is negated so that a difference exactly equal to the limit still counts as
    // near.
    const Ps2Float d = ps2_abs(angle_sub_wrap(hero.target_heading, hero_wrap_angle(hero.rotation.z + offset)));
    return !(within < d);
}
// True when the stick points at least 135 degrees (2.3561945) away from his facing, which on a
// ledge means away from the wall.
bool zinko_stick_away(const HeroRecord& hero) {
    return !(ps2_abs(angle_sub_wrap(hero.target_heading, hero.rotation.z)) < f(2.3561945f));
}

// The block is written after the entry, so the caller's value is the one that stands on return: 10
// from hanging, 40 from shimmying.
void zinko_let_go(HeroRecord& hero, const HeroFrameArgs& args, int16_t block) {
    enter(hero, args, 69);
    hero.ledge_regrab_block = block;
}

void zinko_idle_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    HeroAnimServices& anim = args.anim();
    // Above 42 the flash animation is asked for again on each frame and the early return holds
    // back every state change, including falls and pits. From 42 down he can act again while the
    // animation plays on.
    if (hero.zinko_flash_frames > 42) {
        hero_start_anim(hero, args, f(10.0f), 18);
        return;
    }
    const HeroAnimQuery q = anim.anim_query();
    // A finished idle variation goes back to sequence 0. When sequence 0 itself ends, variation 1
    // follows about half of the time. The state checks below still run in the same frame and may
    // replace the animation started here.
    if (hero.zinko_flash_frames == 0 && body_sequence_ended(q)) {
        if (q.target_seq != 0)
            hero_start_anim(hero, args, f(12.0f), 0);
        else if (ps2_rand_float(args.rng(), ps2::kZero, ps2::kOne) < ps2::kHalf)
            hero_start_anim(hero, args, f(8.0f), 1);
    }
    // The order is the priority: a pit wins over the shoulder buttons, those over falling, and
    // falling over jump and kick, so a press made while leaving the ground does not start a jump
    // from here.
    if (hero.pit_floor != 0) {
        enter(hero, args, 82);
    } else if ((held(args) & (pad::kL1 | pad::kL2)) != 0) {
        enter(hero, args, 1);
    } else if (hero.airborne_frames != 0) {
        enter(hero, args, 69);
    } else if (pressed(args, pad::kCross, 8)) {
        enter(hero, args, 73);
    } else if (pressed(args, pad::kSquare, 9)) {
        enter(hero, args, 81);
    } else {
        hero_stick_heading(hero, args.ctx(), ps2::kOne);
        // Walking starts above 0.2 and zinko_walk_logic ends it below 0.17. The gap stops flicker:
        // a stick resting at 0.18 keeps whichever of the two states he is in.
        if (f(0.2f) < hero.stick_magnitude && ps2::kZero < hero.target_speed) {
            enter(hero, args, 68);
        } else if (hero.zinko_flash_frames == 0 && anim.anim_query().target_seq == 18) {
            // The flash has run out, so sequence 18 gives way to the plain idle. The query is
            // repeated because the one taken above may be out of date by now.
            hero_start_anim(hero, args, f(12.0f), 0);
        }
    }
}

void zinko_walk_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    HeroAnimServices& anim = args.anim();
    if (hero.pit_floor != 0) {
        enter(hero, args, 82);
        return;
    }
    const HeroAnimQuery q = anim.anim_query();
    // Sequence 2 is the slow gait and 3 the fast one. They swap only in state 68 and once the last
    // blend has settled, so a swap is not cut short by the next.
    if (hero.state == 68 && body_settled(q)) {
        const uint32_t c2 = anim.anim_frame_count(2), c3 = anim.anim_frame_count(3);
        const uint32_t to = q.to_frame;
        // Both counts serve as divisors and as moduli below, so a zero count must skip the swap.
        if (c2 != 0 && c3 != 0) {
            // The new gait starts at the matching point of its cycle. With c2 = 20, c3 = 16 and
            // frame 10, it gives 10 * 16 / 20 + 7 = 15, and the modulus keeps the result inside
            // the sequence. Speeds between 0.025 and 0.03 keep the current gait, so it does not
            // switch back and forth.
            if (f(0.03f) < hero.frame_speed && q.target_seq != 3)
                hero_start_anim(hero, args, f(8.0f), 3, narrow<int32_t>((to * c3 / c2 + 7) % c3));
            else if (!(f(0.025f) < hero.frame_speed) && q.target_seq != 2)
                hero_start_anim(hero, args, f(8.0f), 2, narrow<int32_t>((to * c2 / c3 + 1) % c2));
        }
    }
    // Asked again because a swap just above may have changed the target sequence. The playback
    // rate follows the real speed so the feet keep pace with the ground: 0.025 in sequence 2 plays
    // at 2.25, and 0.03 in sequence 3 at 0.6.
    const uint8_t seq = anim.anim_query().target_seq;
    if (hero.state == 80)
        hero.anim_speed = f(196.0f) * hero.frame_speed;
    else if (seq == 2)
        hero.anim_speed = f(90.0f) * hero.frame_speed;
    else if (seq == 3)
        hero.anim_speed = f(20.0f) * hero.frame_speed;
    if (pressed(args, pad::kCross, 8)) {
        enter(hero, args, 73);
    } else if (pressed(args, pad::kSquare, 9)) {
        // Small steps and bumps do not count as a fall: it takes more than 4 airborne frames and
        // either a gap above 0.8 or a slope above 50 degrees. After 6 frames in the air, 0.5 above
        // a flat floor, he is still walking.
        enter(hero, args, 81);
    } else if (hero.airborne_frames > 4 && (f(0.8f) < hero.ground_distance || f(0.87266463f) < hero.ground_slope)) {
        enter(hero, args, 69);
    } else if (hero.airborne_frames == 0 && hero.stick_magnitude < f(0.17f)) {
        // He must be on the ground to stop, so releasing the stick during a short hop over a bump
        // leaves him in the walk.
        enter(hero, args, 67);
    }
}

void zinko_fall_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    // In level 6 a height below 115 ends the fall at once, before any landing or ledge is
    // considered.
    if (hero.level == 6 && hero.position.z < f(115.0f)) {
        hero_death_event(hero);
        return;
    }
    // While airborne a ledge comes before the glide, and the glide needs at least 0.6 of room
    // below. Without health neither is offered and he just drops until he lands.
    if (hero.airborne_frames != 0) {
        if (hero.health < 1) return;
        if (hero.ledge_found != 0)
            enter(hero, args, 74);
        else if (pressed(args, pad::kCross, 5) && !(hero.ground_distance < f(0.6f)))
            enter(hero, args, 79);
        return;
    }
    // On landing, lost health leads to state 71. Otherwise a stick above 0.5 goes straight into
    // the walk, unless ground_input_lock is set, which forces the idle state.
    body_landing_floor(hero);
    if (hero.health < 1)
        enter(hero, args, 71);
    else if (!(ps2::kHalf < hero.stick_magnitude))
        enter(hero, args, 67);
    else
        enter(hero, args, hero.ground_input_lock == 0 ? 68u : 67u);
}

void zinko_jump_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    // When the shared jump timing reports true it has dealt with the frame, and the checks below
    // must not ask for another state.
    if (body_jump_timing(hero, args, BodyJumpTiming{73, 68, 67, false})) return;
    // Entry sets this frame to 5 for state 73 and 13 for state 76, so the earliest kick, ledge
    // grab or glide comes on frame 6 or 14.
    if (hero.state_frames <= hero.jump_low_capsule_frame) return;
    // Only the kick close to the ground and the change to a long fall depend on this flag. Ledge
    // grabs and the glide do without it, and the glide is open to state 73 alone.
    const bool hold = hero.jump_capsule_hold != 0;
    if (hero.ground_distance < f(0.2f) && hold && pressed(args, pad::kSquare, 5)) {
        enter(hero, args, 81);
    } else if (!(hero.ground_distance < ps2::kTwo) && hold && hero.state_frames > 40) {
        enter(hero, args, 69);
    } else if (hero.ledge_found != 0) {
        enter(hero, args, 74);
    } else if (hero.state == 73 && pressed(args, pad::kCross, 5) && !(hero.ground_distance < f(0.55f))) {
        enter(hero, args, 79);
    }
}

void zinko_hang_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    hero_stick_heading(hero, args.ctx(), ps2::kOne);
    const bool strong = f(0.5f) < hero.stick_magnitude;
    const bool cross = pressed(args, pad::kCross, 9);
    // The let-go test has to come before the climb test, since both use cross: with the stick
    // pulled away cross drops him, otherwise it climbs. Losing the ledge or holding R1 or R2 drops
    // him without cross.
    if (!ledge_check(hero, args, hero.position, hero.rotation.z) || (strong && cross && zinko_stick_away(hero)) ||
        (held(args) & (pad::kR1 | pad::kR2)) != 0) {
        zinko_let_go(hero, args, 10);
        return;
    }
    if (cross) {
        enter(hero, args, 76);
        return;
    }
    if (!strong) return;
    const Ps2Float quarter = f(0.7853982f);
    // A shimmy needs the stick within 45 degrees of one side and a ledge 0.3 further along. With
    // yaw 0 and a stick heading of 1.2 the difference from a quarter turn is 0.37, so state 77 is
    // tried.
    if (zinko_stick_near(hero, ps2::kHalfPi, quarter) &&
        zinko_ledge_check_at(hero, args, zinko_side_point(hero, ps2::kHalfPi))) {
        enter(hero, args, 77);
    } else if (zinko_stick_near(hero, formats::ps2_neg(ps2::kHalfPi), quarter) &&
               zinko_ledge_check_at(hero, args, zinko_side_point(hero, formats::ps2_neg(ps2::kHalfPi)))) {
        enter(hero, args, 78);
    }
}

void zinko_shimmy_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    const Ps2Float side = hero.state == 77 ? ps2::kHalfPi : formats::ps2_neg(ps2::kHalfPi);
    hero_stick_heading(hero, args.ctx(), ps2::kOne);
    // While the stick stays to the side and the ledge goes on, the state is kept and cross is
    // listened to. Once either fails, the running sequence is played out before he hangs still in
    // state 75.
    if (f(0.5f) < hero.stick_magnitude && zinko_stick_near(hero, side, f(0.7853982f)) &&
        zinko_ledge_check_at(hero, args, zinko_side_point(hero, side))) {
        if (pressed(args, pad::kCross, 9)) {
            if (zinko_stick_away(hero))
                zinko_let_go(hero, args, 40);
            else
                enter(hero, args, 76);
        }
        return;
    }
    if (body_sequence_ended(args.anim().anim_query())) enter(hero, args, 75);
}

void zinko_glide_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    // For the first 30 frames releasing cross changes nothing; after that it must stay held or the
    // glide becomes a fall.
    if (hero.state_frames > 30 && (held(args) & pad::kCross) == 0) {
        enter(hero, args, 69);
        return;
    }
    if (hero.ledge_found != 0) {
        enter(hero, args, 74);
        return;
    }
    // Being below the ground height counts as touching down even when the airborne counter has not
    // yet cleared.
    if (hero.airborne_frames != 0 && !(hero.position.z < hero.ground_height)) return;
    // A glide that ends almost at once leaves a jump window behind, longer the shorter it was: 3
    // frames give 9, 8 frames give 4.
    if (hero.state_frames < 9) hero.jump_window_short = 12 - hero.state_frames;
    const bool weak = hero.stick_magnitude < f(0.3f);
    // Below the ground height but still counted as airborne, he goes on gliding with a weak stick;
    // a stick of 0.3 or more goes over to the walk.
    if (hero.airborne_frames != 0 && weak) return;
    enter(hero, args, weak ? 67u : 68u);
}

void zinko_kick_logic(HeroRecord& hero, const HeroFrameArgs& args) {
    if (hero.pit_floor != 0) {
        enter(hero, args, 82);
        return;
    }
    const HeroAnimQuery q = args.anim().anim_query();
    if (!body_settled(q)) return;
    // Animation time past 10 ends the kick, so the jump at the end of this function can only cut
    // in between 8 and 10.
    if (f(10.0f) < q.time) {
        enter(hero, args, 67, false);
        return;
    }
    const int32_t t = ps2_float_to_int(q.time);
    int32_t window = t - 3 >= 2 ? t - 3 : 1;
    if (window > 15) window = 15;
    if (!(q.time < f(12.0f)) && pressed(args, pad::kSquare, window)) {
        enter(hero, args, 81);
        return;
    }
    // The accepted window grows with the animation time: time 8.5 is cut to 8 and gives 10, time 9
    // gives 12.
    if (f(8.0f) < q.time && pressed(args, pad::kCross, 2 * t - 6)) enter(hero, args, 73);
}

// The strike of the kick at the midpoint of two foot joints.
void zinko_kick_hit(HeroRecord& hero, const HeroFrameArgs& args) {
    const bool second = hero.wrench_combo_step == 8;
    const Ps2Vec a = hero_joint_point(hero, args.animation, hero.moby_snapshot, second ? 0 : 2);
    const Ps2Vec b = hero_joint_point(hero, args.animation, hero.moby_snapshot, second ? 1 : 3);
    BodyStrike s;
    s.option_a = 0;
    s.option_b = 1;
    s.radius = f(0.25f);
    s.amount = ps2::kOne;
    s.push = ps2::kOne;
    s.centre = {(a.x + b.x) * ps2::kHalf, (a.y + b.y) * ps2::kHalf, (a.z + b.z) * ps2::kHalf};
    s.damage_word = 0x10000;
    s.query_word = 0;
    hero.body_hits.push_back(s);
}

void zinko_kick_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroTickContext& ctx = args.ctx();
    const HeroAnimQuery q = args.anim().anim_query();
    // The kick carries him forward until time 5.5 and then aims for a standstill. Strikes are
    // queued from time 3 to 6, both ends included, and only after the blend has settled.
    hero.target_speed = q.time < f(5.5f) ? f(0.058333334f) : ps2::kZero;
    if (body_settled(q) && !(q.time < f(3.0f)) && !(f(6.0f) < q.time)) zinko_kick_hit(hero, args);
    hero.anim_speed = step_helpers::toward(hero.anim_speed, ps2::kOne, f(0.2f));
    const bool second = hero.wrench_combo_step == 8;
    if (hero.aim_heading_valid != 0 || hero.aim_target_kind != 0) {
        const Ps2Float d = angle_sub_wrap(hero.aim_heading, hero.rotation.z);
        // The second kick plays slower the further he must turn to a target on the positive side:
        // a difference of 0.5 gives a speed of 0.67, and 1.0 gives 0.5. This replaces the easing
        // toward 1 done above.
        if (second && ps2::kZero < d) hero.anim_speed = ps2::kOne / (ps2_abs(d) + ps2::kOne);
        hero.target_heading = hero.aim_heading;
        // With no target yet, the search is repeated each frame. The second kick gives up from
        // time 7 on; the first keeps looking until it ends.
        body_turn(hero, f(0.05f), f(0.2f), f(0.25016385f));
    } else if (!(second && body_settled(q) && !(q.time < f(7.0f)))) {
        const Ps2Float cone = f(0.7853982f);
        hero_attack_aim(hero, ctx, f(5.0f), cone, cone);
    }
    hero_speed_step(hero, f(0.010277778f), f(0.007777778f));
    hero_velocity_from_heading(hero, hero.aim_heading_valid != 0 ? hero.aim_heading : hero.rotation.z);
    // In the air the last vertical displacement is carried on and reduced each frame, so a kick
    // off an edge falls faster and faster.
    if (hero.airborne_frames != 0) {
        hero.velocity.z = hero.frame_displacement.z - f(0.0069444445f);
        hero_air_wall_deflect(hero);
    } else {
        body_gravity(hero, f(0.015f));
    }
    hero_ledge_stop(hero, ctx, f(3.7f), ps2::kZero);
}

// He faces the wall, opposite to the ledge heading, and is drawn to the hang point in limited
// steps so that a grab does not jump into place.
void zinko_hang_motion(HeroRecord& hero) {
    hero.target_heading = hero_wrap_angle(hero.ledge_heading + ps2::kPi);
    body_turn(hero, f(0.02f), f(0.2f), f(0.0785398f));
    const HeroVec3& p = hero.ledge_hang_position;
    hero.velocity = body_shortened(
        Ps2Vec{p[0] - hero.position.x, p[1] - hero.position.y, p[2] - hero.position.z, hero.velocity.w},
        f(0.028333334f));
    // Entry into state 74 may start this height at the jump's reference height; here it catches up
    // with his real height by at most 0.05 a frame.
    hero.ledge_follow_height = step_helpers::toward(hero.ledge_follow_height, hero.position.z, f(0.05f));
}

void zinko_shimmy_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    const Ps2Float side = hero.state == 77 ? ps2::kHalfPi : formats::ps2_neg(ps2::kHalfPi);
    // Cleared first so that each early return below leaves him still on the ledge.
    hero.velocity.x = hero.velocity.y = hero.velocity.z = ps2::kZero;
    hero.anim_speed = f(1.3f);
    const HeroAnimQuery q = args.anim().anim_query();
    const formats::Ps2SinCos k = formats::ps2_sincos(hero_wrap_angle(hero.rotation.z + side));
    const Ps2Vec probe{hero.position.x + f(0.3f) * k.cos, hero.position.y + f(0.3f) * k.sin, hero.position.z,
                       hero.position.w};
    // The ledge is measured twice, here and 0.3 to the side, to find how it runs on. ledge_detect
    // writes its result into the hero record, so the first hang point and heading are copied
    // before the second call overwrites them.
    ledge_detect(hero, args, q);
    if (hero.ledge_found == 0) return;
    const HeroVec3 first_hang = hero.ledge_hang_position;
    const Ps2Float first = hero_wrap_angle(hero.ledge_heading + ps2::kPi);
    const Ps2Vec kept = hero.position;
    // ledge_detect works from the hero's position, which is therefore moved to the probe for one
    // call. It must be put back before any return, or he would jump 0.3 sideways.
    hero.position = probe;
    ledge_detect(hero, args, q);
    hero.position = kept;
    if (hero.ledge_found == 0) return;
    const HeroVec3 second_hang = hero.ledge_hang_position;
    const Ps2Float second = hero_wrap_angle(hero.ledge_heading + ps2::kPi);
    const Ps2Float diff = angle_sub_wrap(second, first);
    // A bend of more than 30 degrees between the two points stops him.
    if (f(0.5235988f) < ps2_abs(diff)) return;
    // Half of the wrapped difference is added instead of averaging the headings, which would fail
    // across the half turn: 3.0 and -3.083 differ by 0.2 and give 3.1, while their plain mean
    // points almost the opposite way.
    hero.target_heading = hero_wrap_angle(first + diff * ps2::kHalf);
    body_turn(hero, f(0.04f), f(0.2f), f(0.10471976f));
    const Ps2Vec to{(first_hang[0] + second_hang[0]) * ps2::kHalf - hero.position.x,
                    (first_hang[1] + second_hang[1]) * ps2::kHalf - hero.position.y,
                    (first_hang[2] + second_hang[2]) * ps2::kHalf - hero.position.z, hero.velocity.w};
    const int32_t frame = ps2_float_to_int(q.time);
    // The range check guards the table index; a frame outside 0 to 27 gives no movement. Frame 10
    // reads 0.042 and allows a step of 0.021.
    const float speed = frame >= 0 && frame < 28 ? ZINKO_SHIMMY_SPEED[static_cast<size_t>(frame)] : 0.0f;
    hero.velocity = body_shortened(to, ps2::kHalf * f(speed));
}

}  // namespace

Ps2Vec zinko_side_point(const HeroRecord& hero, Ps2Float angle) {
    const formats::Ps2SinCos k = formats::ps2_sincos(hero_wrap_angle(hero.rotation.z + hero_wrap_angle(angle)));
    return {hero.position.x + f(0.3f) * k.cos, hero.position.y + f(0.3f) * k.sin, hero.position.z, hero.position.w};
}

// Each coordinate goes through body_finite before the check. The heading stays his own yaw, so the
// side point is tested against the same wall direction he faces now.
bool zinko_ledge_check_at(const HeroRecord& hero, const HeroFrameArgs& args, const Ps2Vec& point) {
    const Ps2Vec p{body_finite(point.x), body_finite(point.y), body_finite(point.z), body_finite(point.w)};
    return ledge_check(hero, args, p, hero.rotation.z);
}

EnterOutcome zinko_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t new_state, bool start_anim,
                         uint32_t previous_phase) {
    // Cleared on each entry, even one that ends in Abort; the ledge states set it to 13 again
    // below.
    hero.activity_code = 0;
    auto anim = [&](float blend, uint8_t sequence, int32_t frame = 0) {
        if (start_anim) hero_start_anim(hero, args, f(blend), sequence, frame);
    };
    // A waiting pit replaces the requested state with 82. The caller must then return Abort, so
    // that the rest of its own setup does not overwrite that of the pit state.
    auto pit = [&] {
        if (!hero_pit_pending(hero)) return false;
        hero_set_state(hero, args, 82, true);
        return true;
    };
    switch (new_state) {
        case 67:
            hero.state_kind = 0;
            if (pit()) return EnterOutcome::Abort;
            anim(9.0f, 0);
            break;
        case 68:
            if (pit()) return EnterOutcome::Abort;
            hero.state_kind = 1;
            // The walk starts from the speed he already has, or from zero after state 3. Coming
            // from a state of kind 0 the push velocity is used instead, and as the later
            // assignment it wins over both.
            hero.ground_speed = hero.prev_state == 3
                                    ? ps2::kZero
                                    : formats::vec2_length(hero.effective_velocity.x, hero.effective_velocity.y);
            if (hero.prev_state_kind == 0)
                hero.ground_speed = formats::vec2_length(hero.push_velocity.x, hero.push_velocity.y);
            hero.start_turn = 0;
            anim(8.0f, 2);
            break;
        case 69:
            hero.state_kind = 2;
            hero.air_brake = f(0.0019444445f);
            hero.velocity = hero.effective_velocity;
            anim(8.0f, 4);
            break;
        case 70:
            hero.state_kind = 7;
            hero_scale_motion(hero, ps2::kHalf);
            hero.velocity = body_shortened(hero.effective_velocity, f(0.083333336f));
            // Health never drops below zero: 2 becomes 1, while 1 or less becomes 0. zinko_step
            // reads the result when the state has run its course and chooses between idle and 71.
            hero.health = hero.health >= 2 ? hero.health - 1 : 0;
            hero.hurt_flash_countdown = 45;
            hero.hurt_countdown = 50;
            if (start_anim) {
                hero_start_anim(hero, args, f(-3.0f), 6, 3);
                args.anim().anim_curve_step();
            }
            break;
        case 71:
            hero.state_kind = 20;
            hero.health = 0;
            hero.push_velocity = hero.effective_velocity;
            anim(12.0f, 5);
            break;
        case 73:
        case 76: {
            // A refused jump leaves here before any jump field is written.
            if (body_jump_refused(hero, previous_phase)) return EnterOutcome::Abort;
            hero_jump_common_entry(hero, args.rng());
            hero.state_kind = 4;
            // State 73 is the jump and 76 the climb up from a ledge. Both run through the same
            // jump motion and differ only in the numbers below.
            const bool jump = new_state == 73;
            hero.jump_low_capsule_frame = jump ? 5 : 13;
            hero.jump_low_capsule_bottom = jump ? f(0.6f) : f(0.85f);
            hero.jump_gravity = jump ? f(0.0069444445f) : f(0.007777778f);
            if (jump) {
                hero.jump_air_speed = f(1.0f / 60.0f) + f(1.0f / 60.0f);
                hero.jump_speed_down = f(0.013888889f);
            } else {
                hero.climb_push_speed = ps2::kZero;
            }
            hero.jump_height = jump ? f(1.3f) : f(1.55f);
            hero.jump_base_height = jump ? f(1.3f) : f(1.55f);
            hero.jump_max_height = jump ? f(1.35f) : f(1.59f);
            hero.jump_hold_steps = jump ? 14 : 1;
            hero.jump_apex_anim_time = jump ? f(18.0f) : f(10.0f);
            hero.jump_land_anim_time = jump ? f(27.0f) : f(18.0f);
            // Copies the landing time set just above, so the order matters: 27 for the jump, 18
            // for the climb.
            hero.jump_land_anim_frame = hero.jump_land_anim_time;
            if (jump)
                anim(5.0f, 7, 5);
            else
                anim(4.0f, 9);
            break;
        }
        case 74:
            hero.state_kind = 3;
            hero.activity_code = 13;
            hero.ledge_grab_gravity = f(0.0033333334f);
            hero.ledge_follow_height = hero.position.z;
            // A grab out of a jump or climb (kind 4) takes over that jump's gravity and reference
            // height; any other grab keeps the defaults above.
            if (hero.prev_state_kind == 4) {
                hero.ledge_grab_gravity = body_finite(hero.jump_gravity);
                hero.ledge_follow_height = body_finite(hero.jump_ref_height);
            }
            anim(9.0f, 8, 18);
            break;
        case 75:
        case 77:
        case 78:
            hero.state_kind = 3;
            hero.activity_code = 13;
            anim(6.0f, new_state == 75 ? 10 : new_state == 77 ? 11 : 12);
            break;
        case 79:
            hero.state_kind = 5;
            // The glide begins at no more than 0.075 a frame: a speed of 0.15 is scaled by 0.5.
            // The test also keeps a zero speed out of the division.
            if (f(0.075f) < hero.frame_speed) hero_scale_motion(hero, f(0.075f) / hero.frame_speed);
            hero.velocity = hero.frame_displacement;
            anim(12.0f, 14);
            break;
        case 81: {
            hero.state_kind = 6;
            // The target of the last kick is forgotten before the new search below.
            hero.aim_heading_valid = 0;
            hero.aim_target_kind = 0;
            hero.attack_reserved = ps2::kZero;
            hero.wrench_lunge_scale = ps2::kOne;
            const int32_t v = hero.wrench_combo_step;
            const int32_t p = ZINKO_KICK_TABLE[v >= 8 ? 1 : 0][1];
            const HeroAnimQuery q = args.anim().anim_query();
            const bool early = !(f(15.999999f) < q.time);
            // A kick chains when it follows another directly, or with one state in between while a
            // kick sequence is still the target, and in both cases no later than animation time
            // 16. Step 7 leads to 8 with sequence 16, step 8 back to 7 with sequence 15; without a
            // chain it is 7 and 15.
            const bool chained = (hero.prev_state_kind == 6 && v >= 7 && early) ||
                                 (hero.prev_prev_state_kind == 6 && v >= 7 &&
                                  (q.target_seq == 15 || q.target_seq == 16) && early);
            const int32_t g = chained ? (p + 1) % 2 : 0;
            hero.wrench_combo_step = 7 + g;
            const Ps2Float cone = f(0.7853982f);
            hero_attack_aim(hero, args.ctx(), f(5.0f), cone, cone);
            anim(5.0f, narrow<uint8_t>(15 + g), 1);
            break;
        }
        case 82:
            hero.state_kind = 2;
            hero.velocity = hero.effective_velocity;
            anim(12.0f, 4);
            break;
        case 125:
            hero.state_kind = 20;
            hero.no_collide_frames = 10000;
            hero.burn_floor_height = hero.ground_height;
            hero.health = 0;
            hero.moby_commands.push_back(HeroMobyPlaceCommand{hero.position});
            hero.body_sounds.push_back({9, 0});
            anim(8.0f, 17);
            break;
        default: break;
    }
    return EnterOutcome::Done;
}

void zinko_step(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroAnimQuery q = args.anim().anim_query();
    switch (hero.state) {
        case 67: zinko_idle_logic(hero, args); break;
        case 68:
        case 80: zinko_walk_logic(hero, args); break;
        case 69: zinko_fall_logic(hero, args); break;
        case 70:
            // From frame 32 a hurt hero more than 1 above the ground may fall. On or near the
            // ground he waits until frame 36.
            if (hero.state_frames > 31 && hero.airborne_frames != 0 && ps2::kOne < hero.ground_distance)
                enter(hero, args, 69);
            else if (hero.state_frames >= 36)
                enter(hero, args, hero.health > 0 ? 67u : 71u, hero.health <= 0);
            break;
        case 71:
            if (body_sequence_ended(q)) hero_death_event(hero);
            break;
        case 73:
        case 76: zinko_jump_logic(hero, args); break;
        case 74:
            if (body_sequence_ended(q)) enter(hero, args, 75);
            break;
        case 75: zinko_hang_logic(hero, args); break;
        case 77:
        case 78: zinko_shimmy_logic(hero, args); break;
        case 79: zinko_glide_logic(hero, args); break;
        case 81: zinko_kick_logic(hero, args); break;
        case 82:
            // He leaves as soon as the pit floor is gone; still over it after 300 frames, he dies.
            if (hero.state_frames > 300)
                hero_death_event(hero);
            else if (hero.pit_floor == 0)
                enter(hero, args, hero.airborne_frames != 0 ? 69u : 67u);
            break;
        case 125:
            // The height and the burn floor are compared by their magnitudes.
            if (ps2_abs(hero.position.z) < ps2_abs(hero.burn_floor_height - f(0.8f)) || hero.state_frames > 150)
                hero_death_event(hero);
            break;
        default: break;
    }
}

bool zinko_motion(HeroRecord& hero, const HeroFrameArgs& args) {
    const HeroTickContext& ctx = args.ctx();
    switch (hero.state) {
        case 67:
        case 71: body_stand_motion(hero, args, false); return true;
        case 68:
        case 80: {
            // Taken before the stick and the turn change the headings, so the speed step below
            // works with the difference at the start of the frame.
            const Ps2Float d = body_turn_difference(hero);
            hero_stick_heading(hero, ctx, f(0.05f));
            // A firmer stick turns him faster: full tilt scales the turn by 1.35, a stick of 0.17
            // by 0.52. Above a speed of 0.025 the first turn value is much smaller, 0.008 against
            // 0.035.
            const Ps2Float s = hero.stick_magnitude + f(0.35f);
            if (f(0.025f) < hero.frame_speed)
                body_turn(hero, f(0.008f) * s, f(0.15f), f(0.16580628f) * s);
            else
                body_turn(hero, f(0.035f) * s, f(0.15f), f(0.1599884f) * s);
            body_walk_speed_step(hero, d);
            body_walk_velocity(hero);
            hero_wall_block(hero, ctx, true);
            body_common_tail(hero);
            return true;
        }
        case 69:
            hero_stick_heading(hero, ctx, f(0.05f));
            if (hero.ground_input_lock == 0) hero_air_control(hero, args);
            body_gravity(hero, f(0.0033333334f));
            // Falling speed is limited to a sixth of a unit per frame.
            if (hero.velocity.z < f(-0.16666667f)) hero.velocity.z = f(-0.16666667f);
            return true;
        case 70: body_hurt_motion(hero, f(0.0066666668f)); return true;
        case 72: return true;
        case 73:
        case 76: return hero_jump_motion(hero, args, args.anim().anim_query().time);
        case 74:
        case 75: zinko_hang_motion(hero); return true;
        case 77:
        case 78: zinko_shimmy_motion(hero, args); return true;
        case 79: {
            const Ps2Float top = f(1.0f / 60.0f) + f(1.0f / 60.0f);
            hero_stick_heading(hero, ctx, top);
            body_turn(hero, f(0.04f), f(0.2f), f(0.14544411f));
            hero_speed_step(hero, f(0.0041666664f), f(0.0019444445f));
            hero_velocity_from_heading(hero, hero.rotation.z);
            // Written after the heading step so that the sink rate is constant: 0.72 / 30 = 0.024
            // a frame, or 1.44 in 60 frames, with no gravity added.
            hero.velocity.z = formats::ps2_neg(f(0.72f) * top);
            return true;
        }
        case 81: zinko_kick_motion(hero, args); return true;
        case 82:
            // In a pit the stick has no say: he is sped up along the slope's heading while the
            // vertical speed grows by 0.005 a frame.
            hero.target_speed = f(0.09166667f);
            hero.target_heading = hero.ground_slope_heading;
            hero_air_accelerate(hero, f(0.0069444445f));
            hero.velocity.z = hero.effective_velocity_z.z - f(0.005f);
            return true;
        // A steady sink. The 0.8 that zinko_step waits for takes about 137 frames at this rate,
        // just inside its limit of 150.
        case 125: hero.velocity = Ps2Vec{ps2::kZero, ps2::kZero, f(-0.0058333334f), ps2::kZero}; return true;
        default: return false;
    }
}

}  // namespace qz::game
