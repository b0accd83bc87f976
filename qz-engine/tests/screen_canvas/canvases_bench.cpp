// canvas_draw_system over 8 canvases that are on, a still frame after the
// first (target: under 20 µs a frame): every camera, image, node and
// visibility compared with the record and left as it is.
#include <benchmark/benchmark.h>

#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/hud_render/hud_renderer.hpp"
#include "qz-engine/src/screen_canvas/canvases.hpp"

namespace qz::engine::screen_canvas {
namespace {

void BM_CanvasDraw8Canvases(benchmark::State& state) {
    platform::World w;
    w.insert_resource(platform::Images{});
    w.insert_resource(Canvases{});
    platform::PrimaryWindow window;
    window.physical_width = 1920;
    window.physical_height = 1080;
    w.insert_resource(window);
    const platform::Entity fly = w.spawn();
    w.insert(fly, FlyCam{});
    w.insert(fly, platform::Transform::from_translation({10, 20, 30}));
    const platform::Entity box = w.spawn();
    w.insert(box, platform::Node{});
    w.insert(box, HudBoxNode{});
    for (int k = 0; k < 8; ++k) {
        create_canvas(w.res_mut<Canvases>(), w.commands(), w.res_mut<platform::Images>(), "bench", k % 2 == 0);
        w.commands().apply();
        CanvasView& v = w.res_mut<Canvases>().list.back().view;
        v.state = k % 2;
        v.clear_colour = {0.1f, 0.2f, 0.3f, 0.0f};
        v.rect = {float(40 * k), 100, 64, 80};
        v.projection = {406.34921f, 426.01126f};
        v.centre = {float(40 * k + 32), 140};
    }
    canvas_draw_system(w);
    w.commands().apply();
    for (auto _ : state) {
        canvas_draw_system(w);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 8);
}
BENCHMARK(BM_CanvasDraw8Canvases);

}  // namespace
}  // namespace qz::engine::screen_canvas
