// Three small pieces of level 3.
//
// The departure effect ("L03 1548"): an invisible unit that, while a level
// change is pending, adds effects to the actors of the pending scene: scene
// 3 puffs at joints 0 and 1 of its fourth actor between 900 and 10000
// frames, scenes 4 and 10 give the third and the first actor their motion
// effect.
//
// The turntable ("L03 825"): turns about its vertical axis by 0.0079994258
// a tick (about 0.48 radians a second) and publishes each tick's turn as
// its carry record at 32, so that what stands on it turns with it.
//
// The trail colours: the 16-byte colour quads of a trail's segments,
// fading along the trail, appended to a list.
//
// Plain single precision but for the colour blend, a console-float one.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

namespace ravazi_turntable_pvar {
inline constexpr uint64_t kRide = 32;
inline constexpr uint64_t kBlock = 96;
}  // namespace ravazi_turntable_pvar

// The turn of a tick (the word 0x3C031006).
inline constexpr float kRavaziTurntableStep = 0.0079994258f;

// The two puff colours and the puffs' second colour.
inline constexpr uint32_t kDeparturePuffFirst = 0x7F7F7F7F;
inline constexpr uint32_t kDeparturePuffSecond = 0x407F7F7F;
inline constexpr uint32_t kDeparturePuffFade = 0x007F7F7F;

// "L03 1548".
void ravazi_departure_fx_update(ServicesContext& ctx, uint64_t slot);
// "L03 825".
void ravazi_turntable_update(ServicesContext& ctx, uint64_t slot);

// One type-22 puff at the point: size 0.25..0.5 x 210000, a life of 45 to
// 60 frames; two draws.
void departure_puff(ServicesContext& ctx, const Ps2Vec& position, uint32_t colour);

// The trail's colour blend of weight t: from 0x40806060 to 0x00802020.
inline constexpr uint32_t kTrailNear = 0x40806060, kTrailFar = 0x00802020;

// A quad: four packed RGBA words.
using TrailQuad = std::array<uint32_t, 4>;

struct TrailColourRequest {
    float a = 0.0f;  // the trail's length factor (16.0, or 5.0)
    float b = 0.0f;  // its phase (0 to 3)
    int32_t start = 0;
    int32_t end = 0;
};

// Appends one quad for each segment i from start up to end - 1: with
// D = b / (a x 4) + a, the near end's weight (i + 1) / D and the far end's
// i / D, each held to 0..1, give {c(near), c(near), c(far), c(far)}. Nothing
// is appended when start is not below end.
void trail_colour_quads(const TrailColourRequest& request, std::vector<TrailQuad>& out);

}  // namespace qz::game
