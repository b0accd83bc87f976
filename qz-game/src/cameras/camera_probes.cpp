#include "qz-game/src/cameras/camera_probes.hpp"

#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/collision_query/shape_query.hpp"

namespace qz::game {

CameraProbeHit WorldCameraProbes::sphere(const Ps2Vec& point, Ps2Float radius, uint32_t mask) const {
    const CollisionResult r = collision_query_sphere(world_.level, nullptr, point, radius, mask, 0, 0);
    if (r.kind == kHitNone) return {};
    return {true, r.point, r.has_push_out == 1 ? r.push_out : r.point, r.moby_index, r.kind == 1};
}

CameraProbeHit WorldCameraProbes::segment(const Ps2Vec& from, const Ps2Vec& to, uint32_t mask) const {
    const CollisionResult r = collision_query_segment(world_.level, nullptr, from, to, mask, 0, 0);
    if (r.kind == kHitNone) return {};
    return {true, r.point, r.point, r.moby_index, r.kind == 1};
}

CameraProbeHit camera_probe_sphere(const CameraProbes* probes, const Ps2Vec& point, Ps2Float radius, uint32_t mask) {
    if (probes == nullptr) return {};
    CameraProbeHit h = probes->sphere(camera_load(point), camera_load(radius), mask);
    h.point = camera_store(h.point);
    h.point2 = camera_store(h.point2);
    return h;
}

CameraProbeHit camera_probe_segment(const CameraProbes* probes, const Ps2Vec& from, const Ps2Vec& to, uint32_t mask) {
    if (probes == nullptr) return {};
    CameraProbeHit h = probes->segment(camera_load(from), camera_load(to), mask);
    h.point = camera_store(h.point);
    h.point2 = camera_store(h.point2);
    return h;
}

}  // namespace qz::game
