// The critter: a short block, the sight range while alerted, the path
// clamp's named counter, the three explosion slots and a headless run of a
// flying pair that lands, runs, bites, is knocked back and killed.
#include "qz-game/src/moby_update/classes/critter.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/critter_field.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

namespace ctf = critter_field;
namespace cth = creature_host;

// The lookup below is by exact text, so this must match the string under which the critter code
// counts, character for character.
constexpr const char* kCritterTestPathNote = "critter 577: path clamp 0x28b5e0";

// A key that was never counted reads as 0, the same as a misspelt one. An expectation of 0 is
// therefore only worth something beside another that finds a count under the same key.
uint64_t critter_test_count(const GameState& g, const char* key) {
    const auto it = g.named_counters.find(key);
    return it == g.named_counters.end() ? 0 : it->second;
}

TEST(Critter, AShortBlockNeverMoves) {
    test::CritterField f(4);
    f.critter(1, 110, 110, false);
    // Swapping in the 128-byte block comes before the copy is taken, so the comparison after 30
    // updates sees only what critter_update itself changed.
    f.moby(1).pvars.assign(128, 0);
    const MobyRecord before = f.moby(1);
    for (int i = 0; i < 30; ++i) critter_update(f.ctx, 1);
    EXPECT_EQ(f.moby(1), before);
}

// One update sets both kinds up: the ground critter stays at z = 8 in state 1, the flyer goes to
// state 14 at z = 14, six units higher. The speed is compared exactly, so it must round as 3.0f /
// 60.0f does.
TEST(Critter, FirstRunFlyerOrGroundCritter) {
    for (bool ground : {false, true}) {
        test::CritterField f(4);
        f.critter(1, 110, 110, ground);
        critter_update(f.ctx, 1);
        EXPECT_EQ(f.moby(1).state, ground ? 1 : 14);
        EXPECT_EQ(cth::f(f.moby(1).position.z), ground ? 8.0f : 14.0f);
        EXPECT_EQ(cth::pvar_f32(f.ctx.table, 1, ctf::kHealth), 1.0f);
        EXPECT_EQ(cth::pvar_i32(f.ctx.table, 1, ctf::kWalk), 909);
        EXPECT_EQ(cth::pvar_f32(f.ctx.table, 1, ctf::kWalk + 36), 3.0f / 60.0f);
    }
}

// The update that consumes the hit notice already shows 24. With the 238 after it that makes 239
// updates at the long range, and the 240th is back at 12. Both sides of that edge are checked, so
// a timer off by one tick fails.
TEST(Critter, TheSightRangeIs24WhileTheAlertTimerRuns) {
    test::CritterField f(4);
    f.critter(1, 110, 110, true);
    critter_update(f.ctx, 1);
    critter_update(f.ctx, 1);
    EXPECT_EQ(cth::pvar_f32(f.ctx.table, 1, ctf::kSight), 12.0f);
    pvar_write_u32(f.ctx.table, 1, ctf::kHitNotice, 1);
    critter_update(f.ctx, 1);
    EXPECT_EQ(cth::pvar_f32(f.ctx.table, 1, ctf::kSight), 24.0f);
    // The notice is cleared by the update that reads it; left set, it could start the timer again
    // and the range would not fall back on time.
    EXPECT_EQ(pvar_read_u32(f.ctx.table, 1, ctf::kHitNotice), 0u);
    for (int i = 0; i < 238; ++i) critter_update(f.ctx, 1);
    EXPECT_EQ(cth::pvar_f32(f.ctx.table, 1, ctf::kSight), 24.0f);
    critter_update(f.ctx, 1);
    EXPECT_EQ(cth::pvar_f32(f.ctx.table, 1, ctf::kSight), 12.0f);
}

// A fresh field for each state keeps the counts apart: one update with path 0 must count exactly
// once, whichever of the three states is steering.
TEST(Critter, APathCountsTheClampInEachSteeringState) {
    for (uint8_t state : {3, 5, 12}) {
        test::CritterField f(4);
        f.critter(1, 110, 110, true);
        critter_update(f.ctx, 1);
        pvar_write_u32(f.ctx.table, 1, ctf::kPath, 0);
        // The state is forced only after the first update, because that update chooses a state of
        // its own (1 for a ground critter).
        f.moby(1).state = state;
        critter_update(f.ctx, 1);
        EXPECT_EQ(critter_test_count(f.game(), kCritterTestPathNote), 1u) << int(state);
    }
    test::CritterField f(4);
    f.critter(1, 110, 110, true);
    critter_update(f.ctx, 1);
    f.moby(1).state = 3;
    critter_update(f.ctx, 1);
    EXPECT_EQ(critter_test_count(f.game(), kCritterTestPathNote), 0u) << "no path, no count";
}

// Each word holds the frame until which a slot is taken. Deaths at frame 500 write 500 + 60 = 560
// into all three; the fourth finds no slot, yet still throws its debris and leaves the table, so 4
// x 3 = 12 pieces are live.
TEST(Critter, AtMostThreeExplosionsRunInSixtyFrames) {
    test::CritterField f(8);
    for (uint64_t r = 1; r <= 5; ++r) {
        f.critter(r, 100 + 2.0f * float(r), 110, true);
        critter_update(f.ctx, r);
    }
    // Frame and words are set after the setup updates, so that the expected values follow from 500
    // alone.
    f.ctx.frame = 500;
    f.game().biter_words = {0, 0, 0};
    const auto live_debris = [&] {
        int n = 0;
        for (uint64_t s = 0; s < f.ctx.table.size(); ++s)
            if (!f.gone(s) && f.moby(s).class_id >= 1747 && f.moby(s).class_id <= 1749) ++n;
        return n;
    };
    for (uint64_t r = 1; r <= 4; ++r) critter_destroy(f.ctx, r, true);
    EXPECT_EQ(f.game().biter_words, (std::array<uint32_t, 3>{560, 560, 560}));
    for (uint64_t r = 1; r <= 4; ++r) EXPECT_TRUE(f.gone(r));
    EXPECT_EQ(live_debris(), 12) << "every death throws its three pieces";
    // 60 frames on, the slots have not yet expired; one frame later they have.
    f.ctx.frame = 560;
    // A copy, not a reference: the next line has to be compared with the words as they were before
    // the fifth death.
    const auto words = f.game().biter_words;
    critter_destroy(f.ctx, 5, true);
    EXPECT_EQ(f.game().biter_words, words);
    f.critter(6, 90, 110, true);
    // A slot is free only when the frame is greater than its word: 560 is refused, 561 accepted.
    // All three have expired by now, but one death takes just one of them, the last, and writes
    // 561 + 60 = 621.
    f.ctx.frame = 561;
    critter_destroy(f.ctx, 6, true);
    EXPECT_EQ(f.game().biter_words, (std::array<uint32_t, 3>{560, 560, 621}));
}

// Only critter 1 is updated, so a scene state that appears on critter 2 must have been put there
// by its neighbour through the group. The 400 updates are a bound, not an expected time.
TEST(Critter, AnAlarmedCritterAlertsItsGroupWithOne) {
    test::CritterField f(4);
    f.critter(1, 110, 110, true);
    f.critter(2, 114, 110, true);
    f.group(1, {1, 2});
    critter_update(f.ctx, 1);
    f.moby(1).state = 2;
    f.hero_at(116, 110);
    for (int i = 0; i < 400 && f.moby(2).scene_state == 0; ++i) critter_update(f.ctx, 1);
    EXPECT_EQ(f.moby(2).scene_state, 1);
}

TEST(Critter, AHopHomeLandsAtHome) {
    test::CritterField f(4);
    f.critter(1, 110, 110, true);
    critter_update(f.ctx, 1);
    f.place(1, 104, 104, 8);
    // A quarter of pi faces straight from (104, 104) to the home at (110, 110), so the hop starts
    // without a turn to make up.
    f.moby(1).rotation.z = cth::w(0.7853982f);
    f.moby(1).state = 10;
    f.hero_at(112, 111);
    critter_update(f.ctx, 1);
    ASSERT_EQ(f.moby(1).state, 11);
    EXPECT_EQ(f.moby(2).scene_state, 0);
    for (int i = 0; i < 400 && f.moby(1).state == 11; ++i) {
        // The animation is advanced after each update, the same order as in CritterRun::tick
        // below. The loop stops as soon as state 11 is left, so the position checked is that of
        // the landing.
        critter_update(f.ctx, 1);
        moby_anim_advance(f.ctx, 1);
    }
    EXPECT_EQ(f.moby(1).state, 3);
    const cth::Vec4 p = cth::vec(f.moby(1).position);
    EXPECT_NEAR(p[0], 110.0f, 1.0f);
    EXPECT_NEAR(p[1], 110.0f, 1.0f);
    EXPECT_NEAR(p[2], 8.0f, 0.15f) << "on the floor";
}

TEST(Critter, RunningWithALeaderItTurnsAwayFromANeighbour) {
    struct Case {
        float other_y;
        float turn;  // the sign of the heading change
    };
    for (const Case& c : {Case{110.5f, -1.0f}, Case{109.5f, 1.0f}}) {
        test::CritterField f(4);
        f.critter(1, 110, 110, true);
        f.critter(2, 111.5f, c.other_y, true);
        critter_update(f.ctx, 1);
        critter_update(f.ctx, 2);
        f.moby(1).rotation.z = cth::w(0.0f);
        f.moby(1).state = 13;
        pvar_write_u32(f.ctx.table, 1, ctf::kLeader, 3);
        critter_update(f.ctx, 1);
        EXPECT_EQ(f.moby(1).state, 13) << "the leader is within its follow distance";
        EXPECT_EQ(cth::f(f.moby(1).rotation.z), c.turn * 0.026179941f) << c.other_y;
    }
}

// Two flying critters of group 1 over their homes while the hero walks in:
// they land, run, bite; the hero knocks one back at tick 500 and kills the
// other at 700. One digest a tick; two runs agree and are pinned.
struct CritterRun : test::CritterField {
    static constexpr uint64_t kA = 1, kB = 2;
    uint64_t bites = 0;
    CritterRun() : CritterField(6) {
        critter(kA, 104, 104, false);
        critter(kB, 108, 100, false);
        group(1, {kA, kB});
        ctx.seed = 0xC417u;
        hero_at(140, 140);
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        // The approach is linear over 200 ticks, then the hero stands still: tick 100 gives s =
        // 0.5 and the point (123, 121.5), tick 200 onward (106, 103), between the two homes.
        const float s = t < 200 ? static_cast<float>(t) / 200.0f : 1.0f;
        hero_at(140 + (106 - 140) * s, 140 + (103 - 140) * s);
        // Health starts at 1, so 0.5 leaves the first critter alive to be knocked back while 1.0
        // is enough to kill the second.
        if (t == 500 && !gone(kA)) hit(kA, 0.5f, true);
        if (t == 700 && !gone(kB)) hit(kB, 1.0f, true);
        // Reset before the critters run, so that an entry found for the hero at the end of the
        // tick stems from this tick. It counts as one bite at most, even if both critters strike.
        moby(ctx.hero_slot).damage_slot = 255;
        for (uint64_t r : {kA, kB}) {
            if (gone(r)) continue;
            critter_update(ctx, r);
            // The update may have removed the critter; its animation must not be advanced after
            // that.
            if (gone(r)) continue;
            if ((moby(r).flags & moby_flag::kNoAnimAdvance) == 0) moby_anim_advance(ctx, r);
        }
        if (damage_current_entry(ctx.table, game().damage_table, ctx.hero_slot)) ++bites;
    }
};

// The fields and their order are part of the pinned values: adding, dropping or moving one changes
// every digest. Both rows are read even after a critter is gone.
void critter_run_digest(Digest& d, const std::unique_ptr<CritterRun>& f) {
    for (uint64_t r : {CritterRun::kA, CritterRun::kB}) {
        const MobyRecord& m = f->ctx.table[r];
        d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.anim.target_sequence, m.scene_state,
              m.kept_in_grid, m.damage_slot, m.colour);
    }
    d.add(f->ctx.seed, f->bites, f->game().biter_words);
    for (const auto& [level, id] : f->game().destroyed_ids) d.add(level, id);
}

// Valid only for 900 ticks from the seed set in CritterRun, and for the fields that
// critter_run_digest adds.
const test::GoldenDigests kCritterGoldens[] = {
    {"CritterFlightAndBite", 900, 0x6b4345967e3e1d8b,
     {0x6c969f6b69722e09, 0xea76c1336e7d37ca, 0xe7270a40624ddaab, 0xefa74db1dd2af260, 0xd580f3d06bd5776c,
      0xee8368a443e1bca8, 0x21eb0d89f8ab6404, 0x0d604dec2427f4ef, 0x5a6707c3d5a365b7, 0x756837cbd37fd203,
      0x033d4f97eef10d7e, 0x87112389c6195e43, 0x825e051c023817ec, 0x4a3ec247890ecda8, 0x649ee1086084299d,
      0x66a1c7dd767cea6e}},
};

// Each run builds its own CritterRun, so the table, seed and bite count of one run can't leak into
// the next.
auto critter_build = [] { return std::make_unique<CritterRun>(); };
auto critter_tick = [](std::unique_ptr<CritterRun>& f, uint64_t t) { f->tick(t); };

TEST(CritterHeadless, AFlightAndABiteRunRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(critter_build, critter_tick, critter_run_digest, 900);
    // Two runs against each other reveal anything that isn't deterministic; the pinned row then
    // reveals a change in behaviour that is the same in every run.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(critter_build, critter_tick, critter_run_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kCritterGoldens, "CritterFlightAndBite", digests));
}

// The digests can't tell whether anything interesting happened, so the same run is repeated here
// and its states are counted.
TEST(CritterHeadless, ThePairFliesLandsBitesAndIsStruck) {
    CritterRun f;
    std::array<uint32_t, 100> seen{};
    for (uint64_t t = 0; t < 900; ++t) {
        f.tick(t);
        // The bound on the state keeps the index inside the 100 counters; a state of 100 or more
        // is simply not counted.
        for (uint64_t r : {CritterRun::kA, CritterRun::kB})
            if (!f.gone(r) && f.moby(r).state < seen.size()) ++seen[f.moby(r).state];
    }
    // Built before the expectations so that each failure message can list all counted states with
    // their number of ticks.
    std::string got;
    for (size_t s = 0; s < seen.size(); ++s)
        if (seen[s] != 0) got += fmt::format("{}:{} ", s, seen[s]);
    for (uint8_t s : {3, 4, 6, 14, 17}) EXPECT_GT(seen[s], 0u) << "state " << int(s) << "; seen " << got;
    EXPECT_GT(f.bites, 0u) << "the hero was bitten; seen " << got;
    EXPECT_TRUE(f.gone(CritterRun::kB)) << "the killed critter ended in debris; seen " << got;
}

}  // namespace
}  // namespace qz::game
