#include "qz-engine/src/fx_draw/effect_draws.hpp"

#include "platform/src/schedule.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level_load.hpp"
#include "qz-engine/src/level_switch.hpp"

namespace qz::engine {

bool fx_effect_gate_open(FxEffectGate& gate, const gameplay::Play* play) {
    if (play != nullptr && gate.built && gate.last_tick == play->tick()) return false;
    gate.built = play != nullptr;
    gate.last_tick = play != nullptr ? play->tick() : 0;
    return true;
}

FogUniform fx_effect_fog(const platform::World& world) {
    if (const GameFog* fog = world.resource<GameFog>()) return fog->uniform;
    if (const LevelData* level = world.resource<LevelData>()) return fog_uniform_from_level(level->fog);
    return FogUniform{};
}

namespace {

// The draw resource at start-up, and a new one at every level unload.
template <class Draw>
void effect_draws_register(platform::App& app, const char* reset_name) {
    app.insert_resource(Draw{});
    app.add_system(level_schedule::LevelUnload,
                   platform::make_system(reset_name, [](platform::World& world) { world.insert_resource(Draw{}); }));
}

}  // namespace

void ReticlePlugin::build(platform::App& app) { effect_draws_register<ReticleDraw>(app, "reset_reticle_draw"); }
void DodovoviPlugin::build(platform::App& app) { effect_draws_register<DodovoviDraw>(app, "reset_dodovovi_draw"); }
void TeslaPlugin::build(platform::App& app) { effect_draws_register<TeslaDraw>(app, "reset_tesla_draw"); }
void ReactivePlugin::build(platform::App& app) { effect_draws_register<ReactiveDraw>(app, "reset_reactive_draw"); }

}  // namespace qz::engine
