/*
 * Keeps the HUD's meters in 13 slots and turns one frame's input into a list of draw items.
 * hud_update stores the input, compares it with what earlier frames left in HudState, requests or
 * releases meters, then runs the timer step and the kind rule of each slot and draws last. Between
 * frames, hud_run_commands, the banner and message setters and the reset functions change the same
 * state. A meter is addressed by the handle that meter_request returns, and code without a stored
 * handle first checks that the slot still carries the request it means.
 */
#include "qz-game/src/hud/hud_state.hpp"

#include <algorithm>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hud/meters/meter_draw.hpp"
#include "qz-game/src/hud/meters/meter_slots.hpp"

namespace qz::game {

bool same_meter(const MeterKey& a, const MeterKey& b) {
    if (a.kind != b.kind) return false;
    // Two ammo meters differ when their items differ, so kind 3 with index 5 does not match kind 3
    // with index 6. The id is ignored here.
    if (a.kind == meter_kind::kItemAmmo) return a.index == b.index;
    if (a.kind == meter_kind::kSegmentedBar || a.kind == meter_kind::kCounter) return a.id == b.id;
    // The remaining kinds have neither item nor owner, so differing index or id values do not make
    // a second meter of them.
    return true;
}

namespace hud_requests {
// Values in order: key {kind, index, id}, flags, cap, tag, slot. The cap of 8 bounds the health
// value; the number of icons comes from the frame input instead.
MeterRequest health() { return {{meter_kind::kHealth, 0, 0}, 0, 8, 30005, 1}; }
MeterRequest bolts() { return {{meter_kind::kBolts, 0, 0}, 0, 9999999, 30030, 2}; }
// The same meter as bolts() for same_meter, yet a different request for the slot checks below,
// because they compare the flags too.
MeterRequest bolts_held() { return {{meter_kind::kBolts, 0, 0}, meter_flag::kHold, 9999999, 30030, 2}; }
// This request, column() and tank() share slot 4, so code that removes one of them must first
// check which one the slot carries.
MeterRequest tank_background() { return {{meter_kind::kTankBackground, 0, 0}, 0, 10000, 30015, 4}; }
// The cap of 5 is the value for column_step 0; the column's rule recomputes it on every frame it
// runs.
MeterRequest column() { return {{meter_kind::kColumn, 0, 0}, 0, 5, 30015, 4}; }
MeterRequest tank() { return {{meter_kind::kTank, 0, 0}, 0, 10000, 30003, 4}; }
MeterRequest pilot_bar() { return {{meter_kind::kPilotBar, 0, 0}, meter_flag::kHold, 200, -1, 0}; }
MeterRequest banner() { return {{meter_kind::kBanner, 0, 0}, 0, 0, 0, 12}; }
MeterRequest held_item(int32_t item, int32_t cap) {
    // 60000 plus the item exceeds int16_t and wraps: item 5 gives 60005 - 65536 = -5531. The tag
    // later selects the item's icon sequence.
    return {{meter_kind::kItemAmmo, wrapping_cast<int16_t>(item), 0}, meter_flag::kHold, cap,
            wrapping_cast<int16_t>(wrapping_add(60000, item)), 0};
}
MeterRequest selected_item(int32_t item, int32_t cap) {
    return {{meter_kind::kItemAmmo, wrapping_cast<int16_t>(item), 0}, meter_flag::kHold | meter_flag::kStartAtOnce,
            cap, wrapping_cast<int16_t>(wrapping_add(60000, item)), 0};
}
}  // namespace hud_requests

HudFrameInput hud_substate_init() { return HudFrameInput{}; }

HudState hud_state_new(HudData data) {
    HudState s;
    s.data = std::move(data);
    s.input = hud_substate_init();
    for (MeterSlot& slot : s.slots) meter_slot_reset(slot);
    // Slot 12 is the slot the banner request names. The size is written after the reset loop, and
    // hud_kind_rule itself assigns none for the banner.
    s.slots[12].width = 180;
    s.slots[12].height = 66;
    return s;
}

// Reads a meter's figure from the stored input, or from the counters for kinds 10 and 11. For
// kinds without a figure here, such as the banner and the race panels, found stays false; the tank
// and counter rules then keep what they show.
HudValue hud_value_lookup(const HudState& s, const MeterKey& key) {
    const HudFrameInput& in = s.input;
    switch (key.kind) {
    case meter_kind::kHealth: return {true, in.health};
    case meter_kind::kBolts: return {true, in.bolts};
    case meter_kind::kItemAmmo:
        // A negative index (no item held is -1) gives 0, as one past the table does.
        if (key.index < 0 || static_cast<size_t>(key.index) >= kHudAmmoItems) return {true, 0};
        // The input's count is unsigned. One above the int32_t range turns negative here, and the
        // ammo rule's lower bound then shows it as 0.
        return {true, wrapping_cast<int32_t>(at(in.ammo, static_cast<size_t>(key.index)))};
    case meter_kind::kTankBackground: return {true, in.tank_value};
    case meter_kind::kTank: return {true, in.tank2_value};
    case meter_kind::kColumn: return {true, in.column_value};
    case meter_kind::kBoltAlert: return {true, in.alert_value};
    case meter_kind::kPilotBar: return {true, in.pilot_value};
    case meter_kind::kSegmentedBar:
    case meter_kind::kCounter: {
        // An id that no kSetCounter command has set reads as 0 and still counts as found. Using
        // find keeps the lookup from adding an entry.
        const auto it = s.counters.find(key.id);
        return {true, it == s.counters.end() ? 0 : it->second};
    }
    case meter_kind::kTrickPanel: return {true, in.kind14_value};
    default: return {};
    }
}

namespace {

// The looser check, used for commands: same_meter ignores key fields that mean nothing for the
// kind, and an empty requested key (kind 0) matches nothing. Flags, cap and tag must be equal.
bool hud_slot_requests(const MeterSlot& slot, const MeterRequest& r) {
    return slot.requested_key.kind != 0 && same_meter(slot.requested_key, r.key) &&
           slot.requested_flags == r.flags && slot.requested_cap == r.cap && slot.requested_tag == r.tag;
}

// Exactly these requested fields, kind 0 included.
bool hud_slot_holds(const MeterSlot& slot, const MeterRequest& r) {
    return slot.requested_key == r.key && slot.requested_flags == r.flags && slot.requested_cap == r.cap &&
           slot.requested_tag == r.tag;
}

// Sets the meter's flags to 0, which drops kHold along with any other flag; the meter is not
// removed here.
void hud_release(HudState& s, int32_t handle) { meter_set_flags(s, handle, 0); }

void hud_show_health_and_bolts(HudState& s, int32_t frames) {
    meter_extend(s, meter_request(s, hud_requests::health()), frames);
    meter_extend(s, meter_request(s, hud_requests::bolts()), frames);
}

// Steps the pulse that draw_health uses, then decides whether the health meter stays open. The
// pulse moves only on frames where a slot shows health.
void hud_health_rule(HudState& s, MeterSlot& slot) {
    HudPulse& p = s.pulse;
    p.pulse = narrow<int16_t>(p.pulse + p.speed);
    p.phase = static_cast<int16_t>((p.phase + 1) % 60);
    // Speed changes by one per frame, and direction turns around the middle value 2047, which
    // gives a smooth swing. From a fresh state the pulse first passes 2047 at 2070, with speed 60,
    // slows down and peaks at 3900; afterwards it swings between 180 and 3900, so the limits 0 and
    // 4095 are not reached.
    p.speed = static_cast<int16_t>(std::clamp(p.speed + p.direction, -60, 60));
    if (p.pulse > 2047 && p.speed > 0) p.direction = -1;
    if (p.pulse > 4095) {
        p.pulse = 4095;
    } else {
        if (p.speed < 0 && p.pulse < 2047) p.direction = 1;
        if (p.pulse < 0) p.pulse = 0;
    }
    slot.target = std::min(slot.cap, std::max(s.input.health, 0));
    // A change restarts the 120-frame display. A shown value of 1 restarts it on every frame, so
    // the meter stays open for as long as health is 1.
    if (slot.shown != slot.target || slot.shown == 1) {
        slot.timer = 120;
        slot.shown = slot.target;
    } else if (slot.timer < 5) {
        meter_close(slot);
        return;
    }
    meter_open(slot);
}

// Applies the per-frame behaviour of the meter that slot n shows. It follows shown_key, not
// requested_key, so a request that is not shown yet has no effect here. In several rules a timer
// below 5 means that the meter closes.
void hud_kind_rule(HudState& s, size_t n) {
    MeterSlot& slot = at(s.slots, n);
    const HudFrameInput& in = s.input;
    // The gauges' boxes, every frame.
    switch (slot.shown_key.kind) {
    case meter_kind::kTankBackground:
    case meter_kind::kTank:
    case meter_kind::kColumn:
        slot.width = 42;
        slot.height = 192;
        break;
    case meter_kind::kPilotBar:
        slot.width = 256;
        slot.height = 64;
        break;
    default: break;
    }
    switch (slot.shown_key.kind) {
    case meter_kind::kHealth: hud_health_rule(s, slot); break;
    case meter_kind::kBolts:
        // 60 steps, drawn at half rate, give a 30-frame animation. It advances only while a slot
        // shows the bolts.
        s.bolt_phase = static_cast<int16_t>((s.bolt_phase + 1) % 60);
        if (in.bolts != slot.shown) {
            slot.shown = in.bolts;
            slot.timer = 90;
        } else if (slot.timer < 5) {
            meter_close(slot);
            break;
        }
        meter_open(slot);
        break;
    case meter_kind::kItemAmmo: {
        const HudValue v = hud_value_lookup(s, slot.shown_key);
        slot.shown = std::min(slot.cap, std::max(v.found ? v.value : 0, 0));
        if (slot.timer < 5) {
            meter_close(slot);
        } else {
            // The timer is brought back to 5 while it is at least 5, so a longer time is cut short
            // here.
            slot.timer = 5;
            meter_open(slot);
        }
        break;
    }
    case meter_kind::kBanner:
    case meter_kind::kPilotBar:
    case meter_kind::kSegmentedBar: meter_count_step(s, n); break;
    case meter_kind::kTankBackground:
        meter_count_step(s, n);
        meter_move_bubbles(s);
        break;
    case meter_kind::kTank: {
        const HudValue v = hud_value_lookup(s, slot.shown_key);
        if (v.found) {
            slot.target = std::min(slot.cap, std::max(v.value, 0));
            if (slot.target != slot.shown) {
                slot.timer = 180;
                // The new value is taken over only once show has passed 23. Until then target and
                // shown differ, so each frame sets the timer to 180 again and the change cannot
                // time out before it becomes visible.
                if (slot.show > 23) slot.shown = slot.target;
                meter_open(slot);
            } else if (slot.timer <= 4) {
                meter_close_keep(slot);
            } else {
                meter_open(slot);
            }
        }
        meter_move_bubbles(s);
        break;
    }
    case meter_kind::kColumn:
        meter_count_step(s, n);
        // Step 0 gives a cap of 5, step 2 gives 15. It is written after meter_count_step, so that
        // call still works with the previous cap.
        slot.cap = in.column_step * 5 + 5;
        // In state 9 with body mode 0 the column keeps 150 frames in hand; in other states at most
        // 30 frames remain.
        if (in.column_owner_state == 9 && in.body_mode == 0) slot.timer = 150;
        else slot.timer = std::min(slot.timer, 30);
        break;
    case meter_kind::kBoltAlert:
        if (in.alert_value != 0) {
            slot.timer = 10;
            meter_open(slot);
        } else {
            // No waiting time here: the alert starts to close on the first frame its value is 0.
            slot.timer = 0;
            meter_close(slot);
        }
        break;
    case meter_kind::kCounter: {
        const HudValue v = hud_value_lookup(s, slot.shown_key);
        if (v.found) slot.shown = v.value;
        if (slot.timer > 4) meter_open(slot);
        else meter_close_keep(slot);
        break;
    }
    case meter_kind::kRacePanel:
    case meter_kind::kRaceTime:
        // These panels have no timer rule of their own: show is set directly to 5 in substate 22,
        // and to -6, a slot's initial value, in any other.
        if (in.hero_substate == 22) {
            slot.timer = 30;
            slot.show = 5;
        } else {
            slot.show = -6;
        }
        break;
    case meter_kind::kTrickPanel: {
        slot.width = 256;
        slot.height = 64;
        const float shown = static_cast<float>(slot.shown);
        const float goal = static_cast<float>(in.kind14_value);
        // Moves at most 6 per frame towards the goal and then lands on it exactly: from 0 to 20
        // the panel shows 6, 12, 18, 20.
        if (goal - shown > 6.0f) slot.shown = saturating_cast<int32_t>(shown + 6.0f);
        else if (shown - goal > 6.0f) slot.shown = saturating_cast<int32_t>(shown - 6.0f);
        else slot.shown = in.kind14_value;
        break;
    }
    default: break;
    }
}

// Follows the item selection: mode 1 shows the chosen item's meter, mode 0 is an open selection
// without one, mode 2 ends it, and other modes change nothing.
void hud_item_select(HudState& s) {
    const HudFrameInput& in = s.input;
    if (in.select_mode == 0 || in.select_mode == 1) {
        const bool same_choice = in.select_mode == 1 && s.select_mode_previous == 1 &&
                                 in.select_item == s.select_item_previous && in.select_cap == s.select_cap_previous;
        const bool still_open = in.select_mode == 0 && s.select_mode_previous == 0;
        // An unchanged choice returns early; otherwise the meter would be released and requested
        // again on every frame.
        if (s.select_active != 0 && (same_choice || still_open)) return;
        s.select_active = 1;
        s.select_mode_previous = static_cast<uint8_t>(in.select_mode);
        s.select_item_previous = in.select_item;
        s.select_cap_previous = in.select_cap;
        if (s.select_meter_active != 0) hud_release(s, s.select_meter_handle);
        if (in.select_mode == 1) {
            s.select_meter_handle =
                meter_request(s, hud_requests::selected_item(wrapping_cast<int16_t>(in.select_item), in.select_cap));
            s.select_meter_active = 1;
        }
    } else if (in.select_mode == 2 && s.select_active != 0) {
        s.select_active = 0;
        s.select_mode_previous = 0;
        if (s.select_meter_active != 0) hud_release(s, s.select_meter_handle);
        // Ending a selection takes one count off suppress, so it can bring the held-item meter
        // back after hud_restart has set the count to 1.
        if (s.suppress > 0) --s.suppress;
    }
}

}  // namespace

std::vector<HudItem> hud_update(HudState& s, const HudFrameInput& input) {
    s.input = input;
    const HudFrameInput& in = s.input;
    s.sound_requests.clear();
    s.frame_count = wrapping_add(s.frame_count, 1u);
    // (2) the watch of health and bolts
    if (s.have_previous != 0) {
        // Health is announced only when it falls, bolts on any change. Without have_previous the
        // first frame would compare against the initial zeros.
        if (in.health < s.previous_health) meter_request(s, hud_requests::health());
        if (in.bolts != s.previous_bolts) meter_request(s, hud_requests::bolts());
    }
    s.previous_health = in.health;
    s.previous_bolts = in.bolts;
    s.have_previous = 1;
    // (3)
    if ((in.flags & 0x200) != 0 && in.hero_state != 29 && in.hero_state != 50) hud_show_health_and_bolts(s, 180);
    // (4)
    if (in.hero_substate == 17 && in.tank_suppress == 0) meter_request(s, hud_requests::tank_background());
    if (in.column_request != 0) meter_request(s, hud_requests::column());
    // (5) the kind-6 tank
    if (in.tank2_request != 0) {
        // Requested when the flag rises or when another owner appears, not on every frame of a
        // lasting request.
        if (s.previous_tank_flag == 0 || (in.tank_owner != -1 && in.tank_owner != s.previous_tank_owner))
            meter_request(s, hud_requests::tank());
    } else if (s.previous_tank_flag != 0 && hud_slot_holds(s.slots[4], hud_requests::tank())) {
        meter_remove(s, s.slots[4].handle);
    }
    s.previous_tank_flag = in.tank2_request;
    // -1 is not remembered, so owner 3, then -1, then 3 again does not count as a new owner.
    if (in.tank_owner != -1) s.previous_tank_owner = in.tank_owner;
    // (6)
    if (in.body_mode != 2 && s.pilot_meter_requested != 0) {
        // The pilot bar is requested with kHold, so it has to be released when body mode 2 ends.
        // Slot 0 is shared with the item meters, hence the check.
        if (hud_slot_holds(s.slots[0], hud_requests::pilot_bar())) hud_release(s, s.slots[0].handle);
        s.pilot_meter_requested = 0;
    }
    // (7)
    if (s.banner_flag != 0) meter_extend(s, meter_request(s, hud_requests::banner()), 10);
    // (8)
    if (s.bolt_hold != 0 && s.bolt_hold_active == 0) {
        s.bolt_hold_handle = meter_request(s, hud_requests::bolts_held());
        s.bolt_hold_active = 1;
    } else if (s.bolt_hold == 0 && s.bolt_hold_active != 0) {
        hud_release(s, s.bolt_hold_handle);
        s.bolt_hold_active = 0;
    }
    // (9)
    hud_item_select(s);
    // (10)
    if (s.suppress == 0) {
        if (in.body_mode == 0 && (in.held_flags & 1) != 0) {
            s.item_meter_handle = meter_request(s, hud_requests::held_item(in.held_item, in.held_item_cap));
            s.item_meter_active = 1;
        } else {
            if (s.item_meter_active != 0) {
                hud_release(s, s.item_meter_handle);
                s.item_meter_active = 0;
            }
            if (in.body_mode == 2) {
                meter_request(s, hud_requests::pilot_bar());
                s.pilot_meter_requested = 1;
            }
        }
    }
    // (11)
    for (size_t n = 0; n < kHudSlots; ++n) {
        meter_timer_step(s, n);
        hud_kind_rule(s, n);
    }
    // (12)
    std::vector<HudItem> items;
    hud_meters_step(s, items);
    return items;
}

void hud_run_commands(HudState& s, std::span<const HudCommand> commands) {
    for (const HudCommand& c : commands) {
        const auto matching = [&]() -> MeterSlot* {
            // A command names its meter by the whole request, since the sender has no handle.
            // Slots above 12 and slots that carry something else give null, and the command is
            // dropped.
            if (c.request.slot > 12) return nullptr;
            MeterSlot& slot = at(s.slots, c.request.slot);
            return hud_slot_requests(slot, c.request) ? &slot : nullptr;
        };
        switch (c.number) {
        case hud_command::kExtend:
            if (MeterSlot* slot = matching()) meter_extend(s, slot->handle, c.value);
            break;
        case hud_command::kSetFlags:
            if (MeterSlot* slot = matching()) meter_set_flags(s, slot->handle, wrapping_cast<uint32_t>(c.value));
            break;
        case hud_command::kRemove:
            if (MeterSlot* slot = matching()) meter_remove(s, slot->handle);
            break;
        case hud_command::kShowHealthAndBolts: hud_show_health_and_bolts(s, c.value); break;
        case hud_command::kSetCounter: s.counters[c.id] = c.value; break;
        case hud_command::kHideItem:
            hud_release(s, s.item_meter_handle);
            s.item_meter_active = 0;
            // Hides are counted: after two of them, one kUnhideItem still leaves the item meter
            // suppressed.
            s.suppress = strict_add(s.suppress, 1);
            break;
        case hud_command::kUnhideItem:
            if (s.suppress > 0) --s.suppress;
            break;
        default: meter_request(s, c.request); break;
        }
    }
}

// Empties the slots and clears the markers that refer to meters in them. bolt_hold stays, so if it
// is still set the next hud_update requests the held bolts again. Counters and message text also
// survive.
void hud_reset_meters(HudState& s) {
    for (MeterSlot& slot : s.slots) meter_slot_reset(slot);
    s.pilot_meter_requested = 0;
    s.select_active = 0;
    s.select_mode_previous = 0;
    s.select_meter_active = 0;
    s.bolt_hold_active = 0;
    s.banner_flag = 0;
}

void hud_restart(HudState& s) {
    hud_reset_meters(s);
    s.item_meter_active = 0;
    // The item meter stays away until a kUnhideItem command or the end of a selection brings the
    // count to 0.
    s.suppress = 1;
}

bool hud_close_banner(HudState& s) {
    s.banner_flag = 0;
    if (!hud_slot_holds(s.slots[12], hud_requests::banner())) return false;
    meter_remove(s, s.slots[12].handle);
    return true;
}

std::vector<HudItem> hud_redraw_snapshot(const HudState& s) {
    // Drawing writes to the state, for example message_y in draw_banner. Working on a copy lets a
    // frame be drawn again without changing the real HUD.
    HudState copy = s;
    std::vector<HudItem> items;
    hud_meters_step(copy, items);
    return items;
}

void hud_set_banner(HudState& s, uint8_t flag, std::span<const uint8_t> text) {
    s.banner_flag = flag;
    if (std::ranges::equal(s.banner_text, text)) return;
    s.banner_text.assign(text.begin(), text.end());
}

void hud_set_message(HudState& s, std::span<const uint8_t> text, bool use_duration, int32_t duration) {
    s.message_text.assign(text.begin(), text.end());
    // A missing duration and -1 both mean 180 frames; a duration of 0 is kept as 0.
    s.message_timer = use_duration && duration != -1 ? duration : 180;
}

void hud_show_message(HudState& s, uint32_t id, int32_t duration) {
    const auto text = hud_message(s.data, id);
    s.message_text.assign(text.begin(), text.end());
    s.message_timer = duration == -1 ? 180 : duration;
}

HudText hud_message_with_number(std::span<const uint8_t> message, int32_t number) {
    // Writing i + 1 < size instead of i < size - 1 matters for an empty message, where the
    // unsigned size - 1 would wrap. "Got %d of %d" with 7 becomes "Got 7 of %d".
    for (size_t i = 0; i + 1 < message.size(); ++i) {
        if (message[i] != '%' || message[i + 1] != 'd') continue;
        HudText out(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(i));
        const HudText digits = push_number_text(number);
        out.insert(out.end(), digits.begin(), digits.end());
        out.insert(out.end(), message.begin() + static_cast<std::ptrdiff_t>(i + 2), message.end());
        return out;
    }
    return HudText(message.begin(), message.end());
}

void hud_show_message_number(HudState& s, uint32_t id, int32_t number) {
    s.message_text = hud_message_with_number(hud_message(s.data, id), number);
    s.message_timer = 180;
}

void digest_fields(Digest& d, const HudState& s) {
    const HudOverlay& o = s.overlay;
    d.add(o.has_caption, o.caption, o.progress, o.half_width, o.half_height, o.centre_x, o.centre_y, o.work_width,
          o.work_height, o.enable, o.mode);
    d.add(s.banner_text, s.message_text, s.message_timer, s.message_alpha, s.message_y, s.sound_requests);
    d.add(s.item_meter_active, s.item_meter_handle, s.bolt_hold_active, s.bolt_hold_handle, s.select_meter_active,
          s.select_meter_handle, s.previous_tank_flag, s.previous_tank_owner);
    // The count goes in ahead of the entries, and std::map yields them in id order, so the order
    // in which counters were set does not affect the digest.
    d.add(static_cast<uint64_t>(s.counters.size()));
    for (const auto& [id, value] : s.counters) d.add(id, value);
    d.add(s.pulse.phase, s.pulse.pulse, s.pulse.speed, s.pulse.direction);
    for (const HudBubble& b : s.bubbles) d.add(b.x, b.y, b.vx, b.vy);
    d.add(s.have_previous, s.previous_health, s.previous_bolts, s.select_mode_previous, s.select_item_previous,
          s.select_cap_previous);
    for (const MeterSlot& m : s.slots)
        d.add(m.shown_key.kind, m.shown_key.index, m.shown_key.id, m.requested_key.kind, m.requested_key.index,
              m.requested_key.id, m.requested_flags, m.requested_cap, m.requested_tag, m.requested_slot, m.flags,
              m.cap, m.handle, m.icon_dx, m.icon_dy, m.show, m.fade_box, m.fade_content, m.shown, m.target,
              m.timer, m.width, m.height, m.tag, m.pending, m.carry);
    d.add(s.next_handle, s.bubble_seed, s.frame_count, s.suppress, s.side_inset, s.bolt_phase, s.hold_all,
          s.banner_flag, s.bolt_hold, s.pilot_meter_requested, s.select_active);
}

}  // namespace qz::game
