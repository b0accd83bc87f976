/*
 * Carries one bolt through a tick: looks, target upkeep, steering, the step, then collision and
 * lifetime. What a bolt remembers between ticks beyond its moby record sits in its private block,
 * reached by byte offset. refresh_target settles which row the link names, steer records where
 * that row stands and rebuilds the velocity at unchanged speed, and the update adds that velocity
 * to the position and casts a ray along the step. Steering has to come before the move for a turn
 * to bend the same tick's path.
 */
#include "qz-game/src/moby_update/classes/units/zidedi/ship_laser.hpp"

#include <bit>
#include <cmath>
#include <vector>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace lp = ship_laser_pvar;
using V3 = hv::Vec3;

constexpr float kLargestTurn = 0.014544412f;   // the largest turn of a tick
constexpr float kTickTurn = 0.016666668f * 0.87266463f;  // 50 degrees a second, a tick of it
constexpr float kSeenJump = 3.0f;
constexpr float kRaise = 0.4f;
constexpr float kBestStart = 10.0f;
constexpr float kFade = 0.74f;
constexpr float kFadeEnd = 0.02f;
constexpr float kWorldLow = 2.0f, kWorldHigh = 1021.0f;
constexpr uint32_t kTargetableFlag = 0x1000;
constexpr uint32_t kCreatureCategory = 5;
constexpr uint32_t kLaserHitKind = 0x10000;

// The offsets count bytes, so neighbouring f32 lanes of a vector lie 4 apart.
float lf(const MobyArray& t, uint64_t row, uint64_t at) { return hv::load(pvar_read_word(t, row, at)); }
void set_lf(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, hv::word(v)); }
int32_t li(const MobyArray& t, uint64_t row, uint64_t at) { return std::bit_cast<int32_t>(pvar_read_u32(t, row, at)); }
void set_li(MobyArray& t, uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(t, row, at, std::bit_cast<uint32_t>(v)); }

// The row of a link (row + 1) that names a row of the table.
std::optional<uint64_t> linked_row(const MobyArray& t, int32_t link) {
    // Widened to 64 bits first, so that even the lowest i32 can lose 1 without overflow. Link 5
    // gives row 4; link 0 gives -1 and so no row.
    const int64_t r = int64_t{link} - 1;
    if (r < 0 || uint64_t(r) >= t.size()) return std::nullopt;
    return uint64_t(r);
}

// The size of an angle difference, folded into [0, pi].
float fold(float a) {
    // Headings of 3.0 and -3.0 differ by 6.0, which folds to about 0.28. The difference must lie
    // within one full turn either way, as a single subtraction is all that is done.
    const float d = std::fabs(a);
    return d < host::kPi ? d : host::kTwoPi - d;
}

// The threshold and the step are the same size, about 0.83 degrees, so a small remainder is taken
// whole and the bolt lands on the angle instead of swinging past it.
float turn_step(float a) {
    if (std::fabs(a) <= kLargestTurn) return a;
    return a < 0.0f ? -kTickTurn : kTickTurn;
}

float template_scale(const ServicesContext& ctx, uint16_t class_id) {
    const std::optional<MobySpawnTemplate> t = ctx.classes.class_spawn_template(class_id);
    return t ? hv::load(t->scale) : 0.0f;
}

// Keeps the target or looks for a new one; the link as it now stands.
int32_t refresh_target(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t link = li(t, row, lp::kTarget);
    if (const std::optional<uint64_t> target = linked_row(t, link)) {
        const MobyRecord& m = t[*target];
        const V3 seen{lf(t, row, lp::kSeen), lf(t, row, lp::kSeen + 4), lf(t, row, lp::kSeen + 8)};
        // A target is kept only while it stands within 3 units of where steer last recorded it. A
        // larger jump, or a removed state, drops through to a new search.
        if (!moby_state::is_removed(m.state) &&
            hv::length(hv::sub(hv::point(m.position), seen)) <= kSeenJump)
            return link;
    }
    const std::optional<uint64_t> found =
        ship_laser_find_target(ctx, kShipLaserCone, kShipLaserCone, kShipLaserReach, t[row].position, t[row].rotation);
    // Stored as row + 1, so that 0 stays free to mean no target.
    const int32_t now = found ? narrow<int32_t>(*found + 1) : 0;
    set_li(t, row, lp::kTarget, now);
    return now;
}

// Turns the bolt toward its target; a target outside the cone is let go.
void steer(ServicesContext& ctx, uint64_t row, uint64_t target) {
    MobyArray& t = ctx.table;
    const V3 at = hv::point(t[target].position);
    // Recorded on each steered tick, before the cone test, because refresh_target measures the
    // next tick's jump from here.
    for (uint64_t i = 0; i < 3; ++i) set_lf(t, row, lp::kSeen + 4 * i, at[i]);
    MobyRecord& m = t[row];
    const V3 d = hv::sub(at, hv::point(m.position));
    const float heading = hv::load(m.rotation.z), pitch = hv::load(m.rotation.y);
    const float g = wrap_angle(hv::heading(d[1], d[0]) - heading);
    // Pitch is positive downward, hence the minus: a target above the bolt asks for a negative
    // pitch, and the z velocity below is negated to match.
    const float w = wrap_angle(-hv::heading(d[2], hv::flat(d)) - pitch);
    if (std::fabs(g) >= kShipLaserCone || std::fabs(w) >= kShipLaserCone) {
        // The bolt flies on unturned this tick; the cleared link makes refresh_target search again
        // on the next.
        set_li(t, row, lp::kTarget, 0);
        return;
    }
    const float h2 = wrap_angle(heading + turn_step(g));
    const float p2 = wrap_angle(pitch + turn_step(w));
    m.rotation.z = hv::word(h2);
    m.rotation.y = hv::word(p2);
    // The speed is measured before the lanes are overwritten, so turning changes the direction
    // alone.
    const float v = hv::length({lf(t, row, lp::kVelocity), lf(t, row, lp::kVelocity + 4), lf(t, row, lp::kVelocity + 8)});
    const float cp = host::cos_f32(p2);
    set_lf(t, row, lp::kVelocity, host::cos_f32(h2) * cp * v);
    set_lf(t, row, lp::kVelocity + 4, host::sin_f32(h2) * cp * v);
    set_lf(t, row, lp::kVelocity + 8, -host::sin_f32(p2) * v);
    // With a zero here the step leaves the position's w as it was.
    set_lf(t, row, lp::kVelocity + 12, 0.0f);
}

}  // namespace

std::optional<uint64_t> ship_laser_find_target(ServicesContext& ctx, float yaw_limit, float pitch_limit, float range,
                                               const Ps2Vec& position, const Ps2Vec& rotation) {
    const MobyArray& t = ctx.table;
    const std::vector<uint64_t> order = moby_update_order(t, ctx.view_position, ctx.game.groups).order;
    const V3 p = hv::point(position);
    const float pitch = hv::load(rotation.y), heading = hv::load(rotation.z);
    const float a2 = yaw_limit * yaw_limit, b2 = pitch_limit * pitch_limit;
    float best = kBestStart;
    std::optional<uint64_t> chosen;
    for (const uint64_t c : order) {
        const MobyRecord& m = t[c];
        if ((m.flags & kTargetableFlag) == 0 || m.target_active != 1) continue;
        const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(m.class_id);
        if (!tpl || (tpl->kind_word & 0xFFu) != kCreatureCategory) continue;
        const V3 q = hv::point(m.position);
        const float dx = q[0] - p[0], dy = q[1] - p[1];
        const float h = host::sqrt_f32(dx * dx + dy * dy);
        if (h >= range) continue;
        const float y = fold(heading - hv::heading(dy, dx));
        if (y * y >= a2) continue;
        const float e = hv::heading(q[2] + kRaise - p[2], h);
        const float ev = fold(pitch - e);
        if (ev * ev >= b2) continue;
        const float dz = p[2] - q[2] - kRaise;
        const float distance = host::sqrt_f32(h * h + dz * dz);
        // Distance decides nearly everything: 49 units straight ahead score 7, while with both
        // limits at 15 degrees the angle term adds at most about 0.14. The strict comparison below
        // leaves a tie with the candidate that came first in the update order.
        const float score = host::sqrt_f32(distance) + y * y * (ev * ev) * 30.0f;
        if (score < best) {
            best = score;
            chosen = c;
        }
    }
    return chosen;
}

void ship_laser_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The reads below reach up to the end of the block, so a shorter one ends the bolt at once.
    if (t[row].pvars.size() < lp::kBlock) {
        despawn_moby(ctx, row);
        return;
    }
    {
        MobyRecord& m = t[row];
        const float s = hv::load(m.scale);
        // Closes a tenth of the gap to the class's scale each tick: from 0 toward 1 it goes 0.1,
        // 0.19, 0.271.
        m.scale = hv::word(s + (template_scale(ctx, kShipLaserClass) - s) * 0.1f);
    }
    // Forces a fresh search every sixth tick, staggered by row so that the bolts do not all search
    // together: row 14 does it on frames 2, 8, 14 and so on.
    if (ctx.frame % 6 == row % 6) set_li(t, row, lp::kTarget, 0);
    // Brightness 1 gives alpha 24. The fade further down comes later in the tick, so it shows one
    // tick after it is computed.
    t[row].alpha = saturating_cast<uint8_t>(lf(t, row, lp::kBrightness) * 24.0f);

    const int32_t link = refresh_target(ctx, row);
    if (const std::optional<uint64_t> target = linked_row(t, link)) steer(ctx, row, *target);

    // Kept as the start of the ray; testing the whole step, not just its end, catches what lies
    // between the two points.
    const Ps2Vec old = t[row].position;
    const Ps2Vec v = pvar_read_vec4(t, row, lp::kVelocity);
    const Ps2Vec moved{hv::word(hv::load(old.x) + hv::load(v.x)), hv::word(hv::load(old.y) + hv::load(v.y)),
                       hv::word(hv::load(old.z) + hv::load(v.z)), hv::word(hv::load(old.w) + hv::load(v.w))};
    t[row].position = moved;
    const V3 p = hv::point(moved);
    // Tested before the ray, so a bolt that leaves the bounds vanishes without a hit or sparks.
    for (const float c : p)
        if (c < kWorldLow || c > kWorldHigh) {
            despawn_moby(ctx, row);
            return;
        }

    const std::optional<uint64_t> owner = linked_row(t, li(t, row, lp::kOwner));
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    hit.hit_kind = std::bit_cast<int32_t>(kLaserHitKind);
    hit.strength = hv::word(1.0f);
    hit.direction_present = 0;
    hit.hit_value = std::bit_cast<int16_t>(t[row].class_id);
    // The flag before the owner's row tells an owner in row 0 from no owner at all, since both
    // pass 0 as the row.
    const CollisionResult r = collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, old, moved, 0,
                                                 owner ? 1 : 0, owner.value_or(0), hit);
    if (r.kind != kHitNone) {
        bounce_spark_fx_big(ctx, p, hv::point(v), hv::point(r.normal));
        despawn_moby(ctx, row);
        return;
    }
    const int32_t life = li(t, row, lp::kLife);
    // A life of 3 gives two ticks at full brightness, and the third already fades. From then on
    // life stays 0 and each tick comes through to the fade.
    if (life >= 2) {
        set_li(t, row, lp::kLife, life - 1);
        return;
    }
    set_li(t, row, lp::kLife, 0);
    const float brightness = lf(t, row, lp::kBrightness) * kFade;
    set_lf(t, row, lp::kBrightness, brightness);
    // From brightness 1, twelve fades leave about 0.027 and the thirteenth just under 0.02. The
    // negated test also removes a bolt whose brightness is not a number.
    if (!(brightness >= kFadeEnd)) despawn_moby(ctx, row);
}

}  // namespace qz::game
