// The demo folder as the program's readers take it: the level loads, its
// collision holds exactly the surfaces the level is made of (the queries
// find the floor, the ledge, the step, the wall, the pit and the pool where
// DemoLevel names them), its hero section every vertical face of them,
// its terrain draws the same surfaces, and its mobys stand where DemoLevel
// places them with the classes' meshes and sequences. The folder tool
// writes the folder and refuses a folder that holds something else.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/level/class_routine_maps.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/moby_attach/hero_items_attach.hpp"
#include "qz-engine/src/moby_render/moby_level.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/paths.hpp"
#include "qz-formats/src/moby/moby_instances.hpp"
#include "qz-formats/src/world/tfrag.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/hero/physics/collision.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"
#include "qz-game/src/moby_update/update_codes.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;
using formats::Ps2Float;
using formats::Ps2Vec;
using Point = std::array<float, 3>;

Ps2Vec vec(const Point& p) {
    return {Ps2Float::from_host(p[0]), Ps2Float::from_host(p[1]), Ps2Float::from_host(p[2]), Ps2Float::from_host(0)};
}
Point point(const Ps2Vec& v) { return {v.x.to_host(), v.y.to_host(), v.z.to_host()}; }

struct DemoLevelData : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-data-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::optional<LevelData> level;

    void SetUp() override {
        write_demo_folder(dir);
        auto loaded = load_level_now(dir, 1);
        ASSERT_TRUE(loaded.ok()) << loaded.error().message();
        level = std::move(loaded).value();
        ASSERT_TRUE(level->collision.has_value());
    }
};

// The face a triangle lies on, when any: all three corners in its plane and
// inside its rectangle, and the triangle facing the face's way (its corners
// turning clockwise seen from the front, as the collision's triangles do, or
// counter-clockwise, as the terrain's do).
const DemoFace* face_of(const std::vector<DemoFace>& faces, const std::array<Point, 3>& t, bool clockwise) {
    const Point ab = {t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
    const Point ac = {t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]};
    const Point n = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
    for (const DemoFace& f : faces) {
        const int u = (f.axis + 1) % 3, v = (f.axis + 2) % 3;
        bool on = true;
        for (const Point& p : t)
            on = on && p[f.axis] == f.at && p[u] >= f.lo[0] && p[u] <= f.hi[0] && p[v] >= f.lo[1] && p[v] <= f.hi[1];
        if (!on) continue;
        const float facing = (f.positive ? 1.0f : -1.0f) * (clockwise ? -1.0f : 1.0f) * n[f.axis];
        if (facing > 0) return &f;
    }
    return nullptr;
}

float area(const std::array<Point, 3>& t) {
    const Point ab = {t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
    const Point ac = {t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]};
    const Point n = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
    return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
}

float face_area(const DemoFace& f) { return (f.hi[0] - f.lo[0]) * (f.hi[1] - f.lo[1]); }

// Every collision triangle lies on one of the level's faces, facing its way
// with its surface byte, and together they cover the faces' whole area.
TEST_F(DemoLevelData, TheCollisionHoldsExactlyTheLevelsSurfaces) {
    const std::vector<DemoFace> faces = demo_level_faces();
    double covered = 0, total = 0;
    for (const DemoFace& f : faces) total += face_area(f);
    for (const formats::CollisionTriangle& t : formats::collision_triangles(*level->collision)) {
        const std::array<Point, 3> corners = {point(Ps2Vec{t.vertices[0][0], t.vertices[0][1], t.vertices[0][2], {}}),
                                              point(Ps2Vec{t.vertices[1][0], t.vertices[1][1], t.vertices[1][2], {}}),
                                              point(Ps2Vec{t.vertices[2][0], t.vertices[2][1], t.vertices[2][2], {}})};
        const DemoFace* f = face_of(faces, corners, true);
        ASSERT_NE(f, nullptr) << fmt::format("triangle {}/{} at [{}, {}, {}]", t.leaf, t.face, corners[0][0],
                                             corners[0][1], corners[0][2]);
        EXPECT_EQ(t.surface, f->surface);
        covered += area(corners);
    }
    // Faces on a cell boundary (heights that are multiples of 4) are held by
    // both cells they touch.
    double doubled = 0;
    for (const DemoFace& f : faces)
        if (std::fmod(f.at, 4.0f) == 0.0f) doubled += face_area(f);
    EXPECT_DOUBLE_EQ(covered, total + doubled);
}

// Vertical probes find each named place's height and surface; horizontal
// ones stop at the wall's and the ledge's sides.
TEST_F(DemoLevelData, TheQueriesFindTheNamedPlaces) {
    struct Case {
        const char* place;
        Point from, to;
        uint32_t flags;
        std::optional<Point> hit;
        uint8_t surface;
    };
    const float x0 = D::kHeroStart[0], y0 = D::kHeroStart[1];
    constexpr uint32_t kDown = 2, kNoWater = 36;  // 36: faces of surface 0 are passed through
    const Case cases[] = {
        {"the start", {x0, y0, 30}, {x0, y0, 0}, kDown, D::kHeroStart, kDemoFloorSurface},
        {"the ledge", {76, 66, 30}, {76, 66, 0}, kDown, D::kLedgeTop, kDemoFloorSurface},
        {"the step", {74, 58, 30}, {74, 58, 0}, kDown, Point{74, 58, D::kStepHeight}, kDemoFloorSurface},
        {"the wall's top", {42, 60, 30}, {42, 60, 0}, kDown, Point{42, 60, D::kWallHeight}, kDemoFloorSurface},
        {"the pit", {52, 80, 30}, {52, 80, 0}, kDown, Point{52, 80, D::kPitFloor}, kDemoFloorSurface},
        {"the pool's water", {86, 66, 30}, {86, 66, 0}, kDown, Point{86, 66, D::kWaterHeight}, kDemoWaterSurface},
        {"the pool's floor", {86, 66, 30}, {86, 66, 0}, kNoWater, Point{86, 66, D::kPoolFloor}, kDemoFloorSurface},
        {"outside the floor", {20, 20, 30}, {20, 20, 0}, kDown, std::nullopt, 0},
        {"the wall's west side", {36, 62, 22}, {46, 62, 22}, kDown, Point{40, 62, 22}, kDemoWallSurface},
        {"the ledge's side, from the pool", {86, 66, 18}, {74, 66, 18}, kDown, Point{80, 66, 18}, kDemoWallSurface},
        {"the floor's edge, from outside", {20, 50, 10}, {40, 50, 10}, kDown, Point{32, 50, 10}, kDemoWallSurface},
    };
    for (const Case& c : cases) {
        const game::CollisionResult r =
            game::collision_query_segment(*level->collision, nullptr, vec(c.from), vec(c.to), c.flags, 0, 0);
        if (!c.hit) {
            EXPECT_EQ(r.kind, game::kHitNone) << c.place;
            continue;
        }
        ASSERT_EQ(r.kind, game::kHitLevel) << c.place;
        // The console's arithmetic may leave the last bits of the point.
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(point(r.point)[k], (*c.hit)[k], 1e-5f) << c.place << " axis " << k;
        EXPECT_EQ(r.surface_word & 0xff, c.surface) << c.place;
    }
}

// The hero section holds every vertical face of the level, a group per
// feature (inside the feature's box): each of its triangles lies on one,
// facing its way with its surface byte and inside its group's sphere, each group's limit byte takes all its triangles, and
// together they cover every vertical face once. A sphere against each kind
// of side is pushed out in front of it; one in the open meets nothing.
TEST_F(DemoLevelData, TheHeroSectionHoldsEveryVerticalFace) {
    std::vector<DemoFace> sides;
    for (const DemoFace& f : demo_level_faces())
        if (f.axis != 2) sides.push_back(f);
    // The groups in order, each with the box its sides lie in.
    struct Group {
        const char* what;
        Point lo, hi;
    };
    const float lo = D::kFloorMin, hi = D::kFloorMax, floor = D::kFloorHeight;
    const Group expected[] = {
        {"wall", {D::kWallMin[0], D::kWallMin[1], floor}, {D::kWallMax[0], D::kWallMax[1], D::kWallHeight}},
        {"ledge", {D::kLedgeMin[0], D::kLedgeMin[1], D::kPoolFloor}, {D::kLedgeMax[0], D::kLedgeMax[1], D::kLedgeHeight}},
        {"step", {D::kStepMin[0], D::kStepMin[1], floor}, {D::kStepMax[0], D::kStepMax[1], D::kStepHeight}},
        {"pit", {D::kPitMin[0], D::kPitMin[1], D::kPitFloor}, {D::kPitMax[0], D::kPitMax[1], floor}},
        {"pool", {D::kPoolMin[0], D::kPoolMin[1], D::kPoolFloor}, {D::kPoolMax[0], D::kPoolMax[1], floor}},
        {"west edge", {lo, lo, 0}, {lo, hi, floor}},
        {"east edge", {hi, lo, 0}, {hi, hi, floor}},
        {"south edge", {lo, lo, 0}, {hi, lo, floor}},
        {"north edge", {lo, hi, 0}, {hi, hi, floor}},
    };
    const auto& groups = level->collision->hero_groups;
    ASSERT_EQ(groups.size(), std::size(expected));
    ASSERT_EQ(demo_hero_section_faces().size(), std::size(expected));
    std::vector<double> covered(sides.size(), 0.0);
    for (size_t g = 0; g < groups.size(); ++g) {
        SCOPED_TRACE(expected[g].what);
        const formats::HeroCollisionGroup& group = groups[g];
        ASSERT_FALSE(group.triangles.empty()) << "group " << g;
        EXPECT_EQ(group.triangle_limit, group.triangles.size()) << "group " << g;
        auto u16 = [&](size_t at) { return float(group.kept[at] | group.kept[at + 1] << 8) / 64.0f; };
        const Point centre = {u16(0), u16(2), u16(4)};
        const float radius = u16(6);
        for (const auto& tri : group.triangles) {
            std::array<Point, 3> corners{};
            for (size_t k = 0; k < 3; ++k) {
                const auto& v = group.vertices.at(tri[k]);
                corners[k] = {float(v[0]) / 64.0f, float(v[1]) / 64.0f, float(v[2]) / 64.0f};
                for (size_t a = 0; a < 3; ++a) {
                    EXPECT_GE(corners[k][a], expected[g].lo[a]) << "axis " << a;
                    EXPECT_LE(corners[k][a], expected[g].hi[a]) << "axis " << a;
                }
                EXPECT_LE(std::hypot(corners[k][0] - centre[0], corners[k][1] - centre[1], corners[k][2] - centre[2]),
                          radius)
                    << "group " << g;
            }
            const DemoFace* f = face_of(sides, corners, true);
            ASSERT_NE(f, nullptr) << fmt::format("group {} triangle at [{}, {}, {}]", g, corners[0][0], corners[0][1],
                                                 corners[0][2]);
            EXPECT_EQ(tri[3], f->surface) << "group " << g;
            covered[size_t(f - sides.data())] += area(corners);
        }
    }
    for (size_t i = 0; i < sides.size(); ++i)
        EXPECT_DOUBLE_EQ(covered[i], face_area(sides[i]))
            << fmt::format("side on axis {} at {} from [{}, {}]", sides[i].axis, sides[i].at, sides[i].lo[0], sides[i].lo[1]);

    struct Case {
        const char* side;
        Point centre;
        uint8_t axis;
        float plane;  // the side's plane; the push-out lands half a unit in front of it
        float facing;
    };
    const Case cases[] = {
        {"the wall's west side", {D::kWallMin[0] - 0.3f, 60, 22}, 0, D::kWallMin[0], -1},
        {"the ledge's side, from the floor", {74, D::kLedgeMax[1] + 0.3f, 21}, 1, D::kLedgeMax[1], 1},
        {"the ledge's side, from the pool", {D::kLedgeMax[0] + 0.3f, 66, 18}, 0, D::kLedgeMax[0], 1},
        {"the step's south side", {74, D::kStepMin[1] - 0.3f, 20.5f}, 1, D::kStepMin[1], -1},
        {"the pit's west wall", {D::kPitMin[0] + 0.3f, 80, 12}, 0, D::kPitMin[0], 1},
        {"the pool's east wall", {D::kPoolMax[0] - 0.3f, 66, 17}, 0, D::kPoolMax[0], -1},
        {"the floor's north edge", {60, D::kFloorMax + 0.3f, 10}, 1, D::kFloorMax, 1},
    };
    game::CollisionWorld world{*level->collision};
    for (const Case& c : cases) {
        const game::CollisionResult r = game::hero_section_sphere_query(world, vec(c.centre), Ps2Float::from_host(0.5f));
        ASSERT_EQ(r.kind, game::kHitLevel) << c.side;
        ASSERT_EQ(r.has_push_out, 1u) << c.side;
        const Point out = point(r.push_out);
        EXPECT_GE((out[c.axis] - c.plane) * c.facing, 0.49f) << c.side;
        for (uint8_t k = 0; k < 3; ++k) {
            if (k == c.axis) continue;
            EXPECT_NEAR(out[k], c.centre[k], 0.01f) << c.side << " axis " << int(k);
        }
        EXPECT_EQ(r.surface_word & 0xff, kDemoWallSurface) << c.side;
    }
    const game::CollisionResult open =
        game::hero_section_sphere_query(world, vec({D::kHeroStart[0], D::kHeroStart[1], 21}), Ps2Float::from_host(0.5f));
    EXPECT_EQ(open.kind, game::kHitNone);
}

// The terrain's nearest level of detail draws every face the collision
// holds, each once, facing its way.
TEST_F(DemoLevelData, TheTerrainDrawsTheSameSurfaces) {
    const std::vector<DemoFace> faces = demo_level_faces();
    double total = 0, drawn = 0;
    for (const DemoFace& f : faces) total += face_area(f);
    ASSERT_FALSE(level->tfrags.empty());
    for (const formats::Tfrag& t : level->tfrags) {
        // Each face is lit evenly: its four positions (one strip) bake alike.
        ASSERT_EQ(t.rgba.size() % 4, 0u);
        for (size_t k = 0; k < t.rgba.size(); k += 4)
            for (size_t c = 1; c < 4; ++c) EXPECT_EQ(t.rgba[k + c], t.rgba[k]) << "face " << k / 4 << " corner " << c;
        auto triangles = formats::tfrag_lod_triangles(t, 0);
        ASSERT_TRUE(triangles.ok()) << triangles.error().message();
        for (const formats::TfragTriangle& tri : *triangles) {
            std::array<Point, 3> corners{};
            for (size_t k = 0; k < 3; ++k) {
                const auto& info = t.vertex_info.at(tri[k]);
                const auto& p = t.positions.at(size_t(info[3] / 2));
                for (size_t a = 0; a < 3; ++a) corners[k][a] = float(t.origin[a] + p[a]) / 1024.0f;
            }
            ASSERT_NE(face_of(faces, corners, false), nullptr)
                << fmt::format("tfrag triangle at [{}, {}, {}]", corners[0][0], corners[0][1], corners[0][2]);
            drawn += area(corners);
        }
    }
    EXPECT_DOUBLE_EQ(drawn, total);
}

// The hero's instance stands at his start at his class's scale; the ten
// mobys and the four bolts at their places, each with its class's update
// code found by the class search; every class has its sequences.
TEST_F(DemoLevelData, TheMobysStandWhereTheLevelPlacesThem) {
    ASSERT_EQ(level->moby_instances.size(), D::kMobyCount + 1 + D::kBoltCount + 5 + 2 + 3 + 1 + 1 + 1 + 1 + 1 + 1 + 1);
    auto f32 = [](const formats::MobyInstanceRecord& r, size_t at) { return std::bit_cast<float>(r.u32(at)); };
    auto position = [&](const formats::MobyInstanceRecord& r) {
        return Point{f32(r, moby_instance::kPosition), f32(r, moby_instance::kPosition + 4),
                     f32(r, moby_instance::kPosition + 8)};
    };
    const formats::MobyInstanceRecord& hero = level->moby_instances[0];
    EXPECT_EQ(hero.i32(moby_instance::kClassId), 0);
    EXPECT_EQ(position(hero), D::kHeroStart);
    ASSERT_TRUE(level->spawn_records[0].has_value());
    const uint64_t hero_class = level->spawn_records[0]->class_slot;
    const float class_scale = moby_class::scale(level->mobys.classes.at(hero_class)).to_host();
    EXPECT_EQ(f32(hero, moby_instance::kScale), class_scale);
    ASSERT_NE(level->class_data.at(hero_class), nullptr);
    EXPECT_EQ(level->class_data[hero_class]->sequences.size(), 128u);
    for (size_t k = 0; k < D::kMobyCount; ++k) {
        const formats::MobyInstanceRecord& r = level->moby_instances[k + 1];
        EXPECT_EQ(r.i32(moby_instance::kClassId), D::kMobyClasses[k]) << k;
        EXPECT_EQ(position(r), D::kMobyPlaces[k]) << k;
        EXPECT_GT(f32(r, moby_instance::kScale), 0.0f) << k;
        EXPECT_NE(game::update_code_search(D::kMobyClasses[k]), game::kNoUpdateCode) << D::kMobyClasses[k];
        ASSERT_TRUE(level->spawn_records[k + 1].has_value()) << k;
        const auto& data = level->class_data.at(level->spawn_records[k + 1]->class_slot);
        ASSERT_NE(data, nullptr) << k;
        EXPECT_EQ(data->sequences.size(), 4u) << k;
    }
    // The four bolts after them, each of a class the bolt update serves.
    for (size_t k = 0; k < D::kBoltCount; ++k) {
        const formats::MobyInstanceRecord& r = level->moby_instances[D::kMobyCount + 1 + k];
        EXPECT_EQ(r.i32(moby_instance::kClassId), D::kBoltClasses[k]) << k;
        EXPECT_EQ(position(r), D::kBoltPlaces[k]) << k;
        EXPECT_EQ(game::update_code_search(D::kBoltClasses[k]), game::UpdateCode{0}) << D::kBoltClasses[k];
        ASSERT_TRUE(level->spawn_records[D::kMobyCount + 1 + k].has_value()) << k;
    }
    // The crate, the gold bolt, the lift, the door, the breakable, the
    // checkpoint, the spinner and the shootable, each of a class its own
    // update serves; the crate's class is solid to the moby collision and
    // takes hits.
    const uint64_t crate = D::kMobyCount + 1 + D::kBoltCount;
    const std::array<std::pair<uint16_t, Point>, 8> last = {{{D::kCrateClass, D::kCrateSpot},
                                                             {D::kGoldBoltClass, D::kGoldBoltSpot},
                                                             {D::kLiftClass, D::kLiftSpot},
                                                             {D::kDoorClass, D::kDoorSpot},
                                                             {D::kBreakableClass, D::kBreakableSpot},
                                                             {D::kCheckpointClass, D::kCheckpointSpot},
                                                             {D::kSpinnerClass, D::kSpinnerSpot},
                                                             {D::kShootableClass, D::kShootableSpot}}};
    for (size_t k = 0; k < last.size(); ++k) {
        const formats::MobyInstanceRecord& r = level->moby_instances[crate + k];
        EXPECT_EQ(r.i32(moby_instance::kClassId), last[k].first) << k;
        EXPECT_EQ(position(r), last[k].second) << k;
        EXPECT_NE(game::update_code_search(last[k].first), game::kNoUpdateCode) << last[k].first;
        ASSERT_TRUE(level->spawn_records[crate + k].has_value()) << k;
    }
    // Last the pool's water: the ripple-zone manager and the strip class's
    // moby, both under the pool's floor.
    const std::array<std::pair<uint16_t, Point>, 2> water = {
        {{D::kRippleZonesClass, D::kRippleZonesSpot}, {D::kWaterStripClass, D::kWaterStripMobySpot}}};
    for (size_t k = 0; k < water.size(); ++k) {
        const formats::MobyInstanceRecord& r = level->moby_instances[crate + last.size() + k];
        EXPECT_EQ(r.i32(moby_instance::kClassId), water[k].first) << k;
        EXPECT_EQ(position(r), water[k].second) << k;
    }
    // After the water the explosive crate, of a crate class and solid like the crate.
    const uint64_t explosive = crate + last.size() + water.size();
    const formats::MobyInstanceRecord& e = level->moby_instances[explosive];
    EXPECT_EQ(e.i32(moby_instance::kClassId), D::kExplosiveCrateClass);
    EXPECT_EQ(position(e), D::kExplosiveCrateSpot);
    ASSERT_TRUE(level->spawn_records[explosive].has_value());
    EXPECT_EQ(game::update_code_search(D::kExplosiveCrateClass), game::update_code_search(D::kCrateClass));
    EXPECT_EQ(moby_class::mode_bits(level->mobys.classes.at(level->spawn_records[explosive]->class_slot)), 0x5000);
    // Then the ammo pickup, with an update code of its own.
    const formats::MobyInstanceRecord& a = level->moby_instances.at(explosive + 1);
    EXPECT_EQ(a.i32(moby_instance::kClassId), D::kAmmoPickupClass);
    EXPECT_EQ(position(a), D::kAmmoPickupSpot);
    ASSERT_TRUE(level->spawn_records.at(explosive + 1).has_value());
    EXPECT_NE(game::update_code_search(D::kAmmoPickupClass), game::kNoUpdateCode);
    // After them the particle emitter, whose private block is its 224-byte
    // definition, and the sea, on its own in the level's middle.
    const formats::MobyInstanceRecord& emitter = level->moby_instances.at(explosive + 2);
    const formats::MobyInstanceRecord& sea = level->moby_instances.at(explosive + 3);
    EXPECT_EQ(sea.i32(moby_instance::kClassId), D::kSeaClass);
    EXPECT_EQ(position(sea), D::kSeaSpot);
    EXPECT_EQ(sea.pvar_index(), -1);
    EXPECT_EQ(emitter.i32(moby_instance::kClassId), D::kEmitterClass);
    EXPECT_EQ(position(emitter), D::kEmitterSpot);
    auto blocks = formats::read_all_pvar_blocks(level->gameplay);
    ASSERT_TRUE(blocks.ok()) << blocks.error().message();
    ASSERT_GE(emitter.pvar_index(), 0);
    const auto& definition = blocks->at(size_t(emitter.pvar_index()));
    ASSERT_TRUE(definition.has_value());
    EXPECT_EQ(definition->size(), 224u);
    // Before the light the ring lock, whose block holds
    // the outer ring's piece, its one lamp and its camera cuboid.
    const formats::MobyInstanceRecord& lock = level->moby_instances.at(level->moby_instances.size() - 3);
    EXPECT_EQ(lock.i32(moby_instance::kClassId), D::kLockClass);
    EXPECT_EQ(position(lock), D::kLockSpot);
    ASSERT_GE(lock.pvar_index(), 0);
    const auto& lock_block = blocks->at(size_t(lock.pvar_index()));
    ASSERT_TRUE(lock_block.has_value());
    ASSERT_EQ(lock_block->size(), 288u);
    const auto i32_at = [&](size_t at) { return int32_t(formats::load_le32(lock_block->data() + at)); };
    EXPECT_EQ(i32_at(32), 2);
    for (uint32_t k = 0; k < 12; ++k) EXPECT_EQ(i32_at(176 + 4 * k), k == D::kLockLamp ? 1 : 0) << k;
    EXPECT_EQ(i32_at(224), 1);
    EXPECT_EQ(i32_at(232), D::kLockCameraCuboid);
    // Then the burning wreck, whose block holds its centre, life and speed.
    const formats::MobyInstanceRecord& wreck = level->moby_instances.at(level->moby_instances.size() - 2);
    EXPECT_EQ(wreck.i32(moby_instance::kClassId), D::kWreckClass);
    EXPECT_EQ(position(wreck), D::kWreckSpot);
    ASSERT_GE(wreck.pvar_index(), 0);
    const auto& wreck_block = blocks->at(size_t(wreck.pvar_index()));
    ASSERT_TRUE(wreck_block.has_value());
    ASSERT_EQ(wreck_block->size(), 128u);
    EXPECT_EQ(int32_t(formats::load_le32(wreck_block->data() + 36)), D::kWreckLife);
    EXPECT_EQ(std::bit_cast<float>(formats::load_le32(wreck_block->data() + 16)), D::kWreckSpot[0]);
    // Last the pulsing point light, of a class with no model, whose block
    // names its low and high radius and holds no slot yet.
    const formats::MobyInstanceRecord& light = level->moby_instances.back();
    EXPECT_EQ(light.i32(moby_instance::kClassId), D::kPointLightClass);
    EXPECT_EQ(position(light), D::kPointLightSpot);
    EXPECT_NE(game::update_code_search(D::kPointLightClass), game::kNoUpdateCode);
    ASSERT_GE(light.pvar_index(), 0);
    const auto& light_block = blocks->at(size_t(light.pvar_index()));
    ASSERT_TRUE(light_block.has_value());
    ASSERT_EQ(light_block->size(), 128u);
    const auto f32_at = [&](size_t at) { return std::bit_cast<float>(formats::load_le32(light_block->data() + at)); };
    EXPECT_EQ(f32_at(52), D::kPointLightRadiusLow);
    EXPECT_EQ(f32_at(56), D::kPointLightRadiusHigh);
    EXPECT_EQ(f32_at(64), D::kPointLightRadiusStep);
    EXPECT_EQ(int32_t(formats::load_le32(light_block->data() + 80)), -1);
    const formats::LevelMobyClass& crate_class = level->mobys.classes.at(level->spawn_records[crate]->class_slot);
    EXPECT_EQ(moby_class::mode_bits(crate_class), 0x5000);
    EXPECT_EQ(moby_class::grid_byte(crate_class), 1);
    EXPECT_EQ(moby_class::grid_byte(level->mobys.classes.at(level->spawn_records[crate + 1]->class_slot)), 0);
    // Every box of a class's mesh has its twelve triangles: the hero five
    // boxes, each moby two.
    auto triangles = [&](uint64_t slot) {
        size_t n = 0;
        for (const formats::MobyPacket& p : level->mobys.classes.at(slot).cls.packets0) n += p.triangles.size();
        return n;
    };
    EXPECT_EQ(triangles(hero_class), 5u * 12u);
    for (size_t k = 0; k < D::kMobyCount; ++k) EXPECT_EQ(triangles(level->spawn_records[k + 1]->class_slot), 2u * 12u) << k;
    // Path 0 is a closed ring round the path platform's place (moby 8).
    auto paths = formats::read_paths(level->gameplay);
    ASSERT_TRUE(paths.ok()) << paths.error().message();
    ASSERT_EQ(paths->size(), 2u);
    const formats::PathPoints& ring = (*paths)[0];
    ASSERT_EQ(ring.size(), 5u);
    EXPECT_EQ(point(ring.front()), point(ring.back()));
    const Point& platform = D::kMobyPlaces[8];
    for (const Ps2Vec& p : ring) {
        EXPECT_EQ(std::fabs(p.x.to_host() - platform[0]), 2.0f);
        EXPECT_EQ(std::fabs(p.y.to_host() - platform[1]), 2.0f);
        EXPECT_EQ(p.z.to_host(), platform[2]);
    }
}

// The moby textures: the hero's four, then one per placed moby class, each
// of its one colour.
TEST_F(DemoLevelData, EveryMobyTextureIsItsOwnColour) {
    std::vector<std::array<uint8_t, 3>> colours(D::kHeroColours.begin(), D::kHeroColours.end());
    colours.insert(colours.end(), D::kMobyColours.begin(), D::kMobyColours.end());
    size_t seen = 0;
    for (const formats::LevelTexture& t : level->textures) {
        if (t.list != 1) continue;
        ++seen;
        ASSERT_LT(t.index, colours.size());
        ASSERT_FALSE(t.image.rgba.empty()) << t.index;
        for (size_t p = 0; p + 3 < t.image.rgba.size(); p += 4)
            ASSERT_EQ((std::array<uint8_t, 3>{t.image.rgba[p], t.image.rgba[p + 1], t.image.rgba[p + 2]}), colours[t.index])
                << "texture " << t.index << " texel " << p / 4;
    }
    EXPECT_EQ(seen, colours.size());
}

// In the folder with the toad its class is bound, through the level-0
// program, to the toad unit "U25" (row 38) at the unit's own address; the
// plain folder's class table has no toad class.
TEST(DemoToadFolder, TheToadsClassFindsItsUnitThroughTheLevelZeroProgram) {
    const fs::path dir = fresh_dir("demo-toad-folder");
    write_demo_folder(dir, {.toad = true});
    game::RegistryMapsCache cache;
    const game::RegistryMaps& maps = class_routine_maps_in(cache, dir, 1, {});
    const auto hit = maps.class_codes.find(D::kToadClass);
    ASSERT_NE(hit, maps.class_codes.end());
    EXPECT_EQ(hit->second.first, game::unit_code(38));
    EXPECT_EQ(hit->second.second, 0x2D4610u);

    write_demo_folder(dir);
    game::RegistryMapsCache plain;
    EXPECT_FALSE(class_routine_maps_in(plain, dir, 1, {}).class_codes.contains(D::kToadClass));
}

// The level-2 classes find their units through the level-2 program in every
// folder that holds them, whichever of them it holds: the ring lock (unit
// "U96", row 29), the lift ("U97 651", row 222), the flame guard ("U96
// 612", row 112), the sand shark ("U95 580", row 110) and its nest ("U101
// 668", row 111), each at its
// routine's place in the level's program. (A routine followed by zeros up
// to the next one matched nothing: with the lift the lock never ran.)
TEST(DemoLevelTwoFolders, TheLevelTwoClassesFindTheirUnitsInEveryFolder) {
    struct Case {
        bool lift, guard, shark, nest;
    };
    const Case cases[] = {{false, false, false, false}, {true, false, false, false}, {false, true, false, false},
                          {true, true, false, false},   {false, false, true, false}, {true, true, true, false},
                          {false, false, true, true},   {true, true, true, true}};
    for (const Case& c : cases) {
        const fs::path dir = fresh_dir(fmt::format("demo-level-two-{}-{}-{}-{}", c.lift, c.guard, c.shark, c.nest));
        write_demo_folder(dir,
                          {.vazera_lift = c.lift, .fire_guard = c.guard, .sand_shark = c.shark, .sand_nest = c.nest});
        game::RegistryMapsCache cache;
        const game::RegistryMaps& maps = class_routine_maps_in(cache, dir, 1, {});
        const auto unit_of = [&maps](uint16_t class_id) {
            const auto hit = maps.class_codes.find(class_id);
            return hit == maps.class_codes.end() ? std::pair<uint32_t, uint32_t>{0, 0} : hit->second;
        };
        const std::string label = fmt::format("lift {} guard {} shark {} nest {}", c.lift, c.guard, c.shark, c.nest);
        EXPECT_EQ(unit_of(D::kLockClass), (std::pair<uint32_t, uint32_t>{game::unit_code(29), 0x2BD140u})) << label;
        if (c.lift) {
            EXPECT_EQ(unit_of(D::kVazeraLiftClass), (std::pair<uint32_t, uint32_t>{game::unit_code(222), 0x2BD210u}))
                << label;
        }
        if (c.guard) {
            EXPECT_EQ(unit_of(D::kFireGuardClass), (std::pair<uint32_t, uint32_t>{game::unit_code(112), 0x2BD300u}))
                << label;
        }
        EXPECT_EQ(maps.class_codes.contains(D::kVazeraLiftClass), c.lift) << label;
        if (c.shark) {
            EXPECT_EQ(unit_of(D::kSandSharkClass), (std::pair<uint32_t, uint32_t>{game::unit_code(110), 0x2BD320u}))
                << label;
        }
        EXPECT_EQ(maps.class_codes.contains(D::kFireGuardClass), c.guard) << label;
        EXPECT_EQ(maps.class_codes.contains(D::kSandSharkClass), c.shark) << label;
        if (c.nest) {
            EXPECT_EQ(unit_of(D::kSandNestClass), (std::pair<uint32_t, uint32_t>{game::unit_code(111), 0x2BD360u}))
                << label;
        }
        EXPECT_EQ(maps.class_codes.contains(D::kSandNestClass), c.nest) << label;
    }
}

// A second level is level 1's data under its own number: the same level
// files and a program that holds the same pause menu; it loads. The plain
// folder has neither level. Level 3's program cannot be both the swing
// point's and level 1's.
TEST(DemoSecondLevelFolder, TheSecondLevelIsLevelOneUnderItsOwnNumber) {
    const fs::path dir = fresh_dir("demo-second-level");
    for (const uint32_t second : {0u, 3u}) {
        write_demo_folder(dir, {.planet_page = true, .second_level = second});
        const fs::path level = dir / fmt::format("levels/{:02}", second);
        for (const char* name : {"core_index.bin", "gs_ram.bin", "core_data.bin", "gameplay_ntsc.bin", "level_header.bin"})
            EXPECT_EQ(read_file(level / name), read_file(dir / "levels/01" / name)) << second << " " << name;
        const std::optional<game::PauseMenu> menu = gameplay::load_level_pause_menu(dir, second);
        const std::optional<game::PauseMenu> first = gameplay::load_level_pause_menu(dir, 1);
        ASSERT_TRUE(menu && first) << second;
        EXPECT_EQ(menu->start_pages, first->start_pages) << second;
        EXPECT_EQ(menu->page_map.size(), first->page_map.size()) << second;
        EXPECT_EQ(menu->widget_map.size(), first->widget_map.size()) << second;
        EXPECT_TRUE(menu->page_map.contains(DemoPlanetPage::kPage)) << second;
        const auto loaded = load_level_now(dir, second);
        EXPECT_TRUE(loaded.ok()) << second << ": " << loaded.error().message();
    }
    write_demo_folder(dir);
    for (const char* level : {"levels/00", "levels/03"})
        EXPECT_FALSE(fs::exists(dir / level / "core_data.bin")) << level;
    EXPECT_THROW(write_demo_folder(dir, {.swing_point = true, .second_level = 3u}), std::logic_error);
}

// The folder with a short gadget stream: the level still loads, with every
// moby class it has without the variant, while its gadget classes, read
// from the same folder, fail on the shortened entry; the plain folder's
// gadget classes read.
TEST(DemoShortGadgetFolder, TheLevelLoadsAndOnlyItsGadgetClassesFail) {
    const fs::path plain = fresh_dir("demo-gadgets-plain");
    const fs::path shortened = fresh_dir("demo-gadgets-short");
    write_demo_folder(plain);
    write_demo_folder(shortened, {.short_gadget_stream = true});
    auto whole = load_level_now(plain, 1);
    auto loaded = load_level_now(shortened, 1);
    ASSERT_TRUE(whole.ok()) << whole.error().message();
    ASSERT_TRUE(loaded.ok()) << loaded.error().message();
    const auto ids = [](const LevelData& l) {
        std::vector<int32_t> out;
        for (const auto& c : l.mobys.classes) out.push_back(c.class_id);
        return out;
    };
    EXPECT_EQ(ids(*loaded), ids(*whole));
    EXPECT_EQ(loaded->mobys.instances.size(), whole->mobys.instances.size());

    const auto good = level_gadget_classes(plain, 1);
    ASSERT_TRUE(good.ok()) << good.error().message();
    EXPECT_EQ(good->gadgets.size(), 3u);
    const auto bad = level_gadget_classes(shortened, 1);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message(), "parsing gadget classes");
    EXPECT_EQ(bad.error().alternate(), "parsing gadget classes: gadget 71: not a WAD stream of the table's size");
}

// The tool writes the folder; it writes over an earlier data folder and
// refuses a folder that holds anything else, leaving it as it was.
TEST(DemoFolderTool, WritesTheFolderAndRefusesOneThatHoldsSomethingElse) {
    const fs::path tool = fs::path(QZ_BINARY_DIR) / "bin" / "quelm-demo-folder";
    const fs::path root = fresh_dir("demo-folder-tool");
    const ProgramRun fresh = run_program(tool, {(root / "demo").string()}, {});
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_TRUE(fs::is_regular_file(root / "demo" / "toc.bin"));
    EXPECT_TRUE(fs::is_regular_file(root / "demo" / "levels" / "01" / "core_data.bin"));
    EXPECT_NE(fresh.out.find("QZ_LEVEL=1 quelm --data-dir "), std::string::npos) << fresh.out;
    const ProgramRun again = run_program(tool, {(root / "demo").string()}, {});
    EXPECT_EQ(again.status, 0) << again.err;

    fs::create_directories(root / "mine");
    write_file(root / "mine" / "notes.txt", "keep me");
    const ProgramRun refused = run_program(tool, {(root / "mine").string()}, {});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("holds notes.txt, which is not a file of the demo folder; nothing written"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(read_file(root / "mine" / "notes.txt"), "keep me");
    EXPECT_FALSE(fs::exists(root / "mine" / "toc.bin"));
    const ProgramRun usage = run_program(tool, {}, {});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("usage: quelm-demo-folder <folder>"), std::string::npos) << usage.err;
}

}  // namespace
}  // namespace qz::engine
