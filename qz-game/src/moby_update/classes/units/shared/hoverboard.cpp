/*
 * Applies the game's queued commands in order and, separately, turns a race record's racer words
 * into positions. game_commands_apply takes the whole queue, then hands the commands one by one to
 * command_apply_one, which changes the game state or the moby table, or calls the service
 * concerned. A command's fields change meaning with its kind: slot is a moby index for some kinds
 * and a blend, a result, a flag or an item for others.
 */
#include "qz-game/src/moby_update/classes/units/shared/hoverboard.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/unit_helpers.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"

namespace qz::game {

namespace {

uint32_t command_low_word(uint64_t v) { return wrapping_cast<uint32_t>(v); }

// Kind 6: a race time t and result r for racer slot `slot`.
void command_race_result(GameState& g, uint64_t slot, int32_t t, int32_t r) {
    int32_t& best = at(g.race_best, slot);
    int32_t& record = at(g.race_record, slot);
    // A best of 0 means no time yet, and an equal time is no improvement. From best 0 and record
    // 0, time 3000 with result 2 sets both and gives 2000 points; then 3200 with result 5 raises
    // only the record for 1000; then 2900 with result 5 lowers only the best, again for 1000.
    if (best != 0 && t >= best) {
        if (r > record) {
            record = r;
            g.race_points = strict_add(g.race_points, 1000u);
        }
        return;
    }
    best = t;
    if (r > record) {
        record = r;
        g.race_points = strict_add(g.race_points, 2000u);
    } else {
        g.race_points = strict_add(g.race_points, 1000u);
    }
}

// Kind 8: one more use of item `item`, the play clock's longest span and the
// statistics bit.
void command_item_used(GameState& g, uint64_t item) {
    if (item > 35) return;
    ItemStat& s = at(g.item_stats, item);
    // The count stays at 65535 once it gets there.
    if (s.count != 0xFFFF) s.count = strict_add(s.count, uint16_t{1});
    const int32_t h = saturating_cast<int32_t>(static_cast<float>(g.stats_clock) + 0.5f);
    const int32_t span = h / 600;
    // The span is the clock itself in whole 600-tick units, so a clock of 7300 gives 12; a smaller
    // value never replaces a larger one.
    if (span > int32_t{s.longest}) s.longest = narrow<uint16_t>(std::min(span, 0xFFFF));
    s.bits |= (1u << (g.stats_bit & 31u)) | 0x80000000u;
}

// Kind 10: the race timer's wait, 17 scaled frames of 60.
uint32_t command_race_wait(const GameState& g) {
    const int32_t frames = formats::ps2_scale_frames(g.frame_time_factor, 17);
    // If the scaling leaves 17 frames, the wait is 1020.
    return wrapping_cast<uint32_t>(saturating_cast<int32_t>(static_cast<float>(frames) * 60.0f));
}

void command_text_event(GameState& g, const std::string& text) {
    // The match is exact: a text that differs by one letter is counted under its own name instead
    // of logged.
    if (text == "0x264298") {
        EventLogEntry e;
        e.kind = 6;
        event_log_append(g.event_log, e);
    } else if (text == "update_resource_counter") {
        EventLogEntry e;
        e.kind = 7;
        event_log_append(g.event_log, e);
    } else {
        uint64_t& n = g.named_counters[text];
        n = strict_add(n, uint64_t{1});
    }
}

void command_apply_one(ServicesContext& ctx, const MobyCommand& c) {
    GameState& g = ctx.game;
    MobyArray& t = ctx.table;
    // This holds meaning only for the kinds whose slot is a moby index; the others ignore it.
    const bool target_valid = c.slot < t.size();
    switch (c.kind) {
        case 0:
            if (target_valid) t[c.slot].scene_state = c.byte;
            break;
        case 1:
            if (target_valid) t[c.slot].activation_distance = c.byte;
            break;
        case 2:
            if (target_valid) {
                t[c.slot].flags |= 0x10;
                t[c.slot].colour_override = wrapping_cast<uint32_t>(c.value);
            }
            break;
        case 3: {
            // For this kind the moby index is in extra, because slot carries the blend.
            if (c.extra >= t.size()) break;
            const int32_t blend = wrapping_cast<int32_t>(command_low_word(c.slot));
            // Byte 1 starts sequence byte2. Any other value returns the moby to sequence 0, but
            // only when it is not already heading there, so sequence 0 is not restarted.
            if (c.byte == 1)
                moby_play_anim(ctx, c.extra, c.byte2, c.value, blend);
            else if (t[c.extra].anim.target_sequence != 0)
                moby_play_anim(ctx, c.extra, 0, c.value, blend);
            break;
        }
        case 4:
            if (target_valid) push_moby_event(ctx, c.value, 0, c.slot);
            break;
        case 5:
            // A large slot is clamped, not cut: 0x100000005 becomes 0xFFFFFFFF, where cutting
            // would raise flag 5.
            story_flag_raise(ctx, narrow<uint32_t>(std::min<uint64_t>(c.slot, std::numeric_limits<uint32_t>::max())));
            break;
        case 6:
            command_race_result(g, c.extra, c.value, wrapping_cast<int32_t>(command_low_word(c.slot)));
            break;
        case 7: {
            int32_t& n = at(g.race_count, c.slot);
            n = strict_add(n, int32_t{1});
            break;
        }
        case 8: command_item_used(g, c.slot); break;
        case 9:
            event_log_push(g.event_log, {12, 0, 0, 0xFFFF, 5});
            event_log_push(g.event_log, {13, 0, 0, 0xFFFF, 7});
            break;
        case 10: {
            const uint32_t u = command_race_wait(g);
            // An odd byte puts the wait into the entry's third field; an even one leaves that
            // field 0 and hands the wait over beside the entry.
            if ((c.byte & 1) != 0)
                event_log_push(g.event_log, {14, 16, u, 0xFFFF, 0});
            else
                event_log_push_value(g.event_log, {14, 16, 0, 0xFFFF, 0}, u);
            break;
        }
        case 11: command_text_event(g, c.text); break;
        case 12: help_request(g, c.value, command_low_word(c.slot)); break;
        default: break;
    }
}

}  // namespace

void game_commands_apply(ServicesContext& ctx) {
    // The list is moved out before the loop, since a command that queued another would otherwise
    // grow the vector being walked.
    const std::vector<MobyCommand> commands = std::exchange(ctx.game.moby_commands, {});
    for (const MobyCommand& c : commands) {
        // Commands after the end mark are dropped, not kept for the next run, as the queue has
        // already been emptied.
        if (c.kind == 255) break;
        command_apply_one(ctx, c);
    }
}

std::vector<RacerPosition> racer_positions(const std::array<int32_t, 24>& racers, const MobyArray& table,
                                           uint64_t first, uint64_t last) {
    std::vector<RacerPosition> out;
    Ps2Vec previous{};
    for (uint64_t i = first; i < last; ++i) {
        // The bounds check on the 24 words lets i reach 12 at most, which is word 23.
        const int32_t index = at(racers, strict_add(i, uint64_t{11}));
        RacerPosition p;
        if (index >= 0 && static_cast<uint64_t>(index) < table.size()) {
            p.present = 1;
            p.position = table[static_cast<uint64_t>(index)].position;
            previous = p.position;
        } else {
            // With words 4, -1 and 7, the second entry repeats moby 4's position and keeps present
            // at 0, so the output still has one entry per racer.
            p.position = previous;
        }
        out.push_back(p);
    }
    return out;
}

}  // namespace qz::game
