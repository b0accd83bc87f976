/*
 * Captures both output streams to check that log_info() writes to stdout and log_warn() to stderr,
 * as "area: text" lines, and checks the form of the version string.
 */
#include "core/src/log.hpp"
#include "core/src/version.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace qz {
namespace {

TEST(LogLines, AreaPrefixedWholeLinesOnTheirStreams) {
    // Both captures must start before the first log call, or its line would escape them.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    log_info("fog", "{} fog zones", 3);
    log_warn("render settings", "could not write {}", "/x/y");
    log_info("level switch", "done");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "fog: 3 fog zones\nlevel switch: done\n");
    EXPECT_EQ(err, "render settings: could not write /x/y\n");
}

TEST(Version, IsThreeDecimalNumbers) {
    EXPECT_TRUE(std::regex_match(std::string(kVersion), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+"))) << kVersion;
    // The macro and the constant must spell the same version.
    EXPECT_EQ(std::string_view(QZ_VERSION), kVersion);
}

}  // namespace
}  // namespace qz
