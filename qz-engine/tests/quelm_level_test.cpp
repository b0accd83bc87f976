// The real program on synthetic data folders: the start level's load, its
// report and the engine cache it fills, and the ways a start can fail.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include <fmt/format.h>

#include "qz-engine/src/level/start_level.hpp"
#include "qz-engine/tests/support/hud_level_files.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/start_state_files.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

// The end of the load report; quelm then opens its window, and the run is ended.
constexpr const char* kReportEnd = "P prints the game camera (QZ_CAM + VU matrix)\n";
constexpr const char* kControls =
    "controls: hold right mouse (or press Tab to toggle) to look | WASD move | Space/E up, Ctrl/Q down\n"
    "          Shift fast | mouse wheel changes speed | Esc releases the cursor | P prints the game camera "
    "(QZ_CAM + VU matrix)\n";

ProgramRun quelm(const fs::path& root, std::map<std::string, std::string> env) {
    env.emplace("QZ_SETTINGS_FILE", "0");
    return run_program_until(quelm_binary(), {"--data-dir", root.string()}, env, kReportEnd);
}

// The report's level line with its five durations replaced by "T".
std::string level_line_shape(const std::string& out) {
    std::smatch m;
    const std::regex line(R"(level [^\n]*; load [0-9]+\.[0-9] ms \(read [0-9]+\.[0-9], WAD [0-9]+\.[0-9], core )"
                          R"([0-9]+\.[0-9], tfrags [0-9]+\.[0-9], textures [0-9]+\.[0-9]\)\n)");
    if (!std::regex_search(out, m, line)) return "(no level line)";
    return std::regex_replace(m.str(), std::regex(R"([0-9]+\.[0-9])"), "T");
}

TEST(QuelmLevel, LoadsTheStartLevelAndFillsTheCache) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "quelm-first";
    write_first_game_folder(root);
    const std::string level_line =
        "level 01 from " + root.string() + ": 3 tfrags, 2 textures; load T ms (read T, WAD T, core T, tfrags T, textures T)\n";
    const std::string tail = "background (GS clear colour): [24, 44, 80]\n" + std::string(kControls);

    const ProgramRun first = quelm(root, {{"QZ_LEVEL", "1"}});
    EXPECT_EQ(level_line_shape(first.out), level_line) << first.out << first.err;
    EXPECT_NE(first.out.find(tail), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("qz-data: no engine cache in " + (root / "cache/v1").string() + " yet; building it"),
              std::string::npos)
        << first.out;
    for (const char* lump : {"core_data", "gameplay_ntsc"}) {
        EXPECT_NE(first.out.find(std::string("qz-data: cached levels/01/") + lump + ".bin ("), std::string::npos);
        EXPECT_TRUE(fs::is_regular_file(root / "cache/v1/wad/levels/01" / (std::string(lump) + ".lump"))) << lump;
    }
    EXPECT_NE(first.out.find("fog: 2 fog zones, collision loaded; load "), std::string::npos) << first.out;
    EXPECT_NE(first.err.find("game state: not built ("), std::string::npos) << first.err;
    EXPECT_EQ(first.err.find("Error"), std::string::npos) << first.err;

    // The second run takes the lumps from the cache: nothing is unpacked or written.
    const ProgramRun second = quelm(root, {{"QZ_LEVEL", "1"}, {"QZ_PERF_LOG", "1"}});
    EXPECT_EQ(level_line_shape(second.out), level_line) << second.out << second.err;
    EXPECT_EQ(second.out.find("qz-data: cached"), std::string::npos) << second.out;
    EXPECT_EQ(second.out.find("qz-data: no engine cache"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("qz-data: levels/01/core_data.bin: engine cache ("), std::string::npos) << second.out;
}

TEST(QuelmLevel, BuildsTheStartStateOrGoesOnWithout) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "quelm-start-state";
    write_first_game_folder(root);
    write_start_state_files(root);
    const ProgramRun run = quelm(root, {{"QZ_LEVEL", "1"}, {"QZ_GIVE_BOLTS", "-5"}});
    const std::string summary =
        "game state: QZ_GIVE_BOLTS: -5 bolts\n"
        "game state: direct boot into level 01 (new game \u2192 Vuduza start \u2192 transition): level 1, HP 8/8, "
        "wrench held 0, equipped [10], quick select [10, 0, 0, 0, 0, 0, 0, 0], bolts -5; options Options { yaw_normal: "
        "true, pitch_normal: false, rotation_speed: 1, helpdesk_voice: false, helpdesk_text: false, subtitles: false, "
        "stereo: false, music_volume: 40, effects_volume: 60, mirror: false, mirror_anim: false }\n";
    EXPECT_NE(run.out.find(summary), std::string::npos) << run.out << run.err;
    EXPECT_EQ(run.err.find("game state:"), std::string::npos) << run.err;
    EXPECT_NE(level_line_shape(run.out), "(no level line)") << run.out << run.err;

    fs::remove(root / "global/save_game.bin");
    const ProgramRun without = quelm(root, {{"QZ_LEVEL", "1"}, {"QZ_GIVE_BOLTS", "-5"}});
    const std::string not_built = "game state: not built (save_game lump: reading " +
                                  (root / "global/save_game.bin").string() + ": ";
    EXPECT_NE(without.err.find(not_built), std::string::npos) << without.err;
    EXPECT_NE(without.err.find("); the tick uses the boot option defaults\n"), std::string::npos) << without.err;
    EXPECT_EQ(without.out.find("game state:"), std::string::npos) << "no switch is read without a start state";
    EXPECT_NE(without.out.find(kControls), std::string::npos) << "play goes on";
}

TEST(QuelmLevel, ABrokenCollisionIsReportedAndTheLevelLoads) {
    SyntheticLevelSpec spec;
    spec.collision = false;
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "quelm-no-collision";
    write_first_game_folder(root, {{1, spec}});
    const ProgramRun run = quelm(root, {});  // level 1 is the default
    EXPECT_NE(run.err.find("level 01: collision not parsed (levels/01/core_data.bin: collision: no mesh pointer); no game tick\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("fog: 2 fog zones, collision missing; load "), std::string::npos) << run.out;
    EXPECT_NE(level_line_shape(run.out), "(no level line)") << run.out << run.err;
    EXPECT_NE(run.out.find(kControls), std::string::npos);
}

TEST(QuelmLevel, ATruncatedCoreIndexEndsTheStart) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "quelm-truncated";
    write_first_game_folder(root);
    fs::resize_file(root / "levels/01/core_index.bin", 100);
    const std::string chain = "\nError: loading level 1 (levels/01) from " + root.string() +
                              "\n\nCaused by:\n"
                              "    0: levels/01/core_index.bin\n"
                              "    1: parsing core index\n"
                              "    2: read out of bounds for core header at 0x0 (+0xbc) in a 0x64-byte buffer\n"
                              "level 1 (levels/01) could not be loaded from " + root.string();
    // The level, the file and the failing step in the chain, then what to do:
    // the extractor's check for an extracted disc; for a folder that
    // quelm-demo-folder wrote (the extractor refuses it), writing it again.
    const ProgramRun demo = quelm(root, {{"QZ_LEVEL", "1"}});
    EXPECT_EQ(demo.status, 1);
    EXPECT_TRUE(demo.err.ends_with(chain + "; quelm-demo-folder wrote that folder: write it again with "
                                           "`quelm-demo-folder " + root.string() + "`\n"))
        << demo.err;
    EXPECT_EQ(demo.out.find("level 01 from"), std::string::npos);

    std::ofstream(root / "extract-info.json", std::ios::trunc)
        << R"({"game":"kep1","disc":"SCUS_010.01","data_format":1,"extractor_version":"0.3.9","files":7})";
    const ProgramRun extracted = quelm(root, {{"QZ_LEVEL", "1"}});
    EXPECT_EQ(extracted.status, 1);
    EXPECT_TRUE(extracted.err.ends_with(chain + "; run `quelm-extract verify --out " + root.string() +
                                        "` to check the game data folder\n"))
        << extracted.err;
}

TEST(QuelmLevel, ACoreIndexThatPlacesABlockPastTheCoreDataIsToldAsSuch) {
    // The block's place is the index's word: the core data may be whole.
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "quelm-index-past-core";
    write_first_game_folder(root);
    {
        std::fstream index(root / "levels/01/core_index.bin", std::ios::in | std::ios::out | std::ios::binary);
        index.seekp(96);  // the textures block's offset
        index.write("\x00\x00\xf0\x7f", 4);
    }
    const ProgramRun run = quelm(root, {{"QZ_LEVEL", "1"}});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("    0: levels/01/core_data.bin and levels/01/gs_ram.bin\n"
                           "    1: decoding textures\n"
                           "    2: the core index places the textures block at 0x7ff00000, past the end of the "),
              std::string::npos)
        << run.err;
}

TEST(QuelmLevel, StartLevelSwitch) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "quelm-start-level";
    write_first_game_folder(root, {{1, {}}, {7, {}}});
    struct Bad {
        const char* value;
        const char* shown;
    };
    // Bytes that are not UTF-8 stop the start as any other bad value, and
    // before the front end could start.
    for (const Bad bad : {Bad{"-1", "-1"}, Bad{"7a", "7a"}, Bad{"", ""}, Bad{"+", "+"}, Bad{" - ", " - "},
                          Bad{"7\xff", "7\\xff"}}) {
        const ProgramRun run = quelm(root, {{"QZ_LEVEL", bad.value}});
        EXPECT_EQ(run.status, 2) << bad.shown;
        EXPECT_EQ(run.err, fmt::format("QZ_LEVEL must be a level index, got \"{}\"\n", bad.shown)) << bad.shown;
    }
    for (const char* seven : {" 7 ", "+7"}) {
        const ProgramRun run = quelm(root, {{"QZ_LEVEL", seven}});
        EXPECT_NE(run.out.find("level 07 from " + root.string() + ": 3 tfrags"), std::string::npos) << seven << run.err;
    }
    // A level the folder does not have: the status of a failed load, and the
    // levels it has.
    for (const char* missing : {"4294967295", "99"}) {
        const ProgramRun beyond = quelm(root, {{"QZ_LEVEL", missing}});
        EXPECT_EQ(beyond.status, 1);
        EXPECT_TRUE(beyond.err.ends_with(fmt::format("Error: the data folder {} has no level {} (levels/{:02}); it "
                                                     "has levels 01, 07\n",
                                                     root.string(), missing, std::stoul(missing))))
            << beyond.err;
    }
}

// A level's HUD on a synthetic folder: the header's three icons and four
// frames from two banks, the core's two FX textures (of three slots, one
// empty), the overlay's glyph tables and language 0's twelve messages, in
// one line at the level start; the atlas is the packed pictures' 16 rows
// and the 1024 rows of the dynamic area. Without bank 1's file the level
// plays on without a HUD; QZ_HUD=0 prints no HUD line.
TEST(QuelmLevel, TheLevelsHudIsSummedUpOrLeftOut) {
    SyntheticLevelSpec spec;
    spec.hud = true;
    spec.hud_two_banks = true;
    spec.particle_banks = true;
    spec.level_messages = 12;
    struct Case {
        const char* what;
        bool without_bank_1;
        const char* hud_switch;  // QZ_HUD, when set
        std::string out_line;    // on standard output, "" for none
        std::vector<std::string> err_lines;  // the "hud: " lines on standard error, in order
    };
    const std::string summary = fmt::format(
        "hud: 3 icons, 4 frames, 2 fx textures, glyph tables {:#x}/{:#x}/{:#x}, 12 messages (language 0), "
        "atlas 1024x1040\n",
        kHudGlyphTables, kHudGlyphTables + 0x400, kHudGlyphTables + 0x800);
    const Case cases[] = {
        {"both banks", false, nullptr, summary, {}},
        {"bank 1 missing", true, nullptr, "", {"hud: hud bank 1: ", "hud: no HUD data for this level\n"}},
        {"QZ_HUD=0", false, "0", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "quelm-hud";
        write_first_game_folder(root, {{1, spec}});
        if (c.without_bank_1) fs::remove(root / "levels/01/hud_bank_1.bin");
        const fs::path picture = root / "last.png";
        std::map<std::string, std::string> env = {{"QZ_SETTINGS_FILE", "0"},       {"QZ_LEVEL", "1"},
                                                  {"QZ_SCREENSHOT_FRAME", "3"},     {"QZ_SCREENSHOT", picture.string()},
                                                  {"QZ_RESOLUTION", "416p"}};
        if (c.hud_switch) env.emplace("QZ_HUD", c.hud_switch);
        const ProgramRun run = run_program(quelm_binary(), {"--data-dir", root.string()}, env, 60);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        // Lines that start with "hud: " (the folder's name ends other lines with it).
        const std::string out = "\n" + run.out, err = "\n" + run.err;
        if (c.out_line.empty())
            EXPECT_EQ(out.find("\nhud: "), std::string::npos) << run.out;
        else
            EXPECT_NE(out.find("\n" + c.out_line), std::string::npos) << run.out;
        size_t at = 0;
        for (const std::string& line : c.err_lines) {
            at = err.find("\n" + line, at);
            ASSERT_NE(at, std::string::npos) << line << " in\n" << run.err;
            at += line.size();
        }
        const size_t lines = [&] {
            size_t n = 0;
            for (size_t k = err.find("\nhud: "); k != std::string::npos; k = err.find("\nhud: ", k + 1)) ++n;
            return n;
        }();
        EXPECT_EQ(lines, c.err_lines.size()) << run.err;
    }
}

TEST(QuelmLevel, SecondGameLevel) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "quelm-kep2";
    write_second_game_folder(root, 0);
    // Level 0 is the second game's default.
    for (const auto& env : std::vector<std::map<std::string, std::string>>{{{"QZ_LEVEL", "0"}}, {{"QZ_FRONTEND", "0"}}}) {
        const ProgramRun run = quelm(root, env);
        EXPECT_NE(run.out.find("kep2: level 0 (G/LEVEL0.WAD): 3 tfrags, 2 textures, "), std::string::npos) << run.out;
        EXPECT_EQ(level_line_shape(run.out), "level 00 from " + root.string() +
                                                 ": 3 tfrags, 2 textures; load T ms (read T, WAD T, core T, tfrags T, "
                                                 "textures T)\n")
            << run.out << run.err;
        EXPECT_EQ(run.err.find("game state:"), std::string::npos) << "no start state for the second game";
    }
}

}  // namespace
}  // namespace qz::engine
