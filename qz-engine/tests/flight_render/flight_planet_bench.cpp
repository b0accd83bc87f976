// One frame of the flight's effect primitives (target: under 0.1 ms): the
// planet quad rebuilt and compared with its mesh, the ship's set with its
// trails off and no level lists, the flight textures already loaded.
#include <benchmark/benchmark.h>

#include "platform/src/math.hpp"
#include "qz-engine/src/flight_render/flight_planet.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/flight_render/flight_sky.hpp"

namespace qz::engine::flight_render {
namespace {

void BM_FlightPlanetFrame(benchmark::State& state) {
    platform::World w;
    FlightRender flight;
    flight.active = 1;
    flight.mode = 0;
    flight.planet_prim_present = true;
    flight.planet_prim = {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}};
    w.insert_resource(std::move(flight));
    w.insert_resource(FlightShipPrimsSlot{});
    w.insert_resource(gameplay::Play{});
    const platform::Entity cam = w.spawn();
    w.insert(cam, FlyCam{});
    w.insert(cam, platform::Transform{});
    flight_planet_system(w);
    w.apply_commands();
    float turn = 0.0f;
    for (auto _ : state) {
        // The planet moves a little every frame: its mesh is rewritten.
        turn += 0.001f;
        w.res_mut<FlightRender>().planet_prim[0][0] = turn;
        flight_planet_system(w);
        w.apply_commands();
        benchmark::DoNotOptimize(w.resource<FlightRender>()->planet_prims.entries.size());
    }
}
BENCHMARK(BM_FlightPlanetFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine::flight_render
