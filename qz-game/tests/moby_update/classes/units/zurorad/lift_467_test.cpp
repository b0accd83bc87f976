// The linked lift: set-up, following a control's fraction at 1/6 a tick
// (the target taken when nearer), the lock-linked raise that marks the
// level once and never follows a fraction, a short block, its row, and a
// headless run, pinned.
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/lift_467.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace l467 = lift_467_pvar;

uint8_t lift_byte(const GameState& g) {
    return kLift467LevelInt < g.level_bytes.size() ? g.level_bytes[kLift467LevelInt] : uint8_t{0xee};
}

struct Lift467Rig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 0);
    uint64_t frame = 1;
    explicit Lift467Rig(uint16_t link_class = 900) {
        MobyRecord& m = level.table.records[1];
        m.class_id = 467;
        m.state = 0;
        m.position = {f(0), f(0), f(10), f(1)};
        m.pvars.assign(l467::kBlock, 0);
        pvar_write_f32(level.table, 1, l467::kTop, f(12.0f));
        pvar_write_u32(level.table, 1, l467::kLink, 2);
        MobyRecord& l = level.table.records[2];
        l.class_id = link_class;
        l.state = 1;
        l.pvars.assign(8, 0);
        level.game.level_bytes.assign(128, 0);
    }
    void fraction(float v) { pvar_write_f32(level.table, 2, 0, f(v)); }
    float z() { return level.table.records[1].position.z.to_host(); }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        lift_467_update(ctx, 1);
    }
};

TEST(Lift467, FollowsTheFractionAtASixthATick) {
    Lift467Rig rig;
    rig.fraction(0.5f);
    rig.tick();
    EXPECT_EQ(pvar_read_word(rig.level.table, 1, l467::kHome), f(10));
    EXPECT_EQ(rig.z(), 10.0f);
    rig.tick();
    EXPECT_EQ(rig.z(), 10.0f + 1.0f / 6.0f);
    for (int i = 0; i < 10; ++i) rig.tick();
    EXPECT_EQ(rig.z(), 11.0f);  // the target taken when nearer than a step
    rig.fraction(0.0f);
    rig.tick();
    EXPECT_EQ(rig.z(), 11.0f - 1.0f / 6.0f);
    // A control with a short block counts as 0; a despawned one holds the lift.
    rig.fraction(1.0f);
    rig.level.table.records[2].pvars.resize(3);
    for (int i = 0; i < 10; ++i) rig.tick();
    EXPECT_EQ(rig.z(), 10.0f);
    rig.level.table.records[2].pvars.resize(8);
    pvar_write_f32(rig.level.table, 2, 0, f(1.0f));
    for (uint8_t gone : {uint8_t{253}, uint8_t{254}}) {
        rig.level.table.records[2].state = gone;
        rig.tick();
        EXPECT_EQ(rig.z(), 10.0f) << int(gone);
        EXPECT_EQ(rig.level.table.records[1].state, 1);
    }
}

// Linked to a lock (615 or 575): no fraction followed; when the lock
// reaches state 4 the level integer 53 is set, one event, then up to the
// top for good whatever the lock does.
TEST(Lift467, LockLinkedRaiseMarksTheLevelOnce) {
    for (uint16_t lock : {uint16_t{615}, uint16_t{575}}) {
        Lift467Rig rig(lock);
        rig.fraction(1.0f);
        for (int i = 0; i < 5; ++i) rig.tick();
        EXPECT_EQ(rig.z(), 10.0f) << lock;
        EXPECT_EQ(lift_byte(rig.level.game), 0) << lock;
        rig.level.table.records[2].state = 4;
        rig.tick();
        EXPECT_EQ(rig.level.table.records[1].state, 2);
        EXPECT_EQ(lift_byte(rig.level.game), 1) << lock;
        EXPECT_EQ(rig.level.game.moby_events.size(), 1u);
        if (!rig.level.game.moby_events.empty()) {
            // The event kind 0 with value 0, from the lift.
            const MobyEvent& e = rig.level.game.moby_events.front();
            EXPECT_EQ(e.slot, 1u) << lock;
            EXPECT_EQ(e.sound, 0) << lock;
            EXPECT_EQ(e.kind, 0u) << lock;
        }
        rig.level.table.records[2].state = 1;
        set_level_byte(rig.level.game, kLift467LevelInt, 0);
        for (int i = 0; i < 20; ++i) rig.tick();
        EXPECT_EQ(rig.z(), 12.0f) << lock;
        EXPECT_EQ(lift_byte(rig.level.game), 0) << lock;
        EXPECT_EQ(rig.level.game.moby_events.size(), 1u);
    }
    Lift467Rig short_block;
    short_block.level.table.records[1].pvars.resize(11);
    short_block.tick();
    EXPECT_EQ(short_block.level.table.records[1].state, 0);
}

TEST(Lift467, RowUsesTheRoutine) {
    EXPECT_EQ(test::only_row_routine("U283 467"), &lift_467_update);
}

// A lift on a control swinging its fraction and one on a lock opened at
// tick 300; 600 ticks.
struct Lift467Run {
    Lift467Rig follow;
    Lift467Rig lock{615};
    void tick(uint64_t t) {
        follow.fraction(static_cast<float>(t % 90) / 90.0f);
        follow.tick();
        if (t == 300) lock.level.table.records[2].state = 4;
        lock.tick();
    }
};

void lift_467_digest(Digest& d, const std::unique_ptr<Lift467Run>& r) {
    for (const Lift467Rig* rig : {&r->follow, &r->lock}) {
        const MobyRecord& m = rig->level.table.records[1];
        d.add(m.state, m.position, m.pvars, lift_byte(rig->level.game));
    }
}

const test::GoldenDigests kLift467Goldens[] = {
    {"Lift467", 600, 0x9e7c826af1c407a9,
     {0xf892327d965bbad9, 0x7537994f99abac1f, 0x3cf0a7e56d40167c, 0x6624ec9799f6fcd0, 0x7537994f99abac1f,
      0xe2e2ff9a387fe72d, 0x8db658583d1ad46d, 0x3a9c7f716767d20b, 0x973cc0a3b1694984, 0x8db658583d1ad46d,
      0x74a501d14b1d68ae}},
};

TEST(Lift467Headless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<Lift467Run>(); };
    const auto tick = [](std::unique_ptr<Lift467Run>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, lift_467_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, lift_467_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kLift467Goldens, "Lift467", digests));
    EXPECT_GT(test::distinct_digests(digests), 100u);
}

}  // namespace
}  // namespace qz::game
