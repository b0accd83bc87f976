// The escape's countdown hook: the frames left shown at (250, 375) in the
// red pulse over grey, only for a controller block longer than 195 bytes,
// and the hook reached through the level's frame-hook dispatch.
#include "qz-game/src/moby_update/classes/units/ririz/escape.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/pads.hpp"
#include "qz-game/tests/support/bot_room.hpp"

namespace qz::game {
namespace {

constexpr uint64_t kEscapeRow = 1;

// Holds just enough of a controller for the countdown hook: a class, a state and a block whose
// length the test chooses. The default of 196 bytes is the shortest the hook accepts.
struct EscapeRoom : test::BotRoom {
    explicit EscapeRoom(size_t block = 196, uint32_t frames = 10800) : BotRoom(2) {
        moby(kEscapeRow).class_id = 1108;
        moby(kEscapeRow).state = 4;
        moby(kEscapeRow).pvars.assign(block, 0);
        // Short blocks have no room for the word, so it is written only when all four of its bytes
        // fit.
        if (block >= escape_pvar::kFramesLeft + 4) set_u32(kEscapeRow, escape_pvar::kFramesLeft, frames);
    }
    // Reads the seven characters at the start of the newest record, as in "03:00:0"; the bytes
    // after them are covered by comparing whole records.
    std::string shown() {
        const std::vector<uint8_t>& r = game().countdown_texts.back();
        return std::string(r.begin(), r.begin() + 7);
    }
};

TEST(EscapeCountdownHook, ShowsTheFramesLeftInRedOverGrey) {
    struct Case {
        uint32_t frames;
        uint64_t frame;
        const char* shown;
    };
    // Sixty frames make a second and the last digit is tenths, cut and not rounded: 10799 / 60 is
    // 179.98, shown as 02:59:9. The frame numbers vary the phase of the pulse.
    const Case cases[] = {{10800, 0, "03:00:0"}, {10799, 15, "02:59:9"}, {61, 40, "00:01:0"}, {0, 59, "00:00:0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        EscapeRoom r(196, c.frames);
        // A twin room takes the direct call on the same frame, so the pulse gives both the same
        // colours.
        EscapeRoom want(196, c.frames);
        r.ctx.frame = want.ctx.frame = c.frame;
        escape_countdown_hook(r.ctx, kEscapeRow);
        push_countdown_text(want.ctx, int32_t(c.frames), 250, 375, 0x804040ff'80c0c0c0ull);
        ASSERT_EQ(r.game().countdown_texts.size(), 1u);
        EXPECT_EQ(r.shown(), c.shown);
        EXPECT_EQ(r.game().countdown_texts, want.game().countdown_texts) << "the place and the colour pair";
        EXPECT_EQ(r.ctx.seed, want.ctx.seed);
    }
}

TEST(EscapeCountdownHook, NothingForAShortBlock) {
    // 195 is one byte under the least length, so it pins the edge of the guard.
    for (const size_t block : {size_t{0}, size_t{184}, size_t{195}}) {
        SCOPED_TRACE(block);
        EscapeRoom r(block);
        const uint32_t seed = r.ctx.seed;
        escape_countdown_hook(r.ctx, kEscapeRow);
        EXPECT_TRUE(r.game().countdown_texts.empty());
        EXPECT_EQ(r.ctx.seed, seed);
    }
}

TEST(EscapeCountdownHook, TheLevelsFrameHookRunsIt) {
    EscapeRoom r;
    LevelUnitHooks hooks;
    // 561 is the record the running countdown queues for its frame hook, so this joins the queued
    // number to the text drawn.
    unit_frame_hooks_with(hooks, r.ctx, 561, kEscapeRow);
    ASSERT_EQ(r.game().countdown_texts.size(), 1u);
    EXPECT_EQ(r.shown(), "03:00:0");
}

}  // namespace
}  // namespace qz::game
