// The tick context: what the hero, item and gadget code may know of the
// level's mobys in one tick, gathered by the tick before the hero frame
// update and read through the tick view.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/moby_update/services/held_moby.hpp"
#include "qz-game/src/moby_update/triggers/trigger_records.hpp"

namespace qz::game {

using formats::Ps2Float;
using formats::Ps2Vec;

// The level's shared, copy-on-write list of 48-byte records.
using SharedRecord = std::array<uint8_t, 48>;
using SharedRecordTable = std::shared_ptr<std::vector<SharedRecord>>;

// The table for writing: kept when the holder is its only holder, else a
// copy that the holder then holds.
std::vector<SharedRecord>& shared_table_make_mut(SharedRecordTable& holder);

struct TriggerRecord {
    uint64_t row = 0;
    MobyTriggerRecord trigger{};
    std::array<Ps2Float, 3> position{};
    std::array<Ps2Float, 9> rows{};
    uint8_t priority = 0;
    friend bool operator==(const TriggerRecord&, const TriggerRecord&) = default;
};

struct TargetRecord {
    uint64_t row = 0;
    std::array<Ps2Float, 3> position{};
    uint32_t word = 0;
    uint16_t pair = 0;
    uint8_t byte58 = 0;
    uint8_t collected = 0;
    uint8_t class_range = 0;
    friend bool operator==(const TargetRecord&, const TargetRecord&) = default;
};

struct SpecialClassRecord {
    uint64_t row = 0;
    uint8_t entry_found = 0;
    std::array<uint8_t, 128> entry{};
    std::array<Ps2Float, 3> position{};
    Ps2Float heading{};
    std::array<uint8_t, 16> block_0{};
    uint32_t block_16 = 0;
    std::array<uint8_t, 16> block_28{};
    std::array<uint8_t, 8> block_44{};
    uint32_t block_52 = 0;
    uint32_t block_60 = 0;
    uint16_t class_id = 0;
    uint8_t always_active = 0;
    uint8_t flag_bit0 = 0;
    friend bool operator==(const SpecialClassRecord&, const SpecialClassRecord&) = default;
};

struct ReferenceMoby {
    uint64_t tag = 0;  // 1 present
    uint64_t row = 0;
    std::array<Ps2Float, 3> position{};
    uint16_t class_id = 0;
    uint32_t heading = 0;  // the bits of the third rotation value
    friend bool operator==(const ReferenceMoby&, const ReferenceMoby&) = default;
};

struct TickContext {
    ReferenceMoby reference{};
    std::optional<HeldMobyRecord> held;
    std::vector<TriggerRecord> triggers;
    std::vector<uint64_t> trigger_rows;
    std::vector<SpecialClassRecord> special;
    std::array<Ps2Float, 3> camera_eye{};
    std::array<Ps2Float, 2> camera_values{};  // the third and second values of the view's second vector
    std::vector<TargetRecord> targets;
    std::vector<std::pair<uint64_t, uint16_t>> target_words;
    uint64_t path_index = 0;
    std::optional<std::vector<Ps2Vec>> path;
    SharedRecordTable shared_records = std::make_shared<std::vector<SharedRecord>>();
    uint64_t controlled_priority = 0;
};

// The hero code's read-only window on the context.
struct TickView {
    const TickContext* context = nullptr;
};

}  // namespace qz::game
