/*
 * Supplies the steps a moby collision query is built from. Class blobs become records in a map
 * keyed by class id; a query turns its box into grid cells, reads slots from them, and gets each
 * moby's class record and pose through a small shared cache. Mesh vertices are then transformed
 * and given outcodes for the face filter, while primitives are chosen by mask and set. Faces,
 * poses and primitives are all addressed by position, so the order of the stored lists must be
 * kept.
 */
#include "qz-game/src/collision_query/mobys/moby_collision.hpp"

#include <algorithm>

#include "qz-game/src/collision_query/level_cells.hpp"
#include "qz-game/src/core/ints.hpp"

namespace qz::game {

using formats::ps2_float_to_int;
using query_math::sign_set;
using formats::ps2_int_to_float;
using formats::ps2_mul;
using formats::ps2_sub;


// Copies element by element in stored order: faces name vertices by index, and a primitive's index
// picks its mask bit and its surface word.
ClassCollision class_collision_from_blob(const formats::MobyCollision& blob) {
    ClassCollision c;
    c.pose_count_a = blob.word0;
    c.pose_count_b = blob.word1;
    c.primitives.reserve(blob.primitives.size());
    for (const auto& p : blob.primitives) c.primitives.push_back({p});
    c.vertices.reserve(blob.vertices.size());
    for (const auto& v : blob.vertices) {
        // Joins two bytes, low byte first: 0x34, 0x12 gives 0x1234, and 0xFF, 0xFF gives -1.
        const auto i16 = [&](size_t at) { return wrapping_cast<int16_t>(v[at] | v[at + 1] << 8); };
        c.vertices.push_back({i16(0), i16(2), i16(4)});
    }
    c.faces.reserve(blob.faces.size());
    for (const auto& f : blob.faces) c.faces.push_back({f[0], f[1], f[2], f[3]});
    return c;
}

std::shared_ptr<const ClassCollisionMap> build_class_collision_map(
    std::span<const formats::LevelMobyCollision> classes) {
    auto map = std::make_shared<ClassCollisionMap>();
    for (const auto& c : classes) {
        // Tested before the narrowing below, so that only ids that fit 16 bits reach it.
        if (c.class_id < 0 || c.class_id > 0xFFFF) continue;
        (*map)[narrow<uint16_t>(c.class_id)] = class_collision_from_blob(c.collision);
    }
    return map;
}

PoseCache::PoseCache() {
    for (auto& e : entries) e.assign(kPoints, Ps2Vec{});
}

// A hit compares the stamp and ignores n. For small n the buffer still holds a full entry of 128
// points, so its length does not tell the caller how many joints were asked for.
void moby_pose_cached_into(const MobyCollisionContext& ctx, uint64_t slot, uint32_t stamp, uint32_t n,
                           std::vector<Ps2Vec>& out) {
    PoseCache& cache = ctx.pose_cache;
    // The mutex is not recursive, so the source's moby_pose_points must not come back into this
    // cache on the same thread.
    std::lock_guard<std::mutex> lock(cache.mutex);
    for (size_t e = 0; e < PoseCache::kEntries; ++e) {
        if (cache.keys[e] == stamp) {
            ++cache.hits;
            out.assign(cache.entries[e].begin(), cache.entries[e].end());
            return;
        }
    }
    ++cache.misses;
    const uint32_t e = cache.next;
    // Entries are replaced in turn, and a hit does not renew an entry's place. The mask 7 works as
    // a wrap because there are 8 entries; changing kEntries means changing it too.
    cache.next = (e + 1) & 7u;
    cache.keys[e] = stamp;
    std::vector<Ps2Vec> fresh = ctx.source.moby_pose_points(slot, n);
    std::vector<Ps2Vec>& entry = cache.entries[e];
    std::copy_n(fresh.begin(), std::min(fresh.size(), entry.size()), entry.begin());
    // An entry never grows. A pose of 200 points is handed out whole on this miss, while the entry
    // keeps the first 128.
    if (fresh.size() > entry.size())
        out = std::move(fresh);
    else
        out.assign(entry.begin(), entry.end());
}

std::vector<Ps2Vec> moby_pose_cached(const MobyCollisionContext& ctx, uint64_t slot, uint32_t stamp, uint32_t n) {
    std::vector<Ps2Vec> out;
    moby_pose_cached_into(ctx, slot, stamp, n, out);
    return out;
}

namespace {

// Truncation comes before the unsigned shift: -0.5 lands in cell 0, but -1.0 becomes 0xFFFFFFFF
// and, shifted by 4, cell 0x0FFFFFFF.
GridCellPair cell_pair(const Ps2Vec& corner, unsigned shift) {
    return {wrapping_cast<uint32_t>(ps2_float_to_int(corner.x)) >> shift,
            wrapping_cast<uint32_t>(ps2_float_to_int(corner.y)) >> shift};
}

// Float counterpart of the level's 16-bit outcode test. It uses the same bit layout, which lets
// collision_face_rejected serve both kinds of mesh.
uint32_t outcode_of(const Ps2Vec& p, const Ps2Vec& lo, const Ps2Vec& hi) {
    uint32_t code = 0;
    const uint32_t below[3] = {outcode::kXBelow, outcode::kYBelow, outcode::kZBelow};
    const uint32_t above[3] = {outcode::kXAbove, outcode::kYAbove, outcode::kZAbove};
    for (int k = 0; k < 3; ++k) {
        if (sign_set(ps2_sub(p[k], lo[k]))) code |= below[k];
        if (sign_set(ps2_sub(hi[k], p[k]))) code |= above[k];
    }
    return code;
}

}  // namespace

GridCellPair cell_pair_world_min(const Ps2Vec& corner) { return cell_pair(corner, 4); }
GridCellPair cell_pair_world_max(const Ps2Vec& corner) { return cell_pair(corner, 4); }
// The shift of 14 is the world shift of 4 plus 10 for the factor 1024, so both forms name the same
// cell: x = 100 gives 100 >> 4 = 6, and 102400 >> 14 is 6 too.
GridCellPair cell_pair_scaled_min(const Ps2Vec& corner) { return cell_pair(corner, 14); }
GridCellPair cell_pair_scaled_max(const Ps2Vec& corner) { return cell_pair(corner, 14); }

std::span<const uint16_t> grid_cell_slots(std::span<const std::vector<uint16_t>> grid, uint32_t column,
                                          uint32_t row) {
    // The column is not limited to 63: row 1, column 70 gives entry 134, the same as row 2, column
    // 6.
    const uint32_t entry = wrapping_add(wrapping_mul(row, 64u), column);
    if (entry >= grid.size()) return {};
    return grid[entry];
}

// Folding the scale into the rotation once lets each vertex go from class units to query units
// with a single matrix product.
Ps2Mat3 scale_point_iter(const std::array<Ps2Vec, 3>& rows, Ps2Float scale) {
    Ps2Mat3 m;
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 3; ++i) m[r][i] = ps2_mul(rows[r][i], scale);
    return m;
}

// Appends to the buffer without clearing it. Face indices count from the buffer's start, so a
// caller that reuses one must empty it first.
void collision_points_transform(std::span<const std::array<int16_t, 3>> points, const Ps2Mat3& matrix,
                                const Ps2Vec& box_min, const Ps2Vec& box_max, std::vector<TransformedVertex>& out) {
    for (const auto& v : points) {
        const Ps2Vec local{ps2_int_to_float(v[0]), ps2_int_to_float(v[1]), ps2_int_to_float(v[2]), {}};
        TransformedVertex t;
        t.p = formats::ps2_vec3_mat3(local, matrix);
        t.p.w = {};
        t.outcode = outcode_of(t.p, box_min, box_max);
        out.push_back(t);
    }
}

std::vector<TransformedVertex> collision_points_collect(std::span<const std::array<int16_t, 3>> vertices,
                                                        const Ps2Mat3& matrix, const Ps2Vec& box_min,
                                                        const Ps2Vec& box_max) {
    std::vector<TransformedVertex> out;
    out.reserve(vertices.size());
    collision_points_transform(vertices, matrix, box_min, box_max, out);
    return out;
}

// Call repeatedly with the same cursor until it gives nothing. The cursor also moves past rejected
// faces, so no face is looked at twice.
std::optional<FilteredFace> moby_face_filter(MobyFaceCursor& cursor, std::span<const TransformedVertex> verts,
                                             uint32_t flags) {
    const auto vertex = [&](uint8_t i) -> const TransformedVertex& { return qz::at(verts, i); };
    while (cursor.next < cursor.faces.size()) {
        const MobyCollisionFace& f = cursor.faces[cursor.next++];
        // All three vertices are fetched before the filter runs, so even a face that would be
        // rejected needs indices within the vertex list.
        FilteredFace out{vertex(f.a), vertex(f.b), vertex(f.c), f.surface};
        if (collision_face_rejected(out.a.outcode, out.b.outcode, out.c.outcode, f.surface, flags)) continue;
        return out;
    }
    return std::nullopt;
}

size_t collision_primitive_count(const ClassCollision& cls) {
    // The primitive with the end bit belongs to the list, hence j + 1: an end bit at index 2 of 5
    // gives 3. Without an end bit the whole list counts.
    for (size_t j = 0; j < cls.primitives.size(); ++j)
        if (cls.primitives[j].ends_list()) return j + 1;
    return cls.primitives.size();
}

bool collision_primitive_chosen(size_t j, const CollisionPrimitive& prim, uint32_t primitive_mask, uint32_t flags) {
    // The test for j above 31 must come first, since shifting a 32-bit value by 32 or more is
    // undefined. A mask of 0x4 leaves out primitive 2 only.
    const bool unmasked = j > 31 || ((primitive_mask >> j) & 1u) == 0;
    const uint16_t set = (flags & query_flags::kFirstSet) != 0 ? 1 : 2;
    return unmasked && (prim.set_mask() & set) != 0;
}

uint16_t collision_pose_count(const ClassCollision& cls, uint32_t flags) {
    return (flags & query_flags::kFirstSet) != 0 ? cls.pose_count_a : cls.pose_count_b;
}

Ps2Vec pose_point_or_origin(std::span<const Ps2Vec> pose, int64_t index) {
    // The negative test must precede the narrowing to unsigned.
    if (index < 0 || narrow<uint64_t>(index) >= pose.size()) return {};
    Ps2Vec p = qz::at(pose, narrow<size_t>(index));
    p.w = {};
    return p;
}

// The pointer refers into the map, so it is good only while that map is alive.
const ClassCollision* class_collision_of(const MobyCollisionContext& ctx, uint16_t class_id) {
    if (ctx.class_map == nullptr || ctx.class_map->empty()) return nullptr;
    const auto it = ctx.class_map->find(class_id);
    return it == ctx.class_map->end() ? nullptr : &it->second;
}

const ClassCollision* moby_class_and_pose(const MobyCollisionContext& ctx, uint64_t slot,
                                          const MobyCollisionView& view, uint32_t flags, std::vector<Ps2Vec>& pose) {
    // Cleared before any return, so a reused buffer cannot carry the previous moby's joints into
    // this one.
    pose.clear();
    const ClassCollision* cls = class_collision_of(ctx, view.class_id);
    if (cls == nullptr) return nullptr;
    const uint16_t n = collision_pose_count(*cls, flags);
    if (n != 0) {
        // Returning before the cache call keeps a pose nobody needs from pushing out a cached one.
        if ((flags & query_flags::kMeshesOnly) != 0 && cls->vertices.empty()) return nullptr;
        moby_pose_cached_into(ctx, slot, view.pose_stamp, n, pose);
    }
    return cls;
}

CollisionHit primitive_hit(const CollisionHit& replaced, uint64_t slot, size_t j, const Ps2Vec& point,
                           const Ps2Vec& normal) {
    CollisionHit hit;
    hit.kind = kHitMoby;
    hit.moby_index = slot;
    hit.sub_kind = 1;
    hit.primitive_index = j;
    // Primitive 2 gives -80, or 0xFFFFFFB0. The top bit is set here and clear in a triangle's
    // word, which is a byte with 0x1000.
    hit.surface_word = primitive_surface_word(j);
    hit.point = point;
    hit.normal = normal;
    if (replaced.kind != kHitNone) {
        hit.a = replaced.a;
        hit.b = replaced.b;
        hit.c = replaced.c;
    }
    return hit;
}

}  // namespace qz::game
