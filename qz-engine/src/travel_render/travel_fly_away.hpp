// The follow camera during the fly-away: the game tick still runs for the
// ticks the space scene asks for, but the normal frame path does not step
// the camera. After each such tick the camera takes the tick's camera
// requests, makes one step, and the camera moby it asked for is taken away
// again (or reported when its creation was skipped).
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"

namespace qz::engine::travel_render {

// Where the fly-away camera's line goes (standard error by default).
using FlyAwaySay = std::function<void(const std::string&)>;
void fly_away_say_stderr(const std::string& line);

// The hero requests drained into camera commands and applied, one
// follow-camera step over the level's animation snapshot (which writes the
// camera's view), then the camera moby taken (see below).
void travel_fly_away_camera(gameplay::Play& play, const game::CollisionWorld& world,
                            const FlyAwaySay& say = fly_away_say_stderr);

// The follow camera's camera moby, which becomes none: a moby index is
// despawned and the camera's link to it cleared; a skipped creation says
// "travel: fly-away: camera moby create skipped"; none does nothing.
void fly_away_take_camera_moby(gameplay::Play& play, const FlyAwaySay& say = fly_away_say_stderr);

}  // namespace qz::engine::travel_render
