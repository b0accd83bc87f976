// The movie request queue: one process-wide queue of movie requests behind
// one mutex, with many producers (the menus, the cut-scene presentation, the
// media requests, travel, QZ_PLAY_MOVIE) and one consumer, the movie start
// system, which pops one request at a time from the front.
#pragma once

#include <cstdint>
#include <optional>

namespace qz::engine::movie_render {

struct MovieRequest {
    // Stored in the gameplay record's pending-continuation slot when the
    // movie ends and gameplay resumes.
    std::optional<uint64_t> continuation;
    // The movie's skip mode, also written into the menus' replay mode; none:
    // the replay mode is the skip mode.
    std::optional<int32_t> skip_override;
    int32_t file = 0;                 // "global/mpegs/{:03}.bin"
    int32_t movie = 0;                // the game's id; a negative one is never queued
    uint32_t fade_length = 0;         // steps of the fade to black before the movie (0 counts as 1)
    std::optional<uint8_t> language;  // the audio channel to prefer; none: the game language
    bool no_fade = false;             // black from the first step instead of the fade
    bool menu_return = false;         // the end restores the saved menu mode only
    friend bool operator==(const MovieRequest&, const MovieRequest&) = default;
};

// Appends at the back unless the movie id is negative.
void movie_request_push(const MovieRequest& request);
// The front request, taken out; none when the queue is empty.
std::optional<MovieRequest> movie_request_pop();
// Whether a request waits (what the menus look at).
bool movie_requests_waiting();

}  // namespace qz::engine::movie_render
