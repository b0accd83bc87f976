/*
 * Builds a default tick context that carries just the controlled row's priority, left at its
 * default when the row lies past the table, and answers the camera stage from the play's stored
 * view and cut word.
 */
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/tick/play.hpp"
#include "qz-game/src/tick/tick_stages.hpp"

namespace qz::game {

TickContext TickStageRoutinesStandIn::tick_context_new(const MobyArray& table, uint64_t controlled_row) {
    TickContext context;
    if (controlled_row < table.size()) context.controlled_priority = table.records[controlled_row].priority;
    return context;
}

CameraStageResult TickStageRoutinesStandIn::camera_stage(Play& play, TickStateServices*, uint64_t,
                                                         const CollisionWorld&) {
    return {play.tick.camera.view, play.tick.camera.cut_word};
}

}  // namespace qz::game
