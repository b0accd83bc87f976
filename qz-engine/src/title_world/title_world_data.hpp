// The title world's data: the small level behind the first game's front end,
// read from the global title lump with the steps a level's load uses, with
// its fog zones, its scene and the sound data of the title's ambient sounds.
// The whole read runs on the title world's loader thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/src/error.hpp"
#include "platform/src/task_pool.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-formats/src/level/gameplay.hpp"
#include "qz-formats/src/level/scene.hpp"
#include "qz-formats/src/level/sound_defs.hpp"

namespace qz::engine {

inline constexpr const char* kTitleWorldFile = "global/unknown_14e8.bin";
// The title's sound tables in the boot executable.
inline constexpr uint32_t kTitleSoundEntriesAddress = 0x186100;
inline constexpr uint32_t kTitleSoundRecordsAddress = 0x1861E0;
inline constexpr size_t kTitleSoundEntries = 7;
inline constexpr size_t kTitleSoundRecords = 5;
// The two class ids whose sound lists the title's audio state holds.
inline constexpr int32_t kTitleSoundClassA = 1138;
inline constexpr int32_t kTitleSoundClassB = 1281;

struct TitleWorldData {
    // Level-shaped: mobys, tfrags, textures, ties, shrubs, sky, occlusion,
    // particle banks, collision, the gameplay block, class ids, fog and
    // background; no HUD, water, sea or sound of its own.
    LevelData level;
    formats::FogZones fog_zones;  // empty when they do not read
    std::optional<SoundLevelData> sound;
    std::shared_ptr<const formats::CutScene> scene;
};

// One sound record of 28 bytes: six words, two bytes and a half-word, little
// endian, as a sound definition whose last word is 0.
formats::SoundDef read_title_sound_record(formats::Bytes record28);

// The title's sound data: the global sound bank, the boot executable's two
// tables and the two class ids; none at the first failure (a sound bank that
// does not parse says so on standard error).
std::optional<SoundLevelData> load_title_sound_data(const std::filesystem::path& data_dir);

// The title world of the data folder; the error names the failing step.
Res<TitleWorldData> read_title_world_data(const std::filesystem::path& data_dir, platform::TaskPool* pool = nullptr);

}  // namespace qz::engine
