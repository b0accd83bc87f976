#include "qz-engine/src/gameplay/pad_input.hpp"

namespace qz::engine::gameplay {

using namespace qz::platform;

game::PadFrame pad_frame_from_input(const Keyboard*, const Mouse*, const Gamepads*) { return game::PadFrame{}; }

void pad_input_system(World& w) {
    w.insert_resource(pad_frame_from_input(w.resource<Keyboard>(), w.resource<Mouse>(), w.resource<Gamepads>()));
}

}  // namespace qz::engine::gameplay
