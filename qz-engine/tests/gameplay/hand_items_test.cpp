/*
 * Writes small levels to disk and reads their hand-item tables back, checking the values, the
 * gadget list and the error text. A HandItemLevelSpec describes what is written: the default is a
 * complete level, and a test changes single fields to leave out or damage one part.
 * HandItemFixture writes the files when constructed and read then loads them, so each fixture gets
 * a directory name of its own and cases do not see each other's files. The attach points are also
 * checked directly on class blocks held in memory.
 */
#include "qz_build_paths.hpp"
#include "qz-engine/src/gameplay/hand_items.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "qz-engine/tests/support/hand_item_level.hpp"

namespace qz::engine::gameplay {
namespace {

namespace fs = std::filesystem;

using test_support::HandItemLevelSpec;
using LevelSpec = HandItemLevelSpec;

// The member order matters: root is initialised first because writing the level needs it. The
// level returned by the writer goes back into the reader together with the same root.
struct HandItemFixture {
    fs::path root;
    HandItemLevel level;
    HandItemFixture(const std::string& name, const LevelSpec& spec)
        : root(fs::path(QZ_TEST_TMP) / "hand-items" / name), level(test_support::write_hand_item_level(root, spec)) {}
    Res<HandItemTables> read() const { return read_hand_item_tables(root, 1, level); }
};

TEST(HandItems, TheTablesOfALevel) {
    const HandItemFixture f("whole", {});
    auto t = f.read();
    ASSERT_TRUE(t.ok()) << t.error().alternate();
    ASSERT_EQ(t->item_defs.size(), kHandItems);
    // The four fields of item 10 all differ, so two fields read in swapped order would show.
    EXPECT_EQ(t->item_defs[10], (ItemDef{110, 210, 310, 10}));
    EXPECT_EQ(item_def_text(t->item_defs[10]), "ItemDef { slot: 110, attach: 210, o_class: 310, b18: 10 }");
    ASSERT_EQ(t->item_records.size(), kHandItems);
    // Item 36 is the last one. 36 is 0x24, and each word carries its own position in the upper
    // half (0x10024 is word 1), so a shifted word or record cannot match.
    EXPECT_EQ(t->item_records[36], (std::array<uint32_t, 5>{36, 0x10024, 0x20024, 0x30024, 0x40024}));

    // The second list: the first 16 bytes of every item record of the boot
    // executable, in item order.
    ASSERT_EQ(t->item_list.size(), kHandItems);
    // The first item, one in between and the last.
    for (size_t i : {size_t{0}, size_t{7}, size_t{36}}) {
        const auto& e = t->item_list[i];
        // Little-endian, low byte first: item 7 starts with the bytes 07 05, read as 0x507. The
        // shift binds tighter than the OR.
        const auto u16 = [&](size_t at) { return static_cast<uint32_t>(e[at] | e[at + 1] << 8); };
        EXPECT_EQ(u16(0), 0x500 + i) << i;
        EXPECT_EQ(u16(12), 0x100 + i) << i;
        EXPECT_EQ(u16(14), 10 * i) << i << ": the ammunition maximum";
    }

    // The hero class has lists 0, 1 and 2.
    for (size_t k = 0; k < kWrenchLists.size(); ++k) EXPECT_EQ(t->wrench_lists[k].has_value(), k < 3) << k;
    EXPECT_EQ(t->wrench_lists[2], (formats::JointList{{2}, {2, 2}}));
    ASSERT_EQ(t->sequence_table.size(), kSequenceLists);
    ASSERT_EQ(t->sequence_lists.size(), kSequenceLists);
    // The two tables run in parallel but show a list without content differently: sequence_table
    // holds an empty vector, sequence_lists an entry that tests false.
    EXPECT_EQ(t->sequence_table[1], std::vector<uint8_t>{1});
    EXPECT_TRUE(t->sequence_table[3].empty());
    EXPECT_FALSE(t->sequence_lists[63]);

    ASSERT_EQ(t->gadgets.size(), 1u) << "class 209 is not on this level's class list";
    EXPECT_EQ(t->gadgets[0].class_id, 71);
    // 71 / 4 is 17.75, which a float holds exactly, so plain equality works.
    EXPECT_EQ(t->gadgets[0].value.to_host(), 71.0f / 4);
    ASSERT_EQ(t->gadget_lists.size(), 1u);
    EXPECT_EQ(t->gadget_lists[0].second.size(), 2u);
    EXPECT_EQ(t->gadgets[0].pose->sequences.size(), 2u);
}

// A gadget's attach points are its class's joint lists, in table order: a
// list that does not read stays as an empty point (the later ones keep their
// numbers); a count past the block, a block without a list table or shorter
// than its header gives no more.
TEST(HandItems, TheAttachPointsOfAGadgetClass) {
    using Points = std::vector<std::vector<uint8_t>>;
    const std::vector<uint8_t> three = test_support::class_block_with(3);
    // The word at byte 28 of a class block is the offset of its list table. The table begins with
    // a count word, and one 4-byte pointer per list follows.
    const auto table = [&](const std::vector<uint8_t>& b) {
        int32_t t = 0;
        std::memcpy(&t, b.data() + 28, 4);
        return static_cast<size_t>(t);
    };
    // Overwrites one 32-bit word in place without a bounds check, so the offset has to lie inside
    // the block.
    const auto put = [](std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    std::vector<uint8_t> null_second = three;
    // Past the count at 0 and the pointer of list 0 at 4, offset 8 is the pointer of list 1.
    put(null_second, table(three) + 8, 0);
    std::vector<uint8_t> counted_past = three;
    // 1 << 20 claims over a million lists, so the end of the block has to stop the reading, not
    // the count.
    put(counted_past, table(three), 1 << 20);
    std::vector<uint8_t> no_table = three;
    put(no_table, 28, 0);
    struct Case {
        const char* label;
        std::vector<uint8_t> block;
        Points points;
    };
    // In the last case the cut to 71 bytes still leaves the table offset at byte 28 readable, so
    // the length of the header has to be checked before that offset is used.
    const std::vector<Case> cases = {
        {"three lists", three, {{0}, {1}, {2}}},
        {"list 1 a null pointer", null_second, {{0}, {}, {2}}},
        {"no lists", test_support::class_block_with(0), {}},
        {"no list table", no_table, {}},
        {"shorter than a header", std::vector<uint8_t>(three.begin(), three.begin() + 71), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(class_attach_points(c.block), c.points) << c.label;
    // Past the three lists the count names pointers to bytes that are no
    // lists, and then none at all: the points end with the block.
    const Points past = class_attach_points(counted_past);
    // Stops the test before the range below would step past the end of a shorter result.
    ASSERT_GE(past.size(), 3u);
    EXPECT_EQ(Points(past.begin(), past.begin() + 3), (Points{{0}, {1}, {2}}));
    // Each point uses one 4-byte pointer between the table and the end of the block, so 40
    // remaining bytes could give at most 10 points.
    EXPECT_LE(past.size(), (counted_past.size() - table(three)) / 4);

    // The reader gives each gadget its points.
    LevelSpec spec;
    spec.gadget_lists = 2;
    const HandItemFixture f("attach-points", spec);
    auto t = f.read();
    ASSERT_TRUE(t.ok()) << t.error().alternate();
    ASSERT_EQ(t->gadgets.size(), 1u);
    EXPECT_EQ(t->gadgets[0].attach_points, (Points{{0}, {1}}));
}

// Class 209 is added after the gadgets of the level when it is on the class list, has a
// class-table record and is not a gadget yet. The second case expects 2 gadgets, not 3, because it
// must not be added twice; the third leaves it out without failing the read.
TEST(HandItems, ClassTwoHundredNineJoinsTheGadgets) {
    struct Case {
        const char* label;
        LevelSpec spec;
        size_t gadgets;
    };
    LevelSpec listed;
    listed.classes = {0, 71, 209};
    LevelSpec in_gadgets = listed;
    in_gadgets.gadgets = {71, 209};
    LevelSpec no_entry = listed;
    no_entry.class_209_record = false;
    const std::vector<Case> cases = {
        {"listed, not a gadget", listed, 2},
        {"already a gadget", in_gadgets, 2},
        {"no class-table entry at its index", no_entry, 1},
    };
    for (const Case& c : cases) {
        // The loop variable refers into the vector, so the pointer difference is the case's index
        // and the directories become 209-0, 209-1 and 209-2.
        const HandItemFixture f(fmt::format("209-{}", &c - cases.data()), c.spec);
        auto t = f.read();
        ASSERT_TRUE(t.ok()) << c.label << ": " << t.error().alternate();
        ASSERT_EQ(t->gadgets.size(), c.gadgets) << c.label;
        if (c.gadgets == 2) {
            EXPECT_EQ(t->gadgets[1].class_id, 209) << c.label;
            EXPECT_EQ(t->gadgets[1].value.to_host(), 209.0f / 4) << c.label;
        }
        EXPECT_EQ(t->gadget_lists.size(), c.gadgets) << c.label;
    }
    // The appended record is the class-table entry's copy, with the block's sequences.
    const HandItemFixture f("209-copy", listed);
    auto t = f.read();
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(t->gadgets[1].pose->joint_count, 7u);
    // One sequence, where gadget 71 has two in the default level, so lists taken from the wrong
    // class would show.
    EXPECT_EQ(t->gadget_lists[1].second.size(), 1u);
}

TEST(HandItems, EachFailureNamesItsStep) {
    struct Case {
        const char* label;
        LevelSpec spec;
        // Just the start of the message is compared, because the rest can hold paths that depend
        // on the build directory.
        std::string starts;
    };
    LevelSpec no_boot;
    no_boot.boot = false;
    LevelSpec no_overlay;
    no_overlay.overlay = false;
    LevelSpec cut;
    cut.definitions_whole = false;
    LevelSpec records_cut;
    records_cut.item_records_whole = false;
    LevelSpec no_hero;
    no_hero.hero_class = false;
    no_hero.classes = {71};
    LevelSpec hero_unlisted = {};
    // The hero class itself is still written here and is missing from the class list alone; the
    // message is the same as when the class does not exist.
    hero_unlisted.classes = {71, 500};
    LevelSpec broken;
    broken.broken_gadget_sequences = true;
    const std::vector<Case> cases = {
        {"no boot executable", no_boot, "boot ELF: reading "},
        {"no overlay", no_overlay, "level overlay: reading "},
        {"definitions cut short", cut, "item definitions"},
        {"item records cut short", records_cut, "vaddr 0x1dffb0+0x378 is not in any ELF load segment"},
        {"no hero class", no_hero, "no class 0"},
        {"hero class not listed", hero_unlisted, "no class 0"},
        {"gadget sequences", broken, "gadget 71 sequences: "},
    };
    for (const Case& c : cases) {
        const HandItemFixture f(std::string("fail-") + std::to_string(&c - cases.data()), c.spec);
        auto t = f.read();
        // Stops the test when the read succeeds, since there is no error to look at then.
        ASSERT_FALSE(t.ok()) << c.label;
        EXPECT_TRUE(t.error().alternate().starts_with(c.starts)) << c.label << ": " << t.error().alternate();
    }
}

}  // namespace
}  // namespace qz::engine::gameplay
