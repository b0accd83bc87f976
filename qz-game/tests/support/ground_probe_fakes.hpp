// The recording fake of the ground marks' probe: every segment asked about
// kept in order (the probe's query is const, so the record is mutable), the
// answer as scripted, and `on_query` run inside the query.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "qz-game/src/particles/ground_marks.hpp"

namespace qz::game::test {

struct RecordingGroundProbe final : GroundMarkProbe {
    mutable std::vector<std::pair<formats::Ps2Vec, formats::Ps2Vec>> segments;
    GroundHit answer;
    std::function<void()> on_query;
    GroundHit segment_hit(const formats::Ps2Vec& a, const formats::Ps2Vec& b) const override {
        segments.emplace_back(a, b);
        if (on_query) on_query();
        return answer;
    }
};

}  // namespace qz::game::test
