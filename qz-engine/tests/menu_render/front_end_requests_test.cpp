/*
 * Checks the queue of front-end requests and the separate one-value slot for the end page. Both
 * are reached through free functions and outlive a test, so each case first empties what it is
 * about to use. Pushes from one thread or from several must come out complete and in each thread's
 * order, while the slot keeps just the latest value until it is taken.
 */
#include "qz-engine/src/menu_render/front_end_requests.hpp"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

namespace qz::engine {
namespace {

void drain_front_end_requests() {
    while (pop_front_end_request()) {
    }
}

TEST(FrontEndRequests, RequestsComeOutInTheOrderPushedAndNoneWhenEmpty) {
    drain_front_end_requests();
    EXPECT_EQ(pop_front_end_request(), std::nullopt);
    push_slideshow_request(1);
    push_menu_mode_request(14);
    push_slideshow_request(0);
    push_menu_mode_request(0xFFFFFFFFu);
    const std::array<FrontEndRequest, 4> want = {
        FrontEndRequest{0, 1}, FrontEndRequest{1, 14}, FrontEndRequest{0, 0}, FrontEndRequest{1, 0xFFFFFFFFu}};
    for (const FrontEndRequest& w : want) EXPECT_EQ(pop_front_end_request(), w);
    EXPECT_EQ(pop_front_end_request(), std::nullopt);
}

// Many producers: every request arrives once, each producer's in its order.
TEST(FrontEndRequests, ProducersOnManyThreadsLoseNothing) {
    drain_front_end_requests();
    // A value carries its producer and its place: 5003 is 2 * 2000 + 1003, so thread 2 pushed it
    // as its item 1003.
    constexpr uint32_t kThreads = 4, kEach = 2000;
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (uint32_t k = 0; k < kEach; ++k) push_menu_mode_request(t * kEach + k);
        });
    // All producers are joined before the first pop, so an empty queue below really means the end
    // and not a pause between pushes.
    for (std::thread& th : threads) th.join();
    std::array<uint32_t, kThreads> next{};
    uint32_t count = 0;
    while (const auto r = pop_front_end_request()) {
        ASSERT_EQ(r->kind, 1);
        const uint32_t t = r->value / kEach;
        // This has to stop the test, as t indexes the array of four next.
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(r->value % kEach, next[t]) << "thread " << t;
        // Taking the place from the value received, and not adding one to the old count, lets one
        // gap report one failure instead of failing every later item.
        next[t] = r->value % kEach + 1;
        ++count;
    }
    EXPECT_EQ(count, kThreads * kEach);
}

TEST(FrontEndRequests, TheEndPageSlotHoldsTheLastChoiceUntilTaken) {
    (void)take_end_page();
    EXPECT_EQ(take_end_page(), std::nullopt);
    testing::internal::CaptureStdout();
    set_end_page(0);
    set_end_page(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "media: end page: 0 (the saves lane's restore / challenge mode)\n"
              "media: end page: 1 (the saves lane's restore / challenge mode)\n");
    EXPECT_EQ(take_end_page(), std::optional<uint8_t>(1));
    EXPECT_EQ(take_end_page(), std::nullopt);
    // The slot and the queue are apart.
    push_slideshow_request(0);
    EXPECT_EQ(take_end_page(), std::nullopt);
    EXPECT_EQ(pop_front_end_request(), (FrontEndRequest{0, 0}));
}

}  // namespace
}  // namespace qz::engine
