// The weapon and HUD effects drawn as FX primitives (the aiming reticle, the
// Dodovovi effect, the tesla beam and the three reactive effects): each
// plug-in owns one draw resource, a prim-mesh cache with the change gate's
// memory, made new at every level unload so that nothing of a left level's
// effects is kept. The shared gate, fog and depth-bias bases of their draw
// systems live here too.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/src/app.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/view/fog_state.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"

namespace qz::engine {

namespace gameplay {
struct Play;
}

// Depth-bias bases of the effect draws (each prim adds its list position).
inline constexpr float kReticleDrawBase = 900048.0f;
inline constexpr float kTeslaDrawBase = 900064.0f;
inline constexpr float kDodovoviDrawBase = 900096.0f;
inline constexpr float kZazarozRingsDrawBase = 900128.0f;
inline constexpr float kSuckVortexDrawBase = 3000064.0f;
inline constexpr float kMorphBeamDrawBase = 3000096.0f;

// The change gate's memory: a list was built for the current game state
// (`built`) at the play tick `last_tick`.
struct FxEffectGate {
    bool built = false;
    uint64_t last_tick = 0;
};
// True when the effect must be built again: always without a play state
// (an empty list then), else when the gate was not built at this tick.
// Records the play state's presence and tick for the next call.
bool fx_effect_gate_open(FxEffectGate& gate, const gameplay::Play* play);

// The fog an effect draws with: the frame's fog when the fog state set it,
// else the level's (none without level data: no fog).
FogUniform fx_effect_fog(const platform::World& world);
// That fog and the level's FX texture list (none without level data).
FxPrimInputs fx_effect_inputs(const platform::World& world);

struct ReticleDraw {
    FxPrimCache cache;
    FxEffectGate gate;
};
struct DodovoviDraw {
    FxPrimCache cache;
    FxEffectGate gate;
};
struct TeslaDraw {
    FxPrimCache cache;
    FxEffectGate gate;
};
// One cache per reactive effect: the suck vortex, the Zazaroz rings and the
// morph beam.
struct ReactiveDraw {
    std::array<FxPrimCache, 3> caches;
    FxEffectGate gate;
};

// Each inserts its draw resource and, in LevelUnload, replaces it with a
// new default, and adds its draw system to PostUpdate.
class ReticlePlugin : public platform::Plugin {
public:
    std::string name() const override { return "ReticlePlugin"; }
    void build(platform::App& app) override;
};
class DodovoviPlugin : public platform::Plugin {
public:
    std::string name() const override { return "DodovoviPlugin"; }
    void build(platform::App& app) override;
};
class TeslaPlugin : public platform::Plugin {
public:
    std::string name() const override { return "TeslaPlugin"; }
    void build(platform::App& app) override;
};
class ReactivePlugin : public platform::Plugin {
public:
    std::string name() const override { return "ReactivePlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
