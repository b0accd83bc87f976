/*
 * Exercises write_file_atomically and the streaming AtomicFile on real files below QZ_TEST_TMP,
 * each test in a folder of its own that is emptied first. The tests look at what a reader would
 * find afterwards: the bytes, the permission bits, whether a link is still a link, and whether a
 * ".partial" file was left behind. Failures are checked by the step and path they report as well
 * as by the old file staying as it was. AtomicFile is driven in the order create, reserve, write,
 * finish, commit, with giving up tested at several points.
 */
#include "qz_build_paths.hpp"
#include "core/src/atomic_write.hpp"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qz {
namespace {

namespace fs = std::filesystem;

// Deletes whatever an earlier run left under this name, so each test needs a name of its own; two
// tests sharing one would remove each other's files.
fs::path fresh_dir(const std::string& name) {
    const fs::path dir = fs::path(QZ_TEST_TMP) / "core" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A file that cannot be opened reads as an empty string, so only a comparison with non-empty text
// also shows that the file exists.
std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Follows links, as stat does, and masks off the file type so that the result compares directly
// with a chmod value.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}

bool leaves_no_temporary(const fs::path& dir) {
    // Searches subfolders too, since a test may write to a target in one, such as "real" in the
    // link test.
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
        // chmod sets the bits exactly, whatever the umask, so the comparison below does not depend
        // on the environment of the run.
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        ASSERT_TRUE(write_file_atomically(file, "again").ok());
        EXPECT_EQ(mode_of(file), mode);
        EXPECT_EQ(contents(file), "again");
    }
    // Several slices land one after the other.
    const uint8_t a[] = {'a', 'b'}, b[] = {'c'};
    const std::span<const uint8_t> slices[] = {a, b};
    // "abc" is shorter than the "again" it replaces, so a leftover tail of the old text would show
    // as well.
    ASSERT_TRUE(write_file_atomically(file, slices).ok());
    EXPECT_EQ(contents(file), "abc");
    EXPECT_TRUE(leaves_no_temporary(dir));
}

TEST(AtomicWrite, LinksAreWrittenThrough) {
    const fs::path dir = fresh_dir("atomic-links");
    fs::create_directories(dir / "real");
    const fs::path target = dir / "real" / "settings.toml";
    // The unnamed stream is closed at the end of this statement, so the text is on file before the
    // writer runs.
    std::ofstream(target) << "old";
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    // A relative link, and a link to that link.
    fs::create_symlink("real/settings.toml", dir / "link");
    fs::create_symlink(dir / "link", dir / "link2");
    // The link's name serves as the text, so the second round cannot pass on bytes left by the
    // first.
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
    // loop-a leads to loop-b and back, so following the links never arrives at a file name.
    fs::create_symlink("loop-a", dir / "loop-b");
    const auto looped = write_file_atomically(dir / "loop-a", "x");
    ASSERT_FALSE(looped.ok());
    EXPECT_EQ(looped.error().step, WriteFault::Step::Target);
    EXPECT_TRUE(leaves_no_temporary(dir));
}

TEST(AtomicWrite, OnlyARegularFileIsReplaced) {
    const fs::path dir = fresh_dir("atomic-special");
    // Opening a pipe for writing normally blocks until a reader appears, so a writer that opened
    // it before checking its type would hang here instead of failing.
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
        // Must be an ASSERT: the error may be read only from a failed result, and the lines below
        // do so.
        ASSERT_FALSE(r.ok()) << c.path;
        EXPECT_EQ(r.error().step, WriteFault::Step::Target);
        // The fault names the path as the caller gave it; for "pipe-link" that is the link and not
        // the pipe behind it.
        EXPECT_EQ(r.error().at, c.path);
        EXPECT_EQ(r.error().text(), c.text);
    }
    // A refusal must also leave the objects in place: a rename over the pipe or the device would
    // have turned them into regular files.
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
    // The folder does not exist and is not created, so the first thing to fail is making the
    // temporary, and the fault names that path instead of the target.
    EXPECT_EQ(no_folder.error().at, temporary_path_for(dir / "missing" / "out.txt"));
    EXPECT_EQ(no_folder.error().error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(no_folder.error().text(), "No such file or directory");

    // A stale temporary of this process number is replaced, not written through.
    const fs::path file = dir / "out.txt";
    // Plants a link under the very name the next write will use for its temporary. Were it opened
    // through the link, "elsewhere" would come into being.
    fs::create_symlink(dir / "elsewhere", temporary_path_for(file));
    ASSERT_TRUE(write_file_atomically(file, "fine").ok());
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    EXPECT_EQ(contents(file), "fine");
}

// The writer that copies stream through: pieces, the reserved size and the
// early write-back change nothing of what lands; until commit() the target
// is untouched, and a writer given up leaves nothing behind.
TEST(AtomicFile, StreamedPiecesAndTheirEnd) {
    const fs::path dir = fresh_dir("atomic-stream");
    const fs::path file = dir / "copy.bin";
    std::ofstream(file) << "old";
    // 196625 bytes, a multiple of none of the piece sizes below, so each case ends with a short
    // piece: 17 bytes for 4096 and 65536, 6625 for 10000.
    std::string bytes(3 * 65536 + 17, '\0');
    // i * 31 alone repeats every 256 bytes. The i / 977 term shifts the pattern along the file, so
    // pieces that are swapped, repeated or misplaced do not compare equal.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / 977);
    // Returns a view into bytes without copying; from + n must not pass its end.
    const auto piece = [&](size_t from, size_t n) {
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()) + from, n);
    };
    struct Case {
        const char* what;
        uint64_t reserve, writeback;
        size_t piece;
    };
    for (const Case& c : {Case{"plain", 0, 0, 4096}, Case{"reserved", bytes.size(), 0, 65536},
                          Case{"reserved beyond its end", bytes.size() * 2, 0, 65536},
                          Case{"write-back every 64 KiB", bytes.size(), 65536, 10000},
                          Case{"write-back every byte", 0, 1, 65536}}) {
        // The round before has committed the full bytes, so the old text is put back; otherwise
        // the check after finish() could not tell an untouched target from a replaced one.
        std::ofstream(file) << "old";
        AtomicWriteOptions options;
        options.writeback_every = c.writeback;
        auto w = AtomicFile::create(file, options);
        ASSERT_TRUE(w.ok()) << c.what;
        EXPECT_EQ(w->target(), file);
        EXPECT_EQ(w->temporary(), temporary_path_for(file));
        w->reserve(c.reserve);
        for (size_t at = 0; at < bytes.size(); at += c.piece)
            ASSERT_TRUE(w->write(piece(at, std::min(c.piece, bytes.size() - at))).ok()) << c.what;
        ASSERT_TRUE(w->finish().ok()) << c.what;
        // finish() completes the temporary only; the target changes at commit().
        EXPECT_EQ(contents(file), "old") << c.what;
        // The case that reserves twice the size shows that the surplus is gone by now: 393250
        // bytes were asked for and 196625 remain.
        EXPECT_EQ(fs::file_size(w->temporary()), bytes.size()) << c.what;
        ASSERT_TRUE(w->commit().ok()) << c.what;
        EXPECT_EQ(contents(file), bytes) << c.what;
        EXPECT_TRUE(leaves_no_temporary(dir)) << c.what;
    }

    // Given up after it was finished, by discard() or by going out of scope
    // (also once moved into another writer): the old file stays.
    for (const int way : {0, 1, 2}) {
        {
            // Way 0 finishes and then discards, way 1 just leaves the scope, and way 2 hands the
            // writer on first. The inner block destroys the writer before the checks that follow
            // it.
            auto w = AtomicFile::create(file);
            ASSERT_TRUE(w.ok());
            ASSERT_TRUE(w->write(piece(0, 100)).ok());
            if (way == 0) {
                ASSERT_TRUE(w->finish().ok());
                w->discard();
            } else if (way == 2) {
                AtomicFile moved = std::move(w).value();
                // The move must not remove the temporary; it goes when the new owner leaves scope.
                EXPECT_TRUE(fs::exists(moved.temporary()));
            }
        }
        // The old file here holds the full bytes from the last committed round, not "old".
        EXPECT_EQ(contents(file), bytes) << way;
        EXPECT_TRUE(leaves_no_temporary(dir)) << way;
    }
}

// The data folder's own files: a link in the file's place is replaced by
// the file and what it named is not touched; a new file has the new mode.
TEST(AtomicFile, ReplacingTheName) {
    const fs::path dir = fresh_dir("atomic-replace");
    const fs::path outside = dir / "outside.txt";
    std::ofstream(outside) << "not ours";
    // Differs from new_mode below, so a new file that took its mode from the link's target would
    // be noticed.
    ASSERT_EQ(::chmod(outside.c_str(), 0600), 0);
    fs::create_symlink(outside, dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    AtomicWriteOptions options;
    options.links = AtomicWriteOptions::Links::Replace;
    options.new_mode = 0640;
    // umask can be read only by setting it, so it is set to 0 and put back at once. It belongs to
    // the whole process; a file created in between would get wider permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    for (const char* name : {"link", "dangling", "new"}) {
        ASSERT_TRUE(write_file_atomically(dir / name, name, options).ok()) << name;
        EXPECT_FALSE(fs::is_symlink(dir / name)) << name;
        EXPECT_EQ(contents(dir / name), name);
        // new_mode passes through the umask like any creation mode: 0640 under a mask of 077 gives
        // 0600.
        EXPECT_EQ(mode_of(dir / name), 0640 & ~mask) << name;
    }
    EXPECT_EQ(contents(outside), "not ours");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    // A folder in the file's place is not replaced.
    fs::create_directories(dir / "folder" / "inner");
    const auto r = write_file_atomically(dir / "folder", "x", options);
    ASSERT_FALSE(r.ok());
    // A file cannot be renamed over a folder, so this fails at the last step, after the temporary
    // was written; the checks below show that the temporary is removed and the folder keeps its
    // content.
    EXPECT_EQ(r.error().step, WriteFault::Step::Rename);
    EXPECT_EQ(r.error().at, dir / "folder");
    EXPECT_TRUE(fs::is_directory(dir / "folder" / "inner"));
    EXPECT_TRUE(leaves_no_temporary(dir));
}

// A user's file with a second name: asked to, the writer keeps it one file
// with both names showing the new bytes, longer or shorter than before.
TEST(AtomicWrite, HardLinksKeptWhenAsked) {
    const fs::path dir = fresh_dir("atomic-hard-links");
    const fs::path file = dir / "settings.toml", other = dir / "backup.toml";
    std::ofstream(file) << "a fairly long first text";
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    fs::create_hard_link(file, other);
    AtomicWriteOptions keep;
    keep.keep_hard_links = true;
    // The lengths go from 24 bytes to 5, then 200000, then 0, so the shared file has to shrink,
    // grow and become empty. Writing without cutting it to size would leave a tail of the longer
    // text.
    for (const std::string& text : {std::string("short"), std::string(200000, 'x'), std::string()}) {
        ASSERT_TRUE(write_file_atomically(file, text, keep).ok());
        EXPECT_EQ(contents(file), text);
        EXPECT_EQ(contents(other), text);
        // Same bytes under both names could also be two copies; equivalent() shows that they are
        // still one file.
        EXPECT_TRUE(fs::equivalent(file, other));
        EXPECT_EQ(mode_of(file), 0600);
    }
    EXPECT_TRUE(leaves_no_temporary(dir));
    // Without it the name is replaced: the other name keeps the old file.
    ASSERT_TRUE(write_file_atomically(file, "new", AtomicWriteOptions{}).ok());
    EXPECT_EQ(contents(file), "new");
    // Empty because the last round above wrote an empty text to the shared file.
    EXPECT_EQ(contents(other), "");
    EXPECT_FALSE(fs::equivalent(file, other));
}

TEST(AtomicWrite, TemporaryNamesOfAnyProcess) {
    struct Case {
        const char* name;
        bool temporary;
    };
    // The accepted form is the exact file name, a dot, one or more digits and ".partial". The
    // refused names each break one part of it: no number, an empty one, a letter in it, a second
    // suffix, no suffix, or another file name.
    for (const Case& c : std::vector<Case>{{"stamp.toml.1.partial", true},
                                           {"stamp.toml.4194304.partial", true},
                                           {"stamp.toml.partial", false},
                                           {"stamp.toml..partial", false},
                                           {"stamp.toml.1x.partial", false},
                                           {"stamp.toml.1.partial.1.partial", false},
                                           {"stamp.toml.1", false},
                                           {"stamp.toml", false},
                                           {"xstamp.toml.1.partial", false},
                                           {"stamp.tom.1.partial", false}})
        EXPECT_EQ(is_temporary_name_of(c.name, "stamp.toml"), c.temporary) << c.name;
    // Ties the recogniser to the names actually made; it is given the last path component only,
    // without the folder.
    EXPECT_TRUE(is_temporary_name_of(temporary_path_for("a/stamp.toml").filename().string(), "stamp.toml"));
}

// A full disk: a tmpfs of a few pages, where one can be mounted (root).
TEST(AtomicWrite, FullDiskKeepsTheOldFile) {
    const fs::path dir = fresh_dir("atomic-full");
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    const fs::path file = dir / "out.bin";
    // Created after the mount, so it lies on the small disk and not in the folder beneath it.
    ASSERT_TRUE(write_file_atomically(file, "old").ok());
    // 64 KiB can never fit the 16 KiB mount, so the write has to run out of space whatever the
    // page size.
    const std::string big(64 * 1024, 'x');
    const auto r = write_file_atomically(file, big);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().step, WriteFault::Step::Write);
    EXPECT_TRUE(r.error().disk_full());
    EXPECT_EQ(contents(file), "old");
    EXPECT_TRUE(leaves_no_temporary(dir));
    // A file of two names too: its new bytes do not fit beside it, and it stays whole.
    fs::create_hard_link(file, dir / "second.bin");
    AtomicWriteOptions keep;
    keep.keep_hard_links = true;
    // At 10 KiB this is smaller than the whole disk, unlike the text above. Only the full disk is
    // checked here, not the step that met it.
    const std::string half(10 * 1024, 'y');
    const auto r2 = write_file_atomically(file, half, keep);
    ASSERT_FALSE(r2.ok());
    EXPECT_TRUE(r2.error().disk_full());
    EXPECT_EQ(contents(file), "old");
    // Both names are read, since a partial write into the shared file would damage the two at
    // once.
    EXPECT_EQ(contents(dir / "second.bin"), "old");
    EXPECT_TRUE(leaves_no_temporary(dir));
    ::umount(dir.c_str());
}

}  // namespace
}  // namespace qz
