// The manned turret's cockpit display, drawn while the hero sits in it: the
// radar dial on the right with the attack drones and the gunships around the
// turret, the dial on the left with a ring of 32 segments showing the
// turret's health, and two reticle images in the middle that turn with the
// turret's heading and pitch and change colour with the lock-on counter. The
// items are appended to the game state's HUD list (512 x 416 pixels).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {

struct ServicesContext;

// The turret's private words the display reads.
namespace turret_hud_pvar {
constexpr uint64_t kHealth = 88;      // signed 32-bit
constexpr uint64_t kAttackers = 96;   // eight signed 32-bit slots: drone index + 1 (0 empty)
constexpr uint64_t kGunships = 128;   // four signed 32-bit slots: plain indices
constexpr uint64_t kLockCounter = 160;  // signed 32-bit
constexpr uint64_t kBlock = 176;      // shorter blocks draw nothing
}  // namespace turret_hud_pvar

using TurretHudCorners = std::array<std::array<float, 2>, 4>;

// The four corners of a quad turned about the HUD centre (256, 208): corner i
// lies at angle base[i] + offset (wrapped once into [-pi, pi)) on the ellipse
// of radii (rx, ry), each coordinate truncated onto a 1/16-pixel step.
TurretHudCorners hud_rotated_quad_corners(const std::array<float, 4>& base, float offset, float rx, float ry);

// The four quarters of a 110 x 110 dial centred at (256 + x_offset, 348).
void hud_push_dial_quads(std::vector<HudQuad>& items, float x_offset);

// The display's items for the turret, in drawing order; empty when its block
// is too short. A drone slot whose drone has died is cleared on the way. The
// drone marks keep their x sign while the radar option is non-zero and are
// mirrored left to right while it is 0.
std::vector<HudQuad> turret_hud_items(ServicesContext& ctx, uint64_t turret, uint8_t radar_option);

// The frame hook: the items (with the game state's radar option) appended to
// the game state's HUD list.
void turret_hud_hook(ServicesContext& ctx, uint64_t turret);

}  // namespace qz::game
