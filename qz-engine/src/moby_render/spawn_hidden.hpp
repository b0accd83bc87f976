// The marker of a moby render entity that stays hidden for good: the LOD
// pass and the spawn keeper leave its visibility hidden.
#pragma once

namespace qz::engine {

struct SpawnHidden {};

}  // namespace qz::engine
