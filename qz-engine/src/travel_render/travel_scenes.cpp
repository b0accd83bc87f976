/*
 * Starts and steps the space scenes on the running level. A start method loads its scene, runs a
 * game-side starter inside a services context built for that one call, and fills travel.space,
 * which the later steps read and advance. Each step's frame then goes through
 * apply_travel_step_output, which spreads it over the play view, the follow camera, the fade and
 * the audio. The flight keeps its own start and step pair, because it takes several scene variants
 * and also feeds the flight render. Without a Play resource the starts change nothing.
 */
#include "qz-engine/src/travel_render/travel_scenes.hpp"

#include <optional>
#include <vector>

#include "core/src/checked.hpp"
#include "qz-engine/src/data_source.hpp"
#include "qz-engine/src/start_level.hpp"
#include "qz-engine/src/travel_render/travel_fly_away.hpp"
#include "qz-game/src/moby_update/moby_table_build.hpp"
#include "qz-game/src/travel/ship/ship.hpp"
#include "qz-game/src/travel/space/space_scenes.hpp"
#include "qz-game/src/travel/space/space_starters.hpp"
#include "qz-game/src/travel/space/space_step.hpp"

namespace qz::engine::travel_render {

using namespace qz::platform;
namespace fs = std::filesystem;

namespace {

// The services context over the running level, as the gameplay bridge
// builds it, with the level's collision world when it has one; `body` runs
// with it.
template <class F>
auto scenes_with_context(gameplay::Play& play, F&& body) {
    // A level without class templates gets an empty table, so the provider has a table to work on.
    // The provider and the context are locals, so the body must not keep a reference to either
    // after it returns.
    const game::TemplateClassProvider classes(play.class_templates ? play.class_templates
                                                                   : std::make_shared<const game::ClassTemplateTable>());
    game::ServicesContext ctx = game::services_context_new(play.game.tick.mobys, play.game.tick.hero,
                                                           play.game.tick.seed, classes, play.game.game,
                                                           play.game.tick.frame);
    // A borrowed pointer, null when the level has no collision world; the play state keeps the
    // ownership.
    ctx.collision_world = play.collision.get();
    return body(ctx);
}

// Drops the scene's companion number and passes a missing scene on as none, which lets a starter
// run and decide without one.
std::optional<game::SharedScene> scenes_shared(const std::optional<std::pair<SharedSpaceScene, uint64_t>>& s) {
    if (!s) return std::nullopt;
    return s->first;
}

game::CameraAxis scenes_flushed(const game::CameraAxis& a) {
    game::CameraAxis out = a;
    for (formats::Ps2Float& f : out) f = travel_flush_denormal(f);
    return out;
}

}  // namespace

// Only the sign bit survives when the exponent is zero: 0x80000001 becomes 0x80000000 and
// 0x00000001 becomes 0, while 0x00800000, with exponent 1, passes unchanged.
formats::Ps2Float travel_flush_denormal(formats::Ps2Float f) {
    return f.exponent() == 0 ? formats::Ps2Float::from_bits(f.bits & 0x80000000u) : f;
}

void apply_travel_step_output(TravelState& travel, gameplay::Play& play, const game::SpaceTravelFrame& output,
                              gameplay::PlayView& view, const fs::path& data_dir, FlightRequests& flight) {
    constexpr uint8_t kNoCamera = 2;
    // A cut value of 2 means the step names no camera. In the fly-away the tag is then cleared to
    // 2; in the other kinds the scene camera and its tag stay as the last step left them. The
    // follow camera is not touched here in either case.
    if (output.camera.cut == kNoCamera) {
        if (travel.space.kind == game::space_kind::kFlyAway) view.scene_camera_tag = kNoCamera;
    } else {
        // The view takes the camera as the step gave it; only the follow camera's copy below has
        // its denormals flushed.
        view.scene_camera = output.camera;
        view.scene_camera_tag = output.camera.cut;
        game::CameraOutput& follow = play.game.tick.camera.view;
        follow.eye = scenes_flushed(output.camera.position);
        // The follow camera's rows are forward, side and up in this order, each with a zero fourth
        // component.
        const game::CameraAxis axes[3] = {output.camera.forward, output.camera.side, output.camera.up};
        for (size_t r = 0; r < 3; ++r) {
            const game::CameraAxis flushed = scenes_flushed(qz::at(axes, r));
            formats::Ps2Vec& row = qz::at(follow.rows, r);
            row = formats::Ps2Vec{qz::at(flushed, 0), qz::at(flushed, 1), qz::at(flushed, 2), formats::Ps2Float{}};
        }
    }
    play.game.game.fade_level = formats::Ps2Float::from_host(output.fade);
    view.game_tick_allowed = output.echo;
    view.scene_active = travel.hiding ? 1 : 0;
    view.space_actor_poses = output.actor_poses;
    run_travel_commands(output.requests, data_dir, flight);
    travel.key_frames = output.actor_draws;
    travel.hud_claimed = true;
    // The stamp rises by one with each applied step, even when the poses are equal to the last
    // ones, so a reader can tell a new set by comparing stamps.
    travel.actors.pose_stamp = game::strict_add(travel.actors.pose_stamp, uint64_t{1});
}

fs::path TravelScenesPlay::data_dir() const { return data_dir_.empty() ? data_root() : data_dir_; }

// The starter runs even when no scene was loaded, and it chooses between the fly-away and the
// revisit landing. True means a revisit; false covers both the fly-away and a missing Play, so a
// caller cannot tell these two apart by the result.
bool TravelScenesPlay::ship_travel_start(World& w, TravelState& travel, int32_t level) {
    auto* play = w.resource_mut<gameplay::Play>();
    if (!play) return false;
    const uint64_t n = landing_scene_number(*play);
    const auto scene = load_space_scene(data_dir(), n);
    const bool revisit = scenes_with_context(*play, [&](game::ServicesContext& ctx) {
        return game::start_fly_away_or_revisit(travel.space, ctx, level, scenes_shared(scene), n);
    });
    // After a fly-away the scene recorded in the travel state is left as it was.
    if (revisit && scene) set_travel_scene(travel, scene->first, n);
    return revisit;
}

bool TravelScenesPlay::landing_start(World& w, TravelState& travel) {
    auto* play = w.resource_mut<gameplay::Play>();
    if (!play) return false;
    const uint64_t n = landing_scene_number(*play);
    const auto scene = load_space_scene(data_dir(), n);
    const bool landing = scenes_with_context(*play, [&](game::ServicesContext& ctx) {
        return game::start_landing_from_scene(travel.space, ctx, scenes_shared(scene), n, false);
    });
    if (landing && scene) set_travel_scene(travel, scene->first, n);
    return landing;
}

// The scene is a must here, unlike in the landing: when it does not load, the method returns
// before the game side or the travel state has changed.
bool TravelScenesPlay::take_off_start(World& w, TravelState& travel, uint64_t n) {
    auto* play = w.resource_mut<gameplay::Play>();
    if (!play) return false;
    const auto scene = load_space_scene(data_dir(), n);
    if (!scene) return false;
    // The starter has no step frame to carry its requests, so they are collected here and run once
    // the context is gone.
    std::vector<game::SpaceRequest> requests;
    scenes_with_context(*play, [&](game::ServicesContext& ctx) {
        game::start_take_off(travel.space, ctx, scene->first, n, requests);
    });
    run_travel_commands(requests, data_dir(), *flight_);
    set_travel_scene(travel, scene->first, n);
    return true;
}

DemoSceneFrame demo_scene_frame_of(bool gold) {
    using formats::Ps2Float;
    if (gold)
        return {{Ps2Float::from_host(0.0f), Ps2Float::from_host(6.0f), Ps2Float::from_host(0.0f)},
                Ps2Float::from_host(-1.5707964f)};
    return {{Ps2Float::from_host(4.0f), Ps2Float::from_host(0.0f), Ps2Float::from_host(0.0f)},
            Ps2Float::from_host(3.1415927f)};
}

// Every refusal comes before the starter runs, so a false result leaves the travel state as it
// was. With 10 records in the table, moby 9 is the last one accepted.
bool TravelScenesPlay::demo_scene_start(World& w, TravelState& travel, int32_t n, uint64_t moby, bool gold) {
    auto* play = w.resource_mut<gameplay::Play>();
    if (!play) return false;
    const auto scene = load_demo_scene(data_dir(), n);
    if (!scene) return false;
    // A vendor that is not in the table has no frame to place the demo in.
    if (moby >= play->game.tick.mobys.records.size()) return false;
    const uint64_t value = game::narrow<uint64_t>(n);
    const DemoSceneFrame at = demo_scene_frame_of(gold);
    // The placement is worked out from the vendor's record in the same context that starts the
    // demo, so both see the same table.
    scenes_with_context(*play, [&](game::ServicesContext& ctx) {
        const game::DemoPlacement placement = game::weapon_demo_placement(ctx, moby, at.offset, at.yaw);
        game::start_weapon_demo(travel.space, ctx, *scene, value, placement, kDemoSceneAudio);
    });
    set_travel_scene(travel, *scene, value);
    return true;
}

game::SpaceTravelFrame TravelScenesPlay::space_step(World& w, TravelState& travel, uint8_t tick_ran) {
    auto* play = w.resource_mut<gameplay::Play>();
    auto* view = w.resource_mut<gameplay::PlayView>();
    if (!play || !view) return {};
    game::GameSceneActorManips manips;
    game::GameShipShadows shadows;
    game::SpaceScenes steps(manips, shadows);
    const uint32_t pad = play->game.tick.pad.pressed;
    // Noted before the step because the step may change the kind. On the step that leaves the
    // fly-away, its camera is still moved once more, while apply_travel_step_output already sees
    // the new kind.
    const uint32_t noted_kind = travel.space.kind;
    const game::SpaceTravelFrame frame = scenes_with_context(*play, [&](game::ServicesContext& ctx) {
        return game::space_travel_step(travel.space, ctx, pad, tick_ran, steps);
    });
    // The fly-away's camera follows its step, before the step's output is
    // applied (a camera the output names during the fade wins).
    if (noted_kind == game::space_kind::kFlyAway && tick_ran != 0 && play->collision)
        travel_fly_away_camera(*play, *play->collision);
    apply_travel_step_output(travel, *play, frame, *view, data_dir(), *flight_);
    return frame;
}

game::SceneClassTable flight_scene_classes(const FlightShipClasses& ships, const game::GameState& game) {
    game::SceneClassTable out;
    for (const auto& [id, ship] : ships) {
        game::SceneClassEntry entry;
        entry.anim = ship.pose;
        const uint16_t c = game::narrow<uint16_t>(id);
        // A class without an entry in the level keeps the default joint lists of a new entry.
        if (const auto lists = game.class_joints.find(c); lists != game.class_joints.end()) entry.joint_lists = lists->second;
        uint32_t bits = 0;
        // The scale is put together from bytes 36 to 39, lowest first, which does not depend on
        // the host's byte order: 00 00 80 3f gives 0x3f800000, which is 1.0.
        for (size_t k = 0; k < 4; ++k) bits |= uint32_t{qz::at(ship.cls.header, kFlightClassScaleByte + k)} << (8 * k);
        entry.scale = formats::Ps2Float::from_bits(bits);
        out.insert_or_assign(c, std::move(entry));
    }
    return out;
}

// The mode is written in every case. With state 2 the rest keeps its last values, so readers must
// check the mode first; with state 0 the planet and the field of view are updated but the ship is
// not.
void flight_view_apply(FlightRender& flight, const game::FlightView& view) {
    flight.mode = view.state;
    if (view.state == kFlightNoView) return;
    if ((view.state & 1u) != 0) {
        flight.ship_class = game::wrapping_cast<uint16_t>(view.ship_class);
        // The matrix is stored flat by rows: row 2, column 3 lands in element 11.
        for (size_t r = 0; r < 4; ++r)
            for (size_t c = 0; c < 4; ++c)
                qz::at(flight.ship_matrix, 4 * r + c) = qz::at(view.ship_joint, r)[static_cast<int>(c)].to_host();
    }
    flight.planet_prim_present = view.planet_shown != 0;
    flight.planet_prim = view.planet_corners;
    flight.camera_fov = view.fov_tangent;
}

void TravelScenesPlay::flight_start(World& w, TravelState& travel, const TravelTransition& transition) {
    auto* play = w.resource_mut<gameplay::Play>();
    if (!play) return;
    // A player with its own folder reads the transition table from there, so the variants come
    // from the same folder as the ship classes below.
    const FlightSceneVariants variants = data_dir_.empty()
                                             ? flight_scene_variants()
                                             : flight_scene_variants_of(read_transition_table(data_dir_).get());
    const FlightShipClasses ships = load_flight_ship_classes(data_dir(), start_level_from_env());
    game::SceneClassTable classes = flight_scene_classes(ships, play->game.game);
    std::vector<std::optional<game::SharedScene>> scenes(variants.begin(), variants.end());
    std::vector<game::SpaceRequest> requests;
    scenes_with_context(*play, [&](game::ServicesContext& ctx) {
        return game::start_flight(travel.space, ctx, std::move(scenes), transition.story_flight,
                                  game::narrow<uint32_t>(transition.destination), std::move(classes), requests);
    });
    run_travel_commands(requests, data_dir(), *flight_);
    // The flight starts even without a flight render. When there is one, it becomes active with no
    // view, so values left from an earlier flight are not taken for a view before the first step.
    if (FlightRender* flight = w.resource_mut<FlightRender>()) {
        flight->active = 1;
        flight->mode = kFlightNoView;
    }
}

game::SpaceTravelFrame TravelScenesPlay::flight_step(World& w, TravelState& travel) {
    auto* play = w.resource_mut<gameplay::Play>();
    auto* view = w.resource_mut<gameplay::PlayView>();
    if (!play || !view) {
        // Reports the flight as over instead of returning an empty frame, so a caller waiting for
        // that outcome is not held up when a resource is missing.
        game::SpaceTravelFrame over;
        over.outcome = game::space_outcome::kFlightOver;
        return over;
    }
    game::GameSceneActorManips manips;
    game::GameShipShadows shadows;
    game::SpaceScenes steps(manips, shadows);
    // The game side's arrival byte is the load's answer: once the
    // destination is loaded the next scene is the arrival.
    travel.space.arrival = travel.space_loaded;
    game::SpaceTravelFrame frame = scenes_with_context(*play, [&](game::ServicesContext& ctx) {
        return game::space_travel_step(travel.space, ctx, 0, 0, steps);
    });
    // The step can move on to another scene by itself, so the travel state's scene and number are
    // copied back after each one.
    travel.scene = travel.space.scene;
    travel.scene_id = travel.space.scene_value;
    apply_travel_step_output(travel, *play, frame, *view, data_dir(), *flight_);
    if (FlightRender* flight = w.resource_mut<FlightRender>()) {
        // The view goes in first and the end of the flight second; the other way round, the last
        // view's mode would overwrite the no-view mode.
        flight_view_apply(*flight, frame.flight);
        if (frame.outcome == game::space_outcome::kFlightOver) {
            flight->active = 0;
            flight->mode = kFlightNoView;
        }
    }
    return frame;
}

}  // namespace qz::engine::travel_render
