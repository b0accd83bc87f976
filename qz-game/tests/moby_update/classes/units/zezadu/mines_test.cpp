// The swamp mines: the conveyor's placements and carrying against a plain
// walk of its loop, the paths that give it no work (an empty region among
// them), the count lowered to the mines placed, the respawn of removed mines
// (delay 120) and their staying away (delay -1), the conveyor's death taking
// its mines along; the conveyor mine's trigger cases, its chase and blast,
// the hits its family never harms; the hunter mine's spin, the wake of its
// group, its chase, its countdown and its silent removal far from home; the
// bob; a headless run of mines waking, homing in, exploding and coming back.
#include "qz-game/src/moby_update/classes/units/zezadu/mines.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/mine_field.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace mcv = mine_conveyor_pv;
namespace cmv = conveyor_mine_pv;
namespace hmv = hunter_mine_pv;
namespace cms = conveyor_mine_state;
namespace hms = hunter_mine_state;
using test::MineField;

using LoopPoint = std::array<float, 3>;

// A closed loop walked plainly: a place is an edge and the distance along it.
struct LoopModel {
    // The vertices in order, without repeating the first at the end: edge i runs from vertex i to
    // vertex i + 1, and the last edge closes back to vertex 0. No two neighbours may coincide,
    // because walk divides by the edge's length.
    std::vector<LoopPoint> v;
    float edge(size_t i) const {
        const LoopPoint &a = v[i], &b = v[(i + 1) % v.size()];
        return host::sqrt_f32((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                              (b[2] - a[2]) * (b[2] - a[2]));
    }
    // Moves (i, f) on by g; the point there.
    LoopPoint walk(size_t& i, float& f, float g) const {
        // The comparison is strict, so a place exactly at the end of an edge stays on it. The
        // first mine relies on this: 32 along edge 2 it stands on vertex 0 while still counted on
        // edge 2, and the next step of 0.1 puts it 0.1 along edge 0. One call may cross several
        // edges.
        while (f + g > edge(i)) {
            g = g - (edge(i) - f);
            f = 0.0f;
            i = (i + 1) % v.size();
        }
        f = f + g;
        const LoopPoint &a = v[i], &b = v[(i + 1) % v.size()];
        const float k = f / edge(i);
        return {a[0] + (b[0] - a[0]) * k, a[1] + (b[1] - a[1]) * k, a[2] + (b[2] - a[2]) * k};
    }
    // Recovers the distance along edge i from the point alone. Mines keep a segment and a point
    // but no distance, so the model has to derive it the same way to round the same way.
    float from_vertex(size_t i, const LoopPoint& p) const {
        const LoopPoint& a = v[i];
        return host::sqrt_f32((p[0] - a[0]) * (p[0] - a[0]) + (p[1] - a[1]) * (p[1] - a[1]) +
                              (p[2] - a[2]) * (p[2] - a[2]));
    }
};

// A right triangle with edges of 24, 40 and 32, 96 in all and flat at z 9. The whole-number
// lengths come out of the square root exactly.
const LoopModel kLoopA{{{90, 90, 9}, {114, 90, 9}, {90, 122, 9}}};

// Turns the raw words of a vector into floats and drops w.
LoopPoint xyz(const Ps2Vec& p) { return {ch::f(p.x), ch::f(p.y), ch::f(p.z)}; }
LoopPoint pv_xyz(const MineField& f, uint64_t row, uint64_t at) {
    return {f.pv(row, at), f.pv(row, at + 4), f.pv(row, at + 8)};
}

TEST(MineConveyorSetup, TheFirstMineOnVertexZeroTheOthersSpacedFromTheStartVertex) {
    MineField f;
    f.tick();
    EXPECT_EQ(f.moby(test::kConveyorA).state, 1);
    EXPECT_EQ(f.pvi(test::kConveyorA, mcv::kStartVertex), 2) << "(90, 122) is nearest to (88, 124)";
    // The expected places start on edge 2, the one leaving the start vertex (90, 122), but the
    // first point is vertex 0. Later points do not go on from it: they are 7 apart measured from
    // the start vertex, so the second mine is at (90, 115) and the third at (90, 108).
    size_t seg = 2;
    float along = 0.0f;
    LoopPoint want = kLoopA.v[0];
    for (uint64_t r = test::kFirstMineA; r < test::kFirstMineA + 3; ++r) {
        SCOPED_TRACE(r);
        // Must hold before the words below are read: a mine gets its pvars only when the conveyor
        // places it.
        ASSERT_EQ(f.moby(r).pvars.size(), cmv::kBlock);
        // This word holds the conveyor's row plus one, unlike the linked word used in the trigger
        // test, which takes the row itself.
        EXPECT_EQ(f.pvi(r, cmv::kConveyor), int32_t(test::kConveyorA + 1));
        EXPECT_EQ(pv_xyz(f, r, cmv::kPoint), want) << "bit for bit";
        EXPECT_EQ(pv_xyz(f, r, cmv::kHome), want);
        EXPECT_EQ(f.pvi(r, cmv::kSegment), int32_t(seg));
        // The next index is stored without wrapping: 3 on this loop of three vertices, not 0.
        EXPECT_EQ(f.pvi(r, cmv::kSegmentNext), int32_t(seg) + 1);
        // Its own first tick: riding, facing its point, at home.
        EXPECT_EQ(f.moby(r).state, cms::kRiding);
        EXPECT_EQ(xyz(f.moby(r).position), want);
        EXPECT_EQ(f.moby(r).rotation.z, ch::w(0.0f)) << "placed on its point: no direction to face";
        want = kLoopA.walk(seg, along, 7.0f);
    }
    EXPECT_EQ(f.pvi(test::kConveyorA, mcv::kCount), 3);
}

TEST(MineConveyorSetup, FewerMembersLowerTheCountAndTheFlagsFollowTheBytes) {
    struct Case {
        const char* name;
        int32_t count;
        uint8_t vulnerable, solid;
        int32_t count_after;
        bool collected, flag1;
    };
    const Case cases[] = {
        {"count 6 of 3 members", 6, 1, 1, 3, true, false},
        {"count 2: the third left alone", 2, 1, 1, 2, true, false},
        {"not vulnerable: out of the lists", 3, 0, 1, 3, false, false},
        {"byte 149 zero: flag 1", 3, 1, 0, 3, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MineField f;
        MobyArray& t = f.ctx.table;
        pvar_write_u32(t, test::kConveyorA, mcv::kCount, uint32_t(c.count));
        pvar_write_u8(t, test::kConveyorA, mcv::kVulnerable, c.vulnerable);
        pvar_write_u8(t, test::kConveyorA, mcv::kSolid, c.solid);
        // The flag is set beforehand so that the row with vulnerable 0 shows it being cleared, and
        // the other rows show it being kept.
        f.moby(test::kConveyorA).flags = moby_flag::kCollected;
        f.tick();
        EXPECT_EQ(f.pvi(test::kConveyorA, mcv::kCount), c.count_after);
        EXPECT_EQ((f.moby(test::kConveyorA).flags & moby_flag::kCollected) != 0, c.collected);
        EXPECT_EQ((f.moby(test::kConveyorA).flags & 1u) != 0, c.flag1);
        // Empty pvars mark a mine the conveyor never placed. With a count of 2 the third member
        // stays that way, though it is in the group.
        EXPECT_EQ(f.moby(test::kFirstMineA + 2).pvars.empty(), c.count_after < 3) << "the third mine placed or not";
    }
}

TEST(MineConveyorSetup, GroupZeroIsAGroupAndAFarConveyorStartsAtVertexZero) {
    MineField f;
    // Group 3's members are copied into group 0, so the mines can only be placed if 0 is taken as
    // an index and not as "no group".
    f.game().groups.groups[0] = f.game().groups.groups[3];
    pvar_write_u32(f.ctx.table, test::kConveyorA, mcv::kGroup, 0);
    f.tick();
    EXPECT_EQ(f.moby(test::kConveyorA).state, 1);
    EXPECT_EQ(f.moby(test::kFirstMineA).pvars.size(), cmv::kBlock);
    // No vertex nearer than 1e11: the first is taken.
    MineField far;
    far.place(test::kConveyorA, 2e11f, 100, 9);
    far.tick();
    EXPECT_EQ(far.pvi(test::kConveyorA, mcv::kStartVertex), 0);
}

// Of two vertices equally near, the first in the loop's order is the start:
// (102, 80) lies 15.6 from both (90, 90) and (114, 90).
TEST(MineConveyorSetup, OfTwoEquallyNearVerticesTheFirstIsTheStart) {
    // The offsets are (12, 10) and (12, 10) mirrored, so both squared distances are 244. A search
    // that replaced its best on an equal distance would end on vertex 1.
    MineField f;
    f.place(test::kConveyorA, 102, 80, 9);
    f.tick();
    EXPECT_EQ(f.pvi(test::kConveyorA, mcv::kStartVertex), 0);
}

TEST(MineConveyorSetup, NoPathOrAnEmptyOneGivesNoWork) {
    struct Case {
        const char* name;
        int32_t path;
    };
    // The empty region has no first or last point to carry the mines between.
    for (const Case c : {Case{"empty region", 2}, Case{"index -1", -1}, Case{"past the table", 3}}) {
        SCOPED_TRACE(c.name);
        MineField f;
        pvar_write_u32(f.ctx.table, test::kConveyorA, mcv::kPath, uint32_t(c.path));
        // Several ticks, so that a conveyor which merely put its set-up off to a later tick would
        // be caught too.
        for (int k = 0; k < 3; ++k) f.tick();
        EXPECT_EQ(f.moby(test::kConveyorA).state, 0);
        for (uint64_t r = test::kFirstMineA; r < test::kFirstMineA + 3; ++r) {
            EXPECT_TRUE(f.moby(r).pvars.empty()) << r;
            EXPECT_EQ(f.moby(r).state, 0) << "a mine without its conveyor does nothing";
        }
    }
}

TEST(MineConveyorSetup, AnEmptyGroupKeepsItInSetUp) {
    MineField f;
    f.game().groups.groups[3] = std::vector<uint16_t>{};
    f.tick();
    EXPECT_EQ(f.moby(test::kConveyorA).state, 0);
    // The w of a path point receives the length of the edge that starts there: 24 from (90, 90) to
    // (114, 90), then 40 on to (90, 122). The measuring therefore comes before the group's members
    // are needed.
    EXPECT_EQ(f.game().path_table[0][0].w, ch::w(24.0f)) << "the edge lengths are measured anyway";
    EXPECT_EQ(f.game().path_table[0][1].w, ch::w(40.0f));
}

TEST(MineConveyorCarry, EachMineFollowsThePlainWalkInGroupOrder) {
    MineField f;
    f.tick();
    struct Place {
        size_t seg;
        LoopPoint point;
    };
    std::vector<Place> places;
    // The model takes its starting places from the mines once, after set-up. From then on it runs
    // by itself, so an error in the carrying cannot leak into the expected values.
    for (uint64_t r = test::kFirstMineA; r < test::kFirstMineA + 3; ++r)
        places.push_back({size_t(f.pvi(r, cmv::kSegment)), pv_xyz(f, r, cmv::kPoint)});
    // A speed of 6 over a sixtieth of a second, about 0.1 a tick. The 400 ticks cover about 40
    // units, enough to take each of the three mines past at least one vertex.
    const float step = 6.0f * 0.016666668f;
    for (int tick = 0; tick < 400; ++tick) {
        f.tick();
        for (size_t k = 0; k < 3; ++k) {
            Place& p = places[k];
            // The distance is worked out anew from the last point on every tick. Keeping a running
            // sum instead would round differently and break the exact comparison below.
            float along = kLoopA.from_vertex(p.seg, p.point);
            p.point = kLoopA.walk(p.seg, along, step);
            const uint64_t r = test::kFirstMineA + k;
            ASSERT_EQ(pv_xyz(f, r, cmv::kPoint), p.point) << "tick " << tick << " mine " << k;
            ASSERT_EQ(f.pvi(r, cmv::kSegment), int32_t(p.seg));
            ASSERT_EQ(xyz(f.moby(r).position), p.point) << "riding on its place";
        }
    }
}

TEST(MineConveyorCarry, ASegmentWordPastTheLoopIsReadAtItsLastVertex) {
    MineField f;
    f.tick();
    const uint64_t r = test::kFirstMineA;
    // Only indices 0 to 2 exist on this loop, so 50 must be brought back to 2 before an edge is
    // looked up.
    pvar_write_u32(f.ctx.table, r, cmv::kSegment, 50);
    const LoopPoint was = pv_xyz(f, r, cmv::kPoint);
    f.tick();
    // The mine still stands on vertex 0, which is 32 from vertex 2 and so the very end of edge 2.
    // The step carries it over, and the expected segment becomes 0 with the point about 0.1 past
    // the vertex.
    size_t seg = 2;
    float along = kLoopA.from_vertex(2, was);
    const LoopPoint want = kLoopA.walk(seg, along, 6.0f * 0.016666668f);
    EXPECT_EQ(pv_xyz(f, r, cmv::kPoint), want);
    EXPECT_EQ(f.pvi(r, cmv::kSegment), int32_t(seg));
}

TEST(MineConveyorRespawn, ARemovedMineRidesItsPlaceAndReturnsAtTheStartVertex) {
    for (const bool hero_found : {true, false}) {
        SCOPED_TRACE(hero_found ? "hero present" : "no hero");
        MineField f;
        f.tick();
        f.ctx.hero_found = hero_found;
        // Row 0 gets a colour and a render word of its own, so that a copy from the hero can be
        // told from values the mine already had.
        f.moby(0).colour = {1, 2, 3, 4};
        f.moby(0).render_word = 0x55;
        const uint64_t r = test::kFirstMineA + 1;
        const auto colour_before = f.moby(r).colour;
        f.hit(r, test::kHunterA, 1.0f);  // a hunter's class harms a conveyor mine
        f.tick();
        ASSERT_GE(f.moby(r).state, moby_state::kRemovedStatic);
        // The conveyor runs before its mines within a tick. A countdown written by the mine's
        // blast is first lowered on the next tick, so it still reads the full 120 here.
        EXPECT_EQ(f.pvi(r, cmv::kCountdown), 120) << "set at the blast, after the conveyor's turn";
        int back_at = -1;
        // The countdown is not what takes longest. The mine was at (90, 115) and must ride 25, 24
        // and 40 units before its place passes the start vertex, about 890 ticks at 0.1 each. A
        // whole loop takes about 960, so 2000 leaves ample room.
        for (int tick = 0; tick < 2000 && back_at < 0; ++tick) {
            // Read before the tick, because the tick that brings the mine back may change the
            // word.
            const int32_t before = f.pvi(r, cmv::kCountdown);
            f.tick();
            // States from 128 up count as removed, so any lower state means the mine is back in
            // play.
            if (f.moby(r).state < 128) {
                back_at = tick;
                EXPECT_LE(before, 1) << "only once the countdown has run out";
                EXPECT_EQ(f.pvi(r, cmv::kSegment), 2) << "where its place passes the start vertex";
                break;
            }
            EXPECT_EQ(xyz(f.moby(r).position), pv_xyz(f, r, cmv::kPoint)) << "moved with its place while removed";
        }
        ASSERT_GE(back_at, 118);
        EXPECT_EQ(f.moby(r).scene_state, 0);
        EXPECT_EQ(f.moby(r).reserved_7f80, 32640);
        EXPECT_EQ(f.moby(r).damage_slot, 255);
        // Without a hero there is nothing to copy from: the mine keeps the colour it had, and its
        // render word is expected to be 0.
        EXPECT_EQ(f.moby(r).colour, hero_found ? f.moby(0).colour : colour_before) << "the hero's colours";
        EXPECT_EQ(f.moby(r).render_word, hero_found ? 0x55u : 0u);
        f.tick();
        EXPECT_EQ(f.moby(r).state, cms::kRiding) << "its first tick again";
    }
}

TEST(MineConveyorRespawn, WithDelayMinusOneARemovedMineStaysWhereItWas) {
    MineField f;
    f.tick();
    const uint64_t r = test::kFirstMineB;
    f.hit(r, test::kHunterA, 1.0f);
    f.tick();
    ASSERT_GE(f.moby(r).state, moby_state::kRemovedStatic);
    // Taken after the removal. With a delay of 120 a removed mine's position follows its place
    // round the loop; with -1 it must stay equal to this one.
    const Ps2Vec at = f.moby(r).position;
    for (int tick = 0; tick < 600; ++tick) f.tick();
    EXPECT_GE(f.moby(r).state, moby_state::kRemovedStatic);
    EXPECT_EQ(f.moby(r).position, at) << "not moved";
    // A countdown of 0 would otherwise look like one that has run out. The mine must stay away all
    // the same, so the return has to depend on the delay and not on this word alone.
    EXPECT_EQ(f.pvi(r, cmv::kCountdown), 0) << "-1 frames scale to 0 ticks";
}

TEST(MineConveyorHits, AKillingHitBlowsUpTheConveyorAndThenItsMines) {
    struct Case {
        const char* name;
        uint8_t weight;
        float strength;
        bool killed;
    };
    // A creature of weight class 0 reacts to every hit by the reactions that
    // zero its health.
    const Case cases[] = {
        {"heavy, half", 3, 0.5f, false},
        {"heavy, the whole health", 3, 1.0f, true},
        {"light, half", 0, 0.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MineField f;
        f.tick();
        // The weight class is the byte 8 past the health word. It is written after the set-up tick
        // and before the hit is taken.
        pvar_write_u8(f.ctx.table, test::kConveyorA, mcv::kHealth + 8, c.weight);
        f.hit(test::kConveyorA, 0, c.strength);
        f.tick();
        EXPECT_EQ(f.moby(test::kConveyorA).state >= moby_state::kRemovedStatic, c.killed);
        for (uint64_t r = test::kFirstMineA; r < test::kFirstMineA + 3; ++r) {
            if (c.killed) {
                // The mines' rows follow their conveyor's, so the state it gives them on dying is
                // acted on in their own turns of the same tick.
                EXPECT_GE(f.moby(r).state, moby_state::kRemovedStatic) << "state 3, then the blast, same tick";
                EXPECT_EQ(f.pvi(r, cmv::kCountdown), 120);
            } else {
                EXPECT_EQ(f.moby(r).state, cms::kRiding);
            }
        }
        for (uint64_t r = test::kFirstMineB; r < test::kFirstMineB + 2; ++r)
            EXPECT_EQ(f.moby(r).state, cms::kRiding) << "the other conveyor's mines ride on";
        // A survived hit has to leave the rest of the health, start the 60 of the after-hit word
        // and put the damage slot back to 255.
        if (!c.killed) {
            EXPECT_EQ(f.pv(test::kConveyorA, mcv::kHealth), 0.5f);
            EXPECT_EQ(pvar_read_u16(f.ctx.table, test::kConveyorA, mcv::kAfterHit), 60);
            EXPECT_EQ(f.moby(test::kConveyorA).damage_slot, 255);
        }
    }
}

TEST(MineHits, TheFamilyNeverHarmsAMine) {
    struct Case {
        uint16_t attacker;
        bool conveyor_mine_harmed, hunter_harmed;
    };
    // The two kinds spare different classes: 867 and 1112 spare only the conveyor mine, 869 and
    // 1110 only the hunter, and 871 spares both. Class 300 harms both, which shows that the hit
    // itself is strong enough.
    const Case cases[] = {
        {867, false, true}, {871, false, false}, {1112, false, true},
        {869, true, false}, {1110, true, false}, {300, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attacker);
        MineField f;
        f.tick();
        const uint64_t attacker = 0;
        // Row 0 takes on the attacker's class, so a single table row can stand for every attacker
        // without placing new mobys.
        f.moby(attacker).class_id = c.attacker;
        f.hit(test::kFirstMineA, attacker, 1.0f);
        f.hit(test::kHunterA, attacker, 1.0f);
        f.tick();
        EXPECT_EQ(f.moby(test::kFirstMineA).state >= moby_state::kRemovedStatic, c.conveyor_mine_harmed);
        EXPECT_EQ(f.moby(test::kHunterA).state >= moby_state::kRemovedStatic, c.hunter_harmed);
    }
}

TEST(MineHits, AHitWithoutAMobySourceHarmsNobody) {
    MineField f;
    f.tick();
    for (const uint64_t r : {test::kFirstMineA, test::kHunterA}) {
        HitTemplate h;
        h.source_kind = 0;  // not a moby's: its source word names the hero's row all the same
        h.source = 0;
        h.hit_kind = 0x10000;
        h.strength = ch::w(1.0f);
        h.direction_present = 1;
        damage_submit(f.ctx.table, f.game().damage_table, r, h);
    }
    // Class 300 harms both kinds of mine in the case table above. With it on row 0, the source
    // kind of 0 is the only thing left that can spare them.
    f.moby(0).class_id = 300;
    f.tick();
    EXPECT_EQ(f.moby(test::kFirstMineA).state, cms::kRiding);
    EXPECT_EQ(f.moby(test::kHunterA).state, hms::kWaiting);
}

TEST(MineShadows, TheConveyorCastsOneOf1Point5AndEachMineOneOf0Point7) {
    MineField f;
    f.tick();
    f.tick();
    const auto& shadows = f.game().blob_shadows.entries;
    const auto size_of = [&](uint64_t row) {
        for (const BlobShadow& b : shadows)
            if (b.slot == row) return b.size;
        // Stands for "no shadow for this row". It is negative so that a missing mine shadow makes
        // the ratio below negative and fails the comparison.
        return -1.0f;
    };
    const float conveyor = size_of(test::kConveyorA);
    ASSERT_GT(conveyor, 0.0f);
    // All at height 9 over the floor: the sizes keep the ratio of the radii.
    for (uint64_t r = test::kFirstMineA; r < test::kFirstMineA + 3; ++r)
        EXPECT_FLOAT_EQ(size_of(r) / conveyor, 0.7f / 1.5f) << r;
}

// The conveyor's set-up tick casts the same shadow as its carrying ticks
// (it stands still: one size of 1.5 on both).
TEST(MineShadows, TheSetUpTickCastsTheConveyorsShadowToo) {
    MineField f;
    const auto conveyor_shadow = [&f]() {
        for (const BlobShadow& b : f.game().blob_shadows.entries)
            if (b.slot == test::kConveyorA) return b.size;
        return -1.0f;
    };
    f.tick();
    const float set_up = conveyor_shadow();
    f.tick();
    // Needed before the comparison: if neither tick cast a shadow, both sizes would be -1 and
    // would count as equal.
    ASSERT_GT(set_up, 0.0f);
    EXPECT_FLOAT_EQ(set_up, conveyor_shadow());
}

TEST(MineGroundBand, OnlyWithTheCameraWithin27) {
    struct Case {
        float camera_off;
        uint8_t shadow_byte;
    };
    for (const Case c : {Case{26.0f, 21}, Case{28.0f, 0}}) {
        SCOPED_TRACE(c.camera_off);
        MineField f;
        // Hunter A stands at (100, 150, 9), so the camera is moved along x alone and its distance
        // is exactly the offset: 26 lies inside the limit of 27, 28 outside.
        f.ctx.view_position = ch::point(100.0f + c.camera_off, 150, 9, 1);
        f.tick();
        EXPECT_EQ(f.moby(test::kHunterA).shadow_byte, c.shadow_byte);
    }
}

// Mine 2 of conveyor A riding with its heading along its edge.
struct RidingMine : MineField {
    static constexpr uint64_t kRow = test::kFirstMineA;
    // Two ticks are needed. The first places the mine on its own point, which gives it no
    // direction to face; the second carries it along the edge, so it has a heading to measure
    // from.
    RidingMine() {
        tick();
        tick();
    }
    float heading() const { return ch::f(ctx.table[kRow].rotation.z); }
    LoopPoint here() const { return xyz(ctx.table[kRow].position); }
};

TEST(ConveyorMineTrigger, InRangeAndInViewOrTheLinkedMobyNear) {
    struct Case {
        const char* name;
        // All offsets are in the mine's own frame. The 40 and 25 degree rows both keep a
        // horizontal distance of 6, as (4.60, 3.86) and (5.44, 2.54), so only the angle decides
        // between them.
        float ahead, across, up;  // the hero relative to the mine along its heading
        int32_t linked;
        bool triggered;
    };
    const Case cases[] = {
        {"ahead at 6", 6, 0, -1, 0, true},
        {"ahead at 11: out of range", 11, 0, -1, 0, false},
        {"to the side at 40 degrees", 6 * 0.766f, 6 * 0.643f, -1, 0, false},
        {"at 25 degrees", 6 * 0.906f, 6 * 0.423f, -1, 0, true},
        {"behind", -6, 0, -1, 0, false},
        {"behind, a linked moby near", -6, 0, -1, 1, true},
        {"behind, the linked moby 3.5 above", -6, 0, -1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RidingMine f;
        const uint64_t r = RidingMine::kRow;
        const float h = f.heading();
        const LoopPoint p = f.here();
        // Turns the offset by the heading: ahead runs along (cos h, sin h) and across along (-sin
        // h, cos h), a quarter turn to the left.
        f.hero_at(p[0] + c.ahead * std::cos(h) - c.across * std::sin(h),
                  p[1] + c.ahead * std::sin(h) + c.across * std::cos(h), p[2] + c.up);
        if (c.linked != 0) {
            // A linked moby (row 9) beside the mine.
            f.place(test::kHunterB, p[0] + 15, p[1], p[2] + (c.linked == 1 ? 2.0f : 3.5f));
            f.moby(test::kHunterB).state = 200;  // not updated
            pvar_write_u32(f.ctx.table, r, cmv::kLinked, uint32_t(test::kHunterB));
        }
        f.tick();
        EXPECT_EQ(f.moby(r).state == cms::kChasing, c.triggered);
        if (c.triggered) {
            EXPECT_EQ(f.moby(r).anim.target_sequence, 1);
            EXPECT_EQ(f.moby(r).scene_state, 1) << "rising";
            EXPECT_EQ(f.pvi(r, cmv::kBob), 7);
            EXPECT_EQ(f.pvi(r, cmv::kCountdown), 600);
            // The chase starts at the riding step, about 0.1 a tick, so the mine does not jump or
            // stop as it leaves the loop.
            EXPECT_EQ(f.pv(r, cmv::kChaseSpeed), 6.0f * 0.016666668f);
        }
    }
}

// The waking range holds its bound: with the conveyor at a stand and the
// mine facing +x, a hero exactly the range (10) ahead wakes it, one a hair
// further does not.
TEST(ConveyorMineTrigger, AHeroExactlyAtTheRangeWakesTheMine) {
    struct Case {
        const char* name;
        float ahead;
        bool triggered;
    };
    const Case cases[] = {{"at the range", 10.0f, true}, {"just beyond it", 10.001f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RidingMine f;
        const uint64_t r = RidingMine::kRow;
        // With no speed the mine keeps its place through the tick that is tested. Otherwise it
        // would ride about 0.1 on and the distance to the hero would no longer be the case's.
        ch::set_pvar_f32(f.ctx.table, test::kConveyorA, mcv::kSpeed, 0.0f);
        f.tick();
        f.moby(r).rotation.z = ch::w(0.0f);
        // With no turning the heading stays at the 0 just written, so the hero remains straight
        // ahead along +x.
        pvar_write_u32(f.ctx.table, r, cmv::kTurnSpeed, 0);
        const LoopPoint p = f.here();
        // The hero is at the mine's own height, so the distance is the x offset alone. Near x = 90
        // to 100 floats lie about 0.0000076 apart: adding 10 is exact, and the 0.001 of the second
        // case is well above rounding.
        f.hero_at(p[0] + c.ahead, p[1], p[2]);
        f.tick();
        EXPECT_EQ(f.moby(r).state == cms::kChasing, c.triggered);
    }
}

TEST(ConveyorMineChase, ItHomesInAndBlowsUpOnTheHero) {
    RidingMine f;
    const uint64_t r = RidingMine::kRow;
    const float h = f.heading();
    const LoopPoint p = f.here();
    f.hero_at(p[0] + 5 * std::cos(h), p[1] + 5 * std::sin(h), 8);
    f.tick();
    ASSERT_EQ(f.moby(r).state, cms::kChasing);
    float last = 1e9f;
    int ticks = 0;
    for (; ticks < 300 && f.moby(r).state == cms::kChasing; ++ticks) {
        const ch::Vec4 v = ch::pvar_vec(f.ctx.table, r, cmv::kVelocity);
        // The limit is 10 over a sixtieth of a second, the longest step the chase may take in one
        // tick.
        EXPECT_LE(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.16666669f);
        const LoopPoint q = f.here();
        // Only the horizontal distance is compared, because the mine's height also changes with
        // its bob and the ground.
        const float d = std::hypot(q[0] - 0 - ch::f(f.ctx.hero.position.x), q[1] - ch::f(f.ctx.hero.position.y));
        if (ticks > 30) {
            // The first ticks are left out, while the mine may still be turning and gaining speed.
            // After that a tick may lose at most 0.2, slightly more than one full step of 0.167.
            EXPECT_LT(d, last + 0.2f) << "closing in";
        }
        last = d;
        f.tick();
    }
    EXPECT_GE(f.moby(r).state, moby_state::kRemovedStatic) << "blown up on contact";
    EXPECT_LT(ticks, 300);
    // The same word counts the chase down and then the wait for the return, so the blast replaces
    // what was left of 600 with the conveyor's delay.
    EXPECT_EQ(f.pvi(r, cmv::kCountdown), 120);
    // The contact's hit on the hero: along the mine's velocity, strength 1.
    const auto entry = damage_current_entry(f.ctx.table, f.game().damage_table, 0);
    ASSERT_TRUE(entry.has_value());
    const DamageRecord& hit = f.game().damage_table.records[*entry];
    EXPECT_EQ(hit.source, r);
    EXPECT_EQ(hit.hit_kind, 65537);
    EXPECT_EQ(ch::f(hit.strength), 1.0f);
    // The velocity in the pvars outlives the blast, so the direction of the hit can still be
    // compared with it word for word.
    EXPECT_EQ(hit.direction, pvar_read_vec4(f.ctx.table, r, cmv::kVelocity));
}

TEST(ConveyorMineChase, ACountdownWordOfZeroRemovesIt) {
    RidingMine f;
    const uint64_t r = RidingMine::kRow;
    f.moby(r).state = cms::kChasing;
    pvar_write_u32(f.ctx.table, r, cmv::kCountdown, 0);
    f.tick();
    EXPECT_GE(f.moby(r).state, moby_state::kRemovedStatic);
    EXPECT_EQ(f.pvi(r, cmv::kCountdown), 120) << "the conveyor's delay for its return";
}

// A chasing mine a little into the ground is set by it (the probe's contact
// less its reach) only where the ground's surface word has its bit 0 (the
// arena's floor, surface 1), not over the water (surface 0), where it keeps
// the place its chase gives.
TEST(ConveyorMineChase, ItSettlesOntoGroundOfTheFirstSurfaceBitOnly) {
    struct Case {
        const char* name;
        float x, y;
        bool settles;
    };
    const Case cases[] = {{"over the floor", 100, 110, true}, {"over the water", 136, 138, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RidingMine f;
        const uint64_t r = RidingMine::kRow;
        f.moby(r).state = cms::kChasing;
        // With no bob phase the height can change only by the chase step and the ground.
        f.moby(r).scene_state = mine_bob_phase::kNone;
        // The floor is at z 8, so 7.9 puts the mine 0.1 into it. Its home is moved to the same
        // point, and its velocity starts from nothing so that the one step stays small.
        f.place(r, c.x, c.y, 7.9f);
        ch::set_pvar_vec(f.ctx.table, r, cmv::kHome, {c.x, c.y, 7.9f, 0.0f});
        ch::set_pvar_vec(f.ctx.table, r, cmv::kVelocity, {0.0f, 0.0f, 0.0f, 0.0f});
        // It must not be 0, which would remove the mine before it moves. The hero is 5 away so
        // that no contact ends the chase either.
        pvar_write_u32(f.ctx.table, r, cmv::kCountdown, 100);
        f.hero_at(c.x + 5, c.y, 7.9f);
        f.tick();
        ASSERT_EQ(f.moby(r).state, cms::kChasing);
        const ch::Vec4 v = ch::pvar_vec(f.ctx.table, r, cmv::kVelocity);
        const LoopPoint p = f.here();
        // Exact equality is meant: a mine left alone ends at its start plus its velocity to the
        // last bit, and any correction by the floor breaks that.
        const bool chased = p[0] == c.x + v[0] && p[1] == c.y + v[1] && p[2] == 7.9f + v[2];
        EXPECT_EQ(chased, !c.settles) << "at " << p[0] << ", " << p[1] << ", " << p[2];
        EXPECT_NEAR(p[0], c.x, 0.01f) << "over the floor where it was";
        EXPECT_NEAR(p[1], c.y, 0.01f) << "over the floor where it was";
        // The probe's contact with the floor (z 8), its reach of 0.55 under it.
        if (c.settles) {
            EXPECT_FLOAT_EQ(p[2], 8.0f - 0.55f) << "set by the floor";
        }
    }
}

TEST(HunterMine, ItSpinsThenWakesItsGroupAndChases) {
    MineField f;
    f.tick();
    ASSERT_EQ(f.moby(test::kHunterA).state, hms::kWaiting);
    const float h0 = ch::f(f.moby(test::kHunterA).rotation.z);
    f.tick();
    // About 2 pi / 60, or 6 degrees a tick: one full turn in 60 ticks.
    EXPECT_FLOAT_EQ(ch::f(f.moby(test::kHunterA).rotation.z) - h0, 0.104719765f);
    EXPECT_EQ(f.pvi(test::kHunterA, hmv::kCountdown), 600);
    f.hero_at(95, 150, 8);  // 5 from hunter A, 11 from B
    f.tick();
    EXPECT_EQ(f.moby(test::kHunterA).state, hms::kWaking);
    EXPECT_EQ(f.moby(test::kHunterA).scene_state, mine_bob_phase::kRising);
    // B, woken before its turn, runs its waking on into the chase.
    EXPECT_EQ(f.moby(test::kHunterB).state, hms::kChasing) << "its group woken too";
    EXPECT_EQ(f.moby(test::kHunterB).anim.target_sequence, 1);
    // The first chase tick gives a twelfth of 0.1. At that gain the top speed takes 12 ticks, so
    // after the 20 further ticks below the speed must sit at 0.1 and go no higher.
    EXPECT_FLOAT_EQ(f.pv(test::kHunterB, hmv::kSpeed), 0.008333335f);
    // Hunter A woke in its own turn and stayed in the waking state, so it enters the chase one
    // tick after B.
    f.tick();
    EXPECT_EQ(f.moby(test::kHunterA).state, hms::kChasing);
    for (int k = 0; k < 20; ++k) f.tick();
    if (f.moby(test::kHunterB).state == hms::kChasing) {
        EXPECT_FLOAT_EQ(f.pv(test::kHunterB, hmv::kSpeed), 0.10000001f);
    }
}

// The mobys an explosion leaves in the table past the field's rows.
size_t live_effects(const MineField& f) {
    size_t n = 0;
    // The field itself fills rows 0 to 9. Rows whose state is 128 or more are left out, since
    // those mobys are removed.
    for (uint64_t r = 10; r < f.ctx.table.size(); ++r) n += f.ctx.table[r].state < 128 ? 1 : 0;
    return n;
}

TEST(HunterMine, TheCountdownEndsInABlastAndFarFromHomeItGoesQuietly) {
    struct Case {
        const char* name;
        float hx, hy;
        int32_t countdown;
        int32_t expected_countdown;
    };
    // Far: a target 70 away puts the mine past 64 from home at once when its
    // home is moved behind it.
    const Case cases[] = {
        {"countdown 2 runs out", 100.5f, 150.0f, 2, 0},
        {"countdown 1", 100.5f, 150.0f, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MineField f;
        f.tick();
        f.hero_at(c.hx, c.hy - 5.0f, 8);
        f.moby(0).position = f.ctx.hero.position;
        f.moby(test::kHunterA).state = hms::kChasing;
        pvar_write_u32(f.ctx.table, test::kHunterA, hmv::kCountdown, uint32_t(c.countdown));
        f.tick();
        // A countdown of 2 goes to 1 and the mine lives on; the next tick takes it to 0 and sets
        // off the blast. A countdown of 1 gets there in the first tick.
        if (c.countdown == 2) {
            EXPECT_EQ(f.pvi(test::kHunterA, hmv::kCountdown), 1);
            f.tick();
        }
        EXPECT_GE(f.moby(test::kHunterA).state, moby_state::kRemovedStatic);
        EXPECT_EQ(f.pvi(test::kHunterA, hmv::kCountdown), c.expected_countdown);
        EXPECT_GT(live_effects(f), 0u) << "the blast";
    }
    MineField f;
    f.tick();
    f.moby(test::kHunterA).state = hms::kChasing;
    pvar_write_u32(f.ctx.table, test::kHunterA, hmv::kCountdown, 50);
    // The home lies exactly 64 from the mine in y. The hero is on the opposite side at y 158, so
    // the first step towards him already takes the mine past the limit.
    ch::set_pvar_vec(f.ctx.table, test::kHunterA, hmv::kHome, {100.0f, 150.0f - 64.0f, 9.0f, 0.0f});
    f.hero_at(100, 158, 8);
    // Counted just before the tick, so that the comparison shows only what this removal adds.
    const size_t effects = live_effects(f);
    f.tick();
    EXPECT_GE(f.moby(test::kHunterA).state, moby_state::kRemovedStatic) << "past 64 from home";
    // The untouched 50 shows the order inside the update: the check of the distance from home ends
    // the turn before the countdown is lowered.
    EXPECT_EQ(f.pvi(test::kHunterA, hmv::kCountdown), 50) << "ended there, no countdown step";
    EXPECT_EQ(live_effects(f), effects) << "no blast";
}

TEST(HunterMine, ATargetOnItsOwnPointGivesNoStep) {
    MineField f;
    f.tick();
    f.moby(test::kHunterA).state = hms::kChasing;
    const LoopPoint at = xyz(f.moby(test::kHunterA).position);
    // The direction to the target has zero length here. Dividing by that would put NaN into the
    // position, and NaN equals nothing, so the comparison below would fail.
    f.hero_at(at[0], at[1], at[2]);
    f.tick();
    EXPECT_EQ(xyz(f.moby(test::kHunterA).position), at);
}

TEST(HunterMine, ItIsSnappedOntoTheFloorItTouches) {
    MineField f;
    f.tick();
    f.moby(test::kHunterA).state = hms::kChasing;
    f.place(test::kHunterA, 100, 150, 7.8f);
    // Home goes along with the mine, which keeps it well inside the limit of 64 that would remove
    // it quietly.
    ch::set_pvar_vec(f.ctx.table, test::kHunterA, hmv::kHome, {100, 150, 7.8f, 0});
    f.hero_at(100, 158, 7.8f);
    f.tick();
    // The floor at z 8 less 0.55 gives 7.45, so a mine at 7.8 is moved down by the snap, not
    // lifted.
    EXPECT_NEAR(ch::f(f.moby(test::kHunterA).position.z), 7.45f, 1e-4f)
        << "its probe point, 0.55 above it, on the floor";
}

TEST(MineBob, RisesThenSinksSevenTicksEach) {
    MineField f;
    const uint64_t r = test::kHunterA;
    f.moby(r).scene_state = mine_bob_phase::kRising;
    // The phase and this count belong together: each phase lasts as many steps as the count says,
    // here 7.
    pvar_write_u32(f.ctx.table, r, hmv::kBob, 7);
    std::vector<float> z;
    std::vector<uint8_t> phases;
    for (int k = 0; k < 16; ++k) {
        // The step is called directly, without a field tick, so nothing else moves the mine. It
        // takes the offset of the count because each kind of mine keeps it in its own block.
        mine_bob_step(f.ctx, r, hmv::kBob);
        z.push_back(ch::f(f.moby(r).position.z));
        phases.push_back(f.moby(r).scene_state);
    }
    // Entry k is the state after k + 1 steps: entry 5 follows the sixth step, entry 6 the seventh
    // and entry 13 the fourteenth.
    EXPECT_EQ(phases[5], mine_bob_phase::kRising);
    EXPECT_EQ(phases[6], mine_bob_phase::kSinking) << "the seventh step turns it";
    EXPECT_EQ(phases[13], mine_bob_phase::kNone) << "seven more end it";
    EXPECT_EQ(z[14], z[13]) << "then it rests";
    // Seven steps lift it 0.7 in all and seven more bring it down again. The tolerance allows for
    // the rounding of the repeated additions.
    EXPECT_NEAR(z[6], 9.0f + 0.7f, 1e-5f);
    EXPECT_NEAR(z[13], 9.0f, 1e-5f);
    EXPECT_EQ(f.pvi(r, hmv::kBob), 0);
}

TEST(MineRows, TheRegistryRowsRunTheirUpdates) {
    const auto routines = unit_routines();
    for (const auto& [row, routine] :
         {std::pair{530, &zezadu_mines_update}, std::pair{529, &conveyor_mine_update},
          std::pair{528, &hunter_mine_update}}) {
        EXPECT_EQ(routines[size_t(row)], routine) << row;
    }
}

// The hero walks into conveyor A's loop (its mines wake, home in and blow up
// on him, then ride back in after their delay), over to the hunters (they
// wake together and chase him) and into conveyor B's loop (its mines stay
// away once blown up).
struct MineRun : MineField {
    void step(uint64_t t) {
        // The hero is moved before the tick, so the mines react to his new place within that same
        // step.
        if (t == 60) hero_at(104, 91, 8);
        if (t == 380) hero_at(98, 146, 8);
        if (t == 700) hero_at(152, 91, 8);
        if (t == 1000) hero_at(120, 150, 8);
        tick();
        // Rows 2 to 9 hold the mines and the hunters, with conveyor B among them at row 5, which
        // is skipped because its states mean something else.
        for (uint64_t r = 2; r <= 9; ++r) {
            if (r == test::kConveyorB) continue;
            const uint8_t s = moby(r).state;
            // Rows from the first hunter on are left out, since their states are numbered by a
            // different set of constants.
            if (s == cms::kChasing && r < test::kHunterA) chased.insert(r);
            if (s >= moby_state::kRemovedStatic && r < test::kHunterA) removed.insert(r);
            // Riding counts as a return only after a removal seen earlier in the run. Conveyor B's
            // mines are not looked at, as their delay of -1 keeps them away.
            if (s == cms::kRiding && removed.contains(r) && r < test::kFirstMineB) returned.insert(r);
        }
    }
    std::set<uint64_t> chased, removed, returned;
};

// Matched by the name and the 1200 ticks used in the test below. Moving the hero at other times or
// places in MineRun::step changes the digested states just as a change in the mines does.
const test::GoldenDigests kMineGoldens[] = {
    {"SwampMines", 1200, 0xc19e7adb9209a070,
     {0x5cb0784b9b06ec03, 0xd1badc8f52cbc14e, 0xdc27323889eb8c6d, 0xfb4d3344261c9696, 0xe4375aab08583a60,
      0x410850c033f19b8e, 0x60fc380f48d6f213, 0x473543fa9761f49c, 0x6bb025780bc4cdd4, 0x89d7f846ad118afc,
      0x8f60740fc1060268, 0xbae1bb9f0c338eb4, 0x4eed5ee21066d5ff, 0xbf9e62ab358c0fcf, 0x403ae63e550e2c89,
      0xab1beffbcbcda9ea, 0x923c778e672c2c86, 0x99f5d8c2a223d2df, 0x024c4be858639648, 0xfcdca70451d06f97,
      0xa78dc424f1545e69}},
};

TEST(SwampMinesHeadless, MinesWakeHomeInExplodeAndComeBack) {
    auto build = [] { return std::make_unique<MineRun>(); };
    auto tick = [](std::unique_ptr<MineRun>& f, uint64_t t) { f->step(t); };
    auto digest = [](Digest& d, const std::unique_ptr<MineRun>& f) { d.add(f->digest()); };
    const auto digests = test::run_headless(build, tick, digest, 1200);
    // A second run from a fresh field must give the same digests, which catches state carried over
    // between runs before the stored values are consulted.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kMineGoldens, "SwampMines", digests));
    // run_headless hands back only digests, so the same 1200 steps are run once more on a field
    // whose sets can be looked at afterwards.
    MineRun run;
    for (uint64_t t = 0; t < 1200; ++t) run.step(t);
    EXPECT_FALSE(run.chased.empty());
    EXPECT_FALSE(run.removed.empty());
    EXPECT_FALSE(run.returned.empty()) << "a blown-up mine of conveyor A back on its place";
    for (const uint64_t r : {test::kHunterA, test::kHunterB})
        EXPECT_GE(run.moby(r).state, moby_state::kRemovedStatic) << "the hunters are spent";
    // Whether both of B's mines are reached is left open; only those that were removed must still
    // be gone at the end.
    for (const uint64_t r : {test::kFirstMineB, test::kFirstMineB + 1})
        if (run.removed.contains(r)) {
            EXPECT_GE(run.moby(r).state, moby_state::kRemovedStatic) << "delay -1";
        }
}

}  // namespace
}  // namespace qz::game
