/*
 * Records story progress in the game state: both ways of setting a flag go through one helper that
 * stores it and logs the change, and raising first filters out repeats, then adds a sound and a
 * timed message.
 */
#include "qz-game/src/moby_update/story/story_flags.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

namespace {

void mark(GameState& game, uint32_t flag) {
    // Grown before the write, so a short array does not stop a valid flag.
    if (game.story_flags.size() < kStoryFlags) game.story_flags.resize(kStoryFlags, 0);
    at(game.story_flags, flag) = 1;
    // Logged even when the plain setter repeats a flag.
    game.change_log.push_back({ProgressKind::SkillPoint, 0, 0, flag, 0});
}

}  // namespace

void story_flag_set(ServicesContext& ctx, uint32_t flag) { mark(ctx.game, flag); }

std::pair<uint64_t, bool> story_flag_raise(ServicesContext& ctx, uint32_t flag) {
    GameState& game = ctx.game;
    if (flag >= kStoryFlags) return {0, false};
    if (flag < game.story_flags.size() && at(game.story_flags, flag) != 0) return {0, false};
    mark(game, flag);
    if (ctx.sound) ctx.sound->play_sound(1, 0, ctx.seed);
    const int32_t frames = formats::ps2_scale_frames(game.frame_time_factor, 180);
    game.message_seq = strict_add(game.message_seq, 1);
    game.message_id = kStoryMessage;
    game.message_frames = wrapping_cast<uint32_t>(frames);
    return {wrapping_cast<uint64_t>(int64_t{frames}), true};
}

}  // namespace qz::game
