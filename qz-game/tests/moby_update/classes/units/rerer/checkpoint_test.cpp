// The level-12 checkpoint box: the gates (frame 0, a pending level flow, a
// negative or missing cuboid), the inclusive box, the mark with its change
// record and the respawn placement, the despawn of a marked checkpoint, a
// number whose entry lies past the table (or overflows a word), non-finite
// placements, and a headless run of a hero who walks through the box.
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/checkpoint.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace cpv = rerer_checkpoint_pvar;

// The checkpoint's row in the level's moby table. Setup, pvar writes and the update call all go
// through this one index, so they have to agree on it.
constexpr uint64_t kCpRow = 1;

// Cuboid 1 spans [8, 12] on each axis around (10, 10, 0).
struct CpRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 4);
    // Passed to the routine and then advanced, so the first tick sees frame 1 and gets past the
    // frame 0 gate. A test that wants the gate sets this to 0, and the tick after that one runs as
    // frame 1.
    uint64_t frame = 1;
    // The entry in level_bytes is number + 92, so the default 3 marks byte 95. A request of -1
    // queues no flow, which leaves later ticks free to run. Cuboid 1 is the box around (10, 10,
    // 0), while cuboid 0 sits at x = 30, well away from it.
    explicit CpRig(int32_t number = 3, int32_t request = -1, int32_t cuboid = 1) {
        level.game.current_level = 12;
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {test::cuboid_at(30.0f, 0.0f, 0.0f), test::cuboid_at(10.0f, 10.0f, 0.0f)};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        level.game.shared_level_record = record;
        level.game.level_bytes.assign(128, 0);
        MobyRecord& m = level.table.records[kCpRow];
        m.class_id = kRererCheckpointClass;
        m.state = 1;
        m.pvars.assign(cpv::kBlock, 0);
        put(cpv::kCuboid, cuboid);
        put(cpv::kNumber, number);
        put(cpv::kRequest, request);
        // Outside both cuboids, so nothing triggers until a test moves the hero.
        hero_at(20.0f, 20.0f, 0.0f);
    }
    MobyRecord& m() { return level.table.records[kCpRow]; }
    // The cast keeps the bit pattern, so -1 is stored as 0xffffffff and the negative cases reach
    // the routine as signed words.
    void put(uint64_t at, int32_t v) { pvar_write_u32(level.table, kCpRow, at, static_cast<uint32_t>(v)); }
    void hero_at(float x, float y, float z) { level.hero.position = {f(x), f(y), f(z), f(1.0f)}; }
    // Places the hero inside cuboid 1. The ground height 0.25 differs from the hero's z of 0.5 on
    // purpose: a test can then tell which of the two ended up in the respawn placement.
    void hero_in() {
        hero_at(11.0f, 9.5f, 0.5f);
        level.hero.ground_height = f(0.25f);
        level.hero.rotation.z = f(-1.5f);
    }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        rerer_checkpoint_update(ctx, kCpRow);
    }
};

TEST(RererCheckpoint, TriggersOnceMarkingItsEntryAndTheRespawnPlacement) {
    CpRig r(3, 17);
    r.tick();
    EXPECT_TRUE(r.level.game.change_log.empty()) << "the hero is outside";
    r.hero_in();
    r.tick();
    EXPECT_EQ(r.level.game.level_bytes.at(95), 1);
    ASSERT_EQ(r.level.game.change_log.size(), 1u);
    EXPECT_EQ(r.level.game.change_log[0], (ProgressChange{ProgressKind::Flag, 1, 0, 95, 0}));
    const InteractionSpot& s = r.level.game.interaction_spot;
    EXPECT_EQ(s.flag, 1);
    EXPECT_EQ(s.position[0], f(11.0f));
    EXPECT_EQ(s.position[1], f(9.5f));
    EXPECT_EQ(s.position[2], f(0.25f)) << "the last ground height, not the hero's height";
    EXPECT_EQ(s.heading, f(-1.5f));
    ASSERT_EQ(r.level.game.flow_requests.size(), 1u);
    EXPECT_EQ(r.level.game.flow_requests[0], (FlowRequest{0, 0, 17}));
    EXPECT_EQ(r.level.game.flow_mode, 2u);
    // The flow is pending: nothing, not even the despawn.
    r.tick();
    EXPECT_EQ(r.m().state, 1);
    // Ends the flow by hand, since nothing else in the rig clears the mode. The next tick finds
    // byte 95 already set and takes the despawn path without logging or queueing again.
    r.level.game.flow_mode = 0;
    r.tick();
    EXPECT_EQ(r.m().state, moby_state::kRemovedStatic) << "a marked checkpoint removes itself";
    EXPECT_EQ(r.level.game.change_log.size(), 1u);
    EXPECT_EQ(r.level.game.flow_requests.size(), 1u);
}

TEST(RererCheckpoint, TheGatesKeepItIdle) {
    struct Case {
        const char* what;
        int32_t cuboid;
        uint32_t flow_mode;
        uint64_t frame;
    };
    // Each case breaks one gate and leaves the others open, with the hero in place and a request
    // of 4 that would otherwise queue. Cuboid 2 is the first index past the rig's two shapes.
    const Case cases[] = {
        {"frame 0", 1, 0, 0},
        {"a pending flow", 1, 2, 5},
        {"flow mode 1", 1, 1, 5},
        {"a negative cuboid", -1, 0, 5},
        {"a cuboid the level lacks", 2, 0, 5},
    };
    for (const Case& c : cases) {
        CpRig r(3, 4, c.cuboid);
        r.hero_in();
        r.level.game.flow_mode = c.flow_mode;
        r.frame = c.frame;
        r.tick();
        EXPECT_TRUE(r.level.game.change_log.empty()) << c.what;
        EXPECT_EQ(r.level.game.level_bytes.at(95), 0) << c.what;
        EXPECT_EQ(r.level.game.interaction_spot.flag, 0) << c.what;
        EXPECT_EQ(r.level.game.flow_requests.size(), 0u) << c.what;
        EXPECT_EQ(r.m().pvars.size(), cpv::kBlock) << c.what;
    }
    // Frame 0 does not even despawn a marked checkpoint; frame 1 does.
    CpRig marked;
    marked.level.game.level_bytes.at(95) = 1;
    marked.frame = 0;
    marked.tick();
    EXPECT_EQ(marked.m().state, 1);
    marked.tick();
    EXPECT_EQ(marked.m().state, moby_state::kRemovedStatic);
}

TEST(RererCheckpoint, CuboidZeroIsABoxToo) {
    CpRig r(3, -1, 0);
    // Cuboid 0 is centred on (30, 0, 0) and reaches 2 units each way, so (31, 1, 0) is inside.
    // Index 0 must not be read as "no cuboid"; only negative values mean that.
    r.hero_at(31.0f, 1.0f, 0.0f);
    r.tick();
    EXPECT_EQ(r.level.game.level_bytes.at(95), 1);
    EXPECT_TRUE(r.level.game.flow_requests.empty()) << "a negative request queues nothing";
}

TEST(RererCheckpoint, TheBoxIsInclusive) {
    struct Case {
        float x, y, z;
        bool inside;
    };
    // The faces lie at 8 and 12 on x and y, and at -2 and 2 on z. Those values are exact in a
    // float, so the true cases test equality with the face, and the false ones step 0.01 beyond
    // it.
    const Case cases[] = {
        {12.0f, 10.0f, 0.0f, true},  {8.0f, 10.0f, 0.0f, true},   {10.0f, 12.0f, 0.0f, true},
        {10.0f, 8.0f, 2.0f, true},   {10.0f, 10.0f, -2.0f, true}, {12.01f, 10.0f, 0.0f, false},
        {10.0f, 7.99f, 0.0f, false}, {10.0f, 10.0f, 2.01f, false},
    };
    for (const Case& c : cases) {
        CpRig r;
        r.hero_at(c.x, c.y, c.z);
        r.tick();
        EXPECT_EQ(r.level.game.level_bytes.at(95), c.inside ? 1 : 0) << c.x << "," << c.y << "," << c.z;
    }
}

TEST(RererCheckpoint, AnEntryPastTheTableTriggersEveryTick) {
    // The logged index is number + 92 in 64 bits. The largest int32 gives 2147483739 instead of
    // wrapping to a negative, and -93 gives -1, which as an unsigned index is the largest uint64.
    // Neither falls within the 128 entries.
    struct Case {
        int32_t number;
        uint64_t logged;
    };
    const Case cases[] = {
        {-92, 0},   // the first entry
        {35, 127},  // the last entry: marked once, then despawned
        {36, 128},
        {1000, 1092},
        {std::numeric_limits<int32_t>::max(), uint64_t{0x7fffffff} + 92},
        {-93, std::numeric_limits<uint64_t>::max()},
    };
    for (const Case& c : cases) {
        CpRig r(c.number);
        // Starts from an empty table so that the routine has to grow it to 128 bytes itself, even
        // when the entry turns out to lie beyond that.
        r.level.game.level_bytes.clear();
        r.hero_in();
        // With the default request of -1 no flow holds back the second and third ticks. An entry
        // in the table is marked on the first tick and despawns on the second; one past the table
        // can't be marked, so all three ticks log a change.
        for (int k = 0; k < 3; ++k) r.tick();
        EXPECT_EQ(r.level.game.level_bytes.size(), 128u) << "grown to the table";
        const bool inside = c.logged < 128;
        EXPECT_EQ(r.level.game.change_log.size(), inside ? 1u : 3u) << c.number;
        for (const ProgressChange& ch : r.level.game.change_log) {
            EXPECT_EQ(ch.index, c.logged) << c.number;
            EXPECT_EQ(ch.small, 1) << c.number;
        }
        EXPECT_EQ(r.m().state, inside ? moby_state::kRemovedStatic : 1) << c.number;
        // The sum covers the whole table, so a write to a wrong byte shows up as well as a missing
        // one.
        uint64_t marks = 0;
        for (uint8_t b : r.level.game.level_bytes) marks += b;
        EXPECT_EQ(marks, inside ? 1u : 0u) << c.number;
    }
}

TEST(RererCheckpoint, AShortBlockGrowsAndTheTableKeepsItsOtherBytes) {
    CpRig r;
    // Read little-endian, the two bytes 1, 1 and the zeros after them give 257, past the two
    // cuboids. The tick therefore stops at the cuboid gate, yet the block has already grown to its
    // 12 bytes.
    r.m().pvars.assign(2, 1);  // cuboid word 0x0101 after growth: missing, and n 0
    r.tick();
    EXPECT_EQ(r.m().pvars, (std::vector<uint8_t>{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    CpRig longer;
    // A table longer than 128 bytes must be neither cut back nor cleared, and byte 150 lies beyond
    // that minimum.
    longer.level.game.level_bytes.assign(200, 0);
    longer.level.game.level_bytes.at(150) = 7;
    longer.hero_in();
    longer.tick();
    EXPECT_EQ(longer.level.game.level_bytes.size(), 200u);
    EXPECT_EQ(longer.level.game.level_bytes.at(150), 7);
    EXPECT_EQ(longer.level.game.level_bytes.at(95), 1);
}

TEST(RererCheckpoint, NonFinitePlacementsBecomeTheLargestFloat) {
    // Positive infinity and a NaN with its sign bit set. Both are replaced by the largest finite
    // magnitude, and each keeps its sign. The box still triggers, because it tests the hero's
    // position and not the ground height.
    const Ps2Float pos_inf = Ps2Float::from_bits(0x7f800000), neg_nan = Ps2Float::from_bits(0xffc00000);
    const Ps2Float largest = Ps2Float::from_bits(0x7f7fffff), neg_largest = Ps2Float::from_bits(0xff7fffff);
    CpRig r;
    r.hero_in();
    r.level.hero.ground_height = pos_inf;
    r.level.hero.rotation.z = neg_nan;
    r.tick();
    EXPECT_EQ(r.level.game.interaction_spot.position[2], largest);
    EXPECT_EQ(r.level.game.interaction_spot.heading, neg_largest);
    EXPECT_EQ(r.level.game.interaction_spot.position[0], f(11.0f));
}

TEST(RererCheckpoint, TheRegistryRowRunsIt) {
    // The other tests call the routine directly, so only this one notices if the registry row
    // stops pointing at it.
    EXPECT_EQ(test::only_row_routine("U411 1404"), &rerer_checkpoint_update);
}

// ---- Headless ----------------------------------------------------------------------

// The hero walks along x through the box and back over 400 ticks; the
// checkpoint triggers once, queues its flow request, and the flow ends at
// tick 200, when the marked checkpoint goes. A second one, past the table,
// triggers on each tick inside.
struct CpRun {
    CpRig rig{3, 9};
    // Number 60 gives entry 152, past the 128-byte table, and the request of -1 keeps its flow
    // mode clear, so it can trigger for the whole run.
    CpRig past{60, -1};
    void tick(uint64_t t) {
        const float phase = static_cast<float>(t % 200);
        // x climbs from 2 to 18 over 100 ticks and then returns. It is within [8, 12] for phases
        // 38 to 62 and again for 138 to 162, while y = 10 and z = 1 stay inside throughout.
        const float x = phase < 100.0f ? 2.0f + phase * 0.16f : 18.0f - (phase - 100.0f) * 0.16f;
        for (CpRig* r : {&rig, &past}) {
            r->hero_at(x, 10.0f, 1.0f);
            r->level.hero.ground_height = f(0.5f);
            r->level.hero.rotation.z = f(phase < 100.0f ? 0.0f : 3.0f);
            // Cleared before the update, so the marked checkpoint despawns within this same tick.
            // The hero is back at x = 2 by then, which shows that the despawn doesn't need him in
            // the box.
            if (t == 200) r->level.game.flow_mode = 0;
            r->tick();
        }
    }
};

// Covers every record of both rigs, not just the checkpoint's row, so a stray write to a neighbour
// changes the digest too. Adding or dropping a field here means renewing kCpGoldens.
void cp_digest(Digest& d, const std::unique_ptr<CpRun>& r) {
    for (const CpRig* g : {&r->rig, &r->past}) {
        for (const MobyRecord& m : g->level.table.records) d.add(m.state, m.pvars);
        const GameState& s = g->level.game;
        for (const ProgressChange& c : s.change_log) d.add(c.kind, c.small, c.value, c.index, c.extra);
        for (const FlowRequest& q : s.flow_requests) d.add(q.kind, q.value, q.extra);
        d.add(s.level_bytes, s.flow_mode, s.interaction_spot.flag,
              s.interaction_spot.position, s.interaction_spot.heading, g->level.seed);
    }
}

// The name and the 400 ticks match the run below. A deliberate change to the routine's results or
// to the hero's path also moves these values.
const test::GoldenDigests kCpGoldens[] = {
    {"RererCheckpoint", 400, 0x6841f560faf6c967,
     {0x3c28650ee687199a, 0x304d388ca9c5e133, 0xb482a5200d0ca766, 0xa28cabc35588e4ff, 0x0a580bb0dd9bba23,
      0xed158bc514a2c2b1, 0xb289e23faf353357, 0x2918da6c9ceddc9f}},
};

TEST(RererCheckpointHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<CpRun>(); };
    const auto tick = [](std::unique_ptr<CpRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, cp_digest, 400);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, cp_digest, 400)));
    EXPECT_TRUE(test::matches_golden(kCpGoldens, "RererCheckpoint", digests));
    // A further run without digests, so that a broken rule fails on a readable count or state and
    // not only on a hash.
    CpRun run;
    for (uint64_t t = 0; t < 400; ++t) run.tick(t);
    EXPECT_EQ(run.rig.level.game.change_log.size(), 1u);
    EXPECT_EQ(run.rig.level.game.flow_requests.size(), 1u);
    EXPECT_EQ(run.rig.m().state, moby_state::kRemovedStatic);
    // 4 / 0.16 = 25 ticks a crossing, four crossings.
    EXPECT_GE(run.past.level.game.change_log.size(), 96u);
    EXPECT_LE(run.past.level.game.change_log.size(), 104u);
    EXPECT_EQ(run.past.m().state, 1);
}

}  // namespace
}  // namespace qz::game
