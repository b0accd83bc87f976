#include "qz-game/src/moby_update/classes/units/dodiv/small.hpp"

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace dsl_pv = dodiv_slider_pvar;
namespace dsl_st = dodiv_slider_state;
namespace dps_pv = dodiv_piston_pvar;
namespace dps_st = dodiv_piston_state;

constexpr Ps2Float dsm_c(float v) { return Ps2Float::from_host(v); }

constexpr uint32_t kDodivBarrierBlastFlag = 0x20000;
constexpr uint64_t kDodivBarrierAttackerKind = 1;
constexpr uint16_t kDodivBarrierClassA = 172;
constexpr uint16_t kDodivBarrierClassB = 153;
constexpr Ps2Float kDodivBarrierFront = dsm_c(0.25f);
constexpr uint16_t kDodivBarrierRender = 128;

constexpr Ps2Float kDodivSliderStep = dsm_c(0.016666668f);
constexpr Ps2Float kDodivSliderTravel = dsm_c(3.75f);
constexpr uint32_t kDodivSliderLevel = 10;
constexpr uint64_t kDodivSliderByte = 80;
constexpr uint64_t kDodivSliderBytes = 128;

constexpr Ps2Float kDodivPistonTravel = dsm_c(1.5f);
constexpr int32_t kDodivPistonTicks = 45;
constexpr int32_t kDodivPistonRest = 120;
constexpr uint32_t kDodivPistonSound = 1033;

// Whether the blast of `attacker` comes from the barrier's front: the
// barrier lies more than 0.25 ahead of it along the barrier's row 0.
bool dodiv_barrier_from_front(const MobyRecord& barrier, const MobyRecord& attacker) {
    const Ps2Float dx = barrier.position.x - attacker.position.x;
    const Ps2Float dy = barrier.position.y - attacker.position.y;
    const Ps2Float dz = barrier.position.z - attacker.position.z;
    const auto& r = barrier.matrix;
    return dx * r[0] + dy * r[1] + dz * r[2] > kDodivBarrierFront;
}

void dodiv_piston_rest(ServicesContext& ctx, uint64_t slot, uint8_t next) {
    MobyArray& t = ctx.table;
    const int32_t wait = wrapping_cast<int32_t>(pvar_read_u32(t, slot, dps_pv::kWait));
    if (wait > 1) {
        pvar_write_u32(t, slot, dps_pv::kWait, wrapping_cast<uint32_t>(wait - 1));
        return;
    }
    pvar_write_u32(t, slot, dps_pv::kWait, 0);
    moby_play_sound(ctx, kDodivPistonSound, 0, slot);
    t[slot].state = next;
}

void dodiv_piston_arrive(ServicesContext& ctx, uint64_t slot, Ps2Float z, uint8_t next) {
    MobyArray& t = ctx.table;
    t[slot].position.z = z;
    const int32_t wait = formats::ps2_scale_frames(ctx.game.frame_time_factor, kDodivPistonRest);
    pvar_write_u32(t, slot, dps_pv::kWait, wrapping_cast<uint32_t>(wait));
    t[slot].state = next;
}

}  // namespace

void dodiv_small_barrier_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (moby_spawn_id_marked(ctx.game, t, slot)) {
        despawn_moby(ctx, slot);
        return;
    }
    t[slot].render_word = kDodivBarrierRender;
    for (DamageRecord& r : ctx.game.damage_table.records) {
        if (r.target != slot) continue;
        if ((wrapping_cast<uint32_t>(r.hit_kind) & kDodivBarrierBlastFlag) == 0) continue;
        if (r.source_kind != kDodivBarrierAttackerKind) continue;
        // An attacker index outside the table names no moby of the two classes.
        if (r.source < t.size()) {
            const MobyRecord& attacker = t[r.source];
            const bool blast = attacker.class_id == kDodivBarrierClassA || attacker.class_id == kDodivBarrierClassB;
            if (blast && dodiv_barrier_from_front(t[slot], attacker)) {
                moby_mark_destroyed(ctx, slot);
                despawn_moby(ctx, slot);
                return;
            }
        }
        r.target = wrapping_cast<uint64_t>(int64_t{-1});
    }
}

void dodiv_slider_update(ServicesContext& ctx, uint64_t slot) {
    pvar_extend(ctx.table, slot, dsl_pv::kBlock);
    MobyArray& t = ctx.table;
    switch (t[slot].state) {
        case dsl_st::kWaiting:
            pvar_write_vec4(t, slot, dsl_pv::kStart, t[slot].position);
            if (moby_spawn_id_marked(ctx.game, t, slot)) t[slot].state = dsl_st::kSliding;
            break;
        case dsl_st::kSliding: {
            MobyRecord& me = t[slot];
            const Ps2Float end = pvar_read_vec4(t, slot, dsl_pv::kStart).y - kDodivSliderTravel;
            me.position.y = me.position.y - kDodivSliderStep;
            if (me.position.y <= end) {
                GameState& g = ctx.game;
                g.pending_respawn_ids[me.spawn_id] = wrapping_cast<uint8_t>(me.respawn_group + 2);
                me.state = dsl_st::kOpen;
                if (g.current_level == kDodivSliderLevel) {
                    if (g.level_bytes.size() < kDodivSliderBytes) g.level_bytes.resize(kDodivSliderBytes, 0);
                    set_level_byte(g, kDodivSliderByte, 1);
                }
            }
            break;
        }
        case dsl_st::kOpen:
            t[slot].position.y = pvar_read_vec4(t, slot, dsl_pv::kStart).y - kDodivSliderTravel;
            break;
        default: break;
    }
}

void dodiv_piston_update(ServicesContext& ctx, uint64_t slot) {
    pvar_extend(ctx.table, slot, dps_pv::kBlock);
    MobyArray& t = ctx.table;
    const int32_t ticks = formats::ps2_scale_frames(ctx.game.frame_time_factor, kDodivPistonTicks);
    const Ps2Float step = kDodivPistonTravel / formats::ps2_int_to_float(ticks);
    switch (t[slot].state) {
        case dps_st::kPlaced:
            pvar_write_f32(t, slot, dps_pv::kFixedF32, dsm_c(0.0f));
            pvar_write_u16(t, slot, dps_pv::kFixedU16, 0);
            pvar_write_u8(t, slot, dps_pv::kFixedByte, 4);
            pvar_write_u16(t, slot, dps_pv::kFixedU16b, 5);
            pvar_write_vec4(t, slot, dps_pv::kStart, t[slot].position);
            t[slot].state = dps_st::kRising;
            break;
        case dps_st::kRising: {
            const Ps2Float top = pvar_read_vec4(t, slot, dps_pv::kStart).z + kDodivPistonTravel;
            t[slot].position.z = t[slot].position.z + step;
            if (t[slot].position.z >= top) dodiv_piston_arrive(ctx, slot, top, dps_st::kRestingHigh);
            break;
        }
        case dps_st::kSinking: {
            const Ps2Float bottom = pvar_read_vec4(t, slot, dps_pv::kStart).z;
            t[slot].position.z = t[slot].position.z - step;
            if (t[slot].position.z <= bottom) dodiv_piston_arrive(ctx, slot, bottom, dps_st::kRestingLow);
            break;
        }
        case dps_st::kRestingHigh: dodiv_piston_rest(ctx, slot, dps_st::kSinking); break;
        case dps_st::kRestingLow: dodiv_piston_rest(ctx, slot, dps_st::kRising); break;
        default: break;
    }
}

}  // namespace qz::game
