// The flame thrower held on a fire script, tick by tick: the slots stepping,
// the flames, smoke and glows of each tick, the ammunition and the use tally;
// one digest a tick, two runs alike, the run pinned.
#include <gtest/gtest.h>

#include <vector>

#include "qz-game/src/hero/dodirudid/dodirudid.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {

// These overloads stand in qz::game itself and not in the anonymous namespace below, so that
// argument-dependent lookup can find them from code outside this file. The pinned digests are made
// from the fields named here, so changing the fields changes the goldens.
void digest_fields(Digest& d, const FlameSlot& s) {
    d.add(s.position, s.velocity, s.travel, s.size, s.life, s.flags, s.life_max, s.state);
}
void digest_fields(Digest& d, const DodirudidFlame& f) {
    d.add(f.flags, f.reach, f.params.size, f.params.unit_a, f.params.unit_b, f.params.variant, f.params.spin,
          f.params.tone, f.position, f.velocity);
}
void digest_fields(Digest& d, const DodirudidSmoke& s) { d.add(s.gold_flag, s.position, s.velocity, s.size); }
void digest_fields(Digest& d, const DodirudidGlow& g) {
    d.add(g.seed_word, g.position, g.velocity, g.drift, g.colour_a, g.colour_b, g.life_a, g.life_b);
}

namespace test {
namespace {

// The state, hero, tally and seed carry over from tick to tick. The three effect vectors hold one
// tick's output, while requests gathers over the whole run.
struct DrtBurn {
    DodirudidState state;
    HeroRecord hero;
    uint8_t bursts = 0;
    uint32_t seed = 0x2468ace;
    uint8_t gold = 0;
    std::vector<DodirudidFlame> flames;
    std::vector<DodirudidSmoke> smoke;
    std::vector<DodirudidGlow> glows;
    std::vector<HeroRequest> requests;
    int live_most = 0;
};

// Fire held for ticks 0..59 and 90..149, let go between.
bool drt_firing(uint64_t t) { return t < 60 || (t >= 90 && t < 150); }

// Forty rounds against the twelve the run spends, so the ammunition does not run out and the flame
// is not cut short.
DrtBurn drt_build(uint8_t gold) {
    DrtBurn b;
    b.gold = gold;
    b.hero.equipment.ammo_limited[kDodirudidItem] = 1;
    b.hero.item_counts[kDodirudidItem] = 40;
    return b;
}

// The slots step before new flames are sent, so a slot filled in this tick takes its first step in
// the next one. The glows come last and see the slots as both calls left them.
void drt_tick(DrtBurn& b, uint64_t t) {
    b.flames.clear();
    b.smoke.clear();
    b.glows.clear();
    dodirudid_step_slots(b.state.flame_slots, b.gold);
    const bool firing = drt_firing(t);
    // The tally is called on idle ticks too, with another value, so it can see where one use ends
    // and the next begins.
    dodirudid_tally_use(b.state, firing ? 3 : 2, b.bursts, b.requests);
    if (firing) {
        const std::array<float, 3> start{50.0f, 40.0f, 21.0f};
        const float range = 12.0f + 4.0f * static_cast<float>(b.gold);
        const std::array<float, 3> along{range + 0.75f, 0.0f, 0.0f};
        // The reach is written by hand as the open-air result, range and full speed, so no wall
        // probe is needed here.
        const FlameReach reach{range, 0.26666668f};
        dodirudid_send_flames(b.state.flame_slots, b.seed, t, start, along, reach, range, false, b.gold, b.flames);
        dodirudid_smoke(b.state, b.seed, start, {0.26666668f, 0.0f, 0.0f}, b.gold, b.smoke);
        dodirudid_spend_ammo(b.hero, kDodirudidItem, t);
    }
    dodirudid_slot_glows(b.state.flame_slots, b.seed, b.glows);
    int live = 0;
    // State 2 is a free slot. A slot just filled has state 1 and a burning one 0, and both count
    // as live.
    for (const FlameSlot& s : b.state.flame_slots) live += s.state != 2 ? 1 : 0;
    b.live_most = std::max(b.live_most, live);
}

void drt_digest(Digest& d, const DrtBurn& b) {
    d.add(b.state.flame_slots, b.state.smoke_timer, b.state.use_ticks, b.seed, b.bursts, b.flames, b.smoke, b.glows,
          b.requests.size(), b.hero.item_counts[kDodirudidItem], b.hero.equipment.shots[kDodirudidItem]);
}

const GoldenDigests kDodirudidRunGoldens[] = {
    {"DodirudidRun.Burn", 180, 0x2ad389cbcd746aed,
     {0x5ebdedb7cb0a81ee, 0x4fca3aad30a72c9a, 0x5df8f65c9d552cec, 0xab5ae92816a2a271}},
    {"DodirudidRun.GoldBurn", 180, 0x456b98eac2125309,
     {0x09ae1362b13f926b, 0x72cbba1b385015c8, 0xa5a6ec430e026a26, 0x0e9e47e5d040344e}},
};

TEST(DodirudidRun, TwoHeldBurstsAreRepeatableAndPinned) {
    for (uint8_t gold : {0, 1}) {
        const auto build = [gold] { return drt_build(gold); };
        EXPECT_TRUE(runs_repeatably(build, drt_tick, drt_digest, 180));
        const std::vector<uint64_t> digests = run_headless(build, drt_tick, drt_digest, 180);
        EXPECT_TRUE(matches_golden(kDodirudidRunGoldens, gold ? "DodirudidRun.GoldBurn" : "DodirudidRun.Burn",
                                   digests));
        DrtBurn b = drt_build(gold);
        size_t glows = 0;
        // The same build and tick are played again by hand, because the digests can show that
        // something changed but not which count is wrong.
        for (uint64_t t = 0; t < 180; ++t) {
            drt_tick(b, t);
            glows += b.glows.size();
            // The vector is cleared at the start of each tick, so four is the number sent in that
            // tick alone.
            EXPECT_EQ(b.flames.size(), drt_firing(t) ? 4u : 0u) << t;
        }
        // Ammunition on ticks 0, 10, .., 50 and 90, .., 140; two long uses
        // (60 ticks each): neither a burst nor over 120.
        EXPECT_EQ(b.hero.item_counts[kDodirudidItem], 28);
        EXPECT_EQ(b.hero.equipment.shots[kDodirudidItem], 12);
        EXPECT_EQ(b.bursts, 0);
        EXPECT_TRUE(b.requests.empty());
        EXPECT_GT(b.live_most, 3);
        EXPECT_GT(glows, 0u);
        // After the last flame the slots burn out, within 384 ticks.
        const auto live = [&b] {
            int n = 0;
            for (const FlameSlot& s : b.state.flame_slots) n += s.state != 2 ? 1 : 0;
            return n;
        };
        // From tick 180 on nothing fires, so the slots only step. The stop at 600 lies above the
        // limit of 534 checked below, so slots that burn too long fail a check instead of looping
        // forever.
        uint64_t t = 180;
        while (live() > 0 && t < 600) drt_tick(b, t++);
        EXPECT_EQ(live(), 0);
        EXPECT_LT(t, 150u + 384u);
    }
}

}  // namespace
}  // namespace test
}  // namespace qz::game
