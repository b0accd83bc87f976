// The movie object of the decoder package behind the plug-in's MovieSource:
// opening, the sound track and the pictures as RGBA, errors as their texts.
#pragma once

#include "qz-engine/src/movie_render/movie_source.hpp"

namespace qz::engine::movie_render {

class VideoMovieSource final : public MovieSource {
public:
    MovieOpenResult open(std::vector<uint8_t> bytes, uint8_t preferred_channel) override;
};

}  // namespace qz::engine::movie_render
