// Display-space effect composition: the draws of mesh entities marked
// DisplayEffect (particles, FX primitives, the moby meshes of the effect
// layers) are taken out of each 3D camera's transparent pass and blended
// into an 8-bit display target, so that their blending happens on display
// values, then the target goes back into the frame (the renderer's pass,
// platform/src/display_effects.hpp).
#pragma once

#include <cstdint>
#include <string>

#include "platform/src/app.hpp"
#include "platform/src/display_effects.hpp"
#include "platform/src/world.hpp"

namespace qz::engine {

// On mesh entities whose draws are blended in display space.
struct DisplayEffect {
    uint8_t value = 0;  // unused
};

// The entities drawn in display space this frame: the set of the
// renderer's display-effect pass, cleared and refilled with every entity
// that carries DisplayEffect.
void collect_effect_entities(platform::World& world);

// Inserts the renderer's display-effect pass and collects its entities in
// Last, every frame.
class DisplayBlendPlugin : public platform::Plugin {
public:
    std::string name() const override { return "DisplayBlendPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
