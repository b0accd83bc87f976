/*
 * Reads a level's visibility grid and picks the mask that applies at a camera position. The read
 * functions walk the whole grid once, list its cells, load the masks it refers to and keep a copy
 * of the raw block. Later lookups go through that copy with cell_mask instead of searching the
 * list. occlusion_visible_mask builds on these lookups and carries its OcclusionVisibility state
 * from one call to the next, so that a camera outside the grid can reuse an earlier result.
 */
#include "qz-formats/src/level/occlusion.hpp"

#include <cmath>

namespace qz::formats {
namespace {

// Marks an empty entry in the innermost level, where 0 is a valid mask index. In the two outer
// levels an empty entry is 0.
constexpr uint16_t kNoMask = 0xFFFF;
// Levels of the grid may be shared, so a small block can describe a huge
// grid; a bound on the entries walked keeps a damaged block from hanging
// the load. Real grids stay far below it.
constexpr uint64_t kMaxGridEntries = uint64_t{1} << 24;

OcclusionMask all_visible() {
    OcclusionMask m;
    m.fill(0xFF);
    return m;
}

// One level of the grid at block offset `at`: a base, a count, then entries.
struct Level {
    uint16_t base = 0;
    uint16_t count = 0;
    uint64_t at = 0;
};

FResult<Level> read_level(Bytes block, uint64_t at) {
    QZ_TRY(uint16_t base, read_u16_at(block, at));
    QZ_TRY(uint16_t count, read_u16_at(block, at + 2));
    return Level{base, count, at};
}

// The entry for `index` in the level at `at`, or none.
std::optional<uint16_t> level_entry(Bytes block, uint64_t at, int64_t index) {
    const auto base = read_u16_at(block, at);
    const auto count = read_u16_at(block, at + 2);
    if (!base.ok() || !count.ok()) return std::nullopt;
    // With base 10 and count 5, index 12 gives entry 2, read at `at` + 8. An index outside 10 to
    // 14 gives none.
    const int64_t d = index - *base;
    if (d < 0 || d >= *count) return std::nullopt;
    const auto e = read_u16_at(block, at + 4 + 2 * static_cast<uint64_t>(d));
    if (!e.ok()) return std::nullopt;
    return *e;
}

// Follows one entry per level: z in the block header, then y, then x. Entries of the outer two
// levels are block offsets in units of 4 bytes. The coordinates are 64-bit, so stepping to a
// neighbour of an extreme 32-bit cell cannot overflow.
std::optional<uint16_t> cell_mask(const OcclusionData& data, int64_t x, int64_t y, int64_t z) {
    const Bytes block(data.block);
    const int64_t dz = z - data.z_base;
    if (dz < 0 || dz >= data.z_count) return std::nullopt;
    const auto e = read_u16_at(block, 8 + 2 * static_cast<uint64_t>(dz));
    if (!e.ok() || *e == 0) return std::nullopt;
    const auto f = level_entry(block, 4 * uint64_t{*e}, y);
    if (!f || *f == 0) return std::nullopt;
    const auto h = level_entry(block, 4 * uint64_t{*f}, x);
    if (!h || *h == kNoMask) return std::nullopt;
    return *h;
}

// The mask a lookup found, when the data hold it.
const OcclusionMask* mask_at(const OcclusionData& data, std::optional<uint16_t> index) {
    if (!index || *index >= data.masks.size()) return nullptr;
    return &data.masks[*index];
}

// Converting a float outside the int32_t range is undefined in C++, so NaN becomes 0 and large
// values are clamped before the cast. A coordinate of 7.9 lies in cell 1, and both 3 and -3 lie in
// cell 0.
int32_t cell_coordinate(float v) {
    const float s = v * 0.25f;  // exact: a power of two
    if (std::isnan(s)) return 0;
    if (s >= 2147483648.0f) return INT32_MAX;
    if (s < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(s);  // truncates toward zero
}

}  // namespace

FResult<OcclusionData> read_occlusion_masks(Bytes block) {
    OcclusionData out;
    QZ_TRY(out.mask_offset, read_u32_at(block, 0));
    QZ_TRY(out.z_base, read_u16_at(block, 4));
    QZ_TRY(out.z_count, read_u16_at(block, 6));
    // The signed comparison also refuses offsets with the top bit set.
    if (static_cast<int32_t>(out.mask_offset) < 9 || out.mask_offset > block.size())
        return FormatError::msg("occlusion: bad mask offset");

    // Counts the entries of the y and x levels, empty ones included, and is checked before each
    // level is walked.
    uint64_t walked = 0;
    // Starting at -1 makes a grid without any mask ask for zero masks below.
    int64_t largest = -1;
    for (uint64_t i = 0; i < out.z_count; ++i) {
        QZ_TRY(uint16_t u, read_u16_at(block, 8 + 2 * i));
        if (u == 0) continue;
        QZ_TRY(Level ys, read_level(block, 4 * uint64_t{u}));
        walked += ys.count;
        if (walked > kMaxGridEntries) return FormatError::msg("occlusion: grid too large");
        for (uint64_t j = 0; j < ys.count; ++j) {
            QZ_TRY(uint16_t g, read_u16_at(block, ys.at + 4 + 2 * j));
            if (g == 0) continue;
            QZ_TRY(Level xs, read_level(block, 4 * uint64_t{g}));
            walked += xs.count;
            if (walked > kMaxGridEntries) return FormatError::msg("occlusion: grid too large");
            for (uint64_t k = 0; k < xs.count; ++k) {
                QZ_TRY(uint16_t mask, read_u16_at(block, xs.at + 4 + 2 * k));
                if (mask == kNoMask) continue;
                out.cells.push_back({static_cast<uint16_t>(xs.base + k), static_cast<uint16_t>(ys.base + j),
                                     static_cast<uint16_t>(out.z_base + i), mask});
                if (mask > largest) largest = mask;
            }
        }
    }
    // The number of masks is not read from the block but follows from the largest index used: if
    // that is 41, 42 masks are read. A grid that refers past the end of the block therefore fails
    // here.
    QZ_TRY(out.masks, read_pod_array<OcclusionMask>(block, out.mask_offset, static_cast<uint64_t>(largest + 1),
                                                    "occlusion masks"));
    out.block.assign(block.begin(), block.end());
    return out;
}

FResult<OcclusionData> read_occlusion_octants_at(std::span<const CoreBlock> blocks, Bytes core,
                                                 int32_t octant_offset) {
    QZ_TRY(auto block, find_core_block(blocks, core, "occlusion"));
    QZ_TRY(OcclusionData out, read_occlusion_masks(*block));
    // Without an octant block the optional stays empty, and the Octants fallback then finds
    // nothing.
    if (octant_offset <= 0) return out;
    // 1040 bytes are a 16-byte head and eight masks of 128 bytes. The slice has been checked, so
    // the head words can be unwrapped directly.
    QZ_TRY(Bytes octant, sub_slice(core, static_cast<uint64_t>(octant_offset), 1040, "occlusion octant block"));
    OcclusionOctants o;
    o.centre_x.bits = *read_u32_at(octant, 0);
    o.centre_y.bits = *read_u32_at(octant, 4);
    o.centre_z.bits = *read_u32_at(octant, 8);
    QZ_TRY(o.kept, read_u32_at(octant, 12));
    QZ_TRY(auto masks, read_pod_array<OcclusionMask>(octant, 16, 8, "octant masks"));
    std::copy(masks.begin(), masks.end(), o.masks.begin());
    out.octants = o;
    return out;
}

FResult<OcclusionData> read_occlusion_octants(const CoreHeader& header, Bytes core) {
    return read_occlusion_octants_at(header.blocks, core, static_cast<int32_t>(header.word(168)));
}

OcclusionCellIndex occlusion_cell_of(float x, float y, float z) {
    return {cell_coordinate(x), cell_coordinate(y), cell_coordinate(z)};
}

std::optional<uint16_t> occlusion_cell_mask(const OcclusionData& data, int32_t x, int32_t y, int32_t z) {
    return cell_mask(data, x, y, z);
}

// Tries the camera's own cell, then the chosen fallback, then what `state` remembers. The final
// step sets byte 127, bit 7 after each active lookup; that is the bit kUnmappedOcclusionWord
// tests, so objects without a mapping stay visible.
OcclusionMask occlusion_visible_mask(OcclusionVisibility& state, const OcclusionData* data, OcclusionMode mode,
                                     OcclusionFallback fallback, bool keep_all, float x, float y, float z) {
    if (!data || mode == OcclusionMode::Off) {
        // Replaces the current mask but leaves the status and the remembered index as they were.
        state.current = all_visible();
        return state.current;
    }
    // Ignores the position and returns what the last call stored.
    if (mode == OcclusionMode::Frozen) return state.current;

    const OcclusionCellIndex c = occlusion_cell_of(x, y, z);
    const auto own = cell_mask(*data, c.x, c.y, c.z);
    if (const OcclusionMask* m = mask_at(*data, own)) {
        state.current = *m;
        state.status = 1;
        // Only a hit in the camera's own cell updates this index; the last-resort branch below
        // uses it to find that mask again.
        state.last_index = *own;
        state.outside = 0;
    } else {
        state.outside = 1;
        bool found = false;
        if (fallback == OcclusionFallback::Neighbours) {
            const float p[3] = {x, y, z};
            const int64_t cell[3] = {c.x, c.y, c.z};
            OcclusionMask merged{};
            for (int axis = 0; axis < 3; ++axis) {
                // The fraction within the cell picks the nearer side to try first. At 9.0 the
                // scaled value is 2.25 in cell 2, so cell 1 is tried before cell 3.
                const bool lower_first = p[axis] * 0.25f - static_cast<float>(cell[axis]) < 0.5f;
                const int64_t sides[2] = {lower_first ? -1 : 1, lower_first ? 1 : -1};
                for (int64_t side : sides) {
                    int64_t n[3] = {cell[0], cell[1], cell[2]};
                    n[axis] += side;
                    if (const OcclusionMask* m = mask_at(*data, cell_mask(*data, n[0], n[1], n[2]))) {
                        // Masks are joined with OR, so a thing visible from any neighbour used is
                        // kept. The break limits each axis to one neighbour, so at most three are
                        // merged.
                        for (size_t b = 0; b < merged.size(); ++b) merged[b] |= (*m)[b];
                        found = true;
                        break;
                    }
                }
            }
            if (found) {
                state.current = merged;
                state.merged = merged;
                state.status = 2;
            }
        } else if (fallback == OcclusionFallback::AllVisible) {
            state.current = all_visible();
            found = true;
        } else if (fallback == OcclusionFallback::Octants && data->octants) {
            const auto& o = *data->octants;
            // The comparisons are strict, so a coordinate equal to the centre counts as the lower
            // half. Above the centre in x and z only gives 4 + 1, mask 5.
            const int n = (x > o.centre_x.to_host()) * 4 + (y > o.centre_y.to_host()) * 2 +
                          (z > o.centre_z.to_host());
            state.current = o.masks[n];
            found = true;
        }
        // Reuses the most recent result by status: the merged mask after 2, the last own-cell mask
        // after 1. With nothing remembered, with `keep_all` set, or when the index does not fit
        // these data, everything is shown.
        if (!found) {
            if (keep_all || state.status == 0) {
                state.current = all_visible();
            } else if (state.status == 2) {
                state.current = state.merged;
            } else if (const OcclusionMask* m = mask_at(*data, state.last_index)) {
                state.current = *m;
            } else {
                state.current = all_visible();
            }
        }
    }
    // The thing with the last occlusion index is always drawn.
    state.current[127] |= 0x80;
    return state.current;
}

}  // namespace qz::formats
