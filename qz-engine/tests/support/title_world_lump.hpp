// A title lump made of a synthetic level: its core index's tables, its GS
// image and its core data, with the gameplay file and a scene lump after the
// core, laid out as the title world's reader takes them apart. The level's
// occlusion and collision blocks have no place in the title header: the
// title world has neither.
#pragma once

#include <cstdint>
#include <vector>

namespace qz::engine::test_support {

struct TitleLumpParts {
    std::vector<uint8_t> index;     // the level's core index
    std::vector<uint8_t> core;      // its unpacked core data
    std::vector<uint8_t> gs_image;  // its GS memory image
    std::vector<uint8_t> gameplay;  // its unpacked gameplay file
    std::vector<uint8_t> scene;     // a scene lump (its table and packed chunks)
};
std::vector<uint8_t> title_lump_bytes(const TitleLumpParts& parts);

// The title world of the demo folder: a synthetic level (3 tfrags, 2 ties, 3
// shrubs, a sky with 4 star records, particle banks) laid out as the title
// lump, with a one-chunk scene of 90 ticks and two actors (classes 1034 and
// 1270). With `ship_actors` both are of the ship class 531 and their tracks
// keep them in front of the title camera (12 ahead of it, one 3 to its side).
std::vector<uint8_t> synthetic_title_lump(bool ship_actors = false);

}  // namespace qz::engine::test_support
