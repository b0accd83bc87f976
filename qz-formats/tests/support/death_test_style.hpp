// Death tests that must start from a fresh process use gtest's "threadsafe"
// style, which runs the test again in a new copy of the program. The style is
// a process-wide flag: left set by one suite, it reaches every later death
// test of the program, whose re-run copy starts with the default style and,
// for want of a match, exits 0 without running the statement. These guards
// set it for one test or one suite and put the earlier style back.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qz::formats::test {

// Holds the "threadsafe" style for its own lifetime.
class ThreadsafeDeathTests {
public:
    ThreadsafeDeathTests() : previous_(GTEST_FLAG_GET(death_test_style)) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    ~ThreadsafeDeathTests() { GTEST_FLAG_SET(death_test_style, previous_); }
    ThreadsafeDeathTests(const ThreadsafeDeathTests&) = delete;
    ThreadsafeDeathTests& operator=(const ThreadsafeDeathTests&) = delete;

private:
    std::string previous_;
};

// A fixture base whose whole suite runs its death tests in the "threadsafe"
// style.
struct ThreadsafeDeathTestSuite : ::testing::Test {
    static void SetUpTestSuite() { style().emplace(); }
    static void TearDownTestSuite() { style().reset(); }

private:
    static std::optional<ThreadsafeDeathTests>& style() {
        static std::optional<ThreadsafeDeathTests> held;
        return held;
    }
};

}  // namespace qz::formats::test
