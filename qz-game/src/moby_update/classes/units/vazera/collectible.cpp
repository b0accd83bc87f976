// The collectible of level 2 (see units.hpp).
#include <optional>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/air_traffic.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/units.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

// A live hit: flags bit 23 and a kind other than 2. An entry without bit 23
// is discarded.
bool collectible_hit(ServicesContext& ctx, uint64_t slot) {
    // The value 255 in damage_slot means no entry, and testing it first means the damage table is
    // not looked up on a tick without a hit.
    if (ctx.table[slot].damage_slot == 255) return false;
    const std::optional<uint8_t> entry = damage_current_entry(ctx.table, ctx.game.damage_table, slot);
    if (!entry) return false;
    const DamageRecord& r = at(ctx.game.damage_table.records, *entry);
    if ((wrapping_cast<uint32_t>(r.hit_kind) & 0x800000u) == 0) {
        // Writing 255 drops the link, so this entry is not looked at again. A live hit of kind 2
        // is also refused below, but its link stays.
        ctx.table[slot].damage_slot = 255;
        return false;
    }
    return r.source_kind != 2;
}

}  // namespace

void vazera_collectible_update(ServicesContext& ctx, uint64_t slot) {
    // The hit is read before the state is looked at, so an entry without bit 23 is dropped in
    // state 0 as well, where the result is otherwise unused.
    const bool hit = collectible_hit(ctx, slot);
    switch (ctx.table[slot].state) {
        case 0: {
            const std::vector<uint8_t>& bytes = ctx.game.level_bytes;
            // A level byte array too short to hold the byte counts as not collected.
            if (bytes.size() > kVazeraCollectedByte && bytes[kVazeraCollectedByte] != 0) {
                despawn_moby(ctx, slot);
                return;
            }
            ctx.table[slot].state = 1;
            return;
        }
        case 1: {
            if (!hit) return;
            // This is the byte that state 0 tests, so a collectible that starts with it set is
            // removed at once.
            set_level_byte(ctx, kVazeraCollectedByte, 1);
            ctx.game.item_events.push_back({257, kVazeraCollectedByte});
            push_moby_event(ctx, 0, 0, slot);
            ParticleBurstRanges sparkles;
            sparkles.x = 2.0f;
            sparkles.y = 1.0f;
            sparkles.up = 4.0f;
            sparkles.speed_lo = 1.5f;
            sparkles.speed_hi = 3.5f;
            sparkles.size_lo = 1.5f;
            sparkles.size_hi = 3.5f;
            sparkles.life_lo = 120;
            sparkles.life_hi = 240;
            sparkles.colour = 0x5F243632u;
            sparkles.type_word = 0x61311u;
            spawn_particle_burst_ranges(ctx, slot, 200, sparkles);
            spawn_debris_burst(ctx, slot, 50, 2.0f, 1.0f, 1.0f, 4.0f, 0.05f, 0.15f);
            // The removal comes last because the event and both bursts above still take this slot
            // as their source.
            despawn_moby(ctx, slot);
            return;
        }
        default: return;
    }
}

}  // namespace qz::game
