// The level-18 junction switch: the set-up's pairing (0.49 apart pairs, 0.5
// does not, a radius of 0 or a path without points takes no part, at most
// four junctions), the slots it leaves naming no path, the zeroed radii and
// their recorded changes (eight at most a tick), the markers at their
// cuboids, the switch by the nearer start (a tie to B), the junction the
// hero grinds on kept, the rail-catch request, the copy-on-write paths and a
// headless run, pinned.
#include "qz-game/src/moby_update/classes/units/zideva2/rails.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace vrlt_p = vuduza_rails_pvar;
namespace vrlt_s = vuduza_rails_state;
namespace vrlt_h = creature_host;

constexpr uint64_t kVrltSwitch = 1;
// Index of the junction switch's update in the unit routine table.
constexpr uint16_t kVrltRow = 228;

// A path of the points with its sphere (centre at the first point, radius r).
formats::GrindPath vrlt_path(std::vector<vrlt_h::V3> points, float r) {
    formats::GrindPath p;
    for (const vrlt_h::V3& q : points) p.points.push_back(vrlt_h::point(q[0], q[1], q[2], 0));
    // A path without points has no first point to take a centre from, so its header gets the
    // radius alone.
    if (!points.empty()) {
        for (size_t k = 0; k < 3; ++k) p.header[k] = Ps2Float::from_host(points[0][k]).bits;
    }
    p.header[3] = Ps2Float::from_host(r).bits;
    return p;
}

// Installs the given paths and two known cuboids in a copy of the level record. The switch starts
// with an 8-byte block, shorter than it needs, so each test that keeps it also relies on the
// update growing it.
struct VrltRig : test::UnitArena {
    // The level's paths; the engine side keeps its own hold of the shapes.
    explicit VrltRig(std::vector<formats::GrindPath> paths) : UnitArena(6) {
        game().current_level = 18;
        auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
        shapes->grind_paths = std::move(paths);
        first_cuboid = int32_t(shapes->cuboids.size());
        shapes->cuboids.push_back(test::cuboid_at(120, 130, 9));
        shapes->cuboids.push_back(test::cuboid_at(90, 95, 12));
        record->shapes = shapes;
        // A second owner of the same shapes. A write made in place would show up here, which is
        // how the copy-on-write test tells the two apart.
        engine_side = shapes;
        game().shared_level_record = record;
        MobyRecord& m = moby(kVrltSwitch);
        m.class_id = kVuduzaRailsClass;
        m.state = vrlt_s::kSetup;
        m.pvars.assign(8, 0);
        hero_at(100, 100, 8);
    }
    formats::SharedLevelShapes engine_side;
    int32_t first_cuboid = 0;
    void tick() {
        ++ctx.frame;
        vuduza_rails_update(ctx, kVrltSwitch);
    }
    int32_t i(uint64_t at) { return vrlt_h::pvar_i32(ctx.table, kVrltSwitch, at); }
    void set_i(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kVrltSwitch, at, static_cast<uint32_t>(v)); }
    // Junction slots are 8 bytes apart. A is the path that starts at the junction and B the one
    // that ends there; -1 in both marks an empty slot.
    int32_t a(uint32_t k) { return i(vrlt_p::kPathA + 8 * k); }
    int32_t b(uint32_t k) { return i(vrlt_p::kPathB + 8 * k); }
    // Reads the radius from the record the game holds now, which after a write is no longer the
    // one the rig installed.
    float radius(size_t p) {
        return Ps2Float::from_bits(game().shared_level_record->shapes->grind_paths.at(p).header[3]).to_host();
    }
    // The tick's recorded changes, in slot order.
    std::vector<SnapshotPathChange> changes() {
        std::vector<SnapshotPathChange> out;
        const auto& cache = game().hero_snapshot_cache;
        // The cache is tagged with its frame. Changes from an earlier tick are dropped here, so a
        // tick that writes nothing yields an empty list.
        if (!cache || cache->first != ctx.frame) return out;
        for (const SnapshotPathChange& c : cache->second.path_changes)
            if (c.used != 0) out.push_back(c);
        return out;
    }
    // Puts the hero on the given path with state kind 15, or off the rails with kind 0 and no
    // path.
    void grind(std::optional<uint64_t> path) {
        ctx.hero.state_kind = path ? 15 : 0;
        ctx.hero.grind_path = path;
    }
};

// A junction: path `into` ends at (x, y, 8) and path `out` starts `gap` along
// x from there.
void vrlt_junction(std::vector<formats::GrindPath>& paths, float x, float y, float gap, float r_into, float r_out) {
    // The ending path is pushed first, so junction n has path 2n as B and path 2n + 1 as A. The
    // second path bends away by 5 in y, which keeps its far end clear of the other starts.
    paths.push_back(vrlt_path({{x - 10, y, 8}, {x, y, 8}}, r_into));
    paths.push_back(vrlt_path({{x + gap, y, 8}, {x + gap + 10, y + 5, 8}}, r_out));
}

// ---- Set-up --------------------------------------------------------------------

TEST(VuduzaRails, PairsAStartOnAnEndCloserThanHalfAUnit) {
    struct Case {
        const char* what;
        float gap, r_into, r_out;
        bool pairs;
    };
    // The distance test is strict: 0.49 pairs and 0.5 does not. The radii 6 and 7 differ so that a
    // mix-up of A and B would show.
    const Case cases[] = {
        {"0.49 apart", 0.49f, 6, 7, true},
        {"0.5 apart", 0.5f, 6, 7, false},
        {"touching", 0.0f, 6, 7, true},
        {"the ending path has radius 0", 0.1f, 0, 7, false},
        {"the starting path has radius 0", 0.1f, 6, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<formats::GrindPath> paths;
        vrlt_junction(paths, 100, 100, c.gap, c.r_into, c.r_out);
        VrltRig r(paths);
        r.tick();
        EXPECT_EQ(r.moby(kVrltSwitch).state, vrlt_s::kRunning) << c.what;
        EXPECT_EQ(r.moby(kVrltSwitch).activation_distance, 255) << c.what;
        EXPECT_EQ(r.moby(kVrltSwitch).pvars.size(), vrlt_p::kBlock) << c.what;
        if (c.pairs) {
            EXPECT_EQ(r.a(0), 1) << c.what << ": A starts at the junction";
            EXPECT_EQ(r.b(0), 0) << c.what << ": B ends there";
            // The radii are saved in the block before the paths' own are set to 0. The running
            // ticks need them to give a path its catch back.
            EXPECT_EQ(vrlt_h::pvar_f32(r.ctx.table, kVrltSwitch, vrlt_p::kRadiusA), c.r_out) << c.what;
            EXPECT_EQ(vrlt_h::pvar_f32(r.ctx.table, kVrltSwitch, vrlt_p::kRadiusB), c.r_into) << c.what;
            EXPECT_EQ(r.radius(0), 0.0f) << c.what;
            EXPECT_EQ(r.radius(1), 0.0f) << c.what;
            ASSERT_EQ(r.changes().size(), 2u) << c.what;
            // The set-up records the changes in path order, B's path 0 before A's path 1. The
            // running ticks write A first.
            EXPECT_EQ(r.changes()[0].path, 0) << c.what;
            EXPECT_EQ(r.changes()[1].path, 1) << c.what;
        } else {
            EXPECT_EQ(r.a(0), -1) << c.what;
            EXPECT_EQ(r.b(0), -1) << c.what;
            EXPECT_EQ(r.radius(0), c.r_into) << c.what;
            EXPECT_EQ(r.radius(1), c.r_out) << c.what;
            EXPECT_TRUE(r.changes().empty()) << c.what;
        }
        for (uint32_t k = 1; k < 4; ++k) {
            EXPECT_EQ(r.a(k), -1) << c.what << " slot " << k;
            EXPECT_EQ(r.b(k), -1) << c.what << " slot " << k;
        }
    }
}

// The empty path takes index 0, so the junction's paths move up to 1 and 2. It must also keep its
// radius of 5, since only paired paths are zeroed.
TEST(VuduzaRails, APathWithoutPointsTakesNoPart) {
    std::vector<formats::GrindPath> paths;
    paths.push_back(vrlt_path({}, 5));
    vrlt_junction(paths, 100, 100, 0.1f, 6, 7);
    VrltRig r(paths);
    r.tick();
    EXPECT_EQ(r.a(0), 2);
    EXPECT_EQ(r.b(0), 1);
    EXPECT_EQ(r.radius(0), 5.0f);
}

// Five junctions: four slots; every paired path's radius still goes to 0,
// ten writes of which the first eight are recorded.
TEST(VuduzaRails, FindsAtMostFourJunctionsAndRecordsEightChanges) {
    std::vector<formats::GrindPath> paths;
    // The starts lie 10 apart in y, so each pairs with its own partner and the five junctions are
    // found in path order.
    for (int n = 0; n < 5; ++n) vrlt_junction(paths, 100, 90.0f + 10.0f * float(n), 0.2f, 4, 5);
    VrltRig r(paths);
    r.tick();
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(r.a(k), int32_t(2 * k + 1)) << k;
        EXPECT_EQ(r.b(k), int32_t(2 * k)) << k;
    }
    for (size_t p = 0; p < 10; ++p) EXPECT_EQ(r.radius(p), 0.0f) << p;
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(vrlt_h::pvar_f32(r.ctx.table, kVrltSwitch, vrlt_p::kRadiusA + 8 * k), 5.0f) << k;
        EXPECT_EQ(vrlt_h::pvar_f32(r.ctx.table, kVrltSwitch, vrlt_p::kRadiusB + 8 * k), 4.0f) << k;
    }
    // The marker word was 0 from the start, and must still be 0 to show that the fifth pair wrote
    // nothing there.
    EXPECT_EQ(r.i(vrlt_p::kFirstMarker), 0) << "the fifth junction writes no slot";
    const auto c = r.changes();
    ASSERT_EQ(c.size(), 8u);
    for (size_t n = 0; n < 8; ++n) {
        EXPECT_EQ(c[n].path, n);
        EXPECT_EQ(c[n].radius.to_host(), 0.0f);
    }
}

// The slots the set-up does not fill name no path, whatever the block held:
// the rail at path 0 keeps its catch, and the tick writes only the junction.
TEST(VuduzaRails, SlotsWithoutAJunctionSwitchNothing) {
    std::vector<formats::GrindPath> paths;
    paths.push_back(vrlt_path({{140, 140, 8}, {150, 150, 8}}, 9));
    vrlt_junction(paths, 100, 100, 0.1f, 6, 7);
    VrltRig r(paths);
    r.moby(kVrltSwitch).pvars.assign(vrlt_p::kBlock, 0);
    // Offset 24 is slot 3, and the left-over values name the same two paths as the real junction.
    // Kept, they would write that pair a second time each tick.
    r.set_i(vrlt_p::kPathA + 24, 2);  // left over in the level data
    r.set_i(vrlt_p::kPathB + 24, 1);
    r.tick();
    EXPECT_EQ(r.a(0), 2);
    EXPECT_EQ(r.b(0), 1);
    // The empty value has to be -1, because 0 is a real path: a slot left at 0 would make the
    // switch write to the unpaired rail.
    for (uint32_t k = 1; k < 4; ++k) {
        EXPECT_EQ(r.a(k), -1) << k;
        EXPECT_EQ(r.b(k), -1) << k;
    }
    for (int n = 0; n < 5; ++n) {
        r.tick();
        EXPECT_EQ(r.radius(0), 9.0f) << "the unpaired rail keeps its catch";
        EXPECT_EQ(r.changes().size(), 2u) << "one junction, two writes";
    }
}

// Cuboid 0 is a valid place for a marker, and a negative index is the one that means none. The
// assertion makes sure that index 0 is a cuboid of the arena and not one the rig added.
TEST(VuduzaRails, TheLevelsFirstCuboidTakesAMarker) {
    VrltRig r(std::vector<formats::GrindPath>{});
    ASSERT_GT(r.first_cuboid, 0) << "the arena's own cuboids come first";
    r.moby(kVrltSwitch).pvars.assign(vrlt_p::kBlock, 0);
    r.set_i(vrlt_p::kFirstMarker, 0);
    r.set_i(vrlt_p::kSecondMarker, -1);
    r.tick();
    size_t markers = 0;
    // Rows in state 253 and above are left out, so a marker already removed does not count.
    for (uint64_t s = 0; s < r.ctx.table.size(); ++s)
        markers += r.ctx.table[s].class_id == kVuduzaRailsMarkerClass && r.ctx.table[s].state < 253;
    EXPECT_EQ(markers, 1u);
}

TEST(VuduzaRails, WithoutJunctionsItSwitchesNothing) {
    VrltRig r({vrlt_path({{140, 140, 8}, {150, 150, 8}}, 9)});
    r.moby(kVrltSwitch).pvars.assign(vrlt_p::kBlock, 0);
    for (int n = 0; n < 4; ++n) {
        r.tick();
        EXPECT_EQ(r.radius(0), 9.0f) << n;
        EXPECT_TRUE(r.changes().empty()) << n;
    }
}

TEST(VuduzaRails, PlacesItsMarkersAtTheirCuboids) {
    struct Case {
        const char* what;
        // The rig adds two cuboids, so an offset of 5 points past the end of the list. That must
        // skip the one marker without stopping the other.
        int32_t first, second;  // past the rig's first cuboid (-1: none, 5: missing)
        size_t spawned;
    };
    for (const Case& c : {Case{"both", 0, 1, 2}, Case{"none", -1, -1, 0}, Case{"the first missing", 5, 1, 1},
                          Case{"the second only", -1, 0, 1}}) {
        VrltRig r(std::vector<formats::GrindPath>{});
        r.moby(kVrltSwitch).pvars.assign(vrlt_p::kBlock, 0);
        r.set_i(vrlt_p::kFirstMarker, c.first < 0 ? -1 : r.first_cuboid + c.first);
        r.set_i(vrlt_p::kSecondMarker, c.second < 0 ? -1 : r.first_cuboid + c.second);
        r.tick();
        std::vector<uint64_t> markers;
        for (uint64_t s = 0; s < r.ctx.table.size(); ++s)
            if (r.ctx.table[s].class_id == kVuduzaRailsMarkerClass && r.ctx.table[s].state < 253) markers.push_back(s);
        ASSERT_EQ(markers.size(), c.spawned) << c.what;
        for (uint64_t s : markers) {
            const MobyRecord& m = r.ctx.table[s];
            EXPECT_EQ(m.activation_distance, 64) << c.what;
            EXPECT_EQ(m.state, 0) << c.what;
            EXPECT_EQ(m.kept_in_grid, 0) << c.what;
            // Both bits of 0x41 have to be set; other flags may be set as well.
            EXPECT_EQ(m.flags & 0x41, 0x41) << c.what;
            // The marker's word at offset 12 holds its own row + 1.
            EXPECT_EQ(vrlt_h::pvar_i32(r.ctx.table, s, 12), int32_t(s + 1)) << c.what;
            EXPECT_EQ(m.rotation, Ps2Vec{}) << c.what;
        }
        // Markers are collected in row order, so the first belongs to the first cuboid at x = 120
        // and the second to the one at y = 95.
        if (c.spawned == 2) {
            EXPECT_EQ(vrlt_h::vec(r.ctx.table[markers[0]].position)[0], 120.0f);
            EXPECT_EQ(vrlt_h::vec(r.ctx.table[markers[1]].position)[1], 95.0f);
        }
    }
}

// ---- Running ---------------------------------------------------------------------

TEST(VuduzaRails, GivesTheCatchToThePathWhoseStartIsNearerTheHero) {
    struct Case {
        const char* what;
        float hx, hy;
        std::optional<uint64_t> grinding;
        float ra, rb;  // path A's (1) and path B's (0) radii after the tick
    };
    // A starts at (100.25, 100), B at (90, 100).
    const Case cases[] = {
        {"nearer A", 104, 100, std::nullopt, 7, 0},
        {"nearer B", 91, 103, std::nullopt, 0, 6},
        {"equally far: B", 95.125f, 100, std::nullopt, 0, 6},
        {"just nearer A", 95.25f, 100, std::nullopt, 7, 0},
        {"nearer A, grinding on A: kept", 104, 100, 1, 0, 0},
        {"nearer A, grinding on B: kept", 104, 100, 0, 0, 0},
        {"nearer A, grinding elsewhere", 104, 100, 7, 7, 0},
    };
    for (const Case& c : cases) {
        std::vector<formats::GrindPath> paths;
        vrlt_junction(paths, 100, 100, 0.25f, 6, 7);
        VrltRig r(paths);
        // This tick pairs the paths and zeroes both radii. The tick after the hero is placed makes
        // the choice being tested.
        r.tick();
        r.hero_at(c.hx, c.hy, 30);  // the height does not count
        r.grind(c.grinding);
        r.tick();
        EXPECT_EQ(r.radius(1), c.ra) << c.what;
        EXPECT_EQ(r.radius(0), c.rb) << c.what;
        const auto ch = r.changes();
        if (c.ra == 0 && c.rb == 0) {
            EXPECT_TRUE(ch.empty()) << c.what;
        } else {
            ASSERT_EQ(ch.size(), 2u) << c.what;
            EXPECT_EQ(ch[0].path, 1) << c.what << ": A first";
            EXPECT_EQ(ch[0].radius.to_host(), c.ra) << c.what;
            EXPECT_EQ(ch[1].path, 0) << c.what;
            EXPECT_EQ(ch[1].radius.to_host(), c.rb) << c.what;
        }
        const auto& cache = r.game().hero_snapshot_cache;
        ASSERT_TRUE(cache.has_value());
        // The request is made in every case, including those where the junction is kept and no
        // radius is written.
        EXPECT_EQ(cache->second.rail_catch_request, (SnapshotShortRequest{1, 5})) << c.what;
    }
}

// Four junctions with two writes each come to exactly the eight changes a tick can record. The
// count must hold on each tick, so a junction is written again even when its choice has not
// changed.
TEST(VuduzaRails, FourJunctionsFillTheEightSlotsEveryTick) {
    std::vector<formats::GrindPath> paths;
    for (int n = 0; n < 4; ++n) vrlt_junction(paths, 100, 90.0f + 10.0f * float(n), 0.2f, 4, 5);
    VrltRig r(paths);
    r.tick();
    for (int n = 0; n < 3; ++n) {
        r.hero_at(100.0f + 5.0f * float(n), 95, 8);
        r.tick();
        EXPECT_EQ(r.changes().size(), 8u) << n;
    }
}

TEST(VuduzaRails, WritesItsOwnCopyOfThePathsAndSkipsPathsOutsideTheList) {
    std::vector<formats::GrindPath> paths;
    vrlt_junction(paths, 100, 100, 0.2f, 6, 7);
    VrltRig r(paths);
    // This extra hold means the record itself is shared, so the update has to copy the record and
    // the shapes.
    const std::shared_ptr<const SharedLevelRecord> held = r.game().shared_level_record;
    r.tick();
    EXPECT_EQ(held->shapes.get(), r.engine_side.get()) << "a record held elsewhere is copied, not changed";
    EXPECT_EQ(Ps2Float::from_bits(r.engine_side->grind_paths[0].header[3]).to_host(), 6.0f)
        << "the engine side's paths are left as they were";
    EXPECT_NE(r.game().shared_level_record->shapes.get(), r.engine_side.get());
    // Here the record has one owner but its shapes have two. Checking the record's ownership alone
    // would not be enough to protect the engine side's radius of 7.
    VrltRig q(paths);  // the record held only by the game state, its shapes also by the engine side
    q.tick();
    EXPECT_EQ(Ps2Float::from_bits(q.engine_side->grind_paths[1].header[3]).to_host(), 7.0f);
    EXPECT_EQ(q.radius(1), 0.0f);
    const size_t before = r.changes().size();
    // The list has paths 0 and 1, so 2 is the first index past its end, and -1 is what an empty
    // slot holds. Both calls must return without recording a change.
    vuduza_rails_write_radius(r.ctx, 2, Ps2Float::from_host(3.0f));
    vuduza_rails_write_radius(r.ctx, -1, Ps2Float::from_host(3.0f));
    EXPECT_EQ(r.changes().size(), before);
}

TEST(VuduzaRails, OtherStatesDoNothingAndTheRowRunsTheUpdate) {
    std::vector<formats::GrindPath> paths;
    vrlt_junction(paths, 100, 100, 0.2f, 6, 7);
    VrltRig r(paths);
    // State 2 lies beyond running. The block is still grown, but no radius changes and no snapshot
    // cache appears, so the rail-catch request is not made either.
    r.moby(kVrltSwitch).state = 2;
    r.tick();
    EXPECT_EQ(r.radius(0), 6.0f);
    EXPECT_FALSE(r.game().hero_snapshot_cache.has_value());
    EXPECT_EQ(r.moby(kVrltSwitch).pvars.size(), vrlt_p::kBlock) << "grown in every state";
    VrltRig q(paths);
    unit_routines()[kVrltRow](q.ctx, kVrltSwitch);
    EXPECT_EQ(q.moby(kVrltSwitch).state, vrlt_s::kRunning);
}

// ---- Headless ----------------------------------------------------------------------

struct VrltRun {
    VrltRig r{[] {
        std::vector<formats::GrindPath> paths;
        vrlt_junction(paths, 100, 100, 0.2f, 6, 7);
        vrlt_junction(paths, 120, 110, 0.3f, 5, 8);
        paths.push_back(vrlt_path({{140, 140, 8}, {150, 150, 8}}, 9));
        return paths;
    }()};
    void tick(uint64_t t) {
        const float s = float(t);
        // Both starts of a junction share one y, so x alone decides. The sweep from 85 to 125
        // crosses both midpoints, 95.1 and 115.15, and so makes each junction change over.
        r.hero_at(105.0f + 20.0f * std::sin(0.021f * s), 105.0f + 8.0f * std::cos(0.017f * s), 8);
        // For the first 30 of each 120 ticks the hero grinds, in turn on path 1 and path 2. That
        // holds one junction while the other goes on following him.
        r.grind(t % 120 < 30 ? std::optional<uint64_t>(t % 240 < 120 ? 1 : 2) : std::nullopt);
        ++r.ctx.frame;
        unit_routines()[kVrltRow](r.ctx, kVrltSwitch);
    }
};

// Covers the switch's block, each path's current radius, the changes recorded this tick and the
// seed. The hero's position is left out because it is the script's input and would make the
// digests differ by itself.
void vrlt_digest(Digest& d, const std::unique_ptr<VrltRun>& run) {
    VrltRig& r = run->r;
    d.add(r.moby(kVrltSwitch).state, r.moby(kVrltSwitch).pvars);
    for (const formats::GrindPath& p : r.game().shared_level_record->shapes->grind_paths) d.add(p.header[3]);
    for (const SnapshotPathChange& c : r.changes()) d.add(c.path, c.radius.bits);
    d.add(r.ctx.seed);
}

const test::GoldenDigests kVrltGoldens[] = {
    {"VuduzaRails", 400, 0x17326be9c4f51209,
     {0x277653402f586310, 0x90ac94ee441b7b05, 0xadddfd70b9d03062, 0x6be48049e2328b68, 0xef8c6fbc695f6f18,
      0x71d24f1f08549d38, 0xadddfd70b9d03062, 0x90ac94ee441b7b05}},
};

// The switch has few possible outcomes, so the digests repeat and the bar for distinct ones is
// low; it still rules out a run in which nothing changes over.
TEST(VuduzaRailsHeadless, TheJunctionsFollowTheHeroAsPinned) {
    const auto build = [] { return std::make_unique<VrltRun>(); };
    const auto tick = [](std::unique_ptr<VrltRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vrlt_digest, 400);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vrlt_digest, 400)));
    EXPECT_TRUE(test::matches_golden(kVrltGoldens, "VuduzaRails", digests));
    EXPECT_GT(test::distinct_digests(digests), 2u);
}

}  // namespace
}  // namespace qz::game
