// The hero's aim: the aim vector the hero step keeps (his facing, whatever
// he does), and the rail's upper-body aim frame, both against the rotation
// written plainly.
#include <gtest/gtest.h>

#include <cmath>

#include "qz-game/src/hero/aim_frame.hpp"
#include "qz-game/src/hero/frame_update.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

Ps2Float af_f(float v) { return Ps2Float::from_host(v); }

// Rx(x) · Ry(y) · Rz(z) with the rows as the frame's axes, in double.
std::array<std::array<double, 3>, 3> af_plain_rows(double x, double y, double z) {
    const double sx = std::sin(x), cx = std::cos(x), sy = std::sin(y), cy = std::cos(y), sz = std::sin(z),
                 cz = std::cos(z);
    return {{{cy * cz, cy * sz, -sy},
             {-cx * sz + sx * sy * cz, cx * cz + sx * sy * sz, sx * cy},
             {sx * sz + cx * sy * cz, -sx * cz + cx * sy * sz, cx * cy}}};
}

void af_expect_row(const Ps2Vec& row, const std::array<double, 3>& want, const char* what) {
    EXPECT_NEAR(row.x.to_host(), want[0], 2e-6) << what;
    EXPECT_NEAR(row.y.to_host(), want[1], 2e-6) << what;
    EXPECT_NEAR(row.z.to_host(), want[2], 2e-6) << what;
}

// After a hero step the aim vector is his facing: the first row of his
// rotation, for any heading, on a slope (pitch) or rolled, and in the
// first-person look too (the items that aim with the camera read it
// themselves).
TEST(HeroAim, TheStepKeepsTheAimVectorAlongTheFacing) {
    struct Case {
        const char* what;
        float roll, pitch, yaw;
        uint32_t state;
        uint8_t first_person;
    };
    const Case cases[] = {
        {"facing +x", 0.0f, 0.0f, 0.0f, 0, 0},
        {"facing +y", 0.0f, 0.0f, 1.5707964f, 0, 0},
        {"facing -x", 0.0f, 0.0f, 3.1415927f, 0, 0},
        {"facing south-west", 0.0f, 0.0f, -2.3561945f, 0, 0},
        {"nose down on a slope", 0.0f, 0.3f, 0.7f, 0, 0},
        {"rolled: the facing keeps", 0.4f, 0.0f, -1.0f, 0, 0},
        {"first person", 0.0f, 0.0f, 2.0f, 30, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        h.state = c.state;
        h.equipment.aim.cinematic_aim = c.first_person;
        h.rotation = {af_f(c.roll), af_f(c.pitch), af_f(c.yaw), {}};
        ASSERT_EQ(h.equipment.aim.aim_vector, (std::array<Ps2Float, 3>{}));
        ASSERT_TRUE(hero_step(h, rig.context(), rig.anim, rig.seed));
        const std::array<double, 3> want = af_plain_rows(c.roll, c.pitch, c.yaw)[0];
        const std::array<Ps2Float, 3>& a = h.equipment.aim.aim_vector;
        af_expect_row(Ps2Vec{a[0], a[1], a[2], {}}, want, "aim vector");
        EXPECT_EQ(h.rotation_matrix[0].x, a[0]);
        EXPECT_EQ(h.rotation_matrix[0].y, a[1]);
        EXPECT_EQ(h.rotation_matrix[0].z, a[2]);
    }
}

// Off a rail the aim rows are the hero's rotation rows; on one (state kind
// 15) the rotation of his roll, the negated lean of the ride and the rail
// heading plus the ride's yaw offset, wrapped.
TEST(HeroAim, TheUpperBodyFrameOffAndOnARail) {
    struct Case {
        const char* what;
        uint32_t kind;
        float roll, pitch, yaw;       // the hero's rotation
        float lean, rail_yaw, offset;  // the ride's
        double want_x, want_y, want_z;
    };
    const double kHalfPi = 1.5707963267948966;
    const Case cases[] = {
        {"walking: the rotation rows", 0, 0.2f, 0.1f, 0.9f, 0.5f, 2.0f, -1.5707964f, 0.2, 0.1, 0.9},
        {"grinding", 15, 0.2f, 0.1f, 0.9f, 0.5f, 2.0f, -1.5707964f, 0.2, -0.5, 2.0 - kHalfPi},
        {"grinding, leaning the other way", 15, 0.0f, 0.0f, 0.0f, -0.3f, 0.25f, -1.5707964f, 0.0, 0.3,
         0.25 - kHalfPi},
        {"grinding past -pi wraps", 15, -0.1f, 0.0f, 0.0f, 0.1f, -3.0f, -1.5707964f, -0.1, -0.1,
         -3.0 - kHalfPi + 2.0 * 3.141592653589793},
        {"grinding past pi wraps", 15, 0.0f, 0.0f, 0.0f, 0.2f, 3.0f, 1.5707964f, 0.0, -0.2,
         3.0 + kHalfPi - 2.0 * 3.141592653589793},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRecord h;
        h.state_kind = c.kind;
        h.rotation = {af_f(c.roll), af_f(c.pitch), af_f(c.yaw), {}};
        const Ps2Mat34 r = formats::euler_to_matrix(h.rotation.x, h.rotation.y, h.rotation.z);
        h.rotation_matrix = {r[0], r[1], r[2], Ps2Vec{{}, {}, {}, ps2::kOne}};
        h.boots.lean_angle = af_f(c.lean);
        h.boots.grind_yaw = af_f(c.rail_yaw);
        h.grind_angle_offset = af_f(c.offset);
        upper_body_aim_frame(h);
        const auto want = af_plain_rows(c.want_x, c.want_y, c.want_z);
        const std::array<Ps2Vec, 3>& rows = h.equipment.aim.aim_rows;
        af_expect_row(rows[0], want[0], "row 0");
        af_expect_row(rows[1], want[1], "row 1");
        af_expect_row(rows[2], want[2], "row 2");
        if (c.kind != 15) {
            EXPECT_EQ(rows, hero_default_aim_rows(h));
        }
    }
}

}  // namespace
}  // namespace qz::game::test
