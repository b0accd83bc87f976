#include "qz-game/src/hero/hoverboard/board_missile.hpp"

#include <vector>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

namespace {

namespace bmf = board_missile_field;

void board_missile_put_u32(std::vector<uint8_t>& b, uint64_t offset, uint32_t v) {
    for (uint64_t i = 0; i < 4; ++i) qz::at(b, offset + i) = static_cast<uint8_t>(v >> (8 * i));
}

constexpr Ps2Float kBoardMissileSpeed{0x3EB33333u};  // 0.35
constexpr Ps2Float kBoardMissileGrowth{0x40133333u};  // 2.3

}  // namespace

void board_missile_spawn(MobyArray& mobys, GameServices& game, uint64_t frame, Ps2Float yaw, Ps2Float pitch,
                         uint64_t owner_moby, const Ps2Vec& position, uint64_t tag, uint64_t target_row) {
    const SpawnedMoby spawned = game.spawn_class_moby(mobys, kBoardMissileClass, frame);
    if (spawned.found != 1 || spawned.row >= mobys.size()) return;
    MobyRecord& m = mobys[spawned.row];
    m.position = position;
    m.rotation = {ps2::kZero, pitch, yaw, m.rotation.w};
    m.scale = m.scale * kBoardMissileGrowth;
    std::vector<uint8_t> block(bmf::kSize, 0);
    board_missile_put_u32(block, bmf::kOwner, narrow<uint32_t>(owner_moby + 1));
    board_missile_put_u32(block, bmf::kTarget, tag == 1 ? narrow<uint32_t>(target_row + 1) : 0u);
    board_missile_put_u32(block, bmf::kSpeed, kBoardMissileSpeed.bits);
    board_missile_put_u32(block, bmf::kLife, 300);
    m.pvars = std::move(block);
}

}  // namespace qz::game
