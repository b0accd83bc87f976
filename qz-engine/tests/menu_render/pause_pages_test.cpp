// The menu frame of the pause run hands the goal and map pages what they
// read: the menus' texts, the goals' progress from the start state and the
// engine's frame counter. A goal list on the open page is drawn with the
// level's texts, and not without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qz_build_paths.hpp"

#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/level_map.hpp"
#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/menu_render/menu_rt.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-game/src/menus/pause/dispatch.hpp"
#include "qz-game/src/menus/pause/frame/pause_frame.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/map_file_fakes.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"
#include "qz-game/tests/support/widget_overlay.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine::gameplay {
namespace {

constexpr uint32_t kPagesTestPage = 0x1B0000, kPagesTestGoals = 0x1B1000;

// A pause run in the menu mode on one page: a goal list (a planet selector
// drawn by the goal list routine) in slot 0 under an open frame box.
std::shared_ptr<PauseRun> pause_pages_run() {
    auto run = std::make_shared<PauseRun>();
    run->mode = 3;
    game::PauseMenu menu;
    game::PageEntry page;
    page.address = kPagesTestPage;
    page.slots[0] = kPagesTestGoals;
    menu.page_map[kPagesTestPage] = page;
    menu.widget_map[kPagesTestGoals] = game::test::widget_from_overlay({.update = 0x28FEC8, .draw = 0x293090});
    menu.current_page = kPagesTestPage;
    menu.menu_state = 2;
    menu.menu_open = 1;
    menu.frame = game::pause_frame_new(game::FrameModel{}, false);
    menu.frame->boxes.emplace();
    game::FrameBox& box = (*menu.frame->boxes)[0];
    box.anim.hold = 1;
    const auto f = [](float v) { return formats::Ps2Float::from_host(v); };
    box.corners[0] = {f(288), f(200), f(60), f(1)};
    box.corners[3] = {f(288), f(220), f(80), f(1)};
    run->menu = std::move(menu);
    return run;
}

std::vector<std::string> pause_pages_texts(const game::MenuDrawList& list) {
    std::vector<std::string> out;
    for (const game::MenuDrawItem& item : list)
        if (const auto* h = std::get_if<game::HudItem>(&item))
            if (const auto* t = std::get_if<game::hud_item::Text>(h)) out.emplace_back(t->text.begin(), t->text.end());
    return out;
}

TEST(PausePages, TheGoalListIsDrawnWithTheMenusTexts) {
    for (const bool texts : {true, false}) {
        SCOPED_TRACE(texts);
        platform::World w;
        w.insert_resource(StartState{});
        if (texts) {
            menu_render::MenuRt rt;
            rt.context = game::test::menu_fixture_data();
            w.insert_resource(std::move(rt));
        }
        Play play;
        const std::shared_ptr<PauseRun> run = pause_pages_run();
        play.pause = run;
        w.insert_resource(std::move(play));
        game::MenuDrawList list;
        pause_menu_frame(w, &list, nullptr, false);
        const game::PauseMenu& menu = *run->menu;
        // The goal list's heading (message 20313) is its first text.
        const std::vector<std::string> shown = pause_pages_texts(list);
        const game::HudText heading = game::port_menu_text(game::test::menu_fixture_data(), 20313);
        if (texts) {
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown[0], std::string(heading.begin(), heading.end()));
            EXPECT_FALSE(menu.unhandled_events.contains(game::kEventDraw));
        } else {
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(menu.unhandled_events.at(game::kEventDraw), 1u);
        }
    }
}

TEST(PausePages, ThePlanetChoiceWalksTheGameStatesUnlockedPlanets) {
    for (const bool unlocked : {true, false}) {
        SCOPED_TRACE(unlocked);
        platform::World w;
        w.insert_resource(StartState{});
        Play play;
        play.level = 1;
        if (unlocked) play.game.game.planet_flags = {0, 0, 0, 0, 0, 0, 1};
        w.insert_resource(game::PadFrame{.buttons = game::kPadR1});
        const std::shared_ptr<PauseRun> run = pause_pages_run();
        run->menu->page_map[kPagesTestPage].focus = kPagesTestGoals;
        run->menu->selection = 1;
        play.pause = run;
        w.insert_resource(std::move(play));
        pause_menu_frame(w, nullptr, nullptr, false);
        EXPECT_EQ(run->menu->selection, unlocked ? 6u : 1u);
        EXPECT_EQ(run->menu->planet, unlocked ? 6 : 1);
    }
}

// The map step's L1 and R1 walk the planets in the order the start state's
// progress opened them, not in planet order.
TEST(PausePages, TheMapStepWalksThePlanetsInTheOrderTheyWereOpened) {
    constexpr uint32_t kMapWidget = 0x1B2000;
    struct Row {
        std::array<int32_t, 4> opened;
        uint32_t selection;
        uint16_t button;
        uint32_t expected;
    };
    const Row rows[] = {
        {{3, 6, 2, 0}, 3, game::kPadR1, 6},  // the next opened, not planet 4
        {{3, 6, 2, 0}, 6, game::kPadL1, 3},
        {{3, 6, 2, 0}, 2, game::kPadR1, 2},  // the last opened
        {{3, 6, 0, 2}, 6, game::kPadR1, 6},  // the list ends at the first 0
        {{0, 0, 0, 0}, 3, game::kPadR1, 3},  // nothing opened
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.selection << " button " << row.button);
        platform::World w;
        StartState start;
        std::copy(row.opened.begin(), row.opened.end(), start.progress.planet_order.begin());
        w.insert_resource(std::move(start));
        Play play;
        play.level = 1;
        w.insert_resource(game::PadFrame{.buttons = row.button});
        const std::shared_ptr<PauseRun> run = pause_pages_run();
        game::PauseMenu& menu = *run->menu;
        menu.page_map[kPagesTestPage].slots[1] = kMapWidget;
        menu.page_map[kPagesTestPage].focus = kMapWidget;
        menu.widget_map[kMapWidget] = game::test::widget_from_overlay({.update = game::kMapPageUpdate});
        menu.selection = row.selection;
        play.pause = run;
        w.insert_resource(std::move(play));
        pause_menu_frame(w, nullptr, nullptr, false);
        EXPECT_EQ(run->menu->selection, row.expected);
    }
}

TEST(PausePages, TheMapPageShowsTheStartStatesFogOfTheSelectedPlanetFromTheDataFolder) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(QZ_TEST_TMP) / "pause-pages" / "map-files";
    fs::remove_all(root);
    const game::MapFileView file = game::test::map_page_file(2);
    test_support::put_file(root / "global" / "unknown_0820" / "024.bin", *file.bytes);  // planet 5's second map

    StartState start;
    start.progress.levels[5].state = 1;
    start.progress.levels[5].area_3002[0] = 0x02;  // the block form
    start.progress.levels[5].area_3002[1] = 0x0F;
    start.progress.levels[5].area_3002[700] = 0xF0;
    start.progress.misc_bytes_4[2] = 1;
    constexpr uint32_t kMapWidget = 0x1B2000;
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present);
        platform::World w;
        w.insert_resource(StartState(start));
        Play play;
        const std::shared_ptr<PauseRun> run = pause_pages_run();
        game::PauseMenu& menu = *run->menu;
        menu.page_map[kPagesTestPage].slots[1] = kMapWidget;
        menu.widget_map[kMapWidget] = game::test::widget_from_overlay({.update = game::kMapPageUpdate});
        menu.page_data.map_state.level = 1;
        menu.map_page.selected_planet = 5;
        run->map_files = std::make_shared<DataFolderMapFiles>(root);
        play.pause = run;
        w.insert_resource(std::move(play));
        testing::internal::CaptureStderr();
        if (!present) fs::remove(root / "global" / "unknown_0820" / "024.bin");
        pause_menu_frame(w, nullptr, nullptr, false);
        const std::string said = testing::internal::GetCapturedStderr();
        if (!present) {
            EXPECT_EQ(run->menu->map_page.shown_planet, game::kMapPageRebuild) << "no file: nothing shown";
            EXPECT_NE(said.find("menus: map file " + (root / "global" / "unknown_0820" / "024.bin").string()),
                      std::string::npos)
                << said;
            continue;
        }
        EXPECT_EQ(said, "");
        // The same page rebuilt on the game side from the start state's progress.
        game::PauseMenu model = *pause_pages_run()->menu;
        model.page_data.map_state.level = 1;
        model.map_page.selected_planet = 5;
        game::test::RecordingMapFiles one;
        one.files[24] = file;
        game::map_page_refresh(model, one, game::map_page_progress_from(start.progress));
        ASSERT_EQ(run->menu->map_page.shown_planet, 5);
        ASSERT_TRUE(run->menu->map_page.picture && model.map_page.picture);
        EXPECT_EQ(*run->menu->map_page.picture, *model.map_page.picture);
        // Without the planet's saved fog the class picture's fog shows instead.
        game::PauseMenu unseen = *pause_pages_run()->menu;
        unseen.map_page.selected_planet = 5;
        game::MapPageProgress none;
        none.second_map = 1;
        game::map_page_refresh(unseen, one, none);
        ASSERT_TRUE(unseen.map_page.picture);
        EXPECT_NE(*unseen.map_page.picture, *model.map_page.picture);
    }
}

// A text panel in slot 0 instead: its fixed text is drawn with the menus'
// texts and the global messages the set-up keeps beside them.
TEST(PausePages, TheTextPanelIsDrawnWithTheMenusTextsAndGlobalMessages) {
    for (const bool texts : {true, false}) {
        SCOPED_TRACE(texts);
        platform::World w;
        w.insert_resource(StartState{});
        if (texts) {
            menu_render::MenuRt rt;
            rt.context = game::test::menu_fixture_data();
            rt.global_text = {game::test::menu_message(20313, "From the global table")};
            rt.menu_context = game::menus::MenuContext{*rt.context, rt.global_text};
            w.insert_resource(std::move(rt));
        }
        Play play;
        const std::shared_ptr<PauseRun> run = pause_pages_run();
        game::WidgetEntry& panel = run->menu->widget_map[kPagesTestGoals];
        panel = {};
        panel.kind = 1;
        panel.on_draw = 0x28DD30;
        panel.payload[0] = 0x0004;  // a fixed text
        panel.payload[1] = 20313;
        panel.payload[4] = 0xFFFFFFFF;
        run->menu->alt_text_state = 2;
        play.pause = run;
        w.insert_resource(std::move(play));
        game::MenuDrawList list;
        pause_menu_frame(w, &list, nullptr, false);
        std::vector<std::string> shown;
        for (const game::MenuDrawItem& item : list)
            if (const auto* h = std::get_if<game::HudItem>(&item))
                if (const auto* c = std::get_if<game::hud_item::CaptionText>(h))
                    shown.emplace_back(c->text.begin(), c->text.end());
        if (texts) {
            // The box is too low for a line: the text scrolls, drawn twice twice.
            EXPECT_EQ(shown, std::vector<std::string>(4, "From the global table"));
            EXPECT_FALSE(run->menu->unhandled_events.contains(game::kEventDraw));
        } else {
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(run->menu->unhandled_events.at(game::kEventDraw), 1u);
        }
    }
}

}  // namespace
}  // namespace qz::engine::gameplay

namespace qz::engine::gameplay {
namespace {

// The pages' item bytes come from the game's progress mirrors, each from its
// own: a shorter mirror leaves the rest 0, a longer one is cut at the view's size.
TEST(PausePages, TheMenuViewTakesTheItemBytesFromTheProgressMirrors) {
    Play play;
    play.level = 4;
    game::GameState& g = play.game.game;
    g.owned_items = {1, 0, 1};
    g.gold_weapon_flags.assign(40, 0);
    g.gold_weapon_flags[39] = 1;
    g.story_flags.assign(32, 0);
    g.story_flags[31] = 1;
    g.level_bytes.assign(130, 0);
    g.level_bytes[127] = 5;
    g.level_bytes[128] = 9;
    const game::MenuGameView view = menu_game_view(play, nullptr);
    EXPECT_EQ(view.current_level, 4u);
    std::array<uint8_t, 37> owned{};
    owned[0] = owned[2] = 1;
    EXPECT_EQ(view.owned, owned);
    std::array<uint8_t, 40> upgraded{};
    upgraded[39] = 1;
    EXPECT_EQ(view.upgraded, upgraded);
    std::array<uint8_t, 32> skill{};
    skill[31] = 1;
    EXPECT_EQ(view.skill_points, skill);
    std::array<uint8_t, 128> flags{};
    flags[127] = 5;
    EXPECT_EQ(view.level_flags, flags);
    EXPECT_EQ(menu_game_view(Play{}, nullptr), game::MenuGameView{}) << "empty mirrors give zeros";
}

// The hero page's request: the four equipment words are what the hero has
// on (hand, feet, head, back, in that order), and the three model bytes say
// whether he owns the gadgets he wears on his model (35, 33 and 34, the
// order of the classes 407, 614 and 618); any non-zero owned byte counts,
// and a mirror too short for a gadget leaves its byte 0.
TEST(PausePages, TheMenuViewTakesTheHerosEquipmentAndHisWornGadgets) {
    struct Row {
        std::vector<uint8_t> owned;
        std::array<uint8_t, 3> flags;
    };
    const auto owning = [](size_t size, std::initializer_list<std::pair<size_t, uint8_t>> set) {
        std::vector<uint8_t> o(size, 0);
        for (const auto& [k, v] : set) o.at(k) = v;
        return o;
    };
    const Row rows[] = {
        {owning(37, {}), {0, 0, 0}},
        {owning(37, {{35, 1}}), {1, 0, 0}},
        {owning(37, {{33, 1}, {34, 1}}), {0, 1, 1}},
        {owning(37, {{34, 2}, {32, 1}, {36, 1}}), {0, 0, 1}},
        {owning(34, {{33, 1}}), {0, 1, 0}},
    };
    for (size_t k = 0; k < std::size(rows); ++k) {
        SCOPED_TRACE(k);
        Play play;
        play.game.game.owned_items = rows[k].owned;
        game::HeroRecord& hero = play.game.tick.hero;
        hero.current_item_id = 10 + uint32_t(k);
        hero.boots_item = 28;
        hero.head_item = 5;
        hero.pack_item = 3;
        const game::MenuGameView view = menu_game_view(play, nullptr);
        EXPECT_EQ(view.equipment, (std::array<uint32_t, 4>{10 + uint32_t(k), 28, 5, 3}));
        EXPECT_EQ(view.model_flags, rows[k].flags);
    }
}

// The menu frame reads the pad as the game does: with the level's mirror
// option on, the left stick pushed right is negated and gives the menus
// Left; with it off the menus see it as the player pushed it.
TEST(PausePages, TheMenuFrameReadsThePadWithTheLevelsMirrorOption) {
    for (const uint8_t mirror : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(int{mirror});
        platform::World w;
        w.insert_resource(StartState{});
        w.insert_resource(game::pad_frame_with_left_stick(game::PadFrame{}, 1.0f, 0.0f));
        Play play;
        play.game.tick.options.mirror = mirror;
        play.pause = pause_pages_run();
        w.insert_resource(std::move(play));
        pause_menu_frame(w, nullptr, nullptr, false);
        const game::PadState& pad = w.resource<Play>()->game.tick.pad;
        EXPECT_EQ(pad.buttons & (game::pad::kLeft | game::pad::kRight), mirror ? game::pad::kLeft : game::pad::kRight);
        EXPECT_EQ(pad.game_sticks[2].to_host() < 0.0f, mirror == 1) << pad.game_sticks[2].to_host();
        EXPECT_GT(pad.sticks[2].to_host(), 0.5f) << "as the player moved it";
    }
}

}  // namespace
}  // namespace qz::engine::gameplay
