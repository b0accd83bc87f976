// Level 14's electric bolt hazard: its on and off times (and an off-time of
// 0), the flash laid along the anchor with its draws counted, the drift of
// the upper rope only, the colour ramp, the gates (no view, out of view, no
// anchor, a full call queue), the ends found by rays, the ribbons against a
// plain model, the drawn list, and a headless run of two bolts, pinned.
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/collision_query/mobys/moby_collision.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/bolt.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_rows.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

namespace vbt_p = voruziz_bolt_pvar;
namespace vbt_s = voruziz_bolt_state;
using test::f32_of;
using test::i32_of;

// Default row of the bolt in the helpers below. Row 2 is where the sweep test and the headless run
// put their solid moby, so a second bolt goes in row 3.
constexpr uint64_t kVbtRow = 1;

Ps2Float vbt_w(float v) { return Ps2Float::from_host(v); }

// A bolt on an anchor at (20, 0, 2) whose side is (0, 5, 0) (optionally
// turned about z), seen by a camera at (0, 0, 2) looking along x; the hero
// far away.
struct VbtRig {
    test::VoruzizLevel v;
    // The update's gate takes this record, while the flash measures its particle distance from the
    // level's view_position. The two are set separately, so a test that moves the camera has to
    // move the one it is about, or both.
    ViewRecord view = view_frustum_record({0, 0, 2}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f, 0.75f);
    bool with_view = true;
    // The batch of the latest step. step() resets it, so an empty value means that the tick asked
    // for no batch or that the fx function returned none.
    std::optional<FxPrimBatch> drawn;
    // The hero starts 40 units from the bolt in y, too far for the end rays, so tests of the
    // switch, flash and drift run without them. A hit test has to move the hero nearer.
    explicit VbtRig(float turn = 0.0f, uint16_t off_time = 40, uint64_t row = kVbtRow, float x = 20.0f) {
        add(row, x, turn, off_time);
        v.level.view_position = {vbt_w(0), vbt_w(0), vbt_w(2), vbt_w(1)};
        v.put_hero(20.0f, 40.0f, 0.0f);
    }
    // Gives the row a fresh 128-byte block in the start state. It can be called again on a row
    // already in use: the hit test does so to move the constructor's bolt to (20, 20, 4) on a new
    // anchor.
    void add(uint64_t row, float x, float turn, uint16_t off_time, float y = 0.0f, float z = 2.0f) {
        const int32_t anchor = v.add_anchor({{{1, 0, 0}, {0, 5, 0}, {0, 0, 1}}}, {x, y, z}, {0, 0, turn});
        MobyRecord& m = v.moby(row);
        m.class_id = kVoruzizBoltClass;
        m.state = vbt_s::kStart;
        m.position = {vbt_w(x), vbt_w(y), vbt_w(z), vbt_w(1)};
        m.pvars.assign(128, 0);
        test::put_i32(m, vbt_p::kAnchor, anchor);
        pvar_write_u16(v.level.table, row, vbt_p::kOnTime, 60);
        pvar_write_u16(v.level.table, row, vbt_p::kOffTime, off_time);
        pvar_write_u16(v.level.table, row, vbt_p::kDelay, 5);
        test::put_f32(m, vbt_p::kHalfWidth, 0.5f);
    }
    // Built anew for each step, so that a change of with_view or view takes effect at the next
    // one. The context points into the rig and must not outlive it.
    ServicesContext context() {
        ServicesContext ctx = v.context();
        ctx.view = with_view ? &view : nullptr;
        return ctx;
    }
    // One tick: the update, then the hooks it asked for.
    void step(uint64_t row = kVbtRow) {
        // A drawn tick queues two calls and the queue is full at 64. Without this clear the old
        // calls would run again each step, and after 32 drawn ticks no new ones would fit.
        v.level.game.deferred.calls.clear();
        ServicesContext ctx = context();
        voruziz_bolt_hazard_update(ctx, row);
        drawn.reset();
        // Calls run in the order they were queued. The frame hook writes the viewpoint into the
        // block, and the fx call is handed the table and the game but no context.
        for (const DeferredCall& c : v.level.game.deferred.calls) {
            if (c.kind == deferred_kind::kFrameHook) voruziz_bolt_hazard_frame_hook(ctx, c.argument);
            if (c.kind == deferred_kind::kBatches) drawn = voruziz_bolt_hazard_fx(v.level.table, v.level.game, c.argument);
        }
    }
    MobyRecord& bolt(uint64_t row = kVbtRow) { return v.moby(row); }
    uint16_t u16(uint64_t at, uint64_t row = kVbtRow) { return pvar_read_u16(v.level.table, row, at); }
    // The block holds 16 raw bits, read here as signed: a count of -3 is stored as 0xFFFD and
    // would otherwise read as 65533, which would make the check for a count below zero pass on
    // anything.
    int16_t counter() { return static_cast<int16_t>(u16(vbt_p::kFlash)); }
    // Reads four floats, 16 bytes, from a byte offset in the block of kVbtRow. It takes no row, so
    // a second bolt can't be read through it.
    std::array<float, 4> vec(uint64_t at) {
        return {f32_of(bolt(), at), f32_of(bolt(), at + 4), f32_of(bolt(), at + 8), f32_of(bolt(), at + 12)};
    }
};

// The first step only leaves the start state and loads the delay. Four more steps stay off and the
// sixth switches on; 59 steps later the bolt is still on, and the 60th ends the on-time.
TEST(VoruzizBoltSwitch, WaitsItsDelayThenSwitchesByItsOnAndOffTimes) {
    struct Case {
        const char* name;
        uint16_t off_time;
        uint8_t state_after_on;  // the state the tick after the on-time ends
        uint16_t timer_after_on;
    };
    const Case cases[] = {{"off-time 40: off again", 40, vbt_s::kOff, 40},
                          {"off-time 0: stays on, the on-timer re-armed", 0, vbt_s::kOn, 60}};
    for (const Case& c : cases) {
        VbtRig rig(0.0f, c.off_time);
        rig.step();
        EXPECT_EQ(rig.bolt().state, vbt_s::kOff) << c.name;
        EXPECT_EQ(rig.u16(vbt_p::kTimer), 5) << c.name << ": the delay";
        EXPECT_EQ(rig.u16(vbt_p::kSeekPlus), 1) << c.name;
        EXPECT_EQ(rig.u16(vbt_p::kSeekMinus), 1) << c.name;
        EXPECT_EQ(f32_of(rig.bolt(), vbt_p::kRadius), 5.0f) << c.name << ": |side|";
        for (int t = 1; t < 5; ++t) rig.step();
        EXPECT_EQ(rig.bolt().state, vbt_s::kOff) << c.name;
        rig.step();
        EXPECT_EQ(rig.bolt().state, vbt_s::kOn) << c.name << ": on after 5 ticks";
        EXPECT_EQ(rig.u16(vbt_p::kTimer), 60) << c.name;
        for (int t = 0; t < 59; ++t) rig.step();
        EXPECT_EQ(rig.bolt().state, vbt_s::kOn) << c.name;
        rig.step();
        EXPECT_EQ(rig.bolt().state, c.state_after_on) << c.name;
        EXPECT_EQ(rig.u16(vbt_p::kTimer), c.timer_after_on) << c.name;
        // 200 ticks cover the 60-tick on-time three times over, so a timer that re-arms once but
        // not again would show here.
        if (c.off_time == 0) {
            for (int t = 0; t < 200; ++t) rig.step();
            EXPECT_EQ(rig.bolt().state, vbt_s::kOn) << c.name << ": never off";
        }
    }
}

TEST(VoruzizBoltSwitch, WhileOnANewFlashFollowsTheLastOne) {
    VbtRig rig(0.0f, 0);
    uint64_t flashes = 0, drawn = 0;
    for (int t = 0; t < 300; ++t) {
        const int16_t before = rig.counter();
        rig.step();
        // The drift takes one off the counter, so a rise between two steps can only come from a
        // newly laid flash.
        if (rig.counter() > before) ++flashes;
        if (rig.drawn) ++drawn;
        // The first ten ticks are left out because they hold the start and the delay of 5.
        if (rig.bolt().state == vbt_s::kOn && t > 10) {
            EXPECT_GE(rig.counter(), 0) << t;
        }
    }
    // Integer division makes this 7: even if each flash ran its full 40 frames with one tick in
    // between, seven would take 287 of the 300 ticks.
    EXPECT_GE(flashes, 300u / 41u) << "a flash lasts 10 to 40 frames";
    EXPECT_GT(drawn, 250u) << "drawn on the ticks a flash runs";
}

// ---- The flash --------------------------------------------------------------------------------

TEST(VoruzizBoltFlash, LaysTheRopeAlongTheSideAndCountsItsDraws) {
    struct Case {
        const char* name;
        std::array<float, 2> camera;
        uint64_t steps;      // generator steps of the flash
        uint64_t particles;  // type-2 spawns
    };
    // 1 for the length, 26 rope points x 2 directions x 3, four branches x
    // (3 + 1 + 3 x 6), and six particles x 3 (two draws and the spawn's).
    const Case cases[] = {{"seen from afar", {0, 0}, 1 + 156 + 88 + 18, 6},
                          {"the camera within 4 of the anchor: no particles", {22, 3}, 1 + 156 + 88, 0}};
    for (const Case& c : cases) {
        VbtRig rig;
        // The camera shares the anchor's height of 2, so the distance is flat: 20 units in the
        // first case, and sqrt(2 * 2 + 3 * 3) = 3.6 in the second, inside the limit of 4.
        rig.v.level.view_position = {vbt_w(c.camera[0]), vbt_w(c.camera[1]), vbt_w(2), vbt_w(1)};
        // The flash is called directly here, without the first update that grows the block. The
        // 128 bytes from add() can't hold 32 rope points of 16 bytes each.
        pvar_extend(rig.v.level.table, kVbtRow, kVoruzizBoltBlockBytes);
        const uint32_t seed = rig.v.level.seed;
        ServicesContext ctx = rig.context();
        voruziz_bolt_hazard_flash(ctx, kVbtRow);
        // Compares the seed itself, so one draw too many or too few fails: 263 steps with
        // particles, 245 without. The seed belongs to the level, and a changed count would shift
        // the draws that come after the flash.
        EXPECT_EQ(rig.v.level.seed, rand_steps(seed, static_cast<int>(c.steps))) << c.name;
        const auto& counts = rig.v.level.game.particle_types.counts;
        EXPECT_EQ(counts.contains(2) ? counts.at(2) : 0u, c.particles) << c.name;
        const int32_t n = i32_of(rig.bolt(), vbt_p::kFlashLength);
        EXPECT_GE(n, 10) << c.name;
        EXPECT_LE(n, 40) << c.name;
        // The flash alone leaves the counter at the full length; the first decrement belongs to
        // the drift.
        EXPECT_EQ(rig.counter(), n) << c.name;
        // The ends lie on the side, the inner points near the line y0(i).
        EXPECT_EQ(rig.vec(vbt_p::kRope), (std::array<float, 4>{0, 5, 0, 1})) << c.name;
        // Rope points are stored relative to the anchor, not in world space, 16 bytes apart. The
        // last one, 31, is 10 * (31 / -31 + 0.5) = -5 along y.
        EXPECT_EQ(rig.vec(vbt_p::kRope + 16 * 31), (std::array<float, 4>{0, -5, 0, 1})) << c.name;
        EXPECT_EQ(rig.vec(vbt_p::kRopeVelocity), (std::array<float, 4>{})) << c.name;
        for (uint64_t i = 1; i < 31; ++i) {
            const std::array<float, 4> p = rig.vec(vbt_p::kRope + 16 * i);
            const double y0 = 10.0 * (double(i) / -31.0 + 0.5);
            // Neighbours are evenly spaced, so weighting three of them by 0.333 gives 0.999 of the
            // middle one. The 0.31 leaves room for the jitter.
            EXPECT_NEAR(p[1], 0.999 * y0, 0.31) << c.name << " " << i;
            EXPECT_LE(std::hypot(p[0], p[2]), 0.3f) << c.name << " " << i;
            // This also shows that smoothing reads the unsmoothed neighbours. Done in place, point
            // 2 would take point 1's 0.999 and end at 0.333 * 2.999 = 0.998667, outside the
            // tolerance.
            EXPECT_NEAR(p[3], 0.999f, 1e-6f) << c.name << " " << i << ": the smoothed w";
            const std::array<float, 4> v = rig.vec(vbt_p::kRopeVelocity + 16 * i);
            // At this speed a point drifts less than 0.7 units in the longest flash of 40 ticks.
            EXPECT_LE(std::hypot(v[0], v[1], v[2]), 1.0f / 60.0f + 1e-6f) << c.name << " " << i;
        }
        // Point 1 is smoothed over points 0 to 2, none of them jittered.
        const auto y0 = [](int i) { return 2.0f * 5.0f * (float(i) / -31.0f + 0.5f); };
        // Compared exactly, so the grouping of the sum and the final multiplication must follow
        // the code's float order; another order could differ in the last bit. The value is about
        // 4.6727.
        EXPECT_EQ(rig.vec(vbt_p::kRope + 16), (std::array<float, 4>{0, 0.333f * ((y0(0) + y0(1)) + y0(2)), 0,
                                                                   0.333f * 3.0f}))
            << c.name;
        for (uint64_t k = 0; k < 4; ++k) {
            // The four ranges are 4 to 9, 10 to 15, 16 to 21 and 22 to 27. They don't overlap, so
            // no two branches share a root, and the highest stays below the 31 at which the
            // drawing drops a branch.
            const uint8_t root = rig.bolt().pvars[vbt_p::kRoots + k];
            EXPECT_GE(root, 6 * k + 4) << c.name << " " << k;
            EXPECT_LE(root, 6 * k + 9) << c.name << " " << k;
            EXPECT_EQ(rig.vec(vbt_p::kBranch + 16 * k), rig.vec(vbt_p::kRope + 16 * root)) << c.name << " " << k;
            for (uint64_t m = 1; m < 4; ++m) {
                // Branch points are grouped by their place along the branch: 64 bytes lead to the
                // next point of the same branch, 16 bytes to the same point of the next branch.
                const std::array<float, 4> a = rig.vec(vbt_p::kBranch + 64 * (m - 1) + 16 * k);
                const std::array<float, 4> b = rig.vec(vbt_p::kBranch + 64 * m + 16 * k);
                const double step = std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
                // Three steps of at most 0.4 keep a branch's tip within 1.2 units of its root.
                EXPECT_LE(step, 0.4 + 1e-5) << c.name << " " << k << " " << m;
                EXPECT_EQ(b[3], a[3]) << c.name << ": w carried";
                // The drift adds all four lanes, so a velocity w of 0 is what keeps the carried w
                // of the point unchanged.
                EXPECT_EQ(rig.vec(vbt_p::kBranchVelocity + 64 * m + 16 * k)[3], 0.0f) << c.name;
            }
        }
    }
}

TEST(VoruzizBoltFlash, ThrowsSixParticlesFromItsRopeAndTwoBranches) {
    VbtRig rig;
    pvar_extend(rig.v.level.table, kVbtRow, kVoruzizBoltBlockBytes);
    const uint32_t seed = rig.v.level.seed;
    ServicesContext ctx = rig.context();
    voruziz_bolt_hazard_flash(ctx, kVbtRow);
    const std::vector<Type02Params>& got = rig.v.level.rig->particles.type02;
    // After the 245 draws of the length, rope and branches, each particle
    // takes a kind draw, a life draw and its spawn's own.
    const auto drawn = [&](uint64_t i, int k) { return rand_steps(seed, static_cast<int>(245 + 3 * i) + k); };
    ASSERT_EQ(got.size(), 6u);
    struct Source {
        uint64_t point, velocity;
        // Half the rope index the particle belongs to: points 0, 8, 16 and 24 give 0, 4, 8 and 12.
        // A branch tip uses its root's index in whole numbers, so root 7 gives 3.
        int32_t first_frames;
        bool rope;
    };
    const uint8_t root0 = rig.bolt().pvars[vbt_p::kRoots], root1 = rig.bolt().pvars[vbt_p::kRoots + 1];
    const Source sources[] = {
        {vbt_p::kRope, vbt_p::kRopeVelocity, 0, true},
        {vbt_p::kRope + 16 * 8, vbt_p::kRopeVelocity + 16 * 8, 4, true},
        {vbt_p::kRope + 16 * 16, vbt_p::kRopeVelocity + 16 * 16, 8, true},
        {vbt_p::kRope + 16 * 24, vbt_p::kRopeVelocity + 16 * 24, 12, true},
        {vbt_p::kBranch + 64 * 3, vbt_p::kBranchVelocity + 64 * 3, root0 / 2, false},
        {vbt_p::kBranch + 64 * 3 + 16, vbt_p::kBranchVelocity + 64 * 3 + 16, root1 / 2, false},
    };
    for (uint64_t i = 0; i < 6; ++i) {
        const Source& src = sources[i];
        const Type02Params& q = got[i];
        const std::array<float, 4> p = rig.vec(src.point), v = rig.vec(src.velocity);
        // This rig's anchor isn't turned, so adding its position (20, 0, 2) is the whole step from
        // rope space to the world.
        EXPECT_EQ(q.position.x.to_host(), p[0] + 20.0f) << i;
        EXPECT_EQ(q.position.y.to_host(), p[1]) << i;
        EXPECT_EQ(q.position.z.to_host(), p[2] + 2.0f) << i;
        // Set to 1 for the particle; the smoothed points in the block carry 0.999.
        EXPECT_EQ(q.position.w.to_host(), 1.0f) << i;
        for (uint64_t k = 0; k < 3; ++k) {
            EXPECT_EQ(q.velocity[k].to_host(), v[k]) << i << " " << k;
            EXPECT_EQ(q.end_velocity[k].to_host(), v[k]) << i << " " << k;
        }
        EXPECT_EQ(q.start_size.to_host(), 2.0f) << i;
        EXPECT_EQ(q.end_size.to_host(), 2.0f) << i;
        EXPECT_EQ(q.start_colour, 0x10806080u) << i;
        EXPECT_EQ(q.end_colour, 0x10806060u) << i;
        EXPECT_EQ(q.time_a, src.first_frames) << i;
        EXPECT_EQ(q.time_b, 15) << i;
        // The life draw gives 20 to 29. For i = 4 it is draw 245 + 12 + 2 = 259.
        EXPECT_EQ(q.time_c, int32_t(rand_field15(drawn(i, 2)) % 10 + 20)) << i;
        if (src.rope) {
            EXPECT_EQ(q.options, rand_bit16(drawn(i, 1)) ? 24 : 53) << i;
        } else {
            // The kind draw is still taken for a branch though it changes nothing here; dropping
            // it would shift the life draws of both branch particles.
            EXPECT_EQ(q.options, 53) << i << ": a branch particle";
        }
    }
}

TEST(VoruzizBoltFlash, WithoutItsAnchorNothingIsLaidDrawnOrDrawn) {
    VbtRig rig;
    // The rig added a single anchor, so index 7 finds none.
    test::put_i32(rig.bolt(), vbt_p::kAnchor, 7);
    const uint32_t seed = rig.v.level.seed;
    // Twenty ticks get past the delay of 5 but stay inside the on-time of 60, which is why the
    // bolt is expected to be on below.
    for (int t = 0; t < 20; ++t) rig.step();
    EXPECT_EQ(rig.v.level.seed, seed) << "no draws";
    EXPECT_EQ(rig.counter(), 0);
    EXPECT_FALSE(rig.drawn);
    EXPECT_FALSE(voruziz_bolt_hazard_fx(rig.v.level.table, rig.v.level.game, kVbtRow));
    EXPECT_EQ(rig.bolt().state, vbt_s::kOn) << "the timers still run";
}

// ---- Drift and colour ------------------------------------------------------------------------

TEST(VoruzizBoltDrift, OnlyTheUpperRopeAndTheBranchesMove) {
    VbtRig rig;
    pvar_extend(rig.v.level.table, kVbtRow, kVoruzizBoltBlockBytes);
    ServicesContext ctx = rig.context();
    voruziz_bolt_hazard_flash(ctx, kVbtRow);
    // A full copy of the moby, since the drift overwrites the points in place and the expected
    // values need the old points and velocities.
    const MobyRecord before = rig.bolt();
    rig.bolt().pvars[vbt_p::kRoots + 3] = 40;  // a root past the rope is taken as its last point
    voruziz_bolt_hazard_drift(ctx, kVbtRow);
    const auto old = [&](uint64_t at) {
        return std::array<float, 4>{f32_of(before, at), f32_of(before, at + 4), f32_of(before, at + 8),
                                    f32_of(before, at + 12)};
    };
    for (uint64_t i = 0; i < 32; ++i) {
        const std::array<float, 4> p = old(vbt_p::kRope + 16 * i), v = old(vbt_p::kRopeVelocity + 16 * i);
        const std::array<float, 4> now = rig.vec(vbt_p::kRope + 16 * i);
        // Points 0 to 22 move and 23 to 31 stand still, even where they have a velocity. The sums
        // are exact because the drift is one float addition per lane.
        for (uint64_t k = 0; k < 4; ++k)
            EXPECT_EQ(now[k], i <= 22 ? p[k] + v[k] : p[k]) << i << " " << k;
    }
    for (uint64_t k = 0; k < 4; ++k) {
        const uint64_t root = k == 3 ? 31 : before.pvars[vbt_p::kRoots + k];
        // Compared with the rope as it is now: a branch's first point is copied after the rope has
        // moved. Copied before, it would trail its root by one tick.
        EXPECT_EQ(rig.vec(vbt_p::kBranch + 16 * k), rig.vec(vbt_p::kRope + 16 * root)) << k;
        for (uint64_t m = 1; m < 4; ++m) {
            const uint64_t at = vbt_p::kBranch + 64 * m + 16 * k;
            const std::array<float, 4> p = old(at), v = old(vbt_p::kBranchVelocity + 64 * m + 16 * k);
            EXPECT_EQ(rig.vec(at), (std::array<float, 4>{p[0] + v[0], p[1] + v[1], p[2] + v[2], p[3] + v[3]}))
                << k << " " << m;
        }
    }
    EXPECT_EQ(rig.counter(), i32_of(before, vbt_p::kFlashLength) - 1);
}

TEST(VoruzizBoltDrift, ColourFadesInAndOutAndIsClearAtZero) {
    struct Case {
        const char* name;
        int16_t counter;  // before the drift
        int32_t length;
        uint32_t colour;
    };
    // Channels R, G, B, A from the low byte up.
    const Case cases[] = {
        {"the flash's first tick: alpha 0", 31, 30, 0x00401040u},
        {"count 16 of 30: G 45, A 119", 17, 30, 0x77402D40u},
        {"count 15: full", 16, 30, 0x80403040u},
        {"count 0: clear", 1, 30, 0u},
        {"no flash: nothing moves, clear", 0, 30, 0u},
        {"a negative count: clear", -3, 30, 0u},
    };
    for (const Case& c : cases) {
        VbtRig rig;
        pvar_extend(rig.v.level.table, kVbtRow, kVoruzizBoltBlockBytes);
        // A negative count is written as its 16-bit pattern, the form in which the block keeps it.
        pvar_write_u16(rig.v.level.table, kVbtRow, vbt_p::kFlash, static_cast<uint16_t>(c.counter));
        pvar_write_u32(rig.v.level.table, kVbtRow, vbt_p::kFlashLength, static_cast<uint32_t>(c.length));
        // Gives rope point 0, at zero in the grown block, a velocity, so that its x tells
        // afterwards whether the drift moved the points.
        test::put_vec(rig.bolt(), vbt_p::kRopeVelocity, {1, 1, 1, 0});
        // A colour that matches none of the expected values, so the clear cases prove that 0 was
        // written and not that the field was left alone.
        pvar_write_u32(rig.v.level.table, kVbtRow, vbt_p::kColour, 0x12345678u);
        ServicesContext ctx = rig.context();
        voruziz_bolt_hazard_drift(ctx, kVbtRow);
        EXPECT_EQ(pvar_read_u32(rig.v.level.table, kVbtRow, vbt_p::kColour), c.colour) << c.name;
        // Movement stops on a counter of exactly 0. With 1 the points still move while the colour
        // goes clear, and with -3 they move as well, so a test for zero or less would change the
        // result.
        EXPECT_EQ(rig.vec(vbt_p::kRope)[0], c.counter == 0 ? 0.0f : 1.0f) << c.name;
    }
}

TEST(VoruzizBoltDrift, ColourRampAgainstAPlainModel) {
    for (const int32_t length : {16, 25, 40}) {
        for (int32_t c = 1; c <= length; ++c) {
            VbtRig rig;
            pvar_extend(rig.v.level.table, kVbtRow, kVoruzizBoltBlockBytes);
            // One more than the count under test, because the drift lowers the counter before it
            // works out the colour.
            pvar_write_u16(rig.v.level.table, kVbtRow, vbt_p::kFlash, static_cast<uint16_t>(c + 1));
            pvar_write_u32(rig.v.level.table, kVbtRow, vbt_p::kFlashLength, static_cast<uint32_t>(length));
            ServicesContext ctx = rig.context();
            voruziz_bolt_hazard_drift(ctx, kVbtRow);
            const uint32_t got = pvar_read_u32(rig.v.level.table, kVbtRow, vbt_p::kColour);
            std::array<double, 4> want{};
            // Above 15 the flash is fading in. With length 25 and count 20, t is 0.5, so green is
            // 32 and alpha 64. The divisor can't be zero here: a count above 15 needs a length of
            // at least 16, which is the shortest one tried.
            if (c > 15) {
                const double t = double(c - 15) / double(length - 15);
                want = {64, 48 - 32 * t, 64, 128 - 128 * t};
            } else {
                // From 15 down everything but blue fades. At count 5, t is 1/3, giving red 21,
                // green 16 and alpha 42.
                const double t = c / 15.0;
                want = {64 * t, 48 * t, 64, 128 * t};
            }
            // The small addend keeps a double that falls just under a whole number from being
            // floored one too low, and the tolerance of 1 allows for the code's own rounding.
            for (uint64_t k = 0; k < 4; ++k)
                EXPECT_NEAR(double((got >> (8 * k)) & 0xFFu), std::floor(want[k] + 1e-4), 1.0)
                    << length << " " << c << " channel " << k;
            EXPECT_EQ((got >> 16) & 0xFFu, 64u) << "blue stays 64";
        }
    }
}

// ---- Gates -----------------------------------------------------------------------------------

TEST(VoruzizBoltGates, WithoutAViewOrOutOfItOrWithAFullQueueNothingHappens) {
    struct Case {
        const char* name;
        bool with_view;
        std::array<float, 3> forward;
        bool fill_queue;
        bool runs;   // the tick's update ran
        bool drawn;  // its hooks were asked for
    };
    const Case cases[] = {
        {"in view", true, {1, 0, 0}, false, true, true},
        {"no view record", false, {1, 0, 0}, false, false, false},
        {"looking away", true, {-1, 0, 0}, false, false, false},
        {"a full call queue", true, {1, 0, 0}, true, true, false},
    };
    for (const Case& c : cases) {
        VbtRig rig;
        // One tick to start and five of delay, so the gates are tried on a bolt that is already
        // on.
        for (int t = 0; t < 6; ++t) rig.step();
        ASSERT_EQ(rig.bolt().state, vbt_s::kOn) << c.name;
        rig.with_view = c.with_view;
        rig.view = view_frustum_record({0, 0, 2}, c.forward, {0, 1, 0}, {0, 0, 1}, 1.0f, 0.75f);
        const MobyRecord before = rig.bolt();
        const uint32_t seed = rig.v.level.seed;
        rig.v.level.game.deferred.calls.clear();
        // 64 entries are a full queue. The update still runs its timers and flash, but can't add
        // its hooks.
        if (c.fill_queue) rig.v.level.game.deferred.calls.assign(64, DeferredCall{});
        ServicesContext ctx = rig.context();
        voruziz_bolt_hazard_update(ctx, kVbtRow);
        // Timers and counter live in this block, so equal bytes mean that they stood still too: a
        // bolt out of view resumes where it stopped.
        EXPECT_EQ(rig.bolt().pvars != before.pvars, c.runs) << c.name;
        if (!c.runs) {
            EXPECT_EQ(rig.v.level.seed, seed) << c.name;
        }
        // A drawn tick queues exactly two calls, the frame hook and the batch.
        EXPECT_EQ(rig.v.level.game.deferred.calls.size(), c.drawn ? 2u : c.fill_queue ? 64u : 0u) << c.name;
    }
}

TEST(VoruzizBoltGates, TheFirstTickRunsWithoutAView) {
    VbtRig rig;
    rig.with_view = false;
    rig.step();
    EXPECT_EQ(rig.bolt().state, vbt_s::kOff);
    EXPECT_EQ(rig.bolt().pvars.size(), kVoruzizBoltBlockBytes);
    EXPECT_GT(rig.counter(), 0) << "the first flash";
    // The timer still holds the full delay after this second step, so the view gate comes before
    // the countdown.
    rig.step();
    EXPECT_EQ(rig.u16(vbt_p::kTimer), 5) << "then nothing without a view";
}

// ---- Hit -------------------------------------------------------------------------------------

TEST(VoruzizBoltHit, TheEndsAreFoundByRaysWhileTheHeroIsNear) {
    struct Case {
        const char* name;
        std::array<float, 2> hero;
        float half;
        bool wall;  // across +side at y 3
        std::array<float, 4> plus;
        // 1 while the end is still to be found and 0 once a ray has met something. A miss stores
        // the full side and leaves it at 1.
        uint16_t seek_plus;
    };
    const Case cases[] = {
        {"hero far: no rays", {20, 40}, 0.5f, false, {0, 0, 0, 0}, 1},
        {"harmless: no rays", {20, 3}, 0.0f, false, {0, 0, 0, 0}, 1},
        {"nothing met: the full side, still sought", {20, 3}, 0.5f, false, {20, 5, 2, 1}, 1},
        {"a wall at 3: 0.98 of the way, found", {20, 3}, 0.5f, true, {20, 0.98f * 3.0f, 2, 1}, 0},
        {"the hero 10 away in x and y is near", {26, 8}, 0.5f, false, {20, 5, 2, 1}, 1},
    };
    for (const Case& c : cases) {
        VbtRig rig;
        test::put_f32(rig.bolt(), vbt_p::kHalfWidth, c.half);
        if (c.wall) {
            test::LevelBuilder b;
            // The same wall twice with its corners in opposite order, so it is there whichever way
            // a face has to point to be met.
            b.quad({5, 0, 0}, {19, 3, 4}, {21, 3, 4}, {21, 3, 0}, {19, 3, 0});
            b.quad({5, 0, 0}, {19, 3, 0}, {21, 3, 0}, {21, 3, 4}, {19, 3, 4});
            rig.v.level.world->level = b.build();
        }
        // The hero is at the bolt's height. (26, 8) is 6 and 8 units off, sqrt(36 + 64) = 10, and
        // still counts as near; 40 doesn't.
        rig.v.put_hero(c.hero[0], c.hero[1], 2.0f);
        rig.step();
        const std::array<float, 4> plus = rig.vec(vbt_p::kEndPlus);
        for (uint64_t k = 0; k < 4; ++k) EXPECT_NEAR(plus[k], c.plus[k], 1e-3f) << c.name << " " << k;
        EXPECT_EQ(rig.u16(vbt_p::kSeekPlus), c.seek_plus) << c.name;
        // The block starts as zeros, so a w of 0 means that no end was written. Ends are world
        // positions, unlike the rope's points, and the wall on the plus side must leave the minus
        // end at its full 5 units.
        if (c.plus[3] != 0.0f) {
            const std::array<float, 4> minus = rig.vec(vbt_p::kEndMinus);
            EXPECT_EQ(minus, (std::array<float, 4>{20, -5, 2, 1})) << c.name;
        }
    }
}

// A solid moby (a sphere of radius 0.3) beside a bolt inside the world box
// (at (20, 20, 4)): the four sweeps at the half-width meet it, the centre
// line does not.
TEST(VoruzizBoltHit, TheSweepsFenceTheBoltAtItsHalfWidth) {
    struct Case {
        const char* name;
        std::array<float, 3> target;
        float half;
        float hero_x;  // the hero at (hero_x, 3)
        bool hit;
        float push_x;
        bool shield = false;  // a small wall across the first axis's sweep at y 22, clear of the centre line
        bool diagonal = false;  // the anchor's first axis (0.6, 0.8, 0), its side (-4, 3, 0)
    };
    const Case cases[] = {
        {"beside it along the first axis", {20.5f, 21, 4}, 0.5f, 21.0f, true, 1.0f},
        {"below it along the third axis", {20, 19, 3.5f}, 0.5f, 21.0f, true, 1.0f},
        {"the hero behind the heading: pushed back", {19.5f, 21, 4}, 0.5f, 19.0f, true, -1.0f},
        {"on the centre line: between the sweeps", {20, 21, 4}, 0.5f, 21.0f, false, 0.0f},
        {"harmless", {20.5f, 21, 4}, 0.0f, 21.0f, false, 0.0f},
        {"a wall across the sweep before it shields it", {20.5f, 21, 4}, 0.5f, 21.0f, false, 0.0f, true},
        {"a turned anchor: beside it along its first axis", {20.3f - 0.8f, 20.4f + 0.6f, 4}, 0.5f, 21.0f, true,
         1.0f, false, true},
    };
    constexpr uint64_t kTarget = 2;
    constexpr uint16_t kTargetClass = 500;
    for (const Case& c : cases) {
        VbtRig rig;
        // With its side of 5 the bolt now runs from y 15 to 25; where the constructor put it, at y
        // 0, it would reach down to -5.
        rig.add(kVbtRow, 20.0f, 0.0f, 40, 20.0f, 4.0f);
        // The target stands at the centre plus 0.5 of the first axis, (0.3, 0.4), plus 0.2 of the
        // side, (-0.8, 0.6), so only a sweep offset along the turned axis meets it.
        if (c.diagonal)
            test::put_i32(rig.bolt(), vbt_p::kAnchor,
                          rig.v.add_anchor({{{0.6f, 0.8f, 0}, {-4, 3, 0}, {0, 0, 1}}}, {20, 20, 4}, {0, 0, 0}));
        rig.view = view_frustum_record({0, 20, 4}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f, 0.75f);
        auto map = std::make_shared<ClassCollisionMap>();
        test::ClassCollisionSpec spec;
        spec.primitives = {test::fixed_sphere({0, 0, 0}, 0.3f * 1024.0f)};
        (*map)[kTargetClass] = test::read_class_collision(spec);
        rig.v.level.game.class_collisions = map;
        MobyRecord& t = rig.v.moby(kTarget);
        t.class_id = kTargetClass;
        t.state = 1;
        t.flags = 0x4000;
        // 255 stands for no damage message, and a hit is recognised below by any other value.
        t.damage_slot = 255;
        t.scale = vbt_w(1.0f);
        t.kept_in_grid = 1;
        t.position = {vbt_w(c.target[0]), vbt_w(c.target[1]), vbt_w(c.target[2]), vbt_w(1)};
        // Bounds and the collision sphere are in 1024ths of a unit, while position and matrix are
        // in whole units. Mixing the two would put the target far from the bolt.
        t.bounds = {vbt_w(c.target[0] * 1024.0f), vbt_w(c.target[1] * 1024.0f), vbt_w(c.target[2] * 1024.0f),
                    vbt_w(1024.0f)};
        t.matrix = {ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, {}};
        // Elements 12 to 14 of the matrix hold the translation, which has to agree with position.
        for (uint64_t k = 0; k < 3; ++k) t.matrix[12 + k] = vbt_w(c.target[k]);
        // Done once the target's position and bounds are final, so that the grid is built with
        // them.
        rig.v.level.build_grid();
        // The wall spans x 20.25 to 20.75 and so crosses the sweep at 20.5 but not the centre line
        // at 20. At y 22 it can shield a target at y 21 only if the sweep comes from the plus end,
        // at y 25.
        if (c.shield) {
            test::LevelBuilder b;
            b.quad({5, 5, 1}, {20.25, 22, 5}, {20.75, 22, 5}, {20.75, 22, 3}, {20.25, 22, 3});
            b.quad({5, 5, 1}, {20.25, 22, 3}, {20.75, 22, 3}, {20.75, 22, 5}, {20.25, 22, 5});
            rig.v.level.world->level = b.build();
        }
        test::put_f32(rig.bolt(), vbt_p::kHalfWidth, c.half);
        rig.v.put_hero(c.hero_x, 23.0f, 4.0f);
        rig.step();
        ASSERT_EQ(rig.v.moby(kTarget).damage_slot != 255, c.hit) << c.name;
        if (!c.hit) continue;
        const DamageRecord& d = rig.v.level.game.damage_table.records.at(rig.v.moby(kTarget).damage_slot);
        EXPECT_EQ(d.source_kind, 1u) << c.name;
        EXPECT_EQ(d.source, kVbtRow) << c.name;
        EXPECT_EQ(d.target, kTarget) << c.name;
        // The push lies along x, its sign set by the hero's side: 21 gives 1 and 19 gives -1. The
        // turned anchor gives the same (1, 0), not its own axis (0.6, 0.8).
        EXPECT_EQ(d.direction.x.to_host(), c.push_x) << c.name;
        EXPECT_EQ(d.direction.y.to_host(), 0.0f) << c.name;
        EXPECT_EQ(d.direction.z.to_host(), 1.0f) << c.name;
        EXPECT_EQ(d.direction.w.bits, 0x45AFDF66u) << c.name;
        EXPECT_EQ(d.hit_kind, 0x00010001) << c.name;
        EXPECT_EQ(d.strength.to_host(), 1.0f) << c.name;
        EXPECT_EQ(d.direction_present, 1u) << c.name;
        EXPECT_EQ(d.hit_value, int16_t(kVoruzizBoltClass)) << c.name;
        EXPECT_EQ(d.byte_a, 0x03) << c.name;
        EXPECT_EQ(d.byte_b, 0x01) << c.name;
    }
}

// ---- Ribbons ---------------------------------------------------------------------------------

using VbtD3 = std::array<double, 3>;
// Operand order matters: swapping a and b flips the side vector and would exchange the two corners
// at each end of a quad.
VbtD3 vbt_cross(const VbtD3& a, const VbtD3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

TEST(VoruzizBoltRibbons, QuadsFaceTheEyeAndCloseAfterTheWidenedSegments) {
    const std::vector<BoltPoint> points{{0, 0, 0}, {0, 1, 0.2f}, {0.1f, 2, 0}, {0, 3, -0.1f}, {0, 4, 0}, {0.2f, 5, 0}};
    const BoltPoint eye{10, 2, 3};
    struct Case {
        const char* name;
        uint64_t widened;
        bool pointed;
    };
    for (const Case& c : {Case{"pointed, three widened", 3, true}, Case{"blunt, two widened", 2, false},
                          Case{"more widened than there are points ahead", 9, false}}) {
        const std::vector<BoltRibbonQuad> quads = bolt_ribbon_quads(points, eye, c.widened, c.pointed);
        ASSERT_EQ(quads.size(), points.size() - 1) << c.name;
        // The model: o(i) = 0.1 unit((P(i) - P(i+2)) x (P(i+1) - eye)) for i < widened with a point two ahead.
        std::vector<VbtD3> o(points.size() - 1);
        for (uint64_t i = 0; i + 1 < points.size(); ++i) {
            // Sides past the widened count, or with no point two ahead, stay zero. With six points
            // o[4] is zero in each case, so the last quad closes to a point even when nine are
            // widened.
            if (i >= c.widened || i + 2 >= points.size()) continue;
            const VbtD3 a{double(points[i][0]) - points[i + 2][0], double(points[i][1]) - points[i + 2][1],
                          double(points[i][2]) - points[i + 2][2]};
            const VbtD3 b{double(points[i + 1][0]) - eye[0], double(points[i + 1][1]) - eye[1],
                          double(points[i + 1][2]) - eye[2]};
            const VbtD3 x = vbt_cross(a, b);
            const double l = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
            o[i] = {0.1 * x[0] / l, 0.1 * x[1] / l, 0.1 * x[2] / l};
        }
        for (uint64_t i = 0; i < quads.size(); ++i) {
            // A quad starts with the side its predecessor ended with, so neighbours share an edge
            // without a gap. The first has no predecessor: it starts at a point or, when blunt,
            // with its own end's side.
            const VbtD3 s = i == 0 ? (c.pointed ? VbtD3{} : o[0]) : o[i - 1];
            const auto& q = quads[i].corners;
            for (uint64_t k = 0; k < 3; ++k) {
                EXPECT_NEAR(q[0][k], points[i][k] - s[k], 1e-6) << c.name << " " << i;
                EXPECT_NEAR(q[1][k], points[i][k] + s[k], 1e-6) << c.name << " " << i;
                EXPECT_NEAR(q[2][k], points[i + 1][k] - o[i][k], 1e-6) << c.name << " " << i;
                EXPECT_NEAR(q[3][k], points[i + 1][k] + o[i][k], 1e-6) << c.name << " " << i;
            }
            // The texture repeats after four quads. The fourth runs from 0.75 to 1.0, its end not
            // wrapped to 0, and the fifth starts at 0 again.
            const float u = float(i % 4) * 0.25f;
            EXPECT_EQ(q[0][3], u);
            EXPECT_EQ(q[1][3], u);
            EXPECT_EQ(q[2][3], u + 0.25f);
            EXPECT_EQ(q[0][4], 0.0f);
            EXPECT_EQ(q[1][4], 1.0f);
            EXPECT_EQ(q[2][4], 0.0f);
            EXPECT_EQ(q[3][4], 1.0f);
        }
    }
}

TEST(VoruzizBoltRibbons, ASideOfNoLengthIsALineNotANumberLost) {
    // The eye on the line of the points: every side direction has no length.
    const std::vector<BoltPoint> points{{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}};
    // Both factors of the cross product lie along y, so it is zero, and dividing by its length
    // would give 0 / 0.
    for (const BoltRibbonQuad& q : bolt_ribbon_quads(points, {0, 10, 0}, 2, false))
        for (const auto& corner : q.corners)
            for (const float x : corner) EXPECT_TRUE(std::isfinite(x));
    EXPECT_TRUE(bolt_ribbon_quads({{0, 0, 0}}, {0, 10, 0}, 2, false).empty());
}

TEST(VoruzizBoltRibbons, TheDrawnListTurnsWithTheAnchorAndSkipsBadBranches) {
    struct Case {
        const char* name;
        uint8_t root3;
        size_t prims;
    };
    // 32 rope points make 31 quads and a branch of 4 points makes 3, so 43 in all. A root of 31
    // drops one branch and leaves 40, although the drift accepts 31 as the rope's last point.
    for (const Case& c : {Case{"all four branches", 27, 31 + 4 * 3}, Case{"root 30 still drawn", 30, 43},
                          Case{"a root above 30 is not drawn", 31, 31 + 3 * 3}}) {
        const float turn = 1.5707964f;
        VbtRig rig(turn);
        rig.step();
        // Written after the step, because the flash laid on the first tick sets the roots itself.
        rig.bolt().pvars[vbt_p::kRoots + 3] = c.root3;
        pvar_write_u32(rig.v.level.table, kVbtRow, vbt_p::kColour, 0x40302010u);
        const std::optional<FxPrimBatch> list = voruziz_bolt_hazard_fx(rig.v.level.table, rig.v.level.game, kVbtRow);
        ASSERT_TRUE(list) << c.name;
        EXPECT_EQ(list->texture, kVoruzizBoltTexture);
        EXPECT_EQ(list->flag_a, 1);
        EXPECT_EQ(list->flag_b, 0);
        ASSERT_EQ(list->prims.size(), c.prims) << c.name;
        for (const FxPrim& p : list->prims)
            EXPECT_EQ(p.colours, (std::array<uint32_t, 4>{0x40302010u, 0x40302010u, 0x40302010u, 0x40302010u}));
        // Turned a quarter about z, the rope's local +y runs along world -x.
        const std::array<float, 4> top = rig.vec(vbt_p::kRope);
        // The rope starts pointed, so the first corner is rope point 0 itself with no side added.
        // Its local (0, 5, 0) lands at (15, 0, 2).
        EXPECT_NEAR(list->prims[0].corners[0][0], 20.0f - top[1], 1e-4f) << c.name;
        EXPECT_NEAR(list->prims[0].corners[0][1], 0.0f + top[0], 1e-4f) << c.name;
        EXPECT_NEAR(list->prims[0].corners[0][2], 2.0f + top[2], 1e-4f) << c.name;
    }
    VbtRig rig;
    rig.step();
    rig.bolt().pvars.resize(kVoruzizBoltBlockBytes - 1);
    EXPECT_FALSE(voruziz_bolt_hazard_fx(rig.v.level.table, rig.v.level.game, kVbtRow)) << "a short block";
}

TEST(VoruzizBoltRibbons, TheFrameHookStoresAFiniteViewpoint) {
    VbtRig rig;
    rig.step();
    // Infinity and a negative NaN, which become the largest finite float with their sign kept. The
    // w of 0 is replaced by 1.
    rig.v.level.view_position = {Ps2Float::from_bits(0x7F800000u), vbt_w(-3), Ps2Float::from_bits(0xFFC00000u),
                                 vbt_w(0)};
    ServicesContext ctx = rig.context();
    voruziz_bolt_hazard_frame_hook(ctx, kVbtRow);
    const std::array<float, 4> eye = rig.vec(vbt_p::kViewPoint);
    EXPECT_EQ(eye, (std::array<float, 4>{3.4028235e38f, -3.0f, -3.4028235e38f, 1.0f}));
    // 100 bytes is too short for a bolt's block, and the hook must neither write to it nor grow
    // it.
    rig.bolt().pvars.resize(100);
    voruziz_bolt_hazard_frame_hook(ctx, kVbtRow);
    EXPECT_EQ(rig.bolt().pvars.size(), 100u) << "a short block is left alone";
}

TEST(VoruzizBoltRecord, TheRegistryRowRunsTheBoltAndItsRecordKeysTheHooks) {
    EXPECT_EQ(test::only_row_routine("U512 1224"), &voruziz_bolt_hazard_update);
    const std::optional<uint16_t> record = unit_record_at(14, kVoruzizBoltHookAddress);
    ASSERT_TRUE(record);
    VbtRig rig;
    rig.step();
    ServicesContext ctx = rig.context();
    rig.v.level.view_position = {vbt_w(1), vbt_w(2), vbt_w(3), vbt_w(0)};
    // The context was made before the level's view position changed, so the new one is set in it
    // as well.
    ctx.view_position = rig.v.level.view_position;
    unit_frame_hooks_with(default_unit_hooks(), ctx, *record, kVbtRow);
    EXPECT_EQ(rig.vec(vbt_p::kViewPoint), (std::array<float, 4>{1, 2, 3, 1}));
    const FxBatch drawn = unit_fx_hooks_b2(rig.v.level.table, rig.v.level.game, *record, kVbtRow);
    ASSERT_TRUE(drawn);
    // Compares the whole batch, so the record has to lead to this bolt's own drawing and not just
    // to some batch.
    EXPECT_EQ(*drawn, *voruziz_bolt_hazard_fx(rig.v.level.table, rig.v.level.game, kVbtRow));
}

// ---- Headless --------------------------------------------------------------------------------

// Two bolts, off-times 40 and 0, inside the world box; a solid moby beside
// the first; a hero walking past both.
constexpr uint64_t kVbtRunTarget = 2, kVbtRunSecond = 3;
constexpr uint16_t kVbtRunTargetClass = 500;

struct VbtRun {
    VbtRig rig{0.0f, 40, 1, 20.0f};
    // Batches drawn in the latest tick, for both bolts; the digest and the drawn count read them
    // before the next tick clears them.
    std::vector<FxPrimBatch> lists;
    VbtRun() {
        rig.add(1, 20.0f, 0.0f, 40, 20.0f, 4.0f);
        rig.add(kVbtRunSecond, 30.0f, 0.5f, 0, 20.0f, 4.0f);
        rig.view = view_frustum_record({0, 20, 4}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f, 0.75f);
        rig.v.level.view_position = {vbt_w(0), vbt_w(20), vbt_w(4), vbt_w(1)};
        auto map = std::make_shared<ClassCollisionMap>();
        test::ClassCollisionSpec spec;
        spec.primitives = {test::fixed_sphere({0, 0, 0}, 0.3f * 1024.0f)};
        (*map)[kVbtRunTargetClass] = test::read_class_collision(spec);
        rig.v.level.game.class_collisions = map;
        MobyRecord& t = rig.v.moby(kVbtRunTarget);
        t.class_id = kVbtRunTargetClass;
        t.state = 1;
        t.flags = 0x4000;
        t.damage_slot = 255;
        t.scale = vbt_w(1.0f);
        t.kept_in_grid = 1;
        // On the first bolt's sweep at x 20.5, half a width from its centre line and between its
        // ends at y 15 and 25.
        t.position = {vbt_w(20.5f), vbt_w(22), vbt_w(4), vbt_w(1)};
        t.bounds = {vbt_w(20.5f * 1024.0f), vbt_w(22.0f * 1024.0f), vbt_w(4.0f * 1024.0f), vbt_w(1024.0f)};
        t.matrix = {ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, {}};
        rig.v.level.build_grid();
    }
    void tick(uint64_t t) {
        // The hero walks from x 10 to about 40, passing the first bolt at tick 200 and the second
        // at tick 400.
        rig.v.put_hero(10.0f + 0.05f * float(t), 21.0f, 4.0f);
        rig.v.level.game.deferred.calls.clear();
        ServicesContext ctx = rig.context();
        // Both bolts are updated before the queue is run. Using VbtRig::step for each would clear
        // the queue in between and keep the batch of the second alone.
        for (const uint64_t r : {uint64_t{1}, kVbtRunSecond}) voruziz_bolt_hazard_update(ctx, r);
        lists.clear();
        for (const DeferredCall& c : rig.v.level.game.deferred.calls) {
            if (c.kind == deferred_kind::kFrameHook) voruziz_bolt_hazard_frame_hook(ctx, c.argument);
            if (c.kind != deferred_kind::kBatches) continue;
            if (auto l = voruziz_bolt_hazard_fx(rig.v.level.table, rig.v.level.game, c.argument))
                lists.push_back(std::move(*l));
        }
    }
};

constexpr uint64_t kVbtRunTicks = 600;

void vbt_digest(Digest& d, const std::unique_ptr<VbtRun>& r) {
    test::digest_fields(d, r->rig.v.level);
    // The queue's size pins which bolts passed their gates, even on a tick whose other fields
    // happen to match.
    d.add(r->rig.v.level.game.deferred.calls.size());
    for (const DamageRecord& h : r->rig.v.level.game.damage_table.records)
        d.add(h.source_kind, h.source, h.hit_point, h.direction, h.target, h.hit_kind, h.strength, h.hit_value);
    // The ribbons are part of the digest, so a change in drawing alone, with the simulation
    // untouched, also breaks the pinned values.
    for (const FxPrimBatch& b : r->lists) {
        d.add(b.texture, b.prims.size());
        for (const FxPrim& p : b.prims) d.add(p.uv, p.corners, p.colours);
    }
}

const test::GoldenDigests kVbtGoldens[] = {
    {"VoruzizBolt", kVbtRunTicks, 0x48ebb7983d16c672,
     {0x99f2c3c4b3dab987, 0xa9d99cd501735275, 0x205c251d69548b28, 0x4fb01e3bad4102f6, 0xabd4f502a2a06693,
      0x4a0e743ca3f2d0b2, 0x915af300166d02f9, 0xe725937061ccd462, 0xdca728b1d26119f7, 0x65c3301193ea2b65,
      0xe3bcbe031544e2df}},
};

TEST(VoruzizBoltHeadless, TwoBoltsRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VbtRun>(); };
    const auto tick = [](std::unique_ptr<VbtRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vbt_digest, kVbtRunTicks);
    // A second run from a fresh build must match the first, which catches state that leaks from
    // one run into the next.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vbt_digest, kVbtRunTicks)));
    EXPECT_TRUE(test::matches_golden(kVbtGoldens, "VoruzizBolt", digests));
    // Guards against a pinned run in which nothing moves: such a run would repeat perfectly as
    // well.
    EXPECT_GT(test::distinct_digests(digests), 500u);
    VbtRun run;
    uint64_t hits = 0, drawn = 0;
    for (uint64_t t = 0; t < kVbtRunTicks; ++t) {
        // The slot keeps its value after a hit, so without this reset the ticks after the first
        // hit would all be counted. The pinned run above leaves the slot alone.
        run.rig.v.moby(kVbtRunTarget).damage_slot = 255;
        run.tick(t);
        hits += run.rig.v.moby(kVbtRunTarget).damage_slot != 255;
        drawn += run.lists.size();
    }
    EXPECT_GT(hits, 100u) << "the solid moby is hurt while the hero is near and the bolt on";
    EXPECT_LT(hits, 400u) << "and not while the hero is away";
    // One bolt gives at most one batch a tick, 600 in the run, so more than that needs both.
    EXPECT_GT(drawn, 600u) << "both bolts drawn on most ticks";
}

}  // namespace
}  // namespace qz::game
