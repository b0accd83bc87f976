/*
 * Turns a face's corner references into lists of positions or texture coordinates, optionally
 * raised or scrolled. The public functions share one gathering template and differ in the index
 * they read, the table they look in and the change they make to each value. The mesh is only read;
 * changes go into the returned copies.
 */
#include "qz-game/src/cameras/quad/quad_corners.hpp"

namespace qz::game {

namespace {

// Walks the references in order, looking each index up in its table; one
// index past the table drops the whole face.
template <class Out, class Table, class Index, class Make>
std::optional<std::vector<Out>> gather_quad_corners(std::span<const QuadCornerRef> face, const Table& table,
                                                    Index index_of, Make make) {
    // An empty face returns this empty list, which is a success and differs from the empty
    // optional of a bad index.
    std::vector<Out> out;
    if (face.empty()) return out;
    // Room for a quad; a longer face is still gathered in full, and the caller judges the count.
    out.reserve(4);
    for (const QuadCornerRef& ref : face) {
        const size_t i = index_of(ref);
        // With four entries index 3 is the last one accepted. Index 4 discards the corners
        // gathered so far.
        if (i >= table.size()) return std::nullopt;
        out.push_back(make(table[i]));
    }
    return out;
}

size_t quad_position_of(const QuadCornerRef& ref) { return ref.position_index; }
size_t quad_uv_of(const QuadCornerRef& ref) { return ref.uv_index; }

}  // namespace

std::optional<std::vector<UnitMeshPosition>> quad_corner_positions(std::span<const QuadCornerRef> face,
                                                                   const UnitMesh& mesh) {
    return gather_quad_corners<UnitMeshPosition>(face, mesh.positions, quad_position_of,
                                                 [](const UnitMeshPosition& p) { return p; });
}

std::optional<std::vector<UnitMeshPosition>> quad_corner_positions_raised(std::span<const QuadCornerRef> face,
                                                                          const UnitMesh& mesh, const float* h) {
    return gather_quad_corners<UnitMeshPosition>(face, mesh.positions, quad_position_of,
                                                 [h](const UnitMeshPosition& p) {
                                                     // The pointer is followed only for a corner whose
                                                     // index passed the check, so an empty face never
                                                     // reads it.
                                                     return UnitMeshPosition{p.x, p.y, p.z + *h};
                                                 });
}

std::optional<std::vector<UnitMeshUv>> quad_corner_uvs_scrolled(std::span<const QuadCornerRef> face,
                                                                const UnitMesh& mesh, const float* offsets) {
    return gather_quad_corners<UnitMeshUv>(face, mesh.uvs, quad_uv_of, [offsets](const UnitMeshUv& t) {
        // The sum is not wrapped: u 0.9 scrolled by 0.3 gives 1.2.
        return UnitMeshUv{t.u + offsets[0], t.v + offsets[1]};
    });
}

std::optional<std::vector<UnitMeshUv>> quad_corner_uvs_scrolled_u(std::span<const QuadCornerRef> face,
                                                                  const UnitMesh& mesh, const float* du) {
    return gather_quad_corners<UnitMeshUv>(face, mesh.uvs, quad_uv_of,
                                           [du](const UnitMeshUv& t) { return UnitMeshUv{t.u + *du, t.v}; });
}

}  // namespace qz::game
