/*
 * Builds the fist's quads from the hero's state in the play data, groups them into prims and hands
 * them to a cached mesh. The DodovoviDraw resource keeps the gate and the mesh cache from one run
 * to the next.
 */
#include "qz-engine/src/dodovovi_render/dodovovi_render.hpp"

#include "qz-engine/src/fx_draw/effect_draws.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/reticle_render/reticle_render.hpp"
#include "qz-engine/src/tesla_render/tesla_render.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/hero/dodovovi/dodovovi.hpp"

namespace qz::engine {

std::vector<FxPrimGroup> dodovovi_prims(const gameplay::Play& play) {
    const game::HeroRecord& hero = play.game.tick.hero;
    const game::DodovoviBlock& fist = hero.equipment.dodovovi;
    // The negative test has to stay ahead of the conversion to an unsigned tick.
    if (fist.wall_drawn == 0 || fist.wall_tick < 0 || hero.current_item_id != game::kDodovoviItem ||
        !fx_effect_written(play, game::narrow<uint64_t>(fist.wall_tick)))
        return {};
    std::vector<game::FxKeyedQuad> quads;
    game::build_dodovovi_mesh(quads, fist, fx_effect_eye(play), fx_effect_down(play),
                              play.game.game.deferred_coin != 0);
    return fx_group_keyed_quads(quads);
}

void draw_dodovovi(platform::World& world) {
    if (world.resource<DodovoviDraw>() == nullptr) world.insert_resource(DodovoviDraw{});
    DodovoviDraw& draw = world.res_mut<DodovoviDraw>();
    const gameplay::Play* play = world.resource<gameplay::Play>();
    // A closed gate leaves the cached mesh as it is.
    if (!fx_effect_gate_open(draw.gate, play)) return;
    // Without play data the mesh is built from an empty list, which leaves no fist prims in it.
    build_fx_prim_mesh(draw.cache, world, fx_effect_inputs(world),
                       play ? dodovovi_prims(*play) : std::vector<FxPrimGroup>{}, kDodovoviDrawBase, "dodovovi");
}

}  // namespace qz::engine
