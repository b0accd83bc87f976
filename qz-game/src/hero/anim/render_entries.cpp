/*
 * Resolves layer slots into blend layers. hero_layer_slots lines the records up in a fixed order,
 * and collect_render_entries drops each slot whose kind, joint list or source cannot be resolved,
 * then sorts what is left by serial. Nothing is kept between calls.
 */
#include "qz-game/src/hero/anim/render_entries.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace qz::game {

namespace {

std::optional<size_t> model_of_kind(uint8_t kind) {
    switch (kind) {
        case 12: return 0;
        case 13: return 1;
        case 24: return 2;
        default: return std::nullopt;
    }
}

// A sequence below this one of a layer with a holding class is the holding
// class's.
constexpr uint8_t kHoldingSequences = 23;

}  // namespace

// The place in this array is the tie-breaker: of two slots with equal serials the one nearer the
// front is emitted first, so item_layers precede hold_layers.
std::array<ItemLayer, 5> hero_layer_slots(const HeroRecord& hero) {
    return {hero.item_layers[0], hero.item_layers[1], hero.hold_layers[0], hero.hold_layers[1],
            hero.hand_pose_layer};
}

std::vector<formats::AnimLayer> collect_render_entries(std::span<const ItemLayer> slots,
                                                       const HeroLayerTables& tables) {
    std::vector<std::pair<uint32_t, formats::AnimLayer>> kept;
    for (const ItemLayer& slot : slots) {
        if (slot.state == 2) continue;
        const std::optional<size_t> model = model_of_kind(slot.joint_list);
        if (!model || tables.models[*model] == nullptr) continue;
        // Sources above 2 must go before the lookup below, which indexes a two-entry array with
        // source - 1.
        if (slot.source > 2) continue;
        const HeroLayerOverride* over = slot.source == 0 ? nullptr : tables.overrides[slot.source - 1u];
        if (slot.source != 0 && over == nullptr) continue;

        formats::AnimLayer layer;
        layer.joint_list = *tables.models[*model];
        if (over) {
            layer.joint_map = over->joint_map;
            layer.other_class = over->pose;
            // Each end of the blend picks its source by itself: from_seq 22 with to_seq 23 gives 1
            // and 0.
            layer.source_a = slot.from_seq < kHoldingSequences ? 1 : 0;
            layer.source_b = slot.to_seq < kHoldingSequences ? 1 : 0;
        } else {
            layer.source_a = 0;
            layer.source_b = 2;
        }
        layer.n = slot.phase;
        layer.k = slot.weight;
        layer.sequence_a = slot.from_seq;
        layer.frame_a = slot.from_frame;
        layer.sequence_b = slot.to_seq;
        layer.frame_b = slot.to_frame;
        kept.emplace_back(slot.serial, std::move(layer));
    }
    // The sort has to be stable: serials 4, 9, 9 come out as slots 1, 2, 0.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<formats::AnimLayer> out;
    out.reserve(kept.size());
    for (auto& [key, layer] : kept) out.push_back(std::move(layer));
    return out;
}

}  // namespace qz::game
