/*
 * Runs the talk script of a moby near the hero. moby_interact_step sets up the moby's interaction
 * block when needed, lets interact_show_dialog follow the conditions to the entry that applies
 * now, and then shows the prompt or starts that entry's message. The block, kept in the moby's
 * private variables, remembers the current entry between calls, while the scripts and prices come
 * from the level tables, which must be set. interaction_active and interaction_moby name the moby
 * being talked to, and lasting progress is written to change_log as well as to the state.
 */
#include "qz-game/src/moby_update/interact/interaction.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/message_box.hpp"
#include "qz-game/src/moby_update/services/unit_helpers.hpp"

namespace qz::game {

namespace {

constexpr int32_t kTalkMessageFrames = 300;
using host::kTwoPi;
using host::kPi;

// ---- The block, by its byte offsets ----------------------------------------------

struct InteractionBlock {
    // A reference into the moby's record, not a copy: writes take effect at once, and the view
    // must not outlive the record.
    std::vector<uint8_t>& b;
    uint64_t at;
    uint32_t u(uint64_t off, int n) const {
        uint32_t v = 0;
        // Bytes are combined low byte first. The qz:: is needed because the member `at` hides the
        // function of that name.
        for (int i = 0; i < n; ++i) v |= uint32_t{qz::at(b, at + off + i)} << (8 * i);
        return v;
    }
    void put(uint64_t off, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) qz::at(b, at + off + i) = static_cast<uint8_t>(v >> (8 * i));
    }
    int16_t last() const { return wrapping_cast<int16_t>(u(4, 2)); }
    int8_t automatic() const { return wrapping_cast<int8_t>(u(8, 1)); }
    uint8_t initialised() const { return static_cast<uint8_t>(u(9, 1)); }
    float radius() const { return Ps2Float::from_bits(u(12, 4)).to_host(); }
    int16_t current() const { return wrapping_cast<int16_t>(u(54, 2)); }
    // The slot is stored one higher, so a zeroed block reads as -1, which finds no script.
    int32_t slot() const { return wrapping_cast<int32_t>(u(60, 4)) - 1; }
    void set_last(int32_t v) { put(4, wrapping_cast<uint32_t>(v), 2); }
    void set_automatic(int32_t v) { put(8, wrapping_cast<uint32_t>(v), 1); }
    void set_current(int32_t v) { put(54, wrapping_cast<uint32_t>(v), 2); }
    void set_frame(uint64_t frame) { put(56, wrapping_cast<uint32_t>(frame), 4); }
};

InteractionBlock interaction_block(ServicesContext& ctx, uint64_t moby, uint64_t offset) { return {ctx.table[moby].pvars, offset}; }

const TalkTables& tables(const ServicesContext& ctx) { return *ctx.game.level_tables; }

const std::vector<InteractionEntry>* script_of(const ServicesContext& ctx, int32_t slot) {
    const auto& lists = tables(ctx).node_lists;
    if (slot < 0 || static_cast<uint64_t>(slot) >= lists.size()) return nullptr;
    return &lists[slot];
}

const InteractionEntry* entry_at(const ServicesContext& ctx, int32_t slot, int32_t index) {
    const auto* script = script_of(ctx, slot);
    if (!script || index < 0 || static_cast<uint64_t>(index) >= script->size()) return nullptr;
    return &(*script)[index];
}

uint8_t automatic_flag(const InteractionEntry* e) { return e ? static_cast<uint8_t>(e->flags & 1) : 0; }

const PriceRecord* price_at(const ServicesContext& ctx, int32_t a) {
    const auto& prices = tables(ctx).price_table;
    // A negative index becomes a huge unsigned number and so finds no record.
    return static_cast<uint64_t>(a) < prices.size() ? &prices[a] : nullptr;
}

bool byte_set(const std::vector<uint8_t>& list, int64_t i) {
    return i >= 0 && static_cast<uint64_t>(i) < list.size() && list[i] != 0;
}

// The gold bolts not yet traded for gold weapons: min(count, 40) - 4 min(g, 10).
int32_t gold_bolts_free(const GameState& g) {
    // Each set flag among the first 37 uses up four gold bolts: 45 bolts with 3 flags give 40 - 12
    // = 28. The result can be negative, as 2 bolts with 1 flag give -2, so condition 5 raises it
    // to 0 first.
    int32_t weapons = 0;
    for (size_t i = 0; i < 37 && i < g.gold_weapon_flags.size(); ++i) weapons += g.gold_weapon_flags[i] != 0 ? 1 : 0;
    return std::min(std::max(g.gold_bolt_count, 0), 40) - 4 * std::min(weapons, 10);
}

bool condition_holds(const ServicesContext& ctx, const InteractionEntry& e) {
    const GameState& g = ctx.game;
    // A negative argument is read as index 0, except in condition 5, which compares the argument
    // as it stands. A missing price record counts as a price of 0, and an unknown condition is
    // false, so the script takes `otherwise`.
    const int32_t a = std::max<int32_t>(e.argument, 0);
    switch (e.condition) {
        case 1: {
            const PriceRecord* p = price_at(ctx, a);
            return g.bolts >= (p ? p->bolt_price() : 0);
        }
        case 2: return a < 37 && ctx.hero.owned_items[a] != 0;
        // True while the hero's own table has the item but the game state's list does not;
        // grant_item sets the latter.
        case 3: return a < 37 && ctx.hero.owned_items[a] != 0 && !byte_set(g.owned_items, a);
        case 4: return byte_set(g.level_bytes, a);
        case 5: return std::max(0, gold_bolts_free(g)) >= e.argument;
        case 6: {
            const PriceRecord* p = price_at(ctx, a);
            return g.bolts >= (p ? int32_t{p->second_price()} : 0) && gold_bolts_free(g) > 3;
        }
        default: return false;
    }
}

// The entry's text with its price, into the message text.
void show_text(ServicesContext& ctx, const InteractionEntry& e) {
    GameState& g = ctx.game;
    // An entry without text hides the prompt and leaves the previous message text in place.
    if (e.text_id == 0) {
        g.prompt_shown = 0;
        return;
    }
    const auto found = formats::message_text(*g.text_table, wrapping_cast<uint32_t>(e.text_id));
    std::string text(found.begin(), found.end());
    if (e.condition == 6 && text.size() >= 2) {
        // Only the first %d is replaced. A negative argument shows a price of 0 here, whereas
        // condition_holds would use record 0 for it.
        const PriceRecord* p = e.argument >= 0 ? price_at(ctx, e.argument) : nullptr;
        if (const size_t at = text.find("%d"); at != std::string::npos)
            text.replace(at, 2, price_text(p ? p->second_price() : 0, g.language_word));
    }
    // A text at or over the limit is replaced whole by the fixed message, not cut.
    if (text.size() >= kMessageTextLimit) text = kMessageTooLong;
    g.message_text.assign(text.begin(), text.end());
}

// Folds an angle into 0 to pi, the size of the turn in either direction: -1.0 becomes 5.28 and
// then 1.0, and 4.0 becomes 2.28. The second test is for a tiny negative remainder, which rounds
// to a full turn when kTwoPi is added.
float reduced_angle(float a) {
    float r = host::fmod_f32(a, kTwoPi);
    if (r < 0.0f) r += kTwoPi;
    if (r >= kTwoPi) r -= kTwoPi;
    return r > kPi ? kTwoPi - r : r;
}

std::array<float, 3> host_xyz(const Ps2Vec& v) {
    return {formats::ps2_to_ieee(v.x).to_host(), formats::ps2_to_ieee(v.y).to_host(), formats::ps2_to_ieee(v.z).to_host()};
}

}  // namespace

std::string price_text(uint32_t price, uint32_t language_word) {
    // The remainder is padded to three digits and the thousands are always written: 12500 gives
    // 12,500 and 500 gives 0,500. Language words that leave 3 or 5 after division by 6 use a
    // point.
    const char* sep = language_word % 6 == 3 || language_word % 6 == 5 ? "." : ",";
    return fmt::format("{}{}{:03}", price / 1000, sep, price % 1000);
}

bool hero_facing_check(const std::array<float, 3>& hero, float hero_heading, const std::array<float, 3>& moby,
                       float moby_heading, float radius, bool skip_angle) {
    const float dx = hero[0] - moby[0], dy = hero[1] - moby[1], dz = hero[2] - moby[2];
    const float d = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    if (d > 2.0f * radius) return false;
    if (skip_angle) return true;
    // alpha is how far the hero stands off the moby's heading, beta how far the moby lies off the
    // hero's. The radius is also the limit for alpha, in radians; beta may reach about a quarter
    // turn.
    const float alpha = reduced_angle(host::atan2_f32(dy, dx) - moby_heading);
    if (alpha > radius) return false;
    const float beta = reduced_angle(host::atan2_f32(-dy, -dx) - hero_heading);
    return beta <= 1.57f;
}

int32_t interact_slot_of(const ServicesContext& ctx, uint64_t moby) {
    const auto& slots = ctx.game.interaction_slots;
    const auto hit = slots.find(moby);
    if (hit == slots.end()) return -1;
    const auto& ranges = tables(ctx).level_ranges;
    const uint64_t level = ctx.game.current_level;
    if (level + 1 >= ranges.size()) return -1;
    if (hit->second < 0) return -1;
    // The moby's number counts from the start of its level's range. With ranges starting at 20 and
    // 25, number 3 gives slot 23, while 5 gives 25, which belongs to the next level and is
    // refused.
    const int64_t slot = int64_t{hit->second} + ranges[level];
    if (slot >= ranges[level + 1]) return -1;
    return static_cast<int32_t>(slot);
}

int32_t interact_script_fetch(const ServicesContext& ctx, uint64_t moby, uint64_t) {
    const int32_t slot = interact_slot_of(ctx, moby);
    const auto* script = script_of(ctx, slot);
    return script != nullptr && !script->empty() ? slot : -1;
}

std::optional<InteractionEntry> interact_entry_fetch(const ServicesContext& ctx, uint64_t moby, uint64_t block,
                                                     int32_t index) {
    const std::vector<uint8_t>& b = ctx.table[moby].pvars;
    if (b.size() < block + kInteractBlock) return std::nullopt;
    const int32_t slot = wrapping_cast<int32_t>(formats::load_le32(b.data() + block + 60)) - 1;
    // Returned as a copy, so the caller does not depend on the script list staying in place.
    if (const InteractionEntry* e = entry_at(ctx, slot, index)) return *e;
    return std::nullopt;
}

int32_t interaction_block_init(ServicesContext& ctx, uint64_t moby, uint64_t offset) {
    if (ctx.table[moby].pvars.size() < offset + kInteractBlock) return -1;
    const int32_t slot = interact_slot_of(ctx, moby);
    const auto* script = script_of(ctx, slot);
    // Nothing has been written yet, so byte 9 stays clear after a failure and moby_interact_step
    // tries again on its next call.
    if (!script || script->empty()) return -1;
    InteractionBlock b = interaction_block(ctx, moby, offset);
    b.put(9, 1, 1);
    b.set_last(-1);
    b.set_frame(ctx.frame);
    b.set_current(0);
    b.put(60, wrapping_cast<uint32_t>(slot + 1), 4);
    int32_t first = 0;
    const auto& values = ctx.game.interaction_values;
    // A moby already talked to skips an opening entry that has no condition and begins at that
    // entry's `next`. The mark is set by moby_interact_step or interact_set_value.
    const bool talked = static_cast<uint64_t>(slot) < values.size() && values[slot] != 0;
    if (talked && (*script)[0].condition == 0) first = (*script)[0].next;
    b.set_current(first);
    b.set_automatic(automatic_flag(entry_at(ctx, slot, first)));
    return slot;
}

void interact_start_message(ServicesContext& ctx, uint64_t moby, int32_t message) {
    // Must precede the 0x4000 test, since -1 has that bit set too.
    if (message == -1) return;
    GameState& g = ctx.game;
    g.prompt_shown = 0;
    HelpState& help = g.help_state;
    if (help.open != 0) {
        // The table's words are signed on the console: 0xffff is -1, an empty entry.
        const std::vector<uint16_t>& table = *help.help_table;
        const int32_t v = help.entry_index < table.size() ? int32_t{wrapping_cast<int16_t>(table[help.entry_index])} : -1;
        // The voice check needs help.kind, which is cleared just below; a table word of 12 matches
        // a talk_value of 30012.
        if (help.kind == 1 && v != -1 && help.talk_value == wrapping_cast<uint32_t>(v + 30000) &&
            help.talk_state != 6 && help.talk_state != 7)
            help.talk_state = 5;
        help.open = 0;
        help.after_kind = 0;
        help.kind = 0;
        help.reset_word = -1;
    }
    // Bit 0x4000 selects a kind-2 request and is removed from the number: 0x4005 is sent as 5.
    // This path sets flow_mode but neither flags the moby nor overrides the hero.
    if ((message & 0x4000) != 0) {
        g.message_requests.push_back({2, message & ~0x4000, 1, moby});
        g.flow_mode = 1;
        return;
    }
    // conversation_end clears this bit again when the conversation closes.
    ctx.table[moby].flags |= 1;
    g.message_requests.push_back({1, message, 1, moby});
    HeroSnapshot& snapshot = hero_snapshot_refresh(ctx);
    HeroOverride talk;
    talk.kind = 0;
    talk.byte_arg = 1;
    talk.word_arg = 100;
    hero_snapshot_add_override(snapshot, talk);
}

void interact_show_dialog(ServicesContext& ctx, uint64_t moby, uint64_t offset, bool advance) {
    // A script whose conditions lead round in a circle ends after as many
    // steps as it has entries.
    for (size_t steps = 0;; ++steps) {
        InteractionBlock b = interaction_block(ctx, moby, offset);
        const int32_t slot = b.slot();
        int32_t i = b.current();
        const InteractionEntry* e = entry_at(ctx, slot, i);
        if (advance) {
            // The step to `next` happens once; later passes only follow conditions.
            advance = false;
            b.set_last(i);
            if (e) {
                const InteractionEntry* leaving = e;
                const int32_t n = leaving->next;
                b.set_frame(ctx.frame);
                // An entry whose `next` is itself stays current, and its message is not started
                // again from here.
                if (n != i) {
                    b.set_current(n);
                    const InteractionEntry* next = entry_at(ctx, slot, n);
                    if (next) {
                        b.set_automatic(automatic_flag(next));
                        // Flag 4 on the entry being left starts the next entry's message at once,
                        // without waiting for the button.
                        if ((leaving->flags & 4) != 0) {
                            ctx.game.interaction_active = 1;
                            ctx.game.interaction_moby = moby;
                            interact_start_message(ctx, moby, next->start_message);
                        }
                    }
                }
                i = n;
                e = entry_at(ctx, slot, i);
            }
        }
        if (!e) return;
        const InteractionEntry entry = *e;
        // Runs for each entry passed on the way, so the last one with a text decides what the
        // message text holds.
        show_text(ctx, entry);
        if (entry.condition == 0) return;
        const int32_t t = condition_holds(ctx, entry) ? entry.branch : entry.otherwise;
        // An entry that selects itself is where the script rests, and it stays current for
        // moby_interact_step to fetch.
        if (t == i) return;
        InteractionBlock again = interaction_block(ctx, moby, offset);
        again.set_current(t);
        again.set_frame(ctx.frame);
        again.set_automatic(automatic_flag(entry_at(ctx, slot, t)));
        const auto* script = script_of(ctx, slot);
        if (!script || steps >= script->size()) return;
    }
}

InteractStep moby_interact_step(ServicesContext& ctx, uint64_t moby, uint64_t offset) {
    const HeroRecord& hero = ctx.hero;
    const std::array<float, 3> hero_at = host_xyz(hero.position);
    const float hero_heading = formats::ps2_to_ieee(hero.rotation.z).to_host();
    if (hero.state == 29 || hero.health == 0) return {};
    if (ctx.table[moby].pvars.size() < offset + kInteractBlock) return {};
    if (interaction_block(ctx, moby, offset).initialised() == 0) interaction_block_init(ctx, moby, offset);
    GameState& g = ctx.game;
    if (g.flow_mode != 0) return {};
    {
        const InteractionBlock b = interaction_block(ctx, moby, offset);
        // A current entry of -1 means the dialog has ended, so a script stops for good by leading
        // to -1.
        if (b.current() == -1 || b.automatic() == -1) return {};
    }
    const MobyRecord& m = ctx.table[moby];
    const std::array<float, 3> moby_at = {m.position.x.to_host(), m.position.y.to_host(), m.position.z.to_host()};
    const float radius = interaction_block(ctx, moby, offset).radius();
    const float dx = hero_at[0] - moby_at[0], dy = hero_at[1] - moby_at[1], dz = hero_at[2] - moby_at[2];
    const float d = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    if (d > 2.0f * radius) return {false, d};

    // This may move the current entry, so the block is read again and the entry fetched only
    // afterwards.
    interact_show_dialog(ctx, moby, offset, false);
    const InteractionBlock b = interaction_block(ctx, moby, offset);
    const bool automatic = b.automatic() != 0;
    // An automatic entry needs neither the facing check nor the button, only the distance and the
    // cooldown.
    if (!automatic && !hero_facing_check(hero_at, hero_heading, moby_at, m.rotation.z.to_host(), radius, false))
        return {};
    if (ctx.frame < g.interaction_cooldown_until) return {};
    const std::optional<InteractionEntry> entry = interact_entry_fetch(ctx, moby, offset, b.current());
    if (!entry) return {};

    if (automatic || (g.pad_bits & kInteractButton) != 0) {
        const int32_t slot = interact_slot_of(ctx, moby);
        if (slot >= 0) {
            auto& values = g.interaction_values;
            const bool inside = static_cast<uint64_t>(slot) < values.size();
            // The first talk marks the slot and logs it; later talks find the mark and add no
            // further entry.
            if (!(inside && values[slot] != 0)) {
                if (inside) values[slot] = 1;
                g.change_log.push_back({ProgressKind::Talked, 0, 1, static_cast<uint64_t>(slot), 0});
            }
        }
        g.interaction_active = 1;
        g.interaction_moby = moby;
        // Flag 8 makes the entry use up what its condition asked for: bolts for condition 1, the
        // level byte for condition 4. Other conditions take nothing here.
        if ((entry->flags & 8) != 0) {
            const int32_t a = std::max<int32_t>(entry->argument, 0);
            if (entry->condition == 1) {
                const PriceRecord* p = price_at(ctx, a);
                g.bolts = strict_sub(g.bolts, p ? p->bolt_price() : 0);
            } else if (entry->condition == 4) {
                if (static_cast<uint64_t>(a) < g.level_bytes.size()) g.level_bytes[a] = 0;
                g.change_log.push_back({ProgressKind::ClearFlag, 0, 0, static_cast<uint64_t>(a), 0});
            }
        }
        if (entry->start_message == -1) {
            // With no message to wait for, the dialog moves on at once. The record is cleared
            // first because the advance can set it again when the entry has flag 4.
            g.interaction_active = 0;
            interact_show_dialog(ctx, moby, offset, true);
        } else {
            interact_start_message(ctx, moby, entry->start_message);
        }
        return {true, std::nullopt};
    }
    g.prompt_shown = 1;
    // Entries that depend on a price also count the prompt and write the event log, on each call
    // that reaches this point.
    if (entry->condition == 6 || entry->condition == 1) {
        g.prompt_counter = strict_add(g.prompt_counter, 1);
        const std::array<uint32_t, 5> payload = {2, 0, 0, 9999999, 161102};
        event_log_push(g.event_log, payload);
        event_log_push_value(g.event_log, payload, 60);
    }
    return {};
}

void interact_set_value(ServicesContext& ctx, uint64_t moby, int32_t value) {
    const int32_t slot = interact_slot_of(ctx, moby);
    if (slot == -1) return;
    auto& values = ctx.game.interaction_values;
    const bool inside = static_cast<uint64_t>(slot) < values.size();
    // An unchanged value is not logged again. A slot outside the list cannot be compared or
    // stored, so it is logged on each call.
    if (inside && qz::at(values, slot) == value) return;
    if (inside) qz::at(values, slot) = value;
    ctx.game.change_log.push_back({ProgressKind::Talked, 0, value, static_cast<uint64_t>(slot), 0});
}

void set_level_int(ServicesContext& ctx, uint64_t slot, int32_t value) {
    // Only the low byte is kept: 259 is stored as 3.
    set_level_byte(ctx.game, slot, wrapping_cast<uint8_t>(value));
}

void grant_item(ServicesContext& ctx, uint32_t item, uint8_t flag) {
    GameState& g = ctx.game;
    // Items 0 to 36 have a second message 37 places on for a hero who already owns them: item 5
    // uses message 5 the first time and 42 when owned. Higher numbers are used directly.
    const uint32_t index = item > 36 ? item : (ctx.hero.owned_items[item] != 0 ? item + 37 : item);
    const auto& messages = tables(ctx).item_messages;
    if (index < messages.size() && messages[index] != -1) {
        g.message_seq = strict_add(g.message_seq, 1);
        g.message_id = messages[index];
        g.message_frames = wrapping_cast<uint32_t>(formats::ps2_scale_frames(g.frame_time_factor, kTalkMessageFrames));
    }
    // This list belongs to the game state; the hero's own table, read above to choose the message,
    // is not changed here.
    if (item < g.owned_items.size()) g.owned_items[item] = 1;
    g.change_log.push_back({ProgressKind::GiveItem, flag, 0, item, 0});
}

}  // namespace qz::game
