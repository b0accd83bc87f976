// The crawler's locomotion (see crawler_locomotion.hpp).
#include "qz-game/src/moby_update/classes/units/ririz/crawler_locomotion.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_reads.hpp"
#include "qz-game/src/moby_update/creature/capture/capture_parts.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

using CrawlV3 = std::array<float, 3>;

// A move longer than this gets a segment query in crawler_step; a shorter one stays within a probe
// radius of its start, so the probe loop alone handles it.
constexpr float kCrawlReach = 0.3f;  // the probe radius and the up offset
constexpr float kCrawlPull = 0.016666668f;
constexpr float kChaseStrikeReach = 2.0f;
// These must match kWallLeap, kStrike and kHome of crawler_state in crawler.hpp.
constexpr uint8_t kChaseLeapState = 11, kChaseStrikeState = 12, kChaseOverState = 13;
constexpr uint8_t kChaseLeapSequence = 6, kChaseStrikeSequence = 5;
constexpr uint32_t kChaseNoTarget = 2;

float crawl_length(const CrawlV3& v) { return host::sqrt_f32((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]); }
// A zero vector comes back as zero instead of being divided by its length, so a zero axis adds no
// offset or motion and no NaN.
CrawlV3 crawl_unit(const CrawlV3& v) {
    const float l = crawl_length(v);
    if (l == 0.0f) return {};
    return {v[0] / l, v[1] / l, v[2] / l};
}
CrawlV3 crawl_scaled(const CrawlV3& v, float k) { return {v[0] * k, v[1] * k, v[2] * k}; }
float crawl_dot(const CrawlV3& a, const CrawlV3& b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }
CrawlV3 crawl_cross(const CrawlV3& a, const CrawlV3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Rows are four words apart: 0 is forward, 1 side, 2 up. The fourth word is dropped here and
// carried separately where it matters.
CrawlV3 crawl_row(const MobyRecord& m, size_t r) {
    return {h(m.matrix[4 * r]), h(m.matrix[4 * r + 1]), h(m.matrix[4 * r + 2])};
}
CrawlV3 crawl_xyz(const Ps2Vec& v) { return {h(v.x), h(v.y), h(v.z)}; }
Ps2Vec crawl_point(const CrawlV3& p, Ps2Float w) { return {f(p[0]), f(p[1]), f(p[2]), w}; }

// The largest finite float of a non-finite height's sign; NaN is 0.
float crawl_finite(float v) {
    if (std::isnan(v)) return 0.0f;
    if (std::isinf(v)) return v > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
    return v;
}

}  // namespace

// The segment follows the crawler's own up axis, not the world's, which is what makes walls and
// ceilings work: at z 5 with up (0, 0, -1) it runs from z 4 to z 6.
Ps2Vec crawler_surface_normal(ServicesContext& ctx, uint64_t row) {
    const MobyRecord& m = ctx.table[row];
    const CrawlV3 p = crawl_xyz(m.position);
    const CrawlV3 u = crawl_unit(crawl_row(m, 2));
    const Ps2Float w = m.position.w;
    const CollisionResult hit =
        collision_segment_query(ctx, crawl_point({p[0] + u[0], p[1] + u[1], p[2] + u[2]}, w),
                                crawl_point({p[0] - u[0], p[1] - u[1], p[2] - u[2]}, w), 2, 0, 0);
    // Returning the current up row on a miss makes crawler_align keep that axis and only turn
    // toward the facing.
    if (hit.kind == kHitNone) return {m.matrix[8], m.matrix[9], m.matrix[10], m.matrix[11]};
    return {hit.normal.x, hit.normal.y, hit.normal.z, f(0.0f)};
}

void crawler_align(MobyArray& table, uint64_t row, const Ps2Vec& normal, const Ps2Vec& facing) {
    MobyRecord& m = table[row];
    const CrawlV3 up = crawl_unit(crawl_xyz(normal));
    const CrawlV3 fc = crawl_xyz(facing);
    const float along = crawl_dot(fc, up);
    // Taking out the part of the facing along up lays it on the surface: with up (0, 0, 1) and
    // facing (0.6, 0, 0.8), along is 0.8, the remainder is (0.6, 0, 0) and forward becomes (1, 0,
    // 0).
    const CrawlV3 forward =
        crawl_unit({fc[0] - up[0] * along, fc[1] - up[1] * along, fc[2] - up[2] * along});
    const Rows3 target{forward, crawl_cross(up, forward), up};
    const Rows3 now{crawl_row(m, 0), crawl_row(m, 1), crawl_row(m, 2)};
    // The blend restarts from the current rows each call, so the turn eases out: against a fixed
    // target about 0.9^10, or 35%, of the angle is left after ten calls.
    const Quat q = quat_slerp(quat_from_matrix(now), quat_from_matrix(target), 0.1f);
    const Rows3 rows = rows_of_quat(q);
    // Only the three axis words of each row are written; the fourth words stay, and crawler_walk
    // and crawler_step read them into the position's w.
    for (size_t r = 0; r < 3; ++r)
        for (size_t k = 0; k < 3; ++k) m.matrix[4 * r + k] = f(rows[r][k]);
}

void crawler_walk(ServicesContext& ctx, uint64_t row, const Ps2Vec& facing, bool in_region) {
    const Ps2Vec normal = crawler_surface_normal(ctx, row);
    // Aligning comes before the forward row is read, since the step goes where the crawler now
    // faces, not straight along the requested facing; a sharp change of facing therefore becomes a
    // curve.
    crawler_align(ctx.table, row, normal, facing);
    const MobyRecord& m = ctx.table[row];
    // Units per second to units per tick: a speed of 3 moves 0.05 a tick.
    const float speed = h(pvar_read_word(ctx.table, row, crawler_pvar::kSpeed)) / 60.0f;
    const CrawlV3 v = crawl_scaled(crawl_unit(crawl_row(m, 0)), speed);
    crawler_step(ctx, row, crawl_point(v, m.matrix[3]), in_region);
}

void crawler_step(ServicesContext& ctx, uint64_t row, const Ps2Vec& velocity, bool in_region) {
    MobyRecord& m = ctx.table[row];
    const CrawlV3 u = crawl_scaled(crawl_unit(crawl_row(m, 2)), kCrawlReach);
    const CrawlV3 pull = crawl_scaled(crawl_unit(u), -kCrawlPull);
    const CrawlV3 move{h(velocity.x) + pull[0], h(velocity.y) + pull[1], h(velocity.z) + pull[2]};
    const CrawlV3 old = crawl_xyz(m.position);
    const float w = (h(velocity.w) + h(m.matrix[11])) + h(m.position.w);
    CrawlV3 p{old[0] + move[0], old[1] + move[1], old[2] + move[2]};
    m.position = crawl_point(p, f(w));
    // Queries run from a point 0.3 up from the crawler's position, so each result has u subtracted
    // to get back to the position. On a floor at z 0 the probe centre rests at z 0.3; the pull
    // lowers it to about 0.283 and the push-out brings it back.
    const auto lifted = [&](const CrawlV3& a) { return crawl_point({a[0] + u[0], a[1] + u[1], a[2] + u[2]}, f(w)); };
    // The length includes the pull, so at walking pace this starts at roughly 18 units per second.
    if (crawl_length(move) > kCrawlReach) {
        const CollisionResult hit = collision_segment_query(ctx, lifted(old), lifted(p), 0, 1, row);
        if (hit.kind != kHitNone) {
            p = {h(hit.point.x) - u[0], h(hit.point.y) - u[1], h(hit.point.z) - u[2]};
            ctx.table[row].position = crawl_point(p, f(w));
        }
    }
    // Being pushed out of one surface can press the crawler into another, as in a corner, hence
    // repeated probes from the corrected point. Six bounds the cost; the last position written
    // stands.
    for (int probe = 0; probe < 6; ++probe) {
        const CollisionResult r = collision_probe_ctx(ctx, lifted(p), f(kCrawlReach), 4, 1, row);
        if (r.kind == kHitNone || r.has_push_out == 0) break;
        p = {h(r.push_out.x) - u[0], h(r.push_out.y) - u[1], h(r.push_out.z) - u[2]};
        ctx.table[row].position = crawl_point(p, f(w));
    }
    // The region comes last, so its correction overrides the collision result.
    if (!in_region) return;
    const int32_t region = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, row, crawler_pvar::kWallRegion));
    if (region < 0) return;
    const RegionPush push =
        region_nearest_edge_point(ctx, 0.5f, static_cast<uint64_t>(region), {p[0], p[1], p[2], w});
    if (push.pushed) ctx.table[row].position = {f(push.point[0]), f(push.point[1]), f(push.point[2]), f(push.point[3])};
}

void crawler_land(ServicesContext& ctx, uint64_t row) {
    ctx.table[row].state = 7;
    if (ctx.table[row].anim.target_sequence != 3) moby_play_anim(ctx, row, 3, 0, 1);
    MobyRecord& m = ctx.table[row];
    m.anim.phase = f(1.0f);
    const Ps2Vec p = m.position;
    // This drop is along world z, whatever the crawler's up axis. Starting half a unit higher
    // still meets ground it has sunk slightly into: from z 2 it runs from 2.5 to 0.01, and a miss
    // puts the crawler at z 0.
    const CollisionResult hit = collision_segment_query(ctx, {p.x, p.y, formats::ps2_add(p.z, f(0.5f)), p.w},
                                                        {p.x, p.y, f(0.01f), p.w}, 2, 0, 0);
    ctx.table[row].position.z = f(hit.kind == kHitNone ? 0.0f : crawl_finite(h(hit.point.z)));
}

void crawler_chase(ServicesContext& ctx, uint64_t row, bool in_region) {
    // The link is a row plus one, so it is checked before one is subtracted; a link naming no moby
    // leaves the target at the origin.
    const uint32_t link = pvar_read_u32(ctx.table, row, crawler_pvar::kTarget);
    const Ps2Vec target = gadgetbot_reads::names_moby(ctx.table, link) ? ctx.table[link - 1].position
                                                                       : Ps2Vec{f(0), f(0), f(0), f(0)};
    const CrawlV3 t = crawl_xyz(target);
    const CrawlV3 from = crawl_xyz(ctx.table[row].position);
    // The heading is flat, and crawler_align lays it onto the surface. A target straight along +y
    // gives about 1.57 radians; an offset of 0.2 makes it 1.77.
    const float heading = host::one_turn_wrap(host::angle_of(t[1] - from[1], t[0] - from[0]) +
                                              h(pvar_read_word(ctx.table, row, crawler_pvar::kChaseOffset)));
    const float c = host::cos_f32(heading), s = host::sin_f32(heading);
    // The walk is given true whatever in_region is; that flag only picks between the decisions
    // below.
    crawler_walk(ctx, row, {f(c), f(s), f(0), f(0)}, true);
    const Ps2Vec p = ctx.table[row].position;
    const float near = gadgetbot_reads::flat_distance(p, target);
    const int32_t blend = formats::ps2_scale_frames(ctx.game.frame_time_factor, 10);
    const auto strike = [&](int32_t start) {
        ctx.table[row].state = kChaseStrikeState;
        moby_play_anim_if_new(ctx, row, kChaseStrikeSequence, start, blend);
    };
    // Here the alert timer is not consulted, and a near target is struck even when the target
    // state says none.
    if (!in_region) {
        if (near < kChaseStrikeReach) {
            strike(4);
        } else if (pvar_read_u32(ctx.table, row, crawler_pvar::kTargetState) == kChaseNoTarget) {
            ctx.table[row].state = kChaseOverState;
        }
        return;
    }
    // A negative region becomes 0, because the unsigned cast below would turn it into a huge
    // index.
    const int32_t region = std::max(gadgetbot_reads::pvar_i32(ctx.table, row, crawler_pvar::kWallRegion), 0);
    const RegionPoint at{h(p.x), h(p.y), h(p.z), h(p.w)};
    const RegionHit wall =
        region_edge_push(ctx, static_cast<uint64_t>(region), at, {t[0], t[1], t[2], h(target.w)});
    // Checked before leap and strike, so neither starts once the alert has run out.
    if (pvar_read_u16(ctx.table, row, crawler_pvar::kAlert) == 0) {
        ctx.table[row].state = kChaseOverState;
        return;
    }
    const CrawlV3 gap{wall.point[0] - at[0], wall.point[1] - at[1], wall.point[2] - at[2]};
    // The leap wins over the strike: with a leap range of 3, a wall point 1.5 away and a target 1
    // away, it leaps.
    if (wall.hit && crawl_length(gap) < h(pvar_read_word(ctx.table, row, crawler_pvar::kLeapRange))) {
        ctx.table[row].state = kChaseLeapState;
        moby_play_anim_if_new(ctx, row, kChaseLeapSequence, 0, blend);
    } else if (near < kChaseStrikeReach) {
        strike(0);
    }
}

std::vector<uint64_t> crawler_bot_candidates(const ServicesContext& ctx, uint64_t first, uint64_t end) {
    std::vector<uint64_t> out;
    // Clamping to the table keeps an oversized end in bounds; a first at or past it gives an empty
    // list.
    const uint64_t last = std::min<uint64_t>(end, ctx.table.size());
    for (uint64_t row = first; row < last; ++row) {
        const MobyRecord& m = ctx.table[row];
        if (m.class_id != kGadgetbotClass || m.state >= 127) continue;
        if (m.state == 0 || m.state == 1 || m.state == 9) continue;
        out.push_back(row);
    }
    return out;
}

}  // namespace qz::game
