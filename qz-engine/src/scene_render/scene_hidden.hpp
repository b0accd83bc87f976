// Marker component of the entities a cut-scene hides (the gameplay hero's
// meshes and the moby renderer's entities): while it is there, other
// presentations that hide and show those entities leave them hidden.
#pragma once

namespace qz::engine {

struct SceneHidden {};

}  // namespace qz::engine
