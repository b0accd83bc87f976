// The overlay probe over a data folder: unreadable overlays set every flag,
// the start level's overlay is compared with the other levels' on the disc,
// and the slots are computed once, levels from 19 on sharing one.
#include "qz_build_paths.hpp"
#include "qz-engine/src/level/overlay_probe_flags.hpp"

#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-formats/tests/support/overlay_programs.hpp"
#include "qz-formats/tests/support/tools.hpp"
#include "qz-formats/tests/support/probe_overlays.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;
using formats::testing::overlay_program;

void put_overlay(const fs::path& dir, uint32_t level, const std::vector<uint8_t>& bytes) {
    const fs::path folder = dir / fmt::format("levels/{:02}", level);
    fs::create_directories(folder);
    formats::testing::write_file(folder / "overlay.bin", bytes);
}

// Every probe holds but flag 7's, whose level 5 is the moved build: its
// routines are not at the addresses the probe knows.
constexpr game::OverlayProbeFlags kProbed = {1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1};

TEST(OverlayProbeFlags, FromTheDataFolder) {
    const auto* ref = overlay_program("probe_ref", formats::testing::probe_layout(0));
    const auto* moved = overlay_program("probe_moved", formats::testing::probe_layout(0x40));
    ASSERT_NE(ref, nullptr);
    ASSERT_NE(moved, nullptr);
    const fs::path dir = formats::testing::fresh_dir(QZ_TEST_TMP, "overlay_probe_folder");
    for (const uint32_t level : {0u, 1u, 2u, 3u, 10u, 14u, 15u}) put_overlay(dir, level, ref->program.overlay);
    put_overlay(dir, 5, moved->program.overlay);
    put_overlay(dir, 6, {1, 2, 3});  // not an overlay

    EXPECT_EQ(overlay_probe_compute(dir, 5), kProbed);
    EXPECT_EQ(overlay_probe_compute(dir, 1), kProbed);
    // The start level's overlay missing or unreadable: every flag set.
    EXPECT_EQ(overlay_probe_compute(dir, 7), game::kOverlayProbeAllSet);
    EXPECT_EQ(overlay_probe_compute(dir, 6), game::kOverlayProbeAllSet);
    // Level 1's missing: the same.
    fs::remove(dir / "levels/01/overlay.bin");
    EXPECT_EQ(overlay_probe_compute(dir, 5), game::kOverlayProbeAllSet);
    // A compared level missing (level 2 for flag 3) fails only its own probe.
    put_overlay(dir, 1, ref->program.overlay);
    fs::remove(dir / "levels/02/overlay.bin");
    EXPECT_EQ(overlay_probe_compute(dir, 5), (game::OverlayProbeFlags{1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1}));
}

TEST(OverlayProbeFlags, SlotsAreComputedOnceAndShareFrom19) {
    OverlayProbeSlots slots;
    int runs = 0;
    const auto compute = [&](uint8_t mark) {
        return [&runs, mark] {
            ++runs;
            game::OverlayProbeFlags f{};
            f[0] = mark;
            return f;
        };
    };
    EXPECT_EQ(slots.get(19, compute(1))[0], 1);
    EXPECT_EQ(slots.get(25, compute(2))[0], 1);  // slot 19 again
    EXPECT_EQ(slots.get(3, compute(3))[0], 3);
    EXPECT_EQ(slots.get(3, compute(4))[0], 3);
    EXPECT_EQ(slots.get(18, compute(5))[0], 5);
    EXPECT_EQ(runs, 3);
}

}  // namespace
}  // namespace qz::engine
