/*
 * Builds a complete WAV file in memory, appending little-endian fields in file order. The sizes
 * are worked out before the first byte is written, because the RIFF header at the front already
 * counts the data and the optional sampler chunk. The size check runs first, so the 32-bit
 * arithmetic on those sizes cannot wrap.
 */
#include "qz-extract/src/export/wav.hpp"


#include "core/src/fatal.hpp"

namespace qz::extract {
namespace {

constexpr uint32_t kWavHeaderBytes = 44;
constexpr uint32_t kWavSamplerChunkBytes = 68;  // tag, size and the 60-byte body

// The array reference admits only five-char arrays, such as four-letter literals; the terminating
// zero is not written.
void wav_put_tag(std::vector<uint8_t>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }
void wav_put_u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void wav_put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

// Dividing the limit, rather than doubling the count, avoids overflow for huge counts. The limit
// is 2147483629 samples without a loop and 2147483595 with one.
bool wav_fits(uint64_t sample_count, bool with_loop) {
    // The RIFF size field, D + S + 36 with D = samples x 2, is the largest.
    return sample_count <= (UINT32_MAX - 36 - (with_loop ? kWavSamplerChunkBytes : 0)) / 2;
}

std::vector<uint8_t> write_wav(std::span<const int16_t> samples, uint16_t channels, uint32_t rate,
                               std::optional<WavLoop> loop) {
    // The zero test must come first, since it guards the remainder.
    if (channels == 0 || samples.size() % channels != 0) fatal_line("wav: interleaved sample count");
    if (!wav_fits(samples.size(), loop.has_value())) fatal_line("wav: too many samples for the size fields");
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
    const uint32_t sampler_bytes = loop ? kWavSamplerChunkBytes : 0;

    std::vector<uint8_t> out;
    out.reserve(size_t{kWavHeaderBytes} + data_bytes + sampler_bytes);
    wav_put_tag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field, hence 36 rather than 44.
    wav_put_u32(out, data_bytes + sampler_bytes + 36);
    wav_put_tag(out, "WAVE");
    wav_put_tag(out, "fmt ");
    wav_put_u32(out, 16);
    wav_put_u16(out, 1);
    wav_put_u16(out, channels);
    wav_put_u32(out, rate);
    wav_put_u32(out, rate * channels * 2u);
    wav_put_u16(out, static_cast<uint16_t>(channels * 2u));
    wav_put_u16(out, 16);
    wav_put_tag(out, "data");
    wav_put_u32(out, data_bytes);
    const size_t at = out.size();
    out.resize(at + data_bytes);
    for (size_t i = 0; i < samples.size(); ++i) {
        // The unsigned cast keeps the two's complement bits: -2 is stored as FE FF.
        const auto v = static_cast<uint16_t>(samples[i]);
        out[at + 2 * i] = static_cast<uint8_t>(v);
        out[at + 2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    if (loop) {
        wav_put_tag(out, "smpl");
        // The body is nine 32-bit fields (36 bytes) and one loop record of six (24 bytes).
        wav_put_u32(out, 60);
        wav_put_u32(out, 0);                                  // manufacturer
        wav_put_u32(out, 0);                                  // product
        // A rate of zero counts as 1 to avoid dividing by zero; 44100 gives 22675, rounded down.
        wav_put_u32(out, 1000000000u / (rate == 0 ? 1 : rate));  // sample period, ns
        wav_put_u32(out, 60);                                 // MIDI unity note
        wav_put_u32(out, 0);                                  // pitch fraction
        wav_put_u32(out, 0);                                  // SMPTE format
        wav_put_u32(out, 0);                                  // SMPTE offset
        wav_put_u32(out, 1);                                  // loops
        wav_put_u32(out, 0);                                  // sampler data
        wav_put_u32(out, 0);                                  // cue point id
        wav_put_u32(out, 0);                                  // forward
        wav_put_u32(out, loop->start);
        // An exclusive end of 100 is stored as 99; an end of 0 stays 0 instead of wrapping to the
        // largest value.
        wav_put_u32(out, loop->end == 0 ? 0 : loop->end - 1);  // inclusive end
        wav_put_u32(out, 0);                                  // fraction
        wav_put_u32(out, 0);                                  // endless
    }
    return out;
}

}  // namespace qz::extract
