// The distant cannons of level 2 and their shells. A cannon idles for 60 to
// 180 scaled frames, turns to a random heading in [0, pi), fires when it is
// within one degree of it and at rest (a harmless muzzle blast, a recoil
// that fades its colour from red to green, a shell), and its report reaches
// the hero when a sound front that grows 1.6666667 a frame from 100 units
// passes the hero's distance. A shell flies on with a falling vertical
// speed, trails three smoke puffs a tick and vanishes 60 scaled frames after
// it stops being active.
//
// Plain single precision with the host maths, except the random draws, the
// frame scaling and the console product of the idle countdown.
//
// Cannon block (at least 20 bytes, else the cannon does nothing): 0 the
// turn's angular speed, 4 the target heading, 8 the idle countdown (16-bit),
// 12 the turn loop's voice (signed 16-bit, -1 none), 16 the report front's
// radius (negative: no report pending). Shell block (at least 20 bytes): 0
// the velocity (four words, units a frame), 16 the life in frames (signed).
#pragma once

#include <cstdint>
#include <utility>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kVazeraCannonClass = 733;
inline constexpr uint16_t kVazeraCannonShellClass = 1208;
inline constexpr uint64_t kVazeraCannonBlock = 20;

// The report front: set to this radius by a shot, grown by the step a frame.
inline constexpr float kCannonReportStart = 100.0f;
inline constexpr float kCannonReportStep = 1.6666667f;
// The hero's state in which no report is heard (held by a cut-scene).
inline constexpr uint32_t kCannonDeafHeroState = 114;

// The muzzle blast: no hit, shells of 7 and 4, scale 3, glow 30, six fire
// pairs, 32 embers, one debris moby, no sound, no shake.
inline constexpr ExplosionRecord kCannonExplosion{0.0f, 0.0f, 7.0f, 4.0f, 1.0f, 3.0f, 30.0f, 0, 6, 32, 1, -1, 0};

// The class sounds of the cannon.
namespace cannon_sound {
inline constexpr int32_t kReportNear = 0;  // flags 0x10
inline constexpr int32_t kReportFar = 1;   // flags 0x10
inline constexpr int32_t kTurnLoop = 2;    // flags 4 (looping)
inline constexpr int32_t kFire = 3;
inline constexpr int32_t kTurnStart = 4;
}  // namespace cannon_sound

// The units' updates ("U105 733" and "U105 1208").
void vazera_cannon_update(ServicesContext& ctx, uint64_t row);
void vazera_cannon_shell_update(ServicesContext& ctx, uint64_t row);

// A shell at the muzzle point flying along `direction` (units a frame, its
// fourth lane kept): active, with the cannon's flags, facing along the
// direction, in state 1 with 60 scaled frames of life. Whether one was made
// and its row.
std::pair<bool, uint64_t> vazera_cannon_spawn_shell(ServicesContext& ctx, uint64_t cannon, const Ps2Vec& muzzle,
                                                    const Ps2Vec& direction);

// Whether the heading lies within one degree of the target, the difference
// folded the short way round (0.005 and 6.2800 are within a degree).
bool vazera_cannon_on_target(float heading, float target);

// The report's two volumes at distance d: (1 - d/200) x 1024 and
// ((d + 100)/100) x 1024, each truncated, 0 when negative or not a number,
// at most 1024.
std::pair<int32_t, int32_t> vazera_cannon_report_volumes(float d);

}  // namespace qz::game
