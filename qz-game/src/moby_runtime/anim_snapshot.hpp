// The snapshot of the moby table that the moby runtime hands to the engine
// side (renderers, cameras, the items): per slot a summary of the record, the
// animation states and class ids, the blend snapshots when one is in use, and
// shared handles of the grid and the level's shared record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/moby_runtime/spatial_grid.hpp"

namespace qz::game {

struct SharedLevelRecord;

struct MobySummary {
    formats::Ps2Vec bounds{};
    std::array<formats::Ps2Float, 3> position{};
    std::array<std::array<formats::Ps2Float, 3>, 3> rows{};  // world matrix rows 0..2, x y z
    formats::Ps2Float scale{};
    uint32_t rig_word = 0;
    uint32_t change_stamp = 0;  // change counter, then the slot tag in the high half
    uint16_t flags = 0;
    uint16_t class_id = 0;
    uint8_t kept_in_grid = 0;
    friend bool operator==(const MobySummary&, const MobySummary&) = default;
};

struct MobyAnimSnapshot {
    std::vector<MobySummary> summaries;
    std::vector<formats::MobyAnimState> anim_states;
    std::vector<uint16_t> class_ids;
    std::vector<std::optional<formats::MobyFrame>> blend_snapshots;  // empty unless one is in use
    SharedSpatialGrid spatial_grid;
    std::shared_ptr<const SharedLevelRecord> level_record;

    // The slot's summary; none past the table.
    std::optional<MobySummary> summary(uint64_t slot) const;
};

}  // namespace qz::game
