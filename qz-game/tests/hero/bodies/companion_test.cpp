/*
 * Checks how a light moby follows a body moby. The size target and the size step are tested first
 * as pure functions. The same walk is then run through the follow, which moves the light to the
 * body's joint, copies the axes and changes the scale by one step per call. The rig owns the
 * table, seed, classes and game state, so what one follow writes is where the next one starts. The
 * last tests cover row indices past the table and the grid refresh of a single moby.
 */
#include "qz-game/src/hero/bodies/companion/companion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/tests/support/moved_joint_class.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game::test {
namespace {

Ps2Float cf(float v) { return Ps2Float::from_host(v); }

// Calls of the size step from `from` until the size equals `to`.
int companion_calls_between(float from, float to) {
    float size = from;
    int calls = 0;
    // The exact comparison can end the loop because the step lands on the target instead of
    // passing it. The limit of 1000 turns a walk that never arrives into a wrong count, not a
    // hang.
    while (size != to && calls < 1000) {
        size = body_companion_size_step(size, to);
        ++calls;
    }
    return calls;
}

TEST(BodyCompanionTarget, TheFourTargetsAreThePlainSingleProducts) {
    struct Case {
        bool large;
        uint16_t countdown;
        float factor;
        float want;
    };
    // Volatile reads keep the products from being folded at compile time, so the expected values
    // come from single multiplies at run time.
    const volatile float plain = 1.7f, large = 3.1f, command = 1.4f, two = 2.0f;
    const Case cases[] = {
        {false, 0, 1.0f, plain},
        {true, 0, 1.0f, large},
        {false, 57, 1.0f, plain * command},
        {true, 57, 1.0f, large * command},
        {false, 1, 1.0f, plain * command},  // the last tick of the countdown still counts
        {false, 0xFFFF, 1.0f, plain * command},
        {true, 0, 2.0f, large * two},
        {true, 3, 0.5f, large * command * 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.large << " " << c.countdown << " " << c.factor);
        EXPECT_EQ(body_companion_target(c.large, c.countdown, c.factor), c.want);
    }
    // 1.7 * 1.4 rounds to exactly the float 2.38. The larger product, 3.1 * 1.4, is only held to
    // within 1e-6 of 4.34.
    EXPECT_EQ(body_companion_target(false, 57, 1.0f), 2.38f);
    EXPECT_NEAR(body_companion_target(true, 57, 1.0f), 4.34f, 1e-6f);
}

TEST(BodyCompanionSize, StepsOfAtMostTwoHundredthsLandOnTheTarget) {
    struct Case {
        float size, target, want;
    };
    // A rest shorter than 0.02 is taken whole, as from 1.7 to 1.71. The last case goes from 0 to
    // -0.02, so the step has no floor at zero.
    const Case cases[] = {
        {1.7f, 3.1f, 1.7f + 0.02f},  {3.1f, 1.7f, 3.1f - 0.02f},  {1.7f, 1.71f, 1.71f},
        {1.71f, 1.7f, 1.7f},         {2.0f, 2.0f, 2.0f},          {1.7f, 1.72f, 1.72f},
        {0.0f, -5.0f, -0.02f},
    };
    for (const Case& c : cases) EXPECT_EQ(body_companion_size_step(c.size, c.target), c.want) << c.size << " " << c.target;
    // A NaN difference is raised to the lower bound first.
    EXPECT_EQ(body_companion_size_step(1.0f, std::numeric_limits<float>::quiet_NaN()), 1.0f - 0.02f);
}

TEST(BodyCompanionSize, TheWalksBetweenTheTargetsTakeTheirCalls) {
    const float plain = body_companion_target(false, 0, 1.0f);
    const float large = body_companion_target(true, 0, 1.0f);
    const float command = body_companion_target(false, 57, 1.0f);
    // 1.4 / 0.02 is 70 steps on paper, but rounding leaves a small rest that costs one more call.
    // In the same way 0.68 / 0.02 is 34 on paper and 35 here.
    EXPECT_EQ(companion_calls_between(plain, large), 71);
    EXPECT_EQ(companion_calls_between(large, plain), 71);
    EXPECT_EQ(companion_calls_between(plain, command), 35);
    EXPECT_EQ(companion_calls_between(command, plain), 35);
}

// A body moby (row 1, no class data: its pose is its own rows and position)
// and a light moby (row 2) in a three-row table.
struct CompanionRig {
    CompanionRig() {
        table.records.resize(3);
        for (uint64_t r = 0; r < 3; ++r) {
            table.records[r].slot_index = static_cast<uint32_t>(r);
            table.records[r].state = 0;
        }
        MobyRecord& body = table.records[1];
        body.class_id = 87;
        body.position = {cf(4.0f), cf(-6.5f), cf(12.25f), cf(1.0f)};
        // Three rows of four values. Index 10, here 0.8, is the z of the third axis, which decides
        // how far the light is lowered.
        const float rows[12] = {0.0f, 1.0f, 0.0f, 0.25f, -1.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.3f, 0.8f, 0.75f};
        for (size_t k = 0; k < 12; ++k) body.matrix[k] = cf(rows[k]);
        MobyRecord& light = table.records[2];
        light.class_id = companion::kLightClass;
        // The w of 9 and the 7s in the last matrix row are markers: the follow must leave them as
        // they are.
        light.position = {cf(0.0f), cf(0.0f), cf(0.0f), cf(9.0f)};
        // An angle whose rebuilt rows differ from the body's rows, so a test can tell which of the
        // two the light ended up with.
        light.rotation = {cf(0.0f), cf(0.0f), cf(0.5f), cf(0.0f)};
        // With this flag the refresh at the end of the follow keeps the rows just copied from the
        // body. Without it they are rebuilt from the angles.
        light.flags = 0x100;
        // The plain target for a template scale of 1, so a default follow leaves the size
        // unchanged.
        light.scale = cf(1.7f);
        for (size_t k = 12; k < 16; ++k) light.matrix[k] = cf(7.0f);
        MobySpawnTemplate t;
        t.scale = cf(1.0f);
        classes.templates[companion::kLightClass] = t;
    }
    // Builds a fresh context per call over the rig's own members. Row 1 is the body and row 2 the
    // light; the defaults ask for the plain size.
    void follow(bool large = false, uint16_t countdown = 0) {
        ServicesContext ctx = services_context_new(table, hero, seed, classes, game, 0);
        body_companion_follow(ctx, 1, 2, large, countdown);
    }
    MobyRecord& light() { return table.records[2]; }

    MobyArray table;
    HeroRecord hero;
    uint32_t seed = 1;
    FakeClassProvider classes;
    GameState game = game_state_new();
};

TEST(BodyCompanionFollow, TheLightTakesTheJointPointAndAxesWithItsHeightLowered) {
    CompanionRig rig;
    rig.follow();
    const MobyRecord& l = rig.light();
    EXPECT_EQ(l.position.x, cf(4.0f));
    EXPECT_EQ(l.position.y, cf(-6.5f));
    const volatile float share = -0.0257f;
    // 0.8 * -0.0257 is -0.02056, so the light ends near 12.22944, a little under the joint's
    // 12.25.
    EXPECT_EQ(l.position.z, cf(0.8f * share + 12.25f));
    EXPECT_EQ(l.position.w, cf(9.0f)) << "w is left alone";
    for (size_t k = 0; k < 12; ++k) EXPECT_EQ(l.matrix[k], rig.table.records[1].matrix[k]) << k;
    for (size_t k = 12; k < 16; ++k) EXPECT_EQ(l.matrix[k], cf(7.0f)) << "row 3 is left alone";
    EXPECT_EQ(l.scale, cf(1.7f)) << "at rest on the plain target";
}

// With a skeleton, list 7 of the body's class is the joint followed (list 8
// is past the class's lists: the moby's own point).
TEST(BodyCompanionFollow, TheLightTakesListSevenOfTheBodysSkeleton) {
    CompanionRig rig;
    MobyRecord& body = rig.table.records[1];
    body.class_id = 100;
    body.scale = cf(2048.0f);
    body.anim.current_sequence = body.anim.target_sequence = 0;
    rig.classes.data[100] = moved_joint_class({0, 0x2000, 0, 0x7000});
    // Eight lists have indices 0 to 7, so 7 is the last valid one and 8 falls back to the moby's
    // own point.
    std::vector<std::vector<uint8_t>> lists(8);
    lists[7] = {0};
    rig.game.class_joints[100] = lists;
    ServicesContext ctx = services_context_new(rig.table, rig.hero, rig.seed, rig.classes, rig.game, 0);
    const Ps2Mat4 seven = moby_class_joint_pose(ctx, 1, 7, nullptr);
    const Ps2Mat4 eight = moby_class_joint_pose(ctx, 1, 8, nullptr);
    // If both poses had the same point, following the wrong list would go unnoticed.
    ASSERT_NE(seven[3], eight[3]);
    rig.follow();
    const MobyRecord& l = rig.light();
    EXPECT_EQ(l.position.x, seven[3].x);
    EXPECT_EQ(l.position.y, seven[3].y);
    const volatile float share = -0.0257f;
    EXPECT_EQ(l.position.z, cf(seven[2].z.to_host() * share + seven[3].z.to_host()));
    for (size_t r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(l.matrix[4 * r + static_cast<size_t>(c)], seven[r][c]) << r << c;
}

TEST(BodyCompanionFollow, AFlatThirdAxisPutsTheLightAtTheJointHeight) {
    CompanionRig rig;
    // Clears the z of the third axis, which makes the lowering product zero.
    rig.table.records[1].matrix[10] = cf(0.0f);
    rig.follow();
    EXPECT_EQ(rig.light().position.z, cf(12.25f));
}

TEST(BodyCompanionFollow, WithoutTheKeptRowsFlagTheRefreshRebuildsThemFromTheAngles) {
    CompanionRig rig;
    rig.light().flags = 0;
    // Copied before the follow, so it still has the light's first rows and angles. Its scale of
    // 1.7 also stays right, since the light is at rest.
    MobyRecord alone = rig.light();
    rig.follow();
    // The same moby refreshed where it ends, without the follow's rows.
    MobyArray one;
    alone.position = rig.light().position;
    // The copy is row 0 of its own one-row table, so its slot index has to change with it.
    alone.slot_index = 0;
    one.records = {alone};
    GameState game = game_state_new();
    moby_refresh_grid(game, one, rig.classes, 0);
    for (size_t k = 0; k < 12; ++k) EXPECT_EQ(rig.light().matrix[k], one.records[0].matrix[k]) << k;
    EXPECT_NE(rig.light().matrix[0], rig.table.records[1].matrix[0]);
    EXPECT_EQ(rig.light().position.x, cf(4.0f));
}

TEST(BodyCompanionFollow, TheSizeWalksToEachTargetTimesTheTemplateScale) {
    struct Case {
        const char* name;
        bool large;
        uint16_t countdown;
        float template_scale;
        uint32_t template_kind;
        int calls;  // to rest from 1.7
    };
    // Doubled plain walks from 1.7 to 3.4, which is 1.7 / 0.02 = 85 steps and a rest from
    // rounding. In the last case the scale of 2 is ignored because the kind word is 2.
    const Case cases[] = {
        {"large", true, 0, 1.0f, 0, 71},
        {"command", false, 57, 1.0f, 0, 35},
        {"doubled plain", false, 0, 2.0f, 0, 86},  // 85 full steps and a short one
        {"no template: factor 1", true, 0, 2.0f, 2, 71},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompanionRig rig;
        rig.classes.templates[companion::kLightClass].scale = cf(c.template_scale);
        rig.classes.templates[companion::kLightClass].kind_word = c.template_kind;
        const float factor = c.template_kind == 2 ? 1.0f : c.template_scale;
        const float target = body_companion_target(c.large, c.countdown, factor);
        int calls = 0;
        float last = 1.7f;
        while (rig.light().scale.to_host() != target && calls < 500) {
            rig.follow(c.large, c.countdown);
            ++calls;
            // The small allowance covers the rounding of the sum and of the difference taken here.
            ASSERT_LE(std::fabs(rig.light().scale.to_host() - last), 0.02f + 1e-6f);
            last = rig.light().scale.to_host();
        }
        EXPECT_EQ(calls, c.calls);
        rig.follow(c.large, c.countdown);
        EXPECT_EQ(rig.light().scale.to_host(), target) << "stays at rest";
    }
    CompanionRig bare;
    bare.classes.templates.clear();
    bare.follow(true);
    // A factor of 0 for the missing template would aim at 0 and give 1.68 instead.
    EXPECT_EQ(bare.light().scale, cf(1.7f + 0.02f)) << "a class without a template counts 1.0";
}

TEST(BodyCompanionFollowDeathTest, ALightPastTheTableStopsBeforeAnyWrite) {
    CompanionRig rig;
    ServicesContext ctx = services_context_new(rig.table, rig.hero, rig.seed, rig.classes, rig.game, 0);
    // The table has rows 0 to 2, so 3 is the first index outside it, tried once for the light and
    // once for the body. A death test runs its call in a child process, so the first leaves the
    // rig unchanged for the second.
    EXPECT_DEATH(body_companion_follow(ctx, 1, 3, false, 0), "index out of bounds");
    EXPECT_DEATH(body_companion_follow(ctx, 3, 2, false, 0), "index out of bounds");
}

TEST(BodyCompanionRefresh, TheMobyGetsItsGridEntryAndRows) {
    CompanionRig rig;
    rig.light().flags = 0;
    // Taken after the flags are cleared, so both tables start equal. The direct refresh on the
    // copy, with its own game state, gives the rows expected from the call through the context.
    MobyArray copy = rig.table;
    GameState game = game_state_new();
    moby_refresh_grid(game, copy, rig.classes, 2);
    ServicesContext ctx = services_context_new(rig.table, rig.hero, rig.seed, rig.classes, rig.game, 0);
    body_companion_refresh_grid(ctx, 2);
    EXPECT_EQ(rig.light().matrix, copy.records[2].matrix);
    EXPECT_EQ(rig.table.records[1].matrix, copy.records[1].matrix) << "only the one moby";
}

}  // namespace
}  // namespace qz::game::test
