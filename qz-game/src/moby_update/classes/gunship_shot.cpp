/*
 * Moves one shot a tick along its heading and pitch and ends it on a hit, on spent life or out of
 * bounds. The update grows the shot, steers both angles through the same damped turn, steps the
 * position, then tests bounds, life and a ray from the old position to the new, in that order.
 * What lasts between ticks, such as the turn speeds and the life, lies in the moby record and its
 * private block.
 */
#include <algorithm>
#include <bit>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/gunship.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace gs = gunship_shot_field;
namespace gh = creature_host;

constexpr float kShotSpeed = 0.6666667f;
constexpr float kTurnSpan = 0.15707964f;
constexpr float kTurnGain = 0.0013089972f;
// A push held full from rest needs about 41 ticks to bring the speed to this limit.
constexpr float kTurnLimit = 0.052359883f;

// The damped turn of one angle toward its target: the new angle; the speed
// at `speed_at` is updated.
float turn_toward(MobyArray& t, uint64_t m, float angle, float target, uint64_t speed_at) {
    const float e = wrap_angle(target - angle);
    float s = gh::pvar_f32(t, m, speed_at);
    s = s - 0.00087266474f * s + std::clamp(e / kTurnSpan, -1.0f, 1.0f) * kTurnGain;
    s = std::clamp(s, -kTurnLimit, kTurnLimit);
    const float ae = gh::abs_by_compare(e);
    // The step never exceeds the error, so the angle lands on its target. An error of 0 also
    // clears the speed.
    s = std::clamp(s, -ae, ae);
    gh::set_pvar_f32(t, m, speed_at, s);
    return wrap_angle(angle + s);
}

// The lower test is negated, so a NaN counts as outside; 2 and 1021 themselves are inside.
bool outside_world(const gh::Vec4& p) {
    for (size_t i = 0; i < 3; ++i)
        if (!(p[i] >= 2.0f) || p[i] > 1021.0f) return true;
    return false;
}

}  // namespace

void gunship_shot_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // 1.
    if (t[m].pvars.size() < gs::kSize) return;
    // 2.
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[m].class_id);
    // Without a class template the shot's own scale stands in, the test below fails and the size
    // stays.
    const float full = tpl ? gh::finite_or_limit(gh::f(tpl->scale)) : gh::f(t[m].scale);
    if (full > gh::f(t[m].scale)) t[m].scale = gh::w(gh::f(t[m].scale) + 0.21f * full);
    // 3, 4.
    const int32_t life = gh::pvar_i16(t, m, gs::kLife);
    const bool first = life >= gh::scaled_frames(ctx, 35) - gh::scaled_frames(ctx, 1);
    const float heading = gh::f(t[m].rotation.z), pitch = gh::f(t[m].rotation.y);
    // While this holds, each angle is its own target: the error is 0, so turn_toward keeps the
    // angle and stores a speed of 0.
    const float yaw_to = first ? heading : gh::pvar_f32(t, m, gs::kAimYaw);
    const float pitch_to = first ? pitch : gh::pvar_f32(t, m, gs::kAimPitch);
    const float h = turn_toward(t, m, heading, yaw_to, gs::kYawSpeed);
    const float p = turn_toward(t, m, pitch, pitch_to, gs::kPitchSpeed);
    t[m].rotation.z = gh::w(h);
    t[m].rotation.y = gh::w(p);
    // 5.
    const gh::Vec4 old = gh::vec(t[m].position);
    // The cosine shortens the level part so that the step stays 0.667 long. Pitch is the negated
    // elevation: -0.5236 climbs 0.333.
    const float cp = host::cos_f32(p);
    const gh::Vec4 now{old[0] + cp * host::cos_f32(h) * kShotSpeed, old[1] + cp * host::sin_f32(h) * kShotSpeed,
                       old[2] - host::sin_f32(p) * kShotSpeed, old[3]};
    t[m].position = gh::words(now);
    // 6.
    const gh::Vec4 eye = gh::vec(ctx.view_position);
    const float ex = now[0] - eye[0], ey = now[1] - eye[1];
    if (outside_world(now) || host::sqrt_f32(ex * ex + ey * ey) > 64.0f) {
        despawn_moby(ctx, m);
        return;
    }
    // 7.
    if (life < 2) {
        pvar_write_u16(t, m, gs::kLife, 0);
        despawn_moby(ctx, m);
        return;
    }
    // Stored before the hit test, whose wall branch may shorten it again.
    pvar_write_u16(t, m, gs::kLife, static_cast<uint16_t>(life - 1));
    const gh::Vec4 hero = gh::vec(ctx.hero.position);
    float dx = now[0] - hero[0], dy = now[1] - hero[1];
    const float flat = host::sqrt_f32(dx * dx + dy * dy);
    // A shot right over the hero has no level direction; the division by 0 is skipped and only the
    // upward part stays.
    if (flat != 0.0f) {
        dx /= flat;
        dy /= flat;
    } else {
        dx = 0.0f;
        dy = 0.0f;
    }
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = m;
    hit.direction = gh::point(dx, dy, 1.0f, std::bit_cast<float>(kPlanarPushMarker));
    hit.hit_kind = 0x00010001;
    hit.strength = gh::w(0.5f);
    hit.direction_present = 1;
    hit.hit_value = static_cast<int16_t>(t[m].class_id);
    hit.byte_a = 1;
    hit.byte_b = 1;
    const int32_t owner = gh::pvar_i32(t, m, gs::kOwner);
    const CollisionResult r =
        collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, gh::words(old), gh::words(now), 0,
                           owner >= 0 ? 1 : 0, owner >= 0 ? static_cast<uint64_t>(owner) : 0, hit);
    if (r.kind == kHitNone) return;
    if (r.kind == kHitLevel && (r.surface_word & 0x8000001fu) == 0) {
        // The smaller of the two, so a wall never lengthens a life: with 3 as the scaled count, 20
        // becomes 3 and 3 becomes 2.
        const int32_t left = std::min(life - 1, gh::scaled_frames(ctx, 3));
        pvar_write_u16(t, m, gs::kLife, static_cast<uint16_t>(left));
        return;
    }
    t[m].position = {r.point.x, r.point.y, r.point.z, t[m].position.w};
    despawn_moby(ctx, m);
}

}  // namespace qz::game
