// The menus' overlay tables over random overlays: sections at the places
// the pause tables, the quick-select ring and the menu addresses are read
// from (and one anywhere), filled and sized by the input, with an address
// map that moves some reference addresses; then the Port Options page over
// pages and widgets the input makes at the menu addresses. Nothing may
// crash, hang or trip a sanitizer; a second install changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "qz-game/src/menus/pause/pause_tables.hpp"
#include "qz-game/src/menus/pause/port/port_options.hpp"
#include "qz-game/src/menus/quick_select_tables.hpp"

namespace {

using namespace qz;

// Reads past the end give 0, so a short input still fills the tables below, with zeros.
struct MenuFuzzBytes {
    std::span<const uint8_t> data;
    size_t at = 0;
    uint8_t u8() { return at < data.size() ? data[at++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }
};

// The sections start near these addresses. Two of them may overlap: one from 0x1C20F0 with 0x1FFF
// bytes ends at 0x1C40EF, past the base 0x1C4000.
constexpr uint32_t kMenuFuzzBases[] = {0x15F000, 0x17E000, 0x187000, 0x1B2000, 0x1B5000, 0x1C2000, 0x1C4000};

formats::OverlayImage menu_fuzz_overlay(MenuFuzzBytes& in) {
    formats::OverlayImage image;
    for (uint32_t base : kMenuFuzzBases) {
        // At most 0x1FFF bytes. A size of 0 leaves an empty section in the overlay.
        const size_t size = in.u16() % 0x2000;
        formats::OverlaySection s;
        // The mask keeps the start on a multiple of 16, at most 0xF0 past the base.
        s.address = base + (in.u8() & 0xF0);
        s.word = in.u8() % 9 == 8 ? 8 : 1;
        for (size_t k = 0; k < size; ++k) s.data.push_back(in.u8());
        image.overlay.sections.push_back(std::move(s));
    }
    formats::OverlaySection any;
    // Any 32-bit address may come up, so the section's end can run past 0xFFFFFFFF.
    any.address = in.u32();
    for (size_t k = 0, n = in.u8(); k < n; ++k) any.data.push_back(in.u8());
    image.overlay.sections.push_back(std::move(any));
    for (size_t k = 0, n = in.u8() % 8; k < n; ++k) {
        // Up to seven moves. A repeated source address keeps its last target.
        const uint32_t from = in.u32(), to = in.u32();
        image.address_map[from] = to;
    }
    return image;
}

game::WidgetEntry menu_fuzz_widget(MenuFuzzBytes& in, const game::MenuAddressTable& a) {
    game::WidgetEntry w;
    w.kind = in.u8() % 13;
    for (auto& word : w.payload)
        if (in.u8() % 4 == 0) word = in.u32();
    for (size_t k = 0, n = in.u8() % 6; k < n; ++k) {
        const uint8_t pick = in.u8();
        // An even pick links to one of the menu addresses, which may be the widget's own, so links
        // can form loops. An odd pick links to any address at all.
        const uint32_t target = pick % 2 == 0 ? a.addresses[pick % a.addresses.size()] : in.u32();
        w.table.push_back({target, static_cast<int16_t>(in.u16()), static_cast<int16_t>(in.u8() % 4), 0, 0});
    }
    // Half of the widgets get a list of 0 to 7 text ids, so a list that is present but empty comes
    // up too.
    if (in.u8() % 2 == 0) w.text_ids = std::vector<uint32_t>(in.u8() % 8, 7);
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MenuFuzzBytes in{std::span(data, size)};
    const formats::OverlayImage image = menu_fuzz_overlay(in);
    const game::PausePageData page_data = game::pause_page_data_new(image);
    const game::MenuAddressTable addresses = game::menu_address_table_new(image);
    formats::BootTables boot;
    // The near case reaches up to 0xFFFF past 0x1B5000, further than the section there, so it
    // lands both inside and outside the data.
    boot.item_definition_address = in.u8() % 2 == 0 ? 0x1B5000 + in.u16() : in.u32();
    for (auto& r : boot.item_records)
        for (auto& b : r.bytes) b = in.u8();
    (void)game::quick_select_tables_new(image, boot);
    (void)game::item_definitions_from_overlay(image, boot);

    // The menu is filled by hand, so its pages and widgets can take shapes that no graph walk has
    // checked.
    game::PauseMenu menu;
    menu.addresses = addresses;
    menu.page_data = page_data;
    for (size_t n = 0; n < addresses.addresses.size(); ++n) {
        // Bit 0 puts a widget at the address and bit 1 a page, so an address may hold both, one or
        // neither.
        const uint8_t what = in.u8();
        if ((what & 1) != 0) menu.widget_map[addresses.addresses[n]] = menu_fuzz_widget(in, addresses);
        if ((what & 2) != 0) {
            game::PageEntry p;
            // About a third of the slots name a menu address, which may hold a widget, a page or
            // nothing. The rest hold any word.
            for (auto& slot : p.slots) slot = in.u8() % 3 == 0 ? addresses.addresses[in.u8() % 39] : in.u32();
            menu.page_map[addresses.addresses[n]] = p;
        }
    }
    for (auto& links : menu.saves_page.tables)
        for (size_t k = 0, n = in.u8() % 4; k < n; ++k)
            links.push_back({addresses.addresses[in.u8() % 39], static_cast<int16_t>(in.u8() % 2 == 0 ? 20258 : 1),
                             static_cast<int16_t>(in.u8() % 4), 0, 0});
    const bool installed = game::install_port_options_page(menu, image);
    if (installed) {
        // Copies from after the first install, which the second one must leave equal.
        const auto widgets = menu.widget_map;
        const auto pages = menu.page_map;
        // The order matters: the second install runs first, and the maps are compared after it.
        if (!game::install_port_options_page(menu, image) || menu.widget_map != widgets || menu.page_map != pages)
            std::abort();
        for (uint32_t o = 0; o < game::kPortOptionCount; ++o) {
            // Masks and choices come straight from the input, with no limit to what an option
            // offers.
            game::port_option_set_mask(menu, o, static_cast<int32_t>(in.u32()));
            game::port_option_choice_set(menu, o, in.u8());
        }
    }
    return 0;
}
