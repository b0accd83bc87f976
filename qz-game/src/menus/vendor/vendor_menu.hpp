// The vendor: the shop terminal at which the hero buys weapons and
// ammunition with bolts. One step a rendered frame runs the whole dialogue
// as game logic (the machine opening and closing, the offer carousel, the
// purchase popup with its quantity, the prices, the salesman's lines and the
// demonstration request after a weapon was bought) and hands everything the
// engine has to do back in a VendorFrameOut.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/progress.hpp"
#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/menus/vendor/salesman.hpp"
#include "qz-game/src/menus/vendor/tables.hpp"

namespace qz::game::vendor {

struct VendorOffer {
    uint64_t item = 0;  // 0 .. 36
    uint8_t ammo = 0;   // 1 sells the item's ammunition
    uint8_t reserved = 0;
    friend bool operator==(const VendorOffer&, const VendorOffer&) = default;
};

struct VendorMenu {
    VendorTables tables;
    std::vector<VendorOffer> offers;
    std::vector<uint8_t> ticker;  // 18 spaces and a text once set
    int32_t popup_track = kTrackAbsent;  // -2 no popup, -1 a popup without own track data
    VendorAnimState popup;
    SalesmanAnim salesman;
    uint64_t cursor = 0;
    std::array<float, 3> spin_a{0, -0.36f, 0};
    std::array<float, 3> spin_b{0, -0.36f, 0};
    std::array<int32_t, 7> static_counters{};
    std::array<int32_t, 7> glitch_counters{};
    uint64_t frame_counter = 0;
    int32_t state_frames = 0;
    int32_t scroll_offset = 0;
    int32_t quantity = 0;
    int32_t exit_countdown = 0;
    int32_t open_countdown = 0;
    int32_t left_held = 0;
    int32_t right_held = 0;
    uint32_t previous_pressed = 0;
    int32_t bought_weapon = -1;
    uint32_t ticker_scroll = 0;
    float fade = 1.0f;
    int32_t start_delay = 0;
    float bob_phase = 0;
    uint32_t salesman_line_base = 0;
    uint8_t mode = 0;
    uint8_t scroll_settled = 0;
    uint8_t can_adjust = 0;
    uint8_t confirmed = 0;
    uint8_t exiting = 0;
    uint8_t opening_animation = 0;
    uint8_t screens_started = 0;
    uint8_t greeting_pending = 0;
    uint8_t state = 0;     // 0 opening, 1 active, 2 closing, 3 demonstration
    uint8_t substate = 0;  // 0 browsing, 1 starting a purchase, 2 popup open, 3 popup closing, 4 applying

    // ---- What the vendor's panels show beside the offer, as the vendor's
    // logic leaves it: each item's icon group, the banner font's glyph
    // cells and widths (from character 32 on; 0xFFFFFFFF: no glyph), the
    // item strip's position, its selection frame and the colour pulse.
    std::array<int16_t, 37> icon_groups{};
    std::vector<uint32_t> glyph_cells;
    std::vector<uint8_t> glyph_widths;
    int32_t strip_position = 0;
    uint8_t selection_frame = 0;
    uint32_t pulse = 0;
};

// A command for the vendor machine's animation: kind 0 jumps to `value` as
// a frame, 1 plays the sequence with `value` as start and `blend` frames,
// 2 sets the animation speed to `speed`.
struct VendorAnimCommand {
    uint8_t kind = 0;
    uint8_t sequence = 0;
    int32_t value = 0;
    float speed = 0;
    int32_t blend = 0;
    friend bool operator==(const VendorAnimCommand&, const VendorAnimCommand&) = default;
};

inline constexpr uint8_t kPurchaseWeapon = 0, kPurchaseAmmo = 1, kPurchaseNone = 2;
inline constexpr int32_t kDemonstrationVoice = 10036;

// The vendor machine's four arm manipulators set again: put back (`add`)
// at the angle `entries` entries give, or only taken off.
struct VendorArmRequest {
    bool add = false;
    uint64_t entries = 0;
    friend bool operator==(const VendorArmRequest&, const VendorArmRequest&) = default;
};

struct VendorFrameOut {
    uint64_t demo_present = 0;
    uint64_t demo_item = 0;
    int32_t demo_scene = 0;
    int32_t demo_voice = 0;
    std::vector<uint8_t> cues;
    std::vector<VendorAnimCommand> commands;
    uint32_t line_present = 0;
    uint32_t line = 0;
    uint64_t purchase_item = 0;
    uint32_t purchase_bolts = 0;
    uint8_t purchase_kind = kPurchaseNone;
    uint32_t purchase_units = 0;
    uint8_t active = 0;
    uint8_t resume_play = 0;
    uint8_t closed = 0;
    uint8_t finished = 0;
    uint8_t texts_changed = 0;
    // For the engine's vendor moby: its arms set again (none: left as they
    // are), and its animation stepped once (1).
    std::optional<VendorArmRequest> arms;
    uint8_t sequence_request = 0;
    friend bool operator==(const VendorFrameOut&, const VendorFrameOut&) = default;
};

// The two button masks of the pad (the left stick folded into the
// direction bits).
struct VendorPad {
    uint32_t held = 0;
    uint32_t pressed = 0;  // down this frame, up the frame before
};
inline constexpr uint32_t kVendorLeft = 0x8000, kVendorRight = 0x2000, kVendorCross = 0x40, kVendorTriangle = 0x10;

// What a step reads and changes beside the vendor.
struct VendorWorld {
    StartState& game;
    const ProgressItemTables& items;
    ProgressReport& give;
    const HudData& texts;
    uint32_t& seed;
    VendorAnimator& animator;
};

// The price record of an item (none past the table).
const ItemPriceRecord* vendor_price(const VendorMenu& menu, uint64_t item);
int32_t vendor_weapon_price(const VendorMenu& menu, const StartState& game, uint64_t item);

// The offers for the game state: the vendor slot list's entries (ammunition
// for an owned slot with an ammunition price, the item itself in mode 0),
// then ammunition for every other owned item that has a price. Ids above 36
// (a damaged save) are skipped.
std::vector<VendorOffer> build_vendor_offers(const StartState& game, const VendorMenu& menu, uint8_t mode);
void vendor_set_ticker(VendorMenu& menu, std::span<const uint8_t> text);

struct VendorAmmoInfo {
    int32_t ammo = 0;
    uint16_t item = 0;
    uint32_t max_ammo = 0;
    friend bool operator==(const VendorAmmoInfo&, const VendorAmmoInfo&) = default;
};
std::optional<VendorAmmoInfo> vendor_ammo_info(const VendorMenu& menu, const StartState& game);

VendorFrameOut vendor_menu_step(VendorMenu& menu, const VendorPad& pad, VendorWorld world);

// A fresh vendor in mode 0 (weapons and ammunition) or 1 (ammunition only);
// `out` gets the opening cue, the machine's commands and texts changed.
VendorMenu vendor_menu_open(VendorTables tables, const StartState& game, uint8_t mode, VendorFrameOut& out);
// The gold-upgrade demonstration: the vendor in mode 1, straight in its
// demonstration state with `item` as the bought weapon.
VendorMenu vendor_open_for_demo(VendorTables tables, const StartState& game, int32_t item);

void digest_fields(Digest& d, const VendorMenu& menu);
void digest_fields(Digest& d, const VendorFrameOut& out);

}  // namespace qz::game::vendor
