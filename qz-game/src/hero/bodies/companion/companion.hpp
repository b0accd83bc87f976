// The robot body's two companion steps: the light moby that rides joint 7 of
// the body's moby and eases its size toward a target, and the grid refresh
// of the gear moby right after its spawn. Both act on mobys only through the
// services context they are handed and keep no state of their own.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

namespace companion {
inline constexpr uint32_t kJoint = 7;
inline constexpr uint16_t kLightClass = 1204;
// The share of the joint's third axis (its z) added to the light's height.
inline constexpr float kHeightShare = -0.0257f;
inline constexpr float kLargeSize = 3.1f;
inline constexpr float kPlainSize = 1.7f;
inline constexpr float kCommandFactor = 1.4f;
inline constexpr float kLargestStep = 0.02f;
}  // namespace companion

// The size the light eases toward: 3.1 with the large flag, else 1.7; times
// 1.4 while the command countdown runs; times the class template's scale
// (1.0 without a template). Plain single floats, each product rounded once.
float body_companion_target(bool large, uint16_t command_countdown, float template_factor);

// One step of the size toward the target, by at most 0.02 either way.
float body_companion_size_step(float size, float target);

// Puts the light moby on joint 7 of the body's moby (its height lowered by
// 0.0257 of the joint's third axis z), refreshes its grid entry and walks its
// size one step toward the target. A light index past the table stops the
// program before anything is written.
void body_companion_follow(ServicesContext& ctx, uint64_t body_moby, uint64_t light_moby, bool large,
                           uint16_t command_countdown);

// The grid entry of one moby refreshed through the context.
void body_companion_refresh_grid(ServicesContext& ctx, uint64_t moby);

}  // namespace qz::game
