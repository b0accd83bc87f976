/*
 * Reads the menu's model animation tables and plays a chosen animation as a short queue of tracks.
 * preview_select_anim refills the queue from one record, and preview_next_track hands out at most
 * one start per call. The slot carries the state between calls: the countdown holds back a waiting
 * track, and the last assignment range lets the next start undo it. The tables must be in the slot
 * before an animation is selected.
 */
#include "qz-game/src/menus/pause/model_anim.hpp"

#include <algorithm>
#include <bit>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

constexpr uint32_t kModelAnimNoModel = 0xFFFFFFFFu;

std::optional<uint32_t> model_anim_address(const formats::OverlayImage& image, uint32_t reference) {
    // With no address map the reference address is used directly; with one, a reference it lacks
    // gives none.
    if (image.address_map.empty()) return reference;
    const auto found = image.address_map.find(reference);
    if (found == image.address_map.end()) return std::nullopt;
    return found->second;
}

// The assignments of [max(start, 0), start + length), those past the table skipped.
std::vector<PreviewAssignment> model_anim_range(const MenuModelAnimTables& tables, int32_t start, int32_t length) {
    std::vector<PreviewAssignment> out;
    if (length < 1) return out;
    // The length counts from the raised start, so start -2 with length 4 gives assignments 0 to 3.
    // The 64-bit sum cannot overflow for a large length.
    const int64_t first = std::max<int32_t>(start, 0);
    for (int64_t k = first; k < first + length && k < static_cast<int64_t>(tables.assignments.size()); ++k)
        out.push_back({static_cast<size_t>(k), at(tables.assignments, static_cast<size_t>(k))});
    return out;
}

}  // namespace

std::optional<MenuModelAnimTables> read_menu_model_anim(const formats::OverlayImage& image) {
    const std::optional<uint32_t> records = model_anim_address(image, kMenuModelAnimTable);
    const std::optional<uint32_t> pairs = model_anim_address(image, kMenuSeqAssignTable);
    if (!records || !pairs) return std::nullopt;
    MenuModelAnimTables out;
    // One unreadable word in either table rejects both, so a result has every record and
    // assignment at its own index.
    for (uint32_t i = 0; i < kMenuModelAnimRecords; ++i) {
        MenuModelAnim r;
        for (uint32_t k = 0; k < r.w.size(); ++k) {
            const auto word = formats::overlay_u32(image, wrapping_add(*records, 48 * i + 4 * k));
            if (!word) return std::nullopt;
            at(r.w, k) = *word;
        }
        out.records.push_back(r);
    }
    for (uint32_t j = 0; j < kMenuSeqAssignments; ++j) {
        const auto first = formats::overlay_u32(image, wrapping_add(*pairs, 8 * j));
        const auto second = formats::overlay_u32(image, wrapping_add(*pairs, 8 * j + 4));
        if (!first || !second) return std::nullopt;
        out.assignments.push_back({wrapping_cast<uint16_t>(*first), wrapping_cast<uint8_t>(*second)});
    }
    return out;
}

PreviewSlot preview_slot_new(MenuModelAnimTables tables) {
    PreviewSlot slot;
    slot.tables = std::move(tables);
    return slot;
}

void preview_select_anim(PreviewSlot& slot, int32_t n, uint32_t base) {
    // Choosing the current animation again changes nothing, so a caller may repeat its choice
    // without restarting the tracks.
    if (n < 1 || n > 35 || n == slot.current) return;
    slot.current = n;
    slot.tracks.clear();
    slot.countdown = 0;
    // A number without a record is still made current, with an empty queue.
    if (static_cast<size_t>(n) >= slot.tables.records.size()) return;
    const std::array<uint32_t, 12>& w = at(slot.tables.records, static_cast<size_t>(n)).w;
    const auto number = static_cast<uint32_t>(n);
    // The sequence words come from the level's data: the sums wrap, only their low byte is used.
    slot.tracks.push_back({{w[6], w[7], w[8], w[9], w[10], w[11], w[0], w[1], wrapping_add(base, w[2]), 0, w[3],
                            number, w[4]}});
    // The second track waits for the first one's countdown: with w[3] at 60 it starts on the 60th
    // tick afterwards. Its range is empty, so it only undoes the first track's assignments.
    if (w[3] != 0)
        slot.tracks.push_back(
            {{kModelAnimNoModel, 0, kModelAnimNoModel, 0, kModelAnimNoModel, 0, 0, 0, wrapping_add(base, w[5]), 2, 0, number, 1}});
}

std::optional<TrackStart> preview_next_track(PreviewSlot& slot, bool tick, const std::array<uint32_t, 3>& held,
                                             const std::vector<std::array<uint32_t, 4>>* items) {
    if (slot.tracks.empty()) return std::nullopt;
    bool expired = false;
    if (tick) {
        // A countdown of 0 counts as expired just like 1, so a waiting track cannot be stuck at 0.
        if (slot.countdown <= 1) {
            slot.countdown = 0;
            expired = true;
        } else {
            slot.countdown -= 1;
        }
    }
    // Copied because the queue's front is removed before its words are used.
    const PreviewTrack track = slot.tracks.front();
    const uint32_t condition = track.t[11];
    // A track whose condition is not held is thrown away, and the one behind it is looked at on
    // the next call.
    if (condition != 0 && std::find(held.begin(), held.end(), condition) == held.end()) {
        slot.tracks.pop_front();
        return std::nullopt;
    }
    // Rule 0 starts at once, 1 on a tick, 2 on the tick that ends the countdown; 3 drops the
    // track. When a rule is not met, or is another number, the track stays in front.
    switch (track.t[9]) {
        case 0: break;
        case 1:
            if (!tick) return std::nullopt;
            break;
        case 2:
            if (!expired) return std::nullopt;
            break;
        case 3: slot.tracks.pop_front(); return std::nullopt;
        default: return std::nullopt;
    }
    slot.countdown = track.t[10];
    slot.tracks.pop_front();
    TrackStart out;
    // Has to be taken before the slot's range is replaced below, or the earlier assignments could
    // not be undone.
    out.undo = model_anim_range(slot.tables, slot.range_start, slot.range_length);
    const int32_t start = std::bit_cast<int32_t>(track.t[6]), length = std::bit_cast<int32_t>(track.t[7]);
    out.apply = model_anim_range(slot.tables, start, length);
    slot.range_start = start;
    slot.range_length = length;
    for (size_t m = 0; m < out.extras.size(); ++m) {
        const uint32_t cls = at(track.t, 2 * m);
        if (cls != kModelAnimNoModel) at(out.extras, m) = PreviewExtraModel{std::bit_cast<int32_t>(cls), at(track.t, 2 * m + 1)};
    }
    if (condition != 0 && items != nullptr) {
        // A condition past the item list is read as a record of zeros, which makes condition_owned
        // false.
        const std::array<uint32_t, 4> record = condition < items->size() ? at(*items, condition) : std::array<uint32_t, 4>{};
        out.condition_owned = record[0] == 2;
    }
    out.hero_sequence = wrapping_cast<uint8_t>(track.t[8]);
    out.held_sequence = wrapping_cast<uint8_t>(track.t[12]);
    return out;
}

}  // namespace qz::game
