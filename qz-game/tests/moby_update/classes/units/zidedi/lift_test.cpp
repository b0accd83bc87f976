// The two lifts of level 13: the tilt lift's roll (equal heights included),
// the side camera of both against a plain model, the glow, boarding and the
// camera blend, the ride and its arrival, the view lock's release, the
// plain lift's re-arming, the call from a distance, the travel sound, a
// short block, a state past the last, and a headless run of rides both ways.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/lift.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/unit_rows.hpp"
#include "qz-game/tests/support/zidedi_creatures.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace zlp = zidedi_lift_pvar;
namespace zls = zidedi_lift_state;

// Rows of the three lifts in a rig's table. The row number is also the owner that the sound
// release is checked against further down.
constexpr uint64_t kZltTilt = 1, kZltPlain = 2, kZltLarge = 3;
// A is the low end and B the high one, so a ride to B climbs 10. The speed word runs the other
// way: negative toward B, positive toward A.
constexpr float kZltA = 2.0f, kZltB = 12.0f;
constexpr double kZltPi = 3.14159265358979323846;

// A level with one lift of each class, 30 and 40 apart along x, and the hero out of reach. Each
// test or case builds its own, because ticks change the table, the hero, the seed and the request
// lists.
struct ZltRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 4);
    // Goes up with every call of tick, whichever row is ticked, so ticking three lifts once uses
    // three frames.
    uint64_t frame = 1;
    ZltRig() {
        level.game.current_level = 13;
        test::zidedi_lift(level.table, kZltTilt, kZidediTiltLiftClass, 10.0f, 10.0f, kZltA, kZltA, kZltB);
        test::zidedi_lift(level.table, kZltPlain, kZidediLiftClass, 40.0f, 10.0f, kZltA, kZltA, kZltB);
        test::zidedi_lift(level.table, kZltLarge, kZidediLargeLiftClass, 80.0f, 10.0f, kZltA, kZltA, kZltB);
        // Starts with nobody aboard and the hero well beyond the calling distance of 32 from each
        // lift, so whatever a first tick does is the lift's own doing.
        away();
    }
    MobyRecord& m(uint64_t row) { return level.table.records.at(row); }
    float word(uint64_t row, uint64_t at) { return pvar_read_word(level.table, row, at).to_host(); }
    int32_t i32(uint64_t row, uint64_t at) { return static_cast<int32_t>(pvar_read_u32(level.table, row, at)); }
    // Picks the routine from the record's class, so the large lift runs the plain lift's update.
    void tick(uint64_t row) {
        ServicesContext ctx = level.context(frame++);
        if (m(row).class_id == kZidediTiltLiftClass) zidedi_tilt_lift_update(ctx, row);
        else zidedi_lift_update(ctx, row);
    }
    // Clears the ground hit as well as moving the hero: boarding and staying on a lift depend on
    // that hit, not on the position alone.
    void away() {
        level.hero.position = {f(200.0f), f(200.0f), f(0.0f), f(1.0f)};
        level.hero.ground_hit_kind = 0;
        level.hero.ground_height = f(0.0f);
    }
    // The hero on the lift, dx from its centre along x.
    void stand_on(uint64_t row, float dx = 0.0f) {
        // The lift's height is copied at this moment. A moving lift leaves the hero behind, so
        // ride loops call this again before each tick.
        const Ps2Vec& p = m(row).position;
        level.hero.position = {f(p.x.to_host() + dx), p.y, p.z, f(1.0f)};
        level.hero.ground_hit_kind = 1;
        level.hero.ground_hit_moby = row;
        // A nonzero hold stops the hero from counting as standing on the lift. A test that wants
        // one must set it after this call.
        level.hero.ground_hold = 0;
    }
    // Ticks until the lift's state is s (at most n ticks); the ticks taken.
    int until(uint64_t row, uint8_t s, int n) {
        // Ticks before it looks, so a lift already in state s still takes at least one tick.
        // Success is thus 1 or more, which is why callers assert a result above 0.
        for (int k = 1; k <= n; ++k) {
            tick(row);
            if (m(row).state == s) return k;
        }
        return -1;
    }
    // Needs at least one request in the list. Use the reference before the next tick, which may
    // append to the list.
    const SceneRequest& last_scene() { return level.game.scene_requests.back(); }
    bool snapshot_written_now() {
        // tick raises the counter after using it, so the last tick ran at frame - 1: the first
        // tick runs at frame 1 and leaves 2 here. A snapshot cached by an earlier tick therefore
        // does not count.
        return level.game.hero_snapshot_cache && level.game.hero_snapshot_cache->first == frame - 1;
    }
    // Reads the cache without testing it, so callers check snapshot_written_now first.
    HeroOverride first_override() { return level.game.hero_snapshot_cache->second.overrides[0]; }
};

// Flattens a camera request's two 16-byte records into eight numbers: 1 to 3 are the camera's
// point and 5 to 7 its angles. std::get throws if the request holds another kind of body.
std::array<float, 8> zlt_record_floats(const SceneRequest& r) {
    const auto& pair = std::get<SceneRecordPair>(r.body);
    std::array<uint32_t, 8> w{};
    std::memcpy(w.data(), pair.records[0].data(), 16);
    std::memcpy(w.data() + 4, pair.records[1].data(), 16);
    std::array<float, 8> out{};
    // Words 0 and 4 are integers and are converted by value; reading an integer 1 as float bits
    // would give a tiny number instead of 1.0. The other six are float bits.
    for (size_t i = 0; i < 8; ++i) out[i] = i % 4 == 0 ? static_cast<float>(w[i]) : std::bit_cast<float>(w[i]);
    return out;
}

double zlt_wrap(double x) {
    if (x >= kZltPi) return x - 2 * kZltPi;
    if (x < -kZltPi) return x + 2 * kZltPi;
    return x;
}

// The side camera written plainly, in double precision.
ZidediLiftCamera zlt_camera_model(const MobyRecord& m, const HeroRecord& hero) {
    // A value of 1 must not count as a direction: scene_state is 1 during any ride, to A as well
    // as to B.
    const auto odd = [](int v) { return v > 1 && v % 2 == 1; };
    // Both fields are needed. During the blend the destination stands in scene_state; once the
    // ride begins scene_state is 1 and the state itself tells the direction.
    const bool toward_b = odd(m.scene_state) || odd(m.state);
    const double side = (toward_b ? -90.0 : 90.0) * kZltPi / 180.0;
    double x = 0, y = 0, z = 0, d = 0;
    if (m.class_id == kZidediTiltLiftClass) {
        // The matrix is a flat array, four floats to a row, so row(2, 0) is element 8.
        const auto row = [&](int r, int i) { return double(m.matrix[4 * r + i].to_host()); };
        // At plus or minus 90 degrees the cosine is practically 0 and the sine is 1 or -1. The
        // camera ends 1.5 along row 2 and 2.25 along row 1, on the negative side when bound for B.
        x = m.position.x.to_host() + row(2, 0) * 1.5 + row(1, 0) * 2.25 * std::sin(side) + row(0, 0) * 2.25 * std::cos(side);
        y = m.position.y.to_host() + row(2, 1) * 1.5 + row(1, 1) * 2.25 * std::sin(side) + row(0, 1) * 2.25 * std::cos(side);
        z = m.position.z.to_host() + row(2, 2) * 1.5 + row(1, 2) * 2.25 * std::sin(side) + row(0, 2) * 2.25 * std::cos(side);
        // The roll changes sign with the side: a roll of 0.4 gives 0.4 bound for B and -0.4 bound
        // for A.
        d = toward_b ? m.rotation.y.to_host() : -m.rotation.y.to_host();
    } else {
        // A plain lift's side comes from its heading instead of its matrix. Heading 3.0 bound for
        // A gives 3.0 + 1.571 = 4.571, wrapped to about -1.712.
        const double heading = zlt_wrap(m.rotation.z.to_host() + side);
        // Class 21 puts the camera 2.0 out and 1.2 up, any other plain class 2.5 out and 1.5 up.
        const bool small = m.class_id == 21;
        x = m.position.x.to_host() + std::cos(heading) * (small ? 2.0 : 2.5);
        y = m.position.y.to_host() + std::sin(heading) * (small ? 2.0 : 2.5);
        z = m.position.z.to_host() + (small ? 1.2 : 1.5);
    }
    const double fx = hero.look_point.x.to_host() - x, fy = hero.look_point.y.to_host() - y;
    // Measured across the ground only, the focus point's height being ignored. A focus point right
    // above or below the camera has no bearing and counts as 0.
    const double angle = fx == 0 && fy == 0 ? 0.0 : std::atan2(fy, fx);
    return {float(x), float(y), float(z), float(d), 0.0f, float(angle)};
}

// Floats near 10 are about 1e-6 apart, so 2e-5 allows some twenty rounding steps in the position.
// The field e takes no arithmetic and is compared exactly.
void zlt_expect_near(const ZidediLiftCamera& got, const ZidediLiftCamera& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 2e-5) << what;
    EXPECT_NEAR(got.y, want.y, 2e-5) << what;
    EXPECT_NEAR(got.z, want.z, 2e-5) << what;
    EXPECT_NEAR(got.d, want.d, 2e-6) << what;
    EXPECT_EQ(got.e, 0.0f) << what;
    EXPECT_NEAR(got.angle, want.angle, 2e-5) << what;
}

// The roll is the base at A and half a turn more at B, in proportion between them. With A 2, B 12
// and z 7 the fraction is (7 - 12) / (2 - 12) = 0.5, so a quarter turn is added.
TEST(ZidediLift, TiltRollFollowsTheHeightAndEqualHeightsCountAsA) {
    struct Case {
        float base, z, a, b;
    };
    const Case cases[] = {
        {0.0f, 2.0f, 2.0f, 12.0f},    {0.0f, 12.0f, 2.0f, 12.0f},   {0.0f, 7.0f, 2.0f, 12.0f},
        {30.0f, 4.5f, 2.0f, 12.0f},   {200.0f, 2.0f, 2.0f, 12.0f},  {-200.0f, 2.0f, 2.0f, 12.0f},
        {-45.0f, 9.0f, 12.0f, 2.0f},  {90.0f, 3.0f, 5.0f, 5.0f},    {0.0f, 5.0f, 5.0f, 5.0f},
    };
    for (const Case& c : cases) {
        const double span = double(c.a) - c.b;
        // Equal heights would divide by zero, and at z = 5 give 0 / 0. Fraction 0 adds the full
        // half turn whatever z is: base 90 gives 270 degrees, wrapped to -90.
        const double fraction = span == 0 ? 0.0 : (double(c.z) - c.b) / span;
        const double want = zlt_wrap(c.base * kZltPi / 180.0 + (1.0 - fraction) * kZltPi);
        const float got = zidedi_tilt_lift_roll(c.base, c.z, c.a, c.b);
        EXPECT_FALSE(std::isnan(got)) << c.base << " " << c.z;
        EXPECT_NEAR(got, want, 2e-6) << c.base << " " << c.z << " " << c.a << " " << c.b;
        // The low end belongs to the range and the high end does not: base 0 at height B adds up
        // to pi and must come out as -pi.
        EXPECT_TRUE(got >= -3.1415927f && got < 3.1415927f) << got;
    }
    // In the unit: a lift of equal heights keeps a number as its roll.
    ZltRig r;
    // Written before the first tick, so the lift has equal heights from its very first update.
    pvar_write_f32(r.level.table, kZltTilt, zlp::kHeightB, f(kZltA));
    // The base roll is stored in degrees while the record's rotation is in radians. 30 + 180 = 210
    // degrees wraps to -150, about -2.618.
    pvar_write_f32(r.level.table, kZltTilt, zlp::kBaseRoll, f(30.0f));
    r.tick(kZltTilt);
    EXPECT_NEAR(r.m(kZltTilt).rotation.y.to_host(), zlt_wrap(30.0 * kZltPi / 180.0 + kZltPi), 2e-6);
}

// Calls the camera functions directly, without a tick, so each case sets state, ride, roll and
// heading freely. The cases reach both sides through the state alone and through scene_state
// alone.
TEST(ZidediLift, SideCameraAgainstAPlainModel) {
    struct Case {
        uint16_t cls;
        uint8_t state, ride;
        float heading, roll;
    };
    const Case cases[] = {
        {kZidediTiltLiftClass, 4, 0, 0.0f, 0.4f}, {kZidediTiltLiftClass, 5, 0, 0.0f, 0.4f},
        {kZidediTiltLiftClass, 1, 3, 0.0f, -1.2f}, {kZidediTiltLiftClass, 1, 2, 0.0f, -1.2f},
        {kZidediTiltLiftClass, 7, 1, 0.0f, 2.0f}, {kZidediTiltLiftClass, 6, 1, 0.0f, 2.0f},
        {21, 4, 0, 3.0f, 0.0f}, {21, 3, 0, 3.0f, 0.0f}, {21, 1, 3, -3.0f, 0.0f}, {21, 0, 1, 0.5f, 0.0f},
        {244, 4, 0, 3.0f, 0.0f}, {244, 5, 0, -3.0f, 0.0f}, {244, 1, 2, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        ZltRig r;
        // The same row serves every class: only the class id is changed, and the matching camera
        // function is chosen below.
        MobyRecord& m = r.m(kZltTilt);
        m.class_id = c.cls;
        m.state = c.state;
        m.scene_state = c.ride;
        m.rotation = {f(0.0f), f(c.roll), f(c.heading), f(0.0f)};
        // A world matrix turned by 0.3 about z and tipped: rows of their own.
        const float cz = std::cos(0.3f), sz = std::sin(0.3f);
        // Every entry of the three axis rows differs from its neighbours, so a swapped row or
        // column shifts the point. An identity matrix would hide many such mix-ups.
        m.matrix = {f(cz), f(sz), f(0.1f), f(0.0f), f(-sz), f(cz), f(0.2f), f(0.0f),
                    f(0.05f), f(-0.1f), f(1.0f), f(0.0f), m.position.x, m.position.y, m.position.z, f(1.0f)};
        r.level.hero.look_point = {f(3.0f), f(-4.0f), f(0.0f), f(0.0f)};
        const ZidediLiftCamera got = c.cls == kZidediTiltLiftClass
                                         ? zidedi_tilt_lift_camera_point(r.level.table, r.level.hero, kZltTilt)
                                         : zidedi_lift_camera_point(r.level.table, r.level.hero, kZltTilt);
        zlt_expect_near(got, zlt_camera_model(m, r.level.hero), "case");
        // The focus point on the camera itself: angle 0.
        r.level.hero.look_point = {f(got.x), f(got.y), f(0.0f), f(0.0f)};
        const ZidediLiftCamera same = c.cls == kZidediTiltLiftClass
                                          ? zidedi_tilt_lift_camera_point(r.level.table, r.level.hero, kZltTilt)
                                          : zidedi_lift_camera_point(r.level.table, r.level.hero, kZltTilt);
        // The camera's point does not depend on the focus point, so the second call lands on the
        // same x and y. Both differences are exactly 0 and the angle can be compared exactly.
        EXPECT_EQ(same.angle, 0.0f);
    }
}

TEST(ZidediLift, GlowStaysBetween32And128) {
    ZltRig r;
    r.tick(kZltTilt);
    ASSERT_EQ(r.m(kZltTilt).state, zls::kAtA);
    // The rig's seed starts at 1234; the first tick must move it by exactly one step.
    EXPECT_EQ(r.level.seed, rand_steps(1234u, 1)) << "one draw for the glow";
    // Each bound starts at the opposite end, so the first colour read replaces both.
    int low = 255, high = 0;
    for (int k = 0; k < 240; ++k) {
        r.tick(kZltTilt);
        const auto& c = r.m(kZltTilt).colour;
        const double phase = r.word(kZltTilt, zlp::kGlow);
        // The phase is read after the tick and must explain that tick's colour. 128 * (4 * sin -
        // 3) passes 32 only when the sine is above 0.8125, so the glow rests at 32 for most of the
        // wave and peaks briefly at 128.
        const int want = std::clamp(int((std::sin(phase) * 4.0 - 3.0) * 128.0), 32, 128);
        EXPECT_NEAR(c[0], want, 1) << k;
        EXPECT_EQ(c[0], c[1]);
        EXPECT_EQ(c[1], c[2]);
        EXPECT_EQ(c[3], 0x80);
        low = std::min<int>(low, c[0]);
        high = std::max<int>(high, c[0]);
    }
    EXPECT_EQ(low, 32);
    // The phase moves in steps and may jump over the very top, so the peak need not read 128.
    // Reaching 120 takes a sine of about 0.984.
    EXPECT_GE(high, 120);
    EXPECT_LE(high, 128);
}

TEST(ZidediLift, TiltRideBlendsTravelsArrivesAndReleasesTheView) {
    ZltRig r;
    r.level.hero.view_angles = {f(0.3f), f(0.5f), f(-2.5f)};
    // This tick, with the hero away, brings the lift to rest at A; boarding is tried on the next
    // one.
    r.tick(kZltTilt);
    r.stand_on(kZltTilt, 0.4f);
    r.tick(kZltTilt);
    MobyRecord& m = r.m(kZltTilt);
    ASSERT_EQ(m.state, zls::kBlendIn);
    EXPECT_EQ(m.scene_state, zls::kToB) << "boarded at A: bound for B";
    EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{0x20, 0x80, 0x20, 0x80}));
    ASSERT_EQ(r.last_scene().code, scene_kind::kPoints);
    const auto& points = std::get<ScenePoints>(r.last_scene().body);
    EXPECT_EQ(points.sub_kind, 1);
    EXPECT_EQ(points.point[0], r.level.hero.position.x);
    EXPECT_EQ(points.second, r.level.hero.view_angles);
    // Boarding locks the view through an override in the hero snapshot, with arguments 1 and 114.
    // The release after the arrival is the same override with both at 0.
    ASSERT_TRUE(r.snapshot_written_now());
    EXPECT_EQ(r.first_override().kind, 0);
    EXPECT_EQ(r.first_override().byte_arg, 1);
    EXPECT_EQ(r.first_override().word_arg, 114u);

    // The blend: each tick's request lies f = (1 - v) / (1 - old) of the way
    // from the side camera back to the hero's view.
    int blend_ticks = 0;
    float old = 0.0f;
    while (m.state == zls::kBlendIn && blend_ticks < 2000) {
        // Counted before the tick because the tick that completes the blend adds nothing. Without
        // the break below, the previous tick's request would be read as if it were new.
        const size_t before = r.level.game.scene_requests.size();
        r.tick(kZltTilt);
        ++blend_ticks;
        const float v = r.word(kZltTilt, zlp::kBlend);
        if (m.state != zls::kBlendIn) {
            EXPECT_EQ(r.level.game.scene_requests.size(), before) << "no request once the blend is whole";
            break;
        }
        ASSERT_EQ(r.level.game.scene_requests.size(), before + 1);
        ASSERT_EQ(r.last_scene().code, scene_kind::kRecords);
        const ZidediLiftCamera c = zlt_camera_model(m, r.level.hero);
        // The share of the remaining way kept this tick: a blend going from 0.5 to 0.6 gives 0.4 /
        // 0.5 = 0.8, so the request lies a fifth of the way from the hero to the camera.
        const double k = (1.0 - v) / (1.0 - old);
        const HeroRecord& hero = r.level.hero;
        const std::array<float, 8> got = zlt_record_floats(r.last_scene());
        EXPECT_EQ(got[0], 1.0f);
        EXPECT_NEAR(got[1], c.x + (hero.position.x.to_host() - c.x) * k, 2e-4);
        EXPECT_NEAR(got[2], c.y + (hero.position.y.to_host() - c.y) * k, 2e-4);
        EXPECT_NEAR(got[3], c.z + (hero.position.z.to_host() - c.z) * k, 2e-4);
        EXPECT_EQ(got[4], 1.0f);
        // The first angle is the camera's roll from the first request on; unlike the other two it
        // is not blended.
        EXPECT_NEAR(got[5], c.d, 1e-6);
        EXPECT_NEAR(got[6], zlt_wrap(0.0 + zlt_wrap(0.5) * k), 2e-5);
        // The difference is wrapped before it is scaled, so the view turns the short way. From a
        // camera angle of 2.5 to -2.5 it is 1.28 across pi, not 5 back through 0.
        EXPECT_NEAR(got[7], zlt_wrap(c.angle + zlt_wrap(-2.5 - c.angle) * k), 2e-4);
        old = v;
    }
    EXPECT_EQ(m.state, zls::kToB);
    EXPECT_EQ(m.scene_state, 1) << "riding";
    EXPECT_GT(blend_ticks, 10);

    int travel = 0;
    while (m.state == zls::kToB && travel < 2000) {
        // The lift climbs each tick, so the hero is set on it again to stay its rider.
        r.stand_on(kZltTilt);
        r.tick(kZltTilt);
        ++travel;
        // The arriving tick ends with a level request, whose body is no pair of records, so it
        // must not be unpacked here.
        if (m.state == zls::kToB) {
            const std::array<float, 8> got = zlt_record_floats(r.last_scene());
            const ZidediLiftCamera c = zlt_camera_model(m, r.level.hero);
            EXPECT_NEAR(got[1], c.x, 2e-4);
            EXPECT_NEAR(got[5], c.d, 1e-6) << "the roll as the camera's first angle";
        }
    }
    ASSERT_EQ(m.state, zls::kArrivedB);
    EXPECT_EQ(m.position.z.to_host(), kZltB) << "lands on B exactly";
    EXPECT_EQ(r.last_scene().code, scene_kind::kLevel);
    // The word names the end reached: 2 for B here, 1 for A in the plain lift's test.
    EXPECT_EQ(r.last_scene().word, 2);
    EXPECT_EQ(r.last_scene().argument, 13u);
    EXPECT_EQ(r.i32(kZltTilt, zlp::kViewLock), 70);

    // Keeps the first release and runs ten ticks past it, which also shows that the lift holds its
    // arrival state while the hero stays.
    int released = -1;
    for (int k = 1; k <= 80; ++k) {
        r.stand_on(kZltTilt);
        r.tick(kZltTilt);
        if (r.snapshot_written_now() && released < 0) {
            released = k;
            EXPECT_EQ(r.first_override().byte_arg, 0);
            EXPECT_EQ(r.first_override().word_arg, 0u);
        }
    }
    EXPECT_EQ(released, 70);
    EXPECT_EQ(m.state, zls::kArrivedB) << "stays while the hero stands on it";
    EXPECT_EQ(m.rotation.y.to_host(), -3.1415927f) << "half a turn over at B (wrapped)";
    r.level.hero.ground_hit_kind = 0;
    r.tick(kZltTilt);
    EXPECT_EQ(m.state, zls::kAtB);
}

// A plain lift takes a rider only when armed, and the hero must first get clear of it. Otherwise a
// rider who stays aboard after arriving would be carried straight back.
TEST(ZidediLift, PlainLiftMustBeReArmedAfterARide) {
    ZltRig r;
    r.tick(kZltPlain);
    MobyRecord& m = r.m(kZltPlain);
    ASSERT_EQ(m.state, zls::kToB) << "sets off to B at once";
    // Counted after the lift has set off, so the comparison covers the whole empty ride.
    const size_t scenes = r.level.game.scene_requests.size();
    ASSERT_GT(r.until(kZltPlain, zls::kArrivedB, 2000), 0);
    EXPECT_EQ(r.level.game.scene_requests.size(), scenes) << "no rider: no camera, no arrival request";
    r.tick(kZltPlain);
    EXPECT_EQ(m.state, zls::kAtB);
    EXPECT_EQ(m.pvars.at(zlp::kArmed), 0) << "leaving the arrival disarms";
    r.tick(kZltPlain);
    EXPECT_EQ(m.pvars.at(zlp::kArmed), 1) << "the hero is off it: armed";

    // Boards, rides to A.
    r.stand_on(kZltPlain, 0.2f);
    r.tick(kZltPlain);
    ASSERT_EQ(m.state, zls::kBlendIn);
    EXPECT_EQ(m.scene_state, zls::kToA);
    // Covers both the blend and the ride; standing the hero on the lift again is harmless in the
    // first and needed in the second.
    for (int k = 0; k < 4000 && m.state != zls::kArrivedA; ++k) {
        r.stand_on(kZltPlain, 0.2f);
        r.tick(kZltPlain);
    }
    ASSERT_EQ(m.state, zls::kArrivedA);
    EXPECT_EQ(m.position.z.to_host(), kZltA);
    EXPECT_EQ(r.last_scene().code, scene_kind::kLevel);
    EXPECT_EQ(r.last_scene().word, 1);
    // The plain lift gives the view back on the arriving tick itself, where the tilt lift counts
    // down 70 ticks first.
    ASSERT_TRUE(r.snapshot_written_now());
    EXPECT_EQ(r.first_override().byte_arg, 0) << "the view lock released on arrival";

    struct Step {
        float dx;
        bool on;
        uint8_t state;
        uint8_t armed;
    };
    // One sequence, not separate cases: each row starts from the state and the armed flag left by
    // the row before, so the order matters.
    const Step steps[] = {
        {0.2f, true, zls::kArrivedA, 1},  // stays while centred (armed from before the ride)
        {0.5f, true, zls::kArrivedA, 1},  // 0.5 away still counts as on it
        {0.8f, true, zls::kAtA, 0},       // off centre: rests, unarmed
        {0.8f, true, zls::kAtA, 0},       // within 1.1: still unarmed
        {0.2f, true, zls::kAtA, 0},       // centred again: no boarding
        {1.2f, true, zls::kAtA, 1},       // beyond 1.1: armed
        {0.5f, true, zls::kAtA, 1},       // 0.5 away is too far to board
        {0.2f, true, zls::kBlendIn, 1},   // boards
    };
    for (const Step& s : steps) {
        r.stand_on(kZltPlain, s.dx);
        if (!s.on) r.level.hero.ground_hit_kind = 0;
        r.tick(kZltPlain);
        EXPECT_EQ(m.state, s.state) << s.dx;
        EXPECT_EQ(m.pvars.at(zlp::kArmed), s.armed) << s.dx;
    }

    // Stepping off arms it too.
    ZltRig off;
    MobyRecord& o = off.m(kZltPlain);
    // Put at rest at A by hand, since a plain lift's first tick would otherwise send it to B. Its
    // armed byte is still 0.
    o.state = zls::kAtA;
    off.stand_on(kZltPlain, 0.2f);
    off.tick(kZltPlain);
    EXPECT_EQ(o.state, zls::kAtA) << "never off since: unarmed";
    off.level.hero.ground_hit_kind = 0;
    off.tick(kZltPlain);
    EXPECT_EQ(o.pvars.at(zlp::kArmed), 1);
    off.stand_on(kZltPlain, 0.2f);
    // Set after stand_on, which clears it. The lift is armed and the hero centred, so the hold
    // alone prevents boarding, as the next tick without it shows.
    off.level.hero.ground_hold = 1;
    off.tick(kZltPlain);
    EXPECT_EQ(o.state, zls::kAtA) << "a held ground does not count as standing";
    off.level.hero.ground_hold = 0;
    off.tick(kZltPlain);
    EXPECT_EQ(o.state, zls::kBlendIn);
}

// All the limits are exclusive: exactly 5.0 or 32.0 away does not call, nor does a floor exactly
// 2.0 from the other end. A floor at the lift's own end calls nothing.
TEST(ZidediLift, CallFrom5To32AndWithin2OfTheOtherHeight) {
    struct Case {
        uint8_t at;
        float d;
        // Kept as bits so that infinity and NaN reach the hero's record unchanged; neither may
        // call the lift.
        uint32_t floor;  // bits
        uint8_t state;
        float speed;
    };
    const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    const Case cases[] = {
        {zls::kAtA, 4.9f, bits(kZltB), zls::kAtA, 0.0f},
        {zls::kAtA, 5.0f, bits(kZltB), zls::kAtA, 0.0f},
        {zls::kAtA, 5.1f, bits(kZltB), zls::kToB, -0.083333336f},
        {zls::kAtA, 31.9f, bits(kZltB + 1.9f), zls::kToB, -0.083333336f},
        {zls::kAtA, 31.9f, bits(kZltB - 1.9f), zls::kToB, -0.083333336f},
        {zls::kAtA, 32.0f, bits(kZltB), zls::kAtA, 0.0f},
        {zls::kAtA, 10.0f, bits(kZltB + 2.0f), zls::kAtA, 0.0f},
        {zls::kAtA, 10.0f, bits(kZltA), zls::kAtA, 0.0f},
        {zls::kAtA, 10.0f, 0x7f800000u, zls::kAtA, 0.0f},
        {zls::kAtA, 10.0f, 0x7fc00000u, zls::kAtA, 0.0f},
        {zls::kAtB, 10.0f, bits(kZltA + 1.0f), zls::kToA, 0.083333336f},
        {zls::kAtB, 10.0f, bits(kZltB), zls::kAtB, 0.0f},
    };
    for (const uint16_t cls : {kZidediTiltLiftClass, kZidediLiftClass}) {
        for (const Case& c : cases) {
            ZltRig r;
            const uint64_t row = cls == kZidediTiltLiftClass ? kZltTilt : kZltPlain;
            MobyRecord& m = r.m(row);
            // Only the state is forced. The record's height stays as the rig built it, even for
            // the cases at B.
            m.state = c.at;
            // A marker that shows both outcomes: a call must reset it to 0, and a lift that stays
            // put must leave it at 7.
            m.scene_state = 7;
            r.level.hero.position = {f(m.position.x.to_host() + c.d), m.position.y, f(0.0f), f(1.0f)};
            r.level.hero.ground_height = Ps2Float::from_bits(c.floor);
            r.tick(row);
            EXPECT_EQ(m.state, c.state) << cls << " " << c.d << " " << c.floor;
            EXPECT_EQ(r.word(row, zlp::kSpeed), c.speed) << cls << " " << c.d;
            EXPECT_EQ(m.scene_state, c.state == c.at ? 7 : 0) << "a call has no rider";
        }
    }
}

TEST(ZidediLift, TravelSoundStartsOnceAndStopsOnArrival) {
    ZltRig r;
    r.tick(kZltPlain);
    // The first tick only sets off; this second one is the first of the journey and starts the
    // sound. Its handle is 0, a valid one, so -1 stands for no voice.
    r.tick(kZltPlain);
    EXPECT_EQ(r.i32(kZltPlain, zlp::kVoice), 0);
    const size_t events = r.level.game.moby_events.size();
    EXPECT_EQ(r.level.game.moby_events.back().kind, 4u);
    r.tick(kZltPlain);
    EXPECT_EQ(r.level.game.moby_events.size(), events) << "still playing: not started again";
    ASSERT_GT(r.until(kZltPlain, zls::kArrivedB, 2000), 0);
    r.tick(kZltPlain);
    EXPECT_EQ(r.i32(kZltPlain, zlp::kVoice), -1);
    ASSERT_FALSE(r.level.rig->sound.releases.empty());
    // The handle 0 is given back together with the row that owned it.
    EXPECT_EQ(r.level.rig->sound.releases.back(), (std::pair<uint32_t, uint32_t>{0, kZltPlain}));

    // Without a sound provider it travels silently, the handle -1.
    ZltRig quiet;
    quiet.level.with_providers = false;
    quiet.tick(kZltPlain);
    int travel = 0;
    while (quiet.m(kZltPlain).state == zls::kToB && travel < 2000) {
        quiet.tick(kZltPlain);
        ++travel;
        // The handle stays -1 without a provider, so each travelling tick asks again, the arriving
        // one included.
        EXPECT_EQ(quiet.level.game.moby_events.size(), size_t(travel)) << "no voice: asked for every tick";
    }
    ASSERT_EQ(quiet.m(kZltPlain).state, zls::kArrivedB);
    EXPECT_EQ(quiet.i32(kZltPlain, zlp::kVoice), -1);
    EXPECT_EQ(quiet.m(kZltPlain).position.z.to_host(), kZltB);

    // Without a provider a handle the level left is kept while travelling
    // and forgotten on arrival.
    ZltRig kept;
    kept.level.with_providers = false;
    kept.m(kZltPlain).state = zls::kToB;
    // Any handle other than -1 counts as a sound already playing, so no start is asked for.
    pvar_write_u32(kept.level.table, kZltPlain, zlp::kVoice, 5);
    kept.tick(kZltPlain);
    EXPECT_TRUE(kept.level.game.moby_events.empty());
    EXPECT_EQ(kept.i32(kZltPlain, zlp::kVoice), 5);
    kept.m(kZltPlain).state = zls::kArrivedB;
    kept.tick(kZltPlain);
    EXPECT_EQ(kept.i32(kZltPlain, zlp::kVoice), -1);
}

TEST(ZidediLift, ShortBlockDoesNothingAndLateStatesOnlyPublishTheMotion) {
    // A tilt lift's block short of its countdown word is too short as well
    // (it would be written past its end on arrival); a plain lift's is not.
    struct Case {
        uint64_t row;
        size_t size;
    };
    // 127 bytes is too short for both lifts. 135 is too short for the tilt lift alone; the plain
    // lift's enough-is-enough size of 128 has its own test below.
    const Case cases[] = {{kZltTilt, 127}, {kZltTilt, 135}, {kZltPlain, 127}};
    for (const Case& c : cases) {
        const uint64_t row = c.row;
        ZltRig r;
        r.m(row).pvars.resize(c.size);
        // A copy, not a reference, so it still holds the values from before the tick.
        const MobyRecord before = r.m(row);
        r.tick(row);
        EXPECT_EQ(r.m(row).pvars, before.pvars);
        EXPECT_EQ(r.m(row).state, 0);
        EXPECT_EQ(r.m(row).rotation.y, before.rotation.y);
        EXPECT_EQ(r.level.seed, 1234u);

        ZltRig late;
        late.m(row).state = 8;
        // Fills the motion record with a value that is not zero, so a zero afterwards proves that
        // the tick wrote it. The lift does not move in this state, so its motion is nothing.
        std::fill(late.m(row).pvars.begin() + 32, late.m(row).pvars.begin() + 64, uint8_t{0xab});
        late.tick(row);
        EXPECT_EQ(late.m(row).state, 8);
        for (uint64_t i = 32; i < 64; ++i)
            if (i < 44 || i >= 48) {
                // Bytes 44 to 47, the fourth word of the record, are left out of the check.
                EXPECT_EQ(late.m(row).pvars.at(i), 0) << "motion byte " << i;
            }
        EXPECT_EQ(late.level.seed, 1234u);
    }
}

// The smallest block a plain lift accepts: it must get through a ride and its arrival without
// needing or adding a byte.
TEST(ZidediLift, APlainLiftOf128BytesRidesAndArrives) {
    ZltRig r;
    r.m(kZltPlain).pvars.resize(128);
    ASSERT_GT(r.until(kZltPlain, zls::kArrivedB, 2000), 0);
    r.tick(kZltPlain);
    EXPECT_EQ(r.m(kZltPlain).state, zls::kAtB);
    EXPECT_EQ(r.m(kZltPlain).pvars.size(), 128u);
}

// A climb of 398 gives the lift room to reach its limit. At 0.6666667 a tick that is about 600
// ticks, well within the 4,000 allowed.
TEST(ZidediLift, ALongRideTopsOutAtItsSpeedLimit) {
    ZltRig r;
    pvar_write_f32(r.level.table, kZltPlain, zlp::kHeightB, f(400.0f));
    float top = 0.0f;
    for (int k = 0; k < 4000 && r.m(kZltPlain).state != zls::kArrivedB; ++k) {
        r.tick(kZltPlain);
        // The magnitude is taken because the speed is negative on the way to B.
        top = std::max(top, std::fabs(r.word(kZltPlain, zlp::kSpeed)));
    }
    EXPECT_EQ(r.m(kZltPlain).state, zls::kArrivedB);
    EXPECT_EQ(r.m(kZltPlain).position.z.to_host(), 400.0f);
    EXPECT_EQ(top, 0.6666667f);
}

TEST(ZidediLift, TheMotionRecordCarriesTheTicksRise) {
    ZltRig r;
    r.tick(kZltPlain);
    const float z0 = r.m(kZltPlain).position.z.to_host();
    r.tick(kZltPlain);
    const float z1 = r.m(kZltPlain).position.z.to_host();
    ASSERT_GT(z1, z0);
    // Offset 24 is the upward part of the tick's movement and 16 the part along x. The rise is the
    // plain float difference of the two heights, so it is compared exactly.
    EXPECT_EQ(pvar_read_word(r.level.table, kZltPlain, zlp::kMotion + 24).to_host(), z1 - z0);
    EXPECT_EQ(pvar_read_word(r.level.table, kZltPlain, zlp::kMotion + 16).to_host(), 0.0f);
}

// Compares routine addresses, so the registry must hold the very functions that the rig's tick
// calls.
TEST(ZidediLift, TheRegistryRowsRunTheLifts) {
    EXPECT_EQ(test::only_row_routine("U477 1270"), &zidedi_tilt_lift_update);
    EXPECT_EQ(test::only_row_routine("U449 21"), &zidedi_lift_update);
}

// ---- Headless ----------------------------------------------------------------------

// 2,000 ticks: the hero rides the tilt lift up, steps off and rides it back
// down; then the plain lift down; then calls the large lift from 20 away.
struct ZltRun {
    // The run's whole state, so building a new ZltRun starts again from the same table, hero, seed
    // and frame.
    ZltRig rig;
    void tick(uint64_t t) {
        ZltRig& r = rig;
        // The hero is sent away first on every tick, so in the gaps between the ranges below, such
        // as 1100 to 1199, no lift has a rider or a caller.
        r.away();
        if ((t >= 10 && t < 500) || (t >= 600 && t < 1100)) r.stand_on(kZltTilt);
        else if (t >= 500 && t < 600) r.stand_on(kZltTilt, 1.0f), r.level.hero.ground_hit_kind = 0;
        else if (t >= 1200 && t < 1600) r.stand_on(kZltPlain, 0.1f);
        else if (t >= 1700) {
            // 20 from the large lift at x 80, with a floor 0.5 above A, so it is called down. The
            // plain lift at x 40 is 60 away and out of range.
            r.level.hero.position = {f(100.0f), f(10.0f), f(kZltA), f(1.0f)};
            r.level.hero.ground_height = f(kZltA + 0.5f);
        }
        r.level.hero.look_point = r.level.hero.position;
        for (const uint64_t row : {kZltTilt, kZltPlain, kZltLarge}) r.tick(row);
    }
};

void zlt_digest(Digest& d, const std::unique_ptr<ZltRun>& r) { test::digest_fields(d, r->rig.level); }

// Pinned results of the run below, looked up by name. A change to the lifts' behaviour, the script
// of ticks or the fields digested changes them.
const test::GoldenDigests kZltGoldens[] = {
    {"ZidediLifts", 2000, 0x7b9f7841b0273c82,
     {0x54912dfaf7328781, 0x724207625f354b95, 0x5e0cf23f4a7ad248, 0x1dd692efdb124664, 0xe08d3536276dbfbc,
      0x596f61aa3231620f, 0x8073d63bafd97c02, 0x0464d0bffc257363, 0x83365ba60a5b8ff4, 0x6fb1e702e1af5fda,
      0x114074d2261995bc, 0x78da2f8f867213fd, 0xdd7c6290e8d3adb4, 0x67ca5c5d334963a4, 0x2e84dad734a05585,
      0x92253a00e2412bcb, 0x97d50bcd4c63a0b6, 0x1792d9704bacb345, 0xdcf35c8f2f88393c, 0x4458e1519c045e2b,
      0xc00da2eb27d6b57e, 0xd4a6dd58bad78ab6, 0x09a2b5f2d3d2d322, 0xcde24d1c62f509a6, 0x85b8ce5c68e708a0,
      0xb0990078a8effc22, 0xcf5eef9410c16d3b, 0x4a32b2f9c2a9b2a5, 0xbcbd05d4a670bdf3, 0x15cfe6b4cc8cbb8b,
      0xfc9caa74475664eb, 0xc0d596da17178beb, 0x3af1758ff19a419c, 0x88f9fe8a0a662f0c, 0xa3d1a37040d056c1}},
};

TEST(ZidediLiftHeadless, RidesBothWaysRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ZltRun>(); };
    const auto tick = [](std::unique_ptr<ZltRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, zlt_digest, 2000);
    // Compares two fresh runs before the pinned values, so a run that differs from itself can be
    // told apart from a behaviour that has changed.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, zlt_digest, 2000)));
    EXPECT_TRUE(test::matches_golden(kZltGoldens, "ZidediLifts", digests));
    ZltRun run;
    std::vector<float> tilt_z, large_z;
    for (uint64_t t = 0; t < 2000; ++t) {
        run.tick(t);
        // The last ticks of the ride up and of the ride down. By then each ride must be over and
        // the lift exactly at its end.
        if (t == 499 || t == 1099) tilt_z.push_back(run.rig.m(kZltTilt).position.z.to_host());
        if (t == 1599) large_z.push_back(run.rig.m(kZltPlain).position.z.to_host());
        if (t == 1999) large_z.push_back(run.rig.m(kZltLarge).position.z.to_host());
    }
    EXPECT_EQ(tilt_z, (std::vector<float>{kZltB, kZltA})) << "up, then back down";
    // Both lifts go up to B by themselves at the start of the run, so finding them at A shows that
    // the ride and the call took place.
    EXPECT_EQ(large_z, (std::vector<float>{kZltA, kZltA})) << "the plain lift ridden down, the large one called";
}

}  // namespace
}  // namespace qz::game
