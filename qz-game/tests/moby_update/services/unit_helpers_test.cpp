#include "qz-game/src/moby_update/services/unit_helpers.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {
namespace {

TEST(UnitHelpers, MemberSlotsMasked) {
    MobyArray t;
    t.records.resize(5);
    const std::vector<uint16_t> members = {4, 0x8002, 5, 0xffff, 0x8000, 3};
    EXPECT_EQ(member_slots_masked(members, t), (std::vector<uint64_t>{4, 2, 0, 3}));
}

TEST(UnitHelpers, EventLogKeepsTheLast1024) {
    EventLog log;
    for (uint32_t i = 0; i < 1030; ++i) {
        if (i % 2 == 0) event_log_push(log, {i, 0, 0, 0, 0});
        else event_log_push_value(log, {i, 1, 2, 3, 4}, 60);
    }
    ASSERT_EQ(log.entries.size(), 1024u);
    EXPECT_EQ(log.sequence, 1030u);
    for (size_t k = 0; k < log.entries.size(); ++k) {
        const EventLogEntry& e = log.entries[k];
        EXPECT_EQ(e.sequence, k + 6);
        EXPECT_EQ(e.payload[0], k + 6);
        EXPECT_EQ(e.kind, (k + 6) % 2);
        EXPECT_EQ(e.value, e.kind == 1 ? 60 : 0);
    }
}

}  // namespace
}  // namespace qz::game
