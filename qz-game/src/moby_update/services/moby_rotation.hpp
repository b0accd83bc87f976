// The rotation rows of a moby's world matrix rebuilt from the angles its
// class keeps.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

// Rows 0 to 2 of the moby's matrix become the rotation of its three angles
// (the moby's rotation x, y and z, as the classes that call this keep their
// angles there), each row's fourth word 0; the position row is left alone.
void moby_apply_pvar_rotation(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
