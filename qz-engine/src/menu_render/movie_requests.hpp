// The process-wide queue of movie requests: any part of the engine that
// wants a movie appends one; the movie player (not built yet) pops them in
// order, and the menus look at whether the queue is empty. One mutex guards
// it, held for one push, pop or look.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace qz::engine::menu_render {

struct MovieRequest {
    std::optional<uint64_t> continuation;   // stored as the play's pending continuation at the end
    std::optional<int32_t> skip_override;   // the movie's skip mode, also the menus' replay mode
    int32_t file = 0;                       // global/mpegs/NNN.bin
    int32_t movie = 0;                      // the game's id; negative: not queued
    uint32_t fade = 4;                      // frames of fade to black before it
    std::optional<uint8_t> language;        // none: the game's language
    bool no_fade = false;
    bool menu_return = false;               // at the end only the saved menu mode comes back
    friend bool operator==(const MovieRequest&, const MovieRequest&) = default;
};

struct MovieRequestQueue {
    std::mutex mutex;
    std::deque<MovieRequest> entries;
};
MovieRequestQueue& movie_request_queue();

// Appends the request unless its movie id is negative.
void movie_request_push(const MovieRequest& request, MovieRequestQueue& queue = movie_request_queue());
std::optional<MovieRequest> movie_request_pop(MovieRequestQueue& queue = movie_request_queue());
size_t movie_requests_waiting(MovieRequestQueue& queue = movie_request_queue());

}  // namespace qz::engine::menu_render
