/*
 * Keeps a single channel object that producers push into and a consumer drains by polling: a deque
 * under one mutex and an optional byte under another. Each queued request is kept in order, while
 * the byte slot holds just the latest store. As the two have separate locks, nothing orders an end
 * page against a queued request.
 */
#include "qz-engine/src/menu_render/front_end_requests.hpp"

#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>

#include <fmt/format.h>

namespace qz::engine {

namespace {

struct FrontEndChannel {
    std::mutex queue_mutex;
    std::deque<FrontEndRequest> queue;
    std::mutex end_page_mutex;
    std::optional<uint8_t> end_page;
};

FrontEndChannel& front_end_channel() {
    // Built on the first call, which C++ guards against concurrent first callers, so no start-up
    // order is needed.
    static FrontEndChannel channel;
    return channel;
}

void front_end_push(FrontEndRequest r) {
    FrontEndChannel& c = front_end_channel();
    const std::lock_guard<std::mutex> lock(c.queue_mutex);
    c.queue.push_back(r);
}

}  // namespace

void push_menu_mode_request(uint32_t mode) { front_end_push({1, mode}); }

void push_slideshow_request(uint8_t black_start) { front_end_push({0, black_start}); }

std::optional<FrontEndRequest> pop_front_end_request() {
    FrontEndChannel& c = front_end_channel();
    const std::lock_guard<std::mutex> lock(c.queue_mutex);
    if (c.queue.empty()) return std::nullopt;
    const FrontEndRequest r = c.queue.front();
    c.queue.pop_front();
    return r;
}

void set_end_page(uint8_t choice) {
    std::fputs(fmt::format("media: end page: {} (the saves lane's restore / challenge mode)\n", choice).c_str(),
               stdout);
    std::fflush(stdout);
    FrontEndChannel& c = front_end_channel();
    const std::lock_guard<std::mutex> lock(c.end_page_mutex);
    c.end_page = choice;
}

std::optional<uint8_t> take_end_page() {
    FrontEndChannel& c = front_end_channel();
    const std::lock_guard<std::mutex> lock(c.end_page_mutex);
    // Reading and emptying under one lock means two concurrent takers cannot both get the same
    // choice.
    return std::exchange(c.end_page, std::nullopt);
}

}  // namespace qz::engine
