// The level-14 electric arcs: three slots that owner units claim, feed with
// their emitter pose and target every tick and release, which the arc
// manager steps once a tick, and the draw list its frame hook rebuilds.
// Host single precision, console world axes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

inline constexpr uint32_t kNoArcLight = 0xFFFFFFFFu;

namespace arc_state {
// Free; claimed; first supply; supplied again after a step; stepped, awaiting
// the next supply.
inline constexpr uint32_t kFree = 0, kClaimed = 1, kFirstSupply = 2, kSupplied = 3, kStepped = 4;
}  // namespace arc_state

using ArcVec = std::array<float, 4>;

struct ArcSlot {
    uint64_t used = 0;   // 1 while an owner holds it
    uint64_t owner = 0;  // the owner's moby row
    uint32_t arc_state = 0;
    std::array<uint32_t, 2> light_handles{kNoArcLight, kNoArcLight};  // source, end; below 8 an entry
    std::array<ArcVec, 4> source{};  // emitter: forward axis, second axis, -, position
    ArcVec target{};
    ArcVec end_point{};  // where the drawn arc ends, w = 1
    std::array<std::array<ArcVec, 20>, 2> strands{};  // local points: x along the arc, y and z across
    std::array<float, 3> wave_phases{};
    int32_t light_flags = 0;    // bit 0 a light at the source, bit 1 at the end
    int32_t spark_variant = 0;  // 1: the flashes stick to the source or the end
    float scroll_phase = 0.0f;  // core ribbons' texture scroll, in (-8, 0]
    friend bool operator==(const ArcSlot&, const ArcSlot&) = default;
};

inline void digest_fields(Digest& d, const ArcSlot& s) {
    d.add(s.used, s.owner, s.arc_state, s.light_handles, s.source, s.target, s.end_point, s.strands);
    d.add(s.wave_phases, s.light_flags, s.spark_variant, s.scroll_phase);
}

struct ArcRecords {
    std::array<ArcSlot, 3> slots{};
    std::vector<FxPrimBatch> batches;  // written by the arcs' frame hook, copied by the batch dispatcher
    friend bool operator==(const ArcRecords&, const ArcRecords&) = default;
};

}  // namespace qz::game
