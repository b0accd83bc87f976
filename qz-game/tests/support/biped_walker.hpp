// A synthetic two-legged class for the leg walker's tests: class data made
// with the moby encoders (seven joints: the root, two joints per foot and two
// body joints, modelled in units of 1/32 at a moby scale of 32; gait
// sequences whose foot joints slide back while planted and swing forward), a gait table over it, a debris entry with one capsule, and
// a recording collision fake of flat ground with a step up and a step down.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "qz-game/src/moby_update/creature/legs/leg_walker.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game::test {

inline constexpr uint16_t kBipedClass = 320;
inline constexpr uint64_t kBipedSlot = 1;
// Gait slot s plays sequence kBipedGaitBase + s; sequence 0 is standing.
inline constexpr uint8_t kBipedGaitBase = 1;

// The ground: z = 1 for x < 5, 1.3 (a step up) for 5 <= x < 9, then 1.0 (a
// step down). Segments hit the ground where they cross it (normal straight
// up); a capsule whose base lies below the ground is pushed up onto it.
class GroundCollision final : public LegWalkerCollision {
public:
    struct Call {
        char kind;  // 's' segment, 'c' capsule
        std::array<float, 4> a;
        float b;
        friend bool operator==(const Call&, const Call&) = default;
    };
    std::vector<Call> calls;
    std::function<float(float x)> ground = [](float x) { return x < 5.0f ? 1.0f : (x < 9.0f ? 1.3f : 1.0f); };
    std::array<float, 3> normal{0.0f, 0.0f, 1.0f};

    CollisionResult segment(ServicesContext& ctx, const Ps2Vec& from, const Ps2Vec& to, uint64_t slot) override;
    CollisionResult capsule(ServicesContext& ctx, const Ps2Vec& base, float a, float b, uint64_t slot) override;
};

// The gait fields of slot s of the biped (slot 7 runs, 10 and 12 land; 8, 9
// and 11 have no record).
GaitFields biped_gait(uint32_t s);

struct BipedLevel {
    MobyRunLevel level = MobyRunLevel::plain(1, 0);
    GroundCollision ground;
    explicit BipedLevel(bool with_records = true);
    ServicesContext context() { return level.context(frame); }
    MobyRecord& moby() { return level.table.records.at(kBipedSlot); }
    uint64_t frame = 0;
    // The moby's matrix rows from its heading, as the moby update leaves them.
    void face_rows();
    // One tick: the walker toward (x, y) at 1/15 (standing within 0.5 of it),
    // then the animation advance.
    uint32_t tick_toward(float x, float y);
    // The digest of the walker record, the moby's position, rotation,
    // animation state and manipulators.
    uint64_t digest();
};

}  // namespace qz::game::test
