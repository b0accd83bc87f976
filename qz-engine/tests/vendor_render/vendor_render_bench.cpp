// screen_canvas_system over a busy vendor screen (target: under 0.3 ms a
// frame): seven panels of rectangles, sprites and image quads, two glass
// quads, the vendor's own cone and eight cone mobys in frames whose game
// tick is new each time, so the cone mesh is rebuilt every frame.
#include <benchmark/benchmark.h>

#include <array>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/vendor_render/vendor_render.hpp"
#include "qz-engine/tests/support/cone_fakes.hpp"
#include "qz-engine/tests/support/vendor_world.hpp"

namespace qz::engine::vendor_render {
namespace {

namespace md = game::menus::menu_draw;

void BM_ScreenCanvasSystemBusyVendor(benchmark::State& state) {
    platform::World w;
    const std::array<uint8_t, 8> states{1, 1, 1, 1, 1, 1, 1, 1};
    test_support::add_vendor_world(w, std::make_shared<RecordingCones>([](const game::MobyRecord&) { return std::optional<float>(2.0f); }), states);

    VendorRt rt;
    for (uint64_t k = 0; k < 7; ++k) {
        VendorPanel p;
        p.type = k;
        p.position = {float(10 * k), float(20 * k)};
        p.size = {256, 64};
        p.source_size = {257, 65};
        for (int32_t i = 0; i < 12; ++i) {
            p.items.push_back(md::FilledRect{i, i, i + 20, i + 8, 0x80FFFFFF});
            p.items.push_back(md::FineSprite{uint64_t(i), 16 * i, 0, 16 * i + 160, 160, 0, 0, 256, 256, 0x80, 0});
            p.items.push_back(md::ImageQuad{uint64_t(i), i, 2 * i, 16, 16, 0, 0, 16, 16, 0x80808080});
        }
        p.quads.push_back({3, 1, 2, 30, 20, {0, 0, 30, 20}, 0x80808080, uint8_t(k % 2)});
        rt.panels.push_back(std::move(p));
    }
    rt.glass = 1;
    rt.glass_camera = {{512, 416}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {1, 1}};
    rt.glass_quads = {{{-1, 2, -0.5f}, {2, 0, 0}, {0, 0, 1}}, {{-2, 3, -0.5f}, {1, 0, 0}, {0, 0, 1}}};
    ConeRecord cone;
    for (size_t i = 0; i < kConeVertices; ++i) {
        cone.a.vertices[i] = cone.b.vertices[i] = {float(i), float(i % 3), float(i / 3)};
        cone.a.colours[i] = cone.b.colours[i] = 0x80808080;
    }
    cone.a.faces = cone.b.faces = {{{0, 1, 3, 4}, {1, 2, 4, 5}, {3, 4, 6, 7}, {4, 5, 7, 8}}};
    rt.stored_cone = cone;
    rt.flags = 1;
    rt.cone_switch = 1;
    rt.matrix = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
    w.insert_resource(std::move(rt));

    uint64_t tick = 0;
    for (auto _ : state) {
        w.res_mut<gameplay::Play>().game.tick.frame = ++tick;
        screen_canvas_system(w);
        w.commands().apply();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ScreenCanvasSystemBusyVendor)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine::vendor_render
