// The movie requests a test's code pushed, in order: (file, movie).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "qz-engine/src/menu_render/pause_watch.hpp"

namespace qz::engine::gameplay {

struct RecordingMovieRequests final : MovieRequests {
    std::vector<std::pair<uint32_t, int32_t>> pushed;
    void push(uint32_t file, int32_t movie) override { pushed.emplace_back(file, movie); }
};

}  // namespace qz::engine::gameplay
