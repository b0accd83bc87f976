/*
 * Runs the steps of level start one at a time on small hand-made worlds and checks what they leave
 * in the play state, in the world's resources and on the two output streams. The steps read the
 * level record and, where there is one, the start state from the world, and files from a data
 * folder that is either written by the test or absent on purpose, so that the failure lines can be
 * compared too. Environment variables, the travel values and the landing latch are shared by the
 * whole process, so the tests that change them set them for a case and put them back.
 */
#include "qz_build_paths.hpp"
#include "qz-engine/src/gameplay/start_steps.hpp"
#include "qz-engine/src/moby_spawn/moby_spawn.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <bit>
#include <filesystem>
#include <map>
#include <tuple>

#include "qz-engine/src/gameplay/hero_items.hpp"
#include "qz-engine/src/gameplay/level_pause_start.hpp"
#include "qz-engine/src/gameplay/level_state.hpp"
#include "qz-engine/src/gameplay/progress_exchange.hpp"
#include "qz-engine/src/gameplay/level_state_seed.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/tests/support/hand_item_level.hpp"
#include "qz-engine/tests/support/menu_hooks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"

namespace qz::engine::gameplay {
namespace {

using namespace qz::platform;
namespace fs = std::filesystem;
using test_support::ScopedEnv;

// The text is split at commas, blanks around a number are ignored and a piece that is no number is
// dropped. Later numbers then move up, so "1,x,2,3" gives 1, 2, 3. The parser does not judge the
// count: "1,2" comes back as two numbers, and the placement step has to refuse it.
TEST(StartSteps, HeroAtTakesTheNumbersThatParse) {
    struct Case {
        const char* value;
        std::vector<float> numbers;
    };
    const std::vector<Case> cases = {
        {"1,2,3", {1, 2, 3}},
        {" 1 , 2.5 ,\t-3 ", {1, 2.5f, -3}},
        {"1,x,2,3", {1, 2, 3}},
        {"1,2,3,90,7", {1, 2, 3, 90, 7}},
        {"1,2", {1, 2}},
        {"", {}},
        {",,", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_hero_at(c.value), c.numbers) << c.value;
}

TEST(StartSteps, PickByteListsTakesTheLowThreeBytes) {
    // Each list holds its own position, so the result shows which position was read.
    std::vector<std::vector<uint8_t>> table(20);
    for (size_t i = 0; i < table.size(); ++i) table[i] = {static_cast<uint8_t>(i)};
    // The packed number gives one position per byte, lowest first: 0x0C is 12, 0x0D is 13 and 0x18
    // is 24. The table ends at 19, so the third pick is an empty list and not a read past the end.
    const auto picked = pick_byte_lists(0x180D0C, table);
    EXPECT_EQ(picked[0], std::vector<uint8_t>{12});
    EXPECT_EQ(picked[1], std::vector<uint8_t>{13});
    EXPECT_TRUE(picked[2].empty()) << "position 24 is past a table of 20";
}

// A world with the level record and a play state of two mobys, the hero at row 1.
struct StepsRig {
    World w;
    Play play;
    // Generation 0 stands for the first level of the run, the one on which the hero placement
    // applies. The class ids must agree with the level files when a test writes its own set of
    // classes.
    explicit StepsRig(uint64_t generation = 0, std::vector<uint32_t> class_ids = {0, 71, 500}) {
        LevelData level;
        level.level = 1;
        level.moby_class_ids = std::move(class_ids);
        w.insert_resource(std::move(level));
        w.insert_resource(LevelGeneration{generation});
        // The seeding step needs the pause maker that comes with these hooks; without that
        // resource the play gets no pause run.
        test_support::install_menu_hooks(w);
        play.level = 1;
        // Two rows are the least that make the hero's row 1 a valid index.
        play.game.tick.mobys.records.resize(2);
        play.hero_moby = 1;
        // A heading other than zero lets a test tell one that was left alone from one that was
        // cleared.
        play.game.tick.mobys[1].rotation.z = formats::Ps2Float::from_host(0.5f);
    }
};

// The lines a step printed, without the data cache's own.
struct Said {
    std::string out, err;
};
// Copies the text line by line and leaves out the lines that start with the cache's prefix. Each
// kept line keeps its newline, so the result can be compared with the expected output character
// for character.
std::string without_cache_lines(const std::string& text) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text; otherwise the end moves one
        // past the newline. Both give a start for the next turn that is larger than this one, so
        // the loop ends.
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        if (!line.starts_with("qz-data: ")) out += line;
        start = end;
    }
    return out;
}
// Runs the function with both streams redirected and returns what it printed. Calls must not be
// nested, because gtest allows one capture of a stream at a time. A reference-capturing lambda is
// fine here, since the function runs before this returns.
template <class F>
Said capture(F&& f) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    Said s;
    s.err = without_cache_lines(testing::internal::GetCapturedStderr());
    s.out = without_cache_lines(testing::internal::GetCapturedStdout());
    return s;
}

TEST(StartSteps, HeroAtPlacesTheHeroOnlyOnTheFirstLevel) {
    struct Case {
        std::optional<std::string> value;
        uint64_t generation;
        std::string line;
        std::array<float, 4> after;  // x, y, z, heading
    };
    // Three numbers are the least that place the hero; a fourth replaces his heading and a fifth
    // is ignored. With three, the heading stays at the rig's 0.5. On generation 1 the same text
    // does nothing and prints nothing.
    const std::vector<Case> cases = {
        {"1,2,3", 0, "gameplay: QZ_HERO_AT: Brannik placed at [1.0, 2.0, 3.0], yaw 0.5\n", {1, 2, 3, 0.5f}},
        {"1, 2, 3, 1.25, 9", 0, "gameplay: QZ_HERO_AT: Brannik placed at [1.0, 2.0, 3.0], yaw 1.25\n", {1, 2, 3, 1.25f}},
        {"1,2,3", 1, "", {0, 0, 0, 0.5f}},
        {"1,2", 0, "", {0, 0, 0, 0.5f}},
        {std::nullopt, 0, "", {0, 0, 0, 0.5f}},
    };
    for (const Case& c : cases) {
        // The variable is set before the steps object is built, so the case does not depend on
        // when the step reads it.
        ScopedEnv env{{"QZ_HERO_AT", c.value}};
        StepsRig rig(c.generation);
        GameplayStartSteps steps(fs::path("/nonexistent"));
        const Said said = capture([&] { steps.hero_placement(rig.w, rig.play); });
        const std::string label = c.value.value_or("unset");
        EXPECT_EQ(said.out, c.line) << label;
        const game::MobyRecord& hero = rig.play.game.tick.mobys[1];
        EXPECT_EQ(hero.position.x.to_host(), c.after[0]) << label;
        EXPECT_EQ(hero.position.z.to_host(), c.after[2]) << label;
        EXPECT_EQ(hero.rotation.z.to_host(), c.after[3]) << label;
    }
}

// The three kept sequences are the hero class's lists 12, 13 and 24, also
// with the lists around them present.
TEST(StartSteps, TheKeptSequencesAreTheListsTwelveThirteenAndTwentyFour) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "start-steps" / "kept-sequences";
    test_support::HandItemLevelSpec spec;
    // Twenty-six lists give positions 0 to 25, so the highest kept position, 24, has a neighbour
    // on both sides.
    spec.hero_lists = 26;
    test_support::write_hand_item_level(root, spec);
    StepsRig rig;
    GameplayStartSteps steps(root);
    capture([&] { steps.hand_items(rig.w, rig.play); });
    ASSERT_TRUE(rig.play.game.tick.hero.joint_groups);
    const game::JointGroups& lists = *rig.play.game.tick.hero.joint_groups;
    ASSERT_GE(lists.size(), 26u);
    // The lists must have content, or the comparisons below would hold for a pick that found
    // nothing. The inequalities after them rule out a pick that takes the same list twice.
    for (const size_t k : {11u, 12u, 13u, 14u, 23u, 24u, 25u}) EXPECT_FALSE(lists[k].empty()) << k;
    EXPECT_EQ(rig.play.pose_byte_lists[0], lists[12]);
    EXPECT_EQ(rig.play.pose_byte_lists[1], lists[13]);
    EXPECT_EQ(rig.play.pose_byte_lists[2], lists[24]);
    EXPECT_NE(lists[12], lists[13]);
    EXPECT_NE(lists[13], lists[24]);
    // The animation state carries the same three lists as the play, so a step that fills one must
    // fill the other.
    EXPECT_EQ(rig.play.hero_anim.kept_sequences, rig.play.pose_byte_lists);
}

TEST(StartSteps, HandItemsInstallTheTablesOrSayWhatIsMissing) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "start-steps" / "hand-items";
    test_support::write_hand_item_level(root, {});
    {
        StepsRig rig;
        // The level's classes: the wrench's, item 2's, one no item names and
        // one whose id no moby's 16-bit class can be.
        std::vector<formats::LevelMobyClass>& classes = rig.w.res_mut<LevelData>().mobys.classes;
        classes.resize(4);
        classes[0].class_id = 999;
        classes[1].class_id = 302;
        classes[2].class_id = 71;
        classes[3].class_id = -1;
        // The hero's class (slot 0) has one still sequence with bit 7 of its flags set.
        auto still = std::make_shared<formats::MobyBindPose>();
        still->sequences.emplace_back(formats::MobySequence{});
        still->sequences[0]->header[16] = 1;
        still->sequences[0]->header[17] = 0x80;
        rig.w.res_mut<LevelData>().class_data = {still};
        // Two marks for the remade animation state: the byte 3 has to be carried over, while the
        // phase 0.5 has to be gone afterwards.
        rig.play.kept_anim_byte = 3;
        rig.play.hero_anim.phase = formats::Ps2Float::from_host(0.5f);
        GameplayStartSteps steps(root);
        const Said said = capture([&] { steps.hand_items(rig.w, rig.play); });
        start_item_run(rig.w, rig.play);
        // The map goes from class id to position in the level's class list: 999 is at 0, 302 at 1
        // and 71 at 2. The class at position 3 has id -1, which does not fit an unsigned 16-bit
        // id, so it gets no entry.
        EXPECT_EQ(rig.play.items.class_map, (std::map<uint16_t, uint64_t>{{71, 2}, {302, 1}, {999, 0}}))
            << "the spawned mobys' classes: every class the level loaded, not only those the items name";
        EXPECT_EQ(said.out,
                  "gameplay: hand items: 37 item definitions, 1 gadget classes (wrench 71: true, vure redar def "
                  "Some(ItemDef { slot: 110, attach: 210, o_class: 310, b18: 10 }))\n");
        EXPECT_EQ(said.err, "gameplay: no pack / Zinko (601) classes on this level: no back items (no Zinko fidgets)\n");
        EXPECT_FALSE(rig.play.back_items);
        EXPECT_EQ(rig.play.game.tick.hero.level, 1u);
        // Commands queued on the world take effect here, so the resource checks have to come after
        // it.
        rig.w.apply_commands();
        ASSERT_TRUE(rig.w.has_resource<AmmoTable>());
        EXPECT_EQ(rig.w.res<AmmoTable>().records.size(), 37u);
        EXPECT_EQ(rig.w.res<AmmoTable>().records[1][1], 0x10001u);
        ASSERT_TRUE(rig.w.has_resource<HeldWeapon>());
        EXPECT_EQ(rig.w.res<HeldWeapon>(), HeldWeapon{}) << "nothing held";
        ASSERT_TRUE(rig.play.item_classes);
        // The position in the table is the item number, and the pair repeats it next to the class.
        EXPECT_EQ(rig.play.item_classes->entries[2], (std::pair<uint32_t, uint16_t>{2, 302}));
        // Its second list, from the boot executable's item records: item 3's
        // ammunition maximum 30 at 14, 0x103 at 12.
        ASSERT_EQ(rig.play.item_classes->second_list.size(), 37u);
        // The maximum fits one byte. The 0x103 is split low byte first, so 0x03 is at 12 and 0x01
        // at 13.
        EXPECT_EQ(rig.play.item_classes->second_list[3][14], 30);
        EXPECT_EQ(rig.play.item_classes->second_list[3][12], 0x03);
        EXPECT_EQ(rig.play.item_classes->second_list[3][13], 0x01);
        // The tick takes a copy and its item model, so its item steps run.
        EXPECT_EQ(rig.play.game.tick.level_tables.item_classes, rig.play.item_classes);
        EXPECT_TRUE(rig.play.game.tick.item_model);
        // The hero's own lists: 64 from his class (0 to 2 readable), the nine wrench lists.
        const game::HeroRecord& hero = rig.play.game.tick.hero;
        ASSERT_TRUE(hero.joint_groups);
        // The count stays 64 although three lists are readable, so a position in the table still
        // means the list number of the class.
        ASSERT_EQ(hero.joint_groups->size(), 64u);
        EXPECT_EQ((*hero.joint_groups)[2], std::vector<uint8_t>{2});
        ASSERT_TRUE(hero.equipment_joint_groups);
        EXPECT_EQ(hero.equipment_joint_groups->size(), 9u);
        // And the gadget classes' sequences, by class.
        ASSERT_TRUE(hero.class_sequences);
        ASSERT_EQ(hero.class_sequences->size(), 1u);
        EXPECT_EQ((*hero.class_sequences)[0].class_id, 71u);
        EXPECT_TRUE(rig.play.pose_byte_lists[0].empty()) << "list 12 of the hero class cannot be read";
        // His animation state is made anew from his class record, with a
        // copy of the kept lists and the kept byte.
        const game::HeroAnimState& anim = rig.play.hero_anim;
        EXPECT_EQ(anim.kept_sequences, rig.play.pose_byte_lists);
        EXPECT_EQ(anim.kept_anim_byte, 3);
        EXPECT_EQ(anim.seq_byte, 1) << "the hold byte of his class's one still sequence";
        EXPECT_EQ(anim.last_speed, formats::Ps2Float::from_host(0.0f));
        EXPECT_EQ(anim.phase, formats::Ps2Float::from_host(0.0f)) << "a fresh state";
    }
    // Without an overlay: the one line, no item table, yet nothing held is inserted.
    const fs::path bare = fs::path(QZ_TEST_TMP) / "start-steps" / "no-overlay";
    test_support::HandItemLevelSpec spec;
    // Without the overlay there are no item definitions to read, which is what the whole hand item
    // part starts from.
    spec.overlay = false;
    test_support::write_hand_item_level(bare, spec);
    StepsRig rig;
    GameplayStartSteps steps(bare);
    const Said said = capture([&] { steps.hand_items(rig.w, rig.play); });
    EXPECT_EQ(said.out, "");
    // The line is checked by its start and its end, because the middle holds a path and the
    // system's own error text.
    EXPECT_TRUE(said.err.starts_with("gameplay: no hand items (level overlay: reading ")) << said.err;
    EXPECT_TRUE(said.err.ends_with("): the wrench is not created and \u25a1 does nothing\ngameplay: no pack / Zinko (601) "
                                   "classes on this level: no back items (no Zinko fidgets)\n"))
        << said.err;
    // The two resources part ways here: the ammunition table depends on the overlay, while the
    // empty held weapon is inserted even after the failure. Code that reads the held weapon can
    // count on it after this step.
    rig.w.apply_commands();
    EXPECT_FALSE(rig.w.has_resource<AmmoTable>());
    EXPECT_TRUE(rig.w.has_resource<HeldWeapon>());
    EXPECT_FALSE(rig.play.item_classes);
    EXPECT_FALSE(rig.play.game.tick.item_model) << "no item classes: the item steps do not run";
}

// The back packs' joint lists are those of the classes items 2, 3 and 4
// name (o_class 302 to 304), in the core beside those of items 1 and 5.
TEST(StartSteps, TheBackPackListsAreThoseOfItemsTwoToFour) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "start-steps" / "back-packs";
    test_support::HandItemLevelSpec spec;
    // Item n names class 300 + n in this level, so 301 and 305 belong to items 1 and 5. They are
    // there to be passed over: a range one too wide on either side would show up in the collected
    // ids.
    spec.plain_classes = {301, 302, 303, 304, 305};
    spec.classes = {0, 71, 500, 301, 302, 303, 304, 305};
    test_support::write_hand_item_level(root, spec);
    // The rig's level record gets the same class ids as the written files, since the step works
    // with both.
    StepsRig rig(0, spec.classes);
    GameplayStartSteps steps(root);
    const Said said = capture([&] { steps.hand_items(rig.w, rig.play); });
    // The step prints other lines here too, so the check looks for the one message that must be
    // absent.
    EXPECT_EQ(said.err.find("no back pack joint lists"), std::string::npos) << said.err;
    const game::HeroRecord& hero = rig.play.game.tick.hero;
    ASSERT_TRUE(hero.model_joint_groups);
    std::vector<uint16_t> ids;
    for (const game::ModelJointGroups& m : *hero.model_joint_groups) {
        ids.push_back(m.class_id);
        EXPECT_EQ(m.scale, formats::Ps2Float::from_host(1024.0f)) << m.class_id;
        ASSERT_EQ(m.groups.size(), 2u) << m.class_id;
        EXPECT_EQ(m.groups[1], std::vector<uint8_t>{1}) << m.class_id;
    }
    // The comparison covers the order as well: the groups follow the item numbers 2, 3, 4.
    EXPECT_EQ(ids, (std::vector<uint16_t>{302, 303, 304}));
}

TEST(StartSteps, JointListsFillTheClassTables) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "start-steps" / "joint-lists";
    test_support::write_hand_item_level(root, {});
    StepsRig rig;
    GameplayStartSteps steps(root);
    const Said said = capture([&] { steps.joint_lists(rig.w, rig.play); });
    EXPECT_EQ(said.err, "");
    const game::GameState& state = rig.play.game.game;
    // Class 0 is a scene actor: its three lists in both tables.
    ASSERT_TRUE(state.class_joints.contains(0));
    // The first table keeps the three lists apart, and the second holds their bytes in one flat
    // run: {0}, {1}, {2} become 0, 1, 2.
    EXPECT_EQ(state.class_joints.at(0), (std::vector<std::vector<uint8_t>>{{0}, {1}, {2}}));
    EXPECT_EQ(state.class_map_c.at(0), (std::vector<uint8_t>{0, 1, 2}));
    EXPECT_FALSE(state.class_joints.contains(71)) << "no update routine, not a listed class";
    EXPECT_TRUE(state.gait_table.empty());

    // A level folder without core files: the scene actors' line (class 0 is
    // selected), the rest select nothing.
    StepsRig bare;
    // The folder is never written, so reading the core fails. The step must report this and go on,
    // not stop.
    GameplayStartSteps none(fs::path(QZ_TEST_TMP) / "start-steps" / "no-core");
    const Said missing = capture([&] { none.joint_lists(bare.w, bare.play); });
    EXPECT_TRUE(missing.err.starts_with("gameplay: no class joint lists (decompressing core_data: ")) << missing.err;
    // The newline in front of the text makes sure that the message starts a line of its own and
    // follows the first one.
    EXPECT_NE(missing.err.find("\ngameplay: the scene actors' classes: no joint lists (decompressing core_data: "),
              std::string::npos)
        << missing.err;
}

TEST(StartSteps, MobyCollisionLine) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "start-steps" / "collision";
    test_support::write_hand_item_level(root, {});
    StepsRig rig;
    GameplayStartSteps steps(root);
    // The outputs are compared whole, so the order of the two lines counts and a further line on
    // this stream would fail the test.
    const Said said = capture([&] { steps.load_pass(rig.w, rig.play); });
    // The hero class, gadget 71 and class 209 each carry an empty blob; the
    // talk-slot line of the talk tables comes before it.
    EXPECT_EQ(said.out,
              "interact: 0 talk slots (instance +0x74): []\n"
              "gameplay: moby collision: 3 class blobs, 0 grid entries\n");
    EXPECT_EQ(rig.play.game.game.class_collisions->size(), 3u);

    // The same step on a folder without files. Both messages go to the error stream, the talk line
    // first, and the step still reaches its end.
    StepsRig bare;
    GameplayStartSteps none(fs::path(QZ_TEST_TMP) / "start-steps" / "no-collision");
    const Said missing = capture([&] { none.load_pass(bare.w, bare.play); });
    // The talk tables' line for the missing overlay, then the collision's.
    const std::string talk = "interact: overlay not read (reading " +
                             (fs::path(QZ_TEST_TMP) / "start-steps/no-collision/levels/01/overlay.bin").string() +
                             ": No such file or directory): NPC talk disabled\n";
    ASSERT_TRUE(missing.err.starts_with(talk)) << missing.err;
    // The talk line has been matched in full, so cutting its length off leaves the text that
    // starts with the collision's line. Its middle holds a path and a system message and is not
    // compared.
    EXPECT_TRUE(missing.err.substr(talk.size()).starts_with("gameplay: no moby collision (core index: reading "))
        << missing.err;
    EXPECT_TRUE(missing.err.ends_with("): the collision queries see no mobys\n")) << missing.err;
}

// A ship the table adopted, of a class the level holds no collision of,
// brings its own from its spaceship file; a failure is one chained line and
// the level's blobs stay.
TEST(StartSteps, AnAdoptedShipBringsItsClassCollision) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "start-steps" / "ship-collision";
    test_support::write_hand_item_level(root, {});
    const fs::path file = root / "global" / "spaceships" / "003.bin";
    // Wraps a collision blob in a class block. With no blob given, the class is encoded without
    // collision, which is a different case from a blob that is present and empty.
    auto class_block = [](std::optional<std::vector<uint8_t>> collision) {
        formats::test::ClassSpec spec;
        spec.collision = std::move(collision);
        return formats::test::encode_class(spec);
    };
    // Sixteen zero bytes form a blob whose sections are empty, and the first case relies on that
    // being accepted. The 1 at byte 4 turns the first section size into 0x1, which is the size the
    // expected error quotes.
    std::vector<uint8_t> broken(16, 0);
    broken[4] = 1;  // a primitive section of one byte
    struct Case {
        const char* name;
        int32_t class_id;
        std::optional<std::vector<uint8_t>> ship_file;
        size_t blobs;
        std::string err;
    };
    // The level brings three blobs of its own. The count goes to 4 in the one case where the
    // ship's file supplies a readable blob; a missing file, a broken blob and a class without
    // collision leave it at 3. Class 71 is already among the level's, so its missing file is not
    // even reported.
    const std::vector<Case> cases = {
        {"a ship file with a blob", 533, formats::testing::spaceship_file(class_block(std::vector<uint8_t>(16, 0)), {1}),
         4, ""},
        {"a ship class without a blob", 533, formats::testing::spaceship_file(class_block(std::nullopt), {1}), 3, ""},
        {"a broken blob", 533, formats::testing::spaceship_file(class_block(broken), {1}), 3,
         "gameplay: the ship class 533's collision not loaded: ship class 533: moby collision: section sizes 0x1 / "
         "0x0 / 0x0\n"},
        {"no ship file", 533, std::nullopt, 3,
         "gameplay: the ship class 533's collision not loaded: reading " + file.string() +
             ": No such file or directory\n"},
        {"a class the level holds", 71, std::nullopt, 3, ""},
    };
    for (const Case& c : cases) {
        // The cases share one path, so a file left by the case before would hide a missing one.
        fs::remove(file);
        if (c.ship_file) test_support::put_file(file, *c.ship_file);
        StepsRig rig;
        rig.play.game.tick.mobys[0].class_id = static_cast<uint16_t>(c.class_id);
        // The first number marks a ship as adopted and the second is its row, which is row 0 with
        // the class set above.
        rig.play.adopted = {1, 0, 0};
        GameplayStartSteps steps(root);
        const Said said = capture([&] { steps.load_pass(rig.w, rig.play); });
        // Other lines are printed on this stream as well, so the count is searched for and not
        // compared with the whole output.
        EXPECT_NE(said.out.find(fmt::format("gameplay: moby collision: {} class blobs, ", c.blobs)), std::string::npos)
            << c.name << said.out;
        ASSERT_TRUE(rig.play.game.game.class_collisions) << c.name;
        EXPECT_EQ(rig.play.game.game.class_collisions->size(), c.blobs) << c.name;
        // A case that expects no error looks for the wording common to both failure messages,
        // since the step prints unrelated errors for this folder.
        if (c.err.empty())
            EXPECT_EQ(said.err.find("the ship class"), std::string::npos) << c.name << said.err;
        else
            EXPECT_NE(said.err.find(c.err), std::string::npos) << c.name << said.err;
    }
}

// A gameplay file with `count` camera records (kind 17 + k, no private
// variables) in its cameras section.
std::vector<uint8_t> gameplay_with_cameras(uint32_t count) {
    formats::testing::GameplayWriter w;
    // At most two records are written, whatever the count says, with kinds 17 and 18. The reader
    // must therefore refuse an excessive count before it walks the records.
    std::vector<std::array<uint32_t, 8>> cameras(std::min<uint32_t>(count, 2));
    for (size_t k = 0; k < cameras.size(); ++k) cameras[k] = {17 + static_cast<uint32_t>(k), 0, 0, 0, 0, 0, 0, 0xffffffffu};
    std::vector<uint8_t> section = formats::testing::cameras_section(cameras);
    // Replaces the low byte of the count word, so the count has to stay below 256. A count of 49
    // then claims 49 records where two are present.
    section[0] = static_cast<uint8_t>(count);  // the count word may claim more than are there
    w.set_section("cameras", section);
    return w.bytes();
}

TEST(StartSteps, LevelCamerasAndTheirSwitch) {
    struct Case {
        std::optional<std::string> value;
        uint32_t count;
        std::string out, err;
        size_t installed;
    };
    const std::string loaded = "gameplay: 2 camera records, 0 class-17 regions (ported: false)\n";
    const std::string off = "gameplay: QZ_LEVEL_CAMERAS=0: the level's camera records not loaded\n";
    const std::string unreadable =
        "gameplay: no camera records (camera count 49 (the runtime has 48 slots)): the follow camera only\n";
    // The switch turns the cameras off for the exact text "0"; " 0" and "00" still load them. With
    // "0" and a count of 49 the error appears and not the switch's line, so the records are read
    // before the switch is looked at. A count of 0 is valid and installs no records.
    const std::vector<Case> cases = {
        {std::nullopt, 2, loaded, "", 2},
        {"1", 2, loaded, "", 2},
        {"0", 2, off, "", 0},
        {" 0", 2, loaded, "", 2},
        {"00", 2, loaded, "", 2},
        {"0", 49, "", unreadable, 0},
        {std::nullopt, 0, "gameplay: 0 camera records, 0 class-17 regions (ported: false)\n", "", 0},
    };
    for (const Case& c : cases) {
        ScopedEnv env{{"QZ_LEVEL_CAMERAS", c.value}};
        StepsRig rig;
        rig.w.res_mut<LevelData>().gameplay = gameplay_with_cameras(c.count);
        GameplayStartSteps steps(fs::path("/nonexistent"));
        const Said said = capture([&] { steps.level_cameras(rig.w, rig.play); });
        const std::string label = c.value.value_or("unset") + " / " + std::to_string(c.count);
        EXPECT_EQ(said.out, c.out) << label;
        EXPECT_EQ(said.err, c.err) << label;
        const game::FollowCamera& camera = rig.play.game.tick.camera;
        EXPECT_EQ(camera.level_cameras.size(), c.installed) << label;
        // Mode 2 shows that the camera block was installed. This also holds for a level with zero
        // records, so an empty camera list alone does not tell a skipped load from an empty one.
        EXPECT_EQ(camera.life.mode, c.err.empty() && c.out != off ? 2u : 0u) << label << ": the block went in";
    }
}

TEST(StartSteps, CameraLinksFollowTheInstanceMap) {
    // The index is the placed instance and the value is the moby row it took. Row 0 is a valid
    // answer, so a caller must test the optional and not the number.
    const std::vector<std::optional<uint64_t>> map = {3, std::nullopt, 0};
    EXPECT_EQ(instance_moby(map, 0), 3);
    EXPECT_EQ(instance_moby(map, 1), std::nullopt) << "not created";
    EXPECT_EQ(instance_moby(map, 2), 0);
    EXPECT_EQ(instance_moby(map, 3), std::nullopt) << "past the map";
    EXPECT_EQ(instance_moby(map, -1), std::nullopt);
}

// The seeding step runs on a folder without files and has to fill the game state all the same. The
// first rig has the pause maker, the second starts without it and the third has a damaged gameplay
// file.
TEST(StartSteps, SeedingTakesTheLevelPathsAndTriggerVolumes) {
    StepsRig rig;
    rig.play.level = 7;
    // A writer with nothing added still gives a readable file, so no line about trigger volumes is
    // expected.
    rig.w.res_mut<LevelData>().gameplay = formats::testing::GameplayWriter{}.bytes();
    GameplayStartSteps steps(fs::path("/nonexistent"));
    const Said said = capture([&] { steps.game_state_seeding(rig.w, rig.play); });
    // The folder has no overlays: no help log table, no map and no pause
    // menu, nothing else.
    const auto no_overlay = [](const char* level) {
        // The folder name has two digits, so level 7 is looked for in 07 and level 1 in 01.
        return fmt::format("gameplay: overlay not read: no help log table\n"
                           "gameplay: overlay not read: no map\n"
                           "menus: overlay not read (reading /nonexistent/levels/{}/overlay.bin): no menus\n",
                           level);
    };
    EXPECT_EQ(said.err, no_overlay("07"));
    EXPECT_EQ(rig.play.game.game.current_level, 7u);
    ASSERT_TRUE(rig.play.pause) << "the menus' pause run, without a menu";
    // A pause run exists although its menu could not be read, so code that uses it must check the
    // menu separately.
    EXPECT_FALSE(rig.play.pause->menu);

    // The pause run is the menus' to make: without their maker the level
    // has none, and no overlay is read for it.
    StepsRig bare_rig;
    bare_rig.w.remove_resource<LevelPauseStart>();
    bare_rig.play.level = 7;
    bare_rig.w.res_mut<LevelData>().gameplay = formats::testing::GameplayWriter{}.bytes();
    // The same steps object is used again. The menus' line is missing from the output this time,
    // which shows that the maker was the one that reads the overlay for them.
    const Said bare_said = capture([&] { steps.game_state_seeding(bare_rig.w, bare_rig.play); });
    EXPECT_EQ(bare_said.err, "gameplay: overlay not read: no help log table\n"
                             "gameplay: overlay not read: no map\n");
    EXPECT_FALSE(bare_rig.play.pause);
    // The maker is handed the data folder and the level.
    static std::vector<std::pair<std::filesystem::path, uint32_t>> asked;
    // The list is static so that the maker can reach it without a capture. It outlives the test,
    // so it is emptied in case the test runs again in the same process.
    asked.clear();
    bare_rig.w.insert_resource(LevelPauseStart{[](const std::filesystem::path& dir, uint32_t level) {
        asked.emplace_back(dir, level);
        return std::make_shared<PauseRun>();
    }});
    capture([&] { steps.game_state_seeding(bare_rig.w, bare_rig.play); });
    // One entry means the maker is called once for a seeding.
    EXPECT_EQ(asked, (std::vector<std::pair<std::filesystem::path, uint32_t>>{{"/nonexistent", 7}}));
    EXPECT_TRUE(bare_rig.play.pause);

    // A gameplay file too short for its header: no volumes, one line.
    StepsRig cut;
    // The eight bytes cannot hold the header. The rig's level stays 1 here, which is why the
    // overlay lines name 01.
    cut.w.res_mut<LevelData>().gameplay = std::vector<uint8_t>(8, 0);
    const Said missing = capture([&] { steps.game_state_seeding(cut.w, cut.play); });
    const std::string kNoOverlay = no_overlay("01");
    ASSERT_TRUE(missing.err.starts_with(kNoOverlay)) << missing.err;
    EXPECT_TRUE(missing.err.substr(kNoOverlay.size()).starts_with("gameplay: no trigger volumes ("))
        << missing.err;
    EXPECT_TRUE(missing.err.ends_with("): every volume test is false\n")) << missing.err;
}

TEST(StartSteps, TheGameplayHeaderTriple) {
    // Builds a file whose first word is the given number and whose other words each hold their own
    // offset. A value that comes back from the reader then says where it was read. For a size that
    // is no multiple of four, the bytes after the last full word stay zero.
    const auto file = [](size_t size, int32_t d) {
        std::vector<uint8_t> f(size);
        for (size_t k = 0; k < 4 && k < size; ++k) f[k] = uint8_t(uint32_t(d) >> (8 * k));
        for (size_t at = 4; at + 4 <= size; at += 4)
            for (size_t k = 0; k < 4; ++k) f[at + k] = uint8_t(at >> (8 * k));  // each word its own offset
        return f;
    };
    struct Case {
        std::vector<uint8_t> bytes;
        std::array<int32_t, 3> triple;
    };
    // The first word is an offset, and the three words are read 60, 64 and 68 bytes after it: 16
    // gives 76, 80 and 84. An offset of zero or below gives -1 three times. Each word is checked
    // against the size on its own, so at 83 bytes the word at 76 fits and the one at 80, which
    // would end at 84, does not.
    const std::vector<Case> cases = {
        {file(3, 16), {-1, -1, -1}},
        {file(200, 0), {-1, -1, -1}},
        {file(200, -8), {-1, -1, -1}},
        {file(200, 16), {76, 80, 84}},
        {file(88, 16), {76, 80, 84}},
        {file(87, 16), {76, 80, -1}},  // the third word would end at 88
        {file(83, 16), {76, -1, -1}},
        {file(60, 16), {-1, -1, -1}},
    };
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(gameplay_header_triple(cases[i].bytes), cases[i].triple) << i;
}

TEST(StartSteps, TheShipSwitches) {
    struct Case {
        std::optional<std::string> ship;
        int32_t travel;  // travel_ship_number
        uint32_t level;
        uint32_t kind;
    };
    // A usable QZ_SHIP wins, then a travel number that is not negative, then the level: up to 7
    // gives 0, 8 to 13 give 1, from 14 on 2. The levels 7, 8, 13 and 14 sit on those edges. Text
    // such as "3", "x" or "-0" counts as not set, so "3" with travel 2 gives 2. Travel 0 is a real
    // choice and gives 0 on level 14.
    const std::vector<Case> cases = {
        {std::nullopt, -1, 7, 0}, {std::nullopt, -1, 8, 1}, {std::nullopt, -1, 13, 1}, {std::nullopt, -1, 14, 2},
        {std::nullopt, 1, 3, 1},  {" 2 ", -1, 3, 2},        {"+1", 0, 18, 1},          {"3", -1, 3, 0},
        {"3", 2, 3, 2},           {"x", -1, 9, 1},          {"-1", -1, 20, 2},         {"-", -1, 1, 0},
        {"+", 2, 1, 2},           {"-0", -1, 9, 1},         {"", 0, 14, 0},
    };
    for (const Case& c : cases) {
        ScopedEnv env{{"QZ_SHIP", c.ship}};
        // Stored for every case, because the number is shared by the process and would otherwise
        // carry over from the case before.
        travel_ship_number.store(c.travel);
        EXPECT_EQ(ship_env_override(c.level), c.kind) << c.ship.value_or("unset") << " level " << c.level;
    }
    // Back to -1, the value for no travel, so that later tests get the ship from the level.
    travel_ship_number.store(-1);
    // The ship counts as adopted when the text is 1, with blanks allowed around it, and no travel
    // load has started. A started load overrules the variable.
    for (const auto& [value, latch, on] : std::vector<std::tuple<std::optional<std::string>, uint8_t, bool>>{
             {"1", 0, true}, {" 1 ", 0, true}, {"1", 1, false}, {"2", 0, false}, {std::nullopt, 0, false}}) {
        ScopedEnv env{{"QZ_SHIP_ADOPTED", value}};
        travel_load_started.store(latch);
        EXPECT_EQ(ship_adopted_env(), on) << value.value_or("unset") << int(latch);
    }
    // The latch is shared by the process too, and a later test expects the variable to be heeded.
    travel_load_started.store(0);
}

TEST(StartSteps, TheShipRecordStartsFromTheHeroAndTheFile) {
    // With QZ_SHIP unset and no travel number, the ship follows from the level passed below: level
    // 10 gives 1 and level 2 gives 0.
    ScopedEnv env{{"QZ_SHIP", std::nullopt}, {"QZ_SHIP_ADOPTED", "1"}};
    game::HeroRecord hero;
    // The third words of the position and the rotation have exponent 255, which is not a finite
    // float on the host. The record must hold the largest finite value with the same sign instead:
    // 0x7f7fffff for the first and 0xff7fffff for the second.
    hero.position = {formats::Ps2Float::from_host(1), formats::Ps2Float::from_host(2), formats::Ps2Float::from_bits(0x7f800001u),
                     formats::Ps2Float{}};
    hero.rotation = {formats::Ps2Float{}, formats::Ps2Float{}, formats::Ps2Float::from_bits(0xff900000u), formats::Ps2Float{}};
    std::vector<uint8_t> gameplay(100);
    // The offset 8 puts the first of the three words at 8 + 60 = 68, where the 5 is. The next two,
    // at 72 and 76, are zero and lie within the 100 bytes, so they come back as 0 and not as -1.
    gameplay[0] = 8;
    gameplay[68] = 5;
    const game::ShipRecord ship = level_ship_record(AdoptedMoby{1, 4, 9}, hero, gameplay, 10);
    EXPECT_EQ(ship.present, 1);
    EXPECT_EQ(ship.slot, 4u);
    // The placement holds the position in its first four words and the rotation after them, so
    // index 6 is 4 + 2, the rotation's z.
    EXPECT_EQ(ship.placement[0].to_host(), 1.0f);
    EXPECT_EQ(ship.placement[2].bits, 0x7f7fffffu) << "exponent 255: the largest finite float";
    EXPECT_EQ(ship.placement[6].bits, 0xff7fffffu);
    EXPECT_EQ(ship.saved_private, (std::array<int32_t, 3>{5, 0, 0}));
    EXPECT_EQ(ship.ship_number, 1u);
    EXPECT_EQ(ship.adopted, 1);
    EXPECT_EQ(ship.working, (std::array<uint8_t, 784>{}));
    const std::array<uint8_t, 8> first = {0xC0, 0xA0, 0x80, 0x38, 0xB0, 0x58, 0x20, 0x00};
    const std::array<uint8_t, 8> third = {0x80, 0xC0, 0x80, 0x38, 0x30, 0x80, 0x30, 0x00};
    EXPECT_EQ(ship.fixed_words, (std::array<std::array<uint8_t, 8>, 3>{first, first, third}));
    EXPECT_EQ(ship.fixed_one, 1u);
    EXPECT_EQ(ship.flag, 0);
    // Without an adopted ship and without a gameplay file the record is still made: not present,
    // and -1 for each of the three words.
    const game::ShipRecord none = level_ship_record(AdoptedMoby{}, hero, {}, 2);
    EXPECT_EQ(none.present, 0);
    EXPECT_EQ(none.saved_private, (std::array<int32_t, 3>{-1, -1, -1}));
    EXPECT_EQ(none.ship_number, 0u);
}

// The load pass runs with the routines it is handed (the engine's set).
TEST(StartSteps, TheLoadPassRunsWithTheGivenRoutines) {
    Play play;
    game::MobyRecord m;
    m.class_id = 5;
    play.game.tick.mobys.records = {m};
    // One level row and no dynamic ones, so the recorded calls can come from row 0 alone.
    play.game.tick.mobys.first_dynamic = 1;
    game::test::MobyRunRig rig;
    run_load_pass(play, nullptr, nullptr, 1, &rig.routines);
    EXPECT_EQ(rig.log.calls(), (std::vector<std::string>{"particles_moby_step(0)"}));
}

TEST(StartSteps, TheLoadPassRunsTheLiveMobysOnceAndBindsTheStatics) {
    Play play;
    play.level = 3;
    // The numbers are class, state and flags. In the rows below, state 128 makes a moby dormant,
    // 255 marks a free slot and flag 0x2 keeps a moby out of the run order.
    const auto moby = [](uint16_t class_id, uint8_t state, uint16_t flags) {
        game::MobyRecord m;
        m.class_id = class_id;
        m.state = state;
        m.flags = flags;
        return m;
    };
    // Slots 0 to 3 are the level's (two of class 87, which the scheduler
    // always drives); the first free slot ends the run.
    play.game.tick.mobys.records = {moby(87, 0, 0), moby(5, 0, 0x2), moby(87, 128, 0), moby(5, 0, 0),
                                    moby(5, 255, 0), moby(5, 0, 0)};
    play.game.tick.mobys.first_dynamic = 4;
    // The index is the instance and the value is its slot: instance 3 took slot 2 because instance
    // 2 took none. The binding has to search this map backwards, so slot 2 must come out as
    // instance 3 and not as 2.
    play.instance_map = {0, 1, std::nullopt, 2, 3};
    play.game.tick.seed = 0x1234;
    play.game.tick.frame = 0;
    // The snapshot is stored under tick 0. The pass moves the counter to 1, and the stored tick
    // has to move with it.
    play.game.game.hero_snapshot_cache.emplace(0, game::HeroSnapshot{});
    ParticleSim particles;
    // The pass makes the report first and the binding then adds the statics to it, which is the
    // order that the load pass step keeps as well.
    run_load_pass(play, &particles, nullptr, 4);
    bind_scheduler_statics(play, nullptr);
    ASSERT_TRUE(play.load_pass);
    const LoadPassReport& r = *play.load_pass;
    EXPECT_EQ(r.mobys_run, 2u) << "slots 0 and 3: slot 1 is left out of the order, slot 2 is dormant";
    EXPECT_EQ(r.seed_before, 0x1234u);
    // The counter starts at 0 and goes up by one for the whole pass, not once for each moby.
    EXPECT_EQ(r.tick, 1u);
    EXPECT_EQ(play.game.tick.frame, 1u);
    EXPECT_EQ(play.game.game.hero_snapshot_cache->first, 1u);
    EXPECT_EQ(particles.load_pass_done, 1);
    EXPECT_EQ(r.statics, (std::map<uint16_t, uint64_t>{{87, 2}}));
    EXPECT_EQ(play.class_counts, (std::vector<std::pair<uint16_t, uint32_t>>{{87, 2}}));
    // Slots 0 and 2 hold the two mobys of class 87. Slot 2 is bound although it is dormant and did
    // not run, so the binding does not depend on the run.
    ASSERT_EQ(play.instance_bindings.size(), 2u);
    EXPECT_EQ(play.instance_bindings[0].instance, 0u);
    EXPECT_EQ(play.instance_bindings[1].slot, 2u);
    EXPECT_EQ(play.instance_bindings[1].instance, 3u);
    EXPECT_EQ(r.palette_matrices, 4u);
    // The seed after the pass depends on how many numbers the mobys drew, so the expected line
    // takes it from the report.
    EXPECT_EQ(load_pass_line(r), fmt::format("gameplay: moby load pass: 2 mobys run, rng 0x00001234 -> {:#010x}, tick "
                                             "counter now 1; scheduler-driven statics per class {{87: 2}}; 0 groups; "
                                             "0 class-27 emitters, ripple module none; dynamic slots drawn as extras "
                                             "(4 palette matrices each)\n",
                                             r.seed_after));
}

TEST(StartSteps, TheStartStateGivesTheHeroHisItemsBeforeTheLoadPass) {
    StepsRig rig;
    StartState start;
    // The item number indexes both lists, so the same 3 is looked up in the hero afterwards.
    start.progress.owned_items[3] = 1;
    start.progress.ammo[3] = 42;
    rig.w.insert_resource(start);
    GameplayStartSteps steps(fs::path("/nonexistent"));
    capture([&] { steps.load_pass(rig.w, rig.play); });
    EXPECT_EQ(rig.play.game.tick.hero.owned_items[3], 1);
    EXPECT_EQ(rig.play.game.tick.hero.item_counts[3], 42);
    // The list fixes the order: the hero's items are in place before the load pass, so the mobys
    // that run in it find them. The folder does not exist, and still no step is left out.
    EXPECT_EQ(steps.steps_run(),
              (std::vector<std::string>{"group lists", "talk tables", "start-state values", "instance groups",
                                        "moby collision", "unported routines", "start-state items", "load pass",
                                        "scheduler-driven statics"}));
    // Without a start state the hero keeps his own.
    StepsRig bare;
    // A count other than zero shows that the step does not clear the hero's items when there is
    // nothing to copy.
    bare.play.game.tick.hero.item_counts[3] = 7;
    capture([&] { steps.load_pass(bare.w, bare.play); });
    EXPECT_EQ(bare.play.game.tick.hero.item_counts[3], 7);
}

// The unported routines: each emitter record's moby is the row its placed
// instance took; an instance that took none, or past the map, has no entry.
TEST(StartSteps, EmitterMobysAreTheRowsOfTheirRecordsInstances) {
    StepsRig rig;
    ParticleSim sim;
    sim.system.emitters.resize(3);
    // Record 0 belongs to instance 2, which took row 1. Record 1 belongs to instance 1, which took
    // no row, and record 2 to instance 9, past a map of three. What remains is row 1 with record
    // 0; the row is the key, because the hook looks records up by row.
    sim.system.emitters[0].instance = 2;
    sim.system.emitters[1].instance = 1;
    sim.system.emitters[2].instance = 9;
    rig.w.insert_resource(std::move(sim));
    rig.play.instance_map = {0, std::nullopt, 1};
    GameplayStartSteps steps(fs::path("/nonexistent"));
    capture([&] { steps.load_pass(rig.w, rig.play); });
    EXPECT_EQ(rig.play.unported_routines, (std::unordered_map<uint64_t, uint64_t>{{1, 0}}));
}

// Checks the text of the report against fixed numbers. The seeds are printed with eight hex
// digits, so 7 becomes 0x00000007, and the statics appear in rising class order because they come
// from an ordered map.
TEST(StartSteps, TheLoadPassLine) {
    LoadPassReport r;
    r.mobys_run = 12;
    r.seed_before = 0xdeadbeef;
    r.seed_after = 7;
    r.tick = 1;
    r.statics = {{87, 2}, {419, 1}, {500, 3}};
    r.groups = 2;
    r.class27_emitters = 1;
    r.ripple_initialised = true;
    r.palette_matrices = 1;
    EXPECT_EQ(load_pass_line(r), "gameplay: moby load pass: 12 mobys run, rng 0xdeadbeef -> 0x00000007, tick counter now "
                                 "1; scheduler-driven statics per class {87: 2, 419: 1, 500: 3}; 2 groups; 1 class-27 "
                                 "emitters, ripple module initialised on the game stream; dynamic slots drawn as extras "
                                 "(1 palette matrices each)\n");
    // A report with nothing in it still prints the braces, so the line keeps its shape.
    EXPECT_NE(load_pass_line(LoadPassReport{}).find("statics per class {}; 0 groups"), std::string::npos);
}

// The level's class headers of these ids, each with a record of its own
// and its id as the header word.
std::vector<LevelClassHeader> headers_of(std::vector<int32_t> ids) {
    // Every header gets a newly made record, so comparing pointers tells which header an entry
    // came from, even for two headers with one id. For class 601, which is 0x259, the word is
    // 0x40259.
    std::vector<LevelClassHeader> out;
    for (const int32_t id : ids)
        out.push_back({id, static_cast<uint32_t>(id) | 0x40000u, std::make_shared<const formats::MobyBindPose>()});
    return out;
}

TEST(StartSteps, BackItemsAreTheLevelsPacksHeadItemsAndCompanion) {
    // Makes a table of items 0 to 7 with class 0 and then sets the classes given. Class 0 means
    // that the item names no class, so the default for that item applies.
    const auto table = [](std::vector<std::pair<uint32_t, uint16_t>> classes) {
        ItemClassTable t;
        for (uint32_t i = 0; i < 8; ++i) t.entries.emplace_back(i, 0);
        for (const auto& [item, c] : classes) t.entries[item].second = c;
        return std::optional<ItemClassTable>(t);
    };
    using Entries = std::vector<std::pair<uint32_t, uint16_t>>;
    struct Case {
        const char* label;
        std::vector<int32_t> classes;
        std::optional<ItemClassTable> items;
        std::optional<std::tuple<Entries, Entries, uint16_t>> found;  // packs, head items, companion
    };
    // Nothing is found unless the level has both the pack of item 2 and the companion; packs 608
    // and 609 alone do not do. The defaults seen here are 607 and 609 for items 2 and 4, and 1289
    // and 1290 for items 6 and 7. An item's own class replaces its default, and if the level lacks
    // that class the default is not tried again. 0xffff counts as a negative class and gives the
    // companion 601.
    const std::vector<Case> cases = {
        {"the default classes", {607, 609, 601, 1289}, std::nullopt,
         std::tuple{Entries{{2, 607}, {4, 609}}, Entries{{6, 1289}}, 601}},
        {"no pack of item 2", {608, 609, 601}, std::nullopt, std::nullopt},
        {"no companion", {607}, std::nullopt, std::nullopt},
        {"the item table's classes", {700, 601, 433, 1290}, table({{2, 700}, {5, 433}}),
         std::tuple{Entries{{2, 700}}, Entries{{5, 433}, {7, 1290}}, 601}},
        {"item 1 of class 0 or negative: 601", {607, 601}, table({{1, 0xffff}}),
         std::tuple{Entries{{2, 607}}, Entries{}, 601}},
        {"item 1's own class", {607, 650}, table({{1, 650}}), std::tuple{Entries{{2, 607}}, Entries{}, 650}},
        {"item 1's class missing", {607, 601}, table({{1, 650}}), std::nullopt},
        {"a second header of an id does not count twice", {607, 601, 607, 601}, std::nullopt,
         std::tuple{Entries{{2, 607}}, Entries{}, 601}},
    };
    for (const Case& c : cases) {
        const std::vector<LevelClassHeader> headers = headers_of(c.classes);
        const std::optional<BackItemRecord> found = find_back_items(headers, c.items);
        ASSERT_EQ(found.has_value(), c.found.has_value()) << c.label;
        if (!found) continue;
        // Each entry carries the record of the first header of its class.
        const auto record_of = [&](uint16_t id) { return *class_record_lists(headers, id); };
        // The size check leaves this lambda when it fails, so the loop never indexes past the
        // shorter list. The test itself goes on with the next check.
        const auto expect_entries = [&](const std::vector<BackItemEntry>& got, const Entries& want, const char* what) {
            ASSERT_EQ(got.size(), want.size()) << c.label << " " << what;
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(std::pair(got[i].item, got[i].class_id), want[i]) << c.label << " " << what << " " << i;
                EXPECT_EQ(got[i].record, record_of(want[i].second)) << c.label << " " << what << " " << i;
                EXPECT_NE(got[i].record, nullptr) << c.label;
            }
        };
        expect_entries(found->back_packs, std::get<0>(*c.found), "packs");
        expect_entries(found->head_items, std::get<1>(*c.found), "head items");
        const uint16_t companion = std::get<2>(*c.found);
        EXPECT_EQ(found->zinko_class, companion) << c.label;
        EXPECT_EQ(found->zinko_found, 1) << c.label;
        // The id and the added bit are both compared, so a word taken from another header or made
        // from the id alone would fail.
        EXPECT_EQ(found->zinko_word, companion | 0x40000u) << c.label << ": the companion header's word";
        EXPECT_EQ(found->zinko_record, record_of(companion)) << c.label;
    }
    // A class header whose record did not read still counts as present.
    std::vector<LevelClassHeader> unread = headers_of({607, 601});
    unread[0].record = nullptr;
    ASSERT_TRUE(find_back_items(unread, std::nullopt));
    EXPECT_EQ(find_back_items(unread, std::nullopt)->back_packs.at(0).record, nullptr);
    // No value means that the level has no such class. A class whose record did not read gives a
    // value that is a null pointer, so callers have to tell the two apart.
    EXPECT_EQ(class_record_lists(unread, 999), std::nullopt);

    // Case 0 has two packs and a head item, and case 4 has one pack and no head items, which
    // covers the empty list in the printed line.
    const std::optional<BackItemRecord> found0 = find_back_items(headers_of(cases[0].classes), std::nullopt);
    const std::optional<BackItemRecord> found4 = find_back_items(headers_of(cases[4].classes), cases[4].items);
    // The second value tells which stream the line is for: the text paired with true is the one
    // that the hand item test finds on the error stream.
    EXPECT_EQ(back_items_line(found0),
              std::make_pair(std::string("gameplay: back packs (item, class) [(2, 607), (4, 609)] and Zinko 601; head "
                                         "items [(6, 1289)]\n"),
                             false));
    EXPECT_EQ(back_items_line(found4).first,
              "gameplay: back packs (item, class) [(2, 607)] and Zinko 601; head items []\n");
    EXPECT_EQ(back_items_line(std::nullopt),
              std::make_pair(std::string("gameplay: no pack / Zinko (601) classes on this level: no back items (no "
                                         "Zinko fidgets)\n"),
                             true));
}

// The hero's back-pack and head-gear sets from the level's back items: each
// entry keeps its item, its class id in the place of the starting sequence
// and its class's lists.
TEST(StartSteps, InstallBackPacksGivesTheHeroSetsOfTheBackItems) {
    // The records differ in their joint counts (3, 5, 7 and 9), so a count in the hero's sets
    // shows which class its lists came from.
    const auto class_record = [](uint32_t joints, size_t sequences) {
        auto r = std::make_shared<formats::MobyBindPose>();
        r->joint_count = joints;
        for (size_t k = 0; k < sequences; ++k) {
            formats::MobySequence seq;
            seq.header[16] = 4;
            r->sequences.push_back(seq);
        }
        return std::shared_ptr<const formats::MobyBindPose>(std::move(r));
    };
    BackItemRecord record;
    record.back_packs = {{2, 607, class_record(3, 2)}, {4, 609, class_record(5, 1)}};
    record.head_items = {{6, 1289, class_record(7, 3)}};
    record.zinko_record = class_record(9, 4);
    record.zinko_found = 1;
    record.zinko_word = std::bit_cast<uint32_t>(2.0f);

    game::TickState tick;
    install_back_packs(tick, record, 7);
    const game::HeroRecord& hero = tick.hero;
    EXPECT_EQ(hero.level, 7u);
    ASSERT_TRUE(hero.pack_anim_set);
    ASSERT_TRUE(hero.head_anim_set);
    // Compares a set with the back items it was made from, position by position, so the order of
    // the items has to survive the install.
    const auto expect_set = [](const game::EquipmentAnimSet& set, const std::vector<BackItemEntry>& want,
                               const char* what) {
        ASSERT_EQ(set.records.size(), want.size()) << what;
        for (size_t i = 0; i < want.size(); ++i) {
            const game::EquipmentAnimRecord& r = set.records[i];
            EXPECT_EQ(r.item_id, want[i].item) << what << " " << i;
            EXPECT_EQ(r.sequences.joint_count, want[i].record->joint_count) << what << " " << i << ": its class's lists";
            EXPECT_EQ(r.sequence, want[i].class_id) << what << " " << i << ": the class id starts the layer";
        }
    };
    expect_set(*hero.pack_anim_set, record.back_packs, "packs");
    expect_set(*hero.head_anim_set, record.head_items, "head items");
    EXPECT_EQ(hero.pack_anim_set->companion.joint_count, 9u) << "the companion's class lists";
    // Item 4 is the second pack, so the lookup goes by item number and not by position; it returns
    // a pointer into the set itself.
    EXPECT_EQ(hero.pack_anim_set->find(4), &hero.pack_anim_set->records[1]);

    // A second install replaces the sets; without a record the sets stay
    // and only the level number changes.
    const game::EquipmentAnimSet* first = &*hero.pack_anim_set;
    install_back_packs(tick, record, 8);
    EXPECT_NE(&*tick.hero.pack_anim_set, first) << "a new shared set";
    // The address is kept to show that an install without a record leaves the very same set in
    // place, not an equal new one.
    const game::EquipmentAnimSet* second = &*tick.hero.pack_anim_set;
    install_back_packs(tick, std::nullopt, 9);
    EXPECT_EQ(&*tick.hero.pack_anim_set, second);
    EXPECT_EQ(tick.hero.level, 9u);
    // An entry whose class record did not read has empty lists.
    BackItemRecord unread;
    // The entry stays in the set even without a record, so the item can still be found; its
    // sequences and the companion's are empty.
    unread.back_packs = {{2, 607, nullptr}};
    install_back_packs(tick, unread, 1);
    ASSERT_EQ(tick.hero.pack_anim_set->records.size(), 1u);
    EXPECT_TRUE(tick.hero.pack_anim_set->records[0].sequences.sequences.empty());
    EXPECT_TRUE(tick.hero.pack_anim_set->companion.sequences.empty());
}

// The companion's scale comes from his class header's word only when the
// level has his class and the word, as a float, is above zero; otherwise the
// hero keeps the scale he had.
TEST(StartSteps, TheCompanionScaleComesFromAPositiveHeaderWord) {
    constexpr uint32_t kKept = 0x3F800000;  // 1.0, the scale before the install
    struct Case {
        const char* label;
        uint8_t found;
        uint32_t word;
        uint32_t scale;
    };
    // The word is compared as a float and not as a number of bits: 0x80000000 is not zero as an
    // integer, but it is minus zero as a float and so not above zero. -2.0 fails for the same
    // reason. The kept 1.0 differs from both scales that may be taken over.
    const Case cases[] = {
        {"found, 2.0", 1, 0x40000000, 0x40000000},
        {"found, 0.5", 1, 0x3F000000, 0x3F000000},
        {"found, zero", 1, 0, kKept},
        {"found, minus zero", 1, 0x80000000, kKept},
        {"found, -2.0", 1, 0xC0000000, kKept},
        {"not found, 2.0", 0, 0x40000000, kKept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BackItemRecord record;
        record.zinko_found = c.found;
        record.zinko_word = c.word;
        game::TickState tick;
        // A new tick state for each case, with the old scale set before the install, so nothing
        // carries over from the case before.
        tick.hero.companion_scale = formats::Ps2Float{kKept};
        install_back_packs(tick, record, 3);
        EXPECT_EQ(tick.hero.companion_scale.bits, c.scale);
    }
}

TEST(StartSteps, TheGroupTableTakesTheLevelsMissionBytesTwice) {
    // Level 3 gets sixteen different bytes, 0x80 to 0x8f, so a shifted or shortened copy would
    // show. Level 4 is filled with 0xff to catch a read of the neighbouring record.
    StartState start;
    for (uint8_t k = 0; k < 16; ++k) {
        start.progress.levels[3].flags_3004[k] = static_cast<uint8_t>(0x80 + k);
        start.progress.levels[4].flags_3004[k] = 0xff;
    }
    std::array<uint8_t, 16> level3{};
    for (uint8_t k = 0; k < 16; ++k) level3[k] = static_cast<uint8_t>(0x80 + k);
    struct Case {
        const char* label;
        uint32_t level;
        const StartState* start;
        std::array<uint8_t, 16> missions;
    };
    // A missing start state and a level number past the records give zeros; the table still
    // carries the level it was asked for.
    const std::vector<Case> cases = {
        {"level 3's own bytes", 3, &start, level3},
        {"no start state", 3, nullptr, {}},
        {"a level past the records", 20, &start, {}},
    };
    for (const Case& c : cases) {
        const game::LevelGroupRecords t = level_group_table(c.level, c.start);
        EXPECT_EQ(t.level, c.level) << c.label;
        EXPECT_EQ(t.words, (std::array<uint32_t, 16>{})) << c.label;
        EXPECT_EQ(t.bytes, c.missions) << c.label;
        EXPECT_EQ(t.states, c.missions) << c.label;
        // As the services see it: the states belong to the table's level only.
        EXPECT_EQ(t.entry_byte(5), c.missions[5]) << c.label;
        EXPECT_EQ(t.entry_state(15, c.level), c.missions[15]) << c.label;
        EXPECT_EQ(t.entry_state(15, c.level + 1), 0) << c.label;
        // The entries run from 0 to 15, so 16 is the first one past the end and answers 0.
        EXPECT_EQ(t.entry_byte(16), 0) << c.label;
    }
    // Level start hands the load pass the same table.
    StepsRig rig;
    rig.play.level = 3;
    rig.w.insert_resource(start);
    GameplayStartSteps steps(fs::path("/nonexistent"));
    capture([&] { steps.load_pass(rig.w, rig.play); });
    ASSERT_TRUE(rig.play.level_groups);
    EXPECT_EQ(rig.play.level_groups->bytes, level3);
    EXPECT_EQ(rig.play.level_groups->states, level3);
}

TEST(StartSteps, SeedingTakesTheLevelsBlocksTheTravelAndTheFlags) {
    struct Case {
        const char* what;
        bool travel;
        bool latch;
        uint32_t flow_mode;
    };
    // The flow mode becomes 6 when the travel state says landing and the latch is clear. Either
    // one missing leaves it at 0.
    const std::vector<Case> cases = {
        {"entered by a ship landing", true, false, 6},
        {"the landing latch set", true, true, 0},
        {"no travel state", false, false, 0},
    };
    for (const Case& c : cases) {
        StepsRig rig;
        LevelData& level = rig.w.res_mut<LevelData>();
        level.gameplay = formats::testing::GameplayWriter{}.bytes();
        // The values set on the level from here on are marks that are looked up again in the game
        // state, so each must differ from its default.
        level.death_height = -12.5f;
        level.respawn_block.bytes[15] = 0x44;
        level.respawn_block.half = 0x1234;
        level.respawn_block.byte = 7;
        level.shared_assets[2] = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{9});
        level.ripple = LevelRippleData{{std::array<uint8_t, 36>{}}};
        level.level_block = LevelBlock{{1, 2}, 77, {}};
        if (c.travel) rig.w.insert_resource(TravelState{.landing = 1});
        // The latch belongs to the process, not to the world, so it is set for the case and
        // cleared right after the step.
        set_travel_landing_latch(c.latch);
        StartState start;
        // 0x08 is bit 3 of the first byte, so it stands for flag 3 of level 6 and must come out as
        // the pair {6, 3}. The rig plays level 1, so the flags of other levels are taken over too.
        start.progress.levels[6].killed_bits[0] = 0x08;
        rig.w.insert_resource(start);
        GameplayStartSteps steps(fs::path("/nonexistent"));
        capture([&] { steps.game_state_seeding(rig.w, rig.play); });
        set_travel_landing_latch(false);

        const game::GameState& g = rig.play.game.game;
        EXPECT_EQ(g.flow_mode, c.flow_mode) << c.what;
        EXPECT_EQ(g.level_seed.death_height.to_host(), -12.5f);
        EXPECT_TRUE(g.destroyed_ids.contains({6, 3})) << "level 6's flag 3";
        LevelValue ones;
        ones.fill(1);
        EXPECT_EQ(g.level_seed.level_value, ones);
        EXPECT_TRUE(g.level_seed.address_set.empty());
        // The level has one ripple record. The module starts as not initialised, since seeding
        // supplies the data and does not start it.
        ASSERT_TRUE(g.level_seed.ripple);
        EXPECT_EQ(g.level_seed.ripple->records.size(), 1u);
        EXPECT_EQ(g.level_seed.ripple->state, game::kRippleNotInitialised);
        // Every reset block begins as a copy of the level's respawn block, with its word set to 1,
        // so a respawn finds valid values before any of them has been changed.
        for (const game::ResetBlock& b : g.life.reset_blocks) {
            EXPECT_EQ(b.bytes[15], 0x44);
            EXPECT_EQ(b.half, 0x1234);
            EXPECT_EQ(b.byte, 7);
            EXPECT_EQ(b.word, 1u);
        }
        // Compares shared pointers: the game state must refer to the level's buffer and not to a
        // copy of it.
        EXPECT_EQ(g.level_resources.records[2], level.shared_assets[2]);
        EXPECT_EQ(*g.help_state.shared_words, (std::vector<uint64_t>{1, 2}));
        EXPECT_EQ(g.level_seed.block_word, 77u);
        EXPECT_EQ(g.level_seed.block_present, 1);
        // The list fixes the order of the seeding. It is the same in all three cases, so the
        // travel state changes the values and not which steps run.
        EXPECT_EQ(steps.steps_run(),
                  (std::vector<std::string>{"game state", "level entry", "ship record", "help log table", "level map",
                                            "address set", "level value", "ripple module", "reset blocks", "paths",
                                            "shared data", "trigger volumes"}))
            << c.what;
    }
    // A level without ripple data has no ripple module.
    StepsRig bare;
    GameplayStartSteps steps(fs::path("/nonexistent"));
    capture([&] { steps.game_state_seeding(bare.w, bare.play); });
    EXPECT_FALSE(bare.play.game.game.level_seed.ripple);
    // Without a level block the mark stays 0, which tells a missing block from one whose word
    // happens to be 0.
    EXPECT_EQ(bare.play.game.game.level_seed.block_present, 0);
}

// The level's gadgetbot bubble mesh goes to the game state for its draw
// hook; a level without one leaves none there, whatever the state held.
TEST(StartSteps, SeedingHandsTheBubbleMeshToTheGameState) {
    // One position and one quad are enough to make this mesh differ from the empty one that the
    // state holds at first.
    game::BubbleMesh mesh;
    mesh.positions.push_back({formats::Ps2Float::from_host(1.5f), {}, {}, {}});
    mesh.quads.push_back({});
    struct Case {
        const char* what;
        bool meshes;
        bool bubble;
    };
    const Case cases[] = {
        {"a bubble mesh", true, true}, {"meshes without a bubble", true, false}, {"no meshes", false, false}};
    for (const Case& c : cases) {
        StepsRig rig;
        rig.play.level = 6;
        LevelData& level = rig.w.res_mut<LevelData>();
        level.gameplay = formats::testing::GameplayWriter{}.bytes();
        if (c.meshes) {
            // The mesh group is optional, and so is the bubble in it. The second case has the
            // group without the bubble, so the step must check both.
            level.water.fx_meshes.emplace();
            if (c.bubble) level.water.fx_meshes->bubble_mesh = mesh;
        }
        // Stands for what a level before this one left behind. The cases without a bubble pass
        // only if the step clears it.
        rig.play.game.game.bots.bubble_mesh = std::make_shared<const game::BubbleMesh>();
        GameplayStartSteps steps(fs::path("/nonexistent"));
        capture([&] { steps.game_state_seeding(rig.w, rig.play); });
        const auto& got = rig.play.game.game.bots.bubble_mesh;
        ASSERT_EQ(bool(got), c.bubble) << c.what;
        if (got) {
            EXPECT_EQ(*got, mesh);
        }
    }
}

// The level's glass panes and pool meshes go to the game state as the
// loader shared them; a level without them leaves none there, whatever the
// state held.
TEST(StartSteps, SeedingHandsTheGlassMeshesToTheGameState) {
    auto panes = std::make_shared<std::vector<game::OverlayMesh>>(7);
    (*panes)[2].positions.push_back({1.0f, 2.0f, 3.0f});
    // Both pointers refer to the same list, so the test can compare addresses later on.
    const game::OverlayMeshList shared = panes;
    auto pools = std::make_shared<std::vector<game::OverlayMesh>>(3);
    (*pools)[1].uvs.push_back({0.5f, 0.25f});
    const game::OverlayMeshList shared_pools = pools;
    struct Case {
        const char* what;
        bool meshes;
        bool glass;
        bool pools = false;
    };
    // Glass and pools are varied independently, so a step that handled one only together with the
    // other would fail one of the single cases.
    const Case cases[] = {{"glass meshes", true, true},
                          {"meshes without glass", true, false},
                          {"no meshes", false, false},
                          {"pool meshes", true, false, true},
                          {"both", true, true, true}};
    for (const Case& c : cases) {
        StepsRig rig;
        rig.play.level = c.pools ? 18 : 6;
        LevelData& level = rig.w.res_mut<LevelData>();
        level.gameplay = formats::testing::GameplayWriter{}.bytes();
        if (c.meshes) {
            level.water.fx_meshes.emplace();
            if (c.glass) level.water.fx_meshes->glass_meshes = shared;
            if (c.pools) level.water.fx_meshes->pool_meshes = shared_pools;
        }
        // Both lists start with one leftover mesh, so a level that has neither must empty both.
        rig.play.game.game.glass_meshes = std::make_shared<const std::vector<game::OverlayMesh>>(1);
        rig.play.game.game.pool_meshes = std::make_shared<const std::vector<game::OverlayMesh>>(1);
        GameplayStartSteps steps(fs::path("/nonexistent"));
        capture([&] { steps.game_state_seeding(rig.w, rig.play); });
        const auto& got = rig.play.game.game.glass_meshes;
        ASSERT_EQ(bool(got), c.glass) << c.what;
        if (got) {
            // The address is compared: the meshes are shared with the loader and must not be
            // copied for the game state.
            EXPECT_EQ(got.get(), shared.get()) << c.what;
        }
        const auto& got_pools = rig.play.game.game.pool_meshes;
        ASSERT_EQ(bool(got_pools), c.pools) << c.what;
        if (got_pools) {
            EXPECT_EQ(got_pools.get(), shared_pools.get()) << c.what;
        }
    }
}

// The pools' water strips go to the game state for the wave draws; a level
// without them leaves none there, whatever the state held.
TEST(StartSteps, SeedingHandsThePoolStripsToTheGameState) {
    // One strip in group 2 tells these strips from the empty ones and shows that the group number
    // is kept.
    game::WaterStrips strips;
    strips.groups[2].push_back({{{formats::Ps2Float::from_host(1.5f), {}, {}}}, {{}}});
    struct Case {
        const char* what;
        bool meshes;
        bool pools;
    };
    const Case cases[] = {
        {"pool strips", true, true}, {"meshes without pool strips", true, false}, {"no meshes", false, false}};
    for (const Case& c : cases) {
        StepsRig rig;
        rig.play.level = 15;
        LevelData& level = rig.w.res_mut<LevelData>();
        level.gameplay = formats::testing::GameplayWriter{}.bytes();
        if (c.meshes) {
            level.water.fx_meshes.emplace();
            if (c.pools) level.water.fx_meshes->water_strips = strips;
        }
        // Leftover strips again, so that the two cases without pool strips test the clearing and
        // not just an untouched null.
        rig.play.game.game.water_strips = std::make_shared<const game::WaterStrips>();
        GameplayStartSteps steps(fs::path("/nonexistent"));
        capture([&] { steps.game_state_seeding(rig.w, rig.play); });
        const auto& got = rig.play.game.game.water_strips;
        ASSERT_EQ(bool(got), c.pools) << c.what;
        if (got) {
            // Compared by value, since the level holds the strips themselves and not a shared
            // pointer to them.
            EXPECT_EQ(*got, strips) << c.what;
        }
    }
}

TEST(StartSteps, TheLoadPassSeedsTheLevelsValuesAndGroupsFirst) {
    StepsRig rig;
    rig.play.level = 2;
    LevelData& level = rig.w.res_mut<LevelData>();
    level.moby_instances.resize(3);  // no rule flags: each created, slot 254
    // The block's word 5 and its shared word 8 are different, so the checks below can tell which
    // of the two went where.
    level.level_block = LevelBlock{{8}, 5, {}};
    // Instance 2 is the adopted one, so of three instances the groups cover 0 and 1.
    rig.w.insert_resource(AdoptedInstance{1, 2});
    StartState start;
    start.progress.bolts = 300;
    // The second number of pair 10 is the one that is taken over, stored under level 2 and index
    // 10 with the value 4.
    start.progress.levels[2].short_pairs[10] = {0, 4};
    rig.w.insert_resource(start);
    GameplayStartSteps steps(fs::path("/nonexistent"));
    capture([&] { steps.load_pass(rig.w, rig.play); });
    const game::GameState& g = rig.play.game.game;
    EXPECT_EQ(g.bolts, 300);
    EXPECT_EQ(g.destroyed_by_level, (std::map<std::pair<int32_t, uint64_t>, int16_t>{{{2, 10}, 4}}));
    EXPECT_EQ(g.level_seed.instance_groups.size(), 2u) << "the instances before the adopted one";
    EXPECT_EQ(g.level_seed.block_word, 5u) << "the talk tables' copy of the level block";
    EXPECT_EQ(*g.help_state.shared_words, std::vector<uint64_t>{8});
    ASSERT_TRUE(rig.play.load_pass);
    EXPECT_FALSE(rig.play.load_pass->ripple_initialised);
    // The first tick's write-back finds the bolts as they were (unseeded, it
    // wrote 0 over the player's bolts).
    StartState& saved = rig.w.res_mut<StartState>();
    const ProgressWrites back =
        apply_progress_writes(saved, nullptr, rig.play.game.game, 1, ItemTableSource{"/nonexistent", 2});
    // The game state already has the 300 from the start state, so the write-back sees no
    // difference and reports no change.
    EXPECT_FALSE(back.start_changed);
    EXPECT_EQ(saved.progress.bolts, 300);
}

TEST(StartSteps, TheLoadPassLineSaysWhetherTheRippleModuleStarted) {
    struct Case {
        std::optional<uint32_t> state;
        bool initialised;
    };
    // Having ripple data is not enough: the state must also have left its not-initialised value. A
    // state of 0 counts as started.
    for (const Case& c : std::vector<Case>{{std::nullopt, false}, {game::kRippleNotInitialised, false}, {0, true}}) {
        Play play;
        play.game.tick.mobys.records.resize(1);
        // State 255 marks a free slot and ends the run at once, so no moby can touch the ripple
        // state and the report shows the value set here.
        play.game.tick.mobys.records[0].state = 255;
        if (c.state) {
            play.game.game.level_seed.ripple.emplace();
            play.game.game.level_seed.ripple->state = *c.state;
        }
        run_load_pass(play, nullptr, nullptr, 1);
        ASSERT_TRUE(play.load_pass);
        EXPECT_EQ(play.load_pass->ripple_initialised, c.initialised);
    }
}

}  // namespace
}  // namespace qz::engine::gameplay
