// The plume jet: the inert short block, the zone values, the set-up of both
// modes (the period-0 mend among them), the particles against a plain model
// and their distance and view gate, the sweep segments against the headings
// the jet really had over its last 36 ticks, the burst's reach and rays, the
// damage record, the looping sound, and a headless run of both modes, pinned.
#include "qz-game/src/moby_update/classes/units/ririz/plume_jet.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace pjp = plume_jet_pvar;
namespace pjs = plume_jet_state;
using test::f32;

// Rows of the arena's table. The second jet and its target are used only by the headless run; the
// single-jet tests work on kJet and kJetTarget. Row 5 is left without a name, and the sound test
// uses that number as the other owner of a stolen voice.
constexpr uint64_t kJet = 1, kJetB = 2, kJetTarget = 3, kJetTargetB = 4;
constexpr uint16_t kJetTargetClass = 500;

// A jet at (110, 110, 9) blowing along +x (its second row +y), the hero far
// off at (100, 150); no camera record unless a test gives one.
struct PlumeJetRig : test::UnitArena {
    // Once look_from has run, ctx.view holds the address of this member. A rig must therefore stay
    // where it was built: a copied or moved rig would keep pointing at the old rig's view.
    ViewRecord view{};
    ParticleSystem pool;
    explicit PlumeJetRig(bool sweep = true) : UnitArena(6) {
        run.install(ctx, &pool);
        jet(kJet, 110, 110, sweep);
        hero_at(100, 150);
        ctx.seed = 0x91171u;
    }
    // Puts a row back to the state before set-up, with every pvar the jet reads given a known
    // value. The block is assigned first because the setters below write into it. The matrix is
    // the identity, so its second row, which places the burst's two rays, is exactly +y.
    void jet(uint64_t row, float x, float y, bool sweep) {
        MobyRecord& m = moby(row);
        m.class_id = kPlumeJetClass;
        m.state = pjs::kSetup;
        m.pvars.assign(pjp::kBlock, 0);
        place(row, x, y, 9);
        m.rotation = test::vec(0, 0, 0);
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = formats::ps2::kOne;
        pvar_write_u32(ctx.table, row, pjp::kSweepMode, sweep ? 1u : 0u);
        set(pjp::kAmplitude, 30.0f, row);
        set(pjp::kPeriod, 2.0f, row);
        set(pjp::kStartPhase, 90.0f, row);
        set(pjp::kBurstLength, 1.0f, row);
        set(pjp::kPauseLength, 0.5f, row);
        set(pjp::kFirstDelay, 0.25f, row);
        // A cuboid of -1 means no zone test, so the zone values stay as they are unless a test
        // picks a cuboid.
        seti(pjp::kCuboid, -1, row);
        // 77 stands for a stale voice number. Set-up has to replace it with -1, which
        // SetUpOfBothModes checks; starting from -1 would hide a set-up that forgets to.
        seti(pjp::kVoice, 77, row);
    }
    void target(uint64_t row, float x, float y, float z, float radius) {
        moby(row).class_id = kJetTargetClass;
        place(row, x, y, z);
        solid(row, radius);
    }
    void set(uint64_t at, float v, uint64_t row = kJet) { pvar_write_f32(ctx.table, row, at, f32(v)); }
    void seti(uint64_t at, int32_t v, uint64_t row = kJet) { pvar_write_u32(ctx.table, row, at, uint32_t(v)); }
    float get(uint64_t at, uint64_t row = kJet) { return pvar_read_word(ctx.table, row, at).to_host(); }
    int32_t geti(uint64_t at, uint64_t row = kJet) { return int32_t(pvar_read_u32(ctx.table, row, at)); }
    float heading(uint64_t row = kJet) { return moby(row).rotation.z.to_host(); }
    void tick(uint64_t row = kJet) { plume_jet_update(ctx, row); }
    // The second axis is the forward vector turned a quarter turn about z: (1, 0, 0) gives (0, 1,
    // 0). This holds only for a level forward of unit length, since up is fixed at +z; a tilted
    // one would give axes that are not square to each other.
    void look_from(std::array<float, 3> at, std::array<float, 3> forward) {
        view = view_frustum_record(at, forward, {-forward[1], forward[0], 0.0f}, {0.0f, 0.0f, 1.0f}, 0.6f, 0.45f);
        ctx.view = &view;
    }
    bool hit_on(uint64_t row) { return damage_current_entry(ctx.table, game().damage_table, row).has_value(); }
};

// The cuboid and the hero inside it are set so that a jet that ran would rewrite its zone values,
// and the comparison of the whole record would show it. Both modes are ticked five times and must
// leave the record, the seed and the event list untouched.
TEST(PlumeJet, AShortBlockLeavesTheJetInert) {
    for (bool sweep : {true, false}) {
        PlumeJetRig r(sweep);
        r.seti(pjp::kCuboid, test::kUnitCuboidA);
        r.hero_at(140, 140);
        // Cut by one only after the setters have written their values, so the block holds sensible
        // data and its length is the sole reason for the jet to stay inert.
        r.moby(kJet).pvars.resize(pjp::kBlock - 1);
        const MobyArray before = r.ctx.table;
        const uint32_t seed = r.ctx.seed;
        for (int k = 0; k < 5; ++k) r.tick();
        EXPECT_EQ(r.ctx.table[kJet], before[kJet]);
        EXPECT_EQ(r.ctx.seed, seed);
        EXPECT_TRUE(r.game().moby_events.empty());
    }
}

// The starting values 1.5 and 2.5 differ from every written result, so the outcomes can be told
// apart: 4 and 6 inside, 0 and 0 outside or for an unknown cuboid, and unchanged for -1. Each case
// runs in several states, the bare number 7 among them, because the zone values must not depend on
// the state.
TEST(PlumeJet, ZoneValuesFollowTheHeroInTheCuboid) {
    struct Case {
        const char* what;
        int32_t cuboid;
        float hero_x, hero_y;
        float a, b;
    };
    const Case cases[] = {
        {"inside", test::kUnitCuboidA, 140.5f, 139.0f, 4.0f, 6.0f},
        {"just outside", test::kUnitCuboidA, 142.5f, 140.0f, 0.0f, 0.0f},
        {"a cuboid past the list", 40, 140.0f, 140.0f, 0.0f, 0.0f},
        {"no zone test: the level's values stay", -1, 140.0f, 140.0f, 1.5f, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint8_t state : {pjs::kSetup, pjs::kSweep, pjs::kPause, uint8_t{7}}) {
            PlumeJetRig r;
            r.moby(kJet).state = state;
            r.set(pjp::kZoneA, 1.5f);
            r.set(pjp::kZoneB, 2.5f);
            r.seti(pjp::kCuboid, c.cuboid);
            r.hero_at(c.hero_x, c.hero_y);
            r.tick();
            EXPECT_EQ(r.get(pjp::kZoneA), c.a);
            EXPECT_EQ(r.get(pjp::kZoneB), c.b);
        }
    }
}

TEST(PlumeJet, SetUpOfBothModes) {
    struct Case {
        const char* what;
        bool sweep;
        float period, delay, pause, factor;
        uint8_t state;
        float step;
        int32_t timer;
    };
    // Radians per tick, for 60 ticks a second: 360 / 2 is 180 degrees a second, about 3.1416
    // radians, and a sixtieth of that is about 0.05236, so a turn takes 120 ticks. The result is
    // compared exactly, so the order of the float operations matters.
    const float step2 = 360.0f / 2.0f * 0.017453292f * 0.016666668f;
    // The timers show that the tick count is cut to a whole number before the frame factor is
    // applied. For 1.5 s the sum is 90 + 0.5 = 90.5, cut to 90, then doubled to 180; doubling
    // first would give 181. A NaN delay gives 0, and a huge one is capped at INT32_MAX before
    // scaling.
    const Case cases[] = {
        {"sweep of 2 s", true, 2.0f, 0, 0, 1.0f, pjs::kSweep, step2, 0},
        {"a period of 0 keeps the jet still", true, 0.0f, 0, 0, 1.0f, pjs::kSweep, 0.0f, 0},
        {"a negative period turns the other way", true, -4.0f, 0, 0, 1.0f, pjs::kSweep, -step2 / 2.0f, 0},
        // The first pause is the delay in seconds plus the pause length in ticks.
        {"burst: 0.25 s + 0.5 ticks", false, 2.0f, 0.25f, 0.5f, 1.0f, pjs::kPause, 0.0f, 15},
        {"burst: 1.5 s + 0.5 ticks at factor 2", false, 2.0f, 1.5f, 0.5f, 2.0f, pjs::kPause, 0.0f, 180},
        {"burst: a NaN delay", false, 2.0f, NAN, 0.5f, 1.0f, pjs::kPause, 0.0f, 0},
        {"burst: a huge delay saturates", false, 2.0f, 1e30f, 0.0f, 1.0f, pjs::kPause, 0.0f,
         formats::ps2_scale_frames(f32(1.0f), INT32_MAX)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlumeJetRig r(c.sweep);
        r.game().frame_time_factor = f32(c.factor);
        // A heading other than 0 shows that set-up takes the base from the rotation the jet was
        // placed with.
        r.moby(kJet).rotation = test::vec(0, 0, 1.25f);
        r.set(pjp::kPeriod, c.period);
        r.set(pjp::kFirstDelay, c.delay);
        r.set(pjp::kPauseLength, c.pause);
        const uint32_t seed = r.ctx.seed;
        r.tick();
        EXPECT_EQ(int(r.moby(kJet).state), int(c.state));
        EXPECT_EQ(r.geti(pjp::kVoice), -1);
        // Set-up neither draws random numbers nor starts the sound, in either mode. An extra draw
        // here would shift all later draws from the shared seed.
        EXPECT_EQ(r.ctx.seed, seed);
        EXPECT_TRUE(r.game().moby_events.empty());
        if (c.sweep) {
            EXPECT_EQ(r.get(pjp::kPhase), 90.0f * 0.017453292f);
            EXPECT_EQ(r.get(pjp::kStep), c.step);
            EXPECT_EQ(r.get(pjp::kBase), 1.25f);
            EXPECT_EQ(r.heading(), 1.25f) << "the heading moves from the next tick";
        } else {
            EXPECT_EQ(r.geti(pjp::kTimer), c.timer);
        }
    }
}

// Dividing 360 by a period of 0 would give an infinite step, and the sine of an infinite phase is
// NaN, which would spread to the heading and the segments. With a step of 0 the heading is 0.5 +
// 0.5236, about 1.0236, on every tick after set-up.
TEST(PlumeJet, AZeroPeriodSweepHoldsAFiniteHeading) {
    PlumeJetRig r;
    r.set(pjp::kPeriod, 0.0f);
    r.moby(kJet).rotation = test::vec(0, 0, 0.5f);
    for (int k = 0; k < 50; ++k) r.tick();
    // The phase stays at 90 degrees: the heading sits at base + amplitude.
    const float want = std::sin(90.0f * 0.017453292f) * (30.0f * 0.017453292f) + 0.5f;
    EXPECT_TRUE(std::isfinite(r.heading()));
    EXPECT_NEAR(r.heading(), want, 1e-6f);
    for (const PlumeJetSegment& s : plume_jet_sweep_segments(r.ctx.table, kJet)) {
        EXPECT_TRUE(std::isfinite(s.from.x.to_host()) && std::isfinite(s.to.y.to_host()));
    }
}

// ---- The sweep ------------------------------------------------------------------

// The sweep swings the heading as base + A sin(phase), the phase moving one
// step a tick and wrapped into [-pi, pi); the heading is wrapped too.
TEST(PlumeJetSweep, TheHeadingSwingsAboutItsBase) {
    // The peak is 3.0 + 0.5236 = 3.5236, past pi, so the jet has to report about -2.7596. The
    // model uses the phase first and steps it afterwards, as the jet does: the first tick after
    // set-up still has the start phase of 90 degrees. It runs in double, and the tolerance takes
    // up the float error gathered over 200 ticks.
    PlumeJetRig r;
    r.moby(kJet).rotation = test::vec(0, 0, 3.0f);  // near pi: the swing wraps
    r.tick();
    const float step = r.get(pjp::kStep);
    double phase = 90.0 * 0.017453292;
    const double a = 30.0 * 0.017453292;
    for (int k = 0; k < 200; ++k) {
        r.tick();
        double want = std::sin(phase) * a + 3.0;
        if (want >= M_PI) want -= 2 * M_PI;
        EXPECT_NEAR(r.heading(), want, 2e-4) << "tick " << k;
        EXPECT_GE(r.heading(), -3.1416f);
        EXPECT_LT(r.heading(), 3.1416f);
        phase += step;
        if (phase >= M_PI) phase -= 2 * M_PI;
    }
    EXPECT_EQ(int(r.moby(kJet).state), int(pjs::kSweep));
}

// The segments, checked against the headings the jet held: the segment k
// runs from 4 - k units out along the heading of 36 - 9k ticks ago to 3 - k
// units out along that of 27 - 9k ticks ago (the last ends at the nozzle).
TEST(PlumeJetSweep, TheSegmentsRunThroughTheLast36Headings) {
    struct Case {
        const char* what;
        float amplitude, period, start, base;
    };
    // The second case turns once in 54 ticks, so the 36 ticks a plume spans cover two thirds of a
    // turn and cross the phase wrap. The third has a negative step, so looking back in time there
    // means a larger phase.
    const Case cases[] = {
        {"30 degrees, 2 s", 30.0f, 2.0f, 90.0f, 0.0f},
        {"80 degrees, 0.9 s, round pi", 80.0f, 0.9f, -170.0f, 3.0f},
        {"5 degrees, 7 s, backwards", 5.0f, -7.0f, 10.0f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlumeJetRig r;
        r.set(pjp::kAmplitude, c.amplitude);
        r.set(pjp::kPeriod, c.period);
        r.set(pjp::kStartPhase, c.start);
        r.moby(kJet).rotation = test::vec(0, 0, c.base);
        r.tick();
        std::deque<float> held;  // the heading before each tick, the newest last
        for (int k = 0; k < 140; ++k) {
            // The heading this tick would write, from the phase now.
            held.push_back(std::sin(r.get(pjp::kPhase)) * (c.amplitude * 0.017453292f) + c.base);
            // Looking 36 ticks back needs 37 samples, the present one included: held[0] is 36
            // ticks old and held[36] is the present. With fewer, the last index below, 9 * 3 + 9 =
            // 36, would be out of range.
            if (held.size() > 37) held.pop_front();
            if (held.size() == 37) {
                const auto segs = plume_jet_sweep_segments(r.ctx.table, kJet);
                for (int s = 0; s < 4; ++s) {
                    // For s = 1 this compares the stretch from 3 units out on the heading of 27
                    // ticks ago to 2 units out on that of 18 ticks ago. Each segment's end shares
                    // its sample and distance with the next one's start, so the four form one
                    // unbroken line.
                    const float h1 = held[size_t(9 * s)], h2 = held[size_t(9 * s + 9)];
                    const float out = float(4 - s), in = float(3 - s);
                    EXPECT_NEAR(segs[s].from.x.to_host(), 110.0f + out * std::cos(h1), 2e-4f) << k << "/" << s;
                    EXPECT_NEAR(segs[s].from.y.to_host(), 110.0f + out * std::sin(h1), 2e-4f) << k << "/" << s;
                    EXPECT_NEAR(segs[s].to.x.to_host(), 110.0f + in * std::cos(h2), 2e-4f) << k << "/" << s;
                    EXPECT_NEAR(segs[s].to.y.to_host(), 110.0f + in * std::sin(h2), 2e-4f) << k << "/" << s;
                    EXPECT_EQ(segs[s].from.z.to_host(), 9.0f);
                    EXPECT_EQ(segs[s].to.w.to_host(), 1.0f);
                }
            }
            r.tick();
        }
    }
}

// With no swing every earlier heading equals the base, so the plume is a straight line of 4 units.
// Only 30 ticks are run, fewer than the 36 the segments look back, so they have to come out right
// without a full history behind them.
TEST(PlumeJetSweep, AmplitudeZeroLaysEverySegmentAlongTheBase) {
    PlumeJetRig r;
    r.set(pjp::kAmplitude, 0.0f);
    r.moby(kJet).rotation = test::vec(0, 0, 0.7f);
    for (int k = 0; k < 30; ++k) r.tick();
    EXPECT_EQ(r.heading(), 0.7f);
    const auto segs = plume_jet_sweep_segments(r.ctx.table, kJet);
    for (int s = 0; s < 4; ++s) {
        EXPECT_FLOAT_EQ(segs[s].from.x.to_host(), 110.0f + float(4 - s) * std::cos(0.7f));
        EXPECT_FLOAT_EQ(segs[s].from.y.to_host(), 110.0f + float(4 - s) * std::sin(0.7f));
        EXPECT_FLOAT_EQ(segs[s].to.x.to_host(), 110.0f + float(3 - s) * std::cos(0.7f));
    }
    EXPECT_EQ(segs[3].to.x.to_host(), 110.0f);
    EXPECT_EQ(segs[3].to.y.to_host(), 110.0f);
}

// ---- The burst -------------------------------------------------------------------

// Ticks from the set-up to the first burst tick (the pause of 15 runs out on
// its 15th tick).
void plume_jet_first_burst(PlumeJetRig& r) {
    // This tick does the set-up and leaves the jet in its pause; without it the loop below would
    // see kSetup and end at once. On return the state is kBurst but no burst tick has run yet. A
    // sweeping rig never pauses and would come back after a single tick.
    r.tick();
    while (r.moby(kJet).state == pjs::kPause) r.tick();
}

// Leaves z out, which is right only because the rays are level; the test of the rays' sides checks
// that both ends have the same z.
float plume_ray_length(const PlumeJetSegment& s) {
    const float dx = s.to.x.to_host() - s.from.x.to_host(), dy = s.to.y.to_host() - s.from.y.to_host();
    return std::sqrt(dx * dx + dy * dy);
}

TEST(PlumeJetBurst, TheReachGrowsATenthATickUpTo4) {
    struct Case {
        const char* what;
        float burst;  // seconds
        std::vector<std::pair<int, float>> reach;  // (burst tick from 1, reach)
    };
    // The values fit a reach of 0.1 times the burst length in ticks less the whole ticks left,
    // held at 4. For 30.5 ticks the timer starts at 30, so the first reach is 0.1 * (30.5 - 30) =
    // 0.05, and with one tick left it is 0.1 * 29.5 = 2.95.
    const Case cases[] = {
        {"a whole 60 ticks", 1.0f, {{1, 0.0f}, {2, 0.1f}, {3, 0.2f}, {40, 3.9f}, {41, 4.0f}, {60, 4.0f}}},
        {"30.5 ticks: a twentieth more", 30.5f / 60.0f, {{1, 0.05f}, {2, 0.15f}, {30, 2.95f}}},
        {"a whole 120 ticks", 2.0f, {{1, 0.0f}, {2, 0.1f}, {41, 4.0f}, {120, 4.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlumeJetRig r(false);
        r.set(pjp::kBurstLength, c.burst);
        plume_jet_first_burst(r);
        ASSERT_EQ(int(r.moby(kJet).state), int(pjs::kBurst));
        size_t next = 0;
        // The rays are read before the tick that would use them, so burst tick 1 is the state
        // first_burst leaves. The listed ticks must rise and lie within the burst; otherwise the
        // state check fails when the burst ends.
        for (int tick = 1; next < c.reach.size(); ++tick) {
            ASSERT_EQ(int(r.moby(kJet).state), int(pjs::kBurst)) << tick;
            if (c.reach[next].first == tick) {
                const auto rays = plume_jet_beam_rays(r.ctx.table, kJet);
                EXPECT_NEAR(plume_ray_length(rays[0]), c.reach[next].second, 2e-5f) << tick;
                EXPECT_NEAR(plume_ray_length(rays[1]), c.reach[next].second, 2e-5f) << tick;
                if (c.reach[next].second == 0.0f) {
                    EXPECT_EQ(rays[0].from, rays[0].to) << "a point";
                }
                ++next;
            }
            r.tick();
        }
    }
}

TEST(PlumeJetBurst, TheRaysLieEitherSideAlongTheSecondRow) {
    struct Case {
        const char* what;
        std::array<float, 3> row1;
        float heading;
        std::array<float, 3> offset;
    };
    // The offset is an eighth of a unit along the second row brought to length 1: a row of length
    // 2 still gives 0.125, and 0.6 and 0.8 give 0.075 and 0.1. A zero row has no direction and
    // must give no offset, not NaN.
    const Case cases[] = {
        {"+y of length 2", {0, 2, 0}, 0.0f, {0, 0.125f, 0}},
        {"tilted (0.6, 0, 0.8)", {0.6f, 0, 0.8f}, 1.0f, {0.075f, 0, 0.1f}},
        {"a zero row: both rays on the axis", {0, 0, 0}, -2.0f, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlumeJetRig r(false);
        plume_jet_first_burst(r);
        // The full reach of 4 comes on burst tick 41 and the burst lasts 60, so after 50 ticks the
        // jet is at full reach and still bursting.
        for (int k = 0; k < 50; ++k) r.tick();  // full reach
        // The row and the heading are changed with no tick in between, and they need not agree
        // with each other. That shows the sideways offset comes from the matrix and the direction
        // of the rays from the rotation.
        MobyRecord& m = r.moby(kJet);
        m.matrix[4] = f32(c.row1[0]);
        m.matrix[5] = f32(c.row1[1]);
        m.matrix[6] = f32(c.row1[2]);
        m.rotation.z = f32(c.heading);
        const auto rays = plume_jet_beam_rays(r.ctx.table, kJet);
        const float sign[2] = {1.0f, -1.0f};
        for (int i = 0; i < 2; ++i) {
            const PlumeJetSegment& s = rays[size_t(i)];
            EXPECT_NEAR(s.from.x.to_host(), 110.0f + sign[i] * c.offset[0], 1e-5f);
            EXPECT_NEAR(s.from.y.to_host(), 110.0f + sign[i] * c.offset[1], 1e-5f);
            EXPECT_NEAR(s.from.z.to_host(), 9.125f + sign[i] * c.offset[2], 1e-5f);
            EXPECT_NEAR(s.to.x.to_host() - s.from.x.to_host(), 4.0f * std::cos(c.heading), 1e-5f);
            EXPECT_NEAR(s.to.y.to_host() - s.from.y.to_host(), 4.0f * std::sin(c.heading), 1e-5f);
            EXPECT_EQ(s.to.z, s.from.z);
            EXPECT_EQ(s.from.w.to_host(), 1.0f);
        }
    }
}

TEST(PlumeJetBurst, PauseAndBurstAlternateWithTheirLengths) {
    for (float factor : {1.0f, 2.0f}) {
        SCOPED_TRACE(factor);
        PlumeJetRig r(false);
        r.game().frame_time_factor = f32(factor);
        r.tick();
        const int first_pause = int(15 * factor);
        // Counted by the state before each tick, so the tick on which a timer runs out belongs to
        // the state it ends. At factor 2 the first four runs take 30 + 120 + 60 + 120 = 330 ticks;
        // 600 are run so that the fourth is complete and not cut off by the end of the loop.
        std::vector<std::pair<uint8_t, int>> runs;  // (state, ticks spent in it)
        for (int k = 0; k < 600; ++k) {
            const uint8_t s = r.moby(kJet).state;
            if (runs.empty() || runs.back().first != s) runs.push_back({s, 0});
            ++runs.back().second;
            r.tick();
        }
        ASSERT_GE(runs.size(), 4u);
        EXPECT_EQ(runs[0], (std::pair<uint8_t, int>{pjs::kPause, first_pause}));
        EXPECT_EQ(runs[1], (std::pair<uint8_t, int>{pjs::kBurst, int(60 * factor)}));
        EXPECT_EQ(runs[2], (std::pair<uint8_t, int>{pjs::kPause, int(30 * factor)}));
        EXPECT_EQ(runs[3], (std::pair<uint8_t, int>{pjs::kBurst, int(60 * factor)}));
    }
}

// ---- Damage and sound -----------------------------------------------------------

TEST(PlumeJetDamage, BothModesHitWhatStandsInThePlumeWithTheirRecord) {
    struct Case {
        const char* what;
        bool sweep;
        uint32_t item_mode;
        int32_t hit_kind;
    };
    const Case cases[] = {
        {"sweep", true, 0, 0x10001},
        {"burst", false, 0, 0x10001},
        {"burst, item mode 6", false, 6, 0x10000},
        {"sweep, item mode 6", true, 6, 0x10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlumeJetRig r(c.sweep);
        // Without a swing the sweeping jet blows along +x for the whole test, straight at the
        // target 2.5 units away, so one target position serves both modes.
        r.set(pjp::kAmplitude, 0.0f);
        r.target(kJetTarget, 112.5f, 110.0f, 9.0f, 0.3f);
        r.solid(kJet, 0.3f);  // the rays start inside the jet
        r.ctx.hero.item_mode = c.item_mode;
        r.tick();
        int first_hit = -1;
        for (int k = 0; k < 120 && first_hit < 0; ++k) {
            r.tick();
            if (r.hit_on(kJetTarget)) first_hit = k;
        }
        ASSERT_GE(first_hit, 0);
        // The upper ray meets the target's sphere 2.23 units out: on the
        // burst's 24th tick (reach 2.3), after the 15 of the pause.
        if (!c.sweep) {
            EXPECT_EQ(first_hit, 15 + 23);
        }
        // The dereference relies on the ASSERT above: the loop stops on the very tick the entry
        // appears, so the entry is still current here.
        const uint8_t e = *damage_current_entry(r.ctx.table, r.game().damage_table, kJetTarget);
        const DamageRecord& d = r.game().damage_table.records[e];
        EXPECT_EQ(d.source_kind, 1u);
        EXPECT_EQ(d.source, kJet);
        EXPECT_EQ(d.direction.x.to_host(), 0.0f);
        EXPECT_EQ(d.direction.y.to_host(), 0.0f);
        EXPECT_EQ(d.direction.z.to_host(), 1.0f);
        EXPECT_EQ(d.direction.w.to_host(), 5627.9248f);
        EXPECT_EQ(d.hit_kind, c.hit_kind);
        EXPECT_EQ(d.strength.to_host(), 1.0f);
        EXPECT_EQ(d.hit_value, int16_t(kPlumeJetClass));
        EXPECT_EQ(d.byte_a, 0x03);
        EXPECT_EQ(d.byte_b, 0x01);
        EXPECT_FALSE(r.hit_on(kJet)) << "the jet skips itself";
    }
}

TEST(PlumeJetSound, TheLoopStartsOnceAndStopsAtTheBurstEnd) {
    struct Case {
        const char* what;
        bool provider;
        bool stolen;  // another moby takes the voice half-way: the jet starts another
        bool gone;    // the provider reports the voice gone at the end: no stop
        int events;   // events pushed over the first burst
        bool released;
    };
    // With a provider one event starts a voice that lasts the whole burst. Without one the voice
    // stays at -1, so the jet asks again on each of the 60 ticks. A stolen voice costs a second
    // event, and the release at the end must name the replacement, not the voice that was taken.
    const Case cases[] = {
        {"with a provider", true, false, false, 1, true},
        {"the voice taken by another moby", true, true, false, 2, true},
        {"the voice gone at the end", true, false, true, 1, false},
        {"without a provider: an event every burst tick", false, false, false, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlumeJetRig r(false);
        if (!c.provider) r.ctx.sound = nullptr;
        plume_jet_first_burst(r);
        EXPECT_TRUE(r.game().moby_events.empty()) << "silent through the pause";
        for (int k = 0; k < 60; ++k) {
            // The stored voice is used as an index here, which needs it to be 0 or more. By the
            // 31st burst tick the provider has given one, and only the case with a provider comes
            // this way.
            if (c.stolen && k == 30) r.run.sound.voices[size_t(r.geti(pjp::kVoice))].owner = 5;
            if (c.gone && k == 59) r.run.sound.silent_queries = true;
            // Read before the tick, because the last burst tick releases the voice and sets the
            // pvar back to -1.
            const int32_t voice = r.geti(pjp::kVoice);
            r.tick();
            if (k == 59 && c.released) {
                ASSERT_EQ(r.run.sound.releases.size(), 1u);
                EXPECT_EQ(r.run.sound.releases[0], (std::pair<uint32_t, uint32_t>{uint32_t(voice), uint32_t(kJet)}));
            }
            if (k < 59) {
                EXPECT_GE(r.geti(pjp::kVoice), c.provider ? 0 : -1);
            }
        }
        EXPECT_EQ(int(r.moby(kJet).state), int(pjs::kPause));
        EXPECT_EQ(r.geti(pjp::kVoice), -1);
        ASSERT_EQ(int(r.game().moby_events.size()), c.events);
        for (const MobyEvent& e : r.game().moby_events) {
            EXPECT_EQ(e.sound, 0);
            EXPECT_EQ(e.kind, 4);
            EXPECT_EQ(e.slot, kJet);
        }
        if (!c.released) {
            EXPECT_TRUE(r.run.sound.releases.empty());
        }
        // The pause stays silent.
        for (int k = 0; k < 30; ++k) r.tick();
        EXPECT_EQ(int(r.game().moby_events.size()), c.events);
    }
}

// The sweep has no end state at which to let its voice go, so 400 ticks, more than three turns of
// the 2 s swing, must give one event and no release.
TEST(PlumeJetSound, TheSweepKeepsOneVoiceForGood) {
    PlumeJetRig r;
    for (int k = 0; k < 400; ++k) r.tick();
    EXPECT_EQ(r.game().moby_events.size(), 1u);
    EXPECT_TRUE(r.run.sound.releases.empty());
    EXPECT_GE(r.geti(pjp::kVoice), 0);
}

// ---- The particles ----------------------------------------------------------------

float plume_model_draw(uint32_t& seed, float a, float b) { return ps2_rand_float(seed, f32(a), f32(b)).to_host(); }
// Uses the PS2 multiply and conversion instead of host arithmetic, because the particle records
// are compared for exact equality and one different rounding could change a time by a whole frame.
int32_t plume_model_frames(float a, float factor) { return formats::ps2_float_to_int(formats::ps2_mul(f32(a), f32(factor))); }

// The two records of one tick, written from the jet's description.
std::vector<Type02Params> plume_model_pair(uint32_t& seed, const MobyRecord& m, float factor) {
    const formats::Ps2Mat34 rows = formats::euler_to_matrix(m.rotation.x, m.rotation.y, m.rotation.z);
    const float v[3] = {0.100000009f * rows[0].x.to_host(), 0.100000009f * rows[0].y.to_host(),
                        0.100000009f * rows[0].z.to_host()};
    std::vector<Type02Params> out;
    // The order of the draws is part of the model. All of them advance one seed, so moving a draw
    // would change every value after it, for both particles.
    for (int n = 0; n < 2; ++n) {
        Type02Params p;
        const float a1 = plume_model_draw(seed, 1, 20), a2 = plume_model_draw(seed, 20, 40);
        p.time_a = plume_model_frames(a1, factor);
        p.time_b = plume_model_frames(a2, factor);
        // Only the first particle draws a second pair of times and keeps the larger of each, so
        // the two particles do not use the same number of draws.
        if (n == 0) {
            const float a3 = plume_model_draw(seed, 1, 20), a4 = plume_model_draw(seed, 20, 20);
            p.time_a = std::max(p.time_a, plume_model_frames(a3, factor));
            p.time_b = std::max(p.time_b, plume_model_frames(a4, factor));
        }
        p.time_c = formats::ps2_scale_frames(f32(factor), 30);
        const float c = plume_model_draw(seed, 0, 1);
        Ps2Vec d{};
        ps2_rand_direction(seed, f32(0), f32(0.012500001f), d);
        p.position = {f32(m.position.x.to_host() + c * v[0]), f32(m.position.y.to_host() + c * v[1]),
                      f32(m.position.z.to_host() + c * v[2]), m.position.w};
        p.velocity = {f32(v[0]), f32(v[1]), f32(v[2])};
        p.start_size = f32(0.33f);
        // The end velocity keeps an eighth of the start velocity in x and y, but none of it in z,
        // where a small fixed rise takes its place. A level jet along +x starts at 0.1 and ends at
        // 0.0125, plus the random part.
        p.end_velocity = {f32(0.125f * v[0] + d.x.to_host()), f32(0.125f * v[1] + d.y.to_host()),
                          f32(d.z.to_host() + 0.016666668f)};
        p.end_size = f32(1.01f);
        p.start_colour = 0x6070ff90u;
        p.end_colour = 0x10b0ffc0u;
        p.options = 48;
        out.push_back(p);
        (void)plume_model_draw(seed, 0, 255);  // the particle system's own draw
    }
    return out;
}

TEST(PlumeJetEmit, TwoParticlesAsThePlainModelDrawsThem) {
    struct Case {
        const char* what;
        std::array<float, 3> rotation;
        float factor;
        uint32_t seed;
    };
    const Case cases[] = {
        {"level, factor 1", {0, 0, 0}, 1.0f, 0x91171u},
        {"turned and tilted, factor 2", {0.3f, -0.4f, 2.0f}, 2.0f, 0xDEADBEEFu},
        {"factor 0.5", {0, 0.2f, -1.0f}, 0.5f, 5u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlumeJetRig r;
        r.hero_at(105, 110);  // 5 units off (z 8 against 9)
        r.game().frame_time_factor = f32(c.factor);
        r.moby(kJet).rotation = test::vec(c.rotation[0], c.rotation[1], c.rotation[2]);
        r.ctx.seed = c.seed;
        // The model advances its own copy of the seed. Comparing the two seeds afterwards shows
        // that the jet made the same draws as the model, including those that leave no trace in
        // the records.
        uint32_t seed = c.seed;
        const std::vector<Type02Params> want = plume_model_pair(seed, r.moby(kJet), c.factor);
        plume_jet_emit(r.ctx, kJet);
        EXPECT_EQ(r.run.particles.type02, want);
        EXPECT_EQ(r.ctx.seed, seed);
    }
}

TEST(PlumeJetEmit, NoneOutOfReachOrOutOfViewAndNoDraws) {
    struct Case {
        const char* what;
        float hero_x, hero_y, hero_z;
        int view;  // 0 none, 1 looking at the jet, 2 looking away
        bool drawn;
    };
    // The cases place the limit without a camera between 9.2 and 10.8 units, and a farther one,
    // which also needs the jet in view, between 15 and 30. The distance counts height: 6 north and
    // 9 up is the root of 36 + 81, about 10.8, although the jet is only 6 away on the ground.
    const Case cases[] = {
        {"near, no camera", 101.0f, 110.0f, 9.0f, 0, true},
        {"8 north, no camera: near", 110.0f, 118.0f, 9.0f, 0, true},
        {"6 north and 7 up: 9.2 off, near", 110.0f, 116.0f, 16.0f, 0, true},
        {"6 north and 9 up: 10.8 off, no camera", 110.0f, 116.0f, 18.0f, 0, false},
        {"15 off, no camera", 95.0f, 110.0f, 9.0f, 0, false},
        {"15 off, in view", 95.0f, 110.0f, 9.0f, 1, true},
        {"15 off, out of view", 95.0f, 110.0f, 9.0f, 2, false},
        {"30 off, in view", 80.0f, 110.0f, 9.0f, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlumeJetRig r;
        r.hero_at(c.hero_x, c.hero_y, c.hero_z);
        if (c.view == 1) r.look_from({95, 110, 10}, {1, 0, 0});
        if (c.view == 2) r.look_from({95, 110, 10}, {-1, 0, 0});
        const uint32_t seed = r.ctx.seed;
        plume_jet_emit(r.ctx, kJet);
        EXPECT_EQ(r.run.particles.type02.size(), c.drawn ? 2u : 0u);
        // A jet that is not drawn must leave the seed alone, so the gate has to come before the
        // first draw.
        EXPECT_EQ(r.ctx.seed != seed, c.drawn);
    }
}

// The hero is about 41 units off and there is no camera, so no particle is due. By the 40th burst
// tick the reach is 3.9, well past the target at 2.5, so the hit and the single sound event must
// be there all the same.
TEST(PlumeJetEmit, OutOfSightTheRaysAndSoundStillRun) {
    PlumeJetRig r(false);
    r.target(kJetTarget, 112.5f, 110.0f, 9.0f, 0.3f);
    plume_jet_first_burst(r);
    const uint32_t seed = r.ctx.seed;
    for (int k = 0; k < 40; ++k) r.tick();
    EXPECT_TRUE(r.run.particles.type02.empty());
    EXPECT_EQ(r.ctx.seed, seed);
    EXPECT_TRUE(r.hit_on(kJetTarget));
    EXPECT_EQ(r.game().moby_events.size(), 1u);
}

TEST(PlumeJet, TheRegistryRowRunsTheJet) {
    EXPECT_EQ(test::only_row_routine("U211 911"), &plume_jet_update);
}

// ---- The headless run ----------------------------------------------------------------

// A sweeping jet at (110, 110) and a bursting one at (110, 120), a target in
// each plume, a camera watching; the hero walks from (100, 100) into cuboid
// 0 at (140, 140) and back every 300 ticks.
struct PlumeJetRun {
    PlumeJetRig rig;
    PlumeJetRun() {
        rig.jet(kJetB, 110, 120, false);
        rig.seti(pjp::kCuboid, test::kUnitCuboidA);
        rig.seti(pjp::kCuboid, test::kUnitCuboidA, kJetB);
        rig.target(kJetTarget, 112.5f, 110.5f, 9.0f, 0.3f);
        rig.target(kJetTargetB, 111.5f, 120.0f, 9.0f, 0.3f);
        rig.look_from({90, 115, 11}, {1, 0, 0});
    }
    void tick(uint64_t t) {
        // Rises from 0 to 1 over 150 ticks and falls back over the next 150: tick 75 gives 0.5 and
        // the hero at (120, 120), tick 150 gives 1 and (140, 140), and tick 225 is back at (120,
        // 120).
        const float k = float(t % 300 < 150 ? t % 300 : 300 - t % 300) / 150.0f;
        rig.hero_at(100.0f + 40.0f * k, 100.0f + 40.0f * k);
        rig.ctx.frame = t;
        // Both jets draw from the one seed in ctx, so the order of these two ticks is part of the
        // pinned result; swapping them would change the particles and the digests.
        rig.tick(kJet);
        rig.tick(kJetB);
    }
};

void plume_jet_digest(Digest& d, const std::unique_ptr<PlumeJetRun>& r) {
    const PlumeJetRig& g = r->rig;
    for (uint64_t row : {kJet, kJetB}) {
        const MobyRecord& m = g.ctx.table[row];
        d.add(m.state, m.position, m.rotation, m.pvars);
    }
    // The seed and the counts catch a change that leaves both records alike, such as one extra
    // draw or one missing event. The order and number of the values added here are pinned too.
    d.add(g.ctx.seed, uint64_t{g.ctx.game.moby_events.size()}, g.ctx.game.damage_table.head,
          uint64_t{g.run.particles.type02.size()});
    // Calling back() on an empty list is undefined, so nothing is added until the first particle
    // exists.
    if (!g.run.particles.type02.empty()) d.add(g.run.particles.type02.back().position);
}

// The name is the key the test looks up, and 600 is the number of ticks it runs. Any change to the
// order of draws, the pvars or the digest itself gives other values here.
const test::GoldenDigests kPlumeJetGoldens[] = {
    {"PlumeJet", 600, 0x20b294a929f23d16,
     {0xd2e7ab94c799089d, 0x6b1a1c4dd8ca14b8, 0x8532fb2a796a7fd2, 0xb880b4d0a6332505, 0x446df7cb7a0dc1c4,
      0x8f0f117e5e39a32f, 0xa40a15db7084254a, 0x3da6aa862aa8bdcb, 0xca019dae7eb06aa3, 0x7b155ac032306865,
      0x5d28c3d2ad281816}},
};

TEST(PlumeJetHeadless, BothModesRunRepeatablyAndAsPinned) {
    // Built on the heap so that the rig keeps its address while the runner passes the pointer
    // around; ctx.view points into the rig itself.
    const auto build = [] { return std::make_unique<PlumeJetRun>(); };
    const auto tick = [](std::unique_ptr<PlumeJetRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, plume_jet_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, plume_jet_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kPlumeJetGoldens, "PlumeJet", digests));
    // Guards against pins taken from a run that stands still: most of the 600 digests have to
    // differ from each other.
    EXPECT_GT(test::distinct_digests(digests), 500u);
    // The digests do not say whether anything was hit, so a fresh run counts the ticks on which
    // each target has a damage entry and checks that the plumes did reach both.
    PlumeJetRun run;
    int sweep_hits = 0, burst_hits = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick(t);
        if (run.rig.hit_on(kJetTarget)) ++sweep_hits;
        if (run.rig.hit_on(kJetTargetB)) ++burst_hits;
    }
    EXPECT_GT(sweep_hits, 0);
    EXPECT_GT(burst_hits, 0);
    EXPECT_GT(run.rig.run.particles.type02.size(), 100u);
}

}  // namespace
}  // namespace qz::game
