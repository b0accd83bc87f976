/*
 * Turns the moby table into the row lists and small records that the tick hands to other game
 * code. Builders that read a moby's variable block first check that it is long enough, and a moby
 * that fails is left out or gives no record. The two private header helpers hold the checks that
 * the list builders share, while target_record sets its own shorter minimum. The table is only
 * read, so results describe the moment of the call and must be rebuilt after mobys change.
 */
#include "qz-game/src/tick/tick_context.hpp"

#include <algorithm>
#include <cstring>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/services/tick_state_services.hpp"
#include "qz-game/src/cameras/level/level_cameras.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::game {

using formats::load_le16;
using formats::load_le32;

// ---- The builders ----------------------------------------------------------

namespace {

// The offset of the moby's target header when it has flag 0x20 and a block
// of more than 3 bytes.
std::optional<int32_t> header_offset(const MobyRecord& m) {
    // The size test must come before the load, which reads four bytes.
    if ((m.flags & moby_flag::kTarget) == 0 || m.pvars.size() <= 3) return std::nullopt;
    // The offset is signed: stored bytes FF FF FF FF give -1, which callers must reject before
    // using it as an index.
    return static_cast<int32_t>(load_le32(m.pvars.data()));
}

// The header when it lies at 0 or more with at least 32 bytes of block there.
std::optional<size_t> full_header(const MobyRecord& m) {
    const auto o = header_offset(m);
    // The sign is tested before the cast, since a negative offset would turn into a huge unsigned
    // number. An offset of 16 needs a block of at least 48 bytes, so callers may read header bytes
    // 0 to 31 unchecked.
    if (!o || *o < 0 || m.pvars.size() < static_cast<uint64_t>(*o) + 32) return std::nullopt;
    return static_cast<size_t>(*o);
}

template <size_t N>
std::array<uint8_t, N> bytes_at(const std::vector<uint8_t>& b, size_t at) {
    // No bounds check here: the caller must already know that the block holds N bytes from `at`.
    std::array<uint8_t, N> out{};
    std::memcpy(out.data(), b.data() + at, N);
    return out;
}

}  // namespace

std::vector<TriggerRecord> trigger_records(const MobyArray& table) {
    std::vector<TriggerRecord> out;
    for (uint64_t row = 0; row < table.size(); ++row) {
        const MobyRecord& m = table.records[row];
        const auto trigger = moby_trigger_record(m);
        if (!trigger) continue;
        TriggerRecord r;
        r.row = row;
        r.trigger = *trigger;
        r.position = xyz(m.position);
        // The source matrix has four floats per row and the copy has three, so the fourth of each
        // is dropped. For i = 1 and k = 2, element 6 goes to slot 5.
        for (size_t i = 0; i < 3; ++i)
            for (size_t k = 0; k < 3; ++k) r.rows[3 * i + k] = m.matrix[4 * i + k];
        r.priority = m.priority;
        out.push_back(r);
    }
    return out;
}

std::vector<uint64_t> trigger_rows(const MobyArray& table) {
    std::vector<uint64_t> out;
    for (uint64_t row = 0; row < table.size(); ++row) {
        const MobyRecord& m = table.records[row];
        if (const auto h = full_header(m); h && (m.pvars[*h + 30] & 1) != 0) out.push_back(row);
    }
    return out;
}

std::vector<std::pair<uint64_t, uint16_t>> target_words(const MobyArray& table) {
    std::vector<std::pair<uint64_t, uint16_t>> out;
    for (uint64_t row = 0; row < table.size(); ++row) {
        const MobyRecord& m = table.records[row];
        const auto h = full_header(m);
        if (!h) continue;
        // The word fills the last two of the 32 checked bytes. Its low byte is the one
        // trigger_rows tests, so a word of 2 is listed here but not there, while a word of 1 is in
        // both.
        if (const uint16_t word = load_le16(m.pvars.data() + *h + 30); word != 0) out.emplace_back(row, word);
    }
    return out;
}

std::vector<uint64_t> live_rows_prefix(const MobyArray& table) {
    std::vector<uint64_t> out;
    // The walk ends at the first free row, so rows in use after it are not returned.
    for (uint64_t row = 0; row < table.size() && table.records[row].state != moby_state::kFree; ++row)
        out.push_back(row);
    return out;
}

std::vector<uint64_t> tick_targets(const Play& play, TickStateServices* services) {
    const MobyArray& table = play.tick.mobys;
    const CameraOutput& view = play.tick.camera.view;
    std::optional<std::vector<uint64_t>> candidates;
    // An empty list from the services still counts as an answer. The live rows are used only when
    // there are no services or they return no list.
    if (services) candidates = services->active_mobys_near(table, {view.eye[0], view.eye[1], view.eye[2], view.second[0]});
    if (!candidates) candidates = live_rows_prefix(table);
    std::vector<uint64_t> out;
    // Candidate rows may come from outside, so each is checked against the table before indexing.
    // Their order is kept.
    for (uint64_t row : *candidates)
        if (row < table.size() && (table.records[row].flags & moby_flag::kCollected) != 0) out.push_back(row);
    return out;
}

std::optional<TargetRecord> target_record(const MobyArray& table, uint64_t row) {
    if (row >= table.size()) return std::nullopt;
    const MobyRecord& m = table.records[row];
    const auto o = header_offset(m);
    // A negative offset is no header.
    if (!o || *o <= 0 || m.pvars.size() < static_cast<uint64_t>(*o) + 20) return std::nullopt;
    const size_t h = static_cast<size_t>(*o);
    // Only 20 header bytes are guaranteed, yet bytes 56 to 58 are read below. Those past the
    // block's end read as 0: with a header at 16 in a 64-byte block, byte 56 would be at 72.
    auto byte = [&](size_t at) -> uint8_t { return h + at < m.pvars.size() ? m.pvars[h + at] : 0; };
    TargetRecord r;
    r.row = row;
    r.position = xyz(m.position);
    r.word = load_le32(m.pvars.data() + h);
    // Low byte first: bytes 1 and 2 at 56 and 57 give 2 * 256 + 1 = 513.
    r.pair = static_cast<uint16_t>(byte(57) * 256 + byte(56));
    r.byte58 = byte(58);
    r.collected = (m.flags & moby_flag::kCollected) != 0 ? 1 : 0;
    r.class_range = m.class_id >= 500 && m.class_id <= 540 ? 1 : 0;
    return r;
}

std::optional<SpecialClassRecord> special_class_record(const MobyArray& table, uint64_t row,
                                                       const SharedLevelRecord* level_record) {
    if (row >= table.size()) return std::nullopt;
    const MobyRecord& m = table.records[row];
    // The 64-byte minimum covers the furthest read below, four bytes at 60.
    if ((m.class_id != 803 && m.class_id != 758) || m.state >= 128 || m.pvars.size() < 64) return std::nullopt;
    const std::vector<uint8_t>& b = m.pvars;
    SpecialClassRecord r;
    r.row = row;
    const int32_t entry = static_cast<int32_t>(load_le32(b.data() + 28));
    // A missing level record or an index out of range only skips the entry; the moby still gets
    // its record.
    if (level_record && entry >= 0 && static_cast<uint64_t>(entry) < level_record->entries.size()) {
        r.entry_found = 1;
        r.entry = level_record->entries[entry];
    }
    r.position = xyz(m.position);
    r.heading = m.rotation.z;
    r.block_0 = bytes_at<16>(b, 0);
    r.block_16 = load_le32(b.data() + 16);
    // These 16 bytes start with the entry index itself.
    r.block_28 = bytes_at<16>(b, 28);
    r.block_44 = bytes_at<8>(b, 44);
    r.block_52 = load_le32(b.data() + 52);
    r.block_60 = load_le32(b.data() + 60);
    r.class_id = m.class_id;
    r.always_active = m.always_active != 0 ? 1 : 0;
    r.flag_bit0 = static_cast<uint8_t>(m.flags & 1);
    return r;
}

std::vector<uint64_t> camera_target_rows(const MobyArray& table, uint64_t hero_row) {
    std::vector<uint64_t> out;
    for (uint64_t row = 0; row < table.size(); ++row) {
        if (row == hero_row) continue;
        const MobyRecord& m = table.records[row];
        if (const auto h = full_header(m); h && m.pvars[*h + 13] != 0) out.push_back(row);
    }
    return out;
}

std::vector<CameraGroupPosition> group_positions(const MobyArray& table, std::span<const uint64_t> rows) {
    std::vector<CameraGroupPosition> out;
    // Rows past the table are dropped, so the result can be shorter than `rows`; match by the
    // stored row, not by position.
    for (uint64_t row : rows)
        if (row < table.size()) out.push_back({row, xyz(table.records[row].position), table.records[row].class_id});
    return out;
}

std::vector<uint64_t> level_camera_rows(std::span<const LevelCamera> cameras) {
    std::vector<uint64_t> out;
    // A negative row must be dropped before the cast to unsigned. The upper end is not checked
    // here, so users must compare rows with the table size.
    for (const LevelCamera& c : cameras)
        if (c.kind19_20 && c.kind19_20->moby_row() >= 0) out.push_back(static_cast<uint64_t>(c.kind19_20->moby_row()));
    return out;
}

TickContext tick_context_new(const MobyArray& table, uint64_t controlled_row) {
    TickContext c;
    c.triggers = trigger_records(table);
    c.trigger_rows = trigger_rows(table);
    c.target_words = target_words(table);
    c.controlled_priority = controlled_row < table.size() ? table.records[controlled_row].priority : 0;
    return c;
}

}  // namespace qz::game
