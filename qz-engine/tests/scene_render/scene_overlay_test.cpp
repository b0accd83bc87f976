#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/app.hpp"
#include "platform/src/schedule.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/scene_render/scene_frame.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/hud_render/hud_frame.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/scene_render/fade_hold.hpp"
#include "qz-engine/src/scene_render/scene_overlay.hpp"
#include "qz-engine/src/scene_render/scene_plugin.hpp"
#include "qz-engine/src/scene_render/scene_view.hpp"
#include "qz-game/src/menus/draw_items.hpp"

namespace qz::engine::scene_render {
namespace {

using OverlayFonts = std::array<formats::GlyphTable, 3>;

// Font 2 (the overlay's) draws 'A' with an advance of 10 and a space of 5;
// the other two fonts are empty, so a text drawn with them shows nothing.
OverlayFonts overlay_fonts() {
    OverlayFonts f{};
    f[2][4 * 'A' + 0] = 16;  // u
    f[2][4 * 'A' + 1] = 32;  // v
    f[2][4 * 'A' + 3] = 10;
    f[2][4 * ' ' + 3] = 5;
    return f;
}

std::vector<uint8_t> overlay_bytes(const std::string& s) { return {s.begin(), s.end()}; }

HudPrim overlay_test_bar(int32_t top, int32_t bottom) {
    HudPrim p;
    p.corners = {{{0, top}, {512, top}, {0, bottom}, {512, bottom}}};
    p.colour = 0x80000000u;
    return p;
}

TEST(SceneOverlay, TheLetterboxBarsGrowToTwentyFourAndGoBackARowAFrame) {
    gameplay::GameOverlay game;
    game.bars = 1;
    SceneOverlayInputs in;
    in.game = &game;
    int32_t h = 0;
    SceneHudOverlay o;
    for (int frame = 1; frame <= 30; ++frame) {
        o = scene_overlay_frame(h, nullptr, in);
        ASSERT_EQ(h, std::min(frame, 24)) << "frame " << frame;
    }
    EXPECT_EQ(o.prims, (std::vector<HudPrim>{overlay_test_bar(0, 24), overlay_test_bar(392, 416)}));
    EXPECT_EQ(o.cover_hud, 1) << "the bars cover the game's HUD";
    game.bars = 0;
    o = scene_overlay_frame(h, nullptr, in);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(o.prims, (std::vector<HudPrim>{overlay_test_bar(0, 23), overlay_test_bar(393, 416)}));
    EXPECT_EQ(o.cover_hud, 0);
    // Without a level the bars go back too.
    in.game = nullptr;
    for (int left = 22; left >= 0; --left) {
        o = scene_overlay_frame(h, nullptr, in);
        ASSERT_EQ(h, left);
    }
    EXPECT_TRUE(o.prims.empty()) << "no bars at height 0";
    o = scene_overlay_frame(h, nullptr, in);
    EXPECT_EQ(h, 0);

    // A scene keeps the height and draws no bars; it covers the game's HUD
    // until the game shows through again.
    struct Case {
        uint8_t view_clear;
        uint8_t cover;
    };
    for (const Case c : {Case{0, 1}, Case{1, 0}}) {
        int32_t kept = 13;
        game.bars = 1;
        SceneOverlayInputs scene;
        scene.game = &game;
        scene.scene_active = true;
        scene.view_clear = c.view_clear != 0;
        o = scene_overlay_frame(kept, nullptr, scene);
        EXPECT_EQ(kept, 13);
        EXPECT_TRUE(o.prims.empty());
        EXPECT_EQ(o.cover_hud, c.cover) << "view clear " << int(c.view_clear);
    }
}

// The game's text box: its box (corners in the record's order) and its line
// centred on the text's x with the overlay font; then the game's own HUD
// primitives as they are.
TEST(SceneOverlay, TheGamesTextBoxesAndPrimitivesOutsideAScene) {
    const OverlayFonts fonts = overlay_fonts();
    gameplay::GameOverlay game;
    game.text_boxes.push_back({overlay_bytes("AA A"), 100, 140, 60, 300, 0x50, 180, 110, 0x80102030u});
    gameplay::OverlayPrim prim;
    prim.kind = 3;
    prim.image = 7;
    prim.corners = {{{1, 2}, {30, 2}, {1, 40}, {30, 40}}};
    prim.uvs = {{{0, 0}, {8, 0}, {0, 9}, {8, 9}}};
    prim.clip = {4, 500, 6, 400};
    prim.colour = 0x80FF0000u;
    game.prims.push_back(prim);

    HudPrim want_prim;
    want_prim.kind = 3;
    want_prim.index = 7;
    want_prim.corners = prim.corners;
    want_prim.uvs = {{{0, 0}, {8, 0}, {0, 9}, {8, 9}}};
    want_prim.scissor = {4, 500, 6, 400};
    want_prim.colour = 0x80FF0000u;
    EXPECT_EQ(overlay_hud_prim(prim), want_prim);

    struct Case {
        const char* name;
        bool scene_active, travel_hidden, font, game;
        size_t prims;  // 7 of the box, 3 glyphs, 1 of the game
    };
    const Case cases[] = {
        {"all there", false, false, true, true, 11},
        {"scene active", true, false, true, true, 0},
        {"the travel HUD hides it", false, true, true, true, 0},
        {"no font: the primitives only", false, false, false, true, 1},
        {"no level", false, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SceneOverlayInputs in;
        in.scene_active = c.scene_active;
        in.travel_hud_hidden = c.travel_hidden;
        in.game = c.game ? &game : nullptr;
        int32_t h = 0;
        const SceneHudOverlay o = scene_overlay_frame(h, c.font ? &fonts : nullptr, in);
        ASSERT_EQ(o.prims.size(), c.prims) << c.name;
        if (c.prims != 11) continue;
        // The box body first: the record's first pair is the drawer's first.
        EXPECT_EQ(o.prims[0].corners, (HudCorners{{{60, 100}, {300, 100}, {60, 140}, {300, 140}}}));
        EXPECT_EQ(o.prims[0].colour, 0x50040404u);
        // "AA A" is 35 wide: the pen starts at 180 - 17 and steps 10, 10, 5 + 10.
        for (size_t g = 0; g < 3; ++g) {
            const HudPrim& p = o.prims[7 + g];
            EXPECT_EQ(p.kind, uint64_t(HudPrimKind::Slot));
            EXPECT_EQ(p.index, 3u) << "the picture of font 2";
            EXPECT_EQ(p.corners[0], (std::array<int32_t, 2>{std::array<int32_t, 3>{163, 173, 188}[g], 110}));
            EXPECT_EQ(p.colour, 0x80102030u);
        }
        EXPECT_EQ(o.prims[10], want_prim) << "the game's primitives after its text boxes";
    }
}

// The scene's prompt: measured, then a box about the centre and the text
// again. A short prompt is centred on 356; a taller one grows upwards from
// a bottom kept at 391.
TEST(SceneOverlay, TheScenesPromptIsCentredInItsBox) {
    const OverlayFonts fonts = overlay_fonts();
    const std::optional<std::vector<uint8_t>> owner = overlay_bytes("owner");
    const std::optional<std::vector<uint8_t>> none;
    struct Case {
        const char* name;
        std::string text;
        bool scene_active;
        bool owner;
        int32_t box_top, box_bottom, box_left, box_right;  // 0 0 0 0: no prompt
    };
    std::string long_text;
    for (int i = 0; i < 120; ++i) long_text += "AA ";
    const Case cases[] = {
        {"one line", "AAAA", true, true, 0, 0, 0, 0},
        {"many lines", long_text, true, true, 0, 0, 0, 0},
        {"outside a scene", "AAAA", false, true, 0, 0, 0, 0},
        {"only one field", "AAAA", true, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::optional<std::vector<uint8_t>> text = overlay_bytes(c.text);
        SceneOverlayInputs in;
        in.scene_active = c.scene_active;
        in.prompt_owner = c.owner ? &owner : &none;
        in.prompt_text = &text;
        int32_t h = 0;
        const SceneHudOverlay o = scene_overlay_frame(h, &fonts, in);
        const bool shown = c.scene_active && c.owner;
        if (!shown) {
            EXPECT_TRUE(o.prims.empty()) << c.name;
            continue;
        }
        ASSERT_GT(o.prims.size(), 7u) << c.name;
        // The measure, as the drawer gives it.
        game::TextBox box{200, 520, 40, 472, 256, 360, 0, 0, 0x12,
                          int16_t(game::kTextBoxCentreX | game::kTextBoxCentreY | game::kTextBoxMeasureOnly), 0};
        game::wrap_text_lines(box, *text, -1, fonts[2], false);
        const int32_t hw = box.height >> 1, hh = box.width >> 1;
        const int32_t centre = std::string(c.name) == "one line" ? 356 : 391 - hw;
        if (std::string(c.name) == "many lines") ASSERT_GT(hw, 35) << "the case needs a tall prompt";
        else ASSERT_LE(hw, 35);
        EXPECT_EQ(o.prims[0].corners,
                  (HudCorners{{{246 - hh, centre - hw - 5}, {266 + hh, centre - hw - 5}, {246 - hh, centre + hw + 5},
                               {266 + hh, centre + hw + 5}}}))
            << c.name;
        EXPECT_EQ(o.prims[0].colour, 0x60040404u);
        // The text in the prompt's grey, clipped to the style's rows 200..519
        // and columns 40..471, all of it in the box about the centre.
        for (size_t i = 7; i < o.prims.size(); ++i) {
            EXPECT_EQ(o.prims[i].colour, 0x80B0B0B0u) << c.name;
            EXPECT_EQ(o.prims[i].index, 3u);
            EXPECT_EQ(o.prims[i].scissor, (std::array<int32_t, 4>{40, 471, 200, 519})) << c.name;
            EXPECT_GE(o.prims[i].corners[0][1], centre - hw - 5) << c.name << " glyph " << i;
            EXPECT_LE(o.prims[i].corners[0][1], centre + hw + 5) << c.name << " glyph " << i;
            EXPECT_GE(o.prims[i].corners[0][0], 246 - hh - 4) << c.name << " glyph " << i;
            EXPECT_LE(o.prims[i].corners[0][0], 266 + hh) << c.name << " glyph " << i;
        }
    }
}

// The system: the font copied once the level has one, the overlay written
// each frame, nothing moved while a FadeToBlack holds the view; and the
// plug-in runs it before the HUD build of the same frame.
TEST(SceneOverlay, TheSystemCopiesTheFontAndWritesTheOverlay) {
    platform::World w;
    scene_overlay_system(w);  // no scene state: nothing
    EXPECT_EQ(w.resource<SceneHudOverlay>(), nullptr);
    w.insert_resource(gameplay::SceneFrameState{});
    w.insert_resource(FadeHold{});
    gameplay::Play play;
    play.overlay.bars = 1;
    w.insert_resource(std::move(play));
    w.insert_resource(gameplay::PlayView{});
    LevelData level;
    w.insert_resource(std::move(level));
    scene_overlay_system(w);
    EXPECT_EQ(w.res<gameplay::SceneFrameState>().font_present, 0) << "the level has no HUD data";
    EXPECT_EQ(w.res<gameplay::SceneFrameState>().letterbox, 1);
    EXPECT_EQ(w.res<SceneHudOverlay>().prims,
              (std::vector<HudPrim>{overlay_test_bar(0, 1), overlay_test_bar(415, 416)}));
    w.res_mut<LevelData>().hud.emplace();
    w.res_mut<LevelData>().hud->fonts.tables = overlay_fonts();
    scene_overlay_system(w);
    EXPECT_EQ(w.res<gameplay::SceneFrameState>().font_present, 1);
    EXPECT_EQ(w.res<gameplay::SceneFrameState>().font, overlay_fonts());
    EXPECT_EQ(w.res<gameplay::SceneFrameState>().letterbox, 2);
    // The copy is kept: a later change of the level's fonts is not taken.
    w.res_mut<LevelData>().hud->fonts.tables = OverlayFonts{};
    w.res_mut<FadeHold>().fade_frames = 8;
    scene_overlay_system(w);
    EXPECT_EQ(w.res<gameplay::SceneFrameState>().font, overlay_fonts());
    EXPECT_EQ(w.res<gameplay::SceneFrameState>().letterbox, 2) << "held by the fade";
    EXPECT_EQ(w.res<SceneHudOverlay>().prims.size(), 2u);
    EXPECT_EQ(w.res<SceneHudOverlay>().prims[0], overlay_test_bar(0, 2));
    w.res_mut<FadeHold>().fade_frames = 0;
    scene_overlay_system(w);
    EXPECT_EQ(w.res<gameplay::SceneFrameState>().letterbox, 3);
    // Leaving the level forgets the copy.
    scene_unload(w.res_mut<gameplay::SceneFrameState>(), nullptr);
    EXPECT_EQ(w.res<gameplay::SceneFrameState>().font_present, 0);
    EXPECT_EQ(w.res<gameplay::SceneFrameState>().letterbox, 0);

    platform::App app;
    app.add_plugin<SceneRenderPlugin>();
    app.world().insert_resource(gameplay::SceneFrameState{});
    gameplay::Play bars;
    bars.overlay.bars = 1;
    app.world().insert_resource(std::move(bars));
    std::vector<size_t> seen;
    app.add_system(platform::schedule::Update,
                   platform::make_system("overlay_reader", [&seen](platform::World& world) {
                       const SceneHudOverlay* o = world.resource<SceneHudOverlay>();
                       seen.push_back(o ? o->prims.size() : 0);
                   }).in_set(kHudBuildSet));
    app.finish();
    app.world().run_schedule(platform::schedule::Update);
    EXPECT_EQ(seen, (std::vector<size_t>{2})) << "the HUD build sees the bars of its own frame";
}

}  // namespace
}  // namespace qz::engine::scene_render
