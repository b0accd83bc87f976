// Fixtures of the collision tests: levels built through the collision block
// writer and reader of the formats, class collision blobs with every kind
// of primitive and a mesh, a moby collision source that counts its pose
// fetches, and a spatial grid filled from the views' bounding spheres.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/level/collision.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-game/src/collision_query/mobys/moby_collision.hpp"

namespace qz::game::test {

inline formats::Ps2Float f32(float v) { return formats::Ps2Float::from_host(v); }
inline Ps2Vec vec(float x, float y, float z) { return {f32(x), f32(y), f32(z), {}}; }
inline float host(formats::Ps2Float v) { return v.to_host(); }

using Cell = std::array<int16_t, 3>;
using WorldPoint = std::array<double, 3>;

// A level's collision cells, made into a collision block and read back.
class LevelBuilder {
public:
    // A triangle in the leaf of `cell`, its corners in world units on the
    // packed grid (x, y in steps of 1/16, z in 1/64) within 32 units of the
    // cell's centre. Faces seen with A, B, C turning clockwise from the
    // side they are hit from.
    LevelBuilder& triangle(Cell cell, const WorldPoint& a, const WorldPoint& b, const WorldPoint& c,
                           uint8_t surface = 0);
    // A quad (tested as A, B, C and A, C, D), kept before the cell's triangles.
    LevelBuilder& quad(Cell cell, const WorldPoint& a, const WorldPoint& b, const WorldPoint& c, const WorldPoint& d,
                       uint8_t surface = 0);
    // Raw packed vertex words and faces for a cell (appended to what it holds).
    LevelBuilder& raw_cell(const formats::testing::CollisionCellSpec& spec);
    // A floor at height z over the cells x0..x1, y0..y1 (cell coordinates),
    // each cell one quad facing up.
    LevelBuilder& floor(int16_t x0, int16_t x1, int16_t y0, int16_t y1, double z, uint8_t surface = 0);

    // The hero collision section of the block.
    LevelBuilder& hero_groups(std::span<const formats::testing::HeroGroupSpec> groups);

    std::vector<uint8_t> block() const;
    formats::LevelCollision build() const;

private:
    std::optional<std::vector<uint8_t>> hero_;
    struct CellFaces {
        std::vector<uint32_t> vertices;
        std::vector<std::array<uint8_t, 4>> quads;  // A, B, C, surface
        std::vector<uint8_t> quad_d;
        std::vector<std::array<uint8_t, 4>> triangles;
    };
    uint8_t vertex(CellFaces& c, Cell cell, const WorldPoint& p);
    std::map<Cell, CellFaces> cells_;
};

// The packed word of a world point relative to the centre of `cell`.
uint32_t pack_world_vertex(Cell cell, const WorldPoint& p);

// ---- Class collision blobs ---------------------------------------------------

struct PrimitiveSpec {
    uint8_t kind = 1;
    uint16_t set_mask = 3;       // bit 0 with flag 0x4, bit 1 without it; the end bit is added to the last
    uint32_t word4 = 0;          // joint index (kind 2), height bits (kind 3), joint pair (others)
    float radius12 = 0;          // kind 2 and joint capsules
    std::array<float, 3> centre{};  // kinds 1 and 3; the joint offset of kind 2
    float radius28 = 0;          // kinds 1 and 3
};
PrimitiveSpec fixed_sphere(std::array<float, 3> centre, float radius, uint16_t set_mask = 3);
PrimitiveSpec joint_sphere(int32_t joint, std::array<float, 3> offset, float radius, uint16_t set_mask = 3);
PrimitiveSpec vertical_cylinder(std::array<float, 3> base, float height, float radius, uint16_t set_mask = 3);
PrimitiveSpec joint_capsule(int16_t joint0, int16_t joint1, float radius, uint16_t set_mask = 3);

struct ClassCollisionSpec {
    uint16_t pose_count_a = 0, pose_count_b = 0;
    std::vector<PrimitiveSpec> primitives;
    std::vector<std::array<int16_t, 3>> vertices;
    std::vector<std::array<uint8_t, 4>> faces;  // a, b, c, surface
    bool end_bit = true;                        // on the last primitive
};
// The blob: 16-byte header, 32-byte primitives, 8-byte vertices, 4-byte faces.
std::vector<uint8_t> class_collision_blob(const ClassCollisionSpec& spec);
// A moby class block holding the blob (its offset at byte 16).
std::vector<uint8_t> class_block_with_collision(const ClassCollisionSpec& spec);
// The record through the formats reader.
ClassCollision read_class_collision(const ClassCollisionSpec& spec);

// ---- Mobys -------------------------------------------------------------------

// A view at `position` (world units), unrotated, of the given scale, whose
// bounding sphere (query units) has the radius r world units.
MobyCollisionView moby_view(uint16_t class_id, const Ps2Vec& position, float radius, float scale = 1.0f,
                            uint32_t stamp = 0);

// The recording fake of the moby array the queries read: the views and
// poses a test sets, every pose fetch kept, and a test's look as each pose
// is fetched (before its points are made).
class FakeMobySource final : public MobyCollisionSource {
public:
    std::vector<MobyCollisionView> views;
    std::vector<std::vector<Ps2Vec>> poses;  // per slot; missing points read as zero
    mutable uint64_t pose_fetches = 0;
    mutable std::vector<std::pair<uint64_t, uint32_t>> fetch_log;
    std::function<void(uint64_t slot, uint32_t n)> on_pose;

    MobyCollisionView moby_collision_view(uint64_t slot) const override;
    std::vector<Ps2Vec> moby_pose_points(uint64_t slot, uint32_t n) const override;
};

// 4096 cells; each moby entered into the cells its bounding sphere covers
// (16-unit cells, the rectangle from centre - r to centre + r).
std::vector<std::vector<uint16_t>> grid_of(const std::vector<MobyCollisionView>& views);
void grid_enter(std::vector<std::vector<uint16_t>>& grid, uint16_t slot, const Ps2Vec& bounds);

}  // namespace qz::game::test
