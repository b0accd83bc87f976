// The help hints level units ask for: a hint met for the first time is only
// recorded, a hint asked for again is shown once it has been quiet for 1081
// ticks. The slots are the help block's slot records (the shown count, the
// stamp in whole 600-tick units and the level mask), which the help display
// also counts and stamps when it shows the text of a slot; the hints ask
// through the first 148.
#pragma once

#include <cstdint>

namespace qz::game {

struct GameState;
struct ServicesContext;

inline constexpr uint64_t kHintSlots = 148;

struct HintSlot {
    uint32_t level_mask = 0;
    int16_t shown = 0;   // 0 never met, -1 switched off
    uint16_t stamp = 0;  // help clock / 600 when last met or shown
    friend bool operator==(const HintSlot&, const HintSlot&) = default;
};

// Slot s of the help block's records. A slot of 148 or more stops the
// program with the bounds message.
HintSlot hint_slot(const GameState& game, uint64_t s);

// The help block holds 221 slot records; the level units past the first
// levels read slots beyond the 148 that the hints ask through.
inline constexpr uint64_t kHelpRecordSlots = 221;
// Slot s as those units read it; a slot of 221 or more stops the program
// with the bounds message.
HintSlot help_record_slot(const GameState& game, uint64_t s);
// Writes slot s back (a slot of 221 or more stops); the level's help table
// is left alone.
void help_record_store(GameState& game, uint64_t s, const HintSlot& slot);
// The help clock rounded to whole frames: int(clock + 0.5), saturating.
int32_t help_clock_now(const GameState& game);
// The bookkeeping of a slot whose text was shown: its count + 1 (a slot
// switched off stays off), its stamp raised to the current minute (clock /
// 600), its level mask gains the help level's bit and bit 31.
void help_record_mark_shown(GameState& game, uint64_t s);
// Bit L (the help level) of the slot's level mask.
bool help_record_met_here(const GameState& game, uint64_t s);

// The tutorial events: the help block's second log and the records after it
// (event e is slot 148 + e of the 221 records; an event of 73 or more stops
// the program with the bounds message).
inline constexpr uint64_t kTutorialEventBase = 148;
HintSlot tutorial_event(const GameState& game, uint32_t e);
// Marks event e done once more: its count + 1 (unless switched off), its
// time raised to the help clock's minute, its level mask gains the help
// level's bit and bit 31.
void mark_tutorial_event(GameState& game, uint32_t e);
// The same, but the count only goes from 0 to 1.
void set_tutorial_event(GameState& game, uint32_t e);

// The items first <= i < end, 8 and 24 aside, that the hero owns (the
// inventory's owned byte) and whose per-item value word is 0.
uint32_t count_owned_items(const ServicesContext& ctx, uint32_t first, uint32_t end);

// Whether slot s was met within the last 1081 ticks of the help clock (its
// stamp set): then its stamp moves on to the clock's minute when that is
// later. A slot of 221 or more stops the program with the bounds message.
bool help_hint_quiet(GameState& game, uint64_t s);

// Asks for message m of slot s, shown through slot k: recorded on the first
// meeting, offered when met again after a quiet spell.
void trigger_help_hint(ServicesContext& ctx, uint64_t s, int32_t m, uint32_t k);
// The same, offered on the first meeting too.
void repeat_help_hint(ServicesContext& ctx, uint64_t s, int32_t m, uint32_t k);

}  // namespace qz::game
