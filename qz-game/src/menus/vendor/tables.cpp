/*
 * Finds and reads the vendor's tables in the loaded executable, turning little-endian words into
 * typed records. find_vendor_tables drives it: it reads the item definitions, locates three tables
 * by their content, then has read_vendor_layout fetch placements and screen geometry from fixed
 * addresses passed through the address map. The helpers give nothing for an address above 32 bits
 * or an unreadable word, and the caller then drops what it has built so far. Layouts are softer:
 * without the main one the tables still come back, and a second screen layout that fails becomes
 * zeros.
 */
#include "qz-game/src/menus/vendor/tables.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "qz-formats/src/containers/overlay.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game::vendor {

namespace {

using formats::OverlayImage;

// The ticker text table is recognised by these two words 20 bytes apart, one record's stride. They
// belong to items 10 and 11: the first text word lies 216 - 16 = 200 bytes before the match, and
// 200 / 20 = 10.
constexpr uint32_t kTickerTextFirst = 21083, kTickerTextSecond = 21084;
constexpr uint64_t kTickerTextLowest = 216;
// These words open the 24-word ticker line table, so the match address is the table's own address.
constexpr std::array<uint32_t, 6> kTickerLinePattern = {20321, 20322, 20322, 20322, 20322, 20323};
// The first eight words of table_g. table_f has no pattern of its own; it is the 64 words directly
// in front.
constexpr std::array<uint32_t, 8> kTableGPattern = {9, 5, 10, 10, 10, 10, 10, 5};

// The sum is made in 64 bits so that a carry is seen instead of wrapping to a low address:
// 0xFFFFFFFC + 8 gives nothing, not 4.
std::optional<uint32_t> vendor_address(uint64_t base, uint64_t offset) {
    const uint64_t a = base + offset;
    if (a > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(a);
}

std::optional<uint32_t> vendor_word(const OverlayImage& x, uint64_t base, uint64_t offset) {
    const auto a = vendor_address(base, offset);
    if (!a) return std::nullopt;
    return formats::overlay_u32(x, *a);
}

// Reinterprets the word's bits as a float; there is no numeric conversion.
std::optional<float> vendor_f32(const OverlayImage& x, uint64_t base, uint64_t offset) {
    const auto w = vendor_word(x, base, offset);
    if (!w) return std::nullopt;
    return std::bit_cast<float>(*w);
}

// Built byte by byte, so neither alignment nor the host's byte order matters; vendor_scan hands in
// pointers at odd offsets too.
uint32_t vendor_le(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The first window of `size` bytes, in section order and lowest offset
// first, that `matches`; its console address.
template <class Match>
std::optional<uint32_t> vendor_scan(const OverlayImage& x, size_t size, Match matches) {
    for (const formats::OverlaySection& s : x.overlay.sections) {
        // The size test must come before the subtraction below, which would wrap for a section
        // shorter than the window.
        if (s.word == formats::kOverlayHiddenSection || s.data.size() < size) continue;
        const size_t last = s.data.size() - size;
        // Moves by single bytes, so a match need not be word aligned. With 32 bytes of data and a
        // window of 24, offsets 0 to 8 are tried.
        for (size_t off = 0; off <= last; ++off) {
            if (!matches(s.data.data() + off)) continue;
            if (const auto a = vendor_address(s.address, off)) return a;
            break;  // past the end of the address space: nothing further in this section
        }
    }
    return std::nullopt;
}

// Lowest byte first, as the image stores its words: 20321 is 0x4F61 and becomes 61 4F 00 00.
template <size_t N>
std::vector<uint8_t> vendor_pattern_bytes(const std::array<uint32_t, N>& words) {
    std::vector<uint8_t> out;
    for (const uint32_t w : words)
        for (uint32_t k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(w >> (8 * k)));
    return out;
}

// On failure the elements before the unreadable word are already written, so `out` must not be
// used after a false.
template <class T, size_t N>
bool vendor_words(const OverlayImage& x, uint64_t base, std::array<T, N>& out) {
    for (size_t k = 0; k < N; ++k) {
        const auto w = vendor_word(x, base, 4 * uint64_t{k});
        if (!w) return false;
        out[k] = std::bit_cast<T>(*w);
    }
    return true;
}

template <class T>
std::optional<std::vector<T>> vendor_word_table(const OverlayImage& x, uint64_t base, size_t n) {
    std::vector<T> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const auto w = vendor_word(x, base, 4 * uint64_t{i});
        if (!w) return std::nullopt;
        out.push_back(std::bit_cast<T>(*w));
    }
    return out;
}

std::optional<VendorPoint> vendor_point(const OverlayImage& x, uint64_t base, uint64_t offset) {
    const auto a = vendor_address(base, offset);
    if (!a) return std::nullopt;
    return read_point(x, *a);
}

}  // namespace

// Keeps the order of boot.item_records, because the menu uses the item number as an index into the
// result.
std::vector<ItemPriceRecord> item_price_records(const formats::BootTables& boot) {
    std::vector<ItemPriceRecord> out;
    for (const auto& r : boot.item_records) {
        ItemPriceRecord p;
        p.price = r.i32(0);
        p.alt_price = r.i32(4);
        p.ammo_unit_price = {r.u16(8), r.u16(10), r.u16(12)};
        p.max_ammo = r.u16(14);
        for (size_t k = 0; k < p.rest.size(); ++k) p.rest[k] = r.u8(16 + k);
        out.push_back(p);
    }
    return out;
}

std::shared_ptr<VendorClassCell> new_vendor_class_cell() { return std::make_shared<VendorClassCell>(); }

// Serves an address without a map entry that lies beside one that has it. If the anchor 0x1C8DA0
// maps to 0x1C9DA0, then 0x1C8D90 becomes 0x1C9D90. The arithmetic wraps at 32 bits, so a shift
// downwards works as well.
uint32_t translate_with_anchor(const OverlayImage& x, uint32_t address, uint32_t anchor) {
    if (const auto it = x.address_map.find(address); it != x.address_map.end()) return it->second;
    if (const auto it = x.address_map.find(anchor); it != x.address_map.end())
        return wrapping_add(address, wrapping_sub(it->second, anchor));
    return address;
}

std::optional<VendorPoint> read_point(const OverlayImage& x, uint32_t address) {
    VendorPoint p{};
    if (!vendor_words(x, address, p)) return std::nullopt;
    return p;
}

// `a` holds nine points 16 bytes apart (12 used), `b` nine word pairs, `c` nine words and `d`
// sixteen indices. One unreadable word rejects the whole layout.
std::optional<VendorScreenLayout> read_screen_layout(const OverlayImage& x, uint32_t a, uint32_t b, uint32_t c,
                                                     uint32_t d) {
    VendorScreenLayout l;
    for (size_t k = 0; k < l.indices.size(); ++k) {
        const auto w = vendor_word(x, d, 4 * uint64_t{k});
        // An index of 9 or more would reach past the nine entries read below, so such data counts
        // as no layout.
        if (!w || *w >= 9) return std::nullopt;
        l.indices[k] = *w;
    }
    for (size_t k = 0; k < 9; ++k) {
        const auto lo = vendor_word(x, b, 8 * uint64_t{k}), hi = vendor_word(x, b, 8 * uint64_t{k} + 4);
        const auto p = vendor_point(x, a, 16 * uint64_t{k});
        const auto w = vendor_word(x, c, 4 * uint64_t{k});
        if (!lo || !hi || !p || !w) return std::nullopt;
        l.pairs[k] = {*lo, *hi};
        l.points[k] = *p;
        l.words[k] = *w;
    }
    return l;
}

std::optional<uint32_t> find_vendor_pattern(const OverlayImage& x, std::span<const uint8_t> pattern) {
    // An empty pattern would match at the first offset tried, so it is refused up front.
    if (pattern.empty()) return std::nullopt;
    return vendor_scan(x, pattern.size(),
                       [&](const uint8_t* p) { return std::memcmp(p, pattern.data(), pattern.size()) == 0; });
}

std::optional<VendorLayout> read_vendor_layout(const OverlayImage& x) {
    const auto t = [&](uint32_t a) { return formats::overlay_lookup(x, a); };
    VendorLayout l;
    for (size_t k = 0; k < l.screen_insets.size(); ++k) {
        const auto at = vendor_address(t(0x1CA798), 16 * uint64_t{k});
        if (!at || !vendor_words(x, *at, l.screen_insets[k])) return std::nullopt;
    }
    if (!vendor_words(x, t(0x161110), l.talk_thresholds)) return std::nullopt;
    // These columns lie 16 bytes from an address that is looked up directly, so they move with
    // that neighbour when the map has no entry for them.
    const uint32_t weapon_rot = translate_with_anchor(x, 0x1C8D90, 0x1C8DA0);
    const uint32_t ammo_rot = translate_with_anchor(x, 0x1C9480, 0x1C9490);
    const uint32_t ammo_class = translate_with_anchor(x, 0x1C94A0, 0x1C9490);
    const uint32_t item_rot = translate_with_anchor(x, 0x1C9DC0, 0x1C9DB0);
    for (size_t i = 0; i < kVendorItems; ++i) {
        // Weapon and item records are 48 bytes long, ammunition records 64; every column of a
        // record uses its stride. Item 2 is thus 96 or 128 bytes from a column's base.
        const uint64_t r48 = 48 * uint64_t{i}, r64 = 64 * uint64_t{i};
        WeaponPlacement& w = l.weapons[i];
        const auto rot = vendor_point(x, weapon_rot, r48);
        std::array<float, 4> rest{};
        const auto at_rest = vendor_address(t(0x1C8DA0), r48);
        if (!rot || !at_rest || !vendor_words(x, *at_rest, rest)) return std::nullopt;
        w.rotation = *rot;
        w.offset_x = rest[0];
        w.offset_y = rest[1];
        w.height = rest[2];
        w.second_height = rest[3];

        AmmoPlacement& a = l.ammo[i];
        const auto ax = vendor_f32(x, ammo_rot, r64), ay = vendor_f32(x, ammo_rot, r64 + 4);
        const auto offset = vendor_point(x, t(0x1C9490), r64);
        const auto model = vendor_word(x, ammo_class, r64);
        if (!ax || !ay || !offset || !model) return std::nullopt;
        a = {*ax, *ay, *offset, std::bit_cast<int32_t>(*model)};

        ItemPlacement& p = l.items[i];
        const auto px = vendor_f32(x, item_rot, r48), py = vendor_f32(x, item_rot, r48 + 4);
        const auto pivot = vendor_point(x, t(0x1C9DB0), r48);
        const auto off = vendor_point(x, t(0x1C9DD0), r48);
        if (!px || !py || !pivot || !off) return std::nullopt;
        p = {*px, *py, *pivot, *off};
    }
    if (!vendor_words(x, t(0x1CA4A0), l.demo_scenes)) return std::nullopt;
    // The six points are not contiguous: 0x1610B0 and 0x1610C0, between the fifth and the sixth,
    // are p6 and p7, read separately below.
    constexpr std::array<uint32_t, 6> kPointsAt = {0x161060, 0x161070, 0x161080, 0x161090, 0x1610A0, 0x1610D0};
    for (size_t k = 0; k < kPointsAt.size(); ++k) {
        const auto p = read_point(x, t(kPointsAt[k]));
        if (!p) return std::nullopt;
        l.points[k] = *p;
    }
    const auto p6 = read_point(x, t(0x1610B0)), p7 = read_point(x, t(0x1610C0));
    if (!p6 || !p7 || !vendor_words(x, t(0x1610E0), l.words_w)) return std::nullopt;
    l.p6 = *p6;
    l.p7 = *p7;
    const auto one = read_screen_layout(x, t(0x1CA800), t(0x1CA890), t(0x1CA8D8), t(0x1CA900));
    if (!one) return std::nullopt;
    l.screen1 = *one;
    // A failure here does not reject the layout, unlike that of screen 1 above.
    l.screen2 = read_screen_layout(x, t(0x1D77E0), t(0x1D7870), t(0x1D78B8), t(0x1D78E0)).value_or(VendorScreenLayout{});
    return l;
}

std::optional<VendorTables> find_vendor_tables(const OverlayImage& x, uint32_t definitions,
                                               std::vector<ItemPriceRecord> prices) {
    VendorTables t;
    t.prices = std::move(prices);
    for (size_t i = 0; i < kVendorItems; ++i) {
        // Widened to 64 bits before the addition so that vendor_address can notice an overflow.
        const uint64_t record = uint64_t{definitions} + formats::kItemDefinitionSize * i;
        const auto field = [&](uint64_t off) -> std::optional<uint16_t> {
            const auto a = vendor_address(record, off);
            if (!a) return std::nullopt;
            return formats::overlay_u16(x, *a);
        };
        const auto a = field(0), model = field(16), c = field(56);
        if (!a || !model || !c) return std::nullopt;
        // The bits are taken as signed before they are widened: 0xFFFF is stored as -1.
        t.item_field_a.push_back(std::bit_cast<int16_t>(*a));
        t.item_model_class.push_back(*model);
        t.item_field_c.push_back(*c);
    }
    // The window of 24 bytes just covers the second word, at offset 20.
    const auto texts_at = vendor_scan(x, 24, [](const uint8_t* p) {
        return vendor_le(p) == kTickerTextFirst && vendor_le(p + 20) == kTickerTextSecond;
    });
    // A lower match would make the subtraction below wrap.
    if (!texts_at || *texts_at < kTickerTextLowest) return std::nullopt;
    for (size_t i = 0; i < kVendorItems; ++i) {
        const auto w = vendor_word(x, uint64_t{*texts_at} - kTickerTextLowest + 16, 20 * uint64_t{i});
        if (!w) return std::nullopt;
        t.item_ticker_texts.push_back(std::bit_cast<int32_t>(*w));
    }
    const auto lines_at = find_vendor_pattern(x, vendor_pattern_bytes(kTickerLinePattern));
    if (!lines_at) return std::nullopt;
    auto lines = vendor_word_table<int32_t>(x, *lines_at, 24);
    const auto g_at = find_vendor_pattern(x, vendor_pattern_bytes(kTableGPattern));
    // table_f takes the 256 bytes (64 words) before the match, so the match must lie at least that
    // far from address 0.
    if (!lines || !g_at || *g_at < 256) return std::nullopt;
    auto g = vendor_word_table<uint32_t>(x, *g_at, 64);
    auto f = vendor_word_table<uint32_t>(x, uint64_t{*g_at} - 256, 64);
    if (!g || !f) return std::nullopt;
    t.ticker_lines = std::move(*lines);
    t.table_g = std::move(*g);
    t.table_f = std::move(*f);
    // An unreadable layout leaves this empty without failing the tables; the menu then uses its
    // default talk thresholds and starts no demonstration.
    t.layout = read_vendor_layout(x);
    // Copies of these tables share this cell, so animations filled in later also reach menus that
    // are already open.
    t.classes = new_vendor_class_cell();
    return t;
}

}  // namespace qz::game::vendor
