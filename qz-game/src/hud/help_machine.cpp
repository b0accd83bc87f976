/*
 * Runs the help messages: requests become an open text box that moves through numbered stages,
 * with a spoken line loaded, played and stopped beside it. HelpState holds the stage, the voice
 * state and the logs, while HelpMachine holds the timers and the commands and events passed in and
 * out. help_events_apply leaves a request in reset_word, help_stage_step looks it up and opens the
 * text, and it asks for the voice through second_word, which help_voice_step picks up on the next
 * tick. The logs live as 8-byte records in one byte area, which help_log_save and help_log_load
 * copy to and from the start state.
 */
#include "qz-game/src/hud/help_machine.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hud/help_queue.hpp"

namespace qz::game {

namespace {

constexpr size_t kHelpLogAt = 0;
// The three record runs lie back to back in the area, so a change to one entry count moves the
// runs after it.
constexpr size_t kSecondLogAt = kHelpLogAt + 8 * kHelpLogEntries;
constexpr size_t kHelpBlockAt = kSecondLogAt + 8 * kSecondLogEntries;
constexpr size_t kHelpBlockRecords = 37;
constexpr uint32_t kDismissBit = 0x10;

// A record is 8 little-endian bytes: a 32-bit word, then two 16-bit values. It is taken apart by
// hand and must mirror set_help_area_record.
ProgressRecord help_area_record(const HelpState& help, size_t at) {
    const uint8_t* p = help.area.data() + at;
    return {static_cast<int32_t>(formats::load_le32(p)), static_cast<int16_t>(formats::load_le16(p + 4)),
            static_cast<int16_t>(formats::load_le16(p + 6))};
}

void set_help_area_record(HelpState& help, size_t at, const ProgressRecord& r) {
    uint8_t* p = help.area.data() + at;
    formats::store_le32(p, static_cast<uint32_t>(r.word));
    const auto u16 = [](int16_t v) { return static_cast<uint16_t>(v); };
    p[4] = static_cast<uint8_t>(u16(r.first) & 0xFF);
    p[5] = static_cast<uint8_t>(u16(r.first) >> 8);
    p[6] = static_cast<uint8_t>(u16(r.second) & 0xFF);
    p[7] = static_cast<uint8_t>(u16(r.second) >> 8);
}

size_t help_log_offset(size_t index) {
    if (index >= kHelpLogEntries) index_out_of_bounds(kHelpLogEntries, index);
    return kHelpLogAt + 8 * index;
}
size_t second_log_offset(size_t index) {
    if (index >= kSecondLogEntries) index_out_of_bounds(kSecondLogEntries, index);
    return kSecondLogAt + 8 * index;
}
size_t help_block_offset(size_t index) {
    if (index >= kHelpBlockRecords) index_out_of_bounds(kHelpBlockRecords, index);
    return kHelpBlockAt + 8 * index;
}

// The entry's level mask gains this level and bit 31; its longest time
// becomes the play time when that is longer. With `count` the shown count
// rises too, unless the entry is disabled.
void help_record(HelpState& help, size_t at, const HelpMachine& m, bool count) {
    ProgressRecord r = help_area_record(help, at);
    // The level is taken modulo 32 to keep the shift in range, so level 33 would share bit 1 with
    // level 1.
    const uint32_t mask = static_cast<uint32_t>(r.word) | (uint32_t{1} << (m.level % 32)) | 0x80000000u;
    r.word = static_cast<int32_t>(mask);
    // The longest time is 16 bits: past 65535 units (182 hours) it stays there.
    const uint32_t units = std::min<uint32_t>(m.play_time / 600, 0xFFFF);
    // The stored time is signed but compared as unsigned; otherwise a time above 32767 units would
    // read as negative and be replaced by a shorter one. A play time of 6000 is 10 units.
    if (units > static_cast<uint16_t>(r.second)) r.second = static_cast<int16_t>(static_cast<uint16_t>(units));
    if (count && static_cast<uint16_t>(r.first) != kHelpLogDisabled)
        r.first = static_cast<int16_t>(wrapping_add(static_cast<uint16_t>(r.first), uint16_t{1}));
    set_help_area_record(help, at, r);
}

// The active entry's voice number, -1 without one.
int32_t help_active_voice(const HelpState& help) {
    if (help.kind != 1) return -1;
    const std::vector<uint16_t>& table = *help.help_table;
    if (help.entry_index >= table.size()) return -1;
    // The word is read as signed, so a table value of 0xffff comes out as -1, the same answer as
    // having no voice.
    return static_cast<int16_t>(table[help.entry_index]);
}

// The active entry's help id: the word before its voice word.
uint16_t help_active_id(const HelpState& help) {
    const std::vector<uint16_t>& table = *help.help_table;
    // An index of 0 has no word before it, while an index equal to the table's size is still fine
    // because only the word before it is read.
    if (help.entry_index == 0 || help.entry_index > table.size()) return 0;
    return table[help.entry_index - 1];
}

// Opens the active entry at stage 1. The entry index and before_open must already be set, since
// the text's id and the opening notice depend on them.
void help_open_text(HelpState& help, HelpMachine& m, HelpTextLayout* layout) {
    help.open = 1;
    m.ticks_in_stage = 0;
    if (help.before_open[0] != 0 || help.before_open[1] != 0) m.opened.push_back(uint64_t{1} << 32);
    // With the layout flag the text is laid out for its half height r and
    // half width w; without it the box is its bare frame.
    int32_t r = 0, w = 0;
    if (m.layout_flag == 1) {
        HelpTextLayoutStandIn stand_in;
        HelpTextLayout& l = layout ? *layout : stand_in;
        const HelpTextSize size = l.help_text_size(help_active_id(help), kHelpTextBox);
        r = size.height / 2;
        w = size.width / 2;
    }
    // A text with a half height above 43 moves up so that its lower edge stays at 399: r = 43
    // gives 356 and r = 60 gives 339.
    m.text_box = {strict_add(w, 10), strict_add(r, 5), 256, r > 43 ? strict_sub(399, r) : 356, 8, 8};
}

void help_record_active(HelpState& help, const HelpMachine& m, bool count) {
    // A pending index outside the log is skipped here, because help_log_offset treats it as an
    // error.
    if (help.pending_index < kHelpLogEntries) help_record(help, help_log_offset(help.pending_index), m, count);
}

}  // namespace

ProgressRecord help_log_entry(const HelpState& help, size_t index) {
    return help_area_record(help, help_log_offset(index));
}
void set_help_log_entry(HelpState& help, size_t index, const ProgressRecord& entry) {
    set_help_area_record(help, help_log_offset(index), entry);
}
ProgressRecord second_log_entry(const HelpState& help, size_t index) {
    return help_area_record(help, second_log_offset(index));
}
void set_second_log_entry(HelpState& help, size_t index, const ProgressRecord& entry) {
    set_help_area_record(help, second_log_offset(index), entry);
}
ProgressRecord help_block_record(const HelpState& help, size_t index) {
    return help_area_record(help, help_block_offset(index));
}

namespace {
// Slots number the same records straight through the whole area, across the borders of the three
// runs; the assertion ties the slot count to the area's size.
size_t hint_slot_offset(size_t slot) {
    static_assert(8 * kHintSlotRecords == sizeof(HelpState::area));
    if (slot >= kHintSlotRecords) index_out_of_bounds(kHintSlotRecords, slot);
    return 8 * slot;
}
}  // namespace
ProgressRecord hint_slot_record(const HelpState& help, size_t slot) {
    return help_area_record(help, hint_slot_offset(slot));
}
void set_hint_slot_record(HelpState& help, size_t slot, const ProgressRecord& record) {
    set_help_area_record(help, hint_slot_offset(slot), record);
}

std::optional<uint32_t> help_table_find(const HelpState& help, int32_t id) {
    const std::vector<uint16_t>& table = *help.help_table;
    // The table holds 16-bit ids, so the id is narrowed before the comparison. With duplicates the
    // first entry wins.
    const uint16_t want = wrapping_cast<uint16_t>(id);
    for (size_t i = 0; 2 * i < table.size(); ++i)
        if (table[2 * i] == want) return static_cast<uint32_t>(i);
    return std::nullopt;
}

// Works through the events gathered for the machine. Kind 0 asks for a message, kind 1 records a
// second-log entry and raises its count, and kind 2 records it without counting.
void help_events_apply(GameState& game, HelpMachine& m) {
    HelpState& help = game.help_state;
    for (const HelpMachineEvent& e : m.events) {
        if (e.kind == 0) {
            // A message is accepted only while nothing is open, waiting or speaking. Accepting one
            // fills reset_word, so a later request in the same batch is refused; refused requests
            // are not kept, as the list is cleared at the end.
            if (e.index > 147 || help.open != 0 || help.reset_word != -1 || help.second_word != -1 ||
                help.busy != 0)
                continue;
            if (static_cast<uint16_t>(help_log_entry(help, e.index).first) == kHelpLogDisabled) continue;
            help.reset_word = e.voice_id;
            help.pending_index = e.index;
            queue_help_message(game, wrapping_cast<int16_t>(e.voice_id));
        } else if ((e.kind == 1 || e.kind == 2) && e.index < kSecondLogEntries) {
            help_record(help, second_log_offset(e.index), m, e.kind == 1);
        }
    }
    m.events.clear();
}

// Advances the voice by one tick and then takes up a waiting request. Finishing or stopping the
// old line comes first, so that a request can be loaded in the same call that frees the voice.
void help_voice_step(GameState& game, HelpMachine& m) {
    HelpState& help = game.help_state;
    if (help.talk_state == kVoicePlaying) {
        const uint32_t was = m.voice_timer;
        m.voice_timer = was > 0 ? was - 1 : 0;
        // Testing the old value ends a timer of 1 on this tick and also ends a timer of 0 without
        // wrapping.
        if (was <= 1) {
            help.talk_state = kVoiceFinished;
            help.busy = 0;
        }
    } else if (help.talk_state == kVoiceStopRequested) {
        m.voice_commands.push_back(voice_command(kVoiceCommandStop, 0));
        help.talk_state = kVoiceFinished;
        help.busy = 0;
    }
    if (help.second_word == -1) return;
    // A line still in use is asked to stop and the request stays in second_word. The next call
    // sends the stop command, clears busy and goes on to load the request.
    if (help.busy != 0 && help.talk_state != 6 && help.talk_state != kVoiceFinished) {
        help.talk_state = kVoiceStopRequested;
        return;
    }
    // The old value is kept so that help_voice_loaded can put it back when the load fails.
    m.previous_voice = static_cast<int32_t>(help.talk_value);
    help.talk_value = static_cast<uint32_t>(help.second_word);
    help.busy = 1;
    help.talk_state = kVoiceLoadRequested;
    m.voice_commands.push_back(voice_command(kVoiceCommandLoad, help.second_word));
    help.second_word = -1;
}

void help_voice_loaded(GameState& game, HelpMachine& m, bool ok, uint64_t ticks) {
    HelpState& help = game.help_state;
    if (ok) {
        // A length of 0 is raised to 1, and one too long for the 32-bit timer is cut to its limit.
        m.voice_timer = static_cast<uint32_t>(std::clamp<uint64_t>(ticks, 1, UINT32_MAX));
        help.talk_state = kVoiceLoaded;
        return;
    }
    help.busy = 0;
    // With the old value back, the failed line normally no longer counts as the current voice, so
    // stage 2 does not wait for it.
    help.talk_value = static_cast<uint32_t>(m.previous_voice);
    help.talk_state = kVoiceIdle;
}

// Moves the message through its stages: 0 idle, 1 to 4 opening, 5 showing, 6 and 7 closing, 8
// held. Inputs are copied into the state first because recording and opening read them from there.
void help_stage_step(GameState& game, HelpMachine& m, const HelpTickInput& in) {
    HelpState& help = game.help_state;
    m.level = in.level;
    m.play_time = in.play_time;
    help.before_open = in.options;
    // A tick held in the warm-up or by the blocked value is not active: the
    // message slot is not given its text.
    m.active_this_tick = 0;
    m.message_slot_5 = 0;

    if (m.warm_up_done == 0) {
        if (m.warm_up_counter == 0) {
            // The first press above 15 starts the counter at 2, and 118 further ticks bring it to
            // 120. Until then requests are dropped, and the tick that completes the warm-up still
            // returns early.
            if (in.pad[1] > 15) m.warm_up_counter = 2;
        } else {
            m.warm_up_counter = strict_add(m.warm_up_counter, 1);
            if (m.warm_up_counter >= 120) m.warm_up_done = 1;
        }
        help.open = 0;
        help.reset_word = -1;
        return;
    }
    if (in.blocked != 0) {
        help.open = 0;
        m.ticks_in_stage = 0;
        help.reset_word = -1;
        return;
    }

    const uint32_t before = m.ticks_in_stage;
    m.ticks_in_stage = wrapping_add(before, 1u);
    const uint32_t ticks = m.ticks_in_stage;
    const int32_t g = help_active_voice(help);
    // The help voices occupy the ids from 30000, the range voice_line_path maps to the help audio.
    // For g = -1 this value means nothing, so voice_current tests g as well.
    const uint32_t h = static_cast<uint32_t>(g + 30000);
    const uint32_t pad_word = formats::load_le32(in.pad.data() + 4);
    const bool dismissed = (pad_word & kDismissBit) != 0;
    const bool voice_current = g != -1 && help.talk_value == h;
    const auto go = [&](uint8_t stage, uint32_t count) {
        help.open = stage;
        m.ticks_in_stage = count;
    };
    const auto record_and_close = [&] {
        help_record_active(help, m, false);
        go(7, 0);
    };

    const uint8_t stage = help.open;
    // Judged by the stage at the start of the tick, so a message opened below becomes active on
    // the next tick.
    if (stage == 1 || stage == 2 || stage == 3 || stage == 4 || stage == 5 || stage == 7) m.active_this_tick = 1;
    switch (stage) {
    case 0:
        if (help.reset_word != -1) {
            const std::optional<uint32_t> found = help_table_find(help, help.reset_word);
            help.kind = found ? 1 : 0;
            // The index points at the voice word of the pair: entry 2 gives 5, with its help id at
            // word 4.
            help.entry_index = found ? 2 * uint64_t{*found} + 1 : 0;
            help.reset_word = -1;
            if (found) help_open_text(help, m, in.layout);
        }
        break;
    case 1:
        // The request is repeated only while the voice is free and nothing waits, so a line being
        // loaded is not asked for twice.
        if (g != -1 && help.busy == 0 && help.second_word == -1) help.second_word = static_cast<int32_t>(h);
        if (dismissed) {
            help_record_active(help, m, false);
            // Closing takes as long as the box had been opening: dismissed with 2 ticks behind it,
            // stage 7 starts at 5 and reaches its limit of 8 three ticks later.
            go(7, wrapping_sub(7u, before));
        } else if (ticks >= 6) {
            go(2, 0);
        }
        break;
    case 2:
        if (dismissed) {
            record_and_close();
        } else if (ticks >= 24 && !(voice_current && help.talk_state != kVoiceLoaded)) {
            go(3, 0);
        }
        break;
    case 3:
        if (dismissed) {
            record_and_close();
        } else if (ticks >= 8) {
            go(4, 0);
        }
        break;
    case 4:
        if (dismissed) {
            help_record_active(help, m, false);
            // The same mirroring for stage 6, whose limit is 4: with 1 tick behind it the count
            // starts at 2 and runs out two ticks later.
            go(6, wrapping_sub(3u, before));
        } else if (ticks >= 4) {
            if (voice_current && help.talk_state == kVoiceLoaded) {
                help.talk_state = kVoicePlaying;
                // Bit 0x100 goes with the play command only when the second option is on; the line
                // is started and timed either way.
                const uint64_t audible = help.before_open[1] != 0 ? 0x100 : 0;
                m.voice_commands.push_back(voice_command(kVoiceCommandPlay | audible, 0));
            }
            go(5, 0);
        }
        break;
    case 5: {
        bool stay = false;
        if (!voice_current) {
            stay = !dismissed && ticks < 420;
        } else {
            // With a voice, 420 ticks are the minimum: the text also stays until the line has
            // ended and no request waits.
            stay = !dismissed && (ticks < 420 || help.busy != 0 || help.second_word != -1);
        }
        if (!stay) {
            help_record_active(help, m, false);
            go(6, 0);
        }
        break;
    }
    case 6:
        // With the first option off, this stage ends on its first tick.
        if (dismissed || ticks >= 4 || help.before_open[0] == 0) go(7, 0);
        break;
    case 7:
        if (voice_current && help.talk_state != 6 && help.talk_state != kVoiceFinished)
            help.talk_state = kVoiceStopRequested;
        if (ticks >= 8) {
            // A held message is parked in stage 8 with its kind kept, so that it can be shown
            // again after the hold.
            if (m.keep != 0) {
                go(8, 0);
            } else {
                help.kind = 0;
                go(0, 0);
            }
        }
        break;
    case 8:
        if (m.keep != 0) break;
        if (help.kind == 1) {
            // Once the hold is over the delay runs down, 60 ticks as help_hold sets it, and the
            // text opens again on the tick after. The repeat count then makes a second arrival
            // here record and close the message instead of reopening it.
            if (m.repeat_count == 0) {
                if (m.repeat_delay > 0) {
                    m.repeat_delay -= 1;
                    break;
                }
                m.repeat_count = 1;
                help_open_text(help, m, in.layout);
                break;
            }
            help_record_active(help, m, true);
        } else {
            help_record_active(help, m, false);
        }
        help.kind = 0;
        m.repeat_count = 0;
        go(0, 0);
        break;
    default:
        break;
    }
    m.message_slot_5 = m.active_this_tick;
}

// The voice goes first, so the stages see this tick's voice state, and a request they make is
// taken up on the next tick.
void help_frame_step(GameState& game, HelpMachine& m, const HelpTickInput& input) {
    help_voice_step(game, m);
    help_stage_step(game, m, input);
}

void help_hold(GameState& game) {
    HelpMachine& m = game.help_machine;
    HelpState& h = game.help_state;
    // A second call during a hold changes nothing, so the repeat delay is not restarted.
    if (m.keep != 0) return;
    m.keep = 1;
    m.repeat_delay = 60;
    switch (h.open) {
    case 0:
        h.open = 8;
        h.reset_word = -1;
        break;
    case 4:
        h.open = 6;
        // Mirrors the opening as the dismissal in stage 4 does, but counts from 4 because the tick
        // count here already includes the last tick: 3 gives 1, leaving three ticks to close.
        m.ticks_in_stage = wrapping_sub(4u, m.ticks_in_stage);
        break;
    case 5:
        h.open = 6;
        m.ticks_in_stage = 0;
        break;
    case 1:
    case 2:
    case 3:
        h.open = 7;
        m.ticks_in_stage = 0;
        break;
    default:
        break;
    }
}

// Copies the logs and the message queue into the start state. Only differing values are written,
// so the result tells whether anything changed.
bool help_log_save(const GameState& game, StartState& start) {
    const HelpState& help = game.help_state;
    bool changed = false;
    const auto copy = [&](auto& into, const auto& value) {
        if (into == value) return;
        into = value;
        changed = true;
    };
    for (size_t i = 0; i < kHelpLogEntries; ++i) copy(start.records_16[i], help_log_entry(help, i));
    for (size_t i = 0; i < kSecondLogEntries; ++i) copy(start.records_17[i], second_log_entry(help, i));
    for (size_t i = 0; i < kHelpBlockRecords; ++i) copy(start.records_18[i], help_block_record(help, i));
    copy(start.bytes_1010, help.queue.entries);
    copy(start.word_1011, help.queue.count);
    return changed;
}

// Puts back what help_log_save stored, field for field; the two must cover the same records.
void help_log_load(const StartState& start, GameState& game) {
    HelpState& help = game.help_state;
    for (size_t i = 0; i < kHelpLogEntries; ++i) set_help_area_record(help, help_log_offset(i), start.records_16[i]);
    for (size_t i = 0; i < kSecondLogEntries; ++i)
        set_help_area_record(help, second_log_offset(i), start.records_17[i]);
    for (size_t i = 0; i < kHelpBlockRecords; ++i) {
        const size_t at = help_block_offset(i);  // checked before the record is read
        set_help_area_record(help, at, start.records_18[i]);
    }
    help.queue.entries = start.bytes_1010;
    help.queue.count = start.word_1011;
}

// Maps a voice id to its file by range, tested from the top down so that each lower bound is
// enough. Id 30012 in bank 1 gives help_audio/162.bin, id 50002 in bank 3 gives
// vizod_boss_audio/015.bin, and 20014 on level 3 gives levels/03/bindata/014.bin. Ids below 20000
// and from 40000 to 49999 have no file.
std::optional<std::string> voice_line_path(int32_t v, int32_t bank, uint32_t level) {
    const int64_t b = bank;
    if (v >= 60000) return fmt::format("global/post_credits_audio/{:03}.bin", int64_t{v} - 60000);
    if (v >= 50000) return fmt::format("global/vizod_boss_audio/{:03}.bin", (int64_t{v} - 50000) * 6 + b);
    if (v >= 40000) return std::nullopt;
    if (v >= 30000) return fmt::format("global/help_audio/{:03}.bin", (int64_t{v} - 30000) + 150 * b);
    if (v >= 20000) return fmt::format("levels/{:02}/bindata/{:03}.bin", level, int64_t{v} - 20000);
    return std::nullopt;
}

std::optional<uint64_t> vag_duration_ticks(std::span<const uint8_t> bytes) {
    if (bytes.size() < 48 || bytes[0] != 'V' || bytes[1] != 'A' || bytes[2] != 'G' || bytes[3] != 'p')
        return std::nullopt;
    const auto be32 = [&](size_t at) {
        return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 |
               uint32_t{bytes[at + 3]};
    };
    const uint64_t size = be32(12), rate = be32(16);
    if (rate == 0) return std::nullopt;
    // Each 16-byte block holds 28 samples, and 1680 is 28 times 60 ticks a second. A size of 16000
    // at rate 22050 is 1000 blocks, or 76.2 ticks, which the rounding up below makes 77.
    const uint64_t samples = (size >> 4) * 1680;
    return (samples + rate - 1) / rate;
}

}  // namespace qz::game
