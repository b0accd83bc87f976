// The rorive help unit (see help.hpp).
#include "qz-game/src/moby_update/classes/units/rorive/help.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "qz-game/src/collision_query/level_regions.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hud/help_queue.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/help_triggers.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/creature/cuboid_tests.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/switch_helpers.hpp"

namespace qz::game {

namespace {

namespace rrh = rorive_help_pvar;

// Runs a fixed series of checks on the hero each tick; each may offer a message, change a help
// record or update the unit's block. The update builds one HelpUnitTick and passes it to the
// checks in turn, and the counts and stamps in the help record decide which offers are still open.
// What must last between ticks lies in the block: the swim ticks, the water entries, the settled
// position and the switch row. The pack check has to run before the update stores this tick's
// position, because it needs the earlier one.
constexpr uint32_t kRoriveHelpBoardItem = 22, kRoriveHelpAmmoItem = 15;
constexpr uint32_t kRoriveHelpUnderwater = 17, kRoriveHelpSurfaceSwim = 18, kRoriveHelpWaterGadget = 19,
                   kRoriveHelpBoard = 22, kRoriveHelpLongJump = 10;
constexpr uint16_t kRoriveHelpPadClassA = 998, kRoriveHelpPadClassB = 830;

void rorive_help_set_count(GameState& g, uint64_t s, int16_t count) {
    // The slot is read, changed and stored whole, so its other fields, such as the stamp, keep
    // their values.
    HintSlot rec = help_record_slot(g, s);
    rec.shown = count;
    help_record_store(g, s, rec);
}

// A group word names a group when it is 0..255; gone when its removal is
// queued or the level's group table says so.
bool rorive_help_group_gone(const ServicesContext& ctx, int32_t g) {
    // The range test comes before the cast, so a word of -1 is never looked up as a huge group
    // number.
    return g >= 0 && g <= 255 && level_request_pending(ctx, static_cast<uint32_t>(g));
}

bool rorive_help_group_word_ok(int32_t g) { return g >= 0 && g <= 255; }

void rorive_help_swim(const HelpUnitTick& t) {
    GameState& g = t.game();
    // Leaving the box does not reset the tick count, so separate swims add up.
    if (!t.in(rrh::kBoxSwim)) return;
    const uint32_t kind = t.ctx.hero.state_kind;
    if (kind == kRoriveHelpSurfaceSwim) {
        // While the block is too short to hold the counter this is the first counted tick, and the
        // write grows the block to fit it.
        if (t.ctx.table[t.slot].pvars.size() < rrh::kSwimTicks + 4) {
            t.put(rrh::kSwimTicks, 1);
        } else {
            const int32_t c = t.word(rrh::kSwimTicks);
            t.put(rrh::kSwimTicks, wrapping_add(c, 1));
            // c is the count before this tick, so the offer first comes on the 362nd tick of
            // swimming. It is repeated each further tick until the record says hint 68 was met
            // here.
            if (c >= 361) {
                if (!help_record_met_here(g, 68)) help_offer(g, 1008, 68);
                return;
            }
        }
    } else if (kind == kRoriveHelpUnderwater) {
        // One dive inside the box sets the count of slot 68 to -1, however few ticks were counted.
        rorive_help_set_count(g, 68, -1);
        return;
    }
    if (g.level_bytes.size() >= 14 && g.level_bytes[13] != 0) rorive_help_set_count(g, 68, -1);
}

void rorive_help_level_start(const HelpUnitTick& t) {
    GameState& g = t.game();
    // These offers belong to the first 60 frames; later changes to the counts have no effect here.
    if (t.ctx.frame >= 60) return;
    if (t.count(160) != 0 && t.count(159) == 0 && !help_slot_ever_shown(g, 81)) help_offer(g, 20007, 81);
    if (t.count(177) != 0) {
        if (!help_slot_ever_shown(g, 114)) help_offer(g, 20008, 114);
        // The count of slot 177 is used up even when hint 114 was shown before, so the branch runs
        // once for each time the count is set.
        rorive_help_set_count(g, 177, 0);
    }
}

void rorive_help_item(const HelpUnitTick& t) {
    GameState& g = t.game();
    const HeroRecord& hero = t.ctx.hero;
    const bool owned = t.owns(kRoriveHelpBoardItem);
    const bool standing = hero.ground_hit_kind != 0;
    if (t.in(rrh::kBoxItem)) {
        if (owned) {
            if (!standing) trigger_help_hint(t.ctx, 36, 5003, 36);
            if (hero.state_kind == kRoriveHelpWaterGadget) rorive_help_set_count(g, 36, -1);
        } else if (!standing) {
            HintSlot rec = help_record_slot(g, 35);
            const int32_t now = help_clock_now(g);
            // The stamp counts units of 600 clock ticks, and 0 means no stamp. With a stamp of 10
            // the slot is fresh while the clock is below 7081 (7081 - 6000 = 1081); from then on
            // the hint is offered.
            if (rec.stamp != 0 && int64_t{now} - 600 * int64_t{rec.stamp} < 1081) {
                // The hero's continued presence keeps the slot fresh.
                const int32_t minute = std::max<int32_t>(rec.stamp, now / 600);
                // The stamp is 16 bits wide, so it is capped instead of wrapping to an old time,
                // and the maximum above keeps it from moving back. Refreshed each tick, it lags
                // the clock by at most 599 ticks, which holds the offer back while he stays.
                rec.stamp = minute > 0xFFFF ? uint16_t{0xFFFF} : narrow<uint16_t>(minute);
                help_record_store(g, 35, rec);
            } else {
                help_offer(g, 5002, 35);
            }
        }
    } else if (hero.state_kind == kRoriveHelpWaterGadget && owned) {
        rorive_help_set_count(g, 36, -1);
    }
}

void rorive_help_group(const HelpUnitTick& t) {
    GameState& g = t.game();
    // The cast makes a count of -1 read as 65535, so a closed slot ends the check just as a count
    // of two or more does.
    if (static_cast<uint16_t>(t.count(38)) >= 2) return;
    const int32_t g1 = t.word(rrh::kGroupOne);
    if (!rorive_help_group_word_ok(g1)) return;
    if (rorive_help_group_gone(t.ctx, g1)) {
        help_record_mark_shown(g, 37);
        return;
    }
    // The neutral table stands in when the context has none, so the lookup below needs no null
    // check.
    const LevelGroupTable& groups =
        t.ctx.level_groups != nullptr ? *t.ctx.level_groups : neutral_level_group_table();
    if (groups.entry_word(static_cast<uint32_t>(g1)) <= 2 || !t.in(rrh::kBoxGroup)) return;
    const int64_t now = help_clock_now(g);
    // A stamp within the last 18001 ticks in one of these five slots holds hint 38 back: a stamp
    // of 100 does so until the clock reaches 78001. A stamp of 0 counts as time 0, so the hint
    // also waits for the clock itself to reach 18001.
    for (const uint64_t s : {200, 199, 204, 194, 201})
        if (now - 600 * int64_t{help_record_slot(g, s).stamp} < 18001) return;
    if (!help_slot_ever_shown(g, 38)) help_request_b(t.ctx, 5005, 38);
}

// The level cuboid n holds the point (n of -1: none).
bool rorive_help_point_in(const ServicesContext& ctx, const std::array<float, 3>& p, int32_t n) {
    return n != -1 && point_in_level_cuboid(ctx.game.shared_level_record->shapes, p, n);
}

void rorive_help_pack(const HelpUnitTick& t) {
    GameState& g = t.game();
    if (t.count(94) != 0) return;
    const HeroRecord& hero = t.ctx.hero;
    const bool in_pack = t.in(rrh::kBoxPackA) || t.in(rrh::kBoxPackB);
    if (hero.state == kRoriveHelpLongJump && in_pack) help_record_mark_shown(g, 94);
    if (hero.state_kind == kRoriveHelpSurfaceSwim) {
        std::array<float, 3> p{};
        for (uint64_t k = 0; k < 3; ++k)
            p[k] = std::bit_cast<float>(wrapping_cast<uint32_t>(t.word(rrh::kHeroSettled + 4 * k)));
        // The test uses the stored settled position, not the present one: a swim counts as an
        // entry when he last settled inside a pack box.
        if (rorive_help_point_in(t.ctx, p, t.word(rrh::kBoxPackA)) ||
            rorive_help_point_in(t.ctx, p, t.word(rrh::kBoxPackB))) {
            // Clearing the stored position keeps it from being counted again on the next tick; a
            // new one is stored only on a tick with ground_hold at 0.
            for (uint64_t k = 0; k < 4; ++k) t.put(rrh::kHeroSettled + 4 * k, 0);
            t.put(rrh::kWaterEntries, wrapping_add(t.word(rrh::kWaterEntries), 1));
        }
    } else if (t.ctx.table[t.slot].pvars.size() >= rrh::kWaterEntries + 4 && t.word(rrh::kWaterEntries) > 1 &&
               in_pack) {
        // The offer needs two counted entries, and comes once he is in a pack box and no longer
        // surface swimming.
        help_offer(g, 5006, 94);
    }
}

void rorive_help_switch(const HelpUnitTick& t) {
    const int32_t w = t.word(rrh::kSwitch);
    if (w == -1) return;
    // A group word outside 0..255 never counts as gone, so with one of those the switch is left
    // alone.
    if (!rorive_help_group_gone(t.ctx, t.word(rrh::kGroupTwo)) ||
        !rorive_help_group_gone(t.ctx, t.word(rrh::kGroupOne)))
        return;
    const HeroRecord& hero = t.ctx.hero;
    const MobyArray& tb = t.ctx.table;
    bool on_pad = false;
    if (hero.ground_hit_kind != 0 && hero.ground_hit_moby < tb.size()) {
        const uint16_t cls = tb[hero.ground_hit_moby].class_id;
        on_pad = cls == kRoriveHelpPadClassA || cls == kRoriveHelpPadClassB;
    }
    // During frames 0 to 4 the switch is pressed wherever he stands, which covers groups already
    // gone at the start. From frame 5 on he must stand on one of the two pad classes.
    if (t.ctx.frame >= 5 && !on_pad) return;
    if (w >= 0 && static_cast<uint64_t>(w) < tb.size()) floor_switch_press(t.ctx, static_cast<uint64_t>(w));
    // Written even when the row lies outside the table, so the press is tried once and not again.
    t.put(rrh::kSwitch, -1);
}

}  // namespace

void rorive_help_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& tb = ctx.table;
    tb[slot].activation_distance = 255;
    const HelpUnitTick t{ctx, slot, help_hero_calm(ctx.hero)};
    GameState& g = ctx.game;
    const HeroRecord& hero = ctx.hero;
    rorive_help_swim(t);
    // 216000 ticks are 360 stamp units: with slot 157 stamped 100, the offer opens once the clock
    // passes 276000.
    if (t.in(rrh::kBoxAbsence) && int64_t{help_clock_now(g)} - 600 * int64_t{help_record_slot(g, 157).stamp} > 216000 &&
        !help_record_met_here(g, 72))
        help_offer(g, 2013, 72);
    rorive_help_level_start(t);
    rorive_help_item(t);
    rorive_help_group(t);
    // This message skips help_offer and fills the help state itself, so it must first see that the
    // state is free, or it would overwrite a pending hint.
    if (!g.level_bytes.empty() && g.level_bytes[0] != 0 && hero.state_kind == kRoriveHelpBoard && t.count(34) == 0 &&
        help_state_free(g)) {
        g.help_state.reset_word = 5001;
        g.help_state.pending_index = 34;
        queue_help_message(g, 5001);
    }
    rorive_help_pack(t);
    const int32_t ammo = help_hero_ammo(ctx, kRoriveHelpAmmoItem);
    if (t.count(166) == 0 && t.count(74) == 0 && t.owns(kRoriveHelpAmmoItem) && ammo >= 20 && t.in(rrh::kBoxAmmo))
        help_offer(g, 20000, 74);
    rorive_help_switch(t);
    const Ps2Vec& p = hero.position;
    const std::array<uint32_t, 4> words{p.x.bits, p.y.bits, p.z.bits, p.w.bits};
    for (uint64_t k = 0; k < 4; ++k) t.put(rrh::kHeroLast + 4 * k, wrapping_cast<int32_t>(words[k]));
    // Stored after the checks, and only when ground_hold is 0; otherwise the earlier settled
    // position stays for the pack check of the next tick. The raw bits are kept, without
    // conversion.
    if (hero.ground_hold == 0)
        for (uint64_t k = 0; k < 4; ++k) t.put(rrh::kHeroSettled + 4 * k, wrapping_cast<int32_t>(words[k]));
}

}  // namespace qz::game
