// The real program on a level whose core has particle and FX banks and whose
// mobys include particle emitters (blocks of 224 and 223 bytes): the banks
// read (no line says they are missing or that a picture does not fit) and
// the particle statistics come at ticks 60 and 120 as play goes on; without
// banks one line says so and play goes on.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "qz-engine/tests/support/particle_level.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/tests/support/overlay_programs.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

// Level 1 of the folder at root, flown for 130 frames with the particle
// statistics on.
ProgramRun run_particle_level(const fs::path& root) {
    const std::map<std::string, std::string> env = {
        {"QZ_SETTINGS_FILE", "0"}, {"QZ_LEVEL", "1"},          {"QZ_PART_STATS", "1"},
        {"QZ_PLAY_FLY", "1"},      {"QZ_RESOLUTION", "416p"}, {"QZ_SCREENSHOT_FRAME", "130"},
        {"QZ_SCREENSHOT", (root / "last.png").string()},
    };
    return run_program(quelm_binary(), {"--data-dir", root.string()}, env, 120);
}

TEST(QuelmParticleBanks, TheBanksReadAndPlayGoesOn) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "quelm-particle-banks";
    write_first_game_folder(root, {{1, particle_level_spec()}});
    const ProgramRun run = run_particle_level(root);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("particles: no textures"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("particles: FX texture "), std::string::npos) << run.err;
    // Nothing on this level spawns a particle: the lines carry the fixture's
    // numbers, the game's seed untouched by the particle ticks.
    for (const char* tick : {"60", "120"}) {
        const std::string line = std::string("particles: tick ") + tick +
                                 " alive 0 (mean 0 over the last 60 ticks, by type []), hw -1, created 0, killed 0, "
                                 "pool full 0, drawn 0 culled 0 (last frame), kinds 2-3 drawn (total) 0, unported "
                                 "types killed [], collision branch skipped 0, rng state 0x0de639a3\n";
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    }
}

// The same level without banks (its core has no particle definitions): the
// one line on standard error, and play goes on with the statistics.
TEST(QuelmParticleBanks, WithoutBanksOneLineAndPlayGoesOn) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "quelm-particle-no-banks";
    SyntheticLevelSpec spec = particle_level_spec();
    spec.particle_banks = false;
    write_first_game_folder(root, {{1, spec}});
    const ProgramRun run = run_particle_level(root);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("particles: no textures (level has no part_defs)\n"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("particles: tick 60 alive "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("particles: tick 120 alive "), std::string::npos) << run.out;
}

// The draw level's two particle textures (32 x 32 and 64 x 64), three
// present FX textures and three emitters: the level start's line names them.
// The program knows an emitter by its class's routine in the level overlay's
// class table, so the level's overlay binds the emitter class to it.
TEST(QuelmParticleBanks, TheLevelStartNamesTheTexturesAndEmitters) {
    formats::testing::OverlayProgramLayout layout = formats::testing::water_level_layout();
    layout.extra_routines.push_back({"emitter", game::kUnportedEmitterRoutine,
                              "    addiu $sp, $sp, -16\n    jr $ra\n    addiu $sp, $sp, 16\n"});
    layout.extra_classes.push_back({uint32_t(kParticleEmitterClass), "emitter"});
    const formats::testing::BuiltProgram* program = formats::testing::overlay_program("particle_emitters", layout);
    ASSERT_TRUE(program);
    SyntheticLevelSpec spec = particle_draw_level_spec();
    spec.overlay = program->program.overlay;
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "quelm-particle-draw";
    write_first_game_folder(root, {{1, spec}});
    const ProgramRun run = run_particle_level(root);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("particles: 2 part textures, 3 fx textures, 3 class-27 emitters (instances [4, 9, 12])\n"),
              std::string::npos)
        << run.out;
}

}  // namespace
}  // namespace qz::engine
