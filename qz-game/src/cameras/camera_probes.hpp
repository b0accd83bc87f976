// The camera's collision probes over the level's collision world, and the
// wrappers every behaviour calls: the load rule on the inputs, the store
// rule on the results.
#pragma once

#include "qz-game/src/cameras/follow_camera.hpp"

namespace qz::game {

// The level's sphere and segment queries, mobys left out.
class WorldCameraProbes final : public CameraProbes {
public:
    explicit WorldCameraProbes(const CollisionWorld& world) : world_(world) {}
    CameraProbeHit sphere(const Ps2Vec& point, Ps2Float radius, uint32_t mask) const override;
    CameraProbeHit segment(const Ps2Vec& from, const Ps2Vec& to, uint32_t mask) const override;

private:
    const CollisionWorld& world_;
};

// No hit without probes.
CameraProbeHit camera_probe_sphere(const CameraProbes* probes, const Ps2Vec& point, Ps2Float radius, uint32_t mask);
CameraProbeHit camera_probe_segment(const CameraProbes* probes, const Ps2Vec& from, const Ps2Vec& to, uint32_t mask);

}  // namespace qz::game
