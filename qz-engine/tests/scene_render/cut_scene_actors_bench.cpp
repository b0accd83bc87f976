// One scene step of 8 actors of 40 joints, each with its moby slot and the
// level's lights: the step's budget is 0.25 ms.
#include <benchmark/benchmark.h>

#include "qz-engine/src/scene_render/cut_scene_actors.hpp"
#include "qz-formats/tests/support/anim_random.hpp"
#include "qz-game/src/game_state/game_state.hpp"

namespace qz::engine {
namespace {

// Entities are never made here, so the timing holds the pose step alone. ship_class always fails:
// a ship in the scene would end the set-up.
struct ActorBenchHost final : SceneActorHost {
    SceneActorClass cls;
    const SceneActorClass* level_class(uint32_t id) override { return id == cls.class_id ? &cls : nullptr; }
    Res<SceneActorClass> ship_class(uint32_t) override { return Err{Error("parsing the ship class")}; }
    std::vector<platform::Entity> spawn_entities(size_t, const SceneActorClass*) override { return {}; }
    void despawn_entities(std::span<const platform::Entity>) override {}
};

void actor_bench_pose(benchmark::State& st) {
    formats::test::AnimRandom rnd(72, true);
    ActorBenchHost host;
    host.cls.class_id = 10;
    host.cls.data = std::make_shared<const formats::MobyBindPose>(rnd.pose_class(40));
    host.cls.mesh_joints = 40;
    formats::CutScene scene;
    for (int c = 0; c < 2; ++c) {
        formats::SceneChunk chunk;
        for (int k = 0; k < 8; ++k) {
            formats::SceneActor a;
            a.class_id = 10;
            // Each actor draws a new class from the one generator and keeps its first sequence
            // that is present, so the 16 records (2 chunks of 8) are drawn separately.
            formats::MobyBindPose other = rnd.pose_class(40);
            for (auto& s : other.sequences)
                if (s) {
                    a.sequence = *s;
                    break;
                }
            chunk.actors.push_back(std::move(a));
        }
        scene.chunks.push_back(std::move(chunk));
    }
    game::MobyArray table;
    // Records 0 and 1 lie below first_dynamic, which leaves 30 for the 8 actors' slots.
    table.records.resize(32);
    table.first_dynamic = 2;
    game::GameState state = game::game_state_new();
    SceneActorSet set;
    const SceneActorGame game{&table, &state, {}, 1, 1};
    // An error set before the loop makes it run no iterations, so an empty set is never timed.
    if (!scene_actors_spawn(set, scene, host, game).ok()) st.SkipWithError("no actors");
    formats::DirectionalLights lights;
    lights.count = 2;
    for (auto& r : lights.records)
        for (auto& row : r.rows)
            row = {formats::Ps2Float::from_host(0.5f), formats::Ps2Float::from_host(-0.25f),
                   formats::Ps2Float::from_host(1), {}};
    std::vector<game::SceneActorKey> keys(8);
    uint64_t step = 0;
    for (auto _ : st) {
        for (size_t k = 0; k < keys.size(); ++k) {
            keys[k].actor = k;
            // Steps 0 to 47 read chunk 0, steps 48 to 95 chunk 1, and step 96 is back at chunk 0.
            // Animation data is copied when an actor's chunk changes, so about one step in 48 pays
            // for the copy and the others time the cached path.
            keys[k].chunk = (step / 48) % 2;  // a chunk change now and then, as scenes have
            keys[k].key = static_cast<uint8_t>(step % 4);
            keys[k].next_key = static_cast<uint8_t>(step % 4 + 1);
            keys[k].weight = formats::Ps2Float::from_host(0.5f);
        }
        scene_actors_pose(set, scene, keys, &table, {&lights});
        // Marks the palette as used, so the compiler can't drop the work that filled it.
        benchmark::DoNotOptimize(set.palette.data());
        ++step;
    }
}
BENCHMARK(actor_bench_pose)->Name("scene_actors_pose/8x40")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine
