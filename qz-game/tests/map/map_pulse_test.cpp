// The map-place glow a level unit starts on a moby.
#include <gtest/gtest.h>

#include "qz-game/src/moby_update/services/map_pulse.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

// Fills the private block with 0xEE so that any written byte stands out, and gives the moby flags
// 0x143 and state 1 so that both changes can be seen.
test::MobyRunLevel map_pulse_level(size_t pvar_bytes) {
    test::MobyRunLevel l = test::MobyRunLevel::plain(1, 0);
    l.with_providers = false;
    l.table.records[1].pvars.assign(pvar_bytes, 0xEE);
    l.table.records[1].flags = 0x41 | 0x100 | 0x2;
    l.table.records[1].state = 1;
    return l;
}

// One level goes through the function, a twin through pulse4_init directly with the ranges it must
// pass. Equal blocks mean equal arguments and equal random draws, four of them. Flag bits 0x41 are
// cleared while 0x102 stays.
TEST(MapPulse, StartsThePulseAtOffset16WithTheMapRanges) {
    test::MobyRunLevel l = map_pulse_level(208);
    test::MobyRunLevel model = map_pulse_level(208);
    ServicesContext ctx = l.context(5);
    ServicesContext model_ctx = model.context(5);
    const uint32_t before = ctx.seed;
    moby_start_map_pulse(ctx, 1);
    const auto v = [](float x) { return Ps2Float::from_host(x); };
    pulse4_init(model_ctx, 1, 16, {v(-1.0f), v(-2.25f), v(1.25f), v(2.5f)}, {v(2.5f), v(3.0f), v(3.0f), v(2.5f)});
    EXPECT_EQ(l.table.records[1].pvars, model.table.records[1].pvars);
    EXPECT_EQ(test::lcg_steps(before, ctx.seed), 4u);
    EXPECT_EQ(l.table.records[1].state, 2);
    EXPECT_EQ(l.table.records[1].flags, 0x102);
    EXPECT_EQ(l.table.records[1].pvars[15], 0xEE) << "nothing before offset 16";
    EXPECT_EQ(l.table.records[1].pvars[80], 0xEE) << "nothing past the 64-byte record";
}

// 207 bytes would hold the record, which ends at byte 80, yet the block is refused: the limit is
// 208. The refusal must come before the random draws, so the seed is compared as well.
TEST(MapPulse, AShortPrivateBlockChangesNothing) {
    test::MobyRunLevel l = map_pulse_level(207);
    ServicesContext ctx = l.context(5);
    const uint32_t before = ctx.seed;
    moby_start_map_pulse(ctx, 1);
    EXPECT_EQ(ctx.seed, before);
    EXPECT_EQ(l.table.records[1].state, 1);
    EXPECT_EQ(l.table.records[1].flags, 0x143);
    EXPECT_EQ(l.table.records[1].pvars, std::vector<uint8_t>(207, 0xEE));
}

}  // namespace
}  // namespace qz::game
