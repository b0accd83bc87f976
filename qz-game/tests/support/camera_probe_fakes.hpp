// The camera's probes for tests: every probe recorded in call order, each
// answered by the test's own rule for its kind (a miss without one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "qz-game/src/cameras/follow_camera.hpp"

namespace qz::game::test_support {

struct CameraProbeCall {
    bool sphere = false;  // false: a segment
    bool mobys = false;   // the probe took a moby filter
    Ps2Vec point{};       // the sphere's centre, or the segment's start
    Ps2Vec to{};          // the segment's end
    float radius = 0.0f;  // spheres only
    uint32_t mask = 0;
    std::vector<uint64_t> ignored;  // the filter's ignore list
};

class RecordingCameraProbes final : public CameraProbes {
public:
    using SphereRule = std::function<CameraProbeHit(const Ps2Vec& point, Ps2Float radius, uint32_t mask)>;
    using SegmentRule = std::function<CameraProbeHit(const Ps2Vec& from, const Ps2Vec& to, uint32_t mask)>;

    // The level's answers; the moby probes take them too unless their own
    // rule is given.
    SphereRule on_sphere;
    SegmentRule on_segment;
    SphereRule on_sphere_mobys;
    SegmentRule on_segment_mobys;

    mutable std::vector<CameraProbeCall> calls;
    // Every probe counts; a long run (a benchmark) keeps no calls.
    bool keep_calls = true;
    mutable uint64_t total = 0;

    CameraProbeHit sphere(const Ps2Vec& point, Ps2Float radius, uint32_t mask) const override {
        record({true, false, point, {}, radius.to_host(), mask, {}});
        return on_sphere ? on_sphere(point, radius, mask) : CameraProbeHit{};
    }
    CameraProbeHit segment(const Ps2Vec& from, const Ps2Vec& to, uint32_t mask) const override {
        record({false, false, from, to, 0.0f, mask, {}});
        return on_segment ? on_segment(from, to, mask) : CameraProbeHit{};
    }
    CameraProbeHit sphere_mobys(const Ps2Vec& point, Ps2Float radius, uint32_t mask,
                                const CameraMobyFilter& f) const override {
        record({true, true, point, {}, radius.to_host(), mask, {f.ignored.begin(), f.ignored.end()}});
        const SphereRule& rule = on_sphere_mobys ? on_sphere_mobys : on_sphere;
        return rule ? rule(point, radius, mask) : CameraProbeHit{};
    }
    CameraProbeHit segment_mobys(const Ps2Vec& from, const Ps2Vec& to, uint32_t mask,
                                 const CameraMobyFilter& f) const override {
        record({false, true, from, to, 0.0f, mask, {f.ignored.begin(), f.ignored.end()}});
        const SegmentRule& rule = on_segment_mobys ? on_segment_mobys : on_segment;
        return rule ? rule(from, to, mask) : CameraProbeHit{};
    }

    // The recorded probes of one kind, with or without a moby filter.
    std::vector<CameraProbeCall> spheres() const { return of_kind(true); }
    std::vector<CameraProbeCall> segments() const { return of_kind(false); }
    size_t count(bool sphere, bool mobys) const {
        size_t n = 0;
        for (const CameraProbeCall& c : calls) n += c.sphere == sphere && c.mobys == mobys ? 1 : 0;
        return n;
    }

private:
    void record(CameraProbeCall call) const {
        ++total;
        if (keep_calls) calls.push_back(std::move(call));
    }
    std::vector<CameraProbeCall> of_kind(bool sphere) const {
        std::vector<CameraProbeCall> out;
        for (const CameraProbeCall& c : calls)
            if (c.sphere == sphere) out.push_back(c);
        return out;
    }
};

}  // namespace qz::game::test_support
