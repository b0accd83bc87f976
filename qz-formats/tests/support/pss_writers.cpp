/*
 * Writes MPEG program streams and the ADPCM audio that they can carry. Samples pass through
 * adpcm_encode and are interleaved by pss_audio_body; pss_audio_bytes puts the headers in front,
 * and the result can go to pss_file_bytes as a track, to be cut into packets beside the video. The
 * PssWriter methods append to its `bytes` and return the writer, so the order of calls is the
 * order in the stream. Packet lengths are big-endian, the words of the audio header little-endian.
 */
#include "qz-formats/tests/support/pss_writers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace qz::formats::testing {

namespace {

void pss_put(std::vector<uint8_t>& out, std::initializer_list<uint8_t> b) { out.insert(out.end(), b); }

void pss_put_length(std::vector<uint8_t>& out, size_t length) {
    if (length > 0xffff) throw std::invalid_argument("pss writer: packet longer than 65535 bytes");
    out.push_back(uint8_t(length >> 8));
    out.push_back(uint8_t(length));
}

// Predictor weights in 64ths, for the last decoded sample and the one before it. A block stores
// the index of its pair, so the order of the rows must not change.
constexpr std::array<std::array<int32_t, 2>, 5> kEncodeFilters = {{{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}}};

}  // namespace

// Spreads the low 33 bits of `ts` over five bytes as 3, 8, 7, 8 and 7 bits, with a marker bit of 1
// after the first, third and fifth group. With prefix 2, a stamp of 900 becomes 21 00 01 07 09 in
// hex.
std::vector<uint8_t> pss_time_stamp_bytes(uint8_t prefix, uint64_t ts) {
    return {uint8_t(prefix << 4 | ((ts >> 29) & 0xE) | 1), uint8_t(ts >> 22), uint8_t(((ts >> 14) & 0xFE) | 1),
            uint8_t(ts >> 7), uint8_t(((ts << 1) & 0xFE) | 1)};
}

// The stuffing field has three bits, so a count of 9 writes one byte. The clock bytes are
// constant: each pack carries the same clock reference.
PssWriter& PssWriter::pack(uint8_t stuffing) {
    pss_put(bytes, {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3,
                    uint8_t(0xF8 | (stuffing & 7))});
    bytes.insert(bytes.end(), stuffing & 7u, 0xFF);
    return *this;
}

PssWriter& PssWriter::pes(uint8_t code, std::span<const uint8_t> payload, std::optional<uint64_t> pts,
                          std::optional<uint64_t> dts, uint8_t extra) {
    std::vector<uint8_t> header;
    uint8_t flags = 0;
    // A `dts` without a `pts` is ignored. The prefix tells the stamps apart: 2 for a PTS alone, 3
    // for a PTS with a DTS behind it, 1 for that DTS.
    if (pts) {
        flags = dts ? 0xC0 : 0x80;
        const auto a = pss_time_stamp_bytes(dts ? 3 : 2, *pts);
        header.insert(header.end(), a.begin(), a.end());
        if (dts) {
            const auto b = pss_time_stamp_bytes(1, *dts);
            header.insert(header.end(), b.begin(), b.end());
        }
    }
    header.insert(header.end(), extra, 0xFF);
    pss_put(bytes, {0x00, 0x00, 0x01, code});
    // The length counts everything after itself, including the two flag bytes and the header-size
    // byte. With both stamps and no extra bytes, 65522 bytes are left for the payload. The header
    // size has one byte, so stamps and `extra` together must stay within 255.
    pss_put_length(bytes, 3 + header.size() + payload.size());
    pss_put(bytes, {0x81, flags, uint8_t(header.size())});
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return *this;
}

PssWriter& PssWriter::audio(uint8_t sub_stream, std::span<const uint8_t> payload, std::optional<uint64_t> pts) {
    // These four bytes count as payload. The last one tells the tracks apart, since they all share
    // stream code 0xBD.
    std::vector<uint8_t> p = {0xFF, 0xA1, 0x00, sub_stream};
    p.insert(p.end(), payload.begin(), payload.end());
    return pes(0xBD, p, pts);
}

PssWriter& PssWriter::plain(uint8_t code, std::span<const uint8_t> payload) {
    pss_put(bytes, {0x00, 0x00, 0x01, code});
    pss_put_length(bytes, payload.size());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return *this;
}

PssWriter& PssWriter::end() {
    pss_put(bytes, {0x00, 0x00, 0x01, 0xB9});
    return *this;
}

std::vector<uint8_t> pss_file_bytes(std::span<const uint8_t> video,
                                    const std::map<uint8_t, std::vector<uint8_t>>& audio, size_t chunk) {
    PssWriter w;
    std::map<uint8_t, size_t> audio_at;
    size_t video_at = 0;
    uint64_t pts = 900;
    // Each round writes one pack with at most one chunk of video and one of each unfinished track,
    // until all are used up. `chunk` must not be 0, or the positions would never advance. With no
    // input the stream is just the end code.
    for (;;) {
        bool more = video_at < video.size();
        for (const auto& [id, bytes] : audio) more = more || audio_at[id] < bytes.size();
        if (!more) break;
        w.pack();
        if (video_at < video.size()) {
            const size_t n = std::min(chunk, video.size() - video_at);
            w.video(video.subspan(video_at, n), pts, pts - 300);
            video_at += n;
            pts += 3003;
        }
        for (const auto& [id, bytes] : audio) {
            size_t& at = audio_at[id];
            if (at >= bytes.size()) continue;
            const size_t n = std::min(chunk, bytes.size() - at);
            // The stamp has already moved on if this round wrote video, so the first audio packet
            // carries 3903 beside the video's 900. Once the video has ended, the stamp stays the
            // same.
            w.audio(id, std::span<const uint8_t>(bytes).subspan(at, n), pts);
            at += n;
        }
    }
    w.end();
    return w.bytes;
}

std::vector<uint8_t> pss_audio_bytes(const PssAudioLayout& l, std::span<const uint8_t> body, int64_t body_bytes) {
    std::vector<uint8_t> out = {'S', 'S', 'h', 'd'};
    // The leading 24 is the size of the six words after it.
    const uint32_t words[] = {24, l.kind, l.rate, l.channels, l.interleave, l.loop_start, l.loop_end};
    for (uint32_t v : words)
        for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
    out.insert(out.end(), {'S', 'S', 'b', 'd'});
    // A negative `body_bytes` stands for the real size; any other value is written as it is, even
    // when it differs from the data that follow.
    const uint32_t n = body_bytes < 0 ? uint32_t(body.size()) : uint32_t(body_bytes);
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(n >> (8 * k)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Codes each 28 samples as a 16-byte block by trying all 65 pairs of filter and shift and keeping
// the one with the least squared error. A short last block is filled up with zero samples. Byte 1
// of each block stays 0.
std::vector<uint8_t> adpcm_encode(std::span<const int16_t> samples) {
    std::vector<uint8_t> out;
    int32_t s1 = 0, s2 = 0;
    for (size_t at = 0; at < samples.size(); at += 28) {
        std::array<int32_t, 28> want{};
        for (size_t i = 0; i < 28 && at + i < samples.size(); ++i) want[i] = samples[at + i];
        int64_t best_error = INT64_MAX;
        std::array<uint8_t, 16> best{};
        int32_t best_s1 = 0, best_s2 = 0;
        for (int32_t filter = 0; filter < 5; ++filter) {
            for (int32_t shift = 0; shift <= 12; ++shift) {
                std::array<uint8_t, 16> block{};
                block[0] = uint8_t(filter << 4 | shift);
                // Every candidate starts from the same history, the decoded end of the block
                // before.
                int32_t x1 = s1, x2 = s2;
                int64_t error = 0;
                const int32_t step = 4096 >> shift;
                for (size_t i = 0; i < 28; ++i) {
                    const int32_t predicted =
                        (x1 * kEncodeFilters[filter][0] + x2 * kEncodeFilters[filter][1] + 32) >> 6;
                    const double d = double(want[i] - predicted) / step;
                    // The quotient must fit a signed nibble. For a first sample of 1000 with
                    // filter 0, shift 4 gives a step of 256, so n is 4 and the decoded value 1024;
                    // shift 5 gives 7.8, which is cut to 7 and decodes to 896.
                    const int32_t n = std::clamp(int32_t(std::lround(d)), -8, 7);
                    const int32_t y = std::clamp(n * step + predicted, -32768, 32767);
                    error += int64_t(y - want[i]) * (y - want[i]);
                    // Even samples take the low nibble and odd ones the high nibble; the mask
                    // keeps a negative n in two's complement, so -3 is stored as 13.
                    block[2 + i / 2] |= uint8_t((n & 15) << (4 * (i % 2)));
                    x2 = x1;
                    x1 = y;
                }
                // On a tie the earlier pair stays, so silence gives filter 0, shift 0 and a block
                // of zeros.
                if (error < best_error) {
                    best_error = error;
                    best = block;
                    best_s1 = x1;
                    best_s2 = x2;
                }
            }
        }
        // The history holds decoded values, not the wanted samples, so that the predictions match
        // a decoder's and errors don't build up.
        s1 = best_s1;
        s2 = best_s2;
        out.insert(out.end(), best.begin(), best.end());
    }
    return out;
}

std::vector<uint8_t> pss_audio_body(const std::vector<std::vector<int16_t>>& channels, uint32_t interleave) {
    std::vector<std::vector<uint8_t>> coded;
    for (const auto& c : channels) coded.push_back(adpcm_encode(c));
    size_t longest = 0;
    for (const auto& c : coded) longest = std::max(longest, c.size());
    // Rounds up, so the longest channel fits; `interleave` must not be 0. Two channels of 32 coded
    // bytes at an interleave of 24 take 2 rows, 96 bytes in all.
    const size_t rows = (longest + interleave - 1) / interleave;
    std::vector<uint8_t> out;
    for (size_t r = 0; r < rows; ++r) {
        for (const auto& c : coded) {
            for (size_t i = 0; i < interleave; ++i) {
                const size_t at = r * interleave + i;
                // Shorter channels are padded with zeros, since each row must hold a full
                // `interleave` bytes per channel for the next row to start at the right place.
                out.push_back(at < c.size() ? c[at] : 0);
            }
        }
    }
    return out;
}

}  // namespace qz::formats::testing
