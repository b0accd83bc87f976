// A data folder for the exporters' tests, written with the format writers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace qz::extract::testing {

// Which parts of the fixture gameplay file are damaged.
struct ExportGameplaySpec {
    bool moby_size_wrong = false;   // the first moby record's size word is not 120
    bool shapes_damaged = false;    // the cuboid section claims more records than it holds
    bool mobys_empty = false;       // the moby instance header word is 0
    bool ship = true;               // the level settings place a ship (else 0.0 at offset 44)
};

// A gameplay file with three mobys (pvar index -1, 0 with the block 00 0A FF,
// and 100000 beyond the table; mode bits 0 and 8000; a NaN scale), one tie, one
// shrub, a cuboid and a pill, a path and a grind path, a sound instance, two
// environment sample points and a fog zone storing hero_light -1 and 4.
std::vector<uint8_t> export_fixture_gameplay(const ExportGameplaySpec& spec = {});
// `plain` packed as levels/NN/gameplay_ntsc.bin of `data`.
void write_fixture_gameplay(const std::filesystem::path& data, uint32_t level, std::span<const uint8_t> plain);

}  // namespace qz::extract::testing
