// The ravazi hover ship: the console angles and the wrap, the tilt seek and
// the turret against plain models, the segment lengths, the set-up (entry,
// no wake cuboid, a finished group), the removals without a blast, the wake
// cuboid and the entry flight, a follow step against a plain model, the
// attack run's waypoint hop, speed and firing, the recoil and its 59 ticks,
// hits that destroy and the destruction itself, the registry row and a
// headless run from the wake cuboid to the wreck.
#include "qz-game/src/moby_update/classes/units/ravazi/hover_ship.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/board_boost.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hover_ship_rig.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace hvf = hover_ship_field;
namespace hss = hover_ship_state;
namespace hth = creature_host;
using test::HoverShipRig;
using test::kHoverPassenger;
using test::kHoverShip;

// Comparing bit patterns is stricter than comparing floats: == takes -0.0 for 0.0 and finds a NaN
// unequal to itself, while the tests built on this demand the very rounding and the very sign of
// zero that their models produce.
uint32_t hover_bits(float v) { return std::bit_cast<uint32_t>(v); }

TEST(HoverShip, TheConsoleAnglesAndTheWrap) {
    // Bits 0x123 have an empty exponent field, so this is a denormal of about 4e-43. A plain sine
    // would hand such a small value back almost unchanged, so the bitwise match with the sine of
    // -0.0f shows that the input is flushed and its sign kept.
    const float tiny = std::bit_cast<float>(0x00000123u);
    EXPECT_EQ(hover_bits(hover_ship_cos(tiny)), hover_bits(1.0f)) << "a denormal angle is a zero";
    EXPECT_EQ(hover_bits(hover_ship_sin(-tiny)), hover_bits(hover_ship_sin(-0.0f))) << "of its sign";
    // Ordinary angles are held to within 1e-5 of the standard library, not to its bits. That is
    // why the banking model further down calls hover_ship_cos and hover_ship_sin themselves:
    // std::cos there could differ in the last bits and fail a bitwise check.
    EXPECT_NEAR(hover_ship_cos(1.0f), std::cos(1.0f), 1e-5f);
    EXPECT_NEAR(hover_ship_sin(-2.5f), std::sin(-2.5f), 1e-5f);
    const float pi = 3.14159265f;
    struct Case {
        float in, out;
    };
    // The range is half open: pi itself goes to -pi, while -pi stays. Each expected value takes pi
    // off or adds it in two separate steps, because rounding after each step can end in other bits
    // than one step of two pi. For 4.0 the result is about -2.2832.
    for (const Case c : {Case{1.0f, 1.0f}, Case{pi, pi - pi - pi}, Case{4.0f, 4.0f - pi - pi},
                         Case{-pi, -pi}, Case{-4.0f, -4.0f + pi + pi}})
        EXPECT_EQ(hover_bits(hover_ship_wrap(c.in)), hover_bits(c.out)) << c.in;
    // No comparison with a NaN holds, so a NaN must pass through the wrap as a NaN instead of
    // coming out as an angle in range.
    EXPECT_TRUE(std::isnan(hover_ship_wrap(std::numeric_limits<float>::quiet_NaN())));
}

// The damped approach written out on its own: the error over nine degrees,
// the gain and damping, the speed limit, then never past the error.
float tilt_model(float& angle, float& speed, float target, float gain, float damping, float limit) {
    // Both references are updated in place, so a caller carries the same angle and speed from tick
    // to tick. Wrapping the error first makes the approach take the short way round: from 3.0 to
    // -3.0 the error is about +0.283, not -6.
    const float pi = 3.14159265f;
    auto wrap = [&](float x) { return !(x < pi) ? (x - pi) - pi : (x < -pi ? (x + pi) + pi : x); };
    const float e = wrap(target - angle);
    float u = e / 0.15707964f;
    // Beyond nine degrees of error the drive saturates at plus or minus one, so a far target pulls
    // no harder than one nine degrees away; inside that band the pull shrinks in proportion.
    u = std::fmin(1.0f, std::fmax(-1.0f, u));
    float v = (gain * u - damping * speed) + speed;
    v = std::fmin(limit, std::fmax(-limit, v));
    // The order of the two clamps and the store matters. Capping at the error comes last, so a
    // step cannot overshoot, and the capped value is what is kept as speed, so no surplus carries
    // over. With error 0.001 and gain 0.5, v is about 0.0032 and is cut to 0.001, which lands on
    // the target.
    v = std::fmin(std::fabs(e), std::fmax(-std::fabs(e), v));
    speed = v;
    angle = wrap(angle + v);
    return angle;
}

TEST(HoverShip, TheTiltSeekMatchesThePlainModelOnEveryAxis) {
    struct Case {
        uint32_t axis;
        float start, target, gain, damping, limit;
    };
    // Each row stresses another part of the seek: a positive and a negative approach at slow
    // rates, an approach through the jump from pi to -pi, and a gain so strong that the cap at the
    // remaining error decides the step.
    const Case cases[] = {
        {0, 0.0f, 0.3f, 0.00029088825f, 0.00058177649f, 0.026179941f},
        {1, 0.2f, -0.25f, 0.00014544412f, 0.00029088825f, 0.013089971f},
        {2, 3.0f, -3.0f, 0.01f, 0.02f, 0.1f},  // across the wrap
        {1, 0.0f, 0.001f, 0.5f, 0.0f, 1.0f},   // the step stops on the target
    };
    for (const Case& c : cases) {
        HoverShipRig r;
        r.ship();
        // The three angles start alike so that one start value serves whichever axis the row
        // selects. The model's speed starts at zero, so the value at offset 540 has to be zero too
        // for the first tick to agree.
        r.moby(kHoverShip).rotation = hth::point(c.start, c.start, c.start, 0);
        float angle = c.start, speed = 0.0f;
        for (int k = 0; k < 80; ++k) {
            // The last argument is the offset in the ship's block where the seek keeps its speed
            // between calls; the check below reads the same offset. Angle and speed are both
            // compared each tick, so a drift is caught on the tick where it begins.
            hover_ship_seek_tilt(r.ctx.table, kHoverShip, c.axis, c.target, c.gain, c.damping, c.limit, 540);
            tilt_model(angle, speed, c.target, c.gain, c.damping, c.limit);
            const Ps2Vec& rot = r.moby(kHoverShip).rotation;
            const float got = hth::f(c.axis == 0 ? rot.x : (c.axis == 1 ? rot.y : rot.z));
            ASSERT_EQ(hover_bits(got), hover_bits(angle)) << c.axis << " tick " << k;
            ASSERT_EQ(hover_bits(r.f(kHoverShip, 540)), hover_bits(speed));
        }
        // Only the last row has gain 0.5. Its first step reaches 0.001 exactly; on the next the
        // error is zero, the cap drops the speed to zero as well, and the angle stays put for the
        // rest of the 80 ticks.
        if (c.gain == 0.5f) {
            EXPECT_EQ(angle, c.target);
        }
    }
}

TEST(HoverShip, MovingBanksLikeThePlainModel) {
    HoverShipRig r;
    r.ship();
    r.place(kHoverShip, 100, 100, 20);
    r.moby(kHoverShip).rotation = hth::point(0.01f, -0.02f, 0.7f, 0);
    // The bank goals come from this stored speed, not from the length of the step vector passed
    // in. The two differ on purpose here, so a mix-up would show in the angles.
    hth::set_pvar_f32(r.ctx.table, kHoverShip, hvf::kSpeed, 0.12f);
    const uint32_t w0 = r.moby(kHoverShip).position.w.bits;
    float roll = 0.01f, pitch = -0.02f, roll_speed = 0.0f, pitch_speed = 0.0f;
    float x = 100.0f, y = 100.0f, z = 20.0f;
    const float pi = 3.14159265f;
    auto wrap = [&](float a) { return !(a < pi) ? (a - pi) - pi : (a < -pi ? (a + pi) + pi : a); };
    for (int k = 0; k < 60; ++k) {
        // The steps swing forward and back along x, and on every seventh tick the sideways part is
        // exactly zero, so the travel direction keeps jumping and the tilt goals change sign
        // during the run.
        const float sx = 0.1f * std::cos(0.2f * k), sy = k % 7 == 0 ? 0.0f : 0.08f, sz = 0.01f;
        const float divisor = k % 2 == 0 ? 10.0f : 20.0f;
        // The step's fourth component, 5.0, must have no effect; the saved bits of the position's
        // fourth lane are compared after the loop to prove it.
        hover_ship_move_and_bank(r.ctx.table, kHoverShip, {sx, sy, sz, 5.0f}, divisor);
        x += sx;
        y += sy;
        z += sz;
        const float dir = sx == 0.0f && sy == 0.0f ? 0.0f : host::atan2_f32(sy, sx);
        // Travel direction relative to the heading of 0.7 splits the bank: its cosine drives the
        // pitch and its negated sine the roll, so flying straight ahead pitches the ship without
        // rolling it.
        const float c = wrap(dir - 0.7f);
        const float s = 0.12f;
        // For speed 0.12 and divisor 10 the full pitch goal is 0.12 * 0.34906584 / 0.16666668,
        // about 0.2513 radians. Divisor 20 halves it, so alternating the divisors makes the goal
        // jump on each tick and the seek has to chase it.
        const float pitch_goal = s * 0.34906584f * hover_ship_cos(c) / (divisor * 0.016666668f);
        const float roll_goal = s * -0.34906584f * hover_ship_sin(c) / (divisor * 0.016666668f);
        tilt_model(pitch, pitch_speed, pitch_goal, 0.00014544412f, 0.00029088825f, 0.013089971f);
        // Roll uses twice the gain, damping and speed limit of pitch, so swapping the two sets of
        // rates would fail within the first ticks.
        tilt_model(roll, roll_speed, roll_goal, 0.00029088825f, 0.00058177649f, 0.026179941f);
        const MobyRecord& m = r.moby(kHoverShip);
        ASSERT_EQ(hover_bits(hth::f(m.position.x)), hover_bits(x)) << k;
        ASSERT_EQ(hover_bits(hth::f(m.position.y)), hover_bits(y)) << k;
        ASSERT_EQ(hover_bits(hth::f(m.position.z)), hover_bits(z)) << k;
        ASSERT_EQ(hover_bits(hth::f(m.rotation.y)), hover_bits(pitch)) << k;
        ASSERT_EQ(hover_bits(hth::f(m.rotation.x)), hover_bits(roll)) << k;
        ASSERT_EQ(hover_bits(r.f(kHoverShip, hvf::kRollSpeed)), hover_bits(roll_speed)) << k;
    }
    EXPECT_EQ(r.moby(kHoverShip).position.w.bits, w0) << "the fourth lane is not moved";
}

TEST(HoverShip, TheTurretTracksLikeThePlainModel) {
    HoverShipRig r;
    r.ship();
    r.place(kHoverShip, 100, 100, 20);
    // A world matrix turned 30 degrees about z.
    const float c30 = 0.8660254f, s30 = 0.5f;
    auto& mx = r.moby(kHoverShip).matrix;
    // The ship's first axis goes into entries 0 and 1 and its second into 4 and 5. The model below
    // projects the aim onto these axes, which turns a world offset into the ship's own frame.
    mx[0] = hth::w(c30), mx[1] = hth::w(s30), mx[4] = hth::w(-s30), mx[5] = hth::w(c30);
    float yaw = 0.3f, yaw_speed = 0.0f, pitch = 0.0f, pitch_speed = 0.0f;
    hth::set_pvar_f32(r.ctx.table, kHoverShip, hvf::kTurretYaw, yaw);
    const float pi = 3.14159265f;
    auto wrap = [&](float a) { return !(a < pi) ? (a - pi) - pi : (a < -pi ? (a + pi) + pi : a); };
    // Unlike tilt_model, this helper expects an error that is already wrapped and returns the
    // step, leaving the caller to add it and wrap the sum. Its speed reference still carries over
    // between ticks.
    auto damped = [](float e, float& m, float g, float d, float limit) {
        const float u = std::fmin(1.0f, std::fmax(-1.0f, e / 0.15707964f));
        float v = (-d * m + u * g) + m;
        v = std::fmin(limit, std::fmax(-limit, v));
        v = std::fmin(std::fabs(e), std::fmax(-std::fabs(e), v));
        m = v;
        return v;
    };
    for (int k = 0; k < 90; ++k) {
        // At tick 45 the aim jumps from a point below the ship to one above it and on another
        // side, so yaw and pitch both have to reverse while they still hold speed from the first
        // target.
        const std::array<float, 4> aim{k < 45 ? 80.0f : 120.0f, k < 45 ? 130.0f : 70.0f, k < 45 ? 8.0f : 30.0f, 1};
        // The routine returns the point it aims from, and the model measures its offsets from that
        // point. The test therefore needs no figure of its own for where the turret sits on the
        // ship.
        const std::array<float, 4> j = hover_ship_aim_turret(r.ctx, kHoverShip, aim);
        const float dx = aim[0] - j[0], dy = aim[1] - j[1], dz = aim[2] - j[2];
        const float lx = (dx * c30 + dy * s30) + dz * 0.0f;
        const float ly = (dx * -s30 + dy * c30) + dz * 0.0f;
        const float lz = (dx * 0.0f + dy * 0.0f) + dz * 1.0f;
        yaw = wrap(yaw + damped(wrap(host::atan2_f32(ly, lx) - yaw), yaw_speed, 0.0017453295f, 0.003490659f,
                                0.104719765f));
        const float elevation = host::atan2_f32(lz, host::sqrt_f32(lx * lx + ly * ly));
        // Elevation is negated before the seek, so a target above the turret gives a negative
        // pitch. The pitch has half the yaw's gain and a quarter of its speed limit.
        pitch = wrap(pitch + damped(wrap(-elevation - pitch), pitch_speed, 0.00087266474f, 0.0017453295f,
                                    0.026179941f));
        ASSERT_EQ(hover_bits(r.f(kHoverShip, hvf::kTurretYaw)), hover_bits(yaw)) << k;
        ASSERT_EQ(hover_bits(r.f(kHoverShip, hvf::kTurretYawSpeed)), hover_bits(yaw_speed)) << k;
        ASSERT_EQ(hover_bits(r.f(kHoverShip, hvf::kTurretPitch)), hover_bits(pitch)) << k;
        ASSERT_EQ(hover_bits(r.f(kHoverShip, hvf::kTurretPitchSpeed)), hover_bits(pitch_speed)) << k;
    }
}

TEST(HoverShip, SegmentLengthsSkipTheLastTwoPoints) {
    HoverShipRig r;
    PathPoints& a = r.game().path_table.at(test::kHoverAttackA);
    // Moving point 1 gives lengths that are easy to check by hand: from (90, 130) the offset is
    // (6, 8), length 10, and on to (110, 130) it is (14, -8), whose squares sum to 260.
    a[1] = hth::point(96, 138, 20, 0);
    // Marker values go into the last two points first, so that leaving them alone can be told
    // apart from writing a length of 10 there.
    a[3].w = hth::w(7.0f);
    a[4].w = hth::w(9.0f);
    hover_ship_spline_lengths(r.game(), test::kHoverAttackA);
    EXPECT_EQ(hth::f(a[0].w), 10.0f);
    EXPECT_EQ(hth::f(a[1].w), std::sqrt(260.0f));
    EXPECT_EQ(hth::f(a[2].w), 10.0f);
    EXPECT_EQ(hth::f(a[3].w), 7.0f) << "the second-to-last point keeps its w";
    EXPECT_EQ(hth::f(a[4].w), 9.0f);
    r.game().path_table.push_back({hth::point(0, 0, 0, 3), hth::point(5, 0, 0, 4)});
    const int32_t two = static_cast<int32_t>(r.game().path_table.size()) - 1;
    hover_ship_spline_lengths(r.game(), two);
    EXPECT_EQ(hth::f(r.game().path_table.at(two)[0].w), 3.0f) << "a two-point spline keeps both";
    std::array<float, 4> p{};
    r.game().path_table.push_back({});
    // An empty path has no point to start from, so the call must report false. The index is two +
    // 1 because the empty path was pushed right after the two-point one.
    EXPECT_FALSE(hover_ship_spline_start(r.game(), two + 1, p));
    EXPECT_TRUE(hover_ship_spline_start(r.game(), test::kHoverAttackB, p));
    EXPECT_EQ(p, (std::array<float, 4>{130, 90, 22, 0}));
}

TEST(HoverShip, TheSetUpWritesItsRecordAndChoosesEntryOrAttack) {
    HoverShipRig r;
    r.ship();
    // The first update runs the set-up alone: it fills the ship's block, places the ship and its
    // passenger, and leaves the state for the next update to act on. The tests further on rely on
    // this single call to get a ready ship.
    hover_ship_update(r.ctx, kHoverShip);
    const MobyRecord& m = r.moby(kHoverShip);
    EXPECT_EQ(m.state, hss::kEntry);
    EXPECT_EQ(m.shadow_byte, 32);
    EXPECT_EQ(r.f(kHoverShip, hvf::kHealth), 3.0f);
    EXPECT_EQ(hth::pvar_u8(r.ctx.table, kHoverShip, 40), 2);
    EXPECT_EQ(hth::pvar_u8(r.ctx.table, kHoverShip, 88), 25);
    EXPECT_EQ(r.i(kHoverShip, hvf::kSplineA), test::kHoverAttackA);
    EXPECT_EQ(r.i(kHoverShip, hvf::kSplineB), test::kHoverAttackB);
    EXPECT_EQ(r.i(kHoverShip, hvf::kVoice), -1);
    EXPECT_EQ(r.i(kHoverShip, hvf::kWaypointA), 1);
    EXPECT_EQ(m.spawn_mark, 128) << "drawn at least 128 away";
    EXPECT_EQ(r.f(kHoverShip, hvf::kTurretYaw), hth::f(m.rotation.z)) << "the turret along the heading";
    EXPECT_NEAR(hth::f(m.position.x), 40.0f, 1e-4f) << "at the entry's start";
    EXPECT_NEAR(hth::f(m.position.y), 120.0f, 1e-4f);
    EXPECT_GT(hth::f(r.game().path_table[test::kHoverEntry][0].w), 5.0f) << "the entry's segment lengths";
    const MobyRecord& p = r.moby(kHoverPassenger);
    // The passenger must lose both bits of 0x0041 and have both bits of 0x0006 set. The
    // destruction test later checks that the 0x0006 bits are cleared again on release.
    EXPECT_EQ(p.flags & 0x0041, 0x0000);
    EXPECT_EQ(p.flags & 0x0006, 0x0006) << "carried";
    EXPECT_EQ(p.position, m.position);
    EXPECT_EQ(p.activation_distance, 0);

    struct Case {
        const char* name;
        int32_t wake, entry;
        bool group_done;
    };
    // Each row spoils one condition for the entry flight and leaves the others as the rig sets
    // them. All must fall back to the attack state at path A's start, (90, 130), and index 40
    // shows that an entry index past the table counts as no entry.
    for (const Case c : {Case{"no wake cuboid", -1, test::kHoverEntry, false}, Case{"no entry spline", test::kHoverWake, -1, false},
                         Case{"an entry outside the table", test::kHoverWake, 40, false},
                         Case{"a finished group", test::kHoverWake, test::kHoverEntry, true}}) {
        HoverShipRig q;
        q.ship();
        q.set_i(kHoverShip, hvf::kWakeCuboid, c.wake);
        q.set_i(kHoverShip, hvf::kEntrySpline, c.entry);
        // The group has to be finished before the first update, since the choice between entry and
        // attack is made there.
        if (c.group_done) level_request_2(q.ctx, 2);
        hover_ship_update(q.ctx, kHoverShip);
        EXPECT_EQ(q.moby(kHoverShip).state, hss::kAttack) << c.name;
        EXPECT_NEAR(hth::f(q.moby(kHoverShip).position.x), 90.0f, 1e-4f) << c.name << ": at attack A's start";
        EXPECT_NEAR(hth::f(q.moby(kHoverShip).position.y), 130.0f, 1e-4f) << c.name;
    }
}

TEST(HoverShip, RemovalsTakeThePassengerAndLeaveNoBlast) {
    struct Case {
        const char* name;
        int setup;
    };
    for (const Case c : {Case{"a destroyed spawn id", 0}, Case{"no first attack spline", 1},
                         Case{"the alive marker lost after set-up", 2}}) {
        HoverShipRig r;
        r.ship();
        // Only the marker case runs the set-up beforehand: the marker has to be lost on a ship
        // already set up. The other two spoil what the set-up itself examines, so the single
        // update below is their first.
        if (c.setup == 2) hover_ship_update(r.ctx, kHoverShip);
        if (c.setup == 0) r.game().destroyed_ids.insert({r.game().current_level, r.moby(kHoverShip).spawn_id});
        if (c.setup == 1) r.set_i(kHoverShip, hvf::kAttackA, -1);
        if (c.setup == 2) pvar_write_u8(r.ctx.table, kHoverShip, hvf::kAliveMarker, 0);
        // The snapshot is taken after the preparation, so rows made by a set-up do not count as
        // debris. When nothing new has appeared, made_since gives the table's size, which is the
        // value expected below.
        const std::vector<bool> before = r.live();
        hover_ship_update(r.ctx, kHoverShip);
        EXPECT_TRUE(r.gone(kHoverShip)) << c.name;
        EXPECT_TRUE(r.gone(kHoverPassenger)) << c.name;
        EXPECT_EQ(r.made_since(before), r.ctx.table.size()) << c.name << ": no debris";
        EXPECT_TRUE(r.game().moby_events.empty()) << c.name;
    }
    HoverShipRig s;
    s.ship();
    // One byte less than the full block is enough for the update to return before writing
    // anything, so the ship stays in its set-up state.
    s.moby(kHoverShip).pvars.resize(hvf::kSize - 1);
    hover_ship_update(s.ctx, kHoverShip);
    EXPECT_EQ(s.moby(kHoverShip).state, hss::kSetUp) << "a short block does nothing";
}

// A ship set up for its entry, with the hero somewhere.
struct HoverEntry : HoverShipRig {
    HoverEntry() {
        ship();
        hover_ship_update(ctx, kHoverShip);
    }
    void step() { hover_ship_update(ctx, kHoverShip); }
};

TEST(HoverShip, TheEntryWaitsForTheWakeCuboidThenFliesInToItsAttackPath) {
    HoverEntry r;
    const Ps2Vec start = r.moby(kHoverShip).position;
    for (int k = 0; k < 20; ++k) r.step();
    // The x comparison is exact: twenty ticks of bobbing must not move the ship sideways by even
    // the last bit, while the height does change.
    EXPECT_EQ(r.moby(kHoverShip).position.x, start.x) << "outside the wake cuboid it only bobs";
    EXPECT_NE(r.moby(kHoverShip).position.z, start.z);
    EXPECT_EQ(r.i(kHoverShip, hvf::kWakeCuboid), test::kHoverWake);
    // Entering the cuboid sets the stored index to -1, the same value that stands for no cuboid,
    // and the ship already moves in that same update. Waking is thus a single event and not a
    // condition tested anew.
    r.hero_at(120, 110);
    r.step();
    EXPECT_EQ(r.i(kHoverShip, hvf::kWakeCuboid), -1);
    EXPECT_GT(hth::f(r.moby(kHoverShip).position.x), hth::f(start.x));
    // The follow step alone (the bob keeps the ship swinging about the
    // spline's end, see the headless run) brakes to the floor speed at the
    // end and hands over to path A.
    int ticks = 0;
    // The tick limit only keeps a follow that never arrives from hanging the test; the check after
    // the loop turns that into a failure.
    while (r.moby(kHoverShip).state == hss::kEntry && ticks < 3000) {
        hover_ship_follow_path(r.ctx, kHoverShip, test::kHoverEntry, {150, 150, 8, 1}, HoverFollow::Entry);
        ++ticks;
    }
    EXPECT_LT(ticks, 3000);
    EXPECT_EQ(r.moby(kHoverShip).state, hss::kPause);
    // During a pause the state to resume is held in scene_state. The ship is put at the new path's
    // start at once, and the 15 frames then pass before the attack begins.
    EXPECT_EQ(r.moby(kHoverShip).scene_state, hss::kAttack);
    EXPECT_NEAR(hth::f(r.moby(kHoverShip).position.x), 90.0f, 1e-3f) << "put at attack A's start";
    EXPECT_EQ(r.i(kHoverShip, hvf::kWaypointA), 1);
    for (int k = 0; k < 15; ++k) r.step();
    EXPECT_EQ(r.moby(kHoverShip).state, hss::kAttack) << "after 15 frames";
}

TEST(HoverShip, AFollowStepMatchesThePlainModel) {
    HoverShipRig r;
    r.ship();
    r.set_i(kHoverShip, hvf::kWakeCuboid, -1);
    hover_ship_update(r.ctx, kHoverShip);
    // The follow reads the segment lengths stored in the points, so they are filled in here to
    // make sure the 10-unit segments are known whatever the set-up has done.
    hover_ship_spline_lengths(r.game(), test::kHoverAttackA);
    r.moby(kHoverShip).position = hth::point(90, 130, 20, 1);
    const float v0 = 0.1f;
    hth::set_pvar_f32(r.ctx.table, kHoverShip, hvf::kSpeed, v0);
    hover_ship_follow_path(r.ctx, kHoverShip, test::kHoverAttackA, {0, 0, 0, 0}, HoverFollow::Patrol);
    // On point 0 of a straight path of 10-unit segments: the look-ahead
    // point lies 2 along it; the speed rises by 1/360 and the ship steps it.
    const float v = v0 + 0.002777778f;
    EXPECT_EQ(hover_bits(r.f(kHoverShip, hvf::kSpeed)), hover_bits(v));
    const float dx = (90.0f + 0.2f * 10.0f) - 90.0f;
    EXPECT_EQ(hover_bits(hth::f(r.moby(kHoverShip).position.x)), hover_bits(90.0f + dx * v / dx));
    EXPECT_EQ(hth::f(r.moby(kHoverShip).position.y), 130.0f);
    // Near the end the speed brakes, not below 1/600.
    r.moby(kHoverShip).position = hth::point(129.9f, 130, 20, 1);
    hth::set_pvar_f32(r.ctx.table, kHoverShip, hvf::kSpeed, 0.05f);
    hover_ship_follow_path(r.ctx, kHoverShip, test::kHoverAttackA, {0, 0, 0, 0}, HoverFollow::Patrol);
    EXPECT_EQ(hover_bits(r.f(kHoverShip, hvf::kSpeed)), hover_bits(0.05f - 0.002777778f));
    // A one-point spline does nothing at all.
    r.game().path_table.push_back({hth::point(1, 2, 3, 0)});
    // Copying the whole record and comparing it afterwards shows that the early return comes
    // before any write, to the block and the angles as well as to the position.
    const MobyRecord before = r.moby(kHoverShip);
    hover_ship_follow_path(r.ctx, kHoverShip, static_cast<int32_t>(r.game().path_table.size()) - 1, {0, 0, 0, 0},
                           HoverFollow::Patrol);
    EXPECT_EQ(r.moby(kHoverShip), before);
}

// A ship in its attack run on path A at waypoint w.
struct HoverAttack : HoverShipRig {
    // Without a wake cuboid the set-up goes straight to the attack state. The hero is then placed
    // at (150, 150), from where a step neither fires nor sends the ship off; tests that need him
    // in a cuboid move him after construction.
    HoverAttack() {
        ship();
        set_i(kHoverShip, hvf::kWakeCuboid, -1);
        hover_ship_update(ctx, kHoverShip);
        hero_at(150, 150);
    }
    void step() { hover_ship_update(ctx, kHoverShip); }
};

TEST(HoverShip, TheWaypointHopNeverLeavesZeroNorReachesTheLastPoint) {
    struct Case {
        int32_t w;
        float hx, hy, hz;
        int32_t after;
    };
    // Waypoints lie 10 apart along y = 130, with point 1 at x = 100. For a target at (100, 140),
    // point 1 is 10 away and point 2 about 14.1, so the ship hops on. At x = 106 the distances are
    // about 11.7 and 10.8, and it stays.
    const Case cases[] = {
        {1, 100, 140, 12, 2},  // point 2 farther from the target than point 1
        {1, 106, 140, 12, 1},  // point 2 nearer
        {0, 90, 140, 12, 0},   // never from 0
        {3, 120, 140, 12, 3},  // 3 = n - 2: no hop to the last point
        {1, 100, 140, 8, 1},   // the target 10 or more below the ship
        {1, 100, 150, 12, 1},  // point 1 20 or more from the target
    };
    for (const Case& c : cases) {
        HoverAttack r;
        r.hero_at(c.hx, c.hy, c.hz);
        r.set_i(kHoverShip, hvf::kWaypointA, c.w);
        r.step();
        EXPECT_EQ(r.i(kHoverShip, hvf::kWaypointA), c.after) << c.w << " " << c.hy;
    }
}

TEST(HoverShip, AnInvalidPathLeavesItTurningAndAimingButNotMovingOrFiring) {
    for (int which = 0; which < 2; ++which) {
        HoverAttack r;
        // The hero stands where the next test sees the ship fire, so the missing launch below
        // comes from the bad path and not from his position.
        r.hero_at(115, 110);
        if (which == 0) r.set_i(kHoverShip, hvf::kSplineA, 40);
        else r.set_i(kHoverShip, hvf::kWaypointA, 5);
        const float x = hth::f(r.moby(kHoverShip).position.x), y = hth::f(r.moby(kHoverShip).position.y);
        const float heading = hth::f(r.moby(kHoverShip).rotation.z);
        const float yaw = r.f(kHoverShip, hvf::kTurretYaw);
        for (int k = 0; k < 5; ++k) r.step();
        EXPECT_EQ(hth::f(r.moby(kHoverShip).position.x), x) << which;
        EXPECT_EQ(hth::f(r.moby(kHoverShip).position.y), y) << which;
        EXPECT_NE(hth::f(r.moby(kHoverShip).rotation.z), heading) << which;
        EXPECT_NE(r.f(kHoverShip, hvf::kTurretYaw), yaw) << which;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kHoverShip, hvf::kSweepLink), 0u) << which;
    }
}

TEST(HoverShip, InsideTheFireCuboidItLaunchesASweepPointAndWaits) {
    HoverAttack r;
    r.hero_at(115, 110);
    const std::vector<bool> before = r.live();
    r.step();
    const uint64_t s = r.made_since(before);
    ASSERT_LT(s, r.ctx.table.size());
    EXPECT_EQ(r.moby(s).class_id, kHoverShipSweepClass);
    // The link holds the row plus one, which leaves zero free to mean that nothing has been
    // launched. The sweep point refers back to its ship in the same way.
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kHoverShip, hvf::kSweepLink), s + 1);
    EXPECT_EQ(hth::pvar_i16(r.ctx.table, kHoverShip, hvf::kFireCooldown), 360);
    EXPECT_EQ(r.f(s, 12), 8.0f) << "the aim height: the target's";
    EXPECT_EQ(r.i(s, 16), int32_t(kHoverShip + 1));
    EXPECT_EQ(r.i(s, 20), 240);
    const float vx = r.f(s, 0), vy = r.f(s, 4);
    EXPECT_NEAR(std::sqrt(vx * vx + vy * vy), 0.1f, 1e-6f);
    EXPECT_EQ(r.f(s, 8), 0.0f);
    // The cooldown falls by one per update, so ten steps take it from 360 to 350. This also shows
    // that no second launch happened, since a launch would have set it back to 360.
    for (int k = 0; k < 10; ++k) r.step();
    EXPECT_EQ(hth::pvar_i16(r.ctx.table, kHoverShip, hvf::kFireCooldown), 350);
    // The sweep point gone and the alert running: it fires at once.
    r.moby(s).state = 254;
    pvar_write_u32(r.ctx.table, kHoverShip, hvf::kAlertNotice, 1);
    r.step();
    EXPECT_EQ(hth::pvar_i16(r.ctx.table, kHoverShip, hvf::kFireCooldown), 360);
    EXPECT_NE(pvar_read_u32(r.ctx.table, kHoverShip, hvf::kSweepLink), 0u);
}

TEST(HoverShip, TheExitCuboidSendsItAlongTheExitSplineOntoPathB) {
    HoverAttack r;
    r.hero_at(100, 150);
    r.step();
    EXPECT_EQ(r.moby(kHoverShip).state, hss::kPause);
    EXPECT_EQ(r.moby(kHoverShip).scene_state, hss::kLeaving);
    for (int k = 0; k < 15; ++k) r.step();
    EXPECT_EQ(r.moby(kHoverShip).state, hss::kLeaving);
    int ticks = 0;
    while (r.moby(kHoverShip).state == hss::kLeaving && ticks < 3000) {
        // As in the entry test, the follow step is driven directly, without the rest of the
        // update, so that the ship settles at the spline's end and the hand-over is reached.
        hover_ship_follow_path(r.ctx, kHoverShip, test::kHoverExitA, {100, 150, 8, 1}, HoverFollow::Patrol);
        ++ticks;
    }
    EXPECT_EQ(r.moby(kHoverShip).state, hss::kPause);
    EXPECT_EQ(r.moby(kHoverShip).scene_state, hss::kAttack);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kHoverShip, hvf::kActivePath), 1u);
    EXPECT_EQ(r.i(kHoverShip, hvf::kWaypointB), 1);
    EXPECT_NEAR(hth::f(r.moby(kHoverShip).position.x), 130.0f, 1e-3f) << "at path B's start";
    EXPECT_NEAR(hth::f(r.moby(kHoverShip).position.y), 90.0f, 1e-3f);
    // Without path B's exit spline the end of a patrol follow does nothing.
    r.set_i(kHoverShip, hvf::kExitSplineB, -1);
    r.moby(kHoverShip).state = hss::kLeaving;
    const Ps2Vec at = r.moby(kHoverShip).position;
    for (int k = 0; k < 400; ++k)
        hover_ship_follow_path(r.ctx, kHoverShip, test::kHoverExitB, {100, 150, 8, 1}, HoverFollow::Patrol);
    EXPECT_EQ(r.moby(kHoverShip).state, hss::kLeaving);
    EXPECT_NE(r.moby(kHoverShip).position, at);
    // Without an exit spline it climbs to 200 and levels out.
    HoverAttack c;
    c.set_i(kHoverShip, hvf::kExitSplineA, -1);
    c.moby(kHoverShip).state = hss::kLeaving;
    c.moby(kHoverShip).rotation.x = hth::w(0.2f);
    // The climb covers about 180 units, from 20 to 200, so 1500 steps are enough at an average of
    // 0.12 per tick.
    for (int k = 0; k < 1500; ++k) c.step();
    EXPECT_NEAR(hth::f(c.moby(kHoverShip).position.z), 200.0f, 0.2f);
    EXPECT_NEAR(hth::f(c.moby(kHoverShip).rotation.x), 0.0f, 1e-4f);
}

TEST(HoverShip, AMarkedHitRecoilsFiftyNineTicksAndReturns) {
    HoverAttack r;
    const float h = hth::f(r.moby(kHoverShip).rotation.z);
    r.hit(kHoverShip, 1.0f, true, 1.0f, 1.0f);
    const float x0 = hth::f(r.moby(kHoverShip).position.x), y0 = hth::f(r.moby(kHoverShip).position.y);
    r.step();
    EXPECT_EQ(r.moby(kHoverShip).state, hss::kPause);
    EXPECT_EQ(r.moby(kHoverShip).scene_state, hss::kAttack);
    // The recoil's first tick already takes off one decrement. 0.06666667 divided by 0.0011111112
    // is 60, so the sixtieth decrement brings the speed to zero, which matches the count of 60
    // below.
    EXPECT_EQ(hover_bits(r.f(kHoverShip, hvf::kSpeed)), hover_bits(0.06666667f - 0.0011111112f));
    EXPECT_LT(r.f(kHoverShip, hvf::kHealth), 3.0f);
    EXPECT_EQ(r.game().moby_events.size(), 1u) << "the recoil sound";
    // The ship backs off along its own heading, by the speed left after the first decrement, about
    // 0.0656.
    EXPECT_NEAR(hth::f(r.moby(kHoverShip).position.x), x0 - std::cos(h) * r.f(kHoverShip, hvf::kSpeed), 1e-4f);
    EXPECT_NEAR(hth::f(r.moby(kHoverShip).position.y), y0 - std::sin(h) * r.f(kHoverShip, hvf::kSpeed), 1e-4f);
    // The count starts at one for the step already taken above. The second hit, given at count 10,
    // would lengthen the total if it restarted the recoil.
    int paused = 1;
    while (r.moby(kHoverShip).state == hss::kPause && paused < 100) {
        if (paused == 10) r.hit(kHoverShip, 0.5f, true);  // a hit in state 4 never restarts it
        r.step();
        ++paused;
    }
    EXPECT_EQ(paused, 60) << "59 ticks backing off, back in the 60th";
    EXPECT_EQ(r.moby(kHoverShip).state, hss::kAttack);
}

TEST(HoverShip, AnUnmarkedHitFlashesWithoutARecoil) {
    HoverAttack r;
    // The third argument is what sets this hit apart from the one in the test above: the damage
    // and the flash still apply, but no pause begins.
    r.hit(kHoverShip, 1.0f, false);
    r.step();
    EXPECT_EQ(r.moby(kHoverShip).state, hss::kAttack);
    EXPECT_LT(r.f(kHoverShip, hvf::kHealth), 3.0f);
    EXPECT_NE(hth::pvar_u8(r.ctx.table, kHoverShip, hvf::kFlashStrength), 0);
}

TEST(HoverShip, AHeavyHitDestroysItEvenInThePause) {
    for (bool paused : {false, true}) {
        HoverAttack r;
        // The ship's block refers to voice slot 3 and the slot names the ship as its owner. With
        // both in place the destruction has a running beam to stop.
        r.run.sound.voices[3] = {true, uint32_t(kHoverShip), 9};
        r.set_i(kHoverShip, hvf::kVoice, 3);
        if (paused) {
            r.moby(kHoverShip).state = hss::kPause;
            pvar_write_u16(r.ctx.table, kHoverShip, hvf::kPause, 30);
        }
        // Strength 6 against a health of 3 kills in one blow. In the second round the same hit
        // lands during a pause with 30 ticks left, showing that a pause does not shield the ship.
        r.hit(kHoverShip, 6.0f, true);
        const std::vector<bool> before = r.live();
        const uint32_t seed = r.ctx.seed;
        r.step();
        EXPECT_TRUE(r.gone(kHoverShip)) << paused;
        EXPECT_FALSE(r.gone(kHoverPassenger)) << "released";
        EXPECT_GE(test::steps_between(seed, r.ctx.seed), 1);
        // A multiset keeps duplicates, so the count of one for each debris class fails both when a
        // piece is missing and when it is made twice.
        std::multiset<uint16_t> made;
        for (uint64_t k = 0; k < r.ctx.table.size(); ++k)
            if (!before[k] && !r.gone(k)) made.insert(r.moby(k).class_id);
        for (uint16_t c : kHoverShipDebris) EXPECT_EQ(made.count(c), 1u) << c;
        EXPECT_FALSE(r.run.sound.voices[3].active) << "the beam voice stopped";
        const MobyRecord& p = r.moby(kHoverPassenger);
        EXPECT_EQ(hth::pvar_u8(r.ctx.table, kHoverPassenger, 610), 2);
        EXPECT_EQ(p.activation_distance, 255);
        EXPECT_EQ(p.flags & 0x0006, 0);
        const std::optional<uint8_t> e = damage_current_entry(r.ctx.table, r.game().damage_table, kHoverPassenger);
        ASSERT_TRUE(e.has_value());
        const DamageRecord& d = r.game().damage_table.records.at(*e);
        EXPECT_EQ(d.hit_kind, 0x830000);
        EXPECT_EQ(hth::f(d.strength), 20.0f);
        EXPECT_EQ(d.source, kHoverShip);
        EXPECT_EQ(d.direction.w.bits, 0x45AFDF66u);
        // A carried passenger sits at the ship's own x and y, so the offset between them is zero.
        // The horizontal direction must then be exactly zero, not the NaN that normalising a zero
        // vector would give.
        EXPECT_EQ(d.direction.x.bits, 0u) << "carried: no horizontal direction";
        EXPECT_EQ(d.direction.y.bits, 0u);
    }
}

TEST(HoverShip, TheDestructionPushesAnUncarriedPassengerAwayFromTheShip) {
    HoverAttack r;
    // An offset of (3, -4) has length 5, which gives the direction (0.6, -0.8). The upward part is
    // a fixed 1.0 outside that scaling. Calling the destruction directly matters here, since an
    // update would first carry the passenger back to the ship.
    r.place(kHoverPassenger, hth::f(r.moby(kHoverShip).position.x) + 3.0f,
            hth::f(r.moby(kHoverShip).position.y) - 4.0f, 20);
    hover_ship_destroy(r.ctx, kHoverShip);
    const std::optional<uint8_t> e = damage_current_entry(r.ctx.table, r.game().damage_table, kHoverPassenger);
    ASSERT_TRUE(e.has_value());
    const DamageRecord& d = r.game().damage_table.records.at(*e);
    EXPECT_FLOAT_EQ(hth::f(d.direction.x), 0.6f);
    EXPECT_FLOAT_EQ(hth::f(d.direction.y), -0.8f);
    EXPECT_EQ(hth::f(d.direction.z), 1.0f);
    EXPECT_TRUE(r.gone(kHoverShip));
    EXPECT_EQ(r.i(kHoverShip, hvf::kVoice), -1);
}

// The knock-off record's tail: the direction given (word 1), the ship's class
// and the bytes 3, 3; a passenger in row 0 is released like any other, a
// negative row or one past the array releases nothing.
TEST(HoverShip, TheDestructionReleasesAPassengerOfAnyRowInTheArray) {
    struct Case {
        int32_t passenger;
        bool released;
    };
    for (const Case& k : {Case{0, true}, Case{int32_t(kHoverPassenger), true}, Case{-1, false}, Case{999, false}}) {
        HoverAttack r;
        r.set_i(kHoverShip, hvf::kPassenger, k.passenger);
        // A moved head shows that a record was queued. It is compared instead of looking up the
        // passenger's entry, because -1 and 999 name no row to look up.
        const uint8_t head = r.game().damage_table.head;
        hover_ship_destroy(r.ctx, kHoverShip);
        EXPECT_EQ(r.game().damage_table.head != head, k.released) << k.passenger;
        if (!k.released) continue;
        const uint64_t row = uint64_t(k.passenger);
        const std::optional<uint8_t> e = damage_current_entry(r.ctx.table, r.game().damage_table, row);
        ASSERT_TRUE(e.has_value()) << k.passenger;
        const DamageRecord& d = r.game().damage_table.records.at(*e);
        EXPECT_EQ(d.source_kind, 1u);
        EXPECT_EQ(d.direction_present, 1u);
        EXPECT_EQ(d.hit_value, int16_t(r.moby(kHoverShip).class_id));
        EXPECT_EQ(d.byte_a, 3);
        EXPECT_EQ(d.byte_b, 3);
        EXPECT_EQ(r.moby(row).activation_distance, 255) << k.passenger;
    }
}

// The passenger's release byte is written only into a block that holds it.
TEST(HoverShip, TheReleaseByteNeedsABlockThatHoldsIt) {
    // The release byte sits at offset 610, so a block of 610 bytes ends just before it and one of
    // 611 is the smallest that holds it. In neither case may the block grow.
    for (size_t size : {size_t{610}, size_t{611}}) {
        HoverAttack r;
        r.moby(kHoverPassenger).pvars.assign(size, 0);
        hover_ship_destroy(r.ctx, kHoverShip);
        EXPECT_EQ(r.moby(kHoverPassenger).pvars.size(), size);
        if (size > 610) {
            EXPECT_EQ(r.moby(kHoverPassenger).pvars[610], 2);
        }
    }
}

TEST(HoverShip, TheShadowBandIsProbedOnlyNearTheCamera) {
    // The two distances lie on either side of 40. Clearing the band first makes a nonzero entry
    // proof that the probe ran during this one call.
    for (const float away : {35.0f, 45.0f}) {
        HoverAttack r;
        r.moby(kHoverShip).ground_band = {};
        r.ctx.view_position = hth::point(hth::f(r.moby(kHoverShip).position.x) + away,
                                         hth::f(r.moby(kHoverShip).position.y), 20, 1);
        hover_ship_bob_and_carry(r.ctx, kHoverShip);
        const bool probed = hth::f(r.moby(kHoverShip).ground_band[1]) != 0.0f;
        EXPECT_EQ(probed, away < 40.0f) << away;
    }
}

TEST(HoverShip, TheRegistryRowRunsTheShip) {
    const UnitRoutine routine = test::only_row_routine("U139 631");
    // The pointer is checked with ASSERT because it is called a few lines below. Reaching the
    // entry state after one call shows that the row leads to the same set-up as hover_ship_update.
    ASSERT_NE(routine, nullptr);
    HoverShipRig r;
    r.ship();
    routine(r.ctx, kHoverShip);
    EXPECT_EQ(r.moby(kHoverShip).state, hss::kEntry);
}

// ---- A headless run ----------------------------------------------------------------------------

// Two ships. Ship 1 (its passenger in row 2) waits for the hero, who walks
// into the wake cuboid at tick 40, and flies in; the bob keeps it swinging
// about its entry's end (the brake never lets the speed down to its floor
// there), a light hit at 700 makes it back off and return, a heavy one at
// 1900 wrecks it. Ship 3 has no wake cuboid: it runs its attack path with
// the hero in the fire cuboid, launching sweep points, and leaves when the
// hero walks into exit cuboid A at 900.
constexpr uint64_t kHoverSecond = 3;

struct HoverShipRun : HoverShipRig {
    ParticleSystem particles;
    std::set<uint8_t> seen_first, seen_second;
    uint64_t sweeps = 0;
    // Five rows hold both ships and their passengers beside row 0. The second ship's wake cuboid
    // is cleared after ship() has filled its block, and it gets a spawn id of its own because
    // destroyed ships are looked up by level and spawn id.
    HoverShipRun() : HoverShipRig(5) {
        run.install(ctx, &particles);
        ship();
        ship(kHoverSecond, 4);
        set_i(kHoverSecond, hover_ship_field::kWakeCuboid, -1);
        moby(kHoverSecond).spawn_id = 32;
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        // The hero is moved and the hits are dealt before the ships update, so each ship reacts in
        // the same tick. From 40 to 899 he sways between x = 104 and 116, which keeps the aim
        // changing.
        if (t < 40) hero_at(150, 150);
        else if (t < 900) hero_at(110 + 6 * std::sin(0.01f * static_cast<float>(t)), 110);
        else if (t < 1300) hero_at(100, 150);
        else hero_at(115, 105);
        if (t == 700) hit(kHoverShip, 1.0f, true, 0.0f, 1.0f);
        if (t == 1900) hit(kHoverShip, 6.0f, true);
        for (uint64_t s : {kHoverShip, kHoverSecond}) {
            if (gone(s)) continue;
            hover_ship_update(ctx, s);
            // States are noted after the update and only for a ship that still exists, so neither
            // the set-up state nor that of a removed ship enters the sets.
            if (!gone(s)) (s == kHoverShip ? seen_first : seen_second).insert(moby(s).state);
        }
        for (uint64_t k = ctx.table.first_dynamic; k < ctx.table.size(); ++k)
            if (!gone(k) && moby(k).class_id == kHoverShipSweepClass && moby(k).state == 1) {
                ++sweeps;
                moby(k).state = 3;  // counted once; the sweep point's own update is not run here
            }
    }
};

// The pinned values depend on the exact bits of each tick, so even a reordered float sum or one
// more random draw can change them. The name has to match the string given to matches_golden.
const test::GoldenDigests kHoverGoldens[] = {
    {"HoverShipRun", 2000, 0x3347bf8a84a3d135,
     {0xac517b0f83b5b040, 0x18854b6c5b461213, 0xe7dc406b3e618498, 0x4d43caa643ba0951, 0x890f4e669d40e204,
      0x968fd764e1567fee, 0x09870a90bc61fd7c, 0x4196d363a2af0c70, 0xfde52ee2b313e6db, 0x596efd6de0082833,
      0x7930c0edf9384478, 0x0b5aae0947c471f4, 0x894db29c5df227b9, 0xc736a28e59c38bad, 0x5dbfcc1be4dd7789,
      0x30f93e5c38bcfbf8, 0x0bb5936d42b7976e, 0xfc2f9e64459f0e43, 0xe4dc7dd537f813bb, 0x53d6c6e768e983ac,
      0xd452deb5b2eb3d3d, 0x999a7b49583a0745, 0xa0a2daf96f9f6e5c, 0x298a256c1bd1f619, 0x79ff7448275338d6,
      0xb9a60d4e9c0d7ab7, 0xdc95a036ebf93f74, 0xd230c3312114e608, 0x7742a637a05e8e2f, 0x19f56bc0958102fc,
      0x016bd8b6aa6177f3, 0x66d126c840ad275f, 0xf9b91c6bfacf2bf7, 0x7af0090e851d26ed, 0x62b8ebfceb0b529d}},
};

TEST(HoverShipHeadless, FromTheWakeCuboidToTheWreck) {
    HoverShipRun r;
    for (uint64_t t = 0; t < 2000; ++t) r.tick(t);
    // Ship 1 shows just the entry state and the pause from its light hit: it is wrecked before it
    // reaches its attack path. Ship 3 passes through attack, leaving and pause.
    EXPECT_EQ(r.seen_first, (std::set<uint8_t>{1, 4}));
    EXPECT_EQ(r.seen_second, (std::set<uint8_t>{2, 3, 4}));
    EXPECT_TRUE(r.gone(kHoverShip));
    EXPECT_FALSE(r.gone(kHoverSecond));
    EXPECT_GE(r.sweeps, 2u);
}

TEST(HoverShipHeadless, TheRunIsRepeatableAndAsPinned) {
    // The run is built on the heap because its constructor hands out a pointer to its own
    // particles member; moving the object would leave that pointer aimed at the old place.
    auto build = [] { return std::make_unique<HoverShipRun>(); };
    auto tick = [](std::unique_ptr<HoverShipRun>& v, uint64_t t) { v->tick(t); };
    auto digest = [](Digest& d, const std::unique_ptr<HoverShipRun>& v) {
        for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
            const MobyRecord& m = v->ctx.table[s];
            d.add(m.position, m.rotation, m.pvars, m.state, m.flags);
        }
        // The seed and the event count catch changes that touch no moby in that tick, such as an
        // extra random draw or an additional sound.
        d.add(v->ctx.seed, v->game().moby_events.size());
    };
    const auto digests = test::run_headless(build, tick, digest, 2000);
    // A second run from scratch must match the first before the pinned values mean anything: state
    // that leaks from one run into the next would show up here.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 2000)));
    EXPECT_TRUE(test::matches_golden(kHoverGoldens, "HoverShipRun", digests));
    // Over 1500 of the 2000 ticks must have distinct digests, which guards against a run that
    // stands still and would still repeat perfectly.
    EXPECT_GT(test::distinct_digests(digests), 1500u);
}

}  // namespace
}  // namespace qz::game
