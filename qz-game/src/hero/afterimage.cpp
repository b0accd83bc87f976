/*
 * Stores the hero's pose in a ring once per step and lets each after-image record read it back
 * some slots late. Starting only fills the record list; the step then stores the pose, hands poses
 * to the records old enough, and fades last. The active flag gates the step, which clears it once
 * no alpha is left.
 */
#include "qz-game/src/hero/afterimage.hpp"

#include <algorithm>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

void afterimage_start(HeroRecord& hero) {
    if (hero.afterimages_active == 0) {
        hero.afterimages.clear();
        hero.afterimages_active = 1;
    }
    struct Seed {
        uint32_t delay;
        uint8_t alpha;
    };
    for (const Seed s : {Seed{2, 48}, Seed{4, 23}, Seed{6, 12}}) {
        // A restart while three records remain adds just one more, delay 2 and alpha 48, before
        // the limit of four ends the loop.
        if (hero.afterimages.size() >= 4) break;
        AfterImageRecord r;
        r.delay = s.delay;
        r.alpha = s.alpha;
        hero.afterimages.push_back(r);
    }
}

void afterimage_step(HeroRecord& hero, const Ps2Mat4& moby_pose, const HeroAnimQuery& query, uint8_t fade) {
    if (hero.afterimages_active == 0) return;
    const uint64_t ring = hero.afterimage_history.size();
    at(hero.afterimage_history, hero.afterimage_history_pos) = moby_pose;
    const uint64_t written = hero.afterimage_history_pos;
    hero.afterimage_history_pos = (hero.afterimage_history_pos + 1) % ring;
    hero.afterimage_history_count = std::min(strict_add(hero.afterimage_history_count, 1), 8);
    const uint32_t anim_bytes = uint32_t{query.active_seq} | uint32_t{query.target_seq} << 8 |
                                uint32_t{query.from_frame} << 16 | uint32_t{query.to_frame} << 24;
    for (AfterImageRecord& r : hero.afterimages) {
        if (r.delay > static_cast<uint32_t>(hero.afterimage_history_count) || r.delay == 0) continue;
        r.visible = 1;
        // The slot just written counts as delay 1: with a ring of 8, written 1 and delay 4 the
        // index is (1 + 8 - 3) % 8 = 6. Adding the ring size first keeps the unsigned subtraction
        // from wrapping.
        r.pose = at(hero.afterimage_history, (written + ring - (r.delay - 1) % ring) % ring);
        r.anim_a = query.phase.bits;
        r.anim_b = anim_bytes;
    }
    if (fade == 0) return;
    bool spent = true;
    for (AfterImageRecord& r : hero.afterimages) {
        // The trail ends on the step that brings the last alpha to 0: at a fade of 12, alpha 48 is
        // spent on the fourth step.
        if (r.alpha > fade) spent = false;
        r.alpha = r.alpha > fade ? static_cast<uint8_t>(r.alpha - fade) : uint8_t{0};
    }
    if (spent) {
        hero.afterimages.clear();
        hero.afterimages_active = 0;
    }
}

Ps2Mat4 afterimage_pose_of(const MobyRecord& moby) {
    Ps2Mat4 m{};
    for (size_t row = 0; row < 3; ++row)
        m[row] = {moby.matrix[4 * row], moby.matrix[4 * row + 1], moby.matrix[4 * row + 2], moby.matrix[4 * row + 3]};
    m[3] = moby.position;
    return m;
}

}  // namespace qz::game
