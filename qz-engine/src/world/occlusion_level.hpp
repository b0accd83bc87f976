// A level's occlusion data as its load step leaves them in the level
// record: one mapping word per tfrag, tie instance and moby (0x7f80 where
// the level maps nothing), the cell grid with its masks and octant masks,
// and the mode the level starts in.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/level/occlusion.hpp"

namespace qz::engine {

struct OcclusionLevel {
    std::vector<uint16_t> tfrag_words;
    std::vector<uint16_t> tie_words;
    std::vector<uint16_t> moby_words;
    bool tfrags_out_of_date = false;  // the tfrag mappings did not match the tfrags
    bool ties_positional = false;     // the tie mappings matched in order
    // The "occlusion" block (absent when the level has none).
    std::optional<formats::OcclusionData> grid;
    uint32_t octant_override = 0;  // the octant block's kept word
    formats::OcclusionMode mode = formats::OcclusionMode::Off;

    size_t cells() const { return grid ? grid->cells.size() : 0; }
    size_t masks() const { return grid ? grid->masks.size() : 0; }
};

}  // namespace qz::engine
