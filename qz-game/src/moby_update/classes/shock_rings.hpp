// The two expanding rings of a blast (and two more when the frame has room
// and the blast is far from the camera), asked for by the burst of a
// missile. Their drawing is the explosion effects' own; until it is built
// here the stand-in makes none.
#pragma once

#include <cstdint>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

// What the rings read: the frame's load, the distance from the camera, the
// moby they belong to, where they are and how they drift.
struct ShockRingsRecord {
    float load = 0;
    float distance = 0;
    uint64_t moby = 0;
    Ps2Vec point{};
    Ps2Vec velocity{};
    friend bool operator==(const ShockRingsRecord&, const ShockRingsRecord&) = default;
};

class ShockRings {
public:
    virtual ~ShockRings() = default;
    virtual void shock_rings(ServicesContext& ctx, const ShockRingsRecord& record, float size_a, float size_b) = 0;
};

// Makes no rings.
class ShockRingsStandIn final : public ShockRings {
public:
    void shock_rings(ServicesContext&, const ShockRingsRecord&, float, float) override {}
};

// The context's rings (its routines' set), else the stand-in.
ShockRings& shock_rings_of(const ServicesContext& ctx);

}  // namespace qz::game
