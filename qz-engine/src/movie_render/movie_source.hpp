// What the movie plug-in asks of the movie object of the decoder package:
// open a movie file's bytes with a preferred audio channel, then take its
// pictures one at a time in display order as RGBA bytes. It runs on the
// movie's decoder thread, so an implementation keeps no state shared with
// other movies.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qz-formats/src/containers/pss.hpp"

namespace qz::engine::movie_render {

using MovieFrameSample = formats::StereoFrame;

// What opening tells: the picture size and frame rate, the audio sub-streams
// present (ascending), the one chosen with its source rate (0 without one)
// and the number of pack headers.
struct MovieOpening {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rate_numerator = 30;
    uint32_t rate_denominator = 1;
    std::vector<uint8_t> channels;
    std::optional<uint8_t> channel;
    uint32_t source_rate = 0;
    uint64_t packs = 0;
};

// The outcome of asking for the next picture.
struct MoviePictureStep {
    enum class Kind : uint8_t { Picture, End, Failed };
    Kind kind = Kind::End;
    std::string error;  // Failed
};

class OpenMovie {
public:
    virtual ~OpenMovie() = default;
    virtual const MovieOpening& opening() const = 0;
    // The whole sound track as stereo frames at 48000 Hz (none without
    // audio), moved out: a second call gives none.
    virtual std::optional<std::vector<MovieFrameSample>> take_audio() = 0;
    // The next picture, converted into `rgba` (width × height × 4 bytes,
    // rows top to bottom), the end, or the decoder's error text.
    virtual MoviePictureStep next_rgba(std::vector<uint8_t>& rgba) = 0;
};

using MovieOpenResult = std::variant<std::unique_ptr<OpenMovie>, std::string>;

class MovieSource {
public:
    virtual ~MovieSource() = default;
    virtual MovieOpenResult open(std::vector<uint8_t> bytes, uint8_t preferred_channel) = 0;
};

}  // namespace qz::engine::movie_render
