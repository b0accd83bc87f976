/*
 * Turns the level's raw records into the lists a tick's context carries. level_lists_gather sets
 * three fields of the context, two of them from context.special and context.held, so those must be
 * filled before it runs. The small helpers read floats, flags and points by reinterpreting stored
 * bits, without numeric conversion.
 */
#include "qz-game/src/tick/level_lists.hpp"

#include <bit>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/game_state/held_moby.hpp"
#include "qz-game/src/moby_update/services/tick_state_services.hpp"
#include "qz-game/src/tick/tick_context.hpp"

namespace qz::game {

namespace {

using formats::load_le32;
using formats::Ps2Float;

Ps2Float level_lists_float(const uint8_t* bytes) { return Ps2Float::from_bits(load_le32(bytes)); }

// Goes through unsigned bits so that negative words are well defined: 0x101 gives 1 and -1 gives
// 255.
uint8_t level_lists_low_byte(int32_t word) { return static_cast<uint8_t>(std::bit_cast<uint32_t>(word) & 0xFFu); }

TrackMoby level_lists_track_moby(const GroupMemberSummary& m) {
    TrackMoby out;
    out.position = {m.position.x, m.position.y, m.position.z};
    for (size_t i = 0; i < 3; ++i) out.axes[i] = {m.rows[i].x, m.rows[i].y, m.rows[i].z};
    out.handle = m.slot;
    out.points = std::bit_cast<int32_t>(m.first_word);  // the word's bits, signed
    out.class_id = m.class_id;
    out.state = m.scene_state;
    return out;
}

}  // namespace

SwingTarget swing_target_of(const SpecialClassRecord& r) {
    SwingTarget t;
    t.handle = r.row;
    t.kind = r.flag_bit0 != 0 ? 2u : 1u;
    t.point = r.position;
    t.facing = r.heading;
    t.rest_length = level_lists_float(&r.block_0[12]);
    t.max_speed = Ps2Float::from_bits(r.block_16);
    // block_28 starts at byte 28 of the private block, so the float at byte 36 begins at index 36
    // - 28 = 8, and the one at byte 40 at index 12.
    t.stiffness = level_lists_float(&r.block_28[36 - 28]);
    t.damping = level_lists_float(&r.block_28[40 - 28]);
    t.max_rate = level_lists_float(&r.block_44[0]);
    t.turns = r.block_52 != 0 ? 1 : 0;
    return t;
}

std::vector<SwingTarget> swing_targets_of(std::span<const SpecialClassRecord> records) {
    std::vector<SwingTarget> out;
    out.reserve(records.size());
    for (const SpecialClassRecord& r : records) out.push_back(swing_target_of(r));
    return out;
}

TrackRecord track_record_of(const HeldMobyRecord& held) {
    TrackRecord out;
    out.points = held.path_a;
    out.number = held.words[0];
    out.race_start = level_lists_low_byte(held.words[1]);
    out.respawn_points = held.path_b;
    for (size_t g = 0; g < held.groups.size(); ++g) {
        // An absent group leaves its optional unset, while a group that is present without members
        // gives an empty list, so a reader can tell the two apart.
        if (!held.groups[g]) continue;
        std::vector<TrackMoby>& list = out.mobys[g].emplace();
        list.reserve(held.groups[g]->size());
        for (const GroupMemberSummary& m : *held.groups[g]) list.push_back(level_lists_track_moby(m));
    }
    out.scoring = level_lists_low_byte(held.words[2]);
    return out;
}

std::vector<std::vector<formats::Ps2Vec>> level_path_list(TickStateServices& services) {
    std::vector<std::vector<formats::Ps2Vec>> out;
    // The loop has no bound of its own and ends at the first index without a path. If paths 0, 1
    // and 3 exist, the list holds 0 and 1; a position in the list therefore equals the path's
    // index.
    for (uint64_t index = 0;; ++index) {
        std::optional<PathPoints> path = services.path_copy(index);
        if (!path) break;
        out.push_back(std::move(*path));
    }
    return out;
}

void level_lists_gather(TickContext& context, TickStateServices* services) {
    // Rebuilt from context.special on every call, so an empty record list also clears targets left
    // from before.
    context.swing_targets = swing_targets_of(context.special);
    context.grind_paths = services ? level_path_list(*services) : std::vector<std::vector<formats::Ps2Vec>>{};
    context.track = context.held ? std::optional<TrackRecord>(track_record_of(*context.held)) : std::nullopt;
}

}  // namespace qz::game
