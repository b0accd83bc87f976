#include "qz-game/src/moby_update/classes/floor_switch.hpp"

#include <algorithm>
#include <memory>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/switch_helpers.hpp"

namespace qz::game {

namespace {

bool floor_mark_matches(const Ps2Vec& point, float value) { return point.w.to_host() == value; }

void floor_marks_clear(PathPoints& points, float value) {
    for (Ps2Vec& p : points)
        if (floor_mark_matches(p, value)) p.w = Ps2Float::from_host(0.0f);
}

}  // namespace

void floor_switch_path_time(ServicesContext& ctx, int32_t path, Ps2Float value) {
    if (path < 0) return;
    const uint64_t index = static_cast<uint64_t>(path);
    const float v = value.to_host();
    GameState& g = ctx.game;
    if (index < g.path_table.size() && !at(g.path_table, index).empty()) floor_marks_clear(at(g.path_table, index), v);
    if (!g.shared_level_record) return;
    const std::vector<PathPoints>& shared = g.shared_level_record->paths;
    if (index >= shared.size() || at(shared, index).empty()) return;
    const PathPoints& points = at(shared, index);
    if (std::none_of(points.begin(), points.end(), [v](const Ps2Vec& p) { return floor_mark_matches(p, v); })) return;
    // Copied on write: a record that others hold too is replaced by a private
    // copy first; one the game state holds alone changes in place (every
    // record with paths is made writable: the level start's and the copies;
    // the fresh state's empty one has none and ends above).
    if (g.shared_level_record.use_count() > 1)
        g.shared_level_record = shared_level_record_clone(*g.shared_level_record);
    const std::shared_ptr<SharedLevelRecord> own = std::const_pointer_cast<SharedLevelRecord>(g.shared_level_record);
    floor_marks_clear(at(own->paths, index), v);
}

}  // namespace qz::game
