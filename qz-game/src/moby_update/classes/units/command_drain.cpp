/*
 * Empties the game state's list of moby commands in one pass, turning them into event log entries
 * or counts kept by name. It depends on nothing but the GameState it is given.
 */
#include "qz-game/src/moby_update/classes/units/command_drain.hpp"

#include <utility>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/services/unit_helpers.hpp"

namespace qz::game {

void moby_command_drain(GameState& game) {
    // Swapping in an empty list first means that the loop walks a private copy, so a command
    // queued meanwhile cannot disturb the iteration.
    const std::vector<MobyCommand> commands = std::exchange(game.moby_commands, {});
    for (const MobyCommand& c : commands) {
        // Commands behind the end marker are dropped, not kept, because the whole list has already
        // been taken out of the game state.
        if (c.kind == 255) break;
        switch (c.kind) {
            case 9:
                event_log_push(game.event_log, {12, 0, 0, 0xFFFF, 5});
                event_log_push(game.event_log, {13, 0, 0, 0xFFFF, 7});
                break;
            case 10: {
                const int32_t frames =
                    strict_mul(formats::ps2_scale_frames(game.frame_time_factor, 17), int32_t{60});
                const uint32_t u = wrapping_cast<uint32_t>(frames);
                if ((c.byte & 1) != 0)
                    event_log_push(game.event_log, {14, 16, u, 0xFFFF, 0});
                else
                    event_log_push_value(game.event_log, {14, 16, 0, 0xFFFF, 0}, u);
                break;
            }
            case 11:
                if (c.text == "0x264298")
                    event_log_push(game.event_log, {6, 0, 0, 0, 0});
                else if (c.text == "update_resource_counter")
                    event_log_push(game.event_log, {7, 0, 0, 0, 0});
                else
                    game.named_counters[c.text] += 1;
                break;
            default: break;
        }
    }
}

}  // namespace qz::game
