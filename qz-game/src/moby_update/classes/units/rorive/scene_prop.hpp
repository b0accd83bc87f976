// The scene-hidden prop of level 5 ("U216 1099", class 1099): a level object
// that is hidden, its shadow flag cleared, while a scene plays (flow mode 2),
// and shown with its shadow flag set otherwise, tick by tick whatever its
// state. It has no private block and never removes itself.
#pragma once

#include <cstdint>

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kRoriveSceneHiddenPropClass = 1099;

void rorive_scene_prop_update(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
