#include "qz-formats/src/sound/vag.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "core/src/fatal.hpp"
#include "core/src/utf8.hpp"

namespace qz::formats {

// floor(32768 * 2^(i / 12)) for i < 12, floor(32768 * 2^((i - 12) / 1536)) after.
const std::array<uint16_t, 140> kNotePitchTable = {
    0x8000, 0x879C, 0x8FAC, 0x9837, 0xA145, 0xAADC, 0xB504, 0xBFC8, 0xCB2F, 0xD744,
    0xE411, 0xF1A1, 0x8000, 0x800E, 0x801D, 0x802C, 0x803B, 0x804A, 0x8058, 0x8067,
    0x8076, 0x8085, 0x8094, 0x80A3, 0x80B1, 0x80C0, 0x80CF, 0x80DE, 0x80ED, 0x80FC,
    0x810B, 0x811A, 0x8129, 0x8138, 0x8146, 0x8155, 0x8164, 0x8173, 0x8182, 0x8191,
    0x81A0, 0x81AF, 0x81BE, 0x81CD, 0x81DC, 0x81EB, 0x81FA, 0x8209, 0x8218, 0x8227,
    0x8236, 0x8245, 0x8254, 0x8263, 0x8272, 0x8282, 0x8291, 0x82A0, 0x82AF, 0x82BE,
    0x82CD, 0x82DC, 0x82EB, 0x82FA, 0x830A, 0x8319, 0x8328, 0x8337, 0x8346, 0x8355,
    0x8364, 0x8374, 0x8383, 0x8392, 0x83A1, 0x83B0, 0x83C0, 0x83CF, 0x83DE, 0x83ED,
    0x83FD, 0x840C, 0x841B, 0x842A, 0x843A, 0x8449, 0x8458, 0x8468, 0x8477, 0x8486,
    0x8495, 0x84A5, 0x84B4, 0x84C3, 0x84D3, 0x84E2, 0x84F1, 0x8501, 0x8510, 0x8520,
    0x852F, 0x853E, 0x854E, 0x855D, 0x856D, 0x857C, 0x858B, 0x859B, 0x85AA, 0x85BA,
    0x85C9, 0x85D9, 0x85E8, 0x85F8, 0x8607, 0x8617, 0x8626, 0x8636, 0x8645, 0x8655,
    0x8664, 0x8674, 0x8683, 0x8693, 0x86A2, 0x86B2, 0x86C1, 0x86D1, 0x86E0, 0x86F0,
    0x8700, 0x870F, 0x871F, 0x872E, 0x873E, 0x874E, 0x875D, 0x876D, 0x877D, 0x878C,
};

namespace {

// Prediction coefficients in 1/64 units; filter indices from 4 up use the last.
constexpr std::array<std::array<int32_t, 2>, 5> kAdpcmFilters = {{{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}}};

uint32_t vag_be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Sample i of a block is s + ((f0 * s1 + f1 * s2 + 32) >> 6) clamped to 16
// bits, s the nibble in the top of a 16-bit word shifted down with its sign.
// As s is whole, that is (64 s + 32 + f1 * s2 + f0 * s1) >> 6: the first
// three terms are known before the previous sample is, which leaves one
// multiply, one add and one shift between a sample and the next.
//
// 64 s + 32 for every shift (the low four bits of the header byte) and nibble.
using AdpcmTerms = std::array<int32_t, 16>;
constexpr std::array<AdpcmTerms, 16> kAdpcmTerms = [] {
    std::array<AdpcmTerms, 16> t{};
    for (int32_t shift = 0; shift < 16; ++shift)
        for (uint32_t nibble = 0; nibble < 16; ++nibble)
            t[shift][nibble] = (static_cast<int16_t>(static_cast<uint16_t>(nibble << 12)) >> shift) * 64 + 32;
    return t;
}();

// Nibble i of the block's 28: the low one of its byte first.
uint32_t adpcm_nibble(const std::array<uint8_t, kAdpcmBlockSize>& block, size_t i) {
    return (block[2 + i / 2] >> (4 * (i % 2))) & 15u;
}

// x clamped to 16 bits; the bound is ready as soon as x is, so the clamp is
// one selection.
int32_t adpcm_clamp16(int32_t x) {
    const int32_t bound = (x >> 31) ^ 0x7fff;  // -32768 below the range, 32767 above
    return static_cast<uint32_t>(x + 32768) > 0xffffu ? bound : x;
}

// The samples of one filter while none leaves 16 bits, where the clamp does
// nothing and is left out of the chain; from the first that does, the
// samples go on with the clamp.
template <int32_t F0, int32_t F1>
void adpcm_filtered(const std::array<uint8_t, kAdpcmBlockSize>& block, const AdpcmTerms& terms, AdpcmSamples& out,
                    int32_t& s1, int32_t& s2) {
    int32_t x1 = s1, x2 = s2;
    size_t i = 0;
    for (; i < kAdpcmBlockSamples; i += 2) {
        const uint8_t byte = block[2 + i / 2];
        int32_t x = (terms[byte & 15u] + F1 * x2 + F0 * x1) >> 6;
        if (static_cast<uint32_t>(x + 32768) > 0xffffu) [[unlikely]] break;
        out[i] = static_cast<int16_t>(x);
        x2 = x1;
        x1 = x;
        x = (terms[byte >> 4] + F1 * x2 + F0 * x1) >> 6;
        if (static_cast<uint32_t>(x + 32768) > 0xffffu) [[unlikely]] {
            ++i;
            break;
        }
        out[i + 1] = static_cast<int16_t>(x);
        x2 = x1;
        x1 = x;
    }
    for (; i < kAdpcmBlockSamples; ++i) {
        const int32_t x = adpcm_clamp16((terms[adpcm_nibble(block, i)] + F1 * x2 + F0 * x1) >> 6);
        out[i] = static_cast<int16_t>(x);
        x2 = x1;
        x1 = x;
    }
    s1 = x1;
    s2 = x2;
}

}  // namespace

AdpcmSamples decode_adpcm_block(const std::array<uint8_t, kAdpcmBlockSize>& block, AdpcmHistory& history) {
    const AdpcmTerms& terms = kAdpcmTerms[block[0] & 15];
    AdpcmSamples out;
    int32_t s1 = history.s1;
    int32_t s2 = history.s2;
    switch (block[0] >> 4) {
    case 0:
        // No prediction: the samples are the nibbles' values, which fit.
        for (size_t k = 0; k < kAdpcmBlockSamples / 2; ++k) {
            const uint8_t byte = block[2 + k];
            out[2 * k] = static_cast<int16_t>(terms[byte & 15u] >> 6);
            out[2 * k + 1] = static_cast<int16_t>(terms[byte >> 4] >> 6);
        }
        s1 = out[kAdpcmBlockSamples - 1];
        s2 = out[kAdpcmBlockSamples - 2];
        break;
    case 1: adpcm_filtered<kAdpcmFilters[1][0], kAdpcmFilters[1][1]>(block, terms, out, s1, s2); break;
    case 2: adpcm_filtered<kAdpcmFilters[2][0], kAdpcmFilters[2][1]>(block, terms, out, s1, s2); break;
    case 3: adpcm_filtered<kAdpcmFilters[3][0], kAdpcmFilters[3][1]>(block, terms, out, s1, s2); break;
    default:  // filter 4 and every index above
        adpcm_filtered<kAdpcmFilters[4][0], kAdpcmFilters[4][1]>(block, terms, out, s1, s2);
        break;
    }
    history = AdpcmHistory{s1, s2};
    return out;
}

AdpcmSamples decode_adpcm_block(Bytes block, AdpcmHistory& history) {
    if (block.size() < kAdpcmBlockSize) index_out_of_bounds(block.size(), kAdpcmBlockSize - 1);
    std::array<uint8_t, kAdpcmBlockSize> b;
    std::memcpy(b.data(), block.data(), kAdpcmBlockSize);
    return decode_adpcm_block(b, history);
}

FResult<SampleInfo> scan_sample(Bytes data, uint64_t offset) {
    if (offset % kAdpcmBlockSize != 0)
        return FormatError::msg(fmt::format("sample offset {:#x} is not frame aligned", offset));
    SampleInfo info;
    info.offset = offset;
    for (uint64_t k = 0;; ++k) {
        // offset <= data.size() + 16k stays far below the top of the range.
        const uint64_t at = offset + kAdpcmBlockSize * k;
        if (!in_bounds(data.size(), at, kAdpcmBlockSize))
            return FormatError::msg(fmt::format("sample at {:#x} runs past the data without an end flag", offset));
        const uint8_t flags = data[at + 1];
        if (flags & kAdpcmLoopStart) info.loop_block = k;
        if (flags & kAdpcmEnd) {
            info.blocks = k + 1;
            info.end_repeat = (flags & kAdpcmRepeat) != 0;
            const uint64_t next = at + kAdpcmBlockSize;
            if (in_bounds(data.size(), next, kAdpcmBlockSize)) info.next_flags = data[next + 1];
            return info;
        }
    }
}

FResult<VagFile> parse_vagp(Bytes bytes) {
    if (bytes.size() < kVagHeaderSize || std::memcmp(bytes.data(), "VAGp", 4) != 0)
        return FormatError::msg("not a VAGp file");
    VagFile v;
    v.version = vag_be32(bytes.data() + 4);
    v.size = vag_be32(bytes.data() + 12);
    v.sample_rate = vag_be32(bytes.data() + 16);
    const char* name = reinterpret_cast<const char*>(bytes.data() + 32);
    v.name = utf8_lossy(std::string_view(name, strnlen(name, 16)));
    const uint64_t end = std::min<uint64_t>(bytes.size(), uint64_t{v.size} + kVagHeaderSize);
    v.body = bytes.subspan(kVagHeaderSize, end - kVagHeaderSize);
    return v;
}

int32_t note_to_pitch(uint16_t center_note, uint16_t center_fine, uint16_t note, int16_t fine) {
    const int32_t sum = int32_t{fine} + int32_t{center_fine};
    const int32_t q = (sum < 0 ? sum + 127 : sum) / 128;
    const int32_t n = int32_t{note} + q - int32_t{center_note};
    int32_t o1 = sum - 128 * q;
    int32_t o2 = n / 12 - 2;
    int32_t r = n - 12 * (n / 12);
    if (r < 0 || (r == 0 && o1 < 0)) {
        o2 -= 1;
        r += 12;
    }
    if (o1 < 0) {
        r += q - 1;
        o1 += 128;
    }
    // Fine sums below zero can take either index below the table's start:
    // both are held at 0. Neither can pass the table's end (the semitone
    // index stays at most 11, the step index at most 139).
    const int32_t semis = at(kNotePitchTable, static_cast<size_t>(std::max(r, 0)));
    const int32_t steps = at(kNotePitchTable, static_cast<size_t>(std::max(o1 + 12, 0)));
    // The product keeps its low 32 bits as a signed value (two semitone
    // entries, read when the step index falls below 12, pass 2^31).
    int32_t v = static_cast<int32_t>(static_cast<uint32_t>(semis) * static_cast<uint32_t>(steps)) / 65536;
    if (o2 < 0) {
        // |v| is at most 2^15, so a shift of 16 or more rounds it to 0.
        const int32_t k = -o2;
        v = k >= 16 ? 0 : (v + (int32_t{1} << (k - 1))) >> k;
    }
    return v;
}

int32_t tone_pitch(int8_t center_note, uint8_t center_fine, uint16_t note, int16_t fine) {
    if (center_note >= 0) {
        const uint32_t p = static_cast<uint32_t>(note_to_pitch(static_cast<uint16_t>(center_note), center_fine, note, fine));
        return static_cast<int32_t>((p & 0xffff) * 44100 / 48000);
    }
    return note_to_pitch(static_cast<uint16_t>(-int32_t{center_note}), center_fine, note, fine);
}

uint32_t rate_to_pitch(uint32_t hz) {
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{hz} * 4096 / 48000, 0x3fff));
}

}  // namespace qz::formats
