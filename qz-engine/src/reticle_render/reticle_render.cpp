/*
 * Turns the reticle records of the play state's latest tick into two textured quads each and hands
 * them to the shared prim mesh builder. The draw resource keeps both the change gate and the mesh
 * cache between frames, so a closed gate ends the work before any prim is made.
 */
#include "qz-engine/src/reticle_render/reticle_render.hpp"

#include "qz-engine/src/fx_draw/effect_draws.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::engine {

bool fx_effect_written(const gameplay::Play& play, uint64_t stamp) {
    // Tick 0 has no tick before it to match. At tick 120 only stamp 119 counts, so a record nobody
    // rewrites drops out by itself.
    return play.game.game.flow_mode != kFxSceneModeCutScene && play.tick() != 0 && stamp == play.tick() - 1;
}

std::vector<FxPrimGroup> reticle_prims(std::span<const game::WorldReticle> reticles, uint64_t tick) {
    static constexpr std::array<std::array<float, 2>, 4> kReticleUvs{{{0, 1}, {1, 1}, {0, 0}, {1, 0}}};
    static constexpr std::array<uint32_t, 6> kReticleIndices{0, 1, 2, 2, 1, 3};
    std::vector<FxPrimGroup> out;
    out.reserve(2 * reticles.size());
    for (const game::WorldReticle& r : reticles)
        for (const game::ReticleSquare& square : game::reticle_quads(r, tick)) {
            FxPrimGroup& g = out.emplace_back();
            g.texture = square.texture;
            g.mode = r.style.mode;
            if ((r.style.colour >> 24) == 0) continue;
            for (size_t c = 0; c < 4; ++c) push_vertex(g.buffers, square.corners[c], kReticleUvs[c], r.style.colour);
            g.buffers.indices.assign(kReticleIndices.begin(), kReticleIndices.end());
        }
    return out;
}

void draw_reticle(platform::World& world) {
    if (world.resource<ReticleDraw>() == nullptr) world.insert_resource(ReticleDraw{});
    ReticleDraw& draw = world.res_mut<ReticleDraw>();
    const gameplay::Play* play = world.resource<gameplay::Play>();
    if (!fx_effect_gate_open(draw.gate, play)) return;
    std::vector<FxPrimGroup> prims;
    // Without a current record the list stays empty but still goes to the builder, in place of the
    // previous frame's reticles.
    if (play && fx_effect_written(*play, play->world_reticles_stamp))
        prims = reticle_prims(play->world_reticles, play->tick());
    build_fx_prim_mesh(draw.cache, world, fx_effect_inputs(world), std::move(prims), kReticleDrawBase, "reticle");
}

}  // namespace qz::engine
