/*
 * Turns a collision block into owned records by following its offsets down from the z level
 * through y and x levels to the leaves, then reading the hero groups if the block has them.
 * Offsets inside the mesh count from the mesh's start, and those inside the hero section from that
 * section's start. Counts, sizes and vertex indices are checked while parsing, and the later steps
 * that index vertices directly, building frames and listing triangles, depend on that. A running
 * byte total limits the work when many entries point at the same data. The first error abandons
 * the whole result.
 */
#include "qz-formats/src/level/collision.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "qz-formats/src/containers/raw_record.hpp"
#include "qz-formats/src/numerics/ps2_add32.hpp"

namespace qz::formats {
namespace {


// Reads the low `bits` bits of v as two's complement, ignoring higher bits, so callers can pass a
// shifted word unmasked. With 10 bits, 0x3FF becomes 0x3FF ^ 0x200 = 511, less 512 gives -1; 0x200
// gives -512. The shifts need bits between 1 and 31.
int32_t sign_extend(uint32_t v, unsigned bits) {
    const uint32_t sign = 1u << (bits - 1);
    v &= (1u << bits) - 1;
    return static_cast<int32_t>(v ^ sign) - static_cast<int32_t>(sign);
}

// Ordinary single precision: every step is exact for the format's ranges.
Ps2Float cell_coordinate(int16_t index, int32_t steps, float step) {
    // Cells are 4 units wide, so the centre lies 2 past the lower edge: index 3 spans 12 to 16
    // with centre 14, and -8 steps of 1/16 give 13.5.
    const float centre = 4.0f * static_cast<float>(index) + 2.0f;
    return Ps2Float::from_host(centre + static_cast<float>(steps) / step);
}

// The 4 bytes that open every grid level. Entry i stands for coordinate base + i, so base -2 with
// count 5 covers -2 to 2.
struct LevelHeader {
    int16_t base;
    uint16_t count;
};

FResult<LevelHeader> read_level_header(Bytes mesh, uint64_t at, const char* label) {
    QZ_CHECK(check_range(mesh, at, 4, label));
    QZ_TRY(int16_t base, read_i16_at(mesh, at));
    QZ_TRY(uint16_t count, read_u16_at(mesh, at + 2));
    // Checked before any entry is read, so a corrupt count cannot drive a large allocation.
    if (count > kMaxCollisionLevelCount)
        return FormatError::msg(fmt::format("collision: implausible {} count {}", label, count));
    return LevelHeader{base, count};
}

// A level's entries after its 4-byte header: u16 for the z level, u32 below it.
template <class T>
FResult<std::vector<T>> read_entries(Bytes mesh, uint64_t at, uint16_t count, const char* label) {
    QZ_TRY(auto raw, read_pod_array<RawRecord<sizeof(T)>>(mesh, at + 4, count, label));
    std::vector<T> out;
    out.reserve(count);
    for (const auto& r : raw) {
        if constexpr (sizeof(T) == 2)
            out.push_back(r.u16(0));
        else
            out.push_back(r.u32(0));
    }
    return out;
}

// Walks the mesh depth first and appends to the LevelCollision it was given, which must outlive
// it. Meant for one parse() call, as the two running totals are not reset.
class MeshParser {
public:
    MeshParser(Bytes mesh, LevelCollision& out) : mesh_(mesh), out_(out) {}

    FResult<void> parse() {
        QZ_TRY(LevelHeader z, read_level_header(mesh_, 0, "collision z"));
        QZ_TRY(out_.z_entries, read_entries<uint16_t>(mesh_, 0, z.count, "collision z"));
        out_.z_base = z.base;
        out_.z_count = z.count;
        // Going upwards here and in the y and x loops is what puts the leaves in (z, y, x) order;
        // the binary search over cells depends on it.
        for (size_t i = 0; i < out_.z_entries.size(); ++i) {
            const uint16_t e = out_.z_entries[i];
            if (e == 0) continue;
            // z entries count 4-byte words, unlike the y entries, which are byte offsets: an entry
            // of 3 means offset 12. Zero marks an empty slice and was skipped above.
            QZ_CHECK(parse_y(uint32_t{e} * 4, static_cast<int16_t>(z.base + static_cast<int>(i))));
        }
        return {};
    }

private:
    // Charged on every visit, not once per distinct offset, so a level reached from two cells
    // costs twice. This stops a small mesh with heavily shared offsets from expanding without
    // limit.
    FResult<void> spend(uint64_t bytes) {
        parsed_ += bytes;
        if (parsed_ > kMaxCollisionParsedBytes) return FormatError::msg("collision: implausible mesh size");
        return {};
    }

    FResult<void> parse_y(uint32_t at, int16_t z) {
        QZ_TRY(LevelHeader h, read_level_header(mesh_, at, "collision y"));
        CollisionYLevel level{{}, at, h.base, h.count, z};
        QZ_TRY(level.entries, read_entries<uint32_t>(mesh_, at, h.count, "collision y"));
        // Header plus entries, charged before descending, so the limit takes effect before the
        // children are parsed.
        QZ_CHECK(spend(4 + 4 * uint64_t{h.count}));
        for (size_t j = 0; j < level.entries.size(); ++j) {
            const uint32_t f = level.entries[j];
            if (f == 0) continue;
            QZ_CHECK(parse_x(f, z, static_cast<int16_t>(h.base + static_cast<int>(j))));
        }
        // Stored only after the loop, because the move empties the entries the loop reads.
        out_.y_levels.push_back(std::move(level));
        return {};
    }

    FResult<void> parse_x(uint32_t at, int16_t z, int16_t y) {
        QZ_TRY(LevelHeader h, read_level_header(mesh_, at, "collision x"));
        CollisionXLevel level{{}, at, h.base, h.count, z, y};
        QZ_TRY(level.entries, read_entries<uint32_t>(mesh_, at, h.count, "collision x"));
        QZ_CHECK(spend(4 + 4 * uint64_t{h.count}));
        for (size_t k = 0; k < level.entries.size(); ++k) {
            const uint32_t g = level.entries[k];
            if (g == 0) continue;
            // The entry goes down whole: its offset and size are unpacked by the leaf parser,
            // which also keeps it in x_entry.
            QZ_CHECK(parse_leaf(g, static_cast<int16_t>(h.base + static_cast<int>(k)), y, z));
        }
        out_.x_levels.push_back(std::move(level));
        return {};
    }

    FResult<void> parse_leaf(uint32_t g, int16_t x, int16_t y, int16_t z) {
        // The upper 24 bits are a byte offset, the low 8 a size in 16-byte units: 0x1203 means
        // offset 0x12 and 3 units, or 48 bytes.
        const uint64_t at = g >> 8, units = g & 0xFF;
        QZ_CHECK(check_range(mesh_, at, 4, "collision leaf header"));
        QZ_TRY(uint32_t header, read_u32_at(mesh_, at));
        const uint32_t faces = header & 0xFFFF, verts = (header >> 16) & 0xFF, quads = header >> 24;
        // Quad byte i belongs to face i, so there can be no more quad bytes than faces.
        if (quads > faces) return FormatError::msg("collision: quad count exceeds face count");
        // The contents, rounded up to 16 bytes, must equal the size in the entry. With 4 vertices,
        // 2 faces and 1 quad that is 4 + 16 + 8 + 1 = 29 bytes, so 2 units.
        if ((4 + 4 * verts + 4 * faces + quads + 15) / 16 != units)
            return FormatError::msg("collision: leaf size byte does not match its contents");
        QZ_CHECK(check_range(mesh_, at, 16 * units, "collision leaf"));
        QZ_CHECK(spend(16 * units));
        CollisionLeaf leaf;
        leaf.x_entry = g;
        leaf.header = header;
        leaf.x = x, leaf.y = y, leaf.z = z;
        QZ_TRY(auto packed, read_pod_array<Record4>(mesh_, at + 4, verts, "collision vertices"));
        QZ_TRY(leaf.faces, read_pod_array<CollisionFace>(mesh_, at + 4 + 4 * verts, faces, "collision faces"));
        QZ_TRY(leaf.quads, read_pod_array<uint8_t>(mesh_, at + 4 + 4 * verts + 4 * faces, quads, "collision quad indices"));
        leaf.packed.reserve(verts);
        leaf.vertices.reserve(verts);
        for (const auto& p : packed) {
            const uint32_t w = p.u32(0);
            leaf.packed.push_back(w);
            leaf.vertices.push_back(decode_collision_vertex(w, x, y, z));
        }
        // Face bytes can hold up to 255 whatever the vertex count, so each index is tested before
        // add_frames and collision_triangles use it. Only faces below the quad count have a fourth
        // index to test.
        for (size_t f = 0; f < leaf.faces.size(); ++f) {
            const auto& face = leaf.faces[f];
            const bool bad = face.a >= verts || face.b >= verts || face.c >= verts ||
                             (f < leaf.quads.size() && leaf.quads[f] >= verts);
            if (bad) return FormatError::msg("collision: face index out of range");
        }
        add_frames(leaf);
        // Pushed together with the leaf so that leaf_keys[i] describes leaves[i].
        out_.leaf_keys.push_back(collision_cell_key(leaf.x, leaf.y, leaf.z));
        out_.leaves.push_back(std::move(leaf));
        return {};
    }

    // Every index was checked above, so the frames read no vertex past the
    // leaf's.
    void add_frames(CollisionLeaf& leaf) {
        const size_t triangles = collision_walk_triangles(leaf.faces.size(), leaf.header);
        const size_t quads = collision_walk_quads(leaf.faces.size(), leaf.quads.size(), leaf.header);
        // A leaf that would pass the budget gets no frames at all and is not charged, so a smaller
        // leaf after it may still get its own.
        if (frames_ + triangles + quads > kMaxCollisionFrames) return;
        frames_ += triangles + quads;
        const auto vertex = [&](uint8_t i) { return collision_vertex_offset(qz::at(leaf.packed, i)); };
        leaf.frames.reserve(triangles + quads);
        for (size_t f = 0; f < triangles; ++f) {
            const CollisionFace& face = leaf.faces[f];
            leaf.frames.push_back(collision_face_frame(vertex(face.a), vertex(face.b), vertex(face.c)));
        }
        // Second halves of the quads; their first halves were already covered as (a, b, c) by the
        // triangle pass. The frame for quad q therefore sits at index triangles + q.
        for (size_t q = 0; q < quads; ++q) {
            const CollisionFace& face = leaf.faces[q];
            leaf.frames.push_back(collision_face_frame(vertex(face.a), vertex(face.c), vertex(leaf.quads[q])));
        }
    }

    Bytes mesh_;
    LevelCollision& out_;
    uint64_t parsed_ = 0;
    uint64_t frames_ = 0;
};

}  // namespace

// x takes bits 0-9 and y bits 10-19, in sixteenths of a unit; z takes bits 20-31, in 64ths. In
// cell (0, 0, 0) the word 0x3FF gives x = 2 - 1/16 = 1.9375, with y and z at the centre, 2.
CollisionPoint decode_collision_vertex(uint32_t w, int16_t x, int16_t y, int16_t z) {
    return {cell_coordinate(x, sign_extend(w, 10), 16.0f), cell_coordinate(y, sign_extend(w >> 10, 10), 16.0f),
            cell_coordinate(z, sign_extend(w >> 20, 12), 64.0f)};
}

Ps2Vec collision_vertex_offset(uint32_t w) {
    // The factors differ to give the lanes one scale: 16 x or y steps times 64 and 64 z steps
    // times 16 both make 1024 per unit.
    return {ps2_int_to_float(sign_extend(w, 10) * 64), ps2_int_to_float(sign_extend(w >> 10, 10) * 64),
            ps2_int_to_float(sign_extend(w >> 20, 12) * 16), {}};
}

// For A at the origin, B = (1, 0, 0) and C = (0, 1, 0) the normal is (0, 0, -1), so swapping B and
// C flips its sign.
CollisionFaceFrame collision_face_frame(const Ps2Vec& a, const Ps2Vec& b, const Ps2Vec& c) {
    const auto sub = [](const Ps2Vec& u, const Ps2Vec& v) {
        return Ps2Vec{ps2_sub32(u.x, v.x), ps2_sub32(u.y, v.y), ps2_sub32(u.z, v.z), {}};
    };
    CollisionFaceFrame f;
    f.ab = sub(b, a);
    f.ac = sub(c, a);
    // AC x AB, each lane's two products formed first, then their difference.
    f.n = {ps2_sub32(ps2_mul(f.ac.y, f.ab.z), ps2_mul(f.ab.y, f.ac.z)),
           ps2_sub32(ps2_mul(f.ac.z, f.ab.x), ps2_mul(f.ab.z, f.ac.x)),
           ps2_sub32(ps2_mul(f.ac.x, f.ab.y), ps2_mul(f.ac.y, f.ab.x)), {}};
    // Formed from the two rounded edges rather than as C - B, which could differ in the last bits.
    f.bc = sub(f.ac, f.ab);
    return f;
}

FResult<LevelCollision> read_collision(const CoreHeader& header, Bytes core_data) {
    QZ_TRY(auto block, find_core_block(header.blocks, core_data, "collision"));
    return read_collision_block(*block);
}

FResult<LevelCollision> read_collision_block(Bytes block) {
    QZ_CHECK(check_range(block, 0, 8, "collision header"));
    QZ_TRY(int32_t m, read_i32_at(block, 0));
    QZ_TRY(uint32_t h, read_u32_at(block, 4));
    // Tested as signed, so an offset with the top bit set is refused along with zero.
    if (m <= 0) return FormatError::msg("collision: no mesh pointer");
    if (h != 0 && static_cast<int32_t>(h) < m) return FormatError::msg("collision: hero section before the mesh");
    // The mesh runs up to the hero section, or to the block's end when that offset is 0: m = 0x10
    // and h = 0x100 give 0xF0 bytes.
    const uint64_t mesh_end = h == 0 ? block.size() : h;
    const uint64_t mesh_start = static_cast<uint64_t>(m);
    // Guards the unsigned subtraction, which would wrap to a huge length if the mesh started past
    // its end.
    const uint64_t mesh_len = mesh_end > mesh_start ? mesh_end - mesh_start : 0;
    QZ_TRY(Bytes mesh, sub_slice(block, mesh_start, mesh_len, "collision mesh"));

    LevelCollision out;
    out.mesh_offset = m;
    out.hero_offset = h;
    QZ_CHECK(MeshParser(mesh, out).parse());
    if (h != 0) {
        // The min keeps the length at 0 instead of wrapping when h lies beyond the block.
        QZ_TRY(Bytes hero, sub_slice(block, h, block.size() - std::min<uint64_t>(h, block.size()), "hero collision"));
        QZ_CHECK(read_hero_collision(hero, out));
    }
    return out;
}

FResult<void> read_hero_collision(Bytes hero, LevelCollision& target) {
    QZ_TRY(uint32_t count, read_u32_at(hero, 0));
    if (count > kMaxHeroCollisionGroups) return FormatError::msg("collision: implausible hero group count");
    QZ_TRY(auto headers, read_pod_array<Record16>(hero, 16, count, "hero group headers"));
    // Collected locally and handed over at the end, so a failure midway leaves target unchanged.
    std::vector<HeroCollisionGroup> groups;
    groups.reserve(count);
    uint64_t parsed = 0;
    for (const auto& hd : headers) {
        HeroCollisionGroup g;
        std::copy_n(hd.bytes.begin(), 8, g.kept.begin());
        g.triangle_count = hd.u16(8);
        // The low byte of the count word just read: a count of 300 (0x12C) gives a limit of 44,
        // while all 300 triangles are still loaded.
        g.triangle_limit = hd.u8(8);
        g.vertex_count = hd.u16(10);
        g.vertex_offset = hd.u32(12);
        const uint64_t v = g.vertex_count, t = g.triangle_count, off = g.vertex_offset;
        // Groups that share their arrays could otherwise multiply a small file.
        parsed += 8 * v + 4 * t;
        if (parsed > kMaxCollisionParsedBytes) return FormatError::msg("collision: implausible hero group sizes");
        QZ_TRY(auto verts, read_pod_array<Record8>(hero, off, v, "hero vertices"));
        using Triangle = std::array<uint8_t, 4>;
        // Triangles follow the 8-byte vertices directly: 10 vertices at 0x40 put them at 0x90.
        QZ_TRY(g.triangles, read_pod_array<Triangle>(hero, off + 8 * v, t, "hero triangles"));
        g.vertices.reserve(v);
        for (const auto& raw : verts) {
            std::array<int16_t, 4> vert;
            for (size_t i = 0; i < 4; ++i) vert[i] = raw.i16(2 * i);
            if (vert[3] != 0) return FormatError::msg("collision: unknown hero vertex variant");
            g.vertices.push_back(vert);
        }
        // Each triangle's fourth byte is its surface byte, kept as read.
        for (const auto& tri : g.triangles)
            for (size_t i = 0; i < 3; ++i)
                if (tri[i] >= v) return FormatError::msg("collision: hero index out of range");
        groups.push_back(std::move(g));
    }
    target.hero_groups.insert(target.hero_groups.end(), std::make_move_iterator(groups.begin()),
                              std::make_move_iterator(groups.end()));
    target.hero_group_count = count;
    return {};
}

// Lists the grid's faces as separate triangles in leaf and face order; hero groups are not
// included. Unlike the frames, it covers every face, not just the number in the header's low 8
// bits. Indices are used unchecked, so a LevelCollision built by other means must already have
// them in range.
std::vector<CollisionTriangle> collision_triangles(const LevelCollision& collision) {
    std::vector<CollisionTriangle> out;
    for (size_t l = 0; l < collision.leaves.size(); ++l) {
        const auto& leaf = collision.leaves[l];
        for (size_t f = 0; f < leaf.faces.size(); ++f) {
            const auto& face = leaf.faces[f];
            const auto& v = leaf.vertices;
            auto add = [&](uint8_t a, uint8_t b, uint8_t c, uint8_t part) {
                out.push_back(CollisionTriangle{{v[a], v[b], v[c]}, static_cast<uint32_t>(l),
                                                static_cast<uint16_t>(f), face.surface, part});
            };
            if (f < leaf.quads.size()) {
                // A quad is split along its a-c diagonal, and both halves carry the same face
                // number and surface.
                add(face.a, face.b, face.c, 1);
                add(face.a, face.c, leaf.quads[f], 2);
            } else {
                add(face.a, face.b, face.c, 0);
            }
        }
    }
    return out;
}

}  // namespace qz::formats
