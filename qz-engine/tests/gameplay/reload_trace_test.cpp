// A death reload with QZ_TRACE_RESPAWN=1: the new table's respawn trace is
// printed while the table is built, before any line of the reload's own.
#include "qz_build_paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "qz-engine/src/gameplay/respawn.hpp"
#include "qz-engine/tests/support/reload_level.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/tests/support/death_test_style.hpp"

namespace qz::engine::gameplay {
namespace {

namespace fs = std::filesystem;

// 0 when the trace came out as it should; the switch is read once, so the
// case runs in a fresh process that sets it first.
int reload_with_the_trace_on() {
    setenv("QZ_TRACE_RESPAWN", "1", 1);
    test_support::SyntheticLevelSpec spec;
    spec.placed_mobys = test_support::placed_mobys_with_hero();
    spec.pvar_blocks = test_support::placed_moby_blocks();
    test_support::ReloadLevel r = test_support::reload_level(fs::path(QZ_TEST_TMP) / "reload-trace", spec);
    platform::World w;
    w.insert_resource(std::move(r.level));
    testing::internal::CaptureStdout();
    const DeathReloadLines lines = death_reload(w, r.play);
    const std::string printed = testing::internal::GetCapturedStdout();
    // The level places no moby of the traced class: the mission bytes' line alone.
    const bool trace = printed == "respawn trace: death reload: mission bytes 0x15fc88 [00, 00, 00, 00, 00, 00, "
                                  "00, 00, 00, 00, 00, 00, 00, 00, 00, 00]\n";
    const bool reloaded = lines.out.find("gameplay: death reload done: respawned at the uid-0 moby\n") !=
                          std::string::npos;
    return trace && reloaded ? 0 : 1;
}

TEST(DeathReloadTraceDeathTest, TheRespawnTraceComesWithTheNewTable) {
    const ::qz::formats::test::ThreadsafeDeathTests threadsafe;  // a fresh process, whatever ran before
    EXPECT_EXIT(std::exit(reload_with_the_trace_on()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qz::engine::gameplay
