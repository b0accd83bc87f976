// The small level-10 units: the breakable prop that a killing hit (of any
// kind but 2) bursts into thirty pieces of debris and two replacement props,
// the barrier that only a blast of class 172 or 153 from its front breaks (every other blast on it is lost), the panel
// that slides 3.75 units once its spawn id is marked and marks its own entry
// and the level byte when it arrives, and the piston that rises and sinks
// 1.5 units in 45 scaled ticks and rests 120 scaled ticks at each end. And
// headless runs: one digest a tick, two runs agree, pinned.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/small.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace dsh = creature_host;
// Rows in the arena's moby table. The tests pass them straight to the update routines, and blast
// writes them into damage entries as target and source.
constexpr uint64_t kSmallBarrier = 1, kSmallSlider = 2, kSmallPiston = 3, kSmallAttacker = 4;
// All bits set, a row number that no table here reaches. Ring entries start with it, and the tests
// expect to find it again in an entry the barrier has thrown away.
constexpr uint64_t kSmallNoTarget = ~uint64_t{0};

// A barrier at (100, 100, 8) whose row 0 is +x (spawn id 30), a panel at
// (120, 100, 8) (spawn id 31, respawn group 5) and a piston at (140, 100, 8)
// on level 10; row 4 an attacker moby.
struct DodivSmallRoom : test::UnitArena {
    // Puts the three units and the attacker in the four rows of the arena. A test changes what it
    // needs after this and then calls the update routine itself, since nothing here runs a unit.
    DodivSmallRoom() : UnitArena(4) {
        // The level number is half of the key under which a broken unit is recorded: the barrier
        // is looked up as {10, 30}. The panel's level byte also depends on it.
        game().current_level = 10;
        // Starts without level bytes, so the 128 found after the panel arrives on level 10 must
        // have been made by that arrival.
        game().level_bytes.clear();
        MobyRecord& b = moby(kSmallBarrier);
        b.class_id = 1100;
        b.state = 1;
        b.spawn_id = 30;
        // The block starts empty, as it does for the panel and the piston below. Their tests can
        // then expect each routine to build its own block on the first tick.
        b.pvars.clear();
        place(kSmallBarrier, 100, 100, 8);
        b.matrix = {};
        // An identity matrix, so row 0 is +x and the distance in front of the barrier is simply
        // its x minus the attacker's x.
        b.matrix[0] = b.matrix[5] = b.matrix[10] = b.matrix[15] = dsh::w(1.0f);
        MobyRecord& s = moby(kSmallSlider);
        s.class_id = 353;
        s.state = 0;
        s.spawn_id = 31;
        s.respawn_group = 5;
        s.pvars.clear();
        place(kSmallSlider, 120, 100, 8);
        MobyRecord& p = moby(kSmallPiston);
        p.class_id = 1033;
        p.state = 0;
        p.pvars.clear();
        place(kSmallPiston, 140, 100, 8);
        moby(kSmallAttacker).state = 1;
        // Every entry must start out naming nobody. A default entry could hold a row number that
        // belongs to one of the units and be taken for a hit.
        game().damage_table.records.assign(kDamageRingSize, DamageRecord{.target = kSmallNoTarget});
    }
    // A blast on the barrier in ring entry `e` by the attacker of the class
    // standing `ahead` units behind the barrier along -x.
    void blast(uint8_t e, uint16_t class_id, float ahead, int32_t kind = 0x20000, uint64_t source_kind = 1) {
        // The attacker's row is reused for each blast, so a later call changes the class and place
        // of the source of earlier entries too. Entries that are to differ in their attacker need
        // different source rows.
        moby(kSmallAttacker).class_id = class_id;
        place(kSmallAttacker, 100 - ahead, 100, 8);
        DamageRecord& r = game().damage_table.records.at(e);
        // Clears the whole entry first, so nothing from an earlier blast in the same slot survives
        // in the fields not set here.
        r = {};
        r.target = kSmallBarrier;
        r.source = kSmallAttacker;
        r.source_kind = source_kind;
        r.hit_kind = kind;
    }
    // Marks a spawn id in the pending map. The mark stays until a test clears it, because the map
    // is plain state that no code in this fixture resets.
    void mark(int16_t id) { game().pending_respawn_ids[id] = 1; }
};

// Runs one blast per case against a fresh barrier. There are three outcomes: the blast breaks it,
// the blast is thrown away, or the entry is passed over and left as it was.
TEST(DodivBarrier, OnlyABlastOfClass172Or153FromTheFrontBreaksIt) {
    struct Case {
        const char* name;
        uint16_t class_id;
        float ahead;
        int32_t kind;
        uint64_t source_kind;
        bool breaks;
        bool lost;  // the entry no longer names the barrier
    };
    // The front test is strict. With ahead 0.25 the attacker stands at 99.75, which a float holds
    // exactly, so the distance is exactly 0.25 and the blast is lost, while 0.26 breaks the
    // barrier. The last two cases fail before that test: without bit 0x20000, or with a source
    // kind other than 1, the entry is not a blast by a moby and keeps its target.
    const Case cases[] = {
        {"class 172 from the front", 172, 1.0f, 0x20000, 1, true, false},
        {"class 153 from the front", 153, 0.26f, 0x20000, 1, true, false},
        {"exactly 0.25 ahead", 172, 0.25f, 0x20000, 1, false, true},
        {"from behind", 153, -2.0f, 0x20000, 1, false, true},
        {"another class", 171, 1.0f, 0x20000, 1, false, true},
        {"no blast flag", 172, 1.0f, 0x40000, 1, false, false},
        {"no attacker moby", 172, 1.0f, 0x20000, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DodivSmallRoom s;
        s.blast(9, c.class_id, c.ahead, c.kind, c.source_kind);
        dodiv_small_barrier_update(s.ctx, kSmallBarrier);
        EXPECT_EQ(s.gone(kSmallBarrier), c.breaks);
        EXPECT_EQ(s.game().destroyed_ids.contains({10, 30}), c.breaks);
        // An entry that breaks the barrier keeps its target as well, so a remaining target alone
        // does not tell a break from an entry passed over. The two checks above do.
        EXPECT_EQ(s.game().damage_table.records[9].target, c.lost ? kSmallNoTarget : kSmallBarrier);
        if (!c.breaks) {
            EXPECT_EQ(s.moby(kSmallBarrier).spawn_mark, 128) << "its draw distance";
            EXPECT_NE(s.moby(kSmallBarrier).render_word & 0xFFFFu, 128u) << "its light word is not the draw distance";
        }
    }
}

// Three entries name the barrier, at 3, 40 and 50, and only the first has a source that cannot
// break it. Entry 3 being lost shows that the walk goes up from the low indices: from the other
// end, entry 50 would have broken the barrier with entry 3 still untouched.
TEST(DodivBarrier, BlastsBeforeTheBreakingOneAreLostAndTheWalkEndsAtIt) {
    DodivSmallRoom s;
    s.blast(40, 172, 1.0f);
    auto& rec = s.game().damage_table.records;
    rec.at(3) = rec.at(40);
    // The source is the barrier's own row, whose class is 1100. The entry still has the blast bit
    // and source kind 1, so it is judged and lost rather than passed over.
    rec.at(3).source = kSmallBarrier;  // a moby of another class
    rec.at(50) = rec.at(40);
    dodiv_small_barrier_update(s.ctx, kSmallBarrier);
    EXPECT_TRUE(s.gone(kSmallBarrier));
    EXPECT_EQ(rec[3].target, kSmallNoTarget);
    EXPECT_EQ(rec[40].target, kSmallBarrier);
    EXPECT_EQ(rec[50].target, kSmallBarrier);
}

// Two separate rooms. In the first the pending mark alone removes the barrier, with no damage
// entry naming it. In the second a blast that is otherwise good has a source row outside the
// table.
TEST(DodivBarrier, AMarkedBarrierIsRemovedAndAnAttackerPastTheTableIsLost) {
    DodivSmallRoom s;
    s.mark(30);
    dodiv_small_barrier_update(s.ctx, kSmallBarrier);
    EXPECT_TRUE(s.gone(kSmallBarrier));

    DodivSmallRoom r;
    r.blast(0, 172, 1.0f);
    // The table's size is the first row past its end. The attacker moby still stands in front with
    // class 172, so the row number is the one thing that can make this blast fail. The range has
    // to be checked before the class or position of the source is read.
    r.game().damage_table.records[0].source = r.ctx.table.size();
    dodiv_small_barrier_update(r.ctx, kSmallBarrier);
    EXPECT_FALSE(r.gone(kSmallBarrier));
    EXPECT_EQ(r.game().damage_table.records[0].target, kSmallNoTarget);
}

// The distance in front is the dot product of row 0 with barrier minus attacker, and it must
// exceed 0.25. The cases turn row 0 so that no single axis gives the right answer.
TEST(DodivBarrier, TheFrontIsAlongItsRowZeroInAnyDirection) {
    struct Case {
        const char* name;
        std::array<float, 3> row0;
        std::array<float, 3> offset;  // barrier minus attacker
        bool breaks;
    };
    // For the slanted case in x and z the sum is 0.6 * 0.3 + 0.8 * 0.4 = 0.18 + 0.32 = 0.5, which
    // passes, while the x part alone would fall short of 0.25. The blast from the side gives a
    // product of 0 although it stands a full unit away.
    const Case cases[] = {
        {"facing +y, blast from -y", {0, 1, 0}, {0, 1, 0}, true},
        {"facing +y, blast from +y", {0, 1, 0}, {0, -1, 0}, false},
        {"facing +y, blast from the side", {0, 1, 0}, {1, 0, 0}, false},
        {"facing up, blast from below", {0, 0, 1}, {0, 0, 1}, true},
        {"facing up, blast from above", {0, 0, 1}, {0, 0, -1}, false},
        {"slanted in x and z", {0.6f, 0, 0.8f}, {0.3f, 0, 0.4f}, true},
        {"slanted in x and y", {0.6f, 0.8f, 0}, {0.3f, 0.4f, 0}, true},
        {"just past 0.25 ahead", {1, 0, 0}, {0.252f, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DodivSmallRoom s;
        s.blast(9, 172, 1.0f);
        MobyRecord& b = s.moby(kSmallBarrier);
        b.matrix = {};
        // Only row 0 is filled. The other rows stay zero, so the verdict cannot come from them.
        for (uint64_t k = 0; k < 3; ++k) b.matrix[k] = dsh::w(c.row0[k]);
        // Replaces the place that blast chose. The offset is barrier minus attacker, so it is
        // subtracted from the barrier's (100, 100, 8).
        s.place(kSmallAttacker, 100 - c.offset[0], 100 - c.offset[1], 8 - c.offset[2]);
        dodiv_small_barrier_update(s.ctx, kSmallBarrier);
        EXPECT_EQ(s.gone(kSmallBarrier), c.breaks);
        EXPECT_EQ(s.game().damage_table.records[9].target, c.breaks ? kSmallBarrier : kSmallNoTarget);
    }
}

// Follows the panel through its whole life: waiting, sliding and open. The three cases vary what
// arrival leaves behind: level 9 gets no level byte, and respawn group 254 leaves the spawn id's
// entry alone.
TEST(DodivSlider, WaitsUntilMarkedThenSlidesAsideAndMarksItsEntryAndTheLevelByte) {
    struct Case {
        uint32_t level;
        uint8_t group;
        uint8_t entry;  // the spawn-id map's entry on arrival
    };
    for (const Case c : {Case{10, 5, 7}, Case{9, 5, 7}, Case{10, 254, 0}}) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " group " << int(c.group));
        DodivSmallRoom s;
        s.game().current_level = c.level;
        s.moby(kSmallSlider).respawn_group = c.group;
        // Thirty ticks without a mark, to show that time alone does not start the slide.
        for (int i = 0; i < 30; ++i) dodiv_slider_update(s.ctx, kSmallSlider);
        // While waiting the start follows the panel.
        s.place(kSmallSlider, 121, 102, 8);
        // The panel was moved to y 102 while waiting, so the recorded start must be 102 and not
        // the 100 it was placed at. The end follows from it: 102 - 3.75 = 98.25.
        dodiv_slider_update(s.ctx, kSmallSlider);
        EXPECT_EQ(s.moby(kSmallSlider).state, dodiv_slider_state::kWaiting);
        EXPECT_EQ(pvar_read_vec4(s.ctx.table, kSmallSlider, dodiv_slider_pvar::kStart).y, dsh::w(102.0f));
        s.mark(31);
        dodiv_slider_update(s.ctx, kSmallSlider);
        ASSERT_EQ(s.moby(kSmallSlider).state, dodiv_slider_state::kSliding);
        // Takes the mark away once the slide has begun. The slide has to go on without it, and
        // whatever the entry holds afterwards was written by the arrival: 7, or still 0 for group
        // 254.
        s.game().pending_respawn_ids[31] = 0;
        // 3.75 at a sixtieth a tick: 225 ticks, give or take the rounding.
        int ticks = 0;
        // The bound of 400 ticks keeps a panel that never arrives from hanging the test. The tick
        // count below then fails instead.
        while (s.moby(kSmallSlider).state == dodiv_slider_state::kSliding && ticks < 400) {
            dodiv_slider_update(s.ctx, kSmallSlider);
            ++ticks;
            // Allows a little more than one step of 1/60 (about 0.01667) below the end at 98.25.
            EXPECT_GE(s.moby(kSmallSlider).position.y.to_host(), 98.25f - 0.017f);
        }
        EXPECT_GE(ticks, 224);
        EXPECT_LE(ticks, 226);
        EXPECT_EQ(s.moby(kSmallSlider).state, dodiv_slider_state::kOpen);
        EXPECT_EQ(s.moby(kSmallSlider).position.x, dsh::w(121.0f));
        EXPECT_EQ(s.game().pending_respawn_ids[31], c.entry);
        if (c.level == 10) {
            // The fixture began with no level bytes, so the arrival has to grow the array before
            // it can set byte 80. The assertion also guards the index on the next line.
            ASSERT_EQ(s.game().level_bytes.size(), 128u);
            EXPECT_EQ(s.game().level_bytes[80], 1);
            // A single entry in the change log: the flag is reported once, on arrival, and not
            // again for each tick the panel stays open.
            ASSERT_EQ(s.game().change_log.size(), 1u);
            const ProgressChange& ch = s.game().change_log[0];
            EXPECT_EQ(ch.kind, ProgressKind::Flag);
            EXPECT_EQ(ch.small, 1);
            EXPECT_EQ(ch.index, 80u);
        } else {
            // On another level either outcome is fine: the array may be too short to hold byte 80,
            // or the byte may be there and zero.
            EXPECT_TRUE(s.game().level_bytes.size() < 81 || s.game().level_bytes[80] == 0);
            EXPECT_TRUE(s.game().change_log.empty());
        }
        // Open: held at the end whatever moves it.
        s.moby(kSmallSlider).position.y = dsh::w(50.0f);
        dodiv_slider_update(s.ctx, kSmallSlider);
        // The open panel is put back to its recorded start less 3.75, so moving it to 50 lasts
        // only until the next update.
        EXPECT_EQ(s.moby(kSmallSlider).position.y, dsh::w(102.0f) - dsh::w(3.75f));
        EXPECT_EQ(s.moby(kSmallSlider).pvars.size(), dodiv_slider_pvar::kBlock);
    }
}

// A start from which one console step of `step` (up or down) lands exactly
// on `end`: searched among the floats next to end -/+ step.
Ps2Float dodiv_small_landing(Ps2Float end, Ps2Float step, bool up) {
    // Undoing the step rounds once and taking the step again rounds once more, so the guess may
    // miss the end by a last bit or so. That is why its neighbours are tried as well.
    const Ps2Float guess = up ? end - step : end + step;
    // Tries the guess first and then moves outward by up to 16 floats on each side, so the nearest
    // float that lands is returned. Adding to the bit pattern moves to the next float, which works
    // here because the values are positive and far from zero.
    for (int32_t k = 0; k <= 16; ++k) {
        for (const int32_t d : {k, -k}) {
            const Ps2Float z = Ps2Float::from_bits(static_cast<uint32_t>(static_cast<int32_t>(guess.bits) + d));
            if ((up ? z + step : z - step) == end) return z;
        }
    }
    // Nothing landed. The callers assert the landing themselves, so a failed search shows up there
    // and not as a puzzling state later.
    return guess;
}

// Checks the edge of the arrival test: a position equal to the end counts as arrived. If only
// passing the end counted, the panel would slide for one more tick.
TEST(DodivSlider, ArrivesOnTheTickItReachesItsEndExactly) {
    DodivSmallRoom s;
    // The first tick records the start at y 100, which the end below is computed from. The mark
    // has to come after it, and the second tick then begins the slide.
    dodiv_slider_update(s.ctx, kSmallSlider);
    s.mark(31);
    dodiv_slider_update(s.ctx, kSmallSlider);
    ASSERT_EQ(s.moby(kSmallSlider).state, dodiv_slider_state::kSliding);
    // 1/60 as a float. It must match the routine's step to the last bit, because the landing is
    // searched for this exact value.
    const Ps2Float step = dsh::w(0.016666668f);
    const Ps2Float end = dsh::w(100.0f) - dsh::w(3.75f);
    const Ps2Float y = dodiv_small_landing(end, step, false);
    ASSERT_EQ(y - step, end) << "the fixture lands on the end";
    s.moby(kSmallSlider).position.y = y;
    dodiv_slider_update(s.ctx, kSmallSlider);
    EXPECT_EQ(s.moby(kSmallSlider).state, dodiv_slider_state::kOpen);
    EXPECT_EQ(s.moby(kSmallSlider).position.y, end);
}

// The same edge for the piston at both of its ends: reaching 9.5 or 8 exactly must change the
// state on that very tick.
TEST(DodivPiston, ArrivesOnTheTickItReachesAnEndExactly) {
    struct Case {
        const char* name;
        uint8_t state;
        bool top;
        uint8_t next;
    };
    for (const Case c : {Case{"rising", dodiv_piston_state::kRising, true, dodiv_piston_state::kRestingHigh},
                         Case{"sinking", dodiv_piston_state::kSinking, false, dodiv_piston_state::kRestingLow}}) {
        SCOPED_TRACE(c.name);
        DodivSmallRoom s;
        // Lets the piston record its start height of 8 before its state and height are forced
        // below. Both ends are measured from that record.
        dodiv_piston_update(s.ctx, kSmallPiston);
        // Divided in Ps2Float and not written as a host float, since the landing depends on the
        // last bit of the step.
        const Ps2Float step = dsh::w(1.5f) / dsh::w(45.0f);
        const Ps2Float end = c.top ? dsh::w(9.5f) : dsh::w(8.0f);
        const Ps2Float z = dodiv_small_landing(end, step, c.top);
        ASSERT_EQ(c.top ? z + step : z - step, end) << "the fixture lands on the end";
        s.moby(kSmallPiston).state = c.state;
        s.moby(kSmallPiston).position.z = z;
        dodiv_piston_update(s.ctx, kSmallPiston);
        EXPECT_EQ(s.moby(kSmallPiston).state, c.next);
        EXPECT_EQ(s.moby(kSmallPiston).position.z, end);
    }
}

// Records how many ticks the piston spends in each state and compares the lengths. A full cycle is
// 45 + 120 + 45 + 120 = 330 scaled ticks, so 700 cover the placing tick, two cycles and part of a
// third rise.
TEST(DodivPiston, RisesAndSinksInFortyFiveScaledTicksAndRestsOneHundredTwentyAtEachEnd) {
    for (const float factor : {1.0f, 2.0f}) {
        SCOPED_TRACE(factor);
        DodivSmallRoom s;
        s.game().frame_time_factor = dsh::w(factor);
        // With factor 2 each phase takes twice as many ticks, 90 to travel and 240 to rest, so the
        // run is made twice as long to see the same phases.
        const int scale = static_cast<int>(factor);
        std::vector<std::pair<uint8_t, int>> runs;  // (state, ticks begun in it)
        uint64_t sounds = 0;
        for (int t = 0; t < 700 * scale; ++t) {
            // The state is read before the update, so each tick is counted for the state it began
            // in. The tick that ends a rest still belongs to that rest.
            const uint8_t before = s.moby(kSmallPiston).state;
            dodiv_piston_update(s.ctx, kSmallPiston);
            if (runs.empty() || runs.back().first != before) runs.push_back({before, 0});
            ++runs.back().second;
            const float z = s.moby(kSmallPiston).position.z.to_host();
            EXPECT_GE(z, 8.0f);
            EXPECT_LE(z, 9.5f);
            // At rest the piston must stand on its end exactly, not just near it, so the last step
            // of the rise has to be cut to the end.
            if (before == dodiv_piston_state::kRestingHigh) {
                EXPECT_EQ(s.moby(kSmallPiston).position.z, dsh::w(9.5f));
            }
        }
        for (const SoundRequest& r : s.game().sound_requests) {
            EXPECT_EQ(r.sound, 1033u);
            EXPECT_EQ(r.moby_row, kSmallPiston);
            ++sounds;
        }
        // placed, rise, rest high, sink, rest low, rise, ...
        ASSERT_GE(runs.size(), 6u);
        EXPECT_EQ(runs[0], (std::pair<uint8_t, int>{dodiv_piston_state::kPlaced, 1}));
        // Leaves out run 0, the single placing tick, and the last run, which the end of the loop
        // cuts short.
        for (size_t i = 1; i + 1 < runs.size(); ++i) {
            const auto [state, ticks] = runs[i];
            // The four moving and resting states are numbered 1 to 4 in the order they come. Run 1
            // gives 1 + 0 % 4 = 1, run 4 gives 4 and run 5 is back at 1.
            EXPECT_EQ(state, uint8_t(1 + (i - 1) % 4));
            // A rest counts time and so must be exact. A travel adds a rounded step each tick and
            // may need one tick more or less to reach its end.
            if (state == dodiv_piston_state::kRestingHigh || state == dodiv_piston_state::kRestingLow)
                EXPECT_EQ(ticks, 120 * scale);
            else
                EXPECT_NEAR(ticks, 45 * scale, 1);
        }
        // One sound as each rest ends.
        uint64_t rests_ended = 0;
        // Uses the same bounds as above. A rest in the last run has not ended yet, so it has made
        // no sound and must not be counted.
        for (size_t i = 1; i + 1 < runs.size(); ++i) {
            const uint8_t st = runs[i].first;
            rests_ended += st == dodiv_piston_state::kRestingHigh || st == dodiv_piston_state::kRestingLow;
        }
        EXPECT_EQ(sounds, rests_ended);
        // Each played from the piston with the parameter 0.
        uint64_t played = 0;
        for (const std::string& call : s.log().calls()) {
            // The log holds the calls to other services too, so everything but the sound calls is
            // skipped.
            if (!call.starts_with("sound.play_from(")) continue;
            EXPECT_TRUE(call.starts_with("sound.play_from(1033, 0, 3, ")) << call;
            ++played;
        }
        EXPECT_EQ(played, sounds);
        const MobyArray& t = s.ctx.table;
        EXPECT_EQ(pvar_read_vec4(t, kSmallPiston, dodiv_piston_pvar::kStart).z, dsh::w(8.0f));
        EXPECT_EQ(pvar_read_u16(t, kSmallPiston, dodiv_piston_pvar::kFixedU16b), 5);
        EXPECT_EQ(t[kSmallPiston].pvars.at(dodiv_piston_pvar::kFixedByte), 4);
    }
}

// The headless run: the barrier loses a blast from behind at tick 100 and
// breaks at 300; the panel is marked at 50; the piston runs throughout.
struct SmallScript {
    // Holds its own room, so each run that is built starts from the same state. The digests of two
    // runs can only agree if nothing is carried over between them.
    DodivSmallRoom s;
    void tick(uint64_t t) {
        ++s.ctx.frame;
        // The mark is set before the updates of this tick, so the slide begins on tick 50 and, at
        // 225 ticks, ends near tick 275.
        if (t == 50) s.mark(31);
        // By now the slide is under way and no longer needs the mark. Clearing it makes the value
        // the arrival writes visible in the digest.
        if (t == 60) s.game().pending_respawn_ids[31] = 0;
        // A negative distance puts the attacker at x 101, behind the barrier. The blast is lost,
        // which the digest sees as a change of target in entry 7.
        if (t == 100) s.blast(7, 172, -1.0f);
        // Uses another entry than the first blast, so entry 7 keeps the trace of being lost until
        // the end of the run.
        if (t == 300) s.blast(8, 153, 2.0f);
        // Once the barrier is removed its row is not updated again.
        if (!s.gone(kSmallBarrier)) dodiv_small_barrier_update(s.ctx, kSmallBarrier);
        dodiv_slider_update(s.ctx, kSmallSlider);
        dodiv_piston_update(s.ctx, kSmallPiston);
    }
};

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kSmallGoldens[] = {
    {"SmallRun", 600, 0x93115572d5f9973d,
     {0x7fc3bc0614b67600, 0xece1e9a0f8e26e19, 0x72ab5d04e3858d1e, 0x5a286829678adb6f, 0x4d108aecd40171db,
      0xed9db358dca21b5a, 0x075a00a48991682c, 0x019536af46827b7d, 0x928e666f2d284de9, 0xd2eaa14d335a99c0,
      0x458fefbb2a145715}},
};

// The three parts of a headless run: build makes a fresh script, tick advances it and digest picks
// the fields that are pinned. Adding, dropping or reordering a field in the digest changes every
// pinned value.
auto small_build = [] { return std::make_unique<SmallScript>(); };
auto small_tick = [](std::unique_ptr<SmallScript>& f, uint64_t t) { f->tick(t); };
auto small_digest = [](Digest& d, const std::unique_ptr<SmallScript>& f) {
    for (uint64_t r : {kSmallBarrier, kSmallSlider, kSmallPiston}) {
        const MobyRecord& m = f->s.ctx.table[r];
        // The light word and the draw distance are included because the barrier's update sets its
        // draw distance while it stands.
        d.add(m.pvars, m.state, m.position, m.render_word, m.spawn_mark);
    }
    const GameState& g = f->s.game();
    d.add(g.level_bytes, g.destroyed_ids.size(), g.sound_requests.size(), g.change_log.size());
    // The target is the field through which an entry is lost, so it is enough to follow what the
    // barrier does to the ring.
    for (const DamageRecord& r : g.damage_table.records) d.add(r.target);
    for (const auto& [id, v] : g.pending_respawn_ids) d.add(id, v);
};

TEST(DodivSmallHeadless, BarrierPanelAndPistonRunAsPinned) {
    const auto digests = test::run_headless(small_build, small_tick, small_digest, 600);
    // The second run is compared before the pinned rows are. If the two runs differ, the result is
    // not repeatable, and new pinned values would not help.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(small_build, small_tick, small_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kSmallGoldens, "SmallRun", digests));
    // Plays the script once more and looks at the end state. A changed digest says only that
    // something moved, while these checks name the unit that went wrong.
    SmallScript f;
    for (uint64_t t = 0; t < 600; ++t) f.tick(t);
    EXPECT_TRUE(f.s.gone(kSmallBarrier));
    EXPECT_EQ(f.s.moby(kSmallSlider).state, dodiv_slider_state::kOpen);
    EXPECT_EQ(f.s.game().damage_table.records[7].target, kSmallNoTarget);
}

// ---- The breakable prop ------------------------------------------------------

constexpr uint64_t kPropRow = 1, kPropOther = 2;
// The ring entry that every hit on the prop uses. The prop's damage slot has to hold the same
// number, as that is how the prop finds the hit.
constexpr uint8_t kPropEntry = 5;

// A prop of class 1047 (spawn id 44) at (20, 30, 4) on level 10, turned a
// quarter round: its row 0 is +y, row 1 -x and row 2 +z; a light word and
// colour of its own and the heading 1.25. Free slots for everything it
// throws.
struct DodivPropRoom {
    // Three mobys (the prop, the source of its hits and a spare that the headless run uses as its
    // second prop) and 160 free slots for the debris, the blast shells and the two resting props.
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 160);
    uint64_t frame = 1;
    DodivPropRoom() {
        level.game.current_level = 10;
        MobyRecord& m = level.table[kPropRow];
        m.class_id = 1047;
        m.state = 1;
        m.spawn_id = 44;
        m.position = {dsh::w(20.0f), dsh::w(30.0f), dsh::w(4.0f), dsh::w(1.0f)};
        // The heading 1.25 is deliberately not the angle of the matrix below, a quarter turn being
        // about 1.57. A result therefore shows whether it was taken from the rotation or from the
        // matrix.
        m.rotation = {dsh::w(0.0f), dsh::w(0.0f), dsh::w(1.25f), dsh::w(0.0f)};
        m.matrix = {};
        // Row i, word k of the matrix is at 4 * i + k: entry 1 is row 0's y, entry 4 is row 1's x
        // and entry 10 is row 2's z.
        m.matrix[1] = dsh::w(1.0f);
        m.matrix[4] = dsh::w(-1.0f);
        m.matrix[10] = dsh::w(1.0f);
        m.matrix[15] = dsh::w(1.0f);
        m.render_word = 0x12345678u;
        m.colour = {10, 20, 30, 40};
        level.game.damage_table.records.assign(kDamageRingSize, DamageRecord{.target = kSmallNoTarget});
    }
    // Writes the entry and points the prop's damage slot at it. The target can be made to differ
    // from the prop, which gives a slot whose entry belongs to someone else.
    void hit(int32_t flags, uint64_t kind, uint64_t target = kPropRow) {
        DamageRecord& r = level.game.damage_table.records.at(kPropEntry);
        r = {};
        r.target = target;
        r.source_kind = kind;
        r.source = kPropOther;
        r.hit_kind = flags;
        level.table[kPropRow].damage_slot = kPropEntry;
    }
    void tick() {
        // Builds a new context for every tick with the next frame number, so repeated calls count
        // as consecutive frames.
        ServicesContext ctx = level.context(frame++);
        dodiv_small_update(ctx, kPropRow);
    }
    bool gone() const { return moby_state::is_removed(level.table[kPropRow].state); }
    // Lists the live rows of a class in rising order, leaving out row 0 as well as removed and
    // free slots. A removed moby may keep its class, so the class alone would count things that
    // are gone.
    std::vector<uint64_t> of_class(uint16_t c) const {
        std::vector<uint64_t> rows;
        for (uint64_t r = 1; r < level.table.size(); ++r)
            if (level.table[r].class_id == c && !moby_state::is_removed(level.table[r].state) &&
                level.table[r].state != moby_state::kFree)
                rows.push_back(r);
        return rows;
    }
};

// A hit breaks the prop when its slot is inside the ring, the entry names the prop, bit 0x40000 is
// set and the source kind is not 2. Each failing case breaks one of these rules.
TEST(DodivProp, OnlyAKillingHitOfAKindOtherThanTwoBreaksIt) {
    struct Case {
        const char* name;
        int32_t flags;
        uint64_t kind;
        uint64_t target;
        uint8_t slot;  // the damage slot to give the prop
        bool breaks;
        uint8_t slot_after;
    };
    // Of the hits that name the prop, the one without the kill bit is used up and the slot goes
    // back to 255. The killing hit of kind 2 leaves the slot as it was. 0x3ffff has every bit
    // below the kill bit set, so no lower bit can stand in for it.
    const Case cases[] = {
        {"kill bit, kind 1", 0x40000, 1, kPropRow, kPropEntry, true, kPropEntry},
        {"kill bit among others, kind 0", 0x70001, 0, kPropRow, kPropEntry, true, kPropEntry},
        {"kill bit, kind 3", 0x40000, 3, kPropRow, kPropEntry, true, kPropEntry},
        {"kill bit, kind 2", 0x40000, 2, kPropRow, kPropEntry, false, kPropEntry},
        {"no kill bit", 0x3ffff, 1, kPropRow, kPropEntry, false, 255},
        {"the entry names another moby", 0x40000, 1, kPropOther, kPropEntry, false, kPropEntry},
        {"no damage slot", 0x40000, 1, kPropRow, 255, false, 255},
        {"a slot past the table", 0x40000, 1, kPropRow, 200, false, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DodivPropRoom r;
        r.hit(c.flags, c.kind, c.target);
        // Set after hit, which always points the slot at its own entry. This is how the cases
        // without a slot or with one past the ring come about.
        r.level.table[kPropRow].damage_slot = c.slot;
        // Bursting draws random numbers. An unchanged seed below therefore shows that a prop left
        // whole did not even begin to burst.
        const uint32_t seed = r.level.seed;
        r.tick();
        EXPECT_EQ(r.gone(), c.breaks);
        EXPECT_EQ(r.level.game.destroyed_ids.contains({10, 44}), c.breaks);
        EXPECT_EQ(r.of_class(kDodivPropDebrisClass).size(), c.breaks ? 30u : 0u);
        if (!c.breaks) {
            EXPECT_EQ(r.level.table[kPropRow].damage_slot, c.slot_after);
            EXPECT_EQ(r.level.seed, seed);
            EXPECT_TRUE(r.of_class(kDodivPropRestClassA).empty());
        }
    }
}

// Checks what a single killing hit leaves behind on the same tick: the record of the broken prop,
// its two replacements, the blasts and the sound.
TEST(DodivProp, BreaksIntoTwoRestingPropsThirtyPiecesTwoBlastsAndItsSound) {
    DodivPropRoom r;
    r.hit(0x40000, 1);
    r.tick();
    ASSERT_TRUE(r.gone());
    EXPECT_TRUE(r.level.game.active_ids.contains(44));
    // The removed row still holds its old fields, since removal changes the state and the row has
    // not been taken again. Its heading can be compared with the new props.
    const MobyRecord& was = r.level.table[kPropRow];
    const std::vector<uint64_t> a = r.of_class(kDodivPropRestClassA);
    const std::vector<uint64_t> b = r.of_class(kDodivPropRestClassB);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_LT(a[0], b[0]) << "1122 first";
    for (uint64_t row : {a[0], b[0]}) {
        const MobyRecord& n = r.level.table[row];
        // The height is the prop's 4 plus 55, while x and y are unchanged.
        EXPECT_EQ(n.position, (Ps2Vec{dsh::w(20.0f), dsh::w(30.0f), dsh::w(59.0f), dsh::w(1.0f)}));
        // The two tilt angles start at zero and only the heading is copied from the broken prop.
        EXPECT_EQ(n.rotation.x, dsh::w(0.0f));
        EXPECT_EQ(n.rotation.y, dsh::w(0.0f));
        EXPECT_EQ(n.rotation.z, was.rotation.z);
        EXPECT_EQ(n.render_word, 0x12345678u);
        EXPECT_EQ(n.colour, (std::array<uint8_t, 4>{10, 20, 30, 40}));
        EXPECT_EQ(n.spawn_mark, 255);
        EXPECT_EQ(n.activation_distance, 255);
        EXPECT_EQ(n.always_active, 1);
    }
    // The blast shells mark the two blasts: at the prop and at the point
    // 2.86 along row 0, 1.57 along row 1 and 1.831 along row 2.
    const std::vector<uint64_t> shells = r.of_class(kBlastShellClass);
    ASSERT_FALSE(shells.empty());
    int at_prop = 0, at_top = 0;
    for (uint64_t row : shells) {
        const Ps2Vec& p = r.level.table[row].position;
        // The first blast is at the prop's own position, which is copied and so compared exactly.
        // The second goes through the matrix and gets a small tolerance.
        at_prop += p.x == dsh::w(20.0f) && p.y == dsh::w(30.0f) && p.z == dsh::w(4.0f);
        // Row 0 is +y, row 1 is -x and row 2 is +z here, so the offsets give 20 - 1.57 = 18.43 in
        // x, 30 + 2.86 = 32.86 in y and 4 + 1.831 = 5.831 in z.
        at_top += std::fabs(p.x.to_host() - 18.43f) < 1e-4f && std::fabs(p.y.to_host() - 32.86f) < 1e-4f &&
                  std::fabs(p.z.to_host() - 5.831f) < 1e-4f;
    }
    EXPECT_GT(at_prop, 0);
    // Both blasts raise the same number of shells, and the next check shows that no shell stands
    // anywhere else.
    EXPECT_EQ(at_prop, at_top);
    EXPECT_EQ(at_prop + at_top, static_cast<int>(shells.size()));
    int sounds = 0;
    for (const SoundRequest& q : r.level.game.sound_requests) sounds += q.sound == 153 && q.moby_row == kPropRow;
    EXPECT_EQ(sounds, 1);
    int played = 0;
    for (const std::string& call : r.level.rig->log.calls()) played += call.starts_with("sound.play_from(153, 0, 1, ");
    EXPECT_EQ(played, 1) << "played from the prop with the parameter 0";
}

// Looks at the blasts alone, with the viewer near and very far away. Distance changes the number
// of shells and chunks, but in neither case may the blast hit anything or make its own sound.
TEST(DodivProp, EachBlastRaisesAShellOfFourAndAFlashOfTwoAndHitsNothing) {
    struct Case {
        const char* name;
        float hero_x;
        std::vector<float> sizes;  // the shells of each blast, largest first
        size_t chunks;             // the class-122 chunks of the two blasts
    };
    const Case cases[] = {
        {"hero near", 22.0f, {4.0f, 2.0f}, 2},
        {"hero 150000 away", 150000.0f, {4.0f, 4.0f, 4.0f, 2.0f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DodivPropRoom r;
        MobySpawnTemplate shell;
        shell.scale = dsh::w(1.0f);
        // Gives the shell class a template of scale 1, so the sizes read back below do not depend
        // on what the level would otherwise supply.
        r.level.classes->templates[kBlastShellClass] = shell;
        // The viewer's position is what decides near and far. The hero's record is not changed.
        r.level.view_position = {dsh::w(c.hero_x), dsh::w(30.0f), dsh::w(4.0f), dsh::w(1.0f)};
        // A moby beside the prop that takes hits.
        MobyRecord& near = r.level.table[kPropOther];
        near.state = 1;
        near.class_id = 101;
        // Stands one unit from the prop and can take hits, so a blast that did damage would have a
        // target well within reach.
        near.flags = 0x4000;
        near.position = {dsh::w(21.0f), dsh::w(30.0f), dsh::w(4.0f), dsh::w(1.0f)};
        r.hit(0x40000, 1);
        r.tick();
        ASSERT_TRUE(r.gone());
        std::vector<float> sizes;
        // The word at 24 of a shell's block holds its size. The sizes are sorted because the order
        // of the rows does not matter here.
        for (uint64_t row : r.of_class(kBlastShellClass)) sizes.push_back(pvar_read_word(r.level.table, row, 24).to_host());
        std::sort(sizes.begin(), sizes.end(), std::greater<>());
        std::vector<float> both;
        // The case lists the shells of one blast and there are two alike. For the near hero that
        // makes 4, 4, 2, 2 after sorting.
        for (int k = 0; k < 2; ++k) both.insert(both.end(), c.sizes.begin(), c.sizes.end());
        std::sort(both.begin(), both.end(), std::greater<>());
        EXPECT_EQ(sizes, both);
        EXPECT_EQ(r.of_class(kExplosionDebrisClass).size(), c.chunks) << "one aimed chunk a blast, near the hero only";
        EXPECT_EQ(r.level.table[kPropOther].damage_slot, 255) << "the blast hits nothing";
        EXPECT_TRUE(r.level.rig->neighbours.sphere_asked.empty()) << "nor looks for anything to hit";
        EXPECT_TRUE(r.level.game.moby_events.empty()) << "no blast sound of its own";
    }
}

// Checks the start values of all thirty pieces. They are random, so the test holds them to ranges
// and to the relation between place and velocity instead of exact numbers.
TEST(DodivProp, DebrisLeavesTheSidePlaneOutwardAtFiveToTenUnitsASecond) {
    DodivPropRoom r;
    // Turned about every axis: rows 0, 1 and 2 below (row 0's fourth word
    // 0.25, which the offsets carry too).
    const std::array<std::array<float, 4>, 3> rows{{{0.48f, 0.64f, 0.6f, 0.25f},
                                                    {-0.8f, 0.6f, 0.0f, 0.0f},
                                                    {-0.36f, -0.48f, 0.8f, 0.0f}}};
    MobyRecord& prop = r.level.table[kPropRow];
    for (uint64_t i = 0; i < 3; ++i)
        for (uint64_t k = 0; k < 4; ++k) prop.matrix[4 * i + k] = dsh::w(rows[i][k]);
    // The three rows are unit vectors at right angles, so the product with row i gives back the
    // offset along that row. This undoes the turn and lets the checks below work in the prop's own
    // axes.
    const auto along = [&](uint64_t i, float ox, float oy, float oz) {
        return rows[i][0] * ox + rows[i][1] * oy + rows[i][2] * oz;
    };
    r.hit(0x40000, 1);
    r.tick();
    const std::vector<uint64_t> debris = r.of_class(kDodivPropDebrisClass);
    ASSERT_EQ(debris.size(), 30u);
    // Both start outside the range of -3 to 3 in which u can lie, so the first piece replaces
    // them.
    float min_u = 9.0f, max_u = -9.0f;
    int flagged = 0;
    for (uint64_t row : debris) {
        SCOPED_TRACE(row);
        const MobyRecord& d = r.level.table[row];
        // The plane one unit behind the prop along its row 0: u along row 1,
        // v along row 2, each within 3.
        const float ox = d.position.x.to_host() - 20.0f, oy = d.position.y.to_host() - 30.0f;
        const float oz = d.position.z.to_host() - 4.0f;
        EXPECT_NEAR(along(0, ox, oy, oz), -1.0f, 1e-4f);
        EXPECT_LE(std::fabs(along(1, ox, oy, oz)), 3.0f + 1e-4f);
        EXPECT_LE(std::fabs(along(2, ox, oy, oz)), 3.0f + 1e-4f);
        // Row 0 has the fourth word 0.25 and the plane lies at -1 along it, so w becomes 1 - 0.25
        // = 0.75. It shows that all four words are carried through the offset.
        EXPECT_FLOAT_EQ(d.position.w.to_host(), 0.75f);
        min_u = std::min(min_u, along(1, ox, oy, oz));
        max_u = std::max(max_u, along(1, ox, oy, oz));
        const float vx = pvar_read_word(r.level.table, row, 0).to_host();
        const float vy = pvar_read_word(r.level.table, row, 4).to_host();
        const float vz = pvar_read_word(r.level.table, row, 8).to_host();
        // The velocity in the block is per tick, so it is multiplied by 60 to give units a second.
        const float speed = std::sqrt(vx * vx + vy * vy + vz * vz) * 60.0f;
        EXPECT_GE(speed, 5.0f - 1e-3f);
        EXPECT_LT(speed, 10.0f + 1e-3f);
        const float length = std::sqrt(ox * ox + oy * oy + oz * oz);
        // The velocity must point the same way as the offset from the prop to the piece. Dividing
        // both by their lengths leaves only the direction to compare.
        EXPECT_NEAR(vx * 60.0f / speed, ox / length, 1e-4f);
        EXPECT_NEAR(vy * 60.0f / speed, oy / length, 1e-4f);
        EXPECT_NEAR(vz * 60.0f / speed, oz / length, 1e-4f);
        const int32_t life = static_cast<int32_t>(pvar_read_u32(r.level.table, row, 16));
        EXPECT_GE(life, 60);
        EXPECT_LE(life, 120);
        const float scale = pvar_read_word(r.level.table, row, 20).to_host();
        EXPECT_GE(scale, 0.5f);
        EXPECT_LT(scale, 1.0f);
        // The stored pull is per tick squared: 9.8 / 3600 times a factor. Dividing by that leaves
        // the factor, which is drawn between 2 and 3.
        const float gravity = pvar_read_word(r.level.table, row, 36).to_host() / (9.8f * 0.0002777778f);
        EXPECT_GE(gravity, 2.0f - 1e-4f);
        EXPECT_LT(gravity, 3.0f + 1e-4f);
        // The word at 28 is an integer, so it is read as one before it is turned into a float for
        // the comparison.
        EXPECT_FLOAT_EQ(static_cast<float>(static_cast<int32_t>(pvar_read_u32(r.level.table, row, 28))), 180.0f);
        const uint32_t flag = pvar_read_u32(r.level.table, row, 32);
        EXPECT_LE(flag, 1u);
        flagged += static_cast<int>(flag);
    }
    // Being on the plane is not enough, as thirty pieces at its centre would pass the checks
    // above. These two want pieces on both sides.
    EXPECT_LT(min_u, -1.0f) << "spread over the plane";
    EXPECT_GT(max_u, 1.0f);
    // The flag is drawn for each piece, so both values must turn up among the thirty.
    EXPECT_GT(flagged, 0);
    EXPECT_LT(flagged, 30);
}

TEST(DodivProp, AMarkedPropIsReplacedAtOnceAndAFullTableLeavesOnlyTheRemoval) {
    DodivPropRoom r;
    // The prop is already on record as destroyed. Its update has to swap it for the resting props
    // without the burst, even though the killing hit set up next is waiting for it.
    r.level.game.destroyed_ids.insert({10, 44});
    r.hit(0x40000, 1);
    const uint32_t seed = r.level.seed;
    r.tick();
    EXPECT_TRUE(r.gone());
    EXPECT_EQ(r.of_class(kDodivPropRestClassA).size(), 1u);
    EXPECT_EQ(r.of_class(kDodivPropRestClassB).size(), 1u);
    EXPECT_TRUE(r.of_class(kDodivPropDebrisClass).empty()) << "no second burst";
    // No random number is drawn, which rules out debris more firmly than counting the pieces does.
    EXPECT_EQ(r.level.seed, seed);
    EXPECT_TRUE(r.level.game.sound_requests.empty());

    // One moby and no free slot. Neither resting prop can be made, and the prop must still go: a
    // failed spawn must not leave it standing or stop the update.
    test::MobyRunLevel full = test::MobyRunLevel::plain(1, 0);
    full.game.current_level = 10;
    full.table[1].class_id = 1047;
    full.table[1].state = 1;
    full.table[1].spawn_id = 44;
    full.game.destroyed_ids.insert({10, 44});
    ServicesContext ctx = full.context(1);
    EXPECT_FALSE(dodiv_small_spawn_prop(ctx, 1, kDodivPropRestClassA).taken);
    dodiv_small_update(ctx, 1);
    EXPECT_TRUE(moby_state::is_removed(full.table[1].state));
}

// The headless run of two props: the first takes a spared hit at tick 120,
// a hit without the kill bit at 121 and breaks at 300; the second's spawn id
// is marked at 450 and it gives way to its two resting props.
struct PropScript {
    static constexpr uint64_t kSecond = 3;
    DodivPropRoom r;
    PropScript() {
        MobyRecord& m = r.level.table[kSecond];
        // Copies the whole record of the first prop. The spawn id has to be changed afterwards, or
        // both props would share one entry in the destroyed and pending records.
        m = r.level.table[kPropRow];
        m.spawn_id = 45;
        m.position.x = dsh::w(40.0f);
    }
    void tick(uint64_t t) {
        // The spared hit at 120 keeps the damage slot and the weaker one at 121 clears it, so the
        // two ticks leave different states. Both reuse the same ring entry as the hit that breaks
        // the prop.
        if (t == 120) r.hit(0x40000, 2);
        if (t == 121) r.hit(0x10000, 1);
        if (t == 300) r.hit(0x40000, 1);
        // Marks the second prop through the pending map and not as destroyed, which is the other
        // way for it to be replaced without a burst.
        if (t == 450) r.level.game.pending_respawn_ids[45] = 1;
        ServicesContext ctx = r.level.context(r.frame++);
        // Both props share the tick's context and run in row order. A removed prop is skipped,
        // since its row may already belong to something else.
        for (uint64_t row : {kPropRow, kSecond})
            if (!moby_state::is_removed(r.level.table[row].state)) dodiv_small_update(ctx, row);
    }
};

const test::GoldenDigests kPropGoldens[] = {
    {"PropRun", 600, 0xb743aad74c42bd0d,
     {0xeee9216e46b12744, 0xeee9216e46b12744, 0x518b2b3908453934, 0x762064e7037337f3, 0x762064e7037337f3,
      0xebd3f361ab5c0afc, 0xebd3f361ab5c0afc, 0xebd3f361ab5c0afc, 0xf854ac5b921af16c, 0xf854ac5b921af16c,
      0xf854ac5b921af16c}},
};

TEST(DodivPropHeadless, TwoPropsRunAsPinned) {
    auto build = [] { return std::make_unique<PropScript>(); };
    auto tick = [](std::unique_ptr<PropScript>& f, uint64_t t) { f->tick(t); };
    auto digest = [](Digest& d, const std::unique_ptr<PropScript>& f) { test::digest_fields(d, f->r.level); };
    const auto digests = test::run_headless(build, tick, digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 600)));
    EXPECT_TRUE(test::matches_golden(kPropGoldens, "PropRun", digests));
    // Between the events the props stand still, so long stretches share one digest. More than
    // three different ones show that the events of the script did change the level.
    EXPECT_GT(test::distinct_digests(digests), 3u);
    PropScript f;
    for (uint64_t t = 0; t < 600; ++t) f.tick(t);
    EXPECT_TRUE(f.r.gone());
    EXPECT_TRUE(moby_state::is_removed(f.r.level.table[PropScript::kSecond].state));
    // One resting prop from each of the two. The debris below is still thirty because the second
    // prop goes without a burst, and because the script updates only the props, so no piece ages
    // and disappears.
    EXPECT_EQ(f.r.of_class(kDodivPropRestClassA).size(), 2u);
    EXPECT_EQ(f.r.of_class(kDodivPropDebrisClass).size(), 30u);
}

// ---- The floating platform ---------------------------------------------------

constexpr uint64_t kFloatRow = 1;
namespace dsf_pv = dodiv_float_pvar;
namespace dsf_st = dodiv_float_state;

// A floating platform of class 1117 at (50, 50, 6), the hero off it.
struct DodivFloatRoom {
    // The second moby is something else for the hero to stand on. The free slots are spare.
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 4);
    uint64_t frame = 1;
    DodivFloatRoom() {
        MobyRecord& m = level.table[kFloatRow];
        m.class_id = 1117;
        m.state = 0;
        m.pvars.clear();
        m.position = {dsh::w(50.0f), dsh::w(50.0f), dsh::w(6.0f), dsh::w(1.0f)};
    }
    // Writes the hero's ground record, which the platform reads. It holds until the next call, so
    // one call covers a whole ride.
    void stand(bool on) {
        level.hero.ground_hit_kind = on ? 1 : 0;
        level.hero.ground_hit_moby = on ? kFloatRow : 0;
    }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        dodiv_float_update(ctx, kFloatRow);
    }
    const MobyRecord& m() const { return level.table[kFloatRow]; }
    float word(uint64_t at) const { return pvar_read_word(level.table, kFloatRow, at).to_host(); }
    float z() const { return m().position.z.to_host(); }
    // Counts every creak asked for since the room was built, because the requests are not cleared
    // between ticks. To find a new one, compare the count before and after a tick.
    uint64_t creaks() const {
        uint64_t n = 0;
        for (const SoundRequest& q : level.game.sound_requests) n += q.sound == 1117 && q.moby_row == kFloatRow;
        return n;
    }
};

// Checks the first tick, which both sets up and floats, and then 400 ticks of bobbing with nobody
// on the platform.
TEST(DodivFloat, SetsUpWithFourDrawsAndBobsAboutItsPlacedHeight) {
    DodivFloatRoom r;
    const uint32_t seed = r.level.seed;
    r.tick();
    EXPECT_EQ(r.m().state, dsf_st::kFloating) << "set up and floating on the same tick";
    EXPECT_EQ(r.level.seed, rand_steps(seed, 4));
    EXPECT_EQ(r.word(dsf_pv::kRest), 6.0f);
    // The middle value is a full turn divided by 240 ticks. Even the smallest step accepted, about
    // 0.02385, completes a turn in some 264 ticks, so the 400 below see the whole bob.
    EXPECT_NEAR(r.word(dsf_pv::kBobStep), 0.026179941f, 0.0023272f);
    EXPECT_EQ(pvar_read_u16(r.level.table, kFloatRow, dsf_pv::kFixedU16b), 5);
    EXPECT_EQ(r.m().pvars.at(dsf_pv::kFixedByte), 4);
    EXPECT_EQ(r.m().pvars.size(), dsf_pv::kBlock);
    float low = 99.0f, high = -99.0f;
    int turned = 0;
    for (int t = 0; t < 400; ++t) {
        const Ps2Float z = r.m().position.z;
        r.tick();
        low = std::min(low, r.z());
        high = std::max(high, r.z());
        // The motion record: the tick's rise and a turn while it rocks.
        EXPECT_EQ(pvar_read_word(r.level.table, kFloatRow, dsf_pv::kMotion + 24), r.m().position.z - z);
        // The first two words are the turn. Some ticks may have none, for instance where the
        // rocking changes direction, so the test counts the turning ticks and wants over 300 of
        // 400.
        turned += pvar_read_u32(r.level.table, kFloatRow, dsf_pv::kMotion) != 0 ||
                  pvar_read_u32(r.level.table, kFloatRow, dsf_pv::kMotion + 4) != 0;
        EXPECT_LE(std::fabs(r.m().rotation.x.to_host()), 0.0472f);
        EXPECT_LE(std::fabs(r.m().rotation.y.to_host()), 0.0472f);
    }
    // A full bob cycle (240 ticks at most) within 0.1 of the placed height.
    EXPECT_NEAR(low, 5.9f, 1e-3f);
    EXPECT_NEAR(high, 6.1f, 1e-3f);
    EXPECT_GT(turned, 300);
    EXPECT_EQ(r.level.seed, rand_steps(seed, 4)) << "floating draws nothing";
    EXPECT_TRUE(r.level.game.sound_requests.empty());
}

// Chooses between two records of the hero. In state 28 or with the ledge kind the ledge record
// decides, otherwise the ground record does, and each counts only with kind 1 and this platform's
// row.
TEST(DodivFloat, OnlyTheHeroStandingOrHangingOnItSinksIt) {
    struct Case {
        const char* name;
        uint32_t state, kind;
        uint64_t ground_kind, ground_moby, ledge_kind, ledge_moby;
        uint16_t hold;
        bool sinks;
    };
    // The last case matters most: the ground record still names the platform while the hero hangs
    // from moby 2. It must not sink, so the ledge record replaces the ground record and is not
    // just added to it.
    const Case cases[] = {
        {"standing on it", 0, 0, 1, kFloatRow, 0, 0, 0, true},
        {"standing on it, in the air", 0, 0, 1, kFloatRow, 0, 0, 1, false},
        {"standing on another moby", 0, 0, 1, 2, 0, 0, 0, false},
        {"no ground moby", 0, 0, 0, kFloatRow, 0, 0, 0, false},
        {"hanging from it (state 28)", 28, 0, 0, 0, 1, kFloatRow, 0, true},
        {"hanging from it (ledge kind)", 0, hero_kind::kLedge, 1, 2, 1, kFloatRow, 0, true},
        {"hanging elsewhere, its ground record on it", 28, 0, 1, kFloatRow, 1, 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DodivFloatRoom r;
        // Sets the platform up with the hero off it, so the tick under test starts from floating.
        r.tick();
        HeroRecord& h = r.level.hero;
        h.state = c.state;
        h.state_kind = c.kind;
        h.ground_hit_kind = c.ground_kind;
        h.ground_hit_moby = c.ground_moby;
        h.ledge_hit_kind = c.ledge_kind;
        h.ledge_hit_moby = c.ledge_moby;
        h.ground_hold = c.hold;
        r.tick();
        EXPECT_EQ(r.m().state, c.sinks ? dsf_st::kSinking : dsf_st::kFloating);
        // A creak goes with the start of the sinking, on the same tick.
        EXPECT_EQ(r.creaks(), c.sinks ? 1u : 0u);
    }
}

// Compares the sinking platform with a simple model of its speed, tick by tick, and collects the
// ticks on which it creaks.
TEST(DodivFloat, SinksNoFasterThanASixtiethAndCreaksEveryFortyToSixtyTicks) {
    DodivFloatRoom r;
    r.tick();
    r.stand(true);
    float speed = 0.0f;  // the plain model: a pull of 1/1800 a tick, down to 1/30
    std::vector<uint64_t> creak_ticks;
    for (uint64_t t = 0; t < 400; ++t) {
        const float z = r.z();
        const uint64_t before = r.creaks();
        r.tick();
        // Speeds are negative on the way down, so the larger value is the slower one and max holds
        // the limit. At 1/1800 a tick the limit of 1/30 is reached after 60 ticks.
        speed = std::max(speed - 0.0005555556f, -0.033333335f);
        ASSERT_EQ(r.m().state, dsf_st::kSinking);
        EXPECT_NEAR(r.word(dsf_pv::kSpeed), speed, 1e-6f) << t;
        EXPECT_GE(r.word(dsf_pv::kSpeed), -0.033333335f);
        EXPECT_NEAR(r.z() - z, speed, 1e-5f) << t;
        // The motion record holds the tick's move.
        EXPECT_EQ(pvar_read_word(r.level.table, kFloatRow, dsf_pv::kMotion + 24), r.m().position.z - dsh::w(z));
        // The count rises on the tick of the creak itself, so the tick numbers can be subtracted
        // to get the gaps.
        if (r.creaks() != before) creak_ticks.push_back(t);
    }
    EXPECT_EQ(r.word(dsf_pv::kSpeed), -0.033333335f) << "held at the fastest";
    uint64_t played = 0;
    for (const std::string& call : r.level.rig->log.calls()) {
        if (!call.starts_with("sound.play_from(")) continue;
        EXPECT_TRUE(call.starts_with("sound.play_from(1117, 0, 1, ")) << call;
        ++played;
    }
    // Each request was also played, once.
    EXPECT_EQ(played, creak_ticks.size());
    // The first creak is at tick 0 and the longest gap is 60, so the remaining 399 ticks hold at
    // least six more.
    ASSERT_GE(creak_ticks.size(), 7u);
    EXPECT_EQ(creak_ticks[0], 0u) << "a creak at once";
    for (size_t k = 1; k < creak_ticks.size(); ++k) {
        EXPECT_GE(creak_ticks[k] - creak_ticks[k - 1], 40u);
        EXPECT_LE(creak_ticks[k] - creak_ticks[k - 1], 60u);
    }
}

// The ride lengths cover a bare touch, a sink still gaining speed, one past the 60 ticks it takes
// to reach top speed, and a long one.
TEST(DodivFloat, RisesBackAndBrakesToItsRestHeightWithoutOvershooting) {
    for (const int ridden : {1, 20, 90, 400}) {
        SCOPED_TRACE(ridden);
        DodivFloatRoom r;
        r.tick();
        const float rest = r.word(dsf_pv::kRest);
        r.stand(true);
        for (int t = 0; t < ridden; ++t) r.tick();
        // The height at which the hero steps off. The platform may still be moving down at that
        // moment and go somewhat lower before it turns.
        const float deepest = r.z();
        r.stand(false);
        r.tick();
        ASSERT_EQ(r.m().state, dsf_st::kReturning);
        int ticks = 0;
        float fastest = 0.0f, last = 0.0f;
        // The limit of 2000 ticks ends the loop for a platform that never settles. The state check
        // after it then fails.
        while (r.m().state == dsf_st::kReturning && ticks < 2000) {
            const float z = r.z();
            r.tick();
            ++ticks;
            last = r.word(dsf_pv::kSpeed);
            fastest = std::max(fastest, last);
            EXPECT_LE(last, 0.033333335f);
            EXPECT_LE(r.z(), rest) << ticks;
            // While the speed is still negative the platform may go lower. From the moment it is
            // not, the height must not drop again.
            if (last >= 0.0f) {
                EXPECT_GE(r.z(), z) << "never back down once rising";
            }
        }
        ASSERT_EQ(r.m().state, dsf_st::kFloating) << "arrives";
        EXPECT_EQ(r.m().position.z, pvar_read_word(r.level.table, kFloatRow, dsf_pv::kRest));
        const float gap = rest - deepest;
        if (gap <= 0.0f) {
            // Still above the rest height (its bob held it there): back to it at once.
            EXPECT_EQ(ticks, 1);
            continue;
        }
        EXPECT_GT(fastest, 0.0f);
        // Braked: it arrives far slower than its top speed.
        EXPECT_LT(last, std::max(fastest * 0.5f, 0.001f));
        // Pulling up at 1/3600 and braking at 1/1800 a tick: no more than
        // three times the ticks of a pull all the way.
        EXPECT_LE(ticks, 3.0f * std::sqrt(2.0f * gap / 0.0002777778f) + 130.0f);
    }
}

// Puts the platform exactly at its rest height and varies only the speed. Arriving depends on
// both: at zero or upward speed it floats again, while a platform moving down goes on returning.
TEST(DodivFloat, ReturningAtItsRestHeightItArrivesKeepingAnUpwardSpeed) {
    struct Case {
        float speed;
        uint8_t state;
        float speed_after;
    };
    const Case cases[] = {
        {0.0f, dsf_st::kFloating, 0.0f},
        {0.01f, dsf_st::kFloating, 0.01f},
        {-0.01f, dsf_st::kReturning, -0.01f + 0.0002777778f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        DodivFloatRoom r;
        r.tick();
        MobyRecord& m = r.level.table[kFloatRow];
        m.state = dsf_st::kReturning;
        m.position.z = pvar_read_word(r.level.table, kFloatRow, dsf_pv::kRest);
        // Written after the set-up tick, which would otherwise be free to overwrite the forced
        // state, height and speed.
        pvar_write_f32(r.level.table, kFloatRow, dsf_pv::kSpeed, dsh::w(c.speed));
        r.tick();
        EXPECT_EQ(r.m().state, c.state);
        EXPECT_FLOAT_EQ(r.word(dsf_pv::kSpeed), c.speed_after);
        // The height is checked only after an arrival. In the third case the platform still has
        // downward speed and leaves the rest height.
        if (c.state == dsf_st::kFloating) {
            EXPECT_EQ(r.z(), 6.0f);
        }
    }
}

// The speed is carried over from one state to the next. Stepping on again subtracts one pull from
// the returning speed and does not begin again from zero.
TEST(DodivFloat, SteppingBackOnWhileItRisesSinksItAgain) {
    DodivFloatRoom r;
    r.tick();
    r.stand(true);
    for (int t = 0; t < 100; ++t) r.tick();
    r.stand(false);
    for (int t = 0; t < 80; ++t) r.tick();
    ASSERT_EQ(r.m().state, dsf_st::kReturning);
    const float speed = r.word(dsf_pv::kSpeed);
    r.stand(true);
    r.tick();
    EXPECT_EQ(r.m().state, dsf_st::kSinking);
    EXPECT_NEAR(r.word(dsf_pv::kSpeed), speed - 0.0005555556f, 1e-6f) << "the sink starts from the rising speed";
}

// The headless run of a floating platform: the hero stands on it from tick
// 60 to 120 and from 500 to 530.
struct FloatScript {
    DodivFloatRoom r;
    void tick(uint64_t t) {
        // Says on every tick whether the hero is on the platform, so the script holds no other
        // state than the room.
        r.stand((t >= 60 && t < 120) || (t >= 500 && t < 530));
        r.tick();
    }
};

const test::GoldenDigests kFloatGoldens[] = {
    {"FloatRun", 600, 0x2a1accb2acf2d9f8,
     {0x883e0f22212d4749, 0x65af21268bfcedbd, 0x30163db94724994d, 0xbc01ac3a49e6f8dd, 0x7673716270c799a4,
      0xfd49c29476145bde, 0x117a49970b8a56f8, 0x7863c0e3bfedb619, 0x8f6bc83b568759e8, 0x6c490f391d35af52,
      0xa23ac241056a8f85}},
};

TEST(DodivFloatHeadless, SinksUnderTheHeroTwiceAsPinned) {
    auto build = [] { return std::make_unique<FloatScript>(); };
    auto tick = [](std::unique_ptr<FloatScript>& f, uint64_t t) { f->tick(t); };
    auto digest = [](Digest& d, const std::unique_ptr<FloatScript>& f) { test::digest_fields(d, f->r.level); };
    const auto digests = test::run_headless(build, tick, digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 600)));
    EXPECT_TRUE(test::matches_golden(kFloatGoldens, "FloatRun", digests));
    // No two of the 600 ticks share a digest, because the platform is in motion all the time. The
    // props' run, with its long pauses, has no such check.
    EXPECT_EQ(test::distinct_digests(digests), 600u);
    FloatScript f;
    std::vector<uint8_t> states;
    for (uint64_t t = 0; t < 600; ++t) {
        f.tick(t);
        states.push_back(f.r.m().state);
    }
    std::vector<uint8_t> runs;  // the states in turn
    // Reduces the 600 states to the order in which they came, leaving out how long each one
    // lasted.
    for (uint8_t st : states)
        if (runs.empty() || runs.back() != st) runs.push_back(st);
    // 1 is floating, 2 sinking and 3 returning. The first ride ends in time for the platform to
    // float again before tick 500, and the run stops while it is still coming back from the
    // second.
    EXPECT_EQ(runs, (std::vector<uint8_t>{1, 2, 3, 1, 2, 3}));
    EXPECT_GE(f.r.creaks(), 3u) << "two on the first ride, one on the second";
}

// ---- The scene effect -------------------------------------------------------

constexpr uint64_t kSceneFxRow = 1;

// The effect object of class 1555 in slot 1; scenes of actors standing
// apart along x.
struct DodivSceneRoom {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 4);
    uint64_t frame = 1;
    DodivSceneRoom() {
        level.table[kSceneFxRow].class_id = 1555;
        level.table[kSceneFxRow].state = 0;
    }
    // The actors stand four units apart along x, at 10, 14, 18 and 22, so the x of a particle
    // tells which actor it came from.
    static std::vector<SceneActor> actors(uint64_t n) {
        std::vector<SceneActor> list;
        for (uint64_t k = 0; k < n; ++k)
            list.push_back(test::scene_test_actor(static_cast<uint16_t>(700 + k), std::nullopt,
                                                  {10.0f + 4.0f * static_cast<float>(k), 6.0f, 3.0f}));
        return list;
    }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        dodiv_scene_fx_update(ctx, kSceneFxRow);
    }
};

// Compares the effect object with a direct call of creature_motion_fx on a second, identical
// level. The two must then agree in seed, particles and particle counts.
TEST(DodivSceneFx, StepsThreeToSevenGiveTheirActorItsMotionGlow) {
    struct Case {
        const char* name;
        int64_t step;
        uint64_t actors;
        int64_t actor;  // -1: nothing
    };
    // Steps 3, 5, 6 and 7 choose actors 1, 2, 2 and 3 by index. With three actors the highest
    // index is 2, so step 7 finds nobody and must do nothing. The last case sets a bit above the
    // low 32 and still acts as step 5, so only the low word counts.
    const Case cases[] = {
        {"step 3", 3, 4, 1},        {"step 5", 5, 4, 2},        {"step 6", 6, 4, 2},
        {"step 7", 7, 4, 3},        {"step 7, three actors", 7, 3, -1},
        {"step 3, one actor", 3, 1, -1},  {"step 4", 4, 4, -1},   {"step 0", 0, 4, -1},
        {"step 8", 8, 4, -1},       {"step 5 in the word", (int64_t{1} << 32) | 5, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DodivSceneRoom r;
        r.level.play_scene(c.step, 10, DodivSceneRoom::actors(c.actors));
        r.tick();
        EXPECT_EQ(r.level.table[kSceneFxRow].state, 1);
        EXPECT_EQ(r.level.table[kSceneFxRow].activation_distance, 255);
        DodivSceneRoom oracle;
        oracle.level.play_scene(c.step, 10, DodivSceneRoom::actors(c.actors));
        // The first tick sets the state to 1 and the activation distance to 255 but draws nothing.
        // The oracle is therefore not called for it.
        EXPECT_EQ(r.level.seed, oracle.level.seed) << "the first tick only starts it";
        for (int t = 0; t < 2; ++t) {
            r.tick();
            if (c.actor >= 0) {
                // The tick just made has already moved the frame on, so one is taken off to give
                // the oracle the frame number that the object ran with.
                ServicesContext ctx = oracle.level.context(r.frame - 1);
                creature_motion_fx(ctx, oracle.level.game.pending_scene->actors[static_cast<size_t>(c.actor)]);
            }
            EXPECT_EQ(r.level.seed, oracle.level.seed) << t;
            EXPECT_TRUE(*r.level.particles == *oracle.level.particles) << t;
            EXPECT_EQ(r.level.game.particle_types.counts, oracle.level.game.particle_types.counts) << t;
        }
        if (c.actor >= 0) {
            // 1234 is the seed a level starts with. Without this check the comparison would also
            // pass if both sides drew nothing.
            EXPECT_NE(r.level.seed, 1234u) << "the glow draws";
            // The actors stand at x = 10 + 4k: the glow at the chosen one.
            const auto& glow = r.level.rig->particles.type23;
            ASSERT_FALSE(glow.empty());
            for (const auto& q : glow) EXPECT_EQ(q.p.x, dsh::w(10.0f + 4.0f * static_cast<float>(c.actor)));
        } else {
            EXPECT_TRUE(r.level.rig->particles.type23.empty());
        }
        EXPECT_EQ(r.level.game.pending_scene->actors.size(), c.actors) << "the scene's list is left alone";
    }
}

// The effect needs flow mode 2, a pending scene and its own state 1. Each case takes away one of
// the three from a scene whose step 3 would otherwise glow.
TEST(DodivSceneFx, NothingOutsideAPlayingScene) {
    struct Case {
        const char* name;
        uint32_t flow_mode;
        bool scene;
        uint8_t state;
    };
    const Case cases[] = {
        {"flow mode 0", 0, true, 1}, {"flow mode 3", 3, true, 1}, {"no scene", 2, false, 1}, {"state 2", 2, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DodivSceneRoom r;
        // The object starts in the case's state, not in 0, so none of the three ticks goes to the
        // starting tick.
        r.level.table[kSceneFxRow].state = c.state;
        r.level.play_scene(3, 10, DodivSceneRoom::actors(4));
        // Set after play_scene, so that the case's flow mode is the one in force whatever the call
        // left there.
        r.level.game.flow_mode = c.flow_mode;
        if (!c.scene) r.level.game.pending_scene.reset();
        // A full copy, because the check is that no byte of the particle system changes and not
        // just that no particle is added.
        const ParticleSystem before = *r.level.particles;
        for (int t = 0; t < 3; ++t) r.tick();
        EXPECT_EQ(r.level.seed, 1234u);
        EXPECT_TRUE(*r.level.particles == before);
        EXPECT_EQ(r.level.table[kSceneFxRow].state, c.state);
    }
}

// The headless run of the effect: a scene of four actors stepping through
// 2..8 every 60 ticks from tick 100, then none from 540.
struct SceneScript {
    DodivSceneRoom r;
    void tick(uint64_t t) {
        if (t == 100) r.level.play_scene(2, 0, DodivSceneRoom::actors(4));
        // 100 % 60 is also 40, so the first condition keeps the scene from moving on in the tick
        // that starts it. The step becomes 3 at tick 160, 5 at 280, 6 at 340 and 7 at 400.
        if (t > 100 && t % 60 == 40 && r.level.game.pending_scene) {
            PendingScene& s = *r.level.game.pending_scene;
            s.scene += 1;
        }
        if (r.level.game.pending_scene) r.level.game.pending_scene->frame += 1;
        // Done before the update, so tick 540 itself already runs without a scene.
        if (t == 540) r.level.game.pending_scene.reset();
        r.tick();
    }
};

const test::GoldenDigests kDodivSceneFxGoldens[] = {
    {"SceneFxRun", 600, 0xf55bb0641c265b29,
     {0x464c49e56f4a92bb, 0x464c49e56f4a92bb, 0xc659a6af9ff2497e, 0xcbcad8c75ef2c753, 0x40582dd28267d613,
      0xfb47d721117d4657, 0x2163dc211f5c53d5, 0x665a3d1ecee50bda, 0x44a9ace96746fe4e, 0x2e6747aeaa0dc6d9,
      0x2e6747aeaa0dc6d9}},
};

TEST(DodivSceneFxHeadless, AScenesStepsRunAsPinned) {
    auto build = [] { return std::make_unique<SceneScript>(); };
    auto tick = [](std::unique_ptr<SceneScript>& f, uint64_t t) { f->tick(t); };
    // Adds the particle system to the usual level fields, down to the bytes of each particle,
    // since the glow this object makes is found there.
    auto digest = [](Digest& d, const std::unique_ptr<SceneScript>& f) {
        test::digest_fields(d, f->r.level);
        const ParticleSystem& ps = *f->r.level.particles;
        d.add(ps.live_count, ps.in_use);
        for (const Particle& q : ps.particles) d.add(q.bytes);
    };
    const auto digests = test::run_headless(build, tick, digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 600)));
    EXPECT_TRUE(test::matches_golden(kDodivSceneFxGoldens, "SceneFxRun", digests));
    // The glow runs during steps 3, 5, 6 and 7 at 60 ticks each, 240 in all, and the particles
    // change while it does. The quiet ticks before the scene repeat one digest.
    EXPECT_GT(test::distinct_digests(digests), 200u);
}

// Everything above calls the routines directly. This test ties each one to its registry row, so a
// row that is missing or names another routine fails here.
TEST(DodivSmallUnits, TheRegistryRowsRunThem) {
    // The name holds the unit and the class number as the registry spells them, and the lookup
    // goes by that text.
    struct Row {
        const char* name;
        UnitRoutine routine;
    };
    const Row rows[] = {
        {"U356 1047", &dodiv_small_update},
        {"U359 1100", &dodiv_small_barrier_update},
        {"U348 353", &dodiv_slider_update},
        {"U343 1033", &dodiv_piston_update},
        {"U344 1117", &dodiv_float_update},
        {"U373 1555", &dodiv_scene_fx_update},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(test::only_row_routine(row.name), row.routine);
    }
}

}  // namespace
}  // namespace qz::game
