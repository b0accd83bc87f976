/*
 * Watches one level cuboid for the hero and turns his entry, or a mark on the moby's spawn id,
 * into a recorded restart point. checkpoint_volume_update runs its gates in order (block size,
 * disabled flag, first update, mission, body, state kind), works out whether something asks for a
 * restart point and hands the request to checkpoint_fire. The inside and fired words of the
 * private block carry the state from one update to the next, so an entry counts once and not for
 * as long as the hero stays.
 */
#include "qz-game/src/moby_update/classes/checkpoint.hpp"

#include <cmath>

#include "qz-formats/src/level/paths.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/bolt.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

namespace {

constexpr uint64_t kCheckpointCuboid = 0, kCheckpointFlags = 8, kCheckpointFired = 12, kCheckpointRefire = 16,
                   kCheckpointInside = 20, kCheckpointMission = 24;

int32_t checkpoint_i32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, offset));
}

// The hero inside cuboid `index` of the level's shapes (a local coordinate of
// magnitude 1.0 still counts; a NaN does not).
bool checkpoint_hero_inside(const ServicesContext& ctx, int32_t index) {
    if (index < 0) return false;
    const formats::LevelShape* box =
        formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, index);
    if (box == nullptr) return false;
    const Ps2Vec h = console_form(ctx.hero.position);
    const auto p = formats::point_to_shape_space(*box, {h.x.to_host(), h.y.to_host(), h.z.to_host()});
    // In the cuboid's own space its faces lie at -1 and 1, so one test serves a box of any size or
    // heading.
    return std::abs(p[0]) <= 1.0f && std::abs(p[1]) <= 1.0f && std::abs(p[2]) <= 1.0f;
}

// Records the restart point and forgets the spawn id's marks.
void checkpoint_fire(ServicesContext& ctx, uint64_t slot) {
    // With refire off, a further request is dropped until the update has cleared the fired word,
    // and the marks erased below then stay as they are.
    if (pvar_read_u32(ctx.table, slot, kCheckpointFired) != 0 && pvar_read_u32(ctx.table, slot, kCheckpointRefire) == 0)
        return;
    pvar_write_u32(ctx.table, slot, kCheckpointFired, 1);
    const MobyRecord& m = ctx.table[slot];
    if (m.respawn_group != 255) level_request_2(ctx, m.respawn_group);

    const Ps2Float x = formats::ps2_flush_zero(m.position.x), y = formats::ps2_flush_zero(m.position.y);
    const Ps2Float z = m.position.z;
    // The query starts 0.5 above the moby so that ground level with it is still met, and a miss
    // counts as height 0. With the moby at z 10, ground at 8.5 becomes the height, while ground at
    // 7 is more than 2.0 away and leaves 10.
    const Ps2Vec from{x, y, z + ps2::kHalf, ps2::kZero};
    const Ps2Vec to{x, y, Ps2Float::from_host(0.01f), ps2::kZero};
    const CollisionResult hit = collision_segment_query(ctx, from, to, 2, 0, 0);
    const Ps2Float ground = hit.kind == kHitNone ? ps2::kZero : console_form(hit.point.z);
    const Ps2Float height = std::abs(z.to_host() - ground.to_host()) > 2.0f ? z : ground;

    const MobyRecord& c = ctx.table[slot];
    checkpoint_commit(ctx, RestartPoint{{x, y, height}, {c.rotation.x, c.rotation.y, c.rotation.z}});

    GameState& g = ctx.game;
    const int16_t id = c.spawn_id;
    g.respawn_ids.erase(id);
    g.pending_respawn_ids.erase(id);
    g.destroyed_ids.erase({wrapping_cast<int32_t>(g.current_level), id});
    g.active_ids.erase(id);
}

}  // namespace

bool checkpoint_mission_open(const ServicesContext& ctx, int32_t mission) {
    // Requests are matched on the low byte alone, the group table on the whole number: mission
    // 0x105 matches a queued value of 5 but is looked up as 0x105.
    const uint8_t low = static_cast<uint8_t>(wrapping_cast<uint32_t>(mission) & 0xffu);
    for (const FlowRequest& r : ctx.game.flow_requests)
        if (r.kind == 2 && r.value == int64_t{low}) return true;
    return ctx.level_groups->entry_state(wrapping_cast<uint32_t>(mission), ctx.game.current_level) == 255;
}

void checkpoint_volume_update(ServicesContext& ctx, uint64_t slot) {
    if (ctx.table[slot].pvars.size() < kCheckpointBlock) return;
    const uint32_t flags = pvar_read_u32(ctx.table, slot, kCheckpointFlags);
    if ((flags & checkpoint_flag::kDisabled) != 0) return;
    // The first update only sets the block up, so a hero who already stands in the cuboid counts
    // as entering on a later one.
    if (ctx.table[slot].scene_state == 0) {
        ctx.table[slot].scene_state = 1;
        pvar_write_u32(ctx.table, slot, kCheckpointInside, 0);
        return;
    }
    const int32_t mission = checkpoint_i32(ctx.table, slot, kCheckpointMission);
    if (mission != -1 && !checkpoint_mission_open(ctx, mission)) return;

    const uint8_t body = hero_body_override(ctx);
    // The gates return before the inside word is touched, so a hero who walks in while one is
    // closed still counts as entering once it opens.
    if ((flags & checkpoint_flag::kBodyOne) != 0 && body != 1) return;
    if ((flags & checkpoint_flag::kBodyZeroOrThree) != 0 && body != 3 && body != 0) return;
    const uint32_t kind = ctx.hero.state_kind;
    if ((flags & checkpoint_flag::kStandingKinds) != 0 && kind != 0 && kind != 1 && kind != 9) return;

    bool fire = false;
    if (checkpoint_hero_inside(ctx, checkpoint_i32(ctx.table, slot, kCheckpointCuboid))) {
        const uint32_t was = pvar_read_u32(ctx.table, slot, kCheckpointInside);
        pvar_write_u32(ctx.table, slot, kCheckpointInside, 1);
        fire = was == 0;
    } else {
        pvar_write_u32(ctx.table, slot, kCheckpointInside, 0);
    }
    if (!fire) {
        fire = moby_spawn_id_marked(ctx.game, ctx.table, slot);
        // The fired word falls back to 0 on the first update that gets this far with neither an
        // entry nor a mark, even while the hero is still inside.
        if (!fire) pvar_write_u32(ctx.table, slot, kCheckpointFired, 0);
    }
    if (fire) checkpoint_fire(ctx, slot);

    MobyRecord& m = ctx.table[slot];
    if (m.state == 0 && checkpoint_mission_open(ctx, m.respawn_group)) m.state = 1;
}

}  // namespace qz::game
