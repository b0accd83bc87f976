// The recording fake of the menu's map view: it counts the preparations
// and leaves the menu as it is.
#pragma once

#include "qz-game/src/menus/pause/frame/menu_frame.hpp"

namespace qz::game::test {

struct RecordingMapView final : MenuMapView {
    int prepared = 0;
    void prepare(PauseMenu&, MenuGameView&) override { ++prepared; }
};

}  // namespace qz::game::test
