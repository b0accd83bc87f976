/*
 * Counts a request for a type-69 particle, then spawns it if there is a particle system and hands
 * back its slot; the request counts even when nothing is made.
 */
#include "qz-game/src/moby_update/classes/units/shared/unit_spark.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/particles/type69.hpp"

namespace qz::game {

namespace {
constexpr uint8_t kUnitSparkType = 69;
constexpr uint32_t kUnitSparkAlpha = 127;
}  // namespace

std::optional<uint32_t> unit_spark(ServicesContext& ctx, const Ps2Vec& point, const Ps2Vec& velocity, uint64_t row) {
    particle_type_count(ctx.game, kUnitSparkType);
    if (ctx.particles == nullptr) return std::nullopt;
    // Row 0 gives reference 1; the sum is made in 64 bits and only then cut to 32.
    const uint32_t reference = wrapping_cast<uint32_t>(strict_add(row, uint64_t{1}));
    const auto [ok, slot] = particle_type69_spawn(*ctx.particles, ctx.seed, point, velocity, kUnitSparkAlpha, reference);
    if (!ok) {
        particle_spawn_failed(ctx.game);
        return std::nullopt;
    }
    return slot;
}

}  // namespace qz::game
