#include "qz-engine/src/travel_render/travel_scenes.hpp"

#include <optional>
#include <vector>

#include "core/src/checked.hpp"
#include "qz-engine/src/data_source.hpp"
#include "qz-game/src/moby_runtime/moby_table_build.hpp"
#include "qz-game/src/travel/ship/ship.hpp"
#include "qz-game/src/travel/space/space_scenes.hpp"
#include "qz-game/src/travel/space/space_starters.hpp"
#include "qz-game/src/travel/space/space_step.hpp"

namespace qz::engine::travel_render {

using namespace qz::platform;
namespace fs = std::filesystem;

namespace {

// The services context over the running level, as the gameplay bridge
// builds it; `body` runs with it.
template <class F>
auto scenes_with_context(gameplay::Play& play, F&& body) {
    const game::TemplateClassProvider classes(play.class_templates ? play.class_templates
                                                                   : std::make_shared<const game::ClassTemplateTable>());
    game::ServicesContext ctx = game::services_context_new(play.game.tick.mobys, play.game.tick.hero,
                                                           play.game.tick.seed, classes, play.game.game,
                                                           play.game.tick.frame);
    return body(ctx);
}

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

formats::Ps2Float travel_flush_denormal(formats::Ps2Float f) {
    return f.exponent() == 0 ? formats::Ps2Float::from_bits(f.bits & 0x80000000u) : f;
}

void apply_travel_step_output(TravelState& travel, gameplay::Play& play, const game::SpaceTravelFrame& output,
                              gameplay::PlayView& view, const fs::path& data_dir, FlightRequests& flight) {
    constexpr uint8_t kNoCamera = 2;
    if (output.camera.cut == kNoCamera) {
        if (travel.space.kind == game::space_kind::kFlyAway) view.scene_camera_tag = kNoCamera;
    } else {
        view.scene_camera = output.camera;
        view.scene_camera_tag = output.camera.cut;
        game::CameraOutput& follow = play.game.tick.camera.view;
        follow.eye = scenes_flushed(output.camera.position);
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
    run_travel_commands(output.requests, data_dir, flight);
    travel.hud_claimed = true;
}

fs::path TravelScenesPlay::data_dir() const { return data_dir_.empty() ? data_root() : data_dir_; }

bool TravelScenesPlay::ship_travel_start(World& w, TravelState& travel, int32_t level) {
    auto* play = w.resource_mut<gameplay::Play>();
    if (!play) return false;
    const uint64_t n = landing_scene_number(*play);
    const auto scene = load_space_scene(data_dir(), n);
    const bool revisit = scenes_with_context(*play, [&](game::ServicesContext& ctx) {
        return game::start_fly_away_or_revisit(travel.space, ctx, level, scenes_shared(scene), n);
    });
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

bool TravelScenesPlay::take_off_start(World& w, TravelState& travel, uint64_t n) {
    auto* play = w.resource_mut<gameplay::Play>();
    if (!play) return false;
    const auto scene = load_space_scene(data_dir(), n);
    if (!scene) return false;
    std::vector<game::SpaceRequest> requests;
    scenes_with_context(*play, [&](game::ServicesContext& ctx) {
        game::start_take_off(travel.space, ctx, scene->first, n, requests);
    });
    run_travel_commands(requests, data_dir(), *flight_);
    set_travel_scene(travel, scene->first, n);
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
    const game::SpaceTravelFrame frame = scenes_with_context(*play, [&](game::ServicesContext& ctx) {
        return game::space_travel_step(travel.space, ctx, pad, tick_ran, steps);
    });
    apply_travel_step_output(travel, *play, frame, *view, data_dir(), *flight_);
    return frame;
}

game::SpaceTravelFrame TravelScenesPlay::flight_step(World&, TravelState&) {
    game::SpaceTravelFrame frame;
    frame.outcome = game::space_outcome::kFlightOver;
    return frame;
}

}  // namespace qz::engine::travel_render
