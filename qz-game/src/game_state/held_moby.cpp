/*
 * Gathers one table row's pvars, and what those pvars point at, into a single record. The pvars
 * are first decoded into signed words; fixed word positions then serve as row numbers, path
 * numbers, a count and group numbers. The helpers check such numbers against the table they index,
 * so a bad one yields an empty result. Game-wide flags are added last.
 */
#include "qz-game/src/game_state/held_moby.hpp"

#include <algorithm>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

namespace {

std::optional<uint64_t> row_of(const MobyArray& table, int32_t word) {
    if (word < 0 || static_cast<uint64_t>(word) >= table.size()) return std::nullopt;
    return static_cast<uint64_t>(word);
}

// Returns a copy of the path; a negative or too large number gives an empty one.
std::vector<Ps2Vec> path_of(const GameState& game, int32_t word) {
    if (word < 0 || static_cast<uint64_t>(word) >= game.path_table.size()) return {};
    return game.path_table[word];
}

std::vector<GroupMemberSummary> group_summaries(const GameState& game, const MobyArray& table, int32_t group) {
    std::vector<GroupMemberSummary> out;
    const auto& groups = game.groups.groups;
    // A negative group turns into a huge unsigned value here, so the size test rejects it too.
    if (static_cast<uint64_t>(group) >= groups.size() || !groups[group]) return out;
    for (uint16_t member : *groups[group]) {
        // Stale member numbers are skipped, so the result can be shorter than the group.
        if (member >= table.size()) continue;
        const MobyRecord& m = at(table.records, member);
        GroupMemberSummary s;
        s.position = m.position;
        for (size_t r = 0; r < 3; ++r)
            s.rows[r] = {m.matrix[4 * r], m.matrix[4 * r + 1], m.matrix[4 * r + 2], m.matrix[4 * r + 3]};
        s.slot = member;
        s.first_word = m.pvars.size() >= 4 ? formats::load_le32(m.pvars.data()) : 0;
        s.class_id = m.class_id;
        s.scene_state = m.scene_state;
        out.push_back(s);
    }
    return out;
}

}  // namespace

std::optional<HeldMobyRecord> held_moby_record(const GameState& game, const MobyArray& table, uint64_t slot) {
    if (slot >= table.size()) return std::nullopt;
    const MobyRecord& moby = table.records[slot];
    HeldMobyRecord r;
    // Words not fully covered by pvars become -1, which later lookups treat as no reference: with
    // 10 bytes, words 0 and 1 load and word 2 is -1.
    for (size_t k = 0; k < r.words.size(); ++k)
        at(r.words, k) = moby.pvars.size() >= 4 * k + 4 ? static_cast<int32_t>(formats::load_le32(moby.pvars.data() + 4 * k))
                                                    : -1;
    for (size_t i = 0; i < r.refs.size(); ++i) {
        if (const auto row = row_of(table, r.words[11 + i]))
            r.refs[i] = {1, *row, at(table.records, *row).position};
    }
    r.path_a = path_of(game, r.words[8]);
    r.path_b = path_of(game, r.words[9]);
    // Word 16 is clamped to 0..5, keeping the reads below within words 11 to 15.
    const int32_t listed = std::min(std::max(r.words[16], 0), 5);
    Ps2Vec last{};
    for (int32_t i = 0; i < listed; ++i) {
        if (const auto row = row_of(table, r.words[11 + i])) {
            last = at(table.records, *row).position;
            r.positions.push_back({1, last});
        } else {
            // An unresolved entry keeps its place, flagged 0, and repeats the last resolved
            // position: rows 4, -1, 9 give row 4's position twice, then row 9's. Before any hit it
            // is the initial value.
            r.positions.push_back({0, last});
        }
    }
    for (size_t g = 0; g < 3; ++g)
        if (r.words[17 + g] >= 0) r.groups[g] = group_summaries(game, table, r.words[17 + g]);
    // Flags past the end of the game's list read as 0.
    for (size_t k = 0; k < r.story_flags.size(); ++k)
        r.story_flags[k] = k < game.story_flags.size() && game.story_flags[k] != 0 ? 1 : 0;
    r.slot = slot;
    r.class_id = moby.class_id;
    r.first_level_byte = !game.level_bytes.empty() && game.level_bytes[0] != 0 ? 1 : 0;
    r.time_scaled = game.frame_time_factor.bits != formats::ps2::kOne.bits ? 1 : 0;
    return r;
}

}  // namespace qz::game
