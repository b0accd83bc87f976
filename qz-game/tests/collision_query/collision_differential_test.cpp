// The queries against the plainly written model of the test support, on
// random levels, mobys and shapes: both must agree bit for bit on every
// field of the result and on the pose fetches they make.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/collision_query/level_cells.hpp"
#include "qz-game/src/collision_query/mobys/moby_collision.hpp"
#include "qz-game/src/collision_query/query_math32.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/collision_query/shape_query.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/collision_model.hpp"

namespace qz::game {
namespace {

using formats::Ps2Float;
using test::f32;

model::F3 f3(const Ps2Vec& v) { return {v.x, v.y, v.z}; }

void expect_same(const CollisionResult& r, const model::Result& m, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(r.kind, m.kind);
    if (r.kind == kHitNone) return;
    EXPECT_EQ(r.moby_index, m.moby);
    EXPECT_EQ(r.sub_kind, m.sub);
    EXPECT_EQ(r.primitive_index, m.prim);
    EXPECT_EQ(r.surface_word, m.surface);
    EXPECT_EQ(r.has_push_out, m.has_push);
    EXPECT_EQ(f3(r.point), m.point);
    EXPECT_EQ(f3(r.normal), m.normal);
    EXPECT_EQ(f3(r.a), m.a);
    EXPECT_EQ(f3(r.b), m.b);
    EXPECT_EQ(f3(r.c), m.c);
    EXPECT_EQ(r.measure, m.measure);
    if (r.has_push_out) {
        EXPECT_EQ(f3(r.push_out), m.push);
    }
}

// A random world: leaves with random packed vertices (reaching 32 units
// from their cell's centre), triangles and quads with random surface bytes,
// in a block of cells around (20..27, 20..27, 2..5).
class World {
public:
    explicit World(uint32_t seed) : rng_(seed) {}

    formats::LevelCollision level() {
        test::LevelBuilder b;
        const int cells = pick(4, 40);
        for (int i = 0; i < cells; ++i) {
            formats::testing::CollisionCellSpec s;
            s.x = static_cast<int16_t>(pick(20, 27));
            s.y = static_cast<int16_t>(pick(20, 27));
            s.z = static_cast<int16_t>(pick(2, 5));
            const int verts = pick(3, 12);
            for (int v = 0; v < verts; ++v) {
                // Mostly near the cell, sometimes anywhere in reach.
                const bool far = pick(0, 5) == 0;
                const int xy = far ? 511 : 48, zr = far ? 2047 : 192;
                s.vertices.push_back(formats::testing::pack_collision_vertex(pick(-xy - 1, xy), pick(-xy - 1, xy),
                                                                             pick(-zr - 1, zr)));
            }
            const int faces = pick(1, 8);
            const int quads = pick(0, faces);
            for (int f = 0; f < faces; ++f)
                s.faces.push_back({static_cast<uint8_t>(pick(0, verts - 1)), static_cast<uint8_t>(pick(0, verts - 1)),
                                   static_cast<uint8_t>(pick(0, verts - 1)), static_cast<uint8_t>(pick(0, 255))});
            for (int q = 0; q < quads; ++q) s.quads.push_back(static_cast<uint8_t>(pick(0, verts - 1)));
            b.raw_cell(s);
        }
        return b.build();
    }

    float coordinate(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    Ps2Vec point() { return test::vec(coordinate(78, 114), coordinate(78, 114), coordinate(6, 24)); }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    uint32_t flags() {
        uint32_t f = 0;
        const uint32_t bits[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x80};
        for (uint32_t b : bits)
            if (pick(0, 3) == 0) f |= b;
        return f | static_cast<uint32_t>(pick(0, 31)) << 8;
    }

    test::ClassCollisionSpec moby_class() {
        test::ClassCollisionSpec c;
        c.pose_count_a = static_cast<uint16_t>(pick(0, 3) == 0 ? 0 : pick(1, 200));
        c.pose_count_b = static_cast<uint16_t>(pick(0, 3) == 0 ? 0 : pick(1, 60));
        const int prims = pick(0, 6) == 0 ? 36 : pick(0, 5);
        for (int j = 0; j < prims; ++j) {
            const std::array<float, 3> at{coordinate(-600, 600), coordinate(-600, 600), coordinate(-300, 900)};
            const uint16_t set = static_cast<uint16_t>(pick(0, 3));
            switch (pick(0, 3)) {
                case 0: c.primitives.push_back(test::fixed_sphere(at, coordinate(50, 900), set)); break;
                case 1:
                    c.primitives.push_back(test::joint_sphere(pick(-2, 70), at, coordinate(50, 900), set));
                    break;
                case 2:
                    c.primitives.push_back(test::vertical_cylinder(at, coordinate(0, 2000), coordinate(50, 900), set));
                    break;
                default:
                    c.primitives.push_back(test::joint_capsule(static_cast<int16_t>(pick(-2, 70)),
                                                                  static_cast<int16_t>(pick(-2, 70)), coordinate(50, 900),
                                                                  set));
            }
        }
        if (pick(0, 2) != 0) {
            const int verts = pick(3, 16);
            for (int v = 0; v < verts; ++v)
                c.vertices.push_back({static_cast<int16_t>(pick(-2000, 2000)), static_cast<int16_t>(pick(-2000, 2000)),
                                      static_cast<int16_t>(pick(-1000, 3000))});
            const int faces = pick(1, 12);
            for (int f = 0; f < faces; ++f)
                c.faces.push_back({static_cast<uint8_t>(pick(0, verts - 1)), static_cast<uint8_t>(pick(0, verts - 1)),
                                   static_cast<uint8_t>(pick(0, verts - 1)), static_cast<uint8_t>(pick(0, 255))});
        }
        return c;
    }

    std::vector<Ps2Vec> pose(int n) {
        std::vector<Ps2Vec> p;
        for (int i = 0; i < n; ++i)
            p.push_back(test::vec(coordinate(-800, 800), coordinate(-800, 800), coordinate(-200, 1600)));
        return p;
    }

    MobyCollisionView moby(uint16_t class_id, uint16_t slot) {
        MobyCollisionView v = test::moby_view(class_id, point(), coordinate(0.5f, 6), coordinate(0.5f, 2.5f),
                                                 uint32_t{slot} << 16 | static_cast<uint32_t>(pick(0, 3)));
        const auto m = formats::euler_to_matrix(f32(coordinate(-3, 3)), f32(coordinate(-3, 3)), f32(coordinate(-3, 3)));
        for (int r = 0; r < 3; ++r) v.rotation[r] = {m[r].x, m[r].y, m[r].z, {}};
        v.primitive_mask = static_cast<uint32_t>(pick(0, 3) == 0 ? pick(0, 0xFFFF) : 0);
        v.flags = static_cast<uint16_t>(pick(0, 1) ? 0x4000 : 0);
        v.in_grid = static_cast<uint8_t>(pick(0, 9) == 0 ? 0 : pick(0, 9) == 0 ? 3 : 1);
        return v;
    }

private:
    std::mt19937 rng_;
};

struct Scene {
    formats::LevelCollision level;
    test::FakeMobySource source;
    std::vector<std::vector<uint16_t>> grid;
    std::shared_ptr<const ClassCollisionMap> classes;
    PoseCache cache;
    model::Mobys model;
};

void build_scene(World& w, Scene& s) {
    s.level = w.level();
    std::vector<formats::LevelMobyCollision> classes;
    const int class_count = w.pick(1, 6);
    for (int c = 0; c < class_count; ++c) {
        auto blob = formats::read_moby_collision(test::class_block_with_collision(w.moby_class()));
        ASSERT_TRUE(blob.ok()) << blob.error().message();
        classes.push_back({100 + c, **blob});
        s.model.classes[static_cast<uint16_t>(100 + c)] = **blob;
    }
    s.classes = build_class_collision_map(classes);
    const int mobys = w.pick(1, 24);
    for (int i = 0; i < mobys; ++i) {
        // Some mobys of a class the map does not hold.
        s.source.views.push_back(w.moby(static_cast<uint16_t>(100 + w.pick(0, class_count)), static_cast<uint16_t>(i)));
        s.source.poses.push_back(w.pick(0, 4) == 0 ? std::vector<Ps2Vec>{} : w.pose(w.pick(1, 220)));
    }
    s.grid = test::grid_of(s.source.views);
    // A slot beyond the array in one cell, and a moby in cells it does not cover.
    s.grid[w.pick(1280, 1800)].push_back(static_cast<uint16_t>(mobys + 3));
    s.grid[w.pick(1280, 1800)].push_back(static_cast<uint16_t>(w.pick(0, mobys - 1)));
    for (const auto& v : s.source.views) {
        model::View m;
        m.bounds = {v.bounds.x, v.bounds.y, v.bounds.z, v.bounds.w};
        m.position = f3(v.position);
        for (int r = 0; r < 3; ++r) m.rows[r] = f3(v.rotation[r]);
        m.scale = v.scale;
        m.mask = v.primitive_mask;
        m.stamp = v.pose_stamp;
        m.flags = v.flags;
        m.class_id = v.class_id;
        m.grid_state = v.in_grid;
        s.model.views.push_back(m);
    }
    for (const auto& p : s.source.poses) {
        std::vector<std::array<Ps2Float, 4>> q;
        for (const auto& v : p) q.push_back({v.x, v.y, v.z, v.w});
        s.model.poses.push_back(q);
    }
    s.model.grid = s.grid;
}

TEST(CollisionDifferential, QueriesAgreeWithThePlainModel) {
    uint64_t hits[3] = {0, 0, 0}, moby_hits = 0, primitive_hits = 0;
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        World w(seed);
        Scene s;
        build_scene(w, s);
        if (HasFatalFailure()) return;
        const MobyCollisionContext ctx{s.source, s.grid, s.classes.get(), s.cache};
        for (int q = 0; q < 60; ++q) {
            const uint32_t flags = w.flags();
            const bool with_mobys = w.pick(0, 5) != 0;
            const uint64_t ignore_flag = static_cast<uint64_t>(w.pick(0, 2));
            const uint64_t ignore = static_cast<uint64_t>(w.pick(0, 25));
            const MobyCollisionContext* c = with_mobys ? &ctx : nullptr;
            model::Mobys* m = with_mobys ? &s.model : nullptr;
            const std::string what = "seed " + std::to_string(seed) + " query " + std::to_string(q);
            switch (q % 3) {
                case 0: {
                    Ps2Vec a = w.point();
                    Ps2Vec b = w.point();
                    if (w.pick(0, 3) == 0) b = {a.x, a.y, f32(w.coordinate(0.5f, 6)), {}};
                    if (w.pick(0, 3) == 0) {
                        // On a quarter-unit grid, equal spans in x and y: crossings at equal fractions.
                        const auto snap = [](Ps2Float v) { return f32(std::floor(v.to_host() * 4) / 4); };
                        a = {snap(a.x), snap(a.y), snap(a.z), {}};
                        const float span = static_cast<float>(w.pick(-12, 12));
                        b = {f32(a.x.to_host() + span), f32(a.y.to_host() + span * (w.pick(0, 1) ? 1 : -1)),
                             f32(a.z.to_host() + static_cast<float>(w.pick(-8, 8))), {}};
                    }
                    const CollisionResult r = collision_query_segment(s.level, c, a, b, flags, ignore_flag, ignore);
                    expect_same(r, model::segment(s.level, m, f3(a), f3(b), flags, ignore_flag, ignore), what);
                    // The height alone: the z of the level-only query's point.
                    const CollisionResult level_only =
                        with_mobys ? collision_query_segment(s.level, nullptr, a, b, flags, 0, 0) : r;
                    const std::optional<Ps2Float> height = collision_query_segment_height(s.level, a, b, flags);
                    EXPECT_EQ(height.has_value(), level_only.kind != kHitNone) << what;
                    if (height && level_only.kind != kHitNone) {
                        EXPECT_EQ(height->bits, level_only.point.z.bits) << what;
                    }
                    hits[0] += r.kind != kHitNone;
                    moby_hits += r.kind == kHitMoby;
                    primitive_hits += r.kind == kHitMoby && r.sub_kind == 1;
                    break;
                }
                case 1: {
                    const Ps2Vec p = w.point();
                    const Ps2Float radius = f32(w.coordinate(0.2f, 12));
                    const CollisionResult r = collision_query_sphere(s.level, c, p, radius, flags, ignore_flag, ignore);
                    expect_same(r, model::sphere(s.level, m, f3(p), radius, flags, ignore_flag, ignore), what);
                    hits[1] += r.kind != kHitNone;
                    moby_hits += r.kind == kHitMoby;
                    primitive_hits += r.kind == kHitMoby && r.sub_kind == 1;
                    break;
                }
                default: {
                    const Ps2Vec p = w.point();
                    const Ps2Float radius = f32(w.coordinate(0.2f, 6));
                    const Ps2Float height = f32(w.coordinate(0.1f, 8));
                    const CollisionResult r =
                        collision_query_capsule(s.level, c, p, height, radius, flags, ignore_flag, ignore);
                    expect_same(r, model::capsule(s.level, m, f3(p), height, radius, flags, ignore_flag, ignore), what);
                    hits[2] += r.kind != kHitNone;
                    moby_hits += r.kind == kHitMoby;
                    primitive_hits += r.kind == kHitMoby && r.sub_kind == 1;
                }
            }
            ASSERT_FALSE(HasFailure()) << what;
        }
        EXPECT_EQ(s.cache.misses, s.model.fetches) << seed;
        EXPECT_EQ(s.source.pose_fetches, s.model.fetches) << seed;
        EXPECT_EQ(s.cache.keys, s.model.cache_keys) << seed;
    }
    // The random scenes reach every kind of answer.
    EXPECT_GT(hits[0], 150u);
    EXPECT_GT(hits[1], 200u);
    EXPECT_GT(hits[2], 200u);
    EXPECT_GT(moby_hits, 100u);
    EXPECT_GT(primitive_hits, 30u);
}


// Flat parallelograms: the two halves of each quad have the same normal, so
// the quad pass takes its plane crossing from the triangle pass. Several
// quads to a cell at different heights and slants (a crossing taken from
// the wrong face would be another plane's), with triangles between them,
// against the plain model; the hits must reach both halves.
TEST(CollisionDifferential, FlatQuadHalvesAgreeWithThePlainModel) {
    uint64_t halves[2] = {0, 0};
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        World w(seed + 5000);
        test::LevelBuilder b;
        const auto grid = [&](int lo, int hi, double step) { return w.pick(lo, hi) * step; };
        std::vector<test::WorldPoint> corners;
        for (int i = 0, n = w.pick(2, 6); i < n; ++i) {
            const test::Cell cell{static_cast<int16_t>(w.pick(20, 22)), static_cast<int16_t>(w.pick(20, 22)), 2};
            const double cx = 4.0 * cell[0] + 2, cy = 4.0 * cell[1] + 2, cz = 4.0 * cell[2] + 2;
            const test::WorldPoint a{cx + grid(-48, 0, 1 / 16.0), cy + grid(-48, 0, 1 / 16.0),
                                     cz + grid(-96, 96, 1 / 64.0)};
            // Sides u (along x, rising in z) and v (along y, maybe slanted in x).
            const double ux = grid(8, 48, 1 / 16.0), uz = grid(-16, 16, 1 / 64.0);
            const double vx = w.pick(0, 2) == 0 ? grid(-8, 8, 1 / 16.0) : 0, vy = grid(8, 48, 1 / 16.0);
            const test::WorldPoint pb{a[0] + ux, a[1], a[2] + uz};
            const test::WorldPoint pc{a[0] + ux + vx, a[1] + vy, a[2] + uz};
            const test::WorldPoint pd{a[0] + vx, a[1] + vy, a[2]};
            b.quad(cell, a, pb, pc, pd, static_cast<uint8_t>(w.pick(0, 255)));
            corners.push_back(a);
            if (w.pick(0, 1) == 0) b.triangle(cell, pd, pc, a, static_cast<uint8_t>(w.pick(0, 255)));
        }
        const formats::LevelCollision level = b.build();
        for (int q = 0; q < 150; ++q) {
            const uint32_t flags = w.flags() & ~(query_flags::kSkipLevel | query_flags::kSkipMarked);
            // Over one of the quads, mostly straight down.
            const test::WorldPoint& o = corners[static_cast<size_t>(w.pick(0, static_cast<int>(corners.size()) - 1))];
            const auto near = [&](double v) { return w.coordinate(static_cast<float>(v) - 0.5f, static_cast<float>(v) + 3.5f); };
            const Ps2Vec a = test::vec(near(o[0]), near(o[1]), w.coordinate(12, 16));
            const Ps2Vec e = w.pick(0, 2) != 0 ? Ps2Vec{a.x, a.y, f32(w.coordinate(4, 8)), {}}
                                               : test::vec(near(o[0]), near(o[1]), w.coordinate(4, 8));
            const std::string what = "seed " + std::to_string(seed) + " query " + std::to_string(q);
            const CollisionResult r = collision_query_segment(level, nullptr, a, e, flags, 0, 0);
            expect_same(r, model::segment(level, nullptr, f3(a), f3(e), flags, 0, 0), what);
            ASSERT_FALSE(HasFailure()) << what;
            if (r.kind != kHitLevel) continue;
            // The quad half is (A, C, D): its B is the first half's C.
            const bool second = std::abs(r.b.y.to_host() - r.a.y.to_host()) > 0.01f;
            halves[second ? 1 : 0] += 1;
        }
    }
    // (The second half loses its ties to an extra triangle on its plane.)
    EXPECT_GT(halves[0], 300u);
    EXPECT_GT(halves[1], 100u);
}

// The level walk forms each cell's box from the segment's points at the
// cell's entry and exit, sharing a point between neighbouring leaves and
// reading the start itself at fraction 0 and as + d at fraction 1; the
// segment relative to the cell's centre is formed only once a face passes
// the box. Dense blocks of leaves at the world's corner (so starts on the
// planes x, y or z = 0, whose words are zeros, and long runs of leaves in a
// row), against the plain model, with the height query beside each.
TEST(CollisionDifferential, DenseLeavesAtTheWorldsCornerAgreeWithThePlainModel) {
    uint64_t hits = 0, zero_starts = 0, far_hits = 0;
    for (uint32_t seed = 1; seed <= 80; ++seed) {
        World w(seed + 7000);
        test::LevelBuilder b;
        for (int16_t z = 0; z < 3; ++z)
            for (int16_t y = 0; y < 4; ++y)
                for (int16_t x = 0; x < 4; ++x) {
                    if (w.pick(0, 4) == 0) continue;
                    formats::testing::CollisionCellSpec s;
                    s.x = x;
                    s.y = y;
                    s.z = z;
                    const int verts = w.pick(3, 9);
                    for (int v = 0; v < verts; ++v)
                        s.vertices.push_back(formats::testing::pack_collision_vertex(w.pick(-40, 40), w.pick(-40, 40),
                                                                                     w.pick(-160, 160)));
                    const int faces = w.pick(1, 6);
                    for (int f = 0; f < faces; ++f)
                        s.faces.push_back({static_cast<uint8_t>(w.pick(0, verts - 1)),
                                           static_cast<uint8_t>(w.pick(0, verts - 1)),
                                           static_cast<uint8_t>(w.pick(0, verts - 1)),
                                           static_cast<uint8_t>(w.pick(0, 255))});
                    for (int q = 0, n = w.pick(0, faces); q < n; ++q)
                        s.quads.push_back(static_cast<uint8_t>(w.pick(0, verts - 1)));
                    b.raw_cell(s);
                }
        const formats::LevelCollision level = b.build();
        for (int q = 0; q < 120; ++q) {
            const uint32_t flags = w.flags() & ~query_flags::kSkipLevel;
            const auto inside = [&] { return test::vec(w.coordinate(0, 16), w.coordinate(0, 16), w.coordinate(0, 12)); };
            Ps2Vec a = inside();
            Ps2Vec e = inside();
            // A start on one, two or three of the planes through the origin.
            const int zeros = q % 4 == 3 ? 0 : w.pick(1, 7);
            if ((zeros & 1) != 0) a.x = f32(0.0f);
            if ((zeros & 2) != 0) a.y = f32(0.0f);
            if ((zeros & 4) != 0) a.z = f32(0.0f);
            if (q % 5 == 1) e = {a.x, a.y, f32(w.coordinate(0, 12)), {}};
            const std::string what = "seed " + std::to_string(seed) + " query " + std::to_string(q);
            const CollisionResult r = collision_query_segment(level, nullptr, a, e, flags, 0, 0);
            expect_same(r, model::segment(level, nullptr, f3(a), f3(e), flags, 0, 0), what);
            const std::optional<Ps2Float> h = collision_query_segment_height(level, a, e, flags);
            ASSERT_EQ(h.has_value(), r.kind != kHitNone) << what;
            if (h) {
                EXPECT_EQ(h->bits, r.point.z.bits) << what;
            }
            ASSERT_FALSE(HasFailure()) << what;
            hits += r.kind == kHitLevel;
            zero_starts += zeros != 0;
            // A hit past the start's own cell: the walk passed leaves first.
            far_hits += r.kind == kHitLevel && (std::abs(r.point.x.to_host() - a.x.to_host()) > 4 ||
                                                std::abs(r.point.y.to_host() - a.y.to_host()) > 4);
        }
    }
    EXPECT_GT(zero_starts, 5000u);
    EXPECT_GT(hits, 2000u);
    EXPECT_GT(far_hits, 200u);
}

// Floor probes (the ends share their x and y words) have their plane
// crossing formed without the products of delta's zero x and y lanes and
// with the side tests' x and y terms shared. Faces on the packed grid, many
// flat (normals with zero x and y), walls and slopes, in cells by the
// world's corner and in the open; probes straight down or up, half of them
// on the grid as well, so that the probe often stands on a vertex's x or y
// (differences that are zeros) and on the plane x = 0 or y = 0; against the
// plain model, with the height query beside each.
TEST(CollisionDifferential, FloorProbesAgreeWithThePlainModel) {
    uint64_t hits = 0, flat_hits = 0, on_vertex_hits = 0, through_a_hits = 0, zero_plane_probes = 0, upward_hits = 0;
    for (uint32_t seed = 1; seed <= 240; ++seed) {
        World w(seed + 9000);
        test::LevelBuilder b;
        const int16_t base = seed % 2 == 0 ? 0 : 20;
        std::vector<std::array<test::WorldPoint, 3>> faces;
        const auto on_grid = [&](double lo, double hi, double step) {
            return std::floor(static_cast<double>(w.coordinate(static_cast<float>(lo), static_cast<float>(hi))) / step) *
                   step;
        };
        for (int f = 0, n = w.pick(4, 24); f < n; ++f) {
            const test::Cell cell{static_cast<int16_t>(base + w.pick(0, 2)), static_cast<int16_t>(base + w.pick(0, 2)),
                                  static_cast<int16_t>(w.pick(0, 2))};
            const double cx = 4.0 * cell[0] + 2, cy = 4.0 * cell[1] + 2, cz = 4.0 * cell[2] + 2;
            const auto corner = [&](double z) {
                return test::WorldPoint{cx + on_grid(-2.5, 2.5, 1 / 16.0), cy + on_grid(-2.5, 2.5, 1 / 16.0), z};
            };
            const int kind = w.pick(0, 2);  // flat, slope, wall
            const double z0 = cz + on_grid(-2.5, 2.5, 1 / 64.0);
            const auto z_of = [&] { return kind == 0 ? z0 : cz + on_grid(-2.5, 2.5, 1 / 64.0); };
            test::WorldPoint p0 = corner(z_of()), p1 = corner(z_of()), p2 = corner(z_of());
            if (kind == 2) p1 = {p0[0], p0[1], p1[2]};  // a vertical edge
            const auto surface = static_cast<uint8_t>(w.pick(0, 255));
            if (w.pick(0, 3) == 0) {
                b.quad(cell, p0, p1, p2, corner(z_of()), surface);
            } else {
                b.triangle(cell, p0, p1, p2, surface);
            }
            faces.push_back({p0, p1, p2});
        }
        const formats::LevelCollision level = b.build();
        for (int q = 0; q < 150; ++q) {
            const uint32_t flags = w.flags() & ~query_flags::kSkipLevel;
            const double lo = 4.0 * base, hi = lo + 12;  // the block of cells
            double x = w.coordinate(static_cast<float>(lo), static_cast<float>(hi));
            double y = w.coordinate(static_cast<float>(lo), static_cast<float>(hi));
            // Mostly over a face: inside it, on one of its corners' x or y,
            // or through the corner itself.
            const auto& f = faces[static_cast<size_t>(w.pick(0, static_cast<int>(faces.size()) - 1))];
            const int aim = q % 5;
            if (aim != 4) {
                const double u = w.coordinate(0, 1), v = w.coordinate(0, 1 - static_cast<float>(u));
                x = f[0][0] + u * (f[1][0] - f[0][0]) + v * (f[2][0] - f[0][0]);
                y = f[0][1] + u * (f[1][1] - f[0][1]) + v * (f[2][1] - f[0][1]);
            }
            const auto& corner = f[static_cast<size_t>(w.pick(0, 2))];
            if (aim == 1 || aim == 3) x = corner[0];
            if (aim == 2 || aim == 3) y = corner[1];
            if (q % 2 == 0) {
                x = std::floor(x * 16) / 16;
                y = std::floor(y * 16) / 16;
            }
            x = std::max(x, 0.0);
            y = std::max(y, 0.0);
            if (base == 0 && q % 7 == 0) x = 0;
            if (base == 0 && q % 11 == 0) y = 0;
            const bool upward = q % 3 == 0;
            const float z_top = w.coordinate(6, 13), z_low = w.coordinate(0, 5);
            const Ps2Vec a = test::vec(float(x), float(y), upward ? z_low : z_top);
            const Ps2Vec e = test::vec(float(x), float(y), upward ? z_top : z_low);
            const std::string what = "seed " + std::to_string(seed) + " query " + std::to_string(q);
            const CollisionResult r = collision_query_segment(level, nullptr, a, e, flags, 0, 0);
            expect_same(r, model::segment(level, nullptr, f3(a), f3(e), flags, 0, 0), what);
            const std::optional<Ps2Float> h = collision_query_segment_height(level, a, e, flags);
            ASSERT_EQ(h.has_value(), r.kind != kHitNone) << what;
            if (h) {
                EXPECT_EQ(h->bits, r.point.z.bits) << what;
            }
            ASSERT_FALSE(HasFailure()) << what;
            zero_plane_probes += x == 0 || y == 0;
            if (r.kind != kHitLevel) continue;
            hits += 1;
            upward_hits += upward;
            flat_hits += r.normal.x.exponent() == 0 && r.normal.y.exponent() == 0;
            on_vertex_hits += r.a.x == a.x || r.a.y == a.y || r.b.x == a.x || r.b.y == a.y;
            through_a_hits += r.a.x == a.x && r.a.y == a.y;
        }
    }
    EXPECT_GT(hits, 3000u);
    EXPECT_GT(flat_hits, 1000u);
    EXPECT_GT(on_vertex_hits, 600u);
    EXPECT_GT(upward_hits, 500u);
    EXPECT_GT(zero_plane_probes, 4000u);
    EXPECT_GT(through_a_hits, 100u);
}

// Ramps that rise along one axis only: a triangle with an edge along y (or
// x) at one height has a normal whose y (or x) lane is a zero and whose
// other level lane is not, so the edge tests need every lane. Segments
// straight down and slanted, aimed inside the ramps, on their corners' x or
// y, and through the corners, against the plain model.
TEST(CollisionDifferential, RampsAlongOneAxisAgreeWithThePlainModel) {
    uint64_t hits[2] = {0, 0}, slanted_hits = 0;
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        World w(seed + 11000);
        test::LevelBuilder b;
        std::vector<std::array<test::WorldPoint, 3>> faces;
        const auto on_grid = [&](double lo, double hi, double step) {
            return std::floor(static_cast<double>(w.coordinate(static_cast<float>(lo), static_cast<float>(hi))) / step) *
                   step;
        };
        for (int f = 0, n = w.pick(4, 16); f < n; ++f) {
            const test::Cell cell{static_cast<int16_t>(20 + w.pick(0, 2)), static_cast<int16_t>(20 + w.pick(0, 2)), 1};
            const double cx = 4.0 * cell[0] + 2, cy = 4.0 * cell[1] + 2, cz = 4.0 * cell[2] + 2;
            const bool along_y = w.pick(0, 1) == 0;
            const test::WorldPoint p0{cx + on_grid(-2, 0, 1 / 16.0), cy + on_grid(-2, 0, 1 / 16.0),
                                      cz + on_grid(-1.5, 1.5, 1 / 64.0)};
            // The level edge p0 p1, then the far corner higher or lower.
            const double run = on_grid(0.5, 2, 1 / 16.0), side = on_grid(-0.5, 0.5, 1 / 16.0);
            const double rise = on_grid(0.25, 1.5, 1 / 64.0) * (w.pick(0, 1) == 0 ? 1 : -1);
            const double across = on_grid(0.5, 2, 1 / 16.0);
            test::WorldPoint p1 = p0, p2 = p0;
            if (along_y) {
                p1[1] += run;
                p2 = {p0[0] + across, p0[1] + side, p0[2] + rise};
            } else {
                p1[0] += run;
                p2 = {p0[0] + side, p0[1] + across, p0[2] + rise};
            }
            const auto surface = static_cast<uint8_t>(w.pick(0, 255));
            // Either winding: the one-sided tests face up or down.
            if (w.pick(0, 1) == 0) {
                b.triangle(cell, p0, p1, p2, surface);
            } else {
                b.triangle(cell, p0, p2, p1, surface);
            }
            faces.push_back({p0, p1, p2});
        }
        const formats::LevelCollision level = b.build();
        for (int q = 0; q < 150; ++q) {
            const uint32_t flags = w.flags() & ~query_flags::kSkipLevel;
            const auto& f = faces[static_cast<size_t>(w.pick(0, static_cast<int>(faces.size()) - 1))];
            const double u = w.coordinate(0, 1.1f), v = w.coordinate(0, 1.1f - static_cast<float>(u));
            double x = f[0][0] + u * (f[1][0] - f[0][0]) + v * (f[2][0] - f[0][0]);
            double y = f[0][1] + u * (f[1][1] - f[0][1]) + v * (f[2][1] - f[0][1]);
            const auto& corner = f[static_cast<size_t>(w.pick(0, 2))];
            const int aim = q % 4;
            if (aim == 1 || aim == 3) x = corner[0];
            if (aim == 2 || aim == 3) y = corner[1];
            if (q % 2 == 0) {
                x = std::floor(x * 16) / 16;
                y = std::floor(y * 16) / 16;
            }
            const bool slanted = q % 3 == 0;
            const double dx = slanted ? on_grid(-1, 1, 1 / 16.0) : 0, dy = slanted ? on_grid(-1, 1, 1 / 16.0) : 0;
            const bool upward = q % 5 == 0;
            const float z_top = w.coordinate(8, 12), z_low = w.coordinate(1, 4);
            const Ps2Vec a = test::vec(float(x - dx), float(y - dy), upward ? z_low : z_top);
            const Ps2Vec e = test::vec(float(x + dx), float(y + dy), upward ? z_top : z_low);
            const std::string what = "seed " + std::to_string(seed) + " query " + std::to_string(q);
            const CollisionResult r = collision_query_segment(level, nullptr, a, e, flags, 0, 0);
            expect_same(r, model::segment(level, nullptr, f3(a), f3(e), flags, 0, 0), what);
            ASSERT_FALSE(HasFailure()) << what;
            if (r.kind != kHitLevel) continue;
            hits[r.normal.x.exponent() == 0 ? 1 : 0] += 1;
            slanted_hits += slanted;
        }
    }
    // Ramps of both axes are struck, by slanted segments too.
    EXPECT_GT(hits[0], 1000u);
    EXPECT_GT(hits[1], 1000u);
    EXPECT_GT(slanted_hits, 500u);
}

// The cell search reads the leaves' packed keys: for every cell of the
// random levels' block and beyond it (and coordinates that wrap past 16
// bits), the same leaf as the search over the leaves themselves, on the same
// level without its keys.
TEST(CollisionDifferential, CellKeySearchFindsTheLeavesOwnSearchsLeaf) {
    uint64_t found = 0, checked = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        World w(seed + 11000);
        const formats::LevelCollision level = w.level();
        ASSERT_EQ(level.leaf_keys.size(), level.leaves.size());
        formats::LevelCollision bare = level;
        bare.leaf_keys.clear();
        const auto same = [&](int32_t x, int32_t y, int32_t z) {
            const CollisionLeaf* k = collision_find_leaf(level, x, y, z);
            const CollisionLeaf* b = collision_find_leaf(bare, x, y, z);
            ASSERT_EQ(k == nullptr ? -1 : k - level.leaves.data(), b == nullptr ? -1 : b - bare.leaves.data())
                << "seed " << seed << " cell " << x << " " << y << " " << z;
            found += k != nullptr;
            ++checked;
        };
        for (int32_t z = 0; z <= 7; ++z)
            for (int32_t y = 18; y <= 29; ++y)
                for (int32_t x = 18; x <= 29; ++x) same(x, y, z);
        for (const CollisionLeaf& leaf : level.leaves) {
            same(leaf.x + 65536, leaf.y, leaf.z);
            same(leaf.x, leaf.y - 65536, leaf.z);
            same(-1, leaf.y, leaf.z);
            same(leaf.x, 32767, leaf.z);
        }
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(found, 1500u);
    EXPECT_GT(checked, 60u * 1152u);
}

// Each level leaf holds, from its load, the frame of every face it walks
// (AB, AC, AC x AB, AC - AB), and the segment, sphere and capsule queries
// read them instead of forming them. Each stored frame against the one
// formed from the query's decoded vertices with the query's own vector
// operations, in walk order; then segments, spheres and capsules on random
// levels against the same levels with the frames taken away (each frame
// formed as its face is tested): every word of the results equal.
TEST(CollisionDifferential, StoredFaceFramesAgreeWithFormedOnes) {
    namespace q32 = query_math32;
    const auto formed = [](const Ps2Vec& a, const Ps2Vec& b, const Ps2Vec& c) {
        const Ps2Vec ab = q32::sub3(b, a), ac = q32::sub3(c, a);
        return formats::CollisionFaceFrame{ab, ac, q32::cross3(ac, ab), q32::sub3(ac, ab)};
    };
    uint64_t frames = 0, hits = 0, queries = 0, shape_hits[2] = {0, 0};
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        World w(seed + 1000);
        const formats::LevelCollision level = w.level();
        formats::LevelCollision bare = level;
        for (const formats::CollisionLeaf& leaf : level.leaves) {
            const std::vector<DecodedVertex> v = collision_leaf_vertices(leaf.packed, {}, {});
            const size_t tris = std::min<size_t>(leaf.faces.size(), leaf.header & 0xFFu);
            const size_t quads = std::min<size_t>({leaf.faces.size(), leaf.quads.size(), size_t{leaf.header >> 24}});
            ASSERT_EQ(leaf.frames.size(), tris + quads) << seed;
            for (size_t k = 0; k < tris + quads; ++k) {
                const formats::CollisionFace& f = leaf.faces[k < tris ? k : k - tris];
                const uint8_t ia = f.a, ib = k < tris ? f.b : f.c, ic = k < tris ? f.c : leaf.quads[k - tris];
                ASSERT_EQ(leaf.frames[k], formed(v[ia].p, v[ib].p, v[ic].p)) << "seed " << seed << " face " << k;
            }
            frames += leaf.frames.size();
        }
        for (formats::CollisionLeaf& leaf : bare.leaves) leaf.frames.clear();
        for (int q = 0; q < 80; ++q) {
            uint32_t flags = w.flags() & ~query_flags::kSkipLevel;
            Ps2Vec a = w.point();
            Ps2Vec b = w.point();
            if (q % 4 == 1) b = {a.x, a.y, f32(w.coordinate(0.5f, 6)), {}};
            if (q % 4 == 2) a = {b.x, b.y, f32(w.coordinate(12, 30)), {}};
            const std::string what = "seed " + std::to_string(seed) + " query " + std::to_string(q);
            const CollisionResult r = collision_query_segment(level, nullptr, a, b, flags, 0, 0);
            EXPECT_EQ(r, collision_query_segment(bare, nullptr, a, b, flags, 0, 0)) << what;
            const std::optional<Ps2Float> h = collision_query_segment_height(level, a, b, flags);
            const std::optional<Ps2Float> hb = collision_query_segment_height(bare, a, b, flags);
            ASSERT_EQ(h.has_value(), hb.has_value()) << what;
            if (h) {
                EXPECT_EQ(h->bits, hb->bits) << what;
            }
            hits += r.kind == kHitLevel;
            ++queries;
            // The sphere and the capsule read the same frames: at the
            // segment's start, of radii from a tenth of a unit to several
            // cells, with the two-sided flag either way.
            const Ps2Float radius = f32(w.coordinate(0.1f, 9));
            const Ps2Float height = f32(w.coordinate(0.1f, 6));
            const CollisionResult sphere = collision_query_sphere(level, nullptr, a, radius, flags, 0, 0);
            EXPECT_EQ(sphere, collision_query_sphere(bare, nullptr, a, radius, flags, 0, 0)) << what;
            const CollisionResult capsule = collision_query_capsule(level, nullptr, a, height, radius, flags, 0, 0);
            EXPECT_EQ(capsule, collision_query_capsule(bare, nullptr, a, height, radius, flags, 0, 0)) << what;
            shape_hits[0] += sphere.kind == kHitLevel;
            shape_hits[1] += capsule.kind == kHitLevel;
            ASSERT_FALSE(HasFailure()) << what;
        }
    }
    // The levels hold many frames, and hundreds of the segments, spheres and
    // capsules strike one.
    EXPECT_GT(frames, 5000u);
    EXPECT_GT(hits, 400u);
    EXPECT_GT(shape_hits[0], 400u);
    EXPECT_GT(shape_hits[1], 400u);
    EXPECT_EQ(queries, 120u * 80u);
}

}  // namespace
}  // namespace qz::game
