#include "core/src/atomic_write.hpp"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qz {
namespace {

namespace fs = std::filesystem;

fs::path fresh_dir(const std::string& name) {
    const fs::path dir = fs::path(QZ_TEST_TMP) / "core" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}

bool leaves_no_temporary(const fs::path& dir) {
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().string().ends_with(".partial")) return false;
    return true;
}

TEST(AtomicWrite, NewAndExistingFiles) {
    const fs::path dir = fresh_dir("atomic-basic");
    const fs::path file = dir / "out.txt";
    ASSERT_TRUE(write_file_atomically(file, "first").ok());
    EXPECT_EQ(contents(file), "first");

    // An existing file keeps its permission bits, however narrow or wide.
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0755}}) {
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        ASSERT_TRUE(write_file_atomically(file, "again").ok());
        EXPECT_EQ(mode_of(file), mode);
        EXPECT_EQ(contents(file), "again");
    }
    // Several slices land one after the other.
    const uint8_t a[] = {'a', 'b'}, b[] = {'c'};
    const std::span<const uint8_t> slices[] = {a, b};
    ASSERT_TRUE(write_file_atomically(file, slices).ok());
    EXPECT_EQ(contents(file), "abc");
    EXPECT_TRUE(leaves_no_temporary(dir));
}

TEST(AtomicWrite, LinksAreWrittenThrough) {
    const fs::path dir = fresh_dir("atomic-links");
    fs::create_directories(dir / "real");
    const fs::path target = dir / "real" / "settings.toml";
    std::ofstream(target) << "old";
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    // A relative link, and a link to that link.
    fs::create_symlink("real/settings.toml", dir / "link");
    fs::create_symlink(dir / "link", dir / "link2");
    for (const char* name : {"link", "link2"}) {
        ASSERT_TRUE(write_file_atomically(dir / name, name).ok());
        EXPECT_TRUE(fs::is_symlink(dir / name));
        EXPECT_EQ(contents(target), name);
        EXPECT_EQ(mode_of(target), 0600);
    }
    // A dangling link creates the file it names.
    fs::create_symlink("real/new.toml", dir / "dangling");
    ASSERT_TRUE(write_file_atomically(dir / "dangling", "made").ok());
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_EQ(contents(dir / "real" / "new.toml"), "made");
    // A loop is refused.
    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    const auto looped = write_file_atomically(dir / "loop-a", "x");
    ASSERT_FALSE(looped.ok());
    EXPECT_EQ(looped.error().step, WriteFault::Step::Target);
    EXPECT_TRUE(leaves_no_temporary(dir));
}

TEST(AtomicWrite, OnlyARegularFileIsReplaced) {
    const fs::path dir = fresh_dir("atomic-special");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    fs::create_directories(dir / "folder");
    fs::create_symlink(dir / "pipe", dir / "pipe-link");
    struct Case {
        fs::path path;
        const char* text;
    };
    const Case cases[] = {
        {dir / "pipe", "a named pipe, not a regular file"},
        {dir / "pipe-link", "a named pipe, not a regular file"},
        {dir / "folder", "a folder, not a regular file"},
        {"/dev/null", "a character device, not a regular file"},
    };
    for (const Case& c : cases) {
        const auto r = write_file_atomically(c.path, "x");
        ASSERT_FALSE(r.ok()) << c.path;
        EXPECT_EQ(r.error().step, WriteFault::Step::Target);
        EXPECT_EQ(r.error().at, c.path);
        EXPECT_EQ(r.error().text(), c.text);
    }
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
    EXPECT_TRUE(fs::is_symlink(dir / "pipe-link"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(leaves_no_temporary(dir));
}

TEST(AtomicWrite, FailedStepsNameTheirFile) {
    const fs::path dir = fresh_dir("atomic-fail");
    const auto no_folder = write_file_atomically(dir / "missing" / "out.txt", "x");
    ASSERT_FALSE(no_folder.ok());
    EXPECT_EQ(no_folder.error().step, WriteFault::Step::Create);
    EXPECT_EQ(no_folder.error().at, temporary_path_for(dir / "missing" / "out.txt"));
    EXPECT_EQ(no_folder.error().error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(no_folder.error().text(), "No such file or directory");

    // A stale temporary of this process number is replaced, not written through.
    const fs::path file = dir / "out.txt";
    fs::create_symlink(dir / "elsewhere", temporary_path_for(file));
    ASSERT_TRUE(write_file_atomically(file, "fine").ok());
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    EXPECT_EQ(contents(file), "fine");
}

// A full disk: a tmpfs of a few pages, where one can be mounted (root).
TEST(AtomicWrite, FullDiskKeepsTheOldFile) {
    const fs::path dir = fresh_dir("atomic-full");
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    const fs::path file = dir / "out.bin";
    ASSERT_TRUE(write_file_atomically(file, "old").ok());
    const std::string big(64 * 1024, 'x');
    const auto r = write_file_atomically(file, big);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().step, WriteFault::Step::Write);
    EXPECT_TRUE(r.error().disk_full());
    EXPECT_EQ(contents(file), "old");
    EXPECT_TRUE(leaves_no_temporary(dir));
    ::umount(dir.c_str());
}

}  // namespace
}  // namespace qz
