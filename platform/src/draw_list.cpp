#include "platform/src/draw_list.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace qz::platform {

namespace {

// A float's bits turned so that unsigned order is numeric order.
uint32_t ordered_bits(float f) {
    if (std::isnan(f)) f = std::numeric_limits<float>::infinity();
    if (f == 0.0f) f = 0.0f;  // -0 is 0
    const uint32_t b = std::bit_cast<uint32_t>(f);
    return (b & 0x8000'0000u) ? ~b : b | 0x8000'0000u;
}

}  // namespace

uint64_t draw_key(PassSlot slot, Phase phase, uint32_t pipeline, uint32_t material, uint32_t mesh, float distance) {
    const uint64_t key = uint64_t(uint8_t(slot) & 7) << 61 | uint64_t(uint8_t(phase) & 3) << 59;
    const uint32_t near_first = ordered_bits(distance);
    if (phase == Phase::Transparent) return key | uint64_t(~near_first) << 27;
    return key | uint64_t(pipeline & 0xfff) << 47 | uint64_t(material & 0xffff) << 31 | uint64_t(mesh & 0x7fff) << 16 |
           uint64_t(near_first >> 16);
}

void DrawList::build(std::span<const DrawItem> items, const ViewSetup& view) {
    entries_.clear();
    for (uint32_t i = 0; i < items.size(); ++i) {
        const DrawItem& it = items[i];
        if ((it.layers & view.layers.mask) == 0) continue;
        const Vec3 origin{it.world_from_local.m[3][0], it.world_from_local.m[3][1], it.world_from_local.m[3][2]};
        const float distance =
            it.slot == PassSlot::Sprites ? -origin.z : -view.view_from_world.transform_point(origin).z;
        entries_.push_back(
            {draw_key(it.slot, it.phase, it.pipeline, it.material, it.mesh, distance), it.entity.index, i});
    }
    sort_draw_entries(entries_, scratch_);
}

void sort_draw_entries(std::vector<DrawList::Entry>& entries, std::vector<DrawList::Entry>& scratch) {
    const size_t n = entries.size();
    if (n < 2) return;
    // Byte b of the sort value: 0..3 the entity (least significant), 4..11 the key.
    auto byte = [](const DrawList::Entry& e, int b) -> uint8_t {
        return b < 4 ? uint8_t(e.entity >> (8 * b)) : uint8_t(e.key >> (8 * (b - 4)));
    };
    std::array<std::array<uint32_t, 256>, 12> counts{};
    for (const auto& e : entries)
        for (int b = 0; b < 12; ++b) ++counts[b][byte(e, b)];
    scratch.resize(n);
    for (int b = 0; b < 12; ++b) {
        auto& c = counts[b];
        if (c[byte(entries[0], b)] == n) continue;  // every entry has this byte: nothing to do
        uint32_t sum = 0;
        for (auto& slot : c) {
            const uint32_t k = slot;
            slot = sum;
            sum += k;
        }
        for (const auto& e : entries) scratch[c[byte(e, b)]++] = e;
        entries.swap(scratch);
    }
}

}  // namespace qz::platform
