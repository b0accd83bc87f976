// The vazera talking character (class 788): it idles with head and body
// tracking, offers a conversation and, when the conversation is over, hands
// out its reward (item 30, kept in the progress), starts its voice line and
// removes itself; with the reward already handed out it is removed on its
// first tick. Beside it a trigger box (a level matrix) shows two on-screen
// meters while the hero stands in it; once both meters are empty and the
// countdown has run out it places the hero and the character at the
// meeting point and unlocks two other mobys (for good).
//
// The meters show the counts its sand nests keep in its private variables:
// the sharks they launched that still live (332, shown out of 100, text
// 2000) and the nests still alive (336, out of 7, text 2001). The engine
// draws them from the game state's event log; the talker only writes to it.
//
// A meter entry pair: kind 5 {value word the key word, payload the value},
// then kind 0 with the meter record {11, key word, type, maximum, text id |
// sub-kind << 16}; hiding a meter is one kind-2 entry with the same record.
// The key word is the talker's key (its spawn id, or its row | 0x8000 when
// the spawn id is negative) in the high half and the meter's
// private-variable offset in the low half, as the console's 32-bit word.
//
// Private variables (grown to 400 bytes every tick):
//   0..63    the interaction block (byte 4: 2 once the conversation is over)
//   64, 192  the head's and the body's manipulator records
//   328 i32  the trigger box's level matrix (negative: none)
//   332, 336 i32 the meters' values
//   340 i32  the meeting point's level matrix
//   344, 348 i32 the rows of the two mobys to unlock (out of range: none)
//   352, 356 i32 set to -1 when the meters are hidden
//   360 i16  the countdown before the meeting
//   362 i16  the idle animation's countdown
//   364 i32  the cuboid that widens the conversation's reach
//   368      the look-around point, 392 and 396 its countdowns
//   384 i32  the box mode: 0 outside, 1 meters shown, 2 done
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

struct EventLog;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kVazeraTalkerClass = 788;

namespace vazera_talker_pvar {
inline constexpr uint64_t kBox = 328, kMeterA = 332, kMeterB = 336, kMeeting = 340, kUnlockA = 344, kUnlockB = 348,
                          kHiddenA = 352, kHiddenB = 356, kCountdown = 360, kIdle = 362, kReachBox = 364,
                          kBoxMode = 384, kBlock = 400;
}  // namespace vazera_talker_pvar

namespace vazera_talker_state {
inline constexpr uint8_t kStart = 0, kIdle = 1, kTalking = 2;
}  // namespace vazera_talker_state

// The meter record: {11, key word, type, maximum, text id | sub-kind << 16}.
using MeterRecord = std::array<uint32_t, 5>;

// Appends the kind-5 entry, then the kind-0 entry whose record takes the
// type t & 0xfff0 and the sub-kind t & 0xf (trimmed to 1,024 entries after
// each); returns that record.
MeterRecord event_ring_push11(EventLog& log, int32_t key_word, uint32_t type_and_sub_kind, int32_t text_id,
                              int32_t value, int32_t maximum);

// The talker's meter key: its spawn id, or row | 0x8000 for a negative one.
int32_t vazera_talker_meter_key(const MobyArray& table, uint64_t row);

// Both meters with their current values (the block holds 340 bytes or more).
void vazera_talker_show_meters(EventLog& log, const MobyArray& table, uint64_t row);
// The two hide entries, meter 1 first.
void vazera_talker_hide_meters(EventLog& log, const MobyArray& table, uint64_t row);

// The unit's update ("U115 788").
void vazera_talker_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
