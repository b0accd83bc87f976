// The gloves' spawns, aims and releases: the throw arc against a plain
// model and as a table of its pull-in and 50-degree rule, the view target,
// the Vure Redar's target search, the release probe and the bounce, the
// draws of each spawn, and the lead of a moving target with its guard for
// a target that outruns the bomb.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero/gloves/glove_throw.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/glove_fakes.hpp"
#include "qz-game/tests/support/item_rig.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game::test {
namespace {

// Each rig starts with a spawn rule in place, so a spawn succeeds unless a test clears the rule.
// The 2.0 given here fits the mine's record test, which expects a scale of 1.0 and calls it
// halved.
RecordingGameServices glove_throw_services() {
    RecordingGameServices game;
    game.spawn_rule = spawn_appended(0, Ps2Float::from_host(2.0f));
    return game;
}

// The hero at (10, 20, 30) facing and aiming along +x, the hero moby at row
// 0 of a four-row table, the launch point at (10.5, 20, 31).
// The services spawn into the next row of the table (a test takes the rule
// away to make them fail) and answer the segment queries as the test sets.
struct GloveRig {
    HeroRecord hero = hero_record_default();
    MobyArray mobys;
    RecordingGameServices game = glove_throw_services();
    // Collects the calls made to the glove object classes as strings such as "decoy 4", so tests
    // can check both which class was called and in what order.
    test::RecordingGloveObjects objects;
    PadState pad;
    // Tests either count the generator steps taken from this value or run a second copy of it in
    // parallel, so a code path that draws once more or once less shows up.
    uint32_t seed = 777;
    std::vector<uint64_t> targets;
    // Copied into the tick info by tick(), so a test that wants a level must set it before it
    // calls tick().
    const CollisionWorld* world = nullptr;
    GloveRig() {
        // Four rows mean that the first spawn or add_object lands in row 4. That is why the tests
        // expect a row of 4 and calls named "mine 4" or "canister 4".
        mobys.records.resize(4);
        mobys.records[0].position = {rf(10), rf(20), rf(30), {}};
        hero.position = {rf(10), rf(20), rf(30), {}};
        hero.equipment.aim.aim_vector = {rf(1), rf(0), rf(0)};
        hero.equipment.gloves.launch_point = {rf(10.5f), rf(20), rf(31)};
    }
    // Builds a fresh tick from the rig's present state. It keeps a pointer to the rig's pad, so
    // the result must not outlive the rig.
    ItemTickInfo tick() const {
        ItemTickInfo t;
        t.env.pad = &pad;
        t.env.hero_row = 0;
        // The eye is 4 behind the hero and 2 above him, looking along +x. Expected view targets
        // therefore start from x 6 and z 32, not from the hero's hand.
        t.env.camera_eye = {rf(6), rf(20), rf(32)};
        t.env.camera_rows = {Ps2Vec{rf(1), rf(0), rf(0), {}}, Ps2Vec{}, Ps2Vec{}};
        t.env.world = world;
        t.env.target_rows = targets;
        // This frame comes back in the spawn records and in the mine's word at byte 92, both
        // expected to be 40.
        t.frame = 40;
        return t;
    }
    // Appends a row and returns its index. The append can move the whole table, so references to
    // records taken before this call must not be used after it; the tests keep row numbers
    // instead.
    uint64_t add_object(uint16_t class_id, size_t bytes) {
        MobyRecord m;
        m.class_id = class_id;
        m.state = 0;
        m.pvars.assign(bytes, 0);
        mobys.records.push_back(m);
        return mobys.size() - 1;
    }
};

// Writes the float's PS2 bit pattern low byte first, so 1.0 (0x3F800000) becomes 00 00 80 3F. The
// checked at() throws if the block is too short for the offset, so a wrong offset ends the test
// instead of writing past the block.
void gt_put_f32(MobyRecord& m, size_t offset, float v) {
    const uint32_t bits = Ps2Float::from_host(v).bits;
    for (size_t i = 0; i < 4; ++i) m.pvars.at(offset + i) = static_cast<uint8_t>(bits >> (8 * i));
}
void gt_put_u32(MobyRecord& m, size_t offset, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) m.pvars.at(offset + i) = static_cast<uint8_t>(v >> (8 * i));
}

// A target with flags 0x1020 and its target block at byte 4 (aim height at +16).
MobyRecord glove_target(float x, float y, float z, float height, uint16_t flags = 0x1020) {
    MobyRecord m;
    // Any state that does not mark the row as freed would do here; the search table uses 128 for a
    // freed one.
    m.state = 1;
    m.flags = flags;
    m.position = {rf(x), rf(y), rf(z), {}};
    // The block begins at byte 4 and its height sits at 4 + 16 = 20, so 24 bytes is the exact
    // minimum. The search table cuts one byte off to get a block that is too short.
    m.pvars.assign(24, 0);
    m.pvars[0] = 4;
    gt_put_f32(m, 20, height);
    return m;
}

// Reads three consecutive floats as a vector. Bomb, mine and canister hold their velocity at
// offset 0, the decoy at 16.
GlovePoint vel3(const MobyRecord& m, size_t offset) {
    return {glove_pvar_f32(m, offset), glove_pvar_f32(m, offset + 4), glove_pvar_f32(m, offset + 8)};
}

// ---- The throw arc ------------------------------------------------------------------

// The arc written out plainly: clamp, heading rule, flight time, lift.
GlovePoint plain_throw_arc(float g, float r, float facing, GlovePoint s, GlovePoint t) {
    const float pi = 3.14159274f;
    float dx = t[0] - s[0], dy = t[1] - s[1], dz = t[2] - s[2];
    const float d = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    // A target out of range is moved along its own line to just inside the range. With r 8.5 and a
    // target 20 ahead, f is 8.49 / 20 = 0.4245 and the target lands at 8.49. The direction is
    // kept, so the heading below is unaffected.
    if (d > r) {
        const float f = d == 0.0f ? 0.0f : (r - 0.01f) / d;
        t = {s[0] + dx * f, s[1] + dy * f, s[2] + dz * f};
    }
    float heading = host::atan2_f32(t[1] - s[1], t[0] - s[0]);
    // The remainder lies strictly between -2 pi and 2 pi, so one correction each way is enough to
    // bring it within half a turn. Facing 3.0 with heading -3.0 gives 6.0, which wraps to about
    // -0.28: nearly aligned, not far off.
    float off = host::fmod_f32(facing - heading, 2.0f * pi);
    if (off > pi) off = off - 2.0f * pi;
    if (off < -pi) off = off + 2.0f * pi;
    float flat = host::sqrt_f32((t[0] - s[0]) * (t[0] - s[0]) + (t[1] - s[1]) * (t[1] - s[1]));
    // The limit is 50 degrees in radians. Either a target too far to the side or one nearer than
    // 1.5 on the flat sends the throw straight ahead.
    if (std::fabs(off) > 0.87266463f || flat < 1.5f) {
        heading = facing;
        // The replacement point sits at the start height, so the rise of the original target no
        // longer affects the lift.
        t = {s[0] + 1.5f * host::cos_f32(facing), s[1] + 1.5f * host::sin_f32(facing), s[2]};
        flat = host::sqrt_f32((t[0] - s[0]) * (t[0] - s[0]) + (t[1] - s[1]) * (t[1] - s[1]));
    }
    // The horizontal speed is fixed, so the flat distance alone sets the flight time: 1.5 units
    // take about 10.6 ticks.
    const float ticks = flat / 0.14166668f;
    float lift = 0.0f;
    // Solves rise = lift * ticks - 0.5 * g * ticks^2 for the lift, so the bomb is at the target's
    // height when it has covered the flat distance.
    if (ticks != 0.0f) lift = ((t[2] - s[2]) + 0.5f * g * ticks * ticks) / ticks;
    // This is the lift of a level throw over the full range. A high target cannot get more, so
    // such a throw falls short instead of going up steeply.
    const float cap = 0.5f * g * (r / 0.14166668f);
    return {0.14166668f * host::cos_f32(heading), 0.14166668f * host::sin_f32(heading), std::min(cap, lift)};
}

// Compares throw_arc with the plain model over random throws. Targets up to 12 away on each axis
// against ranges from 2 to 14 give throws that are pulled in and throws that are not, and facings
// near plus and minus pi exercise the wrap of the angle difference.
TEST(GloveThrowArc, AgreesWithAPlainModel) {
    std::mt19937 gen(51);
    std::uniform_real_distribution<float> pos(-12.0f, 12.0f), ang(-3.1f, 3.1f), range(2.0f, 14.0f);
    for (int i = 0; i < 4000; ++i) {
        // The heights are a quarter of the flat spread, so most pairs differ more across the
        // ground than in height.
        const GlovePoint s{pos(gen), pos(gen), pos(gen) / 4.0f};
        const GlovePoint t{pos(gen), pos(gen), pos(gen) / 4.0f};
        const float facing = ang(gen), r = range(gen);
        const GlovePoint got = throw_arc(kBombGravity, r, facing, s, t);
        const GlovePoint want = plain_throw_arc(kBombGravity, r, facing, s, t);
        // The tolerance grows with the expected value, so small components are held to about 2e-6
        // and larger ones to the same relative error.
        for (size_t k = 0; k < 3; ++k) ASSERT_NEAR(got[k], want[k], 2e-6f * (1.0f + std::fabs(want[k]))) << i;
    }
}

TEST(GloveThrowArc, PullInAndTheFiftyDegreeRule) {
    const float g = kBombGravity;
    // The level lift over the whole range, as in the plain model. It is the expected value for the
    // high target and the upper bound for the one that is pulled in.
    const float cap = g * (8.5f / kThrowSpeed) * 0.5f;
    struct Case {
        const char* what;
        float facing;
        GlovePoint target;
        float heading;  // expected heading of the throw
        float vz;
    };
    // Start at the origin, range 8.5.
    const float d4 = 4.0f / kThrowSpeed;
    const float pulled = (8.5f - 0.01f) / kThrowSpeed;  // ticks to the pulled-in target (flat)
    // The angles 0.855 and 0.89 radians are about 49 and 51 degrees, one on each side of the
    // limit. The 51-degree and too-near targets have heights of 2 and 3 that the expected lift
    // leaves out, which shows that the height is dropped along with the heading. The high target
    // is about 8.25 away, so it is capped without being pulled in first.
    const Case cases[] = {
        {"ahead at 4", 0.0f, {4, 0, 0}, 0.0f, 0.5f * g * d4},
        {"ahead at 20, pulled in to 8.49", 0.0f, {20, 0, 0}, 0.0f, std::min(cap, 0.5f * g * pulled)},
        {"49 degrees off: aimed at", 0.0f, {4 * std::cos(0.855f), 4 * std::sin(0.855f), 0}, 0.855f,
         0.5f * g * d4},
        {"51 degrees off: straight ahead", 0.0f, {4 * std::cos(0.89f), 4 * std::sin(0.89f), 2}, 0.0f,
         0.5f * g * (1.5f / kThrowSpeed)},
        {"nearer than 1.5: straight ahead at the start height", 1.0f, {1.0f, 0.5f, 3}, 1.0f,
         0.5f * g * (1.5f / kThrowSpeed)},
        {"start and target the same", 2.0f, {0, 0, 0}, 2.0f, 0.5f * g * (1.5f / kThrowSpeed)},
        {"high above: the lift is capped", 0.0f, {2, 0, 8}, 0.0f, cap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GlovePoint v = throw_arc(g, 8.5f, c.facing, {0, 0, 0}, c.target);
        EXPECT_NEAR(v[0], kThrowSpeed * std::cos(c.heading), 1e-6f);
        EXPECT_NEAR(v[1], kThrowSpeed * std::sin(c.heading), 1e-6f);
        EXPECT_NEAR(v[2], c.vz, 2e-5f);
    }
    // A zero flight (range 0 pulls every target onto the start) lifts by
    // min(cap, 0) = 0 along the facing.
    const GlovePoint zero = throw_arc(g, 0.0f, 0.5f, {1, 1, 1}, {1, 1, 1});
    EXPECT_NEAR(zero[0], kThrowSpeed * std::cos(0.5f), 1e-6f);
    // At range 0 the cap itself is 0, so the positive lift a level flight would need is cut to
    // exactly 0. That allows an exact comparison here, while the heading needs a tolerance.
    EXPECT_EQ(zero[2], 0.0f);
}

// ---- Aim start, view target, short aim ---------------------------------------------

TEST(GloveAim, StartPointAndViewTarget) {
    GloveRig r;
    const GlovePoint s = glove_aim_start(r.hero);
    // With the aim along +x, the hand lies 0.859039 from the hero at -0.361968 radians and 0.49082
    // above him, which gives about (10.803, 19.696, 30.491).
    EXPECT_FLOAT_EQ(s[0], 10.0f + std::cos(-0.361968f) * 0.859039f);
    EXPECT_FLOAT_EQ(s[1], 20.0f + std::sin(-0.361968f) * 0.859039f);
    EXPECT_FLOAT_EQ(s[2], 30.49082f);
    // A level view: k = 0, distance = 2 s^2 / g = r; no world: five times along the view.
    const GloveAim v = glove_view_target(r.tick(), 8.5f, kBombGravity);
    ASSERT_TRUE(v.found);
    // The level view has no slope, so the distance is the range of 8.5, and five times that from
    // the eye gives x = 6 + 42.5 = 48.5.
    EXPECT_NEAR(v.point[0], 6.0f + 5.0f * 8.5f, 1e-3f);
    EXPECT_FLOAT_EQ(v.point[1], 20.0f);
    EXPECT_FLOAT_EQ(v.point[2], 32.0f);
    // Looking up steeply: the pitch is clamped to 0.5934119 (k = tan).
    GloveRig up;
    ItemTickInfo t = up.tick();
    // This view rises at about 84 degrees, far beyond the clamp of 34, so the result must depend
    // on the clamp and not on the vector itself.
    t.env.camera_rows[0] = {rf(0.1f), rf(0), rf(1), {}};
    const GloveAim high = glove_view_target(t, 8.5f, kBombGravity);
    ASSERT_TRUE(high.found);
    // The range cancels out and leaves the tangent of the clamped pitch, about 0.6745.
    const float ku = 8.5f * host::sin_f32(0.5934119f) / (8.5f * host::cos_f32(0.5934119f));
    const float su = host::sqrt_f32(8.5f * kBombGravity * 0.5f);
    // Since su squared is 8.5 * g / 2, this comes down to (1 - ku) * 8.5, about 2.77. The point
    // ends up near x 19.8 and z 41.3. An upward view thus shortens the distance.
    const float du = (1.0f - ku) * (su + su) * su / kBombGravity;
    EXPECT_FLOAT_EQ(high.point[0], 6.0f + du * 5.0f);
    EXPECT_FLOAT_EQ(high.point[2], 32.0f + ku * du * 5.0f);
    // Looking down: the view ends farther and lower.
    t.env.camera_rows[0] = {rf(1), rf(0), rf(-0.5f), {}};
    const GloveAim down = glove_view_target(t, 8.5f, kBombGravity);
    ASSERT_TRUE(down.found);
    const float k = -0.5f;
    // A slope of -0.5 makes the factor 1.5, so the distance is 12.75 instead of 8.5. Five times
    // that gives x 69.75 and z 32 - 31.875 = 0.125.
    EXPECT_NEAR(down.point[0], 6.0f + 5.0f * (1.0f - k) * 8.5f, 1e-3f);
    EXPECT_NEAR(down.point[2], 32.0f + 5.0f * (1.0f - k) * 8.5f * k, 1e-3f);
}

TEST(GloveAim, ShortAimRangeAndTheLockFlag) {
    // The range follows the look buttons alone, while aiming along the view and keeping the lock
    // also need the hero to be off the board. The board case separates the two: it has the long
    // range but neither of the others.
    struct Case {
        const char* what;
        uint32_t held;
        uint8_t board_lock;
        float range;
        bool lock_kept;
        bool from_view;
    };
    const Case cases[] = {
        {"no look buttons", 0, 0, 2.5f, false, false},
        {"look buttons", 0x01, 0, 3.5f, true, true},
        {"look buttons on a board", 0x04, 1, 3.5f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GloveRig r;
        r.pad.buttons = c.held;
        r.hero.equipment.aim.board_lock = c.board_lock;
        // Starts at 1 so that a cleared lock can be told apart from one that was never touched.
        r.hero.equipment.gloves.bomb_locked = 1;
        const GloveShortAim a = glove_short_aim(r.hero, r.tick());
        EXPECT_EQ(a.range, c.range);
        // The short throws start 0.1 lower than glove_aim_start, at about z 30.39.
        EXPECT_FLOAT_EQ(a.start[2], (30.0f + 0.49082f) - 0.099999994f);
        // Only looking off the board leaves the bomb's lock alone; the other two cases clear it.
        EXPECT_EQ(r.hero.equipment.gloves.bomb_locked, c.lock_kept ? 1u : 0u);
        // Along the view the short range of 3.5 is also stretched five times from the eye, to x =
        // 23.5. Otherwise the target is the start moved ahead by the range itself.
        if (c.from_view)
            EXPECT_NEAR(a.target[0], 6.0f + 5.0f * 3.5f, 1e-3f);
        else
            EXPECT_FLOAT_EQ(a.target[0], a.start[0] + c.range);
    }
}

// ---- Target search ------------------------------------------------------------------

TEST(GloveTargetSearch, WhichTargetIsTaken) {
    struct Case {
        const char* what;
        MobyRecord target;
        bool found;
    };
    // This and the next two records start from the accepted target at 14 and change one thing
    // each, so a refusal can only come from that change.
    MobyRecord freed = glove_target(14, 0, 0, 1);
    freed.state = 128;
    MobyRecord short_block = glove_target(14, 0, 0, 1);
    // The height occupies bytes 20 to 23, so a block of 23 bytes ends one byte before it does.
    short_block.pvars.resize(23);
    MobyRecord no_offset = glove_target(14, 0, 0, 1);
    no_offset.pvars[0] = 0;
    // The rows sit on both sides of each limit. Beyond about 4 units the target must be within 45
    // degrees; nearer, 80 degrees is still taken but 91 is not. The rise counts the aim height:
    // 1.99 passes and 2.0 fails at 5 units, where the elevation is low, so the rise limit alone
    // refuses it. The point 1.5 up at distance 1 is at about 56 degrees and is refused although
    // its rise is under 2.
    const Case cases[] = {
        {"ahead at 14", glove_target(14, 0, 0, 1), true},
        {"ahead at 15: not nearer than the start best", glove_target(15, 0, 0, 1), false},
        {"44 degrees off at 10", glove_target(10 * std::cos(0.77f), 10 * std::sin(0.77f), 0, 0), true},
        {"46 degrees off at 10", glove_target(10 * std::cos(0.80f), 10 * std::sin(0.80f), 0, 0), false},
        {"80 degrees off at 3.9", glove_target(3.9f * std::cos(1.40f), 3.9f * std::sin(1.40f), 0, 0), true},
        {"80 degrees off at 4.1", glove_target(4.1f * std::cos(1.40f), 4.1f * std::sin(1.40f), 0, 0), false},
        {"91 degrees off at 3", glove_target(3 * std::cos(1.59f), 3 * std::sin(1.59f), 0, 0), false},
        {"behind (wrapped heading)", glove_target(-3, -0.01f, 0, 0), false},
        {"rise 1.99 at 3 (elevation 0.585)", glove_target(3, 0, 0, 1.99f), true},
        {"rise 2.0", glove_target(5, 0, 0, 2.0f), false},
        {"elevation above 55 degrees", glove_target(1, 0, 1.5f, 0), false},
        {"without flag 0x20", glove_target(14, 0, 0, 1, 0x1000), false},
        {"without flag 0x1000", glove_target(14, 0, 0, 1, 0x0020), false},
        {"freed", freed, false},
        {"block too short for its offset", short_block, false},
        {"no target block offset", no_offset, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MobyArray mobys;
        mobys.records = {MobyRecord{}, c.target};
        // Row 0 is a default record and row 9 lies past the end of the two-row table. The search
        // must pass over both without failing and without returning them.
        const std::vector<uint64_t> rows{0, 1, 9};
        const GloveTarget t = bomb_target_search(GloveSearchLimits{}, mobys, rows, {0, 0, 0}, 0.0f, GloveSight{});
        EXPECT_EQ(t.found, c.found);
        if (c.found) {
            EXPECT_EQ(t.moby, 1u);
            // The aim point is the target's position raised by its aim height, not the bare
            // position.
            const GlovePoint p{c.target.position.x.to_host(), c.target.position.y.to_host(),
                               c.target.position.z.to_host() + glove_pvar_f32(c.target, 20)};
            EXPECT_EQ(t.aim_point, p);
            EXPECT_FLOAT_EQ(t.heading, std::atan2(p[1], p[0]));
        }
    }
}

TEST(GloveTargetSearch, TheNearestWinsAndTiesKeepTheFirst) {
    MobyArray mobys;
    // Rows 1 and 2 are equally far away, about 6.08, and mirror each other across the facing, so
    // only the order of the row list can decide between them.
    mobys.records = {glove_target(9, 0, 0, 0), glove_target(6, 1, 0, 0), glove_target(6, -1, 0, 0),
                     glove_target(12, 0, 0, 0)};
    const std::vector<uint64_t> rows{0, 1, 2, 3};
    const GloveTarget t = bomb_target_search(GloveSearchLimits{}, mobys, rows, {0, 0, 0}, 0.0f, GloveSight{});
    ASSERT_TRUE(t.found);
    EXPECT_EQ(t.moby, 1u);
    const std::vector<uint64_t> reversed{3, 2, 1, 0};
    // The same table read backwards gives row 2, so a later target must be strictly nearer to
    // replace the best one, and ties follow the list, not the row number.
    EXPECT_EQ(bomb_target_search(GloveSearchLimits{}, mobys, reversed, {0, 0, 0}, 0.0f, GloveSight{}).moby, 2u);
}

// Behind the hero room's wall across lane 1 (x 120, z 9..17) a target is
// not taken when the sight line from the camera crosses the wall; without a
// camera it is; one in front of the wall is taken either way.
TEST(GloveTargetSearch, TheSightLineFromTheCamera) {
    const CollisionWorld world{hero_room_level()};
    MobyArray mobys;
    // Both targets are straight ahead of the start, at 9 and 3 units, well inside the other
    // limits. The sight line is left as the only thing that can refuse the first.
    mobys.records = {glove_target(124, 102, 11, 0.5f), glove_target(118, 102, 11, 0.5f)};
    const std::vector<uint64_t> hidden{0};
    const std::vector<uint64_t> visible{1};
    const GlovePoint start{115, 102, 11};
    const GloveSight sight{&world, true, {114, 102, 11.5f}};
    EXPECT_FALSE(bomb_target_search(GloveSearchLimits{}, mobys, hidden, start, 0.0f, sight).found);
    // The world is still given here, but with the camera marked as absent the sight line is not
    // tested, so the hidden target is taken.
    EXPECT_TRUE(bomb_target_search(GloveSearchLimits{}, mobys, hidden, start, 0.0f, GloveSight{&world, false, {}}).found);
    EXPECT_TRUE(bomb_target_search(GloveSearchLimits{}, mobys, visible, start, 0.0f, sight).found);
}

// ---- Probe and bounce ---------------------------------------------------------------

TEST(GloveProbe, KindsOfAnswer) {
    struct Case {
        const char* what;
        uint64_t kind;
        bool found;
    };
    // A moby and the level both count as hits and pass on the answered point and normal. The
    // whole-world kind has to be looked up in a world, so without one it finds nothing.
    const Case cases[] = {
        {"no hit", kHitNone, false},
        {"a moby", 1, true},
        {"the level", 0, true},
        {"whole-world kind without a world", 0x1FFFFFFFFull, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GloveRig r;
        r.game.line_answer.kind = c.kind;
        r.game.line_answer.point = {rf(1), rf(2), rf(3), {}};
        r.game.line_answer.normal = {rf(0), rf(-1), rf(0), {}};
        // The start height of 1e-40 is too small for a PS2 float, which has no denormals. The
        // recorded query must therefore start at exactly zero bits.
        const GloveHit h = glove_probe(r.mobys, 0, nullptr, r.game, {0, 0, 1e-40f}, {1, 0, 0});
        EXPECT_EQ(h.found, c.found);
        if (c.found) {
            EXPECT_EQ(h.point, (GlovePoint{1, 2, 3}));
            EXPECT_EQ(h.normal, (GlovePoint{0, -1, 0}));
        }
        // One probe makes exactly one segment query; a second would show that the answer was asked
        // for twice.
        ASSERT_EQ(r.game.count('s'), 1u);
        EXPECT_EQ(r.game.of_kind('s')[0].flags, 0u);
        EXPECT_EQ(r.game.of_kind('s')[0].mode, 1u);
        EXPECT_EQ(r.game.of_kind('s')[0].from.z.bits, 0u);  // the denormal flushed
    }
    // The whole-world kind asks the world: the room's wall at x 98.
    const CollisionWorld world{hero_room_level()};
    GloveRig r;
    r.game.line_answer.kind = 0xFFFFFFFFull;
    // The segment runs from x 115 to 124 and so crosses the wall at 120. The one below stops at
    // 119, a unit short of it, and must find nothing.
    const GloveHit wall = glove_probe(r.mobys, 0, &world, r.game, {115, 102, 11.5f}, {124, 102, 11.5f});
    ASSERT_TRUE(wall.found);
    EXPECT_NEAR(wall.point[0], 120.0f, 1e-3f);
    EXPECT_FALSE(glove_probe(r.mobys, 0, &world, r.game, {115, 102, 11.5f}, {119, 102, 11.5f}).found);
}

TEST(GloveBounce, ReflectsAndLosesFourTenths) {
    MobyRecord m;
    m.pvars.assign(16, 0);
    // The bounce moves x, y and z only; the 7 is here to show that w is left as it was.
    m.position.w = rf(7);
    gt_put_f32(m, 0, 1.0f);
    gt_put_f32(m, 4, 0.5f);
    gt_put_f32(m, 8, -2.0f);
    gt_put_f32(m, 12, 3.0f);
    // The normal has length 2 on purpose: it must be brought to unit length before it is used. The
    // offset then moves the bomb 0.0026944447 off the surface, and the x velocity turns from 1 to
    // -1 before the loss.
    glove_bounce(m, {5, 6, 7}, {-2, 0, 0}, 0.0026944447f);
    EXPECT_FLOAT_EQ(m.position.x.to_host(), 5.0f - 0.0026944447f);
    EXPECT_EQ(m.position.y.to_host(), 6.0f);
    EXPECT_EQ(m.position.w.to_host(), 7.0f);
    EXPECT_FLOAT_EQ(glove_pvar_f32(m, 0), -0.6f);
    EXPECT_FLOAT_EQ(glove_pvar_f32(m, 4), 0.3f);
    EXPECT_FLOAT_EQ(glove_pvar_f32(m, 8), -1.2f);
    // The fourth float is not part of the vector and is not reflected, but it loses four tenths as
    // well: 3.0 * 0.6 = 1.8.
    EXPECT_FLOAT_EQ(glove_pvar_f32(m, 12), 1.8f);
    // A zero normal: at the hit point, only scaled.
    glove_bounce(m, {1, 1, 1}, {0, 0, 0}, 0.5f);
    EXPECT_EQ(m.position.x.to_host(), 1.0f);
    // The velocities carry on from the first bounce: -0.6 * 0.6 = -0.36. Dividing by the zero
    // length of this normal would give no usable number, so the reflection must be skipped.
    EXPECT_FLOAT_EQ(glove_pvar_f32(m, 0), -0.36f);
    EXPECT_FLOAT_EQ(glove_pvar_f32(m, 12), 1.08f);
}

TEST(GloveCarry, WhenTheGroundCarries) {
    struct Case {
        const char* what;
        uint16_t flags;
        size_t bytes;
        uint32_t word8;
        uint32_t kind;
        bool bomb;
        bool carried;
    };
    // The ground carries when it has flag 0x20, a nonzero word at byte 8 and a block reaching 64
    // bytes past the offset in that word: 16 + 64 = 80 passes and 79 does not. State kind 15
    // carries the bomb even when the ground has no flag, which is why its rows have flags of 0.
    const Case cases[] = {
        {"a carrying platform", 0x20, 80, 16, 0, false, true},
        {"word 8 zero", 0x20, 80, 0, 0, false, false},
        {"block shorter than word 8 + 64", 0x20, 79, 16, 0, false, false},
        {"without flag 0x20", 0, 80, 16, 0, false, false},
        {"grinding: the bomb only", 0, 80, 16, 15, true, true},
        {"grinding: not the mine", 0, 80, 16, 15, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GloveRig r;
        // The hero rides row 2, so the flags and block set here are the ones that the rule looks
        // at.
        MobyRecord& g = r.mobys.records[2];
        g.flags = c.flags;
        g.pvars.assign(c.bytes, 0);
        gt_put_u32(g, 8, c.word8);
        r.hero.riding = 1;
        r.hero.ride_mover = 2;
        r.hero.state_kind = c.kind;
        r.hero.ride_carry = {rf(0.1f), rf(0.2f), rf(0.3f), {}};
        const std::optional<GlovePoint> v = glove_carried_velocity(r.hero, r.mobys, c.bomb);
        EXPECT_EQ(v.has_value(), c.carried);
        if (v) {
            EXPECT_EQ(*v, (GlovePoint{0.1f, 0.2f, 0.3f}));
        }
    }
}

// ---- Spawns -------------------------------------------------------------------------

TEST(GloveSpawns, DrawsAndClassesPerGlove) {
    using SpawnFn = GloveSpawn (*)(HeroRecord&, MobyArray&, const GloveCall&);
    struct Case {
        const char* what;
        SpawnFn spawn;
        uint8_t gold;
        uint16_t class_id;
        uint32_t draws;
        const char* object_call;
    };
    // The bomb takes three draws for its rotation and two for its spin, the mine only the two for
    // its spin. The decoy and canister draw nothing and are handed to their object classes
    // instead, so they are the ones with an expected call.
    const Case cases[] = {
        {"Vure Redar bomb", bomb_glove_spawn, 0, 121, 5, ""},
        {"Zara Revur mine", mine_glove_spawn, 0, 74, 2, ""},
        {"Vivid Orevi decoy", decoy_glove_spawn, 0, 203, 0, "decoy 4"},
        {"Vivid Orevi gold decoy", decoy_glove_spawn, 1, 1900, 0, "decoy 4"},
        {"Zovod ov Orav canister", doom_glove_spawn, 0, 230, 0, "canister 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GloveRig r;
        // This entry makes the decoy spawn as class 1900 instead of 203. It is 0 in the other
        // rows.
        r.hero.equipment.aim.item_upgrade[25] = c.gold;
        // With this at 2 and the kept light colour at 1, the object classes are expected to
        // receive a flag byte of 3.
        r.hero.map_flag = 2;
        r.hero.light_colour_kept = 1;
        const uint32_t before = r.seed;
        const ItemTickInfo t = r.tick();
        const GloveSpawn s = c.spawn(r.hero, r.mobys, GloveCall{t, r.game, r.seed, r.objects});
        EXPECT_TRUE(s.first);
        EXPECT_EQ(s.second, 4u);
        // Counts how far the generator moved. Draws are shared state, so an extra one would shift
        // every later random result.
        EXPECT_EQ(lcg_steps(before, r.seed), c.draws);
        ASSERT_EQ(r.game.spawns.size(), 1u);
        EXPECT_EQ(r.game.spawns[0].class_id, c.class_id);
        EXPECT_EQ(r.game.spawns[0].frame, 40u);
        // An empty string marks the gloves for which no object call is expected by this table.
        if (*c.object_call != 0) {
            ASSERT_FALSE(r.objects.calls.empty());
            // Only the first call is compared, because the decoy makes a second one, which is
            // checked after the loop.
            EXPECT_EQ(r.objects.calls[0], c.object_call);
            EXPECT_EQ(r.objects.point, (GlovePoint{10.5f, 20, 31}));
            EXPECT_EQ(r.objects.flag_byte, 3);
        }
        // A failed spawn creates nothing, draws nothing and calls no class.
        GloveRig f;
        f.game.spawn_rule = nullptr;
        const uint32_t seed = f.seed;
        const ItemTickInfo ft = f.tick();
        // The result is false with row 0. Row 0 is also the hero's own row here, so callers must
        // check the flag before using the number.
        EXPECT_EQ(c.spawn(f.hero, f.mobys, GloveCall{ft, f.game, f.seed, f.objects}), (GloveSpawn{false, 0}));
        EXPECT_EQ(f.seed, seed);
        EXPECT_TRUE(f.objects.calls.empty());
    }
    GloveRig r;
    const ItemTickInfo t = r.tick();
    decoy_glove_spawn(r.hero, r.mobys, GloveCall{t, r.game, r.seed, r.objects});
    // The limit call must come after the decoy's own, when the new decoy is already in the table.
    EXPECT_EQ(r.objects.calls, (std::vector<std::string>{"decoy 4", "limit"}));
}

TEST(GloveSpawns, TheBombAndMineRecords) {
    GloveRig r;
    r.hero.equipment.aim.aim_vector = {rf(0), rf(1), rf(0)};
    const ItemTickInfo t = r.tick();
    // A second copy of the seed, advanced by the test alone. The checks below must draw in the
    // same order as the spawns: rotation x, y, z, then the two spins, then the mine's two.
    uint32_t model = r.seed;
    const uint64_t b = bomb_glove_spawn(r.hero, r.mobys, GloveCall{t, r.game, r.seed, r.objects}).second;
    const MobyRecord& bomb = r.mobys[b];
    const Ps2Float pi = Ps2Float::from_host(3.14159274f);
    EXPECT_EQ(bomb.rotation.x, ps2_rand_float(model, Ps2Float::from_host(-3.14159274f), pi));
    EXPECT_EQ(bomb.rotation.y, ps2_rand_float(model, Ps2Float::from_host(-3.14159274f), pi));
    EXPECT_EQ(bomb.rotation.z, ps2_rand_float(model, Ps2Float::from_host(-3.14159274f), pi));
    EXPECT_EQ(bomb.rotation.w, ps2::kZero);
    // One and three degrees in radians, the bounds of the spin draws for bomb and mine alike.
    const Ps2Float lo = Ps2Float::from_host(0.017453294f), hi = Ps2Float::from_host(0.05235988f);
    EXPECT_EQ(glove_pvar_f32(bomb, 88), ps2_rand_float(model, lo, hi).to_host());
    EXPECT_EQ(glove_pvar_f32(bomb, 92), ps2_rand_float(model, lo, hi).to_host());
    EXPECT_EQ(bomb.pvars.size(), 128u);
    EXPECT_EQ(glove_pvar_u32(bomb, 80), 1u);
    // The aim vector was turned to +y above, so the stored heading is a quarter turn. The default
    // +x would give 0, which a forgotten write could also leave.
    EXPECT_FLOAT_EQ(glove_pvar_f32(bomb, 108), 1.5707964f);
    EXPECT_EQ(bomb.reserved_word, 511);
    EXPECT_EQ(bomb.spawn_mark, 255);
    EXPECT_EQ(bomb.activation_distance, 255) << "updated wherever it is";
    EXPECT_EQ(bomb.position.x.to_host(), 10.5f);
    EXPECT_EQ(bomb.position.z.to_host(), 31.0f);

    // This spawn appends a row, which may move the table, so the bomb reference above must not be
    // read from here on. The generator carries on from where the bomb left it.
    const uint64_t m = mine_glove_spawn(r.hero, r.mobys, GloveCall{t, r.game, r.seed, r.objects}).second;
    const MobyRecord& mine = r.mobys[m];
    EXPECT_EQ(glove_pvar_f32(mine, 56), ps2_rand_float(model, lo, hi).to_host());
    EXPECT_EQ(glove_pvar_f32(mine, 60), ps2_rand_float(model, lo, hi).to_host());
    // Equal seeds prove that the two spawns together made the seven draws modelled here and no
    // others.
    EXPECT_EQ(model, r.seed);
    EXPECT_EQ(mine.pvars.size(), 128u);
    EXPECT_EQ(glove_pvar_u32(mine, 48), 1u);
    // The frame of the spawn, 40 from the rig's tick.
    EXPECT_EQ(glove_pvar_u32(mine, 92), 40u);
    EXPECT_EQ(glove_pvar_u32(mine, 104), 0xFFFFFFFFu);
    EXPECT_EQ(mine.scale.to_host(), 1.0f);  // halved
    EXPECT_EQ(mine.reserved_word, 511);
    EXPECT_EQ(mine.spawn_mark, 127);
    EXPECT_EQ(mine.activation_distance, 127) << "updated within 127 units of the view";
    EXPECT_EQ(mine.position.y.to_host(), 20.0f);
}

// ---- Aims ---------------------------------------------------------------------------

TEST(GloveBombAim, LockOnAndLookButtons) {
    struct Case {
        const char* what;
        uint32_t held;
        uint8_t board_lock;
        uint64_t lock_before;
        uint64_t lock_after;
    };
    // Looking off the board skips the search, and the two rows for it start from both lock values,
    // since one alone could not tell an untouched lock from one that was set or cleared. On a
    // board the look buttons do not stop the search.
    const Case cases[] = {
        {"no look: the target is locked", 0, 0, 0, 1},
        {"look held: no search, the lock keeps its value (0)", 0x01, 0, 0, 0},
        {"look held: no search, the lock keeps its value (1)", 0x04, 0, 1, 1},
        {"look held on a board: the search runs", 0x01, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GloveRig r;
        r.pad.buttons = c.held;
        r.hero.equipment.aim.board_lock = c.board_lock;
        r.hero.equipment.gloves.bomb_locked = c.lock_before;
        // The target stands about 5 units ahead of the hand and half a unit to the side, well
        // within the search limits. Its aim point is z 30.5.
        r.mobys.records[1] = glove_target(16, 20.5f, 30, 0.5f);
        r.targets = {1};
        // The block starts with only 16 bytes, so the aim has to grow it to 128 before it writes.
        const uint64_t bomb = r.add_object(121, 16);
        const GlovePoint start = bomb_glove_aim(r.hero, r.mobys, r.tick(), bomb);
        EXPECT_EQ(start, glove_aim_start(r.hero));
        EXPECT_EQ(r.hero.equipment.gloves.bomb_locked, c.lock_after);
        const MobyRecord& b = r.mobys[bomb];
        EXPECT_EQ(b.pvars.size(), 128u);
        EXPECT_EQ(glove_pvar_u32(b, 12), 0u);
        GlovePoint target{};
        float range = 8.5f;
        if (c.held != 0 && c.board_lock == 0) {
            // The view target lies at x 48.5, far beyond the range, and throw_arc pulls it back to
            // 8.49 from the hand.
            target = {6.0f + 5.0f * 8.5f, 20.0f, 32.0f};  // along the view
        } else {
            target = {16, 20.5f, 30.5f};
            EXPECT_EQ(r.hero.equipment.gloves.bomb_target, 1u);
            // The stored position is the target's own, z 30, without the aim height that the throw
            // itself uses.
            EXPECT_EQ(r.hero.equipment.gloves.bomb_target_position, (HeroVec3{rf(16), rf(20.5f), rf(30)}));
        }
        const GlovePoint want = throw_arc(kBombGravity, range, 0.0f, start, target);
        const GlovePoint got = vel3(b, 0);
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-6f);
    }
    // The gold upgrade lengthens the looking throw to 11.
    GloveRig g;
    g.pad.buttons = 0x01;
    g.hero.equipment.aim.item_upgrade[10] = 1;
    // The board sends the aim through the search although a look button is held. The rig lists no
    // targets, so nothing is found and the throw goes 11 straight ahead.
    g.hero.equipment.aim.board_lock = 1;
    const uint64_t bomb = g.add_object(121, 128);
    const GlovePoint start = bomb_glove_aim(g.hero, g.mobys, g.tick(), bomb);
    const GlovePoint want = throw_arc(kBombGravity, 11.0f, 0.0f, start, {start[0] + 11.0f, start[1], start[2]});
    EXPECT_EQ(vel3(g.mobys[bomb], 0), want);
}

// Without a camera the looking throw finds no view target (it goes 8.5
// straight ahead, unsearched) and the search takes a target the level hides
// from where the camera would be.
TEST(GloveBombAim, WithoutACamera) {
    for (const bool camera : {true, false}) {
        SCOPED_TRACE(camera ? "camera" : "no camera");
        GloveRig r;
        r.pad.buttons = 0x01;
        const uint64_t bomb = r.add_object(121, 16);
        ItemTickInfo t = r.tick();
        t.env.camera_present = camera;
        const GlovePoint start = bomb_glove_aim(r.hero, r.mobys, t, bomb);
        // Without a camera the target is at the height of the hand, so the lift differs from the
        // throw along the view, whose target is at z 32.
        const GlovePoint target = camera ? GlovePoint{6.0f + 5.0f * 8.5f, 20.0f, 32.0f}
                                         : GlovePoint{start[0] + 8.5f, start[1], start[2]};
        const GlovePoint want = throw_arc(kBombGravity, 8.5f, 0.0f, start, target);
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(vel3(r.mobys[bomb], 0)[k], want[k], 1e-6f);
        // Behind the hero room's wall (x 120), seen from a camera before it.
        const CollisionWorld world{hero_room_level()};
        GloveRig w;
        // Set before w.tick(), which copies the pointer; the world must also outlive its use by
        // this rig.
        w.world = &world;
        w.hero.position = {rf(115), rf(102), rf(11), {}};
        w.mobys.records[0].position = w.hero.position;
        w.mobys.records[1] = glove_target(124, 102, 11, 0.5f);
        w.targets = {1};
        const uint64_t b2 = w.add_object(121, 16);
        ItemTickInfo tw = w.tick();
        tw.env.camera_eye = {rf(114), rf(102), rf(11.5f)};
        tw.env.camera_present = camera;
        bomb_glove_aim(w.hero, w.mobys, tw, b2);
        // Seen from the camera at x 114, the target at 124 is behind the wall and no lock is made.
        // Without a camera no sight line is tested and the same target is locked.
        EXPECT_EQ(w.hero.equipment.gloves.bomb_locked, camera ? 0u : 1u);
    }
}

TEST(GloveMineAim, FortyFiveDegreeThrowAndTheWallRule) {
    // speed = sqrt(min(g h^2 / (2 (h - z)), r g / 2)) with the horizontal
    // distance h (at least 1) and the rise z (h - 0.01 when z >= h).
    const auto speed_of = [](float h, float z, float r) {
        // At 45 degrees both velocity parts equal s, so the rise is z = h - g h^2 / (2 s^2), and
        // solving for s gives the first term. The second term is the same formula for a level
        // throw with h equal to the range.
        return std::sqrt(std::min(kMineGravity * h * h / ((h - z) * 2.0f), r * kMineGravity * 0.5f));
    };
    struct Case {
        const char* what;
        GlovePoint aim;
        uint32_t held;
        uint8_t gold;
        float h, z, r;
    };
    const float k = 1.0f / std::sqrt(2.0f);
    // For 4 ahead on the flat both terms come to 2 g. Near the vertical the first term would be g
    // / 0.02 = 50 g, so the range term of 2 g decides. At 5.99 of 6 the first term, 2.995 g, stays
    // just below the cap of 3 g.
    const Case cases[] = {
        {"flat, 4 ahead", {1, 0, 0}, 0, 0, 4.0f, 0.0f, 4.0f},
        {"45 degrees down", {k, 0, -k}, 0, 0, 4.0f * k, -4.0f * k, 4.0f},
        {"near vertical: h raised to 1, z to h - 0.01", {0.1f, 0, 0.995f}, 0, 0, 1.0f, 0.99f, 4.0f},
        {"look buttons: along the view, pulled in to 5.99", {1, 0, 0}, 0x01, 0, 5.99f, 0.0f, 6.0f},
        {"look buttons with gold: 11.99", {1, 0, 0}, 0x04, 1, 11.99f, 0.0f, 12.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GloveRig r;
        r.pad.buttons = c.held;
        r.hero.equipment.aim.item_upgrade[17] = c.gold;
        r.hero.equipment.aim.aim_vector = {rf(c.aim[0]), rf(c.aim[1]), rf(c.aim[2])};
        const uint64_t mine = r.add_object(74, 0);
        // The camera at the hand, looking along +x.
        ItemTickInfo t = r.tick();
        const GlovePoint start = glove_aim_start(r.hero);
        // With the eye at the hand, the pulled-in target lies exactly 5.99 or 11.99 ahead with no
        // rise. From the rig's usual eye, more than a unit higher, the view would add a rise and
        // the simple numbers in the table would not hold.
        t.env.camera_eye = {rf(start[0]), rf(start[1]), rf(start[2])};
        EXPECT_EQ(mine_glove_aim(r.hero, r.mobys, t, mine), start);
        EXPECT_EQ(r.mobys[mine].pvars.size(), 128u);
        const GlovePoint v = vel3(r.mobys[mine], 0);
        const float speed = speed_of(c.h, c.z, c.r);
        // The horizontal and vertical parts are each compared with the same speed, which is what
        // makes it a 45-degree throw.
        EXPECT_NEAR(std::hypot(v[0], v[1]), speed, 2e-6f);
        EXPECT_NEAR(v[2], speed, 2e-6f);
        EXPECT_NEAR(std::atan2(v[1], v[0]), 0.0f, 1e-5f);
        EXPECT_EQ(glove_pvar_u32(r.mobys[mine], 12), 0u);
    }
    // On a board nothing is written.
    GloveRig board;
    board.hero.equipment.aim.board_lock = 1;
    const uint64_t m3 = board.add_object(74, 0);
    mine_glove_aim(board.hero, board.mobys, board.tick(), m3);
    // The block started with no bytes, so even growing it would be noticed.
    EXPECT_TRUE(board.mobys[m3].pvars.empty());
}

TEST(GloveShortThrows, DecoyAndCanisterVelocityBytes) {
    GloveRig r;
    const uint64_t decoy = r.add_object(203, 0);
    const uint64_t can = r.add_object(230, 0);
    const GlovePoint s1 = decoy_glove_aim(r.hero, r.mobys, r.tick(), decoy);
    const GlovePoint s2 = doom_glove_aim(r.hero, r.mobys, r.tick(), can);
    // Both throws share the same short aim, so they leave from the same point and, with one
    // gravity and one range, get the same velocity.
    EXPECT_EQ(s1, s2);
    const GlovePoint want = throw_arc(kShortThrowGravity, 2.5f, 0.0f, s1, {s1[0] + 2.5f, s1[1], s1[2]});
    EXPECT_EQ(r.mobys[decoy].pvars.size(), 112u);
    // The decoy's velocity begins at byte 16, after a word at 0 that is expected to be zero. The
    // canister's begins at byte 0.
    EXPECT_EQ(vel3(r.mobys[decoy], 16), want);
    EXPECT_EQ(glove_pvar_u32(r.mobys[decoy], 0), 0u);
    EXPECT_EQ(r.mobys[can].pvars.size(), 64u);
    EXPECT_EQ(vel3(r.mobys[can], 0), want);
}

// ---- Releases ---------------------------------------------------------------------

TEST(GloveBombRelease, StateBytesCarryAndGold) {
    struct Case {
        const char* what;
        uint8_t gold;
        uint32_t state;
        bool carried;
        GlovePoint v;
    };
    // The carry of 0.1 is added to x only. The gold upgrade acts only with the hero in state 1: it
    // makes the horizontal parts 1.5 times as large and divides the vertical by 1.5, so 0.3
    // becomes 0.2.
    const Case cases[] = {
        {"plain", 0, 0, false, {0.1f, 0.2f, 0.3f}},
        {"carried", 0, 0, true, {0.2f, 0.2f, 0.3f}},
        {"gold in state 1", 1, 1, false, {0.15f, 0.3f, 0.2f}},
        {"gold in state 0", 1, 0, false, {0.1f, 0.2f, 0.3f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GloveRig r;
        r.hero.equipment.aim.item_upgrade[10] = c.gold;
        r.hero.state = c.state;
        // State kind 15 carries the bomb without needing a platform under the hero, so no ground
        // record has to be set up.
        r.hero.state_kind = c.carried ? 15 : 0;
        r.hero.ride_carry = {rf(0.1f), rf(0), rf(0), {}};
        const uint64_t bomb = r.add_object(121, 128);
        gt_put_f32(r.mobys.records[bomb], 0, 0.1f);
        gt_put_f32(r.mobys.records[bomb], 4, 0.2f);
        gt_put_f32(r.mobys.records[bomb], 8, 0.3f);
        const ItemTickInfo t = r.tick();
        bomb_glove_release(r.hero, r.mobys, GloveCall{t, r.game, r.seed, r.objects}, bomb,
                           GloveLaunch{{11, 20, 30.5f}, {10.5f, 20, 31}});
        const MobyRecord& b = r.mobys[bomb];
        EXPECT_EQ(b.state, 1);
        EXPECT_EQ(glove_pvar_u16(b, 106), 30);
        EXPECT_EQ(glove_pvar_u32(b, 84), 300u);
        // The bomb is put at the aim start (11, 20, 30.5), the first point of the launch, and not
        // at the launch point at x 10.5.
        EXPECT_EQ(b.position.x.to_host(), 11.0f);
        EXPECT_EQ(b.position.z.to_host(), 30.5f);
        const GlovePoint v = vel3(b, 0);
        for (size_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(v[k], c.v[k]);
    }
}

// A target moving at (vx, vy) at `at`, named by the bomb.
struct LeadCase {
    const char* what;
    uint16_t target_class;
    uint32_t intercept;
    float vx, vy;
    GlovePoint at;
};

TEST(GloveBombRelease, LeadingAMovingTarget) {
    // With u pointing from the target to the hero and the bomb at 0.1 horizontally, the closing
    // speed is 0.1 + u.V. A target receding at 0.05 leaves 0.05, one at 0.1 leaves exactly 0, and
    // one at 0.3 leaves -0.2. These are the long, impossible and negative flight times of the
    // table.
    const LeadCase cases[] = {
        {"class 1390 adds the target's velocity", 1390, 0, 0.05f, 0, {20, 20, 30}},
        {"no intercept flag: aimed velocity", 10, 0, 0.05f, 0, {20, 20, 30}},
        {"approaching target", 10, 1, -0.05f, 0, {20, 20, 30}},
        {"receding target", 10, 1, 0.05f, 0, {20, 20, 30}},
        {"off the axis, moving across", 10, 1, 0.02f, -0.04f, {19, 24, 33}},
        {"receding at the bomb's horizontal speed: aimed velocity kept", 10, 1, 0.1f, 0, {20, 20, 30}},
        {"receding faster: negative time kept, the heading rule turns the point", 10, 1, 0.3f, 0, {20, 20, 30}},
    };
    for (const LeadCase& c : cases) {
        SCOPED_TRACE(c.what);
        GloveRig r;
        MobyRecord& tm = r.mobys.records[1];
        tm.class_id = c.target_class;
        tm.position = {rf(c.at[0]), rf(c.at[1]), rf(c.at[2]), {}};
        // Adding the bomb may move the table, so the target record had to be filled in first and
        // its reference is not used again.
        const uint64_t bomb = r.add_object(121, 128);
        MobyRecord& b = r.mobys.records[bomb];
        gt_put_f32(b, 0, 0.1f);
        gt_put_f32(b, 8, 0.05f);
        // The target is row 1 and the word holds 2, one more than the row.
        gt_put_u32(b, 96, 2);
        gt_put_u32(b, 100, c.intercept);
        gt_put_f32(b, 64, c.vx);
        gt_put_f32(b, 68, c.vy);
        gt_put_f32(b, 76, 0.25f);
        const GlovePoint start{10.5f, 20, 30.5f};
        const ItemTickInfo t = r.tick();
        bomb_glove_release(r.hero, r.mobys, GloveCall{t, r.game, r.seed, r.objects}, bomb,
                           GloveLaunch{start, {10.5f, 20, 31}});
        const GlovePoint v = vel3(r.mobys[bomb], 0);
        // A closing speed of zero would turn the flight time into infinity, and this catches it
        // before the exact checks.
        ASSERT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]));
        if (c.target_class == 1390) {
            EXPECT_FLOAT_EQ(v[0], 0.1f + c.vx);
            // For this class the float at byte 76 is also copied to byte 12, next to the velocity.
            EXPECT_FLOAT_EQ(glove_pvar_f32(r.mobys[bomb], 12), 0.25f);
            continue;
        }
        // Two cases keep the aimed velocity bit for bit: no intercept flag, and a closing speed of
        // zero. The exact comparison with 0.1f is sound because the table uses the same literal.
        if (c.intercept == 0 || c.vx == 0.1f) {
            EXPECT_EQ(v, (GlovePoint{0.1f, 0.0f, 0.05f}));
            continue;
        }
        // The model: u from the target toward the hero (10, 20, 30), w = u.V,
        // k = flat distance from the start / (0.1 + w).
        const GlovePoint hp{10, 20, 30};
        const GlovePoint d{hp[0] - c.at[0], hp[1] - c.at[1], hp[2] - c.at[2]};
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const GlovePoint u{d[0] / len, d[1] / len, d[2] / len};
        const float w = u[0] * c.vx + u[1] * c.vy;
        // From 9.5 away, a target approaching at 0.05 gives 9.5 / 0.15, about 63 ticks, and a
        // meeting point near x 16.8. One receding at 0.05 gives 190 ticks and x 29.5, which
        // throw_arc then pulls in.
        const float k = std::hypot(c.at[0] - start[0], c.at[1] - start[1]) / (0.1f + w);
        // An approaching target is moved along its line to the hero, height included. Any other is
        // moved by its own flat velocity and keeps its height.
        GlovePoint point = w > 0.0f ? GlovePoint{c.at[0] + u[0] * w * k, c.at[1] + u[1] * w * k, c.at[2] + u[2] * w * k}
                                    : GlovePoint{c.at[0] + c.vx * k, c.at[1] + c.vy * k, c.at[2]};
        // Receding at 0.3 gives 9.5 / -0.2 = -47.5 ticks and a point at x 5.75, behind the hero.
        // It is more than 90 degrees off, so it is replaced by a point half its distance ahead of
        // him: 10 + 4.25 / 2 = 12.125.
        if (std::fabs(std::atan2(point[1] - hp[1], point[0] - hp[0])) > 1.5707964f)
            point = {hp[0] + std::hypot(point[0] - hp[0], point[1] - hp[1]) * 0.5f, hp[1], hp[2]};
        const GlovePoint n = throw_arc(kBombGravity, 8.5f, 0.0f, start, point);
        // The result is a blend of 65 percent new throw and 35 percent aimed velocity. The aimed y
        // was 0, so the next line has no second term.
        EXPECT_NEAR(v[0], n[0] * 0.65f + 0.1f * 0.35f, 1e-5f);
        EXPECT_NEAR(v[1], n[1] * 0.65f, 1e-5f);
        EXPECT_NEAR(v[2], n[2] * 0.65f + 0.05f * 0.35f, 1e-5f);
    }
}

TEST(GloveBombRelease, AWallAtTheHandHoldsTheBomb) {
    const CollisionWorld world{hero_room_level()};
    GloveRig r;
    r.world = &world;
    r.mobys.records[0].position = {rf(118), rf(102), rf(11.5f), {}};
    const uint64_t bomb = r.add_object(121, 128);
    const ItemTickInfo t = r.tick();
    // The segment from the launch point at x 119 to the aim start at 121 crosses the wall at 120.
    // The bomb must stay there and not appear on the far side.
    bomb_glove_release(r.hero, r.mobys, GloveCall{t, r.game, r.seed, r.objects}, bomb,
                       GloveLaunch{{121, 102, 11.5f}, {119, 102, 11.5f}});
    EXPECT_NEAR(r.mobys[bomb].position.x.to_host(), 120.0f, 1e-3f);
    // The byte at 104 records that the release was stopped by a wall. The second bomb shows that
    // it stays 0 when nothing is hit.
    EXPECT_EQ(r.mobys[bomb].pvars[104], 1);
    // Nothing in the way: at the aim start, the byte clear.
    const uint64_t free_bomb = r.add_object(121, 128);
    bomb_glove_release(r.hero, r.mobys, GloveCall{t, r.game, r.seed, r.objects}, free_bomb,
                       GloveLaunch{{119.5f, 102, 11.5f}, {119, 102, 11.5f}});
    EXPECT_EQ(r.mobys[free_bomb].position.x.to_host(), 119.5f);
    EXPECT_EQ(r.mobys[free_bomb].pvars[104], 0);
}

TEST(GloveReleases, MineDecoyAndCanisterAtAWall) {
    struct Case {
        const char* what;
        uint16_t class_id;
        bool hit;
    };
    const Case cases[] = {
        {"mine, clear", 74, false}, {"mine, wall", 74, true},       {"decoy, clear", 203, false},
        {"decoy, wall", 203, true}, {"canister, clear", 230, false}, {"canister, wall", 230, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GloveRig r;
        if (c.hit) {
            r.game.line_answer.kind = 1;
            r.game.line_answer.point = {rf(10.4f), rf(20), rf(31), {}};
            r.game.line_answer.normal = {rf(-1), rf(0), rf(0), {}};
        }
        const uint64_t obj = r.add_object(c.class_id, 128);
        MobyRecord& o = r.mobys.records[obj];
        // The velocity is written at both offsets, so one setup serves the mine and canister (byte
        // 0) as well as the decoy (byte 16).
        gt_put_f32(o, 0, 0.1f);
        gt_put_f32(o, 16, 0.2f);
        const GloveLaunch launch{{10.6f, 20, 30.5f}, {10.5f, 20, 31}};
        const ItemTickInfo t = r.tick();
        const GloveCall call{t, r.game, r.seed, r.objects};
        if (c.class_id == 74) mine_glove_release(r.hero, r.mobys, call, obj, launch);
        if (c.class_id == 203) decoy_glove_release(r.hero, r.mobys, call, obj, launch);
        if (c.class_id == 230) doom_glove_release(r.hero, r.mobys, call, obj, launch);
        ASSERT_EQ(r.game.count('s'), 1u);
        // Row 0 is the hero, whose own body must not block an object leaving his hand.
        EXPECT_EQ(r.game.of_kind('s')[0].ignore_index, 0u);
        const MobyRecord& m = r.mobys[obj];
        if (c.class_id == 74) {
            EXPECT_EQ(r.objects.calls, (std::vector<std::string>{"mine 4"}));
            EXPECT_EQ(r.objects.point, launch.aim_start);
            // The mine's probe runs at the height of the aim start, 30.5, and ends there, while
            // the decoy's and canister's run toward the launch point.
            EXPECT_EQ(r.game.of_kind('s')[0].from.z.to_host(), 30.5f);
            EXPECT_EQ(r.game.of_kind('s')[0].to.x.to_host(), 10.6f);
            if (c.hit) {
                // On a wall the mine bounces at once: it is set just off the surface, and its
                // velocity turns from 0.1 to -0.06.
                EXPECT_FLOAT_EQ(m.position.x.to_host(), 10.4f - 0.0026944447f);
                EXPECT_FLOAT_EQ(glove_pvar_f32(m, 0), -0.06f);
            }
        }
        if (c.class_id == 203) {
            // The probe reaches 0.2 beyond the launch point.
            EXPECT_FLOAT_EQ(r.game.of_kind('s')[0].to.x.to_host(), 10.7f);
            EXPECT_EQ(r.game.of_kind('s')[0].from.z.to_host(), 31.0f);
            // A decoy that hits goes straight to state 4, stays at the hit point and loses its
            // velocity. Without a hit it keeps flying from the launch point in state 2.
            EXPECT_EQ(m.state, c.hit ? 4 : 2);
            EXPECT_EQ(m.position.x.to_host(), c.hit ? 10.4f : 10.5f);
            EXPECT_EQ(glove_pvar_f32(m, 16), c.hit ? 0.0f : 0.2f);
            EXPECT_EQ(glove_pvar_u16(m, 68), c.hit ? 30 : 0);
            if (c.hit) {
                // Normal -x, yaw 0: a = -1, b = 0: tilt 76 = -atan2(0, 1) = 0, 80 = atan2(-1, 0).
                EXPECT_EQ(glove_pvar_f32(m, 76), 0.0f);
                EXPECT_FLOAT_EQ(glove_pvar_f32(m, 80), -1.5707964f);
            }
        }
        if (c.class_id == 230) {
            EXPECT_EQ(m.state, 2);
            EXPECT_EQ(r.game.of_kind('s')[0].to.x.to_host(), 10.5f);
            if (c.hit) {
                // The canister bounces like the mine but with its own smaller offset from the
                // surface, and its state is 2 whether it hits or not.
                EXPECT_FLOAT_EQ(m.position.x.to_host(), 10.4f - 0.0024722225f);
                EXPECT_FLOAT_EQ(glove_pvar_f32(m, 0), -0.06f);
            } else {
                EXPECT_EQ(m.position.x.to_host(), 10.5f);
                EXPECT_FLOAT_EQ(glove_pvar_f32(m, 0), 0.1f);
            }
        }
    }
}

TEST(GloveReleases, DecoyTiltFromASlopedWall) {
    GloveRig r;
    r.game.line_answer.kind = 0;
    r.game.line_answer.point = {rf(10.4f), rf(20), rf(31), {}};
    // The normal leans along y while the decoy is turned by 0.5, so both tilts come out nonzero.
    // With no turn one of them would be 0 and a swapped sign could go unnoticed.
    r.game.line_answer.normal = {rf(0), rf(-0.6f), rf(0.8f), {}};
    const uint64_t obj = r.add_object(203, 112);
    r.mobys.records[obj].rotation.z = rf(0.5f);
    const ItemTickInfo t = r.tick();
    decoy_glove_release(r.hero, r.mobys, GloveCall{t, r.game, r.seed, r.objects}, obj,
                        GloveLaunch{{10.6f, 20, 30.5f}, {10.5f, 20, 31}});
    // The flat part of the normal turned into the decoy's own frame: a is about -0.288 and b about
    // -0.527. With 0.64 as the square of the upward part, the tilts come to about 0.554 at byte 76
    // and -0.345 at byte 80.
    const float a = -0.6f * std::sin(0.5f), b = -0.6f * std::cos(0.5f);
    EXPECT_NEAR(glove_pvar_f32(r.mobys[obj], 76), -std::atan2(b, std::sqrt(0.64f + a * a)), 1e-6f);
    EXPECT_NEAR(glove_pvar_f32(r.mobys[obj], 80), std::atan2(a, 0.8f), 1e-6f);
}

}  // namespace
}  // namespace qz::game::test
