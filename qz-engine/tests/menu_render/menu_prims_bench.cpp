// The menu's draw list of 300 items as 2D-layer primitives, each frame
// (target: under 0.2 ms, 1.2 % of a 60 Hz frame): panels with filled
// rectangles, lines, image quads, fine sprites that wrap and layer quads.
#include <benchmark/benchmark.h>

#include "qz-engine/src/menu_render/menu_prims.hpp"
#include "qz-game/src/menus/pause/map_page/map_page.hpp"

namespace qz::engine::menu_render {
namespace {

namespace md = game::menus::menu_draw;

void BM_MenuPrims300Items(benchmark::State& state) {
    game::menus::MenuDrawList items;
    for (int32_t k = 0; items.size() < 300; ++k) {
        const int32_t x = (k % 16) * 30, y = (k / 16 % 12) * 30;
        switch (k % 6) {
            case 0: items.push_back(md::Panel{x, y, 120, 80, 0x80202020}); break;
            case 1: items.push_back(md::FilledRect{1, 1, 20, 12, 0x80FFFFFF}); break;
            case 2: items.push_back(md::Line{0, 0, 40, 3, 0x80FF0000}); break;
            case 3: items.push_back(md::ImageQuad{uint64_t(k % 4), 2, 2, 16, 16, 0, 0, 16, 16, 0x80808080}); break;
            case 4: {
                const int32_t s0 = (k % 256) * 16;
                items.push_back(md::FineSprite{1, 0, 0, 512 * 16, 16 * 16, s0, 0, s0 + 256 * 16, 256, 0x60, 1});
                break;
            }
            default:
                items.push_back(
                    md::LayerQuad{uint64_t(k % 2), 3, x, y, 24, 24, 0, 0, 24, 24, 0x80808080, uint8_t(k % 3)});
                break;
        }
    }
    MenuPrimInputs inputs;
    inputs.image_sizes = {{16, 16}, {256, 16}, {64, 64}, {32, 32}};
    for (auto _ : state) {
        MenuPrims prims = menu_prims_from_draw_list(items, inputs);
        benchmark::DoNotOptimize(prims.main.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(items.size()));
}
BENCHMARK(BM_MenuPrims300Items);

// The pause menu's own list of 300 items through its conversion and the
// primitives: panels, rectangles, quads on HUD frames and on a handed-in
// picture (looked up every time), frame sprites into the pass lists.
void BM_PauseList300Items(benchmark::State& state) {
    game::MenuDrawList list;
    const std::array<game::menus::MenuPoint, 4> corners{{{0, 0}, {32, 0}, {0, 32}, {32, 32}}};
    for (int32_t k = 0; list.size() < 300; ++k) {
        const int32_t x = (k % 16) * 30, y = (k / 16 % 12) * 30;
        switch (k % 5) {
            case 0:
                list.push_back(game::menus::menu_draw::Panel{x, y, 120, 80, 0x80202020});
                break;
            case 1:
                list.push_back(game::menus::menu_draw::FilledRect{1, 1, 20, 12, 0x80FFFFFF});
                break;
            case 2:
                list.push_back(game::menus::menu_draw::LevelQuad{uint64_t(k % 4), corners, corners, 0x80808080, 1, 1});
                break;
            case 3:
                list.push_back(game::menus::menu_draw::HudImageQuad{{-1, 77}, corners, corners, 0x80808080, 0, 1});
                break;
            default:
                list.push_back(game::menus::menu_draw::LayerQuad{uint64_t(k % 2), 3, x, y, 24, 24, 0, 0, 24, 24,
                                                                 0x80808080, uint8_t(k % 3)});
                break;
        }
    }
    MenuPrimInputs inputs;
    inputs.image_sizes = {{16, 16}, {256, 16}, {64, 64}, {32, 32}};
    inputs.lookup = [](const game::menus::MenuHudImage& image) -> std::optional<uint64_t> {
        return image.set == -1 ? std::optional<uint64_t>(0) : std::nullopt;
    };
    for (auto _ : state) {
        MenuPrims prims = menu_prims_from_draw_list(list, inputs);
        benchmark::DoNotOptimize(prims.main.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(list.size()));
}
BENCHMARK(BM_PauseList300Items);

}  // namespace
}  // namespace qz::engine::menu_render
