/*
 * Queues changes to the hero in the snapshot cached for the current frame. The helpers that write
 * all fetch it through one function, so several changes made in one frame gather in the same
 * snapshot.
 */
#include "qz-engine/src/scene_render/hero_overrides.hpp"

#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::engine::scene_render {

game::HeroSnapshot& hero_snapshot_of_frame(game::Play& play) {
    auto& cache = play.game.hero_snapshot_cache;
    const uint64_t frame = play.tick.frame;
    // Replacing the cached entry also discards overrides still stored in it, and ends the use of
    // references returned earlier.
    if (!cache || cache->first != frame || cache->second.state_word == 2)
        cache.emplace(frame, game::hero_snapshot_build(play.tick.hero));
    return cache->second;
}

game::HeroOverride hero_state_override(uint32_t state, uint8_t argument) {
    game::HeroOverride o;
    o.kind = 0;
    o.byte_arg = argument;
    o.word_arg = state;
    return o;
}

bool hero_override_push_current(game::Play& play, const game::HeroOverride& entry) {
    return game::hero_snapshot_add_override(hero_snapshot_of_frame(play), entry);
}

void hero_release_after_scene(game::Play& play) {
    if (play.tick.hero.state != kHeroSceneState) return;
    // The result is ignored: with all slots taken, the release is dropped silently.
    hero_override_push_current(play, hero_state_override(0));
}

void hero_byte_override(game::Play& play, uint8_t value) {
    game::HeroSnapshot& s = hero_snapshot_of_frame(play);
    // A second call in the same frame replaces the earlier value.
    s.closing_flag = 1;
    s.camera_flag_value = value;
}

}  // namespace qz::engine::scene_render
