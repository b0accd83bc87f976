// What the moby collision queries share: the context they walk (the moby
// source, the spatial grid, the class collision map and the pose cache), the
// per-moby view, the class collision record and its primitives, the pose
// cache, the grid cells a box covers, the posed mesh vertices and the face
// filter, and the choice of primitives.
//
// A moby's collision comes from its class, in class units; class units times
// the moby's scale are query units (world units times 1024).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/moby/moby_collision.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"

namespace qz::game {

struct GameState;
using formats::Ps2Mat3;

// One moby as the collision queries see it, copied out of its record.
struct MobyCollisionView {
    Ps2Vec bounds{};                    // bounding sphere: centre and radius, query units
    Ps2Vec position{};                  // world units
    std::array<Ps2Vec, 3> rotation{};   // rows 0-2 of the world matrix, x, y, z of each
    Ps2Float scale{};
    uint32_t primitive_mask = 0;        // bit j: primitive j (below 32) left out
    uint32_t pose_stamp = 0;            // slot << 16 | change counter
    uint16_t flags = 0;                 // 0x4000: tested by the segment query's damageable filter
    uint16_t class_id = 0;
    uint8_t in_grid = 0;                // 1: takes part; 2 in a view: the slot is beyond the moby array

    friend bool operator==(const MobyCollisionView&, const MobyCollisionView&) = default;
};

inline constexpr uint8_t kViewBeyondArray = 2;

// How the queries read the moby array.
class MobyCollisionSource {
public:
    virtual ~MobyCollisionSource() = default;
    // A slot at or beyond the array gives grid state 2.
    virtual MobyCollisionView moby_collision_view(uint64_t slot) const = 0;
    // min(n, 256) model-space points of the moby's current pose (class units),
    // or n zero points when the moby or its class animation is missing.
    virtual std::vector<Ps2Vec> moby_pose_points(uint64_t slot, uint32_t n) const = 0;
};

// One 32-byte collision primitive, kept as stored.
struct CollisionPrimitive {
    std::array<uint8_t, 32> bytes{};

    uint8_t kind() const { return bytes[0]; }
    // Bit 0: used with query flag 0x4; bit 1: without it; bit 15: the end bit.
    uint16_t set_mask() const { return wrapping_cast<uint16_t>(bytes[2] | bytes[3] << 8); }
    bool ends_list() const { return (set_mask() & 0x8000u) != 0; }
    uint32_t word(size_t at) const {
        return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
               uint32_t{bytes[at + 3]} << 24;
    }
    Ps2Float f32(size_t at) const { return Ps2Float{word(at)}; }

    friend bool operator==(const CollisionPrimitive&, const CollisionPrimitive&) = default;
};

struct MobyCollisionFace {
    uint8_t a = 0, b = 0, c = 0, surface = 0;
    friend bool operator==(const MobyCollisionFace&, const MobyCollisionFace&) = default;
};

// A class's collision: primitives and a triangle mesh in class units.
struct ClassCollision {
    std::vector<CollisionPrimitive> primitives;
    std::vector<std::array<int16_t, 3>> vertices;
    std::vector<MobyCollisionFace> faces;
    uint16_t pose_count_a = 0;  // joints posed for queries with flag 0x4
    uint16_t pose_count_b = 0;  // joints posed for queries without it

    friend bool operator==(const ClassCollision&, const ClassCollision&) = default;
};

// Class id -> collision; installed with the level and replaced, never edited.
using ClassCollisionMap = std::map<uint16_t, ClassCollision>;

// The class record of a read collision blob.
ClassCollision class_collision_from_blob(const formats::MobyCollision& blob);
// The map of a level's class collisions (a later record of the same class
// replaces an earlier one; ids outside 0..65535 can match no moby and are left out).
std::shared_ptr<const ClassCollisionMap> build_class_collision_map(
    std::span<const formats::LevelMobyCollision> classes);

// Level start: the map of the level's class collisions becomes the game
// state's, shared; the previous map is let go.
void install_class_collisions(GameState& state, std::span<const formats::LevelMobyCollision> classes);

// The posed joints of eight recent mobys, keyed by pose stamp alone.
struct PoseCache {
    static constexpr size_t kEntries = 8;
    static constexpr size_t kPoints = 128;

    PoseCache();
    std::mutex mutex;
    std::array<std::vector<Ps2Vec>, kEntries> entries;  // each keeps 128 points for its whole life
    std::array<uint32_t, kEntries> keys{};
    uint32_t next = 0;
    // Counters for the benchmark and the tests; they decide nothing.
    uint64_t hits = 0, misses = 0;
};

struct MobyCollisionContext {
    const MobyCollisionSource& source;
    // The spatial grid's cells: entry row * 64 + column, each a list of slots.
    std::span<const std::vector<uint16_t>> grid;
    const ClassCollisionMap* class_map = nullptr;  // none: every moby is skipped
    PoseCache& pose_cache;
};

// The pose points through the cache: the mutex is held for the whole call,
// the pose computation on a miss included.
std::vector<Ps2Vec> moby_pose_cached(const MobyCollisionContext& ctx, uint64_t slot, uint32_t stamp, uint32_t n);
// The same into a buffer (its old contents replaced).
void moby_pose_cached_into(const MobyCollisionContext& ctx, uint64_t slot, uint32_t stamp, uint32_t n,
                           std::vector<Ps2Vec>& out);

// ---- Grid cells ----------------------------------------------------------

struct GridCellPair {
    uint32_t column = 0, row = 0;
    friend bool operator==(const GridCellPair&, const GridCellPair&) = default;
};
// The grid cell of a box corner (x and y): truncated to integers, then
// shifted right as unsigned values, by 4 for world units, by 14 for query units.
GridCellPair cell_pair_world_min(const Ps2Vec& corner);
GridCellPair cell_pair_world_max(const Ps2Vec& corner);
GridCellPair cell_pair_scaled_min(const Ps2Vec& corner);
GridCellPair cell_pair_scaled_max(const Ps2Vec& corner);

// The slot list of cell (column, row): entry row * 64 + column computed in
// 32 bits; an entry beyond the grid is an empty cell.
std::span<const uint16_t> grid_cell_slots(std::span<const std::vector<uint16_t>> grid, uint32_t column, uint32_t row);

// Calls visit(slot) for every slot of the cells from lo to hi: rows from low
// to high, columns from low to high within a row (unsigned comparisons).
template <class Visit>
void for_each_grid_slot(std::span<const std::vector<uint16_t>> grid, GridCellPair lo, GridCellPair hi, Visit&& visit) {
    for (uint64_t r = lo.row; r <= hi.row; ++r)
        for (uint64_t c = lo.column; c <= hi.column; ++c)
            for (uint16_t slot : grid_cell_slots(grid, narrow<uint32_t>(c), narrow<uint32_t>(r)))
                visit(slot);
}

// ---- Mesh vertices and faces --------------------------------------------

// Each of the three rotation rows times the scale (console products).
Ps2Mat3 scale_point_iter(const std::array<Ps2Vec, 3>& rows, Ps2Float scale);

struct TransformedVertex {
    Ps2Vec p{};            // query units, relative to the moby position
    uint32_t outcode = 0;  // against the query box relative to the moby position
    friend bool operator==(const TransformedVertex&, const TransformedVertex&) = default;
};
// Each vertex converted exactly, times the matrix as a row vector, with its
// outcode ("below": sign of vertex - minimum; "above": sign of maximum - vertex).
void collision_points_transform(std::span<const std::array<int16_t, 3>> points, const Ps2Mat3& matrix,
                                const Ps2Vec& box_min, const Ps2Vec& box_max, std::vector<TransformedVertex>& out);
std::vector<TransformedVertex> collision_points_collect(std::span<const std::array<int16_t, 3>> vertices,
                                                        const Ps2Mat3& matrix, const Ps2Vec& box_min,
                                                        const Ps2Vec& box_max);

struct MobyFaceCursor {
    std::span<const MobyCollisionFace> faces;
    size_t next = 0;
};
struct FilteredFace {
    TransformedVertex a, b, c;
    uint8_t surface = 0;
};
// The next face that passes the level face rules (shared outcode bit, flag
// 0x80 with surface bit 7, flag 0x20 with the surface id in flag bits 8-12).
std::optional<FilteredFace> moby_face_filter(MobyFaceCursor& cursor, std::span<const TransformedVertex> verts,
                                             uint32_t flags);

// ---- Primitives and poses --------------------------------------------------

// The primitives that take part: up to and including the first with its end bit.
size_t collision_primitive_count(const ClassCollision& cls);
// Primitive j is tested when (j > 31 or mask bit j clear) and its set mask
// has bit 0 (flag 0x4 set) or bit 1 (clear).
bool collision_primitive_chosen(size_t j, const CollisionPrimitive& prim, uint32_t primitive_mask, uint32_t flags);

// The pose count for the query flags: A with flag 0x4, else B.
uint16_t collision_pose_count(const ClassCollision& cls, uint32_t flags);

// Pose point i, or (0, 0, 0) when i is negative or not below the pose count.
Ps2Vec pose_point_or_origin(std::span<const Ps2Vec> pose, int64_t index);

// The surface word of a hit on primitive j: -(16 + 32 j) as a 32-bit word.
constexpr uint32_t primitive_surface_word(size_t j) {
    return wrapping_cast<uint32_t>(-(16 + 32 * narrow<int64_t>(j)));
}

// The class record of a view, or null when the map is empty or lacks it.
const ClassCollision* class_collision_of(const MobyCollisionContext& ctx, uint16_t class_id);

// The class and pose of a moby that passed its bounding test, as every moby
// query takes them: null when the map lacks the class, or when flag 0x2 is
// set and a class without a mesh would have its pose fetched; the pose (into
// the buffer) is empty for a pose count of 0.
const ClassCollision* moby_class_and_pose(const MobyCollisionContext& ctx, uint64_t slot,
                                          const MobyCollisionView& view, uint32_t flags, std::vector<Ps2Vec>& pose);

// A hit on primitive j of the moby in the slot; its vertex fields are those
// of the hit it replaces, or zero when that was no hit.
CollisionHit primitive_hit(const CollisionHit& replaced, uint64_t slot, size_t j, const Ps2Vec& point,
                           const Ps2Vec& normal);

}  // namespace qz::game
