// The live pad of one frame with a keyboard, a mouse and two gamepads, all
// with buttons held and sticks pushed. Target: within 3 microseconds a frame.
#include <benchmark/benchmark.h>

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_scancode.h>

#include "qz-engine/src/input_map/input_map.hpp"

namespace qz::engine::input_map {
namespace {

using namespace qz::platform;

void BM_InputMapSystemTwoGamepads(benchmark::State& state) {
    World w;
    Keyboard keys;
    keys.keys.press(SDL_SCANCODE_W);
    keys.keys.press(SDL_SCANCODE_SPACE);
    w.insert_resource(keys);
    Mouse mouse;
    mouse.buttons.press(SDL_BUTTON_RIGHT);
    mouse.motion_x = 4;
    w.insert_resource(mouse);
    Gamepads pads;
    for (int32_t id : {0, 1}) {
        Gamepad& p = pads.pads[id];
        p.buttons.press(SDL_CONTROLLER_BUTTON_A);
        p.buttons.press(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
        p.axes[SDL_CONTROLLER_AXIS_LEFTX] = 0.3f;
        p.axes[SDL_CONTROLLER_AXIS_LEFTY] = -0.6f;
        p.axes[SDL_CONTROLLER_AXIS_RIGHTX] = 0.1f;
        p.axes[SDL_CONTROLLER_AXIS_TRIGGERLEFT] = 0.9f;
    }
    w.insert_resource(pads);
    float push = 0.0f;
    for (auto _ : state) {
        // A new stick position each frame, so the resource is written every time.
        push = push > 0.9f ? 0.0f : push + 0.01f;
        w.res_mut<Gamepads>().pads[1].axes[SDL_CONTROLLER_AXIS_RIGHTY] = push;
        input_map_system(w);
        benchmark::DoNotOptimize(w.resource<game::PadFrame>());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InputMapSystemTwoGamepads);

}  // namespace
}  // namespace qz::engine::input_map
