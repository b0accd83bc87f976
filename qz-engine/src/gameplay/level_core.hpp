// The small per-class tables of a level's core data that the game logic
// needs besides the classes the renderer loads: joint lists (where jets,
// exhausts, canopies and held items attach), gait records, the holding
// classes of the hero's arm, the mobys' and the ships' collision, and single
// class blocks. Every reader works on the level folder's core index and its
// unpacked core data; level start calls each once per level.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/src/error.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/level_core.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/src/moby/moby_collision.hpp"
#include "qz-engine/src/gameplay/holding_class.hpp"
#include "qz-game/src/game_state/game_state.hpp"

namespace qz::engine::gameplay {

// A level's unpacked core data with its parsed index.
struct LevelCore {
    std::shared_ptr<const formats::ByteBuffer> data;
    formats::CoreHeader header;
};

// Where the readers look: the data folder, the level, and the level's class
// ids in the order of its class table (the order the classes are read in).
struct CoreSource {
    std::filesystem::path root;
    uint32_t level = 0;
    std::vector<uint32_t> class_ids;
};

// Class id -> its joint lists, whole or in the compact form that keeps each
// list's joint bytes only.
using JointListMap = std::map<uint16_t, std::vector<formats::JointList>>;
using CompactJointMap = std::map<uint16_t, std::vector<std::vector<uint8_t>>>;
// (class id, kind byte) -> the gait record's two parts, as the game state keys them.
using GaitMap = std::map<std::pair<int16_t, uint8_t>, game::GaitRecord>;
// Whether a class has an update routine.
using ClassHasUpdate = std::function<bool(uint16_t class_id)>;

// The classes each reader looks at.
inline constexpr uint16_t kBodyJointClasses[] = {87, 419, 634};
inline constexpr uint16_t kSceneActorClasses[] = {0, 10, 419, 1365};
inline constexpr uint16_t kShipJointClasses[] = {531, 532, 533};

// "moby_class/0087".
std::string class_block_name(uint32_t class_id);

// The core data ("decompressing core_data"), the core index (its read error
// as it stands) and the parsed index ("parsing core index"), in that order.
Res<LevelCore> open_level_core(const std::filesystem::path& root, uint32_t level);
// The parsed index over bytes already read.
Res<LevelCore> level_core_of(std::shared_ptr<const formats::ByteBuffer> data, formats::Bytes index);

// The last block named after the class (a later entry of the same name
// replaces an earlier one), none without one; a block past the end of the
// core data is the error "<name> out of range".
Res<std::optional<formats::Bytes>> class_block(const LevelCore& core, uint32_t class_id);

// Lists 0, 1, 2 ... of a class block (at most 256), up to the first that
// cannot be read.
std::vector<formats::JointList> class_joint_lists(formats::Bytes block);

// The lists of the selected classes (the class ids that `select` keeps, in
// class-table order). Nothing selected: an empty map, no file read.
using ClassSelect = std::function<bool(uint32_t class_id)>;
Res<JointListMap> joint_lists_of(const LevelCore& core, std::span<const uint32_t> class_ids, const ClassSelect& select);
CompactJointMap compact_joint_lists(const JointListMap& lists);

// The readers.
Res<JointListMap> read_body_joint_lists(const CoreSource& source);
Res<JointListMap> read_scene_actor_joint_lists(const CoreSource& source);
Res<JointListMap> read_ship_joint_lists(const CoreSource& source);
Res<CompactJointMap> read_back_pack_joint_lists(const CoreSource& source, std::span<const uint16_t> pack_classes);
// Classes 0, 10, 419, 1365 and every class with an update routine.
Res<CompactJointMap> read_class_joint_lists(const CoreSource& source, const ClassHasUpdate& has_update);
// The gait records of every class with an update routine.
Res<GaitMap> read_gait_records(const CoreSource& source, const ClassHasUpdate& has_update);

// One gait record of a class block.
struct ClassGait {
    uint8_t kind = 0;
    std::array<uint8_t, 64> first{};
    std::array<uint8_t, 16> second{};
};
// The gait records of a class block. Where a class block keeps them is not
// known yet, so this finds none.
std::vector<ClassGait> read_class_gaits(formats::Bytes block);

// The two holding classes of the hero's arm (classes 1 and 2), each absent
// when it cannot be read; a class that does not parse says so on standard
// error.
HoldingClasses read_holding_classes(const CoreSource& source);
// The class body that a holding class's header locates; absent when the
// header's offset is not positive or passes the block's end. Which header
// word holds that offset is not known yet, so this finds none.
std::optional<formats::Bytes> holding_class_body(formats::Bytes block);

// The level's moby collision: every class blob of the core.
struct MobyCollisionRead {
    std::vector<formats::LevelMobyCollision> classes;
};
Res<MobyCollisionRead> read_moby_collision(const std::filesystem::path& root, uint32_t level);
Res<MobyCollisionRead> moby_collision_of(const LevelCore& core);
// A spaceship class's collision (classes 530 to 533, the file
// "global/spaceships/NNN.bin" with NNN = class - 530); none when its class
// block has no collision blob.
Res<std::optional<formats::MobyCollision>> read_ship_collision(const std::filesystem::path& root, uint32_t class_id);
Res<std::optional<formats::MobyCollision>> ship_collision_of(uint32_t class_id, formats::Bytes file);

// A copy of one class block of the level, through a process-wide cache of
// the level's core files: filled once per level (and data folder), failed
// until the level changes ("level core not read"); "no <name>" without the
// block, "<name> out of range" past the core data's end.
Res<std::vector<uint8_t>> load_level_core(const std::filesystem::path& root, uint32_t level, uint32_t class_id);
// How many times the cache has read the level's core files.
uint64_t level_core_fills();

}  // namespace qz::engine::gameplay
