// The dedaza flock: the leader's set-up of the shared tuning words, the
// spawn of its members (their values and six draws each), the circle and the
// path with its wait for the flock, the members' steering against a plainly
// written model, the flight from a too-close neighbour, the hero as a
// neighbour, the wander's draws, short blocks, and a headless run, pinned.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/flock.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace flp = dedaza_flock_pvar;
namespace flmp = dedaza_flock_member_pvar;
namespace fg = dedaza_flock_global;

// Index into the records. Slot 0 is the hero's record in the tests below, and the words that point
// at a record hold its index plus one, so the leader appears as 2 there.
constexpr uint64_t kLeader = 1;

// The shared words are kept as raw bits, so a float has to be rebuilt from them, and a write has
// to store the bits, as the tests do with f(7.0f).bits.
float word_f(const GameState& g, uint32_t address) {
    return Ps2Float{ps2_global_read(g.console_globals, address)}.to_host();
}

// One leader in slot 1 with a zeroed block, so the first tick does the set-up and the spawn. Only
// the leader is ever updated here; its update moves the members too. The accessors default to the
// leader's slot and take a member's index as their last argument.
struct FlockRig {
    test::MobyRunLevel level;
    uint64_t frame = 1;
    // A path of -1 makes the leader circle with the given radius; 0 and up picks an entry of the
    // path table. The free records bound how many members can spawn.
    explicit FlockRig(int32_t members = 4, float radius = 6.0f, int32_t path = -1, uint64_t free = 40)
        : level(test::MobyRunLevel::plain(2, free)) {
        MobyRecord& m = level.table.records[kLeader];
        m.class_id = kDedazaFlockLeaderClass;
        m.state = 1;
        m.position = {f(100.0f), f(200.0f), f(50.0f), f(0.0f)};
        // Comes before the writes below, because it replaces the whole block and would wipe them.
        m.pvars.assign(flp::kBlock, 0);
        set(flp::kCount, static_cast<uint32_t>(members));
        set_f(flp::kRadius, radius);
        set(flp::kPath, static_cast<uint32_t>(path));
        level.view_position = m.position;
    }
    MobyRecord& m(uint64_t slot = kLeader) { return level.table.records[slot]; }
    int32_t i32(uint64_t at, uint64_t slot = kLeader) {
        return static_cast<int32_t>(pvar_read_u32(level.table, slot, at));
    }
    float f32(uint64_t at, uint64_t slot = kLeader) { return pvar_read_word(level.table, slot, at).to_host(); }
    void set(uint64_t at, uint32_t v, uint64_t slot = kLeader) { pvar_write_u32(level.table, slot, at, v); }
    void set_f(uint64_t at, float v, uint64_t slot = kLeader) { pvar_write_f32(level.table, slot, at, f(v)); }
    float x(uint64_t slot = kLeader) { return m(slot).position.x.to_host(); }
    float y(uint64_t slot = kLeader) { return m(slot).position.y.to_host(); }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        dedaza_flock_update(ctx, kLeader);
    }
    // Reads the leader's 32 slot words, each a record index plus one with 0 for empty: a word of 4
    // gives index 3. Empty slots are passed over, so position i in the result is slot i only while
    // no earlier slot is empty.
    std::vector<uint64_t> members() {
        std::vector<uint64_t> out;
        for (uint32_t i = 0; i < 32; ++i) {
            const int32_t s = i32(flp::slot(i));
            if (s > 0) out.push_back(static_cast<uint64_t>(s - 1));
        }
        return out;
    }
};

// ---- Set-up and spawn ----------------------------------------------------------------

TEST(DedazaFlock, FirstLeaderSetsTheSharedWordsOnce) {
    // Four members spawn by default. The count of 5 planted below differs from that, so the pull
    // can only have come from the planted word.
    FlockRig r;
    r.set(flp::kActive, 5);
    r.tick();
    const GameState& g = r.level.game;
    EXPECT_EQ(ps2_global_read(g.console_globals, fg::kSetUp), 1u);
    EXPECT_EQ(word_f(g, fg::kPull), 5.0f * 2.073f) << "the count at 168 before the tick clears it";
    EXPECT_EQ(word_f(g, fg::kLift), 2.0f);
    EXPECT_EQ(word_f(g, fg::kNear), 1.0f);
    EXPECT_EQ(word_f(g, fg::kUnused2), 1.0f);
    EXPECT_EQ(ps2_global_read(g.console_globals, fg::kUnused0), 0u);
    EXPECT_EQ(r.i32(flp::kActive), 0);
    // A second leader leaves them; the count on the next tick rewrites the pull.
    r.level.game.console_globals[fg::kLift] = f(7.0f).bits;
    // The set-up flag is already 1, so the planted lift of 7 has to survive instead of going back
    // to 2.
    r.tick();
    EXPECT_EQ(word_f(r.level.game, fg::kLift), 7.0f);
    EXPECT_EQ(r.i32(flp::kActive), 0) << "members spawned out of the update order are not counted";
    // Clearing the flags puts the spawned members into the update order, where the count can see
    // them.
    for (const uint64_t s : r.members()) r.m(s).flags = 0;
    // 128 is the first state left out: of four members, three remain to be counted.
    r.m(r.members()[3]).state = 128;
    r.tick();
    EXPECT_EQ(r.i32(flp::kActive), 3) << "counted again while 0: the members in the update order below state 128";
    EXPECT_EQ(word_f(r.level.game, fg::kPull), 3.0f * 2.073f);
    // Four members would now qualify, but a count that is not 0 is kept, so it stays at 3.
    r.m(r.members()[3]).state = 0;
    r.tick();
    EXPECT_EQ(r.i32(flp::kActive), 3) << "counted once";
}

TEST(DedazaFlock, SpawnGivesEachMemberItsValuesAndSixDraws) {
    struct Case {
        const char* what;
        int32_t count;
        uint64_t free;
        size_t spawned;
    };
    // The last row asks for 6 members with 3 free records: three spawn and the other slots stay 0.
    const Case cases[] = {
        {"four", 4, 40, 4},
        {"the count is taken at most as 32", 40, 40, 32},
        {"a negative count spawns none", -3, 40, 0},
        {"a full table leaves the slots empty", 6, 3, 3},
    };
    for (const Case& c : cases) {
        FlockRig r(c.count, 6.0f, -1, c.free);
        const uint32_t seed = r.level.seed;
        r.tick();
        const std::vector<uint64_t> ms = r.members();
        ASSERT_EQ(ms.size(), c.spawned) << c.what;
        // Four members take 24 draws and 32 take 192. The full table takes 18, not 36, so a spawn
        // that fails uses no draws.
        EXPECT_EQ(r.level.seed, rand_steps(seed, static_cast<int>(6 * c.spawned))) << c.what;
        // Set even when nothing spawned, as in the row with a negative count.
        EXPECT_EQ(r.i32(flp::kStarted), 1) << c.what;
        for (const uint64_t s : ms) {
            const MobyRecord& m = r.m(s);
            EXPECT_EQ(m.class_id, kDedazaFlockMemberClass);
            EXPECT_EQ(m.pvars.size(), flmp::kBlock);
            EXPECT_EQ(m.activation_distance, 127);
            EXPECT_EQ(m.spawn_mark, 127);
            EXPECT_EQ(r.i32(flmp::kLeader, s), static_cast<int32_t>(kLeader + 1));
            EXPECT_EQ(pvar_read_u16(r.level.table, s, flmp::kAvoidCount), 2);
            // Classes, ranges and strengths are parallel lists: entry 1 has its class 2 bytes on,
            // and its range and strength 4 bytes on.
            EXPECT_EQ(pvar_read_u16(r.level.table, s, flmp::kAvoidClasses), 85);
            EXPECT_EQ(pvar_read_u16(r.level.table, s, flmp::kAvoidClasses + 2), 494);
            EXPECT_EQ(pvar_read_u16(r.level.table, s, 92), 0xFFFF);
            EXPECT_EQ(r.f32(flmp::kAvoidRange, s), 1.0f);
            EXPECT_EQ(r.f32(flmp::kAvoidRange + 4, s), 5.0f);
            EXPECT_EQ(r.f32(flmp::kAvoidStrength + 4, s), 1.694f);
            EXPECT_EQ(r.f32(flmp::kVertical, s), 1.056f);
            EXPECT_EQ(r.f32(flmp::kRange, s), 10.0f);
            EXPECT_EQ(r.f32(flmp::kWanderSize, s), 0.003f);
            // Measured from where the leader stands after the tick, since it moves before it
            // spawns. The drawn distance lies between 0.6 and 0.9; the bounds leave 0.01 each way
            // for float rounding.
            const float dx = r.x(s) - r.x(), dy = r.y(s) - r.y(), dz = m.position.z.to_host() - 50.0f;
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            EXPECT_GE(d, 0.59f) << c.what;
            EXPECT_LE(d, 0.91f) << c.what;
            EXPECT_GE(m.anim.speed.to_host(), 0.6f);
            EXPECT_LT(m.anim.speed.to_host(), 1.2f);
        }
    }
}

// Replays the six draws from the seed saved before the tick. All members share one random stream,
// so swapping two draws would change every value after them even though the number of draws stayed
// the same.
TEST(DedazaFlock, MemberDrawsComeInTheirOrder) {
    FlockRig r(1);
    uint32_t seed = r.level.seed;
    // A class scale other than 1 shows that the draw multiplies it: a draw of 1.1 gives 2.2, not
    // 1.1.
    r.level.classes->templates[kDedazaFlockMemberClass] = MobySpawnTemplate{.scale = f(2.0f)};
    r.tick();
    const uint64_t s = r.members().at(0);
    const float scale = ps2_rand_float(seed, f(0.7f), f(1.3f)).to_host();
    const Ps2Float heading = ps2_rand_angle(seed);
    const Ps2Float speed = ps2_rand_float(seed, f(0.6f), f(1.2f));
    // The first angle turns about z and the second tilts from the z axis, so the offset has length
    // d in any direction. The exact matches below also show that members are not steered on the
    // tick that spawns them.
    const float a = ps2_rand_angle(seed).to_host();
    const float b = ps2_rand_angle(seed).to_host();
    const float d = ps2_rand_float(seed, f(0.6f), f(0.9f)).to_host();
    EXPECT_EQ(r.m(s).scale.to_host(), 2.0f * scale);
    EXPECT_EQ(r.m(s).rotation.z, heading);
    EXPECT_EQ(r.m(s).anim.speed, speed);
    EXPECT_EQ(r.x(s), r.x() + d * (host::cos_f32(a) * host::sin_f32(b))) << "around the leader, moved first";
    EXPECT_EQ(r.m(s).position.z.to_host(), 50.0f + d * host::cos_f32(b));
}

// ---- The leader ------------------------------------------------------------------------

TEST(DedazaFlock, CircleLeaderGoesRoundItsFirstPosition) {
    // No members: the circling leader, unlike the one on a path, does not wait for a flock.
    FlockRig r(0, 6.0f);
    float angle = 0.0f;
    for (int i = 0; i < 1000; ++i) {
        r.tick();
        // A turn of 2 pi in 1800 ticks. The angle passes pi near tick 900, so 1000 ticks cover the
        // wrap and end near 3.49 - 6.28 = -2.79.
        angle = angle + 0.00349065871f;
        // Pi is taken off twice, not 2 pi once, because each step rounds as a float and the
        // comparison is exact.
        if (angle >= 3.14159265f) angle = (angle + -3.14159265f) + -3.14159265f;
        ASSERT_EQ(r.f32(flp::kAngle), angle) << i;
        // Already on the first tick the leader stands on the rim, near x 106, not at its start of
        // 100.
        ASSERT_EQ(r.x(), 100.0f + 6.0f * host::cos_f32(angle)) << i;
        ASSERT_EQ(r.y(), 200.0f + 6.0f * host::sin_f32(angle)) << i;
        ASSERT_EQ(r.m().position.z.to_host(), 50.0f);
    }
    EXPECT_LT(r.f32(flp::kAngle), 0.0f) << "past pi it wraps";
    // The centre keeps the first position; taking it from the moving leader would make the circle
    // drift.
    EXPECT_EQ(r.f32(flp::kCentre), 100.0f);
}

TEST(DedazaFlock, PathLeaderWaitsForItsFlock) {
    struct Case {
        const char* what;
        float member_x;  // the one member's x (y on the path line); none below -1000
        float expect_x;
    };
    // On a path along x at y 200 from x 100 to x 120, the leader at x 104:
    // it advances by 3 - n with a member n < 3 away, else it stays at its
    // projection on the segment.
    const Case cases[] = {
        {"member 1 away: 2 on", 105.0f, 106.0f},
        {"member at the leader: 3 on", 104.0f, 107.0f},
        {"member 3 away: held", 107.0f, 104.0f},
        {"member far: held", 150.0f, 104.0f},
        {"no member: held", -2000.0f, 104.0f},
    };
    for (const Case& c : cases) {
        FlockRig r(1, 6.0f, 0);
        r.level.game.path_table = {{{f(100.0f), f(200.0f), f(50.0f), f(0.0f)}, {f(120.0f), f(200.0f), f(50.0f), f(2.0f)}}};
        // The first tick spawns the member; the scene is laid out afterwards so that the spawn
        // cannot overwrite it.
        r.tick();
        const uint64_t s = r.members().at(0);
        // Emptying the slot word takes the member out of the flock though its record remains.
        if (c.member_x < -1000.0f) r.set(flp::slot(0), 0);
        r.m(s).position = {f(c.member_x), f(200.0f), f(50.0f), f(0.0f)};
        // Height and w are put off the path on purpose. The 0.7 of height must not count in the
        // gap to the member: in the first case that would make it 1.22 and the step 1.78, not 2.
        r.m().position = {f(104.0f), f(200.0f), f(50.7f), f(9.0f)};
        r.tick();
        EXPECT_EQ(r.x(), c.expect_x) << c.what;
        EXPECT_EQ(r.m().position.z.to_host(), 50.0f) << c.what << ": onto the path";
        EXPECT_EQ(r.m().position.w.to_host(), 2.0f) << c.what << ": the point's w plus the segment's w rise";
    }
}

TEST(DedazaFlock, PathLeaderPassesToTheNextSegmentAndWraps) {
    FlockRig r(1, 6.0f, 0);
    r.level.game.path_table = {{{f(100.0f), f(200.0f), f(50.0f), f(0.0f)},
                                {f(110.0f), f(200.0f), f(50.0f), f(0.0f)},
                                {f(110.0f), f(210.0f), f(50.0f), f(0.0f)}}};
    r.tick();
    const uint64_t s = r.members().at(0);
    // One unit before the corner with the member on the leader: the full step of 3 spends 1
    // reaching x 110 and carries 2 into the next segment.
    r.m().position = {f(109.0f), f(200.0f), f(50.0f), f(0.0f)};
    r.m(s).position = r.m().position;
    r.tick();
    EXPECT_EQ(r.i32(flp::kPoint), 1);
    EXPECT_EQ(r.x(), 110.0f);
    EXPECT_EQ(r.y(), 202.0f) << "the 2 beyond the corner along the next segment";
    // From the last point the segment runs back to point 0.
    r.set(flp::kPoint, 2);
    // The closing segment runs from (110, 210) to (100, 200), 14.1 long. A step of 3 stays on it,
    // so the point index remains 2, and x and y each drop by 2.12.
    r.m().position = {f(110.0f), f(210.0f), f(50.0f), f(0.0f)};
    r.m(s).position = r.m().position;
    r.tick();
    EXPECT_EQ(r.i32(flp::kPoint), 2);
    EXPECT_NEAR(r.x(), 110.0f - 3.0f * 0.70710678f, 1e-4f);
    EXPECT_NEAR(r.y(), 210.0f - 3.0f * 0.70710678f, 1e-4f);
    // Fewer than two points, or a bad index: the leader stays.
    for (const int32_t path : {1, 7}) {
        // The table now has two entries: path 1 exists but holds a single point, and 7 lies past
        // the end.
        r.level.game.path_table.resize(2);
        r.level.game.path_table[1] = {{f(0.0f), f(0.0f), f(0.0f), f(0.0f)}};
        r.set(flp::kPath, static_cast<uint32_t>(path));
        const Ps2Vec before = r.m().position;
        r.tick();
        EXPECT_EQ(r.m().position, before) << path;
    }
}

// ---- Members -----------------------------------------------------------------------------

// The steering of one member as the steps read, written out plainly: the
// pull, no neighbour, no obstacle, the wander at rest (timer above 1).
struct PlainMember {
    float px, py, pz, pw, vx, vy, vz, vw, wx, wy, wz, speed;
};
// Mirrors the update operation by operation, since the results are compared bit for bit;
// regrouping a product may change the last bit. The member must be off the leader and the pull not
// 0, or the division by sl is 0 / 0. Returns the wish in 0 to 2, the velocity in 3 to 5 and the
// new x and y in 6 and 7.
std::array<float, 8> plain_step(const PlainMember& m, float lx, float ly, float lz, float radius, float pull) {
    // Speed per tick grows with the circle. For radius 6 it is 0.0258, and drawn speeds of 0.6 to
    // 1.2 give g from 0.8 to 1.1, so top runs from 0.0207 to 0.0284, against 0.0209 for the leader
    // on its rim.
    const float base = radius * 7.753f / 1800.0f;
    const float g = (m.speed + 1.0f) * 0.5f;
    const float top = base * g;
    const float steer = (base * g * 0.05f) * g;
    const float dx = lx - m.px, dy = ly - m.py, dz = lz - m.pz;
    const float l = std::sqrt((dx * dx + dy * dy) + dz * dz);
    // Dividing by l after multiplying by it cancels on paper, but both steps round and are kept.
    const float k = (((l * l) * pull) * l) / l;
    float sx = dx * k, sy = dy * k, sz = dz * k;
    const float sl = std::sqrt((sx * sx + sy * sy) + sz * sz);
    // The sum is brought to the steering length, so with the pull alone only its direction counts,
    // however far the leader is.
    sx *= steer / sl;
    sy *= steer / sl;
    sz *= steer / sl;
    // The wander is added after that scaling and so comes on top of the steering length. Only the
    // steering's z is divided by the vertical factor, not the wander's.
    const float wish_x = sx + m.wx, wish_y = sy + m.wy, wish_z = sz / 1.056f + m.wz;
    float vx = m.vx + wish_x, vy = m.vy + wish_y, vz = m.vz + wish_z;
    const float vl = std::sqrt((vx * vx + vy * vy) + vz * vz);
    vx *= top / vl;
    vy *= top / vl;
    vz *= top / vl;
    // Divided after the velocity was brought to top speed, so a member that climbs or sinks moves
    // slightly slower than top.
    vz = vz / 1.056f;
    return {wish_x, wish_y, wish_z, vx, vy, vz, m.px + vx, m.py + vy};
}

TEST(DedazaFlock, MemberSteeringMatchesThePlainModel) {
    FlockRig r(1, 6.0f);
    r.tick();
    const uint64_t s = r.members().at(0);
    r.level.game.console_globals[fg::kPull] = f(2.073f).bits;
    // The member is still out of the update order. With 0 here the tick would count again, find
    // none and rewrite the pull to 0.
    r.set(flp::kActive, 1);  // counted: the pull weight stays
    for (int i = 0; i < 20; ++i) {
        // Writes a full word, so the two bytes after the 16-bit timer are cleared as well.
        r.set(flmp::kWanderTimer, 500, s);  // at rest, held
        // Position, velocity and wander are taken before the tick, which overwrites them. The
        // leader's position is read after it, because the leader moves first and the members steer
        // by where it then is.
        const Ps2Vec p = r.m(s).position;
        const Ps2Vec v = pvar_read_vec4(r.level.table, s, flmp::kVelocity);
        const Ps2Vec w = pvar_read_vec4(r.level.table, s, flmp::kWander);
        const PlainMember pm{p.x.to_host(), p.y.to_host(), p.z.to_host(), p.w.to_host(),
                             v.x.to_host(), v.y.to_host(), v.z.to_host(), v.w.to_host(),
                             w.x.to_host(), w.y.to_host(), w.z.to_host(), r.m(s).anim.speed.to_host()};
        const uint32_t seed = r.level.seed;
        r.tick();
        const Ps2Vec lp = r.m().position;
        const auto want = plain_step(pm, lp.x.to_host(), lp.y.to_host(), lp.z.to_host(), 6.0f, 2.073f);
        EXPECT_EQ(r.f32(flmp::kWish, s), want[0]) << i;
        EXPECT_EQ(r.f32(flmp::kWish + 4, s), want[1]) << i;
        EXPECT_EQ(r.f32(flmp::kWish + 8, s), want[2]) << i;
        EXPECT_EQ(r.f32(flmp::kVelocity, s), want[3]) << i;
        EXPECT_EQ(r.f32(flmp::kVelocity + 8, s), want[5]) << i;
        EXPECT_EQ(r.x(s), want[6]) << i;
        EXPECT_EQ(r.y(s), want[7]) << i;
        // The result lies from -pi up to but not including pi: a velocity along +y gives pi/2 +
        // pi, which wraps to -pi/2.
        float heading = host::atan2_f32(want[4], want[3]) + 3.14159265f;
        if (heading >= 3.14159265f) heading = (heading + -3.14159265f) + -3.14159265f;
        EXPECT_EQ(r.m(s).rotation.z.to_host(), heading) << i << ": facing away from the velocity";
        EXPECT_EQ(r.level.seed, seed) << "no draws while the wander timer runs";
    }
}

TEST(DedazaFlock, WanderRedrawsWithThreeOrFourDraws) {
    struct Case {
        const char* what;
        uint16_t timer;
        float vertical;
        int draws;
    };
    const Case cases[] = {
        {"timer 0: redraw", 0, 1.056f, 4},
        {"timer 1: redraw", 1, 1.056f, 4},
        {"no vertical factor: no z draw", 0, 0.0f, 3},
        {"timer 2: counts down", 2, 1.056f, 0},
    };
    for (const Case& c : cases) {
        FlockRig r(1);
        r.tick();
        const uint64_t s = r.members().at(0);
        // The timer is tested before it runs out: 0 and 1 both redraw on this tick, while 2 only
        // drops to 1.
        r.set(flmp::kWanderTimer, c.timer, s);
        r.set_f(flmp::kVertical, c.vertical, s);
        uint32_t seed = r.level.seed;
        r.tick();
        // rand_steps works from a copy, so seed still holds the value before the tick for the
        // replay below.
        EXPECT_EQ(r.level.seed, rand_steps(seed, c.draws)) << c.what;
        if (c.draws == 0) {
            EXPECT_EQ(pvar_read_u16(r.level.table, s, flmp::kWanderTimer), 1) << c.what;
            continue;
        }
        // The timer is the first draw, cut to whole ticks: 61.8 becomes 61. The x, y and z draws
        // follow it.
        const float t = ps2_rand_float(seed, f(45.0f), f(90.0f)).to_host();
        EXPECT_EQ(pvar_read_u16(r.level.table, s, flmp::kWanderTimer), static_cast<uint16_t>(t)) << c.what;
        // Half the wander size of 0.003 is taken off, so the offset falls evenly on both sides of
        // 0, up to 0.0015.
        const float wx = ps2_rand_float(seed, f(0.0f), f(0.003f)).to_host() - 0.0015f;
        EXPECT_EQ(r.f32(flmp::kWander, s), wx) << c.what;
        if (c.draws == 3) {
            EXPECT_EQ(r.f32(flmp::kWander + 8, s), 0.0f) << c.what;
        }
        EXPECT_EQ(r.f32(flmp::kWander + 12, s), 0.0f) << c.what;
    }
}

TEST(DedazaFlock, TooCloseANeighbourMakesTheMemberFleeIt) {
    FlockRig r(2);
    r.tick();
    const std::vector<uint64_t> ms = r.members();
    ASSERT_EQ(ms.size(), 2u);
    const uint64_t a = ms[0], b = ms[1];
    r.m(a).position = {f(100.0f), f(200.0f), f(50.0f), f(0.0f)};
    // Half a unit away, inside the minimum distance of 1 that the set-up wrote. The w of 0.25 is
    // there to show in the wish.
    r.m(b).position = {f(100.5f), f(200.0f), f(50.0f), f(0.25f)};
    r.set(flmp::kWanderTimer, 500, a);
    r.tick();
    const float steer = word_f(r.level.game, fg::kSteer);  // b's, written after a's
    EXPECT_LT(r.f32(flmp::kWish, a), 0.0f) << "straight away from b, in -x";
    // Exactly 0, as the wander is still zero: the spawn tick makes no wander draws, and the timer
    // holds off the first one.
    EXPECT_EQ(r.f32(flmp::kWish + 4, a), 0.0f);
    EXPECT_EQ(r.f32(flmp::kWish + 12, a), -0.25f) << "w: its own less b's";
    EXPECT_GT(steer, 0.0f);
    // A listed neighbour beyond the minimum distance pushes instead: the
    // wish is then the sum at the steering length.
    r.m(a).position = {f(100.0f), f(200.0f), f(50.0f), f(0.0f)};
    // Three away is beyond both the minimum distance and the range of 1, yet b still pushes: the
    // range scales the push and does not cut it off. Here it is 1.694 / 9, about 0.19.
    r.m(b).position = {f(103.0f), f(200.0f), f(50.0f), f(0.0f)};
    r.set(flmp::kWanderTimer, 500, a);
    pvar_write_vec4(r.level.table, a, flmp::kWander, Ps2Vec{});  // no pull either: the uncounted flock weighs 0
    r.tick();
    EXPECT_LT(r.f32(flmp::kWish, a), 0.0f) << "pushed off b";
}

// A listed neighbour r away pushes with strength / (r / range)^2 along the
// line from it, divided by r, beside the pull; with no minimum distance one
// standing on the member adds nothing but its w.
TEST(DedazaFlock, NeighbourPushFallsWithTheSquareOfItsDistance) {
    // At 1 the push is 1.694 and at 2 it is 1.694 / 4 = 0.4235. At 0 there is no direction to push
    // in, and the model leaves the term out to avoid dividing by 0.
    for (const float gap : {1.0f, 2.0f, 0.0f}) {
        FlockRig r(2);
        r.tick();
        const std::vector<uint64_t> ms = r.members();
        const uint64_t a = ms[0], b = ms[1];
        r.set(flp::kActive, 1);
        r.level.game.console_globals[fg::kPull] = f(2.073f).bits;
        // Turns off the flight, which would otherwise replace the sum of pull and push. It has to
        // follow the first tick, whose set-up writes 1 here; later ticks leave it alone.
        r.level.game.console_globals[fg::kNear] = f(0.0f).bits;
        r.m(a).position = {f(100.0f), f(200.0f), f(50.0f), f(0.5f)};
        r.m(b).position = {f(100.0f + gap), f(200.0f), f(50.0f), f(0.0f)};
        r.set(flmp::kWanderTimer, 500, a);
        pvar_write_vec4(r.level.table, a, flmp::kWander, Ps2Vec{});
        pvar_write_vec4(r.level.table, a, flmp::kVelocity, Ps2Vec{});
        r.tick();
        const Ps2Vec l = r.m().position;
        float dx = l.x.to_host() - 100.0f, dy = l.y.to_host() - 200.0f, dz = l.z.to_host() - 50.0f;
        const float len = std::sqrt((dx * dx + dy * dy) + dz * dz);
        const float k = (((len * len) * 2.073f) * len) / len;
        float sx = dx * k, sy = dy * k, sz = dz * k;
        if (gap != 0.0f) {
            const float q = gap / 1.0f;
            sx = sx + (-gap * (1.694f / (q * q))) / gap;
        }
        const float g = (r.m(a).anim.speed.to_host() + 1.0f) * 0.5f;
        const float base = 6.0f * 7.753f / 1800.0f;
        const float steer = (base * g * 0.05f) * g;
        const float sl = std::sqrt((sx * sx + sy * sy) + sz * sz);
        // The tolerance is only about ten float steps at a wish near 0.001, so it allows for
        // rounding and not for a different formula.
        EXPECT_NEAR(r.f32(flmp::kWish, a), sx * (steer / sl), 1e-9f) << gap;
        EXPECT_NEAR(r.f32(flmp::kWish + 4, a), sy * (steer / sl), 1e-9f) << gap;
        EXPECT_EQ(r.f32(flmp::kWish + 12, a), 0.5f) << gap << ": the w sum, its own less b's";
    }
}

TEST(DedazaFlock, TheHeroIsPushedOnlyWhenItsClassIsListed) {
    for (const bool listed : {false, true}) {
        FlockRig r(1);
        r.tick();
        const uint64_t s = r.members().at(0);
        r.m(s).position = {f(100.0f), f(200.0f), f(50.0f), f(0.0f)};
        // Inside the minimum distance, so the hero is close enough in both runs and only the class
        // list differs.
        r.m(0).position = {f(100.5f), f(200.0f), f(50.0f), f(0.0f)};
        r.m(0).state = 1;
        // Entry 1 of the class list sits at bytes 98 and 99, low byte first; both must be cleared
        // to turn 494 into 0.
        if (listed) r.level.table.records[s].pvars[96 + 2] = 0;  // class 494 -> class 0
        if (listed) r.level.table.records[s].pvars[96 + 3] = 0;
        r.set(flmp::kWanderTimer, 500, s);
        // With the wander cleared, no other member, and a pull of 0 because the member is not
        // counted, the hero is the only thing left that can steer it. That is why the unlisted
        // case can expect exactly 0.
        pvar_write_vec4(r.level.table, s, flmp::kWander, Ps2Vec{});
        r.tick();
        if (listed) {
            EXPECT_LT(r.f32(flmp::kWish, s), 0.0f) << "close: flees the hero";
        } else {
            EXPECT_EQ(r.f32(flmp::kWish, s), 0.0f) << "not listed: nothing to steer by";
        }
    }
}

TEST(DedazaFlock, ShortBlocksAndBadSlotsAreInert) {
    FlockRig r(2);
    // One byte short is enough to stop the whole update: no shared words are set and nothing is
    // drawn.
    r.m().pvars.resize(flp::kBlock - 1);
    const uint32_t seed = r.level.seed;
    r.tick();
    EXPECT_TRUE(r.level.game.console_globals.empty());
    EXPECT_EQ(r.level.seed, seed);
    FlockRig q(3);
    q.tick();
    const std::vector<uint64_t> ms = q.members();
    q.m(ms[0]).pvars.resize(100);
    // Points at record 9998, far past the table; the slot has to be skipped without ending the
    // loop over the others.
    q.set(flp::slot(1), 9999);
    const Ps2Vec before = q.m(ms[0]).position;
    q.tick();
    EXPECT_EQ(q.m(ms[0]).position, before) << "a short member block is skipped";
    EXPECT_NE(q.m(ms[2]).position, Ps2Vec{}) << "the rest still steer";
    uint16_t out[8] = {};
    // The count is a signed 16-bit value, low byte first: 0xFFF0 reads as -16.
    q.level.table.records[ms[2]].pvars[94] = 0xF0;
    q.level.table.records[ms[2]].pvars[95] = 0xFF;
    ServicesContext ctx = q.level.context(99);
    EXPECT_EQ(flock_avoid_classes(ctx, ms[2], out), 0u) << "a negative count lists none";
    // The cap of eight equals the size of out, so a count of 20 must not write past it.
    q.level.table.records[ms[2]].pvars[94] = 20;
    q.level.table.records[ms[2]].pvars[95] = 0;
    EXPECT_EQ(flock_avoid_classes(ctx, ms[2], out), 8u) << "at most eight";
}

TEST(DedazaFlock, TheRegistryRowRunsTheFlock) {
    // The other tests call the update directly, so this alone shows that the registry leads to it.
    EXPECT_EQ(test::only_row_routine("U160 86"), &dedaza_flock_update);
}

// ---- Headless ----------------------------------------------------------------------

// A circling leader of 32 and a path leader of 6 on a square, 600 ticks;
// at tick 200 the hero walks into the circling flock.
struct FlockRun {
    // Sixty free records hold both flocks, 32 + 6 = 38 members, so no spawn fails for want of
    // room.
    FlockRig rig{32, 8.0f, -1, 60};
    FlockRun() {
        rig.level.game.path_table = {{{f(80.0f), f(180.0f), f(52.0f), f(0.0f)},
                                      {f(90.0f), f(180.0f), f(52.0f), f(0.0f)},
                                      {f(90.0f), f(190.0f), f(54.0f), f(1.0f)},
                                      {f(80.0f), f(190.0f), f(52.0f), f(0.0f)}}};
        // The second leader takes slot 2 before the first tick, ahead of any member that could be
        // spawned there.
        MobyRecord& p = rig.m(2);
        p.class_id = kDedazaFlockLeaderClass;
        p.state = 1;
        p.position = {f(80.0f), f(180.0f), f(52.0f), f(0.0f)};
        p.pvars.assign(flp::kBlock, 0);
        rig.set(flp::kCount, 6, 2);
        rig.set_f(flp::kRadius, 4.0f, 2);
        rig.set(flp::kPath, 0, 2);
    }
    void tick(uint64_t t) {
        // Tick 0 spawned both flocks, so this is the first moment their flags can be cleared. The
        // count is taken in the tick that follows.
        if (t == 1) {
            // Spawned out of the update order; the level's members are in it.
            for (MobyRecord& m : rig.level.table.records)
                if (m.class_id == kDedazaFlockMemberClass) m.flags = 0;
        }
        if (t == 200) {
            // Two units inside the rim of the circle of radius 8 round (100, 200).
            rig.m(0).position = {f(106.0f), f(200.0f), f(50.0f), f(0.0f)};
            rig.m(0).state = 1;
        }
        // Both leaders run under one frame number, which is why the rig's own tick is not used: it
        // advances the frame on each call and updates slot 1 only. The order matters, as they
        // share the random seed and the shared words.
        for (uint64_t s : {uint64_t{1}, uint64_t{2}}) {
            ServicesContext ctx = rig.level.context(rig.frame);
            dedaza_flock_update(ctx, s);
        }
        ++rig.frame;
    }
};

// Takes in every record, so both flocks, their leaders and the hero count. The fields are added in
// a fixed order that the pinned values depend on.
void flock_digest(Digest& d, const std::unique_ptr<FlockRun>& r) {
    for (const MobyRecord& m : r->rig.level.table.records) d.add(m.state, m.position, m.rotation, m.scale, m.pvars);
    // Shows an extra or missing draw at once, even before it moves anything.
    d.add(r->rig.level.seed);
}

const test::GoldenDigests kFlockGoldens[] = {
    {"DedazaFlock", 600, 0xe3a73b4f4205bac2,
     {0x0c30e2d70c581422, 0xb55377682de210c7, 0xc3d744903627bb57, 0x7fe967e061f406b0, 0x780cdbeb0c94aab1,
      0xbc7446bf2db932d4, 0x4f3860b421cf8baf, 0xcc4e1dec3ac74a98, 0x5631184ea0c79255, 0x8a5beafaf81343bd,
      0xd1dbde477bfefe90}},
};

TEST(DedazaFlockHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<FlockRun>(); };
    const auto tick = [](std::unique_ptr<FlockRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, flock_digest, 600);
    // A second run built from scratch separates the two failures: a difference here means the run
    // does not repeat, while a miss below means the behaviour changed.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, flock_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kFlockGoldens, "DedazaFlock", digests));
    // Guards against a scene that comes to rest, which would repeat and match its pins while
    // testing little.
    EXPECT_GT(test::distinct_digests(digests), 500u);
    // The flock keeps with its leader, spread by the members' flight from
    // one another within the minimum distance.
    std::unique_ptr<FlockRun> run = build();
    for (uint64_t t = 0; t < 600; ++t) run->tick(t);
    const MobyRecord& leader = run->rig.m();
    // Both flocks are in this count, 32 + 6: it goes by the members in the update order and not by
    // whose they are.
    EXPECT_EQ(run->rig.i32(flp::kActive), 38);
    float mean = 0.0f;
    for (const uint64_t s : run->rig.members()) {
        const float dx = run->rig.x(s) - leader.position.x.to_host(), dy = run->rig.y(s) - leader.position.y.to_host();
        // Twice the circle's radius, measured in x and y only.
        EXPECT_LT(std::sqrt(dx * dx + dy * dy), 16.0f) << s;
        // Dividing by 32 gives the mean only because all of this leader's slots are filled.
        mean += std::sqrt(dx * dx + dy * dy) / 32.0f;
    }
    EXPECT_LT(mean, 8.0f);
}

}  // namespace
}  // namespace qz::game
