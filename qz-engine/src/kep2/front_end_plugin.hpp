// The second game's front end on screen: the logos, the movies, the attract
// loop and the main menu drawn into a 512 x 416 2D layer over the window,
// driven by the keyboard, the mouse, the first gamepad or the pad script,
// until "New Game" is chosen. Then the layer and its camera go and the play
// mode runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/input.hpp"
#include "qz-engine/src/gameplay/pad_script.hpp"
#include "qz-engine/src/hud_render/layer2d.hpp"
#include "qz-engine/src/kep2/front_end_load.hpp"
#include "qz-engine/src/kep2/front_end_movies.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game2/src/front_end/menu.hpp"

namespace qz::engine::kep2 {

inline constexpr const char* kFrontEndCameraName = "kep2 front end camera";
// Texture of the layer that shows the movie's pictures.
inline constexpr size_t kMoviePictureTexture = 7;

// The front end's runtime, a resource of the world for the rest of the run.
struct Kep2FrontEnd {
    Kep2MoviePlayback movie;
    game2::Kep2FrontEndData data;
    std::optional<std::vector<uint8_t>> pending_movie_picture;  // RGBA, not uploaded yet
    std::optional<std::vector<gameplay::PadScriptStep>> script;
    std::optional<Layer2d> layer;
    game2::Kep2Menu menu;
    std::optional<platform::Entity> camera;
    uint64_t tick = 0;
    uint8_t finished = 0;        // "New Game" chosen; never goes back
    uint8_t movie_finished = 0;  // set by the movie on the tick it ends, taken by the next menu step
    uint8_t trace = 0;           // QZ_KEP2_TRACE
};

// The runtime as the plug-in's build makes it: no movie, no layer, the menu
// with `seed`.
Kep2FrontEnd kep2_front_end_new(game2::Kep2FrontEndData data,
                                std::optional<std::vector<gameplay::PadScriptStep>> script, uint32_t seed,
                                bool trace);

// The plug-in: takes the loaded data once, inserts Kep2FrontEnd and adds
// the four systems.
class Kep2FrontEndPlugin : public platform::Plugin {
public:
    explicit Kep2FrontEndPlugin(FrontEndPlugin loaded) : loaded_(std::move(loaded)) {}
    std::string name() const override { return "quelm::kep2::FrontEndPlugin"; }
    void build(platform::App& app) override;

private:
    FrontEndPlugin loaded_;
};

// The console pad from the keyboard, the mouse and one gamepad (any may be
// absent).
game::PadFrame pad_frame_from_input(const platform::Keyboard* keyboard, const platform::Mouse* mouse,
                                    const platform::Gamepad* pad);

// The layer primitives of the menu's draw list.
std::vector<HudPrim> kep2_front_end_prims(const std::vector<game2::Kep2DrawItem>& items);

// The four systems.
void spawn_kep2_front_end_camera(platform::World& w);
void kep2_front_end_tick(platform::World& w);
void kep2_front_end_draw(platform::World& w);
void kep2_front_end_teardown(platform::World& w);

}  // namespace qz::engine::kep2
