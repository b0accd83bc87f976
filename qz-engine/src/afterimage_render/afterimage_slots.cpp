/*
 * Chooses which list entry each of the eight slots shows and works out the rows it is drawn at.
 * The choice returns pointers into the caller's lists, so those must outlive the result.
 */
#include "qz-engine/src/afterimage_render/afterimage_slots.hpp"

#include "core/src/checked.hpp"

namespace qz::engine {

namespace {

float afterimage_lane(formats::Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); }

}  // namespace

AfterImageListView hero_afterimage_list(const game::HeroRecord& hero) {
    return {hero.afterimages, 0, hero.afterimages_active};
}

std::array<const game::AfterImageRecord*, kAfterImageSlots> afterimage_slot_entries(
    const std::array<AfterImageListView, 2>& lists, const std::array<std::optional<uint16_t>, 2>& copy_classes) {
    std::array<const game::AfterImageRecord*, kAfterImageSlots> out{};
    for (size_t t = 0; t < 2; ++t) {
        const AfterImageListView& list = qz::at(lists, t);
        // An absent copy has an empty class, which equals no class_id, so its list is skipped too.
        if (list.enabled != 1 || qz::at(copy_classes, t) != list.class_id) continue;
        size_t i = 0;
        for (const game::AfterImageRecord& e : list.entries) {
            if (i == kAfterImageSlotsPerList) break;
            // Hidden entries take no slot: if list 1 has visible values 0, 1, 1, its second and
            // third entries land in slots 4 and 5.
            if (e.visible == 0) continue;
            qz::at(out, i + kAfterImageSlotsPerList * t) = &e;
            ++i;
        }
    }
    return out;
}

std::array<std::array<float, 4>, 4> afterimage_instance_rows(const game::AfterImageRecord& entry, float copy_scale) {
    const float k = copy_scale / 1024.0f;
    std::array<std::array<float, 4>, 4> rows{};
    for (size_t r = 0; r < 3; ++r) {
        const game::Ps2Vec& axis = entry.pose[r];
        // With copy_scale 512, k is 0.5 and the axis (0, 1, 0) becomes (0, 0, -0.5, 0).
        rows[r] = {afterimage_lane(axis.x) * k, afterimage_lane(axis.z) * k, -afterimage_lane(axis.y) * k, 0.0f};
    }
    const game::Ps2Vec& p = entry.pose[3];
    rows[3] = {afterimage_lane(p.x), afterimage_lane(p.z), -afterimage_lane(p.y), 1.0f};
    return rows;
}

}  // namespace qz::engine
