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

// The box's part of the moby frame hook, before every moby run. While the
// hero is in state 29 or 50 nothing shows (`message_showing` 0) and the box
// keeps its count. Otherwise the count goes down by one (it rests at 0) and a
// count at 0 frees the box (owner 0); the box shows while it has an owner
// and a text id other than 0. The owner seen is copied in either case. A post
// sets the count to 2, so a text that its owner stops posting is gone after
// the next run.
void message_box_frame_step(GameState& game, uint32_t hero_state);

// The text of `text_id` in the level's text table (its fallback text when the
// id is unknown), or "Message too long" from 80 bytes on.
std::vector<uint8_t> message_box_text(const GameState& game, int32_t text_id);

}  // namespace qz::game
