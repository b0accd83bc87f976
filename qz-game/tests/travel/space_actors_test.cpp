/*
 * Checks how the actors and the camera of a space travel scene are loaded, placed and removed.
 * Each test builds an ActorRig, which joins a synthetic level, a services context and a
 * SpaceTravel holding a two-chunk scene. Loading a chunk fills the actor slots with mobys, placing
 * reads those slots and the tracks at chunk_frame and writes draws, and advancing moves on to the
 * next chunk. A load sets chunk_frame back to 0, so tests that want a given frame set it after the
 * load. Expected values are compared exactly as Ps2Float nearly throughout, so the order of the
 * sums matters.
 */
#include "qz-game/src/travel/space/space_actors.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Turns plain float triples into track samples, stored as raw bits with a fourth word of 0. An
// empty list gives an actor without a track, which is placed at the local origin.
formats::SceneActor track_actor(uint32_t class_id, std::vector<std::array<float, 3>> samples) {
    formats::SceneActor a;
    a.class_id = class_id;
    for (const auto& s : samples) a.track.push_back({f(s[0]).bits, f(s[1]).bits, f(s[2]).bits, 0});
    return a;
}

// The yaw goes into rot_z alone; the other rotations keep their defaults. A cut of 1 makes the
// actors jump to sample B on that frame instead of blending half way.
formats::SceneCameraFrame key_at(float x, float y, float z, float yaw, uint8_t cut = 0) {
    formats::SceneCameraFrame k;
    k.x = f(x);
    k.y = f(y);
    k.z = f(z);
    k.rot_z = f(yaw);
    k.cut = cut;
    k.value = f(0.75f).bits;
    return k;
}

// Two chunks: chunk 0 with actors of classes 10, 533 and 0, chunk 1 with the
// same first actor and a new one of class 1289.
SharedScene two_chunk_scene() {
    auto scene = std::make_shared<formats::CutScene>();
    formats::SceneChunk c0, c1;
    // Only key 5 carries a cut. It is an odd frame, where the blend would be 0.5 without it, so
    // the cut's effect can be seen.
    for (int k = 0; k < 96; ++k) c0.cameras.push_back(key_at(1.0f, 2.0f, 3.0f, 0.5f, k == 5 ? 1 : 0));
    // The three track lengths are chosen for the edge cases: three samples cover frames 0 to 5,
    // one sample covers frames 0 and 1, and none leaves the actor at the origin.
    c0.actors = {track_actor(10, {{0, 0, 0}, {2, 4, 6}, {4, 8, 12}}), track_actor(533, {{1, 1, 1}}),
                 track_actor(0, {})};
    c1.cameras = c0.cameras;
    // Actors are matched to slots by their index, so class 77 stands against slot 1 and class 1289
    // against slot 2, both of which hold other classes after chunk 0.
    c1.actors = {track_actor(10, {{8, 8, 8}}), track_actor(77, {}), track_actor(1289, {{0, 0, 0}})};
    scene->chunks = {c0, c1};
    return scene;
}

// The context is built from the level's tables, and members are built in the order they are
// declared, so level must stay ahead of ctx. No chunk is loaded here and no class data is added
// for the cast; a test that needs slots calls load_space_chunk itself.
struct ActorRig {
    test::SyntheticLevel level;
    ServicesContext ctx;
    SpaceTravel travel;
    explicit ActorRig(uint64_t dynamic = 8)
        : level(test::SyntheticLevelBuilder().static_moby(13).dynamic_slots(dynamic).build()),
          ctx(services_context_new(level.play->tick.mobys, level.play->tick.hero, level.play->tick.seed,
                                   *level.classes, level.play->game, 0)) {
        travel.scene = two_chunk_scene();
    }
};

TEST(SpaceActors, LoadingAChunkSpawnsItsCast) {
    ActorRig rig;
    MobySpawnTemplate layered;
    layered.width_a = 1;
    layered.scale = f(3.0f);
    // Class 10 gets both a template with scale 3 and a scene table scale of 0.5, to show that the
    // template wins.
    rig.level.classes->templates[10] = layered;
    rig.level.classes->templates[0] = MobySpawnTemplate{};  // no layer flag
    rig.travel.scene_classes[1289] = {nullptr, {}, f(0.25f)};
    rig.travel.scene_classes[10] = {nullptr, {}, f(0.5f)};
    // The ship's class is 531 plus the variant, so the scene's 533 has to come out as 532 here.
    rig.ctx.game.ship.ship_number = 1;
    MobyRecord& hero = rig.ctx.table[rig.ctx.hero_slot];
    // Odd values, so that finding them in the actors proves they were copied from the hero and are
    // not defaults.
    hero.zone_light = 0x1234;
    hero.colour = {1, 2, 3, 4};
    // A leftover frame number that the load must put back to 0.
    rig.travel.chunk_frame = 40;

    load_space_chunk(rig.travel, rig.ctx, 0);
    EXPECT_EQ(rig.travel.chunk, 0u);
    EXPECT_EQ(rig.travel.chunk_frame, 0);
    ASSERT_EQ(rig.travel.actor_slots.size(), 3u);
    const uint32_t classes[] = {10, 532, 0};  // 533 is the ship of variant 1
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const SpaceActorSlot& s = rig.travel.actor_slots[i];
        EXPECT_EQ(s.state, actor_slot::kSpawned);
        EXPECT_EQ(s.class_id, classes[i]);
        const MobyRecord& m = rig.ctx.table[s.moby];
        EXPECT_EQ(m.class_id, classes[i]);
        EXPECT_EQ(m.reserved_word, 511);
        EXPECT_EQ(m.template_byte, 255);
        EXPECT_EQ(m.flags & 0x7, 0x7);
        EXPECT_EQ(m.kept_in_grid, 0);
        EXPECT_EQ(m.zone_light, 0x1234u);
        EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    }
    // The template's layer flag and scale; the scene table's scale only
    // without a template.
    EXPECT_EQ(rig.ctx.table[rig.travel.actor_slots[0].moby].template_width_a, 24);
    EXPECT_EQ(rig.ctx.table[rig.travel.actor_slots[0].moby].scale, f(3.0f));
    // The ship has no template at all, while the class 0 actor below has one with the layer flag
    // unset; both must end with 0.
    EXPECT_EQ(rig.ctx.table[rig.travel.actor_slots[1].moby].template_width_a, 0);
    EXPECT_EQ(rig.ctx.table[rig.travel.actor_slots[2].moby].template_width_a, 0);

    // The next chunk: actor 0 keeps its moby, 1 and 2 are taken again only
    // where their slot holds none.
    const uint64_t kept = rig.travel.actor_slots[0].moby;
    // Marking slot 1 as empty makes the next load fill it from chunk 1's actor 1, class 77. Slot 2
    // still holds its moby, so class 1289 is not taken.
    rig.travel.actor_slots[1].state = actor_slot::kNoMoby;
    load_space_chunk(rig.travel, rig.ctx, 1);
    EXPECT_EQ(rig.travel.actor_slots[0].moby, kept);
    EXPECT_EQ(rig.travel.actor_slots[0].class_id, 10u);
    EXPECT_EQ(rig.travel.actor_slots[1].class_id, 77u);
    EXPECT_EQ(rig.travel.actor_slots[2].class_id, 0u);  // still the one of chunk 0
    // Past the scene's chunks: the chunk is set, nothing spawned.
    const auto slots = rig.travel.actor_slots;
    // The scene has chunks 0 and 1 only, so index 2 is the first one past the end.
    load_space_chunk(rig.travel, rig.ctx, 2);
    EXPECT_EQ(rig.travel.chunk, 2u);
    EXPECT_EQ(rig.travel.actor_slots, slots);
}

TEST(SpaceActors, ThePlacementFromTheOriginOrTheDemo) {
    ActorRig rig;
    MobyRecord& origin = rig.ctx.table[1];
    for (size_t k = 0; k < 16; ++k) {
        origin.matrix[k] = f(static_cast<float>(k + 1));
        // The demo's values are the origin's with the sign turned, so one loop below can check
        // both sources by a factor of 1 or -1.
        rig.travel.demo_rotation[k] = f(static_cast<float>(-1 - static_cast<int>(k)));
    }
    origin.position = {f(7), f(8), f(9), f(1)};
    origin.rotation.z = f(0.5f);
    rig.travel.demo_position = {f(-7), f(-8), f(-9), f(1)};
    rig.travel.demo_heading = f(-0.5f);
    rig.ctx.game.ship.slot = 1;
    for (const float sign : {1.0f, -1.0f}) {
        SCOPED_TRACE(sign);
        // The third argument picks the source: false reads the moby in ship.slot, true the demo
        // fields. Entry k of the matrix lands in row k / 4, column k % 4, so rows[1][2] is 7 or
        // -7. The position comes from its own field, not from the matrix's last row.
        const SpacePlacement at = space_placement(rig.travel, rig.ctx, sign < 0);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_EQ(at.rows[r][c], f(sign * static_cast<float>(4 * r + c + 1))) << r << c;
        EXPECT_EQ(at.position, (Ps2Vec{f(7 * sign), f(8 * sign), f(9 * sign), f(1)}));
        EXPECT_EQ(at.heading, f(0.5f * sign));
    }
}

TEST(SpaceActors, TheDefaultLightingAndAFailedSpawn) {
    // Two dynamic slots for a cast of three, so the third spawn has to fail.
    ActorRig rig(2);
    // Without a hero there is no lighting to copy, and the actors take the fixed grey and a zone
    // light of 0.
    rig.ctx.hero_found = false;
    rig.travel.scene_classes[10] = {nullptr, {}, f(0.5f)};
    load_space_chunk(rig.travel, rig.ctx, 0);
    ASSERT_EQ(rig.travel.actor_slots.size(), 3u);
    const MobyRecord& m = rig.ctx.table[rig.travel.actor_slots[0].moby];
    EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{56, 56, 56, 0}));
    EXPECT_EQ(m.zone_light, 0u);
    EXPECT_EQ(m.scale, f(0.5f));  // no template: the scene table's scale
    EXPECT_EQ(rig.travel.actor_slots[1].state, actor_slot::kSpawned);
    // A failed spawn still leaves an entry in the list, so slot and actor indices stay in step.
    EXPECT_EQ(rig.travel.actor_slots[2].state, actor_slot::kNoMoby);  // two dynamic slots only
    EXPECT_EQ(rig.travel.actor_slots[2].class_id, 0u);
}

TEST(SpaceActors, RemovalStopsAtTheFirstEndSlot) {
    ActorRig rig;
    load_space_chunk(rig.travel, rig.ctx, 0);
    // Copied before the state is changed and before the removal, which empties the list; the moby
    // numbers are needed afterwards.
    const std::vector<SpaceActorSlot> slots = rig.travel.actor_slots;
    rig.travel.actor_slots[1].state = actor_slot::kEnd;
    // The pairs hold state and moby for all three slots, including those from the end slot on: 1
    // is spawned, 2 is the end.
    EXPECT_EQ(space_actor_pairs(rig.travel),
              (std::vector<std::pair<uint64_t, uint64_t>>{{1, slots[0].moby}, {2, slots[1].moby}, {1, slots[2].moby}}));
    remove_space_actors(rig.travel, rig.ctx);
    EXPECT_TRUE(rig.travel.actor_slots.empty());
    EXPECT_EQ(rig.ctx.table[slots[0].moby].state, moby_state::kRemoved);
    EXPECT_NE(rig.ctx.table[slots[1].moby].state, moby_state::kRemoved);
    EXPECT_NE(rig.ctx.table[slots[2].moby].state, moby_state::kRemoved);  // after the end: kept
}

// Turned a quarter about z (x goes to y), moved to (100, 200, 300), heading 1.
SpacePlacement quarter_turn() {
    // A local point p becomes p.x * rows[0] + p.y * rows[1] + p.z * rows[2] + position. For (2, 4,
    // 6) that is (100 - 4, 200 + 2, 300 + 6) = (96, 202, 306).
    SpacePlacement at;
    at.rows[0] = {f(0), f(1), f(0), f(0)};
    at.rows[1] = {f(-1), f(0), f(0), f(0)};
    at.rows[2] = {f(0), f(0), f(1), f(0)};
    at.position = {f(100), f(200), f(300), f(1)};
    at.heading = f(1.0f);
    return at;
}

TEST(SpaceActors, PlacedFromTheirTracks) {
    struct Row {
        const char* what;
        int32_t frame;
        std::array<float, 3> local0;  // actor 0's local point
        float blend;
        uint8_t a, b;
    };
    // Sample A is frame / 2 and B is the one after it. Frame 3 gives A = 1 and B = 2, and half way
    // between (2, 4, 6) and (4, 8, 12) lies (3, 6, 9). Frame 5 has B = 3, past the three samples,
    // so the point stays at A while the blend is still 1. Frame 9 has A = 4, past the track, so
    // the local point is the origin.
    const Row rows[] = {
        {"even frame: sample A", 2, {2, 4, 6}, 0.0f, 1, 2},
        {"odd frame: half way", 3, {3, 6, 9}, 0.5f, 1, 2},
        {"odd frame at a cut: sample B", 5, {4, 8, 12}, 1.0f, 2, 3},  // B past the track: A
        {"A past the track: the origin", 9, {0, 0, 0}, 0.5f, 4, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ActorRig rig;
        load_space_chunk(rig.travel, rig.ctx, 0);
        // Must follow the load, which would set the frame back to 0.
        rig.travel.chunk_frame = row.frame;
        SpaceTravelFrame frame;
        place_space_actors(rig.travel, rig.ctx, quarter_turn(), nullptr, frame);
        ASSERT_EQ(frame.actor_draws.size(), 3u);
        const SpaceActorDraw& d = frame.actor_draws[0];
        // The quarter turn written out: local y is taken from x, and local x is added to y. For
        // frame 3 this gives (94, 203, 309).
        const std::array<Ps2Float, 3> want = {f(100.0f - row.local0[1]), f(200.0f + row.local0[0]),
                                              f(300.0f + row.local0[2])};
        EXPECT_EQ(d.position, want);
        EXPECT_EQ(d.blend, f(row.blend));
        EXPECT_EQ(d.key_a, row.a);
        EXPECT_EQ(d.key_b, row.b);
        EXPECT_EQ(d.heading, f(1.0f));
        EXPECT_EQ(d.slot_state, actor_slot::kSpawned);
        EXPECT_EQ(d.actor, 0u);
        const MobyRecord& m = rig.ctx.table[d.moby];
        EXPECT_EQ(m.position.x, want[0]);
        EXPECT_EQ(m.rotation.z, f(1.0f));
        EXPECT_EQ(m.anim.current_frame, row.a);
        EXPECT_EQ(m.anim.next_frame, row.b);
        EXPECT_EQ(m.anim.phase, f(row.blend));
        // The started-sequence byte was cleared, so the bounds fetched the
        // shown sequence's sphere again.
        EXPECT_EQ(m.applied_sequence, m.anim.current_sequence);
        // Actor 1's one sample: B falls back to A on every frame.
        EXPECT_EQ(frame.actor_draws[1].position[0], f(row.a == 0 ? 99.0f : 100.0f));
        // The draws are kept in the travel state as well as in the frame's output, and the two
        // must agree.
        EXPECT_EQ(rig.travel.actor_draws, frame.actor_draws);
        // No class data: no poses, the grid refreshed instead.
        EXPECT_TRUE(frame.actor_poses.empty());
    }
}

TEST(SpaceActors, AnActorWithoutAMobyIsStillDrawn) {
    ActorRig rig;
    rig.travel.chunk_frame = 2;
    SpaceTravelFrame frame;
    // With no slots the draws come from the chunk's actors alone. The change from 533 to a ship
    // variant is made at the load, so the draw shows 533 itself.
    place_space_actors(rig.travel, rig.ctx, quarter_turn(), nullptr, frame);  // no chunk loaded: no slots
    ASSERT_EQ(frame.actor_draws.size(), 3u);
    EXPECT_EQ(frame.actor_draws[1].slot_state, actor_slot::kNoMoby);
    EXPECT_EQ(frame.actor_draws[1].class_id, 533u);  // the actor's own class
    EXPECT_EQ(frame.actor_draws[0].position, (std::array<Ps2Float, 3>{f(96.0f), f(202.0f), f(306.0f)}));
}

// Stands in for the work of one kind of travel: it notes which actors it is called for and tints
// the last one by setting flag 0x10 and the override colour on its moby.
struct TintingWork final : SpaceActorWork {
    std::vector<uint64_t> seen;
    void actor_placed(SpaceTravel&, ServicesContext& ctx, uint64_t actor, uint64_t moby) override {
        seen.push_back(actor);
        if (actor == 2) {
            ctx.table[moby].flags |= 0x10;
            ctx.table[moby].colour_override = 0xaabbccdd;
        }
    }
};

TEST(SpaceActors, TheKindsWorkAndTheTint) {
    ActorRig rig;
    load_space_chunk(rig.travel, rig.ctx, 0);
    // An actor without a moby gets no actor_placed call, so 1 is absent from seen, though it keeps
    // its place among the draws.
    rig.travel.actor_slots[1].state = actor_slot::kNoMoby;
    TintingWork work;
    SpaceTravelFrame frame;
    place_space_actors(rig.travel, rig.ctx, quarter_turn(), &work, frame);
    EXPECT_EQ(work.seen, (std::vector<uint64_t>{0, 2}));
    // The tint is set inside actor_placed, so the draw must read the moby's flag after that call.
    EXPECT_EQ(frame.actor_draws[2].has_tint, 1u);
    EXPECT_EQ(frame.actor_draws[2].tint, 0xaabbccddu);
    EXPECT_EQ(frame.actor_draws[0].has_tint, 0u);
}

TEST(SpaceActors, TheCameraFromTheFramesKey) {
    struct Row {
        const char* what;
        float heading, key_yaw;
        bool origin_needed;
        uint32_t origin_flag;
        int32_t frame;
        bool made;
        float yaw;
    };
    const float pi = formats::ps2::kPi.to_host();
    const Row rows[] = {
        {"turned by the heading", 1.0f, 0.5f, true, 1, 0, true, 1.5f},
        {"past pi: wrapped", 2.5f, 0.7f, false, 0, 0, true, 2.5f + 0.7f - pi - pi},
        {"below -pi: wrapped", -3.0f, -0.5f, false, 0, 0, true, -3.5f + pi + pi},
        {"no scene origin", 1.0f, 0.5f, true, 0, 0, false, 0},
        {"past the chunk's keys", 1.0f, 0.5f, false, 0, 96, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ActorRig rig;
        SpaceTravel& t = rig.travel;
        auto scene = std::make_shared<formats::CutScene>(*two_chunk_scene());
        // Clamped so that the row with frame 96 still edits a key that exists; the camera itself
        // is then asked for key 96, one past the last.
        scene->chunks[0].cameras[static_cast<size_t>(std::min(row.frame, 95))] = key_at(1, 2, 3, row.key_yaw);
        t.scene = scene;
        t.chunk_frame = row.frame;
        rig.ctx.game.ship.present = row.origin_flag;
        SpacePlacement at = quarter_turn();
        at.heading = f(row.heading);
        SpaceTravelFrame frame;
        ASSERT_EQ(space_camera_from_key(t, rig.ctx, at, row.origin_needed, false, frame), row.made);
        if (!row.made) {
            // A camera that can't be made is marked by a cut of 2, both in the frame and in the
            // travel state.
            EXPECT_EQ(frame.camera.cut, 2);
            EXPECT_EQ(t.camera.cut, 2);
            continue;
        }
        // Local point (1, 2, 3) through the quarter turn: 100 - 2, 200 + 1, 300 + 3.
        formats::SceneCameraFrame want = key_at(98.0f, 201.0f, 303.0f, 0);
        want.rot_z = ps2_add(f(row.key_yaw), f(row.heading));
        // Pi is taken off twice instead of 2 pi once, because each step rounds and the camera is
        // compared exactly below. The yaw ends in the range from -pi up to but not including pi:
        // 3.2 becomes about -3.083, and -3.5 becomes about 2.783.
        if (want.rot_z >= formats::ps2::kPi) want.rot_z = (want.rot_z - formats::ps2::kPi) - formats::ps2::kPi;
        if (want.rot_z < ps2_sub(f(0), formats::ps2::kPi)) want.rot_z = (want.rot_z + formats::ps2::kPi) + formats::ps2::kPi;
        // Checks the expected value itself against plain host arithmetic, so that a wrong wrap
        // can't hide on both sides of the exact comparison.
        EXPECT_NEAR(want.rot_z.to_host(), row.yaw, 1e-6f);
        EXPECT_EQ(frame.camera, scene_camera_eval(want));
        EXPECT_EQ(t.camera, frame.camera);
        // Mirrored: the side is up x forward.
        SpaceTravelFrame mirrored;
        ASSERT_TRUE(space_camera_from_key(t, rig.ctx, at, row.origin_needed, true, mirrored));
        const CameraAxis& u = frame.camera.up;
        const CameraAxis& fw = frame.camera.forward;
        // The cross product is built from the unmirrored camera's axes, which must hold because
        // mirroring leaves up as it was.
        EXPECT_EQ(mirrored.camera.side[0], u[1] * fw[2] - u[2] * fw[1]);
        EXPECT_EQ(mirrored.camera.side[1], u[2] * fw[0] - u[0] * fw[2]);
        EXPECT_EQ(mirrored.camera.side[2], u[0] * fw[1] - u[1] * fw[0]);
        EXPECT_EQ(mirrored.camera.up, u);
    }
}

TEST(SpaceActors, ChunksAdvanceAfterFrame95) {
    ActorRig rig;
    load_space_chunk(rig.travel, rig.ctx, 0);
    rig.travel.chunk_frame = 94;
    rig.travel.tick = 94;
    advance_space_chunk(rig.travel, rig.ctx);
    EXPECT_EQ(rig.travel.chunk_frame, 95);
    EXPECT_EQ(rig.travel.chunk, 0u);
    // Frame 95 is the last of a chunk, so this step loads chunk 1 and starts at frame 0. The tick
    // isn't reset with it: it counts on from 95 to 96.
    advance_space_chunk(rig.travel, rig.ctx);
    EXPECT_EQ(rig.travel.chunk_frame, 0);
    EXPECT_EQ(rig.travel.chunk, 1u);
    EXPECT_EQ(rig.travel.tick, 96);
    // Chunk 1 has class 77 at this index, but the slot already holds a moby and is left alone.
    EXPECT_EQ(rig.travel.actor_slots[1].class_id, 531u);  // kept from chunk 0: the ship of variant 0
}

}  // namespace
}  // namespace qz::game
