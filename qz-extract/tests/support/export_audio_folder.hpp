// Sound banks, VAG streams and level headers for the audio export's tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace qz::extract::testing {

// Sample 0 (offset 0): 11 blocks, loop start flag in block 3, end and repeat
// in block 10, its tone centre note -2. Sample 1 (offset 176): 2 blocks, not
// looped, first named by a tone of centre note 60, then by one of -5.
// Sample 2 (offset 208): 3 blocks, end and repeat in block 2, no loop start,
// its tone centre note 0.
// Sound 0 holds the first tone and a kind-3 grain; sound 1 (looped) the rest.
std::vector<uint8_t> audio_fixture_bank();
// A VAGp file named "noend" at 22050 Hz whose 1000-byte body has no end flag.
std::vector<uint8_t> audio_fixture_vag_without_end();
// A VAGp file "tune" at 32000 Hz: 4 blocks, loop start in 1, end and repeat in 3.
std::vector<uint8_t> audio_fixture_vag_looped();
// levels/NN/sound_bank.bin, level_header.bin (music words 1..15, the second -1),
// music/{1,10,2}.bin, music/readme.txt, music/x.BIN, speech/0.bin.
void write_audio_fixture_level(const std::filesystem::path& data, uint32_t level);

}  // namespace qz::extract::testing
