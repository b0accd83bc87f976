// Moby animation sequences and keyframes as the class blobs store them, and
// the per-moby animation state that playback steps and pose evaluation reads.
//
// Frames keep their quantised 16-bit records; conversion to floats happens
// when a pose is evaluated.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::formats {

// One keyframe (or a captured pose in the same encoding).
struct MobyFrame {
    std::vector<std::array<int16_t, 4>> quaternions;       // x, y, z, w; 15 fraction bits
    std::vector<std::array<uint8_t, 8>> scale_records;       // u16 x, y, z (12 fraction bits), joint, kind
    std::vector<std::array<uint8_t, 8>> translation_records;  // i16 x, y, z, joint, unused
    std::vector<uint8_t> payload;                              // all qwc x 16 payload bytes
    std::array<uint8_t, 16> header{};

    // Phase added per tick at speed 1.0 while moving on from this frame.
    Ps2Float step() const;
    friend bool operator==(const MobyFrame&, const MobyFrame&) = default;
};

struct MobySequence {
    std::vector<MobyFrame> frames;
    std::vector<uint32_t> triggers;  // bits 16-31 time in sixteenths of a frame, bits 0-15 event
    std::array<uint8_t, 28> header{};

    uint8_t frame_count() const { return header[16]; }
    uint8_t flags() const { return header[17]; }
    uint8_t trigger_count() const { return header[18]; }
    // Phase per tick for every frame; 0.0 means each frame's own step.
    Ps2Float step() const;
    friend bool operator==(const MobySequence&, const MobySequence&) = default;
};

// Options bit 0 allows packed frames (with `joint_count` joints).
FResult<MobySequence> read_moby_sequence(Bytes data, uint64_t offset, uint32_t allow_packed, uint32_t joint_count);
FResult<MobySequence> read_moby_sequence_at(Bytes data, uint64_t offset);
FResult<MobyFrame> read_moby_frame(Bytes data, uint64_t offset);
// Expands a packed frame into the bytes of a raw frame (header and payload).
FResult<std::vector<uint8_t>> decode_packed_frame(Bytes data, uint64_t block_offset, uint64_t frame_offset,
                                                  uint32_t joint_count);
// Payload record `index` as one little-endian 64-bit value; 16-bit lanes that
// do not lie wholly inside the payload read as zero.
uint64_t read_u64_padded(const MobyFrame& frame, uint64_t index);

// Which frame of which sequence a moby shows, and how far towards the next.
struct MobyAnimState {
    Ps2Float phase;   // 0.0 at the current frame, 1.0 at the next
    Ps2Float speed;   // 1.0 after a sequence is started; 0.0 stops the advance
    Ps2Float step;    // phase per tick at speed 1.0 (while blending, the blend step)
    uint8_t current_sequence = 0;  // kSnapshotSequence: blending from a captured pose
    uint8_t current_frame = 0;
    uint8_t target_sequence = 0;
    uint8_t next_frame = 0;
    uint8_t advance_flags = 0;  // bit 0 a frame boundary was passed; bit 1 the wrap to or from frame 0
    uint8_t trigger_count = 0;
    uint8_t hold = 0;           // engine instances that are not advanced

    friend bool operator==(const MobyAnimState&, const MobyAnimState&) = default;
};

inline constexpr uint8_t kSnapshotSequence = 255;
// A blend ends when the phase first reaches this value (0.99609375).
inline constexpr uint32_t kPhaseEndBits = 0x3f7f0000;

}  // namespace qz::formats
