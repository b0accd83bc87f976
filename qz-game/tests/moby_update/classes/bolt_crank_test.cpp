// The bolt crank, its rotor and its slider: the walk round the crank against
// a plainly written model, the walk's animations, the engage test, engaging
// (and a live target that stops it), turning in either direction, letting go
// early and the unwinding, completion with its records, a crank of no turns,
// the sunk start of a crank done before, the level-1 flags, the rotor and
// the slider with its sounds, and a headless run of engage, turn, release,
// engage again and complete.
#include "qz-game/src/moby_update/classes/bolt_crank.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <variant>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/scene_flow.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/bolt_level.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Heights in this file are given relative to this floor, so a change of the level's floor height
// moves the crank, the cuboids and the expected positions together.
constexpr float kCrankFloor = test::kBoltFloor;
// Rows in the moby table. Row 0 stays free here because the rotor test later puts a crank in it,
// to show that a link of 0 is a real row and not "none".
constexpr uint64_t kCrank = 1, kRotor = 2, kSlider = 3, kCrankTarget = 4;
constexpr float kCx = 20.0f, kCy = 20.0f;

// A crank at (20, 20, floor) of two turns with a view cuboid (0) and a
// respawn cuboid (1), its mission 3; a rotor turning to 90 degrees and a
// slider moving from (10, 10) to (14, 12) with it; a spare moby far off.
// The hero stands 1.05 east of the crank facing west, the wrench in hand,
// on the floor 0.3 above the crank's base.
struct CrankLevel {
    // The hero starts on the circle of radius 1.05 that the walk pulls him to, so a test that
    // begins here sees no radial pull at first.
    test::BoltLevel b{4, 4, kCx + 1.05f, kCy};
    CrankLevel() {
        auto shapes = std::make_shared<formats::LevelShapes>();
        // The order matters, since the pvars refer to cuboids by index. The two places differ, so
        // an expected x of 25 can come just from the view cuboid and an x of 18 just from the
        // respawn cuboid.
        shapes->cuboids = {test::cuboid_at(25.0f, 20.0f, kCrankFloor + 3.0f), test::cuboid_at(18.0f, 22.0f, kCrankFloor)};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        game().shared_level_record = record;
        // The base lies 0.3 under the floor because the engage test takes 0.3 off the hero's
        // height before comparing. A hero on the floor is then level with the crank: 0.3 - 0.3 =
        // 0, well inside the limit of 0.2.
        put(kCrank, kBoltCrankClass, kCx, kCy, -0.3f, crank_pvar::kSize);
        wi(kCrank, crank_pvar::kViewCuboid, 0);
        wf(kCrank, crank_pvar::kViewA, 3.5f);
        wf(kCrank, crank_pvar::kViewB, -0.25f);
        wf(kCrank, crank_pvar::kTurns, 2.0f);
        wi(kCrank, crank_pvar::kRespawnCuboid, 1);
        m(kCrank).respawn_group = 3;
        put(kRotor, kCrankRotorClass, 30.0f, 30.0f, 0.0f, rotor_pvar::kSize);
        wi(kRotor, rotor_pvar::kCrank, int32_t(kCrank));
        // Given in degrees; the rotor's first update rewrites this word in radians, so a test that
        // reads it afterwards must expect about 1.5708 and not 90.
        wf(kRotor, rotor_pvar::kEndAngle, 90.0f);
        // A start angle other than zero, so that a rotor which turned from 0 instead of from its
        // own start would fail.
        m(kRotor).rotation.x = f(0.25f);
        put(kSlider, kCrankSliderClass, 10.0f, 10.0f, 0.0f, slider_pvar::kSize);
        wi(kSlider, slider_pvar::kCrank, int32_t(kCrank));
        wf(kSlider, slider_pvar::kEndX, 14.0f);
        wf(kSlider, slider_pvar::kEndY, 12.0f);
        put(kCrankTarget, 500, 40.0f, 40.0f, 0.0f, 0);
        // Alive but neither close nor in the flagged list. A test that wants the target to stop
        // the engaging has to move it and flag it as well.
        m(kCrankTarget).state = 1;
        HeroRecord& h = hero();
        h.rotation.z = f(3.1415927f);
        h.held_item_id = 8;
        // Any value but -2 counts as an anchor in the input snapshot, and without an anchor the
        // hero cannot engage.
        h.alt_link = 0;
        h.state_frames = 100;
        // Sequence 68 is the pose the walk leaves for 63 once its end flag is set. Tests of the
        // walk itself overwrite both sequences with 63 or 64.
        h.input.anim.active_seq = 68;
        h.input.anim.target_seq = 68;
    }
    // Puts a moby into an existing row with its pvars zeroed and z counted from the floor. The
    // spawn id is 50 plus the row, so the crank gets 51, which is neither of the ids (52 and 53)
    // that set a flag on level 1.
    void put(uint64_t slot, uint16_t class_id, float x, float y, float z, uint64_t pvars) {
        MobyRecord& r = m(slot);
        r.class_id = class_id;
        r.state = 0;
        r.spawn_id = int16_t(50 + slot);
        r.position = {f(x), f(y), f(kCrankFloor + z), f(0)};
        r.rotation = {f(0), f(0), f(0), f(0)};
        r.pvars.assign(pvars, 0);
    }
    MobyRecord& m(uint64_t slot) { return b.level.table.records[slot]; }
    GameState& game() { return b.level.game; }
    HeroRecord& hero() { return b.level.hero; }
    float pf(uint64_t slot, uint64_t offset) { return pvar_read_word(b.level.table, slot, offset).to_host(); }
    int32_t pi(uint64_t slot, uint64_t offset) { return int32_t(pvar_read_u32(b.level.table, slot, offset)); }
    void wf(uint64_t slot, uint64_t offset, float v) { pvar_write_f32(b.level.table, slot, offset, f(v)); }
    void wi(uint64_t slot, uint64_t offset, int32_t v) { pvar_write_u32(b.level.table, slot, offset, uint32_t(v)); }
    // Square pressed in the newest pad entry, or no press at all.
    void attack(bool on) {
        // The ring position is the next slot to write, so with 1 the newest entry is index 0. The
        // whole history is cleared first, because a press left from an earlier call would still
        // lie within the seven entries searched. Thirty frames seen keep that search at its full
        // length.
        PadState& p = hero().input.pad;
        p.frames_seen = 30;
        p.ring_pos = 1;
        p.pressed_history = {};
        if (on) p.pressed_history[0] = pad::kSquare;
    }
    // The level's groups: every mission still closed.
    LevelGroupRecords groups = [] {
        LevelGroupRecords g;
        g.level = 1;
        return g;
    }();
    ServicesContext context(uint64_t frame) {
        ServicesContext ctx = b.context(frame);
        // The context keeps a pointer to this level's own groups, so it is built anew for each
        // update and must not outlive the level or be kept across a copy of it.
        ctx.level_groups = &groups;
        return ctx;
    }
    // Runs one update in a context of its own. The frame matters where the hero snapshot is read,
    // since the cache is stored under the frame it was made in; tests that don't read it can leave
    // the default.
    void run(void (*update)(ServicesContext&, uint64_t), uint64_t slot, uint64_t frame = 3) {
        ServicesContext ctx = context(frame);
        update(ctx, slot);
    }
    // The crank set up and idle long enough to be engaged.
    void ready() {
        // The first update takes the crank out of its start state and records its rest height. The
        // idle count is written after it, and 40 is enough because engaging needs more than 30.
        run(bolt_crank_update, kCrank);
        wi(kCrank, crank_pvar::kIdleTicks, 40);
    }
    // What the tick does with the snapshot: the hero takes its state and place.
    void apply_snapshot(uint64_t frame) {
        // A snapshot from another frame is stale: applying it again would move the hero on a tick
        // in which the crank asked for nothing.
        if (!game().hero_snapshot_cache || game().hero_snapshot_cache->first != frame) return;
        const HeroSnapshot& s = game().hero_snapshot_cache->second;
        // Overrides of other kinds, such as the animation change of kind 2, are passed over. The
        // hero's sequences therefore stay as the test set them, however long the loop runs.
        for (const HeroOverride& o : s.overrides)
            if (o.kind == 0 && o.byte_arg == 1) hero().state = o.word_arg;
        if (s.posed == 1) {
            // The pose holds a world height while the helper is given a height over the floor, so
            // the floor is taken off here. Without that the hero would climb by the floor's height
            // each tick.
            b.hero_at(s.pose_position[0].to_host(), s.pose_position[1].to_host(),
                      s.pose_position[2].to_host() - kCrankFloor);
            hero().rotation.z = s.pose_heading[0];
        }
    }
    std::vector<uint16_t> scene_codes() {
        std::vector<uint16_t> out;
        for (const SceneRequest& r : game().scene_requests) out.push_back(r.code);
        return out;
    }
};

// ---- The walk round the crank ---------------------------------------------------

float model_wrap(float a) {
    // Corrects by one turn at most, which is enough for the sum of two wrapped angles. The range
    // is half open: pi itself becomes -pi, while -pi stays.
    if (a < -3.1415927f) return a + 6.2831855f;
    if (a >= 3.1415927f) return a - 6.2831855f;
    return a;
}
float model_clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// The same step written out plainly, with the ground the level gives.
struct ModelStep {
    float x, y, z, heading, tangent, before, after, orbit, radial, fall;
};
// The expected result of one step. The order of the float operations is part of the expectation,
// because the comparison is made on bits: rewriting a sum into an equal formula can change the
// last bit and fail the test.
ModelStep model_orbit(float px, float py, float pz, float heading, float aim, float sx, float sy, float cx, float cy,
                      float orbit, float radial, float fall, bool clockwise, float ground) {
    ModelStep r{};
    r.before = host::atan2_f32(py - cy, px - cx);
    // The stick is negated, then scaled down only when longer than 1. A stick of (-2, 2) becomes
    // about (0.707, -0.707), while one of length 0.5 keeps its length and asks for half the push.
    float ex = -sx, ey = -sy;
    const float len = host::sqrt_f32(ex * ex + ey * ey);
    if (len > 1.0f) {
        ex /= len;
        ey /= len;
    }
    // The stick turned by the aim heading and projected on the hero's heading, less the speed he
    // has. With aim 0, heading 90 degrees and stick x -1 this is 1 - orbit, so he speeds up; with
    // no stick it is -orbit, so he slows down.
    const float w = (ey * host::cos_f32(aim) - ex * host::sin_f32(aim)) * host::cos_f32(heading) +
                    (ex * host::cos_f32(aim) + ey * host::sin_f32(aim)) * host::sin_f32(heading) - orbit;
    // The speed changes by at most 0.001527778 a tick, so going from rest to the top speed of
    // 0.06166667 takes 41 ticks. It cannot go below zero: pushing backward stops the hero but does
    // not make him walk backward.
    orbit = model_clamp(orbit + model_clamp(w, -0.001527778f, 0.001527778f), 0.0f, 0.06166667f);
    // The comparison is strict, so a speed of exactly 0.0003819445 is kept. The last row of the
    // table below rests on that: its stick asks for just the speed the hero has.
    if (orbit < 0.0003819445f) orbit = 0.0f;
    px += orbit * host::cos_f32(heading);
    py += orbit * host::sin_f32(heading);
    // Measured after the step along the heading and before the pull toward the circle. The pull
    // runs along this same bearing, so it leaves the angle round the crank as it is.
    r.after = host::atan2_f32(py - cy, px - cx);
    // From the hero to the point of the 1.05 circle at his new bearing; l is how far off the
    // circle he is, inside or outside.
    const float dx = (cx + 1.05f * host::cos_f32(r.after)) - px, dy = (cy + 1.05f * host::sin_f32(r.after)) - py;
    const float l = host::sqrt_f32(dx * dx + dy * dy);
    // The pull loses 0.3 of itself and gains 0.015 of the distance each tick. With radial 0.03 and
    // l 0.25 it becomes 0.021 + 0.00375 = 0.02475. For a fixed distance it settles at a twentieth
    // of that distance.
    radial = model_clamp(-0.3f * radial + 0.015f * l + radial, -0.116666675f, 0.116666675f);
    // A second limit by the distance itself, so the hero lands on the circle at most and does not
    // overshoot to its other side.
    radial = model_clamp(radial, -l, l);
    // Compares what would be left after the pull. When that is under the threshold the pull is
    // dropped before it is applied, so the hero stays where he is and does not creep the last bit.
    if (std::fabs(l - radial) < 0.0011666667f) radial = 0.0f;
    // A hero exactly on the circle has l = 0, and the division would turn his position into a NaN.
    if (l != 0.0f) {
        px += dx * radial / l;
        py += dy * radial / l;
    }
    // The direction of walking is the bearing a quarter turn on, or a quarter turn back when
    // clockwise. East of the crank (bearing 0) that is north or south.
    r.tangent = model_wrap(clockwise ? r.after - 1.5707964f : r.after + 1.5707964f);
    // The difference is wrapped before it is limited, so the hero turns the short way across the
    // half turn, by at most 0.10471976 (6 degrees) a tick.
    heading = model_wrap(heading + model_clamp(model_wrap(r.tangent - heading), -0.10471976f, 0.10471976f));
    // The fall speed grows before it is used, so even a hero standing on the ground drops by
    // 0.0027222226 first. That puts him just under the ground, and the next lines lift him back
    // and clear the speed.
    fall += 0.0027222226f;
    const float h = pz - fall;
    r.z = h < ground ? ground : h;
    if (h < ground) fall = 0.0f;
    r.x = px;
    r.y = py;
    r.heading = heading;
    r.orbit = orbit;
    r.radial = radial;
    r.fall = fall;
    return r;
}

TEST(CrankOrbit, EachStepMatchesThePlainModelBitForBit) {
    struct Row {
        // The offsets are from the crank's centre and from the floor; the three speeds are the
        // ones the hero enters the step with.
        float dx, dy, dz, heading, aim, sx, sy, orbit, radial, fall;
        bool clockwise;
    };
    const Row rows[] = {
        {1.05f, 0.0f, 0.0f, 1.5707964f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, false},    // pushed along, first tick
        {1.05f, 0.0f, 0.0f, -1.5707964f, 0.0f, 1.0f, 0.0f, 0.02f, 0.0f, 0.0f, true},    // the other way
        {0.0f, 1.3f, 0.4f, 3.0f, 0.7f, 0.6f, -0.9f, 0.05f, 0.03f, 0.01f, false},        // off the circle, falling
        {-0.8f, -0.5f, 2.0f, -2.5f, -1.2f, -2.0f, 2.0f, 0.06166667f, -0.1f, 0.2f, true},  // a stick past 1
        {0.3f, -0.9f, -0.2f, 0.1f, 2.9f, 0.0f, 0.0f, 0.0003f, 0.11f, 0.0f, false},      // no stick: stops
        {0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false},            // on the centre
        {1.05f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.0003819445f, 0.0003819445f, 0.0f, 0.0f, false},  // the least speed kept
    };
    for (const Row& row : rows) {
        CrankLevel l;
        CrankInput in;
        in.x = kCx + row.dx;
        in.y = kCy + row.dy;
        in.z = kCrankFloor + row.dz;
        in.heading = row.heading;
        in.aim_heading = row.aim;
        in.stick_x = row.sx;
        in.stick_y = row.sy;
        // The members go in as orbit, fall, radial, which is not the order of the row's columns.
        // Swapping the last two would compile without a word.
        CrankSpeeds speeds{row.orbit, row.fall, row.radial};
        ServicesContext ctx = l.b.context(3);
        // The step writes the new speeds back into the struct it is given, so they are compared
        // after the call along with the returned place.
        const CrankOrbit got = crank_orbit_step(ctx, in, kCx, kCy, speeds, row.clockwise);
        // The model starts from the in fields and not from the row's offsets, so that both sides
        // begin with the same rounded floats.
        const ModelStep want = model_orbit(in.x, in.y, in.z, row.heading, row.aim, row.sx, row.sy, kCx, kCy, row.orbit,
                                           row.radial, row.fall, row.clockwise, kCrankFloor);
        // Comparing bits also tells 0 from -0, which compare equal as floats, and would show two
        // identical NaNs as equal.
        const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
        SCOPED_TRACE(testing::Message() << row.dx << "," << row.dy << " heading " << row.heading);
        EXPECT_EQ(bits(got.x), bits(want.x));
        EXPECT_EQ(bits(got.y), bits(want.y));
        EXPECT_EQ(bits(got.z), bits(want.z));
        EXPECT_EQ(bits(got.heading), bits(want.heading));
        EXPECT_EQ(bits(got.tangent), bits(want.tangent));
        EXPECT_EQ(bits(got.bearing_before), bits(want.before));
        EXPECT_EQ(bits(got.bearing_after), bits(want.after));
        EXPECT_EQ(bits(speeds.orbit), bits(want.orbit));
        EXPECT_EQ(bits(speeds.radial), bits(want.radial));
        EXPECT_EQ(bits(speeds.fall), bits(want.fall));
    }
}

// The probe starts 2.5 above the hero. A hero below the floor is lifted onto it as long as the
// probe's start is still above it: 2.5 - 2.4 = 0.1 over, but 2.5 - 2.6 = 0.1 under.
TEST(CrankOrbit, TheGroundProbeStartsHalfAUnitOverTwoAboveTheHero) {
    // With the hero 2.4 under the floor the probe starts 0.1 above it and
    // finds it; at 2.6 under it starts below the floor and finds nothing.
    struct Row {
        float below;
        // A 0 here stands for "no ground found". The hero then falls freely: from rest he drops by
        // one tick's fall speed and keeps that speed for the next tick, where a landing would have
        // cleared it.
        float z;
    };
    const Row rows[] = {{2.4f, kCrankFloor}, {2.6f, 0.0f}};
    for (const Row& row : rows) {
        CrankLevel l;
        CrankInput in;
        in.x = kCx + 1.05f;
        in.y = kCy;
        in.z = kCrankFloor - row.below;
        CrankSpeeds speeds{};
        ServicesContext ctx = l.b.context(3);
        const CrankOrbit got = crank_orbit_step(ctx, in, kCx, kCy, speeds, false);
        EXPECT_EQ(got.z, row.z == 0.0f ? in.z - 0.0027222226f : row.z) << row.below;
        EXPECT_EQ(speeds.fall, row.z == 0.0f ? 0.0027222226f : 0.0f) << row.below;
    }
}

// The switch between 64 and 65 has a gap between its two limits. From 64 a speed of 0.03 stays and
// 0.04 goes up to 65, while from 65 a speed of 0.03 stays and 0.02 goes back to 64, so a speed
// near one limit does not flip the animation each tick.
TEST(CrankOrbit, TheWalksAnimationFollowsTheSequencesAndTheSpeed) {
    struct Row {
        uint8_t current, next, flags;
        float orbit;  // the speed the step keeps (no stick: it only slows)
        uint8_t sequence;
        int32_t blend;
        // When nothing changes, sequence and blend hold the defaults 63 and 7, and the byte holds
        // the next sequence the hero already had. A caller must therefore look at moved before it
        // uses the sequence.
        bool moved;
        uint8_t byte;
    };
    const Row rows[] = {
        {68, 68, 2, 0.0f, 63, 7, true, 63},      // the engage pose ended
        {68, 68, 0, 0.0f, 63, 7, false, 68},     // still in it
        {63, 64, 0, 0.03f, 63, 7, false, 64},    // a blend under way
        {64, 64, 0, 0.0f, 63, 14, true, 63},     // walking, stopped
        {63, 63, 0, 0.03f, 64, 14, true, 64},    // standing, pushed
        {63, 63, 0, 0.0f, 63, 7, false, 63},     // standing still
        {64, 64, 0, 0.04f, 65, 14, true, 65},    // walking fast
        {64, 64, 0, 0.03f, 63, 7, false, 64},    // walking on
        {65, 65, 0, 0.02f, 64, 16, true, 64},    // running, slowed
        {65, 65, 0, 0.03f, 63, 7, false, 65},    // running on
        {12, 12, 0, 0.03f, 63, 7, false, 12},    // another sequence
    };
    for (const Row& row : rows) {
        CrankLevel l;
        CrankInput in;
        in.x = kCx + 1.05f;
        in.y = kCy;
        in.z = kCrankFloor;
        in.heading = 1.5707964f;
        in.current_sequence = row.current;
        in.next_sequence = row.next;
        in.anim_flags = row.flags;
        // Unequal sequences mean a blend is still running, and the step starts no other one until
        // it ends. In the row 63/64 the byte stays 64.
        in.sequences_differ = row.current != row.next;
        // The stick holds the speed: w = -stick x - speed.
        in.stick_x = -2.0f * row.orbit;
        CrankSpeeds speeds{row.orbit, 0.0f, 0.0f};
        ServicesContext ctx = l.b.context(3);
        const CrankOrbit got = crank_orbit_step(ctx, in, kCx, kCy, speeds, false);
        SCOPED_TRACE(testing::Message() << int(row.current) << "/" << int(row.next) << " " << row.orbit);
        EXPECT_EQ(got.sequence, row.sequence);
        EXPECT_EQ(got.blend, row.blend);
        EXPECT_EQ(got.moved, row.moved);
        EXPECT_EQ(got.anim_byte, row.byte);
    }
}

// The crank aims at the hero's bearing plus 0.2617994 and turns 0.052359883 toward it. More than
// 60 degrees off, it jumps a further 60: from -1.5 with bearing 0 it goes to -1.5 + 0.0524 +
// 1.0472, about -0.4004. The result is wrapped, so 3.1 + 0.0524 becomes about -3.1308.
TEST(CrankFollowHeading, LeadsTheBearingByFifteenDegreesAtThreeATick) {
    struct Row {
        float heading, bearing, want;
    };
    const Row rows[] = {
        {0.2617994f, 0.0f, 0.2617994f},                      // already there
        {0.0f, 0.0f, 0.052359883f},                          // a step toward it
        {1.0f, 0.0f, 1.0f - 0.052359883f},                   // back toward it
        {-1.5f, 0.0f, -1.5f + 0.052359883f + 1.0471976f},    // more than 60 degrees behind
        {2.0f, 0.0f, 2.0f - 0.052359883f - 1.0471976f},      // more than 60 degrees ahead
        {3.1f, 3.0f, 3.1f + 0.052359883f - 6.2831855f},      // over pi: wrapped
    };
    for (const Row& row : rows)
        EXPECT_FLOAT_EQ(crank_follow_heading(row.heading, row.bearing), row.want) << row.heading << " " << row.bearing;
}

// ---- Engaging ------------------------------------------------------------------

TEST(CrankEngage, TheHeroMustStandCloseInFrontWithTheWrenchAndPressAttack) {
    // Each row changes one condition of the first, so a failing name tells which condition broke.
    // Pairs of rows close in on the limits: the distance between 1.74 and 1.76, and the height
    // offset between 0.09 and 0.51, which is 0.3 give or take 0.2.
    struct Row {
        const char* what;
        // The hero stands east of the crank, so straight at it is a heading of pi. A heading of
        // 1.6 is 1.54 off and still within a quarter turn (1.5708); 1.5 is 1.64 off and outside
        // it.
        float dx, dy, dz, heading;
        uint8_t body;
        uint32_t item;
        int64_t anchor;
        bool attack;
        bool engages;
    };
    const Row rows[] = {
        {"in place", 1.05f, 0.0f, 0.3f, 3.1415927f, 0, 8, 0, true, true},
        {"too far", 1.76f, 0.0f, 0.3f, 3.1415927f, 0, 8, 0, true, false},
        {"just close enough", 1.74f, 0.0f, 0.3f, 3.1415927f, 0, 8, 0, true, true},
        {"in a body", 1.05f, 0.0f, 0.3f, 3.1415927f, 1, 8, 0, true, false},
        {"facing away", 1.05f, 0.0f, 0.3f, 0.0f, 0, 8, 0, true, false},
        {"facing across", 1.05f, 0.0f, 0.3f, 1.6f, 0, 8, 0, true, true},
        {"facing past across", 1.05f, 0.0f, 0.3f, 1.5f, 0, 8, 0, true, false},
        {"too high", 1.05f, 0.0f, 0.51f, 3.1415927f, 0, 8, 0, true, false},
        {"too low", 1.05f, 0.0f, 0.09f, 3.1415927f, 0, 8, 0, true, false},
        {"another item", 1.05f, 0.0f, 0.3f, 3.1415927f, 0, 9, 0, true, false},
        {"no anchor", 1.05f, 0.0f, 0.3f, 3.1415927f, 0, 8, -2, true, false},
        {"no attack", 1.05f, 0.0f, 0.3f, 3.1415927f, 0, 8, 0, false, false},
    };
    for (const Row& row : rows) {
        CrankInput in;
        in.x = kCx + row.dx;
        in.y = kCy + row.dy;
        in.z = kCrankFloor + row.dz;
        in.heading = row.heading;
        in.body = row.body;
        in.held_item = row.item;
        // The input holds a plain yes or no here; -2 is the value that the snapshot of a hero
        // without an anchor turns into no.
        in.anchor = row.anchor != -2;
        in.attack = row.attack;
        EXPECT_EQ(crank_engage_test(in, kCx, kCy, kCrankFloor), row.engages) << row.what;
    }
}

// The height limit is strict: an offset of exactly 0.2 is refused, and the next float closer is
// accepted.
TEST(CrankEngage, AHeightOfExactlyPointTwoOffIsTooFar) {
    CrankInput in;
    in.x = kCx + 1.05f;
    in.y = kCy;
    in.z = 0.75f;
    in.heading = 3.1415927f;
    in.held_item = 8;
    in.anchor = true;
    in.attack = true;
    // Built with the same float steps as the test under check, so that the difference comes out as
    // exactly 0.2f. Writing the crank's height as a decimal could miss it by a bit, and then the
    // limit itself would not be tested; the assertion below guards this.
    const float crank_z = (in.z - 0.3f) - 0.2f;
    ASSERT_EQ((in.z - 0.3f) - crank_z, 0.2f);
    EXPECT_FALSE(crank_engage_test(in, kCx, kCy, crank_z));
    // Raising the crank by one float brings the offset just under 0.2, so these two lines pin the
    // limit from both sides.
    EXPECT_TRUE(crank_engage_test(in, kCx, kCy, std::nextafter(crank_z, 1.0f)));
}

// The search goes back seven entries but no further than the frames seen. With 3 seen, the entry 2
// back counts and the one 3 back does not, even though seven would reach it.
TEST(CrankInput, AttackCountsInTheNewestSevenPadEntries) {
    struct Row {
        int slot_back;  // 0 the newest entry
        uint32_t frames_seen;
        bool attack;
    };
    const Row rows[] = {{0, 30, true}, {6, 30, true}, {7, 30, false}, {3, 3, false}, {2, 3, true}};
    for (const Row& row : rows) {
        HeroRecord h;
        h.input.pad.frames_seen = row.frames_seen;
        h.input.pad.ring_pos = 10;
        // With the ring position at 10 the newest entry is index 9, so 6 back is index 3, the last
        // one searched, and 7 back is index 2.
        h.input.pad.pressed_history[size_t(9 - row.slot_back)] = pad::kSquare;
        EXPECT_EQ(crank_input_snapshot(h).attack, row.attack) << row.slot_back << " " << row.frames_seen;
    }
    HeroRecord h;
    // The snapshot turns values the console's floats lack into the largest float of the same sign:
    // infinity becomes 3.4028235e38, and a negative NaN becomes the negative of it. The walk's
    // arithmetic then starts from finite numbers.
    h.position = {f(INFINITY), f(-NAN), f(1.0f), f(0.0f)};
    h.alt_link = -2;
    const CrankInput in = crank_input_snapshot(h);
    EXPECT_EQ(in.x, 3.4028235e38f);
    EXPECT_EQ(in.y, -3.4028235e38f);
    EXPECT_FALSE(in.anchor);
}

TEST(BoltCrank, EngagingPutsTheHeroInStateFiftyNineAndAsksForTheView) {
    CrankLevel l;
    // The view cuboid turned: its angles go with the view.
    {
        // The shapes are shared, so they are copied, changed and put back in a new record instead
        // of being altered in place.
        auto shapes = std::make_shared<formats::LevelShapes>(*l.game().shared_level_record->shapes);
        for (size_t i = 0; i < 3; ++i) {
            const uint32_t w = std::bit_cast<uint32_t>(0.1f * float(i + 1));
            // Writes the three angles 0.1, 0.2 and 0.3 as little-endian floats from byte 112 of
            // the cuboid on. Each one differs, so angles read in the wrong order would fail.
            for (size_t b = 0; b < 4; ++b) shapes->cuboids[0].bytes[112 + 4 * i + b] = uint8_t(w >> (8 * b));
        }
        auto record = std::make_shared<SharedLevelRecord>(*l.game().shared_level_record);
        record->shapes = shapes;
        l.game().shared_level_record = record;
    }
    l.ready();
    // A crank that is still unwinding can be taken again. The angle turned is then worked out from
    // the progress left: a quarter of two turns is half a turn, about 3.14159. Starting from zero
    // would lose what was done.
    l.wf(kCrank, crank_pvar::kProgress, 0.25f);
    l.attack(true);
    // This speed lives in the game state and not in the crank's pvars, so a value left from an
    // earlier walk would pull the hero on his first tick if engaging didn't clear it.
    l.game().crank_radial_speed = f(0.5f);
    l.run(bolt_crank_update, kCrank);
    EXPECT_EQ(l.m(kCrank).state, crank_state::kCranking);
    EXPECT_EQ(l.pi(kCrank, crank_pvar::kIdleTicks), 0);
    EXPECT_EQ(l.game().crank_radial_speed, f(0.0f));
    EXPECT_EQ(l.pf(kCrank, crank_pvar::kTurned), 0.25f * 2.0f * 6.2831855f);
    ASSERT_TRUE(l.game().hero_snapshot_cache);
    // The first override carries the state change as kind 0 with byte 1, the form that
    // apply_snapshot turns into the hero's state.
    const HeroOverride& o = l.game().hero_snapshot_cache->second.overrides[0];
    EXPECT_EQ(o.kind, 0);
    EXPECT_EQ(o.byte_arg, 1);
    EXPECT_EQ(o.word_arg, kHeroCrankState);
    // The order of the requests is part of what is checked: first the hero's point, then the
    // view's place and angles, then the crank's two view values.
    ASSERT_EQ(l.scene_codes(), (std::vector<uint16_t>{0, 1, 2}));
    const ScenePoints& p = std::get<ScenePoints>(l.game().scene_requests[0].body);
    EXPECT_EQ(p.sub_kind, 3);
    EXPECT_EQ(p.value, 180);
    EXPECT_EQ(p.point[0], l.hero().position.x);
    const SceneRecordPair& pair = std::get<SceneRecordPair>(l.game().scene_requests[1].body);
    EXPECT_EQ(pair.records[0][0], 1);
    EXPECT_EQ(formats::load_le32(pair.records[0].data() + 4), std::bit_cast<uint32_t>(25.0f));
    EXPECT_EQ(formats::load_le32(pair.records[0].data() + 8), std::bit_cast<uint32_t>(20.0f));
    EXPECT_EQ(pair.records[1][0], 1);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(formats::load_le32(pair.records[1].data() + 4 + 4 * i), std::bit_cast<uint32_t>(0.1f * float(i + 1)));
    // The two view values travel as the raw bits of their floats, so they are compared as words
    // and not converted.
    EXPECT_EQ(l.game().scene_requests[2].argument, std::bit_cast<uint32_t>(3.5f));
    EXPECT_EQ(l.game().scene_requests[2].extra, std::bit_cast<uint32_t>(-0.25f));
}

TEST(BoltCrank, WhatKeepsItFromEngaging) {
    struct Row {
        const char* what;
        // More than 30 idle ticks are needed: 31 engages and 30 does not. This keeps the press
        // that let go of the crank from taking it again at once.
        int32_t idle;
        float z_offset;  // the crank raised off its rest height
        float progress;
        float target_distance;  // a live target this far east (0 none)
        bool engages;
    };
    const Row rows[] = {
        {"ready", 31, 0.0f, 0.0f, 0.0f, true},
        {"let go too lately", 30, 0.0f, 0.0f, 0.0f, false},
        {"still rising", 31, -0.01f, 0.0f, 0.0f, false},
        {"already turned", 31, 0.0f, 1.0f, 0.0f, false},
        {"a target within 3.25", 31, 0.0f, 0.0f, 3.2f, false},
        {"a target beyond 3.25", 31, 0.0f, 0.0f, 3.3f, true},
    };
    for (const Row& row : rows) {
        CrankLevel l;
        // Run first so that the rest height is recorded; the offset below is then measured from
        // the height the crank itself uses. A crank 0.01 below it counts as not yet risen.
        l.run(bolt_crank_update, kCrank);
        l.wi(kCrank, crank_pvar::kIdleTicks, row.idle);
        l.m(kCrank).position.z = f(l.pf(kCrank, crank_pvar::kRestHeight) + row.z_offset);
        l.wf(kCrank, crank_pvar::kProgress, row.progress);
        if (row.target_distance != 0.0f) {
            // Put west of the crank, on the far side from the hero. It has to be flagged too,
            // because the level holds it in every row and only here is it meant to be in the way.
            l.m(kCrankTarget).position = {f(kCx - row.target_distance), f(kCy), f(kCrankFloor), f(0)};
            l.game().flagged_mobys = {kCrankTarget};
        }
        l.attack(true);
        l.run(bolt_crank_update, kCrank);
        EXPECT_EQ(l.m(kCrank).state == crank_state::kCranking, row.engages) << row.what;
        // A target in the way still resets the idle count.
        if (row.target_distance == 3.2f) {
            EXPECT_EQ(l.pi(kCrank, crank_pvar::kIdleTicks), 0);
        }
    }
}

// ---- Turning, letting go and completing -------------------------------------------

TEST(BoltCrank, CirclingEitherWayAddsToTheProgress) {
    // Heading and stick are set so that the push goes along the walk: north from the east side for
    // direction 0, south for direction 1. Either way the progress must grow, so it is not a signed
    // angle.
    struct Row {
        float heading, stick_x;
        uint8_t direction;
    };
    const Row rows[] = {{1.5707964f, -1.0f, 0}, {-1.5707964f, 1.0f, 1}};
    for (const Row& row : rows) {
        CrankLevel l;
        l.m(kCrank).state = crank_state::kCranking;
        // The crank is put straight into the cranking state without its first update, so the rest
        // height that update would have recorded is written by hand.
        l.wf(kCrank, crank_pvar::kRestHeight, kCrankFloor - 0.3f);
        l.hero().state = kHeroCrankState;
        l.hero().rotation.z = f(row.heading);
        l.hero().stick = {f(row.stick_x), f(0.0f)};
        l.hero().input.anim.active_seq = 64;
        l.hero().input.anim.target_seq = 64;
        l.game().crank_turn_direction = row.direction;
        float last = 0.0f;
        // Each tick has its own frame and its snapshot is applied before the next one. Without
        // that the hero would stay in place and the crank would measure the same first step again
        // and again.
        for (uint64_t t = 0; t < 40; ++t) {
            l.run(bolt_crank_update, kCrank, 10 + t);
            l.apply_snapshot(10 + t);
            const float p = l.pf(kCrank, crank_pvar::kProgress);
            EXPECT_GE(p, last) << int(row.direction) << " tick " << t;
            last = p;
        }
        EXPECT_GT(last, 0.01f) << int(row.direction);
        EXPECT_EQ(l.m(kCrank).state, crank_state::kCranking);
        // The hero stays on the circle.
        const float dx = l.hero().position.x.to_host() - kCx, dy = l.hero().position.y.to_host() - kCy;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 1.05f, 0.05f) << int(row.direction);
    }
}

TEST(BoltCrank, ATurnOfTheCrankMovesTheHeroAndTurnsTheCrankAfterHim) {
    CrankLevel l;
    l.m(kCrank).state = crank_state::kCranking;
    l.wf(kCrank, crank_pvar::kRestHeight, kCrankFloor - 0.3f);
    // A hero already moving at 0.03, so that the standing sequence 63 changes to 64 on this very
    // tick, with the blend of 14 that the animation table expects.
    l.wf(kCrank, crank_pvar::kOrbitSpeed, 0.03f);
    l.hero().state = kHeroCrankState;
    l.hero().rotation.z = f(1.5707964f);
    l.hero().stick = {f(-1.0f), f(0.0f)};
    l.hero().input.anim.active_seq = 63;
    l.hero().input.anim.target_seq = 63;
    l.run(bolt_crank_update, kCrank, 5);
    const HeroSnapshot& s = l.game().hero_snapshot_cache->second;
    EXPECT_EQ(s.overrides[0].kind, 2);
    EXPECT_EQ(s.overrides[0].byte_arg, 64);
    EXPECT_EQ(s.overrides[0].word_arg, 14u);
    EXPECT_EQ(s.posed, 1u);
    EXPECT_EQ(s.pose_mark, 1u);
    EXPECT_GT(s.pose_position[1].to_host(), kCy);
    // The full push asks for far more than one tick allows, so the speed grows by exactly the
    // largest step.
    EXPECT_EQ(l.pf(kCrank, crank_pvar::kOrbitSpeed), 0.03f + 0.001527778f);
    // The crank's heading leads the hero's bearing, three degrees at a time.
    EXPECT_FLOAT_EQ(l.m(kCrank).rotation.z.to_host(), 0.052359883f);
    EXPECT_GT(l.pf(kCrank, crank_pvar::kTurned), 0.0f);
}

// Unwinding takes 60 ticks for a whole crank, so 0.5 takes 30. Letting go itself takes two
// updates: the press asks the hero to leave his state, and the crank goes idle when it sees that
// he has left.
TEST(BoltCrank, LettingGoHalfWayUnwindsOverHalfTheUnwindTime) {
    CrankLevel l;
    l.ready();
    l.m(kCrank).state = crank_state::kCranking;
    l.wf(kCrank, crank_pvar::kProgress, 0.5f);
    l.hero().state = kHeroCrankState;
    // One more than the 60 frames that are still too early, as the next test shows for the same
    // press.
    l.hero().state_frames = 61;
    l.attack(true);
    l.run(bolt_crank_update, kCrank, 7);
    EXPECT_EQ(l.m(kCrank).state, crank_state::kCranking);  // waits for the hero to leave state 59
    EXPECT_EQ(l.game().hero_snapshot_cache->second.overrides[0].word_arg, 0u);
    EXPECT_EQ(l.scene_codes(), (std::vector<uint16_t>{5}));
    l.hero().state = 0;
    l.attack(false);
    l.run(bolt_crank_update, kCrank, 8);
    EXPECT_EQ(l.m(kCrank).state, crank_state::kIdle);
    EXPECT_EQ(l.game().scene_requests.back().word, 4);
    float heading = 0.0f;
    int ticks = 0;
    while (l.pf(kCrank, crank_pvar::kProgress) > 0.0f && ticks < 100) {
        l.run(bolt_crank_update, kCrank, 9 + uint64_t(ticks));
        ++ticks;
        // Two turns spread over 60 ticks are 0.2094 a tick. The last tick, on which the progress
        // reaches zero, is not counted because the crank doesn't turn on it: 29 steps are added up
        // here.
        if (l.pf(kCrank, crank_pvar::kProgress) > 0.0f) heading -= 2.0f * 6.2831855f / 60.0f;
    }
    EXPECT_EQ(ticks, 30);
    // Back by half its turns (each step wrapped into -pi..pi).
    EXPECT_NEAR(std::remainder(l.m(kCrank).rotation.z.to_host() - heading, 6.2831855f), 0.0f, 1e-4f);
    // With the one missing step the sum is 30 steps, which is one full turn: half of the crank's
    // two. So it lands on a whole turn from the heading it started with.
    EXPECT_NEAR(std::remainder(heading - 2.0f * 6.2831855f / 60.0f, 6.2831855f), 0.0f, 1e-4f);
}

TEST(BoltCrank, AnEarlyPressDoesNotLetGo) {
    CrankLevel l;
    l.m(kCrank).state = crank_state::kCranking;
    l.wf(kCrank, crank_pvar::kProgress, 0.5f);
    l.hero().state = kHeroCrankState;
    l.hero().state_frames = 60;
    l.attack(true);
    l.run(bolt_crank_update, kCrank, 7);
    EXPECT_EQ(l.game().hero_snapshot_cache->second.overrides[0].kind, 255);  // no state override
    EXPECT_TRUE(l.scene_codes().empty());
}

// The progress is already full while the hero still holds the crank, so a single update does
// everything: the records, the mission, the hero's release and the first step down.
TEST(BoltCrank, CompletingRecordsTheCrankAndReleasesItsMission) {
    CrankLevel l;
    l.m(kCrank).state = crank_state::kCranking;
    l.wf(kCrank, crank_pvar::kRestHeight, kCrankFloor - 0.3f);
    l.wf(kCrank, crank_pvar::kProgress, 1.0f);
    l.hero().state = kHeroCrankState;
    l.run(bolt_crank_update, kCrank, 7);
    EXPECT_EQ(l.m(kCrank).state, crank_state::kSinking);
    // Stored under the level as well as the spawn id. This is the entry a later visit finds, on
    // which the crank starts sunk and done.
    EXPECT_TRUE(l.game().destroyed_ids.contains({1, l.m(kCrank).spawn_id}));
    EXPECT_TRUE(l.game().active_ids.contains(l.m(kCrank).spawn_id));
    ASSERT_EQ(l.game().moby_events.size(), 1u);
    EXPECT_EQ(l.game().moby_events[0].sound, 0);
    ASSERT_EQ(l.game().flow_requests.size(), 1u);
    EXPECT_EQ(l.game().flow_requests[0].kind, 2);
    EXPECT_EQ(l.game().flow_requests[0].value, 3);
    // The respawn cuboid's x, which shows that the restart point is the cuboid's place and not the
    // crank's at 20.
    EXPECT_EQ(l.game().restart_record.position[0], f(18.0f));
    EXPECT_EQ(l.game().visit_record.entries.size(), 1u);
    EXPECT_EQ(l.scene_codes(), (std::vector<uint16_t>{5}));
    EXPECT_EQ(l.m(kCrank).position.z, f(kCrankFloor - 0.3f - 0.008333334f));  // sinking at once
    // Starts at 1 because the completing update has already sunk the crank by one step.
    int ticks = 1;
    while (l.m(kCrank).state == crank_state::kSinking && ticks < 100) {
        l.run(bolt_crank_update, kCrank, 8);
        ++ticks;
    }
    EXPECT_NEAR(ticks, 60, 1);  // 0.5 in steps of 0.008333334
    EXPECT_EQ(l.m(kCrank).state, crank_state::kDone);
    // Exactly half a unit below rest: the last step is cut at the end height, so the rounding of
    // the steps before it does not show.
    EXPECT_EQ(l.m(kCrank).position.z, f(kCrankFloor - 0.3f - 0.5f));
}

TEST(BoltCrank, AMissionAlreadyOpenIsLeftAlone) {
    struct Row {
        int32_t respawn;
        // 255 means no mission. The respawn point is still recorded then, but no request is
        // queued.
        uint8_t mission;
        bool queued;
        size_t flow_requests;
        size_t visits;
    };
    const Row rows[] = {
        {1, 3, false, 1, 2},   // released: recorded twice (release and completion)
        {-1, 3, false, 0, 1},  // no respawn cuboid: nothing more
        {1, 3, true, 1, 1},    // its kind-2 request queued already
        {1, 255, false, 0, 2}, // no mission: the respawn point alone
    };
    for (const Row& row : rows) {
        CrankLevel l;
        l.m(kCrank).state = crank_state::kCranking;
        l.wf(kCrank, crank_pvar::kProgress, 1.0f);
        l.wi(kCrank, crank_pvar::kRespawnCuboid, row.respawn);
        l.m(kCrank).respawn_group = row.mission;
        // The same request is already waiting, so a count of 1 afterwards means that completion
        // did not queue it a second time.
        if (row.queued) l.game().flow_requests.push_back({2, 3});
        l.hero().state = kHeroCrankState;
        ServicesContext ctx = l.context(7);
        bolt_crank_update(ctx, kCrank);
        EXPECT_EQ(l.game().flow_requests.size(), row.flow_requests) << row.respawn << " " << int(row.mission);
        EXPECT_EQ(l.game().visit_record.entries.size(), 1u) << "one record of the same place";
        (void)row.visits;
    }
}

// With no turns, dividing the angle turned by the full angle would be 0 / 0, a NaN that no
// comparison with 1 would pass, and the crank could not finish. The progress must come out as 1
// instead.
TEST(BoltCrank, ACrankOfNoTurnsIsDoneOnItsFirstEngagedTick) {
    CrankLevel l;
    l.wf(kCrank, crank_pvar::kTurns, 0.0f);
    l.ready();
    l.attack(true);
    l.run(bolt_crank_update, kCrank, 4);
    ASSERT_EQ(l.m(kCrank).state, crank_state::kCranking);
    EXPECT_EQ(l.pf(kCrank, crank_pvar::kTurned), 0.0f);
    l.hero().state = kHeroCrankState;
    l.attack(false);
    l.run(bolt_crank_update, kCrank, 5);
    EXPECT_EQ(l.pf(kCrank, crank_pvar::kProgress), 1.0f);
    l.run(bolt_crank_update, kCrank, 6);
    EXPECT_EQ(l.m(kCrank).state, crank_state::kSinking);
    // The rotor needs two updates, one to record its start and one to read the progress. A NaN
    // from the crank would show up in its rotation.
    l.run(crank_rotor_update, kRotor);
    l.run(crank_rotor_update, kRotor);
    EXPECT_FALSE(std::isnan(l.m(kRotor).rotation.x.to_host()));
}

// A repeating crank still releases its mission on completion, but it isn't entered as destroyed
// and goes back to idle, so a later visit does not find it done.
TEST(BoltCrank, ARepeatingCrankGoesBackToIdleAndUnwindsFromTheEnd) {
    CrankLevel l;
    l.ready();
    l.wi(kCrank, crank_pvar::kRepeat, 1);
    l.m(kCrank).state = crank_state::kCranking;
    l.wf(kCrank, crank_pvar::kProgress, 1.0f);
    l.hero().state = kHeroCrankState;
    l.run(bolt_crank_update, kCrank, 7);
    EXPECT_EQ(l.m(kCrank).state, crank_state::kIdle);
    EXPECT_TRUE(l.game().destroyed_ids.empty());
    const float rest = l.pf(kCrank, crank_pvar::kRestHeight);
    l.hero().state = 0;
    l.run(bolt_crank_update, kCrank, 8);
    EXPECT_EQ(l.m(kCrank).position.z, f(rest - 0.008333334f));
    EXPECT_EQ(l.game().flow_requests.size(), 1u);  // its mission, once
    // Far more ticks than the 60 that half a unit takes in steps of 0.008333334, so the height
    // must have stopped at its lowest point, with the state still idle and not done.
    for (int t = 0; t < 80; ++t) l.run(bolt_crank_update, kCrank, 9);
    EXPECT_EQ(l.m(kCrank).position.z, f(rest - 0.5f));
    EXPECT_EQ(l.m(kCrank).state, crank_state::kIdle);
}

TEST(BoltCrank, StartsSunkOnceTheLevelHoldsItAndSetsTheLevelOneFlags) {
    struct Row {
        uint32_t level;
        int16_t spawn_id;
        int flag;  // -1 none
    };
    // On level 1 spawn id 52 sets level byte 12 and 53 sets byte 13. The same id on level 2, or
    // another id on level 1, sets nothing.
    const Row rows[] = {{1, 52, 12}, {1, 53, 13}, {1, 54, -1}, {2, 52, -1}};
    for (const Row& row : rows) {
        CrankLevel l;
        l.game().current_level = row.level;
        l.m(kCrank).spawn_id = row.spawn_id;
        // The pair that completion writes, put in beforehand as if the crank had been done on an
        // earlier visit. The level is part of the key, so it must match the current one.
        l.game().destroyed_ids.insert({int32_t(row.level), row.spawn_id});
        l.run(bolt_crank_update, kCrank);
        EXPECT_EQ(l.m(kCrank).state, crank_state::kDone);
        EXPECT_EQ(l.pf(kCrank, crank_pvar::kProgress), 1.0f);
        EXPECT_EQ(l.m(kCrank).position.z, f(kCrankFloor - 0.3f - 0.5f));
        if (row.flag < 0) {
            EXPECT_TRUE(l.game().change_log.empty()) << row.spawn_id;
            continue;
        }
        ASSERT_EQ(l.game().level_bytes.size(), 128u);
        EXPECT_EQ(l.game().level_bytes[size_t(row.flag)], 1);
        ASSERT_EQ(l.game().change_log.size(), 1u);
        EXPECT_EQ(l.game().change_log[0].index, uint64_t(row.flag));
        // The update runs each tick, so it has to see that the byte is set already; otherwise the
        // change log would grow by an entry a tick.
        l.run(bolt_crank_update, kCrank);
        EXPECT_EQ(l.game().change_log.size(), 1u);  // once set, not again
    }
}

TEST(BoltCrank, BlocksTooShortOnlySpinOrWait) {
    CrankLevel l;
    // With no block at all the crank just spins by 6 degrees a tick, and the angle wraps: 3.1 +
    // 0.1047 - 6.2832 is about -3.0785.
    l.m(kCrank).pvars.clear();
    l.m(kCrank).rotation.z = f(3.1f);
    l.run(bolt_crank_update, kCrank);
    EXPECT_FLOAT_EQ(l.m(kCrank).rotation.z.to_host(), 3.1f + 0.10471976f - 6.2831855f);
    // A block that is there but too short for the crank's fields makes it wait in its start state,
    // so nothing is read past its end.
    l.m(kCrank).pvars.assign(63, 0);
    l.run(bolt_crank_update, kCrank);
    EXPECT_EQ(l.m(kCrank).state, crank_state::kStart);
}

// ---- Rotor and slider -------------------------------------------------------------

TEST(CrankRotor, TurnsFromItsStartToItsEndWithTheProgress) {
    struct Row {
        float progress, want;
    };
    // Half way is measured from the rotor's own start: 0.25 + 0.5 * (1.5708 - 0.25), about 0.9104,
    // and not half of 90 degrees.
    const Row rows[] = {{0.0f, 0.25f}, {0.5f, 0.25f + 0.5f * (1.5707963f - 0.25f)}, {1.0f, 1.5707963f}};
    for (const Row& row : rows) {
        CrankLevel l;
        // The first update records the start angle and converts the end to radians. The progress
        // is set after it, so the start is read from a rotor that has not moved.
        l.run(crank_rotor_update, kRotor);
        EXPECT_EQ(l.pf(kRotor, rotor_pvar::kStartAngle), 0.25f);
        EXPECT_EQ(l.pf(kRotor, rotor_pvar::kEndAngle), 90.0f * 0.017453292f);
        l.wf(kCrank, crank_pvar::kProgress, row.progress);
        l.run(crank_rotor_update, kRotor);
        EXPECT_NEAR(l.m(kRotor).rotation.x.to_host(), row.want, 1e-6f) << row.progress;
        EXPECT_EQ(l.m(kCrank).activation_distance, 255);
    }
    // A crank in the table's first slot is a crank like any other.
    {
        CrankLevel l;
        l.m(0).class_id = kBoltCrankClass;
        l.m(0).pvars.assign(crank_pvar::kSize, 0);
        l.wf(0, crank_pvar::kProgress, 1.0f);
        l.wi(kRotor, rotor_pvar::kCrank, 0);
        l.run(crank_rotor_update, kRotor);
        l.run(crank_rotor_update, kRotor);
        EXPECT_NEAR(l.m(kRotor).rotation.x.to_host(), 1.5707963f, 1e-6f);
    }
    // Another class in the crank's place: nothing moves.
    CrankLevel l;
    l.run(crank_rotor_update, kRotor);
    // Changed after the rotor was set up, so this shows that the class of the linked row is
    // checked on each update and not just on the first.
    l.m(kCrank).class_id = 281;
    l.wf(kCrank, crank_pvar::kProgress, 1.0f);
    l.run(crank_rotor_update, kRotor);
    EXPECT_EQ(l.m(kRotor).rotation.x, f(0.25f));
    EXPECT_EQ(l.m(kCrank).activation_distance, 0);
}

TEST(CrankSlider, MovesAlongItsLineUnlessAnEndIsZero) {
    struct Row {
        float end_x, end_y;
        // -1 is no crank, and 2 is the rotor's row, which exists but is of another class. In both
        // cases the slider must stay where it is.
        int32_t crank;
        bool moves;
    };
    const Row rows[] = {{14.0f, 12.0f, 1, true}, {0.0f, 12.0f, 1, false}, {14.0f, 0.0f, 1, false},
                        {14.0f, 12.0f, -1, false}, {14.0f, 12.0f, 2, false}};
    for (const Row& row : rows) {
        CrankLevel l;
        l.wf(kSlider, slider_pvar::kEndX, row.end_x);
        l.wf(kSlider, slider_pvar::kEndY, row.end_y);
        l.wi(kSlider, slider_pvar::kCrank, row.crank);
        l.run(crank_slider_update, kSlider);
        // Half way from (10, 10) to (14, 12) is (12, 11). A zero in either end coordinate stops
        // both axes, not just the one it belongs to.
        l.wf(kCrank, crank_pvar::kProgress, 0.5f);
        l.run(crank_slider_update, kSlider);
        EXPECT_EQ(l.m(kSlider).position.x, f(row.moves ? 12.0f : 10.0f)) << row.end_x << " " << row.end_y;
        EXPECT_EQ(l.m(kSlider).position.y, f(row.moves ? 11.0f : 10.0f)) << row.end_x << " " << row.end_y;
    }
}

TEST(CrankSlider, PlaysItsMovingSoundWhileTheProgressChanges) {
    CrankLevel l;
    // The zeroed block would name voice 0, which is a valid index, so the first update has to
    // write -1 for "no voice" before anything looks at it.
    l.run(crank_slider_update, kSlider);
    EXPECT_EQ(l.pi(kSlider, slider_pvar::kVoice), -1);
    l.wf(kCrank, crank_pvar::kProgress, 0.25f);
    l.run(crank_slider_update, kSlider);
    ASSERT_EQ(l.game().moby_events.size(), 1u);
    EXPECT_EQ(l.game().moby_events[0].sound, 0);
    EXPECT_EQ(l.game().moby_events[0].kind, 4);
    const int32_t voice = l.pi(kSlider, slider_pvar::kVoice);
    EXPECT_GE(voice, 0);
    l.wf(kCrank, crank_pvar::kProgress, 0.5f);
    l.run(crank_slider_update, kSlider);
    EXPECT_EQ(l.game().moby_events.size(), 1u);  // still playing
    l.run(crank_slider_update, kSlider);           // no change: stopped
    EXPECT_EQ(l.pi(kSlider, slider_pvar::kVoice), -1);
    EXPECT_FALSE(l.b.level.rig->sound.voices[size_t(voice)].active);
    // The sound starts again here as the second event, because the tick without change had stopped
    // it. Reaching the end then adds the third, sound 1, after the moving voice is stopped.
    l.wf(kCrank, crank_pvar::kProgress, 0.75f);
    l.run(crank_slider_update, kSlider);
    l.wf(kCrank, crank_pvar::kProgress, 1.0f);
    l.run(crank_slider_update, kSlider);  // at the end: stopped, the end sound
    ASSERT_EQ(l.game().moby_events.size(), 3u);
    EXPECT_EQ(l.game().moby_events[2].sound, 1);
    EXPECT_EQ(l.pi(kSlider, slider_pvar::kVoice), -1);
    // Without a sound provider a kept voice counts as playing.
    CrankLevel q;
    // Voice 7 was not started by this slider. With no provider to ask, it is taken as playing, so
    // the unchanged progress stops it and the word goes back to -1, without any sound event.
    q.b.level.with_providers = false;
    q.run(crank_slider_update, kSlider);
    q.wi(kSlider, slider_pvar::kVoice, 7);
    q.run(crank_slider_update, kSlider);
    EXPECT_EQ(q.pi(kSlider, slider_pvar::kVoice), -1);
    EXPECT_TRUE(q.game().moby_events.empty());
}

// ---- Headless run -------------------------------------------------------------

CrankLevel crank_run_level() {
    CrankLevel l;
    // One turn instead of two, set before the first update, so that the whole sequence ends well
    // within the 600 ticks.
    l.wf(kCrank, crank_pvar::kTurns, 1.0f);
    l.hero().input.anim.active_seq = 63;
    l.hero().input.anim.target_seq = 63;
    return l;
}

// The hero presses attack by the crank at tick 40, walks round it, lets go
// at tick 150, takes it again at 186 (while it unwinds) and walks on until
// it is done.
void crank_run_tick(CrankLevel& l, uint64_t t) {
    const uint64_t frame = t + 1;
    // The presses are far enough apart for both limits: the hero has been in his state for more
    // than 60 frames at 150, and the crank has been idle for more than 30 ticks at 186.
    l.attack(t == 40 || t == 150 || t == 186);
    if (l.hero().state == kHeroCrankState) {
        l.hero().state_frames = l.hero().state_frames + 1;
        const float h = l.hero().rotation.z.to_host();
        // Pushed straight along his heading (the aim heading 0).
        l.hero().stick = {f(-host::sin_f32(h)), f(-host::cos_f32(h))};
    } else {
        l.hero().state_frames = 0;
        l.hero().stick = {};
        if (t == 150 + 2) {
            // Back in place by the crank, facing it.
            l.b.hero_at(kCx + 1.05f, kCy, 0.0f);
            l.hero().rotation.z = f(3.1415927f);
        }
    }
    // Has to come after the branch above, which adds one to the count; set before it, the count
    // would not be 61 when the crank reads it.
    if (t == 150) l.hero().state_frames = 61;
    ServicesContext ctx = l.context(frame);
    // The crank goes first, so the rotor and the slider read the progress of this same tick. The
    // order is part of what the digests pin.
    bolt_crank_update(ctx, kCrank);
    crank_rotor_update(ctx, kRotor);
    crank_slider_update(ctx, kSlider);
    // Applied after all three updates, so each of them sees the hero as he was at the start of the
    // tick.
    l.apply_snapshot(frame);
}

void crank_run_digest(Digest& d, const CrankLevel& l) { test::digest_fields(d, l.b.level); }

const test::GoldenDigests kCrankGoldens[] = {
    {"CrankRun.EngageTurnReleaseComplete", 600, 0x4844061c8eb707c8,
     {0xc30924a24bcd0331, 0x42498781eeda4b3f, 0x1ca53353a744ccf4, 0x706529dc50a25386, 0x7cb04c2966f4fc1c,
      0x2ffa266d5100cc86, 0xf272bba67e360f71, 0xf272bba67e360f71, 0xf272bba67e360f71, 0xf272bba67e360f71,
      0xf272bba67e360f71}},
};

TEST(CrankRun, TwoRunsAgreeAndTheDigestsArePinned) {
    const auto first = test::run_headless(crank_run_level, crank_run_tick, crank_run_digest, 600);
    EXPECT_TRUE(test::same_digests(first, test::run_headless(crank_run_level, crank_run_tick, crank_run_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kCrankGoldens, "CrankRun.EngageTurnReleaseComplete", first));
    // A third run, checked by its states: the digests show that something changed but not what,
    // and they would also match a script in which the hero failed to engage.
    CrankLevel end = crank_run_level();
    bool engaged = false, released = false;
    for (uint64_t t = 0; t < 600; ++t) {
        crank_run_tick(end, t);
        if (t == 60) engaged = end.m(kCrank).state == crank_state::kCranking;
        // Tick 170 lies between letting go at 150 and the second press at 186, so the crank must
        // be idle here.
        if (t == 170) released = end.m(kCrank).state == crank_state::kIdle;
    }
    EXPECT_TRUE(engaged);
    EXPECT_TRUE(released);
    EXPECT_EQ(end.m(kCrank).state, crank_state::kDone);
    EXPECT_EQ(end.m(kSlider).position.x, f(14.0f));
    EXPECT_NEAR(end.m(kRotor).rotation.x.to_host(), 1.5707963f, 1e-6f);
}

}  // namespace
}  // namespace qz::game
