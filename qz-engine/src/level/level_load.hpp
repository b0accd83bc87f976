// Loading one level of the data folder into one record, synchronously, on
// the calling thread: the core files are read once, the big packed ones come
// through the engine data cache, and the parsed data go to every subsystem's
// load step in a fixed order. Second-game data take a road of their own.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/src/task_pool.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/view/fog_state.hpp"
#include "qz-engine/src/level/level_seed_data.hpp"
#include "qz-engine/src/level/level_steps.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/moby/moby_instances.hpp"
#include "core/src/error.hpp"

namespace qz::engine {

// A step's duration as whole seconds and nanoseconds.
struct LoadTime {
    uint64_t seconds = 0;
    uint32_t nanos = 0;
    static LoadTime since(std::chrono::steady_clock::time_point start);
    // seconds + nanos / 10^9, times 1000.
    double millis() const { return (double(seconds) + double(nanos) / 1e9) * 1000.0; }
};

// The class of a placed instance that the level has a class for.
struct SpawnedInstance {
    uint64_t class_slot = 0;  // index of the instance's class record
    float scale = 1.0f;
    friend bool operator==(const SpawnedInstance&, const SpawnedInstance&) = default;
};

struct LevelData {
    uint32_t level = 0;
    MobyLevelData mobys;
    // The placed mobys (120-byte records) and, in the same order, the spawn
    // test's record of each (absent: the instance did not pass).
    std::vector<formats::MobyInstanceRecord> moby_instances;
    std::vector<std::optional<SpawnedInstance>> spawn_records;
    // Per class of `mobys.classes`: its class animation data (bind pose,
    // joint records and the sequences that read; never absent), which the
    // game logic's class templates hold too (load_moby_class_anims).
    std::vector<std::shared_ptr<const formats::MobyBindPose>> class_data;
    std::vector<formats::Tfrag> tfrags;  // first game: with baked vertex colours
    std::vector<formats::LevelTexture> textures;
    TfragMips tfrag_mips;
    TieLevelData ties;
    ShrubLevelData shrubs;
    std::optional<SkyLevelData> sky;  // absent: the level has no sky
    OcclusionLevel occlusion;
    ParticleLevelData particles;
    std::optional<HudLevelData> hud;
    WaterLevelData water;
    SeaFxBank sea_fx;
    std::optional<formats::LevelCollision> collision;
    std::optional<SoundLevelData> sound;
    std::vector<uint8_t> gameplay;           // the whole unpacked gameplay file
    std::vector<uint32_t> moby_class_ids;    // the core header's moby class table, in order
    LevelFog fog;
    std::array<uint8_t, 3> background{};
    float death_height = 0;  // also the tick's start value after a death
    // What the game state takes at level start and after a death; no reader
    // of their bytes exists yet, so they stay neutral.
    LevelRespawnBlock respawn_block;
    std::array<LevelAsset, kLevelAssets> shared_assets{};
    std::optional<LevelRippleData> ripple;
    std::vector<uint32_t> extra_class_ids;
    std::optional<LevelBlock> level_block;
    LoadTime read_time, wad_time, core_time, tfrags_time, textures_time;

    // The five timed steps together, in milliseconds.
    double load_millis() const;
};

// What the gameplay bridge takes of each placed instance from its render
// record: the class index (the last class of an id, as the light pass finds
// it) and the scale, the class scale times the instance's own with the
// console's multiply; none for an instance whose class the level lacks.
std::vector<std::optional<SpawnedInstance>> placed_class_records(const MobyLevelData& mobys);

// The core's tfrags, parsed on `pool` (as for load_level_now): the same
// fragments, or the same first error, as formats::read_tfrags gives.
formats::FResult<std::vector<formats::Tfrag>> read_tfrags_on(const CoreHeader& header, Bytes core,
                                                             platform::TaskPool* pool);

// "levels/07" or "G/LEVEL3.WAD": where a level's files are in the data folder.
std::string level_place(const DataFolder& data, uint32_t level);

// Level `level` of the data folder (0 to 18 in the first game; the level
// file's number in the second). The error names the failing step. The
// independent per-element steps (the tfrag parse and light bake) run on
// `pool` when it has more than one thread, with the same result as without.
Res<LevelData> load_level_now(const DataFolder& data, uint32_t level, platform::TaskPool* pool = nullptr);
// As above for the folder at `data_dir`, its game kind probed here.
Res<LevelData> load_level_now(const std::filesystem::path& data_dir, uint32_t level,
                              platform::TaskPool* pool = nullptr);

// The moby class ids of a core header's class table, in order.
std::vector<uint32_t> level_moby_class_ids(const CoreHeader& header);

}  // namespace qz::engine
