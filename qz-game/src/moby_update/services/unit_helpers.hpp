// Routines of single units and of the interaction step, built beside the
// moby services: the jet unit's exhaust, engine sound and fall, the fan placement of a unit's child mobys, the activation
// zone's containment test, a member-slot filter and the pushes of the game
// state's event log.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qz::game {

struct EventLog;
struct GameState;
struct MobyArray;
struct MobyRecord;
struct ServicesContext;

// The jet unit with its engine on: its engine sound (kept in the private
// voice word at 480) and forty exhaust particles at joint lists 2 to 5; with
// its engine off: the sound released, then (in states 2 and above, but 64)
// the fall by the private speed at 232 onto the ground below and an area hit
// around it. The block holds at least 484 bytes.
void rarovi_jet_exhaust(ServicesContext& ctx, uint64_t slot, bool engine_on);

// Places the up to 24 child mobys named by the private i32 words at 0..95
// (four rows of six; a negative or out-of-table word names none) in a fan
// around the moby, opened by the private f32 at byte 108 (0 to 1): position,
// heading, rows, bounds and grid cells. The block holds at least 112 bytes.
void fan_children_place(ServicesContext& ctx, uint64_t slot);

// The activation zone's test of its watched point (the hero's position, or
// the view position when private byte 126 is set): inside its radius, inside
// the closed polygon of its path (even-odd rule in x, y) or inside one of its
// six level cuboids. The block holds at least 127 bytes.
bool activation_zone_contains(const ServicesContext& ctx, uint64_t slot);

// Whether the moby's class is in the game state's class-flag table.
bool class_property_flag(const GameState& game, const MobyRecord& moby);

// Each member with bit 15 cleared, kept when below the table's length.
std::vector<uint64_t> member_slots_masked(std::span<const uint16_t> members, const MobyArray& table);

// A kind-0 entry (the payload) or a kind-1 entry (the value and the payload)
// at the back, with the log's sequence number; beyond 1,024 entries the
// oldest are dropped.
void event_log_push(EventLog& log, const std::array<uint32_t, 5>& payload);
void event_log_push_value(EventLog& log, const std::array<uint32_t, 5>& payload, uint32_t value);

}  // namespace qz::game
