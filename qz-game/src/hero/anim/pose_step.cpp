// The procedural pose of the hero on top of his skeleton animation: the arm
// bends before obstacles, the idle head looks around and the body sways, the
// eyes blink through fixed poses, the back item's light follows his health,
// and the spring bank is stepped toward the tick's targets. Host single
// precision: values read from the record are sanitised, values written back
// flushed; the random draws come in a fixed order.
#include <algorithm>

#include "qz-game/src/hero/anim/hero_posture.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/anim/pose_neighbours.hpp"
#include "qz-game/src/hero/anim/spring_targets.hpp"
#include "qz-game/src/hero/fx/effects.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/physics/ground_probe.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using native::in;
using native::out;
using spring_targets::clampf;
using spring_targets::set_rates;

constexpr size_t kFixedPoses = 7;

// Gives 0 to n - 1; n must not be zero, which is why blink tests its code for 0 before drawing.
uint32_t field_mod(uint32_t r, uint32_t n) { return rand_field15(r) % n; }

// Moves `value` toward `target` by at most `step`.
void approach(Ps2Float& value, float target, float step) {
    const float v = in(value);
    // Stops exactly on the target instead of swinging around it: 0.90 toward 0.92 by 0.05 gives
    // 0.92.
    value = out(v < target ? std::min(v + step, target) : std::max(v - step, target));
}

HeroPoseNeighbours& neighbours_of(const HeroFrameArgs& args) {
    // The routines hold no state, so one shared instance can serve every call.
    static HeroPostureRoutines routines;
    return args.ctx().pose_neighbours ? *args.ctx().pose_neighbours : routines;
}

void arm_bend(HeroRecord& hero, const HeroFrameArgs& args) {
    JointSpring& arm = hero.spring_bank[9];
    // State 129 sets a resting bend of 20 degrees and carries on, so an obstacle found below still
    // overrides it.
    if (hero.state == 129) {
        set_rates(arm, 0.05f, 0.3f);
        arm.angle_impulse[1] = out(-0.34906584f);
    }
    const native::V3 forward = native::in3(hero.rotation_matrix[0]);
    const native::V3 up = native::in3(hero.rotation_matrix[2]);
    const native::V3 p = native::in3(hero.position);
    const float h = hero.item_pose_active != 0 ? 0.7f : 0.57f;
    const float r = in(hero.collision_radius);
    // The probe starts just inside the collision radius, so that a wall the hero already touches
    // is not missed.
    const native::V3 from = p + forward * (r - 0.02f) + up * h;
    const native::V3 to = p + forward * 1.3f + up * h;
    const CollisionResult hit = hero_segment_query(args.ctx(), Ps2Vec{out(from.x), out(from.y), out(from.z), {}},
                                                   Ps2Vec{out(to.x), out(to.y), out(to.z), {}}, 2);
    if (hit.kind == kHitNone) return;
    if (hero.item_pose_active != 0 && hit.kind == kHitMoby) {
        // With the item pose active, mobys of classes 500 to 540 do not bend the arm. If the
        // lookup finds no class, the hit counts as an obstacle.
        const std::optional<uint16_t> cls = moby_table_lookup(args.ctx(), hit.moby_index);
        if (cls && *cls >= 500 && *cls <= 540) return;
    }
    const native::V3 d3 = native::in3(hit.point) - p;
    const float d = host::sqrt_f32(native::dot(d3, d3));
    // The nearer the hit, the stronger the bend, between 30 and 70 degrees: r = 0.4 and d = 1.0
    // give -0.822, while d = 0.6 would give -1.292 and is cut to -1.222. The distance is taken
    // from the hero's position, so it includes the probe height.
    const float k = clampf((r - d + 1.3f) / 1.3f * 1.25f * -1.2217305f, -1.2217305f, -0.5235988f);
    set_rates(arm, 0.05f, 0.3f);
    arm.angle_impulse[1] = out(k);
    hero.item_pose_blocked = 1;
}

void idle_look_around(HeroRecord& hero, uint8_t s, uint32_t& seed) {
    if (s == 1 || s == 2) {
        // Drawn again on every tick of sequences 1 and 2, so the timer never runs out there and
        // the last look is held; afterwards 39 to 69 ticks remain.
        hero.look_timer = static_cast<int32_t>(field_mod(rand_next(seed), 31)) + 40 - 1;
    } else if (hero.look_timer == 0 || --hero.look_timer == 0) {
        using host_words::f;
        // The order of the draws here is fixed, because they share one seed with the rest of the
        // pose step.
        hero.idle_look[0] = formats::ps2_neg(ps2_rand_float(seed, f(-0.15707964f), f(0.43633232f)));
        hero.idle_look[1] = ps2_rand_signed(seed, f(0.34906584f), f(0.99483764f));
        const float g = rand_float_host(seed, 0.0f, 1.0f);
        const uint32_t r = rand_next(seed);
        // One draw g sets both the spring rates and the wait: a larger g lowers the first rate and
        // holds the look longer. With g = 0.5 the rates are 0.011 and 0.295, and the wait is 130
        // to 240 ticks.
        hero.idle_look[2] = out(-0.008f * g + 0.015f);
        hero.idle_look[3] = out(0.01000002f * g + 0.29f);
        hero.look_timer = saturating_cast<int32_t>(80.0f * g) + static_cast<int32_t>(field_mod(r, 111)) + 90;
    }
    if (s == 0 || s == 58) {
        // The limits are stored back, not just applied, so a look narrowed here stays narrow until
        // the next draw. An upward pitch such as -0.3 becomes 0.
        hero.idle_look[1] = out(clampf(in(hero.idle_look[1]), -0.34906584f, 0.34906584f));
        const float y = in(hero.idle_look[0]);
        if (y > 0.2617994f) hero.idle_look[0] = out(0.2617994f);
        if (y < 0.0f) hero.idle_look[0] = out(0.0f);
    }
    const float y = in(hero.idle_look[0]), z = in(hero.idle_look[1]);
    JointSpring& head = hero.spring_bank[3];
    set_rates(head, in(hero.idle_look[2]), in(hero.idle_look[3]));
    head.angle_impulse[1] = out(y);
    head.angle_impulse[2] = out(z);
    JointSpring& neck = hero.spring_bank[1];
    set_rates(neck, 0.008f, 0.3f);
    neck.angle_impulse[1] = out(0.55f * y);
    neck.angle_impulse[2] = out(0.52f * z);
}

void head_pose(HeroRecord& hero, uint8_t s, uint32_t& seed) {
    // Looking down at a drop comes before idling, and while it lasts neither the idle timer nor
    // the seed moves.
    if (in(hero.drop_ahead_depth) > 1.4f && hero.drop_ahead != 0 && in(hero.wall_ahead_distance) > 1.0f) {
        const float a = std::min(in(hero.drop_ahead_depth) * 0.026179938f + 0.19198622f, 0.47123888f);
        // The pitch grows with the depth up to 27 degrees but fades out as the reach nears 1:
        // depth 4 allows 0.297, which holds at reach 0.5 but falls to 0.122 at reach 0.8.
        const float f = std::min((1.0f - in(hero.drop_ahead_reach)) * 0.61086524f, a);
        JointSpring& head = hero.spring_bank[3];
        set_rates(head, 0.015f, 0.3f);
        head.angle_impulse[1] = out(f);
        JointSpring& neck = hero.spring_bank[1];
        set_rates(neck, 0.008f, 0.3f);
        neck.angle_impulse[1] = out(0.7f * f);
        return;
    }
    // look_at_active is still the previous tick's value, as the look-at runs after this; if it
    // then finds a target, it overwrites the head spring.
    if (hero.state == 0 && (s == 0 || s == 1 || s == 2 || s == 58) && hero.look_at_active == 0)
        idle_look_around(hero, s, seed);
}

void idle_sway(HeroRecord& hero, uint32_t& seed) {
    using host_words::f;
    IdleSway& sway = hero.idle_sway;
    for (size_t k = 0; k < 4; ++k) {
        uint32_t& timer = sway.timers[k];
        std::array<Ps2Float, 2>& pair = sway.pairs[k];
        // Zero is tested first because the timer is unsigned and would wrap if decremented; it
        // also makes a fresh timer draw at once.
        if (timer == 0 || --timer == 0) {
            switch (k) {
                case 0:
                    pair[1] = ps2_rand_signed(seed, f(0.17453292f), f(0.5235988f));
                    timer = field_mod(rand_next(seed), 81) + 70;
                    break;
                case 1:
                    pair[1] = ps2_rand_signed(seed, f(0.17453292f), f(0.5235988f));
                    timer = field_mod(rand_next(seed), 51) + 40;
                    break;
                case 2:
                    pair[1] = ps2_rand_signed(seed, f(0.2617994f), f(0.87266463f));
                    timer = field_mod(rand_next(seed), 51) + 40;
                    break;
                default: {
                    pair[0] = ps2_rand_float(seed, f(-0.08726646f), f(0.5235988f));
                    const float before = in(pair[1]);
                    float value = in(ps2_rand_signed(seed, f(0.34906584f), f(0.9599311f)));
                    // Makes the last spring swing to alternate sides: after 0.5 a draw of 0.7
                    // becomes -0.7, while -0.7 is kept.
                    if ((value <= 0.0f && before <= 0.0f) || (value >= 0.0f && before >= 0.0f)) value = -value;
                    pair[1] = out(value);
                    timer = field_mod(rand_next(seed), 36) + 35;
                    break;
                }
            }
        }
        JointSpring& spring = hero.spring_bank[11 + k];
        // Written on every tick, not only after a draw, because the spring step clears the
        // targets.
        spring.angle_impulse[1] = out(in(pair[0]));
        spring.angle_impulse[2] = out(in(pair[1]));
    }
}

void torso_follow(HeroRecord& hero, uint8_t s) {
    const JointSpring& head = hero.spring_bank[3];
    // Follows the head's target, not its current angle, so it must run after the look-at has had
    // its say. A head turn of 0.5 gives 0.125, cut to 0.035 in sequences 1 and 2.
    float g = clampf(in(head.angle_impulse[2]) * 0.25f, -0.14835298f, 0.14835298f);
    float y = clampf(in(head.angle_impulse[1]) / 2.8f, -0.17453292f, 0.29670596f);
    if (s == 1 || s == 2) {
        g = clampf(g, -0.034906585f, 0.034906585f);
        y = clampf(y, -0.12217305f, 0.12217305f);
    }
    JointSpring& torso = hero.spring_bank[10];
    torso.angle_impulse[1] = out(y);
    torso.angle_impulse[2] = out(g);
}

void list_put_front(std::vector<SpringActiveEntry>& list, SpringActiveEntry e) {
    // Springs enter at the front and fixed poses at the back, so the poses stay behind the
    // springs; neither helper adds an entry twice.
    if (std::find(list.begin(), list.end(), e) == list.end()) list.insert(list.begin(), e);
}
void list_append(std::vector<SpringActiveEntry>& list, SpringActiveEntry e) {
    if (std::find(list.begin(), list.end(), e) == list.end()) list.push_back(e);
}
void list_remove(std::vector<SpringActiveEntry>& list, SpringActiveEntry e) {
    const auto it = std::find(list.begin(), list.end(), e);
    if (it != list.end()) list.erase(it);
}

void blink(HeroRecord& hero, int32_t step, uint32_t& seed) {
    if (hero.fixed_pose_counter != 0) {
        hero.fixed_pose_counter += 1;
        // The counter starts at 2 and is cleared on reaching 12, so the fixed poses stay listed
        // for ten ticks.
        if (hero.fixed_pose_counter == 12) hero.fixed_pose_counter = 0;
    } else if (hero.state_fx_code == 0) {
        // With code 0 the due tick is pushed ahead, so the first blink after the code changes is
        // still about 30 ticks away.
        hero.next_blink_tick = strict_add(step, 30);
    } else if (step > hero.next_blink_tick) {
        // Both numbers are drawn even when the spread below is 0, so the seed advances equally for
        // every code.
        const uint32_t r1 = rand_next(seed), r2 = rand_next(seed);
        const uint32_t n = hero.state_fx_code;
        // Adding two draws favours middle waits: n = 50 gives 0 to 98, so the next blink is due 20
        // to 118 ticks on.
        const int32_t spread =
            n == 0xFFFFFFFFu ? 0 : static_cast<int32_t>(field_mod(r1, n)) + static_cast<int32_t>(field_mod(r2, n));
        hero.next_blink_tick = strict_add(strict_add(step, spread), 20);
        hero.fixed_pose_counter = 2;
    }
    for (uint8_t i = 0; i < kFixedPoses; ++i) {
        const SpringActiveEntry e{1, i};
        if (hero.fixed_pose_counter != 0)
            list_append(hero.spring_active_list, e);
        else
            list_remove(hero.spring_active_list, e);
    }
}

void back_item_light(HeroRecord& hero, int32_t step, uint32_t& seed) {
    if (hero.pack_busy != 0 || !hero.back_item) return;
    BackItem& item = *hero.back_item;
    item.back_item_colour = back_item_light_colour(step, hero.health, hero.hurt_flash_countdown);
    if (hero.back_blink_timer != 0) hero.back_blink_timer -= 1;
    // At zero the timer waits for sequence 1. The new wait of 50 to 200 ticks outlasts the 20
    // ticks the step takes to return to 0, so one run ends before the next begins.
    if (hero.back_blink_timer == 0 && item.part_b.anim.target_sequence == 1) {
        hero.back_blink_timer = static_cast<uint16_t>(field_mod(rand_next(seed), 151) + 50);
        hero.back_blink_step = 2;
    } else if (hero.back_blink_step != 0) {
        hero.back_blink_step += 1;
        if (hero.back_blink_step == 22) hero.back_blink_step = 0;
    }
}

void step_spring_bank(HeroRecord& hero) {
    const bool back = hero.back_item.has_value();
    for (uint8_t i = 0; i < hero.spring_bank.size(); ++i) {
        JointSpring& s = hero.spring_bank[i];
        // Springs with a non-zero group belong to the back item: they are stepped only while it is
        // present and never enter the active list.
        const uint32_t group = s.code >> 24;
        if (group != 0) {
            if (back) joint_spring_step(s);
            continue;
        }
        joint_spring_step(s);
        // The list follows the active flag that joint_spring_step has just set, so a settled
        // spring leaves it in the same tick.
        if (s.active != 0)
            list_put_front(hero.spring_active_list, {0, i});
        else
            list_remove(hero.spring_active_list, {0, i});
    }
}

}  // namespace

// The order matters: later calls overwrite targets set by earlier ones, the draws share one seed,
// and step_spring_bank must come last because it uses up and clears the targets.
void hero_pose_step(HeroRecord& hero, const HeroFrameArgs& args, int32_t step) {
    HeroPoseNeighbours& neighbours = neighbours_of(args);
    uint32_t& seed = args.rng();
    const uint8_t s = args.anim().anim_query().target_seq;
    neighbours.hero_foot_ground_update(hero, args);
    // Cleared before arm_bend, which sets it again only on a hit that bends the arm.
    hero.item_pose_blocked = 0;
    if (hero.held_item_layer_mode != 0 && hero.held_item_id != 26) arm_bend(hero, args);
    // Without the boost no request is made, and the scale falls back to the one that
    // joint_spring_step restores.
    if (hero.zinko_light_boost != 0 && hero.back_item)
        hero.spring_bank[16].scale_request = out(in(hero.body_glow_scale));
    hero.spring_bank[15].scale_request = out(in(hero.spring15_scale));
    // Moves after the request above was written, so a change shows one tick later; going from 0.92
    // to 1.57 takes about 13 ticks.
    approach(hero.spring15_scale, hero.zuvovuzaz_fast_anim != 0 ? 1.57f : 0.92f, 0.05f);
    head_pose(hero, s, seed);
    neighbours.hero_look_at_update(hero, args, s, step);
    if (hero.state == 0 && s == 0) idle_sway(hero, seed);
    torso_follow(hero, s);
    blink(hero, step, seed);
    approach(hero.body_glow_scale, hero.zinko_light_boost != 0 ? 1.8f : 1.0f, 0.05f);
    back_item_light(hero, step, seed);
    neighbours.hero_lean_update(hero, args);
    step_spring_bank(hero);
}

}  // namespace qz::game
