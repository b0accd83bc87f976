// What the classes of the objects the gloves throw do for the gloves (the
// interface is the gloves', hero/gloves/glove_objects.hpp). The objects' own
// updates live with their classes.
#pragma once

#include <cstdint>
#include <optional>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/hero/gloves/glove_objects.hpp"
#include "qz-game/src/moby_update/classes/decoy.hpp"
#include "qz-game/src/moby_update/classes/doom_canister.hpp"

namespace qz::game {

// The objects' classes: the mine's launch is mine_throw, the decoy and the
// canister are set up by their classes (hidden while the flag byte is set),
// and the decoys are capped by theirs.
class GloveObjectClasses final : public GloveObjects {
public:
    void mine_launch(MobyArray& mobys, uint64_t row, uint32_t& seed, const GlovePoint& start,
                     const std::optional<GlovePoint>& carried) override;
    void decoy_setup(MobyArray& mobys, uint64_t row, uint32_t& seed, const GlovePoint& launch, bool gold,
                     uint8_t flag_byte) override {
        decoy_throw_init(mobys, row, seed, launch, gold ? 1 : 0, flag_byte != 0);
    }
    void decoy_limit(MobyArray& mobys, uint64_t row) override { qz::game::decoy_limit(mobys, row); }
    void canister_setup(MobyArray& mobys, uint64_t row, const GlovePoint& launch, uint8_t flag_byte) override {
        doom_canister_setup(mobys, row, launch, flag_byte != 0);
    }
};

}  // namespace qz::game
