/*
 * Asks for help messages by polling: an update pairs the seen word of a hint slot with a cuboid
 * test, or with the state of the watched rows, and hands a message number and the slot to
 * help_request_b. The unit keeps no record of past offers; the seen words in the game state decide
 * whether an offer is repeated.
 */
#include "qz-game/src/moby_update/classes/units/vuduza/help.hpp"

#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hud/help_machine.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/cuboid_tests.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"

namespace qz::game {

namespace {

constexpr uint16_t kHelpUnseen = 0, kHelpOff = 0xFFFF;

bool help_unseen(const GameState& game, uint64_t k) { return help_seen_word(game, k) == kHelpUnseen; }
bool help_off(const GameState& game, uint64_t k) { return help_seen_word(game, k) == kHelpOff; }

// The watched row at the offset; row 0 for a word past the block's end.
int32_t help_watched_row(const std::vector<uint8_t>& block, uint64_t offset) {
    // The first test keeps the subtraction from wrapping. With 22 bytes and offset 20, two bytes
    // remain, too few for a word, so the result is 0.
    if (offset > block.size() || block.size() - offset < 4) return 0;
    return wrapping_cast<int32_t>(formats::load_le32(block.data() + offset));
}

}  // namespace

uint16_t help_seen_word(const GameState& game, uint64_t k) {
    return wrapping_cast<uint16_t>(hint_slot_record(game.help_state, k).first);
}

void vuduza_help_update(ServicesContext& ctx, uint64_t slot) {
    namespace hp = vuduza_help_pvar;
    MobyRecord& m = ctx.table[slot];
    if (m.state == 0) {
        m.state = 1;
        m.activation_distance = 255;
    }
    const GameState& game = ctx.game;
    if (help_unseen(game, 3)) help_request_b(ctx, 3, 3);
    if (help_unseen(game, 116) && pvar_cuboid_holds_hero(ctx, slot, hp::kViewD) && !help_off(game, 116))
        help_request_b(ctx, 20010, 116);
    if (help_unseen(game, 9) && pvar_cuboid_holds_hero(ctx, slot, hp::kViewA) && help_unseen(game, 149) &&
        !help_off(game, 9))
        help_request_b(ctx, 5, 9);
    if (help_unseen(game, 8) && help_unseen(game, 148) && pvar_cuboid_holds_hero(ctx, slot, hp::kViewB) &&
        !help_off(game, 8))
        help_request_b(ctx, 4, 8);
    if (help_unseen(game, 0) && pvar_cuboid_holds_hero(ctx, slot, hp::kViewC) && !help_off(game, 0))
        help_request_b(ctx, 0, 0);
    // Hints 1 and 2 share this watch: once either has been seen or switched off, neither is
    // offered again.
    if (!help_unseen(game, 1) || !help_unseen(game, 2)) return;
    for (uint64_t w = 0; w < 4; ++w) {
        const int32_t row = help_watched_row(ctx.table[slot].pvars, hp::kWatched + 4 * w);
        if (row < 0 || static_cast<uint64_t>(row) >= ctx.table.size()) continue;
        const uint8_t state = ctx.table[static_cast<uint64_t>(row)].state;
        if (!moby_state::is_removed(state)) continue;
        // The number serves as both message and slot: health 3 asks for (1, 1), health 4 for (2,
        // 2).
        const int32_t n = ctx.hero.health >= 4 ? 2 : 1;
        help_request_b(ctx, n, static_cast<uint32_t>(n));
    }
}

}  // namespace qz::game
