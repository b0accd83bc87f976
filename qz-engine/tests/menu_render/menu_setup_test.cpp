#include "qz_build_paths.hpp"
#include "qz-engine/src/menu_render/menu_setup.hpp"

#include <gtest/gtest.h>

#include <span>

#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/menu_render/card_slot.hpp"
#include "qz-engine/src/menu_render/freeze.hpp"
#include "qz-engine/src/menu_render/menu_prims.hpp"
#include "qz-engine/src/menu_render/slideshow.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "platform/src/renderer.hpp"
#include "platform/src/visibility.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/hud_render/hud_2d_hook.hpp"
#include "qz-engine/src/hud_images/hud_images.hpp"
#include "qz-engine/src/hud_render/hud_prims.hpp"
#include "qz-game/src/menus/pause/map_page/map_page.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/tests/support/menu_hooks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"
#include "qz-game/src/memcard/state_task.hpp"
#include "qz-game/src/menus/freeze/freeze_draw.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::engine::menu_render {
namespace {

namespace fs = std::filesystem;
using formats::testing::TextEntry;

std::vector<uint8_t> all_text_block(uint32_t id, const std::string& text) {
    const TextEntry entries[] = {{id, 0, text}};
    return formats::testing::text_block_bytes(entries);
}

// The file: one offset per language, then the blocks.
std::vector<uint8_t> all_text_file(const std::vector<std::vector<uint8_t>>& blocks) {
    std::vector<uint8_t> out(4 * blocks.size());
    for (size_t k = 0; k < blocks.size(); ++k) {
        formats::store_le32(out.data() + 4 * k, static_cast<uint32_t>(out.size()));
        out.insert(out.end(), blocks[k].begin(), blocks[k].end());
    }
    return out;
}

void write_all_text(const fs::path& data, const std::vector<uint8_t>& bytes) {
    fs::create_directories(data / "global");
    test_support::write_file(data / "global/all_text.bin", std::string(bytes.begin(), bytes.end()));
}

std::string first_text(const std::vector<formats::TextMessage>& messages) {
    if (messages.empty()) return "(empty)";
    return std::string(messages[0].text.begin(), messages[0].text.end()) + "/" + std::to_string(messages[0].id);
}

TEST(MenuAllText, EachLanguageReadsItsOwnBlockAndEveryFailureIsAnEmptyTable) {
    const std::vector<uint8_t> two = all_text_file({all_text_block(7, "Hello"), all_text_block(8, "Bonjour")});
    std::vector<uint8_t> past_end = two;
    formats::store_le32(past_end.data() + 4, static_cast<uint32_t>(past_end.size() + 1));
    std::vector<uint8_t> at_end = two;
    formats::store_le32(at_end.data() + 4, static_cast<uint32_t>(at_end.size()));
    const std::vector<uint8_t> bare = all_text_block(9, "Hi");  // 27 bytes: shorter than language 7's offset
    std::vector<uint8_t> broken_wad = formats::wad_pack(two);
    broken_wad.resize(broken_wad.size() / 2);
    struct Case {
        const char* label;
        std::optional<std::vector<uint8_t>> file;
        uint32_t language;
        std::string want;
    };
    const Case cases[] = {
        {"language 0", two, 0, "Hello/7"},
        {"language 1", two, 1, "Bonjour/8"},
        {"packed", formats::wad_pack(two), 1, "Bonjour/8"},
        {"a packed file that does not unpack", broken_wad, 0, "(empty)"},
        {"offset past the end", past_end, 1, "(empty)"},
        {"offset at the end", at_end, 1, "(empty)"},
        {"a file too short for the offset reads from 0", bare, 7, "Hi/9"},
        {"a block that does not parse", std::vector<uint8_t>{4, 0, 0, 0, 0xff, 0xff}, 0, "(empty)"},
        {"no file", std::nullopt, 0, "(empty)"},
    };
    for (const Case& c : cases) {
        const fs::path data = test_support::fresh_dir(std::string("all-text-") + c.label);
        if (c.file) write_all_text(data, *c.file);
        EXPECT_EQ(first_text(load_all_text(data, c.language)), c.want) << c.label;
    }
}

TEST(MenuFrontEnd, TheSwitchDecidesAndOtherwiseTheStartLevel) {
    struct Case {
        bool second_game;
        std::optional<std::string> frontend;
        bool level_set;
        bool want;
    };
    const Case cases[] = {
        {false, std::nullopt, false, true}, {false, std::nullopt, true, false}, {false, " 1 ", true, true},
        {false, "0", false, false},         {false, "01", false, true},         {false, "yes", true, false},
        {true, "1", false, false},          {true, std::nullopt, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(front_end_start_check_from(c.second_game, c.frontend, c.level_set), c.want)
            << c.second_game << " " << c.frontend.value_or("(unset)") << " " << c.level_set;
}

TEST(MenuSetup, ItemPairsTakeTheValueAtZeroAndTheIdAtSix) {
    formats::BootTables tables;
    tables.item_records[0].bytes[0] = 0x34;
    tables.item_records[0].bytes[1] = 0x12;
    tables.item_records[0].bytes[6] = 0xFE;
    tables.item_records[0].bytes[7] = 0xFF;
    tables.item_records[36].bytes[1] = 0x80;
    tables.item_records[36].bytes[6] = 0x05;
    const std::vector<int32_t> pairs = menu_item_pairs(tables);
    ASSERT_EQ(pairs.size(), 37u);
    EXPECT_EQ(static_cast<uint32_t>(pairs[0]), 0xFFFE1234u);
    EXPECT_EQ(pairs[1], 0);
    EXPECT_EQ(static_cast<uint32_t>(pairs[36]), 0x00058000u);
}

// The item definitions the menu keeps: 37 records of 76 bytes read at the
// boot tables' address, or none when the tables are missing or the bytes of
// the last record are not all in the section.
TEST(MenuSetup, TheMenuKeepsTheItemDefinitionsOnlyWhenAllTheirBytesAreRead) {
    constexpr uint32_t kAt = 0x1B5100;
    struct Case {
        const char* label;
        bool tables;
        uint32_t section_start;
        size_t section_size;
        bool kept;
    };
    const Case cases[] = {
        {"every byte in one section", true, kAt, 2812, true},
        {"a section starting before them", true, kAt - 16, 2828, true},
        {"one byte short", true, kAt, 2811, false},
        {"starting one byte late", true, kAt + 1, 2812, false},
        {"no item tables", false, kAt, 2812, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        formats::OverlayImage image;
        formats::OverlaySection section;
        section.address = c.section_start;
        section.word = 1;
        for (size_t k = 0; k < c.section_size; ++k) section.data.push_back(static_cast<uint8_t>(c.section_start + k));
        image.overlay.sections.push_back(std::move(section));
        std::optional<formats::BootTables> tables;
        if (c.tables) {
            tables.emplace();
            tables->item_definition_address = kAt;
        }
        const auto kept = menu_item_definitions(image, tables);
        ASSERT_EQ(kept != nullptr, c.kept);
        if (!kept) continue;
        ASSERT_EQ(kept->size(), 37u);
        // Record 36's first word and its halves at +56 and +68 from their own bytes.
        const uint32_t r36 = kAt + 36 * 76;
        const auto byte = [](uint32_t a) { return uint32_t{static_cast<uint8_t>(a)}; };
        EXPECT_EQ(kept->back().words[0], byte(r36) | byte(r36 + 1) << 8 | byte(r36 + 2) << 16 | byte(r36 + 3) << 24);
        EXPECT_EQ(static_cast<uint16_t>(kept->back().half56), byte(r36 + 56) | byte(r36 + 57) << 8);
        EXPECT_EQ(kept->back().half68, byte(r36 + 68) | byte(r36 + 69) << 8);
    }
}

// Each icon's masks are its first frame's texture sides: the exponents'
// shift taken modulo 32; an icon whose frame is negative or past the frame
// table, or a frame whose texture is past the texture table, has none.
TEST(MenuSetup, EachIconKeepsTheMasksOfItsFirstFramesTexture) {
    formats::HudBanks banks;
    auto texture = [](uint8_t w, uint8_t h) {
        formats::Record8 t;
        t.bytes[6] = w;
        t.bytes[7] = h;
        return t;
    };
    banks.textures = {texture(4, 5), texture(31, 33), texture(0, 10)};
    auto frame = [](int16_t t) {
        formats::Record4 f;
        f.bytes[2] = uint8_t(t);
        f.bytes[3] = uint8_t(uint16_t(t) >> 8);
        return f;
    };
    banks.frames = {frame(0), frame(1), frame(2), frame(3), frame(-1)};
    struct Case {
        int16_t first;
        std::array<uint32_t, 2> masks;
    };
    const Case cases[] = {{0, {16, 32}},      {1, {0x80000000u, 2}}, {2, {1, 1024}}, {3, {0, 0}},
                          {4, {0, 0}},        {5, {0, 0}},           {-1, {0, 0}},   {-32768, {0, 0}}};
    for (const Case& c : cases) {
        formats::Record8 icon;
        icon.bytes[4] = uint8_t(c.first);
        icon.bytes[5] = uint8_t(uint16_t(c.first) >> 8);
        banks.icons.push_back(icon);
    }
    const auto masks = menu_icon_masks(game::hud_data_new(banks, {}, {}));
    ASSERT_EQ(masks.size(), std::size(cases));
    for (size_t k = 0; k < masks.size(); ++k) EXPECT_EQ(masks[k], cases[k].masks) << "first frame " << cases[k].first;
}

TEST(MenuSetup, TheSummaryLineNamesWhatIsReady) {
    game::PauseMenu menu;
    menu.page_map[1] = {};
    menu.page_map[2] = {};
    menu.widget_map[3] = {};
    EXPECT_EQ(menu_summary_line(game::QuickSelectTables{}, &menu),
              "menus: quick select ready (neighbour table 8), page menu ready (2 pages, 1 widgets); QZ_MENU_TRACE=1 "
              "logs events\n");
    EXPECT_EQ(menu_summary_line(std::nullopt, nullptr),
              "menus: quick select missing (neighbour table 0), page menu missing (0 pages, 0 widgets); "
              "QZ_MENU_TRACE=1 logs events\n");
}

TEST(MenuMapTrace, ALineWhenTheStateFirstBecomesKnownAndOnEveryChange) {
    std::optional<MapTraceState> last;
    struct Step {
        MapTraceState now;
        const char* want;  // null: nothing printed
    };
    const Step steps[] = {
        {{true, false, 0}, "map trace: frame 5 tick 9: map state in the level, mode 0, game mode 0\n"},
        {{true, false, 0}, nullptr},
        {{true, false, 3}, "map trace: frame 5 tick 9: map state in the level, mode 3, game mode 0\n"},
        {{true, true, 3}, "map trace: frame 5 tick 9: map state in both, mode 3, game mode 0\n"},
        {{false, true, 3}, "map trace: frame 5 tick 9: map state in the menu, mode 3, game mode 0\n"},
        {{false, false, -1},
         "map trace: frame 5 tick 9: map state LOST (neither the level nor the menu has it), mode -1, game mode 0\n"},
        {{false, false, -1}, nullptr},
    };
    for (const Step& s : steps) {
        const std::optional<std::string> line = map_trace_line(last, s.now, 5, 9, 0);
        if (s.want) {
            EXPECT_EQ(line, std::optional<std::string>(s.want));
        } else {
            EXPECT_EQ(line, std::nullopt) << "no change, no line";
        }
    }
}

// The trace's mode: the record's modes 0 to 7 as they are, any other byte
// -1, and 0 while there is no record.
TEST(MenuMapTrace, TheModeIsTheRecordsUpToSevenElseMinusOne) {
    struct Row {
        std::optional<uint8_t> mode;  // none: no record
        int32_t want;
    };
    const Row rows[] = {{std::nullopt, 0}, {0, 0}, {3, 3}, {7, 7}, {8, -1}, {255, -1}};
    for (const Row& r : rows) {
        gameplay::MenuMode record;
        if (r.mode) record.mode = *r.mode;
        EXPECT_EQ(map_trace_mode(r.mode ? &record : nullptr), r.want) << (r.mode ? int(*r.mode) : -2);
    }
}

// The frame driver over a pause menu that Start opened: nothing until the
// snapshot request step has taken the capture, then the menu runs with the
// mode byte 3 and a fresh draw list every tick; closed, the watch runs once
// per game tick.
TEST(MenusFrame, AnOpenedMenuWaitsForTheCaptureOfTheFrameBeforeIt) {
    platform::World w;
    MenuRt menus;
    menus.context = game::HudData{};  // without a start state the saves pages are the run's stand-in
    w.insert_resource(std::move(menus));
    w.insert_resource(SnapshotRequest{});
    w.insert_resource(platform::PrimaryWindow{});
    LevelData level;
    level.hud = HudLevelData{};
    w.insert_resource(std::move(level));
    gameplay::Play play;
    play.pause = std::make_shared<gameplay::PauseRun>();
    play.pause->menu = game::PauseMenu{};
    play.pause->frames_in_mode = 100;
    play.game.tick.pad.pressed = 0x0800;
    testing::internal::CaptureStdout();
    gameplay::pause_watch_after_tick(w, play);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("enter mode 3"), std::string::npos);
    std::shared_ptr<gameplay::PauseRun> run = play.pause;
    ASSERT_EQ(run->mode, 3);
    EXPECT_EQ(w.resource<gameplay::MenuMode>()->mode, 3);
    EXPECT_EQ(w.resource<MenuRt>()->snapshot_wanted, 1);
    EXPECT_EQ(w.resource<MenuRt>()->snapshot_valid, 0);
    w.insert_resource(std::move(play));
    // Items left from an earlier tick.
    w.res_mut<MenuRt>().draw_list.assign(1000, game::MenuDrawItem{});

    const uint64_t opened_at = run->frame;
    for (int step = 0; step < 2; ++step) {
        menus_frame_system(w);
        EXPECT_EQ(w.resource<MenuRt>()->mode, 0) << "step " << step << ": nothing at all";
        EXPECT_EQ(w.resource<MenuRt>()->draw_list.size(), 1000u);
        EXPECT_EQ(run->frame, opened_at);
    }
    menu_snapshot_system(w);
    EXPECT_EQ(w.resource<MenuRt>()->snapshot_wanted, 0);
    EXPECT_TRUE(w.resource<SnapshotRequest>()->wanted) << "the capture of this frame";

    menus_frame_system(w);
    EXPECT_EQ(w.resource<MenuRt>()->mode, 3);
    const size_t drawn = w.resource<MenuRt>()->draw_list.size();
    EXPECT_GT(drawn, 0u) << "the menu's own items";
    EXPECT_LT(drawn, 1000u) << "emptied at the start of the tick";
    EXPECT_EQ(run->frame, opened_at + 1) << "the menu ran in the first tick after the capture";
    EXPECT_EQ(w.resource<gameplay::Play>()->menu_step, 1);

    menus_frame_system(w);
    EXPECT_EQ(run->frame, opened_at + 2);
    EXPECT_LT(w.resource<MenuRt>()->draw_list.size(), 2 * drawn);
    // A closed menu: the mode byte follows in the next game tick, not before.
    run->mode = 0;
    w.res_mut<gameplay::MenuMode>().mode = 0;
    menus_frame_system(w);
    EXPECT_EQ(w.resource<MenuRt>()->mode, 3) << "mode 0 waits for the game tick";
    w.res_mut<gameplay::Play>().game.tick.frame += 1;
    menus_frame_system(w);
    EXPECT_EQ(w.resource<MenuRt>()->mode, 0);
    EXPECT_EQ(run->frame, opened_at + 3) << "the watch's run over the new tick, no menu run";
    EXPECT_EQ(run->mode, 0) << "the watch opened nothing";
    // A second fixed step of the same tick: no watch run, nothing counted.
    const uint64_t menus_frame = w.resource<gameplay::MenuMode>()->frame;
    menus_frame_system(w);
    EXPECT_EQ(run->frame, opened_at + 3);
    EXPECT_EQ(w.resource<gameplay::MenuMode>()->frame, menus_frame);
}

// The watch over the running game is the driver's mode-0 work, after the
// game tick: Start over a cut scene (mode 2) opens nothing and the driver
// counts the run; in mode 0 the same Start opens the pause menu in the
// driver's first run after a new game tick, the run counted once, and the
// next fixed step waits for the snapshot. Without the menus' run-time state the driver does nothing.
TEST(MenusFrame, TheWatchRunsAsTheGameModesWorkAfterTheTick) {
    platform::World w;
    gameplay::Play play;
    play.pause = std::make_shared<gameplay::PauseRun>();
    play.pause->menu = game::PauseMenu{};
    play.pause->frames_in_mode = 100;
    play.game.tick.pad.pressed = 0x0800;
    play.game.tick.frame = 40;
    std::shared_ptr<gameplay::PauseRun> run = play.pause;
    w.insert_resource(std::move(play));
    w.insert_resource(gameplay::MenuMode{.frame = 7, .mode = 2, .previous_mode = 2});
    menus_frame_system(w);
    EXPECT_EQ(run->mode, 0) << "no menu rt: no run";
    EXPECT_EQ(w.resource<gameplay::MenuMode>()->frame, 7u);

    w.insert_resource(MenuRt{});
    testing::internal::CaptureStdout();
    menus_frame_system(w);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(run->mode, 0) << "no watch over a cut scene";
    EXPECT_EQ(w.resource<gameplay::MenuMode>()->frame, 8u) << "the driver counts the cut scene's runs";
    EXPECT_EQ(w.resource<gameplay::MenuMode>()->frames_in_mode, 1u);

    // The scene over in the same tick: mode 0 waits for the next game tick.
    w.res_mut<gameplay::MenuMode>().mode = 0;
    menus_frame_system(w);
    EXPECT_EQ(run->mode, 0);
    EXPECT_EQ(w.resource<gameplay::MenuMode>()->frame, 8u);
    w.res_mut<gameplay::Play>().game.tick.frame = 41;
    testing::internal::CaptureStdout();
    menus_frame_system(w);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "menus: frame 0: enter mode 3, kind 0 (game tick frozen at 41)\n");
    EXPECT_EQ(run->mode, 3);
    EXPECT_FALSE(run->opened_this_step) << "opened by this run's work: the next run steps it";
    const gameplay::MenuMode after = *w.resource<gameplay::MenuMode>();
    EXPECT_EQ(after.mode, 3);
    EXPECT_EQ(after.previous_mode, 0);
    EXPECT_EQ(after.frames_in_mode, 0u);
    EXPECT_EQ(after.frame, 9u) << "counted once";
    EXPECT_EQ(run->frame, 1u) << "the pause run's own count follows";
    EXPECT_EQ(w.resource<MenuRt>()->snapshot_wanted, 1);
    // The next fixed step waits for the snapshot of the frame, counting nothing.
    menus_frame_system(w);
    EXPECT_EQ(w.resource<gameplay::MenuMode>()->frame, 9u);
    EXPECT_EQ(run->frame, 1u);
}

// The freeze mode in the program: a screen opened in this step's tick waits
// for the next step; then each run draws the darkening into the menus'
// layers and counts itself, and the script's Cross closes the quit prompt
// into the game.
TEST(MenusFrame, TheFreezeModeDrawsIntoTheMenuLayersAndCountsItsRuns) {
    store_card_record(std::nullopt);  // no card: the prompt steps on a fresh card state
    platform::World w;
    w.insert_resource(MenuRt{});
    gameplay::Play play;
    play.pause = std::make_shared<gameplay::PauseRun>();
    play.pause->mode = 4;
    play.pause->freeze = freeze_record_for(play, game::freeze_kind::kQuit, 0, 3);
    play.pause->opened_this_step = true;
    std::shared_ptr<gameplay::PauseRun> run = play.pause;
    w.insert_resource(std::move(play));
    w.insert_resource(gameplay::MenuMode{.frame = 20, .mode = 4, .previous_mode = 4});
    // Cross in the second run (the script read at the menus frame 21).
    w.insert_resource(gameplay::PadScript{std::vector<gameplay::PadScriptStep>{
        {21, 21, gameplay::PadScriptStep::Buttons, 0x0040, 0}}});
    const auto dims = [&w] {
        std::vector<int32_t> out;
        for (const game::MenuDrawItem& item : w.resource<MenuRt>()->draw_list)
            out.push_back(std::get<game::menus::menu_draw::Dim>(item).alpha);
        return out;
    };

    menus_frame_system(w);
    EXPECT_EQ(w.resource<gameplay::MenuMode>()->frame, 20u) << "opened in this step: no run";
    EXPECT_FALSE(run->opened_this_step);
    EXPECT_EQ(w.resource<gameplay::Play>()->menu_step, 0);
    EXPECT_TRUE(dims().empty());

    for (uint64_t frame = 21; frame <= 22; ++frame) {
        menus_frame_system(w);
        EXPECT_EQ(dims(), (std::vector<int32_t>{kFreezeDimAlpha})) << frame;
        EXPECT_EQ(w.resource<MenuRt>()->mode, 4) << frame;
        EXPECT_EQ(w.resource<gameplay::Play>()->menu_step, 1) << frame;
        EXPECT_EQ(w.resource<gameplay::MenuMode>()->frame, frame);
        EXPECT_EQ(w.resource<gameplay::MenuMode>()->previous_mode, 4);
        EXPECT_EQ(run->frame, frame - 20) << "the pause run's own count follows";
        if (frame == 21) {
            EXPECT_EQ(w.resource<gameplay::MenuMode>()->frames_in_mode, 1u);
        }
    }
    EXPECT_EQ(w.resource<gameplay::MenuMode>()->frames_in_mode, 0u) << "the second run left the mode";
    EXPECT_EQ(w.resource<gameplay::MenuMode>()->mode, 0);
    EXPECT_EQ(run->mode, 0);
    EXPECT_FALSE(run->freeze);
}

// With the menus' texts the freeze mode's run draws the screen itself after
// the darkening: the layers hold the screen's own items for the frame, on a
// fresh card state with the slot empty (the quit prompt's box and question,
// the card dialog's empty dialog).
TEST(MenusFrame, TheFreezeModeDrawsTheScreenAfterTheDarkening) {
    store_card_record(std::nullopt);
    for (const int32_t kind : {game::freeze_kind::kQuit, game::freeze_kind::kCardDialog}) {
        SCOPED_TRACE(kind);
        platform::World w;
        MenuRt rt;
        rt.menu_context.emplace();
        w.insert_resource(std::move(rt));
        gameplay::Play play;
        play.pause = std::make_shared<gameplay::PauseRun>();
        play.pause->mode = 4;
        play.pause->frame = 6;
        play.pause->freeze = freeze_record_for(play, kind, 0, 0);
        std::shared_ptr<gameplay::PauseRun> run = play.pause;
        w.insert_resource(std::move(play));
        w.insert_resource(gameplay::MenuMode{.frame = 20, .mode = 4, .previous_mode = 4});

        menus_frame_system(w);
        ASSERT_TRUE(run->freeze) << "still up";
        const game::FreezeScreen drawn = freeze_record_drawn(w.res<gameplay::Play>(), *run->freeze);
        game::menus::MenuDrawList want;
        game::freeze_menu_step(drawn, game::menus::MenuContext{}, game::memcard::memcard_state_new(), 6, want);
        ASSERT_GE(want.size(), 2u) << "a box and its text";
        const game::MenuDrawList& layers = w.resource<MenuRt>()->draw_list;
        ASSERT_EQ(layers.size(), want.size() + 1);
        EXPECT_EQ(std::get<game::menus::menu_draw::Dim>(layers[0]).alpha, kFreezeDimAlpha);
        EXPECT_EQ(game::menus::MenuDrawList(layers.begin() + 1, layers.end()), want);
    }
}

// The game's freeze request at the end of a run opens the race-quit prompt
// over the mode of that run; the screen runs from the very next run, and a
// request is not taken while the freeze mode lasts.
TEST(MenusFrame, TheGamesFreezeRequestOpensKindZeroForTheNextRun) {
    store_card_record(std::nullopt);
    platform::World w;
    test_support::install_menu_hooks(w);
    w.insert_resource(MenuRt{});
    gameplay::Play play;
    play.pause = std::make_shared<gameplay::PauseRun>();
    play.freeze_request = 1;
    play.game.tick.frame = 9;
    std::shared_ptr<gameplay::PauseRun> run = play.pause;
    w.insert_resource(std::move(play));
    w.insert_resource(gameplay::MenuMode{});

    testing::internal::CaptureStdout();
    menus_frame_system(w);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "interact: vendor joint lists 0, popup joint lists 0\n"
              "menus: frame 0: mode_freezeInit(0, 0x0) from mode 0\n");
    EXPECT_EQ(w.resource<gameplay::Play>()->freeze_request, 0);
    EXPECT_EQ(w.resource<gameplay::MenuMode>()->mode, 4);
    ASSERT_TRUE(run->freeze);
    EXPECT_EQ(run->freeze->kind, game::freeze_kind::kRaceQuit);
    EXPECT_EQ(run->freeze->return_mode, 0);
    EXPECT_FALSE(run->opened_this_step) << "opened after the run's work";

    w.res_mut<gameplay::Play>().freeze_request = 1;
    menus_frame_system(w);
    EXPECT_FALSE(w.resource<MenuRt>()->draw_list.empty()) << "the prompt ran at once";
    EXPECT_EQ(w.resource<gameplay::Play>()->freeze_request, 1) << "left for a run outside the freeze mode";
}

// The menu's items reach the 2D layer each frame, the HUD hidden and held
// while the pause menu runs; the hook is left alone without HUD data.
TEST(MenuSnapshot, TheMenusItemsGoToTheLayerAndTheModeHidesAndHoldsTheHud) {
    for (const bool hud : {true, false}) {
        platform::World w;
        MenuRt menus;
        menus.mode = 3;
        menus.draw_list = {game::menus::menu_draw::Panel{100, 50, 200, 100, 0x80101010},
                           game::menus::menu_draw::FilledRect{1, 1, 11, 11, 0x80FFFFFF},
                           game::menus::menu_draw::Snapshot{}, game::menus::menu_draw::ResetClip{},
                           game::menus::menu_draw::Dim{64}};
        menus.snapshot_wanted = 1;
        w.insert_resource(std::move(menus));
        w.insert_resource(SnapshotRequest{});
        w.insert_resource(platform::PrimaryWindow{});
        w.insert_resource(Hud2dHook{});
        LevelData level;
        if (hud) level.hud = HudLevelData{};
        w.insert_resource(std::move(level));
        menu_snapshot_system(w);
        const Hud2dHook& hook = *w.resource<Hud2dHook>();
        if (!hud) {
            EXPECT_TRUE(hook.main.empty());
            EXPECT_EQ(hook.state, 0);
            EXPECT_FALSE(w.resource<SnapshotRequest>()->wanted) << "the request waits";
            continue;
        }
        ASSERT_EQ(hook.main.size(), 3u);
        EXPECT_EQ(hook.main[1].corners, (HudCorners{{{100, 50}, {110, 50}, {100, 60}, {110, 60}}}));
        EXPECT_EQ(hook.main[1].scissor, (std::array<int32_t, 4>{100, 299, 50, 149}));
        EXPECT_EQ(hook.main[2].colour, 0x40000000u);
        EXPECT_EQ(hook.state, 1);
        EXPECT_EQ(hook.freeze, 1);
        EXPECT_TRUE(w.resource<SnapshotRequest>()->wanted);
        // A still menu writes nothing (no mesh is built again).
        w.end_system();
        menu_snapshot_system(w);
        EXPECT_FALSE(w.resource_changed<Hud2dHook>());
        // Only the items change: the layer follows them.
        w.res_mut<MenuRt>().draw_list.pop_back();
        menu_snapshot_system(w);
        EXPECT_EQ(w.resource<Hud2dHook>()->main.size(), 2u);
        // Back in the game: the layer empties and the HUD runs again.
        w.res_mut<MenuRt>().mode = 0;
        w.res_mut<MenuRt>().draw_list.clear();
        menu_snapshot_system(w);
        EXPECT_TRUE(w.resource<Hud2dHook>()->main.empty());
        EXPECT_EQ(w.resource<Hud2dHook>()->state, 0);
        EXPECT_EQ(w.resource<Hud2dHook>()->freeze, 0);
        // A mode that only holds the HUD.
        w.res_mut<MenuRt>().mode = 1;
        menu_snapshot_system(w);
        EXPECT_EQ(w.resource<Hud2dHook>()->state, 0);
        EXPECT_EQ(w.resource<Hud2dHook>()->freeze, 1);
    }
}

// The snapshot node shows only while the menu draws the snapshot and a
// capture was taken; it is written every frame.
TEST(MenuSnapshot, TheSnapshotNodeShowsWhenDrawnAndValid) {
    struct Case {
        bool drawn;
        uint8_t valid;
        std::optional<platform::Visibility> start;  // none: the node has no visibility
        std::optional<platform::Visibility> want;
    };
    using platform::Visibility;
    const Case cases[] = {{true, 1, Visibility::Hidden, Visibility::Visible},
                          {true, 0, Visibility::Visible, Visibility::Hidden},
                          {false, 1, Visibility::Visible, Visibility::Hidden},
                          {false, 0, Visibility::Visible, Visibility::Hidden},
                          {true, 1, std::nullopt, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.drawn) + " " + std::to_string(c.valid) + " " + std::to_string(c.start.has_value()));
        platform::World w;
        const platform::Entity node = w.spawn();
        if (c.start) w.insert(node, *c.start);
        MenuRt menus;
        menus.mode = 3;
        menus.snapshot_valid = c.valid;
        menus.snapshot_node = node;
        if (c.drawn) menus.draw_list = {game::menus::menu_draw::Snapshot{}};
        w.insert_resource(std::move(menus));
        w.insert_resource(SnapshotRequest{});
        w.insert_resource(Hud2dHook{});
        LevelData level;
        level.hud = HudLevelData{};
        w.insert_resource(std::move(level));
        menu_snapshot_system(w);
        const Visibility* now = w.get<Visibility>(node);
        EXPECT_EQ(now ? std::optional(*now) : std::nullopt, c.want);
    }
}

// The snapshot's request, the 2D layer's hook, a level with HUD data and a
// pause run on the map page (generation 7) with a 4 x 2 picture of 0xAB
// bytes; the picture's key is returned.
uint64_t add_map_page_run(platform::World& w) {
    w.insert_resource(SnapshotRequest{});
    w.insert_resource(Hud2dHook{});
    LevelData level;
    level.hud = HudLevelData{};
    w.insert_resource(std::move(level));
    gameplay::Play play;
    play.pause = std::make_shared<gameplay::PauseRun>();
    play.pause->menu = game::PauseMenu{};
    game::MapPageState& page = play.pause->menu->map_page;
    page.generation = 7;
    page.picture = std::make_shared<const formats::RgbaPicture>(
        formats::RgbaPicture{std::vector<uint8_t>(4 * 2 * 4, 0xAB), 4, 2});
    const uint64_t key = game::map_picture_key(page);
    w.insert_resource(std::move(play));
    return key;
}

// The menu's HUD pictures: each frame advances the use stamp; the map
// page's picture is handed in under its cache key and placed in a slot,
// a key naming no picture draws nothing, and a rebuilt picture (a new key)
// takes a slot of its own.
TEST(MenuSnapshot, TheMapPagesPictureIsHandedToTheHudImagesUnderItsKey) {
    platform::World w;
    platform::Images assets;
    platform::Image atlas;
    atlas.width = kHudAtlasWidth;
    atlas.height = 4 + 1024;
    atlas.pixels.assign(size_t{atlas.width} * atlas.height * 4, 0);
    HudImages images;
    images.atlas = assets.add(std::move(atlas));
    images.base_row = 4;
    images.stamp = 5;
    const platform::ImageHandle atlas_handle = images.atlas;
    w.insert_resource(std::move(assets));
    w.insert_resource(std::move(images));
    const uint64_t key = add_map_page_run(w);
    const game::menus::menu_draw::HudImageQuad quad{{-1, key}, {}, {}, 0x80808080, 0, 1};
    game::menus::menu_draw::HudImageQuad stray = quad;
    stray.image.entry = key + 1;
    MenuRt menus;
    menus.mode = 3;
    menus.draw_list = {quad, stray};
    w.insert_resource(std::move(menus));

    menu_snapshot_system(w);
    const HudImages& placed = *w.resource<HudImages>();
    EXPECT_EQ(placed.stamp, 6u);
    EXPECT_EQ(placed.slots[0], (HudImageSlot{true, {-1, key}, 4, 2, 6}));
    EXPECT_FALSE(placed.slots[1].occupied) << "the stray key has no picture";
    EXPECT_EQ(w.resource<platform::Images>()->get(atlas_handle)->pixels[size_t{4} * 4096], 0xAB);
    const Hud2dHook& hook = *w.resource<Hud2dHook>();
    ASSERT_EQ(hook.main.size(), 1u);
    EXPECT_EQ(hook.main[0].kind, static_cast<uint64_t>(HudPrimKind::FixedSlot));
    EXPECT_EQ(hook.main[0].index, 0u);

    menu_snapshot_system(w);
    EXPECT_EQ(w.resource<HudImages>()->stamp, 7u);
    EXPECT_EQ(w.resource<HudImages>()->slots[0].last_used, 7u) << "kept, not uploaded again";
    EXPECT_EQ(w.resource<HudImages>()->uploads, 1u);

    game::MapPageState& next = w.res_mut<gameplay::Play>().pause->menu->map_page;
    next.generation = 8;
    w.res_mut<MenuRt>().draw_list = {
        game::menus::menu_draw::HudImageQuad{{-1, game::map_picture_key(next)}, {}, {}, 0x80808080, 0, 1}};
    menu_snapshot_system(w);
    EXPECT_EQ(w.resource<HudImages>()->slots[1].key, (HudImageKey{-1, game::map_picture_key(next)}));
    EXPECT_EQ(w.resource<Hud2dHook>()->main.at(0).index, 1u);
}

// The slideshow's layers of the frame are drawn after the menu's and the
// ring's items; its picture is handed in under a key of its version, so a
// shown slide stays in its slot and each new version is uploaded to a slot
// of its own. Without a show the picture draws nothing.
TEST(MenuSnapshot, TheSlideshowsLayersAreDrawnAndEachNewSlideIsUploaded) {
    platform::World w;
    platform::Images assets;
    platform::Image atlas;
    atlas.width = kHudAtlasWidth;
    atlas.height = 4 + 1024;
    atlas.pixels.assign(size_t{atlas.width} * atlas.height * 4, 0);
    HudImages images;
    images.atlas = assets.add(std::move(atlas));
    images.base_row = 4;
    const platform::ImageHandle atlas_handle = images.atlas;
    w.insert_resource(std::move(assets));
    w.insert_resource(std::move(images));
    w.insert_resource(SnapshotRequest{});
    w.insert_resource(Hud2dHook{});
    LevelData level;
    level.hud = HudLevelData{};
    w.insert_resource(std::move(level));
    const auto slide = [](uint8_t fill, uint64_t version) {
        SlidePicture p;
        p.bytes.assign(kSlidePictureBytes, fill);
        p.version = version;
        return std::make_shared<const SlidePicture>(std::move(p));
    };
    gameplay::Play play;
    play.pause = std::make_shared<gameplay::PauseRun>();
    play.pause->slideshow = std::make_shared<SlideshowState>();
    play.pause->slideshow->picture = slide(0x5A, 1);
    w.insert_resource(std::move(play));
    MenuRt menus;
    menus.mode = 7;
    menus.draw_list = {game::menus::menu_draw::FilledRect{1, 1, 11, 11, 0x80FFFFFF}};
    menus.slideshow_layers = {
        game::menus::menu_draw::HudImageRect{{-1, kSlidePictureTag}, 0, 0, 512, 416, 0, 0, 512, 416, 0x80808080},
        game::menus::menu_draw::FilledRect{1, 1, 513, 417, 0x40000000}};
    w.insert_resource(std::move(menus));
    const auto atlas_byte = [&](size_t slot) {
        const auto [x, y] = hud_image_slot_origin(*w.resource<HudImages>(), slot);
        return w.resource<platform::Images>()->get(atlas_handle)->pixels.at((size_t{y} * kHudAtlasWidth + x) * 4);
    };

    menu_snapshot_system(w);
    const HudImages& placed = *w.resource<HudImages>();
    EXPECT_EQ(placed.slots[0].key, (HudImageKey{-1, slide_picture_key(1)}));
    EXPECT_EQ(placed.slots[0].width, kSlidePictureWidth);
    EXPECT_EQ(placed.slots[0].height, kSlidePictureHeight);
    EXPECT_EQ(atlas_byte(0), 0x5A);
    {
        const Hud2dHook& hook = *w.resource<Hud2dHook>();
        ASSERT_EQ(hook.main.size(), 3u) << "the menu's rectangle, the picture, the cover";
        EXPECT_EQ(hook.main[0].colour, 0x80FFFFFFu);
        EXPECT_EQ(hook.main[1].kind, static_cast<uint64_t>(HudPrimKind::FixedSlot));
        EXPECT_EQ(hook.main[1].index, 0u);
        EXPECT_EQ(hook.main[1].corners, (HudCorners{{{0, 0}, {512, 0}, {0, 416}, {512, 416}}}));
        EXPECT_EQ(hook.main[2].colour, 0x40000000u);
        EXPECT_EQ(hook.state, 1) << "the slideshow hides the game's HUD";
    }

    menu_snapshot_system(w);
    EXPECT_EQ(w.resource<HudImages>()->uploads, 1u) << "the shown slide stays";

    w.res_mut<gameplay::Play>().pause->slideshow->picture = slide(0xC3, 2);
    menu_snapshot_system(w);
    EXPECT_EQ(w.resource<HudImages>()->uploads, 2u);
    EXPECT_EQ(w.resource<HudImages>()->slots[1].key, (HudImageKey{-1, slide_picture_key(2)}));
    EXPECT_EQ(atlas_byte(1), 0xC3);
    EXPECT_EQ(atlas_byte(0), 0x5A) << "the old slide's slot is left for the least-used rule";
    EXPECT_EQ(w.resource<Hud2dHook>()->main.at(1).index, 1u);

    w.res_mut<gameplay::Play>().pause->slideshow.reset();
    menu_snapshot_system(w);
    EXPECT_EQ(w.resource<HudImages>()->uploads, 2u);
    const Hud2dHook& hook = *w.resource<Hud2dHook>();
    ASSERT_EQ(hook.main.size(), 2u) << "no picture without a show";
    EXPECT_NE(hook.main[1].kind, static_cast<uint64_t>(HudPrimKind::FixedSlot));
}

// The HUD pictures are looked up only with both the slots and the image
// store: with either one missing the frame still draws, nothing is placed
// and no picture is read.
TEST(MenuSnapshot, WithoutTheImageStoreOrTheSlotsNoPictureIsLookedUp) {
    for (const bool with_slots : {true, false}) {
        SCOPED_TRACE(with_slots);
        platform::World w;
        if (with_slots) {
            HudImages images;
            images.stamp = 5;
            w.insert_resource(std::move(images));
        } else {
            w.insert_resource(platform::Images{});
        }
        const uint64_t key = add_map_page_run(w);
        MenuRt menus;
        menus.mode = 3;
        menus.draw_list = {game::menus::menu_draw::HudImageQuad{{-1, key}, {}, {}, 0x80808080, 0, 1}};
        w.insert_resource(std::move(menus));
        menu_snapshot_system(w);
        if (with_slots) {
            EXPECT_EQ(w.resource<HudImages>()->stamp, 6u);
            EXPECT_FALSE(w.resource<HudImages>()->slots[0].occupied);
            EXPECT_EQ(w.resource<HudImages>()->uploads, 0u);
        }
        const Hud2dHook& hook = *w.resource<Hud2dHook>();
        for (const auto& prim : hook.main) EXPECT_NE(prim.kind, static_cast<uint64_t>(HudPrimKind::FixedSlot));
    }
}

// Each tick the frame driver keeps the open freeze screen's tag and kind
// for mode 4, as the tick began.
TEST(MenusFrame, TheFreezeScreenOfTheRunGivesTheMode4Values) {
    for (const bool open : {false, true}) {
        platform::World w;
        MenuRt menus;
        menus.mode = 4;
        menus.mode4_state = 0;
        menus.mode4_page = 9;
        w.insert_resource(std::move(menus));
        w.insert_resource(gameplay::MenuMode{.mode = 4});
        gameplay::Play play;
        play.pause = std::make_shared<gameplay::PauseRun>();
        if (open) {
            play.pause->freeze.emplace();
            play.pause->freeze->kind = game::freeze_kind::kCardDialog;
        }
        w.insert_resource(std::move(play));
        testing::internal::CaptureStdout();
        menus_frame_system(w);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(w.resource<MenuRt>()->mode4_state, open ? 1 : 2);
        EXPECT_EQ(w.resource<MenuRt>()->mode4_page, open ? 3u : 0u);
    }
}

// The request step: the world camera's target (a window without one), the
// snapshot image, the valid flag; with no window to name, a line and no
// request. Last hands the request to the renderer as a darkened copy, and
// the copies that failed are told after the frame.
TEST(MenuSnapshot, TheRequestNamesTheWorldCamerasTargetAndBecomesADarkenedCopy) {
    enum class Camera { FlyCamOnImage, FlyCamWithoutCamera, None };
    struct Case {
        Camera camera;
        bool window;
        bool requested;
    };
    const Case cases[] = {
        {Camera::FlyCamOnImage, false, true},
        {Camera::FlyCamOnImage, true, true},
        {Camera::FlyCamWithoutCamera, true, true},
        {Camera::None, true, true},
        {Camera::None, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.camera) * 2 + int(c.window));
        platform::World w;
        const platform::ImageHandle frame{41}, snapshot{42};
        MenuRt menus;
        menus.snapshot_wanted = 1;
        menus.snapshot_image = snapshot;
        w.insert_resource(std::move(menus));
        w.insert_resource(SnapshotRequest{});
        w.insert_resource(platform::FrameCopies{});
        w.insert_resource(MenuSnapshotPending{});
        if (c.window) w.insert_resource(platform::PrimaryWindow{});
        menu_snapshot_pipeline_init(w);
        window_frame_system(w);
        LevelData level;
        level.hud = HudLevelData{};
        w.insert_resource(std::move(level));
        if (c.camera != Camera::None) {
            const platform::Entity other = w.spawn();
            w.insert(other, platform::Camera{});  // a camera that is not the world's
            const platform::Entity e = w.spawn();
            w.insert(e, FlyCam{});
            if (c.camera == Camera::FlyCamOnImage) {
                platform::Camera cam;
                cam.target = platform::RenderTarget::to_image(frame);
                w.insert(e, cam);
            }
        }
        testing::internal::CaptureStderr();
        menu_snapshot_system(w);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(w.resource<MenuRt>()->snapshot_wanted, 0);
        const SnapshotRequest& request = *w.resource<SnapshotRequest>();
        EXPECT_EQ(request.wanted, c.requested);
        EXPECT_EQ(w.resource<MenuRt>()->snapshot_valid, c.requested ? 1 : 0);
        if (!c.requested) {
            EXPECT_EQ(said, "menus: the main camera has no render target: no snapshot\n");
            menu_snapshot_extract_system(w);
            EXPECT_TRUE(w.resource<platform::FrameCopies>()->copies.empty());
            continue;
        }
        EXPECT_EQ(said, "");
        const platform::RenderTarget want = c.camera == Camera::FlyCamOnImage ? platform::RenderTarget::to_image(frame)
                                                                              : platform::RenderTarget::window();
        EXPECT_EQ(request.target, want);
        EXPECT_EQ(request.image, snapshot);
        menu_snapshot_extract_system(w);
        const auto& copies = w.resource<platform::FrameCopies>()->copies;
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0].source, want);
        EXPECT_EQ(copies[0].destination, snapshot);
        EXPECT_EQ(copies[0].shader, "menu_snapshot");
        EXPECT_EQ(copies[0].defines, (std::vector<std::string>{"DARKEN=48"}));
        // A captured window picture reaches the window through the window copy.
        const platform::FrameCopies& handed = *w.resource<platform::FrameCopies>();
        if (want.is_window()) {
            EXPECT_EQ(handed.present, (platform::FrameCopyProgram{"menu_snapshot", {"DARKEN=48", "COPY"}}));
        } else {
            EXPECT_FALSE(handed.present);
        }
        EXPECT_FALSE(handed.withhold);
        EXPECT_TRUE(w.resource<MenuSnapshotPending>()->pending);
    }
}

// A pipeline whose program failed: no darkened copy, or the window is not
// given this frame; each says so. Before start-up nothing is handed over.
TEST(MenuSnapshot, AFailedPipelineIsToldAndItsStepLeftOut) {
    struct Case {
        const char* what;
        bool started;
        bool darken_fails, copy_fails;
        size_t copies;
        bool present, withhold, pending;
        std::string said;
    };
    const std::string no_darken = "menus: the snapshot pipeline is not compiled yet: no snapshot\n";
    const std::string no_copy = std::string(kWindowCopyMissing);
    const Case cases[] = {
        {"before start-up", false, false, false, 0, false, false, false, ""},
        {"both built", true, false, false, 1, true, false, true, ""},
        {"darken failed", true, true, false, 0, true, false, true, no_darken},
        {"window copy failed", true, false, true, 1, false, true, true, no_copy},
        {"both failed", true, true, true, 0, false, true, false, no_darken + no_copy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::World w;
        w.insert_resource(platform::FrameCopies{});
        w.insert_resource(MenuSnapshotPending{});
        w.insert_resource(platform::PrimaryWindow{});
        w.insert_resource(SnapshotRequest{true, platform::RenderTarget::window(), platform::ImageHandle{42}});
        if (c.started) menu_snapshot_pipeline_init(w);
        window_frame_system(w);
        platform::FrameCopyProgramsBuilt built;
        for (const platform::FrameCopyProgram& program : w.resource<platform::FrameCopies>()->prepare) {
            const bool copy = program.defines.back() == "COPY";
            built.programs.emplace_back(program, !(copy ? c.copy_fails : c.darken_fails));
        }
        w.insert_resource(std::move(built));
        testing::internal::CaptureStderr();
        menu_snapshot_extract_system(w);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        const platform::FrameCopies& frame = *w.resource<platform::FrameCopies>();
        EXPECT_EQ(frame.copies.size(), c.copies);
        EXPECT_EQ(frame.present.has_value(), c.present);
        EXPECT_EQ(frame.withhold, c.withhold);
        EXPECT_EQ(w.resource<MenuSnapshotPending>()->pending, c.pending);
    }
}

// The request's source image decides the darken key: an image in a format
// read back as written takes the plain darken.
TEST(MenuSnapshot, AnImageSourceTakesTheDarkenOfItsFormatAndNoWindowCopy) {
    for (const platform::ImageFormat format : {platform::ImageFormat::Rgba8, platform::ImageFormat::Rgba16Float}) {
        platform::World w;
        w.insert_resource(platform::FrameCopies{});
        w.insert_resource(MenuSnapshotPending{});
        w.insert_resource(platform::PrimaryWindow{});
        w.insert_resource(platform::Images{});
        platform::Image frame = platform::Image::target(8, 8);
        frame.format = format;
        const platform::ImageHandle source = w.resource_mut<platform::Images>()->add(frame);
        w.insert_resource(SnapshotRequest{true, platform::RenderTarget::to_image(source), platform::ImageHandle{42}});
        menu_snapshot_pipeline_init(w);
        window_frame_system(w);
        menu_snapshot_extract_system(w);
        const platform::FrameCopies& out = *w.resource<platform::FrameCopies>();
        ASSERT_EQ(out.copies.size(), 1u);
        EXPECT_EQ(out.copies[0].defines, (std::vector<std::string>{"DARKEN=48"}));
        EXPECT_FALSE(out.present);
        EXPECT_FALSE(out.withhold);
    }
}

TEST(MenuSnapshot, ACopyThatFailedIsToldAfterItsFrameOnly) {
    using platform::FrameCopyOutcome;
    const std::pair<FrameCopyOutcome, std::string> cases[] = {
        {FrameCopyOutcome::Done, ""},
        {FrameCopyOutcome::NoSource, "menus: the main target has no output attachment this frame: no snapshot\n"},
        {FrameCopyOutcome::NoDestination, "menus: the snapshot texture is not on the GPU: no snapshot\n"},
        {FrameCopyOutcome::NoProgram, "menus: the snapshot pipeline is not compiled yet: no snapshot\n"},
    };
    for (const auto& [outcome, line] : cases) {
        for (const bool this_frame : {true, false}) {
            platform::World w;
            w.insert_resource(MenuSnapshotPending{true});
            w.insert_resource(platform::RenderStats{7, 0, 0, 0, 0, 0});
            w.insert_resource(platform::FrameCopyResults{this_frame ? 7u : 6u, {outcome}, std::nullopt});
            testing::internal::CaptureStderr();
            menu_snapshot_report_system(w);
            menu_snapshot_report_system(w);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), this_frame ? line : "") << int(outcome);
            EXPECT_FALSE(w.resource<MenuSnapshotPending>()->pending);
        }
    }
    // The window copy's outcome: only a failed one is told, after the copies'.
    const std::pair<std::optional<FrameCopyOutcome>, std::string> presents[] = {
        {std::nullopt, ""},
        {FrameCopyOutcome::Done, ""},
        {FrameCopyOutcome::NoProgram, std::string(kWindowCopyMissing)},
    };
    for (const auto& [present, line] : presents) {
        platform::World w;
        w.insert_resource(MenuSnapshotPending{true});
        w.insert_resource(platform::RenderStats{7, 0, 0, 0, 0, 0});
        w.insert_resource(platform::FrameCopyResults{7, {FrameCopyOutcome::NoSource}, present});
        testing::internal::CaptureStderr();
        menu_snapshot_report_system(w);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "menus: the main target has no output attachment this frame: no snapshot\n" + line);
    }
}

}  // namespace
}  // namespace qz::engine::menu_render
