// The level schedules. A level switch runs LevelUnload while the old level is
// in place, replaces the level resources, then runs LevelStartup and
// LevelPostStartup; every plug-in with per-level state hooks its clean-up and
// set-up into these, so the switch needs to know none of them. For the start
// level the last two run once from PostStartup.
#pragma once

#include "platform/src/app.hpp"

namespace qz::engine {

namespace level_schedule {
inline const std::string LevelUnload = "LevelUnload";
inline const std::string LevelStartup = "LevelStartup";
inline const std::string LevelPostStartup = "LevelPostStartup";
}  // namespace level_schedule

// Marks an entity that a level switch keeps (every other entity is despawned).
struct KeepAcrossLevels {};

// PostStartup: runs LevelStartup, then LevelPostStartup, for the start level.
void start_level_schedules_system(platform::World& world);

class LevelSwitchPlugin : public platform::Plugin {
public:
    std::string name() const override { return "LevelSwitchPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
