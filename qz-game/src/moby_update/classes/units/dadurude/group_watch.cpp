// The level-11 group watcher (see group_watch.hpp).
#include "qz-game/src/moby_update/classes/units/dadurude/group_watch.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"

namespace qz::game {

namespace dgw = dadurude_group_watch_pvar;

// Asks on each tick how many members of one group are alive and raises a story flag at zero, after
// checking the block size, the remove marker and the group id in that order.
void group_watch_update(ServicesContext& ctx, uint64_t row) {
    const MobyArray& t = ctx.table;
    if (t[row].pvars.size() < dgw::kBlock) return;
    if (wrapping_cast<int32_t>(pvar_read_u32(t, row, dgw::kRemove)) == -1) {
        despawn_moby(ctx, row);
        return;
    }
    const int32_t group = wrapping_cast<int32_t>(pvar_read_u32(t, row, dgw::kGroup));
    if (group == -1) return;
    // The watcher stays after raising the flag, so the call repeats on each tick for as long as
    // the count is zero.
    if (group_count_alive(ctx, group, -1) == 0) story_flag_raise(ctx, kDadurudeGroupWatchFlag);
}

}  // namespace qz::game
