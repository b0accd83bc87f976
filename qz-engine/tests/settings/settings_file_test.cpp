/*
 * Checks the settings file through its whole life: finding its path, reading keys, naming faulty
 * lines, and writing single keys without disturbing the rest. Some tests work on plain strings;
 * the others point QZ_SETTINGS_FILE at a temporary folder and compare file contents and console
 * output exactly. Where the real environment or once-per-process behaviour matters, the work is
 * done in a forked child or in a freshly started program. Reader and writer must agree on which
 * line counts as a key's line, and a file that cannot be read must never be replaced.
 */
#include "qz_build_paths.hpp"
#include "qz-engine/src/settings/settings_file.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <fmt/format.h>

#include "core/src/switches.hpp"
#include "core/src/utf8.hpp"
#include "core/src/version.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/settings/settings_keys.hpp"
#include "qz-engine/tests/support/form_lists.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

TEST(SettingsFile, ReadingKeys) {
    // The text mixes what a hand-edited file may hold: CRLF and LF endings, a section, quotes, a
    // key given twice and a last line without a newline.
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
    // A value runs from the first "=" to the end of the line or a trailing comment, so "a=b" stays
    // whole, and case is kept ("Far"). An empty value is "", not a missing key. Sections do not
    // scope keys and are no keys themselves. The "# comment" row shows that this function does not
    // skip comment lines.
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

// Each line of the file that is no setting, or whose value the setting does
// not take, is said with the file and its line number.
TEST(SettingsFile, FaultyLinesAreNamedWithTheirLine) {
    // Nothing is opened here: the text is handed over directly and the path only appears in the
    // messages.
    const fs::path file = "/cfg/settings.toml";
    struct Case {
        std::string line;
        std::string problem;  // empty: a line the file may hold
    };
    // The wording after "using" differs by key because it tells what takes the place of the
    // refused value. For anti_aliasing that is the msaa line first, and the original only after
    // it.
    const std::vector<Case> cases = {
        {"", ""},
        {"   ", ""},
        {"# anti_aliasing = purple", ""},
        {"[graphics]", ""},
        {"anti_aliasing = \"4x\"   # mine", ""},
        {"hud=sharp", ""},
        {"detail = maximum", ""},
        {"textures = smooth", ""},
        {"msaa = 8", ""},
        {"shadows = off", ""},
        {"aspect = 16:9", ""},
        {"resolution = 1080p", ""},
        {"fullscreen = 1", ""},
        {"language = 3", ""},
        {"memcard_dir = ../cards", ""},
        {"anti_aliasing = purple", "anti_aliasing = \"purple\" is not original, off, 2x, 4x or 8x; using the msaa line, "
                                   "else original"},
        {"detail = Far", "detail = \"Far\" is not original, far, farther or maximum; using original"},
        {"msaa = 3", ""},  // a count of no anti-aliasing setting reads as off
        {"msaa = four", "msaa = \"four\" is not a sample count; using original"},
        {"shadows = no", "shadows = \"no\" is not on or off; using on"},
        {"fullscreen = yes", "fullscreen = \"yes\" is not 0 or 1; using windowed"},
        {"aspect = wide", "aspect = \"wide\" is not 4:3, 16:10, 16:9 or fill; using 4:3"},
        {"hud = Sharp", "hud = \"Sharp\" is not original or sharp; using original"},
        {"textures = blurry", "textures = \"blurry\" is not original, smooth or sharp; using original"},
        {"resolution =", "resolution = \"\" is not window, 416p, 720p, 1080p, 1440p or 2160p; using window"},
        {"language = english", "language = \"english\" is not a language number; using the system's language"},
        {"antialiasing = 4x", "no setting is called \"antialiasing\"; the line is ignored"},
        {"= 4x", "no setting is called \"\"; the line is ignored"},
        {"purple", "\"purple\" is not a key = value line; it is ignored"},
        {"[graphics", "\"[graphics\" is not a key = value line; it is ignored"},
    };
    for (const Case& c : cases) {
        // Third line, between two good ones; CRLF endings change nothing.
        for (const char* end : {"\n", "\r\n"}) {
            const std::string text = fmt::format("hud = sharp{0}# mine{0}{1}{0}detail = far", end, c.line);
            const std::vector<std::string> want =
                c.problem.empty() ? std::vector<std::string>{}
                                  : std::vector<std::string>{"render settings: /cfg/settings.toml, line 3: " + c.problem};
            EXPECT_EQ(settings_file_problems(file, text), want) << c.line;
        }
        // The readers take no value the form refuses.
        if (const size_t eq = c.line.find('='); eq != std::string::npos && !c.line.starts_with('#')) {
            // Only lines with an "=" that are not comments have a key to check, so "purple" and
            // "[graphics" never get here.
            const std::string key(qz::trim_ws(std::string_view(c.line).substr(0, eq)));
            const std::string value = settings_value_in(c.line, key).value_or("");
            // An unknown key has no form that could refuse its value, so settings_value_valid is
            // expected to be true for it although the line itself is reported.
            EXPECT_EQ(settings_value_valid(key, value), c.problem.empty() || c.problem.starts_with("no setting"))
                << c.line;
        }
    }
}

// A form that lists its values names what the key takes.
TEST(SettingsFile, EachFormListsTheValuesItsKeyTakes) {
    size_t lists = 0;
    for (const SettingsKey& k : settings_keys()) {
        bool exactly = false;
        // A key may come without a check function; it then yields an empty list and is skipped,
        // since k.valid could not be called below.
        const std::vector<std::string> values = k.valid ? listed_values(k.form, exactly) : std::vector<std::string>{};
        if (values.empty()) continue;
        ++lists;
        for (const std::string& v : values) {
            EXPECT_TRUE(k.valid(v)) << k.key << ": " << v;
            // A listed value has to pass with blanks around it too.
            EXPECT_TRUE(k.valid(" " + v + " ")) << k.key << ": " << v;
        }
        for (const char* probe : kFormProbes) {
            // The test runs both ways: a probe that the form's text lists must be taken, and one
            // that it does not list must be refused. This keeps the message shown to the user and
            // the check itself in step.
            const bool listed = std::find(values.begin(), values.end(), probe) != values.end();
            EXPECT_EQ(k.valid(probe), listed) << k.key << " (" << k.form << "): " << probe;
        }
    }
    // Without this count the loop would also pass if no form could be split into values. Adding or
    // removing a key with a listed form changes the number.
    EXPECT_EQ(lists, 8u);
}

// A faulty line is said once per version of the file, however often the
// file is read; the readers keep their defaults.
TEST(SettingsFile, AFaultyValueIsSaidOnceAndTheDefaultUsed) {
    const fs::path file = fresh_dir("settings-faulty") / "settings.toml";
    write_file(file, "anti_aliasing = purple\nhud = sharp\n");
    // The graphics switches are cleared because a set one would replace the file's value and hide
    // what the reader made of it.
    ScopedEnv env({{"QZ_SETTINGS_FILE", file.string()}, {"QZ_GFX_PRESET", std::nullopt},
                   {"QZ_GFX_ANTI_ALIASING", std::nullopt}, {"QZ_MSAA", std::nullopt}, {"QZ_GFX_HUD", std::nullopt},
                   {"QZ_GFX_TEXTURES", std::nullopt}, {"QZ_GFX_DETAIL", std::nullopt}});
    ::testing::internal::CaptureStderr();
    // This first read reports the faulty line. The two reads after it are silent, which the exact
    // comparison of the captured text proves.
    EXPECT_EQ(settings_read_key("anti_aliasing"), std::nullopt);
    EXPECT_EQ(settings_read_key("hud"), "sharp");
    const GraphicsSettings s = load_graphics_settings();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "render settings: " + file.string() +
                  ", line 1: anti_aliasing = \"purple\" is not original, off, 2x, 4x or 8x; using the msaa line, else "
                  "original\n");
    // There is no msaa line in this version to fall back on, so the result is Original.
    EXPECT_EQ(s.aa, AntiAliasing::Original);
    EXPECT_EQ(s.hud, HudStyle::SharpPixels);
    // A new version of the file is read again, and said again.
    write_file(file, "msaa = 4\nanti_aliasing = purple\nhud = sharp\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(load_graphics_settings().aa, AntiAliasing::X4) << "the msaa line, as without the faulty one";
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(", line 2: anti_aliasing = \"purple\" "), std::string::npos);
}

TEST(SettingsFile, WritingKeysKeepsEveryOtherLine) {
    struct Case {
        const char* what;
        std::string text;
        std::string want;  // after setting textures = sharp
    };
    // A key that exists is changed in place, on its first line only, since that is the line the
    // reader takes. A new key goes to the end, after a missing final newline has been added, and
    // ends its line as the file's first line does. Only an empty file gets the header. In the last
    // case "smooth# mine" becomes "sharp # mine": a blank is put before the comment.
    const std::vector<Case> cases = {
        {"empty file", "", std::string(kSettingsHeader) + "\ntextures = sharp\n"},
        {"only the first line of the key, the one that is read",
         "# mine\n\n[x]\ntextures=a\nhud = b\n[y]\ntextures = c", "# mine\n\n[x]\ntextures = sharp\nhud = b\n[y]\ntextures = c\n"},
        {"a commented key is not the key", "# textures = old\nother = 1\n",
         "# textures = old\nother = 1\ntextures = sharp\n"},
        {"line endings stay, new lines end as the first", "# mine\r\nhud = b\r\ntextures = a\r\n",
         "# mine\r\nhud = b\r\ntextures = sharp\r\n"},
        {"a new key in a CRLF file", "# mine\r\nhud = b", "# mine\r\nhud = b\r\ntextures = sharp\r\n"},
        {"mixed endings each stay", "a = 1\nb = 2\r\ntextures = x\n", "a = 1\nb = 2\r\ntextures = sharp\n"},
        {"a trailing comment stays", "textures = smooth   # my choice\n", "textures = sharp   # my choice\n"},
        {"a comment without a blank before it", "textures=smooth# mine\n", "textures = sharp # mine\n"},
    };
    for (const Case& c : cases) {
        const std::string out = settings_with_key(c.text, "textures", "sharp");
        EXPECT_EQ(out, c.want) << c.what;
        // Reading the result back ties the writer's choice of line to the reader's.
        EXPECT_EQ(settings_value_in(out, "textures"), "sharp") << c.what;
    }
}

// The settings file as the writer finds it on the disk: a link to the real
// file, a narrow mode, CRLF lines and several sections.
TEST(SettingsFile, TheWriterKeepsTheUsersFile) {
    const fs::path dir = fresh_dir("settings-users-file");
    const fs::path real = dir / "dotfiles" / "quelm.toml";
    write_file(real, "# mine\r\n[a]\r\nhud = original  # keep\r\n[b]\r\nhud = original\r\n");
    // The owner-only mode must survive the save; a newly created replacement file would get a mode
    // of its own unless the old one is carried over.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path link = dir / "settings.toml";
    // The target is relative, so it resolves from the folder of the link and not from the working
    // directory.
    fs::create_symlink("dotfiles/quelm.toml", link);
    ScopedEnv env({{"QZ_SETTINGS_FILE", link.string()}});
    ::testing::internal::CaptureStdout();
    settings_write_key("hud", "sharp");
    // The message names the path as it was configured, which is the link and not the file behind
    // it.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "render settings: saved hud = sharp to " + link.string() + "\n");
    // A rename onto the link's own path would have put a regular file in its place and left the
    // real file unchanged.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(real), "# mine\r\n[a]\r\nhud = sharp  # keep\r\n[b]\r\nhud = original\r\n");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(settings_read_key("hud"), "sharp");
    for (const auto& e : fs::recursive_directory_iterator(dir))
        EXPECT_FALSE(e.path().string().ends_with(".partial")) << e.path();
}

// The options page's save in a process of its own, started with a real
// environment: the settings file at its default place under
// XDG_CONFIG_HOME, found and written as the program does. What it printed.
std::string save_options_in_a_fresh_process(const fs::path& config_home, const GraphicsSettings& s,
                                            const fs::path& out_file) {
    // The child gets a copy of the parent's memory, so whatever it does to the environment, the
    // switches and stdout stays out of the test process. It leaves through _exit, which skips the
    // exit handlers and stdio buffers inherited from the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
        // Each of these could send the save elsewhere or turn it off, so XDG_CONFIG_HOME alone is
        // left to decide the place.
        for (const char* name : {"APPDATA", "QZ_SETTINGS_FILE", "QZ_DETERMINISTIC", "QZ_SCREENSHOT_FRAME",
                                 "QZ_DUMP_FRAMES"})
            ::unsetenv(name);
        // The switches are held apart from the environment, so the child has to load them again
        // after changing it.
        set_switch_values(SwitchValues::from_environment());
        // 127 marks a child that could not redirect its output; the parent's status check then
        // fails.
        if (!std::freopen(out_file.c_str(), "w", stdout)) ::_exit(127);
        settings_write_graphics(s);
        // Needed because _exit does not flush stdio, and the text still in the buffer would be
        // lost.
        std::fflush(stdout);
        ::_exit(0);
    }
    // Should waitpid fail, -1 stays here, which does not count as a normal exit, so the check
    // below fails as well.
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return read_file(out_file);
}

// The user's own settings file as people keep them: behind a link into a
// folder of their own, under two names, with CRLF lines, sections and
// comments. The save writes the file itself, keeps its names, its mode and
// its line endings, and changes only the first line of each key.
TEST(SettingsFile, TheOptionsSaveKeepsTheUsersFile) {
    const std::string crlf =
        "# my settings\r\n[graphics]\r\nanti_aliasing = off   # my choice\r\nhud = original\r\n[other]\r\n"
        "hud = original\r\ndetail=far # far enough\r\n";
    // Traced from the text above: anti_aliasing and the first hud change where they stand, the hud
    // under [other] stays, "detail=far" gets the spaced form and keeps its comment, and textures,
    // which was absent, is appended with a CRLF ending.
    const std::string crlf_saved =
        "# my settings\r\n[graphics]\r\nanti_aliasing = 8x   # my choice\r\nhud = sharp\r\n[other]\r\n"
        "hud = original\r\ndetail = maximum # far enough\r\ntextures = sharp\r\n";
    const std::string lf = "hud = original\ntextures = smooth\n";
    // hud and textures change in place. The two absent keys are appended in the order of saving,
    // so anti_aliasing comes before detail.
    const std::string lf_saved = "hud = sharp\ntextures = sharp\nanti_aliasing = 8x\ndetail = maximum\n";
    struct Case {
        const char* what;
        // Makes the files under `dir`; `settings` is the default place
        // (`dir`/config/quelm/settings.toml). The file that holds the text.
        std::function<fs::path(const fs::path& dir, const fs::path& settings)> make;
        std::string text, saved;
        mode_t mode;
    };
    const std::vector<Case> cases = {
        {"a relative link into a folder of the user's",
         [](const fs::path& dir, const fs::path& settings) {
             fs::create_directories(dir / "dotfiles");
             // Resolved from config/quelm, so two steps up lead to the case's own folder.
             fs::create_symlink("../../dotfiles/quelm.toml", settings);
             return dir / "dotfiles" / "quelm.toml";
         },
         crlf, crlf_saved, 0600},
        {"a link to a link", [](const fs::path& dir, const fs::path& settings) {
             fs::create_directories(dir / "dotfiles");
             fs::create_symlink(dir / "dotfiles" / "quelm.toml", dir / "dotfiles" / "current.toml");
             // The default place now leads through current.toml to quelm.toml, so following a
             // single link would end at another link.
             fs::create_symlink(dir / "dotfiles" / "current.toml", settings);
             return dir / "dotfiles" / "quelm.toml";
         },
         lf, lf_saved, 0640},
        {"a file of two names", [](const fs::path& dir, const fs::path& settings) {
             fs::create_directories(dir / "backup");
             // A hard link needs an existing file; the case's text is written into it later.
             write_file(settings, "");
             fs::create_hard_link(settings, dir / "backup" / "settings.toml");
             return settings;
         },
         crlf, crlf_saved, 0600},
    };
    for (const Case& c : cases) {
        // The case's index names the folder. This works because `c` is a reference into the
        // vector; a copy would have an unrelated address.
        const fs::path dir = fresh_dir(std::string("settings-options-save-") + std::to_string(&c - cases.data()));
        const fs::path settings = dir / "config" / "quelm" / "settings.toml";
        // Has to exist before `make` runs, which puts a link or a file into it.
        fs::create_directories(settings.parent_path());
        const fs::path real = c.make(dir, settings);
        write_file(real, c.text);
        // Set by chmod after writing, because the mode given at creation is subject to the umask.
        ASSERT_EQ(::chmod(real.c_str(), c.mode), 0) << c.what;
        struct stat before {};
        ASSERT_EQ(::stat(real.c_str(), &before), 0);

        const std::string said =
            save_options_in_a_fresh_process(dir / "config", {AntiAliasing::X8, HudStyle::SharpPixels,
                                                             TextureFilter::Sharp, DetailLevel::Maximum},
                                            dir / "out.txt");
        // One line for each key, in the order of saving, each naming the default place even where
        // that is a link.
        std::string want_said;
        for (const char* line : {"anti_aliasing = 8x", "hud = sharp", "textures = sharp", "detail = maximum"})
            want_said += fmt::format("render settings: saved {} to {}\n", line, settings.string());
        EXPECT_EQ(said, want_said) << c.what;
        EXPECT_EQ(read_file(real), c.saved) << c.what;
        struct stat after {};
        ASSERT_EQ(::stat(real.c_str(), &after), 0);
        // The mask drops the file type bits and keeps the permissions together with the setuid,
        // setgid and sticky bits.
        EXPECT_EQ(after.st_mode & 07777, c.mode) << c.what;
        EXPECT_EQ(after.st_nlink, before.st_nlink) << c.what;
        if (before.st_nlink > 1) {
            // Replacing the file by a rename would give this name a new inode and leave the other
            // name with the old text. A file with several names therefore has to be written in
            // place, while one with a single name may change its inode.
            EXPECT_EQ(after.st_ino, before.st_ino) << c.what << ": the names of the file stay the names of one file";
        }
        // `make` returns a path other than `settings` exactly in the cases where `settings` is a
        // link.
        EXPECT_EQ(fs::is_symlink(settings), real != settings) << c.what;
        // Present in the hard link case only: the second name must show the saved text too.
        if (fs::exists(dir / "backup" / "settings.toml")) {
            EXPECT_EQ(read_file(dir / "backup" / "settings.toml"), c.saved) << c.what;
        }
        for (const auto& e : fs::recursive_directory_iterator(dir))
            EXPECT_FALSE(e.path().string().ends_with(".partial")) << c.what << ": " << e.path();
    }
}

// Special files are never read to their end nor waited on: a named pipe and
// an endless device read as unreadable at once, said once, and are left alone.
TEST(SettingsFile, SpecialFilesAreRefusedAtOnce) {
    const fs::path dir = fresh_dir("settings-special");
    const fs::path pipe = dir / "pipe.toml";
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a plain
    // open would hang the test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const fs::path zero = dir / "zero.toml";
    // Reading this device never reaches an end. The link also shows that the type is judged by the
    // target and not by the link.
    fs::create_symlink("/dev/zero", zero);
    struct Case {
        fs::path path;
        const char* why;
    };
    for (const Case& c : {Case{pipe, "a named pipe, not a regular file"},
                          Case{zero, "a character device, not a regular file"}}) {
        ScopedEnv env({{"QZ_SETTINGS_FILE", c.path.string()}});
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(settings_read_key("hud"), std::nullopt);
        EXPECT_EQ(settings_read_key("textures"), std::nullopt);
        // The write has to read the file first to keep its other lines, so it must refuse here.
        // Two reads and one write give one "cannot read" line and one "could not write" line.
        settings_write_key("hud", "sharp");
        const std::string read_line =
            "render settings: cannot read " + c.path.string() + ": " + c.why + "; its settings are not used\n";
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  read_line + "render settings: could not write " + c.path.string() + ": the file could not be read (" +
                      c.why + "); it is left as it is\n");
    }
    // Neither path was replaced by a regular file during the refused write.
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_TRUE(fs::is_symlink(zero));
}

struct SettingsDir : ::testing::Test {
    // `dir`, `file` and `env` build on one another, so their order of declaration matters.
    fs::path dir = fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The cfg folder is not created here, so a first write has to make it.
    fs::path file = dir / "cfg" / "settings.toml";
    ScopedEnv env{{"QZ_SETTINGS_FILE", file.string()}};
};

TEST_F(SettingsDir, WriteCreatesTheFolderAndReportsOnTheConsole) {
    ::testing::internal::CaptureStdout();
    settings_write_key("hud", "sharp");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "render settings: saved hud = sharp to " + file.string() + "\n");
    // A new file starts with the header, followed by the key.
    EXPECT_EQ(read_file(file), std::string(kSettingsHeader) + "\nhud = sharp\n");
    // A second save goes through the existing file and must keep the first key.
    settings_write_key("textures", "smooth");
    EXPECT_EQ(settings_read_key("hud"), "sharp");
    EXPECT_EQ(settings_read_key("textures"), "smooth");
    for (const auto& e : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(e.path().filename(), "settings.toml") << "no temporary file may stay behind";
}

TEST_F(SettingsDir, AFileThatCannotBeReadIsNeverRewritten) {
    // The bytes 0xff and 0xfe never occur in UTF-8. The first line would be valid alone, yet the
    // file is refused as a whole, so hud reads as missing.
    const std::string not_utf8 = "hud = sharp\n\xff\xfe broken\n";
    write_file(file, not_utf8);
    ::testing::internal::CaptureStderr();
    // Writing comes first on purpose: the write itself reads the file, so the "cannot read" line
    // appears here and neither the read nor the second write repeats it.
    settings_write_key("hud", "original");
    EXPECT_EQ(settings_read_key("hud"), std::nullopt);
    settings_write_key("hud", "original");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(file), not_utf8);
    // The file is said to be unreadable once, when it is read; each write that
    // it refuses says so.
    const std::string refused = "render settings: could not write " + file.string() +
                                ": the file could not be read (it is not UTF-8 text); it is left as it is\n";
    EXPECT_EQ(err, "render settings: cannot read " + file.string() +
                       ": it is not UTF-8 text; its settings are not used\n" + refused + refused);

    // A folder where the file should be: unreadable too, and left alone.
    fs::remove(file);
    // The inner folder shows afterwards whether the contents were left alone.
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
    settings_write_key("hud", "original");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(file), "hud = sharp\n");
    // rfind with position 0 matches only at the start. The rest of the message, the reason for the
    // failure, is left open.
    EXPECT_EQ(err.rfind("render settings: could not write " + file.string() + ": ", 0), 0u) << err;
    // A stray temporary file of an earlier run does not disturb reading.
    EXPECT_EQ(settings_read_key("hud"), "sharp");
}

TEST(SettingsPath, WhereTheFileLives) {
    const fs::path dir = fresh_dir("settings-path");
    struct Case {
        std::optional<std::string> file, appdata, xdg, home, det;
        std::optional<fs::path> want;
    };
    const std::string app = (dir / "app").string(), xdg = (dir / "xdg").string(), home = (dir / "home").string();
    // QZ_SETTINGS_FILE comes first: "0" and "" turn the file off, and any other text is taken as
    // it is, so " 0" with its blank is a path. A named file counts even with QZ_DETERMINISTIC set,
    // which otherwise gives no path. After that come APPDATA, XDG_CONFIG_HOME and HOME with
    // .config; an empty APPDATA is passed over like an unset one.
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
        // Everything that could influence the path is set or cleared for each case, so the
        // machine's own environment cannot decide the result.
        ScopedEnv env({{"QZ_SETTINGS_FILE", c.file}, {"APPDATA", c.appdata}, {"XDG_CONFIG_HOME", c.xdg},
                       {"HOME", c.home}, {"QZ_DETERMINISTIC", c.det}, {"QZ_SCREENSHOT_FRAME", std::nullopt},
                       {"QZ_DUMP_FRAMES", std::nullopt}});
        EXPECT_EQ(settings_file_path(), c.want) << c.file.value_or("-") << " " << c.appdata.value_or("-");
    }
}

// The carry-over runs once per process, the first time the settings are
// asked for, so it is checked in a fresh quelm: the second game's start reads
// them while its plug-ins are built, then ends where its front end is missing.
TEST(SettingsPath, OlderFileIsCopiedOnceAndKept) {
    const fs::path app = fresh_dir("settings-carry");
    const fs::path data = fs::path(QZ_TEST_TMP) / "synthetic" / "settings-carry-data";
    write_second_game_folder(data, 0);
    const std::map<std::string, std::string> env = {{"APPDATA", app.string()}};
    // The older file lies in a sibling folder under the same APPDATA.
    write_file(app / "vostrel" / "settings.toml", "hud = sharp\n");
    // A start that ends at the data folder check, or with the version line, has read no settings.
    const ProgramRun early = run_program(quelm_binary(), {"--data-dir", (app / "none").string()}, env);
    EXPECT_EQ(early.status, 3);
    EXPECT_EQ(early.out, "");
    const ProgramRun version = run_program(quelm_binary(), {"--version-json"}, env);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, R"({"name":"quelm","version":")" QZ_VERSION R"(","game":"kep1","data_format":1})" "\n");
    // Neither start above may have created the current folder, or the copy tested next would begin
    // from a different state.
    EXPECT_FALSE(fs::exists(app / "quelm"));

    // The exit status is not checked, because this start is expected to stop after the settings
    // have been read.
    const ProgramRun run = run_program(quelm_binary(), {"--data-dir", data.string()}, env);
    EXPECT_EQ(read_file(app / "quelm" / "settings.toml"), "hud = sharp\n");
    EXPECT_TRUE(fs::exists(app / "vostrel" / "settings.toml"));
    // The leading newline pins the message to the start of a line.
    const std::string copied = "\nrender settings: copied " + (app / "vostrel" / "settings.toml").string() + " to " +
                               (app / "quelm" / "settings.toml").string() + " (the old file is kept)\n";
    const size_t at = run.out.find(copied);
    EXPECT_NE(at, std::string::npos) << run.out << run.err;
    // If the data line were missing, find would give npos, which is not less than any position, so
    // the check would fail.
    EXPECT_LT(run.out.find("data: " + data.string()), at) << "the data folder comes first";
    // Searching from one past the first hit finds a second copy message if there is one.
    EXPECT_EQ(run.out.find(copied, at + 1), std::string::npos) << "copied once";
    // With the current file in place nothing is copied again.
    write_file(app / "vostrel" / "settings.toml", "hud = original\n");
    const ProgramRun again = run_program(quelm_binary(), {"--data-dir", data.string()}, env);
    EXPECT_EQ(again.out.find("render settings: copied"), std::string::npos) << again.out;
    // The older file now says "original", so the unchanged "sharp" shows that the current file was
    // not overwritten.
    EXPECT_EQ(read_file(app / "quelm" / "settings.toml"), "hud = sharp\n");
}

// Without a settings file the file functions neither write nor say anything.
TEST(SettingsPath, NoFileNoWritesNoMessages) {
    const fs::path dir = fresh_dir("settings-none");
    const fs::path cwd = fs::current_path();
    // If "0" or an empty name were ever taken as a relative path, the file would land in the
    // working directory, so an empty folder is made current to show any stray write.
    fs::current_path(dir);
    for (const char* off : {"0", ""}) {
        ScopedEnv env({{"QZ_SETTINGS_FILE", off}});
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        settings_write_key("hud", "sharp");
        EXPECT_EQ(settings_read_key("hud"), std::nullopt);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << off;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << off;
    }
    // The working directory belongs to the whole process and must be put back for the tests that
    // follow.
    fs::current_path(cwd);
    EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
}  // namespace qz::engine
