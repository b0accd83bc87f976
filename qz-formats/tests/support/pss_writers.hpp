// Fixture writers for movie files: program-stream packs and PES packets
// (with time stamps, private stream 1 audio with its FF A1 00 id header and
// an end code), the SShd/SSbd audio stream, and a small ADPCM encoder for
// the audio body.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace qz::formats::testing {

// Appends packets to a program stream, one call per header or packet.
struct PssWriter {
    std::vector<uint8_t> bytes;

    // A 14-byte MPEG-2 pack header and `stuffing` (0..7) stuffing bytes.
    PssWriter& pack(uint8_t stuffing = 0);
    // A PES packet with an MPEG-2 header: flags 0x80 with a pts, 0xC0 with
    // both; `extra` header bytes of 0xFF after the time stamps.
    PssWriter& pes(uint8_t code, std::span<const uint8_t> payload, std::optional<uint64_t> pts = std::nullopt,
                   std::optional<uint64_t> dts = std::nullopt, uint8_t extra = 0);
    PssWriter& video(std::span<const uint8_t> payload, std::optional<uint64_t> pts = std::nullopt,
                     std::optional<uint64_t> dts = std::nullopt) {
        return pes(0xE0, payload, pts, dts);
    }
    // Private stream 1 with the audio sub-stream header FF A1 00 id.
    PssWriter& audio(uint8_t sub_stream, std::span<const uint8_t> payload, std::optional<uint64_t> pts = std::nullopt);
    // A packet without a PES header (system header, padding): the 6-byte
    // header and the payload.
    PssWriter& plain(uint8_t code, std::span<const uint8_t> payload);
    PssWriter& end();
};

// The 5 bytes of a 33-bit time stamp with its 4-bit prefix and marker bits.
std::vector<uint8_t> pss_time_stamp_bytes(uint8_t prefix, uint64_t ts);

// A whole movie file: a pack per chunk of `chunk` bytes, the chunk's video
// packet (pts 3003 apart from 900 on), then each audio sub-stream's next
// chunk in id order, and the end code.
std::vector<uint8_t> pss_file_bytes(std::span<const uint8_t> video,
                                    const std::map<uint8_t, std::vector<uint8_t>>& audio, size_t chunk = 2000);

struct PssAudioLayout {
    uint32_t kind = 16;
    uint32_t rate = 22050;
    uint32_t channels = 2;
    uint32_t interleave = 512;
    uint32_t loop_start = 0;
    uint32_t loop_end = 0;
};
// "SShd", its 24-byte header, "SSbd", the body length (the body's when
// negative), then the body.
std::vector<uint8_t> pss_audio_bytes(const PssAudioLayout& layout, std::span<const uint8_t> body,
                                     int64_t body_bytes = -1);

// The ADPCM blocks of `samples` (padded with zeros to whole blocks): each
// block takes the filter and shift whose decoding comes closest.
std::vector<uint8_t> adpcm_encode(std::span<const int16_t> samples);
// An audio body of the channels' samples (all of one length), encoded and
// laid out in rows of `interleave` bytes per channel (padded to whole rows).
std::vector<uint8_t> pss_audio_body(const std::vector<std::vector<int16_t>>& channels, uint32_t interleave);

}  // namespace qz::formats::testing
