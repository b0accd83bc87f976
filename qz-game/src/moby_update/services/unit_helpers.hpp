// Routines of single units and of the interaction step, built beside the
// moby services: a member-slot filter and the pushes of the game state's
// event log.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qz::game {

struct EventLog;
struct MobyArray;

// Each member with bit 15 cleared, kept when below the table's length.
std::vector<uint64_t> member_slots_masked(std::span<const uint16_t> members, const MobyArray& table);

// A kind-0 entry (the payload) or a kind-1 entry (the value and the payload)
// at the back, with the log's sequence number; beyond 1,024 entries the
// oldest are dropped.
void event_log_push(EventLog& log, const std::array<uint32_t, 5>& payload);
void event_log_push_value(EventLog& log, const std::array<uint32_t, 5>& payload, uint32_t value);

}  // namespace qz::game
