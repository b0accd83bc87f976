// The level-0 talking character (see vuduza_talker.hpp).
#include "qz-game/src/moby_update/classes/units/vuduza_talker.hpp"

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

namespace {

using host_words::f;
namespace vuduza_talker_pv = vuduza_talker_pvar;

// The interaction lock is held for this row: the interaction screens keep
// it (lock byte and kind 1 in one word) while the row's talk runs.
bool lock_held_for(const GameState& g, uint64_t row) { return g.interaction_active == 1 && g.interaction_moby == row; }

// Runs once, in state 0, and decides between a first and a repeated visit. The level byte has to
// be read before it is set below; the other way round, every visit would count as repeated.
void talker_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    HeroSnapshot& snapshot = hero_snapshot_refresh(ctx);
    snapshot.two_words = {1, 1};
    static_cast<void>(interact_script_fetch(ctx, row, vuduza_talker_pv::kInteraction));
    const std::vector<uint8_t>& bytes = ctx.game.level_bytes;
    // A table too short to hold the byte counts as a first visit.
    if (bytes.size() > kVuduzaTalkerByte && qz::at(bytes, kVuduzaTalkerByte) != 0) {
        pvar_write_u16(t, row, vuduza_talker_pv::kSeen, 1);
        pvar_write_f32(t, row, vuduza_talker_pv::kRadius, f(3.0f));
        // Puts the counter back below the limit of 3, so a repeated visit does not ask for the
        // level flow until the script advances past it again.
        pvar_write_u16(t, row, vuduza_talker_pv::kCounter, 0);
    } else {
        pvar_write_f32(t, row, vuduza_talker_pv::kRadius, f(255.0f));
    }
    set_level_byte(ctx, kVuduzaTalkerByte, 1);
    ctx.game.item_events.push_back({kVuduzaTalkerEvent, kVuduzaTalkerByte});
    t[row].state = 1;
    t[row].activation_distance = 255;
}

void talker_waiting(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // On a first visit this is skipped, and the radius of 255.0 stands until a talk starts.
    if (pvar_read_u16(t, row, vuduza_talker_pv::kSeen) != 0) {
        float r = 3.0f;
        const int32_t box = wrapping_cast<int32_t>(pvar_read_u32(t, row, vuduza_talker_pv::kBox));
        // Worked out afresh each tick, so the radius falls back to 3.0 once the hero leaves the
        // box. A negative box skips the test.
        if (box >= 0 && point_in_hero_joint_box(ctx, ctx.hero.position, box)) r = 16.0f;
        pvar_write_f32(t, row, vuduza_talker_pv::kRadius, f(r));
    }
    if (moby_interact_step(ctx, row, vuduza_talker_pv::kInteraction).started) {
        t[row].state = 2;
        // Ends the wide radius of the first visit: later talks need the hero near.
        pvar_write_f32(t, row, vuduza_talker_pv::kRadius, f(3.0f));
    }
    const int16_t counter = wrapping_cast<int16_t>(pvar_read_u16(t, row, vuduza_talker_pv::kCounter));
    // Reached in state 1 only, so state 2 sends no requests. It repeats each waiting tick until
    // the flow mode is 6.
    if (counter > 3 && ctx.game.flow_mode != 6) ctx.game.flow_requests.push_back({kVuduzaTalkerFlowKind, 1, 0});
}

}  // namespace

void vuduza_talker_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, vuduza_talker_pv::kBlock);
    GameState& g = ctx.game;
    // Handled before the state switch, so state 2 sees the lock as released in this same tick,
    // unless showing the dialog has taken it again.
    if (lock_held_for(g, row)) {
        g.interaction_active = 0;
        t[row].flags = static_cast<uint16_t>(t[row].flags & ~1u);
        interact_show_dialog(ctx, row, vuduza_talker_pv::kInteraction, true);
    }
    if (g.flow_mode == 2) {
        t[row].always_active = 0;
        // Sets again the bit that the lock branch may just have cleared: in flow mode 2 the
        // character ends the tick hidden.
        t[row].flags = static_cast<uint16_t>(t[row].flags | 1u);
    } else {
        t[row].always_active = 1;
        t[row].flags = static_cast<uint16_t>(t[row].flags & ~1u);
    }
    switch (t[row].state) {
        case 0: talker_start(ctx, row); break;
        case 1: talker_waiting(ctx, row); break;
        case 2:
            // Both must hold, the cut-scene mode over and the lock gone, before the character
            // waits for the next talk.
            if (g.flow_mode != 2 && !lock_held_for(g, row)) t[row].state = 1;
            break;
        default: break;
    }
}

}  // namespace qz::game
