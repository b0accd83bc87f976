#include "qz-game/src/hero/items/equipment_slots.hpp"

#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/items/item_table.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

uint32_t empty_as_zero(uint32_t item) { return item == item_id::kEmpty ? 0 : item; }

bool underwater_for_head(const HeroRecord& hero) {
    const uint32_t s = hero.state;
    return hero.state_kind == 17 || s == 106 || s == 118 || s == 130;
}

// The view of one slot over the hero core's fields and the equipment's own.
struct SlotView {
    uint32_t& phase;
    uint32_t& current;
    uint32_t& target;
    uint32_t& restore_item;
    uint32_t& restore_flag;
    uint32_t& pending;
    uint32_t& saved;
    uint32_t& worn_ticks;
    uint8_t& removing_ticks;
};

// Slot A's restore item and flag are the hero core's boots_pending_item and
// boots_recheck (its state changes raise the flag).
SlotView slot_a(HeroRecord& h) {
    EquipmentSlotRest& r = h.equipment.slot_a;
    return {h.boots_channel_state, h.boots_item, r.target,     h.boots_pending_item, h.boots_recheck,
            r.pending,             h.boots_request, h.boots_channel_frames, r.removing_ticks};
}

SlotView slot_b(HeroRecord& h) {
    EquipmentSlotRest& r = h.equipment.slot_b;
    return {h.head_channel_state, h.head_item,         h.head_request,        r.restore_item, r.restore_flag,
            r.pending,            h.head_base_request, h.head_channel_frames, r.removing_ticks};
}

// The restore and pending rules shared by both slots; true when a change
// was made. `keep_saved` applies a pending value to the target only.
bool slot_request_tail(SlotView& s, bool keep_saved_for_pending) {
    const auto apply_pending = [&] {
        const uint32_t v = empty_as_zero(s.pending);
        s.target = v;
        if (!keep_saved_for_pending || s.pending == item_id::kEmpty) s.saved = v;
    };
    if (s.restore_flag != 0) {
        s.restore_flag = 0;
        if (s.restore_item != 0 && s.restore_item != s.current) {
            const uint32_t r = empty_as_zero(s.restore_item);
            s.restore_item = 0;
            s.saved = r;
            s.target = r;
            if (s.pending != 0 && s.pending != r) apply_pending();
            return true;
        }
    }
    if (s.pending == 0) return false;
    if (s.pending == s.target) {
        s.pending = 0;
        return false;
    }
    apply_pending();
    return true;
}

void slot_a_request(HeroRecord& hero, uint32_t& seed) {
    SlotView s = slot_a(hero);
    const bool wet = hero_wet_for_boots(hero);
    const uint32_t h = s.phase != 0 ? s.current : 0;
    if (wet && h != 0) {
        s.restore_item = h;
        s.pending = item_id::kEmpty;
    }
    if (hero.state_kind == 15 && hero.equipment.grind_boots != 0 && (h == 0 || s.saved != item_id::kGrindBoots)) {
        s.pending = item_id::kGrindBoots;
        s.restore_item = h != 0 ? h : item_id::kEmpty;
    }
    if (hero.magnet_ground != 0 && hero.has_reradazozi != 0 && (h == 0 || s.saved != item_id::kReradazozi)) {
        s.pending = item_id::kReradazozi;
        s.restore_item = h != 0 ? h : item_id::kEmpty;
    }
    if (!slot_request_tail(s, false)) return;
    s.worn_ticks = 3;
    s.pending = 0;
    end_of_use_reset(hero, seed);
    if (s.phase != 0) {
        s.phase = 3;
        s.removing_ticks = 0;
    }
}

// Starts the head item's put-away sequence (2, blend 0); false when the model,
// its animation record or the sequence is missing.
bool slot_b_put_away_start(HeroRecord& hero) {
    if (!hero.head_anim_layer || !hero.head_anim_set) return false;
    const EquipmentAnimRecord* r = hero.head_anim_set->find(hero.head_anim_layer->item_id);
    if (!r) return false;
    return formats::anim_play(hero.head_anim_layer->layer.anim, r->sequences, 2, 0, 0,
                              &hero.head_anim_layer->layer.snapshot);
}

void slot_b_empty(HeroRecord& hero, SlotView& s) {
    s.phase = 0;
    s.current = 0;
    hero.head_anim_layer.reset();
}

void slot_b_request(HeroRecord& hero, uint32_t& seed) {
    SlotView s = slot_b(hero);
    const bool w = hero.has_o2_mask != 0;
    bool automatic = false;
    uint32_t c = 0;
    bool consider = false;
    const auto underwater_rule = [&] {
        if (s.phase != 0) {
            c = s.current;
            consider = s.saved == item_id::kHeadItem ? c == 0 : c != item_id::kHeadItem;
        } else {
            consider = true;
        }
    };
    if (underwater_for_head(hero)) {
        underwater_rule();
    } else if (hero.in_water == 0) {
        if (s.phase != 0 && s.current == item_id::kHeadItem && s.restore_item != 0) s.restore_flag = 1;
    } else {
        underwater_rule();
    }
    if (consider && w && s.target != item_id::kHeadItem) {
        s.pending = item_id::kHeadItem;
        s.restore_item = s.phase != 0 ? c : item_id::kEmpty;
        automatic = true;
    }
    if (!slot_request_tail(s, automatic)) return;
    s.worn_ticks = 3;
    s.pending = 0;
    end_of_use_reset(hero, seed);
    if (s.phase != 0) {
        s.phase = 3;
        s.removing_ticks = 0;
        // A model whose put-away cannot start would wait for it for good:
        // the slot empties at once instead.
        if (!slot_b_put_away_start(hero)) slot_b_empty(hero, s);
    }
}

}  // namespace

bool hero_wet_for_boots(const HeroRecord& hero) {
    const uint32_t k = hero.state_kind;
    const uint32_t s = hero.state;
    return k == 17 || k == 18 || s == 106 || s == 117 || s == 118 || s == 130 || s == 18;
}

void item_use_finish(HeroRecord& hero) {
    if (hero.item_pose_active == 0) return;
    if (hero.item_layers[0].state != 2)
        hero.item_layer_release = 1;
    else if (hero.state == 0)
        hero.idle_restart_request = 1;
    hero.item_pose_release = 0;
    hero.item_pose_active = 0;
}

void end_of_use_reset(HeroRecord& hero, uint32_t& seed) {
    hero.back_fidget_timer = wrapping_cast<uint32_t>(ps2_rand_range(seed, 0, 40)) + 50;
    hero.item_pose_begin_request = 0;
    item_use_finish(hero);
}

void equipment_slots_step(HeroRecord& hero, uint32_t& seed) {
    // Slot A: a removal ends on the tick after it began.
    {
        SlotView s = slot_a(hero);
        if (s.phase == 2) {
            s.worn_ticks = wrapping_add(s.worn_ticks, 1u);
            slot_a_request(hero, seed);
        } else if (s.phase == 3) {
            s.removing_ticks = wrapping_add(s.removing_ticks, uint8_t{1});
            s.phase = 0;
            s.current = 0;
        } else {
            slot_a_request(hero, seed);
        }
    }
    // Slot B: a removal waits for the put-away sequence to finish.
    SlotView s = slot_b(hero);
    if (s.phase == 2) {
        s.worn_ticks = wrapping_add(s.worn_ticks, 1u);
        slot_b_request(hero, seed);
    } else if (s.phase == 3) {
        s.removing_ticks = wrapping_add(s.removing_ticks, uint8_t{1});
        if (!hero.head_anim_layer || (hero.head_anim_layer->layer.anim.advance_flags & 0x2) != 0)
            slot_b_empty(hero, s);
    } else {
        slot_b_request(hero, seed);
    }
}

// The hero frame update's two equipment calls: the slots run once a tick,
// after the state step and the channels' refill, so that a state change of
// this tick (into the water, onto a rail) is answered on the same tick.
void equipment_pre_step(HeroRecord&, const HeroFrameArgs&) {}
void equipment_post_step(HeroRecord& hero, const HeroFrameArgs& args) { equipment_slots_step(hero, args.rng()); }

}  // namespace qz::game
