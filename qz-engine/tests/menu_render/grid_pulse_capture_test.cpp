// The pause menu's item grid on llvmpipe at two frames of the focus pulse:
// the grid's draw list (a 3 x 2 grid in its slot's box, the cursor on cell
// 4) through the menu's primitives into the HUD capture, over a grey frame.
// Only the pulsing frame round the cursor cell changes between the two
// frames (brighter at the pulse's peak than at its trough), the cells and
// the menu's frame inside it stay the same, nothing is drawn outside the
// grid's box, and a frame shot twice is the same picture.
#include "qz_build_paths.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <memory>

#include "platform/src/window.hpp"
#include "qz-engine/src/hud_render/hud_2d_hook.hpp"
#include "qz-engine/src/menu_render/menu_prims.hpp"
#include "qz-engine/tests/support/hud_capture.hpp"
#include "qz-game/src/menus/pause/grid.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/pause/rules.hpp"
#include "qz-game/tests/support/menu_fixture.hpp"

namespace qz::engine::menu_render {
namespace {

using namespace qz::platform;

constexpr uint32_t kGpcW = 512, kGpcH = 416;
constexpr uint32_t kGpcPage = 0x1C7000, kGpcGrid = 0x1C7100;
constexpr float kGpcGrey = 100.0f / 255.0f;
// The widget's box in HUD pixels: 100 x 60 at the origin.
constexpr uint32_t kGpcBoxW = 100, kGpcBoxH = 60;

// Slot 2's box is 10 x 6 frame units, the grid 3 x 2 with margins 1 and
// 0.5 and cells of 2 x 2 in a 100 x 60 widget: 160 sixteenths a unit. The
// cursor is on cell 4 (column 1, row 1), which shows a level-flag picture;
// cells 0 to 2 show owned items (one equipped, one upgraded).
game::PauseMenu gpc_menu() {
    using namespace qz::game;
    PauseMenu m;
    m.current_page = kGpcPage;
    m.page_map[kGpcPage].focus = kGpcGrid;
    m.style.menu_colour = 0x80102030;
    ModelPreviewBoxes boxes;
    boxes.boxes[2] = {{{1, 2, 3}, {11, 2, 3}, {1, 8, 3}}};
    m.preview_boxes = boxes;
    WidgetEntry& g = m.widget_map[kGpcGrid];
    g.kind = kWidgetGrid;
    g.slot = 2;
    set_widget_word(g, kGridColumns, 3);
    set_widget_word(g, kGridRows, 2);
    set_widget_word(g, kGridCursor, 4);
    g.payload[kGridMarginX] = std::bit_cast<uint32_t>(1.0f);
    g.payload[kGridMarginY] = std::bit_cast<uint32_t>(0.5f);
    g.payload[kGridCellW] = std::bit_cast<uint32_t>(2.0f);
    g.payload[kGridCellH] = std::bit_cast<uint32_t>(2.0f);
    set_widget_word(g, kPayloadRect + 2, static_cast<int32_t>(kGpcBoxW));
    set_widget_word(g, kPayloadRect + 3, static_cast<int32_t>(kGpcBoxH));
    const int16_t art = static_cast<int16_t>(kMenuArtSequence - 65536);
    g.cells = {{art, 0, 0, 1, 0}, {art, 0, 0, 3, 0}, {art, 1, 0, 4, 0},
               {art, 0, 0, 6, 0}, {art, 2, 1, 100, 0}, {art, 0, 1, 101, 0}};
    return m;
}

game::MenuGameView gpc_game() {
    game::MenuGameView game;
    game.owned[1] = game.owned[3] = game.owned[4] = 1;
    game.upgraded[4] = 1;
    game.level_flags[100] = 1;
    return game;
}

// The grid drawn at `frame`, captured in a window and world of its own.
Picture gpc_shoot(uint8_t frame) {
    const game::HudData source = game::test::menu_fixture_data();
    game::MenuDrawList list;
    EXPECT_EQ(game::grid_draw(gpc_menu(), kGpcGrid, source, gpc_game(), frame, list), 2);
    EXPECT_EQ(list.size(), 6u) << "the pulse, the menu's frame and four cells";
    World w;
    auto opened = test_support::open_hud_capture(w, kGpcW, kGpcH);
    EXPECT_TRUE(opened.ok()) << opened.error().debug();
    if (!opened.ok()) return {};
    std::unique_ptr<GlWindow> window = std::move(opened).value();
    MenuPrimInputs inputs;
    for (int i = 0; i < 80; ++i) inputs.image_sizes.push_back({16, 16});
    const MenuPrims prims = menu_prims_from_draw_list(list, inputs);
    w.res_mut<Hud2dHook>().main = prims.main;
    return test_support::shoot_hud_capture(w, *window, kGpcW, kGpcH, kGpcGrey);
}

int gpc_sum(const Picture& p, uint32_t x, uint32_t y) {
    const size_t i = (size_t{y} * p.width + x) * 4;
    return int{p.rgba[i]} + p.rgba[i + 1] + p.rgba[i + 2];
}

TEST(GridPulseCapture, OnlyTheCursorsFrameChangesWithThePulse) {
    // Frame 0 is the pulse's peak (red and green 0xC0), frame 32 its trough (0x80).
    ASSERT_NE(game::menu_pulse_colour(0), game::menu_pulse_colour(32));
    const Picture peak = gpc_shoot(0), trough = gpc_shoot(32);
    ASSERT_EQ(peak.width, kGpcW);
    ASSERT_EQ(peak.height, kGpcH);
    ASSERT_EQ(trough.width, kGpcW);
    ASSERT_EQ(trough.height, kGpcH);
    EXPECT_EQ(gpc_shoot(0).rgba, peak.rgba) << "a frame shot again is the same picture";

    // The pulse round cell 4: x 640 and y 560 sixteenths, cells 320 across,
    // so the frame is (607, 527)..(1023, 943) in sixteenths, 37..63 x 32..58
    // in pixels (the capture lands it on 36..61 x 31..56, so a pixel of
    // slack on the low sides); the menu's frame 2 pixels inside it.
    constexpr uint32_t kOx0 = 36, kOy0 = 31, kOx1 = 63, kOy1 = 58;
    size_t changed = 0, brighter = 0, changed_outside_pulse = 0, drawn_outside_box = 0, drawn_inside_box = 0;
    for (uint32_t y = 0; y < kGpcH; ++y)
        for (uint32_t x = 0; x < kGpcW; ++x) {
            const int a = gpc_sum(peak, x, y), b = gpc_sum(trough, x, y);
            const bool in_pulse = x >= kOx0 && x <= kOx1 && y >= kOy0 && y <= kOy1;
            const bool in_box = x < kGpcBoxW && y < kGpcBoxH;
            if (a != b) {
                ++changed;
                brighter += a > b;
                changed_outside_pulse += !in_pulse;
            }
            const size_t i = (size_t{y} * kGpcW + x) * 4;
            for (const Picture* p : {&peak, &trough}) {
                const bool grey = p->rgba[i] == 100 && p->rgba[i + 1] == 100 && p->rgba[i + 2] == 100;
                if (!grey) (in_box ? drawn_inside_box : drawn_outside_box) += 1;
            }
        }
    EXPECT_EQ(drawn_outside_box, 0u) << "nothing outside the grid's box";
    EXPECT_GT(drawn_inside_box, 2u * 4u * 16u * 16u / 2u) << "the cells are drawn";
    EXPECT_EQ(changed_outside_pulse, 0u) << "the cells away from the cursor stay the same";
    // The pulse's ring: 26 x 26 pixels less the 22 x 22 menu frame over it.
    EXPECT_EQ(changed, 26u * 26u - 22u * 22u);
    EXPECT_EQ(brighter, changed) << "the peak is brighter everywhere it differs";
    // A pixel of the ring's left side, and one of the menu's frame inside it.
    EXPECT_GT(gpc_sum(peak, 37, 45), gpc_sum(trough, 37, 45));
    EXPECT_EQ(gpc_sum(peak, 38, 45), gpc_sum(trough, 38, 45));
    EXPECT_NE(gpc_sum(peak, 38, 45), 300) << "the menu's frame is drawn";
    // Cell 0 (pixels 10..29 x 5..24) is the same in both.
    EXPECT_NE(gpc_sum(peak, 20, 15), 300);
    EXPECT_EQ(gpc_sum(peak, 20, 15), gpc_sum(trough, 20, 15));
}

}  // namespace
}  // namespace qz::engine::menu_render
