#include "qz-engine/src/screen_canvas/same_transform.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace qz::engine {
namespace {

// Every one of the ten floats counts; -0 is 0; a NaN is never the same, not
// even as itself, so that such a transform is always written again.
TEST(SameTransform, EveryFieldAsAFloat) {
    const platform::Transform base{{1, 2, 3}, {0.5f, 0.5f, 0.5f, 0.5f}, {2, 2, 2}};
    EXPECT_TRUE(same_transform(base, base));
    for (int k = 0; k < 10; ++k) {
        platform::Transform t = base;
        float* fields[10] = {&t.translation.x, &t.translation.y, &t.translation.z, &t.rotation.x, &t.rotation.y,
                             &t.rotation.z,    &t.rotation.w,    &t.scale.x,       &t.scale.y,    &t.scale.z};
        *fields[k] += 0.25f;
        EXPECT_FALSE(same_transform(base, t)) << "field " << k;
        EXPECT_FALSE(same_transform(t, base)) << "field " << k;
    }
    platform::Transform zero{}, minus_zero{};
    minus_zero.translation.x = -0.0f;
    EXPECT_TRUE(same_transform(zero, minus_zero));
    platform::Transform nan = base;
    nan.rotation.w = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(same_transform(nan, nan));
}

}  // namespace
}  // namespace qz::engine
