// The level-12 ricochet shot (see shot.hpp).
#include "qz-game/src/moby_update/classes/units/rerer/shot.hpp"

#include <array>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/ricochet_sparks.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace rsp = rerer_shot_pvar;

// Moves a shot by its velocity each tick and removes it when it leaves its range, hits something
// or runs out of time. The update first moves the shot, then handles the whizz and the range test,
// then the phase count, and last casts a ray over the step just flown. The scene_state byte holds
// the phase (0 live, 1 harmless), and the count in the pvars is used by both phases in turn.
constexpr uint16_t kRererShotWideOwner = 255;
constexpr uint16_t kRererShotStrongOwner = 1201;
constexpr float kRererShotWhizzGap = 3.0f;
constexpr float kRererShotPushMark = 5627.9248f;

Ps2Float rerer_shot_w(float v) { return Ps2Float::from_host(v); }
float rerer_shot_h(Ps2Float v) { return v.to_host(); }

// Row 0 is also a real row, so valid has to be tested before row or class_id means anything.
struct RererShotOwner {
    bool valid = false;
    uint64_t row = 0;
    uint16_t class_id = 0;
};

RererShotOwner rerer_shot_owner(const MobyArray& t, uint64_t row) {
    // The stored word is row + 1: 5 gives row 4, and 0 gives -1, which the next line turns into no
    // owner. Widening to 64 signed bits before the subtraction keeps 0 from wrapping to a huge
    // row.
    const int64_t owner = static_cast<int64_t>(pvar_read_u32(t, row, rsp::kOwner)) - 1;
    if (owner < 0 || static_cast<uint64_t>(owner) >= t.size()) return {};
    return {true, static_cast<uint64_t>(owner), t[static_cast<uint64_t>(owner)].class_id};
}

float rerer_shot_range(const ServicesContext& ctx, const RererShotOwner& owner) {
    // Level 12 overrides the owner: the wider 128 for class 255 counts only on other levels.
    if (ctx.game.current_level == 12) return 100.0f;
    return owner.valid && owner.class_id == kRererShotWideOwner ? 128.0f : 64.0f;
}

HitTemplate rerer_shot_hit(const MobyArray& t, uint64_t row, const Ps2Vec& velocity, bool strong) {
    const float vx = rerer_shot_h(velocity.x), vy = rerer_shot_h(velocity.y);
    const float len = host::sqrt_f32(vx * vx + vy * vy);
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    // Only the horizontal part is normalised; z is a fixed 1 whatever the shot's climb. A shot
    // flying straight up or down has length 0 and gets (0, 0) instead of a division by zero.
    hit.direction = {rerer_shot_w(len == 0.0f ? 0.0f : vx / len), rerer_shot_w(len == 0.0f ? 0.0f : vy / len),
                     rerer_shot_w(1.0f), rerer_shot_w(kRererShotPushMark)};
    hit.hit_kind = strong ? 0x50001 : 0x10001;
    hit.strength = rerer_shot_w(strong ? 3.0f : 1.0f);
    hit.direction_present = 1;
    hit.hit_value = wrapping_cast<int16_t>(t[row].class_id);
    hit.byte_a = 1;
    hit.byte_b = 1;
    return hit;
}

// A count of 2 or more goes down by one; below that it becomes 0. The new count.
int16_t rerer_shot_step(MobyArray& t, uint64_t row) {
    const int16_t n = wrapping_cast<int16_t>(pvar_read_u16(t, row, rsp::kCount));
    // From a count of 3 the calls give 2, 1 and 0, and the caller removes the shot at 0, so it
    // flies two more ticks.
    const int16_t next = n >= 2 ? static_cast<int16_t>(n - 1) : int16_t{0};
    pvar_write_u16(t, row, rsp::kCount, wrapping_cast<uint16_t>(next));
    return next;
}

void rerer_shot_whizz(ServicesContext& ctx, uint64_t row, const Ps2Vec& from) {
    MobyArray& t = ctx.table;
    const float dx = rerer_shot_h(from.x) - rerer_shot_h(ctx.hero.position.x);
    const float dy = rerer_shot_h(from.y) - rerer_shot_h(ctx.hero.position.y);
    const float dz = rerer_shot_h(from.z) - rerer_shot_h(ctx.hero.position.z);
    const float d = host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
    const float last = rerer_shot_h(pvar_read_word(t, row, rsp::kHeroGap));
    // The whizz needs a gap that shrank on an earlier tick and now grows within 3 units. With gaps
    // 5, 2 and 2.5, the second tick marks the approach and the third pushes the event. Without the
    // approach mark, a stored gap still at 0 would make the first tick look like a shot moving
    // away.
    if (pvar_read_u32(t, row, rsp::kWhizzed) == 0 && d < kRererShotWhizzGap && d > last &&
        pvar_read_u32(t, row, rsp::kApproached) != 0) {
        push_moby_event(ctx, 0, 0, row);
        pvar_write_u32(t, row, rsp::kWhizzed, 1);
    }
    if (last > d) pvar_write_u32(t, row, rsp::kApproached, 1);
    pvar_write_f32(t, row, rsp::kHeroGap, rerer_shot_w(d));
}

}  // namespace

void rerer_shot_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The pvar reads below reach up to the end of this block, so a shorter one ends the shot
    // before anything is read.
    if (t[row].pvars.size() < rsp::kBlock) {
        despawn_moby(ctx, row);
        return;
    }
    const RererShotOwner owner = rerer_shot_owner(t, row);
    const float range = rerer_shot_range(ctx, owner);

    const Ps2Vec from = t[row].position;
    const Ps2Vec velocity = pvar_read_vec4(t, row, rsp::kVelocity);
    const Ps2Vec to{rerer_shot_w(rerer_shot_h(from.x) + rerer_shot_h(velocity.x)),
                    rerer_shot_w(rerer_shot_h(from.y) + rerer_shot_h(velocity.y)),
                    rerer_shot_w(rerer_shot_h(from.z) + rerer_shot_h(velocity.z)),
                    rerer_shot_w(rerer_shot_h(from.w) + rerer_shot_h(velocity.w))};
    t[row].position = to;

    // Measures from the position before this tick's move, although the moby already stands at the
    // new one.
    rerer_shot_whizz(ctx, row, from);

    const float nx = rerer_shot_h(to.x), ny = rerer_shot_h(to.y), nz = rerer_shot_h(to.z);
    const float hx = nx - rerer_shot_h(ctx.hero.position.x), hy = ny - rerer_shot_h(ctx.hero.position.y);
    // Tested before the ray, so a shot that goes out of bounds on this tick strikes nothing on the
    // way. The range is horizontal only and is taken from the hero, not from the owner.
    if (nx < 0.0f || ny < 0.0f || nz < 0.0f || host::sqrt_f32(hx * hx + hy * hy) > range) {
        despawn_moby(ctx, row);
        return;
    }

    // Read once before the byte can change below, so the tick that ends the live phase still casts
    // the striking ray.
    const bool live = t[row].scene_state == 0;
    HitTemplate hit;
    if (live) {
        const bool strong =
            owner.valid && (owner.class_id == kRererShotWideOwner || owner.class_id == kRererShotStrongOwner);
        hit = rerer_shot_hit(t, row, velocity, strong);
        const int16_t before = wrapping_cast<int16_t>(pvar_read_u16(t, row, rsp::kCount));
        if (before >= 2) {
            pvar_write_u16(t, row, rsp::kCount, wrapping_cast<uint16_t>(static_cast<int16_t>(before - 1)));
        } else {
            t[row].scene_state = 1;
            // A live length of 40 gives a harmless count of 10, and a length below 4 gives 0,
            // which removes the shot on the next tick.
            const int16_t length = wrapping_cast<int16_t>(pvar_read_u16(t, row, rsp::kLive));
            pvar_write_u16(t, row, rsp::kCount, wrapping_cast<uint16_t>(static_cast<int16_t>(length / 4)));
        }
    } else if (rerer_shot_step(t, row) <= 0) {
        despawn_moby(ctx, row);
        return;
    }

    // The ray covers the whole step from the old position to the new, so a fast shot does not jump
    // over thin things. Only the live query is handed the hit record.
    const CollisionResult r =
        live ? collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, from, to, 0, owner.valid ? 1 : 0,
                                  owner.row, hit)
             : collision_segment_query(ctx, from, to, 0, owner.valid ? 1 : 0, owner.row);
    if (r.kind == kHitNone) return;
    t[row].position = {r.point.x, r.point.y, r.point.z, rerer_shot_w(0.0f)};
    // Also true on the tick that ended the live phase: that shot can still strike, but it vanishes
    // without sparks.
    if (t[row].scene_state != 0) {
        despawn_moby(ctx, row);
        return;
    }
    spawn_ricochet_sparks(ctx, t[row].position, velocity,
                          {rerer_shot_h(r.normal.x), rerer_shot_h(r.normal.y), rerer_shot_h(r.normal.z)},
                          {rerer_shot_w(30000.0f), rerer_shot_w(0.05f), rerer_shot_w(0.1f)});
    despawn_moby(ctx, row);
}

}  // namespace qz::game
