// A point for the tests: three host float constants as console words, the
// fourth word 1.
#pragma once

#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game::test {

constexpr formats::Ps2Vec point_at(float x, float y, float z = 0) {
    using formats::test::f;
    return {f(x), f(y), f(z), f(1)};
}

}  // namespace qz::game::test
