/*
 * Walks the pad's ring of pressed masks from the newest entry back and compares the ages at which
 * two button masks were last seen.
 */
#include "qz-game2/src/hero/pad_history.hpp"

#include <optional>

#include "core/src/checked.hpp"

namespace qz::game2 {

bool pad_history_pair_within(const game::PadState& pad, uint32_t a, uint32_t b, int32_t window, int32_t distance) {
    const int64_t count = pad.frames_seen;
    const int64_t m = count < window ? count : window;
    std::optional<int64_t> age_a, age_b;
    for (int64_t k = 0; k < m && !(age_a && age_b); ++k) {
        // The newest entry sits just before the ring position.
        int64_t slot = (int64_t{pad.ring_pos} - 1 - k) % game::pad::kHistory;
        // C++ % keeps the sign, so ring_pos 0 with k 0 gives -1, which must wrap to the last slot.
        if (slot < 0) slot += game::pad::kHistory;
        const uint32_t pressed = qz::at(pad.pressed_history, static_cast<size_t>(slot));
        if (!age_a && (pressed & a) != 0) age_a = k;
        if (!age_b && (pressed & b) != 0) age_b = k;
    }
    if (!age_a || !age_b) return false;
    const int64_t apart = *age_a > *age_b ? *age_a - *age_b : *age_b - *age_a;
    // Strict, so a distance of 1 accepts only presses in the same entry.
    return apart < distance;
}

}  // namespace qz::game2
