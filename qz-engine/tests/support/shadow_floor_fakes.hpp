// The shadows' floor probe for tests: every probe recorded, each answered by
// the floor's rule (a flat floor or one step).
#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "qz-engine/src/shadows/shadow_slabs.hpp"

namespace qz::engine {

class RecordingShadowFloor final : public ShadowFloorProbe {
public:
    using Rule = std::function<std::optional<float>(const ShadowVec3& a, const ShadowVec3& b)>;
    explicit RecordingShadowFloor(Rule rule) : rule_(std::move(rule)) {}
    std::optional<float> hit_height(const ShadowVec3& a, const ShadowVec3& b) const override {
        probes.push_back({a, b});
        return rule_(a, b);
    }
    mutable std::vector<std::pair<ShadowVec3, ShadowVec3>> probes;

private:
    Rule rule_;
};

// A flat floor at `height` under every probe that reaches it (none when not
// present).
inline RecordingShadowFloor shadow_floor_flat(float height, bool present = true) {
    return RecordingShadowFloor([height, present](const ShadowVec3& a, const ShadowVec3& b) -> std::optional<float> {
        if (!present || std::fmin(a[2], b[2]) > height || std::fmax(a[2], b[2]) < height) return std::nullopt;
        return height;
    });
}

// A floor with a step: probes starting below `edge` on `axis` (x by default)
// hit `low`, the others `high`.
inline RecordingShadowFloor shadow_floor_step(float low, float high, size_t axis = 0, float edge = 0) {
    return RecordingShadowFloor([=](const ShadowVec3& a, const ShadowVec3&) -> std::optional<float> {
        return a[axis] < edge ? low : high;
    });
}

}  // namespace qz::engine
