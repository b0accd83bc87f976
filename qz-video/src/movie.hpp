// One movie file made ready for a player: the picture size and frame rate,
// the whole sound track decoded and resampled to the output rate, and the
// pictures on demand in display order, with their conversion to RGBA.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/src/result.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/containers/pss.hpp"
#include "qz-video/src/mpeg2.hpp"

namespace qz::video {

inline constexpr uint32_t kMovieOutputRate = 48000;
// The longest sound track movie_open accepts: an hour at the output rate.
inline constexpr uint64_t kMovieMaxTrackFrames = uint64_t{3600} * kMovieOutputRate;

struct Movie {
    Mpeg2Decoder decoder;  // after the first sequence header and the extensions that follow it
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rate_numerator = 0;  // after the sequence extension
    uint32_t rate_denominator = 0;
    std::vector<uint8_t> channels;  // the audio sub-stream ids, ascending
    std::optional<uint8_t> channel;  // the one chosen
    uint32_t source_rate = 0;        // its sample rate, 0 without audio
    // The whole track at kMovieOutputRate, or none without audio.
    std::optional<std::vector<formats::StereoFrame>> audio;
    uint64_t packs = 0;
};

// Splits the file, decodes the preferred audio channel (else the lowest id
// present) and reads the first sequence header; the error text otherwise.
Result<Movie, std::string> movie_open(formats::Bytes file, uint8_t preferred_channel);

// The next picture in display order, none at the end, or "mpeg2 at {:#x}: {}".
Result<std::optional<PictureRef>, std::string> next_picture(Movie& movie);

// The picture as width x height RGBA pixels (alpha 255), rows top to bottom;
// `out` is resized to exactly that.
void frame_to_rgba(const Picture& picture, std::vector<uint8_t>& out);

// Linear interpolation of the frames from one rate to another (no filter):
// frames.size() x to / from frames. A rate of 0 to convert from stops the
// program.
std::vector<formats::StereoFrame> resample_samples(std::span<const formats::StereoFrame> frames, uint32_t from,
                                                   uint32_t to);

}  // namespace qz::video
