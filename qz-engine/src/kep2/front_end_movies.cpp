/*
 * Plays the front end's movies: a detached thread decodes and sends pictures through a channel,
 * and each tick receives as many as the frame rate calls for. The tick first compares the movie
 * the menu wants with the one playing, and starts, stops or keeps it. Starting looks up the
 * directory entry, reads the movie whole into memory and hands the bytes to the thread. Failures
 * travel through the same channel as pictures, so a movie that cannot be read or decoded ends on
 * the same path as one that played out.
 */
#include "qz-engine/src/kep2/front_end_movies.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "qz-engine/src/kep2/front_end_plugin.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-video/src/movie.hpp"

namespace qz::engine::kep2 {

namespace {

using movie_render::MovieMessage;

constexpr const char* kMovieArchiveNames[] = {"G/MPEG.WAD", "G/MPEG1.WAD", "G/MPEG2.WAD"};
// Bytes read at a time: the buffer grows with what the archive holds.
constexpr uint64_t kMovieReadPiece = uint64_t{1} << 20;

MovieMessage movie_failed_message(std::string text) {
    MovieMessage m;
    m.kind = MovieMessage::Kind::Failed;
    m.text = std::move(text);
    return m;
}

// Appends n bytes at `offset` of one archive.
Res<void> read_movie_piece(const std::filesystem::path& path, const char* name, uint64_t offset, uint64_t n,
                           std::vector<uint8_t>& out) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return Err{Error(std::strerror(errno)).context(name)};
    file.seekg(std::streamoff(offset));
    if (!file) return Err{Error(fmt::format("{}: cannot seek to {:#x}", name, offset))};
    uint64_t left = n;
    while (left > 0) {
        // A read of 2.5 MiB goes as 1, 1 and 0.5 MiB, so a size far beyond the archive fails at
        // the archive's end before memory for all of it is claimed.
        const uint64_t piece = std::min(left, kMovieReadPiece);
        const size_t at = out.size();
        out.resize(at + size_t(piece));
        file.read(reinterpret_cast<char*>(out.data() + at), std::streamsize(piece));
        // After a short read `out` still holds the unfilled rest of the piece, so the caller has
        // to drop it on an error.
        if (uint64_t(file.gcount()) != piece) {
            return Err{Error(fmt::format("{}: the file ends before {:#x}", name, offset + n))};
        }
        left -= piece;
    }
    return {};
}

// Receives one message into the playback (blocking).
void kep2_receive_movie_message(Kep2MoviePlayback& p, std::optional<std::vector<uint8_t>>& picture) {
    std::optional<MovieMessage> m = p.receiver ? p.receiver->receive() : std::nullopt;
    // No receiver, or a channel with nothing more to give, counts as the end; otherwise the pacing
    // loop would go on asking for pictures that never come.
    if (!m) {
        p.ended = 1;
        return;
    }
    switch (m->kind) {
        case MovieMessage::Kind::Opened:
            // For example 30000 / 1001 gives about 29.97. The state turns to Playing only here, so
            // no picture count is worked out before the rate is known.
            p.frame_rate = double(m->rate_numerator) / double(m->rate_denominator);
            p.state = Kep2MovieState::Playing;
            break;
        case MovieMessage::Kind::Picture:
            ++p.pictures_received;
            // Replaces a picture received earlier in the same tick: when several are due, only the
            // newest is shown, though all are counted.
            picture = std::move(m->rgba);
            break;
        case MovieMessage::Kind::End: p.ended = 1; break;
        case MovieMessage::Kind::Failed:
            std::fflush(stdout);
            std::fputs(fmt::format("kep2: movie {:#x}: {}; it ends here\n", p.code, m->text).c_str(), stderr);
            p.ended = 1;
            break;
    }
}

// Runs one tick of the movie, receiving until enough pictures have come or the movie has ended.
// The receive blocks, so a slow decoder holds up the tick instead of losing pictures.
void pace_front_end_movie(Kep2FrontEnd& fe) {
    Kep2MoviePlayback& p = fe.movie;
    std::optional<std::vector<uint8_t>> picture;  // this tick's newest
    auto hand_over = [&] {
        if (picture) fe.pending_movie_picture = std::move(*picture);
    };
    while (p.state != Kep2MovieState::None) {
        // The end is tested before the pacing, and the picture in hand is still handed over, so
        // the last one is not lost. Setting the state to None makes this happen once for each
        // movie started.
        if (p.ended != 0) {
            ++p.ticks_shown;
            hand_over();
            fe.movie_finished = 1;
            p.receiver.reset();
            p.state = Kep2MovieState::None;
            return;
        }
        // Until the rate is known this test fails and the loop keeps receiving. The count due is
        // worked out before ticks_shown goes up, so the first tick waits for one picture.
        if (p.state == Kep2MovieState::Playing && p.pictures_received >= movie_pictures_due(p.ticks_shown, p.frame_rate)) {
            ++p.ticks_shown;
            hand_over();
            return;
        }
        kep2_receive_movie_message(p, picture);
    }
}

}  // namespace

uint64_t movie_pictures_due(uint64_t ticks, double rate) {
    // Ticks run at 60 a second, and the added one makes the first picture due at tick 0. At rate
    // 30, ticks 0, 1, 2 and 3 ask for 1, 1, 2 and 2 pictures in all.
    const double due = game::host::floor_f64(double(ticks) * rate / 60.0) + 1.0;
    return game::saturating_cast<uint64_t>(due);
}

void serve_front_end_movie(Kep2FrontEnd& fe) {
    Kep2MoviePlayback& p = fe.movie;
    // (1)
    const uint32_t wanted = game2::front_end_movie_code(fe.menu);
    // (2) Stopping drops the receiver; the decoder ends at its next send.
    if (wanted == 0) {
        // Stopping because the menu wants no movie leaves movie_finished alone; only a movie that
        // reaches its end sets it.
        if (p.state != Kep2MovieState::None) {
            p.receiver.reset();
            p.state = Kep2MovieState::None;
        }
        return;
    }
    // (3) and (4)
    if (p.state == Kep2MovieState::None || p.code != wanted) start_front_end_movie(fe, wanted);
    pace_front_end_movie(fe);
}

void start_front_end_movie(Kep2FrontEnd& fe, uint32_t code) {
    // (1)
    if (fe.trace) {
        std::fputs(fmt::format("kep2: frame {}: movie {:#x}\n", fe.tick, code).c_str(), stdout);
        std::fflush(stdout);
    }
    // (2)
    auto channel = std::make_shared<movie_render::MovieChannel>();
    movie_render::MovieReceiver receiver(channel);
    {
        // The sender lives here until a thread takes it; failures go through it.
        auto sender = std::make_shared<movie_render::MovieSender>(channel);
        const auto& directory = fe.data.movie_directory;
        // (3)
        const formats::kep2::Kep2MovieEntry* entry =
            code >= kFirstMovieCode && code - kMovieCodeToEntry < directory.size()
                ? &directory[code - kMovieCodeToEntry]
                : nullptr;
        // There are two ways to have no movie: a code outside the directory gives a null pointer,
        // and a slot without a movie an empty entry.
        if (!entry || !*entry) {
            sender->send(movie_failed_message(fmt::format("no movie {:#x}", code)));
        } else {
            // (4)
            auto bytes = read_movie_bytes(fe.data.data_folder, fe.data.movie_archive_sizes, (*entry)->start,
                                          (*entry)->size);
            // The archives have been read on the calling thread by now; only the decoding moves to
            // another.
            if (!bytes.ok()) {
                sender->send(movie_failed_message(bytes.error().message()));
            } else {
                // (5) A thread the system refuses is one more movie failure.
                try {
                    // The thread is detached, so it owns all it uses: the movie's bytes and a
                    // share of the sender. This scope's own share lets the catch below still
                    // report a thread that did not start.
                    std::thread([sender, movie = std::move(*bytes)]() mutable {
                        kep2_movie_decoder_thread(std::move(movie), *sender);
                    }).detach();
                } catch (const std::system_error& e) {
                    sender->send(movie_failed_message(fmt::format("the movie's thread did not start: {}", e.what())));
                }
            }
        }
    }
    // (6)
    Kep2MoviePlayback& p = fe.movie;
    // Replacing the receiver cuts off the earlier movie, so none of its remaining pictures can be
    // counted towards the new one, whose counters start from zero below.
    p.receiver.reset();
    p.receiver.emplace(std::move(receiver));
    p.state = Kep2MovieState::WaitingForRate;
    p.frame_rate = 0;
    p.ticks_shown = 0;
    p.pictures_received = 0;
    p.code = code;
    p.ended = 0;
}

// Treats the archives as one run of bytes laid end to end. With sizes 10000 and 20000, start
// sector 4 and 5000 bytes, the offset is 8192: 1808 bytes come from the first archive and 3192
// from the start of the second. A size of zero gives an empty result without opening a file.
Res<std::vector<uint8_t>> read_movie_bytes(const std::filesystem::path& data_folder,
                                           std::span<const uint64_t> archive_sizes, uint64_t start_sector,
                                           uint64_t byte_size) {
    uint64_t offset = start_sector * 2048;
    uint64_t remaining = byte_size;
    std::vector<uint8_t> out;
    size_t archive = 0;
    // Takes the shorter of the two lists, so neither is indexed past its end.
    const size_t archives = std::min(archive_sizes.size(), std::size(kMovieArchiveNames));
    while (remaining > 0) {
        while (archive < archives && offset >= archive_sizes[archive]) offset -= archive_sizes[archive++];
        if (archive >= archives) {
            return Err{Error(fmt::format("the movie runs {} bytes past {}", remaining, kMovieArchiveNames[2]))};
        }
        const char* name = kMovieArchiveNames[archive];
        // The loop above leaves the offset below this archive's size, so the subtraction cannot
        // wrap and at least one byte is read each round.
        const uint64_t n = std::min(remaining, archive_sizes[archive] - offset);
        QZ_CHECK(read_movie_piece(data_folder / name, name, offset, n, out));
        remaining -= n;
        offset = 0;
        ++archive;
    }
    return out;
}

// Sends Opened, then the pictures in order, then End; a failure at any point sends Failed instead
// and stops. Opened has to come first, since the receiving side cannot pace pictures without the
// rate.
void kep2_movie_decoder_thread(std::vector<uint8_t> bytes, movie_render::MovieSender& sender) {
    // (1)
    auto movie = video::movie_open(formats::Bytes(bytes.data(), bytes.size()), 0);
    if (!movie.ok()) {
        sender.send(movie_failed_message(movie.error()));
        return;
    }
    // (2)
    MovieMessage opened;
    opened.kind = MovieMessage::Kind::Opened;
    opened.rate_numerator = movie->rate_numerator;
    opened.rate_denominator = movie->rate_denominator;
    opened.width = movie->width;
    opened.height = movie->height;
    // A send that returns false means the receiver is gone, which is how a stopped movie ends its
    // thread.
    if (!sender.send(std::move(opened))) return;
    // (3)
    uint32_t sent = 0;
    for (;;) {
        auto next = video::next_picture(*movie);
        if (!next.ok()) {
            sender.send(movie_failed_message(next.error()));
            return;
        }
        // A good result holding no picture is the normal end of the movie, distinct from the error
        // above.
        if (!*next) {
            MovieMessage end;
            end.kind = MovieMessage::Kind::End;
            end.count = sent;
            sender.send(std::move(end));
            return;
        }
        MovieMessage m;
        m.kind = MovieMessage::Kind::Picture;
        video::frame_to_rgba(***next, m.rgba);
        // Overwrites the alpha of every pixel with 128, the same value the loader gives the blank
        // movie picture.
        for (size_t i = 3; i < m.rgba.size(); i += 4) m.rgba[i] = 128;
        // Pictures are numbered from zero: three of them carry 0, 1 and 2, and the End message
        // then carries the total, 3.
        m.count = sent++;
        if (!sender.send(std::move(m))) return;
    }
}

}  // namespace qz::engine::kep2
