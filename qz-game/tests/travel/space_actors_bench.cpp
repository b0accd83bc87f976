// The scene part of a take-off tick: the camera from its key and eight actors
// placed from their tracks, posed from the cache, attached and drawn; and the
// whole take-off tick with the hero, class-10, ship and five more actors and
// their class effects (the hero prop on level 13). Target for the whole
// take-off tick: under 150 us.
#include <benchmark/benchmark.h>

#include <memory>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/travel/space/space_actors.hpp"
#include "qz-game/src/travel/space/space_scenes.hpp"
#include "qz-game/src/travel/ship/ship.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game {
namespace {

// Four joints in a chain, each moved and turned, in one sequence of two frames.
formats::MobyBindPose bench_actor_class() {
    using formats::test::f;
    // The joints form a single line of parents, so a pose has to be carried from joint 0 down to
    // joint 3. Both frames of the sequence come from one FrameSpec and hold the same values.
    formats::MobyBindPose c;
    c.joint_count = 4;
    formats::test::FrameSpec frame;
    for (uint32_t j = 0; j < 4; ++j) {
        formats::Ps2Mat4 m{};
        for (int i = 0; i < 4; ++i) m[i][i] = f(1.0f);
        c.bind.push_back(m);
        c.joint_records.push_back({f(1.0f), f(0.5f), f(0.25f)});
        // Joint 0 takes the plain word 0 because it has no parent: j - 1 is unsigned there and
        // would wrap to 4294967295. Joint 3, for example, gets the word for parent 2.
        c.joint_words.push_back(j == 0 ? 0 : formats::test::parent_word(j - 1));
        frame.quats.push_back({1000, -2000, 3000, 0x7000});
        frame.translations.push_back({40, -20, 60, static_cast<int16_t>(j)});
    }
    formats::MobySequence s;
    // The spec is encoded and read back, so the sequence holds what the frame reader really yields
    // and not a hand-made frame.
    for (int k = 0; k < 2; ++k) s.frames.push_back(*formats::read_moby_frame(formats::test::encode_frame(frame), 0));
    s.header[16] = 2;
    c.sequences.push_back(std::move(s));
    return c;
}

void BM_SpaceSceneEightActors(benchmark::State& bench) {
    using formats::test::f;
    // Spawned actors take dynamic slots, so 16 leaves room for the eight of this scene.
    test::SyntheticLevel level = test::SyntheticLevelBuilder().static_moby(13).dynamic_slots(16).build();
    ServicesContext ctx = services_context_new(level.play->tick.mobys, level.play->tick.hero, level.play->tick.seed,
                                               *level.classes, level.play->game, 0);
    const formats::MobyBindPose cls = bench_actor_class();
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
        // A track sample covers two frames: frame 95 reads samples 47 and 48, so 49 samples keep
        // the whole chunk on the track. Adding a sets the actors one unit apart in x.
        for (int k = 0; k < 49; ++k) actor.track.push_back({f(static_cast<float>(k + a)).bits, f(1.0f).bits, 0, 0});
        chunk.actors.push_back(actor);
    }
    scene->chunks = {chunk, chunk};
    SpaceTravel travel;
    travel.scene = scene;
    // Spawning happens once, ahead of the timed loop, and leaves chunk_frame at 0.
    load_space_chunk(travel, ctx, 0);
    SpacePlacement at;
    for (int r = 0; r < 3; ++r) at.rows[r][r] = f(1.0f);
    size_t drawn = 0;
    for (auto _ : bench) {
        // Going back to 0 before the advance keeps the loop in chunk 0. From 95 the advance would
        // otherwise load chunk 1 inside the timed part. The frames measured are therefore 1 to 95.
        if (travel.chunk_frame >= 95) travel.chunk_frame = 0;
        advance_space_chunk(travel, ctx);
        SpaceTravelFrame frame;
        // The first false says that no scene origin is needed, as this level sets no ship.present;
        // the second asks for the unmirrored camera.
        if (space_camera_from_key(travel, ctx, at, false, false, frame))
            place_space_actors(travel, ctx, at, nullptr, frame);
        drawn = frame.actor_draws.size();
        benchmark::DoNotOptimize(frame.actor_draws.data());
    }
    // If the camera can't be made, the actors are skipped and drawn stays 0. The check turns such
    // a run into an error instead of a very good time.
    if (drawn != 8) bench.SkipWithError("the actors were not drawn");
}
BENCHMARK(BM_SpaceSceneEightActors)->Unit(benchmark::kMicrosecond);

void BM_TakeOffTickEightActors(benchmark::State& bench) {
    using formats::test::f;
    test::SyntheticLevel level = test::SyntheticLevelBuilder().static_moby(74).dynamic_slots(24).build();
    GameState& game = level.play->game;
    game.current_level = 13;
    game.ship.present = 1;
    // The placement is read from the moby in this slot, which is why moby 1 gets a matrix below.
    game.ship.slot = 1;
    game.class_joints[0] = {{0}, {1}, {2}, {3}, {2}};
    MobyRecord& origin = level.play->tick.mobys[1];
    // Entries 0, 5 and 10 are the diagonal of the 4 x 4 matrix, so the origin turns nothing.
    for (size_t r = 0; r < 3; ++r) origin.matrix[5 * r] = f(1.0f);
    const formats::MobyBindPose cls = bench_actor_class();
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
    const uint32_t classes[] = {0, 10, 533, 100, 101, 102, 103, 104};
    for (uint32_t id : classes) {
        // Scene class 533 is spawned as the ship of the current variant, which is 531 for variant
        // 0, so the class data must stand under 531.
        level.classes->data[static_cast<uint16_t>(id == 533 ? 531 : id)] = cls;
        formats::SceneActor actor;
        actor.class_id = id;
        actor.sequence = *cls.sequences[0];
        for (int k = 0; k < 49; ++k) actor.track.push_back({f(static_cast<float>(k + id % 7)).bits, f(1.0f).bits, 0, 0});
        chunk.actors.push_back(actor);
    }
    level.classes->data[1289] = cls;
    scene->chunks = {chunk, chunk};
    SpaceTravel travel;
    travel.scene = scene;
    travel.kind = space_kind::kTakeOff;
    GameSceneActorManips manips;
    GameShipShadows shadows;
    {
        // This context serves the load only. The timed loop makes a new one for each tick, while
        // travel, manips and shadows live outside it and carry their state on.
        ServicesContext ctx = services_context_new(level.play->tick.mobys, level.play->tick.hero,
                                                   level.play->tick.seed, *level.classes, game, 0);
        load_space_chunk(travel, ctx, 0);
    }
    size_t drawn = 0;
    uint64_t frame_number = 0;
    for (auto _ : bench) {
        ServicesContext ctx = services_context_new(level.play->tick.mobys, level.play->tick.hero,
                                                   level.play->tick.seed, *level.classes, game, ++frame_number);
        // Round the schedule: the pulse, the ramp with the parked ship's
        // glow, the dimmed ship, then from the top of the chunk again.
        if (travel.chunk_frame >= 95) {
            travel.chunk_frame = 0;
            // The tick runs on over several rounds of the chunk and goes back to 0 only at the
            // first round end at or past 600, so later parts of the schedule are reached too.
            travel.tick = travel.tick >= 600 ? 0 : travel.tick;
            travel.elapsed = 0;
        }
        SpaceTravelFrame frame;
        take_off_landing_step(travel, ctx, 0, frame, manips, shadows);
        // Emptied after each tick so that queued calls can't pile up over the iterations and
        // change what is measured.
        game.deferred.calls.clear();
        drawn = frame.actor_draws.size();
        benchmark::DoNotOptimize(frame.actor_draws.data());
    }
    if (drawn != 8) bench.SkipWithError("the actors were not drawn");
}
BENCHMARK(BM_TakeOffTickEightActors)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::game
