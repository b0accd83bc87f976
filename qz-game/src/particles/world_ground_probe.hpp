// The ground-mark probe over the level's collision: the level-only segment
// query that the particle emitter holds (no level: nothing is hit).
#pragma once

#include <memory>

#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/particles/ground_marks.hpp"

namespace qz::game {

class WorldGroundMarkProbe final : public GroundMarkProbe {
public:
    explicit WorldGroundMarkProbe(std::shared_ptr<const LevelCollision> world = {}) : query_(std::move(world)) {}
    GroundHit segment_hit(const formats::Ps2Vec& a, const formats::Ps2Vec& b) const override {
        const SegmentHitPoint hit = query_.entry1(a, b);
        return {hit.found != 0, hit.point};
    }

private:
    WorldSegmentHitPoint query_;
};

}  // namespace qz::game
