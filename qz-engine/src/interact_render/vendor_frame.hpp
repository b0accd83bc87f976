// The vendor screen's run (mode 5 of the menus frame driver): every run it
// steps the game-side vendor menu, starts the weapon demo a purchase asks
// for, reports purchases, the vendor's sounds and the salesman's lines,
// turns the highlight's spin, redraws the in-world screens, and finally closes the screen ("VendorExit"),
// giving the game back (mode 0). Its lines begin "interact: frame", as the
// interaction's do.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/interact_render/vendor_interact.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/game_state/progress.hpp"
#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"

namespace qz::engine::interact_render {

// The highlight's spin: + 0.01 (console floats), above 1 wrapped to value - 1.
float vendor_spin_step(float spin);

// The purchase line of a step that bought something (none for kind 2):
// "interact: frame F: purchase item I (weapon|ammo) for B bolts, U unit(s):
// bolts X → Y, owned N, quick select Q" over the game state after the
// purchase (N: the weapon's owned count, or the ammunition held); Q is the item's quick-select slot, -1 without one.
std::optional<std::string> vendor_purchase_line(uint64_t frame, const game::vendor::VendorFrameOut& step,
                                                const game::StartState& game);

// The darkening over the game of a screen at fade `fade` (1 black, 0 clear):
// black of alpha fade x 128 (truncated; 128 is opaque), none at 0 or below.
std::optional<game::menus::menu_draw::Dim> vendor_fade_dim(float fade);

// Where the hero is put back when the screen closes: 3.5 units along the
// vendor's first matrix row from its position, turned to face the way the
// vendor faces plus pi (wrapped into -pi .. pi); x, y, z and the heading.
// Non-finite values of the vendor are taken as the largest floats.
std::array<formats::Ps2Float, 4> vendor_return_pose(const game::MobyRecord& vendor);
// Where the hero stands when a vendor spawned for the visit goes: 6 units
// along the vendor's second matrix row, heading the vendor's less pi / 2
// (wrapped into -pi .. pi).
std::array<formats::Ps2Float, 4> spawned_vendor_return_pose(const game::MobyRecord& vendor);

// The vendor camera from a place, a heading and a third row: the place;
// rows (cos a, sin a, 0, 0), (-sin a, cos a, 0, 0), the third row, (0, 0, 0,
// 1) with a = `yaw` + pi wrapped into -pi .. pi (one step of 2 pi, as two
// of pi). Console floats; an infinity or NaN given is taken as the largest
// float of its sign.
VendorCameraRecord vendor_camera_record(const std::array<formats::Ps2Float, 3>& position, formats::Ps2Float yaw,
                                        const formats::Ps2Vec& third_row);

// Where the screen's vendor camera is built from this run: the saved
// placement while the interaction holds a saved camera (the follow camera's
// place at the hand-off until a record was kept), else the vendor moby's
// place when it is known, else the follow camera's; the heading is the
// vendor's when it is known, else the follow camera's.
VendorCameraRecord vendor_screen_camera(const VendorInteract& s, const gameplay::Play& play);

// How opaque the vendor's canvas is drawn: 1, or (8 - open countdown) / 8
// while the opening animation runs, or exit countdown / 8 while leaving.
float vendor_canvas_alpha(const game::vendor::VendorMenu& menu);

// The three corners at `indexes` of the four; none for an index past them.
std::optional<std::array<game::vendor::VendorPoint, 3>> pick_corner_points(
    const std::array<uint64_t, 3>& indexes, const std::array<game::vendor::VendorPoint, 4>& corners);

// "global/vendor_audio/NNN.bin" of salesman line `line` (10000 + NNN); none
// for an id below 10000.
std::optional<std::filesystem::path> salesman_line_path(uint32_t line);

// What a step asks of the vendor moby (none when `present` is false or the
// row is past the table): its arms set again, then its animation commands,
// then, for a sequence request, its animation stepped once over the vendor
// machine's class (nothing without the class).
void vendor_step_moby(gameplay::Play& play, bool present, uint64_t moby, const game::vendor::VendorFrameOut& step);

// What the run reads beside the state: the game state, its item tables and
// texts, the data folder, the vendor's animator and whether the vendor's demo
// scene has ended (read and cleared; the travel tick system sets it), and
// the sound side the vendor's sounds go to.
struct VendorFrameInputs {
    game::StartState& game;
    const game::ProgressItemTables& items;
    const game::HudData& texts;
    std::filesystem::path root;
    game::vendor::VendorAnimator& animator;
    std::function<bool()> take_demo_ended;
    InteractSound sound{};
    // The HUD's feed (none: no HUD): while the screen is open the banner is
    // hidden and the bolt meter held open; the close lets it go.
    gameplay::HudFeed* feed = nullptr;
    // The menus' layers of the run (none: nothing drawn over the game); a
    // screen still fading in from black darkens the game by its fade.
    game::MenuDrawList* layers = nullptr;
    // The hero's status the next tick reads (none: not kept): a weapon
    // bought and demonstrated is asked for in the hero's hand.
    HeroStatus* requests = nullptr;
};

// One run. Without an open menu the mode goes back to 0 at once. A weapon
// demo prints "interact: frame F: VendorStartWeaponDemo: item I scene
// unknown_1530[S], stream V", hands the item over (0 for item 24) and queues
// the demo scene in the vendor moby's frame (without a vendor moby the screen
// leaves); the demo's end closes the screen. The step's animation commands
// run on the vendor moby and its sounds are the vendor's ("interact: frame
// F: vendor sounds [...]" with the trace), heard from the follow camera. The close prints "interact:
// frame F: VendorExit: mode 0 (bolts B, ammo [...])" and drops the menu. The
// game tick runs behind the screen while it opens or leaves (tick request);
// a run the tick did not run in mixes the menus' sound. The close stops the
// scene voice and picks the ambience of the hero's return spot.
void vendor_frame_run(VendorInteract& s, gameplay::Play& play, gameplay::MenuMode& menu, uint64_t frame,
                      VendorFrameInputs& in, std::string& out, std::string& err);

}  // namespace qz::engine::interact_render
