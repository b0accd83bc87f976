// The title scene's frame in the fixed step, after the menus' frame: while
// the front end shows the title and the title world is loaded, the scene
// loops behind it (held while a movie plays or waits), its ambient sounds
// start and stop, its actors get their draw records and, on the pages where
// the menus leave the sound to the title, the voices are updated and one
// step of audio is mixed and sent to the output.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/src/app.hpp"
#include "platform/src/labels.hpp"
#include "platform/src/world.hpp"
#include "qz-game/src/audio/audio_frame.hpp"
#include "qz-game/src/scene_player/camera.hpp"

namespace qz::engine {

inline constexpr platform::SystemLabel kTitleTravelSystem{"title_travel_system"};
// One 60 Hz frame of stereo output at 48,000 Hz.
inline constexpr uint32_t kTitleMixFrames = 800;

// The menus' mode while the front end runs.
inline constexpr uint8_t kTitleMenuMode = 3;

// The front end's page as the title frame reads it: the front end's state
// (0 the title screens, 3 the main menu, 4 a dialog). None unless a front
// end runs with the menus in their front-end mode: the title frame then
// does nothing. Page 3 draws the trails of the actors after the fourth; on
// pages 0 and 4 the title mixes the audio itself, on the main menu the
// menus do.
std::optional<uint32_t> title_front_end_page(const platform::World& world);

// A movie holds the title scene: one playing holds it; with none playing it
// is held while a request waits in the movie queue; without the movie
// player it is not held.
bool title_movie_hold(const platform::World& world);

// What the voices hear from the title camera: its position and its three
// rows as stored (zeros without a camera); no hero, no water.
game::ListenerFrame title_listener_frame(const std::optional<game::SceneCamera>& camera);

void title_travel_system(platform::World& world);

// Whether the title frame of this fixed step will mix the step's audio
// itself: the front end shows the title with the title world loaded and its
// scene not held by a movie, on a page where the title mixes (0 or 4), with
// an audio state, the title world's sounds and the audio output. On the
// other steps of the title the menus mix it.
bool title_travel_mixes(const platform::World& world);
// In the fixed step: after the menus' frame and the game tick, before the
// queued movie starts, the tick count and the audio output.
void add_title_travel_system(platform::App& app);

}  // namespace qz::engine
