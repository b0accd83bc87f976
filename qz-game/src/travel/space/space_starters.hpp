// The ways into a space sequence: the take-off from the planet, the fly-away
// to another level or the landing when the same level is chosen again, the
// landing the level's scene reader asks for, the flight between planets with
// its scene variant, and the vendor's weapon demonstration with its
// placement in front of the vendor. Each leaves the mode at fading, starting
// or running; from the next tick the step plays it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/travel/space/space_travel.hpp"

namespace qz::game {

// Where a weapon demonstration is played: a rotation (rows 0 to 2 and the
// fourth row 0, 0, 0, 1), a position and a heading.
struct DemoPlacement {
    std::array<Ps2Float, 16> rotation{};
    Ps2Vec position{};
    Ps2Float heading{};
    friend bool operator==(const DemoPlacement&, const DemoPlacement&) = default;
};

// The start shared by the take-off (kind 0) and the landing (kind 8): the
// state reset, the hero held by an override, the parked ship hidden and the
// mobys of classes 203 and 74 marked, the sound stream and the fade (none
// for a landing from the scene reader), chunk 0 loaded.
void start_take_off_or_landing(SpaceTravel& travel, ServicesContext& ctx, uint32_t kind,
                               std::optional<SharedScene> scene, uint64_t value);

// The player leaves the planet: requests 0 and 3, a dead hero's snapshot
// marked, an open help message closed, then the take-off.
void start_take_off(SpaceTravel& travel, ServicesContext& ctx, std::optional<SharedScene> scene, uint64_t value,
                    std::vector<SpaceRequest>& requests);

// A travel request for `level`: another level starts the fly-away (false);
// the current one starts the landing at tick s(240) when a scene is given
// (true either way).
bool start_fly_away_or_revisit(SpaceTravel& travel, ServicesContext& ctx, int32_t level,
                               std::optional<SharedScene> scene, uint64_t value);

// The scene reader's landing, when the level allows one (level 14 only with
// `allow`); false, and idle, otherwise or without a scene.
bool start_landing_from_scene(SpaceTravel& travel, ServicesContext& ctx, std::optional<SharedScene> scene,
                              uint64_t value, bool allow);

// The scene of the current flight variant (at most 4), chunk 0 loaded.
void select_flight_scene(SpaceTravel& travel, ServicesContext& ctx);

// The flight: a random variant (the arrival alone when `final`), the scenes
// and class table taken over, the trail ring cleared and coloured, request
// 5, a fade of s(12) ticks; returns s(12).
int32_t start_flight(SpaceTravel& travel, ServicesContext& ctx, std::vector<std::optional<SharedScene>> scenes,
                     bool final, uint32_t destination_planet, SceneClassTable classes,
                     std::vector<SpaceRequest>& requests);

// The weapon demonstration at `placement` with its sound stream, after a
// 4-tick fade.
void start_weapon_demo(SpaceTravel& travel, ServicesContext& ctx, std::optional<SharedScene> scene, uint64_t value,
                       const DemoPlacement& placement, uint32_t audio_id);

// In front of moby `moby`: the point `offset` in its frame, on the ground
// below it (0 over a hole), turned by `angle` from its heading.
DemoPlacement weapon_demo_placement(ServicesContext& ctx, uint64_t moby, const std::array<Ps2Float, 3>& offset,
                                    Ps2Float angle);

}  // namespace qz::game
