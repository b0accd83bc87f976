/*
 * Builds small level folders on disk and checks what the level core readers return from them.
 * Class blocks are encoded, gathered in a CoreWriter and written as an index plus packed data, and
 * a CoreSource names the folder, the level and the class ids present there. The readers choose
 * classes from those ids and decode joint lists or collision, or report the step that failed.
 * Folders are wiped by name, so two tests sharing a name would destroy each other's files. The
 * class block cache outlives a single call, so its test counts fills relative to a starting value.
 */
#include "qz_build_paths.hpp"
#include "qz-engine/src/gameplay/level_core.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::engine::gameplay {
namespace {

namespace fs = std::filesystem;
using formats::test::ClassSpec;
using formats::testing::CoreWriter;

using Lists = std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>>;

// A class block with the given joint lists; `broken` nulls the pointer of
// list `broken`, which then cannot be read.
std::vector<uint8_t> class_with_lists(const Lists& lists, std::optional<size_t> broken = {}) {
    ClassSpec spec;
    spec.joint_lists = lists;
    spec.collision = std::vector<uint8_t>(16, 0);  // an empty collision blob
    std::vector<uint8_t> block = formats::test::encode_class(spec);
    if (broken) {
        // The four bytes from 28 on hold the joint list table's offset within the block, low byte
        // first, so it is assembled by hand whatever the host's byte order.
        const uint32_t table = uint32_t(block[28]) | uint32_t(block[29]) << 8 | uint32_t(block[30]) << 16 |
                               uint32_t(block[31]) << 24;
        // Pointers start 4 bytes into the table and take 4 bytes each: for list 3 the zeroed bytes
        // are table + 16 to table + 19. `broken` must be below the number of lists, or other data
        // of the block is overwritten.
        for (size_t k = 0; k < 4; ++k) block[table + 4 + 4 * *broken + k] = 0;
    }
    return block;
}

// Writes the core files of level `level` under `root` (the core data packed).
void write_core(const fs::path& root, uint32_t level, const CoreWriter& core) {
    // The level number is padded to two digits, so level 1 goes to levels/01. Only the data file
    // is packed; the index is written as it is.
    const fs::path dir = root / "levels" / fmt::format("{:02}", level);
    test_support::put_file(dir / "core_index.bin", core.index());
    test_support::put_file(dir / "core_data.bin", formats::wad_pack(core.data()));
}

// Removes what an earlier run left under this name but does not create the folder. Tests rely on
// that: a fresh folder nothing was written to stands for absent level files.
fs::path fresh_folder(const std::string& name) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "level-core" / name;
    fs::remove_all(root);
    return root;
}

// Class 87 with three readable lists and a fourth that is not, class 419
// with two, class 10 with one, class 500 with one; 634 has no block.
struct CoreFixture {
    // `root` is declared before `source` and set in the initializer list, so the old folder is
    // wiped before the constructor body writes the new core files.
    fs::path root;
    CoreSource source;
    explicit CoreFixture(const std::string& name) : root(fresh_folder(name)) {
        CoreWriter core;
        core.add_moby_class(87, class_with_lists({{{1, 2}, {9}}, {{3}, {}}, {{4, 5, 6}, {7, 7}}, {{8}, {}}}, 3));
        core.add_moby_class(419, class_with_lists({{{11}, {12}}, {{13}, {}}}));
        core.add_moby_class(10, class_with_lists({{{21}, {22, 23}}}));
        core.add_moby_class(500, class_with_lists({{{31}, {}}}));
        write_core(root, 1, core);
        source = CoreSource{root, 1, {10, 87, 419, 500, 634}};
    }
};

// A class's block is the first of its name in the core's block list; a
// later one of the same name is not read, even one past the data's end.
TEST(LevelCore, TheClassBlockIsTheFirstOfItsName) {
    // Each block entry is a name, an offset and a size: 4 and 2 select the bytes {5, 6}. The entry
    // with offset 2 and size 9 would end at 11, past the 6 bytes of data, and fails only once it
    // comes first. A name that is not listed is a successful result holding no block, not an
    // error.
    auto data = std::make_shared<formats::ByteBuffer>(formats::ByteBuffer{1, 2, 3, 4, 5, 6});
    LevelCore core{data, {}};
    core.header.blocks = {{"moby_class/0007", 4, 2}, {"moby_class/0000", 0, 2}, {"moby_class/0000", 2, 9}};
    const auto hero = class_block(core, 0);
    ASSERT_TRUE(hero) << hero.error().message();
    ASSERT_TRUE(hero->has_value());
    EXPECT_EQ(std::vector<uint8_t>((*hero)->begin(), (*hero)->end()), (std::vector<uint8_t>{1, 2}));
    const auto seven = class_block(core, 7);
    ASSERT_TRUE(seven && seven->has_value());
    EXPECT_EQ(std::vector<uint8_t>((*seven)->begin(), (*seven)->end()), (std::vector<uint8_t>{5, 6}));
    EXPECT_FALSE(class_block(core, 8).value().has_value());
    core.header.blocks = {{"moby_class/0000", 2, 9}, {"moby_class/0000", 0, 2}};
    const auto out = class_block(core, 0);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "moby_class/0000 out of range");
}

TEST(LevelCore, NothingSelectedReadsNoFile) {
    // The folder does not exist: any file read would fail.
    const CoreSource none{fresh_folder("absent"), 1, {5, 6, 500}};
    // A predicate that refuses everything does not by itself empty the joint list result, since
    // some classes are taken regardless of it. The ids 5, 6 and 500 are none of those, so nothing
    // is left to read.
    const auto never = [](uint16_t) { return false; };
    EXPECT_TRUE(read_body_joint_lists(none).value().empty());
    EXPECT_TRUE(read_scene_actor_joint_lists(none).value().empty());
    EXPECT_TRUE(read_ship_joint_lists(none).value().empty());
    // Both packs are asked for but neither is among the level's class ids, which is enough to skip
    // the files.
    const uint16_t packs[] = {607, 608};
    EXPECT_TRUE(read_back_pack_joint_lists(none, packs).value().empty());
    EXPECT_TRUE(read_class_joint_lists(none, never).value().empty());
    EXPECT_TRUE(read_gait_records(none, never).value().empty());
    // With a class selected the same folder fails at its first read.
    CoreSource body = none;
    // 87 is one of the body classes, so this one id turns the same call into a file read. The
    // error names the packed data, not the index.
    body.class_ids.push_back(87);
    auto failed = read_body_joint_lists(body);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), "decompressing core_data");
}

TEST(LevelCore, JointListsStopAtTheFirstUnreadableList) {
    const CoreFixture f("lists");
    auto body = read_body_joint_lists(f.source);
    ASSERT_TRUE(body.ok()) << body.error().alternate();
    ASSERT_EQ(body->size(), 2u) << "634 is selected but has no class block";
    ASSERT_EQ(body->at(87).size(), 3u);
    EXPECT_EQ(body->at(87)[2], (formats::JointList{{4, 5, 6}, {7, 7}}));
    EXPECT_EQ(body->at(419).size(), 2u);

    auto actors = read_scene_actor_joint_lists(f.source);
    ASSERT_TRUE(actors.ok());
    EXPECT_EQ(actors->size(), 2u);  // 10 and 419; 0 and 1365 are not on the level
    EXPECT_EQ(actors->at(10)[0], (formats::JointList{{21}, {22, 23}}));
    EXPECT_TRUE(read_ship_joint_lists(f.source).value().empty());

    // The compact forms keep the joint bytes alone.
    const uint16_t packs[] = {500, 87};
    // The request order 500, 87 does not matter, as the result is keyed by class. Of each list
    // only the first byte vector is kept, and class 87's fourth list is missing here too because
    // its pointer is null.
    auto packed = read_back_pack_joint_lists(f.source, packs);
    ASSERT_TRUE(packed.ok());
    EXPECT_EQ(*packed, (CompactJointMap{{87, {{1, 2}, {3}, {4, 5, 6}}}, {500, {{31}}}}));
    // The predicate accepts 500 alone, yet 10 and 419 come back as well: they are chosen without
    // it. 87 is on the level but is neither fixed nor accepted, so it is left out.
    auto by_update = read_class_joint_lists(f.source, [](uint16_t id) { return id == 500; });
    ASSERT_TRUE(by_update.ok());
    EXPECT_EQ(*by_update, (CompactJointMap{{10, {{21}}}, {419, {{11}, {13}}}, {500, {{31}}}}));
    // No class block keeps gait records yet.
    EXPECT_TRUE(read_gait_records(f.source, [](uint16_t) { return true; }).value().empty());
}

TEST(LevelCore, ReaderErrorsNameTheirStep) {
    CoreWriter core;
    core.add_moby_class(419, class_with_lists({{{11}, {}}}));
    // This entry goes straight into the class table with no block behind it; its offset, 0x100000,
    // lies far past the small data. Class 419 is readable and requested first, but the whole read
    // still fails instead of returning a partial map.
    core.moby_classes.push_back(formats::test::class_table_entry(0x100000, 87));
    const fs::path root = fresh_folder("errors");
    write_core(root, 1, core);
    auto past = read_body_joint_lists(CoreSource{root, 1, {419, 87}});
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(past.error().alternate(), "moby_class/0087 out of range");

    // An index too short to parse.
    const fs::path bad = fresh_folder("bad-index");
    // A valid empty core is written first so that the data file unpacks; then only the index is
    // replaced, which makes parsing the step that fails.
    write_core(bad, 1, CoreWriter{});
    test_support::put_file(bad / "levels" / "01" / "core_index.bin", std::vector<uint8_t>(20, 0));
    auto unparsed = read_body_joint_lists(CoreSource{bad, 1, {87}});
    ASSERT_FALSE(unparsed.ok());
    EXPECT_EQ(unparsed.error().message(), "parsing core index");
    auto collision = read_moby_collision(bad, 1);
    ASSERT_FALSE(collision.ok());
    EXPECT_EQ(collision.error().message(), "parsing core index");
    auto no_index = read_moby_collision(fresh_folder("no-index"), 1);
    ASSERT_FALSE(no_index.ok());
    EXPECT_EQ(no_index.error().message(), "core index");
}

TEST(LevelCore, MobyAndShipCollision) {
    const CoreFixture f("collision");
    auto mobys = read_moby_collision(f.root, 1);
    ASSERT_TRUE(mobys.ok()) << mobys.error().alternate();
    // Collision is read for the four classes in the core, with no id list to choose from. They
    // keep the order in which they were added, so 87 comes before 10.
    ASSERT_EQ(mobys->classes.size(), 4u);
    EXPECT_EQ(mobys->classes[0].class_id, 87);

    struct Case {
        uint32_t class_id;
        std::string text;
    };
    // 529 and 534 sit just outside the accepted ids and are refused by class. 530 and 533 are
    // accepted and fail later, on a file the fixture never writes; its number is the class id
    // minus 530, so 533 gives 003.
    const std::vector<Case> cases = {
        {529, "class 529 is not a spaceship class"},
        {534, "class 534 is not a spaceship class"},
        {533, "global/spaceships/003.bin"},
        {530, "global/spaceships/000.bin"},
    };
    for (const Case& c : cases) {
        auto ship = read_ship_collision(f.root, c.class_id);
        ASSERT_FALSE(ship.ok()) << c.class_id;
        EXPECT_NE(ship.error().alternate().find(c.text), std::string::npos) << ship.error().alternate();
    }
}

TEST(LevelCore, TheClassBlockCacheReadsALevelOnce) {
    const CoreFixture one("cache-1");
    CoreWriter other;
    other.add_moby_class(87, class_with_lists({{{99}, {}}}));
    write_core(one.root, 2, other);

    // The counter may already include fills by other tests in the same process, so only
    // differences from this value are checked.
    const uint64_t before = level_core_fills();
    auto first = load_level_core(one.root, 1, 419);
    ASSERT_TRUE(first.ok()) << first.error().alternate();
    EXPECT_EQ(formats::JointList({{11}, {12}}), class_joint_lists(*first)[0]);
    // The index is gone, yet the same level answers from the cache.
    fs::remove(one.root / "levels" / "01" / "core_index.bin");
    // A different class of the same level is served too, so the cache holds the level's core and
    // not one block. Asking for the absent 634 fails without another fill.
    auto again = load_level_core(one.root, 1, 87);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(level_core_fills(), before + 1);
    EXPECT_EQ(load_level_core(one.root, 1, 634).error().message(), "no moby_class/0634");

    auto two = load_level_core(one.root, 2, 87);
    ASSERT_TRUE(two.ok()) << "another level reads its own files";
    EXPECT_EQ(class_joint_lists(*two)[0].first, std::vector<uint8_t>{99});
    EXPECT_EQ(level_core_fills(), before + 2);
    // Back on level 1, whose index is gone: failed until the level changes.
    EXPECT_EQ(load_level_core(one.root, 1, 87).error().message(), "level core not read");
    // Level 2 displaced level 1, so returning to it is a third fill, which fails. The failed
    // attempt is counted and remembered: this second request gives the same error with no new
    // fill.
    EXPECT_EQ(load_level_core(one.root, 1, 419).error().message(), "level core not read");
    EXPECT_EQ(level_core_fills(), before + 3);
}

TEST(LevelCore, HoldingClassesAreAbsentWithoutTheirBody) {
    CoreWriter core;
    // Class 1 has a well-formed block with a joint list and nothing more, while class 2 cannot be
    // parsed. Both end as empty slots with nothing printed, and a missing folder gives the same
    // result, so callers must test each slot before use.
    core.add_moby_class(1, class_with_lists({{{1}, {}}}));
    core.add_moby_class(2, std::vector<uint8_t>(8, 0));  // too short to parse
    const fs::path root = fresh_folder("holding");
    write_core(root, 1, core);
    testing::internal::CaptureStderr();
    const HoldingClasses held = read_holding_classes(CoreSource{root, 1, {1, 2}});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(held[0]);
    EXPECT_FALSE(held[1]);
    const HoldingClasses none = read_holding_classes(CoreSource{fresh_folder("holding-none"), 1, {1, 2}});
    EXPECT_FALSE(none[0]);
    EXPECT_FALSE(none[1]);
}

}  // namespace
}  // namespace qz::engine::gameplay
