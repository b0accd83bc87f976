// The zurorad grenadier: its first tick and cover claim, the choice of cover,
// the camera view, the throw countdown's range, the hits that flash, knock
// back or kill, two grenadiers never sharing a cover, a fall below 5; a
// headless run of covers, throws, a knock-back and the death pinned.
#include "qz-game/src/moby_update/classes/units/zurorad/grenadier.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/grenadier_field.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace gnv = grenadier_pv;
constexpr uint64_t kGr = test::kGrenadierRow;

// A grenadier in cover 3 (100, 110), aiming.
struct InCover : test::GrenadierField {
    InCover() {
        // The first tick claims cover 3 and fills the variable block. Only then can the grenadier
        // be put on that cover and its state forced, or the tick would start it afresh.
        tick();
        place(kGr, 100, 110, 8);
        grenadier().state = grenadier_state::kInCover;
    }
};

TEST(GrenadierFirstTick, ItClaimsACoverAndSetsOff) {
    test::GrenadierField f;
    f.tick();
    const MobyRecord& m = f.grenadier();
    EXPECT_EQ(m.state, grenadier_state::kToCover);
    EXPECT_EQ(m.anim.target_sequence, 4);
    EXPECT_EQ(f.cover(), 3) << "the first member at a right angle or more within 16";
    EXPECT_EQ(f.moby(3).scene_state, 1) << "claimed";
    // Health starts at 2, which is why the hits of 5.0 in these tests kill and those of 1.0 do
    // not.
    EXPECT_EQ(ch::pvar_f32(f.ctx.table, kGr, gnv::kHealth), 2.0f);
    EXPECT_EQ(pvar_read_u32(f.ctx.table, kGr, gnv::kWalker), 640u);
    EXPECT_EQ(ch::pvar_f32(f.ctx.table, kGr, 248), 1.57f);
    // At 16.7 ms a tick, 180 is about three seconds, and the 240 of the cover countdown about
    // four.
    EXPECT_EQ(pvar_read_u32(f.ctx.table, kGr, gnv::kThrowCountdown), 180u);
    EXPECT_EQ(pvar_read_u32(f.ctx.table, kGr, gnv::kCoverCountdown), 240u);
    EXPECT_EQ(f.ctx.table[kGr].pvars.size(), kGrenadierBlock);
    // Without a group: no cover, and states 1, 4, 6 stand idle.
    test::GrenadierField g;
    // The group ties a grenadier to its covers. No cover of the field is found under this one, so
    // the claim comes back empty.
    g.grenadier().group = 0x83;
    g.tick();
    EXPECT_EQ(g.cover(), -1);
    for (const uint8_t s : {grenadier_state::kToCover, grenadier_state::kStepOut, grenadier_state::kSettling}) {
        g.grenadier().state = s;
        // Taken again for each state, so the check is that this one tick neither moves the
        // grenadier nor changes its state.
        const Ps2Vec before = g.grenadier().position;
        g.tick();
        EXPECT_EQ(g.grenadier().state, s);
        EXPECT_EQ(g.grenadier().position, before);
    }
}

TEST(GrenadierCover, ThePickByAngleThenDistance) {
    struct Case {
        const char* name;
        std::array<std::array<float, 2>, 3> at;  // the three covers
        std::array<uint8_t, 3> claimed;
        int32_t picked;  // -1: none
    };
    // The grenadier at (100, 100), the hero toward +x (A = 0).
    const Case cases[] = {
        {"the widest angle below a right angle", {{{106, 101}, {106, 104}, {95, 100}}}, {0, 0, 0}, 3},
        {"a farther one behind within 16 wins", {{{106, 101}, {106, 104}, {92, 100}}}, {0, 0, 0}, 4},
        {"exactly toward the hero is no wider than 0", {{{106, 100}, {80, 100}, {100, 92}}}, {0, 0, 0}, 3},
        {"within 16 the farthest", {{{100, 110}, {100, 88}, {92, 100}}}, {0, 0, 0}, 3},
        {"past 16 while the best is within", {{{100, 120}, {100, 125}, {92, 100}}}, {0, 0, 0}, 2},
        {"past 16 the nearest", {{{100, 130}, {100, 120}, {100, 125}}}, {0, 0, 0}, 3},
        {"claimed covers are skipped", {{{106, 101}, {106, 104}, {95, 100}}}, {0, 1, 0}, 2},
        {"all claimed", {{{106, 101}, {106, 104}, {92, 100}}}, {1, 1, 1}, -1},
    };
    // In the first case cover 3 lies 33.7 degrees off the hero's direction against 9.5 for cover
    // 2. Cover 4 is right behind but only 5 away, nearer than cover 3's 7.2, and does not take
    // over; at 8 away, in the second case, it does. In the fifth case cover 2 at 20 keeps the pick
    // over cover 4 at 8.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::GrenadierField f;
        f.hero_at(130, 100);
        // The three positions go to the cover rows in turn, and the expected pick is a row number:
        // the first position is row 2, the last row 4.
        for (size_t k = 0; k < 3; ++k) {
            f.place(test::kGrenadierCovers[k], c.at[k][0], c.at[k][1], 8.1f);
            f.moby(test::kGrenadierCovers[k]).scene_state = c.claimed[k];
        }
        const CoverPick p = grenadier_pick_cover(f.ctx, kGr);
        EXPECT_EQ(p.found, c.picked >= 0);
        // The index is compared only when a cover was found; with none found the case says nothing
        // about it.
        if (c.picked >= 0) {
            EXPECT_EQ(p.index, static_cast<uint64_t>(c.picked));
        }
    }
}

TEST(GrenadierCover, TwoGrenadiersNeverShareACover) {
    test::GrenadierField f;
    // Row 5 is turned into a second grenadier by hand. It needs the same group as the first, or
    // the two would not compete for the same covers.
    MobyRecord& second = f.moby(5);
    second.class_id = kGrenadierClass;
    second.state = grenadier_state::kStart;
    second.group = test::kGrenadierGroup;
    second.always_active = 1;
    f.place(5, 101, 100, 8);
    // The first claims its cover before the second looks, so the second has to respect a claim
    // made earlier in the same frame.
    f.tick(kGr);
    f.tick(5);
    // Without these two checks the test would also pass if one grenadier had a cover and the other
    // had none.
    EXPECT_NE(f.cover(kGr), -1);
    EXPECT_NE(f.cover(5), -1);
    EXPECT_NE(f.cover(kGr), f.cover(5));
    // A repick without a free cover keeps the old one.
    for (uint64_t c : test::kGrenadierCovers) f.moby(c).scene_state = 1;
    const int32_t kept = f.cover(kGr);
    grenadier_repick_cover(f.ctx, kGr);
    EXPECT_EQ(f.cover(kGr), kept);
    // The old cover must still be marked as claimed after the failed repick, or another grenadier
    // could take a cover that is in use.
    EXPECT_EQ(f.moby(static_cast<uint64_t>(kept)).scene_state, 1);
}

TEST(GrenadierCover, TheCameraViewIsThirtyTwoDegrees) {
    // 0.55 radians is 31.5 degrees and 0.57 is 32.7, so the pairs sit just inside and just outside
    // the limit, with both signs tried on the inside.
    for (const auto& [turn, seen] : {std::pair{0.0f, true}, std::pair{0.55f, true}, std::pair{-0.55f, true},
                                     std::pair{0.57f, false}, std::pair{3.0f, false}}) {
        test::GrenadierField f;
        // The camera stands 20 along +x from the grenadier, so a yaw of pi looks straight at it
        // and the turn is the whole angle off the line of sight.
        f.ctx.view_position = ch::point(120, 100, 8);
        f.ctx.camera_yaw = ch::w(3.14159265f + turn);
        EXPECT_EQ(grenadier_in_camera_view(f.ctx, kGr), seen) << turn;
    }
}

TEST(GrenadierUpkeep, BigHeadsAndTheShadowNearTheCamera) {
    test::GrenadierField f;
    f.game().manipulators_enabled = 1;
    f.tick();
    // Three floats side by side, four bytes apart, all raised together.
    for (uint64_t at : {384u, 388u, 392u}) EXPECT_EQ(ch::pvar_f32(f.ctx.table, kGr, at), 3.0f) << "the scale lanes";
    // Within 29 of the camera (measured in 3-D) a shadow.
    for (const auto& [z, shadow] : {std::pair{36.5f, 23}, std::pair{37.5f, 0}}) {
        test::GrenadierField g;
        // The camera is straight above, so only height separates the two: from a grenadier at
        // about 8 the distances are 28.5 and 29.5. A distance measured across the ground would be
        // 0 both times and give a shadow in both cases.
        g.ctx.view_position = ch::point(100, 100, z);
        // Cleared first, so that a 23 can only have come from this tick.
        g.grenadier().shadow_byte = 0;
        g.tick();
        EXPECT_EQ(g.grenadier().shadow_byte, shadow) << z;
    }
}

TEST(GrenadierAim, TheThrowCountdownRunsOnlyBetween8And20) {
    struct Case {
        float hero_x;
        uint32_t left;
    };
    // The hero along +x from the cover (100, 110).
    for (const Case c : {Case{107.9f, 50}, Case{108.1f, 49}, Case{119.9f, 49}, Case{120.1f, 50}}) {
        SCOPED_TRACE(c.hero_x);
        InCover f;
        f.hero_at(c.hero_x, 110);
        // Written after the fixture's tick, which had set the countdown itself. At 50 it is far
        // from its end, so one tick shows whether it runs without setting off a throw.
        pvar_write_u32(f.ctx.table, kGr, gnv::kThrowCountdown, 50);
        f.tick();
        EXPECT_EQ(pvar_read_u32(f.ctx.table, kGr, gnv::kThrowCountdown), c.left);
        EXPECT_EQ(f.grenadier().state, grenadier_state::kInCover);
    }
    // The alert steps it out at once, whatever the countdown; and it is cleared.
    InCover f;
    // The hero is 5 away, where the countdown stands still, so only the alert can make the
    // grenadier step out.
    f.hero_at(105, 110);
    pvar_write_u32(f.ctx.table, kGr, gnv::kThrowCountdown, 50);
    pvar_write_u32(f.ctx.table, kGr, gnv::kAlert, 1);
    f.tick();
    EXPECT_EQ(f.grenadier().state, grenadier_state::kStepOut);
    // The alert is used up by the tick that acts on it, so one alert gives one step out.
    EXPECT_EQ(pvar_read_u32(f.ctx.table, kGr, gnv::kAlert), 0u);
    // At the end of the countdown out of the camera's view it waits.
    InCover g;
    // 12 away is inside the range in which the countdown runs, so it does reach 0 below and only
    // the view holds the grenadier back.
    g.hero_at(112, 110);
    g.ctx.camera_yaw = ch::w(0.0f);
    pvar_write_u32(g.ctx.table, kGr, gnv::kThrowCountdown, 1);
    g.tick();
    EXPECT_EQ(g.grenadier().state, grenadier_state::kInCover);
    EXPECT_EQ(pvar_read_u32(g.ctx.table, kGr, gnv::kThrowCountdown), 0u);
}

TEST(GrenadierHits, AFlashAKnockBackOrTheEnd) {
    struct Case {
        float strength;
        uint8_t state;
        uint8_t flash;
        bool released;
    };
    // Just under 1.0 a hit only flashes, at 1.0 it knocks back, and one beyond the health of 2
    // kills. Each case has its own flash value, so the branch taken can be told from that too.
    for (const Case c : {Case{0.9f, grenadier_state::kInCover, 100, false}, Case{1.0f, grenadier_state::kKnocked, 120, false},
                         Case{5.0f, grenadier_state::kDying, 250, true}}) {
        SCOPED_TRACE(c.strength);
        InCover f;
        f.hit(kGr, c.strength);
        f.tick();
        EXPECT_EQ(f.grenadier().state, c.state);
        EXPECT_EQ(ch::pvar_u8(f.ctx.table, kGr, gnv::kFlashValue), c.flash);
        // Only death gives the cover up here. Right after a knock-back the claim still stands.
        EXPECT_EQ(f.moby(3).scene_state, c.released ? 0 : 1);
        // 255 stands for no hit waiting. The slot must be cleared in all three cases, or the same
        // hit would be taken again on the next tick.
        EXPECT_EQ(f.grenadier().damage_slot, 255);
    }
    // The dying one takes no more hits; its knock-back is flown each tick
    // and no burst comes before it ends.
    InCover f;
    f.hit(kGr, 5.0f);
    f.tick();
    // Read after the killing tick, so that the second hit is compared with what the first one
    // left.
    const float health = ch::pvar_f32(f.ctx.table, kGr, gnv::kHealth);
    const Ps2Vec before = f.grenadier().position;
    f.hit(kGr, 5.0f);
    f.tick();
    EXPECT_EQ(ch::pvar_f32(f.ctx.table, kGr, gnv::kHealth), health);
    EXPECT_EQ(f.grenadier().state, grenadier_state::kDying);
    EXPECT_NE(f.grenadier().position, before) << "thrown back";
    EXPECT_FALSE(f.game().particle_types.counts.contains(23));
}

TEST(GrenadierHits, AKnockBackBelowFiveRemovesItWithoutABurst) {
    InCover f;
    f.hit(kGr, 1.0f);
    f.tick();
    ASSERT_EQ(f.grenadier().state, grenadier_state::kKnocked);
    // The height is changed only once the knock-back has begun, so the fall is met by a grenadier
    // already in that state.
    f.place(kGr, 100, 110, 4.0f);
    f.tick();
    EXPECT_GE(f.grenadier().state, moby_state::kRemovedStatic);
    // Removal by a fall goes another way than death by a hit: the grenadier is gone, yet no smoke
    // was ever asked for.
    EXPECT_FALSE(f.game().particle_types.counts.contains(23)) << "no burst";
}

// Covers, throws, a knock-back to another cover, the death.
struct GrenadierRun : test::GrenadierField {
    void step(uint64_t t) {
        // After the removal nothing is updated or gathered, so the sets hold only what was seen
        // while the grenadier was there.
        if (grenadier().state >= moby_state::kRemovedStatic) return;
        // Hits are submitted before the tick of the same number, which therefore already acts on
        // them.
        if (t == 500) hit(kGr, 1.0f);
        if (t == 800) hit(kGr, 5.0f);
        tick();
        // Read after the tick, so a state entered and left within a single tick would not be seen.
        states.insert(grenadier().state);
        covers.insert(cover());
        // Packs the grenade's row and its owner into one key: row 12 with owner 1 gives 1200001.
        // The keys stay distinct as long as owners are below 100000.
        for (uint64_t g : grenades()) thrown.insert(g * 100000 + pvar_read_u32(ctx.table, g, grenade_pv::kOwner));
    }
    std::set<uint8_t> states;
    std::set<int32_t> covers;
    std::set<uint64_t> thrown;
};

// Pinned results of the 900 ticks. They cover the whole chain of picks, throws and hits, so a
// change early in the run carries into the later values.
const test::GoldenDigests kGrenadierGoldens[] = {
    {"GrenadierCover", 900, 0x60ebdd33fbb35304,
     {0x38fe7451df5e34a8, 0x963c62d116685f5c, 0xf5e8d5e4cb7d2735, 0xe899c1a5d2eb48ac, 0xcdebbfe3dcc1b993,
      0xaa01aea03affca75, 0x77b595fd29b1ce18, 0x4430faae401a73da, 0xe5cd0dd318b7cc8e, 0x25d7f6f4dac1a588,
      0x7eea97643a532539, 0xa2808a4716d5bff3, 0x06360b18c19c7a0b, 0x45bf8aacafcf7f0b, 0x3ab34ee9c6deb5e7,
      0xda22249ae0f8e530}},
};

TEST(GrenadierHeadless, ARunRepeatsAndIsPinned) {
    auto build = [] { return std::make_unique<GrenadierRun>(); };
    auto tick = [](std::unique_ptr<GrenadierRun>& f, uint64_t t) { f->step(t); };
    auto digest = [](Digest& d, const std::unique_ptr<GrenadierRun>& f) { d.add(f->digest()); };
    const auto digests = test::run_headless(build, tick, digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 900)));
    EXPECT_TRUE(test::matches_golden(kGrenadierGoldens, "GrenadierCover", digests));
    // A separate run is stepped here to get at the gathered sets, since the headless runs above
    // are used only for their digests.
    GrenadierRun run;
    for (uint64_t t = 0; t < 900; ++t) run.step(t);
    // Makes sure that the pinned run passes through these states; otherwise the digests could
    // match while leaving part of the behaviour untried.
    for (const uint8_t s : {grenadier_state::kToCover, grenadier_state::kSettling, grenadier_state::kInCover,
                            grenadier_state::kStepOut, grenadier_state::kThrowing, grenadier_state::kKnocked,
                            grenadier_state::kDying})
        EXPECT_TRUE(run.states.contains(s)) << int(s);
    EXPECT_GE(run.covers.size(), 2u) << "a new cover after the knock-back";
    EXPECT_FALSE(run.thrown.empty()) << "a grenade thrown";
    EXPECT_GE(run.grenadier().state, moby_state::kRemovedStatic) << "burst and removed";
    EXPECT_EQ(run.game().particle_types.counts.at(23), 172u) << "the whole burst in one tick";
}

}  // namespace
}  // namespace qz::game
