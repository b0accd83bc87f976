// The thruster flame tables: found in level 1's overlay as they are and in
// a moved build of the program through the code match, the two messages of
// a level without them, and the once-filled cells.
#include "qz-engine/src/thruster_render/flame_tables.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/overlay_programs.hpp"

namespace qz::engine {
namespace {

namespace ft = formats::testing;
using formats::Ps2Float;

// The tests check the returned pointer before reading through it. This program is put down as
// level 1, and its `loaded` form also serves directly as the reference of a search.
const ft::BuiltProgram* ftt_level_one() {
    return ft::overlay_program("flame_tables_1", ft::flame_tables_level_one_layout());
}
// Both arguments go into the program's name, so layouts that differ never share one: `true` with
// 0x0FF000 gives "flame_tables_moved_true_ff000". With `tables` false the search is expected to
// find nothing.
const ft::BuiltProgram* ftt_moved(bool tables, uint32_t pairs_address = 0) {
    return ft::overlay_program(fmt::format("flame_tables_moved_{}_{:x}", tables, pairs_address),
                               ft::flame_tables_moved_layout(tables, pairs_address));
}

Ps2Float ftt_f(float v) { return Ps2Float::from_host(v); }

// The fixture's tables written out (see flame_table_words).
FlameTables ftt_expected() {
    FlameTables t;
    // Each value depends on its index, so a wrong stride or a swapped lane shows up. Entry 2 is
    // position (2, 2.25, -2) and uv (2/256, -0.25). These fractions are exact in binary, which
    // lets the tests compare without a tolerance.
    for (uint32_t i = 0; i < kFlameTablePoints; ++i) {
        const float f = static_cast<float>(i);
        t.positions.push_back({ftt_f(f), ftt_f(f + 0.25f), ftt_f(-f)});
        t.uvs.push_back({ftt_f(f / 256.0f), ftt_f(-f / 8.0f)});
        // The shift binds tighter than the or, so entry 195 (0xC3) is 0x8000C3C3.
        t.colours.push_back(0x80000000u | i << 8 | i);
    }
    // Counting from r + 1 keeps every row clear of zero: row 0 of block A is (1, 10, 100), row 3
    // is (4, 40, 400). Block B is the negative of A, so reading one block for the other fails the
    // comparison. The pair words are nonzero too, which sets them apart from the zeros of an
    // unreadable pair.
    for (uint32_t r = 0; r < 4; ++r) {
        const float f = static_cast<float>(r + 1);
        t.transform_a[r] = {ftt_f(f), ftt_f(10.0f * f), ftt_f(100.0f * f)};
        t.transform_b[r] = {ftt_f(-f), ftt_f(-10.0f * f), ftt_f(-100.0f * f)};
        t.word_pairs[r] = {0x1000u + r, 0x2000u + r};
    }
    return t;
}

// A data folder whose levels hold the given programs as their overlays.
struct FlameFolder : ::testing::Test {
    // Named after the running test, so tests of this fixture do not meet each other's overlays.
    std::filesystem::path root = test_support::fresh_dir(
        std::string("flame-tables-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());

    // Level 7 goes to levels/07/overlay.bin. The stream is a temporary that closes at the end of
    // its statement, so the file is complete before the initialiser opens it.
    void put(uint32_t level, const ft::BuiltProgram& program) {
        const auto dir = root / "levels" / fmt::format("{:02}", level);
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "overlay.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(program.program.overlay.data()),
                   std::streamsize(program.program.overlay.size()));
    }
    // The initialiser on a fresh cell: the cell and what it printed.
    std::string fill(FlameTableCell& cell, uint32_t level) {
        ::testing::internal::CaptureStderr();
        // Must run between the capture calls: an empty result then means the initialiser printed
        // nothing.
        thruster_flame_tables(cell, root, level);
        return ::testing::internal::GetCapturedStderr();
    }
};

TEST_F(FlameFolder, LevelsWithAndWithoutTheirTables) {
    const auto* one = ftt_level_one();
    const auto* moved = ftt_moved(true);
    const auto* without = ftt_moved(false);
    ASSERT_TRUE(one && moved && without);
    // Level 1's overlay is the reference for every other level's search, so it has to be present
    // even for the cases about levels 7, 12 and 15.
    put(1, *one);
    put(7, *moved);
    put(12, *without);
    put(15, *without);
    const std::string missing = "thruster flames: no level overlay: the flames draw only their particles\n";
    struct Case {
        uint32_t level;
        bool found;
        std::string printed;
    };
    const Case cases[] = {
        {1, true, ""},    // level 1 itself: the match is an identity
        {7, true, ""},    // the moved copy, found through the code match
        {12, false, "thruster flames: the callback's tables were not found on level 12\n"},
        {15, false, "thruster flames: the callback's tables were not found on level 15\n"},
        {3, false, missing},  // no overlay file
    };
    const FlameTables want = ftt_expected();
    for (const Case& c : cases) {
        FlameTableCell cell;
        EXPECT_EQ(fill(cell, c.level), c.printed) << c.level;
        ASSERT_EQ(cell.tables.has_value(), c.found) << c.level;
        if (!c.found) {
            // A failed search leaves the scroll list empty as well, so the two members of the cell
            // are filled together or not at all.
            EXPECT_TRUE(cell.scroll_uvs.empty()) << c.level;
            continue;
        }
        EXPECT_TRUE(*cell.tables == want) << c.level;
        ASSERT_EQ(cell.scroll_uvs.size(), kFlameTablePoints);
        // The scrolling copy starts as the table's own uvs turned into host floats, with no step
        // applied yet.
        for (size_t i = 0; i < kFlameTablePoints; ++i) {
            ASSERT_EQ(cell.scroll_uvs[i][0], want.uvs[i][0].to_host()) << i;
            ASSERT_EQ(cell.scroll_uvs[i][1], want.uvs[i][1].to_host()) << i;
        }
    }
}

// Levels 12 and 15 have two digits anyway; only a level below 10 shows the zero padding in the
// message.
TEST_F(FlameFolder, ALevelSevenWithoutTablesIsNamedWithTwoDigits) {
    const auto* one = ftt_level_one();
    const auto* without = ftt_moved(false);
    ASSERT_TRUE(one && without);
    put(1, *one);
    put(7, *without);
    FlameTableCell cell;
    EXPECT_EQ(fill(cell, 7), "thruster flames: the callback's tables were not found on level 07\n");
    EXPECT_FALSE(cell.tables);
}

// Level 7's own overlay is there and holds the tables, yet the message is the one for a missing
// overlay, not the one for a search that failed.
TEST_F(FlameFolder, WithoutLevelOnesOverlayNothingIsSearched) {
    const auto* moved = ftt_moved(true);
    ASSERT_TRUE(moved);
    put(7, *moved);
    FlameTableCell cell;
    EXPECT_EQ(fill(cell, 7), "thruster flames: no level overlay: the flames draw only their particles\n");
    EXPECT_FALSE(cell.tables);
}

TEST_F(FlameFolder, WordPairsOutsideEverySectionReadAsZeros) {
    const auto* one = ftt_level_one();
    const auto* outside = ftt_moved(true, 0x0FF000);
    ASSERT_TRUE(one && outside);
    put(1, *one);
    put(9, *outside);
    FlameTableCell cell;
    // Unreadable pairs are not a failure: nothing is printed and the other tables are kept.
    EXPECT_EQ(fill(cell, 9), "");
    ASSERT_TRUE(cell.tables);
    FlameTables want = ftt_expected();
    want.word_pairs = {};
    EXPECT_TRUE(*cell.tables == want);
}

// The search itself over level 1's overlay with parts of its flame data cut
// off: the first table the cut reaches decides.
TEST(FindFlameTables, ACutTableFailsExceptTheWordPairs) {
    const auto* one = ftt_level_one();
    ASSERT_TRUE(one);
    struct Case {
        const char* what;
        uint32_t cut, resume;  // the bytes from `cut` to `resume` taken out
        bool found;
    };
    // The cuts follow from the strides. Positions take 16 bytes each, of which 12 are read:
    // 0x1D98F0 + 195 * 16 + 8 = 0x1DA528 is the last z. The uvs follow at 0x1DA530, 8 bytes each,
    // and the colours at 0x1DAB50, 4 bytes each. Rows of blocks A and B are again 16 bytes with an
    // unread fourth word.
    const Case cases[] = {
        {"nothing cut", 0x1DAF00, 0x1DAF00, true},
        {"the last pair's second word", 0x1DAEFC, 0x1DAF00, true},
        {"the pairs", 0x1DAEE0, 0x1DAF00, true},
        {"block B's last row", 0x1DAED8, 0x1DAEE0, false},
        {"block A's last row", 0x1DAE98, 0x1DAEA0, false},
        {"the last colour", 0x1DAE5C, 0x1DAE60, false},
        {"the last uv's v", 0x1DAB4C, 0x1DAB50, false},
        {"the first position's x", 0x1D98F0, 0x1D98F4, false},
        {"the last position's z", 0x1DA528, 0x1DA52C, false},
        {"the last position's unread fourth word", 0x1DA52C, 0x1DA530, true},
        {"a fourth word of block A", 0x1DAE6C, 0x1DAE70, true},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so cuts do not add up and the reference stays whole.
        formats::LoadedOverlay level = one->loaded;
        for (formats::OverlaySection& s : level.overlay.sections)
            if (s.address <= kFlamePositionsAddress && kFlamePositionsAddress < s.address + s.data.size()) {
                // The section up to the cut, the rest from `resume` as a
                // section of its own.
                formats::OverlaySection rest = s;
                // The rest loses its front bytes, so its address moves up by as many; every
                // surviving byte keeps the address it had, and only the range from `cut` to
                // `resume` belongs to no section.
                rest.address = c.resume;
                rest.data.erase(rest.data.begin(), rest.data.begin() + (c.resume - s.address));
                s.data.resize(c.cut - s.address);
                level.overlay.sections.push_back(std::move(rest));
                // The push may move the sections in memory, which leaves `s` and the loop's
                // iterators invalid, so the loop has to end here.
                break;
            }
        // Level 1's overlay as the reference, its cut copy as the level's.
        const auto t = find_flame_tables(one->loaded, level);
        ASSERT_EQ(t.has_value(), c.found) << c.what;
        if (!t) continue;
        FlameTables want = ftt_expected();
        // Pair words fall back to zero one at a time: 0x1DAEE0 + 3 * 8 + 4 = 0x1DAEFC is the
        // second word of pair 3, and the seven before it are still read.
        if (c.cut == 0x1DAEE0) want.word_pairs = {};
        if (c.cut == 0x1DAEFC) want.word_pairs[3][1] = 0;
        EXPECT_TRUE(*t == want) << c.what;
    }
}

TEST(OverlayWordAt, SkipsHiddenSectionsAndNeedsAllFourBytes) {
    formats::LevelOverlay o;
    // It comes first and covers the same addresses, so if it were not skipped the read at 0x1000
    // would give 0x04030201.
    o.sections.push_back({{1, 2, 3, 4, 5, 6, 7, 8}, 0x1000, 8, 0});  // kind word 8: skipped
    o.sections.push_back({{0x11, 0x12, 0x13, 0x14, 0x15, 0x16}, 0x1000, 1, 0});
    // Bytes are joined lowest first, and the next read shows that the address need not be a
    // multiple of four.
    EXPECT_EQ(overlay_word_at(o, 0x1000), 0x14131211u);
    EXPECT_EQ(overlay_word_at(o, 0x1002), 0x16151413u);
    EXPECT_FALSE(overlay_word_at(o, 0x1003));  // the sixth byte is the section's last
    EXPECT_FALSE(overlay_word_at(o, 0x1004));
}

TEST(FlameTableCells, TwentyCellsTheLastSharedFromNineteenUp) {
    struct Case {
        uint32_t level;
        size_t cell;
    };
    // From 19 up the index stays at 19; the largest 32-bit level checks that nothing wraps round.
    const Case cases[] = {{0, 0}, {7, 7}, {18, 18}, {19, 19}, {25, 19}, {0xFFFFFFFFu, 19}};
    for (const Case& c : cases) EXPECT_EQ(flame_table_cell_index(c.level), c.cell) << c.level;

    FlameTableCells cells;
    std::vector<uint32_t> runs;
    const auto init = [&](uint32_t level) {
        // `level` is captured by value because the returned lambda outlives this call's parameter.
        // Each run logs its level and leaves it in the cell, showing whose initialiser filled it.
        return [&runs, level](FlameTableCell& cell) {
            runs.push_back(level);
            cell.scroll_uvs.assign(1, {static_cast<float>(level), 0.0f});
        };
    };
    // Level 25 first: its initialiser decides cell 19 for level 19 too.
    FlameTableCell& a = cells.cell(25, init(25));
    FlameTableCell& b = cells.cell(19, init(19));
    FlameTableCell& c = cells.cell(25, init(25));
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(&a, &c);
    EXPECT_EQ(runs, (std::vector<uint32_t>{25}));
    EXPECT_EQ(a.scroll_uvs[0][0], 25.0f);
    FlameTableCell& d = cells.cell(18, init(18));
    EXPECT_NE(&d, &a);
    EXPECT_EQ(runs, (std::vector<uint32_t>{25, 18}));
}

TEST(FlameTableCells, ConcurrentFirstUsersRunOneInitialiser) {
    FlameTableCells cells;
    std::atomic<int> runs{0};
    std::vector<std::thread> users;
    // Sized before the threads start, so each one writes only its own element and needs no lock.
    std::vector<FlameTableCell*> seen(8, nullptr);
    for (size_t i = 0; i < seen.size(); ++i)
        users.emplace_back([&, i] {
            seen[i] = &cells.cell(4, [&](FlameTableCell& cell) {
                ++runs;
                // Holds the first initialiser open while other threads arrive. A caller let
                // through early would find fewer than three uvs and record null.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                cell.scroll_uvs.assign(3, {1.0f, 2.0f});
            });
            // Every user sees the first one's content.
            if (seen[i]->scroll_uvs.size() != 3) seen[i] = nullptr;
        });
    for (auto& t : users) t.join();
    EXPECT_EQ(runs.load(), 1);
    // Every entry equals the first and the first is not null, so all eight users got the same
    // filled cell.
    for (FlameTableCell* s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_NE(seen[0], nullptr);
}

TEST_F(FlameFolder, AMissingOverlayIsReportedOncePerCell) {
    FlameTableCells cells;
    std::string printed;
    // A fill that finds no overlay still counts as the cell's one run, so passes two and three add
    // nothing to `printed`.
    for (int k = 0; k < 3; ++k) {
        ::testing::internal::CaptureStderr();
        cells.cell(3, [&](FlameTableCell& cell) { thruster_flame_tables(cell, root, 3); });
        printed += ::testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(printed, "thruster flames: no level overlay: the flames draw only their particles\n");
    // The cell has had its run, so the empty initialiser is not called and only serves to fetch
    // the cell.
    EXPECT_FALSE(cells.cell(3, [](FlameTableCell&) {}).tables);
}

}  // namespace
}  // namespace qz::engine
