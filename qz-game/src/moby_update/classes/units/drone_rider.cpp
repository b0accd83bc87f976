/*
 * Spawns one moby at a carrier's position and rotation, sizes and fills its pvar block, links it
 * to the carrier's row and refreshes the grid last, once the position is set. When no slot is
 * taken it returns an empty result before any row is written here.
 */
#include "qz-game/src/moby_update/classes/units/drone_rider.hpp"

#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

constexpr uint64_t kDroneRiderBlock = 128;
constexpr uint64_t kDroneRiderCleared = 32;
constexpr uint64_t kDroneRiderWord = 16;
constexpr uint32_t kDroneRiderWordValue = 32;

}  // namespace

DroneRiderSpawn spawn_drone_rider(ServicesContext& ctx, uint64_t carrier) {
    // The carrier is read before the spawn, so that a bad row stops before
    // anything changes.
    const Ps2Vec position = ctx.table[carrier].position;
    const Ps2Vec rotation = ctx.table[carrier].rotation;
    const SlotSpawn s = spawn_moby(ctx, kDroneRiderClass);
    if (!s.taken) return {};
    const uint64_t row = s.slot;
    pvar_extend(ctx.table, row, kDroneRiderBlock);
    MobyRecord& m = ctx.table[row];
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = 127;
    m.state = 0;
    m.position = position;
    m.rotation = rotation;
    // The parent link: set (1) and the carrier's row.
    m.reserved_pair = {1, carrier};
    // Offsets 0, 4 and so on up to 28 are zeroed, which includes the word at 16. The write of 32
    // below must therefore come second, or the loop would erase it.
    for (uint64_t offset = 0; offset < kDroneRiderCleared; offset += 4) pvar_write_u32(ctx.table, row, offset, 0);
    pvar_write_u32(ctx.table, row, kDroneRiderWord, kDroneRiderWordValue);
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, row);
    return {1, row};
}

}  // namespace qz::game
