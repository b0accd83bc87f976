/*
 * Converts the busy screen's spinner for one frame into the HUD's own record, taking the card item
 * over whole and the turning square field by field.
 */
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
    // Corner and texture point share the index k, so the picture stays fixed to the square as it
    // turns.
    for (size_t k = 0; k < q.corners.size(); ++k) {
        const menus::MenuPoint corner = at(spinner.square.corners, k), uv = at(spinner.square.uv, k);
        at(q.corners, k) = {corner.x, corner.y};
        at(q.uvs, k) = {uv.x, uv.y};
    }
    q.colour = spinner.square.colour;
    q.flag_a = spinner.square.flag_a;
    q.flag_b = spinner.square.flag_b;
    return out;
}

}  // namespace qz::game
