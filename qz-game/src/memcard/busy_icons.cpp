#include "qz-game/src/memcard/busy_icons.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/freeze/freeze_draw.hpp"

namespace qz::game {

MemcardBusyIcons memcard_busy_icons(uint64_t first_image, uint64_t second_image, uint64_t frame) {
    const BusySpinner spinner =
        busy_spinner_items(wrapping_cast<int64_t>(first_image), wrapping_cast<int64_t>(second_image), frame);
    MemcardBusyIcons out;
    out.card = spinner.icon;
    BusyIconQuad& q = out.arrows;
    q.image = spinner.square.image;
    for (size_t k = 0; k < 4; ++k) {
        q.corners[k] = {spinner.square.corners[k].x, spinner.square.corners[k].y};
        q.uvs[k] = {spinner.square.uv[k].x, spinner.square.uv[k].y};
    }
    q.colour = spinner.square.colour;
    q.flag_a = spinner.square.flag_a;
    q.flag_b = spinner.square.flag_b;
    return out;
}

}  // namespace qz::game
