// quelm-demo-folder never loses a file it did not write nor leaves a file
// half written: `.` and links name the folder itself, a folder holding
// anything else is refused with that entry named, a second run waits its
// turn, and a full disk leaves the folder as it was.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <map>
#include <string>

#include <fmt/format.h>

#include "core/src/files.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

fs::path tool() { return fs::path(QZ_BINARY_DIR) / "bin" / "quelm-demo-folder"; }

ProgramRun run_tool(const fs::path& folder) { return run_program(tool(), {folder.string()}, {}); }

// Every file under `dir` with its bytes.
std::map<std::string, std::string> files_of(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[e.path().lexically_relative(dir).string()] = read_file(e.path());
    return out;
}

bool holds_staging(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with(".quelm-demo-folder.")) return true;
    return false;
}

class DemoFolderToolTest : public ::testing::Test {
protected:
    void TearDown() override {
        // A case stopped half way leaves its small volume mounted.
        ::umount2((root / "volume").c_str(), MNT_DETACH);
        fs::remove_all(root);
    }
    // A folder of the test's own: ctest runs the cases at once.
    const fs::path root =
        fresh_dir(std::string("demo-folder-safety-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

// Written over itself through `.` and through a link: the same files, the
// link still a link; a run cannot empty the folder it is started in.
TEST_F(DemoFolderToolTest, DotAndALinkNameTheFolderItself) {
    const fs::path demo = root / "demo";
    ASSERT_EQ(run_tool(demo).status, 0);
    const auto written = files_of(demo);
    ASSERT_TRUE(written.contains("toc.bin"));
    ASSERT_TRUE(written.contains("levels/01/overlay.bin"));

    const ProgramRun dot = run_program(
        "/bin/sh", {"-c", "cd '" + demo.string() + "' && exec '" + tool().string() + "' ."}, {});
    EXPECT_EQ(dot.status, 0) << dot.err;
    EXPECT_NE(dot.out.find("--data-dir " + fs::canonical(demo).string()), std::string::npos) << dot.out;
    EXPECT_EQ(files_of(demo), written);

    fs::create_directory_symlink(demo, root / "link");
    const ProgramRun linked = run_tool(root / "link");
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_TRUE(fs::is_symlink(root / "link"));
    EXPECT_EQ(files_of(demo), written);
    EXPECT_FALSE(holds_staging(demo));

    fs::create_directory_symlink(root / "nowhere", root / "dangling");
    const ProgramRun dangling = run_tool(root / "dangling");
    EXPECT_EQ(dangling.status, 1);
    EXPECT_NE(dangling.err.find("which does not exist; nothing written"), std::string::npos) << dangling.err;
    EXPECT_FALSE(fs::exists(root / "nowhere"));
}

// A data folder (its toc.bin there) that holds one file more, at its top or
// deep in it, or a link: refused with that entry named, nothing touched.
TEST_F(DemoFolderToolTest, AFolderHoldingAnythingElseIsRefusedWithItsFirstForeignEntryNamed) {
    struct Case {
        const char* what;
        const char* foreign;  // relative to the folder
        bool link;
    };
    const Case cases[] = {
        {"a file at the top", "notes.txt", false},
        {"a file in a level folder", "levels/01/mine.bin", false},
        {"a link where a file of its own is", "global/save_game.bin", true},
        {"a folder of its own", "saves", false},
    };
    for (const Case& c : cases) {
        const fs::path demo = root / "data";
        fs::remove_all(demo);
        ASSERT_EQ(run_tool(demo).status, 0) << c.what;
        const fs::path at = demo / c.foreign;
        if (c.link) {
            fs::remove(at);
            fs::create_symlink(root / "elsewhere.bin", at);
        } else if (std::string(c.foreign) == "saves") {
            fs::create_directories(at / "slot");
        } else {
            write_file(at, "keep me");
        }
        const auto before = files_of(demo);
        const ProgramRun refused = run_tool(demo);
        EXPECT_EQ(refused.status, 1) << c.what;
        EXPECT_NE(refused.err.find("holds " + std::string(c.foreign) + ", which is not a file of the demo folder; "
                                   "nothing written"),
                  std::string::npos)
            << c.what << ": " << refused.err;
        EXPECT_EQ(files_of(demo), before) << c.what;
        EXPECT_FALSE(holds_staging(demo)) << c.what;
        EXPECT_TRUE(fs::is_symlink(at) == c.link) << c.what;
    }
}

// While another run holds the folder's lock, a run writes nothing and says so.
TEST_F(DemoFolderToolTest, ASecondRunAtOnceIsRefusedWithTheLocksMessage) {
    const fs::path demo = root / "demo";
    ASSERT_EQ(run_tool(demo).status, 0);
    const auto before = files_of(demo);
    const UniqueFd held(::open(demo.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(held.get(), 0);
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    const ProgramRun second = run_tool(demo);
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("another quelm-demo-folder is writing"), std::string::npos) << second.err;
    EXPECT_EQ(files_of(demo), before);
    ::flock(held.get(), LOCK_UN);
    EXPECT_EQ(run_tool(demo).status, 0);
}

// A small volume (a tmpfs, where one can be mounted): a new folder that does
// not fit is not left behind, and an earlier folder with no room for a second
// copy stays whole; both fail with status 1 and the file named.
TEST_F(DemoFolderToolTest, AFullDiskLeavesTheFolderAsItWas) {
    const fs::path volume = root / "volume";
    fs::create_directories(volume);
    if (::mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=700k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    const ProgramRun fresh = run_tool(volume / "demo");
    EXPECT_EQ(fresh.status, 1);
    EXPECT_NE(fresh.err.find("cannot write its"), std::string::npos) << fresh.err;
    EXPECT_NE(fresh.err.find("is left as it was"), std::string::npos) << fresh.err;
    EXPECT_TRUE(fs::is_empty(volume));

    // Room for one copy and a little more: the second run's staging does not fit.
    ASSERT_EQ(::mount("tmpfs", volume.c_str(), "tmpfs", MS_REMOUNT, "size=8m"), 0);
    ASSERT_EQ(run_tool(volume / "demo").status, 0);
    const auto before = files_of(volume / "demo");
    uint64_t bytes = 0;
    for (const auto& [name, content] : before) bytes += content.size();
    const std::string tight = "size=" + std::to_string(bytes + bytes / 2);
    ASSERT_EQ(::mount("tmpfs", volume.c_str(), "tmpfs", MS_REMOUNT, tight.c_str()), 0);
    const ProgramRun again = run_tool(volume / "demo");
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("cannot write its"), std::string::npos) << again.err;
    EXPECT_EQ(files_of(volume / "demo"), before);
    EXPECT_FALSE(holds_staging(volume / "demo"));
    ::umount(volume.c_str());
}

// Anything but one folder's name is told how the tool is used (status 2), and
// a path that is no folder, or where no folder can be made, is refused with
// what it is; nothing is written anywhere. The runs start in the test's
// folder, so that a name taken for a folder would land there.
TEST_F(DemoFolderToolTest, AnythingButAFolderIsRefusedAndNothingIsWritten) {
    const auto run_in_root = [&](const std::string& args) {
        return run_program("/bin/sh", {"-c", "cd '" + root.string() + "' && exec '" + tool().string() + "' " + args},
                           {});
    };
    for (const char* args : {"", "''", "-h", "--help", "-", "one two"}) {
        const ProgramRun misuse = run_in_root(args);
        EXPECT_EQ(misuse.status, 2) << args;
        EXPECT_TRUE(misuse.err.starts_with("usage: quelm-demo-folder <folder>\n")) << args << ": " << misuse.err;
        EXPECT_TRUE(fs::is_empty(root)) << args;
    }

    const fs::path real = fs::canonical(root);  // as the tool names it
    write_file(root / "plain", "keep me");
    const ProgramRun file = run_tool(root / "plain");
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.err, "quelm-demo-folder: " + (real / "plain").string() +
                            " is a regular file, not a folder; nothing written. Give a new folder's name\n");
    const ProgramRun under = run_tool(root / "plain" / "demo");
    EXPECT_EQ(under.status, 1);
    EXPECT_TRUE(under.err.starts_with("quelm-demo-folder: cannot make the folder " + (real / "plain" / "demo").string()))
        << under.err;
    EXPECT_EQ(files_of(root), (std::map<std::string, std::string>{{"plain", "keep me"}}));

    const ProgramRun made = run_tool(root / "demo");
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, "demo folder written to " + (real / "demo").string() +
                            "\nplay it: QZ_LEVEL=1 quelm --data-dir " + (real / "demo").string() + "\n");
}

// A staging folder that a killed run left (any process number) is cleared by
// the next run; an entry that only looks like one, or sits below the top, is
// somebody else's and refused by name. Of several foreign entries the first
// in name order is named.
TEST_F(DemoFolderToolTest, AKilledRunsStagingIsClearedAndALookAlikeIsForeign) {
    const fs::path demo = root / "demo";
    ASSERT_EQ(run_tool(demo).status, 0);
    const auto written = files_of(demo);
    for (const char* pid : {"1090", "7"}) {
        write_file(demo / fmt::format(".quelm-demo-folder.{}.partial", pid) / "levels/01/overlay.bin", "half");
        const ProgramRun rerun = run_tool(demo);
        EXPECT_EQ(rerun.status, 0) << pid << ": " << rerun.err;
        EXPECT_FALSE(holds_staging(demo)) << pid;
        EXPECT_EQ(files_of(demo), written) << pid;
    }
    for (const char* look_alike : {".quelm-demo-folder..partial", ".quelm-demo-folder.10a.partial",
                                   ".quelm-demo-folder.42", "notes.partial", "levels/.quelm-demo-folder.42.partial"}) {
        write_file(demo / look_alike / "kept.bin", "keep me");
        const ProgramRun refused = run_tool(demo);
        EXPECT_EQ(refused.status, 1) << look_alike;
        EXPECT_NE(refused.err.find(fmt::format("holds {}, which is not a file of the demo folder", look_alike)),
                  std::string::npos)
            << look_alike << ": " << refused.err;
        EXPECT_EQ(read_file(demo / look_alike / "kept.bin"), "keep me") << look_alike;
        fs::remove_all(demo / look_alike);
    }
    for (const char* name : {"m.txt", "a.txt", "z.txt"}) write_file(demo / name, name);
    const ProgramRun several = run_tool(demo);
    EXPECT_EQ(several.status, 1);
    EXPECT_NE(several.err.find("holds a.txt, which"), std::string::npos) << several.err;
}

// A folder of its own that the run may not read (a folder of another user's)
// is named and nothing is written, where the walk over it stopped the tool.
// Root reads every folder: the run then takes a plain user's rights.
TEST_F(DemoFolderToolTest, AFolderItMayNotReadIsNamedAndNothingIsWritten) {
    const fs::path demo = root / "demo";
    ASSERT_EQ(run_tool(demo).status, 0);
    const auto before = files_of(demo);
    const fs::path unreadable = demo / "levels" / "01";
    const fs::perms open = fs::status(unreadable).permissions();
    ProgramRun run;
    if (::geteuid() == 0) {
        if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv to run the tool as a plain user";
        constexpr uid_t kPlainUser = 65534;
        ASSERT_EQ(::chown(demo.c_str(), kPlainUser, kPlainUser), 0);
        for (const auto& e : fs::recursive_directory_iterator(demo))
            ASSERT_EQ(::lchown(e.path().c_str(), kPlainUser, kPlainUser), 0);
        fs::permissions(unreadable, fs::perms::none);
        run = run_program("/usr/bin/setpriv",
                          {"--reuid=65534", "--regid=65534", "--clear-groups", tool().string(), demo.string()}, {});
    } else {
        fs::permissions(unreadable, fs::perms::none);
        run = run_tool(demo);
    }
    fs::permissions(unreadable, open);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "quelm-demo-folder: cannot read " + (fs::canonical(demo) / "levels" / "01").string() +
                           ": Permission denied; nothing written. Give yourself the right to read it, or give another "
                           "folder\n");
    EXPECT_EQ(files_of(demo), before);
    EXPECT_FALSE(holds_staging(demo));
}

}  // namespace
}  // namespace qz::engine
