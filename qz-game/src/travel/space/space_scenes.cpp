/*
 * Steps the scene kinds and hands the fly-away and flight calls on to their own functions. The
 * weapon demo is played here: each tick it moves the fade, loads the next chunk when due, makes
 * the camera and places the cast around the demo placement. At its end it removes the cast and the
 * prop, reports the outcome and sets the mode to idle.
 */
#include "qz-game/src/travel/space/space_scenes.hpp"

#include <optional>
#include <vector>

#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/travel/space/flight.hpp"
#include "qz-game/src/travel/space/space_actors.hpp"

namespace qz::game {

namespace {

// A full fade takes about ten steps of 0.1, which fits in the window before the end tick; clearing
// it takes eight steps of 0.125.
constexpr Ps2Float kDemoFadeIn = Ps2Float::from_host(0.1f);
constexpr Ps2Float kDemoFadeOut = Ps2Float::from_host(0.125f);

// The manipulators for the hero's actors (class 0).
struct DemoHeroActorManips final : SpaceActorWork {
    SceneActorManips& manips;
    explicit DemoHeroActorManips(SceneActorManips& m) : manips(m) {}
    void actor_placed(SpaceTravel& travel, ServicesContext& ctx, uint64_t actor, uint64_t moby) override {
        if (qz::at(travel.actor_slots, actor).class_id != 0) return;
        const std::vector<std::pair<uint64_t, uint64_t>> pairs = space_actor_pairs(travel);
        manips.apply(ctx, moby, pairs);
    }
};

}  // namespace

void GameSceneActorManips::apply(ServicesContext& ctx, uint64_t moby,
                                 std::span<const std::pair<uint64_t, uint64_t>> pairs) {
    std::vector<std::optional<uint64_t>> actors;
    actors.reserve(pairs.size());
    // Actors without a moby stay as empty entries, so a position in the list still names the same
    // actor.
    for (const auto& [state, slot] : pairs)
        actors.push_back(state == actor_slot::kSpawned ? std::optional<uint64_t>(slot) : std::nullopt);
    scene_actor_manips_apply(ctx, moby, actors);
}

void GameSceneActorManips::pulse(ServicesContext& ctx, uint64_t moby, const formats::MobyBindPose* cls) {
    scene_actor_pulse(ctx, moby, cls);
}

void weapon_demo_step(SpaceTravel& travel, ServicesContext& ctx, SpaceTravelFrame& frame, SceneActorManips& manips) {
    // The placement flag is cleared when the demo ends, so later calls stop here until it is set
    // again.
    if (!travel.scene || !*travel.scene || travel.demo_placement_present == 0) return;
    const formats::CutScene& scene = **travel.scene;
    travel.elapsed = strict_add(travel.elapsed, int16_t{1});
    travel.tick = strict_add(travel.tick, 1);
    travel.chunk_frame = strict_add(travel.chunk_frame, 1);
    // The first chunk's end tick ends the whole demo, whichever chunk is playing.
    const int32_t end = qz::at(scene.chunks, 0).end_tick;

    // With an end tick of 100, the fade rises from tick 89 on and falls towards 0 before that.
    if (travel.tick > end - 12) {
        travel.fade = travel.fade + kDemoFadeIn;
        if (travel.fade > ps2::kOne) travel.fade = ps2::kOne;
    } else {
        travel.fade = travel.fade - kDemoFadeOut;
        if (travel.fade < ps2::kZero) travel.fade = ps2::kZero;
    }

    if (travel.tick < end) {
        // Loading comes before the camera and the placement because both index the chunk by its
        // frame.
        if (travel.chunk_frame >= kSpaceChunkFrames) load_space_chunk(travel, ctx, strict_add(travel.chunk, uint64_t{1}));
        const SpacePlacement at = space_placement(travel, ctx, true);
        DemoHeroActorManips work(manips);
        // Without a camera key for this frame the cast isn't placed either, and no draw records
        // are made.
        if (space_camera_from_key(travel, ctx, at, false, false, frame)) place_space_actors(travel, ctx, at, &work, frame);
        return;
    }
    travel.fade = ps2::kZero;
    remove_space_actors(travel, ctx);
    if (travel.hero_prop_present != 0) {
        travel.hero_prop_present = 0;
        despawn_moby(ctx, travel.hero_prop);
    }
    travel.actor_draws.clear();
    travel.camera.cut = 2;
    frame.camera.cut = 2;
    travel.demo_placement_present = 0;
    frame.outcome = space_outcome::kWeaponDemoEnded;
    travel.mode = space_mode::kIdle;
}

void SpaceScenes::scene_step(SpaceTravel& travel, ServicesContext& ctx, uint32_t pad, SpaceTravelFrame& frame) {
    if (travel.kind == space_kind::kWeaponDemo) weapon_demo_step(travel, ctx, frame, manips_);
    if (travel.kind == space_kind::kTakeOff || travel.kind == space_kind::kLanding)
        take_off_landing_step(travel, ctx, pad, frame, manips_, shadows_);
}

void SpaceScenes::fly_away_step(SpaceTravel& travel, ServicesContext& ctx, uint32_t pad, SpaceTravelFrame& frame) {
    game::fly_away_step(travel, ctx, pad, frame, *joints_);
}

// The game:: qualifier is needed: a plain call would find this member, whose parameters match, and
// recurse.
void SpaceScenes::flight_step(SpaceTravel& travel, ServicesContext& ctx, SpaceTravelFrame& frame) {
    game::flight_step(travel, ctx, frame);
}

void SpaceScenes::fly_away_prepare(SpaceTravel& travel, ServicesContext& ctx, SpaceTravelFrame&) {
    game::fly_away_prepare(travel, ctx);
}

}  // namespace qz::game
