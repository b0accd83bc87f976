// The vendor's screens for tests: each fill counted, then the screen layout
// written by the test's own rule (nothing without one).
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "qz-engine/src/vendor_render/vendor_rt.hpp"

namespace qz::engine::vendor_render {

class RecordingVendorScreens final : public VendorScreens {
public:
    using Rule = std::function<void(VendorRt& rt)>;
    RecordingVendorScreens() = default;
    explicit RecordingVendorScreens(Rule rule) : rule(std::move(rule)) {}
    void fill(VendorRt& rt) override {
        ++fills;
        if (rule) rule(rt);
    }
    Rule rule;
    uint64_t fills = 0;
};

}  // namespace qz::engine::vendor_render
