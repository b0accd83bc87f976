// The actors of a playing cut-scene: set up from the actor records of the
// scene's first chunk when it starts, posed on every scene step from the
// scene's own animation data, and released when it ends. All actors share
// one instance buffer (one 208-byte record per actor) and one joint palette
// (one 64-byte matrix per joint of all actors); most also hold a moby slot
// of the game's table so that the game logic sees them.
//
// The render entities come from a host (the moby renderer's entities of an
// actor's class); the buffers are plain bytes, handed to the GPU by the
// caller.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/src/error.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/moby_anim/scene_mobys.hpp"
#include "qz-formats/src/level/scene.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/moby/moby_light.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/scene_player/scene_player.hpp"
#include "qz-engine/src/shadows/scene_presence.hpp"

namespace qz::engine {

inline constexpr size_t kSceneActorRecordBytes = kMobyInstanceBytes;
inline constexpr size_t kSceneActorMatrixBytes = 64;
inline constexpr uint32_t kSceneShipFirst = 530, kSceneShipLast = 533;
// The lighting of an actor without a live moby slot (and of all actors when
// the hero's moby is past the table).
inline constexpr std::array<uint8_t, 3> kSceneActorColour{56, 56, 56};

// A class the level draws actors with: its joint data (the bind pose, its
// sequences the class's animation cache), the joints its meshes use
// (largest joint index + 1), its draw-mode flags (0x8 Fading, 0x200 Additive)
// and its spawn scale.
struct SceneActorClass {
    uint32_t class_id = 0;
    std::shared_ptr<const formats::MobyBindPose> data;
    uint32_t mesh_joints = 0;
    uint32_t flags = 0;
    formats::Ps2Float scale = formats::Ps2Float::from_bits(0x44800000);  // 1024.0
};

struct SceneActor {
    std::optional<uint64_t> moby;         // the actor's moby slot
    std::optional<uint64_t> cached_chunk;  // whose animation data the slot holds
    formats::MobyAnimState pose;
    std::shared_ptr<const std::vector<platform::Entity>> entities;
    std::shared_ptr<formats::MobyBindPose> class_record;  // shared by the actors of a class
    std::array<formats::Ps2Float, 3> position{};          // of the last pose, console axes
    uint32_t class_id = 0;
    float scale = 1024.0f;
    uint32_t joint_base = 0, joint_count = 0;
    uint8_t sequence_slot = 0;
    uint8_t draw_mode = 2;
};

// The actor fields of the playing scene.
struct SceneActorSet {
    std::vector<SceneActor> actors;
    std::map<uint32_t, std::shared_ptr<formats::MobyBindPose>> class_map;
    uint32_t joint_total = 0;
    std::vector<uint8_t> instances;  // 208 bytes per actor
    std::vector<uint8_t> palette;    // 64 bytes per joint
};

// What spawning needs besides the scene: the level's classes, the loader
// of a ship class (530 .. 533), the render entities of an actor, and (when
// the game runs) the moby table with the frame and the hero's moby.
class SceneActorHost {
public:
    virtual ~SceneActorHost() = default;
    virtual const SceneActorClass* level_class(uint32_t class_id) = 0;
    virtual Res<SceneActorClass> ship_class(uint32_t class_id) = 0;
    // The entities drawing actor `k` ("scene actor {k}") of a class; none
    // for an actor without meshes.
    virtual std::vector<platform::Entity> spawn_entities(size_t k, const SceneActorClass* cls) = 0;
    virtual void despawn_entities(std::span<const platform::Entity> entities) = 0;
};

// The game's side of a spawn or a release: the moby table, the frame
// counter, the game state (for a release) and the hero's moby slot.
struct SceneActorGame {
    game::MobyArray* table = nullptr;
    game::GameState* state = nullptr;
    std::function<std::optional<game::MobySpawnTemplate>(uint16_t class_id)> spawn_template;
    uint64_t frame = 0;
    uint64_t hero_moby = 0;
};

// Sets up the actors of the scene's first chunk (replacing any there were)
// and returns the lines to print, one per actor, and the warnings. A ship
// class that does not load ends the set-up with its error: no actors then.
// With a moby table each actor then takes a moby slot at the frame (flags
// |= 7, state 0, the hero's moby's lighting or the default); a full table
// warns and leaves the actor without one.
struct SceneActorSpawnReport {
    std::vector<std::string> lines;
    std::vector<std::string> warnings;
};
Res<SceneActorSpawnReport> scene_actors_spawn(SceneActorSet& set, const formats::CutScene& scene,
                                              SceneActorHost& host, const SceneActorGame& game);

// Lighting of the instance records: the level's lights (none: records
// without a light part).
struct SceneActorLighting {
    const formats::DirectionalLights* lights = nullptr;
};

// One scene step: the actors' poses into a fresh palette and instance
// buffer, which replace the previous ones.
void scene_actors_pose(SceneActorSet& set, const formats::CutScene& scene,
                       std::span<const game::SceneActorKey> poses, const game::MobyArray* table,
                       const SceneActorLighting& lighting);

// The actors as the playing scene's own list holds them, one per actor in
// order: the moby slot (when it has one), the last pose's place, phase and
// animation bytes, and the class data the scene draws it with. The glow is
// left for the frame's sync to work out.
std::vector<CutSceneActor> scene_actors_cut_list(const SceneActorSet& set);

// The actors as the game logic's scene list holds them: slot, class data and
// id, the joint lists of the class (none when the level has none for it),
// the last pose, its place and the actor's scale.
std::vector<game::SceneActor> scene_actors_game_list(
    const SceneActorSet& set, const std::map<uint16_t, std::vector<std::vector<uint8_t>>>& class_joints);

// The moby slots released (free from frame + 2), the entities despawned,
// the actors and the two buffers emptied.
void scene_actors_release(SceneActorSet& set, SceneActorHost& host, const SceneActorGame& game);

// The root of an actor's record, column by column: the console axes scaled
// by s / 1024 in render axes (render x = console x, y = console z,
// z = -console y), and the console position so changed.
std::array<float, 16> scene_actor_root(float scale, const std::array<float, 3>& console_position);


}  // namespace qz::engine

namespace qz::engine {

struct LevelData;

// A class's spawn template (none: the class has none).
using SceneActorTemplates = std::function<std::optional<game::MobySpawnTemplate>(uint16_t class_id)>;

// The host over the loaded level: its moby classes (the last class of an id,
// its joint data, the joints its meshes use, and from its spawn template
// the draw-mode flags and the scale), the ships read from
// "global/spaceships/{c - 530:03}.bin" of the data folder and added to the
// level's classes and moby textures, and the render entities from
// `entities` (none without it).
class LevelSceneActorHost final : public SceneActorHost {
public:
    using EntitySpawner = std::function<std::vector<platform::Entity>(size_t k, const SceneActorClass& cls)>;
    using EntityDespawner = std::function<void(std::span<const platform::Entity>)>;
    LevelSceneActorHost(LevelData& level, std::filesystem::path data_dir, SceneActorTemplates templates = {},
                        EntitySpawner entities = {}, EntityDespawner despawn = {})
        : level_(level), data_dir_(std::move(data_dir)), templates_(std::move(templates)),
          entities_(std::move(entities)), despawn_(std::move(despawn)) {}

    const SceneActorClass* level_class(uint32_t class_id) override;
    Res<SceneActorClass> ship_class(uint32_t class_id) override;
    std::vector<platform::Entity> spawn_entities(size_t k, const SceneActorClass* cls) override;
    void despawn_entities(std::span<const platform::Entity> entities) override;

private:
    LevelData& level_;
    std::filesystem::path data_dir_;
    SceneActorTemplates templates_;
    EntitySpawner entities_;
    EntityDespawner despawn_;
    std::map<uint32_t, std::optional<SceneActorClass>> found_;
};

}  // namespace qz::engine
