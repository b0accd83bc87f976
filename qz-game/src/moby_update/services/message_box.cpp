/*
 * Runs one message box in the game state, shared by whoever posts to it. A post compares its owner
 * id with the holder's, stores text and id and refills the count. The frame step lowers that count
 * and clears the owner at 0, which opens the box to the next polite post. The polite path gives
 * way to another holder, the forced path replaces it.
 */
#include "qz-game/src/moby_update/services/message_box.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {

namespace {

void put(GameState& game, int32_t text_id, std::span<const uint8_t> text) {
    // With id 0 the old bytes stay in message_text; the stored id is what hides the box in the
    // next frame step.
    if (text_id != 0) game.message_text.assign(text.begin(), text.end());
    game.message_box_state = 2;
    game.message_box_text_id = text_id;
}

}  // namespace

std::vector<uint8_t> message_box_text(const GameState& game, int32_t text_id) {
    const std::span<const uint8_t> text = formats::message_text(*game.text_table, wrapping_cast<uint32_t>(text_id));
    // The limit is exclusive: 79 bytes pass, 80 are replaced.
    if (text.size() >= kMessageTextLimit) return {kMessageTooLong.begin(), kMessageTooLong.end()};
    return {text.begin(), text.end()};
}

void message_box_frame_step(GameState& game, uint32_t hero_state) {
    if (hero_state == 29 || hero_state == 50) {
        game.message_showing = 0;
    } else {
        // A count already at 0 stays there: lowering it would wrap to a
        // count that keeps a stale owner's box for ever.
        if (game.message_box_state != 0) game.message_box_state -= 1;
        // Runs after the lowering, so a post's 2 becomes 1 and still shows, then 0, which frees
        // the box in that same step.
        if (game.message_box_state == 0) game.message_box_owner = 0;
        game.message_showing = game.message_box_owner != 0 && game.message_box_text_id != 0 ? 1 : 0;
    }
    game.message_box_owner_seen = game.message_box_owner;
}

uint32_t show_message_text(GameState& game, int32_t owner, int32_t text_id) {
    const std::vector<uint8_t> text = message_box_text(game, text_id);
    const uint32_t a = wrapping_cast<uint32_t>(owner);
    if (a == game.message_box_owner) {
        put(game, text_id, text);
        return 2;
    }
    if (game.message_box_owner != 0) return 0;
    put(game, text_id, text);
    game.message_box_owner = a;
    return 1;
}

void show_message_text_queued(GameState& game, int32_t owner, int32_t text_id) {
    show_message_text(game, owner, text_id);
}

uint32_t message_box_post(GameState& game, int32_t owner, int32_t text_id, std::span<const uint8_t> text) {
    const uint32_t a = wrapping_cast<uint32_t>(owner);
    if (a == game.message_box_owner) {
        put(game, text_id, text);
        return 2;
    }
    const bool taken_over = game.message_box_owner != 0;
    put(game, text_id, text);
    game.message_box_owner = a;
    return taken_over ? 3 : 1;
}

uint32_t show_message_text_forced(GameState& game, int32_t owner, int32_t text_id) {
    return message_box_post(game, owner, text_id, message_box_text(game, text_id));
}

}  // namespace qz::game
