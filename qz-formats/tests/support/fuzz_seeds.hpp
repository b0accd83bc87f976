// Seeds for the fuzz targets, made by the same writers the tests use, so a
// run starts from whole, valid inputs of today's formats instead of growing
// them from a few bytes. A target calls add_fuzz_seeds from its
// LLVMFuzzerInitialize; the seeds go to a folder beside the run's first
// corpus folder ("<corpus>.seeds"), which is added to the folders the run
// reads. `flags` go before the run's own arguments, so that a flag given on
// the command line still wins: a slow target whose inputs are edit lists
// asks for "-len_control=0", so that its inputs may grow to their full
// length at once instead of after many thousand runs. A run that replays
// single inputs (no folder among its arguments) is left as it is.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qz::formats::testing {

using FuzzSeeds = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

void add_fuzz_seeds(int* argc, char*** argv, const FuzzSeeds& seeds, const std::vector<std::string>& flags = {});

}  // namespace qz::formats::testing
