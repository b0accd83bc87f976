// The level-5 jet platform: the set-up (home, the launch height raised,
// the wobble draws), the launch countdown (near the hero only, held while
// he is away or the flow is pending, at once at 0 or 1, no column on the
// launch tick), the column and the spray before the launch, the rise to the
// launch height, the hover's bob and its frame-time countdown (saturating),
// the fall, landing and reset, the tilt under the hero's weight, the
// push-out of a hero below, the flight sound, the class-904 companion, the
// motion record, and a headless run of two jet cycles, pinned.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/jet_platform.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace jpp = jet_platform_pvar;

// Record 0 stands for the hero, since hero_at writes his position there, so the platform takes
// record 1.
constexpr uint64_t kJetSlot = 1;
constexpr uint16_t kJetPlatformClass = 844;
// Launch and hover heights are measured from home, not from z 0: with home at 3 the rise tops out
// near 3 + 4 = 7 and the hover swings around 3 + 2 = 5.
constexpr float kJetHomeZ = 3.0f, kJetLaunchHeight = 4.0f, kJetHoverHeight = 2.0f;

// Owns a small level with one platform in it and drives it one update per tick. State 0 is not yet
// set up, 1 rest, 2 rise, 3 hover and 4 fall; the tests steer by writing the platform's block
// between ticks and reading the state back.
struct JetPlatformRig {
    test::MobyRunLevel level;
    uint64_t frame = 1;
    // The record is left in state 0 so that the first tick runs the set-up, which reads the launch
    // and hover heights written here. The free slots are for the companion: with 0 of them none is
    // spawned.
    explicit JetPlatformRig(uint64_t free_slots = 4) : level(test::MobyRunLevel::plain(3, free_slots)) {
        MobyRecord& m = jet();
        m.class_id = kJetPlatformClass;
        m.state = 0;
        m.position = {f(10), f(0), f(kJetHomeZ), f(1)};
        // Elements 0 and 5 make row 0 point along +x and row 1 along +y. The tilt measures the
        // hero's offset along these rows, so a zero matrix would give no lean.
        m.matrix[0] = f(1.0f);
        m.matrix[5] = f(1.0f);
        m.pvars.assign(jpp::kBlock, 0);
        put_f(jpp::kLaunch, kJetLaunchHeight);
        put_f(jpp::kHover, kJetHoverHeight);
        put_f(jpp::kHoverTime, 40.0f);
        // Two units to the side at the platform's own height: inside the 24 units that let the
        // countdown run, but not below it, so the push-out stays quiet.
        hero_at(12, 0, kJetHomeZ);
    }
    MobyRecord& jet() { return level.table.records[kJetSlot]; }
    HeroRecord& hero() { return level.hero; }
    void put(uint64_t at, uint32_t v) { pvar_write_u32(level.table, kJetSlot, at, v); }
    void put_f(uint64_t at, float v) { pvar_write_f32(level.table, kJetSlot, at, f(v)); }
    // Read as signed, because the voice uses -1 for none and a countdown may be negative.
    int32_t get(uint64_t at) { return static_cast<int32_t>(pvar_read_u32(level.table, kJetSlot, at)); }
    float get_f(uint64_t at) { return pvar_read_word(level.table, kJetSlot, at).to_host(); }
    float z() { return jet().position.z.to_host(); }
    // Writes the hero record and table record 0 together, so that code reading either one sees the
    // same place. Moving one alone would split the hero in two.
    void hero_at(float x, float y, float zz) {
        hero().position = {f(x), f(y), f(zz), f(1)};
        level.table.records[0].position = hero().position;
    }
    void stand(bool on) {
        hero().ground_hit_kind = on ? 1 : 0;
        hero().ground_hit_moby = on ? kJetSlot : 0;
    }
    // The context gets the current frame number and the counter then moves on, so between ticks
    // `frame` already names the next frame. The column tests build a context from it without
    // advancing it.
    void tick() {
        ServicesContext ctx = level.context(frame++);
        jet_platform_update(ctx, kJetSlot);
    }
    // A type that was never spawned has no entry, and find reads that as 0 without adding one.
    uint64_t count(uint8_t type) {
        const auto it = level.game.particle_types.counts.find(type);
        return it == level.game.particle_types.counts.end() ? 0 : it->second;
    }
    // The list keeps growing over a run, so this is a total since the start. Sound 0 is the flight
    // sound and sound 1 the landing.
    size_t events(int32_t sound) {
        size_t n = 0;
        for (const MobyEvent& e : level.game.moby_events) n += e.slot == kJetSlot && e.sound == sound ? 1 : 0;
        return n;
    }
    // Set up and then resting with the countdown at `c`.
    void rest_at(int32_t c) {
        // The set-up tick writes a countdown of 120, so the wanted value has to be put after it. A
        // failed ASSERT here leaves this helper but not the calling test.
        tick();
        ASSERT_EQ(jet().state, 1);
        put(jpp::kCountdown, static_cast<uint32_t>(c));
    }
    // Ticks until the state leaves `s` (at most `most`); the ticks taken.
    int run_while(uint8_t s, int most = 2000) {
        // The bound keeps a platform that is stuck in a state from hanging the test. It then
        // returns `most`, and the callers' checks on the state or the tick count show the failure.
        int n = 0;
        while (jet().state == s && n < most) {
            tick();
            ++n;
        }
        return n;
    }
};

// ---- Set-up and the launch --------------------------------------------------------------

TEST(RoriveJetPlatform, SetUpTakesHomeRaisesTheLaunchHeightAndDrawsTheWobble) {
    struct Case {
        float launch, hover, kept;
    };
    // The launch height is kept when it is at least hover + 1 and is otherwise raised to that.
    // Launch 3 with hover 2 sits on the limit and stays, 1 with hover 2 becomes 3, and -5 with
    // hover 0 becomes 1.
    const Case cases[] = {{4.0f, 2.0f, 4.0f}, {3.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f}, {-5.0f, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        JetPlatformRig r;
        // Shrinking first is what clears the block: growing alone zeroes just the new bytes, so
        // the values the rig wrote past byte 16 would survive.
        r.jet().pvars.resize(16);
        r.jet().pvars.resize(jpp::kBlock, 0);
        r.put_f(jpp::kLaunch, c.launch);
        r.put_f(jpp::kHover, c.hover);
        // A copy of the seed taken before the tick, so the test can repeat the set-up's draws: two
        // phases, then two steps. Swapping any of these lines gives each value the wrong draw.
        uint32_t seed = r.level.seed;
        const float p1 = ps2_rand_angle(seed).to_host(), p2 = ps2_rand_angle(seed).to_host();
        // Degrees a second turned into radians a frame: 70 gives about 0.0204 and 120 about
        // 0.0349, with a random sign. The result is compared for equality below, so the order of
        // the multiplications matters for the rounding.
        const float s1 = ps2_rand_signed(seed, f(70.0f), f(120.0f)).to_host() * 0.017453292f * 0.016666668f;
        const float s2 = ps2_rand_signed(seed, f(70.0f), f(120.0f)).to_host() * 0.017453292f * 0.016666668f;
        r.tick();
        EXPECT_EQ(r.get_f(jpp::kLaunch), c.kept) << c.launch << " " << c.hover;
        EXPECT_EQ(r.jet().state, 1);
        EXPECT_EQ(r.get(jpp::kCountdown), 120);
        EXPECT_EQ(r.get(jpp::kVoice), 255);
        EXPECT_EQ(r.get_f(jpp::kHomeHeight), kJetHomeZ);
        EXPECT_EQ(r.get_f(jpp::kPhase1), p1);
        EXPECT_EQ(r.get_f(jpp::kPhase2), p2);
        EXPECT_EQ(r.get_f(jpp::kStep1), s1);
        EXPECT_EQ(r.get_f(jpp::kStep2), s2);
        // The sign is random, so the bounds apply to the size. The small slack covers dividing by
        // 60 here against multiplying by a rounded 1/60 above.
        EXPECT_GE(std::fabs(s1), 70.0f * 0.017453292f / 60.0f - 1e-6f);
        EXPECT_LE(std::fabs(s2), 120.0f * 0.017453292f / 60.0f + 1e-6f);
    }
    JetPlatformRig grows;
    grows.jet().pvars.resize(8);
    grows.tick();
    EXPECT_EQ(grows.jet().pvars.size(), jpp::kBlock);
    EXPECT_EQ(grows.get_f(jpp::kLaunch), 1.0f) << "no level values: hover 0, launch 1";
}

TEST(RoriveJetPlatform, LaunchCountdownRunsOnlyNearAndLaunchesAtOneOrLess) {
    struct Case {
        const char* what;
        int32_t countdown;
        float hero_x;
        uint32_t flow;
        bool launches;
        int32_t after;
    };
    // The platform is at x 10, so a hero at 33.9 is 23.9 away and counts, while 34.0 is exactly 24
    // and does not. A countdown of 1 or less launches and is left at 0, even from -7; 2 still
    // needs one more tick.
    const Case cases[] = {
        {"countdown 0", 0, 12.0f, 0, true, 0},
        {"countdown 1", 1, 12.0f, 0, true, 0},
        {"countdown -7", -7, 12.0f, 0, true, 0},
        {"countdown 2 steps to 1", 2, 12.0f, 0, false, 1},
        {"hero 23.9 away", 50, 33.9f, 0, false, 49},
        {"hero 24 away: held", 50, 34.0f, 0, false, 50},
        {"flow pending: held", 1, 12.0f, 2, false, 1},
    };
    for (const Case& c : cases) {
        JetPlatformRig r;
        r.rest_at(c.countdown);
        r.hero_at(c.hero_x, 0, kJetHomeZ);
        r.level.game.flow_mode = c.flow;
        // Counted after the set-up tick, so that the comparison below covers the launch tick
        // alone.
        const uint64_t sparks = r.count(48), sprays = r.count(2);
        r.tick();
        EXPECT_EQ(r.jet().state, c.launches ? 2 : 1) << c.what;
        EXPECT_EQ(r.get(jpp::kCountdown), c.after) << c.what;
        if (!c.launches) continue;
        EXPECT_EQ(r.count(48), sparks) << c.what << ": no column on the launch tick";
        EXPECT_EQ(r.count(2), sprays) << c.what;
        // The launch speed is sqrt(2 g h) in units per tick, with g = 10 / 3600. For h = 4 that is
        // sqrt(0.02222), about 0.149.
        EXPECT_NEAR(r.get_f(jpp::kVertical), std::sqrt(kJetLaunchHeight * 2.0 * 10.0 * 0.000277778), 1e-6) << c.what;
        EXPECT_EQ(r.z(), kJetHomeZ) << c.what << ": it moves from the next tick";
    }
}

TEST(RoriveJetPlatform, ColumnAndSprayBeforeTheLaunchGoOnWhileTheHeroIsAway) {
    struct Case {
        int32_t countdown;
        uint64_t sparks, sprays;
    };
    // S = 30: the column below 15 (twice ceil(3 / 0.8) = 8 sparks), the spray below 6.
    const Case cases[] = {{15, 0, 0}, {14, 8, 0}, {6, 8, 0}, {5, 8, 20}};
    // Both limits are strict: 15 shows nothing and 14 the column, 6 the column alone and 5 the
    // column with twenty spray particles. The hero at x 100 holds the countdown, so the value
    // under test is the same before and after the tick.
    for (const Case& c : cases) {
        JetPlatformRig r;
        r.rest_at(c.countdown);
        r.hero_at(100, 0, kJetHomeZ);
        const uint64_t sparks = r.count(48), sprays = r.count(2);
        r.tick();
        EXPECT_EQ(r.count(48) - sparks, c.sparks) << c.countdown;
        EXPECT_EQ(r.count(2) - sprays, c.sprays) << c.countdown;
        EXPECT_EQ(r.get(jpp::kCountdown), c.countdown) << "held while the hero is away";
    }
    // The column's count: ceil((b - a) / 0.8), none for an empty or upside-down span.
    JetPlatformRig r;
    r.tick();
    // The count rounds up, so any height above a multiple of 0.8 adds a spark: 3 / 0.8 = 3.75
    // gives 4, and 0.81 gives 2 where 0.8 gives 1.
    for (const auto& [a, b, n] : std::vector<std::tuple<float, float, uint32_t>>{
             {0.0f, 3.0f, 4}, {0.0f, 0.8f, 1}, {0.0f, 0.81f, 2}, {1.0f, 1.0f, 0}, {2.0f, 1.0f, 0}}) {
        ServicesContext ctx = r.level.context(r.frame);
        EXPECT_EQ(jet_platform_column(ctx, kJetSlot, a, b), n) << a << " " << b;
    }
    // An endless span would otherwise never finish; it stops at 65536 sparks. A NaN end makes no
    // sparks at all.
    const float inf = std::numeric_limits<float>::infinity();
    ServicesContext ctx = r.level.context(r.frame);
    EXPECT_EQ(jet_platform_column(ctx, kJetSlot, 0.0f, inf), 1u << 16) << "a height that is not finite is bounded";
    EXPECT_EQ(jet_platform_column(ctx, kJetSlot, 0.0f, std::nanf("")), 0u);
}

// A spark's six draws (radius, angle, two heights, size, value), and the
// spawn's own step when there is a particle system.
TEST(RoriveJetPlatform, ColumnSparkTakesItsDrawsInOrder) {
    for (bool with_particles : {false, true}) {
        JetPlatformRig r;
        r.tick();
        uint32_t seed = r.level.seed;
        // The drawn values are dropped, because just the seed's final position is compared. The
        // span from 4 to 4.5 gives ceil(0.5 / 0.8) = 1 spark, and the second height is drawn from
        // its upper half, from 4.25.
        ps2_rand_float(seed, f(0.0f), f(0.5f));
        ps2_rand_angle(seed);
        ps2_rand_float(seed, f(4.0f), f(4.5f));
        ps2_rand_float(seed, f(4.25f), f(4.5f));
        ps2_rand_float(seed, f(0.25f), f(1.25f));
        ps2_rand_signed(seed, f(0.0f), f(5.0f));
        if (with_particles) rand_next(seed);
        ServicesContext ctx = r.level.context(r.frame);
        // With no particle system the six draws still happen and the spark is still counted, but
        // nothing is created and the extra step of the seed is missing.
        if (!with_particles) ctx.particles = nullptr;
        const uint64_t made = r.level.particles->created_count;
        ASSERT_EQ(jet_platform_column(ctx, kJetSlot, 4.0f, 4.5f), 1u);
        EXPECT_EQ(r.level.seed, seed) << with_particles;
        EXPECT_EQ(r.level.particles->created_count, made + (with_particles ? 1 : 0));
        EXPECT_EQ(r.count(48), 1u) << "counted either way";
    }
}

// Ten sparks of a column from 0 to 8: each within 0.5 of the axis, 3.75
// under the lower of its heights drawn in [a, b) and [(a + b) / 2, b), and
// those heights drawn in order (the model repeats the draws).
TEST(RoriveJetPlatform, ColumnSparksLieWhereTheirDrawsPutThem) {
    JetPlatformRig r;
    r.tick();
    uint32_t seed = r.level.seed;
    // One x, y, z per expected spark. The draws the position does not use are repeated too, since
    // skipping one would put every later spark out of step.
    std::vector<std::array<float, 3>> model;
    for (int i = 0; i < 10; ++i) {
        const float radius = ps2_rand_float(seed, f(0.0f), f(0.5f)).to_host();
        const float theta = ps2_rand_angle(seed).to_host();
        const float z1 = ps2_rand_float(seed, f(0.0f), f(8.0f)).to_host();
        const float z2 = ps2_rand_float(seed, f(4.0f), f(8.0f)).to_host();
        ps2_rand_float(seed, f(0.25f), f(1.25f));
        ps2_rand_signed(seed, f(0.0f), f(5.0f));
        rand_next(seed);
        // The platform stands at x 10, y 0. Heights drawn as 2 and 5 would put the spark at 2 -
        // 3.75 = -1.75, below the start of the column.
        model.push_back({10.0f + radius * std::cos(theta), radius * std::sin(theta), std::min(z1, z2) - 3.75f});
    }
    // New sparks are found by comparing the pool slot by slot with this copy, so nothing may touch
    // the particles between the copy and the call.
    const std::vector<Particle> before = r.level.particles->particles;
    ServicesContext ctx = r.level.context(r.frame);
    ASSERT_EQ(jet_platform_column(ctx, kJetSlot, 0.0f, 8.0f), 10u);
    EXPECT_EQ(r.level.seed, seed);
    size_t found = 0;
    for (size_t k = 0; k < before.size(); ++k) {
        if (r.level.particles->particles[k].bytes == before[k].bytes) continue;
        const Ps2Vec p = r.level.particles->particles[k].position();
        bool matched = false;
        // x and y get a slack of 1e-5 because the model uses the host's sine and cosine; z is
        // built without them and has to match exactly. Any model entry may match, so the order of
        // the slots does not matter.
        for (const auto& m : model)
            matched = matched || (std::fabs(p.x.to_host() - m[0]) < 1e-5f && std::fabs(p.y.to_host() - m[1]) < 1e-5f &&
                                  p.z.to_host() == m[2]);
        EXPECT_TRUE(matched) << p.x.to_host() << " " << p.y.to_host() << " " << p.z.to_host();
        ++found;
    }
    // Ten changed slots also show that no two sparks landed in the same one.
    EXPECT_EQ(found, 10u);
}

// The spray's twenty: on the ring of 0.75, moving outward at 1.5 to 4 a
// second and rising at up to 3, from a quarter below to a half above the
// platform, one size, its colours, lives of 10 to 20, 10 to 20 and 10 to 40
// frames times the frame-time factor, sprite 48.
TEST(RoriveJetPlatform, SprayRingBurstsOutward) {
    JetPlatformRig r;
    // A factor of 2 doubles the lives, so 10 to 20 frames become 20 to 40 in the checks below.
    // With 1 a missing multiplication would go unnoticed.
    r.level.game.frame_time_factor = f(2.0f);
    // A countdown of 2 is low enough for the spray, and with the hero far away it does not go on
    // to the launch.
    r.rest_at(2);
    r.hero_at(100, 0, kJetHomeZ);
    // Emptied so that the list holds this one tick's spray and the count of 20 is exact.
    r.level.rig->particles.type02.clear();
    r.tick();
    const std::vector<Type02Params>& sprays = r.level.rig->particles.type02;
    ASSERT_EQ(sprays.size(), 20u);
    float slowest_rise = 1.0f, lowest = 1e9f;
    for (const Type02Params& q : sprays) {
        const float ox = q.position.x.to_host() - 10.0f, oy = q.position.y.to_host();
        EXPECT_NEAR(std::hypot(ox, oy), 0.75f, 1e-5f);
        const float vx = q.velocity[0].to_host(), vy = q.velocity[1].to_host();
        const float speed = std::hypot(vx, vy);
        EXPECT_GE(speed, 1.5f / 60.0f - 1e-6f);
        EXPECT_LT(speed, 4.0f / 60.0f);
        // The cross product of velocity and offset is 0 when they lie on one line; the positive
        // dot product on the next line then rules out the inward direction.
        EXPECT_NEAR(vx * oy - vy * ox, 0.0f, 1e-5f) << "along the ring's radius";
        EXPECT_GT(vx * ox + vy * oy, 0.0f) << "outward";
        EXPECT_GE(q.velocity[2].to_host(), 0.0f);
        EXPECT_LT(q.velocity[2].to_host(), 3.0f / 60.0f);
        slowest_rise = std::min(slowest_rise, q.velocity[2].to_host());
        EXPECT_GE(q.position.z.to_host(), kJetHomeZ - 0.25f);
        EXPECT_LT(q.position.z.to_host(), kJetHomeZ + 0.5f);
        lowest = std::min(lowest, q.position.z.to_host());
        EXPECT_EQ(q.end_velocity, (std::array<Ps2Float, 3>{f(0.0f), f(0.0f), f(0.0f)}));
        EXPECT_EQ(q.start_size, q.end_size);
        EXPECT_GE(q.start_size.to_host(), 0.5f);
        EXPECT_LT(q.start_size.to_host(), 1.0f);
        EXPECT_EQ(q.start_colour, 0x40FF7874u);
        EXPECT_EQ(q.end_colour, 0x10FF7874u);
        EXPECT_GE(q.time_a, 20);
        EXPECT_LT(q.time_a, 40);
        EXPECT_GE(q.time_b, 20);
        EXPECT_LT(q.time_b, 40);
        EXPECT_GE(q.time_c, 20);
        EXPECT_LT(q.time_c, 80);
        EXPECT_EQ(q.time_a, sprays[0].time_a) << "the lives are drawn once a tick";
        EXPECT_EQ(q.time_c, sprays[0].time_c);
        EXPECT_EQ(q.options, 48);
    }
    // Out of twenty draws between 0 and 3 a second, at least one should fall under 1. A range that
    // began higher would still pass the per-particle checks but fail here.
    EXPECT_LT(slowest_rise, 1.0f / 60.0f) << "rises from 0";
    EXPECT_LT(lowest, kJetHomeZ) << "from a quarter below";
}

// ---- Flight ------------------------------------------------------------------------------

TEST(RoriveJetPlatform, RiseReachesTheLaunchHeightThenHoversAndFalls) {
    JetPlatformRig r;
    r.rest_at(0);
    r.tick();
    ASSERT_EQ(r.jet().state, 2);
    float top = r.z();
    const int rise = r.run_while(2);
    top = r.z();
    EXPECT_NEAR(top - kJetHomeZ, kJetLaunchHeight, 0.1f) << "v0 = sqrt(2 g h) under g = 10 / 3600";
    // Rising time is speed over gravity: 0.149 / 0.002778 is about 54 ticks, with 2 either way for
    // the steps at both ends.
    EXPECT_NEAR(rise, std::sqrt(kJetLaunchHeight * 2.0 * 10.0 * 0.000277778) / 0.0027777778, 2.0);
    EXPECT_EQ(r.jet().state, 3);
    EXPECT_EQ(r.get(jpp::kCountdown), 40);
    // The hover starts with its target at the low end of the bob, 2 - 0.5 = 1.5 above home.
    EXPECT_EQ(r.get_f(jpp::kHoverOffset), kJetHoverHeight - 0.5f);
    const int hover = r.run_while(3);
    // Thirty-nine ticks bring 40 down to 1, and the fortieth finds 1 and starts the fall.
    EXPECT_EQ(hover, 40) << "the countdown of 40 steps to 1, then ends";
    EXPECT_EQ(r.jet().state, 4);
    const size_t landings = r.events(1);
    const int fall = r.run_while(4);
    EXPECT_GT(fall, 10);
    EXPECT_EQ(r.jet().state, 1);
    EXPECT_EQ(r.events(1), landings + 1) << "the landing event";
    // Compared exactly: landing has to put the platform back on its home height, or an error would
    // build up with every cycle.
    EXPECT_EQ(r.z(), kJetHomeZ) << "back at home";
    EXPECT_EQ(r.get(jpp::kCountdown), 120) << "a fresh countdown";
}

TEST(RoriveJetPlatform, HoverBobsAroundItsHeight) {
    JetPlatformRig r;
    // Long enough to cover the 1500 ticks watched below. The time is turned into a countdown when
    // the hover begins, so it must be written before the rise ends.
    r.put_f(jpp::kHoverTime, 2000.0f);
    r.rest_at(0);
    r.run_while(1);
    r.run_while(2);
    ASSERT_EQ(r.jet().state, 3);
    float low = 1e9f, high = -1e9f;
    std::vector<float> turns;
    for (int i = 0; i < 1500; ++i) {
        const float before = r.get_f(jpp::kHoverOffset);
        r.tick();
        // The first 600 ticks are left out because the platform comes in from the launch height,
        // well above the bob's range, and needs time to settle.
        if (i > 600) {
            low = std::min(low, r.z());
            high = std::max(high, r.z());
        }
        // Notes the target each time it flips. It starts at 1.5, so the first entry is 2.5 and the
        // even entries are the high ones.
        if (r.get_f(jpp::kHoverOffset) != before) turns.push_back(r.get_f(jpp::kHoverOffset));
    }
    EXPECT_NEAR(low, kJetHomeZ + kJetHoverHeight - 0.5f, 0.02f);
    EXPECT_NEAR(high, kJetHomeZ + kJetHoverHeight + 0.5f, 0.02f);
    ASSERT_GE(turns.size(), 2u);
    for (size_t i = 0; i < turns.size(); ++i)
        EXPECT_EQ(turns[i], kJetHoverHeight + (i % 2 == 0 ? 0.5f : -0.5f)) << i;
}

// The hover countdown is the hover time times the frame-time factor,
// console multiply, saturating (NaN 0).
TEST(RoriveJetPlatform, HoverCountdownIsASaturatingFrameProduct) {
    struct Case {
        float time, factor;
        int32_t countdown;
    };
    // A fraction is dropped, so 40.5 gives 40. The values of 3e9 either way lie outside a 32-bit
    // integer and stop at its ends instead of wrapping.
    const Case cases[] = {{40.0f, 2.0f, 80},
                          {40.5f, 1.0f, 40},
                          {3e9f, 1.0f, std::numeric_limits<int32_t>::max()},
                          {-3e9f, 1.0f, std::numeric_limits<int32_t>::min()},
                          {std::nanf(""), 1.0f, 0}};
    for (const Case& c : cases) {
        JetPlatformRig r;
        r.level.game.frame_time_factor = f(c.factor);
        r.put_f(jpp::kHoverTime, c.time);
        r.rest_at(0);
        r.run_while(1);
        r.run_while(2);
        ASSERT_EQ(r.jet().state, 3) << c.time;
        EXPECT_EQ(r.get(jpp::kCountdown), c.countdown) << c.time;
        // A countdown of 1 or less, here the lowest integer and the 0 from NaN, must end the hover
        // on its first tick.
        if (c.countdown > 1) continue;
        r.tick();
        EXPECT_EQ(r.jet().state, 4) << c.time << ": falls at once";
    }
}

TEST(RoriveJetPlatform, TiltLeansUnderTheHeroOnlyOnceSettled) {
    struct Case {
        const char* what;
        float dx, dy;
        uint16_t hold;
        float rx, ry;
    };
    // A hero one unit along row 0 turns the platform about y by +0.3, and one unit along row 1
    // about x by -0.3. With a hold of 4 he has just been placed and his weight does not count yet.
    const Case cases[] = {
        {"one ahead along row 0", 1.0f, 0.0f, 0, 0.0f, 0.3f},
        {"one aside along row 1", 0.0f, 1.0f, 0, -0.3f, 0.0f},
        {"just placed: level", 1.0f, 0.0f, 4, 0.0f, 0.0f},
        {"turned a quarter: ahead along +y", 0.0f, 1.0f, 0, 0.0f, 0.3f},
        {"turned a quarter: aside along -x", -1.0f, 0.0f, 0, -0.3f, 0.0f},
    };
    for (const Case& c : cases) {
        JetPlatformRig r;
        r.tick();
        // The label selects the turned matrix, so rewording a case that starts with "turned"
        // changes what it tests.
        if (std::string_view(c.what).starts_with("turned")) {
            // Row 0 along +y, row 1 along -x, both tipped by a z part that
            // only the hero's height offset would feel.
            r.jet().matrix[0] = f(0.0f);
            r.jet().matrix[1] = f(1.0f);
            r.jet().matrix[2] = f(0.5f);
            r.jet().matrix[4] = f(-1.0f);
            r.jet().matrix[5] = f(0.0f);
            r.jet().matrix[6] = f(0.5f);
        }
        // With phases and steps at 0 the wobble adds nothing and the lean can be checked exactly.
        // This has to follow the set-up tick, which draws these four values.
        for (uint64_t at : {jpp::kPhase1, jpp::kPhase2, jpp::kStep1, jpp::kStep2}) r.put_f(at, 0.0f);
        r.hero_at(10 + c.dx, c.dy, kJetHomeZ);
        r.stand(true);
        r.hero().ground_hold = c.hold;
        ServicesContext ctx = r.level.context(1);
        // The tilt eases towards its target, so it is called 400 times to come within 1e-5.
        // Calling it directly keeps the rest of the update from interfering.
        for (int i = 0; i < 400; ++i) jet_platform_tilt(ctx, kJetSlot, 0.3f, 1.0f);
        EXPECT_NEAR(r.jet().rotation.x.to_host(), c.rx, 1e-5f) << c.what;
        EXPECT_NEAR(r.jet().rotation.y.to_host(), c.ry, 1e-5f) << c.what;
    }
    // The wobble alone: amplitude weight / 2 on each axis.
    JetPlatformRig w;
    w.tick();
    ServicesContext ctx = w.level.context(1);
    float most = 0.0f;
    // Nobody stands on the platform here, so the wobble is the whole motion. Its limit is 0.3 / 2
    // = 0.15, and passing 0.1 shows that it really swings.
    for (int i = 0; i < 2000; ++i) {
        jet_platform_tilt(ctx, kJetSlot, 0.3f, 1.0f);
        most = std::max(most, std::fabs(w.jet().rotation.x.to_host()));
    }
    EXPECT_GT(most, 0.1f);
    EXPECT_LE(most, 0.15f + 1e-4f);
}

TEST(RoriveJetPlatform, HeroBelowIsPushedOutward) {
    struct Case {
        const char* what;
        float x, y, z;
        bool pushed;
        float px, py;
    };
    // The push is 0.2 long and points from the platform's axis to the hero. Exactly on the axis
    // there is no such direction, so +x is used. Being 1 off at 3 below is within reach; 1.5 off,
    // or just 2 below, is not.
    const Case cases[] = {
        {"exactly below: along +x", 10.0f, 0.0f, 0.0f, true, 0.2f, 0.0f},
        {"below, off along +y", 10.0f, 1.0f, 0.0f, true, 0.0f, 0.2f},
        {"1.5 off", 11.5f, 0.0f, 0.0f, false, 0, 0},
        {"only 2 below", 10.0f, 0.0f, 1.0f, false, 0, 0},
    };
    for (const Case& c : cases) {
        JetPlatformRig r;
        r.tick();
        r.jet().position.z = f(3.0f);
        r.hero_at(c.x, c.y, c.z);
        r.tick();
        // A damage slot of 255 means that no hit is recorded for the hero.
        const uint8_t slot = r.level.table.records[0].damage_slot;
        EXPECT_EQ(slot != 255, c.pushed) << c.what;
        // The second test keeps a missing push from reading the damage table with 255, after the
        // line above has already reported it.
        if (!c.pushed || slot == 255) continue;
        const DamageRecord& d = r.level.game.damage_table.records.at(slot);
        EXPECT_EQ(d.source, kJetSlot) << c.what;
        // A hit with no strength: it moves the hero without hurting him.
        EXPECT_EQ(d.strength.to_host(), 0.0f) << c.what;
        EXPECT_EQ(d.hit_kind, 1) << c.what;
        EXPECT_NEAR(d.direction.x.to_host(), c.px, 1e-6f) << c.what;
        EXPECT_NEAR(d.direction.y.to_host(), c.py, 1e-6f) << c.what;
        EXPECT_EQ(d.hit_point.z.to_host(), c.z + 0.75f) << c.what;
    }
}

TEST(RoriveJetPlatform, FlightSoundPlaysUpRestartsAndStopsAtRest) {
    JetPlatformRig r;
    r.rest_at(0);
    r.tick();
    EXPECT_EQ(r.events(0), 0u) << "the launch tick was still at rest";
    r.tick();
    EXPECT_EQ(r.events(0), 1u);
    r.tick();
    EXPECT_EQ(r.events(0), 1u);
    // Ends the voice as if the sound had run out. The next tick up notices this and plays it
    // again.
    for (auto& v : r.level.rig->sound.voices)
        if (v.owner == kJetSlot) v.active = false;
    r.tick();
    EXPECT_EQ(r.events(0), 2u) << "ended: played again";
    r.put(jpp::kCountdown, 0);
    r.run_while(2);
    r.run_while(3);
    r.run_while(4);
    // The tick that lands still belongs to the fall, so one tick at rest is needed before the
    // voice is released and set to -1.
    r.tick();
    EXPECT_EQ(r.get(jpp::kVoice), -1) << "stopped at rest";
    EXPECT_FALSE(r.level.rig->sound.releases.empty());
    // Without a provider: 255 counts as playing until the first rest tick,
    // and the event is appended on every tick up.
    JetPlatformRig q;
    q.level.with_providers = false;
    q.rest_at(0);
    EXPECT_EQ(q.get(jpp::kVoice), 255);
    q.tick();
    EXPECT_EQ(q.get(jpp::kVoice), -1);
    q.tick();
    q.tick();
    // The launch tick adds none because it begins at rest; the two ticks after it add one each.
    EXPECT_EQ(q.events(0), 2u);
}

TEST(RoriveJetPlatform, CompanionIsSpawnedHiddenAndFollows) {
    JetPlatformRig r;
    r.tick();
    // The link holds the record's index plus one, so that 0 can mean no companion. Hence the `link
    // - 1` in the lookups.
    const uint32_t link = static_cast<uint32_t>(r.get(jpp::kCompanion));
    ASSERT_NE(link, 0u);
    const MobyRecord& c = r.level.table.records.at(link - 1);
    EXPECT_EQ(c.class_id, kJetPlatformCompanionClass);
    EXPECT_EQ(c.flags & 1, 1);
    EXPECT_EQ(c.activation_distance, 0);
    EXPECT_EQ(c.spawn_mark, 0);
    r.put(jpp::kCountdown, 0);
    // The first of the 30 ticks launches and the rest fall within the rise of about 54, so the
    // platform is still moving when the positions are compared. Equality shows that the companion
    // is placed after the move, not a tick behind.
    for (int i = 0; i < 30; ++i) r.tick();
    EXPECT_EQ(static_cast<uint32_t>(r.get(jpp::kCompanion)), link) << "one companion";
    EXPECT_EQ(r.level.table.records.at(link - 1).position, r.jet().position);
    EXPECT_GT(r.z(), kJetHomeZ);
    // No free slot: nothing, tried again on the next tick.
    JetPlatformRig full(0);
    full.tick();
    full.tick();
    // Having no companion does not stop the set-up, which still goes on to state 1.
    EXPECT_EQ(full.get(jpp::kCompanion), 0);
    EXPECT_EQ(full.jet().state, 1);
}

TEST(RoriveJetPlatform, MotionRecordCarriesTheTicksRiseAndTilt) {
    JetPlatformRig r;
    r.rest_at(0);
    r.tick();
    // Taken just before the tick, because the record holds the change within one tick and not the
    // distance from home.
    const float z0 = r.z(), y0 = r.jet().rotation.y.to_host();
    r.tick();
    // The record holds two vectors of four 4-byte floats: the turn first, the move 16 bytes on.
    // Offset 16 + 8 is therefore the move's z, and offset 4 the turn's y.
    EXPECT_EQ(r.get_f(jpp::kRide + 16 + 8), r.z() - z0);
    EXPECT_EQ(r.get_f(jpp::kRide + 4), r.jet().rotation.y.to_host() - y0);
    EXPECT_GT(r.get_f(jpp::kRide + 16 + 8), 0.0f);
}

TEST(RoriveJetPlatform, TheRegistryRowRunsThePlatform) {
    // The other tests call the routine directly; this one ties it to the registry row.
    EXPECT_EQ(test::only_row_routine("U200 844"), &jet_platform_update);
}

// ---- Headless ---------------------------------------------------------------------------

// A platform with its companion and the hero standing on it off the centre,
// two full jet cycles in 600 ticks; at tick 200 the flight voice is ended
// from outside.
struct JetPlatformRun {
    // The heights are written before the first tick, as the set-up reads them. Launch 3 is more
    // than hover 1.5 + 1, so it is kept as given.
    JetPlatformRig rig;
    JetPlatformRun() {
        rig.put_f(jpp::kLaunch, 3.0f);
        rig.put_f(jpp::kHover, 1.5f);
        rig.put_f(jpp::kHoverTime, 30.0f);
    }
    void tick(uint64_t t) {
        MobyRecord& m = rig.jet();
        // The hero is moved to the platform's height before each update, so he rides along off the
        // centre and his weight keeps the tilt busy.
        rig.hero_at(m.position.x.to_host() + 0.6f, 0.3f, m.position.z.to_host());
        // He counts as standing for the first 100 ticks of every 150, so leaning and levelling out
        // both enter the run.
        rig.stand(t % 150 < 100);
        // The launch comes at tick 120, after the set-up tick and 119 steps from 120 down to 1, so
        // by tick 200 the platform is up and the ended voice has to be played again.
        if (t == 200) {
            for (auto& v : rig.level.rig->sound.voices)
                if (v.owner == kJetSlot) v.active = false;
        }
        rig.tick();
    }
};

void jet_platform_digest(Digest& d, const std::unique_ptr<JetPlatformRun>& r) {
    // Every record goes in, so the companion is covered as well. The seed is added below, which
    // makes even one extra or missing random draw show up in the digest.
    for (const MobyRecord& m : r->rig.level.table.records) d.add(m.state, m.class_id, m.position, m.rotation, m.flags, m.pvars);
    d.add(static_cast<uint64_t>(r->rig.level.game.moby_events.size()), r->rig.count(2), r->rig.count(48),
          r->rig.level.seed);
}

// Pinned results for exactly this scenario of 600 ticks, looked up by name. A change to the rig,
// the run or the digest alters them just as a change to the platform does.
const test::GoldenDigests kJetPlatformGoldens[] = {
    {"RoriveJetPlatform", 600, 0xdf6cc8e4cc4c9139,
     {0x1001683385f915c2, 0x23244db445841ed8, 0x767435156bcde0ac, 0x9d481681d81353e4, 0xb2aa3ffe631c8627,
      0x1b4fd54ee38e6b00, 0x9592072b0459647d, 0x43905bb0538a00c6, 0x7768dc2a13934769, 0xf1a8044472331748,
      0x88fbda73c214e150}},
};

TEST(RoriveJetPlatformHeadless, TwoCyclesRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<JetPlatformRun>(); };
    const auto tick = [](std::unique_ptr<JetPlatformRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, jet_platform_digest, 600);
    // A second run from a fresh build must agree with the first, which catches state carried over
    // between runs.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, jet_platform_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kJetPlatformGoldens, "RoriveJetPlatform", digests));
    // A platform that froze would repeat just as well, so most of the 600 digests are required to
    // differ.
    EXPECT_GT(test::distinct_digests(digests), 500u);
    JetPlatformRun run;
    size_t landings = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick(t);
        // The count is a running total, so the value left after the last tick is the number of
        // landings in the whole run.
        landings = run.rig.events(1);
    }
    EXPECT_EQ(landings, 2u) << "two cycles";
}

}  // namespace
}  // namespace qz::game
