// The path-riding follower of level 13 (see small.hpp).
#include "qz-game/src/moby_update/classes/units/zidedi/small.hpp"

#include <optional>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

namespace zsp = zidedi_small_pvar;
namespace zss = zidedi_small_state;
using host_words::f;
using host_words::h;

// Keeps a follower moby on its leader until the leader moves on, then carries it along a level
// path. The update method does the setup, checks the leader and picks the step for the current
// state: riding projects the leader onto the path, travelling alone advances by a fixed distance.
// Setup writes segment lengths into the shared path table, and it must run before riding, which
// hands those lengths to the nearest-point search. The segment and progress in the moby's block
// link the ticks: riding compares against them to notice that the leader has stopped advancing,
// and the lone travel continues from the same segment.
struct ZidediSmallVec {
    float x = 0, y = 0, z = 0;
};

ZidediSmallVec zidedi_small_lanes(const Ps2Vec& p) { return {h(p.x), h(p.y), h(p.z)}; }

float zidedi_small_length(const ZidediSmallVec& d) { return host::sqrt_f32(d.x * d.x + d.y * d.y + d.z * d.z); }

ZidediSmallVec zidedi_small_sub(const ZidediSmallVec& a, const ZidediSmallVec& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The unit direction from a to b with its length; zero for a zero length.
ZidediSmallVec zidedi_small_direction(const ZidediSmallVec& a, const ZidediSmallVec& b, float& length) {
    const ZidediSmallVec d = zidedi_small_sub(b, a);
    length = zidedi_small_length(d);
    // Written as a negated test so that a NaN length also gives the zero direction instead of
    // being divided by. The length still goes out to the caller.
    if (!(length > 0.0f)) return {};
    return {d.x / length, d.y / length, d.z / length};
}

bool zidedi_small_path_valid(const GameState& game, int32_t path) {
    return path >= 0 && uint64_t(path) < game.path_table.size();
}

int32_t zidedi_small_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, at));
}

// Every point's fourth lane becomes the distance to the following point
// (the last point's to point 0).
void zidedi_small_measure(GameState& game, int32_t path) {
    PathPoints& points = qz::at(game.path_table, uint64_t(path));
    const uint64_t n = points.size();
    // An empty path skips the loop, so the modulo never divides by zero. Points at x = 0, 3 and 7
    // get the lengths 3, 4 and 7, the last one closing the loop back to point 0. A single point
    // measures 0 against itself.
    for (uint64_t i = 0; i < n; ++i) {
        const ZidediSmallVec a = zidedi_small_lanes(qz::at(points, i));
        const ZidediSmallVec b = zidedi_small_lanes(qz::at(points, (i + 1) % n));
        qz::at(points, i).w = f(zidedi_small_length(zidedi_small_sub(b, a)));
    }
}

// Projects the leader onto the path and moves the follower there, as long as that point still
// advances. If no nearest point is found, or it has stalled, the position stays as it is and the
// next tick travels alone.
void zidedi_small_ride(ServicesContext& ctx, uint64_t row, int32_t path, int32_t ticks, const Ps2Vec& leader) {
    MobyArray& t = ctx.table;
    const PathPoints& level = qz::at(ctx.game.path_table, uint64_t(path));
    std::vector<SplinePoint> points;
    points.reserve(level.size());
    for (const Ps2Vec& p : level) points.push_back({h(p.x), h(p.y), h(p.z), h(p.w)});
    const std::optional<SplineNearest> near = spline_nearest(points, points.size(), false, 100.0f, 1.0f, 0.0f,
                                                             SplineVec{h(leader.x), h(leader.y), h(leader.z)});
    if (near) {
        const int32_t segment = zidedi_small_i32(t, row, zsp::kSegment);
        const float progress = h(pvar_read_word(t, row, zsp::kProgress));
        // Past the catch-up ticks, a nearest point on the kept segment must lie strictly further
        // along. With segment 4 and progress 2.5 stored, a result of segment 4 at 2.5 ends the
        // riding, while segment 5 at 0.1 continues it.
        if (segment < near->index || ticks <= kZidediSmallCatchUpTicks || near->distance > progress) {
            pvar_write_u32(t, row, zsp::kSegment, wrapping_cast<uint32_t>(near->index));
            pvar_write_f32(t, row, zsp::kProgress, f(near->distance));
            MobyRecord& m = t[row];
            m.position.x = f(near->point.x);
            m.position.y = f(near->point.y);
            m.position.z = f(near->point.z);
            return;
        }
    }
    t[row].state = zss::kAlone;
}

// Moves one fixed step along the path in the forward direction, then stores the new segment and
// the distance from that segment's first point.
void zidedi_small_alone(ServicesContext& ctx, uint64_t row, int32_t path) {
    MobyArray& t = ctx.table;
    const int32_t count = narrow<int32_t>(qz::at(ctx.game.path_table, uint64_t(path)).size());
    const int32_t segment = zidedi_small_i32(t, row, zsp::kSegment);
    // Must come before the step, since stepping from the last point would wrap round to point 0.
    // With 5 points, segment 4 ends the travel. An empty path ends it at once, as 0 >= -1.
    if (segment >= count - 1) {
        t[row].state = zss::kAtEnd;
        return;
    }
    const ZidediSmallStep step = zidedi_small_path_step(ctx, kZidediSmallStep, t[row].position, path, segment, 1);
    t[row].position = step.position;
    pvar_write_u32(t, row, zsp::kSegment, wrapping_cast<uint32_t>(step.segment));
    const ZidediSmallVec to = zidedi_small_lanes(zidedi_small_path_point(ctx.game, path, step.segment));
    pvar_write_f32(t, row, zsp::kProgress,
                   f(zidedi_small_length(zidedi_small_sub(to, zidedi_small_lanes(step.position)))));
}

}  // namespace

Ps2Vec zidedi_small_path_point(const GameState& game, int32_t path, int32_t index) {
    if (!zidedi_small_path_valid(game, path)) return {};
    const PathPoints& points = qz::at(game.path_table, uint64_t(path));
    const uint64_t i = index < 0 ? 0 : uint64_t(index);
    // Also covers an empty path, where even index 0 is out of range.
    if (i >= points.size()) return {};
    return qz::at(points, i);
}

int32_t zidedi_small_next_point(int32_t c, int32_t s, int32_t a) {
    // The last point is tested before point 0, so on a path of one point direction 1 gives 0 and
    // direction -1 gives -1, which the point lookup reads as point 0.
    if (s == c - 1) return a >= 1 ? 0 : c - 2;
    if (s == 0) return a >= 1 ? 1 : c - 1;
    return strict_add(s, a);
}

// Projects the position onto the segment, adds x, and rebuilds the position from the path alone,
// so any sideways offset is dropped. It changes neither the moby nor its block; the caller stores
// the result.
ZidediSmallStep zidedi_small_path_step(const ServicesContext& ctx, float x, const Ps2Vec& position, int32_t path,
                                       int32_t s, int32_t a) {
    const GameState& g = ctx.game;
    const int32_t c = zidedi_small_path_valid(g, path)
                          ? narrow<int32_t>(qz::at(g.path_table, uint64_t(path)).size())
                          : 0;
    const int32_t next = zidedi_small_next_point(c, s, a);
    const ZidediSmallVec from = zidedi_small_lanes(zidedi_small_path_point(g, path, s));
    const ZidediSmallVec to = zidedi_small_lanes(zidedi_small_path_point(g, path, next));
    float length = 0.0f;
    const ZidediSmallVec u = zidedi_small_direction(from, to, length);
    const ZidediSmallVec d = zidedi_small_sub(zidedi_small_lanes(position), from);
    const float progress = x + (d.x * u.x + d.y * u.y + d.z * u.z);
    ZidediSmallStep out;
    ZidediSmallVec at{};
    // On a segment of length 10, a projection of 9.9 plus 0.25 gives 10.15, so the result lies
    // 0.15 past the next point along the following segment. A progress of exactly 10 stays on this
    // segment. Two coinciding points have length 0, so a positive x crosses them at once.
    if (progress > length) {
        const ZidediSmallVec after = zidedi_small_lanes(zidedi_small_path_point(g, path, zidedi_small_next_point(c, next, a)));
        float unused = 0.0f;
        const ZidediSmallVec v = zidedi_small_direction(to, after, unused);
        const float excess = progress - length;
        at = {to.x + v.x * excess, to.y + v.y * excess, to.z + v.z * excess};
        out.segment = next;
    } else {
        at = {from.x + u.x * progress, from.y + u.y * progress, from.z + u.z * progress};
        out.segment = s;
    }
    out.position = {f(at.x), f(at.y), f(at.z), zidedi_small_path_point(g, path, out.segment).w};
    return out;
}

void zidedi_small_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Every read and write of the block below relies on it having its full size.
    pvar_extend(t, row, zsp::kBlock);
    const int32_t path = zidedi_small_i32(t, row, zsp::kPath);
    const bool path_valid = zidedi_small_path_valid(ctx.game, path);
    // Setup falls through to the rest of the update, so the follower already takes its place in
    // its first tick.
    if (t[row].state == zss::kStart) {
        t[row].activation_distance = 255;
        if (path_valid) zidedi_small_measure(ctx.game, path);
        pvar_write_u32(t, row, zsp::kSegment, 0);
        pvar_write_f32(t, row, zsp::kProgress, f(0.0f));
        pvar_write_u32(t, row, zsp::kTicks, 0);
        t[row].state = zss::kRiding;
    }
    const uint32_t leader = pvar_read_u32(t, row, zsp::kLeader);
    // Without a usable leader the follower stays where it is, in whatever state it has reached.
    if (leader == 0xffffffffu || leader >= t.size()) return;
    const uint8_t leader_state = t[leader].state;
    // Checked in every state, so a follower that travels alone or rests at the end still goes when
    // its leader is removed.
    if (moby_state::is_removed(leader_state)) {
        despawn_moby(ctx, row);
        return;
    }
    // Returning here keeps the tick count still, so the catch-up window starts only when the
    // leader has moved on.
    if (leader_state < kZidediSmallLeaderGone) {
        t[row].position = t[leader].position;
        return;
    }
    // A count the level left near the top holds there.
    const int32_t ticks = saturating_add(zidedi_small_i32(t, row, zsp::kTicks), 1);
    pvar_write_u32(t, row, zsp::kTicks, wrapping_cast<uint32_t>(ticks));
    if (!path_valid) return;
    switch (t[row].state) {
        case zss::kRiding: zidedi_small_ride(ctx, row, path, ticks, t[leader].position); return;
        case zss::kAlone: zidedi_small_alone(ctx, row, path); return;
        default: return;
    }
}

}  // namespace qz::game
