// The placement of cut-scene actors drawn from the scene's buffers: the
// variant word each actor's record gets, the uploads and placements gated by
// the scene frame generation, and the game-to-render transform.
#include "qz-engine/src/moby_anim/scene_placement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/src/app.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/moby_anim/scene_actors.hpp"
#include "qz-engine/src/scene_render/scene_plugin.hpp"

namespace qz::engine {
namespace {

using platform::Entity;
using platform::StorageBuffer;
using platform::StorageBuffers;
using platform::Transform;
using platform::Visibility;

// A mark no step asks for as a variant, so reading it back after a frame proves that the record's
// word was not written.
constexpr uint32_t kUntouched = 0xDEADBEEF;

// A world with the buffers of one scene. The scene stays outside the world and is handed over by
// reference, so a test can change its fields between frames and read back what the placement
// stored in them.
struct PlacementRig {
    platform::World w;
    ActiveScene scene;
    PlacementRig(size_t actors) {
        w.insert_resource(StorageBuffers{});
        StorageBuffers& b = w.res_mut<StorageBuffers>();
        scene.actor_buffer = b.add(StorageBuffer{std::vector<uint8_t>(64 * actors, 0), "actors"});
        scene.anim_buffers[0] = b.add(StorageBuffer{std::vector<uint8_t>(4, 0), "anim 0"});
        scene.anim_buffers[1] = b.add(StorageBuffer{std::vector<uint8_t>(2, 0), "anim 1"});
        // The lengths match the two buffers above, 4 and 2 bytes, because an array of another
        // length is not uploaded. The buffers start as zeros, so a finished upload shows.
        scene.anim_bytes = {std::vector<uint8_t>{1, 2, 3, 4}, std::vector<uint8_t>{5, 6}};
        scene.placed.resize(actors);
    }
    std::vector<uint8_t>& bytes(platform::Handle<StorageBuffer> h) { return w.res_mut<StorageBuffers>().get_mut(h)->bytes; }
    // Each record is 64 bytes with the variant word at byte 12, so actor 1's word is bytes 76 to
    // 79. The buffer is plain bytes, hence the memcpy.
    uint32_t variant_word(size_t n) {
        uint32_t v;
        std::memcpy(&v, bytes(scene.actor_buffer).data() + 64 * n + 12, 4);
        return v;
    }
    void mark(size_t n) { std::memcpy(bytes(scene.actor_buffer).data() + 64 * n + 12, &kUntouched, 4); }
    // Queued commands are applied before returning, so a check right after the call sees the whole
    // effect of the frame.
    void frame(const SceneActorPositions* positions) {
        place_scene_actors(w, scene, positions, w.resource_mut<StorageBuffers>());
        w.apply_commands();
    }
    // Gives the entity both components the placement needs; an entity without them is passed over.
    Entity actor_entity(size_t n) {
        const Entity e = w.spawn();
        w.insert(e, Transform{});
        w.insert(e, Visibility::Inherited);
        scene.placed[n].entities.push_back(e);
        return e;
    }
};

TEST(PlaceSceneActors, EachActorRecordGetsItsVariantOnlyWhenTheShownPairChanges) {
    struct Step {
        uint32_t show, variant;
        uint32_t word;  // the record's word after the frame (kUntouched: no write)
    };
    // The rows run in order on one rig, so each expected word depends on the rows before it. The
    // first 0x100 row still writes 0 because the row before left a show word of 2, whose low byte
    // is not 0; the second finds a low byte of 0 and writes nothing.
    const Step steps[] = {
        {1, 3, 3},           {1, 4, 4}, {1, 4, kUntouched}, {0, 4, 0}, {0, 4, kUntouched}, {0, 9, kUntouched},
        {1, 9, 9},           // shown again after a hide: written even with the variant last acted on
        {2, 9, 0},           // any show word but 1 hides
        {2, 9, 0},           // and, its low byte not 0, hides again each frame
        {0x100, 9, 0},       {0x100, 9, kUntouched},  // low byte 0: counts as hidden already
        {1, 9, 9},
    };
    // Actor 0 keeps one pair throughout, which shows that a change to actor 1 rewrites only actor
    // 1's record.
    PlacementRig rig(2);
    rig.scene.placed[0].show = 1;  // shown from the start, always in variant 8
    rig.scene.placed[0].variant = 8;
    bool first = true;
    for (const Step& s : steps) {
        // Both words are marked again before each frame; otherwise a value left from an earlier
        // step would pass for a new write.
        rig.mark(1);
        rig.mark(0);
        rig.scene.placed[1].show = s.show;
        rig.scene.placed[1].variant = s.variant;
        rig.frame(nullptr);
        EXPECT_EQ(rig.variant_word(1), s.word) << s.show << " " << s.variant;
        EXPECT_EQ(rig.variant_word(0), first ? 8u : kUntouched) << "actor 0 is written once";
        first = false;
    }
}

TEST(PlaceSceneActors, WithoutTheFirstAnimationBufferNoWriteIsQueuedAndNothingIsActedOn) {
    PlacementRig rig(1);
    // Only the handle is emptied; the bytes for it are still there. That differs from missing
    // bytes, where the generation is not taken.
    rig.scene.anim_buffers[0] = {};
    rig.scene.placed[0].show = 1;
    rig.scene.placed[0].variant = 5;
    const Entity e = rig.actor_entity(0);
    rig.w.get_mut<Transform>(e)->translation = {7, 7, 7};
    rig.mark(0);
    rig.frame(nullptr);
    EXPECT_EQ(rig.variant_word(0), kUntouched);
    // The pair acted on stays behind the wanted one, so show 1 still counts as a change not yet
    // made.
    EXPECT_EQ(rig.scene.placed[0].acted_show, 0u);
    EXPECT_EQ(rig.scene.upload_done, 1) << "the upload is counted as done";
    EXPECT_EQ(rig.w.get<Transform>(e)->translation, (platform::Vec3{7, 7, 7})) << "but nothing is placed";
    // The second buffer is present and of the right length, yet it stays zero: a missing first
    // buffer stops both uploads.
    EXPECT_EQ(rig.bytes(rig.scene.anim_buffers[1]), (std::vector<uint8_t>{0, 0}));
}

TEST(PlaceSceneActors, UploadsAndPlacementsHappenOncePerSceneFrameGeneration) {
    PlacementRig rig(3);
    const Entity a = rig.actor_entity(0);
    const Entity b = rig.actor_entity(1);
    const Entity bare = rig.w.spawn();  // no transform nor visibility: skipped
    rig.scene.placed[1].entities.push_back(bare);
    const Entity gone = rig.w.spawn();
    rig.w.insert(gone, Transform{});
    rig.w.insert(gone, Visibility::Inherited);
    rig.scene.placed[2].entities.push_back(gone);
    // The id stays in actor 2's list after the despawn, so the placement has to pass over dead
    // entities.
    rig.w.despawn(gone);
    // 1024 is a scale of one, so 2048 gives the factor 2 checked below.
    rig.scene.placed[1].scale = 2048.0f;
    SceneActorPositions at{{{1, 2, 3}}};  // no entry for actor 1: it stands at 0

    rig.frame(&at);
    EXPECT_EQ(rig.bytes(rig.scene.anim_buffers[0]), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(rig.bytes(rig.scene.anim_buffers[1]), (std::vector<uint8_t>{5, 6}));
    // Game (x, y, z) becomes render (x, z, -y), so (1, 2, 3) lands at (1, 3, -2).
    EXPECT_EQ(rig.w.get<Transform>(a)->translation, (platform::Vec3{1, 3, -2}));
    EXPECT_EQ(rig.w.get<Transform>(b)->translation, (platform::Vec3{0, 0, 0}));
    EXPECT_EQ(rig.w.get<Transform>(b)->scale, (platform::Vec3{2, 2, 2}));
    EXPECT_EQ(rig.w.get<Transform>(a)->rotation, rig.w.get<Transform>(b)->rotation);
    EXPECT_EQ(*rig.w.get<Visibility>(a), Visibility::Inherited);

    // The same generation: neither the buffers nor the transforms are rewritten.
    rig.bytes(rig.scene.anim_buffers[0]) = {9, 9, 9, 9};
    rig.w.get_mut<Transform>(a)->translation = {7, 7, 7};
    rig.frame(&at);
    EXPECT_EQ(rig.bytes(rig.scene.anim_buffers[0]), (std::vector<uint8_t>{9, 9, 9, 9}));
    EXPECT_EQ(rig.w.get<Transform>(a)->translation, (platform::Vec3{7, 7, 7}));

    // A new generation with no positions: placed at 0 and hidden; an array
    // whose length differs from its buffer's is not uploaded.
    rig.scene.frame_generation = 1;
    rig.scene.anim_bytes[1] = {1, 2, 3};
    rig.frame(nullptr);
    // The 9s are overwritten, so the first array was uploaded even though the second was refused
    // for its length.
    EXPECT_EQ(rig.bytes(rig.scene.anim_buffers[0]), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(rig.bytes(rig.scene.anim_buffers[1]), (std::vector<uint8_t>{5, 6}));
    EXPECT_EQ(rig.w.get<Transform>(a)->translation, (platform::Vec3{0, 0, 0}));
    EXPECT_EQ(*rig.w.get<Visibility>(a), Visibility::Hidden);
    EXPECT_EQ(*rig.w.get<Visibility>(b), Visibility::Hidden);

    // The generation has to move on before each of these frames, or the placement would leave the
    // entities as they are.
    rig.scene.frame_generation = 2;
    const SceneActorPositions none{};
    rig.frame(&none);
    EXPECT_EQ(*rig.w.get<Visibility>(a), Visibility::Hidden) << "an empty list hides too";
    rig.scene.frame_generation = 3;
    rig.frame(&at);
    // Actor 1 has no entry in this list but is shown all the same: only a missing or empty list
    // hides.
    EXPECT_EQ(*rig.w.get<Visibility>(b), Visibility::Inherited);

    // No first animation bytes: nothing is uploaded or placed, and the
    // generation is not taken.
    rig.scene.frame_generation = 4;
    rig.scene.anim_bytes[0].clear();
    rig.w.get_mut<Transform>(a)->translation = {7, 7, 7};
    rig.frame(nullptr);
    // Staying at 3 leaves generation 4 still to be taken.
    EXPECT_EQ(rig.scene.uploaded_generation, 3u);
    EXPECT_EQ(rig.w.get<Transform>(a)->translation, (platform::Vec3{7, 7, 7}));
}

// A rotation cannot mirror, so a negative scale needs its sign in the scale part. With -1024, s is
// -1: x scale is -1, y scale is 1, and the quarter turn about x goes the opposite way to that of a
// positive scale.
TEST(SceneActorTransform, TheDecomposedTransformRebuildsTheGameToRenderMatrix) {
    for (const float scale : {1024.0f, 2048.0f, 512.0f, -1024.0f, 3.0f}) {
        const float s = scale / 1024.0f;
        const Transform t = scene_actor_transform({4, 5, 6}, scale);
        const platform::Mat4 m = t.matrix();
        // The columns are the images of the game axes: x stays x, y goes to -z, z goes to y, each
        // times s. The last is the position (4, 5, 6) turned to (4, 6, -5), which the scale does
        // not touch.
        const platform::Vec4 want[4] = {{s, 0, 0, 0}, {0, 0, -s, 0}, {0, s, 0, 0}, {4, 6, -5, 1}};
        for (int c = 0; c < 4; ++c) {
            const platform::Vec4 got = m.col(c);
            EXPECT_NEAR(got.x, want[c].x, 1e-6f) << scale << " column " << c;
            EXPECT_NEAR(got.y, want[c].y, 1e-6f) << scale << " column " << c;
            EXPECT_NEAR(got.z, want[c].z, 1e-6f) << scale << " column " << c;
            EXPECT_NEAR(got.w, want[c].w, 1e-6f) << scale << " column " << c;
        }
        EXPECT_EQ(t.scale.y, std::fabs(s)) << scale;
        EXPECT_EQ(t.scale.x, s) << scale << ": x carries the sign";
    }
    const platform::Quat turn = scene_actor_transform({0, 0, 0}, 1024.0f).rotation;
    EXPECT_EQ(turn, scene_actor_transform({9, 9, 9}, 4096.0f).rotation);
    // At scale 0 the matrix columns are all zero and hold no direction, so the turn cannot be read
    // back from them.
    EXPECT_EQ(turn, scene_actor_transform({9, 9, 9}, 0.0f).rotation) << "a zero scale keeps the quarter turn";
    EXPECT_EQ(scene_actor_transform({9, 9, 9}, 0.0f).scale, (platform::Vec3{0, 0, 0}));
}

TEST(PlaceSceneActors, TheScenePluginRunsThePlacementInPostUpdate) {
    platform::App app;
    app.add_plugin<SceneRenderPlugin>();
    // The schedule is only searched for the system's name; it is not run here.
    const std::vector<std::string> order = app.world().schedules().find(platform::schedule::PostUpdate)->order();
    EXPECT_NE(std::find(order.begin(), order.end(), kPlaceSceneActors), order.end());
    place_scene_actors_system(app.world());  // no scene: nothing, no stop
}

}  // namespace
}  // namespace qz::engine
