// Whether, and in which state, a placed moby is spawned, decided from a few
// fields of its instance record and the level's progress record.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "qz-formats/src/moby/moby_instances.hpp"

namespace qz::formats {

// The level's progress as the spawn rule reads it; only the group slots are
// written.
struct SpawnProgress {
    std::array<uint8_t, 256> id_bits{};       // bit n: byte n / 8, bit n % 8; ids 0 .. 2047
    std::array<uint16_t, 64> group_slots{};   // 0: free, else instance id + 1
    std::array<uint8_t, 16> key_table{};      // 0xFF: empty entry
    std::set<int32_t> id_set;
    std::map<int32_t, uint8_t> id_flags;
};

inline constexpr uint8_t kNoGroupSlot = 0xFF;
inline constexpr uint8_t kNoRuleFlags = 0xFE;

struct SpawnEntry {
    uint16_t start_value = 0;
    uint16_t kept_value = 0;
    uint8_t group_slot = kNoGroupSlot;  // 0 .. 63, kNoGroupSlot, or kNoRuleFlags
    uint8_t spawn = 1;                  // 1 spawn, 0 do not
    bool operator==(const SpawnEntry&) const = default;
};

SpawnEntry spawn_rule(const MobyInstanceRecord& instance, SpawnProgress& progress);
// In record order, so earlier instances take group slots first.
std::vector<SpawnEntry> spawn_rule_entries(std::span<const MobyInstanceRecord> instances, SpawnProgress& progress);

}  // namespace qz::formats
