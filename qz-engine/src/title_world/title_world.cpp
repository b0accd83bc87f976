/*
 * Carries the title world from a background read to a picture behind the front end and back again,
 * with TitleWorldRt as the state its systems share. The load system polls the loader, stores the
 * data and builds the entities, and its built flag then lets the visibility system move the
 * cameras onto the title layers. The fixed step fills the moby list and the title camera, which
 * the pose and camera systems apply later in the frame. Marker components remember which cameras
 * were changed, so that the change can be undone. Unloading resets the state but keeps the data,
 * so the next build needs no second read.
 */
#include "qz-engine/src/title_world/title_world.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "platform/src/visibility.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/audio_out/audio_out.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/view/fog_state.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/menu_render/front_end.hpp"
#include "qz-engine/src/scene_render/scene_camera.hpp"
#include "qz-engine/src/title_world/title_travel.hpp"
#include "qz-engine/src/travel_render/space_actors.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-engine/src/world/occlusion.hpp"
#include "qz-engine/src/world/shrub_billboard.hpp"
#include "qz-engine/src/world/shrub_render.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-engine/src/world/tfrag_render.hpp"
#include "qz-engine/src/world/tie_render.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::engine {

using platform::Camera;
using platform::ClearColorConfig;
using platform::Entity;
using platform::RenderLayers;
using platform::World;

namespace {

// Copy of TitleWorldRt::shown that can be read without a World, and from another thread because it
// is atomic. Wherever shown changes, this has to be stored too: on showing, on hiding and on
// unloading.
std::atomic<uint8_t> title_shown_byte{0};
inline constexpr platform::SystemLabel kTitleWorldCameraSystem{"title_world_camera_system"};

// stdout is flushed first so that a line sent to stderr does not overtake earlier output. fputs
// adds no line end, so callers put the newline in the text.
void title_say(std::FILE* to, const std::string& line) {
    std::fflush(stdout);
    std::fputs(line.c_str(), to);
    std::fflush(to);
}

// Looser than title_front_end_page, which also wants the menus in their front-end mode: the world
// can load and be shown here while the title step does nothing.
bool title_front_end_runs(const World& world) {
    const menu_render::FrontEndRt* fe = world.resource<menu_render::FrontEndRt>();
    return fe != nullptr && fe->active;
}

bool title_travel_on_screen(const World& world) {
    const gameplay::TravelState* travel = world.resource<gameplay::TravelState>();
    return travel != nullptr && travel->flight;
}

// The level view's cameras that draw the default layer, and the sky cameras
// that draw render layer 1.
std::vector<Entity> title_level_cameras(World& world) {
    // The entities are gathered first and changed by the caller afterwards, so no component is
    // added or removed while the world is being walked.
    std::vector<Entity> out;
    world.each<const FlyCam, const Camera>([&](Entity e, const FlyCam&, const Camera&) {
        // A camera that is both a fly camera and a sky camera belongs to the sky list alone;
        // otherwise it would be given both title layers in turn.
        if (!world.has<SkyCamera>(e)) out.push_back(e);
    });
    return out;
}
std::vector<Entity> title_sky_cameras(World& world) {
    std::vector<Entity> out;
    world.each<const SkyCamera, const Camera>([&](Entity e, const SkyCamera&, const Camera&) { out.push_back(e); });
    return out;
}

// Lets the caller leave a camera untouched when its clear is already right. Colours count only in
// Custom mode and are compared exactly, without a tolerance.
bool title_same_clear(const ClearColorConfig& a, const ClearColorConfig& b) {
    if (a.mode != b.mode) return false;
    if (a.mode != ClearColorConfig::Mode::Custom) return true;
    return a.colour.r == b.colour.r && a.colour.g == b.colour.g && a.colour.b == b.colour.b &&
           a.colour.a == b.colour.a;
}

// Step 5 of the load system: meshes, entities, fog, clear colour, audio.
void title_world_build(World& world, TitleWorldRt& rt) {
    // The data must be loaded before this runs; title_world_load_system calls it only past that
    // point, and only while built is false.
    const TitleWorldData& data = *rt.data;
    const LevelData& level = data.level;
    TitleWorldDrawn drawn;
    platform::Commands& commands = world.commands();
    const RenderLayers world_layer = RenderLayers::layer(kTitleWorldLayer);
    const RenderLayers sky_layer = RenderLayers::layer(kTitleSkyLayer);

    // Each material type gets its ensure call ahead of the build that asks the world for that
    // type's store, so keep the pairs together when adding another kind of mesh.
    ensure_world_build_stores<TfragMaterial>(world);
    TfragMeshSet tfrags = build_tfrag_mesh_set(commands, level, world.res_mut<platform::StorageBuffers>(),
                                               world.res_mut<platform::Images>(), world.res_mut<platform::Meshes>(),
                                               world.res_mut<TfragMaterials>(), world_layer);
    drawn.tfrag_meshes = tfrags.stats.meshes;
    // Kept beyond the build because the modes system uses it each frame while shown, and
    // title_world_unload needs it to release the assets.
    rt.tfrag_lod = std::move(tfrags.state);
    ensure_world_build_stores<TieMaterial>(world);
    const TieBuildStats ties = build_ties(commands, level, world.res_mut<platform::Meshes>(),
                                          world.res_mut<platform::Images>(), world.res_mut<TieMaterials>(),
                                          world.res_mut<platform::StorageBuffers>(), world_layer);
    drawn.tie_entities = ties.entities;
    ensure_world_build_stores<ShrubMaterial>(world);
    const ShrubBuild shrubs = build_shrubs(commands, level, world.res_mut<platform::Meshes>(),
                                           world.res_mut<platform::Images>(), world.res_mut<ShrubMaterials>(),
                                           world.res_mut<platform::StorageBuffers>(), world_layer);
    drawn.shrub_entities = shrubs.stats.entities;
    ensure_world_build_stores<BillboardMaterial>(world);
    update_billboards(commands, level.shrubs, world.res_mut<platform::Meshes>(), world.res_mut<platform::Images>(),
                      world.res_mut<BillboardMaterials>(), world.res_mut<platform::StorageBuffers>(), world_layer);
    if (level.sky) {
        const SkyLevelRow row = sky_level_row(level.sky->level);
        ensure_world_build_stores<SkyMaterial>(world);
        // The 0 from value_or is only a filler for a sky without a star shell. A real shell number
        // 0 is told apart by the has_value flag passed before it.
        const BuiltSky sky = build_sky_shell_meshes(commands, *level.sky, row.star_shell.has_value(),
                                                    row.star_shell.value_or(0), sky_layer,
                                                    world.res_mut<platform::Meshes>(), world.res_mut<platform::Images>(),
                                                    world.res_mut<SkyMaterials>());
        drawn.sky_draws = sky.entities.size();
        if (row.star_shell) {
            // Inserted only when missing, because a fresh store would replace one that already
            // holds materials.
            if (!world.has_resource<SkyStarMaterials>()) world.insert_resource(SkyStarMaterials{});
            ensure_world_build_stores<SkyStarMaterial>(world);
            rt.stars = generate_sky_stars(commands, *level.sky, sky.star_position, sky_layer,
                                          world.res_mut<platform::Meshes>(), world.res_mut<platform::Images>(),
                                          world.res_mut<SkyStarMaterials>(), world.res_mut<platform::StorageBuffers>(),
                                          1);
        }
    }
    // The actors come from the first chunk alone, and front() needs that chunk to exist, so a
    // scene without chunks builds no actors.
    if (rt.scene && !rt.scene->chunks.empty()) {
        // The scene's actors on the title world's layer, lit with the title
        // world's placed hero; their ship classes join the title world's own.
        travel_render::SpaceActorLoad load;
        load.data_dir = rt.folder;
        Res<uint64_t> made = travel_render::load_ship_class(world, rt.actors, rt.data->level,
                                                            rt.scene->chunks.front().actors, {}, world_layer,
                                                            std::nullopt, {}, load);
        // A failure here is reported but does not stop the build: the world is still marked as
        // built and can be shown without its actors.
        if (made.ok()) {
            drawn.actors = *made;
            rt.actor_set = travel_render::space_actor_scene_set(rt.actors);
            for (const gameplay::SpaceActor& a : rt.actors.actors) {
                if (!a.class_id || a.entities.empty()) continue;
                // Groups the entities by class. Actors of classes 7, 9 and 7 give two groups, the
                // first holding the entities of both actors of class 7.
                auto same = std::find_if(rt.spawned.begin(), rt.spawned.end(),
                                         [&a](const TitleClassSpawns& c) { return c.class_id == *a.class_id; });
                // insert returns an iterator to the new group, which stays usable even when the
                // vector had to move its storage to grow.
                if (same == rt.spawned.end()) same = rt.spawned.insert(rt.spawned.end(), {*a.class_id, {}});
                same->entities.insert(same->entities.end(), a.entities.begin(), a.entities.end());
            }
        } else
            title_say(stderr, fmt::format("title world: actors not drawn: {}\n", made.error().alternate()));
    }
    FogWorld fog_world;
    fog_world.zones = data.fog_zones;
    commands.insert_resource(fog_settings_new(std::move(fog_world), level.fog));
    // Scales each component so that 255 becomes 1.0 and 51 becomes 0.2.
    // title_world_visibility_system later reads this colour as the clear of the sky cameras.
    commands.insert_resource(platform::ClearColor{level.background[0] / 255.0f, level.background[1] / 255.0f,
                                                  level.background[2] / 255.0f, 1.0f});
    // A title world without sound leaves the audio state as it was.
    if (data.sound) audio_out::rebuild_audio_state(world, *data.sound);
    title_say(stdout, fmt::format("title world: drawn ({} tfrag meshes, {} tie entities, {} shrub entities, {} sky "
                                  "draws, {} actors)\n",
                                  drawn.tfrag_meshes, drawn.tie_entities, drawn.shrub_entities, drawn.sky_draws,
                                  drawn.actors));
    // Set last: from here on the load system stops building and the visibility system may show the
    // result.
    rt.built = true;
}

// The cameras the showing moved to the title world's layers go back to the
// level's: the marked ones lose their layers, the sky's draws layer 1 again.
void title_cameras_back_to_level(World& world) {
    std::vector<Entity> marked;
    world.each<const TitleLayerCamera>([&](Entity e, const TitleLayerCamera&) { marked.push_back(e); });
    for (Entity e : marked) {
        world.commands().remove<RenderLayers>(e);
        world.commands().remove<TitleLayerCamera>(e);
    }
    // The saved view has a marker of its own because title_world_camera_system adds it only once
    // there is a title camera. A camera can therefore carry TitleLayerCamera with no view to put
    // back.
    std::vector<std::pair<Entity, platform::Transform>> saved;
    world.each<const TitleViewSaved>([&](Entity e, const TitleViewSaved& v) { saved.push_back({e, v.level}); });
    for (const auto& [e, level] : saved) {
        if (platform::Transform* t = world.get_mut<platform::Transform>(e)) *t = level;
        world.commands().remove<TitleViewSaved>(e);
    }
    std::vector<Entity> skies;
    world.each<const TitleSkyCamera>([&](Entity e, const TitleSkyCamera&) { skies.push_back(e); });
    for (Entity e : skies) {
        world.commands().insert(e, RenderLayers::layer(1));
        world.commands().remove<TitleSkyCamera>(e);
    }
}

}  // namespace

// The thread starts inside the initialiser list. That works because thread_ is the last member
// declared, so mutex_, result_ and done_ already exist when the lambda uses them; keep it last.
TitleWorldLoader::TitleWorldLoader(Read read)
    : thread_([this, read = std::move(read)] {
          std::optional<Res<TitleWorldData>> r;
          try {
              // An exception that left the thread function would end the whole process. It is
              // caught here and shows up as an empty result, which join turns into an error.
              r = read();
          } catch (...) {
              r.reset();
          }
          {
              std::lock_guard lock(mutex_);
              result_ = std::move(r);
          }
          // Stored after the result is in place. The release pairs with the acquire in finished(),
          // so whoever sees true also sees everything the thread wrote before it.
          done_.store(true, std::memory_order_release);
      }) {
#if defined(__linux__)
    pthread_setname_np(thread_.native_handle(), "title world load");
#endif
}

// Destroying a std::thread that is still joinable ends the process. Dropping the handle in the
// middle of a load therefore blocks until the read returns.
TitleWorldLoader::~TitleWorldLoader() {
    if (thread_.joinable()) thread_.join();
}

// Waits if the thread is still running, which is why the load system asks finished() first. The
// result is moved out and cleared, so a second call gives the error.
Res<TitleWorldData> TitleWorldLoader::join() {
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    if (!result_) return Err{Error("the title world loader panicked")};
    Res<TitleWorldData> out = std::move(*result_);
    result_.reset();
    return out;
}

uint8_t title_world_shown_byte() { return title_shown_byte.load(); }

std::string title_world_summary_line(const TitleWorldData& data) {
    const LevelData& l = data.level;
    uint64_t ticks = 0, actors = 0, chunks = 0;
    if (data.scene) {
        chunks = data.scene->chunks.size();
        // A negative end tick is raised to 0 before the cast, since -1 would otherwise print as
        // 18446744073709551615.
        ticks = static_cast<uint64_t>(std::max<int32_t>(formats::scene_end_tick(data.scene.get()), 0));
        // Sums over the chunks, so two chunks of three actors each count as 6, while the later
        // "drawn" line counts the actors made from the first chunk.
        for (const formats::SceneChunk& c : data.scene->chunks) actors += c.actors.size();
    }
    return fmt::format("title world: {} tfrags, {} ties, {} shrubs, {} moby classes, sky {}, scene {} chunks ({} "
                       "ticks, {} actors)\n",
                       l.tfrags.size(), l.ties.instances.size(), l.shrubs.instances.size(), l.moby_class_ids.size(),
                       l.sky.has_value(), chunks, ticks, actors);
}

// Called each update, it moves on as far as it can: start the thread, wait for it, take the
// result, build. A failed load is remembered and not tried again. After an unload the data is
// still there, so only the build is repeated.
void title_world_load_system(World& world) {
    if (!title_front_end_runs(world)) return;
    TitleWorldRt* rt = world.resource_bypass_change<TitleWorldRt>();
    if (rt == nullptr || rt->failed) return;
    if (!rt->data) {
        if (!rt->started) {
            title_say(stdout, "title world: loading the title lump (global/unknown_14e8) in the background\n");
            std::filesystem::path folder = rt->folder.empty() ? data_root() : rt->folder;
            // The lighting runs on the background pool, beside the frames.
            std::shared_ptr<platform::TaskPool> pool;
            // The shared pointer is captured by the reader, so the pool outlives a load that is
            // still running. Without task pools the reader is given a null pool.
            if (const platform::TaskPools* pools = world.resource<platform::TaskPools>()) pool = pools->async_compute;
            rt->loader = std::make_shared<TitleWorldLoader>(
                [folder = std::move(folder), pool] { return read_title_world_data(folder, pool.get()); });
            rt->started = true;
        }
        // Polled once per update instead of joined at once, so that frames go on while the lump is
        // read.
        if (!rt->loader->finished()) return;
        Res<TitleWorldData> r = rt->loader->join();
        rt->loader.reset();
        if (!r.ok()) {
            title_say(stderr, fmt::format("title world: not loaded ({}): the front end stays over black\n",
                                          r.error().alternate()));
            world.resource_mut<TitleWorldRt>()->failed = true;
            return;
        }
        title_say(stdout, title_world_summary_line(*r));
        rt = world.resource_mut<TitleWorldRt>();
        rt->data = std::make_shared<TitleWorldData>(std::move(r).value());
        rt->scene = rt->data->scene;
        // The player needs the scene as well: title_travel_mixes reports false as long as this
        // pointer is empty.
        rt->scene_state.player.scene = rt->scene;
    }
    // Not null here, because title_front_end_runs found an active front end at the top of this
    // call.
    const menu_render::FrontEndRt* fe = world.resource<menu_render::FrontEndRt>();
    if (rt->built || fe->state != kTitleStage) return;
    title_world_build(world, *world.resource_mut<TitleWorldRt>());
}

void title_world_visibility_system(World& world) {
    const TitleWorldRt* rt = world.resource<TitleWorldRt>();
    if (rt == nullptr) return;
    const bool travel = title_travel_on_screen(world);
    // The front end is needed only for the first showing. Once shown is set the world stays
    // visible after the front end stops, until the travel view appears or a level unload resets
    // the state.
    const bool show = rt->built && !rt->failed && !travel && (title_front_end_runs(world) || rt->shown);
    if (show) {
        // Repeated each frame while shown, so a camera spawned later is moved to the title layer
        // too.
        for (Entity e : title_level_cameras(world)) {
            world.commands().insert(e, RenderLayers::layer(kTitleWorldLayer));
            world.commands().insert(e, TitleLayerCamera{});
            const Camera* c = world.get<Camera>(e);
            // The level cameras stop clearing, and the sky cameras below clear with the title's
            // background colour instead. Cameras already set this way are not written again.
            if (c && c->clear.mode != ClearColorConfig::Mode::None)
                world.get_mut<Camera>(e)->clear = ClearColorConfig::none();
        }
        const platform::ClearColor* colour = world.resource<platform::ClearColor>();
        const ClearColorConfig clear = ClearColorConfig::custom(colour ? *colour : platform::ClearColor{});
        for (Entity e : title_sky_cameras(world)) {
            const RenderLayers* layers = world.get<RenderLayers>(e);
            if (!layers || layers->mask != RenderLayers::layer(kTitleSkyLayer).mask)
                world.commands().insert(e, RenderLayers::layer(kTitleSkyLayer));
            world.commands().insert(e, TitleSkyCamera{});
            const Camera* c = world.get<Camera>(e);
            if (c && !title_same_clear(c->clear, clear)) world.get_mut<Camera>(e)->clear = clear;
        }
        // Only the change from hidden to shown gets here, so the line is printed once per showing.
        if (!rt->shown) {
            world.resource_mut<TitleWorldRt>()->shown = true;
            title_shown_byte.store(1);
            title_say(stdout, "title world: shown behind the front end\n");
        }
        return;
    }
    if (!rt->shown) return;
    world.resource_mut<TitleWorldRt>()->shown = false;
    title_shown_byte.store(0);
    // Forgotten so that a later showing does not begin with the view this one ended on.
    world.resource_mut<TitleWorldRt>()->camera.reset();
    if (!travel) {
        title_cameras_back_to_level(world);
    }
    title_say(stdout, "title world: hidden\n");
}

void title_world_pose_system(World& world) {
    const TitleWorldRt* seen = world.resource<TitleWorldRt>();
    if (seen == nullptr || !seen->built) return;
    // An empty pose_applied equals no number, so the first pass after a build runs even at
    // animation frame 0. It then stores 0, and later passes return here until a step raises the
    // count to 1.
    if (seen->pose_applied == seen->animation_frame) return;
    TitleWorldRt& rt = *world.resource_mut<TitleWorldRt>();
    rt.pose_applied = rt.animation_frame;
    if (!rt.data) return;
    if (!rt.moby_list.empty()) {
        std::vector<std::shared_ptr<const MobyClassAnim>> classes;
        // One entry per actor slot, empty ones included, because the class_index set in
        // title_world_fill_moby_list is the slot number. Leaving out empty entries would shift the
        // later actors onto the wrong pose data.
        for (const TitleActorPose& p : rt.actor_poses) classes.push_back(p.data);
        SceneLighting lighting;
        lighting.lights = rt.data->level.mobys.lights ? &*rt.data->level.mobys.lights : nullptr;
        ScenePoseFrameBuilder poses;
        animate_scene_mobys(world, rt.actor_set, classes, rt.moby_list, nullptr, poses, lighting);
        return;
    }
    // With nothing to draw the posing call is skipped, so the spawned entities are hidden here;
    // otherwise they would stay visible in their last pose.
    for (const TitleClassSpawns& spawns : rt.spawned)
        for (Entity e : spawns.entities)
            if (platform::Visibility* v = world.get_mut<platform::Visibility>(e)) *v = platform::Visibility::Hidden;
}

void title_world_fill_moby_list(TitleWorldRt& rt) {
    rt.moby_list.clear();
    if (!rt.scene) return;
    const formats::CutScene& scene = *rt.scene;
    // The poses are grown and not cleared, so that a copy made for a chunk is used again on the
    // following steps.
    if (rt.actor_poses.size() < rt.actors.actors.size()) rt.actor_poses.resize(rt.actors.actors.size());
    for (const game::SpaceActorDraw& d : rt.scene_state.draws) {
        if (d.actor >= rt.actors.actors.size()) continue;
        const size_t k = static_cast<size_t>(d.actor);
        const gameplay::SpaceActor& a = qz::at(rt.actors.actors, k);
        TitleActorPose& entry = qz::at(rt.actor_poses, k);
        const formats::SceneChunk* chunk =
            d.chunk < scene.chunks.size() ? &qz::at(scene.chunks, static_cast<size_t>(d.chunk)) : nullptr;
        if (!a.anim || !chunk || k >= chunk->actors.size()) {
            // Without class data, a known chunk or a matching slot in that chunk, the entry is
            // emptied, which also drops a copy left from an earlier chunk.
            entry = {};
        } else if (!entry.data || entry.chunk != d.chunk) {
            // The scene's animation goes after the class's last sequence; a
            // class with no slot left below the snapshot number keeps none.
            entry = {};
            if (a.anim->sequences.size() < formats::kSnapshotSequence) {
                // Starts again from the class's own data and not from the previous copy, so the
                // animations of earlier chunks do not pile up and the shared class data stays
                // unchanged.
                auto copy = std::make_shared<formats::MobyBindPose>(*a.anim);
                // Read before the append, so the count is the index the new sequence will get: a
                // class with sequences 0 to 4 gives 5.
                const uint8_t sequence = game::narrow<uint8_t>(copy->sequences.size());
                copy->sequences.emplace_back(qz::at(chunk->actors, k).sequence);
                entry = {d.chunk, sequence, std::move(copy)};
            }
        }
        SceneActorState s;
        s.entry = k;
        s.class_index = k;
        s.position = {d.position[0].to_host(), d.position[1].to_host(), d.position[2].to_host()};
        s.heading = d.heading.to_host();
        s.glow_on = d.has_tint;
        s.glow_rgba = d.tint;
        s.sequence = entry.sequence;
        s.frame = d.key_a;
        rt.moby_list.push_back(s);
    }
}

void title_world_unload(World& world) {
    TitleWorldRt* rt = world.resource_mut<TitleWorldRt>();
    if (rt == nullptr) return;
    // Has to happen before the reset below, which clears the shown flag.
    if (rt->shown) {
        title_cameras_back_to_level(world);
    }
    if (rt->tfrag_lod) {
        release_tfrag_lod_assets(world, *rt->tfrag_lod);
        // Fetched again because the release was handed the whole world, so the earlier pointer is
        // not relied on.
        rt = world.resource_mut<TitleWorldRt>();
    }
    // What must survive is moved out, the rest is reset in one assignment, and the saved parts are
    // put back. A new field of TitleWorldRt is therefore cleared on unload unless it is carried
    // across here.
    std::shared_ptr<TitleWorldData> data = std::move(rt->data);
    const bool failed = rt->failed;
    std::filesystem::path folder = std::move(rt->folder);
    // Left in place, the handle could be destroyed by the reset, and its destructor would hold up
    // the unload until the read had ended.
    std::shared_ptr<TitleWorldLoader> loader = std::move(rt->loader);
    const bool started = rt->started;
    *rt = TitleWorldRt{};
    rt->data = std::move(data);
    rt->failed = failed;
    rt->folder = std::move(folder);
    // A load still running goes on: its handle stays so that it is joined.
    rt->loader = std::move(loader);
    rt->started = started;
    if (rt->data) {
        // The reset cleared both scene pointers, and the load system sets them only after a fresh
        // load, so they are linked to the kept data here.
        rt->scene = rt->data->scene;
        rt->scene_state.player.scene = rt->scene;
    }
    title_shown_byte.store(0);
}

void title_world_camera_system(World& world) {
    const TitleWorldRt* rt = world.resource<TitleWorldRt>();
    if (rt == nullptr || !rt->shown || !rt->camera) return;
    const std::optional<platform::Transform> want = scene_render::scene_camera_transform(*rt->camera);
    // When the title camera gives no usable transform, the cameras keep the view they have.
    if (!want) return;
    std::vector<Entity> cameras;
    world.each<const TitleLayerCamera, const platform::Transform>(
        [&](Entity e, const TitleLayerCamera&, const platform::Transform&) { cameras.push_back(e); });
    for (Entity e : cameras) {
        const platform::Transform* t = world.get<platform::Transform>(e);
        // Saved only once, before the first overwrite. Saving on each frame would replace the
        // level's view with the title's own.
        if (!world.has<TitleViewSaved>(e)) world.insert(e, TitleViewSaved{*t});
        // Looked up again because adding a component may move the entity's other components in
        // memory.
        t = world.get<platform::Transform>(e);
        if (t->translation != want->translation || t->rotation != want->rotation || t->scale != want->scale)
            *world.get_mut<platform::Transform>(e) = *want;
    }
}

void title_world_stars_step_system(World& world) {
    TitleWorldRt* rt = world.resource_bypass_change<TitleWorldRt>();
    if (rt == nullptr || !rt->stars || !rt->shown) return;
    step_star_sim(*rt->stars, rt->stars->seed);
}

void title_world_stars_upload_system(World& world) {
    TitleWorldRt* rt = world.resource_bypass_change<TitleWorldRt>();
    // Does not ask for shown, unlike the step system: while the world is hidden the field is
    // uploaded as the last step left it.
    if (rt == nullptr || !rt->stars) return;
    upload_star_sim(world, *rt->stars, 1);
}

void title_world_tfrag_modes_system(World& world) {
    TitleWorldRt* rt = world.resource_bypass_change<TitleWorldRt>();
    if (rt == nullptr || !rt->tfrag_lod || !rt->shown) return;
    std::vector<uint32_t> modes;
    std::vector<uint8_t> bytes;
    write_tfrag_modes(world, *rt->tfrag_lod, nullptr, modes, bytes);
}

void TitleWorldPlugin::build(platform::App& app) {
    app.insert_resource(TitleWorldRt{});
    app.add_system(level_schedule::LevelUnload, platform::make_system("title_world_unload", title_world_unload));
    app.add_system(platform::schedule::Update, platform::make_system("title_world_load_system", title_world_load_system));
    add_title_travel_system(app);
    // Runs before visibility spreads, so that the new camera layers count in the same frame.
    app.add_system(platform::schedule::PostUpdate,
                   platform::make_system("title_world_visibility_system", title_world_visibility_system)
                       .before(platform::visibility_set::Propagate));
    app.add_system(platform::schedule::PostUpdate,
                   platform::make_system("title_world_pose_system", title_world_pose_system)
                       .before(platform::visibility_set::Propagate));
    // The title view is written before the world camera is followed, so a camera that follows it
    // gets this frame's view and not the previous one.
    app.add_system(platform::schedule::PostUpdate,
                   platform::make_system(kTitleWorldCameraSystem, title_world_camera_system)
                       .before_if_present(kFollowWorldCameraSystem)
                       .before(platform::visibility_set::Propagate));
    // Comes after the title step so that the stars advance behind the scene frame they belong to.
    app.add_system(platform::schedule::FixedUpdate,
                   platform::make_system("title_world_stars_step_system", title_world_stars_step_system)
                       .after(kTitleTravelSystem));
    // The stars are culled against the sky camera once it has followed the
    // title view, before visibility spreads; the tfrag modes read the camera
    // the title view moved.
    app.add_system(platform::schedule::PostUpdate,
                   platform::make_system("title_world_stars_upload_system", title_world_stars_upload_system)
                       .after(kTitleWorldCameraSystem)
                       .after_if_present(kFollowWorldCameraSystem)
                       .before(platform::visibility_set::Propagate));
    app.add_system(platform::schedule::PostUpdate,
                   platform::make_system("title_world_tfrag_modes_system", title_world_tfrag_modes_system)
                       .after(kTitleWorldCameraSystem)
                       .after_if_present(OcclusionSet));
}

}  // namespace qz::engine
