/*
 * Wires four effect draws into the app and gives them shared helpers for fog, textures and
 * once-per-tick building. Each plug-in goes through the same two templates of work: a draw
 * resource that is replaced at level unload, and a draw system placed ahead of the visibility
 * pass. The helpers take what they need from the world and fall back to defaults when a resource
 * is absent.
 */
#include "qz-engine/src/fx_draw/effect_draws.hpp"

#include "platform/src/schedule.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/dodovovi_render/dodovovi_render.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/reactive_render/reactive_render.hpp"
#include "qz-engine/src/reticle_render/reticle_render.hpp"
#include "qz-engine/src/tesla_render/tesla_render.hpp"

namespace qz::engine {

// Opens once per tick: calls at ticks 7, 7 and 8 give true, false and true. Without a play state
// it opens on every call and clears built, so the first call with a play state opens even at tick
// 0, which last_tick would otherwise match.
bool fx_effect_gate_open(FxEffectGate& gate, const gameplay::Play* play) {
    if (play != nullptr && gate.built && gate.last_tick == play->tick()) return false;
    gate.built = play != nullptr;
    gate.last_tick = play != nullptr ? play->tick() : 0;
    return true;
}

// The renderers' GameFog comes first because it follows the frame's fog; the level's own record is
// the fallback. With neither, the uniform is all zero, and its zero enabled term means no fog.
FogUniform fx_effect_fog(const platform::World& world) {
    if (const GameFog* fog = world.resource<GameFog>()) return fog->uniform;
    if (const LevelData* level = world.resource<LevelData>()) return fog_uniform_from_level(level->fog);
    return FogUniform{};
}

FxPrimInputs fx_effect_inputs(const platform::World& world) {
    FxPrimInputs inputs;
    inputs.fog = fx_effect_fog(world);
    const LevelData* level = world.resource<LevelData>();
    // The inputs borrow the textures from the level's banks, so they must not be used after those
    // banks are gone.
    if (level && level->particles.banks) inputs.textures = &level->particles.banks->fx_textures;
    return inputs;
}

namespace {

// The draw resource at start-up, and a new one at every level unload.
template <class Draw>
void effect_draws_register(platform::App& app, const char* reset_name) {
    // Inserted while the app is built, so the resource exists before the first frame; the unload
    // system then replaces it whole, and nothing drawn for one level carries over in it.
    app.insert_resource(Draw{});
    app.add_system(level_schedule::LevelUnload,
                   platform::make_system(reset_name, [](platform::World& world) { world.insert_resource(Draw{}); }));
}

// The draw system after the frame's ticks and Update, before the visibility
// pass and the FX material's draw records, as the FX lists'.
void effect_draws_system(platform::App& app, platform::SystemLabel label, void (*draw)(platform::World&)) {
    // The four plug-ins share one FxPrimPlugin: whichever is built first adds it, and the check
    // keeps the others from adding it again.
    if (!app.has_plugin("FxPrimPlugin")) app.add_plugin<FxPrimPlugin>();
    app.add_system(platform::schedule::PostUpdate,
                   platform::make_system(label, draw)
                       .before(platform::visibility_set::Propagate)
                       .before_if_present(kFxPrimMaterialDrawsSystem));
}

}  // namespace

void ReticlePlugin::build(platform::App& app) {
    effect_draws_register<ReticleDraw>(app, "reset_reticle_draw");
    effect_draws_system(app, kDrawReticleSystem, draw_reticle);
}
void DodovoviPlugin::build(platform::App& app) {
    effect_draws_register<DodovoviDraw>(app, "reset_dodovovi_draw");
    effect_draws_system(app, kDrawDodovoviSystem, draw_dodovovi);
}
void TeslaPlugin::build(platform::App& app) {
    effect_draws_register<TeslaDraw>(app, "reset_tesla_draw");
    effect_draws_system(app, kDrawTeslaSystem, draw_tesla);
}
void ReactivePlugin::build(platform::App& app) {
    effect_draws_register<ReactiveDraw>(app, "reset_reactive_draw");
    effect_draws_system(app, kDrawReactiveSystem, draw_reactive);
}

}  // namespace qz::engine
