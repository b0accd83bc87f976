// The shared bolt: laying it (the copies always, the straight line and the
// scroll reset only on an asked-for rebuild), its hook's refresh (the scroll
// wrapping at the 27th call, the life, the lanes made finite) and the record
// the game state keeps between bolts.
#include "qz-game/src/moby_update/creature/fx/bolt_record.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {
namespace {

TEST(BoltRecord, LayingRefillsTheLineAndResetsTheScrollOnlyWhenARebuildIsAsked) {
    struct Case {
        uint8_t dirty;
        bool refilled;
    };
    const Case cases[] = {{1, true}, {0, false}, {2, false}};
    for (const Case& c : cases) {
        BoltRecord bolt;
        bolt.beam.dirty = c.dirty;
        bolt.scroll = -2.5f;
        bolt.beam.main_path[0] = {9.0f, 9.0f, 9.0f};
        bolt_record_lay(bolt, {1.0f, 2.0f, 3.0f}, {1.0f, 12.0f, 3.0f});
        EXPECT_EQ(bolt.start_copy, (V3f{1.0f, 2.0f, 3.0f})) << int(c.dirty);
        EXPECT_EQ(bolt.end_copy, (V3f{1.0f, 12.0f, 3.0f}));
        EXPECT_EQ(bolt.scroll, c.refilled ? 0.0f : -2.5f) << int(c.dirty);
        if (c.refilled) {
            EXPECT_EQ(bolt.beam.dirty, 0);
            EXPECT_EQ(bolt.beam.start, (V3f{1.0f, 2.0f, 3.0f}));
            EXPECT_FLOAT_EQ(bolt.beam.main_path[0][1], 2.75f) << "steps of 0.75 toward the end";
        } else {
            EXPECT_EQ(bolt.beam.main_path[0], (V3f{9.0f, 9.0f, 9.0f}));
            EXPECT_EQ(bolt.beam.dirty, c.dirty);
        }
    }
}

TEST(BoltRecord, TheScrollWrapsBackBy8OnThe27thRefresh) {
    BoltRecord bolt;
    float model = 0.0f;
    for (int call = 1; call <= 60; ++call) {
        bolt_record_refresh(bolt, {0, 0, 0}, {0, 0, -1});
        model -= 0.3f;
        if (model <= -8.0f) model += 8.0f;
        ASSERT_NEAR(bolt.scroll, model, 1e-4f) << call;
        ASSERT_GT(bolt.scroll, -8.0f) << call;
        if (call == 1) {
            EXPECT_FLOAT_EQ(bolt.scroll, -0.3f);
        }
        if (call == 26) {
            EXPECT_NEAR(bolt.scroll, -7.8f, 1e-4f);
        }
        if (call == 27) {
            EXPECT_NEAR(bolt.scroll, -0.1f, 1e-4f);
        }
    }
}

TEST(BoltRecord, TheRefreshSetsTheLifeAndTheViewWithFiniteLanesAndKeepsTheBolt) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    BoltRecord bolt;
    bolt.beam.dirty = 1;
    bolt_record_lay(bolt, {0.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f});
    const BeamRecord laid = bolt.beam;
    bolt_record_refresh(bolt, {inf, -inf, 4.0f}, {nan, -nan, -1.0f});
    EXPECT_EQ(bolt.life, 20);
    EXPECT_EQ(bolt.reference_point, (V3f{big, -big, 4.0f}));
    EXPECT_EQ(bolt.reference_vector[0], std::signbit(nan) ? -big : big);
    EXPECT_EQ(bolt.reference_vector[1], std::signbit(-nan) ? -big : big);
    EXPECT_EQ(bolt.reference_vector[2], -1.0f);
    EXPECT_EQ(bolt.beam, laid);
    EXPECT_EQ(bolt.end_copy, (V3f{3.0f, 0.0f, 0.0f}));
}

TEST(BoltRecord, TheGameStateKeepsOneBoltBetweenTicks) {
    GameState g;
    EXPECT_EQ(g.bolt_record, BoltRecord{});
    g.bolt_record.beam.dirty = 1;
    bolt_record_lay(g.bolt_record, {0, 0, 0}, {0, 0, 2});
    GameState copy = g;
    EXPECT_EQ(copy.bolt_record, g.bolt_record);
    EXPECT_FLOAT_EQ(copy.bolt_record.beam.main_path[18][2], 14.25f) << "19 steps of 0.75 past the end";
}

}  // namespace
}  // namespace qz::game
