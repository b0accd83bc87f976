/*
 * Builds the meshes of three hero item effects: the suck vortex, the zazaroz rings and the morph
 * beam. Each frame draw_reactive asks the shared effect gate whether to go on, collects primitive
 * groups from the play state, and hands each list to its own cache with its own draw base. List,
 * cache and draw base are matched by index, so the order of the three must agree in both
 * functions.
 */
#include "qz-engine/src/reactive_render/reactive_render.hpp"

#include "qz-engine/src/fx_draw/effect_draws.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/reticle_render/reticle_render.hpp"
#include "qz-engine/src/tesla_render/tesla_render.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/effects/suck_vortex_mesh.hpp"
#include "qz-game/src/hero/morph_ray/ring_mesh.hpp"

namespace qz::engine {

std::array<std::vector<FxPrimGroup>, 3> reactive_prims(const gameplay::Play& play) {
    std::array<std::vector<FxPrimGroup>, 3> lists;
    const game::HeroRecord& hero = play.game.tick.hero;
    const game::SuckVortex& vortex = hero.equipment.vortex;
    // The item must be in hand, the effect live, and its data accepted by fx_effect_written for
    // the recorded frame; otherwise the list stays empty.
    if (hero.current_item_id == kSuckVortexItem && vortex.valid == 1 && fx_effect_written(play, vortex.frame)) {
        FxPrimGroup& g = lists[0].emplace_back();
        g.texture = kSuckVortexTexture;
        g.mode = 1;
        for (const game::FxPrim& q : game::build_suck_vortex_mesh(vortex, fx_effect_eye(play)))
            push_quad(g.buffers, q.corners, q.uv, q.colours);
    }
    const game::ZazarozState& rings = hero.equipment.zazaroz;
    // The sign test must come before the narrowing to an unsigned tick, which a negative value
    // would not fit.
    if (hero.current_item_id == kZazarozItem && rings.taunt_rings_on != 0 && rings.taunt_rings_tick >= 0 &&
        fx_effect_written(play, game::narrow<uint64_t>(rings.taunt_rings_tick))) {
        FxPrimGroup& g = lists[1].emplace_back();
        g.texture = kZazarozRingsTexture;
        g.mode = 1;
        for (const game::FxPrim& q : game::build_zazaroz_ring_mesh(game::zazaroz_ring_mesh_input(rings)))
            push_quad(g.buffers, q.corners, q.uv, q.colours);
    }
    const game::MorphBeam& beam = hero.equipment.morph.morph_beam;
    // This mesh can yield several groups, so the whole list is assigned, where the other two
    // effects fill a single group.
    if (hero.current_item_id == kMorphBeamItem && beam.active == 1 && fx_effect_written(play, beam.frame))
        lists[2] = fx_group_keyed_quads(game::build_reactive_ring_mesh(beam, fx_effect_eye(play)));
    return lists;
}

void draw_reactive(platform::World& world) {
    // Created on the first run, since the mutable access below needs the resource to exist.
    if (world.resource<ReactiveDraw>() == nullptr) world.insert_resource(ReactiveDraw{});
    ReactiveDraw& draw = world.res_mut<ReactiveDraw>();
    const gameplay::Play* play = world.resource<gameplay::Play>();
    // A closed gate returns before any mesh is built, leaving the caches as they were.
    if (!fx_effect_gate_open(draw.gate, play)) return;
    std::array<std::vector<FxPrimGroup>, 3> lists;
    // Without a play state the lists stay empty but are still passed on, so each cache is given an
    // empty list and not skipped.
    if (play) lists = reactive_prims(*play);
    const FxPrimInputs inputs = fx_effect_inputs(world);
    build_fx_prim_mesh(draw.caches[0], world, inputs, std::move(lists[0]), kSuckVortexDrawBase, "suck vortex");
    build_fx_prim_mesh(draw.caches[1], world, inputs, std::move(lists[1]), kZazarozRingsDrawBase, "zazaroz rings");
    build_fx_prim_mesh(draw.caches[2], world, inputs, std::move(lists[2]), kMorphBeamDrawBase, "morph beam");
}

}  // namespace qz::engine
