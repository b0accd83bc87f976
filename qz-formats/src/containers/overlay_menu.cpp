/*
 * Reads the menu structures of an overlay and fills the maps that relate it to the reference
 * overlay. `load_menu_data` runs the code match, translates the fixed addresses and root pages
 * with it, then walks both menu graphs side by side from those roots to pair what the code alone
 * does not reach. The remaining functions copy table columns and rows out by console address. They
 * differ in how they treat an unreadable value: some stop, some fail and some store zero.
 */
#include "qz-formats/src/containers/overlay_menu.hpp"

#include <utility>

#include "core/src/checked.hpp"

namespace qz::formats {

// These are addresses in the reference overlay. One that the code match cannot translate gets no
// map entry from this list, and `overlay_lookup` then returns it unchanged unless the graph walk
// pairs it.
const std::array<uint32_t, 83> kFixedOverlayAddresses = {
    0x1C22C0, 0x1C23A8, 0x15F650, 0x15F718, 0x17E098, 0x161FE0, 0x160280, 0x160290, 0x160270, 0x160274, 0x160278,
    0x16027C, 0x160318, 0x160328, 0x1C4988, 0x160350, 0x160354, 0x1798D0, 0x1B9868, 0x1B9F58, 0x1B36A0, 0x1B31A6,
    0x1B31AA, 0x1B31AC, 0x1B31AE, 0x1BA6F8, 0x1BA7C8, 0x1BA800, 0x1B4C50, 0x1B4C88, 0x1B8AA8, 0x182C90, 0x183020,
    0x184370, 0x184410, 0x1C24E8, 0x1870F0, 0x187140, 0x15FE18, 0x1C4530, 0x1B8DC0, 0x1B8D90, 0x1BA120, 0x1C4E08,
    0x1B9618, 0x1B96C8, 0x1B9788, 0x1B9818, 0x1B9830, 0x1B6DF8, 0x20A2D0, 0x179B80, 0x20A228, 0x20A248, 0x1BA020,
    0x161060, 0x161070, 0x161080, 0x161090, 0x1610A0, 0x1610B0, 0x1610C0, 0x1610D0, 0x1610E0, 0x161110, 0x1CA798,
    0x1C8D90, 0x1C8DA0, 0x1C9480, 0x1C9490, 0x1C94A0, 0x1C9DB0, 0x1C9DC0, 0x1C9DD0, 0x1CA800, 0x1CA890, 0x1CA8D8,
    0x1CA900, 0x1D77E0, 0x1D7870, 0x1D78B8, 0x1D78E0, 0x1CA4A0};

// Also reference addresses; the pairs they translate to are the starting points of the graph walk.
const std::array<uint32_t, 20> kMenuRootPages = {0x1B2A08, 0x1B3998, 0x1B3BF8, 0x1B6508, 0x1B6878, 0x1B7670, 0x1B6FB8,
                                                 0x1B8B48, 0x1B8250, 0x1B8560, 0x1B7D70, 0x1B6CA0, 0x1B5B48, 0x1B5BD0,
                                                 0x1B6AF8, 0x1B9208, 0x1B93B8, 0x1B9180, 0x1B9440, 0x1B9518};

namespace {

// The console address base + offset; none past the top of the address space.
std::optional<uint32_t> overlay_menu_at(uint32_t base, uint64_t offset) {
    const uint64_t at = uint64_t{base} + offset;
    if (at > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(at);
}

std::optional<uint32_t> overlay_menu_u32(const OverlayImage& image, uint32_t base, uint64_t offset) {
    const auto at = overlay_menu_at(base, offset);
    if (!at) return std::nullopt;
    return overlay_u32(image, *at);
}

std::optional<int16_t> overlay_menu_i16(const OverlayImage& image, uint32_t base, uint64_t offset) {
    const auto at = overlay_menu_at(base, offset);
    if (!at) return std::nullopt;
    const auto v = overlay_u16(image, *at);
    if (!v) return std::nullopt;
    // The sign matters to callers: a stored 0xFFFF becomes -1, a kind that the graph walk tests
    // for.
    return static_cast<int16_t>(*v);
}

}  // namespace

std::vector<MenuTableEntry> read_overlay_menu_table(const OverlayImage& image, uint32_t address) {
    std::vector<MenuTableEntry> out;
    for (uint64_t i = 0; i < kMenuTableEntries; ++i) {
        const uint64_t e = uint64_t{kMenuTableStride} * i;
        const auto id = overlay_menu_i16(image, address, e);
        // An id of zero or one that cannot be read ends the table, and `kMenuTableEntries` bounds
        // it when neither turns up. The other fields fall back to zero without ending it.
        if (!id || *id == 0) break;
        MenuTableEntry entry;
        entry.id = *id;
        entry.kind = overlay_menu_i16(image, address, e + 2).value_or(0);
        entry.target = overlay_menu_u32(image, address, e + 4).value_or(0);
        entry.param_a = overlay_menu_i16(image, address, e + 8).value_or(0);
        entry.param_b = overlay_menu_i16(image, address, e + 10).value_or(0);
        out.push_back(entry);
    }
    return out;
}

std::optional<MenuPage> read_menu_page(const OverlayImage& image, uint32_t address) {
    std::array<std::optional<uint32_t>, kMenuPageSize / 4> w;
    for (size_t k = 0; k < w.size(); ++k) qz::at(w, k) = overlay_menu_u32(image, address, 4 * uint64_t{k});
    // Only the words at byte offsets 56, 60, 64 and 128 are required. The slots, which start at
    // word 17 (byte 68), and the leading words become zero when unreadable.
    if (!w[14] || !w[15] || !w[16] || !w[32]) return std::nullopt;
    MenuPage page;
    for (size_t k = 0; k < kMenuPageSlots; ++k) {
        page.words[k] = w[k].value_or(0);
        page.slots[k] = w[17 + k].value_or(0);
    }
    page.address = address;
    page.link = *w[14];
    page.shape = *w[15];
    page.focus = *w[16];
    page.pending_focus = *w[32];
    return page;
}

// The draw routine counts only when the update word is readable and zero; any other update routine
// rules the widget out, even with the list's draw routine beside it.
bool overlay_is_list_widget(const OverlayImage& image, uint32_t widget) {
    const auto update = overlay_u32(image, widget);
    if (update && *update == kListUpdateRoutine) return true;
    const auto draw = overlay_menu_u32(image, widget, 4);
    return update && *update == 0 && draw && *draw == kListDrawRoutine;
}

// Walks both graphs depth first with a stack for pages and one for widgets, and takes a widget
// only when no page is waiting. Pages and widgets already paired are skipped, so the first pairing
// stands and cycles end. That makes the order of the pushes part of the result.
MenuGraphMatch match_menu_graph(const OverlayImage& reference, const OverlayImage& loaded,
                                const std::vector<std::pair<uint32_t, uint32_t>>& roots) {
    MenuGraphMatch m;
    std::vector<std::pair<uint32_t, uint32_t>> pages(roots.begin(), roots.end());
    std::vector<std::pair<uint32_t, uint32_t>> widgets;
    const auto word_or_0 = [](const OverlayImage& image, uint32_t base, uint64_t offset) {
        return overlay_menu_u32(image, base, offset).value_or(0);
    };
    while (!pages.empty() || !widgets.empty()) {
        if (!pages.empty()) {
            // Taken from the back, so the last root is the first one walked.
            const auto [r, l] = pages.back();
            pages.pop_back();
            if (r == 0 || l == 0 || m.pairs.contains(r)) continue;
            const auto pr = read_menu_page(reference, r);
            const auto pl = read_menu_page(loaded, l);
            // A rejected page is not recorded, so it can still be paired when another route
            // reaches it with a different partner.
            if (!pr || !pl || pr->shape != pl->shape) continue;
            bool same_slots = true;
            for (size_t k = 0; k < kMenuPageSlots; ++k)
                if ((pr->slots[k] != 0) != (pl->slots[k] != 0)) same_slots = false;
            if (!same_slots) continue;
            m.pairs[r] = l;
            pages.emplace_back(pr->link, pl->link);
            for (size_t k = 0; k < kMenuPageSlots; ++k) widgets.emplace_back(pr->slots[k], pl->slots[k]);
            continue;
        }
        const auto [r, l] = widgets.back();
        widgets.pop_back();
        if (r == 0 || l == 0 || m.pairs.contains(r)) continue;
        m.pairs[r] = l;
        for (uint64_t o = 0; o < 16; o += 4) {
            const uint32_t a = word_or_0(reference, r, o);
            // The handler map runs the other way from `pairs`: the key is the loaded overlay's
            // address and the value is the reference's. If one loaded routine meets several
            // reference routines, the last one written stays.
            const auto b = overlay_menu_u32(loaded, l, o);
            if (b && a != 0 && *b != 0) m.handlers[*b] = a;
        }
        // Offsets 52, 56 and 60 are followed only for list widgets; other widgets end their branch
        // here.
        if (!overlay_is_list_widget(reference, r)) continue;
        const uint32_t table_r = word_or_0(reference, r, 52), table_l = word_or_0(loaded, l, 52);
        const auto tr = read_overlay_menu_table(reference, table_r);
        const auto tl = read_overlay_menu_table(loaded, table_l);
        // Entries are paired by position, which means something only when both tables have the
        // same length.
        if (tr.size() == tl.size()) {
            m.pairs[table_r] = table_l;
            for (size_t i = 0; i < tr.size(); ++i) {
                const MenuTableEntry &er = qz::at(tr, i), &el = qz::at(tl, i);
                if (er.kind == el.kind && (er.kind == 3 || er.kind == -1)) pages.emplace_back(er.target, el.target);
            }
            // A separate pass on purpose of order: these targets are pushed after those of kinds 3
            // and -1 and so are popped before them. With entries of kinds 4, 3, 5, the targets are
            // taken as 5, 4, 3; a single loop would take 5, 3, 4 and could change which pairing
            // comes first.
            for (size_t i = 0; i < tr.size(); ++i) {
                const MenuTableEntry &er = qz::at(tr, i), &el = qz::at(tl, i);
                if (er.kind == el.kind && (er.kind == 4 || er.kind == 5)) pages.emplace_back(er.target, el.target);
            }
        }
        widgets.emplace_back(word_or_0(reference, r, 56), word_or_0(loaded, l, 56));
        widgets.emplace_back(word_or_0(reference, r, 60), word_or_0(loaded, l, 60));
    }
    return m;
}

FResult<OverlayImage> load_overlay_image(Bytes overlay) {
    QZ_TRY(LevelOverlay parsed, read_level_overlay(overlay));
    return overlay_image_new(std::move(parsed));
}

std::vector<std::pair<uint32_t, uint32_t>> translate_addresses(CodeMatch& match, const std::vector<uint32_t>& addresses) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const uint32_t a : addresses)
        if (const auto t = code_match_translate(match, a)) out.emplace_back(a, *t);
    return out;
}

FResult<OverlayImage> load_menu_data(Bytes overlay, Bytes reference) {
    QZ_TRY(OverlayImage current, load_overlay_image(overlay));
    QZ_TRY(LoadedOverlay loaded, load_level_overlay(overlay));
    QZ_TRY(LoadedOverlay reference_code, load_level_overlay(reference));
    CodeMatch match = code_match_new(reference_code, loaded);
    // Both maps are still empty here, so every lookup returns the address it was given, which is
    // right for matching code.
    if (match.identical) return current;
    QZ_TRY(OverlayImage ref, load_overlay_image(reference));
    for (const auto& [a, t] :
         translate_addresses(match, std::vector<uint32_t>(kFixedOverlayAddresses.begin(), kFixedOverlayAddresses.end())))
        current.address_map[a] = t;
    const auto roots =
        translate_addresses(match, std::vector<uint32_t>(kMenuRootPages.begin(), kMenuRootPages.end()));
    MenuGraphMatch graph = match_menu_graph(ref, current, roots);
    // Written after the fixed addresses, so where both give a partner for the same address, the
    // graph's pairing replaces the code match's.
    for (const auto& [a, t] : graph.pairs) current.address_map[a] = t;
    current.handler_map = std::move(graph.handlers);
    return current;
}

std::vector<int32_t> collect_overlay_u16_pairs(const OverlayImage& image, uint32_t base, uint32_t first, uint32_t end) {
    std::vector<int32_t> out;
    for (uint64_t i = first; i < end; ++i) {
        const auto lo = overlay_menu_i16(image, base, 4 * i);
        const auto hi = overlay_menu_i16(image, base, 4 * i + 2);
        // Stops at the first pair that is not fully readable, so the list can be shorter than `end
        // - first`.
        if (!lo || !hi) break;
        // Both halves go through `uint16_t` so that a negative low half does not spread ones over
        // the high half: low -1 and high 1 give 0x0001FFFF.
        out.push_back(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(*hi)) << 16 |
                                           static_cast<uint16_t>(*lo)));
    }
    return out;
}

std::optional<std::vector<int32_t>> collect_overlay_column76(const OverlayImage& image, uint32_t base, uint32_t column,
                                                             uint32_t first, uint32_t end) {
    std::vector<int32_t> out;
    for (uint64_t i = first; i < end; ++i) {
        const auto v = overlay_menu_i16(image, base, 76 * i + column);
        // One unreadable row discards the whole column, so a list that is returned has a value for
        // each row asked for.
        if (!v) return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

std::vector<int16_t> collect_overlay_column10(const OverlayImage& image, uint32_t base, uint32_t first, uint32_t end) {
    std::vector<int16_t> out;
    // The value sits at +6 of each 10-byte row. Unreadable ones become zero, which keeps position
    // k in the result tied to row `first + k`.
    for (uint64_t i = first; i < end; ++i) out.push_back(overlay_menu_i16(image, base, 10 * i + 6).value_or(0));
    return out;
}

// Appends to what `out` already holds. Each 16-byte row is a word at +0 followed by 16-bit values
// from +4 on, with zero for whatever cannot be read.
void extend_overlay_rows16(std::vector<OverlayRow16>& out, const OverlayImage& image, uint32_t base, uint32_t first,
                           uint32_t end) {
    for (uint64_t i = first; i < end; ++i) {
        OverlayRow16 row;
        row.word = overlay_menu_u32(image, base, 16 * i).value_or(0);
        for (uint64_t k = 0; k < row.values.size(); ++k)
            row.values[k] = overlay_menu_i16(image, base, 16 * i + 4 + 2 * k).value_or(0);
        out.push_back(row);
    }
}

// Also appends, with zeros for unreadable values, so a call adds `end - first` rows, or none when
// `first` is not below `end`.
void extend_overlay_rows10(std::vector<OverlayRow10>& out, const OverlayImage& image, uint32_t base, uint64_t first,
                           uint64_t end) {
    for (uint64_t i = first; i < end; ++i) {
        OverlayRow10 row{};
        for (uint64_t k = 0; k < row.size(); ++k) row[k] = overlay_menu_i16(image, base, 10 * i + 2 * k).value_or(0);
        out.push_back(row);
    }
}

void extend_overlay_grouped_column10(std::vector<int16_t>& out, const OverlayImage& image,
                                     const std::array<uint32_t, 4>& bases, uint32_t first, uint32_t end) {
    for (uint64_t i = first; i < end; ++i) {
        // The row index is not restarted for each group: row 7 is read at `bases[1] + 70`, not at
        // `bases[1] + 10`. Each base therefore has to be the address where row 0 would lie.
        const uint32_t base = i < 6 ? bases[0] : i < 9 ? bases[1] : i < 12 ? bases[2] : bases[3];
        out.push_back(overlay_menu_i16(image, base, 10 * i).value_or(0));
    }
}

// Words with no entry in the address map pass through unchanged, and the order is kept.
std::array<uint32_t, 6> translate_six(const OverlayImage& image, const std::array<uint32_t, 6>& words) {
    std::array<uint32_t, 6> out{};
    for (size_t k = 0; k < out.size(); ++k) out[k] = overlay_lookup(image, words[k]);
    return out;
}

std::array<uint32_t, 8> translate_eight(const OverlayImage& image, const std::array<uint32_t, 8>& words) {
    std::array<uint32_t, 8> out{};
    for (size_t k = 0; k < out.size(); ++k) out[k] = overlay_lookup(image, words[k]);
    return out;
}

}  // namespace qz::formats
