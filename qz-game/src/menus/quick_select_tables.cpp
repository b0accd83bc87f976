/*
 * Copies the ring's tables and the item definitions out of the overlay image into plain structs.
 * Each table's base address goes through overlay_lookup or comes from a pointer word, and the
 * small readers at the top add the offsets. A failed read normally abandons the whole table, so
 * callers don't see a partly filled one. quick_select_tables_new joins the four ring tables, while
 * the item definitions are read separately.
 */
#include "qz-game/src/menus/quick_select_tables.hpp"

#include <bit>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

using formats::OverlayImage;

// Reads at base + offset; an address past 2^32 (or below 0) is absent.
std::optional<uint32_t> qs_u32(const OverlayImage& o, uint32_t base, int64_t offset) {
    // The sum is made in 64 bits so that it cannot wrap to a valid-looking address: base 16 with
    // offset -28 gives -12, where 32 bits would give 0xFFFFFFF4.
    const int64_t a = int64_t{base} + offset;
    if (a < 0 || a > int64_t{UINT32_MAX}) return std::nullopt;
    return formats::overlay_u32(o, static_cast<uint32_t>(a));
}
std::optional<uint16_t> qs_u16(const OverlayImage& o, uint32_t base, int64_t offset) {
    const int64_t a = int64_t{base} + offset;
    if (a < 0 || a > int64_t{UINT32_MAX}) return std::nullopt;
    return formats::overlay_u16(o, static_cast<uint32_t>(a));
}

uint16_t qs_le16(std::span<const uint8_t> b, size_t at_byte) {
    return static_cast<uint16_t>(at(b, at_byte) | at(b, at_byte + 1) << 8);
}
uint32_t qs_le32(std::span<const uint8_t> b, size_t at_byte) {
    return static_cast<uint32_t>(qs_le16(b, at_byte)) | static_cast<uint32_t>(qs_le16(b, at_byte + 2)) << 16;
}

}  // namespace

std::optional<RingHeader> read_ring_header(const OverlayImage& overlay) {
    const uint32_t h = formats::overlay_lookup(overlay, kRingHeaderAddress);
    const int64_t name_at = int64_t{h} + 176;
    // Checked here because the cast to 32 bits below would otherwise wrap the address.
    if (name_at > int64_t{UINT32_MAX}) return std::nullopt;
    const auto name = formats::overlay_image_slice(overlay, static_cast<uint32_t>(name_at), 16);
    if (!name) return std::nullopt;
    RingHeader r;
    for (const uint8_t b : *name) {
        // The name ends at the first zero byte, which is not stored; without one, all 16 bytes are
        // kept.
        if (b == 0) break;
        r.name.push_back(b);
    }
    // The words follow the order of kRingHeaderOffsets, not of memory: words[12] comes from offset
    // 104 and words[15] from 172.
    for (size_t k = 0; k < r.words.size(); ++k) {
        const auto w = qs_u32(overlay, h, kRingHeaderOffsets[k]);
        if (!w) return std::nullopt;
        at(r.words, k) = *w;
    }
    return r;
}

std::optional<RingSlots> read_ring_slots(const OverlayImage& overlay) {
    // The word at header offset 32 is the address of the slot records.
    const auto p = qs_u32(overlay, formats::overlay_lookup(overlay, kRingHeaderAddress), 32);
    if (!p) return std::nullopt;
    RingSlots s;
    s.address = *p;
    for (size_t i = 0; i < 8; ++i)
        for (size_t k = 0; k < 5; ++k) {
            // Records are 28 bytes apart, so slot 2, word 1 is at 56 + 4 + 4 = 64. The words at 0
            // and 24 of a record are not read, which leaves lead and tail at 0.
            const auto w = qs_u32(overlay, *p, int64_t(28 * i + 4 + 4 * k));
            if (!w) return std::nullopt;
            at(at(s.slots, i).words, k) = *w;
        }
    const uint32_t extra = formats::overlay_lookup(overlay, kRingSlotWords);
    for (size_t k = 0; k < 4; ++k) {
        const auto w = qs_u32(overlay, extra, int64_t(4 * k));
        if (!w) return std::nullopt;
        at(s.extra, k) = *w;
    }
    s.before = qs_u32(overlay, *p, -28).value_or(0);
    return s;
}

std::optional<ItemColumns> read_item_columns(const OverlayImage& overlay, const formats::BootTables& tables) {
    ItemColumns c;
    const uint32_t d = tables.item_definition_address;
    for (size_t i = 0; i < formats::kItemCount; ++i) {
        const int64_t base = int64_t(formats::kItemDefinitionSize * i);
        // The definition fields come from the overlay at 76 bytes per item, so item 2 has its
        // second field at 152 + 70 = 222; the last two columns come from the boot records already
        // in memory.
        const auto a = qs_u16(overlay, d, base + 56);
        if (!a) return std::nullopt;
        const auto b = qs_u16(overlay, d, base + 70);
        if (!b) return std::nullopt;
        const auto e = qs_u16(overlay, d, base + 72);
        if (!e) return std::nullopt;
        c.def56[i] = *a;
        c.def70[i] = *b;
        c.def72[i] = *e;
        const auto& record = at(tables.item_records, i);
        c.boot_flag[i] = record.u16(8) != 0 ? 1 : 0;
        c.boot14[i] = record.u16(14);
    }
    return c;
}

RingLayout read_ring_layout(const OverlayImage& overlay) {
    RingLayout layout;
    const auto l = qs_u32(overlay, formats::overlay_lookup(overlay, kRingLayoutAddress), 0);
    // An unreadable or null layout pointer gives the default layout, with present at 0.
    if (!l || *l == 0) return layout;
    // The 39 reads are 28 + 4 words from the layout block, 4 from A, 2 from B and 1 from C. Their
    // order here fixes the indices in words, so A starts at 32 and C is 38.
    std::array<std::pair<uint32_t, int64_t>, 39> reads{};
    size_t n = 0;
    for (int64_t k = 0; k < 28; ++k) reads[n++] = {*l, 4 * k};
    for (int64_t k = 0; k < 4; ++k) reads[n++] = {*l, 152 + 4 * k};
    const uint32_t a = formats::overlay_lookup(overlay, kRingLayoutWordsA);
    for (int64_t k = 0; k < 4; ++k) reads[n++] = {a, 4 * k};
    const uint32_t b = formats::overlay_lookup(overlay, kRingLayoutWordsB);
    reads[n++] = {b, 0};
    reads[n++] = {b, 4};
    reads[n++] = {formats::overlay_lookup(overlay, kRingLayoutWordC), 0};
    // Filled apart from `layout`, so a failure halfway still returns all zero words.
    RingLayout read;
    for (size_t k = 0; k < reads.size(); ++k) {
        const auto w = qs_u32(overlay, reads[k].first, reads[k].second);
        if (!w) return layout;
        read.words[k] = *w;
    }
    read.present = 1;
    return read;
}

std::optional<QuickSelectTables> quick_select_tables_new(const OverlayImage& overlay,
                                                         const formats::BootTables& tables) {
    auto header = read_ring_header(overlay);
    if (!header) return std::nullopt;
    auto slots = read_ring_slots(overlay);
    if (!slots) return std::nullopt;
    auto items = read_item_columns(overlay, tables);
    if (!items) return std::nullopt;
    QuickSelectTables t;
    t.header = std::move(*header);
    t.items = *items;
    t.layout = read_ring_layout(overlay);
    t.slots = *slots;
    // A second copy of the eight records alone, without extra, before and address.
    t.slots_again = slots->slots;
    return t;
}

std::vector<ItemDefinition> item_definitions_from_bytes(std::span<const uint8_t> bytes) {
    std::vector<ItemDefinition> out;
    const size_t size = formats::kItemDefinitionSize;
    // A trailing partial record is dropped: 200 bytes give two definitions and leave 48 unused.
    for (size_t offset = 0; offset + size <= bytes.size(); offset += size) {
        const auto r = bytes.subspan(offset, size);
        ItemDefinition d;
        for (size_t k = 0; k < 6; ++k) at(d.words, k) = qs_le32(r, 4 * k);
        d.half56 = std::bit_cast<int16_t>(qs_le16(r, 56));
        d.half58 = std::bit_cast<int16_t>(qs_le16(r, 58));
        d.half64 = qs_le16(r, 64);
        d.half66 = qs_le16(r, 66);
        d.half68 = qs_le16(r, 68);
        out.push_back(d);
    }
    return out;
}

std::optional<std::vector<ItemDefinition>> item_definitions_from_overlay(const OverlayImage& overlay,
                                                                         const formats::BootTables& tables) {
    // Taken as a single slice, so one unreadable stretch loses all the definitions.
    const auto bytes = formats::overlay_image_slice(overlay, tables.item_definition_address, kItemDefinitionBytes);
    if (!bytes) return std::nullopt;
    return item_definitions_from_bytes(*bytes);
}

}  // namespace qz::game
