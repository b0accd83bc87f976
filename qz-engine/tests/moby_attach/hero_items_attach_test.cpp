// The set-up of the hero's items: which items a level gets, in which order
// and with which fields, the errors that leave the hero bare, the report
// text, and the first placement.
#include "qz_build_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "qz-engine/src/moby_attach/hero_items_attach.hpp"
#include "qz-engine/tests/support/attach_level.hpp"
#include "qz-engine/tests/support/hand_item_level.hpp"

namespace qz::engine {
namespace {

using formats::Ps2Float;
using test_support::attach_class_block;
using test_support::AttachLevel;

// The least level with items: the wrench and vure redar gadgets, the pack and Zinko.
AttachLevel least_attach_level(size_t hero_lists = 31) {
    // With 31 lists the hero has lists 0 to 30, enough for the highest ones used here: slot 7
    // hangs on list 29 and slot 8 on list 30.
    AttachLevel l(hero_lists);
    // With false the set-up yields four items, so a test adds the optional classes it wants by
    // itself.
    l.add_worn_classes(false);
    return l;
}

// Label and class id go together because labels repeat: a level with both pairs of boots has "left
// boot 173" and "left boot 195".
std::vector<std::string> attach_labels(const MobyAttach& a) {
    std::vector<std::string> out;
    for (const AttachedItem& i : a.items) out.push_back(i.label + " " + std::to_string(i.class_id));
    return out;
}

// Whole label lists are compared, so a missing item, a doubled one and a wrong order all fail.
TEST(AttachSetup, TheItemsALevelGetsInTheirOrder) {
    // Ids in `level` go into the level's class list and ids in `gadgets` into the gadget table.
    // Class 208 comes out as the Vivavezev from either.
    struct Case {
        const char* name;
        std::vector<uint32_t> level;
        std::vector<uint32_t> gadgets;
        std::vector<std::string> want;
    };
    // Input order does not carry over: in the second case 1204 is added first yet comes out after
    // Zinko, and 173 alone gives two boots. In the third, 71 is already the wrench and makes no
    // second item, and 208 takes its own place ahead of 300 and 301 though it is added after them.
    const std::vector<Case> cases = {
        {"the least level", {}, {}, {"wrench 71", "vure redar 192", "back pack 607", "Zinko 601"}},
        {"every optional class",
         {1204, 609, 608, 1290, 433, 195, 173, 208, 209, 407, 618, 614},
         {},
         {"wrench 71", "vure redar 192", "back pack 607", "Radiveza-Vava 608", "Doviv-Oviv 609", "Zinko 601",
          "Zinko antenna 1204", "head item 433", "head item 1290", "left boot 173", "right boot 173",
          "left boot 195", "right boot 195", "Vivavezev 208", "Vivavezev hook 209", "Riv-o-Verer 614",
          "Roda Dadorod 618", "Zuvudevir 407"}},
        {"the gadget table's other classes, each once", {}, {300, 71, 301, 208},
         {"wrench 71", "vure redar 192", "back pack 607", "Zinko 601", "Vivavezev 208", "hand item 300",
          "hand item 301"}},
    };
    for (const Case& c : cases) {
        AttachLevel l = least_attach_level();
        for (uint32_t id : c.level) l.add_class(id, attach_class_block(1));
        for (uint32_t id : c.gadgets) l.add_gadget(id, attach_class_block(1));
        auto setup = build_attached_items(l.view());
        // An error stops the test here, since the lines below read through `setup`, which then
        // holds no value.
        ASSERT_TRUE(setup) << c.name << ": " << setup.error().alternate();
        EXPECT_EQ(attach_labels(setup->attach), c.want) << c.name;
        EXPECT_EQ(setup->records.size(), setup->attach.items.size()) << c.name;
        EXPECT_EQ(setup->hero, 1u) << c.name << ": the first class-0 instance is not animated";
    }
}

// A case makes one edit to the least level, so the error can be traced to that edit. The hero is
// instance 1 and his animation entry is 0, which is why the edits touch render[1] and links[1] but
// hidden[0].
TEST(AttachSetup, ErrorsLeaveTheHeroBare) {
    struct Case {
        const char* name;
        std::function<void(AttachLevel&)> edit;
        std::string want;
    };
    // Renaming to 9999 keeps the entry in its place. Class data is matched by index, so erasing
    // the entry would shift later classes onto the wrong data.
    auto drop_class = [](uint32_t id) {
        // The id is captured by value because the returned function runs after drop_class has
        // returned; a reference would dangle.
        return [id](AttachLevel& l) {
            for (size_t i = 0; i < l.classes.size(); ++i)
                if (l.classes[i].class_id == static_cast<int32_t>(id)) l.classes[i].class_id = 9999;
        };
    };
    // A gadget entry carries its class in its own `cls`, so erasing one leaves the remaining
    // entries whole.
    auto drop_gadget = [](int32_t id) {
        return [id](AttachLevel& l) {
            std::erase_if(l.gadgets.gadgets, [&](const formats::GadgetClass& g) { return g.class_id == id; });
        };
    };
    const std::vector<Case> cases = {
        {"no Zinko", drop_class(601), "class 601 not on this level"},
        {"no pack", drop_class(607), "class 607 not on this level"},
        {"no wrench", drop_gadget(71), "no wrench (class 71) in the gadget table"},
        {"no vure redar", drop_gadget(192), "no vure redar (class 192) in the gadget table"},
        {"no animated hero", [](AttachLevel& l) { l.render[1].kind = MobyLightKind::NoClass; }, "no placed class-0 instance"},
        {"no animation slot", [](AttachLevel& l) { l.links[1].reset(); }, "Brannik has no animation slot"},
        {"links shorter than the instances", [](AttachLevel& l) { l.links.resize(1); }, "Brannik has no animation slot"},
        // Each animation table is checked on its own: a link one past one of
        // them is refused even when the other is longer.
        {"a link one past the animation instances",
         [](AttachLevel& l) {
             // With one animation instance, for example, the link becomes 1 and the snapshots grow
             // to 2. Index 1 is then valid for the snapshots and past the end of the instances, so
             // the refusal must come from the instance check.
             l.links[1] = l.anim.instances.size();
             l.anim.snapshots.resize(l.anim.instances.size() + 1);
         },
         "Brannik has no animation slot"},
        {"a link one past the animation snapshots",
         [](AttachLevel& l) {
             // The mirror case: with one snapshot the link is 1 and the instances grow to 2, so
             // the refusal must come from the snapshot check.
             l.links[1] = l.anim.snapshots.size();
             l.anim.instances.resize(l.anim.snapshots.size() + 1, l.anim.instances.front());
         },
         "Brannik has no animation slot"},
        {"hidden by the load pass", [](AttachLevel& l) { l.anim.hidden[0] = 1; }, "Brannik is hidden after the load pass"},
        {"the wrench's sequences do not read",
         [](AttachLevel& l) {
             // The other gadgets keep their pointers, so the failure is the wrench's. The wanted
             // text ends at the colon and leaves the rest of the message open.
             for (formats::GadgetClass& g : l.gadgets.gadgets)
                 if (g.class_id == 71) g.cls.sequence_pointers = {0x7f000000};
         },
         "wrench sequences: "},
        {"a gadget on list 29 the hero lacks", [](AttachLevel& l) { l.add_class(614, attach_class_block(1)); },
         "Brannik's class has no joint list 29"},
    };
    for (const Case& c : cases) {
        // The list count hangs on the case's name: one containing "29" gets 7 lists, any other 31.
        // Lists 0 to 6 still cover the wrench (0), the pack and Zinko (5) and the vure redar (6),
        // so class 614 is the one that asks for a missing list. Mind this when renaming or adding
        // a case.
        AttachLevel l = least_attach_level(std::string(c.name).find("29") != std::string::npos ? 7 : 31);
        c.edit(l);
        auto setup = build_attached_items(l.view());
        ASSERT_FALSE(setup) << c.name;
        EXPECT_TRUE(setup.error().alternate().starts_with(c.want)) << c.name << ": " << setup.error().alternate();
    }
}

// The hero class's core block and the gadget classes, read from the folder
// for the level asked: without the hero's block there is no set, even with
// gadget classes in the core.
TEST(LevelGadgetClasses, TheHerosBlockAndTheGadgetsOfTheLevelAsked) {
    // `gadgets` is both what is written to the folder and, on success, what must be read back in
    // the same order.
    struct Case {
        const char* name;
        bool hero_class;
        std::vector<int32_t> gadgets;
        uint32_t level;
        std::string error;  // empty: read; "{root}" stands for the folder
    };
    // The last case writes its folder like the others but asks for level 2, so the error names
    // levels/02.
    const Case cases[] = {
        {"hero and two gadgets", true, {71, 80}, 1, ""},
        {"hero and no gadget", true, {}, 1, ""},
        {"gadgets without the hero's block", false, {71, 80}, 1, "no moby_class/0000 block"},
        {"a level the folder lacks", true, {71}, 2,
         "decompressing core_data: cannot read {root}/levels/02/core_data.bin: No such file or directory"},
    };
    for (const Case& c : cases) {
        const std::filesystem::path root = std::filesystem::path(QZ_TEST_TMP) / "level-gadget-classes" / c.name;
        // Files left by an earlier run could let an error case read successfully, so the folder is
        // cleared first.
        std::filesystem::remove_all(root);
        test_support::HandItemLevelSpec spec;
        spec.hero_class = c.hero_class;
        spec.gadgets = c.gadgets;
        test_support::write_hand_item_level(root, spec);
        const Res<GadgetClassSet> got = level_gadget_classes(root, c.level);
        if (!c.error.empty()) {
            ASSERT_FALSE(got.ok()) << c.name;
            std::string want = c.error;
            // The path is known only at run time and is put in here. 6 is the length of "{root}";
            // a message without the marker stays as it is.
            if (const size_t at = want.find("{root}"); at != std::string::npos) want.replace(at, 6, root.string());
            EXPECT_EQ(got.error().alternate(), want) << c.name;
            // On this path `got` has no value, so the checks below must not be reached.
            continue;
        }
        ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().alternate();
        EXPECT_EQ(got->hero_block, test_support::class_block_with(spec.hero_lists)) << c.name;
        std::vector<int32_t> ids;
        for (const formats::GadgetClass& g : got->gadgets) ids.push_back(g.class_id);
        EXPECT_EQ(ids, c.gadgets) << c.name;
    }
}

// A class is found with its class data at the same index; one listed
// without data there (none, or the data list shorter) is not on the level.
TEST(AttachSetup, FindLevelClass) {
    // The positions matter as much as the ids: 71 is at index 0, 601 at 1 and 607 at 2, and the
    // data lists below line up with them.
    std::vector<formats::LevelMobyClass> classes(3);
    classes[0].class_id = 71;
    classes[1].class_id = 601;
    classes[2].class_id = 607;
    // One empty object can stand for the data of every class, since the cases differ just in
    // whether an entry is there and non-null.
    const auto data = std::make_shared<const MobyClassAnim>();
    struct Case {
        uint32_t id;
        std::vector<std::shared_ptr<const MobyClassAnim>> class_data;
        std::optional<size_t> found;
    };
    // 601 sits at index 1, so a null at 0 does no harm but a null at 1 hides it. 71 needs one data
    // entry; 607 needs three, and with two its index 2 is past the end. Id 5 is not listed at all.
    const Case cases[] = {
        {601, {nullptr, data, data}, 1},
        {71, {data}, 0},
        {601, {data, nullptr, data}, std::nullopt},
        {607, {data, data}, std::nullopt},
        {5, {data, data, data}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto found = find_level_class(classes, c.class_data, c.id);
        // A mismatch stops the test, so *c.found is not read when it is empty.
        ASSERT_EQ(found.ok(), c.found.has_value());
        if (found.ok()) {
            EXPECT_EQ(found->index, *c.found);
            // The result points into the caller's vector, not at a copy, so it must not outlive
            // `classes` or a reallocation of it.
            EXPECT_EQ(found->cls, &classes[*c.found]);
        } else {
            EXPECT_EQ(found.error().alternate(), fmt::format("class {} not on this level", c.id));
        }
    }
}

TEST(AttachSetup, EachItemsFields) {
    AttachLevel l = least_attach_level();
    l.add_class(1204, attach_class_block(1));
    // The third argument comes back below as the gadget's glow word and its colour.
    l.add_class(614, attach_class_block(3, 1, 0x80402010));
    // This block has no joint lists while the gadget table's has two, so the later check that list
    // 0 is {0} tells which block the item was built from.
    l.add_class(208, attach_class_block(0));
    l.add_gadget(208, attach_class_block(2));  // the gadget table's Vivavezev wins
    l.add_class(433, attach_class_block(1));
    l.add_gadget(300, attach_class_block(1));
    auto setup = build_attached_items(l.view());
    ASSERT_TRUE(setup) << setup.error().alternate();
    const MobyAttach& a = setup->attach;
    // An unknown label is recorded as a failure and answered with the first item, because a
    // reference must be returned. The ASSERT macros return void and cannot be used in this lambda.
    auto item = [&](const std::string& label) -> const AttachedItem& {
        for (const AttachedItem& i : a.items)
            if (i.label == label) return i;
        ADD_FAILURE() << label;
        return a.items.front();
    };
    // `slot` is a slot number, not a joint list: slot 7 stands for list 29. `gadget` is the index
    // into the game's owned items, 33 for class 614.
    struct Row {
        const char* label;
        uint64_t slot;
        ItemKind kind;
        uint8_t normalise, shown;
        uint32_t gadget;
    };
    // The pack, Zinko and the antenna share slot 5, so a slot does not identify an item.
    const Row rows[] = {
        {"wrench", 0, ItemKind::Hand, 1, 1, 0},      {"vure redar", 6, ItemKind::Hand, 0, 0, 0},
        {"back pack", 5, ItemKind::Back, 1, 1, 0},   {"Zinko", 5, ItemKind::Back, 1, 1, 0},
        {"Zinko antenna", 5, ItemKind::Antenna, 0, 0, 0}, {"head item", 4, ItemKind::Head, 0, 0, 0},
        {"Vivavezev", 1, ItemKind::Hand, 1, 0, 0},   {"Riv-o-Verer", 7, ItemKind::Gadget, 1, 0, 33},
        {"hand item", 0, ItemKind::Hand, 1, 0, 0},
    };
    for (const Row& r : rows) {
        const AttachedItem& i = item(r.label);
        EXPECT_EQ(i.slot, r.slot) << r.label;
        EXPECT_EQ(i.kind, r.kind) << r.label;
        EXPECT_EQ(i.normalise, r.normalise) << r.label;
        EXPECT_EQ(i.shown, r.shown) << r.label;
        EXPECT_EQ(i.gadget, r.gadget) << r.label;
        // 2 matches neither value that `shown` takes in these rows, so a fresh item's applied
        // state differs from its wanted one.
        EXPECT_EQ(i.applied_shown, 2) << r.label;
        EXPECT_EQ(i.hero_instance, 1u) << r.label;
    }
    // Palette ranges follow one another.
    uint32_t offset = 0;
    // Offsets are a running sum: joint counts of 2, 2 and 3 would give offsets 0, 2 and 4 and a
    // total of 7. A count of 0 would let two items share an offset.
    for (const AttachedItem& i : a.items) {
        EXPECT_EQ(i.joint_offset, offset) << i.label;
        EXPECT_GE(i.joint_count, 1u) << i.label;
        offset += i.joint_count;
    }
    EXPECT_EQ(a.joint_total, offset);
    // The gadget's glow, its pivot from its own list 0, the antenna 1.3 times larger.
    EXPECT_EQ(item("Riv-o-Verer").colour_on, 1u);
    EXPECT_EQ(item("Riv-o-Verer").colour, 0x80402010u);
    EXPECT_EQ(item("Riv-o-Verer").glow_word, 0x80402010u);
    EXPECT_EQ(item("Riv-o-Verer").pivot, 1);
    EXPECT_EQ(item("Riv-o-Verer").pivot_joint, 0);
    EXPECT_EQ(item("Zinko antenna").scale.to_host(), 1.3f);
    EXPECT_EQ(item("back pack").scale.to_host(), 1.0f);
    EXPECT_EQ(item("wrench").joint_list0, std::vector<uint8_t>{0});
    EXPECT_EQ(item("wrench").joint_list1, std::vector<uint8_t>{1});
    EXPECT_EQ(item("Vivavezev").joint_list0, std::vector<uint8_t>{0}) << "built from the gadget table's block";
    // The wrench starts sequence 1; the one-sequence pack of one frame stands still.
    EXPECT_EQ(item("wrench").state.target_sequence, 1);
    EXPECT_EQ(item("back pack").state.speed.to_host(), 0.0f);
    EXPECT_EQ(item("vure redar").state.speed.to_host(), 0.0f);
    // Zinko's remap: the second part's first joint of his lists 0 to 7; his list 6.
    EXPECT_EQ(a.zinko_remap, (std::vector<uint8_t>{40, 41, 42, 43, 44, 45, 46, 47}));
    EXPECT_EQ(a.zinko_joints, std::vector<uint8_t>{6});
    // The hero's own record.
    EXPECT_EQ(a.hero_anim, 0u);
    EXPECT_EQ(a.hero_light, 0x51u);
    EXPECT_EQ(a.hero_colour[0], 7);
    EXPECT_EQ(a.hero_position.x.to_host(), 10.0f);
    // 1024 stands for life size: item_render_matrix doubles the axes at 2048.
    EXPECT_EQ(a.hero_scale.to_host(), 1024.0f);
    EXPECT_EQ(a.slot_joints.size(), 9u);
    EXPECT_EQ(a.pass, 0u);
    EXPECT_FALSE(a.last_pass);
}

// Zinko's remap takes the second part's first joint of his joint lists, at
// most sixteen of them.
TEST(AttachSetup, ZinkosRemapReadsAtMostSixteenLists) {
    struct Case {
        size_t lists;
        size_t want;
    };
    // No lists at all still sets up, with an empty remap. 16 and 17 lie on either side of the
    // limit, so with 17 lists the last is dropped.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{16, 16}, Case{17, 16}, Case{20, 16}}) {
        AttachLevel l = least_attach_level();
        l.blocks[601] = attach_class_block(c.lists);
        auto setup = build_attached_items(l.view());
        ASSERT_TRUE(setup) << c.lists << ": " << setup.error().alternate();
        std::vector<uint8_t> want;
        for (size_t n = 0; n < c.want; ++n) want.push_back(static_cast<uint8_t>(n + 40));
        EXPECT_EQ(setup->attach.zinko_remap, want) << c.lists << " lists";
    }
}

TEST(AttachSetup, TheReportNamesListAndJoint) {
    AttachLevel l = least_attach_level();
    auto setup = build_attached_items(l.view());
    ASSERT_TRUE(setup);
    std::vector<SlotJoints> slots = setup->attach.slot_joints;
    EXPECT_EQ(describe_attached_items(setup->attach.items, slots),
              (std::vector<std::string>{"wrench (list 0 -> joint 0)", "vure redar (list 6 -> joint 6)",
                                        "back pack (list 5 -> joint 5)", "Zinko (list 5 -> joint 5)"}));
    // A slot without joints names joint 0; the last joint of a list is named.
    slots = {{0, {3, 9}}};
    AttachedItem far;
    far.label = "Zuvudevir";
    // Slot 8 lies beyond the one-entry table, yet the report still says list 30: the list number
    // comes from the slot number, and just the joint falls back to 0.
    far.slot = 8;
    AttachedItem hand;
    hand.label = "wrench";
    const std::vector<AttachedItem> items = {hand, far};
    EXPECT_EQ(describe_attached_items(items, slots),
              (std::vector<std::string>{"wrench (list 0 -> joint 9)", "Zuvudevir (list 30 -> joint 0)"}));
}

// The first placement: every item but the hook and the antenna goes to its
// slot; items with the normalise flag get unit axes.
TEST(AttachSetup, ThePlacementMovesItemsToTheirSlots) {
    AttachLevel l = least_attach_level();
    l.add_class(1204, attach_class_block(1));
    l.add_class(209, attach_class_block(1));
    auto setup = build_attached_items(l.view());
    ASSERT_TRUE(setup);
    MobyAttach a = setup->attach;
    // A quarter turn about z with every axis of length 2, so an item with unit axes can be told
    // from one that keeps the hero's.
    a.hero_matrix = {formats::Ps2Vec{Ps2Float::from_host(0), Ps2Float::from_host(2), Ps2Float{}, Ps2Float{}},
                     formats::Ps2Vec{Ps2Float::from_host(-2), Ps2Float::from_host(0), Ps2Float{}, Ps2Float{}},
                     formats::Ps2Vec{Ps2Float{}, Ps2Float{}, Ps2Float::from_host(2), Ps2Float{}}};
    place_hero_items(a, *l.data[0], formats::MobyAnimState{}, nullptr, false, false, {}, {}, {});
    for (const AttachedItem& i : a.items) {
        const bool placed = i.kind != ItemKind::Hook && i.kind != ItemKind::Antenna;
        // The hero stands at x = 10, so a placed item has a non-zero x, while the hook and the
        // antenna keep their initial 0.
        EXPECT_EQ(i.position.x.to_host() != 0.0f, placed) << i.label;
        if (!placed) continue;
        const float len = std::hypot(i.world[0].x.to_host(), i.world[0].y.to_host(), i.world[0].z.to_host());
        if (i.normalise)
            EXPECT_NEAR(len, 1.0f, 1e-5f) << i.label;
        else
            EXPECT_NEAR(len, 2.0f, 1e-5f) << i.label;
    }
    // Squash divides the first two hero axes (x, y, z) by the factor.
    MobyAttach squashed = setup->attach;
    // The matrix is the same as in the first run, which leaves the squash as the one difference
    // between the two.
    squashed.hero_matrix = a.hero_matrix;
    place_hero_items(squashed, *l.data[0], formats::MobyAnimState{}, nullptr, false, false, {}, {}, {true, 4.0f});
    // The vure redar has normalise 0, so its axes keep their length and the division can be seen
    // in them.
    const AttachedItem& redar = squashed.items[1];
    ASSERT_EQ(redar.label, "vure redar");
    const AttachedItem& plain = a.items[1];
    // With factor 4 the first axis shrinks from length 2 to 0.5 and the second by the same factor;
    // the third stays as it is.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(redar.world[r][c].to_host(), plain.world[r][c].to_host() / (r < 2 ? 4.0f : 1.0f)) << r << c;
}

TEST(AttachSetup, TheRenderMatrixTurnsGameAxesIntoRenderAxes) {
    // Nine different values, so a swapped row or component cannot go unnoticed.
    const formats::Ps2Mat34 world = {formats::Ps2Vec{Ps2Float::from_host(1), Ps2Float::from_host(2), Ps2Float::from_host(3), {}},
                                     formats::Ps2Vec{Ps2Float::from_host(4), Ps2Float::from_host(5), Ps2Float::from_host(6), {}},
                                     formats::Ps2Vec{Ps2Float::from_host(7), Ps2Float::from_host(8), Ps2Float::from_host(9), {}}};
    const formats::Ps2Vec p{Ps2Float::from_host(10), Ps2Float::from_host(20), Ps2Float::from_host(30), {}};
    // An axis (x, y, z) becomes (x, z, -y) times scale / 1024: (1, 2, 3) at 2048 gives (2, 6, -4).
    // The position turns the same way but is not scaled: (10, 20, 30) gives (10, 30, -20).
    const std::array<float, 16> m = item_render_matrix(world, p, Ps2Float::from_host(2048));
    EXPECT_EQ(m, (std::array<float, 16>{2, 6, -4, 0, 8, 12, -10, 0, 14, 18, -16, 0, 10, 30, -20, 1}));
}

}  // namespace
}  // namespace qz::engine
