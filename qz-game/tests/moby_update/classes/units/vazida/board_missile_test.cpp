// The board missile: the launch's record, the speed ramp, the homing start
// and its turn against a plain model, the flight straight without a target,
// the hits it ignores and the ones it explodes on, the bounds and the range
// from the hero, and a headless run.
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/hoverboard/board_missile.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/board_missile.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/enemy_routine_fakes.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/vazida_level.hpp"

namespace qz::game {
namespace {

namespace bmt_h = creature_host;
namespace bmt_f = board_missile_field;
namespace bmt_s = board_missile_state;

// Row numbers in the moby table. The missile's parameter block stores owner and target as row + 1,
// so that 0 can mean none.
constexpr uint64_t kBmtMissile = 1;
constexpr uint64_t kBmtOwner = 2;
constexpr uint64_t kBmtTarget = 3;
constexpr uint64_t kBmtHeroRow = 4;

struct BoardMissileRig : test::VazidaLevel {
    test::RecordingEnemyRoutines enemy;
    BoardMissileRig() {
        // The recorder takes the place of the built smoke routine, so the tests can read back each
        // puff's row, speed and velocity.
        run.routines.enemy = &enemy;
        // Close to where most tests launch: a missile more than 60 units across from the hero is
        // removed.
        hero_at(100, 110, 12);
        MobySpawnTemplate plain;
        plain.scale = bmt_h::w(1.0f);
        // The blast puts out mobys of this class, so it gets a plain template of scale 1 to spawn
        // from.
        level.level.classes->templates[kBlastShellClass] = plain;
    }
    // Runs the missile alone. Owner, target and blast shells are not updated, so what changes on
    // them comes from the missile.
    void tick() {
        ++ctx.frame;
        board_missile_update(ctx, kBmtMissile);
    }
    float speed() { return bmt_h::pvar_f32(ctx.table, kBmtMissile, bmt_f::kSpeed); }
    int16_t life() { return bmt_h::pvar_i16(ctx.table, kBmtMissile, bmt_f::kLife); }
    int16_t age() { return bmt_h::pvar_i16(ctx.table, kBmtMissile, bmt_f::kAge); }
    // Counts the live rows of the shell class. This is how the tests tell an explosion from a
    // silent removal, since the missile's own row is gone in both cases.
    int shells() {
        int n = 0;
        for (uint64_t s = 0; s < ctx.table.size(); ++s)
            if (moby(s).class_id == kBlastShellClass && !gone(s)) ++n;
        return n;
    }
    // The hero in the collision at its row, standing at the point.
    void hero_moby(float x, float y, float z) {
        ctx.hero_found = true;
        ctx.hero_slot = kBmtHeroRow;
        missile_target(kBmtHeroRow, x, y, z);
        // The hero's own position is moved along with his row, so the range check and the
        // collision agree on where he is.
        ctx.hero.position = bmt_h::point(x, y, z, 1);
    }
};

TEST(BoardMissileLaunch, PrimesTheBlockTheRotationAndTheRows) {
    struct Case {
        uint64_t flag;
        uint32_t target_word;
    };
    // Bit 0 of the flag decides whether there is a target: 1 and 3 store row 7 as 8, while 0 and 2
    // store 0 although the same row is passed.
    for (const Case c : {Case{0, 0}, Case{1, 8}, Case{2, 0}, Case{3, 8}}) {
        SCOPED_TRACE(c.flag);
        BoardMissileRig r;
        // An odd w, set before the launch, shows that the launch writes x, y and z and leaves w
        // alone.
        r.moby(kBmtMissile).position.w = bmt_h::w(9.0f);
        r.board_missile(kBmtMissile, 101, 112, 13, 0.75f, -0.125f, 5, c.flag, 7);
        const MobyRecord& m = r.moby(kBmtMissile);
        ASSERT_EQ(m.pvars.size(), bmt_f::kSize);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBmtMissile, bmt_f::kOwner), 6u);
        EXPECT_EQ(r.life(), 300);
        EXPECT_EQ(r.age(), 0);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBmtMissile, bmt_f::kTarget), c.target_word);
        // Compared as a word, so the starting speed must match to the last bit.
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBmtMissile, bmt_f::kSpeed), 0x3EB33333u);  // 0.35
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBmtMissile, bmt_f::kHeadingTurn), 0u);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBmtMissile, bmt_f::kPitchTurn), 0u);
        EXPECT_EQ(m.position, bmt_h::point(101, 112, 13, 9.0f)) << "w kept";
        EXPECT_EQ(m.rotation, bmt_h::point(0, -0.125f, 0.75f, 0));
        EXPECT_EQ(m.scale, bmt_h::w(2.3f));
        EXPECT_EQ(m.state, bmt_s::kFlying);
        EXPECT_EQ(m.activation_distance, 255);
        EXPECT_EQ(m.always_active, 1);
        EXPECT_EQ(m.spawn_mark, 255);
        // The rows turn +x to the flight direction: (cos h cos p, sin h cos p, -sin p).
        const float h = 0.75f, p = -0.125f;
        const float want[3][3] = {{std::cos(h) * std::cos(p), std::sin(h) * std::cos(p), -std::sin(p)},
                                  {-std::sin(h), std::cos(h), 0.0f},
                                  {std::cos(h) * std::sin(p), std::sin(h) * std::sin(p), std::cos(p)}};
        for (int row = 0; row < 3; ++row) {
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(m.matrix[4 * row + k].to_host(), want[row][k], 2e-6f);
            EXPECT_EQ(m.matrix[4 * row + 3], bmt_h::w(0.0f)) << row;
        }
    }
}

TEST(BoardMissileFlight, SpeedRampsTo0_5OnTheEighthTickAndComesDownFromAbove) {
    // Seven steps give 0.35 + 7 x 0.019444447 = 0.486. The eighth would pass 0.5 and is cut to it.
    BoardMissileRig r;
    r.board_missile(kBmtMissile, 100, 110, 12, 0, 0, kBmtOwner);
    std::vector<float> speeds;
    for (int t = 0; t < 9; ++t) {
        r.tick();
        speeds.push_back(r.speed());
    }
    EXPECT_EQ(speeds[0], 0.36944443f) << "0.35 + 0.019444447";
    EXPECT_LT(speeds[6], 0.5f);
    EXPECT_EQ(speeds[7], 0.5f);
    EXPECT_EQ(speeds[8], 0.5f);
    // Exact equality holds because the test repeats the same float addition. A ramp worked out
    // from the age instead could differ in the last bit.
    for (int t = 1; t < 7; ++t) EXPECT_EQ(speeds[t], speeds[t - 1] + 0.019444447f) << t;
    // From above 0.5 it comes down by the same step, never past 0.5.
    for (const auto& [from, to] : {std::pair{0.6f, 0.6f - 0.019444447f}, std::pair{0.51f, 0.5f}}) {
        BoardMissileRig s;
        s.board_missile(kBmtMissile, 100, 110, 12, 0, 0, kBmtOwner);
        bmt_h::set_pvar_f32(s.ctx.table, kBmtMissile, bmt_f::kSpeed, from);
        s.tick();
        EXPECT_EQ(s.speed(), to) << from;
    }
}

TEST(BoardMissileFlight, StepsAlongHeadingAndPitchAndPuffsWithThatVelocity) {
    BoardMissileRig r;
    const float h = 0.5f, p = -0.25f;
    r.board_missile(kBmtMissile, 100, 110, 12, h, p, kBmtOwner);
    r.tick();
    // The speed is raised before the move, so even the first step is made with 0.36944443 and not
    // with the launch speed of 0.35.
    const float s = 0.36944443f;
    const float v[3] = {std::cos(h) * std::cos(p) * s, std::sin(h) * std::cos(p) * s, -std::sin(p) * s};
    const MobyRecord& m = r.moby(kBmtMissile);
    EXPECT_NEAR(m.position.x.to_host(), 100.0f + v[0], 1e-5f);
    EXPECT_NEAR(m.position.y.to_host(), 110.0f + v[1], 1e-5f);
    EXPECT_NEAR(m.position.z.to_host(), 12.0f + v[2], 1e-5f);
    EXPECT_GT(m.position.z.to_host(), 12.0f) << "a negative pitch climbs";
    ASSERT_EQ(r.enemy.puffs.size(), 1u);
    const test::RecordingEnemyRoutines::Puff& puff = r.enemy.puffs[0];
    EXPECT_EQ(puff.row, kBmtMissile);
    EXPECT_EQ(puff.speed, s);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(puff.velocity[k], v[k], 1e-6f) << k;
    // The fourth component stays 0, so the puff's velocity is a pure direction times speed.
    EXPECT_EQ(puff.velocity[3], 0.0f);
}

// The plain model of the turn: the speed moves by 0.03 x the error less 0.3
// x itself, at most 0.15998852 and at most the error, and the angle by the
// speed.
TEST(BoardMissileGuidance, StartsWhenTheAgeExceedsSevenScaledFramesAndTurnsLikeTheModel) {
    struct Case {
        float factor;
        int first_turn;  // the tick (1 the first) on which the heading first moves
    };
    struct RowCase {
        Case c;
        uint64_t target;
    };
    // Seven frames at factor 1 give the eighth tick, and 14 at factor 2 give the fifteenth. At 0.5
    // the limit is 3.5 and the first turn is expected on tick 5. The last case aims at row 0,
    // which is a valid target because it is stored as 1.
    const RowCase cases[] = {{{1.0f, 8}, kBmtTarget}, {{2.0f, 15}, kBmtTarget}, {{0.5f, 5}, kBmtTarget}, {{1.0f, 8}, 0}};
    for (const auto& [c, target_row] : cases) {
        SCOPED_TRACE(testing::Message() << c.factor << " row " << target_row);
        BoardMissileRig r;
        r.game().frame_time_factor = bmt_h::w(c.factor);
        r.missile_target(target_row, 100, 130, 12);  // due +y, the missile heads +x
        r.board_missile(kBmtMissile, 100, 110, 12, 0, 0, kBmtOwner, 1, target_row);
        int first = 0;
        for (int t = 1; t <= 20 && first == 0; ++t) {
            // The heading is compared across one tick, and the loop ends on the first change,
            // where the age must equal the number of ticks run.
            const float before = r.moby(kBmtMissile).rotation.z.to_host();
            r.tick();
            if (r.moby(kBmtMissile).rotation.z.to_host() != before) first = t;
            if (first != 0) { EXPECT_EQ(r.age(), t); }
        }
        EXPECT_EQ(first, c.first_turn);
    }
    // The first turning tick against the model: error e = heading target -
    // heading, speed 0 before.
    BoardMissileRig r;
    r.missile_target(kBmtTarget, 110, 120, 13.3f);
    r.board_missile(kBmtMissile, 100, 110, 12, 0.1f, 0.05f, kBmtOwner, 1, kBmtTarget);
    // These seven ticks fly straight, so the turning speeds are still zero on the eighth and the
    // damping part of the model drops out.
    for (int t = 0; t < 7; ++t) r.tick();
    // Taken as a copy, because the next tick changes the row and the model needs the place from
    // which the turn was worked out.
    const MobyRecord before = r.moby(kBmtMissile);
    r.tick();
    const float dx = 110.0f - before.position.x.to_host(), dy = 120.0f - before.position.y.to_host();
    // The missile aims 0.7 above the target's position: 13.3 becomes 14.
    const float dz = 14.0f - before.position.z.to_host();
    const float want_heading = std::atan2(dy, dx);
    // A negative pitch climbs, so the angle up to the aim point is negated.
    const float want_pitch = -std::atan2(dz, std::sqrt(dx * dx + dy * dy));
    const float step_h = std::fmin(0.03f * (want_heading - 0.1f), 0.15998852f);
    const float step_p = 0.03f * (want_pitch - 0.05f);
    EXPECT_NEAR(bmt_h::pvar_f32(r.ctx.table, kBmtMissile, bmt_f::kHeadingTurn), step_h, 1e-6f);
    EXPECT_NEAR(bmt_h::pvar_f32(r.ctx.table, kBmtMissile, bmt_f::kPitchTurn), step_p, 1e-6f);
    EXPECT_NEAR(r.moby(kBmtMissile).rotation.z.to_host(), 0.1f + step_h, 1e-6f);
    EXPECT_NEAR(r.moby(kBmtMissile).rotation.y.to_host(), 0.05f + step_p, 1e-6f);
}

// A target straight behind on the line of flight has the bearing pi; one
// straight above a missile climbing straight up has none (the heading target
// 0) and the pitch target straight up: neither pitch turns.
TEST(BoardMissileGuidance, DegenerateBearings) {
    struct Case {
        const char* what;
        float tx, ty, tz, pitch;
        bool heading_moves;
    };
    // In the first case 11.3 + 0.7 = 12 puts the aim point level with the missile, so the pitch
    // has no error and only the heading turns. In the second both ground distances are zero, and
    // the heading target of 0 equals the heading it already has.
    const Case cases[] = {
        {"behind on the line", 80, 110, 11.3f, 0, true},
        {"straight above", 100, 110, 30, -1.5707964f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardMissileRig r;
        r.missile_target(kBmtTarget, c.tx, c.ty, c.tz);
        r.board_missile(kBmtMissile, 100, 110, 12, 0, c.pitch, kBmtOwner, 1, kBmtTarget);
        for (int t = 0; t < 8; ++t) r.tick();
        EXPECT_EQ(r.moby(kBmtMissile).rotation.z.to_host() != 0.0f, c.heading_moves);
        EXPECT_EQ(bmt_h::pvar_f32(r.ctx.table, kBmtMissile, bmt_f::kPitchTurn), 0.0f);
        EXPECT_EQ(r.moby(kBmtMissile).rotation.y.to_host(), c.pitch);
    }
}

TEST(BoardMissileGuidance, AMissingTargetLeavesItFlyingStraight) {
    struct Case {
        const char* what;
        uint64_t flag, target;
    };
    const Case cases[] = {{"no target flag", 0, kBmtTarget}, {"a row past the table", 1, 100000},
                          {"the row just past the table", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardMissileRig r;
        // Zero in the table stands for the size of the moby table, known only once the rig is
        // built. It is the first row number that is out of range.
        const uint64_t target = c.target == 0 ? r.ctx.table.size() : c.target;
        // A real target stands to the side in all cases, so a missile that ignored the flag would
        // be seen to turn.
        r.missile_target(kBmtTarget, 100, 130, 12);
        r.board_missile(kBmtMissile, 100, 110, 12, 0.2f, -0.1f, kBmtOwner, c.flag, target);
        // Forty ticks go well past the eighth, on which a missile with a target starts to turn.
        for (int t = 0; t < 40; ++t) r.tick();
        EXPECT_EQ(r.moby(kBmtMissile).rotation, bmt_h::point(0, -0.1f, 0.2f, 0));
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kBmtMissile, bmt_f::kHeadingTurn), 0u);
    }
}

TEST(BoardMissileFlight, WithoutATargetItFliesStraightFor300FramesBesideTheHero) {
    BoardMissileRig r;
    // Launched at height 40, far above the floor at 8, so that nothing is struck on the way and
    // the lifetime alone ends the flight.
    r.board_missile(kBmtMissile, 90, 110, 40, 0, 0, kBmtOwner);
    int ticks = 0;
    while (!r.gone(kBmtMissile) && ticks < 400) {
        const Ps2Vec p = r.moby(kBmtMissile).position;
        // The missile covers well over 60 units in its life, so a hero left behind would end the
        // flight by range before the count ran out.
        r.hero_at(p.x.to_host() - 5.0f, p.y.to_host(), p.z.to_host());  // the hero rides along
        r.tick();
        ++ticks;
        if (!r.gone(kBmtMissile)) { EXPECT_EQ(r.life(), 300 - ticks); }
    }
    EXPECT_EQ(ticks, 300);
    EXPECT_EQ(r.shells(), 0) << "no blast";
    EXPECT_EQ(r.moby(kBmtMissile).rotation, bmt_h::point(0, 0, 0, 0));
}

TEST(BoardMissileFlight, GoesWhenMoreThan60UnitsFromTheHeroAcross) {
    struct Case {
        float hero_x;
        bool gone;
    };
    // After the first step x is 100.36944443: 60 units is the edge.
    for (const Case c : {Case{40.3f, true}, Case{40.4f, false}, Case{100.0f, false}}) {
        SCOPED_TRACE(c.hero_x);
        BoardMissileRig r;
        r.hero_at(c.hero_x, 110, 300);  // far above: only the ground plane counts
        r.board_missile(kBmtMissile, 100, 110, 12, 0, 0, kBmtOwner);
        r.tick();
        EXPECT_EQ(r.gone(kBmtMissile), c.gone);
        EXPECT_EQ(r.shells(), 0);
    }
}

TEST(BoardMissileFlight, BelowTwoOnAnyLaneItGoesWithoutABlast) {
    struct Case {
        float x, y, z, heading, pitch;
        bool gone;
    };
    const float pi = 3.1415927f;
    // The first step is 0.369, so 2.2 becomes 1.83 and is out, while 2.4 becomes 2.03 and is still
    // in. Heading pi flies toward -x, -pi / 2 toward -y, and a pitch of pi / 2 straight down.
    const Case cases[] = {
        {2.2f, 110, 12, pi, 0, true},     {110, 2.2f, 12, -pi / 2, 0, true}, {110, 110, 2.2f, 0, pi / 2, true},
        {2.4f, 110, 12, pi, 0, false},    {110, 110, 2.4f, 0, pi / 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
        BoardMissileRig r;
        // The hero is put at the missile's own start, so the range check cannot be what removes
        // it.
        r.hero_at(c.x, c.y, c.z);
        r.board_missile(kBmtMissile, c.x, c.y, c.z, c.heading, c.pitch, kBmtOwner);
        r.tick();
        EXPECT_EQ(r.gone(kBmtMissile), c.gone);
        EXPECT_EQ(r.shells(), 0);
        if (!c.gone) { EXPECT_EQ(r.moby(kBmtMissile).state, bmt_s::kFlying); }
    }
}

// The segment query leaves the hero out; the owner is hit and ignored.
TEST(BoardMissileHits, ItFliesThroughTheHeroAndItsOwnerAndOnlyTheOwnersHitKeepsTheLifetime) {
    struct Case {
        const char* what;
        bool hero, owner;
        int16_t life;
    };
    struct OwnerCase {
        Case c;
        uint64_t owner;
    };
    // The hero is left out of the query, so that tick is an ordinary one and the life drops to
    // 299. A hit on the owner is found and ignored, and the tick ends before the count, leaving
    // 300.
    const OwnerCase cases[] = {{{"the hero", true, false, 299}, kBmtOwner},
                               {{"the owner", false, true, 300}, kBmtOwner}};
    for (const auto& [c, owner_row] : cases) {
        SCOPED_TRACE(c.what);
        BoardMissileRig r;
        if (c.hero) r.hero_moby(101.2f, 110, 12);
        if (c.owner) r.missile_target(owner_row, 101.2f, 110, 12);
        r.board_missile(kBmtMissile, 100, 110, 12, 0, 0, c.hero ? kBmtHeroRow : owner_row);
        // Overwrites the owner word, stored as row + 1, with another row. The missile then passes
        // through the hero because he is the hero and not because he is its owner.
        if (c.hero) pvar_write_u32(r.ctx.table, kBmtMissile, bmt_f::kOwner, kBmtOwner + 1);
        r.tick();
        EXPECT_EQ(r.moby(kBmtMissile).state, bmt_s::kFlying);
        EXPECT_EQ(r.life(), c.life);
        // The full first step is made in both cases, so an ignored hit does not stop the missile
        // at the contact.
        EXPECT_FLOAT_EQ(r.moby(kBmtMissile).position.x.to_host(), 100.36944f);
        // After seven ticks it has flown about 3 units, past the far side of the sphere around x =
        // 101.2, and the life counts down again.
        for (int t = 0; t < 6; ++t) r.tick();
        EXPECT_EQ(r.moby(kBmtMissile).state, bmt_s::kFlying);
        EXPECT_LT(r.life(), c.life) << "past it the count goes on";
    }
}

TEST(BoardMissileHits, TheHitCarriesTheFlightsDirection) {
    const float h = 0.6f, p = -0.4f;
    BoardMissileRig r;
    r.missile_target(kBmtTarget, 100.0f + 1.2f * std::cos(h), 110.0f + 1.2f * std::sin(h), 12.5f);
    r.board_missile(kBmtMissile, 100, 110, 12, h, p, kBmtOwner);
    r.tick();
    ASSERT_EQ(r.moby(kBmtMissile).state, bmt_s::kExploding);
    const std::optional<uint8_t> e = damage_current_entry(r.ctx.table, r.game().damage_table, kBmtTarget);
    ASSERT_TRUE(e.has_value());
    const Ps2Vec d = r.game().damage_table.records.at(*e).direction;
    // The flight direction (cos h cos p, sin h cos p, -sin p) is of length 1.
    EXPECT_NEAR(d.x.to_host(), std::cos(h) * std::cos(p), 2e-6f);
    EXPECT_NEAR(d.y.to_host(), std::sin(h) * std::cos(p), 2e-6f);
    // The direction's x and y follow the flight, but its z is a fixed 1 and not -sin p, which
    // would be 0.39 here.
    EXPECT_EQ(d.z, bmt_h::w(1.0f));
}

TEST(BoardMissileHits, AnyOtherMobyStopsItAtTheContactAndItExplodesNextTick) {
    BoardMissileRig r;
    r.missile_target(kBmtTarget, 101.2f, 110, 12);
    r.board_missile(kBmtMissile, 100, 110, 12, 0, 0, kBmtOwner);
    r.tick();
    const MobyRecord& m = r.moby(kBmtMissile);
    ASSERT_EQ(m.state, bmt_s::kExploding);
    // The sphere at 101.2 has radius 1, so its near face is at 100.2. The step would have reached
    // 100.369 and is cut short there.
    EXPECT_NEAR(m.position.x.to_host(), 100.2f, 1e-3f) << "at the sphere's face";
    // The tick that strikes does not count down the life.
    EXPECT_EQ(r.life(), 300);
    // The hit written on the target.
    const std::optional<uint8_t> e = damage_current_entry(r.ctx.table, r.game().damage_table, kBmtTarget);
    ASSERT_TRUE(e.has_value());
    const DamageRecord& hit = r.game().damage_table.records.at(*e);
    EXPECT_EQ(hit.source_kind, 1u);
    EXPECT_EQ(hit.source, kBmtMissile);
    EXPECT_EQ(hit.hit_kind, 0x00830000);
    EXPECT_EQ(hit.hit_value, 1475);
    EXPECT_EQ(hit.strength, bmt_h::w(1.0f));
    EXPECT_EQ(hit.direction_present, 1u);
    EXPECT_EQ(hit.byte_a, 3);
    EXPECT_EQ(hit.byte_b, 1);
    EXPECT_EQ(hit.direction, bmt_h::point(1.0f, 0.0f, 1.0f, 5627.9248f));
    // The contact tick writes the damage and changes the state. The blast and the removal follow
    // in the next update, so an exploding missile must be updated once more.
    EXPECT_EQ(r.shells(), 0);
    r.tick();
    EXPECT_TRUE(r.gone(kBmtMissile));
    EXPECT_GT(r.shells(), 0) << "the blast";
}

TEST(BoardMissileHits, TheLevelStopsItToo) {
    BoardMissileRig r;
    // The step of 0.369 down from 8.2 would end at 7.83, below the floor at 8, so the path between
    // the two points has to be tested and not just its end.
    r.board_missile(kBmtMissile, 100, 110, 8.2f, 0, 1.5707964f, kBmtOwner);  // straight down onto the floor
    r.tick();
    EXPECT_EQ(r.moby(kBmtMissile).state, bmt_s::kExploding);
    EXPECT_NEAR(r.moby(kBmtMissile).position.z.to_host(), 8.0f, 1e-3f);
    EXPECT_EQ(r.life(), 300);
}

TEST(BoardMissileUpdate, GrowsAShortBlockAndOtherStatesDoNothing) {
    BoardMissileRig r;
    r.board_missile(kBmtMissile, 100, 110, 12, 0, 0, kBmtOwner);
    r.moby(kBmtMissile).state = 2;
    // Ten bytes are too few for the fields. The block is brought to full size before the state is
    // looked at, so this happens even in a state that does nothing else.
    r.moby(kBmtMissile).pvars.resize(10);
    const Ps2Vec p = r.moby(kBmtMissile).position;
    r.tick();
    EXPECT_EQ(r.moby(kBmtMissile).pvars.size(), bmt_f::kSize);
    EXPECT_EQ(r.moby(kBmtMissile).position, p);
    EXPECT_TRUE(r.enemy.puffs.empty());
}

TEST(BoardMissileUpdate, Row262RunsIt) {
    // The row is found by its position, and names and routines are read with the same index. A row
    // inserted earlier in the registry shifts this number.
    ASSERT_GT(kUnitCount, 262u);
    EXPECT_EQ(kUnitRows[262].name, "1475 board missile");
    EXPECT_EQ(unit_routines()[262], &board_missile_update);
}

// ---- Headless --------------------------------------------------------------------------

// Two missiles from the hero at (100, 110, 12): one homing on a target that
// crosses ahead, one straight out of range; 240 frames, with the built smoke
// trail into a particle system.
struct BoardMissileRun {
    BoardMissileRig rig;
    std::unique_ptr<ParticleSystem> particles = std::make_unique<ParticleSystem>();
    // The second missile takes the row after the hero's, and the digest looks for spawned mobys
    // from row 6 on, so the two numbers belong together.
    static constexpr uint64_t kStraight = 5;
    BoardMissileRun() {
        // Without the recorder the built smoke routine runs, and its puffs become particles that
        // the digest can cover.
        rig.run.routines.enemy = nullptr;
        rig.ctx.particles = particles.get();
        rig.missile_target(kBmtTarget, 120, 125, 12);
        rig.board_missile(kBmtMissile, 100, 110, 12, 0.3f, 0.1f, kBmtOwner, 1, kBmtTarget);
        rig.board_missile(kStraight, 100, 112, 14, -0.4f, -0.05f, kBmtOwner);
    }
    void tick(uint64_t t) {
        MobyRecord& target = rig.moby(kBmtTarget);
        // The target moves 0.08 toward -y each tick, before the missiles are updated, so the
        // homing has to keep correcting its heading.
        target.position.y = bmt_h::w(125.0f - 0.08f * static_cast<float>(t));
        rig.follow(kBmtTarget);
        ++rig.ctx.frame;
        for (const uint64_t s : {kBmtMissile, kStraight})
            if (!rig.gone(s)) board_missile_update(rig.ctx, s);
    }
};

// Both missile rows are added even after they have gone, while other rows are left out once their
// state reaches 128. The random seed is included, so an extra draw shows up even when nothing
// visible changes.
void bmt_digest(Digest& d, const std::unique_ptr<BoardMissileRun>& r) {
    for (const uint64_t s : {kBmtMissile, BoardMissileRun::kStraight}) {
        const MobyRecord& m = r->rig.ctx.table[s];
        d.add(m.state, m.position, m.rotation, m.pvars);
    }
    for (uint64_t s = 6; s < r->rig.ctx.table.size(); ++s) {
        const MobyRecord& m = r->rig.ctx.table[s];
        if (m.state >= 128) continue;
        d.add(m.class_id, m.state, m.position, m.scale, m.colour, m.pvars);
    }
    d.add(r->rig.ctx.seed, r->particles->live_count, r->particles->created_count);
    for (const Particle& p : r->particles->particles) d.add(p.bytes);
}

// The values depend on the script, the smoke and the digest's order as well as on the missile, so
// a change to any of these moves them.
const test::GoldenDigests kBoardMissileGoldens[] = {
    {"BoardMissiles", 240, 0x9b0f93a7131ccf13,
     {0x51d67f86943576b3, 0xc8b79feaa60444c8, 0xd0fc255db1a8cbf3, 0xf461668eb70bc370, 0xf461668eb70bc370}},
};

TEST(BoardMissileHeadless, AHomingAndAStraightMissileRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<BoardMissileRun>(); };
    const auto tick = [](std::unique_ptr<BoardMissileRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, bmt_digest, 240);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, bmt_digest, 240)));
    EXPECT_TRUE(test::matches_golden(kBoardMissileGoldens, "BoardMissiles", digests));
    // A separate run watches the two endings by tick, which says more than a digest that does not
    // match.
    BoardMissileRun run;
    int exploded_at = -1, straight_gone_at = -1;
    for (uint64_t t = 0; t < 240; ++t) {
        run.tick(t);
        // The exploding state lasts from the contact tick to the next update, so it has to be
        // looked for after every tick.
        if (exploded_at < 0 && run.rig.moby(kBmtMissile).state == bmt_s::kExploding) exploded_at = static_cast<int>(t);
        if (straight_gone_at < 0 && run.rig.gone(BoardMissileRun::kStraight)) straight_gone_at = static_cast<int>(t);
    }
    EXPECT_GT(exploded_at, 8) << "it homes on the moving target and strikes it";
    // At 0.5 a tick the 60 units take about 120 ticks, well before the lifetime of 300 would end
    // the flight.
    EXPECT_GT(straight_gone_at, 100) << "out of range of the hero";
    EXPECT_TRUE(run.rig.gone(kBmtMissile));
    EXPECT_GT(run.particles->created_count, 100u) << "the trail";
}

}  // namespace
}  // namespace qz::game
