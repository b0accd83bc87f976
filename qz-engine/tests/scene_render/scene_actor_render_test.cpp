#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/material.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-engine/src/scene_render/scene_actor_render.hpp"

namespace qz::engine::scene_render {
namespace {

// A render state of three instance records of 1s and two palette matrices
// of 2s, as a scene of three actors and two joints starts with.
SceneActorRender actor_render_of_three(platform::StorageBuffers& buffers) {
    SceneActorRender r;
    r.group = std::make_shared<MobyGroupRenderState>(moby_render_state_new(
        nullptr, std::vector<uint8_t>(3 * 208, 1), std::vector<uint8_t>(2 * 64, 2), buffers, {}));
    return r;
}

// After a pose the buffers hold the set's bytes; a shorter set leaves zeros
// behind it (an actor without a pose draws nothing), never stale records.
TEST(SceneActorRender, ThePosedBuffersReachTheGpuPaddedWithZeros) {
    platform::World w;
    w.insert_resource(platform::StorageBuffers{});
    SceneActorRender r = actor_render_of_three(w.res_mut<platform::StorageBuffers>());
    SceneActorSet set;
    set.instances.assign(208, 7);
    set.palette.assign(2 * 64, 9);
    scene_actor_upload(w, r, set);
    const platform::StorageBuffers& buffers = w.res<platform::StorageBuffers>();
    const std::vector<uint8_t>& inst = buffers.get(r.group->instance_buffer)->bytes;
    ASSERT_EQ(inst.size(), 3u * 208);
    EXPECT_EQ(std::vector<uint8_t>(inst.begin(), inst.begin() + 208), std::vector<uint8_t>(208, 7));
    EXPECT_EQ(std::vector<uint8_t>(inst.begin() + 208, inst.end()), std::vector<uint8_t>(2 * 208, 0));
    EXPECT_EQ(buffers.get(r.group->palette_buffer)->bytes, std::vector<uint8_t>(2 * 64, 9));
    EXPECT_EQ(r.group->instance_bytes, set.instances) << "the main-memory copy follows";
    // A longer set grows the buffer.
    set.instances.assign(4 * 208, 5);
    scene_actor_upload(w, r, set);
    EXPECT_EQ(w.res<platform::StorageBuffers>().get(r.group->instance_buffer)->bytes, std::vector<uint8_t>(4 * 208, 5));
    // Without a render state or without the stores nothing happens.
    SceneActorRender none;
    scene_actor_upload(w, none, set);
    EXPECT_FALSE(none.group);
    platform::World bare;
    set.instances.assign(208, 3);
    scene_actor_upload(bare, r, set);
    EXPECT_EQ(w.res<platform::StorageBuffers>().get(r.group->instance_buffer)->bytes, std::vector<uint8_t>(4 * 208, 5));
}

// Without the renderer's stores, or for a class the level does not hold,
// an actor gets no entities and no render state is made.
TEST(SceneActorRender, NoEntitiesWithoutTheStoresOrTheClass) {
    SceneActorSet set;
    set.instances.assign(208, 0);
    set.palette.assign(64, 0);
    SceneActorClass cls;
    cls.class_id = 12;
    platform::World w;
    SceneActorRender r;
    EXPECT_TRUE(scene_actor_spawn_entities(w, r, set, 0, cls).empty());
    w.insert_resource(LevelData{});
    w.insert_resource(platform::StorageBuffers{});
    w.insert_resource(MobyOcclusion{});
    w.insert_resource(platform::Meshes{});
    w.insert_resource(platform::Images{});
    w.insert_resource(MobyMaterials{});
    w.insert_resource(MobyMetalMaterials{});
    EXPECT_TRUE(scene_actor_spawn_entities(w, r, set, 0, cls).empty()) << "no classes on the level";
    EXPECT_FALSE(r.group);
    formats::LevelMobyClass other;
    other.class_id = 30;
    w.res_mut<LevelData>().mobys.classes.push_back(other);
    EXPECT_TRUE(scene_actor_spawn_entities(w, r, set, 0, cls).empty()) << "class 12 is not on the level";
    EXPECT_FALSE(r.group) << "another class is not taken for it";
    // A class of the level without meshes: the render state is made, no entities.
    formats::LevelMobyClass record;
    record.class_id = 12;
    w.res_mut<LevelData>().mobys.classes.push_back(record);
    EXPECT_TRUE(scene_actor_spawn_entities(w, r, set, 0, cls).empty());
    ASSERT_TRUE(r.group);
    EXPECT_EQ(w.res<platform::StorageBuffers>().get(r.group->instance_buffer)->bytes.size(), 208u);
}

}  // namespace
}  // namespace qz::engine::scene_render
