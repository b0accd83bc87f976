// A level whose cameras section holds more records than the runtime's 48
// slots: `quelm` says so once and plays on the follow camera alone, the
// camera moving exactly as on the same level without camera records.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine::gameplay {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

// Trace lines are numbered from 0, so once the line for tick 40 shows up, ticks 0 to 39 are
// complete: the 40 entries the test compares.
constexpr int kQlcTicks = 40;

struct QuelmLevelCameras : ::testing::Test {
    // The record count is part of the path, so the runs with 49 and 0 records never share a data
    // folder.
    fs::path folder(size_t records) const {
        return fs::path(QZ_TEST_TMP) / "synthetic" / fmt::format("quelm-level-cameras-{}", records);
    }
    ProgramRun play(size_t records) const {
        const fs::path root = folder(records);
        SyntheticLevelSpec spec;
        spec.placed_mobys = placed_mobys_with_hero();
        spec.pvar_blocks = placed_moby_blocks();
        spec.camera_records = records;
        write_first_game_folder(root, {{1, spec}});
        // Both runs get the same stick script, which leaves the record count as the only input
        // that differs.
        const std::map<std::string, std::string> env = {{"QZ_SETTINGS_FILE", "0"},
                                                        {"QZ_LEVEL", "1"},
                                                        {"QZ_PLAY_TRACE", "1"},
                                                        {"QZ_PLAY_SCRIPT", "5-30:rstick 1 0"}};
        // The marker has to match the trace's padding: 40 in a width of five gives "tick    40: ".
        return run_program_until(quelm_binary(), {"--data-dir", root.string()}, env,
                                 fmt::format("tick {:5}: ", kQlcTicks), 60);
    }
};

// The "cam" field of each trace line, in order.
std::vector<std::string> qlc_cams(const std::string& out) {
    std::vector<std::string> cams;
    size_t at = 0;
    while ((at = out.find("\ntick ", at)) != std::string::npos) {
        // Steps past the newline just matched; without this the next search would find the same
        // line forever.
        ++at;
        const size_t cam = out.find("| cam ", at);
        // "| cam " is six characters long, so the value starts at cam + 6. If cam is npos the sum
        // wraps to a small offset, which is harmless because the check below stops before the
        // result is used.
        const size_t end = out.find(" |", cam + 6);
        if (cam == std::string::npos || end == std::string::npos) break;
        cams.push_back(out.substr(cam + 6, end - cam - 6));
    }
    return cams;
}

TEST_F(QuelmLevelCameras, FortyNineRecordsPlayOnTheFollowCameraAlone) {
    const ProgramRun many = play(49);
    EXPECT_NE(many.err.find("gameplay: no camera records (camera count 49 (the runtime has 48 slots)): the follow "
                            "camera only\n"),
              std::string::npos)
        << many.err;
    EXPECT_EQ(many.err.find("no game tick"), std::string::npos) << many.err;
    EXPECT_EQ(many.out.find(" camera records, "), std::string::npos) << many.out;
    const ProgramRun none = play(0);
    EXPECT_NE(none.out.find("gameplay: 0 camera records, "), std::string::npos) << none.out;
    const std::vector<std::string> a = qlc_cams(many.out), b = qlc_cams(none.out);
    // The loop below indexes both lists up to 39, so a short trace must end the test here.
    ASSERT_GE(a.size(), size_t{kQlcTicks}) << many.out << many.err;
    ASSERT_GE(b.size(), size_t{kQlcTicks}) << none.out << none.err;
    // Compared as printed text, with no tolerance.
    for (size_t t = 0; t < size_t{kQlcTicks}; ++t) EXPECT_EQ(a[t], b[t]) << "tick " << t;
    // Two traces of nothing but "-" would also be equal, so the first entry must hold something
    // else.
    EXPECT_NE(a.front(), "-");
}

}  // namespace
}  // namespace qz::engine::gameplay
