// One flight tick with eight actors: the camera from its key, each actor's
// two sub-steps (placed, posed for the flight key, its two trail points from
// joint matrices) and the ship's joint matrix for the flight view. Target:
// under 200 us a tick.
#include <benchmark/benchmark.h>

#include <memory>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/travel/space/flight.hpp"
#include "qz-game/src/travel/space/space_actors.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game {
namespace {

// Two joints, each moved and turned, in one sequence of two frames.
formats::MobyBindPose flight_bench_class() {
    using formats::test::f;
    formats::MobyBindPose c;
    c.joint_count = 2;
    formats::test::FrameSpec frame;
    for (uint32_t j = 0; j < 2; ++j) {
        formats::Ps2Mat4 m{};
        // m starts all zero, so four ones on the diagonal make it the identity, and neither
        // joint's bind matrix adds a turn or a shift.
        for (int i = 0; i < 4; ++i) m[i][i] = f(1.0f);
        c.bind.push_back(m);
        c.joint_records.push_back({f(1.0f), f(0.5f), f(0.25f)});
        // Joint 0 gets word 0 and joint 1 names joint 0 as its parent. j is unsigned, so j - 1
        // must not be formed for joint 0, where it would wrap to 0xFFFFFFFF.
        c.joint_words.push_back(j == 0 ? 0 : formats::test::parent_word(j - 1));
        frame.quats.push_back({1000, -2000, 3000, 0x7000});
        frame.translations.push_back({40, -20, 60, static_cast<int16_t>(j)});
    }
    formats::MobySequence s;
    for (int k = 0; k < 2; ++k) s.frames.push_back(*formats::read_moby_frame(formats::test::encode_frame(frame), 0));
    s.header[16] = 2;
    c.sequences.push_back(std::move(s));
    return c;
}

void BM_FlightTickEightActors(benchmark::State& bench) {
    using formats::test::f;
    test::SyntheticLevel level = test::SyntheticLevelBuilder().static_moby(13).dynamic_slots(24).build();
    GameState& game = level.play->game;
    const formats::MobyBindPose cls = flight_bench_class();
    auto scene = std::make_shared<formats::CutScene>();
    formats::SceneChunk chunk;
    chunk.end_tick = 30000;
    for (int k = 0; k < 96; ++k) {
        formats::SceneCameraFrame key;
        key.x = f(static_cast<float>(k));
        key.rot_z = f(0.01f * static_cast<float>(k));
        key.value = f(0.75f).bits;
        chunk.cameras.push_back(key);
    }
    const uint32_t classes[] = {533, 100, 101, 102, 103, 104, 105, 106};
    for (uint32_t id : classes) {
        // The scene calls the ship 533 while the level holds this ship's model at class 531; the
        // seven other ids are the same in both.
        const uint16_t level_class = static_cast<uint16_t>(id == 533 ? 531 : id);
        level.classes->data[level_class] = cls;
        // With joints in these lists the trail points come from joint matrices, not from the fixed
        // offsets that serve a class without lists.
        game.class_joints[level_class] = {{0, 1}, {0}, {1}};
        formats::SceneActor actor;
        actor.class_id = id;
        actor.sequence = *cls.sequences[0];
        // An actor key spans two chunk frames and is blended with the one after it: frame 94 reads
        // keys 47 and 48, so 49 keys are needed.
        for (int k = 0; k < 49; ++k) actor.track.push_back({f(static_cast<float>(k + id % 7)).bits, f(1.0f).bits, 0, 0});
        chunk.actors.push_back(actor);
    }
    scene->chunks = {chunk, chunk};
    SpaceTravel travel;
    travel.kind = space_kind::kFlight;
    travel.mode = space_mode::kRunning;
    travel.scene = scene;
    travel.variant = 1;
    {
        // The chunk is loaded once, before the timed loop, under frame number 0; the loop's own
        // contexts count from 1.
        ServicesContext ctx = services_context_new(level.play->tick.mobys, level.play->tick.hero,
                                                   level.play->tick.seed, *level.classes, game, 0);
        load_space_chunk(travel, ctx, 0);
    }
    size_t drawn = 0;
    uint32_t shown = 0;
    uint64_t frame_number = 0;
    for (auto _ : bench) {
        ServicesContext ctx = services_context_new(level.play->tick.mobys, level.play->tick.hero,
                                                   level.play->tick.seed, *level.classes, game, ++frame_number);
        // Going back at 94 keeps the run on the same stretch of the first chunk, within its camera
        // and actor keys, however many iterations the library asks for.
        if (travel.chunk_frame >= 94) {
            travel.chunk_frame = 0;
            travel.tick = 1;
        }
        SpaceTravelFrame frame;
        flight_step(travel, ctx, frame);
        drawn = frame.actor_draws.size();
        shown = frame.flight.state;
        benchmark::DoNotOptimize(frame.actor_draws.data());
    }
    // The last iteration's results are checked after the timing: a setup that lost an actor or the
    // ship's joint matrix would otherwise report a time for less work.
    if (drawn != 8 || shown != 1) bench.SkipWithError("the actors or the ship's matrix were not made");
}
BENCHMARK(BM_FlightTickEightActors)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
