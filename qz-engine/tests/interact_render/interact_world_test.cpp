// The interaction over the world: its state made in VendorRt (and kept
// there), the mode it opens kept in the world's menu mode record (a new one
// when the world had none, at the script time of a menu opened at this
// tick) with the pause run following it, and the vendor screen closing at
// once without the game state to sell from.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/src/world.hpp"
#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/interact_render/interact_world.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/menu_render/vendor_screens_source.hpp"
#include "qz-engine/src/vendor_render/vendor_rt.hpp"

namespace qz::engine::interact_render {
namespace {

// Tables of 37 items at 100 bolts each, the layout present.
game::vendor::VendorTables interact_world_tables() {
    game::vendor::VendorTables t;
    t.prices.resize(37);
    for (game::vendor::ItemPriceRecord& r : t.prices) r.price = 100;
    t.item_ticker_texts.assign(37, 30000);
    t.layout = game::vendor::VendorLayout{};
    t.classes = game::vendor::new_vendor_class_cell();
    return t;
}

TEST(InteractWorld, TheStateIsMadeOnceInTheVendorRecordAndKeptThere) {
    platform::World w;
    vendor_render::VendorRt rt;
    rt.glass = 3;
    w.insert_resource(std::move(rt));
    VendorInteract& s = vendor_interact_state(w);
    s.counter = 9;
    EXPECT_EQ(&vendor_interact_state(w), &s);
    EXPECT_EQ(w.res<vendor_render::VendorRt>().glass, 3) << "the record's other fields stay";
    EXPECT_EQ(w.res<vendor_render::VendorRt>().interact->counter, 9u);

    platform::World bare;
    vendor_interact_state(bare);
    ASSERT_TRUE(bare.has_resource<vendor_render::VendorRt>());
    EXPECT_NE(bare.res<vendor_render::VendorRt>().interact, nullptr);
}

// The vendor terminal's use opens mode 5: into the world's record when it
// has one, else into a new record whose script time is the tick before.
TEST(InteractWorld, TheOpenedModeIsKeptInTheWorldsMenuMode) {
    const struct {
        bool record;
        uint64_t tick;
        uint64_t frame;  // the record's script time after the run
    } cases[] = {{false, 40, 39}, {false, 0, 0}, {true, 40, 7}};
    for (const auto& c : cases) {
        platform::World w;
        VendorInteract& s = vendor_interact_state(w);
        s.set_up = true;
        s.tables = interact_world_tables();
        gameplay::Play play;
        play.pause = std::make_shared<gameplay::PauseRun>();
        play.game.tick.frame = c.tick;
        play.game.tick.mobys.records.resize(4);
        play.game.game.message_requests = {{0, 0, 1, 2}};
        if (c.record) w.insert_resource(gameplay::MenuMode{.frame = 7});
        gameplay::MenuMode stand_in;
        gameplay::MenuMode& menu = c.record ? w.res_mut<gameplay::MenuMode>() : stand_in;
        WorldVendorScreens(w).vendor_interact_system(play, menu, 3);
        ASSERT_TRUE(w.has_resource<gameplay::MenuMode>()) << c.record << c.tick;
        EXPECT_EQ(w.res<gameplay::MenuMode>().mode, 5) << c.record << c.tick;
        EXPECT_EQ(w.res<gameplay::MenuMode>().frame, c.frame) << c.record << c.tick;
        EXPECT_EQ(play.pause->mode, 5) << c.record << c.tick;
        EXPECT_EQ(s.vendor_moby, std::optional<uint64_t>(2));
    }
}

// Nothing handed over: no mode opens, and no record is made for mode 0.
TEST(InteractWorld, NoHandOffMakesNoMenuModeRecord) {
    platform::World w;
    VendorInteract& s = vendor_interact_state(w);
    s.set_up = true;
    s.tables = interact_world_tables();
    gameplay::Play play;
    play.pause = std::make_shared<gameplay::PauseRun>();
    play.pause->mode = 8;
    gameplay::MenuMode stand_in;
    WorldVendorScreens(w).vendor_interact_system(play, stand_in, 3);
    EXPECT_FALSE(w.has_resource<gameplay::MenuMode>());
    EXPECT_EQ(play.pause->mode, 0) << "the pause run follows the mode";
}

// Without the game state the open vendor screen closes in its first run.
TEST(InteractWorld, WithoutTheGameStateTheScreenCloses) {
    platform::World w;
    VendorInteract& s = vendor_interact_state(w);
    s.set_up = true;
    s.tables = interact_world_tables();
    game::vendor::VendorFrameOut opening;
    s.menu = game::vendor::vendor_menu_open(*s.tables, game::StartState{}, 0, opening);
    s.opened = 1;
    gameplay::Play play;
    play.pause = std::make_shared<gameplay::PauseRun>();
    play.pause->mode = 5;
    w.insert_resource(gameplay::MenuMode{.mode = 5, .tick_request = 1});
    WorldVendorScreens(w).vendor_screen_frame(play, w.res_mut<gameplay::MenuMode>(), 3);
    EXPECT_FALSE(s.menu.has_value());
    EXPECT_EQ(s.opened, 0);
    EXPECT_EQ(w.res<gameplay::MenuMode>().mode, 0);
    EXPECT_EQ(w.res<gameplay::MenuMode>().tick_request, 0);
    EXPECT_EQ(play.pause->mode, 0);
}

// The salesman's and the pop-up's classes are found wherever they stand
// among the level's classes, and only with their data.
TEST(InteractWorld, TheSetUpFindsTheSalesmanAndThePopupAmongTheLevelsClasses) {
    const auto pose = [](size_t sequences) {
        auto p = std::make_shared<formats::MobyBindPose>();
        p->sequences.resize(sequences);
        return p;
    };
    const struct {
        std::vector<int32_t> ids;
        std::vector<size_t> sequences;  // 0: no class data
        std::optional<uint64_t> salesman;
        std::optional<size_t> popup;
    } cases[] = {
        {{12}, {5}, 5, std::nullopt},
        {{1137, 12}, {2, 3}, 3, 2},
        {{7, 1137}, {4, 6}, std::nullopt, 6},
        {{12, 1137}, {0, 0}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        LevelData level;
        for (size_t k = 0; k < c.ids.size(); ++k) {
            formats::LevelMobyClass cls;
            cls.class_id = c.ids[k];
            level.mobys.classes.push_back(cls);
            level.class_data.push_back(c.sequences[k] == 0 ? nullptr : pose(c.sequences[k]));
        }
        const VendorSetupInputs in = interact_setup_inputs(&level, "/data", 4);
        EXPECT_EQ(in.root, std::filesystem::path("/data"));
        EXPECT_EQ(in.level, 4u);
        EXPECT_EQ(in.salesman_sequences, c.salesman) << c.ids.size();
        ASSERT_EQ(in.popup.has_value(), c.popup.has_value()) << c.ids.size();
        if (c.popup) {
            EXPECT_EQ(in.popup->sequences.size(), *c.popup);
        }
    }
    const VendorSetupInputs none = interact_setup_inputs(nullptr, "/data", 1);
    EXPECT_FALSE(none.salesman_sequences.has_value());
    EXPECT_FALSE(none.popup.has_value());
}

// The first run sets up (whatever it finds in the data folder) and never again.
TEST(InteractWorld, TheFirstRunSetsUp) {
    platform::World w;
    gameplay::Play play;
    gameplay::MenuMode stand_in;
    WorldVendorScreens(w).vendor_interact_system(play, stand_in, 1);
    EXPECT_TRUE(vendor_interact_state(w).set_up);
}

// The menus reach these vendor screens only through the maker installed in
// the world; without it theirs do nothing and set nothing up.
TEST(InteractWorld, TheMenusRunTheWorldsScreensOnceInstalled) {
    platform::World w;
    gameplay::Play play;
    gameplay::MenuMode stand_in;
    std::unique_ptr<menu_render::VendorScreens> none = menu_render::world_vendor_screens(w);
    EXPECT_EQ(dynamic_cast<WorldVendorScreens*>(none.get()), nullptr);
    none->vendor_interact_system(play, stand_in, 1);
    EXPECT_EQ(w.resource<vendor_render::VendorRt>(), nullptr) << "no interaction state made";
    install_world_vendor_screens(w);
    std::unique_ptr<menu_render::VendorScreens> screens = menu_render::world_vendor_screens(w);
    EXPECT_NE(dynamic_cast<WorldVendorScreens*>(screens.get()), nullptr);
    testing::internal::CaptureStdout();
    screens->vendor_interact_system(play, stand_in, 1);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(vendor_interact_state(w).set_up);
}

}  // namespace
}  // namespace qz::engine::interact_render
