// Trace switches: only the exact "1" turns one on, and each is read once.
#include "qz-game/src/core/trace_switches.hpp"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/death_test_style.hpp"

namespace qz::game {
namespace {

TEST(TraceSwitches, OnlyTheExactValueOne) {
    struct Case {
        const char* value;
        bool on;
    };
    const Case cases[] = {{"1", true}, {"01", false}, {"true", false}, {" 1", false}, {"1 ", false},
                          {"11", false}, {"0", false},   {"", false},     {"\xff", false}, {nullptr, false}};
    // The value is printed escaped: a failure message stays readable text.
    for (const Case& c : cases)
        EXPECT_EQ(trace_switch_value(c.value), c.on)
            << (c.value ? ::testing::PrintToString(std::string(c.value)) : "(unset)");
}

// Each case in a fresh process: the switches keep their first value.
int set_then_change() {
    setenv("QZ_TRACE_BOTS", "1", 1);
    unsetenv("QZ_TRACE_RESPAWN");
    const bool bots = trace_bots();
    const bool respawn = trace_respawn();
    setenv("QZ_TRACE_BOTS", "0", 1);
    setenv("QZ_TRACE_RESPAWN", "1", 1);
    return bots && !respawn && trace_bots() && !trace_respawn() ? 0 : 1;
}

int leading_zero() {
    setenv("QZ_TRACE_BOTS", "01", 1);
    setenv("QZ_TRACE_RESPAWN", "1", 1);
    return !trace_bots() && trace_respawn() ? 0 : 1;
}

TEST(TraceSwitchesDeathTest, ReadOnceOnFirstUse) {
    const ::qz::formats::test::ThreadsafeDeathTests threadsafe;  // a fresh process, whatever ran before
    EXPECT_EXIT(std::exit(set_then_change()), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(leading_zero()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qz::game
