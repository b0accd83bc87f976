// The scene part of a take-off tick: the camera from its key and eight actors
// placed from their tracks, posed from the cache, attached and drawn.
// Target for the whole take-off tick: under 150 us.
#include <benchmark/benchmark.h>

#include <memory>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/travel/space/space_actors.hpp"
#include "qz-game/tests/support/moved_joint_class.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game {
namespace {

void BM_SpaceSceneEightActors(benchmark::State& bench) {
    using formats::test::f;
    test::SyntheticLevel level = test::SyntheticLevelBuilder().static_moby(13).dynamic_slots(16).build();
    ServicesContext ctx = services_context_new(level.play->tick.mobys, level.play->tick.hero, level.play->tick.seed,
                                               *level.classes, level.play->game, 0);
    const formats::MobyBindPose cls = test::moved_joint_class();
    auto scene = std::make_shared<formats::CutScene>();
    formats::SceneChunk chunk;
    for (int k = 0; k < 96; ++k) {
        formats::SceneCameraFrame key;
        key.x = f(static_cast<float>(k));
        key.rot_z = f(0.01f * static_cast<float>(k));
        key.value = f(0.75f).bits;
        chunk.cameras.push_back(key);
    }
    for (uint32_t a = 0; a < 8; ++a) {
        level.classes->data[static_cast<uint16_t>(100 + a)] = cls;
        formats::SceneActor actor;
        actor.class_id = 100 + a;
        actor.sequence = *cls.sequences[0];
        for (int k = 0; k < 49; ++k) actor.track.push_back({f(static_cast<float>(k + a)).bits, f(1.0f).bits, 0, 0});
        chunk.actors.push_back(actor);
    }
    scene->chunks = {chunk, chunk};
    SpaceTravel travel;
    travel.scene = scene;
    load_space_chunk(travel, ctx, 0);
    SpacePlacement at;
    for (int r = 0; r < 3; ++r) at.rows[r][r] = f(1.0f);
    size_t drawn = 0;
    for (auto _ : bench) {
        if (travel.chunk_frame >= 95) travel.chunk_frame = 0;
        advance_space_chunk(travel, ctx);
        SpaceTravelFrame frame;
        if (space_camera_from_key(travel, ctx, at, false, false, frame))
            place_space_actors(travel, ctx, at, nullptr, frame);
        drawn = frame.actor_draws.size();
        benchmark::DoNotOptimize(frame.actor_draws.data());
    }
    if (drawn != 8) bench.SkipWithError("the actors were not drawn");
}
BENCHMARK(BM_SpaceSceneEightActors)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
