/*
 * Sets environment variables for the length of a scope and checks how the readers trim, parse,
 * clamp and compare them.
 */
#include "qz-engine/src/settings/env.hpp"

#include <gtest/gtest.h>

#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using test_support::ScopedEnv;

TEST(Env, IntegerSwitchesAreClampedAndStrict) {
    struct Case {
        std::optional<std::string> value;
        std::optional<uint32_t> want;
    };
    // Parsing comes before clamping to 0 to 1024: -2147483648 fits 32 signed bits and becomes 0,
    // while 2147483648 does not fit and gives no value instead of 1024.
    const std::vector<Case> cases = {
        {"-5", 0},  {"2000", 1024}, {" 300 ", 300}, {"+7", 7}, {"0", 0}, {"-2147483648", 0},
        {"3.5", {}}, {"", {}},      {"+", {}},      {"-", {}}, {"+-1", {}}, {"2147483648", {}},
        {"1e3", {}}, {"\xff", {}},  {{}, {}},
    };
    for (const auto& c : cases) {
        ScopedEnv env({{"QZ_TEST_SWITCH", c.value}});
        EXPECT_EQ(env_int("QZ_TEST_SWITCH"), c.want) << c.value.value_or("(unset)");
    }
}

TEST(Env, TextSwitchesAndTheirComparisons) {
    // The second value is split in two literals because a hex escape takes every hex digit that
    // follows, so the 1 would join \x83.
    ScopedEnv env({{"QZ_A", "  a b  "}, {"QZ_B", "\xe2\x80\x83" "1\t"}, {"QZ_C", "\xff"}, {"QZ_D", " 0"}});
    EXPECT_EQ(read_env_var("QZ_A"), "a b");
    EXPECT_TRUE(env_counts_as("QZ_B", "1")) << "Unicode white space is trimmed";
    EXPECT_FALSE(env_text("QZ_C")) << "a value that is not UTF-8 counts as unset";
    // Even the identical byte does not match, since the value counts as unset.
    EXPECT_FALSE(env_counts_as("QZ_C", "\xff"));
    EXPECT_TRUE(env_counts_as("QZ_D", "0"));
    EXPECT_EQ(env_text("QZ_D"), " 0") << "raw reads keep the blanks (the cache's raw \"0\" test)";
    EXPECT_FALSE(read_env_var("QZ_UNSET_FOR_SURE"));
}

}  // namespace
}  // namespace qz::engine
