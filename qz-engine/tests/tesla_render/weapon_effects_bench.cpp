// A frame of the tesla and reactive draws after a tick: a fired beam of
// 20 points and a vortex seen from its side, through the draw systems and
// their prim caches (entities made on the first frame).
#include <benchmark/benchmark.h>

#include <cmath>

#include "qz-engine/src/fx_draw/effect_draws.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/reactive_render/reactive_render.hpp"
#include "qz-engine/src/tesla_render/tesla_render.hpp"

namespace qz::engine {
namespace {

// Fills both the beam and the vortex whichever item is held, so `item` alone tells the two
// benchmarks' worlds apart.
void web_world(platform::World& w, uint32_t item) {
    gameplay::Play play;
    game::HeroRecord& hero = play.game.tick.hero;
    hero.current_item_id = item;
    game::TeslaBeam& beam = hero.equipment.tesla;
    // Every slot gets a place, though only the first 20 count as beam points; point i = 2 lies at
    // x 1.5, y sin(2), z 1.
    for (size_t i = 0; i < game::kTeslaPoints; ++i)
        beam.points[i] = beam.draw_points[i] = {static_cast<float>(i) * 0.75f, std::sin(static_cast<float>(i)), 1};
    beam.point_count = 20;
    beam.arc_glow = {32, 32, 32, 32};
    beam.drawn = 1;
    game::SuckVortex& v = hero.equipment.vortex;
    for (size_t j = 0; j < game::kVortexSpinePoints; ++j)
        for (size_t k = 0; k < game::kVortexRingPoints; ++k) {
            // A tenth of pi per point, so k = 5 is a quarter turn and k = 20 would be back at the
            // start.
            const float a = 0.31415927f * static_cast<float>(k);
            // The rings widen along x: radius 1.0 at j = 0, 2.0 at j = 5.
            const float r = 1.0f + 0.2f * static_cast<float>(j);
            v.rings[j][k] = {static_cast<float>(j), r * std::cos(a), r * std::sin(a)};
        }
    v.ring_light.fill(40);
    v.valid = 1;
    play.game.tick.camera.view.eye = {formats::Ps2Float::from_host(4.0f), formats::Ps2Float::from_host(0.0f),
                                      formats::Ps2Float::from_host(30.0f)};
    w.insert_resource(std::move(play));
    LevelData level;
    level.particles.banks.emplace();
    // Each picture is 2 x 2 pixels of four bytes, hence the 16.
    level.particles.banks->fx_textures.assign(24, formats::RgbaPicture{std::vector<uint8_t>(16, 0x80), 2, 2});
    w.insert_resource(std::move(level));
}

template <void (*Draw)(platform::World&)>
void web_frames(benchmark::State& state, uint32_t item) {
    platform::World w;
    web_world(w, item);
    uint64_t tick = 1;
    for (auto _ : state) {
        gameplay::Play& play = w.res_mut<gameplay::Play>();
        play.game.tick.frame = ++tick;
        // The effect state must carry the tick before the current frame, or it counts as stale;
        // the first pass has frame 2 and stamp 1. Both stamps therefore move with every iteration.
        play.game.tick.hero.equipment.tesla.drawn_frame = tick - 1;
        play.game.tick.hero.equipment.vortex.frame = tick - 1;
        Draw(w);
        // Applied inside the timed loop, so commands queued by a draw take effect before the next
        // frame and their cost is measured.
        w.apply_commands();
    }
}

void BM_DrawTeslaFiredBeam(benchmark::State& state) { web_frames<draw_tesla>(state, kTeslaItem); }
BENCHMARK(BM_DrawTeslaFiredBeam);
void BM_DrawReactiveVortex(benchmark::State& state) { web_frames<draw_reactive>(state, kSuckVortexItem); }
BENCHMARK(BM_DrawReactiveVortex);

}  // namespace
}  // namespace qz::engine
