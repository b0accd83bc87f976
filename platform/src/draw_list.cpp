/*
 * Orders draw items for one view and lets some be taken out of the order for a while. build packs
 * slot, phase and state or depth into a 64-bit key per visible item, then radix-sorts the entries
 * by key and entity index. The range searches, take_transparent and put_back all rely on slot and
 * phase being the key's top five bits and ascending through the list. Entries refer to items by
 * index, so the same item array must be passed to the later calls.
 */
#include "platform/src/draw_list.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "core/src/checked.hpp"

namespace qz::platform {

namespace {

// A float's bits turned so that unsigned order is numeric order.
uint32_t ordered_bits(float f) {
    // A NaN has no numeric order, so it is treated as the farthest distance.
    if (std::isnan(f)) f = std::numeric_limits<float>::infinity();
    if (f == 0.0f) f = 0.0f;  // -0 is 0
    const uint32_t b = std::bit_cast<uint32_t>(f);
    // Negative floats grow in magnitude as their bits grow, so they are inverted; the others get
    // the top bit to sort above them. For example, -1 becomes 0x407fffff, 0 becomes 0x80000000 and
    // 1 becomes 0xbf800000.
    return (b & 0x8000'0000u) ? ~b : b | 0x8000'0000u;
}

// The z of view_from_world.transform_point(p), computed alone: the same
// operations in the same order, so the same float.
float view_z(const Mat4& v, Vec3 p) {
    float z = 0, w = 0;
    z += v.m[0][2] * p.x;
    z += v.m[1][2] * p.y;
    z += v.m[2][2] * p.z;
    z += v.m[3][2] * 1.0f;
    w += v.m[0][3] * p.x;
    w += v.m[1][3] * p.y;
    w += v.m[2][3] * p.z;
    w += v.m[3][3] * 1.0f;
    return z / w;
}

}  // namespace

// From the top, the key holds 3 bits of slot and 2 of phase. Transparent items follow with the
// full 32-bit distance inverted, so the farthest draws first. Other phases put 12 bits of
// pipeline, 16 of material and 15 of mesh ahead of the distance, which groups draws by shared
// state and goes near to far only within a group.
uint64_t draw_key(PassSlot slot, Phase phase, uint32_t pipeline, uint32_t material, uint32_t mesh, float distance) {
    const uint64_t key = uint64_t(uint8_t(slot) & 7) << 61 | uint64_t(uint8_t(phase) & 3) << 59;
    const uint32_t near_first = ordered_bits(distance);
    if (phase == Phase::Transparent) return key | uint64_t(~near_first) << 27;
    // Ids are cut to their fields, so pipeline 4096 sorts as 0. The distance keeps its top 16
    // bits, 7 of them mantissa: 1.0 and 1.005 tie, and the entity index then decides.
    return key | uint64_t(pipeline & 0xfff) << 47 | uint64_t(material & 0xffff) << 31 | uint64_t(mesh & 0x7fff) << 16 |
           uint64_t(near_first >> 16);
}

void DrawList::build(std::span<const DrawItem> items, const ViewSetup& view) {
    entries_.clear();
    for (uint32_t i = 0; i < items.size(); ++i) {
        const DrawItem& it = items[i];
        if ((it.layers & view.layers.mask) == 0) continue;
        const Vec3 origin{it.world_from_local.m[3][0], it.world_from_local.m[3][1], it.world_from_local.m[3][2]};
        // The view looks down -z, so negating gives a distance that grows away from the camera.
        // Sprites use world z alone: a higher z is nearer and is drawn later.
        float distance = it.slot == PassSlot::Sprites ? -origin.z : -view_z(view.view_from_world, origin);
        // A positive bias makes a transparent item count as nearer, so it is drawn later.
        if (it.phase == Phase::Transparent) distance -= it.depth_bias;
        entries_.push_back(
            {draw_key(it.slot, it.phase, it.pipeline, it.material, it.mesh, distance), it.entity.index, i});
    }
    sort_draw_entries(entries_, scratch_);
}

// Resets only the slots in use, so the cost follows the number of held entities and not the
// highest index seen.
void EntitySet::clear() {
    for (uint32_t i : held_) slots_[i].held = false;
    held_.clear();
}

void EntitySet::insert(Entity e, uint32_t value) {
    // This index would need a table of 2^32 slots.
    if (e.index == UINT32_MAX) return;
    if (e.index >= slots_.size()) slots_.resize(size_t(e.index) + 1);
    Slot& s = at(slots_, e.index);
    // Inserting an entity again keeps its first value. A different generation at the same index
    // takes over the slot, whose index is already in held_ and must not be listed twice.
    if (s.held) {
        if (s.generation == e.generation) return;
    } else {
        held_.push_back(e.index);
    }
    s = {true, e.generation, value};
}

namespace {

// The range [first, last) of the slot's phase in a sorted list.
std::pair<size_t, size_t> draw_phase_range(std::span<const DrawList::Entry> entries, PassSlot slot, Phase phase) {
    // Matches the key's top five bits: slot 1 with phase 2 gives 6. When nothing matches, both
    // ends fall on the place where the group would be.
    const uint64_t want = uint64_t(uint8_t(slot) & 7) << 2 | uint64_t(uint8_t(phase) & 3);
    const auto group = [](const DrawList::Entry& e) { return e.key >> 59; };
    const auto first = std::partition_point(entries.begin(), entries.end(),
                                            [&](const DrawList::Entry& e) { return group(e) < want; });
    const auto last = std::partition_point(first, entries.end(),
                                           [&](const DrawList::Entry& e) { return group(e) <= want; });
    return {size_t(first - entries.begin()), size_t(last - entries.begin())};
}

}  // namespace

size_t DrawList::slot_end(PassSlot slot) const {
    // Computed in 64 bits so that slot 7 gives 8, which is above every key's slot, and the search
    // returns the end of the list.
    const uint64_t past = uint64_t((uint8_t(slot) & 7) + 1);
    return size_t(std::partition_point(entries_.begin(), entries_.end(),
                                       [&](const Entry& e) { return (e.key >> 61) < past; }) -
                  entries_.begin());
}

size_t DrawList::phase_begin(PassSlot slot, Phase phase) const {
    return draw_phase_range(entries_, slot, phase).first;
}

// Splits the transparent range in one pass, and both the taken and the kept entries stay in order.
// `out` is appended to, so it may already hold entries from other slots; the result counts only
// those added by this call.
size_t DrawList::take_transparent(PassSlot slot, std::span<const DrawItem> items, const EntitySet& set,
                                  std::vector<Entry>& out) {
    if (set.empty()) return 0;
    const auto [first, last] = draw_phase_range(entries_, slot, Phase::Transparent);
    const size_t before = out.size();
    size_t keep = first;
    for (size_t i = first; i < last; ++i) {
        const Entry& e = entries_[i];
        if (set.contains(items[e.item].entity)) out.push_back(e);
        else entries_[keep++] = e;
    }
    // The kept entries have been moved to the front of the range, leaving a stale tail. With a
    // range of 4 to 9 and two taken, keep ends at 7 and entries 7 and 8 go.
    if (keep != last) entries_.erase(entries_.begin() + std::ptrdiff_t(keep), entries_.begin() + std::ptrdiff_t(last));
    return out.size() - before;
}

// Returned entries go at the end of their slot's transparent phase, in the order given, and not
// back to their sorted places. Keys inside the phase may then no longer ascend, but the top five
// bits still do, which is all the range searches need.
void DrawList::put_back(std::span<const Entry> taken, std::span<const DrawItem> items) {
    uint8_t slots = 0;  // a bit per slot among the entries
    for (const Entry& t : taken) slots = uint8_t(slots | 1u << (t.key >> 61));
    for (uint8_t slot = 0; slot < 8; ++slot) {
        if (((slots >> slot) & 1u) == 0) continue;
        // Searched anew for each slot, since the insertion for an earlier slot shifts the entries
        // behind it.
        const auto [first, last] = draw_phase_range(entries_, PassSlot(slot), Phase::Transparent);
        in_phase_.clear();
        for (size_t i = first; i < last; ++i) in_phase_.insert(items[entries_[i].item].entity, uint32_t(i));
        kept_.clear();
        for (const Entry& t : taken) {
            if ((t.key >> 61) != slot) continue;
            // An entity that already has an entry in the phase gets it overwritten in place, so it
            // is not listed twice. This happens before the insertion below, while the recorded
            // positions still hold.
            if (const uint32_t* at = in_phase_.find(items[t.item].entity)) entries_[*at] = t;
            else kept_.push_back(t);
        }
        entries_.insert(entries_.begin() + std::ptrdiff_t(last), kept_.begin(), kept_.end());
    }
}

// A radix sort from the least significant digit up, 11 bits at a time: three digits cover the
// 32-bit entity and six the 64-bit key. Every pass is stable, so entity order survives among equal
// keys.
void sort_draw_entries(std::vector<DrawList::Entry>& entries, DrawList::Scratch& scratch) {
    const size_t n = entries.size();
    if (n < 2) return;
    constexpr int kBits = 11, kRadix = 1 << kBits, kEntityDigits = 3, kDigits = kEntityDigits + 6;
    // Digit d of the 96-bit sort value: 0..2 the entity (least significant), 3..8 the key.
    auto digit = [](const DrawList::Entry& e, int d) -> uint32_t {
        return d < kEntityDigits ? (e.entity >> (kBits * d)) & (kRadix - 1)
                                 : uint32_t(e.key >> (kBits * (d - kEntityDigits))) & (kRadix - 1);
    };
    // Equal keys share their top five bits; within each value of those, do
    // the entities already ascend?
    std::array<uint32_t, 32> last{};
    bool entities_ascend = true;
    for (const auto& e : entries) {
        uint32_t& l = last[e.key >> 59];
        if (e.entity < l) {
            entities_ascend = false;
            break;
        }
        l = e.entity;
    }
    // If the entities already ascend within each group, stability alone keeps ties in order and
    // the three entity passes can be skipped.
    const int first = entities_ascend ? kEntityDigits : 0;
    scratch.counts.assign(size_t(kDigits) * kRadix, 0);
    uint32_t* counts = scratch.counts.data();
    // One reading counts all digits, which works because the passes reorder entries without
    // changing how often a digit occurs.
    for (const auto& e : entries)
        for (int d = first; d < kDigits; ++d) ++counts[d * kRadix + digit(e, d)];
    scratch.entries.resize(n);
    for (int d = first; d < kDigits; ++d) {
        uint32_t* c = counts + d * kRadix;
        if (c[digit(entries[0], d)] == n) continue;  // every entry has this digit: nothing to do
        uint32_t sum = 0;
        for (int b = 0; b < kRadix; ++b) {
            // Turns counts into start positions: counts 2, 0, 3 become 0, 2, 2.
            const uint32_t k = c[b];
            c[b] = sum;
            sum += k;
        }
        for (const auto& e : entries) scratch.entries[c[digit(e, d)]++] = e;
        // The result is swapped back after each pass, so it ends up in `entries` however many
        // passes were skipped.
        entries.swap(scratch.entries);
    }
}

}  // namespace qz::platform
