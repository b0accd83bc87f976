/*
 * Steps the animation layers that lie over the hero's base animation: the hold layers, the item
 * use layers and the hand pose. A layer is on (0), fading (1) or off (2), and carries a weight
 * moved in small steps and a blend from one sequence to another driven by phase, rate and speed.
 * Each step function queries the base animation and starts, follows or fades its layers from that.
 * The hold layers also give way while the first item use layer is on and not being released.
 */
#include "qz-game/src/hero/items/item_layers.hpp"

#include <algorithm>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/aim_frame.hpp"
#include "qz-game/src/hero_state/hero_anim_state.hpp"
#include "qz-game/src/hero/anim/spring_targets.hpp"
#include "qz-game/src/hero/dodirudid/dodirudid.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/hero/items/equipment_slots.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/hero/tesla/rodoz_aved.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

namespace {

constexpr uint8_t kItemLayerOff = 2;
constexpr uint8_t kItemLayerFading = 1;
constexpr uint8_t kHandPoseJoints = 24;

float il_host(Ps2Float v) { return v.to_host(); }
Ps2Float il_ps2(float v) { return Ps2Float::from_host(v); }

// Moves a weight toward a target by at most a step.
Ps2Float layer_toward(Ps2Float weight, float target, float step) {
    // The clamp makes the weight land exactly on its target, which the tests for a weight of
    // exactly 0 rely on: 0.05 moved toward 0 by 0.1 gives 0, not -0.05.
    const float w = il_host(weight);
    return il_ps2(w < target ? std::min(w + step, target) : std::max(w - step, target));
}

// The counter is shared, so a layer started later gets the next number; the addition wraps instead
// of overflowing.
uint32_t layer_stamp(HeroRecord& hero) {
    hero.item_layer_serial = wrapping_add(hero.item_layer_serial, 1);
    return static_cast<uint32_t>(hero.item_layer_serial);
}

// The advance of a layer on its own sequence: the phase moves by speed ×
// rate when both are set, and the frames are walked while the speed is
// positive.
void layer_play(ItemLayer& l, HeroAnimServices& anim) {
    const float speed = il_host(l.speed), rate = il_host(l.rate);
    if (speed != 0.0f && rate != 0.0f) l.phase = il_ps2(il_host(l.phase) + speed * rate);
    // A speed of 0 freezes the layer, and a negative one moves the phase back without walking
    // frames.
    if (speed > 0.0f) item_layer_advance(l, l.to_seq, anim);
}

// A restart on a new sequence from the base animation's sequence and frame.
void layer_restart(ItemLayer& l, uint8_t sequence, const HeroAnimQuery& q, float phase) {
    l.to_seq = sequence;
    l.from_seq = q.active_seq;
    l.from_frame = q.from_frame;
    l.to_frame = 0;
    // At speed 1 this rate brings a starting phase of 0.25 to 1 in six steps, and one of 0.125 in
    // seven.
    l.rate = il_ps2(0.125f);
    l.phase = il_ps2(phase);
    l.speed = ps2::kOne;
}

// ---- The hold layers -------------------------------------------------------------

void hold_layer_step(HeroRecord& hero, ItemLayer& l, size_t index, const HeroAnimQuery& q, HeroAnimServices& anim) {
    const uint8_t flags = hero.equipment.class_flags;
    // Layer 0 is wanted for any nonzero flags and layer 1 only for exactly 2, so a value of 2
    // wants both.
    const bool wanted = index == 0 ? flags != 0 : flags == 2;
    const bool hidden = hero.hide_request != 0;
    const bool overlay = hero.item_layer_release == 0 && hero.item_layers[0].state != kItemLayerOff;
    // 1.
    if (l.state == kItemLayerFading) {
        l.weight = layer_toward(l.weight, 0.0f, 0.1f);
        if (il_host(l.weight) == 0.0f) {
            l.state = kItemLayerOff;
            return;
        }
    } else if (l.state == kItemLayerOff) {
        if (!wanted || hidden) return;
        // Starting from a default layer drops the blend and frame values left over from the last
        // use.
        l = ItemLayer{};
        l.serial = layer_stamp(hero);
        l.state = 0;
        l.joint_list = static_cast<uint8_t>(12 + index);
        l.source = static_cast<uint8_t>(index + 1);
    } else if (!wanted || hidden) {
        l.weight = layer_toward(l.weight, 0.0f, 0.1f);
        // Once fading, the layer runs down to off even if the hide request ends meanwhile; only
        // from off does it start again.
        if (hidden) l.state = kItemLayerFading;
        if (il_host(l.weight) == 0.0f) {
            l.state = kItemLayerOff;
            return;
        }
    }
    // 2.
    if (overlay)
        l.weight = layer_toward(l.weight, 0.0f, 0.1f);
    else if (l.state == 0)
        l.weight = layer_toward(l.weight, 1.0f, 0.1f);
    // 3.
    const uint8_t a = q.active_seq, x = q.target_seq;
    // True when the base animation is blending toward x while the layer is still between two
    // sequences and heading elsewhere, for example the layer going from 3 to 5 while the base goes
    // from 5 to 7.
    const bool crossfade = l.from_seq != l.to_seq && l.to_seq != x && a != x;
    const HoldPoseRule rule = hold_layer_pose_rule(hero, x, q.from_frame);
    if (rule.applies) {
        // 4.
        if (rule.neck_angle != 0.0f)
            for (const size_t s : {size_t{1}, size_t{2}}) {
                JointSpring& neck = qz::at(hero.spring_bank, s);
                spring_targets::set_rates(neck, 0.05f, 0.3f);
                neck.angle_impulse[1] = il_ps2(rule.neck_angle);
            }
        // The rate takes on the frame scale in item_layer_advance, so a scale of 0 leaves the pose
        // standing, with nothing more to advance.
        if (l.blend_in != 0 && l.to_seq == 0 && il_host(l.rate) == 0.0f) {
            l.speed = ps2::kOne;
            return;
        }
        if (l.blend_in == 0 || l.to_seq != 0) {
            // A blend interrupted past its middle restarts from the sequence it was heading for;
            // at 0.5 or before it keeps its old starting side.
            if (l.from_seq == l.to_seq || il_host(l.phase) > 0.5f) {
                l.from_seq = l.to_seq;
                l.from_frame = l.to_frame;
            }
            l.to_frame = 0;
            l.phase = ps2::kZero;
            l.blend_started = 0;
            l.rate = il_ps2(1.0f / 15.0f);
        }
        l.phase = il_ps2(il_host(l.phase) + il_host(l.rate));
        l.blend_in = 1;
        l.to_seq = 0;
        l.speed = ps2::kOne;
        item_layer_advance(l, l.to_seq, anim);
        l.blend_flag = crossfade ? 1 : 0;
        return;
    }
    // 5.
    if (l.blend_in != 0 && l.blend_started == 0) {
        // The first step after the pose rule ends only sets up the blend back to x. blend_started
        // keeps that from being repeated, and the following steps add 0.1 each.
        l.blend_started = 1;
        l.to_seq = x;
        l.to_frame = 0;
        l.phase = ps2::kZero;
        l.speed = ps2::kZero;
        return;
    }
    if (l.blend_in != 0) {
        l.phase = il_ps2(std::min(il_host(l.phase) + 0.1f, 1.0f));
        // The exact comparison works because the phase is capped at 1.0.
        if (il_host(l.phase) == 1.0f) l.blend_in = 0;
    } else if (crossfade) {
        l.phase = il_ps2(il_host(l.phase) + 0.15f);
        if (il_host(l.phase) >= 1.0f) {
            // With both sides equal the crossfade test fails on the next step, and the layer goes
            // back to copying the base animation.
            l.from_seq = l.to_seq;
            l.from_frame = l.to_frame;
            l.blend_flag = 0;
        } else {
            l.blend_flag = 1;
        }
    } else {
        l.to_seq = x;
        l.to_frame = q.to_frame;
        l.phase = q.phase;
        // The starting side is copied only when the base is not blending, so a blend under way
        // keeps the side it came from.
        if (a == x) {
            l.from_seq = a;
            l.from_frame = q.from_frame;
        }
        l.blend_flag = 0;
    }
    // The speed set to 0 when the pose ended makes this add nothing, so the phase is not advanced
    // twice in one step.
    if (il_host(l.rate) != 0.0f) {
        l.phase = il_ps2(il_host(l.phase) + il_host(l.speed) * il_host(l.rate));
        if (il_host(l.speed) > 0.0f) item_layer_advance(l, l.to_seq, anim);
    }
}

// ---- The hand pose ------------------------------------------------------------------

struct HandPoseChoice {
    bool set = false;
    uint8_t sequence = 0;
    float weight = 0.0f;
    bool at_once = false;
};

HandPoseChoice carried_grip(const HeroRecord& hero, const MobyArray& mobys) {
    HandPoseChoice p;
    if (hero.carry_word == 0) return p;
    p = {true, 121, 1.0f, false};
    // carry_word is a moby row plus one, with 0 for nothing carried.
    const MobyRecord& moby = mobys[uint64_t{hero.carry_word} - 1];
    const auto [found, offset] = moby_target_block(moby);
    if (!found) return p;
    const float weight = hero.state_kind == 1 ? 0.7f : 1.0f;
    // The byte at 60 of the target block selects the grip. A value above 3 gives no pose at all,
    // unlike a missing block, which keeps sequence 121.
    switch (qz::at(moby.pvars, size_t{offset} + 60)) {
        case 0: return {true, 121, 1.0f, true};
        case 1: return {true, 121, weight, false};
        case 2: return {true, 119, weight, false};
        case 3: return {true, 117, weight, false};
        default: return {};
    }
}

}  // namespace

void item_layer_advance(ItemLayer& l, uint8_t sequence, HeroAnimServices& anim) {
    float phase = il_host(l.phase);
    // Repeated addition can miss 1 slightly, as with fifteen steps of 1/15; the snap keeps the
    // frame change on the intended step.
    if (phase > 0.99f && phase < 1.01f) phase = 1.0f;
    uint8_t advanced = 0;
    // The cap of 256 ends the walk when the frame scales would keep the phase at 1 or more.
    for (int n = 0; n < 256 && phase >= 1.0f; ++n) {
        const uint32_t count = anim.anim_frame_count(sequence);
        l.from_frame = l.to_frame;
        if (uint32_t{l.to_frame} + 1 < count) {
            l.to_frame = static_cast<uint8_t>(l.to_frame + 1);
            // A wrap sets 3 and later frames do not lower it, so bit 2 tells item_use_layers_step
            // that the sequence came to its end.
            if (advanced != 3) advanced = 1;
        } else {
            l.to_frame = 0;
            advanced = 3;
        }
        const float d = il_host(anim.anim_frame_scale(sequence, l.from_frame));
        // The surplus phase is converted from the old rate to the new frame's scale, so it must be
        // computed before the rate is replaced. Phase 1.25 at rate 0.5 with a scale of 0.25 leaves
        // 0.125.
        phase = (phase - 1.0f) / il_host(l.rate) * d;
        l.rate = il_ps2(d);
    }
    l.phase = il_ps2(phase);
    l.flags = advanced;
}

HoldPoseRule hold_layer_pose_rule(const HeroRecord& hero, uint8_t s, uint8_t t) {
    switch (s) {
        case 28:
        case 29:
        // The neck bends by 75 degrees only once the frame is past 25; before that the rule
        // applies without a bend.
        case 31: return {true, t > 25 ? -1.3089969f : 0.0f};
        case 55: return {true, -0.9599311f};
        case 49:
        case 50:
        case 74:
        case 75:
        case 80:
        case 96:
        case 109:
        case 110: return {true, 0.0f};
        default: break;
    }
    // These sequences count only in state kind 22 with the board active, so they cannot sit among
    // the plain cases.
    if (s >= 105 && s <= 108 && hero.state_kind == 22 && hero.board_active != 0) return {true, 0.0f};
    return {};
}

void hold_layers_step(HeroRecord& hero, HeroAnimServices& anim) {
    // One query serves all the hold layers, so they follow the same base frame.
    const HeroAnimQuery q = anim.anim_query();
    for (size_t i = 0; i < hero.hold_layers.size(); ++i) hold_layer_step(hero, hero.hold_layers[i], i, q, anim);
}

void item_use_layers_step(HeroRecord& hero, HeroAnimServices& anim) {
    // 1. An emptied limited item ends its use.
    const uint32_t held = hero.held_item_id;
    if (hero.item_pose_active != 0 && hero.item_pose_release != 0 && held < hero.item_counts.size() &&
        qz::at(hero.equipment.ammo_limited, held) != 0 && qz::at(hero.item_counts, held) <= 0) {
        hero.item_pose_begin_request = 0;
        item_use_finish(hero);
    }
    const HeroAnimQuery q = anim.anim_query();
    for (ItemLayer& l : hero.item_layers) {
        if (l.state == kItemLayerOff) continue;
        // 2.
        int32_t sequence = -1;
        // If the posed item is no longer the held one, the sequence stays -1 and the layer plays
        // on with what it has.
        if (static_cast<int64_t>(held) == hero.item_pose_item && held < hero.item_pose_table.size()) {
            const ItemPoseEntry& e = hero.item_pose_table[held];
            sequence = hero.state_kind == 12 ? e.layer_seq_crouch : e.layer_seq;
        }
        if (sequence >= 0 && sequence != int32_t{l.to_seq}) {
            hero.item_pose_seq = sequence;
            layer_restart(l, static_cast<uint8_t>(sequence), q, 0.25f);
        } else {
            layer_play(l, anim);
        }
        // 3.
        if (hero.item_layer_release == 0) {
            l.weight = layer_toward(l.weight, 1.0f, 0.2f);
            // Bit 2 is set when the sequence wraps; without a pose release the use ends there, and
            // the weight falls on later passes.
            if ((l.flags & 2) != 0 && hero.item_pose_release == 0) {
                hero.item_layer_release = 1;
                hero.item_pose_active = 0;
            }
            continue;
        }
        // From full weight, release 2 fades out in 4 steps and any other release in 15.
        l.weight = layer_toward(l.weight, 0.0f, hero.item_layer_release == 2 ? 0.25f : 0.07f);
        if (il_host(l.weight) == 0.0f) {
            l.state = kItemLayerOff;
            return;
        }
    }
    // 4.
    upper_body_aim_frame(hero);
}

// The choices are made in rising priority, each overwriting the one before, so the gun grip at
// step 5 beats the carried grip, the low-health pose and the air pose. Reordering them changes
// which pose wins. In the air pose the weight falls as air_timer grows: 5000 gives 0.75.
void hand_pose_step(HeroRecord& hero, HeroAnimServices& anim, const MobyArray& mobys) {
    const HeroAnimQuery q = anim.anim_query();
    // 1.
    HandPoseChoice pose = carried_grip(hero, mobys);
    // 2.
    if (hero.item_select_countdown_b > 0) {
        if (hero.equipment.hold_pose == 2) pose = {true, 120, 1.0f, false};
        if (hero.equipment.hold_pose == 3) pose = {true, 117, 1.0f, false};
    }
    // 3.
    if (hero.health == 1) {
        const uint8_t b = q.active_seq;
        // The low-health pose is held back only while the base animation has settled in one of
        // these sequences, not while it blends into or out of it.
        const bool kept = (b == 84 || b == 90 || b == 130) && q.active_seq == q.target_seq;
        if (!kept) pose = {true, 123, 0.8f, false};
    }
    // 4.
    if (hero.state_kind == 17 && hero.has_o2_mask == 0)
        pose = {true, 120, std::min(1.0f, 1.25f - static_cast<float>(hero.air_timer) / 10000.0f), false};
    // 5.
    const uint32_t held = hero.held_item_id;
    const bool gun = held == kRoridevItem || held == kDodirudidItem || held == kRodozAvedItem;
    if (gun && hero.held_item_tag == 2 && hero.held_item && hero.item_pose_active != 0)
        pose = {true, 118, 0.8f, false};
    ItemLayer& l = hero.hand_pose_layer;
    // 6.
    if (!pose.set) {
        if (l.state == kItemLayerOff) return;
        // The sequence stands still while the weight runs out.
        l.weight = layer_toward(l.weight, 0.0f, 0.05f);
        if (il_host(l.weight) == 0.0f) l.state = kItemLayerOff;
        return;
    }
    // 7.
    if (l.state == kItemLayerOff) {
        l = ItemLayer{};
        l.serial = layer_stamp(hero);
        l.joint_list = kHandPoseJoints;
        l.state = 0;
    }
    // A carried grip of kind 0 takes its weight at once; the others need up to 20 steps to reach
    // 1.
    l.weight = pose.at_once ? il_ps2(pose.weight) : layer_toward(l.weight, pose.weight, 0.05f);
    if (pose.sequence != l.to_seq)
        layer_restart(l, pose.sequence, q, 0.125f);
    else
        layer_play(l, anim);
}

}  // namespace qz::game
