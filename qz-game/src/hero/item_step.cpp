// What the weapons, gadgets and level code ask of the hero outside the state
// machine, carried out once a tick in a fixed order, and the hold poses of
// the item in hand: the full-body hold sequence when he stands idle, one or
// two arm layers in any other state, and the return to idle when the hold
// ends.
#include "qz-game/src/hero/item_step.hpp"

#include <cstdint>
#include <utility>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero/hero_steps.hpp"

namespace qz::game {

namespace {

// The items the trigger may name: 8..23, 25..27, 31, 32 and 36.
bool trigger_item_exists(uint32_t item) {
    return (item >= 8 && item <= 23) || (item >= 25 && item <= 27) || item == 31 || item == 32 || item == 36;
}

// A negative item or one past the table gives nullptr, so callers need a path for an item without
// an entry.
const ItemPoseEntry* pose_entry(const HeroRecord& hero, int64_t item) {
    if (item < 0 || static_cast<uint64_t>(item) >= hero.item_pose_table.size()) return nullptr;
    return &hero.item_pose_table[static_cast<size_t>(item)];
}

bool vivavezev_clear(const VivavezevState& v) {
    return v.flags[0] == 0 && v.flags[1] == 0 && v.values == std::array<Ps2Float, 3>{} && !v.rope_pose &&
           v.byte == 0 && v.targets.empty();
}

// Blends from the sequence the body is heading for to frame 0 of to_seq. The phase starts at one
// rate, not at zero, so the first step is already counted: a blend of 10 starts at 0.1.
ItemLayer layer_of(const HeroAnimQuery& q, float rate, uint32_t serial, uint8_t joint_list, uint8_t to_seq) {
    ItemLayer l;
    l.weight = ps2::kOne;
    l.phase = Ps2Float::from_host(rate);
    l.speed = ps2::kOne;
    l.rate = Ps2Float::from_host(rate);
    l.serial = serial;
    l.joint_list = joint_list;
    l.flags = 0;
    l.from_frame = q.to_frame;
    l.to_frame = 0;
    l.from_seq = q.target_seq;
    l.to_seq = to_seq;
    l.state = 0;
    return l;
}

}  // namespace

void hero_item_step(HeroRecord& hero, const HeroFrameArgs& args, HeroItemHandlers& items) {
    // The ticks of the item-use stance, counted while the item is in use.
    int32_t& stance = hero.equipment.aim.stance_ticks;
    // Counted before the requests below, so a pose begun from rest on this tick leaves 0 here
    // until the next. The count stops at INT32_MAX instead of overflowing.
    stance = hero.item_pose_active != 0 ? (stance < INT32_MAX ? stance + 1 : stance) : 0;
    // 1. Deferred actions, in the order they were posted.
    for (const DeferredAction& a : std::exchange(hero.deferred_actions, {})) {
        // The list was swapped for an empty one before the loop, so an action posted while these
        // run waits for the next tick and cannot disturb the iteration. A kind other than 0 or 1
        // is dropped.
        if (a.kind == 0)
            hero_set_state(hero, args, static_cast<uint32_t>(a.value), a.arg != 0);
        else if (a.kind == 1)
            hero_start_anim(hero, args, formats::ps2_int_to_float(a.value), a.arg, a.start_frame);
    }
    // 2. The item trigger.
    if (std::exchange(hero.item_trigger_request, 0u) == 1) {
        const uint32_t item = hero.item_trigger_item;
        if (trigger_item_exists(item) && items.item_tag(item) == 2) items.run_item_handler(item, hero, args);
    }
    // 3. The state request.
    if (std::exchange(hero.state_request, 0u) == 1) {
        const uint32_t s = hero.state_request_state;
        // States 29 and 33 are taken from any state, 30 only from state 1. A refused request is
        // lost, since its flag was cleared on reading.
        const bool honoured = s == 29 || s == 33 || (hero.state == 1 && s == 30);
        if (honoured) hero_set_state(hero, args, s, true);
    }
    // 4. The idle restart.
    if (std::exchange(hero.idle_restart_request, uint8_t{0}) == 1 && hero.state == 0) {
        const HeroAnimQuery q = args.anim().anim_query();
        // Restarts only when the body is on or heading for the hold sequence, so another animation
        // is left alone. The test must precede the pose begin, which can overwrite item_pose_seq.
        if (hero.item_pose_seq == static_cast<int32_t>(q.target_seq))
            hero_start_anim(hero, args, host_words::f(-2.0f), hero_idle_sequence(hero), 0);
    }
    // 5. The pose begin.
    if (std::exchange(hero.item_pose_begin_request, uint8_t{0}) != 0) hero_item_pose_begin(hero, args);
    // 6. The animation request.
    if ((std::exchange(hero.anim_request, 0u) & 1u) != 0)
        hero_start_anim(hero, args, formats::ps2_int_to_float(hero.anim_request_blend), hero.anim_request_seq,
                        hero.anim_request_start);
    // 7. The Vivavezev's state, once it is no longer in hand.
    if (hero.held_item && hero.held_item_id == 12) return;
    // Both returns leave the whole function, so a step added below would be skipped while item 12
    // is in hand or its state is already clear.
    if (vivavezev_clear(hero.vivavezev_state)) return;
    VivavezevState& v = hero.vivavezev_state;
    v.targets = {};
    v.rope_pose.reset();
    v.byte = 0;
    v.values = {};
    v.flags = {};
}

void hero_item_pose_begin(HeroRecord& hero, const HeroFrameArgs& args) {
    const int32_t item = static_cast<int32_t>(hero.held_item_id);
    if (item < 1) return;
    hero.item_pose_active = 1;
    hero.item_pose_item = item;
    const ItemPoseEntry* entry = pose_entry(hero, item);
    int32_t layer_seq = -1;
    int32_t blend = 11;
    if (entry) {
        hero.item_pose_release = entry->release_to_idle;
        blend = entry->quick_blend == 0 ? 11 : 10;
        // When idle and not blocked, the whole body takes the hold sequence and no layer is set
        // up. A negative hold_seq is still stored but starts nothing.
        if (hero.state_kind == 0 && hero.item_pose_blocked == 0) {
            hero.item_pose_seq = entry->hold_seq;
            if (entry->hold_seq >= 0)
                hero_start_anim(hero, args, Ps2Float::from_host(static_cast<float>(blend)),
                                static_cast<uint8_t>(entry->hold_seq), 0);
            return;
        }
        layer_seq = hero.state_kind == 12 ? entry->layer_seq_crouch : entry->layer_seq;
    } else {
        // With the release flag at 0, hero_item_pose_end returns at once for such an item;
        // item_use_finish can still end the pose.
        hero.item_pose_release = 0;
        if (hero.state_kind == 0 && hero.item_pose_blocked == 0) hero.item_pose_seq = -1;
        return;
    }
    if (layer_seq == -1) return;
    const uint8_t to_seq = static_cast<uint8_t>(layer_seq < 0 ? 0 : layer_seq);
    const float rate = 1.0f / static_cast<float>(blend);
    // Each layer takes a fresh serial: with the counter at 7, two layers get 8 and 9. Clearing the
    // release flag withdraws a fade-out asked for earlier.
    auto next_layer = [&](size_t slot, uint8_t joint_list) {
        hero.item_layer_serial = wrapping_add(hero.item_layer_serial, 1);
        hero.item_layer_release = 0;
        hero.item_pose_seq = layer_seq;
        const HeroAnimQuery q = args.anim().anim_query();
        hero.item_layers[slot] =
            layer_of(q, rate, static_cast<uint32_t>(hero.item_layer_serial), joint_list, to_seq);
    };
    next_layer(0, 12);
    if (hero.held_item_layer_mode == 2) next_layer(1, 13);
}

bool hero_item_pose_end(HeroRecord& hero, const HeroFrameArgs& args) {
    if (hero.item_pose_active == 0 || hero.item_pose_release == 0 || hero.item_pose_blocked != 0) return false;
    // -1 cannot equal an item stored by hero_item_pose_begin, which is at least 1, so a held item
    // whose tag is not 2 counts as changed.
    const int64_t current = hero.held_item_tag == 2 ? int64_t{hero.held_item_id} : -1;
    if (current == hero.item_pose_item) {
        if (!hero_set_state(hero, args, 0, false)) return false;
        const ItemPoseEntry* entry = pose_entry(hero, current);
        const int32_t hold = entry ? entry->hold_seq : -1;
        if (hold >= 0) hero_start_anim(hero, args, host_words::f(11.0f), static_cast<uint8_t>(hold), 0);
        if (hero.item_layers[0].state != 2) hero.item_layer_release = 1;
        hero.item_pose_seq = hold;
        return true;
    }
    // The item changed, so a begin still waiting is dropped. With the first layer at state 2, a
    // hero in state 0 gets his idle restart from the next run of hero_item_step; a layer in
    // another state is released instead.
    hero.item_pose_begin_request = 0;
    if (hero.item_layers[0].state == 2) {
        if (hero.state == 0) hero.idle_restart_request = 1;
    } else {
        hero.item_layer_release = 1;
    }
    hero.item_pose_release = 0;
    hero.item_pose_active = 0;
    return false;
}

}  // namespace qz::game
