/*
 * Checks a cut scene's actors from set-up through posing to release, mostly against bytes worked
 * out apart from the step under test. scene_actors_spawn fills a SceneActorSet with joint ranges,
 * sequence slots, moby slots and entities; scene_actors_pose rewrites its palette and instance
 * records from the step's keys; scene_actors_release empties it and gives the moby slots back. The
 * first tests use a recording host and classes built from fixed seeds, so runs repeat exactly. The
 * later ones run LevelSceneActorHost over a level in memory and spaceship files in a temporary
 * folder, ending with damaged files.
 */
#include "qz-engine/src/scene_render/cut_scene_actors.hpp"

#include <algorithm>
#include <cstring>
#include <random>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-engine/src/moby_anim/scene_mobys.hpp"
#include "qz-engine/src/moby_anim/scene_placement.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-formats/src/moby/anim/anim_pose.hpp"
#include "qz-formats/tests/support/anim_random.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz_build_paths.hpp"
#include "qz-engine/src/gameplay/moby_pose.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/tests/support/pose_bytes.hpp"
#include "qz-engine/tests/support/spawn_level.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine {
namespace {

using formats::Ps2Float;

// Level classes 10 (4 joints, meshes using 6) and 20 (asks for a draw mode),
// ships that load from a table, entity ids counted up; every call recorded.
struct RecordingHost final : SceneActorHost {
    // A std::map keeps its nodes in place, so a pointer handed out by level_class stays good while
    // other classes are added.
    std::map<uint32_t, SceneActorClass> level;
    // The values are results, not plain classes, so an entry can hold an error as well. An id
    // without an entry gives the parsing error.
    std::map<uint32_t, Res<SceneActorClass>> ship_files;
    std::vector<uint32_t> ships_read;
    std::vector<std::pair<size_t, uint32_t>> spawned;  // (actor, class or 0 without one)
    std::vector<std::vector<platform::Entity>> despawned;
    // Two ids go to each actor with a class, so in a four-actor scene with one unknown class they
    // run 100 and 101, 102 and 103, 104 and 105.
    uint32_t next_entity = 100;

    const SceneActorClass* level_class(uint32_t id) override {
        auto it = level.find(id);
        return it == level.end() ? nullptr : &it->second;
    }
    Res<SceneActorClass> ship_class(uint32_t id) override {
        // Noted before the lookup, so a load that fails is recorded too.
        ships_read.push_back(id);
        auto it = ship_files.find(id);
        if (it == ship_files.end()) return Err{Error("parsing the ship class")};
        return it->second;
    }
    std::vector<platform::Entity> spawn_entities(size_t k, const SceneActorClass* cls) override {
        // The call is noted even for an actor without a class, which lets a test see that such an
        // actor was still offered to the host and got no entities.
        spawned.emplace_back(k, cls ? cls->class_id : 0);
        if (!cls) return {};
        std::vector<platform::Entity> e;
        for (int i = 0; i < 2; ++i) e.push_back(platform::Entity{next_entity++, 0});
        return e;
    }
    void despawn_entities(std::span<const platform::Entity> e) override { despawned.emplace_back(e.begin(), e.end()); }
};

// The same seed gives the same class each time. joints is what the class itself evaluates and
// mesh_joints what its meshes use; the two differ on purpose in some tests, since the larger one
// sets an actor's joint_count. The scale of 512 is half of the 1024 that stands for full size.
SceneActorClass actor_class(uint32_t id, uint32_t joints, uint32_t mesh_joints, uint32_t flags, uint64_t seed) {
    formats::test::AnimRandom rnd(seed, true);
    SceneActorClass c;
    c.class_id = id;
    c.data = std::make_shared<const formats::MobyBindPose>(rnd.pose_class(joints));
    c.mesh_joints = mesh_joints;
    c.flags = flags;
    c.scale = Ps2Float::from_host(512.0f);
    return c;
}

// A sequence of a class of `joints` joints, as a chunk's actor record holds it.
formats::SceneActor scene_record(uint32_t class_id, uint32_t joints, uint64_t seed) {
    formats::test::AnimRandom rnd(seed, true);
    // A whole random class is drawn just to borrow its first sequence that is present, which makes
    // the sequence fit a class of that many joints. If none were present, the record would keep
    // its default sequence.
    formats::MobyBindPose other = rnd.pose_class(joints);
    formats::SceneActor a;
    a.class_id = class_id;
    for (auto& s : other.sequences)
        if (s) {
            a.sequence = *s;
            break;
        }
    return a;
}

// Two chunks with the actors 10, 77 (not on the level), 10 and 531 (a ship).
formats::CutScene two_chunk_scene(uint64_t seed) {
    formats::CutScene s;
    for (int chunk = 0; chunk < 2; ++chunk) {
        formats::SceneChunk c;
        // The four records use seeds base to base + 3, and the chunks lie 10 apart, so seed 7
        // gives 7 to 10 and 17 to 20. With no seed shared, a pose read from the wrong actor or
        // chunk shows up as different bytes.
        const uint64_t base = seed + 10 * uint64_t(chunk);
        c.actors = {scene_record(10, 4, base), scene_record(77, 2, base + 1), scene_record(10, 4, base + 2),
                    scene_record(531, 3, base + 3)};
        s.chunks.push_back(std::move(c));
    }
    return s;
}

// The usual starting point: class 10 is on the level with 4 joints and meshes using 6, class 531
// comes from the ship table with 3 joints and meshes using 2, and class 77 is known to neither.
// Tests change the host or the scene before calling spawn.
struct ActorRig {
    RecordingHost host;
    SceneActorSet set;
    formats::CutScene scene = two_chunk_scene(7);
    ActorRig() {
        host.level.emplace(10, actor_class(10, 4, 6, 0, 1));
        host.ship_files.emplace(531, actor_class(531, 3, 2, 0, 2));
    }
    // Without an argument the game part is empty: no moby table, so no actor gets a slot. EXPECT
    // is used because gtest's ASSERT macros return without a value and can't stand in a function
    // that returns a report; a failed set-up gives an empty report instead.
    SceneActorSpawnReport spawn(const SceneActorGame& game = {}) {
        auto r = scene_actors_spawn(set, scene, host, game);
        EXPECT_TRUE(r.ok());
        return r.ok() ? std::move(r).value() : SceneActorSpawnReport{};
    }
};

TEST(CutSceneActors, SpawnLaysOutJointsSlotsAndEntities) {
    ActorRig rig;
    const SceneActorSpawnReport r = rig.spawn();
    EXPECT_EQ(r.lines, (std::vector<std::string>{
                           "scene: actor 0: class 10 (6 joints, streamed sequence in slot 1), 2 entities\n",
                           "scene: actor 1: class 77 (0 joints, streamed sequence in slot 0), 0 entities\n",
                           "scene: actor 2: class 10 (6 joints, streamed sequence in slot 2), 2 entities\n",
                           "scene: actor 3: class 531 (3 joints, streamed sequence in slot 1), 2 entities\n"}))
        << "each class has one sequence of its own";
    ASSERT_EQ(rig.host.level.at(10).data->sequences.size(), 1u);
    EXPECT_EQ(r.warnings, (std::vector<std::string>{"actor class 77 is not on this level: not drawn"}));
    ASSERT_EQ(rig.set.actors.size(), 4u);
    // Bases are the running sum of the joint counts. Class 10 takes the larger of 4 and 6, class
    // 77 takes 0 and the ship the larger of 3 and 2, so the counts 6, 0, 6, 3 start at 0, 6, 6, 12
    // and end at 15. Actors 1 and 2 share base 6 because actor 1 has no joints.
    const uint32_t bases[] = {0, 6, 6, 12};
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(rig.set.actors[k].joint_base, bases[k]) << k;
    EXPECT_EQ(rig.set.joint_total, 15u);
    // Actors of a class share its record, which has room for both slots.
    EXPECT_EQ(rig.set.actors[0].class_record, rig.set.actors[2].class_record);
    // The class's own sequence sits at 0 and the two actors of the class stream into 1 and 2.
    // Separate slots are what let them play different animation from one shared record.
    EXPECT_EQ(rig.set.actors[0].class_record->sequences.size(), 3u);
    EXPECT_EQ(rig.set.actors[3].class_record->sequences.size(), 2u) << "one slot past the ship's own sequence";
    EXPECT_EQ(rig.set.actors[0].scale, 512.0f);
    EXPECT_EQ(rig.host.ships_read, (std::vector<uint32_t>{531}));
    EXPECT_EQ(rig.host.spawned, (std::vector<std::pair<size_t, uint32_t>>{{0, 10}, {1, 0}, {2, 10}, {3, 531}}));
    EXPECT_EQ(rig.set.instances, std::vector<uint8_t>(4 * kSceneActorRecordBytes, 0));
    // Before the first pose the palette already has its full size, with an identity for each of
    // the 15 joints.
    EXPECT_EQ(rig.set.palette, identity_matrix_vec(15));
    EXPECT_FALSE(rig.set.actors[0].moby);  // no table: no slots
}

TEST(CutSceneActors, DrawModesAskedAreDrawnPlain) {
    struct Case {
        uint32_t flags;
        std::vector<std::string> warnings;
    };
    // Of the flag bits, 0x8 alone asks for Fading and 0x200 for Additive. With both set, 0x208
    // warns once and names Additive, so 0x200 is the one that wins. The last case sets the
    // remaining bits below 0x200 and expects no warning from them.
    const Case cases[] = {
        {0, {}},
        {0x8, {"actor class 20 asks for Fading; drawn plain"}},
        {0x200, {"actor class 20 asks for Additive; drawn plain"}},
        {0x208, {"actor class 20 asks for Additive; drawn plain"}},  // as the renderer reads them
        {0x1F7 & ~0x8u, {}},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        host.level.emplace(20, actor_class(20, 2, 0, c.flags, 3));
        formats::CutScene scene;
        scene.chunks.resize(1);
        scene.chunks[0].actors = {scene_record(20, 2, 4)};
        SceneActorSet set;
        auto r = scene_actors_spawn(set, scene, host, {});
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->warnings, c.warnings) << c.flags;
        // The mode is 2 in each case: the flags change the warnings and never the mode the actor
        // is drawn with.
        EXPECT_EQ(set.actors.at(0).draw_mode, 2);
        EXPECT_EQ(set.actors.at(0).joint_count, 2u);  // the class's joints when its meshes use fewer
    }
}

TEST(CutSceneActors, AShipThatDoesNotLoadEndsTheSetUp) {
    ActorRig rig;
    // A leftover total shows that a failed set-up resets the set instead of leaving what an
    // earlier scene put there.
    rig.set.joint_total = 99;
    rig.host.ship_files.clear();
    auto r = scene_actors_spawn(rig.set, rig.scene, rig.host, {});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().chain().front(), "parsing the ship class");
    EXPECT_TRUE(rig.set.actors.empty());
    EXPECT_EQ(rig.set.joint_total, 0u);
    // Actor 0 is of class 10 and comes before the ship, yet no entity was asked for: the ship has
    // to load before any actor spawns, so a failure leaves nothing to despawn.
    EXPECT_TRUE(rig.host.spawned.empty());
}

TEST(CutSceneActors, ASceneWithoutActors) {
    RecordingHost host;
    formats::CutScene scene;
    scene.chunks.resize(1);
    SceneActorSet set;
    auto r = scene_actors_spawn(set, scene, host, {});
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->lines.empty());
    // Even without actors the set-up leaves one zeroed record and one matrix, so neither buffer is
    // empty. A pose without keys then drops the record and keeps the matrix.
    EXPECT_EQ(set.instances, std::vector<uint8_t>(kSceneActorRecordBytes, 0));
    EXPECT_EQ(set.palette, identity_matrix_vec(0));
    scene_actors_pose(set, scene, {}, nullptr, {});
    EXPECT_TRUE(set.instances.empty());
    EXPECT_EQ(set.palette, identity_matrix_vec(1));
}

TEST(CutSceneActors, IdentityMatricesAndTheRoot) {
    // A count of 0 still gives the 64 bytes of one matrix.
    EXPECT_EQ(identity_matrix_vec(0).size(), 64u);
    const std::vector<uint8_t> three = identity_matrix_vec(3);
    ASSERT_EQ(three.size(), 192u);
    for (size_t m = 0; m < 3; ++m)
        for (size_t e = 0; e < 16; ++e) {
            float v;
            std::memcpy(&v, three.data() + 64 * m + 4 * e, 4);
            // In a 4 by 4 matrix stored flat the diagonal is at 0, 5, 10 and 15, the indexes that
            // divide by 5.
            EXPECT_EQ(v, e % 5 == 0 ? 1.0f : 0.0f) << m << " " << e;
        }
    struct Case {
        float scale;
        std::array<float, 3> position;
        std::array<float, 16> root;
    };
    // The factor is scale / 1024 and a position (x, y, z) becomes (x, z, -y). For 2048 at (-4,
    // 0.5, 8) the factor is 2 and the last row reads -4, 8, -0.5, 1. The second and third rows
    // carry the same axis swap, which is why 2 and -2 stand off the diagonal. Where -y gives minus
    // zero, the comparison still holds, as floats compare -0 equal to 0.
    const Case cases[] = {
        {1024, {1, 2, 3}, {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 1, 3, -2, 1}},
        {2048, {-4, 0.5f, 8}, {2, 0, 0, 0, 0, 0, -2, 0, 0, 2, 0, 0, -4, 8, -0.5f, 1}},
        {256, {0, -1, 0}, {0.25f, 0, 0, 0, 0, 0, -0.25f, 0, 0, 0.25f, 0, 0, 0, 0, 1, 1}},
        {-1024, {0, 0, 0}, {-1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(scene_actor_root(c.scale, c.position), c.root) << c.scale;
}

// Builds a pose halfway between frame and the one after it. The next key is cut to 8 bits, so
// frame 250 pairs with 251 and 255 would pair with 0.
game::SceneActorKey key(uint64_t actor, uint64_t chunk, float x, float y, float z, uint8_t frame = 0) {
    game::SceneActorKey k;
    k.actor = actor;
    k.chunk = chunk;
    k.weight = Ps2Float::from_host(0.5f);
    k.x = Ps2Float::from_host(x);
    k.y = Ps2Float::from_host(y);
    k.z = Ps2Float::from_host(z);
    k.key = frame;
    k.next_key = static_cast<uint8_t>(frame + 1);
    return k;
}

// What actor `k`'s joints should read: the class with the chunk's sequence
// in the actor's slot, evaluated on its own.
std::vector<uint8_t> expected_joints(const SceneActorSet& set, size_t k, const formats::SceneActor& record,
                                     const game::SceneActorKey& key,
                                     const std::vector<formats::JointManipulator>& manips = {}) {
    const SceneActor& a = set.actors.at(k);
    // Works on a copy, so the shared class record that the other actors and the set use isn't
    // touched. The sequence comes from the chunk's record and not from the set, which is what
    // makes the result a check on the copying as well. The slot must exist in the record: at()
    // throws for an actor left at slot 255.
    formats::MobyBindPose cls = *a.class_record;
    cls.sequences.at(a.sequence_slot) = record.sequence;
    return test_support::keyed_pose_bytes(cls, a.sequence_slot, key.weight, key.key, key.next_key, a.joint_count,
                                          manips);
}

// base counts joints and bytes counts bytes: base 6 starts at byte 384, since a matrix takes 64.
// The range must lie inside the palette, as nothing here checks it.
std::vector<uint8_t> palette_slice(const SceneActorSet& set, uint32_t base, size_t bytes) {
    return {set.palette.begin() + base * 64, set.palette.begin() + base * 64 + static_cast<std::ptrdiff_t>(bytes)};
}

// Reads one value at byte offset at of record k, through memcpy because the records are plain
// bytes without alignment. The tests rely on this layout: the root matrix at 0 to 63, the light
// part at 64 to 191, the joint base at 192, and at 196 a word that is 2 for an unlit record and 0
// for a lit one.
template <class T>
T record_field(const SceneActorSet& set, size_t k, size_t at) {
    T v;
    std::memcpy(&v, set.instances.data() + k * kSceneActorRecordBytes + at, sizeof v);
    return v;
}

// Slot 255 is the pose evaluation's snapshot slot: no actor streams into
// it, and an actor past it has no slot (its record is left as it was).
TEST(CutSceneActors, StreamedSlotsStopBelowTheSnapshotSlot) {
    RecordingHost host;
    SceneActorClass big = actor_class(30, 2, 0, 0, 5);
    // The class data is shared as const, so it is copied before its sequence list is resized. With
    // 254 entries, 0 to 253, the first actor gets 254, the last slot below the snapshot slot, and
    // the other two are left at 255.
    auto data = std::make_shared<formats::MobyBindPose>(*big.data);
    data->sequences.resize(254);
    big.data = data;
    host.level.emplace(30, big);
    formats::CutScene scene;
    scene.chunks.resize(1);
    scene.chunks[0].actors = {scene_record(30, 2, 6), scene_record(30, 2, 7), scene_record(30, 2, 8)};
    SceneActorSet set;
    ASSERT_TRUE(scene_actors_spawn(set, scene, host, {}).ok());
    EXPECT_EQ(set.actors.at(0).sequence_slot, 254);
    EXPECT_EQ(set.actors.at(1).sequence_slot, 255);
    EXPECT_EQ(set.actors.at(2).sequence_slot, 255);
    EXPECT_EQ(set.actors.at(0).class_record->sequences.size(), 255u) << "no entry for the snapshot slot";
    // An actor without a slot still poses (from no frames).
    const std::vector<game::SceneActorKey> keys = {key(0, 0, 0, 0, 0), key(1, 0, 0, 0, 0), key(2, 0, 0, 0, 0)};
    scene_actors_pose(set, scene, keys, nullptr, {});
    EXPECT_EQ(set.instances.size(), 3 * kSceneActorRecordBytes);
    // Posing mustn't add an entry for the actors at 255; the record still ends at slot 254.
    EXPECT_EQ(set.actors.at(0).class_record->sequences.size(), 255u);
}

TEST(CutSceneActors, PosesFillThePaletteAndTheRecords) {
    ActorRig rig;
    rig.spawn();
    // Actor 3 has no key, and actor 2 starts at frame 1 while actor 0 starts at frame 0.
    const std::vector<game::SceneActorKey> keys = {key(0, 0, 1, 2, 3), key(1, 0, 0, 0, 0), key(2, 0, 5, 6, 7, 1)};
    scene_actors_pose(rig.set, rig.scene, keys, nullptr, {});
    // One record per pose given (three of four actors), the fourth's joints identities.
    ASSERT_EQ(rig.set.instances.size(), 3 * kSceneActorRecordBytes);
    ASSERT_EQ(rig.set.palette.size(), 15u * 64);
    // Actor 1 is left out because its class has no joints and so no range in the palette.
    for (size_t k : {size_t{0}, size_t{2}}) {
        const std::vector<uint8_t> want = expected_joints(rig.set, k, rig.scene.chunks[0].actors[k], keys[k]);
        EXPECT_EQ(want.size(), 4u * 64) << "the class evaluates its 4 joints";
        EXPECT_EQ(palette_slice(rig.set, rig.set.actors[k].joint_base, want.size()), want) << k;
    }
    EXPECT_NE(palette_slice(rig.set, 0, 256), palette_slice(rig.set, 6, 256)) << "each actor its own frames";
    const std::vector<uint8_t> ident = identity_matrix_vec(1);
    // Actors 0 and 2 have room for 6 joints but their class evaluates 4, so the last two of each
    // range, 4 and 5, 10 and 11, stay identities. 12 to 14 belong to the ship, which wasn't posed.
    for (uint32_t m : {4u, 5u, 10u, 11u, 12u, 13u, 14u}) EXPECT_EQ(palette_slice(rig.set, m, 64), ident) << m;
    // Root: scale 512 of 1024, console (1, 2, 3) at render (1, 3, -2), as
    // the placed actors' transform has it; joint base; unlit.
    const platform::Mat4 placed = scene_actor_transform({1, 2, 3}, 512).matrix();
    for (size_t e = 0; e < 16; ++e)
        EXPECT_NEAR(record_field<float>(rig.set, 0, 4 * e), placed.m[e / 4][e % 4], 1e-6) << e;
    // The comparison with the placed actors' transform allows rounding; against scene_actor_root
    // the values must match exactly, since the record holds that result.
    for (size_t e = 0; e < 16; ++e)
        EXPECT_EQ(record_field<float>(rig.set, 0, 4 * e), scene_actor_root(512, {1, 2, 3})[e]) << e;
    EXPECT_EQ(record_field<uint32_t>(rig.set, 2, 192), 6u);
    EXPECT_EQ(record_field<uint32_t>(rig.set, 0, 196), 2u);
    for (size_t at = 64; at < 192; ++at) EXPECT_EQ(rig.set.instances[at], 0) << at;
    EXPECT_EQ(rig.set.actors[0].cached_chunk, 0u);
}

TEST(CutSceneActors, AnimationDataIsCopiedOnlyWhenTheChunkChanges) {
    ActorRig rig;
    rig.spawn();
    const std::vector<game::SceneActorKey> first = {key(0, 0, 0, 0, 0)};
    scene_actors_pose(rig.set, rig.scene, first, nullptr, {});
    const std::vector<uint8_t> chunk0 = palette_slice(rig.set, 0, 256);
    // The same chunk of another scene's data: the cached copy stays.
    const formats::CutScene other = two_chunk_scene(99);
    scene_actors_pose(rig.set, other, first, nullptr, {});
    EXPECT_EQ(palette_slice(rig.set, 0, 256), chunk0);
    // The next chunk's record is copied in.
    const std::vector<game::SceneActorKey> next = {key(0, 1, 0, 0, 0)};
    scene_actors_pose(rig.set, rig.scene, next, nullptr, {});
    EXPECT_EQ(palette_slice(rig.set, 0, 256), expected_joints(rig.set, 0, rig.scene.chunks[1].actors[0], next[0]));
    EXPECT_NE(palette_slice(rig.set, 0, 256), chunk0);
    EXPECT_EQ(rig.set.actors[0].cached_chunk, 1u);
}

TEST(CutSceneActors, LevelLightsGiveTheRecordsTheirLightPart) {
    ActorRig rig;
    rig.spawn();
    formats::DirectionalLights lights;
    lights.count = 2;
    for (auto& r : lights.records)
        for (auto& row : r.rows) row = {Ps2Float::from_host(0.5f), Ps2Float::from_host(-0.25f), Ps2Float::from_host(1), {}};
    const std::vector<game::SceneActorKey> keys = {key(0, 0, 0, 0, 0)};
    scene_actors_pose(rig.set, rig.scene, keys, nullptr, {&lights});
    EXPECT_EQ(record_field<uint32_t>(rig.set, 0, 196), 0u);
    // An actor without a moby slot is lit with selector 0 and the ambient word 0x383838, which is
    // 56 in each channel.
    const formats::MobyLightMatrices want =
        formats::light_matrices(scene_actor_light_frame(0.0f), lights, 0, 0x383838, 128);
    // The head is encoded with a root of its own, so only the bytes from 64 on, the light part,
    // are compared.
    const std::array<uint8_t, 192> head = encode_moby_instance({}, {}, 1024.0f, &want);
    EXPECT_TRUE(std::equal(head.begin() + 64, head.end(), rig.set.instances.begin() + 64));
    // The light part is 128 bytes long. If all were zero, the comparison above could pass without
    // any light having been worked out.
    EXPECT_NE(std::count(head.begin() + 64, head.end(), uint8_t{0}), 128) << "a light part that is not all zeros";
}

// Marks the records below first_dynamic with state 1 and leaves the rest at their defaults, free
// for actors. first_dynamic mustn't exceed size, or the loop would write past the table.
game::MobyArray moby_table(size_t size, uint64_t first_dynamic) {
    game::MobyArray t;
    t.records.resize(size);
    t.first_dynamic = first_dynamic;
    for (size_t k = 0; k < first_dynamic; ++k) t.records[k].state = 1;
    return t;
}

// An actor with a moby slot is lit as its slot says: the slot's light
// selector, and its colour (red, green, blue) as the ambient word's low,
// middle and high bytes.
TEST(CutSceneActors, ASlotsSelectorAndColourLightItsRecord) {
    ActorRig rig;
    game::MobyArray table = moby_table(10, 2);
    // Record 1 is the hero, named by the last value given to spawn. A new slot takes over its
    // render_word and colour, so actor 0 in slot 2 is lit with values set here.
    table.records[1].render_word = 0x00ABCDEF;
    table.records[1].colour = {9, 8, 7, 1};
    game::GameState state = game::game_state_new();
    rig.spawn(SceneActorGame{&table, &state, {}, 50, 1});
    ASSERT_TRUE(rig.set.actors[0].moby.has_value());
    formats::DirectionalLights lights;
    lights.count = 2;
    for (auto& r : lights.records)
        for (auto& row : r.rows) row = {Ps2Float::from_host(0.5f), Ps2Float::from_host(-0.25f), Ps2Float::from_host(1), {}};
    const std::vector<game::SceneActorKey> keys = {key(0, 0, 0, 0, 0)};
    scene_actors_pose(rig.set, rig.scene, keys, &table, {&lights});
    const formats::MobyLightMatrices want =
        formats::light_matrices(scene_actor_light_frame(0.0f), lights, 0x00ABCDEF, 0x070809, 128);
    const std::array<uint8_t, 192> head = encode_moby_instance({}, {}, 1024.0f, &want);
    EXPECT_TRUE(std::equal(head.begin() + 64, head.end(), rig.set.instances.begin() + 64));
}

TEST(CutSceneActors, MobySlotsTheirLightingAndTheirRelease) {
    struct Case {
        const char* name;
        size_t table_size;
        uint64_t hero;
        uint32_t selector;
        std::array<uint8_t, 3> colour;
        size_t slots;  // actors given one, in order
    };
    // Slots start at first_dynamic, 2. A table of 10 has 8 free records for the 4 actors; a table
    // of 4 has just 2 and 3, so actors 2 and 3 go without. A hero index of 40 lies past the table,
    // and the slots then get selector 0 and colour 56, 56, 56.
    const Case cases[] = {
        {"room for all", 10, 1, 0x00ABCDEF, {9, 8, 7}, 4},
        {"hero past the table", 10, 40, 0, {56, 56, 56}, 4},
        {"two free slots", 4, 1, 0x00ABCDEF, {9, 8, 7}, 2},
    };
    for (const Case& c : cases) {
        ActorRig rig;
        game::MobyArray table = moby_table(c.table_size, 2);
        table.records[1].render_word = 0x00ABCDEF;
        table.records[1].colour = {9, 8, 7, 1};
        game::GameState state = game::game_state_new();
        const SceneActorGame game{&table, &state, {}, 50, c.hero};
        const SceneActorSpawnReport r = rig.spawn(game);
        std::vector<std::string> warnings = {"actor class 77 is not on this level: not drawn"};
        const uint32_t classes[] = {10, 77, 10, 531};
        // An actor without a free slot only adds a warning and the set-up still succeeds. These
        // warnings follow the one for the unknown class.
        for (size_t k = c.slots; k < 4; ++k)
            warnings.push_back(fmt::format("no free moby slot for actor class {}", classes[k]));
        EXPECT_EQ(r.warnings, warnings) << c.name;
        for (size_t k = 0; k < 4; ++k) {
            const SceneActor& a = rig.set.actors[k];
            ASSERT_EQ(a.moby.has_value(), k < c.slots) << c.name << " " << k;
            if (!a.moby) continue;
            EXPECT_EQ(*a.moby, 2 + k) << c.name;
            const game::MobyRecord& m = table.records[*a.moby];
            // Actor 1's class 77 isn't on the level and draws nothing, yet it takes a slot like
            // the others.
            EXPECT_EQ(m.class_id, classes[k]);
            EXPECT_EQ(m.state, 0);
            EXPECT_EQ(m.flags & 7, 7) << c.name;
            EXPECT_EQ(m.render_word, c.selector) << c.name;
            EXPECT_EQ((std::array<uint8_t, 3>{m.colour[0], m.colour[1], m.colour[2]}), c.colour) << c.name;
        }
        // A live slot's scale is the actor's on the step, its manipulators
        // go into the pose.
        if (c.slots > 0) {
            // The slot's scale is read again on each pose: 3072 / 1024 puts 3 at the start of the
            // root matrix in place of the spawn scale.
            table.records[2].scale = Ps2Float::from_host(3072.0f);
            const std::vector<game::SceneActorKey> keys = {key(0, 0, 0, 0, 0)};
            scene_actors_pose(rig.set, rig.scene, keys, &table, {});
            EXPECT_EQ(record_field<float>(rig.set, 0, 0), 3.0f) << c.name;
            const std::vector<uint8_t> plain = palette_slice(rig.set, 0, 256);
            EXPECT_EQ(plain, expected_joints(rig.set, 0, rig.scene.chunks[0].actors[0], keys[0]));
            // Doubling joint 1 must change the palette, and the changed bytes must equal the class
            // evaluated with the same manipulator. Checking both rules out a manipulator that is
            // dropped on both sides.
            game::JointManipulator turn;
            turn.joint = 1;
            turn.scale = {Ps2Float::from_host(2.0f), Ps2Float::from_host(2.0f), Ps2Float::from_host(2.0f)};
            table.records[2].manipulators = {turn};
            scene_actors_pose(rig.set, rig.scene, keys, &table, {});
            EXPECT_NE(palette_slice(rig.set, 0, 256), plain) << c.name;
            EXPECT_EQ(palette_slice(rig.set, 0, 256),
                      expected_joints(rig.set, 0, rig.scene.chunks[0].actors[0], keys[0],
                                      {gameplay::pose_manipulator(turn)}));
            // A slot gone (state 253 and above) counts as none.
            table.records[2].state = game::moby_state::kRemovedStatic;
            scene_actors_pose(rig.set, rig.scene, keys, &table, {});
            EXPECT_EQ(palette_slice(rig.set, 0, 256), plain) << c.name;
            EXPECT_EQ(record_field<float>(rig.set, 0, 0), 3.0f) << "the scale last copied stays";
            // Puts the slot back in use so that the release below finds it like the others.
            table.records[2].state = 0;
            table.records[2].manipulators.clear();
        }
        scene_actors_release(rig.set, rig.host, {&table, &state, {}, 60, c.hero});
        for (size_t k = 0; k < c.slots; ++k) {
            EXPECT_EQ(table.records[2 + k].state, game::moby_state::kRemoved) << c.name;
            // Released at 60, the slot's free_since is 62, two past the time given.
            EXPECT_EQ(table.records[2 + k].free_since, 62u) << c.name;
        }
        EXPECT_TRUE(rig.set.actors.empty());
        EXPECT_TRUE(rig.set.instances.empty());
        EXPECT_TRUE(rig.set.palette.empty());
        // Three calls for four actors: actor 1 had no entities, so the host isn't called for it.
        EXPECT_EQ(rig.host.despawned,
                  (std::vector<std::vector<platform::Entity>>{{platform::Entity{100, 0}, platform::Entity{101, 0}},
                                                              {platform::Entity{102, 0}, platform::Entity{103, 0}},
                                                              {platform::Entity{104, 0}, platform::Entity{105, 0}}}));
    }
}

// The two lists the frame hands on: the scene's own (the rows it drives and
// the glow) and the game logic's; both follow the last pose, slot by slot.
TEST(CutSceneActors, TheScenesAndTheGamesActorListsFollowTheLastPose) {
    ActorRig rig;
    game::MobyArray table = moby_table(4, 2);
    game::GameState state = game::game_state_new();
    rig.spawn({&table, &state, {}, 50, 1});
    // Class 531 has no entry on purpose, so the ship must come out without joint lists.
    const std::map<uint16_t, std::vector<std::vector<uint8_t>>> joints = {{10, {{1, 2}, {}, {3}}}, {77, {{9}}}};
    // Before a pose: the actors where they stand, nothing posed yet.
    ASSERT_EQ(scene_actors_cut_list(rig.set).size(), 4u);
    EXPECT_EQ(scene_actors_cut_list(rig.set)[0].anim_word, 0u);
    // The table of 4 has free records 2 and 3, so actors 0 and 1 have slots and actor 2 is posed
    // without one. Actor 3 gets no key at all.
    const std::vector<game::SceneActorKey> keys = {key(0, 0, 1, 2, 3, 4), key(1, 0, -5, 6, 7, 9),
                                                   key(2, 0, 8, 9, 10, 250)};
    scene_actors_pose(rig.set, rig.scene, keys, &table, {});
    const std::vector<CutSceneActor> cut = scene_actors_cut_list(rig.set);
    const std::vector<game::SceneActor> listed = scene_actors_game_list(rig.set, joints);
    ASSERT_EQ(cut.size(), 4u);
    ASSERT_EQ(listed.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        const SceneActor& a = rig.set.actors[k];
        const CutSceneActor& c = cut[k];
        EXPECT_EQ(c.has_moby, k < 2 ? 1 : 0) << k;
        // Without a slot the index reads 0, which is also a valid index, so has_moby has to be
        // looked at first.
        EXPECT_EQ(c.moby, k < 2 ? 2 + k : 0) << k;
        EXPECT_EQ(c.state, 0) << "every actor is driven";
        EXPECT_EQ(c.class_record, a.class_record) << k;
        EXPECT_EQ(listed[k].moby, a.moby) << k;
        EXPECT_EQ(listed[k].class_data, a.class_record) << k;
        EXPECT_EQ(listed[k].class_id, rig.scene.chunks[0].actors[k].class_id) << k;
        EXPECT_EQ(listed[k].anim, a.pose) << k;
        EXPECT_EQ(listed[k].scale, a.scale) << k;
        if (k == 3) continue;
        const game::SceneActorKey& kk = keys[k];
        EXPECT_EQ(c.position, (std::array<Ps2Float, 3>{kk.x, kk.y, kk.z})) << k;
        EXPECT_EQ(listed[k].position, (std::array<float, 3>{kk.x.to_host(), kk.y.to_host(), kk.z.to_host()})) << k;
        EXPECT_EQ(c.phase_word, kk.weight.bits) << k;
        // Low byte first: the slot played, the key, the slot again, the next key.
        const uint32_t slot = a.sequence_slot;
        // Actor 0 plays slot 1 from key 4 to 5, which packs to 0x05010401. Actor 2 plays slot 2
        // from key 250 to 251 and gives 0xFB02FA02.
        EXPECT_EQ(c.anim_word, slot | uint32_t{kk.key} << 8 | slot << 16 | uint32_t{kk.next_key} << 24) << k;
    }
    EXPECT_EQ(cut[3].position, (std::array<Ps2Float, 3>{})) << "an actor without a pose stays where it was";
    // Joint lists by class: class 10's for actors 0 and 2, class 77's for
    // actor 1, none for the ship.
    for (size_t k : {size_t{0}, size_t{2}}) {
        ASSERT_TRUE(listed[k].joint_lists) << k;
        EXPECT_EQ(*listed[k].joint_lists, joints.at(10)) << k;
    }
    ASSERT_TRUE(listed[1].joint_lists);
    EXPECT_EQ(*listed[1].joint_lists, joints.at(77));
    EXPECT_FALSE(listed[3].joint_lists);
    // Released: both lists empty.
    scene_actors_release(rig.set, rig.host, {&table, &state, {}, 60, 1});
    EXPECT_TRUE(scene_actors_cut_list(rig.set).empty());
    EXPECT_TRUE(scene_actors_game_list(rig.set, joints).empty());
}

// A moby's class is 16 bits: the last of them still takes a slot and its
// joint lists; one past it takes neither (it is not read as class 0).
TEST(CutSceneActors, OnlySixteenBitClassesTakeSlotsAndJointLists) {
    RecordingHost host;
    host.level.emplace(0xFFFF, actor_class(0xFFFF, 2, 2, 0, 5));
    // 0x10000 has 16 low bits of zero, so cut to a moby's class it would pass for class 0. The
    // joint map below has an entry for class 0 to catch that.
    host.level.emplace(0x10000, actor_class(0x10000, 2, 2, 0, 6));
    formats::CutScene scene;
    scene.chunks.resize(1);
    scene.chunks[0].actors = {scene_record(0xFFFF, 2, 7), scene_record(0x10000, 2, 8)};
    SceneActorSet set;
    game::MobyArray table = moby_table(10, 2);
    game::GameState state = game::game_state_new();
    auto r = scene_actors_spawn(set, scene, host, {&table, &state, {}, 50, 1});
    ASSERT_TRUE(r.ok());
    // Eight records are free here, so the warning comes from the class id and not from a full
    // table.
    EXPECT_EQ(r->warnings, (std::vector<std::string>{"no free moby slot for actor class 65536"}));
    ASSERT_EQ(set.actors.size(), 2u);
    ASSERT_TRUE(set.actors[0].moby);
    EXPECT_EQ(table.records[*set.actors[0].moby].class_id, 0xFFFF);
    EXPECT_FALSE(set.actors[1].moby);
    const std::map<uint16_t, std::vector<std::vector<uint8_t>>> joints = {{0xFFFF, {{1}}}, {0, {{2}}}};
    const std::vector<game::SceneActor> listed = scene_actors_game_list(set, joints);
    ASSERT_EQ(listed.size(), 2u);
    ASSERT_TRUE(listed[0].joint_lists);
    EXPECT_EQ(*listed[0].joint_lists, joints.at(0xFFFF));
    EXPECT_FALSE(listed[1].joint_lists) << "class 0x10000 is not class 0";
}

TEST(CutSceneActors, ReleaseSkipsASlotPastTheTableAndKeepsStaticOnesApart) {
    ActorRig rig;
    game::MobyArray table = moby_table(10, 2);
    game::GameState state = game::game_state_new();
    rig.spawn({&table, &state, {}, 5, 1});
    // The indexes are changed by hand after the spawn, so the release works from what the set
    // says. Slot 1 is below first_dynamic and becomes kRemovedStatic, 40 is passed over, and actor
    // 2's slot 4 is released as kRemoved.
    rig.set.actors[0].moby = 1;   // a level slot
    rig.set.actors[1].moby = 40;  // past the table
    scene_actors_release(rig.set, rig.host, {&table, &state, {}, 9, 1});
    EXPECT_EQ(table.records[1].state, game::moby_state::kRemovedStatic);
    EXPECT_EQ(table.records[1].free_since, 11u);
    EXPECT_EQ(table.records[4].state, game::moby_state::kRemoved);
    EXPECT_TRUE(rig.set.actors.empty());
}

}  // namespace
}  // namespace qz::engine

namespace qz::engine {
namespace {

namespace fs = std::filesystem;

// A level with class 10 twice (the last one counts), class 12 without
// joint data, class 14 twice with the last record without joint data, and a
// data folder holding the spaceship file 001.bin (a folder of the test's
// own: the tests run side by side).
struct LevelActorRig {
    fs::path root = fs::path(QZ_TEST_TMP) /
                    (std::string("scene-actor-level-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    LevelData level;
    LevelActorRig() {
        fs::remove_all(root);
        test_support::put_file(root / "global/spaceships/001.bin", test_support::spaceship_file_bytes());
        // File 001.bin serves class 531 and 003.bin class 533, as the number is the class less
        // 530. 000.bin is left out so that class 530 has no file to load.
        test_support::put_file(root / "global/spaceships/003.bin", test_support::spaceship_file_bytes());
        for (const auto& [id, joints] :
             {std::pair{10, 2u}, std::pair{10, 5u}, std::pair{12, 0u}, std::pair{14, 3u}, std::pair{14, 0u}}) {
            formats::LevelMobyClass c;
            c.class_id = id;
            level.mobys.classes.push_back(c);
            level.mobys.sequences.emplace_back();
            auto pose = std::make_shared<formats::MobyBindPose>();
            // classes, sequences and class_data run side by side by index, so each class adds one
            // entry to all three. A count of 0 stands for a class without joint data and stores a
            // null pointer.
            pose->joint_count = joints;
            level.class_data.push_back(joints == 0 ? nullptr : std::shared_ptr<const formats::MobyBindPose>(pose));
        }
    }
};

TEST(CutSceneActorLevel, ClassesAndShipsOfTheLevel) {
    LevelActorRig rig;
    std::vector<size_t> spawned;
    // Only class 10 has a spawn template. The others fall back to flags 0 and scale 1024, as the
    // ship shows further down.
    const auto templates = [](uint16_t id) -> std::optional<game::MobySpawnTemplate> {
        if (id != 10) return std::nullopt;
        game::MobySpawnTemplate t;
        t.extra_flags = 0x208;
        t.scale = Ps2Float::from_host(300.0f);
        return t;
    };
    LevelSceneActorHost host(rig.level, rig.root, templates, [&](size_t k, const SceneActorClass&) {
        spawned.push_back(k);
        return std::vector<platform::Entity>{platform::Entity{uint32_t(k), 0}};
    });
    const SceneActorClass* ten = host.level_class(10);
    ASSERT_TRUE(ten);
    EXPECT_EQ(ten->data, rig.level.class_data[1]) << "the last class of the id";
    // The class record holds nothing but its id, and the joint count for its meshes is then 1, not
    // 0.
    EXPECT_EQ(ten->mesh_joints, 1u);
    EXPECT_EQ(ten->flags, 0x208u) << "from the class's spawn template";
    EXPECT_EQ(ten->scale.to_host(), 300.0f);
    EXPECT_FALSE(host.level_class(12)) << "no joint data";
    EXPECT_FALSE(host.level_class(99));
    // The earlier record of class 14 has 3 joints, but the lookup doesn't fall back to it.
    EXPECT_FALSE(host.level_class(14)) << "the last record of the id has no joint data";

    auto ship = host.ship_class(531);
    ASSERT_TRUE(ship.ok()) << ship.error().debug();
    EXPECT_EQ(ship->class_id, 531u);
    // Loading a ship adds its class and its joint data to the end of the level's lists, so the
    // level itself changes and later lookups by id succeed.
    EXPECT_EQ(rig.level.mobys.classes.back().class_id, 531);
    EXPECT_EQ(ship->data, rig.level.class_data.back());
    EXPECT_EQ(ship->flags, 0u) << "no template";
    EXPECT_EQ(ship->scale.to_host(), 1024.0f);
    EXPECT_EQ(host.level_class(531)->class_id, 531u) << "a later scene finds it on the level";
    auto missing = host.ship_class(530);
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().alternate().find("000.bin"), std::string::npos) << missing.error().alternate();
    // 529 and 534 are the ids just outside the range at either end. They are refused by number,
    // with a message other than the one for a missing file.
    for (uint32_t outside : {77u, 529u, 534u}) {
        auto refused = host.ship_class(outside);
        ASSERT_FALSE(refused.ok()) << outside;
        EXPECT_EQ(refused.error().alternate(),
                  fmt::format("parsing the ship class: class {} is not a ship (530 to 533)", outside));
    }
    auto last = host.ship_class(533);
    ASSERT_TRUE(last.ok()) << last.error().debug();
    EXPECT_EQ(last->class_id, 533u);

    // A scene with the ship: it is drawn with the file's class.
    formats::CutScene scene;
    scene.chunks.resize(1);
    formats::SceneActor a;
    a.class_id = 531;
    scene.chunks[0].actors = {a};
    SceneActorSet set;
    // The copy already has classes 531 and 533. Its last entry is 533, read from the same bytes as
    // 531, so its joint count serves as the expected one for the actor.
    LevelData fresh = rig.level;
    LevelSceneActorHost again(fresh, rig.root, {}, [&](size_t k, const SceneActorClass&) {
        spawned.push_back(k);
        return std::vector<platform::Entity>{};
    });
    ASSERT_TRUE(scene_actors_spawn(set, scene, again, {}).ok());
    EXPECT_EQ(set.actors.at(0).joint_count, std::max(fresh.class_data.back()->joint_count, 1u));
    EXPECT_EQ(spawned, (std::vector<size_t>{0}));
    EXPECT_EQ(host.spawn_entities(3, ten), (std::vector<platform::Entity>{platform::Entity{3, 0}}));
    // A null class gives no entities, and the spawn function, which takes a reference, isn't
    // called.
    EXPECT_TRUE(host.spawn_entities(3, nullptr).empty());
}

TEST(CutSceneActorLevel, AFullTextureTableEndsTheSetUp) {
    LevelActorRig rig;
    formats::LevelTexture used;
    used.list = 1;
    // A single texture at index 254 of list 1 fills the table: it is the highest index in use that
    // counts here, not how many textures the level has. The ship's own textures then find no room
    // and the set-up ends with the error.
    used.index = 254;
    rig.level.textures = {used};
    LevelSceneActorHost host(rig.level, rig.root);
    formats::CutScene scene;
    scene.chunks.resize(1);
    formats::SceneActor a;
    a.class_id = 531;
    scene.chunks[0].actors = {a};
    SceneActorSet set;
    auto r = scene_actors_spawn(set, scene, host, {});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().alternate(), "moby texture table full");
    EXPECT_TRUE(set.actors.empty());
}

}  // namespace
}  // namespace qz::engine

namespace qz::engine {
namespace {

// Scene starts over damaged spaceship files: cut short at every length and
// with bytes changed at random, the set-up either fails whole (no actors)
// or gives actors that pose and release.
TEST(CutSceneActorLevel, DamagedShipFilesNeverStopTheScene) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "scene-actor-damaged-ship";
    fs::remove_all(root);
    const std::vector<uint8_t> good = test_support::spaceship_file_bytes();
    std::vector<std::vector<uint8_t>> files;
    // The step is a 64th of the file and at least one byte. A file of 6400 bytes would be cut at
    // 0, 100, 200 and so on to 6300, so the empty file is tried and the whole one isn't.
    for (size_t n = 0; n < good.size(); n += std::max<size_t>(good.size() / 64, 1))
        files.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    // The seed is fixed and the values are taken with a plain remainder, so the same files come
    // out on each run and a failure can be repeated.
    std::mt19937 rng(72);
    for (int k = 0; k < 96; ++k) {
        std::vector<uint8_t> f = good;
        // One to four bytes change in each file, and every third file gets 0xFF in those places,
        // which turns counts and offsets that are hit into large values.
        for (int changes = 1 + static_cast<int>(rng() % 4); changes > 0; --changes) {
            const size_t at = rng() % f.size();
            f[at] = static_cast<uint8_t>(k % 3 == 0 ? 0xFF : rng());
        }
        files.push_back(std::move(f));
    }
    formats::CutScene scene;
    scene.chunks.resize(2);
    for (formats::SceneChunk& c : scene.chunks) {
        formats::SceneActor a;
        a.class_id = 531;
        c.actors = {a, a};
    }
    size_t loaded = 0;
    for (const std::vector<uint8_t>& f : files) {
        test_support::put_file(root / "global/spaceships/001.bin", f);
        // The level is made new for each file. A ship that loads stays on its level, and a shared
        // one would serve the next scene from there without the damaged file being read.
        LevelData level;
        LevelSceneActorHost host(level, root);
        SceneActorSet set;
        auto r = scene_actors_spawn(set, scene, host, {});
        if (!r.ok()) {
            EXPECT_TRUE(set.actors.empty());
            continue;
        }
        ++loaded;
        // Going from chunk 0 to 1 and back makes the actors take in their chunk's record again on
        // each round, so a ship's damaged class is posed with fresh copies as well.
        for (uint64_t chunk : {0u, 1u, 0u}) {
            const std::vector<game::SceneActorKey> keys = {key(0, chunk, 1, 2, 3, 3), key(1, chunk, 0, 0, 0, 250)};
            scene_actors_pose(set, scene, keys, nullptr, {});
            // A ship may load with few joints or none, so the size is held to the joint total with
            // a floor of one matrix.
            ASSERT_EQ(set.palette.size(), size_t{std::max(set.joint_total, 1u)} * 64);
            ASSERT_EQ(set.instances.size(), 2 * kSceneActorRecordBytes);
        }
        scene_actors_release(set, host, {});
    }
    // Without this the test would pass even if every file were refused and no damaged ship were
    // ever posed.
    EXPECT_GT(loaded, 0u) << "some damage leaves a ship that loads";
}

}  // namespace
}  // namespace qz::engine
