/*
 * Checks adopt_level13_ship, which on level 13 makes the placed ship moby the one that the ship
 * record refers to. The call changes two things together, the moby table and the ship record, so
 * the tests look at both. ship_table and escaped_ship give a pair for which the adoption goes
 * through, and each test changes one part of it. The first test follows all the changes, the
 * second shows that one unmet condition leaves everything as it was, and the third covers a record
 * that already points at the placed ship.
 */
#include <gtest/gtest.h>

#include <string>

#include "qz-engine/src/gameplay/level_state.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::engine::gameplay {
namespace {

game::MobyRecord moby(uint16_t class_id, uint8_t state) {
    game::MobyRecord m;
    m.class_id = class_id;
    m.state = state;
    return m;
}

// Slot 0 an earlier ship, slot 1 a removed ship moby, slot 2 the placed
// ship with two private words, slot 3 a second ship moby.
game::MobyArray ship_table() {
    game::MobyArray t;
    // Slot 1 has the right class, 533, but state 254 counts as removed, so the search has to pass
    // over it and stop at slot 2. Slot 3 would also do, which shows that the first match wins.
    t.records = {moby(534, 0), moby(533, 254), moby(533, 0), moby(533, 0)};
    t.records[0].kept_in_grid = 1;
    // 0x0013 is 0x10 plus the two bits 0x3 that adoption clears, so the bit that must survive can
    // be told from those that must go.
    t.records[2].flags = 0x0013;
    t.records[2].pvars = {1, 0, 0, 0, 0xfe, 0xff, 0xff, 0xff, 9};  // 1, -2 and a lone byte
    // None of these animation values is one that adoption sets, so each field shows whether it was
    // reset.
    t.records[2].anim.phase = formats::Ps2Float::from_host(0.5f);
    t.records[2].anim.current_sequence = 7;
    t.records[2].anim.current_frame = 3;
    t.records[2].anim.target_sequence = 8;
    t.records[2].anim.next_frame = 4;
    return t;
}

game::ShipRecord escaped_ship() {
    game::ShipRecord ship;
    ship.ship_number = 2;
    ship.adopted = 1;
    ship.present = 1;
    // The record still points at the earlier ship, which must be dropped when the placed one takes
    // over.
    ship.slot = 0;
    return ship;
}

TEST(LevelShip, OnLevel13TheEscapeShipIsAdopted) {
    struct Case {
        const char* name;
        bool grid_flag;
        std::optional<game::MobySpawnTemplate> tmpl;
        uint8_t kept;
    };
    game::MobySpawnTemplate in_grid;
    in_grid.kept_in_grid = 1;
    const Case cases[] = {{"template in the grid", true, in_grid, 1},
                          {"template out of the grid", false, game::MobySpawnTemplate{}, 0},
                          {"no template", false, std::nullopt, 0}};
    for (const Case& c : cases) {
        game::test::FakeClassProvider classes;
        // The grid flag of the adopted ship comes from the template of class 533; with no template
        // it is 0.
        if (c.tmpl) classes.templates[533] = *c.tmpl;
        game::MobyArray table = ship_table();
        game::ShipRecord ship = escaped_ship();
        testing::internal::CaptureStdout();
        adopt_level13_ship(table, ship, 13, classes);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "gameplay: level 13 with ship 2 after the escape: the placed ship 533 (moby 2) adopted\n")
            << c.name;
        EXPECT_EQ(ship.present, 1);
        EXPECT_EQ(ship.slot, 2u) << "the first ship moby in a live state";
        EXPECT_EQ(ship.ship_number, 2u);
        EXPECT_EQ(ship.adopted, 1);
        EXPECT_EQ(ship.flag, 1);
        EXPECT_EQ(ship.placement[0].to_host(), 464.66f);
        EXPECT_EQ(ship.placement[1].to_host(), 580.68f);
        EXPECT_EQ(ship.placement[2].to_host(), 316.72f);
        EXPECT_EQ(ship.placement[6].to_host(), 2.77f);
        // Compared as bits, so a negative zero would not pass.
        for (size_t i : {3, 4, 5, 7}) EXPECT_EQ(ship.placement[i].bits, 0u) << i;
        // The block has 9 bytes: two whole little-endian words, 1 and -2, and one byte too few to
        // make a third.
        EXPECT_EQ(ship.saved_private, (std::array<int32_t, 3>{1, -2, -1})) << "a word the block does not hold is -1";

        EXPECT_EQ(table[0].flags & 0x3, 0x3) << "the earlier ship leaves the update";
        EXPECT_EQ(table[0].kept_in_grid, 0);
        const game::MobyRecord& m = table[2];
        EXPECT_EQ(m.flags, 0x0010) << "flags 0x3 cleared, the rest kept";
        EXPECT_EQ(m.kept_in_grid, c.kept) << c.name;
        EXPECT_EQ(m.anim.phase.bits, 0u);
        EXPECT_EQ(m.anim.current_sequence, 1);
        EXPECT_EQ(m.anim.current_frame, 0);
        EXPECT_EQ(m.anim.target_sequence, 1);
        EXPECT_EQ(m.anim.next_frame, 0);
        EXPECT_EQ(table[3].flags, 0) << "only the first ship moby";
    }
}

TEST(LevelShip, ElsewhereNothingChangesAndNothingPrints) {
    struct Case {
        const char* name;
        uint32_t level;
        uint32_t ship_number;
        uint8_t adopted;
        bool ship_mobys;
    };
    // Each case breaks a single condition: the level on either side of 13, the ship's number, the
    // adopted mark, or the moby to adopt.
    const Case cases[] = {{"level 12", 12, 2, 1, true},
                          {"level 14", 14, 2, 1, true},
                          {"ship 1", 13, 1, 1, true},
                          {"not adopted", 13, 2, 0, true},
                          {"no live ship moby", 13, 2, 1, false}};
    for (const Case& c : cases) {
        game::test::FakeClassProvider classes;
        game::MobyArray table = ship_table();
        if (!c.ship_mobys) {
            // Slot 1 is already removed, so with slot 2 in state 253 and slot 3 of another class
            // no live 533 is left.
            table.records[2].state = 253;
            table.records[3].class_id = 532;
        }
        // Whole copies are compared afterwards, so a change to any field that takes part in the
        // comparison is noticed.
        const game::MobyArray before = table;
        game::ShipRecord ship = escaped_ship();
        ship.ship_number = c.ship_number;
        ship.adopted = c.adopted;
        const game::ShipRecord ship_before = ship;
        testing::internal::CaptureStdout();
        adopt_level13_ship(table, ship, c.level, classes);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
        EXPECT_EQ(table, before) << c.name;
        EXPECT_EQ(ship, ship_before) << c.name;
    }
}

TEST(LevelShip, AShipAdoptedAtTheSameSlotIsNotDropped) {
    game::test::FakeClassProvider classes;
    game::MobyArray table = ship_table();
    game::ShipRecord ship = escaped_ship();
    // The record's old slot and the slot to adopt are now the same. Dropping the old ship here
    // would set the 0x3 flags on the very moby being adopted.
    ship.slot = 2;
    adopt_level13_ship(table, ship, 13, classes);
    EXPECT_EQ(table[2].flags & 0x3, 0) << "the same moby is adopted again, not dropped";
    EXPECT_EQ(table[0].flags, 0) << "slot 0 was not the record's";
    EXPECT_EQ(table[0].kept_in_grid, 1);
}

}  // namespace
}  // namespace qz::engine::gameplay
