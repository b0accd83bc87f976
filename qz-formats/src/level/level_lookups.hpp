// Small lookups and collections over data the level readers produced: the
// collision leaf of a cell, the texture slot of an effect texture, a record by
// id, the subtitle of a cut-scene tick, and collections over offset lists of
// moby class data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/collision.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"
#include "qz-formats/src/level/scene.hpp"

namespace qz::formats {

// Binary search of leaves sorted by their cell's (z, y, x): (true, an index
// with that cell) or (false, where it would be inserted).
std::pair<bool, size_t> search_cell_by_coords(std::span<const CollisionLeaf> leaves, int16_t x, int16_t y, int16_t z);

struct FxTextureSlots {
    std::vector<uint32_t> addresses;  // GS address per texture index
    uint32_t base = 0;
    std::vector<uint8_t> slots;
    friend bool operator==(const FxTextureSlots&, const FxTextureSlots&) = default;
};
std::optional<uint8_t> fx_texture_slot(const FxTextureSlots& table, uint64_t texture_index);

// The first record whose `id` equals `id`: (true, its index), else (false, the count).
template <class T>
std::pair<bool, size_t> find_record_by_id(std::span<const T> records, uint32_t id) {
    for (size_t i = 0; i < records.size(); ++i)
        if (static_cast<uint32_t>(records[i].id) == id) return {true, i};
    return {false, records.size()};
}

// The first subtitle of the tick's chunk shown at that tick, or none.
const SceneSubtitle* scene_subtitle_at(const CutScene& scene, int32_t tick);

// The optional 80-byte block of every entry whose offset is above 0, with the
// entry's number in the list (skipped entries counted).
std::vector<OptionalBlock80> collect_class_blocks(std::span<const int32_t> offsets, Bytes class_data);
// The sequence at every offset above 0 (none for the others); the first
// failing read fails the collection.
FResult<std::vector<std::optional<MobySequence>>> collect_moby_sequences(std::span<const int32_t> offsets, Bytes blob);
// A copy of `length` bytes at `offset` when the offset is above 0 and four more
// bytes follow the run; otherwise none.
std::optional<std::vector<uint8_t>> read_optional_bytes(Bytes buf, int32_t offset, uint8_t length);

}  // namespace qz::formats
