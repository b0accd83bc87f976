// The flight request queue: every request comes out once, in the order it
// went in, also when several threads push at once.
#include "qz-engine/src/flight_render/flight_requests.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace qz::engine::flight_render {
namespace {

TEST(FlightRequests, TakenInOrderAndOnce) {
    take_flight_requests();
    queue_flight_request(0, 0);
    queue_flight_request(1, 3);
    queue_flight_request(0x100, 7);  // only the low byte is the kind: a bank load
    queue_flight_request(2, -1);
    const std::vector<FlightRequest> taken = take_flight_requests();
    EXPECT_EQ(taken, (std::vector<FlightRequest>{{0, 0}, {1, 3}, {0x100, 7}, {2, -1}}));
    EXPECT_TRUE(take_flight_requests().empty());
    const std::vector<std::pair<uint32_t, bool>> kinds = {{0, true}, {1, false}, {0x100, true}, {0x101, false},
                                                          {0xffffff00u, true}, {0xff, false}};
    for (const auto& [kind, loads] : kinds) EXPECT_EQ(flight_request_loads_bank({kind, 0}), loads) << kind;
}

TEST(FlightRequests, ManyThreadsPushWithoutLoss) {
    take_flight_requests();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) queue_flight_request(uint32_t(t + 1), i);
        });
    for (std::thread& t : threads) t.join();
    const std::vector<FlightRequest> taken = take_flight_requests();
    ASSERT_EQ(taken.size(), 2000u);
    std::vector<int32_t> next(5, 0);
    for (const FlightRequest& r : taken) {
        ASSERT_EQ(r.sound, next[r.kind]) << "each thread's requests in its order";
        ++next[r.kind];
    }
}

}  // namespace
}  // namespace qz::engine::flight_render
