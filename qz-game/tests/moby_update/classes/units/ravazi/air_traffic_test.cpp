// The level-3 air traffic: the flight along the Hermite curve against a
// plain model over random paths (the point, the wobbling step), the one-tick
// lag, facing unseen and banking in view (the damped pitch rate against a
// model), the open path's index, the group pause, the horn window, the
// wobble phase, the segment of no length, a missing path; destroying hits
// (debris, bolts, the story flag, the class-75 explosion point) and the
// hidden spell; set-A exhaust countdowns, puffs and their ageing; the
// registry rows; a headless run with a moving camera, pinned.
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/flyer.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/air_traffic.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_rig.hpp"
#include "qz-game/tests/support/flyer_paths.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using test::kMe;
namespace ap = ravazi_air_traffic_pvar;
namespace pp = ravazi_air_puff_pvar;
using V4 = std::array<float, 4>;

constexpr float kPi = 3.14159265f;

// Gives each test a level of its own with one craft in slot kMe, path 0 the closed loop and path 1
// the open line. Tests set pvars through the helpers, call tick(), then read the pvars, the event
// list and the call log back.
struct TrafficRig : test::CreatureRig {
    ParticleSystem particles;
    uint64_t frame = 1;
    explicit TrafficRig(uint16_t class_id = 115, int32_t path = 0)
        : CreatureRig(5, test::SyntheticLevelBuilder().dynamic_slots(48)) {
        run.install(ctx, &particles);
        // Particle requests are still listed in creature.type22 with this off, and the exhaust
        // tests count and inspect that list.
        creature.particles_succeed = false;
        game().path_table = {test::flyer_closed_loop(), test::flyer_open_line()};
        add(kMe, class_id, path);
        ctx.view_position = {f(100), f(100), f(60), f(1)};
    }
    void add(uint64_t slot, uint16_t class_id, int32_t path) {
        MobyRecord& m = moby(slot);
        m.class_id = class_id;
        m.state = 0;
        m.group = 255;
        // One unit off the loop's start in x and y. The point index is left at 0, so start-up
        // picks the nearest point from this position.
        m.position = {f(139), f(101), f(20), f(1)};
        // The block must be sized and zeroed before the fields are written; a field not set below
        // therefore starts at 0, such as the wobble and the side and up offsets.
        m.pvars.assign(ap::kBlock, 0);
        set_i(ap::kPath, path, slot);
        set(ap::kSpeed, 0.4f, slot);
        set(ap::kTension, 0.2f, slot);
        set(ap::kBias, -0.1f, slot);
        set(ap::kYawDivisor, 8.0f, slot);
        set(ap::kRollTurnRate, 120.0f, slot);
        set(ap::kPitchTurnRate, 90.0f, slot);
        set(ap::kBankFirst, 6.0f, slot);
        set(ap::kBankSecond, 0.5f, slot);
        set_i(ap::kVoice, -1, slot);
        // The horn countdown starts at 0xFFFF and is replaced at start-up by a draw from 40 to 60,
        // the minimum and the minimum plus the extra set below.
        pvar_write_u16(ctx.table, slot, ap::kHorn, 0xFFFF);
        pvar_write_u16(ctx.table, slot, ap::kHornMin, 40);
        pvar_write_u16(ctx.table, slot, ap::kHornExtra, 20);
    }
    void set(uint64_t at, float v, uint64_t slot = kMe) { pvar_write_f32(ctx.table, slot, at, f(v)); }
    void set_i(uint64_t at, int32_t v, uint64_t slot = kMe) {
        pvar_write_u32(ctx.table, slot, at, static_cast<uint32_t>(v));
    }
    float f32(uint64_t at, uint64_t slot = kMe) { return pvar_read_word(ctx.table, slot, at).to_host(); }
    int32_t i32(uint64_t at, uint64_t slot = kMe) { return static_cast<int32_t>(pvar_read_u32(ctx.table, slot, at)); }
    uint16_t u16(uint64_t at, uint64_t slot = kMe) { return pvar_read_u16(ctx.table, slot, at); }
    V4 vec(uint64_t at, uint64_t slot = kMe) {
        const Ps2Vec v = pvar_read_vec4(ctx.table, slot, at);
        return {v.x.to_host(), v.y.to_host(), v.z.to_host(), v.w.to_host()};
    }
    V4 pos(uint64_t slot = kMe) {
        const Ps2Vec& p = moby(slot).position;
        return {p.x.to_host(), p.y.to_host(), p.z.to_host(), p.w.to_host()};
    }
    void tick(uint64_t slot = kMe) {
        // The frame goes up once per call and not once per round, so a test that ticks three craft
        // in turn gives them three different frames.
        ctx.frame = frame++;
        ravazi_air_traffic_update(ctx, slot);
    }
    void hit(int32_t bits, uint64_t source_kind = 1, uint64_t slot = kMe) {
        DamageRecord& r = game().damage_table.records[9];
        // Record 9 is cleared before it is filled, so nothing from an earlier hit remains. Extra
        // fields such as byte_a must be set after this call, and a second hit before the next tick
        // replaces the first.
        r = DamageRecord{};
        r.target = slot;
        r.hit_kind = bits;
        r.source_kind = source_kind;
        r.strength = f(1.0f);
        moby(slot).damage_slot = 9;
    }
    std::vector<uint64_t> live_of(uint16_t class_id) {
        std::vector<uint64_t> out;
        // Only dynamic slots are searched, so spawned objects are found and the craft placed by
        // the tests are not. Dormant or dead records keep their class and are left out by the
        // state check.
        for (uint64_t r = ctx.table.first_dynamic; r < ctx.table.size(); ++r)
            if (moby(r).state < moby_state::kDormant && moby(r).class_id == class_id) out.push_back(r);
        return out;
    }
    size_t calls(const std::string& prefix) {
        size_t n = 0;
        // rfind with position 0 can match only at the start of the string, so this counts the
        // calls that begin with the prefix.
        for (const std::string& c : log().calls()) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    size_t sounds(int32_t sound, int32_t option) {
        size_t n = 0;
        for (const MobyEvent& e : game().moby_events)
            n += (e.slot == kMe && int32_t(e.sound) == sound && int32_t(e.kind) == option) ? 1 : 0;
        return n;
    }
};

// The curve point written out plainly, coordinate by coordinate: the end
// term added last.
V4 model_hermite(const V4& p0, const V4& m0, const V4& m1, const V4& p1, float t) {
    // The four Hermite weights. At t = 0 only h00 is 1, giving the start point, and at t = 1 only
    // h01 is 1, giving the end point; the tangents count in between.
    const float t2 = t * t, t3 = t2 * t;
    const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
    const float h10 = t3 - 2.0f * t2 + t;
    const float h01 = 3.0f * t2 - 2.0f * t3;
    const float h11 = t3 - t2;
    V4 out{};
    // Float addition depends on its order and the test compares for equality, so regrouping these
    // terms could make it fail. The fourth lane stays 0 and is checked separately.
    for (size_t c = 0; c < 3; ++c) out[c] = p1[c] * h01 + (m1[c] * h11 + (m0[c] * h10 + p0[c] * h00));
    return out;
}

// The damped rate step, written out.
float model_damped(float d, float k, float s) {
    // The limit k is in degrees a second and becomes radians a tick: 90 gives 90 x 0.017453292 /
    // 60, about 0.0262.
    const float most = k * 0.017453292f * 0.016666668f;
    // The pull toward the target grows with the error up to 0.15707964, which is 9 degrees, and
    // stays constant beyond that.
    float c = d / 0.15707964f;
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    // The factor 0.00027777778 is 1 / 3600, a per-second-squared amount for one tick. With k = 90
    // and a large error, a craft at rest gains about 0.0044 radians a tick; the second term takes
    // off about 0.2% of the old rate as damping.
    float r = 10.0f * k * 0.017453292f * 0.00027777778f * c - 5.0f * k * 0.017453292f * 0.00027777778f * s + s;
    // A limit of 0 means no limit here, not a standstill.
    if (most != 0.0f) r = r > most ? most : (r < -most ? -most : r);
    // The step may not be longer than the error, so the angle cannot overshoot, and an error of 0
    // stops it at once whatever the old rate was.
    const float a = std::fabs(d);
    return r > a ? a : (r < -a ? -a : r);
}

// Takes off or adds one turn at most, which is enough for the sum or difference of two wrapped
// angles: 4.0 becomes about -2.283. Pi is applied twice instead of 2 pi once, because the results
// are compared for equality. A NaN goes through the first branch and stays NaN.
float wrap1(float a) {
    if (a >= kPi || std::isnan(a)) return a - kPi - kPi;
    if (a < -kPi) return a + kPi + kPi;
    return a;
}

// ---- Flight ------------------------------------------------------------------------------

TEST(RavaziAirTraffic, FliesTheCurveAsThePlainModelOverRandomPaths) {
    // The seed is fixed, so the twelve paths are the same on each run and a failing path_case can
    // be repeated.
    std::mt19937 gen(77);
    std::uniform_real_distribution<float> coord(-60.0f, 60.0f), unit(-0.9f, 0.9f), speed(0.1f, 1.5f);
    for (int path_case = 0; path_case < 12; ++path_case) {
        TrafficRig r;
        PathPoints points;
        // Gives paths of 3 to 7 points.
        const int n = 3 + path_case % 5;
        for (int i = 0; i < n; ++i) points.push_back({f(coord(gen) + 200), f(coord(gen) + 200), f(coord(gen) + 80), f(0)});
        r.game().path_table[0] = points;
        r.moby(kMe).always_active = path_case % 2;  // seen on odd cases
        // Cases 0, 3, 6 and 9 have the bit that returns to point 0. Cases 0 and 6 are unseen and 3
        // and 9 seen, so both path modes meet both ways of facing.
        if (path_case % 3 == 0) r.moby(kMe).pvars[ap::kPathMode] = 0x80;
        r.set(ap::kTension, unit(gen));
        r.set(ap::kBias, unit(gen));
        r.set(ap::kSpeed, speed(gen));
        r.set(ap::kWobbleAmplitude, 0.2f);
        r.set(ap::kWobbleRate, 7.0f);
        // The first tick only starts the craft up, so the comparison with the model begins on the
        // next one.
        r.tick();
        ASSERT_EQ(r.moby(kMe).state, 1) << path_case;
        for (int k = 0; k < 200; ++k) {
            // These are read before the tick because the update overwrites them, and the model
            // needs the old values to work out the new ones.
            const float progress = r.f32(ap::kProgress);
            const float phase = r.f32(ap::kWobblePhase);
            const V4 computed = r.vec(ap::kComputed);
            const float pitch = r.moby(kMe).rotation.y.to_host();
            const float pitch_rate = r.f32(ap::kPitchRate);
            r.tick();
            const V4 start = r.vec(ap::kStartPoint);
            const float t = r.f32(ap::kProgress);
            // The segment is read after the tick, as the tick may have moved on to the next one.
            // The comparison is exact, lane by lane.
            const V4 want = model_hermite(start, r.vec(ap::kStartTangent), r.vec(ap::kEndTangent),
                                          r.vec(ap::kEndPoint), t);
            const V4 got = r.vec(ap::kComputed);
            for (size_t c = 0; c < 3; ++c) ASSERT_EQ(got[c], want[c]) << path_case << " tick " << k << " lane " << c;
            ASSERT_EQ(got[3], start[3]) << "the point's w: the segment's arc length";
            // Progress of 1 or more carries its excess into the next segment: 1.25 starts the new
            // one at 0.25, so no distance is lost at a point.
            const float base = progress >= 1.0f ? progress - 1.0f : progress;
            const V4 end = r.vec(ap::kEndPoint);
            // Equal end points are not enough, because a curve with tangents could still leave the
            // point and come back; both tangents must be zero as well.
            const bool one_point = start[0] == end[0] && start[1] == end[1] && start[2] == end[2] &&
                                   r.vec(ap::kStartTangent) == V4{} && r.vec(ap::kEndTangent) == V4{};
            if (one_point) {
                // A curve that is one point (the open path's only segment):
                // passed at once rather than stepped by its rounding length.
                ASSERT_EQ(t, 1.0f) << path_case << " " << k;
            } else {
                // The step is a distance divided by the segment's length, so the speed is the same
                // on long and short segments: 0.4 on a length of 40 adds 0.01. The wobble uses the
                // phase from before the tick.
                ASSERT_EQ(t, base + (std::sin(phase) * 0.2f + r.f32(ap::kSpeed)) / start[3]) << path_case << " " << k;
            }
            if (r.moby(kMe).always_active == 0) {
                // One tick behind, and facing straight along the last step.
                ASSERT_EQ(r.pos(), computed) << path_case << " " << k;
                ASSERT_EQ(r.moby(kMe).rotation.x.to_host(), 0.0f);
                ASSERT_EQ(r.moby(kMe).rotation.y.to_host(), 0.0f);
                ASSERT_EQ(r.moby(kMe).rotation.z.to_host(),
                          std::atan2(got[1] - computed[1], got[0] - computed[0]));
            } else {
                // In view the pitch follows the slope of the last step but only at the damped
                // rate. The sign is turned round, so a climbing craft has a negative pitch, and 90
                // is the pitch turn rate set by the rig.
                const float dx = got[0] - computed[0], dy = got[1] - computed[1], dz = got[2] - computed[2];
                const float rise = std::atan2(dz, std::sqrt(dx * dx + dy * dy));
                const float rate = model_damped(wrap1(-rise - pitch), 90.0f, pitch_rate);
                ASSERT_EQ(r.f32(ap::kPitchRate), rate) << path_case << " " << k;
                ASSERT_EQ(r.moby(kMe).rotation.y.to_host(), wrap1(pitch + rate));
            }
        }
    }
}

TEST(RavaziAirTraffic, TruncatingWrapKeepsTheValueModuloOneTurn) {
    // From -pi up the result lies in [-pi, pi); below -pi the truncation
    // goes toward zero and the result lands in (-3 pi, -pi].
    std::mt19937 gen(5);
    // The range covers more than six turns to each side, so values that need several turns taken
    // off are tested too.
    std::uniform_real_distribution<float> any(-40.0f, 40.0f);
    for (int i = 0; i < 2000; ++i) {
        const float v = any(gen);
        const float w = ravazi_air_traffic_truncating_wrap(v);
        // The two sides differ because truncation rounds toward zero: 4 becomes about -2.283, but
        // -4 stays -4, and -10 becomes about -3.717 rather than 2.566. Code that uses the result
        // must not expect it to lie within half a turn.
        if (v >= -kPi) {
            ASSERT_GE(w, -kPi - 1e-5f) << v;
            ASSERT_LE(w, kPi + 1e-5f) << v;
        } else {
            ASSERT_GE(w, -3.0f * kPi - 1e-5f) << v;
            ASSERT_LE(w, -kPi + 1e-5f) << v;
        }
        // The ranges alone would accept a wrong angle, so the difference must also be a whole
        // number of turns. It is worked out in double to keep rounding well under the tolerance.
        const double turns = (double(v) - double(w)) / (2.0 * M_PI);
        ASSERT_NEAR(turns, std::round(turns), 1e-4) << v;
    }
    EXPECT_EQ(ravazi_air_traffic_truncating_wrap(0.0f), 0.0f);
    EXPECT_NEAR(ravazi_air_traffic_truncating_wrap(4.0f), 4.0f - 2.0f * kPi, 1e-5f);
    EXPECT_NEAR(ravazi_air_traffic_truncating_wrap(-4.0f), -4.0f, 1e-5f);
}

TEST(RavaziAirTraffic, InViewItTurnsSmoothlyAndBanksOutOfViewItDoesNot) {
    for (uint8_t seen : {0, 1}) {
        TrafficRig r;
        r.moby(kMe).always_active = seen;
        float most_roll = 0.0f, most_pitch = 0.0f;
        r.tick();  // the start takes the pitch of the first tangent
        for (int k = 0; k < 400; ++k) {
            r.tick();
            // Peak values are kept over the 400 ticks, since a craft passes through level
            // stretches where a single sample could be near 0.
            most_roll = std::max(most_roll, std::fabs(r.moby(kMe).rotation.x.to_host()));
            most_pitch = std::max(most_pitch, std::fabs(r.moby(kMe).rotation.y.to_host()));
        }
        if (seen) {
            EXPECT_GT(most_roll, 0.05f) << "banks into the loop's turns";
            EXPECT_GT(most_pitch, 0.01f) << "pitches with the loop's climbs";
        } else {
            // Out of view roll and pitch are written as exactly 0 on each tick, so no tolerance is
            // needed.
            EXPECT_EQ(most_roll, 0.0f);
            EXPECT_EQ(most_pitch, 0.0f);
        }
    }
}

TEST(RavaziAirTraffic, InitialisationEdges) {
    // The closed loop's repeated last point is dropped; bit 7 of byte 100
    // sends every advance back to point 0.
    TrafficRig loop;
    loop.tick();
    // Start-up shortens the path in the game's own table from six points to five, so the change is
    // seen by whatever else uses that path.
    EXPECT_EQ(loop.game().path_table[0].size(), 5u);
    EXPECT_EQ(loop.moby(kMe).state, 1);
    EXPECT_EQ(loop.moby(kMe).activation_distance, 255);
    EXPECT_EQ(loop.moby(kMe).pvars[ap::kInitByteB], 37);
    EXPECT_EQ(loop.moby(kMe).pvars[ap::kInitByteC], 7);
    EXPECT_NE(loop.moby(kMe).flags & 0x1000, 0);
    std::vector<int32_t> seen;
    for (int k = 0; k < 800; ++k) {
        loop.tick();
        // An index is noted only when it changes. With five points, six entries mean that at least
        // one index came round again.
        if (seen.empty() || seen.back() != loop.i32(ap::kPoint)) seen.push_back(loop.i32(ap::kPoint));
    }
    EXPECT_GE(seen.size(), 6u) << "goes round the loop";
    // The loop's end is dropped only within 0.5 of its start.
    for (const auto& [gap, kept] : {std::pair{0.49f, 5u}, std::pair{0.5f, 6u}, std::pair{0.51f, 6u}}) {
        TrafficRig r;
        PathPoints p = test::flyer_closed_loop();
        // Only x is moved, away from the loop's start at x = 140, so the gap is the whole distance
        // between the ends. The limit is strict: 0.49 drops the point and 0.5 keeps it.
        p.back().x = f(140.0f + gap);
        r.game().path_table[0] = p;
        r.tick();
        EXPECT_EQ(r.game().path_table[0].size(), kept) << gap;
    }
    // A start point index of 1 or more is kept; below 1 the nearest point
    // is taken (point 3 here).
    for (const auto& [given, taken] : {std::pair{0, 3}, std::pair{-2, 3}, std::pair{1, 1}, std::pair{2, 2}}) {
        TrafficRig r;
        // This position is nearest to point 3, so the result tells a search (3) from an index that
        // was kept (1 or 2).
        r.moby(kMe).position = {f(61), f(100), f(26), f(1)};
        r.set_i(ap::kPoint, given);
        r.tick();
        EXPECT_EQ(r.i32(ap::kPoint), taken) << given;
    }
    TrafficRig open;
    // The mode bit decides here and not the shape of the path: this craft is on the closed loop's
    // points and still goes back to index 0.
    open.moby(kMe).pvars[ap::kPathMode] = 0x80;
    open.set_i(ap::kPoint, 2, kMe);
    for (int k = 0; k < 300; ++k) {
        open.tick();
        ASSERT_EQ(open.i32(ap::kPoint), k == 0 ? 2 : 0) << k << ": an open path advances to index 0";
    }

    // The wobble phase: degrees above 2 pi, a random angle for exactly -1.0
    // only with an amplitude.
    struct Phase {
        const char* what;
        float amplitude, phase;
        int draws;
        float after;
    };
    // The -0.999 row shows that only -1.0 itself asks for a draw. NAN in the last column marks a
    // result that is compared with the random model instead of a fixed value.
    const Phase phases[] = {
        {"degrees", 0.0f, 90.0f, 0, 90.0f * 0.017453292f},
        {"-1 with no amplitude stays", 0.0f, -1.0f, 0, -1.0f},
        {"-1 with an amplitude draws", 0.5f, -1.0f, 1, NAN},
        {"-0.999 stays", 0.5f, -0.999f, 0, -0.999f},
    };
    for (const Phase& c : phases) {
        TrafficRig r;
        r.set(ap::kWobbleAmplitude, c.amplitude);
        r.set(ap::kWobblePhase, c.phase);
        const uint32_t seed = r.ctx.seed;
        r.moby(kMe).class_id = 117;  // no horn draws
        r.tick();
        // Counting generator steps shows a stray draw even when the phase comes out right; such a
        // draw would shift the random numbers of whatever runs afterwards.
        EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), uint64_t(c.draws)) << c.what;
        if (!std::isnan(c.after)) {
            EXPECT_EQ(r.f32(ap::kWobblePhase), c.after) << c.what;
        }
        if (c.draws == 1) {
            uint32_t model = seed;
            EXPECT_EQ(r.f32(ap::kWobblePhase), ps2_rand_angle(model).to_host()) << c.what;
        }
    }

    // Side and up offsets above 500 are scaled by a draw each, side first.
    TrafficRig off;
    // Class 117 makes no horn draw at start-up, so the two offset draws are the first from the
    // seed.
    off.moby(kMe).class_id = 117;
    off.set(ap::kSideOffset, 800.0f);
    off.set(ap::kUpOffset, 600.0f);
    uint32_t model = off.ctx.seed;
    off.tick();
    // The draws must be made in this order: swapping them would exchange the two factors. An
    // offset of 800 ends between -0.8 and 0.8, and 600 between -0.6 and 0.6.
    const float a = ps2_rand_float(model, f(-1.0f), f(1.0f)).to_host();
    const float b = ps2_rand_float(model, f(-1.0f), f(1.0f)).to_host();
    EXPECT_EQ(off.f32(ap::kSideOffset), 800.0f * a / 1000.0f);
    EXPECT_EQ(off.f32(ap::kUpOffset), 600.0f * b / 1000.0f);
    TrafficRig edge;
    edge.moby(kMe).class_id = 117;
    edge.set(ap::kSideOffset, 500.0f);
    const uint32_t before = edge.ctx.seed;
    edge.tick();
    EXPECT_EQ(edge.f32(ap::kSideOffset), 500.0f) << "500 itself is kept";
    EXPECT_EQ(edge.ctx.seed, before);
}

TEST(RavaziAirTraffic, MissingPathsRestInStateTwo) {
    struct Case {
        const char* what;
        int32_t path;
        uint32_t counted;
    };
    // An index of -1 is the ordinary way to have no path and is not counted; the other bad indexes
    // are, but only once over the six ticks.
    const Case cases[] = {{"no path (-1)", -1, 0}, {"index past the table", 9, 1}, {"negative index", -4, 1}};
    for (const Case& c : cases) {
        TrafficRig r(115, c.path);
        for (int k = 0; k < 6; ++k) r.tick();
        EXPECT_EQ(r.moby(kMe).state, 2) << c.what;
        const auto it = r.game().named_counters.find(kRavaziAirTrafficBadPath);
        EXPECT_EQ(it == r.game().named_counters.end() ? 0u : it->second, c.counted) << c.what << ": counted once";
        // Recovery takes two ticks: the first only returns the craft to state 0, and the second
        // runs the normal start-up on the new path.
        r.set_i(ap::kPath, 1);
        r.tick();
        EXPECT_EQ(r.moby(kMe).state, 0) << c.what << ": a path again starts over";
        r.tick();
        EXPECT_EQ(r.moby(kMe).state, 1) << c.what;
    }
}

TEST(RavaziAirTraffic, ASegmentOfNoLengthIsPassedAtOnce) {
    TrafficRig r;
    PathPoints p = test::flyer_open_line();
    p.insert(p.begin() + 2, p[1]);  // points 1 and 2 in one place
    r.game().path_table[1] = p;
    r.set_i(ap::kPath, 1);
    // With bit 7 clear the index steps through every point, so the flight does come to the doubled
    // one.
    r.moby(kMe).pvars[ap::kPathMode] = 0x00;
    bool passed_zero = false;
    for (int k = 0; k < 400; ++k) {
        r.tick();
        const V4 at = r.pos();
        // Progress is a distance over the segment's length, so a length of 0 would put an infinity
        // or a NaN into the position if it were divided by.
        for (float v : at) ASSERT_TRUE(std::isfinite(v)) << k;
        const V4 a = r.vec(ap::kStartPoint), b = r.vec(ap::kEndPoint);
        if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) {
            passed_zero = true;
            EXPECT_EQ(r.f32(ap::kProgress), 1.0f) << "the whole segment in one tick";
        }
    }
    // Without this check the test would also pass if the flight never reached the doubled point.
    EXPECT_TRUE(passed_zero);
    EXPECT_GE(r.i32(ap::kPoint), 0);
}

TEST(RavaziAirTraffic, AGroupOutOfViewPausesFiveTicksAndMovesOne) {
    TrafficRig r;
    r.add(2, 117, 0);
    r.add(3, 120, 0);
    // The table must reach index 4 before that group can be filled.
    r.game().groups.groups.resize(8);
    r.game().groups.groups[4] = std::vector<uint16_t>{1, 2, 3};
    for (uint64_t s : {1, 2, 3}) r.moby(s).group = 4;
    for (uint64_t s : {1, 2, 3}) r.tick(s);  // initialise
    std::string leader, member;
    for (int k = 0; k < 18; ++k) {
        const V4 before = r.pos(), before2 = r.pos(2);
        // The craft are updated in list order, so craft 1 sets the pause and craft 2 and 3 see it
        // later in the same round. Updating them in another order would shift the pattern below.
        for (uint64_t s : {1, 2, 3}) r.tick(s);
        leader += r.pos() == before ? '.' : 'M';
        member += r.pos(2) == before2 ? '.' : 'M';
    }
    // The leader flies on the tick it pauses the group, so its own wait runs
    // a tick behind the others': the members fly on the tick before it
    // pauses them again. Each first flight only reaches the point the craft
    // stood on (the lag).
    EXPECT_EQ(leader, "......M.....M.....");
    // Both patterns repeat every six rounds, five still and one moving, but the leader moves in
    // rounds 6 and 12 counted from 0, and the members in rounds 11 and 17.
    EXPECT_EQ(member, "...........M.....M");
    // A member whose block is too short for a craft is paused without a
    // countdown.
    TrafficRig shorter;
    shorter.add(2, 117, 0);
    shorter.game().groups.groups.resize(8);
    shorter.game().groups.groups[4] = std::vector<uint16_t>{1, 2};
    for (uint64_t s : {1, 2}) shorter.moby(s).group = 4;
    shorter.moby(2).pvars.resize(339);
    // Craft 2 is never ticked here, so its flying state is set by hand; its change to 3 can only
    // come from craft 1.
    shorter.moby(2).state = 1;
    shorter.add(3, 117, 0);
    shorter.game().groups.groups[4] = std::vector<uint16_t>{1, 2, 3};
    shorter.moby(3).group = 4;
    shorter.moby(3).state = 128;  // not alive: left out and left alone
    // The first tick is start-up, and the second flies and pauses the group.
    shorter.tick(1);
    shorter.tick(1);
    EXPECT_EQ(shorter.moby(2).state, 3);
    EXPECT_EQ(shorter.u16(ap::kWait, 2), 0);
    EXPECT_EQ(shorter.u16(ap::kWait, 1), 5);
    EXPECT_EQ(shorter.moby(3).state, 128);
    // One member in view: no pause.
    TrafficRig seen;
    seen.add(2, 117, 0);
    seen.game().groups.groups.resize(8);
    seen.game().groups.groups[4] = std::vector<uint16_t>{1, 2};
    const ViewRecord view = view_frustum_record({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f, 1.0f);
    seen.ctx.view = &view;
    for (uint64_t s : {1, 2}) seen.moby(s).group = 4;
    // The bounds are in 1/1024 units: a sphere of radius 5 placed 100 along x, straight ahead of a
    // camera at the origin looking that way.
    seen.moby(2).bounds = {f(100 * 1024.0f), f(0), f(0), f(5 * 1024.0f)};  // 100 ahead
    seen.moby(2).spawn_mark = 127;
    for (int k = 0; k < 10; ++k)
        for (uint64_t s : {1, 2}) seen.tick(s);
    // One visible member keeps the whole group flying, including craft 1, which is not marked as
    // always active.
    EXPECT_EQ(seen.moby(1).state, 1);
    EXPECT_EQ(seen.moby(2).state, 1);
}

TEST(RavaziAirTraffic, HornSoundsOnlyBetween15And90FromTheCamera) {
    struct Case {
        float distance;
        size_t horns;
    };
    // Both limits are exclusive: 15.0 and 90.0 give no horn, 15.5 and 89.9 do.
    const Case cases[] = {{10.0f, 0}, {15.0f, 0}, {15.5f, 1}, {60.0f, 1}, {89.9f, 1}, {90.0f, 0}, {200.0f, 0}};
    for (const Case& c : cases) {
        TrafficRig r;
        r.tick();
        // A countdown of 1 runs out on the next update, so one call decides whether the horn
        // sounds.
        pvar_write_u16(r.ctx.table, kMe, ap::kHorn, 1);
        const V4 p = r.pos();
        r.ctx.view_position = {f(p[0] + c.distance), f(p[1]), f(p[2]), f(1)};
        r.set(ap::kSpeed, 0.0f);  // stays in place
        const uint32_t seed = r.ctx.seed;
        ravazi_air_traffic_update(r.ctx, kMe);
        EXPECT_EQ(r.sounds(0, 0), c.horns) << c.distance;
        uint32_t model = seed;
        // The new countdown is drawn whether or not the horn was heard, so the camera's distance
        // does not change how many random numbers are used.
        const int32_t d = ps2_rand_range(model, 2200, 3200);
        EXPECT_EQ(r.u16(ap::kHorn), d) << c.distance << ": a full new countdown either way";
    }
    // The first countdown comes from the level's range; a zero span stops.
    TrafficRig first;
    const uint32_t seed = first.ctx.seed;
    first.tick();
    uint32_t model = seed;
    EXPECT_EQ(first.u16(ap::kHorn), ps2_rand_range(model, 40, 60));
    // 0xFFFF is -1 as a signed 16-bit value, so the range from 40 runs only to 39 and holds no
    // values. The death test runs this in a child process, so the stop does not end the other
    // tests.
    EXPECT_DEATH(
        {
            TrafficRig zero;
            pvar_write_u16(zero.ctx.table, kMe, ap::kHornExtra, 0xFFFF);
            zero.tick();
        },
        "rand_range: division by zero \\(break 7 on the PS2\\)");
}

TEST(RavaziAirTraffic, EngineLoopEveryEighthTickWhileNotPlaying) {
    struct Case {
        uint16_t class_id;
        int32_t sound;  // -1: none
    };
    const Case cases[] = {{75, 1}, {115, 1}, {117, 0}, {120, 0}, {132, -1}, {795, -1}};
    for (const Case& c : cases) {
        TrafficRig r(c.class_id);
        for (int k = 0; k < 40; ++k) r.tick();
        // For a class with no engine sound both sound numbers are added up, so a loop started with
        // either one is found.
        const size_t loops = r.sounds(c.sound < 0 ? 1 : c.sound, 4) + (c.sound < 0 ? r.sounds(0, 4) : 0);
        // Forty ticks hold several eighth ticks, so a count of 1 shows that a voice already
        // playing holds back a new start.
        EXPECT_EQ(loops, c.sound < 0 ? 0u : 1u) << c.class_id << ": started once, then playing";
        if (c.sound >= 0) {
            EXPECT_GE(r.i32(ap::kVoice), 0) << c.class_id;
        }
    }
}

// ---- Hits ----------------------------------------------------------------------------

TEST(RavaziAirTraffic, DestroyingHitsExplodeDropAndHide) {
    struct Case {
        const char* what;
        uint16_t class_id;
        int32_t bits;
        uint64_t source_kind;
        bool destroyed;
        size_t debris;
    };
    // The rows that destroy use bits 16, 17, 21 and 23. Bit 18 (0x40000) lies between them and
    // must do nothing, and neither must a good bit from source kind 2.
    const Case cases[] = {
        {"115, bit 16", 115, 0x10000, 1, true, 3},
        {"132, bit 23", 132, 0x800000, 1, true, 3},
        {"117, bit 21", 117, 0x200000, 1, true, 3},
        {"75, bit 17: no debris", 75, 0x20000, 1, true, 0},
        {"795: the story flag", 795, 0x10000, 1, true, 0},
        {"a bit outside the mask", 115, 0x40000, 1, false, 0},
        {"source kind 2", 115, 0x10000, 2, false, 0},
    };
    for (const Case& c : cases) {
        TrafficRig r(c.class_id);
        r.tick();
        r.tick();
        r.hit(c.bits, c.source_kind);
        // Earlier calls stay in the log, so the number before the hit is taken off afterwards.
        const uint64_t drops = r.calls("drop_bolts(");
        r.tick();
        // The damage slot goes back to 255 even for a hit that does not destroy; otherwise the
        // same record would be handled again on the next tick.
        EXPECT_EQ(r.moby(kMe).damage_slot, 255) << c.what;
        EXPECT_EQ(r.calls("drop_bolts(") - drops, c.destroyed ? 1u : 0u) << c.what;
        if (c.destroyed) {
            // Bit 23 alone changes the drop, from 3 to 5 up to 10 to 20.
            const bool rich = (c.bits & 0x800000) != 0;
            std::string drop;
            for (const std::string& call : r.log().calls())
                if (call.rfind("drop_bolts(", 0) == 0) drop = call;
            EXPECT_EQ(drop, rich ? "drop_bolts(1, 10, 20, 2, -1)" : "drop_bolts(1, 3, 5, 2, -1)") << c.what;
        }
        EXPECT_EQ(r.u16(ap::kHidden), c.destroyed ? 599 : 0) << c.what << ": 600 frames, one gone";
        size_t debris = 0;
        for (uint64_t s = r.ctx.table.first_dynamic; s < r.ctx.table.size(); ++s)
            debris += (r.moby(s).state < moby_state::kDormant && r.moby(s).class_id >= 1705 && r.moby(s).class_id <= 1727)
                          ? 1
                          : 0;
        EXPECT_EQ(debris, c.debris) << c.what;
        // The size is tested first because the flag list may be too short to hold entry 4. The
        // flag must stay clear for the other classes, even when they are destroyed.
        EXPECT_EQ(r.game().story_flags.size() > 4 && r.game().story_flags[4] != 0, c.class_id == 795 && c.destroyed)
            << c.what;
        if (c.destroyed) {
            EXPECT_NE(r.moby(kMe).flags & 0x41, 0) << c.what << ": hidden";
        }
    }
    // Byte 75 = 2 with byte 76 = 1 does not destroy.
    TrafficRig spared;
    spared.tick();
    spared.hit(0x10000);
    // These are set after hit(), which clears the whole record. The same bits and source kind
    // destroyed class 115 above, so only the two bytes can make the difference.
    spared.game().damage_table.records[9].byte_a = 2;
    spared.game().damage_table.records[9].byte_b = 1;
    spared.tick();
    EXPECT_EQ(spared.u16(ap::kHidden), 0);
}

TEST(RavaziAirTraffic, TheHiddenSpellEndsOnlyOutOfView) {
    for (uint8_t seen_at_end : {0, 1}) {
        TrafficRig r;
        r.tick();
        // A short countdown stands in for the usual 600 frames: three ticks take it from 3 to 0.
        pvar_write_u16(r.ctx.table, kMe, ap::kHidden, 3);
        // Both values are set so that the hidden tick has something to clear; the test then sees
        // 0x41 added, 0x1000 removed and the grid mark gone.
        r.moby(kMe).flags |= 0x1000;
        r.moby(kMe).kept_in_grid = 1;
        r.tick();
        EXPECT_EQ(r.moby(kMe).flags & 0x1041, 0x41);
        EXPECT_EQ(r.moby(kMe).kept_in_grid, 0);
        r.tick();
        // Visibility is set just before the tick that ends the countdown, so it alone decides
        // between showing the craft and keeping it hidden.
        r.moby(kMe).always_active = seen_at_end;
        r.tick();  // the countdown reaches 0 here
        EXPECT_EQ(r.u16(ap::kHidden), 0);
        if (seen_at_end) {
            EXPECT_EQ(r.moby(kMe).flags & 0x1041, 0x41) << "in view: stays hidden, not restarted";
        } else {
            EXPECT_EQ(r.moby(kMe).flags & 0x1041, 0x1000) << "out of view: shown";
        }
        // One more tick shows that a finished countdown stays at 0 and does not wrap round to
        // 65535.
        r.tick();
        EXPECT_EQ(r.u16(ap::kHidden), 0);
    }
}

TEST(RavaziAirTraffic, Class75ExplodesBehindItsHeading) {
    // The same craft, shot as class 75 and as class 115: the blast shells of
    // the first sit 2.747 behind those of the second along the heading.
    std::array<std::vector<V4>, 2> shells;
    float heading = 0.0f;
    for (size_t k = 0; k < 2; ++k) {
        TrafficRig r(k == 0 ? 75 : 115);
        r.tick();
        r.tick();
        r.hit(0x10000);
        r.tick();
        // Both craft fly the same path with the same settings, so the heading left by the second
        // pass also holds for the first.
        heading = r.moby(kMe).rotation.z.to_host();  // as it flew this tick, before the hit
        for (uint64_t s = r.ctx.table.first_dynamic; s < r.ctx.table.size(); ++s)
            if (r.moby(s).state < moby_state::kDormant && r.moby(s).class_id == kBlastShellClass)
                shells[k].push_back(r.pos(s));
    }
    ASSERT_FALSE(shells[0].empty());
    ASSERT_EQ(shells[0].size(), shells[1].size());
    for (size_t i = 0; i < shells[0].size(); ++i) {
        // Shells are paired by the order of their slots. Taking the difference cancels each
        // shell's own place in the blast and leaves only the shift of the centre, which is level,
        // so z must agree.
        EXPECT_NEAR(shells[0][i][0] - shells[1][i][0], -2.747f * std::cos(heading), 1e-3f) << i;
        EXPECT_NEAR(shells[0][i][1] - shells[1][i][1], -2.747f * std::sin(heading), 1e-3f) << i;
        EXPECT_NEAR(shells[0][i][2], shells[1][i][2], 1e-3f) << i;
    }
}

// ---- Exhaust and puffs ------------------------------------------------------------------

TEST(RavaziAirTraffic, SetAExhaustDrawsAFreshCountdownEvenWithoutParticles) {
    struct Case {
        const char* what;
        float speed;
        float camera;
        size_t particles;
    };
    const Case cases[] = {
        {"slow and near", 0.3f, 20.0f, 10},
        {"too fast", 0.9f, 20.0f, 0},
        {"too far", 0.3f, 80.0f, 0},
    };
    for (const Case& c : cases) {
        TrafficRig r(117);
        r.moby(kMe).always_active = 1;
        r.tick();
        r.tick();
        // A countdown of 1 runs out in the single call below, so each case is decided by speed and
        // camera distance alone.
        pvar_write_u8(r.ctx.table, kMe, ap::kExhaustCountdown, 1);
        r.creature.type22.clear();
        const V4 p = r.pos();
        r.ctx.view_position = {f(p[0]), f(p[1] + c.camera), f(p[2]), f(1)};
        r.set(ap::kSpeed, c.speed);
        const uint32_t seed = r.ctx.seed;
        ravazi_air_traffic_exhaust(r.ctx, kMe, {c.speed, 0, 0, 0}, false);
        EXPECT_EQ(r.creature.type22.size(), c.particles) << c.what;
        // Ten particles take 2 x 10 + 1 = 21 draws, and a case without particles takes 1, so the
        // countdown is redrawn even when nothing is emitted.
        EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), 2 * c.particles + 1) << c.what << ": two angles each, one countdown";
        const uint8_t n = r.moby(kMe).pvars[ap::kExhaustCountdown];
        EXPECT_GE(n, 7) << c.what;
        EXPECT_LE(n, 20) << c.what;
    }
    // The particles against their model: joint 0 (the position here), two
    // console-multiply angles, 0.6 a second on top of 0.7 x the move.
    TrafficRig r(115);
    r.moby(kMe).always_active = 1;
    r.tick();
    r.creature.type22.clear();
    const V4 moved{0.1f, -0.2f, 0.05f, 0.0f};
    // The seed is copied after start-up and just before the call, so the model repeats the same
    // draws as the exhaust.
    uint32_t model = r.ctx.seed;
    ravazi_air_traffic_exhaust(r.ctx, kMe, moved, false);
    ASSERT_EQ(r.creature.type22.size(), 10u);
    const V4 p = r.pos();
    for (const Type22Request& q : r.creature.type22) {
        // The first angle must be drawn first; the declarators run from left to right, so the
        // order is fixed. The loop must also follow the order of the requests.
        const float a1 = ps2_rand_angle(model).to_host(), a2 = ps2_rand_angle(model).to_host();
        const float s = 0.6f * 0.016666668f;
        EXPECT_EQ(Ps2Float{q.words[0]}.to_host(), p[0]);
        // The two angles give a direction of length 1, so each particle gets 0.6 / 60 = 0.01 a
        // tick of its own, on top of the share of the craft's move.
        EXPECT_EQ(Ps2Float{q.words[4]}.to_host(), std::cos(a1) * std::cos(a2) * s + 0.7f * moved[0]);
        EXPECT_EQ(Ps2Float{q.words[5]}.to_host(), std::sin(a1) * std::cos(a2) * s + 0.7f * moved[1]);
        EXPECT_EQ(Ps2Float{q.words[6]}.to_host(), std::sin(a2) * s + 0.7f * moved[2]);
        EXPECT_EQ(Ps2Float{q.words[8]}.to_host(), 105000.0f);
        EXPECT_EQ(q.words[9], 0x80808080u);
        EXPECT_EQ(q.words[10], 0x808080u);
        EXPECT_EQ(q.words[11], 35u);
    }
    // Class 118's larger set: fifteen at 1.2 a second on 0.5 x the move.
    TrafficRig big(118);
    big.moby(kMe).always_active = 1;
    big.tick();
    big.creature.type22.clear();
    uint32_t big_model = big.ctx.seed;
    ravazi_air_traffic_exhaust(big.ctx, kMe, moved, false);
    ASSERT_EQ(big.creature.type22.size(), 15u);
    for (const Type22Request& q : big.creature.type22) {
        const float a1 = ps2_rand_angle(big_model).to_host(), a2 = ps2_rand_angle(big_model).to_host();
        // Here a particle's own part is 1.2 / 60 = 0.02 a tick, twice that of the smaller set.
        const float s = 1.2f * 0.016666668f;
        EXPECT_EQ(Ps2Float{q.words[4]}.to_host(), std::cos(a1) * std::cos(a2) * s + 0.5f * moved[0]);
        EXPECT_EQ(Ps2Float{q.words[6]}.to_host(), std::sin(a2) * s + 0.5f * moved[2]);
        EXPECT_EQ(Ps2Float{q.words[8]}.to_host(), 168000.0f);
        EXPECT_EQ(q.words[11], 45u);
    }
    // Unseen: nothing, not even the countdown.
    TrafficRig unseen(118);
    unseen.tick();
    const uint32_t seed = unseen.ctx.seed;
    ravazi_air_traffic_exhaust(unseen.ctx, kMe, {}, true);
    // An unchanged seed shows that no draw was made at all, where a seen craft would at least have
    // drawn a new countdown.
    EXPECT_EQ(unseen.ctx.seed, seed);
}

TEST(RavaziAirTraffic, PuffsTrailFadeAndAgeEvenWithoutTheirCraft) {
    TrafficRig r(119);
    r.moby(kMe).always_active = 1;
    r.tick();
    std::vector<uint64_t> puffs;
    // The loop ends at the first puff, so its fresh values are read before it has been updated.
    for (int k = 0; k < 20 && puffs.empty(); ++k) {
        r.tick();
        puffs = r.live_of(kRavaziAirPuffClass);
    }
    ASSERT_EQ(puffs.size(), 1u);
    const uint64_t p = puffs[0];
    EXPECT_EQ(pvar_read_u16(r.ctx.table, p, pp::kLife), 50);
    // 41024 is 0xA040: the low byte 0x40 is the 64 and the next byte 0xA0 the 160 that the moby's
    // colour must show. The end colour 41088 is 0xA080, which differs only in its low byte.
    EXPECT_EQ(pvar_read_u32(r.ctx.table, p, pp::kColourFull), 41024u);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, p, pp::kColourEnd), 41088u);
    EXPECT_EQ(r.moby(p).always_active, 1);
    EXPECT_EQ(r.moby(p).activation_distance, 255);
    EXPECT_EQ(r.moby(p).spawn_mark, 127);
    EXPECT_EQ(r.moby(p).colour[0], 64);
    EXPECT_EQ(r.moby(p).colour[1], 160);
    EXPECT_GE(r.moby(p).pvars.size(), pp::kGrownBlock);
    ravazi_air_puff_update(r.ctx, p);
    EXPECT_EQ(pvar_read_u16(r.ctx.table, p, pp::kLeft), 49);
    // With 49 of 50 ticks left, alpha is 0.98 x 128 = 125.44, cut to 125.
    EXPECT_EQ(r.moby(p).alpha, static_cast<uint8_t>(int(49.0f / 50.0f * 128.0f)));
    EXPECT_EQ(pvar_read_word(r.ctx.table, p, pp::kDistance).to_host(), 0.041666668f);
    // The craft gone: the puff stops moving but ages out.
    pvar_write_u32(r.ctx.table, p, pp::kCraft, 5000);
    const Ps2Vec at = r.moby(p).position;
    // Starts at 1 for the update already made above. The limit of 100 keeps a puff that never ends
    // from hanging the test.
    int ticks = 1;
    while (r.moby(p).state < moby_state::kDormant && ticks < 100) {
        ravazi_air_puff_update(r.ctx, p);
        ++ticks;
        if (r.moby(p).state < moby_state::kDormant) {
            ASSERT_EQ(r.moby(p).position, at);
        }
    }
    // After 49 updates one tick of life is left, and the fiftieth removes the puff.
    EXPECT_EQ(ticks, 50) << "removed on the tick its life would drop below 1";
}

TEST(RavaziAirTraffic, TheRegistryRowsRunTheCraftAndThePuff) {
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name == "U128") {
            EXPECT_EQ(unit_routines()[k], &ravazi_air_traffic_update);
            ++found;
        }
        if (kUnitRows[k].name == "U128 235") {
            EXPECT_EQ(unit_routines()[k], &ravazi_air_puff_update);
            ++found;
        }
    }
    // Without this count, a renamed or missing row would skip the checks in the loop and the test
    // would still pass.
    EXPECT_EQ(found, 2);
}

// ---- Headless ----------------------------------------------------------------------------

// Craft of every class on the loop and the open line, a group of three, a
// camera circling the loop's middle (the view turning with it); craft 2 is
// shot at tick 300 while seen, and shows again once out of view.
struct TrafficRun {
    TrafficRig rig;
    ViewRecord view{};
    TrafficRun() : rig(75) {
        const uint16_t classes[] = {115, 116, 117, 118, 119, 120, 132, 795};
        // Craft 2 to 4 take classes 115, 116 and 117; the even slots fly the open line and slot 3
        // the loop. Craft 1 is the class 75 given to the rig.
        for (uint64_t s = 2; s < 5; ++s) rig.add(s, classes[s - 2], s % 2 == 0 ? 1 : 0);
        rig.add(5, 120, 0);
        for (uint64_t s = 2; s < 6; ++s) rig.moby(s).spawn_mark = 127;
        rig.moby(kMe).spawn_mark = 127;
        rig.set(ap::kWobbleAmplitude, 0.1f, 3);
        rig.set(ap::kWobbleRate, 3.0f, 3);
        // A phase of -1 with an amplitude set makes start-up draw a random angle, so that draw is
        // part of the pinned run too.
        rig.set(ap::kWobblePhase, -1.0f, 3);
        rig.set(ap::kSideOffset, 1.5f, 4);
        rig.set(ap::kUpOffset, 0.5f, 4);
        rig.game().groups.groups.resize(8);
        rig.game().groups.groups[2] = std::vector<uint16_t>{3, 4, 5};
        for (uint64_t s : {3, 4, 5}) rig.moby(s).group = 2;
        // The context keeps a pointer to this object's own view, so a TrafficRun must stay where
        // it was built; copying or moving it would leave the pointer on the old one. The headless
        // test holds it by unique_ptr.
        rig.ctx.view = &view;
    }
    void tick(uint64_t t) {
        // At 0.004 radians a tick the camera closes its circle after about 1571 ticks, so 1800
        // ticks go once round and a little further.
        const float a = static_cast<float>(t) * 0.004f;
        const std::array<float, 3> eye{100.0f + 70.0f * std::cos(a), 100.0f + 70.0f * std::sin(a), 45.0f};
        // The camera looks 0.6 radians to one side of the loop's middle, so craft pass in and out
        // of view as it circles.
        const std::array<float, 3> fw{-std::cos(a + 0.6f), -std::sin(a + 0.6f), 0.0f};
        // The view is overwritten in place before any update, so the pointer in the context shows
        // the new camera on the same tick.
        view = view_frustum_record(eye, fw, {-fw[1], fw[0], 0.0f}, {0, 0, 1}, 0.7f, 0.5f);
        rig.ctx.view_position = {f(eye[0]), f(eye[1]), f(eye[2]), f(1)};
        if (t == 300) rig.hit(0x10000, 1, 2);
        for (uint64_t s = 1; s < 6; ++s) rig.tick(s);
        // The puffs are listed after the craft have flown, so one spawned on this tick also gets
        // its first update now. The list is a copy, and removing a puff does not disturb the loop.
        for (uint64_t p : rig.live_of(kRavaziAirPuffClass)) ravazi_air_puff_update(rig.ctx, p);
    }
};

void traffic_digest(Digest& d, const std::unique_ptr<TrafficRun>& r) {
    // Every record is hashed, spawned ones included, so a change in what is spawned or in which
    // slot changes the digest.
    for (const MobyRecord& m : r->rig.ctx.table.records)
        d.add(m.state, m.position, m.rotation, m.flags, m.scale, m.alpha, m.class_id, m.pvars);
    // The seed shows an extra or missing draw on the tick it happens, even if no record has
    // changed yet.
    d.add(r->rig.ctx.seed, static_cast<uint64_t>(r->rig.game().moby_events.size()),
          static_cast<uint64_t>(r->rig.creature.type22.size()));
}

// These values hold only for this script, this tick count and these digest fields; a deliberate
// change to one of them needs new ones.
const test::GoldenDigests kTrafficGoldens[] = {
    {"RavaziAirTraffic", 1800, 0x9434fee879b2a18c,
     {0x01a2800ac0066ab4, 0x5fd9eb21ddaf9436, 0x82955281a0a92afa, 0x404e929262a05801, 0x1806448ff41fc3d1,
      0x3cc7bba3879b90fb, 0xf2ee42cbe8fd382b, 0x7e534cfece37e42a, 0x627120aac56b605f, 0x57532cc5fea082ce,
      0x4c40bed6cd74b3fc, 0xad53f1310b4b95a6, 0xddfafbbdf6d02776, 0xca39d43b5159dc7d, 0x840fa4a12fc6c25d,
      0xf25d21629a0ce204, 0x285081c43a5ab641, 0xf91162c0a1911fcb, 0xe1afe99345946c0c, 0x2fdda9a0f78c5938,
      0x02703979af352387, 0x547fb6de062f6194, 0x27cbcffcdc4cdcc2, 0x10289996ac892bb5, 0xf1398be5cf87f3a6,
      0x12bbc3306781b07e, 0x18d4aedda9a46026, 0xdca796e5025e61e9, 0x903707f251cf5269, 0x6a0b681a8ab757d6,
      0x0bd84d2250b9c59c}},
};

TEST(RavaziAirTrafficHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<TrafficRun>(); };
    const auto tick = [](std::unique_ptr<TrafficRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, traffic_digest, 1800);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, traffic_digest, 1800)));
    EXPECT_TRUE(test::matches_golden(kTrafficGoldens, "RavaziAirTraffic", digests));
    EXPECT_GT(test::distinct_digests(digests), 1500u);

    // What the run goes through: the shot craft hidden, then shown while
    // unseen; puffs; particles; the group paused.
    TrafficRun run;
    bool hidden = false, shown_again = false, paused = false;
    size_t puffs = 0;
    for (uint64_t t = 1; t <= 1800; ++t) {
        run.tick(t);
        const MobyRecord& shot = run.rig.moby(2);
        if (run.rig.u16(ap::kHidden, 2) != 0) hidden = true;
        // The earlier spell must have been seen first: before the shot the countdown is also 0 and
        // start-up has already set 0x1000.
        if (hidden && run.rig.u16(ap::kHidden, 2) == 0 && (shot.flags & 0x1000) != 0) shown_again = true;
        puffs = std::max(puffs, run.rig.live_of(kRavaziAirPuffClass).size());
        // Craft 4 is in the middle of the group of three, and state 3 is the paused state.
        if (run.rig.moby(4).state == 3) paused = true;
    }
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(shown_again);
    EXPECT_GT(puffs, 0u);
    EXPECT_GT(run.rig.creature.type22.size(), 0u);
    EXPECT_TRUE(paused);
}

}  // namespace
}  // namespace qz::game
