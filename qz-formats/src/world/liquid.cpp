/*
 * Copies liquid grids, strip meshes and alpha settings out of the overlay image into owned vectors
 * and arrays. Each reader slices a fixed-size record or a pointer table first, checks the counts
 * in it, and only then follows the addresses to the vertex arrays. Those arrays all go through
 * word_groups, which makes the range check and the little-endian load. The first failure ends the
 * call, so a caller gets a complete result or an error, never a partial list.
 */
#include "qz-formats/src/world/liquid.hpp"

#include <fmt/format.h>

namespace qz::formats {

namespace {

Ps2Float f32(const uint8_t* p) { return Ps2Float{load_le32(p)}; }

// Loads count groups of N words, stored back to back. The byte size is worked out in 64 bits so a
// large count cannot wrap, and the slice is taken before the vector is allocated, so a range that
// fails costs no memory.
template <size_t N>
FResult<std::vector<std::array<uint32_t, N>>> word_groups(const EeImage& image, uint32_t address, uint32_t count) {
    QZ_TRY(Bytes b, ee_slice(image, address, 4 * N * uint64_t{count}));
    std::vector<std::array<uint32_t, N>> out(count);
    for (uint32_t i = 0; i < count; ++i)
        for (size_t k = 0; k < N; ++k) out[i][k] = load_le32(b.data() + 4 * (N * i + k));
    return out;
}

FResult<std::vector<uint32_t>> words(const EeImage& image, uint32_t address, uint32_t count) {
    QZ_TRY(auto groups, word_groups<1>(image, address, count));
    std::vector<uint32_t> out;
    for (const auto& g : groups) out.push_back(g[0]);
    return out;
}

// The count is printed as signed, so 0xffffffff shows as -1. The callers compare it unsigned, so
// such a value fails their upper limit without a separate test for negatives.
FormatError too_many(const char* what, uint64_t index, uint32_t n, const char* unit) {
    return FormatError::msg(fmt::format("{} {}: {} {}", what, index, static_cast<int32_t>(n), unit));
}

}  // namespace

// Rounds up to whole blocks of 7 cells: 14 cells give 20 / 7 = 2 blocks, 15 cells give 21 / 7 = 3.
std::pair<uint64_t, uint64_t> liquid_grid_block_counts(const LiquidGrid& grid) {
    return {(uint64_t{grid.size & 0xffff} + 6) / 7, (uint64_t{grid.size >> 16} + 6) / 7};
}

FResult<LiquidGrid> read_liquid_grid(const EeImage& image, uint32_t g) {
    QZ_TRY(Bytes h, ee_slice(image, g, 64));
    const uint8_t* p = h.data();
    LiquidGrid grid;
    grid.address = g;
    grid.origin = {f32(p), f32(p + 4)};
    grid.float_8 = f32(p + 8);
    grid.visibility = f32(p + 12);
    grid.cell_size = {f32(p + 16), f32(p + 20)};
    grid.size = load_le32(p + 24);
    for (size_t k = 0; k < 4; ++k) grid.floats_32[k] = f32(p + 32 + 4 * k);
    for (size_t k = 0; k < 4; ++k) grid.bytes_48[k] = p[48 + k];
    grid.half_60 = load_le16(p + 60);
    grid.byte_62 = p[62];
    // A size of zero along either axis would give no blocks at all, so past this test n is at
    // least 1.
    if (p[51] == 0 || p[62] == 0 || (grid.size & 0xffff) == 0 || (grid.size >> 16) == 0)
        return FormatError::msg(fmt::format("liquid grid {:#x}: empty animation or grid", g));
    const auto [bx, by] = liquid_grid_block_counts(grid);
    // Each factor is at most 9363 (65535 cells), so the product fits easily in 64 bits.
    const uint64_t n = bx * by;
    // The map comes first: a size that calls for more blocks than the overlay
    // holds fails here, before any block storage is made.
    QZ_TRY(Bytes map, ee_slice(image, load_le32(p + 56), n));
    grid.block_map.assign(map.begin(), map.end());
    const uint32_t first = load_le32(p + 52);
    // A block is read for each map entry, also where the map holds 0, so blocks[k] and
    // block_map[k] always describe the same block.
    for (uint64_t k = 0; k < n; ++k) {
        QZ_TRY(Bytes b, ee_slice(image, first + 512 * static_cast<uint32_t>(k), 512));
        std::array<uint32_t, kLiquidBlockValues> values;
        // The first 16 bytes of a block are skipped; the 124 words after them fill the remaining
        // 496 of its 512 bytes.
        for (size_t v = 0; v < kLiquidBlockValues; ++v) values[v] = load_le32(b.data() + 16 + 4 * v);
        grid.blocks.push_back(values);
    }
    return grid;
}

FResult<OceanWords> read_ocean_words(const EeImage& image, uint32_t a, uint32_t b) {
    OceanWords w;
    for (uint32_t k = 0; k < 2; ++k) {
        QZ_TRY(w.at_a[k], ee_read_u32(image, a + 4 * k));
    }
    for (uint32_t k = 0; k < 4; ++k) {
        QZ_TRY(w.at_b[k], ee_read_u32(image, b + 4 * k));
    }
    return w;
}

// Both arrays hold n entries, 12 bytes per position and 8 per pair. The colours stay empty, as
// neither caller here has a colour array to read.
FResult<LiquidStrip> read_strip_arrays(const EeImage& image, uint32_t positions, uint32_t pairs, uint32_t n) {
    LiquidStrip s;
    QZ_TRY(s.positions, word_groups<3>(image, positions, n));
    QZ_TRY(s.pairs, word_groups<2>(image, pairs, n));
    return s;
}

FResult<std::vector<LiquidMesh>> read_liquid_meshes(const EeImage& image, uint32_t base, uint32_t count,
                                                    bool with_extra) {
    std::vector<LiquidMesh> out;
    for (uint32_t i = 0; i < count; ++i) {
        QZ_TRY(Bytes r, ee_slice(image, base + 32 * i, 32));
        const uint8_t* p = r.data();
        const uint32_t n = load_le32(p + 28);
        // The limit comes before the arrays are read, so a corrupt count is reported with its mesh
        // index and not as a failed slice.
        if (n > 4096) return too_many("liquid mesh", i, n, "vertices");
        LiquidMesh m;
        m.header = std::array<Ps2Float, 4>{f32(p), f32(p + 4), f32(p + 8), f32(p + 12)};
        QZ_TRY(LiquidStrip s, read_strip_arrays(image, load_le32(p + 16), load_le32(p + 20), n));
        m.strips.push_back(std::move(s));
        std::vector<std::array<uint32_t, 3>> extra;
        if (with_extra) {
            QZ_TRY(extra, word_groups<3>(image, load_le32(p + 24), n));
        }
        // An empty list is added even without with_extra, which keeps extra[i] matched to
        // strips[i].
        m.extra.push_back(std::move(extra));
        out.push_back(std::move(m));
    }
    return out;
}

FResult<std::vector<LiquidMesh>> read_liquid_flow_meshes(const EeImage& image, uint32_t base, uint32_t count) {
    std::vector<LiquidMesh> out;
    for (uint32_t t = 0; t < count; ++t) {
        QZ_TRY(Bytes r, ee_slice(image, base + 64 * t, 64));
        const uint8_t* p = r.data();
        const uint32_t s = load_le32(p + 28);
        // A mesh with s strips needs s + 1 boundaries of 2 bytes from offset 32. With 15 strips
        // that is 16 boundaries, which end exactly at byte 64 of the record; one more strip would
        // read past the slice.
        if (s > 15) return too_many("liquid flow mesh", t, s, "strips");
        LiquidMesh m;
        m.header = std::array<Ps2Float, 4>{f32(p), f32(p + 4), f32(p + 8), f32(p + 12)};
        const uint32_t positions = load_le32(p + 16), pairs = load_le32(p + 20);
        for (uint32_t i = 0; i < s; ++i) {
            // Neighbouring strips share a boundary: 0, 4, 9 means vertices 0..3 and then 4..8. The
            // second strip has 5 vertices and starts 48 bytes into the positions and 32 bytes into
            // the pairs.
            const int16_t a = static_cast<int16_t>(load_le16(p + 32 + 2 * i));
            const int16_t b = static_cast<int16_t>(load_le16(p + 34 + 2 * i));
            // Boundaries may repeat, which gives a strip without vertices, but may not fall;
            // otherwise b - a would turn into a huge unsigned count.
            if (!(a >= 0 && b >= a))
                return FormatError::msg(fmt::format("liquid flow mesh {}: strip {} {}..{}", t, i, a, b));
            const uint32_t start = static_cast<uint32_t>(a);
            QZ_TRY(LiquidStrip strip, read_strip_arrays(image, positions + 12 * start, pairs + 8 * start,
                                                        static_cast<uint32_t>(b - a)));
            m.strips.push_back(std::move(strip));
            m.extra.emplace_back();
        }
        out.push_back(std::move(m));
    }
    return out;
}

// The four tables run in parallel: entry h of the count table gives the length, and entry h of the
// others gives the address of an array of that length.
FResult<std::vector<LiquidStrip>> read_liquid_strips(const EeImage& image, uint32_t pair_table,
                                                     uint32_t position_table, uint32_t colour_table,
                                                     uint32_t count_table, uint32_t count) {
    std::vector<LiquidStrip> out;
    for (uint32_t h = 0; h < count; ++h) {
        QZ_TRY(uint32_t n, ee_read_u32(image, count_table + 4 * h));
        if (n > 4096) return too_many("liquid strip", h, n, "vertices");
        QZ_TRY(uint32_t pairs, ee_read_u32(image, pair_table + 4 * h));
        QZ_TRY(uint32_t positions, ee_read_u32(image, position_table + 4 * h));
        QZ_TRY(uint32_t colours, ee_read_u32(image, colour_table + 4 * h));
        LiquidStrip s;
        QZ_TRY(s.pairs, word_groups<2>(image, pairs, n));
        QZ_TRY(s.positions, word_groups<3>(image, positions, n));
        QZ_TRY(s.colours, words(image, colours, n));
        out.push_back(std::move(s));
    }
    return out;
}

// Makes one mesh with a single strip per table entry. The header stays unset, which tells these
// meshes from the record-based ones, whose header is always filled.
FResult<std::vector<LiquidMesh>> read_pointer_meshes(const EeImage& image, uint32_t count_table,
                                                     uint32_t position_table, uint32_t extra_table,
                                                     uint32_t colour_table, uint32_t count) {
    std::vector<LiquidMesh> out;
    for (uint32_t h = 0; h < count; ++h) {
        QZ_TRY(uint32_t n, ee_read_u32(image, count_table + 4 * h));
        if (n > 4096) return too_many("pointer mesh", h, n, "vertices");
        LiquidStrip s;
        QZ_TRY(uint32_t positions, ee_read_u32(image, position_table + 4 * h));
        QZ_TRY(s.positions, word_groups<3>(image, positions, n));
        QZ_TRY(uint32_t extra_at, ee_read_u32(image, extra_table + 4 * h));
        QZ_TRY(auto extra, word_groups<3>(image, extra_at, n));
        QZ_TRY(uint32_t colours, ee_read_u32(image, colour_table + 4 * h));
        QZ_TRY(s.colours, words(image, colours, n));
        // This form has no pairs to read; zeros keep the list as long as the positions.
        s.pairs.assign(n, {0, 0});
        LiquidMesh m;
        m.strips.push_back(std::move(s));
        m.extra.push_back(std::move(extra));
        out.push_back(std::move(m));
    }
    return out;
}

// Looks at quadwords 1 to 8 of the packet, skipping the one at its start. Each is taken as a GIF
// A+D write: data in the low 8 bytes, register number in the word at offset 8. Should a register
// be written twice in the accepted form, the later write counts, as it would on the GS.
FResult<StripState> read_strip_state_packet(const EeImage& image, uint32_t packet) {
    std::optional<uint8_t> alpha1, alpha2;
    for (uint32_t k = 1; k <= 8; ++k) {
        QZ_TRY(Bytes w, ee_slice(image, packet + 16 * k, 16));
        const uint32_t reg = load_le32(w.data() + 8);
        if ((reg != 0x42 && reg != 0x43) || load_le32(w.data()) != 0x64) continue;
        // Byte 4 holds bits 32 to 39 of the register value, the FIX field.
        const uint8_t fix = w[4];
        (reg == 0x42 ? alpha1 : alpha2) = fix;
    }
    if (!alpha1 || !alpha2)
        return FormatError::msg(
            fmt::format("strip state packet {:#x}: no ALPHA_1 / ALPHA_2 of the form FIX << 32 | 0x64", packet));
    return StripState{*alpha1, *alpha2};
}

}  // namespace qz::formats
