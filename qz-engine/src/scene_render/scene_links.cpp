/*
 * Builds the single default command that a scene's start run hands over.
 */
#include "qz-engine/src/scene_render/scene_links.hpp"

namespace qz::engine::scene_render {

std::vector<game::SceneAudioCommand> initial_audio_commands() { return {game::SceneAudioCommand{}}; }

}  // namespace qz::engine::scene_render
