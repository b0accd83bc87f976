/*
 * Checks pad_history_pair_within on one hand-built press history, so each case varies only the two
 * button masks, the window, the distance and the number of ticks seen.
 */
#include "qz-game2/src/hero/pad_history.hpp"

#include <gtest/gtest.h>

namespace qz::game2 {
namespace {

// Cross (0x40) 0 ticks ago, Up (0x1000) 3 ago, the stick flick (0x10000)
// 13 ago, across the ring's start; the next entry is written at slot 5.
game::PadState kep2_history_pad(uint32_t seen) {
    game::PadState pad;
    pad.ring_pos = 5;
    // Limits how far back entries count: with 2 seen, Up at 3 ticks ago is ignored even in a
    // window of 30.
    pad.frames_seen = seen;
    pad.pressed_history[4] = 0x40;
    pad.pressed_history[1] = 0x1000;
    // Counting back 13 from slot 4 wraps in a ring of 30: 4 - 13 + 30 = 21.
    pad.pressed_history[21] = 0x10000;
    return pad;
}

TEST(Kep2PadHistory, PairWithin) {
    struct Case {
        const char* what;
        uint32_t seen, a, b;
        int32_t window, distance;
        bool want;
    };
    // Both limits are strict: Up at 3 ago needs a window of 4, and a gap of 3 needs a distance of
    // 4.
    const Case cases[] = {
        {"cross then a direction", 30, 0x40, 0x1f000, 12, 12, true},
        {"three apart is not below three", 30, 0x40, 0x1000, 12, 3, false},
        {"three apart is below four", 30, 0x40, 0x1000, 12, 4, true},
        {"the order does not matter", 30, 0x1000, 0x40, 12, 4, true},
        {"a window of three misses Up", 30, 0x40, 0x1000, 3, 12, false},
        {"a window of four sees it", 30, 0x40, 0x1000, 4, 12, true},
        {"the flick across the ring start", 30, 0x40, 0x10000, 30, 14, true},
        {"thirteen apart is not below twelve", 30, 0x40, 0x10000, 30, 12, false},
        {"only two ticks seen", 2, 0x40, 0x1000, 30, 12, false},
        {"both in one entry", 30, 0x40, 0x40, 30, 1, true},
        {"no distance at all", 30, 0x40, 0x40, 30, 0, false},
        {"never pressed", 30, 0x80, 0x1000, 30, 30, false},
        {"no window", 30, 0x40, 0x40, 0, 30, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pad_history_pair_within(kep2_history_pad(c.seen), c.a, c.b, c.window, c.distance), c.want)
            << c.what;
}

}  // namespace
}  // namespace qz::game2
