/*
 * Runs the level JSON export on small fixture gameplay files and checks which files appear, what
 * they hold and which notes are left. run_level_json writes a fixture under a fresh folder, lets a
 * case tamper with the output folder, runs the export and returns the folder, the result and the
 * notes for the checks to read. The tests separate two outcomes: a damaged section costs its own
 * files and leaves a note while the run succeeds, whereas a missing or unreadable input or a
 * failed write ends the run with an error code.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "qz-extract/src/export/level_json.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-extract/tests/support/export_folder.hpp"

namespace qz::extract {
namespace {

using testing::ExportGameplaySpec;
using testing::fresh_dir;
using testing::read_file;
using testing::write_file;

// The full set a clean run writes for one level.
const std::vector<std::string> kLevelJsonFiles{"mobys.json",  "ties.json",           "shrubs.json",
                                               "volumes.json", "paths.json",          "grind_paths.json",
                                               "sound_instances.json", "env_sample_points.json",
                                               "fog_zones.json", "level.json"};

// What is left of a run once its context is gone: the output folder stays on disk, so the checks
// can read files lazily through has and text. Both pad the level to two digits, so level 3 is
// looked up in levels/03.
struct LevelJsonRun {
    fs::path target;
    XResult<void> result;
    std::vector<std::string> notes;

    bool has(uint32_t level, const std::string& name) const {
        return fs::exists(target / fmt::format("levels/{:02}", level) / name);
    }
    std::string text(uint32_t level, const std::string& name) const {
        return read_file(target / fmt::format("levels/{:02}", level) / name);
    }
};

size_t level_json_count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Moves on by one character after each hit, so overlapping hits would count as well. The
    // search texts must be specific enough not to match inside other keys or values.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// `prepare` may plant things in the export folder before the run.
LevelJsonRun run_level_json(const std::string& test, const ExportGameplaySpec& spec, uint32_t level,
                            const std::function<void(const fs::path&)>& prepare = {}) {
    // The test name picks the folder, so cases need different names to keep their files apart.
    const fs::path root = fresh_dir(test);
    const fs::path data = root / "data";
    testing::write_fixture_gameplay(data, level, testing::export_fixture_gameplay(spec));
    ExportContext ctx(root / "out");
    // Made before prepare runs, so that a case can put things in it straight away.
    fs::create_directories(ctx.target());
    if (prepare) prepare(ctx.target());
    auto r = export_level_json(data, ctx, level);
    // The notes are read after the export has finished, as it is the export that adds them.
    return LevelJsonRun{ctx.target(), std::move(r), ctx.skipped()};
}

// One row of the table. An empty prepare is skipped; check receives the finished run.
struct LevelJsonCase {
    const char* name;
    ExportGameplaySpec spec;
    uint32_t level;
    std::function<void(const fs::path&)> prepare;
    std::function<void(const LevelJsonRun&)> check;
};

TEST(LevelJson, EdgeCases) {
    const std::vector<LevelJsonCase> cases{
        {"mobys_empty", {.mobys_empty = true}, 3, {},
         [](const LevelJsonRun& r) {
             ASSERT_TRUE(r.result.ok()) << r.result.error();
             EXPECT_TRUE(r.notes.empty());
             const std::string t = r.text(3, "mobys.json");
             EXPECT_NE(t.find("\"count\": 0,"), std::string::npos) << t;
             EXPECT_NE(t.find("\"items\": []"), std::string::npos) << t;
         }},
        {"pvar_and_bits", {}, 3, {},
         [](const LevelJsonRun& r) {
             ASSERT_TRUE(r.result.ok()) << r.result.error();
             // The message calls front() only when the expectation fails, and then there is at
             // least one note to show.
             EXPECT_TRUE(r.notes.empty()) << r.notes.front();
             const std::string t = r.text(3, "mobys.json");
             // pvar index -1 and one beyond the table have none.
             EXPECT_EQ(level_json_count(t, "\"pvar\": null"), 2u) << t;
             // The bytes 00 0a ff come out as one lower-case string with leading zeros kept.
             // Together with the two nulls this accounts for all three mobys.
             EXPECT_EQ(level_json_count(t, "\"pvar\": \"000aff\""), 1u) << t;
             EXPECT_EQ(level_json_count(t, "\"mode_bits\": \"0x0\""), 2u);
             // Flag words are written as hexadecimal strings without padding, so 8000 reads 0x1f40
             // and zero reads 0x0.
             EXPECT_EQ(level_json_count(t, "\"mode_bits\": \"0x1f40\""), 1u);
             // A NaN is written as null.
             EXPECT_EQ(level_json_count(t, "\"scale\": null"), 1u);
             EXPECT_NE(t.find("\"count\": 3,"), std::string::npos);
             for (const auto& f : kLevelJsonFiles) EXPECT_TRUE(r.has(3, f)) << f;
             EXPECT_NE(r.text(3, "fog_zones.json").find("\"hero_light\": [11, 4]"), std::string::npos);
             EXPECT_NE(r.text(3, "fog_zones.json").find("\"fog_color\": [\"0x1f40\", \"0x0\"]"), std::string::npos);
             EXPECT_NE(r.text(3, "level.json").find("\"ship\": {"), std::string::npos);
             EXPECT_NE(r.text(3, "level.json").find("\"yaw\": 0.25"), std::string::npos);
             EXPECT_NE(r.text(3, "volumes.json").find("\"pill_tail\": [2.5]"), std::string::npos);
             EXPECT_NE(r.text(3, "grind_paths.json").find("\"flag\": 7"), std::string::npos);
         }},
        {"moby_size_wrong", {.moby_size_wrong = true}, 3, {},
         [](const LevelJsonRun& r) {
             ASSERT_TRUE(r.result.ok()) << r.result.error();
             ASSERT_EQ(r.notes.size(), 1u);
             // rfind with position 0 tests for a prefix: the note starts with the source path and
             // the section, and the reason after it is left open.
             EXPECT_EQ(r.notes[0].rfind("levels/03/gameplay_ntsc.bin moby instances: ", 0), 0u) << r.notes[0];
             // The bad section leaves no file behind, not even an empty table, and the sections
             // after it are still exported.
             EXPECT_FALSE(r.has(3, "mobys.json"));
             EXPECT_TRUE(r.has(3, "ties.json"));
         }},
        {"shapes_damaged", {.shapes_damaged = true}, 3, {},
         [](const LevelJsonRun& r) {
             ASSERT_TRUE(r.result.ok()) << r.result.error();
             ASSERT_EQ(r.notes.size(), 1u);
             EXPECT_EQ(r.notes[0].rfind("levels/03/gameplay_ntsc.bin volumes: ", 0), 0u) << r.notes[0];
             // Volumes, paths and grind paths are lost together, yet the run leaves a single note,
             // under the name of the volumes.
             for (const char* f : {"volumes.json", "paths.json", "grind_paths.json"}) EXPECT_FALSE(r.has(3, f)) << f;
             for (const char* f : {"sound_instances.json", "env_sample_points.json", "fog_zones.json", "level.json"})
                 EXPECT_TRUE(r.has(3, f)) << f;
         }},
        {"env_note_empty", {}, 3, {},
         [](const LevelJsonRun& r) {
             // An empty note is still written as a key with an empty string, so readers can count
             // on the key.
             EXPECT_NE(r.text(3, "env_sample_points.json").find("\"note\": \"\","), std::string::npos);
         }},
        {"level_7", {}, 7, {},
         [](const LevelJsonRun& r) {
             ASSERT_TRUE(r.result.ok()) << r.result.error();
             // The level is a plain number in the JSON but has two digits in the source path: 7
             // against levels/07.
             EXPECT_NE(r.text(7, "level.json").find("\"level\": 7,"), std::string::npos);
             EXPECT_NE(r.text(7, "mobys.json").find("\"source\": \"levels/07/gameplay_ntsc.bin\""), std::string::npos);
         }},
        {"level_12", {}, 12, {},
         [](const LevelJsonRun& r) {
             ASSERT_TRUE(r.result.ok()) << r.result.error();
             EXPECT_NE(r.text(12, "level.json").find("\"level\": 12,"), std::string::npos);
         }},
        {"no_ship", {.ship = false}, 3, {},
         [](const LevelJsonRun& r) {
             ASSERT_TRUE(r.result.ok()) << r.result.error();
             // Without a ship the key stays, with null as its value, and its absence is not worth
             // a note.
             EXPECT_NE(r.text(3, "level.json").find("\"ship\": null"), std::string::npos);
             EXPECT_TRUE(r.notes.empty());
         }},
        {"ties_unwritable", {}, 3,
         [](const fs::path& out) { fs::create_directories(out / "levels/03/ties.json/x"); },
         [](const LevelJsonRun& r) {
             // A folder with something in it stands where ties.json should go, so that file cannot
             // be put in place. Unlike a damaged section, a failed write stops the run:
             // mobys.json, written earlier, stays, and the files after the ties are never made.
             ASSERT_FALSE(r.result.ok());
             EXPECT_EQ(r.result.error().code, 30) << r.result.error();
             EXPECT_TRUE(r.has(3, "mobys.json"));
             for (const char* f : {"shrubs.json", "volumes.json", "level.json"}) EXPECT_FALSE(r.has(3, f)) << f;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An ASSERT that fails inside check leaves only that lambda, so the remaining rows still
        // run.
        c.check(run_level_json(std::string("level-json-") + c.name, c.spec, c.level, c.prepare));
    }
}

TEST(LevelJson, AMissingOrDamagedFileWritesNothing) {
    const fs::path root = fresh_dir("level-json-missing");
    ExportContext ctx(root / "out");
    // No data folder exists yet, so the input file is missing: code 10.
    auto missing = export_level_json(root / "data", ctx, 4);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, 10);
    // Now the file exists but cannot be unpacked, which is damage, code 40, and the message names
    // the file.
    write_file(root / "data/levels/04/gameplay_ntsc.bin", "not packed");
    auto damaged = export_level_json(root / "data", ctx, 4);
    ASSERT_FALSE(damaged.ok());
    EXPECT_EQ(damaged.error().code, 40);
    EXPECT_NE(damaged.error().message.find("levels/04/gameplay_ntsc.bin: "), std::string::npos);
    // Holds after both runs: the output folder is not created until there is something to write,
    // and making the context does not create it either.
    EXPECT_FALSE(fs::exists(root / "out"));
}

TEST(LevelJson, SharedHelpers) {
    auto compact = [](const JsonValue& v) {
        std::string s;
        json_write(v, s, false, 0, 0);
        return s;
    };
    const std::vector<uint8_t> bytes{0x00, 0x0A, 0xFF};
    // Bytes keep two digits each, so 0x0A gives 0a, while the words below drop their leading
    // zeros.
    EXPECT_EQ(compact(bytes_to_hex(bytes)), "\"000aff\"");
    EXPECT_EQ(compact(bytes_to_hex({})), "\"\"");
    const std::vector<uint32_t> words{0, 0x1f40, 0xFFFFFFFFu};
    EXPECT_EQ(compact(hex_words_json(words)), "[\"0x0\",\"0x1f40\",\"0xffffffff\"]");
    // The caller passes no count; it is taken from the number of items and written just before
    // them.
    EXPECT_EQ(compact(table_document("s", "t", "n", JsonArray{JsonValue(int64_t{1})})),
              "{\"source\":\"s\",\"table\":\"t\",\"note\":\"n\",\"count\":1,\"items\":[1]}");
    ExportContext ctx("unused");
    // A note is the source path, the section and the reason, joined as "path section: reason".
    note_skipped_section(ctx, "levels/05/gameplay_ntsc.bin", "sound instances",
                         formats::FormatError::msg("negative sound instance count"));
    EXPECT_EQ(ctx.skipped(), (std::vector<std::string>{
                                 "levels/05/gameplay_ntsc.bin sound instances: negative sound instance count"}));
}

TEST(LevelJson, EveryFileReadsAsJson) {
    const LevelJsonRun r = run_level_json("level-json-tool", {}, 3);
    ASSERT_TRUE(r.result.ok()) << r.result.error();
    for (const auto& f : kLevelJsonFiles) {
        const fs::path p = r.target / "levels/03" / f;
        // The other tests look for pieces of text; here a real parser reads each whole file, which
        // would catch a stray comma or a bare NaN-like word they miss.
        const std::string cmd = "python3 -m json.tool '" + p.string() + "' > /dev/null";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << f;
    }
}

// The fixture with bytes overwritten (mostly in the section table and the
// sections' counts): every damaged section is a note, never a failed run.
TEST(LevelJson, DamagedSectionsAreNotesNotFailures) {
    const std::vector<uint8_t> clean = testing::export_fixture_gameplay();
    // A fixed, non-zero seed gives the same damage on each run, so a failing round can be
    // repeated. Zero would not work: shifts and xors would keep it at zero for ever.
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    size_t noted = 0;
    for (int round = 0; round < 60; ++round) {
        std::vector<uint8_t> bytes = clean;
        for (int k = 0; k < 4; ++k) {
            // About half of the writes fall in the first 160 bytes and the others anywhere in the
            // file. Changing the order of the next() calls changes all damage that follows.
            const size_t at = (next() & 1) ? next() % 160 : next() % bytes.size();
            bytes.at(at) = static_cast<uint8_t>(next());
        }
        const fs::path root = fresh_dir("level-json-damaged");
        testing::write_fixture_gameplay(root / "data", 2, bytes);
        ExportContext ctx(root / "out");
        auto r = export_level_json(root / "data", ctx, 2);
        // Ends the whole test at the first failed round, whose number is in the message.
        ASSERT_TRUE(r.ok()) << "round " << round << ": " << r.error();
        ASSERT_TRUE(fs::exists(root / "out/levels/02/level.json")) << round;
        noted += ctx.skipped().size();
    }
    // A round may hit bytes that do not matter, or write the value already there, so notes are
    // required only over all sixty rounds together.
    EXPECT_GT(noted, 0u);
}

// Every field of a moby record from its own offset: each word holds 1000 plus
// its offset, the floats hold small exact values.
TEST(LevelJson, MobyRecordFieldsByOffset) {
    formats::MobyInstanceRecord r;
    auto put = [&r](size_t at, uint32_t v) {
        // Stores the word low byte first; at() throws if the record is shorter than the test
        // assumes.
        for (size_t b = 0; b < 4; ++b) r.bytes.at(at + b) = static_cast<uint8_t>(v >> (8 * b));
    };
    // Fills thirty words, at offsets 0 to 116, so a field read from the wrong place shows the
    // offset it came from: group is 1072 because it lies at 72.
    for (size_t at = 0; at < 120; at += 4) put(at, static_cast<uint32_t>(1000 + at));
    const std::pair<size_t, float> floats[] = {{28, 2.0f},  {48, 1.5f},   {52, 2.5f}, {56, 3.5f},
                                               {60, 0.5f},  {64, -0.25f}, {68, 4.0f}, {80, 8.5f}};
    // Must come after the fill, as it replaces eight of those words. The values are exact in
    // binary, so their text is short and the same everywhere.
    for (const auto& [at, f] : floats) put(at, std::bit_cast<uint32_t>(f));
    std::string s;
    // The third argument is empty, so pvar is null although pvar_index is 1088. The hexadecimal
    // fields follow the same rule as the others: mode_bits 0x448 is 1096, from offset 96, and
    // light 0x458 is 1112, from offset 112.
    json_write(moby_instance_json(r, 4, {}), s, false, 0, 0);
    EXPECT_EQ(s,
              "{\"index\":4,\"o_class\":1024,\"position\":[1.5,2.5,3.5],\"rotation\":[0.5,-0.25,4],\"scale\":2,"
              "\"size\":1000,\"unknown_4\":1004,\"spawn_flags\":1008,\"spawn_id\":1012,\"unknown_10\":1016,"
              "\"unknown_14\":1020,\"draw_distance\":1032,\"update_distance\":1036,\"unused_28\":1040,"
              "\"unused_2c\":1044,\"group\":1072,\"is_rooted\":1076,\"rooted_distance\":8.5,\"unknown_54\":1084,"
              "\"pvar_index\":1088,\"occlusion\":1092,\"mode_bits\":\"0x448\",\"color\":[1100,1104,1108],"
              "\"light\":\"0x458\",\"unknown_74\":1116,\"pvar\":null}");
}

}  // namespace
}  // namespace qz::extract
