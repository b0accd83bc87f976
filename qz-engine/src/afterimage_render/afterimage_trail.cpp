/*
 * Rewrites the hero's trail images as after-image records on each call, so that the trail passes
 * through the same slot choice and drawing as the hero's own list.
 */
#include "qz-engine/src/afterimage_render/afterimage_trail.hpp"

#include "qz-game/src/core/convert.hpp"

namespace qz::engine {

game::AfterImageRecord afterimage_trail_entry(const game::TrailEntry& e) {
    game::AfterImageRecord r;
    // Only the low byte counts: a draw parameter of 0x100 gives 0 and hides the image.
    const uint8_t shown = game::wrapping_cast<uint8_t>(e.draw_param);
    r.visible = (e.visible & 1u) != 0 && shown != 0 ? 1u : 0u;
    r.pose = e.pose;
    r.anim_a = e.anim_word;
    r.anim_b = uint32_t{e.anim_bytes[0]} | uint32_t{e.anim_bytes[1]} << 8 | uint32_t{e.anim_bytes[2]} << 16 |
               uint32_t{e.anim_bytes[3]} << 24;
    r.delay = game::wrapping_cast<uint32_t>(e.delay);
    r.alpha = shown;
    return r;
}

AfterImageListView AfterImageTrailSource::trail(const game::HeroRecord& hero) {
    entries_.clear();
    for (const game::TrailEntry& e : hero.trail_entries) entries_.push_back(afterimage_trail_entry(e));
    return {entries_, hero.trail_class, hero.trail_active};
}

}  // namespace qz::engine
