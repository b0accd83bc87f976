// The level map's fog in the saves: the menu frame's hand-over gives the save
// page the fog's save form, the page's whole save carries it into the level's
// entry, and a level started from the loaded game has the fog it was saved
// with; the automatic save of a level change does the same in place.
#include "qz-engine/src/saves/save_glue.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-game/src/menus/pause/menu.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/game_state/save_sections.hpp"
#include "qz-game/src/menus/pause/saves/saves_pages.hpp"
#include "qz-game/tests/memcard/memcard_fixture.hpp"
#include "qz-game/tests/support/map_fixtures.hpp"
#include "qz-game/tests/support/pause_menu_fixture.hpp"

namespace qz::engine::saves {
namespace {

namespace mc = game::memcard;

constexpr uint32_t kFogPage = 0x1B7000, kFogList = 0x1B7100;
constexpr mc::ConsoleClock kFogClock = {0, 0x45, 0x30, 0x12, 0, 0x17, 0x08, 0x26};

// The slot of the process as the test found it, put back at the end.
struct FogSlotKept {
    std::optional<mc::MemcardState> kept;
    FogSlotKept() {
        std::lock_guard lock(memcard_slot().mutex);
        kept = std::move(memcard_slot().state);
        memcard_slot().state.reset();
    }
    ~FogSlotKept() {
        std::lock_guard lock(memcard_slot().mutex);
        memcard_slot().state = std::move(kept);
    }
    static void put(std::optional<mc::MemcardState> s) {
        std::lock_guard lock(memcard_slot().mutex);
        memcard_slot().state = std::move(s);
    }
    static std::optional<mc::MemcardState> take() {
        std::lock_guard lock(memcard_slot().mutex);
        return std::exchange(memcard_slot().state, std::nullopt);
    }
};

// A map whose top quarter (tiles 0 to 63, rows 0 to 127) is class 1 and the
// rest class 0, with pairs that take the bits of that quarter.
game::MapFileView fog_map_file() {
    game::test::MapFileSpec spec;
    for (uint32_t t = 0; t < 64; ++t) spec.tiles[t] = game::test::map_tile_bytes({{1, 256}, {1, 256}, {1, 256}, {1, 256}});
    spec.pairs = game::test::map_pairs_over_rows(0, 128);
    return game::test::synthetic_map_file(spec);
}

std::vector<uint8_t> fog_tables(uint32_t level) { return game::test::map_tables_block_for(level, {0, 8, 0, 8}); }

void fog_set(std::vector<uint8_t>& fog, uint32_t x, uint32_t y, bool on) {
    const uint32_t bit = y * game::kMapSide + x;
    if (on)
        fog[bit / 8] = static_cast<uint8_t>(fog[bit / 8] | 1u << (bit % 8));
    else
        fog[bit / 8] = static_cast<uint8_t>(fog[bit / 8] & ~(1u << (bit % 8)));
}

enum class FogShape { LevelStart, OneDisc, AllUncovered, Stripes, NoMap };

struct FogCase {
    const char* name;
    FogShape shape;
    int form;  // 1 run length, 2 blocks, 0 all zero
};

// The level's map as the hero left it.
game::MapState fog_shaped_map(uint32_t level, FogShape shape) {
    if (shape == FogShape::NoMap) return game::map_load(fog_tables(level), level, 0, std::nullopt, {});
    game::MapState m = game::map_load(fog_tables(level), level, 0, fog_map_file(), {});
    for (uint32_t y = 0; y < game::kMapSide; ++y)
        for (uint32_t x = 0; x < game::kMapSide; ++x) {
            const bool fogged = game::map_fog_bit(m.fog, x, y);
            switch (shape) {
                case FogShape::OneDisc: {
                    const int dx = int(x) - 300, dy = int(y) - 60;
                    if (dx * dx + dy * dy <= 20 * 20) fog_set(m.fog, x, y, false);
                    break;
                }
                case FogShape::AllUncovered: fog_set(m.fog, x, y, false); break;
                case FogShape::Stripes: fog_set(m.fog, x, y, fogged && (x / 8) % 2 == 1); break;
                default: break;
            }
        }
    return m;
}

// The fog of a level started again from `saved`, against the fog it was
// saved with; the block form's first two blocks carry its marker.
void fog_expect_same(const game::MapState& left, std::span<const uint8_t> saved, int form, const char* name) {
    const game::MapState again = game::map_load(fog_tables(left.level), left.level, 0, left.map_file, saved);
    size_t differ = 0;
    for (uint32_t y = 0; y < game::kMapSide; ++y)
        for (uint32_t x = 0; x < game::kMapSide; ++x) {
            if (form == 2 && y < 4 && x < 8) continue;
            differ += game::map_fog_bit(again.fog, x, y) != game::map_fog_bit(left.fog, x, y);
        }
    EXPECT_EQ(differ, 0u) << name;
}

// A pause menu on a page whose slot list is the save page's, its card
// ready and idle with every slot empty.
game::PauseMenu fog_save_page_menu() {
    game::PauseMenu menu;
    game::PageEntry page;
    page.focus = kFogList;
    menu.page_map[kFogPage] = page;
    game::WidgetEntry e;
    e.on_draw = game::kSlotListDraw;
    e.payload[game::kPayloadRect + 2] = 300;
    e.payload[game::kPayloadRect + 3] = 400;
    menu.widget_map[kFogList] = e;
    menu.current_page = kFogPage;
    return menu;
}

mc::MemcardState fog_ready_card() {
    mc::MemcardState c = mc::memcard_state_new();
    c.card_step = 1;
    c.task_state = 2;
    c.card_type = 2;
    for (auto& s : c.summaries) s.level = -1;
    return c;
}

TEST(SaveFog, TheSavePagesWholeSaveKeepsTheLevelsFogAndNothingElseMoves) {
    const FogCase cases[] = {
        {"the level start's fog", FogShape::LevelStart, 1},
        {"one disc uncovered", FogShape::OneDisc, 1},
        {"everything uncovered", FogShape::AllUncovered, 1},
        {"stripes of 8 pixels: too many runs, the block form", FogShape::Stripes, 2},
        {"no map: all zero", FogShape::NoMap, 0},
    };
    for (const FogCase& c : cases) {
        FogSlotKept guard;
        const game::StartState before = mc::test::card_game_with_progress(9);
        const uint32_t level = static_cast<uint32_t>(before.current_level);
        game::StartState game = before;
        game::MapState map = fog_shaped_map(level, c.shape);
        FogSlotKept::put(fog_ready_card());
        game::PauseMenu menu = fog_save_page_menu();
        game::SavesHubResult out;
        const bool taken = menu_card_hand_over(menu, map, kFogClock);
        ASSERT_TRUE(taken) << c.name;
        // Cross on slot 0 (empty): the save starts in the next frame.
        game::save_page_step(menu, kFogList, {0, game::kPadCross, 0}, game, out);
        game::save_page_step(menu, kFogList, {}, game, out);
        menu_card_hand_back(menu, taken);
        const std::optional<mc::MemcardState> card = FogSlotKept::take();
        ASSERT_TRUE(card) << c.name;
        ASSERT_EQ(card->task_request, mc::kRequestWholeSave) << c.name;
        ASSERT_FALSE(card->whole_save_bytes.empty()) << c.name;

        game::StartState loaded = mc::test::card_game_state();
        const auto& bytes = card->whole_save_bytes;
        ASSERT_TRUE(game::restore_save(loaded, formats::Bytes(bytes.data(), bytes.size())).ok()) << c.name;
        const auto& saved = loaded.levels[level].area_3002;
        const int form = saved[0] == 0 ? 0 : (saved[0] & 1) != 0 ? 1 : 2;
        EXPECT_EQ(form, c.form) << c.name;
        if (c.form == 0) {
            EXPECT_EQ(saved, (std::array<uint8_t, 2048>{})) << c.name;
        } else {
            fog_expect_same(map, saved, c.form, c.name);
        }
        // The rest of the save is the game's, stamped with the frame's clock.
        EXPECT_EQ(loaded.misc_bytes_4, kFogClock) << c.name;
        EXPECT_EQ(loaded.bolts, before.bolts) << c.name;
        EXPECT_EQ(loaded.current_level, before.current_level) << c.name;
        EXPECT_EQ(loaded.ammo, before.ammo) << c.name;
        EXPECT_EQ(loaded.interaction_records, before.interaction_records) << c.name;
        for (size_t l = 0; l < loaded.levels.size(); ++l) {
            if (l == level) continue;
            EXPECT_EQ(loaded.levels[l].area_3002, before.levels[l].area_3002) << c.name << " level " << l;
            EXPECT_EQ(loaded.levels[l].visited_mask, before.levels[l].visited_mask) << c.name << " level " << l;
        }
    }
}

TEST(SaveFog, TheHandOverLendsTheCardForOneFrameAndCopiesTheTemplateOnce) {
    FogSlotKept guard;
    game::MapState map = fog_shaped_map(3, FogShape::OneDisc);
    const auto bits = game::map_fog_encode(map);
    game::PauseMenu menu = fog_save_page_menu();
    // No state in the slot: the pages still get the frame's clock and bits.
    EXPECT_FALSE(menu_card_hand_over(menu, map, kFogClock));
    EXPECT_EQ(menu.saves_page.pages.frame_save_time, kFogClock);
    EXPECT_EQ(menu.saves_page.pages.map_bits, bits);
    EXPECT_FALSE(menu.saves_page.pages.template_copy);
    menu_card_hand_back(menu, false);
    EXPECT_FALSE(FogSlotKept::take()) << "nothing put into an empty slot";

    mc::MemcardState card = fog_ready_card();
    card.slot = 2;
    card.save_template = formats::SaveTemplate{{}, {}, {1, 2, 3}};
    FogSlotKept::put(card);
    ASSERT_TRUE(menu_card_hand_over(menu, map, kFogClock));
    EXPECT_EQ(menu.saves_page.card.slot, 2);
    EXPECT_EQ(menu.saves_page.pages.template_copy, (std::vector<uint8_t>{1, 2, 3}));
    {
        std::lock_guard lock(memcard_slot().mutex);
        EXPECT_FALSE(memcard_slot().state) << "the menu holds the card during its frame";
    }
    menu.saves_page.card.slot = 4;
    menu_card_hand_back(menu, true);
    EXPECT_EQ(menu.saves_page.card.slot, mc::memcard_state_new().slot) << "a card-less state left in the menu";
    std::optional<mc::MemcardState> back = FogSlotKept::take();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->slot, 4) << "the menu's changes go back into the slot";
    // A template copy the pages hold is kept.
    back->save_template = formats::SaveTemplate{{}, {}, {9}};
    FogSlotKept::put(std::move(back));
    ASSERT_TRUE(menu_card_hand_over(menu, map, kFogClock));
    EXPECT_EQ(menu.saves_page.pages.template_copy, (std::vector<uint8_t>{1, 2, 3}));
    menu_card_hand_back(menu, true);
}

TEST(SaveFog, TheAutomaticSaveCommitsTheFogAndWritesItInPlace) {
    FogSlotKept guard;
    testing::internal::CaptureStdout();
    // Without a card the fog goes into the level's entry all the same.
    gameplay::Play play;
    play.game.game.map_state = fog_shaped_map(3, FogShape::OneDisc);
    const auto bits = game::map_fog_encode(play.game.game.map_state);
    game::StartState game = mc::test::card_game_with_progress(2);
    const game::StartState before = game;
    EXPECT_EQ(queue_save_request(play, game, 0, -1), 0);
    EXPECT_EQ(game.levels[3].area_3002, bits);
    EXPECT_NE(game.misc_bytes_4, mc::ConsoleClock{}) << "stamped with the console clock";
    for (size_t l = 0; l < game.levels.size(); ++l) {
        if (l != 3) {
            EXPECT_EQ(game.levels[l].area_3002, before.levels[l].area_3002) << l;
        }
    }
    // A bound slot: the level's section is rewritten in place with it.
    mc::MemcardState card = fog_ready_card();
    card.slot = 1;
    card.autosave_arg = 0;
    card.bound = 1;
    FogSlotKept::put(card);
    play.game.game.map_state = fog_shaped_map(3, FogShape::AllUncovered);
    EXPECT_EQ(queue_save_request(play, game, 0, -1), 1);
    const std::optional<mc::MemcardState> queued = FogSlotKept::take();
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->task_request, mc::kRequestSaveInPlace);
    game::StartState loaded = mc::test::card_game_state();
    EXPECT_EQ(mc::load_save_section(loaded, 1, 3, queued->level_section_bytes), 0);
    fog_expect_same(play.game.game.map_state, loaded.levels[3].area_3002, 1, "in place");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "saves: memcard_Save(0, -1): queued\n");
}

// The whole way in the menu's frames: the level's pause menu with a save
// page's slot list on its main page, opened over the game; Cross in a
// frame of the open menu saves the game into slot 0 with the fog the hero
// left, through the card the slot lends the menu.
TEST(SaveFog, TheOpenPauseMenusSavePageWritesTheFogItFoundInPlay) {
    FogSlotKept guard;
    using game::testing::PauseGraph;
    platform::World w;
    gameplay::Play play;
    play.game.game.map_state = fog_shaped_map(3, FogShape::OneDisc);
    play.pause = std::make_shared<gameplay::PauseRun>();
    play.pause->menu = *game::pause_menu_new(game::testing::pause_fixture_image());
    game::PauseMenu& menu = *play.pause->menu;
    game::WidgetEntry e;
    e.kind = 10;
    e.address = kFogList;
    e.on_update = game::kSavePageStep;
    e.on_draw = game::kSlotListDraw;
    e.payload[game::kPayloadRect + 2] = 300;
    e.payload[game::kPayloadRect + 3] = 400;
    menu.widget_map[kFogList] = e;
    menu.page_map.at(PauseGraph::kMainPage).slots[5] = kFogList;
    play.game.game.flow_requests = {{9, 0, 0}};  // the level flow opens the pause menu
    testing::internal::CaptureStdout();
    gameplay::pause_watch_after_tick(w, play);
    ASSERT_EQ(play.pause->mode, 3);
    std::shared_ptr<gameplay::PauseRun> run = play.pause;
    w.insert_resource(std::move(play));
    StartState start;
    start.progress = mc::test::card_game_with_progress(4);
    w.insert_resource(std::move(start));
    FogSlotKept::put(fog_ready_card());
    for (int frame = 0; frame < 40; ++frame) {
        run->menu->page_map.at(PauseGraph::kMainPage).focus = kFogList;
        w.insert_resource(frame == 20 ? game::pad_frame_press(game::PadFrame{}, game::kPadCross) : game::PadFrame{});
        gameplay::pause_menu_frame_system(w);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(run->mode, 3) << "the menu stays open";
    const std::optional<mc::MemcardState> card = FogSlotKept::take();
    ASSERT_TRUE(card) << "back in the slot after the frame";
    ASSERT_EQ(card->task_request, mc::kRequestWholeSave);
    EXPECT_EQ(card->slot, 0);
    game::StartState loaded = mc::test::card_game_state();
    const auto& bytes = card->whole_save_bytes;
    ASSERT_TRUE(game::restore_save(loaded, formats::Bytes(bytes.data(), bytes.size())).ok());
    const gameplay::Play& after = *w.resource<gameplay::Play>();
    fog_expect_same(after.game.game.map_state, loaded.levels[3].area_3002, 1, "saved from the menu");
    EXPECT_EQ(w.resource<StartState>()->progress.levels[3].area_3002, loaded.levels[3].area_3002);
    EXPECT_EQ(loaded.bolts, w.resource<StartState>()->progress.bolts);
}

// The save prompt over the game (freeze kind 5) on level 1: its yes, once
// the prompt has stood 121 frames, saves the level in place into the bound
// slot with the fog the hero left; on another level the yes only closes it.
TEST(SaveFog, TheSavePromptsYesSavesTheLevelInPlaceWithItsFog) {
    for (const uint32_t level : {1u, 2u}) {
        FogSlotKept guard;
        platform::World w;
        gameplay::Play play;
        play.level = level;
        play.game.game.map_state = fog_shaped_map(level, FogShape::OneDisc);
        play.pause = std::make_shared<gameplay::PauseRun>();
        testing::internal::CaptureStdout();
        gameplay::mode_freeze_init(w, play, *play.pause, game::freeze_kind::kTimedNotice, 0);
        std::shared_ptr<gameplay::PauseRun> run = play.pause;
        w.insert_resource(std::move(play));
        StartState start;
        start.progress = mc::test::card_game_with_progress(6);
        start.progress.current_level = static_cast<int32_t>(level);
        const game::StartState before = start.progress;
        w.insert_resource(std::move(start));
        mc::MemcardState card = fog_ready_card();
        card.slot = 1;
        card.autosave_arg = 0;
        card.bound = 1;
        FogSlotKept::put(card);
        for (int frame = 0; frame < 130; ++frame) {
            // Cross once too early, then once when the prompt takes it.
            const bool cross = frame == 60 || frame == 125;
            w.insert_resource(cross ? game::pad_frame_press(game::PadFrame{}, game::kPadCross) : game::PadFrame{});
            gameplay::pause_menu_frame_system(w);
            if (frame == 60) {
                ASSERT_EQ(run->mode, 4) << "too early: the prompt stays";
            }
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(run->mode, 0) << level;
        const std::optional<mc::MemcardState> queued = FogSlotKept::take();
        ASSERT_TRUE(queued);
        const game::StartState& now = w.resource<StartState>()->progress;
        if (level != 1) {
            EXPECT_EQ(queued->task_request, -1);
            EXPECT_EQ(now.levels[level].area_3002, before.levels[level].area_3002);
            EXPECT_EQ(out.find("saves: memcard_Save"), std::string::npos) << out;
            continue;
        }
        EXPECT_NE(out.find("saves: memcard_Save(0, -1): queued\n"), std::string::npos) << out;
        ASSERT_EQ(queued->task_request, mc::kRequestSaveInPlace);
        game::StartState loaded = mc::test::card_game_state();
        EXPECT_EQ(mc::load_save_section(loaded, 1, level, queued->level_section_bytes), 0);
        const game::MapState& map = w.resource<gameplay::Play>()->game.game.map_state;
        fog_expect_same(map, loaded.levels[level].area_3002, 1, "the prompt's save");
        EXPECT_EQ(now.levels[level].area_3002, loaded.levels[level].area_3002);
    }
}

}  // namespace
}  // namespace qz::engine::saves
