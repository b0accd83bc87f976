// The hero page's model script: the level program's table of 36 animation
// records and 17 sequence assignments, and the preview slot that plays one
// record as a queue of tracks. A track names the hero's sequence, the held
// item's, up to three extra models and a range of assignments that put
// extra sequences into the models' sequence slots; it starts at once, on a
// tick, or when the countdown the track before it loaded has run out.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "qz-formats/src/containers/overlay_image.hpp"

namespace qz::game {

inline constexpr uint32_t kMenuModelAnimTable = 0x1B9868, kMenuSeqAssignTable = 0x1B9F58;
inline constexpr size_t kMenuModelAnimRecords = 36, kMenuSeqAssignments = 17;

// Words w0 .. w11: the assignment range (start, length), the hero's first
// sequence, the countdown (0: one track), the held item's sequence, the
// hero's second sequence, three extra models (class id, -1 none; sequence).
struct MenuModelAnim {
    std::array<uint32_t, 12> w{};
    friend bool operator==(const MenuModelAnim&, const MenuModelAnim&) = default;
};
// Sequence k of the menu sequence set belongs in slot `slot` of the model
// part of class `class_id`.
struct MenuSeqAssignment {
    uint16_t class_id = 0;
    uint8_t slot = 0;
    friend bool operator==(const MenuSeqAssignment&, const MenuSeqAssignment&) = default;
};
struct MenuModelAnimTables {
    std::vector<MenuModelAnim> records;
    std::vector<MenuSeqAssignment> assignments;
    friend bool operator==(const MenuModelAnimTables&, const MenuModelAnimTables&) = default;
};

// Both tables, at the mapped addresses of a translated program (none when
// its map lacks either) or at their own; none when a word is unreadable.
std::optional<MenuModelAnimTables> read_menu_model_anim(const formats::OverlayImage& image);

// t0 .. t5 three extra models (class id, -1 none; sequence), t6 and t7 the
// assignment range, t8 the hero's sequence, t9 the kind (0 at once, 1 on a
// tick, 2 when the countdown has run out, 3 dropped), t10 the countdown it
// loads, t11 the item that must be held (0 none), t12 the held item's sequence.
struct PreviewTrack {
    std::array<uint32_t, 13> t{};
    friend bool operator==(const PreviewTrack&, const PreviewTrack&) = default;
};

struct PreviewSlot {
    MenuModelAnimTables tables;
    std::deque<PreviewTrack> tracks;
    int32_t range_start = 0, range_length = 0;
    uint32_t countdown = 0;
    int32_t current = -1;
};

PreviewSlot preview_slot_new(MenuModelAnimTables tables);

// Selects record n (1 to 35, not the current one): the queue starts afresh
// with its first track and, when it has a countdown, its second. `base` is
// the index of the hero's first menu sequence.
void preview_select_anim(PreviewSlot& slot, int32_t n, uint32_t base);

struct PreviewAssignment {
    size_t index = 0;  // into the assignment table
    MenuSeqAssignment assignment;
    friend bool operator==(const PreviewAssignment&, const PreviewAssignment&) = default;
};
struct PreviewExtraModel {
    int32_t class_id = 0;
    uint32_t sequence = 0;
    friend bool operator==(const PreviewExtraModel&, const PreviewExtraModel&) = default;
};
// A started track: the assignments of the previous range to undo, those of
// its own to apply, its extra models, whether the item it needs has the
// first word 2 in the hero's item table, the hero's and the held item's
// sequences (low bytes).
struct TrackStart {
    std::vector<PreviewAssignment> undo, apply;
    std::array<std::optional<PreviewExtraModel>, 3> extras{};
    bool condition_owned = false;
    uint8_t hero_sequence = 0;
    uint8_t held_sequence = 0;
    friend bool operator==(const TrackStart&, const TrackStart&) = default;
};

// One frame of the queue: the countdown runs on a tick; the front track is
// dropped when the item it needs is not held, else started when its kind
// allows it now. `items`: the hero's item table (16-byte records; none
// without one).
std::optional<TrackStart> preview_next_track(PreviewSlot& slot, bool tick, const std::array<uint32_t, 3>& held,
                                             const std::vector<std::array<uint32_t, 4>>* items);

}  // namespace qz::game
