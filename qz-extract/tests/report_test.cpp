/*
 * Feeds events to an ExtractReporter and compares the exact text that reaches the two strings
 * behind a Captured console; the JSON event builders are also called directly. The reporter's
 * first flag selects JSON, the second the redrawn terminal line. Each scenario makes its own
 * console and reporter, because whether a progress line is printed depends on the events reported
 * before it.
 */
#include <gtest/gtest.h>

#include "qz-extract/src/report.hpp"
#include "qz-extract/tests/support/capture.hpp"

namespace qz::extract {
namespace {

using testing::Captured;
using testing::lines_of;

const auto MiB = uint64_t{1048576};

TEST(Reporter, JsonEventsHaveExactKeysAndOrder) {
    EXPECT_EQ(event_to_json(ProgressEvent{ProgressStage::Copy, MiB, 4 * MiB, "levels/00/core_data.bin"}),
              R"({"type":"progress","stage":"copy","done":1048576,"total":4194304,"file":"levels/00/core_data.bin"})");
    EXPECT_EQ(event_to_json(InfoEvent{"hi \"x\""}), R"({"type":"info","message":"hi \"x\""})");
    // The initialiser and the JSON differ in order: the empty fourth value comes out as "title"
    // after "game", and the "ab" behind it closes the object as "elf_sha1".
    EXPECT_EQ(event_to_json(DiscEvent{"SCUS_010.01", "NTSC-U", "1.00", "", "ab", false, GameId::Unknown}),
              R"({"type":"disc","serial":"SCUS_010.01","region":"NTSC-U","version":"1.00","supported":false,)"
              R"("game":"unknown","title":"","elf_sha1":"ab"})");
    EXPECT_EQ(error_event_json(xerr("bad", 21)), R"({"type":"error","code":21,"message":"bad"})");
    EXPECT_EQ(done_event_json(5321), R"({"type":"done","elapsed_ms":5321})");
}

TEST(Reporter, TextProgressLine) {
    Captured c;
    ExtractReporter r(false, false, c.console());
    r.report_event(ProgressEvent{ProgressStage::Copy, MiB, 2 * MiB, "levels/00/core_data.bin"});
    // 1 MiB of 2 MiB is 50.0%. Stage and percentage fill 15 characters, the sizes 22 and the name
    // 23, hence the 60 below.
    EXPECT_EQ(*c.out, "copy      50.0%       1.0 / 2.0 MiB  levels/00/core_data.bin\n");
    EXPECT_EQ(lines_of(*c.out)[0].size(), 60u);
}

TEST(Reporter, LogFileGetsOneLinePerTenthAndStage) {
    Captured c;
    ExtractReporter r(false, false, c.console());
    // Of 1000, both 0 and 50 lie in tenth 0, so the second prints nothing; 100 opens tenth 1 and
    // 1000 tenth 10. The change to Verify prints again at 0 %, so six events leave five lines.
    for (uint64_t d : {0, 50, 100, 1000}) r.report_event(ProgressEvent{ProgressStage::Copy, d, 1000, "f"});
    r.report_event(ProgressEvent{ProgressStage::Verify, 0, 1000, "f"});
    r.report_event(ProgressEvent{ProgressStage::Verify, 0, 0, "f"});  // total 0: 100 %, tenth 10
    const auto lines = lines_of(*c.out);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].substr(0, 15), "copy       0.0%");
    EXPECT_EQ(lines[1].substr(0, 15), "copy      10.0%");
    EXPECT_EQ(lines[2].substr(0, 15), "copy     100.0%");
    EXPECT_EQ(lines[3].substr(0, 15), "verify     0.0%");
    EXPECT_EQ(lines[4].substr(0, 15), "verify   100.0%");
}

TEST(Reporter, TerminalRedrawsOneLine) {
    Captured c;
    ExtractReporter r(false, true, c.console());
    r.report_event(ProgressEvent{ProgressStage::Copy, 0, 10, "a"});
    r.report_event(ProgressEvent{ProgressStage::Copy, 0, 10, "a"});
    r.report_event(ProgressEvent{ProgressStage::Copy, 10, 10, "a"});
    r.report_event(ProgressEvent{ProgressStage::Verify, 0, 0, "b"});
    // Every event redraws here, even a repeated one: the carriage return and ESC[2K go back and
    // erase the line. The newline comes with 100 %, so a finished stage stays on screen.
    EXPECT_EQ(*c.out,
              "\r\x1b[2Kcopy       0.0%       0.0 / 0.0 MiB  a\r\x1b[2Kcopy       0.0%       0.0 / 0.0 MiB  a"
              "\r\x1b[2Kcopy     100.0%       0.0 / 0.0 MiB  a\n\r\x1b[2Kverify   100.0%       0.0 / 0.0 MiB  b\n");
}

TEST(Reporter, DiscLineAndControlCharactersFromTheDisc) {
    Captured c;
    ExtractReporter r(false, false, c.console());
    r.report_event(DiscEvent{"SCUS_010.01", "NTSC-U", "1.00", "", "00ff", false, GameId::Unknown});
    // ESC, BEL and CR are dropped while the printable rest stays, so the colour code leaves "[31m"
    // as plain text.
    r.report_event(DiscEvent{"X\x1b[31m\x07", "PAL", "1\r", "Brannik & Zinko", "00", true, GameId::Kep1});
    // C2 9B is the UTF-8 form of the control character U+009B; both bytes go, leaving the two
    // spaces around them.
    r.report_event(InfoEvent{"note\x1b]0;title\x07 \xc2\x9b end"});
    const auto lines = lines_of(*c.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "disc: unknown game, SCUS_010.01 (NTSC-U, v1.00), boot ELF SHA-1 00ff: not supported");
    EXPECT_EQ(lines[1], "disc: Brannik & Zinko, X[31m (PAL, v1), boot ELF SHA-1 00: supported");
    EXPECT_EQ(lines[2], "note]0;title  end");
}

TEST(Reporter, FinishCommand) {
    const auto start = std::chrono::steady_clock::now();
    {
        Captured c;
        ExtractReporter r(true, false, c.console());
        EXPECT_EQ(finish_command(r, std::string(), start), 0);
        const auto lines = lines_of(*c.out);
        ASSERT_EQ(lines.size(), 1u);
        // The elapsed time varies, so the line is compared by its start; rfind at position 0 is a
        // starts-with test.
        EXPECT_EQ(lines[0].rfind(R"({"type":"done","elapsed_ms":)", 0), 0u);
        EXPECT_EQ(lines[0].back(), '}');
        EXPECT_TRUE(c.err->empty());
    }
    {
        Captured c;
        ExtractReporter r(true, false, c.console());
        EXPECT_EQ(finish_command(r, std::string("summary"), start), 0);
        const auto lines = lines_of(*c.out);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], R"({"type":"info","message":"summary"})");
        EXPECT_EQ(lines[1].rfind(R"({"type":"done","elapsed_ms":)", 0), 0u);
    }
    {
        Captured c;
        ExtractReporter r(false, false, c.console());
        // The error's code becomes the return value and its text goes to err; no done line
        // follows.
        EXPECT_EQ(finish_command(r, xerr("broken", 40), start), 40);
        EXPECT_TRUE(c.out->empty());
        EXPECT_EQ(*c.err, "error 40: broken\n");
    }
    {
        Captured c;
        ExtractReporter r(false, false, c.console());
        EXPECT_EQ(finish_command(r, std::string(), start), 0);
        EXPECT_EQ(c.out->substr(0, 8), "done in ");
        EXPECT_EQ(c.out->substr(c.out->size() - 3), " s\n");
    }
}

}  // namespace
}  // namespace qz::extract
