// What level start seeds the game state with besides the tables of its own
// records: the death height, the level's value record and address set (each
// computed once per level slot), the ripple module, the instance groups of
// the placed mobys with the slot table they filled, and the copy of the
// level block.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

// The ripple module's state word until the module has been initialised.
inline constexpr uint32_t kRippleNotInitialised = 0xFFFFFFFFu;

// The ripple module: its own copies of the level's 36-byte ripple records,
// its lookup table and its state word.
struct RippleModule {
    std::vector<std::array<uint8_t, 36>> records;
    std::map<uint64_t, uint64_t> table;
    uint32_t state = kRippleNotInitialised;
    friend bool operator==(const RippleModule&, const RippleModule&) = default;
};

// One placed instance's group entry (6 bytes on the console): its count,
// its value, its group slot (254 without rule flags, 255 none) and whether
// it is created.
struct InstanceGroupEntry {
    uint16_t count = 0;
    uint16_t value = 0;
    uint8_t slot = 0;
    uint8_t created = 0;
    friend bool operator==(const InstanceGroupEntry&, const InstanceGroupEntry&) = default;
};

inline constexpr size_t kLevelBlockSize = 928;

struct LevelSeed {
    formats::Ps2Float death_height{};
    std::array<uint8_t, 12> level_value{};  // the level slot's value record
    std::set<uint32_t> address_set;         // the level slot's address set
    std::optional<RippleModule> ripple;     // none: the level has no ripple data
    std::vector<InstanceGroupEntry> instance_groups;
    std::array<uint16_t, 64> group_slots{};  // 0 free, else spawn id + 1
    // The level block's word and bytes (its list goes to the help block's
    // shared words); present 1 once a level carried the block.
    uint32_t block_word = 0;
    uint8_t block_present = 0;
    std::array<uint8_t, kLevelBlockSize> block_bytes{};
    friend bool operator==(const LevelSeed&, const LevelSeed&) = default;
};

}  // namespace qz::game
