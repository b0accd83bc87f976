// The demo folder written with its hero page, in process: the level's
// menus find the hero page's widget on the main page where the writer put
// it (no other overlay data over its words), and the panel frames' boxes
// project to the folder's box, so the page's slot rectangles have a size.
#include "qz_build_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/src/window.hpp"
#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/menu_models/menu_models.hpp"
#include "qz-engine/src/menu_render/menu_setup.hpp"
#include "qz-formats/tests/support/menu_graph_writer.hpp"
#include "qz-game/src/menus/pause/frame/pause_frame.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine::menu_models {
namespace {

namespace fs = std::filesystem;
using formats::testing::MenuGraphFixture;
using formats::testing::MenuHeroPageFixture;

// Level 1 of a demo folder with its menus set up.
struct HeroPageRig {
    fs::path data;
    test_support::ScopedEnv env;
    platform::World w;
    HeroPageRig(const std::string& name, const test_support::DemoVariant& variant)
        : data(test_support::fresh_dir(name)),
          env{{"QZ_DATA_DIR", data.string()}, {"QZ_FRONTEND", "0"}, {"QZ_SETTINGS_PAGE", "0"}} {
        test_support::write_demo_folder(data, variant);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        auto level = load_level_now(data, 1);
        EXPECT_TRUE(level) << level.error().alternate();
        if (level) w.insert_resource(std::move(*level));
        w.insert_resource(menu_render::MenuSetupRun{});
        w.insert_resource(platform::Images{});
        w.insert_resource(platform::PrimaryWindow{});
        w.insert_resource(LevelGeneration{1});
        gameplay::Play play;
        play.level = 1;
        play.pause = std::make_shared<gameplay::PauseRun>();
        play.pause->menu = gameplay::load_level_pause_menu(data, 1);
        EXPECT_TRUE(play.pause->menu) << "the level's pause menu";
        if (!play.pause->menu) play.pause->menu = game::PauseMenu{};
        w.insert_resource(std::move(play));
        menu_render::menus_setup_system(w);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
    }
    game::PauseMenu& menu() { return *w.res_mut<gameplay::Play>().pause->menu; }
};

// The box of every panel frame once posed, as the menu's draw keeps it.
std::array<int32_t, 4> hero_page_box(game::PauseFrame& frame, size_t box) {
    game::pause_frame_step(frame);
    const game::FrameBox& b = frame.boxes->at(box);
    return game::pause_frame_box_rect(frame.camera, b.corners[0], b.corners[3]);
}

TEST(MenuModelsHeroPage, TheMainPageHoldsTheHeroWidgetAndTheBoxesHaveTheirSize) {
    HeroPageRig rig("menu-models-hero-page", {.hero_page = true});
    game::PauseMenu& menu = rig.menu();
    const auto widget = menu.widget_map.find(MenuHeroPageFixture::kHeroPageWidget);
    ASSERT_NE(widget, menu.widget_map.end()) << "the hero page's widget is read";
    EXPECT_EQ(widget->second.on_draw, MenuHeroPageFixture::kHeroPageDraw);
    EXPECT_EQ(widget->second.on_update, 0u);
    const auto main = menu.page_map.find(MenuGraphFixture::kMainPage);
    ASSERT_NE(main, menu.page_map.end());
    EXPECT_NE(std::find(main->second.slots.begin(), main->second.slots.end(), MenuHeroPageFixture::kHeroPageWidget),
              main->second.slots.end())
        << "on the main page";
    ASSERT_TRUE(menu.frame && menu.frame->boxes);
    for (size_t box : {size_t{0}, size_t{5}, size_t{13}})
        EXPECT_EQ(hero_page_box(*menu.frame, box), test_support::kMenuHeroBox) << "box " << box;

    // Without the hero page the frames' corners meet: every box is a point.
    HeroPageRig plain("menu-models-hero-page-plain", {.menu_frames = test_support::DemoMenuFrames::kPresent});
    game::PauseMenu& other = plain.menu();
    EXPECT_EQ(other.widget_map.count(MenuHeroPageFixture::kHeroPageWidget), 0u);
    ASSERT_TRUE(other.frame && other.frame->boxes);
    const std::array<int32_t, 4> point = hero_page_box(*other.frame, 0);
    EXPECT_EQ(point[2], 0);
    EXPECT_EQ(point[3], 0);
}

// The hero's item table comes from the item definitions of the boot
// program and the level's program, one record per item; without them it is
// empty and the set-up says so.
TEST(MenuModelsHeroPage, TheHerosItemTableIsReadFromTheItemDefinitions) {
    const fs::path data = test_support::fresh_dir("menu-models-item-table");
    test_support::write_demo_folder(data, {.hero_page = true});
    std::vector<std::string> lines;
    const std::vector<std::array<uint32_t, 4>> table = menu_models_item_table(data, 1, lines);
    EXPECT_TRUE(lines.empty()) << lines.front();
    ASSERT_FALSE(table.empty());
    const size_t with_class = static_cast<size_t>(
        std::count_if(table.begin(), table.end(), [](const std::array<uint32_t, 4>& r) { return r[2] >= 1; }));
    EXPECT_GT(with_class, 0u) << "items with a model class";
    for (const std::array<uint32_t, 4>& r : table) EXPECT_EQ(r[3], 0u);
    fs::remove(data / "boot/SCUS_010.01");
    EXPECT_TRUE(menu_models_item_table(data, 1, lines).empty());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("menu models: no item table (")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("): the hero holds no items")) << lines[0];
}

}  // namespace
}  // namespace qz::engine::menu_models
