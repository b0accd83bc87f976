// A small pause menu graph written into overlay sections, at the reference
// addresses or moved: the main page (a list of entry kinds 3, 4, 9 and 6, a
// text panel, a grid, a back-and-close widget), the page it links to and
// back (a link cycle) sharing the back-and-close widget, the page of the
// list's kind-4 entry, and the menu style and check word that a pause menu
// needs. A moved graph lies `shift` bytes further on, with every stored
// address moved too, and its routine words `routine_shift` further on.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "qz-formats/tests/support/program_writers.hpp"

namespace qz::formats::testing {

struct MenuGraphFixture {
    static constexpr uint32_t kMainPage = 0x1B2A08;
    static constexpr uint32_t kLinkedPage = 0x1B3800;  // main.link; its link is the main page
    static constexpr uint32_t kEntryPage = 0x1B4000;   // the list's kind-4 entry
    static constexpr uint32_t kList = 0x1B2B38;
    static constexpr uint32_t kListTable = 0x1B2E00;
    static constexpr uint32_t kTextPanel = 0x1B2CC8;
    static constexpr uint32_t kGrid = 0x1B2D18;
    static constexpr uint32_t kBackClose = 0x1B2F80;
    static constexpr uint32_t kEntryWidget = 0x1B3040;  // the only widget of the entry page
    static constexpr uint32_t kGridColumns = 3, kGridRows = 2;
    static constexpr uint32_t kGridRowsAt = 0x1B3100;
    static constexpr uint32_t kMenuColour = 0x80402010;
    static constexpr uint32_t kPageShape = 2;
    static constexpr uint32_t kMapWidget = 0x1B3200;  // the main page's fifth slot, when written
    static constexpr uint32_t kMapPage = 0x1B3998;    // the state-10 page: the map widget alone, when written
    // A picture viewer on the main page, when written: it shows picture
    // `selection` of the section at kViewerSection, 512 x 256.
    static constexpr uint32_t kPictureViewer = 0x1B3300;
    static constexpr uint32_t kViewerSection = 2616;
};

struct MenuGraphOptions {
    uint32_t shift = 0;          // data addresses
    uint32_t routine_shift = 0;  // routine words stored in widgets
    bool with_main_page = true;
    int32_t grid_rows = MenuGraphFixture::kGridRows;
    bool with_map_widget = false;  // a level map widget (update 0x28F868) on the main page and the map page
    bool with_picture_viewer = false;  // a picture viewer (update 0x2937D0) on the main page, after the others
    // A toggle list (the cheat list: update 0x294830, entered by 0x28DBE8)
    // and an option list (update 0x294CC0) on the main page, after the others.
    bool with_option_lists = false;
    // The hero page's model widget (draw 0x291800, no update) on the main
    // page, after the others.
    bool with_hero_page = false;
    // The item every grid cell names (its fourth field); 3 unless given.
    uint16_t grid_item = 3;
};

// The widget of `with_hero_page`, past the option lists' words.
struct MenuHeroPageFixture {
    static constexpr uint32_t kHeroPageWidget = 0x1B3600;
    static constexpr uint32_t kHeroPageDraw = 0x291800;
};

// The option lists of `with_option_lists`: the toggle list, and the option
// list whose one entry (label 21010, values 21013 and 21014) names the
// option byte 0x15EDDC.
struct MenuOptionListsFixture {
    static constexpr uint32_t kToggleList = 0x1B3400;
    static constexpr uint32_t kOptionList = 0x1B3480;
    static constexpr uint32_t kOptionTable = 0x1B3500;
};

// Words by console address.
std::map<uint32_t, uint32_t> menu_graph_words(const MenuGraphOptions& options);
// The words as sections: each run of words at most 0x100 bytes apart is one section.
std::vector<OverlaySectionSpec> menu_graph_sections(const MenuGraphOptions& options);

}  // namespace qz::formats::testing
