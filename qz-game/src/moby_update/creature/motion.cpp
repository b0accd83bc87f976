/*
 * Moves mobys against the collision world by correcting a position or a step with segment and
 * sphere queries. The displacement mover rewrites the moby's record as it goes: a look-ahead
 * segment for long moves, then sphere push-outs, then a ground probe that may raise the moby. The
 * walker's step works on the caller's points and leaves the record's position alone: a height
 * check, a slide along walls, sphere push-outs and a second height check on the outcome. The
 * velocity bounce stands apart and queries nothing.
 */
#include "qz-game/src/moby_update/creature/motion.hpp"

#include <bit>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"

namespace qz::game {

namespace {

const float kLookAhead = std::bit_cast<float>(0x3F99999Au);  // 1.2

HostPoint4 host_of(const Ps2Vec& v) { return {v.x.to_host(), v.y.to_host(), v.z.to_host(), v.w.to_host()}; }
Ps2Vec word_of(const HostPoint4& p) {
    return {Ps2Float::from_host(p[0]), Ps2Float::from_host(p[1]), Ps2Float::from_host(p[2]),
            Ps2Float::from_host(p[3])};
}
Ps2Vec query_point(float x, float y, float z) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), {}};
}

// A hit counts as ground (or as a wall candidate): a triangle of the level or
// of a moby's mesh, not a moby's collision primitive.
bool counts_as_ground(const CollisionResult& r) {
    // The word is compared as signed, so zero and values with the top bit set both fail.
    return r.kind != kHitNone && static_cast<int32_t>(r.surface_word) > 0;
}
float slope_of(const CollisionResult& r) {
    return surface_slope(r.normal.x.to_host(), r.normal.y.to_host(), r.normal.z.to_host());
}

using creature_host::abs_f;

}  // namespace

float surface_slope(float nx, float ny, float nz) {
    // The normal need not have unit length. An upward one gives 0, a horizontal one about 1.571
    // and a downward one about 3.142.
    const float h2 = nx * nx + ny * ny;
    if (h2 == 0.0f && nz == 0.0f) return 0.0f;
    return host::atan2_f32(host::sqrt_f32(h2), nz);
}

uint32_t moby_move_collide(ServicesContext& ctx, uint64_t moby, float probe_height, float radius, float depth,
                           HostPoint4& displacement, uint32_t flags) {
    const uint32_t q = (flags & 0x10) != 0 ? 0x20 : 0;
    const float b = probe_height, c = radius;
    uint32_t bits = 0;
    const HostPoint4 p0 = host_of(ctx.table[moby].position);
    HostPoint4 pos;
    for (size_t i = 0; i < 4; ++i) pos[i] = p0[i] + displacement[i];
    ctx.table[moby].position = word_of(pos);

    const HostPoint4& d = displacement;
    const float length2 = (d[0] * d[0] + d[1] * d[1]) + d[2] * d[2];
    const float length = host::sqrt_f32(length2);
    // A move longer than the radius could carry the sphere past a thin surface, so the path is
    // tested first, extended by one radius. With radius 0.5 and a move from x 0 to 2, the segment
    // runs to 2.5; a hit at 1.8 puts the moby at 1.3.
    if (length > c) {
        const float u = c / length;
        HostPoint4 k{};
        if (length2 != 0.0f)
            for (size_t i = 0; i < 4; ++i) k[i] = d[i] * u;
        const CollisionResult r =
            collision_segment_query(ctx, query_point(p0[0], p0[1], p0[2] + b),
                                    query_point(pos[0] + k[0], pos[1] + k[1], (pos[2] + k[2]) + b), q, 1, moby);
        if (r.kind != kHitNone) {
            const HostPoint4 h = host_of(r.point);
            pos = {h[0] - k[0], h[1] - k[1], (h[2] - k[2]) - b, 0.0f - d[3]};
            ctx.table[moby].position = word_of(pos);
            bits |= move_bits::kCorrected;
        }
    }

    // A push-out can press the sphere into another surface, so the probe repeats from the
    // corrected position, at most six times.
    for (int probe = 0; probe < 6; ++probe) {
        pos = host_of(ctx.table[moby].position);
        const CollisionResult r = collision_probe_ctx(ctx, query_point(pos[0], pos[1], pos[2] + b),
                                                      Ps2Float::from_host(c), q | 0x4, 1, moby);
        if (r.kind == kHitNone || r.has_push_out == 0) break;
        const HostPoint4 out = host_of(r.push_out);
        pos = {out[0], out[1], out[2] - b, pos[3]};
        ctx.table[moby].position = word_of(pos);
        bits |= move_bits::kCorrected;
    }

    pos = host_of(ctx.table[moby].position);
    // The probe reaches 0.05 below the foot height, so ground just under it counts without lifting
    // the moby. Ground above it lifts by 0.3 of the overlap: at height 10 with depth 1, a hit at
    // 9.5 raises the moby to 10.15.
    const float foot = pos[2] - depth;
    const CollisionResult g = collision_segment_query(ctx, query_point(pos[0], pos[1], pos[2] + b),
                                                      query_point(pos[0], pos[1], foot + -0.05f), q | 0x2, 1, moby);
    if (counts_as_ground(g)) {
        bits |= move_bits::kGround;
        if (slope_of(g) > 0.5f) bits |= move_bits::kSteep;
        const float hit_z = g.point.z.to_host();
        if (hit_z > foot) {
            pos[2] = pos[2] + (hit_z - foot) * 0.3f;
            ctx.table[moby].position = word_of(pos);
        }
    }

    // Measured from the starting position, so the returned displacement includes push-outs and
    // lift.
    const HostPoint4 end = host_of(ctx.table[moby].position);
    for (size_t i = 0; i < 4; ++i) displacement[i] = end[i] - p0[i];
    return bits;
}

namespace {

// The last vertical probe of one ground step: the step probes twice, and
// when nothing moved the point in between, the second probe is the same
// query of the same world and its answer is the first one's.
struct GroundProbeMemo {
    bool filled = false;
    Ps2Vec from{};
    CollisionResult result{};
};

// The vertical ground probe of the walker: the ground height under cur, 0.0
// over a void; false when the step is rejected (cur then set back to old).
bool ground_check(ServicesContext& ctx, const GroundStepParams& p, const HostPoint4& old, HostPoint4& cur,
                  uint32_t flags, GroundProbeMemo& memo) {
    const Ps2Vec from = query_point(cur[0], cur[1], (cur[2] + p.step_height) + 0.5f);
    // The start point alone identifies the query: the end has the same x and y and a fixed height
    // of 0.01.
    if (!memo.filled || !(memo.from == from)) {
        memo.result = collision_segment_query(ctx, from, query_point(cur[0], cur[1], 0.01f), 0x22, 0, 0);
        memo.from = from;
        memo.filled = true;
    }
    const CollisionResult& r = memo.result;
    const float g = r.kind != kHitNone ? r.point.z.to_host() : 0.0f;
    // With max_climb 1 and an old height of 5, ground at 6.5 is refused whatever the flags, and
    // ground at 3 is refused unless flag 0x1 is set.
    if (abs_f(g - old[2]) > p.max_climb) {
        if (g > old[2] || ((flags & 0x1) == 0 && old[2] > g)) {
            cur = old;
            return false;
        }
    }
    return true;
}

}  // namespace

uint32_t creature_ground_step(ServicesContext& ctx, uint64_t moby, const GroundStepParams& params,
                              HostPoint4& current, HostPoint4* proposed, uint32_t flags) {
    HostPoint4& old = current;
    HostPoint4 copy = old;
    HostPoint4& cur = proposed != nullptr ? *proposed : copy;
    uint32_t result = 1;

    GroundProbeMemo memo;
    const bool stood = ground_check(ctx, params, old, cur, flags, memo);
    if (!stood) result = 0;

    if (proposed != nullptr && stood) {
        HostPoint4 e;
        for (size_t i = 0; i < 4; ++i) e[i] = (*proposed)[i] - old[i];
        std::array<float, 3> look{};
        const float len = host::sqrt_f32((e[0] * e[0] + e[1] * e[1]) + e[2] * e[2]);
        if (len != 0.0f) {
            // The look-ahead is 1.2 radii whatever the step's length, so short steps also meet a
            // wall ahead.
            const float scale = (kLookAhead * params.radius) / len;
            look = {e[0] * scale, e[1] * scale, e[2] * scale};
        }
        const float sz = old[2] + params.step_height;
        const CollisionResult r =
            collision_segment_query(ctx, query_point(old[0], old[1], sz),
                                    query_point(old[0] + look[0], old[1] + look[1], sz + look[2]),
                                    (flags & 0x2) | 0x24, 1, moby);
        if (counts_as_ground(r)) {
            if (slope_of(r) >= params.max_slope) {
                const float nx = r.normal.x.to_host(), ny = r.normal.y.to_host();
                const float hl = host::sqrt_f32(nx * nx + ny * ny);
                float hx = 0.0f, hy = 0.0f;
                if (hl != 0.0f) {
                    hx = nx / hl;
                    hy = ny / hl;
                }
                // t is the part of the step that goes into the wall; adding it back along the
                // horizontal normal leaves the slide. A step of (1, 1) against normal (-1, 0) has
                // t 1 and becomes (0, 1).
                const float t = (-e[0]) * hx - e[1] * hy;
                if (t > 0.0f) {
                    e[0] = e[0] + t * hx;
                    e[1] = e[1] + t * hy;
                    result = 0;
                }
            }
            for (size_t i = 0; i < 4; ++i) (*proposed)[i] = old[i] + e[i];
        }
    }

    if ((flags & 0x2) == 0) {
        // The centre is raised so that the sphere's lowest point sits at step height, which lets
        // the walker pass over lower obstacles.
        const float lift = params.step_height + params.radius;
        for (int probe = 0; probe < 6; ++probe) {
            const CollisionResult r = collision_probe_ctx(ctx, query_point(cur[0], cur[1], cur[2] + lift),
                                                          Ps2Float::from_host(params.radius), 0x24, 1, moby);
            if (r.kind == kHitNone) break;
            const float px = r.point.x.to_host(), py = r.point.y.to_host(), pz = r.point.z.to_host();
            const float up = pz - cur[2];
            const float dx = cur[0] - px, dy = cur[1] - py;
            const float across = host::sqrt_f32(dx * dx + dy * dy);
            const float elevation = (up == 0.0f && across == 0.0f) ? 0.0f : host::atan2_f32(up, across);
            // A moby pushes at any elevation; other hits push only when the contact, seen from the
            // feet, is steeper than max_slope. A contact 0.7 up and 0.4 across stands at about
            // 1.05 radians.
            if (r.kind != kHitMoby && !(elevation > params.max_slope)) continue;
            cur[0] = r.push_out.x.to_host();
            cur[1] = r.push_out.y.to_host();
            cur[2] = r.push_out.z.to_host() - lift;
            result = 0;
            // Without a proposal the pushed point becomes the reference of the last height check,
            // so a refusal there keeps the push. With one, a refusal returns to the starting
            // point.
            if (proposed == nullptr) old = cur;
        }
    }

    if (!ground_check(ctx, params, old, cur, flags, memo)) result = 0;

    // Height is not copied here; the caller's z changes only through a push made without a
    // proposal.
    old[0] = cur[0];
    old[1] = cur[1];
    return result;
}

std::array<float, 3> reflect_off_normal(const std::array<float, 3>& v, const std::array<float, 3>& n) {
    const float m = (n[0] * n[0] + n[1] * n[1]) + n[2] * n[2];
    std::array<float, 3> nh{};
    if (m != 0.0f) {
        const float inv = 1.0f / host::sqrt_f32(m);
        nh = {n[0] * inv, n[1] * inv, n[2] * inv};
    }
    const float dot = (nh[0] * v[0] + nh[1] * v[1]) + nh[2] * v[2];
    // Velocity leaving the surface passes through unchanged, and a zero normal gives a product of
    // 0 that subtracts nothing. For example, (1, 0, -2) against (0, 0, 3) has product -2 and
    // becomes (1, 0, 2).
    if (!(dot <= 0.0f)) return v;
    const float twice = 2.0f * dot;
    return {v[0] - nh[0] * twice, v[1] - nh[1] * twice, v[2] - nh[2] * twice};
}

}  // namespace qz::game
