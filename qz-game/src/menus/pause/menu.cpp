/*
 * Builds the pause menu out of a level overlay image. pause_menu_new reads the fixed tables first,
 * then works through a list of page addresses: a page gives its link and its widgets, and the rows
 * of kind 0 widgets give further pages. Addresses written here as constants go through
 * menu_new_ref before they are read, while pointers found in the image are used as they stand.
 * Missing style words, a missing check word or an unreached first start page leave no menu at all;
 * elsewhere an unreadable word mostly becomes a default, and an unreadable page or widget is left
 * out.
 */
#include "qz-game/src/menus/pause/menu.hpp"

#include <bit>

#include "qz-formats/src/containers/overlay_menu.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/menus/cheat_tables.hpp"
#include "qz-game/src/menus/pause/pages.hpp"
#include "qz-game/src/menus/pause/pause_tables.hpp"

namespace qz::game {

namespace {

using formats::overlay_lookup;

// The sum is formed in 64 bits so that a base near the top cannot wrap to a low address:
// 0xFFFFFFFC + 8 gives none instead of the word at 4.
std::optional<uint32_t> menu_new_word(const formats::OverlayImage& image, uint32_t base, uint64_t offset) {
    const uint64_t at = uint64_t{base} + offset;
    if (at > UINT32_MAX) return std::nullopt;
    return formats::overlay_u32(image, static_cast<uint32_t>(at));
}

// A word that cannot be read looks the same as one that holds `otherwise`; where the difference
// matters, as for the ends of lists and the required widget words, menu_new_word is called
// directly.
uint32_t menu_new_word_or(const formats::OverlayImage& image, uint32_t base, uint64_t offset, uint32_t otherwise = 0) {
    return menu_new_word(image, base, offset).value_or(otherwise);
}

uint32_t menu_new_ref(const formats::OverlayImage& image, uint32_t reference) {
    return overlay_lookup(image, reference);
}

// Up to 32 records of `stride` bytes at `table`, ended by a record whose
// first word is 0 or unreadable; `order` names the word offsets kept.
template <size_t N>
std::vector<std::array<uint32_t, 6>> menu_new_records(const formats::OverlayImage& image, uint32_t table,
                                                      uint32_t stride, const std::array<uint32_t, N>& order) {
    std::vector<std::array<uint32_t, 6>> out;
    for (uint64_t i = 0; i < 32; ++i) {
        const uint64_t at = uint64_t{stride} * i;
        const auto first = menu_new_word(image, table, at);
        if (!first || *first == 0) break;
        std::array<uint32_t, 6> r{};
        // The place in `order` is the place in the result: with {8, 12, 16, 20, 0, 4}, r[0] is the
        // word at +8 and r[4] the record's first word. Words past N stay 0, as r[5] does for the
        // five-word records.
        for (size_t k = 0; k < N; ++k) r[k] = menu_new_word_or(image, table, at + order[k]);
        out.push_back(r);
    }
    return out;
}

constexpr uint32_t kMenuP0Offset = 48;
constexpr uint32_t kGridDefaultScale = 0x3EE66666;  // 0.45f

}  // namespace

// The six words are taken together or not at all, and pause_menu_new gives up when they are
// missing.
std::optional<PauseMenuStyle> read_pause_constants(const formats::OverlayImage& image) {
    const auto word = [&](uint32_t reference) { return formats::overlay_u32(image, menu_new_ref(image, reference)); };
    const auto dx = word(0x160278), dy = word(0x16027C), cap = word(0x160274), a = word(0x160318), b = word(0x160328),
               colour = word(0x160270);
    if (!dx || !dy || !cap || !a || !b || !colour) return std::nullopt;
    return PauseMenuStyle{static_cast<int32_t>(*dx), static_cast<int32_t>(*dy), static_cast<int32_t>(*cap),
                          static_cast<int32_t>(*a),  static_cast<int32_t>(*b),  *colour};
}

SavesPageState saves_page_state_new(const formats::OverlayImage& image) {
    SavesPageState s;
    s.tables[0] = formats::read_overlay_menu_table(image, menu_new_ref(image, 0x1B8DC0));
    s.tables[1] = formats::read_overlay_menu_table(image, menu_new_ref(image, 0x1B8D90));
    const uint32_t list = menu_new_ref(image, 0x1BA120);
    for (uint64_t i = 0; i < 64; ++i) {
        const auto w = menu_new_word(image, list, 4 * i);
        // The end mark is itself negative as a signed word, so it has to be tested before the skip
        // below. The words 5, 0x80000000, 7, 0xFFFFFFFF give 5 and 7.
        if (!w || *w == 0xFFFFFFFF) break;
        if (static_cast<int32_t>(*w) < 0) continue;
        s.words.push_back(*w);
    }
    return s;
}

MenuRuntimeTables read_menu_runtime_tables(const formats::OverlayImage& image) {
    MenuRuntimeTables t;
    const uint32_t words = menu_new_ref(image, 0x174070);
    // An unreadable word becomes 0x7FFFFFFF, which keeps it apart from a stored 0.
    for (size_t k = 0; k < t.words.size(); ++k) t.words[k] = menu_new_word_or(image, words, 4 * uint64_t{k}, 0x7FFFFFFF);
    formats::extend_overlay_rows16(t.rows, image, menu_new_ref(image, 0x173500), 0, 183);
    return t;
}

// The pairs come before the switch because some update routines do not settle the kind alone:
// 0x295370 is kind 0 when drawn by 0x28EBD0 and kind 8 otherwise. An update of 0 is told apart by
// its draw routine only, as kind 0, 1, 21 or 23. What matches nothing is kind 24.
uint8_t widget_kind_for(uint32_t u, uint32_t d) {
    if (u == 0x28E600 || (u == 0 && d == 0x28EBD0) || ((u == 0x295770 || u == 0x295370) && d == 0x28EBD0)) return 0;
    if ((u == 0 || u == 0x28D788 || u == 0x290D40) && d == 0x28DD30) return 1;
    if (u == 0 && d == 0x292528) return 21;
    if (u == 0 && d == 0x295AF8) return 23;
    switch (u) {
        case 0x294830: return 2;
        case 0x294CC0: return 3;
        case 0x290538: return 4;
        case 0x2921D0: return 5;
        case 0x295310: return 6;
        case 0x28F868: return 7;
        case 0x295370: return 8;
        case 0x28FEC8: return 9;
        case 0x293398: return 10;
        case 0x295DF8: return 11;
        case 0x28F260: return 13;
        case 0x291C38: return 14;
        case 0x297D70: return 15;
        case 0x2937D0: return 16;
        case 0x294050: return 17;
        case 0x2901A8: return 18;
        case 0x28F7A0: return 19;
        case 0x2919A0: return 20;
        case 0x28D818: return 22;
        default: return 24;
    }
}

// Cells are added to the entry before the layout words are checked, so on false the entry is
// partly filled and must be dropped, as read_widget_entry does.
bool read_widget_grid(const formats::OverlayImage& image, uint32_t w, WidgetEntry& e) {
    const auto c = menu_new_word(image, w, 64), r = menu_new_word(image, w, 68), base = menu_new_word(image, w, 72);
    if (!c || !r || !base) return false;
    // Both are disc words: the product is formed in 64 bits, and no more rows
    // are read than the sections hold.
    const int64_t count = std::max<int64_t>(int64_t{static_cast<int32_t>(*c)} * int64_t{static_cast<int32_t>(*r)}, 0);
    // A row none of whose five fields the sections hold ends the cells.
    int64_t readable = 0;
    // Rows are probed one by one before the bulk read, so a huge count costs no more than the rows
    // that exist. A negative count was raised to 0 above and reads no cells: 5 columns and -1 rows
    // give -5, then 0.
    while (readable < count) {
        const uint64_t at = uint64_t{*base} + 10 * static_cast<uint64_t>(readable);
        bool any = false;
        // The bound lets a halfword end exactly at 2^32, so one at 0xFFFFFFFE is still tried and
        // one at 0xFFFFFFFF is not.
        for (uint64_t k = 0; k < 10 && !any; k += 2)
            if (at + k + 2 <= uint64_t{UINT32_MAX} + 1 && formats::overlay_u16(image, static_cast<uint32_t>(at + k)))
                any = true;
        if (!any) break;
        ++readable;
    }
    formats::extend_overlay_rows10(e.cells, image, *base, 0, static_cast<uint64_t>(readable));
    std::array<uint32_t, 8> layout{};
    constexpr std::array<uint32_t, 8> kOffsets = {48, 52, 56, 60, 76, 80, 84, 88};
    for (size_t k = 0; k < layout.size(); ++k) {
        const auto v = menu_new_word(image, w, kOffsets[k]);
        if (!v) return false;
        layout[k] = *v;
    }
    // Places 7 to 10 take the words at +48 to +60, and 15 to 18 those at +76 to +88. The words
    // between them are the counts and the cell address read above. Rows are stored ahead of
    // columns, the reverse of their order in the image.
    for (size_t k = 0; k < 4; ++k) e.payload[7 + k] = layout[k];
    e.payload[12] = 0;  // cursor
    e.payload[13] = *r;
    e.payload[14] = *c;
    for (size_t k = 0; k < 4; ++k) e.payload[15 + k] = layout[4 + k];
    // The scales are kept as the raw bits of a float, so a reader has to cast the bits and not
    // convert the number.
    e.payload[19] = formats::overlay_u32(image, menu_new_ref(image, 0x160350)).value_or(kGridDefaultScale);
    e.payload[20] = formats::overlay_u32(image, menu_new_ref(image, 0x160354)).value_or(kGridDefaultScale);
    return true;
}

std::optional<WidgetEntry> read_widget_entry(const formats::OverlayImage& image, uint32_t w) {
    std::array<uint32_t, 8> p{};
    // A P word that cannot be read counts as 0 and does not reject the widget.
    for (size_t k = 0; k < p.size(); ++k) p[k] = menu_new_word_or(image, w, kMenuP0Offset + 4 * uint64_t{k});
    const auto update = menu_new_word(image, w, 0);
    if (!update) return std::nullopt;
    WidgetEntry e;
    e.address = w;
    e.on_update = formats::overlay_handler(image, *update);
    e.on_draw = formats::overlay_handler(image, menu_new_word_or(image, w, 4));
    // Needs both handlers in reference form, since widget_kind_for compares them with reference
    // addresses.
    e.kind = widget_kind_for(e.on_update, e.on_draw);
    auto& q = e.payload;
    constexpr uint32_t kMinusOne = 0xFFFFFFFF;
    switch (e.kind) {
        case 0:
            e.table = formats::read_overlay_menu_table(image, p[1]);
            for (size_t k = 0; k < 6; ++k) q[k] = p[k];
            break;
        case 1:
            // P4 is left out, so P5 to P7 move down to places 4 to 6.
            q = {p[0], p[1], p[2], p[3], p[5], p[6], p[7]};
            break;
        case 2:
            e.records = menu_new_records(image, p[1], 20, std::array<uint32_t, 5>{0, 4, 8, 12, 16});
            q[0] = p[0], q[1] = p[2], q[2] = p[3];
            break;
        case 3:
            // The word that ends the list when 0 lands at place 4 of the kept record, behind the
            // words from +8 to +20.
            e.records = menu_new_records(image, p[1], 24, std::array<uint32_t, 6>{8, 12, 16, 20, 0, 4});
            q[0] = p[2], q[1] = p[3];
            break;
        case 4: q[0] = p[4]; break;
        // A P1 of 0x40 gives 1 and 0x3F gives 0; with 1, map_widget_step leaves the buttons alone.
        case 7: q[0] = (p[1] >> 6) & 1u; break;
        case 10:
            // The console forms this in a 32-bit register: it wraps.
            q = {wrapping_sub(p[0], 0x137B80u), p[1], p[2], p[3], kMinusOne, kMinusOne, kMinusOne, kMinusOne};
            break;
        case 11: q[0] = 1; break;
        case 13:
            if (!read_widget_grid(image, w, e)) return std::nullopt;
            break;
        case 14: q = {0, p[2], kMinusOne, 0, p[0]}; break;
        case 16:
            // P0 is kept relative to 0x137B80, so 0x137B90 becomes 0x10.
            q = {wrapping_sub(p[0], 0x137B80u), p[1], p[2], p[3], p[4], kMinusOne, kMinusOne, kMinusOne, kMinusOne, 0};
            break;
        case 17: q[0] = kMinusOne; break;
        default: break;
    }
    // These four words are required for every kind; one that cannot be read drops the widget even
    // though its payload is complete.
    const auto enter = menu_new_word(image, w, 8), leave = menu_new_word(image, w, 12),
               flags = menu_new_word(image, w, 16), slot = menu_new_word(image, w, 20);
    if (!enter || !leave || !flags || !slot) return std::nullopt;
    e.on_enter = formats::overlay_handler(image, *enter);
    e.on_leave = formats::overlay_handler(image, *leave);
    e.flags = *flags;
    e.slot = *slot;
    return e;
}

std::optional<PauseMenu> pause_menu_new(const formats::OverlayImage& image) {
    PauseMenu m;
    m.addresses = menu_address_table_new(image);
    const auto& a = m.addresses.addresses;
    const auto style = read_pause_constants(image);
    if (!style) return std::nullopt;
    m.style = *style;
    // Records are 12 bytes and their first two words are kept. An unreadable record is stored as
    // 0, 0 so that later pairs keep their places, because map_list_enter uses the map id as the
    // index.
    const uint32_t texts = menu_new_ref(image, 0x1C22C0);
    for (uint64_t i = 0; i < 20; ++i)
        m.level_texts.push_back({menu_new_word_or(image, texts, 12 * i), menu_new_word_or(image, texts, 12 * i + 4)});
    const uint32_t quads = menu_new_ref(image, 0x1C23A8);
    for (uint64_t i = 0; i < 19; ++i) {
        std::array<uint32_t, 4> q{};
        // The extra 16 skips the first record, so level_quads[0] holds record 1.
        for (uint64_t k = 0; k < 4; ++k) q[k] = menu_new_word_or(image, quads, 16 * i + 16 + 4 * k);
        m.level_quads.push_back(q);
    }
    const auto check = formats::overlay_u32(image, menu_new_ref(image, 0x15F650));
    if (!check) return std::nullopt;
    m.check_word = *check;

    m.column10 = formats::collect_overlay_column10(image, menu_new_ref(image, 0x1B36A0), 0, 15);
    formats::extend_overlay_grouped_column10(m.grouped_column10, image,
                                             {menu_new_ref(image, 0x1B31A6), menu_new_ref(image, 0x1B31AA),
                                              menu_new_ref(image, 0x1B31AC), menu_new_ref(image, 0x1B31AE)},
                                             0, 14);
    const uint32_t tables = menu_new_ref(image, 0x1B8AA8);
    for (uint64_t i = 0; i < 19; ++i) {
        const auto ptr = menu_new_word(image, tables, 4 * i);
        // A missing pointer still adds an empty table, which keeps the place of each table equal
        // to its pointer's place in the list.
        m.menu_tables.push_back(ptr ? formats::read_overlay_menu_table(image, *ptr)
                                    : std::vector<formats::MenuTableEntry>{});
    }
    m.help_pairs = formats::collect_overlay_u16_pairs(image, menu_new_ref(image, 0x1798D0), 0, 150);
    m.help_moves_images = section_image_count(kHelpMovesSection);
    // The button codes' table: the cheat tables' 256-byte block.
    const CheatTables cheats = read_cheat_tables(image);
    m.cheat_input = cheats.block;
    for (const CheatTableEntry& c : cheats.entries) m.cheat_descriptions.push_back({c.cheat, c.value});
    m.page_data = pause_page_data_new(image);
    m.saves_page = saves_page_state_new(image);

    // The address table is cut up by position: 0 to 7 root pages, 8 to 13 kept pages, 14 and 15 id
    // tables, 16 to 23 start pages, 24 to 38 data addresses. A change in its order has to be
    // followed here.
    for (size_t k = 0; k < 8; ++k) m.root_pages[k] = a[k];
    for (size_t k = 0; k < 6; ++k) m.kept_pages[k] = a[8 + k];
    m.id_tables = {a[14], a[15]};
    for (size_t k = 0; k < 8; ++k) m.start_pages[k] = a[16 + k];
    for (size_t k = 0; k < 15; ++k) m.data_addresses[k] = a[24 + k];

    // The walk is seeded from start_pages, root_pages and the saves page's tables, so all of them
    // must be filled by now.
    std::vector<uint32_t> work(m.start_pages.begin(), m.start_pages.end());
    work.push_back(menu_new_ref(image, 0x1B9440));
    work.insert(work.end(), m.root_pages.begin(), m.root_pages.end());
    for (const auto& table : m.saves_page.tables)
        for (const auto& e : table)
            if (e.kind == 3) work.push_back(e.target);
    while (!work.empty()) {
        const uint32_t at = work.back();
        work.pop_back();
        // An address may be listed many times, but a page already stored is passed over. This is
        // what ends the walk when two pages link to each other.
        if (at == 0 || m.page_map.contains(at)) continue;
        const auto page = formats::read_menu_page(image, at);
        if (!page) continue;
        if (page->link != 0) work.push_back(page->link);
        for (const uint32_t w : page->slots) {
            // A widget shared by several pages is read once. One that cannot be read leaves its
            // address in the page's slots without an entry in widget_map, so a lookup by slot has
            // to allow for a miss.
            if (w == 0 || m.widget_map.contains(w)) continue;
            auto entry = read_widget_entry(image, w);
            if (!entry) continue;
            // Runs before the entry is moved into the map, since its table goes with it. Only rows
            // of these four kinds have their targets followed as pages.
            if (entry->kind == 0)
                for (const auto& e : entry->table)
                    if (e.kind == 3 || e.kind == 4 || e.kind == 5 || e.kind == -1) work.push_back(e.target);
            m.widget_map.emplace(w, std::move(*entry));
        }
        m.page_map.emplace(at, *page);
    }
    // When the walk did not reach this page, quick_select_first keeps its initial value.
    if (const auto q = m.page_map.find(menu_new_ref(image, 0x1B6CA0)); q != m.page_map.end())
        m.quick_select_first = q->second.slots[0];
    if (!m.page_map.contains(m.start_pages[0])) return std::nullopt;
    return m;
}

}  // namespace qz::game
