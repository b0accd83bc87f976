// Whether two transforms are the same, field by field as floats (so -0 is
// 0 and a NaN is never the same): what the systems that write a transform
// only when it changed compare against.
#pragma once

#include "platform/src/math.hpp"

namespace qz::engine {

inline bool same_transform(const platform::Transform& a, const platform::Transform& b) {
    return a.translation == b.translation && a.rotation == b.rotation && a.scale == b.scale;
}

}  // namespace qz::engine
