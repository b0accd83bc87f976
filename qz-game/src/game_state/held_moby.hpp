// The self-contained picture of the moby the hero is bound to, built for the
// hero code by the tick state services.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;

struct HeldMobyRef {
    uint64_t present = 0;
    uint64_t slot = 0;
    formats::Ps2Vec position{};
    friend bool operator==(const HeldMobyRef&, const HeldMobyRef&) = default;
};

struct HeldPosition {
    uint32_t present = 0;
    formats::Ps2Vec position{};
    friend bool operator==(const HeldPosition&, const HeldPosition&) = default;
};

struct GroupMemberSummary {
    formats::Ps2Vec position{};
    std::array<formats::Ps2Vec, 3> rows{};
    uint64_t slot = 0;
    uint32_t first_word = 0;
    uint16_t class_id = 0;
    uint8_t scene_state = 0;
    friend bool operator==(const GroupMemberSummary&, const GroupMemberSummary&) = default;
};

struct HeldMobyRecord {
    std::array<HeldMobyRef, 5> refs{};
    std::vector<formats::Ps2Vec> path_a;
    std::vector<formats::Ps2Vec> path_b;
    std::vector<HeldPosition> positions;
    std::array<std::optional<std::vector<GroupMemberSummary>>, 3> groups{};
    std::array<uint8_t, 32> story_flags{};
    uint64_t slot = 0;
    std::array<int32_t, 24> words{};
    uint16_t class_id = 0;
    uint8_t first_level_byte = 0;
    uint8_t time_scaled = 0;
    friend bool operator==(const HeldMobyRecord&, const HeldMobyRecord&) = default;
};

// The record of the moby in `slot` and of what its private block names
// (words 8 and 9 paths, 11..15 mobys, 16 how many of them to list with
// positions, 17..19 groups; a word past the block reads -1); none when the
// slot is past the table.
std::optional<HeldMobyRecord> held_moby_record(const GameState& game, const MobyArray& table, uint64_t slot);

}  // namespace qz::game
