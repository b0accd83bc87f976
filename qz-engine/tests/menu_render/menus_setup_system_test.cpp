// The per-level set-up of the menus in process, over the demo data folder
// with the panel frames' class: once per level generation, its failures,
// the frame class found among the level's classes, and the front end.
#include "qz_build_paths.hpp"
#include "qz-engine/src/menu_render/menu_setup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/src/window.hpp"
#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/menu_render/front_end.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/menu_models/sequence_sets.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "platform/src/material.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine::menu_render {
namespace {

namespace fs = std::filesystem;

const std::string kSetupFrameLine =
    "menus: frame mobys: class 1138 (5 joints, 2 sequences, corner joints [4, 3, 2, 1]), 5 palette slots each";

// A world holding level 1 of the demo folder as it stands once the level
// has started: its data, its play state with a pause menu, the window.
struct MenusSetupRig {
    fs::path data;
    test_support::ScopedEnv env;
    platform::World w;
    std::string out, err;
    explicit MenusSetupRig(const std::string& name, std::optional<std::string> frontend = "0",
                           std::optional<std::string> settings_page = "0", bool scripted_text_lists = false)
        : data(test_support::fresh_dir(name)),
          env{{"QZ_DATA_DIR", data.string()}, {"QZ_FRONTEND", frontend}, {"QZ_SETTINGS_PAGE", settings_page}} {
        test_support::write_demo_folder(data, {.menu_frames = test_support::DemoMenuFrames::kPresent,
                                               .scripted_text_lists = scripted_text_lists});
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();  // the level's own load lines
        auto level = load_level_now(data, 1);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(level) << level.error().alternate();
        if (level) w.insert_resource(std::move(*level));
        w.insert_resource(MenuSetupRun{});
        w.insert_resource(platform::Images{});
        w.insert_resource(platform::PrimaryWindow{});
        w.insert_resource(LevelGeneration{4});
        gameplay::Play play;
        play.level = 1;
        play.pause = std::make_shared<gameplay::PauseRun>();
        play.pause->menu = game::PauseMenu{};
        w.insert_resource(std::move(play));
    }
    void run() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        menus_setup_system(w);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
    }
    size_t lines_with(const std::string& text) const {
        size_t n = 0;
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
        return n;
    }
};

TEST(MenusSetupSystem, OnceALevelGenerationWithTheFrameClassFoundAmongTheLevels) {
    MenusSetupRig rig("menus-setup-once");
    rig.run();
    ASSERT_NE(rig.w.resource<MenuRt>(), nullptr) << rig.err;
    EXPECT_EQ(rig.lines_with(kSetupFrameLine), 1u) << rig.out;
    EXPECT_EQ(rig.lines_with("menus: quick select "), 1u) << rig.out;
    EXPECT_EQ(rig.err.find("no frame mobys"), std::string::npos) << rig.err;
    // The frame class is the level's class 1138, wherever it stands.
    const LevelData& level = *rig.w.resource<LevelData>();
    const auto& classes = level.mobys.classes;
    const auto found = std::find_if(classes.begin(), classes.end(),
                                    [](const formats::LevelMobyClass& c) { return c.class_id == 1138; });
    ASSERT_NE(found, classes.end());
    ASSERT_GT(classes.size(), 1u);
    ASSERT_TRUE(rig.w.resource<MenuRt>()->frame_mobys);
    EXPECT_EQ(rig.w.resource<MenuRt>()->frame_mobys->class_index, size_t(found - classes.begin()));
    EXPECT_TRUE(rig.w.resource<gameplay::Play>()->pause->menu->frame) << "the panel frames are given";
    // The Helpdesk girl's list starts from her own class's sequences.
    const auto girl = std::find_if(classes.begin(), classes.end(),
                                   [](const formats::LevelMobyClass& c) { return c.class_id == 1957; });
    ASSERT_NE(girl, classes.end());
    const size_t girl_index = size_t(girl - classes.begin());
    const menu_models::MenuSequenceList own = girl_index < level.class_data.size() && level.class_data[girl_index]
                                                  ? level.class_data[girl_index]->sequences
                                                  : menu_models::MenuSequenceList{};
    ASSERT_TRUE(rig.w.resource<gameplay::Play>()->pause->menu->helpdesk_model) << rig.err;
    const formats::MobyBindPose& model = *rig.w.resource<gameplay::Play>()->pause->menu->helpdesk_model;
    const menu_models::MenuSequenceList& seqs = model.sequences;
    // Her model is her own class's, with the sequences put in.
    ASSERT_TRUE(level.class_data.at(girl_index));
    EXPECT_EQ(model.joint_count, level.class_data[girl_index]->joint_count);
    EXPECT_EQ(model.bind, level.class_data[girl_index]->bind);
    EXPECT_EQ(seqs.size(), std::max<size_t>(own.size(), 4));
    ASSERT_FALSE(seqs.empty());
    EXPECT_EQ(seqs[0], own.empty() ? std::nullopt : own[0]) << "slot 0 is her own";
    for (size_t k = 4; k < own.size(); ++k) EXPECT_EQ(seqs.at(k), own[k]) << k;
    bool another_class_has_data = false;
    for (size_t k = 0; k < classes.size() && k < level.class_data.size(); ++k)
        another_class_has_data |= k != girl_index && level.class_data[k] && !level.class_data[k]->sequences.empty();
    EXPECT_TRUE(another_class_has_data) << "another class's sequences could be taken for hers";

    // The same generation again: nothing is built or said.
    rig.w.res_mut<MenuRt>().mode = 7;
    rig.run();
    EXPECT_EQ(rig.out, "");
    EXPECT_EQ(rig.err, "");
    EXPECT_EQ(rig.w.resource<MenuRt>()->mode, 7);
    // A new level generation builds them afresh.
    rig.w.insert_resource(LevelGeneration{5});
    rig.run();
    EXPECT_EQ(rig.w.resource<MenuRt>()->mode, 0);
    EXPECT_EQ(rig.lines_with(kSetupFrameLine), 1u) << rig.out;
}

// The frame mobys' drawing needs both the renderer's buffers and its moby
// occlusion state; with one of them alone they are read and lit all the
// same, only not prepared for drawing.
TEST(MenusSetupSystem, TheFrameMobysAreReadWithOnlyOneOfTheRenderersResources) {
    for (const bool buffers : {true, false}) {
        SCOPED_TRACE(buffers);
        MenusSetupRig rig(buffers ? "menus-setup-buffers-only" : "menus-setup-occlusion-only");
        if (buffers) {
            rig.w.insert_resource(platform::StorageBuffers{});
        } else {
            rig.w.insert_resource(MobyOcclusion{});
        }
        rig.run();
        ASSERT_NE(rig.w.resource<MenuRt>(), nullptr) << rig.err;
        EXPECT_TRUE(rig.w.resource<MenuRt>()->frame_mobys);
        EXPECT_EQ(rig.lines_with(kSetupFrameLine), 1u) << rig.out;
    }
}

// The hub's record is read from the menus' program with the pause menu's
// widgets: the widget its page word names gives its value; no pause menu,
// no record.
TEST(MenusSetupSystem, TheHubsTablesComeFromTheMenusProgramAndThePauseMenusWidgets) {
    MenusSetupRig rig("menus-setup-hub-tables");
    game::PauseMenu& menu = *rig.w.res_mut<gameplay::Play>().pause->menu;
    game::WidgetEntry e;
    e.payload[0] = 0x5EED;
    // The program's own map is the identity for level 1, the reference.
    menu.widget_map[game::kHubWidgetKey] = e;
    rig.run();
    const MenuRt* rt = rig.w.resource<MenuRt>();
    ASSERT_NE(rt, nullptr) << rig.err;
    ASSERT_TRUE(rt->overlay);
    ASSERT_TRUE(rt->hub_tables);
    const game::MenuHubTables& h = *rt->hub_tables;
    EXPECT_EQ(h.widget_address, formats::overlay_lookup(*rt->overlay, game::kHubWidgetKey));
    EXPECT_EQ(h.widget_value, 0x5EEDu);
    EXPECT_EQ(h.cheats, game::read_cheat_tables(*rt->overlay)) << "the cheat tables of the same program";
    ASSERT_TRUE(rt->runtime_tables) << "the menus' run-time tables are kept beside the program";
    EXPECT_EQ(rt->runtime_tables->rows.size(), 183u);
    EXPECT_EQ(*rt->runtime_tables, game::read_menu_runtime_tables(*rt->overlay));
    ASSERT_EQ(h.lists_c.size(), 5u);
    EXPECT_EQ(h.lists_c[0].source, 0x1B9618u);
    EXPECT_EQ(h.track_a, -2);
    EXPECT_EQ(h.ready, 1);

    // With the program's paragraph lists the scripted text panel finds each
    // under its console address; without them each is there, empty.
    for (const bool lists : {true, false}) {
        MenusSetupRig texts("menus-setup-hub-text-lists", "0", "0", lists);
        texts.run();
        const game::PauseMenu& kept = *texts.w.resource<gameplay::Play>()->pause->menu;
        using T = test_support::DemoScriptedTexts;
        for (size_t k = 0; k < T::kLists.size(); ++k) {
            const auto found = kept.panel_texts.find(T::kLists[k]);
            ASSERT_NE(found, kept.panel_texts.end()) << std::hex << T::kLists[k] << texts.err;
            EXPECT_EQ(found->second, lists ? T::list(k) : std::vector<uint32_t>{}) << std::hex << T::kLists[k];
        }
    }

    MenusSetupRig none("menus-setup-hub-tables-none");
    none.w.res_mut<gameplay::Play>().pause->menu.reset();
    none.run();
    ASSERT_NE(none.w.resource<MenuRt>(), nullptr) << none.err;
    EXPECT_FALSE(none.w.resource<MenuRt>()->hub_tables);
}

// What stops the set-up: each failure says why and leaves no menus; a
// world without the play state waits without counting the generation.
TEST(MenusSetupSystem, EachFailureIsToldAndLeavesNoMenus) {
    enum class Missing { Play, Hud, Overlay, Level };
    struct Case {
        Missing missing;
        std::string said;
    };
    const Case cases[] = {
        {Missing::Play, ""},
        {Missing::Hud, "menus: no HUD data for this level: no menus\n"},
        {Missing::Overlay, "menus: overlay not read ("},
        {Missing::Level, "menus: no HUD data for this level: no menus\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.missing));
        MenusSetupRig rig("menus-setup-fails");
        switch (c.missing) {
            case Missing::Play: rig.w.remove_resource<gameplay::Play>(); break;
            case Missing::Hud: rig.w.res_mut<LevelData>().hud.reset(); break;
            case Missing::Overlay:
                for (const auto& e : fs::recursive_directory_iterator(rig.data))
                    if (e.path().filename() == "overlay.bin") fs::remove(e.path());
                break;
            case Missing::Level: rig.w.remove_resource<LevelData>(); break;
        }
        rig.run();
        EXPECT_EQ(rig.w.resource<MenuRt>(), nullptr);
        EXPECT_EQ(rig.err.substr(0, c.said.size()), c.said) << rig.err;
        if (c.missing == Missing::Overlay) {
            EXPECT_NE(rig.err.find("): no menus\n"), std::string::npos) << rig.err;
        }
        EXPECT_EQ(rig.out, "");
        if (c.missing != Missing::Play) continue;
        gameplay::Play play;
        play.level = 1;
        rig.w.insert_resource(std::move(play));
        rig.run();
        EXPECT_NE(rig.w.resource<MenuRt>(), nullptr) << "the generation was not counted\n" << rig.err;
    }
}

// On another level the menus read that level's program against level 1's;
// without level 1's program they still come up on the level's own, the map
// pages' tables left as the pause menu made them.
TEST(MenusSetupSystem, WithoutLevelOnesProgramTheMenusComeUpUntranslated) {
    for (const bool level_one : {true, false}) {
        SCOPED_TRACE(level_one);
        MenusSetupRig rig(level_one ? "menus-setup-level-two" : "menus-setup-no-level-one");
        // Level 2 runs level 1's own program, so the two graphs match.
        fs::copy_file(rig.data / "levels/01/overlay.bin", rig.data / "levels/02/overlay.bin",
                      fs::copy_options::overwrite_existing);
        rig.w.res_mut<gameplay::Play>().level = 2;
        if (!level_one) {
            ASSERT_TRUE(fs::remove(rig.data / "levels/01/overlay.bin"));
        }
        rig.w.res_mut<gameplay::Play>().pause->menu->page_data.tables.header[0] = 0x5EED;  // the pause menu's own
        rig.run();
        const MenuRt* rt = rig.w.resource<MenuRt>();
        ASSERT_NE(rt, nullptr) << rig.err;
        ASSERT_TRUE(rt->overlay);
        EXPECT_EQ(rig.err.find("overlay not read"), std::string::npos) << rig.err;
        EXPECT_EQ(rig.lines_with("menus: quick select "), 1u) << rig.out;
        EXPECT_NE(rig.out.find("page menu ready"), std::string::npos) << rig.out;
        const game::PauseMenu& menu = *rig.w.resource<gameplay::Play>()->pause->menu;
        EXPECT_EQ(menu.page_data.tables.header[0] == 0x5EED, !level_one) << "the map pages' tables of level 1";
    }
}

// The Port Options page is tried unless switched off: the demo's program
// lacks the Options page's records, so a try says so.
TEST(MenusSetupSystem, ThePortOptionsPageIsTriedUnlessSwitchedOff) {
    const std::string missing = "menus: Port Options page not installed (Options page records missing)\n";
    const std::pair<std::optional<std::string>, bool> cases[] = {{std::nullopt, true}, {" 0 ", false}, {"00", true}};
    for (const auto& [page, tried] : cases) {
        SCOPED_TRACE(page.value_or("(unset)"));
        MenusSetupRig rig("menus-setup-port-page", "0", page);
        rig.run();
        ASSERT_NE(rig.w.resource<MenuRt>(), nullptr) << rig.err;
        EXPECT_EQ(rig.err.find(missing) != std::string::npos, tried) << rig.err;
    }
}

// A run that starts in the front end puts the menu mode at 3 (the one the
// level holds, or a new one) and keeps the boot pictures' stand-in.
TEST(MenusSetupSystem, TheFrontEndOpensModeThreeOverTheLevel) {
    for (const bool had_mode : {true, false}) {
        SCOPED_TRACE(had_mode);
        MenusSetupRig rig(had_mode ? "menus-setup-front-mode" : "menus-setup-front", "1");
        rig.w.insert_resource(LevelGeneration{0});
        if (had_mode) rig.w.insert_resource(gameplay::MenuMode{.frame = 9});
        rig.run();
        const bool front = front_end_flag();
        menu_front_end_cell() = false;  // the process's other tests start elsewhere
        EXPECT_TRUE(front);
        ASSERT_NE(rig.w.resource<gameplay::MenuMode>(), nullptr);
        EXPECT_EQ(rig.w.resource<gameplay::MenuMode>()->mode, 3);
        EXPECT_EQ(rig.w.resource<gameplay::MenuMode>()->frame, had_mode ? 9u : 0u) << "the level's own record";
        ASSERT_NE(rig.w.resource<FrontEndTitleScreens>(), nullptr);
        EXPECT_NE(rig.w.resource<FrontEndTitleScreens>()->screens, nullptr);
        EXPECT_EQ(rig.lines_with("saves: front end: card check 0, first attract movie 2\n"), 1u);
        EXPECT_EQ(rig.lines_with("menus: front end: the boot flow runs over the loaded level, the world hidden\n"), 1u);
    }
    // Not in the front end: the mode is left alone.
    MenusSetupRig rig("menus-setup-no-front", "0");
    rig.w.insert_resource(LevelGeneration{0});
    rig.w.insert_resource(gameplay::MenuMode{.frame = 9});
    rig.run();
    EXPECT_FALSE(front_end_flag());
    EXPECT_EQ(rig.w.resource<gameplay::MenuMode>()->mode, 0);
    EXPECT_EQ(rig.w.resource<FrontEndTitleScreens>(), nullptr);
}

}  // namespace
}  // namespace qz::engine::menu_render
