/*
 * Builds the menus of a level once it has started, runs them after the game tick, and turns what
 * they draw into HUD primitives. menus_setup_system reads the level's files into a MenuRt, fills
 * the play state's pause menu with tables and inserts the record into the world.
 * menus_frame_system then lets the frame driver act through MenusWorldHubs, which builds a
 * PauseWorldHubs for a pause run; both write into MenuRt's draw lists. menu_snapshot_system joins
 * those lists into primitives for Hud2dHook. A wanted snapshot travels from MenuRt to
 * SnapshotRequest in Update, on to FrameCopies in Last, and its outcome is reported in Render.
 */
#include "qz-engine/src/menu_render/menu_setup.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "platform/src/renderer.hpp"
#include "platform/src/visibility.hpp"
#include "platform/src/window.hpp"

#include "core/src/checked.hpp"
#include "core/src/utf8.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-engine/src/audio_out/audio_out.hpp"
#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/settings/game_language.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/gameplay/level_core.hpp"
#include "qz-engine/src/gameplay/level_start.hpp"
#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/play_trace.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/hud_render/hud_2d_hook.hpp"
#include "qz-engine/src/hud_images/hud_images.hpp"
#include "qz-engine/src/hud_render/hud_draw_lists.hpp"
#include "qz-engine/src/hud_render/hud_frame.hpp"
#include "qz-engine/src/hud_render/hud_renderer.hpp"
#include "qz-engine/src/kep2_play/play_mode.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/menu_models/sequence_sets.hpp"
#include "qz-engine/src/menu_render/level_pause_run.hpp"
#include "qz-engine/src/menu_render/menu_layer.hpp"
#include "qz-engine/src/menu_render/menu_prims.hpp"
#include "qz-engine/src/menu_render/vendor_screens_source.hpp"
#include "qz-engine/src/menu_render/freeze.hpp"
#include "qz-engine/src/menu_render/boot_pictures.hpp"
#include "qz-engine/src/menu_render/front_end.hpp"
#include "qz-engine/src/menu_render/front_end_screens.hpp"
#include "qz-engine/src/menu_render/menus_frame.hpp"
#include "qz-engine/src/menu_render/card_slot.hpp"
#include "qz-engine/src/menu_render/pause_frame.hpp"
#include "qz-engine/src/menu_render/travel_requests.hpp"
#include "qz-engine/src/menu_render/front_end_requests.hpp"
#include "qz-engine/src/movie_render/movie_requests.hpp"
#include "qz-game/src/menus/pause/map_page/goal_states.hpp"
#include "qz-engine/src/menu_render/port_options.hpp"
#include "qz-engine/src/menu_render/slideshow.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"
#include "qz-engine/src/gameplay/pad_script.hpp"
#include "qz-game/src/memcard/clock.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-engine/src/moby_render/moby_level.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-engine/src/saves/save_glue.hpp"
#include "qz-engine/src/screen_canvas/canvases.hpp"
#include "qz-engine/src/settings/settings_file.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-formats/src/containers/wad.hpp"
#include "qz-game/src/menus/pause/frame/pause_frame.hpp"
#include "qz-game/src/menus/pause/grid.hpp"
#include "qz-game/src/menus/pause/map_page/map_page.hpp"
#include "qz-game/src/menus/pause/pause_tables.hpp"
#include "qz-game/src/menus/pause/port/port_options.hpp"
#include "qz-game/src/menus/pause/saves/saves_pages.hpp"

namespace qz::engine::menu_render {

namespace fs = std::filesystem;

namespace {

// The set the menu primitives are made in, before the HUD is built from
// them, and the snapshot system's label.
constexpr platform::SystemLabel kMenuSnapshotSystem{"menu_snapshot_system"};
constexpr platform::SystemLabel kWindowFrameSystem{"window_frame_system"};

// The text goes out as given, so a caller supplies its own newline, and an empty string prints
// nothing. The flush after the write keeps lines sent to stdout and stderr in the order of the
// calls.
void menu_say(std::FILE* to, const std::string& line) {
    std::fputs(line.c_str(), to);
    std::fflush(to);
}

// A null level counts as one without the class, so callers need no check of their own. The search
// runs over the level's id list, which is separate from the class records in mobys.classes.
bool level_has_class(const LevelData* level, uint32_t id) {
    return level && std::find(level->moby_class_ids.begin(), level->moby_class_ids.end(), id) !=
                        level->moby_class_ids.end();
}

// The frame class of the level: its index among the classes and what the
// set-up reads of it through the level's core data.
struct MenuFrameClass {
    // Position in level.mobys.classes; the same number indexes level.class_data where that list is
    // long enough. It belongs to the level it was found in.
    uint32_t index = 0;
    FrameMobyRead read;
};

// Finds the frame class, opens the level's core data for its block and reads the model from both.
// A failure at any step comes back as an error, which menus_setup_system prints before it goes on
// without panel frames, so the other menu data does not depend on this class.
Res<MenuFrameClass> menu_frame_class(const fs::path& root, uint32_t level_index, const LevelData& level,
                                     const formats::OverlayImage& overlay) {
    const auto& classes = level.mobys.classes;
    const auto found = std::find_if(classes.begin(), classes.end(), [](const formats::LevelMobyClass& c) {
        return c.class_id == static_cast<int32_t>(kFrameMobyClass);
    });
    // The class must be in the id list and also have a record. Testing the record here is what
    // makes the index computed next a valid one.
    if (!level_has_class(&level, kFrameMobyClass) || found == classes.end())
        return Err{Error(fmt::format("class {} is not on this level", kFrameMobyClass))};
    const size_t index = static_cast<size_t>(found - classes.begin());
    QZ_TRY(gameplay::LevelCore core, gameplay::open_level_core(root, level_index));
    QZ_TRY(std::optional<formats::Bytes> block, gameplay::class_block(core, kFrameMobyClass));
    // Reading the block can succeed and still yield no block, which is a different case from a
    // read error. Both end the set-up of the frame mobys, but with their own message.
    if (!block) return Err{Error(fmt::format("no {} block", gameplay::class_block_name(kFrameMobyClass)))};
    // An empty pose stands in when the class has no data or class_data is shorter than the class
    // list. It is a named local because the pointer to it must stay valid through the
    // frame_moby_read call.
    const formats::MobyBindPose none;
    const formats::MobyBindPose* pose = index < level.class_data.size() && level.class_data[index]
                                            ? level.class_data[index].get()
                                            : &none;
    QZ_TRY(FrameMobyRead read, frame_moby_read(*found, *pose, *block, overlay));
    return MenuFrameClass{game::narrow<uint32_t>(index), std::move(read)};
}

// The Helpdesk girl's class: the first class of her id (none when the
// level's classes lack her or it has no data).
const formats::MobyBindPose* helpdesk_girl_class(const LevelData& level) {
    const auto& classes = level.mobys.classes;
    // The loop ends with the shorter of the two lists. An entry of her id that has no data is
    // passed over and the search goes on. The pointer returned leads into the level's own data, so
    // a caller that wants to change the model has to copy it first.
    for (size_t k = 0; k < classes.size() && k < level.class_data.size(); ++k)
        if (classes[k].class_id == menu_models::kHelpdeskGirlClass && level.class_data[k])
            return level.class_data[k].get();
    return nullptr;
}

}  // namespace

// A file that cannot be read gives an empty list and no message; the menus are still set up, just
// without global texts.
std::vector<formats::TextMessage> load_all_text(const fs::path& data_dir, uint32_t language) {
    auto file = read_data_file(data_dir, data_dir / "global/all_text.bin");
    if (!file) return {};
    return all_text_from_bytes(std::move(*file), language);
}

// The bytes are unpacked first when they are a WAD, then a table of 32-bit little-endian offsets
// at their start picks the language's text block. Failed unpacking, an offset beyond the end or an
// unreadable block each give an empty list.
std::vector<formats::TextMessage> all_text_from_bytes(std::vector<uint8_t> bytes, uint32_t language) {
    if (formats::is_wad(bytes)) {
        auto unpacked = formats::wad_decompress(bytes);
        if (!unpacked) return {};
        bytes.assign(unpacked->begin(), unpacked->end());
    }
    // Language 2 has its offset at byte 8, so at least 12 bytes are needed to read it. With fewer
    // bytes the start stays 0 and the block is read from the beginning of the data.
    uint64_t start = 0;
    // The product is formed in 64 bits, so a large language number cannot wrap round to a small
    // slot: 0x40000000 gives 0x100000000, which then fails the size test below.
    const uint64_t slot = uint64_t{4} * language;
    if (bytes.size() >= slot + 4) {
        start = formats::load_le32(bytes.data() + slot);
        // An offset equal to the size is let through and gives an empty span. A larger one must
        // stop here, since subspan requires a start within the data.
        if (start > bytes.size()) return {};
    }
    auto block = formats::read_text_block(formats::Bytes(bytes).subspan(start));
    if (!block) return {};
    return std::move(*block);
}

// The second game rules the front end out whatever the settings say. After that a setting of 0 or
// 1, with blanks trimmed, decides; other text counts as no setting. For example " 1 " with a level
// set gives true, while "yes" with a level set falls through and gives false.
bool front_end_start_check_from(bool second_game, const std::optional<std::string>& frontend, bool level_set) {
    if (second_game) return false;
    if (frontend) {
        const std::string_view v = trim_ws(*frontend);
        if (v == "0") return false;
        if (v == "1") return true;
    }
    return !level_set;
}

// For QZ_LEVEL just its presence is passed on, not its value: naming a level is enough to skip the
// front end unless QZ_FRONTEND is 1.
bool front_end_start_check() {
    return front_end_start_check_from(data_folder().kep2(), env_raw("QZ_FRONTEND"), env_raw("QZ_LEVEL").has_value());
}

// One flag for the whole process, handed out by reference so that the set-up can raise it. It
// lives outside MenuRt because that record is removed and rebuilt with each level.
bool& menu_front_end_cell() {
    static bool flag = false;
    return flag;
}

bool front_end_flag() { return menu_front_end_cell(); }

// Yields one value per item record, in record order, so an item's index finds its pair directly.
std::vector<int32_t> menu_item_pairs(const formats::BootTables& tables) {
    std::vector<int32_t> out;
    out.reserve(tables.item_records.size());
    // The value from u16(6) goes into the high half and the one from u16(0) into the low half:
    // 0x0012 and 0x0345 make 0x00120345. The widening to uint32_t comes before the shift, so a
    // high half of 0x8000 or more does not overflow a signed int; the result is then a negative
    // number.
    for (const auto& record : tables.item_records)
        out.push_back(static_cast<int32_t>(uint32_t{record.u16(6)} << 16 | record.u16(0)));
    return out;
}

std::shared_ptr<const std::vector<game::ItemDefinition>> menu_item_definitions(
    const formats::OverlayImage& overlay, const std::optional<formats::BootTables>& tables) {
    // Null stands for both failures, no boot tables or definitions that could not be built. The
    // caller tests the pointer before it derives the item records from the definitions.
    if (!tables) return nullptr;
    auto definitions = game::item_definitions_from_overlay(overlay, *tables);
    if (!definitions) return nullptr;
    return std::make_shared<const std::vector<game::ItemDefinition>>(std::move(*definitions));
}

// The result has one entry per icon sequence in the same order, so an icon's number indexes both
// lists. An icon without a usable first frame keeps the pair 0, 0 rather than being left out,
// which would shift the ones after it.
std::vector<std::array<uint32_t, 2>> menu_icon_masks(const game::HudData& data) {
    std::vector<std::array<uint32_t, 2>> out;
    out.reserve(data.sequences.size());
    for (const game::HudSequence& icon : data.sequences) {
        // The 16 bits are taken as a signed number, so 0xFFFF becomes -1 and fails the range test
        // instead of indexing far past the frame sizes.
        const int16_t frame = std::bit_cast<int16_t>(icon.first);
        std::array<uint32_t, 2> masks{};
        if (frame >= 0 && static_cast<size_t>(frame) < data.frame_sizes.size()) {
            const game::HudFrameSize& size = at(data.frame_sizes, static_cast<size_t>(frame));
            masks = {std::bit_cast<uint32_t>(size.width), std::bit_cast<uint32_t>(size.height)};
        }
        out.push_back(masks);
    }
    return out;
}

std::string menu_summary_line(const std::optional<game::QuickSelectTables>& quick_select,
                              const game::PauseMenu* menu) {
    // A null menu or absent tables print as "missing" with counts of 0, so the line can be made
    // whichever parts were read.
    return fmt::format(
        "menus: quick select {} (neighbour table {}), page menu {} ({} pages, {} widgets); QZ_MENU_TRACE=1 logs "
        "events\n",
        quick_select ? "ready" : "missing", quick_select ? quick_select->slots.slots.size() : 0,
        menu ? "ready" : "missing", menu ? menu->page_map.size() : 0, menu ? menu->widget_map.size() : 0);
}

std::optional<std::string> map_trace_line(std::optional<MapTraceState>& last, const MapTraceState& now,
                                          uint64_t frame, uint64_t tick, uint32_t game_mode) {
    // Just a change of the map state or mode produces a line. Frame, tick and game mode are not
    // compared, so a thousand ticks in one state give one line, stamped with the first of them.
    // With no earlier state the first call reports as well.
    if (last && *last == now) return std::nullopt;
    last = now;
    const char* where = now.level_map ? (now.menu_map ? "in both" : "in the level")
                                      : (now.menu_map ? "in the menu" : "LOST (neither the level nor the menu has it)");
    return fmt::format("map trace: frame {} tick {}: map state {}, mode {}, game mode {}\n", frame, tick, where,
                       now.mode, game_mode);
}

std::optional<PortSettingsInForce> port_settings_for_menu(const platform::World& w, game::PauseMenu& menu) {
    const SupportedMsaa* msaa = w.resource<SupportedMsaa>();
    // No sample counts at all is kept apart from an empty list: without the resource the menu is
    // given nullopt.
    const std::optional<std::vector<uint32_t>> counts = msaa ? std::optional(msaa->counts) : std::nullopt;
    // Values kept from an earlier level win over the settings resources, because the page's later
    // writes do not reach those. Reading the resources first would undo the player's changes at
    // each new level.
    if (const PortSettingsKept* kept = w.resource<PortSettingsKept>(); kept && kept->in_force) {
        const PortSettingsInForce& k = *kept->in_force;
        return port_settings_sync(menu, k.shadows_on, k.graphics, k.display, counts);
    }
    const GraphicsSettings* g = w.resource<GraphicsSettings>();
    const DisplaySettings* d = w.resource<DisplaySettings>();
    // Shadows are off just for the exact value "off". An absent key or other text leaves them on.
    const bool shadows_on = settings_read_key("shadows") != std::optional<std::string>("off");
    // Where a settings resource is not in the world, its values are loaded afresh, so the page
    // starts from real settings in either case.
    return port_settings_sync(menu, shadows_on, g ? *g : load_graphics_settings(), d ? *d : load_display_settings(),
                              counts);
}

// Runs in PreUpdate but does its work once per level generation. A level without HUD data or a
// readable overlay ends with no MenuRt, and menus_frame_system then takes its plain route. Other
// data that cannot be read costs just the part that needs it.
void menus_setup_system(platform::World& w) {
    const LevelGeneration* generation = w.resource<LevelGeneration>();
    const uint64_t current = generation ? generation->value : 0;
    MenuSetupRun& run = w.res_mut<MenuSetupRun>();
    if (run.done_for == current) return;
    // The level's menus are built once it has started: its pause menu is the play state's.
    gameplay::Play* play = w.resource_bypass_change<gameplay::Play>();
    // The generation is not marked as done yet, so the set-up tries again on its next run until
    // the play state exists.
    if (!play) return;
    // Marked before the files are read: a set-up that fails further down is not repeated, and its
    // message is printed once rather than on each run.
    run.done_for = current;
    // The earlier record goes before the first early return below, so a failed set-up cannot leave
    // another level's overlay and tables in use.
    w.remove_resource<MenuRt>();

    const LevelData* level = w.resource<LevelData>();
    if (!level || !level->hud) {
        menu_say(stderr, "menus: no HUD data for this level: no menus\n");
        return;
    }
    const fs::path root = data_root();
    MenuRt rt;
    auto overlay = read_level_file(root, play->level, "overlay.bin");
    if (!overlay) {
        menu_say(stderr, fmt::format("menus: overlay not read ({}): no menus\n", overlay.error().message()));
        return;
    }
    // Level 1's overlay serves twice: as the reference for loading this level's menu data, and
    // further down as the source of the map pages' tables. When it cannot be read, the level's
    // overlay is loaded alone and the map tables stay as they are.
    auto reference = read_level_file(root, 1, "overlay.bin");
    auto image = reference ? formats::load_menu_data(*overlay, *reference) : formats::load_overlay_image(*overlay);
    if (!image) {
        menu_say(stderr, fmt::format("menus: overlay not read ({}): no menus\n", image.error().message()));
        return;
    }
    // From here on the overlay is present, and the rest of the set-up dereferences it without a
    // test.
    rt.overlay = std::move(*image);

    // Left empty when the boot file cannot be read. The pause menu is still built, but without
    // item pairs and definitions, and there are no quick-select tables or ammunition table.
    std::optional<formats::BootTables> tables;
    {
        std::string failure;
        auto boot = read_data_file(root, root / "boot/SCUS_010.01");
        if (!boot) {
            failure = boot.error().message();
        } else if (auto read = formats::read_boot_tables(*boot, *overlay); !read) {
            failure = fmt::format("boot/SCUS_010.01: {}", read.error().message());
        } else {
            // The tables must be moved into place before the next two lines, which read them
            // through this optional and not through the local result.
            tables = std::move(*read);
            rt.quick_select = game::quick_select_tables_new(*rt.overlay, *tables);
            rt.ammo_table = menu_ammo_table(game::progress_item_tables(*tables));
        }
        if (!tables) menu_say(stderr, fmt::format("menus: item tables not read ({}): no quick select\n", failure));
    }

    // Points into the play state, not into the new record, so what is written through it stays
    // with the level's own pause menu. It is null when the level has no pause run or the run has
    // no menu, which is why the steps below test it.
    game::PauseMenu* menu = play->pause && play->pause->menu ? &*play->pause->menu : nullptr;
    // The level's ring takes its record from the quick-select tables.
    if (play->pause && play->pause->ring && rt.quick_select)
        play->pause->ring = game::quick_select_from_tables(*rt.quick_select);
    // The map pages' tables come from level 1's program as it stands.
    if (menu && reference)
        if (auto level1 = formats::load_overlay_image(*reference)) menu->page_data.tables = game::pause_tables_new(*level1);
    if (menu && tables) menu->item_pairs = menu_item_pairs(*tables);
    // The hub tables are looked up by the menu's widget map, so they need the menu. The panel
    // texts below are then copied out of them.
    if (menu) rt.hub_tables = game::menu_hub_tables_new(*rt.overlay, menu->widget_map);
    // The scripted text panel's paragraph lists are the hub's word lists,
    // each under the console address the panel's steps name.
    if (menu && rt.hub_tables)
        for (const game::HubWordList& list : rt.hub_tables->lists_c) menu->panel_texts[list.source] = list.words;
    // Must come before the item table, which is derived from these definitions and is skipped when
    // they are null.
    if (menu) menu->item_definitions = menu_item_definitions(*rt.overlay, tables);
    // The grids, icon columns and previews read the same definitions as item records.
    if (menu && menu->item_definitions)
        menu->item_table = std::make_shared<const std::vector<game::MenuItemRecord>>(
            game::menu_item_records(*menu->item_definitions));
    if (menu && level_has_class(level, menu_models::kHelpdeskGirlClass)) {
        std::vector<std::string> log;
        const formats::MobyBindPose* girl = helpdesk_girl_class(*level);
        // Her own sequences are handed to the loader; without class data the list is empty and the
        // loader works from the files alone.
        const menu_models::MenuSequenceList own = girl ? girl->sequences : menu_models::MenuSequenceList{};
        if (auto seqs = menu_models::load_helpdesk_girl_seqs(root, own, log)) {
            // A copy of the class, because its sequences are replaced and the level's own class
            // data must keep the ones it was loaded with. Without class data an empty model
            // receives the sequences.
            formats::MobyBindPose model = girl ? *girl : formats::MobyBindPose{};
            model.sequences = std::move(*seqs);
            menu->helpdesk_model = std::make_shared<const formats::MobyBindPose>(std::move(model));
        }
        // Printed whether or not the sequences were loaded, so the reasons for a failure are seen
        // too.
        for (const std::string& line : log) menu_say(stderr, line + "\n");
    }
    if (auto frames = menu_frame_class(root, play->level, *level, *rt.overlay); !frames) {
        menu_say(stderr, fmt::format("menus: no frame mobys ({}): no panels are placed\n", frames.error().alternate()));
    } else {
        // The index comes from a search of this same class list, so it needs no range test here.
        const formats::LevelMobyClass& cls = level->mobys.classes[frames->index];
        // The panel frames: one frame record per widget slot.
        if (menu) {
            menu->frame = game::pause_frame_new(frames->read.model, false);
            menu->frame->boxes.emplace();
        }
        FrameMobySetup setup;
        setup.class_index = frames->index;
        setup.palette_slots = frames->read.palette_slots;
        // Without level lights the set-up keeps its default light; the matrices and palette slots
        // do not depend on it.
        if (level->mobys.lights) setup.light = menu_light(level->mobys.lights->lights, menu_light_words(*rt.overlay));
        setup.frame = menu_frame_matrix(moby_class::scale(cls));
        setup.view = menu_view_matrix();
        platform::StorageBuffers* buffers = w.resource_bypass_change<platform::StorageBuffers>();
        const MobyOcclusion* occlusion = w.resource<MobyOcclusion>();
        // The buffers and the occlusion data are both needed to prepare the drawing. Without one
        // of them the set-up is still stored, with its class, light and matrices but unprepared.
        // The spawn assets are optional and are passed as null when there are none.
        if (buffers && occlusion) {
            std::optional<MobySpawnAssets> assets = moby_spawn_assets(w, level->textures);
            prepare_frame_mobys(setup, level->mobys, cls, *buffers, occlusion->cache.fog, assets ? &*assets : nullptr);
        }
        // Has to be printed before the set-up is moved into the record on the next line, since it
        // reads the light from it.
        menu_say(stdout, frame_mobys_line(kFrameMobyClass, frames->read, setup.light));
        rt.frame_mobys = std::move(setup);
    }
    // The order of the tests matters, because the last one does the installing. Without a menu, or
    // with QZ_SETTINGS_PAGE set to 0 (blanks trimmed), the installer is not called and nothing is
    // printed; the message appears just when an attempt failed.
    if (menu && !(env_raw("QZ_SETTINGS_PAGE") && trim_ws(*env_raw("QZ_SETTINGS_PAGE")) == "0") &&
        !game::install_port_options_page(*menu, *rt.overlay))
        menu_say(stderr, "menus: Port Options page not installed (Options page records missing)\n");
    if (menu) rt.port_settings = port_settings_for_menu(w, *menu);
    menu_say(stdout, menu_summary_line(rt.quick_select, menu));

    if (const auto* script = w.resource<gameplay::PadScript>()) rt.play_script = script->steps;
    rt.trace = env_raw("QZ_MENU_TRACE") == std::optional<std::string>("1");
    const HudLevelData& hud = *level->hud;
    // The HUD context must exist before the icon masks and the menu context, which are both built
    // from it.
    rt.context = game::hud_data_new(hud.hud, hud.fonts, hud.messages);
    rt.icon_masks = menu_icon_masks(*rt.context);
    rt.global_text = load_all_text(root, hud.language);
    rt.menu_context = game::menus::MenuContext{*rt.context, rt.global_text};
    if (rt.overlay) rt.runtime_tables = game::read_menu_runtime_tables(*rt.overlay);
    // The layer and the snapshot node put their handles into the local record, so both are made
    // before it is moved into the world; afterwards rt must not be used.
    spawn_menu_layer(w, rt);
    spawn_menu_snapshot_node(w, rt);
    w.insert_resource(std::move(rt));

    // Generation 0 is the first level, also assumed when there is no generation resource. The
    // front-end decision and the memory card set-up belong to the start of the program, so a later
    // level skips them.
    if (current == 0) {
        if (front_end_start_check()) menu_front_end_cell() = true;
        saves::memcard_setup(root);
    }
    // Tests the stored flag rather than the start check, so a later level is also covered while
    // the flag is up.
    if (front_end_flag()) {
        BootPictureLines lines;
        game::BootScreen boot = load_boot_pictures(root, hud.language, kBootAttractStart, lines);
        menu_say(stderr, lines.err);
        menu_say(stdout, lines.out);
        w.insert_resource(FrontEndTitleScreens{std::make_shared<BootFrontEndScreens>(std::move(boot))});
        if (auto* mode = w.resource_mut<gameplay::MenuMode>()) {
            // The menu mode is forced to 3 without putting the pause run into that mode.
            // MenusWorldHubs::pause_frame compares the two and so does not mistake the front end
            // for an open pause menu.
            mode->mode = 3;
        } else {
            w.insert_resource(gameplay::MenuMode{.mode = 3});
        }
        menu_say(stdout, "menus: front end: the boot flow runs over the loaded level, the world hidden\n");
    }
}

namespace {

// The pause menu's mode in the world: the level's pause menu of the play
// state's pause run (its update and draw with the saves pages over the start
// state, the menus' texts and the map page's progress), the card slot's state
// lent to it for the run, the Port Options page, the queues and the end-page
// slot, and the menus' sound over the level's audio state (none in a level
// without sound). The pause state keeps no map state of its own (the play
// state's stays), the game state keeps no
// item level counts (an owned item counts 1) and no talk state (the scene
// post-action only starts the scene). Lines go out in their order: `out`
// first, before a call that prints its own.
class PauseWorldHubs final : public PauseFrameHubs {
public:
    // Dereferences play.pause at once, so the caller must have tested it; pause_frame does. The
    // object lasts for one run of the mode and keeps references to the record, the play state and
    // the text buffer.
    PauseWorldHubs(platform::World& w, MenuRt& rt, gameplay::Play& play, std::string& out)
        : w_(w), rt_(rt), play_(play), run_(*play.pause), out_(out), start_(w.resource_bypass_change<StartState>()),
          sources_(play, &rt), audio_(w) {
        if (start_) {
            // The progress is read anew when each run begins, so the goal and map pages follow
            // what was saved or collected since the last one.
            run_.map_view.progress = game::map_page_progress_from(start_->progress);
            goals_ = game::goal_progress_from(start_->progress);
        }
        if (start_) pages_.emplace(start_->progress, rt.context ? *rt.context : pause_no_hud_data());
        // A view of the game that the pages read and write during the run. Their changes reach the
        // play state and the start state in widget_update, not at the moment they are made.
        view_ = gameplay::menu_game_view(play_, start_);
    }

    bool has_pause() override { return run_.menu.has_value(); }
    bool has_audio() override { return audio_.present(); }
    void sync_port_options_page() override {
        // Null unless the record has settings in force and the level has a menu. That test also
        // covers the two dereferences of rt_.port_settings in this method and the next.
        game::PauseMenu* menu = port_options_menu();
        if (!menu) return;
        const SupportedMsaa* msaa = w_.resource<SupportedMsaa>();
        static const std::optional<std::vector<uint32_t>> kNoSampleCounts;
        const PortSettingsInForce& s = *rt_.port_settings;
        menu_render::sync_port_options_page(*menu, s.shadows_on, s.display, s.graphics,
                                            msaa ? std::optional(msaa->counts) : kNoSampleCounts);
    }
    // What the page changed is written and kept for the levels that follow.
    void apply_port_options_page() override {
        game::PauseMenu* menu = port_options_menu();
        if (!menu) return;
        const PortSettingsWrite write =
            menu_render::apply_port_options_in_force(*menu, *rt_.port_settings, run_.frame);
        // A default-valued result means that the page changed nothing. Returning here avoids
        // writing the settings on each frame the menu is open.
        if (write == PortSettingsWrite{}) return;
        port_settings_store(write);
        // Keeps the values past this level: port_settings_for_menu looks here first when the next
        // level's menu is set up.
        w_.insert_resource(PortSettingsKept{rt_.port_settings});
    }
    void pull_card_state() override {
        // The outcome is remembered and passed to the hand-back, so the two calls form a pair
        // around the run: the card state lent here returns through return_card_state.
        card_taken_ = saves::menu_card_hand_over(*run_.menu, gameplay::pause_level_map(play_),
                                                 game::memcard::ps2_clock_bcd());
    }
    void return_card_state() override { saves::menu_card_hand_back(*run_.menu, card_taken_); }
    // No repeat of held buttons yet: a press is its own repeat.
    PauseAction widget_update() override {
        game::PauseMenu& menu = *run_.menu;
        // The pause state's dialogue word is the play state's.
        menu.engine_status = game::narrow<uint16_t>(play_.dialogue_state);
        game::MenuPadInput input;
        // Just the low 16 bits of the pad words go to the menu: 0x00014000 becomes 0x4000.
        input.held = static_cast<uint16_t>(play_.game.tick.pad.buttons & 0xFFFF);
        input.pressed = static_cast<uint16_t>(play_.game.tick.pad.pressed & 0xFFFF);
        input.repeat = input.pressed;
        input.repeat2 = input.pressed;
        PauseAction action = widget_update_hub(menu, input, view_, neighbours());
        // StartState was fetched without marking it as changed. When the pages did write
        // something, this access is made for its side effect, the change mark, and its result is
        // not used.
        if (gameplay::apply_menu_page_writes(view_, start_, play_)) w_.resource_mut<StartState>();
        return action;
    }
    void widget_draw(game::MenuDrawList& layers) override {
        // Draws from the same view_ that widget_update worked on, so what a page has just written
        // shows in the same run.
        widget_draw_hub(*run_.menu, view_, run_.frame, neighbours(), layers);
    }
    uint32_t page_kind() override { return run_.menu->menu_state; }
    void set_menu_voice(bool on) override { audio_.set_menu_voice(on); }
    void play_menu_sounds(const std::vector<uint8_t>& sounds) override { audio_.play_menu_sounds(play_, sounds); }
    void stop_scene_voice(bool release) override { audio_.stop_scene_voice(release); }
    void mix_menu_audio_frame() override {
        flush();
        audio_.mix_frame(play_);
    }
    void play_code_sound() override { audio_.play_code_sound(play_); }
    void rebuild_audio_state() override { audio_.rebuild_audio_state(); }
    // The menu's line word 1 names the line the dialogue loads; a loaded
    // line plays on the scene voice of the level's audio state.
    void dialogue_line_step(const PauseDialogueLine& line, uint64_t frame) override {
        // The value goes into the upper 32 bits of the command and the lower half stays 0: 0x12
        // gives 0x0000001200000000. It is widened first, as a shift by 32 would be undefined on a
        // 32-bit value.
        if (line.line_word == 1) play_.dialogue_commands.push_back(uint64_t{line.value} << 32);
        DataFolderDialogueFiles files;
        // Filled just when the level has an audio state. Otherwise null is passed on and the
        // dialogue step still runs, without a voice.
        std::optional<SceneDialogueVoice> voice;
        if (game::AudioState* state = audio_.state()) voice.emplace(*state);
        menu_render::dialogue_line_step(play_, rt_.dialogue_clip, line, frame, game_language(), play_.level, files,
                                        out_, voice ? &*voice : nullptr);
    }
    void queue_level_exit(int32_t value) override {
        flush();
        gameplay::queue_level_exit(play_, value);
    }
    void set_end_page(uint8_t choice) override {
        flush();
        // The qualifier is needed: a plain set_end_page would find this very method and call
        // itself without end. take_end_page below is qualified for the same reason.
        engine::set_end_page(choice);
    }
    std::optional<uint8_t> take_end_page() override { return engine::take_end_page(); }
    void challenge_mode_save(uint8_t choice) override {
        flush();
        // Without a start state there is no progress to save, so nothing happens beyond the flush.
        // A choice of 1 is passed on as true, other values as false.
        if (start_) menu_render::challenge_mode_save(play_, start_->progress, &*run_.menu, choice == 1);
    }
    void language_changed(uint32_t) override {}
    void hud_event(uint32_t kind, uint32_t value) override {
        if (gameplay::HudFeed* feed = w_.resource_mut<gameplay::HudFeed>())
            feed->events.push_back(game::HudCommand{kind, game::narrow<int32_t>(value), 0, {}});
    }
    uint32_t item_level_count(uint32_t item) override {
        return menu_render::item_level_count(play_.game.game.owned_items, {}, item);
    }
    void map_state_back() override { gameplay::pause_map_back(play_, run_); }
    void queue_ship_travel(int32_t planet) override {
        flush();
        menu_render::queue_ship_travel(planet);
    }
    // Lists the menu's unhandled events with their counts, such as "[a x2, b x1]", or "[]" when
    // there are none. The size test adds the comma once something follows the opening bracket.
    std::string stub_calls() override {
        std::string list = "[";
        for (const auto& [name, count] : run_.menu->unhandled_events) {
            if (list.size() > 1) list += ", ";
            list += fmt::format("{} x{}", name, count);
        }
        return list + "]";
    }
    void menu_models_hand_off() override {}
    void movie_request_push(const movie_render::MovieRequest& request) override {
        movie_render::movie_request_push(request);
    }
    void scene_talk_reset() override {}
    // The show over black, its pictures from the data folder: mode 7 runs it.
    void slideshow_new() override {
        // MenuRt just notes which show was entered; the running state, with the picture that
        // menu_slide_picture fetches, is in the pause run.
        rt_.slideshow = Slideshow{1};
        run_.slideshow = std::make_shared<SlideshowState>(menu_render::slideshow_new(data_root(), true));
    }
    void mode_freeze_init(int32_t kind, int32_t argument) override {
        flush();
        run_.mode = kMenuModePause;
        gameplay::mode_freeze_init(w_, play_, run_, kind, argument);
        // Opened after this run's work: the next run steps it.
        run_.opened_this_step = false;
    }
    // The buffer is emptied as it is printed, so a line goes out once however often this is
    // called. pause_frame calls it a last time after the run for what is left.
    void flush() {
        if (!out_.empty()) menu_say(stdout, std::exchange(out_, std::string{}));
    }

private:
    static const game::HudData& pause_no_hud_data() {
        static const game::HudData kNone{};
        return kNone;
    }
    game::PauseMenu* port_options_menu() { return rt_.port_settings && run_.menu ? &*run_.menu : nullptr; }
    // The goal and map pages read the menus' texts, the goals' progress, the
    // map page's progress and the map files.
    game::PauseMenuNeighbours neighbours() {
        game::SavesPageRoutines& pages = pages_ ? static_cast<game::SavesPageRoutines&>(*pages_) : no_game_;
        game::PauseMenuNeighbours n{pages, run_.cheats, run_.map_view};
        n.pages.text = rt_.context ? &*rt_.context : nullptr;
        n.pages.context = rt_.menu_context ? &*rt_.menu_context : nullptr;
        n.pages.image = rt_.overlay ? &*rt_.overlay : nullptr;
        n.pages.goals = goals_ ? &*goals_ : nullptr;
        n.pages.map_progress = &run_.map_view.progress;
        n.pages.map_files = run_.map_files.get();
        n.pages.menu_input.planet = game::wrapping_cast<int32_t>(run_.menu->selection);
        sources_.fill(n.pages, &rt_);
        return n;
    }

    platform::World& w_;
    MenuRt& rt_;
    gameplay::Play& play_;
    gameplay::PauseRun& run_;
    std::string& out_;
    // Null when there is no start state; pages_ and goals_ are then empty as well.
    StartState* start_;
    std::optional<game::SavesPages> pages_;
    game::SavesPageWithoutGame no_game_;
    std::optional<game::GoalProgress> goals_;
    game::MenuGameView view_;
    PausePageSources sources_;
    audio_out::MenuAudioOut audio_;
    bool card_taken_ = false;
};

}  // namespace

namespace {

// The driver's neighbours in the world. The watch runs in mode 0 and the
// pause menu's mode in mode 3 (`PauseWorldHubs`); the slideshow is its
// least frame (which steps its own pad and keeps the record's counters);
// the freeze mode is run here into `MenuRt`'s layer list, and the front end
// while its record is active. The card record carries no dialog-request
// byte and the HUD feed no stamp yet: neither is taken.
class MenusWorldHubs final : public MenusFrameHubs {
public:
    // Copies the record's mode before the driver runs. shown_before_ is thus the mode of the
    // earlier run, which step_pad and pause_frame compare with to tell a menu opened from the game
    // from one reached through another mode.
    MenusWorldHubs(platform::World& w, MenuRt& rt, gameplay::Play& play, gameplay::MenuMode& mode)
        : w_(w), rt_(rt), play_(play), mode_(mode), shown_before_(rt.mode) {}
    // This flag and the next two are read by menus_frame_system after the run, to choose which
    // counters of the pause run move on.
    bool freeze_ran = false;
    bool watch_ran = false;
    bool pause_ran = false;

    // Stores the answer as well as returning it. step_pad and body_counts_run use the stored
    // value, so this has to be asked first; until then they take the front end as inactive.
    bool front_end_active() override { return front_end_ = front_end_world_active(w_); }
    bool front_end_movie_busy() override { return front_end_world_movie_busy(w_); }
    void step_pad(uint64_t) override {
        // The pause menu and the slideshow step their own; a freeze screen
        // opened in this step's tick runs from the next step on.
        if (!front_end_) {
            if (mode_.mode == kMenuModeSlideshow) return;
            // The same conditions under which pause_frame returns without work, so the pad is
            // stepped in mode 3 just for a run that will read it. A menu opened in this step gets
            // its pad if mode 0 was shown before, and waits a run if mode 4 was. Change the two
            // methods together, or a press could be consumed unseen.
            if (mode_.mode == kMenuModePause &&
                (!play_.pause || play_.pause->mode != kMenuModePause ||
                 (play_.pause->opened_this_step && shown_before_ != kMenuModeGame)))
                return;
        }
        // Matches the early return in freeze_frame, which also clears the flag; here it is just
        // read.
        if (mode_.mode == kMenuModeFreeze && play_.pause && play_.pause->opened_this_step) return;
        gameplay::step_menu_pad(w_, play_, &mode_);
    }
    void front_end() override { front_end_world_run(w_, rt_, play_, mode_); }
    // The watch over the tick that has just run (the driver's gate lets one
    // run through per game tick), then the ring it leaves shown. A menu it
    // opens runs from the next run on.
    void watch() override {
        watch_ran = gameplay::pause_watch_run(w_, play_);
        if (play_.pause) play_.pause->opened_this_step = false;
        // Cleared before the context is tested, so a ring that has gone does not stay on the
        // screen.
        rt_.ring_list.clear();
        if (rt_.menu_context) gameplay::quick_select_draw(w_, play_, *rt_.menu_context, rt_.ring_list);
    }
    // Mode 3: nothing without the pause run in the mode (the front end's
    // forced mode 3 is not the pause menu's) or in the step that opened the
    // menu (after the game's tick); otherwise one run of the mode, whose
    // counters the driver keeps.
    void pause_frame() override {
        gameplay::PauseRun* run = play_.pause.get();
        if (!run || run->mode != kMenuModePause) return;
        // A menu opened from the game runs at once, in this same run. Reached from another mode
        // the flag stays set; the next line then clears it and returns, and the menu begins with
        // the following run.
        if (shown_before_ == kMenuModeGame) run->opened_this_step = false;
        if (std::exchange(run->opened_this_step, false)) return;
        pause_ran = true;
        play_.menu_step = 1;
        std::string out;
        PauseWorldHubs hubs(w_, rt_, play_, out);
        pause_mode_run(rt_, mode_, play_, gameplay::menu_request_word(w_), w_.resource_mut<HeroStatus>(), hubs,
                       run->frame, out);
        hubs.flush();
        // The pause run follows whatever mode the menu has chosen. If the menu stays open both
        // remain 3 and the next run passes the first test above; if it closes, that test stops
        // further pause work.
        run->mode = mode_.mode;
    }
    void freeze_frame() override {
        if (!play_.pause) return;
        gameplay::PauseRun& run = *play_.pause;
        if (std::exchange(run.opened_this_step, false)) return;
        freeze_ran = true;
        play_.menu_step = 1;
        std::string out;
        gameplay::PauseFreezeRoutines routines(w_, play_, run, rt_.menu_context ? &*rt_.menu_context : nullptr,
                                               &rt_.draw_list);
        // An empty result keeps the freeze screen open. A value is the mode to go to, written to
        // the pause run and the driver's record together so that they do not disagree.
        const std::optional<uint8_t> next =
            freeze_mode_run(play_, run.freeze, run.menu ? &*run.menu : nullptr, play_.game.tick.pad.pressed,
                            run.frame, routines, rt_.draw_list, out);
        if (!out.empty()) menu_say(stdout, out);
        if (next) run.mode = mode_.mode = *next;
    }
    void vendor_frame() override {
        // The frame number comes from the pause run where there is one and from the driver's
        // record otherwise.
        world_vendor_screens(w_)->vendor_screen_frame(play_, mode_, play_.pause ? play_.pause->frame : mode_.frame);
        // The vendor's runs are counted like the other modes' runs, so that
        // each one's lines carry its own frame number.
        if (play_.pause) play_.pause->frame = game::strict_add(play_.pause->frame, uint64_t{1});
    }
    void slideshow() override { gameplay::pause_menu_frame(w_, &rt_.draw_list, nullptr, rt_.trace); }
    void hud_feed_sync() override {}
    // The request byte is cleared by being read, so a request is taken once. Just the value 1
    // counts: a 2 is cleared as well but gives false.
    bool take_freeze_request() override { return std::exchange(play_.freeze_request, uint8_t{0}) == 1; }
    bool take_card_dialog_request() override {
        saves::MemcardSlot& slot = saves::memcard_slot();
        // The request is read and cleared under the slot's lock, so one set by another holder of
        // the lock falls before or after this and is not lost between the two steps. A slot
        // without a state has no request.
        const std::lock_guard<std::mutex> lock(slot.mutex);
        return slot.state && std::exchange(slot.state->dialog_request, uint8_t{0}) != 0;
    }
    void mode_freeze_init(int32_t kind, int32_t argument) override {
        // Without a pause run there is nowhere to keep a freeze screen, so the mode is left
        // unchanged too.
        if (!play_.pause) return;
        // The run receives the mode being left before the screen is opened; the driver's record
        // changes to the freeze mode afterwards.
        play_.pause->mode = mode_.mode;
        gameplay::mode_freeze_init(w_, play_, *play_.pause, kind, argument);
        mode_.mode = kMenuModeFreeze;
        // Opened after this run's work: the next run steps it.
        play_.pause->opened_this_step = false;
    }
    bool body_counts_run(uint8_t mode) override {
        // The answer depends on what the run did, so it has to be asked after the mode's body. In
        // mode 3 it is false when the pause menu ran and true when pause_frame returned early; the
        // freeze mode works the same way, mode 7 gives true, and an active front end gives false.
        if (front_end_) return false;
        return (mode == kMenuModePause && !pause_ran) || mode == kMenuModeSlideshow ||
               (mode == kMenuModeFreeze && !freeze_ran);
    }

private:
    platform::World& w_;
    MenuRt& rt_;
    gameplay::Play& play_;
    gameplay::MenuMode& mode_;
    uint8_t shown_before_;
    bool front_end_ = false;
};

}  // namespace

void menus_frame_system(platform::World& w) {
    MenuRt* rt = w.resource_bypass_change<MenuRt>();
    if (!rt) {
        // The route for a level whose menus were not set up: the pause menu's own frame system
        // takes over.
        gameplay::pause_menu_frame_system(w);
        return;
    }
    gameplay::Play* play = w.resource_bypass_change<gameplay::Play>();
    if (!play) return;
    static const std::optional<game::FreezeScreen> kNoFreezeScreen;
    // Taken before the driver runs, so a freeze screen opened or closed in this run shows in these
    // two values from the next run on. Without a screen they are 2 and 0.
    const MenuMode4Values freeze = menu_mode4_values(play->pause ? play->pause->freeze : kNoFreezeScreen);
    rt->mode4_state = freeze.state;
    rt->mode4_page = freeze.page;
    // Until the menus' set-up makes the record, the run reads mode 0 and
    // keeps nothing of it.
    gameplay::MenuMode* kept = w.resource_mut<gameplay::MenuMode>();
    gameplay::MenuMode none;
    gameplay::MenuMode& mode = kept ? *kept : none;
    const uint8_t before = mode.mode;
    // Has to be built before menus_frame_run, since the constructor records the mode that was
    // shown until now.
    MenusWorldHubs hubs(w, *rt, *play, mode);
    const MenusFrameExit exit = menus_frame_run(mode, *rt, play->tick(), hubs);
    // Back to the game: a menu that still holds the level's map state (a
    // freeze screen over it that went straight to the game) gives it back.
    if (mode.mode == kMenuModeGame && play->pause) gameplay::pause_map_back(*play, *play->pause);
    // And the sound the pause menu held goes on.
    if (before != kMenuModeGame && mode.mode == kMenuModeGame) audio_out::MenuAudioOut(w).resume_game_audio();
    // The counters below move just for a counted run. The map state and the sound above are
    // handled first because leaving the menu must give them back on an uncounted run too.
    if (exit != MenusFrameExit::Counted) return;
    // A run that began inside a menu did not redraw the ring, so the list left by the last watch
    // must not be shown.
    if (before != kMenuModeGame) rt->ring_list.clear();
    // The pause run's own counters follow a watch run, a pause run and a
    // freeze run.
    if (hubs.watch_ran && play->pause) gameplay::pause_watch_count(*play->pause);
    if ((hubs.freeze_ran || hubs.pause_ran) && play->pause) {
        // The time in the mode is copied from the driver's record, while the frame number is the
        // pause run's own count and goes up by one.
        play->pause->frames_in_mode = mode.frames_in_mode;
        play->pause->frame = game::strict_add(play->pause->frame, uint64_t{1});
    }
}

const formats::RgbaPicture* menu_handed_picture(const game::PauseMenu* menu, const game::menus::MenuHudImage& ref) {
    // Set -1 marks pictures that are handed in rather than found in the image files. The key must
    // also match the map page's present one, so a reference to an earlier map gets null. The menu
    // keeps ownership of the picture.
    if (menu == nullptr || ref.set != -1) return nullptr;
    const game::MapPageState& page = menu->map_page;
    return page.picture && ref.entry == game::map_picture_key(page) ? page.picture.get() : nullptr;
}

// The tag fills the upper half and the low 32 bits of the version the lower one: versions 5 and
// 0x100000005 both end in 5. Without the mask a large version would alter the tag bits.
uint64_t slide_picture_key(uint64_t version) { return uint64_t{kSlidePictureTag} << 32 | (version & 0xFFFFFFFFu); }

namespace {

// The slideshow's picture of this frame, none without a show or a picture.
const SlidePicture* menu_slide_picture(const gameplay::Play* play) {
    if (!play || !play->pause || !play->pause->slideshow) return nullptr;
    return play->pause->slideshow->picture.get();
}

// Whether a (set, index) key is resident in a slot.
bool menu_image_resident(const HudImages& images, HudImageKey key) {
    // A free slot may still carry the key of a picture it held before, so the key counts just for
    // an occupied one.
    for (const HudImageSlot& slot : images.slots)
        if (slot.occupied && slot.key == key) return true;
    return false;
}

}  // namespace

// Runs in Update, before the HUD is built. It first brings the primitives and the snapshot node up
// to date, then passes on a wanted capture, so its early returns near the end do not hold back the
// drawing.
void menu_snapshot_system(platform::World& w) {
    MenuRt* rt = w.resource_bypass_change<MenuRt>();
    const LevelData* level = w.resource<LevelData>();
    if (!rt || !level || !level->hud) return;
    MenuPrimInputs inputs;
    if (const HudScene* scene = w.resource<HudScene>()) {
        inputs.image_sizes = scene->image_sizes;
        inputs.fonts = scene->fonts;
    }
    // The HUD pictures of this frame: a new use stamp, and the map page's
    // picture handed in under its cache key.
    HudImages* images = w.resource_mut<HudImages>();
    platform::Images* assets = w.resource_bypass_change<platform::Images>();
    const gameplay::Play* play = w.resource<gameplay::Play>();
    const game::PauseMenu* menu = play && play->pause && play->pause->menu ? &*play->pause->menu : nullptr;
    if (images) images->stamp = game::wrapping_add(images->stamp, uint64_t{1});
    const SlidePicture* slide = menu_slide_picture(play);
    // Without the image cache or the image assets the lookup stays empty and no HUD pictures are
    // drawn. The lambda holds plain pointers into the world, which is sound because inputs does
    // not outlive this function.
    if (images && assets)
        inputs.lookup = [images, assets, menu, slide,
                         rt](const game::menus::MenuHudImage& ref) -> std::optional<uint64_t> {
            std::optional<size_t> slot;
            if (ref.set == -1 && ref.entry == kSlidePictureTag) {
                // The slideshow's picture, under a key of its version: a new
                // slide is uploaded, a shown one stays in its slot.
                if (!slide) return std::nullopt;
                const HudImageKey key{-1, slide_picture_key(slide->version)};
                // A picture already in a slot is asked for again without its pixels, which also
                // renews its use; the pixels are put together just for a version that is not
                // resident.
                if (menu_image_resident(*images, key)) {
                    slot = hud_images_get(*images, key, *assets);
                } else {
                    const formats::RgbaPicture picture{slide->bytes, slide->width, slide->height};
                    slot = hud_images_get(*images, key, *assets, &picture);
                }
            } else {
                const formats::RgbaPicture* handed = menu_handed_picture(menu, ref);
                // The front end's pictures are searched when the map page has no match. The loop
                // does not stop at a hit, so with two entries under one key the later one is used.
                if (!handed && ref.set == -1)
                    for (const auto& [key, picture] : rt->handed_pictures)
                        if (key == ref.entry && picture) handed = picture.get();
                slot = hud_images_get(*images, {ref.set, ref.entry}, *assets, handed);
            }
            return slot ? std::optional<uint64_t>(*slot) : std::nullopt;
        };
    // A copy, because Update can run several times between two menu runs and the record's lists
    // must still be there. The order of joining is the drawing order: the fade covers the menu,
    // and the ring and slideshow layers follow.
    game::menus::MenuDrawList items = rt->draw_list;
    items.insert(items.end(), rt->fade_layers.begin(), rt->fade_layers.end());
    items.insert(items.end(), rt->ring_list.begin(), rt->ring_list.end());
    items.insert(items.end(), rt->slideshow_layers.begin(), rt->slideshow_layers.end());
    MenuPrims prims = menu_prims_from_draw_list(items, inputs);
    // Mode 4 with an open screen of kind 3 hides the HUD and holds its tick; mode 4 with another
    // kind just holds it. Mode 5 does neither, and mode 7 does both.
    const uint8_t hide = menu_hides_game_hud(rt->mode, rt->mode4_state, rt->mode4_page) ? 1 : 0;
    const uint8_t freeze = menu_freezes_hud(rt->mode) ? 1 : 0;
    // Compared through read access first. The hook is fetched for writing just when something
    // differs, so an unchanged menu does not mark it as changed on each frame.
    if (const Hud2dHook* hook = w.resource<Hud2dHook>();
        hook && (hook->main != prims.main || hook->passes != prims.passes || hook->state != hide ||
                 hook->freeze != freeze)) {
        Hud2dHook& out = w.res_mut<Hud2dHook>();
        out.main = std::move(prims.main);
        out.passes = std::move(prims.passes);
        out.state = hide;
        out.freeze = freeze;
    }
    // The snapshot is shown when the menu draws it and a capture was taken.
    if (rt->snapshot_node) {
        const platform::Visibility v = prims.snapshot_shown && rt->snapshot_valid == 1 ? platform::Visibility::Visible
                                                                                        : platform::Visibility::Hidden;
        if (const platform::Visibility* now = w.get<platform::Visibility>(*rt->snapshot_node); now && *now != v)
            *w.get_mut<platform::Visibility>(*rt->snapshot_node) = v;
    }
    if (rt->snapshot_wanted == 0) return;
    // Cleared before a target is looked for, so a request that fails below is dropped with its
    // message and not tried again on the next frame.
    rt->snapshot_wanted = 0;
    // The world camera's target; without one, the primary window.
    std::optional<platform::RenderTarget> target;
    // The first fly camera that has a camera component gives the target; later ones are passed
    // over because target is already set.
    for (const platform::Entity e : w.entities_with<FlyCam>())
        if (const platform::Camera* cam = w.get<platform::Camera>(e); cam && !target) target = cam->target;
    if (!target) target = platform::RenderTarget::window();
    if (target->is_window() && !w.resource<platform::PrimaryWindow>()) {
        menu_say(stderr, "menus: the main camera has no render target: no snapshot\n");
        return;
    }
    w.res_mut<SnapshotRequest>() = SnapshotRequest{true, *target, rt->snapshot_image};
    // Set after the node's visibility was decided above, so the snapshot can appear on the next
    // run at the earliest and not within the frame that is being captured.
    rt->snapshot_valid = 1;
}

platform::FrameCopy menu_snapshot_copy(const SnapshotRequest& request, const SnapshotPipeline& darken) {
    return {request.target, request.image, darken.program.shader, darken.program.defines};
}

// Turns the request into work for the renderer. The darkened copy into the snapshot image comes
// first; a frame that was drawn for the window then needs a second program to bring the picture to
// the window.
void menu_snapshot_extract_system(platform::World& w) {
    const SnapshotRequest* request = w.resource<SnapshotRequest>();
    if (!request || !request->wanted) return;
    const SnapshotPipelines* pipelines = w.resource<SnapshotPipelines>();
    if (!pipelines || !w.resource<platform::FrameCopies>()) return;
    const platform::FrameCopyProgramsBuilt* built = w.resource<platform::FrameCopyProgramsBuilt>();
    // The window's format is the starting value and also stays in force for an image target that
    // is not among the images. The format decides whether the sRGB variant of the pipeline is
    // used.
    platform::ImageFormat source_format = platform::kWindowPictureFormat;
    if (!request->target.is_window())
        if (const platform::Images* images = w.resource<platform::Images>())
            if (const platform::Image* image = images->get(request->target.image)) source_format = image->format;
    const uint8_t source_srgb = snapshot_format_is_srgb(source_format) ? uint8_t{1} : uint8_t{0};
    platform::FrameCopies& copies = w.res_mut<platform::FrameCopies>();
    if (const SnapshotPipeline* darken = snapshot_pipeline_get(
            *pipelines, built, {SnapshotKind::Darken, source_srgb, platform::ImageFormat::Rgba8})) {
        copies.copies.push_back(menu_snapshot_copy(*request, *darken));
        // Tells the report system to look at the results; without it a copy that failed would go
        // unmentioned.
        w.res_mut<MenuSnapshotPending>().pending = true;
    } else {
        menu_say(stderr, "menus: the snapshot pipeline is not compiled yet: no snapshot\n");
    }
    // A camera that draws into an image is finished here, as the window's picture is not its
    // source.
    if (!request->target.is_window() || !w.resource<platform::PrimaryWindow>()) return;
    const platform::ImageFormat window_format = platform::kWindowPictureFormat;
    const uint8_t window_srgb = snapshot_format_is_srgb(window_format) ? uint8_t{1} : uint8_t{0};
    if (const SnapshotPipeline* copy =
            snapshot_pipeline_get(*pipelines, built, {SnapshotKind::WindowCopy, window_srgb, window_format})) {
        copies.present = copy->program;
        w.res_mut<MenuSnapshotPending>().pending = true;
    } else {
        // Without the copy program the window's picture is held back for this frame, and the
        // message says why.
        copies.withhold = true;
        menu_say(stderr, std::string(kWindowCopyMissing));
    }
}

std::optional<std::string> menu_snapshot_failure(platform::FrameCopyOutcome outcome) {
    // There is no default case, so a compiler that checks enum switches can point out an outcome
    // added later. The return after the switch covers values outside the listed ones.
    switch (outcome) {
        case platform::FrameCopyOutcome::Done: return std::nullopt;
        case platform::FrameCopyOutcome::NoSource:
            return "menus: the main target has no output attachment this frame: no snapshot\n";
        case platform::FrameCopyOutcome::NoDestination:
            return "menus: the snapshot texture is not on the GPU: no snapshot\n";
        case platform::FrameCopyOutcome::NoProgram:
            return "menus: the snapshot pipeline is not compiled yet: no snapshot\n";
    }
    return std::nullopt;
}

void menu_snapshot_report_system(platform::World& w) {
    MenuSnapshotPending* pending = w.resource_bypass_change<MenuSnapshotPending>();
    if (!pending || !pending->pending) return;
    // Cleared before the results are examined, so a capture is reported at most once, even if its
    // results are absent.
    pending->pending = false;
    const platform::FrameCopyResults* results = w.resource<platform::FrameCopyResults>();
    const platform::RenderStats* stats = w.resource<platform::RenderStats>();
    // Results of another frame say nothing about this capture and are ignored.
    if (!results || !stats || results->frame != stats->frames) return;
    for (const platform::FrameCopyOutcome outcome : results->outcomes)
        if (auto line = menu_snapshot_failure(outcome)) menu_say(stderr, *line);
    if (results->present == platform::FrameCopyOutcome::NoProgram) menu_say(stderr, std::string(kWindowCopyMissing));
}

int32_t map_trace_mode(const gameplay::MenuMode* mode) {
    if (!mode) return 0;
    // Modes 0 to 7 are passed through and a larger byte becomes -1: 7 stays 7 and 9 gives -1. No
    // record reads as mode 0.
    return mode->mode < 8 ? int32_t{mode->mode} : -1;
}

void map_trace_system(platform::World& w) {
    // Read once, on the first run, so a later change of the variable has no effect. The last state
    // below is also static and carries over from level to level, so an unchanged state is not
    // reported again after a switch.
    static const bool on = env_counts_as("QZ_MAP_TRACE", "1");
    static std::optional<MapTraceState> last;
    if (!on) return;
    const gameplay::Play* play = w.resource<gameplay::Play>();
    if (!play) return;
    const gameplay::MenuMode* mode = w.resource<gameplay::MenuMode>();
    MapTraceState now;
    now.level_map = gameplay::pause_level_map(*play).map_file.has_value();
    now.menu_map = false;  // the menu's map layer is not drawn yet
    now.mode = map_trace_mode(mode);
    // The game state keeps no game mode word yet: it reads 0.
    if (auto line = map_trace_line(last, now, mode ? mode->frame : 0, play->tick(), 0)) menu_say(stdout, *line);
}

void MenuPlugin::build(platform::App& app) {
    using platform::make_system;
    namespace schedule = platform::schedule;
    // Registered before the play-mode test, so unloading clears up in both cases. The layer is
    // released first because that needs the handles in MenuRt, and the fresh request drops the
    // target and image of the level that is going.
    app.add_system(level_schedule::LevelUnload, make_system("menu_unload_system", [](platform::World& w) {
        if (const MenuRt* rt = w.resource<MenuRt>()) menu_layer_release(w, *rt);
        w.remove_resource<MenuRt>();
        w.insert_resource(SnapshotRequest{});
    }));
    install_level_pause_run(app.world());
    gameplay::play_trace_readers(app.world()).menu = [](const gameplay::Play& play) {
        return gameplay::pause_trace_text(play.pause.get());
    };
    // Without play mode the menu's systems and resources are not installed; the unload step, the
    // pause run and the trace reader above still are.
    if (!play_mode_enabled()) return;
    app.insert_resource(MenuSetupRun{});
    app.insert_resource(SnapshotRequest{});
    // Ends last frame's request in First, so one capture leads to one copy. The flag alone is
    // lowered, and just when it is up, which avoids a needless change mark.
    app.add_system(schedule::First, make_system("menu_snapshot_clear_system", [](platform::World& w) {
        if (auto* request = w.resource_bypass_change<SnapshotRequest>(); request && request->wanted)
            w.res_mut<SnapshotRequest>().wanted = false;
    }));
    // Placed after the level start where that system exists, so the play state made there is found
    // in the same frame.
    app.add_system(schedule::PreUpdate, make_system("menus_setup_system", menus_setup_system)
                                            .after_if_present(gameplay::kLevelStartSystem));
    // The menus run after the game tick of the same fixed step, so they see its pad, its requests
    // and a menu it has just opened.
    app.add_system(schedule::FixedUpdate, make_system(kMenusFrameSystem, menus_frame_system)
                                              .in_set(gameplay::MenuFrameSet)
                                              .after(gameplay::GameTick));
    // The primitives have to be in the hook before the HUD is built, or the menus would be drawn a
    // frame late.
    app.add_system(schedule::Update, make_system(kMenuSnapshotSystem, menu_snapshot_system)
                                         .in_set(kMenuPrimsSet)
                                         .before_if_present(kHudBuildSet));
    app.add_system(schedule::Update,
                   make_system("map_trace_system", map_trace_system).after(kMenuSnapshotSystem));
    app.insert_resource(platform::FrameCopies{});
    app.insert_resource(MenuSnapshotPending{});
    app.add_system(schedule::Startup, make_system("menu_snapshot_pipeline_init", menu_snapshot_pipeline_init));
    app.add_system(schedule::Last, make_system(kWindowFrameSystem, window_frame_system));
    app.add_system(schedule::Last, make_system("menu_snapshot_extract_system", menu_snapshot_extract_system)
                                       .after(kWindowFrameSystem));
    app.add_system(platform::schedule::Render,
                   make_system("menu_snapshot_report_system", menu_snapshot_report_system));
    // Placed before visibility is propagated, so that showing or hiding the layer takes effect in
    // the same frame.
    app.add_system(schedule::PostUpdate,
                   make_system(kMenuLayerSystem, menu_layer_system)
                       .in_set(screen_canvas::kResizeTargets)
                       .before(platform::visibility_set::Propagate));
}

}  // namespace qz::engine::menu_render
