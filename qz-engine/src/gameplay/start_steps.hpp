// Level start's own steps: the hero's placement from QZ_HERO_AT, his hand
// items and the tables that go with them, the level's paths and trigger
// volumes, its camera records, the joint lists and gait records of its
// classes, and its moby collision; the instance refresh is the base class's.
// Each optional table that cannot be read prints one line naming what the
// level will lack and the start goes on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qz-engine/src/gameplay/hand_items.hpp"
#include "qz-engine/src/gameplay/level_core.hpp"
#include "qz-engine/src/gameplay/level_start.hpp"
#include "qz-formats/src/level/gameplay.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/game_state/ship_record.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"

namespace qz::engine::gameplay {

// QZ_HERO_AT's numbers: the pieces between commas, each trimmed, that parse
// as finite 32-bit floats, in order.
std::vector<float> parse_hero_at(std::string_view value);

// "[1.0, 2.0, 3.0]" (one decimal at least, as floats are shown in the lines).
std::string float_list_text(std::span<const float> values);

// The three byte lists the low three bytes of `packed` name (low byte
// first), each empty past the table.
std::array<std::vector<uint8_t>, 3> pick_byte_lists(uint32_t packed, std::span<const std::vector<uint8_t>> table);

// The hero mesh's joint palette: the class's joint count or, when its skinned
// vertices name a higher joint, that joint's index plus one.
uint32_t hero_joint_palette_size(const formats::MobyClass& cls);

// The words at d + 60, d + 64 and d + 68 of the gameplay file, d being its
// first signed 32-bit word; -1 for each that does not lie wholly in the
// file, and all three -1 when the file has 3 bytes or fewer or d is not
// positive.
std::array<int32_t, 3> gameplay_header_triple(std::span<const uint8_t> gameplay);

// The level's ship number: QZ_SHIP (trimmed, an optional "+" and decimal
// digits) when below 3; else the number the last travel left behind
// (travel_ship_number, when not negative); else 0 up to level 7, 1 for
// levels 8 to 13 and 2 above.
uint32_t ship_env_override(uint32_t level);
// QZ_SHIP_ADOPTED (trimmed) exactly "1", unless a travel's level load has
// started (travel_load_started).
bool ship_adopted_env();

// The hero record's position and rotation (x, y, z, w each), every float of
// exponent 255 as the largest finite float of its sign.
std::array<formats::Ps2Float, 8> hero_start_pose(const game::HeroRecord& hero);

// The level's ship record before the level-13 adoption: the table's adopted
// moby, the hero's start pose, the gameplay file's header triple, the ship
// kind of the level and the adopted switch.
game::ShipRecord level_ship_record(const AdoptedMoby& adopted, const game::HeroRecord& hero,
                                   std::span<const uint8_t> gameplay, uint32_t level);

// The level's load pass over the play state: one frame step of every live
// moby through a services context like the tick's (a copy of the hero
// record, the load pass's inventory view, the class templates, the level's
// group table, the unported-routine hook, the level's collision and the
// particle system when there is one); then the tick counter goes up by one.
// The seed before and after and the counts (the statics per class as they
// are bound) go into `play.load_pass`.
void run_load_pass(Play& play, ParticleSim* particles, const StartState* start, uint32_t palette_matrices,
                   const game::MobyRoutines* routines = nullptr);
// The scheduler-driven statics: the updatable mobys of the table's static
// slots bound to their instances, and their number per class (also into
// `play.load_pass` when the load pass ran).
void bind_scheduler_statics(Play& play, const MobyAnim* instance_store);
// The level's group table: no words, the level number and, when the start
// state has a record of the level, its 16 mission bytes as both the entry
// bytes and the entry states.
game::LevelGroupRecords level_group_table(uint32_t level, const StartState* start);
// The joint palette a dynamic slot is drawn with: the largest of the level's
// classes, 1 at least.
uint32_t level_palette_matrices(const LevelData* level);

// One of the level's class headers as the back items read it: the class id,
// the header's word at byte 180 and the class record at the same index
// (none when the class's record did not read).
struct LevelClassHeader {
    int32_t class_id = 0;
    uint32_t word180 = 0;
    std::shared_ptr<const formats::MobyBindPose> record;
};
// The level's parsed classes in their order with their class records; the
// header word at byte 180 is the class's scale word.
std::vector<LevelClassHeader> level_class_headers(const LevelData& level);
// The record of the first class header with the id (its lists travel with
// it); none when no header has the id.
std::optional<std::shared_ptr<const formats::MobyBindPose>> class_record_lists(std::span<const LevelClassHeader> headers,
                                                                              uint16_t class_id);

// The level's back packs (items 2, 3, 4; classes 607, 608, 609 unless the
// item table names a positive class), head items (5, 6, 7; classes 433,
// 1289, 1290) and the companion's class (item 1's, else 601), each kept with
// its class record when the level has the class, and the companion header's
// word at byte 180. None without the pack of item 2 or without the
// companion's class.
std::optional<BackItemRecord> find_back_items(std::span<const LevelClassHeader> headers,
                                              const std::optional<ItemClassTable>& items);
// The line that says what was found, and whether it goes to standard error.
std::pair<std::string, bool> back_items_line(const std::optional<BackItemRecord>& found);
// The hero record's back-pack set (the packs and the companion's class
// lists) and head-gear set, each a new shared set in place of the old.
void hero_set_back_packs(game::HeroRecord& hero, std::vector<game::EquipmentAnimRecord> back_packs,
                         formats::MobyBindPose companion);
void hero_set_head_items(game::HeroRecord& hero, std::vector<game::EquipmentAnimRecord> head_items);
// Puts the level's back-item data into the hero record: the two sets, each
// entry starting its class's first sequence; the hero record takes the
// level number in every case.
void install_back_packs(game::TickState& tick, const std::optional<BackItemRecord>& back_items, uint32_t level);

// QZ_LEVEL_CAMERAS: off only for exactly "0" (not trimmed).
bool level_cameras_enabled();

// The follow camera's camera block: the level's camera records as the
// follow camera installs them, the class-17 regions of the tick's own camera
// records and whether those were gathered.
struct CameraBlock {
    game::FollowCameraLevelSet set;
    uint64_t class17_regions = 0;
    bool ported = false;
};
// The level's records as the follow camera's list, with the level's volume
// table. The gathering of the tick's camera records is the game state's part;
// until it exists the block has no regions and is not ported.
CameraBlock level_camera_block(std::span<const formats::LevelCamera> records, std::shared_ptr<const void> handle,
                               formats::SharedLevelShapes level_views);

// The level's camera records installed into the follow camera, their moby
// links first remapped through the play state's instance map; the remapping
// error's text when a link could not be remapped (the records go in as read).
struct CameraInstall {
    std::optional<std::string> remap_error;
    uint64_t class17_regions = 0;
    bool ported = false;
};
CameraInstall install_level_cameras(Play& play, std::vector<formats::LevelCamera>& records,
                                    std::span<const uint8_t> gameplay);

// The lookup the camera links go through: a placed instance's moby row as
// the table placed it; none for one the table did not create or past the map.
std::optional<int32_t> instance_moby(std::span<const std::optional<uint64_t>> instance_map, int32_t instance);

// The sources level start reads: the data folder (default: the program's)
// and the level's class ids and the class templates.
struct StartSources {
    std::filesystem::path root;
    uint32_t level = 0;
    std::vector<uint32_t> class_ids;
    std::shared_ptr<const game::ClassTemplateTable> templates;
    CoreSource core() const { return CoreSource{root, level, class_ids}; }
    HandItemLevel hand_item_level() const;
    bool class_has_update(uint16_t class_id) const;
};

class GameplayStartSteps : public LevelStartSteps {
public:
    // The data folder; none: the program's data root.
    explicit GameplayStartSteps(std::optional<std::filesystem::path> root = std::nullopt) : root_(std::move(root)) {}
    void hero_placement(platform::World& w, Play& play) override;
    void hand_items(platform::World& w, Play& play) override;
    void game_state_seeding(platform::World& w, Play& play) override;
    void level_cameras(platform::World& w, Play& play) override;
    void joint_lists(platform::World& w, Play& play) override;
    void load_pass(platform::World& w, Play& play) override;
    void hero_meshes(platform::World& w, Play& play) override;

    StartSources sources(const platform::World& w, const Play& play) const;
    // The seeding and load-pass steps, by name, in the order the last level
    // start ran them.
    const std::vector<std::string>& steps_run() const { return steps_run_; }

private:
    std::optional<std::filesystem::path> root_;
    std::vector<std::string> steps_run_;
};

}  // namespace qz::engine::gameplay
