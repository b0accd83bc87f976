/*
 * Copies the pause menu's model requests into the GadgetsPreview block, with one function each for
 * the item, the hero and the girl. Each first marks its part absent and fills it only when the
 * menu asks for it. An absent part keeps old values in its other fields, so a reader must check
 * the kind or tag first.
 */
#include "qz-engine/src/menu_models/gadgets_preview.hpp"

#include <bit>

#include "core/src/checked.hpp"

namespace qz::engine::menu_models {

void gadgets_preview_item_from_menu(GadgetsPreview& out, const game::PauseMenu* menu) {
    out.item_kind = kPreviewAbsent;
    if (!menu) return;
    // When both previews are wanted, this one wins and the model preview is ignored.
    if (const game::ItemPreviewRequest& r = menu->item_preview; r.wanted) {
        out.item_rect = r.rect;
        out.item_anim_a = r.item;
        out.item_class = r.model_class;
        out.item_pos = {r.x, r.y};
        // The words hold raw float bits, so they are reinterpreted, not converted: 0x3f800000
        // becomes 1.0.
        out.item_depth = std::bit_cast<float>(r.words[0]);
        out.item_angles = {std::bit_cast<float>(r.words[1]), std::bit_cast<float>(r.words[2]), r.angle};
        out.item_anim_b = r.sequence;
        out.item_kind = r.flag;
    } else if (const game::ModelPreviewRequest& m = menu->model_preview; m.wanted) {
        out.item_rect = m.rect;
        out.item_anim_a = m.item;
        out.item_class = m.model_class;
        out.item_pos = {m.distance, std::bit_cast<float>(m.kept)};
        out.item_depth = m.height;
        out.item_angles = {std::bit_cast<float>(m.zeros[0]), std::bit_cast<float>(m.zeros[1]), m.angle};
        // One value carries both bytes, the sequence low and the kind above it: 0x0102 gives
        // sequence 2 and kind 1.
        out.item_anim_b = static_cast<uint8_t>(m.zero & 0xff);
        out.item_kind = static_cast<uint8_t>(m.zero >> 8);
    }
}

void gadgets_preview_hero_from_menu(GadgetsPreview& out, const game::PauseMenu* menu) {
    out.hero_kind = kPreviewAbsent;
    if (!menu) return;
    const game::ModelRequest& r = menu->model_requests[0];
    if (r.state == kPreviewAbsent) return;
    out.hero_rect = r.rect;
    for (size_t k = 0; k < r.equipment.size(); ++k)
        at(out.hero_items, k) = static_cast<int32_t>(at(r.equipment, k));
    out.hero_kind = r.bytes[0];
    out.hero_flags = {r.bytes[1], r.bytes[2]};
}

void gadgets_preview_girl_from_menu(GadgetsPreview& out, const game::PauseMenu* menu) {
    out.girl_tag = kGirlPoseAbsent;
    out.girl_snapshot.reset();
    if (!menu || !menu->helpdesk_pose) return;
    const game::HelpdeskPose& p = *menu->helpdesk_pose;
    out.girl_tag = p.snapshot ? 0 : kGirlPoseNoBlend;
    out.girl_snapshot = p.snapshot;
    out.girl_rect = p.rect;
    out.girl_anim = p.anim;
}

}  // namespace qz::engine::menu_models
