/*
 * Checks the table of QZ_ switches, the lines reported for invalid values, and the snapshot that
 * readers look at in place of the environment. The first tests work on the library in this
 * process; the last one runs the real program, since there the switches come from a true
 * environment and the lines go to its error output.
 */
#include "qz-engine/src/switches.hpp"

#include <gtest/gtest.h>

#include <set>

#include "qz-engine/src/env.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

TEST(Switches, EveryNameOnceAndEveryEntryComplete) {
    std::set<std::string> names;
    for (const SwitchSpec& s : switch_table()) {
        EXPECT_TRUE(std::string_view(s.name).starts_with("QZ_")) << s.name;
        EXPECT_TRUE(names.insert(s.name).second) << s.name << " is declared twice";
        // Each dereference reads the first character, which is zero for an empty string, so none
        // of the three texts may be blank.
        EXPECT_TRUE(*s.form && *s.fallback && *s.description) << s.name;
        // Compares addresses: the lookup must return the table's own entry, not an equal one.
        EXPECT_EQ(find_switch(s.name), &s);
    }
    EXPECT_EQ(find_switch("QZ_NO_SUCH_SWITCH"), nullptr);
    // The help names every switch, each on its own line.
    const std::string help = quelm_help();
    // The line break and the blank around the name keep a name that is the start of a longer one
    // from matching there.
    for (const std::string& n : names) EXPECT_NE(help.find("\n  " + n + " "), std::string::npos) << n;
}

TEST(Switches, InvalidValuesAreReportedWithTheirDefault) {
    struct Case {
        const char* name;
        std::string value;
        std::string line;  // empty: valid, nothing said
    };
    // Blanks around a value do not count, as " 1 " shows, and a byte that is not UTF-8 is printed
    // as an escape. 3..1 is refused because its end comes before its start.
    const std::vector<Case> cases = {
        {"QZ_FOG", "0", ""},
        {"QZ_FOG", " 1 ", ""},
        {"QZ_FOG", "yes", "warning: QZ_FOG=\"yes\" is not 0 or 1; using on"},
        {"QZ_THREADS", "8", ""},
        {"QZ_THREADS", "-2", "warning: QZ_THREADS=\"-2\" is not a number; using one thread per core"},
        {"QZ_LANG", "2\xff", "warning: QZ_LANG=\"2\\xff\" is not UTF-8 text; using the settings file, then the "
                              "system's language"},
        {"QZ_SCREENSHOT_DELAY", "2.5", ""},
        {"QZ_SCREENSHOT_DELAY", "soon", "warning: QZ_SCREENSHOT_DELAY=\"soon\" is not a number of seconds; using 3 seconds"},
        {"QZ_DUMP_FRAMES", "3..1", "warning: QZ_DUMP_FRAMES=\"3..1\" is not A..B; using no dump"},
        {"QZ_RESOLUTION", "720p", ""},
        {"QZ_RESOLUTION", "719p", "warning: QZ_RESOLUTION=\"719p\" is not window, 416p, 720p, 1080p, 1440p or "
                                  "2160p; using the settings file"},
        {"QZ_CAM", "1,2,3,4,5,6", ""},
        // Paths and switches with their own message take any value here.
        {"QZ_SCREENSHOT", "\xff.png", ""},
        {"QZ_LEVEL", "7a", ""},
        {"QZ_NO_LIGHT", "whatever", ""},
    };
    for (const Case& c : cases) {
        SwitchValues values;
        values.set(c.name, c.value);
        // A name the table does not have must add no line of its own.
        values.set("QZ_NOT_IN_THE_TABLE", "x");
        const auto lines = invalid_switch_lines(values);
        if (c.line.empty()) {
            EXPECT_TRUE(lines.empty()) << c.name << "=" << c.value << ": " << (lines.empty() ? "" : lines[0]);
        } else {
            EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.name << "=" << c.value;
        }
    }
}

TEST(Switches, ReadersTakeTheSnapshotNotTheEnvironment) {
    ScopedEnv env({{"QZ_FOG", "0"}});
    EXPECT_TRUE(env_counts_as("QZ_FOG", "0"));
    EXPECT_EQ(std::getenv("QZ_FOG"), nullptr) << "the snapshot was set, not the environment";
    // A variable set in the environment after the snapshot was taken is not seen.
    ::setenv("QZ_LATE_SWITCH", "1", 1);
    EXPECT_FALSE(env_text("QZ_LATE_SWITCH"));
    ::unsetenv("QZ_LATE_SWITCH");
    // The snapshot of the environment holds the QZ_* variables only, as they stand.
    ::setenv("QZ_TAKEN", " a ", 1);
    const SwitchValues fresh = SwitchValues::from_environment();
    ::unsetenv("QZ_TAKEN");
    EXPECT_EQ(fresh.raw("QZ_TAKEN"), " a ");
    for (const auto& [name, value] : fresh.all()) EXPECT_TRUE(name.starts_with("QZ_")) << name;
}

// End to end: the real environment of the program.
TEST(Switches, QuelmReportsAnInvalidValueOnceAtStart) {
    // A folder that does not exist ends the program at start with status 3, after the switches
    // were checked.
    const fs::path missing = fresh_dir("switches-once") / "missing";
    const ProgramRun run = run_program(quelm_binary(), {"--data-dir", missing.string()},
                                       {{"QZ_SETTINGS_FILE", "0"}, {"QZ_FOG", "off"}, {"QZ_FRAME_CAP", "1"}});
    EXPECT_EQ(run.status, 3);
    // The error must follow straight after the warning, so a second copy of the warning between
    // them would fail this.
    EXPECT_TRUE(run.err.starts_with("warning: QZ_FOG=\"off\" is not 0 or 1; using on\nerror: the game data folder "))
        << run.err;

    const ProgramRun help = run_program(quelm_binary(), {"--help"}, {{"QZ_SETTINGS_FILE", "0"}});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, quelm_help());
    EXPECT_EQ(help.err, "");
}

}  // namespace
}  // namespace qz::engine
