// The bounded channel from a movie's decoder thread to the main side: at
// most four messages wait; a sender blocks while it is full and the receiver
// is there, a receiver blocks while it is empty and the sender is there.
// Dropping either end closes the channel for the other. An end that has been
// moved from stops the program when it is used.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qz-engine/src/movie_render/movie_source.hpp"

namespace qz::engine::movie_render {

struct MovieMessage {
    enum class Kind : uint8_t { Opened, Picture, End, Failed };
    Kind kind = Kind::End;
    std::string text;                                    // Opened: the description; Failed: the error
    std::optional<std::vector<MovieFrameSample>> audio;  // Opened
    uint32_t rate_numerator = 0, rate_denominator = 0;   // Opened
    uint32_t width = 0, height = 0;                      // Opened
    std::vector<uint8_t> rgba;                           // Picture
    uint32_t count = 0;                                  // Picture: its index; End: pictures sent
};

inline constexpr size_t kMovieChannelCapacity = 4;

// What a receive that does not wait finds: a message, nothing yet, or the
// end of the channel (the sender gone and nothing waiting).
struct MovieTryReceive {
    std::optional<MovieMessage> message;
    bool closed = false;
};

class MovieChannel {
public:
    // False when the receiver is gone (the message is dropped).
    bool send(MovieMessage&& m);
    // None when the sender is gone and nothing waits.
    std::optional<MovieMessage> receive();
    // Never waits.
    MovieTryReceive try_receive();
    // Whether the receiver is still there: the sender's stop flag.
    bool receiver_open();
    void close_sender();
    void close_receiver();
    size_t waiting();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<MovieMessage> queue_;
    bool sender_open_ = true;
    bool receiver_open_ = true;
};

// The two ends; each closes its side when dropped.
class MovieSender {
public:
    explicit MovieSender(std::shared_ptr<MovieChannel> c) : channel_(std::move(c)) {}
    MovieSender(MovieSender&&) noexcept = default;
    MovieSender& operator=(MovieSender&&) = delete;
    ~MovieSender() {
        if (channel_) channel_->close_sender();
    }
    bool send(MovieMessage&& m) { return channel().send(std::move(m)); }
    // False once the receiver is gone: the work for it may stop.
    bool wanted() { return channel().receiver_open(); }

private:
    MovieChannel& channel();
    std::shared_ptr<MovieChannel> channel_;
};
class MovieReceiver {
public:
    explicit MovieReceiver(std::shared_ptr<MovieChannel> c) : channel_(std::move(c)) {}
    MovieReceiver(MovieReceiver&&) noexcept = default;
    MovieReceiver& operator=(MovieReceiver&& o) noexcept {
        if (this != &o) {
            if (channel_) channel_->close_receiver();
            channel_ = std::move(o.channel_);
        }
        return *this;
    }
    ~MovieReceiver() {
        if (channel_) channel_->close_receiver();
    }
    std::optional<MovieMessage> receive() { return channel().receive(); }
    MovieTryReceive try_receive() { return channel().try_receive(); }

private:
    MovieChannel& channel();
    std::shared_ptr<MovieChannel> channel_;
};

}  // namespace qz::engine::movie_render
