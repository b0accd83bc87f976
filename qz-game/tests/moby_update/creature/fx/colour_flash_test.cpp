// The colour flash: a whole rise and fall tick by tick, channels of 0 kept,
// starts while rising and while falling.
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

constexpr uint64_t kAt = 40;

struct Flashing {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    ServicesContext ctx = level.context(1);
    Flashing() {
        level.table.records[1].colour = {100, 50, 200, 77};
        std::vector<uint8_t>& p = level.table.records[1].pvars;
        p[kAt + 7] = 200, p[kAt + 8] = 0, p[kAt + 9] = 100;  // green stays
        pvar_write_u16(level.table, 1, kAt + 12, 4);           // rise frames
        pvar_write_u16(level.table, 1, kAt + 14, 8);           // fall frames
    }
    std::array<uint8_t, 4> colour() const { return level.table.records[1].colour; }
    int16_t countdown() const { return int16_t(pvar_read_u16(level.table, 1, kAt)); }
    uint16_t phase() const { return pvar_read_u16(level.table, 1, kAt + 2); }
};

TEST(ColourFlash, RiseAndFall) {
    Flashing f;
    EXPECT_EQ(creature_flash_start(f.ctx, 1, kAt), 4);
    EXPECT_EQ(f.countdown(), 4);
    using C = std::array<uint8_t, 4>;
    const C ticks[] = {
        {125, 50, 175, 77}, {150, 50, 150, 77}, {175, 50, 125, 77},
        {200, 50, 100, 77},  // the turn: the flash colour itself
        {187, 50, 112, 77}, {175, 50, 125, 77}, {162, 50, 137, 77}, {150, 50, 150, 77},
        {137, 50, 162, 77}, {125, 50, 175, 77}, {112, 50, 187, 77},
        {100, 50, 200, 77},  // over: the saved colour back
        {100, 50, 200, 77},
    };
    for (size_t t = 0; t < std::size(ticks); ++t) {
        creature_flash_tick(f.ctx, 1, kAt);
        EXPECT_EQ(f.colour(), ticks[t]) << "tick " << t + 1;
    }
    EXPECT_EQ(f.countdown(), 0);
}

TEST(ColourFlash, StartsWhileRunning) {
    Flashing f;
    creature_flash_start(f.ctx, 1, kAt);
    creature_flash_tick(f.ctx, 1, kAt);
    EXPECT_EQ(creature_flash_start(f.ctx, 1, kAt), 0) << "rising: nothing changes";
    EXPECT_EQ(f.countdown(), 3);
    for (int t = 0; t < 5; ++t) creature_flash_tick(f.ctx, 1, kAt);  // into the fall: 6 of 8 left
    ASSERT_EQ(f.phase(), 1);
    ASSERT_EQ(f.countdown(), 6);
    f.level.table.records[1].colour = {1, 1, 1, 1};
    EXPECT_EQ(creature_flash_start(f.ctx, 1, kAt), 3) << "6/8 of the rise of 4";
    EXPECT_EQ(f.phase(), 0);
    EXPECT_EQ(f.level.table.records[1].pvars[kAt + 4], 100) << "the saved colour stays";
    // Late in the fall: at least one tick of rise.
    for (int t = 0; t < 3 + 8 - 1; ++t) creature_flash_tick(f.ctx, 1, kAt);
    ASSERT_EQ(f.phase(), 1);
    ASSERT_EQ(f.countdown(), 1);
    EXPECT_EQ(creature_flash_start(f.ctx, 1, kAt), 1);
}

TEST(ColourFlashDeathTest, ARecordPastTheBlockStops) {
    Flashing f;
    EXPECT_DEATH(creature_flash_start(f.ctx, 1, 120), "index out of bounds|out of");
}

}  // namespace
}  // namespace qz::game
