/*
 * Reads the collision blob and the shadow records of a moby class block and checks their structure
 * strictly, so that sizes, end marks and vertex indexes agree before anything is returned. Each
 * single-block reader has three outcomes: an error, an empty optional when the class lacks the
 * block, or the data. The level-wide loaders pass such a reader to walk_classes, which finds each
 * used class's block, adds the class id to errors and drops the empty results.
 */
#include "qz-formats/src/moby/moby_collision.hpp"

#include <fmt/format.h>

#include "qz-formats/src/moby/moby_class.hpp"
#include "core/src/text_format.hpp"

namespace qz::formats {

FResult<std::optional<MobyCollision>> read_moby_collision(Bytes data) {
    QZ_TRY(int32_t offset, read_i32_at(data, 16));
    if (offset == 0) return std::optional<MobyCollision>{};
    if (offset < 0)
        return FormatError::msg(fmt::format("moby collision offset {:#x}", static_cast<uint32_t>(offset)));
    const uint64_t at = static_cast<uint64_t>(offset);
    // An offset equal to the block size passes here and gives an empty blob, which the first read
    // below then rejects.
    if (at > data.size()) return FormatError::range("moby collision blob", at, 0, data.size());
    const Bytes blob = data.subspan(at);
    MobyCollision c;
    QZ_TRY(c.word0, read_u16_at(blob, 0));
    QZ_TRY(c.word1, read_u16_at(blob, 2));
    QZ_TRY(int32_t p, read_i32_at(blob, 4));
    QZ_TRY(int32_t f, read_i32_at(blob, 8));
    QZ_TRY(int32_t v, read_i32_at(blob, 12));
    // Sizes are in bytes and must be whole numbers of 32-byte primitives, 4-byte faces and 8-byte
    // vertices. The remainder tests come before the divisions below, which would otherwise drop a
    // partial item silently.
    if (p < 0 || f < 0 || v < 0 || p % 32 || f % 4 || v % 8)
        return FormatError::msg(fmt::format("moby collision: section sizes {:#x} / {:#x} / {:#x}",
                                            static_cast<uint32_t>(p), static_cast<uint32_t>(f),
                                            static_cast<uint32_t>(v)));
    const uint64_t prims = static_cast<uint64_t>(p) / 32, verts = static_cast<uint64_t>(v) / 8,
                   faces = static_cast<uint64_t>(f) / 4;
    QZ_TRY(c.primitives, (read_pod_array<std::array<uint8_t, 32>>(blob, 16, prims, "moby collision primitives")));
    // A list of no primitives needs no end mark. Otherwise the first negative word must be in the
    // last primitive: with three primitives and the mark in number 1, the blob is refused as
    // ending early.
    if (!c.primitives.empty()) {
        size_t end = c.primitives.size();
        for (size_t i = 0; i < c.primitives.size(); ++i) {
            if (*read_i32_at(Bytes(c.primitives[i]), 0) < 0) {
                end = i;
                break;
            }
        }
        if (end == c.primitives.size()) return FormatError::msg("moby collision: primitive list without its end bit");
        if (end + 1 != c.primitives.size())
            return FormatError::msg(fmt::format("moby collision: primitive {} ends the list early", end));
    }
    // The sizes are stored as primitives, faces, vertices, but the data lies as primitives,
    // vertices, faces. With p = 64, f = 8 and v = 24, the vertices start at 16 + 64 = 80 and the
    // faces at 80 + 24 = 104.
    const uint64_t verts_at = 16 + static_cast<uint64_t>(p);
    QZ_TRY(c.vertices, (read_pod_array<std::array<uint8_t, 8>>(blob, verts_at, verts, "moby collision vertices")));
    QZ_TRY(c.faces, (read_pod_array<std::array<uint8_t, 4>>(blob, verts_at + static_cast<uint64_t>(v), faces,
                                                            "moby collision faces")));
    // Only the first three bytes are vertex indexes. The fourth is kept unchecked, so it must not
    // be used as an index on the strength of this loop.
    for (const auto& face : c.faces) {
        if (face[0] >= c.vertices.size() || face[1] >= c.vertices.size() || face[2] >= c.vertices.size())
            return FormatError::msg(fmt::format("moby collision: face {} past {} vertices",
                                                debug_list(std::span<const uint8_t>(face)), c.vertices.size()));
    }
    return std::optional<MobyCollision>(std::move(c));
}

namespace {

// Byte offsets from the start of a type 0 record. The word at 12 is neither kept nor checked.
constexpr uint64_t kType0Words[] = {4, 8, 16, 20, 24, 28};

FResult<MobyShadowRecord> read_shadow_record(Bytes block, uint64_t at, size_t index) {
    MobyShadowRecord r;
    QZ_TRY(r.type, read_u8_at(block, at));
    QZ_TRY(r.last, read_u8_at(block, at + 1));
    QZ_TRY(r.size, read_u16_at(block, at + 2));
    if (r.type > 1)
        return FormatError::msg(fmt::format("moby shadow: record {} at {:#x}: type {}", index, at, r.type));
    // The size is fixed by the type, so it is never 0 and the loop in read_moby_shadow moves
    // forward with each record.
    if (r.size != (r.type == 0 ? 32 : 48))
        return FormatError::msg(
            fmt::format("moby shadow: record {} at {:#x}: size {:#x} for type {}", index, at, r.size, r.type));
    if (r.type == 0) {
        for (uint64_t w : kType0Words) {
            QZ_TRY(uint32_t v, read_u32_at(block, at + w));
            r.words.push_back(v);
        }
    } else {
        QZ_TRY(r.halves[0], read_u16_at(block, at + 4));
        QZ_TRY(r.halves[1], read_u16_at(block, at + 6));
        // Ten words, at 8, 12 and so on up to 44, which fills the 48 bytes.
        for (uint64_t w = 8; w <= 44; w += 4) {
            QZ_TRY(uint32_t v, read_u32_at(block, at + w));
            r.words.push_back(v);
        }
    }
    return r;
}

}  // namespace

// The block has no offset of its own: it ends where the skeleton starts, and its length is header
// byte 15 in units of 16 bytes. With 5 units and a skeleton at 0x200 it covers 0x1b0 to 0x1ff,
// room for one type 0 and one type 1 record.
FResult<std::optional<std::vector<MobyShadowRecord>>> read_moby_shadow(Bytes data) {
    QZ_TRY(uint8_t quads, read_u8_at(data, 15));
    if (quads == 0) return std::optional<std::vector<MobyShadowRecord>>{};
    QZ_TRY(int32_t skeleton, read_i32_at(data, 20));
    const int64_t size = int64_t{quads} * 16;
    // This also refuses a zero or negative skeleton offset, as size is at least 16 here.
    if (skeleton < size)
        return FormatError::msg(fmt::format("moby shadow: {} quadwords before the skeleton at {:#x}", quads,
                                            static_cast<uint32_t>(skeleton)));
    QZ_TRY(Bytes block, sub_slice(data, static_cast<uint64_t>(skeleton - size), static_cast<uint64_t>(size),
                                  "moby shadow block"));
    std::vector<MobyShadowRecord> out;
    uint64_t at = 0;
    // Ends at the first record with a nonzero last byte. Without one, the walk reaches the end of
    // the block and the next read fails, so it cannot run on into the skeleton.
    while (true) {
        QZ_TRY(MobyShadowRecord r, read_shadow_record(block, at, out.size()));
        at += r.size;
        const bool last = r.last != 0;
        out.push_back(std::move(r));
        if (last) break;
    }
    // The last record must end exactly at the skeleton; leftover bytes are an error.
    if (at != block.size())
        return FormatError::msg(
            fmt::format("moby shadow: last record ends at {:#x} in a {:#x}-byte block", at, block.size()));
    return std::optional<std::vector<MobyShadowRecord>>(std::move(out));
}

namespace {

// Each used class of the core's table through `read`, its error wrapped as
// "moby class {id} {what}: {error}"; classes without the block are left out.
template <class Out, class Read>
FResult<std::vector<Out>> walk_classes(const CoreHeader& header, Bytes core, const char* what, Read read) {
    std::vector<Out> out;
    for (const auto& entry : header.moby_classes) {
        if (entry.i32(0) < 1) continue;
        QZ_TRY(Bytes block, moby_class_block(header.blocks, entry, core));
        auto r = read(block, entry.i32(4));
        if (!r.ok())
            return FormatError::msg(fmt::format("moby class {} {}: {}", entry.i32(4), what, r.error().message()));
        // The outer result holds an error or success, the inner optional whether the class has the
        // block, hence the double dereference.
        if (r->has_value()) out.push_back(std::move(**r));
    }
    return out;
}

}  // namespace

FResult<std::vector<LevelMobyCollision>> load_moby_collisions(const CoreHeader& header, Bytes core) {
    return walk_classes<LevelMobyCollision>(
        header, core, "collision", [](Bytes block, int32_t id) -> FResult<std::optional<LevelMobyCollision>> {
            QZ_TRY(std::optional<MobyCollision> c, read_moby_collision(block));
            if (!c) return std::optional<LevelMobyCollision>{};
            return std::optional<LevelMobyCollision>(LevelMobyCollision{id, std::move(*c)});
        });
}

FResult<std::vector<LevelMobyShadow>> load_moby_shadows(const CoreHeader& header, Bytes core) {
    return walk_classes<LevelMobyShadow>(
        header, core, "shadow", [](Bytes block, int32_t id) -> FResult<std::optional<LevelMobyShadow>> {
            QZ_TRY(auto records, read_moby_shadow(block));
            if (!records) return std::optional<LevelMobyShadow>{};
            // Byte 8 is the joint count, as in MobyClass::joint_count. It is within the block,
            // because read_moby_shadow has already read the word at 20.
            return std::optional<LevelMobyShadow>(LevelMobyShadow{id, block[8], std::move(*records)});
        });
}

std::vector<uint32_t> shadow_record_indexes(const MobyShadowRecord& record) {
    // The word at 4 is the first one stored. A record with no words, such as a default-constructed
    // one, gives index 0.
    if (record.type == 0) return {record.words.empty() ? 0u : record.words[0]};
    return {record.halves[0], record.halves[1]};
}

}  // namespace qz::formats
