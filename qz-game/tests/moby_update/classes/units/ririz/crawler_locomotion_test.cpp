// The crawler's locomotion on the creature arena: the surface it stands on,
// its turn toward that surface against a plain model of the blend, the pull
// and the wall on a step, the landing, the chase's choices, and the bots it
// may go for.
#include "qz-game/src/moby_update/classes/units/ririz/crawler_locomotion.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_pvars.hpp"
#include "qz-game/tests/support/bot_room.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

// Row 1 of the moby table, passed to the locomotion calls below. A target pvar holds a row plus
// one instead, so zero can stand for no target.
constexpr uint64_t kCrawler = 1;
using CrawlD3 = std::array<double, 3>;
using CrawlDQ = std::array<double, 4>;  // x, y, z, w

// A crawler standing upright on the floor, facing +x, walking at 3 per second.
struct CrawlRoom : test::BotRoom {
    // The identity rows make row 0 the forward axis, row 1 the side and row 2 the up axis, the
    // order the alignment model builds them in too.
    explicit CrawlRoom(float x = 120, float y = 120, float z = 8) : BotRoom(3) {
        MobyRecord& m = moby(kCrawler);
        m.class_id = 1051;
        m.state = 1;
        m.position = test::vec(x, y, z);
        set_rows({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
        // The block has to be assigned before the pvar writes below, since assign fills it with
        // zeros and would wipe the speed and the region.
        m.pvars.assign(0x250, 0);
        pvar_write_f32(ctx.table, kCrawler, crawler_pvar::kSpeed, test::f32(3.0f));
        // Reads as -1 when signed: no particular region is named. The chase cases below still find
        // the marked wall of region 0 with this value.
        set_u32(kCrawler, crawler_pvar::kWallRegion, 0xffffffffu);
    }
    // Writes three lanes of each row and leaves the fourth (matrix elements 3, 7 and 11) as it
    // was, so a test can set those lanes before or after this call.
    void set_rows(const std::array<float, 3>& a, const std::array<float, 3>& b, const std::array<float, 3>& c) {
        MobyRecord& m = moby(kCrawler);
        const std::array<std::array<float, 3>, 3> rows{a, b, c};
        for (size_t r = 0; r < 3; ++r)
            for (size_t k = 0; k < 3; ++k) m.matrix[4 * r + k] = test::f32(rows[r][k]);
    }
    float row(size_t r, size_t k) { return moby(kCrawler).matrix[4 * r + k].to_host(); }
    // Any index above 1 gives z, so callers keep to 0, 1 and 2.
    float pos(size_t k) {
        const Ps2Vec& p = moby(kCrawler).position;
        return (k == 0 ? p.x : k == 1 ? p.y : p.z).to_host();
    }
};

// ---- The plain model: the same frame and blend worked in double -----------------

CrawlD3 crawl_d_unit(const CrawlD3& v) {
    // A zero vector comes back as zeros instead of dividing by zero. The alignment model relies on
    // this when the facing has no part across the surface.
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return l == 0 ? CrawlD3{} : CrawlD3{v[0] / l, v[1] / l, v[2] / l};
}
// Rows in, unit quaternion out, and the exact inverse of the row formulas at the end of
// crawl_d_align. If a sign is flipped in one of the two, the model turns the wrong way.
CrawlDQ crawl_d_quat(const std::array<CrawlD3, 3>& m) {
    // Shepperd's method over the rows, the same sign rule as the game's.
    CrawlDQ q;
    const double t = m[0][0] + m[1][1] + m[2][2];
    if (t > 0) {
        // For a rotation, t + 1 equals 4w², so s is 4w and each difference of mirrored elements,
        // such as 4xw, divides down to x, y or z. The other branches do the same with the largest
        // diagonal element, so that the divisor stays well away from zero.
        const double s = std::sqrt(t + 1) * 2;
        q = {(m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, s / 4};
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const double s = std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]) * 2;
        q = {s / 4, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s};
    } else if (m[1][1] > m[2][2]) {
        const double s = std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]) * 2;
        q = {(m[0][1] + m[1][0]) / s, s / 4, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s};
    } else {
        const double s = std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]) * 2;
        q = {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, s / 4, (m[1][0] - m[0][1]) / s};
    }
    // Rows with a zeroed axis are no rotation and give a quaternion that is not of unit length, so
    // it is scaled here. A zero one becomes the identity.
    const double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    return l == 0 ? CrawlDQ{0, 0, 0, 1} : CrawlDQ{q[0] / l, q[1] / l, q[2] / l, q[3] / l};
}
// Builds the frame the crawler should end in, then goes a tenth of the way there from its present
// one. The normal and the facing may have any length, as both are scaled on the way.
std::array<CrawlD3, 3> crawl_d_align(const std::array<CrawlD3, 3>& now, const CrawlD3& normal, const CrawlD3& facing) {
    const CrawlD3 up = crawl_d_unit(normal);
    // Length of the facing along the normal. Taking that part away leaves the forward axis flat on
    // the surface: up (0, 0, 1) with facing (3, 0, 4) gives a = 4 and forward (1, 0, 0).
    const double a = facing[0] * up[0] + facing[1] * up[1] + facing[2] * up[2];
    const CrawlD3 fw = crawl_d_unit({facing[0] - up[0] * a, facing[1] - up[1] * a, facing[2] - up[2] * a});
    // Up crossed with forward, in that order, which keeps the rows right-handed: up +z and forward
    // +x give side +y. The other order would mirror the frame, and a quaternion cannot express
    // that.
    const CrawlD3 side{up[1] * fw[2] - up[2] * fw[1], up[2] * fw[0] - up[0] * fw[2], up[0] * fw[1] - up[1] * fw[0]};
    const CrawlDQ q0 = crawl_d_quat(now);
    CrawlDQ q1 = crawl_d_quat({fw, side, up});
    double d = q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3];
    // A quaternion and its negative are the same rotation. Flipping the goal when the dot product
    // is negative makes the blend take the short way round.
    if (d < 0) {
        for (double& c : q1) c = -c;
        d = -d;
    }
    // These plain weights serve when the two are nearly equal: sin(th) would then be close to
    // zero, and rounding could push d above 1, where acos has no value.
    double w0 = 0.9, w1 = 0.1;
    if (d <= 0.9995) {
        const double th = std::acos(std::max(d, -1.0));
        // Spherical blend. For d = 0, th is 90 degrees and the weights are sin 81° = 0.988 and sin
        // 9° = 0.156. As th is half the angle between the frames, a half turn apart becomes an 18
        // degree turn.
        w0 = std::sin(0.9 * th) / std::sin(th);
        w1 = std::sin(0.1 * th) / std::sin(th);
    }
    CrawlDQ q;
    for (size_t i = 0; i < 4; ++i) q[i] = w0 * q0[i] + w1 * q1[i];
    // The plain weights leave the sum a little shorter than one, and the row formulas below hold
    // for a unit quaternion.
    const double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (double& c : q) c /= l;
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    return {CrawlD3{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
            CrawlD3{2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
            CrawlD3{2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
}

// A random rotation's rows (from a random unit quaternion).
std::array<CrawlD3, 3> crawl_random_rows(std::mt19937& g) {
    // Four independent normal values have no preferred direction, so once scaled to length one
    // they give rotations spread evenly, with no bias toward an axis.
    std::normal_distribution<double> n(0, 1);
    CrawlDQ q{n(g), n(g), n(g), n(g)};
    const double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (double& c : q) c /= l;
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    return {CrawlD3{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
            CrawlD3{2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
            CrawlD3{2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
}

TEST(CrawlerAlign, TurnsATenthOfTheWayAsThePlainModelDoes) {
    // The fixed seed repeats the same sequence on each run, so a failing trial can be found again
    // by the number in its trace.
    std::mt19937 g(120);
    std::normal_distribution<double> n(0, 1);
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        // A fresh room for each trial, because the alignment rewrites the rows and one trial's
        // result would otherwise leak into the next.
        CrawlRoom r;
        std::array<CrawlD3, 3> now = crawl_random_rows(g);
        CrawlD3 normal{n(g), n(g), n(g)};
        CrawlD3 facing{n(g), n(g), n(g)};
        // The up axis already agrees here, so what remains is a turn about it toward the random
        // facing.
        if (trial % 10 == 0) normal = now[2];  // standing on it already: the near-equal blend
        // The facing's part along the normal is all of it (a = 3), so forward and side come out
        // zero. The quaternion of those rows is (0, 0, 0, 0.707), scaled to the identity, and the
        // game has to turn toward the same.
        if (trial % 10 == 1) normal = {0, 0, 1}, facing = {0, 0, 3};  // facing along the normal: no forward axis
        // The rows as the game keeps them (single floats), the model fed the same.
        for (auto& row : now)
            for (double& c : row) c = double(float(c));
        for (double& c : normal) c = double(float(c));
        for (double& c : facing) c = double(float(c));
        r.set_rows({float(now[0][0]), float(now[0][1]), float(now[0][2])},
                   {float(now[1][0]), float(now[1][1]), float(now[1][2])},
                   {float(now[2][0]), float(now[2][1]), float(now[2][2])});
        // A value that is neither 0 nor 1, so that a rewrite of the whole row would show in the
        // last check.
        r.moby(kCrawler).matrix[3] = test::f32(0.25f);
        crawler_align(r.ctx.table, kCrawler, test::vec(float(normal[0]), float(normal[1]), float(normal[2])),
                      test::vec(float(facing[0]), float(facing[1]), float(facing[2])));
        // Worked from the saved rows, as the room's own matrix has been overwritten by now.
        const std::array<CrawlD3, 3> want = crawl_d_align(now, normal, facing);
        for (size_t i = 0; i < 3; ++i)
            for (size_t k = 0; k < 3; ++k) ASSERT_NEAR(r.row(i, k), want[i][k], 2e-4) << i << "," << k;
        EXPECT_EQ(r.moby(kCrawler).matrix[3].to_host(), 0.25f) << "the fourth lanes keep their values";
    }
}

TEST(CrawlerLocomotion, TheSurfaceUnderItOrItsOwnUpAxis) {
    // The floor lies at z = 8, so this crawler hovers 0.2 above it. Just the direction of the
    // normal is checked, not its length.
    CrawlRoom floor(120, 120, 8.2f);
    const Ps2Vec up = crawler_surface_normal(floor.ctx, kCrawler);
    EXPECT_EQ(up.x.to_host(), 0.0f);
    EXPECT_EQ(up.y.to_host(), 0.0f);
    EXPECT_GT(up.z.to_host(), 0.0f) << "the floor faces up";
    EXPECT_EQ(up.w.to_host(), 0.0f);
    // In mid-air the third row comes back as it is, its w included.
    CrawlRoom air(120, 120, 30);
    // An up row of length 2 shows that the fallback does not scale the row to one. Element 11, set
    // next, is that row's fourth lane.
    air.set_rows({1, 0, 0}, {0, 1, 0}, {0, 0, 2});
    air.moby(kCrawler).matrix[11] = test::f32(0.5f);
    const Ps2Vec kept = crawler_surface_normal(air.ctx, kCrawler);
    EXPECT_EQ(kept, (Ps2Vec{test::f32(0), test::f32(0), test::f32(2), test::f32(0.5f)}));
    // On the wall (the crawler's up axis toward -y, a hand's breadth off it).
    CrawlRoom wall(120, 159.8f, 12);
    // Forward +x, side +z, up -y: still right-handed, as if it had crept up onto the wall at y =
    // 160. At z = 12 it is four units above the floor.
    wall.set_rows({1, 0, 0}, {0, 0, 1}, {0, -1, 0});
    const Ps2Vec w = crawler_surface_normal(wall.ctx, kCrawler);
    EXPECT_LT(w.y.to_host(), 0.0f);
    EXPECT_EQ(w.z.to_host(), 0.0f);
}

TEST(CrawlerLocomotion, AStepPullsTowardTheSurfaceAndStopsAtTheWall) {
    // In mid-air: a sixtieth down along minus the up axis, nothing else.
    CrawlRoom air(120, 120, 30);
    crawler_step(air.ctx, kCrawler, test::vec(0, 0, 0), false);
    EXPECT_EQ(air.pos(0), 120.0f);
    EXPECT_NEAR(air.pos(2), 30.0f - 1.0f / 60.0f, 1e-5f);
    // The w lane: the velocity's, the up row's and the old one summed.
    CrawlRoom lanes(120, 120, 30);
    // 1 + 0.5 + 0.25 are exact in binary, so equality can be asked for, and leaving out any one of
    // the three would give a different sum.
    lanes.moby(kCrawler).position.w = test::f32(1.0f);
    lanes.moby(kCrawler).matrix[11] = test::f32(0.5f);
    crawler_step(lanes.ctx, kCrawler, {test::f32(0), test::f32(0), test::f32(0), test::f32(0.25f)}, false);
    EXPECT_EQ(lanes.moby(kCrawler).position.w.to_host(), 1.75f);
    // Two units toward the wall at y = 160 from 159: stopped on this side.
    CrawlRoom wall(120, 159, 8.5f);
    // The vector is the movement for this one tick, not a speed per second: unhindered, it would
    // end at y = 161, beyond the wall.
    crawler_step(wall.ctx, kCrawler, test::vec(0, 2, 0), false);
    EXPECT_LE(wall.pos(1), 160.0f);
    EXPECT_GT(wall.pos(1), 159.0f);
    EXPECT_LT(wall.pos(2), 8.6f) << "back down from the lifted probe";
    // Walking on the floor: forward at 3 per second, a twentieth a tick.
    CrawlRoom walk(120, 120, 8);
    // 3 / 60 = 0.05 forward. The pull alone would leave z at 7.983, which the last check would
    // refuse, so the floor must have pushed the crawler back up.
    crawler_walk(walk.ctx, kCrawler, test::vec(1, 0, 0), false);
    EXPECT_NEAR(walk.pos(0), 120.05f, 1e-4f);
    EXPECT_NEAR(walk.pos(1), 120.0f, 1e-5f);
    EXPECT_GE(walk.pos(2), 8.0f - 1e-4f) << "pushed back out of the floor";
}

TEST(CrawlerLocomotion, LandingPutsItOnTheGroundInState7) {
    struct Case {
        const char* what;
        float x, z, want_z;
    };
    // With no ground under x = 60 the height ends at 0, and the crawler still goes into state 7
    // with its phase at 1.
    const Case cases[] = {
        {"above the floor", 120, 9.5f, 8.0f},
        {"a touch above", 120, 8.001f, 8.0f},
        {"nothing below", 60, 9.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrawlRoom r(c.x, 120, c.z);
        crawler_land(r.ctx, kCrawler);
        EXPECT_EQ(r.moby(kCrawler).state, 7);
        EXPECT_EQ(r.moby(kCrawler).anim.phase.to_host(), 1.0f);
        EXPECT_NEAR(r.pos(2), c.want_z, 1e-4f);
    }
}

// ---- The chase --------------------------------------------------------------------

constexpr uint64_t kCrawlChased = 2;

// The w lane carries the mark: 1 for a marked point, 0 for an unmarked one.
Ps2Vec crawl_wall_point(float x, float y, float w) { return {test::f32(x), test::f32(y), test::f32(8), test::f32(w)}; }

// The crawler of CrawlRoom after a bot at (x, 120), with sequences of eight
// frames; region 0 an outline whose closing edge is the wall x = 121 (from
// y 100 to 140) and region 1 the same outline unmarked.
struct CrawlChaseRoom : CrawlRoom {
    // The crawler stands at x = 120, one unit short of the wall at x = 121. Of region 0's edges
    // just the closing one, from the last point back to the first, has both ends marked.
    explicit CrawlChaseRoom(float target_x, float target_y = 120) {
        animated(1051, 14, 8);
        moby(kCrawler).state = 9;
        moby(kCrawlChased).class_id = kGadgetbotClass;
        moby(kCrawlChased).state = 5;
        moby(kCrawlChased).position = test::vec(target_x, target_y, 8);
        // Row plus one: row 2 is stored as 3.
        set_u32(kCrawler, crawler_pvar::kTarget, uint32_t{kCrawlChased + 1});
        set_u32(kCrawler, crawler_pvar::kTargetState, 0);
        set_u32(kCrawler, crawler_pvar::kAlert, 30);
        // Three units cover the wall one unit ahead. A case that wants it out of reach lowers this
        // to 0.5.
        pvar_write_f32(ctx.table, kCrawler, crawler_pvar::kLeapRange, test::f32(3.0f));
        game().path_table = {
            {crawl_wall_point(121, 140, 1), crawl_wall_point(110, 140, 0), crawl_wall_point(110, 100, 0),
             crawl_wall_point(121, 100, 1)},
            {crawl_wall_point(121, 140, 0), crawl_wall_point(110, 140, 0), crawl_wall_point(110, 100, 0),
             crawl_wall_point(121, 100, 0)},
        };
    }
};

TEST(CrawlerChase, StrikesLeapsOrEndsTheHunt) {
    struct Case {
        const char* what;
        bool in_region;
        float target_x;
        uint32_t target_state, alert;
        int32_t wall_region;
        float leap_range;
        uint8_t sequence_before;  // 0: none requested
        uint8_t state, sequence, start;
    };
    // Distances are from x = 120: targets 1 and 1.5 units away are struck at, those 3 or more away
    // are not. Sequence 5 goes with the strike (state 12), 6 with the leap (11), and 13 is the end
    // of the hunt. The strike starts at frame 4 without the region flag and at frame 0 with it.
    const Case cases[] = {
        {"near, open ground: the strike from frame 4", false, 121.5f, 0, 30, -1, 3, 0, 12, 5, 4},
        {"far, the target gone: the hunt ends", false, 130, 2, 30, -1, 3, 0, 13, 0, 0},
        {"far, the target still there: on", false, 130, 0, 30, -1, 3, 0, 9, 0, 0},
        {"near, already striking: not started again", false, 121.5f, 0, 30, -1, 3, 5, 12, 5, 7},
        {"no region flag: the wall is not looked at", false, 123, 0, 30, -1, 3, 0, 9, 0, 0},
        {"the wall close on the way: the leap", true, 123, 0, 30, -1, 3, 0, 11, 6, 0},
        {"already leaping: not started again", true, 123, 0, 30, -1, 3, 6, 11, 6, 7},
        {"the wall past the leap range, near: the strike from frame 0", true, 121.5f, 0, 30, -1, 0.5f, 0, 12,
         5, 0},
        {"the wall past the leap range, far: on", true, 125, 0, 30, -1, 0.5f, 0, 9, 0, 0},
        {"the alert run out: the hunt ends, near or not", true, 121.5f, 0, 0, -1, 3, 0, 13, 0, 0},
        {"an unmarked region: no leap", true, 123, 0, 30, 1, 3, 0, 9, 0, 0},
        {"no wall between, near: the strike", true, 119, 0, 30, -1, 3, 0, 12, 5, 0},
        {"in region, far, target gone: the hunt goes on while alert", true, 130, 2, 30, 1, 3, 0, 9, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrawlChaseRoom r(c.target_x);
        MobyRecord& m = r.moby(kCrawler);
        m.anim.target_sequence = c.sequence_before;
        // Frame 7 is no start frame of the chase, so finding it afterwards proves that no sequence
        // was started anew.
        m.anim.next_frame = 7;
        r.set_u32(kCrawler, crawler_pvar::kTargetState, c.target_state);
        r.set_u32(kCrawler, crawler_pvar::kAlert, c.alert);
        r.set_u32(kCrawler, crawler_pvar::kWallRegion, uint32_t(c.wall_region));
        pvar_write_f32(r.ctx.table, kCrawler, crawler_pvar::kLeapRange, test::f32(c.leap_range));
        crawler_chase(r.ctx, kCrawler, c.in_region);
        EXPECT_EQ(int(r.moby(kCrawler).state), int(c.state));
        EXPECT_EQ(int(r.moby(kCrawler).anim.target_sequence), int(c.sequence));
        // With no sequence asked for, the 7 set above must still be there.
        EXPECT_EQ(int(r.moby(kCrawler).anim.next_frame), int(c.sequence == 0 ? 7 : c.start));
    }
}

TEST(CrawlerChase, HeadsForTheTargetTurnedByItsOffset) {
    struct Case {
        const char* what;
        bool linked;
        float target_y, offset;
        int forward_y_sign;  // the sign of the forward row's y after the tick
    };
    // Facing +x, left is +y, and a positive offset turns that way. From (120, 120) the origin lies
    // toward (-1, -1), hence the negative sign without a target.
    const Case cases[] = {
        {"straight ahead", true, 120, 0, 0},
        {"to its left", true, 125, 0, 1},
        {"ahead, a quarter turn added", true, 120, 1.5707964f, 1},
        {"ahead, a quarter turn taken off", true, 120, -1.5707964f, -1},
        {"no target: toward the origin", false, 120, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrawlChaseRoom r(130, c.target_y);
        if (!c.linked) r.set_u32(kCrawler, crawler_pvar::kTarget, 0);
        pvar_write_f32(r.ctx.table, kCrawler, crawler_pvar::kChaseOffset, test::f32(c.offset));
        crawler_chase(r.ctx, kCrawler, false);
        const float y = r.row(0, 1);
        if (c.forward_y_sign == 0) {
            EXPECT_EQ(y, 0.0f);
        } else {
            // One tick turns a tenth of the way. The smallest case, 5 across and 10 ahead, is 26.6
            // degrees off, so it turns about 2.7 degrees and y becomes 0.046, still well over the
            // limit.
            EXPECT_GT(y * float(c.forward_y_sign), 0.01f);
        }
        // The walk itself: about a twentieth along the new forward axis.
        EXPECT_NEAR(std::hypot(r.pos(0) - 120.0f, r.pos(1) - 120.0f), 0.05f, 1e-3f);
    }
}

// A crawler chasing a bot that circles slower than it walks and now and then
// jumps out of reach, in and out of the region (its wall x = 121 across the
// way), the alert running out now and then, the state back to the chase
// every second.
struct CrawlChaseRun {
    CrawlChaseRoom r{130};
    void tick(uint64_t k) {
        const float a = 0.01f * float(k);
        // The bot moves 3 × 0.01 = 0.03 a tick against the crawler's 0.05. Around 119 its circle
        // spans x = 116 to 122 and so crosses the wall; around 111 it stays between 108 and 114.
        const float across = (k / 150) % 2 == 0 ? 119.0f : 111.0f;  // now and then out of reach
        r.moby(kCrawlChased).position = test::vec(across + 3.0f * std::cos(a), 120.0f + 3.0f * std::sin(a), 8);
        // Written on each tick, so the value does not depend on any countdown: 80 ticks alert,
        // then 20 at zero.
        r.set_u32(kCrawler, crawler_pvar::kAlert, k % 100 < 80 ? 30 : 0);
        // Changes together with the circle's centre, so the target counts as gone just while it is
        // far off. Ticks 200 to 299 have that without the region flag, the case that ends the
        // hunt.
        r.set_u32(kCrawler, crawler_pvar::kTargetState, k % 300 < 150 ? 0 : 2);
        if (k % 60 == 0) r.moby(kCrawler).state = 9;
        crawler_chase(r.ctx, kCrawler, (k / 100) % 2 == 1);
    }
};

// Takes in the whole position and matrix, fourth lanes included, so a drift in a lane that the
// other tests pass over still changes the digest.
void crawl_chase_digest(Digest& d, const std::unique_ptr<CrawlChaseRun>& run) {
    const MobyRecord& m = run->r.moby(kCrawler);
    d.add(m.state, m.position.x, m.position.y, m.position.z, m.position.w, m.anim.target_sequence,
          m.anim.next_frame);
    for (const Ps2Float& v : m.matrix) d.add(v);
}

// These values hold for this room, the tick script above and the digest's fields in their order.
// Changing any of them changes the digests, even when the chase itself behaves as before.
const test::GoldenDigests kCrawlChaseGoldens[] = {
    {"CrawlerChase", 600, 0x27dd1ae9b156419b,
     {0x4497a6be8d398992, 0x11f22c2b89e23d5d, 0x248f9f499aff5da0, 0x64292573c3179374, 0x9a64943bf62d1b0c,
      0x3f2f9f56a1e42ecc, 0x747ea7d2be3394f8, 0x177311b89fd28c4d, 0x10458e4782c29555, 0xc2c7b4a5a4e8de91,
      0x1bef6d9c8c02e88d}},
};

TEST(CrawlerChase, ARunAfterACirclingBotIsPinned) {
    const auto build = [] { return std::make_unique<CrawlChaseRun>(); };
    const auto tick = [](std::unique_ptr<CrawlChaseRun>& r, uint64_t k) { r->tick(k); };
    const auto digests = test::run_headless(build, tick, crawl_chase_digest, 600);
    // A second run from a new room must agree with the first. If this fails, the run depends on
    // something outside its own state, and the comparison with the pinned values says little.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, crawl_chase_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kCrawlChaseGoldens, "CrawlerChase", digests));
    // Keeps the pinned run from being one in which the crawler mostly stands still.
    EXPECT_GE(test::distinct_digests(digests), 500u);
    // Every choice of the chase was made on the way.
    CrawlChaseRun run;
    // One counter for each state from 0 to 13. Higher states are counted under 13, which keeps the
    // index inside the array.
    std::array<int, 14> seen{};
    for (uint64_t k = 0; k < 600; ++k) {
        run.tick(k);
        ++seen[std::min<size_t>(run.r.moby(kCrawler).state, 13)];
    }
    for (const int s : {9, 11, 12, 13}) EXPECT_GT(seen[size_t(s)], 0) << "state " << s;
}

TEST(CrawlerLocomotion, OnlyBotsUpAndAboutAreCandidates) {
    test::BotRoom r(12);
    // State k sits in row k + 1 of the table, so the expected rows 3 to 8 and 10 are states 2, 3,
    // 4, 5, 7, 8 and 126.
    const uint8_t states[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 126, 127};
    for (size_t k = 0; k < std::size(states); ++k) {
        r.moby(1 + k).class_id = kGadgetbotClass;
        r.moby(1 + k).state = states[k];
    }
    // Its state would qualify, so it is the class alone that keeps this row out.
    r.moby(12).class_id = 1051;
    r.moby(12).state = 3;
    // The upper bound may lie past the last row. The next call shows the range is half-open: row 4
    // is in, row 8 is not.
    EXPECT_EQ(crawler_bot_candidates(r.ctx, 0, 100), (std::vector<uint64_t>{3, 4, 5, 6, 7, 8, 10}));
    EXPECT_EQ(crawler_bot_candidates(r.ctx, 4, 8), (std::vector<uint64_t>{4, 5, 6, 7}));
    EXPECT_TRUE(crawler_bot_candidates(r.ctx, 8, 4).empty());
}

}  // namespace
}  // namespace qz::game
