// Whether the first game's play mode is on: the gameplay plug-in and the
// modules with first-game play paths (menu models, travel, menus, display
// composition, shadows) ask this before they set those paths up.
#pragma once

namespace qz::engine {

// False when QZ_PLAY, trimmed, is exactly "0", or when the data folder holds
// second-game data (probed once for the process); true otherwise.
bool play_mode_enabled();

}  // namespace qz::engine
