// The wave beast of ririz (class 1068, "U238 1068"): a walking creature that
// guards its home point. A target within its perception range makes it turn,
// wind up and cast a ground wave (wave_beast_wave.hpp), and strike with a
// short body sweep when close; while its chase timer runs it follows the
// target, striking when close or at its movement region's edge, and walks
// home when the timer runs out. The hero entering its trigger volume sends
// it once to the end of its run path. A hit staggers or kills it; a killed
// beast throws ten debris chunks, explodes into three pieces and is removed.
//
// Plain single precision with the host maths, except the console draws and
// products named in the code; frame counts through the frame-time factor.
//
// States: 0 set-up, 1 deciding, 2 winding up, 3 casting, 4 waiting, 5
// striking, 6 recovering, 11 chasing, 12 striking while chasing, 13 going
// home, 14 running its path, 15 staggered, 16 dying.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_update/classes/units/zidedi/wave_beast_wave.hpp"

namespace qz::game {

struct ServicesContext;

namespace wave_beast_pvar {
inline constexpr uint64_t kHealth = 32, kStagger = 38, kChaseRequest = 56, kMotion = 96, kWalk = 192;
inline constexpr uint64_t kFlash = 272, kFlashByte = 279, kTarget = 288, kTargetLink = 352, kTargetStatus = 356;
inline constexpr uint64_t kHome = 368, kSenseRegion = 384, kChase = 392, kTurnSpeed = 396, kRange = 408;
inline constexpr uint64_t kWait = 412, kMovePath = 420, kTrigger = 424, kRunPath = 428, kLastJoint = 512;
inline constexpr uint64_t kJointScale = 1056;
}  // namespace wave_beast_pvar

// The registry update ("U238 1068").
void ririz_wave_beast_update(ServicesContext& ctx, uint64_t moby);

}  // namespace qz::game
