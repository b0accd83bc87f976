// Random picture viewers (section, source flags, words and buffers) over a
// random focus (the viewer itself, a grid, an icon column or a list), game
// and card state, stepped frame after frame: nothing may crash, hang or trip
// a sanitizer; the switch stays one of its states; a buffer being loaded
// holds a picture of the section; the drawing shows a picture only from
// the showing states on, as one section image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <variant>

#include "qz-game/src/menus/pause/pages.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace {

struct PictureFuzzReader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    uint32_t word() {
        uint32_t w = 0;
        for (int k = 0; k < 4; ++k) w = w << 8 | byte();
        return w;
    }
    // Small values most of the time, any word now and then.
    uint32_t value() {
        const uint8_t b = byte();
        return (b & 0x80) != 0 ? word() : b & 0x3F;
    }
};

constexpr uint32_t kPictureFuzzPage = 0x1C3000, kPictureFuzzViewer = 0x1C3100, kPictureFuzzFocus = 0x1C3200;
// skill_images, goodies_images, the debug font, a key of no section.
constexpr uint32_t kPictureFuzzSections[] = {2616, 2080, 0x1AB8, 12345};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qz::game;
    namespace formats = qz::formats;
    PictureFuzzReader in{data, size};
    PauseMenu menu;
    menu.current_page = kPictureFuzzPage;
    WidgetEntry viewer;
    viewer.kind = (in.byte() & 7) == 0 ? 17 : 16;
    viewer.payload[kPicSection] = kPictureFuzzSections[in.byte() % 4];
    viewer.payload[kPicSource] = in.word() & 0x7FFF;
    viewer.payload[kPicSize] = in.value();
    viewer.payload[kPicSize + 1] = in.value();
    viewer.payload[kPicBaseKey] = in.value();
    viewer.payload[kPicFixed] = in.value() - 1;
    viewer.payload[kPicSlotWord] = in.value();
    viewer.payload[kPayloadRect + 2] = in.value();
    viewer.payload[kPayloadRect + 3] = in.value();
    menu.widget_map[kPictureFuzzViewer] = viewer;

    // The page's focus: the viewer, a grid, an icon column, a list or nothing.
    const uint8_t focus = in.byte() % 5;
    menu.page_map[kPictureFuzzPage].focus = focus == 0 ? kPictureFuzzViewer : focus == 4 ? 0 : kPictureFuzzFocus;
    if (focus >= 1 && focus <= 3) {
        WidgetEntry f;
        f.kind = focus == 1 ? 13 : focus == 2 ? 14 : 0;
        f.payload[0] = in.value();
        f.payload[1] = in.value();
        f.payload[2] = in.value();
        const size_t n = in.byte() % 8;
        for (size_t i = 0; i < n; ++i) {
            formats::OverlayRow10 cell{};
            for (auto& v : cell) v = static_cast<int16_t>(in.value());
            f.cells.push_back(cell);
            formats::MenuTableEntry e;
            e.target = in.value();
            e.id = static_cast<int16_t>(in.value());
            e.kind = static_cast<int16_t>(in.byte() % 4);
            f.table.push_back(e);
        }
        menu.widget_map[kPictureFuzzFocus] = f;
    }
    menu.selection = in.value();
    menu.entry_value = in.value();
    if ((in.byte() & 1) != 0) {
        PictureBase base;
        base.first = static_cast<int32_t>(in.value());
        base.offsets = {static_cast<int32_t>(in.value()), static_cast<int32_t>(in.value())};
        menu.picture_bases[in.value()] = base;
    }

    MenuGameView game;
    const uint32_t skills = in.word();
    for (size_t k = 0; k < 32; ++k) game.skill_points[k] = (skills >> k) & 1;
    for (auto& o : game.owned) o = in.byte() & 1;

    picture_enter(menu, kPictureFuzzViewer);
    const size_t frames = 1 + in.byte() % 64;
    for (size_t f = 0; f < frames; ++f) {
        // Now and then the focus, the selection or the card's slot list changes.
        if ((in.byte() & 3) == 0) menu.selection = in.value();
        if ((in.byte() & 7) == 0) {
            menu.saves_page.card.status_code = in.byte() % 4;
            menu.saves_page.card.task_request = (in.byte() & 1) != 0 ? -1 : 0;
        }
        picture_update(menu, kPictureFuzzViewer, game);
        const WidgetEntry& w = menu.widget_map.at(kPictureFuzzViewer);
        const int32_t state = static_cast<int32_t>(w.payload[kPicSwitch]);
        if (w.kind == 16 && (state < -1 || state > 6)) std::abort();
        // A buffer being loaded holds a picture of the section.
        const int64_t n = section_image_count(w.payload[kPicSection]);
        const auto of_section = [n](uint32_t p) {
            const int32_t v = static_cast<int32_t>(p);
            return v >= 0 && v < n;
        };
        if (w.kind == 16 && (state == 1 || state == 5) && !of_section(w.payload[kPicA])) std::abort();
        if (w.kind == 16 && state == 3 && !of_section(w.payload[kPicB])) std::abort();
        MenuDrawList list;
        const int32_t drawn = picture_draw(menu, kPictureFuzzViewer, game, list);
        if (drawn == 16) {
            // A negative picture draws nothing.
            const int32_t picture = state >= 4 && state <= 6 ? widget_word(w, kPicB) : widget_word(w, kPicA);
            if (w.kind != 16 || state < 2 || list.size() != (picture >= 0 ? 1u : 0u)) std::abort();
            if (!list.empty() && !std::holds_alternative<menu_draw::HudImageRect>(list.front())) std::abort();
        } else if (drawn != 1 || !list.empty()) {
            std::abort();
        }
        MenuDrawList halves;
        moves_picture_draw(menu, kPictureFuzzViewer, halves);
    }
    return 0;
}
