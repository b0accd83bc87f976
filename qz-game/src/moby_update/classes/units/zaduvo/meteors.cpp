// The meteor module's shatter (see meteors.hpp).
#include "qz-game/src/moby_update/classes/units/zaduvo/meteors.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr int32_t kShatterSound = 4;
constexpr int kShatterPieces = 12, kShatterSmallPieces = 4;
constexpr uint16_t kShatterSmallClass = 357, kShatterClassA = 358, kShatterClassB = 359;

float shatter_rand(ServicesContext& ctx, float a, float b) { return rand_float_host(ctx.seed, a, b); }

}  // namespace

void zaduvo_meteors_shatter(ServicesContext& ctx, uint64_t row) {
    const int32_t link = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, row, kMeteorShatterLink));
    if (link <= 0 || uint64_t(link) - 1 >= ctx.table.size()) return;
    const uint64_t linked = uint64_t(link) - 1;
    push_moby_event(ctx, kShatterSound, 0, row);
    for (int i = 0; i < kShatterPieces; ++i) {
        const float speed = shatter_rand(ctx, 1.0f, 4.0f);
        const float dx = shatter_rand(ctx, -0.625f, 0.625f), dy = shatter_rand(ctx, -0.625f, 0.625f);
        const float dz = shatter_rand(ctx, 0.0f, 1.25f);
        const float len = host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
        Ps2Vec velocity{};
        if (len != 0.0f) {
            velocity = {host_words::f(dx / len * speed / 60.0f), host_words::f(dy / len * speed / 60.0f),
                        host_words::f(dz / len * speed / 60.0f), host_words::f(0.0f)};
        }
        const Ps2Vec& from = ctx.table[row].position;
        const Ps2Vec position{host_words::f(host_words::h(from.x) + dx), host_words::f(host_words::h(from.y) + dy),
                              host_words::f(host_words::h(from.z) + (0.5f + dz)), from.w};
        uint16_t class_id = kShatterSmallClass;
        float low = 0.3f, high = 0.6f;
        if (i >= kShatterSmallPieces) {
            class_id = rand_bit16(rand_next(ctx.seed)) ? kShatterClassB : kShatterClassA;
            low = 0.5f;
            high = 0.7f;
        }
        spawn_child_moby(ctx, low, high, linked, velocity, position, Ps2Vec{}, class_id, 0);
    }
    despawn_moby(ctx, linked);
    pvar_write_f32(ctx.table, row, kMeteorShatterLink, host_words::f(0.0f));
}

}  // namespace qz::game
