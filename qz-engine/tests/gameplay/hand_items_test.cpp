#include "qz-engine/src/gameplay/hand_items.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::engine::gameplay {
namespace {

namespace fs = std::filesystem;
namespace fx = formats::testing;

// 37 definitions; definition i has slot 100 + i, attach 200 + i, o_class
// 300 + i, the byte 24 = i and the words 24, 36 .. 48 = i << 8 | k.
std::vector<uint8_t> definitions() {
    std::vector<uint8_t> out(kItemDefinitionBytes, 0);
    auto put = [&](size_t at, uint32_t v) {
        for (size_t k = 0; k < 4; ++k) out[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    for (uint32_t i = 0; i < kHandItems; ++i) {
        const size_t d = 76 * i;
        put(d + 8, 100 + i);
        put(d + 12, 200 + i);
        put(d + 16, 300 + i);
        const uint32_t words[] = {24, 36, 40, 44, 48};
        for (uint32_t k = 0; k < 5; ++k) put(d + words[k], i << 8 | k);
    }
    return out;
}

// A class block with `lists` joint lists (list n: joint bytes {n}, payload
// {n, n}) and `sequences` sequences of one frame.
std::vector<uint8_t> class_block_with(size_t lists, size_t sequences = 0) {
    fx::ClassSpec spec;
    for (size_t n = 0; n < lists; ++n)
        spec.joint_lists.push_back({{static_cast<uint8_t>(n)}, {static_cast<uint8_t>(n), static_cast<uint8_t>(n)}});
    for (size_t s = 0; s < sequences; ++s) {
        fx::SequenceSpec q;
        q.frames.push_back(fx::FrameSpec{});
        spec.sequences.push_back(q);
    }
    return fx::encode_class(spec);
}

struct LevelSpec {
    bool overlay = true;
    bool boot = true;
    bool definitions_whole = true;
    bool hero_class = true;
    std::vector<int32_t> gadgets = {71};
    bool broken_gadget_sequences = false;
    std::vector<uint32_t> classes = {0, 71, 500};  // the level's class list
    bool class_209_record = true;
};

// The level's files under a fresh folder; the class list the reader gets.
struct HandItemFixture {
    fs::path root;
    HandItemLevel level;
    HandItemFixture(const std::string& name, const LevelSpec& spec) {
        root = fs::path(QZ_TEST_TMP) / "hand-items" / name;
        fs::remove_all(root);
        const fs::path dir = root / "levels" / "01";
        if (spec.boot) test_support::put_file(root / "boot" / "SCUS_010.01", fx::item_boot_executable());
        if (spec.overlay) {
            std::vector<uint8_t> defs = definitions();
            if (!spec.definitions_whole) defs.pop_back();
            const auto sections = fx::item_overlay_sections(
                fx::give_item_site(fx::kFixtureVendorAt, fx::kFixtureDefinitionsAt), std::move(defs));
            test_support::put_file(dir / "overlay.bin", fx::overlay_file(sections));
        }
        fx::CoreWriter core;
        if (spec.hero_class) core.add_moby_class(0, class_block_with(3));
        for (int32_t id : spec.gadgets) {
            std::vector<uint8_t> plain = class_block_with(0, 2);
            if (spec.broken_gadget_sequences) {
                for (size_t k = 0; k < 4; ++k) plain[72 + k] = k == 3 ? 0x7f : 0;  // a sequence far past the end
            }
            const std::vector<uint8_t> stream = fx::wad_pack(plain);
            const uint32_t at = core.add_data(stream);
            formats::Record16 entry;
            const uint32_t words[] = {at, static_cast<uint32_t>(id), static_cast<uint32_t>(stream.size())};
            for (size_t w = 0; w < 3; ++w)
                for (size_t k = 0; k < 4; ++k) entry.bytes[4 * w + k] = static_cast<uint8_t>(words[w] >> (8 * k));
            core.gadgets.push_back(entry);
            core.add_moby_class(id, plain);
        }
        core.add_moby_class(209, class_block_with(1, 1));
        test_support::put_file(dir / "core_index.bin", core.index());
        test_support::put_file(dir / "core_data.bin", fx::wad_pack(core.data()));

        level.class_ids = spec.classes;
        for (uint32_t id : spec.classes) {
            auto pose = std::make_shared<formats::MobyBindPose>();
            pose->joint_count = id == 209 ? 7 : 1;
            level.class_records.push_back(id == 209 && !spec.class_209_record ? nullptr : pose);
            level.class_values.push_back(formats::Ps2Float::from_host(float(id) / 4));
        }
    }
    Res<HandItemTables> read() const { return read_hand_item_tables(root, 1, level); }
};

TEST(HandItems, TheTablesOfALevel) {
    const HandItemFixture f("whole", {});
    auto t = f.read();
    ASSERT_TRUE(t.ok()) << t.error().alternate();
    ASSERT_EQ(t->item_defs.size(), kHandItems);
    EXPECT_EQ(t->item_defs[10], (ItemDef{110, 210, 310, 10}));
    EXPECT_EQ(item_def_text(t->item_defs[10]), "ItemDef { slot: 110, attach: 210, o_class: 310, b18: 10 }");
    ASSERT_EQ(t->item_records.size(), kHandItems);
    EXPECT_EQ(t->item_records[36], (std::array<uint32_t, 5>{0x2400, 0x2401, 0x2402, 0x2403, 0x2404}));

    // The hero class has lists 0, 1 and 2.
    for (size_t k = 0; k < kWrenchLists.size(); ++k) EXPECT_EQ(t->wrench_lists[k].has_value(), k < 3) << k;
    EXPECT_EQ(t->wrench_lists[2], (formats::JointList{{2}, {2, 2}}));
    ASSERT_EQ(t->sequence_table.size(), kSequenceLists);
    ASSERT_EQ(t->sequence_lists.size(), kSequenceLists);
    EXPECT_EQ(t->sequence_table[1], std::vector<uint8_t>{1});
    EXPECT_TRUE(t->sequence_table[3].empty());
    EXPECT_FALSE(t->sequence_lists[63]);

    ASSERT_EQ(t->gadgets.size(), 1u) << "class 209 is not on this level's class list";
    EXPECT_EQ(t->gadgets[0].class_id, 71);
    EXPECT_EQ(t->gadgets[0].value.to_host(), 71.0f / 4);
    ASSERT_EQ(t->gadget_lists.size(), 1u);
    EXPECT_EQ(t->gadget_lists[0].second.size(), 2u);
    EXPECT_EQ(t->gadgets[0].pose->sequences.size(), 2u);
}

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
        const HandItemFixture f(fmt::format("209-{}", c.gadgets), c.spec);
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
    EXPECT_EQ(t->gadget_lists[1].second.size(), 1u);
}

TEST(HandItems, EachFailureNamesItsStep) {
    struct Case {
        const char* label;
        LevelSpec spec;
        std::string starts;
    };
    LevelSpec no_boot;
    no_boot.boot = false;
    LevelSpec no_overlay;
    no_overlay.overlay = false;
    LevelSpec cut;
    cut.definitions_whole = false;
    LevelSpec no_hero;
    no_hero.hero_class = false;
    no_hero.classes = {71};
    LevelSpec hero_unlisted = {};
    hero_unlisted.classes = {71, 500};
    LevelSpec broken;
    broken.broken_gadget_sequences = true;
    const std::vector<Case> cases = {
        {"no boot executable", no_boot, "boot ELF: reading "},
        {"no overlay", no_overlay, "level overlay: reading "},
        {"definitions cut short", cut, "item definitions"},
        {"no hero class", no_hero, "no class 0"},
        {"hero class not listed", hero_unlisted, "no class 0"},
        {"gadget sequences", broken, "gadget 71 sequences: "},
    };
    for (const Case& c : cases) {
        const HandItemFixture f(std::string("fail-") + c.label, c.spec);
        auto t = f.read();
        ASSERT_FALSE(t.ok()) << c.label;
        EXPECT_TRUE(t.error().alternate().starts_with(c.starts)) << c.label << ": " << t.error().alternate();
    }
}

}  // namespace
}  // namespace qz::engine::gameplay
