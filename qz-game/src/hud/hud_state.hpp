// The game-side HUD: its state, the frame input the renderer fills before
// every step, the commands of a tick, the message line and the step that
// returns the frame's draw items.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/hud/hud_items.hpp"

namespace qz::game {

// Valid slot numbers are 0 to 12. hud_run_commands tests against a literal 12, so it must change
// together with this value.
inline constexpr size_t kHudSlots = 13;
inline constexpr size_t kHudBubbles = 100;
// An item index outside 0 to 36 reads as 0 ammo.
inline constexpr size_t kHudAmmoItems = 37;

struct HudFrameInput {
    // Bit 0 together with body mode 0 shows the held item's meter.
    uint32_t held_flags = 0;
    int32_t held_item = 0;
    int32_t held_item_cap = 0;
    int32_t kind14_value = 0;
    std::array<int32_t, 4> trick_ids{};
    int32_t spin_count = 0;
    int32_t trick_count = 0;
    int32_t trick_value = 0;
    uint32_t style_word = 0;
    uint8_t trick_level = 0;
    // Runs the bolt alert: its icon repeats every 60 ticks, its mark every 45.
    uint32_t alert_clock = 0;
    std::array<uint32_t, 2> best_times{};    // levels 5 and 16, 1/60 s
    // 0 means that no line is drawn for it; the same holds for best_times.
    std::array<uint32_t, 2> race_figures{};  // levels 5 and 16
    // 0 open without an item meter, 1 open with select_item's meter, 2 closed.
    uint32_t select_mode = 2;
    int32_t select_item = 0;
    int32_t select_cap = 0;
    int32_t health = 4;
    // Number of health icons. 5 and 8 have layouts of their own; other values from 1 up draw at
    // most four.
    int32_t health_capacity = 4;
    int32_t bolts = 0;
    std::array<uint32_t, kHudAmmoItems> ammo{};
    // 3 and 5 put dots between groups of three digits in the bolts count; other values put
    // apostrophes.
    int32_t separator_style = 0;
    int32_t hero_state = 0;
    // Takes the place of health_capacity in body mode 1.
    int32_t body_capacity = 4;
    int32_t level = 1;
    int32_t hide_message = 0;
    // Bit 0x200 shows health and bolts, except in hero states 29 and 50.
    uint32_t flags = 0;
    std::array<float, 3> hero_position{};
    int32_t hero_substate = 0;
    int32_t tank_value = 10000;
    int32_t column_owner_state = 0;
    int32_t column_value = 0;
    // -1 for no owner.
    int32_t tank_owner = -1;
    int32_t tank2_value = 0;
    int32_t pilot_value = 0;
    int32_t race_lap = 0, race_place = 0, race_figure1 = 0, race_figure2 = 0;
    int16_t pilot_lamp = 0;
    uint8_t tank_suppress = 0;
    uint8_t column_request = 0;
    uint8_t column_step = 0;
    uint8_t tank2_request = 0;
    uint8_t alert_value = 0;
    uint8_t race_variant = 0;
    uint8_t fifty_hertz = 0;
    // 0 allows the held item's meter, 1 counts health by body_capacity, 2 shows the pilot bar and
    // hides health and the bolt alert.
    uint8_t body_mode = 0;
    uint8_t level16_count = 0;
};

namespace meter_kind {
inline constexpr int16_t kNone = 0, kHealth = 1, kBolts = 2, kItemAmmo = 3, kBanner = 4, kTankBackground = 5,
                         kTank = 6, kColumn = 7, kBoltAlert = 8, kPilotBar = 9, kSegmentedBar = 10, kCounter = 11,
                         kRacePanel = 12, kRaceTime = 13, kTrickPanel = 14;
}

// The default == compares all three fields. Use same_meter to ask whether two keys mean the same
// meter.
struct MeterKey {
    int16_t kind = 0;
    int16_t index = 0;  // the item of kind 3
    int32_t id = 0;     // the owner of kinds 10 and 11
    bool operator==(const MeterKey&) const = default;
};

// Kinds equal, and for kind 3 the indexes, for kinds 10 and 11 the ids.
bool same_meter(const MeterKey& a, const MeterKey& b);

namespace meter_flag {
// kHold marks requests that the HUD ends itself with hud_release, such as the held bolts.
inline constexpr uint32_t kHold = 0x10, kStartAtOnce = 0x20;
}

struct MeterRequest {
    MeterKey key;
    uint32_t flags = 0;
    int32_t cap = 0;
    // Sequence number from which the ammo and counter meters take their icon.
    int16_t tag = -1;
    // Must be below kHudSlots. Several requests may name the same slot.
    uint8_t slot = 0;
    bool operator==(const MeterRequest&) const = default;
};

// One place on the screen. The requested fields record what was last asked for, while shown_key,
// flags, cap and tag belong to the meter on display; the two sets can differ for a while.
struct MeterSlot {
    MeterKey shown_key;
    MeterKey requested_key;
    uint32_t requested_flags = 0;
    int32_t requested_cap = 1;
    int16_t requested_tag = -1;
    uint8_t requested_slot = 0;
    uint32_t flags = 0;
    int32_t cap = 1;
    int32_t handle = 0;
    int32_t icon_dx = 0, icon_dy = 0;
    int32_t show = -6;
    // Both fades count in eighths: 4 is half visible, 8 and above fully visible.
    int32_t fade_box = 0;
    int32_t fade_content = 0;
    // shown is the figure on display. target is the clamped input figure, which the tank's shown
    // value may trail.
    int32_t shown = 0;
    int32_t target = 0;
    int32_t timer = 0;
    int32_t width = 0, height = 0;
    int16_t tag = -1;
    uint8_t pending = 0;
    uint8_t carry = 0;
};

struct HudOverlay {
    uint64_t has_caption = 0;
    uint64_t caption = 0;
    int32_t progress = 0;  // 0..8
    int32_t half_width = 0, half_height = 0;
    int32_t centre_x = 0, centre_y = 0;
    int32_t work_width = 0, work_height = 0;  // kept by the HUD
    std::array<uint8_t, 2> enable{};
    uint8_t mode = 0;  // 1..7
    bool operator==(const HudOverlay&) const = default;
};

// The swing behind the health icons, advanced by hud_health_rule. phase picks the animation frame
// and pulse the glow's strength.
struct HudPulse {
    int16_t phase = 0;  // 0..59
    int16_t pulse = 0;  // 0..4095
    int16_t speed = 0;  // -60..60
    int16_t direction = 1;
};

struct HudBubble {
    float x = 0, y = 0, vx = 0, vy = 0;
};

struct HudState {
    HudOverlay overlay;
    HudData data;
    HudText banner_text;
    HudText message_text;
    int32_t message_timer = 0;
    int32_t message_alpha = 0;
    int32_t message_y = 100;
    // Emptied at the start of each hud_update, so read it before the next step.
    std::vector<uint32_t> sound_requests;
    // The handle below is meaningful only while this is set; the bolt hold and select pairs work
    // the same way.
    uint32_t item_meter_active = 0;
    int32_t item_meter_handle = 0;
    uint8_t bolt_hold_active = 0;
    int32_t bolt_hold_handle = 0;
    HudFrameInput input;
    uint32_t select_meter_active = 0;
    int32_t select_meter_handle = 0;
    uint8_t previous_tank_flag = 0;
    int32_t previous_tank_owner = -1;
    // Values of kinds 10 and 11 by owner id. They outlive hud_reset_meters.
    std::map<int32_t, int32_t> counters;
    HudPulse pulse;
    std::array<HudBubble, kHudBubbles> bubbles{};
    uint32_t have_previous = 0;
    int32_t previous_health = 0;
    int32_t previous_bolts = 0;
    uint8_t select_mode_previous = 0;
    int32_t select_item_previous = 0;
    int32_t select_cap_previous = 0;
    std::array<MeterSlot, kHudSlots> slots{};
    uint32_t next_handle = 1;
    uint32_t bubble_seed = 1;
    uint32_t frame_count = 0;
    // Count of reasons to keep the held-item meter away. It appears only at 0.
    int32_t suppress = 0;
    int32_t side_inset = 0;
    int16_t bolt_phase = 0;
    uint8_t hold_all = 0;
    uint8_t banner_flag = 0;
    // Set while the bolts meter should stay up. hud_update acts on the change and tracks it in
    // bolt_hold_active.
    uint8_t bolt_hold = 0;
    uint8_t pilot_meter_requested = 0;
    // Set while a selection is open, in mode 0 or 1.
    uint8_t select_active = 0;
};

// The state digest: every field but the HUD data (fixed for its life) and the
// frame input (given again to every step).
void digest_fields(Digest& d, const HudState& s);

HudFrameInput hud_substate_init();
HudState hud_state_new(HudData data);

namespace hud_command {
// Any number but 1 to 7 (0 here) is a meter request.
inline constexpr uint32_t kRequest = 0, kExtend = 1, kSetFlags = 2, kRemove = 3, kShowHealthAndBolts = 4,
                          kSetCounter = 5, kHideItem = 6, kUnhideItem = 7;
}

struct HudCommand {
    uint32_t number = 0;
    int32_t value = 0;       // 1, 2: the frames or flags; 4: the frames; 5: the value
    int32_t id = 0;          // 5: the counter id
    MeterRequest request;    // 1, 2, 3 and any other number
    bool operator==(const HudCommand&) const = default;
};

// Call once per frame: the timers, the pulse and the animation phases advance with each call. For
// a second picture of the same frame use hud_redraw_snapshot.
std::vector<HudItem> hud_update(HudState& s, const HudFrameInput& input);
void hud_run_commands(HudState& s, std::span<const HudCommand> commands);

struct HudValue {
    bool found = false;
    int32_t value = 0;
};
HudValue hud_value_lookup(const HudState& s, const MeterKey& key);

void hud_reset_meters(HudState& s);
void hud_restart(HudState& s);
// True if the banner was still in its slot and has been removed; the flag is cleared either way.
bool hud_close_banner(HudState& s);
std::vector<HudItem> hud_redraw_snapshot(const HudState& s);
void hud_set_banner(HudState& s, uint8_t flag, std::span<const uint8_t> text);

void hud_set_message(HudState& s, std::span<const uint8_t> text, bool use_duration, int32_t duration);
void hud_show_message(HudState& s, uint32_t id, int32_t duration);
void hud_show_message_number(HudState& s, uint32_t id, int32_t number);
// The message with its first "%d" replaced by the number's text.
HudText hud_message_with_number(std::span<const uint8_t> message, int32_t number);

// The built-in requests.
namespace hud_requests {
MeterRequest health();
MeterRequest bolts();
MeterRequest bolts_held();
MeterRequest tank_background();
MeterRequest column();
MeterRequest tank();
MeterRequest pilot_bar();
MeterRequest banner();
MeterRequest held_item(int32_t item, int32_t cap);
MeterRequest selected_item(int32_t item, int32_t cap);
}  // namespace hud_requests

}  // namespace qz::game
