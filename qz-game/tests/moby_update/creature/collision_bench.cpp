// The collision queries at the size of a level: a terrain of about 20,000
// leaves with walls, 300 mobys in the spatial grid with primitives on
// joints and small meshes, and one tick of moby_move_collide for all of
// them. Besides the tick: the time of each query kind, and the pose cache's
// hit ratio over the tick.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "qz-game/src/collision_query/mobys/moby_collision.hpp"
#include "qz-game/src/collision_query/mobys/sphere_mobys.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/collision_query/shape_query.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/tests/support/creature_level.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"

namespace qz::game {
namespace {

constexpr int kSide = 142;  // cells per side: 20,164 leaves
constexpr uint64_t kMobys = 300;

// Terrain heights on the packed grid, all within the cells of z 2 (8..12).
double height(int x, int y) {
    const double h = 10.0 + 1.2 * std::sin(x * 0.35) * std::cos(y * 0.27);
    return std::round(h * 64.0) / 64.0;
}

formats::LevelCollision terrain() {
    test::LevelBuilder b;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double x0 = 4.0 * x, y0 = 4.0 * y;
            const test::Cell cell{static_cast<int16_t>(x), static_cast<int16_t>(y), 2};
            b.quad(cell, {x0, y0, height(x, y)}, {x0, y0 + 4, height(x, y + 1)}, {x0 + 4, y0 + 4, height(x + 1, y + 1)},
                   {x0 + 4, y0, height(x + 1, y)}, 1);
            // A wall post in every seventh cell.
            if ((x * 7 + y * 3) % 7 == 0) {
                b.triangle(cell, {x0 + 2, y0 + 1, 8.5}, {x0 + 2, y0 + 3, 8.5}, {x0 + 2, y0 + 3, 11.5}, 2);
                b.triangle(cell, {x0 + 2, y0 + 1, 8.5}, {x0 + 2, y0 + 3, 11.5}, {x0 + 2, y0 + 1, 11.5}, 2);
            }
        }
    return b.build();
}

struct Field {
    test::CreatureLevel level{static_cast<int>(kMobys), test::SyntheticLevelBuilder().class_data(50)};
    std::vector<HostPoint4> moves;

    Field() {
        level.world->level = terrain();
        // Two classes: a body of a joint sphere and a joint capsule (posed), and a
        // crate of a mesh and a fixed sphere.
        test::ClassCollisionSpec body;
        body.pose_count_a = body.pose_count_b = 4;
        body.primitives = {test::joint_sphere(0, {0, 0, 512}, 400), test::joint_capsule(0, 1, 300)};
        test::ClassCollisionSpec crate;
        crate.vertices = {{-512, -512, 0}, {-512, 512, 0}, {512, 512, 0}, {512, -512, 0}, {0, 0, 1024}};
        crate.faces = {{0, 1, 4, 2}, {1, 2, 4, 2}, {2, 3, 4, 2}, {3, 0, 4, 2}};
        crate.primitives = {test::fixed_sphere({0, 0, 512}, 600)};
        ClassCollisionMap classes;
        classes[50] = test::read_class_collision(body);
        classes[51] = test::read_class_collision(crate);
        level.game().class_collisions = std::make_shared<const ClassCollisionMap>(classes);

        // In packs of five within a few units of each other, as creatures go.
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> coordinate(8, 4.0f * kSide - 8);
        std::uniform_real_distribution<float> spread(-3.0f, 3.0f);
        auto& grid = level.game().spatial_grid->cells;
        float pack_x = 0, pack_y = 0;
        for (uint64_t slot = 1; slot <= kMobys; ++slot) {
            MobyRecord& m = level.moby(slot);
            if (slot % 5 == 1) {
                pack_x = coordinate(rng);
                pack_y = coordinate(rng);
            }
            const float x = pack_x + spread(rng), y = pack_y + spread(rng);
            const float z = static_cast<float>(height(static_cast<int>(x / 4), static_cast<int>(y / 4)));
            m.class_id = slot % 3 == 0 ? 51 : 50;
            m.position = test::vec(x, y, z + 0.05f);
            m.bounds = scale_to_query_units(test::vec(x, y, z + 0.5f));
            m.bounds.w = scale_to_query_units(Ps2Float::from_host(1.0f));
            m.scale = Ps2Float::from_host(1.0f);
            m.matrix[0] = m.matrix[5] = m.matrix[10] = formats::ps2::kOne;
            m.kept_in_grid = 1;
            m.flags = moby_flag::kTakesHits;
            test::grid_enter(grid, static_cast<uint16_t>(slot), m.bounds);
            // Most walk slowly; every fifth moves fast enough for the look-ahead.
            const float speed = slot % 5 == 0 ? 0.6f : 0.15f;
            const float a = coordinate(rng);
            moves.push_back({speed * std::cos(a), speed * std::sin(a), 0, 0});
        }
    }
};

Field& field() {
    static Field f;
    return f;
}

void BM_MoveCollideTick(benchmark::State& state) {
    Field& f = field();
    ServicesContext ctx = f.level.ctx();
    PoseCache& cache = *f.level.game().pose_cache;
    const uint64_t hits0 = cache.hits, misses0 = cache.misses;
    int64_t ticks = 0;
    for (auto _ : state) {
        // Back and forth, so that the mobys stay where they were placed.
        const float sign = (ticks & 1) == 0 ? 1.0f : -1.0f;
        for (uint64_t slot = 1; slot <= kMobys; ++slot) {
            HostPoint4 move = f.moves[slot - 1];
            for (float& v : move) v *= sign;
            benchmark::DoNotOptimize(moby_move_collide(ctx, slot, 0.5f, 0.4f, 0.2f, move, 0));
        }
        ++ticks;
    }
    const double hits = static_cast<double>(cache.hits - hits0), misses = static_cast<double>(cache.misses - misses0);
    state.counters["pose_cache_hit_ratio"] = hits + misses > 0 ? hits / (hits + misses) : 0;
    state.counters["pose_fetches_per_tick"] = (hits + misses) / static_cast<double>(ticks);
    state.counters["per_moby"] = benchmark::Counter(static_cast<double>(kMobys),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_MoveCollideTick)->Unit(benchmark::kMillisecond);

// One query kind at the places of the mobys, each from its own slot.
template <class Query>
void run_queries(benchmark::State& state, Query query) {
    Field& f = field();
    ServicesContext ctx = f.level.ctx();
    for (auto _ : state)
        for (uint64_t slot = 1; slot <= kMobys; ++slot) {
            const Ps2Vec& p = f.level.moby(slot).position;
            benchmark::DoNotOptimize(query(ctx, slot, p.x.to_host(), p.y.to_host(), p.z.to_host()));
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kMobys));
}

void BM_GroundSegment(benchmark::State& state) {
    run_queries(state, [](ServicesContext& ctx, uint64_t slot, float x, float y, float z) {
        return collision_segment_query(ctx, test::vec(x, y, z + 0.5f), test::vec(x, y, z - 0.25f), 0x2, 1, slot);
    });
}
BENCHMARK(BM_GroundSegment);

void BM_LookAheadSegment(benchmark::State& state) {
    run_queries(state, [](ServicesContext& ctx, uint64_t slot, float x, float y, float z) {
        return collision_segment_query(ctx, test::vec(x, y, z + 0.5f), test::vec(x + 1.0f, y + 0.6f, z + 0.5f), 0, 1,
                                       slot);
    });
}
BENCHMARK(BM_LookAheadSegment);

void BM_SphereProbe(benchmark::State& state) {
    run_queries(state, [](ServicesContext& ctx, uint64_t slot, float x, float y, float z) {
        return collision_probe_ctx(ctx, test::vec(x, y, z + 0.5f), Ps2Float::from_host(0.4f), 0x4, 1, slot);
    });
}
BENCHMARK(BM_SphereProbe);

void BM_CapsuleQuery(benchmark::State& state) {
    Field& f = field();
    run_queries(state, [&f](ServicesContext& c, uint64_t slot, float x, float y, float z) {
        MobyTableCollisionSource source(c.table, c.classes, c.game);
        const MobyCollisionContext mobys{source, c.game.spatial_grid->cells, c.game.class_collisions.get(),
                                         *c.game.pose_cache};
        return collision_query_capsule(f.level.world->level, &mobys, test::vec(x, y, z + 0.1f),
                                       Ps2Float::from_host(1.5f), Ps2Float::from_host(0.4f), 0x4, 1, slot);
    });
}
BENCHMARK(BM_CapsuleQuery);

// The mobys a sphere of radius 1 or 15 touches, at each moby's place.
void BM_MobysInSphere(benchmark::State& state) {
    const float radius = static_cast<float>(state.range(0));
    uint64_t found = 0;
    run_queries(state, [radius, &found](ServicesContext& c, uint64_t slot, float x, float y, float z) {
        MobyTableCollisionSource source(c.table, c.classes, c.game);
        const MobyCollisionContext mobys{source, c.game.spatial_grid->cells, c.game.class_collisions.get(),
                                         *c.game.pose_cache};
        const auto list = collision_query_mobys_sphere(mobys, test::vec(x, y, z + 0.5f + radius),
                                                       Ps2Float::from_host(radius), 0, 1, slot);
        found += list.size();
        return list.size();
    });
    state.counters["found_per_query"] =
        static_cast<double>(found) / static_cast<double>(state.iterations() * static_cast<int64_t>(kMobys));
}
BENCHMARK(BM_MobysInSphere)->Arg(1)->Arg(15);

}  // namespace
}  // namespace qz::game
