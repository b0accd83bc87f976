// The help machine: the help texts the level asks for, shown stage by stage
// and optionally spoken, the voice-line player behind them, and the help logs
// that remember which texts were shown.
//
// The machine works on the game state's help block (`HelpState`) and on a
// record of its own (`HelpMachine`) for the rest of its working state. The
// help block's fields as the machine reads them:
//   open          the stage (0 .. 8); a running stage refuses new requests
//   kind          1 while an entry of the help table is active
//   entry_index   the active entry's voice word in the help table (2 i + 1)
//   reset_word    the pending help request's help id (-1 none)
//   pending_index the help-log index of the request (at most 147)
//   second_word   the voice id waiting for the player (-1 none)
//   talk_value    the voice id the player holds
//   talk_state    the player's state (kVoice* below)
//   busy          a voice has started
//   before_open   the two option bytes: show texts, speak them
//   area          the 148-entry help log, the 36-entry second log and a
//                 296-byte block, as 8-byte records
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qz-game/src/game_state/progress.hpp"

namespace qz::game {

struct GameState;
struct HelpState;

inline constexpr uint32_t kVoiceIdle = 0;
inline constexpr uint32_t kVoiceLoadRequested = 1;
inline constexpr uint32_t kVoiceLoaded = 3;
inline constexpr uint32_t kVoicePlaying = 4;
inline constexpr uint32_t kVoiceStopRequested = 5;
inline constexpr uint32_t kVoiceFinished = 7;

inline constexpr size_t kHelpLogEntries = 148;
inline constexpr size_t kSecondLogEntries = 36;
inline constexpr uint16_t kHelpLogDisabled = 0xFFFF;

// A help event the game logic queued: kind 0 asks for a help text (voice id,
// help-log index), kind 1 counts and records an entry of the second log,
// kind 2 only records it.
struct HelpMachineEvent {
    uint32_t kind = 0;
    int32_t voice_id = -1;
    uint32_t index = 0;
    friend bool operator==(const HelpMachineEvent&, const HelpMachineEvent&) = default;
};

// Voice commands: the low byte is the kind, the high 32 bits the voice id.
inline constexpr uint64_t kVoiceCommandLoad = 0;
inline constexpr uint64_t kVoiceCommandPlay = 1;  // bit 8: audible
inline constexpr uint64_t kVoiceCommandStop = 2;
inline uint64_t voice_command(uint64_t kind, int32_t id) {
    return kind | (uint64_t{static_cast<uint32_t>(id)} << 32);
}
inline uint32_t voice_command_kind(uint64_t command) { return static_cast<uint32_t>(command & 0xFF); }
inline int32_t voice_command_id(uint64_t command) { return static_cast<int32_t>(static_cast<uint32_t>(command >> 32)); }

// The box a help text is laid out in: clip top and bottom, left and right,
// the anchor x and y, the line height and the flags.
struct HelpTextBox {
    int32_t clip_top = 240, clip_bottom = 480, left = 44, right = 468, x = 256, y = 360, line_height = 16,
            flags = 7;
    friend bool operator==(const HelpTextBox&, const HelpTextBox&) = default;
};
inline constexpr HelpTextBox kHelpTextBox{};

// The HUD's text wrapping as the help machine uses it: the width and the
// height of the help id's text laid out in the box.
struct HelpTextSize {
    int32_t width = 0, height = 0;
};
class HelpTextLayout {
public:
    virtual ~HelpTextLayout() = default;
    virtual HelpTextSize help_text_size(uint16_t help_id, const HelpTextBox& box) = 0;
};
// The text wrapping is not built yet: every text lays out empty.
class HelpTextLayoutStandIn final : public HelpTextLayout {
public:
    HelpTextSize help_text_size(uint16_t, const HelpTextBox&) override { return {}; }
};

// What the machine reads of one tick.
struct HelpTickInput {
    uint32_t blocked = 0;            // nonzero while the game shows something that stops help texts
    std::array<uint8_t, 8> pad{};    // byte 1: the warm-up byte; the word at 4, bit 0x10: dismiss
    uint32_t play_time = 0;          // in ticks
    uint32_t level = 0;
    std::array<uint8_t, 2> options{};  // show texts, speak them
    HelpTextLayout* layout = nullptr;    // none: the stand-in
};

// The machine's working state beside the help block.
struct HelpMachine {
    uint32_t ticks_in_stage = 0;
    uint8_t warm_up_done = 0;
    int32_t warm_up_counter = 0;
    uint8_t active_this_tick = 0;
    uint8_t keep = 0;
    uint8_t repeat_count = 0;
    int32_t repeat_delay = 0;
    int32_t previous_voice = -1;
    uint32_t voice_timer = 0;
    // The text box: width, height, x, y and the two margins.
    std::array<int32_t, 6> text_box{0, 0, 256, 356, 8, 8};
    uint8_t layout_flag = 0;  // 1: an opened text is laid out (HelpTextLayout); else the box is its bare frame
    // Set when the machine was active this tick: the HUD's message slot 5
    // shows text 0.
    uint8_t message_slot_5 = 0;
    uint32_t level = 0;
    uint32_t play_time = 0;
    std::vector<HelpMachineEvent> events;        // queued by the game logic, drained each tick
    std::vector<uint64_t> opened;          // 1 << 32: a help text was opened
    std::vector<uint64_t> voice_commands;  // drained by the engine each tick
    friend bool operator==(const HelpMachine&, const HelpMachine&) = default;
};

// The help logs inside the help block, as progress records {level mask,
// shown count, longest time in units of 600 ticks}.
ProgressRecord help_log_entry(const HelpState& help, size_t index);
void set_help_log_entry(HelpState& help, size_t index, const ProgressRecord& entry);
ProgressRecord second_log_entry(const HelpState& help, size_t index);
void set_second_log_entry(HelpState& help, size_t index, const ProgressRecord& entry);
ProgressRecord help_block_record(const HelpState& help, size_t index);  // the 37 records of the 296-byte block
// The same 221 records as the hint slots that level units read and write:
// slot s is the help log's entry s below 148, the second log's entry s - 148
// below 184, then the block's records. A slot of 221 or more stops the
// program with the bounds message.
inline constexpr size_t kHintSlotRecords = 221;
ProgressRecord hint_slot_record(const HelpState& help, size_t slot);
void set_hint_slot_record(HelpState& help, size_t slot, const ProgressRecord& record);

// The position of the help id in the level's help table.
std::optional<uint32_t> help_table_find(const HelpState& help, int32_t id);

// Drains the queued help events (see HelpMachineEvent); a refused request leaves
// no trace.
void help_events_apply(GameState& game, HelpMachine& machine);
void help_voice_step(GameState& game, HelpMachine& machine);
void help_stage_step(GameState& game, HelpMachine& machine, const HelpTickInput& input);
// The voice step, then the stage step.
void help_frame_step(GameState& game, HelpMachine& machine, const HelpTickInput& input);
// Parks the help texts while another view takes over the HUD (a guided
// bomb, a combat ship): when the keep byte is clear, sets it with a repeat
// delay of 60 and moves a running stage to its way out: 0 -> 8 (the pending
// request dropped), 4 -> 6 (the stage count becomes 4 - count, wrapping),
// 5 -> 6 and 1 .. 3 -> 7 (count 0); 6 and above stay. Stage 8 then waits
// until the keep byte is cleared and opens a held text once more.
void help_hold(GameState& game);
// The engine's answer to a load command: the line's duration in ticks.
void help_voice_loaded(GameState& game, HelpMachine& machine, bool ok, uint64_t ticks);
// Copies the logs, the block, the queue and its count into the progress
// record, each only when it differs; true when something was copied.
bool help_log_save(const GameState& game, StartState& start);
// The other way, before a tick: the progress record's logs, block, queue
// and count into the help block.
void help_log_load(const StartState& start, GameState& game);

// The voice line's file under the data folder; none for ids without one.
std::optional<std::string> voice_line_path(int32_t voice_id, int32_t bank, uint32_t level);
// A VAG stream's duration in ticks; none when the bytes are not one (shorter
// than 48 bytes, no "VAGp" magic) or the sample rate is 0.
std::optional<uint64_t> vag_duration_ticks(std::span<const uint8_t> bytes);

}  // namespace qz::game
