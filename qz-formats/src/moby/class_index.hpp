// The level's moby classes by class id.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>

#include "qz-formats/src/moby/moby_class.hpp"

namespace qz::formats {

// Class id -> the index in `classes` of the last class of that id: the
// class a moby of that id is drawn with, placed or spawned.
inline std::unordered_map<int32_t, uint64_t> class_index_by_id(std::span<const LevelMobyClass> classes) {
    std::unordered_map<int32_t, uint64_t> out;
    for (size_t i = 0; i < classes.size(); ++i) out[classes[i].class_id] = i;
    return out;
}

}  // namespace qz::formats
