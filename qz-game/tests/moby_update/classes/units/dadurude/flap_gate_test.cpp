// The level-11 flap gate: the two flaps it spawns under itself, the hero's
// reach and the trigger cuboid, the three stages (rise, tilt, fold) with
// their end placements, a gate with one flap, and a headless run of the
// three stages, pinned.
#include "qz-game/src/moby_update/classes/units/dadurude/flap_gate.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace fgt = dadurude_flap_gate_pvar;

// Rows 1 and 2 are taken by the gate and the hero's moby, so the start test expects spawned flaps
// at row 3 or above.
constexpr uint64_t kFgtGate = 1;
constexpr uint64_t kFgtHeroMoby = 2;

// Holds a small level with the gate in row 1 at (0, 0, 6). Each tick() builds a context with the
// next frame number and calls flap_gate_update directly, so a test sees the effect of the gate's
// routine alone. Progress between ticks lives in the gate's state and its pvar block, which the
// helpers below read and write by offset.
struct FlapGateRig {
    test::MobyRunLevel level;
    uint64_t frame = 1;
    bool hero_found = true;
    // cuboid_x moves the single trigger cuboid along x. free_slots limits how many mobies can be
    // spawned: with 1, the gate gets its first flap and stores -1 for the second.
    explicit FlapGateRig(float cuboid_x = 10.0f, uint64_t free_slots = 4)
        : level(test::MobyRunLevel::plain(2, free_slots)) {
        level.game.current_level = 11;
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {test::cuboid_at(cuboid_x, 0.0f, 0.0f)};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        level.game.shared_level_record = record;
        MobyRecord& g = m(kFgtGate);
        g.class_id = kDadurudeFlapGateClass;
        g.state = 0;
        g.scale = f(1.5f);
        // The flaps are expected to carry these flags plus 0x0020, and the second one 0x8000 as
        // well: 0x0101 becomes 0x0121 and 0x8121.
        g.flags = 0x0101;
        g.position = {f(0), f(0), f(6), f(0)};
        // Three different angles show which ones reach the flaps: only z (1.0) is taken over,
        // while x and y get values of their own.
        g.rotation = {f(0.25f), f(0.5f), f(1.0f), f(0)};
        // The row (1.2, 1.6) has length 2, so half a unit along it is (0.3, 0.4), the x and y
        // offset expected of the rising flaps. The 0.125 in matrix[3] is expected in the flaps'
        // position.w unscaled.
        g.matrix[0] = f(1.2f);
        g.matrix[1] = f(1.6f);
        g.matrix[3] = f(0.125f);
        // The block must be given its full size before put() writes into it. One byte less and the
        // routine leaves the gate alone, as ShortBlockAndOtherStatesDoNothing checks.
        g.pvars.assign(fgt::kBlock, 0);
        put(fgt::kTrigger, 0);
        m(kFgtHeroMoby).render_word = 0x55;
        hero_at(40.0f, 0.0f);
    }
    MobyRecord& m(uint64_t row) { return level.table.records[row]; }
    void put(uint64_t at, uint32_t v) { pvar_write_u32(level.table, kFgtGate, at, v); }
    // Read as signed so that the stored 0xffffffff compares as -1, the mark for no flap.
    int32_t i32(uint64_t at) { return static_cast<int32_t>(pvar_read_u32(level.table, kFgtGate, at)); }
    float f32(uint64_t at) { return pvar_read_word(level.table, kFgtGate, at).to_host(); }
    // Valid only while the pvar holds a real row. A stored -1 would be cast to a huge index, so
    // tests check the value or spawn both flaps first.
    MobyRecord& flap(uint64_t at) { return m(static_cast<uint64_t>(i32(at))); }
    void hero_at(float x, float y, float z = 0.0f) { level.hero.position = {f(x), f(y), f(z), f(1)}; }
    uint8_t state() { return m(kFgtGate).state; }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        ctx.hero_found = hero_found;
        ctx.hero_slot = kFgtHeroMoby;
        flap_gate_update(ctx, kFgtGate);
    }
    // Ticks until the state changes and returns the number of ticks used. The limit of 5000 ends
    // the loop if a stage never finishes, so callers check the state afterwards.
    int run_stage() {
        const uint8_t s = state();
        int n = 0;
        while (state() == s && n < 5000) {
            tick();
            ++n;
        }
        return n;
    }
};

TEST(DadurudeFlapGate, StartSpawnsTwoFlapsUnderTheGate) {
    FlapGateRig r;
    r.tick();
    EXPECT_EQ(r.state(), 1);
    EXPECT_EQ(r.m(kFgtGate).scale.to_host(), 3.0f);
    for (const uint64_t at : {fgt::kFirst, fgt::kSecond}) {
        SCOPED_TRACE(at);
        // An assertion that stops the test here, because flap() below would index the table with a
        // -1.
        ASSERT_GE(r.i32(at), 3);
        const MobyRecord& fl = r.flap(at);
        EXPECT_EQ(fl.class_id, kDadurudeFlapClass);
        EXPECT_EQ(fl.spawn_mark, 64);
        EXPECT_EQ(fl.always_active, 1);
        EXPECT_EQ(fl.render_word, 0x55u);
        EXPECT_EQ(fl.flags, at == fgt::kFirst ? 0x0121 : 0x8121);
        // The gate stands at z 6 and the flaps start 4 below it.
        EXPECT_EQ(fl.position.z.to_host(), 2.0f);
        // Compared by bits because -0.0 equals 0.0 as a float. The first flap's x angle is
        // expected to be negative zero, the second's plain zero.
        EXPECT_EQ(fl.rotation.x.bits, at == fgt::kFirst ? 0x80000000u : 0u);
        EXPECT_EQ(fl.rotation.y.to_host(), -1.5707964f);
        EXPECT_EQ(fl.rotation.z.to_host(), 1.0f);
    }
    // One free slot: the second flap is -1.
    FlapGateRig one(10.0f, 1);
    one.tick();
    EXPECT_GE(one.i32(fgt::kFirst), 0);
    EXPECT_EQ(one.i32(fgt::kSecond), -1);
}

// Without the hero moby found the flaps keep their own lighting word.
TEST(DadurudeFlapGate, FlapsTakeTheHerosLightingOnlyWhenItIsFound) {
    for (const bool found : {true, false}) {
        SCOPED_TRACE(found);
        FlapGateRig r;
        // tick() still fills in hero_slot when this is false, so hero_found alone has to decide
        // whether 0x55 is copied.
        r.hero_found = found;
        r.tick();
        for (const uint64_t at : {fgt::kFirst, fgt::kSecond}) {
            const MobyRecord fresh = r.flap(at);
            EXPECT_EQ(fresh.render_word, found ? 0x55u : MobyRecord{}.render_word);
        }
    }
}

TEST(DadurudeFlapGate, FlapsWithABlockAreMarked) {
    FlapGateRig r;
    r.tick();
    // The word at offset 92 ends at byte 96, so a shorter block could not be read below.
    ASSERT_GE(r.flap(fgt::kFirst).pvars.size(), 96u) << "a spawned moby's block";
    EXPECT_EQ(pvar_read_u32(r.level.table, static_cast<uint64_t>(r.i32(fgt::kFirst)), 8), 32u);
    EXPECT_EQ(pvar_read_u32(r.level.table, static_cast<uint64_t>(r.i32(fgt::kFirst)), 92) & 1u, 1u);
}

TEST(DadurudeFlapGate, StartsOnlyForTheHeroInsideTheCuboidWithinReach) {
    struct Case {
        const char* what;
        float cuboid_x, hero_x, hero_y;
        int32_t trigger;
        bool starts;
    };
    // Each refused case breaks one condition. By the labels the cuboid reaches 2 from its centre
    // in x: (11.9 - 9.88) / 2 = 1.01 is outside, while (12 - 11.5) / 2 = 0.25 is inside but fails
    // because the reach must be under 12. Height does not count: the first case is 11.9 away in x
    // and y, yet about 13.3 with the 6 units of z, and still starts.
    const Case cases[] = {
        {"inside, 11.9 away", 10.0f, 11.9f, 0.0f, 0, true},
        {"11.9 away, local 1.01", 9.88f, 11.9f, 0.0f, 0, false},
        {"inside, 12 away", 11.5f, 12.0f, 0.0f, 0, false},
        {"inside, corner", 10.0f, 11.0f, 2.0f, 0, true},
        {"no cuboid", 10.0f, 11.0f, 0.0f, -1, false},
        {"missing cuboid", 10.0f, 11.0f, 0.0f, 3, false},
        {"outside", 10.0f, 5.0f, 0.0f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlapGateRig r(c.cuboid_x);
        r.tick();
        r.put(fgt::kTrigger, static_cast<uint32_t>(c.trigger));
        // A planted 0.5 makes the reset visible: a start puts progress back to 0, a refusal leaves
        // it as it was.
        r.put(fgt::kProgress, f(0.5f).bits);
        r.hero_at(c.hero_x, c.hero_y);
        r.tick();
        EXPECT_EQ(r.state(), c.starts ? 2 : 1);
        EXPECT_EQ(r.f32(fgt::kProgress), c.starts ? 0.0f : 0.5f);
        ASSERT_EQ(r.level.game.moby_events.size(), c.starts ? 1u : 0u);
        if (c.starts) {
            EXPECT_EQ(r.level.game.moby_events[0].slot, static_cast<uint64_t>(r.i32(fgt::kFirst)));
            EXPECT_EQ(r.level.game.moby_events[0].kind, 4u);
        }
    }
}

// The reach of 12 is measured from the gate wherever it stands: a gate at
// (-20, 6) with the hero at (-9.5, 0.5) in its cuboid, 11.85 away, opens;
// 12.2 away it does not.
TEST(DadurudeFlapGate, TheReachIsMeasuredFromTheGate) {
    struct Case {
        float gate_x;
        bool starts;
    };
    // The hero is only about 9.5 from the world origin in both cases, so a reach measured from
    // there would open the second gate too.
    for (const Case c : {Case{-20.0f, true}, Case{-20.4f, false}}) {
        SCOPED_TRACE(c.gate_x);
        FlapGateRig r(-10.0f);
        r.m(kFgtGate).position = {f(c.gate_x), f(6.0f), f(0.0f), f(0.0f)};
        r.tick();
        r.hero_at(-9.5f, 0.5f);
        r.tick();
        EXPECT_EQ(r.state(), c.starts ? 2 : 1);
    }
}

TEST(DadurudeFlapGate, StagesRiseTiltAndFold) {
    FlapGateRig r;
    r.tick();
    r.hero_at(11.0f, 0.0f);
    r.tick();
    ASSERT_EQ(r.state(), 2);
    // The first tick spawned the flaps and the second noticed the hero, so this third one is the
    // first to move them.
    r.tick();
    const float f1 = r.f32(fgt::kProgress);
    EXPECT_GT(f1, 0.0f);
    for (const uint64_t at : {fgt::kFirst, fgt::kSecond}) {
        // The rise runs from z 2 at progress 0 to z 6 at progress 1; a progress of 0.25 would give
        // 6 + (1 - 4) = 3. The comparison is exact, so the expression keeps this order of float
        // operations.
        EXPECT_EQ(r.flap(at).position.z.to_host(), 6.0f + (4.0f * f1 - 4.0f));
        EXPECT_NEAR(r.flap(at).position.x.to_host(), 0.3f, 1e-6f) << "half a unit along the gate's first row";
        EXPECT_NEAR(r.flap(at).position.y.to_host(), 0.4f, 1e-6f);
        EXPECT_EQ(r.flap(at).position.w.to_host(), 0.125f);
    }
    EXPECT_GT(r.run_stage(), 10);
    ASSERT_EQ(r.state(), 3);
    EXPECT_EQ(r.f32(fgt::kProgress), 0.0f);
    for (const uint64_t at : {fgt::kFirst, fgt::kSecond}) EXPECT_EQ(r.flap(at).position.z.to_host(), 6.0f);
    r.tick();
    const float f2 = r.f32(fgt::kProgress);
    // The tilt goes from -90 degrees to 0 as progress runs from 0 to 1, so 0.5 would give -45
    // degrees, converted here to radians.
    EXPECT_EQ(r.flap(fgt::kSecond).rotation.y.to_host(), (1.0f - f2) * -90.0f * 0.0174532924f);
    r.run_stage();
    ASSERT_EQ(r.state(), 4);
    for (const uint64_t at : {fgt::kFirst, fgt::kSecond}) EXPECT_EQ(r.flap(at).rotation.y.to_host(), 0.0f);
    r.run_stage();
    EXPECT_EQ(r.state(), 5);
    // Folding ends 0.25 above the gate's own z of 6, with the two flaps turned a quarter turn in
    // opposite directions about x.
    EXPECT_EQ(r.flap(fgt::kFirst).position.z.to_host(), 6.25f);
    EXPECT_EQ(r.flap(fgt::kSecond).position.z.to_host(), 6.25f);
    EXPECT_EQ(r.flap(fgt::kFirst).rotation.x.to_host(), -1.5707964f);
    EXPECT_EQ(r.flap(fgt::kSecond).rotation.x.to_host(), 1.5707964f);
    // A copy of the whole table, so the comparison after one more tick covers the gate, both flaps
    // and their blocks.
    const MobyArray before = r.level.table;
    r.tick();
    EXPECT_EQ(r.level.table, before) << "open is final";
}

TEST(DadurudeFlapGate, RisingFlapsKeepToTheGateWhenItsRowIsZero) {
    FlapGateRig r;
    // A zero row has no direction. Dividing by its length would give no usable position, so the
    // flaps are expected to rise straight up at the gate's x and y.
    r.m(kFgtGate).matrix = {};
    r.m(kFgtGate).matrix[2] = f(0.0f);
    r.tick();
    r.hero_at(11.0f, 0.0f);
    r.tick();
    r.tick();
    for (const uint64_t at : {fgt::kFirst, fgt::kSecond}) {
        EXPECT_EQ(r.flap(at).position.x.to_host(), 0.0f);
        EXPECT_EQ(r.flap(at).position.y.to_host(), 0.0f);
        EXPECT_LT(r.flap(at).position.z.to_host(), 6.0f);
    }
    // A row along z only: its length counts z, the flap moves in x, y by its
    // x, y parts alone (none).
    FlapGateRig up;
    up.m(kFgtGate).matrix = {};
    // The row (0.3, 0, 0.4) has length 0.5, so x moves 0.3 / 0.5 x 0.5 = 0.3. If z were left out
    // of the length, x would come out as 0.5.
    up.m(kFgtGate).matrix[0] = f(0.3f);
    up.m(kFgtGate).matrix[2] = f(0.4f);
    up.tick();
    up.hero_at(11.0f, 0.0f);
    up.tick();
    up.tick();
    EXPECT_NEAR(up.flap(fgt::kFirst).position.x.to_host(), 0.3f, 1e-6f) << "0.3 / 0.5 x 0.5";
}

TEST(DadurudeFlapGate, OneFlapOrNoneStillRunTheStages) {
    for (const bool keep_second : {true, false}) {
        SCOPED_TRACE(keep_second);
        FlapGateRig r;
        r.tick();
        // Saved before the pvar may be overwritten. The moby itself stays in the table, so its
        // placement can still be checked once the gate has lost track of it.
        const int32_t second = r.i32(fgt::kSecond);
        r.put(fgt::kFirst, 0xffffffffu);
        if (!keep_second) r.put(fgt::kSecond, 0xffffffffu);
        r.hero_at(11.0f, 0.0f);
        r.tick();
        ASSERT_EQ(r.state(), 2);
        EXPECT_TRUE(r.level.game.moby_events.empty()) << "the event goes to the first flap only";
        // One call each for states 2, 3 and 4. The gate's own progress drives them, so they finish
        // even with no flap to move.
        r.run_stage();
        r.run_stage();
        r.run_stage();
        EXPECT_EQ(r.state(), 5);
        const MobyRecord& fl = r.m(static_cast<uint64_t>(second));
        // A flap the gate no longer knows keeps its spawn height of 2 and its x angle of zero.
        EXPECT_EQ(fl.position.z.to_host(), keep_second ? 6.25f : 2.0f);
        EXPECT_EQ(fl.rotation.x.to_host(), keep_second ? 1.5707964f : 0.0f);
    }
}

// A flap row is any row of the table, row 0 too; a row past its end is none.
TEST(DadurudeFlapGate, AFlapInRowZeroIsMovedAndOnePastTheTableIsNot) {
    struct Case {
        const char* what;
        bool from_end;  // the row counts from the table's size
        int64_t offset;
        bool moved;
    };
    const Case cases[] = {
        {"row 0", false, 0, true},
        {"the last row", true, -1, true},
        {"one past the table", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlapGateRig r;
        r.tick();
        const uint64_t size = r.level.table.size();
        // The sum is made in signed numbers so that -1 counted from the end gives size - 1, the
        // last row; offset 0 from the end gives size, the first row that does not exist.
        const uint64_t row = static_cast<uint64_t>((c.from_end ? static_cast<int64_t>(size) : 0) + c.offset);
        // The row past the end must not be indexed, hence the check. Clearing the angle ensures
        // that the final -1.5707964 was written by the gate.
        if (row < size) r.m(row).rotation.x = f(0.0f);
        r.put(fgt::kFirst, static_cast<uint32_t>(row));
        r.put(fgt::kSecond, 0xffffffffu);
        r.hero_at(11.0f, 0.0f);
        r.tick();
        ASSERT_EQ(r.state(), 2);
        ASSERT_EQ(r.level.game.moby_events.size(), c.moved ? 1u : 0u);
        if (c.moved) {
            EXPECT_EQ(r.level.game.moby_events[0].slot, row);
        }
        r.run_stage();
        r.run_stage();
        r.run_stage();
        EXPECT_EQ(r.state(), 5);
        if (c.moved) {
            EXPECT_EQ(r.m(row).rotation.x.to_host(), -1.5707964f);
            EXPECT_EQ(r.m(row).position.z.to_host(), 6.25f);
        }
    }
}
TEST(DadurudeFlapGate, ShortBlockAndOtherStatesDoNothing) {
    FlapGateRig r;
    // The gate is in state 0, where a full block would make it spawn its flaps; one missing byte
    // has to prevent that.
    r.m(kFgtGate).pvars.resize(fgt::kBlock - 1);
    MobyArray before = r.level.table;
    r.tick();
    EXPECT_EQ(r.level.table, before);
    FlapGateRig s;
    s.m(kFgtGate).state = 6;
    before = s.level.table;
    s.tick();
    EXPECT_EQ(s.level.table, before);
}

TEST(DadurudeFlapGate, IsTheRowOfItsRecord) {
    // The routine table and the row table share one index, so both are checked at 188. Inserting
    // an entry in just one of them would pair the gate with the wrong record.
    EXPECT_EQ(unit_routines()[188], &flap_gate_update);
    EXPECT_EQ(kUnitRows[188].name, "U376 1248");
}

struct FlapGateRun {
    FlapGateRig rig;
    void tick(uint64_t t) {
        // The hero walks in along x by 0.5 a tick and stops at 10.5, which he reaches at tick 39.
        // At tick 36 he is at x 12, just out of reach with y 0.25; at tick 37 he is at 11.5,
        // inside the cuboid, and the gate starts.
        rig.hero_at(t < 40 ? 30.0f - 0.5f * static_cast<float>(t) : 10.5f, 0.25f);
        rig.tick();
    }
};

// The hero's own position is left out, so his walk alone does not change the digest. The pinned
// values depend on these fields and their order.
void flap_gate_digest(Digest& d, const std::unique_ptr<FlapGateRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    for (const MobyRecord& m : l.table.records) d.add(m.state, m.class_id, m.position, m.rotation, m.flags, m.pvars);
    d.add(l.seed, static_cast<uint64_t>(l.game.moby_events.size()));
}

// The tick count here goes with the 200 passed to run_headless below; another length or another
// hero path calls for new values.
const test::GoldenDigests kFlapGateGoldens[] = {
    {"FlapGate", 200, 0xc65ec64dd24fc008,
     {0xe773b531658585b9, 0x84ab897d564e66ce, 0x67251061dc5da969, 0xbb7197847127076d, 0xbb7197847127076d}},
};

TEST(DadurudeFlapGateHeadless, ThreeStagesRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<FlapGateRun>(); };
    const auto tick = [](std::unique_ptr<FlapGateRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, flap_gate_digest, 200);
    // The second run starts from a newly built rig, so a difference would point to state kept
    // outside it or to a result that is not repeatable.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, flap_gate_digest, 200)));
    EXPECT_TRUE(test::matches_golden(kFlapGateGoldens, "FlapGate", digests));
    // Guards against a run that repeats perfectly because the gate never opened: the three stages
    // must yield many different tables.
    EXPECT_GT(test::distinct_digests(digests), 80u);
}

}  // namespace
}  // namespace qz::game
