// The state every placed moby of a level starts in: not created, hidden,
// moved or starting a sequence, decided once per level load by the class
// spawn rules, with the ground probe and the paths they ask for; the level's
// parked ship; and the plug-in that applies the states to the engine's
// entities and animation table when the level starts.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/src/error.hpp"
#include "platform/src/app.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/spawn_result.hpp"
#include "qz-engine/src/moby_render/spawn_hidden.hpp"
#include "qz-formats/src/level/paths.hpp"
#include "qz-formats/src/moby/moby_spawn.hpp"

namespace qz::engine {

// One ground probe as the rules made it: its point and the ground found.
struct GroundProbeRecord {
    float x = 0, y = 0, z = 0, ground = 0;
    friend bool operator==(const GroundProbeRecord&, const GroundProbeRecord&) = default;
};

// One collision triangle for the probe: three vertices (x, y, z).
using ProbeTriangle = std::array<float, 9>;

// What the class rules see of the level during one spawn step.
struct MobySpawnEnv {
    std::vector<formats::PathPoints> paths;
    std::vector<formats::Ps2Vec> kept_positions;  // of the created instances, in instance order
    std::filesystem::path data_dir;
    uint32_t level = 0;
    // Loaded on the first probe that needs them.
    std::optional<std::vector<ProbeTriangle>> triangles;
    std::vector<GroundProbeRecord> probe_log;
    // Reads the level's collision into triangles; the level's own files
    // when not set (tests give their own).
    std::function<Res<std::vector<ProbeTriangle>>()> read_triangles;

    // Empty when `index` is negative or past the paths.
    formats::PathPoints path_points(int32_t index) const;
    // The index-th created instance's position.
    std::optional<formats::Ps2Vec> spawned_position(int32_t index) const;
};

// The level's collision as probe triangles: "levels/NN/core_data.bin" through
// the data cache, the core index, its header and the collision block.
Res<std::vector<ProbeTriangle>> read_probe_triangles(const std::filesystem::path& data_dir, uint32_t level);
// The triangles, loaded once; a failure is warned about once and leaves none.
const std::vector<ProbeTriangle>& load_ground_probe_triangles(MobySpawnEnv& env);
// The ground height below (x, y, z): the first triangle hit by the segment
// from z + 0.5 down to 0.01, 0 when none is or the point lies outside
// [0, 1024) in x, y or z + 0.5. Logs the probe.
float spawn_ground_probe(MobySpawnEnv& env, float x, float y, float z);
// The same cast over a triangle list, without the log.
float ground_below(std::span<const ProbeTriangle> triangles, float x, float y, float z);

// The state of an instance when the rules are off: sequence 0 from its
// spawn state, nothing hidden or moved.
MobySpawnState default_spawn_state(const formats::MobyInstanceRecord& instance, const formats::MobyBindPose& cls);

// The level's record of the start state's level table as the group test
// reads it: the 2048 flag bits, the 64 group slots and the mission table.
formats::SpawnProgress level_entry_progress(const LevelEntry& entry);

// Which classes the game logic runs itself: the class's update code in the
// start level's class table, 255 for none.
using ClassUpdateCode = std::function<uint32_t(int32_t class_id)>;

// The step as the level load calls it, last of all (first game only): the
// class table of the start level given by QZ_LEVEL (capped at 19).
Res<MobySpawnResult> spawn_level_mobys(const std::filesystem::path& data_dir, uint32_t level, LevelData& data,
                                       const LevelEntry& entry);
// With the class table given; `read_triangles` as for MobySpawnEnv.
Res<MobySpawnResult> spawn_level_mobys(const std::filesystem::path& data_dir, uint32_t level, LevelData& data,
                                       const LevelEntry& entry, const ClassUpdateCode& update_code,
                                       std::function<Res<std::vector<ProbeTriangle>>()> read_triangles = {});

// The same over the gameplay file's bytes (unread with the rules off).
Res<MobySpawnResult> spawn_level_mobys_from(formats::Bytes gameplay, const std::filesystem::path& data_dir,
                                            uint32_t level, LevelData& data, const LevelEntry& entry,
                                            const ClassUpdateCode& update_code,
                                            std::function<Res<std::vector<ProbeTriangle>>()> read_triangles = {});

// One text per probe: z − ground − 0.5 in single precision, with its sign
// and two decimals (+0.25, -1.50); a positive value hides the probe's moby.
std::vector<std::string> format_ground_probes(std::span<const GroundProbeRecord> probes);

// The report lines of a step: totals, per class, the probes.
std::string spawn_report(const LevelData& data, const MobySpawnResult& result, uint64_t placed_count,
                         uint64_t not_kept, std::span<const GroundProbeRecord> probes);

// ---- The ship ----------------------------------------------------------------

// The spaceships file's class as a new class of the level: its texture, class
// record and class entry appended; the index of the new class.
Res<uint64_t> load_ship_assets(const std::filesystem::path& data_dir, uint32_t ship, LevelData& data);
// The same over the file's bytes.
Res<uint64_t> add_ship_assets(formats::Bytes file, uint32_t ship, LevelData& data);
// A spaceships file's class as a new class `class_id` of the level, with the
// file's first picture (`blob` 0) or its second as its texture: the texture a
// new moby texture one above the largest index in use (an error from 255
// on), the class record with that texture in slot 0 and the other fifteen
// unused, and its pose data appended; the index of the new class.
Res<uint64_t> add_ship_class(formats::SpaceshipFile parts, uint8_t blob, int32_t class_id, LevelData& data);

// The 120-byte instance of the ship at (x, y, z) facing `yaw`.
formats::MobyInstanceRecord ship_instance_record(int32_t class_id, const std::array<formats::Ps2Float, 4>& spot);

// ---- The plug-in ---------------------------------------------------------------

// Applies the spawn result once the level's render entities exist.
void spawn_ship_after_load(platform::World& world);
// Puts every SpawnHidden entity back to hidden when something showed it.
void keep_spawn_hidden(platform::World& world);

class MobySpawnPlugin : public platform::Plugin {
public:
    std::string name() const override { return "quelm::moby_spawn::MobySpawnPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
