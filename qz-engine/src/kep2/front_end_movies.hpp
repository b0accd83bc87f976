// The front end's movies: the introduction and the attract loop, read from
// the three movie archives as one run of bytes, decoded on a thread of
// their own and shown at their own frame rate on the 60 Hz front-end tick.
// A movie that cannot be found, read or decoded says so on standard error
// and counts as ended, so the menu moves on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "core/src/error.hpp"
#include "qz-engine/src/movie_render/movie_channel.hpp"

namespace qz::engine::kep2 {

struct Kep2FrontEnd;

enum class Kep2MovieState : uint64_t { WaitingForRate = 0, Playing = 1, None = 2 };

struct Kep2MoviePlayback {
    Kep2MovieState state = Kep2MovieState::None;
    double frame_rate = 0;  // pictures a second, from the first message
    std::optional<movie_render::MovieReceiver> receiver;
    uint64_t ticks_shown = 0;
    uint64_t pictures_received = 0;
    uint32_t code = 0;  // 0xB2 the introduction, 179 to 187 the attract movies
    uint8_t ended = 0;
};

// The first movie code with a directory entry (entry code - 145).
inline constexpr uint32_t kFirstMovieCode = 177;
inline constexpr uint32_t kMovieCodeToEntry = 145;

// Pictures due after `ticks` ticks at `rate` a second: floor(ticks x rate /
// 60) + 1, in double, saturated (a negative or NaN product gives 0).
uint64_t movie_pictures_due(uint64_t ticks, double rate);

// Step 6 of a front-end tick: stops, starts and paces the movie the menu
// wants (blocking on the decoder while a due picture is not decoded yet).
void serve_front_end_movie(Kep2FrontEnd& fe);

// Starts the movie `code` on a new channel; every failure is an error
// message in that channel.
void start_front_end_movie(Kep2FrontEnd& fe, uint32_t code);

// The movie's bytes from the archives G/MPEG.WAD, G/MPEG1.WAD and
// G/MPEG2.WAD of `data_folder`, read as one run with the sizes recorded at
// load; a movie may span archives.
Res<std::vector<uint8_t>> read_movie_bytes(const std::filesystem::path& data_folder,
                                           std::span<const uint64_t> archive_sizes, uint64_t start_sector,
                                           uint64_t byte_size);

// The decoder thread's body: the frame rate, then each picture (alpha 128),
// then the end or an error; it stops at the first send nobody receives.
void kep2_movie_decoder_thread(std::vector<uint8_t> bytes, movie_render::MovieSender& sender);

}  // namespace qz::engine::kep2
