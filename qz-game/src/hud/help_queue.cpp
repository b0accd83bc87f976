/*
 * Keeps requested help messages as one-byte table indices ordered by latest request, so asking
 * again moves an entry to the end instead of storing it twice.
 */
#include "qz-game/src/hud/help_queue.hpp"

#include <algorithm>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

void queue_help_message(GameState& game, int16_t help_id) {
    HelpState& help = game.help_state;
    const std::vector<uint16_t>& table = *help.help_table;
    const uint16_t id = wrapping_cast<uint16_t>(help_id);
    // Ids sit at the even words of the table, so an id found at word 6 yields index 3.
    size_t index = 0;
    while (2 * index < table.size() && at(table, 2 * index) != id) ++index;
    if (2 * index >= table.size()) return;
    const uint8_t entry = wrapping_cast<uint8_t>(index);

    HelpQueue& q = help.queue;
    const size_t n = static_cast<size_t>(std::clamp(q.count, 0, int32_t{150}));
    for (size_t c = 0; c < n; ++c) {
        if (at(q.entries, c) != entry) continue;
        // Closing the gap first leaves the count unchanged: 4, 7, 9 with 7 asked for again becomes
        // 4, 9, 7.
        for (size_t k = c; k + 1 < n; ++k) at(q.entries, k) = at(q.entries, k + 1);
        at(q.entries, n - 1) = entry;
        return;
    }
    if (n < q.entries.size()) {
        at(q.entries, n) = entry;
        q.count = static_cast<int32_t>(n + 1);
    }
}

void queue_help_message(ServicesContext& ctx, int16_t help_id) { queue_help_message(ctx.game, help_id); }

}  // namespace qz::game
