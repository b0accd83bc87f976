// The pause menu built from random overlays: the small menu graph of the
// test writer, moved by the input and with words of it replaced (routine
// words, page words, table entries, grid sizes), translated against the
// unchanged graph, or the input itself as an overlay file; then 40 frames of
// random pads, page requests and closes. Nothing may crash, hang or trip a
// sanitizer; the frame counter counts the frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "qz-formats/src/containers/overlay_menu.hpp"
#include "qz-formats/tests/support/menu_graph_writer.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-game/src/menus/pause/frame/menu_frame.hpp"
#include "qz-game/src/menus/pause/menu.hpp"

namespace {

using namespace qz;

// Once the input runs out u8 gives 0, so an input of any length, even an empty one, still drives a
// whole run.
struct PauseFuzzBytes {
    std::span<const uint8_t> data;
    size_t at = 0;
    uint8_t u8() { return at < data.size() ? data[at++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }
};

// Words a mutation may write: the routines the menu knows and small values.
constexpr uint32_t kPauseFuzzWords[] = {0,        1,        2,        3,        4,        5,        0xFFFFFFFF,
                                        0x28E600, 0x28EBD0, 0x28DD30, 0x28F260, 0x2921D0, 0x295770, 0x295858,
                                        0x295C98, 0x2954C0, 0x290D40, 0x2903D0, 0x290468, 0x291800, 0x2936E8,
                                        0x293780, 0x293398, 0x294830, 0x294CC0, 0x2937D0, 0x291C38, 0x7FFFFFFF};

std::vector<uint8_t> pause_fuzz_overlay(PauseFuzzBytes& in, uint32_t shift) {
    auto words = formats::testing::menu_graph_words({shift, in.u8() % 2 == 0 ? 0u : 0x1000u});
    // The addresses are listed before the edits, which then overwrite words at these addresses and
    // add none.
    std::vector<uint32_t> keys;
    for (const auto& [k, v] : words) keys.push_back(k);
    // Up to 23 edits. An address may be picked twice, and the later word then wins.
    for (size_t n = 0, edits = in.u8() % 24; n < edits; ++n) {
        const uint32_t key = keys[in.u8() % keys.size()];
        const uint8_t how = in.u8();
        if (how % 3 == 0) words[key] = kPauseFuzzWords[in.u8() % std::size(kPauseFuzzWords)];
        else if (how % 3 == 1) words[key] = keys[in.u8() % keys.size()];  // an address of the graph
        else words[key] = in.u32();
    }
    std::vector<formats::testing::OverlaySectionSpec> sections;
    for (const auto& [at, w] : words) {
        // Addresses must come in ascending order here. A word joins the last section while it
        // starts at most 0x40 bytes past its end: with a section at 0x100 holding 8 bytes, a word
        // at 0x148 still joins and one at 0x14C opens a new section.
        if (sections.empty() || at > sections.back().address + sections.back().data.size() + 0x40)
            sections.push_back({at, {}, in.u8() % 16 == 0 ? formats::kOverlayHiddenSection : 1u});
        auto& s = sections.back();
        // Growing to the end of this word also fills the gap before it with zeros.
        s.data.resize(at - s.address + 4, 0);
        // Words are stored low byte first: 0x28E600 becomes 00 E6 28 00.
        for (uint32_t k = 0; k < 4; ++k) s.data[at - s.address + k] = static_cast<uint8_t>(w >> (8 * k));
    }
    return formats::testing::overlay_file(sections);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PauseFuzzBytes in{std::span(data, size)};
    // Built once per process, since the unchanged graph is the same for each input.
    static const std::vector<uint8_t> reference =
        formats::testing::overlay_file(formats::testing::menu_graph_sections({}));
    const uint8_t mode = in.u8();
    // Bit 1 of the mode moves the graph by a multiple of 0x40, from 0 to 0x1C0. The factor may be
    // 0, which leaves it unmoved.
    const uint32_t shift = (mode & 2) != 0 ? 0x40u * (in.u8() % 8) : 0;
    std::vector<uint8_t> level;
    // Bit 0 takes the rest of the input as the overlay file. The reader does not move past it, so
    // the same bytes also drive the frames below.
    if ((mode & 1) != 0) level.assign(data + std::min(size, in.at), data + size);
    else level = pause_fuzz_overlay(in, shift);
    auto image = formats::load_menu_data(level, reference);
    if (!image.ok()) return 0;
    formats::OverlayImage overlay = std::move(image).value();
    if (shift != 0 && (mode & 1) == 0) {
        // The translation a code match would give.
        auto ref = formats::load_overlay_image(reference);
        const auto graph = formats::match_menu_graph(
            *ref, overlay, {{formats::testing::MenuGraphFixture::kMainPage, formats::testing::MenuGraphFixture::kMainPage + shift}});
        for (uint32_t a : {0x160270u, 0x160274u, 0x160278u, 0x16027Cu, 0x160318u, 0x160328u, 0x15F650u})
            overlay.address_map[a] = a + shift;
        // Written after the fixed addresses, so a matched pair replaces a plain shift of the same
        // address.
        for (const auto& [a, t] : graph.pairs) overlay.address_map[a] = t;
        overlay.handler_map = graph.handlers;
    }
    auto menu = game::pause_menu_new(overlay);
    if (!menu) return 0;

    std::vector<uint32_t> pages;
    for (const auto& [k, p] : menu->page_map) pages.push_back(k);
    game::MenuGameView view;
    view.current_level = in.u8();
    for (auto& e : view.equipment) e = in.u8() % 40;
    game::SavesPageWithoutGame saves;
    game::NoMenuCheatCodes cheats;
    game::MapPageViewPrepare map_view;
    const game::PauseMenuNeighbours neighbours{saves, cheats, map_view};
    // The first seven words give the pages 0 to 5, and 0xFFFFFFFF % 50 gives 45.
    game::pause_menu_open(*menu, kPauseFuzzWords[in.u8() % 7] % 50, view);
    // Counting starts at 1 because the frame counter is compared with f after the update has run.
    for (int f = 1; f <= 40; ++f) {
        game::MenuPadInput pad;
        pad.pressed = in.u16();
        pad.held = pad.pressed;
        // The repeat bits are read on their own, so a button may repeat without being held.
        pad.repeat = in.u16();
        // Remainders 1 to 4 each change one piece of menu state between updates and the others
        // change nothing. Spent input reads 0 and so leaves the menu alone.
        const uint8_t poke = in.u8();
        if (poke % 11 == 1 && !pages.empty()) menu->pending_page = pages[in.u8() % pages.size()];
        if (poke % 11 == 2) menu->close_command = in.u8() % 9;
        if (poke % 11 == 3) menu->saves_page.menu_requests = in.u8() % 2;
        if (poke % 11 == 4) menu->menu_state = in.u8() % 50;
        (void)game::pause_menu_update(*menu, pad, view, in.u8(), neighbours);
        game::MenuDrawList list;
        game::pause_menu_draw(*menu, view, game::MenuEngineFrame{static_cast<uint32_t>(f), {}}, {}, neighbours, list);
        // The draw list needs two entries or more on each frame, also after a close. Aborting
        // makes the fuzzer report a broken rule as a crash.
        if (list.size() < 2 || menu->frame_counter != f) std::abort();
    }
    return 0;
}
