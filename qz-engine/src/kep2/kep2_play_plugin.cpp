/*
 * Runs the hero's play mode on the fixed tick. Once the front end has finished, or if there is
 * none, a tick without a play state looks up the hero in the level and creates that state; later
 * ticks choose a pad frame, step the state, write the hero into the renderer's records and publish
 * a new camera view. Tab switches between play and fly camera, but the state keeps ticking in
 * both. The plug-in's build reads the environment switches and inserts the resources without which
 * the tick does nothing.
 */
#include "qz-engine/src/kep2/kep2_play_plugin.hpp"

#include <bit>
#include <cstdio>

#include <SDL2/SDL_scancode.h>

#include <fmt/format.h>

#include "core/src/fatal.hpp"
#include "platform/src/input.hpp"
#include "qz-engine/src/gameplay/engine_feedback.hpp"
#include "qz-engine/src/gameplay/pad_script.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/sequence_sets.hpp"
#include "qz-engine/src/input_map/input_map.hpp"
#include "qz-engine/src/kep2/front_end_plugin.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/moby_anim/moby_anim.hpp"
#include "qz-engine/src/moby_render/moby_level.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/view/fly_camera.hpp"

namespace qz::engine::kep2 {

using namespace qz::platform;

namespace {

// The first instance of class 0 and the first class record of class 0.
std::optional<uint64_t> kep2_hero_instance_index(const LevelData& level) {
    // The index is returned rather than the record, because it also addresses the spawn records,
    // the renderer's instance and the animation links. With class ids 5, 0, 0 the result is 1.
    for (uint64_t i = 0; i < level.moby_instances.size(); ++i)
        if (level.moby_instances[i].i32(moby_instance::kClassId) == 0) return i;
    return std::nullopt;
}

std::optional<uint64_t> kep2_hero_class_index(const LevelData& level) {
    // Counts positions in the class list, which is the index that class_data uses too; it is not a
    // class id.
    uint64_t k = 0;
    for (const formats::LevelMobyClass& c : level.mobys.classes) {
        if (c.class_id == 0) return k;
        ++k;
    }
    return std::nullopt;
}

// The hero class's animation record: none while the level's class data
// are not read (or the class has none).
const formats::MobyBindPose* kep2_class_record(const LevelData& level, uint64_t class_index) {
    // An index outside the class list is fatal, but a class_data list that is still shorter is
    // not: with 40 classes and 10 entries read, index 12 gives null and play goes on without a
    // record.
    if (class_index >= level.mobys.classes.size())
        fatal("kep2: hero class index {} outside the level's {} classes", class_index, level.mobys.classes.size());
    return class_index < level.class_data.size() ? level.class_data[class_index].get() : nullptr;
}

Kep2HeroSequences kep2_hero_sequences(const formats::MobyBindPose* record) {
    // The record pointer is kept beside the set, so the tick can tell when the set was made from
    // another record. A null record gives an empty set.
    return {record, record ? gameplay::sequence_set_of(*record) : game::HeroSequenceSet{}};
}

gameplay::PlayView kep2_play_view(const game2::Kep2Camera& camera) {
    gameplay::PlayView view;
    view.view = game2::kep2_camera_view(camera);
    return view;
}

void kep2_play_start(World& w, const LevelData& level) {
    const std::optional<uint64_t> instance = kep2_hero_instance_index(level);
    if (!instance) {
        std::fflush(stdout);
        std::fputs("kep2: no class-0 instance on this level: no Brannik, no game tick\n", stderr);
        return;
    }
    const std::optional<uint64_t> class_index = kep2_hero_class_index(level);
    if (!class_index) return;
    const formats::MobyInstanceRecord& rec = level.moby_instances[*instance];
    game2::Kep2PlayPlacement placement;
    // The record holds floats as raw 32-bit words at offsets 0, 4 and 8, so the bits are
    // reinterpreted, not converted: 0x3F800000 becomes 1.0.
    for (size_t i = 0; i < 3; ++i)
        placement.position[i] = std::bit_cast<float>(rec.u32(moby_instance::kPosition + 4 * i));
    // Offset 8 is the third of the rotation floats, the turn about the third axis.
    placement.yaw = std::bit_cast<float>(rec.u32(moby_instance::kRotation + 8));
    // Without a spawn record at this index the placement keeps its default scale.
    if (*instance < level.spawn_records.size() && level.spawn_records[*instance])
        placement.scale = level.spawn_records[*instance]->scale;
    placement.class_index = *class_index;
    placement.instance_index = *instance;
    std::shared_ptr<const game::CollisionWorld> collision;
    // Stays null on a level without collision. The play state is still created, but kep2_tick
    // returns before stepping it.
    if (level.collision)
        collision = std::make_shared<const game::CollisionWorld>(game::CollisionWorld{*level.collision});
    std::fputs(fmt::format("{}\n", game2::kep2_start_line(placement.position, placement.yaw)).c_str(), stdout);
    std::fflush(stdout);
    const formats::MobyBindPose* record = kep2_class_record(level, *class_index);
    placement.trace = env_counts_as("QZ_PLAY_TRACE", "1");
    game2::Kep2PlayState state = game2::kep2_play_state_new(placement, std::move(collision), record);
    Commands& commands = w.commands();
    // The view is taken from the state's camera here because the state is moved away two lines
    // down.
    commands.insert_resource(kep2_play_view(state.camera));
    commands.insert_resource(kep2_hero_sequences(record));
    commands.insert_resource(std::move(state));
}

// This tick's pad frame: the script's, the real pad's in Play, else neutral.
game::PadFrame kep2_tick_frame(const World& w, uint64_t tick) {
    const Kep2PadScript& script = w.res<Kep2PadScript>();
    // A script takes precedence over the camera mode, so it keeps driving the hero even while the
    // fly camera is on.
    if (script.steps) return gameplay::play_script_pad(*script.steps, tick);
    if (w.res<Kep2CameraMode>().mode == Kep2CameraMode::Play) return w.res<game::PadFrame>();
    return game::PadFrame{};
}

// The hero's position, rows and scale into his instance record, and his
// animation into his slot's animation entry when he has one.
void kep2_hand_over(World& w, const game2::Kep2PlayState& s) {
    MobyOcclusion* occlusion = w.resource_mut<MobyOcclusion>();
    if (!occlusion) return;
    const game2::Kep2Vec3& p = s.hero.position;
    const std::array<float, 3> position = {game2::kep2_handover_float(p[0]), game2::kep2_handover_float(p[1]),
                                           game2::kep2_handover_float(p[2])};
    const game2::Kep2Rows& rows = s.hero.rows;
    std::array<float, 9> rotation{};
    // Flattens the three rows in order, so element 2 of row 1 lands at 1 * 3 + 2 = 5.
    auto row = rotation.begin();
    for (const game2::Kep2Vec3& r : rows)
        for (const float v : r) *row++ = game2::kep2_handover_float(v);
    occlusion->write_moby_instance(s.hero_instance_index, position, rotation,
                                   game2::kep2_handover_float(s.hero_scale), nullptr, 0);
    const uint64_t instance = s.hero_instance_index;
    // An instance without an animation link has had its position, rows and scale written by now;
    // only the pose is skipped.
    if (instance >= occlusion->anim_links.size() || !occlusion->anim_links[instance]) return;
    MobyAnim* anim = w.resource_mut<MobyAnim>();
    if (!anim) return;
    const uint64_t entry = *occlusion->anim_links[instance];
    if (entry >= anim->instances.size()) return;
    const std::optional<formats::MobyFrame>& pose = s.hero_anim.blend_snapshot;
    store_joint_pose_if_changed(*anim, entry, game::hero_anim_core(s.hero_anim), pose ? &*pose : nullptr, {});
    // Grown before indexing, and never shrunk here, so existing entries survive. `entry` was
    // checked against the instance count, which makes it valid once the two lists are level.
    if (anim->entry_data.size() < anim->instances.size()) anim->entry_data.resize(anim->instances.size());
    anim->entry_data[entry].hero = 1;
    anim->entry_data[entry].pose = pose;
}

}  // namespace

const char* kep2_camera_mode_name(Kep2CameraMode::Mode mode) { return mode == Kep2CameraMode::Fly ? "Fly" : "Play"; }

std::variant<Kep2PadScript, std::string> kep2_pad_script_from_env() {
    const std::optional<std::string> text = env_raw("QZ_PLAY_SCRIPT");
    // Leaves `steps` without a value, which hands control to the real pad. An empty list is
    // different: kep2_tick_frame tests for a value, not for steps, so it still counts as a script
    // and shuts the pad out.
    if (!text || trim_ws(*text).empty()) return Kep2PadScript{};
    auto parsed = gameplay::parse_pad_script(*text);
    if (auto* error = std::get_if<std::string>(&parsed)) return fmt::format("QZ_PLAY_SCRIPT: {}", *error);
    return Kep2PadScript{std::move(std::get<std::vector<gameplay::PadScriptStep>>(parsed))};
}

void kep2_camera_toggle_system(World& w) {
    const Keyboard* kb = w.resource<Keyboard>();
    // Reacts to the press alone, so holding Tab flips the mode once.
    if (!kb || !kb->keys.was_just_pressed(SDL_SCANCODE_TAB)) return;
    Kep2CameraMode* mode = w.resource_mut<Kep2CameraMode>();
    if (!mode) return;
    mode->mode = mode->mode == Kep2CameraMode::Fly ? Kep2CameraMode::Play : Kep2CameraMode::Fly;
    w.insert_resource(GameCameraActive{mode->mode == Kep2CameraMode::Play});
    std::fputs(fmt::format("kep2: camera: {}\n", kep2_camera_mode_name(mode->mode)).c_str(), stdout);
    std::fflush(stdout);
}

void kep2_tick(World& w) {
    // Without the level, the pad, the script or the mode the tick does not run.
    const LevelData* level = w.resource<LevelData>();
    if (!level || !w.has_resource<game::PadFrame>() || !w.has_resource<Kep2PadScript>() ||
        !w.has_resource<Kep2CameraMode>())
        return;
    // The front end's resource outlives its teardown with `finished` at 1, so this check keeps
    // passing for the rest of the run.
    if (const Kep2FrontEnd* fe = w.resource<Kep2FrontEnd>(); fe && fe->finished != 1) return;
    const game2::Kep2PlayState* before = w.resource<game2::Kep2PlayState>();
    if (!before) {
        kep2_play_start(w, *level);
        return;
    }
    const formats::MobyBindPose* record = kep2_class_record(*level, before->hero_class_index);
    // The class data may arrive after play has started. The record then changes from null to a
    // pointer, and the sequences are rebuilt on that tick alone.
    if (const Kep2HeroSequences* known = w.resource<Kep2HeroSequences>(); !known || known->record != record)
        w.insert_resource(kep2_hero_sequences(record));
    // Taken after the possible insert above, so it refers to the current set.
    const Kep2HeroSequences& sequences = w.res<Kep2HeroSequences>();
    game2::Kep2PlayState& s = *w.resource_mut<game2::Kep2PlayState>();
    if (!s.collision) return;
    // The script is looked up by the play state's own tick, so time spent in the front end does
    // not use up its steps.
    const game::PadFrame frame = kep2_tick_frame(w, s.tick);
    const Kep2HeroStepSlot* slot = w.resource<Kep2HeroStepSlot>();
    game2::Kep2HeroOwnStep own;
    // `own` stands in when the slot or its step is missing. It is made anew on each tick, so
    // nothing stored in it carries over.
    game2::Kep2HeroStep& step = slot && slot->step ? *slot->step : own;
    const game2::Kep2TickOutcome out = game2::kep2_play_tick(s, frame, sequences.set, step);
    if (out.trace) {
        std::fputs(fmt::format("{}\n", *out.trace).c_str(), stdout);
        std::fflush(stdout);
    }
    kep2_hand_over(w, s);
    // Published in Fly mode as well; GameCameraActive tells whether the game camera is in use.
    w.commands().insert_resource(kep2_play_view(s.camera));
}

void Kep2PlayPlugin::build(App& app) {
    if (env_counts_as("QZ_PLAY", "0")) return;
    const bool fly_first = env_counts_as("QZ_PLAY_FLY", "1");
    auto script = kep2_pad_script_from_env();
    if (auto* error = std::get_if<std::string>(&script)) {
        std::fflush(stdout);
        // Must not return, since the std::get below expects the script and not the error text.
        fatal_line(*error);
    }
    std::fputs(fmt::format("{}\n", gameplay::kPlayControlsHelp).c_str(), stdout);
    std::fflush(stdout);
    const Kep2CameraMode mode{fly_first ? Kep2CameraMode::Fly : Kep2CameraMode::Play};
    app.insert_resource(mode);
    app.insert_resource(std::get<Kep2PadScript>(std::move(script)));
    app.insert_resource(GameCameraActive{mode.mode == Kep2CameraMode::Play});
    // A neutral frame from the start, because kep2_tick does not run while this resource is
    // absent.
    app.insert_resource(game::PadFrame{});
    app.insert_resource(Kep2HeroStepSlot{});
    app.add_system(schedule::PreUpdate, make_system(input_map::kInputMapSystem, input_map::input_map_system)
                                            .after(system_name::Input));
    // Ordered after the input system, so a Tab press is judged on this frame's key state.
    app.add_system(schedule::PreUpdate,
                   make_system("kep2_camera_toggle_system", kep2_camera_toggle_system).after(system_name::Input));
    app.add_system(schedule::FixedUpdate, make_system("kep2_tick", kep2_tick));
    // Placed after the fixed ticks, so the camera follows the view left by the last of them.
    app.add_system(schedule::AfterFixedMainLoop,
                   make_system(gameplay::kGameCameraSyncSystem, gameplay::game_camera_sync));
}

}  // namespace qz::engine::kep2
