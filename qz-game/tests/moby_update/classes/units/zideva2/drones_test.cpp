// The level-18 boss's drones: the set-up's ground probe and hidden wait,
// the guards, the circling step against a plain model, the new targets
// (near the target, countdown out) and the push away from the owner, the
// dive and its landing, the landed wait and the blast on the owner's
// behalf, the once-a-frame effect requests, the glow and trail hooks
// against plain models, the draws of each step, and a headless run of six
// drones launched, circling, diving and blowing up.
#include "qz-game/src/moby_update/classes/units/zideva2/drones.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

namespace vdrp = vuduza_drone_pvar;

// Row of the first drone. The tests reach the other drones as kDroneRow + i, and the group lists
// written out further down (4, 5, 6, 7 and 8) rely on this row being 4.
constexpr uint64_t kDroneRow = test::kZideva2FirstDrone;
// Each number has two uses: it is the index into unit_registry() and unit_routines(), and the
// value a deferred call carries so that the effect dispatchers find the right hook.
constexpr uint16_t kDroneGlowRecord = 126, kDroneTrailRecord = 127;
// Expected angles that pass pi are brought back by taking this off twice. A roll of 3.1 plus
// 0.10471976 gives 3.20471976, which becomes about -3.0784655.
constexpr float kDronePi = 3.1415927f;

Ps2Float drone_word(float v) { return Ps2Float::from_host(v); }
// The w of 1 is only a default. Several tests pass 3, 5, 7 or 9 instead, to see whether a step
// carries w along, leaves it alone or writes its own.
Ps2Vec drone_point(float x, float y, float z, float w = 1.0f) {
    return {drone_word(x), drone_word(y), drone_word(z), drone_word(w)};
}

// One arena with its drones ready and short accessors into a drone's pvar block. The tests build a
// new rig for each case, since a tick changes the seed, the record and the level's globals. The
// accessors take a byte offset and default to the first drone.
struct VuduzaDroneRig {
    test::Zideva2Arena arena;
    VuduzaDroneRig() {
        arena.drones_ready();
        // The view starts far from the drones, which the tests fly around (100, 100). Tests in
        // which the distance to the view matters move it again.
        arena.hero_at(60, 60, 20);
    }
    MobyArray& t() { return arena.level.table; }
    GameState& game() { return arena.level.game; }
    MobyRecord& m(uint64_t row = kDroneRow) { return arena.m(row); }
    // Goes through the raw word and to_host(), so a test can compare the stored float exactly with
    // EXPECT_EQ.
    float f32(uint64_t at, uint64_t row = kDroneRow) { return pvar_read_word(t(), row, at).to_host(); }
    void set_f(uint64_t at, float v, uint64_t row = kDroneRow) { pvar_write_f32(t(), row, at, drone_word(v)); }
    // The block stores an unsigned word. The cast lets a countdown written as -5 read back as -5.
    int32_t i32(uint64_t at, uint64_t row = kDroneRow) {
        return static_cast<int32_t>(pvar_read_u32(t(), row, at));
    }
    // Signed, because the trail's count and index can be negative in a bad block.
    int16_t i16(uint64_t at, uint64_t row = kDroneRow) { return static_cast<int16_t>(pvar_read_u16(t(), row, at)); }
    std::array<float, 4> vec(uint64_t at, uint64_t row = kDroneRow) {
        const Ps2Vec v = pvar_read_vec4(t(), row, at);
        return {v.x.to_host(), v.y.to_host(), v.z.to_host(), v.w.to_host()};
    }
    void set_vec(uint64_t at, const Ps2Vec& v, uint64_t row = kDroneRow) { pvar_write_vec4(t(), row, at, v); }
    // A drone circling at the point toward the target, its rates set, far
    // from its owner, its countdown at 100.
    void circling(const Ps2Vec& at, const Ps2Vec& target, uint64_t row = kDroneRow) {
        // Puts the drone straight into state 2 without running the set-up, so the rates are
        // written by hand with the values the set-up test expects. Heading, heading offset, turn
        // speed and climb speed are left alone, so a first tick after this starts from rest. Home
        // lies under the drone at height 20.
        MobyRecord& d = m(row);
        d.state = 2;
        d.position = at;
        set_vec(vdrp::kTarget, target, row);
        set_vec(vdrp::kHome, drone_point(at.x.to_host(), at.y.to_host(), 20.0f), row);
        set_f(vdrp::kTurnAccel, 0.00087266474f, row);
        set_f(vdrp::kTurnTop, 0.20943953f, row);
        set_f(vdrp::kClimbAccel, 0.0027777778f, row);
        set_f(vdrp::kClimbTop, 0.16666667f, row);
        pvar_write_u32(t(), row, vdrp::kCountdown, 100);
        // The owner word holds the row plus one, so that 0 can mean no owner.
        pvar_write_u32(t(), row, vdrp::kOwner, test::kZideva2BossRow + 1);
    }
    // Does not advance arena.frame. A test that wants a new frame for each tick steps it itself.
    void tick(uint64_t row = kDroneRow) {
        ServicesContext ctx = arena.context();
        vuduza_drones_update(ctx, row);
    }
    // The seed whose next step rolls a dive (or, with `dive` false, one
    // that does not).
    static uint32_t dive_seed(bool dive) {
        // Tries seeds from 1 upward until the first draw after one gives the wanted roll: a dive
        // when the drawn field is a multiple of 1000. It settles only that first draw, so it fixes
        // the dive roll only in a tick that draws nothing before it. Without it a circling test
        // could slip into state 3 by chance.
        for (uint32_t s = 1;; ++s)
            if ((rand_field15(rand_step(s)) % 1000 == 0) == dive) return s;
    }
};

// ---- Set-up and guards ----------------------------------------------------------------------

TEST(VuduzaDrones, SetUpFindsHomeOnTheGroundAndWaitsHidden) {
    // The probe starts 5.5 above the drone: a floor higher than that is missed.
    const struct {
        // In the rows below, a drone at z 19 probes from 24.5 and finds the floor at 24. At 18.45
        // it probes from 23.95, misses that floor and falls back to a home height of 0.
        const char* what;
        std::optional<double> floor;
        float z;
        float scale;
        // The countdown scales with the frame time factor: 180 at 1.0 and 180 * 0.5 = 90 at 0.5.
        float home, countdown;
    } cases[] = {
        {"no ground", std::nullopt, 25.0f, 1.0f, 0.0f, 180.0f},
        {"ground below", 20.0, 25.0f, 1.0f, 20.0f, 180.0f},
        {"ground just under the probe's start", 24.0, 19.0f, 1.0f, 24.0f, 180.0f},
        {"ground above the probe's start", 24.0, 18.0f, 1.0f, 0.0f, 180.0f},
        {"ground 0.05 above the probe's start", 24.0, 18.45f, 1.0f, 0.0f, 180.0f},
        {"ground just above the probe's end", 0.015625, 2.0f, 1.0f, 0.015625f, 180.0f},
        {"half the frame rate", 20.0, 25.0f, 0.5f, 20.0f, 90.0f},
    };
    for (const auto& c : cases) {
        VuduzaDroneRig r;
        if (c.floor) r.arena.ground_at(*c.floor);
        r.game().frame_time_factor = drone_word(c.scale);
        // The odd w of 3 must turn up again in both home and the first target.
        r.m().position = drone_point(101, 99, c.z, 3);
        // Both marks are raised first, so that the zeros expected after the tick show the set-up
        // clearing them.
        r.m().always_active = 1;
        r.m().kept_in_grid = 1;
        // The seed before the tick lets the test replay the same draws below.
        const uint32_t before = r.arena.level.seed;
        r.tick();
        EXPECT_EQ(r.m().state, 1) << c.what;
        EXPECT_EQ(r.m().flags & 1, 1) << c.what;
        EXPECT_EQ(r.m().always_active, 0) << c.what;
        EXPECT_EQ(r.m().kept_in_grid, 0) << c.what;
        EXPECT_EQ(r.m().spawn_mark, 255) << c.what;
        // The hit height as the probe finds it (within its rounding).
        const std::array<float, 4> home = r.vec(vdrp::kHome);
        EXPECT_EQ(home[0], 101.0f) << c.what;
        EXPECT_EQ(home[1], 99.0f) << c.what;
        EXPECT_NEAR(home[2], c.home, 1e-5f) << c.what;
        EXPECT_EQ(home[3], 3.0f) << c.what;
        EXPECT_EQ(r.i32(vdrp::kCountdown), c.countdown) << c.what;
        // These four rates, the roll below as well, are the same in the half-rate case: only the
        // countdown follows the frame time factor.
        EXPECT_EQ(r.f32(vdrp::kTurnAccel), 0.00087266474f);
        EXPECT_EQ(r.f32(vdrp::kTurnTop), 0.20943953f);
        EXPECT_EQ(r.f32(vdrp::kClimbAccel), 0.0027777778f);
        EXPECT_EQ(r.f32(vdrp::kClimbTop), 0.16666667f);
        // The glow phase, then radius, angle and height of the first target.
        uint32_t seed = before;
        // Each ps2_rand call advances the local seed, so the calls must stand in the order the
        // set-up draws: phase, radius, angle, height. Swapping two of them would compare values
        // taken from different draws.
        EXPECT_EQ(r.f32(vdrp::kGlowPhase), ps2_rand_angle(seed).to_host()) << c.what;
        const float radius = ps2_rand_float(seed, drone_word(5), drone_word(15)).to_host();
        const float angle = ps2_rand_angle(seed).to_host();
        const float height = ps2_rand_float(seed, drone_word(4), drone_word(16)).to_host();
        // Ending on the same seed shows that the set-up drew four times and no more.
        EXPECT_EQ(seed, r.arena.level.seed) << c.what << ": four draws";
        // The expected height starts from the home the probe found, not from the table, so the
        // probe's rounding cancels and the comparison can be exact. For the same reason the sine
        // and cosine come from host math rather than std.
        EXPECT_EQ(r.vec(vdrp::kTarget), (std::array<float, 4>{101.0f + host::cos_f32(angle) * radius,
                                                              99.0f + host::sin_f32(angle) * radius,
                                                              home[2] + height, 3}))
            << c.what;
        // The roll is 6 degrees a tick, and the set-up tick already makes it.
        EXPECT_EQ(r.m().rotation.x.to_host(), 0.10471976f) << "rolled";
    }
    // Idle: nothing but the roll.
    VuduzaDroneRig idle;
    // The whole block is compared, so a write that changed a countdown, a target or a phase while
    // the drone waits would fail here. The rotation is left out because the roll goes on.
    idle.m().state = 1;
    const MobyRecord before = idle.m();
    idle.tick();
    EXPECT_EQ(idle.m().pvars, before.pvars);
    EXPECT_EQ(idle.m().position, before.position);
}

TEST(VuduzaDrones, GuardsShortBlocksTheRollAndTheSceneRemoval) {
    // The drone block is 368 bytes, so 367 is the longest block that is refused. Removal needs
    // both flow mode 2 and scene 3: the last three rows each miss one of the two and keep their
    // drone.
    const struct {
        const char* what;
        size_t block;
        uint8_t state;
        uint32_t flow;
        std::optional<int64_t> scene;
        // The expected angle shows the order of the steps. A short block stops the tick before the
        // roll, while the scene removal comes after it, so the removed drone has still rolled.
        float roll;  // start 3.1
        bool gone;
    } cases[] = {
        {"367 bytes", 367, 2, 0, std::nullopt, 3.1f, false},
        {"circling rolls and wraps", 368, 2, 0, std::nullopt, (3.1f + 0.10471976f - kDronePi) - kDronePi, false},
        {"landed does not roll", 368, 4, 0, std::nullopt, 3.1f, false},
        {"state 9 rolls", 368, 9, 0, std::nullopt, (3.1f + 0.10471976f - kDronePi) - kDronePi, false},
        {"scene 3 in the level flow", 368, 2, 2, 3, (3.1f + 0.10471976f - kDronePi) - kDronePi, true},
        {"scene 2", 368, 9, 2, 2, (3.1f + 0.10471976f - kDronePi) - kDronePi, false},
        {"scene 3, flow mode 1", 368, 9, 1, 3, (3.1f + 0.10471976f - kDronePi) - kDronePi, false},
        {"flow mode 2, no scene", 368, 9, 2, std::nullopt, (3.1f + 0.10471976f - kDronePi) - kDronePi, false},
    };
    for (const auto& c : cases) {
        VuduzaDroneRig r;
        r.circling(drone_point(100, 100, 30), drone_point(120, 100, 30));
        r.m().state = c.state;
        r.m().rotation.x = drone_word(3.1f);
        // Cut only after circling() has filled the block, so that the short case differs from the
        // others by its length and not by its values.
        r.m().pvars.resize(c.block);
        if (c.scene) r.arena.level.play_scene(*c.scene, 10, {});
        r.game().flow_mode = c.flow;
        r.tick();
        EXPECT_EQ(r.m().rotation.x.to_host(), c.roll) << c.what;
        EXPECT_EQ(moby_state::is_removed(r.m().state), c.gone) << c.what;
        // A circling step would move the drone a third of a unit, so an unchanged place shows that
        // the tick ended before the state's own step. The other rows are not checked, since some
        // of them do fly.
        if (c.block < vdrp::kBlock || c.gone) {
            EXPECT_EQ(r.m().position, drone_point(100, 100, 30)) << c.what;
        }
    }
}

// ---- Circling -----------------------------------------------------------------------------

// The model of one step from rest: the heading turns by at most the turn
// acceleration (or lands on the wanted heading), the drone flies a third of
// a unit along it and climbs at the climb acceleration, nose down four
// times the climb speed.
TEST(VuduzaDrones, CirclingTurnsClimbsAndFliesAThirdOfAUnit) {
    // The heading column serves for the turn speed too: starting from heading 0 at rest, the first
    // turn equals the speed gained, 0.00087266474 or 0.05 degrees. With the target behind, the
    // wanted heading is pi, and the expected turn goes to the negative side.
    const struct {
        const char* what;
        float tx, ty, tz, offset, heading;
    } cases[] = {
        {"ahead, level", 120, 100, 30, 0.0f, 0.0f},
        {"ahead, above", 120, 100, 40, 0.0f, 0.0f},
        {"to the left", 100, 120, 30, 0.0f, 0.00087266474f},
        {"to the right", 100, 80, 25, 0.0f, -0.00087266474f},
        {"ahead with a heading offset", 120, 100, 30, -1.0f, -0.00087266474f},
        {"straight above: wanted heading 0", 100, 100, 40, 0.0f, 0.0f},
        {"behind: turning the short way past pi", 80, 100, 30, 0.0f, -0.00087266474f},
        {"one across to the left, high above", 100, 101, 40, 0.0f, 0.00087266474f},
    };
    for (const auto& c : cases) {
        VuduzaDroneRig r;
        // A dive roll would put the drone in state 3 and break the check of the state below.
        r.arena.level.seed = VuduzaDroneRig::dive_seed(false);
        r.circling(drone_point(100, 100, 30), drone_point(c.tx, c.ty, c.tz));
        r.set_f(vdrp::kHeadingOffset, c.offset);
        r.tick();
        EXPECT_EQ(r.m().state, 2) << c.what;
        EXPECT_FLOAT_EQ(r.m().rotation.z.to_host(), c.heading) << c.what;
        EXPECT_FLOAT_EQ(r.f32(vdrp::kTurnSpeed), c.heading) << c.what;
        // A third of a unit is 20 units a second at 60 ticks. With heading 0 the drone goes from x
        // 100 to about 100.33333.
        EXPECT_NEAR(r.m().position.x.to_host(), 100.0f + std::cos(c.heading) / 3.0f, 1e-5f) << c.what;
        EXPECT_NEAR(r.m().position.y.to_host(), 100.0f + std::sin(c.heading) / 3.0f, 1e-5f) << c.what;
        // Only the sign of the height difference counts in these first steps: a target 10 above
        // gives the same climb of 0.0027777778 whether it lies 20 away or straight overhead. The
        // target at 25 gives the same amount downward.
        const float climb = c.tz > 30 ? 0.0027777778f : (c.tz < 30 ? -0.0027777778f : 0.0f);
        EXPECT_FLOAT_EQ(r.m().position.z.to_host(), 30.0f + climb) << c.what;
        EXPECT_FLOAT_EQ(r.f32(vdrp::kClimbSpeed), climb) << c.what;
        // For example, a climb of 0.0027777778 gives a pitch of about -0.0111111.
        EXPECT_FLOAT_EQ(r.m().rotation.y.to_host(), -4.0f * climb) << c.what;
        // The targets here are farther than 2 from the drone and the countdown starts at 100, so
        // the tick takes one off and picks no new target.
        EXPECT_EQ(r.i32(vdrp::kCountdown), 99) << c.what;
    }
}

TEST(VuduzaDrones, NewTargetNearTheTargetOrWhenTheCountdownRunsOut) {
    // The distance is taken in three dimensions and before the drone flies. Offsets (1, 1.5) give
    // 1.80 and (1.5, 1.5) give 2.12. The row at exactly 2 keeps its target, although the step then
    // brings the drone to about 1.67 from it.
    const struct {
        const char* what;
        float tx, tz;  // target at (tx, 100, tz), the drone at (100, 100, 30)
        // The countdown is lowered first and then tested: 2 becomes 1 and the target stays, 1
        // becomes 0 and a new target is taken. Either reason for a new target restarts the
        // countdown at 180, even when 50 ticks were left.
        int32_t countdown, after;
        bool moved;
        int steps;  // with the dive roll
    } cases[] = {
        {"within 2", 101.0f, 31.5f, 50, 180, true, 4},
        {"just outside 2", 101.5f, 31.5f, 50, 49, false, 1},
        {"exactly 2", 102.0f, 30.0f, 50, 49, false, 1},
        {"countdown 2", 120.0f, 30.0f, 2, 1, false, 1},
        {"countdown 1", 120.0f, 30.0f, 1, 180, true, 4},
        {"countdown 0", 120.0f, 30.0f, 0, 180, true, 4},
        {"countdown negative", 120.0f, 30.0f, -5, 180, true, 4},
    };
    for (const auto& c : cases) {
        VuduzaDroneRig r;
        r.arena.level.seed = VuduzaDroneRig::dive_seed(false);
        r.circling(drone_point(100, 100, 30), drone_point(c.tx, 100, c.tz));
        // The cast keeps the bits of -5, which the update has to read as a negative number and
        // treat as run out.
        pvar_write_u32(r.t(), kDroneRow, vdrp::kCountdown, static_cast<uint32_t>(c.countdown));
        const uint32_t before = r.arena.level.seed;
        r.tick();
        EXPECT_EQ(r.i32(vdrp::kCountdown), c.after) << c.what;
        const std::array<float, 4> target = r.vec(vdrp::kTarget);
        EXPECT_EQ(target != (std::array<float, 4>{c.tx, 100, c.tz, 1}), c.moved) << c.what;
        if (c.moved) {
            // circling() put home under the drone, so distances from (100, 100) are distances from
            // home: 5 to 15 across, and 4 to 16 above the home height of 20. The small margins on
            // the radius allow for float rounding.
            const float dx = target[0] - 100.0f, dy = target[1] - 100.0f;
            const float radius = std::sqrt(dx * dx + dy * dy);
            EXPECT_GE(radius, 4.999f) << c.what;
            EXPECT_LE(radius, 15.001f) << c.what;
            EXPECT_GE(target[2], 24.0f) << c.what << ": home at 20";
            EXPECT_LE(target[2], 36.0f) << c.what;
        }
        // One draw is the dive roll. A new target adds three more, for its radius, angle and
        // height.
        EXPECT_EQ(test::steps_between(before, r.arena.level.seed), c.steps) << c.what;
    }
}

TEST(VuduzaDrones, TargetMovesAwayFromAnOwnerWithinFourAndAHalf) {
    // The distance to the owner is measured after the drone has flown, at x 100.33333. An owner at
    // 95.8 is then 4.53 away and does not push, though it was 4.2 from the starting point. At
    // exactly 4.5 there is no push either.
    const struct {
        const char* what;
        uint32_t owner;  // row + 1
        float ox, oy;    // the owner's place; the drone flies from (100, 100, 30)
        bool pushed;
    } cases[] = {
        {"owner 3 away", test::kZideva2BossRow + 1, 97, 100, true},
        // Where the drone's first third of a unit along x takes it.
        {"owner at the drone", test::kZideva2BossRow + 1, 100.0f + 20.0f * 0.016666668f, 100, true},
        {"owner 4.53 away", test::kZideva2BossRow + 1, 95.8f, 100, false},
        {"owner exactly 4.5 across", test::kZideva2BossRow + 1, 100.0f + 20.0f * 0.016666668f, 95.5f, false},
        {"no owner", 0, 97, 100, false},
        {"owner past the table", 22, 97, 100, false},
        {"the hero's moby as owner", 1, 97, 100, true},
    };
    for (const auto& c : cases) {
        VuduzaDroneRig r;
        r.arena.level.seed = VuduzaDroneRig::dive_seed(false);
        r.circling(drone_point(100, 100, 30), drone_point(120, 100, 33));
        pvar_write_u32(r.t(), kDroneRow, vdrp::kOwner, c.owner);
        // When the owner word names no row, the boss is put at the near place instead, so those
        // rows show that standing close is not enough without a valid word. The test for owner >=
        // 1 comes first because 0 - 1 would wrap to a huge row.
        const uint64_t placed = c.owner >= 1 && c.owner <= r.t().size() ? c.owner - 1 : test::kZideva2BossRow;
        r.m(placed).position = drone_point(c.ox, c.oy, 30);
        // Kept from before the tick, because the push distance below is replayed as the first draw
        // the tick makes.
        uint32_t seed = r.arena.level.seed;
        r.tick();
        const std::array<float, 4> target = r.vec(vdrp::kTarget);
        if (!c.pushed) {
            EXPECT_EQ(target, (std::array<float, 4>{120, 100, 33, 1})) << c.what;
            continue;
        }
        // The new target lies 15 to 20 from the owner, not from the drone. With the owner at x 97
        // it ends up between 112 and 117.
        const float d = ps2_rand_float(seed, drone_word(15), drone_word(20)).to_host();
        // Uses the drone's place after the step, as the push does. When drone and owner coincide
        // there is no direction to push in, and the target lands on the owner's own place whatever
        // distance was drawn.
        const float ux = r.m().position.x.to_host() - c.ox;
        const float expect_x = ux == 0.0f ? c.ox : (ux > 0.0f ? c.ox + d : c.ox - d);
        EXPECT_NEAR(target[0], expect_x, 1e-4f) << c.what;
        EXPECT_FLOAT_EQ(target[1], 100.0f) << c.what;
        EXPECT_EQ(target[2], 33.0f) << c.what << ": the height kept";
        // A push changes the target but does not restart the countdown, unlike a new target picked
        // near home.
        EXPECT_EQ(r.i32(vdrp::kCountdown), 99) << c.what;
    }
}

TEST(VuduzaDrones, DiveRollKeepsTheCruiseVelocity) {
    VuduzaDroneRig r;
    r.arena.level.seed = VuduzaDroneRig::dive_seed(true);
    // The target is to the left and above, so the saved velocity has a turned heading and a climb
    // in it and is not just a straight third of a unit.
    r.circling(drone_point(100, 100, 30), drone_point(100, 120, 40));
    // The 9s and the blend of 0.5 are marks from an earlier dive that the roll must overwrite. The
    // w of 7 must survive, since only x, y and z are written.
    r.set_vec(vdrp::kCruise, drone_point(9, 9, 9, 7));
    r.set_f(vdrp::kDiveBlend, 0.5f);
    r.tick();
    EXPECT_EQ(r.m().state, 3);
    const float h = r.m().rotation.z.to_host();
    const std::array<float, 4> cruise = r.vec(vdrp::kCruise);
    EXPECT_NEAR(cruise[0], std::cos(h) / 3.0f, 1e-6f);
    EXPECT_NEAR(cruise[1], std::sin(h) / 3.0f, 1e-6f);
    EXPECT_EQ(cruise[2], r.f32(vdrp::kClimbSpeed));
    EXPECT_EQ(cruise[3], 7.0f) << "w kept";
    EXPECT_EQ(r.f32(vdrp::kDiveBlend), 0.0f);
}

// The ground probe of the set-up sees mobys too, none left out: a flat
// plate of a moby's own mesh at height 22 under the drone is its ground,
// whichever row the moby holds (row 0, the first of the table, as well).
TEST(VuduzaDrones, SetUpFindsHomeOnAMobyUnderItInAnyRow) {
    constexpr uint16_t kDronePlateClass = 951;
    // Row 0 is tried as well as a scenery row, because a probe that took 0 to mean no moby, or
    // skipped it, would fall through to the ground at 20.
    for (const uint64_t row : {uint64_t{0}, test::kZideva2FirstScenery}) {
        VuduzaDroneRig r;
        r.arena.ground_at(20.0);
        test::ClassCollisionSpec plate;
        // Mesh coordinates count 1024 to the unit, so the plate reaches one unit to each side of
        // its moby and covers (100 to 102, 98 to 100) under the drone at (101, 99).
        plate.vertices = {{-1024, -1024, 0}, {1024, -1024, 0}, {-1024, 1024, 0}, {1024, 1024, 0}};
        // Two triangles make the square, and each is listed in both windings, so the result does
        // not depend on which side of a face the probe meets.
        plate.faces = {{0, 1, 2, 1}, {1, 3, 2, 1}, {0, 2, 1, 1}, {1, 2, 3, 1}};
        // The class map is copied, extended and swapped in, so that classes the arena already
        // knows keep their shapes.
        auto map = r.game().class_collisions ? std::make_shared<ClassCollisionMap>(*r.game().class_collisions)
                                             : std::make_shared<ClassCollisionMap>();
        (*map)[kDronePlateClass] = test::read_class_collision(plate);
        r.game().class_collisions = map;
        MobyRecord& m = r.m(row);
        m.class_id = kDronePlateClass;
        m.state = 0;
        m.position = drone_point(101, 99, 22);
        m.scale = ps2::kOne;
        m.kept_in_grid = 1;
        // The sphere has to enclose the plate: the corners lie 1.414 units from the middle, inside
        // the radius of 1.5. Like the mesh it counts 1024 to the unit.
        m.bounds = {drone_word(101.0f * 1024.0f), drone_word(99.0f * 1024.0f), drone_word(22.0f * 1024.0f),
                    drone_word(1.5f * 1024.0f)};
        // An identity matrix, so that the plate lies flat and unturned at its moby's place.
        m.matrix = {ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, ps2::kOne};
        // Built only after the class, place, bounds and grid mark are set, since the probe looks
        // for mobys through this grid.
        r.arena.level.build_grid();
        // From z 25 the probe starts at 30.5 and going down meets the plate at 22 before the
        // ground at 20.
        r.m().position = drone_point(101, 99, 25, 3);
        r.tick();
        EXPECT_EQ(r.m().state, 1) << row;
        EXPECT_NEAR(r.vec(vdrp::kHome)[2], 22.0f, 1e-4f) << "row " << row << ": the plate, not the ground at 20";
    }
}

// ---- Dive, landing and the blast ------------------------------------------------------------

// The model: velocity = E + blend (cruise - E), E the step of 2/3 straight
// at home (w step 2 on top of home).
TEST(VuduzaDrones, DiveSwingsFromHomeToTheCruiseVelocity) {
    // The blend moves by 1/60 a tick toward 1 from either side and stops there: 0.99 becomes 1.0,
    // and 1.5 becomes about 1.4833.
    const struct {
        const char* what;
        float px, pz;  // the drone at (px, 100, pz); home (100, 100, 20, 1)
        float blend, blend_after;
    } cases[] = {
        {"straight at home", 103, 24, 0.0f, 0.016666668f},
        {"half way", 103, 24, 0.5f, 0.5f + 0.016666668f},
        {"almost cruising", 103, 24, 0.99f, 1.0f},
        {"cruising", 103, 24, 1.0f, 1.0f},
        {"blend past 1 comes back", 103, 24, 1.5f, 1.5f - 0.016666668f},
        {"on home", 100, 20, 0.0f, 0.016666668f},
    };
    for (const auto& c : cases) {
        VuduzaDroneRig r;
        r.m().state = 3;
        r.m().position = drone_point(c.px, 100, c.pz, 1);
        r.set_vec(vdrp::kHome, drone_point(100, 100, 20, 1));
        r.set_vec(vdrp::kCruise, drone_point(0.3f, 0.1f, 0.0f, 0.0f));
        r.set_f(vdrp::kDiveBlend, c.blend);
        r.tick();
        EXPECT_FLOAT_EQ(r.f32(vdrp::kDiveBlend), c.blend_after) << c.what;
        // From (103, 24) home is 5 away, so the step toward it is (-0.4, 0, -0.5333). With the
        // first blend of 1/60 the x speed is -0.4 + 0.7 / 60 = -0.38833, which takes the drone to
        // about 102.61167.
        const float dx = 100.0f - c.px, dz = 20.0f - c.pz;
        const float dist = std::sqrt(dx * dx + dz * dz);
        // Standing on home there is no direction to fly, and only the w step of 2 is left. With
        // the first blend w grows by 2 - 2 / 60, from 1 to about 2.96667.
        const std::array<float, 4> e = dist == 0.0f ? std::array<float, 4>{0, 0, 0, 2}
                                                    : std::array<float, 4>{dx / dist * 0.6666667f, 0.0f,
                                                                           dz / dist * 0.6666667f, 0.0f};
        const std::array<float, 4> cruise{0.3f, 0.1f, 0.0f, 0.0f};
        std::array<float, 4> v{};
        // Uses the blend after its step: the tick moves the blend first and then mixes the
        // velocity.
        for (size_t i = 0; i < 4; ++i) v[i] = e[i] + c.blend_after * (cruise[i] - e[i]);
        if (moby_state::is_removed(r.m().state)) continue;
        EXPECT_NEAR(r.m().position.x.to_host(), c.px + v[0], 1e-5f) << c.what;
        EXPECT_NEAR(r.m().position.y.to_host(), 100.0f + v[1], 1e-5f) << c.what;
        EXPECT_NEAR(r.m().position.w.to_host(), 1.0f + v[3], 1e-5f) << c.what;
        // The drone faces the way it flies. The pitch has its sign turned, so a drone on its way
        // down has a positive pitch.
        EXPECT_NEAR(r.m().rotation.z.to_host(), std::atan2(v[1], v[0]), 1e-5f) << c.what;
        EXPECT_NEAR(r.m().rotation.y.to_host(), -std::atan2(v[2], std::hypot(v[0], v[1])), 1e-5f) << c.what;
        // A landing may set the height itself, so z follows the velocity only while the drone is
        // still in state 3.
        if (r.m().state == 3) {
            EXPECT_NEAR(r.m().position.z.to_host(), c.pz + v[2], 1e-5f) << c.what;
        }
    }
}

// The nose is one unit ahead of the drone along the matrix's first row, scaled to length 1. After
// a step of 2/3 down from 20.5 the drone is at 19.8333: level, the nose is below 20 and it lands,
// but pointing straight up the nose is at 20.8333 and it flies on.
TEST(VuduzaDrones, DiveLandsOnceTheNoseIsBelowHome) {
    const struct {
        const char* what;
        float pz;                   // the drone at (100, 100, pz) diving straight down at home z 20
        std::array<float, 3> axis;  // the world matrix's first row
        bool lands;
        // Landing lifts a drone that came down too low to 0.7 above home, here from 19.8333 to
        // 20.7, but does not pull a higher one down. With its nose straight down a drone lands at
        // 20.9333 and stays there.
        float z_after;
    } cases[] = {
        {"touching down", 20.5f, {0, 0, 0}, true, 20.7f},
        {"still above", 20.7f, {0, 0, 0}, false, 20.7f - 0.6666667f},
        {"nose up: not yet", 20.5f, {0, 0, 3}, false, 20.5f - 0.6666667f},
        {"nose down: early", 21.6f, {0, 0, -2}, true, 21.6f - 0.6666667f},
        {"nose level", 20.5f, {2, 0, 0}, true, 20.7f},
        // Nose -0.8 (a forward axis of length 5): down to 20.73 lands, to 20.93 does not.
        {"nose tipped down", 21.4f, {3, 0, -4}, true, 21.4f - 0.6666667f},
        {"nose tipped down, higher", 21.6f, {3, 0, -4}, false, 21.6f - 0.6666667f},
        {"nose tipped down, turned, higher", 21.6f, {0, 3, -4}, false, 21.6f - 0.6666667f},
    };
    for (const auto& c : cases) {
        VuduzaDroneRig r;
        r.m().state = 3;
        r.m().position = drone_point(100, 100, c.pz, 1);
        // Only the direction of the axis matters: (3, 0, -4) has length 5 and so lowers the nose
        // by 0.8. Rows with an axis of zero length land as if the nose were level.
        for (size_t i = 0; i < 3; ++i) r.m().matrix[i] = drone_word(c.axis[i]);
        r.set_vec(vdrp::kHome, drone_point(100, 100, 20, 1));
        // Cruising straight down as well: the step is 2/3 down whatever the blend.
        r.set_vec(vdrp::kCruise, drone_point(0, 0, -0.6666667f, 0));
        const size_t events = r.game().moby_events.size();
        r.tick();
        EXPECT_EQ(r.m().state, c.lands ? 4 : 3) << c.what;
        EXPECT_NEAR(r.m().position.z.to_host(), c.z_after, 1e-5f) << c.what;
        // An ASSERT, since the checks after it read the last event and need one to be there.
        ASSERT_EQ(r.game().moby_events.size(), events + (c.lands ? 1 : 0)) << c.what;
        if (c.lands) {
            EXPECT_EQ(r.game().moby_events.back().sound, 1) << c.what;
            EXPECT_EQ(r.game().moby_events.back().kind, 0u) << c.what;
            EXPECT_EQ(r.game().moby_events.back().slot, kDroneRow) << c.what;
            // The landed wait starts at 90 ticks, half of the circling countdown.
            EXPECT_EQ(r.i32(vdrp::kCountdown), 90) << c.what;
        }
    }
}

// A drone coming down exactly onto home height with a level nose has not
// landed: the nose must be below home.
TEST(VuduzaDrones, DiveOntoHomeHeightIsNotALanding) {
    VuduzaDroneRig r;
    r.m().state = 3;
    // Home is at height 0 so that the step cancels exactly: 0.6666667 less the same float is 0.
    // Around 20, rounding could put the drone just above or below home and hide which way the
    // comparison goes.
    r.m().position = drone_point(100, 100, 0.6666667f, 1);
    r.set_vec(vdrp::kHome, drone_point(100, 100, 0, 1));
    r.set_vec(vdrp::kCruise, drone_point(0, 0, -0.6666667f, 0));
    r.tick();
    EXPECT_EQ(r.m().position.z.to_host(), 0.0f);
    EXPECT_EQ(r.m().state, 3);
}

// Cruising level and high, the nose never drops below home: the drone keeps
// flying in state 3 at its cruise velocity.
TEST(VuduzaDrones, DiveThatNeverComesDownKeepsCruising) {
    VuduzaDroneRig r;
    r.m().state = 3;
    r.m().position = drone_point(100, 100, 30, 1);
    r.set_vec(vdrp::kHome, drone_point(100, 100, 20, 1));
    r.set_vec(vdrp::kCruise, drone_point(0.33333334f, 0, 0.05f, 0));
    r.set_f(vdrp::kDiveBlend, 1.0f);
    for (int i = 0; i < 120; ++i) {
        r.tick();
        // tick() leaves the frame number alone, so the loop steps it to give each update a frame
        // of its own.
        ++r.arena.frame;
    }
    EXPECT_EQ(r.m().state, 3);
    // 120 ticks at a third of a unit make 40, and 120 at 0.05 make 6, so the drone ends near (140,
    // 100, 36). The wider margin covers the rounding of 120 additions.
    EXPECT_NEAR(r.m().position.x.to_host(), 100.0f + 120.0f / 3.0f, 1e-3f);
    EXPECT_NEAR(r.m().position.z.to_host(), 30.0f + 120.0f * 0.05f, 1e-3f);
}

TEST(VuduzaDrones, LandedDroneNosesUpThenBlowsUpAndComesBackAboveTheView) {
    const struct {
        const char* what;
        // The nose rises 12 degrees a tick and stops at 50: 0.8 would reach 1.0094 and is held at
        // 0.8726646. A pitch already past that is not brought back.
        float pitch, pitch_after;
        int32_t countdown;
        bool blows;
    } cases[] = {
        {"nose coming up", 0.0f, 0.20943953f, 5, false},
        {"nose almost up", 0.8f, 0.8726646f, 5, false},
        {"nose past 50 degrees stays", 1.2f, 1.2f, 5, false},
        {"countdown 2", 0.0f, 0.20943953f, 2, false},
        {"countdown 1", 0.0f, 0.20943953f, 1, true},
        {"countdown 0", 0.0f, 0.20943953f, 0, true},
    };
    for (const auto& c : cases) {
        VuduzaDroneRig r;
        // The view is set off to the side and at height 22, so that the drone's new place of (70,
        // 80, 42) cannot be mistaken for its old one.
        r.arena.hero_at(70, 80, 22);
        r.m().state = 4;
        r.m().position = drone_point(100, 100, 20.7f, 5);
        r.m().rotation.y = drone_word(c.pitch);
        pvar_write_u32(r.t(), kDroneRow, vdrp::kCountdown, static_cast<uint32_t>(c.countdown));
        // A count of 4 to begin with, so that the reset to 0 after the blast can be seen.
        pvar_write_u16(r.t(), kDroneRow, vdrp::kTrailCount, 4);
        r.tick();
        EXPECT_FLOAT_EQ(r.m().rotation.y.to_host(), c.pitch_after) << c.what;
        EXPECT_EQ(r.m().state, c.blows ? 2 : 4) << c.what;
        // After a blast the countdown is 0 even if it was 0 before, not -1. As the circling test
        // shows, 0 counts as run out, so the drone's next circling tick picks a new target.
        EXPECT_EQ(r.i32(vdrp::kCountdown), c.blows ? 0 : c.countdown - 1) << c.what;
        EXPECT_EQ(r.i16(vdrp::kTrailCount), c.blows ? 0 : 4) << c.what;
        if (!c.blows) {
            EXPECT_EQ(r.m().position, drone_point(100, 100, 20.7f, 5)) << c.what;
            continue;
        }
        EXPECT_EQ(r.m().position, drone_point(70, 80, 42, 5)) << c.what << ": 20 above the view, w kept";
        // The first four trail points are moved to the new place along with the drone, so these
        // slots no longer hold points from where it blew up.
        for (uint64_t k = 0; k < 4; ++k)
            EXPECT_EQ(r.vec(vdrp::kTrail + 16 * k), (std::array<float, 4>{70, 80, 42, 5})) << c.what << " " << k;
    }
}

// The blast after landing: on the owner's behalf (his blast sound) only
// while the owner names a row of the table.
TEST(VuduzaDrones, BlastHitsOnTheOwnersBehalfOnlyWithAValidOwner) {
    // With the view 40 away there are three shells of 1.5 and the flash of 0.5. With the view 5
    // away, within 9, one shell and the flash remain. Without a valid owner neither shells nor
    // sound appear, only the debris particles.
    const struct {
        const char* what;
        uint32_t owner;
        bool hits;
        float view_x;  // the view at (view_x, 100, 20)
        std::vector<float> shells;
    } cases[] = {
        {"the boss", test::kZideva2BossRow + 1, true, 60, {1.5f, 1.5f, 1.5f, 0.5f}},
        {"the boss, the view within 9", test::kZideva2BossRow + 1, true, 95, {1.5f, 0.5f}},
        {"no owner", 0, false, 60, {}},
        {"past the table", 40, false, 60, {}},
    };
    for (const auto& c : cases) {
        VuduzaDroneRig r;
        r.arena.hero_at(c.view_x, 100, 20);
        // The countdown is not written here. The test counts on the arena leaving it run out, so
        // that this one tick sets off the blast.
        r.m().state = 4;
        r.m().position = drone_point(100, 100, 20.7f);
        pvar_write_u32(r.t(), kDroneRow, vdrp::kOwner, c.owner);
        MobySpawnTemplate shell;
        shell.scale = drone_word(1.0f);
        r.arena.level.classes->templates[112] = shell;
        const size_t events = r.game().moby_events.size();
        r.tick();
        bool boss_sound = false;
        // Looks only at events added by this tick and at those from the boss's row, so a sound of
        // the drone's own does not count.
        for (size_t i = events; i < r.game().moby_events.size(); ++i)
            boss_sound |= r.game().moby_events[i].slot == test::kZideva2BossRow &&
                          r.game().moby_events[i].sound == 2;
        EXPECT_EQ(boss_sound, c.hits) << c.what;
        // The blast's shells (the view far off: the two far ones as well) and
        // its flash, their sizes at byte 24.
        std::vector<float> shells;
        // Reads the table in row order, and the expected list has to match that order. Rows with a
        // state of 128 or more are left out.
        for (uint64_t row = 0; row < r.t().size(); ++row)
            if (r.m(row).class_id == 112 && r.m(row).state < 128) shells.push_back(r.f32(24, row));
        EXPECT_EQ(shells, c.shells) << c.what;
        EXPECT_TRUE(r.game().shake_requests.empty()) << c.what << ": no shake";
        for (const MobyRecord& m : r.t().records) EXPECT_NE(m.class_id, 122) << c.what << ": no debris mobys";
        EXPECT_GT(r.game().particle_types.counts.size(), 0u) << c.what << ": the debris all the same";
    }
}

// The blast's reach and weight: a small ball that takes hits, kept in the
// grid, a given distance east of the landed drone at (100, 100, 20.7), is
// hit within a unit of the blast (not beyond), on the owner's behalf, with
// strength 1 and the blast's kind word.
TEST(VuduzaDrones, BlastHitsWhatLiesWithinAUnitWithStrengthOne) {
    constexpr uint16_t kDroneBallClass = 3902;
    constexpr uint64_t kBall = test::kZideva2FirstScenery;
    const struct {
        float distance;
        bool hit;
    } cases[] = {{0.0f, true}, {0.5f, true}, {0.95f, true}, {1.05f, false}, {1.5f, false}, {3.0f, false}};
    // The ball's radius is 0.01, which keeps the edge sharp: at 0.95 it lies wholly inside the
    // unit reach, and at 1.05 its near side is still 1.04 away.
    for (const auto& c : cases) {
        VuduzaDroneRig r;
        r.m().state = 4;
        r.m().position = drone_point(100, 100, 20.7f);
        pvar_write_u32(r.t(), kDroneRow, vdrp::kOwner, test::kZideva2BossRow + 1);
        MobySpawnTemplate shell;
        shell.scale = drone_word(1.0f);
        r.arena.level.classes->templates[112] = shell;
        auto map = r.game().class_collisions ? std::make_shared<ClassCollisionMap>(*r.game().class_collisions)
                                             : std::make_shared<ClassCollisionMap>();
        constexpr float kRadius = 0.01f;
        test::ClassCollisionSpec spec;
        spec.primitives = {test::fixed_sphere({0, 0, 0}, kRadius * 1024.0f)};
        (*map)[kDroneBallClass] = test::read_class_collision(spec);
        r.game().class_collisions = map;
        const float x = 100.0f + c.distance;
        MobyRecord& ball = r.m(kBall);
        ball.class_id = kDroneBallClass;
        ball.state = 0;
        ball.position = drone_point(x, 100, 20.7f);
        ball.scale = ps2::kOne;
        ball.kept_in_grid = 1;
        ball.always_active = 1;
        // The ball has to be open to hits as well as in the grid for the blast to leave a mark on
        // it.
        ball.flags = moby_flag::kTakesHits;
        ball.bounds = {drone_word(x * 1024.0f), drone_word(100.0f * 1024.0f), drone_word(20.7f * 1024.0f),
                       drone_word(kRadius * 1024.0f)};
        ball.matrix = {ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, ps2::kOne, {}, {}, {}, {}, ps2::kOne};
        r.arena.level.build_grid();
        r.arena.level.rig->neighbours.real_sphere = true;
        r.tick();
        const uint8_t slot = r.m(kBall).damage_slot;
        EXPECT_EQ(slot != 255, c.hit) << c.distance;
        // A slot of 255 means no hit was recorded. Leaving here keeps it from being used as an
        // index into the damage ring.
        if (!c.hit || slot == 255) continue;
        ASSERT_LT(slot, kDamageRingSize) << c.distance;
        const DamageRecord& hit = r.game().damage_table.records[slot];
        EXPECT_EQ(hit.target, kBall) << c.distance;
        // The source is the plain row, although the drone's owner word holds the row plus one.
        EXPECT_EQ(hit.source, test::kZideva2BossRow) << c.distance << ": on the owner's behalf";
        EXPECT_EQ(hit.strength.to_host(), 1.0f) << c.distance;
        EXPECT_EQ(hit.hit_kind, 0x00810001) << c.distance;
    }
}

// ---- Trail step and the effect requests ------------------------------------------------------

TEST(VuduzaDrones, OnlyTheFirstDroneOfAFrameAsksForEffectsAndPulsesItsGroup) {
    VuduzaDroneRig r;
    // Drones 0 .. 3 of group 1 in states 2, 3, 4 and 1; drone 4 of group 3.
    const uint8_t states[] = {2, 3, 4, 1, 2};
    for (uint64_t i = 0; i < 5; ++i) {
        r.m(kDroneRow + i).state = states[i];
        // The phases start equal, so that whatever a drone gains shows who pulsed it and how fast.
        r.set_f(vdrp::kGlowPhase, 1.0f, kDroneRow + i);
    }
    // Group 3 is given its own list because the pulse goes through the list of the asking drone's
    // group.
    r.game().groups.groups.resize(4);
    r.game().groups.groups[1] = std::vector<uint16_t>{4, 5, 6, 7};
    r.game().groups.groups[3] = std::vector<uint16_t>{8};
    r.m(kDroneRow + 4).group = 3;
    r.arena.frame = 41;
    // All three calls fall in frame 41. The first takes the frame, and the drone of the other
    // group and the second one of its own group then ask for nothing.
    for (uint64_t row : {kDroneRow, kDroneRow + 4, kDroneRow + 1}) {
        ServicesContext ctx = r.arena.context();
        vuduza_drones_trail_tick(ctx, row);
    }
    ASSERT_EQ(r.game().deferred.calls.size(), 2u);
    // The trail request goes in before the glow request, and both carry the row of the drone that
    // asked, from which the hooks find the group.
    EXPECT_EQ(r.game().deferred.calls[0], (DeferredCall{9, 0, kDroneTrailRecord, 0, kDroneRow}));
    EXPECT_EQ(r.game().deferred.calls[1], (DeferredCall{8, 0, kDroneGlowRecord, 0, kDroneRow}));
    EXPECT_EQ(r.game().console_globals.at(kVuduzaDroneFrameGlobal), 41u);
    EXPECT_EQ(r.game().console_globals.at(kVuduzaDroneFadeGlobal), 41u);
    // Flying drones, states 2 and 3, pulse by 6 degrees a frame, and landed ones by 12. The idle
    // drone does not pulse, nor does drone 4, whose group did not get the frame.
    const float slow = 1.0f + 0.10471976f, fast = 1.0f + 0.20943953f;
    const float phases[] = {slow, slow, fast, 1.0f, 1.0f};
    for (uint64_t i = 0; i < 5; ++i) EXPECT_EQ(r.f32(vdrp::kGlowPhase, kDroneRow + i), phases[i]) << i;

    // The next frame the other group's drone goes first.
    r.arena.frame = 42;
    ServicesContext ctx = r.arena.context();
    vuduza_drones_trail_tick(ctx, kDroneRow + 4);
    ASSERT_EQ(r.game().deferred.calls.size(), 4u);
    EXPECT_EQ(r.game().deferred.calls[3].argument, kDroneRow + 4);
    EXPECT_EQ(r.f32(vdrp::kGlowPhase, kDroneRow + 4), slow);
    // The first group's phases stand still in a frame that another group takes.
    EXPECT_EQ(r.f32(vdrp::kGlowPhase, kDroneRow), slow);

    // A full queue takes nothing; the marker is set all the same.
    r.arena.frame = 43;
    r.game().deferred.calls.resize(kDeferredQueueLimit);
    ServicesContext full = r.arena.context();
    vuduza_drones_trail_tick(full, kDroneRow);
    EXPECT_EQ(r.game().deferred.calls.size(), kDeferredQueueLimit);
    EXPECT_EQ(r.game().console_globals.at(kVuduzaDroneFrameGlobal), 43u);
    // The pulse does not depend on the queue: it runs even when both requests were turned away.
    EXPECT_EQ(r.f32(vdrp::kGlowPhase, kDroneRow), slow + 0.10471976f);

    // A phase wraps at pi.
    VuduzaDroneRig w;
    // Landed, so the fast pulse applies: 3.0 + 0.20943953 passes pi and wraps to about -3.0737458.
    w.m().state = 4;
    w.set_f(vdrp::kGlowPhase, 3.0f);
    ServicesContext wc = w.arena.context();
    vuduza_drones_trail_tick(wc, kDroneRow);
    EXPECT_EQ(w.f32(vdrp::kGlowPhase), (3.0f + 0.20943953f - kDronePi) - kDronePi);
}

TEST(VuduzaDrones, TrailRingMovesEveryFourthFrameAndKeepsFourSegments) {
    VuduzaDroneRig r;
    r.m().state = 2;
    // Starts in the last of the 16 slots, so the first move has to wrap to slot 0.
    pvar_write_u16(r.t(), kDroneRow, vdrp::kTrailIndex, 15);
    const struct {
        uint64_t frame;
        // On frames divisible by 4 the index moves on and the count grows up to 4. On the frames
        // between, such as 1 and 5, the slot in use is written over with the newest point. The
        // jump from 20 to 64 still makes a single move: it is the frame number that counts, not
        // the time gone by.
        int16_t index, count;
    } steps[] = {{1, 15, 0}, {4, 0, 1}, {5, 0, 1}, {8, 1, 2}, {12, 2, 3}, {16, 3, 4}, {20, 4, 4}, {64, 5, 4}};
    for (const auto& s : steps) {
        r.arena.frame = s.frame;
        r.m().position = drone_point(static_cast<float>(s.frame), 2, 3, 9);
        ServicesContext ctx = r.arena.context();
        vuduza_drones_trail_tick(ctx, kDroneRow);
        EXPECT_EQ(r.i16(vdrp::kTrailIndex), s.index) << s.frame;
        EXPECT_EQ(r.i16(vdrp::kTrailCount), s.count) << s.frame;
        EXPECT_EQ(r.vec(vdrp::kTrail + 16 * static_cast<uint64_t>(s.index)),
                  (std::array<float, 4>{static_cast<float>(s.frame), 2, 3, 1}))
            << s.frame << ": the current point, w 1";
    }
    // An index out of its range from a bad block still lands in the ring.
    pvar_write_u16(r.t(), kDroneRow, vdrp::kTrailIndex, 0xFFF3);
    r.arena.frame = 65;
    r.m().position = drone_point(65, 2, 3, 9);
    ServicesContext ctx = r.arena.context();
    vuduza_drones_trail_tick(ctx, kDroneRow);
    EXPECT_EQ(r.vec(vdrp::kTrail + 16 * 3)[0], 65.0f);
}

// ---- Hooks ------------------------------------------------------------------------------------

TEST(VuduzaDrones, GlowHookThrobsForFlyingMembersBehindTheirNose) {
    VuduzaDroneRig r;
    // The reds fit 80 + 48 sin(phase), cut to a whole number: phase 0 gives 80, phase 1 gives
    // 120.39 and so 120, phase -2 gives 36.35 and so 36. Only states 2, 3 and 4 glow.
    const struct {
        uint8_t state;
        float phase;
        std::array<float, 3> axis;
        bool shown;
        uint32_t red;
    } members[] = {
        {2, 0.0f, {2, 0, 0}, true, 80},  {3, 1.0f, {0, 0, 0}, true, 120}, {4, -2.0f, {0, 3, 4}, true, 36},
        {1, 0.0f, {1, 0, 0}, false, 0}, {0, 0.0f, {1, 0, 0}, false, 0},  {5, 0.0f, {1, 0, 0}, false, 0},
    };
    std::vector<FxBillboard> expected;
    for (uint64_t i = 0; i < 6; ++i) {
        const auto& c = members[i];
        MobyRecord& d = r.m(kDroneRow + i);
        d.state = c.state;
        d.position = drone_point(10.0f * static_cast<float>(i), 5, 6);
        for (size_t k = 0; k < 3; ++k) d.matrix[k] = drone_word(c.axis[k]);
        r.set_f(vdrp::kGlowPhase, c.phase, kDroneRow + i);
        if (!c.shown) continue;
        const float len = std::sqrt(c.axis[0] * c.axis[0] + c.axis[1] * c.axis[1] + c.axis[2] * c.axis[2]);
        std::array<float, 3> at{10.0f * static_cast<float>(i), 5, 6};
        // The glow sits 0.1 behind the drone along its axis at length 1: the axis (0, 3, 4) moves
        // it from (20, 5, 6) to (20, 4.94, 5.92). An axis of length zero leaves it on the drone.
        if (len != 0.0f)
            for (size_t k = 0; k < 3; ++k) at[k] -= 0.1f * c.axis[k] / len;
        // Red is the lowest byte of the colour, followed by green, blue and alpha. Only red
        // changes with the phase.
        expected.push_back({0.333f, 0.0f, at, c.red | 128u << 8 | 32u << 16 | 128u << 24});
    }
    // Asked through a member that is idle itself. The row serves to find the group, so it need not
    // be one that glows.
    const std::vector<FxBillboard> got = vuduza_drones_glow_hook(r.t(), r.game(), kDroneRow + 3);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].half_size, expected[i].half_size) << i;
        EXPECT_EQ(got[i].camera_offset, 0.0f) << i;
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[i].position[k], expected[i].position[k], 1e-6f) << i;
        EXPECT_EQ(got[i].colour, expected[i].colour) << i;
    }
    EXPECT_EQ(unit_fx_hooks_a(r.t(), r.game(), kDroneGlowRecord, kDroneRow), got) << "through the dispatcher";

    // Another class, a short block: skipped; no group, a row past the table: nothing.
    r.m(kDroneRow).class_id = 99;
    r.m(kDroneRow + 1).pvars.resize(367);
    EXPECT_EQ(vuduza_drones_glow_hook(r.t(), r.game(), kDroneRow).size(), 1u);
    r.m(kDroneRow + 2).group = 200;
    EXPECT_TRUE(vuduza_drones_glow_hook(r.t(), r.game(), kDroneRow + 2).empty());
    EXPECT_TRUE(vuduza_drones_glow_hook(r.t(), r.game(), 500).empty());
}

// The model of a segment's colours: t = (k + 1) / 4 + b older, k / 4 + b
// newer, at most 1: red 128 t, green 255, alpha 64 (1 - t).
uint32_t drone_trail_model(float t) {
    // Capped because the oldest segment can pass 1: 1.1875 would make the alpha negative. At the
    // cap red is 128 and alpha 0, so the tail end is invisible. A t of 0.3125 gives red 40 and
    // alpha 44.
    t = std::min(t, 1.0f);
    return static_cast<uint32_t>(static_cast<int32_t>(128.0f * t)) | 255u << 8 |
           static_cast<uint32_t>(static_cast<int32_t>(64.0f * (1.0f - t))) << 24;
}

TEST(VuduzaDrones, TrailHookJoinsTheRingsNewestPointsAndFadesThem) {
    const struct {
        const char* what;
        std::optional<uint32_t> clock;
        // The values fit ((clock - 1) & 3) / 16: clock 6 gives 1/16 and clock 8 gives 3/16, and no
        // clock counts as 0 and gives 3/16 too. The fade grows over four frames, the time the ring
        // takes to move on by one slot.
        float fade;
        int16_t count, index;
        // The count is held between 0 and 16, the size of the ring: 17 and 20 give 16 segments and
        // -3 gives none.
        size_t segments;
    } cases[] = {
        {"no clock", std::nullopt, 0.1875f, 4, 2, 4},  {"clock 1", 1, 0.0f, 4, 2, 4},
        {"clock 6", 6, 0.0625f, 3, 0, 3},              {"clock 8", 8, 0.1875f, 1, 15, 1},
        {"count 20", 2, 0.0625f, 20, 5, 16},           {"count 17", 2, 0.0625f, 17, 5, 16},           {"count -3", 2, 0.0625f, -3, 5, 0},
    };
    for (const auto& c : cases) {
        VuduzaDroneRig r;
        if (c.clock) r.game().console_globals[kVuduzaDroneFadeGlobal] = *c.clock;
        // Each slot holds its own number as x and twice that as y, so a corner tells which slot it
        // was read from.
        for (uint64_t k = 0; k < 16; ++k)
            r.set_vec(vdrp::kTrail + 16 * k, drone_point(static_cast<float>(k), 2.0f * static_cast<float>(k), 7, 1));
        pvar_write_u16(r.t(), kDroneRow, vdrp::kTrailCount, static_cast<uint16_t>(c.count));
        pvar_write_u16(r.t(), kDroneRow, vdrp::kTrailIndex, static_cast<uint16_t>(c.index));
        r.m().state = 1;  // any state draws its trail
        // The other drones get blocks too short to read, which leaves one trail to check. The hook
        // is then called on one of these, and the asking row still leads to the group.
        for (uint64_t i = 1; i < 6; ++i) r.m(kDroneRow + i).pvars.resize(100);
        const std::optional<FxPrimBatch> batch = vuduza_drones_trail_hook(r.t(), r.game(), kDroneRow + 1);
        ASSERT_TRUE(batch.has_value()) << c.what;
        EXPECT_EQ(batch->texture, 19u);
        EXPECT_EQ(batch->flag_a, 1);
        EXPECT_EQ(batch->flag_b, 0);
        ASSERT_EQ(batch->prims.size(), c.segments) << c.what;
        for (size_t k = 0; k < c.segments; ++k) {
            const FxPrim& q = batch->prims[k];
            // Goes back through the ring from the newest point, and the mask wraps below 0: with
            // index 0 the first segment joins slot 0 to slot 15. With 16 segments the last one
            // comes round to the newest slot again.
            const auto older = static_cast<float>((c.index - 1 - static_cast<int>(k)) & 15);
            const auto newer = static_cast<float>((c.index - static_cast<int>(k)) & 15);
            // The ribbon stands upright, 0.15 above and below each point, with the older end in
            // the first two corners.
            EXPECT_EQ(q.corners[0], (std::array<float, 3>{older, 2 * older, 7.15f})) << c.what << k;
            EXPECT_EQ(q.corners[1], (std::array<float, 3>{older, 2 * older, 6.85f})) << c.what << k;
            EXPECT_EQ(q.corners[2], (std::array<float, 3>{newer, 2 * newer, 7.15f})) << c.what << k;
            EXPECT_EQ(q.corners[3], (std::array<float, 3>{newer, 2 * newer, 6.85f})) << c.what << k;
            EXPECT_EQ(q.uv, (std::array<std::array<float, 2>, 4>{{{0, 0.5f}, {1, 0.5f}, {0, 0.5f}, {1, 0.5f}}}));
            // The older end of one segment gets the same t as the newer end of the next, so the
            // fade runs on without a step at the joints.
            const uint32_t a = drone_trail_model(static_cast<float>(k + 1) * 0.25f + c.fade);
            const uint32_t b = drone_trail_model(static_cast<float>(k) * 0.25f + c.fade);
            EXPECT_EQ(q.colours, (std::array<uint32_t, 4>{a, a, b, b})) << c.what << k;
        }
        EXPECT_EQ(unit_fx_hooks_b2(r.t(), r.game(), kDroneTrailRecord, kDroneRow), batch) << c.what;
    }
    // Two drones: both trails in one batch, in member order.
    VuduzaDroneRig two;
    pvar_write_u16(two.t(), kDroneRow, vdrp::kTrailCount, 2);
    pvar_write_u16(two.t(), kDroneRow + 5, vdrp::kTrailCount, 3);
    // Called for the first drone and still finds the trail of the sixth: 2 + 3 = 5 segments.
    EXPECT_EQ(vuduza_drones_trail_hook(two.t(), two.game(), kDroneRow)->prims.size(), 5u);
    // Nothing for a row past the table, a group past the lists or not in use,
    // or one of 128 and up (listed or not).
    EXPECT_FALSE(vuduza_drones_trail_hook(two.t(), two.game(), two.t().size()).has_value());
    EXPECT_TRUE(vuduza_drones_glow_hook(two.t(), two.game(), two.t().size()).empty());
    for (const uint8_t group : {uint8_t{3}, uint8_t{120}, uint8_t{128}}) {
        two.game().groups.groups.resize(3);
        // The list for 128 is a real copy of the drones' group, so an empty result shows the
        // number itself being refused and not a missing list.
        if (group == 128) {
            two.game().groups.groups.resize(130);
            two.game().groups.groups[128] = two.game().groups.groups[1];
        }
        two.m().group = group;
        EXPECT_FALSE(vuduza_drones_trail_hook(two.t(), two.game(), kDroneRow).has_value()) << int{group};
        EXPECT_TRUE(vuduza_drones_glow_hook(two.t(), two.game(), kDroneRow).empty()) << int{group};
    }
    // Cut back to three lists before trying groups 0 and 2. Group 0 gives no batch at all, while
    // group 2 gives a batch without segments, and a caller can tell these two apart.
    two.game().groups.groups.resize(3);
    two.m().group = 0;
    EXPECT_FALSE(vuduza_drones_trail_hook(two.t(), two.game(), kDroneRow).has_value());
    two.m().group = 2;
    ASSERT_TRUE(vuduza_drones_trail_hook(two.t(), two.game(), kDroneRow).has_value()) << "a group without drones";
    EXPECT_TRUE(vuduza_drones_trail_hook(two.t(), two.game(), kDroneRow)->prims.empty());
}

TEST(VuduzaDrones, RegistryRowRunsTheUnit) {
    EXPECT_EQ(unit_registry()[kDroneGlowRecord].name, "U567 1355");
    EXPECT_EQ(unit_registry()[kDroneTrailRecord].name, "U567 1355 trail");
    // The drone's update hangs on the glow record, which is the one the headless run calls through
    // the table.
    EXPECT_EQ(unit_routines()[kDroneGlowRecord], &vuduza_drones_update);
}

// ---- Headless -----------------------------------------------------------------------------------

// Six drones on a floor at height 20 set up, launched by the boss from
// (110, 100, 30) at tick 10 and again (those back to idle never are) at
// tick 400, 900 ticks through the routine table, the view moving about; the
// frame's effect calls drawn through the dispatchers and cleared.
struct VuduzaDroneRun {
    test::Zideva2Arena arena;
    std::vector<DeferredCall> queued;
    std::vector<FxBillboard> glows;
    std::optional<FxPrimBatch> trails;
    uint32_t landings = 0, blasts = 0;
    VuduzaDroneRun() {
        arena.drones_ready();
        arena.ground_at(20.0);
        arena.level.seed = 99;
    }
    void tick(uint64_t t) {
        MobyArray& tab = arena.level.table;
        if (t == 10 || t == 400) arena.launch_drones(drone_point(110, 100, 30), t == 10);
        // The view goes round (105, 100) at a distance of 10, once in about 628 ticks. Drones that
        // blow up come back above the view, so this changes where they return.
        const float a = static_cast<float>(t) * 0.01f;
        arena.hero_at(105.0f + 10.0f * std::cos(a), 100.0f + 10.0f * std::sin(a), 20.0f);
        ServicesContext ctx = arena.context();
        ++arena.frame;
        const auto routines = unit_routines();
        for (uint64_t i = 0; i < test::kZideva2DroneCount; ++i) {
            const uint64_t row = test::kZideva2FirstDrone + i;
            // The state from before the update lets the two counters below catch the change
            // itself: 3 to 4 is a landing, 4 to 2 a blast. A removed drone, 128 and up, is not
            // run.
            const uint8_t before = tab[row].state;
            if (before < 128) routines[kDroneGlowRecord](ctx, row);
            landings += before == 3 && tab[row].state == 4;
            blasts += before == 4 && tab[row].state == 2;
        }
        // Copied before the queue is emptied, because the dispatch and the digest still need the
        // calls. Emptying it each tick keeps it from filling up, when new requests would be
        // refused.
        queued = arena.level.game.deferred.calls;
        arena.level.game.deferred.calls.clear();
        // Cleared first, so that a tick without requests does not hand the digest the effects of
        // an earlier one.
        glows.clear();
        trails.reset();
        for (const DeferredCall& c : queued) {
            if (c.value == kDroneGlowRecord) glows = unit_fx_hooks_a(tab, arena.level.game, c.value, c.argument);
            if (c.value == kDroneTrailRecord) trails = unit_fx_hooks_b2(tab, arena.level.game, c.value, c.argument);
        }
    }
};

// Folds the state after a tick into one hash. It takes in whole records of the table and not only
// the drones, so a stray write to another row shows up too.
void vuduza_drone_digest(Digest& d, const std::unique_ptr<VuduzaDroneRun>& r) {
    const test::MobyRunLevel& l = r->arena.level;
    for (const MobyRecord& m : l.table.records) d.add(m.state, m.class_id, m.position, m.rotation, m.flags, m.pvars);
    for (const DeferredCall& c : r->queued) d.add(c.kind, c.value, c.argument);
    d.add(r->glows);
    if (r->trails) d.add(*r->trails);
    for (const auto& [key, value] : l.game.console_globals) d.add(key, value);
    for (const auto& [type, count] : l.game.particle_types.counts) d.add(type, count);
    // Only the numbers of events go in, not what they hold. The run does not empty either list.
    d.add(static_cast<uint64_t>(l.game.moby_events.size()), static_cast<uint64_t>(l.game.event_log.entries.size()));
    // The seed gives away one draw more or less, even when nothing else has changed yet.
    d.add(l.seed);
}

// Pinned results of the 900 ticks. A wanted change to a drone step, to the order of its draws or
// to what the digest takes in changes these values as well.
const test::GoldenDigests kVuduzaDroneGoldens[] = {
    {"VuduzaDrones", 900, 0x353edfd9364c36a2,
     {0x5a44f85e24e0312a, 0x14b0363088afeebd, 0x43f84afcea7f2024, 0x1acd42ee86dd06f8, 0x1eb3bc2685430178,
      0xfb9579203c0afc21, 0xa17eca1539ead5e3, 0xa491903307650339, 0xfacb0474bbdabaf5, 0xedc0dfdf061ce0ec,
      0xcf42f52df953d507, 0xa1952fa1794040e0, 0x9a207d9155772036, 0x1177fb0dfbd58e3a, 0x872604615088ffe5,
      0x7b25130294b98474}},
};

TEST(VuduzaDronesHeadless, CircleDiveAndBlowUpRepeatablyAndAsPinned) {
    // Each run gets a new arena with the same seed, without which the repeat below could not match
    // the first.
    const auto build = [] { return std::make_unique<VuduzaDroneRun>(); };
    const auto tick = [](std::unique_ptr<VuduzaDroneRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vuduza_drone_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vuduza_drone_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kVuduzaDroneGoldens, "VuduzaDrones", digests));
    // Guards against a run that is repeatable only because it stands still: more than 850 of the
    // digests must differ.
    EXPECT_GT(test::distinct_digests(digests), 850u);
    // What the run went through.
    auto run = build();
    for (uint64_t t = 0; t < 900; ++t) run->tick(t);
    EXPECT_GT(run->landings, 0u);
    EXPECT_GT(run->blasts, 0u);
    // Holds the last tick's glows. Six of them mean that the whole group is in states 2 to 4.
    EXPECT_EQ(run->glows.size(), 6u) << "every drone flying at the end";
    for (uint64_t i = 0; i < test::kZideva2DroneCount; ++i) {
        const MobyRecord& d = run->arena.m(test::kZideva2FirstDrone + i);
        EXPECT_GE(d.state, 2) << i;
        EXPECT_LE(d.state, 4) << i;
        // Read as unsigned, so a negative count would come out large and fail as well.
        EXPECT_LE(pvar_read_u16(run->arena.level.table, test::kZideva2FirstDrone + i, vdrp::kTrailCount), 4u) << i;
    }
}

}  // namespace
}  // namespace qz::game
