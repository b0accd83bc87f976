// The moby command drain: the ride's commands post their game events, a
// kind 255 ends the list, and the list is emptied.
#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/command_drain.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

MobyCommand drain_named_command(std::string text) {
    MobyCommand c{11};
    c.text = std::move(text);
    return c;
}

TEST(MobyCommandDrain, TheRideCommandsPostTheirEvents) {
    GameState game;
    game.moby_commands = {MobyCommand{9}, MobyCommand{10, 1}, MobyCommand{10, 0}, drain_named_command("0x264298"),
                          drain_named_command("update_resource_counter"), drain_named_command("elsewhere"), drain_named_command("elsewhere"), MobyCommand{3, 1}};
    moby_command_drain(game);
    EXPECT_TRUE(game.moby_commands.empty());
    const std::deque<EventLogEntry>& e = game.event_log.entries;
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].payload[0], 12u);
    EXPECT_EQ(e[1].payload[0], 13u);
    // The race timer's event, 60 x 17 frames at the normal frame time, in
    // its two forms.
    EXPECT_EQ(e[2].kind, 0u);
    EXPECT_EQ(e[2].payload, (std::array<uint32_t, 5>{14, 16, 1020, 0xFFFF, 0}));
    EXPECT_EQ(e[3].kind, 1u);
    EXPECT_EQ(e[3].value, 1020);
    EXPECT_EQ(e[4].payload[0], 6u);
    EXPECT_EQ(e[5].payload[0], 7u);
    EXPECT_EQ(game.named_counters.at("elsewhere"), 2u);
    EXPECT_EQ(game.named_counters.count("0x264298"), 0u);
    for (size_t i = 1; i < e.size(); ++i) EXPECT_EQ(e[i].sequence, e[i - 1].sequence + 1);
}

TEST(MobyCommandDrain, KindTwoFiftyFiveEndsTheList) {
    GameState game;
    game.frame_time_factor = f(2.0f);
    game.moby_commands = {MobyCommand{10, 1}, MobyCommand{255}, MobyCommand{9}};
    moby_command_drain(game);
    EXPECT_TRUE(game.moby_commands.empty());
    ASSERT_EQ(game.event_log.entries.size(), 1u);
    EXPECT_EQ(game.event_log.entries[0].payload[2], 2040u);  // the frame time doubles the wait
}

}  // namespace
}  // namespace qz::game::test
