/*
 * Builds the pause menu's tables by reading them out of a level overlay image. Tables are named
 * here by fixed reference addresses, which formats::overlay_lookup turns into the address used for
 * this overlay; the reads then go through PauseReader. pause_page_data_new calls pause_tables_new
 * for the goal, marker and word tables, while menu_address_table_new only resolves addresses and
 * reads nothing behind them. Nothing is shared between calls, and words that cannot be read come
 * out as 0 instead of stopping the build.
 */
#include "qz-game/src/menus/pause/pause_tables.hpp"

#include <bit>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

// The position is the key: entry i resolves into addresses[i], so inserting or reordering shifts
// every later index. Repeats are separate entries, as with 0x1B6878 at 11 and 20 and 0x1B7670 at 8
// and 21.
const std::array<uint32_t, kMenuAddressCount> kMenuReferenceAddresses = {
    0x1B5B48, 0x1B5BD0, 0x1B6AF8, 0x1B9208, 0x1B93B8, 0x1B9180, 0x1B9440, 0x1B9518,  // 0..7
    0x1B7670, 0x1B8250, 0x1B8560, 0x1B6878, 0x1B7D70, 0x1B6CA0,                      // 8..13
    0x1B4C50, 0x1B4C88, 0x1B2A08, 0x1B3998, 0x1B3BF8, 0x1B6508, 0x1B6878, 0x1B7670,  // 14..21
    0x1B6FB8, 0x1B8B48, 0x1B2B38, 0x1B2CC8, 0x1B2D18,                                // 22..26
    0x1B4DD0, 0x1B4F78, 0x1B4FE8, 0x1B6060, 0x1B8D08, 0x1B5788, 0x1B5EE0,            // 27..33
    0x1BA6F8, 0x1BA7C8, 0x1BA800, 0x1B3DC0, 0x1B3C80,                                // 34..38
};

namespace {

// These six are reference addresses too, so they go through overlay_lookup before anything is read
// from them.
constexpr uint32_t kPauseGoalLists = 0x1870F0;
constexpr uint32_t kPauseMarkerLists = 0x187140;
constexpr uint32_t kPauseHeader = 0x15FE18;
constexpr uint32_t kPauseWords64 = 0x1C4530;
constexpr uint32_t kPauseWords20 = 0x1C4E08;
constexpr uint32_t kPauseGlobeInsets = 0x1C24E8;
constexpr uint32_t kPauseRecordSize = 40;
constexpr size_t kPauseMarkersKept = 65;  // the console's "more than 64" test

// Reads relative to a table address; a read past 2^32 is absent.
struct PauseReader {
    const formats::OverlayImage& image;
    // The sum is made in 64 bits so that it cannot wrap round to a low address and read unrelated
    // bytes.
    uint32_t u32(uint32_t base, uint64_t offset) const {
        const uint64_t a = uint64_t{base} + offset;
        if (a > UINT32_MAX) return 0;
        return formats::overlay_u32(image, static_cast<uint32_t>(a)).value_or(0);
    }
    // Keeps an absent value apart from a stored 0, which the plain u16 folds together.
    std::optional<uint16_t> u16_at(uint32_t base, uint64_t offset) const {
        const uint64_t a = uint64_t{base} + offset;
        if (a > UINT32_MAX) return std::nullopt;
        return formats::overlay_u16(image, static_cast<uint32_t>(a));
    }
    uint16_t u16(uint32_t base, uint64_t offset) const { return u16_at(base, offset).value_or(0); }
};

GoalEntry pause_goal_at(const PauseReader& r, uint32_t a, uint16_t text_id) {
    GoalEntry g;
    g.text_id = text_id;
    g.word_a = r.u16(a, 2);
    g.word_b = r.u32(a, 4);
    g.word_c = r.u16(a, 8);
    g.word_d = r.u32(a, 12);
    // A 32-bit field of which the low half is kept: absent unless all four
    // bytes are there (the last two are also word E).
    g.flags = static_cast<uint16_t>(r.u32(a, 16) & 0xFFFFu);
    g.word_e = r.u16(a, 18);
    g.hint0 = r.u16(a, 20);
    g.hint0_again = g.hint0;
    g.hint1 = r.u16(a, 22);
    // Keeps the bits and reads them as signed, so 0xFFFF becomes -1.
    g.hint2 = std::bit_cast<int16_t>(r.u16(a, 24));
    g.hint3 = std::bit_cast<int16_t>(r.u16(a, 26));
    g.word_j = r.u32(a, 28);
    g.word_k = r.u32(a, 32);
    return g;
}

MapMarkerEntry pause_marker_at(const PauseReader& r, uint32_t a, uint16_t flags) {
    MapMarkerEntry m;
    m.word_a = r.u16(a, 0);
    m.word_b = r.u16(a, 2);
    m.flags = flags;
    // Seven consecutive halfwords at offsets 6, 8 and so on up to 18; word_j follows at 20.
    for (size_t k = 0; k < 7; ++k) at(m.words_c_to_i, k) = r.u16(a, 6 + 2 * k);
    m.word_j = r.u16(a, 20);
    m.x = r.u32(a, 24);
    m.y = r.u32(a, 28);
    m.z = r.u32(a, 32);
    return m;
}

}  // namespace

PauseTables pause_tables_new(const formats::OverlayImage& overlay) {
    const PauseReader r{overlay};
    PauseTables t;
    const uint32_t goals = formats::overlay_lookup(overlay, kPauseGoalLists);
    const uint32_t markers = formats::overlay_lookup(overlay, kPauseMarkerLists);
    for (uint32_t p = 0; p < kPausePlanets; ++p) {
        // Goals: to a record whose text id is 0 (or cannot be read).
        uint64_t a = r.u32(goals, 4 * uint64_t{p});
        auto& goal_list = at(t.goals, p);
        while (a != 0 && a <= UINT32_MAX) {
            const std::optional<uint16_t> text = r.u16_at(static_cast<uint32_t>(a), 0);
            if (!text || *text == 0) break;
            goal_list.push_back(pause_goal_at(r, static_cast<uint32_t>(a), *text));
            // With a 64-bit address the step past the top ends the loop: 0xFFFFFFF0 + 40 is
            // 0x100000018, above UINT32_MAX.
            a += kPauseRecordSize;
        }
        // Markers: to a record flagged 4 (not kept), at most 65.
        a = r.u32(markers, 4 * uint64_t{p});
        auto& marker_list = at(t.map_markers, p);
        while (a != 0 && a <= UINT32_MAX) {
            const uint16_t flags = r.u16(static_cast<uint32_t>(a), 4);
            // Flags that cannot be read count as 0 and so do not end the list; the size limit is
            // what bounds the walk then. The test comes before the push, so the 65th marker is
            // still kept.
            if ((flags & 4u) != 0 || marker_list.size() >= kPauseMarkersKept) break;
            marker_list.push_back(pause_marker_at(r, static_cast<uint32_t>(a), flags));
            a += kPauseRecordSize;
        }
    }
    const uint32_t header = formats::overlay_lookup(overlay, kPauseHeader);
    for (size_t k = 0; k < 6; ++k) at(t.header, k) = r.u32(header, 4 * k);
    const uint32_t w64 = formats::overlay_lookup(overlay, kPauseWords64);
    // Takes just the first word of each 24-byte step, the last at offset 1512.
    for (size_t i = 0; i < 64; ++i) at(t.words64, i) = r.u32(w64, 24 * i);
    const uint32_t w20 = formats::overlay_lookup(overlay, kPauseWords20);
    for (size_t i = 0; i < 20; ++i) at(t.words20, i) = r.u32(w20, 4 * i);
    return t;
}

PausePageData pause_page_data_new(const formats::OverlayImage& overlay) {
    const PauseReader r{overlay};
    PausePageData d;
    const uint32_t insets = formats::overlay_lookup(overlay, kPauseGlobeInsets);
    for (size_t i = 0; i < kPausePlanets; ++i) d.globe_insets[i] = r.u32(insets, 4 * i);
    d.tables = pause_tables_new(overlay);
    return d;
}

MenuAddressTable menu_address_table_new(const formats::OverlayImage& overlay) {
    MenuAddressTable t;
    for (size_t i = 0; i < kMenuAddressCount; ++i) t.addresses[i] = formats::overlay_lookup(overlay, kMenuReferenceAddresses[i]);
    return t;
}

}  // namespace qz::game
