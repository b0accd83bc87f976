// The Zadazeru missile's view: while the player steers the missile, the
// world cameras carry the missile overlay (a full-screen pass over the
// picture with the HUD in it), the view's HUD sprites join the HUD draw
// lists on the frames after the missile writes them, and a process-wide
// byte caps the draw distance of mobys and ties at 144.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/zadazeru_view_state.hpp"
#include "qz-engine/src/post/gs_post.hpp"
#include "qz-engine/src/hud_render/hud_prims.hpp"

namespace qz::engine {

// The overlay's record on a camera: its viewport in physical pixels, the
// level's mode, the HUD screen's height and the band constants.
struct MissileViewOverlay {
    std::array<float, 4> rect{};  // x, y, width, height
    int32_t mode = 23;
    uint32_t screen_height = 416;
    uint32_t band = 5;
    uint32_t dark_lines = 2;
    static constexpr std::string_view kTypeName = "quelm::zadazeru_view::MissileViewOverlay";
    static constexpr GsPostPlace kPlace = GsPostPlace::MissileViewOverlay;
    static constexpr std::string_view fragment_shader() { return "missile_view"; }
    friend bool operator==(const MissileViewOverlay&, const MissileViewOverlay&) = default;
};
static_assert(sizeof(MissileViewOverlay) == 32);

// 15 on levels 2, 5, 6, 7, 8 and 10; 23 on every other.
int32_t missile_view_mode(uint32_t level);


// First: the play state's distance-cap byte (0 without a play state).
void update_missile_view_flag(platform::World& world);

// The HUD primitive of one of the view's sprites.
HudPrim missile_hud_prim(const gameplay::MissileHudElement& element);

// Update: on the frame after the missile wrote its view (active 1, stamp + 1
// = the tick counter), one primitive per HUD element, in element order, at
// the end of the HUD draw list of its layer (above 2: layer 2).
void push_missile_hud_sprites(platform::World& world);

// PostUpdate: every world camera carries the overlay exactly while the view's
// overlay byte is set, re-inserted only when its value changes.
void update_missile_view_overlay(platform::World& world);

// What a world camera had before the view took it over: its clear-colour
// setting and its render layers (none: it had no render-layer component).
struct MissileViewCameraStash {
    struct Kept {
        platform::Entity camera;
        platform::ClearColorConfig clear;
        std::optional<platform::RenderLayers> layers;
    };
    std::vector<Kept> kept;  // in the order the view took the cameras
};

// The clear colour of the view: (64, 96, 64) for modes 0 and 2, else the
// three colour bytes, as sRGB over 255 with alpha 1.
platform::ClearColor missile_view_clear_colour(uint8_t mode, uint8_t red, uint8_t green, uint8_t blue);

// Update: while the view's overlay is on (bit 0 of the game state's overlay
// byte) every world camera clears to the view's colour and draws no render
// layer, its own settings kept in `stash` the first time; once it is off (or
// without a play state) every kept camera gets its settings back.
void missile_view_cameras(platform::World& world, MissileViewCameraStash& stash);
platform::System missile_view_camera_system();

class ZadazeruViewPlugin : public platform::Plugin {
public:
    std::string name() const override { return "ZadazeruViewPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
