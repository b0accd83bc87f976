// The fleet watcher: the pen scan (a full pass, a live moby outside, no pen
// matrix, the mobys that do not count), the underwater spot (armed under
// water, disarmed when mounted or hurt), the stall help (strictly more than
// 600 ticks, then 1800; not again in the same matrix; the class-78
// condition), the area help, the water help (more than 3600 ticks, reset by
// the thrust), the group end, the camera sequence (help 17000, the hold,
// the first turn, the 60-tick wait, the second turn, the release; never with
// a matrix of -1), and a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/fleet/help_fleet.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace hft_p = help_fleet_pvar;
namespace hft_s = help_fleet_state;

constexpr uint64_t kHftRow = 1;
// With this count the arena's table comes to 103 rows. The pen tests' tick counts and cursor
// values rest on that number, so changing it moves them all.
constexpr int kHftStatics = 70;

Ps2Float hftw(float v) { return Ps2Float::from_host(v); }

// The level's matrices (cuboids reaching 2 each way around their centres).
enum HftBox : int32_t { kStallBox, kWaterBox, kPenBox, kTourBox, kFirstBox, kSecondBox, kArmBox, kSpotBox, kWater2Box };
// Indexed by HftBox, so the rows must stay in the enum's order. kArmBox and kSpotBox share y and z
// but lie 6 apart in x, spanning 118 to 122 and 124 to 128, so the hero is never in both at once.
constexpr std::array<std::array<float, 3>, 9> kHftCentres{{{90, 90, 8},
                                                           {130, 130, 8},
                                                           {150, 100, 8},
                                                           {100, 150, 8},
                                                           {200, 150, 8},
                                                           {100, 300, 8},
                                                           {120, 80, 8},
                                                           {126, 80, 8},
                                                           {140, 130, 8}}};

// A level-17 watcher in row 1 with every matrix -1, no class-78 condition,
// no group; the hero at (170, 170), owning nothing; an empty help record
// with a help table that takes every slot.
struct HelpFleetRig : test::UnitArena {
    // The constructor stores this member's address in ctx.inventory, so a rig has to stay where it
    // was built. The headless run holds its rig through a unique_ptr for that reason.
    InventoryCopy inventory;
    HelpFleetRig() : UnitArena(kHftStatics) {
        game().current_level = 17;
        game().help_state.progress.level = 17;
        ctx.inventory = &inventory;
        MobyRecord& m = moby(kHftRow);
        m.class_id = kHelpFleetClass;
        m.state = 0;
        m.pvars.assign(hft_p::kBlock, 0);
        // The block was just filled with zeros, and 0 is a valid matrix index (kStallBox). Without
        // this loop each of these fields would name that cuboid instead of none.
        for (uint64_t at : {hft_p::kStall, hft_p::kStallMoby, hft_p::kWater1, hft_p::kWater2, hft_p::kWater3,
                            hft_p::kHelped, hft_p::kTourStart, hft_p::kTourSecond, hft_p::kTourFirst,
                            hft_p::kTourFourth, hft_p::kSpotArm, hft_p::kSpotA, hft_p::kSpotB, hft_p::kPen})
            set(at, -1);
        set(hft_p::kTourGroup, 255);
        formats::LevelShapes shapes;
        // Pushing the centres in order makes each cuboid's index equal its HftBox value, so a test
        // can store the enum value straight into a matrix field.
        for (const auto& c : kHftCentres) shapes.cuboids.push_back(test::cuboid_at(c[0], c[1], c[2]));
        SharedLevelRecord rec;
        rec.shapes = std::make_shared<const formats::LevelShapes>(shapes);
        game().shared_level_record = std::make_shared<const SharedLevelRecord>(rec);
        game().help_state.help_table = std::make_shared<const std::vector<uint16_t>>(std::vector<uint16_t>(2 * 148, 7));
        hero_at(170, 170, 8);
    }
    // Fields are stored as unsigned words. The casts here and in get() carry -1 through as
    // 0xFFFFFFFF and back.
    void set(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kHftRow, at, static_cast<uint32_t>(v)); }
    int32_t get(uint64_t at) { return static_cast<int32_t>(pvar_read_u32(ctx.table, kHftRow, at)); }
    void hero_in(HftBox b) { hero_at(kHftCentres[b][0], kHftCentres[b][1], 8); }
    // The frame moves before the update, so whatever the watcher stamps with the frame still
    // matches ctx.frame when the test looks afterwards. HftTour::overrides() depends on this.
    void tick() {
        ++ctx.frame;
        help_fleet_update(ctx, kHftRow);
    }
    // A flag past the end of the vector reads as not set, so a test may ask before the flag list
    // has grown that far.
    bool flag(uint32_t n) { return n < game().story_flags.size() && game().story_flags[n] != 0; }
    // Reads -1 while nothing is asked for, otherwise the number of the requested text.
    int32_t asked() { return game().help_state.reset_word; }
    // Lets the help record take the next request.
    void help_done() {
        game().help_state.reset_word = -1;
        game().help_state.open = 0;
    }
    void pen_moby(uint64_t row, uint16_t c, float x, float y, uint8_t state = 1) {
        MobyRecord& m = moby(row);
        m.class_id = c;
        m.state = state;
        place(row, x, y, 8);
    }
    // The done mark is a single byte, so it is read from the block directly and not through get(),
    // which would take in its three neighbours. The at() throws if the block is too short to hold
    // it.
    uint8_t done_byte() { return moby(kHftRow).pvars.at(hft_p::kTourDone); }
};

TEST(HelpFleet, IsTheRoutineOfItsUnit) {
    // The count makes the test fail if no row carries the name. Without it the loop would skip
    // every row and pass with nothing checked.
    int found = 0;
    for (size_t i = 0; i < kUnitRows.size(); ++i) {
        if (kUnitRows[i].name != "U615 1470") continue;
        ++found;
        EXPECT_EQ(i, 394u);
        // kUnitRows and unit_routines() are parallel: the same index gives a unit's name in one
        // and its routine in the other. A row inserted ahead of this one shifts the index checked
        // above.
        EXPECT_EQ(unit_routines()[i], &help_fleet_update);
    }
    EXPECT_EQ(found, 1);
}

TEST(HelpFleet, StartsWatchingWithItsBlockGrown) {
    HelpFleetRig r;
    // The block is cut below its full size before the first tick, so the start step has to enlarge
    // it before the later steps use their fields.
    r.moby(kHftRow).pvars.resize(20);
    r.tick();
    EXPECT_EQ(r.moby(kHftRow).pvars.size(), hft_p::kBlock);
    EXPECT_EQ(r.moby(kHftRow).state, hft_s::kWatching);
    EXPECT_EQ(r.moby(kHftRow).activation_distance, 255);
    EXPECT_EQ(r.get(hft_p::kStallLimit), 600);
}

// The table holds 103 rows: a pass takes 4 ticks of 30 steps. The flag is set
// at the end of the first pass with no live class-44 or class-1382 moby
// outside the pen.
TEST(HelpFleetPen, SetsFlag27AfterAPassWithNoneOutside) {
    struct Case {
        const char* what;
        int32_t pen;
        uint16_t c;
        float x;
        uint8_t state;
        bool set;
    };
    // A pen index of 30 lies past the nine cuboids and so holds nobody, which makes a moby at the
    // pen's very centre count as outside. With x = 151.5 the moby is within the pen's reach of 2,
    // with x = 160 it is not.
    const Case cases[] = {
        {"none at all", -1, 0, 0, 1, true},
        {"a beast in the pen", kPenBox, 1382, 150, 1, true},
        {"a class-44 moby in the pen", kPenBox, 44, 151.5f, 1, true},
        {"a beast outside", kPenBox, 1382, 160, 1, false},
        {"a class-44 moby outside", kPenBox, 44, 160, 1, false},
        {"pen -1 counts every one outside", -1, 1382, 150, 1, false},
        {"missing pen matrix", 30, 44, 150, 1, false},
        {"a dead beast outside", kPenBox, 1382, 160, 128, true},
        {"another class outside", kPenBox, 1383, 160, 1, true},
    };
    for (const Case& c : cases) {
        HelpFleetRig r;
        r.set(hft_p::kPen, c.pen);
        // Row 40 is reached in the second tick of a pass, well before the pass ends in the fourth,
        // so its effect on the count is settled when the flag is decided.
        if (c.c != 0) r.pen_moby(40, c.c, c.x, 100, c.state);
        const size_t rows = r.ctx.table.size();
        ASSERT_EQ(rows, 103u);
        // The first of these ticks also starts the watcher, and it scans as well: 3 ticks of 30
        // steps bring the cursor to 90.
        for (int k = 0; k < 3; ++k) r.tick();
        EXPECT_FALSE(r.flag(27)) << c.what << ": the pass is not over";
        EXPECT_EQ(r.get(hft_p::kPenCursor), 90) << c.what;
        r.tick();
        EXPECT_EQ(r.flag(27), c.set) << c.what;
        // From 90, 13 steps reach the end at 103 and send the cursor back to 0. The 17 steps left
        // of the tick's 30 then go into the next pass.
        EXPECT_EQ(r.get(hft_p::kPenCursor), 17) << c.what << ": the next pass goes on";
        if (c.set) {
            EXPECT_EQ(r.game().message_id, 21462) << c.what;
            EXPECT_EQ(r.game().message_frames, 0xFFFFFFFFu) << c.what;
            EXPECT_EQ(r.game().message_seq, 1) << c.what;
            // The cursor is remembered to show that the scan has stopped: a tick that still
            // scanned would move it on by 30.
            const uint64_t cursor = static_cast<uint64_t>(r.get(hft_p::kPenCursor));
            r.tick();
            EXPECT_EQ(static_cast<uint64_t>(r.get(hft_p::kPenCursor)), cursor) << c.what << ": no scan once set";
            EXPECT_EQ(r.game().message_seq, 1) << c.what;
        }
    }
}

// A beast led into the pen: the first pass counts it, the next one sets
// the flag. A negative cursor counts as past the end.
TEST(HelpFleetPen, CountsAgainEachPassAndStartsOverFromANegativeCursor) {
    HelpFleetRig r;
    r.set(hft_p::kPen, kPenBox);
    r.pen_moby(40, 1382, 170, 100);
    // 16 ticks are 480 steps, which is four passes of 103 and 68 rows of a fifth. The beast in row
    // 40 has therefore already been counted outside in the pass under way.
    for (int k = 0; k < 16; ++k) r.tick();
    EXPECT_FALSE(r.flag(27));
    r.place(40, 150, 100, 8);
    int ticks = 0;
    // The pass under way needs 35 more steps and ends with the old count. The following one needs
    // 103 and finds the beast inside, so the flag comes after 138 steps, in the fifth tick. The
    // limit of 20 keeps a failure from looping forever.
    while (!r.flag(27) && ticks < 20) {
        r.tick();
        ++ticks;
    }
    EXPECT_GE(ticks, 1);
    EXPECT_LE(ticks, 8) << "within two passes of 103 rows";

    // One step of the 30 goes into ending the pass from the negative cursor, and the other 29 walk
    // rows 0 to 28, hence the cursor of 29 below.
    HelpFleetRig n;
    n.set(hft_p::kPenCursor, -5);
    n.set(hft_p::kPenOutside, 3);
    n.tick();
    EXPECT_FALSE(n.flag(27)) << "-5 + 1 is past the end: the pass ends with its count of 3";
    EXPECT_EQ(n.get(hft_p::kPenCursor), 29) << "then starts over from 0";
    EXPECT_EQ(n.get(hft_p::kPenOutside), 0);
    // The same start with a count of 0 sets the flag at the first step, although the class-44 moby
    // in row 2 stands outside. It would have been counted a few steps later in the same tick.
    HelpFleetRig m;
    m.set(hft_p::kPenCursor, -5);
    m.set(hft_p::kPenOutside, 0);
    m.pen_moby(2, 44, 170, 170);
    m.tick();
    EXPECT_TRUE(m.flag(27)) << "a pass ended before it reached the moby";
}

// The spot: armed in matrix 96 under water, flag 28 in matrix 100 or 104;
// mounted or hurt under water disarms it.
TEST(HelpFleetSpot, RaisesFlag28AtTheArmedSpot) {
    HelpFleetRig r;
    r.set(hft_p::kSpotArm, kArmBox);
    // A missing first spot matrix must not keep the second from being tested: the flag further
    // down comes through kSpotB alone.
    r.set(hft_p::kSpotA, 30);  // missing
    r.set(hft_p::kSpotB, kSpotBox);
    r.tick();
    r.hero_in(kArmBox);
    r.ctx.hero.state_kind = 18;
    r.tick();
    EXPECT_EQ(r.get(hft_p::kSpotArmed), 0) << "on the surface it stays unarmed";
    r.ctx.hero.state_kind = 17;
    r.tick();
    EXPECT_EQ(r.get(hft_p::kSpotArmed), 1);
    r.hero_in(kSpotBox);
    r.ctx.hero.state = 50;
    r.tick();
    EXPECT_EQ(r.get(hft_p::kSpotArmed), 0) << "mounted: disarmed";
    EXPECT_FALSE(r.flag(28));
    // The hero still stands in the spot box under water, now neither mounted nor hurt. What holds
    // the flag back is just the arming lost in the tick before.
    r.ctx.hero.state = 0;
    r.tick();
    EXPECT_FALSE(r.flag(28)) << "unarmed, the spot does nothing";
    r.hero_in(kArmBox);
    r.tick();
    // The disarming step runs before the arming step in the same tick. A hero hurt inside the
    // arming box therefore ends the tick armed, while one hurt elsewhere stays disarmed.
    r.ctx.hero.state = 118;
    r.tick();
    EXPECT_EQ(r.get(hft_p::kSpotArmed), 1) << "hurt under water in the arming box: disarmed, then armed again";
    r.ctx.hero.state = 0;
    r.hero_in(kSpotBox);
    r.tick();
    EXPECT_TRUE(r.flag(28));
    EXPECT_EQ(r.game().message_id, 21462);
    // The sequence number is read here and not expected to be 1. With no pen mobys in this rig the
    // pen scan has already raised flag 27 in the fourth tick, with a message of its own.
    const int32_t seq = r.game().message_seq;
    r.tick();
    EXPECT_EQ(r.game().message_seq, seq) << "raised once";
}

// The stall help: strictly more than 600 ticks in the matrix, then 1800.
// Outside the water matrices the water step clears the matrix last helped
// in every tick, so a hero who stays is helped again after 1800 more.
TEST(HelpFleetStall, NeedsMoreThan600TicksThen1800) {
    HelpFleetRig r;
    // Owning item 31 is a condition of this help; the "no item" case of the next test shows it
    // withheld otherwise.
    r.inventory.bytes[31] = 1;
    r.set(hft_p::kStall, kStallBox);
    // The start tick is spent with the hero outside the matrix, so the 600 ticks below are exactly
    // the count.
    r.tick();
    r.hero_in(kStallBox);
    for (int k = 0; k < 600; ++k) r.tick();
    EXPECT_EQ(r.asked(), -1) << "600 ticks are not enough";
    EXPECT_EQ(r.get(hft_p::kStallTicks), 600);
    r.tick();
    EXPECT_EQ(r.asked(), 15002);
    // The pending index is one above the slot used in the help record: 125 here against slot 124
    // below, and likewise 130 against 129 and 139 against 138.
    EXPECT_EQ(r.game().help_state.pending_index, 125u);
    EXPECT_EQ(r.get(hft_p::kStallLimit), 1800);
    EXPECT_EQ(r.get(hft_p::kHelped), -1) << "the water step, outside every water matrix, clears it again";
    EXPECT_EQ(r.get(hft_p::kStallTicks), 0);
    // Without this asked() would go on showing the first request, and the second could not be told
    // from it.
    r.help_done();
    for (int k = 0; k < 1800; ++k) r.tick();
    EXPECT_EQ(r.asked(), -1) << "1800 are not enough";
    r.tick();
    EXPECT_EQ(r.asked(), 15002);
    r.help_done();
    r.hero_at(170, 170, 8);
    r.tick();
    EXPECT_EQ(r.get(hft_p::kHelped), -1);
    EXPECT_EQ(r.get(hft_p::kStallTicks), 0) << "leaving clears the count";
}

TEST(HelpFleetStall, GivesItOnlyWhenEverythingHolds) {
    struct Case {
        const char* what;
        // Just -1 means that no class-78 moby is needed. Another negative row, or one past the
        // table, fails the condition and does not waive it.
        int32_t need;        // the class-78 row (-1 none)
        uint16_t need_class;
        uint8_t need_state;
        uint32_t kind;
        bool owns;
        bool busy;
        // A seen slot suppresses the request alone: the count is still cleared and the limit still
        // rises to 1800, as if the help had been given.
        bool seen;           // slot 124 seen: the request is skipped, the rest goes on
        bool given;
    };
    const Case cases[] = {
        {"all holds", -1, 0, 0, 0, true, false, false, true},
        {"walking", -1, 0, 0, 1, true, false, false, true},
        {"held", -1, 0, 0, 9, true, false, false, true},
        {"jumping", -1, 0, 0, 2, true, false, false, false},
        {"no item", -1, 0, 0, 0, false, false, false, false},
        {"help busy", -1, 0, 0, 0, true, true, false, false},
        {"class 78 up", 5, 78, 1, 0, true, false, false, true},
        {"class 78 in state 3", 5, 78, 3, 0, true, false, false, false},
        {"class 78 in state 253", 5, 78, 253, 0, true, false, false, false},
        {"class 78 in state 254", 5, 78, 254, 0, true, false, false, false},
        {"another class", 5, 79, 1, 0, true, false, false, false},
        {"row past the table", 500, 78, 1, 0, true, false, false, false},
        {"another negative row", -2, 78, 1, 0, true, false, false, false},
        {"slot 124 seen", -1, 0, 0, 0, true, false, true, true},
    };
    for (const Case& c : cases) {
        HelpFleetRig r;
        r.inventory.bytes[31] = c.owns ? 1 : 0;
        r.set(hft_p::kStall, kStallBox);
        r.set(hft_p::kStallMoby, c.need);
        r.moby(5).class_id = c.need_class;
        r.moby(5).state = c.need_state;
        // Here the top bit alone, with no level bit, is enough for the slot to count as seen. The
        // area help below looks at the level's bit instead.
        if (c.seen) help_record_store(r.game(), 124, HintSlot{0x80000000u, 1, 0});
        r.tick();
        r.hero_in(kStallBox);
        r.ctx.hero.state_kind = c.kind;
        r.game().help_state.busy = c.busy ? 1 : 0;
        // 601 ticks are the first count above the limit of 600, so the help is given in the last
        // tick of the loop or not at all.
        for (int k = 0; k < 601; ++k) r.tick();
        EXPECT_EQ(r.get(hft_p::kStallLimit), c.given ? 1800 : 600) << c.what;
        EXPECT_EQ(r.asked(), c.given && !c.seen ? 15002 : -1) << c.what;
        // A refused help does not restart the wait: the count runs on past the limit to 601, and
        // the limit stays at 600.
        EXPECT_EQ(r.get(hft_p::kStallTicks), c.given ? 0 : 601) << c.what;
    }
}

TEST(HelpFleetArea, AsksFor15005InItsMatrixWithoutItem4) {
    struct Case {
        const char* what;
        bool inside, owns, met_here, met_elsewhere;
        bool asked;
    };
    const Case cases[] = {
        {"inside", true, false, false, false, true},
        {"outside", false, false, false, false, false},
        {"owns item 4", true, true, false, false, false},
        {"met on this level", true, false, true, false, false},
        {"met on another level only", true, false, false, true, true},
    };
    for (const Case& c : cases) {
        HelpFleetRig r;
        r.inventory.bytes[4] = c.owns ? 1 : 0;
        r.set(hft_p::kWater1, kWaterBox);
        // Bit 17 stands for the rig's current level, 17. The next line sets bit 5 instead, and a
        // text met there does not stop the request here.
        if (c.met_here) help_record_store(r.game(), 129, HintSlot{0x80000000u | 1u << 17, 1, 0});
        if (c.met_elsewhere) help_record_store(r.game(), 129, HintSlot{0x80000000u | 1u << 5, 1, 0});
        r.tick();
        if (c.inside) r.hero_in(kWaterBox);
        // One tick inside is enough. Unlike the stall and water helps this one has no waiting
        // time, and the hero need not be swimming.
        r.tick();
        EXPECT_EQ(r.asked(), c.asked ? 15005 : -1) << c.what;
        if (c.asked) {
            EXPECT_EQ(r.game().help_state.pending_index, 130u) << c.what;
        }
    }
}

// More than 3600 ticks in a water matrix, in the water, without the
// thrust; the thrust resets the count every tick.
TEST(HelpFleetWater, Needs3600TicksWithoutTheThrust) {
    struct Case {
        const char* what;
        // Being in the water shows either in the kind (17 or 18) or in the state (106, 118 or
        // 130), so the last three wet cases leave the kind at 0.
        uint32_t kind, state;
        bool thrust_at_3000;
        bool given;
    };
    const Case cases[] = {
        {"underwater", 17, 0, false, true},
        {"on the surface", 18, 0, false, true},
        {"drowned", 0, 106, false, true},
        {"hurt under water", 0, 118, false, true},
        {"eaten in the water", 0, 130, false, true},
        {"dry", 0, 0, false, false},
        {"the thrust at 3000", 17, 0, true, false},
    };
    for (const Case& c : cases) {
        HelpFleetRig r;
        // Item 4 has the opposite effect on the two helps: it silences 15005 above and is required
        // for 20014 here.
        r.inventory.bytes[4] = 1;
        r.set(hft_p::kWater2, kWater2Box);
        r.tick();
        r.hero_in(kWater2Box);
        r.ctx.hero.state_kind = c.kind;
        r.ctx.hero.state = c.state;
        for (int k = 0; k < 3600; ++k) {
            // The thrust tick takes the place of an ordinary one, so the loop still makes 3600
            // ticks. The count restarts at k = 3000 and stands at only 600 after the extra tick
            // below, far from the limit.
            if (c.thrust_at_3000 && k == 3000) {
                r.ctx.hero.state = 53;
                r.tick();
                EXPECT_EQ(r.get(hft_p::kWaterTicks), 0) << c.what;
                r.ctx.hero.state = c.state;
                continue;
            }
            r.tick();
        }
        EXPECT_EQ(r.asked(), -1) << c.what << ": 3600 are not enough";
        r.tick();
        EXPECT_EQ(r.asked(), c.given ? 20014 : -1) << c.what;
        if (!c.given) continue;
        EXPECT_EQ(r.game().help_state.pending_index, 120u);
        // The matrix stays recorded here because the hero is still inside a water matrix. The
        // stall help's record is wiped in the same tick, since its box is not one of them.
        EXPECT_EQ(r.get(hft_p::kHelped), kWater2Box);
        EXPECT_EQ(r.get(hft_p::kWaterTicks), 0);
    }
    // Without item 4 nothing.
    HelpFleetRig r;
    r.set(hft_p::kWater2, kWater2Box);
    r.tick();
    r.hero_in(kWater2Box);
    r.ctx.hero.state_kind = 17;
    // Lacking the item withholds the request but does not stop the count, which runs on past 3600
    // to 3700.
    for (int k = 0; k < 3700; ++k) r.tick();
    EXPECT_EQ(r.asked(), -1);
    EXPECT_EQ(r.get(hft_p::kWaterTicks), 3700);
}

// Without the level's shapes every matrix test is false: no helps, no spot,
// every live pen moby outside.
TEST(HelpFleet, WithoutLevelShapesNoMatrixHoldsTheHero) {
    HelpFleetRig r;
    r.game().shared_level_record = nullptr;
    r.inventory.bytes[31] = 1;
    r.set(hft_p::kStall, kStallBox);
    r.set(hft_p::kSpotArm, kArmBox);
    r.set(hft_p::kPen, kPenBox);
    // The moby stands at the pen's centre and would count as inside if the shapes were there. Flag
    // 27 staying clear shows that the failed test puts it outside.
    r.pen_moby(40, 44, 150, 100);
    r.hero_in(kStallBox);
    r.ctx.hero.state_kind = 17;
    // 700 ticks would be enough for the stall help if its matrix could hold the hero.
    for (int k = 0; k < 700; ++k) r.tick();
    EXPECT_EQ(r.get(hft_p::kStallTicks), 0);
    EXPECT_EQ(r.get(hft_p::kSpotArmed), 0);
    EXPECT_EQ(r.asked(), -1);
    EXPECT_FALSE(r.flag(27));
}

// ---- The camera sequence -----------------------------------------------------------

struct HftTour : HelpFleetRig {
    // The fourth matrix is never looked at by the camera in these tests. It just has to differ
    // from -1, since one -1 among the four keeps the sequence from running.
    HftTour() {
        set(hft_p::kTourStart, kTourBox);
        set(hft_p::kTourFirst, kFirstBox);
        set(hft_p::kTourSecond, kSecondBox);
        set(hft_p::kTourFourth, 0);
    }
    void look_from(float x, float y, float yaw) {
        ctx.view_position = {hftw(x), hftw(y), hftw(10), hftw(1)};
        ctx.camera_yaw = hftw(yaw);
    }
    // The watcher appends to the queue and does not empty it, so this counts what has gathered
    // since the test last cleared it.
    size_t requests(uint16_t code) {
        size_t n = 0;
        for (const SceneRequest& s : game().scene_requests) n += s.code == code ? 1 : 0;
        return n;
    }
    // The cache is a pair of frame and snapshot. One from an earlier frame gives an empty list, so
    // this has to be called after a tick and before the frame moves again. Entries of kind 255 are
    // left out as empty.
    std::vector<HeroOverride> overrides() {
        std::vector<HeroOverride> out;
        const auto& c = game().hero_snapshot_cache;
        if (!c || c->first != ctx.frame) return out;
        for (const HeroOverride& o : c->second.overrides)
            if (o.kind != 255) out.push_back(o);
        return out;
    }
};

TEST(HelpFleetTour, ShowsTwoPlacesOnceAndReleasesTheHero) {
    HftTour r;
    r.tick();
    EXPECT_EQ(r.done_byte(), 0);
    r.hero_in(kTourBox);
    r.look_from(100, 150, 0.0f);
    // The camera already faces the first place in this tick, yet the state goes no further than
    // kFirstPlace: the heading is first tested in the tick after the start.
    r.tick();
    EXPECT_EQ(r.asked(), 17000);
    EXPECT_EQ(r.game().help_state.pending_index, 139u);
    EXPECT_EQ(r.moby(kHftRow).state, hft_s::kFirstPlace);
    EXPECT_EQ(r.get(hft_p::kTourTimer), 180);
    const auto hold = r.overrides();
    ASSERT_EQ(hold.size(), 1u);
    EXPECT_EQ(hold[0].kind, 0);
    EXPECT_EQ(hold[0].word_arg, 114u);
    // The first place lies along +x from the camera: facing it within 2
    // degrees turns to the second.
    r.game().scene_requests.clear();
    // 0.5 radians is about 28.6 degrees off, so the state stays, and the tick asks both for the
    // hold (code 17) and for the turn (code 13).
    r.look_from(100, 150, 0.5f);
    r.tick();
    EXPECT_EQ(r.moby(kHftRow).state, hft_s::kFirstPlace);
    EXPECT_EQ(r.requests(17), 1u);
    ASSERT_EQ(r.requests(13), 1u);
    for (const SceneRequest& s : r.game().scene_requests) {
        if (s.code != 13) continue;
        // The argument carries a float as raw bits, so the bits are compared. The value is 1.5
        // degrees in radians.
        EXPECT_EQ(s.argument, hftw(0.02617994f).bits);
        const auto* body = std::get_if<ScenePoints>(&s.body);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->point[0].to_host(), 200.0f);
        EXPECT_EQ(body->point[1].to_host(), 150.0f);
    }
    // 0.034 radians is about 1.95 degrees, just inside the limit of 2.
    r.look_from(100, 150, 0.034f);
    r.tick();
    EXPECT_EQ(r.moby(kHftRow).state, hft_s::kSecondPlace);
    EXPECT_EQ(r.get(hft_p::kTourTimer), 60);
    // 59 ticks of waiting, holding the camera, then the turn to the second
    // place (along +y from (100, 150)).
    r.game().scene_requests.clear();
    // The camera faces the second place during the whole wait, and still the state does not move
    // on. The heading does not count until the timer has run out.
    r.look_from(100, 150, 1.5707964f);
    for (int k = 0; k < 59; ++k) r.tick();
    EXPECT_EQ(r.get(hft_p::kTourTimer), 1);
    EXPECT_EQ(r.requests(17), 59u);
    EXPECT_EQ(r.requests(13), 0u);
    EXPECT_EQ(r.moby(kHftRow).state, hft_s::kSecondPlace);
    // The camera looks away before the 60th tick, in which the timer reaches 0 and the turn is
    // asked for at once. Had it still faced the place, this tick could not show the turn apart
    // from the end of the sequence.
    r.look_from(100, 150, 0.0f);
    r.tick();
    EXPECT_EQ(r.get(hft_p::kTourTimer), 0);
    EXPECT_EQ(r.requests(13), 1u);
    EXPECT_EQ(r.moby(kHftRow).state, hft_s::kSecondPlace) << "not facing yet";
    // 1.56 is about 0.6 degrees short of the quarter turn, so the sequence ends in this tick. The
    // release has to be read before another tick.
    r.look_from(100, 150, 1.56f);
    r.tick();
    EXPECT_EQ(r.moby(kHftRow).state, hft_s::kWatching);
    EXPECT_EQ(r.done_byte(), 1);
    const auto release = r.overrides();
    ASSERT_EQ(release.size(), 1u);
    EXPECT_EQ(release[0].kind, 7);
    // Never again.
    r.help_done();
    // The hero is still in the starting matrix, so the done byte alone keeps the sequence from
    // starting again.
    r.tick();
    EXPECT_EQ(r.moby(kHftRow).state, hft_s::kWatching);
    EXPECT_EQ(r.asked(), -1);
}

// The heading difference is taken round the circle: a heading a whole turn
// less 0.03 away faces the place.
TEST(HelpFleetTour, FacesAcrossTheHalfTurn) {
    HftTour r;
    r.set(hft_p::kTourFirst, kStallBox);  // (90, 90) seen from (100, 90.3): about -178.3 degrees
    r.tick();
    r.hero_in(kTourBox);
    r.tick();
    ASSERT_EQ(r.moby(kHftRow).state, hft_s::kFirstPlace);
    // d is about -3.112. The yaw on the next line is a whole turn less 0.03 below it, so the plain
    // difference is some 358 degrees. Taken round the circle it is 0.03 radians, about 1.7
    // degrees, and within the limit.
    const float d = std::atan2(90.0f - 90.3f, 90.0f - 100.0f);
    r.look_from(100, 90.3f, d - 6.2831855f + 0.03f);
    r.tick();
    EXPECT_EQ(r.moby(kHftRow).state, hft_s::kSecondPlace);
}

TEST(HelpFleetTour, NeverRunsWithAMatrixOfMinusOneOrAfterTheGroupEnds) {
    struct Case {
        const char* what;
        uint64_t at;   // the matrix set to -1 (0: none)
        bool group_ended;
        bool runs;
    };
    const Case cases[] = {
        {"all set", 0, false, true},
        {"start -1", hft_p::kTourStart, false, false},
        {"second -1", hft_p::kTourSecond, false, false},
        {"first -1", hft_p::kTourFirst, false, false},
        {"fourth -1", hft_p::kTourFourth, false, false},
        {"group ended", 0, true, false},
    };
    for (const Case& c : cases) {
        HftTour r;
        if (c.at != 0) r.set(c.at, -1);
        if (c.group_ended) {
            r.set(hft_p::kTourGroup, 4);
            // The request's second number matches the group set just above, which is how the
            // watcher knows its own group. It is queued before the first tick.
            r.game().flow_requests.push_back({2, 4, 0});
        }
        r.tick();
        r.hero_in(kTourBox);
        r.tick();
        EXPECT_EQ(r.moby(kHftRow).state, c.runs ? hft_s::kFirstPlace : hft_s::kWatching) << c.what;
        // A sequence that cannot run is marked done at once, so a done byte of 1 does not prove
        // that it was shown.
        EXPECT_EQ(r.done_byte(), c.runs ? 0 : 1) << c.what;
    }
}

// An open help text is closed first; the sequence starts when 17000 or
// another text is up, and waits when the help record takes nothing.
TEST(HelpFleetTour, StartsOnItsHelpOrAnotherTextUp) {
    struct Case {
        const char* what;
        bool seen138;
        bool slot139_off;
        bool open;
        bool other_pending;
        bool starts;
        int32_t asked;
    };
    const Case cases[] = {
        {"asks for 17000", false, false, false, false, true, 17000},
        {"an open text is closed and 17000 asked", false, false, true, false, true, 17000},
        {"138 seen, nothing up", true, false, false, false, false, -1},
        {"139 switched off", false, true, false, false, false, -1},
        {"138 seen, another text pending", true, false, false, true, true, 15005},
    };
    for (const Case& c : cases) {
        HftTour r;
        // With slot 138 seen 17000 is not taken, and the sequence waits unless another text is up.
        // The last case has 15005 pending: the sequence starts on it and leaves that request as it
        // was.
        if (c.seen138) help_record_store(r.game(), 138, HintSlot{0x80000000u, 1, 0});
        if (c.slot139_off) help_record_store(r.game(), 139, HintSlot{0, -1, 0});
        r.tick();
        if (c.open) {
            r.game().help_state.open = 1;
            r.game().help_state.kind = 1;
        }
        if (c.other_pending) r.game().help_state.reset_word = 15005;
        r.hero_in(kTourBox);
        r.tick();
        EXPECT_EQ(r.game().help_state.open, 0) << c.what;
        EXPECT_EQ(r.asked(), c.asked) << c.what;
        EXPECT_EQ(r.moby(kHftRow).state, c.starts ? hft_s::kFirstPlace : hft_s::kWatching) << c.what;
        // Waiting is not finishing: the done byte stays 0 in the refused cases, so the sequence
        // can still start in a later tick.
        EXPECT_EQ(r.done_byte(), 0) << c.what;
    }
}

// ---- Headless ----------------------------------------------------------------------

// The watcher over 900 ticks: a beast wandering into the pen, the hero
// stalling, swimming, arming and finding the spot, then walking into the
// sequence's matrix with the camera sweeping round.
struct HelpFleetRun {
    HftTour r;
    HelpFleetRun() {
        r.inventory.bytes[31] = 1;
        // With item 4 owned the area help stays silent in kWaterBox, and the 300 ticks in
        // kStallBox are too few for the stall help. The count rises and is cleared without a
        // request.
        r.inventory.bytes[4] = 1;
        r.set(hft_p::kStall, kStallBox);
        r.set(hft_p::kWater1, kWaterBox);
        r.set(hft_p::kPen, kPenBox);
        r.set(hft_p::kSpotArm, kArmBox);
        r.set(hft_p::kSpotA, kSpotBox);
        r.pen_moby(40, 1382, 160, 100);
        r.pen_moby(41, 44, 150, 100);
    }
    void tick(uint64_t t) {
        // The beast moves one unit in 30 ticks, from 160 to 150. It reaches the pen's edge at 152
        // around t = 240, and a full pass must then find it inside before flag 27 can be set.
        r.place(40, 160.0f - std::min(10.0f, float(t) / 30.0f), 100, 8);
        // Both are set back each tick, so a phase below that does not name the water leaves the
        // hero dry.
        r.ctx.hero.state_kind = 0;
        r.ctx.hero.state = 0;
        if (t < 300) {
            r.hero_in(kStallBox);
        } else if (t < 450) {
            r.hero_in(kWaterBox);
            r.ctx.hero.state_kind = 17;
        } else if (t < 500) {
            r.hero_in(kArmBox);
            r.ctx.hero.state_kind = 17;
        } else if (t < 520) {
            r.hero_in(kSpotBox);
        } else {
            r.hero_in(kTourBox);
        }
        if (t % 97 == 0) r.help_done();
        // The yaw grows by 0.013 radians a tick, about 0.75 degrees, and wraps into -pi to pi.
        // That is finer than the 2-degree limit on either side, so the sweep cannot jump over a
        // heading the sequence waits for.
        r.ctx.camera_yaw = hftw(std::fmod(0.013f * float(t), 6.2831855f) - 3.1415927f);
        // Emptied before the update, so that the digest's request count is that of this tick and
        // not a running total.
        r.game().scene_requests.clear();
        ++r.ctx.frame;
        help_fleet_update(r.ctx, kHftRow);
    }
};

void help_fleet_digest(Digest& d, const std::unique_ptr<HelpFleetRun>& run) {
    const MobyRecord& m = run->r.moby(kHftRow);
    // The whole block is digested, so a changed offset or a new field in it alters the pinned
    // values even if the behaviour is the same.
    d.add(m.state, m.pvars, run->r.game().story_flags);
    const GameState& g = run->r.game();
    d.add(g.help_state.reset_word, g.help_state.pending_index, g.message_seq, g.message_id);
    d.add(static_cast<uint64_t>(g.scene_requests.size()));
    for (const HeroOverride& o : run->r.overrides()) d.add(o.kind, o.word_arg);
}

// The name and the 900 must agree with the test below. The values depend on the script in
// HelpFleetRun::tick and on what help_fleet_digest adds, in its order.
const test::GoldenDigests kHelpFleetGoldens[] = {
    {"HelpFleet", 900, 0xaae63fc29d8e8c47,
     {0xd7021c54a6624b32, 0x0f9a5f47b5a4bda0, 0xfdbf5a4d64a7eec9, 0xc4aa09feb108f8f1, 0x5107b6f9c2d25ed9,
      0xd156f38f2461a412, 0xcfd104a64a945639, 0x46206ec7e9aa4128, 0x3d992b083597b81e, 0x1895dcf29107a1bd,
      0x026ce98d42c350de, 0x026ce98d42c350de, 0x026ce98d42c350de, 0xb9eaa86c1b5bf92c, 0x87c9e47aaf412ce5,
      0x89c843bad305f28a}},
};

TEST(HelpFleetHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<HelpFleetRun>(); };
    const auto tick = [](std::unique_ptr<HelpFleetRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, help_fleet_digest, 900);
    // A second run from a fresh rig has to give the same digests, which catches state carried over
    // between runs even where the pinned values would not tell the cause.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, help_fleet_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kHelpFleetGoldens, "HelpFleet", digests));
    // A watcher that did nothing would also repeat perfectly. Asking for more than 100 different
    // digests shows that the script really drives it.
    EXPECT_GT(test::distinct_digests(digests), 100u);
}

}  // namespace
}  // namespace qz::game
