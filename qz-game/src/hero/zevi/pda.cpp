/*
 * Opens the PDA in two stages. The input step tests the pad history, puts the hero in the hold
 * state and leaves a pending byte on the equipment. The later notice call consumes that byte,
 * closes an open help text and queues one flow request.
 */
#include "qz-game/src/hero/zevi/pda.hpp"

#include <utility>
#include <vector>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

namespace {

// A help entry's voice word plus this is the voice the help player holds.
constexpr int32_t kPdaVoiceBase = 30000;
constexpr uint32_t kPdaVoiceStop = 5;

}  // namespace

void pda_input(HeroRecord& hero, const HeroFrameArgs& args) {
    const uint32_t k = hero.state_kind;
    if (!(k == 0 || k == 1 || k == 2 || k == 4 || k == 5)) return;
    const PadState* pad = args.ctx().pad;
    if (!pad || !pad_history_any(*pad, hero.attack_button_mask, kPdaHistoryTicks)) return;
    hero_set_state(hero, args, kPdaState, true);
    hero.moby_flag_request = 1;
    hero.attack_block = 1;
    hero.equipment.pda_notice_pending = 1;
}

void pda_notice(GameState& game) {
    HelpState& help = game.help_state;
    if (help.open != 0) {
        const std::vector<uint16_t>& list = *help.help_table;
        if (help.kind == 1 && help.entry_index < list.size()) {
            // The table's unsigned word is read as signed, so 0xFFFF becomes -1, an entry without
            // a voice; id 12 matches only talk_value 30012.
            const int32_t id = wrapping_cast<int16_t>(qz::at(list, help.entry_index));
            // Masking the low bit leaves both 6 and 7 untouched.
            if (id != -1 && help.talk_value == wrapping_cast<uint32_t>(id + kPdaVoiceBase) &&
                (help.talk_state & ~1u) != 6)
                help.talk_state = kPdaVoiceStop;
        }
        help.open = 0;
        help.kind = 0;
        help.after_kind = 0;
        help.entry_index = 0;
        help.reset_word = -1;
    }
    game.flow_requests.push_back(FlowRequest{});
}

void pda_notice_call(HeroRecord& hero, GameServices& game) {
    // The byte is zeroed as it is read, so one press gives one notice however often this runs.
    if (std::exchange(hero.equipment.pda_notice_pending, uint8_t{0}) == 0) return;
    game.run_with_services([](ServicesContext& ctx) { pda_notice(ctx.game); });
}

}  // namespace qz::game
