// The vendor and character interaction over the running game: the game
// hands a vendor talk, a gold-upgrade offer, a talking-character scene or a
// movie over in Play's hand-off list; once per run of the game mode the
// interaction takes the list, opens the vendor menu or the offer for the
// hand-offs addressed to it and leaves scenes and movies for the cut-scene
// presentation. Its first run loads what the vendor screen needs (the vendor
// tables of the boot executable and the level overlay, the salesman's
// animations in global/vendor.bin, the pop-up's class). It also holds the
// operations the vendor screen runs on the vendor moby (the arm
// manipulators).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qz-engine/src/gameplay/hand_off.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/interact_render/vendor_moby.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/level/boot_tables.hpp"
#include "qz-game/src/menus/vendor/screens/screens.hpp"
#include "qz-game/src/menus/vendor/vendor_menu.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::engine::gameplay {
struct Play;
struct MenuMode;
}  // namespace qz::engine::gameplay

namespace qz::engine::interact_render {

inline constexpr uint16_t kVendorMobyClass = 11, kSalesmanClass = 12, kVendorPopupClass = 1137;
inline constexpr uint8_t kVendorMenuMode = 5;
inline constexpr int32_t kHandOffOpenVendor = 0, kHandOffScene = 1, kHandOffMovie = 2, kHandOffShipMenu = 3,
                         kHandOffGoldUpgrade = 4;

// The camera the vendor screen looks from: its place, and its rows: a turn
// about the vertical axis, then the third row of what it was built from and
// (0, 0, 0, 1). Console floats.
struct VendorCameraRecord {
    std::array<formats::Ps2Float, 3> position{};
    std::array<formats::Ps2Vec, 4> rows{};
    friend bool operator==(const VendorCameraRecord&, const VendorCameraRecord&) = default;
};

// The interaction's state, one per application, kept across frames and
// levels (VendorRt holds it).
struct VendorInteract {
    std::optional<uint64_t> vendor_moby;
    std::optional<game::vendor::VendorMenu> menu;
    uint8_t opened = 0;  // the menu is open on the vendor screen
    std::optional<formats::BootTables> boot_tables;
    std::optional<game::vendor::VendorTables> tables;
    std::optional<int32_t> pending_gold_upgrade;
    std::optional<std::chrono::steady_clock::time_point> opened_at;
    bool spawned = false;  // the hand-off named no vendor (one is spawned for it)
    // The follow camera's place, kept whenever a hand-off names no vendor
    // (also when the spawn then fails).
    std::optional<game::CameraOutput> saved_camera;
    uint32_t counter = 0;  // zeroed at every opening
    bool set_up = false;
    bool trace = false;  // QZ_INTERACT_TRACE is exactly "1"
    bool gold_upgrade = false;
    // The first joint lists of the vendor machine's class and of its pop-up's.
    std::vector<formats::JointList> vendor_joint_lists, popup_joint_lists;

    // ---- The vendor screen's run (mode 5): the last substate it saw, the
    // spin of its highlight (0..1) with its freeze byte, the hand request it
    // hands the game next run (kind 1), and what its step reads beside the
    // menu (the seed of the vendor's lines, the report of the items given).
    std::optional<uint8_t> substate;
    // The ammunition the purchase panel printed last (none while it shows
    // no ammunition offer).
    std::optional<game::vendor::VendorAmmoInfo> ammo_shown;
    float spin = 0;
    uint8_t spin_frozen = 0;
    std::optional<int32_t> hand_request;
    uint32_t seed = 0;
    game::ProgressReport give;
    // The in-world screens as the screen step last drew them, over the
    // canvases' sizes (zero until the screens' panels are drawn).
    game::vendor::VendorScreens screens{};
    game::vendor::VendorCanvasSizes canvas_sizes{};
    // The vendor camera as the screen last placed it while the menu was not
    // leaving (none outside a visit), and, while a saved camera is held, the
    // placement the next runs build it from.
    std::optional<VendorCameraRecord> camera;
    std::optional<VendorCameraRecord> placement;
};

// Tracing is on only for the exact value "1".
bool interact_trace_on(std::optional<std::string_view> value);

// The hand-off as the log prints it: "OpenVendor { vendor: Some(3) }",
// "Scene { scene: 5, npc: None }", "Movie { movie: 2, npc: Some(7) }",
// "ShipMenu", "GoldUpgrade { offer: 4, item: 9 }"; another kind is
// "Unknown(kind)".
std::string hand_off_text(const gameplay::HandOff& h);

// The vendor moby's arm angle for a menu of `entries` entries: (7 - n) *
// 1665 below 8 entries, 0 from 8 on.
float vendor_arm_angle(uint64_t entries);

// The keys of the four arm manipulators: 0xFFFE0000 + 64 i.
inline constexpr uint32_t kVendorArmKey = 0xFFFE0000u;
// The moby's key list made as long as its records (missing keys all ones),
// the first manipulator of each of the four keys removed (record and key);
// with `add`, one per arm joint slot 20 + i (the angle + for i = 0 and 2, -
// for 1 and 3) put at the front, skipping a slot past `joint_map` or whose
// byte is 255.
void set_vendor_arm_manipulators(game::MobyRecord& moby, std::span<const uint8_t> joint_map, bool add,
                                 uint64_t entries);
// The vendor machine's joint map (class 11's byte table of the level), empty
// without one.
std::span<const uint8_t> vendor_class_joint_map(const gameplay::Play& play);

// The menu's entries as the opening line prints them: "[weapon 4, ammo 6]".
std::string vendor_entries_text(const std::vector<game::vendor::VendorOffer>& offers);

// The gold upgrade's demo scene: none without a layout or past its table, or
// for a negative table value.
std::optional<int32_t> gold_upgrade_demo_scene(const game::vendor::VendorMenu& menu, int32_t item);

// What the set-up reads beside the data folder: the level its overlay comes
// from, the salesman class's sequence count (none: the class is not in the
// level), the pop-up class's animations (none: not in the level), and the
// level core's class blobs of the vendor machine and the pop-up (empty:
// not in the core).
struct VendorSetupInputs {
    std::filesystem::path root;
    uint32_t level = 0;
    std::optional<uint64_t> salesman_sequences;
    std::optional<game::vendor::VendorClassAnim> popup;
    std::vector<uint8_t> vendor_class, popup_class;
};
// The first run's set-up (the flag set first: a failure is never retried):
// the trace switch, the tables, the salesman and the pop-up. "interact:
// vendor tables: …" goes to `out`; "interact: no salesman (…)" and
// "interact: no vendor (…)" to `err`. With the tables or without, the joint
// lists of the vendor machine and of the pop-up are read ("interact: vendor
// joint lists N, popup joint lists M" to `out`).
void vendor_interact_setup(VendorInteract& s, const VendorSetupInputs& in, std::optional<std::string_view> trace_env,
                           std::string& out, std::string& err);

// The game's requests of the interaction screens in its presentation list
// (the vendor's use, the ship menu, a gold-upgrade offer) moved, in their
// order, to the end of Play's hand-offs: a request {0, _, 1, row} names its
// vendor, {0, _, 0, _} none; {4, item, _, row} offers the item's gold
// upgrade at the row. Talk scenes and movies (kinds 1 and 2) stay in the
// game's list, where the cut-scene presentation takes them.
void take_game_hand_offs(gameplay::Play& play);

// Every run after the set-up, while the game runs in mode 0: the game's
// requests joined to the hand-offs (take_game_hand_offs), the hand-offs
// of `play` taken and walked in order (each printed), scenes and movies kept
// for the cut-scene presentation in their order, the ship menu dropped, the
// vendor and the gold-upgrade offer opened (mode 5) over the game state
// `game`. A vendor row past the moby table is no vendor. The opening puts
// the vendor moby in its opening pose and plays its opening sound from the
// follow camera's place (through `sound`), ending the scene voice first.
// Each opening is counted in the HUD feed, when there is one. Lines go to
// `out` and `err`.
void vendor_interact_run(VendorInteract& s, gameplay::Play& play, const game::StartState& game,
                         gameplay::MenuMode& menu, uint64_t frame, std::string& out, std::string& err,
                         const InteractSound& sound = {}, gameplay::HudFeed* feed = nullptr);

}  // namespace qz::engine::interact_render
