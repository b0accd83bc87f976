/*
 * Evaluates a path of points at parameter t, whose whole part picks a segment and whose remainder
 * is the place along it. Position is a straight blend of the segment's two end points.
 * Orientation, when asked for, blends the angles of this segment toward those of the next one and
 * blends the w lanes of the end points. Looping paths wrap their indices, while open ones stop at
 * the last point.
 */
#include "qz-game/src/path/path_sample.hpp"

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"

namespace qz::game {

namespace {

constexpr float kPathPi = 3.1415927f;

// One correction toward [-pi, pi]: pi or more (or NaN) loses 2 pi, below -pi
// gains it, each half added in single precision.
float path_wrap(float v) {
    // Only one turn is taken off: 4 becomes about -2.28, but 10 becomes about 3.72, still above
    // pi. The difference of two atan2 results lies within 2 pi of zero, so one turn is enough for
    // it.
    if (v >= kPathPi || v != v) return (v - kPathPi) - kPathPi;
    if (v < -kPathPi) return (v + kPathPi) + kPathPi;
    return v;
}

// The remainder of v by n with the sign of n's magnitude: [0, |n|).
int64_t path_rem_euclid(int64_t v, int64_t n) {
    // The % operator keeps the sign of v: -1 % 5 is -1, which becomes 4 here.
    const int64_t r = v % n;
    if (r >= 0) return r;
    return n > 0 ? r + n : r - n;
}

PathLanes path_point_at(std::span<const formats::Ps2Vec> points, int64_t index) {
    // The caller's count may exceed the span, so an index past its end yields zero lanes instead
    // of a read out of bounds.
    if (index < 0 || static_cast<uint64_t>(index) >= points.size()) return {};
    const formats::Ps2Vec& p = points[static_cast<size_t>(index)];
    return {p.x.to_host(), p.y.to_host(), p.z.to_host(), p.w.to_host()};
}

struct PathAngles {
    float heading = 0.0f;
    float pitch = 0.0f;
};

PathAngles path_segment_angles(const PathLanes& from, const PathLanes& to) {
    const float dx = to[0] - from[0];
    const float dy = to[1] - from[1];
    const float dz = to[2] - from[2];
    PathAngles a;
    // A segment with no x or y extent has no heading and keeps 0; one with no length at all also
    // keeps pitch 0.
    if (!(dx == 0.0f && dy == 0.0f)) a.heading = host::atan2_f32(dy, dx);
    const float flat = dy * dy + dx * dx;
    if (!(dz == 0.0f && flat == 0.0f)) a.pitch = host::atan2_f32(dz, host::sqrt_f32(flat));
    return a;
}

}  // namespace

PathLanes path_point_lerp(const PathLanes& p0, const PathLanes& p1, float f) {
    PathLanes r;
    for (size_t i = 0; i < 4; ++i) {
        const float d = p1[i] - p0[i];
        const float s = d * f;
        r[i] = p0[i] + s;
    }
    return r;
}

PathSample path_sample(std::span<const formats::Ps2Vec> points, uint64_t count, bool looping, float t,
                       bool with_orientation) {
    const int64_t n = wrapping_cast<int32_t>(count);
    if (n == 0) return {};
    const int64_t k = saturating_cast<int32_t>(t);
    const int64_t g = n - 2;
    // An open path holds at its last segment, which starts at n - 2. With 5 points and t = 4.7, i
    // is 3 and f is cut from 1.7 to 1, which gives point 4.
    const int64_t i = looping ? k : (k < g ? k : g);
    float f = t - static_cast<float>(i);
    if (!looping && k >= g && f > 1.0f) f = 1.0f;
    const bool interior = looping || k < g;

    int64_t a = i, b = i + 1, c = i + 2;
    // On a loop of 5 points, i = 4 gives b = 0 and c = 1, closing the path.
    if (c >= n) {
        b %= n;
        c %= n;
    }
    a = path_rem_euclid(a, n);
    b = path_rem_euclid(b, n);
    c = path_rem_euclid(c, n);

    const PathLanes pa = path_point_at(points, a);
    const PathLanes pb = path_point_at(points, b);
    PathSample s;
    s.position = path_point_lerp(pa, pb, f);
    if (!with_orientation) return s;

    const PathAngles first = path_segment_angles(pa, pb);
    // The last segment of an open path has no successor, so its angles stay constant and the w
    // angle stays 0.
    PathAngles next = first;
    float w0 = 0.0f, w1 = 0.0f;
    if (interior) {
        next = path_segment_angles(pb, path_point_at(points, c));
        w0 = pa[3];
        w1 = pb[3];
    }
    const float q = path_wrap(first.pitch + path_wrap(next.pitch - first.pitch) * f);
    // Wrapping the difference takes the short way round: from 3.0 to -3.0 it is about 0.28 and not
    // -6.
    const float h = path_wrap(first.heading + path_wrap(next.heading - first.heading) * f);
    const float r = path_wrap(w0 + f * path_wrap(w1 - w0));
    s.orientation = {0.0f, -q, h, -r};
    return s;
}

}  // namespace qz::game
