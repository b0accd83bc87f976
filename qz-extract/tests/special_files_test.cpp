// What the tool reads and writes is a regular file, or is refused with a
// message that says what it is: a named pipe never blocks a run, a device
// never feeds one without end, and a device or a pipe is never replaced by
// the file written in its place.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fmt/format.h>

#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-extract/tests/support/test_db.hpp"
#include "qz-extract/tests/support/tool_run.hpp"

namespace qz::extract {
namespace {

using namespace testing;

// Replaces whatever is at the path, because mkfifo fails on an existing name. That lets a test
// swap an extracted file for a pipe.
fs::path fifo_at(const fs::path& p) {
    fs::create_directories(p.parent_path());
    fs::remove(p);
    EXPECT_EQ(::mkfifo(p.c_str(), 0644), 0) << p;
    return p;
}

// The target is stored as given: a relative one is resolved from the link's own folder, and it
// need not exist. Removing an old link leaves its target alone.
fs::path link_at(const fs::path& p, const fs::path& to) {
    fs::create_directories(p.parent_path());
    fs::remove(p);
    fs::create_symlink(to, p);
    return p;
}

TEST(SpecialFiles, InputsThatAreNoRegularFiles) {
    const fs::path dir = fresh_dir("special-inputs");
    const fs::path pipe_iso = fifo_at(dir / "pipe.iso");
    const fs::path zero_iso = link_at(dir / "zero.iso", "/dev/zero");
    // Data folders whose description file, or one of whose data files, is not one.
    const auto folder = [&](const std::string& name) {
        const fs::path d = dir / name;
        write_file(d / "toc.bin", "toc");
        return d;
    };
    const fs::path info_pipe = folder("info-pipe");
    fifo_at(info_pipe / "extract-info.json");
    const fs::path info_zero = folder("info-zero");
    link_at(info_zero / "extract-info.json", "/dev/zero");
    const fs::path info_huge = folder("info-huge");
    write_file(info_huge / "extract-info.json", "{");
    // Extends the one-byte file to 5242880 bytes, past the 4 MiB limit that the message states;
    // the added bytes read as zeros.
    fs::resize_file(info_huge / "extract-info.json", uint64_t{5} << 20);
    const fs::path info_folder = folder("info-folder");
    fs::create_directories(info_folder / "extract-info.json");
    const fs::path source_pipe = folder("source-pipe");
    fifo_at(source_pipe / "levels/00/core_data.bin");
    const fs::path cache_zero = folder("cache-description-zero");
    link_at(cache_zero / "extract-info.json", "/dev/zero");

    // The verify messages share this ending and come with status 40. The prepare ones lack it and
    // come with 10.
    const std::string tail = "; the extraction is incomplete or this is not a Quelm data folder\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"identify", "--iso", pipe_iso.string()}, 10, pipe_iso.string() + " is a named pipe, not a disc image\n"},
        {{"identify", "--iso", zero_iso.string()}, 10, zero_iso.string() + " is a character device, not a disc image\n"},
        {{"verify", "--out", info_pipe.string()},
         40,
         (info_pipe / "extract-info.json").string() + ": a named pipe, not a regular file" + tail},
        {{"verify", "--out", info_zero.string()},
         40,
         (info_zero / "extract-info.json").string() + ": a character device, not a regular file" + tail},
        {{"verify", "--out", info_huge.string()}, 40, (info_huge / "extract-info.json").string() + ": longer than 4 MiB" + tail},
        {{"verify", "--out", info_folder.string()},
         40,
         (info_folder / "extract-info.json").string() + ": a folder, not a regular file" + tail},
        {{"prepare", "--out", source_pipe.string()},
         10,
         "cannot read the archive in " + source_pipe.string() +
             ": levels/00/core_data.bin is a named pipe, not a regular file\n"},
        {{"prepare", "--out", cache_zero.string()},
         10,
         "cannot read " + (cache_zero / "extract-info.json").string() + ": a character device, not a regular file\n"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run_program_binary(c.args, 20);
        // Checked first, since a tool that opened the pipe or read the device to its end would
        // hang, and the status would then say little.
        EXPECT_FALSE(r.timed_out) << c.err;
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_EQ(r.err, fmt::format("error {}: {}", c.status, c.err));
    }
}

TEST(SpecialFiles, DataFilesThatAreNoRegularFiles) {
    const fs::path dir = fresh_dir("special-data-files");
    const fs::path iso = make_kep1_disc(dir, {});
    // The build table is made from this same disc, so the extraction accepts it as a known build.
    const BuildDb db = db_from_disc(iso);
    const fs::path out = dir / "data";
    ASSERT_EQ(run_tool({"extract", "--iso", iso.string(), "--out", out.string()}, &db).status, 0);
    // Two good files of a complete extraction are replaced, so these two are the failures that
    // verify counts.
    fifo_at(out / "levels/00/core_data.bin");
    link_at(out / "levels/00/core_index.bin", "/dev/zero");
    const ToolRun r = run_tool({"verify", "--out", out.string()}, &db, 20);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 40);
    // Both lines must appear next to each other and in this order, index before data. It shows
    // that verify goes on after a bad file instead of stopping at the first.
    EXPECT_NE(r.out.find("levels/00/core_index.bin: a character device, not a regular file\n"
                         "levels/00/core_data.bin: a named pipe, not a regular file\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "error 40: 2 file(s) failed verification; re-extract from the disc image\n");
}

// table --output replaces only a regular file: through a link to one (whose
// mode stays), never a folder, a device or a named pipe.
TEST(SpecialFiles, TableOutputTargets) {
    const fs::path dir = fresh_dir("special-table-output");
    const fs::path iso = make_kep1_disc(dir, {});
    const auto table = [&](const fs::path& output) {
        return run_program_binary({"table", "--iso", iso.string(), "--output", output.string()}, 30);
    };
    const fs::path pipe = fifo_at(dir / "pipe.tsv");
    // The kind of file is judged at the end of the link, so the expected text is again "a named
    // pipe", while the message names the link's own path.
    const fs::path to_pipe = link_at(dir / "to-pipe.tsv", pipe);
    const fs::path folder = dir / "folder.tsv";
    fs::create_directories(folder);
    struct Refused {
        fs::path output;
        std::string what;
    };
    std::vector<Refused> refused = {{pipe, "a named pipe"}, {to_pipe, "a named pipe"}, {folder, "a folder"}};
    const fs::path device = dir / "device.tsv";
    // Creating a device needs privileges and can fail even for root, so this case joins the list
    // only if the node was made. The list's size of four later tells whether it was.
    if (::geteuid() == 0 && ::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0)
        refused.push_back({device, "a character device"});
    for (const auto& c : refused) {
        const ToolRun r = table(c.output);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 30) << c.output;
        EXPECT_EQ(r.err, "error 30: cannot write " + c.output.string() + ": it is " + c.what + ", not a regular file\n");
    }
    // lstat looks at the entry itself and does not follow links. The pipe, the link and the device
    // must all be what they were before the refused runs.
    struct stat st {};
    EXPECT_TRUE(::lstat(pipe.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_TRUE(::lstat(to_pipe.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    if (refused.size() == 4) {
        EXPECT_TRUE(::lstat(device.c_str(), &st) == 0 && S_ISCHR(st.st_mode));
    }
    // A refused run must not leave a partial or temporary file in the folder either.
    EXPECT_TRUE(fs::is_empty(folder));

    // Through a link to a file, and through a link to a file not made yet.
    const fs::path mine = dir / "mine.tsv";
    write_file(mine, "old");
    ::chmod(mine.c_str(), 0600);
    // The relative target leads from links/ back up to mine.tsv. The next link points at a file
    // that does not exist yet, and the run has to create it there.
    const fs::path to_mine = link_at(dir / "links/to-mine.tsv", "../mine.tsv");
    const fs::path to_new = link_at(dir / "to-new.tsv", dir / "new.tsv");
    for (const fs::path& output : {to_mine, to_new}) {
        const ToolRun r = table(output);
        EXPECT_EQ(r.status, 0) << r.err;
        // The output path must still be a link, so the table was written to its target and did not
        // take the link's place.
        EXPECT_TRUE(::lstat(output.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << output;
    }
    EXPECT_EQ(read_file(mine).rfind("# Quelm Tier 0 table: SCUS_010.01 v1.00. ", 0), 0u);
    ASSERT_EQ(::stat(mine.c_str(), &st), 0);
    // The mask keeps all permission bits, including the special ones. The 0600 set before the run
    // must survive the new content.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(read_file(dir / "new.tsv"), read_file(mine));

    // A file of two names stays one file, and both names show the table.
    const fs::path shared = dir / "shared.tsv", other_name = dir / "other-name.tsv";
    write_file(shared, "old");
    fs::create_hard_link(shared, other_name);
    const ToolRun r = table(shared);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(::stat(shared.c_str(), &st), 0);
    // Moving a new file over the name would leave a count of 1 and the old text under the other
    // name. A count of 2 and equal contents show that the existing file itself was rewritten.
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_TRUE(fs::equivalent(shared, other_name));
    EXPECT_EQ(read_file(other_name), read_file(mine));
}

// A name that cannot be a file name here is the disc's directory entry, and
// the message names it and its folder.
TEST(SpecialFiles, UnsafeNameOnTheDisc) {
    const std::pair<std::string, std::string> cases[] = {
        {std::string("IOP\x01P.IMG", 9), "\"IOP\\u{1}P.IMG\""},
        {"IOP:P.IMG", "\"IOP:P.IMG\""},
    };
    for (const auto& [name, shown] : cases) {
        const fs::path dir = fresh_dir("special-unsafe-name");
        const fs::path iso = make_kep1_disc(dir, {});
        std::string image = read_file(iso);
        // Replaces every occurrence and leaves the ";1" behind it. The loop ends because the new
        // names no longer match the search text.
        for (size_t at; (at = image.find("IOPRP.IMG;1")) != std::string::npos;) image.replace(at, 9, name);
        write_file(iso, image);
        const ToolRun r = run_program_binary({"table", "--iso", iso.string(), "--output", (dir / "t.tsv").string()});
        EXPECT_EQ(r.status, 10);
        EXPECT_EQ(r.err, "error 10: the disc's directory entry " + shown +
                             " in folder \"/IOP\" has a name that cannot be written safely\n");
    }
}

}  // namespace
}  // namespace qz::extract
