// The exporters' WAV writer: 16-bit PCM in a RIFF/WAVE file, with a sampler
// chunk that carries one forward loop when the sound has one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qz::extract {

// A loop in sample frames, end exclusive.
struct WavLoop {
    uint32_t start = 0;
    uint32_t end = 0;
};

// Whether `sample_count` samples (over all channels) fit the file's 32-bit
// size fields; a longer sound cannot be written.
bool wav_fits(uint64_t sample_count, bool with_loop);

// The whole file: header, format chunk, data chunk and, with a loop, the
// sampler chunk. The channel count is at least 1 and divides the sample count,
// and the samples fit (wav_fits); anything else stops the program.
std::vector<uint8_t> write_wav(std::span<const int16_t> samples, uint16_t channels, uint32_t rate,
                               std::optional<WavLoop> loop);

}  // namespace qz::extract
