// Test helper (header only, for the GoogleTest executables): a reader's
// outcome against a table row's expectation, an error or success.
#pragma once

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "qz-formats/src/containers/bytes.hpp"

namespace qz::formats::testing {

// `expected` empty: the read must succeed.
template <class T>
void expect_outcome(const FResult<T>& r, const std::optional<FormatError>& expected, const std::string& what) {
    if (!expected) {
        EXPECT_TRUE(r.ok()) << what << ": " << r.error().message();
        return;
    }
    ASSERT_FALSE(r.ok()) << what;
    EXPECT_EQ(r.error(), *expected) << what << ": " << r.error().message();
}

}  // namespace qz::formats::testing
