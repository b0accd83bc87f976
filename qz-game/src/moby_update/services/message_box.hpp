// The HUD's message box as class code posts to it: one text with a state, an
// owner id and a text id in the game state. A post lasts two moby runs (the
// frame hook lowers the state before every run), so an owner keeps its text
// up by posting every frame. Text 0 claims the box without changing the text.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qz::game {

struct GameState;

inline constexpr size_t kMessageTextLimit = 80;
inline constexpr std::string_view kMessageTooLong = "Message too long";

// 0 refused (another owner holds the box), 1 box taken, 2 same owner.
uint32_t show_message_text(GameState& game, int32_t owner, int32_t text_id);
// show_message_text without its answer.
void show_message_text_queued(GameState& game, int32_t owner, int32_t text_id);
// 1 box taken, 2 same owner, 3 taken over from another owner.
uint32_t show_message_text_forced(GameState& game, int32_t owner, int32_t text_id);
uint32_t message_box_post(GameState& game, int32_t owner, int32_t text_id, std::span<const uint8_t> text);

// The text of `text_id` in the level's text table (its fallback text when the
// id is unknown), or "Message too long" from 80 bytes on.
std::vector<uint8_t> message_box_text(const GameState& game, int32_t text_id);

}  // namespace qz::game
