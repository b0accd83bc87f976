// The swamp level's two-position mover: doors, gates and platforms that
// travel between their home position and an end position given in their own
// axes, opening when a linked moby reaches its release state and coming back
// when it reaches its return state (or held open or shut by their level
// group). One routine with three callers; "U263 104" hands its motion to
// riders. Plain single precision.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

// Offsets from the mover record's base within the private block.
namespace linked_mover_pvar {
inline constexpr uint64_t kHome = 0;         // vec3, taken at start
inline constexpr uint64_t kTravel = 12;      // float: left going out, covered coming back
inline constexpr uint64_t kLink = 16;        // signed 32-bit moby index, -1 none
inline constexpr uint64_t kRelease = 20;     // signed 32-bit link state that sends it out
inline constexpr uint64_t kBack = 24;        // signed 32-bit link state that sends it back
inline constexpr uint64_t kEnd = 28;         // vec3 end offset in the mover's own axes
inline constexpr uint64_t kOutSpeed = 40;    // float, units per second
inline constexpr uint64_t kBackSpeed = 44;   // float, units per second
inline constexpr uint64_t kStartEvent = 48;  // signed 32-bit event kind, -1 none
inline constexpr uint64_t kArriveEvent = 52; // signed 32-bit event kind, -1 none
inline constexpr uint64_t kFlag = 56;        // index into the mover flags; 16 or more: none
inline constexpr uint64_t kRecord = 60;
// "U276 1128": the preset used when its group has no state (0 shut, else open).
inline constexpr uint64_t kPreset = 60;
inline constexpr uint64_t kBlock1128 = 64;
// "U263 104": the record at 160, the rider record at 96.
inline constexpr uint64_t kBase104 = 160;
inline constexpr uint64_t kRide104 = 96;
inline constexpr uint64_t kBlock104 = 220;
inline constexpr uint64_t kBlock1063 = 60;
}  // namespace linked_mover_pvar

// The modes: shut holds it home, open holds it out, automatic follows the link.
inline constexpr uint32_t kLinkedMoverShut = 0, kLinkedMoverOpen = 1, kLinkedMoverAuto = 2;

// One tick of the mover whose record starts at `base` in the private block:
// states 0 start, 1 home, 2 moving out, 3 out, 4 moving back. With
// `flag_every_tick` the flag word is rewritten each tick (1 while moving out
// or out). Returns the link's status: alive in the low byte, its slot free
// (state 255) in the next byte. The block must hold the record.
uint32_t linked_mover_step(ServicesContext& ctx, uint64_t slot, uint64_t base, uint32_t mode, bool flag_every_tick);

// Queues the moby event whose kind is the signed word at `offset` (value 0),
// unless it is -1.
void mover_event_push(ServicesContext& ctx, uint64_t slot, uint64_t offset);

// "U276 1128": automatic, or its preset when its group has no state.
void mover_1128_update(ServicesContext& ctx, uint64_t slot);
// "U263 104": automatic with the record at 160, carrying riders.
void mover_104_update(ServicesContext& ctx, uint64_t slot);
// "U247": automatic, rewriting its flag every tick.
void mover_1063_update(ServicesContext& ctx, uint64_t slot);

}  // namespace qz::game
