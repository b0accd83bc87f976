// The screen fade of the cut-scenes and of the game's fades to black: each
// frame a colour (black or white) and an alpha (0 to 128, 128 full colour)
// are worked out and put on the world cameras as the full-screen fade pass's
// record; with no colour the pass is taken off and does not run.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "qz-engine/src/post/gs_post.hpp"

namespace qz::platform {
class World;
}

namespace qz::engine::scene_render {

// The fade pass's record: red, green, blue (each 0 or 255) and the alpha.
struct SceneFade {
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
    int32_t alpha = 0;
    static constexpr std::string_view kTypeName = "quelm::scene_render::SceneFade";
    static constexpr GsPostPlace kPlace = GsPostPlace::SceneFade;
    static constexpr std::string_view fragment_shader() { return "fade"; }
    friend bool operator==(const SceneFade&, const SceneFade&) = default;
};
static_assert(sizeof(SceneFade) == 16);

// What one frame's fade reads.
struct SceneFadeInputs {
    bool has_play = false;
    float game_fade = 0.0f;   // the game's own fade level (0 without Play)
    float game_white = 0.0f;  // the game's white level (0 without Play)
    bool scene_active = false;
    float view_fade = 0.0f;   // the play view's scene fade
    float view_white = 0.0f;  // the play view's white level
    uint32_t fade_frames = 0;  // the hold's fade (0: no FadeToBlack)
    uint32_t frames_done = 0;
    bool scene_ended = false;
    float scene_fade_level = 0.0f;  // the scene state's stored fade level
    // A scene start or movie in the level-flow list, or a scene or movie
    // hand-off in the presentation list.
    bool scene_request_pending = false;
    uint64_t gameplay_tick = 0;
};

struct SceneFadeOutcome {
    float level = 0.0f;  // the fade level f
    bool store = false;  // f becomes the scene state's fade level
    std::optional<SceneFade> colour;
    friend bool operator==(const SceneFadeOutcome&, const SceneFadeOutcome&) = default;
};

SceneFadeOutcome scene_fade_outcome(const SceneFadeInputs& in);

// clamp(f, 0, 1) x 128 as an unsigned integer (NaN: 0).
uint32_t scene_fade_alpha(float f);

// The post-update system: the inputs from Play, the play view, FadeHold and
// the scene state (each may be absent), the record on every world camera.
void scene_fade_system(platform::World& world);

inline constexpr const char* kSceneFadeSystem = "scene_fade_system";

}  // namespace qz::engine::scene_render
