#include "qz-game/src/moby_update/classes/drone.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace drone_pv = drone_pvar;
using host_words::f;
using host_words::h;
using DroneVec = std::array<float, 4>;

constexpr uint8_t kLaunchCircling = 2;

DroneVec launch_vec(const Ps2Vec& v) { return {h(v.x), h(v.y), h(v.z), h(v.w)}; }
Ps2Vec launch_words(const DroneVec& v) { return {f(v[0]), f(v[1]), f(v[2]), f(v[3])}; }
void launch_put(MobyArray& t, uint64_t row, uint64_t offset, float v) { pvar_write_f32(t, row, offset, f(v)); }

}  // namespace

bool spawn_chained_projectiles(ServicesContext& ctx, float angle) {
    DroneSlots& squad = ctx.game.drone_slots;
    if (!ctx.hero_found || ctx.hero_slot >= ctx.table.size() || squad.period >= kDroneSquad) return false;
    const size_t missing = kDroneSquad - squad.period;
    uint64_t previous = 0;  // row + 1 of the drone spawned just before, 0 none
    for (size_t n = 0; n < missing; ++n) {
        const SlotSpawn spawn = spawn_moby(ctx, kDroneClass);
        if (!spawn.taken) {
            previous = 0;
            continue;
        }
        MobyArray& t = ctx.table;
        const uint64_t row = spawn.slot;
        const MobyRecord& hero = t[ctx.hero_slot];
        // Ahead of and above the hero moby: its forward and up rows added.
        const DroneVec base = launch_vec(hero.position);
        const std::array<Ps2Float, 16>& mat = hero.matrix;
        const DroneVec offset{h(mat[0]) + h(mat[8]), h(mat[1]) + h(mat[9]), h(mat[2]) + h(mat[10]), 0.0f};
        const uint32_t render_word = hero.render_word;
        MobyRecord& m = t[row];
        m.position = launch_words({base[0] + offset[0], base[1] + offset[1], base[2] + offset[2], h(m.position.w)});
        m.reserved_word = 511;
        m.spawn_mark = 255;
        // Updated wherever it is, as its draw word says: a drone left with
        // no update distance would never be updated, and the squad would
        // hang where it was launched.
        m.activation_distance = 255;
        m.state = kLaunchCircling;
        m.reward_slot = 0;
        pvar_extend(t, row, drone_pv::kBlock);
        pvar_write_u32(t, row, drone_pv::kChainLink, narrow<uint32_t>(previous));
        t[row].render_word = render_word;
        squad.period = wrapping_cast<uint8_t>(squad.period + 1u);
        // Its offset from the hero moby as placed.
        const DroneVec at_ = launch_vec(t[row].position);
        const float dx = at_[0] - base[0], dy = at_[1] - base[1], dz = at_[2] - base[2];
        const float flat = host::sqrt_f32(dx * dx + dy * dy);
        launch_put(t, row, drone_pv::kRingAngle, host::atan2_f32(dy, dx));
        launch_put(t, row, drone_pv::kTilt, dz == 0.0f && flat == 0.0f ? 0.0f : host::atan2_f32(dz, flat));
        launch_put(t, row, drone_pv::kRadiusFactor, flat);
        // The first free squad entry takes the drone; 6 when none is free.
        size_t slot = kDroneSquad;
        for (size_t i = 0; i < kDroneSquad; ++i) {
            if (!at(squad.rows, i)) {
                at(squad.rows, i) = row;
                slot = i;
                break;
            }
        }
        pvar_write_u8(t, row, drone_pv::kSquadIndex, narrow<uint8_t>(slot));
        pvar_write_u8(t, row, drone_pv::kSpawnByte, 100);
        launch_put(t, row, drone_pv::kHeight, h(ctx.hero.position.z));
        launch_put(t, row, drone_pv::kDisplacement, 0.25f * host::cos_f32(angle));
        launch_put(t, row, drone_pv::kDisplacement + 4, 0.25f * host::sin_f32(angle));
        launch_put(t, row, drone_pv::kDisplacement + 8, 0.25f);
        launch_put(t, row, drone_pv::kDisplacement + 12, 0.0f);
        previous = strict_add(row, uint64_t{1});
    }
    return true;
}

}  // namespace qz::game
