/*
 * Pushes the hero along a spline while he is in the water, and lets that drift fade out when he
 * jumps or glides from the surface. The first run stores segment lengths in the shared path; later
 * steps find the path point nearest the hero and a sample a little further along, and accelerate
 * the drift from one towards the other. The drift lives in the moby's pvars between ticks, while
 * the resulting push goes out through the hero snapshot's currents. A claim distance there settles
 * which of several currents acts in a frame.
 */
#include "qz-game/src/moby_update/classes/units/water_current.hpp"

#include <array>
#include <optional>
#include <vector>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

constexpr uint32_t kCurrentUnderwater = 17, kCurrentSurface = 18, kCurrentJump = 4, kCurrentGlide = 5;
constexpr uint32_t kCurrentOutJump = 18;  // the state of the jump out of the water
constexpr float kCurrentAccel = 0.0019444447f;
constexpr float kCurrentEndDecay = 0.005f;
constexpr float kCurrentAirDecay = 0.015f;

bool current_in_water(uint32_t kind) { return kind == kCurrentUnderwater || kind == kCurrentSurface; }

// The drift shortened by `by` along itself (3D; a zero drift stays).
std::array<float, 4> current_decay(std::array<float, 4> d, float by) {
    // A zero length returns early because the scaling below divides by it. A drift of length 0.025
    // shortened by 0.005 has its parts multiplied by 0.8.
    const float len = host::sqrt_f32(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (len == 0.0f) return d;
    const float m = len - by;
    for (size_t i = 0; i < 3; ++i) at(d, i) = at(d, i) * m / len;
    return d;
}

std::array<float, 4> current_read(const MobyArray& t, uint64_t slot, uint64_t offset) {
    const Ps2Vec v = pvar_read_vec4(t, slot, offset);
    return {h(v.x), h(v.y), h(v.z), h(v.w)};
}

void current_write(MobyArray& t, uint64_t slot, uint64_t offset, const std::array<float, 4>& v) {
    pvar_write_vec4(t, slot, offset, Ps2Vec{f(v[0]), f(v[1]), f(v[2]), f(v[3])});
}

}  // namespace

void water_current_update(ServicesContext& ctx, uint64_t slot) {
    namespace wp = water_current_pvar;
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < wp::kBlock) return;
    const int32_t course = wrapping_cast<int32_t>(pvar_read_u32(t, slot, wp::kCourse));
    std::vector<PathPoints>& regions = ctx.game.path_table;
    if (course < 0 || static_cast<uint64_t>(course) >= regions.size()) return;
    PathPoints& shared = regions[static_cast<size_t>(course)];

    // The lengths go into the path table itself, which other movers on the same course also read.
    // Repeating the pass does no harm, since w is worked out from x, y and z alone.
    if (pvar_read_u16(t, slot, wp::kPrepared) == 0) {
        pvar_write_u16(t, slot, wp::kPrepared, 1);
        const size_t n = shared.size();
        for (size_t i = 0; i < n; ++i) {
            const Ps2Vec& a = shared[i];
            // The index wraps, so the last point's w holds the distance back to the first.
            const Ps2Vec& b = shared[(i + 1) % n];
            const float dx = h(b.x) - h(a.x), dy = h(b.y) - h(a.y), dz = h(b.z) - h(a.z);
            shared[i].w = f(host::sqrt_f32(dx * dx + dy * dy + dz * dz));
        }
        t[slot].activation_distance = 255;
    }

    const HeroRecord& hero = ctx.hero;
    const uint32_t k = hero.state_kind;
    // Leaves before the spline search unless the hero is in the water, was in his previous state,
    // or is in or just after the jump out of it.
    if (!current_in_water(k) && !current_in_water(hero.prev_state_kind) && hero.state != kCurrentOutJump &&
        hero.prev_state != kCurrentOutJump)
        return;

    std::vector<SplinePoint> points;
    points.reserve(shared.size());
    for (const Ps2Vec& q : shared) points.push_back({h(q.x), h(q.y), h(q.z), h(q.w)});
    const SplineVec at_hero{h(hero.position.x), h(hero.position.y), h(hero.position.z)};
    const std::optional<SplineNearest> near =
        spline_nearest(points, points.size(), false, 999.0f, 5.0f, 0.0f, at_hero);
    const SplineVec p = near ? near->point : SplineVec{};
    SplineCursor cursor = near ? SplineCursor{near->index, near->distance} : SplineCursor{};
    const SplineSample q = spline_point_at(points, points.size(), false, 2.0f, cursor);
    const float hx = p.x - at_hero.x, hy = p.y - at_hero.y;
    const float d = host::sqrt_f32(hx * hx + hy * hy);
    // The width is tested in x and y alone, so the hero's depth does not matter.
    if (d > h(pvar_read_word(t, slot, wp::kWidth))) return;

    std::array<float, 4> drift = current_read(t, slot, wp::kDrift);
    if (current_in_water(k)) {
        // A claim counts only if the snapshot was taken this frame. If one current has claimed
        // 3.0, another at 5.0 gives way here with its drift unchanged, while one at 2.0 takes over
        // the push.
        float limit = 9999.0f;
        const auto& cache = ctx.game.hero_snapshot_cache;
        if (cache && cache->second.state_word != 2 && cache->first == ctx.frame)
            limit = cache->second.currents.claim_distance;
        if (d > limit) return;
        hero_snapshot_refresh(ctx).currents.claim_distance = d;
        std::array<float, 4> push{};
        // At the path's end there is no way ahead to steer by, so the drift dies down instead of
        // growing.
        if (q.end != 0) {
            drift = current_decay(drift, kCurrentEndDecay);
            hero_snapshot_refresh(ctx);
            push = drift;
        } else {
            const float ax = q.point.x - p.x, ay = q.point.y - p.y, az = q.point.z - p.z;
            const float len = host::sqrt_f32(ax * ax + ay * ay + az * az);
            // The length includes z but the drift stays flat, so a steep stretch pushes less: a
            // direction of (3, 0, 4) gives three fifths of the acceleration.
            const float s = len == 0.0f ? 0.0f : kCurrentAccel / len;
            drift[0] = drift[0] + ax * s;
            drift[1] = drift[1] + ay * s;
            drift[2] = 0.0f;
            const float top = h(pvar_read_word(t, slot, wp::kTopSpeed));
            const float speed = host::sqrt_f32(drift[0] * drift[0] + drift[1] * drift[1]);
            if (speed > top) {
                const float r = top / speed;
                drift[0] = drift[0] * r;
                drift[1] = drift[1] * r;
            }
            push = drift;
            // Centring adds a pull towards the path, capped at 0.4 of the top speed. It goes into
            // the push and not into the stored drift, or it would build up from tick to tick.
            if (pvar_read_u16(t, slot, wp::kCentring) != 0) {
                float cx = hx, cy = hy;
                const float reach = 0.4f * top;
                if (d > reach) {
                    const float r = reach / d;
                    cx = cx * r;
                    cy = cy * r;
                }
                push = {drift[0] + cx, drift[1] + cy, drift[2] + 0.0f, drift[3] + 0.0f};
            }
            hero_snapshot_refresh(ctx);
        }
        current_write(t, slot, wp::kDrift, drift);
        hero_snapshot_refresh(ctx).currents.push_velocity = push;
        // Just after falling back from the jump out, the carried velocity is cleared and the
        // surface limit is held to about 0.025.
        if (k == kCurrentSurface && hero.prev_state == kCurrentOutJump &&
            hero.phase_frames < formats::ps2_scale_frames(ctx.game.frame_time_factor, 3)) {
            HeroCurrents& c = hero_snapshot_refresh(ctx).currents;
            if (c.surface_limit > 0.025f) c.surface_limit = 0.025000002f;
            c.carry_velocity = {};
        }
        return;
    }
    if (k != kCurrentJump && k != kCurrentGlide) return;
    // The second test covers a surface jump that has turned into a glide, where the surface state
    // lies two states back.
    const bool from_water = hero.prev_state_kind == kCurrentSurface ||
                            (hero.prev_state_kind != kCurrentSurface && hero.prev_prev_state_kind == kCurrentSurface);
    if (!from_water) return;
    drift = current_decay(drift, kCurrentAirDecay);
    current_write(t, slot, wp::kDrift, drift);
    HeroCurrents& c = hero_snapshot_refresh(ctx).currents;
    c.push_velocity = drift;
    const int32_t hold = formats::ps2_scale_frames(ctx.game.frame_time_factor, 35);
    // Raises the carry time to at least 35 scaled frames; a longer one already running is kept.
    if (c.carry_timer < hold) c.carry_timer = narrow<int16_t>(hold);
}

}  // namespace qz::game
