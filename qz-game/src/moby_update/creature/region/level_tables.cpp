/*
 * Reads and changes the level-wide records that creature code shares through the game state. Spawn
 * id marks, group member lists, level bytes and help requests live in that state, while event
 * rings belong to the caller. Group calls fetch their list through one lookup that answers null
 * for a missing group, and then walk the moby rows it names. The walks differ in how they treat
 * bit 15 of an entry: one stops there, one masks it off, and the others take the entry as a plain
 * row number.
 */
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"

#include <algorithm>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hud/help_machine.hpp"
#include "qz-game/src/hud/help_queue.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/moby_active.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"

namespace qz::game {

namespace {

// The member list of group g; null for a group with bit 7 set (none),
// beyond the table or empty.
const std::vector<uint16_t>* group_list(const GameState& game, int64_t g) {
    // Callers that cast the group byte to int8_t arrive here with bit 7 as a negative number:
    // group 200 becomes -56 and has no list.
    if (g < 0 || g > 127) return nullptr;
    const auto& groups = game.groups.groups;
    if (static_cast<uint64_t>(g) >= groups.size() || !groups[static_cast<size_t>(g)]) return nullptr;
    return &*groups[static_cast<size_t>(g)];
}

int32_t current_level(const GameState& game) { return wrapping_cast<int32_t>(game.current_level); }

}  // namespace

void moby_forget_spawn_id(ServicesContext& ctx, uint64_t row) {
    const int16_t id = ctx.table[row].spawn_id;
    // The destroyed set is keyed by level and id, so the same id destroyed in another level stays
    // recorded.
    ctx.game.destroyed_ids.erase({current_level(ctx.game), id});
    ctx.game.active_ids.erase(id);
}

void moby_mark_spawn_id(ServicesContext& ctx, uint64_t row) {
    const MobyRecord& m = ctx.table[row];
    const uint8_t g = m.respawn_group;
    // The sum wraps in eight bits: group 3 gives 5, group 255 gives 1 and group 254 gives 0, which
    // moby_spawn_id_marked reads as not pending.
    const uint8_t code = wrapping_cast<uint8_t>(g + 2);
    ctx.game.respawn_ids[m.spawn_id] = code;
    if (g == 255) {
        // Group 255 has no group state to wait for, so the id is pending at once.
        ctx.game.pending_respawn_ids[m.spawn_id] = code;
        return;
    }
    if (ctx.level_groups->entry_byte(g) == 255) return;
    if (group_state_lookup(ctx, ctx.game.current_level, g) == 255) ctx.game.pending_respawn_ids[m.spawn_id] = code;
}

bool moby_spawn_id_marked(const GameState& game, const MobyArray& table, uint64_t row) {
    const int16_t id = table[row].spawn_id;
    const auto pending = game.pending_respawn_ids.find(id);
    // A pending code of 0 does not settle the question; the destroyed set for the current level
    // still decides.
    if (pending != game.pending_respawn_ids.end() && pending->second != 0) return true;
    return game.destroyed_ids.contains({current_level(game), id});
}

std::vector<uint64_t> moby_group_members_of(const MobyArray& table, const GameState& game, uint64_t row) {
    std::vector<uint64_t> out;
    const int8_t g = wrapping_cast<int8_t>(table[row].group);
    const auto* members = group_list(game, g);
    if (members == nullptr) return out;
    for (uint16_t entry : *members) {
        // The whole entry is compared, bit 15 included, before the end test. In a table of 100
        // rows the list {3, 5, 0x8007, 9} yields 3 and 5.
        if (entry < table.size()) out.push_back(entry);
        if ((entry & 0x8000) != 0) break;
    }
    return out;
}

std::optional<InstanceSlot> GroupMemberSlot::operator()(uint32_t n) const {
    // No value means n is past the list; an instance inside it without a moby comes back as a slot
    // with present 0.
    if (n >= slots.size()) return std::nullopt;
    return slots[n];
}

void moby_group_wake(ServicesContext& ctx, uint64_t row) {
    const int8_t g = wrapping_cast<int8_t>(ctx.table[row].group);
    const auto* members = group_list(ctx.game, g);
    if (members == nullptr) return;
    for (uint16_t entry : *members) {
        if (entry >= ctx.table.size()) continue;
        MobyRecord& m = ctx.table[entry];
        // Other states are left alone, so waking a group twice changes nothing further.
        if (m.state == 1) m.state = 2;
    }
}

void group_set_signal_b(ServicesContext& ctx, int32_t group, uint8_t value) {
    if ((group & 0x80) != 0) return;
    const auto* members = group_list(ctx.game, group);
    if (members == nullptr) return;
    for (uint16_t entry : *members) {
        // Bit 15 is masked off, so the entry that carries it gets the value too: 0x8007 sets row
        // 7.
        const uint16_t index = entry & 0x7FFF;
        if (index < ctx.table.size()) ctx.table[index].scene_state = value;
    }
}

void moby_group_set_active(ServicesContext& ctx, int32_t group, int32_t update, int32_t visible, int32_t grid) {
    const auto* members = group_list(ctx.game, group);
    if (members == nullptr) return;
    for (uint16_t entry : *members) {
        // The bounds test comes first because the state test indexes the table.
        if (entry >= ctx.table.size() || ctx.table[entry].state >= moby_state::kDormant) continue;
        moby_set_active(ctx, entry, update, visible, grid);
    }
}

void class_list_set_active(ServicesContext& ctx, std::span<const uint16_t> classes, int32_t update, int32_t visible,
                           int32_t grid) {
    // Counts the usable front of the list, so {12, 40, 0, 7} is cut to its first two ids.
    size_t n = 0;
    while (n < classes.size() && n < 224 && classes[n] != 0 && classes[n] <= 2047) ++n;
    const std::span<const uint16_t> list = classes.first(n);
    for (uint64_t row = 0; row < ctx.table.size(); ++row) {
        const MobyRecord& m = ctx.table[row];
        // The first free row ends the scan; rows after it are not visited.
        if (m.state == moby_state::kFree) break;
        if (m.state >= moby_state::kDormant) continue;
        if (std::find(list.begin(), list.end(), m.class_id) == list.end()) continue;
        moby_set_active(ctx, row, update, visible, grid);
    }
}

void set_level_byte(ServicesContext& ctx, uint64_t position, uint8_t value) {
    // The table is grown before the overload on the game state stores the byte, so positions 0 to
    // 127 have a place even on first use.
    if (ctx.game.level_bytes.size() < 128) ctx.game.level_bytes.resize(128, 0);
    set_level_byte(ctx.game, position, value);
}

std::span<const formats::ShapeRecord> level_view_matrices(const ServicesContext& ctx) {
    const formats::SharedLevelShapes& shapes = ctx.game.shared_level_record->shapes;
    // The span views memory owned by the shapes and must not be kept once they are replaced or
    // released.
    if (shapes == nullptr) return {};
    return shapes->cuboids;
}

MatrixRecord matrix_record_get(const ServicesContext& ctx, int32_t n) {
    const formats::LevelShape* shape =
        formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
    // Without such a shape the record has found false and zeros in its other fields.
    if (shape == nullptr) return {};
    const auto f32_at = [&](size_t at) { return Ps2Float::from_host(formats::shape_float(*shape, at)); };
    return {true, {f32_at(48), f32_at(52), f32_at(56)}, f32_at(120), f32_at(124)};
}

bool help_request(GameState& game, int32_t help_id, uint32_t index) {
    HelpState& help = game.help_state;
    // The two words must be -1 and the two flags 0, so a second request is refused while the first
    // is pending.
    if (index > 147 || help.open != 0 || help.reset_word != -1 || help.busy != 0 || help.second_word != -1)
        return false;
    const std::vector<uint16_t>& table = *help.help_table;
    // The table has two words per index and the first is tested: index 10 reads word 20.
    if (2 * uint64_t{index} >= table.size() || table[2 * index] == 0xFFFF) return false;
    // A slot switched off (shown count -1) is never asked for again.
    if (hint_slot_record(help, index).first == -1) return false;
    // The pending words are set after the last refusal, so a refused request leaves them as they
    // were.
    help.reset_word = help_id;
    help.pending_index = index;
    queue_help_message(game, wrapping_cast<int16_t>(help_id));
    return true;
}

void help_request_b(ServicesContext& ctx, int32_t help_id, uint32_t index) { help_request(ctx.game, help_id, index); }

// With next_sequence 7 the kind-5 entry gets 7, the kind-0 entry 8, and the ring goes on at 9.
// Trimming drops the oldest entries but does not renumber the rest.
EventReply event_ring_push5(EventRing& ring, int32_t a, int32_t b, int32_t reply_value) {
    const EventReply reply = {10, a, 16, reply_value, -1, 6};
    const auto append = [&ring](uint32_t kind, const std::array<int32_t, 6>& payload) {
        ring.entries.push_back({ring.next_sequence, kind, payload});
        ring.next_sequence = strict_add(ring.next_sequence, uint64_t{1});
        while (ring.entries.size() > 1024) ring.entries.pop_front();
    };
    append(5, {a, b, 0, 0, 0, 0});
    append(0, reply);
    return reply;
}

}  // namespace qz::game
