// The real program on a synthetic level whose hero class carries a shadow
// sphere of 8 segments and whose class 12 carries two capsules, over a floor
// at height 10: the start-up line of the switches, the level's count of
// classes with a shadow block, the per-caster trace, the performance line
// after 600 frames, and a level whose block does not read.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <bit>
#include <regex>
#include <string>

#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/shadow_level.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
namespace lw = formats::testing;

constexpr const char* kShadowLevelStarted = "palette matrices each)\n";

// A floor of 4 x 4 cells (x and y 0 to 16) at height 10.
std::vector<uint8_t> shadow_program_floor() {
    std::vector<lw::CollisionCellSpec> cells;
    for (int16_t y = 0; y < 4; ++y)
        for (int16_t x = 0; x < 4; ++x)
            cells.push_back({x, y, 2,
                             {lw::pack_collision_vertex(-32, -32, 0), lw::pack_collision_vertex(-32, 32, 0),
                              lw::pack_collision_vertex(32, 32, 0), lw::pack_collision_vertex(32, -32, 0)},
                             {{0, 1, 2, 10}},
                             {3}});
    return lw::collision_block(lw::collision_mesh(cells));
}

// The hero's class as the synthetic level writes it (one single-joint
// packet, class scale 1) with the shadow records.
std::vector<uint8_t> shadow_hero_class(const std::vector<uint8_t>& records) {
    formats::test::ClassSpec c;
    c.group0 = {formats::test::single_joint_packet(1)};
    const auto one = std::bit_cast<std::array<uint8_t, 4>>(1.0f);
    std::copy(one.begin(), one.end(), c.header_extra.begin() + 36);
    c.shadow = records;
    return formats::test::encode_class(c);
}

// `damaged`: the hero's sphere is not marked as the last record, so the
// class's block runs on past its end.
fs::path shadow_program_folder(const std::string& name, bool damaged = false) {
    const fs::path root = fresh_dir(name) / "data";
    SyntheticLevelSpec spec;
    spec.collision_block = shadow_program_floor();
    spec.directional_lights = 2;
    spec.placed_mobys = {
        {0, 0, 0, 0, 0, 0, -1, -1, {4.0f, 4.0f, 10.0f}, 1024.0f, 0.0f, 64},                 // the hero
        {kShadowCapsuleClass, 0, 1, 0, 0, 0, -1, -1, {8.0f, 6.0f, 10.0f}, 1024.0f, 0.0f, 64},  // the capsules' class
    };
    spec.class_blocks[0] = shadow_hero_class(shadow_sphere_record(0, 8, {0, 0, 0.5f, 0.5f}, !damaged));
    spec.class_blocks[kShadowCapsuleClass] = shadow_class_block(
        {shadow_capsule_record(0, 1, 4, 4, {0, 0, 0.4f, 0.3f}, {0.6f, 0, 0.4f, 0.3f}, false),
         shadow_capsule_record(0, 1, -64, 0, {0, 0, 0.4f, 0.25f}, {0, 0.8f, 0.4f, 0.25f}, true)});
    write_first_game_folder(root, {{1, spec}});
    return root;
}

ProgramRun shadow_program(const fs::path& root, std::map<std::string, std::string> env,
                          const std::string& marker = kShadowLevelStarted, int timeout_s = 60) {
    env.emplace("QZ_SETTINGS_FILE", "0");
    env.emplace("QZ_LEVEL", "1");
    env.emplace("QZ_RESOLUTION", "416p");
    return run_program_until(quelm_binary(), {"--data-dir", root.string()}, env, marker, timeout_s);
}

TEST(QuelmShadows, TheLevelStartCountsTheClassesWithAShadowBlock) {
    const fs::path root = shadow_program_folder("quelm-shadows-start");
    const ProgramRun run = shadow_program(root, {});
    EXPECT_NE(run.out.find("shadows: on (default)\n"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("shadows: 2 classes with a shadow block\n"), std::string::npos) << run.out << run.err;
    EXPECT_EQ(run.err.find("shadows: "), std::string::npos) << run.err;
}

// The switches and the settings key as the start-up line names them: the
// environment wins over the file, the file over the default.
TEST(QuelmShadows, TheStartUpLineNamesWhereTheChoiceCameFrom) {
    const fs::path root = shadow_program_folder("quelm-shadows-switches");
    const fs::path settings = root.parent_path() / "settings.toml";
    write_file(settings, "shadows = off\n");
    const struct {
        std::map<std::string, std::string> env;
        const char* line;
    } cases[] = {
        {{{"QZ_SHADOWS", "0"}}, "shadows: off (QZ_SHADOWS)\n"},
        {{{"QZ_SETTINGS_FILE", settings.string()}}, "shadows: off (settings file)\n"},
        {{{"QZ_SETTINGS_FILE", settings.string()}, {"QZ_SHADOWS", "1"}}, "shadows: on (QZ_SHADOWS)\n"},
        {{{"QZ_SHADOW_DEBUG", "1"}}, "shadows: on (default), QZ_SHADOW_DEBUG: count target shown\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = shadow_program(root, c.env);
        EXPECT_NE(run.out.find(c.line), std::string::npos) << c.line << run.out << run.err;
        EXPECT_NE(run.out.find("shadows: 2 classes with a shadow block\n"), std::string::npos) << c.line;
    }
}

// Every frame the hero standing on the floor at 10 casts: his slab from the
// floor (9.88 to 10.24), full size, his own direction, the sphere's 28
// triangles; with QZ_SHADOWS=0 nothing is traced.
TEST(QuelmShadows, TheTraceNamesTheHeroOnTheFloorEachFrame) {
    const fs::path root = shadow_program_folder("quelm-shadows-trace");
    const std::regex line(R"(shadows: frame (\d+) moby 0 class 0 size 0x1000 slab \[9\.880, 10\.240\] dir 1 28 triangles\n)");
    const ProgramRun run = shadow_program(root, {{"QZ_SHADOW_TRACE", "1"}}, "shadows: frame 30 moby 0 ");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<int> frames;
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), line); it != std::sregex_iterator(); ++it)
        frames.push_back(std::stoi((*it)[1]));
    ASSERT_GE(frames.size(), 20u) << run.out.substr(0, 6000);
    for (size_t k = 1; k < frames.size(); ++k) EXPECT_EQ(frames[k], frames[k - 1] + 1) << "one line a frame";
    EXPECT_LE(frames.front(), 2) << run.out.substr(0, 6000);

    const ProgramRun off =
        shadow_program(root, {{"QZ_SHADOW_TRACE", "1"}, {"QZ_SHADOWS", "0"}, {"QZ_PLAY_TRACE", "1"}}, "tick    40: ");
    EXPECT_NE(off.out.find("tick    40: "), std::string::npos) << off.out.substr(0, 6000);
    EXPECT_NE(off.out.find("shadows: off (QZ_SHADOWS)\n"), std::string::npos) << off.out;
    EXPECT_EQ(off.out.find("shadows: frame "), std::string::npos) << off.out.substr(0, 6000);
}

// After 600 frames the mean time and triangle count of the volume build.
TEST(QuelmShadows, ThePerformanceLineComesAfter600Frames) {
    const fs::path root = shadow_program_folder("quelm-shadows-perf");
    const ProgramRun run = shadow_program(root, {{"QZ_SHADOW_PERF", "1"}}, "(mean of 600)\n", 240);
    const std::regex perf(R"(shadows: collect \d+\.\d µs per frame, (\d+) triangles per frame \(mean of 600\)\n)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.out, m, perf)) << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0)
                                                     << run.err;
    // The hero's sphere on nearly every frame (not before his slab is set).
    EXPECT_GE(std::stoi(m[1]), 27);
    EXPECT_LE(std::stoi(m[1]), 28 + 40);
}

// A block that does not read: one line, no shadows, and play goes on.
TEST(QuelmShadows, ADamagedBlockGivesNoShadowsAndPlayGoesOn) {
    const fs::path root = shadow_program_folder("quelm-shadows-damaged", true);
    const ProgramRun run = shadow_program(root, {{"QZ_SHADOW_TRACE", "1"}, {"QZ_PLAY_TRACE", "1"}}, "tick    40: ");
    const std::regex unread(R"(shadows: shadow blocks not read \(.+\): no shadows\n)");
    EXPECT_TRUE(std::regex_search(run.err, unread)) << run.err;
    EXPECT_EQ(run.out.find("classes with a shadow block"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("shadows: frame "), std::string::npos) << run.out.substr(0, 6000);
    EXPECT_NE(run.out.find("tick    40: "), std::string::npos) << run.out.substr(0, 6000);
}

}  // namespace
}  // namespace qz::engine
