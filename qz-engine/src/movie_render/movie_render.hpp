// The movie plug-in: pops one movie request at a time, reads and decodes the
// file "global/mpegs/{:03}.bin" on a decoder thread of its own, shows the
// pictures on a full-window image under a fade, feeds the movie's sound to
// the audio output in place of the game's mixer, lets the player skip under
// the console's rules (the game-side movie player) and, at the end, hands
// control back to the menus or to gameplay. While a movie plays the menu
// mode is 1.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/render_target.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/movie_render/movie_channel.hpp"
#include "qz-engine/src/movie_render/movie_requests.hpp"
#include "qz-engine/src/movie_render/movie_source.hpp"
#include "qz-engine/src/movie_render/video_movie_source.hpp"
#include "qz-game/src/audio/audio_state.hpp"
#include "qz-game/src/audio/mixer.hpp"
#include "qz-game/src/movie_player/movie_player.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::engine::movie_render {

inline constexpr uint32_t kMoviePictureWidth = 512;
inline constexpr uint32_t kMoviePictureHeight = 416;
inline constexpr uint32_t kMovieBlockFrames = 800;  // 48000 Hz / 60 steps
inline constexpr uint64_t kMovieOutputRate = 48000;
inline constexpr uint8_t kNoSavedMenuMode = 255;
// The largest movie file read.
inline constexpr uint64_t kMovieFileCap = uint64_t{1} << 31;

// QZ_PLAY_MOVIE: n plays movie file n + 2 once after gameplay tick 1.
enum class PlayMovieSwitchState : uint8_t { NotSet, Pending, Done };
struct PlayMovieSwitch {
    int32_t value = 0;
    PlayMovieSwitchState state = PlayMovieSwitchState::NotSet;
    friend bool operator==(const PlayMovieSwitch&, const PlayMovieSwitch&) = default;
};
// A signed 32-bit decimal with an optional sign (surrounding spaces
// ignored, as for every switch) of at most kMostPlayMovie, so that the file
// n + 2 has a three-digit name; anything else: not set. `line` gets the
// switch's line when it is set.
inline constexpr int32_t kMostPlayMovie = 997;
PlayMovieSwitch parse_play_movie_switch(std::optional<std::string_view> raw, std::string& line);
// QZ_MOVIE_SKIP: an unsigned 32-bit decimal with an optional "+" (trimmed).
std::optional<uint32_t> parse_movie_skip_switch(std::optional<std::string_view> raw);

// The console sound driver's words the movie uses that the game-side audio
// state does not hold: the two stream volume words and the two output volume
// words, the options' volume scale, and for the restart of the music the
// current track, the pending command word, the three words after the track,
// the per-track playable table, the 24-byte command list and the update flags.
struct MovieSoundDriver {
    std::array<uint16_t, 2> stream_volume{0x3fff, 0};
    std::array<uint16_t, 2> output_volume{0x3fff, 0x3fff};
    int32_t volume_scale = 1024;
    uint16_t music_track = 0;
    int32_t music_pending = 0;
    std::array<uint16_t, 3> music_words{};
    std::array<uint8_t, 15> track_playable{};
    std::vector<std::array<uint8_t, 24>> commands;
    uint8_t update_flags = 0;
    friend bool operator==(const MovieSoundDriver&, const MovieSoundDriver&) = default;
};

// The stream mixing routine with the gain pair (a, b): left = a·L + b·R,
// right = b·L + a·R in the driver's fixed point under the output volumes.
void mix_stream_frames(std::span<const MovieFrameSample> in, int32_t a, int32_t b,
                       const std::array<uint16_t, 2>& output_volume, std::vector<game::StereoFrame>& out);
// The movie's frames scaled by the stream volume words (mono: both full and
// summed) into `out`.
void mix_movie_audio(const MovieSoundDriver& driver, bool mono, std::span<const MovieFrameSample> frames,
                     std::vector<game::StereoFrame>& out);
// Restarts the current music track (a command record for the driver).
void music_start_track(MovieSoundDriver& driver);
// The same on the game's audio state: the driver's track, pending word and
// playable table are its music player's channel A (track, handle) and
// present tracks; the records made become open commands of its handle list,
// which the mixer takes, and the three words channel A's volume, flags and
// state. Reopens the track as the level's audio restart does.
void music_start_track(MovieSoundDriver& driver, game::AudioState& audio);

// The current movie's decoder thread and the receiving end of its channel.
// Dropping it closes the channel, which is the thread's stop flag (checked
// between its stages and failing its next send), then joins the thread: no
// decoder outlives its movie, nor the playback at the program's end.
class MovieDecoderLink {
public:
    MovieDecoderLink() = default;
    MovieDecoderLink(MovieDecoderLink&& o) noexcept;
    MovieDecoderLink& operator=(MovieDecoderLink&& o) noexcept;
    ~MovieDecoderLink() { close(); }
    void close();

    std::optional<MovieReceiver> receiver;  // none: the channel is closed
    std::thread thread;                     // not joinable: no thread was started
};

// The movie being played.
struct CurrentMovie {
    MovieRequest request;
    std::vector<uint8_t> picture;  // RGBA of the last picture received
    std::optional<std::vector<MovieFrameSample>> audio;
    game::MoviePlayer player;
    bool ended = false;
    uint32_t total = 0;  // pictures, once ended
    bool shown = false;
    uint32_t shown_index = 0;
    int32_t last_phase = -1;  // the phase tag last traced, -1 before the first
    uint32_t last_phase_n = 0;
    game::PadState pad;
    MovieDecoderLink decoder;
    uint32_t received = 0;
    uint32_t movie_frame = 0;
    bool opened = false;
    // The picture size the decoder reported (0 until opened).
    uint32_t width = 0, height = 0;
};

struct FinishedMovie {
    uint32_t file = 0;
    bool skipped = false;
    friend bool operator==(const FinishedMovie&, const FinishedMovie&) = default;
};

// Components of the three nodes: the root, its picture and its fade.
struct MovieUi {};
struct MoviePictureNode {};
// The fade node's background: black with this alpha.
struct MovieFadeNode {
    float alpha = 0.0f;
};

struct MoviePlayback {
    std::optional<uint64_t> last_end_frame;
    std::optional<CurrentMovie> current;
    std::vector<FinishedMovie> history;
    platform::ImageHandle picture_image;  // none until the nodes are made
    platform::ImageHandle fade_image;     // the fade's 1 × 1 colour
    std::optional<platform::Entity> root, picture_node, fade_node;
    PlayMovieSwitch play_switch;
    std::optional<uint32_t> skip_frame;  // QZ_MOVIE_SKIP
    bool trace = false;                  // QZ_MOVIE_TRACE
    uint8_t saved_menu_mode = kNoSavedMenuMode;
    MovieSoundDriver sound;
    // The movie object and where the movie files are.
    std::shared_ptr<MovieSource> source = std::make_shared<VideoMovieSource>();
    std::filesystem::path data_dir;
    // Where the lines go: standard output and error, or, when set, appended
    // to this text (tests).
    std::shared_ptr<std::string> log;
};

// "None", or "Some(n)".
std::string movie_debug_total(bool ended, uint32_t total);
// "FadeIn(n)", "Playing(n)", "FadeOut(n)" or "Done".
std::string movie_phase_text(const game::MoviePhase& p);
// "Some(n)" / "None" and "[a, b]".
std::string movie_opening_text(const MovieOpening& o, uint64_t audio_frames);

// The body of a decoder thread: reads the file, opens it, sends Opened, then
// each picture, then End (or Failed with the error's text, also the text of
// an exception thrown on the way). Once the receiver is gone it stops at the
// next stage.
void movie_decoder_thread(const std::filesystem::path& path, MovieSender sender, uint8_t language,
                          std::shared_ptr<MovieSource> source);
// Takes one message (blocking) and applies it; false when the channel is
// closed.
bool receive_movie_message(MoviePlayback& playback, CurrentMovie& movie);
// The same without waiting: false when nothing waits or the channel is
// closed (which is applied as by the blocking form).
bool try_receive_movie_message(MoviePlayback& playback, CurrentMovie& movie);

// The systems.
void movie_ui_nodes(platform::World& w);
void start_queued_movie(platform::World& w);
inline constexpr platform::SystemLabel kStartQueuedMovieSystem{"start_queued_movie"};
void finish_movie(platform::World& w);

// The playback resource from the process's switches (lines printed).
MoviePlayback movie_playback_from_env(const std::filesystem::path& data_dir);

class MovieRenderPlugin final : public platform::Plugin {
public:
    std::string name() const override { return "MovieRenderPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine::movie_render
