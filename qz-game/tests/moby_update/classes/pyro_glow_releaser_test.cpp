// The pyro glow's life, flags, flicker and turn, and the group releaser's
// release rule, its five-release limit and what it writes on a released
// creature.
#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/group_releaser.hpp"
#include "qz-game/src/moby_update/classes/pyro_glow.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/bolt_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace gp = pyro_glow_pvar;
namespace rp = released_pvar;

// A fresh level is built for each case, so the seed, flags and pvars left by one tick cannot
// colour the next case.
struct GlowLevel {
    test::BoltLevel b{3, 4, -30.0f, -30.0f};
    MobyRecord& m(uint64_t slot) { return b.level.table.records[slot]; }
    MobyArray& t() { return b.level.table; }
    // A glow in slot 1 with the given life and size, shown and bright.
    void glow(int8_t life, float size) {
        b.place(1, kPyroGlowClass, 5.0f, 5.0f, 1.0f);
        // The zeroed block must come first: assigning it after the writes below would wipe them.
        m(1).pvars.assign(gp::kBlock, 0);
        pvar_write_u8(t(), 1, gp::kLife, static_cast<uint8_t>(life));
        // Bit 0 of this byte, when set, puts 0x0001 on the moby's flags, so 0 is the value that
        // leaves the glow visible.
        pvar_write_u8(t(), 1, gp::kShown, 0);
        // A level below 25 would set the 0x0041 flag bits; 200 stays well clear of that.
        pvar_write_u8(t(), 1, gp::kLevel, 200);
        pvar_write_f32(t(), 1, gp::kSize, f(size));
    }
    void run() {
        ServicesContext ctx = b.context(1);
        pyro_glow_update(ctx, 1);
    }
    // This is a range test, so a glow counts as removed in kDormant or in a state numbered above
    // it.
    bool gone(uint64_t slot) { return m(slot).state >= moby_state::kDormant; }
};

TEST(PyroGlow, TheLifeByteEndsTheGlowFromMinusSixteenToZero) {
    struct Case {
        uint8_t life;
        bool removed;
    };
    // The byte is read as signed: 240 is -16 and 255 is -1, both removed, while 239 is -17 and 128
    // is -128, both kept. An unsigned reading, or a plain test for zero or less, would fail one of
    // these rows.
    for (const Case c : {Case{0, true}, Case{1, false}, Case{240, true}, Case{239, false}, Case{255, true},
                         Case{127, false}, Case{128, false}}) {
        GlowLevel l;
        l.glow(static_cast<int8_t>(c.life), 0.5f);
        l.run();
        EXPECT_EQ(l.gone(1), c.removed) << int(c.life);
    }
}

TEST(PyroGlow, ABlockTooShortIsGrownAndAMissingTemplateCountsAsScaleOne) {
    GlowLevel l;
    l.glow(5, 0.5f);
    // The short block replaces the one glow() filled, so the life of 5 is lost. Life reads 0
    // whether its byte lies in the four kept here or in the part added by growing.
    l.m(1).pvars.assign(4, 0);  // life 0 after growing: removed
    l.run();
    EXPECT_TRUE(l.gone(1));

    GlowLevel k;
    k.glow(5, 2.0f);
    // The draw advances the seed it is given, so the prediction works on a copy taken before the
    // tick and leaves the level's own seed for the update to use.
    uint32_t seed = k.b.level.seed;
    const float r = ps2_rand_float(seed, f(0.5f), f(1.0f)).to_host();
    k.run();
    // No template was stored for the class here, so only the size 2.0 and the draw remain in the
    // product.
    EXPECT_EQ(k.m(1).scale.to_host(), 2.0f * r);
    // After one predicted draw the copy must equal the level's seed; a second draw in the update,
    // or none, would part them.
    EXPECT_EQ(k.b.level.seed, seed) << "one draw a tick";
}

TEST(PyroGlow, FlickersBetweenAQuarterAndAHalfOfTheClassScaleAndTurnsHalfARadian) {
    GlowLevel l;
    MobySpawnTemplate tpl;
    tpl.scale = f(3.0f);
    // The template has to be in place before the first tick, because the expected scale is 3.0 x
    // 0.5 x the draw, a range from 0.75 up to but not including 1.5.
    l.b.level.classes->templates[kPyroGlowClass] = tpl;
    l.glow(5, 0.5f);
    l.m(1).rotation.y = f(2.0f);
    float low = 10.0f, high = 0.0f;
    double turned = 2.0;
    for (int tick = 0; tick < 200; ++tick) {
        // The copy is taken anew each tick, so each prediction starts from the seed the update is
        // about to use.
        uint32_t seed = l.b.level.seed;
        const float r = ps2_rand_float(seed, f(0.5f), f(1.0f)).to_host();
        l.run();
        const float s = l.m(1).scale.to_host();
        EXPECT_EQ(s, 3.0f * 0.5f * r) << tick;
        low = std::min(low, s);
        high = std::max(high, s);
        turned += 0.5;
        // This is the closed form of a wrap into -pi up to pi. After three ticks turned is 3.5,
        // the floor gives 1, and the result is 3.5 - 6.2832 = -2.7832.
        const double expected = turned - 2.0 * M_PI * std::floor((turned + M_PI) / (2.0 * M_PI));
        // The moby sums in single precision and wraps as it goes, so rounding builds up over 200
        // ticks; hence the wider tolerance. The assert stops at the first bad tick, since the
        // later ones build on it.
        ASSERT_NEAR(l.m(1).rotation.y.to_host(), expected, 2e-4) << tick;
    }
    // The first two checks hold the bounds; the next two make sure the draws really spread to both
    // ends, which a constant scale of 1.0 would not do.
    EXPECT_GE(low, 0.75f);
    EXPECT_LT(high, 1.5f);
    EXPECT_LT(low, 0.8f);
    EXPECT_GT(high, 1.45f);
}

TEST(PyroGlow, TheWrapTakesWholeTurnsAndTheSizeIsWrappedBeforeItIsAdded) {
    struct Case {
        float a, wrapped;
    };
    // The 20.0 row needs three whole turns taken off, leaving about 1.150, so a single subtraction
    // is not enough. Pi itself goes to -pi: the range is closed below and open above.
    for (const Case c : {Case{0.0f, 0.0f}, Case{3.5f, 3.5f - 6.2831855f}, Case{-3.5f, -3.5f + 6.2831855f},
                         Case{7.0f, 7.0f - 6.2831855f}, Case{20.0f, 20.0f - 3.0f * 6.2831855f},
                         Case{3.1415927f, -3.1415927f}})
        EXPECT_NEAR(pyro_glow_wrap(c.a), c.wrapped, 2e-6f) << c.a;
    GlowLevel l;
    l.glow(5, 7.0f);  // a turn of 7 - 2 pi a tick
    // Starting from 0, the rotation after one tick is the wrapped size alone, about 0.717.
    l.m(1).rotation.y = f(0.0f);
    l.run();
    EXPECT_NEAR(l.m(1).rotation.y.to_host(), 7.0f - 6.2831855f, 2e-6f);
}

TEST(PyroGlow, TheAngleStepsBackAndWrapsOnceIntoItsTurn) {
    struct Case {
        int32_t from, to;
    };
    // Each tick takes off 192, then corrects by 4096 at most once. 100 gives -92, which becomes
    // 4004; 4500 gives 4308, which becomes 212. Exactly 4096 is kept, as 4288 shows, while 4289
    // gives 4097 and so 1.
    for (const Case c : {Case{1000, 808}, Case{192, 0}, Case{100, 4004}, Case{0, 3904}, Case{4500, 212},
                         Case{4288, 4096}, Case{4289, 1}}) {
        GlowLevel l;
        l.glow(5, 0.5f);
        pvar_write_u32(l.t(), 1, gp::kAngle, static_cast<uint32_t>(c.from));
        const auto angles_before = l.b.level.game.shared_angles;
        l.run();
        EXPECT_EQ(static_cast<int32_t>(pvar_read_u32(l.t(), 1, gp::kAngle)), c.to) << c.from;
        EXPECT_EQ(l.b.level.game.shared_angles, angles_before) << "the shared table is left alone";
    }
}

TEST(PyroGlow, TheShownBitAndTheLevelSetTheFlags) {
    struct Case {
        uint16_t flags;
        uint8_t shown, level;
        uint16_t after;
    };
    // Only bit 0 of the shown byte counts: 0xFE leaves 0x0001 clear though the byte is not zero,
    // and 3 sets it. A level under 25 sets both 0x0001 and 0x0040 whatever the shown byte says, so
    // 24 with shown 0 gives 0x0041. Other bits, such as 0x0100 and 0x0200, come through unchanged.
    for (const Case c : {Case{0x0000, 1, 25, 0x0001}, Case{0x0101, 0, 25, 0x0100}, Case{0x0100, 0xFE, 30, 0x0100},
                         Case{0x0001, 3, 200, 0x0001}, Case{0x0000, 0, 24, 0x0041}, Case{0x0200, 1, 0, 0x0241}}) {
        GlowLevel l;
        l.glow(5, 0.5f);
        l.m(1).flags = c.flags;
        pvar_write_u8(l.t(), 1, gp::kShown, c.shown);
        pvar_write_u8(l.t(), 1, gp::kLevel, c.level);
        l.run();
        EXPECT_EQ(l.m(1).flags, c.after) << std::hex << c.flags << " " << int(c.shown) << " " << std::dec
                                         << int(c.level);
    }
}

// ---- Group releaser --------------------------------------------------------

constexpr uint16_t kCreatureClass = 101;

// The releaser in slot 1 (group 2), three creatures of the group in slots 2..4.
struct ReleaseLevel {
    test::BoltLevel b{5, 2, 20.0f, 10.0f};
    MobyRecord& m(uint64_t slot) { return b.level.table.records[slot]; }
    MobyArray& t() { return b.level.table; }
    // The block size is that of the creatures, not of the releaser. 640 is above the 596 bytes a
    // creature needs to be primed and set running.
    explicit ReleaseLevel(size_t block = 640) {
        b.place(1, 815, 10.0f, 10.0f, 0.0f);
        // Twelve bytes is the smallest block with which the releaser works; at 11 it neither arms
        // nor releases.
        m(1).pvars.assign(12, 0);
        pvar_write_u32(t(), 1, group_releaser_pvar::kGroup, 2);
        // State 1 is the armed state, so the first run can release at once instead of spending a
        // tick on arming.
        m(1).state = 1;
        // These values differ from one another so that a copy into the wrong field of the creature
        // shows up.
        m(1).rotation = {f(0.1f), f(0.2f), f(0.3f), f(0.0f)};
        m(1).render_word = 0xABCD1234u;
        m(1).colour = {1, 2, 3, 4};
        for (uint64_t s = 2; s <= 4; ++s) {
            b.place(s, kCreatureClass, 30.0f + float(s), 30.0f, 0.0f);
            m(s).pvars.assign(block, 0);
            m(s).state = kParkedState;
        }
        // The list is sized before group 2 is filled, since indexing does not grow a vector.
        b.level.game.groups.groups.resize(4);
        b.level.game.groups.groups[2] = std::vector<uint16_t>{2, 3, 4};
        MobySpawnTemplate tpl;
        tpl.scale = f(1.5f);
        tpl.kept_in_grid = 1;
        b.level.classes->templates[kCreatureClass] = tpl;
    }
    void run() {
        ServicesContext ctx = b.context(1);
        group_releaser_update(ctx, 1);
    }
    uint32_t count() { return pvar_read_u32(t(), 1, group_releaser_pvar::kCount); }
    float pf(uint64_t slot, uint64_t offset) { return pvar_read_word(t(), slot, offset).to_host(); }
};

TEST(GroupReleaser, ReleasesOnlyWhenEveryLiveMemberIsParked) {
    struct Case {
        const char* name;
        std::array<uint8_t, 3> states;
        int released;  // slot, 0 none
        uint32_t count;
    };
    // Dead members are passed over, and the first live one in group order is released. A single
    // live member that is not parked holds back the whole group. With everyone dead nothing blocks
    // the release, so the count still rises to 1 though no creature changes.
    const Case cases[] = {
        {"all parked", {kParkedState, kParkedState, kParkedState}, 2, 1},
        {"one running", {kParkedState, 3, kParkedState}, 0, 0},
        {"the first dead", {moby_state::kDormant, kParkedState, kParkedState}, 3, 1},
        {"a dead one and a running one", {kParkedState, moby_state::kDormant, 3}, 0, 0},
        {"all dead: counted, nobody freed", {moby_state::kDormant, moby_state::kDormant, moby_state::kDormant}, 0, 1},
    };
    for (const Case& c : cases) {
        ReleaseLevel l;
        for (uint64_t s = 2; s <= 4; ++s) l.m(s).state = c.states[s - 2];
        l.run();
        // A released value of 0 matches no slot from 2 to 4, so in those rows each state must stay
        // as it was set.
        for (uint64_t s = 2; s <= 4; ++s)
            EXPECT_EQ(l.m(s).state, int(s) == c.released ? kReleasedState : c.states[s - 2]) << c.name << " " << s;
        EXPECT_EQ(l.count(), c.count) << c.name;
    }
}

TEST(GroupReleaser, ReleasesAtMostFiveTimes) {
    ReleaseLevel l;
    int releases = 0;
    for (int tick = 0; tick < 8; ++tick) {
        l.run();
        if (l.m(2).state == kReleasedState) ++releases;
        // The creature is parked again because a released one would block the group, and the loop
        // would then see one release instead of reaching the limit.
        l.m(2).state = kParkedState;
    }
    EXPECT_EQ(releases, 5);
    // Ticks six to eight must leave the count at 5, not merely free nobody.
    EXPECT_EQ(l.count(), 5u);
}

TEST(GroupReleaser, ArmsFirstAndTheGroupOrTheBlockCanDisableIt) {
    struct Case {
        const char* name;
        size_t block;
        int32_t group;  // 0 or 2 name the creatures' group
        uint8_t state;
        uint8_t state_after;
        bool released;
    };
    // Arming takes a tick of its own: state 0 becomes 1 and nobody is released until the next run.
    // Group 0 is a valid group, while -1 names none.
    const Case cases[] = {
        {"arms", 12, 2, 0, 1, false},
        {"armed releases", 12, 2, 1, 1, true},
        {"no group", 12, -1, 1, 1, false},
        {"group 0", 12, 0, 1, 1, true},
        {"block of 11 does not arm", 11, 2, 0, 0, false},
        {"block of 11 does not release", 11, 2, 1, 1, false},
        {"another state", 12, 2, 2, 2, false},
    };
    for (const Case& c : cases) {
        ReleaseLevel l;
        // Group 0 gets the same members as group 2, so a release in its row can be seen in slot 2.
        l.b.level.game.groups.groups[0] = l.b.level.game.groups.groups[2];
        // Replacing the block also clears the group number the fixture wrote, so it is written
        // again below. An 11-byte block still has room for it, which leaves the length as the
        // reason those rows do nothing.
        l.m(1).pvars.assign(c.block, 0);
        if (c.block >= 4) pvar_write_u32(l.t(), 1, group_releaser_pvar::kGroup, static_cast<uint32_t>(c.group));
        l.m(1).state = c.state;
        l.run();
        EXPECT_EQ(l.m(1).state, c.state_after) << c.name;
        EXPECT_EQ(l.m(2).state == kReleasedState, c.released) << c.name;
    }
}

TEST(GroupReleaser, AReleasedCreatureStartsAtTheReleaserPrimedAndTurnedAwayFromTheHero) {
    ReleaseLevel l;
    // A bit set beforehand shows that the release adds 0x1020 to the flags and does not overwrite
    // them: 0x0004 becomes 0x1024.
    l.m(2).flags = 0x0004;
    l.run();
    const MobyRecord& r = l.m(1);
    const MobyRecord& c = l.m(2);
    EXPECT_EQ(c.state, kReleasedState);
    EXPECT_EQ(c.position, r.position);
    EXPECT_EQ(c.rotation.x, r.rotation.x);
    EXPECT_EQ(c.rotation.y, r.rotation.y);
    EXPECT_EQ(c.render_word, 0xABCD1234u);
    EXPECT_EQ(c.colour, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(c.activation_distance, 128);
    EXPECT_EQ(c.always_active, 1);
    EXPECT_EQ(c.spawn_mark, 128);
    EXPECT_EQ(c.flags, 0x1024);
    EXPECT_EQ(c.scale.to_host(), 1.5f);
    EXPECT_EQ(c.kept_in_grid, 1);
    struct Word {
        uint64_t offset;
        float value;
    };
    for (const Word w : {Word{rp::kSpeedScale, 1.0f}, Word{rp::kWaitA, 3.0f}, Word{rp::kRange, 30.0f},
                         Word{rp::kTurnRate, 7.0f}, Word{rp::kTurnSpeed, 0.8f}, Word{rp::kTurnLimit, 13.0f},
                         Word{rp::kLaunchAcross, 0.0f}, Word{rp::kLaunchUp, 0.0f}})
        EXPECT_EQ(l.pf(2, w.offset), w.value) << w.offset;
    EXPECT_EQ(pvar_read_u32(l.t(), 2, rp::kMode), 819u);
    EXPECT_EQ(pvar_read_u32(l.t(), 2, rp::kTurnMode), 8u);
    EXPECT_EQ(pvar_read_u32(l.t(), 2, rp::kTurnSpeedInt), 819u) << "0.8 x 1024, truncated";
    // The hero stands at (20, 10), east of the releaser at (10, 10): the
    // heading runs west (-pi), away from him, and the rig's facing is that
    // heading turned half round.
    EXPECT_EQ(l.pf(2, rp::kRig + 64), 0.0f);
    EXPECT_EQ(l.pf(2, rp::kRig + 0), 0.0f) << "no launch speed";
}

TEST(GroupReleaser, ASmallCreatureBlockIsMovedButKeepsItsStateAndValues) {
    for (const size_t block : {size_t{595}, size_t{596}}) {
        ReleaseLevel l(block);
        l.run();
        // 596 is the limit because the word at offset 592 fills bytes 592 to 595. One byte less,
        // and the creature gets its position and flags but stays parked with its block untouched.
        const bool large = block > 595;
        EXPECT_EQ(l.m(2).position, l.m(1).position) << block;
        EXPECT_EQ(l.m(2).flags & 0x1020, 0x1020) << block;
        EXPECT_EQ(l.m(2).state, large ? kReleasedState : kParkedState) << block;
        // For the 595-byte block the read moves down to 588, so that all four bytes lie inside the
        // block; they must still be zero.
        EXPECT_EQ(l.pf(2, 592 - (large ? 0 : 4)), large ? 1.0f : 0.0f) << block;
        EXPECT_EQ(pvar_read_u32(l.t(), 2, rp::kTurnMode), large ? 8u : 0u) << block;
    }
}

TEST(GroupReleaser, WithoutATemplateTheScaleAndGridByteAreZero) {
    ReleaseLevel l;
    l.b.level.classes->templates.erase(kCreatureClass);
    // Non-zero values are set first, so the zeros checked below must have been written by the
    // release.
    l.m(2).kept_in_grid = 1;
    l.m(2).scale = f(4.0f);
    l.run();
    EXPECT_EQ(l.m(2).scale.to_host(), 0.0f);
    EXPECT_EQ(l.m(2).kept_in_grid, 0);
}

TEST(GroupReleaser, TheHeadingPointsAwayFromTheHeroWithinMinusPiToPi) {
    struct Case {
        float hx, hy;
        float heading;
    };
    const float pi = 3.1415927f;
    // The creature stands at the origin here. A hero to the east, at (1, 0), gives a heading west,
    // which comes out as -pi and not pi, because the range excludes pi.
    for (const Case c : {Case{1.0f, 0.0f, -pi}, Case{-1.0f, 0.0f, 0.0f}, Case{0.0f, 1.0f, -pi / 2.0f},
                         Case{0.0f, -1.0f, pi / 2.0f}, Case{1.0f, 1.0f, -3.0f * pi / 4.0f},
                         Case{0.0f, 0.0f, -pi}})
        EXPECT_NEAR(release_heading(c.hx, c.hy, 0.0f, 0.0f), c.heading, 1e-6f) << c.hx << " " << c.hy;
    EXPECT_EQ(release_heading(0.0f, 0.0f, 0.0f, 0.0f), -pi) << "the hero on the creature";
    // Away from the hero wherever the creature stands.
    EXPECT_NEAR(release_heading(5.0f, 7.0f, 6.0f, 7.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(release_heading(6.0f, 9.0f, 6.0f, 7.0f), -pi / 2.0f, 1e-6f);
    EXPECT_EQ(release_heading(-3.0f, -4.0f, -3.0f, -4.0f), -pi);
    // A NaN position must come through as NaN; the wrap may not turn it into a plausible heading.
    EXPECT_TRUE(std::isnan(release_heading(NAN, 0.0f, 0.0f, 0.0f)));
    // The sweep goes round the full circle and slightly past pi, so it crosses the place where the
    // heading jumps between the two ends of its range.
    for (float a = -3.0f; a < 3.2f; a += 0.05f) {
        const float h = release_heading(std::cos(a), std::sin(a), 0.0f, 0.0f);
        EXPECT_GE(h, -pi) << a;
        EXPECT_LT(h, pi) << a;
    }
    // Bit for bit the angle toward the hero plus pi, less 2 pi from pi on
    // (a plain model of the single-precision sums).
    for (int k = -64; k < 64; ++k) {
        // The hero is at the origin and (dx, dy) is the creature, so the negated pair below points
        // toward him. The host functions are used because the comparison is exact, and another
        // sine or arctangent could differ in the last bit.
        const float dx = host::cos_f32(float(k) * 0.049f), dy = host::sin_f32(float(k) * 0.049f);
        float want = host::atan2_f32(-dy, -dx) + pi;
        // For k = -32 the angle toward the hero is about 1.574; adding pi gives 4.715, and taking
        // off 2 pi leaves -1.568, the direction from him out to the creature.
        if (want >= pi) want = want - 6.2831855f;
        EXPECT_EQ(release_heading(0.0f, 0.0f, dx, dy), want) << k;
    }
}

}  // namespace
}  // namespace qz::game
