/*
 * Turns the hero's current beam into prims and passes them to the shared effect mesh builder. Each
 * run goes through the change gate first; once it opens, the beam state is checked, the quads are
 * built from the eye and down vectors, grouped by texture and handed over.
 */
#include "qz-engine/src/tesla_render/tesla_render.hpp"

#include "qz-engine/src/fx_draw/effect_draws.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/reticle_render/reticle_render.hpp"

namespace qz::engine {

namespace {

float tesla_lane(formats::Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); }

}  // namespace

std::vector<FxPrimGroup> fx_group_keyed_quads(std::span<const game::FxKeyedQuad> quads) {
    std::vector<FxPrimGroup> out;
    for (const game::FxKeyedQuad& q : quads) {
        // Compares with the last group alone, which keeps the draw order: textures 5, 5, 7, 5 give
        // three groups, not two.
        if (out.empty() || out.back().texture != q.texture) {
            FxPrimGroup& g = out.emplace_back();
            g.texture = q.texture;
            g.mode = 1;
        }
        push_quad(out.back().buffers, q.prim.corners, q.prim.uv, q.prim.colours);
    }
    return out;
}

std::array<float, 3> fx_effect_eye(const gameplay::Play& play) {
    const auto& eye = play.game.tick.camera.view.eye;
    return {tesla_lane(eye[0]), tesla_lane(eye[1]), tesla_lane(eye[2])};
}

std::array<float, 3> fx_effect_down(const gameplay::Play& play) {
    const game::Ps2Vec& down = play.game.tick.hero.gravity_direction;
    return {tesla_lane(down.x), tesla_lane(down.y), tesla_lane(down.z)};
}

std::vector<FxPrimGroup> tesla_prims(const gameplay::Play& play) {
    const game::HeroRecord& hero = play.game.tick.hero;
    const game::TeslaBeam& beam = hero.equipment.tesla;
    // All three must hold: a beam was drawn, its frame passes fx_effect_written, and the item is
    // still in hand, so switching items hides a beam fired just before.
    if (beam.drawn == 0 || !fx_effect_written(play, beam.drawn_frame) || hero.current_item_id != kTeslaItem)
        return {};
    return fx_group_keyed_quads(game::build_tesla_beam_mesh(beam, fx_effect_eye(play), fx_effect_down(play)));
}

void draw_tesla(platform::World& world) {
    // Created on first use, before res_mut asks for it.
    if (world.resource<TeslaDraw>() == nullptr) world.insert_resource(TeslaDraw{});
    TeslaDraw& draw = world.res_mut<TeslaDraw>();
    const gameplay::Play* play = world.resource<gameplay::Play>();
    if (!fx_effect_gate_open(draw.gate, play)) return;
    // Without a Play, or with no beam to show, an empty list is still passed on, so the builder
    // learns that nothing is left to draw.
    build_fx_prim_mesh(draw.cache, world, fx_effect_inputs(world), play ? tesla_prims(*play) : std::vector<FxPrimGroup>{},
                       kTeslaDrawBase, "tesla");
}

}  // namespace qz::engine
