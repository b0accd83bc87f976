// The tick context: what the hero, item and gadget code may know of the
// level's mobys in one tick, and the tick view through which they read it.
// The tick gathers it before the hero frame update (tick/tick_context.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/game_state/held_moby.hpp"
#include "qz-game/src/hero/hero_level_lists.hpp"
#include "qz-game/src/hero/race_info.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"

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
    // The level's Vivavezev targets, grind paths and hoverboard track.
    std::vector<SwingTarget> swing_targets;
    std::vector<std::vector<Ps2Vec>> grind_paths;
    std::optional<TrackRecord> track;
    // The board race's record (absent outside a race).
    std::optional<RaceInfo> race;
};

// What trigger_of gives: a trigger record without its row.
struct TriggerView {
    MobyTriggerRecord trigger{};
    std::array<Ps2Float, 3> position{};
    std::array<Ps2Float, 9> rows{};
    uint32_t priority = 0;
    friend bool operator==(const TriggerView&, const TriggerView&) = default;
};

struct CameraEyeView {
    std::array<Ps2Float, 3> eye{};
    std::array<Ps2Float, 2> values{};
    friend bool operator==(const CameraEyeView&, const CameraEyeView&) = default;
};

struct SpecialRecordsView {
    std::span<const SpecialClassRecord> records;
    CameraEyeView camera{};
};

struct ReferenceView {
    std::array<Ps2Float, 3> position{};
    uint16_t class_id = 0;
    uint32_t heading = 0;
    friend bool operator==(const ReferenceView&, const ReferenceView&) = default;
};

// The hero, item and gadget code's read-only window on the context: eleven
// operations, in slot order. It borrows the context for the tick's hero steps.
class TickView {
public:
    explicit TickView(const TickContext& context) : c_(&context) {}
    std::optional<TriggerView> trigger_of(uint64_t row) const;            // 0: the first record of the row
    uint64_t controlled_priority() const { return c_->controlled_priority; }  // 1
    bool is_trigger_row(uint64_t row) const;                                // 2
    std::span<const SharedRecord> shared_records() const;                   // 3
    SpecialRecordsView special_records() const;                             // 4
    CameraEyeView camera_eye() const;                                       // 5
    std::span<const TargetRecord> targets() const { return c_->targets; }   // 6
    std::optional<ReferenceView> reference_moby(uint64_t row) const;        // 7
    uint16_t target_word(uint64_t row) const;                               // 8: 0 without an entry
    const HeldMobyRecord* held_record() const { return c_->held ? &*c_->held : nullptr; }  // 9
    std::optional<std::span<const Ps2Vec>> path_points(uint64_t index) const;  // 10
    // The level's lists for the Vivavezev, the grinds and the hoverboard.
    std::span<const SwingTarget> swing_targets() const { return c_->swing_targets; }
    std::span<const std::vector<Ps2Vec>> grind_paths() const { return c_->grind_paths; }
    const TrackRecord* track_record() const { return c_->track ? &*c_->track : nullptr; }
    const RaceInfo* race_info() const { return c_->race ? &*c_->race : nullptr; }

private:
    const TickContext* c_;
};

}  // namespace qz::game
