// What level start and the death reload both do to build a level's game-side
// state from the loaded level: the group lists of the gameplay file, the
// spatial grid, the camera links, the instance bindings of the updatable
// mobys, and the per-level value record and address set, each computed once
// per level slot.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-formats/src/level/paths.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/ship_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::engine {
struct LevelData;
}

namespace qz::engine::gameplay {

// Per list of the file's group list section: the slots whose identifiers
// `slot_of` resolves, or none (a negative offset, or nothing resolved).
using UidLookup = std::function<std::optional<uint64_t>(uint16_t uid)>;
std::vector<std::optional<std::vector<uint64_t>>> group_lists_from_file(const UidLookup& slot_of,
                                                                        std::span<const uint8_t> gameplay);

// The game state's moby group lists from the gameplay file, each member the
// row of the live moby with that spawn id (a row past 16 bits is left out).
void install_group_lists(game::GameState& state, const game::MobyArray& table, std::span<const uint8_t> gameplay);

// The level's volume shapes as one new shared copy, held by the tick state
// and given to the game state in place of what they held.
void install_level_shapes(game::Play& play, const formats::LevelShapes& shapes);
// Replaces the game state's path list and its splines (the same point
// lists: the currents measure their segments into the splines' fourth
// words); the number of paths.
uint64_t install_paths(game::GameState& state, std::span<const formats::PathPoints> paths);

// The level's shared data bytes from the gameplay file into the game state;
// a file that does not hold them leaves them empty, silently.
void install_shared_data(game::GameState& state, std::span<const uint8_t> gameplay);

// The level's respawn block, as the reset blocks take it.
game::ResetBlock level_respawn_block(const LevelData& level);

// A life on the level begins: both reset blocks take the level's respawn
// block (each with its word 1), both life ticks the tick counter as it is,
// and everything else of the life starts at zero.
void seed_life(game::GameState& state, const game::ResetBlock& level_block, uint64_t tick);

// With a moby adopted and the ship-adopted switch off, the adopted moby's
// per-moby value is 0.
void note_adopted_moby_value(game::GameState& state, const AdoptedMoby& adopted, bool ship_adopted);

// A new grid holding every updatable moby kept in the grid, in slot order up
// to the first free slot, installed as the game state's shared grid.
void rebuild_spatial_grid(game::GameState& state, game::MobyArray& table);

// One value per camera record: present when its flag byte is set.
struct CameraLinkRecord {
    uint8_t flag = 0;
    uint32_t value = 0;
};
std::vector<std::optional<uint32_t>> camera_link_values(std::span<const CameraLinkRecord> records);

// The updatable mobys of [first, end): those with an update routine that
// resolves to an update code, and classes 419 and 87; a slot past the
// slot-to-instance list stops the program.
std::vector<InstanceBinding> instanced_moby_bindings(const game::MobyArray& table, uint64_t first, uint64_t end,
                                                     std::span<const uint64_t> slot_to_instance,
                                                     const MobyAnim* instance_store);

// A fresh damage table: 64 empty slots.
game::DamageTable damage_table_new();

// The moby's transform and identity in one compact record.
struct MobySnapshot {
    formats::Ps2Vec bounds{};
    formats::Ps2Vec position{};
    std::array<std::array<formats::Ps2Float, 3>, 3> rows{};
    formats::Ps2Float scale{};
    uint32_t render_word = 0;
    uint32_t rig_word = 0;
    uint16_t flags = 0;
    uint16_t class_id = 0;
    uint8_t kept_in_grid = 0;
    friend bool operator==(const MobySnapshot&, const MobySnapshot&) = default;
};
MobySnapshot moby_snapshot(const game::MobyRecord& m);

// On level 13, with ship 2 and the record's adopted byte set: the level's
// ship moby (the first of class 533 in a state of 252 or less) becomes the
// record's ship: a ship adopted before it is dropped from the update and
// the grid, the record takes the ship's fixed placement, number and first
// three private values, and the moby's animation restarts on sequence 1.
// Anywhere else nothing changes.
void adopt_level13_ship(game::MobyArray& table, game::ShipRecord& ship, uint32_t level,
                        const game::MobyClassProvider& classes);

// The per-level value record and the per-level address set, each computed
// once per level slot (levels above 19 share slot 19) and the same
// afterwards.
using LevelValue = std::array<uint8_t, 12>;
// Their computation from the level's overlay.
class LevelSlotSource {
public:
    virtual ~LevelSlotSource() = default;
    virtual LevelValue value(uint32_t level) = 0;
    virtual std::set<uint32_t> address_set(uint32_t level) = 0;
};
// The defaults the game takes when the overlay cannot be read; how the
// overlay gives them is set down nowhere, so they are what every level gets.
LevelValue level_value_compute();               // every byte 1
std::set<uint32_t> level_address_set_compute();  // empty
class DefaultLevelSlots final : public LevelSlotSource {
public:
    LevelValue value(uint32_t) override { return level_value_compute(); }
    std::set<uint32_t> address_set(uint32_t) override { return level_address_set_compute(); }
};
// The 20 slots of each, filled on first use from the source.
class LevelSlotCache {
public:
    explicit LevelSlotCache(LevelSlotSource& source) : source_(source) {}
    LevelValue value_record(uint32_t level);
    std::set<uint32_t> address_set(uint32_t level);

private:
    LevelSlotSource& source_;
    std::mutex mutex_;
    std::array<std::optional<LevelValue>, 20> values_{};
    std::array<std::optional<std::set<uint32_t>>, 20> sets_{};
};
// The process-wide slots, for the current level (`start_level_from_env`).
LevelValue level_value_record();
std::set<uint32_t> level_address_set();
// The slot of a level number.
uint32_t level_slot(uint32_t level);

}  // namespace qz::engine::gameplay
