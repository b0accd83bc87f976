// Occlusion in the engine: the level's load step, the start mode and the
// QZ_OCCL rule, the level-start line, the per-frame mask choice with the
// game's octant hint, and the trace line.
#include "qz_build_paths.hpp"
#include "qz-engine/src/world/occlusion.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "platform/src/camera.hpp"
#include "qz-formats/tests/support/byte_writer.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/view/play_view.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using formats::OcclusionMode;
namespace fs = std::filesystem;

// Writes the spec as level 1 of a first-game folder and loads that same level back. The name
// becomes the folder under the test directory, so two tests that pass the same name would write to
// the same place.
Res<LevelData> load_synthetic(const std::string& name, const test_support::SyntheticLevelSpec& spec) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / name;
    test_support::write_first_game_folder(root, {{1, spec}});
    return load_level_now(root, 1);
}

TEST(OcclusionLoad, TheGridTheWordsAndTheMode) {
    auto level = load_synthetic("occlusion-load", {});
    ASSERT_TRUE(level.ok()) << level.error().debug();
    // A mapping word holds the mask byte in its high half and a one-bit value in its low half.
    // Fragment 1 owns bit 17: 17 / 8 = 2 and 1 << (17 % 8) = 2, which gives 0x0202.
    const OcclusionLevel& o = level->occlusion;
    // Fragment i owns mask bit 16 + i: byte 2, bit i.
    EXPECT_EQ(o.tfrag_words, (std::vector<uint16_t>{0x0201, 0x0202, 0x0204}));
    EXPECT_TRUE(o.tie_words.empty());
    EXPECT_TRUE(o.moby_words.empty());
    EXPECT_EQ(o.cells(), 2u);
    EXPECT_EQ(o.masks(), 2u);
    ASSERT_TRUE(o.grid && o.grid->octants);
    EXPECT_EQ(o.octant_override, 0u);
    EXPECT_FALSE(o.tfrags_out_of_date);
    EXPECT_EQ(o.mode, OcclusionMode::Active);

    // Without the block there is no grid, yet the words keep one entry per tfrag. The unmapped
    // word 0x7f80 names byte 127, bit 7, which is the last of the mask's 1024 bits.
    test_support::SyntheticLevelSpec none;
    none.occlusion = false;
    auto bare = load_synthetic("occlusion-none", none);
    ASSERT_TRUE(bare.ok()) << bare.error().debug();
    EXPECT_FALSE(bare->occlusion.grid.has_value());
    EXPECT_EQ(bare->occlusion.tfrag_words, (std::vector<uint16_t>(3, 0x7f80))) << "one word per tfrag, unmapped";
    EXPECT_EQ(bare->occlusion.mode, OcclusionMode::Off);

    test_support::SyntheticLevelSpec damaged;
    damaged.damaged_occlusion = true;
    auto failed = load_synthetic("occlusion-damaged", damaged);
    ASSERT_FALSE(failed.ok());
    const auto chain = failed.error().chain();
    // The range below starts at end() - 3, so a shorter chain has to stop the test here. The chain
    // runs from the outer step to the reader's own message.
    ASSERT_GE(chain.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(chain.end() - 3, chain.end()),
              (std::vector<std::string>{"loading occlusion", "levels/01/core_data.bin", "occlusion: bad mask offset"}));
}

// The second game keeps the mappings in its named gameplay section
// "occlusion_mappings" (header word 36, not the first game's 35).
TEST(OcclusionLoad, TheSecondGamesNamedSection) {
    // Byte offset 144 in the gameplay data, where the section's offset is stored as a 32-bit
    // little-endian value.
    constexpr size_t kWord = 4 * 36;
    // Fragment i owns mask bit 8 * 5 + i (byte 5); `count` tfrag records are
    // claimed, `pairs` written.
    auto with_section = [&](uint32_t count, size_t pairs) {
        // The lambda copies count and pairs, because it runs after with_section has returned and
        // references to them would dangle.
        return [=](std::vector<uint8_t>& g) {
            // Rounds the size up to a multiple of 16, for example 0x105 to 0x110. This must come
            // before the header word is written, since the padded size is the offset at which the
            // section is appended.
            g.resize((g.size() + 15) & ~size_t{15});
            qz::formats::test::put_u32_le(g, kWord, uint32_t(g.size()));
            // A 16-byte section head: the claimed count in the first word, zeros in the other
            // three.
            std::vector<uint8_t> s(16);
            qz::formats::test::put_u32_le(s, 0, count);
            // With count 3 and pairs 2 the section ends after 16 + 2 * 8 = 32 bytes, while three
            // records would need 40. It is the last thing in the gameplay data, so the reader runs
            // out of bytes.
            for (size_t i = 0; i < pairs; ++i) {
                std::vector<uint8_t> r(8);
                // The first word of a record is the mask bit: 40 + 2 = 42 lies in byte 5, bit 2,
                // so fragment 2 is expected to get 0x0504.
                qz::formats::test::put_u32_le(r, 0, uint32_t(40 + i));
                qz::formats::test::put_u32_le(r, 4, uint32_t(i + 1));
                s.insert(s.end(), r.begin(), r.end());
            }
            g.insert(g.end(), s.begin(), s.end());
        };
    };
    struct Case {
        const char* name;
        // Changes the gameplay bytes before the folder is written; the case without a mapping
        // section leaves it empty.
        std::function<void(std::vector<uint8_t>&)> edit;
        // Left empty in the failing case, which leaves the loop before words and mode are
        // compared.
        std::vector<uint16_t> words;
        OcclusionMode mode;
        const char* error;  // the reader's message under "loading occlusion", or none
    };
    const std::vector<Case> cases = {
        {"kep2-occl-mapped", with_section(3, 3), {0x0501, 0x0502, 0x0504}, OcclusionMode::Active, nullptr},
        {"kep2-occl-none", {}, {0x7f80, 0x7f80, 0x7f80}, OcclusionMode::Off, nullptr},
        {"kep2-occl-short", with_section(3, 2), {}, OcclusionMode::Off, "tfrag mappings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / c.name;
        test_support::write_second_game_folder(root, 0, {}, c.edit);
        ::testing::internal::CaptureStdout();
        // What the load prints goes to the capture and is dropped; this test looks at the result
        // alone.
        auto level = load_level_now(root, 0);
        ::testing::internal::GetCapturedStdout();
        if (c.error) {
            ASSERT_FALSE(level.ok());
            const auto chain = level.error().chain();
            // The indices below subtract from an unsigned size, so a chain of fewer than three
            // entries would wrap around.
            ASSERT_GE(chain.size(), 3u);
            EXPECT_EQ(chain[chain.size() - 3], "loading occlusion");
            EXPECT_EQ(chain[chain.size() - 2], "G/LEVEL0.WAD, its gameplay part");
            // Matches a part of the reader's message, so the words around it may change without
            // breaking the test.
            EXPECT_NE(chain.back().find(c.error), std::string::npos) << chain.back();
            // A failed load holds no level, so the checks on its value must be skipped.
            continue;
        }
        ASSERT_TRUE(level.ok()) << level.error().debug();
        EXPECT_EQ(level->occlusion.tfrag_words, c.words);
        EXPECT_EQ(level->occlusion.mode, c.mode);
        // This also holds for the case without mappings, so a level can have a grid and still
        // start in mode Off when no tfrag is mapped.
        EXPECT_EQ(level->occlusion.cells(), 2u) << "the core's grid is read as in the first game";
    }
}

// The value is compared whole, without trimming: "1 " and " 0" change nothing, and neither do
// "00", "2" or the empty string. "1" leaves the mode as it is and raises the frozen flag, and does
// so only if the level is Active; a level that is Off stays Off.
TEST(OcclusionStartTest, QzOcclActsOnlyAsExactlyOneCharacter) {
    using M = OcclusionMode;
    struct Case {
        M level;
        std::optional<std::string> value;
        M mode;
        bool frozen;
    };
    for (const Case& c : std::vector<Case>{{M::Active, std::nullopt, M::Active, false},
                                           {M::Active, "0", M::Off, false},
                                           {M::Off, "0", M::Off, false},
                                           {M::Active, "1", M::Active, true},
                                           {M::Off, "1", M::Off, false},
                                           {M::Active, "00", M::Active, false},
                                           {M::Active, "1 ", M::Active, false},
                                           {M::Active, " 0", M::Active, false},
                                           {M::Active, "2", M::Active, false},
                                           {M::Active, "", M::Active, false}}) {
        const OcclusionStart s = occlusion_start(c.level, c.value);
        // The quotes in the message make the blanks in values such as "1 " visible.
        EXPECT_EQ(s.mode, c.mode) << (c.value ? "\"" + *c.value + "\"" : "(unset)");
        EXPECT_EQ(s.frozen, c.frozen) << (c.value ? "\"" + *c.value + "\"" : "(unset)");
    }
}

TEST(OcclusionLine, WhatTheLevelStartSays) {
    OcclusionLevel none;
    EXPECT_EQ(occlusion_line(none, {OcclusionMode::Off, false}), "occlusion: none in this level; everything visible");
    OcclusionLevel o;
    o.grid = formats::OcclusionData{};
    o.grid->cells.resize(5);
    o.grid->masks.resize(2);
    // Words equal to 0x7f80 count as unmapped, so the tfrags give 0/4 and the ties, with one real
    // word, 1/2.
    o.tfrag_words = {0x7f80, 0x7f80, 0x7f80, 0x7f80};
    o.tie_words = {0x0001, 0x7f80};
    o.moby_words = {0x0102};
    EXPECT_EQ(occlusion_line(o, {OcclusionMode::Active, false}),
              "occlusion: 5 cells, 2 masks; mapped tfrags 0/4, ties 1/2, mobys 1/1; mode Active");
    // Each of these three flags adds its own piece of text to the line, and the frozen flag passed
    // below adds the note in brackets after the mode.
    o.octant_override = 3;
    o.ties_positional = true;
    o.tfrags_out_of_date = true;
    EXPECT_EQ(occlusion_line(o, {OcclusionMode::Active, true}),
              "occlusion: 5 cells, 2 masks, octant override; mapped tfrags 0/4, ties 1/2 (positional), mobys 1/1; "
              "tfrag mappings out of date; mode Active (QZ_OCCL=1: frozen after the first frame)");
    // The mode Frozen is printed as "Freeze". The flags set above still lengthen the line, so its
    // end is compared.
    EXPECT_TRUE(occlusion_line(o, {OcclusionMode::Frozen, false}).ends_with("; mode Freeze"));
}

TEST(OcclusionTrace, TheStateOfTheMaskInWords) {
    OcclusionFrame f = occlusion_frame_new(OcclusionMode::Active, false, true);
    f.camera = {10.25f, -3.0f, 5.96f};
    // Cell indices can be negative: a y of -3 lies in cell -1, as the division rounds down and not
    // toward zero.
    f.cell = {2, -1, 1};
    f.tfrags = {1, 2, 3};
    // A new frame starts with its whole mask set; clearing four bits of byte 0 leaves 1024 - 4.
    f.mask[0] = 0x0f;  // 1020 bits set
    struct Case {
        OcclusionMode mode;
        std::optional<uint16_t> cell_mask;
        uint16_t status;
        const char* want;
    };
    // The mode comes first: Off and Frozen win even with a cell mask present. An Active frame then
    // names its cell mask, and the status decides the text only when there is none.
    for (const Case& c : std::vector<Case>{{OcclusionMode::Off, 4, 1, "off"},
                                           {OcclusionMode::Frozen, 4, 1, "frozen"},
                                           {OcclusionMode::Active, 4, 1, "mask 4"},
                                           {OcclusionMode::Active, std::nullopt, 2, "outside grid, neighbour union"},
                                           {OcclusionMode::Active, std::nullopt, 1, "outside grid, previous mask 7"},
                                           {OcclusionMode::Active, std::nullopt, 0, "outside grid, all visible"}}) {
        f.mode = c.mode;
        f.cell_mask = c.cell_mask;
        f.selection.status = c.status;
        // Set for all the cases, but it appears only in the text for status 1.
        f.selection.last_index = 7;
        EXPECT_EQ(occlusion_trace_line(f),
                  std::string("occl: cam (10.2, -3.0, 6.0) cell (2, -1, 1) ") + c.want +
                      ", 1020 bits | tfrags 1 occluded / 2 culled / 3 drawn | ties 0 occluded / 0 culled / 0 drawn | "
                      "mobys 0 occluded / 0 culled / 0 drawn");
    }
}

// The frame system on the synthetic level's grid, a camera at a game position.
struct FrameWorld {
    World w;
    Entity camera;
    // Takes the level by value, so one loaded level can start several worlds, each with its own
    // copy.
    explicit FrameWorld(LevelData level, OcclusionMode mode = OcclusionMode::Active, bool frozen = false) {
        w.insert_resource(std::move(level));
        w.insert_resource(occlusion_frame_new(mode, frozen, false));
        camera = w.spawn();
        w.insert(camera, Camera{});
        w.insert(camera, Camera3d{});
        w.insert(camera, Transform{});
    }
    // Moves the camera, runs the system once and returns a reference to the live resource. A later
    // call can change what an earlier reference shows, so check one frame before asking for the
    // next.
    const OcclusionFrame& at(float x, float y, float z) {
        w.get_mut<Transform>(camera)->translation = {x, z, -y};  // game to render axes
        occlusion_frame_system(w);
        return w.res<OcclusionFrame>();
    }
};

TEST(OcclusionFrameSystem, TheCellsMaskTheOctantHintAndTheFreeze) {
    auto level = load_synthetic("occlusion-frames", {});
    ASSERT_TRUE(level.ok()) << level.error().debug();
    FrameWorld f(*level);
    const auto& frame = f.at(10, 34.75f, 5.75f);
    // The expected cells agree with 4 units per cell, rounded down: 10 / 4 gives 2, 34.75 / 4
    // gives 8 and 5.75 / 4 gives 1.
    EXPECT_EQ(frame.cell, (formats::OcclusionCellIndex{2, 8, 1}));
    EXPECT_EQ(frame.cell_mask, std::optional<uint16_t>(0));
    EXPECT_FALSE(occluded(frame.mask, 0x0202));
    EXPECT_EQ(frame.camera, (std::array<float, 3>{10, 34.75f, 5.75f}));
    EXPECT_TRUE(occluded(f.at(10, 20, 20).mask, 0x0202)) << "cell (2, 5, 5) hides fragment 1";
    // Fragment 0 stays visible under the same mask, so the cell hides one fragment and not the
    // whole byte.
    EXPECT_FALSE(occluded(f.at(10, 20, 20).mask, 0x0201));
    // Outside the grid with no neighbour: the last cell's mask stays.
    const auto& outside = f.at(100, 100, 100);
    EXPECT_FALSE(outside.cell_mask.has_value());
    EXPECT_TRUE(occluded(outside.mask, 0x0202));
    // Status 1 means the previous mask was kept, here the one from the frame at (10, 20, 20).
    EXPECT_EQ(outside.selection.status, 1);
    // The game's hint for this tick: all visible.
    f.w.insert_resource(PlayFrameView{10, {}, 1, 9, 1});
    EXPECT_FALSE(occluded(f.at(100, 100, 100).mask, 0x0202));
    f.w.insert_resource(PlayFrameView{10, {}, 1, 8, 1});  // set for an earlier tick: no hint
    // Fragment 1 is hidden again, so the all-visible frame before it did not replace the
    // remembered cell mask.
    EXPECT_TRUE(occluded(f.at(100, 100, 100).mask, 0x0202));

    // QZ_OCCL=1: the first frame's mask for the rest of the level.
    FrameWorld frozen(*level, OcclusionMode::Active, true);
    EXPECT_TRUE(occluded(frozen.at(10, 20, 20).mask, 0x0202));
    // The world starts as Active with the frozen flag; the first frame picks its mask normally and
    // then switches the mode.
    EXPECT_EQ(frozen.w.res<OcclusionFrame>().mode, OcclusionMode::Frozen);
    // This position's own cell shows fragment 1, as checked above, so a hidden result proves that
    // the first mask is still in use.
    EXPECT_TRUE(occluded(frozen.at(10, 34.75f, 5.75f).mask, 0x0202));
    // Off: every bit set, wherever the camera is; bit 15 still hides.
    FrameWorld off(*level, OcclusionMode::Off);
    EXPECT_FALSE(occluded(off.at(10, 20, 20).mask, 0x0202));
    // The word is 0x0202 with bit 15 added, so the different result comes from that bit alone.
    EXPECT_TRUE(occluded(off.at(10, 20, 20).mask, 0x8202));
}

}  // namespace
}  // namespace qz::engine
