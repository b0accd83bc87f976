/*
 * Checks which sound trigger, if any, fires when an animation moves from one position to the next.
 * Two small helpers build the positions and the packed triggers, and a single table of cases runs
 * them against a class with a normal, an empty, a silent and a listless sequence. Positions count
 * in sixteenths of a frame, so frame 2 is 32, and a trigger fires when it lies after the previous
 * position and not after the current one.
 */
#include "qz-game/src/moby_runtime/anim_sound_trigger.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace qz::game {
namespace {

HeroAnimQuery anim_at(uint8_t sequence, uint8_t frame, float phase, uint8_t second = 255) {
    HeroAnimQuery q;
    q.active_seq = sequence;
    // Equal active and target sequences mean that no blend is running; 255 asks for that.
    q.target_seq = second == 255 ? sequence : second;
    q.from_frame = frame;
    q.phase = Ps2Float::from_host(phase);
    return q;
}

// The time goes in the upper half and the sound in the lower. Going through uint16_t keeps the
// bits of a negative time, so -4 is stored as 0xFFFC.
uint32_t trigger(int16_t time, uint16_t sound) { return uint32_t(uint16_t(time)) << 16 | sound; }

TEST(AnimSoundTrigger, FiresTheFirstTriggerCrossed) {
    formats::MobyBindPose cls;
    formats::MobySequence s;
    s.triggers = {trigger(32, 7), trigger(40, 8), trigger(40, 9), trigger(-4, 10), trigger(100, 11)};
    s.header[18] = 4;  // the fifth trigger is not counted
    // The slots are: 0 empty, 1 the normal sequence, 2 the same triggers with a count of 0, 3 a
    // count of 3 without triggers.
    cls.sequences.push_back(std::nullopt);
    cls.sequences.push_back(s);
    formats::MobySequence silent = s;
    silent.header[18] = 0;
    cls.sequences.push_back(silent);
    formats::MobySequence no_list;
    no_list.header[18] = 3;
    cls.sequences.push_back(no_list);

    struct Case {
        const char* name;
        HeroAnimQuery previous, current;
        std::optional<uint32_t> want;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"frame 1 phase 0.9 to frame 2", anim_at(1, 1, 0.9f), anim_at(1, 2, 0.0f), trigger(32, 7)},
        {"32 to 34 does not fire again", anim_at(1, 2, 0.0f), anim_at(1, 2, 0.125f), std::nullopt},
        {"two on one time: the first", anim_at(1, 2, 0.0f), anim_at(1, 2, 0.5f), trigger(40, 8)},
        {"a whole loop at once", anim_at(1, 0, 0.0f), anim_at(1, 6, 0.0f), trigger(32, 7)},
        {"only after the previous position", anim_at(1, 2, 0.5f), anim_at(1, 6, 0.0f), std::nullopt},
        {"a negative time from before the start", anim_at(1, 0, 0.0f, 1), anim_at(1, 0, 0.0f), std::nullopt},
        {"uncounted trigger", anim_at(1, 6, 0.0f), anim_at(1, 7, 0.0f), std::nullopt},
        {"blending before", anim_at(1, 1, 0.9f, 2), anim_at(1, 2, 0.0f), std::nullopt},
        {"empty slot", anim_at(0, 1, 0.9f), anim_at(0, 2, 0.0f), std::nullopt},
        {"past the list", anim_at(9, 1, 0.9f), anim_at(9, 2, 0.0f), std::nullopt},
        {"trigger count 0", anim_at(2, 1, 0.9f), anim_at(2, 2, 0.0f), std::nullopt},
        {"no trigger list", anim_at(3, 1, 0.9f), anim_at(3, 2, 0.0f), std::nullopt},
        {"NaN phase reads as 0", anim_at(1, 1, nan), anim_at(1, 2, 0.0f), trigger(32, 7)},
        {"huge phase saturates", anim_at(1, 0, 0.0f), anim_at(1, 0, 3e38f), trigger(32, 7)},
    };
    // In the first case the position goes from 16 + 14.4 = 30.4 to 32, so the trigger at 32 fires;
    // starting from 32 it no longer does.
    for (const Case& c : cases) EXPECT_EQ(anim_sound_trigger(cls, c.previous, c.current), c.want) << c.name;
}

}  // namespace
}  // namespace qz::game
