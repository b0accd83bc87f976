/*
 * Answers the camera's sphere and segment probes against the level, with or without the mobys.
 * Callers enter through the camera_probe functions, which condition the inputs, call the
 * CameraProbes object and condition the hit points that come back. WorldCameraProbes passes the
 * collision queries a null moby context for the level alone; for a filtered probe it passes a
 * temporary context whose source hides the ignored mobys. The context being filtered comes from
 * the filter's query object through collision(). Worlds, contexts and ignore lists are referred to
 * and not copied, so they must outlive the objects that use them.
 */
#include "qz-game/src/cameras/camera_probes.hpp"

#include <algorithm>

#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/collision_query/mobys/moby_collision.hpp"
#include "qz-game/src/collision_query/mobys/sphere_mobys.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/collision_query/shape_query.hpp"

namespace qz::game {

namespace {

// The moby table as a filtered probe sees it: an ignored moby takes no part.
class CameraIgnoringSource final : public MobyCollisionSource {
public:
    // Keeps a reference and a span, so the wrapped source and the ignore list must stay alive as
    // long as this object.
    CameraIgnoringSource(const MobyCollisionSource& source, std::span<const uint64_t> ignored)
        : source_(source), ignored_(ignored) {}
    MobyCollisionView moby_collision_view(uint64_t slot) const override {
        MobyCollisionView v = source_.moby_collision_view(slot);
        // Clearing in_grid on the local copy takes the moby out of this probe and leaves the
        // wrapped source as it was. A kViewBeyondArray mark is kept, so a slot past the array is
        // not turned into an ordinary one that is merely out of the grid.
        if (v.in_grid != kViewBeyondArray && std::find(ignored_.begin(), ignored_.end(), slot) != ignored_.end())
            v.in_grid = 0;
        return v;
    }
    std::vector<Ps2Vec> moby_pose_points(uint64_t slot, uint32_t n) const override {
        // Pose points are passed on unfiltered; the ignore list acts only through in_grid in the
        // view.
        return source_.moby_pose_points(slot, n);
    }

private:
    const MobyCollisionSource& source_;
    std::span<const uint64_t> ignored_;
};

// A sphere hit's second point is where the sphere is pushed out to; a
// segment hit has none and gives its hit point twice.
CameraProbeHit camera_hit_of(const CollisionResult& r) {
    if (r.kind == kHitNone) return {};
    // push_out is read only when has_push_out is exactly 1.
    return {true, r.point, r.has_push_out == 1 ? r.push_out : r.point, r.moby_index, r.kind == 1};
}

template <class Query>
CameraProbeHit camera_filtered_query(const CameraMobyFilter& mobys, Query&& query) {
    const MobyCollisionContext* base = mobys.query ? mobys.query->collision() : nullptr;
    // A query object may have no collision context; the probe then sees the level alone and the
    // ignore list has no effect.
    if (base == nullptr) return query(nullptr);
    const CameraIgnoringSource source(base->source, mobys.ignored);
    // Only the source is replaced; the grid, class map and pose cache are those of the base
    // context. Both this context and its source are locals, so the query must be done with the
    // pointer when it returns.
    const MobyCollisionContext filtered{source, base->grid, base->class_map, base->pose_cache};
    return query(&filtered);
}

CameraProbeHit camera_stored(CameraProbeHit h) {
    // Only the two points go through the store rule; the other members of the hit pass unchanged.
    h.point = camera_store(h.point);
    h.point2 = camera_store(h.point2);
    return h;
}

}  // namespace

CameraProbeHit WorldCameraProbes::sphere(const Ps2Vec& point, Ps2Float radius, uint32_t mask) const {
    return camera_hit_of(collision_query_sphere(world_.level, nullptr, point, radius, mask, 0, 0));
}

CameraProbeHit WorldCameraProbes::segment(const Ps2Vec& from, const Ps2Vec& to, uint32_t mask) const {
    return camera_hit_of(collision_query_segment(world_.level, nullptr, from, to, mask, 0, 0));
}

CameraProbeHit WorldCameraProbes::sphere_mobys(const Ps2Vec& point, Ps2Float radius, uint32_t mask,
                                               const CameraMobyFilter& mobys) const {
    // The lambda runs exactly once, with either the filtered context or null, so both cases share
    // one query call.
    return camera_filtered_query(mobys, [&](const MobyCollisionContext* ctx) {
        return camera_hit_of(collision_query_sphere(world_.level, ctx, point, radius, mask, 0, 0));
    });
}

CameraProbeHit WorldCameraProbes::segment_mobys(const Ps2Vec& from, const Ps2Vec& to, uint32_t mask,
                                                const CameraMobyFilter& mobys) const {
    return camera_filtered_query(mobys, [&](const MobyCollisionContext* ctx) {
        return camera_hit_of(collision_query_segment(world_.level, ctx, from, to, mask, 0, 0));
    });
}

std::vector<uint64_t> CollisionCameraMobyQuery::mobys_near(const Ps2Vec& point, Ps2Float radius,
                                                           uint32_t flags) const {
    // This searches the context as it stands, without any ignore list, so a caller that ignores
    // certain mobys must drop them from the result itself.
    return collision_query_mobys_sphere(mobys_, point, radius, flags, 0, 0);
}

CameraMobyInfo CollisionCameraMobyQuery::moby(uint64_t id) const {
    const MobyCollisionView v = mobys_.source.moby_collision_view(id);
    return {v.position, v.class_id, v.in_grid};
}

CameraProbeHit camera_probe_sphere(const CameraProbes* probes, const Ps2Vec& point, Ps2Float radius, uint32_t mask) {
    if (probes == nullptr) return {};
    return camera_stored(probes->sphere(camera_load(point), camera_load(radius), mask));
}

CameraProbeHit camera_probe_segment(const CameraProbes* probes, const Ps2Vec& from, const Ps2Vec& to, uint32_t mask) {
    if (probes == nullptr) return {};
    return camera_stored(probes->segment(camera_load(from), camera_load(to), mask));
}

CameraProbeHit camera_probe_sphere(const CameraProbes* probes, const Ps2Vec& point, Ps2Float radius, uint32_t mask,
                                   const CameraMobyFilter& mobys) {
    if (probes == nullptr) return {};
    // The ignore list means nothing without a query object. The raw arguments are handed on
    // because the plain overload applies the load and store rules itself.
    if (mobys.query == nullptr) return camera_probe_sphere(probes, point, radius, mask);
    return camera_stored(probes->sphere_mobys(camera_load(point), camera_load(radius), mask, mobys));
}

CameraProbeHit camera_probe_segment(const CameraProbes* probes, const Ps2Vec& from, const Ps2Vec& to, uint32_t mask,
                                    const CameraMobyFilter& mobys) {
    if (probes == nullptr) return {};
    // As for the sphere: the plain overload conditions both end points, so they are not loaded
    // here first.
    if (mobys.query == nullptr) return camera_probe_segment(probes, from, to, mask);
    return camera_stored(probes->segment_mobys(camera_load(from), camera_load(to), mask, mobys));
}

}  // namespace qz::game
