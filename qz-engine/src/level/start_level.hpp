// Which level the program is in, and everything the engine side needs of one
// level before it can be shown: the level record, its mobys as engine
// records and the fog settings. Used for the start level before the window
// opens and, on the travel loader thread, for every destination.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/view/fog_state.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/spawn_result.hpp"

namespace qz::engine {

// The process-wide number of the level now loaded; none until the first
// level switch, which alone writes it.
inline constexpr uint32_t kNoLevel = UINT32_MAX;
uint32_t current_level();
void set_current_level(uint32_t level);

// QZ_LEVEL's value: trimmed, an optional "+" and decimal digits within 32 bits.
std::optional<uint32_t> parse_level_index(std::string_view value);
// "QZ_LEVEL must be a level index, got \"7a\"" when QZ_LEVEL is set and not
// a level index (bytes that are not UTF-8 included): the start ends with the
// usage status 2.
std::optional<std::string> malformed_level_switch();
// The current level; while there is none, QZ_LEVEL, else 1 for first-game
// data and 0 for second-game data (the data folder fixed at start).
uint32_t start_level_from_env();

struct LoadedLevel {
    LevelData data;
    MobySpawnResult spawn;
    FogSettings fog;
    uint32_t level = 0;
};

// `pool`: as for load_level_now.
Res<LoadedLevel> load_start_level(const DataFolder& data, uint32_t level, const LevelEntry& entry,
                                  platform::TaskPool* pool = nullptr);
Res<LoadedLevel> load_start_level(const std::filesystem::path& data_dir, uint32_t level, const LevelEntry& entry,
                                  platform::TaskPool* pool = nullptr);
Res<FogWorld> load_fog_world(const std::filesystem::path& data_dir, uint32_t level);

}  // namespace qz::engine
