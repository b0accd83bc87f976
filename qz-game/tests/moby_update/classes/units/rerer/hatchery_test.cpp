// The rerer hatchery: holding its children back at start, the target's
// height window and the alert's wider range, the opening, the releases
// every 40 ticks with what a released child is given, the end of the
// release phase at an entry that names no moby, the closing; and a
// headless run, pinned.
#include "qz-game/src/moby_update/classes/units/rerer/hatchery.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rerer_hatcheries.hpp"

namespace qz::game {
namespace {

namespace rhp = rerer_hatchery_pvar;
using test::RererHatcheryLevel;

// Takes a hatchery through its states with a scripted hero and animation: 0 holds the children
// back, 1 waits for a target, 2 opens, 3 releases, 4 closes and 5 is the end. hat_open runs the
// fixed sequence of ticks up to state 3, from which the release tests go on; the earlier states
// are tested by direct ticks. The random seed and the count of puff particles are checked next to
// the states, as they show work that the records do not. HatcheryRun plays the whole course with a
// hero walking in, for the pinned digests.
constexpr uint64_t kHatcheryRow = 445;

Ps2Float hat_w(float v) { return Ps2Float::from_host(v); }

uint64_t hat_puffs(const GameState& g) {
    // A type that was never spawned has no entry, which counts as 0. The state is const, so the
    // lookup cannot add one.
    const auto it = g.particle_types.counts.find(28);
    return it == g.particle_types.counts.end() ? 0 : it->second;
}

// Opens the hatchery: the hero steps in range, the opening wraps at once.
void hat_open(RererHatcheryLevel& rig) {
    rig.tick();  // holds back
    rig.hero_at(55, 50, 5);
    rig.tick();  // state 2
    rig.tick();  // opening: sequence 1 started
    rig.wrap(true);
    rig.tick();  // state 3
    // The wrap is taken back, because closing also waits for one and would otherwise end at once.
    rig.wrap(false);
}

TEST(RererHatchery, RowNamesTheRoutine) {
    // The name and the routine sit in two separate tables that share the row number, so both are
    // checked at the same index.
    EXPECT_EQ(unit_registry()[kHatcheryRow].name, std::string_view("U440 1281"));
    EXPECT_EQ(unit_routines()[kHatcheryRow], &rerer_hatchery_update);
}

TEST(RererHatchery, AShortBlockDoesNothing) {
    RererHatcheryLevel rig;
    // One byte under the full block; the children staying in state 1 shows that not even the
    // holding back has run.
    rig.hatchery().pvars.resize(rhp::kBlock - 1);
    const uint32_t seed = rig.level.seed;
    rig.tick();
    EXPECT_EQ(rig.hatchery().state, 0);
    EXPECT_EQ(rig.hatchery().pvars.size(), rhp::kBlock - 1);
    EXPECT_EQ(rig.child(0).state, 1);
    EXPECT_EQ(rig.level.seed, seed);
}

TEST(RererHatchery, StartRemovesTheChildrenThatAreStillThere) {
    RererHatcheryLevel rig;
    // Entries are four bytes wide, so the fourth is at offset 12. Only the list is changed: the
    // fourth and fifth children still exist, but nothing names them.
    rig.put(rhp::kChildren + 4 * 3, 99);  // past the table
    rig.put(rhp::kChildren + 4 * 4, -1);
    rig.child(5).state = moby_state::kRemovedStatic;
    rig.tick();
    EXPECT_EQ(rig.hatchery().state, 1);
    for (uint64_t k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        if (k == 3 || k == 4) EXPECT_EQ(rig.child(k).state, 1) << "not named";
        else if (k == 5) EXPECT_EQ(rig.child(k).state, moby_state::kRemovedStatic) << "left as it was";
        else EXPECT_TRUE(moby_state::is_removed(rig.child(k).state));
    }
    EXPECT_EQ(pvar_read_u32(rig.level.table, 1, rhp::kTarget), 0u) << "no target step in state 0";
}

TEST(RererHatchery, OpensForATargetInRangeAndWithinThreeInHeight) {
    struct Case {
        const char* what;
        std::array<float, 3> hero;
        bool alert;
        bool opens;
    };
    // The hatchery is at (50, 50, 5). The range is exclusive, so 10 away fails, while the height
    // window is inclusive, so 3.0 passes. An alert lifts the range from 10 to 15, which lets in 12
    // but not 16.
    const Case cases[] = {
        {"near and level", {55, 50, 5}, false, true},
        {"9.9 away", {59.9f, 50, 5}, false, true},
        {"10 away: not below the range", {60, 50, 5}, false, false},
        {"2.9 above", {55, 50, 7.9f}, false, true},
        {"3.0 above: not more than 3", {55, 50, 8.0f}, false, true},
        {"3.1 above", {55, 50, 8.1f}, false, false},
        {"3.1 below", {55, 50, 1.9f}, false, false},
        {"12 away, alerted: range 15", {62, 50, 5}, true, true},
        {"16 away, alerted", {66, 50, 5}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RererHatcheryLevel rig;
        rig.tick();
        rig.hero_at(c.hero[0], c.hero[1], c.hero[2]);
        if (c.alert) pvar_write_u32(rig.level.table, 1, rhp::kAlertRequest, 1);
        rig.tick();
        EXPECT_EQ(rig.hatchery().state, c.opens ? 2 : 1);
        // The request is used up by the tick that reads it; the wider range lasts through a timer
        // instead.
        EXPECT_EQ(pvar_read_u32(rig.level.table, 1, rhp::kAlertRequest), 0u);
        EXPECT_EQ(pvar_read_u32(rig.level.table, 1, rhp::kTarget), 1u) << "the hero's moby, found or not";
        EXPECT_EQ(pvar_read_word(rig.level.table, 1, rhp::kCurrentRange).to_host(), c.alert ? 15.0f : 10.0f);
    }
}

TEST(RererHatchery, TheAlertWidensTheRangeFor180Ticks) {
    RererHatcheryLevel rig;
    rig.tick();
    // A 7 here and a 1 in the other tests have the same effect: the request is a switch, not a
    // length of time.
    pvar_write_u32(rig.level.table, 1, rhp::kAlertRequest, 7);
    std::vector<int> wide;
    for (int t = 0; t < 200; ++t) {
        rig.tick();
        if (pvar_read_word(rig.level.table, 1, rhp::kCurrentRange).to_host() == 15.0f) wide.push_back(t);
    }
    ASSERT_FALSE(wide.empty());
    EXPECT_EQ(wide.front(), 0);
    EXPECT_EQ(wide.back(), 178) << "the timer set to 180 is counted down above 1";
    // Ticks 0 to 178 are wide, one fewer than the 180 the timer is set to.
    EXPECT_EQ(wide.size(), 179u);
    EXPECT_EQ(pvar_read_u16(rig.level.table, 1, rhp::kAlertTimer), 0);
}

TEST(RererHatchery, ReleasesEvery40TicksThenCloses) {
    RererHatcheryLevel rig;
    hat_open(rig);
    EXPECT_EQ(rig.hatchery().state, 3);
    EXPECT_EQ(rig.hatchery().anim.target_sequence, 2);
    std::vector<int> released;
    // The limit of 600 lies well past the last release at 440 and ends the loop if the hatchery
    // should never leave state 3.
    for (int t = 0; t < 600 && rig.hatchery().state == 3; ++t) {
        // The counter is compared across the tick, so t is the tick in which the release took
        // place.
        const int32_t before = int32_t(pvar_read_u32(rig.level.table, 1, rhp::kReleased));
        rig.tick();
        if (int32_t(pvar_read_u32(rig.level.table, 1, rhp::kReleased)) != before) released.push_back(t);
    }
    const std::vector<int> want = {0, 40, 80, 120, 160, 200, 240, 280, 320, 360, 400, 440};
    EXPECT_EQ(released, want);
    EXPECT_EQ(rig.hatchery().state, 4) << "after the twelfth";
    for (uint64_t k = 0; k < 12; ++k) EXPECT_EQ(rig.child(k).state, 0) << k;
    EXPECT_EQ(hat_puffs(rig.level.game), 12u * 14u);
    // Each release flips the byte between 0 and 1, so an even number of them brings it back to 0.
    EXPECT_EQ(rig.hatchery().scene_state, 0) << "flipped twelve times";
    rig.tick();
    EXPECT_EQ(rig.hatchery().flags & 0x1000, 0);
    EXPECT_EQ(rig.hatchery().anim.target_sequence, 3);
    // Closing lasts until the animation wraps, so without this the hatchery would stay in state 4.
    rig.wrap(true);
    rig.tick();
    EXPECT_EQ(rig.hatchery().state, 5);
    EXPECT_EQ(rig.hatchery().anim.target_sequence, 0);
    rig.tick();
    EXPECT_EQ(rig.hatchery().state, 5) << "done for good";
}

TEST(RererHatchery, AnEntryNamingNoMobyEndsTheReleases) {
    struct Case {
        const char* what;
        int32_t bad;
        uint64_t released;
    };
    // The test follows each release, so an unnamed first entry is only
    // skipped: the counter has already moved past it.
    const Case cases[] = {{"the first: skipped", 0, 11}, {"the fourth", 3, 3}, {"the last", 11, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RererHatcheryLevel rig;
        // Has to come before hat_open, whose first tick already reads the list to hold the
        // children back. 500 is past the table.
        rig.put(rhp::kChildren + 4 * uint64_t(c.bad), 500);
        hat_open(rig);
        for (int t = 0; t < 600 && rig.hatchery().state == 3; ++t) rig.tick();
        EXPECT_EQ(rig.hatchery().state, 4);
        uint64_t out = 0;
        // State 0 marks a released child: the unnamed one is still in state 1 and those never
        // reached are in a removed state. With the fourth entry bad, the first three go out and
        // the phase ends there, giving 3.
        for (uint64_t k = 0; k < 12; ++k) out += rig.child(k).state == 0 ? 1 : 0;
        EXPECT_EQ(out, c.released);
        EXPECT_EQ(hat_puffs(rig.level.game), c.released * 14);
    }
}

TEST(RererHatchery, AReleasedChildRestartsBelowTheHatchery) {
    RererHatcheryLevel rig;
    MobyRecord& c0 = rig.child(0);
    // Added to the class template and not to the child, so that finding the flag on the child
    // later proves the restart took its flags from the template.
    rig.level.classes->templates[test::kHatcheryChildClass].extra_flags |= moby_flag::kTarget;
    c0.pvars.assign(64, 0);
    c0.pvars[0] = 16;                                      // the target header at 16
    // Offset 20 is 4 into the header at 16. The restart reads this 37 and stores it as a float at
    // the header's start, where 37.0 is expected below.
    pvar_write_u16(rig.level.table, test::kFirstChildSlot, 20, 37);
    rig.level.with_providers = false;                     // no particle system: counted only
    hat_open(rig);
    // Taken after the opening, so that only the draws of the release itself are compared.
    const uint32_t seed = rig.level.seed;
    rig.tick();
    const MobyRecord& c = rig.child(0);
    EXPECT_EQ(c.state, 0);
    EXPECT_EQ(c.position.x.to_host(), 50.0f);
    EXPECT_EQ(c.position.z.to_host(), 5.0f - 0.35f);
    EXPECT_EQ(c.flags, moby_flag::kTakesHits | moby_flag::kTarget) << "the template's";
    EXPECT_EQ(c.scale.to_host(), 0.5f);
    EXPECT_EQ(c.kept_in_grid, 1);
    EXPECT_EQ(c.damage_slot, 255);
    EXPECT_EQ(c.always_active, 1);
    EXPECT_EQ(c.colour, rig.hatchery().colour);
    EXPECT_EQ(c.render_word, 0x55u);
    EXPECT_EQ(c.reserved_pair, (std::array<uint64_t, 2>{1, test::kHatcherySlot}));
    EXPECT_EQ(c.free_since, 0u);
    EXPECT_EQ(pvar_read_word(rig.level.table, test::kFirstChildSlot, 16).to_host(), 37.0f);
    EXPECT_EQ(rig.hatchery().scene_state, 1);
    EXPECT_EQ(pvar_read_u16(rig.level.table, 1, rhp::kReleaseTimer), 40);
    EXPECT_EQ(hat_puffs(rig.level.game), 14u);
    // Fourteen speed draws and nothing else without a particle system.
    uint32_t s = seed;
    // Replays the draws on a copy of the seed. Equal seeds at the end mean that the release made
    // exactly fourteen.
    for (int k = 0; k < 14; ++k) ps2_rand_float(s, hat_w(0.05f), hat_w(0.083333336f));
    EXPECT_EQ(rig.level.seed, s);
}

TEST(RererHatchery, PuffsAreSpawnedWithAParticleSystem) {
    RererHatcheryLevel rig;
    hat_open(rig);
    const uint32_t seed = rig.level.seed;
    rig.tick();
    EXPECT_EQ(hat_puffs(rig.level.game), 14u);
    EXPECT_EQ(rig.level.game.particle_types.failed, 0u);
    uint32_t s = seed;
    for (int k = 0; k < 14; ++k) ps2_rand_float(s, hat_w(0.05f), hat_w(0.083333336f));
    // The same fourteen draws no longer account for the seed, since spawning real particles uses
    // the generator too.
    EXPECT_NE(rig.level.seed, s) << "the particles draw too";
}

// ---- Headless --------------------------------------------------------------------------

// Twelve children, the sixth naming no moby; the hero walks in from 30 away
// at a quarter unit a tick; the animation wraps every 20th tick; an alert at
// tick 100.
struct HatcheryRun {
    RererHatcheryLevel rig;
    HatcheryRun() {
        rig.put(rhp::kChildren + 4 * 5, -1);
        rig.hero_at(80, 50, 5);
    }
    void tick(uint64_t t) {
        // At tick 80 the hero is at x = 60, exactly 10 away and not yet in range; at tick 81 he is
        // at 59.75 and the hatchery can open. From tick 120 he stands at x = 50.
        rig.hero_at(std::max(50.0f, 80.0f - 0.25f * float(t)), 50, 5);
        rig.wrap(t % 20 == 19);
        if (t == 100) pvar_write_u32(rig.level.table, 1, rhp::kAlertRequest, 1);
        rig.tick();
    }
};

void hatchery_digest(Digest& d, const std::unique_ptr<HatcheryRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    for (const MobyRecord& m : l.table.records)
        d.add(m.state, m.position, m.flags, m.scale, m.scene_state, m.reserved_pair, m.pvars, m.anim.target_sequence);
    d.add(l.seed, hat_puffs(l.game), l.game.particle_types.failed);
    // Only the latest entry of the children's log is added, as the digest is taken again as the
    // run goes on.
    d.add(r->rig.children.states.back());
}

const test::GoldenDigests kHatcheryGoldens[] = {
    {"RererHatchery", 800, 0x5cb8a5ee71c4b41c,
     {0x6434c8720829bf8a, 0xbe5807eddecb3ad5, 0x6597e0d9ada4e0c7, 0x7a66c108a1125080, 0xe6063f2029c35081,
      0x626910759b8cadb1, 0x626910759b8cadb1, 0x626910759b8cadb1, 0x626910759b8cadb1, 0x626910759b8cadb1,
      0x626910759b8cadb1, 0x626910759b8cadb1, 0x626910759b8cadb1, 0x626910759b8cadb1, 0x626910759b8cadb1}},
};

TEST(RererHatcheryHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<HatcheryRun>(); };
    const auto tick = [](std::unique_ptr<HatcheryRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, hatchery_digest, 800);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, hatchery_digest, 800)));
    EXPECT_TRUE(test::matches_golden(kHatcheryGoldens, "RererHatchery", digests));
    // run_headless gives back digests alone, so the course is played once more to look at the end
    // state and the log.
    HatcheryRun run;
    for (uint64_t t = 0; t < 800; ++t) run.tick(t);
    EXPECT_EQ(run.rig.hatchery().state, 5);
    uint64_t out = 0;
    for (uint64_t k = 0; k < 12; ++k) out += run.rig.child(k).state == 0 ? 1 : 0;
    EXPECT_EQ(out, 5u) << "the five before the entry naming no moby";
    // The children's log: removed at the first tick, out one by one.
    const auto& log = run.rig.children.states;
    EXPECT_TRUE(moby_state::is_removed(log.front()[0]));
    EXPECT_EQ(log.back()[0], 0);
    // The seventh child was held back at the start and comes after the bad entry, so it is never
    // let out.
    EXPECT_TRUE(moby_state::is_removed(log.back()[6]));
}

}  // namespace
}  // namespace qz::game
