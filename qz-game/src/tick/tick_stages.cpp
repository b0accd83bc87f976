/*
 * Forwards each stage call to the free function of the same name, so that the tick can reach the
 * stages through an object. The hero and camera stages also receive the routines this object
 * holds; the other calls pass their arguments through unchanged.
 */
#include "qz-game/src/tick/tick_stages.hpp"

#include "qz-game/src/tick/camera_stage.hpp"
#include "qz-game/src/tick/hero_overrides.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::game {

TickContext TickStages::tick_context_new(const MobyArray& table, uint64_t controlled_row) {
    // The full qualification matters: inside the class the bare name finds this method first, and
    // the call would recurse without end.
    return qz::game::tick_context_new(table, controlled_row);
}

std::optional<SpecialClassRecord> TickStages::special_class_record(const MobyArray& table, uint64_t row,
                                                                   const SharedLevelRecord* level_record) {
    return qz::game::special_class_record(table, row, level_record);
}

std::optional<TargetRecord> TickStages::target_record(const MobyArray& table, uint64_t row) {
    return qz::game::target_record(table, row);
}

std::vector<uint64_t> TickStages::live_rows_prefix(const MobyArray& table) { return qz::game::live_rows_prefix(table); }

std::vector<uint64_t> TickStages::tick_targets(const Play& play, TickStateServices* services) {
    return qz::game::tick_targets(play, services);
}

void TickStages::hero_overrides_apply(const HeroSnapshot& snapshot, Play& play, const HeroFrameArgs& args,
                                      const ItemCallback* item_callback) {
    // `hero_` goes in first, so the overrides run with this object's hero routines.
    qz::game::hero_overrides_apply(hero_, snapshot, play, args, item_callback);
}

CameraStageResult TickStages::camera_stage(Play& play, TickStateServices* services, uint64_t controlled_row,
                                           const CollisionWorld& world) {
    // `cameras_` plays the same part for the camera stage.
    return qz::game::camera_stage(cameras_, play, services, controlled_row, world);
}

}  // namespace qz::game
