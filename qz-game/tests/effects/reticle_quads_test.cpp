/*
 * Checks a world reticle: two flat squares that face along a direction and spin in opposite senses
 * about their common centre. The direction gives a pitch and a heading, the period and tick give a
 * spin angle, and both feed the corners of the squares. Angles and spin are tested by themselves
 * first. The squares are then compared with a double-precision model that takes those same angles
 * as input, and finally with plain geometric facts such as corner distances and quarter turns.
 */
#include "qz-game/src/effects/reticle_quads.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::game {
namespace {

constexpr float kRtPi = 3.1415927f;

// The two texture numbers differ, so a test can tell which square it got.
ReticleStyle rt_style(uint64_t period, float half = 0.5f) { return {4, 9, period, half, 0x80FFFFFFu, 1}; }

// The squares in double precision from the definition: the console matrices
// widened, the spin turn applied before the facing turn, then the position.
std::array<std::array<double, 3>, 4> rt_plain_square(const WorldReticle& r, double pitch, double heading,
                                                     double spin) {
    const auto widen = [](const formats::Ps2Mat34& m) {
        std::array<std::array<double, 3>, 3> out{};
        for (size_t i = 0; i < 3; ++i)
            out[i] = {formats::ps2_to_ieee(m[i].x).to_host(), formats::ps2_to_ieee(m[i].y).to_host(),
                      formats::ps2_to_ieee(m[i].z).to_host()};
        return out;
    };
    // The matrix builder takes console floats, so the angles are narrowed here and only the
    // products after it run in double.
    const auto f = [](double v) { return formats::Ps2Float::from_host(static_cast<float>(v)); };
    const auto facing = widen(formats::euler_to_matrix(f(pitch), f(heading), f(0)));
    const auto turn = widen(formats::euler_to_matrix(f(0), f(spin), f(0)));
    const double q = r.style.half_size;
    // The flat square lies in the plane y = 0. Corners 0 and 3 are opposite, as are 1 and 2, which
    // the quarter-turn and half-turn checks rely on.
    const double local[4][3] = {{-q, 0, q}, {q, 0, q}, {-q, 0, -q}, {q, 0, -q}};
    std::array<std::array<double, 3>, 4> out{};
    for (size_t c = 0; c < 4; ++c) {
        double spun[3] = {};
        // Points are row vectors, multiplied from the left: element k of the point goes with row k
        // of the matrix. Swapping the indices would turn the square the other way.
        for (size_t j = 0; j < 3; ++j)
            for (size_t k = 0; k < 3; ++k) spun[j] += local[c][k] * turn[k][j];
        for (size_t j = 0; j < 3; ++j) {
            double v = r.position[j];
            for (size_t k = 0; k < 3; ++k) v += spun[k] * facing[k][j];
            out[c][j] = v;
        }
    }
    return out;
}

TEST(ReticleAngles, TheEdgesOfTheDirection) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        ReticlePoint d;
        float pitch, heading;
    };
    // Pitch is pi/2 minus the elevation, so straight up gives 0 and level gives pi/2. Heading is
    // measured from +z towards +x: {1, 0, 0} gives pi/2. Unlike the pitch, the heading is not
    // wrapped at pi, as {0, 0, -1} shows.
    const Case cases[] = {
        {{0, 1, 0}, 0.0f, 0.0f},          // along the elevation axis, up
        {{0, -1, 0}, -kRtPi, 0.0f},       // down: pi wraps to -pi
        {{0, 0, 0}, 1.5707964f, 0.0f},    // no direction
        {{-0.0f, -0.0f, -0.0f}, 1.5707964f, 0.0f},  // atan2(0, -0) would be pi
        {{0, 0, -1}, 1.5707964f, kRtPi},
        {{0, 0, 1}, 1.5707964f, 0.0f},
        {{1, 0, 0}, 1.5707964f, 1.5707964f},
        {{-1, 0, 0}, 1.5707964f, -1.5707964f},
        {{0, 3, -0.0f}, 0.0f, 0.0f},
        {{0, 0.5f, 0}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const ReticleAngles a = reticle_angles(c.d);
        EXPECT_EQ(a.pitch, c.pitch) << c.d[0] << " " << c.d[1] << " " << c.d[2];
        EXPECT_EQ(a.heading, c.heading) << c.d[0] << " " << c.d[1] << " " << c.d[2];
    }
    // Above and below the plane: the pitch stays in [-pi, pi).
    for (float b : {-1000.0f, -1.0f, -0.001f, 0.001f, 1.0f, 1000.0f}) {
        const ReticleAngles a = reticle_angles({0.3f, b, -0.4f});
        EXPECT_GE(a.pitch, -kRtPi) << b;
        EXPECT_LT(a.pitch, kRtPi) << b;
        // The level part of the direction, 0.3 and -0.4, has length 0.5, the second argument here.
        EXPECT_NEAR(a.pitch, std::numbers::pi / 2 - std::atan2(double{b}, 0.5), 1e-6) << b;
    }
    EXPECT_TRUE(std::isnan(reticle_angles({nan, 0, 0}).pitch));
}

TEST(ReticleSpin, OneTurnPerPeriodAndNoneForPeriodsZeroAndOne) {
    // The largest tick is included to show that these periods ignore the tick altogether.
    for (uint64_t period : {uint64_t{0}, uint64_t{1}})
        for (uint64_t t : {uint64_t{0}, uint64_t{1}, uint64_t{7}, ~uint64_t{0}}) EXPECT_EQ(reticle_spin(period, t), 0.0f);
    struct Case {
        uint64_t period, tick;
        double want;
    };
    // The result lies in [-pi, pi), so half a turn is -pi and three quarters are -pi/2. Tick 401
    // with period 4 is a hundred whole turns and one quarter.
    const Case cases[] = {
        {4, 0, 0.0}, {4, 1, std::numbers::pi / 2}, {4, 2, -std::numbers::pi}, {4, 3, -std::numbers::pi / 2},
        {4, 4, 0.0}, {4, 401, std::numbers::pi / 2}, {60, 15, std::numbers::pi / 2}, {60, 45, -std::numbers::pi / 2},
        {3, 1, 2 * std::numbers::pi / 3}, {3, 2, -2 * std::numbers::pi / 3}, {2, 1, -std::numbers::pi},
    };
    for (const Case& c : cases) EXPECT_NEAR(reticle_spin(c.period, c.tick), c.want, 1e-6) << c.period << " " << c.tick;
    for (uint64_t t = 0; t < 120; ++t) {
        const float s = reticle_spin(60, t);
        EXPECT_GE(s, -kRtPi) << t;
        EXPECT_LT(s, kRtPi) << t;
        // Exact equality after a thousand whole turns: an angle rounded from the full tick count
        // would drift away from the small one.
        EXPECT_EQ(s, reticle_spin(60, t + 60 * 1000)) << t;
    }
}

TEST(ReticleQuads, BothSquaresAsThePlainModel) {
    // Straight up and down leave the heading without a level part to measure, the zero vector has
    // no direction at all, and 1e-20 has a square below the normal float range.
    const ReticlePoint directions[] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0.3f, -0.2f, 0.9f},
                                       {-2, 5, -1}, {0, 0, 0}, {1e-20f, 0, 0}};
    for (const ReticlePoint& d : directions)
        for (uint64_t period : {uint64_t{0}, uint64_t{1}, uint64_t{30}, uint64_t{7}})
            for (uint64_t tick : {uint64_t{0}, uint64_t{3}, uint64_t{11}, uint64_t{1000003}}) {
                const WorldReticle r{rt_style(period, 0.75f), {10, -20, 3.5f}, d};
                const auto squares = reticle_quads(r, tick);
                const ReticleAngles a = reticle_angles(d);
                const double s = reticle_spin(period, tick);
                EXPECT_EQ(squares[0].texture, 4u);
                EXPECT_EQ(squares[1].texture, 9u);
                const auto want_a = rt_plain_square(r, a.pitch, a.heading, s);
                // The second square takes the same facing with the spin negated.
                const auto want_b = rt_plain_square(r, a.pitch, a.heading, -s);
                for (size_t c = 0; c < 4; ++c)
                    for (size_t k = 0; k < 3; ++k) {
                        EXPECT_NEAR(squares[0].corners[c][k], want_a[c][k], 2e-5)
                            << d[0] << " " << d[1] << " " << d[2] << " t " << tick << " corner " << c << " " << k;
                        EXPECT_NEAR(squares[1].corners[c][k], want_b[c][k], 2e-5)
                            << d[0] << " " << d[1] << " " << d[2] << " t " << tick << " corner " << c << " " << k;
                    }
            }
}

TEST(ReticleQuads, SquaresOfTheHalfSizeThatSpinApart) {
    // With a period of 8, tick 2 is a quarter turn and tick 4 is half a turn.
    const WorldReticle r{rt_style(8, 2.0f), {1, 2, 3}, {0.6f, 0.0f, 0.8f}};
    const auto still = reticle_quads(r, 0);
    EXPECT_EQ(still[0].corners, still[1].corners) << "no spin: both squares lie on each other";
    const auto turned = reticle_quads(r, 2);  // a quarter turn each way
    for (const auto& square : turned)
        for (const ReticlePoint& p : square.corners) {
            const double dx = p[0] - 1, dy = p[1] - 2, dz = p[2] - 3;
            // Each corner stays at half size times the root of two, about 2.83, from the centre at
            // (1, 2, 3), since turning keeps lengths.
            EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 2.0 * std::sqrt(2.0), 1e-5);
        }
    // A quarter turn one way and the other: corner 0 of A is where corner 2
    // or 1 of the still square was, and B the opposite way round.
    const auto near = [](const ReticlePoint& a, const ReticlePoint& b) {
        return std::abs(a[0] - b[0]) < 1e-5f && std::abs(a[1] - b[1]) < 1e-5f && std::abs(a[2] - b[2]) < 1e-5f;
    };
    // A quarter turn each way leaves the two squares half a turn apart, so equal corner numbers
    // lie on opposite corners.
    EXPECT_FALSE(near(turned[0].corners[0], turned[1].corners[0]));
    EXPECT_TRUE(near(turned[0].corners[0], still[0].corners[1]) || near(turned[0].corners[0], still[0].corners[2]));
    EXPECT_TRUE(near(turned[1].corners[0], still[0].corners[1]) || near(turned[1].corners[0], still[0].corners[2]));
    EXPECT_FALSE(near(turned[0].corners[0], turned[1].corners[0]));
    const auto half = reticle_quads(r, 4);  // half a turn: A and B meet again
    // Half a turn forwards and half a turn back are the same rotation, but rounding can differ, so
    // the corners are compared with a tolerance.
    for (size_t c = 0; c < 4; ++c) EXPECT_TRUE(near(half[0].corners[c], half[1].corners[c])) << c;
    EXPECT_TRUE(near(half[0].corners[0], still[0].corners[3])) << "half a turn swaps opposite corners";
}

}  // namespace
}  // namespace qz::game
