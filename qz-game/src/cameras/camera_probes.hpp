// The camera's collision probes over the level's collision world, and the
// wrappers every behaviour calls: the load rule on the inputs, the store
// rule on the results.
#pragma once

#include "qz-game/src/cameras/follow_camera.hpp"

namespace qz::game {

// The level's sphere and segment queries; the mobys only through a filter.
class WorldCameraProbes final : public CameraProbes {
public:
    explicit WorldCameraProbes(const CollisionWorld& world) : world_(world) {}
    CameraProbeHit sphere(const Ps2Vec& point, Ps2Float radius, uint32_t mask) const override;
    CameraProbeHit segment(const Ps2Vec& from, const Ps2Vec& to, uint32_t mask) const override;
    CameraProbeHit sphere_mobys(const Ps2Vec& point, Ps2Float radius, uint32_t mask,
                                const CameraMobyFilter& mobys) const override;
    CameraProbeHit segment_mobys(const Ps2Vec& from, const Ps2Vec& to, uint32_t mask,
                                 const CameraMobyFilter& mobys) const override;

private:
    const CollisionWorld& world_;
};

// The moby query object over the collision queries' view of the moby table:
// a moby's entry is its collision view (position, class, and the grid state
// as the flags byte). No class is ever absent.
class CollisionCameraMobyQuery final : public CameraMobyQuery {
public:
    explicit CollisionCameraMobyQuery(const MobyCollisionContext& mobys) : mobys_(mobys) {}
    std::vector<uint64_t> mobys_near(const Ps2Vec& point, Ps2Float radius, uint32_t flags) const override;
    CameraMobyInfo moby(uint64_t id) const override;
    const std::map<uint16_t, uint8_t>* absent_classes() const override { return nullptr; }
    const MobyCollisionContext* collision() const override { return &mobys_; }

private:
    const MobyCollisionContext& mobys_;
};

// No hit without probes.
CameraProbeHit camera_probe_sphere(const CameraProbes* probes, const Ps2Vec& point, Ps2Float radius, uint32_t mask);
CameraProbeHit camera_probe_segment(const CameraProbes* probes, const Ps2Vec& from, const Ps2Vec& to, uint32_t mask);
// With the mobys of a filter; a filter without a query object is the level alone.
CameraProbeHit camera_probe_sphere(const CameraProbes* probes, const Ps2Vec& point, Ps2Float radius, uint32_t mask,
                                   const CameraMobyFilter& mobys);
CameraProbeHit camera_probe_segment(const CameraProbes* probes, const Ps2Vec& from, const Ps2Vec& to, uint32_t mask,
                                    const CameraMobyFilter& mobys);

}  // namespace qz::game
