// The fog state's frame: update_fog_zones over 64 fog zones (the camera in
// none, so every circle is tried) with the under-water probe making all six
// of its queries (six pass-through layers under the camera) in a level
// collision of about 20,000 triangles. Budget: 50 us a frame.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/fog_render/fog_frame.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/tests/support/fog_fixture.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"

namespace qz::engine {
namespace {

using namespace qz::formats::testing;

// Builds the benches' level: a 50 by 50 grid of cells. Cell (0, 0) holds the six layers, and each
// of the other 2,499 holds four quads, so 2,499 x 8 + 12 = 20,004 triangles.
formats::LevelCollision bench_fog_collision() {
    std::vector<CollisionCellSpec> cells;
    for (int16_t y = 0; y < 50; ++y)
        for (int16_t x = 0; x < 50; ++x) {
            CollisionCellSpec c{x, y, 0, {}, {}, {}};
            if (x == 0 && y == 0) {
                // Six pass-through layers, 1/8 apart, from z 2.5 down.
                for (int32_t k = 0; k < 6; ++k) {
                    // z is in 1/64 units: steps of 8 are the 1/8 spacing, and k = 0 to 5 gives 32
                    // down to -8, which is z 2.5 down to 1.875.
                    const int32_t z = 32 - 8 * k;
                    // Taken before the insert, so it is the index of this layer's first corner: 0,
                    // 4, up to 20. Indices count within the cell.
                    const auto base = uint8_t(c.vertices.size());
                    c.vertices.insert(c.vertices.end(),
                                      {pack_collision_vertex(-32, -32, z), pack_collision_vertex(-32, 32, z),
                                       pack_collision_vertex(32, 32, z), pack_collision_vertex(32, -32, z)});
                    c.faces.push_back({base, uint8_t(base + 1), uint8_t(base + 2), 1});
                    // The fourth corner, which makes the face just pushed a quad. It is pushed in
                    // step with faces, one entry for each.
                    c.quads.push_back(uint8_t(base + 3));
                }
            } else {
                // Ground cells: nine vertices stored row by row, so vertex (r, k) has index 3 * r
                // + k. The heights vary from 0 to 7, less than 1/8 unit.
                for (int32_t r = 0; r < 3; ++r)
                    for (int32_t k = 0; k < 3; ++k)
                        c.vertices.push_back(pack_collision_vertex(32 * k - 32, 32 * r - 32, (x + y + r + k) % 8));
                for (uint8_t r = 0; r < 2; ++r)
                    for (uint8_t k = 0; k < 2; ++k) {
                        // The quad's lowest index: 0, 1, 3 or 4. For a = 4 the corners are 4, 5, 8
                        // and 7, the last being the quad entry.
                        const auto a = uint8_t(3 * r + k);
                        c.faces.push_back({a, uint8_t(a + 1), uint8_t(a + 4), 10});
                        c.quads.push_back(uint8_t(a + 3));
                    }
            }
            cells.push_back(std::move(c));
        }
    // Written out as a block and read back, so the benches query what the format's own reader
    // yields.
    return formats::read_collision_block(collision_block(collision_mesh(cells))).value();
}

void BM_UpdateFogZones64ZonesSixQueries(benchmark::State& state) {
    platform::World world;
    FogWorld fog_world;
    for (int i = 0; i < 64; ++i) {
        // Centres run from x 100 to 730 at y 100, while the camera stands at (2, 2), about 139
        // units from the nearest.
        const float x = 100.0f + 10.0f * float(i);
        fog_world.zones.circles.push_back(test_support::fog_zone_circle(x, 100, 16));
        fog_world.zones.records.push_back(test_support::fog_zone_box({x, 100, 2}, {2, 2, 2}, 2, 0, 0, {}, {}));
    }
    // Must be set before fog_world is moved into the settings below.
    fog_world.collision = bench_fog_collision();
    world.insert_resource(game_fog(test_support::kFixtureLevelFog));
    world.insert_resource(fog_settings_new(std::move(fog_world), test_support::kFixtureLevelFog));
    const platform::Entity camera = world.spawn();
    world.insert(camera, WorldCamera{});
    // 2.6 is just above the top layer at 2.5, so all six layers lie under the camera.
    world.insert(camera, platform::Transform::from_translation(game_to_render({2.0f, 2.0f, 2.6f})));
    size_t queries = 0;
    for (auto _ : state) {
        update_fog_zones(world);
        // Inside the timed loop, so commands an update may queue count towards its frame and do
        // not pile up.
        world.apply_commands();
        ++queries;
    }
    benchmark::DoNotOptimize(queries);
    // One item is one frame, so the items per second read as frames per second.
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_UpdateFogZones64ZonesSixQueries)->Unit(benchmark::kMicrosecond);

// The probe alone, with its six queries, for the share of the frame it takes.
void BM_UnderwaterProbeSixQueries(benchmark::State& state) {
    // Built before the loop, so its cost is not timed.
    const formats::LevelCollision level = bench_fog_collision();
    int made = 0;
    UnderwaterQueries q;
    // Counts each call. surface is written only on a hit; a miss returns nullopt and leaves it
    // alone.
    q.segment = [&](const formats::Ps2Vec& from, const formats::Ps2Vec& to,
                    uint32_t& surface) -> std::optional<formats::Ps2Vec> {
        ++made;
        const game::CollisionResult r =
            game::collision_query_segment(level, nullptr, from, to, kUnderwaterProbeFlags, 0, 0);
        if (r.kind == game::kHitNone) return std::nullopt;
        surface = r.surface_word;
        return r.point;
    };
    // The same point as the camera in the frame bench, kept in game coordinates.
    const formats::Ps2Vec p{formats::Ps2Float::from_host(2.0f), formats::Ps2Float::from_host(2.0f),
                            formats::Ps2Float::from_host(2.6f), {}};
    for (auto _ : state) benchmark::DoNotOptimize(underwater_probe(p, q));
    // made starts at zero in each run of this function, so the ratio is the calls per probe; it
    // reads 6 while the scene still draws all six queries.
    state.counters["queries_per_probe"] = double(made) / double(state.iterations());
}
BENCHMARK(BM_UnderwaterProbeSixQueries)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine
