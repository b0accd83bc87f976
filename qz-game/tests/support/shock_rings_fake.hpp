// The recording fake of the blast's shock rings: each call's record and
// sizes, in order.
#pragma once

#include <vector>

#include "qz-game/src/moby_update/classes/shock_rings.hpp"

namespace qz::game::test {

struct ShockRingsCall {
    ShockRingsRecord record;
    float size_a = 0, size_b = 0;
    friend bool operator==(const ShockRingsCall&, const ShockRingsCall&) = default;
};

class RecordingShockRings final : public ShockRings {
public:
    std::vector<ShockRingsCall> calls;
    void shock_rings(ServicesContext&, const ShockRingsRecord& record, float size_a, float size_b) override {
        calls.push_back({record, size_a, size_b});
    }
};

}  // namespace qz::game::test
