// The fuzz run of the common object classes, replayed over generated inputs
// in the unit run: every input runs its 16 ticks to the end.
#include <gtest/gtest.h>

#include "qz-game/tests/support/class_pvars_run.hpp"

namespace qz::game {
namespace {

TEST(ClassPvarsFuzz, GeneratedInputsRunAllTicks) {
    int running = 0;
    for (uint32_t seed = 0; seed < 300; ++seed) {
        const std::vector<uint8_t> input = test::class_pvars_input(seed, 256 + (seed % 16) * 128);
        const test::ClassPvarsOutcome out = test::run_class_pvars(input.data(), input.size());
        EXPECT_EQ(out.ticks, test::kClassPvarsTicks) << seed;
        running += out.running;
    }
    EXPECT_GT(running, 0) << "some mobys keep running";
}

TEST(ClassPvarsFuzz, ShortAndEmptyInputsRunAllTicks) {
    for (size_t size : {size_t{0}, size_t{1}, size_t{7}, size_t{64}}) {
        const std::vector<uint8_t> input = test::class_pvars_input(99, size);
        EXPECT_EQ(test::run_class_pvars(input.data(), input.size()).ticks, test::kClassPvarsTicks) << size;
    }
}

}  // namespace
}  // namespace qz::game
