/*
 * Checks the command line at two levels. The CommandLine tests mostly call parse_command_line in
 * this process and compare the kind, the error text and the parsed fields. The Program tests
 * mostly go through run_program, which starts the built executable in a shell and hands back its
 * exit status and both output streams. Most expected texts are compared in full, so a reworded
 * message has to be changed here too.
 */
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>

#include "core/src/version.hpp"
#include "engine-cache/src/cache.hpp"
#include "qz-extract/src/cli.hpp"
#include "qz-extract/tests/support/capture.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"

namespace qz::extract {
namespace {

using testing::Captured;
using testing::lines_of;
using Kind = ParsedCommandLine::Kind;

TEST(CommandLine, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        // Stands in for the environment variable QZ_ISO: no value means unset, while an empty
        // string means set but empty. The row with an empty string shows that both count as no
        // image given.
        std::optional<std::string> qz_iso;
        std::string error;
    };
    // The byte 0xff never occurs in valid UTF-8. The messages show U+FFFD in its place, the bytes
    // ef bf bd in the expected texts.
    const std::string bad_utf8 = "\xff";
    // Several rows fix an order or a limit. "--bogus" before "-h" is an error because the unknown
    // option comes first; HelpAndVersionWin has the reverse order. An unknown long option is
    // reported without its "=3", but "-x=1" is reported whole. "++1" is refused, although
    // OptionValues accepts the single plus of "+8".
    const Case cases[] = {
        {{}, {}, "no command"},
        {{"--json"}, {}, "unknown command \"--json\""},
        {{"frob\"x\\"}, {}, "unknown command \"frob\\\"x\\\\\""},
        {{bad_utf8}, {}, "unknown command \"\xef\xbf\xbd\""},
        {{"identify", "--bogus", "-h"}, {}, "unknown option --bogus"},
        {{"identify", "--bogus=3"}, {}, "unknown option --bogus"},
        {{"identify", "-x=1"}, {}, "unknown option -x=1"},
        {{"identify", "--iso="}, {}, "--iso needs a value"},
        {{"identify", "--iso"}, {}, "--iso needs a value"},
        {{"identify", "--iso", ""}, {}, "--iso needs a value"},
        {{"identify", bad_utf8}, {}, "unexpected argument \"\xef\xbf\xbd\""},
        {{"identify", "--iso", "a", "--threads=0"}, {}, "--threads needs a number from 1 to 64"},
        {{"identify", "--iso", "a", "--threads", "65"}, {}, "--threads needs a number from 1 to 64"},
        {{"identify", "--iso", "a", "--threads", "-4"}, {}, "--threads needs a number from 1 to 64"},
        {{"identify", "--iso", "a", "--threads=+"}, {}, "--threads needs a number from 1 to 64"},
        {{"identify", "--iso", "a", "--threads=1x"}, {}, "--threads needs a number from 1 to 64"},
        {{"identify", "--iso", "a", "--threads=99999999999999999999999"}, {}, "--threads needs a number from 1 to 64"},
        {{"export", "--out", "d", "--level", "100"}, {}, "--level needs a level number (00..18)"},
        {{"export", "--out", "d", "--level=++1"}, {}, "--level needs a level number (00..18)"},
        {{"identify", "--json=1"}, {}, "unknown option --json"},
        {{"extract", "--iso", "a", "--out", "b", "--ntsc-only=yes"}, {}, "unknown option --ntsc-only"},
        {{"export", "--out", "d", "--what", ",,"}, {}, "--what names no kind"},
        {{"export", "--out", "d", "--what", "Textures"},
         {},
         "unknown export kind \"Textures\" (textures, audio, models, levels, collision, text, all)"},
        {{"verify", "--out", "d", "--what", "audio"}, {}, "--to, --what and --level apply to export only"},
        {{"verify", "--out", "d", "--to", "x"}, {}, "--to, --what and --level apply to export only"},
        {{"table", "--iso", "i", "--output", "o", "--level", "3"}, {}, "--to, --what and --level apply to export only"},
        {{"export", "--out", "d", "--ntsc-only"}, {}, "--ntsc-only applies to extract only"},
        {{"identify"}, std::string(""), "--iso (or QZ_ISO) is required"},
        {{"extract", "--out", "o"}, {}, "--iso (or QZ_ISO) is required"},
        {{"extract"}, std::string("img"), "--out is required"},
        {{"verify"}, {}, "--out is required"},
        {{"prepare", "--iso", "x"}, {}, "--out is required"},
        {{"export"}, {}, "--out is required"},
        {{"table", "--iso", "x"}, {}, "--output is required"},
        {{"table", "--output", "x"}, {}, "--iso (or QZ_ISO) is required"},
    };
    for (const auto& c : cases) {
        const auto p = parse_command_line(c.args, c.qz_iso);
        // The arguments are printed with a failure because all rows share these two checks, and a
        // bare mismatch would not tell which row it came from.
        EXPECT_EQ(p.kind, Kind::UsageError) << ::testing::PrintToString(c.args);
        EXPECT_EQ(p.error, c.error) << ::testing::PrintToString(c.args);
    }
}

TEST(CommandLine, HelpAndVersionWin) {
    // Once help is reached, what follows no longer matters, not even an unknown option or a byte
    // that is not UTF-8. "--help=3" still counts as help, unlike "--json=1", which is a usage
    // error.
    const std::vector<std::vector<std::string>> help = {
        {"help"}, {"-h"}, {"--help"}, {"help", "--bogus", "\xff"}, {"identify", "-h", "--bogus"},
        {"verify", "--help=3"}};
    for (const auto& a : help) EXPECT_EQ(parse_command_line(a, {}).kind, Kind::Help) << ::testing::PrintToString(a);
    EXPECT_EQ(parse_command_line({"-V", "--bogus"}, {}).kind, Kind::Version);
    EXPECT_EQ(parse_command_line({"--version"}, {}).kind, Kind::Version);
}

TEST(CommandLine, OptionValues) {
    // The word after an option that needs a value is taken as that value even when it looks like
    // an option, so "--out" followed by "--json" sets the output to "--json".
    auto p = parse_command_line({"extract", "--iso=a.iso", "--out", "--json", "--threads", "+8", "--ntsc-only"}, {});
    ASSERT_EQ(p.kind, Kind::Run) << p.error;
    EXPECT_EQ(p.command.command, CommandKind::Extract);
    EXPECT_EQ(p.command.iso, "a.iso");
    EXPECT_EQ(p.command.out, "--json");
    EXPECT_EQ(p.command.threads, 8u);
    EXPECT_TRUE(p.command.ntsc_only);

    // The last "--iso" wins over earlier ones, and either wins over the environment. Leading zeros
    // do not make the number octal: "008" is 8.
    p = parse_command_line({"identify", "--threads=008", "--iso", "x", "--iso", "y"}, std::string("env.iso"));
    ASSERT_EQ(p.kind, Kind::Run);
    EXPECT_EQ(p.command.threads, 8u);
    EXPECT_EQ(p.command.iso, "y");
    // Options that identify has no use for are still accepted, and the image comes from the
    // environment since no "--iso" is given.
    p = parse_command_line({"identify", "--out", "ignored", "--output=ignored"}, std::string("env.iso"));
    ASSERT_EQ(p.kind, Kind::Run);
    EXPECT_EQ(p.command.iso, "env.iso");

    // The list is split at commas and each name is trimmed, including the no-break space U+00A0
    // and the ideographic space U+3000. The level 99 still parses, while UsageErrors has 100
    // refused.
    p = parse_command_line({"export", "--out", "d", "--level", "99", "--what", " audio ,\u00a0text\u3000", "--to=t"}, {});
    ASSERT_EQ(p.kind, Kind::Run) << p.error;
    EXPECT_EQ(p.command.level, 99u);
    // The flags stand in the order of the names in the unknown-kind message, so the second is
    // audio and the sixth is text.
    EXPECT_EQ(p.command.what, (ExportKinds{false, true, false, false, false, true}));
    EXPECT_EQ(p.command.to, "t");
    p = parse_command_line({"export", "--out", "d", "--what", "textures", "--what", "all,text", "--level=007"}, {});
    ASSERT_EQ(p.kind, Kind::Run);
    EXPECT_TRUE(p.command.what.all());
    EXPECT_EQ(p.command.level, 7u);
    // Verify accepts "--what all" but refuses "--what audio" in UsageErrors, so the mere presence
    // of the option is not the error.
    EXPECT_EQ(parse_command_line({"verify", "--out", "d", "--what", "all"}, {}).kind, Kind::Run);
}

TEST(CommandLine, UsageTextIsExact) {
    // The size is in bytes, so an edit that changes the length of the usage text needs a new
    // number here.
    EXPECT_EQ(kUsageText.size(), 1139u);
    EXPECT_EQ(version_line(), "quelm-extract " QZ_VERSION);
}

// The real program, as a launcher runs it.
struct ProgramRun {
    // Stays outside the range of real exit codes, 0 to 255, so a run that did not exit normally
    // cannot pass for one that did.
    int status = -1;
    std::string out, err;
};
// Both strings go into the shell command as they are, so callers quote paths in args themselves.
// The env string is an assignment such as "QZ_ISO=" that holds for this one command. The counter
// keeps several runs of one test in separate folders, and the test's name keeps different tests
// apart.
ProgramRun run_program(const std::string& args, const std::string& env = "") {
    static int n = 0;
    const fs::path dir = testing::fresh_dir(std::string("program-run-") +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                                            std::to_string(n++));
    const std::string cmd = env + " '" + std::string(QZ_BINARY_DIR) + "/bin/quelm-extract' " + args + " >'" +
                            (dir / "out").string() + "' 2>'" + (dir / "err").string() + "' </dev/null";
    ProgramRun r;
    // std::system returns a wait status rather than the exit code; on Linux an exit with 99
    // arrives as 99 * 256 = 25344, which WEXITSTATUS turns back into 99.
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = testing::read_file(dir / "out");
    r.err = testing::read_file(dir / "err");
    return r;
}

// The texts that send a reader to a document of the repository: each named
// document is there.
TEST(CommandLine, CitedDocumentsExist) {
    struct Case {
        const char* what;
        std::string text;
        // The expected number of citations. Without it a text that no longer names a document
        // would pass, since the loop below would find nothing to check.
        size_t cited;
    };
    for (const Case& c : {Case{"usage text", std::string(kUsageText), 1},
                          Case{"cache stamp", cache::stamp_text(cache::Stamp{1, "kep1", "none", {{"wad", 1}}, "x"}), 1}}) {
        size_t found = 0;
        for (size_t at = c.text.find("docs/"); at != std::string::npos; at = c.text.find("docs/", at + 1)) {
            const size_t end = c.text.find(".md", at);
            // Has to stop the test here, because the length computed next makes no sense from
            // npos.
            ASSERT_NE(end, std::string::npos) << c.what;
            // The 3 takes in ".md" itself. In "see docs/a.md now" at is 4 and end is 10, so 10 + 3
            // - 4 = 9 characters give "docs/a.md".
            const std::string doc = c.text.substr(at, end + 3 - at);
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(QZ_SOURCE_DIR) / doc)) << c.what << ": " << doc;
            ++found;
        }
        EXPECT_EQ(found, c.cited) << c.what;
    }
}

TEST(Program, HelpVersionAndUsageErrors) {
    auto r = run_program("--help --json");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(kUsageText) + "\n");
    r = run_program("-V");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "quelm-extract " QZ_VERSION "\n");
    r = run_program("");
    EXPECT_EQ(r.status, 99);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error 99: usage: no command (see quelm-extract --help)\n" + std::string(kUsageText) + "\n");
    // A lone "--json" is refused as a command and yet selects JSON output: the error goes to
    // stdout as one event, and stderr stays empty. Without it, as in the run before, the error and
    // the usage text go to stderr.
    r = run_program("--json");
    EXPECT_EQ(r.status, 99);
    EXPECT_EQ(r.out,
              "{\"type\":\"error\",\"code\":99,\"message\":\"usage: unknown command \\\"--json\\\" (see quelm-extract "
              "--help)\"}\n");
    EXPECT_EQ(r.err, "");
    // Setting the variable to empty also hides a QZ_ISO that the tests themselves may have been
    // started with.
    r = run_program("identify --json", "QZ_ISO=");
    EXPECT_EQ(r.status, 99);
    EXPECT_EQ(r.out, R"x({"type":"error","code":99,"message":"usage: --iso (or QZ_ISO) is required (see quelm-extract --help)"})x"
                     "\n");
}

TEST(Program, IdentifyOfAnImageThatIsNone) {
    const fs::path dir = testing::fresh_dir("program-not-an-image");
    // Forty sectors of 2048 bytes reach well past sector 16, at byte 32768, so the refusal comes
    // from the missing descriptor and not from a short file.
    testing::write_file(dir / "zeros.iso", std::string(40 * 2048, '\0'));
    const auto r = run_program("identify --json --iso '" + (dir / "zeros.iso").string() + "'");
    EXPECT_EQ(r.status, 11);
    EXPECT_EQ(r.out, "{\"type\":\"error\",\"code\":11,\"message\":\"" + (dir / "zeros.iso").string() +
                         " is not an ISO 9660 disc image (no ISO 9660 primary volume descriptor at sector 16)\"}\n");
}

TEST(Program, IdentifyOfAMissingImage) {
    const auto r = run_program("identify --json", "QZ_ISO=/nonexistent/disc.iso");
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.out,
              R"({"type":"error","code":10,"message":"cannot open /nonexistent/disc.iso: No such file or directory"})"
              "\n");
}

// The shipped database holds no digests of real discs: a first-game disc is
// recognised, and refused with 21 after the row a developer would paste in,
// saying that the build the program supports has no table in this copy.
TEST(Program, ShippedDatabaseRefusesWithTheNewRowLine) {
    const fs::path dir = testing::fresh_dir("program-shipped-db");
    const fs::path iso = testing::make_kep1_disc(dir, {});
    // The digest is taken from the staged boot file, so the expected lines follow the generated
    // disc instead of holding a fixed value.
    const std::string elf_sha1 = testing::sha1sum_of(dir / "stage" / "SCUS_010.01");
    const auto r = run_program("identify --json --iso '" + iso.string() + "'");
    EXPECT_EQ(r.status, 21);
    const auto lines = lines_of(r.out);
    // Ends the test on a wrong count, since the checks below index up to lines[4].
    ASSERT_EQ(lines.size(), 5u) << r.out;
    // Searching backwards from position 0 can only match at the start, so this compares the prefix
    // and leaves the rest of the event open.
    EXPECT_EQ(lines[0].rfind(R"({"type":"progress","stage":"identify","done":0,)", 0), 0u);
    EXPECT_EQ(lines[2], R"({"type":"disc","serial":"SCUS_010.01","region":"NTSC-U","version":"1.00","supported":false,)"
                        R"("game":"kep1","title":"Brannik & Zinko","elf_sha1":")" +
                            elf_sha1 + "\"}");
    const uint64_t elf_size = fs::file_size(dir / "stage" / "SCUS_010.01");
    const uint64_t sectors = fs::file_size(iso) / 2048;
    // The row is text inside a JSON string, so each of its quotes is escaped once for JSON and
    // again for C++.
    EXPECT_EQ(lines[3], "{\"type\":\"info\",\"message\":\"new build DB row: Build { serial: \\\"SCUS_010.01\\\", version: "
                        "\\\"1.00\\\", region: \\\"NTSC-U\\\", elf_size: " +
                            std::to_string(elf_size) + ", elf_sha1: \\\"" + elf_sha1 +
                            "\\\", image_sectors: " + std::to_string(sectors) +
                            ", supported: false, table: None },\"}");
    EXPECT_EQ(lines[4], "{\"type\":\"error\",\"code\":21,\"message\":\"unknown Brannik & Zinko build SCUS_010.01 v1.00 "
                        "(NTSC-U; boot ELF SHA-1 " +
                            elf_sha1 +
                            "); this copy of Quelm has no known-good file table of SCUS_010.01 v1.00 yet; to make "
                            "one from a known-good dump, run `quelm-extract table --iso <image> --output "
                            "qz-extract/data/SCUS_010.01.tsv` and add it with the build row to "
                            "qz-extract/data/builds.txt (the steps are at the top of that file)\"}");
}

TEST(Program, ShippedDatabaseParses) {
    auto db = builtin_build_db();
    // The error is read only when the check fails, as the streamed message is not evaluated
    // otherwise.
    ASSERT_TRUE(db.ok()) << db.error().message;
}

}  // namespace
}  // namespace qz::extract
