// The fade to black that the game asks for with a level-flow request of
// kind 3: after the tick that queued it, the last view is frozen and the game
// tick waits for the length of the fade plus its black steps, while the fixed
// steps go on counting. Two conditions keep the game tick from running: a
// hold counting down, and a scene that does not let the tick through.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "qz-game/src/game_state/game_state.hpp"

namespace qz::platform {
class World;
}

namespace qz::engine::gameplay {
struct PlayView;
}

namespace qz::engine::scene_render {

// The main camera's view as one step saw it: a valid flag, its transform
// matrix (columns) and two vectors of it (the translation and the scale).
struct ViewCapture {
    uint8_t valid = 0;
    std::array<float, 16> matrix{};
    std::array<float, 4> translation{};
    std::array<float, 4> scale{};
    friend bool operator==(const ViewCapture&, const ViewCapture&) = default;
};

// The hold: the frozen view, the live capture, the fade's length in steps
// (0: no hold), the steps counted and the black steps after the fade.
struct FadeHold {
    ViewCapture frozen;
    ViewCapture live;
    uint32_t fade_frames = 0;
    uint32_t frames_done = 0;
    uint32_t black_frames = 0;
    friend bool operator==(const FadeHold&, const FadeHold&) = default;
};

// One fixed step of the hold, before the game tick: a running hold counts
// the step and ends once the fade and its black steps have passed (returning
// the done line); while it runs the live capture keeps the last view. With
// no hold (or the one just ended) the live capture takes `now` (none: no
// main camera, the capture is marked invalid).
std::string fade_hold_countdown(FadeHold& hold, const std::optional<ViewCapture>& now);

// The kind-3 requests of the level-flow list, in order, each at least 1.
std::optional<std::pair<uint32_t, uint32_t>> fade_to_black_lengths(std::span<const game::FlowRequest> requests,
                                                                   bool respawn);

// After the game tick: the first kind-3 request's value is the fade, the
// others' sum (plus 42 while the game respawns) the black steps after it;
// the hold freezes the live view. The list is left as it is (the scene frame
// system takes it in the next step). Returns the start line, empty when no
// fade is asked for.
std::string fade_to_black_start(FadeHold& hold, std::span<const game::FlowRequest> requests, bool respawn,
                                uint64_t app_frame, uint64_t gameplay_tick);

inline constexpr uint32_t kRespawnBlackFrames = 42;

// The two run conditions of the game tick: a scene that is active lets the
// tick through only when its step allows it (no play view: no scene); a hold
// stops it while it counts.
bool scene_allows_game_tick(const gameplay::PlayView* view);
bool fade_hold_allows_game_tick(const FadeHold& hold);

// The systems: FadeHold must be there; the capture is the first world
// camera's transform; the start reads Play (nothing without it).
void fade_hold_countdown_system(platform::World& world);
void fade_to_black_start_system(platform::World& world);

inline constexpr const char* kFadeHoldCountdown = "fade_hold_countdown";
inline constexpr const char* kFadeToBlackStart = "fade_to_black_start_system";

}  // namespace qz::engine::scene_render
