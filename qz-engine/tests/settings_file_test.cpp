/*
 * Settings text is parsed and edited here as plain strings first, then through a real file, and
 * last through the whole program. The disk tests point QZ_SETTINGS_FILE into a fresh folder before
 * they call the read and write functions, so both sides work on the same path. The path test sets
 * the environment row by row, and the carry-over test starts the program as a child process and
 * checks its files and output.
 */
#include "qz-engine/src/settings_file.hpp"

#include <gtest/gtest.h>

#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

TEST(SettingsFile, ReadingKeys) {
    // The key is what stands before the first '=', so "url = a=b" gives "a=b". Blanks round key
    // and value go, as do a '\r' at the line's end and repeated quotes: ""x"" gives x. The last
    // line counts without a newline.
    const std::string text =
        "# comment = not a key\r\n"
        "[section]\n"
        "anti_aliasing = \"4x\"   # trailing comment\n"
        "hud=sharp\n"
        "textures = smooth\n"
        "textures = sharp\n"
        "  detail  =  Far  \n"
        "empty =\n"
        "url = a=b\n"
        "quoted = \"\"x\"\"\n"
        "last = no newline";
    struct Case {
        const char* key;
        std::optional<std::string> want;
    };
    // A key with nothing after its '=' is present and reads as "", whereas a missing key reads as
    // nullopt. "[section]" has no '=', so it is no key either.
    for (const Case& c : std::vector<Case>{{"anti_aliasing", "4x"},
                                           {"hud", "sharp"},
                                           {"textures", "smooth"},  // the first line wins
                                           {"detail", "Far"},
                                           {"empty", ""},
                                           {"url", "a=b"},
                                           {"quoted", "x"},
                                           {"last", "no newline"},
                                           {"# comment", "not a key"},
                                           {"missing", std::nullopt},
                                           {"section", std::nullopt}})
        EXPECT_EQ(settings_value_in(text, c.key), c.want) << c.key;
}

TEST(SettingsFile, WritingKeysKeepsEveryOtherLine) {
    EXPECT_EQ(settings_with_key("", "hud", "sharp"), std::string(kSettingsHeader) + "\nhud = sharp\n");
    // Both textures lines are rewritten, not just the first that reading would use. The '\r' is
    // dropped and the last line gains its newline; the blank line, the section and hud keep their
    // places.
    EXPECT_EQ(settings_with_key("# mine\r\n\n[x]\ntextures=a\nhud = b\ntextures = c", "textures", "sharp"),
              "# mine\n\n[x]\ntextures = sharp\nhud = b\ntextures = sharp\n");
    // The key of the first line is "# hud", not "hud", so it is kept and the new line goes to the
    // end.
    EXPECT_EQ(settings_with_key("# hud = old\nother = 1\n", "hud", "new"), "# hud = old\nother = 1\nhud = new\n");
}

// The members are initialised in the order they stand: the folder from the running test's name,
// the path from the folder, the variable from the path. Moving env above file would read a path
// that is not built yet.
struct SettingsDir : ::testing::Test {
    fs::path dir = fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path file = dir / "cfg" / "settings.toml";
    ScopedEnv env{{"QZ_SETTINGS_FILE", file.string()}};
};

TEST_F(SettingsDir, WriteCreatesTheFolderAndReportsOnTheConsole) {
    ::testing::internal::CaptureStdout();
    settings_write_key("hud", "sharp");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "render settings: saved hud = sharp to " + file.string() + "\n");
    EXPECT_EQ(read_file(file), std::string(kSettingsHeader) + "\nhud = sharp\n");
    // This write meets an existing file, so hud must survive it.
    settings_write_key("textures", "smooth");
    EXPECT_EQ(settings_read_key("hud"), "sharp");
    EXPECT_EQ(settings_read_key("textures"), "smooth");
    for (const auto& e : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(e.path().filename(), "settings.toml") << "no temporary file may stay behind";
}

TEST_F(SettingsDir, AFileThatCannotBeReadIsNeverRewritten) {
    // The bytes 0xff and 0xfe occur in no valid UTF-8 text. The blank after \xfe also ends the
    // escape, which would otherwise take the b of "broken" as another hex digit.
    const std::string not_utf8 = "hud = sharp\n\xff\xfe broken\n";
    write_file(file, not_utf8);
    ::testing::internal::CaptureStderr();
    settings_write_key("hud", "original");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(file), not_utf8);
    // rfind with position 0 matches only at the start, so this compares the beginning of the
    // message and leaves its end open.
    EXPECT_EQ(err.rfind("render settings: could not write " + file.string() + ": the file could not be read", 0), 0u)
        << err;
    // The hud line is legible by itself, but one bad line makes the whole file unreadable.
    EXPECT_EQ(settings_read_key("hud"), std::nullopt);

    // A folder where the file should be: unreadable too, and left alone.
    fs::remove(file);
    // The regular file had to go first, since no folder can be made beneath it.
    fs::create_directories(file / "inner");
    ::testing::internal::CaptureStderr();
    settings_write_key("hud", "x");
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::is_directory(file / "inner"));
}

TEST_F(SettingsDir, AnInterruptedWriteLeavesTheOldFileWhole) {
    write_file(file, "hud = sharp\n");
    // The temporary file cannot be created: the write stops before the rename.
    fs::create_directories(file.string() + "." + std::to_string(::getpid()) + ".partial");
    ::testing::internal::CaptureStderr();
    // The write runs in this process, so the folder made above, with this process id in its name,
    // takes the very name the temporary file needs.
    settings_write_key("hud", "original");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(file), "hud = sharp\n");
    EXPECT_EQ(err.rfind("render settings: could not write " + file.string() + ": ", 0), 0u) << err;
    // A stray temporary file of an earlier run does not disturb reading.
    EXPECT_EQ(settings_read_key("hud"), "sharp");
}

TEST(SettingsPath, WhereTheFileLives) {
    const fs::path dir = fresh_dir("settings-path");
    struct Case {
        // An empty optional means the variable is absent, "" that it is set but empty. For want,
        // nullopt means that there is no settings file at all.
        std::optional<std::string> file, appdata, xdg, home, det;
        std::optional<fs::path> want;
    };
    const std::string app = (dir / "app").string(), xdg = (dir / "xdg").string(), home = (dir / "home").string();
    // QZ_SETTINGS_FILE comes first and wins even over QZ_DETERMINISTIC; "0" or "" there turns the
    // file off although APPDATA is set, while " 0" is taken as a path. After it come APPDATA,
    // XDG_CONFIG_HOME and HOME, and an empty APPDATA is passed over.
    const std::vector<Case> cases = {
        {"0", app, {}, {}, {}, std::nullopt},
        {"", app, {}, {}, {}, std::nullopt},
        {" 0", app, {}, {}, {}, fs::path(" 0")},
        {"my.toml", app, {}, {}, "1", fs::path("my.toml")},
        {{}, app, xdg, home, "1", std::nullopt},  // frame-exact runs keep no settings
        {{}, app, xdg, home, {}, fs::path(app) / "quelm" / "settings.toml"},
        {{}, "", xdg, home, {}, fs::path(xdg) / "quelm" / "settings.toml"},
        {{}, {}, {}, home, {}, fs::path(home) / ".config" / "quelm" / "settings.toml"},
        {{}, {}, {}, {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        ScopedEnv env({{"QZ_SETTINGS_FILE", c.file}, {"APPDATA", c.appdata}, {"XDG_CONFIG_HOME", c.xdg},
                       {"HOME", c.home}, {"QZ_DETERMINISTIC", c.det}, {"QZ_SCREENSHOT_FRAME", std::nullopt},
                       {"QZ_DUMP_FRAMES", std::nullopt}});
        EXPECT_EQ(settings_file_path(), c.want) << c.file.value_or("-") << " " << c.appdata.value_or("-");
    }
}

// The carry-over runs once per process, so it is checked in a fresh quelm.
TEST(SettingsPath, OlderFileIsCopiedOnceAndKept) {
    const fs::path app = fresh_dir("settings-carry");
    write_file(app / "vostrel" / "settings.toml", "hud = sharp\n");
    const ProgramRun run = run_program(quelm_binary(), {"--data-dir", (app / "none").string()}, {{"APPDATA", app.string()}});
    EXPECT_EQ(read_file(app / "quelm" / "settings.toml"), "hud = sharp\n");
    EXPECT_TRUE(fs::exists(app / "vostrel" / "settings.toml"));
    EXPECT_EQ(run.out, "render settings: copied " + (app / "vostrel" / "settings.toml").string() + " to " +
                           (app / "quelm" / "settings.toml").string() + " (the old file is kept)\n");
    // With the current file in place nothing is copied again.
    write_file(app / "vostrel" / "settings.toml", "hud = original\n");
    // This is a new process, so the once-per-process rule cannot be what stops the copy. The older
    // file now differs, so a second copy would show in the contents as well.
    const ProgramRun again = run_program(quelm_binary(), {"--data-dir", (app / "none").string()}, {{"APPDATA", app.string()}});
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(read_file(app / "quelm" / "settings.toml"), "hud = sharp\n");
}

}  // namespace
}  // namespace qz::engine
