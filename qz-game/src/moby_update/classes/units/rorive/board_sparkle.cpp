// The board sparkle emitter of level 5 (see board_sparkle.hpp).
#include "qz-game/src/moby_update/classes/units/rorive/board_sparkle.hpp"

#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/particles/type67.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using host_words::f;

constexpr uint8_t kBoardSparkleAux = 128;
constexpr uint16_t kBoardSparkleHiddenStill = 0x41;
constexpr int kBoardSparklesPerTick = 3;
constexpr uint8_t kBoardSparkleType = 67;

// A missing view counts as out of view, so the caller stops before any random number is drawn.
bool board_sparkle_in_view(const ServicesContext& ctx, const MobyRecord& m) {
    if (ctx.view == nullptr) return false;
    return !sphere_outside_view(*ctx.view, f(128.0f), {m.position.x, m.position.y, m.position.z, f(8.0f)});
}

void board_sparkle_emit(ServicesContext& ctx, uint64_t slot) {
    Type67Params p;
    p.has_moby = true;
    p.moby = narrow<uint32_t>(slot);
    // The two angles come from the shared seed in this order; swapping them changes the result for
    // the same seed.
    p.angle_a = ps2_rand_angle(ctx.seed).to_host();
    p.angle_b = ps2_rand_angle(ctx.seed).to_host();
    // The life goes into the particle's 16-bit field as the console stores it.
    p.frames = wrapping_cast<int16_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, 40));
    p.mode = 1;
    p.red = 127;
    // This runs before the spawn is tried, so it is reached even when no particle comes of it.
    particle_type_count(ctx.game, kBoardSparkleType);
    // Without a particle store the two angles have already been drawn, and one more number is
    // drawn here, so the seed still moves on.
    if (ctx.particles == nullptr) {
        rand_next(ctx.seed);
        return;
    }
    if (!particle_type67_spawn(*ctx.particles, ctx.seed, p).first) particle_spawn_failed(ctx.game);
}

}  // namespace

void rorive_board_sparkle_update(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    if (m.state == 0) {
        m.activation_distance = kBoardSparkleAux;
        m.state = 1;
        m.flags |= kBoardSparkleHiddenStill;
        // The set-up tick ends here; sparkles can start on the next one.
        return;
    }
    if (m.state != 1) return;
    // Both conditions are tested once, before the loop, so a tick gives either three attempts or
    // none.
    if (!board_sparkle_in_view(ctx, m) || ctx.hero.state_kind != hero_kind::kHoverboard) return;
    for (int i = 0; i < kBoardSparklesPerTick; ++i) board_sparkle_emit(ctx, slot);
}

}  // namespace qz::game
