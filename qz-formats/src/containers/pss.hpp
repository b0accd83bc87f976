// The movie files: MPEG-2 program streams as the console's movie library
// wrote them. Pack headers, PES packets of one MPEG-2 video stream and
// private stream 1 packets that carry the sound processor's ADPCM audio for
// one or more language channels. The file is held in memory whole; packets
// are views into it, and splitting copies each payload once into the video
// stream or its audio sub-stream. The audio sub-stream begins with an
// "SShd"/"SSbd" header and decodes to 16-bit stereo frames at its own rate.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"

namespace qz::formats {

enum class PssPacketKind : uint8_t { Video = 0, Audio = 1, Other = 2 };

struct PssPacket {
    std::optional<uint64_t> pts;  // 33-bit PES time stamps
    std::optional<uint64_t> dts;
    Bytes payload;  // after the PES header, and after the 4-byte sub-stream header for audio
    uint64_t position = 0;  // offset of the packet's start code
    PssPacketKind kind = PssPacketKind::Other;
    // The start code's last byte, or the audio sub-stream id for audio.
    uint8_t stream = 0;
};

// Reads one packet at a time from the file's bytes.
struct PssReader {
    Bytes bytes;
    uint64_t offset = 0;
    uint64_t packs = 0;
    bool finished = false;
    bool end_code = false;
};

// The next packet, none at the end (fewer than 4 bytes left, a program end
// code, or after an error), or the error text as a message FormatError.
FResult<std::optional<PssPacket>> demux_pss(PssReader& reader);

struct PssStreams {
    std::optional<uint64_t> first_video_pts;
    std::vector<uint8_t> video;  // every video packet's payload, in file order
    std::map<uint8_t, std::vector<uint8_t>> audio;  // by sub-stream id
    uint64_t packs = 0;
    uint64_t video_packets = 0, audio_packets = 0, other_packets = 0;
    uint64_t trailing_bytes = 0;  // after the point where reading stopped
    bool end_code = false;
};

// The whole file split into its streams, or the first error.
FResult<PssStreams> split_pss(Bytes file);

inline constexpr uint64_t kPssAudioHeaderSize = 40;
inline constexpr uint32_t kPssAudioSpuAdpcm = 16;

struct PssAudioHeader {
    uint32_t kind = 0;
    uint32_t rate = 0;
    uint32_t channels = 0;
    uint32_t interleave = 0;
    uint32_t loop_start = 0;  // kept, not used
    uint32_t loop_end = 0;
    uint32_t body_bytes = 0;
    friend bool operator==(const PssAudioHeader&, const PssAudioHeader&) = default;
};

// "AudioHeader { kind: 16, rate: 22050, ... }", as the layout error quotes it.
std::string debug_form(const PssAudioHeader& h);

struct PssAudio {
    PssAudioHeader header;
    Bytes body;  // from byte 40, at most body_bytes, cut at the end of the stream
};

// One audio sub-stream's header and body, or the error text.
FResult<PssAudio> read_pss_audio_header(Bytes stream);

struct StereoFrame {
    int16_t left = 0;
    int16_t right = 0;
    friend bool operator==(const StereoFrame&, const StereoFrame&) = default;
};

// The body decoded at the header's rate: whole rows of channels × interleave
// bytes (a partial last row is left out), 28 frames per 16-byte block of a
// channel; a mono stream gives both sides the same sample. The header must
// have passed read_pss_audio_header (channels 1 or 2, interleave a non-zero
// multiple of 16); another layout stops the program.
std::vector<StereoFrame> decode_pss_audio(const PssAudioHeader& header, Bytes body);

}  // namespace qz::formats
