// The HUD renderer's level objects (atlas, float targets, cameras, meshes,
// composite nodes), its summary line and switches, the pad and its limit,
// the frame's mesh rebuilds and the HUD look.
#include "qz-engine/src/hud_render/hud_renderer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include "core/src/switches.hpp"
#include "platform/src/app.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/schedule.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/ui_layout.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/hud/hud_plugin.hpp"
#include "qz-engine/src/hud_render/hud_2d_hook.hpp"
#include "qz-engine/src/hud_render/hud_draw_lists.hpp"
#include "qz-engine/src/hud_render/hud_frame.hpp"
#include "qz-engine/src/hud_images/hud_images.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/tests/support/hud_level_files.hpp"
#include "qz-formats/src/ui/hud_banks.hpp"

namespace qz::engine {
namespace {

using platform::Entity;
using platform::World;

// Checks the HUD renderer from its pure helpers (pad, switches, summary line) up to the systems
// working on a World. The fixture holds a small level and a 4:3 window; hud_render_system turns
// these into a HudScene with its atlas, targets, cameras, meshes and composites, and
// hud_build_system then refreshes them as a frame would. Tests that use the scene must therefore
// run hud_render_system first. Later tests change the window, the hook, the draw lists or the look
// between builds and compare handles, versions and stamps to see what was replaced. The last test
// covers the plugin's switch and the reset on leaving a level.
HudLevelData hud_renderer_level() {
    HudLevelData d;
    d.hud = formats::read_hud_banks(test_support::hud_level_header(), {}).value();
    d.fonts.addresses = {0x3A8000, 0x3A8400, 0x3A8800};
    d.frame_images.push_back({std::vector<uint8_t>(16 * 8 * 4, 0x40), 16, 8});
    // An empty picture still takes a place in the frame list: the summary counts two frames and
    // table_a gets two entries.
    d.frame_images.push_back({{}, 0, 0});
    // Slot 0 is absent on purpose. The slot stays in table_b with present 0, so the picture after
    // it keeps number 1, while the summary counts one texture.
    d.fx_textures.push_back(std::nullopt);
    d.fx_textures.push_back(formats::RgbaPicture{std::vector<uint8_t>(32 * 32 * 4, 0x20), 32, 32});
    // Message number 7 ends in a line feed, which the summary test expects to see escaped as \x0a.
    d.messages.push_back({{'H', 'i', 0x0A}, 7, 0});
    d.language = 2;
    return d;
}

// Clears the switches on entry and again on exit, so a value left in the process can't change a
// test and a test's own value can't reach the next one.
struct HudSwitchesCleared {
    HudSwitchesCleared() { clear(); }
    ~HudSwitchesCleared() { clear(); }
    static void clear() {
        for (const char* n : {"QZ_HUD", "QZ_HUD_DEMO", "QZ_HUD_TEXT", "QZ_HUD_TEXT_WINDOW", "QZ_HUD_HELP"})
            set_switch(n, std::nullopt);
    }
};

// Names of the entities spawned, each with the entity.
std::map<std::string, Entity> hud_named(World& w) {
    std::map<std::string, Entity> out;
    for (Entity e : w.entities_with<platform::Name>()) {
        std::string name = w.get<platform::Name>(e)->value;
        // Two composites share the name "hud composite (alpha above 1)", and without the suffix
        // the second would overwrite the first in the map. The suffix tells two entities apart; a
        // third of the same name would replace the second.
        if (out.contains(name)) name += " #2";
        out[name] = e;
    }
    return out;
}

TEST(HudPad, FromTheAspectAndLimitedToTheLargestTexture) {
    struct Case {
        uint32_t w, h, max;
        int32_t pad;
    };
    // The pads agree with widening the 512 columns by the window's aspect over 4:3, halving the
    // extra and rounding down. For 1920 x 1080 that is 512 * (16/9) / (4/3) = 682.67, and (682.67
    // - 512) / 2 gives 85. Where the limit decides, the pad is (max - 512) / 2: 2048 gives 768,
    // the odd 2049 also gives 768, and 600 gives 44.
    const Case cases[] = {
        {640, 480, 16384, 0},      // 4:3
        {800, 800, 16384, 0},      // narrower
        {1920, 1080, 16384, 85},   // 16:9: 682 x 416 targets
        {2560, 1080, 16384, 199},  // 64:27
        {0, 0, 16384, 0},          // each side at least 1
        // A 4000 x 1 window asks for millions of pixels: 512 + 2P fits the limit.
        {4000, 1, 16384, 7936},
        {4000, 1, 2048, 768},
        {4000, 1, 2049, 768},
        {1920, 1080, 600, 44},
        {1920, 1080, 512, 0},
        {1920, 1080, 100, 0},  // a limit below the HUD's own width: no pad
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hud_pad(c.w, c.h, c.max), c.pad) << c.w << "x" << c.h << " limit " << c.max;
        // The bound is never below 512, since the HUD keeps its own width even under a smaller
        // limit. With max 100 the pad is 0 and the width is still 512.
        EXPECT_LE(512 + 2 * int64_t{hud_pad(c.w, c.h, c.max)}, std::max<int64_t>(c.max, 512));
    }
}

TEST(HudSwitchForms, OnlyExactValuesTurnTheFlagsOn) {
    using O = std::optional<std::string>;
    struct Case {
        O demo, text, window, help;
        HudSwitches want;
    };
    // A flag needs exactly "1": "01", " 1", "1 " and "true" leave it off. An empty text counts as
    // unset, but a byte that isn't UTF-8 is kept as it is. The help number may have spaces and a
    // sign around it (" +7 " is 7), while a sign alone, or 2147483648, one past the int32_t range,
    // counts as unset.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
        {"1", "Hello", "1", "12", {true, "Hello", true, 12}},
        {"true", "", "01", "+", {}},
        {"01", std::nullopt, " 1", "-", {}},
        {" 1", "x", "true", "-5", {false, "x", false, -5}},
        {"1 ", "\xff", "0", " +7 ", {false, "\xff", false, 7}},
        {"0", std::nullopt, std::nullopt, "2147483648", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hud_switches_from(c.demo, c.text, c.window, c.help), c.want)
            << c.demo.value_or("-") << " " << c.help.value_or("-");
    EXPECT_TRUE(hud_switched_off("0"));
    // Spaces and tabs around the 0 are ignored here, unlike for the flags above. Beyond that the
    // value must be a single 0, and an unset switch leaves the HUD on.
    EXPECT_TRUE(hud_switched_off(" 0 \t"));
    EXPECT_FALSE(hud_switched_off("00"));
    EXPECT_FALSE(hud_switched_off("off"));
    EXPECT_FALSE(hud_switched_off(std::nullopt));
}

TEST(HudSummaryLine, CountsAddressesAtlasAndSuffixes) {
    const HudLevelData d = hud_renderer_level();
    // The icon number is one less than icon_count(). Widening to int64_t before the subtraction
    // keeps an unsigned count of zero from wrapping to a huge number.
    const std::string base = fmt::format(
        "hud: {} icons, 2 frames, 1 fx textures, glyph tables 0x3a8000/0x3a8400/0x3a8800, 1 messages (language 2), "
        "atlas 1024x1057",
        int64_t{d.hud.icon_count()} - 1);
    EXPECT_EQ(hud_summary_line(d, 1057, {}), base);
    EXPECT_EQ(hud_summary_line(d, 1057, {true, std::nullopt, false, std::nullopt}),
              base + "; QZ_HUD_DEMO: bolts 1234 at tick 60, HP 3 at tick 180");
    // The lone byte 0xff is not valid UTF-8, so the line shows U+FFFD in its place, which is the
    // three bytes ef bf bd.
    EXPECT_EQ(hud_summary_line(d, 1057, {false, "A\xff", true, std::nullopt}),
              base + "; QZ_HUD_TEXT A\xef\xbf\xbd (window)");
    EXPECT_EQ(hud_summary_line(d, 1057, {false, "A", false, 7}), base + "; QZ_HUD_TEXT A; QZ_HUD_HELP 7: Hi\\x0a");
    EXPECT_EQ(hud_summary_line(d, 1057, {false, std::nullopt, false, -5}),
              base + "; QZ_HUD_HELP -5: Paradox! This message does not exist");
}

// Gives each test a World with the level, a 640 x 480 window (pad 0) and default GPU limits.
// HudRender, Hud2dHook, SceneLayer, the draw lists and the graphics settings are left out, so
// tests insert the ones they need and the systems also run without them.
class HudRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        LevelData level;
        level.hud = hud_renderer_level();
        w.insert_resource(std::move(level));
        platform::PrimaryWindow win;
        win.physical_width = 640;
        win.physical_height = 480;
        w.insert_resource(win);
        w.insert_resource(platform::GpuLimits{});
    }
    // The scene exists once hud_render_system has run on a level with HUD data; before that there
    // is no resource to return.
    HudScene& scene() { return w.res_mut<HudScene>(); }
    // The handle must still be in the collection, because the pointer from get is used without a
    // check.
    const platform::Image& image(platform::ImageHandle h) { return *w.res<platform::Images>().get(h); }
    HudSwitchesCleared cleared;
    World w;
};

TEST_F(HudRendererTest, TheLevelsTargetsCamerasMeshesAndCompositeNodes) {
    ::testing::internal::CaptureStdout();
    // The system prints its summary line, so stdout is captured around it and the text is matched
    // against the atlas built.
    hud_render_system(w);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("hud: ", 0), 0u) << out;
    ASSERT_TRUE(w.has_resource<HudScene>());
    // The atlas: the packed rows (the tallest image, 32) and the dynamic rows.
    const platform::Image& atlas = image(scene().atlas);
    EXPECT_EQ(atlas.width, 1024u);
    EXPECT_EQ(atlas.height, 32u + 1024u);
    // 32 packed rows and 1024 dynamic rows make 1056, with 4 bytes for each of the 1024 pixels in
    // a row.
    EXPECT_EQ(atlas.pixels.size(), size_t{1024} * 1056 * 4);
    EXPECT_NE(out.find("atlas 1024x1056\n"), std::string::npos) << out;
    // The dynamic rows begin right under the packed ones. A smaller base_row would let a picture
    // loaded later overwrite the level's own images.
    EXPECT_EQ(w.res<HudImages>().base_row, 32u);
    EXPECT_EQ(w.res<HudImages>().atlas, scene().atlas);
    // The size is asserted, not just expected, because the next lines index into the table.
    ASSERT_EQ(scene().table_a.size(), 2u);
    EXPECT_EQ(scene().table_a[0].w, 16);
    ASSERT_EQ(scene().table_b.size(), 2u);
    EXPECT_EQ(scene().table_b[0].present, 0u) << "the empty FX slot";
    EXPECT_EQ(scene().table_b[1].present, 1u);
    for (const platform::ImageHandle t : {scene().target, scene().static_target}) {
        EXPECT_EQ(image(t).width, 512u);
        EXPECT_EQ(image(t).height, 416u);
        EXPECT_EQ(image(t).format, platform::ImageFormat::Rgba16Float);
        EXPECT_TRUE(image(t).render_target);
    }

    auto named = hud_named(w);
    struct CameraCase {
        const char* name;
        platform::ImageHandle target;
        int32_t order;
        unsigned layer;
    };
    // The two targets are kept apart by layer: the main primitives are on 29 and the static passes
    // on 30, matching the two cameras. Both clear to alpha 0, so what no primitive covers stays
    // transparent for the composite.
    for (const CameraCase& c : {CameraCase{"hud camera (512x416 offscreen)", scene().target, -10, 29},
                                CameraCase{"hud static camera (512x416 offscreen)", scene().static_target, -9, 30}}) {
        ASSERT_TRUE(named.contains(c.name)) << c.name;
        const Entity e = named[c.name];
        const platform::Camera& cam = *w.get<platform::Camera>(e);
        EXPECT_EQ(cam.order, c.order);
        EXPECT_EQ(cam.target, platform::RenderTarget::to_image(c.target, 1.0f));
        EXPECT_EQ(cam.clear.mode, platform::ClearColorConfig::Mode::Custom);
        EXPECT_EQ(cam.clear.colour.a, 0.0f);
        EXPECT_TRUE(w.has<platform::Hdr>(e));
        EXPECT_TRUE(w.has<platform::Camera2d>(e));
        EXPECT_EQ(w.get<platform::Msaa>(e)->samples, 1u);
        EXPECT_EQ(*w.get<platform::RenderLayers>(e), platform::RenderLayers::layer(c.layer));
    }
    const Entity prims = named["hud primitives"];
    EXPECT_TRUE(w.has<HudMesh>(prims));
    EXPECT_EQ(*w.get<platform::RenderLayers>(prims), platform::RenderLayers::layer(29));
    EXPECT_EQ(w.get<platform::MeshDraw>(prims)->mesh, scene().meshes[0]);
    for (int n = 0; n < 3; ++n) {
        // The z value is the pass number, which puts the three passes in a fixed order. Mesh 0
        // belongs to the main primitives, so pass n draws mesh n + 1, and pass 1 is the one with
        // the additive define.
        const Entity pass = named[fmt::format("hud static pass {}", n)];
        EXPECT_EQ(w.get<platform::Transform>(pass)->translation.z, float(n));
        EXPECT_EQ(*w.get<platform::RenderLayers>(pass), platform::RenderLayers::layer(30));
        const platform::Material& m = *w.res<platform::Materials>().get(w.get<platform::MeshDraw>(pass)->material);
        const bool additive = std::find(m.defines.begin(), m.defines.end(), "HUD_ADD") != m.defines.end();
        EXPECT_EQ(additive, n == 1) << n;
        EXPECT_EQ(w.get<platform::MeshDraw>(pass)->mesh, scene().meshes[size_t(n) + 1]);
    }

    // The composite over every other node, its children stacked inside it.
    const Entity top = named["hud composite"];
    EXPECT_EQ(w.get<platform::GlobalZIndex>(top)->value, 2147483647);
    EXPECT_TRUE(w.has<HudCompositeNode>(top));
    EXPECT_EQ(*w.get<platform::Node>(top), (platform::Node{platform::Val::px(0), platform::Val::px(0),
                                                            platform::Val::percent(100), platform::Val::percent(100)}));
    const Entity cam = w.spawn();
    w.insert(cam, platform::Camera{});
    w.insert(cam, platform::DefaultUiCamera{});
    const Entity other = w.spawn();
    w.insert(other, platform::Node{});
    w.insert(other, platform::UiMaterialNode{platform::Handle<platform::Material>{999}});
    // One below the composite's 2147483647, the largest int32_t, so this is the closest rival
    // another node can be without a tie. It must still come out first in the draw order.
    w.insert(other, platform::GlobalZIndex{2147483646});
    std::vector<std::string> order;
    for (const platform::UiDraw& d : platform::ui_draws_for_camera(w, cam, {1280, 720}))
        order.push_back(w.has<platform::Name>(d.node) ? w.get<platform::Name>(d.node)->value : "other");
    // The parent is drawn before its children, even those with a negative z index. The children
    // then follow by index: -2, -1 and 1. "hud box" is a child too but gives no draw.
    EXPECT_EQ(order, (std::vector<std::string>{"other", "hud composite", "hud composite (alpha above 1)",
                                               "hud composite (alpha above 1)", "hud static composite"}));
    const Entity box = named["hud box"];
    EXPECT_TRUE(w.has<UiBoxed>(box));
    EXPECT_TRUE(w.has<HudBoxNode>(box));
    EXPECT_EQ(w.get<platform::Parent>(box)->entity, top);
    EXPECT_EQ(w.get<platform::ZIndex>(named["hud static composite"])->value, 1);
    EXPECT_EQ(w.get<platform::ZIndex>(named["hud composite (alpha above 1)"])->value, -2);
    EXPECT_EQ(w.get<platform::ZIndex>(named["hud composite (alpha above 1) #2"])->value, -1);
    // Each composite reads its target with the look's params.
    ASSERT_EQ(scene().composites.size(), 4u);
    const platform::Material& main = *w.res<platform::Materials>().get(scene().composites[0]);
    EXPECT_EQ(main.textures.at(0).second, scene().target);
    EXPECT_EQ(w.res<platform::Materials>().get(scene().composites[3])->textures.at(0).second, scene().static_target);
}

TEST_F(HudRendererTest, ALevelWithoutHudDataGetsOneLineAndNothingElse) {
    // Only the HUD part is removed; the LevelData resource itself stays. The system must then stop
    // before spawning anything, which the entity count of 0 confirms.
    w.res_mut<LevelData>().hud.reset();
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    hud_render_system(w);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "hud: no HUD data for this level\n");
    EXPECT_FALSE(w.has_resource<HudScene>());
    EXPECT_EQ(w.entity_count(), 0u);
}

TEST_F(HudRendererTest, ALevelWithoutImagesHasTheMinimalAtlas) {
    HudLevelData& d = *w.res_mut<LevelData>().hud;
    d.frame_images.clear();
    d.fx_textures.clear();
    ::testing::internal::CaptureStdout();
    hud_render_system(w);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("0 frames, 0 fx textures"), std::string::npos);
    // With nothing to pack the atlas still has one packed row, so the height is 1 + 1024 and the
    // dynamic rows start at row 1.
    EXPECT_EQ(image(scene().atlas).height, 1025u);
    EXPECT_EQ(w.res<HudImages>().base_row, 1u);
}

TEST_F(HudRendererTest, TheTargetsWidenWithTheWindowAndMeshesRebuildOnlyOnChange) {
    ::testing::internal::CaptureStdout();
    hud_render_system(w);
    ::testing::internal::GetCapturedStdout();
    HudRender hud;
    hud.items.push_back(game::hud_item::Rect{100, 120, 50, 200, 0x80});
    w.insert_resource(hud);
    hud_build_system(w);
    EXPECT_EQ(scene().pad, 0);
    EXPECT_EQ(image(scene().target).width, 512u);
    EXPECT_EQ(scene().prims.prims.size(), 7u) << "the pill box's seven quads";
    const platform::Mesh* m = w.res<platform::Meshes>().get(scene().meshes[0]);
    ASSERT_NE(m, nullptr);
    // Four vertices to a quad: 7 * 4 = 28.
    EXPECT_EQ(m->positions.size(), 28u);
    // A version that stays the same across a build shows that the mesh was not written. Both the
    // main mesh and a static one are watched, since they could be rebuilt separately.
    const uint64_t built = *w.res<platform::Meshes>().version(scene().meshes[0]);
    const uint64_t static_built = *w.res<platform::Meshes>().version(scene().meshes[1]);
    hud_build_system(w);
    EXPECT_EQ(*w.res<platform::Meshes>().version(scene().meshes[0]), built) << "a still HUD uploads nothing";
    EXPECT_EQ(*w.res<platform::Meshes>().version(scene().meshes[1]), static_built);

    struct Case {
        uint32_t w, h, max, width;
        int32_t pad;
    };
    // The width is 512 + 2 * pad: 85 gives 682, and 768 gives 2048, exactly the limit. The last
    // case is 4:3 again and checks that the targets also get narrower.
    for (const Case& c : {Case{1920, 1080, 16384, 682, 85}, Case{4000, 1, 2048, 2048, 768}, Case{800, 600, 2048, 512, 0}}) {
        w.res_mut<platform::PrimaryWindow>().physical_width = c.w;
        w.res_mut<platform::PrimaryWindow>().physical_height = c.h;
        w.res_mut<platform::GpuLimits>().max_texture_size = c.max;
        hud_build_system(w);
        EXPECT_EQ(scene().pad, c.pad) << c.w;
        EXPECT_EQ(image(scene().target).width, c.width) << c.w;
        EXPECT_EQ(image(scene().static_target).width, c.width) << c.w;
        EXPECT_EQ(image(scene().target).height, 416u);
        EXPECT_EQ(scene().caches[0].pad, c.pad) << "the pad rebuilds the mesh";
    }
    // Hidden by the 2D layer or the scene layer: no primitives.
    w.res_mut<HudRender>().items.push_back(game::hud_item::Rect{1, 2, 3, 4, 5});
    // The item list was just extended, so an empty result comes from the hiding and not from a
    // lack of items.
    w.insert_resource(SceneLayer{1});
    hud_build_system(w);
    EXPECT_TRUE(scene().prims.prims.empty());
    // Shown again before the hook's state is set, so that each of the two ways of hiding is tested
    // alone.
    w.insert_resource(SceneLayer{0});
    w.insert_resource(Hud2dHook{1});
    hud_build_system(w);
    EXPECT_TRUE(scene().prims.prims.empty());
    w.insert_resource(Hud2dHook{0});
    hud_build_system(w);
    // Two boxes of seven quads. The item pushed before the HUD was hidden is still there, so
    // hiding skips the items without clearing them.
    EXPECT_EQ(scene().prims.prims.size(), 14u);
}

// A new pad gives both targets as new images, shown wherever the old ones
// were (both cameras, all four composites); the old images are dropped.
TEST_F(HudRendererTest, AWiderPadSwapsInCopiesOfTheTargetsEverywhereTheyAreShown) {
    ::testing::internal::CaptureStdout();
    hud_render_system(w);
    ::testing::internal::GetCapturedStdout();
    auto named = hud_named(w);
    const Entity camera = named["hud camera (512x416 offscreen)"];
    const Entity static_camera = named["hud static camera (512x416 offscreen)"];
    // Texture 0 of a composite's material is the target it reads, so this tells which image that
    // composite would show.
    auto shown_by = [&](size_t composite) {
        return w.res<platform::Materials>().get(scene().composites[composite])->textures.at(0).second;
    };
    // A first build at 4:3 settles the pad at 0, so the swaps below come from the window's new
    // size.
    hud_build_system(w);
    const platform::ImageHandle first = scene().target, first_static = scene().static_target;
    EXPECT_EQ(scene().pad, 0);
    // The first case widens the targets to 682 and the second, again 4:3, brings them back to 512,
    // so the swap is checked in both directions.
    for (const auto& [width, height, pad] : {std::tuple{1920u, 1080u, 85}, std::tuple{1024u, 768u, 0}}) {
        // The handles are copied before the build, because the scene's own fields are replaced
        // during it.
        const platform::ImageHandle old = scene().target, old_static = scene().static_target;
        w.res_mut<platform::PrimaryWindow>().physical_width = width;
        w.res_mut<platform::PrimaryWindow>().physical_height = height;
        hud_build_system(w);
        ASSERT_EQ(scene().pad, pad) << width;
        const platform::ImageHandle now = scene().target, now_static = scene().static_target;
        EXPECT_NE(now, old) << width;
        EXPECT_NE(now_static, old_static) << width;
        EXPECT_FALSE(w.res<platform::Images>().contains(old)) << width;
        EXPECT_FALSE(w.res<platform::Images>().contains(old_static)) << width;
        EXPECT_EQ(image(now).width, 512u + 2 * uint32_t(pad));
        EXPECT_EQ(image(now).format, platform::ImageFormat::Rgba16Float);
        EXPECT_TRUE(image(now).render_target);
        // A camera left on the old handle would draw into an image that is gone, and a composite
        // left on it would read one. That is why each holder is checked as well as the scene.
        EXPECT_EQ(w.get<platform::Camera>(camera)->target, platform::RenderTarget::to_image(now, 1.0f)) << width;
        EXPECT_EQ(w.get<platform::Camera>(static_camera)->target, platform::RenderTarget::to_image(now_static, 1.0f));
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(shown_by(k), now) << width << " composite " << k;
        EXPECT_EQ(shown_by(3), now_static) << width;
    }
    EXPECT_NE(scene().target, first) << "back at 4:3: still a new image";
    EXPECT_NE(scene().static_target, first_static);
    // The same pad again: no new image.
    const platform::ImageHandle kept = scene().target;
    // The stamp covers the whole material collection, so an equal value shows that no composite
    // was written again, not just that the target is the same.
    const uint64_t stamp = w.res<platform::Materials>().stamp();
    hud_build_system(w);
    EXPECT_EQ(scene().target, kept);
    EXPECT_EQ(w.res<platform::Materials>().stamp(), stamp);
    // A target gone from the images: the other is still swapped, and the pad
    // is asked for again on the next frame.
    w.res_mut<platform::Images>().remove(scene().target);
    const platform::ImageHandle static_before = scene().static_target;
    w.res_mut<platform::PrimaryWindow>().physical_width = 1920;
    w.res_mut<platform::PrimaryWindow>().physical_height = 1080;
    hud_build_system(w);
    // Keeping the old pad leaves a difference from the window's 85, and that difference is what
    // makes the next build try again.
    EXPECT_EQ(scene().pad, 0) << "not stored while a target could not be copied";
    EXPECT_NE(scene().static_target, static_before);
    EXPECT_EQ(image(scene().static_target).width, 682u);
    EXPECT_EQ(scene().caches[0].pad, 85) << "the mesh is built for the window's pad all the same";
    const platform::ImageHandle widened = scene().static_target;
    hud_build_system(w);
    // The retry runs on every build while the main target is missing. If it did not skip a target
    // that already has the right width, it would make a new static image each frame.
    EXPECT_EQ(scene().static_target, widened) << "the target already widened is not copied again";
    EXPECT_EQ(scene().pad, 0);
}

// The primitives other renderers hand over: the main list after the game
// HUD's own (also while the game HUD is hidden), the pass lists as the
// three static meshes.
TEST_F(HudRendererTest, TheHooksListsAreDrawnAfterTheHudAndAsTheStaticPasses) {
    ::testing::internal::CaptureStdout();
    hud_render_system(w);
    ::testing::internal::GetCapturedStdout();
    HudRender hud;
    hud.items.push_back(game::hud_item::Rect{100, 120, 50, 200, 0x80});
    w.insert_resource(hud);
    // Makes an 8 x 8 square at the given x. The colour differs from one primitive to the next, so
    // the comparisons below can tell which one landed where.
    auto prim = [](int32_t x, uint32_t colour) {
        HudPrim p;
        p.corners = {{{x, 10}, {x + 8, 10}, {x, 18}, {x + 8, 18}}};
        p.colour = colour;
        return p;
    };
    Hud2dHook hook;
    hook.main = {prim(300, 0x80000011), prim(310, 0x80000012)};
    hook.passes[0] = {prim(1, 0x80000020)};
    // Pass 1 is left empty between two filled ones, which shows that an empty pass keeps its own
    // mesh and the later pass does not move up.
    hook.passes[2] = {prim(2, 0x80000022), prim(3, 0x80000023), prim(4, 0x80000024)};
    w.insert_resource(hook);
    hud_build_system(w);
    const std::vector<HudPrim>& prims = scene().prims.prims;
    ASSERT_EQ(prims.size(), 7u + 2u);
    EXPECT_EQ(prims[7], hook.main[0]) << "after the pill box's seven quads";
    EXPECT_EQ(prims[8], hook.main[1]);
    // Four positions to a quad. The empty mesh has 3 positions and comes out as 0 quads here, so
    // the checks for it compare the position count directly.
    auto quads = [&](size_t m) { return w.res<platform::Meshes>().get(scene().meshes[m])->positions.size() / 4; };
    EXPECT_EQ(quads(0), 9u);
    EXPECT_EQ(quads(1), 1u) << "pass 0";
    EXPECT_EQ(w.res<platform::Meshes>().get(scene().meshes[2])->positions.size(), 3u) << "pass 1: the empty mesh";
    EXPECT_EQ(quads(3), 3u) << "pass 2";
    // Hidden game HUD: the hook's primitives only.
    w.res_mut<Hud2dHook>().state = 1;
    hud_build_system(w);
    // State 1 drops the seven quads of the game HUD and keeps the two from the hook, which now
    // start at index 0.
    ASSERT_EQ(scene().prims.prims.size(), 2u);
    EXPECT_EQ(scene().prims.prims[0], hook.main[0]);
    // Lists emptied again: the static meshes go back to the empty mesh.
    w.insert_resource(Hud2dHook{});
    // The default hook has state 0, so the game HUD shows again and the main mesh returns to seven
    // quads.
    hud_build_system(w);
    for (size_t m = 1; m < 4; ++m)
        EXPECT_EQ(w.res<platform::Meshes>().get(scene().meshes[m])->positions.size(), 3u) << m;
    EXPECT_EQ(quads(0), 7u);
}

// The frame's draw lists follow the static pass of their layer in the same
// mesh, with or without the hook.
TEST_F(HudRendererTest, TheDrawListsJoinTheStaticPassOfTheirLayer) {
    ::testing::internal::CaptureStdout();
    hud_render_system(w);
    ::testing::internal::GetCapturedStdout();
    auto prim = [](int32_t x) {
        HudPrim p;
        p.corners = {{{x, 10}, {x + 8, 10}, {x, 18}, {x + 8, 18}}};
        p.colour = 0x80000000u;
        return p;
    };
    // Reads the x of a quad's first corner, at position 4 * quad. The tests compare these with
    // each other and not with the input, so they check order without depending on the mesh's
    // coordinate scale.
    auto first_x = [&](size_t m, size_t quad) {
        return w.res<platform::Meshes>().get(scene().meshes[m])->positions.at(4 * quad).x;
    };
    auto quads = [&](size_t m) { return w.res<platform::Meshes>().get(scene().meshes[m])->positions.size() / 4; };
    HudDrawLists lists;
    lists.layers[0] = {prim(40), prim(50)};
    lists.layers[2] = {prim(60)};
    // No Hud2dHook is in the World yet, so the build has to take the lists without one.
    w.insert_resource(lists);
    hud_build_system(w);
    EXPECT_EQ(quads(1), 2u) << "no hook: the lists alone";
    EXPECT_EQ(w.res<platform::Meshes>().get(scene().meshes[2])->positions.size(), 3u) << "layer 1: the empty mesh";
    EXPECT_EQ(quads(3), 1u);
    Hud2dHook hook;
    hook.passes[0] = {prim(1)};
    hook.passes[1] = {prim(2)};
    w.insert_resource(hook);
    hud_build_system(w);
    // One primitive from the pass and two from the lists. The inputs have x at 1, 40 and 50, so a
    // rising x in the mesh shows pass first, then the lists in their own order.
    ASSERT_EQ(quads(1), 3u);
    EXPECT_LT(first_x(1, 0), first_x(1, 1)) << "the pass's own primitive first";
    EXPECT_LT(first_x(1, 1), first_x(1, 2));
    EXPECT_EQ(quads(2), 1u);
    EXPECT_EQ(quads(3), 1u);
    clear_hud_draw_lists(w);
    hud_build_system(w);
    // Clearing the lists leaves the hook alone. Mesh 1 keeps the primitive of pass 0, while mesh 3
    // had only the list's quad and goes back to the empty mesh.
    EXPECT_EQ(quads(1), 1u) << "lists emptied: the passes alone";
    EXPECT_EQ(w.res<platform::Meshes>().get(scene().meshes[3])->positions.size(), 3u);
}

TEST_F(HudRendererTest, TheSharpLookSetsEveryCompositesParamsInTheSameFrame) {
    GraphicsSettings g;
    g.hud = HudStyle::SharpPixels;
    // The settings are in place before the level's objects are made, so the composites must start
    // out sharp without a call to apply_hud_look.
    w.insert_resource(g);
    ::testing::internal::CaptureStdout();
    hud_render_system(w);
    ::testing::internal::GetCapturedStdout();
    // Reads the first float of the material's first uniform block, which is 0 for the sharp look
    // and 1 for the original one. The block is raw bytes, hence the memcpy.
    auto first = [&](size_t k) {
        const auto& block = w.res<platform::Materials>().get(scene().composites[k])->uniform_blocks.at(0).second;
        float x = 0;
        std::memcpy(&x, block.data(), 4);
        return x;
    };
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(first(k), 0.0f) << "made sharp";
    w.res_mut<GraphicsSettings>().hud = HudStyle::Original;
    // Changing the setting does not touch the materials by itself; this call carries it over to
    // all four composites.
    apply_hud_look(w);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(first(k), 1.0f) << k;
    const uint64_t stamp = w.res<platform::Materials>().stamp();
    apply_hud_look(w);
    // Calling again with the same look must leave the collection's stamp alone, or the materials
    // would count as changed on each call.
    EXPECT_EQ(w.res<platform::Materials>().stamp(), stamp) << "no change, no write";
    w.res_mut<GraphicsSettings>().hud = HudStyle::SharpPixels;
    apply_hud_look(w);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(first(k), 0.0f) << k;
}

TEST(HudPluginSwitch, OffKeepsTheResourcesAndTheirResetButAddsNoHud) {
    HudSwitchesCleared cleared;
    for (const char* value : {"0", " 0 ", "1"}) {
        // Set before the plugin is added, because the switch decides which systems are registered
        // at that point.
        set_switch("QZ_HUD", value);
        platform::App app;
        app.add_plugin<HudPlugin>();
        World& w = app.world();
        EXPECT_TRUE(w.has_resource<Hud2dHook>());
        EXPECT_TRUE(w.has_resource<SceneLayer>());
        EXPECT_TRUE(w.has_resource<gameplay::HudFeed>());
        // " 0 " counts as off too, so two of the three values expect no HUD systems.
        const bool off = std::string(value) != "1";
        // A schedule that was never created counts as not holding the system, so the check also
        // works when the switch is off and nothing made that schedule.
        auto has = [&](platform::ScheduleLabel s, platform::SystemLabel l) {
            platform::Schedule* found = w.schedules().find(s);
            return found != nullptr && found->contains(l);
        };
        EXPECT_EQ(has(level_schedule::LevelStartup, kHudRenderSystem), !off) << value;
        EXPECT_EQ(has(platform::schedule::Update, kHudBuildSystem), !off) << value;
        EXPECT_EQ(has(platform::schedule::Update, kUploadRequestImages), !off) << value;
        EXPECT_EQ(has(platform::schedule::PostUpdate, kApplyHudLook), !off) << value;
        // The unload system is expected with the switch on or off, since the hook and the scene
        // layer exist in both cases and have to be reset between levels.
        EXPECT_TRUE(has(level_schedule::LevelUnload, kHudLevelUnloadSystem));
        // Leaving a level resets the hooks and removes the level's records.
        w.insert_resource(SceneLayer{1});
        // State, freeze, the main list and one pass all get values other than the default, so a
        // field the reset skipped would show.
        Hud2dHook used;
        used.state = 1;
        used.freeze = 1;
        used.main.resize(2);
        used.passes[1].resize(3);
        w.insert_resource(used);
        w.insert_resource(HudScene{});
        w.insert_resource(HudImages{});
        // Called directly, so the reset is tested without running the schedule. HudScene and
        // HudImages were inserted above to show that they are removed, whereas the hook and the
        // scene layer stay with default values.
        hud_level_unload_system(w);
        EXPECT_EQ(w.res<SceneLayer>().hide, 0);
        const Hud2dHook& hook = w.res<Hud2dHook>();
        EXPECT_EQ(hook.state, 0);
        EXPECT_EQ(hook.freeze, 0);
        EXPECT_TRUE(hook.main.empty());
        for (const auto& pass : hook.passes) EXPECT_TRUE(pass.empty());
        EXPECT_FALSE(w.has_resource<HudScene>());
        EXPECT_FALSE(w.has_resource<HudImages>());
    }
}

}  // namespace
}  // namespace qz::engine
