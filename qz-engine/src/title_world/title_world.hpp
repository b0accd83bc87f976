// The title world behind the first game's front end: its lump is read on a
// background thread as soon as a front end runs, its meshes and actors are
// built once the front end reaches its title stage, it is shown behind the
// front end (render layers 32 and 33) and hidden while the travel view is on
// screen, its mobys are posed after each animation step, and it is torn down
// (its data kept) when a level unloads.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/src/error.hpp"
#include "platform/src/app.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/space_actor_block.hpp"
#include "qz-engine/src/moby_anim/scene_mobys.hpp"
#include "qz-engine/src/title_world/title_world_data.hpp"
#include "qz-engine/src/world/sky_stars.hpp"
#include "qz-engine/src/world/tfrag_lod.hpp"
#include "qz-game/src/travel/title/title_scene.hpp"

namespace qz::engine {

inline constexpr unsigned kTitleWorldLayer = 32;
inline constexpr unsigned kTitleSkyLayer = 33;
// The front end's title stage.
inline constexpr uint32_t kTitleStage = 3;

// The loader thread's handle: the thread and, once it has ended, its result.
class TitleWorldLoader {
public:
    using Read = std::function<Res<TitleWorldData>()>;
    explicit TitleWorldLoader(Read read);
    ~TitleWorldLoader();  // joins the thread
    TitleWorldLoader(const TitleWorldLoader&) = delete;
    TitleWorldLoader& operator=(const TitleWorldLoader&) = delete;

    bool finished() const { return done_.load(std::memory_order_acquire); }
    // Joins the finished thread and takes its result; a thread that ended by
    // a fatal error gives "the title world loader panicked".
    Res<TitleWorldData> join();

private:
    std::mutex mutex_;
    std::optional<Res<TitleWorldData>> result_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// An actor's own copy of its class's pose data, the scene's animation of the
// chunk it was made for installed after the class's sequences.
struct TitleActorPose {
    uint64_t chunk = 0;
    uint8_t sequence = 0;
    std::shared_ptr<const formats::MobyBindPose> data;
};

// The moby entities the title world spawned for one class.
struct TitleClassSpawns {
    uint32_t class_id = 0;
    std::vector<platform::Entity> entities;
};

struct TitleWorldRt {
    std::filesystem::path folder;  // the data folder read; empty: the data root
    std::shared_ptr<TitleWorldLoader> loader;  // behind its own lock
    bool started = false;
    std::shared_ptr<TitleWorldData> data;  // once loaded
    bool failed = false;  // the load failed: nothing more is tried
    bool built = false;   // meshes and actors exist
    bool shown = false;
    std::shared_ptr<const formats::CutScene> scene;  // handed to the actors
    // The scene's actors (one per actor of its first chunk, on the title
    // world's layer) and their pose data, one entry per actor slot.
    gameplay::SpaceActorBlock actors;
    std::vector<TitleActorPose> actor_poses;
    SceneMobySet actor_set;  // draws the actors
    std::vector<TitleClassSpawns> spawned;  // the actors' entities by class
    // The title world's mobys as the game-side step last left them: one
    // actor state per draw record.
    std::vector<SceneActorState> moby_list;
    uint64_t animation_frame = 0;
    std::optional<uint64_t> pose_applied;
    // The title scene's own part: its position, sound slots, draw records.
    game::TitleSceneState scene_state;
    std::optional<game::SceneCamera> camera;  // the title camera
    // The title world's own tfrag LOD state and star field, kept beside the
    // level's so that the front end can run over a loaded level.
    std::optional<TfragLodState> tfrag_lod;
    std::optional<StarSim> stars;
};

// The process-wide shown byte: the title world is visible behind the front end.
uint8_t title_world_shown_byte();

// What the title world builds into the world: its meshes and actors.
// Counts for the "drawn" line.
struct TitleWorldDrawn {
    uint64_t tfrag_meshes = 0, tie_entities = 0, shrub_entities = 0, sky_draws = 0, actors = 0;
};
// "title world: 3 tfrags, ..." for loaded data.
std::string title_world_summary_line(const TitleWorldData& data);

// The systems, as the plug-in registers them.
void title_world_load_system(platform::World& world);
void title_world_visibility_system(platform::World& world);
void title_world_pose_system(platform::World& world);
// After a step: the title scene's draw records as the moby list, each
// actor's entry (the record's actor slot) at the record's position and
// heading, playing key_a of the scene's animation of the record's chunk from
// the actor's own copy of its class's pose data (made again when the chunk
// changes; none for a chunk the scene lacks or a class with no sequence slot
// left), its glow while the record has a tint.
void title_world_fill_moby_list(TitleWorldRt& rt);
void title_world_unload(platform::World& world);
// The title world's star field: one step per fixed step while it is shown
// (on its own seed: no game tick runs behind the front end), and its batches
// culled against the sky camera and uploaded each frame.
void title_world_stars_step_system(platform::World& world);
void title_world_stars_upload_system(platform::World& world);
// The modes of the title world's tfrags into its own LOD buffer each frame.
void title_world_tfrag_modes_system(platform::World& world);

// Markers of the entities the title world changed: the level cameras it gave
// a render layer of their own, and the cameras it took off render layer 1.
struct TitleLayerCamera {};
struct TitleSkyCamera {};
// The view a level camera had before the title camera took it over; put
// back when the title world is hidden or unloaded.
struct TitleViewSaved {
    platform::Transform level;
};
// While the title world is shown the title camera is the view of the level
// cameras it moved onto its layer (the sky camera follows them).
void title_world_camera_system(platform::World& world);

class TitleWorldPlugin : public platform::Plugin {
public:
    std::string name() const override { return "TitleWorldPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
