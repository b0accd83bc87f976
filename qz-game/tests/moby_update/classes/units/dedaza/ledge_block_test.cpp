// The level-4 moving pieces and ledge block: each class's rise over its 60
// frames, the triggers and the level's memory that start a piece, the
// reload that moves it again, the done records and sounds at its ends, a
// short block; the ledge block's first tick and the movement record riders
// read.
#include "qz-game/src/moby_update/classes/units/dedaza/ledge_block.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/tests/support/dedaza_arena.hpp"

namespace qz::game {
namespace {

namespace mp = dedaza_moving_piece_pvar;
namespace ms = dedaza_moving_piece_state;
namespace lb = dedaza_ledge_block_pvar;

// Rows in the arena's table of six. The piece stores the trigger's row number in its block.
constexpr uint64_t kPieceRow = 2, kTriggerRow = 3, kLedgeRow = 4;
// The key under which the level's memory finds the piece again after a reload.
constexpr int16_t kPieceSpawnId = 17;

Ps2Float w(float v) { return Ps2Float::from_host(v); }

// Level 4: a piece of the class at (100, 100, 20), spawn id 17, its trigger
// the moby of row 3 (class 615, state 0).
struct PieceRig : test::DedazaArena {
    uint64_t frame = 0;
    // The trigger's class is already right but its state is 0, so the piece waits until a test
    // acts on the trigger or on the level's memory.
    explicit PieceRig(uint16_t class_id = kDedazaRisingPiece) : DedazaArena(6) {
        piece(kPieceRow, class_id, kPieceSpawnId, static_cast<int32_t>(kTriggerRow), 100, 100, 20);
        moby(kTriggerRow).class_id = kDedazaPieceTriggerA;
        moby(kTriggerRow).state = 0;
    }
    void tick() {
        ctx.frame = frame++;
        dedaza_moving_piece_update(ctx, kPieceRow);
    }
    MobyRecord& m() { return moby(kPieceRow); }
    float z() { return m().position.z.to_host(); }
    // Ticks until the piece stops (at most 200); the ticks it moved.
    int run_out() {
        // Counts only ticks in which the height changed, so the tick that merely starts the move
        // adds nothing and a plain run gives 60. The cap of 200 ends the loop for a piece that
        // never starts.
        int moved = 0;
        for (int i = 0; i < 200 && m().state != ms::kDone; ++i) {
            const float before = z();
            tick();
            moved += z() != before ? 1 : 0;
        }
        return moved;
    }
};

// The order of ticks matters: the first records the home height, later ones wait, and one that
// sees the trigger act only switches the state. The rise begins on the tick after that.
TEST(DedazaMovingPiece, EachClassMovesAtItsRateFor60Frames) {
    struct Case {
        uint16_t class_id;
        float rise;
    };
    const Case cases[] = {{1101, 0.0216666665f}, {1532, 0.0216666665f}, {1531, -0.0425000004f}, {1102, -0.0341666676f}};
    for (const Case& c : cases) {
        PieceRig r(c.class_id);
        r.tick();
        EXPECT_EQ(pvar_read_word(r.ctx.table, kPieceRow, mp::kHome).to_host(), 20.0f) << c.class_id;
        r.tick();
        EXPECT_EQ(r.m().state, ms::kWaiting) << c.class_id << ": the trigger has not acted";
        r.moby(kTriggerRow).state = kDedazaPieceTriggerStateA;
        r.tick();
        ASSERT_EQ(r.m().state, ms::kMoving) << c.class_id;
        EXPECT_EQ(r.z(), 20.0f) << c.class_id << ": the trigger's tick only starts the move";
        // The expected height is built by the same 60 float additions the piece makes. A single
        // multiplication could round differently and fail the exact comparison. Class 1101 ends
        // near 21.3, class 1531 near 17.45.
        float model = 20.0f;
        std::vector<float> seen;
        for (int i = 0; i < 60; ++i) {
            r.tick();
            model += c.rise;
            seen.push_back(r.z());
        }
        EXPECT_EQ(seen.back(), model) << c.class_id;
        EXPECT_EQ(seen[0], 20.0f + c.rise) << c.class_id;
        EXPECT_EQ(r.m().state, ms::kDone) << c.class_id << ": stops on the 60th";
        // One tick more than the move needs, to show that a finished piece no longer adds its
        // rate.
        r.tick();
        EXPECT_EQ(r.z(), model) << c.class_id << ": still after the end";
    }
    EXPECT_LT(dedaza_moving_piece_rise(1531), dedaza_moving_piece_rise(1102)) << "1531 sinks faster than 1102";
}

TEST(DedazaMovingPiece, TheFrameFactorScalesTheMove) {
    PieceRig r;
    // Set before the first tick, so that the whole run is made under the changed factor.
    r.game().frame_time_factor = w(2.0f);
    r.tick();
    r.moby(kTriggerRow).state = kDedazaPieceTriggerStateA;
    r.tick();
    EXPECT_EQ(r.run_out(), formats::ps2_scale_frames(w(2.0f), 60));
    // Guards the check above: if scaling by 2 gave 60 again, a piece that ignored the factor would
    // pass.
    EXPECT_NE(formats::ps2_scale_frames(w(2.0f), 60), 60);
}

// Class 615 starts the piece in state 4 and class 1190 in state 2; other pairings do not. The
// memory starts it without any trigger, through a nonzero entry in the respawn map or a done pair
// for this level. A negative spawn id shuts out both kinds of memory.
TEST(DedazaMovingPiece, TriggersAndTheLevelsMemoryStartIt) {
    struct Case {
        const char* what;
        uint16_t trigger_class;
        uint8_t trigger_state;
        int32_t trigger;
        int16_t spawn_id;
        int map_value;  // -1: not in the spawn-id map
        bool done_pair;
        bool starts;
    };
    const Case cases[] = {
        {"615 in state 4", 615, 4, 3, 17, -1, false, true},
        {"615 in state 2", 615, 2, 3, 17, -1, false, false},
        {"the terminal in use (1190, state 2)", 1190, 2, 3, 17, -1, false, true},
        {"the terminal done (1190, state 3)", 1190, 3, 3, 17, -1, false, false},
        {"another class in state 4", 616, 4, 3, 17, -1, false, false},
        {"no trigger", 615, 4, -1, 17, -1, false, false},
        {"a trigger past the table", 615, 4, 5000, 17, -1, false, false},
        {"the spawn-id map holds it", 615, 0, 3, 17, 2, false, true},
        {"the map holds it with 0", 615, 0, 3, 17, 0, false, false},
        {"its pair is done", 615, 0, 3, 17, -1, true, true},
        {"a negative spawn id: no memory", 615, 0, 3, -1, 2, true, false},
        {"spawn id 0 is remembered", 615, 0, 3, 0, 1, false, true},
    };
    for (const Case& c : cases) {
        PieceRig r;
        r.m().spawn_id = c.spawn_id;
        // The row is stored as raw bits, so -1 becomes the largest unsigned value. Both it and
        // 5000 must be turned away before the table is indexed.
        pvar_write_u32(r.ctx.table, kPieceRow, mp::kTrigger, static_cast<uint32_t>(c.trigger));
        r.moby(kTriggerRow).class_id = c.trigger_class;
        r.moby(kTriggerRow).state = c.trigger_state;
        if (c.map_value >= 0) r.game().respawn_ids[c.spawn_id] = static_cast<uint8_t>(c.map_value);
        if (c.done_pair) r.game().destroyed_ids.insert({4, c.spawn_id});
        // Two ticks are needed: the first sets the piece up and the second is the earliest that
        // can look at trigger or memory.
        r.tick();
        r.tick();
        EXPECT_EQ(r.m().state, c.starts ? ms::kMoving : ms::kWaiting) << c.what;
    }
    PieceRig first;
    // Row 0 is the lowest valid trigger, so a test for "greater than zero" in the piece would be
    // wrong.
    pvar_write_u32(first.ctx.table, kPieceRow, mp::kTrigger, 0);
    first.moby(0).class_id = kDedazaPieceTriggerA;
    first.moby(0).state = kDedazaPieceTriggerStateA;
    first.tick();
    first.tick();
    EXPECT_EQ(first.m().state, ms::kMoving) << "row 0 is a trigger too";
    PieceRig edge;
    // The table size is the smallest index that is out of range, which pins the upper bound
    // exactly.
    pvar_write_u32(edge.ctx.table, kPieceRow, mp::kTrigger, static_cast<uint32_t>(edge.ctx.table.size()));
    edge.tick();
    edge.tick();
    EXPECT_EQ(edge.m().state, ms::kWaiting) << "a trigger one past the table's last row";
    PieceRig other_level;
    // The spawn id matches but the level is 3, so the pair must be compared as a whole.
    other_level.game().destroyed_ids.insert({3, kPieceSpawnId});
    other_level.tick();
    other_level.tick();
    EXPECT_EQ(other_level.m().state, ms::kWaiting) << "a done pair of another level";
}

// After a reload the piece stands at its level place again; remembered as
// done, it moves again to its end place within 60 frames.
TEST(DedazaMovingPiece, AReloadMovesItAgainToItsEndPlace) {
    PieceRig r;
    r.tick();
    r.moby(kTriggerRow).state = kDedazaPieceTriggerStateA;
    r.tick();
    // Has to run to the end, because the checks below expect the records the finished move leaves.
    r.run_out();
    const float end = r.z();
    EXPECT_EQ(r.game().destroyed_ids.count({4, kPieceSpawnId}), 1u);
    EXPECT_EQ(r.game().active_ids.count(kPieceSpawnId), 1u);
    EXPECT_TRUE(r.game().respawn_ids.empty()) << "the respawn map is left";
    // The reload: the piece and its trigger as the level has them.
    r.m().state = 0;
    // With the piece back at height 20 and the trigger idle again, only the done pair from the
    // first run can start it.
    r.place(kPieceRow, 100, 100, 20);
    r.moby(kTriggerRow).state = 0;
    r.tick();
    r.tick();
    EXPECT_EQ(r.m().state, ms::kMoving) << "on its first waiting tick";
    EXPECT_EQ(r.run_out(), 60);
    // Exact equality holds because both runs add the same rate 60 times from the same height of
    // 20.
    EXPECT_EQ(r.z(), end);
    EXPECT_EQ(r.game().destroyed_ids.size(), 1u) << "recorded once";
}

TEST(DedazaMovingPiece, ANegativeSpawnIdIsNotRemembered) {
    // The two sides of the border: -1 leaves no record, while 0 is an ordinary id and is recorded.
    // The trigger still moves the piece in both cases.
    for (int16_t id : {int16_t{-1}, int16_t{0}}) {
        PieceRig r;
        r.m().spawn_id = id;
        r.tick();
        r.moby(kTriggerRow).state = kDedazaPieceTriggerStateA;
        r.tick();
        r.run_out();
        EXPECT_EQ(r.m().state, ms::kDone) << id;
        EXPECT_EQ(r.game().destroyed_ids.size(), id < 0 ? 0u : 1u) << id;
        EXPECT_EQ(r.game().active_ids.size(), id < 0 ? 0u : 1u) << id;
    }
}

TEST(DedazaMovingPiece, ItsSoundsByClass) {
    struct Case {
        uint16_t class_id;
        std::vector<int32_t> sounds;  // the events' kinds, in order
    };
    // Class 1101 plays sound 0 at the start and 1 at the end, 1532 only the one at the start, and
    // the two sinking classes are silent.
    const Case cases[] = {{1101, {0, 1}}, {1532, {0}}, {1531, {}}, {1102, {}}};
    for (const Case& c : cases) {
        PieceRig r(c.class_id);
        r.tick();
        r.moby(kTriggerRow).state = kDedazaPieceTriggerStateA;
        r.tick();
        ASSERT_EQ(r.game().moby_events.size(), c.sounds.empty() ? 0u : 1u) << c.class_id << ": at the start";
        r.run_out();
        const auto& events = r.game().moby_events;
        // An assertion and not an expectation, since the loop below indexes the expected list by
        // the number of events.
        ASSERT_EQ(events.size(), c.sounds.size()) << c.class_id;
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].sound, c.sounds[i]) << c.class_id;
            EXPECT_EQ(events[i].kind, 0u) << c.class_id;
            EXPECT_EQ(events[i].slot, kPieceRow) << c.class_id;
            EXPECT_EQ(events[i].class_id, c.class_id) << c.class_id;
            // The second class field stays 1101 even when the piece is a 1532, while the first
            // carries the piece's own class.
            EXPECT_EQ(events[i].class_id_again, kDedazaRisingPiece) << c.class_id << ": under 1101's sounds";
        }
    }
}

TEST(DedazaMovingPiece, ABlockOf11BytesOrFewerDoesNothing) {
    for (size_t length : {size_t{0}, size_t{11}}) {
        PieceRig r;
        r.m().pvars.assign(length, 0);
        // The memory would start the piece on its next tick, and the state is already waiting, so
        // only the short block can be holding it still.
        r.game().respawn_ids[kPieceSpawnId] = 1;
        r.m().state = ms::kWaiting;
        for (int i = 0; i < 3; ++i) r.tick();
        EXPECT_EQ(r.m().state, ms::kWaiting) << length;
        EXPECT_EQ(r.z(), 20.0f) << length;
    }
}

// ---- The ledge block ---------------------------------------------------------------

struct LedgeRig : test::DedazaArena {
    uint64_t frame = 0;
    // Row 0, the hero's, gets a render word and colours found nowhere else in the rig, so a copy
    // of them on the block can be recognised.
    LedgeRig() : DedazaArena(6) {
        ledge(kLedgeRow, 110, 100, 9);
        moby(0).render_word = 0x1234;
        moby(0).colour = {1, 2, 3, 4};
    }
    void tick() {
        ctx.frame = frame++;
        dedaza_ledge_block_update(ctx, kLedgeRow);
    }
    MobyRecord& m() { return moby(kLedgeRow); }
    // The record as a rider reads it, through a copy that names offset 96.
    MobyTriggerRecord ride() {
        // Works on a copy, so the flag and the offset a rider's lookup needs never reach the
        // block's own record.
        MobyRecord probe = m();
        probe.flags |= moby_flag::kTarget;
        const uint32_t at = static_cast<uint32_t>(lb::kRide);
        // Writes the offset into bytes 8 to 11, lowest byte first: 96 becomes 0x60, 0, 0, 0.
        for (uint32_t i = 0; i < 4; ++i) probe.pvars[8 + i] = static_cast<uint8_t>(at >> (8 * i));
        return moby_trigger_record(probe).value();
    }
};

TEST(DedazaLedgeBlock, ItsFirstTickSetsItsDefenceAndTakesTheHerosColours) {
    for (bool hero : {true, false}) {
        LedgeRig r;
        r.ctx.hero_found = hero;
        // Nonzero values go in first, so the zeros read back must have been written by the tick.
        pvar_write_f32(r.ctx.table, kLedgeRow, lb::kDefence, w(7.0f));
        pvar_write_u16(r.ctx.table, kLedgeRow, lb::kDefenceWord, 9);
        r.tick();
        EXPECT_EQ(r.m().state, 1) << hero;
        EXPECT_EQ(pvar_read_word(r.ctx.table, kLedgeRow, lb::kDefence).to_host(), 0.0f) << hero;
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kLedgeRow, lb::kDefenceWord), 0) << hero;
        EXPECT_EQ(r.m().pvars[lb::kByte40], 4) << hero;
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kLedgeRow, lb::kWord62), 13) << hero;
        // Without a hero the block falls back to a render word of 0 and the grey 64, 64, 64 with 0
        // as the fourth byte.
        EXPECT_EQ(r.m().render_word, hero ? 0x1234u : 0u) << hero;
        EXPECT_EQ(r.m().colour, hero ? (std::array<uint8_t, 4>{1, 2, 3, 4}) : (std::array<uint8_t, 4>{64, 64, 64, 0}))
            << hero;
        // Later ticks leave the defence alone.
        pvar_write_u16(r.ctx.table, kLedgeRow, lb::kWord62, 2);
        r.tick();
        // The 2 written just before survives, so the setup runs once and does not overwrite later
        // changes.
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kLedgeRow, lb::kWord62), 2) << hero;
    }
}

TEST(DedazaLedgeBlock, AHeroSlotPastTheTableGivesNoColours) {
    LedgeRig r;
    // One past the last row. The slot must be checked against the table before it is read, and the
    // block then takes the same fallback as with no hero, yet still completes its first tick.
    r.ctx.hero_slot = r.ctx.table.size();
    r.tick();
    EXPECT_EQ(r.m().state, 1);
    EXPECT_EQ(r.m().render_word, 0u);
}

TEST(DedazaLedgeBlock, ItPublishesItsMoveEachTick) {
    LedgeRig r;
    r.tick();
    // The displacement is the present position less the stored previous one. That starts at zero,
    // so the first tick publishes the whole x of 110.
    EXPECT_EQ(r.ride().displacement[0].to_host(), 110.0f) << "from the zero previous position at first";
    for (int i = 0; i < 3; ++i) {
        r.tick();
        const MobyTriggerRecord still = r.ride();
        for (int k = 0; k < 4; ++k) EXPECT_EQ(still.displacement[k].to_host(), 0.0f) << i << " lane " << k;
    }
    // From (110, 100, 9) this is a step of 1, -2 and 0.5. These are exact in binary, so the
    // comparisons below need no tolerance.
    r.place(kLedgeRow, 111, 98, 9.5f);
    // The block is turned in the same tick to show that a turn does not reach the published
    // record.
    r.m().rotation.z = w(0.4f);
    r.tick();
    const MobyTriggerRecord moved = r.ride();
    EXPECT_EQ(moved.displacement[0].to_host(), 1.0f);
    EXPECT_EQ(moved.displacement[1].to_host(), -2.0f);
    EXPECT_EQ(moved.displacement[2].to_host(), 0.5f);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(moved.rotation_delta[k].to_host(), 0.0f) << "no turn is published: " << k;
    // After publishing, the present position becomes the previous one. Without that, a block at
    // rest would go on reporting its last move and keep carrying its riders.
    const Ps2Vec previous = pvar_read_vec4(r.ctx.table, kLedgeRow, lb::kPrevious);
    EXPECT_EQ(previous, r.m().position);
}

TEST(DedazaLedgeBlock, ABlockUnder176BytesDoesNothing) {
    LedgeRig r;
    // One byte short of the full block, the longest length that must still be refused.
    r.m().pvars.assign(lb::kBlock - 1, 0);
    // Copied after the block is shortened, so the comparison covers the whole record and any field
    // the tick touched would show.
    const MobyRecord before = r.m();
    r.tick();
    EXPECT_EQ(r.m(), before);
}

}  // namespace
}  // namespace qz::game
