// What the gloves ask of the classes of the objects they throw: the mine's
// launch, the decoy's set-up and its limit, and the canister's set-up. The
// classes answer it (moby_update/classes/glove_objects.hpp); the tick hands
// their answer down to the gun handlers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace qz::game {

struct MobyArray;

using GlovePoint = std::array<float, 3>;

class GloveObjects {
public:
    virtual ~GloveObjects() = default;
    // The mine at `row` gets a small random velocity plus the carried one,
    // starts its flight and at most 8 mines stay alive (the oldest is told
    // to go).
    virtual void mine_launch(MobyArray& mobys, uint64_t row, uint32_t& seed, const GlovePoint& start,
                             const std::optional<GlovePoint>& carried) = 0;
    // Places and arms the decoy at `row`.
    virtual void decoy_setup(MobyArray& mobys, uint64_t row, uint32_t& seed, const GlovePoint& launch, bool gold,
                             uint8_t flag_byte) = 0;
    // At most 6 decoys besides the new one at `row`: the surplus ones go to
    // their ending state.
    virtual void decoy_limit(MobyArray& mobys, uint64_t row) = 0;
    // Arms the canister at `row`.
    virtual void canister_setup(MobyArray& mobys, uint64_t row, const GlovePoint& launch, uint8_t flag_byte) = 0;
};

// No glove objects: the default of a holder that is given none (the game
// hands GloveObjectClasses in). Nothing moves and no number is drawn; the
// calls are counted.
class NoGloveObjects final : public GloveObjects {
public:
    void mine_launch(MobyArray&, uint64_t, uint32_t&, const GlovePoint&, const std::optional<GlovePoint>&) override {
        ++mine_launches;
    }
    void decoy_setup(MobyArray&, uint64_t, uint32_t&, const GlovePoint&, bool, uint8_t) override { ++decoy_setups; }
    void decoy_limit(MobyArray&, uint64_t) override { ++decoy_limits; }
    void canister_setup(MobyArray&, uint64_t, const GlovePoint&, uint8_t) override { ++canister_setups; }
    uint64_t mine_launches = 0;
    uint64_t decoy_setups = 0;
    uint64_t decoy_limits = 0;
    uint64_t canister_setups = 0;
};

}  // namespace qz::game
