/*
 * Watches where the hero is and what he does, and answers with help texts, a story flag and a
 * reward. Each update runs the steps in a fixed order, and a step acts when the hero is in a box
 * named by the moby's pvars or, for the ride texts, on a certain moby. The steps share the help
 * record slots, where a shown value of 0 lets a text be considered and -1 turns it off. Latches
 * and counters that must outlast a tick live in the pvars.
 */
#include "qz-game/src/moby_update/classes/units/vazera_help.hpp"

#include <algorithm>
#include <vector>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/help_unit_readings.hpp"
#include "qz-game/src/moby_update/classes/units/hints.hpp"
#include "qz-game/src/moby_update/creature/cuboid_tests.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"

namespace qz::game {

namespace {

namespace help_pv = vazera_help_pvar;

constexpr uint32_t kSwingState = 44, kRideState = 114;
constexpr uint32_t kGroupItem = 16, kItemBoxItem = 12;
constexpr uint16_t kRewardCode = 257;
constexpr uint64_t kRewardFlag = 20;

// A block too short for the word reads as 0, so counters and latches start out clear without any
// setup step. help_put is the counterpart that makes room.
int32_t help_i32(const MobyArray& t, uint64_t row, uint64_t offset) {
    if (t[row].pvars.size() < offset + 4) return 0;
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, offset));
}

void help_put(MobyArray& t, uint64_t row, uint64_t offset, uint32_t value) {
    // The block must reach past the word before the write, as it may still be shorter than the
    // offset.
    pvar_extend(t, row, offset + 4);
    pvar_write_u32(t, row, offset, value);
}

// A counter raised by one (1 when the block was short).
int32_t help_count_up(MobyArray& t, uint64_t row, uint64_t offset) {
    const int32_t n = strict_add(help_i32(t, row, offset), int32_t{1});
    help_put(t, row, offset, wrapping_cast<uint32_t>(n));
    return n;
}

bool box(const ServicesContext& ctx, uint64_t row, uint64_t offset) { return pvar_cuboid_holds_hero(ctx, row, offset); }

int16_t slot_state(const GameState& g, uint64_t s) { return help_record_slot(g, s).shown; }

void slot_set_state(GameState& g, uint64_t s, int16_t state) {
    // The whole slot is read, changed and stored back so that its other fields, such as the stamp,
    // are kept.
    HintSlot slot = help_record_slot(g, s);
    slot.shown = state;
    help_record_store(g, s, slot);
}

bool help_free(const GameState& g) {
    const HelpState& h = g.help_state;
    // Two of these words are idle at 0 and two at -1; one that is not idle is enough to hold a
    // request back.
    return h.open == 0 && h.reset_word == -1 && h.busy == 0 && h.second_word == -1;
}

const InventoryView& inventory(const ServicesContext& ctx) {
    // The neutral view stands in for a missing inventory, so callers need no null test.
    return ctx.inventory != nullptr ? *ctx.inventory : neutral_inventory_view();
}
bool owns(const ServicesContext& ctx, uint32_t item) { return inventory(ctx).item_byte(item) != 0; }

// The owned bytes of the items without a value, items 8 and 24 aside.
uint32_t owned_without_value(const ServicesContext& ctx) {
    const InventoryView& inv = inventory(ctx);
    // This adds up the bytes and does not count the items: a single item whose byte is 2 already
    // passes the caller's test for more than 1.
    uint32_t sum = 0;
    for (uint32_t i = 0; i < kInventoryItems; ++i)
        if (i != 8 && i != 24 && inv.item_value(i) == 0) sum = strict_add(sum, uint32_t{inv.item_byte(i)});
    return sum;
}

struct GroupWatch {
    int32_t word = 0;
    bool released = false;
};

// Gathers what the two group texts need. A group word above 255, which includes negative ones read
// as unsigned, gives word 0 and released false; with word 0 the tests for more than 5 and more
// than 2 both fail, so neither text appears.
GroupWatch group_watch(const ServicesContext& ctx, uint64_t row) {
    const uint32_t g = wrapping_cast<uint32_t>(help_i32(ctx.table, row, help_pv::kGroup));
    if (g > 255) return {};
    const LevelGroupTable& groups = ctx.level_groups != nullptr ? *ctx.level_groups : neutral_level_group_table();
    return {wrapping_cast<int32_t>(groups.entry_word(g)), level_request_pending(ctx, g)};
}

// A swing started in one box and ended in the other without
// the hero touching the ground raises story flag 1.
void story_step(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The running step is handled before a new one is armed, so a step cleared by touching the
    // ground can be armed again in the same tick. The step stays at 1 after the flag is raised,
    // and the raise repeats while the hero remains airborne in the end box.
    if (help_i32(t, row, help_pv::kStoryStep) == 1) {
        if (ctx.hero.grounded_frames != 0)
            help_put(t, row, help_pv::kStoryStep, 0);
        else if (box(ctx, row, help_pv::kBoxStoryEnd))
            story_flag_raise(ctx, 1);
    }
    if (help_i32(t, row, help_pv::kStoryStep) == 0 && box(ctx, row, help_pv::kBoxStoryStart) && ctx.hero.state == kSwingState)
        help_put(t, row, help_pv::kStoryStep, 1);
}

// The box only sets a latch. Once it is set, both texts are tried on every tick wherever the hero
// stands.
void seen_texts(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    if (box(ctx, row, help_pv::kBoxSeen)) help_put(ctx.table, row, help_pv::kSeen, 1);
    if (help_i32(ctx.table, row, help_pv::kSeen) == 0) return;
    // Slot 156 at 3 or more holds this text back, as does a text already met here or help that is
    // not free.
    if (slot_state(g, 156) < 3 && !help_record_met_here(g, 76) && help_free(g) && slot_state(g, 76) != -1)
        help_request(g, 20002, 76);
    // A nonzero reading turns slot 118 off on each tick, so the request below is reached only
    // while the reading is 0.
    if (help_unit_readings().slot118_off(ctx) != 0)
        slot_set_state(g, 118, -1);
    else if (!help_record_met_here(g, 118) && help_free(g) && slot_state(g, 118) != -1)
        help_request(g, 20012, 118);
}

void swing_text(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    const HeroRecord& h = ctx.hero;
    // Any value but 0 ends this step, which also stops the swing counter.
    if (slot_state(g, 16) != 0) return;
    if (box(ctx, row, help_pv::kBoxSwingOff)) slot_set_state(g, 16, -1);
    // Counts the hero leaving state 44, not entering it, and only when the leave mark reads 1.
    if (h.state != kSwingState && h.prev_state == kSwingState && help_unit_readings().hero_leave_mark(ctx) == 1)
        help_count_up(ctx.table, row, help_pv::kSwingCounter);
    // A count of 1 is not enough; the text needs the second counted leave. Slot 16 is read again
    // because the off box may have set it to -1 just above.
    if (help_i32(ctx.table, row, help_pv::kSwingCounter) > 1 && box(ctx, row, help_pv::kBoxSwing) && help_free(g) &&
        slot_state(g, 16) != -1)
        help_request(g, 2006, 16);
}

void item_box_texts(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    const bool in_items = box(ctx, row, help_pv::kBoxItem);
    if (in_items && owns(ctx, kItemBoxItem)) trigger_help_hint(ctx, 18, 2008, 18);
    if (in_items && !owns(ctx, kItemBoxItem)) {
        HintSlot slot = help_record_slot(g, 17);
        const int32_t now = help_clock_now(g);
        // The stamp counts units of 600 clock counts. While the hero stays in the box it follows
        // the clock, so the text waits until he comes back at least 1081 counts after the stamped
        // time. With stamp 10 and clock 7000 the gap is 1000, so the stamp becomes 11 and no text
        // is asked for. A stamp of 0 skips the wait.
        if (slot.stamp != 0 && int64_t{now} - 600 * int64_t{slot.stamp} < 1081) {
            const int32_t minute = std::max<int32_t>(slot.stamp, now / 600);
            // Held at 65535, since the field has 16 bits and a larger value would wrap to an early
            // time.
            slot.stamp = minute > 0xFFFF ? uint16_t{0xFFFF} : narrow<uint16_t>(minute);
            help_record_store(g, 17, slot);
        } else if (help_free(g) && slot.shown != -1) {
            help_request(g, 2007, 17);
        }
    }
    // Slot 18 belongs to the hint for owners of item 12, so it is turned off in the swing box
    // unless the hero is also in the item box and owns the item.
    if (box(ctx, row, help_pv::kBoxSwing) && (!box(ctx, row, help_pv::kBoxItem) || !owns(ctx, kItemBoxItem)))
        slot_set_state(g, 18, -1);
}

// The hero in state 114 riding a class-615 moby.
void ride_texts(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    const HeroRecord& h = ctx.hero;
    // The slot is compared with the table size before it is used as an index in the class test.
    if (h.state != kRideState || h.ground_hit_kind != 1 || h.ground_hit_moby >= ctx.table.size() ||
        ctx.table[h.ground_hit_moby].class_id != kVazeraHelpRideClass)
        return;
    if (slot_state(g, 70) != 0) {
        // The counter rises only while slot 70 is nonzero and slot 71 is 0, one per riding tick.
        // Nothing here resets it when the hero gets off, so separate rides add up, and the 601st
        // tick asks for the text.
        if (slot_state(g, 71) == 0 && help_count_up(ctx.table, row, help_pv::kRideCounter) > 600)
            help_request_b(ctx, 2012, 71);
    } else if (help_free(g)) {
        help_request(g, 2011, 70);
    }
}

// The reward of box 68, once the second flag list records it.
void reward(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    const std::vector<uint8_t>& flags = g.level_bytes;
    // A nonzero byte means the reward was already given, and the box is not tested any more.
    if (flags.size() > kRewardFlag && at(flags, kRewardFlag) != 0) return;
    if (!box(ctx, row, help_pv::kBoxReward)) return;
    if (flags.size() > kRewardFlag) set_level_byte(g, kRewardFlag, 1);
    g.item_events.push_back({kRewardCode, kRewardFlag});
}

}  // namespace

void vazera_help_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    GameState& g = ctx.game;
    const HeroRecord& h = ctx.hero;
    t[row].activation_distance = 255;
    // The cheap tests come first, so the walk over all items runs only while the hero is in the
    // box and both slots are still 0.
    if (box(ctx, row, help_pv::kBoxOwned) && h.state_kind < 2 && slot_state(g, 79) == 0 && slot_state(g, 168) == 0 &&
        owned_without_value(ctx) > 1)
        help_request_b(ctx, 20005, 79);
    story_step(ctx, row);
    // Read once and used for texts 12 and 13 alike. The two exclude each other by ownership of
    // item 16.
    const GroupWatch group = group_watch(ctx, row);
    // For the owner of the item: the word must be at least 6 and more than 18000 counts must have
    // passed since the stamp of slot 200. With a stamp of 10 the clock has to be above 24000.
    if (slot_state(g, 12) == 0 && !group.released && box(ctx, row, help_pv::kBoxGroup) && owns(ctx, kGroupItem) &&
        group.word > 5 && int64_t{help_clock_now(g)} - 600 * int64_t{help_record_slot(g, 200).stamp} > 18000 &&
        help_free(g) && slot_state(g, 12) != -1)
        help_request(g, 2002, 12);
    seen_texts(ctx, row);
    // For a hero without the item, where a word of 3 is enough and no waiting time applies.
    if (slot_state(g, 13) == 0 && !group.released && box(ctx, row, help_pv::kBoxGroup) && group.word > 2 &&
        !owns(ctx, kGroupItem) && help_free(g) && slot_state(g, 13) != -1)
        help_request(g, 2003, 13);
    swing_text(ctx, row);
    item_box_texts(ctx, row);
    ride_texts(ctx, row);
    reward(ctx, row);
    const Ps2Vec& p = h.position;
    // The hero's position is copied as raw bits, so no conversion can change it.
    help_put(t, row, help_pv::kHero, p.x.bits);
    help_put(t, row, help_pv::kHero + 4, p.y.bits);
    help_put(t, row, help_pv::kHero + 8, p.z.bits);
    help_put(t, row, help_pv::kHeroW, p.w.bits);
}

}  // namespace qz::game
