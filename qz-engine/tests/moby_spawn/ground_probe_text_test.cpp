// The spawner's probe texts: sign and two decimals, computed in single
// precision in the order z − ground − 0.5.
#include "qz-engine/src/moby_spawn/moby_spawn.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::engine {
namespace {

TEST(FormatGroundProbes, SignTwoDecimalsAndSinglePrecision) {
    EXPECT_TRUE(format_ground_probes({}).empty());
    const std::vector<GroundProbeRecord> probes = {
        {0, 0, 2.5f, 2.0f, },   // on the ground + 0.5
        {0, 0, 2.75f, 2.0f},    // +0.25
        {0, 0, 1.0f, 2.0f},     // -1.50
        {0, 0, 1e8f, 0.0f},     // 1e8 − 0.5 is 1e8 in single precision
        {0, 0, 3.0f, 3.0f},     // −0.5
    };
    EXPECT_EQ(format_ground_probes(probes),
              (std::vector<std::string>{"+0.00", "+0.25", "-1.50", "+100000000.00", "-0.50"}));
}

}  // namespace
}  // namespace qz::engine
