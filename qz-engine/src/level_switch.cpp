/*
 * Registers the three level schedules and hooks the start level's set-up into PostStartup.
 */
#include "qz-engine/src/level_switch.hpp"

namespace qz::engine {

using namespace qz::platform;

// The order matters: LevelPostStartup systems can build on what the LevelStartup systems have set
// up.
void start_level_schedules_system(World& world) {
    world.run_schedule(level_schedule::LevelStartup);
    world.run_schedule(level_schedule::LevelPostStartup);
}

void LevelSwitchPlugin::build(App& app) {
    app.add_schedule(level_schedule::LevelUnload);
    app.add_schedule(level_schedule::LevelStartup);
    app.add_schedule(level_schedule::LevelPostStartup);
    app.add_system(schedule::PostStartup, make_system("start_level_schedules_system", start_level_schedules_system));
}

}  // namespace qz::engine
