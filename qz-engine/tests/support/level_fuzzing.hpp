// What the level-file fuzzers share: the synthetic level's files as the load
// steps read them, the one input form that damages one of them, and the
// process set-up of their first call.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"

namespace qz::engine::test_support {

// Level 1 of a synthetic first-game folder: the core index and GS memory
// image as written, the core data and gameplay file unpacked.
struct LevelFileBytes {
    std::vector<uint8_t> index, core, gs_ram, gameplay;
};
LevelFileBytes synthetic_level_bytes(const SyntheticLevelSpec& spec = {});

// Damages one of `files` as a fuzz input asks, so that the runs stay near a
// level that reads. Byte 0 picks the file (its value modulo the count) and,
// with its top bit set, cuts it to 4 × (bytes 1 and 2, big-endian) bytes
// when that is shorter; then every further three bytes write their third
// byte at the offset the first two give (big-endian, modulo the file's
// length). An input of fewer than three bytes changes nothing.
void damage_level_file(std::span<const uint8_t> input, std::span<std::vector<uint8_t>* const> files);

// Whole inputs of that form for each of `files`: the file cut to half its
// length, and 48 of its bytes (spread over the part the offsets reach) set
// to 0xff or to 0, so that a run damages every part of every file from its
// start.
formats::testing::FuzzSeeds level_damage_seeds(std::span<const std::vector<uint8_t>* const> files);
// The flags of those runs: the inputs are edit lists, which may be long at once.
inline const std::vector<std::string> kLevelFuzzFlags = {"-len_control=0", "-max_len=1024"};

// Once per fuzzing process: standard output goes to /dev/null (the steps
// print their lines; warnings and the fuzzer's own report stay on standard
// error), and the game camera plug-in creates the fog buffer that the world
// materials bind.
void prepare_level_fuzzing();

}  // namespace qz::engine::test_support
