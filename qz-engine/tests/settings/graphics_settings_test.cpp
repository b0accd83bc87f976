/*
 * Checks the graphics settings from their texts to the cameras. The first tests load values from a
 * temporary settings file and from switches, compare them with expected structs, and write them
 * back. The middle ones call the preset, fallback and switch parsers directly. The last two run an
 * App with the real plug-ins, where the requested sample count is cut down to what the GPU offers
 * and then copied to the world cameras. Switches and the draw distance factor are process-wide, so
 * the tests reset them around their cases.
 */
#include "qz-engine/src/settings/graphics_settings.hpp"

#include <gtest/gtest.h>

#include "core/src/switches.hpp"

#include "platform/src/camera.hpp"
#include "platform/src/render_target.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;

using A = AntiAliasing;
using H = HudStyle;
using T = TextureFilter;
using D = DetailLevel;
using Env = std::optional<std::string>;

// Each case of the table test clears this whole list before it sets its own switches. A switch
// that a case uses but that is absent here would leak into the cases after it.
const char* const kSwitches[] = {"QZ_GFX_PRESET", "QZ_GFX_ANTI_ALIASING", "QZ_MSAA",       "QZ_GFX_HUD",
                                 "QZ_GFX_TEXTURES", "QZ_GFX_DETAIL",      "QZ_MSAA_SWITCH"};

struct GraphicsEnv : ::testing::Test {
    // Named after the running test, so that no two tests of this fixture share a file. It has to
    // be declared before `env`, because members are initialized in order of declaration and `env`
    // takes its path.
    fs::path file = fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name()) / "settings.toml";
    ScopedEnv env{{"QZ_SETTINGS_FILE", file.string()}, {"QZ_GFX_PRESET", std::nullopt},
                  {"QZ_GFX_ANTI_ALIASING", std::nullopt}, {"QZ_MSAA", std::nullopt},
                  {"QZ_GFX_HUD", std::nullopt}, {"QZ_GFX_TEXTURES", std::nullopt},
                  {"QZ_GFX_DETAIL", std::nullopt}, {"QZ_MSAA_SWITCH", std::nullopt},
                  {"QZ_DETERMINISTIC", std::nullopt}, {"QZ_SCREENSHOT_FRAME", std::nullopt},
                  {"QZ_DUMP_FRAMES", std::nullopt}};
};

TEST_F(GraphicsEnv, StartValueFromTheFileAndTheSwitches) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::pair<const char*, std::string>> env;
        GraphicsSettings want;
    };
    // An empty `want` is all Original, which is not the same as Off: "msaa = 1" in the file reads
    // as Original, while QZ_MSAA=1 gives Off. The sources apply in a fixed order, the later one
    // winning: msaa, anti_aliasing, QZ_GFX_ANTI_ALIASING, QZ_MSAA. So 8x from the third and 2 from
    // the fourth end as X2. A preset takes the place of the file, and single switches still change
    // it.
    const std::vector<Case> cases = {
        {"nothing", "", {}, {}},
        {"msaa 4 without anti_aliasing", "msaa = 4\n", {}, {A::X4, H::Original, T::Original, D::Original}},
        {"msaa 1 is the original", "msaa = 1\n", {}, {}},
        {"QZ_MSAA 1 is off", "msaa = 4\n", {{"QZ_MSAA", "1"}}, {A::Off, H::Original, T::Original, D::Original}},
        {"an odd msaa count is off", "msaa = 3\n", {}, {A::Off, H::Original, T::Original, D::Original}},
        {"an invalid msaa is the original", "msaa = four\n", {}, {}},
        {"msaa with a plus", "msaa = +8\n", {}, {A::X8, H::Original, T::Original, D::Original}},
        {"anti_aliasing replaces msaa", "msaa = 8\nanti_aliasing = 2x\n", {}, {A::X2, H::Original, T::Original, D::Original}},
        {"an unknown anti_aliasing keeps msaa", "msaa = 8\nanti_aliasing = 2X\n", {}, {A::X8, H::Original, T::Original, D::Original}},
        {"the other keys", "hud = sharp\ntextures = smooth\ndetail = farther\n", {}, {A::Original, H::SharpPixels, T::Smooth, D::Farther}},
        {"no case folding", "textures = Smooth\ndetail = FAR\nhud = Sharp\n", {}, {}},
        {"the enhanced preset ignores the file", "detail = maximum\nmsaa = 8\n", {{"QZ_GFX_PRESET", " enhanced "}},
         {A::X4, H::Original, T::Smooth, D::Far}},
        {"any other preset is all original", "detail = maximum\n", {{"QZ_GFX_PRESET", "fancy"}}, {}},
        {"the preset with a sharp HUD", "", {{"QZ_GFX_PRESET", "enhanced"}, {"QZ_GFX_HUD", "sharp"}},
         {A::X4, H::SharpPixels, T::Smooth, D::Far}},
        {"QZ_MSAA comes after QZ_GFX_ANTI_ALIASING", "", {{"QZ_GFX_ANTI_ALIASING", "8x"}, {"QZ_MSAA", "2"}},
         {A::X2, H::Original, T::Original, D::Original}},
        {"an empty QZ_MSAA is off", "msaa = 4\n", {{"QZ_MSAA", ""}}, {A::Off, H::Original, T::Original, D::Original}},
        {"switches replace file values", "hud = sharp\ntextures = sharp\n",
         {{"QZ_GFX_HUD", "original"}, {"QZ_GFX_TEXTURES", "smooth"}, {"QZ_GFX_DETAIL", " maximum "}},
         {A::Original, H::Original, T::Smooth, D::Maximum}},
        {"unknown switch texts leave the value", "hud = sharp\n", {{"QZ_GFX_HUD", "Sharp"}, {"QZ_GFX_DETAIL", "max"}},
         {A::Original, H::SharpPixels, T::Original, D::Original}},
        {"a switch that is not UTF-8 is unset", "msaa = 4\n", {{"QZ_MSAA", "\xff"}}, {A::X4, H::Original, T::Original, D::Original}},
    };
    for (const Case& c : cases) {
        write_file(file, c.file);
        // Clearing comes before setting; the other way round would wipe the case's own switches.
        for (const char* name : kSwitches) set_switch(name, std::nullopt);
        for (const auto& [name, value] : c.env) set_switch(name, value);
        // Compared as text, so a failure prints all four fields by name.
        EXPECT_EQ(debug_string(load_graphics_settings()), debug_string(c.want)) << c.what;
    }
}

TEST(GraphicsSettings, PresetsAndTheirTexts) {
    struct Case {
        GraphicsSettings s;
        GraphicsPreset want;
    };
    // A preset is recognized only when all four fields match. One changed field, such as X8 for X4
    // or a sharp HUD, makes it Custom, and so does Off where the original preset has Original.
    for (const Case& c : std::vector<Case>{
             {{}, GraphicsPreset::Original},
             {{A::X4, H::Original, T::Smooth, D::Far}, GraphicsPreset::Enhanced},
             {{A::X4, H::SharpPixels, T::Smooth, D::Far}, GraphicsPreset::Custom},
             {{A::Original, H::SharpPixels, T::Original, D::Original}, GraphicsPreset::Custom},
             {{A::X8, H::Original, T::Smooth, D::Far}, GraphicsPreset::Custom},
             {{A::Off, H::Original, T::Original, D::Original}, GraphicsPreset::Custom},
         })
        EXPECT_EQ(graphics_preset(c.s), c.want) << debug_string(c.s);
    EXPECT_EQ(debug_string({A::X4, H::Original, T::Smooth, D::Far}),
              "GraphicsSettings { aa: X4, hud: Original, textures: Smooth, detail: Far }");
    EXPECT_EQ(draw_distance_factor(D::Maximum), 1000.0f);
    EXPECT_EQ(texture_mode(T::Sharp), 2.0f);
}

TEST_F(GraphicsEnv, WritingTheFourKeysInOrder) {
    ::testing::internal::CaptureStdout();
    settings_write_graphics({A::X8, H::SharpPixels, T::Sharp, D::Maximum});
    ::testing::internal::GetCapturedStdout();
    const std::string text = read_file(file);
    // find gives npos, the largest size_t, for a missing line, and that compares as later than any
    // real position. Loading the four values back at the end covers a missing last line.
    const auto at = [&](const char* line) { return text.find(line); };
    ASSERT_NE(at("anti_aliasing = 8x\n"), std::string::npos) << text;
    EXPECT_LT(at("anti_aliasing = 8x\n"), at("hud = sharp\n"));
    EXPECT_LT(at("hud = sharp\n"), at("textures = sharp\n"));
    EXPECT_LT(at("textures = sharp\n"), at("detail = maximum\n"));
    EXPECT_EQ(debug_string(load_graphics_settings()), debug_string({A::X8, H::SharpPixels, T::Sharp, D::Maximum}));
}

TEST(GraphicsSettings, FallbackNeverExceedsTheRequest) {
    struct Case {
        std::vector<uint32_t> supported;
        uint32_t requested, want;
        bool warns;
    };
    // The result is the largest supported count that is not above the request: 3 out of [1, 2, 4,
    // 8] gives 2, and 2 out of [1, 4] gives 1, not 4. An empty list gives 1. A warning appears
    // exactly when the result differs from the request.
    for (const Case& c : std::vector<Case>{{{1, 4}, 2, 1, true},
                                           {{1, 2, 4}, 8, 4, true},
                                           {{1, 4}, 4, 4, false},
                                           {{1, 2, 4, 8}, 3, 2, true},
                                           {{}, 4, 1, true},
                                           {{1, 4}, 1, 1, false}}) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(msaa_fallback(c.supported, c.requested, "start"), c.want);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(!err.empty(), c.warns) << err;
    }
    ::testing::internal::CaptureStderr();
    // The third argument only names the source of the request; it comes back in parentheses in the
    // message.
    msaa_fallback({1, 2, 4}, 8, "QZ_MSAA");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "render settings: MSAA 8 samples (QZ_MSAA) is not supported by this GPU for [Rgba8UnormSrgb, "
              "Depth32Float] (supported: [1, 2, 4]); using 4\n");
}

TEST(GraphicsSettings, MsaaSwitchForms) {
    struct Case {
        const char* text;
        std::optional<MsaaSwitch> want;
    };
    // The form is frame:samples. Outer blanks and plus signs are taken, a blank before the colon
    // is not. A count of 3 or 0 still parses but becomes 1 sample, while a missing or extra part
    // refuses the whole text.
    for (const Case& c : std::vector<Case>{{"600:2", MsaaSwitch{600, 2}},
                                           {" +600:+4 ", MsaaSwitch{600, 4}},
                                           {"10:3", MsaaSwitch{10, 1}},
                                           {"10:0", MsaaSwitch{10, 1}},
                                           {"600", std::nullopt},
                                           {"x:2", std::nullopt},
                                           {":2", std::nullopt},
                                           {"5:", std::nullopt},
                                           {"5 :2", std::nullopt},
                                           {"5:2:3", std::nullopt}})
        EXPECT_EQ(parse_msaa_switch(c.text), c.want) << c.text;
}

// Both plug-ins with a GPU that offers [1, 2, 4] (or none), through several frames.
TEST_F(GraphicsEnv, TheSampleCountReachesTheWorldCamerasWithinWhatTheGpuOffers) {
    set_switch("QZ_MSAA", "8");
    set_switch("QZ_MSAA_SWITCH", "3:2");
    write_file(file, "detail = maximum\n");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    App app;
    app.add_plugin<DeterminismPlugin>();
    app.add_plugin<GraphicsPlugin>();
    app.add_plugin<RenderSettingsPlugin>();
    // Stands in for a renderer, and must be in the world before the first update, after which the
    // output is checked for this list.
    app.insert_resource(GpuLimits{{1, 2, 4}, 4096});
    const Entity cam = app.world().spawn();
    app.world().insert(cam, WorldCamera{});
    const Entity other = app.world().spawn();
    app.world().insert(other, Camera{});
    app.update();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("graphics: GraphicsSettings { aa: X8, hud: Original, textures: Original, detail: Maximum } (Custom)\n"),
              std::string::npos) << out;
    EXPECT_NE(out.find("render settings: MSAA 8 samples requested (QZ_MSAA)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("render settings: supported MSAA sample counts [1, 2, 4] (adapter format features)\n"),
              std::string::npos) << out;
    EXPECT_NE(err.find("(QZ_MSAA) is not supported"), std::string::npos) << err;
    EXPECT_EQ(world_draw_distance_factor(), 1000.0f);
    ASSERT_NE(app.world().get<Msaa>(cam), nullptr);
    // 8 was requested and the list ends at 4, so the camera gets 4.
    EXPECT_EQ(app.world().get<Msaa>(cam)->samples, 4u);
    EXPECT_EQ(app.world().get<Msaa>(other), nullptr) << "only world cameras get the count";

    // Frame 3: the switch asks for 2.
    app.update();
    // This was frame 2, so the switch "3:2" has not acted yet.
    EXPECT_EQ(app.world().get<Msaa>(cam)->samples, 4u);
    ::testing::internal::CaptureStdout();
    app.update();
    // The whole output is compared, so the third update may print nothing besides the switch's own
    // line.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "render settings: frame 3: MSAA 2 samples (QZ_MSAA_SWITCH)\n");
    EXPECT_EQ(app.world().get<Msaa>(cam)->samples, 2u);

    // The options page: 8x falls back to 4 without a warning; off gives 1.
    app.world().resource_mut<GraphicsSettings>()->aa = A::X8;
    // A changed resource is picked up on the next update and replaces the 2 samples that the
    // switch had left: 8 is asked for, 4 is given.
    app.update();
    EXPECT_EQ(app.world().get<Msaa>(cam)->samples, 4u);
    app.world().resource_mut<GraphicsSettings>()->aa = A::Off;
    app.update();
    EXPECT_EQ(app.world().get<Msaa>(cam)->samples, 1u);
    // The factor lives outside the App and was raised to 1000 by "detail = maximum"; without this
    // it would carry over to later tests in the process.
    set_world_draw_distance_factor(1.0f);
}

TEST_F(GraphicsEnv, WithoutARendererTheListIsOneAndFour) {
    set_switch("QZ_MSAA", "2");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    App app;
    app.add_plugin<RenderSettingsPlugin>();
    app.update();
    const std::string out = ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("supported MSAA sample counts [1, 4] (no renderer: WebGPU guarantee)\n"), std::string::npos)
        << out;
    // No GpuLimits was inserted, so the request for 2 meets the list [1, 4] and goes down to 1.
    EXPECT_EQ(app.world().resource<MsaaSetting>()->samples, 1u);
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(app.world().resource<SupportedMsaa>()->counts, (std::vector<uint32_t>{1, 4}));
}

}  // namespace
}  // namespace qz::engine
