// The menu renderer's run-time record of the level: what the set-up read
// for the menus (the overlay image, the quick-select tables, the menu
// context with its global texts, the frame mobys, the play script) and what the menus
// frame driver keeps from tick to tick (the mode byte, the draw list and
// the snapshot flags). The level's pause menu itself lives in the play
// state's pause run, where the watch and the menu's frames reach it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/src/render_target.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/menu_render/frame_mobys.hpp"
#include "qz-engine/src/menu_render/pause_frame.hpp"
#include "qz-engine/src/menu_render/port_settings.hpp"
#include "qz-engine/src/menu_render/watch.hpp"
#include "qz-formats/src/containers/overlay_menu.hpp"
#include "qz-formats/src/ui/text_block.hpp"
#include "qz-formats/src/world/texture.hpp"
#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/menus/cheat_tables.hpp"
#include "qz-game/src/menus/draw_items.hpp"
#include "qz-game/src/menus/pause/menu.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/quick_select_tables.hpp"

namespace qz::engine::menu_render {

struct MenuRt {
    std::optional<formats::OverlayImage> overlay;
    // The menus' run-time tables of that overlay (none without it).
    std::optional<game::MenuRuntimeTables> runtime_tables;
    std::optional<game::QuickSelectTables> quick_select;  // none: the item tables were not read
    // The level's glyph tables and messages, and the global messages.
    std::optional<game::HudData> context;
    std::vector<std::array<uint32_t, 2>> icon_masks;  // per icon of the context
    std::vector<formats::TextMessage> global_text;
    // Both together, as the pause pages' lists and text panels read them.
    std::optional<game::menus::MenuContext> menu_context;
    std::optional<std::vector<gameplay::PadScriptStep>> play_script;
    // The frame mobys' drawing set-up: none when they could not be read.
    std::optional<FrameMobySetup> frame_mobys;
    bool trace = false;  // QZ_MENU_TRACE is exactly "1"
    // The menu mode as the menu code of this tick sees it (0 to 7).
    uint8_t mode = 0;
    game::MenuDrawList draw_list;
    // The post-action's fade to black of this frame, over the draw list.
    game::menus::MenuDrawList fade_layers;
    game::menus::MenuDrawList ring_list;  // the quick-select ring's items, over the game
    uint8_t snapshot_wanted = 0;
    uint8_t snapshot_valid = 0;
    // The open freeze screen's tag (1 open, 2 none) and kind, as the tick
    // began (menu_mode4_values).
    uint8_t mode4_state = 2;
    uint32_t mode4_page = 0;
    // The menu layer: its image and the snapshot image, its 2D camera, the
    // node that shows it, the snapshot's node, and the frames left during
    // which the layer stays hidden for a capture.
    platform::ImageHandle layer_image, snapshot_image;
    std::optional<platform::Entity> layer_camera, layer_node, snapshot_node;
    std::optional<platform::Entity> frame_camera;  // the 3D camera of the frame mobys, while shown
    uint8_t capture_countdown = 0;
    // The settings the Port Options page shows (none: the page is not installed).
    std::optional<PortSettingsInForce> port_settings;

    // The driver's gates: the game tick of its last counted run (in mode 0
    // it runs once per tick), and the one-shot flag of a pause menu reopened
    // after a replay (that run shows mode 0 and does no pause work).
    std::optional<uint64_t> last_tick;
    uint8_t reset_pending = 0;

    // ---- The watch's: the slideshow it entered last (none before).
    std::optional<Slideshow> slideshow;

    // ---- The slideshow's menu layer entries of this frame (mode 7), over
    // black; its picture is the slideshow state's, under the key
    // (-1, kSlidePictureTag).
    game::menus::MenuDrawList slideshow_layers;

    // ---- The pause menu's: the post-action its close asked for, with its
    // fade to black.
    PostActionFade post_action;

    // ---- The front end's pictures of this frame (the boot pictures, the
    // title's logo and prompt), each under its key (-1, key).
    std::vector<std::pair<uint64_t, std::shared_ptr<const formats::RgbaPicture>>> handed_pictures;

    // ---- The pause pages' ammunition table, from the item tables (empty
    // when they were not read).
    std::vector<game::MenuAmmoEntry> ammo_table;
    // The record the pause menu's hub keeps for its page: read from the
    // menus' program with the pause menu's widgets (none without a pause menu).
    std::optional<game::MenuHubTables> hub_tables;
    // The menu's dialogue voice: the line loaded (none before one is).
    std::optional<DialogueClip> dialogue_clip;
};

// The Port Options page's settings in force, kept from level to level: what
// the page last wrote, which the settings resources (read at start) do not
// follow.
struct PortSettingsKept {
    std::optional<PortSettingsInForce> in_force;
};

// The capture of the game frame asked for this frame (set in Update, handed
// to the renderer in Last, cleared in First): the world camera's target and
// the snapshot image it is copied into, darkened.
struct SnapshotRequest {
    bool wanted = false;
    platform::RenderTarget target;
    platform::ImageHandle image;
};

// A menu opens: the game frame is to be captured before the menu is shown.
inline void menu_request_snapshot(MenuRt& rt) {
    rt.snapshot_wanted = 1;
    rt.snapshot_valid = 0;
}

}  // namespace qz::engine::menu_render
