// The boss ship's damage, phases and lines: the hits of the twelve entries
// (one applied a tick, in scan order), the amounts by entry and attacker,
// the hits that never hurt, the thresholds and their pieces, the killing
// hit, the line requests with their refusals and used-line bits, the gloat
// rotation, the dialogue upkeep and the dying lines.
#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/vizod_ship_fight_fake.hpp"
#include "qz-game/tests/support/zidedi_arena.hpp"

namespace qz::game {
namespace {

namespace vzp = vizod_ship_pvar;
namespace vzs = vizod_ship_state;
using formats::Ps2Float;
using test::call;
using ::testing::ElementsAre;

// Puts hits on a hand-built boss, asks it for lines, and compares health, phase, dialogue state
// and random steps with worked values. BossHitsRig ties damage records to moby rows,
// vizod_ship_take_damage consumes them, and a recording fight logs the pieces it is told to
// detach. Table cases get a fresh rig, so nothing leaks between them; state is carried on only
// where a test needs it, as in the repeated line requests and the gloat globals. Several tests
// count the steps from the old seed to the new one, so a draw added to or dropped from the game
// code can fail them even when the visible result is unchanged.
constexpr uint64_t kHitsBoss = 2;
constexpr uint64_t kHitsWeak = 3;
constexpr uint64_t kHitsPiece0 = 5;  // pieces 0 .. 9 in rows 5 .. 14
constexpr uint64_t kHitsAttacker = 4;

Ps2Vec hits_point(float x, float y, float z, float w = 0.0f) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(w)};
}

// The boss in its cruise state, phase 1, health 150 of 150, with its weak
// point in row 3 and its ten pieces in rows 5 to 14 linked; the attacker a
// moby in row 4.
struct BossHitsRig : test::ZidediArena {
    test::RecordingVizodShipFight fight;
    uint8_t next_entry = 0;
    BossHitsRig() {
        MobyRecord& m = moby(kHitsBoss);
        m.class_id = kVizodShipClass;
        m.state = vzs::kCruise;
        m.scene_state = 1;
        // The zeroed block has to exist before the pvar writes below, which land in it.
        m.pvars.assign(vzp::kBlock, 0);
        pvar_write_u16(ctx.table, kHitsBoss, vzp::kMaxHealth, 150);
        set_f(vzp::kHealth, 150.0f);
        // Links are stored as row + 1, so that 0 in the zeroed block means no link. The weak point
        // in row 3 is written as 4 and the piece in row 5 as 6.
        set_i32(vzp::kWeakPoint, int32_t{kHitsWeak} + 1);
        for (uint64_t i = 0; i < 10; ++i) {
            spawn_row(kHitsPiece0 + i, 395);
            set_i32(vzp::kPieces + 4 * i, int32_t(kHitsPiece0 + i + 1));
        }
        spawn_row(kHitsWeak, 401);
        set_i32(vzp::kSelf, int32_t{kHitsBoss} + 1);
        set_i32(vzp::kShipRow, int32_t{test::kShipRow});
        set_i32(vzp::kSceneId, 40);
        set_i32(vzp::kDeathJoint, 2);  // the arena cuboid
        // Five path slots, with -1 for an empty one. Only the last, at byte 16 (slot 4), names a
        // path, index 0, which is where the killing hit must send the boss.
        for (int32_t s = 0; s < 5; ++s) set_i32(vzp::kPathSlots + 4 * uint64_t(s), -1);
        // The path runs 100 along y while it drops 100 in z. Its direction therefore gives a
        // heading of a quarter turn and a pitch of 45 degrees, the two angles checked after the
        // kill.
        game().path_table = {{hits_point(500, 500, 400), hits_point(500, 600, 300)}};
        set_i32(vzp::kPathSlots + 16, 0);
        moby(kHitsAttacker).class_id = 1009;
        moby(kHitsAttacker).state = 1;
    }
    void spawn_row(uint64_t row, uint16_t class_id) {
        // A row past the end of the table is skipped; the table never grows here.
        if (row >= ctx.table.size()) return;
        moby(row).class_id = class_id;
        moby(row).state = 1;
    }
    // A hit on `row` of `amount` by a moby whose class the record names.
    void hit(uint64_t row, float amount, uint16_t source_class, uint32_t mask = 0x200000) {
        // A hit has two halves that must agree: the record names its target row, and the target's
        // damage_slot names the record. Tests break one half on purpose to see the hit ignored.
        DamageRecord r;
        r.source_kind = 1;
        r.source = kHitsAttacker;
        r.target = row;
        r.hit_kind = std::bit_cast<int32_t>(mask);
        r.strength = Ps2Float::from_host(amount);
        r.hit_value = std::bit_cast<int16_t>(source_class);
        // The next free record is used for each hit, so the index tells the order in which hits
        // were made, not the order in which they are applied. The first hit of a rig is always
        // record 0.
        game().damage_table.records.at(next_entry) = r;
        moby(row).damage_slot = next_entry++;
    }
    void damage() { vizod_ship_take_damage(ctx, kHitsBoss, fight); }
    MobyRecord& boss() { return moby(kHitsBoss); }
    void set_i32(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kHitsBoss, at, std::bit_cast<uint32_t>(v)); }
    int32_t i32(uint64_t at) const { return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, kHitsBoss, at)); }
    void set_f(uint64_t at, float v) { pvar_write_f32(ctx.table, kHitsBoss, at, Ps2Float::from_host(v)); }
    float health() const { return pvar_read_word(ctx.table, kHitsBoss, vzp::kHealth).to_host(); }
    float fv_speed() const { return pvar_read_word(ctx.table, kHitsBoss, vzp::kSpeed).to_host(); }
    uint8_t& byte(uint64_t at) { return boss().pvars.at(at); }
    int16_t i16(uint64_t at) const { return std::bit_cast<int16_t>(pvar_read_u16(ctx.table, kHitsBoss, at)); }
    void set_i16(uint64_t at, int16_t v) { pvar_write_u16(ctx.table, kHitsBoss, at, std::bit_cast<uint16_t>(v)); }
};

// The laser rows deal fixed amounts whatever the record's strength: 5.0 on the weak point takes
// 0.3. Phase 7 multiplies by 1.5 after that choice, so the laser takes 0.3 x 1.5 = 0.45 and a
// plain 4.0 takes 6.0. The negative amount moves health from 150 to 152, so healing is not held to
// the maximum.
TEST(VizodShipDamage, TheAmountByWhereItStruckAndWhatStruckIt) {
    struct Case {
        const char* what;
        uint64_t row;
        float amount;
        uint16_t source;
        uint8_t phase;
        float taken;
    };
    const Case cases[] = {
        {"a laser on the weak point: 0.3", kHitsWeak, 5.0f, 1009, 1, 0.3f},
        {"a laser on a piece: 0.1", kHitsPiece0 + 4, 5.0f, 1009, 1, 0.1f},
        {"a laser on the boss: 0.1", kHitsBoss, 5.0f, 1009, 1, 0.1f},
        {"class 295 on a piece: half", kHitsPiece0, 5.0f, 295, 1, 2.5f},
        {"class 295 on the weak point: all", kHitsWeak, 5.0f, 295, 1, 5.0f},
        {"another class: all", kHitsPiece0 + 9, 4.0f, 700, 1, 4.0f},
        {"phase 7: half as much again", kHitsPiece0, 4.0f, 700, 7, 6.0f},
        {"phase 7, a laser on the weak point", kHitsWeak, 4.0f, 1009, 7, 0.45f},
        {"a negative amount heals, whatever struck", kHitsWeak, -2.0f, 1009, 1, -2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BossHitsRig r;
        r.boss().scene_state = c.phase;
        r.set_f(vzp::kHealth, c.phase == 7 ? 40.0f : 150.0f);  // above every threshold of the phase
        const float before = r.health();
        r.hit(c.row, c.amount, c.source);
        r.damage();
        // Near 150 neighbouring floats are about 1.5e-5 apart, so a loss of 0.1 or 0.3 cannot be
        // read back exactly from the difference; the tolerance is just above one such step.
        EXPECT_NEAR(before - r.health(), c.taken, 2e-5f);
        // 255 marks a moby with no waiting hit, which is how a consumed record is recognised.
        EXPECT_EQ(r.moby(c.row).damage_slot, 255);
        EXPECT_EQ(r.byte(vzp::kHitFlash + 7), 250);
        EXPECT_EQ(r.boss().scene_state, c.phase);
    }
}

TEST(VizodShipDamage, OneHitATickInScanOrder) {
    BossHitsRig r;
    // The piece's hit is made first and holds record 0, the weak point's holds record 1. Only the
    // scan over the boss's entries can bring the second one forward, so health drops by 1 and not
    // by 2.
    r.hit(kHitsPiece0 + 3, 2.0f, 700);
    r.hit(kHitsWeak, 1.0f, 700);
    r.damage();
    EXPECT_FLOAT_EQ(r.health(), 149.0f);  // the weak point comes first
    EXPECT_EQ(r.moby(kHitsWeak).damage_slot, 255);
    EXPECT_EQ(r.moby(kHitsPiece0 + 3).damage_slot, 0);  // kept for the next tick
}

// A refused hit is still consumed: the slot goes back to 255 although health stays at 150.
// Otherwise the same record would be met again on later ticks and hold up the entries after it.
// The last row is the counter-example, with a mask that is accepted and takes 5.
TEST(VizodShipDamage, HitsThatNeverHurt) {
    struct Case {
        const char* what;
        uint16_t source;
        uint32_t mask;
    };
    const Case cases[] = {
        {"its own missile", 82, 0x200000},
        {"its own mine", 83, 0x200000},
        {"class 212", 212, 0x200000},
        {"a mask outside the boss's", 700, 0x100001},
        {"a mask with bit 16 hurts", 700, 0x10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BossHitsRig r;
        r.hit(kHitsPiece0 + 2, 5.0f, c.source, c.mask);
        r.damage();
        const bool hurt = c.mask == 0x10000;
        EXPECT_EQ(r.health(), hurt ? 145.0f : 150.0f);
        EXPECT_EQ(r.moby(kHitsPiece0 + 2).damage_slot, 255);
    }
    // Only the twelve entries are scanned: a link in another word is not one.
    {
        BossHitsRig other;
        // Piece 0 loses its link and the same row number goes into the word at offset 0. The
        // untouched slot 0 shows that the row was never looked at, unlike a refused hit, which
        // would leave 255.
        other.set_i32(vzp::kPieces, 0);
        other.set_i32(0, int32_t{kHitsPiece0} + 1);
        other.hit(kHitsPiece0, 5.0f, 700);
        other.damage();
        EXPECT_EQ(other.moby(kHitsPiece0).damage_slot, 0);
    }
    // A record naming another target is not this entry's.
    BossHitsRig r;
    r.hit(kHitsPiece0, 5.0f, 700);
    // The row still points at record 0, but the record now names the next row. Neither health nor
    // the slot changes, so a mismatch is passed over and not consumed.
    r.game().damage_table.records[0].target = kHitsPiece0 + 1;
    r.damage();
    EXPECT_EQ(r.health(), 150.0f);
    EXPECT_EQ(r.moby(kHitsPiece0).damage_slot, 0);
}

// A sixth of 150 is 25, so phase 1 ends below 125, phase 2 below 100 and phase 3 below 75. Most
// rows start 1 above the limit and take 2, as in 126 - 2 = 124. The hit of 60 leaves 66, which is
// under later limits too, yet the phase moves from 1 to 2 only: one hit gives at most one step.
TEST(VizodShipDamage, EachThresholdBreaksItsPieceAndRaisesThePhaseOnce) {
    struct Case {
        const char* what;
        uint8_t phase;
        float health, amount;
        uint64_t row;
        uint8_t phase_after;
        std::vector<std::string> calls;  // the fight's
    };
    const auto detach = [](uint64_t s) { return call("detach_piece", kHitsBoss, s); };
    const Case cases[] = {
        {"phase 1 below 5/6: piece 3", 1, 126.0f, 2.0f, kHitsPiece0, 2, {detach(3)}},
        {"two thresholds at once: one step", 1, 126.0f, 60.0f, kHitsPiece0, 2, {detach(3)}},
        {"phase 2 below 4/6: piece 2", 2, 101.0f, 2.0f, kHitsPiece0, 3, {detach(2)}},
        {"phase 3 below 3/6: piece 1", 3, 76.0f, 2.0f, kHitsPiece0, 4, {detach(1)}},
        {"phase 4 (the shield): no piece", 4, 51.0f, 2.0f, kHitsPiece0, 5, {}},
        {"phase 5 below 2/6: piece 0", 5, 51.0f, 2.0f, kHitsWeak, 6, {detach(0)}},
        {"phase 6 below 1/6: piece 9 and the last four", 6, 26.0f, 2.0f, kHitsBoss, 7,
         {detach(9), detach(4), detach(5), detach(6), detach(7)}},
        {"above the threshold: nothing", 1, 130.0f, 2.0f, kHitsPiece0, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BossHitsRig r;
        r.boss().scene_state = c.phase;
        r.set_f(vzp::kHealth, c.health);
        // The block is zero filled and 0 would be a real voice number, so the beam's voice is set
        // to -1, the value for none.
        r.set_i32(vzp::kBeamVoice, -1);
        // Raised beforehand so that the step has something to clear. Without a step the flag stays
        // at 1; in the last row 130 - 2 = 128 is already inside the warning range.
        r.byte(vzp::kNearPhase) = 1;
        r.hit(c.row, c.amount, 700);
        const size_t events = r.game().moby_events.size();
        r.damage();
        EXPECT_EQ(r.boss().scene_state, c.phase_after);
        // The whole call list is compared in order, so on the step to phase 7 piece 9 has to go
        // before pieces 4 to 7.
        EXPECT_EQ(r.fight.log.calls(), c.calls);
        const bool stepped = c.phase_after != c.phase;
        // A phase step adds one moby event, the step to phase 7 adds two, and a hit without a step
        // adds none.
        const size_t kind7 = stepped ? (c.phase_after == 7 ? 2 : 1) : 0;
        EXPECT_EQ(r.game().moby_events.size(), events + kind7);
        EXPECT_EQ(r.byte(vzp::kNearPhase), stepped ? 0 : 1);
    }
}

TEST(VizodShipDamage, NearTheThresholdWarnsAndPhaseSevenSaysIt) {
    // Phase 1 of 150: the threshold 125, the warning line 3/10 of a sixth
    // above it, 132.5.
    struct Case {
        float health_after;
        uint8_t near;
    };
    // Health is set 2 above the wanted value and a hit of 2 brings it there. At exactly 125.0 the
    // warning is up but the phase is still 1, so a threshold has to be passed, not just reached.
    for (const Case& c : {Case{134.0f, 0}, Case{132.6f, 0}, Case{132.4f, 1}, Case{125.0f, 1}}) {
        BossHitsRig w;
        w.set_f(vzp::kHealth, c.health_after + 2.0f);
        w.hit(kHitsPiece0, 2.0f, 700);
        w.damage();
        EXPECT_EQ(w.byte(vzp::kNearPhase), c.near) << c.health_after;
        EXPECT_EQ(w.boss().scene_state, 1);
    }
    BossHitsRig r;
    r.boss().scene_state = 7;
    r.set_f(vzp::kHealth, 3.0f);  // threshold 0, warning line 7.5
    // Phase 7 turns the hit of 1 into 1.5, so health goes from 3 to 1.5: under the warning line of
    // 7.5 and still above 0, which keeps the boss alive.
    r.hit(kHitsPiece0, 1.0f, 700);
    r.damage();
    EXPECT_EQ(r.byte(vzp::kNearPhase), 1);
    EXPECT_EQ(r.i16(vzp::kSaidLines), 1);  // the first warning asked for
    // Which line of the group comes out depends on the draw, so only its bank, the 50000s, is
    // compared.
    EXPECT_EQ(r.game().dialogue.pending_line / 1000, 50);
}

// Health 2 minus 3 would be -1, and 0 is stored. The same hit carries the phase from 6 to 7 before
// the dying state is entered. The boss is then moved to the start of the path in slot 4 and turned
// along it, and the 600 tick timer that the dying lines read is started.
TEST(VizodShipDamage, TheKillingHit) {
    BossHitsRig r;
    r.boss().scene_state = 6;
    r.set_f(vzp::kHealth, 2.0f);
    r.set_i32(vzp::kMeterShown, 1);
    r.boss().flags = 0x1000;
    r.hit(kHitsBoss, 3.0f, 700);
    // Taken before the hit, since the draws are counted from here to the seed left afterwards.
    const uint32_t seed = r.ctx.seed;
    r.damage();
    MobyRecord& m = r.boss();
    EXPECT_EQ(m.state, vzs::kDying);
    EXPECT_EQ(m.scene_state, 7);
    EXPECT_EQ(r.health(), 0.0f);
    EXPECT_EQ(m.flags & 0x1000, 0);
    EXPECT_EQ(r.byte(vzp::kHitFlash + 7), 120);
    EXPECT_EQ(r.byte(vzp::kPathSlot), 4);
    EXPECT_EQ(m.position, hits_point(500, 500, 400));
    EXPECT_FLOAT_EQ(m.rotation.z.to_host(), 1.5707964f);
    EXPECT_FLOAT_EQ(m.rotation.y.to_host(), 0.7853982f);
    EXPECT_EQ(r.fv_speed(), 1.3333334f);
    EXPECT_EQ(r.i32(vzp::kTimer), 600);
    EXPECT_EQ(r.game().dialogue.pending_line, 50033);
    EXPECT_EQ(r.byte(vzp::kLineAsked), 1);
    // Dying turns the used-line word around: with its bits all set, a set bit now means a line
    // still to be said. The dying lines clear bits 31 and 30 as they go.
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kHitsBoss, vzp::kUsedLines), 0xFFFFFFFFu);
    EXPECT_EQ(r.i32(vzp::kMeterShown), -1);
    EXPECT_EQ(r.moby(test::kShipRow).flags & 3, 3);
    ASSERT_FALSE(r.game().scene_requests.empty());
    EXPECT_EQ(r.game().scene_requests.back().code, 24);
    EXPECT_EQ(r.game().scene_requests.back().extra, 40u);
    // The kill's draw, and the phase-7 line's, refused (a line is pending).
    EXPECT_EQ(test::steps_between(seed, r.ctx.seed), 2);
    // The death velocity: the arena cuboid's first row at a sixth.
    const Ps2Vec v = pvar_read_vec4(r.ctx.table, kHitsBoss, vzp::kVelocity);
    EXPECT_NEAR(std::hypot(v.x.to_host(), v.y.to_host(), v.z.to_host()), 0.16666667f, 1e-6f);
}

// ---- Lines -----------------------------------------------------------------------------

TEST(VizodShipLines, RefusedWhileBusyPausedOrNearAPhase) {
    struct Case {
        const char* what;
        uint32_t base, count;
        int32_t pending;
        uint8_t active;
        int16_t general, phase_pause;
        uint8_t near;
        bool asked;
    };
    const Case cases[] = {
        {"a taunt, free", 3, 9, -1, 0, 0, 0, 0, true},
        {"a taunt, a line pending", 3, 9, 50002, 0, 0, 0, 0, false},
        {"a taunt, a dialogue playing", 3, 9, -1, 1, 0, 0, 0, false},
        {"a taunt, paused", 3, 9, -1, 0, 5, 0, 0, false},
        {"a taunt, near a phase", 3, 9, -1, 0, 0, 0, 1, false},
        {"a taunt, the phase pause does not hold it", 3, 9, -1, 0, 0, 5, 0, true},
        {"a phase line, paused", 12, 4, -1, 0, 0, 1, 0, false},
        {"a phase line, the general pause does not hold it", 12, 4, -1, 0, 9, 0, 1, true},
        {"a beam line near a phase", 23, 4, -1, 0, 0, 0, 1, false},
        {"a shield line near a phase", 27, 2, -1, 0, 0, 0, 1, true},
        {"a gloat line always", 29, 1, 50002, 1, 9, 9, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BossHitsRig r;
        r.game().dialogue.pending_line = c.pending;
        r.game().dialogue.active = c.active;
        r.set_i16(vzp::kGeneralPause, c.general);
        r.set_i16(vzp::kPhasePause, c.phase_pause);
        r.byte(vzp::kNearPhase) = c.near;
        const uint32_t seed = r.ctx.seed;
        EXPECT_EQ(vizod_ship_say_line(r.ctx, kHitsBoss, c.base, c.count), c.asked);
        // One random step is taken whether the line is asked for or refused. An early return
        // before the draw would shift the random sequence for whatever draws next.
        EXPECT_EQ(test::steps_between(seed, r.ctx.seed), 1);
        EXPECT_EQ(r.byte(vzp::kLineAsked), c.asked ? 1 : 0);
        if (!c.asked) {
            EXPECT_EQ(r.game().dialogue.pending_line, c.pending);
        }
    }
}

TEST(VizodShipLines, EachLineOfAGroupOnceThenTheGroupIsDry) {
    BossHitsRig r;
    std::vector<int32_t> lines;
    for (int i = 0; i < 5; ++i) {
        // A pending line would refuse the next request, so it is cleared by hand before each one.
        r.game().dialogue.pending_line = -1;
        // Five requests meet a group of four, so the fifth must be refused for the list to hold
        // four lines.
        if (vizod_ship_say_line(r.ctx, kHitsBoss, 12, 4)) lines.push_back(r.game().dialogue.pending_line);
    }
    // Entries 12 to 15: lines 11 to 14, each once, in any order.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<int32_t>{50011, 50012, 50013, 50014}));
    // Entry n asks for line n - 1 and marks bit n - 1: entries 12 to 15 set bits 11 to 14, which
    // is 0x7800.
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kHitsBoss, vzp::kUsedLines), 0x7800u);
    // Three of the four used: whichever entry the draw names, the walk
    // reaches the free one.
    for (uint32_t seed = 0; seed < 32; ++seed) {
        BossHitsRig w;
        w.ctx.seed = seed;
        pvar_write_u32(w.ctx.table, kHitsBoss, vzp::kUsedLines, 0x3800);  // lines 11, 12, 13
        ASSERT_TRUE(vizod_ship_say_line(w.ctx, kHitsBoss, 12, 4)) << seed;
        EXPECT_EQ(w.game().dialogue.pending_line, 50014) << seed;
    }
    // The attack greeting, entries 1 and 2: lines 0 and 1.
    BossHitsRig greeting;
    std::vector<int32_t> greetings;
    for (int i = 0; i < 2; ++i) {
        greeting.game().dialogue.pending_line = -1;
        ASSERT_TRUE(vizod_ship_say_line(greeting.ctx, kHitsBoss, 1, 2));
        greetings.push_back(greeting.game().dialogue.pending_line);
    }
    std::sort(greetings.begin(), greetings.end());
    EXPECT_EQ(greetings, (std::vector<int32_t>{50000, 50001}));
    // A general group frees its used lines now and then: never dry for good.
    BossHitsRig g;
    int asked = 0;
    for (int i = 0; i < 200; ++i) {
        g.game().dialogue.pending_line = -1;
        asked += vizod_ship_say_line(g.ctx, kHitsBoss, 3, 9) ? 1 : 0;
    }
    // The group has nine lines, so a tenth success needs a used bit to have been freed. Fewer than
    // 200 successes shows that the group also runs dry at times.
    EXPECT_GT(asked, 9);
    EXPECT_LT(asked, 200);
}

TEST(VizodShipLines, TheGloatLinesRotateAcrossBosses) {
    std::vector<int32_t> lines;
    std::map<uint32_t, uint32_t> globals;
    for (int i = 0; i < 5; ++i) {
        BossHitsRig r;
        // Each boss starts in a new game state; only the console globals are handed on, so the
        // rotation must be kept there and not in the boss's own block. The fifth boss comes back
        // to the first line, 50031.
        r.game().console_globals = globals;
        ASSERT_TRUE(vizod_ship_gloat_line(r.ctx, kHitsBoss));
        lines.push_back(r.game().dialogue.pending_line);
        globals = r.game().console_globals;
    }
    EXPECT_EQ(lines, (std::vector<int32_t>{50031, 50030, 50029, 50028, 50031}));
}

// Dialogue state 3 is the line having been taken. That alone clears the asked flag and starts both
// pauses, 360 for general lines and 60 for phase lines. Moving on to state 4 and sending event 257
// also needs the dialogue to be playing.
TEST(VizodShipLines, TheUpkeepWaitsForThePlayerToTakeTheLine) {
    struct Case {
        const char* what;
        uint16_t state;
        uint8_t active;
        uint16_t state_after;
        bool event, taken;
    };
    const Case cases[] = {
        {"taken and playing", 3, 1, 4, true, true},
        {"taken, not playing", 3, 0, 3, false, true},
        {"not taken yet", 2, 1, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BossHitsRig r;
        r.byte(vzp::kLineAsked) = 1;
        r.game().dialogue.state = c.state;
        r.game().dialogue.active = c.active;
        vizod_ship_dialogue_upkeep(r.ctx, kHitsBoss);
        EXPECT_EQ(r.game().dialogue.state, c.state_after);
        EXPECT_EQ(r.game().dialogue.events, c.event ? std::vector<uint64_t>{257} : std::vector<uint64_t>{});
        EXPECT_EQ(r.byte(vzp::kLineAsked), c.taken ? 0 : 1);
        EXPECT_EQ(r.i16(vzp::kGeneralPause), c.taken ? 360 : 0);
        EXPECT_EQ(r.i16(vzp::kPhasePause), c.taken ? 60 : 0);
    }
}

TEST(VizodShipLines, AHitOnTheShipMayDrawATaunt) {
    struct Case {
        const char* what;
        int32_t struck_by;
        uint32_t hero_state;
        int draws;
    };
    const Case cases[] = {
        {"struck by class 82", 82, 50, 1},
        {"struck by 9999", 9999, 50, 1},
        {"10000 and up: not a class", 10082, 50, 0},
        {"nothing", 0, 50, 0},
        {"the hero not mounted", 82, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BossHitsRig r;
        r.game().controlled.flag = 1;
        r.game().controlled.row = test::kShipRow;
        r.ctx.hero.state = c.hero_state;
        // Written once, outside the seed loop. Each of the four seeds is still expected to draw,
        // so the upkeep must leave this word as it is.
        pvar_write_u32(r.ctx.table, test::kShipRow, 288, std::bit_cast<uint32_t>(c.struck_by));
        // Seeds whose next step has bit 16 clear and set.
        for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
            r.ctx.seed = seed;
            // A taunt from the previous seed would leave a line pending, the asked flag up and a
            // used bit set, and each could change the next result; so the three are reset
            // together.
            r.game().dialogue.pending_line = -1;
            r.byte(vzp::kLineAsked) = 0;
            pvar_write_u32(r.ctx.table, kHitsBoss, vzp::kUsedLines, 0);
            vizod_ship_dialogue_upkeep(r.ctx, kHitsBoss);
            uint32_t s = seed;
            // The first step decides: bit 16 clear means a taunt, whose choice of line takes a
            // second step. With bit 16 set the cost is one step and no line.
            const bool taunt = c.draws == 1 && !rand_bit16(rand_next(s));
            EXPECT_EQ(test::steps_between(seed, r.ctx.seed), c.draws + (taunt ? 1 : 0)) << seed;
            EXPECT_EQ(r.game().dialogue.pending_line != -1, taunt) << seed;
        }
    }
}

// Set bits are lines still to come: bit 31 for 50034 once the timer is under 420, bit 30 for 50035
// once it is under 180. At 419 the word goes from 0xFFFFFFFF to 0x7FFFFFFF. With the timer at 10
// and both bits set, only the first line is said and bit 30 waits.
TEST(VizodShipLines, TheDyingLinesAtTheirTimes) {
    struct Case {
        int32_t timer;
        uint32_t used;
        int32_t line;
        uint32_t used_after;
    };
    const Case cases[] = {
        {420, 0xFFFFFFFFu, -1, 0xFFFFFFFFu},
        {419, 0xFFFFFFFFu, 50034, 0x7FFFFFFFu},
        {300, 0x7FFFFFFFu, -1, 0x7FFFFFFFu},
        {179, 0x7FFFFFFFu, 50035, 0x3FFFFFFFu},
        {10, 0x3FFFFFFFu, -1, 0x3FFFFFFFu},
        {10, 0xFFFFFFFFu, 50034, 0x7FFFFFFFu},  // one a tick
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timer);
        BossHitsRig r;
        r.set_i32(vzp::kTimer, c.timer);
        pvar_write_u32(r.ctx.table, kHitsBoss, vzp::kUsedLines, c.used);
        const uint32_t seed = r.ctx.seed;
        vizod_ship_dying_lines(r.ctx, kHitsBoss);
        EXPECT_EQ(r.game().dialogue.pending_line, c.line);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kHitsBoss, vzp::kUsedLines), c.used_after);
        // A tick that says nothing must not draw, unlike a refused request through
        // vizod_ship_say_line.
        EXPECT_EQ(test::steps_between(seed, r.ctx.seed), c.line == -1 ? 0 : 1);
    }
    // Not while a line is pending.
    BossHitsRig r;
    r.set_i32(vzp::kTimer, 10);
    pvar_write_u32(r.ctx.table, kHitsBoss, vzp::kUsedLines, 0xFFFFFFFFu);
    r.game().dialogue.pending_line = 50001;
    vizod_ship_dying_lines(r.ctx, kHitsBoss);
    EXPECT_EQ(r.game().dialogue.pending_line, 50001);
}

}  // namespace
}  // namespace qz::game
