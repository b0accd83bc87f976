// The menus' HUD data for the pause page tests: the menu art sequence 59806
// (8 frames from frame 40), 59801 (19 frames from 30) and 59802 (6 frames
// from 60), frames 0..79 of 16 x 16 (frame 41 is 32 x 8), every character 8
// pixels wide in the caption font except '~' (0), and the messages the
// pages ask for.
#pragma once

#include <string_view>

#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/game_state/map_state.hpp"

namespace qz::game::test {

namespace menu_fixture {
inline constexpr int64_t kArtFirst = 40;
inline constexpr int32_t kAdvance = 8;
}  // namespace menu_fixture

HudData menu_fixture_data();
// The same with another message list.
HudData menu_fixture_data(std::vector<formats::TextMessage> messages);
formats::TextMessage menu_message(uint32_t id, std::string_view text);

// A map file for the map page: its fogged plane holds 7 + (i % 3), its seen
// plane 100 + (i % 5), and three PIF2 images of 16 x 16 follow (index i + k
// in image k; palette colour c = (c, tint + k, 255 - c, 0x80)); the second
// image is malformed when asked.
MapFileView map_page_file(uint8_t tint, bool broken_second = false);

}  // namespace qz::game::test
