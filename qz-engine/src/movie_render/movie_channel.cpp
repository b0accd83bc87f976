/*
 * Passes messages between two threads through one queue guarded by one mutex. Senders and
 * receivers wait on the same condition variable, so a change that can end a wait is signalled to
 * all waiters and each tests its own condition again. The two open flags only go from true to
 * false; a closed channel stays closed.
 */
#include "qz-engine/src/movie_render/movie_channel.hpp"

#include "core/src/fatal.hpp"

namespace qz::engine::movie_render {

namespace {

MovieChannel& movie_channel_end(const std::shared_ptr<MovieChannel>& c, const char* end) {
    if (!c) fatal("internal error: the movie channel's {} was used after it was moved", end);
    return *c;
}

}  // namespace

MovieChannel& MovieSender::channel() { return movie_channel_end(channel_, "sender"); }
MovieChannel& MovieReceiver::channel() { return movie_channel_end(channel_, "receiver"); }

bool MovieChannel::send(MovieMessage&& m) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !receiver_open_ || queue_.size() < kMovieChannelCapacity; });
    if (!receiver_open_) return false;
    queue_.push_back(std::move(m));
    changed_.notify_all();
    return true;
}

std::optional<MovieMessage> MovieChannel::receive() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !sender_open_ || !queue_.empty(); });
    // The queue decides, not sender_open_: messages left by a closed sender are still handed out
    // before the end is reported.
    if (queue_.empty()) return std::nullopt;
    MovieMessage m = std::move(queue_.front());
    queue_.pop_front();
    changed_.notify_all();
    return m;
}

MovieTryReceive MovieChannel::try_receive() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return {std::nullopt, !sender_open_};
    MovieTryReceive r{std::move(queue_.front()), false};
    queue_.pop_front();
    changed_.notify_all();
    return r;
}

bool MovieChannel::receiver_open() {
    std::lock_guard lock(mutex_);
    return receiver_open_;
}

void MovieChannel::close_sender() {
    std::lock_guard lock(mutex_);
    sender_open_ = false;
    changed_.notify_all();
}

void MovieChannel::close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_open_ = false;
    // Nobody will take these messages any more; a send blocked on the full queue wakes, sees the
    // flag and returns false.
    queue_.clear();
    changed_.notify_all();
}

size_t MovieChannel::waiting() {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

}  // namespace qz::engine::movie_render
