// The recording fake of the cone sizes: the row of every moby asked about,
// in order, and as answer the test's rule over the moby (none without one).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "qz-engine/src/vendor_render/vendor_render.hpp"

namespace qz::engine::vendor_render {

class RecordingCones final : public ConeParams {
public:
    using Rule = std::function<std::optional<float>(const game::MobyRecord&)>;
    explicit RecordingCones(Rule rule = {}) : rule_(std::move(rule)) {}
    mutable std::vector<uint64_t> asked;
    std::optional<float> cone_size(const game::MobyArray& mobys, uint64_t row) const override {
        asked.push_back(row);
        if (!rule_) return std::nullopt;
        return rule_(mobys[row]);
    }

private:
    Rule rule_;
};

}  // namespace qz::engine::vendor_render
