/*
 * Runs read_capped_file() and output_target() against real files, pipes, folders and symlinks laid
 * out in a scratch folder, and compares the error texts and codes they give. Each test starts by
 * emptying its own folder through fresh(), so the two don't share files.
 */
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core/src/files.hpp"

namespace qz {
namespace {

namespace fs = std::filesystem;

// Clears what an earlier run left behind: mkfifo and create_symlink fail on a name that already
// exists.
fs::path fresh(const std::string& name) {
    const fs::path p = fs::path(QZ_TEST_TMP) / "core" / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before the
// caller goes on to read or chmod the file.
void write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

TEST(Files, CappedReadsOfWhatIsNoRegularFile) {
    const fs::path dir = fresh("files-read");
    write(dir / "four", "abcd");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    fs::create_directory(dir / "folder");
    // Reading /dev/zero never reaches an end, and a pipe without a writer can block, so both must
    // be refused by kind, whatever the cap.
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_symlink("four", dir / "link");
    struct Case {
        std::string name;
        uint64_t cap;
        std::string text;  // empty: read
    };
    // The cap is inclusive: four bytes pass under a cap of 4 and fail under 3. A symlink is judged
    // by what it leads to.
    const Case cases[] = {
        {"four", 4, ""},
        {"link", 4, ""},
        {"four", 3, "longer than 3 bytes"},
        {"missing", 4, "No such file or directory"},
        {"pipe", 4, "a named pipe, not a regular file"},
        {"zero", 1 << 20, "a character device, not a regular file"},
        {"folder", 4, "a folder, not a regular file"},
    };
    for (const auto& c : cases) {
        auto r = read_capped_file(dir / c.name, c.cap);
        if (c.text.empty()) {
            ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().text();
            EXPECT_EQ(*r, "abcd");
            continue;
        }
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().text(), c.text) << c.name;
    }
    // The codes that callers carry: the system's words for a folder and a
    // long file, the kind's own for the rest.
    EXPECT_EQ(read_capped_file(dir / "folder", 4).error().code(), std::errc::is_a_directory);
    EXPECT_EQ(read_capped_file(dir / "four", 2).error().code(), std::errc::file_too_large);
    EXPECT_EQ(read_capped_file(dir / "pipe", 4).error().code().message(), "a named pipe, not a regular file");
    EXPECT_TRUE(read_capped_file(dir / "missing", 4).error().missing());
    // A unit is used where the size divides evenly: 65536 is 64 * 1024, while 1000 is no multiple
    // of 1024 and stays in bytes.
    EXPECT_EQ(size_text(uint64_t{4} << 20), "4 MiB");
    EXPECT_EQ(size_text(65536), "64 KiB");
    EXPECT_EQ(size_text(1000), "1000 bytes");
}

TEST(Files, OutputTargets) {
    const fs::path dir = fresh("files-output");
    write(dir / "mine", "x");
    ::chmod((dir / "mine").c_str(), 0640);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    fs::create_directory(dir / "folder");
    fs::create_directories(dir / "sub");
    fs::create_symlink("../mine", dir / "sub/to-mine");
    // Two links in a row: chain leads to sub/to-mine, whose "../mine" counts from sub, not from
    // the folder that holds chain.
    fs::create_symlink(dir / "sub/to-mine", dir / "chain");
    fs::create_symlink("not-yet", dir / "dangling");
    fs::create_symlink("pipe", dir / "to-pipe");
    fs::create_symlink("loop", dir / "loop");

    const auto at = [&](const std::string& name) { return output_target(dir / name); };
    EXPECT_EQ(at("absent")->path, dir / "absent");
    // No mode is given for a target that does not exist yet; an existing one reports its
    // permission bits.
    EXPECT_FALSE(at("absent")->mode);
    EXPECT_EQ(at("mine")->mode, 0640u);
    // Compared in canonical form, since the path found may still hold a "sub/.." part.
    EXPECT_EQ(fs::canonical(at("chain")->path), dir / "mine");
    EXPECT_EQ(at("chain")->mode, 0640u);
    // A dangling link yields the path it names, so the output would be created there and the link
    // kept.
    EXPECT_EQ(at("dangling")->path, dir / "not-yet");
    EXPECT_EQ(at("pipe").error().text(), "a named pipe, not a regular file");
    EXPECT_EQ(at("to-pipe").error().text(), "a named pipe, not a regular file");
    EXPECT_EQ(at("folder").error().text(), "a folder, not a regular file");
    EXPECT_EQ(at("loop").error().code(), std::errc::too_many_symbolic_link_levels);
}

}  // namespace
}  // namespace qz
