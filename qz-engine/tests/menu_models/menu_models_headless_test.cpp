// The pause menu run headless over the demo folder's level 1 with its hero
// page: Start opens the menu (the watch after a tick, as the program does),
// the snapshot step takes its capture, and then 300 frames of the menus'
// frame driver run under a scripted pad, each followed by the frame's
// preview request, the menu's primitives, the models' posing and the
// canvases. One digest per frame over the menu's primitives (`Hud2dHook`),
// the request (`GadgetsPreview`), the models' palette and instance bytes and
// the canvas records; two runs agree and the digests are pinned.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/src/window.hpp"
#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/hud_render/hud_2d_hook.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/menu_models/gadgets_preview.hpp"
#include "qz-engine/src/menu_models/menu_models.hpp"
#include "qz-engine/src/menu_models/menu_models_pose.hpp"
#include "qz-engine/src/menu_render/menu_rt.hpp"
#include "qz-engine/src/menu_render/menu_setup.hpp"
#include "qz-engine/src/screen_canvas/canvases.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::engine::menu_models {
namespace {

namespace fs = std::filesystem;

const game::test::GoldenDigests kMenuHeadlessGoldens[] = {
    {"MenuHeadless.HeroPage300", 300, 0xe3cea2954c067ebd,
     {0x771bfdb1bdd86295, 0xe478a698084cdcc8, 0xfdfcea994b7e4cba, 0x8274a4f3e8408e09, 0xc4ffa65570028f71,
      0x266d4cd76113eac1}},
};

// The scripted pad of frame f: Right held over frames 40 to 70 and again
// 150 to 160, Down over 100 to 110, nothing else.
game::PadFrame menu_headless_pad(int f) {
    uint32_t held = 0;
    if ((f >= 40 && f <= 70) || (f >= 150 && f <= 160)) held |= game::pad::kRight;
    if (f >= 100 && f <= 110) held |= game::pad::kDown;
    return game::pad_frame_press(game::PadFrame{}, held);
}

void menu_headless_prims(game::Digest& d, const std::vector<HudPrim>& prims) {
    d.add(uint64_t{prims.size()});
    for (const HudPrim& p : prims) {
        d.add(p.kind, p.index, p.colour, p.flag_a, p.flag_b, p.keep_scissor, p.fine_uv);
        for (const auto& c : p.corners) d.add(c[0], c[1]);
        for (const auto& c : p.uvs) d.add(c[0], c[1]);
        for (const int32_t s : p.scissor) d.add(s);
    }
}

std::vector<uint64_t> menu_headless_run(const std::string& name) {
    const fs::path data = test_support::fresh_dir(name);
    test_support::ScopedEnv env{{"QZ_DATA_DIR", data.string()}, {"QZ_FRONTEND", "0"}, {"QZ_SETTINGS_PAGE", "0"}};
    test_support::write_demo_folder(data, {.hero_page = true, .menu_art = true});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    platform::World w;
    auto level = load_level_now(data, 1);
    EXPECT_TRUE(level) << level.error().alternate();
    if (!level) return {};
    w.insert_resource(std::move(*level));
    w.insert_resource(menu_render::MenuSetupRun{});
    w.insert_resource(menu_render::SnapshotRequest{});
    w.insert_resource(platform::Images{});
    w.insert_resource(platform::PrimaryWindow{});
    w.insert_resource(LevelGeneration{1});
    w.insert_resource(Hud2dHook{});
    w.insert_resource(GadgetsPreview{});
    w.insert_resource(MenuModelsRun{});
    w.insert_resource(screen_canvas::Canvases{});
    gameplay::Play play;
    play.level = 1;
    play.pause = std::make_shared<gameplay::PauseRun>();
    play.pause->menu = gameplay::load_level_pause_menu(data, 1);
    EXPECT_TRUE(play.pause->menu) << "the level's pause menu";
    if (!play.pause->menu) return {};
    play.pause->frames_in_mode = 100;
    // The hero has the Roridev in his hand and the back pack on.
    play.game.tick.hero.current_item_id = test_support::DemoLevel::kRoridevItem;
    play.game.tick.hero.pack_item = 2;
    w.insert_resource(std::move(play));
    menu_render::menus_setup_system(w);
    menu_models_system(w);
    // Start opens the menu in the watch after the tick.
    {
        gameplay::Play& p = w.res_mut<gameplay::Play>();
        p.game.tick.pad.pressed = game::pad::kStart;
        gameplay::pause_watch_after_tick(w, p);
        p.game.tick.pad.pressed = 0;
    }
    ItemPoseFromHeroJoints joints;
    std::vector<uint64_t> out;
    for (int f = 0; f < 300; ++f) {
        w.insert_resource(menu_headless_pad(f));
        menu_render::menus_frame_system(w);
        gadgets_preview_system(w);
        menu_render::menu_snapshot_system(w);
        menu_models_pose_system(w, joints);
        screen_canvas::canvas_draw_system(w);
        game::Digest d;
        const Hud2dHook& hook = w.res<Hud2dHook>();
        d.add(hook.state, hook.freeze);
        menu_headless_prims(d, hook.main);
        for (const auto& pass : hook.passes) menu_headless_prims(d, pass);
        const GadgetsPreview& g = w.res<GadgetsPreview>();
        d.add(g.frame, g.hero_kind, g.hero_flags[0], g.hero_flags[1], g.item_kind, g.item_class, g.item_anim_a,
              g.item_anim_b, g.ammo.kind, g.bolt.kind, g.girl_tag);
        for (const int32_t v : g.hero_rect) d.add(v);
        for (const int32_t v : g.hero_items) d.add(v);
        if (const PreviewRt* rt = w.resource<PreviewRt>()) {
            d.add(rt->palette_bytes);
            d.add(rt->instance_bytes);
        }
        for (const screen_canvas::Canvas& c : w.res<screen_canvas::Canvases>().list) {
            d.add(c.view.state, c.view.fixed_scale);
            for (const float v : c.view.clear_colour) d.add(v);
            for (const float v : c.view.rect) d.add(v);
        }
        d.add(w.res<gameplay::MenuMode>().mode);
        out.push_back(d.finish());
        if (f == 30) {
            EXPECT_EQ(w.res<gameplay::MenuMode>().mode, 3) << "the menu is open";
            EXPECT_EQ(g.hero_items, (std::array<int32_t, 4>{int32_t(test_support::DemoLevel::kRoridevItem), 0, 0, 2}))
                << "the hero page asks for what the hero has on";
        }
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return out;
}

TEST(MenuHeadless, TheOpenMenuRunsThreeHundredFramesAlikeAndPinned) {
    const std::vector<uint64_t> a = menu_headless_run("menu-headless-a");
    ASSERT_EQ(a.size(), 300u);
    EXPECT_TRUE(game::test::same_digests(a, menu_headless_run("menu-headless-b")));
    EXPECT_GT(game::test::distinct_digests(a), 100u) << "the menu and the hero move: " << game::test::distinct_digests(a);
    EXPECT_TRUE(game::test::matches_golden(kMenuHeadlessGoldens, "MenuHeadless.HeroPage300", a));
}

}  // namespace
}  // namespace qz::engine::menu_models
