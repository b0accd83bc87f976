/*
 * Checks a debug call that deletes the mobys a probe moby links to, on one chosen tick. Each test
 * builds a small table with a probe in row 1, whose byte block carries three row numbers, then
 * calls scene_debug_kill_probe with a tick number. The outcome is read in two places: the returned
 * log text and the state and free_since of the rows. The call changes the table it is given, so
 * every scenario starts from a newly built one.
 */
#include "qz-engine/src/scene_render/scene_debug_kill.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::engine::scene_render {
namespace {

namespace ms = game::moby_state;

// Links sit at bytes 20, 24 and 28, low byte first, so a link of 2 is stored as 02 00 00 00 and -1
// as four FF bytes. Bytes that would fall past size are dropped: a size of 28 holds the first two
// links and nothing of the third.
std::vector<uint8_t> links_block(int32_t a, int32_t b, int32_t c, size_t size = 32) {
    // The bytes before the links are not theirs.
    std::vector<uint8_t> block(size, 0);
    for (size_t i = 0; i < 20 && i < size; ++i) block[i] = 0xAA;
    const int32_t links[] = {a, b, c};
    for (size_t k = 0; k < 3; ++k)
        for (size_t i = 0; i < 4 && 20 + 4 * k + i < size; ++i)
            block[20 + 4 * k + i] = static_cast<uint8_t>(static_cast<uint32_t>(links[k]) >> (8 * i));
    return block;
}

// Eight rows, the first four the level's: row 1 the probe (class 790), the
// others running mobys of class 10 + row.
game::Play probe_level(std::vector<uint8_t> block) {
    game::Play play;
    // Frame 31 pairs with a switch of 30, because the deletion happens when the frame is one above
    // the switch's tick.
    play.tick.frame = 31;
    play.tick.mobys.records.resize(8);
    // Rows 0 to 3 therefore end as kRemovedStatic when deleted, rows 4 to 7 as kRemoved.
    play.tick.mobys.first_dynamic = 4;
    for (uint64_t r = 0; r < 8; ++r) {
        play.tick.mobys[r].class_id = static_cast<uint16_t>(10 + r);
        play.tick.mobys[r].state = 1;
    }
    play.tick.mobys[1].class_id = kDebugKillClass;
    play.tick.mobys[1].pvars = std::move(block);
    return play;
}

TEST(SceneDebugKill, TheProbesLinkedMobysAreDeletedOnTheTickAfterTheSwitchs) {
    struct Case {
        const char* name;
        std::optional<uint64_t> tick;
        std::vector<uint8_t> block;
        std::vector<uint8_t> want_states;  // of rows 0..7
        std::string out;
    };
    const std::vector<uint8_t> running(8, 1);
    // The log lines follow the order of the links, not of the rows: links 7, 8, 3 report row 7
    // before row 3, and 8 is skipped without a line because the table ends at row 7.
    const Case cases[] = {
        {"a static and a dynamic row, one not a row", 30, links_block(2, 5, -1), {1, 1, ms::kRemovedStatic, 1, 1, ms::kRemoved, 1, 1},
         "scene: QZ_DEBUG_KILL: moby 2 (class 12) deleted before tick 30\n"
         "scene: QZ_DEBUG_KILL: moby 5 (class 15) deleted before tick 30\n"},
        {"the last row and one past the table", 30, links_block(7, 8, 3), {1, 1, 1, ms::kRemovedStatic, 1, 1, 1, ms::kRemoved},
         "scene: QZ_DEBUG_KILL: moby 7 (class 17) deleted before tick 30\n"
         "scene: QZ_DEBUG_KILL: moby 3 (class 13) deleted before tick 30\n"},
        {"a row named twice goes once", 30, links_block(6, 6, 0), {ms::kRemovedStatic, 1, 1, 1, 1, 1, ms::kRemoved, 1},
         "scene: QZ_DEBUG_KILL: moby 6 (class 16) deleted before tick 30\n"
         "scene: QZ_DEBUG_KILL: moby 0 (class 10) deleted before tick 30\n"},
        {"the frame before", 31, links_block(2, 5, 6), running, ""},
        {"the frame after", 29, links_block(2, 5, 6), running, ""},
        {"no switch", std::nullopt, links_block(2, 5, 6), running, ""},
        {"a block too short for the third link", 30, links_block(2, 5, 6, 28), {1, 1, ms::kRemovedStatic, 1, 1, ms::kRemoved, 1, 1},
         "scene: QZ_DEBUG_KILL: moby 2 (class 12) deleted before tick 30\n"
         "scene: QZ_DEBUG_KILL: moby 5 (class 15) deleted before tick 30\n"},
    };
    for (const Case& c : cases) {
        game::Play play = probe_level(c.block);
        EXPECT_EQ(scene_debug_kill_probe(play, c.tick), c.out) << c.name;
        for (uint64_t r = 0; r < 8; ++r) {
            EXPECT_EQ(play.tick.mobys[r].state, c.want_states[r]) << c.name << ": row " << r;
            if (play.tick.mobys[r].state >= ms::kRemovedStatic) {
                // A deleted row is stamped two frames ahead of the current one: 31 + 2 = 33.
                EXPECT_EQ(play.tick.mobys[r].free_since, 33u) << c.name << ": row " << r;
            }
        }
    }
}

TEST(SceneDebugKill, OnlyTheFirstRunningProbeIsRead) {
    game::Play play = probe_level(links_block(2, -1, -1));
    // A removed probe before it is passed over, a running one after it is not read.
    play.tick.mobys[0].class_id = kDebugKillClass;
    // Being removed is what disqualifies row 0, so its link to row 3 must stay unused although it
    // comes first in the table.
    play.tick.mobys[0].state = ms::kRemovedStatic;
    play.tick.mobys[0].pvars = links_block(3, -1, -1);
    play.tick.mobys[4].class_id = kDebugKillClass;
    play.tick.mobys[4].pvars = links_block(5, -1, -1);
    EXPECT_EQ(scene_debug_kill_probe(play, 30), "scene: QZ_DEBUG_KILL: moby 2 (class 12) deleted before tick 30\n");
    EXPECT_EQ(play.tick.mobys[3].state, 1);
    EXPECT_EQ(play.tick.mobys[5].state, 1);
    // A link to a moby already removed deletes nothing.
    game::Play removed = probe_level(links_block(3, -1, -1));
    removed.tick.mobys[3].state = ms::kRemovedStatic;
    EXPECT_EQ(scene_debug_kill_probe(removed, 30), "");
    // The stamp stays at 0, so a second deletion does not restart the row's free_since.
    EXPECT_EQ(removed.tick.mobys[3].free_since, 0u);
    // The tick of the largest number never comes (frame 0 is no tick after it).
    game::Play at_zero = probe_level(links_block(2, -1, -1));
    // Adding 1 to UINT64_MAX wraps to 0, so a plain tick + 1 == frame comparison would match here
    // and delete row 2.
    at_zero.tick.frame = 0;
    EXPECT_EQ(scene_debug_kill_probe(at_zero, UINT64_MAX), "");
}

}  // namespace
}  // namespace qz::engine::scene_render
