// The rerer hovering platforms: the arriving move from rest and its braking
// against a plain model, the path flight's point advance (within 0.5 only,
// every second point with step 2, the point's speed unless -1), the bob
// heights with and without a rider, who counts as riding, the guard that
// holds the platform and its record, the swing of a one-point path, the
// rider's tilt, the pause, a short block, and a 900-tick headless run of
// each mode, pinned.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/platform.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace rpp = rerer_platform_pvar;
namespace rps = rerer_platform_state;

// Default row for the helpers below, so tests with a single platform need not name it.
constexpr uint64_t kPlatformSlot = 1;

// Each point is x, y, z and a speed, where -1 keeps the speed already set.
PathPoints platform_points(const std::vector<std::array<float, 4>>& pts) {
    PathPoints p;
    for (const auto& a : pts) p.push_back({f(a[0]), f(a[1]), f(a[2]), f(a[3])});
    return p;
}

// One platform of the given mode on a square path of side 10 at height 10. The constructor leaves
// it in state 0, so the first tick() sets it up and later ticks run its mode.
struct PlatformRig {
    test::MobyRunLevel level;
    uint64_t frame = 1;
    explicit PlatformRig(int32_t mode = 0) : level(test::MobyRunLevel::plain(4, 4)) {
        level.game.path_table = {platform_points({{0, 0, 10, -1}, {10, 0, 10, -1}, {10, 10, 10, -1}, {0, 10, 10, -1}})};
        add(kPlatformSlot, mode);
    }
    void add(uint64_t slot, int32_t mode, int32_t path = 0) {
        MobyRecord& m = level.table.records[slot];
        m.class_id = kRererPlatformClass;
        m.state = 0;
        m.always_active = 1;
        // The block must have its full size before the fields below are written into it.
        m.pvars.assign(rpp::kBlock, 0);
        set(rpp::kMode, static_cast<uint32_t>(mode), slot);
        set(rpp::kPath, static_cast<uint32_t>(path), slot);
        set(rpp::kGuard, ~0u, slot);
        set(rpp::kGuardGroup, ~0u, slot);
        set(rpp::kHeightRef, ~0u, slot);
    }
    MobyRecord& m(uint64_t slot = kPlatformSlot) { return level.table.records[slot]; }
    // Writes a raw 32-bit word, so signed values are cast by the caller; ~0u stores -1, used here
    // for no guard and no reference.
    void set(uint64_t at, uint32_t v, uint64_t slot = kPlatformSlot) { pvar_write_u32(level.table, slot, at, v); }
    void set_f(uint64_t at, float v, uint64_t slot = kPlatformSlot) { pvar_write_f32(level.table, slot, at, f(v)); }
    float f32(uint64_t at, uint64_t slot = kPlatformSlot) { return pvar_read_word(level.table, slot, at).to_host(); }
    int32_t i32(uint64_t at, uint64_t slot = kPlatformSlot) {
        return static_cast<int32_t>(pvar_read_u32(level.table, slot, at));
    }
    float pos(int lane, uint64_t slot = kPlatformSlot) { return m(slot).position[lane].to_host(); }
    void place(float x, float y, float z, uint64_t slot = kPlatformSlot) {
        m(slot).position = {f(x), f(y), f(z), f(0.0f)};
    }
    // Makes the hero a rider of this row. The hold count must be 0, as a nonzero count means that
    // he is in the air.
    void stand_on(uint64_t slot = kPlatformSlot) {
        level.hero.ground_hit_kind = 1;
        level.hero.ground_hit_moby = slot;
        level.hero.ground_hold = 0;
    }
    // Updates one row, so a test with several platforms calls this once for each and the frame
    // number rises each time.
    void tick(uint64_t slot = kPlatformSlot) {
        ServicesContext ctx = level.context(frame++);
        rerer_platform_update(ctx, slot);
    }
};

// ---- The move ------------------------------------------------------------------------

// A plain model of an arriving straight drop: speed from rest, braking once
// S*S/(2D) passes the acceleration a tick.
TEST(RererPlatformMove, ArrivingFromRestBrakesInTimeAsThePlainModel) {
    PlatformRig r(4);
    // This tick only does the setup, so the model below starts from rest in step with the
    // platform.
    r.tick();  // mode 4: bobbing, cruise 4, acceleration 4
    ASSERT_EQ(r.m().state, rps::kBobbing);
    r.place(0, 0, 3.0f);
    const float target = 0.4f;  // no reference moby: height 0, empty platform
    // Per-second values turned into per-tick ones at 60 ticks: 4/3600 is about 0.00111 and 4/60
    // about 0.0667.
    const float a = 4.0f * 0.00027777781f, cruise = 4.0f / 60.0f;
    float z = 3.0f, s = 0.0f;
    bool braked = false;
    for (int i = 0; i < 200; ++i) {
        const float d = std::fabs(target - z);
        // From rest the speed begins at a tiny 1/6000 a tick, before the braking test is made.
        if (s == 0.0f) s = 0.00016666666f;
        // Speeding up covers S*S/(2a), as does slowing down, so braking starts near the middle. Of
        // the 2.6 from 3.0 to 0.4 that is 1.3, at a speed near 0.054, and the cruise of 0.0667 is
        // not reached.
        if (s * s / (2.0f * d) > a) {
            s -= a;
            braked = true;
        } else if (cruise > s) {
            s += a;
        }
        // On the target the gap is 0 and the division must be skipped. The ratio s / d is formed
        // first, because the results are compared bit for bit.
        const float vz = d == 0.0f ? 0.0f : (target - z) * (s / d);
        z += vz;
        r.tick();
        ASSERT_EQ(r.pos(2), z) << "tick " << i;
        ASSERT_EQ(r.f32(rpp::kVelocity + 8), vz) << "tick " << i;
        // The next tick takes its speed from the velocity just applied, not from the planned one.
        s = std::fabs(vz);
    }
    EXPECT_TRUE(braked);
    EXPECT_NEAR(r.pos(2), target, 0.05f);
}

TEST(RererPlatformMove, TiltEasesAFifteenthOfTheGapAndSnapsOnTheTarget) {
    struct Case {
        const char* what;
        float from, target, expect;
    };
    // In the last case the gap is 6, more than pi, so the step is (6.2832 - 6) / 15, about 0.0189.
    // It keeps the plain gap's positive sign and gives about -2.981.
    const Case cases[] = {
        {"a fifteenth of the way", 0.0f, 0.3f, 0.3f / 15.0f},
        {"down as well", 0.3f, 0.0f, 0.3f - 0.3f / 15.0f},
        {"on the target: stays", 0.2f, 0.2f, 0.2f},
        {"past pi: the folded step, toward the gap's sign", -3.0f, 3.0f, -3.0f + (6.2831855f - 6.0f) / 15.0f},
    };
    for (const Case& c : cases) {
        PlatformRig r;
        // The state is set by hand because the test calls the move directly and never ticks the
        // platform.
        r.m().state = rps::kSwingPause;
        r.set(rpp::kPause, 50);
        r.m().rotation.x = f(c.from);
        r.m().rotation.y = f(c.from);
        ServicesContext ctx = r.level.context(1);
        // The platform's own position is the target, which leaves the tilt as the only thing to
        // change.
        rerer_platform_move(ctx, kPlatformSlot, {c.target, c.target, 0.0f}, r.m().position, true);
        EXPECT_FLOAT_EQ(r.m().rotation.x.to_host(), c.expect) << c.what;
        EXPECT_FLOAT_EQ(r.m().rotation.y.to_host(), c.expect) << c.what;
    }
}

// ---- Path flight ---------------------------------------------------------------------

TEST(RererPlatformFlight, AdvancesOnlyWithinHalfAUnitAndStepTwoSkipsPoints) {
    struct Case {
        const char* what;
        uint8_t step;
        float gap;
        int32_t point;
    };
    const Case cases[] = {
        {"step 1, 0.49 from point 1: reached", 1, 0.49f, 1},
        {"step 1, 0.51 from point 1: not yet", 1, 0.51f, 0},
        {"step 2, 0.49 from point 2: reached", 2, 0.49f, 2},
    };
    for (const Case& c : cases) {
        PlatformRig r;
        r.tick();
        ASSERT_EQ(r.m().state, rps::kFlight) << c.what;
        // The step is a single byte in the block, so it is written there directly and not through
        // set(), which would overwrite four bytes.
        r.m().pvars[rpp::kStep] = c.step;
        // The flight starts at point 0, so the next goal is the point whose index equals the step.
        const Ps2Vec goal = r.level.game.path_table[0][c.step];
        // Placed after the setup tick and short along x alone. For step 1 and a gap of 0.49 that
        // is (9.51, 0, 10), just within reach of (10, 0, 10).
        r.place(goal.x.to_host() - c.gap, goal.y.to_host(), goal.z.to_host());
        r.tick();
        EXPECT_EQ(r.i32(rpp::kPoint), c.point) << c.what;
    }
}

TEST(RererPlatformFlight, APointsSpeedBecomesTheCruiseUnlessMinusOne) {
    struct Case {
        const char* what;
        float w, cruise;
    };
    // The setup gives a cruise of 6. Only -1 leaves it there; a speed of 0 is taken literally.
    const Case cases[] = {{"-1 keeps the speed", -1.0f, 6.0f}, {"3 becomes the speed", 3.0f, 3.0f},
                          {"0 becomes the speed", 0.0f, 0.0f}};
    for (const Case& c : cases) {
        PlatformRig r;
        r.level.game.path_table[0][1].w = f(c.w);
        r.tick();
        // Only 0.2 from point 1, so the next tick reaches it and reads its speed.
        r.place(10.0f, 0.2f, 10.0f);
        r.tick();
        EXPECT_EQ(r.i32(rpp::kPoint), 1) << c.what;
        EXPECT_EQ(r.f32(rpp::kCruise), c.cruise) << c.what;
    }
}

TEST(RererPlatformFlight, NoPathStopsItWithoutARecord) {
    // One index is negative and the other lies past the single path in the table; both must count
    // as no path.
    for (int32_t path : {-1, 5}) {
        PlatformRig r;
        r.set(rpp::kPath, static_cast<uint32_t>(path));
        r.tick();
        // The 7 is planted after setup, so a write to the motion record would show.
        r.set_f(rpp::kMotion + 16, 7.0f);
        r.place(1, 2, 3);
        r.tick();
        EXPECT_EQ(r.pos(0), 1.0f) << path;
        EXPECT_EQ(r.f32(rpp::kMotion + 16), 7.0f) << path << ": the record is left";
    }
}

// A still platform is not drawn: its draw distance is cleared, its light word
// and its always-active byte are left.
TEST(RererPlatformStill, ClearsItsDrawDistanceNotItsLightWord) {
    PlatformRig r(3);
    r.m().spawn_mark = 300;
    r.m().render_word = 0x00c0ffeeu;
    // Starts at 1 so that the clearing can be seen; a still platform gives up its place in the
    // grid as well.
    r.m().kept_in_grid = 1;
    r.tick();
    EXPECT_EQ(r.m().spawn_mark, 0) << "not drawn";
    EXPECT_EQ(r.m().render_word, 0x00c0ffeeu) << "its light word is kept";
    EXPECT_EQ(r.m().always_active, 1);
    EXPECT_EQ(r.m().kept_in_grid, 0);
}

// ---- Bobbing and riding --------------------------------------------------------------

TEST(RererPlatformBob, SitsPointTwoAboveItsReferenceRiddenPointFourEmpty) {
    struct Case {
        const char* what;
        bool ridden;
        bool reference;
        float height;
    };
    // The heights are the reference's 5 plus 0.4 when empty or 0.2 when ridden. Without a
    // reference the base is 0.
    const Case cases[] = {
        {"empty over the reference at 5", false, true, 5.4f},
        {"ridden over the reference at 5", true, true, 5.2f},
        {"no reference: height 0", false, false, 0.4f},
    };
    for (const Case& c : cases) {
        PlatformRig r(4);
        r.m(2).position.z = f(5.0f);
        // The reference has to be in a live state to be used.
        r.m(2).state = 1;
        if (c.reference) r.set(rpp::kHeightRef, 2);
        r.place(0, 0, 3.0f);
        // The hero shares the platform's x and y, so riding it brings no sideways lean into the
        // test.
        r.level.hero.position = {f(0), f(0), f(3), f(0)};
        if (c.ridden) r.stand_on();
        // 900 ticks leave time to travel and settle; closeness and not equality is checked, as the
        // platform approaches its height gradually.
        for (int i = 0; i < 900; ++i) r.tick();
        EXPECT_NEAR(r.pos(2), c.height, 0.01f) << c.what;
    }
}

TEST(RererPlatformRide, WhoRidesThePlatform) {
    struct Case {
        const char* what;
        uint32_t state, kind;
        uint64_t ground_kind, ground_moby, ledge_kind, ledge_moby;
        uint16_t airborne;
        bool rides;
    };
    // Normally the ground contact decides and the hero must not be airborne. In state 28 or the
    // ledge phase the ledge contact decides instead, and then the ground contact does not count.
    const Case cases[] = {
        {"standing on it", 0, 0, 1, kPlatformSlot, 0, 0, 0, true},
        {"standing, kind 2", 0, 0, 2, kPlatformSlot, 0, 0, 0, true},
        {"in the air over it", 0, 0, 1, kPlatformSlot, 0, 0, 3, false},
        {"on another moby", 0, 0, 1, 2, 0, 0, 0, false},
        {"state 28 on its ledge, in the air", 28, 0, 0, 0, 1, kPlatformSlot, 5, true},
        {"ledge phase on its ledge", 0, hero_kind::kLedge, 0, 0, 1, kPlatformSlot, 0, true},
        {"ledge phase, standing on it only", 0, hero_kind::kLedge, 1, kPlatformSlot, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        HeroRecord hero;
        hero.state = c.state;
        hero.state_kind = c.kind;
        hero.ground_hit_kind = c.ground_kind;
        hero.ground_hit_moby = c.ground_moby;
        hero.ledge_hit_kind = c.ledge_kind;
        hero.ledge_hit_moby = c.ledge_moby;
        // The hold count is what tells standing from being in the air: 3 in the third case makes
        // him no rider.
        hero.ground_hold = c.airborne;
        EXPECT_EQ(rerer_platform_ridden(hero, kPlatformSlot), c.rides) << c.what;
    }
}

TEST(RererPlatformRide, TiltLeansTowardTheRiderInThePlatformsFrame) {
    struct Case {
        const char* what;
        float heading, hx, hy;
        float tx, ty;
    };
    // The offset is turned into the platform's frame and scaled to length 1, so 3 units ahead give
    // 1. The lean about x is minus the sideways part, the lean about y the forward part.
    const Case cases[] = {
        {"ahead on x", 0.0f, 3.0f, 0.0f, 0.0f, 1.0f},
        {"aside on y", 0.0f, 0.0f, 3.0f, -1.0f, 0.0f},
        {"turned a quarter: world y is ahead", 1.5707964f, 0.0f, 3.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        PlatformRig r;
        r.place(1, 1, 1);
        r.m().rotation.z = f(c.heading);
        // The hero stands 3 units from the platform at (1, 1). With a quarter turn, the world
        // offset (0, 3) is straight ahead and gives (0, 1).
        r.level.hero.position = {f(1 + c.hx), f(1 + c.hy), f(1), f(0)};
        const auto t = rerer_platform_tilt(r.level.hero, r.level.table, kPlatformSlot, true);
        EXPECT_NEAR(t[0], c.tx, 1e-6f) << c.what;
        EXPECT_NEAR(t[1], c.ty, 1e-6f) << c.what;
        // Without a rider the lean is exactly zero, wherever the hero stands.
        EXPECT_EQ(rerer_platform_tilt(r.level.hero, r.level.table, kPlatformSlot, false), (std::array<float, 2>{}))
            << c.what;
    }
}

// ---- Guard, swing, pause, block --------------------------------------------------------

TEST(RererPlatformGuard, ALiveGuardHoldsThePlatformAndItsRecord) {
    struct Case {
        const char* what;
        uint8_t guard_state;
        bool held;
    };
    const Case cases[] = {{"guard alive", 1, true}, {"guard removed (state 254)", 254, false}};
    for (const Case& c : cases) {
        PlatformRig r;
        // Setup comes first, since the guard does not hold a platform in state 0.
        r.tick();
        r.m(3).state = c.guard_state;
        r.set(rpp::kGuard, 3);
        // A planted 9 tells whether the motion record was written in the next tick.
        r.set_f(rpp::kMotion + 16, 9.0f);
        const float x = r.pos(0);
        r.tick();
        // A held platform keeps the very same x, so exact comparison is right; one whose guard was
        // removed must have moved.
        EXPECT_EQ(r.pos(0) == x, c.held) << c.what;
        EXPECT_EQ(r.f32(rpp::kMotion + 16) == 9.0f, c.held) << c.what;
    }
    PlatformRig start;
    start.m(3).state = 1;
    start.set(rpp::kGuard, 3);
    start.tick();
    EXPECT_EQ(start.m().state, rps::kFlight) << "state 0 sets up whatever the guard";
}

TEST(RererPlatformSwing, AOnePointPathSwingsBetweenItAndTheOrigin) {
    PlatformRig r(1);
    // Replaced before the setup tick, so the swing starts on this path of one point.
    r.level.game.path_table = {platform_points({{8, 4, 2, 0}})};
    r.tick();
    ASSERT_EQ(r.m().state, rps::kSwing);
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 400; ++i) {
        r.tick();
        const float x = r.pos(0);
        // The line runs from the origin to (8, 4, 2), so y is half of x all the way.
        EXPECT_NEAR(r.pos(1), x / 2.0f, 1e-4f) << "on the line to the origin";
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    // Over 400 ticks the swing must get to both ends, x = 0 and x = 8, and not pass either by more
    // than 0.01.
    EXPECT_NEAR(lo, 0.0f, 0.01f);
    EXPECT_NEAR(hi, 8.0f, 0.01f);
}

TEST(RererPlatformSwing, PauseCountsDownThenSwapsTheStep) {
    PlatformRig r(1);
    r.tick();
    r.m().state = rps::kSwingPause;
    // A pause of 3 lasts through two ticks and ends in the third, which also changes the step.
    r.set(rpp::kPause, 3);
    r.tick();
    r.tick();
    EXPECT_EQ(r.m().state, rps::kSwingPause);
    r.tick();
    EXPECT_EQ(r.m().state, rps::kSwing);
    EXPECT_EQ(r.m().pvars[rpp::kStep], 2);
}

TEST(RererPlatformBlock, AShortBlockDoesNothing) {
    PlatformRig r;
    // One byte short of the block is already too short for the update to run.
    r.m().pvars.resize(rpp::kBlock - 1);
    const uint32_t seed = r.level.seed;
    r.tick();
    EXPECT_EQ(r.m().state, 0);
    // An unchanged seed shows that no random number was drawn before the update gave up.
    EXPECT_EQ(r.level.seed, seed);
}

// The live particles of the pool, in slot order.
std::vector<const Particle*> platform_particles(const ParticleSystem& ps) {
    std::vector<const Particle*> out;
    // The in-use map has one bit per slot, lowest bit first: slot 10 is bit 2 of byte 1.
    for (uint32_t i = 0; i < kParticlePoolSize; ++i)
        if ((ps.in_use[i / 8] >> (i % 8) & 1) != 0) out.push_back(&ps.particles[i]);
    return out;
}

TEST(RererPlatformExhaust, TwoPuffsAtEachNozzleOnlyWhileActive) {
    struct Case {
        const char* what;
        bool turned;  // a quarter turn: row 0 along y, row 1 along -x
        std::array<std::array<float, 3>, 2> nozzles;
    };
    // A nozzle is the position minus 1.5 of row 0, plus or minus 0.8 of row 1, and 0.5 down. Level
    // at (10, 20, 30) the first is (8.5, 20.8, 29.5); turned a quarter it is (9.2, 18.5, 29.5).
    const Case cases[] = {
        {"level: 1.5 behind, 0.8 to each side, 0.5 down", false, {{{8.5f, 20.8f, 29.5f}, {8.5f, 19.2f, 29.5f}}}},
        {"turned a quarter", true, {{{9.2f, 18.5f, 29.5f}, {10.8f, 18.5f, 29.5f}}}},
    };
    for (const Case& c : cases) {
        PlatformRig r;
        MobyRecord& m = r.m();
        m.position = {f(10), f(20), f(30), f(0)};
        // The matrix is filled by hand because the exhaust is called without an update. Elements 0
        // and 1 are row 0, 4 and 5 are row 1.
        m.matrix = {};
        m.matrix[0] = f(c.turned ? 0.0f : 1.0f);
        m.matrix[1] = f(c.turned ? 1.0f : 0.0f);
        m.matrix[4] = f(c.turned ? -1.0f : 0.0f);
        m.matrix[5] = f(c.turned ? 0.0f : 1.0f);
        m.matrix[10] = f(1.0f);
        ServicesContext ctx = r.level.context(1);
        rerer_platform_exhaust(ctx, kPlatformSlot);
        // The flames go into the pool; the smoke requests to the recorder.
        const auto live = platform_particles(*r.level.particles);
        const auto& smoke = r.level.rig->particles.type23;
        ASSERT_EQ(live.size(), 2u) << c.what;
        ASSERT_EQ(smoke.size(), 2u) << c.what;
        for (size_t n = 0; n < 2; ++n) {
            const Particle& flame = *live[n];
            EXPECT_EQ(flame.type(), 21) << c.what;
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(flame.position()[k].to_host(), c.nozzles[n][static_cast<size_t>(k)], 1e-5f) << c.what;
                EXPECT_NEAR(smoke[n].p[k].to_host(), c.nozzles[n][static_cast<size_t>(k)], 1e-5f) << c.what;
            }
            // The flame shoots backward along row 0, faster than the smoke.
            const Ps2Vec fv = flame.vec4_at(32);
            const float flame_back = c.turned ? fv.y.to_host() : fv.x.to_host();
            EXPECT_LT(flame_back, 0.0f) << c.what;
            // The flame's backward speed is at most 5/60 a tick, against 1/60 for the smoke below.
            EXPECT_GE(flame_back, -0.083333336f) << c.what;
            EXPECT_GE(flame.frames(), 8) << c.what;
            EXPECT_LE(flame.frames(), 17) << c.what;
            EXPECT_EQ(smoke[n].a, 6) << c.what;
            EXPECT_EQ(smoke[n].b, 0x404040u) << c.what;
            EXPECT_EQ(smoke[n].words.size.to_host(), 30000.0f) << c.what;
            EXPECT_LE(std::fabs(smoke[n].q.z.to_host()), 0.016666668f) << c.what << ": the smoke drifts slowly";
            // Backward along row 0 (x when level, y when turned), sideways
            // along row 1 at most as fast.
            const float back = c.turned ? smoke[n].q.y.to_host() : smoke[n].q.x.to_host();
            // Row 1 points along -x when turned, so the sign is flipped to measure along it.
            const float side = c.turned ? -smoke[n].q.x.to_host() : smoke[n].q.y.to_host();
            EXPECT_LT(back, 0.0f) << c.what;
            EXPECT_GE(back, -0.016666668f) << c.what;
            EXPECT_LE(std::fabs(side), 0.016666668f) << c.what;
        }
    }
    PlatformRig idle;
    idle.m().always_active = 0;
    // Taken before the context is built, so it can be compared with the context's own seed after
    // the call.
    const uint32_t seed = idle.level.seed;
    ServicesContext ctx = idle.level.context(1);
    rerer_platform_exhaust(ctx, kPlatformSlot);
    EXPECT_TRUE(platform_particles(*idle.level.particles).empty());
    EXPECT_TRUE(idle.level.rig->particles.type23.empty());
    EXPECT_EQ(ctx.seed, seed) << "not active: no draws";
}

TEST(RererPlatform, TheRegistryRowRunsThePlatform) {
    EXPECT_EQ(test::only_row_routine("U424 240"), &rerer_platform_update);
}

// ---- Headless ----------------------------------------------------------------------

// One platform of each mode: a flier on the square path (a rider from tick
// 200 to 400), a ridden swing, an upright swing (paused at 300), a still one
// and a bobber on a moving reference; at 600 the swing starts to rise away.
struct PlatformRun {
    PlatformRig rig;
    PlatformRun() : rig(0) {
        // This becomes path 1, shared by the two swings in rows 2 and 3; the flier keeps the
        // square as path 0.
        rig.level.game.path_table.push_back(platform_points({{20, 0, 5, -1}, {20, 12, 7, -1}}));
        rig.add(2, 1, 1);
        rig.add(3, 2, 1);
        rig.add(4, 3);
        rig.add(5, 4);
        rig.set(rpp::kHeightRef, 6, 5);
        rig.m(6).state = 1;
        rig.m(6).class_id = 7;
        rig.place(0, 0, 10);
        rig.place(30, 0, 2, 5);
        // One unit off the flier's middle in x and y, so that his weight gives a lean once he
        // rides it.
        rig.level.hero.position = {f(1), f(1), f(11), f(0)};
    }
    void tick(uint64_t t) {
        if (t == 200) rig.stand_on(1);
        // Clearing the contact kind is enough to end the ride; the row number may stay.
        if (t == 400) rig.level.hero.ground_hit_kind = 0;
        if (t == 300) {
            rig.m(3).state = rps::kUprightPause;
            rig.set(rpp::kPause, 40, 3);
        }
        if (t == 600) rig.m(2).state = rps::kRising;
        // The reference climbs 0.01 a tick from 2.00 to 2.99, then drops back every 100 ticks:
        // tick 250 gives 2.5. It moves before the platforms update, so the bobber follows this
        // tick's height.
        rig.m(6).position.z = f(2.0f + 0.01f * static_cast<float>(t % 100));
        for (uint64_t s = 1; s <= 5; ++s) rig.tick(s);
    }
};

// Covers each row's state, position, rotation and block, then the live flames, the recorded smoke
// and the seed. Slot order keeps the flames' part repeatable.
void platform_digest(Digest& d, const std::unique_ptr<PlatformRun>& r) {
    for (const MobyRecord& m : r->rig.level.table.records) d.add(m.state, m.position, m.rotation, m.pvars);
    for (const Particle* p : platform_particles(*r->rig.level.particles)) d.add(p->bytes);
    for (const auto& puff : r->rig.level.rig->particles.type23) d.add(puff.p, puff.q);
    // The seed shows an added or dropped random draw even when nothing else differs yet.
    d.add(r->rig.level.seed);
}

const test::GoldenDigests kPlatformGoldens[] = {
    {"RererPlatforms", 900, 0x1c6f17c4e7ff3e68,
     {0x9ec028ce2162ab14, 0xf104f474fd94ddcd, 0xf9bc745d2be62f6b, 0x34e987dce36ebf32, 0xdb15f5011836a1a0,
      0xa47fec88b44b9e0c, 0xbbfce9869d986430, 0x9f38e89a60b95633, 0xa64c99553840c92f, 0x6ba74c226a21230e,
      0x08378de5b08a3b89, 0xaab1865cffc95cd0, 0xc1fe467b8390b1a2, 0x97dac5f2c48bb3ec, 0xf8b78575811a6a01,
      0x1fc94dadd2edfd7f}},
};

TEST(RererPlatformHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<PlatformRun>(); };
    const auto tick = [](std::unique_ptr<PlatformRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, platform_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, platform_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kPlatformGoldens, "RererPlatforms", digests));
    // A run that stood still would also be repeatable, so more than 600 of the digests must differ
    // from one another.
    EXPECT_GT(test::distinct_digests(digests), 600u);
}

}  // namespace
}  // namespace qz::game
