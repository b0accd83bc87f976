/*
 * Presses floor switches and keeps the timer of a moby the hero rides, both through words in the
 * moby's private block. A press marks the spawn id, changes the record, queues the event and last
 * hands the path index and time to the neighbour routines. The ride timer is raised here but not
 * counted down.
 */
#include "qz-game/src/moby_update/services/switch_helpers.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

namespace {

// Bytes r, g, b, a from the low byte up: (32, 128, 32, 128).
constexpr uint32_t kPressedColour = 0x80208020;

}  // namespace

void floor_switch_press(ServicesContext& ctx, uint64_t slot) {
    {
        const MobyRecord& m = ctx.table[slot];
        // Two 4-byte reads at 0 and 4 follow, hence the 8. As the press sets state 2, a second
        // call stops here.
        if (m.state != 1 || m.pvars.size() < 8) return;
    }
    moby_mark_spawn_id(ctx, slot);
    MobyRecord& m = ctx.table[slot];
    m.scene_state = 1;
    m.state = 2;
    m.colour_override = kPressedColour;
    push_moby_event(ctx, 0, 0, slot);
    const int32_t path = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, 0));
    const Ps2Float time = pvar_read_word(ctx.table, slot, 4);
    moby_routines(ctx).neighbours->floor_switch_path_time(ctx, path, time);
}

int32_t moby_ridden_timer(ServicesContext& ctx, uint64_t slot, uint64_t offset, int32_t frames) {
    const HeroRecord& hero = ctx.hero;
    if (hero.ground_hold == 0 && hero.ground_hit_kind == 1 && hero.ground_hit_moby == slot) {
        const int32_t timer = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, offset));
        // Tested before the timer is raised; afterwards a landing could not be told from a
        // continued ride.
        if (timer == 0) push_moby_event(ctx, 0, 0, slot);
        const int32_t t = formats::ps2_scale_frames(ctx.game.frame_time_factor, frames);
        // With t at 10, a timer of 4 becomes 10 and one of 15 stays.
        if (timer < t) pvar_write_u32(ctx.table, slot, offset, wrapping_cast<uint32_t>(t));
    }
    return wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, offset));
}

std::shared_ptr<SharedLevelRecord> shared_level_record_clone(const SharedLevelRecord& record) {
    return std::make_shared<SharedLevelRecord>(record);
}

}  // namespace qz::game
