// Level 13's boss arena director: each state's work and wait (the opening,
// the arena entry with the boss shown and the hero put into the combat ship
// at the marker, the wait for the boss, the departure's requests, the
// cinematic and the hero's ship made the controlled one, the wait for the
// escort and its group), the per-level bytes that skip what was played, the
// blocker removed once on the tick that leaves state 4, the cut-scene holds;
// make_controlled_ship's steps; and pinned headless runs from the opening to
// state 14 and of a restart with the bytes set.
#include "qz-game/src/moby_update/classes/units/zidedi/arena_director.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/combat_ship.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_rows.hpp"
#include "qz-game/tests/support/zidedi_arena.hpp"

namespace qz::game {

// The request digests of the game state's own (declared there beside it).
void digest_fields(Digest& d, const FlowRequest& r);
// Declared in qz::game and not in the unnamed namespace below, where the same line would declare a
// different function with internal linkage. director_digest hands the vectors of both request
// types to Digest::add.
void digest_fields(Digest& d, const SceneRequest& r);

namespace {

namespace zad_t = zidedi_arena_director_pvar;
namespace zad_h = creature_host;
using test::kArenaBlockerRow;
using test::kArenaBossRow;
using test::kArenaDirectorRow;
using test::kArenaHeroShipRow;
using test::kShipRow;
using ZadFlows = std::vector<std::array<int64_t, 3>>;
using ZadValues = std::vector<std::pair<uint32_t, uint32_t>>;

// The arena fixture with the director driven by hand: a test sets the state byte, the director's
// words and the game state, ticks, and reads the effects back from the table and the game.
struct DirectorRig : test::ZidediArena {
    uint64_t frame = 1;
    DirectorRig() { boss_arena(); }
    uint8_t& state() { return moby(kArenaDirectorRow).state; }
    // The frame is raised after it is stored, so the first tick runs as frame 1 and ctx.frame
    // still names the tick just run. The checks on the snapshot cache and the hero pose compare
    // against it.
    void tick() {
        ctx.frame = frame++;
        arena_director_update(ctx, kArenaDirectorRow);
    }
    // The offset is in bytes. The cast keeps the bit pattern, so -1, the word for "none", is
    // stored as 0xFFFFFFFF.
    void put(uint64_t offset, int32_t v) { pvar_write_u32(ctx.table, kArenaDirectorRow, offset, uint32_t(v)); }
    // The level-flow requests as (kind, value, code).
    ZadFlows flows() const {
        ZadFlows out;
        for (const FlowRequest& r : ctx.game.flow_requests)
            out.push_back({int64_t{r.kind}, int64_t{r.value}, static_cast<int64_t>(r.extra)});
        return out;
    }
    // A point inside the arena cuboid. State 4 moves to 5 on the first tick with the hero here,
    // provided byte 101 is clear and the arena word names that cuboid.
    void in_arena() { hero_at(512, 512, 320); }
    // A removed moby keeps its row and is told only by its state, which is why a row can later
    // hold another moby.
    bool gone(uint64_t row) const { return moby_state::is_removed(ctx.table[row].state); }
};

TEST(ZidediArenaDirector, TheRowRunsTheDirector) {
    EXPECT_EQ(test::only_row_routine("U440 1353"), &arena_director_update);
}

TEST(ZidediArenaDirector, TheMobyAtAWordIsARowOfTheArray) {
    DirectorRig r;
    // The bounds come from the table's real size n: n - 1 is the last row, n is the first word
    // that names none. Word 0 is a row, so zero can't stand for "no moby"; negative words do.
    const uint64_t n = r.ctx.table.size();
    struct Case {
        int32_t word;
        std::optional<uint64_t> row;
    };
    const Case cases[] = {{0, 0u}, {3, 3u}, {static_cast<int32_t>(n) - 1, n - 1}, {static_cast<int32_t>(n), std::nullopt},
                          {-1, std::nullopt}, {-5, std::nullopt}, {INT32_MIN, std::nullopt}};
    for (const Case& c : cases) {
        r.put(zad_t::kBoss, c.word);
        // arena_director_moby_at takes the index of a 32-bit word, while the pvar constants are
        // byte offsets, hence the division by 4.
        EXPECT_EQ(arena_director_moby_at(r.ctx.table, kArenaDirectorRow, zad_t::kBoss / 4), c.row) << c.word;
    }
}

// Each case: the director in a state with the pending-flow mode, one tick.
TEST(ZidediArenaDirector, EachStateWaitsOrMovesOnOnceATick) {
    // Mode 2 is a running cut-scene and holds states 2, 5, 8, 9 and 10. State 0 is stricter and
    // waits for mode 0, so mode 1 holds it too, yet mode 1 lets state 2 go on. States 3, 6 and 12
    // move on even in mode 2.
    struct Case {
        const char* what;
        uint8_t state;
        uint32_t mode;
        uint8_t after;
    };
    const Case cases[] = {
        {"0 waits for no flow", 0, 1, 0},          {"0 with none", 0, 0, 1},
        {"2 holds in a cut-scene", 2, 2, 2},       {"2 after it", 2, 1, 3},
        {"3", 3, 2, 4},                            {"5 holds", 5, 2, 5},
        {"6", 6, 2, 7},                            {"8 holds", 8, 2, 8},
        {"9 holds", 9, 2, 9},                      {"10 holds", 10, 2, 10},
        {"12", 12, 2, 13},                         {"15 does nothing", 15, 0, 15},
        {"255 does nothing", 255, 0, 255},
    };
    for (const Case& c : cases) {
        DirectorRig r;
        r.state() = c.state;
        r.game().flow_mode = c.mode;
        r.tick();
        EXPECT_EQ(r.state(), c.after) << c.what;
        // A state that waits runs again on the next tick, so a request made while waiting would be
        // queued once a tick.
        if (c.after == c.state) {
            EXPECT_TRUE(r.game().flow_requests.empty()) << c.what;
        }
    }
}

TEST(ZidediArenaDirector, TheOpeningPlaysOnceAndItsByteSkipsIt) {
    DirectorRig r;
    r.state() = 1;
    // One tick does three things: sets byte 100, queues the request and leaves the flow mode at 2.
    // That mode is what then holds state 2, with no help from the test.
    r.tick();
    EXPECT_EQ(r.state(), 2);
    EXPECT_EQ(r.game().level_bytes[100], 1);
    EXPECT_EQ(r.flows(), (ZadFlows{{0, 0, 0}}));
    EXPECT_EQ(r.game().flow_mode, 2u);
    r.tick();
    EXPECT_EQ(r.state(), 2) << "held while the opening runs";
    r.game().flow_mode = 0;
    r.tick();
    EXPECT_EQ(r.state(), 3);

    // With byte 100 already set, state 1 jumps over state 2 to 3 and queues nothing, so there is
    // no cut-scene to wait for.
    DirectorRig again;
    again.game().level_bytes[100] = 1;
    again.state() = 1;
    again.tick();
    EXPECT_EQ(again.state(), 3);
    EXPECT_TRUE(again.game().flow_requests.empty());
}

// Each case: state 4 for one tick.
TEST(ZidediArenaDirector, TheArenaEntryAndTheBlocker) {
    // State 4 has three ways out: 5 when the hero enters for the first time, 6 when byte 101 says
    // the arena was entered before, and 7 when the arena word is -1. The blocker goes on all
    // three. An arena word past the cuboids is not taken as "none": the director stays in 4, as
    // with a hero outside. A blocker word that names no row doesn't stop the entry.
    struct Case {
        const char* what;
        bool byte_set, inside;
        int32_t arena, blocker;
        uint8_t after;
        bool blocker_gone;
    };
    const int32_t row = static_cast<int32_t>(kArenaBlockerRow);
    const Case cases[] = {
        {"outside", false, false, 2, row, 4, false},
        {"inside", false, true, 2, row, 5, true},
        {"entered before", true, true, 2, row, 6, true},
        {"no arena", false, true, -1, row, 7, true},
        {"an arena past the cuboids", false, true, 40, row, 4, false},
        {"no blocker", false, true, 2, -1, 5, false},
        {"a blocker past the table", false, true, 2, 100000, 5, false},
    };
    for (const Case& c : cases) {
        DirectorRig r;
        r.state() = 4;
        r.game().level_bytes[101] = c.byte_set ? 1 : 0;
        r.put(zad_t::kArena, c.arena);
        r.put(zad_t::kBlocker, c.blocker);
        if (c.inside) r.in_arena();
        r.tick();
        EXPECT_EQ(r.state(), c.after) << c.what;
        EXPECT_EQ(r.gone(kArenaBlockerRow), c.blocker_gone) << c.what;
        // Only the first entry hides the boss, sets byte 101 and requests the cut-scene with code
        // 1. The ways to 6 and 7 do none of these.
        const bool entered = c.after == 5;
        EXPECT_EQ(r.game().level_bytes[101], (entered || c.byte_set) ? 1 : 0) << c.what;
        // Both bits of 0x41 are tested together, so hiding the boss with just one of them fails
        // here.
        EXPECT_EQ(r.moby(kArenaBossRow).flags & 0x41, entered ? 0x41 : 0) << c.what << ": the boss hidden";
        EXPECT_EQ(r.flows(), (entered ? ZadFlows{{0, 0, 1}} : ZadFlows{})) << c.what;
    }
}

TEST(ZidediArenaDirector, TheBlockerGoesOnceOnTheTickThatLeavesState4) {
    DirectorRig r;
    r.state() = 4;
    for (int k = 0; k < 5; ++k) {
        r.tick();
        EXPECT_FALSE(r.gone(kArenaBlockerRow)) << k;
    }
    r.in_arena();
    r.tick();
    ASSERT_TRUE(r.gone(kArenaBlockerRow));
    // A copy, not a reference: the row is overwritten on the next line, and the copy keeps the
    // state that the removal left.
    const MobyRecord kept = r.moby(kArenaBlockerRow);
    r.moby(kArenaBlockerRow).state = 1;  // a moby spawned into the row since
    for (int k = 0; k < 4; ++k) r.tick();
    EXPECT_EQ(r.moby(kArenaBlockerRow).state, 1) << "not removed again in later states";
    // Shows that the removal writes a state other than 1. Without this, a second removal could
    // leave the row at 1 and the check above would not notice it.
    EXPECT_NE(kept.state, 1);
}

TEST(ZidediArenaDirector, TheArrivalShowsTheBossAndBoardsTheEscortAtTheMarker) {
    DirectorRig r;
    r.state() = 5;
    // 0x100 is an unrelated bit that has to survive. The arrival clears 0x41 alone, so 0x141
    // becomes 0x100.
    r.moby(kArenaBossRow).flags = 0x41 | 0x100;
    r.game().flow_mode = 2;
    r.tick();
    EXPECT_EQ(r.state(), 5);
    EXPECT_EQ(r.moby(kArenaBossRow).flags, 0x141) << "nothing while the cut-scene runs";
    r.game().flow_mode = 0;
    // Cuts the escort's block to 40 bytes, so the arrival has to grow it to 128 before the fade
    // and the boarding state can use it.
    r.moby(kShipRow).pvars.resize(40);
    r.tick();
    EXPECT_EQ(r.state(), 6);
    EXPECT_EQ(r.moby(kArenaBossRow).flags, 0x100);
    const MobyRecord& e = r.moby(kShipRow);
    EXPECT_FLOAT_EQ(zad_h::f(e.position.x), 320.0f);
    EXPECT_FLOAT_EQ(zad_h::f(e.position.y), 300.0f);
    EXPECT_FLOAT_EQ(zad_h::f(e.position.z), 210.0f);
    EXPECT_EQ(e.state, combat_ship_state::kBoarding);
    ASSERT_EQ(e.pvars.size(), 128u);
    // The same 0.99 goes to the escort's own fade word and to the game's fade level; the two have
    // to start equal.
    EXPECT_FLOAT_EQ(zad_h::pvar_f32(r.ctx.table, kShipRow, combat_ship_pvar::kFade), 0.99f);
    EXPECT_FLOAT_EQ(zad_h::f(r.game().fade_level), 0.99f);
    ASSERT_TRUE(r.game().hero_snapshot_cache);
    EXPECT_EQ(r.game().hero_snapshot_cache->first, r.ctx.frame);
    EXPECT_EQ(r.game().hero_snapshot_cache->second.mode_word, 257);
    EXPECT_EQ(r.game().hero_pose.value, r.ctx.frame) << "the hero placed at the marker";
    EXPECT_FALSE(r.game().scene_requests.empty());

    // Cuboid 0 is a marker like any other.
    DirectorRig first;
    first.state() = 5;
    // The marker word is a cuboid index where only a value such as -1 means none. The two cuboids
    // differ in place, x 300 against 320 and z 200 against 210, so a wrong index shows in the
    // position.
    first.put(zad_t::kMarker, 0);
    first.tick();
    EXPECT_FLOAT_EQ(zad_h::f(first.moby(kShipRow).position.x), 300.0f);
    EXPECT_FLOAT_EQ(zad_h::f(first.moby(kShipRow).position.z), 200.0f);
    EXPECT_EQ(first.moby(kShipRow).state, combat_ship_state::kBoarding);

    // Without a marker, or without an escort, only the boss is shown.
    for (const bool no_marker : {true, false}) {
        // Marker and escort are taken away one at a time, since the boarding needs both. State 5
        // still moves on to 6, so a level lacking either doesn't stall here.
        DirectorRig s;
        s.state() = 5;
        s.moby(kArenaBossRow).flags = 0x41;
        if (no_marker) s.put(zad_t::kMarker, -1);
        else s.put(zad_t::kEscort, -1);
        // Copied before the tick, because the escort must stay where the fixture put it.
        const Ps2Vec at = s.moby(kShipRow).position;
        s.tick();
        EXPECT_EQ(s.state(), 6) << no_marker;
        EXPECT_EQ(s.moby(kArenaBossRow).flags, 0) << no_marker;
        EXPECT_EQ(s.moby(kShipRow).position, at) << no_marker;
        EXPECT_EQ(s.moby(kShipRow).state, 0) << no_marker;
        EXPECT_EQ(s.game().fade_level, Ps2Float{}) << no_marker;
        EXPECT_TRUE(s.game().scene_requests.empty()) << no_marker;
    }
}

// Each case: state 7 for one tick.
TEST(ZidediArenaDirector, TheBossFightEndsWhenTheBossIsGone) {
    // The boss counts as alive only while its word names a row whose class is 388 and whose state
    // is not a removed one. Class 389 in the row means the row was reused, so the fight is over.
    // Byte 102 is looked at before the boss: when set, the director goes to 12 though the boss
    // still stands. A boss word of -1 goes straight to 13, past the whole departure.
    struct Case {
        const char* what;
        bool byte_set;
        int32_t boss;
        uint16_t boss_class;
        uint8_t boss_state;
        uint8_t after;
    };
    const int32_t row = static_cast<int32_t>(kArenaBossRow);
    const Case cases[] = {
        {"the boss fights", false, row, 388, 1, 7},
        {"the boss removed", false, row, 388, 254, 8},
        {"the boss removed for good", false, row, 388, 253, 8},
        {"another class in its row", false, row, 389, 1, 8},
        {"a boss past the table", false, 100000, 388, 1, 8},
        {"no boss", false, -1, 388, 1, 13},
        {"destroyed before", true, row, 388, 1, 12},
    };
    for (const Case& c : cases) {
        DirectorRig r;
        r.state() = 7;
        r.game().level_bytes[102] = c.byte_set ? 1 : 0;
        r.put(zad_t::kBoss, c.boss);
        r.moby(kArenaBossRow).class_id = c.boss_class;
        r.moby(kArenaBossRow).state = c.boss_state;
        // Cleared first, so any hiding bits found after the tick were set by state 7.
        r.moby(kArenaHeroShipRow).flags = 0;
        test::RecordingSound& sound = r.run.sound;
        r.tick();
        EXPECT_EQ(r.state(), c.after) << c.what;
        // The end of the fight holds the escort, hides the hero's ship, sets byte 102, sets a
        // sound value and requests the cut-scene with code 2. The ways to 12 and 13 do none of it.
        const bool over = c.after == 8;
        EXPECT_EQ(r.moby(kShipRow).flags & 0x2, over ? 0x2 : 0) << c.what << ": the escort held";
        EXPECT_EQ(r.moby(kArenaHeroShipRow).flags & 0x41, over ? 0x41 : 0) << c.what << ": the ship hidden";
        EXPECT_EQ(r.game().level_bytes[102], (over || c.byte_set) ? 1 : 0) << c.what;
        EXPECT_EQ(r.flows(), (over ? ZadFlows{{0, 0, 2}} : ZadFlows{})) << c.what;
        EXPECT_EQ(sound.values_set, (over ? ZadValues{{0, 5}} : ZadValues{})) << c.what;
        if (over) {
            ASSERT_TRUE(r.game().hero_snapshot_cache) << c.what;
            // The snapshot may carry several overrides in one frame, so the list is searched for
            // the placement instead of relying on its position.
            bool placed = false;
            for (const HeroOverride& o : r.game().hero_snapshot_cache->second.overrides)
                placed = placed || (o.kind == 1 && o.word_arg == 114);
            EXPECT_TRUE(placed) << c.what << ": the hero placed at the marker with 114";
        }
    }
}

TEST(ZidediArenaDirector, TheDepartureRequestsAndTheControlledShip) {
    DirectorRig r;
    r.state() = 8;
    r.game().help_state.open = 1;
    r.tick();
    EXPECT_EQ(r.state(), 9);
    EXPECT_EQ(r.game().help_state.open, 0) << "the shown help closed";
    EXPECT_EQ(r.flows(), (ZadFlows{{1, 14, 0}}));
    // The departure's request leaves mode 1, not 2. State 9 is held by mode 2 alone, so it runs on
    // the very next tick and queues its own request behind this one.
    EXPECT_EQ(r.game().flow_mode, 1u);
    r.tick();
    EXPECT_EQ(r.state(), 10);
    EXPECT_EQ(r.flows().back(), (std::array<int64_t, 3>{0, 0, 3}));
    // Ends the cut-scene by hand; state 10 would otherwise hold and none of the changes below
    // would happen.
    r.game().flow_mode = 0;
    r.moby(kShipRow).flags = 0x2;
    // Starts with the hiding bits 0x41 and the low bits 0x3 set, 0x43 in all. State 10 has to
    // clear every one of them for the ship to be shown and run.
    r.moby(kArenaHeroShipRow).flags = 0x41 | 0x3;
    // make_controlled_ship leaves the placement alone off level 13. With level 12 here, the
    // placement checked below shows that state 10 sets it as well.
    r.game().current_level = 12;  // the placement is set whatever the level
    r.game().departure_byte = 1;
    r.tick();
    EXPECT_EQ(r.state(), 11);
    EXPECT_EQ(r.game().departure_byte, 0);
    EXPECT_EQ(r.moby(kShipRow).flags & 0x2, 0) << "the escort runs again";
    // The index 14 is the value carried by the request that state 8 queued, (1, 14, 0).
    EXPECT_EQ(r.game().cinematic_seen.at(14), 1);
    const MobyRecord& ship = r.moby(kArenaHeroShipRow);
    EXPECT_EQ(ship.flags, 0) << "shown, updated and drawn";
    EXPECT_EQ(r.game().controlled.flag, 1u);
    EXPECT_EQ(r.game().controlled.row, kArenaHeroShipRow);
    EXPECT_EQ(r.game().ship_boarding, 1);
    EXPECT_EQ(r.game().ship.flag, 1);
    EXPECT_FLOAT_EQ(zad_h::f(r.game().ship.placement[0]), 464.66f);
    EXPECT_FLOAT_EQ(zad_h::f(r.game().ship.placement[1]), 580.68f);
    EXPECT_FLOAT_EQ(zad_h::f(r.game().ship.placement[2]), 316.72f);
    EXPECT_FLOAT_EQ(zad_h::f(r.game().ship.placement[6]), 2.77f);

    // Without a ship nothing is controlled.
    DirectorRig bare;
    // The ship's part is skipped as a whole, but the departure byte and the seen mark are still
    // written and the state moves on, so a missing ship can't stall the sequence.
    bare.state() = 10;
    bare.put(zad_t::kShip, -1);
    bare.game().departure_byte = 1;
    bare.tick();
    EXPECT_EQ(bare.state(), 11);
    EXPECT_EQ(bare.game().departure_byte, 0) << "cleared with or without a ship";
    EXPECT_EQ(bare.game().controlled.flag, 0u);
    EXPECT_EQ(bare.game().ship_boarding, 0);
    EXPECT_EQ(bare.game().cinematic_seen.at(14), 1);
}

TEST(ZidediArenaDirector, TheEscortsEndAndItsGroup) {
    // An escort that was there and is gone, removed or with a word past the table, queues a
    // request of kind 5. A word of -1 means there never was one: the state moves on with no
    // request.
    struct Case {
        const char* what;
        int32_t escort;
        uint8_t escort_state;
        uint8_t after;
        bool kind5;
    };
    const int32_t row = static_cast<int32_t>(kShipRow);
    const Case cases[] = {
        {"flying", row, 4, 11, false},
        {"removed", row, 254, 12, true},
        {"a row past the table", 100000, 4, 12, true},
        {"no escort", -1, 4, 12, false},
    };
    for (const Case& c : cases) {
        DirectorRig r;
        r.state() = 11;
        r.put(zad_t::kEscort, c.escort);
        r.moby(kShipRow).state = c.escort_state;
        r.tick();
        EXPECT_EQ(r.state(), c.after) << c.what;
        EXPECT_EQ(r.flows(), (c.kind5 ? ZadFlows{{5, 0, 0}} : ZadFlows{})) << c.what;
    }
    // State 13 waits for the escort's group, then removes the ship; without
    // an escort the director ends.
    DirectorRig r;
    r.state() = 13;
    r.tick();
    EXPECT_EQ(r.state(), 13);
    EXPECT_FALSE(r.gone(kArenaHeroShipRow));
    // 255 in the group's byte marks the group as done. Until then state 13 holds and the hero's
    // ship stays in the table.
    r.groups.bytes[test::kArenaEscortGroup] = 255;
    r.tick();
    EXPECT_EQ(r.state(), 14);
    EXPECT_TRUE(r.gone(kArenaHeroShipRow));
    r.tick();
    EXPECT_EQ(r.moby(kArenaDirectorRow).flags & 0x2, 0x2) << "state 14 keeps itself out of the update";
    EXPECT_EQ(r.state(), 14);
    DirectorRig alone;
    alone.state() = 13;
    // With no escort there is no group to wait for: the director removes itself on this tick,
    // leaves the ship alone and never reaches state 14.
    alone.put(zad_t::kEscort, -1);
    alone.tick();
    EXPECT_TRUE(alone.gone(kArenaDirectorRow));
    EXPECT_FALSE(alone.gone(kArenaHeroShipRow));
}

// A table of level bytes too short to hold a byte counts it as not set.
TEST(ZidediArenaDirector, AShortByteTableHoldsNoProgress) {
    // Pairs of sizes around each index. Byte 102 exists only in a table of 103 or more: with 102
    // bytes it reads as clear and state 7 goes by the boss to 8, with 103 it reads 1 and the state
    // goes to 12. Bytes 101 (state 4) and 100 (state 1) follow the same way.
    struct Case {
        uint8_t state;
        size_t bytes;
        uint8_t after;
    };
    const Case cases[] = {{7, 102, 8}, {7, 103, 12}, {4, 101, 7}, {4, 102, 6}, {1, 100, 2}, {1, 101, 3}};
    for (const Case& c : cases) {
        DirectorRig r;
        r.game().level_bytes.assign(c.bytes, 1);
        r.state() = c.state;
        // No arena and a removed boss let states 4 and 7 move on at once when their byte reads as
        // clear, so every case ends in a state that tells which way was taken.
        r.put(zad_t::kArena, -1);
        r.moby(kArenaBossRow).state = moby_state::kRemoved;
        r.tick();
        EXPECT_EQ(r.state(), c.after) << int{c.state} << " over " << c.bytes << " bytes";
    }
}

TEST(ZidediArenaDirector, AShortBlockGrowsTo36Bytes) {
    DirectorRig r;
    // The grown part reads as zero, and zero is arena cuboid 0, not "no arena". That is why the
    // director stays in 4 instead of going on to 7.
    r.moby(kArenaDirectorRow).pvars.assign(5, 0);
    r.state() = 4;
    r.tick();
    EXPECT_EQ(r.moby(kArenaDirectorRow).pvars.size(), zad_t::kBlock);
    EXPECT_EQ(r.state(), 4) << "arena cuboid 0, the hero outside it";
}

// make_controlled_ship's steps over the ship's block, the moby controlled
// before, the level and the template.
TEST(ZidediControlledShip, TheShipTakesTheControlledBlockAndItsWords) {
    // The ship's first three words are saved one by one, and a word the block is too short to hold
    // is saved as -1. Eight bytes hold two words, so 7, 8, 9 is saved as 7, 8, -1.
    struct Case {
        const char* what;
        size_t block;
        std::array<int32_t, 3> words;
    };
    const Case cases[] = {{"a full block", 12, {7, 8, 9}},
                          {"eight bytes", 8, {7, 8, -1}},
                          {"four bytes", 4, {7, -1, -1}},
                          {"none", 0, {-1, -1, -1}}};
    for (const Case& c : cases) {
        DirectorRig r;
        r.moby(kArenaHeroShipRow).pvars.resize(c.block);
        r.moby(kArenaHeroShipRow).flags = 0x3 | 0x100;
        make_controlled_ship(r.ctx, kArenaHeroShipRow);
        EXPECT_EQ(r.game().ship.saved_private, c.words) << c.what;
        // The ship number is the class id less 531, so 2 belongs to class 533.
        EXPECT_EQ(r.game().ship.ship_number, 2u) << c.what;
        EXPECT_EQ(r.moby(kArenaHeroShipRow).flags, 0x100) << c.what;
        EXPECT_EQ(r.moby(kArenaHeroShipRow).kept_in_grid, 1) << c.what;
        EXPECT_EQ(r.moby(kArenaHeroShipRow).anim.target_sequence, 1) << c.what;
        EXPECT_EQ(r.moby(kArenaHeroShipRow).anim.current_frame, 0) << c.what;
        EXPECT_EQ(r.game().ship.flag, 1) << c.what << ": level 13 sets the ship's placement";
        EXPECT_FLOAT_EQ(zad_h::f(r.game().ship.placement[0]), 464.66f) << c.what;
        EXPECT_FLOAT_EQ(zad_h::f(r.game().ship.placement[6]), 2.77f) << c.what;
    }
    // The ship controlled before is put away only if the controlled flag is set, its row lies in
    // the table and it isn't the new ship. Putting it away sets the low bits 0x3, making 0x103 of
    // 0x100, and takes it out of the grid. Without the test for the same ship, taking control of
    // it again would put it away.
    struct Before {
        const char* what;
        uint32_t flag;
        uint64_t row;
        bool old_put_away;
    };
    const Before befores[] = {{"another ship", 1, kArenaBossRow, true},
                              {"another row, not controlled", 0, kArenaBossRow, false},
                              {"the same ship", 1, kArenaHeroShipRow, false},
                              {"a row past the table", 1, 100000, false}};
    for (const Before& b : befores) {
        DirectorRig r;
        r.game().controlled.flag = b.flag;
        r.game().controlled.row = b.row;
        r.moby(kArenaBossRow).flags = 0x100;
        r.moby(kArenaBossRow).kept_in_grid = 1;
        make_controlled_ship(r.ctx, kArenaHeroShipRow);
        EXPECT_EQ(r.moby(kArenaBossRow).flags, b.old_put_away ? 0x103 : 0x100) << b.what;
        EXPECT_EQ(r.moby(kArenaBossRow).kept_in_grid, b.old_put_away ? 0 : 1) << b.what;
        EXPECT_EQ(r.game().controlled.row, kArenaHeroShipRow) << b.what;
        EXPECT_EQ(r.game().controlled.flag, 1u) << b.what;
    }
    // Off level 13 the placement is left; a class without a template is not
    // kept in the grid; the class id less 531 wraps.
    DirectorRig r;
    r.game().current_level = 12;
    r.level.level.classes->templates.erase(test::kArenaHeroShipClass);
    // Set to 1 beforehand, so the 0 found later proves the call cleared it rather than left it.
    r.moby(kArenaHeroShipRow).kept_in_grid = 1;
    const ShipRecord before = r.game().ship;
    make_controlled_ship(r.ctx, kArenaHeroShipRow);
    EXPECT_EQ(r.game().ship.flag, before.flag);
    EXPECT_EQ(r.game().ship.placement, before.placement);
    EXPECT_EQ(r.moby(kArenaHeroShipRow).kept_in_grid, 0);
    r.moby(kArenaBossRow).class_id = 500;
    make_controlled_ship(r.ctx, kArenaBossRow);
    // 500 - 531 is -31, which as an unsigned 32-bit number is 0xFFFFFFFF - 30.
    EXPECT_EQ(r.game().ship.ship_number, 0xFFFFFFFFu - 30u);
}

// ---- Headless ------------------------------------------------------------------------------

// The director from its opening: each cut-scene it requests runs 12 ticks
// (the pending-flow mode back to 0 then); the hero walks into the arena at
// tick 40; the boss is destroyed at tick 90; the escort ends at tick 150
// and its group is done at tick 170. With `restart` the level bytes of a
// level played before are set and the hero stays outside the arena.
struct DirectorRun : DirectorRig {
    bool restart = false;
    // The tick on which the running cut-scene was first seen; 0 while none is timed.
    uint64_t flow_since = 0;
    explicit DirectorRun(bool again) : restart(again) {
        if (restart) {
            game().level_bytes[100] = 1;
            game().level_bytes[101] = 1;
            game().level_bytes[102] = 1;
        }
    }
    void run_tick(uint64_t t) {
        // Looked at before the director runs, so a request is timed from the tick after it. The
        // opening is requested on tick 1, timed from tick 2 and ended on tick 14, where the
        // director moves on at once. Mode 1 doesn't start the timing, since the director goes
        // through it by itself.
        if (game().flow_mode == 2 && flow_since == 0) flow_since = t;
        if (game().flow_mode != 0 && flow_since != 0 && t >= flow_since + 12) {
            game().flow_mode = 0;
            flow_since = 0;
        }
        if (t == 40 && !restart) in_arena();
        // The events below come at fixed ticks whatever state the director is in. On a restart it
        // has passed state 7 long before tick 90, and only the group's byte at tick 170 still
        // matters to it.
        if (t == 90) moby(kArenaBossRow).state = moby_state::kRemoved;
        if (t == 150) moby(kShipRow).state = moby_state::kRemoved;
        if (t == 170) groups.bytes[test::kArenaEscortGroup] = 255;
        ctx.frame = t + 1;
        // The director can remove itself, and a removed moby is not updated.
        if (!moby_state::is_removed(moby(kArenaDirectorRow).state)) arena_director_update(ctx, kArenaDirectorRow);
    }
};

// Adds the index of each row before its fields, so that equal rows in swapped places give another
// digest. Adding, dropping or reordering a field here changes the pinned values below even if the
// director behaves the same.
void director_digest(Digest& d, const std::unique_ptr<DirectorRun>& r) {
    for (uint64_t s = 0; s < r->ctx.table.size(); ++s) {
        const MobyRecord& m = r->ctx.table[s];
        d.add(s, m.class_id, m.position, m.pvars, m.state, m.flags, m.kept_in_grid, m.anim.target_sequence,
              m.anim.current_frame);
    }
    const GameState& g = r->game();
    d.add(g.flow_requests, g.flow_mode, g.scene_requests, g.level_bytes, g.destroyed_towers, g.fade_level,
          g.ship_boarding, g.controlled, g.ship.flag, g.ship.placement, g.ship.ship_number, g.ship.saved_private,
          g.cinematic_seen, r->ctx.seed);
}

// The names are the keys that the two headless tests pass to matches_golden, so they must be
// renamed together.
const test::GoldenDigests kDirectorGoldens[] = {
    {"ZidediArenaDirectorOpening", 240, 0x3366dbb8bac388f0,
     {0x94d56e4096bed35d, 0x06f4328fff6c404f, 0x702c21e2897eab0e, 0xd241dbaf56572f75, 0xd241dbaf56572f75}},
    {"ZidediArenaDirectorRestart", 240, 0x3e58b4ce0a77b9e8,
     {0xdc3e18bcd1f74c7d, 0xc7dbf017913e1c26, 0x53dfc7cf77da80c7, 0x3e670ccfd0c86f9a, 0x3e670ccfd0c86f9a}},
};

TEST(ZidediArenaDirectorHeadless, FromTheOpeningToState14AsPinned) {
    const auto build = [] { return std::make_unique<DirectorRun>(false); };
    const auto tick = [](std::unique_ptr<DirectorRun>& r, uint64_t t) { r->run_tick(t); };
    const auto digests = test::run_headless(build, tick, director_digest, 240);
    // A second run from a fresh fixture has to match the first, which catches results that depend
    // on anything outside the fixture, such as uninitialised memory.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, director_digest, 240)));
    EXPECT_TRUE(test::matches_golden(kDirectorGoldens, "ZidediArenaDirectorOpening", digests));
    DirectorRun run(false);
    std::vector<uint8_t> states;
    bool boarded = false;
    for (uint64_t t = 0; t < 240; ++t) {
        run.run_tick(t);
        // Only changes are recorded, so the list gives the order of the states and not how long
        // each lasted. It misses none, because a tick moves the director by one state at most.
        if (states.empty() || states.back() != run.state()) states.push_back(run.state());
        // Has to be watched during the run: tick 150 overwrites the escort's state with the
        // removed one.
        boarded = boarded || run.moby(kShipRow).state == combat_ship_state::kBoarding;
    }
    EXPECT_TRUE(boarded) << "the escort boards on the arrival";
    EXPECT_EQ(states, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    ZadFlows flows = run.flows();
    EXPECT_EQ(flows, (ZadFlows{{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {1, 14, 0}, {0, 0, 3}, {5, 0, 0}}));
    EXPECT_EQ(run.game().controlled.row, kArenaHeroShipRow);
    EXPECT_TRUE(run.gone(kArenaHeroShipRow)) << "removed once the escort's group is done";
}

TEST(ZidediArenaDirectorHeadless, ARestartWithTheBytesSetSkipsWhatWasPlayed) {
    const auto build = [] { return std::make_unique<DirectorRun>(true); };
    const auto tick = [](std::unique_ptr<DirectorRun>& r, uint64_t t) { r->run_tick(t); };
    const auto digests = test::run_headless(build, tick, director_digest, 240);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, director_digest, 240)));
    EXPECT_TRUE(test::matches_golden(kDirectorGoldens, "ZidediArenaDirectorRestart", digests));
    DirectorRun run(true);
    std::vector<uint8_t> states;
    for (uint64_t t = 0; t < 240; ++t) {
        run.run_tick(t);
        if (states.empty() || states.back() != run.state()) states.push_back(run.state());
    }
    // The bytes cut the path three times: byte 100 skips 2, byte 101 skips 5 although the hero is
    // outside, and byte 102 skips 8 to 11. State 10 never runs, so no ship becomes the controlled
    // one.
    EXPECT_EQ(states, (std::vector<uint8_t>{1, 3, 4, 6, 7, 12, 13, 14}));
    EXPECT_TRUE(run.game().flow_requests.empty()) << "no cut-scene plays";
    EXPECT_EQ(run.game().controlled.flag, 0u);
    EXPECT_TRUE(run.gone(kArenaBlockerRow));
}

}  // namespace
}  // namespace qz::game
