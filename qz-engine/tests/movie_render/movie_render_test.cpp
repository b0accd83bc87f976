// The movie plug-in over a recording movie source: the request queue, the
// switches, the sound words, the start, the steps with their pictures, fades
// and skips, the end's hand-back, and the decoder thread with its bounded
// channel.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "platform/src/ui_layout.hpp"
#include "platform/src/visibility.hpp"
#include "core/src/switches.hpp"
#include "qz-engine/src/audio_out/audio_out.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/gameplay/pad_script.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"
#include "qz-engine/src/scene_render/scene_frame.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/movie_render/movie_render.hpp"
#include "qz-game/src/audio/music_player.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-game/src/core/digest.hpp"

namespace qz::engine::movie_render {
namespace {

namespace fs = std::filesystem;
using platform::Visibility;
using platform::World;

// Pops until the queue gives nullopt. The queue is reached through free functions and belongs to
// no world, so requests left by one test would otherwise be played by the next one.
void drain_movie_queue() {
    while (movie_request_pop()) {
    }
}

// A gate the fake's opening waits at until the test opens it (or, so that a
// frame loop that waits for the opening fails instead of hanging, until five
// seconds have passed).
struct FakeMovieGate {
    // Guards open, which the test's thread writes and the thread that opens the movie reads.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    // The flag changes under the lock, so a waiter that has just found it false cannot miss the
    // notification. The notification comes after the unlock, so a woken waiter finds the mutex
    // free.
    void let_through() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    // Returns at once when the gate is already open. The result of the timed wait is dropped, so
    // after five seconds the opening goes on exactly as if the gate had been opened.
    void wait() {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return open; });
    }
};

// A movie the fake opens: its size, rate, channels, sound, pictures and
// where it fails.
struct FakeMovieSpec {
    // In order: width, height, the rate as a fraction (30000/1001 is 29.970 pictures a second),
    // the sound channels found, the one chosen, its sample rate and the pack count. Tests that
    // care about size overwrite width and height.
    MovieOpening opening{512, 416, 30000, 1001, {0}, uint8_t{0}, 22050, 12};
    // Left unset, the movie has no sound track, although the opening above still names a channel
    // and a rate.
    std::optional<std::vector<MovieFrameSample>> audio;
    // The pictures handed out before the End step; with 0 the first call already gives the end.
    uint32_t pictures = 3;
    std::optional<uint32_t> fail_after;  // pictures before the error
    std::optional<std::string> open_error;
    std::optional<std::string> open_throws;    // the opening throws this
    std::optional<uint32_t> throws_after;      // pictures before one throws
    std::shared_ptr<FakeMovieGate> open_gate;  // the opening waits here
    std::chrono::milliseconds open_time{0};    // the opening takes this long
    std::optional<size_t> picture_bytes;       // pictures of this many bytes, not the opening's size
};

// What the decoder thread did with the fake, kept under a lock (it runs on
// the thread).
struct FakeMovieRecord {
    // Guards opens and pictures_made. The two flags further down are atomics, so a test can poll
    // them without taking this lock.
    std::mutex mutex;
    std::vector<std::pair<size_t, uint8_t>> opens;  // file size, preferred channel
    uint32_t pictures_made = 0;
    std::atomic<bool> released{false};  // the open movie was dropped
    std::atomic<bool> opening{false};   // an opening has begun
};

// Plays a FakeMovieSpec. Each picture is filled with one repeated byte, its index plus one, so a
// test can tell from a single byte of the image which picture was copied last: the third picture
// is all 3s.
class FakeMovie final : public OpenMovie {
public:
    FakeMovie(FakeMovieSpec spec, std::shared_ptr<FakeMovieRecord> rec)
        : spec_(std::move(spec)), rec_(std::move(rec)) {}
    // The record is shared with the source, so it outlives the movie and a test can still read
    // this flag after the decoder has dropped it.
    ~FakeMovie() override { rec_->released = true; }
    const MovieOpening& opening() const override { return spec_.opening; }
    // Hands the track over once: the exchange leaves nullopt behind, so a second call gives no
    // sound.
    std::optional<std::vector<MovieFrameSample>> take_audio() override {
        return std::exchange(spec_.audio, std::nullopt);
    }
    // The failure and the throw are checked before the end, so a fail_after equal to pictures
    // fails instead of ending. With pictures 5 and fail_after 2, two pictures come out and the
    // third call fails; next_ stays at 2, so a further call would fail again.
    MoviePictureStep next_rgba(std::vector<uint8_t>& rgba) override {
        if (spec_.fail_after && next_ == *spec_.fail_after) return {MoviePictureStep::Kind::Failed, "bad slice"};
        if (spec_.throws_after && next_ == *spec_.throws_after) throw std::bad_alloc();
        if (next_ == spec_.pictures) return {MoviePictureStep::Kind::End, {}};
        // The size_t on the first factor makes the whole product size_t: 512 × 416 × 4 is 851968
        // bytes. A spec with picture_bytes replaces the product, which gives a buffer that
        // disagrees with the opening.
        rgba.assign(spec_.picture_bytes.value_or(size_t{spec_.opening.width} * spec_.opening.height * 4),
                    static_cast<uint8_t>(next_ + 1));
        ++next_;
        // Taken only for the count, after the picture is built, so pictures_made counts finished
        // pictures and not failed or throwing calls.
        std::lock_guard lock(rec_->mutex);
        ++rec_->pictures_made;
        return {MoviePictureStep::Kind::Picture, {}};
    }

private:
    FakeMovieSpec spec_;
    std::shared_ptr<FakeMovieRecord> rec_;
    uint32_t next_ = 0;
};

// Hands out FakeMovies made from a copy of the current spec, so a test can change spec between two
// movies. One record is shared by all the movies of a source: opens and pictures_made add up, and
// released stays true once any of them was dropped.
class FakeMovieSource final : public MovieSource {
public:
    FakeMovieSpec spec;
    std::shared_ptr<FakeMovieRecord> record = std::make_shared<FakeMovieRecord>();
    MovieOpenResult open(std::vector<uint8_t> bytes, uint8_t preferred) override {
        // Set before the gate and the sleep, so a test that sees it true knows the opening is
        // under way and not yet necessarily over.
        record->opening = true;
        {
            // The block ends before the waits below; holding the lock through them would keep a
            // test from reading the record while the opening is held up.
            std::lock_guard lock(record->mutex);
            record->opens.emplace_back(bytes.size(), preferred);
        }
        // The waits come first, so an opening that throws or gives an error can also be made late.
        // A throw wins over an error text when a spec sets both.
        if (spec.open_gate) spec.open_gate->wait();
        std::this_thread::sleep_for(spec.open_time);
        if (spec.open_throws) throw std::runtime_error(*spec.open_throws);
        if (spec.open_error) return *spec.open_error;
        // The movie gets its own copy of the spec: its take_audio empties the copy's track, and
        // the source can give the same track again to the next movie.
        return std::unique_ptr<OpenMovie>(std::make_unique<FakeMovie>(spec, record));
    }
};

// Stops the program when a test is still running after two minutes: a
// channel that lost a wake-up would otherwise wait for ever.
class MovieDeadlockGuard {
public:
    // The thread sleeps on the condition until the destructor sets done_, so a test that ends in
    // time pays only for a thread start and a join.
    MovieDeadlockGuard()
        : watchdog_([this] {
              std::unique_lock lock(mutex_);
              // The wait gives false only when done_ is still unset after 120 seconds. The program
              // is aborted because a thread blocked for ever cannot be made to leave its test, and
              // the run would hang with it.
              if (!done_changed_.wait_for(lock, std::chrono::seconds(120), [&] { return done_; })) {
                  std::fputs("movie test: still waiting after 120 s (a deadlock)\n", stderr);
                  std::abort();
              }
          }) {}
    // The flag is set under the lock, then the waiter is woken and joined. Without the join the
    // std::thread member would be destroyed while joinable, which terminates the program.
    ~MovieDeadlockGuard() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_changed_.notify_all();
        watchdog_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_changed_;
    bool done_ = false;
    // Declared last on purpose: members are built in order, and the thread's function uses the
    // mutex, the condition and the flag as soon as it starts.
    std::thread watchdog_;
};

// Seven sends meet a channel of four places. Four go through and the fifth waits; two receives
// free two places, so six have gone through; dropping the receiver then refuses the seventh. The
// second half drops the sender instead and looks at what the receiver gets.
TEST(MovieChannelBound, AtMostFourWaitAndDroppingEitherEndReleasesTheOther) {
    MovieDeadlockGuard guard;
    auto channel = std::make_shared<MovieChannel>();
    std::atomic<int> sent{0};
    std::atomic<bool> refused{false};
    std::thread producer([channel, &sent, &refused] {
        // Made inside the thread, so the sending end is dropped when the thread returns.
        MovieSender sender(channel);
        for (uint32_t i = 0; i < 7; ++i) {
            MovieMessage m;
            m.kind = MovieMessage::Kind::Picture;
            m.count = i;
            // A send on a full channel blocks, and gives false once the receiver has been dropped.
            // No receiver exists yet during the first four sends, and they must still be taken: an
            // end not yet made is not the same as one that has gone.
            if (!sender.send(std::move(m))) {
                refused = true;
                return;
            }
            // Counted only after send has returned, so a send that is still waiting is not in the
            // number.
            ++sent;
        }
    });
    // Waits up to 20 seconds for the count to reach want, then 30 ms more. The extra time lets a
    // send that ought to be blocked show itself: without it a fifth send could slip through just
    // after the check.
    auto settle = [&](int want) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (sent.load() < want && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    };
    settle(4);
    EXPECT_EQ(sent.load(), 4) << "the fifth send waits";
    EXPECT_EQ(channel->waiting(), kMovieChannelCapacity);
    {
        MovieReceiver receiver(channel);
        for (uint32_t i = 0; i < 2; ++i) {
            std::optional<MovieMessage> m = receiver.receive();
            ASSERT_TRUE(m);
            EXPECT_EQ(m->count, i) << "in the order sent";
        }
        // Two receives have made room for two more sends, 4 + 2 = 6, and the channel is full again
        // with the seventh send waiting.
        settle(6);
        EXPECT_EQ(sent.load(), 6);
        EXPECT_EQ(channel->waiting(), kMovieChannelCapacity);
    }  // the receiver dropped: the waiting send gives up
    producer.join();
    EXPECT_TRUE(refused.load());
    EXPECT_EQ(sent.load(), 6);

    // The sender dropped: what waits still comes, then the end.
    auto second = std::make_shared<MovieChannel>();
    {
        // The scope drops the sender before any receiver is made, so the message has to outlive
        // the end that sent it.
        MovieSender sender(second);
        MovieMessage m;
        m.kind = MovieMessage::Kind::End;
        m.count = 9;
        EXPECT_TRUE(sender.send(std::move(m)));
    }
    MovieReceiver receiver(second);
    std::optional<MovieMessage> last = receiver.receive();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->count, 9u);
    // With the message taken and the sender gone, receive gives nullopt instead of waiting for
    // ever.
    EXPECT_FALSE(receiver.receive());
    // A receiver waiting on an empty channel wakes when the sender goes.
    auto third = std::make_shared<MovieChannel>();
    // Held in an optional so that another thread can drop it with reset. It is moved in from a
    // temporary, and the temporary's destruction must not count as the sender going.
    std::optional<MovieSender> late{MovieSender(third)};
    std::thread closer([&late] {
        // Gives the main thread time to be already waiting in receive, so that the drop has to
        // wake it and is not simply found on entry.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        late.reset();
    });
    EXPECT_FALSE(MovieReceiver(third).receive());
    closer.join();
}

// The result of try_receive has three forms: no message and not closed while the sender lives, a
// message with closed still false, and no message with closed true once the sender is gone and the
// channel is empty.
TEST(MovieChannelBound, TheReceiveThatDoesNotWaitTellsNothingYetFromTheEnd) {
    auto channel = std::make_shared<MovieChannel>();
    MovieReceiver receiver(channel);
    std::optional<MovieSender> sender{MovieSender(channel)};
    MovieTryReceive got = receiver.try_receive();
    EXPECT_FALSE(got.message);
    EXPECT_FALSE(got.closed) << "nothing yet: the sender is there";
    EXPECT_TRUE(sender->wanted());
    MovieMessage m;
    m.kind = MovieMessage::Kind::Picture;
    m.count = 5;
    ASSERT_TRUE(sender->send(std::move(m)));
    // Dropped while the message still waits: closed may be reported only when nothing is left to
    // take, or the last message would be lost.
    sender.reset();
    got = receiver.try_receive();
    ASSERT_TRUE(got.message) << "what waits comes before the end";
    EXPECT_EQ(got.message->count, 5u);
    EXPECT_FALSE(got.closed);
    got = receiver.try_receive();
    EXPECT_FALSE(got.message);
    EXPECT_TRUE(got.closed);
    // The receiver gone: the sender's work is no longer wanted.
    auto second = std::make_shared<MovieChannel>();
    // The receiver below lives only inside its own braces. The sender learns of its end through
    // wanted, without having to send anything.
    MovieSender lone(second);
    { MovieReceiver gone(second); }
    EXPECT_FALSE(lone.wanted());
}

// A moved-from end must stop the program with a message that names the end, for the waiting and
// the non-waiting call alike. EXPECT_DEATH runs its statement in a child process, so the channel
// and the ends in this process are not touched by the four checks.
TEST(MovieChannelDeathTest, AnEndUsedAfterItWasMovedStops) {
    auto channel = std::make_shared<MovieChannel>();
    MovieReceiver receiver(channel);
    MovieReceiver taken(std::move(receiver));
    EXPECT_DEATH(receiver.receive(), "movie channel's receiver was used after it was moved");
    EXPECT_DEATH(receiver.try_receive(), "movie channel's receiver was used after it was moved");
    MovieSender sender(channel);
    MovieSender moved(std::move(sender));
    EXPECT_DEATH(sender.send(MovieMessage{}), "movie channel's sender was used after it was moved");
    EXPECT_DEATH(sender.wanted(), "movie channel's sender was used after it was moved");
}

// A world with the playback (lines into a text), the menus' mode, the game
// record past tick 1, the frame counter and the images, and a data folder
// with the movie files 3 and 7.
struct MovieWorld : ::testing::Test {
    // The first member, so it is destroyed last and still watches while the world, and any movie
    // in it, is taken down.
    MovieDeadlockGuard guard;
    // Named after the running test, so the tests do not share a folder.
    fs::path dir = test_support::fresh_dir(std::string("movie-") +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    World w;
    // Shared with the playback, so a test can change the spec after SetUp and read the record
    // while a movie plays.
    std::shared_ptr<FakeMovieSource> source = std::make_shared<FakeMovieSource>();
    std::shared_ptr<std::string> log = std::make_shared<std::string>();

    void SetUp() override {
        drain_movie_queue();
        fs::create_directories(dir / "global/mpegs");
        // The fake source looks only at the length of the bytes, 11 here. File 9 is left out, and
        // one test relies on that.
        for (const char* name : {"003.bin", "007.bin", "042.bin"}) {
            std::FILE* f = std::fopen((dir / "global/mpegs" / name).c_str(), "wb");
            std::fputs("movie bytes", f);
            std::fclose(f);
        }
        MoviePlayback p;
        p.source = source;
        p.data_dir = dir;
        p.log = log;
        w.insert_resource(std::move(p));
        w.insert_resource(platform::Images{});
        w.insert_resource(gameplay::MenuMode{});
        gameplay::Play play;
        play.game.tick.frame = 2;
        w.insert_resource(std::move(play));
        // The first step raises this to 101, the frame number expected in the log.
        w.insert_resource(FrameNumber{100});
        // Frame-exact: the steps wait for the decoder, so runs repeat.
        w.insert_resource(Deterministic{true});
        // Comes after the playback and the images are in the world: the nodes and pictures it
        // makes are found through those two resources.
        movie_ui_nodes(w);
    }
    // Dropping a movie joins its decoder thread, so no thread runs on into the next test even when
    // a check failed halfway. The queue is emptied for the same reason.
    void TearDown() override {
        w.res_mut<MoviePlayback>().current.reset();
        drain_movie_queue();
    }
    MoviePlayback& playback() { return w.res_mut<MoviePlayback>(); }
    // One fixed step: the end before the game tick, the start after it.
    void step() {
        // The frame counter goes up first, so the end and the start of one step report the same
        // frame. Ending before starting lets a waiting request begin in the very step that removed
        // the movie before it.
        w.res_mut<FrameNumber>().value += 1;
        finish_movie(w);
        start_queued_movie(w);
    }
    // Steps until no movie is current (at most `limit`); the steps run.
    int play_out(int limit = 400) {
        int n = 0;
        // Steps at least once, so a request that is only queued gets started before the condition
        // looks for a current movie. A result equal to limit can mean the movie was still playing.
        do {
            step();
            ++n;
        } while (playback().current && n < limit);
        return n;
    }
    // The optional and the component are both dereferenced unchecked, so the node must have been
    // made by SetUp.
    Visibility visibility(std::optional<platform::Entity> e) { return *w.get<Visibility>(*e); }
    float fade_alpha() { return w.get<MovieFadeNode>(*playback().fade_node)->alpha; }
    const platform::Image& picture_image() { return *w.resource<platform::Images>()->get(playback().picture_image); }
    // Only the file, the movie and the fade length are set; the rest keeps MovieRequest's
    // defaults, which makes the result usable in an equality check too.
    static MovieRequest request(int32_t file, int32_t movie, uint32_t fade = 4) {
        MovieRequest r;
        r.file = file;
        r.movie = movie;
        r.fade_length = fade;
        return r;
    }
};

// A negative movie is dropped when it is pushed, even with a valid file, while movie 0 is the
// lowest one kept.
TEST(MovieRequestQueue, NegativeIdsAreDroppedAndTheRestComeOutInOrder) {
    drain_movie_queue();
    EXPECT_FALSE(movie_requests_waiting());
    MovieRequest a;
    a.file = 7;
    a.movie = 5;
    MovieRequest dropped;
    dropped.file = 1;
    dropped.movie = -1;
    MovieRequest b;
    b.file = 40;
    b.movie = 0;
    b.menu_return = true;
    movie_request_push(a);
    movie_request_push(dropped);
    movie_request_push(b);
    EXPECT_TRUE(movie_requests_waiting());
    EXPECT_EQ(movie_request_pop(), a);
    EXPECT_EQ(movie_request_pop(), b);
    EXPECT_EQ(movie_request_pop(), std::nullopt);
    EXPECT_FALSE(movie_requests_waiting());
}

// Four threads push 250 requests each. The threads may mix in any way, but each one's own requests
// have to come out in the order pushed, and all 1000 have to be there.
TEST(MovieRequestQueue, ManyProducersLoseNothing) {
    drain_movie_queue();
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t)
        producers.emplace_back([t] {
            for (int i = 0; i < 250; ++i) {
                MovieRequest r;
                r.file = t;
                r.movie = i;
                movie_request_push(r);
            }
        });
    // Everything is pushed before the first pop, so a nullopt really means the queue is empty and
    // not that a producer is slow.
    for (std::thread& t : producers) t.join();
    // next[t] is the movie number expected next from producer t; it rises with each request popped
    // from that producer.
    std::array<int, 4> next{};
    int count = 0;
    while (std::optional<MovieRequest> r = movie_request_pop()) {
        EXPECT_EQ(r->movie, next[size_t(r->file)]++) << "each producer's order is kept";
        ++count;
    }
    EXPECT_EQ(count, 1000);
}

TEST(MovieSwitches, PlayMovieAndSkipFrameReadSignedAndUnsignedDecimals) {
    struct Row {
        std::optional<std::string_view> raw;
        PlayMovieSwitch want;
        std::string line;
    };
    // The file number is the value plus 2: 5 gives mpegs[7], and 997 gives mpegs[999], the last
    // one taken. INT32_MIN plus 2 still fits its integer, so that row is taken as well. Blanks
    // around the number and a plus sign are allowed; a trailing letter, an empty value and
    // 2147483648 leave the switch unset without a line.
    const Row rows[] = {
        {std::nullopt, {}, ""},
        {"5",
         {5, PlayMovieSwitchState::Pending},
         "movie: QZ_PLAY_MOVIE=5: in-level movie 5 (mpegs[7]) after gameplay "
         "tick 1\n"},
        {"+1",
         {1, PlayMovieSwitchState::Pending},
         "movie: QZ_PLAY_MOVIE=1: in-level movie 1 (mpegs[3]) after gameplay "
         "tick 1\n"},
        {"-1",
         {-1, PlayMovieSwitchState::Pending},
         "movie: QZ_PLAY_MOVIE=-1: in-level movie -1 (mpegs[1]) after gameplay "
         "tick 1\n"},
        {"997",
         {997, PlayMovieSwitchState::Pending},
         "movie: QZ_PLAY_MOVIE=997: in-level movie 997 (mpegs[999]) after gameplay tick 1\n"},
        // Past the last three-digit file: not set (the file number would
        // not fit its name, nor, at the top, its integer).
        {"998", {}, ""},
        {"2147483647", {}, ""},
        {"2147483648", {}, ""},
        {"", {}, ""},
        {"one", {}, ""},
        {"3x", {}, ""},
        {" 4 ",
         {4, PlayMovieSwitchState::Pending},
         "movie: QZ_PLAY_MOVIE=4: in-level movie 4 (mpegs[6]) after gameplay tick 1\n"},
        {"-2147483648",
         {INT32_MIN, PlayMovieSwitchState::Pending},
         "movie: QZ_PLAY_MOVIE=-2147483648: in-level movie -2147483648 (mpegs[-2147483646]) after gameplay tick 1\n"},
    };
    for (const Row& r : rows) {
        std::string line;
        EXPECT_EQ(parse_play_movie_switch(r.raw, line), r.want) << r.raw.value_or("(unset)");
        EXPECT_EQ(line, r.line) << r.raw.value_or("(unset)");
    }
    // The skip frame is an unsigned 32-bit number: 4294967295 is the largest taken, and one more,
    // any minus sign or a fraction gives nullopt.
    const std::pair<std::optional<std::string_view>, std::optional<uint32_t>> skips[] = {
        {std::nullopt, std::nullopt}, {"12", 12u},          {"+0", 0u},  {"4294967295", UINT32_MAX},
        {"4294967296", std::nullopt}, {"-1", std::nullopt}, {" 7 ", 7u}, {"", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const auto& [raw, want] : skips) EXPECT_EQ(parse_movie_skip_switch(raw), want) << raw.value_or("(unset)");
}

TEST(MovieSwitches, ThePlaybackTakesTheThreeSwitchesFromTheSnapshot) {
    // The switches are shared by the whole process, so they are put back at the end. The checks in
    // between are EXPECTs, which do not leave the test, so the restore is reached even when one of
    // them fails.
    const SwitchValues saved = switch_values();
    struct Row {
        std::optional<std::string> play, skip, trace;
        PlayMovieSwitch want_play;
        std::optional<uint32_t> want_skip;
        bool want_trace;
        std::string line;
    };
    // The two numbers may have blanks around them, but the trace switch wants exactly "1": with a
    // blank after it, it stays off. A bad number leaves only its own switch unset.
    const Row rows[] = {
        {std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt, false, ""},
        {" 2",
         "9",
         "1",
         {2, PlayMovieSwitchState::Pending},
         9u,
         true,
         "movie: QZ_PLAY_MOVIE=2: in-level movie 2 (mpegs[4]) after gameplay tick 1\n"},
        {"x", "-9", "1 ", {}, std::nullopt, false, ""},
        {std::nullopt, std::nullopt, "0", {}, std::nullopt, false, ""},
    };
    for (const Row& r : rows) {
        set_switch("QZ_PLAY_MOVIE", r.play);
        set_switch("QZ_MOVIE_SKIP", r.skip);
        set_switch("QZ_MOVIE_TRACE", r.trace);
        ::testing::internal::CaptureStdout();
        const MoviePlayback p = movie_playback_from_env("/movies");
        // The line about the switch goes to standard output at this point, not to the playback's
        // log, hence the capture.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), r.line);
        EXPECT_EQ(p.play_switch, r.want_play);
        EXPECT_EQ(p.skip_frame, r.want_skip);
        EXPECT_EQ(p.trace, r.want_trace);
        EXPECT_EQ(p.data_dir, fs::path("/movies"));
        EXPECT_FALSE(p.current);
        EXPECT_EQ(p.saved_menu_mode, kNoSavedMenuMode);
    }
    set_switch_values(saved);
}

TEST(MovieSound, StreamVolumesScaleTheFramesInTheDriversFixedPoint) {
    struct Row {
        const char* name;
        std::array<uint16_t, 2> stream;
        bool mono;
        int32_t scale;
        MovieFrameSample in;
        game::StereoFrame out;
    };
    // Each shift rounds down, so the signs behave differently: at full volume 1000 becomes 999 and
    // then 998, while -2000 stays -2000. The mono rows give sound although both stream words are
    // 0, so there the words do not matter. Halving the scale leaves about a quarter, as 16384
    // comes out as 4094.
    const Row rows[] = {
        // a = 16383, b = 0: left (32766 × ((16383 × 1000) >> 14)) >> 15 = 998.
        {"first full", {0x3fff, 0}, false, 1024, {1000, -2000}, {998, -2000}},
        {"second full swaps", {0, 0x3fff}, false, 1024, {1000, -2000}, {-2000, 998}},
        {"mono sums both", {0, 0}, true, 1024, {1000, -2000}, {-1001, -1001}},
        {"mono saturates", {0, 0}, true, 1024, {32767, 32767}, {32767, 32767}},
        // scale 512: q = 16383, w = 8191, a = 4095.
        {"half scale", {0x3fff, 0}, false, 512, {16384, 0}, {4094, 0}},
        // 0xc000 × 2 is -32768 as 16 bits: w = -32770, a = -16385.
        {"negative word", {0xc000, 0}, false, 1024, {1000, 1000}, {-1001, -1001}},
        {"scale zero", {0x3fff, 0x3fff}, false, 0, {1000, 1000}, {0, 0}},
    };
    for (const Row& r : rows) {
        MovieSoundDriver d;
        d.stream_volume = r.stream;
        d.volume_scale = r.scale;
        // One frame is already in the output, so the check can tell appending from overwriting.
        std::vector<game::StereoFrame> out{{7, 7}};
        const std::array<MovieFrameSample, 1> in{r.in};
        mix_movie_audio(d, r.mono, in, out);
        ASSERT_EQ(out.size(), 2u) << r.name;
        EXPECT_EQ(out[0], (game::StereoFrame{7, 7})) << r.name << ": appended";
        EXPECT_EQ(out[1].left, r.out.left) << r.name;
        EXPECT_EQ(out[1].right, r.out.right) << r.name;
    }
}

// The command is made only for a track below 15 that is marked playable while nothing is pending:
// 14 is the last that passes and 15 is refused. The update flags are changed in either case.
TEST(MovieSound, TheMusicRestartsOnlyAPlayableTrackWithNothingPending) {
    struct Row {
        const char* name;
        uint16_t track;
        int32_t pending;
        bool playable;
        bool command;
    };
    const Row rows[] = {
        {"track 3", 3, 0, true, true},   {"track 14", 14, 0, true, true},      {"track 15", 15, 0, true, false},
        {"pending", 3, -1, true, false}, {"not playable", 3, 0, false, false},
    };
    for (const Row& r : rows) {
        MovieSoundDriver d;
        d.music_track = r.track;
        d.music_pending = r.pending;
        d.update_flags = 0x01;
        // Track 15 is kept out of the table, so the row that asks for it writes no entry although
        // it says playable.
        if (r.playable && r.track < 15) d.track_playable[r.track] = 1;
        music_start_track(d);
        // 0x10 is added to the 0x01 set before, in the rows without a command too, so a bit
        // already there has to survive.
        EXPECT_EQ(d.update_flags, 0x11) << r.name;
        ASSERT_EQ(d.commands.size(), r.command ? 1u : 0u) << r.name;
        if (!r.command) {
            // Without a command nothing else may move: the words stay zero, and the row that was
            // pending keeps its -1.
            EXPECT_EQ(d.music_words, (std::array<uint16_t, 3>{})) << r.name;
            EXPECT_EQ(d.music_pending, r.pending) << r.name;
            continue;
        }
        EXPECT_EQ(d.music_pending, -1) << r.name;
        EXPECT_EQ(d.music_words, (std::array<uint16_t, 3>{1024, 1, 1})) << r.name;
        // The bytes not listed are zero; byte 16 then takes the track number, the one byte that
        // differs between the rows with a command.
        std::array<uint8_t, 24> want{0x00, 0x01, 0, 0, 0x00, 0x04, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0};
        want[16] = static_cast<uint8_t>(r.track);
        EXPECT_EQ(d.commands[0], want) << r.name;
    }
}

// The seconds are counted at 48000 frames a second, not at the file's own rate that is printed
// beside them: 72000 frames are 1.50 s even though the text says 22050 Hz. A missing channel is
// written as None, and a total that is not known yet hides its number.
TEST(MovieTexts, TheOpeningDescriptionAndTheDebugForms) {
    MovieOpening o{512, 416, 30000, 1001, {0}, uint8_t{0}, 22050, 12};
    EXPECT_EQ(movie_opening_text(o, 72000),
              "512×416 at 29.970 fps, audio channel Some(0) of [0] at 22050 Hz "
              "(1.50 s), 12 packs");
    MovieOpening silent{320, 240, 25, 1, {}, std::nullopt, 0, 3};
    EXPECT_EQ(movie_opening_text(silent, 0),
              "320×240 at 25.000 fps, audio channel None of [] at 0 Hz (0.00 s), "
              "3 packs");
    MovieOpening two{64, 48, 24000, 1001, {1, 2}, uint8_t{2}, 48000, 1};
    EXPECT_EQ(movie_opening_text(two, 1000),
              "64×48 at 23.976 fps, audio channel Some(2) of [1, 2] at 48000 Hz "
              "(0.02 s), 1 packs");
    EXPECT_EQ(movie_debug_total(false, 9), "None");
    EXPECT_EQ(movie_debug_total(true, 9), "Some(9)");
    EXPECT_EQ(movie_phase_text({game::MoviePhaseKind::FadeIn, 3}), "FadeIn(3)");
    EXPECT_EQ(movie_phase_text({game::MoviePhaseKind::Playing, 0}), "Playing(0)");
    EXPECT_EQ(movie_phase_text({game::MoviePhaseKind::FadeOut, 4}), "FadeOut(4)");
    EXPECT_EQ(movie_phase_text({game::MoviePhaseKind::Done, 0}), "Done");
}

// Checks what the fixture made before any movie ran: hidden nodes, and a picture that is opaque
// black, so showing it early would cover the screen and not let old content through.
TEST_F(MovieWorld, TheNodesStartHiddenOverEverythingWithABlackPicture) {
    MoviePlayback& p = playback();
    ASSERT_TRUE(p.root && p.picture_node && p.fade_node);
    EXPECT_EQ(visibility(p.root), Visibility::Hidden);
    // No other node can have a greater global order than the largest 32-bit value.
    EXPECT_EQ(w.get<platform::GlobalZIndex>(*p.root)->value, INT32_MAX);
    EXPECT_EQ(w.get<platform::ZIndex>(*p.root)->value, 1);
    EXPECT_NE(w.get<KeepAcrossLevels>(*p.root), nullptr);
    const platform::Image& image = picture_image();
    EXPECT_EQ(image.width, 512u);
    EXPECT_EQ(image.height, 416u);
    ASSERT_EQ(image.pixels.size(), 512u * 416u * 4u);
    EXPECT_EQ((std::array<uint8_t, 4>{image.pixels[0], image.pixels[1], image.pixels[2], image.pixels[3]}),
              (std::array<uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(fade_alpha(), 0.0f);
}

TEST_F(MovieWorld, AMoviePlaysItsPicturesInModeOneAndGameplayResumes) {
    source->spec.pictures = 3;
    playback().trace = true;
    w.res_mut<gameplay::MenuMode>().mode = 0;
    movie_request_push(request(7, 5));
    step();
    EXPECT_EQ(w.resource<gameplay::MenuMode>()->mode, 1);
    EXPECT_EQ(visibility(playback().root), Visibility::Inherited);
    EXPECT_EQ(visibility(playback().picture_node), Visibility::Hidden);
    bool picture_seen = false;
    // The frame limit keeps a movie that does not end from looping here; the check after the loop
    // then reports it.
    while (playback().current && playback().current->movie_frame < 400) {
        step();
        // The picture node starts hidden and is shown once a picture has been copied, so its
        // visibility has to be watched while the movie runs.
        if (playback().current && visibility(playback().picture_node) == Visibility::Inherited) picture_seen = true;
    }
    EXPECT_TRUE(picture_seen);
    step();
    EXPECT_FALSE(playback().current);
    const std::string path = (dir / "global/mpegs/007.bin").string();
    const std::string& out = *log;
    // The frame is 101 because the counter starts at 100 and the movie starts in the first step.
    // The language is read back from the record, so the line is checked against the channel the
    // source was really asked for. The movie is over by then, so the record is no longer being
    // written.
    EXPECT_NE(out.find(fmt::format("movie: app frame 101: DialogStreamUpdate(5) "
                                   "→ StartPssMovie(mpegs[7], language "
                                   "{}) {}: mode 1, sounds and music stopped\n",
                                   source->record->opens.at(0).second, path)),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("movie: mpegs[7] opened: 512×416 at 29.970 fps, audio "
                       "channel Some(0) of [0] at 22050 Hz "
                       "(0.00 s), 12 packs\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("played through after "), std::string::npos) << out;
    // Some(3) is the total, known once the decoder has reported the end; the number before it is
    // how many pictures arrived.
    EXPECT_NE(out.find(" movie frames (3 of Some(3) pictures decoded); mode 0, "
                       "music_start_track, gameplay resumes\n"),
              std::string::npos)
        << out;
    for (const char* phase : {"): FadeIn(0)\n", "): Playing(0)\n", "): FadeOut(0)\n"})
        EXPECT_NE(out.find(phase), std::string::npos) << phase << out;
    EXPECT_NE(out.find("): picture 0 of "), std::string::npos) << out;
    EXPECT_EQ(source->record->opens.at(0).first, std::strlen("movie bytes"));
    EXPECT_EQ(w.resource<gameplay::MenuMode>()->mode, 0);
    EXPECT_EQ(visibility(playback().root), Visibility::Hidden);
    EXPECT_EQ(visibility(playback().picture_node), Visibility::Hidden);
    // One entry for each finished movie: its file, and whether it was skipped.
    EXPECT_EQ(playback().history, (std::vector<FinishedMovie>{{7, false}}));
    EXPECT_TRUE(playback().last_end_frame.has_value());
    // The last picture (bytes 3) was copied into the image.
    EXPECT_EQ(picture_image().pixels[0], 3);
}

// A movie that makes the menus' record starts its frame counter, the play
// script's clock, at the script's time: the tick counter less one (0 before
// the first tick, and without a play state), so that after it the script
// goes on where it was and its earlier lines do not play again. A record
// already there keeps its count.
TEST_F(MovieWorld, AMovieStartsTheMenusFrameAtThePlayScriptsTime) {
    struct Row {
        const char* what;
        std::optional<uint64_t> tick;        // no play state without it
        std::optional<uint64_t> menu_frame;  // no menu record without it
        uint64_t want;
    };
    const Row rows[] = {
        {"tick 41", 41, std::nullopt, 40},
        {"tick 2", 2, std::nullopt, 1},
        {"tick 1", 1, std::nullopt, 0},
        {"tick 0", 0, std::nullopt, 0},
        {"no play state", std::nullopt, std::nullopt, 0},
        {"a record at 7", 41, 7, 7},
    };
    // The script has one press, at 20 and 21. A menu counter that began again at 0 would run into
    // it a second time, one that begins at 40 is past it.
    const gameplay::PadScript script{
        std::get<std::vector<gameplay::PadScriptStep>>(gameplay::parse_pad_script("20-21:press triangle"))};
    for (const Row& r : rows) {
        // The row before left both records behind, so they are removed and then made again only
        // where this row has them.
        w.remove_resource<gameplay::MenuMode>();
        w.remove_resource<gameplay::Play>();
        if (r.menu_frame) w.insert_resource(gameplay::MenuMode{.frame = *r.menu_frame});
        if (r.tick) {
            gameplay::Play play;
            play.game.tick.frame = *r.tick;
            w.insert_resource(std::move(play));
        }
        movie_request_push(request(7, 5));
        step();
        ASSERT_TRUE(playback().current) << r.what;
        // Looked up after the step, because in most rows it is the step that makes the record.
        gameplay::MenuMode* menu = w.resource_mut<gameplay::MenuMode>();
        ASSERT_NE(menu, nullptr) << r.what;
        EXPECT_EQ(menu->mode, 1) << r.what;
        EXPECT_EQ(menu->frame, r.want) << r.what;
        if (r.tick == 41u && !r.menu_frame) {
            // The press at 20 played before the movie: none from here on.
            for (int k = 0; k < 40; ++k, menu->frame += 1)
                EXPECT_EQ(gameplay::choose_pad_frame(&script, menu, 0, true, game::PadFrame{}).buttons, 0u)
                    << menu->frame;
        }
        // Ends the movie, so the next row starts with none current.
        play_out();
        EXPECT_FALSE(playback().current) << r.what;
    }
}

TEST_F(MovieWorld, FadeLengthFourAndZeroAndNoFade) {
    struct Row {
        uint32_t fade;
        bool no_fade;
        std::vector<float> fades;  // one per FadeIn step, then Playing(0)
    };
    // A length of 4 takes five fade steps, and the last two are both full black. Lengths 0 and 1
    // behave alike with two steps. Without the fade the picture is black from the first step, but
    // the number of steps stays that of the length.
    const Row rows[] = {
        {4, false, {0.25f, 0.501953125f, 0.7509765625f, 1.0f, 1.0f}},
        {0, false, {1.0f, 1.0f}},
        {1, false, {1.0f, 1.0f}},
        {4, true, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
    };
    // The phase check looks at the phase after the step, which is already the next one. The last
    // value in a row therefore belongs to the final FadeIn step, after which the player stands at
    // Playing.
    for (const Row& r : rows) {
        MovieRequest q = request(7, 1, r.fade);
        q.no_fade = r.no_fade;
        movie_request_push(q);
        for (size_t k = 0; k < r.fades.size(); ++k) {
            step();
            const float f = r.fades[k];
            // The fade is turned into an alpha with the exponent 2.2: 0.25 gives 1 - 0.75^2.2,
            // about 0.469, which is stored as the byte 120. Full black stays exactly 1.
            const float want = f >= 1.0f ? 1.0f : 1.0f - std::pow(1.0f - f, 2.2f);
            EXPECT_NEAR(fade_alpha(), want, 1e-6) << "fade " << r.fade << " step " << k;
            EXPECT_EQ(w.resource<platform::Images>()->get(playback().fade_image)->pixels.at(3),
                      uint8_t(std::lround(fade_alpha() * 255.0f)))
                << "fade " << r.fade << " step " << k;
            EXPECT_EQ(playback().current->player.phase.kind,
                      k + 1 < r.fades.size() ? game::MoviePhaseKind::FadeIn : game::MoviePhaseKind::Playing)
                << "fade " << r.fade << " step " << k;
        }
        play_out();
    }
    // The fade node's colour: black with the alpha in its byte.
    EXPECT_EQ(w.resource<platform::Images>()->get(playback().fade_image)->pixels,
              (std::vector<uint8_t>{0, 0, 0, static_cast<uint8_t>(std::lround(fade_alpha() * 255.0f))}));
}

TEST_F(MovieWorld, ThePictureDueFollowsTheRateWithoutBacklog) {
    // More pictures than the twelve steps need, so the end of the movie cannot hold the index
    // back.
    source->spec.pictures = 20;
    movie_request_push(request(7, 1, 1));
    // FadeIn(0), FadeIn(1), then Playing(c): picture floor(c × 30000 / (60 ×
    // 1001)).
    step();
    step();
    std::vector<uint32_t> shown;
    for (int c = 0; c < 12; ++c) {
        step();
        shown.push_back(playback().current->shown_index);
    }
    std::vector<uint32_t> want;
    // With 30000/1001 a picture lasts slightly more than two steps, so the picture changes late at
    // first: steps 0 to 11 give 0 0 0 1 1 2 2 3 3 4 4 5.
    for (uint64_t c = 0; c < 12; ++c) want.push_back(uint32_t(c * 30000 / (60 * 1001)));
    EXPECT_EQ(shown, want);
    // The main side waits only for the due picture: at most the due one and
    // the channel's four are received.
    EXPECT_LE(playback().current->received, want.back() + 1 + kMovieChannelCapacity);
}

// The image starts at 512 × 416 and has to follow the movie's 64 × 48. The second picture is all
// 2s, so the first and last bytes show that it covers the whole new buffer.
TEST_F(MovieWorld, APictureOfAnotherSizeResizesTheImage) {
    source->spec.opening.width = 64;
    source->spec.opening.height = 48;
    source->spec.pictures = 2;
    movie_request_push(request(7, 1, 1));
    play_out();
    const platform::Image& image = picture_image();
    EXPECT_EQ(image.width, 64u);
    EXPECT_EQ(image.height, 48u);
    ASSERT_EQ(image.pixels.size(), 64u * 48u * 4u);
    EXPECT_EQ(image.pixels.front(), 2);
    EXPECT_EQ(image.pixels.back(), 2);
}

TEST_F(MovieWorld, APictureWhoseBytesDoNotFitTheMovieIsNeverShown) {
    source->spec.opening.width = 64;
    source->spec.opening.height = 48;
    // 128 bytes against the 64 × 48 × 4 = 12288 that the opening promises.
    source->spec.picture_bytes = 8 * 4 * 4;
    movie_request_push(request(7, 1, 1));
    bool visible = false;
    while (true) {
        step();
        if (!playback().current) break;
        // Collected over every step, because a node shown for just one step would already be
        // wrong.
        visible = visible || visibility(playback().picture_node) != Visibility::Hidden;
    }
    EXPECT_FALSE(visible);
    // The image took the movie's size, opaque black, and nothing else.
    const platform::Image& image = picture_image();
    EXPECT_EQ(image.width, 64u);
    EXPECT_EQ(image.height, 48u);
    ASSERT_EQ(image.pixels.size(), 64u * 48u * 4u);
    for (size_t i = 0; i < image.pixels.size(); ++i) ASSERT_EQ(image.pixels[i], i % 4 == 3 ? 255 : 0) << i;
}

// An image's version goes up when it is written, so an equal version over several steps proves
// that the same alpha is not stored again.
TEST_F(MovieWorld, TheFadeImageIsWrittenOnlyWhenItsAlphaChanges) {
    source->spec.pictures = 20;
    movie_request_push(request(7, 1, 1));
    step();
    step();  // FadeIn(0), FadeIn(1): full black
    const platform::Images& images = *w.resource<platform::Images>();
    const std::optional<uint64_t> black = images.version(playback().fade_image);
    step();  // Playing(0): clear
    const std::optional<uint64_t> clear = images.version(playback().fade_image);
    EXPECT_NE(clear, black);
    EXPECT_EQ(fade_alpha(), 0.0f);
    // Four more Playing steps, all with alpha 0.
    for (int k = 0; k < 4; ++k) step();
    EXPECT_EQ(images.version(playback().fade_image), clear) << "the same alpha, the image untouched";
}

// A failure is treated as the end of the pictures: the error is logged once with its place, the
// total becomes what was decoded so far, and the movie still runs to its usual end, so it is
// reported as played through and not as skipped.
TEST_F(MovieWorld, FailuresEndTheMovieWithThePicturesSoFar) {
    struct Row {
        const char* name;
        std::optional<std::string> open_error;
        std::optional<uint32_t> fail_after;
        int32_t file;
        std::string error_line;
        std::string end;
    };
    const std::string mpegs = (dir / "global/mpegs").string();
    // The decode row fails with 2 of its 5 pictures out, which gives Some(2). File 9 is never
    // written by SetUp, so its error is the system's own text.
    const Row rows[] = {
        {"open", "no sequence header in the video stream", std::nullopt, 7,
         "movie: " + mpegs +
             "/007.bin: no sequence header in the video stream; the movie ends "
             "here\n",
         "(0 of Some(0) pictures decoded)"},
        {"decode", std::nullopt, 2u, 7,
         "movie: " + mpegs + "/007.bin after 2 pictures: bad slice; the movie ends here\n",
         "(2 of Some(2) pictures decoded)"},
        {"missing file", std::nullopt, std::nullopt, 9,
         "movie: " + mpegs + "/009.bin: No such file or directory; the movie ends here\n",
         "(0 of Some(0) pictures decoded)"},
    };
    for (const Row& r : rows) {
        // The rows share one log, and a line left from an earlier row could satisfy the searches
        // below.
        log->clear();
        source->spec.open_error = r.open_error;
        source->spec.fail_after = r.fail_after;
        source->spec.pictures = 5;
        movie_request_push(request(r.file, 1, 1));
        play_out();
        EXPECT_NE(log->find(r.error_line), std::string::npos) << r.name << ": " << *log;
        EXPECT_NE(log->find("played through after"), std::string::npos) << r.name << ": " << *log;
        EXPECT_NE(log->find(r.end), std::string::npos) << r.name << ": " << *log;
    }
}

// The end arrives before any picture, so there is nothing to show. Both fades still run with the
// default length 4: five of the ten frames counted in the log are the fade-in.
TEST_F(MovieWorld, AMovieWithoutPicturesNeverShowsThePictureNode) {
    source->spec.pictures = 0;
    movie_request_push(request(7, 1));
    bool visible = false;
    while (true) {
        step();
        if (!playback().current) break;
        visible = visible || visibility(playback().picture_node) != Visibility::Hidden;
    }
    EXPECT_FALSE(visible);
    EXPECT_NE(log->find("played through after 10 movie frames (0 of Some(0) "
                        "pictures decoded)"),
              std::string::npos)
        << *log;
}

TEST_F(MovieWorld, TheSkipFrameSkipsInEveryModeButUnskippable) {
    struct Row {
        std::optional<int32_t> skip;
        bool skipped;
    };
    // An override of -1 is the one that cannot be skipped; an absent one, 1 and 2 all let the
    // buttons through.
    const Row rows[] = {{std::nullopt, true}, {1, true}, {2, true}, {-1, false}};
    for (const Row& r : rows) {
        log->clear();
        // 200 pictures need about 400 steps at this rate, so the row that is not skipped is given
        // the larger limit of 1000 below.
        source->spec.pictures = 200;
        playback().skip_frame = 8;
        MovieRequest q = request(7, 1, 1);
        q.skip_override = r.skip;
        movie_request_push(q);
        const int steps = play_out(1000);
        // The buttons are pressed, and the press is logged, in the unskippable row as well; only
        // its effect differs.
        EXPECT_NE(log->find("movie: QZ_MOVIE_SKIP: Start + L1 L2 R1 R2 on movie frame 8\n"), std::string::npos);
        EXPECT_EQ(log->find("mpegs[7] skipped after") != std::string::npos, r.skipped) << *log;
        EXPECT_EQ(playback().history.back().skipped, r.skipped);
        if (r.skipped) {
            // The skip comes on frame 8 and leaves only the short fade-out, far from the 400 steps
            // of the whole movie.
            EXPECT_LT(steps, 20);
        }
    }
}

TEST_F(MovieWorld, SkippingWhileTheDecoderWaitsOnAFullChannelEndsItsThread) {
    // Far more pictures than can be taken, so the decoder is bound to be waiting on a full channel
    // when the skip comes. The tiny size keeps each one cheap.
    source->spec.pictures = 100000;
    source->spec.opening.width = 8;
    source->spec.opening.height = 4;
    playback().skip_frame = 4;
    movie_request_push(request(7, 1, 1));
    play_out();
    EXPECT_EQ(playback().history.back(), (FinishedMovie{7, true}));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // released is set by the destructor of the fake movie, which the decoder thread owns, so it
    // turns true only when that thread has let go of it.
    while (!source->record->released && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(source->record->released) << "the decoder thread stopped at its next send";
    std::lock_guard lock(source->record->mutex);
    // The channel's bound holds the decoder close to what was shown, so it made only a few
    // pictures and not a stretch of the 100000.
    EXPECT_LT(source->record->pictures_made, 100u);
}

TEST_F(MovieWorld, TheEndHandsBackToTheMenusOrToGameplay) {
    // Menu return: the saved mode comes back, the replay mode is cleared.
    gameplay::MenuMode& mode = w.res_mut<gameplay::MenuMode>();
    // A mode that is neither 0 nor the movie's 1, so restoring it can be told from both.
    mode.mode = 3;
    mode.replay_mode = 1;
    MovieRequest menu = request(7, 1, 1);
    menu.menu_return = true;
    menu.skip_override = 2;
    movie_request_push(menu);
    step();
    EXPECT_EQ(w.resource<gameplay::MenuMode>()->replay_mode, 2u) << "the override is the replay mode";
    play_out();
    EXPECT_EQ(w.resource<gameplay::MenuMode>()->mode, 3);
    EXPECT_EQ(w.resource<gameplay::MenuMode>()->replay_mode, 0u);
    // The end frame is kept only for a movie that goes back to gameplay, not for one that returns
    // to the menus.
    EXPECT_FALSE(playback().last_end_frame.has_value());
    // Gameplay: mode 0, the scene sees the end, the continuation is handed back.
    w.insert_resource(gameplay::SceneFrameState{});
    // The steps here do not run the game tick, so the counter is still 77 at the end and has to
    // appear in frame_at_end.
    w.res_mut<gameplay::Play>().game.tick.frame = 77;
    w.res_mut<gameplay::Play>().menu_mode_mirror = 1;
    // Left over from before the movie; the request has no override, and the end has to clear it
    // all the same.
    w.res_mut<gameplay::MenuMode>().replay_mode = 2;
    MovieRequest game = request(7, 1, 1);
    game.continuation = 0x1234;
    movie_request_push(game);
    play_out();
    EXPECT_EQ(w.resource<gameplay::MenuMode>()->mode, 0);
    EXPECT_EQ(w.resource<gameplay::MenuMode>()->replay_mode, 0u);
    EXPECT_EQ(w.resource<gameplay::SceneFrameState>()->ended, 1);
    EXPECT_EQ(w.resource<gameplay::SceneFrameState>()->frame_at_end, 77u);
    const gameplay::Play& play = *w.resource<gameplay::Play>();
    EXPECT_EQ(play.menu_mode_mirror, 0);
    EXPECT_EQ(play.pending_continuation, std::optional<uint64_t>(0x1234));
    EXPECT_EQ(play.continuation_flag, 1);
    // play_out stops right after the step that removed the movie, so the frame counter still shows
    // that step's number.
    EXPECT_EQ(playback().last_end_frame, std::optional<uint64_t>(w.resource<FrameNumber>()->value));
    EXPECT_EQ(playback().saved_menu_mode, kNoSavedMenuMode);
}

// The request asks for a return to the menus, but there was no mode to save. The marker for no
// saved mode must not be written back as a mode, so the end gives 0.
TEST_F(MovieWorld, WithoutTheMenusStateTheMovieMakesItInModeOne) {
    w.remove_resource<gameplay::MenuMode>();
    MovieRequest q = request(7, 1, 1);
    q.menu_return = true;
    movie_request_push(q);
    step();
    ASSERT_NE(w.resource<gameplay::MenuMode>(), nullptr);
    EXPECT_EQ(w.resource<gameplay::MenuMode>()->mode, 1);
    EXPECT_EQ(playback().saved_menu_mode, kNoSavedMenuMode);
    play_out();
    EXPECT_EQ(w.resource<gameplay::MenuMode>()->mode, 0) << "no saved mode restores 0";
}

TEST_F(MovieWorld, TwoRequestsPlayOneAfterTheOtherWithoutAGap) {
    source->spec.pictures = 2;
    movie_request_push(request(7, 1, 1));
    movie_request_push(request(42, 40, 1));
    while (playback().history.empty()) step();
    ASSERT_TRUE(playback().current) << "the second started in the step that removed the first";
    EXPECT_EQ(playback().current->request.file, 42);
    // The second movie has already run its first frame in the step that started it.
    EXPECT_EQ(playback().current->movie_frame, 1u);
    const size_t end = log->find("mpegs[7] played through");
    const size_t start = log->find("DialogStreamUpdate(40)");
    ASSERT_NE(end, std::string::npos);
    ASSERT_NE(start, std::string::npos);
    EXPECT_LT(end, start);
    // Takes the "app frame" stamp in front of the first movie's end and looks for it in front of
    // the second one's start, so both must carry the same frame. The 14 characters are enough for
    // a three-digit number and its colon, which fits a counter that starts at 100.
    const std::string frame = log->substr(end - 20, 20);
    EXPECT_NE(log->substr(start - 30, 30).find(frame.substr(frame.find("app frame"), 14)), std::string::npos) << *log;
    play_out();
    EXPECT_EQ(playback().history, (std::vector<FinishedMovie>{{7, false}, {42, false}}));
}

TEST_F(MovieWorld, ThePlayMovieSwitchQueuesItsFileOnceAfterTick1) {
    struct Row {
        int32_t value;
        std::optional<int32_t> file;
    };
    // 5 becomes file 7. For -1 the switch is used up as well, but the queue drops a negative
    // movie, so none starts.
    for (const Row& r : {Row{5, 7}, Row{-1, std::nullopt}}) {
        w.res_mut<gameplay::Play>().game.tick.frame = 1;
        playback().play_switch = {r.value, PlayMovieSwitchState::Pending};
        start_queued_movie(w);
        EXPECT_FALSE(playback().current) << "not before the tick counter passes 1";
        w.res_mut<gameplay::Play>().game.tick.frame = 2;
        start_queued_movie(w);
        EXPECT_EQ(playback().play_switch.state, PlayMovieSwitchState::Done);
        EXPECT_EQ(playback().current ? std::optional<int32_t>(playback().current->request.file) : std::nullopt, r.file);
        if (r.file) {
            // The switch makes a plain request with a fade length of 4 and defaults elsewhere.
            EXPECT_EQ(playback().current->request, request(*r.file, r.value, 4));
        }
        play_out();
        // The steps inside play_out call the start again, so a switch that was not used up would
        // have begun the movie a second time.
        EXPECT_FALSE(playback().current) << "once only";
        EXPECT_FALSE(movie_requests_waiting());
    }
}

// An exception that left the thread's function would terminate the program. It has to be caught
// there and sent on as an error text, after which the movie ends as with any decoding failure.
TEST_F(MovieWorld, AnExceptionOnTheDecoderThreadEndsTheMovieNotTheProgram) {
    struct Row {
        const char* name;
        std::optional<std::string> open_throws;
        std::optional<uint32_t> throws_after;
        std::string what;
        std::string end;
    };
    // The second row gives one picture and then throws. Its text is the what() of std::bad_alloc
    // as libstdc++ and libc++ word it.
    const Row rows[] = {
        {"opening", "no memory for the sound track", std::nullopt, "no memory for the sound track",
         "(0 of Some(0) pictures decoded)"},
        {"second picture", std::nullopt, 1u, "std::bad_alloc", "(1 of Some(1) pictures decoded)"},
    };
    const std::string path = (dir / "global/mpegs/007.bin").string();
    for (const Row& r : rows) {
        log->clear();
        source->spec.open_throws = r.open_throws;
        source->spec.throws_after = r.throws_after;
        movie_request_push(request(7, 1, 1));
        play_out();
        EXPECT_NE(log->find("movie: " + path + ": " + r.what + "; the movie ends here\n"), std::string::npos)
            << r.name << ": " << *log;
        EXPECT_NE(log->find("played through after"), std::string::npos) << r.name << ": " << *log;
        EXPECT_NE(log->find(r.end), std::string::npos) << r.name << ": " << *log;
    }
}

TEST_F(MovieWorld, OutsideFrameExactRunsTheStepsNeverWaitForTheOpening) {
    // Replaces the fixture's setting: the steps may now run ahead of the decoder, so the checks
    // below must not depend on how fast it is.
    w.insert_resource(Deterministic{false});
    auto gate = std::make_shared<FakeMovieGate>();
    source->spec.open_gate = gate;
    movie_request_push(request(7, 1, 1));
    // FadeIn(0), FadeIn(1), then Playing(0) held under black while the
    // decoder is still opening.
    for (int k = 0; k < 6; ++k) step();
    // Of the six steps two were the fade-in and the other four were held, which is why movie_frame
    // is still 2.
    ASSERT_TRUE(playback().current);
    {
        const CurrentMovie& m = *playback().current;
        EXPECT_FALSE(m.opened) << "a step waited for the opening";
        EXPECT_EQ(m.player.phase, (game::MoviePhase{game::MoviePhaseKind::Playing, 0}));
        EXPECT_EQ(m.movie_frame, 2u) << "the held steps are not the movie's";
    }
    EXPECT_EQ(visibility(playback().root), Visibility::Inherited);
    EXPECT_EQ(visibility(playback().picture_node), Visibility::Hidden);
    // The screen stays fully black while held, so the wait is not seen as a flash of the scene or
    // of an empty picture.
    EXPECT_EQ(fade_alpha(), 1.0f);
    gate->let_through();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The thread needs some real time to take the opening through, and each step looks once
    // without waiting. The deadline is shared with the loop further down, 20 seconds for both.
    while (playback().current && !playback().current->opened && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        step();
    }
    ASSERT_TRUE(playback().current && playback().current->opened);
    // Its time starts with the step that took the opening: Playing(0) ran
    // there.
    EXPECT_EQ(playback().current->player.phase, (game::MoviePhase{game::MoviePhaseKind::Playing, 1}));
    // The two fade-in frames plus the first step that counted again; the held steps add nothing,
    // however many there were.
    EXPECT_EQ(playback().current->movie_frame, 3u);
    while (playback().current && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        step();
    }
    EXPECT_FALSE(playback().current);
    EXPECT_NE(log->find("(3 of Some(3) pictures decoded)"), std::string::npos) << *log;
}

TEST_F(MovieWorld, DroppingTheMovieJoinsItsDecoderThreadWhichStopsAtItsNextStage) {
    // Long enough that the drop below comes while the source is still opening.
    source->spec.open_time = std::chrono::milliseconds(150);
    source->spec.pictures = 50;
    movie_request_push(request(7, 1, 1));
    step();
    ASSERT_TRUE(playback().current);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits until the thread is inside open; dropped earlier, the movie might not be opened at all
    // and the count of one opening would not hold.
    while (!source->record->opening && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(source->record->opening.load());
    // Drops the receiving end and joins the thread, so this line lasts until the opening has
    // returned.
    playback().current.reset();
    // Joined: the opening has returned and its movie is released; the thread
    // stopped before its first picture.
    EXPECT_TRUE(source->record->released.load());
    std::lock_guard lock(source->record->mutex);
    EXPECT_EQ(source->record->opens.size(), 1u);
    // After the opening the thread finds that nobody wants its work, and stops before it decodes
    // anything.
    EXPECT_EQ(source->record->pictures_made, 0u);
}

// After a movie that hands back to gameplay the level's music reopens on
// the audio state: the open command the mixer takes, channel A opening, as
// the level's audio restart would make them; not for a track the level lacks,
// one already opening, or a movie that returns to the menus.
TEST_F(MovieWorld, TheMusicReopensOnTheAudioStateAfterAMovieThatHandsBackToGameplay) {
    struct Row {
        const char* name;
        uint16_t track;
        int32_t handle;
        bool menu_return;
        bool reopens;
    };
    // A track is reopened only if it is present, no handle is set and the movie goes back to
    // gameplay. Each of the last three rows breaks one of these conditions.
    const Row rows[] = {
        {"track 2 present", 2, 0, false, true},
        {"track 14 present", 14, 0, false, true},
        {"track 5 absent", 5, 0, false, false},
        {"a handle open", 2, 7, false, false},
        {"menu return", 2, 0, true, false},
    };
    for (const Row& r : rows) {
        w.insert_resource(gameplay::AudioState{});
        MovieRequest q = request(7, 1, 1);
        q.menu_return = r.menu_return;
        movie_request_push(q);
        // The start has to run first: it makes the audio state anew, so anything set before it
        // would be lost.
        step();
        // The movie's start rebuilt the state from the level's (empty) sound
        // data: give it the tracks and the one it is to resume.
        game::AudioState& state = w.res_mut<gameplay::AudioState>();
        state.music.track_present.at(2) = 1;
        state.music.track_present.at(14) = 1;
        state.music.a.track = r.track;
        state.music.a.handle = r.handle;
        // A copy, since the state itself changes while the movie plays out.
        const game::AudioState before = state;
        play_out();
        const game::AudioState& after = w.res_mut<gameplay::AudioState>();
        if (!r.reopens) {
            EXPECT_TRUE(after.handle_commands.empty()) << r.name;
            EXPECT_EQ(after.music.a, before.music.a) << r.name;
            continue;
        }
        // The open command and channel A of the level's audio restart.
        ASSERT_EQ(after.handle_commands.size(), 1u) << r.name;
        const auto* open = std::get_if<game::OpenHandleCommand>(&after.handle_commands.back());
        ASSERT_TRUE(open) << r.name;
        EXPECT_EQ(*open, (game::OpenHandleCommand{1, 0, 0, 1024, 0, 0x20, r.track})) << r.name;
        // Built from the channel as it was, with four fields changed, so the comparison also
        // proves that the others, the track among them, were left alone.
        game::MusicChannel want = before.music.a;
        want.handle = -1;
        want.volume = 1024;
        want.flags = 1;
        want.state = game::kMusicOpening;
        EXPECT_EQ(after.music.a, want) << r.name;
    }
}

TEST_F(MovieWorld, TheMoviesSoundReplacesTheMixerInBlocksOf800) {
    // 2000 frames are two blocks and a half, so the last block with sound is partly filled and its
    // rest has to be silence.
    std::vector<MovieFrameSample> track(2000);
    // The left sample is the frame's own index and the right its negative, so a sample read from
    // the output tells its place in the track.
    for (size_t i = 0; i < track.size(); ++i) track[i] = {int16_t(i), int16_t(-int(i))};
    source->spec.audio = track;
    source->spec.pictures = 200;
    w.insert_resource(gameplay::AudioState{});
    w.insert_resource(audio_out::AudioOut{});
    w.insert_resource(Deterministic{true});
    movie_request_push(request(7, 1, 1));
    std::vector<std::vector<game::StereoFrame>> blocks;
    for (int k = 0; k < 6; ++k) {
        const uint64_t before = w.resource<audio_out::AudioOut>()->frame_counter;
        step();
        EXPECT_EQ(w.resource<audio_out::AudioOut>()->frame_counter, before + (k == 0 ? 0 : 1))
            << "the first step submits only to catch up with the game ticks";
        audio_out::OutputRing& ring = *w.res_mut<audio_out::AudioOut>().ring;
        std::lock_guard lock(ring.mutex);
        // Nothing takes frames out of the ring here, so each copy holds all blocks so far: the
        // block of step k starts at 800 × (k - 1), and after step 4 there are 3200 frames.
        blocks.emplace_back(ring.frames.begin(), ring.frames.end());
    }
    // Steps 2 and 3 are FadeIn(1) and Playing(0) ... : silence, then the track.
    ASSERT_EQ(blocks[1].size(), 800u);
    EXPECT_EQ(blocks[1][5], (game::StereoFrame{}));
    ASSERT_EQ(blocks[2].size(), 1600u);
    MovieSoundDriver d;
    std::vector<game::StereoFrame> want;
    mix_movie_audio(d, false, std::span(track).subspan(0, 800), want);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), blocks[2].begin() + 800));
    // Two roundings down take 500 to 499 and then to 498.
    EXPECT_EQ(blocks[2][800 + 500].left, 498) << "the driver's gain is just below 1";
    // Playing(2): frames 1600..1999, then zeros.
    ASSERT_EQ(blocks[4].size(), 3200u);
    // The block of step 4 starts at 2400 and holds the track from frame 1600, so place 399 is
    // frame 1999, the last one, which the gain makes 1997.
    EXPECT_EQ(blocks[4][2400 + 399].left, 1997);
    EXPECT_EQ(blocks[4][2400 + 400], (game::StereoFrame{}));
    EXPECT_NE(log->find("at 22050 Hz (0.04 s), 12 packs\n"), std::string::npos) << "2000 frames at 48000 Hz: " << *log;
}

// Two runs of one movie: a digest per step of the player, the counters,
// the menus' mode, the nodes and the fade, pinned.
uint64_t movie_run_digest(MovieWorld& t, std::vector<uint64_t>& per_step) {
    // 24 pictures need about 48 steps, so the skip at frame 40 cuts into the first movie while it
    // is still playing.
    t.source->spec.pictures = 24;
    t.source->spec.opening.width = 8;
    t.source->spec.opening.height = 4;
    t.playback().skip_frame = 40;
    MovieRequest q = MovieWorld::request(7, 3, 4);
    q.skip_override = 2;
    movie_request_push(q);
    MovieRequest second = MovieWorld::request(42, 40, 2);
    movie_request_push(second);
    game::Digest all;
    // A fixed number of steps, so two runs give lists of the same length; it has to be enough for
    // both movies to end, which the caller checks.
    for (int k = 0; k < 120; ++k) {
        t.step();
        game::Digest d;
        const MoviePlayback& p = t.playback();
        // Between and after movies the player's part is left out, and the digest covers the menu
        // mode, the nodes, the fade and the history size. The frame counter is in neither part,
        // since it goes on counting from one run to the next.
        if (p.current)
            d.add(p.current->player, p.current->movie_frame, p.current->received, p.current->shown,
                  p.current->shown_index, p.current->ended, p.current->total);
        d.add(t.w.resource<gameplay::MenuMode>()->mode, static_cast<uint8_t>(t.visibility(p.root)),
              static_cast<uint8_t>(t.visibility(p.picture_node)), t.fade_alpha(), uint32_t(p.history.size()));
        per_step.push_back(d.finish());
        all.add(d.finish());
    }
    return all.finish();
}

TEST_F(MovieWorld, AHeadlessRunIsTheSameTwiceAndPinned) {
    std::vector<uint64_t> first, second;
    const uint64_t a = movie_run_digest(*this, first);
    ASSERT_EQ(playback().history.size(), 2u) << *log;
    ASSERT_FALSE(playback().current);
    // The history's size is part of each digest, so entries from the first run would make the
    // second one differ.
    playback().history.clear();
    const uint64_t b = movie_run_digest(*this, second);
    // The lists are compared as well as the totals, because they show the first step at which two
    // runs part.
    EXPECT_EQ(first, second);
    EXPECT_EQ(a, b);
    // Pins the first step, one in the middle and the last one. A change in the player, the
    // counters, the mode, the nodes or the fade at those steps shows up here, even when both runs
    // still agree with each other.
    EXPECT_EQ(fmt::format("{:016x}", first.at(0)), "fd5305a47162c1e0");
    EXPECT_EQ(fmt::format("{:016x}", first.at(60)), "7471b242825d1c1e");
    EXPECT_EQ(fmt::format("{:016x}", first.back()), "d042b962ee34ac13");
}

}  // namespace
}  // namespace qz::engine::movie_render
