/*
 * Drives the level loader over game folders written to disk from synthetic specs, and checks the
 * loaded record or, when a load fails, the chain of errors. The usual path is to write a folder
 * for the first or second game, change a file in it, load the level and compare. load_level_now
 * gives the level's data alone; load_start_level also gives the fog state, and puts a link naming
 * the level in front of a failure. QZ_NO_LIGHT decides whether the first game's fragment colours
 * are baked, so tests that depend on it set or clear it themselves. The folders share one
 * temporary root and are kept apart by their names.
 */
#include "qz_build_paths.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/class_anims.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <functional>
#include <unordered_map>

#include <fmt/format.h>

#include "engine-cache/src/store.hpp"
#include "platform/src/task_pool.hpp"
#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/level/start_level.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-engine/tests/support/moby_level_files.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/start_state_files.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/tests/support/byte_writer.hpp"
#include "qz-formats/src/level/gameplay.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

// Tests that pass the same name write into the same folder, so each one uses a name of its own.
// Without a level map the folder holds level 1 with the default spec, which is also what
// gameplay_with starts from.
fs::path synthetic_folder(const std::string& name, const std::map<uint32_t, SyntheticLevelSpec>& levels = {{1, {}}}) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / name;
    write_first_game_folder(root, levels);
    return root;
}

TEST(DataFiles, WholeFilesWithTheirPathInTheError) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "data-files";
    // Files left by an earlier run are removed first, so that the missing file below is sure to be
    // missing.
    fs::remove_all(root);
    put_file(root / "levels/03/a.bin", {1, 2, 3});
    auto under = read_data_file(root, root.string() + "/levels\\03\\a.bin");  // back slashes below the folder
    ASSERT_TRUE(under.ok()) << under.error().debug();
    EXPECT_EQ(*under, (std::vector<uint8_t>{1, 2, 3}));
    auto level = read_level_file(root, 3, "a.bin");
    ASSERT_TRUE(level.ok());
    EXPECT_EQ(level->size(), 3u);
    // The level number becomes a folder name of two digits, 4 giving "levels/04". The chain has
    // the attempted read first and the system's reason last.
    auto missing = read_level_file(root, 4, "a.bin");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().chain(),
              (std::vector<std::string>{"reading " + (root / "levels/04/a.bin").string(), "No such file or directory"}));
    auto folder = read_file_bytes(root / "levels");
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error().chain().back(), "Is a directory");
}

// A named pipe or a device in a data file's place is refused before it is
// read, at every place that reads one, and the error names the file and
// what it is.
TEST(DataFiles, SpecialFilesAtEveryReadPlace) {
    // The flag picks which of the two builders is run, since a file read by only one of them would
    // not stop the other.
    struct Place {
        const char* file;
        bool start_state;  // read while the start state is built, else by the level load
    };
    const Place places[] = {
        {"boot/SCUS_010.01", true},          {"global/save_game.bin", true},
        {"levels/00/overlay.bin", true},     {"levels/01/overlay.bin", true},
        {"levels/01/core_index.bin", false}, {"levels/01/gs_ram.bin", false},
        {"levels/01/core_data.bin", false},  {"levels/01/gameplay_ntsc.bin", false},
    };
    struct Kind {
        const char* text;
        void (*make)(const fs::path&);
    };
    // Both kinds would hang a reader that did not check first: opening a pipe for reading waits
    // for a writer, and /dev/zero has no end. The device is reached through a link, so the check
    // has to look at what the link points to.
    const Kind kinds[] = {
        {"a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"a character device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
    };
    ScopedEnv env({{"QZ_NO_LIGHT", "1"}});
    for (const Place& place : places) {
        for (const Kind& kind : kinds) {
            // The folder is written anew for each pair of place and kind, so that only one file is
            // special at a time.
            const fs::path root = synthetic_folder("special-file");
            write_start_state_files(root);
            // mkfifo and create_symlink both fail on a path that exists, so the regular file has
            // to go first.
            fs::remove(root / place.file);
            kind.make(root / place.file);
            Error error;
            if (place.start_state) {
                auto r = try_build_start_state(root, 1);
                ASSERT_FALSE(r.ok()) << place.file;
                error = r.error();
            } else {
                auto r = load_level_now(root, 1);
                ASSERT_FALSE(r.ok()) << place.file;
                error = r.error();
            }
            const std::string want = (root / place.file).string() + ": " + kind.text + ", not a regular file";
            // The text is searched for in the whole error, because the link that holds it lies at
            // a different depth depending on the step that read the file.
            EXPECT_NE(error.alternate().find(want), std::string::npos)
                << place.file << " as " << kind.text << ": " << error.alternate();
        }
    }
}

TEST(LevelLoad, FirstGameLevelIntoOneRecord) {
    SyntheticLevelSpec spec;
    spec.hud = true;
    const fs::path root = synthetic_folder("load-first", {{1, spec}});
    // The variable is cleared, so the bake runs even if the environment of the test run has it
    // set.
    ScopedEnv env({{"QZ_NO_LIGHT", std::nullopt}});
    auto r = load_level_now(root, 1);
    ASSERT_TRUE(r.ok()) << r.error().debug();
    const LevelData& d = *r;
    EXPECT_EQ(d.tfrags.size(), spec.tfrags);
    EXPECT_EQ(d.textures.size(), spec.textures);
    EXPECT_EQ(d.background, background_of(spec));
    EXPECT_EQ(d.fog, (LevelFog{spec.fog_near, spec.fog_far, spec.fog_near_value, spec.fog_far_value, spec.fog_colour}));
    EXPECT_EQ(d.death_height, spec.death_height);
    EXPECT_TRUE(d.collision.has_value());
    EXPECT_EQ(d.moby_class_ids, (std::vector<uint32_t>{7, 0x1234}));
    // The record holds the gameplay bytes unpacked, although the file in the folder is packed.
    EXPECT_EQ(d.gameplay, first_game_level_plain(1, spec).at("levels/01/gameplay_ntsc.bin"));
    ASSERT_TRUE(d.hud.has_value());
    // Each character has four bytes in the table, so this is the last byte of the entry for 'A': 4
    // * 65 + 3 = 263.
    EXPECT_EQ(d.hud->fonts.tables[0][4 * 'A' + 3], 10) << "the fonts of the overlay";
    EXPECT_FALSE(d.sound.has_value());

    // The bake replaced the stored colours; QZ_NO_LIGHT set to anything but "0" keeps them.
    const std::vector<uint32_t> stored = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    EXPECT_NE(d.tfrags[0].rgba, stored);
    // The value is compared as text, not as a number: "00" keeps the stored colours, and only "0"
    // itself lets the bake run. The baked colours must also equal those of the first load, so the
    // bake has to give the same result each time.
    for (const auto& [value, lit] : std::vector<std::pair<const char*, bool>>{
             {"1", false}, {"yes", false}, {"00", false}, {"0", true}, {"\xff", true}}) {  // not UTF-8: as unset
        ScopedEnv unlit({{"QZ_NO_LIGHT", value}});
        auto again = load_level_now(root, 1);
        ASSERT_TRUE(again.ok()) << again.error().debug();
        EXPECT_EQ(again->tfrags[0].rgba, lit ? d.tfrags[0].rgba : stored) << value;
    }
}

// The gameplay bridge's record of a placed instance is its render record's
// class: the class's index in the class list (the last class of an id) and
// the class scale times the instance's scale; none without a class.
TEST(LevelLoad, PlacedClassRecordsComeFromTheRenderRecords) {
    // The class scale is stored as the raw bits of a float at byte 36 of the class header, so it
    // is copied in byte by byte.
    const auto with_scale = [](int32_t id, float scale) {
        formats::LevelMobyClass c;
        c.class_id = id;
        const auto bits = std::bit_cast<std::array<uint8_t, 4>>(scale);
        std::copy(bits.begin(), bits.end(), c.cls.header.begin() + 36);
        return c;
    };
    MobyLevelData mobys;
    mobys.classes = {with_scale(0, 1.0f), with_scale(7, 2.0f), with_scale(9, 0.5f), with_scale(7, 3.0f)};
    // An instance record has its class id at byte 24 and its scale at byte 28, both as raw
    // four-byte values.
    const auto placed = [](int32_t id, float scale) {
        formats::MobyInstanceRecord r;
        const auto idb = std::bit_cast<std::array<uint8_t, 4>>(id);
        const auto sb = std::bit_cast<std::array<uint8_t, 4>>(scale);
        std::copy(idb.begin(), idb.end(), r.bytes.begin() + 24);
        std::copy(sb.begin(), sb.end(), r.bytes.begin() + 28);
        return r;
    };
    struct Case {
        int32_t class_id;
        float instance_scale;
        std::optional<SpawnedInstance> record;
    };
    // The record holds an index into the class list, not the class id: class 9 is at index 2 and
    // gives 0.5 * 0.25 = 0.125. Class 7 is at 1 and 3, and index 3 gives 3.0 * 1.5 = 4.5. A scale
    // of zero still gives a record, unlike a missing class. The products are exact in binary, so
    // they can be compared for equality.
    const std::vector<Case> cases = {
        {0, 1.0f, SpawnedInstance{0, 1.0f}},
        {9, 0.25f, SpawnedInstance{2, 0.125f}},
        {7, 1.5f, SpawnedInstance{3, 4.5f}},  // the later class 7 wins
        {8, 1.0f, std::nullopt},              // a class the level does not have
        {-1, 1.0f, std::nullopt},
        {0, 0.0f, SpawnedInstance{0, 0.0f}},
    };
    std::vector<formats::MobyInstanceRecord> records;
    for (const Case& c : cases) records.push_back(placed(c.class_id, c.instance_scale));
    const auto records_of = [&](const MobyLevelData& level) {
        std::unordered_map<int32_t, uint64_t> by_id;
        // Assignment overwrites an earlier index, which is what makes the last class of an id win:
        // 7 maps to 1 first and then to 3. With emplace the first would stay.
        for (size_t i = 0; i < level.classes.size(); ++i) by_id[level.classes[i].class_id] = i;
        // The build adds colour sets to the level it is given, so it works on a copy and the
        // caller's level can be used again.
        MobyLevelData out = level;
        MobyColourSetCache cache;
        MobyLightCheckTotals totals;
        out.light_records = build_instance_render_records(records, by_id, out.classes, nullptr, {}, cache, totals,
                                                          out.colour_sets);
        return placed_class_records(out);
    };
    const auto spawned = records_of(mobys);
    ASSERT_EQ(spawned.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(spawned[i], cases[i].record) << i;

    // Without classes the six instances still give six results, all empty, so positions keep
    // matching the instances. Without render records there is no result at all.
    EXPECT_EQ(records_of(MobyLevelData{}), std::vector<std::optional<SpawnedInstance>>(6));
    EXPECT_TRUE(placed_class_records(MobyLevelData{}).empty());
}

// The class data the class templates take: one record per parsed class; a
// class whose block the core does not hold has the bind pose alone.
TEST(LevelLoad, EachParsedClassHasItsClassData) {
    test_support::MobyLevelFiles l = test_support::moby_level_files({});
    auto parsed = formats::load_moby_class_blob(l.files.header, l.files.core);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message();
    std::vector<formats::LevelMobyClass> classes = std::move(parsed).value();
    ASSERT_EQ(classes.size(), 2u);
    // The copy keeps the parsed class of its source and changes only the id by which the block is
    // looked up. So its bind pose can be compared with that of classes[1], while its sequences
    // cannot be found.
    classes.push_back(classes[1]);
    classes.back().class_id = 9876;  // no "moby_class/9876" block
    const auto data = load_moby_class_anims(l.files.header, l.files.core, classes);
    ASSERT_EQ(data.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(data[i]) << i;
        EXPECT_EQ(data[i]->joint_count, classes[i].cls.joint_count()) << i;
        EXPECT_EQ(data[i]->sequences.size(), classes[i].cls.sequence_pointers.size()) << i;
    }
    // The pointer is set even without a block, so code that uses the class data by index finds a
    // record for this class too.
    ASSERT_TRUE(data[2]);
    EXPECT_TRUE(data[2]->sequences.empty());
    EXPECT_EQ(data[2]->bind, data[1]->bind);

    // The synthetic folder's placed classes, through the whole load.
    SyntheticLevelSpec spec;
    spec.placed_mobys = test_support::placed_mobys_with_hero();
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "load-class-data";
    write_first_game_folder(root, {{1, spec}});
    auto loaded = load_level_now(root, 1);
    ASSERT_TRUE(loaded.ok()) << loaded.error().alternate();
    // The class data runs parallel to the class list, one record at each index, and none of them
    // may be null.
    ASSERT_EQ(loaded->class_data.size(), loaded->mobys.classes.size());
    for (const auto& d : loaded->class_data) EXPECT_TRUE(d);
}

// A copy of the synthetic level's gameplay file with one change, packed again.
std::vector<uint8_t> gameplay_with(const std::function<void(std::vector<uint8_t>&)>& change) {
    // The change is given the unpacked bytes, because the section offsets in the header count from
    // the start of those. The result fits level 1 of a folder written with the default spec.
    auto plain = first_game_level_plain(1, {}).at("levels/01/gameplay_ntsc.bin");
    change(plain);
    return formats::wad_pack(plain);
}

TEST(LevelLoad, AFailingStepNamesItselfAndItsCause) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        // The links run from the outermost step to the cause, and the whole chain is compared, so
        // an added or lost link fails the test.
        std::vector<std::string> chain;  // "{root}" stands for the folder
    };
    // The index is cut to 100 bytes, 0x64, which is less than the 0xbc bytes of its header, so the
    // very first read fails. The last two cases fail only while the fragments are lit and
    // therefore need the bake.
    const std::vector<Case> cases = {
        {"truncated-index",
         [](const fs::path& root) { fs::resize_file(root / "levels/01/core_index.bin", 100); },
         {"levels/01/core_index.bin", "parsing core index",
          "read out of bounds for core header at 0x0 (+0xbc) in a 0x64-byte buffer"}},
        {"no-gs-ram", [](const fs::path& root) { fs::remove(root / "levels/01/gs_ram.bin"); },
         {"reading {root}/levels/01/gs_ram.bin", "No such file or directory"}},
        {"damaged-core",
         [](const fs::path& root) { put_file(root / "levels/01/core_data.bin", {'W', 'A', 'D', 9, 0, 0}); },
         {"decompressing core_data",
          "{root}/levels/01/core_data.bin is not a valid WAD stream (not a WAD stream); the game data is damaged"}},
        {"no-level-settings",
         [](const fs::path& root) {
             // The first word of the gameplay file is the offset of the level settings, and zero
             // stands for a section that is not there.
             put_file(root / "levels/01/gameplay_ntsc.bin", gameplay_with([](auto& g) { qz::formats::test::put_u32_le(g, 0, 0); }));
         },
         {"levels/01/gameplay_ntsc.bin", "parsing level settings", "gameplay file has no level-settings section"}},
        {"negative-light-count",
         [](const fs::path& root) {
             put_file(root / "levels/01/gameplay_ntsc.bin", gameplay_with([](auto& g) {
                          // The word at byte 4 is the offset of the directional lights, low byte
                          // first; three bytes are enough for an offset below 0x1000000. The
                          // section begins with its count, and 0xFFFFFFFF read as a signed number
                          // is -1.
                          const uint32_t at = uint32_t(g[4]) | uint32_t(g[5]) << 8 | uint32_t(g[6]) << 16;
                          qz::formats::test::put_u32_le(g, at, 0xFFFFFFFFu);
                      }));
         },
         {"lighting tfrags", "levels/01/gameplay_ntsc.bin", "parsing directional lights",
          "negative directional light count"}},
        {"no-boot", [](const fs::path& root) { fs::remove(root / "boot/SCUS_010.01"); },
         {"lighting tfrags", "reading {root}/boot/SCUS_010.01", "No such file or directory"}},
    };
    ScopedEnv env({{"QZ_NO_LIGHT", std::nullopt}});
    // Serially and on a pool, where the textures are decoded beside the
    // fragments: the same failure.
    const auto pool = platform::make_load_pool(8);
    for (const Case& c : cases) {
        const fs::path root = synthetic_folder(std::string("fail-") + c.name);
        c.damage(root);
        std::vector<std::string> want;
        // The link is taken by value because it is edited here: the folder differs from case to
        // case, so the six characters of "{root}" are replaced only now.
        for (std::string link : c.chain) {
            if (auto at = link.find("{root}"); at != std::string::npos) link.replace(at, 6, root.string());
            want.push_back(link);
        }
        // A null pool makes the load run serially. On the pool several steps can be under way when
        // one fails, yet the reported chain has to be the same one.
        for (platform::TaskPool* on : {static_cast<platform::TaskPool*>(nullptr), pool.get()}) {
            auto r = load_level_now(root, 1, on);
            ASSERT_FALSE(r.ok()) << c.name;
            EXPECT_EQ(r.error().chain(), want) << c.name << (on ? " on the pool" : "");
        }
    }
}

// What the start and a level switch report: the level and where its files
// are, then the file whose bytes failed, the step and the cause.
TEST(LevelLoad, AFailedLevelLoadNamesTheLevelAndTheFile) {
    struct Case {
        const char* name;
        // Chooses the folder writer and the level number together: the second game's folder holds
        // level 0, the first game's level 1.
        bool second_game;
        std::function<void(const fs::path&)> damage;
        std::vector<std::string> chain;  // "{root}" stands for the folder
    };
    const std::vector<Case> cases = {
        {"truncated-index", false,
         [](const fs::path& root) { fs::resize_file(root / "levels/01/core_index.bin", 100); },
         {"loading level 1 (levels/01) from {root}", "levels/01/core_index.bin", "parsing core index",
          "read out of bounds for core header at 0x0 (+0xbc) in a 0x64-byte buffer"}},
        {"negative-fog-zone-count", false,
         [](const fs::path& root) {
             put_file(root / "levels/01/gameplay_ntsc.bin", gameplay_with([](auto& g) {
                          // gameplay_section_word gives the byte position of the header word that
                          // holds the section's offset. That offset leads to the section's count,
                          // which is then set to -1.
                          const size_t word = formats::gameplay_section_word("env_transitions");
                          const uint32_t at = uint32_t(g[word]) | uint32_t(g[word + 1]) << 8 |
                                              uint32_t(g[word + 2]) << 16 | uint32_t(g[word + 3]) << 24;
                          qz::formats::test::put_u32_le(g, at, 0xFFFFFFFFu);
                      }));
         },
         {"loading level 1 (levels/01) from {root}", "levels/01/gameplay_ntsc.bin", "parsing fog zones",
          "negative fog zone count"}},
        {"missing-gs-ram", false, [](const fs::path& root) { fs::remove(root / "levels/01/gs_ram.bin"); },
         {"loading level 1 (levels/01) from {root}", "reading {root}/levels/01/gs_ram.bin",
          "No such file or directory"}},
        {"second-game-without-gameplay", true,
         [](const fs::path& root) {
             std::vector<uint8_t> file;
             {
                 // The inner block closes the stream before the same file is written again.
                 // Setting the sector count to zero makes the gameplay part count as absent,
                 // though its bytes are still in the file.
                 std::ifstream in(root / "G/LEVEL0.WAD", std::ios::binary);
                 file.assign(std::istreambuf_iterator<char>(in), {});
             }
             qz::formats::test::put_u32_le(file, 36, 0);  // the gameplay part's sector count
             put_file(root / "G/LEVEL0.WAD", file);
         },
         {"loading level 0 (G/LEVEL0.WAD) from {root}", "no gameplay part"}},
    };
    ScopedEnv env({{"QZ_NO_LIGHT", std::nullopt}});
    for (const Case& c : cases) {
        // The prefix keeps these folders apart from the "fail-" folders of the test above, which
        // also has a case named truncated-index.
        const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / (std::string("start-fail-") + c.name);
        if (c.second_game)
            write_second_game_folder(root, 0, {});
        else
            write_first_game_folder(root, {{1, {}}});
        c.damage(root);
        ::testing::internal::CaptureStdout();
        // This call adds the link that names the level: the truncated index gives three links
        // through load_level_now and four here.
        auto r = load_start_level(root, c.second_game ? 0 : 1, LevelEntry{});
        ::testing::internal::GetCapturedStdout();
        ASSERT_FALSE(r.ok()) << c.name;
        std::vector<std::string> want;
        for (std::string link : c.chain) {
            if (auto at = link.find("{root}"); at != std::string::npos) link.replace(at, 6, root.string());
            want.push_back(link);
        }
        EXPECT_EQ(r.error().chain(), want) << c.name;
    }
}

TEST(LevelLoad, ALevelWhoseCollisionDoesNotParseStillLoads) {
    SyntheticLevelSpec spec;
    spec.collision = false;
    spec.hud = true;
    const fs::path root = synthetic_folder("no-collision", {{1, spec}});
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // The load report goes to standard output and the warnings to standard error, so the two are
    // captured apart and checked on their own.
    auto r = load_start_level(root, 1, LevelEntry{});
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.ok()) << r.error().debug();
    // The mesh is missing from both the level data and the fog state, while the HUD, the fog zones
    // and the point lights are still read. The missing mesh costs only what depends on it.
    EXPECT_FALSE(r->data.collision.has_value());
    EXPECT_TRUE(r->data.hud.has_value());
    EXPECT_FALSE(r->fog.collision.has_value());
    EXPECT_EQ(r->fog.zones.records.size(), spec.fog_zones);
    EXPECT_EQ(r->fog.point_lights.lights.size(), spec.point_lights);
    EXPECT_EQ(r->fog.current_fog, r->data.fog);
    EXPECT_EQ(r->level, 1u);
    // The level is printed with two digits, and the parse failure is quoted with its file. The
    // search allows other lines around this one.
    EXPECT_NE(err.find("level 01: collision not parsed (levels/01/core_data.bin: collision: no mesh pointer); no game tick\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("fog: no collision mesh (collision: no mesh pointer); the underwater test is off\n"),
              std::string::npos)
        << err;
    // The match stops after "load ", so whatever follows on that line is not checked.
    EXPECT_NE(out.find("fog: 2 fog zones, collision missing; load "), std::string::npos) << out;
}

TEST(LevelLoad, SecondGameLevelFile) {
    const SyntheticLevelSpec spec;
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "kep2";
    write_second_game_folder(root, 0, spec);
    ::testing::internal::CaptureStdout();
    auto r = load_start_level(root, 0, LevelEntry{});
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(r.ok()) << r.error().debug();
    EXPECT_EQ(r->data.tfrags.size(), spec.tfrags);
    EXPECT_EQ(r->data.textures.size(), spec.textures);
    EXPECT_EQ(r->data.background, background_of(spec));
    EXPECT_EQ(r->data.death_height, spec.death_height);
    EXPECT_FALSE(r->data.hud.has_value());
    ASSERT_TRUE(r->data.collision.has_value());
    EXPECT_TRUE(r->fog.collision.has_value());  // a copy of the level's
    // Lighting is not switched off here, so the stored colours show that the second game's path
    // leaves them alone.
    EXPECT_TRUE(r->data.tfrags[0].rgba == (std::vector<uint32_t>{0x11111111, 0x22222222, 0x33333333, 0x44444444}))
        << "the second game's tfrags are not lit";
    // The whole output is compared, so one more printed line would fail the test. The leading
    // "kep2" does not come from the folder's name: the level in "kep2-instances" prints the same
    // prefix.
    EXPECT_EQ(out,
              "kep2: level 0 (G/LEVEL0.WAD): 3 tfrags, 2 textures, 0 tie classes / 0 instances, 0 shrub classes / 0 "
              "instances, 0 moby classes / 0 instances, sky false, collision true\n");

    // Level settings cut to 40 bytes by the next section: no death height.
    const fs::path short_root = fs::path(QZ_TEST_TMP) / "synthetic" / "kep2-short-settings";
    // A section's length follows from where the next one starts. Moving the second offset to 40
    // bytes after the settings cuts them short without removing a byte from the file.
    write_second_game_folder(short_root, 0, spec, [](std::vector<uint8_t>& g) {
        const uint32_t settings = uint32_t(g[0]) | uint32_t(g[1]) << 8;
        qz::formats::test::put_u32_le(g, 4, settings + 40);  // directional_lights
    });
    ::testing::internal::CaptureStdout();
    auto cut = load_level_now(short_root, 0);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(cut.ok()) << cut.error().debug();
    // A missing death height reads as minus infinity, which no finite height lies below. The fog
    // lies within the 40 bytes that remain, so it must equal that of the uncut level.
    EXPECT_TRUE(std::isinf(cut->death_height) && cut->death_height < 0);
    EXPECT_EQ(cut->fog, r->data.fog);

    // No gameplay part: the load fails.
    const fs::path bare = fs::path(QZ_TEST_TMP) / "synthetic" / "kep2-no-gameplay";
    write_second_game_folder(bare, 0, spec);
    std::vector<uint8_t> file;
    {
        std::ifstream in(bare / "G/LEVEL0.WAD", std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), {});
    }
    qz::formats::test::put_u32_le(file, 36, 0);  // the gameplay part's sector count
    put_file(bare / "G/LEVEL0.WAD", file);
    auto failed = load_level_now(bare, 0);
    ASSERT_FALSE(failed.ok());
    // The chain has a single link here, because load_level_now does not add the one that names the
    // level.
    EXPECT_EQ(failed.error().chain(), std::vector<std::string>{"no gameplay part"});
}

// A second-game level with both instance sections (ties of the packed class
// layout in 96-byte records, shrubs in the first game's 112-byte records
// under the second game's own header word) and a sky: everything is read,
// matched to its class and left unlit, as the second game's levels are.
TEST(LevelLoad, SecondGameLevelWithTiesShrubsAndSky) {
    SyntheticLevelSpec spec;
    spec.ties = 3;
    spec.shrubs = 2;
    spec.sky = true;
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "kep2-instances";
    write_second_game_folder(root, 0, spec);
    ::testing::internal::CaptureStdout();
    auto r = load_start_level(root, 0, LevelEntry{});
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(r.ok()) << r.error().debug();
    // The same level without ties, shrubs and sky reports 2 textures, so the other three come with
    // these.
    EXPECT_NE(out.find("kep2: level 0 (G/LEVEL0.WAD): 3 tfrags, 5 textures, 1 tie classes / 3 instances, 1 shrub "
                       "classes / 2 instances, 0 moby classes / 0 instances, sky true, collision true\n"),
              std::string::npos)
        << out;
    const TieLevelData& ties = r->data.ties;
    ASSERT_EQ(ties.instances.size(), 3u);
    // The instances stand 8 units apart at 28, 36 and 44, so a record read with the wrong size or
    // out of order shows up in element 13 of its matrix. Each instance refers to class index 0,
    // the only tie class.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ties.instance_class[i], std::optional<uint32_t>(0u)) << i;
        EXPECT_EQ(ties.instances[i].matrix[13], 28.0f + 8.0f * float(i)) << i;
        EXPECT_EQ(ties.instance_lights[i], neutral_tie_light_block()) << "tie " << i << " is not lit";
    }
    // The distances differ, 0 and 100, so each one must come from its own record.
    EXPECT_EQ(static_cast<int32_t>(ties.instances[1].draw_distance), 0);
    EXPECT_EQ(static_cast<int32_t>(ties.instances[2].draw_distance), 100);
    const ShrubLevelData& shrubs = r->data.shrubs;
    ASSERT_EQ(shrubs.instances.size(), 2u);
    // The shrubs use the same spacing, 28 and 36, which checks the size of their longer records in
    // the same way.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(shrubs.instance_class[i], std::optional<uint32_t>(0u)) << i;
        EXPECT_EQ(shrubs.instances[i].matrix[13], 28.0f + 8.0f * float(i)) << i;
        EXPECT_EQ(shrubs.instance_lights[i], neutral_shrub_light_block()) << "shrub " << i << " is not lit";
    }
    EXPECT_EQ(shrubs.billboards.size(), 1u) << "the class's billboard picture reads";
    ASSERT_TRUE(r->data.sky.has_value());
    EXPECT_EQ(r->data.sky->sky.shells.size(), 2u);
}

TEST(LevelLoad, ASecondGameLevelFileWithoutALumpNamesIt) {
    // The data part starts at sector 1; its table holds {offset, size} per lump number.
    constexpr size_t kLumpTable = 2048;
    // The numbers are positions in the lump table, and the names are those the error has to use.
    for (const auto& [lump, name] : std::vector<std::pair<size_t, std::string>>{
             {1, "CoreIndex"}, {2, "GsRam"}, {9, "CoreData"}}) {
        const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / ("kep2-no-" + name);
        write_second_game_folder(root, 0, {});
        std::vector<uint8_t> file;
        {
            std::ifstream in(root / "G/LEVEL0.WAD", std::ios::binary);
            file.assign(std::istreambuf_iterator<char>(in), {});
        }
        // An entry is 8 bytes with the size in its second half, so the size of lump 9 is at 2048 +
        // 72 + 4 = 2124. A size of zero counts as a missing lump, even though the offset is still
        // set.
        qz::formats::test::put_u32_le(file, kLumpTable + 8 * lump + 4, 0);
        put_file(root / "G/LEVEL0.WAD", file);
        auto r = load_level_now(root, 0);
        ASSERT_FALSE(r.ok()) << name;
        EXPECT_EQ(r.error().chain(), std::vector<std::string>{"G/LEVEL0.WAD: no " + name + " lump"}) << name;
    }
}

}  // namespace
}  // namespace qz::engine

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

// Damaged copies of each file of a level: cut short, and words set to
// values a reader must refuse. Whatever step a damaged file stops, the
// error says which file it was (the level alone is not enough to find it).
TEST(LevelLoad, EveryFailureOfADamagedLevelNamesItsFile) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "level-mutants";
    // A level with something of every kind a load reads.
    SyntheticLevelSpec spec;
    spec.placed_mobys = placed_mobys_with_hero();
    spec.pvar_blocks = placed_moby_blocks();
    spec.ties = 2;
    spec.shrubs = 2;
    spec.sky = true;
    spec.sky_star_records = 2;
    spec.camera_records = 2;
    spec.hero_low_and_metal = true;
    write_first_game_folder(root, {{1, spec}});
    // No disk cache: every damaged copy is unpacked in memory.
    fs::remove_all(root / "cache");
    // An empty regular file at the cache folder's path keeps a folder from being made there. A
    // folder left by an earlier run would be in the way, so it is removed first.
    put_file(root / "cache", {});
    const std::map<std::string, std::vector<uint8_t>> plain = first_game_level_plain(1, spec);
    const std::map<std::string, std::vector<uint8_t>> files = first_game_level_files(1, spec);
    struct Mutant {
        std::string file;
        std::string what;
        std::vector<uint8_t> bytes;  // plain for the packed files
    };
    std::vector<Mutant> mutants;
    for (const auto& [name, bytes] : files) {
        // The two packed files are damaged in their unpacked form and packed again when written.
        // Damage to the packed bytes would mostly test the unpacker and seldom reach the readers
        // behind it.
        const bool packed = name.ends_with("core_data.bin") || name.ends_with("gameplay_ntsc.bin");
        const std::vector<uint8_t>& base = packed ? plain.at(name) : bytes;
        // The cuts keep 0/8 to 7/8 of the file: a file of 1000 bytes gives copies of 0, 125 and so
        // on up to 875. The full length is left out because it damages nothing.
        for (size_t k = 0; k < 8; ++k) {
            std::vector<uint8_t> cut(base.begin(), base.begin() + ptrdiff_t(base.size() * k / 8));
            mutants.push_back({name, fmt::format("cut to {} bytes", cut.size()), std::move(cut)});
        }
        // The first words (headers: offsets and counts), then words spread
        // over the rest, each as an offset past any file and as a negative count.
        const auto word = [&](size_t p, uint32_t v) {
            // Words that would pass the end are skipped, so a short file gives fewer copies and
            // put_u32_le stays inside the buffer.
            if (p + 4 > base.size()) return;
            std::vector<uint8_t> m = base;
            qz::formats::test::put_u32_le(m, p, v);
            mutants.push_back({name, fmt::format("word at {:#x} = {:#x}", p, v), std::move(m)});
        };
        for (size_t w = 0; w < 64; ++w) word(4 * w, 0x00100000u);
        // The positions are sixteenths of the file, rounded down to a multiple of four: in 1000
        // bytes the first is 62, which becomes 60. The division is done before the mask is
        // applied.
        for (size_t i = 1; i < 16; ++i)
            for (const uint32_t v : {0xFFFFFFFFu, 0x00100000u}) word(base.size() * i / 16 & ~size_t{3}, v);
    }
    ScopedEnv env({{"QZ_NO_LIGHT", "1"}});
    // Failures that name no file are gathered into one text, so a single run lists them all
    // instead of stopping at the first.
    std::string unnamed;
    size_t failed = 0;
    for (const Mutant& m : mutants) {
        const bool packed = m.file.ends_with("core_data.bin") || m.file.ends_with("gameplay_ntsc.bin");
        put_file(root / m.file, packed ? formats::wad_pack(m.bytes) : m.bytes);
        // The folder and level number stay the same for every copy, so lumps remembered from an
        // earlier pass could otherwise stand in for the bytes just written.
        cache::forget_level_lumps(cache::data_cache_store(), root, 1);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        auto r = load_start_level(root, 1, LevelEntry{});
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        // The whole file is put back before the result is looked at, so that the early continue
        // cannot skip it and each pass has just one damaged file.
        put_file(root / m.file, files.at(m.file));
        // A damaged copy may still load, for instance when the changed word is one that no reader
        // refuses. Such copies are not counted as failures.
        if (r.ok()) continue;
        ++failed;
        const std::vector<std::string>& chain = r.error().chain();
        // The first link names the level and not the file, so it does not count. Stepping past it
        // needs a chain that is not empty, which holds because load_start_level puts that link in
        // front.
        const bool named = std::any_of(chain.begin() + 1, chain.end(), [](const std::string& link) {
            return link.find("levels/01/") != std::string::npos || link.find("boot/") != std::string::npos;
        });
        if (!named) unnamed += fmt::format("{} ({}): {}\n", m.file, m.what, r.error().alternate());
    }
    // Without a lower bound the test would pass if no copy failed, since the list of unnamed
    // failures would then be empty too.
    EXPECT_GT(failed, 20u) << "the damaged copies should stop the load";
    EXPECT_EQ(unnamed, "") << failed << " of " << mutants.size() << " damaged copies failed";
}

}  // namespace
}  // namespace qz::engine
