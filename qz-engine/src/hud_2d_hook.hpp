// The 2D layer's hook record: its state byte (1 while the layer covers the
// picture, which keeps the under-water tint off). The 2D layer's plug-in owns
// the resource; without it nothing is suppressed.
#pragma once

#include <cstdint>

namespace qz::engine {

struct Hud2dHook {
    uint8_t state = 0;
};

}  // namespace qz::engine
