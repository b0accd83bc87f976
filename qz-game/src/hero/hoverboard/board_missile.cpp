/*
 * Creates a board missile and fills in the state its flight starts from. The launch asks the game
 * services for a moby of the missile's class and, only if that gives a usable row, hands the row
 * to the priming step, which writes the moby record, the private block and the rotation rows. A
 * failed spawn returns before anything is primed.
 */
#include "qz-game/src/hero/hoverboard/board_missile.hpp"

#include <bit>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/engine_services.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

namespace {

namespace bmf = board_missile_field;

constexpr Ps2Float kBoardMissileSpeed{0x3EB33333u};   // 0.35
constexpr Ps2Float kBoardMissileGrowth{0x40133333u};  // 2.3
constexpr uint16_t kBoardMissileLife = 300;

}  // namespace

void board_missile_prime(MobyArray& mobys, uint64_t row, Ps2Float heading, Ps2Float pitch, uint64_t owner,
                         const Ps2Vec& position, uint64_t target_flag, uint64_t target) {
    // Must come before the writes below: the last field starts at byte 24 and takes four bytes,
    // which is just the 28 asked for.
    pvar_extend(mobys, row, bmf::kSize);
    MobyRecord& m = mobys[row];
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = 255;
    m.rotation = {ps2::kZero, pitch, heading, ps2::kZero};
    m.state = board_missile_state::kFlying;
    pvar_write_u32(mobys, row, bmf::kOwner, narrow<uint32_t>(owner + 1));
    pvar_write_u16(mobys, row, bmf::kLife, kBoardMissileLife);
    pvar_write_u16(mobys, row, bmf::kAge, 0);
    pvar_write_u32(mobys, row, bmf::kTarget, (target_flag & 1u) != 0 ? narrow<uint32_t>(target + 1) : 0u);
    pvar_write_f32(mobys, row, bmf::kSpeed, kBoardMissileSpeed);
    pvar_write_f32(mobys, row, bmf::kHeadingTurn, ps2::kZero);
    pvar_write_f32(mobys, row, bmf::kPitchTurn, ps2::kZero);
    MobyRecord& n = mobys[row];
    n.position = {position.x, position.y, position.z, n.position.w};
    // Multiplies the scale the spawned moby already has, so priming the same row twice would grow
    // it twice.
    n.scale = n.scale * kBoardMissileGrowth;
    const formats::Ps2Mat34 rows = formats::euler_to_matrix(ps2::kZero, pitch, heading);
    // The matrix is flat with four lanes to a row, so r = 1 fills elements 4 to 7; this loop
    // leaves elements past 11 as they were.
    for (uint64_t r = 0; r < 3; ++r) {
        const Ps2Vec& v = qz::at(rows, r);
        qz::at(n.matrix, 4 * r + 0) = v.x;
        qz::at(n.matrix, 4 * r + 1) = v.y;
        qz::at(n.matrix, 4 * r + 2) = v.z;
        qz::at(n.matrix, 4 * r + 3) = ps2::kZero;
    }
}

std::pair<bool, uint64_t> board_missile_launch(MobyArray& mobys, GameServices& game, uint64_t time,
                                               Ps2Float heading, Ps2Float pitch, uint64_t owner,
                                               const Ps2Vec& position, uint64_t target_flag, uint64_t target) {
    const SpawnedMoby spawned = game.spawn_class_moby(mobys, kBoardMissileClass, time);
    if (spawned.found != 1 || spawned.row >= mobys.size()) return {false, 0};
    board_missile_prime(mobys, spawned.row, heading, pitch, owner, position, target_flag, target);
    return {true, spawned.row};
}

}  // namespace qz::game
