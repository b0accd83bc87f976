/*
 * Checks the ways the program stops on a broken internal rule: fatal() itself, a Result asked for
 * the side it does not hold, and at() with an index out of range. Death tests run the statement in
 * a child process and match its stderr, so the test process lives on. In-range at() is checked as
 * well, for reading and for writing through the reference it returns.
 */
#include "core/src/checked.hpp"
#include "core/src/fatal.hpp"
#include "core/src/result.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qz {
namespace {

TEST(FatalStop, PrintsTheLineAndAborts) {
    // The anchors require the message and its newline to be all that is printed.
    EXPECT_DEATH(fatal("internal error: {} added twice", "plug-in X"), "^internal error: plug-in X added twice\n$");
    EXPECT_DEATH(fatal("no arguments"), "^no arguments\n$");
}

TEST(FatalStop, MisusedResultStops) {
    Result<int, std::string> failed = Err{std::string("why")};
    Result<int, std::string> fine = 3;
    Result<void, std::string> done;
    EXPECT_DEATH((void)failed.value(), "internal error: value taken from an error result");
    EXPECT_DEATH((void)fine.error(), "internal error: error taken from a successful result");
    EXPECT_DEATH((void)done.error(), "internal error: error taken from a successful result");
}

TEST(CheckedIndex, InRangeReachesTheElement) {
    std::vector<int> v{1, 2, 3};
    std::array<int, 3> a{4, 5, 6};
    int c[3] = {7, 8, 9};
    at(v, 2) = 30;
    at(a, 0) = 40;
    at(c, 1) = 80;
    // The span views v, so this write changes v itself, as the comparison below shows.
    at(std::span<int>(v), 1) = 20;
    EXPECT_EQ(v, (std::vector<int>{1, 20, 30}));
    EXPECT_EQ(a, (std::array<int, 3>{40, 5, 6}));
    EXPECT_EQ(c[1], 80);
    const std::vector<int>& cv = v;
    const std::array<int, 3>& ca = a;
    EXPECT_EQ(at(cv, 0), 1);
    EXPECT_EQ(at(ca, 2), 6);
    EXPECT_EQ(at(std::span<const int>(cv), 2), 30);
}

TEST(CheckedIndex, OutOfRangeStopsWithTheBoundsMessage) {
    // Static, so that the lambdas in the table can name these objects without capturing them.
    static std::vector<int> v{1, 2, 3};
    static std::array<int, 4> a{};
    static int c[2] = {};
    static std::vector<int> none;
    struct Case {
        const char* what;
        std::function<void()> index;
        const char* message;
    };
    // The bound is that of the view, not of the storage: subspan(1) of three elements has length
    // 2, so index 2 is out although v has three. An index of -1 converts to the largest 64-bit
    // size_t, 2^64 - 1, and fails the same upper bound.
    const Case cases[] = {
        {"vector one past", [] { (void)at(v, 3); }, "index out of bounds: the len is 3 but the index is 3"},
        {"array far past", [] { (void)at(a, 100); }, "index out of bounds: the len is 4 but the index is 100"},
        {"C array", [] { (void)at(c, 2); }, "index out of bounds: the len is 2 but the index is 2"},
        {"empty span", [] { (void)at(std::span<int>(none), 0); }, "index out of bounds: the len is 0 but the index is 0"},
        {"subspan", [] { (void)at(std::span<int>(v).subspan(1), 2); },
         "index out of bounds: the len is 2 but the index is 2"},
        {"wrapped negative", [] { (void)at(v, static_cast<size_t>(-1)); },
         "index out of bounds: the len is 3 but the index is 18446744073709551615"},
    };
    for (const auto& c : cases) EXPECT_DEATH(c.index(), std::string("^") + c.message + "\n$") << c.what;
}

}  // namespace
}  // namespace qz
