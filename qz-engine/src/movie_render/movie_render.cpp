/*
 * Plays movies inside the fixed update, with the decoding on a thread of its own.
 * start_queued_movie takes a request, has movie_start launch the thread, and then on each step
 * receives pictures, steps the player, copies the due picture, submits a block of sound and sets
 * the fade. finish_movie notices that the player is done and gives the menu mode, the music and
 * the play state back. The main side keeps its state in the MoviePlayback resource and its current
 * movie; the thread reports only through the channel. Picture choice and sound both follow the
 * count of audio blocks in the Playing phase, which keeps them together.
 */
#include "qz-engine/src/movie_render/movie_render.hpp"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "core/src/files.hpp"
#include "core/src/switches.hpp"
#include "core/src/utf8.hpp"
#include "platform/src/schedule.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/ui_layout.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/audio_out/audio_out.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/settings/game_language.hpp"
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"
#include "qz-engine/src/scene_render/scene_frame.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/level/start_level.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-engine/src/settings/switch_forms.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/ints.hpp"

namespace qz::engine::movie_render {

using platform::Entity;
using platform::Visibility;
using platform::World;

namespace {

// With a log set, lines for both streams go into that one string in call order and nothing is
// printed. Otherwise the flush gets the line out at once, also when the stream is a pipe or a
// file.
void movie_say(const MoviePlayback& p, std::FILE* stream, const std::string& line) {
    if (p.log) {
        *p.log += line;
        return;
    }
    std::fputs(line.c_str(), stream);
    std::fflush(stream);
}

// Wraps where movie_sat16 clamps: 40000 becomes -25536 here and 32767 there. The mixer relies on
// both behaviours, so they are not interchangeable.
int16_t movie_low16(int64_t v) { return game::wrapping_cast<int16_t>(v); }
int16_t movie_sat16(int64_t v) { return game::narrow<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// The stream gain of one volume word.
int32_t movie_stream_gain(uint16_t word, bool mono, int32_t scale) {
    // Mono ignores the word and uses a fixed level; stereo doubles the word and keeps the low 16
    // bits as a signed value, so 0x3FFF gives 32766 but 0x4000 gives -32768.
    const int64_t v = mono ? 32766 : movie_low16(int64_t{word} * 2);
    const int64_t p = v * scale;
    const int64_t q = p / 1024;
    // Squaring makes the gain fall faster than the scale. Word 0x3FFF with scale 1024 gives q =
    // 32766 and a gain of 16383; with scale 512 it gives q = 16383, w = 8191 and a gain of 4095,
    // about a quarter.
    int64_t w = q * q / 32766;
    // The square has lost the sign, so it is put back here. For p between -1023 and 0 the division
    // has already made q zero and there is no sign to restore.
    if (p <= -1024) w = -w;
    return game::narrow<int32_t>(w / 2);
}

void movie_set_visibility(World& w, std::optional<Entity> e, Visibility v) {
    if (!e) return;
    // Looks through the read-only access first, so that the mutable one is taken only for a real
    // change. An entity without the component gets it inserted.
    const Visibility* now = w.get<Visibility>(*e);
    if (now && *now == v) return;
    if (now)
        *w.get_mut<Visibility>(*e) = v;
    else
        w.insert(*e, v);
}

// round(alpha × 255), halves away from zero.
uint8_t movie_fade_byte(float alpha) {
    const float scaled = std::clamp(alpha, 0.0f, 1.0f) * 255.0f;
    const float whole = game::host::trunc_f32(scaled);
    // For alpha 0.5 the scaled value is 127.5, whole is 127, the rest is exactly 0.5 and the byte
    // becomes 128.
    return game::saturating_cast<uint8_t>(scaled - whole >= 0.5f ? whole + 1.0f : whole);
}

uint64_t movie_app_frame(const World& w) {
    const FrameNumber* f = w.resource<FrameNumber>();
    return f ? f->value : 0;
}

}  // namespace

// A missing, unreadable or too large value gives the default switch and leaves line untouched, so
// the caller can tell from an empty line that there is nothing to print.
PlayMovieSwitch parse_play_movie_switch(std::optional<std::string_view> raw, std::string& line) {
    if (!raw) return {};
    const std::optional<int32_t> n = parse_i32_value(*raw);
    if (!n) return {};
    const int32_t v = *n;
    if (v > kMostPlayMovie) return {};
    // Movie numbers and file numbers differ by two: the value 3 means mpegs[5]. The sum is made in
    // 64 bits so that it cannot overflow.
    line = fmt::format(
        "movie: QZ_PLAY_MOVIE={}: in-level movie {} (mpegs[{}]) "
        "after gameplay tick 1\n",
        v, v, int64_t{v} + 2);
    return {v, PlayMovieSwitchState::Pending};
}

// No value means that no skip is simulated. 0 is a frame number like any other, not a way to
// switch the skip off.
std::optional<uint32_t> parse_movie_skip_switch(std::optional<std::string_view> raw) {
    if (!raw) return std::nullopt;
    const std::optional<uint64_t> n = parse_unsigned(trim_ws(*raw), UINT32_MAX);
    if (!n) return std::nullopt;
    return game::narrow<uint32_t>(*n);
}

// Gain a carries each channel to its own side and b carries it to the opposite side. The result is
// appended to out; what is already there stays.
void mix_stream_frames(std::span<const MovieFrameSample> in, int32_t a, int32_t b,
                       const std::array<uint16_t, 2>& output_volume, std::vector<game::StereoFrame>& out) {
    const int64_t el = movie_low16(int64_t{output_volume[0]} * 2);
    const int64_t er = movie_low16(int64_t{output_volume[1]} * 2);
    for (const MovieFrameSample& f : in) {
        const int64_t l = f.left, r = f.right;
        // With a = 16383, b = 0, an output word of 0x3FFF and a left sample of 1000, the inner
        // term is 999 and the result 998. Each term is cut to 16 bits before the sum.
        const int64_t left = (el * (movie_low16((a * l) >> 14) + movie_low16((b * r) >> 14))) >> 15;
        // Four times a product shifted by 16 equals the shift by 14 on the left side, but these
        // terms are not cut to 16 bits. The two sides differ once a term leaves that range, so
        // they must not share one formula.
        const int64_t right = (er * (((4 * int64_t{b} * l) >> 16) + ((4 * int64_t{a} * r) >> 16))) >> 15;
        // Two terms added can pass 16 bits even when each one fits, hence the clamp on the way
        // out.
        out.push_back({movie_sat16(left), movie_sat16(right)});
    }
}

// Mono makes a and b equal, so each side gets both channels at the same gain. In stereo, stream
// word 0 sets the straight gain and word 1 the crossed one.
void mix_movie_audio(const MovieSoundDriver& driver, bool mono, std::span<const MovieFrameSample> frames,
                     std::vector<game::StereoFrame>& out) {
    const int32_t a = movie_stream_gain(driver.stream_volume[0], mono, driver.volume_scale);
    const int32_t b = movie_stream_gain(driver.stream_volume[1], mono, driver.volume_scale);
    mix_stream_frames(frames, a, b, driver.output_volume, out);
}

// Queues at most one open record: the track must be in range, playable, and nothing may be
// pending. Setting music_pending to -1 makes a second call queue nothing until the field is 0
// again.
void music_start_track(MovieSoundDriver& d) {
    const uint16_t t = d.music_track;
    if (t <= 14 && d.music_pending == 0 && at(d.track_playable, t) == 1) {
        d.music_pending = -1;
        // Volume, flags and state, in the order in which the overload for the audio state copies
        // them to the channel.
        d.music_words = {1024, 1, 1};
        std::array<uint8_t, 24> record{};
        const std::array<uint32_t, 4> words{0x100, 0x400, 0, 0x20};
        // The bytes are laid out low byte first whatever the host's own order is. For track 5 the
        // record begins 00 01 00 00, 00 04 00 00, and bytes 16 to 23 are 05 followed by seven
        // zeros.
        for (size_t i = 0; i < 4; ++i)
            for (size_t k = 0; k < 4; ++k) record[i * 4 + k] = static_cast<uint8_t>(words[i] >> (8 * k));
        for (size_t k = 0; k < 8; ++k) record[16 + k] = static_cast<uint8_t>(uint64_t{t} >> (8 * k));
        d.commands.push_back(record);
    }
    // Set on each call, also when no record was queued.
    d.update_flags = static_cast<uint8_t>(d.update_flags | 0x10);
}

namespace {

// Reads back what music_start_track packed: four bytes, the lowest first, so 00 04 00 00 is 1024.
uint32_t movie_record_word(const std::array<uint8_t, 24>& r, size_t at_byte) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v |= uint32_t{at(r, at_byte + k)} << (8 * k);
    return v;
}

// A driver record {group << 8 | label, volume, target, flags, track (64-bit)}
// as the audio state's open command on channel 0.
game::OpenHandleCommand movie_music_open(const std::array<uint8_t, 24>& r) {
    // The head word 0x100 splits into group 1 and label 0.
    const uint32_t head = movie_record_word(r, 0);
    uint64_t track = 0;
    for (size_t k = 0; k < 8; ++k) track |= uint64_t{at(r, 16 + k)} << (8 * k);
    return {game::wrapping_cast<uint8_t>(head >> 8),
            game::wrapping_cast<uint8_t>(head),
            0,
            game::wrapping_cast<int32_t>(movie_record_word(r, 4)),
            game::wrapping_cast<int32_t>(movie_record_word(r, 8)),
            game::wrapping_cast<int32_t>(movie_record_word(r, 12)),
            track};
}

}  // namespace

// Runs the driver's own start on the live audio state: the channel's track and handle and the
// table of present tracks are loaded into the driver, and the outcome is copied back. A channel
// whose handle is not 0 is left as it is.
void music_start_track(MovieSoundDriver& d, game::AudioState& audio) {
    game::MusicChannel& a = audio.music.a;
    d.music_track = a.track;
    d.music_pending = a.handle;
    for (size_t t = 0; t < d.track_playable.size(); ++t)
        at(d.track_playable, t) = at(audio.music.track_present, t) != 0 ? 1 : 0;
    // Old records must go first, because an empty list after the call is the sign that no track
    // was started.
    d.commands.clear();
    music_start_track(d);
    if (d.commands.empty()) return;
    a.handle = d.music_pending;
    a.volume = game::narrow<int16_t>(d.music_words[0]);
    a.flags = d.music_words[1];
    a.state = d.music_words[2];
    // The channel fields and the commands are updated together, so the handle of -1 stands beside
    // the open command that was queued for it.
    for (const std::array<uint8_t, 24>& r : d.commands) audio.handle_commands.push_back(movie_music_open(r));
    d.commands.clear();
}

// The total has a meaning only once the movie has ended; until then the text says None.
std::string movie_debug_total(bool ended, uint32_t total) {
    return ended ? fmt::format("Some({})", total) : std::string("None");
}

std::string movie_phase_text(const game::MoviePhase& p) {
    switch (p.kind) {
        case game::MoviePhaseKind::FadeIn: return fmt::format("FadeIn({})", p.n);
        case game::MoviePhaseKind::Playing: return fmt::format("Playing({})", p.n);
        case game::MoviePhaseKind::FadeOut: return fmt::format("FadeOut({})", p.n);
        case game::MoviePhaseKind::Done: break;
    }
    return "Done";
}

std::string movie_opening_text(const MovieOpening& o, uint64_t audio_frames) {
    const std::string channel = o.channel ? fmt::format("Some({})", *o.channel) : std::string("None");
    std::string ids = "[";
    for (size_t i = 0; i < o.channels.size(); ++i) ids += fmt::format("{}{}", i ? ", " : "", o.channels[i]);
    ids += "]";
    // The lower bound of 1 keeps a zero denominator from dividing; 30000 over 1001 prints as
    // 29.970.
    const double fps = double(o.rate_numerator) / double(std::max<uint32_t>(o.rate_denominator, 1));
    // The length is reckoned at the output rate, not at the source rate printed next to it, so
    // audio_frames has to count frames at the output rate.
    const double seconds = double(audio_frames) / double(kMovieOutputRate);
    return fmt::format(
        "{}×{} at {:.3f} fps, audio channel {} of {} at {} Hz "
        "({:.2f} s), {} packs",
        o.width, o.height, fps, channel, ids, o.source_rate, seconds, o.packs);
}

namespace {

// The whole file straight into its bytes (no second copy of a large movie),
// at most kMovieFileCap of them, also when it grows while it is read.
Result<std::vector<uint8_t>, FileFault> movie_file_bytes(const std::filesystem::path& path) {
    QZ_TRY(UniqueFd fd, open_for_reading(path));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Err{FileFault{FileFault::Kind::System, errno_code()}};
    const auto too_large = Err{FileFault{FileFault::Kind::TooLarge, {}, FileKind::Regular, kMovieFileCap}};
    const uint64_t size = game::narrow<uint64_t>(std::max<off_t>(st.st_size, 0));
    // Refuses by the reported size before any memory is taken; the test in the loop covers a file
    // that turns out longer.
    if (size > kMovieFileCap) return too_large;
    std::vector<uint8_t> bytes(game::narrow<size_t>(size));
    size_t filled = 0;
    for (;;) {
        // A read into no room returns 0 and would look like the end of the file, so a full buffer
        // always grows first. For 1000 bytes the buffer goes to 2001, the next read returns 0 and
        // the final resize cuts it back to 1000. One byte beyond the cap is allowed so that an
        // oversized file can be recognised.
        if (filled == bytes.size()) bytes.resize(game::narrow<size_t>(std::min(kMovieFileCap + 1, size + filled + 1)));
        const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            // A signal interrupted the read before it delivered anything; the same read is simply
            // repeated.
            if (errno == EINTR) continue;
            return Err{FileFault{FileFault::Kind::System, errno_code()}};
        }
        if (n == 0) break;
        filled += game::narrow<size_t>(n);
        if (filled > kMovieFileCap) return too_large;
    }
    bytes.resize(filled);
    return bytes;
}

// Each return follows an End or Failed message or means that the receiver is gone. The wanted
// checks stand before the costly steps, since send would notice a closed receiver only after the
// work was done.
void movie_decoder_stages(const std::filesystem::path& path, MovieSender& sender, uint8_t language,
                          MovieSource& source) {
    auto failed = [&](std::string text) {
        MovieMessage m;
        m.kind = MovieMessage::Kind::Failed;
        m.text = std::move(text);
        sender.send(std::move(m));
    };
    Result<std::vector<uint8_t>, FileFault> file = movie_file_bytes(path);
    if (!file) return failed(fmt::format("{}: {}", path.string(), file.error().text()));
    if (!sender.wanted()) return;
    MovieOpenResult opened = source.open(std::move(file).value(), language);
    if (auto* error = std::get_if<std::string>(&opened)) return failed(fmt::format("{}: {}", path.string(), *error));
    // Only a reference: the movie belongs to opened, which therefore has to live until the picture
    // loop is over.
    OpenMovie& movie = *std::get<std::unique_ptr<OpenMovie>>(opened);
    if (!sender.wanted()) return;
    {
        MovieMessage m;
        m.kind = MovieMessage::Kind::Opened;
        m.audio = movie.take_audio();
        // The audio has to be in the message by now because the text quotes its length. A movie
        // without audio counts 0 frames.
        m.text = movie_opening_text(movie.opening(), m.audio ? m.audio->size() : 0);
        m.rate_numerator = movie.opening().rate_numerator;
        m.rate_denominator = movie.opening().rate_denominator;
        m.width = movie.opening().width;
        m.height = movie.opening().height;
        if (!sender.send(std::move(m))) return;
    }
    // n is the index of the next picture and also the number sent so far: three pictures go out as
    // 0, 1 and 2, and End then carries 3.
    for (uint32_t n = 0;; n = game::strict_add(n, 1u)) {
        if (!sender.wanted()) return;
        // A new message for each picture, because the pixel buffer moves into the channel with it.
        MovieMessage m;
        const MoviePictureStep step = movie.next_rgba(m.rgba);
        if (step.kind == MoviePictureStep::Kind::End) {
            m.kind = MovieMessage::Kind::End;
            m.count = n;
            sender.send(std::move(m));
            return;
        }
        if (step.kind == MoviePictureStep::Kind::Failed)
            return failed(fmt::format("{} after {} pictures: {}", path.string(), n, step.error));
        m.kind = MovieMessage::Kind::Picture;
        m.count = n;
        if (!sender.send(std::move(m))) return;
    }
}

}  // namespace

// Owns the sender by value, so its destructor closes the channel on each way out and a waiting
// receiver wakes even if no last message was sent.
void movie_decoder_thread(const std::filesystem::path& path, MovieSender sender, uint8_t language,
                          std::shared_ptr<MovieSource> source) {
    // An exception (a movie too large for the memory, say) ends the movie,
    // not the program.
    try {
        // The stages only borrow the sender; it is still here for the handler to report through.
        movie_decoder_stages(path, sender, language, *source);
    } catch (const std::exception& e) {
        MovieMessage m;
        m.kind = MovieMessage::Kind::Failed;
        m.text = fmt::format("{}: {}", path.string(), e.what());
        sender.send(std::move(m));
    }
}

// The exchange leaves the source without a receiver. A plain move of the optional would leave it
// holding a moved-from receiver, which stops the program when used; an empty one is treated as an
// ended movie.
MovieDecoderLink::MovieDecoderLink(MovieDecoderLink&& o) noexcept
    : receiver(std::exchange(o.receiver, std::nullopt)), thread(std::move(o.thread)) {}

MovieDecoderLink& MovieDecoderLink::operator=(MovieDecoderLink&& o) noexcept {
    if (this != &o) {
        // The old thread has to be joined before it is replaced, since assigning over a joinable
        // std::thread terminates the program.
        close();
        receiver = std::exchange(o.receiver, std::nullopt);
        thread = std::move(o.thread);
    }
    return *this;
}

void MovieDecoderLink::close() {
    // The receiver goes first: that closes the channel and wakes a decoder blocked on a full
    // queue. Joining first could wait forever. A second call finds nothing to do.
    receiver.reset();
    if (thread.joinable()) thread.join();
}

namespace {

// Returns false only when there was no message, which tells the receiving loops to stop.
bool apply_movie_message(MoviePlayback& playback, CurrentMovie& movie, std::optional<MovieMessage> m) {
    if (!m) {
        // The sender went away without a last word. Marking the movie opened as well as ended
        // releases the hold in start_queued_movie, and the total becomes what has arrived.
        movie.opened = true;
        movie.ended = true;
        movie.total = movie.received;
        return false;
    }
    switch (m->kind) {
        case MovieMessage::Kind::Opened:
            movie_say(playback, stdout, fmt::format("movie: mpegs[{}] opened: {}\n", movie.request.file, m->text));
            game::movie_player_set_rate(movie.player, m->rate_numerator, m->rate_denominator);
            movie.audio = std::move(m->audio);
            movie.width = m->width;
            movie.height = m->height;
            movie.opened = true;
            break;
        case MovieMessage::Kind::Picture:
            // The message carries an index and received is a count, so picture 0 makes it 1.
            movie.received = game::strict_add(m->count, 1u);
            // Only the newest picture is kept; one that was not shown in time is replaced.
            movie.picture = std::move(m->rgba);
            break;
        case MovieMessage::Kind::End:
            movie.ended = true;
            movie.total = m->count;
            break;
        case MovieMessage::Kind::Failed:
            movie_say(playback, stderr, fmt::format("movie: {}; the movie ends here\n", m->text));
            // A failure can come before the opening, so opened is set here too; otherwise the
            // playback would stay held under black.
            movie.opened = true;
            movie.ended = true;
            movie.total = movie.received;
            break;
    }
    return true;
}

}  // namespace

// Waits until the decoder has something to say or is gone. Without a receiver the movie counts as
// ended.
bool receive_movie_message(MoviePlayback& playback, CurrentMovie& movie) {
    std::optional<MovieReceiver>& r = movie.decoder.receiver;
    return apply_movie_message(playback, movie, r ? r->receive() : std::nullopt);
}

bool try_receive_movie_message(MoviePlayback& playback, CurrentMovie& movie) {
    std::optional<MovieReceiver>& r = movie.decoder.receiver;
    MovieTryReceive got = r ? r->try_receive() : MovieTryReceive{std::nullopt, true};
    // Nothing yet changes no state. A closed channel goes on with an empty message instead, so
    // that the movie is marked as ended.
    if (!got.message && !got.closed) return false;
    return apply_movie_message(playback, movie, std::move(got.message));
}

// Builds a black root over the full area with the picture and the fade as its children. Without
// the images resource it leaves the node ids unset, and movie_set_visibility then does nothing.
void movie_ui_nodes(World& w) {
    MoviePlayback* p = w.resource_mut<MoviePlayback>();
    platform::Images* images = w.resource_mut<platform::Images>();
    if (!p || !images) return;
    auto colour_image = [&](uint32_t width, uint32_t height, uint8_t alpha) {
        platform::Image image;
        image.width = width;
        image.height = height;
        image.pixels.assign(size_t{width} * height * 4, 0);
        // The colour bytes stay 0, so the image is black and only its opacity varies.
        for (size_t i = 3; i < image.pixels.size(); i += 4) at(image.pixels, i) = alpha;
        return images->add(std::move(image));
    };
    p->picture_image = colour_image(kMoviePictureWidth, kMoviePictureHeight, 255);
    // One transparent pixel stretched over the screen: fading later means changing this single
    // alpha byte.
    p->fade_image = colour_image(1, 1, 0);
    const platform::ImageHandle black = colour_image(1, 1, 255);
    const platform::Node full{platform::Val{}, platform::Val{}, platform::Val::percent(100),
                              platform::Val::percent(100)};
    const Entity root = w.spawn();
    w.insert(root, full);
    w.insert(root, platform::UiImageNode{black});
    w.insert(root, platform::GlobalZIndex{INT32_MAX});
    w.insert(root, platform::ZIndex{1});
    w.insert(root, Visibility::Hidden);
    w.insert(root, KeepAcrossLevels{});
    w.insert(root, MovieUi{});
    w.insert(root, platform::Name{"movie"});
    const Entity picture = w.spawn();
    w.insert(picture, full);
    w.insert(picture, platform::UiImageNode{p->picture_image});
    w.insert(picture, MoviePictureNode{});
    w.insert(picture, platform::Name{"movie picture"});
    w.set_parent(picture, root);
    const Entity fade = w.spawn();
    w.insert(fade, full);
    w.insert(fade, platform::UiImageNode{p->fade_image});
    w.insert(fade, MovieFadeNode{});
    w.insert(fade, platform::Name{"movie fade"});
    w.set_parent(fade, root);
    p->root = root;
    p->picture_node = picture;
    p->fade_node = fade;
}

namespace {

void movie_start(World& w, MoviePlayback& p, MovieRequest request) {
    // The number is padded to three digits, so file 7 is read from 007.bin.
    const std::filesystem::path path = p.data_dir / "global" / "mpegs" / fmt::format("{:03}.bin", request.file);
    // The request's own language wins; the game's setting is capped at 255 to fit the byte.
    const uint8_t language =
        request.language ? *request.language : game::narrow<uint8_t>(std::min<uint32_t>(game_language(), 255));
    auto channel = std::make_shared<MovieChannel>();
    MovieDecoderLink decoder;
    decoder.receiver.emplace(channel);
    try {
        // If the thread cannot be started, the closure is destroyed along with its sender. That
        // closes the channel, so the movie still begins and the first receive finds it ended.
        decoder.thread = std::thread([path, language, source = p.source, sender = MovieSender(channel),
                                      name = fmt::format("movie {:03}", request.file)]() mutable {
            // Linux allows 15 characters and a terminator in a thread name; a longer one would be
            // refused, not shortened.
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            movie_decoder_thread(path, std::move(sender), language, std::move(source));
        });
    } catch (const std::system_error& e) {
        movie_say(p, stderr, fmt::format("movie: cannot start the decoder thread: {}\n", e.what()));
    }
    gameplay::MenuMode* mode = w.resource_mut<gameplay::MenuMode>();
    int32_t skip_mode = 0;
    // An override also goes into the menu mode, so other readers see the same value. Without an
    // override the menu's value is used, and without a menu mode 0.
    if (request.skip_override) {
        skip_mode = *request.skip_override;
        if (mode) mode->replay_mode = game::wrapping_cast<uint32_t>(skip_mode);
    } else if (mode) {
        skip_mode = game::wrapping_cast<int32_t>(mode->replay_mode);
    }
    movie_say(p, stdout,
              fmt::format("movie: app frame {}: DialogStreamUpdate({}) → "
                          "StartPssMovie(mpegs[{}], language {}) {}: "
                          "mode 1, sounds and music stopped\n",
                          movie_app_frame(w), request.movie, request.file, language, path.string()));
    if (auto* audio = w.resource_mut<gameplay::AudioState>()) game::clone_audio_state(*audio);
    // The marker records that there was no menu mode, which finish_movie has to tell apart from a
    // saved one.
    p.saved_menu_mode = mode ? mode->mode : kNoSavedMenuMode;
    // The menus make their state when a mode other than 0 begins; so does a
    // movie. Its frame goes on from the play script's time, as after a pause
    // or a scene.
    if (mode) {
        mode->mode = 1;
    } else {
        const gameplay::Play* play = w.resource<gameplay::Play>();
        w.insert_resource(
            gameplay::MenuMode{.frame = gameplay::play_script_time(play ? play->tick() : 0), .mode = 1});
    }
    game::MoviePlayerFields fields;
    fields.skip_mode = skip_mode;
    if (const StartState* start = w.resource<StartState>()) {
        fields.completions = game::wrapping_cast<uint32_t>(progress_field::completions(start->progress));
        fields.beaten = progress_field::game_beaten(start->progress) != 0;
    }
    fields.start_level = game::narrow<int32_t>(start_level_from_env());
    CurrentMovie movie;
    // The player is made while request still holds its fields; the next line moves the request
    // away.
    movie.player = game::movie_player_new(fields, request.no_fade, request.fade_length);
    movie.request = std::move(request);
    movie.decoder = std::move(decoder);
    p.current = std::move(movie);
}

// The image the pictures are copied into, at the movie's size.
platform::Image* movie_picture_image(World& w, MoviePlayback& p, const CurrentMovie& m) {
    platform::Images* images = w.resource_mut<platform::Images>();
    if (!images || !p.picture_image) return nullptr;
    const platform::Image* now = images->get(p.picture_image);
    if (!now) return nullptr;
    platform::Image* image = images->get_mut(p.picture_image);
    // The image is rebuilt only when the size differs, and sizes of zero, as before the opening,
    // leave it alone. The new pixels are opaque black until a picture is copied over them.
    if (m.width != 0 && m.height != 0 && (now->width != m.width || now->height != m.height)) {
        image->width = m.width;
        image->height = m.height;
        image->pixels.assign(size_t{m.width} * m.height * 4, 0);
        for (size_t i = 3; i < image->pixels.size(); i += 4) at(image->pixels, i) = 255;
    }
    return image;
}

}  // namespace

// Runs on each fixed step of a movie, not just the first: a step that starts a movie goes straight
// on to its first frame.
void start_queued_movie(World& w) {
    MoviePlayback* pp = w.resource_mut<MoviePlayback>();
    if (!pp) return;
    MoviePlayback& p = *pp;
    if (p.play_switch.state == PlayMovieSwitchState::Pending) {
        const gameplay::Play* play = w.resource<gameplay::Play>();
        if (play && play->tick() > 1) {
            // Done is set before the number is looked at, so the switch fires once; a negative
            // number is used up here without a request.
            p.play_switch.state = PlayMovieSwitchState::Done;
            const int32_t n = p.play_switch.value;
            if (n >= 0) {
                MovieRequest r;
                r.file = game::strict_add(n, 2);
                r.movie = n;
                r.fade_length = 4;
                movie_request_push(r);
            }
        }
    }
    // One movie at a time: later requests stay queued until finish_movie has cleared current.
    if (!p.current) {
        std::optional<MovieRequest> next = movie_request_pop();
        if (!next) return;
        movie_start(w, p, std::move(*next));
    }
    CurrentMovie& m = *p.current;
    if (const game::PadFrame* live = w.resource<game::PadFrame>()) {
        const game::PadReport report = game::pad_frame_to_ps2_report(*live);
        game::pad_update(m.pad, std::span<const uint8_t>(report), false);
    }
    // Added after the pad update, so that the live report does not overwrite the simulated
    // buttons.
    if (p.skip_frame && *p.skip_frame == m.movie_frame) {
        m.pad.buttons |= game::pad::kL2 | game::pad::kR2 | game::pad::kL1 | game::pad::kR1 | game::pad::kStart;
        m.pad.pressed |= game::pad::kStart;
        movie_say(p, stdout,
                  fmt::format("movie: QZ_MOVIE_SKIP: Start + L1 L2 R1 R2 on movie frame {}\n", m.movie_frame));
    }
    gameplay::AudioState* audio = w.resource_mut<gameplay::AudioState>();
    audio_out::AudioOut* output = w.resource_mut<audio_out::AudioOut>();
    const Deterministic* det = w.resource<Deterministic>();
    const bool exact = det && det->on;
    // Sound handed over but not yet played. Frame-exact runs take 0, so that their pictures do not
    // depend on the audio device.
    const uint64_t backlog = (audio && output && !exact) ? audio_out::audio_ring_pending(*output) : 0;
    const bool playing = m.player.phase.kind == game::MoviePhaseKind::Playing;
    if (playing) {
        auto due = [&] {
            const uint64_t played = uint64_t{m.player.phase.n} * kMovieBlockFrames;
            // What waits in the ring has not been heard yet and is taken off; a ring holding more
            // than was played gives 0, not a wrapped number. One second of heard sound at
            // 30000/1001 makes picture 29 due.
            const uint64_t ahead = played > backlog ? played - backlog : 0;
            return uint64_t{m.player.rate_numerator} * ahead / (uint64_t{m.player.rate_denominator} * kMovieOutputRate);
        };
        // Frame-exact runs wait for the opening and the due picture, so that
        // every run shows the same pictures on the same steps; otherwise the
        // frame never waits for the decoder and takes what has arrived.
        auto receive = [&] { return exact ? receive_movie_message(p, m) : try_receive_movie_message(p, m); };
        while (!m.opened)
            if (!receive()) break;
        // Picture index d has arrived only when received is at least d + 1, so at due 5 and
        // received 5 one more is taken. Pictures not yet due stay in the channel, and once it is
        // full the decoder waits.
        while (m.opened && uint64_t{m.received} <= due() && !m.ended)
            if (!receive()) break;
    }
    // Until the movie has opened its playing time stands still under black:
    // its pictures and sound start together once it has.
    const bool held = playing && !m.opened;
    game::MovieFrame step;
    // The player is not stepped and movie_frame does not advance, so no playing time is lost while
    // the decoder opens the file.
    if (held) {
        step.phase = m.player.phase;
        step.fade = 1.0f;
    } else {
        step = game::movie_player_step(m.player, m.pad, m.ended, m.total, backlog);
        m.movie_frame = game::strict_add(m.movie_frame, 1u);
    }
    const uint64_t app_frame = movie_app_frame(w);
    // A picture copied on an earlier step is still in the image, so steps that copy nothing start
    // out as copied.
    bool copied = m.shown;
    if (step.show && m.received > 0 && (!m.shown || m.shown_index != step.picture)) {
        if (platform::Image* image = movie_picture_image(w, p, m)) {
            // Bytes are copied only when they fill the image exactly; a mismatch leaves the image
            // as it was.
            if (m.picture.size() == image->pixels.size()) {
                std::copy(m.picture.begin(), m.picture.end(), image->pixels.begin());
                copied = true;
            }
        }
        m.shown = true;
        m.shown_index = step.picture;
        if (p.trace && step.picture % 30 == 0)
            movie_say(p, stdout,
                      fmt::format("movie: app frame {} (movie frame {}): picture {} of {}\n", app_frame, m.movie_frame,
                                  m.received - 1, movie_debug_total(m.ended, m.total)));
    }
    const int32_t tag = static_cast<int32_t>(step.phase.kind);
    if (p.trace && !held && tag != m.last_phase)
        movie_say(p, stdout,
                  fmt::format("movie: app frame {} (movie frame {}): {}\n", app_frame, m.movie_frame,
                              movie_phase_text(step.phase)));
    m.last_phase = tag;
    m.last_phase_n = step.phase.n;
    const GameTicks* ticks = w.resource<GameTicks>();
    // Up to movie frame 1 a block is submitted only while the output's frame counter is behind the
    // game ticks; from then on each step submits one.
    if (audio && output && (m.movie_frame > 1 || output->frame_counter < (ticks ? ticks->value : 0))) {
        // The buffer is taken out, refilled and put back, which reuses its memory. It must be
        // cleared, since the mixer appends and resize would keep old samples.
        std::vector<game::StereoFrame> block = std::move(output->frame_buffer);
        block.clear();
        if (step.phase.kind == game::MoviePhaseKind::Playing && m.audio) {
            // Starts as zeros: where the audio ends inside the block, the rest of the block is
            // silent.
            std::array<MovieFrameSample, kMovieBlockFrames> frames{};
            const uint64_t first = uint64_t{step.phase.n} * kMovieBlockFrames;
            for (uint64_t i = 0; i < kMovieBlockFrames && first + i < m.audio->size(); ++i)
                at(frames, game::narrow<size_t>(i)) = at(*m.audio, game::narrow<size_t>(first + i));
            mix_movie_audio(p.sound, audio->player.mono != 0, frames, block);
        } else {
            // Fades, the hold before the opening and movies without audio still submit a block of
            // full length.
            block.resize(kMovieBlockFrames);
        }
        output->frame_buffer = std::move(block);
        audio_out::audio_submit_frame(*output, *audio);
    }
    movie_set_visibility(w, p.root, Visibility::Inherited);
    movie_set_visibility(w, p.picture_node, step.show && copied ? Visibility::Inherited : Visibility::Hidden);
    // A first copy that failed is tried again on the next step, and until then the picture node
    // stays hidden.
    if (!copied) m.shown = false;
    const float fade = step.fade;
    // The curve darkens quickly: a fade of 0.5 gives an alpha of about 0.78. Full fade is handled
    // apart and negative values are raised to 0, so the base of the power stays between 0 and 1.
    const float alpha = fade >= 1.0f ? 1.0f : 1.0f - game::host::pow_f32(1.0f - std::max(fade, 0.0f), 2.2f);
    if (p.fade_node) {
        if (MovieFadeNode* node = w.get_mut<MovieFadeNode>(*p.fade_node); node && node->alpha != alpha) {
            node->alpha = alpha;
            if (platform::Images* images = w.resource_mut<platform::Images>())
                if (platform::Image* image = images->get_mut(p.fade_image); image && image->pixels.size() == 4)
                    at(image->pixels, 3) = movie_fade_byte(alpha);
        }
    }
}

// Does nothing until the player reports that it is done. The movie is moved out first and current
// cleared, so a queued movie can start later in the same fixed step.
void finish_movie(World& w) {
    MoviePlayback* pp = w.resource_mut<MoviePlayback>();
    if (!pp || !pp->current || !game::movie_player_done(pp->current->player)) return;
    MoviePlayback& p = *pp;
    CurrentMovie m = std::move(*p.current);
    p.current.reset();
    const uint64_t app_frame = movie_app_frame(w);
    movie_say(p, stdout,
              fmt::format("movie: app frame {}: mpegs[{}] {} after {} movie "
                          "frames ({} of {} pictures decoded); "
                          "mode 0, music_start_track, gameplay resumes\n",
                          app_frame, m.request.file, m.player.skipped ? "skipped" : "played through", m.movie_frame,
                          m.received, movie_debug_total(m.ended, m.total)));
    p.history.push_back({game::wrapping_cast<uint32_t>(m.request.file), m.player.skipped});
    movie_set_visibility(w, p.root, Visibility::Hidden);
    movie_set_visibility(w, p.picture_node, Visibility::Hidden);
    // The exchange uses the saved mode up, so it cannot leak into a later movie.
    const uint8_t saved = std::exchange(p.saved_menu_mode, kNoSavedMenuMode);
    gameplay::MenuMode* mode = w.resource_mut<gameplay::MenuMode>();
    // A movie asked for by the menus only gets its menu mode back, or 0 if none was saved; the
    // music, the scene and the play state are not touched.
    if (m.request.menu_return) {
        if (mode) {
            mode->replay_mode = 0;
            mode->mode = saved == kNoSavedMenuMode ? 0 : saved;
        }
        return;
    }
    p.last_end_frame = app_frame;
    gameplay::Play* play = w.resource_mut<gameplay::Play>();
    if (auto* scene = w.resource_mut<gameplay::SceneFrameState>(); scene && play) {
        scene->ended = 1;
        scene->frame_at_end = play->tick();
    }
    // Only the value 2 is cleared on the way back to gameplay; other replay modes survive the
    // movie.
    if (mode && mode->replay_mode == 2) mode->replay_mode = 0;
    if (auto* audio = w.resource_mut<gameplay::AudioState>()) music_start_track(p.sound, *audio);
    if (mode) mode->mode = 0;
    if (play) {
        // Only the 1 that stands for a movie's mode is cleared; another value in the mirror is
        // kept.
        if (play->menu_mode_mirror == 1) play->menu_mode_mirror = 0;
        // The continuation and its flag are set together, and a request without one leaves both as
        // they were.
        if (m.request.continuation) {
            play->pending_continuation = m.request.continuation;
            play->continuation_flag = 1;
        }
    }
}

MoviePlayback movie_playback_from_env(const std::filesystem::path& data_dir) {
    MoviePlayback p;
    std::string line;
    const std::optional<std::string> play = switch_raw("QZ_PLAY_MOVIE");
    // The view points into play, which lives to the end of the function.
    p.play_switch = parse_play_movie_switch(play ? std::optional<std::string_view>(*play) : std::nullopt, line);
    if (!line.empty()) movie_say(p, stdout, line);
    const std::optional<std::string> skip = switch_raw("QZ_MOVIE_SKIP");
    p.skip_frame = parse_movie_skip_switch(skip ? std::optional<std::string_view>(*skip) : std::nullopt);
    const std::optional<std::string> trace = switch_raw("QZ_MOVIE_TRACE");
    // Only the exact text 1 turns tracing on.
    p.trace = trace && *trace == "1";
    p.data_dir = data_dir;
    return p;
}

void MovieRenderPlugin::build(platform::App& app) {
    using platform::make_system;
    namespace schedule = platform::schedule;
    app.insert_resource(movie_playback_from_env(data_root()));
    app.add_system(schedule::Startup, make_system("movie_ui_nodes", movie_ui_nodes));
    // Ahead of the game tick, so that the tick of the same step already runs with the mode given
    // back.
    app.add_system(schedule::FixedUpdate,
                   make_system("finish_movie", finish_movie).before_if_present(gameplay::GameTick));
    // After the menus' frame as well: the driver (and its watch) sees the
    // tick that asked for the movie in the mode it ran in; left to the
    // scheduler, another system's place could move the start before it.
    app.add_system(schedule::FixedUpdate, make_system(kStartQueuedMovieSystem, start_queued_movie)
                                              .after_if_present(gameplay::GameTick)
                                              .after_if_present(gameplay::MenuFrameSet));
}

}  // namespace qz::engine::movie_render
