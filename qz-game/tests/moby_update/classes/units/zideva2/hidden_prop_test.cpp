// The level-18 hidden prop switches itself off at its first tick and stays
// so; the flow-request moby queues a kind-6 request every tick, one for each
// such moby.
#include "qz-game/src/moby_update/classes/units/zideva2/hidden_prop.hpp"

#include <cstdint>

#include <gtest/gtest.h>

#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/flow_request.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

TEST(VuduzaHiddenProp, SwitchesOffForGoodAtItsFirstTick) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 2);
    MobyRecord& m = level.table.records[1];
    m.class_id = 1432;
    m.state = 0;
    m.always_active = 1;
    m.flags = 0x0100;
    ServicesContext ctx = level.context(1);
    unit_routines()[12](ctx, 1);  // "U559"
    EXPECT_EQ(m.state, 1);
    EXPECT_EQ(m.flags, 0x0103);
    EXPECT_EQ(m.always_active, 0);
    // Shown again by someone else: left as it is.
    m.always_active = 1;
    m.flags = 0;
    vuduza_hidden_prop_update(ctx, 1);
    EXPECT_EQ(m.state, 1);
    EXPECT_EQ(m.flags, 0);
    EXPECT_EQ(m.always_active, 1);
}

TEST(VuduzaFlowRequest, QueuesAKindSixRequestEveryTickForEachMoby) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 2);
    for (uint64_t row : {1, 2}) level.table.records[row].class_id = 1750;
    level.table.records[2].state = 9;
    ServicesContext ctx = level.context(1);
    for (int tick = 1; tick <= 3; ++tick) {
        for (uint64_t row : {1, 2}) unit_routines()[192](ctx, row);  // "U570 1750"
        ASSERT_EQ(level.game.flow_requests.size(), size_t(2 * tick));
    }
    for (const FlowRequest& q : level.game.flow_requests) EXPECT_EQ(q, (FlowRequest{6, 0, 0}));
}

}  // namespace
}  // namespace qz::game
