#include "qz-game/tests/support/rarovi_arena.hpp"

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/guard.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"

namespace qz::game::test {

namespace rarena_p = rarovi_guard_pvar;

RaroviArena::RaroviArena(int statics) : UnitArena(statics) {
    animated(kRaroviGuardClass, 24, 32);
    auto& paths = game().path_table;
    auto p = [](float x, float y) { return creature_host::point(x, y, 8, 0); };
    paths.push_back({p(100, 100), p(140, 100), p(140, 140), p(100, 140)});
    paths.push_back({p(110, 110), p(130, 110), p(130, 130)});
}

void RaroviArena::set_i32(uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(ctx.table, row, at, static_cast<uint32_t>(v));
}

void RaroviArena::guard(uint64_t row, float x, float y, uint8_t state, int32_t area, float heading) {
    MobyRecord& m = moby(row);
    m.class_id = kRaroviGuardClass;
    m.state = state;
    m.pvars.assign(rarena_p::kBlock, 0);
    place(row, x, y, 8);
    m.rotation.z = creature_host::w(heading);
    set_i32(row, rarena_p::kArea, area);
    for (uint64_t at : {rarena_p::kPatrol, rarena_p::kAlarm, rarena_p::kLinkA, rarena_p::kLinkB, rarena_p::kWatchGroup,
                        rarena_p::kActivationA, rarena_p::kActivationB, rarena_p::kSleepA, rarena_p::kSleepB})
        set_i32(row, at, -1);
    for (uint64_t k = 0; k < 4; ++k) set_i32(row, rarena_p::kStartLinks + 4 * k, -1);
    creature_host::set_pvar_f32(ctx.table, row, rarena_p::kHealth, 3.0f);
    pvar_write_u16(ctx.table, row, rarena_p::kDamageShort, 3);
    pvar_write_u8(ctx.table, row, rarena_p::kDamageByteA, 2);
    pvar_write_u8(ctx.table, row, rarena_p::kUnaware, 1);
    solid(row, 0.6f);
    m.flags = static_cast<uint16_t>(m.flags | moby_flag::kTakesHits);
}

void RaroviArena::fellow(uint64_t row, float x, float y, uint8_t state) {
    MobyRecord& m = moby(row);
    m.class_id = kRaroviFellowClass;
    m.state = state;
    m.pvars.assign(64, 0);
    place(row, x, y, 8);
}

void RaroviArena::hit_from(uint64_t row, uint64_t source, float strength) {
    HitTemplate h;
    h.source_kind = 1;
    h.source = source;
    h.hit_kind = 0x10000;
    h.strength = creature_host::w(strength);
    h.direction_present = 1;
    h.direction = creature_host::point(1, 0, 1, 0);
    damage_submit(ctx.table, game().damage_table, row, h);
}

}  // namespace qz::game::test
