// The shared bolt: laying it (the copies always, the straight line and the
// scroll reset only on an asked-for rebuild), its hook's refresh (the scroll
// wrapping at the 27th call, the life, the lanes made finite) and the record
// the game state keeps between bolts, and its strips.
#include "qz-game/src/moby_update/creature/fx/bolt_record.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {
namespace {

// Each case starts from a fresh bolt and plants values that laying would have to overwrite, so
// both a rebuild and its absence show up in the result.
TEST(BoltRecord, LayingRefillsTheLineAndResetsTheScrollOnlyWhenARebuildIsAsked) {
    struct Case {
        uint8_t dirty;
        bool refilled;
    };
    // Only a flag of exactly 1 asks for a rebuild. The 2 shows that a nonzero test would be wrong:
    // it must lay just the copies and leave the flag at 2.
    const Case cases[] = {{1, true}, {0, false}, {2, false}};
    for (const Case& c : cases) {
        BoltRecord bolt;
        bolt.beam.dirty = c.dirty;
        bolt.scroll = -2.5f;
        // This point lies off the line being laid, so finding it intact afterwards proves the path
        // was not refilled.
        bolt.beam.main_path[0] = {9.0f, 9.0f, 9.0f};
        bolt_record_lay(bolt, {1.0f, 2.0f, 3.0f}, {1.0f, 12.0f, 3.0f});
        EXPECT_EQ(bolt.start_copy, (V3f{1.0f, 2.0f, 3.0f})) << int(c.dirty);
        EXPECT_EQ(bolt.end_copy, (V3f{1.0f, 12.0f, 3.0f}));
        EXPECT_EQ(bolt.scroll, c.refilled ? 0.0f : -2.5f) << int(c.dirty);
        if (c.refilled) {
            EXPECT_EQ(bolt.beam.dirty, 0);
            EXPECT_EQ(bolt.beam.start, (V3f{1.0f, 2.0f, 3.0f}));
            // The path's first entry is already one step past the start: 2 + 0.75 = 2.75. The
            // start itself is held apart, in beam.start.
            EXPECT_FLOAT_EQ(bolt.beam.main_path[0][1], 2.75f) << "steps of 0.75 toward the end";
        } else {
            EXPECT_EQ(bolt.beam.main_path[0], (V3f{9.0f, 9.0f, 9.0f}));
            EXPECT_EQ(bolt.beam.dirty, c.dirty);
        }
    }
}

// Each refresh takes 0.3 off the scroll. After 26 calls it stands at -7.8; the 27th reaches -8.1,
// and adding 8 leaves -0.1. The remainder is carried, not reset to zero, so 60 calls also cover a
// second wrap, at call 54, which lands on -0.2.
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
    // Taken after laying, so the later comparison covers the whole beam, including the flag that
    // laying cleared.
    const BeamRecord laid = bolt.beam;
    // Infinities become the largest float of the same sign, NaNs follow their sign bit, and finite
    // lanes pass through unchanged.
    bolt_record_refresh(bolt, {inf, -inf, 4.0f}, {nan, -nan, -1.0f});
    EXPECT_EQ(bolt.life, 20);
    EXPECT_EQ(bolt.reference_point, (V3f{big, -big, 4.0f}));
    // The expected sign is read from the NaN itself, so the test does not assume which sign
    // quiet_NaN carries.
    EXPECT_EQ(bolt.reference_vector[0], std::signbit(nan) ? -big : big);
    EXPECT_EQ(bolt.reference_vector[1], std::signbit(-nan) ? -big : big);
    EXPECT_EQ(bolt.reference_vector[2], -1.0f);
    EXPECT_EQ(bolt.beam, laid);
    EXPECT_EQ(bolt.end_copy, (V3f{3.0f, 0.0f, 0.0f}));
}

// The bolt drawn as the beam weapon's strips: the main line from the start,
// the glow line as the displaced copy, the branches as the arcs with their
// alphas, the scroll on the ribbons and the muzzle squares at the start.
TEST(BoltRecord, TheMeshDrawsTheLineTheGlowLineTheBranchesAndTheStart) {
    BoltRecord bolt;
    bolt.beam.dirty = 1;
    bolt_record_lay(bolt, {0.0f, 0.0f, 0.0f}, {15.0f, 0.0f, 0.0f});
    bolt.beam.glow_start = {0.0f, 0.0f, 1.0f};
    // The glow line runs parallel to the main one, a unit higher in z, so z alone tells which line
    // a quad came from.
    for (size_t p = 0; p < kBeamPoints; ++p) bolt.beam.glow_path[p] = {0.75f * float(p + 1), 0.0f, 1.0f};
    // x names the branch and y the point along it, so a quad drawn from the wrong arc or point
    // misses its expected position.
    for (size_t b = 0; b < kBeamBranches; ++b)
        for (size_t k = 0; k < 5; ++k) bolt.beam.branches[b][k] = {float(b), float(k), -2.0f};
    bolt.beam.branch_alpha = {20, 0, 0xFFFF, 3};
    bolt.beam.colour = 0x00402010u;
    bolt.scroll = -0.5f;
    // The eye looks straight down z at a line along x, so the ribbon's width falls along y, 0.05
    // to each side.
    bolt.reference_point = {0.0f, 0.0f, 10.0f};
    bolt.reference_vector = {0.0f, 0.0f, -1.0f};
    const std::vector<FxKeyedQuad> mesh = bolt_record_mesh(bolt);
    // 20 points a line: 18 ribbons and 19 glows; 5 an arc: 3 and 4; 2 squares.
    ASSERT_EQ(mesh.size(), 2u * 37 + 4u * 7 + 2);
    const auto near = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
        return std::fabs(a[0] - b[0]) < 1e-4f && std::fabs(a[1] - b[1]) < 1e-4f && std::fabs(a[2] - b[2]) < 1e-4f;
    };
    const FxPrim& line = mesh[0].prim;
    EXPECT_EQ(mesh[0].texture, tesla_key::kRibbon);
    EXPECT_TRUE(near(line.corners[0], {0.0f, 0.05f, 0.0f}));
    EXPECT_TRUE(near(line.corners[2], {0.75f, 0.05f, 0.0f}));
    EXPECT_EQ(line.uv[0][0], -0.5f);
    EXPECT_EQ(line.colours[2], 0x807f7f7fu);
    // The main line fills the first 18 + 19 = 37 quads, so index 37 is the glow line's first
    // ribbon.
    const FxPrim& copy = mesh[37].prim;
    EXPECT_EQ(mesh[37].texture, tesla_key::kRibbon);
    EXPECT_NEAR(copy.corners[0][2], 1.0f, 1e-4f) << "the glow line is the displaced copy";
    EXPECT_NEAR(copy.corners[0][0], 0.0f, 1e-4f);
    const std::array<uint32_t, 4> arc_alpha{20, 0, 0, 3};  // 0xFFFF read signed is below 0
    for (size_t b = 0; b < kBeamBranches; ++b) {
        // Arcs begin after both lines, at 2 * 37 = 74, and take 7 quads each, ribbons first. For
        // branch 3 this gives 74 + 21 + 1 = 96.
        const FxKeyedQuad& q = mesh[74 + 7 * b + 1];  // the arc's middle ribbon
        SCOPED_TRACE(b);
        EXPECT_EQ(q.texture, tesla_key::kRibbon);
        const auto& c = q.prim.corners;
        // Corners 0 and 1 face each other across the ribbon, so their midpoint is the path point
        // it starts from.
        EXPECT_TRUE(near({(c[0][0] + c[1][0]) / 2, (c[0][1] + c[1][1]) / 2, (c[0][2] + c[1][2]) / 2},
                         {float(b), 1.0f, -2.0f}))
            << "the arc's second point";
        EXPECT_EQ(q.prim.colours[0] >> 24, arc_alpha[b]);
    }
    const FxKeyedQuad& square = mesh[mesh.size() - 1];
    EXPECT_EQ(square.texture, tesla_key::kMuzzle);
    // The low three bytes come from the beam's colour, while the top byte is 0x7f in place of the
    // colour's own 0x00.
    EXPECT_EQ(square.prim.colours[0], 0x7f402010u);
    const auto& c = square.prim.corners;
    // Corners 0 and 3 are diagonal opposites, so their midpoint is the square's centre.
    EXPECT_TRUE(near({(c[0][0] + c[3][0]) / 2, (c[0][1] + c[3][1]) / 2, (c[0][2] + c[3][2]) / 2}, {0.0f, 0.0f, 0.3f}))
        << "centred 0.3 from the start toward the eye";
}

TEST(BoltRecord, TheGameStateKeepsOneBoltBetweenTicks) {
    GameState g;
    EXPECT_EQ(g.bolt_record, BoltRecord{});
    g.bolt_record.beam.dirty = 1;
    bolt_record_lay(g.bolt_record, {0, 0, 0}, {0, 0, 2});
    GameState copy = g;
    EXPECT_EQ(copy.bolt_record, g.bolt_record);
    // The spacing is fixed and the path is always filled, so a bolt only 2 long still runs to 19 *
    // 0.75 = 14.25.
    EXPECT_FLOAT_EQ(copy.bolt_record.beam.main_path[18][2], 14.25f) << "19 steps of 0.75 past the end";
}

}  // namespace
}  // namespace qz::game
