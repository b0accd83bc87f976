// The spark jet: the inert short block, the set-up's axis rows and its three
// modes, the view gate first (no draws out of view or past 64 units, the
// emitter running without a camera record), the spark step's count draws and
// its particles against a plain model, the jet's one-in-four trickle and its
// bursts of five, the explode state, and a headless run of jets in both modes,
// off and exploding, pinned.
#include "qz-game/src/moby_update/classes/units/ririz/spark_jet.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/moby_table_build.hpp"
#include "qz-game/src/moby_update/registry_maps.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/update_codes.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace sjp = spark_jet_pvar;
namespace sjs = spark_jet_state;

// Rows of the level's record table that the rig fills. The first three emit in sparks mode, emit
// in jet mode and stay off. The blast row is also a sparks emitter and is sent into the explode
// state only by the headless run.
constexpr uint64_t kSjSparksRow = 1, kSjJetRow = 2, kSjOffRow = 3, kSjBlastRow = 4;
// Draws of one spark and one jet particle, the recording particle system's
// own draw of each type-2 spawn included.
constexpr int kSparkDraws = 13, kPuffDraws = 11;

uint32_t spark_jet_steps(uint32_t s, int n) { return rand_steps(s, n); }
// Reads bits 16 to 30 of a generator state as a fraction from 0 up to but not including 1. A state
// of 0x40000000 has the field 0x4000, so it gives 16384 / 32768 = 0.5.
double spark_jet_unit(uint32_t s) { return double((s >> 16) & 0x7fff) / 32768.0; }

// One level with four emitters and a movable camera. A tick updates a single row, so a test can
// follow the shared seed through one emitter without the others drawing from it.
struct SparkRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 0);
    ViewRecord view{};
    bool with_view = true;
    uint64_t frame = 1;
    // The seed is set last, so each test starts from the same generator state whatever the lines
    // before it did.
    SparkRig() {
        level.game.current_level = 6;
        jet(kSjSparksRow, 0, 0, 0);
        jet(kSjJetRow, 2, 1, 0);
        jet(kSjOffRow, 1, 1, 1);
        jet(kSjBlastRow, 4, 0, 0);
        look_from({-10, 0, 1}, {1, 0, 0});
        level.seed = 0xc0ffeeu;
    }
    // Returns a row to its state before set-up. The block has to be allocated before the two
    // parameter writes, which land inside it. A roll of 0 gives the side row a zero z, and the
    // burst test relies on that when it reads the rise from z alone.
    void jet(uint64_t row, float y, uint32_t mode, uint32_t off) {
        MobyRecord& m = level.table.records[row];
        m.class_id = kSparkJetClass;
        m.state = sjs::kSetUp;
        m.pvars.assign(sjp::kBlock, 0);
        m.position = {f(0.0f), f(y), f(1.0f), f(1.0f)};
        m.rotation = {f(0.0f), f(-0.4f), f(0.5f), f(0.0f)};
        pvar_write_u32(level.table, row, sjp::kMode, mode);
        pvar_write_u32(level.table, row, sjp::kOff, off);
    }
    // The side vector is the forward vector turned a quarter turn about z: forward (1, 0, 0) gives
    // side (0, 1, 0). With the up vector fixed at +z, this makes a proper set of axes only for
    // level, unit-length forwards.
    void look_from(std::array<float, 3> at, std::array<float, 3> forward) {
        view = view_frustum_record(at, forward, {-forward[1], forward[0], 0.0f}, {0.0f, 0.0f, 1.0f}, 0.6f, 0.45f);
    }
    MobyRecord& m(uint64_t s) { return level.table.records[s]; }
    void put(uint64_t row, uint64_t at, uint32_t v) { pvar_write_u32(level.table, row, at, v); }
    uint32_t get(uint64_t row, uint64_t at) { return pvar_read_u32(level.table, row, at); }
    void tick(uint64_t row) {
        ServicesContext ctx = level.context(frame++);
        // With with_view false the context keeps whatever view the level gave it, which is how the
        // no-camera case is made.
        if (with_view) ctx.view = &view;
        spark_jet_update(ctx, row);
    }
    const std::vector<Type02Params>& spawned() { return level.rig->particles.type02; }
};

TEST(SparkJet, AShortBlockLeavesItInert) {
    SparkRig r;
    // One byte under the full block is the longest length that still counts as short.
    r.m(kSjSparksRow).pvars.resize(sjp::kBlock - 1);
    // The whole table is copied, so a changed state, matrix or parameter in any row would show,
    // not just one in the row that is ticked.
    const MobyArray before = r.level.table;
    const uint32_t seed = r.level.seed;
    for (int k = 0; k < 4; ++k) r.tick(kSjSparksRow);
    EXPECT_EQ(r.level.table, before);
    EXPECT_EQ(r.level.seed, seed);
}

TEST(SparkJet, SetUpBuildsTheAxisRowsAndPicksTheMode) {
    struct Case {
        const char* what;
        uint32_t mode, off;
        uint8_t state;
    };
    // Mode 7 stands beside the rig's mode 1 to show that the jet does not need exactly 1. Off as
    // 0x100 has a zero low byte, so a test of that byte alone would miss it.
    const Case cases[] = {
        {"sparks", 0, 0, sjs::kSparks},
        {"jet", 7, 0, sjs::kJet},
        {"off beats the mode", 7, 1, sjs::kOff},
        {"off", 0, 0x100, sjs::kOff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SparkRig r;
        r.put(kSjSparksRow, sjp::kMode, c.mode);
        r.put(kSjSparksRow, sjp::kOff, c.off);
        // The same angles as the floats written to the record, but in double precision, so the
        // expected rows carry no single-precision error of their own. The 2e-6 tolerance below
        // takes up the difference.
        const double a = 0.3, b = -0.7, g = 2.1;
        r.m(kSjSparksRow).rotation = {f(0.3f), f(-0.7f), f(2.1f), f(0.0f)};
        const uint32_t seed = r.level.seed;
        r.tick(kSjSparksRow);
        EXPECT_EQ(r.m(kSjSparksRow).state, c.state);
        // Set-up uses a tick of its own, with no draw and no particle. The later tests depend on
        // this: they tick once, then plant a seed or a frame factor.
        EXPECT_EQ(r.level.seed, seed);
        EXPECT_TRUE(r.spawned().empty());
        // The rotation Rx Ry Rz's rows, written out.
        const double want[12] = {std::cos(b) * std::cos(g),
                                 std::cos(b) * std::sin(g),
                                 -std::sin(b),
                                 0,
                                 std::sin(a) * std::sin(b) * std::cos(g) - std::cos(a) * std::sin(g),
                                 std::cos(a) * std::cos(g) + std::sin(a) * std::sin(b) * std::sin(g),
                                 std::cos(b) * std::sin(a),
                                 0,
                                 std::sin(a) * std::sin(g) + std::cos(a) * std::sin(b) * std::cos(g),
                                 std::cos(a) * std::sin(b) * std::sin(g) - std::sin(a) * std::cos(g),
                                 std::cos(a) * std::cos(b),
                                 0};
        // The matrix is three rows of four with a zero in every fourth place. Entries 0 to 2 are
        // the facing that the particles fly along, and entries 4 to 6 are the side row.
        for (size_t k = 0; k < 12; ++k) EXPECT_NEAR(r.m(kSjSparksRow).matrix[k].to_host(), want[k], 2e-6) << k;
    }
}

TEST(SparkJet, ASwitchedOffJetNeverEmits) {
    SparkRig r;
    const uint32_t seed = r.level.seed;
    // The first tick takes the row from set-up to off. The other 299 would let a jet mode emitter
    // trickle many times, and this row does have mode 1.
    for (int k = 0; k < 300; ++k) r.tick(kSjOffRow);
    EXPECT_EQ(r.m(kSjOffRow).state, sjs::kOff);
    EXPECT_TRUE(r.spawned().empty());
    EXPECT_EQ(r.level.seed, seed);
}

// The view test comes first: out of view nothing runs, the set-up included,
// and no random number is drawn.
TEST(SparkJet, OutOfViewEmittersDrawNothing) {
    struct Case {
        const char* what;
        std::array<float, 3> at, forward;
        bool camera;
        bool runs;
    };
    // The emitters stand at x = 0, so a camera at x = -70 looking along +x sees them 70 deep, past
    // the limit of 64, and one at x = -60 sees them 60 deep. The last case faces away, yet it runs
    // because no view is handed over.
    const Case cases[] = {
        {"in view", {-10, 0, 1}, {1, 0, 0}, true, true},
        {"looking away", {-10, 0, 1}, {-1, 0, 0}, true, false},
        {"beyond 64 deep", {-70, 0, 1}, {1, 0, 0}, true, false},
        {"60 deep", {-60, 0, 1}, {1, 0, 0}, true, true},
        {"beside the view", {-10, 30, 1}, {1, 0, 0}, true, false},
        {"no camera record: runs", {-10, 0, 1}, {-1, 0, 0}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint64_t row : {kSjSparksRow, kSjJetRow}) {
            SparkRig r;
            r.look_from(c.at, c.forward);
            r.with_view = c.camera;
            const uint32_t seed = r.level.seed;
            // One tick is enough for the set-up and the next one emits in either mode, since the
            // delays start at zero. Forty leave no doubt that a silent emitter is held back by the
            // view and not by a delay.
            for (int k = 0; k < 40; ++k) r.tick(row);
            // A row still in its set-up state proves that the view test comes before the state is
            // looked at.
            EXPECT_EQ(r.m(row).state != sjs::kSetUp, c.runs);
            EXPECT_EQ(r.level.seed != seed, c.runs);
            EXPECT_EQ(!r.spawned().empty(), c.runs);
        }
    }
}

// The count draw: one spark, unless the first step's field is a multiple of
// 7; then a second step gives 5..9.
TEST(SparkJetSparks, TheCountIsOneOrFiveToNineByTheDraws) {
    int ones = 0, bursts = 0;
    // Roughly one seed in seven gives a burst, so the loop stops as soon as both outcomes have
    // been seen three times. The bound of 400 keeps it finite, and the two checks after it fail if
    // either outcome is too rare.
    for (uint32_t seed = 1; seed < 400 && (ones < 3 || bursts < 3); ++seed) {
        SparkRig r;
        // The set-up tick. The seed is planted after it, so the next tick's first draw is the
        // first step from that seed.
        r.tick(kSjSparksRow);
        r.level.seed = seed;
        r.level.game.frame_time_factor = f(1.0f);
        r.tick(kSjSparksRow);
        uint32_t s = rand_step(seed);
        // The first step sets the wait for the next spark. The fraction stays below 1, so the wait
        // is 20 to 39 frames; a fraction of 0.5 gives 30.
        const uint32_t delay = uint32_t(20.0 + 20.0 * spark_jet_unit(s));
        s = rand_step(s);
        uint32_t count = 1;
        // A field of 14 is a multiple of 7 and takes one more step; if that step's field is 13,
        // the count is 13 % 5 + 5 = 8. A field of 15 gives one spark and no extra step, so the two
        // paths leave the generator at different places.
        if (((s >> 16) & 0x7fff) % 7 == 0) {
            s = rand_step(s);
            count = ((s >> 16) & 0x7fff) % 5 + 5;
        }
        (count == 1 ? ones : bursts) += 1;
        ASSERT_EQ(r.spawned().size(), count) << seed;
        // The final seed pins the number of draws exactly. A spark that took one draw more or
        // fewer would shift every later random value in the level.
        EXPECT_EQ(r.level.seed, spark_jet_steps(s, kSparkDraws * int(count))) << seed;
        // The routine works in Ps2Float and the model in double, so truncation may put them one
        // frame apart.
        EXPECT_NEAR(double(r.get(kSjSparksRow, sjp::kSparkDelay)), double(delay), 1.0);
        // The delay then runs down without a draw.
        const uint32_t after = r.level.seed, set = r.get(kSjSparksRow, sjp::kSparkDelay);
        r.tick(kSjSparksRow);
        EXPECT_EQ(r.level.seed, after);
        EXPECT_EQ(r.get(kSjSparksRow, sjp::kSparkDelay), set - 1);
    }
    EXPECT_GE(ones, 3);
    EXPECT_GE(bursts, 3);
}

// One spark against a plain model of its draws.
TEST(SparkJetSparks, ASparkFliesAlongTheFacingAndFalls) {
    // The second factor shows which values scale: the three times grow with it, while velocities
    // and sizes stay the same.
    for (float factor : {1.0f, 2.0f}) {
        SCOPED_TRACE(factor);
        SparkRig r;
        r.tick(kSjSparksRow);
        r.level.game.frame_time_factor = f(factor);
        uint32_t seed = 0;
        // The first step belongs to the delay, so the count is judged on the second. A field that
        // is not a multiple of 7 gives a single spark, and no third step is then spent on the
        // count.
        for (seed = 1;; ++seed)  // a seed whose count draw gives one spark
            if (((rand_steps(seed, 2) >> 16) & 0x7fff) % 7 != 0) break;
        r.level.seed = seed;
        r.tick(kSjSparksRow);
        ASSERT_EQ(r.spawned().size(), 1u);
        const Type02Params& p = r.spawned()[0];
        // The model picks up after the delay and count steps, where the particle's own draws
        // begin. From here the order of the draws matters, because each value depends on its place
        // in the sequence.
        uint32_t s = rand_steps(seed, 2);
        Ps2Vec d{};
        ps2_rand_direction(s, f(0.0f), f(0.050000004f), d);
        // Takes one step and maps it from a towards b. The ends may be given high to low:
        // draw(0.3, 0.2) with a fraction of 0.25 gives 0.3 - 0.1 x 0.25 = 0.275.
        auto draw = [&s](double a, double b) {
            s = rand_step(s);
            return a + (b - a) * spark_jet_unit(s);
        };
        const double u = draw(-0.6, 0.6);
        const MobyRecord& m = r.m(kSjSparksRow);
        const double fx = m.matrix[0].to_host(), fy = m.matrix[1].to_host(), fz = m.matrix[2].to_host();
        const double fl = std::sqrt(fx * fx + fy * fy + fz * fz);
        // The push along the facing, 0.1 units at u = 0 and between 0.04 and 0.16 over the range
        // of u. The small random direction is added to it to scatter the sparks.
        const double bl = (u + 1) * 6 / 60;
        const double ax = d.x.to_host() + fx / fl * bl, ay = d.y.to_host() + fy / fl * bl,
                     az = d.z.to_host() + fz / fl * bl;
        const double v = draw(-0.6, 0.6);
        // The end speed keeps the start velocity's direction but takes a new length, 2 / 60 at v =
        // 0. The fall of 1 / 12 is then taken off z alone.
        const double al = std::sqrt(ax * ax + ay * ay + az * az), vl = (v + 1) * 2 / 60;
        EXPECT_NEAR(p.velocity[0].to_host(), ax, 1e-6);
        EXPECT_NEAR(p.velocity[1].to_host(), ay, 1e-6);
        EXPECT_NEAR(p.velocity[2].to_host(), az, 1e-6);
        EXPECT_NEAR(p.end_velocity[0].to_host(), ax / al * vl, 1e-6);
        EXPECT_NEAR(p.end_velocity[2].to_host(), az / al * vl - 1.0 / 12, 1e-6);
        EXPECT_NEAR(p.start_size.to_host(), draw(0.3, 0.2), 1e-6);
        EXPECT_NEAR(p.end_size.to_host(), draw(0.2, 0.1), 1e-6);
        // The second byte of the start colour blends between 128 and 255 and the low byte of the
        // end colour between 64 and 128, so fractions of 0.5 give about 191 and 96. A third draw
        // follows whose value is not used here, but it must be stepped over or j and k would read
        // the wrong steps.
        const double fg = draw(0, 1), g = draw(0, 1);
        (void)draw(0, 1);
        EXPECT_EQ(p.start_colour & 0xff, 255u);
        EXPECT_NEAR(double((p.start_colour >> 8) & 0xff), 255 * fg + 128 * (1 - fg), 1.0);
        EXPECT_EQ(p.start_colour >> 16, 0x8040u);
        EXPECT_NEAR(double(p.end_colour & 0xff), 128 * g + 64 * (1 - g), 1.0);
        EXPECT_EQ(p.end_colour >> 8, 0x802040u);
        // Each life is 20 frames varied by up to a fifth, then scaled: 16 to 24 at a factor of 1,
        // 32 to 48 at a factor of 2.
        const double j = draw(-0.2, 0.2), k = draw(-0.2, 0.2);
        EXPECT_EQ(p.time_a, int32_t(factor));
        EXPECT_NEAR(double(p.time_b), (j + 1) * 20 * factor, 1.0);
        EXPECT_NEAR(double(p.time_c), (k + 1) * 20 * factor, 1.0);
        EXPECT_EQ(p.options, 0x10019);
        EXPECT_EQ(p.position, m.position);
    }
}

// While the burst delay runs, one step a tick and one particle when its bits
// 16 and 17 are clear; when it runs out, a new delay of 60..120 frames, one
// unread step and five particles.
TEST(SparkJetJet, TheJetTricklesOneInFourAndBurstsInFives) {
    SparkRig r;
    r.tick(kSjJetRow);
    // A delay of 400 outlasts the 300 ticks below, so no burst can mix with the trickle.
    r.put(kSjJetRow, sjp::kJetDelay, 400);
    uint32_t s = r.level.seed;
    size_t want = 0;
    for (int k = 0; k < 300; ++k) {
        r.tick(kSjJetRow);
        s = rand_step(s);
        // Two bits clear is a one in four chance. A state of 0x00040000 passes, as bit 18 is not
        // looked at, and 0x00010000 does not. Only a passing tick spends the particle's draws.
        if ((s & 0x30000u) == 0) {
            ++want;
            s = rand_steps(s, kPuffDraws);
        }
        ASSERT_EQ(r.spawned().size(), want) << k;
        ASSERT_EQ(r.level.seed, s) << k;
    }
    // The mean is 300 / 4 = 75. The bounds are wide because the loop has already checked the exact
    // count.
    EXPECT_GT(want, 50u);
    EXPECT_LT(want, 110u);
    // The burst.
    r.put(kSjJetRow, sjp::kJetDelay, 1);
    const size_t before = r.spawned().size();
    // The burst's first step sets the new delay. The unread step and the five particles follow it,
    // so the seed ends 1 + 5 x 11 = 56 steps after this one.
    s = rand_step(r.level.seed);
    const double delay = 60.0 + 60.0 * spark_jet_unit(s);
    r.tick(kSjJetRow);
    EXPECT_EQ(r.spawned().size(), before + 5);
    EXPECT_EQ(r.level.seed, rand_steps(s, 1 + 5 * kPuffDraws));
    EXPECT_NEAR(double(r.get(kSjJetRow, sjp::kJetDelay)), delay, 1.0);
    for (size_t k = before; k < r.spawned().size(); ++k) {
        const Type02Params& p = r.spawned()[k];
        // The colour masks below leave out the bytes that are not pinned here: the second byte of
        // both colours and the top byte of the start colour.
        EXPECT_EQ(p.options, -1);
        EXPECT_EQ(p.start_colour & 0xff00ffu, 0xff00c0u);
        EXPECT_EQ(p.end_colour & 0xffff00ffu, 0x20c00080u);
        // Along the facing at (s + 1) x 3 / 60 with s within +-0.1.
        const double l = std::hypot(p.velocity[0].to_host(), p.velocity[1].to_host(), p.velocity[2].to_host());
        EXPECT_GE(l, 0.9 * 3 / 60 - 1e-6);
        EXPECT_LE(l, 1.1 * 3 / 60 + 1e-6);
        const MobyRecord& m = r.m(kSjJetRow);
        // The facing row has unit length, so dividing by the speed leaves the cosine of the angle
        // between the two. A value of 1 means parallel and pointing the same way, which a jet
        // firing backwards would fail.
        const double dot = (p.velocity[0].to_host() * m.matrix[0].to_host() +
                            p.velocity[1].to_host() * m.matrix[1].to_host() +
                            p.velocity[2].to_host() * m.matrix[2].to_host()) / l;
        EXPECT_NEAR(dot, 1.0, 1e-5);
        // Sideways within 0.25 / 60 (the side row is level here), rising by (v + 1) / 60.
        EXPECT_GE(p.end_velocity[2].to_host(), 0.9 / 60 - 1e-6);
        EXPECT_LE(p.end_velocity[2].to_host(), 1.1 / 60 + 1e-6);
        EXPECT_LE(std::abs(p.end_velocity[0].to_host()), 0.25 / 60 + 1e-6);
        // The sideways part lies along the side row.
        const double sx = p.end_velocity[0].to_host(), sy = p.end_velocity[1].to_host();
        // The flat cross product of the sideways velocity and the side row. It is zero when they
        // are parallel, whichever side the particle drifts to.
        EXPECT_NEAR(sx * m.matrix[5].to_host() - sy * m.matrix[4].to_host(), 0.0, 1e-8);
        EXPECT_GE(p.time_a, 1);
        EXPECT_LE(p.time_a, 21);
    }
}

TEST(SparkJetJet, ANonFiniteFrameFactorSaturatesTheFrames) {
    SparkRig r;
    r.tick(kSjJetRow);
    // The bit pattern of an IEEE infinity, set after the set-up tick. The burst that follows at
    // once multiplies its frame counts by it, and they must stop at the largest int32 instead of
    // wrapping.
    r.level.game.frame_time_factor = Ps2Float{0x7f800000u};
    r.tick(kSjJetRow);
    ASSERT_EQ(r.spawned().size(), 5u);
    EXPECT_EQ(r.spawned()[0].time_b, INT32_MAX);
    EXPECT_EQ(r.get(kSjJetRow, sjp::kJetDelay), uint32_t(INT32_MAX));
}

TEST(SparkJet, TheExplodeStateBlastsAfterItsDelayAndResumes) {
    for (uint64_t row : {kSjSparksRow, kSjJetRow}) {
        SparkRig r;
        r.tick(row);
        r.m(row).state = sjs::kExplode;
        // The delay counts 3, 2, 1 over two ticks without a blast, and the third tick takes it to
        // 0 and fires. The state then goes back to the one that the row's mode asks for.
        r.put(row, sjp::kBlastDelay, 3);
        r.tick(row);
        r.tick(row);
        EXPECT_EQ(r.get(row, sjp::kBlastDelay), 1u);
        EXPECT_TRUE(r.level.rig->particles.type11.empty());
        r.tick(row);
        EXPECT_EQ(r.get(row, sjp::kBlastDelay), 0u);
        EXPECT_EQ(r.level.rig->particles.type11.size(), 3u) << "the blast's fire";
        EXPECT_EQ(r.m(row).state, row == kSjJetRow ? sjs::kJet : sjs::kSparks);
        // The emitter is silent while it waits to explode, and its normal particles do not start
        // again on the blast tick itself.
        EXPECT_TRUE(r.spawned().empty());
    }
}

TEST(SparkJet, TheRegistryRowRunsTheJet) {
    // The other tests here call the routine directly, so they would still pass if the registry row
    // were bound to something else.
    EXPECT_EQ(test::only_row_routine("U229"), &spark_jet_update);
}

// ---- The headless run ----------------------------------------------------------------

// Four jets: sparks, jet, off, and one that other code sends into the
// explode state at tick 300 with a delay of 30. The camera looks away from
// tick 200 to 260 and at a factor of 2 from tick 400.
struct SparkRun {
    SparkRig rig;
    // The scripted changes come before the updates, so each takes effect on its own tick. The
    // blast delay of 30 counts down on ticks 300 to 329, well before the frame factor changes.
    void tick(uint64_t t) {
        if (t == 200) rig.look_from({-10, 0, 1}, {-1, 0, 0});
        if (t == 260) rig.look_from({-10, 0, 1}, {1, 0, 0});
        if (t == 300) {
            rig.m(kSjBlastRow).state = sjs::kExplode;
            rig.put(kSjBlastRow, sjp::kBlastDelay, 30);
        }
        if (t == 400) rig.level.game.frame_time_factor = f(2.0f);
        // All four rows draw from one seed, so their order is part of the pinned result.
        for (uint64_t row : {kSjSparksRow, kSjJetRow, kSjOffRow, kSjBlastRow}) rig.tick(row);
    }
};

void spark_digest(Digest& d, const std::unique_ptr<SparkRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    // The matrix and the whole parameter block go in along with the state, so a drifting delay
    // changes the digest even on a tick with no particle.
    for (const MobyRecord& m : l.table.records) d.add(m.state, m.matrix, m.pvars);
    const auto& p = l.rig->particles.type02;
    d.add(l.seed, uint64_t(p.size()), uint64_t(l.rig->particles.type11.size()));
    // Only the newest particle is hashed in full, with the list's size beside it. The check is
    // needed because back() on an empty vector is undefined.
    if (!p.empty()) {
        const Type02Params& q = p.back();
        d.add(q.position, q.velocity, q.start_size, q.end_velocity, q.end_size, q.start_colour, q.end_colour,
              q.time_a, q.time_b, q.time_c, q.options);
    }
}

const test::GoldenDigests kSparkGoldens[] = {
    {"SparkJet", 600, 0x728d3aa6bcf76797,
     {0x142219e78127f14f, 0x7e3cfb581e687448, 0xf114d888f011dc71, 0x7173dbd665f0378e, 0xcb3b96eb37f3a052,
      0x45b058ea06d8c9e0, 0x1b6d71f3aec043a9, 0xeb07fa8223c7fd0b, 0x35c51805827772e0, 0xb21d70b4e1bf7125,
      0x79024de7cd189b74}},
};

TEST(SparkJetHeadless, JetsInBothModesOffAndExplodingRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<SparkRun>(); };
    const auto tick = [](std::unique_ptr<SparkRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, spark_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, spark_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kSparkGoldens, "SparkJet", digests));
    // A run that froze early would still repeat itself exactly. Requiring many different digests
    // shows that the emitters kept working.
    EXPECT_GT(test::distinct_digests(digests), 400u);
    // A third run, ticked by hand, because digests cannot show which states the rows ended in.
    auto run = build();
    for (uint64_t t = 1; t <= 600; ++t) run->tick(t);
    EXPECT_EQ(run->rig.m(kSjOffRow).state, sjs::kOff);
    EXPECT_EQ(run->rig.m(kSjBlastRow).state, sjs::kSparks);
    EXPECT_EQ(run->rig.level.rig->particles.type11.size(), 3u);
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// Through the moby run with the level's program binding the class to its
// row: a spawned jet sets itself up on its first run and sparks from then on.
TEST(SparkJetRun, TheClassRunsTheJetThroughTheMobyRun) {
    // The class is bound below by the row's index, so this stops the test if the table's order
    // changes and index 22 names another unit.
    ASSERT_EQ(kUnitRows[22].name, "U229");
    RegistryMaps maps = registry_maps_empty();
    maps.class_codes[kSparkJetClass] = {unit_code(22), 0x308c68};
    const LevelClassSource classes[] = {{.class_id = kSparkJetClass, .scale = f(1.0f)}};
    const TemplateClassProvider provider(
        std::make_shared<const ClassTemplateTable>(build_class_templates(classes, {}, maps)));
    MobyArray table;
    table.records.resize(3);
    table.records[0].state = 1;
    table.records[0].always_active = 1;
    table.first_dynamic = 1;
    // The free slots are counted once the three records and the first dynamic index are in place,
    // and before the spawn that needs one.
    moby_free_slots_recount(table, 0);
    HeroRecord hero;
    uint32_t seed = 7;
    GameState game = game_state_new();
    ServicesContext ctx = services_context_new(table, hero, seed, provider, game, 10);
    const SlotSpawn jet = spawn_moby(ctx, kSparkJetClass);
    // Without a slot the index below would mean nothing, so the test stops here.
    ASSERT_TRUE(jet.taken);
    ctx.table[jet.slot].always_active = 1;
    MobyRunHolder holder;
    ctx.frame = 11;
    moby_frame_run(holder, ctx);
    EXPECT_EQ(ctx.table[jet.slot].state, spark_jet_state::kSparks);
    const uint32_t before = seed;
    ctx.frame = 12;
    moby_frame_run(holder, ctx);
    EXPECT_NE(seed, before) << "the first spark's draws";
    // The shortest delay drawn is 20 frames, and 19 leaves one frame for rounding.
    EXPECT_GE(pvar_read_u32(ctx.table, jet.slot, spark_jet_pvar::kSparkDelay), 19u) << "the next spark's delay";
}

}  // namespace
}  // namespace qz::game
