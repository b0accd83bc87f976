// The rorive help unit: which message each rule posts and when it stays
// quiet, the swim and water-entry counters, the slots it counts or switches
// off, the once-only press of the watched switch (a short block watches row
// 0), and a scripted walk through its cuboids in a headless run, pinned.
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hud/help_machine.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/help.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace rrh = rorive_help_pvar;

// Rows of the moby table. Row 0 has no name here because one switch test cuts the unit's block
// short and so makes it watch that row.
constexpr uint64_t kRrhUnit = 1, kRrhSwitch = 2, kRrhPad = 3;
// Boxes 0 to 11 sit at x 20 to 130, ten apart, so the hero's resting place at x 500 is well clear
// of the last one.
constexpr size_t kRrhBoxes = 12;
// Used as a bit number in a help slot's level mask, so this level owns bit 5.
constexpr uint32_t kRrhLevel = 5;
using RrhShown = std::pair<int32_t, uint32_t>;

// Box k: a level cuboid round (20 + 10k, 200, 8). The unit in row 1 with a
// 112-byte block, every cuboid -1, groups 3 (G1) and 4 (G2) present, the
// switch W in row 2 (a floor switch in state 1), a class-998 moby in row 3;
// the help table holds every index; nothing owned; the hero far from every
// box, not standing; frame 100, help level 5.
struct RoriveHelpRig : test::UnitArena {
    // The context keeps the addresses of this member and the next, so a copied or moved rig would
    // still point into the old one. That is why helpers hand rigs around by unique_ptr.
    InventoryCopy inventory;
    LevelGroupRecords groups;
    // Each post in the order it came, as message id and help slot; the walk's digest and its final
    // list read it.
    std::vector<RrhShown> shown;
    // Frame number of the next tick. It starts past the first 60 frames, so the level-start rules
    // stay out of a case unless the case sets it back.
    uint64_t tick_no = 100;
    RoriveHelpRig() : UnitArena(4) {
        // The shared record is copied, given its own shapes and then put in place of the old one,
        // so nothing is written through a pointer that others may hold.
        auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>();
        for (size_t k = 0; k < kRrhBoxes; ++k)
            shapes->cuboids.push_back(test::cuboid_at(20.0f + 10.0f * float(k), 200, 8));
        record->shapes = shapes;
        game().shared_level_record = record;
        MobyRecord& m = moby(kRrhUnit);
        m.class_id = kRoriveHelpClass;
        m.state = 1;
        // A zero word is itself an index, of cuboid 0, group 0 or row 0, so the words that should
        // name nothing have to be set to -1 below.
        m.pvars.assign(112, 0);
        for (uint64_t o : {rrh::kBoxItem, rrh::kBoxGroup, rrh::kBoxPackA, rrh::kBoxPackB, rrh::kBoxAbsence,
                           rrh::kBoxAmmo, rrh::kBoxSwim})
            word(o, -1);
        word(rrh::kGroupOne, 3);
        word(rrh::kGroupTwo, 4);
        word(rrh::kSwitch, int32_t(kRrhSwitch));
        MobyRecord& s = moby(kRrhSwitch);
        s.state = 1;
        s.pvars.assign(8, 0);
        pvar_write_u32(ctx.table, kRrhSwitch, 0, uint32_t(-1));
        // Row 0 is given the same state and first word as the switch, so that it can be pressed in
        // its stead.
        moby(0).state = 1;
        moby(0).pvars.assign(8, 0);
        pvar_write_u32(ctx.table, 0, 0, uint32_t(-1));
        moby(kRrhPad).class_id = 998;
        moby(kRrhPad).state = 1;
        groups.level = game().current_level;
        // Five members for every group, so a group rule passes on size until a case lowers the
        // number.
        groups.words.fill(5);
        ctx.level_groups = &groups;
        ctx.inventory = &inventory;
        HelpState& h = game().help_state;
        h.help_table = std::make_shared<const std::vector<uint16_t>>(442, 0);
        h.progress.level = kRrhLevel;
        // Slot stamps count in units of 600 frames. A slot stamped 0 is therefore 700000 frames
        // old here, beyond the longest wait in the cases (216000), so the time rules start open.
        h.progress.play_time = 700000;
        game().level_bytes.assign(128, 0);
        ctx.hero.state_kind = 0;
        ctx.hero.ground_hit_kind = 0;
        hero_at(500, 200);
    }
    // Grows the block first so that the word fits. A test that cut the block short must keep in
    // mind that writing a later word undoes the cut.
    void word(uint64_t offset, int32_t v) {
        pvar_extend(ctx.table, kRrhUnit, offset + 4);
        pvar_write_u32(ctx.table, kRrhUnit, offset, uint32_t(v));
    }
    int32_t i32(uint64_t offset) { return int32_t(pvar_read_u32(ctx.table, kRrhUnit, offset)); }
    // Points the given box word at cuboid k and puts the hero at its centre: k = 2 gives x 40.
    // Both are needed, since all box words start at -1.
    void in_box(uint64_t offset, int32_t k) {
        word(offset, k);
        hero_at(20.0f + 10.0f * float(k), 200);
    }
    // Replaces the whole slot, so mask and stamp fall back to 0 when left out. A count of -1 means
    // the message is switched off.
    void slot(uint64_t s, int16_t count, uint32_t mask = 0, uint16_t stamp = 0) {
        help_record_store(game(), s, {mask, count, stamp});
    }
    int16_t count(uint64_t s) { return help_record_slot(game(), s).shown; }
    // State 255 is how a group reads once it is gone; at() throws on a number outside the array.
    void gone(uint32_t g) { groups.states.at(g) = 255; }
    // One tick; a message posted is shown at once (its slot counted) and the
    // help system freed again.
    std::optional<RrhShown> tick() {
        // The increment comes after the read, so a test that sets tick_no to 59 gets its tick on
        // frame 59.
        ctx.frame = tick_no++;
        rorive_help_update(ctx, kRrhUnit);
        HelpState& h = game().help_state;
        // The word holds the id of the posted message, and -1 when there is none.
        if (h.reset_word == -1) return std::nullopt;
        const RrhShown s{h.reset_word, h.pending_index};
        // The count goes to the slot, the second of the pair, and not to the message id: message
        // 2013 counts slot 72.
        help_record_mark_shown(game(), s.second);
        // Must follow the copy taken above. Left set, the word would make the next quiet tick look
        // like another post of the same message.
        h.reset_word = -1;
        shown.push_back(s);
        return s;
    }
};

// The mask a slot carries once counted on this level: bit 5 for the level plus the top bit,
// 0x80000020.
constexpr uint32_t kRrhHere = (1u << kRrhLevel) | 0x80000000u;

// Most rules appear as a pair, one case that just meets the condition and one that just fails it,
// so a limit that moves by one breaks a case.
TEST(RoriveHelp, EachRulePostsItsMessageOnlyWhenItHolds) {
    struct Case {
        const char* what;
        std::function<void(RoriveHelpRig&)> set;
        // Message id and slot expected from a single tick; nullopt means the unit has to stay
        // quiet.
        std::optional<RrhShown> want;
    };
    const Case cases[] = {
        {"nothing", [](RoriveHelpRig&) {}, std::nullopt},
        {"swimming in K5, counter at 361",
         [](RoriveHelpRig& r) {
             r.in_box(rrh::kBoxSwim, 2), r.ctx.hero.state_kind = 18;
             // The tick adds one before it compares with 361. So 361 becomes 362 and posts, while
             // 360 in the next case becomes 361 and does not.
             r.word(rrh::kSwimTicks, 361);
         },
         RrhShown{1008, 68}},
        {"swimming in K5, counter at 360",
         [](RoriveHelpRig& r) {
             r.in_box(rrh::kBoxSwim, 2), r.ctx.hero.state_kind = 18;
             r.word(rrh::kSwimTicks, 360);
         },
         std::nullopt},
        {"swimming in K5, 1008 already shown on this level",
         [](RoriveHelpRig& r) {
             r.in_box(rrh::kBoxSwim, 2), r.ctx.hero.state_kind = 18;
             r.word(rrh::kSwimTicks, 400);
             // The mask holds bit 5, this level's own, which keeps the message quiet although the
             // counter is well past its limit.
             r.slot(68, 1, kRrhHere);
         },
         std::nullopt},
        {"swimming in K5, 1008 shown on another level",
         [](RoriveHelpRig& r) {
             r.in_box(rrh::kBoxSwim, 2), r.ctx.hero.state_kind = 18;
             r.word(rrh::kSwimTicks, 400);
             // Bit 0 belongs to another level, so the message is still due here.
             r.slot(68, 1, 0x80000000u | 1u);
         },
         RrhShown{1008, 68}},
        {"K3 after a long absence", [](RoriveHelpRig& r) { r.in_box(rrh::kBoxAbsence, 3); }, RrhShown{2013, 72}},
        {"K3, slot 157 stamped recently",
         [](RoriveHelpRig& r) {
             r.in_box(rrh::kBoxAbsence, 3);
             // Stamp 1000 is frame 600000, which is 100000 frames ago and short of the 216000 that
             // have to pass.
             r.slot(157, 1, 0, 1000);
         },
         std::nullopt},
        {"level start: 20007",
         [](RoriveHelpRig& r) {
             // Frame 59 is the last one in which the level-start rule runs; the next case takes
             // frame 60 and gets nothing.
             r.tick_no = 59;
             r.slot(160, 1);
         },
         RrhShown{20007, 81}},
        {"after frame 60: no 20007",
         [](RoriveHelpRig& r) {
             r.tick_no = 60;
             r.slot(160, 1);
         },
         std::nullopt},
        {"level start: 20008", [](RoriveHelpRig& r) { r.tick_no = 0, r.slot(177, 2); }, RrhShown{20008, 114}},
        {"K1 without item 22: 5002", [](RoriveHelpRig& r) { r.in_box(rrh::kBoxItem, 4); }, RrhShown{5002, 35}},
        {"K1 without item 22, standing", [](RoriveHelpRig& r) { r.in_box(rrh::kBoxItem, 4), r.ctx.hero.ground_hit_kind = 1; },
         std::nullopt},
        {"K1 without item 22, slot 35 fresh",
         [](RoriveHelpRig& r) {
             r.in_box(rrh::kBoxItem, 4);
             r.slot(35, 1, 0, 1166);  // 700000 - 699600 < 1081
         },
         std::nullopt},
        {"K1 without item 22, slot 35 met 1081 frames ago",
         [](RoriveHelpRig& r) {
             r.in_box(rrh::kBoxItem, 4);
             r.slot(35, 1, 0, 1166);
             // Stamp 1166 is frame 699600, so play time is set to exactly 1081 frames after it.
             // The next case uses 1080 and stays quiet.
             r.game().help_state.progress.play_time = 1166 * 600 + 1081;
         },
         RrhShown{5002, 35}},
        {"K1 without item 22, slot 35 met 1080 frames ago",
         [](RoriveHelpRig& r) {
             r.in_box(rrh::kBoxItem, 4);
             r.slot(35, 1, 0, 1166);
             r.game().help_state.progress.play_time = 1166 * 600 + 1080;
         },
         std::nullopt},
        {"K1 with item 22, slot 36 met before: 5003",
         [](RoriveHelpRig& r) {
             r.in_box(rrh::kBoxItem, 4);
             r.inventory.bytes[22] = 1;
             // The top bit stands for an earlier meeting. Without it this tick would just record
             // the meeting, as SlotsCountedOrSwitchedOff checks.
             r.slot(36, 1, 0x80000000u);
         },
         RrhShown{5003, 36}},
        {"K3, slot 157 met 216000 frames ago",
         [](RoriveHelpRig& r) {
             r.in_box(rrh::kBoxAbsence, 3);
             r.slot(157, 1, 0, 800);
             // Stamp 800 is frame 480000. An age of exactly 216000 frames is still too short; the
             // next case is one frame older and posts.
             r.game().help_state.progress.play_time = 800 * 600 + 216000;
         },
         std::nullopt},
        {"K3, slot 157 met 216001 frames ago",
         [](RoriveHelpRig& r) {
             r.in_box(rrh::kBoxAbsence, 3);
             r.slot(157, 1, 0, 800);
             r.game().help_state.progress.play_time = 800 * 600 + 216001;
         },
         RrhShown{2013, 72}},
        {"K2 with G1 of 5 members",
         [](RoriveHelpRig& r) { r.in_box(rrh::kBoxGroup, 5); }, RrhShown{5005, 38}},
        {"K2, G1 of 2 members",
         [](RoriveHelpRig& r) {
             r.in_box(rrh::kBoxGroup, 5);
             // Entry 3 is the size of the group that kGroupOne names; the other groups keep their
             // five members.
             r.groups.words[3] = 2;
         },
         std::nullopt},
        {"K2, slot 199 stamped within 18001",
         [](RoriveHelpRig& r) {
             r.in_box(rrh::kBoxGroup, 5);
             // Stamp 1140 is frame 684000, just 16000 frames ago, so this one slot holds the hint
             // back.
             r.slot(199, 1, 0, 1140);
         },
         std::nullopt},
        {"riding the board, level byte 0 set",
         [](RoriveHelpRig& r) {
             r.ctx.hero.state_kind = 22;
             r.game().level_bytes[0] = 1;
         },
         RrhShown{5001, 34}},
        {"riding the board, level byte 0 clear", [](RoriveHelpRig& r) { r.ctx.hero.state_kind = 22; }, std::nullopt},
        {"two water entries, hero in KB",
         [](RoriveHelpRig& r) {
             r.in_box(rrh::kBoxPackB, 6);
             r.word(rrh::kWaterEntries, 2);
         },
         RrhShown{5006, 94}},
        {"one water entry, hero in KB",
         [](RoriveHelpRig& r) {
             r.in_box(rrh::kBoxPackB, 6);
             r.word(rrh::kWaterEntries, 1);
         },
         std::nullopt},
        {"K4 with item 15 and 20 rounds",
         [](RoriveHelpRig& r) {
             r.in_box(rrh::kBoxAmmo, 7);
             // Twenty rounds is the least that posts: the same set-up with 19 does not.
             r.inventory.bytes[15] = 1, r.inventory.amounts[15] = 20;
         },
         RrhShown{20000, 74}},
        {"K4 with item 15 and 19 rounds",
         [](RoriveHelpRig& r) {
             r.in_box(rrh::kBoxAmmo, 7);
             r.inventory.bytes[15] = 1, r.inventory.amounts[15] = 19;
         },
         std::nullopt},
        {"K4, slot 166 counted",
         [](RoriveHelpRig& r) {
             r.in_box(rrh::kBoxAmmo, 7);
             r.inventory.bytes[15] = 1, r.inventory.amounts[15] = 20;
             r.slot(166, 1);
         },
         std::nullopt},
        {"help system busy",
         [](RoriveHelpRig& r) {
             r.in_box(rrh::kBoxAbsence, 3);
             r.game().help_state.busy = 1;
         },
         std::nullopt},
        {"slot switched off",
         [](RoriveHelpRig& r) {
             r.in_box(rrh::kBoxAbsence, 3);
             r.slot(72, -1);
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        // A new rig for each case, because a tick changes slots, counters and the unit's block,
        // and a leftover would decide the next case.
        RoriveHelpRig r;
        c.set(r);
        EXPECT_EQ(r.tick(), c.want) << c.what;
    }
}

// The group hint waits until each of five slots was last met 18001 frames
// ago or more.
TEST(RoriveHelp, GroupHintWaitsOnEachOfFiveSlots) {
    const auto rig = [](uint32_t since) {
        auto r = std::make_unique<RoriveHelpRig>();
        r->in_box(rrh::kBoxGroup, 5);
        // Stamp 1136 is frame 681600, so play time ends up the given number of frames after the
        // moment all five slots share.
        r->game().help_state.progress.play_time = 1136 * 600 + since;
        for (const uint64_t s : {200, 199, 204, 194, 201}) r->slot(s, 1, 0, 1136);
        return r;
    };
    EXPECT_EQ(rig(18001)->tick(), (RrhShown{5005, 38}));
    EXPECT_EQ(rig(18000)->tick(), std::nullopt);
    for (const uint64_t quiet : {200, 199, 204, 194, 201}) {
        auto r = rig(18001);
        // One stamp unit later is 600 frames, so this slot was met 17401 frames ago while the
        // other four are at 18001. One recent slot is enough to hold the hint.
        r->slot(quiet, 1, 0, 1137);
        EXPECT_EQ(r->tick(), std::nullopt) << quiet;
    }
}

TEST(RoriveHelp, GroupWordsAtTheirLimits) {
    // The lowest and highest group numbers that count as a group; 256 below is the first that does
    // not.
    for (const int32_t g : {0, 255}) {
        RoriveHelpRig r;
        r.word(rrh::kGroupOne, g);
        // These groups are not marked with gone(). A queued request naming the group is set up
        // instead, and slot 37 must be counted all the same.
        r.game().flow_requests.push_back({2, g, 0});
        r.tick();
        EXPECT_EQ(r.count(37), 1) << g;
    }
    RoriveHelpRig r;
    r.word(rrh::kGroupOne, 256);
    r.tick();
    EXPECT_EQ(r.count(37), 0);
    // The group hint runs only while slot 38's count is 0 or 1.
    for (const int16_t seen : {int16_t{1}, int16_t{2}, int16_t{-1}}) {
        RoriveHelpRig q;
        q.slot(38, seen);
        q.gone(3);
        q.tick();
        // Slot 37 is counted in the same branch as the hint, so its count tells whether that
        // branch ran: 1 for a seen count of 1, and 0 for 2 and -1.
        EXPECT_EQ(q.count(37), seen == 1 ? 1 : 0) << seen;
    }
}

TEST(RoriveHelp, PostedMessageQueued) {
    RoriveHelpRig r;
    std::vector<uint16_t> table(442, 0);
    // Entries take two words each, so word 18 opens entry 9, and 9 is the number the queue must
    // hold afterwards.
    table[2 * 9] = 5001;
    r.game().help_state.help_table = std::make_shared<const std::vector<uint16_t>>(table);
    r.ctx.hero.state_kind = 22;
    r.game().level_bytes[0] = 1;
    EXPECT_EQ(r.tick(), (RrhShown{5001, 34}));
    // The rig's tick clears the posted word but not the queue, so the entry can still be read
    // here.
    EXPECT_EQ(r.game().help_state.queue.count, 1);
    EXPECT_EQ(r.game().help_state.queue.entries[0], 9);
}

TEST(RoriveHelp, SwimCounterGrowsTheBlockNeverResetsAndDivingSwitchesTheHintOff) {
    RoriveHelpRig r;
    // Cut to end before the swim counter, whose four bytes run up to 108. The first swimming tick
    // has to grow the block and count from zero.
    r.ctx.table[kRrhUnit].pvars.resize(100);
    r.in_box(rrh::kBoxSwim, 2);
    r.ctx.hero.state_kind = 18;
    r.tick();
    ASSERT_EQ(r.ctx.table[kRrhUnit].pvars.size(), 108u);
    EXPECT_EQ(r.i32(rrh::kSwimTicks), 1);
    // Counted ticks 1 .. 361 post nothing; the next one (c = 362 > 361) does.
    int posted_at = -1;
    for (int k = 2; k <= 400 && posted_at < 0; ++k)
        if (r.tick()) posted_at = k;
    // Tick 1 ran before the loop, which is why the loop starts at 2 and the post falls on tick
    // 362.
    EXPECT_EQ(posted_at, 362);
    // Out of the water and back: the counter goes on.
    r.ctx.hero.state_kind = 0;
    r.tick();
    const int32_t before = r.i32(rrh::kSwimTicks);
    r.ctx.hero.state_kind = 18;
    r.tick();
    // One tick out of the water neither cleared the counter nor added to it.
    EXPECT_EQ(r.i32(rrh::kSwimTicks), before + 1);

    RoriveHelpRig d;
    d.in_box(rrh::kBoxSwim, 2);
    d.ctx.hero.state_kind = 17;
    d.tick();
    // Diving in the box switches slot 68 off for good, as the swim hint has nothing left to teach.
    EXPECT_EQ(d.count(68), -1);
    // Fourteen bytes is the smallest table with an entry 13, so the bounds check is tried at its
    // edge as well as with the usual size.
    for (const size_t n : {14, 128}) {  // the progress test, the table holding entry 13
        RoriveHelpRig p;
        p.in_box(rrh::kBoxSwim, 2);
        p.game().level_bytes.assign(n, 0);
        p.game().level_bytes[13] = 1;
        p.tick();
        EXPECT_EQ(p.count(68), -1) << n;
    }
}

TEST(RoriveHelp, SlotsCountedOrSwitchedOff) {
    {  // Slot 177 is consumed in the first 60 frames even when 20008 is not posted.
        RoriveHelpRig r;
        r.tick_no = 10;
        r.slot(177, 3);
        // The slot of 20008 has already been counted, so the message stays quiet and the clearing
        // of slot 177 can be seen by itself.
        r.slot(114, 1, 0x80000000u);
        EXPECT_EQ(r.tick(), std::nullopt);
        EXPECT_EQ(r.count(177), 0);
        RoriveHelpRig late;
        late.slot(177, 3);
        late.tick();
        // At frame 100 the level-start rule no longer runs, so the count of 3 is left alone.
        EXPECT_EQ(late.count(177), 3);
    }
    {  // G1 gone: slot 37 counted with this level's bit.
        RoriveHelpRig r;
        r.gone(3);
        r.tick();
        EXPECT_EQ(r.count(37), 1);
        EXPECT_EQ(help_record_slot(r.game(), 37).level_mask, kRrhHere);
    }
    {  // The pack long jump in KA counts slot 94.
        RoriveHelpRig r;
        r.in_box(rrh::kBoxPackA, 8);
        // The jump is read from the hero's state, a different field from the state_kind that the
        // swimming rules read.
        r.ctx.hero.state = 10;
        r.tick();
        EXPECT_EQ(r.count(94), 1);
    }
    {  // The water gadget with item 22 switches slot 36 off, in K1 or not.
        RoriveHelpRig r;
        r.inventory.bytes[22] = 1;
        r.ctx.hero.state_kind = 19;
        r.tick();
        EXPECT_EQ(r.count(36), -1);
    }
    {  // Item 22 in K1, not standing: the first meeting only records slot 36.
        RoriveHelpRig r;
        r.inventory.bytes[22] = 1;
        r.in_box(rrh::kBoxItem, 4);
        EXPECT_EQ(r.tick(), std::nullopt);
        EXPECT_EQ(r.count(36), 1);
    }
}

TEST(RoriveHelp, WaterEntriesCountFromTheSettledPosition) {
    RoriveHelpRig r;
    // The entry counter sits at bytes 96 to 99, so this cut leaves it out and the first counted
    // entry has to grow the block to 100.
    r.ctx.table[kRrhUnit].pvars.resize(96);
    r.word(rrh::kBoxPackA, 8);
    r.hero_at(100, 200);  // inside KA, settled
    r.tick();
    r.hero_at(500, 200);  // far away, just placed: the settled position stays in KA
    // The hold keeps the new position from being taken as settled. Without it the spot in KA would
    // be replaced by x 500 and no entry would count.
    r.ctx.hero.ground_hold = 1;
    r.ctx.hero.state_kind = 18;
    r.tick();  // the settled position (inside KA) counts and is cleared
    EXPECT_EQ(r.ctx.table[kRrhUnit].pvars.size(), 100u);
    EXPECT_EQ(r.i32(rrh::kWaterEntries), 1);
    // All four words of the settled position are cleared after use, so one stay in the box cannot
    // count a second time.
    for (uint64_t k = 0; k < 4; ++k) EXPECT_EQ(r.i32(rrh::kHeroSettled + 4 * k), 0) << k;
    // The last position follows the hero even on the tick that clears the settled one; raw bits
    // are compared, so no rounding is allowed.
    EXPECT_EQ(r.i32(rrh::kHeroLast), int32_t(r.ctx.hero.position.x.bits));
}

TEST(RoriveHelp, WatchedSwitchIsPressedOnce) {
    struct Case {
        const char* what;
        uint64_t frame;
        bool g1_gone, g2_gone, on_pad;
        bool pressed;
    };
    // Frame 4 presses and frame 5 does not, which puts the end of the level-start window between
    // them. Later on a class-998 moby underfoot is needed, and both groups must be gone in either
    // case.
    const Case cases[] = {
        {"level start, both gone", 4, true, true, false, true},
        {"frame 5, both gone, not on a pad", 5, true, true, false, false},
        {"frame 500, both gone, on a class-998 moby", 500, true, true, true, true},
        {"level start, G1 present", 0, false, true, false, false},
        {"level start, G2 present", 0, true, false, false, false},
    };
    for (const Case& c : cases) {
        RoriveHelpRig r;
        r.tick_no = c.frame;
        if (c.g1_gone) r.gone(3);
        if (c.g2_gone) r.gone(4);
        // Standing takes two fields: the kind of ground hit and the row of the moby that was hit.
        if (c.on_pad) r.ctx.hero.ground_hit_kind = 1, r.ctx.hero.ground_hit_moby = kRrhPad;
        r.tick();
        EXPECT_EQ(r.moby(kRrhSwitch).state == 2, c.pressed) << c.what;
        // A pressed switch is marked done by writing -1 over its row number, so a later tick finds
        // no row to press.
        EXPECT_EQ(r.i32(rrh::kSwitch), c.pressed ? -1 : int32_t(kRrhSwitch)) << c.what;
    }
    {  // A block shorter than 88 bytes watches row 0.
        RoriveHelpRig r;
        // The switch word takes bytes 84 to 87, just past this cut, and reads as 0, which is a
        // real row.
        r.ctx.table[kRrhUnit].pvars.resize(84);
        r.tick_no = 0;
        r.gone(0), r.gone(3);  // G2 reads as group 0
        r.tick();
        EXPECT_EQ(r.moby(0).state, 2);
        EXPECT_EQ(r.i32(rrh::kSwitch), -1);
        // Row 0 is put back by hand and the frame set to 0 again. All other conditions hold once
        // more, so the stored -1 is what prevents a second press.
        r.moby(0).state = 1;
        r.tick_no = 0;
        r.tick();
        EXPECT_EQ(r.moby(0).state, 1) << "pressed once";
    }
    {  // A row outside the array: not pressed, still marked done.
        RoriveHelpRig r;
        r.word(rrh::kSwitch, 4000);
        r.tick_no = 0;
        r.gone(3), r.gone(4);
        r.tick();
        EXPECT_EQ(r.i32(rrh::kSwitch), -1);
    }
}

// A 600-tick walk: the hero visits the boxes in turn, swims in K5 for a
// while, jumps in KA, and the groups go at tick 400.
struct RoriveHelpWalk {
    std::unique_ptr<RoriveHelpRig> r = std::make_unique<RoriveHelpRig>();
    RoriveHelpWalk() {
        const uint64_t boxes[] = {rrh::kBoxItem, rrh::kBoxGroup, rrh::kBoxPackA, rrh::kBoxPackB,
                                  rrh::kBoxAbsence, rrh::kBoxAmmo, rrh::kBoxSwim};
        // Stop k uses cuboid k + 1, which matches the positions tick() computes: stop 0 is at x
        // 30, stop 6 at x 90.
        for (size_t k = 0; k < 7; ++k) r->word(boxes[k], int32_t(k + 1));
        r->inventory.bytes[15] = 1, r->inventory.amounts[15] = 30;
        r->tick_no = 0;
        // With the first tick on frame 0 this makes 20008 the first message of the walk.
        r->slot(177, 1);
    }
    void tick(uint64_t t) {
        HeroRecord& h = r->ctx.hero;
        // Forty ticks a stop and eight stops, the last one outside the boxes: a round takes 320
        // ticks and 600 ticks cover almost two.
        const size_t k = (t / 40) % 8;
        if (k < 7) r->hero_at(20.0f + 10.0f * float(k + 1), 200);
        else r->hero_at(500, 200);
        h.state_kind = (t >= 240 && t < 280) || (t >= 520 && t < 560) ? 18 : 0;
        // Stop 2 is KA. The jump state on every third tick there is what counts slot 94.
        h.state = (t / 40) % 8 == 2 && t % 3 == 0 ? 10 : 0;
        h.ground_hold = t % 7 == 0 ? 1 : 0;
        if (t == 400) r->gone(3), r->gone(4);
        // The groups have been gone since tick 400, but the level-start window closed long before,
        // so the switch waits until the hero stands on the pad.
        if (t == 450) h.ground_hit_kind = 1, h.ground_hit_moby = kRrhPad;
        r->game().help_state.progress.play_time += 1;
        r->tick();
    }
};

// Adds the whole list of posts so far, not just the latest, so a wrong message early in the walk
// still shows in every later digest.
void rorive_help_walk_digest(Digest& d, const std::unique_ptr<RoriveHelpWalk>& w) {
    RoriveHelpRig& r = *w->r;
    d.add(r.moby(kRrhUnit).pvars, r.moby(kRrhSwitch).state, r.game().help_state.area, r.game().help_state.queue.entries);
    for (const RrhShown& s : r.shown) d.add(s.first, s.second);
}

// These values depend on the unit's behaviour, on the walk's script and on what the digest adds,
// so a change to any of them alters the numbers.
const test::GoldenDigests kRoriveHelpGoldens[] = {
    {"RoriveHelpWalk", 600, 0x0ad711175aaeb609,
     {0xf461a3bfef80aaac, 0x636d9384a7948dee, 0xd908facde1f79213, 0x77d997b8c1826027, 0x973d4ce5de09bba0,
      0x74ddd37cb2a03c68, 0x4febef2c0a1e430b, 0xde6841e0fdd8e90e, 0x2d201751ce78da57, 0xef1d441026e74928,
      0x08e89ee07c72bd00}},
};

TEST(RoriveHelpHeadless, AScriptedWalkThroughItsCuboids) {
    const auto build = [] { return std::make_unique<RoriveHelpWalk>(); };
    const auto tick = [](std::unique_ptr<RoriveHelpWalk>& w, uint64_t t) { w->tick(t); };
    const auto digests = test::run_headless(build, tick, rorive_help_walk_digest, 600);
    // A second run from a new rig must agree with the first before the pinned values mean
    // anything.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rorive_help_walk_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kRoriveHelpGoldens, "RoriveHelpWalk", digests));
    // Runs the walk once more without digests, so a failure names the messages and not just a hash
    // that differs.
    auto w = build();
    for (uint64_t t = 0; t < 600; ++t) w->tick(t);
    std::vector<int32_t> posted;
    for (const RrhShown& s : w->r->shown) posted.push_back(s.first);
    EXPECT_EQ(posted, (std::vector<int32_t>{20008, 5002, 5005, 2013, 20000}));
    EXPECT_EQ(help_record_slot(w->r->game(), 94).shown, 1);
    EXPECT_EQ(w->r->moby(kRrhSwitch).state, 2);
}

}  // namespace
}  // namespace qz::game
