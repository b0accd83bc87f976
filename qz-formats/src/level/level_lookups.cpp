/*
 * Answers queries over level data that is already parsed and gathers blocks from moby class bytes
 * by walking offset lists. The functions share no state and can be called in any order. A miss
 * comes back as a false flag, an empty optional, a null pointer or a left-out entry;
 * collect_moby_sequences alone passes on a read error.
 */
#include "qz-formats/src/level/level_lookups.hpp"

#include <algorithm>
#include <tuple>

namespace qz::formats {

std::pair<bool, size_t> search_cell_by_coords(std::span<const CollisionLeaf> leaves, int16_t x, int16_t y, int16_t z) {
    // The tuple compares z first, then y, then x, so the leaves must already be sorted that way.
    // Among equal cells the lower bound is the first one.
    const auto key = std::tuple(z, y, x);
    const auto it = std::lower_bound(leaves.begin(), leaves.end(), key, [](const CollisionLeaf& l, const auto& k) {
        return std::tuple(l.z, l.y, l.x) < k;
    });
    const size_t at = static_cast<size_t>(it - leaves.begin());
    return {it != leaves.end() && std::tuple(it->z, it->y, it->x) == key, at};
}

// An address of 0 gives slot entry 0 without using the base. Otherwise the entry is the address
// minus the base: 0x3005 with base 0x3000 gives entry 5.
std::optional<uint8_t> fx_texture_slot(const FxTextureSlots& table, uint64_t texture_index) {
    if (texture_index >= table.addresses.size()) return std::nullopt;
    const uint32_t address = table.addresses[texture_index];
    int64_t position = 0;
    if (address != 0) {
        position = int64_t{static_cast<int32_t>(address)} - int64_t{static_cast<int32_t>(table.base)};
        if (position < INT32_MIN || position > INT32_MAX) return std::nullopt;  // the subtraction overflows
    }
    const auto unsigned_position = static_cast<uint64_t>(position);  // negative: far past any list
    if (unsigned_position >= table.slots.size()) return std::nullopt;
    return table.slots[unsigned_position];
}

const SceneSubtitle* scene_subtitle_at(const CutScene& scene, int32_t tick) {
    const int32_t per = scene_ticks_per_chunk(scene.region);
    // A negative tick is looked up in chunk 0, but the loop still compares the original tick. With
    // 96 ticks per chunk, tick 200 falls in chunk 2. The returned pointer refers into the scene
    // and lives no longer than its chunks.
    const size_t chunk = static_cast<size_t>(std::max(tick, 0) / per);
    if (chunk >= scene.chunks.size()) return nullptr;
    for (const auto& s : scene.chunks[chunk].subtitles)
        if (s.first_tick <= tick && tick <= s.last_tick) return &s;
    return nullptr;
}

std::vector<OptionalBlock80> collect_class_blocks(std::span<const int32_t> offsets, Bytes class_data) {
    std::vector<OptionalBlock80> out;
    for (size_t i = 0; i < offsets.size(); ++i) {
        if (offsets[i] <= 0) continue;
        // A block that gives no value is left out without an error, so positions in the result
        // need not match positions in the offset list.
        if (auto b = read_optional_block80(class_data, static_cast<uint64_t>(offsets[i]), static_cast<uint32_t>(i)))
            out.push_back(*b);
    }
    return out;
}

FResult<std::vector<std::optional<MobySequence>>> collect_moby_sequences(std::span<const int32_t> offsets,
                                                                         Bytes blob) {
    std::vector<std::optional<MobySequence>> out;
    for (int32_t offset : offsets) {
        if (offset <= 0) {
            // The empty element keeps the result parallel to the offset list.
            out.emplace_back();
            continue;
        }
        QZ_TRY(MobySequence s, read_moby_sequence(blob, static_cast<uint64_t>(offset), 0, 0));
        out.emplace_back(std::move(s));
    }
    return out;
}

std::optional<std::vector<uint8_t>> read_optional_bytes(Bytes buf, int32_t offset, uint8_t length) {
    if (offset <= 0 || buf.size() < static_cast<uint64_t>(offset) + length + 4) return std::nullopt;
    const auto start = buf.begin() + offset;
    return std::vector<uint8_t>(start, start + length);
}

}  // namespace qz::formats
