/*
 * Produces the menu graph fixture as a loaded overlay image, either in place or shifted with its
 * address and handler maps filled in.
 */
#include "qz-game/tests/support/pause_menu_fixture.hpp"

#include <cstdlib>
#include <cstdio>

#include "qz-formats/src/containers/overlay_menu.hpp"
#include "qz-formats/tests/support/program_writers.hpp"

namespace qz::game::testing {

formats::OverlayImage pause_fixture_image(const formats::testing::MenuGraphOptions& options) {
    auto image = formats::load_overlay_image(formats::testing::overlay_file(formats::testing::menu_graph_sections(options)));
    if (!image.ok()) {
        // A fixture that fails to load ends the test program, so callers get a usable image or
        // none.
        std::fprintf(stderr, "pause fixture: %s\n", image.error().message().c_str());
        std::abort();
    }
    return std::move(image).value();
}

formats::OverlayImage pause_fixture_moved_image(uint32_t shift, uint32_t routine_shift) {
    const formats::OverlayImage reference = pause_fixture_image();
    formats::OverlayImage moved = pause_fixture_image({shift, routine_shift});
    // Matching walks out from the main page, the one pair known beforehand.
    const auto graph = formats::match_menu_graph(reference, moved, {{PauseGraph::kMainPage, PauseGraph::kMainPage + shift}});
    for (uint32_t a : {0x160270u, 0x160274u, 0x160278u, 0x16027Cu, 0x160318u, 0x160328u, 0x15F650u})
        moved.address_map[a] = a + shift;
    // Written after the fixed words, so a matched pair wins where both name an address.
    for (const auto& [a, t] : graph.pairs) moved.address_map[a] = t;
    moved.handler_map = graph.handlers;
    return moved;
}

}  // namespace qz::game::testing
