// The spark trail of level 10 ("U353 947", class 947) and its embers ("U353
// 1090", class 1090). The controller walks a point along a path of the game
// state's path table at 1/12 of a unit a tick, keeps a light slot lit and a
// looping sound playing there, and on odd frames, in about half the ticks,
// drops an ember at it. Each ember slides on along the same path, slowing,
// tumbling at random, swelling and shrinking over its 120 ticks, and while it
// is large hurts the mobys within 0.15 of it. At the path's end the
// controller puts out its light, stops its sound, waits 120 ticks (frame-
// scaled) and starts again from the beginning; its own moby never moves.
//
// Plain single precision; the draws and the frame scaling are the console's.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kDodivSparkClass = 947;
inline constexpr uint16_t kDodivEmberClass = 1090;

namespace dodiv_spark_pvar {
inline constexpr uint64_t kPath = 0;      // i32 path table index; -1 removes the controller
inline constexpr uint64_t kDistance = 4;  // f32 distance walked
inline constexpr uint64_t kWait = 8;      // i32 wait ticks of state 0
inline constexpr uint64_t kLight = 12;    // i32 light slot held, -1 none
inline constexpr uint64_t kVoice = 16;    // i32 looping voice, -1 none
inline constexpr uint64_t kBlock = 20;
}  // namespace dodiv_spark_pvar

namespace dodiv_ember_pvar {
inline constexpr uint64_t kPath = 0;        // i32 the controller's path
inline constexpr uint64_t kDistance = 4;    // f32 distance along it
inline constexpr uint64_t kSpeed = 8;       // f32 distance a tick
inline constexpr uint64_t kSegment = 12;    // f32 segment length the path is sampled with
inline constexpr uint64_t kController = 16; // i32 controller row + 1
inline constexpr uint64_t kLife = 20;       // i32 ticks left
inline constexpr uint64_t kSlowing = 24;    // f32 speed factor a tick
inline constexpr uint64_t kBlock = 28;
}  // namespace dodiv_ember_pvar

inline constexpr float kDodivSparkStep = 0.083333336f;
inline constexpr int32_t kDodivEmberLife = 120;

// "U353 947".
void dodiv_spark_update(ServicesContext& ctx, uint64_t slot);
// "U353 1090".
void dodiv_ember_update(ServicesContext& ctx, uint64_t slot);

// One ember at `at`, `distance` along path `path` sampled with segment length
// `segment`, dropped by the controller in row `controller`; nothing without
// a free slot.
void dodiv_ember_spawn(ServicesContext& ctx, float distance, float segment, uint64_t controller,
                       const std::array<float, 4>& at, int32_t path);

}  // namespace qz::game
