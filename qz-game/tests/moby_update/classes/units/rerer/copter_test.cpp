// The level-12 copter: its row, the start (the start point held to the path,
// the segment lengths, the fixed bytes), the bank against a plain model (and
// a zero-length segment, which leaves it unchanged), the flight (0.5 a tick,
// the turn, the advance, the jump back to point 0, the way back), the hits
// that bring it down and those that do not, the count of kills and the story
// flag on the fifth, the hero in a turret, hiding and showing with and
// without the view and the console switch, the guards, and a headless run of
// three copters on a loop with a doubled point, shot down five times, pinned.
#include "qz-game/src/moby_update/classes/units/rerer/copter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/call_log.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rerer_copters.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace copter_pvt = rerer_copter_pvar;
using CopField = test::RererCopterField;

// The nearest float lies slightly above pi. It serves the range and wrap checks on float results,
// while the plain model below works in double with the library constant.
constexpr float kCopPi = 3.14159265f;

Ps2Vec cop_p(float x, float y, float z, float w = 0.0f) { return {f(x), f(y), f(z), f(w)}; }
float cop_x(const MobyRecord& m) { return m.position.x.to_host(); }
float cop_y(const MobyRecord& m) { return m.position.y.to_host(); }
float cop_z(const MobyRecord& m) { return m.position.z.to_host(); }
// A list of 21 entries or fewer has no index 21 and reads as not raised, so the tests can ask
// before anything has grown the list.
bool cop_flag_21(const GameState& g) { return g.story_flags.size() > 21 && g.story_flags[21] != 0; }
size_t cop_bolt_drops(const CopField& r) { return r.level.rig->log.count("drop_bolts"); }
// Ticks of copter 1 until it flies from point `from` (at most `limit`).
int cop_ticks_until_from(CopField& r, int32_t from, int limit = 1000) {
    int t = 0;
    // Returns 0 when the copter already flies from that point. When the limit runs out it returns
    // the limit, so a test that expects an exact count fails instead of looping for good.
    while (r.i32(1, rerer_copter_pvar::kFrom) != from && t < limit) {
        r.step();
        ++t;
    }
    return t;
}

// The bank as written out plainly: wrap once into [-pi, pi); headings by
// atan2, 0 for a zero horizontal vector.
double cop_model_wrap(double a) {
    // One turn is taken off at most, which is enough for the difference of two headings but not
    // for a large bank error. The flight's arithmetic has the same single wrap, so a full
    // reduction here would give other results. The upper bound is exclusive: pi itself becomes
    // -pi.
    if (a >= std::numbers::pi || std::isnan(a)) return a - 2.0 * std::numbers::pi;
    if (a < -std::numbers::pi) return a + 2.0 * std::numbers::pi;
    return a;
}
// The explicit zero case matters for signed zeros: atan2(0.0, -0.0) would give pi, not 0.
double cop_model_heading(double dx, double dy) { return dx == 0.0 && dy == 0.0 ? 0.0 : std::atan2(dy, dx); }
// Eases the bank by a twentieth of the error toward 20 times the turn per unit of segment length.
// Example: bank 0.3, a 10 long segment along +x, then a turn to -y. The turn is 0 - (-1.5708) =
// 1.5708, the target 20 * 1.5708 / 10 = 3.1416, the error 2.8416, and the new bank 0.3 + 0.1421 =
// 0.4421.
double cop_model_bank(double bank, const std::array<double, 3>& a, const std::array<double, 3>& b,
                      const std::array<double, 3>& c) {
    // The length counts the climb in z, while the headings below use x and y alone. A vertical
    // segment therefore has a length but heading 0.
    const double len = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                                 (b[2] - a[2]) * (b[2] - a[2]));
    // Must come before the division by len, which would otherwise bring an infinity or NaN into
    // the bank, and the bank feeds the next tick.
    if (len == 0.0) return bank;
    const double t =
        cop_model_wrap(cop_model_heading(b[0] - a[0], b[1] - a[1]) - cop_model_heading(c[0] - b[0], c[1] - b[1]));
    // The single wrap shows on short segments. With length 0.5 and a turn of -1.5708 the error
    // from bank 0 is -62.83, wrapped once to -56.55, so the bank moves by -2.83. Reducing it fully
    // would leave almost no change.
    const double e = cop_model_wrap(20.0 * t / len - bank);
    return cop_model_wrap(bank + e / 20.0);
}

TEST(RererCopter, IsTheRowOfItsRecord) {
    // Counting the matches makes the test fail both when the row is missing and when the name
    // occurs twice. The routine table and the row table are read with the same index k.
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name != "U430 336") continue;
        EXPECT_EQ(unit_routines()[k], &rerer_copter_update);
        EXPECT_TRUE(kUnitRows[k].classes.contains(kRererCopterClass));
        EXPECT_EQ(kUnitRows[k].level, 12);
        ++found;
    }
    EXPECT_EQ(found, 1);
}

// The loop has nine points, so valid starts are 0 to 8 and others are held to the nearer end. The
// fields the start writes are checked in the same pass.
TEST(RererCopter, StartsOnItsStartPointHeldToThePath) {
    struct Case {
        const char* what;
        int32_t start;
        int32_t point;
    };
    const Case cases[] = {
        {"point 0", 0, 0}, {"point 5", 5, 5}, {"the last point", 8, 8},
        {"past the end: the last point", 9, 8}, {"far past the end", 1000, 8},
        {"negative: point 0", -1, 0}, {"very negative", -100000, 0},
    };
    for (const Case& c : cases) {
        CopField r(1);
        r.set_i32(1, copter_pvt::kStart, c.start);
        // A bit the start does not own: it must survive while 0x1000 is added, giving 0x1002.
        r.moby(1).flags = 0x0002;
        // Values other than 0, here and in the word below, so that the zeros expected after the
        // step prove that the start wrote them.
        r.moby(1).pvars[copter_pvt::kByte101] = 9;
        r.set_i32(1, copter_pvt::kWord104, 77);
        r.step();
        const MobyRecord& m = r.moby(1);
        const auto& p = CopField::kLoop[size_t(c.point)];
        EXPECT_EQ(m.state, kRererCopterFlying) << c.what;
        EXPECT_EQ(r.i32(1, copter_pvt::kFrom), c.point) << c.what;
        EXPECT_EQ(cop_x(m), p[0]) << c.what;
        EXPECT_EQ(cop_y(m), p[1]) << c.what;
        EXPECT_EQ(cop_z(m), p[2]) << c.what;
        // Compared with the table after the step, because the start writes the segment lengths
        // into w. The copter gets the measured value, not the one the path was built with.
        EXPECT_EQ(m.position.w, r.level.game.path_table[0][size_t(c.point)].w) << c.what << ": all four lanes";
        EXPECT_EQ(m.spawn_mark, 170) << c.what;
        EXPECT_EQ(m.flags, 0x1002) << c.what;
        EXPECT_EQ(m.pvars[copter_pvt::kByte40], 2) << c.what;
        EXPECT_EQ(m.pvars[copter_pvt::kByte42], 16) << c.what;
        EXPECT_EQ(m.pvars[copter_pvt::kByte43], 1) << c.what;
        EXPECT_EQ(m.pvars[copter_pvt::kByte44], 44) << c.what;
        EXPECT_EQ(m.pvars[copter_pvt::kByte101], 0) << c.what;
        EXPECT_EQ(r.i32(1, copter_pvt::kWord104), 0) << c.what;
        EXPECT_EQ(pvar_read_word(r.level.table, 1, copter_pvt::kWord48).to_host(), 1.4f) << c.what;
    }
}

// After the start, w of point i holds the distance to point i + 1, and the last point measures
// back to point 0. Points 4 and 5 differ by 20 across and 2 in height, hence sqrt(400 + 4), about
// 20.1.
TEST(RererCopter, TheStartMeasuresTheClosedLoop) {
    CopField r(1);
    r.step();
    const PathPoints& loop = r.level.game.path_table[0];
    const std::array<float, 9> lengths = {20.0f, 20.0f, 20.0f, 0.0f, std::sqrt(404.0f),
                                          std::sqrt(404.0f), 20.0f, 20.0f, 20.0f};
    for (size_t i = 0; i < loop.size(); ++i) {
        EXPECT_NEAR(loop[i].w.to_host(), lengths[i], 1e-5f) << "point " << i;
        EXPECT_EQ(loop[i].z.to_host(), CopField::kLoop[i][2]) << "point " << i;
    }
    EXPECT_EQ(loop[3].w.to_host(), 0.0f) << "the doubled point";
}

// The path is in the list but has no points, which is a different case from a path index outside
// the list: the copter still leaves state 0 and gets a zero position.
TEST(RererCopter, AnEmptyPathStartsAtTheZeroPointAndDoesNotFly) {
    CopField r(1);
    r.level.game.path_table[0].clear();
    r.step();
    EXPECT_EQ(r.moby(1).state, kRererCopterFlying);
    EXPECT_EQ(r.moby(1).position, Ps2Vec{});
    EXPECT_EQ(r.i32(1, copter_pvt::kFrom), 0);
    const MobyRecord before = r.moby(1);
    r.step();
    // Compares the whole record, so neither the position, the rotations nor the flags may move on
    // the second tick.
    EXPECT_EQ(r.moby(1), before) << "a flying copter on an empty path stays";
}

// The block must hold at least 168 bytes, so 167 is the largest size that is refused. The list has
// one path, which makes index 1 the first one past its end. States other than 0 and 1 do nothing.
TEST(RererCopter, NothingHappensWithoutAPathAShortBlockOrInAnotherState) {
    struct Case {
        const char* what;
        int32_t path;
        size_t block;
        uint8_t state;
    };
    const Case cases[] = {
        {"a negative path, starting", -1, 168, 0},    {"a path past the list, starting", 1, 168, 0},
        {"a negative path, flying", -1, 168, 1},      {"a path past the list, flying", 7, 168, 1},
        {"a block of 167 bytes", 0, 167, 0},          {"a block of 167 bytes, flying", 0, 167, 1},
        {"state 2", 0, 168, 2},                       {"state 200", 0, 168, 200},
    };
    for (const Case& c : cases) {
        CopField r(1);
        r.set_i32(1, copter_pvt::kPath, c.path);
        r.moby(1).state = c.state;
        r.moby(1).flags = 0x1000;
        r.moby(1).pvars.resize(c.block);
        const MobyRecord before = r.moby(1);
        // A copy, since the start writes lengths into the table itself. Comparing it afterwards
        // shows that a refused start leaves the shared path alone as well as the record.
        const PathPoints loop = r.level.game.path_table[0];
        r.step();
        EXPECT_EQ(r.moby(1), before) << c.what;
        EXPECT_EQ(r.level.game.path_table[0], loop) << c.what;
    }
}

// The model is evaluated in double and the routine in float, hence the small tolerance. In the
// case across the wrap the headings are about 3.1316 and -3.1216. Their difference 6.2532 wraps to
// -0.0300, so the target is -0.06 and the bank goes from -3 to about -2.853.
TEST(RererCopter, BanksAsThePlainModel) {
    struct Case {
        const char* what;
        float bank;
        std::array<float, 3> a, b, c;
    };
    const Case cases[] = {
        {"straight on, level", 0.0f, {0, 0, 0}, {10, 0, 0}, {20, 0, 0}},
        {"a left turn", 0.0f, {0, 0, 0}, {10, 0, 0}, {10, 10, 0}},
        {"a right turn, banked already", 0.3f, {0, 0, 0}, {10, 0, 0}, {10, -10, 0}},
        {"a short segment turning hard", 0.0f, {0, 0, 0}, {0.5f, 0, 0}, {0.5f, 3, 1}},
        {"turning back across the wrap", -3.0f, {0, 0, 0}, {-10, 0.1f, 0}, {-20, -0.1f, 0}},
        {"a climb only", 0.1f, {0, 0, 0}, {0, 0, 10}, {5, 0, 10}},
        {"a bank near pi", 3.1f, {0, 0, 0}, {0, 2, 0}, {-2, 2, 0}},
        {"the next point on the current one", -0.2f, {0, 0, 0}, {4, 4, 0}, {4, 4, 0}},
        {"the previous point under the current one", 0.5f, {0, 0, 0}, {0, 0, 4}, {3, 0, 4}},
    };
    for (const Case& c : cases) {
        const float got = rerer_copter_bank(c.bank, cop_p(c.a[0], c.a[1], c.a[2]), cop_p(c.b[0], c.b[1], c.b[2]),
                                            cop_p(c.c[0], c.c[1], c.c[2]));
        const double want = cop_model_bank(c.bank, {c.a[0], c.a[1], c.a[2]}, {c.b[0], c.b[1], c.b[2]},
                                           {c.c[0], c.c[1], c.c[2]});
        EXPECT_NEAR(got, want, 2e-6) << c.what;
        // The result must stay in [-pi, pi), because it is fed back as the bank of the next tick
        // and one wrap is all that corrects it.
        EXPECT_GE(got, -kCopPi) << c.what;
        EXPECT_LT(got, kCopPi) << c.what;
    }
}

TEST(RererCopter, ASegmentOfZeroLengthLeavesTheBankUnchanged) {
    for (const float bank : {0.0f, 0.4f, -2.5f}) {
        // Exact equality is meant: the old bank comes back untouched, even though the next point
        // lies elsewhere and would ask for a turn.
        EXPECT_EQ(rerer_copter_bank(bank, cop_p(40, 20, 30), cop_p(40, 20, 30), cop_p(40, 40, 32)), bank);
        EXPECT_EQ(rerer_copter_bank(bank, cop_p(0, 0, 0), cop_p(0, 0, 0), cop_p(0, 0, 0)), bank);
    }
    // A one-point path: every neighbour is the point itself.
    CopField r(1);
    // Shortened before the first step, so that the start measures a path with a single point.
    r.level.game.path_table[0].resize(1);
    r.step();
    r.moby(1).rotation.x = f(0.25f);
    for (int t = 0; t < 5; ++t) r.step();
    EXPECT_EQ(r.moby(1).rotation.x.to_host(), 0.25f);
    // Over the doubled point of the loop the bank stays a number for good.
    CopField loop(1);
    // At 0.5 a tick, 800 ticks cover about 400 units of a loop some 160 long, so the doubled point
    // is passed more than once. A NaN would stay in the bank from then on, and the assertion names
    // the first tick that has it.
    for (int t = 0; t < 800; ++t) {
        loop.step();
        ASSERT_FALSE(std::isnan(loop.moby(1).rotation.x.to_host())) << t;
    }
}

// From (2, 1) to (20, 0) the distance is sqrt(325) = 18.028, so the step is about (0.4992,
// -0.0277). The heading to the point is -0.0555 and the turn takes a twentieth of the error: 1 +
// (-1.0555) / 20 = 0.9472.
TEST(RererCopter, FliesHalfAUnitATickTowardTheNextPoint) {
    CopField r(1);
    r.step();  // on point 0, flying toward point 1 (20, 0, 30)
    r.moby(1).rotation.z = f(1.0f);
    // Set after the start, which would have put the copter on point 0. The w of 1 differs from the
    // 20 stored in point 1, so the lane check below sees it replaced.
    r.moby(1).position = cop_p(2, 1, 30, 1);
    r.step();
    const MobyRecord& m = r.moby(1);
    const float dx = 18.0f, dy = -1.0f, len = std::sqrt(dx * dx + dy * dy);
    EXPECT_NEAR(cop_x(m), 2.0f + 0.5f * dx / len, 1e-5f);
    EXPECT_NEAR(cop_y(m), 1.0f + 0.5f * dy / len, 1e-5f);
    EXPECT_EQ(cop_z(m), 30.0f);
    EXPECT_EQ(m.position.w, r.level.game.path_table[0][1].w) << "w of the next point";
    EXPECT_NEAR(m.rotation.z.to_host(), 1.0f + (std::atan2(dy, dx) - 1.0f) / 20.0f, 1e-6f);
    EXPECT_EQ(m.rotation.y.to_host(), 0.52359879f);
    EXPECT_EQ(r.i32(1, copter_pvt::kFrom), 0) << "still far from point 1";
}

// The step is the unit direction times 0.5: from this point the product of
// the difference with 0.5 / length rounds x one bit away.
TEST(RererCopter, StepsAlongTheUnitDirectionBitForBit) {
    CopField r(1);
    r.step();  // flying toward point 1 (20, 0, 30)
    // About 20.3, so the copter is some 3.2 units from point 1 and does not advance in this tick.
    const float px = 0x1.44d1a2p+4f, py = 3.0f, pz = 29.0f;
    r.moby(1).position = cop_p(px, py, pz);
    r.step();
    const float dx = 20.0f - px, dy = 0.0f - py, dz = 30.0f - pz;
    // The order of the float additions is part of the expectation: x and y first, then z. Grouping
    // them otherwise may change the last bit.
    const float len = std::sqrt((dx * dx + dy * dy) + dz * dz);
    const MobyRecord& m = r.moby(1);
    EXPECT_EQ(cop_x(m), px + dx / len * 0.5f);
    EXPECT_EQ(cop_y(m), py + dy / len * 0.5f);
    EXPECT_EQ(cop_z(m), pz + dz / len * 0.5f);
}

// The heading to the point is about 3.1406, so the plain difference from -3 is 6.1406. Wrapped it
// is -0.1426, and a twentieth brings the rotation to about -3.0071. Without the wrap it would turn
// the other way, to about -2.693.
TEST(RererCopter, TurnsTheShortWayAcrossTheWrap) {
    CopField r(1);
    r.step();
    // Flying toward point 1 from the east of it: the flight heads at pi.
    r.moby(1).position = cop_p(30, -0.01f, 30);
    r.moby(1).rotation.z = f(-3.0f);
    r.step();
    const float dir = std::atan2(0.01f, -10.0f);
    float d = dir - -3.0f;
    if (d >= kCopPi) d -= 2.0f * kCopPi;
    EXPECT_NEAR(r.moby(1).rotation.z.to_host(), -3.0f + d / 20.0f, 1e-5f);
    EXPECT_LT(r.moby(1).rotation.z.to_host(), -3.0f) << "turned the short way";
}

// The distance must be strictly below 0.5, and it is measured before the move. From 0.6 short the
// step ends 0.1 away, and from 0.5 short it ends on the point, yet both still fly from point 0
// after this tick.
TEST(RererCopter, AdvancesWithinHalfAUnitOfTheNextPoint) {
    struct Case {
        const char* what;
        float gap;
        int32_t from;
    };
    const Case cases[] = {
        {"0.6 short", 0.6f, 0},
        {"0.5 short", 0.5f, 0},
        {"0.49 short", 0.49f, 1},
        {"on it", 0.0f, 1},
    };
    for (const Case& c : cases) {
        CopField r(1);
        r.step();
        r.moby(1).position = cop_p(20.0f - c.gap, 0, 30);
        r.step();
        EXPECT_EQ(r.i32(1, copter_pvt::kFrom), c.from) << c.what;
    }
}

TEST(RererCopter, ReachingTheLastPointPutsItBackOnPointZero) {
    CopField r(1);
    r.set_i32(1, copter_pvt::kStart, 7);
    r.step();  // on point 7, flying toward point 8 (0, 20, 30)
    // Only 0.2 before point 8, so the very next step is the one that reaches it.
    r.moby(1).position = cop_p(0, 20.2f, 30);
    r.step();
    EXPECT_EQ(r.i32(1, copter_pvt::kFrom), 8);
    const MobyRecord& m = r.moby(1);
    // Back on point 0, then half a unit toward point 8.
    EXPECT_EQ(cop_x(m), 0.0f);
    // The move of the reaching tick still heads for the point that was just reached, though the
    // position has been put back to point 0. That is why y grows to 0.5 before the copter turns
    // back toward point 0.
    EXPECT_NEAR(cop_y(m), 0.5f, 1e-6f);
    EXPECT_EQ(cop_z(m), 30.0f);
    // From point 8 the flight goes on to point 0 (0.5 away: reached on the
    // second tick) and round again: 40 ticks of 0.5 to point 1, reached on
    // the tick after.
    EXPECT_EQ(cop_ticks_until_from(r, 0), 2);
    EXPECT_EQ(cop_ticks_until_from(r, 1), 41);
}

// With a direction of -1 the indices run 2, 1, 0, 8, 7. The jump to point 0 belongs to reaching
// the last point, whichever way the copter flies.
TEST(RererCopter, FliesTheLoopBackwardWithADirectionOfMinusOne) {
    CopField r(1);
    r.set_i32(1, copter_pvt::kStart, 2);
    // The byte is read as signed, so 0xFF means -1.
    r.moby(1).pvars[copter_pvt::kDirection] = 0xFF;
    r.step();
    // The first step only starts the copter on point 2. This one is the first tick of flight.
    r.step();
    EXPECT_NEAR(cop_x(r.moby(1)), 39.5f, 1e-6f) << "toward point 1";
    // From x = 39.5 to 20 takes 39 ticks of 0.5, and the 40th finds the copter on the point. The
    // next leg is a full 20 units: 40 ticks and one more to notice it.
    EXPECT_EQ(cop_ticks_until_from(r, 1), 40);
    EXPECT_EQ(cop_ticks_until_from(r, 0), 41);
    // Back from point 0 the next point is the last one: reaching it puts the
    // copter on point 0 again, whence it flies on toward point 7.
    EXPECT_EQ(cop_ticks_until_from(r, 8), 41);
    EXPECT_EQ(cop_x(r.moby(1)), 0.0f);
    EXPECT_NEAR(cop_y(r.moby(1)), 0.5f, 1e-6f);
    r.step();
    EXPECT_NEAR(cop_y(r.moby(1)), 1.0f, 1e-6f) << "toward point 7 at (0, 40)";
    // From y = 1 to 40 takes 78 ticks, plus the one that finds the point reached.
    EXPECT_EQ(cop_ticks_until_from(r, 7), 79);
}

// The current point is held to 0, while its neighbours are counted from the raw index and wrap
// round the nine points. From -1 the previous is -2, that is 7, and the next is 0. Flying backward
// from -2 the previous is -1, that is 8, and the next is -3, that is 6.
TEST(RererCopter, ANegativeFromIndexFliesFromPointZero) {
    // From -1 forward: previous point 7, current point 0, next point 0.
    CopField r(1);
    r.step();
    r.set_i32(1, copter_pvt::kFrom, -1);
    r.moby(1).rotation.x = f(0.2f);
    r.moby(1).position = cop_p(0, 3, 30);
    r.step();
    const PathPoints& loop = r.level.game.path_table[0];
    EXPECT_EQ(r.moby(1).rotation.x.to_host(), rerer_copter_bank(0.2f, loop[7], loop[0], loop[0]));
    // Guards the check above: with point 1 as the current point the bank would differ, so the
    // equality really tells which point was used.
    EXPECT_NE(r.moby(1).rotation.x.to_host(), rerer_copter_bank(0.2f, loop[7], loop[1], loop[0]));
    EXPECT_NEAR(cop_y(r.moby(1)), 2.5f, 1e-6f) << "toward point 0";
    // From -2 backward: previous point 8, next point 6.
    CopField back(1);
    back.step();
    back.set_i32(1, copter_pvt::kFrom, -2);
    back.moby(1).pvars[copter_pvt::kDirection] = 0xFF;
    back.moby(1).position = cop_p(20, 30, 30);
    back.step();
    EXPECT_NEAR(cop_y(back.moby(1)), 30.5f, 1e-6f) << "toward point 6 at (20, 40)";
    // The points come from the first field's table. Both fields have the same loop, so the
    // expected bank is the same.
    EXPECT_EQ(back.moby(1).rotation.x.to_host(), rerer_copter_bank(0.0f, loop[8], loop[0], loop[6]));
}

// Among these records the bits 0x10000, 0x20000, 0x200000 and 0x800000 bring it down, alone or, as
// in 0x30000, together. Source 2 spoils a kind that would otherwise kill, and so does a record
// whose target is another moby.
TEST(RererCopter, TheHitsThatBringItDown) {
    struct Case {
        const char* what;
        int32_t kind;
        uint64_t source;
        bool other_target;
        bool down;
    };
    const Case cases[] = {
        {"kind 0x10000", 0x10000, 1, false, true},
        {"kind 0x100000", 0x100000, 1, false, false},
        {"kind 0x20000", 0x20000, 1, false, true},
        {"kind 0x800000", 0x800000, 0, false, true},
        {"kind 0x200000", 0x200000, 3, false, true},
        {"kind 0x30000", 0x30000, 1, false, true},
        {"kind 0x40000", 0x40000, 1, false, false},
        {"kind 0x1000000", 0x1000000, 1, false, false},
        {"a killing kind from source 2", 0x20000, 2, false, false},
        {"a record of another moby", 0x20000, 1, true, false},
    };
    for (const Case& c : cases) {
        // Two copters, so that the record aimed at the other one has a real target.
        CopField r(2);
        r.step();
        r.hit(1, c.kind, c.source, c.other_target ? 2 : ~uint64_t{0});
        r.step();
        // The slot goes back to 255 in all cases, also when the hit is refused, so a refused
        // record is not looked at again on the next tick.
        EXPECT_EQ(r.moby(1).damage_slot, 255) << c.what;
        EXPECT_EQ(r.global(kRererCopterKillWord), c.down ? 1u : 0u) << c.what;
        EXPECT_EQ(cop_bolt_drops(r), c.down ? 1u : 0u) << c.what;
        EXPECT_EQ(r.hidden_ticks(1), c.down ? 499u : 0u) << c.what << ": 500 ticks, one already gone";
        EXPECT_EQ(r.hidden(1), c.down) << c.what;
    }
}

TEST(RererCopter, BroughtDownItDropsBoltsExplodesAndHides) {
    CopField r(1);
    // A factor other than 1 shows that the 500 ticks are scaled by the frame time before the
    // countdown begins. The same tick then already takes one off.
    r.level.game.frame_time_factor = f(2.0f);
    r.step();
    r.moby(1).flags = 0x1000 | 0x0100 | 0x0002;
    // Read after the start and just before the hit, so a changed seed comes from the tick that
    // brings the copter down.
    const uint32_t seed = r.level.seed;
    r.hit(1);
    r.step();
    const auto& calls = r.level.rig->log.calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), test::call("drop_bolts", uint64_t{1}, 31, 74, 2, -1)), calls.end());
    EXPECT_EQ(r.hidden_ticks(1), uint32_t(formats::ps2_scale_frames(f(2.0f), 500)) - 1u);
    // The mask clears 0x1000, 0x40 and 0x1, then the last two are set: 0x1102 becomes 0x0102 and
    // then 0x0143. Bits 0x0100 and 0x0002 are carried through.
    EXPECT_EQ(r.moby(1).flags, (0x1102 & 0xEFBE) | 0x41);
    EXPECT_EQ(r.moby(1).kept_in_grid, 0);
    EXPECT_EQ(r.moby(1).state, kRererCopterFlying) << "it goes on flying hidden";
    EXPECT_NE(r.level.seed, seed) << "the explosion draws";
}

// The hits follow each other while the copter is still hidden from the first one, and they count
// all the same. Kills six and seven raise the word but neither the message number nor the sounds.
TEST(RererCopter, TheFifthKillRaisesStoryFlag21Once) {
    CopField r(1);
    r.step();
    // A start other than 0 shows that the message number is raised by one, not set.
    r.level.game.message_seq = 40;
    for (uint32_t kill = 1; kill <= 7; ++kill) {
        r.hit(1);
        r.step();
        EXPECT_EQ(r.global(kRererCopterKillWord), kill);
        EXPECT_EQ(cop_flag_21(r.level.game), kill >= 5) << kill;
        EXPECT_EQ(r.level.game.message_seq, kill >= 5 ? 41 : 40) << kill;
        EXPECT_EQ(r.level.rig->sound.sounds_played.size(), kill >= 5 ? 1u : 0u) << kill;
    }
    EXPECT_EQ(r.level.rig->sound.sounds_played.front(), (std::pair<uint32_t, uint32_t>{1, 0}));
    EXPECT_EQ(r.level.game.message_id, kStoryMessage);
    EXPECT_EQ(r.level.game.message_frames, 0xFFFFFFFFu);
}

TEST(RererCopter, AFlagRaisedBeforeIsNotToldAgain) {
    CopField r(1);
    r.step();
    // One short of the fifth kill, so the hit below crosses the limit.
    r.set_global(kRererCopterKillWord, 4);
    r.level.game.story_flags.assign(32, 0);
    r.level.game.story_flags[21] = 1;
    r.hit(1);
    r.step();
    // The count goes on as usual. It is the flag already being set that holds back the message and
    // the sound.
    EXPECT_EQ(r.global(kRererCopterKillWord), 5u);
    EXPECT_EQ(r.level.game.message_seq, 0);
    EXPECT_TRUE(r.level.rig->sound.sounds_played.empty());
}

// Index 21 needs 22 entries, so 21 is the longest list that is still too short. The entries
// present are all 1, which must not be taken for the missing one, and the list has to grow to hold
// the flag.
TEST(RererCopter, AStoryFlagListShorterThanTheFlagCountsAsNotTold) {
    for (const size_t length : {size_t{0}, size_t{20}, size_t{21}}) {
        CopField r(1);
        r.step();
        r.level.game.story_flags.assign(length, 1);
        r.set_global(kRererCopterKillWord, 4);
        r.hit(1);
        r.step();
        EXPECT_TRUE(cop_flag_21(r.level.game)) << length;
        EXPECT_EQ(r.level.game.message_seq, 1) << length;
    }
}

TEST(RererCopter, WithoutASoundProviderTheFlagAndMessageStillCome) {
    CopField r(1);
    // Switched off before the first step, so the start runs without providers too.
    r.level.with_providers = false;
    r.step();
    r.set_global(kRererCopterKillWord, 4);
    r.hit(1);
    r.step();
    EXPECT_TRUE(cop_flag_21(r.level.game));
    EXPECT_EQ(r.level.game.message_seq, 1);
}

TEST(RererCopter, AKillWhileTheHeroRidesATurretIsNotCounted) {
    CopField r(1);
    r.step();
    // State 50 is the riding state for this check, and 49 further down shows that its neighbour
    // does count. The bolts, the countdown and the hiding do not depend on it.
    r.level.hero.state = 50;
    r.set_global(kRererCopterKillWord, 4);
    r.hit(1);
    r.step();
    EXPECT_EQ(r.global(kRererCopterKillWord), 4u);
    EXPECT_FALSE(cop_flag_21(r.level.game));
    EXPECT_EQ(cop_bolt_drops(r), 1u);
    EXPECT_EQ(r.hidden_ticks(1), 499u);
    EXPECT_TRUE(r.hidden(1));
    r.level.hero.state = 49;
    // The copter is still hidden from the first hit. With the hero out of the turret this second
    // one takes the word from 4 to 5 and raises the flag.
    r.hit(1);
    r.step();
    EXPECT_EQ(r.global(kRererCopterKillWord), 5u);
    EXPECT_TRUE(cop_flag_21(r.level.game));
}

// The countdown is lowered first and the view is judged in the same tick: with 1 left and out of
// view the copter shows at once, while in view it stays hidden at 0. With no countdown, the switch
// hides a shown copter only when it is not seen.
TEST(RererCopter, HidesAndShowsByCountdownViewAndSwitch) {
    struct Case {
        const char* what;
        uint32_t countdown;
        bool shown;       // flags bit 0x1 clear before the tick
        bool in_view;     // with view data, the copter seen
        bool no_view;     // no view data at all
        uint32_t word;    // the console switch
        bool hidden;      // after the tick
        uint32_t left;
        float far_y = 0.0f;  // not 0: out along the camera's look at y = far_y instead
    };
    const Case cases[] = {
        {"shown, no countdown, in view", 0, true, true, false, 0, false, 0},
        {"shown, no countdown, out of view: stays shown", 0, true, false, false, 0, false, 0},
        {"shown, no countdown, no view data: stays shown", 0, true, false, true, 0, false, 0},
        {"shown, switch set, in view: stays shown", 0, true, true, false, 1, false, 0},
        {"shown, switch set, out of view: hides", 0, true, false, false, 1, true, 0},
        {"shown, switch set, no view data: hides", 0, true, false, true, 7, true, 0},
        {"hidden, no countdown, out of view: shows", 0, false, false, false, 0, false, 0},
        {"hidden, no countdown, no view data: shows", 0, false, false, true, 0, false, 0},
        {"hidden, no countdown, in view: stays hidden", 0, false, true, false, 0, true, 0},
        {"hidden, switch set, out of view: stays hidden", 0, false, false, false, 1, true, 0},
        {"hidden, countdown 1, out of view: shows", 1, false, false, false, 0, false, 0},
        {"hidden, countdown 2, out of view: stays hidden", 2, false, false, false, 0, true, 1},
        {"hidden, countdown 300, in view", 300, false, true, false, 0, true, 299},
        {"shown, countdown 5: hides", 5, true, false, true, 0, true, 4},
        {"shown, countdown 1, in view: hides", 1, true, true, false, 0, true, 0},
        {"shown, countdown 1, out of view: shows", 1, true, false, false, 0, false, 0},
        {"hidden, within its draw distance of 170: stays hidden", 0, false, true, false, 0, true, 0, 90.0f},
        {"hidden, beyond its draw distance: shows", 0, false, false, false, 0, false, 0, 200.0f},
    };
    for (const Case& c : cases) {
        CopField r(1);
        // The start has to be over before the case is set up, because it writes the flags and the
        // position itself.
        r.step();
        MobyRecord& m = r.moby(1);
        m.flags = c.shown ? 0x1004 : 0x1045;
        m.kept_in_grid = c.shown ? 1 : 0;
        pvar_write_u32(r.level.table, 1, copter_pvt::kHidden, c.countdown);
        // In view: on the loop before the camera; out of view: behind it.
        m.position = c.in_view ? cop_p(20, 0, 30) : cop_p(20, -80, 30);
        // The far cases lie straight ahead of the camera, so the draw distance of 170 decides and
        // not the edges of the view: 90 counts as seen, 200 does not.
        if (c.far_y != 0.0f) m.position = cop_p(20, c.far_y, 30);
        // Comes after the last change of position, so that the sphere belongs to the place the
        // case asks for.
        r.sphere_at_position(1);
        r.with_view = !c.no_view;
        r.set_global(kRererCopterHideWord, c.word);
        r.step();
        EXPECT_EQ(r.hidden(1), c.hidden) << c.what;
        EXPECT_EQ(r.hidden_ticks(1), c.left) << c.what;
        if (c.hidden) {
            // Both starting values end as 0x0045: the mask leaves 0x0004 and 0x41 is added.
            EXPECT_EQ(m.flags, ((c.shown ? 0x1004 : 0x1045) & 0xEFBE) | 0x41) << c.what;
            EXPECT_EQ(m.kept_in_grid, 0) << c.what;
        } else {
            // A shown copter that stays shown keeps 0x1004. A hidden one loses 0x41 and gets
            // 0x1000 back, which gives the same value.
            EXPECT_EQ(m.flags, c.shown ? 0x1004 : (0x1045 & 0xEFBE) | 0x1000) << c.what;
            EXPECT_EQ(m.kept_in_grid, 1) << c.what << ": from the class";
        }
    }
}

TEST(RererCopter, ShowingTakesTheGridByteFromTheClass) {
    for (const bool with_class : {true, false}) {
        CopField r(1);
        if (with_class) r.level.classes->templates[kRererCopterClass].kept_in_grid = 3;
        else r.level.classes->templates.erase(kRererCopterClass);
        r.step();
        r.moby(1).flags = 0x1045;
        // A stale value that neither outcome may keep: it becomes 3 from the class, or 0 when the
        // class has no template.
        r.moby(1).kept_in_grid = 9;
        r.step();
        EXPECT_FALSE(r.hidden(1));
        EXPECT_EQ(r.moby(1).kept_in_grid, with_class ? 3 : 0);
    }
}

TEST(RererCopter, AShotDownCopterShowsAgainAfterItsCountdownOnlyOutOfView) {
    CopField r(1);
    r.with_view = true;
    r.step();
    r.hit(1);
    r.tick();
    ASSERT_TRUE(r.hidden(1));
    int ticks = 1;
    // 2000 ticks are far beyond the countdown of 500, so the loop ends by the limit, with the
    // copter still hidden and its countdown at 0.
    while (r.hidden(1) && ticks < 2000) {
        r.tick();
        ++ticks;
    }
    // The loop lies in the camera's view the whole time: still hidden.
    EXPECT_TRUE(r.hidden(1));
    EXPECT_EQ(r.hidden_ticks(1), 0u);
    r.with_view = false;
    r.tick();
    EXPECT_FALSE(r.hidden(1));

    CopField blind(1);
    blind.step();
    blind.hit(1);
    int shown_after = 0;
    for (int t = 1; t <= 600 && shown_after == 0; ++t) {
        blind.tick();
        if (!blind.hidden(1)) shown_after = t;
    }
    // The tick of the hit already takes one off, so 499 are left after tick 1 and the count
    // reaches 0 on tick 500, which also shows the copter, as there is no view.
    EXPECT_EQ(shown_after, 500) << "hidden for 500 ticks";
}

// ---- Headless ----------------------------------------------------------------------

// Three copters on the loop; every 350 ticks one of them (in turn) is shot
// down; the view is there for ticks 1000 to 2000 and the console switch set
// for ticks 2400 to 2800. Five kills by tick 1750.
struct CopRun {
    CopField field{3};
    uint64_t tick_no = 0;
    // The view, the switch and the hit are set before the field's tick, so they act in the tick
    // whose number they are tied to.
    void tick() {
        ++tick_no;
        field.with_view = tick_no >= 1000 && tick_no < 2000;
        field.set_global(kRererCopterHideWord, tick_no >= 2400 && tick_no < 2800 ? 1u : 0u);
        // The rows hit at ticks 350, 700, 1050, 1400 and 1750 are 2, 3, 1, 2 and 3. The same
        // copter is hit again only after 1050 ticks, long after its 500 have run out.
        if (tick_no % 350 == 0 && tick_no <= 1750) field.hit(1 + (tick_no / 350) % 3);
        field.tick();
    }
};

// Takes in the level's fields, the console words (the kill count and the switch among them), the
// message state and the number of logged calls. The call log enters by its length alone, not by
// its contents.
void cop_digest(Digest& d, const std::unique_ptr<CopRun>& r) {
    test::digest_fields(d, r->field.level);
    for (const auto& [address, word] : r->field.level.game.console_globals) d.add(address, word);
    d.add(r->field.level.game.message_seq, r->field.level.game.message_id, r->field.level.rig->log.calls().size());
}

// The name and the 3000 ticks have to agree with the test below. A change in anything cop_digest
// takes in, down to the last bit of a flown position, gives other digests.
const test::GoldenDigests kCopGoldens[] = {
    {"RererCopter", 3000, 0xd0adffc6a1923583,
     {0xcd7a6c54e32e54a3, 0xaf69389f96250fa7, 0x4aa58b2b13c51cbb, 0xcae030042ba41672, 0xe97124dafbd4762e,
      0x4294eae90994767f, 0xa2a0838bf1d82f7d, 0x100fbc1614f74497, 0xab9ee5a1fc5925eb, 0xac93266e21696491,
      0xefa8837cb2fb0d1a, 0x19803982e0b50899, 0x9a036d4e57d75245, 0xd8898884c330a0e0, 0x20a90c80c3ab3349,
      0xf514cf3963e614dd, 0xcb79429a82bc53c6, 0xfa439326d5dc6e2c, 0xb79fa3fba9ca61c2, 0xae95e9e2a2dc831f,
      0xd5860df8f0a21661, 0x9c248a9c7dcb3e1e, 0x6239e417b61a08d3, 0x455fcebebed19a0b, 0x43c88d3a5484b104,
      0xfbace4920a2e1346, 0x408df76bc3c0bf2c, 0x1baef153805e8980, 0x9efde4b5e3062645, 0x5386cf7eb79f2b3d,
      0x3f07024166a65740, 0xc039fea21a5ddd97, 0x005d32699dd50a0e, 0x5bb64dd01dbd547d, 0x79902202fd762fce,
      0xd09a92140897fc88, 0x278b0bef994a5955, 0x48d3ea22fe41975c, 0xb35bbdd4a9aea4ea, 0x39e8ad888e6a9b58,
      0x36787c915d0d0b90, 0x6f540da60de9828b, 0x731d427c13cfa6fe, 0x1c20b7e056f67fce, 0x02f7b74264090ee1,
      0x5567b8df93dd916d, 0x127141d17340255f, 0x7aa88b5043cfe301, 0x3f06059ed3ff8adf, 0xb557a4220997ef0a,
      0x3d4689f037100465}},
};

TEST(RererCopterHeadless, FiveKillsRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<CopRun>(); };
    // The tick number passed in is ignored, because CopRun counts its own and both start from a
    // fresh run.
    const auto tick = [](std::unique_ptr<CopRun>& r, uint64_t) { r->tick(); };
    const auto digests = test::run_headless(build, tick, cop_digest, 3000);
    // A second run built from nothing must give the same digests, which separates a run that is
    // not repeatable from one that merely differs from the pinned values.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, cop_digest, 3000)));
    EXPECT_TRUE(test::matches_golden(kCopGoldens, "RererCopter", digests));

    // A third run checks facts a digest cannot explain: when the flag rises, what the switch does
    // and that the bank stays a number.
    CopRun run;
    uint32_t flag_at = 0;
    bool all_hidden_by_switch = true, nan = false;
    for (uint64_t t = 1; t <= 3000; ++t) {
        run.tick();
        // Keeps the first tick with the flag set, since 0 means not seen yet and the ticks count
        // from 1.
        if (flag_at == 0 && cop_flag_21(run.field.level.game)) flag_at = uint32_t(t);
        for (uint64_t row = 1; row <= 3; ++row) {
            // The switch is set from tick 2400 on. The check starts one tick later and ends before
            // 2800, where the word is 0 again.
            if (t >= 2401 && t < 2800 && !run.field.hidden(row)) all_hidden_by_switch = false;
            if (std::isnan(run.field.moby(row).rotation.x.to_host())) nan = true;
        }
    }
    EXPECT_EQ(run.field.global(kRererCopterKillWord), 5u);
    EXPECT_EQ(flag_at, 1750u) << "the fifth kill";
    EXPECT_TRUE(all_hidden_by_switch);
    EXPECT_FALSE(nan);
    // By tick 2800 the countdowns are over, there is no view and the switch is off, so nothing
    // keeps a copter hidden.
    for (uint64_t row = 1; row <= 3; ++row) EXPECT_FALSE(run.field.hidden(row)) << row << ": shown again at the end";
}

}  // namespace
}  // namespace qz::game
