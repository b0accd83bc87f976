// What class code keeps in the game state about level progress and moby
// sets: the spawn ids that must not come back, the moby groups of the
// level, the per-level byte table, the level's matrices, the help requests
// and caller-owned event rings.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/level/paths.hpp"
#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct GameState;
struct HelpState;
struct MobyArray;
struct ServicesContext;

// ---- Spawn ids ----------------------------------------------------------------

// (current level, spawn id) leaves the destroyed set and the spawn id the
// destroyed-id set.
void moby_forget_spawn_id(ServicesContext& ctx, uint64_t row);
// The spawn id goes into the respawn map with its respawn group + 2, and into
// the pending map when the group is 255 or, unless the group check answers
// 255, when the group is complete (or its completion is queued).
void moby_mark_spawn_id(ServicesContext& ctx, uint64_t row);
// A pending entry other than 0, else whether the destroyed set holds it.
bool moby_spawn_id_marked(const GameState& game, const MobyArray& table, uint64_t row);

// ---- Groups ---------------------------------------------------------------------

// The members of the moby's group up to and including one with bit 15 set,
// those inside the moby array, in order.
std::vector<uint64_t> moby_group_members_of(const MobyArray& table, const GameState& game, uint64_t row);

// The moby table's instance-to-slot list as the level-start group reader
// reads it.
struct InstanceSlot {
    uint32_t present = 0;  // 1 when the instance has a moby
    uint64_t moby = 0;
    friend bool operator==(const InstanceSlot&, const InstanceSlot&) = default;
};
struct GroupMemberSlot {
    std::span<const InstanceSlot> slots;
    // The entry of instance n; none past the list.
    std::optional<InstanceSlot> operator()(uint32_t n) const;
};

// Members in state 1 become state 2.
void moby_group_wake(ServicesContext& ctx, uint64_t row);
// Every member's signal byte (low 15 bits of the entry, inside the array).
void group_set_signal_b(ServicesContext& ctx, int32_t group, uint8_t value);
// moby_set_active on every running member (entries taken as they are).
void moby_group_set_active(ServicesContext& ctx, int32_t group, int32_t update, int32_t visible, int32_t grid);
// moby_set_active on every running moby whose class is in the list (cut at
// the first id of 0 or above 2047, at most 224 ids).
void class_list_set_active(ServicesContext& ctx, std::span<const uint16_t> classes, int32_t update, int32_t visible,
                           int32_t grid);

// ---- Level bytes and matrices ------------------------------------------------

// Grows the table to 128 bytes, stores the byte when the position lies
// inside and always logs the change.
void set_level_byte(ServicesContext& ctx, uint64_t position, uint8_t value);

struct MatrixRecord {
    bool found = false;
    std::array<Ps2Float, 3> position{};
    Ps2Float heading{};
    Ps2Float scale{};
    friend bool operator==(const MatrixRecord&, const MatrixRecord&) = default;
};
// Matrix n of the level's matrix table (its cuboids).
MatrixRecord matrix_record_get(const ServicesContext& ctx, int32_t n);
// The level's view matrices: the same 128-byte records as its cuboids (the
// centre at 48, the facing at 112); empty before a level is loaded.
std::span<const formats::ShapeRecord> level_view_matrices(const ServicesContext& ctx);

// ---- Help requests ---------------------------------------------------------------

// Refused for an index above 147, an open help record, a pending id, a busy
// byte, a second voice word, or an empty table entry; else the id and index
// become pending and the message is queued.
bool help_request(GameState& game, int32_t help_id, uint32_t index);
void help_request_b(ServicesContext& ctx, int32_t help_id, uint32_t index);

// ---- Event rings -------------------------------------------------------------------

struct EventRingEntry {
    uint64_t sequence = 0;
    uint32_t kind = 0;
    std::array<int32_t, 6> payload{};
    friend bool operator==(const EventRingEntry&, const EventRingEntry&) = default;
};
struct EventRing {
    std::deque<EventRingEntry> entries;  // at most 1024, the oldest first
    uint64_t next_sequence = 0;
    friend bool operator==(const EventRing&, const EventRing&) = default;
};
using EventReply = std::array<int32_t, 6>;
// Appends a kind-5 entry with the two values and a kind-0 entry with the
// reply {10, a, 16, reply, -1, 6}; returns the reply.
EventReply event_ring_push5(EventRing& ring, int32_t a, int32_t b, int32_t reply);

}  // namespace qz::game
