/*
 * Copies the moby table into a snapshot, adding one entry per record to three lists in table
 * order, so the same index means the same moby in each. The state's grid and level record are
 * attached afterwards.
 */
#include "qz-game/src/game_state/moby_snapshot.hpp"

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

MobyAnimSnapshot moby_anim_snapshot(const MobyArray& table, const GameState& state) {
    MobyAnimSnapshot s;
    s.summaries.reserve(table.size());
    for (const MobyRecord& m : table.records) {
        MobySummary r;
        r.bounds = m.bounds;
        r.position = {m.position.x, m.position.y, m.position.z};
        // The matrix has four values per row and the fourth is left out: row 2 reads 8, 9 and 10.
        for (size_t row = 0; row < 3; ++row)
            for (size_t k = 0; k < 3; ++k) qz::at(r.rows[row], k) = m.matrix[4 * row + k];
        r.scale = m.scale;
        r.rig_word = m.rig_word;
        r.change_stamp = uint32_t{m.change_counter} | uint32_t{m.slot_tag} << 16;
        r.flags = m.flags;
        r.class_id = m.class_id;
        r.kept_in_grid = m.kept_in_grid;
        s.summaries.push_back(r);
        s.anim_states.push_back(m.anim);
        s.class_ids.push_back(m.class_id);
    }
    bool any_blend = false;
    for (const auto& entry : state.class_anim_slots) any_blend = any_blend || entry.has_value();
    // With no slot filled, the blend snapshots keep their default.
    if (any_blend) s.blend_snapshots = state.class_anim_slots;
    s.spatial_grid = state.spatial_grid;
    s.level_record = state.shared_level_record;
    return s;
}

}  // namespace qz::game
