// The recording fake of the saves page's routines: each drawing is kept
// (its widget, the item pairs it was lent and the menu's own pair field
// during the call) and draws one rectangle coloured by its widget; the steps
// and drawings answer `step_answer` and `draw_answer`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qz-game/src/menus/draw_items.hpp"
#include "qz-game/src/menus/pause/dispatch.hpp"

namespace qz::game::test {

struct RecordingSavesPage final : SavesPageRoutines {
    struct Draw {
        uint32_t widget = 0;
        std::vector<int32_t> pairs;
        size_t menu_pairs_during = 0;
    };
    bool step_answer = false;
    int32_t draw_answer = 2;
    std::vector<Draw> draws;
    std::vector<uint32_t> order() const {
        std::vector<uint32_t> out;
        for (const Draw& d : draws) out.push_back(d.widget);
        return out;
    }
    void widget_enter(PauseMenu&, uint32_t) override {}
    void widget_leave(PauseMenu&, uint32_t) override {}
    bool step(uint32_t, PauseMenu&, uint32_t, const MenuPadInput&, MenuGameView&, PauseMenuOutput&) override {
        return step_answer;
    }
    int32_t draw(uint32_t, PauseMenu& menu, uint32_t widget, std::vector<int32_t>& pairs, MenuDrawList& list) override {
        draws.push_back({widget, pairs, menu.item_pairs.size()});
        list.emplace_back(menus::menu_draw::FilledRect{1, 2, 3, 4, widget});
        return draw_answer;
    }
};

}  // namespace qz::game::test
