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
#include "qz-game/src/cameras/follow_camera.hpp"

namespace qz::engine::gameplay {

// QZ_HERO_AT's numbers: the pieces between commas, each trimmed, that parse
// as 32-bit floats, in order.
std::vector<float> parse_hero_at(std::string_view value);

// "[1.0, 2.0, 3.0]" (one decimal at least, as floats are shown in the lines).
std::string float_list_text(std::span<const float> values);

// The three byte lists the low three bytes of `packed` name (low byte
// first), each empty past the table.
std::array<std::vector<uint8_t>, 3> pick_byte_lists(uint32_t packed, std::span<const std::vector<uint8_t>> table);

// The hero mesh's joint palette: the class's joint count or, when its skinned
// vertices name a higher joint, that joint's index plus one.
uint32_t hero_joint_palette_size(const formats::MobyClass& cls);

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
// The gathering of the tick's camera records is the game state's part; until
// it exists the block holds the level's records alone: no regions, not ported.
CameraBlock camera_block_stand_in(std::span<const formats::LevelCamera> records, std::shared_ptr<const void> handle);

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

private:
    std::optional<std::filesystem::path> root_;
};

}  // namespace qz::engine::gameplay
