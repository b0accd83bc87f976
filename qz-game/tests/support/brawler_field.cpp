#include "qz-game/tests/support/brawler_field.hpp"

#include <bit>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/brawler.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"

namespace qz::game::test {

namespace bfp = brawler_pvar;
namespace bfh = creature_host;

BrawlerRig::BrawlerRig(int statics) : UnitArena(statics) {
    animated(kDedazaBrawlerClass, 10, 48);
    auto p = [](float px, float py) { return bfh::point(px, py, 8, 0); };
    game().path_table.push_back({p(100, 146), p(108, 146), p(112, 152), p(96, 152)});
    hero_at(140, 100);
    ctx.seed = 0x5a17u;
}

void BrawlerRig::brawler(uint64_t row, float px, float py, int32_t patrol) {
    MobyRecord& m = moby(row);
    m.class_id = kDedazaBrawlerClass;
    m.state = brawler_state::kStart;
    m.always_active = 1;
    m.pvars.assign(bfp::kSize, 0);
    place(row, px, py, 8);
    m.matrix = {};
    m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = formats::ps2::kOne;
    set_i(row, bfp::kArea, patrol == -1 ? kUnitTerritory : -1);
    set_i(row, bfp::kPatrolPath, patrol);
    set_i(row, bfp::kPatrolPoint, 0);
    set_i(row, bfp::kGuardCuboids, kUnitPostCuboid);
    set_i(row, bfp::kGuardCuboids + 4, kUnitWakeCuboid);
    set_i(row, bfp::kGuardCuboids + 8, -1);
    set_i(row, bfp::kGuardCuboids + 12, -1);
    set_i(row, bfp::kVoice, -1);
    setf(row, bfp::kSight, 8.0f);
}

void BrawlerRig::weighty(uint64_t row) { pvar_write_u8(ctx.table, row, 40, 1); }

void BrawlerRig::step(uint64_t row) {
    dedaza_brawler_update(ctx, row);
    if (!gone(row)) moby_anim_advance(ctx, row);
}

void BrawlerRig::hit_from(uint64_t row, uint16_t source_class, float strength) {
    HitTemplate h;
    if (source_class != 0) {
        moby(kBrawlerHitter).class_id = source_class;
        moby(kBrawlerHitter).state = 1;
        place(kBrawlerHitter, 100, 110, 8);
        h.source_kind = 1;
        h.source = kBrawlerHitter;
    }
    h.hit_kind = 0x10000;
    h.strength = bfh::w(strength);
    h.direction_present = 1;
    h.direction = bfh::point(1, 0, 1, 0);
    damage_submit(ctx.table, game().damage_table, row, h);
}

void BrawlerRig::set_i(uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(ctx.table, row, at, std::bit_cast<uint32_t>(v));
}
float BrawlerRig::f(uint64_t row, uint64_t at) { return bfh::pvar_f32(ctx.table, row, at); }
void BrawlerRig::setf(uint64_t row, uint64_t at, float v) { bfh::set_pvar_f32(ctx.table, row, at, v); }
uint8_t BrawlerRig::state(uint64_t row) { return moby(row).state; }
float BrawlerRig::x(uint64_t row) { return bfh::f(moby(row).position.x); }
float BrawlerRig::y(uint64_t row) { return bfh::f(moby(row).position.y); }

}  // namespace qz::game::test
