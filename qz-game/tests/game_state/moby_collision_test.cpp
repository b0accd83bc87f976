/*
 * Checks the parts of the moby collision query one by one: the cache of posed points, the lookup
 * of grid cells, the filters that choose faces and primitives, and the map of collision data by
 * class. The cache tests use a fake source that counts its poses, so a hit can be told from a
 * miss. The other tests call the functions directly on small inputs, and the last one follows
 * class data from a written core through the loader into the game state.
 */
#include "qz-game/src/collision_query/mobys/moby_collision.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-game/src/collision_query/level_cells.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"

namespace qz::game {
namespace {

using test::f32;
using test::vec;

// The coordinates hold the slot and the point's number, so a list that mixes the points of two
// mobys shows where each came from.
Ps2Vec mark(int slot, int i) { return vec(static_cast<float>(slot), static_cast<float>(i), 1); }

std::vector<Ps2Vec> marked_pose(int slot, int n) {
    std::vector<Ps2Vec> p;
    for (int i = 0; i < n; ++i) p.push_back(mark(slot, i));
    return p;
}

struct CacheScene {
    test::FakeMobySource source;
    PoseCache cache;
    std::vector<std::vector<uint16_t>> grid = std::vector<std::vector<uint16_t>>(4096);
    // Built from the members above it, so it has to stay below them: members are initialised in
    // the order of their declaration.
    MobyCollisionContext ctx{source, grid, nullptr, cache};

    explicit CacheScene(int mobys) {
        for (int s = 0; s < mobys; ++s) {
            // The stamp has the slot in its high half and 1 in its low half, so slot 3 gets
            // 0x30001. No two slots share a stamp, and none is 0, which would match the unused
            // entries of a new cache.
            source.views.push_back(test::moby_view(1, vec(10, 10, 10), 1, 1, static_cast<uint32_t>(s) << 16 | 1));
            source.poses.push_back(marked_pose(s, 200));
        }
    }
    // Passes the stamp that the view holds at the moment of the call, so a test can change it
    // there first.
    std::vector<Ps2Vec> fetch(int slot, uint32_t n) {
        return moby_pose_cached(ctx, static_cast<uint64_t>(slot), source.views[slot].pose_stamp, n);
    }
};

TEST(PoseCache, StartsWithEightZeroEntries) {
    const GameState state = game_state_new();
    ASSERT_NE(state.pose_cache, nullptr);
    const PoseCache& c = *state.pose_cache;
    for (const auto& e : c.entries) EXPECT_EQ(e, std::vector<Ps2Vec>(128));
    EXPECT_EQ(c.keys, (std::array<uint32_t, 8>{}));
    EXPECT_EQ(c.next, 0u);
}

TEST(PoseCache, MissesHitsAndWhatAHitReturns) {
    CacheScene s(10);
    // 200 points on a miss; a later hit returns only the 128 kept.
    EXPECT_EQ(s.fetch(0, 200), marked_pose(0, 200));
    EXPECT_EQ(s.fetch(0, 200), marked_pose(0, 128));
    EXPECT_EQ(s.source.pose_fetches, 1u);
    // The key is the stamp alone: asked for with another count, the same points.
    EXPECT_EQ(s.fetch(0, 40), marked_pose(0, 128));
    EXPECT_EQ(s.source.pose_fetches, 1u);

    // 40 joints: a 128-point list, zeros beyond the 40 at first.
    std::vector<Ps2Vec> forty = marked_pose(1, 40);
    forty.resize(128);
    // A miss for 40 points writes the first 40 of the entry but returns all 128.
    EXPECT_EQ(s.fetch(1, 40), forty);
    // Fill the other six entries; the ninth distinct moby replaces entry 0 and
    // then holds the stale points 40 to 127 of moby 0.
    for (int slot = 2; slot <= 7; ++slot) s.fetch(slot, 128);
    // The eight misses so far filled entries 0 to 7, and the next index has wrapped.
    EXPECT_EQ(s.cache.next, 0u);
    std::vector<Ps2Vec> stale = marked_pose(0, 128);
    // The temporary list lives until the end of this statement, so its iterator is valid for the
    // whole copy.
    std::copy_n(marked_pose(8, 40).begin(), 40, stale.begin());
    EXPECT_EQ(s.fetch(8, 40), stale);
    EXPECT_EQ(s.cache.keys[0], s.source.views[8].pose_stamp);
    EXPECT_EQ(s.cache.next, 1u);
    EXPECT_EQ(s.source.pose_fetches, 9u);
    // Moby 0 was evicted: asking again is a miss.
    s.fetch(0, 200);
    EXPECT_EQ(s.source.pose_fetches, 10u);
    // Entries are replaced in turn, so moby 0 now goes into entry 1 and pushes out moby 1.
    EXPECT_EQ(s.cache.keys[1], s.source.views[0].pose_stamp);
}

// Keys start at 0, so stamp 0 matches an entry that was never posed. The caller gets 128 zero
// points, though it asked for 20, and the source is not called.
TEST(PoseCache, StampZeroHitsTheZeroEntry) {
    CacheScene s(1);
    s.source.views[0].pose_stamp = 0;
    EXPECT_EQ(s.fetch(0, 20), std::vector<Ps2Vec>(128));
    EXPECT_EQ(s.source.pose_fetches, 0u);
}

// The source checks the cache's mutex is held while it poses.
TEST(PoseCache, MutexIsHeldThroughAMiss) {
    test::FakeMobySource source;
    source.views.push_back(test::moby_view(1, vec(10, 10, 10), 1, 1, 5));
    PoseCache cache;
    bool locked_during_pose = false;
    source.on_pose = [&cache, &locked_during_pose](uint64_t, uint32_t) {
        locked_during_pose = !cache.mutex.try_lock();
        if (!locked_during_pose) cache.mutex.unlock();
    };
    const MobyCollisionContext ctx{source, {}, nullptr, cache};
    moby_pose_cached(ctx, 0, 5, 10);
    EXPECT_TRUE(locked_during_pose);
    EXPECT_EQ(source.pose_fetches, 1u);
    // The lock must be free once the call has returned. Taking it here succeeds, so it is released
    // again before the mutex is destroyed.
    EXPECT_TRUE(cache.mutex.try_lock());
    cache.mutex.unlock();
}

TEST(GridCellPairs, CornersAndRanges) {
    struct Case {
        const char* what;
        float lo_x, hi_x;
        uint32_t lo_column, hi_column;
        size_t cells;
    };
    // The expected columns fit a coordinate cut to an integer, taken as unsigned and divided by
    // 16: -0.5 gives 0, while -1 gives 0xFFFFFFFF and then 268435455. That lower column is above
    // the upper one, so no cell is visited.
    const Case cases[] = {
        {"-0.5 truncates to column 0", -0.5f, 20, 0, 1, 2},
        {"-1.0 is a huge column: an empty range", -1.0f, 20, 268435455, 1, 0},
        {"one cell", 17, 31.9f, 1, 1, 1},
    };
    for (const Case& c : cases) {
        const GridCellPair lo = cell_pair_world_min(vec(c.lo_x, 5, 0));
        const GridCellPair hi = cell_pair_world_max(vec(c.hi_x, 5, 0));
        EXPECT_EQ(lo.column, c.lo_column) << c.what;
        EXPECT_EQ(hi.column, c.hi_column) << c.what;
        std::vector<std::vector<uint16_t>> grid(4096);
        // Each cell lists just its own index, so the number of slots seen equals the number of
        // cells visited.
        for (uint16_t i = 0; i < 4096; ++i) grid[i].push_back(i);
        std::vector<uint16_t> seen;
        for_each_grid_slot(grid, lo, hi, [&](uint16_t slot) { seen.push_back(slot); });
        EXPECT_EQ(seen.size(), c.cells) << c.what;
    }
    // Query units: cells of 16 world units are 16384 query units; rows of 64.
    EXPECT_EQ(cell_pair_scaled_min(vec(16384, 3 * 16384 + 1, 0)), (GridCellPair{1, 3}));
    std::vector<std::vector<uint16_t>> grid(4096);
    // A cell's entry is row * 64 + column, so column 1 of row 3 is entry 193.
    grid[3 * 64 + 1] = {7, 9};
    EXPECT_EQ(std::vector<uint16_t>(grid_cell_slots(grid, 1, 3).begin(), grid_cell_slots(grid, 1, 3).end()),
              (std::vector<uint16_t>{7, 9}));
    // Past the grid's end: an empty cell, also when the entry wraps in 32 bits.
    EXPECT_TRUE(grid_cell_slots(grid, 0, 64).empty());
    // 0x04000000 * 64 is 2 to the power 32, which wraps to 0, so the entry comes out as 5.
    EXPECT_TRUE(grid_cell_slots(grid, 5, 0x04000000u).size() == grid[5].size());
}

TEST(MobyFaceFilter, FiltersAndOutcodes) {
    // Four faces over five vertices; a box around the first three.
    const std::vector<std::array<int16_t, 3>> verts = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {500, 500, 0}, {600, 500, 0}};
    // Unit axes and a scale of 1 leave the vertices where they are, so the outcodes can be worked
    // out from the list above.
    const Ps2Mat3 m = scale_point_iter({vec(1, 0, 0), vec(0, 1, 0), vec(0, 0, 1)}, f32(1));
    const auto pts = collision_points_collect(verts, m, vec(-10, -10, -10), vec(200, 200, 10));
    EXPECT_EQ(pts[3].outcode, outcode::kXAbove | outcode::kYAbove);
    EXPECT_EQ(pts[0].outcode, 0u);
    // The low five bits of a surface byte are its id, so 0x63 and 0x83 both have id 3. The corners
    // of the third face all lie beyond the same side of the box, so it is dropped whatever the
    // flags are.
    const std::vector<MobyCollisionFace> faces = {
        {0, 1, 2, 0x63},   // surface id 3 with bits 5 and 6
        {0, 1, 2, 0x04},
        {3, 4, 3, 0x04},   // wholly beyond the box's x maximum
        {0, 1, 2, 0x83},   // id 3 and the marker bit
    };
    struct Case {
        uint32_t flags;
        std::vector<uint8_t> surfaces;
    };
    // Flag 0x20 drops the faces whose id stands in bits 8 and up, and flag 0x80 those with the
    // marker bit. With id 3 both 0x63 and 0x83 go, so the upper bits of the surface byte do not
    // count in that comparison.
    const Case cases[] = {
        {0, {0x63, 0x04, 0x83}},
        {0x20 | 3u << 8, {0x04}},
        {0x80, {0x63, 0x04}},
        {0x20 | 4u << 8, {0x63, 0x83}},
    };
    for (const Case& c : cases) {
        // Each call moves the cursor on past the face it returns, so every case needs its own
        // cursor at 0.
        MobyFaceCursor cursor{faces, 0};
        std::vector<uint8_t> got;
        while (auto f = moby_face_filter(cursor, pts, c.flags)) got.push_back(f->surface);
        EXPECT_EQ(got, c.surfaces) << std::hex << c.flags;
    }
}

TEST(CollisionPrimitives, ChoiceByEndBitMaskAndSet) {
    test::ClassCollisionSpec spec;
    // Every third sphere, beginning with 0, is in the first set only; the others are in both.
    for (int j = 0; j < 36; ++j) spec.primitives.push_back(test::fixed_sphere({}, 1, j % 3 == 0 ? 1 : 3));
    const ClassCollision cls = test::read_class_collision(spec);
    EXPECT_EQ(collision_primitive_count(cls), 36u);
    // Every mask bit set: only primitives 32 and up remain.
    std::vector<size_t> chosen;
    // The mask has one bit for each of the first 32 primitives. Those from 32 on have no bit and
    // cannot be masked out.
    for (size_t j = 0; j < 36; ++j)
        if (collision_primitive_chosen(j, cls.primitives[j], 0xFFFFFFFFu, 0)) chosen.push_back(j);
    EXPECT_EQ(chosen, (std::vector<size_t>{32, 34, 35}));  // 33 is in the first set only
    // Flag 0x4 asks for the first set; without it the second is used. That alone is why primitive
    // 33 passes here and failed above.
    EXPECT_TRUE(collision_primitive_chosen(33, cls.primitives[33], 0xFFFFFFFFu, 0x4));
    EXPECT_FALSE(collision_primitive_chosen(3, cls.primitives[3], 0, 0));
    EXPECT_TRUE(collision_primitive_chosen(3, cls.primitives[3], 0, 0x4));
    // The mask bit wins over the set: primitive 4 is in both sets and is still left out.
    EXPECT_FALSE(collision_primitive_chosen(4, cls.primitives[4], 1u << 4, 0x4));

    // The list ends at the first end bit.
    ClassCollision cut = cls;
    cut.primitives[5].bytes[3] |= 0x80;
    // The primitive that carries the end bit still counts, so an end at index 5 gives 6.
    EXPECT_EQ(collision_primitive_count(cut), 6u);
}

// Only class ids that fit 16 bits enter the map, 0 and 0xFFFF among them.
TEST(ClassCollisionMap, ClassIdsOutsideSixteenBitsAreLeftOut) {
    std::vector<formats::LevelMobyCollision> classes(5);
    // Cut to 16 bits, -1 would become 0xFFFF and 0x10000 would become 0, and both would clash with
    // real classes. The range has to be checked on the full value.
    const int32_t ids[5] = {-1, 0, 0xFFFF, 0x10000, 77};
    for (size_t i = 0; i < 5; ++i) {
        classes[i].class_id = ids[i];
        // This word becomes pose_count_a, so the number tells which input an entry came from: 11
        // is the class at index 1.
        classes[i].collision.word0 = static_cast<uint16_t>(10 + i);
    }
    const auto map = build_class_collision_map(classes);
    ASSERT_EQ(map->size(), 3u);
    EXPECT_EQ(map->at(0).pose_count_a, 11);
    EXPECT_EQ(map->at(0xFFFF).pose_count_a, 12);
    EXPECT_EQ(map->at(77).pose_count_a, 14);
}

TEST(ClassCollisionMap, BuiltFromTheLevelsClasses) {
    test::ClassCollisionSpec a;
    a.pose_count_a = 7;
    a.pose_count_b = 3;
    a.primitives = {test::joint_sphere(2, {1, 2, 3}, 50), test::vertical_cylinder({0, 0, 0}, 80, 40)};
    a.vertices = {{1, -2, 3}, {4, 5, -6}, {7, 8, 9}};
    a.faces = {{0, 1, 2, 0x85}};
    test::ClassCollisionSpec b;
    b.primitives = {test::fixed_sphere({0, 0, 10}, 20)};

    formats::testing::CoreWriter core;
    core.add_moby_class(300, test::class_block_with_collision(a));
    core.add_moby_class(301, std::vector<uint8_t>(96));  // no collision
    core.add_moby_class(302, test::class_block_with_collision(b));
    auto header = formats::read_core_header(core.index(), core.data().size());
    ASSERT_TRUE(header.ok()) << header.error().message();
    auto classes = formats::load_moby_collisions(*header, core.data());
    ASSERT_TRUE(classes.ok()) << classes.error().message();
    // Installed at level start as the game state's shared map.
    GameState state = game_state_new();
    EXPECT_TRUE(state.class_collisions->empty());
    // A second owner of the old map. If it is the only one left after the install, the state has
    // taken a new map and not changed the old one, so whoever still holds the old map keeps its
    // contents.
    const auto previous = state.class_collisions;
    install_class_collisions(state, *classes);
    EXPECT_EQ(previous.use_count(), 1);
    const auto map = state.class_collisions;
    ASSERT_EQ(map->size(), 2u);
    const ClassCollision& c = map->at(300);
    EXPECT_EQ(c.pose_count_a, 7);
    EXPECT_EQ(c.pose_count_b, 3);
    EXPECT_EQ(c.vertices, a.vertices);
    EXPECT_EQ(c.faces, (std::vector<MobyCollisionFace>{{0, 1, 2, 0x85}}));
    ASSERT_EQ(c.primitives.size(), 2u);
    EXPECT_EQ(c.primitives[0].kind(), 2);
    // The joint number given to joint_sphere sits at byte 4, and its last argument, 50, at byte
    // 12.
    EXPECT_EQ(c.primitives[0].word(4), 2u);
    EXPECT_EQ(c.primitives[0].f32(12), f32(50));
    EXPECT_FALSE(c.primitives[0].ends_list());
    EXPECT_TRUE(c.primitives[1].ends_list());
    EXPECT_EQ(c.primitives[1].f32(4), f32(80));
    EXPECT_EQ(map->at(302).primitives[0].f32(24), f32(10));
    // A class without collision data has to be absent from the map, not present with empty lists.
    EXPECT_EQ(map->count(301), 0u);
}

}  // namespace
}  // namespace qz::game
