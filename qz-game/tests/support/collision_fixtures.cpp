/*
 * Turns a test's short specs into the data the collision queries read. LevelBuilder gathers faces
 * per cell in a sorted map; block() writes them as bytes and build() parses those bytes back, so a
 * level passes through both the writer and the reader. Class blobs take the same route, from
 * primitives and mesh to a class block and through the formats reader. Moby views and a slot grid
 * stand in for the moby array, and the fake source logs its pose fetches. A vertex off the packed
 * grid, or a block the reader refuses, aborts the process.
 */
#include "qz-game/tests/support/collision_fixtures.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qz-formats/src/moby/moby_collision.hpp"
#include "qz-formats/tests/support/byte_builder.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::game::test {

namespace {

// Declared noreturn so that callers can treat a failed check as the end of the path and need no
// fallback value.
[[noreturn]] void fixture_fault(const char* what) {
    std::fprintf(stderr, "collision fixture: %s\n", what);
    std::abort();
}

// The product must be a whole number inside lo..hi, otherwise the fixture aborts instead of
// rounding. An offset of -2 at 16 steps per unit gives -32, while 0.03 gives 0.48 and aborts.
int32_t steps(double offset, double per_unit, int32_t lo, int32_t hi) {
    const double s = offset * per_unit;
    if (s != std::floor(s) || s < lo || s > hi) fixture_fault("a vertex is not on the packed grid of its cell");
    return static_cast<int32_t>(s);
}

}  // namespace

// Offsets are taken from the cell's centre, 4 * cell + 2 on each axis. For cell 10 the centre is
// 42, so x = 40 packs as -32 steps and z = 40 as -128. The step ranges let a vertex lie up to 32
// units from the centre, well outside its 4-unit cell.
uint32_t pack_world_vertex(Cell cell, const WorldPoint& p) {
    const auto off = [&](int k) { return p[k] - (4.0 * cell[k] + 2.0); };
    return formats::testing::pack_collision_vertex(steps(off(0), 16, -512, 511), steps(off(1), 16, -512, 511),
                                                   steps(off(2), 64, -2048, 2047));
}

// Gives the index of the packed vertex in its cell, reusing an equal word so that faces sharing a
// corner share the index.
uint8_t LevelBuilder::vertex(CellFaces& c, Cell cell, const WorldPoint& p) {
    const uint32_t w = pack_world_vertex(cell, p);
    for (size_t i = 0; i < c.vertices.size(); ++i)
        if (c.vertices[i] == w) return static_cast<uint8_t>(i);
    // Tested before the push, so the highest index handed out is 254 and the cast to a byte loses
    // nothing.
    if (c.vertices.size() == 255) fixture_fault("more than 255 vertices in one cell");
    c.vertices.push_back(w);
    return static_cast<uint8_t>(c.vertices.size() - 1);
}

LevelBuilder& LevelBuilder::triangle(Cell cell, const WorldPoint& a, const WorldPoint& b, const WorldPoint& c,
                                     uint8_t surface) {
    CellFaces& f = cells_[cell];
    // A braced list is evaluated left to right, so new vertices are numbered in the order a, b, c.
    f.triangles.push_back({vertex(f, cell, a), vertex(f, cell, b), vertex(f, cell, c), surface});
    return *this;
}

LevelBuilder& LevelBuilder::quad(Cell cell, const WorldPoint& a, const WorldPoint& b, const WorldPoint& c,
                                 const WorldPoint& d, uint8_t surface) {
    CellFaces& f = cells_[cell];
    f.quads.push_back({vertex(f, cell, a), vertex(f, cell, b), vertex(f, cell, c), surface});
    // The fourth corner goes into a parallel list: quad_d[i] belongs to quads[i], so the two must
    // always grow together.
    f.quad_d.push_back(vertex(f, cell, d));
    return *this;
}

// The spec's face indices count from its own first vertex, so they are shifted by the vertices the
// cell already holds: with 4 held, face {0, 1, 2} becomes {4, 5, 6}. Vertices are appended as they
// are, without the search for equal words.
LevelBuilder& LevelBuilder::raw_cell(const formats::testing::CollisionCellSpec& spec) {
    CellFaces& f = cells_[{spec.x, spec.y, spec.z}];
    // Must be read before the insert below, which changes the size.
    const uint8_t base = static_cast<uint8_t>(f.vertices.size());
    f.vertices.insert(f.vertices.end(), spec.vertices.begin(), spec.vertices.end());
    for (size_t i = 0; i < spec.faces.size(); ++i) {
        auto face = spec.faces[i];
        // Stops at three because the fourth byte is the surface, not an index.
        for (int k = 0; k < 3; ++k) face[k] = static_cast<uint8_t>(face[k] + base);
        // The first spec.quads.size() faces are the quads, their fourth corners listed in the same
        // order; the rest are plain triangles.
        if (i < spec.quads.size()) {
            f.quads.push_back(face);
            f.quad_d.push_back(static_cast<uint8_t>(spec.quads[i] + base));
        } else {
            f.triangles.push_back(face);
        }
    }
    return *this;
}

LevelBuilder& LevelBuilder::floor(int16_t x0, int16_t x1, int16_t y0, int16_t y1, double z, uint8_t surface) {
    // Rounds down, so z = -1 falls in cell -1 and z = 8 in cell 2, whose bottom it lies on. Both
    // cell ranges include their ends, and a range with x0 > x1 adds nothing.
    const int16_t zc = static_cast<int16_t>(std::floor(z / 4.0));
    for (int16_t y = y0; y <= y1; ++y)
        for (int16_t x = x0; x <= x1; ++x) {
            const double ax = 4.0 * x, ay = 4.0 * y;
            // Clockwise from above: the normal points up.
            quad({x, y, zc}, {ax, ay, z}, {ax, ay + 4, z}, {ax + 4, ay + 4, z}, {ax + 4, ay, z}, surface);
        }
    return *this;
}

LevelBuilder& LevelBuilder::hero_groups(std::span<const formats::testing::HeroGroupSpec> groups) {
    // Encoded at once, so the span need not outlive the call; a second call replaces the section.
    hero_ = formats::testing::hero_collision_section(groups);
    return *this;
}

// Leaves the builder unchanged, so it can be called again after more faces are added. The map
// hands over the cells ordered by x, then y, then z.
std::vector<uint8_t> LevelBuilder::block() const {
    std::vector<formats::testing::CollisionCellSpec> specs;
    for (const auto& [cell, f] : cells_) {
        formats::testing::CollisionCellSpec s;
        s.x = cell[0];
        s.y = cell[1];
        s.z = cell[2];
        s.vertices = f.vertices;
        // Quads go first so that entry i of the fourth-corner list still matches face i; triangles
        // ahead of them would shift the pairing.
        s.faces = f.quads;
        s.faces.insert(s.faces.end(), f.triangles.begin(), f.triangles.end());
        s.quads = f.quad_d;
        specs.push_back(std::move(s));
    }
    return formats::testing::collision_block(formats::testing::collision_mesh(specs), hero_);
}

formats::LevelCollision LevelBuilder::build() const {
    auto r = formats::read_collision_block(block());
    if (!r.ok()) fixture_fault(r.error().message().c_str());
    return std::move(*r);
}

// ---- Class collision blobs ---------------------------------------------------

PrimitiveSpec fixed_sphere(std::array<float, 3> centre, float radius, uint16_t set_mask) {
    // The aggregates here are filled by position: kind, set mask, word4, radius12, centre,
    // radius28. A sphere fixed to the class keeps its radius in the last field.
    return {1, set_mask, 0, 0, centre, radius};
}
PrimitiveSpec joint_sphere(int32_t joint, std::array<float, 3> offset, float radius, uint16_t set_mask) {
    // The joint index travels in word4 and the radius in radius12, leaving radius28 at zero.
    return {2, set_mask, static_cast<uint32_t>(joint), radius, offset, 0};
}
PrimitiveSpec vertical_cylinder(std::array<float, 3> base, float height, float radius, uint16_t set_mask) {
    uint32_t h;
    // Copies the float's bits unchanged, as word4 is an integer field that holds a float for this
    // kind.
    std::memcpy(&h, &height, 4);
    return {3, set_mask, h, 0, base, radius};
}
PrimitiveSpec joint_capsule(int16_t joint0, int16_t joint1, float radius, uint16_t set_mask) {
    // Each joint passes through uint16_t first, so a negative joint0 cannot spread its sign over
    // the other half: joints -1 and 2 give 0x0002FFFF.
    return {4, set_mask,
            static_cast<uint32_t>(static_cast<uint16_t>(joint0)) | static_cast<uint32_t>(static_cast<uint16_t>(joint1))
                                                                       << 16,
            radius, {}, 0};
}

// The header holds byte sizes in the order primitives, faces, vertices, yet the vertices are
// written before the faces. With 2 primitives and 3 vertices, the vertices start at 16 + 64 = 80
// and the faces at 80 + 24 = 104.
std::vector<uint8_t> class_collision_blob(const ClassCollisionSpec& spec) {
    formats::testing::ByteBuilder b(16);
    b.put_u16(0, spec.pose_count_a).put_u16(2, spec.pose_count_b);
    b.put_u32(4, static_cast<uint32_t>(32 * spec.primitives.size()));
    b.put_u32(8, static_cast<uint32_t>(4 * spec.faces.size()));
    b.put_u32(12, static_cast<uint32_t>(8 * spec.vertices.size()));
    for (size_t i = 0; i < spec.primitives.size(); ++i) {
        const PrimitiveSpec& p = spec.primitives[i];
        const size_t at = 16 + 32 * i;
        uint16_t mask = p.set_mask;
        // The top bit of the mask marks the last primitive; with end_bit off, a reader has just
        // the byte size to stop at.
        if (spec.end_bit && i + 1 == spec.primitives.size()) mask |= 0x8000;
        b.put_u8(at, p.kind).put_u16(at + 2, mask).put_u32(at + 4, p.word4).put_f32(at + 12, p.radius12);
        b.put_f32(at + 16, p.centre[0]).put_f32(at + 20, p.centre[1]).put_f32(at + 24, p.centre[2]);
        b.put_f32(at + 28, p.radius28);
    }
    for (const auto& v : spec.vertices) {
        // Appends at the current end, which relies on the last primitive's write at +28 having
        // filled its 32 bytes.
        const size_t at = b.size();
        b.put_i16(at, v[0]).put_i16(at + 2, v[1]).put_i16(at + 4, v[2]).put_u16(at + 6, 0);
    }
    for (const auto& f : spec.faces) b.add_bytes(f);
    return b.take();
}

std::vector<uint8_t> class_block_with_collision(const ClassCollisionSpec& spec) {
    formats::test::ClassSpec c;
    c.collision = class_collision_blob(spec);
    return formats::test::encode_class(c);
}

ClassCollision read_class_collision(const ClassCollisionSpec& spec) {
    auto r = formats::read_moby_collision(class_block_with_collision(spec));
    if (!r.ok()) fixture_fault(r.error().message().c_str());
    if (!r->has_value()) fixture_fault("the class block holds no collision blob");
    return class_collision_from_blob(**r);
}

// ---- Mobys -------------------------------------------------------------------

MobyCollisionView moby_view(uint16_t class_id, const Ps2Vec& position, float radius, float scale, uint32_t stamp) {
    MobyCollisionView v;
    v.position = position;
    // The bounds are in query units while the position stays in world units. The radius is used as
    // given and is not multiplied by the scale.
    v.bounds = scale_to_query_units(position);
    v.bounds.w = scale_to_query_units(f32(radius));
    v.rotation = {vec(1, 0, 0), vec(0, 1, 0), vec(0, 0, 1)};
    v.scale = f32(scale);
    v.pose_stamp = stamp;
    // Segment queries with flag 1 or 8 pass over a moby that lacks this bit, so a view made here
    // stays visible to them.
    v.flags = 0x4000;
    v.class_id = class_id;
    v.in_grid = 1;
    return v;
}

MobyCollisionView FakeMobySource::moby_collision_view(uint64_t slot) const {
    if (slot >= views.size()) {
        MobyCollisionView v;
        v.in_grid = kViewBeyondArray;
        return v;
    }
    return views[slot];
}

std::vector<Ps2Vec> FakeMobySource::moby_pose_points(uint64_t slot, uint32_t n) const {
    ++pose_fetches;
    // The fetch is logged and the hook run before the slot is looked up, so a hook may change the
    // views or poses and this same fetch sees the change.
    fetch_log.emplace_back(slot, n);
    if (on_pose) on_pose(slot, n);
    // A slot without a pose gives n zero points, uncapped. One with a pose gives at most 256:
    // asked for 300 with 3 points set, it returns 256, the last 253 of them zero.
    if (slot >= views.size() || slot >= poses.size() || poses[slot].empty()) return std::vector<Ps2Vec>(n);
    std::vector<Ps2Vec> out(std::min<uint32_t>(n, 256));
    for (size_t i = 0; i < out.size() && i < poses[slot].size(); ++i) out[i] = poses[slot][i];
    return out;
}

// Cells are 16 units wide, 16384 query units. A centre at 20 units with radius 5 spans 15360 to
// 25600, so columns 0 and 1.
void grid_enter(std::vector<std::vector<uint16_t>>& grid, uint16_t slot, const Ps2Vec& bounds) {
    const auto i = [](formats::Ps2Float v) { return static_cast<uint32_t>(formats::ps2_float_to_int(v)); };
    const uint32_t x = i(bounds.x), y = i(bounds.y), r = i(bounds.w);
    const uint32_t c0 = ((x - r) >> 14) & 0xFF, r0 = ((y - r) >> 14) & 0xFF;
    const uint32_t c1 = ((x + r) >> 14) & 0xFF, r1 = ((y + r) >> 14) & 0xFF;
    // The subtraction is unsigned, so a sphere reaching below zero wraps to a high cell number (-1
    // becomes 255) and the moby is not entered at all.
    if (c0 >= 64 || r0 >= 64) return;
    for (uint32_t row = r0; row <= r1; ++row)
        for (uint32_t col = c0; col <= c1; ++col)
            if (row * 64 + col < grid.size()) grid[row * 64 + col].push_back(slot);
}

// Slots are entered in rising order, so each cell lists its mobys in array order, the order in
// which the queries meet them. Slots are stored in 16 bits.
std::vector<std::vector<uint16_t>> grid_of(const std::vector<MobyCollisionView>& views) {
    std::vector<std::vector<uint16_t>> grid(4096);
    for (size_t s = 0; s < views.size(); ++s)
        if (views[s].in_grid == 1) grid_enter(grid, static_cast<uint16_t>(s), views[s].bounds);
    return grid;
}

}  // namespace qz::game::test
