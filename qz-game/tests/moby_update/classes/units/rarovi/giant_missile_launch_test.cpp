// The giant body's missile launch and its target pick: which lockables the
// cone, the radius, the ties, the close shot in front of the hero and the
// viewer's sight let through; what the target's block gives the missile
// (lead, cruise speed, the lock mark only on a long enough block); the
// drift after a moving hero; the burst at a wall between the owner and the
// launch point; the body's requests reaching the launch; and a headless
// battle of scripted requests, pinned.
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/bodies/body_step.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/giant_missile.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"

namespace qz::game {
namespace {

namespace gml_p = giant_missile_pvar;
namespace gml_h = creature_host;

// Class ids that only need to differ from each other and from the classes in play; the kind word
// in their templates decides whether the pick takes them.
constexpr uint16_t kGmlLockable = 77, kGmlOtherKind = 78;
constexpr uint64_t kGmlOwner = 1;
constexpr float kGmlCone = 0.34906584f;

// The room the tests share: hero in row 0 and owner in row 1, both at (100, 100, 8), rows from 2
// up left for targets. The hero faces along +x. Tests that need another stance change the rig
// after building it.
struct GiantLaunchRig : test::RaroviArena {
    GiantLaunchRig() : RaroviArena(8) {
        ctx.seed = 0x51c3u;
        game().current_level = 15;
        ctx.hero_found = true;
        ctx.hero_slot = 0;
        hero_at(100, 100, 8);
        moby(0).rotation.z = gml_h::w(0.0f);
        MobySpawnTemplate lockable;
        lockable.kind_word = 5;
        level.level.classes->templates[kGmlLockable] = lockable;
        MobySpawnTemplate other;
        other.kind_word = 4;
        level.level.classes->templates[kGmlOtherKind] = other;
        MobySpawnTemplate missile;
        // Half a unit here is what makes the launched missile's expected scale 3.0, six times the
        // class's size.
        missile.scale = gml_h::w(0.5f);
        level.level.classes->templates[kGiantMissileClass] = missile;
        MobyRecord& owner = moby(kGmlOwner);
        owner.class_id = 419;
        owner.state = 0;
        place(kGmlOwner, 100, 100, 8);
    }
    // A lockable moby in the frame's list; a target block at offset 8 of
    // `block` bytes when asked (radius byte, aim height 1.25).
    void lockable(uint64_t row, float x, float y, float z, uint16_t cls = kGmlLockable, uint64_t block = 0,
                  uint8_t radius = 0) {
        MobyRecord& m = moby(row);
        m.class_id = cls;
        m.state = 1;
        m.flags = moby_flag::kCollected;
        m.hero_candidate = 1;
        place(row, x, y, z);
        // The pvars are 8 bytes of head and then the block. A block has to be at least 20 bytes
        // long, since the aim height is a float at its byte 16.
        m.pvars.assign(8 + block, 0);
        if (block != 0) {
            // A target block is announced in two places, flag 0x20 and the offset word at pvar 0.
            // Without a block both stay unset, and the pick falls back to aiming half a unit up.
            m.flags |= 0x20;
            pvar_write_u32(ctx.table, row, 0, 8);
            m.pvars[8 + 10] = radius;
            pvar_write_f32(ctx.table, row, 8 + 16, gml_h::w(1.25f));
        }
        // The order of the calls is the order of the list, and that decides ties between targets
        // at equal distance.
        game().flagged_mobys.push_back(row);
    }
    // Turns yaw and pitch into an aim vector a third of a unit long, so a pick that took the aim
    // for a unit vector would measure wrong angles. Positive pitch aims up here, while the pitch
    // goal that comes back is negative for up.
    GiantMissilePick pick(const hv::Vec3& from, float yaw, float pitch = 0.0f, float height = 0.5f) {
        const float cp = std::cos(pitch);
        const hv::Vec3 aim{std::cos(yaw) * cp / 3, std::sin(yaw) * cp / 3, std::sin(pitch) / 3};
        return giant_missile_pick_target(ctx, kGmlCone, true, kGmlOwner, from, aim, height);
    }
    // Gives the heading both as the yaw goal and as the missile's own yaw, with level pitch and an
    // aim height of 0.5. With no target named, the launch does its own pick; the result is whether
    // a missile was made, and its row.
    std::pair<bool, uint64_t> launch(const hv::Vec3& at, float heading, std::optional<uint64_t> target = {}) {
        return giant_missile_launch(ctx, heading, 0.0f, 0.5f, heading, 0.0f, kGmlOwner, at, target);
    }
    float f32(uint64_t row, uint64_t at) { return gml_h::pvar_f32(ctx.table, row, at); }
    uint32_t u32(uint64_t row, uint64_t at) { return pvar_read_u32(ctx.table, row, at); }
};

// ---- The target pick --------------------------------------------------------

TEST(GiantMissilePick, TakesTheNearestLockableInTheConeThatTheViewerSees) {
    // The defaults describe a target that passes each test of the pick, so a case spells out just
    // the property that should rule it out.
    struct Target {
        float x, y, z;
        uint16_t cls = kGmlLockable;
        uint64_t block = 0;
        uint8_t radius = 0;
        uint8_t state = 1;
        uint8_t class_data = 1;
        bool listed_flag = true;
    };
    struct Case {
        const char* name;
        std::vector<Target> targets;  // rows 2, 3, ... in list order
        std::optional<uint64_t> want;  // the row, none when nothing is found
    };
    // 20 ahead and 11.55 sideways is 30 degrees off the axis, 10 outside the 20-degree cone. A
    // large radius byte has to make up those 10 degrees.
    const float deg30y = 20.0f * std::tan(0.5235988f);
    // The wanted number is a row, so 2 is the first target listed and 3 the second. In the tie
    // both stand 20 ahead and 3 to the side, so a later target must replace an earlier one at
    // equal distance. The last case lies 10010 units out, just past the limit.
    const Case cases[] = {
        {"the nearer of two on the axis", {{140, 110, 10}, {130, 110, 10}}, 3},
        {"the nearer listed first", {{130, 110, 10}, {140, 110, 10}}, 2},
        {"equals: the later in the list", {{130, 113, 10}, {130, 107, 10}}, 3},
        {"30 degrees off the axis", {{130, 110 + deg30y, 10}}, std::nullopt},
        {"30 degrees off, but wide by its radius", {{130, 110 + deg30y, 10, kGmlLockable, 24, 64}}, 2},
        {"30 degrees off with a small radius", {{130, 110 + deg30y, 10, kGmlLockable, 24, 8}}, std::nullopt},
        {"not of kind 5", {{130, 110, 10, kGmlOtherKind}}, std::nullopt},
        {"dead (state 128)", {{130, 110, 10, kGmlLockable, 0, 0, 128}}, std::nullopt},
        {"state 127 still counts", {{130, 110, 10, kGmlLockable, 0, 0, 127}}, 2},
        {"no class data", {{130, 110, 10, kGmlLockable, 0, 0, 1, 0}}, std::nullopt},
        {"listed but no longer flagged", {{130, 110, 10, kGmlLockable, 0, 0, 1, 1, false}}, std::nullopt},
        {"beyond 10000 units", {{10120, 110, 10}}, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new rig for each case, as the list of flagged mobys would otherwise still hold the
        // targets of the case before.
        GiantLaunchRig r;
        uint64_t row = 2;
        for (const Target& t : c.targets) {
            r.lockable(row, t.x, t.y, t.z, t.cls, t.block, t.radius);
            MobyRecord& m = r.moby(row);
            // These come after lockable(), which sets its own state, class data and flags and
            // would overwrite them.
            m.state = t.state;
            m.hero_candidate = t.class_data;
            // The row stays in the list and loses just its flag, so the pick must look at the flag
            // again and not rely on the list alone.
            if (!t.listed_flag) m.flags = static_cast<uint16_t>(m.flags & ~moby_flag::kCollected);
            ++row;
        }
        const GiantMissilePick p = r.pick({110, 110, 10}, 0.0f);
        ASSERT_EQ(p.found, c.want.has_value()) << c.name;
        if (c.want) {
            EXPECT_EQ(p.target, *c.want) << c.name;
        }
    }
}

TEST(GiantMissilePick, GoalsAndHeightOfTheFoundTargetOrOfTheAim) {
    struct Case {
        const char* name;
        bool target, block;
        float want_yaw, want_pitch, want_height;
    };
    // The target stands 20 ahead at the launch point's own height, so the pitch comes from the aim
    // height alone: 1.25 over 20 is about 0.062 radians, 0.5 over 20 about 0.025.
    const float up = std::atan2(1.25f, 20.0f), up_plain = std::atan2(0.5f, 20.0f);
    const Case cases[] = {
        // Nothing there: the aim's heading, its pitch negated, the default.
        {"nothing found", false, false, 0.3f, -0.2f, 0.75f},
        {"a target with a block: its aim height", true, true, 0.0f, -up, 1.25f},
        {"a target without a block: half a unit", true, false, 0.0f, -up_plain, 0.5f},
    };
    for (const Case& c : cases) {
        GiantLaunchRig r;
        if (c.target) r.lockable(2, 130, 110, 10, kGmlLockable, c.block ? 24 : 0);
        // The default height of 0.75 differs from both 1.25 and 0.5, so the result shows which of
        // the three sources the height came from.
        const GiantMissilePick p =
            c.target ? r.pick({110, 110, 10}, 0.0f, 0.0f, 0.75f) : r.pick({110, 110, 10}, 0.3f, 0.2f, 0.75f);
        EXPECT_EQ(p.found, c.target) << c.name;
        EXPECT_NEAR(p.yaw_goal, c.want_yaw, 1e-5f) << c.name;
        EXPECT_NEAR(p.pitch_goal, c.want_pitch, 1e-5f) << c.name;
        EXPECT_FLOAT_EQ(p.aim_height, c.want_height) << c.name;
    }
}

TEST(GiantMissilePick, CloseInFrontOfTheHeroIsTakenAtOnceWithoutASightTest) {
    struct Case {
        const char* name;
        // From the hero at (110, 165) the close one lies 3 back and 5 up in y, a bearing of 2.11
        // radians. A heading of 2.1 faces it; -0.9 is about 172 degrees away from it.
        float hero_heading;
        // At 15.5 the target is 5.5 above the launch point and 3 across, about 61 degrees. Seen
        // from the hero's place it would be 7.5 over 5.8, about 52 degrees, which is inside the
        // limit.
        float close_z;
        bool taken;
    };
    // The launch point (110, 170, 10) beyond the wall, the cone along +x;
    // the close one 3 units behind the launch point (outside the cone), 121
    // degrees from the hero at (110, 165); a far one on the cone's axis. The
    // viewer stands before the wall and sees neither.
    const Case cases[] = {
        {"in front of the hero", 2.1f, 10.0f, true},
        {"behind the hero", -0.9f, 10.0f, false},
        {"in front but steeper than 60 degrees", 2.1f, 15.5f, false},
    };
    for (const Case& c : cases) {
        GiantLaunchRig r;
        r.hero_at(110, 165, 8);
        r.moby(0).rotation.z = gml_h::w(c.hero_heading);
        r.ctx.view_position = gml_h::point(110, 150, 10, 1);
        r.lockable(2, 107, 170, c.close_z, kGmlLockable, 24);
        // This one is on the axis and in range, so it would be found if the sight test let it
        // through. That is why the two refused cases must end with nothing found at all.
        r.lockable(3, 125, 170, 10);
        const GiantMissilePick p = r.pick({110, 170, 10}, 0.0f, 0.0f, 0.75f);
        EXPECT_EQ(p.found, c.taken) << c.name;
        if (c.taken) {
            EXPECT_EQ(p.target, 2u) << c.name;
            // The close shot keeps the default height, not the block's.
            EXPECT_FLOAT_EQ(p.aim_height, 0.75f) << c.name;
            EXPECT_NEAR(p.yaw_goal, std::atan2(0.0f, -3.0f), 1e-5f) << c.name;
        }
    }
}

TEST(GiantMissilePick, TheConeIsBentUpByHalfTheHerosGroundSlope) {
    struct Case {
        const char* name;
        // The cone reaches 0.349 radians each way. With a slope of 1 its axis is at 0.5, so 0.2 is
        // 0.3 away and inside, while -0.15 is 0.65 away and outside. The last two cases would turn
        // out otherwise, or not tell anything, if the slope were ignored or always applied.
        float slope, elevation;  // the target's elevation seen from the launch point
        bool found;
    };
    // A 20-degree cone along the level aim, raised by half the slope.
    const Case cases[] = {
        {"level ground, a target a little low", 0.0f, -0.15f, true},
        {"a slope of 1: the cone's axis at 0.5", 1.0f, 0.2f, true},
        {"a slope of 1: a little low is out", 1.0f, -0.15f, false},
        {"level ground: 0.4 up is out", 0.0f, 0.4f, false},
    };
    for (const Case& c : cases) {
        GiantLaunchRig r;
        r.ctx.hero.ground_slope = gml_h::w(c.slope);
        // 20 units out, its aim point (half a unit up) at the elevation.
        const float flat = 20.0f * std::cos(c.elevation), up = 20.0f * std::sin(c.elevation);
        // The half unit is taken off because the pick aims that much above a target without a
        // block. For an elevation of 0.2 the target stands 19.6 out at height 23.47, and its aim
        // point at 23.97.
        r.lockable(2, 110 + flat, 110, 20 + up - 0.5f);
        r.ctx.view_position = gml_h::point(110, 110, 20, 1);
        EXPECT_EQ(r.pick({110, 110, 20}, 0.0f).found, c.found) << c.name;
    }
}

TEST(GiantMissilePick, AViewerBehindAWallSeesNothing) {
    GiantLaunchRig r;
    // The target beyond the wall (y = 160), the launch point and the viewer
    // before it.
    r.lockable(2, 110, 175, 10);
    // The heading is a quarter turn, along +y, so the target is dead ahead at 20 units in both
    // picks. Only the viewer moves between them: sight is judged from the view position, not from
    // the launch point, which stays before the wall.
    r.ctx.view_position = gml_h::point(110, 150, 10, 1);
    EXPECT_FALSE(r.pick({110, 155, 10}, 1.5707964f).found);
    // The viewer beyond the wall too.
    r.ctx.view_position = gml_h::point(110, 165, 10, 1);
    EXPECT_TRUE(r.pick({110, 155, 10}, 1.5707964f).found);
}

// ---- The launch -------------------------------------------------------------

TEST(GiantMissileLaunch, FillsTheMissileFromTheTargetsBlock) {
    struct Case {
        const char* name;
        uint64_t block;  // 0: none
        uint8_t no_lead, speed;
        bool marked;
        uint32_t want_lead;
        // In units per tick: the block's speed byte divided by 60, so 120 gives 2.0 and 60 gives
        // 1.0. A zero byte or no block gives 1.6666667, which is 100 a second.
        float want_cruise;
    };
    const Case cases[] = {
        {"no block", 0, 0, 0, false, 1, 1.6666667f},
        {"a block of 32 bytes: marked", 32, 0, 0, true, 1, 1.6666667f},
        {"refusing the lead, 120 a second", 32, 1, 120, true, 0, 2.0f},
        {"a block of 24 bytes: read, not marked", 24, 1, 60, false, 0, 1.0f},
    };
    for (const Case& c : cases) {
        GiantLaunchRig r;
        r.lockable(2, 130, 110, 10, kGmlLockable, c.block);
        if (c.block != 0) {
            r.moby(2).pvars[8 + 11] = c.no_lead;
            r.moby(2).pvars[8 + 12] = c.speed;
        }
        // The target is named, so no pick is made. The five angles and heights all differ, so two
        // swapped arguments would show in the fields below. The height of 0.4 also has to win over
        // the 1.25 in the block.
        const auto [spawned, row] = giant_missile_launch(r.ctx, 0.1f, 0.05f, 0.4f, 0.2f, -0.1f, kGmlOwner,
                                                         {110, 110, 10}, uint64_t{2});
        ASSERT_TRUE(spawned) << c.name;
        const MobyRecord& m = r.moby(row);
        EXPECT_EQ(m.class_id, kGiantMissileClass) << c.name;
        EXPECT_EQ(r.u32(row, gml_p::kLead), c.want_lead) << c.name;
        EXPECT_NEAR(r.f32(row, gml_p::kCruise), c.want_cruise, 1e-6f) << c.name;
        if (c.block >= 24) {
            EXPECT_EQ((r.moby(2).pvars[8 + 30] & 0x80) != 0, c.marked) << c.name;
        }
        // The caller's goals and height; the target's point with that height.
        EXPECT_EQ(r.u32(row, gml_p::kTarget), 3u) << c.name;
        // Owner and target are both stored as the row plus one, which leaves 0 free to mean none.
        EXPECT_EQ(r.u32(row, gml_p::kOwner), kGmlOwner + 1) << c.name;
        EXPECT_FLOAT_EQ(r.f32(row, gml_p::kYawGoal), 0.1f) << c.name;
        EXPECT_FLOAT_EQ(r.f32(row, gml_p::kPitchGoal), 0.05f) << c.name;
        EXPECT_FLOAT_EQ(r.f32(row, gml_p::kAimHeight), 0.4f) << c.name;
        EXPECT_FLOAT_EQ(r.f32(row, gml_p::kTargetPoint + 8), 10.4f) << c.name;
        EXPECT_EQ(gml_h::pvar_i32(r.ctx.table, row, gml_p::kLife), 150) << c.name;
        EXPECT_FLOAT_EQ(r.f32(row, gml_p::kSpeed), 0.0f) << c.name;
        // Heading and pitch, six times the class's size, the rows of the
        // rotation with zero fourth words, the launch point.
        EXPECT_FLOAT_EQ(m.rotation.z.to_host(), 0.2f) << c.name;
        EXPECT_FLOAT_EQ(m.rotation.y.to_host(), -0.1f) << c.name;
        EXPECT_FLOAT_EQ(m.scale.to_host(), 3.0f) << c.name;
        EXPECT_NEAR(m.matrix[0].to_host(), std::cos(0.2f) * std::cos(-0.1f), 1e-5f) << c.name;
        EXPECT_NEAR(m.matrix[1].to_host(), std::sin(0.2f) * std::cos(-0.1f), 1e-5f) << c.name;
        // Comparing bits is stricter than comparing floats: a negative zero would equal 0.0 but
        // has its sign bit set and would fail here.
        EXPECT_EQ(m.matrix[3].bits | m.matrix[7].bits | m.matrix[11].bits, 0u) << c.name;
        EXPECT_FLOAT_EQ(m.position.y.to_host(), 110.0f) << c.name;
        EXPECT_EQ(m.scene_state, 0) << c.name;
    }
}

TEST(GiantMissileLaunch, PicksItsOwnTargetOrFliesTheAim) {
    GiantLaunchRig r;
    // Nothing in the cone: the aim's goals, no target, the default speed.
    r.lockable(2, 110, 140, 10);
    // Seen from the launch point the lockable is a quarter turn to the left, far outside a cone
    // along heading 0. With heading 1.5 it is only 0.07 radians off the axis.
    auto [spawned, row] = r.launch({110, 110, 10}, 0.0f);
    ASSERT_TRUE(spawned);
    EXPECT_EQ(r.u32(row, gml_p::kTarget), 0u);
    EXPECT_FLOAT_EQ(r.f32(row, gml_p::kYawGoal), 0.0f);
    EXPECT_EQ(r.u32(row, gml_p::kLead), 1u);
    // Heading toward it: it is picked, with its goals.
    std::tie(spawned, row) = r.launch({110, 110, 10}, 1.5f);
    // The missile starts out with yaw 1.5, but its goal is the bearing of the target, 1.5708, so
    // the goals come from the pick and not from the arguments.
    ASSERT_TRUE(spawned);
    EXPECT_EQ(r.u32(row, gml_p::kTarget), 3u);
    EXPECT_NEAR(r.f32(row, gml_p::kYawGoal), 1.5707964f, 1e-5f);
    EXPECT_NEAR(r.f32(row, gml_p::kPitchGoal), -std::atan2(0.5f, 30.0f), 1e-5f);
}

TEST(GiantMissileLaunch, DriftsASecondOnlyAfterAMovingHero) {
    struct Case {
        float moved;
        uint16_t want;
    };
    // The two middle values close in on the limit, which lies between 0.0016 and 0.0017 units a
    // frame. Below it the drift still lasts one tick, not zero.
    const Case cases[] = {{0.0f, 1}, {0.0016f, 1}, {0.0017f, 60}, {0.3f, 60}};
    for (const Case& c : cases) {
        GiantLaunchRig r;
        r.ctx.hero.frame_displacement = gml_h::point(0, c.moved, 0, 0);
        const auto [spawned, row] = r.launch({110, 110, 10}, 0.0f);
        ASSERT_TRUE(spawned);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, row, gml_p::kDriftLeft), c.want) << c.moved;
        EXPECT_EQ(pvar_read_u16(r.ctx.table, row, gml_p::kDriftLength), c.want) << c.moved;
    }
}

TEST(GiantMissileLaunch, BurstsAtAWallBetweenTheOwnerAndTheLaunchPoint) {
    struct Case {
        const char* name;
        float launch_y;
        bool blocked;
    };
    // The wall stands at y = 160 and the owner at 150. The launch heights 154 and 155 also select,
    // by exact comparison below, what is put in the way, so changing either number here drops its
    // obstacle.
    const Case cases[] = {{"before the wall", 158.0f, false},
                          {"beyond the wall", 163.0f, true},
                          {"the hero's current moby (the body) in the way", 154.0f, false},
                          {"another moby in the way", 155.0f, true}};
    for (const Case& c : cases) {
        GiantLaunchRig r;
        r.place(kGmlOwner, 110, 150, 8);
        // Something solid 2 units out on the way: the body the hero wears
        // (his current moby), or another moby.
        const bool hero_between = c.launch_y == 154.0f, other_between = c.launch_y == 155.0f;
        if (hero_between || other_between) {
            const uint64_t row = 5;
            r.moby(row).class_id = hero_between ? 419 : 60;
            r.moby(row).state = 1;
            r.place(row, 110, 152, 10.5f);
            r.solid(row, 0.6f);
            // Makes row 5 the hero's current moby through the worn body. The same solid shape in
            // the same place then lets the launch pass, while a moby of another class stops it.
            if (hero_between) {
                r.ctx.hero_found = false;
                r.ctx.hero.active_body = 2;
                r.ctx.hero.body_moby = row;
            }
        }
        const auto [spawned, row] = r.launch({110, c.launch_y, 10.5f}, 1.5707964f);
        // A blocked launch still makes a missile. It is placed at the point of the hit with scene
        // state 1, and the burst follows in its next update.
        ASSERT_TRUE(spawned) << c.name;
        EXPECT_EQ(r.moby(row).scene_state, c.blocked ? 1 : 0) << c.name;
        // At the wall, or at the moby's surface in the way.
        if (c.blocked) {
            // The moby stands at 152 with a radius of 0.6, so its near surface is at 151.4.
            EXPECT_NEAR(r.moby(row).position.y.to_host(), other_between ? 151.4f : 160.0f, 1e-3f) << c.name;
        }
        // The update runs in a later frame than the launch. A blocked missile is gone after this
        // one tick and has asked for one shake; a free one flies on.
        ++r.ctx.frame;
        giant_missile_update(r.ctx, row);
        EXPECT_EQ(r.gone(row), c.blocked) << c.name;
        EXPECT_EQ(r.game().shake_requests.size(), c.blocked ? 1u : 0u) << c.name;
    }
}

TEST(GiantMissileLaunch, NoFreeRowNoMissile) {
    GiantLaunchRig r;
    // Fills the table by marking the free and removed rows as live. The failed launch then reports
    // row 0, which is the hero's, so a caller has to look at the flag before using the row.
    for (MobyRecord& m : r.ctx.table.records)
        if (m.state == moby_state::kFree || m.state == moby_state::kRemoved) m.state = 1;
    EXPECT_EQ(r.launch({110, 110, 10}, 0.0f), (std::pair<bool, uint64_t>{false, 0}));
}

TEST(GiantMissileLaunch, TheBodysMissileRequestsReachTheLaunch) {
    GiantLaunchRig r;
    GiantMissileLauncher launcher;
    const auto w = [](float v) { return gml_h::w(v); };
    const std::vector<GiantRequest> requests{GiantMissileRequest{{w(110), w(110), w(10)}, w(0.7f)},
                                             GiantMissileRequest{{w(112), w(110), w(10)}, w(0.7f)}};
    const size_t before = r.ctx.table.size();
    // A copy taken before the requests, to tell the rows that came alive through them from those
    // that already were.
    std::vector<bool> had = r.live();
    giant_requests_apply(r.ctx, kGmlOwner, requests, w(0.016666668f), launcher);
    std::vector<uint64_t> made;
    for (uint64_t row = 0; row < before; ++row)
        if (r.live()[row] && !had[row]) made.push_back(row);
    // The search covers the rows that existed before, so both missiles must have taken free rows.
    // They are found in ascending order, and the last check expects the second request, at x =
    // 112, in the higher one.
    ASSERT_EQ(made.size(), 2u);
    for (const uint64_t row : made) {
        EXPECT_EQ(r.moby(row).class_id, kGiantMissileClass);
        EXPECT_FLOAT_EQ(r.moby(row).rotation.z.to_host(), 0.7f);
        EXPECT_FLOAT_EQ(r.f32(row, gml_p::kYawGoal), 0.7f);
        EXPECT_EQ(r.u32(row, gml_p::kOwner), kGmlOwner + 1);
    }
    EXPECT_FLOAT_EQ(r.moby(made[1]).position.x.to_host(), 112.0f);
}

// ---- Headless ---------------------------------------------------------------

// The body fires a pair every 45 ticks, turning its heading, at three
// lockables that walk about (one with a block that refuses the lead); every
// missile alive is updated each tick, 600 ticks.
struct GiantLaunchRun {
    GiantLaunchRig r;
    GiantMissileLauncher launcher;
    GiantLaunchRun() {
        r.lockable(2, 130, 110, 10);
        r.lockable(3, 125, 125, 9, kGmlLockable, 32, 16);
        // Byte 11 of the block refuses the lead. The block is 32 bytes long, enough to take the
        // lock mark that the end of the headless test looks for.
        r.moby(3).pvars[8 + 11] = 1;
        r.lockable(4, 105, 135, 11);
        // Well above the drift limit of the test above, so the missiles of this run start with the
        // 60-tick drift.
        r.ctx.hero.frame_displacement = gml_h::point(0.02f, 0, 0, 0);
    }
    // The order is part of the pinned result: the frame number, then the targets' places, then the
    // launches, then the updates. A missile therefore gets its first update in the tick it is
    // fired, against targets already moved.
    void tick(uint64_t t) {
        r.ctx.frame = t;
        const float a = 0.015f * static_cast<float>(t);
        r.place(2, 130 + 8 * std::cos(a), 112 + 8 * std::sin(a), 10);
        r.place(3, 125 - 6 * std::sin(a), 125, 9 + std::sin(2 * a));
        // Walks 6 units in 300 ticks and then jumps back to its start.
        r.place(4, 105 + 0.02f * static_cast<float>(t % 300), 135, 11);
        if (t % 45 == 0) {
            // Runs through 0, 0.35, 0.7, 1.05 and 1.4 and starts over. Tick 0 fires too, so 600
            // ticks make 14 pairs of requests; one that finds no free row yields no missile.
            const float heading = 0.35f * static_cast<float>((t / 45) % 5);
            const auto w = [](float v) { return gml_h::w(v); };
            const std::vector<GiantRequest> pair{GiantMissileRequest{{w(101), w(100), w(10)}, w(heading)},
                                                 GiantMissileRequest{{w(100), w(101), w(10)}, w(heading)}};
            giant_requests_apply(r.ctx, kGmlOwner, pair, w(0.016666668f), launcher);
        }
        for (uint64_t row = 0; row < r.ctx.table.size(); ++row) {
            const MobyRecord& m = r.ctx.table[row];
            // The table also holds the hero, the owner and the lockables, so the class is checked
            // first. A state of 128 or more marks a dead row.
            if (m.class_id == kGiantMissileClass && m.state < 128) giant_missile_update(r.ctx, row);
        }
    }
};

void gml_digest(Digest& d, const std::unique_ptr<GiantLaunchRun>& run) {
    // Fields and their order both shape the digest, so adding one or moving one changes the pins.
    // Scale and matrix are not included: a change in those alone passes unnoticed here. The block
    // of pvars brings in goals, target, speed and drift.
    for (const MobyRecord& m : run->r.ctx.table.records)
        d.add(m.state, m.class_id, m.position, m.rotation, m.scene_state, m.pvars);
    const GameState& g = run->r.game();
    d.add(static_cast<uint64_t>(g.moby_events.size()), static_cast<uint64_t>(g.shake_requests.size()));
    // The seed shows a change in how many random numbers were drawn, even where no moby has moved
    // differently yet.
    d.add(run->r.ctx.seed);
}

// The entry is found by its name. Its values hold for this scenario, its length and the fields of
// the digest together, so a deliberate change to one of these or to the missile's flight needs new
// pins.
const test::GoldenDigests kGmlGoldens[] = {
    {"GiantLaunches", 600, 0xc6bc59a3e6e16941,
     {0xa49ad18593971a75, 0xb0fcda991f1e6890, 0x99ee39f27a23b175, 0xf40e28abf499aaf4, 0x845c06a00fea6e47,
      0xe3cf7f383a153628, 0x73c4771720219fd0, 0xbda36154e7be4270, 0x5af656e9e94ca268, 0xcd80b11462443927,
      0xd8f09e5307ce9d15}},
};

TEST(GiantMissileLaunchHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<GiantLaunchRun>(); };
    const auto tick = [](std::unique_ptr<GiantLaunchRun>& run, uint64_t t) { run->tick(t); };
    const auto digests = test::run_headless(build, tick, gml_digest, 600);
    // The second run builds its world anew, so a difference here means that something outside the
    // run leaks in. That is a separate failure from missing the pins.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, gml_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kGmlGoldens, "GiantLaunches", digests));
    // A world that stood still would also repeat perfectly, so more than 400 of the digests must
    // differ.
    EXPECT_GT(test::distinct_digests(digests), 400u);
    // Missiles were fired, found their targets and burst.
    GiantLaunchRun run;
    // Counts missiles with a target once for each tick they fly, not once for each missile. The
    // size of the block is checked before the target is read, and the row comes from the record's
    // distance to the start of the table.
    uint64_t locked = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick(t);
        for (const MobyRecord& m : run.r.ctx.table.records)
            if (m.class_id == kGiantMissileClass && m.state < 128 && m.pvars.size() >= gml_p::kBlock &&
                pvar_read_u32(run.r.ctx.table, &m - run.r.ctx.table.records.data(), gml_p::kTarget) != 0)
                ++locked;
    }
    EXPECT_GT(locked, 0u);
    EXPECT_GT(run.r.game().shake_requests.size(), 0u);
    // The lock mark on row 3 shows that one of the launches picked the target with the block, not
    // just the two plain ones.
    EXPECT_NE(run.r.moby(3).pvars[8 + 30] & 0x80, 0);
}

}  // namespace
}  // namespace qz::game
