// The second game's tie and shrub instance sections of the gameplay file,
// found by name: tie records converted to the first game's 224-byte form,
// shrub records kept as they are.
#pragma once

#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/world/shrub.hpp"
#include "qz-formats/src/world/tie.hpp"

namespace qz::formats {

// The "tie_instances" section: none gives an empty list.
FResult<std::vector<TieInstance>> kep2_tie_instances(Bytes gameplay);
// The "shrub_instances" section: none gives an empty list.
FResult<std::vector<ShrubInstance>> kep2_shrub_instances(Bytes gameplay);

}  // namespace qz::formats
