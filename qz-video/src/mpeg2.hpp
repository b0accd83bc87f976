// The MPEG-2 video decoder for the movies' streams: Main Profile frame
// pictures (progressive or interlaced), 4:2:0, I, P and B pictures. It reads
// the headers, keeps the reference pictures and hands pictures out in display
// order; anything it does not support ends decoding with an error text.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/src/result.hpp"
#include "qz-video/src/mpeg2_slice.hpp"

namespace qz::video {

struct Mpeg2Sequence {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frame_rate_numerator = 0;
    uint32_t frame_rate_denominator = 0;
    uint32_t bit_rate_value = 0;  // 18 bits
    uint8_t aspect_ratio_information = 0;
    uint8_t frame_rate_code = 0;
    uint8_t profile_and_level_indication = 0;
    uint8_t chroma_format = 0;
    bool progressive_sequence = false;
    bool loaded_matrices = false;  // the last sequence header loaded a matrix
};

struct Mpeg2Counters {
    uint64_t sequence_headers = 0;
    uint64_t groups_of_pictures = 0;
    uint64_t closed_groups = 0;
    std::array<uint64_t, 4> pictures{};  // by picture_coding_type (index 0 unused)
    uint64_t pictures_output = 0;
    uint64_t b_pictures_dropped = 0;
    uint64_t top_field_first = 0;
    uint64_t repeat_first_field = 0;
    uint64_t progressive_frame = 0;
};

enum class StartCodeStep { Ended, Continue };

struct Mpeg2Decoder {
    std::shared_ptr<const std::vector<uint8_t>> stream;
    std::size_t pos = 0;
    std::deque<PictureRef> output;
    std::array<uint8_t, 64> intra_matrix{};
    std::array<uint8_t, 64> non_intra_matrix{};
    PictureRef older_reference;
    PictureRef newer_reference;
    PictureRef held;
    std::optional<Mpeg2Sequence> sequence;  // none until the first sequence header
    bool ended = false;
    Mpeg2Counters counters;
    uint64_t decoded = 0;  // the next picture's decode index
};

Mpeg2Decoder decoder_new(std::shared_ptr<const std::vector<uint8_t>> stream);

// Runs start codes until the first sequence header and the user data and
// extensions right after it; none when the stream ends without one.
Result<std::optional<Mpeg2Sequence>, Mpeg2Fault> read_sequence(Mpeg2Decoder& decoder);

Result<StartCodeStep, Mpeg2Fault> read_start_code(Mpeg2Decoder& decoder);

// The next picture in display order, none after the end, or
// "mpeg2 at {:#x}: {}".
Result<std::optional<PictureRef>, std::string> next_picture(Mpeg2Decoder& decoder);

}  // namespace qz::video
