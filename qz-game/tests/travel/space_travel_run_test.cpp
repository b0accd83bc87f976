// A space scene run tick by tick through the step: a 12-tick fade, the start
// with its sound request, two chunks of a scene whose three actors are
// posed from the cache, placed around the origin moby and removed at the
// end. One digest a tick of the state, the frame, the actors' rows and the
// seed; two runs give the same digests, and they are pinned.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/travel/space/space_actors.hpp"
#include "qz-game/src/travel/space/space_step.hpp"
#include "qz-game/tests/support/moved_joint_class.hpp"
#include "qz-game/tests/support/space_kind_fakes.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// The scene kind of the run: the chunk advanced, the camera around the
// origin, the actors placed; at the scene's end (tick `length`) the actors
// go and the sequence ends with outcome 0.
test::RecordingSpaceKindSteps::SceneStep origin_scene(int32_t length) {
    return [length](SpaceTravel& t, ServicesContext& ctx, uint32_t, SpaceTravelFrame& frame) {
        t.elapsed = strict_add(t.elapsed, int16_t{1});
        advance_space_chunk(t, ctx);
        if (t.tick >= length) {
            remove_space_actors(t, ctx);
            t.actor_draws.clear();
            t.mode = space_mode::kIdle;
            frame.outcome = space_outcome::kTakeOffEnded;
            return;
        }
        const SpacePlacement at = space_placement(t, ctx, false);
        if (space_camera_from_key(t, ctx, at, true, ctx.game.scene_mirror != 0, frame))
            place_space_actors(t, ctx, at, nullptr, frame);
    };
}

SharedScene run_scene() {
    auto scene = std::make_shared<formats::CutScene>();
    const formats::MobyBindPose moved = test::moved_joint_class({1000, -2000, 3000, 0x7000});
    for (int c = 0; c < 2; ++c) {
        formats::SceneChunk chunk;
        for (int k = 0; k < 96; ++k) {
            formats::SceneCameraFrame key;
            key.x = f(0.25f * static_cast<float>(k));
            key.y = f(-4.0f);
            key.z = f(2.0f + 0.125f * static_cast<float>(c));
            key.cut = k == 33 ? 1 : 0;
            key.rot_x = f(0.1f);
            key.rot_z = f(3.0f + 0.01f * static_cast<float>(k));
            key.value = f(0.8f).bits;
            chunk.cameras.push_back(key);
        }
        const uint32_t classes[] = {10, 533, 1289};
        for (uint32_t a = 0; a < 3; ++a) {
            formats::SceneActor actor;
            actor.class_id = classes[a];
            actor.sequence = *moved.sequences[0];
            for (int k = 0; k < 40 + 4 * static_cast<int>(a); ++k)
                actor.track.push_back({f(0.5f * static_cast<float>(k) + static_cast<float>(a)).bits,
                                       f(static_cast<float>(c) - 0.75f * static_cast<float>(a)).bits,
                                       f(0.0625f * static_cast<float>(k)).bits, 0});
            chunk.actors.push_back(actor);
        }
        scene->chunks.push_back(chunk);
    }
    return scene;
}

struct RunNotes {
    std::vector<uint64_t> digests;
    uint32_t drawn_ticks = 0, posed_ticks = 0, cameras = 0;
    int64_t ended_at = -1, requested_at = -1;
    std::vector<SpaceRequest> requests;
    uint64_t mobys_left = 0;
};

RunNotes run_digests() {
    test::SyntheticLevel level = test::SyntheticLevelBuilder().static_moby(74).dynamic_slots(8).build();
    level.classes->data[10] = test::moved_joint_class();
    level.classes->data[1289] = test::moved_joint_class({0, 0, 0x2000, 0x7000});
    MobySpawnTemplate t;
    t.width_a = 1;
    t.scale = f(1.5f);
    level.classes->templates[10] = t;
    MobyArray& table = level.play->tick.mobys;
    MobyRecord& origin = table.records[1];
    origin.state = 1;
    origin.position = {f(50.0f), f(60.0f), f(4.0f), f(1.0f)};
    origin.rotation.z = f(0.5f);
    for (int r = 0; r < 3; ++r) origin.matrix[static_cast<size_t>(5 * r)] = f(1.0f);
    GameState& game = level.play->game;
    game.ship.present = 1;
    game.ship.slot = 1;
    game.ship.ship_number = 2;

    SpaceTravel travel;
    travel.scene = run_scene();
    travel.kind = space_kind::kTakeOff;
    travel.fade = f(1.0f);
    travel.mode = space_mode::kFading;
    travel.fade_length = 12;
    travel.audio_pending = 1;
    travel.audio_id = 8;
    test::RecordingSpaceKindSteps steps(origin_scene(180));
    {
        // As a starter does: the cast of chunk 0 spawned before the fade.
        ServicesContext ctx = services_context_new(table, level.play->tick.hero, level.play->tick.seed, *level.classes,
                                                   game, 0);
        load_space_chunk(travel, ctx, 0);
    }
    RunNotes notes;
    std::vector<uint64_t>& digests = notes.digests;
    for (uint32_t tick = 0; tick < 400; ++tick) {
        ServicesContext ctx =
            services_context_new(table, level.play->tick.hero, level.play->tick.seed, *level.classes, game, tick);
        if (tick == 100) game.scene_mirror = 1;
        if (tick == 20) travel.fade = f(0.0f);
        const SpaceTravelFrame frame = space_travel_step(travel, ctx, tick % 7 == 0 ? 0x40 : 0, 5, steps);
        Digest d;
        d.add(travel, frame, level.play->tick.seed, game.space_travel_kind, game.space_travel_elapsed);
        for (const SpaceActorSlot& s : travel.actor_slots)
            if (s.state == actor_slot::kSpawned) d.add(table[s.moby]);
        digests.push_back(d.finish());
        if (frame.actor_draws.size() == 3) ++notes.drawn_ticks;
        if (frame.actor_poses.size() == 2) ++notes.posed_ticks;  // classes 10 and 1289 have data
        if (frame.camera.cut != 2 && frame.fade == 0.0f) ++notes.cameras;
        if (frame.outcome == space_outcome::kTakeOffEnded) notes.ended_at = tick;
        if (!frame.requests.empty()) {
            notes.requested_at = tick;
            notes.requests = frame.requests;
        }
    }
    for (const MobyRecord& m : table.records)
        if (m.state <= 252 && (m.class_id == 10 || m.class_id == 533 || m.class_id == 1289)) ++notes.mobys_left;
    return notes;
}

TEST(SpaceTravelRun, FourHundredTicksTheSameEveryRunAndPinned) {
    const RunNotes notes = run_digests();
    const std::vector<uint64_t>& first = notes.digests;
    ASSERT_EQ(first, run_digests().digests);
    // 12 fading ticks, the start on tick 12 with the take-off's stream, 179
    // scene ticks (chunk 1 from tick 108), the end on tick 192.
    EXPECT_EQ(notes.requested_at, 12);
    EXPECT_EQ(notes.requests, (std::vector<SpaceRequest>{{2, 8}}));
    EXPECT_EQ(notes.drawn_ticks, 179u);
    EXPECT_EQ(notes.posed_ticks, 179u);
    EXPECT_GT(notes.cameras, 150u);
    EXPECT_EQ(notes.ended_at, 192);
    EXPECT_EQ(notes.mobys_left, 0u);
    Digest all;
    all.add(first);
    const struct {
        uint32_t tick;
        uint64_t digest;
    } pinned[] = {{0, 7644367638816001636u},
                   {11, 4179539185466325333u},
                   {12, 11529980308197599253u},
                   {13, 12193466510423969130u},
                   {110, 7658247335775848702u},
                   {193, 56229014555147971u},
                   {399, 56229014555147971u}};
    for (const auto& p : pinned) EXPECT_EQ(first[p.tick], p.digest) << "tick " << p.tick;
    EXPECT_EQ(all.finish(), 14892441411847649468u);
}

}  // namespace
}  // namespace qz::game
