// The crawler nest: it opens on the hero in its cuboid, then throws out the
// dormant crawlers of its group one every 20 ticks.
#include "qz-game/src/moby_update/classes/units/ririz/crawler_nest.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/crawler.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace nestp = crawler_nest_pvar;

// The rig puts crawler c at x = 96 + 2c, so A in row 2 stands at 100 and the awake one in row 5 at
// 106, the x that a refused release must leave alone.
constexpr uint64_t kNest = 1;
constexpr uint64_t kNestCrawlerA = 2, kNestCrawlerSmall = 3, kNestCrawlerB = 4, kNestCrawlerAwake = 5;
constexpr uint8_t kNestGroup = 7;

// The nest at (110, 110, 8) opened by cuboid 0 round (140, 140, 8); three
// dormant crawlers of group 7 (the middle one with a 359-byte block) and an
// awake one; the hero outside the cuboid.
struct NestRig : test::UnitArena {
    NestRig() : UnitArena(10) {
        animated(kCrawlerNestClass, 3, 6);
        animated(kCrawlerClass, 8, 20);
        MobyRecord& n = moby(kNest);
        n.class_id = kCrawlerNestClass;
        n.state = crawler_nest_state::kClosed;
        n.pvars.assign(nestp::kBlock, 0);
        place(kNest, 110, 110, 8);
        i(nestp::kGroup, kNestGroup);
        i(nestp::kCuboid, test::kUnitCuboidA);
        for (uint64_t c : {kNestCrawlerA, kNestCrawlerSmall, kNestCrawlerB, kNestCrawlerAwake}) {
            MobyRecord& m = moby(c);
            place(c, 96.0f + 2.0f * float(c), 100, 8);
            m.class_id = kCrawlerClass;
            m.matrix = {};
            m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = formats::ps2::kOne;
            // The tilt and the bits of 0x41 are there to be undone: a release must zero the x and
            // y turns and trade 0x41 for 0x1000, which would go unnoticed on a crawler that
            // started level and without them.
            m.rotation = test::vec(0.3f, 0.2f, 0.1f);
            m.flags = 0x0041;
            m.pvars.assign(c == kNestCrawlerSmall ? 359 : kCrawlerBlock, 0);
            m.state = crawler_state::kDormant;
            // The short block ends at byte 359 and the first of these offsets is 0x1ec, 492, so
            // the -1 words go to the full blocks alone.
            if (c == kNestCrawlerSmall) continue;
            for (uint64_t at : {0x1ec, 0x1f4, 0x1f8, 0x204}) pvar_write_u32(ctx.table, c, at, 0xffffffffu);
        }
        moby(kNestCrawlerAwake).state = crawler_state::kIdle;
        // The awake crawler is listed second, between A and the small one, so the nest has to skip
        // a member in the middle of its run.
        group(kNestGroup, {kNestCrawlerA, kNestCrawlerAwake, kNestCrawlerSmall, kNestCrawlerB});
        ctx.seed = 0x4E57u;
    }
    void i(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kNest, at, static_cast<uint32_t>(v)); }
    int32_t get(uint64_t at) { return static_cast<int32_t>(pvar_read_u32(ctx.table, kNest, at)); }
    // One tick of the nest and its animation.
    void tick() {
        crawler_nest_update(ctx, kNest);
        moby_anim_advance(ctx, kNest);
    }
    // Ticks until the nest leaves `state` (at most n); the count.
    int run_out_of(uint8_t state, int n) {
        // A count below n proves that the state was left; a count of n proves nothing, and the
        // caller has to look at the state.
        int k = 0;
        while (moby(kNest).state == state && k < n) {
            tick();
            ++k;
        }
        return k;
    }
};

TEST(CrawlerNest, OpensOnlyOnTheHeroInItsCuboid) {
    struct Case {
        const char* what;
        int32_t cuboid;
        float hero_x, hero_y;
        uint64_t block;
        uint8_t want;
    };
    // The x values 140.5 and 142.5 lie on either side of the cuboid's edge. The cases with cuboid
    // -1 and 40 put the hero at the centre of the arena's cuboid, so only the index can keep the
    // nest shut.
    const Case cases[] = {
        {"hero inside the cuboid: opening", test::kUnitCuboidA, 140.5f, 139.0f, nestp::kBlock, 1},
        {"hero just outside: closed", test::kUnitCuboidA, 142.5f, 140.0f, nestp::kBlock, 0},
        {"negative cuboid never opens", -1, 140.0f, 140.0f, nestp::kBlock, 0},
        {"a cuboid past the level's list: closed", 40, 140.0f, 140.0f, nestp::kBlock, 0},
        {"an 11-byte block: nothing", test::kUnitCuboidA, 140.0f, 140.0f, 11, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NestRig r;
        r.i(nestp::kCuboid, c.cuboid);
        // The block is cut after i() has written the cuboid, so the setup works on a full block
        // and the 11-byte case tests the update alone.
        r.moby(kNest).pvars.resize(c.block);
        r.hero_at(c.hero_x, c.hero_y);
        const uint32_t seed = r.ctx.seed;
        r.tick();
        EXPECT_EQ(int(r.moby(kNest).state), int(c.want));
        EXPECT_EQ(int(r.moby(kNest).anim.target_sequence), c.want == 1 ? 1 : 0);
        // Neither opening nor staying shut may draw a random number; the seed belongs to the whole
        // context, so an extra draw would shift those that follow.
        EXPECT_EQ(r.ctx.seed, seed);
    }
}

// Each turn of the loop is one release tick and 19 waiting ticks: the timer reads 20 right after a
// release and 1 at the end of the wait, and the next tick tries again. Only the nest is updated
// here, so a released crawler stays falling at the nest's position for the checks.
TEST(CrawlerNest, ThreeDormantCrawlersLeaveOneEvery20TicksInListOrder) {
    NestRig r;
    r.hero_at(140, 140);
    r.tick();
    ASSERT_EQ(int(r.moby(kNest).state), 1);
    // The opening sequence runs to its end, then the open one plays.
    const int opening = r.run_out_of(crawler_nest_state::kOpening, 200);
    ASSERT_LT(opening, 200);
    EXPECT_GT(opening, 1);
    EXPECT_EQ(int(r.moby(kNest).state), int(crawler_nest_state::kReleasing));
    EXPECT_EQ(int(r.moby(kNest).anim.target_sequence), 2);
    // Kept from before the release, which has to flip the top bit of this word; compared after the
    // loop.
    const uint32_t top_a = pvar_read_u32(r.ctx.table, kNestCrawlerA, 0x128);
    // Releases: A at once, the small one 20 ticks on, B 20 more; the awake
    // crawler is passed over.
    const uint64_t order[] = {kNestCrawlerA, kNestCrawlerSmall, kNestCrawlerB};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const uint64_t c = order[k];
        const uint32_t seed = r.ctx.seed;
        r.tick();
        const MobyRecord& m = r.moby(c);
        EXPECT_EQ(int(m.state), int(crawler_state::kFalling));
        EXPECT_EQ(m.position, r.moby(kNest).position);
        EXPECT_EQ(m.flags & 0x1041, 0x1000);
        EXPECT_EQ(m.rotation.x.to_host(), 0.0f);
        EXPECT_EQ(m.rotation.y.to_host(), 0.0f);
        EXPECT_GE(m.rotation.z.to_host(), -3.1416f);
        EXPECT_LT(m.rotation.z.to_host(), 3.1416f);
        // The rows turn by the heading about z.
        EXPECT_NEAR(m.matrix[0].to_host(), std::cos(m.rotation.z.to_host()), 1e-5f);
        EXPECT_NEAR(m.matrix[1].to_host(), std::sin(m.rotation.z.to_host()), 1e-5f);
        EXPECT_NEAR(m.matrix[10].to_host(), 1.0f, 1e-6f);
        EXPECT_NE(r.ctx.seed, seed);
        EXPECT_EQ(r.get(nestp::kTimer), 20);
        for (size_t j = k + 1; j < 3; ++j) EXPECT_EQ(int(r.moby(order[j]).state), int(crawler_state::kDormant));
        for (int w = 0; w < 19; ++w) r.tick();
        EXPECT_EQ(r.get(nestp::kTimer), 1);
        if (k < 2) {
            EXPECT_EQ(int(r.moby(order[k + 1]).state), int(crawler_state::kDormant));
        }
    }
    EXPECT_EQ(int(r.moby(kNestCrawlerAwake).state), int(crawler_state::kIdle));
    // The full blocks got their leap; the short block none, but it is out.
    for (uint64_t c : {kNestCrawlerA, kNestCrawlerB}) {
        EXPECT_EQ(pvar_read_word(r.ctx.table, c, crawler_pvar::kLeapGravity).to_host(), 0.0055555557f);
        EXPECT_EQ(pvar_read_word(r.ctx.table, c, crawler_pvar::kLeapSpeed).to_host(), 0.033333335f);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, c, 0x144), 5u);
        // Byte 0x15d is 349, which lies inside the small crawler's 359 bytes too. The 0 expected
        // there further down therefore shows that the leap setup was skipped, not that the read
        // ran past the block.
        EXPECT_EQ(r.moby(c).pvars[0x15d], 3);
    }
    EXPECT_NE(pvar_read_u32(r.ctx.table, kNestCrawlerA, 0x128) & 0x80000000u, top_a & 0x80000000u);
    EXPECT_EQ(pvar_read_word(r.ctx.table, kNestCrawlerSmall, crawler_pvar::kLeapGravity).to_host(), 0.0f);
    EXPECT_EQ(r.moby(kNestCrawlerSmall).pvars[0x15d], 0);
    // No dormant member left: the next attempt closes the run.
    r.tick();
    EXPECT_EQ(int(r.moby(kNest).state), int(crawler_nest_state::kDone));
    // This copies the whole table. The 30 updates that follow leave the animation alone, so the
    // nest's record can be compared whole: once done, the nest changes nothing in itself.
    const MobyArray before = r.ctx.table;
    for (int w = 0; w < 30; ++w) crawler_nest_update(r.ctx, kNest);
    EXPECT_EQ(r.ctx.table[kNest], before[kNest]);
}

TEST(CrawlerNest, GroupsThatGiveNoReleaseEndAtOnce) {
    struct Case {
        const char* what;
        int32_t group;
        bool all_awake;
        uint8_t after_open;  // the state the opening ends in
        uint8_t after_try;   // after the first release tick
    };
    // Group -1 ends the nest as soon as it is open; the other numbers get it to the releasing
    // state, where the first try finds nobody. 0x107 is 263: cut to its low byte it would be 7 and
    // let out three dormant crawlers, so the range has to be checked before the number is
    // narrowed.
    const Case cases[] = {
        {"no group: open and stop", -1, false, crawler_nest_state::kDone, crawler_nest_state::kDone},
        {"200 fits no signed byte: no members", 200, false, crawler_nest_state::kReleasing, crawler_nest_state::kDone},
        {"0x107 fits no signed byte, though its low byte is group 7", 0x107, false, crawler_nest_state::kReleasing,
         crawler_nest_state::kDone},
        {"all members awake", kNestGroup, true, crawler_nest_state::kReleasing, crawler_nest_state::kDone},
        {"an empty group", 9, false, crawler_nest_state::kReleasing, crawler_nest_state::kDone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NestRig r;
        r.i(nestp::kGroup, c.group);
        if (c.all_awake)
            for (uint64_t m : {kNestCrawlerA, kNestCrawlerSmall, kNestCrawlerB}) r.moby(m).state = crawler_state::kIdle;
        r.hero_at(140, 140);
        r.tick();
        r.run_out_of(crawler_nest_state::kOpening, 200);
        EXPECT_EQ(int(r.moby(kNest).state), int(c.after_open));
        // Taken after the opening, so the comparison covers the failed try alone: with nobody to
        // release there is no draw.
        const uint32_t seed = r.ctx.seed;
        r.tick();
        EXPECT_EQ(int(r.moby(kNest).state), int(c.after_try));
        EXPECT_EQ(r.ctx.seed, seed);
        for (uint64_t m : {kNestCrawlerA, kNestCrawlerSmall, kNestCrawlerB})
            EXPECT_NE(int(r.moby(m).state), int(crawler_state::kFalling));
    }
}

// The release function called without a nest update: a refusal leaves the crawler where it was, a
// row of 5000 is refused as well, and the second release of A fails because the first one took it
// out of the dormant state.
TEST(CrawlerNest, AReleaseAsksADormantMember) {
    NestRig r;
    const formats::Ps2Vec at = test::vec(1, 2, 3);
    EXPECT_FALSE(crawler_nest_release(r.ctx, kNestCrawlerAwake, at));
    EXPECT_EQ(r.moby(kNestCrawlerAwake).position.x.to_host(), 106.0f);
    EXPECT_FALSE(crawler_nest_release(r.ctx, 5000, at));
    EXPECT_TRUE(crawler_nest_release(r.ctx, kNestCrawlerA, at));
    EXPECT_EQ(r.moby(kNestCrawlerA).position, at);
    EXPECT_FALSE(crawler_nest_release(r.ctx, kNestCrawlerA, at)) << "no longer dormant";
}

// The headless run: the hero walks into the cuboid at tick 90; the nest
// opens and throws its crawlers, which fall and land in their own updates.
struct NestRun {
    NestRig rig;
    void tick(uint64_t t) {
        // The hero is moved once and then stays, so the ticks before 90 digest a nest that is
        // still closed.
        if (t == 90) rig.hero_at(140, 140);
        rig.tick();
        for (uint64_t c : {kNestCrawlerA, kNestCrawlerSmall, kNestCrawlerB, kNestCrawlerAwake}) {
            // The nest has gone first, so a crawler let out in this tick gets its first own update
            // in the same tick. Dormant ones wait, and the awake one has its animation advanced
            // but no update.
            if (c != kNestCrawlerAwake && rig.moby(c).state != crawler_state::kDormant) ririz_crawler_update(rig.ctx, c);
            moby_anim_advance(rig.ctx, c);
        }
    }
};

// The seed is added beside the records because a draw too many or too few shows there even when no
// record has changed yet.
void crawler_nest_digest(Digest& d, const std::unique_ptr<NestRun>& r) {
    for (const MobyRecord& m : r->rig.ctx.table.records) d.add(m.state, m.position, m.rotation, m.flags, m.pvars);
    d.add(r->rig.ctx.seed);
}

const test::GoldenDigests kCrawlerNestGoldens[] = {
    {"CrawlerNest", 600, 0xca3cd869d1863961,
     {0x3713fef78c14c787, 0x3713fef78c14c787, 0x147635655ff71e1f, 0xed4d877bf55bd4d4, 0x3cd23fd251c24c56,
      0x021fc5736f2d07e9, 0x8573ad6e447da57d, 0x22a37f31591768c0, 0x1de37eae182835ee, 0x77087a3138e847b6,
      0x03cfc7047cf70458}},
};

TEST(CrawlerNestHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<NestRun>(); };
    const auto tick = [](std::unique_ptr<NestRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, crawler_nest_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, crawler_nest_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kCrawlerNestGoldens, "CrawlerNest", digests));
    EXPECT_GT(test::distinct_digests(digests), 60u);
    // By the end the nest is spent and every dormant crawler is out of it.
    NestRun run;
    for (uint64_t t = 0; t < 600; ++t) run.tick(t);
    EXPECT_EQ(int(run.rig.moby(kNest).state), int(crawler_nest_state::kDone));
    for (uint64_t c : {kNestCrawlerA, kNestCrawlerSmall, kNestCrawlerB})
        EXPECT_NE(int(run.rig.moby(c).state), int(crawler_state::kDormant)) << c;
    // The small crawler is left out: its short block got no leap, so it is only asked to have left
    // the dormant state, not to have landed.
    for (uint64_t c : {kNestCrawlerA, kNestCrawlerB})
        EXPECT_NE(int(run.rig.moby(c).state), int(crawler_state::kFalling)) << c << " landed";
}

}  // namespace
}  // namespace qz::game
