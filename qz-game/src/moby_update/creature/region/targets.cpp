/*
 * Picks whom a creature goes after and turns the distance to that pick into the next step of a
 * pack creature. creature_find_target fills a TargetPick from the hero first and then from two
 * scans over decoy mobys. creature_engage_target takes such a pick with its distance and chooses
 * between alert, attack and chase from the creature's private variables. Before an attack it asks
 * pack_nearest_to_target, which makes a pick of its own instead of using the caller's. The private
 * variables at 326 and 334 carry the alert from one call to the next.
 */
#include "qz-game/src/moby_update/creature/region/targets.hpp"

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

namespace {

// Height plays no part: a target straight above the creature is at distance 0.
float ground_distance(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = a.x.to_host() - b.x.to_host(), dy = a.y.to_host() - b.y.to_host();
    return host::sqrt_f32(dx * dx + dy * dy);
}

// In the shape's own space the cuboid spans -1 to 1 on each axis, faces included. The comparison
// is negated so that a NaN coordinate counts as outside. A number without a shape contains
// nothing, so as an exclusion volume it excludes nobody.
bool inside_volume(const GameState& game, int32_t volume, const Ps2Vec& p) {
    const formats::LevelShape* shape =
        formats::level_shape(game.shared_level_record->shapes, formats::ShapeKind::Cuboid, volume);
    if (shape == nullptr) return false;
    const auto local = formats::point_to_shape_space(*shape, {p.x.to_host(), p.y.to_host(), p.z.to_host()});
    for (float v : local)
        if (!(v <= 1.0f && v >= -1.0f)) return false;
    return true;
}

bool inside_any(const GameState& game, std::span<const int32_t> volumes, const Ps2Vec& p) {
    for (int32_t v : volumes)
        if (v != -1 && inside_volume(game, v, p)) return true;
    return false;
}

// A negative region contains no point, so a search confined to region -1 accepts nobody.
// creature_engage_target differs: it skips its region test for a negative number.
bool in_region(const ServicesContext& ctx, int32_t region, const Ps2Vec& p) {
    if (region < 0) return false;
    return region_contains(ctx, static_cast<uint64_t>(region), p.x.to_host(), p.y.to_host());
}

Ps2Vec raised(const Ps2Vec& p) { return {p.x, p.y, Ps2Float::from_host(p.z.to_host() + 0.6f), p.w}; }

using creature_host::scaled_frames;

float pvar_f(const ServicesContext& ctx, uint64_t row, uint64_t offset) {
    return pvar_read_word(ctx.table, row, offset).to_host();
}
int32_t pvar_i32(const ServicesContext& ctx, uint64_t row, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(ctx.table, row, offset));
}
int16_t pvar_i16(const ServicesContext& ctx, uint64_t row, uint64_t offset) {
    return wrapping_cast<int16_t>(pvar_read_u16(ctx.table, row, offset));
}

}  // namespace

// The sign is tested before the cast, since -1 as uint64_t would be a huge index, and the table is
// read only after both bounds hold.
bool region_is_valid(const GameState& game, int32_t region) {
    if (region < 0 || static_cast<uint64_t>(region) >= game.path_table.size()) return false;
    return !game.path_table[static_cast<size_t>(region)].empty();
}

// The range limits the decoys alone; the hero is taken at any distance. A decoy that passes
// replaces the hero even when the hero is nearer.
void creature_find_target(TargetPick& out, ServicesContext& ctx, uint64_t row, float range,
                          std::span<const int32_t> volumes, uint32_t region_flag, int32_t region) {
    const HeroRecord& hero = ctx.hero;
    const bool with_list = !volumes.empty();
    bool found = false;
    uint64_t index = out.index;
    uint32_t mode = target_mode::kNone;
    if (hero.state_kind != 24 && hero.state != 114) {
        bool allowed = true;
        // The hero is confined only by the flag value 1 exactly, the decoys by bit 0, so flag 3
        // confines the decoys and leaves the hero free.
        if (with_list) allowed = !inside_any(ctx.game, volumes, hero.position);
        else if (region_flag == 1) allowed = in_region(ctx, region, hero.position);
        if (allowed) {
            found = ctx.hero_found;
            index = ctx.hero_slot;
            mode = target_mode::kHero;
        }
    }

    const Ps2Vec& me = ctx.table[row].position;
    const auto scan = [&](auto is_decoy) {
        for (uint64_t slot = 0; slot < ctx.table.size(); ++slot) {
            const MobyRecord& m = ctx.table[slot];
            // The scan ends at the first free row, so a decoy in a later row is not considered.
            if (m.state == moby_state::kFree) break;
            if (!is_decoy(m)) continue;
            const float d = ground_distance(me, m.position);
            if (!(d < range)) continue;
            const bool accepted = with_list ? !inside_any(ctx.game, volumes, m.position)
                                            : ((region_flag & 1) == 0 || in_region(ctx, region, m.position));
            if (!accepted) continue;
            found = true;
            index = slot;
            mode = target_mode::kMoby;
            // Later candidates must beat this distance, in the second scan too, so the nearest
            // decoy of both kinds wins and a tie keeps the earlier one. With range 20 and decoys
            // at 12, 15 and 9 in scan order, the pick goes to 12 and then to 9.
            range = d;
        }
    };
    scan([](const MobyRecord& m) { return (m.class_id == 203 || m.class_id == 1900) && m.state == 3; });
    scan([](const MobyRecord& m) { return m.class_id == 270 && m.state <= 252 && m.scene_state != 0; });

    // Written before the found test, so mode can be kHero together with found 0 when the hero
    // qualifies but ctx.hero_found is false.
    out.mode = mode;
    if (!found) {
        out.found = 0;
        out.position = out.rotation = out.aim_point = out.aim_point_alt = {};
        out.index = index;
        return;
    }
    const MobyRecord& target = ctx.table[index];
    out.found = 1;
    out.index = index;
    out.position = target.position;
    out.rotation = target.rotation;
    if (ctx.hero_found && index == ctx.hero_slot) {
        out.aim_point = hero.head_point;
        out.aim_point_alt = hero.look_point;
    } else {
        out.aim_point = out.aim_point_alt = raised(target.position);
    }
}

bool pack_nearest_to_target(ServicesContext& ctx, uint64_t row) {
    float engage = pvar_f(ctx, row, 320);
    if (pvar_i32(ctx, row, 56) != 0 || pvar_i16(ctx, row, 310) != 0) engage = engage * 2.0f;
    // No volumes and region flag 0 make this pick unconfined. When nothing is found the position
    // stays zero and the distances below are measured from the origin.
    TargetPick target;
    creature_find_target(target, ctx, row, engage, {}, 0, 0);
    const Ps2Vec& me = ctx.table[row].position;
    const float mine = ground_distance(me, target.position);
    const UpdateOrder order = moby_update_order(ctx.table, ctx.view_position, ctx.game.groups);
    for (uint64_t slot : order.order) {
        if (slot == row) continue;
        const MobyRecord& m = ctx.table[slot];
        if (m.class_id != 340) continue;
        // A pack mate closer than 3 blocks the attack even if it is farther from the target. Equal
        // distances do not block, so two members 3 or more apart and equally far from the target
        // both pass.
        if (ground_distance(m.position, me) < 3.0f || ground_distance(m.position, target.position) < mine)
            return false;
    }
    return true;
}

void creature_engage_target(ServicesContext& ctx, uint64_t row, const TargetPick& target, float distance,
                            uint32_t flag) {
    float engage = pvar_f(ctx, row, 320);
    // An alerted creature reacts within twice the engage distance and skips the region test; so
    // does an engaged one. With an engage distance of 10 either reacts at 19, while a creature
    // that is neither needs less than 10 and a target inside its region.
    if (pvar_i32(ctx, row, 56) != 0) {
        if (!(distance < 2.0f * engage)) return;
    } else {
        const bool engaged = pvar_i16(ctx, row, 310) != 0;
        if (engaged) engage = engage * 2.0f;
        if (!(distance < engage)) return;
        if (!engaged) {
            const int32_t region = pvar_i32(ctx, row, 312);
            // A number past the table skips the test, but a listed region without points contains
            // nobody and so stops the creature here.
            if (region >= 0 && static_cast<uint64_t>(region) < ctx.game.path_table.size() &&
                !in_region(ctx, region, target.position))
                return;
        }
    }
    const uint16_t played = pvar_read_u16(ctx.table, row, 334);
    // The alert plays once, until bit 0 is cleared. Its timer then holds back both the attack and
    // the chase, which wait for 326 to be 0.
    if ((played & 1) == 0) {
        pvar_write_u16(ctx.table, row, 334, static_cast<uint16_t>(played | 1));
        moby_play_anim(ctx, row, 6, 0, scaled_frames(ctx, 10));
        pvar_write_u16(ctx.table, row, 326, wrapping_cast<uint16_t>(scaled_frames(ctx, 60)));
    }
    // The pack test stands last because it builds a whole update order; it runs only for a
    // creature already close enough and with its timer at 0.
    if (distance < 2.0f && pvar_read_u16(ctx.table, row, 326) == 0 && pack_nearest_to_target(ctx, row)) {
        moby_play_anim(ctx, row, 7, 0, scaled_frames(ctx, 10));
        pvar_write_u16(ctx.table, row, 326, wrapping_cast<uint16_t>(scaled_frames(ctx, 60)));
        ctx.table[row].state = 7;
        if (flag != 0) pvar_write_f32(ctx.table, row, 304, {});
        return;
    }
    // Also reached within 2 of the target when a pack mate has the better place: the creature then
    // chases instead of attacking.
    if (pvar_read_u16(ctx.table, row, 326) == 0) {
        moby_play_anim(ctx, row, 1, 0, scaled_frames(ctx, 10));
        pvar_write_u8(ctx.table, row, 332, 0);
        ctx.table[row].state = 3;
    }
}

}  // namespace qz::game
