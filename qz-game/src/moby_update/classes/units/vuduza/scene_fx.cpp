/*
 * Adds particle effects to the actors of a cut-scene while it plays. The first update only sets
 * the unit up; later ones choose an effect by the scene's number and its current frame, and do
 * nothing outside flow mode 2 or without a pending scene. The burst draws from the context's
 * shared seed, so the number and order of its draws affect every later user of that seed.
 */
#include "qz-game/src/moby_update/classes/units/vuduza/scene_fx.hpp"

#include <array>
#include <vector>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using host_words::f;

// Scales a frame count by the frame-time factor, so windows and lifetimes follow the frame rate.
int32_t vuduza_fx_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// The splash and the ten smoke particles of scene 4 at the point.
void vuduza_scene_burst(ServicesContext& ctx, const Ps2Vec& p) {
    const Ps2Vec still{};
    creature_splash_fx(ctx, f(120000.0f), f(50000.0f), p, p, still);
    const Type23Words smoke{f(0.75f), f(1.0f), f(1.03f), f(120000.0f)};
    for (int i = 0; i < 10; ++i) {
        // Three separate statements fix the order of the draws; r1 is drawn first though it is
        // used last.
        const uint32_t r1 = rand_next(ctx.seed);
        const uint32_t r2 = rand_next(ctx.seed);
        const uint32_t r3 = rand_next(ctx.seed);
        const int32_t u = static_cast<int32_t>(rand_field15(r2) % 5u);
        // The offset runs from -4 to 4: u = 3 with the bit set gives -3. Zero comes up about twice
        // as often as any other value, since its sign makes no difference.
        const int32_t offset = rand_bit16(r3) ? -u : u;
        // Alpha lies between 64 and 128, over a fixed grey of 0x78 in each colour byte.
        const uint32_t alpha = rand_field15(r1) % 65u + 64u;
        const uint32_t colour = alpha << 24 | 0x787878u;
        const auto [spawned, index] = spawn_particle_type23(ctx, smoke, p, offset, still, colour);
        // A failed spawn skips the fourth draw, so the loop takes 30 to 40 draws of its own.
        if (!spawned) continue;
        const uint32_t r4 = rand_next(ctx.seed);
        const int32_t life = vuduza_fx_frames(ctx, 60);
        Particle& q = at(ctx.particles->particles, index);
        q.set_u8(3, 68);
        q.set_angle(static_cast<uint8_t>((r4 >> 16) & 0xffu));
        q.set_frames_u16(wrapping_cast<uint16_t>(life));
        q.set_puff_phase(2);
        // The same alpha that went into the spawn colour, so the two agree; at most 128, it fits
        // the byte.
        q.set_puff_peak_alpha(static_cast<uint8_t>(alpha));
        q.set_puff_fade_frames(wrapping_cast<uint8_t>(life));
    }
}

}  // namespace

void vuduza_scene_fx_update(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    if (m.state == 0) {
        m.state = 1;
        // Set once here; effects start with the next update at the earliest.
        m.activation_distance = 255;
        return;
    }
    if (m.state != 1) return;
    const GameState& game = ctx.game;
    if (game.flow_mode != 2 || !game.pending_scene) return;
    // A copy: the effects may not change the scene's list.
    const PendingScene scene = *game.pending_scene;
    const std::vector<SceneActor>& actors = scene.actors;
    const int32_t frame = scene.frame;
    switch (scene.scene) {
        case 2:
            // The size test guards the index: actor 3 needs at least four actors.
            if (frame >= vuduza_fx_frames(ctx, 1560) && actors.size() >= 4) creature_motion_fx(ctx, actors[3]);
            break;
        case 3:
            if (actors.size() >= 3) creature_motion_fx(ctx, actors[2]);
            break;
        case 4:
            // Both limits belong to the window: unscaled, frames 150 and 220 still burst, 149 and
            // 221 do not.
            if (frame < vuduza_fx_frames(ctx, 150) || frame > vuduza_fx_frames(ctx, 220) || actors.size() < 4) break;
            {
                const std::array<float, 4> p = scene_joint_position(actors[3], 0);
                vuduza_scene_burst(ctx, Ps2Vec{f(p[0]), f(p[1]), f(p[2]), f(p[3])});
            }
            break;
        default:
            break;
    }
}

}  // namespace qz::game
