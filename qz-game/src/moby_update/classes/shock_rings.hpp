// The two expanding rings of a blast (and two more when the frame has room
// and the blast is far from the camera), asked for by the burst of a
// missile. They are the explosions' blast shells.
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

// The blast shells of the explosions: the yellow ring (size a, 20 frames)
// and the white one (size b, 19 frames), and first the two grey outer rings
// (size a, 15 and 24 frames) while the load is below 0.95 and the blast is
// more than 9.0 from the camera; all owned by the record's moby and drifting
// with its velocity.
class GameShockRings final : public ShockRings {
public:
    void shock_rings(ServicesContext& ctx, const ShockRingsRecord& record, float size_a, float size_b) override;
};

// The context's rings (its routines' set), else the game's.
ShockRings& shock_rings_of(const ServicesContext& ctx);

}  // namespace qz::game
