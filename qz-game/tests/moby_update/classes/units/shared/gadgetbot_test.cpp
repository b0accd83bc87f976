// The gadgetbot's state machine: its rows, the trace lines, the hero's
// commands, the hits it takes and drops, the merge into a pad, the docking
// places, the world box, and a pinned run of scripted commands.
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_companions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/bot_room.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/level_group_fakes.hpp"

namespace qz::game {
namespace {

namespace pv = gadgetbot_pvar;
namespace st = gadgetbot_state;

// The bot's row in the moby table. Links kept in pvars hold the row plus one, so row 2 is written
// as 3 and a link of 0 means there is none.
constexpr uint64_t kBot = 1;

// One bot in the room's middle facing +x, its home under it, the hero 5
// away along +x on the same floor.
// No region slots in use.
void no_regions(test::BotRoom& r, uint64_t row) {
    // All ones marks a slot as unused. Set-up counts the slots that hold anything else, so a slot
    // left at 0 would count as a region.
    for (uint32_t n = 0; n < kGadgetbotRegionSlots; ++n) r.set_u32(row, pv::kRegionIds + 4 * n, 0xffffffffu);
}

// The mobys a test places itself go in rows 1 to 4, and set-up's spawns turn up from row 5 on. A
// test that needs another moby dresses up one of rows 2 to 4 by setting its class, state and
// position.
struct OneBot : test::BotRoom {
    explicit OneBot(int statics = 4, uint64_t dynamic = 8) : BotRoom(statics, dynamic) {
        bot(kBot, 120, 120);
        pvar_write_vec4(ctx.table, kBot, pv::kHome, test::vec(120, 120, 8));
        pvar_write_u32(ctx.table, kBot, pv::kCandidateGroup, 0xffffffffu);
        pvar_write_u32(ctx.table, kBot, pv::kProbeRadius, 300);
        no_regions(*this, kBot);
        // The height step the level gives, as set-up copies it.
        for (const uint64_t at : {pv::kHeightStep, pv::kWalk + 8, pv::kStepLimit})
            pvar_write_f32(ctx.table, kBot, at, test::f32(0.5f));
        // The knock-back block's probe radius (level data): 0.3.
        pvar_write_u32(ctx.table, kBot, pv::kKnock + 0x20, 307);
        // At 5 away on the same height the hero is inside the command range, so a bot in a
        // listening state is counted and commanded unless the test moves him.
        ctx.hero.position = test::vec(125, 120, 8);
        ctx.hero.last_ground_point = test::vec(125, 120, 8);
        // The tests that write kAssignFrame use this same 10, so the bot's target counts as
        // assigned in the current frame.
        ctx.frame = 10;
    }
    // Writes the two bytes and nothing else. The values that entering a state would have filled
    // in, such as kStopPoint, have to be written by the test.
    void state(uint8_t s, uint8_t sub) {
        moby(kBot).state = s;
        moby(kBot).scene_state = sub;
    }
    // Runs the routine once without advancing ctx.frame, so repeated ticks all see frame 10 unless
    // a test changes it.
    void tick() { ririz_gadgetbot_update(ctx, kBot); }
};

TEST(Gadgetbot, IsTheRoutineOfBothItsRows) {
    // The rows and the routines are read with the same index, so the two tables have to stay in
    // step. A row inserted in only one of them breaks either the name or the routine check.
    for (const size_t index : {size_t{539}, size_t{540}}) {
        EXPECT_EQ(kUnitRows[index].name, index == 539 ? "U224 857" : "U351 857");
        EXPECT_EQ(unit_routines()[index], &ririz_gadgetbot_update) << index;
    }
}

TEST(Gadgetbot, TheTraceLinesAreExact) {
    EXPECT_EQ(gadgetbot_merge_line(412, 7, 23, 2), "bots: tick 412: bot 7 merged into pad 23: count left 2\n");
    EXPECT_EQ(gadgetbot_merge_line(0, 1, 2, 0), "bots: tick 0: bot 1 merged into pad 2: count left 0\n");
    // Coordinates print in their shortest form: 8.0f comes out as 8, without a trailing zero.
    EXPECT_EQ(gadgetbot_landing_line(90, 3, {120.5f, 99.25f, 8.0f}),
              "bots: tick 90: bot 3 knocked down at [120.5, 99.25, 8]: back home to wait\n");
    // 0.1f has to print as 0.1, not as the longer digits it gets when widened to double, and 1e-3f
    // as 0.001, not with an exponent.
    EXPECT_EQ(gadgetbot_landing_line(5, 12, {0.1f, -2.0f, 1e-3f}),
              "bots: tick 5: bot 12 knocked down at [0.1, -2, 0.001]: back home to wait\n");
}

// Set-up: the marker and the bubble spawned, the bot on the floor and at
// home, its walk values, sealed; a bot whose respawn group is gone, or is
// asked to go, is despawned.
TEST(Gadgetbot, SetUpSpawnsItsCompanionsAndSealsIt) {
    struct Case {
        const char* what;
        uint8_t group_state;
        bool flow_request;
        bool kept;
    };
    const Case cases[] = {
        {"a live group", 0, false, true},
        {"the group gone", 255, false, false},
        {"asked to go", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneBot r;
        test::RecordingLevelGroups groups;  // the state on every level (255: the group is gone)
        groups.state = c.group_state;
        r.ctx.level_groups = &groups;
        r.state(st::kSetup, 0);
        r.moby(kBot).respawn_group = 3;
        // Starts 0.3 above the floor at 8, so that the snap to the floor shows.
        r.moby(kBot).position = test::vec(120, 120, 8.3f);
        // Only this one of the three height step fields changes; the fixture left 0.5 in all of
        // them. Finding 0.3 in kStepLimit and kWalk + 8 afterwards proves that set-up copied it
        // there.
        r.set_u32(kBot, pv::kHeightStep, 0x3e99999au);  // 0.3
        // Fills the third slot and leaves the first two unused, so the count of 1 shows that
        // set-up looks past empty slots instead of stopping at the first.
        r.set_u32(kBot, pv::kRegionIds + 8, 4);
        // The 3 is the bot's respawn group, set above; the request is aimed at that group.
        if (c.flow_request) r.game().flow_requests.push_back({2, 3, 0});
        const uint32_t seed = r.ctx.seed;
        r.tick();
        std::vector<uint16_t> spawned;
        // Gathers the class of each live moby past the room's own rows, in row order. States from
        // 128 up are removed mobys and are passed over.
        for (uint64_t row = 5; row < r.ctx.table.size(); ++row)
            if (r.moby(row).state < 128) spawned.push_back(r.moby(row).class_id);
        // The bot is dropped between the two spawns: its marker already exists, but the bubble
        // must not.
        if (!c.kept) {
            EXPECT_GE(r.moby(kBot).state, 128);
            EXPECT_EQ(spawned, (std::vector<uint16_t>{kGadgetbotMarkerClass})) << "the marker comes first";
            continue;
        }
        EXPECT_EQ(r.moby(kBot).state, st::kSealed);
        EXPECT_EQ(spawned, (std::vector<uint16_t>{kGadgetbotMarkerClass, kGadgetbotBubbleClass}));
        const uint32_t bubble = r.u32(kBot, pv::kBubbleLink);
        // Asserted because the next line subtracts one: a link of 0 would wrap round and index far
        // outside the table.
        ASSERT_NE(bubble, 0u);
        EXPECT_EQ(r.moby(bubble - 1).class_id, kGadgetbotBubbleClass);
        EXPECT_EQ(r.moby(kBot).position.z.to_host(), 8.0f) << "snapped to the floor";
        // Home takes the height after the snap. A home set from the starting position would read
        // 8.3.
        EXPECT_EQ(r.f(kBot, pv::kHome + 8), 8.0f);
        EXPECT_EQ(r.f(kBot, pv::kStopPoint), 120.0f);
        EXPECT_EQ(r.f(kBot, pv::kStepLimit), 0.3f);
        EXPECT_EQ(r.f(kBot, pv::kWalk + 0x08), 0.3f);
        EXPECT_EQ(r.u32(kBot, pv::kProbeRadius), 300u);
        EXPECT_EQ(r.f(kBot, pv::kWalkSpeed), 0.05166667f);
        EXPECT_EQ(r.u32(kBot, pv::kWalk + 0x48), 4u);
        EXPECT_EQ(r.f(kBot, pv::kBodyScale), 1.0f);
        // The slot is stored unsigned, so all ones reads as -1 here: no region chosen yet.
        EXPECT_EQ(int32_t(r.u32(kBot, pv::kRegionSlot)), -1);
        EXPECT_EQ(int32_t(r.u32(kBot, pv::kRegionCount)), 1) << "one region id in use";
        EXPECT_NE(r.ctx.seed, seed) << "the glow phase drew a step";
        EXPECT_EQ(r.moby(kBot).kept_in_grid, 0);
    }
}

// The hero's command reaches the bots within 16 across and 1.5 up or down
// in states 2 to 7; 1 and 3 leave a bot already following or working as it
// is, 2 changes only the state, 4 always restarts the search.
TEST(Gadgetbot, CommandsReachTheBotsNearTheHero) {
    struct Case {
        const char* what;
        uint8_t state, sub;
        int32_t command;
        float hero_x, hero_z;
        uint8_t want_state, want_sub;
        // Being counted depends on the state and the distance, not on the command: a bot in range
        // counts even with command 0 or the unknown 9.
        int32_t counted;
    };
    // Both limits are exclusive. The hero at x 136 is exactly 16 from the bot at 120, and at z 9.5
    // exactly 1.5 above its 8; in both cases the bot neither counts nor obeys.
    const Case cases[] = {
        {"follow from waiting", st::kWait, 0, 1, 125, 8, st::kFollow, 1, 1},
        {"follow while following keeps the stop", st::kFollow, 2, 1, 121.5f, 8, st::kFollow, 2, 1},
        {"wait keeps the sub-state", st::kFollow, 2, 2, 121.5f, 8, st::kWait, 2, 1},
        {"work from following", st::kFollow, 2, 3, 121.5f, 8, st::kWork, 1, 1},
        {"work while working keeps the pause", st::kWork, 3, 3, 125, 8, st::kWork, 3, 1},
        {"go to from working", st::kWork, 3, 4, 125, 8, st::kGoTo, 1, 1},
        {"go to while going restarts the search", st::kGoTo, 1, 4, 125, 8, st::kGoTo, 1, 1},
        {"no command", st::kWait, 0, 0, 125, 8, st::kWait, 0, 1},
        {"an unknown command", st::kWait, 0, 9, 125, 8, st::kWait, 0, 1},
        {"the hero 16 away", st::kWait, 0, 1, 136, 8, st::kWait, 0, 0},
        {"the hero 1.5 above", st::kWait, 0, 1, 125, 9.5f, st::kWait, 0, 0},
        {"wandering takes it", st::kWander, 0, 2, 125, 8, st::kWait, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneBot r;
        r.state(c.state, c.sub);
        // The stop point is the bot's own place, so a following bot in sub-state 2 has already
        // arrived and has no reason to walk off during the tick.
        pvar_write_vec4(r.ctx.table, kBot, pv::kStopPoint, test::vec(120, 120, 8));
        // Leaves plenty of pause, so that a working bot in sub-state 3 is still pausing after the
        // single tick.
        pvar_write_u32(r.ctx.table, kBot, pv::kWait, 100);
        pvar_write_u32(r.ctx.table, kBot, pv::kAssignFrame, 10);
        r.ctx.hero.position = test::vec(c.hero_x, 120, c.hero_z);
        r.game().bots.command = c.command;
        r.tick();
        EXPECT_EQ(r.moby(kBot).state, c.want_state);
        EXPECT_EQ(r.moby(kBot).scene_state, c.want_sub);
        EXPECT_EQ(r.game().bots.nearby_bots, c.counted);
        EXPECT_EQ(r.game().bots.command, c.command) << "the word is only read";
        // For a bot already in kGoTo at sub-state 1 the command changes neither byte, so kPending
        // is what shows that the search was started again.
        if (c.command == 4 && c.counted == 1) {
            EXPECT_EQ(r.u16(kBot, pv::kPending), 1) << "the search ran";
        }
    }
}

TEST(Gadgetbot, ASealedBotTakesNoCommandAndNoHit) {
    OneBot r;
    r.state(st::kSealed, 0);
    r.moby(2).class_id = kGadgetbotBubbleClass;
    r.moby(2).state = 1;
    r.moby(2).position = r.moby(kBot).position;
    // Row 2, the bubble, as a link. The bot stays sealed for as long as this moby is there.
    r.set_u32(kBot, pv::kBubbleLink, 3);
    // Command 2 would send a free bot at this distance to kWait, and the hit below carries bit
    // 0x1, which a free bot listens to. Only the sealed state holds both off.
    r.game().bots.command = 2;
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = 3;
    hit.hit_kind = 1;
    hit.strength = test::f32(1);
    damage_submit(r.ctx.table, r.game().damage_table, kBot, hit);
    // Kept for comparison, because a bot in the other states empties its slot to 255 even when it
    // ignores the hit.
    const uint8_t slot = r.moby(kBot).damage_slot;
    r.tick();
    EXPECT_EQ(r.moby(kBot).state, st::kSealed);
    EXPECT_EQ(r.moby(kBot).damage_slot, slot) << "left for later";
    EXPECT_EQ(r.game().bots.nearby_bots, 0);
    // The mask picks three bits. Sealed, the bot has 0x40 and 0x1 set and the candidate bit 0x1000
    // clear; once it is out, all three are the other way round.
    EXPECT_EQ(r.moby(kBot).flags & 0x1041, 0x41) << "hidden and not animated";
    EXPECT_EQ(r.moby(2).flags & 0x1041, 0x41);
    // The bubble gone: the bot is out, following, listed for the robot body.
    r.moby(2).state = moby_state::kRemoved;
    // The command is still set and the hit was still waiting after the last tick, yet the bot ends
    // in kFollow: neither takes hold in the tick that frees it.
    r.tick();
    EXPECT_EQ(r.moby(kBot).state, st::kFollow);
    EXPECT_EQ(r.moby(kBot).flags & 0x1041, 0x1000);
}

// A hit knocks the bot only with one of the bits 0x330001, not of kind 2,
// from neither another bot nor the hero, and not while it strikes or is
// already knocked; the damage slot is emptied whatever.
TEST(Gadgetbot, OnlyTheHitsItListensToKnockIt) {
    constexpr uint64_t kHero = 2, kOtherBot = 3, kShooter = 4;
    struct Case {
        const char* what;
        // With source_kind 1 the source is the attacker's plain row, not row plus one as in the
        // pvar links. Kind 0 means that there is no attacker.
        uint64_t source_kind, source;
        // The mask 0x330001 holds bits 0, 16, 17, 20 and 21. So 0x200000, bit 21, gets through,
        // while 0x40, bit 6, does not.
        int32_t bits;
        bool hero_found;
        uint8_t state, sequence;
        bool knocked;
    };
    // Row 2 counts as the hero only while hero_found is set, so the same attacker is ignored in
    // one case and knocks the bot in the next. A hit without an attacker works the other way
    // round: it needs a hero to be found.
    const Case cases[] = {
        {"a shot of another class", 1, kShooter, 0x1, true, st::kWait, 0, true},
        {"bit 0x10000", 1, kShooter, 0x10000, true, st::kWait, 0, true},
        {"bit 0x200000", 1, kShooter, 0x200000, true, st::kFollow, 0, true},
        {"none of the bits", 1, kShooter, 0x40, true, st::kWait, 0, false},
        {"kind 2", 2, kShooter, 0x1, true, st::kWait, 0, false},
        {"another gadgetbot", 1, kOtherBot, 0x10000, true, st::kWait, 0, false},
        {"the hero moby", 1, kHero, 0x1, true, st::kWait, 0, false},
        {"the hero moby, no hero found", 1, kHero, 0x1, false, st::kWait, 0, true},
        {"no attacker with a hero", 0, 0, 0x1, true, st::kWait, 0, true},
        {"no attacker without a hero", 0, 0, 0x1, false, st::kWait, 0, false},
        {"while striking", 1, kShooter, 0x1, true, st::kWait, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneBot r;
        r.state(c.state, 2);
        pvar_write_vec4(r.ctx.table, kBot, pv::kStopPoint, test::vec(120, 120, 8));
        // Sequence 2 is the strike. The check goes by the target sequence, the only animation
        // field set here, so it already holds while the strike is being blended in.
        r.moby(kBot).anim.target_sequence = c.sequence;
        r.moby(kOtherBot).class_id = kGadgetbotClass;
        r.moby(kShooter).class_id = 400;
        r.ctx.hero_found = c.hero_found;
        r.ctx.hero_slot = kHero;
        HitTemplate hit;
        hit.source_kind = c.source_kind;
        hit.source = c.source;
        hit.hit_kind = c.bits;
        hit.strength = test::f32(1);
        hit.direction = test::vec(0, 1, 0);
        damage_submit(r.ctx.table, r.game().damage_table, kBot, hit);
        r.tick();
        EXPECT_EQ(r.moby(kBot).state == st::kKnocked, c.knocked);
        EXPECT_EQ(r.moby(kBot).damage_slot, 255);
        if (c.knocked) {
            // The hit's direction is level, so the upward speed comes from the knock itself and
            // not from the hit.
            EXPECT_GT(r.f(kBot, pv::kKnock + 0x1c), 0.0f) << "thrown up";
        }
    }
}

TEST(Gadgetbot, AKnockedBotLandsBackHomeWaiting) {
    OneBot r;
    ParticleSystem particles;
    r.ctx.particles = &particles;
    r.state(st::kWait, 0);
    // This hit has no attacker, so without a found hero it would be dropped and the bot never
    // knocked.
    r.ctx.hero_found = true;
    r.ctx.hero_slot = 2;
    HitTemplate hit;
    hit.source_kind = 0;
    hit.hit_kind = 1;
    hit.strength = test::f32(1);
    hit.direction = test::vec(1, 0, 0);
    damage_submit(r.ctx.table, r.game().damage_table, kBot, hit);
    r.tick();
    ASSERT_EQ(r.moby(kBot).state, st::kKnocked);
    // Home moves away only after the knock. The bot is thrown from 120, 120, so ending at exactly
    // 110, 110 shows that it was put there and did not merely land nearby.
    pvar_write_vec4(r.ctx.table, kBot, pv::kHome, test::vec(110, 110, 8));
    // Starts at 1 for the tick that knocked the bot. The limit of 400 ends the loop if it never
    // lands, and the assertion after it then fails.
    int ticks = 1;
    for (; ticks < 400 && r.moby(kBot).state == st::kKnocked; ++ticks) r.tick();
    ASSERT_EQ(r.moby(kBot).state, st::kWait) << "landed within " << ticks;
    EXPECT_EQ(r.moby(kBot).position.x.to_host(), 110.0f);
    EXPECT_EQ(r.moby(kBot).position.y.to_host(), 110.0f);
    EXPECT_GE(particles.created_count, 9u) << "the sparks at home";
}

// Near its target a working bot looks 0.4 up, 0.7 to 0.4 ahead, and strikes
// what it finds there; in the strike's frames 12 to 15 the target takes
// {bot, heading, 0x10000, 2.0}.
TEST(Gadgetbot, AWorkingBotStrikesTheTargetInFrontOfIt) {
    constexpr uint64_t kTarget = 2;
    struct Case {
        const char* what;
        float target_z;
        uint8_t want_sub;
    };
    // The bot stands at z 8 and looks along z 8.4. A target at 8.4 is met; one at 7.6 with size
    // 0.5 reaches no higher than 8.1, so the look passes over it and the bot stays in sub-state 1.
    const Case cases[] = {{"at strike height", 8.4f, 2}, {"below it", 7.6f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneBot r;
        r.state(st::kWork, 1);
        r.moby(kTarget).class_id = 1200;
        r.moby(kTarget).state = 1;
        r.moby(kTarget).position = test::vec(120.6f, 120, c.target_z);
        r.solid(kTarget, 0.5f);
        r.set_u32(kBot, pv::kTargetLink, kTarget + 1);
        r.set_u32(kBot, pv::kAssignFrame, 10);
        r.tick();
        EXPECT_EQ(r.moby(kBot).state, st::kWork);
        EXPECT_EQ(r.moby(kBot).scene_state, c.want_sub);
    }
    struct Frame {
        uint8_t frame;
        bool hit;
    };
    // Tries both edges of the window: 12 and 15 are the first and last frames that hit, 11 and 16
    // lie just outside.
    for (const Frame& k : {Frame{11, false}, Frame{12, true}, Frame{15, true}, Frame{16, false}}) {
        SCOPED_TRACE(int(k.frame));
        OneBot r;
        r.animated(kGadgetbotClass, 14, 20);
        r.state(st::kWork, 2);
        // Turned away from +x, so the direction checked below must come from the bot's heading:
        // about (0.878, 0.479, 0).
        r.moby(kBot).rotation.z = test::f32(0.5f);
        r.moby(kTarget).class_id = 1200;
        r.moby(kTarget).state = 1;
        r.set_u32(kBot, pv::kTargetLink, kTarget + 1);
        MobyRecord& m = r.moby(kBot);
        // The strike is both the current and the target sequence, so the frame number set next is
        // a frame of the strike itself.
        m.anim.current_sequence = m.anim.target_sequence = 2;
        m.anim.current_frame = k.frame;
        r.tick();
        const std::optional<uint8_t> entry = damage_current_entry(r.ctx.table, r.game().damage_table, kTarget);
        ASSERT_EQ(entry.has_value(), k.hit);
        if (!entry) continue;
        const DamageRecord& d = r.game().damage_table.records[*entry];
        EXPECT_EQ(d.source_kind, 1u);
        EXPECT_EQ(d.source, kBot);
        EXPECT_EQ(d.direction, (Ps2Vec{test::f32(std::cos(0.5f)), test::f32(std::sin(0.5f)), test::f32(0),
                                       test::f32(0)}));
        // This is one of the bits a gadgetbot listens to. A strike that meets another bot is still
        // harmless, because hits from a gadgetbot are dropped by the attacker's class.
        EXPECT_EQ(d.hit_kind, 0x10000);
        EXPECT_EQ(d.strength.to_host(), 2.0f);
        EXPECT_EQ(d.direction_present, 1u);
    }
}

// At the pad's centre the bot is gone and the pad's count goes down, never
// below 0; the pad's sound is kind 1 exactly when the count is 0.
TEST(Gadgetbot, MergingIntoAPadCountsItDown) {
    constexpr uint64_t kPad = 2;
    struct Case {
        const char* what;
        // Size of the pad's pvar block in bytes. The count is four bytes at 0x14 and so ends at
        // 24; a block of 23 can't hold it, and the merge then leaves no count and no event.
        size_t block;
        uint32_t count, want_count;
        int events;
        int32_t sound;
    };
    // The sound goes by the count after the merge: 3 becomes 2 and gives 0, 1 becomes 0 and gives
    // 1. A count of 0 stays there instead of wrapping round, and gives 1 again.
    const Case cases[] = {
        {"three left", 24, 3, 2, 1, 0},
        {"the last", 24, 1, 0, 1, 1},
        {"none left", 24, 0, 0, 1, 1},
        {"a short block", 23, 3, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneBot r;
        r.state(st::kMerge, 0);
        r.moby(kPad).class_id = 1302;
        r.moby(kPad).state = 1;
        // 0.05 from the bot is near enough to count as the pad's centre; the 0.5 used further down
        // is not.
        r.moby(kPad).position = test::vec(120.05f, 120, 8);
        r.moby(kPad).pvars.assign(c.block, 0);
        if (c.block >= 24) r.set_u32(kPad, 0x14, c.count);
        r.set_u32(kBot, pv::kPadLink, kPad + 1);
        testing::internal::CaptureStdout();
        r.tick();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no trace line while the switch is off";
        EXPECT_GE(r.moby(kBot).state, 128) << "despawned";
        if (c.block >= 24) {
            EXPECT_EQ(r.u32(kPad, 0x14), c.want_count);
        }
        // Asserted so that the first event is read only when there is one.
        ASSERT_EQ(r.game().moby_events.size(), size_t(c.events));
        if (c.events != 0) {
            EXPECT_EQ(r.game().moby_events[0].slot, kPad);
            EXPECT_EQ(r.game().moby_events[0].sound, c.sound);
            EXPECT_EQ(r.game().moby_events[0].class_id_again, 1302);
        }
    }
    // Farther out the bot circles in toward the pad, shrinking below 1.
    OneBot r;
    r.state(st::kMerge, 0);
    r.moby(kPad).class_id = 1302;
    r.moby(kPad).state = 1;
    r.moby(kPad).position = test::vec(120.5f, 120, 8);
    r.set_u32(kBot, pv::kPadLink, kPad + 1);
    r.tick();
    EXPECT_EQ(r.moby(kBot).state, st::kMerge);
    // Turned at most 6 degrees toward the pad's heading, a fifteenth nearer.
    const float u = 3.14159265f - 0.104719765f, radius = 0.5f - 0.06666667f;
    // Seen from the pad the bot lies at angle pi, 0.5 out. One tick takes 0.1047 off the angle and
    // 0.0667 off the radius, leaving 3.0369 and 0.4333, so the bot should be near (120.069,
    // 120.045).
    EXPECT_NEAR(r.moby(kBot).position.x.to_host(), 120.5f + std::cos(u) * radius, 1e-4f);
    EXPECT_NEAR(r.moby(kBot).position.y.to_host(), 120.0f + std::sin(u) * radius, 1e-4f);
    EXPECT_EQ(r.moby(kBot).flags & 0x1000, 0) << "no longer a candidate";
    // A merging bot takes no command.
    r.game().bots.command = 2;
    // Two away is well within command range, so it is the merge that keeps the bot from obeying,
    // and from being counted too.
    r.ctx.hero.position = test::vec(122, 120, 8);
    r.tick();
    EXPECT_EQ(r.moby(kBot).state, st::kMerge);
    EXPECT_EQ(r.game().bots.nearby_bots, 0);
    // Without its pad the bot is gone at once.
    r.set_u32(kBot, pv::kPadLink, 0);
    r.tick();
    EXPECT_GE(r.moby(kBot).state, 128);
}

// Within 1.0 of a dock the bot takes the dock's n-th place, n x 60 degrees
// round its anchor: the seventh shares the first one's place.
TEST(Gadgetbot, DocksTakeTheirPlacesSixtyDegreesApart) {
    constexpr uint64_t kDock = 2, kAnchor = 3;
    struct Case {
        int32_t n;
        float angle;
    };
    // Place 3 is half a turn on: 0.5 + 3.1416 = 3.6416, written one full turn lower as -2.6416,
    // which is the same spot. The dock's count isn't wrapped at 6: taking place 6 leaves it at 7.
    const Case cases[] = {{0, 0.5f}, {1, 0.5f + 1.0471976f}, {3, 0.5f + 3.1415927f - 6.2831855f}, {6, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        OneBot r;
        r.state(st::kFollow, 2);
        pvar_write_vec4(r.ctx.table, kBot, pv::kStopPoint, test::vec(120, 120, 8));
        // One away from a bot standing on its stop point, so the bot has no cause to walk before
        // it finds the dock.
        r.ctx.hero.position = test::vec(121, 120, 8);
        MobyRecord& dock = r.moby(kDock);
        dock.class_id = 945;
        dock.state = 1;
        // The candidate bit, the same one a bot carries once out of its bubble and loses when it
        // merges.
        dock.flags = 0x1000;
        dock.always_active = 1;
        dock.position = test::vec(119.6f, 120, 8);
        dock.matrix = {};
        dock.matrix[0] = test::f32(1);  // one unit in front along +x: 0.6 from the bot
        dock.pvars.assign(8, 0);
        // The dock names its anchor by plain row, not row plus one. The word after it is the
        // number of places already taken, which picks the bot's place and then goes up by one.
        r.set_u32(kDock, 0, kAnchor);
        r.set_u32(kDock, 4, uint32_t(c.n));
        r.moby(kAnchor).position = test::vec(130, 130, 8);
        r.moby(kAnchor).rotation.z = test::f32(0.5f);
        r.moby(kAnchor).state = 1;
        r.tick();
        EXPECT_EQ(r.moby(kBot).state, st::kWait);
        EXPECT_EQ(r.u32(kDock, 4), uint32_t(c.n + 1));
        // The places lie 1.0 from the anchor, starting at the anchor's own heading. For n = 1 the
        // angle is 1.5472, so the bot goes to about (130.024, 131.0).
        EXPECT_NEAR(r.moby(kBot).position.x.to_host(), 130.0f + std::cos(c.angle), 2e-5f);
        EXPECT_NEAR(r.moby(kBot).position.y.to_host(), 130.0f + std::sin(c.angle), 2e-5f);
    }
}

TEST(Gadgetbot, OutsideTheWorldBoxItIsPutBackHome) {
    struct Case {
        const char* what;
        float x, z;
        bool home;
    };
    // Home is at z 8, so 2.9 is 5.1 below it, just over the limit of 5.
    const Case cases[] = {
        {"inside", 120, 8, false},
        {"past 1021 in x", 1021.5f, 8, true},
        {"below 2 in x", 1.5f, 8, true},
        {"more than 5 under home", 120, 2.9f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneBot r;
        r.state(st::kWait, 0);
        r.moby(kBot).position = test::vec(c.x, 120, c.z);
        r.tick();
        // The inside case starts at home's own x and z, so it is expected to match without being
        // moved; the second half of the expected value covers that.
        EXPECT_EQ(r.moby(kBot).position.x.to_host() == 120.0f && r.moby(kBot).position.z.to_host() == 8.0f,
                  c.home || c.x == 120.0f);
        // Being put back changes only the place: a waiting bot goes on waiting.
        EXPECT_EQ(r.moby(kBot).state, st::kWait);
    }
}

// Six bots out of their bubbles under scripted commands: follow the walking
// hero, wait, work on two targets, go to a dock and to a pad; a hit every
// 150 ticks.
struct CommandRun {
    // Rows 1 to 6 are the bots, 7 and 8 the targets, 9 the pad and 10 the dock. What set-up spawns
    // comes from row 11 on.
    test::BotRoom r{10, 24};
    ParticleSystem particles;
    test::RecordingLevelGroups groups;
    CommandRun() {
        // The context now points at members of this same object, so a CommandRun must stay where
        // it was built. The headless run therefore holds it through a unique_ptr.
        r.ctx.particles = &particles;
        r.ctx.level_groups = &groups;
        r.game().marker_buffer.assign(8, 0);
        for (int k = 0; k < 6; ++k) {
            const uint64_t b = 1 + uint64_t(k);
            r.bot(b, 100.0f + 1.5f * float(k), 100.0f + float(k % 2));
            // The bots go through the real set-up on the first tick, so its spawns and random
            // draws are part of the pinned run.
            r.moby(b).state = st::kSetup;
            r.moby(b).scene_state = 0;
            r.set_u32(b, pv::kCandidateGroup, 0xffffffffu);
            no_regions(r, b);
            pvar_write_f32(r.ctx.table, b, pv::kHeightStep, test::f32(0.5f));
            r.set_u32(b, pv::kKnock + 0x20, 307);
            r.set_u32(b, pv::kGroupStamp, k < 3 ? 0 : 4);
        }
        r.target(7, 1200, 104, 106, 1);
        r.target(8, 1200, 96, 94, 3);
        MobyRecord& pad = r.moby(9);
        pad.class_id = 1302;
        pad.state = 1;
        pad.flags = 0x1000;
        pad.always_active = 1;
        pad.position = test::vec(112, 100, 8);
        pad.pvars.assign(24, 0);
        // Room for two merges before the count reaches 0 and stays there.
        r.set_u32(9, 0x14, 2);
        MobyRecord& dock = r.moby(10);
        dock.class_id = 1301;
        dock.state = 1;
        dock.flags = 0x1000;
        dock.always_active = 1;
        dock.position = test::vec(92, 104, 8);
        dock.pvars.assign(8, 0);
        // The dock is its own anchor, so its places lie round itself.
        r.set_u32(10, 0, 10);
        r.ctx.hero_found = true;
        r.ctx.hero_slot = 0;
    }
    void tick(uint64_t k) {
        r.ctx.frame = k + 1;
        // Over 1200 ticks the angle reaches about 4.8, so the hero walks roughly three quarters of
        // a circle of radius 6 round (104, 100).
        const float a = 0.004f * float(k);
        r.ctx.hero.position = test::vec(104.0f + 6.0f * std::cos(a), 100.0f + 6.0f * std::sin(a), 8);
        r.ctx.hero.last_ground_point = r.ctx.hero.position;
        static constexpr int32_t kScript[] = {0, 1, 0, 2, 3, 0, 4, 1, 3, 0};
        // Each entry is held for the first two ticks of its 120, and ten entries fill the 1200
        // ticks exactly once. Entry 1, follow, is given at ticks 120 and 121.
        r.game().bots.command = (k % 120 < 2) ? kScript[(k / 120) % 10] : 0;
        // Hits fall on ticks 75, 225 and so on to 1125, going through bots 1 to 6 and then 1 and 2
        // again. None falls on a tick that gives a command.
        if (k % 150 == 75) {
            HitTemplate hit;
            hit.hit_kind = 1;
            hit.strength = test::f32(1);
            hit.direction = test::vec(std::cos(a), std::sin(a), 0);
            damage_submit(r.ctx.table, r.game().damage_table, 1 + (k / 150) % 6, hit);
        }
        // Cleared before the bots run, so the digest sees this tick's count and not a running sum.
        r.game().bots.nearby_bots = 0;
        // Always in row order, since the bots share the random seed and the pad's and dock's
        // counts; another order would change the digests. Bots that have merged are skipped.
        for (uint64_t b = 1; b <= 6; ++b)
            if (r.moby(b).state < 128) ririz_gadgetbot_update(r.ctx, b);
        // The bubbles, burst at once.
        for (uint64_t row = 11; row < r.ctx.table.size(); ++row)
            if (r.moby(row).class_id == kGadgetbotBubbleClass && r.moby(row).state < 128) r.moby(row).state = 2;
        // This run never carries out the deferred calls, so they are thrown away every fourth tick
        // to keep the list from growing.
        if (k % 4 == 0) r.game().deferred.calls.clear();
    }
};

// The seed and the particle count catch an extra random draw or spark even when no bot moves
// differently. Whole pvar blocks go in, which covers the pad's and dock's counts, but also means
// that a changed pvar layout changes every digest.
void command_run_digest(Digest& d, const std::unique_ptr<CommandRun>& run) {
    d.add(run->r.ctx.seed, run->particles.created_count, run->r.game().bots.nearby_bots);
    for (uint64_t b = 1; b <= 10; ++b) {
        const MobyRecord& m = run->r.moby(b);
        d.add(m.state, m.scene_state, m.position.x, m.position.y, m.position.z, m.rotation.z, m.pvars, m.flags);
    }
}

// The 1200 must match the run length passed in the test below. A deliberate change to the bots'
// behaviour, random draws or pvars needs new values here.
const test::GoldenDigests kCommandGoldens[] = {
    {"GadgetbotCommands", 1200, 0x767c21e6ca5fe841,
     {0x6f058ac6fb44d241, 0xa40f31ff83315fcf, 0x39f5647bb61326df, 0x3d3cb499fb0a9939, 0x3b212d1643ead108,
      0x2a17f4aba90ebaf4, 0x3ae3e5cc7165e564, 0x9000284dc87e7084, 0x6d6d5d0dd10e4610, 0x0fbd149a820f35c0,
      0xb240a7082ba39cc7, 0x78556e3343c93fe5, 0xd38497a5d2e187b9, 0x7362273879abc8f2, 0xa554a9b06a74d7a0,
      0x117abbe2a5027077, 0x039f28305b2bd72d, 0x40d2ec23562331d5, 0x139e559d107d7dec, 0x7b8f86720619fe22,
      0x7706494ed3fea5a3}},
};

TEST(GadgetbotHeadless, ScriptedCommandsRunAsPinned) {
    const auto build = [] { return std::make_unique<CommandRun>(); };
    const auto tick = [](std::unique_ptr<CommandRun>& r, uint64_t k) { r->tick(k); };
    const auto digests = test::run_headless(build, tick, command_run_digest, 1200);
    // Two fresh runs must agree before the pinned values mean much: a difference here points to
    // state leaking between runs or to uninitialised data, not to changed behaviour.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, command_run_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kCommandGoldens, "GadgetbotCommands", digests));
    // Guards against a run that is stable only because nothing happens: at least 600 different
    // digests have to turn up.
    EXPECT_GE(test::distinct_digests(digests), 600u);
    // What the run went through: every state of the machine was seen.
    CommandRun run;
    // One counter for each state below 10. Merged bots sit at 128 or more and are left out, which
    // also keeps the index in range.
    std::array<int, 10> seen{};
    for (uint64_t k = 0; k < 1200; ++k) {
        run.tick(k);
        for (uint64_t b = 1; b <= 6; ++b)
            if (run.r.moby(b).state < 10) ++seen[run.r.moby(b).state];
    }
    // These six must each turn up at least once. Merging and wandering are not demanded, so a
    // change that stops either one is left to the digests to show.
    for (const uint8_t s : {st::kSealed, st::kFollow, st::kWait, st::kWork, st::kGoTo, st::kKnocked})
        EXPECT_GT(seen[s], 0) << "state " << int(s);
}

}  // namespace
}  // namespace qz::game
