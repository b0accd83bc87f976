/*
 * Keeps two records that must mirror each other: the packed light numbers held per element, and,
 * per light slot, the indexes of the elements it was written into. point_lights_assign walks the
 * slots, drops lights that went out or changed key, and tests moved lights against the element
 * lists. Removal replays the slot's own record instead of searching the elements, so both sides
 * have to be edited together. The nibble helpers rely on free nibbles being at the top, and keep
 * them there.
 */
#include "qz-game/src/point_lights/point_lights.hpp"

#include "core/src/checked.hpp"

namespace qz::game {
namespace {

// A light is reassigned only after its centre moved more than this (squared).
constexpr float kStillDistance2 = 64.0f;
// The light's reach beyond its radius.
constexpr float kReachMargin = 8.0f;
// The second element list is measured in 1/1024 units.
constexpr float kSecondListScale = 1024.0f;

struct Sphere {
    float x, y, z, r;
};

}  // namespace

PointLightAssignment point_lights_new(std::array<size_t, kPointLightElementLists> element_counts) {
    PointLightAssignment a;
    for (size_t l = 0; l < kPointLightElementLists; ++l) at(a.light_sets, l).assign(at(element_counts, l), kNoLights);
    return a;
}

// Taking a number out closes the gap: the higher nibbles move down and 0xf comes in on top. For
// 0x3752, removing 7 gives 0xf352 and removing 2 gives 0xf375.
LightSlotSet light_slot_set_remove(LightSlotSet set, uint32_t slot) {
    const uint32_t f = set;
    uint32_t r = f;
    if ((f & 0xf) == slot) {
        r = (f >> 4) | 0xf000;
    } else if (((f >> 4) & 0xf) == slot) {
        r = ((f >> 8) << 4) | (f & 0xf) | 0xf000;
    } else if (((f >> 8) & 0xf) == slot) {
        r = ((f >> 4) & 0xf00) | (f & 0xff) | 0xf000;
    } else if ((f >> 12) == slot) {
        r = f | 0xf000;
    }
    return LightSlotSet(r);
}

// Since free nibbles sit at the top, a plain comparison finds the lowest one: 0xfff2 is above
// 0xffef, so slot 5 goes into the second nibble and gives 0xff52. It does not look for the slot
// being there already.
std::optional<LightSlotSet> light_slot_set_add(LightSlotSet set, uint32_t slot) {
    if (set == 0xffff) return LightSlotSet(0xfff0 | slot);
    if (set > 0xffef) return LightSlotSet((set & 0xff0f) | (slot << 4));
    if (set > 0xfeff) return LightSlotSet((set & 0xf0ff) | (slot << 8));
    if (set > 0xefff) return LightSlotSet((set & 0x0fff) | (slot << 12));
    return std::nullopt;
}

// Leaves the slot's state, key and position as they were, so the caller has to set the state when
// the light is gone.
bool point_light_unassign(PointLightAssignment& assignment, size_t slot) {
    PointLightSlot& s = at(assignment.slots, slot);
    bool had = false;
    for (size_t l = 0; l < kPointLightElementLists; ++l) {
        std::vector<LightSlotSet>& sets = assignment.light_sets[l];
        for (const uint32_t k : s.elements[l]) {
            had = true;
            if (k < sets.size()) at(sets, k) = light_slot_set_remove(at(sets, k), uint32_t(slot));
        }
        s.elements[l].clear();
    }
    return had;
}

bool point_lights_assign(PointLightAssignment& assignment, const LightSlots& lights,
                         const ElementSphereLists& elements) {
    bool changed = false;
    for (size_t i = 0; i < kPointLightSlots; ++i) {
        PointLightSlot& slot = assignment.slots[i];
        const LightSlot& light = lights.slots[i];
        const uint32_t key = lights.keys[i];
        bool was_assigned = false;
        bool kept = false;
        if (slot.state != PointLightSlotState::Idle) {
            if (light.state == 1 && key == slot.key) {
                kept = true;
                was_assigned = slot.state == PointLightSlotState::Assigned;
            } else {
                // A changed key means another light now has this slot, so the old one's marks must
                // go before the new one is taken.
                changed |= point_light_unassign(assignment, i);
                slot.state = PointLightSlotState::Idle;
            }
        }
        if (!kept) {
            if ((light.state & 1) == 0) continue;
            for (auto& list : slot.elements) list.clear();
            slot.key = key;
            slot.position = {0.0f, 0.0f, 0.0f};
            slot.state = PointLightSlotState::NewlyOn;
        }

        const float x = light.sphere[0].to_host(), y = light.sphere[1].to_host(), z = light.sphere[2].to_host();
        const float dx = x - slot.position[0], dy = y - slot.position[1], dz = z - slot.position[2];
        const float d2 = dz * dz + (dy * dy + dx * dx);
        // The distance runs from the centre of the last assignment, not the last frame, so slow
        // drift adds up: at 3 units a frame along a line, 9 and 36 stay under 64 and the third
        // frame's 81 brings a new assignment.
        if (d2 <= kStillDistance2) continue;

        slot.position = {x, y, z};
        if (was_assigned) changed |= point_light_unassign(assignment, i);
        for (auto& list : slot.elements) list.clear();

        const float reach = light.sphere[3].to_host() + kReachMargin;
        size_t recorded = 0;
        // The cap is shared by the lists, so earlier lists and lower indexes are served first.
        for (size_t l = 0; l < kPointLightElementLists && recorded < kPointLightElementCap; ++l) {
            Sphere s{x, y, z, reach};
            if (l == 1) {
                s = {x * kSecondListScale, y * kSecondListScale, z * kSecondListScale, reach * kSecondListScale};
            }
            const std::span<const ElementSphere> list = elements[l];
            std::vector<LightSlotSet>& sets = assignment.light_sets[l];
            std::vector<uint32_t>& record = slot.elements[l];
            for (size_t k = 0; k < list.size() && recorded < kPointLightElementCap; ++k) {
                const ElementSphere& e = list[k];
                const float ex = s.x - e.x, ey = s.y - e.y, ez = s.z - e.z;
                const float rr = e.radius + s.r;
                // A negative reach (an element of radius -1.0e30 stands for one
                // that is never lit) touches nothing, though its square is large.
                if (!(rr > 0.0f) || !(rr * rr > ez * ez + (ey * ey + ex * ex))) continue;
                LightSlotSet& set = at(sets, k);
                const std::optional<LightSlotSet> next = light_slot_set_add(set, uint32_t(i));
                // A full element keeps its four lights and takes no share of the cap.
                if (!next) continue;
                set = *next;
                record.push_back(uint32_t(k));
                ++recorded;
            }
        }
        changed |= recorded > 0;
        slot.state = PointLightSlotState::Assigned;
    }
    return changed;
}

}  // namespace qz::game
