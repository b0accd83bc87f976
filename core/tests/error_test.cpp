/*
 * Checks that an Error keeps its code, system error and path while contexts put more text in front
 * of it. One small struct converts itself through to_error(), the other offers message() alone.
 * Both renderings of a chain, on one line and over several, are compared with literal text, and
 * is_disk_full() is tried on single codes.
 */
#include "core/src/error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

namespace qz {
namespace {

// A domain error that carries a code, a system error and a path, and one that
// carries only its text.
struct CodedError {
    std::string text;
    int status;
    std::error_code os;
    Error to_error() const {
        return Error(text).with_code(status).with_os_error(os).with_path("/data/levels/03/core_data.bin");
    }
};
struct PlainError {
    std::string message() const { return "plain failure"; }
};

Res<int> coded_failure() { return Err{CodedError{"disk full", 31, std::make_error_code(std::errc::no_space_on_device)}}; }
// QZ_TRY returns early with the error of coded_failure(), so the last line is not reached.
Res<int> passes_up() {
    QZ_TRY(int v, coded_failure());
    return v;
}

TEST(ErrorType, DomainErrorsKeepTheirCodeThroughContexts) {
    // The context added last stands first in the text: "writing the cache" goes on before
    // "preparing level 3".
    const Error e = with_context(passes_up(), "writing the cache").error().context("preparing level 3");
    EXPECT_EQ(e.code(), 31);
    EXPECT_EQ(e.os_error(), std::errc::no_space_on_device);
    EXPECT_TRUE(e.disk_full());
    ASSERT_TRUE(e.path());
    EXPECT_EQ(e.path()->string(), "/data/levels/03/core_data.bin");
    EXPECT_EQ(e.alternate(), "preparing level 3: writing the cache: disk full");

    const Error plain = PlainError{};
    EXPECT_EQ(plain.code(), 0);
    EXPECT_FALSE(plain.os_error());
    EXPECT_FALSE(plain.path());
    EXPECT_FALSE(plain.disk_full());
    EXPECT_EQ(plain.debug(), "plain failure");
}

TEST(ErrorType, DebugAndAlternateForms) {
    struct Case {
        std::vector<std::string> chain;  // outermost first
        const char* alternate;
        const char* debug;
    };
    const Case cases[] = {
        {{"a"}, "a", "a"},
        {{"a", "b"}, "a: b", "a\n\nCaused by:\n    b"},
        {{"a", "b", "c"}, "a: b: c", "a\n\nCaused by:\n    0: b\n    1: c"},
    };
    for (const Case& c : cases) {
        Error e(c.chain.back());
        // Wraps from the inside out. For {a, b, c}, e starts as c; i begins at 2 and drops before
        // the body runs, adding b at 1 and a at 0. A chain of one adds nothing.
        for (size_t i = c.chain.size() - 1; i-- > 0;) e = std::move(e).context(c.chain[i]);
        EXPECT_EQ(e.alternate(), c.alternate);
        EXPECT_EQ(e.debug(), c.debug);
        EXPECT_EQ(e.chain(), c.chain);
    }
}

TEST(ErrorType, DiskFullCodes) {
    struct Case {
        std::error_code ec;
        bool full;
    };
    // A used-up quota counts as a full disk in both the generic and the system category; a default
    // code, which means no error, does not.
    const Case cases[] = {
        {std::make_error_code(std::errc::no_space_on_device), true},
        {std::error_code(ENOSPC, std::system_category()), true},
        {std::error_code(EDQUOT, std::generic_category()), true},
        {std::error_code(EDQUOT, std::system_category()), true},
        {std::make_error_code(std::errc::file_too_large), false},
        {std::make_error_code(std::errc::permission_denied), false},
        {{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_disk_full(c.ec), c.full) << c.ec.message();
}

}  // namespace
}  // namespace qz
