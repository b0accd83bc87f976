/*
 * Small steps that creature updates share, working on one moby's row in the context's table. A hit
 * is copied out of the damage table and its direction can then be handed on as a knock. The target
 * search fills a block of the moby's private bytes at an offset the caller picks, so that block
 * must hold 72 bytes from there. Path lookups treat a bad index as an empty path, and hold and
 * release calls go straight to the capture code.
 */
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"

#include <bit>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/capture/capture_record.hpp"
#include "qz-game/src/moby_update/classes/capture_tick.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

DamageRecord creature_hit_record(ServicesContext& ctx, uint64_t moby) { return creature_hit_record(ctx, moby, 0x330000u); }

// Without a usable hit the result is a default record with just source_kind set to kNoHitKind, so
// callers test that field before reading the rest. A refused entry also sets damage_slot to 255,
// which changes the moby even though this looks like a plain read.
DamageRecord creature_hit_record(ServicesContext& ctx, uint64_t moby, uint32_t live_bits) {
    DamageRecord none;
    none.source_kind = kNoHitKind;
    const std::optional<uint8_t> e = damage_current_entry(ctx.table, ctx.game.damage_table, moby);
    if (!e) return none;
    const DamageRecord& rec = at(ctx.game.damage_table.records, *e);
    if ((wrapping_cast<uint32_t>(rec.hit_kind) & live_bits) == 0) {
        ctx.table[moby].damage_slot = 255;
        return none;
    }
    return rec;
}

CreatureKnock creature_knock_of(const HitReaction& r) {
    if (r.record.source_kind == kNoHitKind) return {};
    const Ps2Vec& d = r.record.direction;
    // The marker is compared by its bits, so a value merely close to it does not count.
    return {creature_host::f(d.x), creature_host::f(d.y), creature_host::f(d.z), d.w.bits == kPlanarPushMarker};
}

float creature_angle_of(float x, float y) {
    // The comparison treats -0 as 0; an IEEE atan2 would give pi for y = 0, x = -0.
    if (x == 0.0f && y == 0.0f) return 0.0f;
    return host::atan2_f32(y, x);
}

float creature_angle_to(float x0, float y0, float x1, float y1) { return creature_angle_of(x1 - x0, y1 - y0); }

bool region_index_valid(const GameState& game, int32_t n) {
    return n >= 0 && static_cast<uint64_t>(n) < game.path_table.size();
}

std::vector<PolylinePoint> region_points(const GameState& game, int32_t n) {
    std::vector<PolylinePoint> out;
    if (!region_index_valid(game, n)) return out;
    for (const Ps2Vec& p : at(game.path_table, static_cast<uint64_t>(n))) out.push_back(creature_host::vec(p));
    return out;
}

TargetPick creature_target_record(ServicesContext& ctx, uint64_t moby, float range, bool region_valid, int32_t region,
                                  uint64_t base) {
    TargetPick pick;
    creature_find_target(pick, ctx, moby, range, {}, region_valid ? 1u : 0u, region);
    MobyArray& t = ctx.table;
    pvar_write_vec4(t, moby, base, pick.position);
    pvar_write_vec4(t, moby, base + 16, pick.rotation);
    pvar_write_vec4(t, moby, base + 32, pick.aim_point);
    pvar_write_vec4(t, moby, base + 48, pick.aim_point_alt);
    pvar_write_u32(t, moby, base + 64, pick.found != 0 ? narrow<uint32_t>(pick.index + 1) : 0u);
    pvar_write_u32(t, moby, base + 68, pick.mode);
    if (pick.found == 0) {
        // The fallback overwrites two fields of the block after the search's values went in; the
        // status at base + 68 stays the search's. Rows are stored plus one, so a hero in row 0 is
        // written as 1 and 0 is left to mean nobody.
        pvar_write_u32(t, moby, base + 64, ctx.hero_found ? narrow<uint32_t>(ctx.hero_slot + 1) : 0u);
        pvar_write_vec4(t, moby, base, ctx.hero.position);
    }
    return pick;
}

uint32_t creature_rig_update(ServicesContext& ctx, uint64_t moby, uint64_t base) {
    return capture_tick(ctx, moby, base);
}

void creature_rig_exit_zapper(ServicesContext& ctx, uint64_t moby) { release_reset_kind6(ctx, moby); }

void anim_unless_current(ServicesContext& ctx, uint64_t moby, uint8_t s, int32_t n) {
    if (ctx.table[moby].anim.current_sequence == s) return;
    moby_play_anim(ctx, moby, s, 0, creature_host::scaled_frames(ctx, n));
}

float creature_distance_to_view(const ServicesContext& ctx, uint64_t moby) {
    const creature_host::Vec4 p = creature_host::vec(ctx.table[moby].position);
    const creature_host::Vec4 v = creature_host::vec(ctx.view_position);
    const float dx = v[0] - p[0], dy = v[1] - p[1], dz = v[2] - p[2];
    return host::sqrt_f32(dx * dx + dy * dy + dz * dz);
}

}  // namespace qz::game
