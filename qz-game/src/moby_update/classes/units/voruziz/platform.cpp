// Level 14's path platform and tower segment (see platform.hpp).
#include "qz-game/src/moby_update/classes/units/voruziz/platform.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/path_platform.hpp"

namespace qz::game {

void voruziz_platform_update(ServicesContext& ctx, uint64_t row) {
    // The block is grown to 224 bytes before the shared update runs, so that update finds the full
    // block; the 2 picks its variant.
    pvar_extend(ctx.table, row, voruziz_platform_pvar::kBlock);
    path_platform_update(ctx, row, 2);
}

void voruziz_tower_segment_update(ServicesContext& ctx, uint64_t row) {
    namespace sg = voruziz_segment_pvar;
    MobyArray& t = ctx.table;
    // 64 bytes is just enough for the last field, the u16 at 62, so this one test covers each
    // write below.
    if (t[row].pvars.size() < sg::kLeast) return;
    if (t[row].state == 0) {
        at(t[row].pvars, sg::kKind) = 4;
        pvar_write_u16(t, row, sg::kFolded, 0);
        pvar_write_u32(t, row, sg::kHealth, 0);
        pvar_write_u16(t, row, sg::kWord, 0);
        t[row].state = 1;
    } else if (t[row].state == 2) {
        // State 3 has no branch here, so the 5 is written on one tick only.
        pvar_write_u16(t, row, sg::kFolded, 5);
        t[row].state = 3;
    }
}

}  // namespace qz::game
