// The audio player on SDL's dummy driver: it opens at 48,000 Hz in two
// channels and its thread pulls the source's samples in order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/src/audio_device.hpp"

namespace qz::platform {
namespace {

// The counters belong to the test, because the source itself is handed over to the player; the
// test can still read them once the player is gone.
class CountingSource final : public AudioSource {
public:
    explicit CountingSource(std::atomic<uint64_t>& pulled, std::atomic<bool>& in_order)
        : pulled_(pulled), in_order_(in_order) {}
    float next_sample() override {
        const uint64_t n = pulled_.fetch_add(1);
        // Interleaved: even samples are left, odd ones right.
        if (n != expected_) in_order_ = false;
        // Following n even after a mismatch is harmless to the verdict, as in_order_ is never set
        // back to true.
        expected_ = n + 1;
        return (n % 2 == 0) ? 0.25f : -0.25f;
    }

private:
    std::atomic<uint64_t>& pulled_;
    std::atomic<bool>& in_order_;
    // Not atomic, as only next_sample() touches it.
    uint64_t expected_ = 0;
};

TEST(AudioPlayer, TheDummyDeviceOpensAtFortyEightKilohertzStereoAndPulls) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::atomic<uint64_t> pulled{0};
    std::atomic<bool> in_order{true};
    {
        // The inner block bounds the player's life: leaving it closes the device.
        auto player = AudioPlayer::open(std::make_unique<CountingSource>(pulled, in_order));
        ASSERT_TRUE(player.ok()) << player.error();
        EXPECT_EQ(player.value().rate(), 48000u);
        EXPECT_EQ(player.value().channels(), 2u);
        EXPECT_EQ(player.value().driver(), "dummy");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // 4,096 samples are 2,048 stereo frames, about 43 ms at 48,000 Hz. The deadline makes a
        // stalled thread fail the test instead of hanging it.
        while (pulled.load() < 4096 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_GE(pulled.load(), 4096u);
        AudioPlayer moved = std::move(player).value();
        EXPECT_EQ(moved.rate(), 48000u);
    }
    // Closed: nothing is pulled any more.
    const uint64_t after = pulled.load();
    // A device still running would pull about 9,600 samples in this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(pulled.load(), after);
    EXPECT_TRUE(in_order.load());
}

TEST(AudioPlayer, AnUnknownDriverIsAnErrorNamingSdlAudio) {
    ::setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    std::atomic<uint64_t> pulled{0};
    std::atomic<bool> in_order{true};
    auto player = AudioPlayer::open(std::make_unique<CountingSource>(pulled, in_order));
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_FALSE(player.ok());
    // rfind with position 0 can only match at the start, so this checks the prefix.
    EXPECT_EQ(player.error().rfind("SDL audio", 0), 0u) << player.error();
}

}  // namespace
}  // namespace qz::platform
