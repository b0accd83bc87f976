// Steps 5 to 7 of the start-up: the start level, the start state and the
// synchronous load of the start level, all before any window exists.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/src/app.hpp"
#include "qz-engine/src/view/fog_state.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/start_level.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "core/src/error.hpp"

namespace qz::engine {

// What the start-up load hands to the application assembly.
struct StartUpLoad {
    uint32_t level = 0;
    std::array<uint8_t, 3> background{};  // the level's GS clear colour
    LevelFog fog;                          // the level's fog, for the game camera
    std::optional<StartProgress> start_state;
    std::optional<LoadedLevel> loaded;     // moved into the world by the assembly
};

// The load report: the level line with the five timed steps, the background
// colour and the controls text.
std::string load_report(const LevelData& data, uint32_t level, const std::filesystem::path& data_dir);

// Builds the start state and loads the start level (its parallel steps on
// `pool`); prints the level's load report. A failure ends the program before
// the window opens.
Res<StartUpLoad> load_start_up(const DataFolder& data, platform::TaskPool* pool = nullptr);

// "the data folder {} has no level 99 (levels/99); it has levels 00, 01" when
// the level's files are not there.
std::optional<std::string> missing_level(const DataFolder& data, uint32_t level);
// The last line of a failed start-level load: the level, its files and the
// check to run (for a folder of quelm-demo-folder, which no disc check
// knows, the command that writes it again).
std::string level_load_hint(const DataFolder& data, uint32_t level);

// Second-game data with the front end wanted: loads the front end and adds
// its plug-in.
Res<void> load_front_end(platform::App& app, const std::filesystem::path& data_dir);

// The placed instance the moby-table build adopts: the ship the spawn step
// parked at the level settings' spot (none without a record or a ship).
gameplay::AdoptedInstance adopted_ship_instance(const MobySpawnResult* spawn);

// The spawn record, inserted among the renderers' plug-ins.
void insert_spawn_record(platform::App& app, StartUpLoad& load);
// The level resources inserted after the audio plug-in: the fog settings,
// the clear colour and the level data.
void insert_level_resources(platform::App& app, StartUpLoad& load);

}  // namespace qz::engine
