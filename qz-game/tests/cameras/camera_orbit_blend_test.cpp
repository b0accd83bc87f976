// The orbit blend: the camera swings around the hero in yaw, pitch and
// distance from the pose of the behaviour that ended into the new one.
// Checked against a plain model of the swing in doubles, written with
// atan2 and the sum of the rotated references.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"

namespace qz::game {
namespace {

constexpr double kObPi = 3.14159265358979323846;

Ps2Float ob_f(double v) { return Ps2Float::from_host(static_cast<float>(v)); }
double ob_h(Ps2Float x) { return static_cast<double>(x.to_host()); }
Ps2Vec ob_v(double x, double y, double z, double w = 0) { return {ob_f(x), ob_f(y), ob_f(z), ob_f(w)}; }
double ob_rad(double degrees) { return degrees * kObPi / 180.0; }

struct ObVec {
    double x = 0, y = 0, z = 0;
};
ObVec ob_add(ObVec a, ObVec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
ObVec ob_scale(ObVec a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double ob_dot(ObVec a, ObVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
ObVec ob_in(const Ps2Vec& v) { return {ob_h(v.x), ob_h(v.y), ob_h(v.z)}; }

// The hero's frame: facing, side, up, turned by a heading about the up.
struct ObFrame {
    ObVec f, s, u;
};
ObFrame ob_frame(double heading_degrees) {
    const double a = ob_rad(heading_degrees);
    return {{std::cos(a), std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, {0, 0, 1}};
}

// The point at yaw (from the facing toward the side), pitch (toward the up)
// and distance about a pivot.
ObVec ob_point(const ObFrame& fr, ObVec pivot, double yaw, double pitch, double distance) {
    const ObVec level = ob_add(ob_scale(fr.f, std::cos(yaw)), ob_scale(fr.s, std::sin(yaw)));
    return ob_add(pivot, ob_scale(ob_add(ob_scale(level, std::cos(pitch)), ob_scale(fr.u, std::sin(pitch))), distance));
}

struct ObAngles {
    double yaw, pitch, distance;
};
ObAngles ob_angles_of(const ObFrame& fr, ObVec pivot, ObVec p) {
    const ObVec d{p.x - pivot.x, p.y - pivot.y, p.z - pivot.z};
    const double up = ob_dot(d, fr.u);
    const ObVec h = ob_add(d, ob_scale(fr.u, -up));
    return {std::atan2(ob_dot(h, fr.s), ob_dot(h, fr.f)), std::atan2(up, std::sqrt(ob_dot(h, h))),
            std::sqrt(ob_dot(d, d))};
}

double ob_wrap(double x) {
    if (x >= kObPi) return x - 2 * kObPi;
    if (x < -kObPi) return x + 2 * kObPi;
    return x;
}

CameraHero ob_hero(const ObFrame& fr, ObVec at) {
    CameraHero hero;
    hero.position = ob_v(at.x, at.y, at.z, 1);
    hero.rows = {ob_v(fr.f.x, fr.f.y, fr.f.z), ob_v(fr.s.x, fr.s.y, fr.s.z), ob_v(fr.u.x, fr.u.y, fr.u.z)};
    return hero;
}

// The rows of a camera at p looking level at a heading.
std::array<Ps2Vec, 3> ob_rows_heading(double heading_degrees) {
    const double a = ob_rad(heading_degrees);
    return {ob_v(std::cos(a), std::sin(a), 0), ob_v(-std::sin(a), std::cos(a), 0), ob_v(0, 0, 1)};
}

// The rows of a camera at p looking at q: forward, side (up x forward),
// up (forward x side).
std::array<Ps2Vec, 3> ob_rows_looking(ObVec p, ObVec q) {
    auto unit = [](ObVec v) { return ob_scale(v, 1 / std::sqrt(ob_dot(v, v))); };
    auto cross = [](ObVec a, ObVec b) {
        return ObVec{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    const ObVec fw = unit({q.x - p.x, q.y - p.y, q.z - p.z});
    const ObVec side = unit(cross({0, 0, 1}, fw));
    const ObVec up = cross(fw, side);
    return {ob_v(fw.x, fw.y, fw.z), ob_v(side.x, side.y, side.z), ob_v(up.x, up.y, up.z)};
}

double ob_heading_of(const std::array<Ps2Vec, 3>& rows) { return std::atan2(ob_h(rows[0].y), ob_h(rows[0].x)); }

TEST(OrbitBlend, AnglesOfAPositionAboutThePivot) {
    struct Case {
        const char* what;
        double hero_heading;
        ObVec offset;  // from the pivot, in the hero's frame (facing, side, up)
        double yaw, pitch, distance;  // NaN: from the plain model
    };
    const double m = std::nan("");
    const Case cases[] = {
        {"ahead", 0, {5, 0, 0}, m, m, m},
        {"to the side", 0, {0, 3, 0}, m, m, m},
        {"to the other side", 0, {0, -3, 0}, m, m, m},
        {"behind and above", 0, {-4, 1, 3}, m, m, m},
        {"below, turned hero", 30, {2, -2, -1}, m, m, m},
        {"turned hero, ahead and above", -100, {3, 0.5, 2}, m, m, m},
        // Straight above: no level part, which divides as 0.0001: a quarter
        // turn each, and the full height.
        {"straight above", 0, {0, 0, 2}, kObPi / 2, kObPi / 2, 2},
        {"at the pivot", 0, {0, 0, 0}, kObPi / 2, kObPi / 2, 0},
    };
    for (const Case& k : cases) {
        const ObFrame fr = ob_frame(k.hero_heading);
        const ObVec pivot{1, -2, 3};
        const ObVec p = ob_add(pivot, ob_add(ob_add(ob_scale(fr.f, k.offset.x), ob_scale(fr.s, k.offset.y)),
                                            ob_scale(fr.u, k.offset.z)));
        BlendState b;
        b.forward_reference = ob_v(fr.f.x, fr.f.y, fr.f.z);
        b.side_reference = ob_v(fr.s.x, fr.s.y, fr.s.z);
        b.up_reference = ob_v(fr.u.x, fr.u.y, fr.u.z);
        const OrbitAngles a = orbit_angles(b, ob_v(pivot.x, pivot.y, pivot.z, 1), ob_v(p.x, p.y, p.z, 1));
        const ObAngles want = std::isnan(k.yaw) ? ob_angles_of(fr, pivot, p) : ObAngles{k.yaw, k.pitch, k.distance};
        EXPECT_NEAR(ob_h(a.yaw), want.yaw, 2e-3) << k.what;
        EXPECT_NEAR(ob_h(a.pitch), want.pitch, 2e-3) << k.what;
        EXPECT_NEAR(ob_h(a.distance), want.distance, 1e-4) << k.what;
    }
}

// A started orbit blend of a 40-tick request runs 41 ticks with
// k = 1 + (L - 1)(1 - cos(pi s)) / 2, s = ticks left / L; then the output is
// the to-pose.
TEST(OrbitBlend, SwingsAroundTheHeroAsThePlainModel) {
    struct Case {
        const char* what;
        double hero_heading;
        ObAngles from, to;  // degrees, degrees, length
        ObVec hero_walk;    // per tick
        bool looking;       // both views look at where the hero starts (else level, facing him)
    };
    const Case cases[] = {
        {"a wide swing up and out", 0, {0, 10, 5}, {150, 30, 8}, {0, 0, 0}, false},
        {"across the back, the short way", 20, {170, 0, 6}, {-170, -20, 6}, {0, 0, 0}, false},
        {"in and down while he walks", -60, {-30, 40, 9}, {45, 5, 4}, {0.05, -0.02, 0.01}, false},
        {"looking down, then up at him", 30, {-20, 50, 7}, {100, -25, 5}, {0, 0, 0}, true},
    };
    for (const Case& k : cases) {
        const ObFrame fr = ob_frame(k.hero_heading);
        ObVec hero_at{2, 1, 0};
        const ObVec start = ob_point(fr, hero_at, ob_rad(k.from.yaw), ob_rad(k.from.pitch), k.from.distance);
        FollowCamera c{};
        c.blend.blend_state = 1;
        c.blend.blend_kind = 2;
        c.blend.blend_length = 40;
        const ObVec end = ob_point(fr, hero_at, ob_rad(k.to.yaw), ob_rad(k.to.pitch), k.to.distance);
        const std::optional<CameraPoseRows> captured =
            CameraPoseRows{k.looking ? ob_rows_looking(start, hero_at) : ob_rows_heading(k.hero_heading + k.from.yaw + 180),
                           ob_v(start.x, start.y, start.z, 1)};
        const std::array<Ps2Vec, 3> to_rows =
            k.looking ? ob_rows_looking(end, hero_at) : ob_rows_heading(k.hero_heading + k.to.yaw + 180);

        // The model.
        constexpr int kLength = 41;
        double yaw = ob_rad(k.from.yaw), pitch = ob_rad(k.from.pitch), distance = k.from.distance;
        for (int n = 0; n <= kLength; ++n) {
            const ObVec to_at = ob_point(fr, hero_at, ob_rad(k.to.yaw), ob_rad(k.to.pitch), k.to.distance);
            const std::array<Ps2Vec, 4> to{to_rows[0], to_rows[1], to_rows[2], ob_v(to_at.x, to_at.y, to_at.z, 1)};
            CameraHero hero = ob_hero(fr, hero_at);
            camera_blend(c, n == 0 ? captured : std::nullopt, to, hero);
            if (n == kLength) {
                // Ticks run out: the to-pose itself, the blend over.
                EXPECT_EQ(c.blend.blend_state, 0) << k.what;
                EXPECT_EQ(c.blend.blend_kind_running, 0) << k.what;
                EXPECT_EQ(c.view.eye, (std::array<Ps2Float, 3>{to[3].x, to[3].y, to[3].z})) << k.what;
                EXPECT_EQ(c.view.rows[0], to[0]) << k.what;
                break;
            }
            const double s = static_cast<double>(kLength - n) / kLength;
            const double kk = 1 + (kLength - 1) * (1 - std::cos(kObPi * s)) / 2;
            yaw += ob_wrap(ob_rad(k.to.yaw) - yaw) / kk;
            pitch += ob_wrap(ob_rad(k.to.pitch) - pitch) / kk;
            distance += (k.to.distance - distance) / kk;
            const ObVec want = ob_point(fr, hero_at, yaw, pitch, distance);
            EXPECT_EQ(c.blend.blend_state, 3) << k.what;
            EXPECT_EQ(c.blend.blend_ticks_left, kLength - n - 1) << k.what << " tick " << n;
            // Single precision: an angle read as pi/2 - asin of a cosine near 1
            // is good to some 4e-4 radians.
            EXPECT_NEAR(ob_h(c.view.eye[0]), want.x, 4e-3) << k.what << " tick " << n;
            EXPECT_NEAR(ob_h(c.view.eye[1]), want.y, 4e-3) << k.what << " tick " << n;
            EXPECT_NEAR(ob_h(c.view.eye[2]), want.z, 4e-3) << k.what << " tick " << n;
            EXPECT_NEAR(ob_h(c.blend.blend_distance), distance, 1e-3) << k.what << " tick " << n;
            // The rows stay a unit frame.
            for (const Ps2Vec& r : c.view.rows) EXPECT_NEAR(ob_dot(ob_in(r), ob_in(r)), 1.0, 1e-4) << k.what;
            if (n == kLength - 1) {
                // The last tick has k just above 1: all but a sliver of the way.
                for (size_t i = 0; i < 3; ++i) {
                    EXPECT_NEAR(ob_h(c.view.rows[i].x), ob_h(to_rows[i].x), 3e-3) << k.what << " row " << i;
                    EXPECT_NEAR(ob_h(c.view.rows[i].y), ob_h(to_rows[i].y), 3e-3) << k.what << " row " << i;
                    EXPECT_NEAR(ob_h(c.view.rows[i].z), ob_h(to_rows[i].z), 3e-3) << k.what << " row " << i;
                }
            }
            hero_at = ob_add(hero_at, k.hero_walk);
        }
    }
}

// The view turns toward the to rows by a k-th of the heading left each tick;
// when the position swings more than a quarter turn one way and the short
// heading is the other way, the view goes the long way round, with it.
TEST(OrbitBlend, TheViewTurnsTheWayThePositionSwings) {
    struct Case {
        const char* what;
        double to_yaw;      // of the position, degrees
        double to_heading;  // of the view, degrees
        double first_turn;  // the view's heading change of the first tick, degrees
    };
    // From yaw 0 looking back at the hero (heading 180); k = 41 on the
    // first tick.
    const Case cases[] = {
        {"swing 150, short heading -120: the long way, +240", 150, 60, 240.0 / 41},
        {"swing 60, short heading -120: the short way", 60, 60, -120.0 / 41},
        {"swing -150, short heading +120: the long way, -240", -150, -60, -240.0 / 41},
        {"swing 150, heading +150 already the same way", 150, -30, 150.0 / 41},
    };
    for (const Case& k : cases) {
        const ObFrame fr = ob_frame(0);
        const ObVec hero_at{0, 0, 0};
        const ObVec start = ob_point(fr, hero_at, 0, 0, 6);
        const ObVec to_at = ob_point(fr, hero_at, ob_rad(k.to_yaw), 0, 6);
        FollowCamera c{};
        c.blend.blend_state = 1;
        c.blend.blend_kind = 2;
        c.blend.blend_length = 40;
        const std::array<Ps2Vec, 3> to_rows = ob_rows_heading(k.to_heading);
        const std::array<Ps2Vec, 4> to{to_rows[0], to_rows[1], to_rows[2], ob_v(to_at.x, to_at.y, to_at.z, 1)};
        camera_blend(c, CameraPoseRows{ob_rows_heading(180), ob_v(start.x, start.y, start.z, 1)}, to,
                     ob_hero(fr, hero_at));
        double turn = ob_heading_of(c.view.rows) - kObPi;
        if (turn < -kObPi) turn += 2 * kObPi;
        EXPECT_NEAR(turn, ob_rad(k.first_turn), 1e-4) << k.what;
    }
}

// Two quaternions a half turn apart (dot product 0) are blended as given:
// only a negative dot product turns the to quaternion round.
TEST(CameraSlerp, AHalfTurnGoesTowardTheToQuaternionAsGiven) {
    const Ps2Vec q = quaternion_slerp(ob_v(0, 0, 0, 1), ob_v(0, 0, 1, 0), ob_f(0.5));
    EXPECT_NEAR(ob_h(q.z), std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(ob_h(q.w), std::sqrt(0.5), 1e-6);
    const Ps2Vec back = quaternion_slerp(ob_v(0, 0, 0, 1), ob_v(0, 0, -1, 0), ob_f(0.5));
    EXPECT_NEAR(ob_h(back.z), -std::sqrt(0.5), 1e-6);
}

// Where an orbit blend starts from, and what a start or restart sets.
TEST(OrbitBlend, WhereItStartsFrom) {
    struct Case {
        const char* what;
        uint8_t state, running;
        bool captured;
        double from_distance;  // of the position the blend anchors at
    };
    // The captured pose at distance 5, the orbit position at 7, the
    // quaternion blend's capture at 8 (and the hero's last move of 1 takes
    // it to 9).
    const Case cases[] = {
        {"start with a capture", 1, 0, true, 5},
        {"start without one: the orbit position before", 1, 0, false, 7},
        {"restart of a quaternion blend: its capture and the hero's move", 2, 0, true, 9},
        {"restart of an orbit blend: where it is", 2, 2, true, 7},
    };
    for (const Case& k : cases) {
        FollowCamera c{};
        BlendState& b = c.blend;
        b.blend_state = k.state;
        b.blend_kind = 2;
        b.blend_kind_running = k.running;
        b.blend_length = 40;
        b.orbit_position = ob_v(7, 0, 0, 1);
        b.blend_capture_position = ob_v(8, 0, 0, 1);
        const Ps2Vec capture_q = ob_v(0, 0, 1, 0), orbit_q = ob_v(0, 0, 0, 1);
        b.capture_quaternion = capture_q;
        b.orbit_quaternion = orbit_q;
        CameraHero hero = ob_hero(ob_frame(0), {0, 0, 0});
        hero.last_move = ob_v(1, 0, 0);
        hero.rows[1] = ob_v(0, 3, 0);  // the side reference is made a unit
        std::optional<CameraPoseRows> captured;
        if (k.captured) captured = CameraPoseRows{ob_rows_heading(90), ob_v(5, 0, 0, 1)};
        const std::array<Ps2Vec, 4> to{ob_v(-1, 0, 0), ob_v(0, -1, 0), ob_v(0, 0, 1), ob_v(15, 0, 0, 1)};
        camera_blend(c, captured, to, hero);
        EXPECT_EQ(b.blend_state, 3) << k.what;
        EXPECT_EQ(b.blend_kind_running, 2) << k.what;
        EXPECT_EQ(b.blend_length, 41u) << k.what;
        EXPECT_EQ(b.blend_ticks_left, 40) << k.what;
        EXPECT_EQ(b.blend_step, ps2::kOne / ps2_int_to_float(41)) << k.what;
        EXPECT_EQ(b.side_reference, ob_v(0, 1, 0)) << k.what;
        // The first tick moves a 41st of the way out to 15.
        EXPECT_NEAR(ob_h(b.blend_distance), k.from_distance + (15 - k.from_distance) / 41, 1e-5) << k.what;
        EXPECT_NEAR(ob_h(c.view.eye[0]), k.from_distance + (15 - k.from_distance) / 41, 1e-5) << k.what;
        // The quaternion the blend turns from.
        const Ps2Vec want_q = k.captured && k.state == 1 ? matrix_to_quaternion(captured->rows)
                              : k.state == 2 && k.running == 0 ? capture_q
                                                               : orbit_q;
        EXPECT_EQ(b.orbit_quaternion_previous, want_q) << k.what;
    }
}

// With the rotation faster than the position, the rotation reaches the
// to rows and holds them while the position still moves.
TEST(CameraBlendRates, TheRotationEndsBeforeThePosition) {
    FollowCamera c{};
    BlendState& b = c.blend;
    b.blend_state = 1;
    b.rate_a = ob_f(0.05);   // rotation: 20 ticks
    b.rate_b = ob_f(0.018);  // position: 56 ticks
    const std::array<Ps2Vec, 3> from = ob_rows_heading(0), to_rows = ob_rows_heading(90);
    const std::array<Ps2Vec, 4> to{to_rows[0], to_rows[1], to_rows[2], ob_v(10, 0, 0, 1)};
    camera_blend(c, CameraPoseRows{from, ob_v(0, 0, 0, 1)}, to, CameraHero{});
    for (int n = 1; n < 24; ++n) camera_blend(c, std::nullopt, to, CameraHero{});
    EXPECT_EQ(b.rotation_progress, ps2::kOne);
    EXPECT_LT(b.position_progress, ps2::kOne);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(ob_h(c.view.rows[i].x), ob_h(to_rows[i].x), 1e-6) << i;
        EXPECT_NEAR(ob_h(c.view.rows[i].y), ob_h(to_rows[i].y), 1e-6) << i;
    }
    EXPECT_GT(ob_h(c.view.eye[0]), 0.5);
    EXPECT_LT(ob_h(c.view.eye[0]), 9.5);
}

// The output's roll angle comes from the side row, and a shake moves each
// coordinate of the eye along its own row component.
TEST(CameraOutputFigures, RollFromTheSideRowAndTheShakePerCoordinate) {
    FollowCamera c{};
    const double roll = 0.3;
    c.view.rows = {ob_v(1, 0, 0), ob_v(0, std::cos(roll), std::sin(roll)), ob_v(0, -std::sin(roll), std::cos(roll))};
    c.view.eye = {ob_f(1), ob_f(2), ob_f(3)};
    camera_write_output(c);
    EXPECT_NEAR(ob_h(c.view.second[0]), roll, 1e-3);

    FollowCamera s{};
    s.view.rows = {ob_v(0.6, 0.8, 0), ob_v(-0.8, 0.6, 0), ob_v(0, 0, 1)};
    s.view.eye = {ob_f(1), ob_f(2), ob_f(3)};
    s.params[1].value = ob_f(1);
    s.params[1].word = 10;
    camera_write_output(s);
    const double offset = ob_h(s.shakes[1].offset);
    ASSERT_NE(offset, 0.0);
    EXPECT_NEAR(ob_h(s.view.eye[0]), 1 + 0.6 * offset, 1e-5);
    EXPECT_NEAR(ob_h(s.view.eye[1]), 2 + 0.8 * offset, 1e-5);
    EXPECT_NEAR(ob_h(s.view.eye[2]), 3, 1e-6);
}

}  // namespace
}  // namespace qz::game
