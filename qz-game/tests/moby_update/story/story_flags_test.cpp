/*
 * Checks how story flags are set and raised on a synthetic level. Setting writes the flag and logs
 * it on every call; raising looks at the flag first and acts only on a new one, posting a message,
 * playing a sound if there is a provider and logging the change. The tests share one rig type and
 * read the results from the level's game state, which the context works on directly.
 */
#include "qz-game/src/moby_update/story/story_flags.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

struct StoryRig {
    SyntheticLevel level = SyntheticLevelBuilder().build();
    RecordingSound sounds;  // a sound without a source plays on voice 0
    // Declared after level, since members are set up in declaration order and the context is made
    // from parts of it. It starts without a sound provider; a test that wants one assigns
    // ctx.sound.
    ServicesContext ctx = services_context_new(level.play->tick.mobys, level.play->tick.hero, level.play->tick.seed,
                                               *level.classes, level.play->game, 0);
    GameState& game() { return level.play->game; }
    StoryRig() { sounds.sound_answer = 0; }
};

TEST(StoryFlags, SetGrowsTheListAndLogs) {
    StoryRig r;
    r.game().story_flags.assign(10, 0);
    story_flag_set(r.ctx, 20);
    ASSERT_EQ(r.game().story_flags.size(), 32u);
    EXPECT_EQ(r.game().story_flags[20], 1);
    story_flag_set(r.ctx, 20);  // set again: logged again
    ASSERT_EQ(r.game().change_log.size(), 2u);
    EXPECT_EQ(r.game().change_log[0], (ProgressChange{ProgressKind::SkillPoint, 0, 0, 20, 0}));
    // Setting grows the list to 32 and no further, so flag 32 stops the program, whereas raising
    // the same flag is quietly ignored.
    EXPECT_DEATH(story_flag_set(r.ctx, 32), "index out of bounds: the len is 32 but the index is 32");
}

TEST(StoryFlags, RaiseActsOnce) {
    StoryRig r;
    r.ctx.sound = &r.sounds;
    r.game().message_seq = 4;
    EXPECT_EQ(story_flag_raise(r.ctx, 3), (std::pair<uint64_t, bool>{180, true}));
    EXPECT_EQ(r.game().story_flags.size(), 32u);
    EXPECT_EQ(r.game().message_seq, 5);
    EXPECT_EQ(r.game().message_id, 21462);
    EXPECT_EQ(r.game().message_frames, 180u);
    EXPECT_EQ(r.sounds.sounds_played, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}}));
    EXPECT_EQ(r.game().change_log.size(), 1u);
    // The second raise changes nothing.
    EXPECT_EQ(story_flag_raise(r.ctx, 3), (std::pair<uint64_t, bool>{0, false}));
    EXPECT_EQ(r.game().message_seq, 5);
    EXPECT_EQ(r.sounds.sounds_played.size(), 1u);
    EXPECT_EQ(r.game().change_log.size(), 1u);
    // Flags past 31 are ignored.
    EXPECT_EQ(story_flag_raise(r.ctx, 32), (std::pair<uint64_t, bool>{0, false}));
    EXPECT_EQ(r.game().change_log.size(), 1u);
}

TEST(StoryFlags, RaiseWithoutSoundAndWithATimeScale) {
    StoryRig r;
    r.game().frame_time_factor = f(0.5f);
    // The 180 frames scale with the time factor: 180 * 0.5 = 90. Flag 31 is the last one that
    // raising accepts.
    EXPECT_EQ(story_flag_raise(r.ctx, 31), (std::pair<uint64_t, bool>{90, true}));
    EXPECT_EQ(r.game().message_frames, 90u);  // the message is posted without a provider
    EXPECT_EQ(r.game().message_id, 21462);
}

// On a list of ten flags, flag 9 is read and flag 10 (the list's length) is
// a new flag: raised, the list grown to 32 with zero bytes.
TEST(StoryFlags, RaiseOnAShortListReadsOnlyItsEntries) {
    StoryRig r;
    r.game().story_flags.assign(10, 0);
    r.game().story_flags[9] = 1;
    EXPECT_EQ(story_flag_raise(r.ctx, 9), (std::pair<uint64_t, bool>{0, false}));
    // A refused raise leaves the list at its ten entries; it takes a new flag to make it grow.
    EXPECT_EQ(r.game().story_flags.size(), 10u);
    EXPECT_EQ(story_flag_raise(r.ctx, 10), (std::pair<uint64_t, bool>{180, true}));
    ASSERT_EQ(r.game().story_flags.size(), 32u);
    for (size_t k = 0; k < 32; ++k)
        EXPECT_EQ(r.game().story_flags[k], k == 9 || k == 10 ? 1 : 0) << "grown with zero bytes: " << k;
    EXPECT_EQ(r.game().change_log, (std::vector<ProgressChange>{{ProgressKind::SkillPoint, 0, 0, 10, 0}}));
}

}  // namespace
}  // namespace qz::game::test
