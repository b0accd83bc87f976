// The Port Options page against the settings: the page shows the settings
// in force, each changed group is written once with its line (the preset
// and the four graphics rows kept in step), and the file holds what was
// chosen.
#include "qz-engine/src/menu_render/port_settings.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/src/window.hpp"
#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/menu_render/menu_rt.hpp"
#include "qz-engine/src/menu_render/menu_setup.hpp"
#include "qz-engine/src/menu_render/port_options.hpp"
#include "qz-engine/src/menu_render/port_values.hpp"
#include "qz-engine/src/settings/settings_file.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-game/src/menus/pause/port/port_options.hpp"

namespace qz::engine::menu_render {
namespace {

namespace fs = std::filesystem;

// A menu holding only the page's choices widget, every value allowed.
game::PauseMenu port_settings_menu() {
    game::PauseMenu m;
    game::WidgetEntry w;
    w.kind = 12;
    w.address = game::kPortChoicesWidget;
    // A mask of -1 has all 32 bits set. The sync later narrows the preset and anti-aliasing rows,
    // so their masks mean something only after a sync.
    for (size_t row = 0; row < game::kPortOptionCount; ++row)
        game::set_widget_word(w, game::kPortMasksWord + row, -1);
    m.widget_map[game::kPortChoicesWidget] = w;
    return m;
}

// Reads through the game's own port_option_value and dereferences unchecked, so the menu must hold
// the page. Options count as preset, anti-aliasing, shadows, resolution, fullscreen, aspect, HUD,
// textures, detail; shadows is option 2 although it sits five rows below the preset on the page.
std::array<uint8_t, 9> port_settings_values(const game::PauseMenu& m) {
    std::array<uint8_t, 9> v{};
    for (uint32_t o = 0; o < 9; ++o) v[o] = *game::port_option_value(m, o);
    return v;
}

// Spelled out rather than taken from kPortPresets[1], whose values it equals, so a changed preset
// table makes the cases here fail.
constexpr GraphicsSettings kEnhanced{AntiAliasing::X4, HudStyle::Original, TextureFilter::Smooth, DetailLevel::Far};

TEST(PortSettingsSync, ThePageShowsTheSettingsInForce) {
    game::PauseMenu m = port_settings_menu();
    const GraphicsSettings g{AntiAliasing::X2, HudStyle::SharpPixels, TextureFilter::Sharp, DetailLevel::Maximum};
    const DisplaySettings d{RenderResolution::of_height(1440), true, DisplayAspect::Fill};
    // The sync does two jobs: it fills the widget's values and masks, and it returns a record of
    // the settings together with the values shown. Later applies compare the page with that
    // record, so the two must describe the same state.
    const auto in_force = port_settings_sync(m, false, g, d, std::vector<uint32_t>{1, 2});
    ASSERT_TRUE(in_force);
    // By option: preset Custom, 2x, shadows off, 1440p, fullscreen, Fill, sharp pixels, Sharp, Maximum.
    const std::array<uint8_t, 9> shown = {2, 2, 1, 4, 1, 3, 1, 2, 3};
    EXPECT_EQ(port_settings_values(m), shown);
    // The record keeps the settings beside `shown` because a shown value can say less than the
    // setting, as the unlisted height below does.
    EXPECT_EQ(*in_force, (PortSettingsInForce{false, g, d, shown}));
    const game::WidgetEntry& w = m.widget_map.at(game::kPortChoicesWidget);
    EXPECT_EQ(w.payload[game::kPortMasksWord + 0], 3u) << "the preset row offers Original and Enhanced";
    EXPECT_EQ(w.payload[game::kPortMasksWord + 1], 0b111u) << "1 and 2 samples";

    // A height the row does not list shows as the window's own size.
    const DisplaySettings odd{RenderResolution::of_height(800), false, DisplayAspect::Original};
    EXPECT_EQ(port_settings_sync(m, true, kEnhanced, odd, std::nullopt)->shown,
              (std::array<uint8_t, 9>{1, 3, 0, 0, 0, 0, 0, 1, 1}));
    // A menu without the choices widget yields no record, so a caller has to test the result
    // before using it.
    EXPECT_FALSE(port_settings_sync(*std::make_unique<game::PauseMenu>(), true, {}, {}, std::nullopt));
}

TEST(PortSettingsChoices, TheValueOfEachOptionForTheSettings) {
    const struct {
        bool shadows_on;
        GraphicsSettings g;
        DisplaySettings d;
        // The element type matches what port_choices_of returns, unlike the bytes read back from a
        // page.
        std::array<uint32_t, 9> choices;
    } rows[] = {
        {true, {}, {}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {false, kEnhanced, {RenderResolution::of_height(416), true, DisplayAspect::Wide16x10}, {1, 3, 1, 1, 1, 1, 0, 1, 1}},
        {true,
         {AntiAliasing::Off, HudStyle::SharpPixels, TextureFilter::Sharp, DetailLevel::Farther},
         {RenderResolution::of_height(2160), false, DisplayAspect::Wide16x9},
         {2, 1, 0, 5, 0, 2, 1, 2, 2}},
        {true, {}, {RenderResolution::of_height(1080), false, DisplayAspect::Fill}, {0, 0, 0, 3, 0, 3, 0, 0, 0}},
        {true, {}, {RenderResolution::of_height(999), false, DisplayAspect::Original}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // Both 999 and the window's own size map to 0, so a resolution choice of 0 cannot be turned
    // back into a height without the settings in force.
    for (const auto& r : rows) EXPECT_EQ(port_choices_of(r.shadows_on, r.g, r.d), r.choices);
}

// One run of sync, choose and apply. The first three fields of `want` are the shadows, graphics
// and display groups, each left empty when that group is not written; a `want` of {} means that
// nothing is written at all.
struct PortApplyCase {
    const char* name;
    GraphicsSettings graphics;  // in force
    DisplaySettings display;
    // Set in this order, so a later pair for the same option replaces an earlier one.
    std::vector<std::pair<uint32_t, uint32_t>> choices;  // (option, value) chosen on the page
    PortSettingsWrite want;
    // Ignored when `choices` or `want` is empty, since the page must then go on showing what the
    // first sync gave. Such cases can leave it as {}.
    std::array<uint8_t, 9> shown;  // afterwards
};

TEST(PortSettingsApply, ChangedRowsWriteTheirGroupOnce) {
    const DisplaySettings plain;
    // 800 is not a listed height, so the row shows 0 while the settings hold 800.
    const DisplaySettings tall{RenderResolution::of_height(800), false, DisplayAspect::Original};
    const GraphicsSettings x8{AntiAliasing::X8, HudStyle::Original, TextureFilter::Original, DetailLevel::Original};
    // A choice counts when it differs from the value shown, not from the setting. With 800 in
    // force the resolution row shows 0, so 3 followed by 0 writes nothing, and a changed aspect
    // keeps 800. For graphics the preset comes first: preset 1 over a shown 0 beats anti-aliasing
    // 4, but preset 1 over a shown 1 is no change, so the row gives X8 and the rest stays
    // Enhanced. The lines come out as shadows, graphics, display, whatever the order of the
    // choices.
    const PortApplyCase cases[] = {
        {"nothing changed", {}, plain, {}, {}, {}},
        {"a row changed and back", {}, plain, {{2, 1}, {2, 0}}, {}, {}},
        {"shadows off",
         {},
         plain,
         {{2, 1}},
         {false, std::nullopt, std::nullopt, {"menus: frame 7: Port Options: shadows off\n"}},
         {0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"the Enhanced preset sets the four rows",
         {},
         plain,
         {{0, 1}},
         {std::nullopt,
          kEnhanced,
          std::nullopt,
          {"menus: frame 7: Port Options: graphics Enhanced (GraphicsSettings { aa: X4, hud: Original, textures: "
           "Smooth, detail: Far })\n"}},
         {1, 3, 0, 0, 0, 0, 0, 1, 1}},
        {"the Original preset from Enhanced",
         kEnhanced,
         plain,
         {{0, 0}},
         {std::nullopt,
          GraphicsSettings{},
          std::nullopt,
          {"menus: frame 7: Port Options: graphics Original (GraphicsSettings { aa: Original, hud: Original, "
           "textures: Original, detail: Original })\n"}},
         {}},
        {"a graphics row makes the preset Custom",
         {},
         plain,
         {{1, 4}},
         {std::nullopt, x8, std::nullopt,
          {"menus: frame 7: Port Options: graphics Custom (GraphicsSettings { aa: X8, hud: Original, textures: "
           "Original, detail: Original })\n"}},
         {2, 4, 0, 0, 0, 0, 0, 0, 0}},
        {"a preset chosen that differs from the one in force wins over a graphics row",
         {},
         plain,
         {{0, 1}, {1, 4}},
         {std::nullopt,
          kEnhanced,
          std::nullopt,
          {"menus: frame 7: Port Options: graphics Enhanced (GraphicsSettings { aa: X4, hud: Original, textures: "
           "Smooth, detail: Far })\n"}},
         {1, 3, 0, 0, 0, 0, 0, 1, 1}},
        {"a graphics row wins over the preset in force chosen again",
         kEnhanced,
         plain,
         {{0, 1}, {1, 4}},
         {std::nullopt,
          GraphicsSettings{AntiAliasing::X8, HudStyle::Original, TextureFilter::Smooth, DetailLevel::Far},
          std::nullopt,
          {"menus: frame 7: Port Options: graphics Custom (GraphicsSettings { aa: X8, hud: Original, textures: "
           "Smooth, detail: Far })\n"}},
         {2, 4, 0, 0, 0, 0, 0, 1, 1}},
        {"the display group",
         {},
         plain,
         {{3, 2}, {4, 1}, {5, 2}},
         {std::nullopt, std::nullopt, DisplaySettings{RenderResolution::of_height(720), true, DisplayAspect::Wide16x9},
          {"menus: frame 7: Port Options: aspect 16:9, resolution 720p, fullscreen on\n"}},
         {0, 0, 0, 2, 1, 2, 0, 0, 0}},
        {"the smallest listed height",
         {},
         plain,
         {{3, 1}},
         {std::nullopt, std::nullopt, DisplaySettings{RenderResolution::of_height(416), false, DisplayAspect::Original},
          {"menus: frame 7: Port Options: aspect 4:3, resolution 416p, fullscreen off\n"}},
         {0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"an unlisted height kept while the aspect changes",
         {},
         tall,
         {{5, 1}},
         {std::nullopt, std::nullopt, DisplaySettings{RenderResolution::of_height(800), false, DisplayAspect::Wide16x10},
          {"menus: frame 7: Port Options: aspect 16:10, resolution 800p, fullscreen off\n"}},
         {0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"the window size chosen over an unlisted height",
         {},
         tall,
         {{3, 3}, {3, 0}},
         {},
         {}},
        {"three groups in their order",
         {},
         plain,
         {{4, 1}, {2, 1}, {8, 3}},
         {false,
          GraphicsSettings{AntiAliasing::Original, HudStyle::Original, TextureFilter::Original, DetailLevel::Maximum},
          DisplaySettings{RenderResolution::window(), true, DisplayAspect::Original},
          {"menus: frame 7: Port Options: shadows off\n",
           "menus: frame 7: Port Options: graphics Custom (GraphicsSettings { aa: Original, hud: Original, textures: "
           "Original, detail: Maximum })\n",
           "menus: frame 7: Port Options: aspect 4:3, resolution window, fullscreen on\n"}},
         {2, 0, 1, 0, 1, 0, 0, 0, 3}},
    };
    for (const PortApplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        game::PauseMenu m = port_settings_menu();
        // Shadows start on in each case, so a written false is the one change that group can have.
        std::optional<PortSettingsInForce> in_force = port_settings_sync(m, true, c.graphics, c.display, std::nullopt);
        ASSERT_TRUE(in_force);
        // Copied before the apply, which updates in_force->shown.
        const std::array<uint8_t, 9> first_shown = in_force->shown;
        for (const auto& [option, value] : c.choices) game::port_option_choice_set(m, option, value);
        // The 7 is the frame number that the expected lines carry.
        EXPECT_EQ(apply_port_options_in_force(m, *in_force, 7), c.want);
        const std::array<uint8_t, 9> shown = c.choices.empty() || c.want == PortSettingsWrite{} ? first_shown : c.shown;
        EXPECT_EQ(in_force->shown, shown);
        // The next frame shows the settings in force.
        sync_port_options_page(m, in_force->shadows_on, in_force->display, in_force->graphics, std::nullopt);
        // The apply works out `shown` by itself, and a sync from the new settings must arrive at
        // the same nine values. If the two parted, the next frame would take the difference for a
        // choice.
        EXPECT_EQ(port_settings_values(m), shown);
        // A group that was not written is an empty optional, so it is tested before it is
        // dereferenced.
        if (c.want.graphics) {
            EXPECT_EQ(in_force->graphics, *c.want.graphics);
        }
        if (c.want.display) {
            EXPECT_EQ(in_force->display, *c.want.display);
        }
        if (c.want.shadows_on) {
            EXPECT_EQ(in_force->shadows_on, *c.want.shadows_on);
        }
        // Page and record agree again after the sync, so a second apply finds no change.
        EXPECT_EQ(apply_port_options_in_force(m, *in_force, 8), PortSettingsWrite{}) << "written once";
    }
}

TEST(PortSettingsApply, ARowChangedAndChangedBackIsWrittenBothTimes) {
    game::PauseMenu m = port_settings_menu();
    PortSettingsInForce in_force = *port_settings_sync(m, true, {}, {}, std::nullopt);
    // Value 3 is 4x. The other three graphics rows stay Original, a mix that matches no preset.
    game::port_option_choice_set(m, 1, 3);
    EXPECT_EQ(apply_port_options_in_force(m, in_force, 1).graphics->aa, AntiAliasing::X4);
    sync_port_options_page(m, in_force.shadows_on, in_force.display, in_force.graphics, std::nullopt);
    EXPECT_EQ(port_settings_values(m)[0], 2) << "the preset shows Custom";
    game::port_option_choice_set(m, 1, 0);
    // This apply compares with the record that the first one updated. Measured against the values
    // at opening, the return to 0 would look unchanged and X4 would stay in force.
    const PortSettingsWrite back = apply_port_options_in_force(m, in_force, 2);
    ASSERT_TRUE(back.graphics);
    EXPECT_EQ(*back.graphics, GraphicsSettings{});
    sync_port_options_page(m, in_force.shadows_on, in_force.display, in_force.graphics, std::nullopt);
    EXPECT_EQ(port_settings_values(m)[0], 0) << "the preset shows Original again";
    const PortSettingsInForce kept = in_force;
    EXPECT_EQ(apply_port_options_in_force(*std::make_unique<game::PauseMenu>(), in_force, 3), PortSettingsWrite{})
        << "no page, nothing read";
    EXPECT_EQ(in_force, kept);
}

TEST(PortSettingsStore, TheFileHoldsTheChosenValues) {
    // The process id in the name keeps test processes that run side by side out of each other's
    // folder, and remove_all clears what an earlier run left behind.
    const fs::path dir = fs::temp_directory_path() / ("qz_port_settings_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "settings.toml";
    {
        // The inner block ends the lifetime of env and closes the ifstream before the folder is
        // deleted below.
        test_support::ScopedEnv env({{"QZ_SETTINGS_FILE", file.string()}, {"QZ_DETERMINISTIC", std::nullopt},
                       {"QZ_SCREENSHOT_FRAME", std::nullopt}});
        PortSettingsWrite write{false, kEnhanced,
                                DisplaySettings{RenderResolution::of_height(1080), true, DisplayAspect::Wide16x9},
                                {"menus: frame 3: Port Options: shadows off\n"}};
        // gtest permits one stdout capture at a time, so this one is ended before the next begins.
        testing::internal::CaptureStdout();
        port_settings_store(write);
        const std::string said = testing::internal::GetCapturedStdout();
        // Searching backwards from position 0 can match only at the very start, so the write's own
        // line has to come before the lines about saving.
        EXPECT_EQ(said.rfind("menus: frame 3: Port Options: shadows off\n", 0), 0u) << said;
        EXPECT_NE(said.find("saved shadows = off"), std::string::npos);
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The newlines on both sides tie the match to a whole line, which also means that some
        // line must come before it in the file.
        EXPECT_NE(text.find("\nshadows = off\n"), std::string::npos) << text;
        // Values are read back as text, and the two switches are spelled differently: shadows is
        // "off" where fullscreen is "1".
        EXPECT_EQ(settings_read_key("shadows"), "off");
        EXPECT_EQ(settings_read_key("anti_aliasing"), "4x");
        EXPECT_EQ(settings_read_key("textures"), "smooth");
        EXPECT_EQ(settings_read_key("aspect"), "16:9");
        EXPECT_EQ(settings_read_key("resolution"), "1080p");
        EXPECT_EQ(settings_read_key("fullscreen"), "1");
        testing::internal::CaptureStdout();
        // One group is set and no lines are given, so this store changes a single key of the file
        // written above.
        port_settings_store({true, std::nullopt, std::nullopt, {}});
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(settings_read_key("shadows"), "on");
        EXPECT_EQ(settings_read_key("anti_aliasing"), "4x") << "a group not written is kept";
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qz::engine::menu_render

namespace qz::engine::menu_render {
namespace {

// The menus' frames with the pause menu opened on the Port Options page,
// its settings file in a folder of its own: `choose` moves down to a row
// and presses Cross on it, and keeps what the frames printed.
struct PortFramesRun {
    // Members are initialised in declaration order: file is built from dir, and env points the
    // settings path at file. Moving dir below either of them would read it before it is
    // constructed.
    fs::path dir;
    fs::path file = dir / "settings.toml";
    test_support::ScopedEnv env{{{"QZ_SETTINGS_FILE", file.string()}, {"QZ_DETERMINISTIC", std::nullopt},
                                 {"QZ_SCREENSHOT_FRAME", std::nullopt}}};
    platform::World world;
    // Shares the PauseRun with the Play that is moved into the world, so a test can still read the
    // menu after the frames have run.
    std::shared_ptr<gameplay::PauseRun> run;
    uint64_t cross_frame = 0;
    std::string said;

    explicit PortFramesRun(const std::string& name)
        : dir(fs::temp_directory_path() / (name + std::to_string(::getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        game::PauseMenu menu = port_settings_menu();
        // This refers into `menu`, so it must not be used once the menu is moved into the PauseRun
        // below.
        game::WidgetEntry& w = menu.widget_map.at(game::kPortChoicesWidget);
        w.on_update = game::kPortChoicesUpdate;
        w.on_draw = game::kPortChoicesDraw;
        game::PageEntry page;
        page.address = game::kPortPage;
        page.focus = game::kPortChoicesWidget;
        page.slots[3] = game::kPortChoicesWidget;
        page.shape = 127;  // the installed page's menu state
        menu.page_map[game::kPortPage] = page;
        menu.start_pages[0] = game::kPortPage;

        MenuRt menus;
        menus.context = game::HudData{};
        // Synced before `menu` is moved from, because the sync fills the page as well as returning
        // the record. Shadows on with default graphics and display makes all nine options start at
        // 0.
        menus.port_settings = port_settings_sync(menu, true, {}, {}, std::nullopt);
        world.insert_resource(std::move(menus));
        world.insert_resource(SnapshotRequest{});
        world.insert_resource(platform::PrimaryWindow{});
        LevelData level;
        level.hud = HudLevelData{};
        world.insert_resource(std::move(level));
        gameplay::Play play;
        play.pause = std::make_shared<gameplay::PauseRun>();
        play.pause->menu = std::move(menu);
        play.pause->frames_in_mode = 100;
        play.game.tick.pad.pressed = 0x0800;  // Start opens the menu
        // The capture opened here is closed in choose(), so a test calls choose() once per object,
        // and `said` also holds what opening the menu printed.
        testing::internal::CaptureStdout();
        gameplay::pause_watch_after_tick(world, play);
        // Taken before play is moved into the world, after which play.pause can no longer be
        // relied on.
        run = play.pause;
        world.insert_resource(std::move(play));
        menus_frame_system(world);  // waits for the capture
        menu_snapshot_system(world);
    }
    ~PortFramesRun() { fs::remove_all(dir); }

    // A button held for one frame, released in the next.
    void frame_with(uint16_t buttons) {
        world.insert_resource(game::PadFrame{.buttons = buttons});
        menus_frame_system(world);
    }
    void choose(int downs) {
        for (int k = 0; k < 14; ++k) frame_with(0);  // the opening page's transition
        for (int k = 0; k < downs; ++k) {
            // The empty frame after it makes the next Down a new press instead of one long hold.
            // With the 14 idle frames, choose(5) runs 14 + 10 + 2 = 26 frames.
            frame_with(game::kPadDown);
            frame_with(0);
        }
        // The line carries the frame of the run that read the Cross, as the
        // run's other lines do.
        cross_frame = run->frame;
        frame_with(game::kPadCross);
        frame_with(0);
        said = testing::internal::GetCapturedStdout();
    }
    std::string file_text() const {
        // A file that cannot be opened reads as an empty string, so a missing file fails the text
        // comparison and does not throw.
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// Down five times reaches "Shadows", Cross turns it off, and the frame
// writes the settings file and says so.
TEST(PortSettingsFrames, CrossOnShadowsWritesTheFile) {
    PortFramesRun r("qz_port_frames_");
    ASSERT_TRUE(r.world.resource<MenuRt>()->port_settings);
    r.choose(5);
    const std::string& said = r.said;

    // Option 2 is shadows in the settings' order, even though five Downs were needed to reach its
    // row.
    EXPECT_EQ(game::port_option_value(*r.run->menu, 2), 1) << said;
    const std::string line = fmt::format("menus: frame {}: Port Options: shadows off\n", r.cross_frame);
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find("Port Options: graphics"), std::string::npos) << "only the changed group";
    EXPECT_EQ(settings_read_key("shadows"), "off");
    // A group that was never written has no key at all, rather than a default value.
    EXPECT_EQ(settings_read_key("anti_aliasing"), std::nullopt);
    // Compares the whole text, so an extra key or a repeated header line would fail.
    EXPECT_EQ(r.file_text(), "# Quelm port settings (Port Options page; QZ_GFX_* switches override at start)\n"
                             "shadows = off\n");
    // The next level's page shows what was written.
    ASSERT_TRUE(r.world.resource<PortSettingsKept>());
    // A fresh menu, so the 1 read from it below has to come from the world and not from the page
    // that was edited.
    game::PauseMenu next = port_settings_menu();
    const std::optional<PortSettingsInForce> shown = port_settings_for_menu(r.world, next);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->shadows_on);
    EXPECT_EQ(game::port_option_value(next, 2), 1);
}

// Cross on "Preset" (the first row) steps it to the next preset: the frame
// writes the graphics group alone, says so with the preset's name and
// values, and the file holds the preset's four rows.
TEST(PortSettingsFrames, CrossOnThePresetWritesTheGraphicsAndTheFileAsPinned) {
    PortFramesRun r("qz_port_preset_");
    // The focus starts on the first row, so no Down is needed, and 14 + 2 = 16 frames take the
    // preset from 0 to 1.
    r.choose(0);
    EXPECT_EQ(game::port_option_value(*r.run->menu, 0), 1) << r.said;
    // Doubled braces are literal braces to fmt::format; the single pair takes the frame number.
    const std::string line = fmt::format(
        "menus: frame {}: Port Options: graphics Enhanced (GraphicsSettings {{ aa: X4, hud: Original, textures: "
        "Smooth, detail: Far }})\n",
        r.cross_frame);
    EXPECT_NE(r.said.find(line), std::string::npos) << r.said;
    EXPECT_EQ(r.said.find("Port Options: shadows"), std::string::npos) << "only the changed group";
    // The preset gets no key of its own. It is worked out from the four graphics values whenever a
    // page is filled, as the last check of this test shows.
    EXPECT_EQ(r.file_text(), "# Quelm port settings (Port Options page; QZ_GFX_* switches override at start)\n"
                             "anti_aliasing = 4x\n"
                             "hud = original\n"
                             "textures = smooth\n"
                             "detail = far\n");
    ASSERT_TRUE(r.world.resource<PortSettingsKept>());
    game::PauseMenu next = port_settings_menu();
    const std::optional<PortSettingsInForce> shown = port_settings_for_menu(r.world, next);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->graphics, kPortPresets[1]);
    EXPECT_EQ(game::port_option_value(next, 0), 1);
}

TEST(PortSettingsForMenu, TheResourcesUntilThePageHasWritten) {
    const fs::path dir = fs::temp_directory_path() / ("qz_port_menu_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    test_support::ScopedEnv env({{"QZ_SETTINGS_FILE", (dir / "settings.toml").string()},
                                 {"QZ_DETERMINISTIC", std::nullopt}, {"QZ_SCREENSHOT_FRAME", std::nullopt}});
    // None of the resources inserted below carries the shadows, so the 1 expected for option 2
    // rests on this line of the file.
    test_support::write_file(dir / "settings.toml", "shadows = off\n");
    platform::World world;
    world.insert_resource(kEnhanced);
    world.insert_resource(DisplaySettings{RenderResolution::of_height(720), true, DisplayAspect::Fill});
    // Samples {1, 8} leave out 4x, yet the page still shows 3 for the Enhanced settings: the mask
    // limits what may be chosen, not what is shown.
    world.insert_resource(SupportedMsaa{{1, 8}});
    game::PauseMenu menu = port_settings_menu();
    const std::optional<PortSettingsInForce> from_resources = port_settings_for_menu(world, menu);
    ASSERT_TRUE(from_resources);
    // By option: Enhanced, 4x, shadows off, 720p, fullscreen, Fill, original HUD, Smooth, Far.
    EXPECT_EQ(from_resources->shown, (std::array<uint8_t, 9>{1, 3, 1, 2, 1, 3, 0, 1, 1}));
    EXPECT_EQ(menu.widget_map.at(game::kPortChoicesWidget).payload[game::kPortMasksWord + 1], 0b10011u);

    // This record disagrees with both sources: the file still says shadows off, and the graphics
    // resource still says detail Far. Getting shadows on and Maximum back shows that
    // PortSettingsKept goes before them.
    PortSettingsInForce written = *from_resources;
    written.graphics.detail = DetailLevel::Maximum;
    written.shadows_on = true;
    world.insert_resource(PortSettingsKept{written});
    const std::optional<PortSettingsInForce> kept = port_settings_for_menu(world, menu);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->graphics, written.graphics);
    EXPECT_TRUE(kept->shadows_on);
    EXPECT_EQ(kept->shown[8], 3) << "detail Maximum";
    // Enhanced with its detail raised to Maximum matches no preset.
    EXPECT_EQ(kept->shown[0], 2) << "Custom";

    game::PauseMenu without_page;
    // PortSettingsKept is still in the world here, so the missing page alone makes the result
    // empty.
    EXPECT_FALSE(port_settings_for_menu(world, without_page));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qz::engine::menu_render
