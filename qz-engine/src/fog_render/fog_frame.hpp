// The fog of each frame: the fog events and the fog chosen, the under-water
// test and tint, the fog zones, the hero's light, and the plug-in that runs
// them (the records and the pure routines are the view's fog state).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/src/app.hpp"
#include "qz-engine/src/post/gs_post.hpp"
#include "qz-engine/src/view/fog_state.hpp"

namespace qz::engine {

// The screen tint while the camera is under water: a component on the world
// camera (r, g, b, a, each 0..255), present exactly while the tint applies.
// It is the uniform record of the tint's full-screen pass, which runs after
// the user-interface layer.
struct UnderwaterTint {
    std::array<uint32_t, 4> rgba{};
    static constexpr std::string_view kTypeName = "quelm::fog_state::UnderwaterTint";
    static constexpr GsPostPlace kPlace = GsPostPlace::UnderwaterTint;
    static constexpr std::string_view fragment_shader() { return "underwater_tint"; }
    friend bool operator==(const UnderwaterTint&, const UnderwaterTint&) = default;
};
static_assert(sizeof(UnderwaterTint) == 16);

// PostUpdate, in FogSet: the fog of the frame (events, the choice of fog,
// GameFog and the world renderer's copy, the under-water test, the fog
// zones, the report to the game and the tint on the camera).
void update_fog_zones(platform::World& world);
// Fixed step, after the game tick: the fog zones and the level's glow
// circles colour the hero's moby.
void hero_light_system(platform::World& world);

// The fog state: the underwater tint's full-screen pass, update_fog_zones in
// FogSet (before OcclusionSet), the hero light after the game tick, the
// camera path when QZ_CAM_PATH sets one.
class FogStatePlugin : public platform::Plugin {
public:
    std::string name() const override { return "FogStatePlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
