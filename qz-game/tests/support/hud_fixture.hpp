// A HUD state built from a HUD header written in code (the sequences the
// meters use, frames of three texture sizes), three test fonts and a few
// messages.
#pragma once

#include <string_view>
#include <vector>

#include "qz-game/src/hud/hud_state.hpp"

namespace qz::game::test {

// The first frame of each fixture sequence.
namespace hud_fixture {
inline constexpr int64_t kBoxFirst = 1;        // 30080, 2 frames
inline constexpr int64_t kHealthFirst = 10;    // 30006, 32 frames
inline constexpr int64_t kBoltFirst = 50;      // 30031, 30 frames
inline constexpr int64_t kBarsFirst = 90;      // 30040, 3 frames
inline constexpr int64_t kSegmentsFirst = 100; // 30050, 5 frames
inline constexpr int64_t kTankFirst = 110;     // 30015, 3 frames
inline constexpr int64_t kHealthTagFirst = 120;
inline constexpr int64_t kBoltTagFirst = 125;
inline constexpr size_t kFrames = 130;
// Advances: font A 10, the caption font 8, font B 12 for every character.
inline constexpr int32_t kAdvanceA = 10, kAdvanceB = 12;
}  // namespace hud_fixture

std::vector<uint8_t> hud_fixture_header_bytes();
HudData hud_fixture_data();
HudState hud_fixture_state();
HudText bytes_of(std::string_view s);

}  // namespace qz::game::test
