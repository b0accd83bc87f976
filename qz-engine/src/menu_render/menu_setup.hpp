// The menu renderer's plug-in and its per-level set-up: the overlay image,
// the quick-select tables, the pause menu's item pairs and port page, the
// menu context with the global texts, the front-end decision, and the
// menus frame driver that runs the open pause menu each fixed step.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/frame_copy.hpp"
#include "qz-engine/src/menu_render/menu_rt.hpp"
#include "qz-engine/src/menu_render/snapshot_pipelines.hpp"
#include "qz-formats/src/level/boot_tables.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::engine::menu_render {

inline constexpr uint32_t kFrameMobyClass = 1138;

// The global messages of `global/all_text.bin` (WAD-packed or not) for the
// language: the block at the language's offset, or the whole file when it
// is too short to hold that offset. Empty on every failure.
std::vector<formats::TextMessage> load_all_text(const std::filesystem::path& data_dir, uint32_t language);
// The same over the file's bytes.
std::vector<formats::TextMessage> all_text_from_bytes(std::vector<uint8_t> bytes, uint32_t language);

// Whether the run begins in the front end: never on second-game data;
// QZ_FRONTEND "0" or "1" (trimmed) decides; otherwise exactly when QZ_LEVEL
// is not set.
bool front_end_start_check_from(bool second_game, const std::optional<std::string>& frontend, bool level_set);
bool front_end_start_check();
// Set once by the set-up when the run starts in the front end.
bool front_end_flag();
// The flag's cell (the set-up sets it; a test in the same process puts it back).
bool& menu_front_end_cell();

// The level generation whose menus the set-up last built.
struct MenuSetupRun {
    std::optional<uint64_t> done_for;
};


// Per icon of the HUD data (its sequence table): the two masks of its first
// frame, 1 << its texture's width and height exponents (the shift taken
// modulo 32, as the console's is); both 0 for a frame index that is
// negative (as an i16) or past the frame table.
std::vector<std::array<uint32_t, 2>> menu_icon_masks(const game::HudData& data);

// The 37 (id << 16 | value) pairs of the boot tables' item records: the
// value is the u16 at 0, the id the u16 at 6.
std::vector<int32_t> menu_item_pairs(const formats::BootTables& tables);
// The item definitions the menu keeps: none without the item tables, or when
// the 2812 bytes at their address are not all in the overlay.
std::shared_ptr<const std::vector<game::ItemDefinition>> menu_item_definitions(
    const formats::OverlayImage& overlay, const std::optional<formats::BootTables>& tables);

// "menus: quick select {} (neighbour table {}), page menu {} ({} pages, {}
// widgets); QZ_MENU_TRACE=1 logs events".
std::string menu_summary_line(const std::optional<game::QuickSelectTables>& quick_select,
                              const game::PauseMenu* menu);

// "map trace: frame F tick T: map state S, mode M, game mode G" when the
// three values differ from the last printed ones (kept in `last`).
struct MapTraceState {
    bool level_map = false;
    bool menu_map = false;
    int32_t mode = 0;
    friend bool operator==(const MapTraceState&, const MapTraceState&) = default;
};
std::optional<std::string> map_trace_line(std::optional<MapTraceState>& last, const MapTraceState& now,
                                          uint64_t frame, uint64_t tick, uint32_t game_mode);
// The trace's menu mode: the mode record's (0 to 7), -1 for any other value,
// 0 before the record exists.
int32_t map_trace_mode(const gameplay::MenuMode* mode);

// PreUpdate, once per level once it has started: builds MenuRt.
void menus_setup_system(platform::World& world);
// FixedUpdate, after the game tick: the menus of this tick.
void menus_frame_system(platform::World& world);
inline constexpr platform::SystemLabel kMenusFrameSystem{"menus_frame_system"};
// The Port Options page shows the settings in force: those it last wrote on
// an earlier level, else the graphics and display resources (the start
// values without them) and the settings file's shadows. None without the page.
std::optional<PortSettingsInForce> port_settings_for_menu(const platform::World& world, game::PauseMenu& menu);
// Update, before the HUD build: the menu's draw items into the 2D layer,
// the game HUD hidden and held by the menu mode, and a wanted snapshot
// becomes this frame's capture request.
void menu_snapshot_system(platform::World& world);
// The HUD images' key of the slideshow's picture of a version: the picture
// tag in the upper half, the version's low 32 bits below it.
uint64_t slide_picture_key(uint64_t version);
// The darkened copy a snapshot request asks of the renderer: the world
// camera's finished picture into the snapshot image, through the darken
// pipeline (black at 48/128 over it).
platform::FrameCopy menu_snapshot_copy(const SnapshotRequest& request, const SnapshotPipeline& darken);
// Last, after the window-frame step: this frame's request handed to the
// renderer: the darkened copy, and for a window target the window's picture
// put on the window through the window copy (or not at all, without one).
void menu_snapshot_extract_system(platform::World& world);
// Whether a copy was handed over this frame, for the report after it.
struct MenuSnapshotPending {
    bool pending = false;
};
// The line a failed copy prints (none for one that was made); a present
// program that failed prints kWindowCopyMissing.
inline constexpr std::string_view kWindowCopyMissing =
    "menus: the window copy pipeline is not compiled yet: this frame is not presented\n";
std::optional<std::string> menu_snapshot_failure(platform::FrameCopyOutcome outcome);
// After the frame: a line on standard error for each copy that failed.
void menu_snapshot_report_system(platform::World& world);
// Update, while QZ_MAP_TRACE is 1: where the level map lives.
void map_trace_system(platform::World& world);

class MenuPlugin : public platform::Plugin {
public:
    std::string name() const override { return "MenuPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine::menu_render
