/*
 * Reads two kinds of effect geometry out of a level's program image: the quad mesh of the bubble
 * and the point strips of the water. Both paths go through one float-row reader, which turns a
 * table address, a row count and a byte stride into vectors. The bubble path decodes its quads
 * first, because their corner indices decide how many texture coordinates to read. The water path
 * takes its addresses and counts from the wave-mesh parameter table instead.
 */
#include "qz-game/src/particles/level_fx_meshes.hpp"

#include <algorithm>

#include "core/src/checked.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/particles/wave_mesh_params.hpp"

namespace qz::game {

namespace {

// The bubble's tables in level 6's image; level 10 keeps them 0x300 lower.
constexpr uint32_t kBubbleQuadsAt = 0x1D3620;
// The quads fill 42 * 16 = 0x2A0 bytes, so they end at 0x1D38C0, where this table starts. It has
// room for 58 pairs before the B vectors at 0x1D3A90.
constexpr uint32_t kBubbleUvsAt = 0x1D38C0;
constexpr uint32_t kBubblePositionsAt = 0x1D3290;
constexpr uint32_t kBubbleSecondAt = 0x1D3D30;
constexpr uint32_t kBubbleQuadVectorsAAt = 0x1D40C0;
constexpr uint32_t kBubbleQuadVectorsBAt = 0x1D3A90;
constexpr size_t kBubbleQuadBytes = 16;

struct BubbleShift {
    uint32_t level;
    uint32_t shift;
};
// For level 10 the quads are thus read at 0x1D3620 - 0x300 = 0x1D3320.
constexpr std::array<BubbleShift, 2> kBubbleShifts = {{{6, 0}, {10, 0x300}}};

// The optional keeps level 6, whose shift is a valid 0, apart from a level without a bubble.
std::optional<uint32_t> bubble_shift_of(uint32_t level) {
    for (const BubbleShift& s : kBubbleShifts)
        if (s.level == level) return s.shift;
    return std::nullopt;
}

// `count` floats from `address` on, or none at the first failed read.
template <size_t N>
std::optional<std::vector<std::array<Ps2Float, N>>> read_fx_float_rows(const formats::EeImage& image,
                                                                        uint32_t address, uint64_t count,
                                                                        uint32_t stride) {
    std::vector<std::array<Ps2Float, N>> rows;
    rows.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        std::array<Ps2Float, N> row{};
        for (size_t c = 0; c < N; ++c) {
            // Summed in 64 bits so that an address past the 32-bit range is caught below rather
            // than wrapping to a low one.
            const uint64_t at = uint64_t{address} + i * stride + 4 * c;
            if (at > 0xFFFFFFFFu) return std::nullopt;
            auto v = formats::ee_read_f32(image, static_cast<uint32_t>(at));
            if (!v) return std::nullopt;
            qz::at(row, c) = *v;
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

bool has_gadgetbot_bubble_mesh(uint32_t level) { return bubble_shift_of(level).has_value(); }

uint32_t fx_mesh_vertex_count(std::span<const BubbleCorner> corners, uint32_t start) {
    uint32_t n = start;
    // An index is one less than the count it needs: a largest index of 57 gives 58.
    for (const BubbleCorner& c : corners) n = std::max(n, uint32_t{c.texture} + 1);
    return n;
}

std::optional<BubbleMesh> read_gadgetbot_bubble_mesh(const formats::EeImage& image, uint32_t level) {
    const auto shift = bubble_shift_of(level);
    if (!shift) return std::nullopt;
    const uint32_t s = *shift;
    auto raw = formats::ee_slice(image, kBubbleQuadsAt - s, kBubbleQuads * kBubbleQuadBytes);
    if (!raw) return std::nullopt;
    const formats::Bytes bytes = *raw;

    BubbleMesh mesh;
    std::vector<BubbleCorner> corners;
    // Each corner takes four bytes, the position index in the low half and the texture index in
    // the high half.
    for (size_t q = 0; q + kBubbleQuadBytes <= bytes.size(); q += kBubbleQuadBytes) {
        BubbleQuad quad{};
        for (size_t k = 0; k < 4; ++k) {
            BubbleCorner& corner = qz::at(quad, k);
            corner.position = formats::load_le16(bytes.data() + q + 4 * k);
            corner.texture = formats::load_le16(bytes.data() + q + 4 * k + 2);
            corners.push_back(corner);
        }
        mesh.quads.push_back(quad);
    }
    if (mesh.quads.empty()) return std::nullopt;

    // The first corner seeds the count, so the scan skips it; the empty check above makes front()
    // and subspan(1) valid.
    const uint32_t first = uint32_t{corners.front().texture} + 1;
    const uint32_t uv_count = fx_mesh_vertex_count(std::span(corners).subspan(1), first);
    auto uvs = read_fx_float_rows<2>(image, kBubbleUvsAt - s, uv_count, 8);
    if (!uvs) return std::nullopt;
    mesh.uvs = std::move(*uvs);

    auto positions = read_fx_float_rows<4>(image, kBubblePositionsAt - s, kBubblePositions, 16);
    if (!positions) return std::nullopt;
    auto second = read_fx_float_rows<4>(image, kBubbleSecondAt - s, kBubblePositions, 16);
    if (!second) return std::nullopt;
    auto quad_a = read_fx_float_rows<4>(image, kBubbleQuadVectorsAAt - s, kBubbleQuads, 16);
    if (!quad_a) return std::nullopt;
    auto quad_b = read_fx_float_rows<4>(image, kBubbleQuadVectorsBAt - s, kBubbleQuads, 16);
    if (!quad_b) return std::nullopt;
    mesh.positions = std::move(*positions);
    mesh.second_positions = std::move(*second);
    mesh.quad_vectors_a = std::move(*quad_a);
    mesh.quad_vectors_b = std::move(*quad_b);

    // Position indices must stay within 0 to 56. Texture indices need no such check, since
    // uv_count was derived from the largest of them.
    for (const BubbleCorner& c : corners)
        if (c.position >= kBubblePositions) return std::nullopt;
    return mesh;
}

std::optional<WaterStrips> read_water_strips(const formats::EeImage& image, uint32_t level) {
    if (level != 15 && level != 17) return std::nullopt;
    WaterStrips strips;
    for (size_t e = 0; e < wave_mesh_params.size(); ++e) {
        const WaveMeshParams& entry = qz::at(wave_mesh_params, e);
        if (entry.level != level) continue;
        for (const WaveMeshPart& part : entry.parts) {
            auto points = read_fx_float_rows<3>(image, part.points, part.count, 12);
            if (!points) return std::nullopt;
            auto uvs = read_fx_float_rows<2>(image, part.pairs, part.count, 8);
            if (!uvs) return std::nullopt;
            // The group index is the entry's place in the whole table, not among this level's
            // entries, so groups of other levels stay empty.
            qz::at(strips.groups, e).push_back(LevelWaterStrip{std::move(*points), std::move(*uvs)});
        }
    }
    return strips;
}

}  // namespace qz::game
