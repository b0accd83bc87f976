/*
 * Turns table rows of fixed console addresses into complete meshes. A row gives only its quad
 * count, so the quad records are read first and the largest indices found in them decide how many
 * positions and texture coordinates to read next. A failed read travels up as an empty optional
 * and ends as a null list. The level is compared before the image is touched, because the
 * addresses belong to that level's program image alone.
 */
#include "qz-game/src/effects/overlay_meshes.hpp"

#include "core/src/checked.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/effects/index_bound.hpp"

namespace qz::game {

namespace {

constexpr float kOverlayMeshScale = 0.01f;
constexpr uint32_t kQuadRecordBytes = 16;
constexpr uint32_t kPositionStride = 16;

// Row order is the order of the returned meshes. In these rows the quad records end exactly where
// the texture coordinates begin, which helps to check an edit: 58 records of 16 bytes are 0x3A0
// bytes, and 0x1EF310 + 0x3A0 is 0x1EF6B0.
constexpr std::array<OverlayMeshRow, 7> kGlassRows = {{
    {58, 0x1EF310, 0x1EED30, 0x1EF6B0, true, true, 0x1F0560, 0x1EFBE0},
    {50, 0x1F1220, 0x1F0900, 0x1F1540, false, false, 0, 0},
    {864, 0x1DF6F0, 0x1DBFF0, 0x1E2CF0, true, true, 0x1EB730, 0x1E4A30},
    {64, 0x1F5930, 0x1F5330, 0x1F5D30, true, false, 0, 0},
    {64, 0x1F34B0, 0x1F2EB0, 0x1F38B0, true, false, 0, 0},
    {96, 0x1FBCF0, 0x1FB5F0, 0x1FC2F0, true, true, 0x1FE1F0, 0x1FD4F0},
    {96, 0x1F7EB0, 0x1F77B0, 0x1F84B0, true, true, 0x1FAFF0, 0x1FA2F0},
}};

constexpr std::array<OverlayMeshRow, 3> kPoolRows = {{
    {22, 0x1DB240, 0x1DB030, 0x1DB3A0, false, false, 0, 0},
    {25, 0x1DA610, 0x1DA3C0, 0x1DA7A0, false, false, 0, 0},
    {38, 0x1DAC20, 0x1DA8D0, 0x1DAE80, false, false, 0, 0},
}};

// The console address of element i of a table; none past the address space.
std::optional<uint32_t> overlay_element_at(uint32_t address, uint32_t stride, uint32_t i) {
    // The sum is taken in 64 bits so that running off the address space is noticed instead of
    // wrapping: 0xFFFFFFF0 with stride 16 and i = 1 gives 0x100000000 and is refused.
    const uint64_t at = uint64_t{address} + uint64_t{stride} * i;
    if (at > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<uint32_t>(at);
}

std::optional<OverlayPoint3> overlay_vec3_at(const formats::EeImage& image, uint32_t address, uint32_t i, float scale) {
    const auto at = overlay_element_at(address, kPositionStride, i);
    // The third float starts 8 bytes in, and ee_read_vec3_scaled adds that offset in 32 bits, so
    // the start address must leave room for it.
    if (!at || *at > 0xFFFFFFFFu - 8) return std::nullopt;
    return ee_read_vec3_scaled(image, *at, scale);
}

std::optional<std::vector<std::array<float, 2>>> read_uv_pairs(const formats::EeImage& image, uint32_t count,
                                                               uint32_t address) {
    std::vector<std::array<float, 2>> out;
    out.reserve(count);
    EeRecordWalk walk{&image, address, 0, count};
    uint8_t error = 0;
    while (const auto uv = ee_pairs_next(walk, error)) out.push_back(*uv);
    // The walk returns none both at its end and at a failed read; the flag alone tells the two
    // apart, so it has to be tested before the pairs are handed out.
    if (error != 0) return std::nullopt;
    return out;
}

std::optional<OverlayMesh> read_overlay_mesh(const formats::EeImage& image, const OverlayMeshRow& row) {
    auto raw = formats::ee_slice(image, row.quads_at, uint64_t{row.quads} * kQuadRecordBytes);
    if (!raw) return std::nullopt;
    OverlayMesh mesh;
    mesh.quads = read_quad_records(*raw);
    // The code below takes the first quad as its seed, so a mesh without quads has to stop here.
    if (mesh.quads.empty()) return std::nullopt;

    const BubbleQuad& head = mesh.quads.front();
    const std::span<const BubbleQuad> all(mesh.quads);
    const std::span<const BubbleCorner> rest_of_head = std::span<const BubbleCorner>(head).subspan(1);
    // The first corner seeds the bound and the walk starts at the second, so each corner counts
    // once. A single quad with positions 0, 1, 2 and 5 starts at 1 and ends at 6, which reads
    // elements 0 to 5.
    const uint32_t position_count =
        index_bound({rest_of_head, all.subspan(1), {}}, uint32_t{head[0].position} + 1);
    std::vector<BubbleCorner> corners;
    corners.reserve(4 * mesh.quads.size());
    for (const BubbleQuad& q : mesh.quads) corners.insert(corners.end(), q.begin(), q.end());
    // Texture indices are separate from position indices and index_bound ignores them, so they get
    // their own count over the same corners laid out flat.
    const uint32_t uv_count = fx_mesh_vertex_count(std::span(corners).subspan(1), uint32_t{head[0].texture} + 1);

    auto positions =
        read_positions_scaled(image, 0, position_count, row.positions_at, row.scaled ? kOverlayMeshScale : 1.0f);
    if (!positions) return std::nullopt;
    mesh.positions = std::move(*positions);
    auto uvs = read_uv_pairs(image, uv_count, row.uvs_at);
    if (!uvs) return std::nullopt;
    mesh.uvs = std::move(*uvs);
    // The pairs are read with the position count, so pair i belongs to position i.
    if (row.extra) {
        auto pairs = read_position_pairs(image, 0, position_count, row.extra_a_at, row.extra_b_at);
        if (!pairs) return std::nullopt;
        mesh.extra = std::move(*pairs);
    }
    return mesh;
}

OverlayMeshList read_overlay_meshes(const formats::EeImage& image, std::span<const OverlayMeshRow> rows) {
    std::vector<OverlayMesh> meshes;
    meshes.reserve(rows.size());
    for (const OverlayMeshRow& row : rows) {
        auto mesh = read_overlay_mesh(image, row);
        if (!mesh) return nullptr;
        meshes.push_back(std::move(*mesh));
    }
    return std::make_shared<const std::vector<OverlayMesh>>(std::move(meshes));
}

// Stride is the size of a record and Step the distance between its four values. With 8 and 2 the
// values are packed 16-bit ones; with 16 and 4 the load takes the low half of each little-endian
// word and drops the high half.
template <uint32_t Stride, uint32_t Step>
std::optional<std::array<uint16_t, 4>> quad_indices_next(EeRecordWalk& walk, uint8_t& error) {
    // A walk without an image ends like a finished one, with the error flag left alone.
    if (walk.image == nullptr || walk.index >= walk.count) return std::nullopt;
    const auto at = overlay_element_at(walk.base, Stride, walk.index);
    // The index moves on before the read, so a failed record is not tried again. The flag is only
    // ever set here, so the caller has to clear it before starting a walk.
    walk.index += 1;
    if (!at) {
        error = 1;
        return std::nullopt;
    }
    auto bytes = formats::ee_slice(*walk.image, *at, Stride);
    if (!bytes) {
        error = 1;
        return std::nullopt;
    }
    std::array<uint16_t, 4> out{};
    for (size_t k = 0; k < 4; ++k) qz::at(out, k) = formats::load_le16(bytes->data() + Step * k);
    return out;
}

}  // namespace

std::span<const OverlayMeshRow> glass_mesh_rows() { return kGlassRows; }
std::span<const OverlayMeshRow> pool_mesh_rows() { return kPoolRows; }

OverlayMeshList read_glass_meshes(const formats::EeImage& image, uint32_t level) {
    if (level != kGlassMeshLevel) return nullptr;
    return read_overlay_meshes(image, kGlassRows);
}

OverlayMeshList read_pool_meshes(const formats::EeImage& image, uint32_t level) {
    if (level != kPoolMeshLevel) return nullptr;
    return read_overlay_meshes(image, kPoolRows);
}

std::optional<std::array<uint16_t, 4>> quad_indices_u16(EeRecordWalk& walk, uint8_t& error) {
    return quad_indices_next<8, 2>(walk, error);
}

std::optional<std::array<uint16_t, 4>> quad_indices_u32(EeRecordWalk& walk, uint8_t& error) {
    return quad_indices_next<16, 4>(walk, error);
}

std::optional<std::vector<OverlayPoint3>> read_positions_scaled(const formats::EeImage& image, uint32_t first,
                                                                uint32_t end, uint32_t address, float scale) {
    std::vector<OverlayPoint3> out;
    // An end at or below first gives an empty list, not a failure. The test keeps the unsigned
    // difference from wrapping into a huge reservation.
    if (end > first) out.reserve(end - first);
    for (uint32_t i = first; i < end; ++i) {
        auto p = overlay_vec3_at(image, address, i, scale);
        if (!p) return std::nullopt;
        out.push_back(*p);
    }
    return out;
}

std::optional<std::vector<std::pair<OverlayPoint3, OverlayPoint3>>> read_position_pairs(
    const formats::EeImage& image, uint32_t first, uint32_t end, uint32_t a, uint32_t b) {
    std::vector<std::pair<OverlayPoint3, OverlayPoint3>> out;
    if (end > first) out.reserve(end - first);
    for (uint32_t i = first; i < end; ++i) {
        auto pa = overlay_vec3_at(image, a, i, kOverlayMeshScale);
        if (!pa) return std::nullopt;
        auto pb = overlay_vec3_at(image, b, i, 1.0f);
        if (!pb) return std::nullopt;
        out.push_back({*pa, *pb});
    }
    return out;
}

std::vector<BubbleQuad> read_quad_records(std::span<const uint8_t> bytes) {
    std::vector<BubbleQuad> out;
    out.reserve(bytes.size() / kQuadRecordBytes);
    // Only records that fit whole are taken: 40 bytes give two records and the last 8 bytes are
    // ignored.
    for (size_t q = 0; q + kQuadRecordBytes <= bytes.size(); q += kQuadRecordBytes) {
        BubbleQuad quad{};
        for (size_t k = 0; k < 4; ++k) {
            BubbleCorner& corner = qz::at(quad, k);
            // Each corner takes 4 bytes, position first and texture second. Corner 2 of record 1
            // has its position at byte 16 + 8 = 24 and its texture at byte 26.
            corner.position = formats::load_le16(bytes.data() + q + 4 * k);
            corner.texture = formats::load_le16(bytes.data() + q + 4 * k + 2);
        }
        out.push_back(quad);
    }
    return out;
}

}  // namespace qz::game
