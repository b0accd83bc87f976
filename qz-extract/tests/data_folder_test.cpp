// Runs of the tool on a data folder that an earlier extraction wrote: a
// re-extraction that fails, one that would not fit, a second build of one
// serial, files that are not the build's, and two runs at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fcntl.h>

#include <fmt/format.h>

#include "engine-cache/src/cache.hpp"
#include "qz-extract/src/cli.hpp"
#include "qz-extract/src/commands.hpp"
#include "qz-extract/src/data_folder.hpp"
#include "qz-extract/src/extract.hpp"
#include "qz-extract/src/toc.hpp"
#include "qz-extract/tests/support/capture.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-extract/tests/support/partial_files.hpp"
#include "qz-extract/tests/support/test_db.hpp"
#include "qz-extract/tests/support/tool_run.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::extract {
namespace {

using namespace testing;

struct Disc {
    fs::path dir, iso;
    BuildDb db;
    std::vector<TableRow> rows;
};

Disc make_disc(const std::string& name, const Kep1Disc& d = {}) {
    Disc disc;
    disc.dir = fresh_dir(name);
    disc.iso = make_kep1_disc(disc.dir, d);
    disc.db = db_from_disc(disc.iso);
    disc.rows = load_build_table(disc.db.at(0)).value();
    return disc;
}

// A first press and its reissue: one serial and version, two boot
// executables, and a database that knows both (the first press first).
struct TwoPresses {
    Disc first, reissue;
    BuildDb db;
};
TwoPresses two_presses(const std::string& name) {
    Kep1Disc reissue;
    reissue.elf += " (reissue)";
    TwoPresses t{make_disc(name), make_disc(name + "-reissue", reissue), {}};
    t.db = {t.first.db[0], t.reissue.db[0]};
    return t;
}

// The run of the tool on `args`, with its text output.
struct Outcome {
    int status = -1;
    std::string out, err;
    std::vector<std::string> lines() const { return lines_of(out); }
};
Outcome tool(const std::vector<std::string>& args, const BuildDb& db) {
    Captured c;
    Outcome r;
    r.status = extract_tool_run(args, {}, false, c.console(), &db);
    r.out = *c.out;
    r.err = *c.err;
    return r;
}
Outcome extract(const fs::path& iso, const fs::path& out, const BuildDb& db, const std::string& threads = "4") {
    return tool({"extract", "--iso", iso.string(), "--out", out.string(), "--threads", threads}, db);
}
Outcome verify(const fs::path& out, const BuildDb& db) { return tool({"verify", "--out", out.string()}, db); }

bool has_line(const Outcome& r, const std::string& line) {
    const auto l = r.lines();
    return std::find(l.begin(), l.end(), line) != l.end();
}

// Changes one byte of a planned file in the image; its size stays.
void damage(const fs::path& iso, const std::string& path) {
    auto img = iso_open(iso);
    const auto plan = read_disc_toc(GameId::Kep1, *img).value();
    const auto f = std::find_if(plan.begin(), plan.end(), [&](const PlannedFile& p) { return p.path == path; });
    ASSERT_NE(f, plan.end()) << path;
    std::vector<uint8_t> sector = *iso_read(*img, f->offset / 2048 * 2048, 2048);
    sector[f->offset % 2048] ^= 0x40;
    dd_at(iso, f->offset / 2048, sector);
}

// A failed re-extraction of the build that the folder holds leaves the folder
// usable: its description stays, and the game and verify take it.
TEST(ReExtraction, FailedRunOfTheSameBuildKeepsTheFolder) {
    Disc a = make_disc("reextract-same-build");
    const fs::path out = a.dir / "data";
    ASSERT_EQ(extract(a.iso, out, a.db).status, 0);
    const std::string info = read_file(out / "extract-info.json");
    ASSERT_EQ(verify(out, a.db).status, 0);

    // A copy of the disc with one damaged file: every other file is copied
    // again, over the good one, before the run fails.
    const fs::path damaged = a.dir / "damaged.iso";
    fs::copy_file(a.iso, damaged);
    damage(damaged, "levels/00/core_data.bin");
    const Outcome r = extract(damaged, out, a.db);
    EXPECT_EQ(r.status, 40);
    EXPECT_EQ(r.err, "error 40: 1 file(s) differ from the reference: the disc image is damaged; re-dump the disc\n");
    EXPECT_TRUE(has_line(r, "the earlier extraction in " + out.string() + " is still complete and usable")) << r.out;
    EXPECT_EQ(read_file(out / "extract-info.json"), info);
    const Outcome v = verify(out, a.db);
    EXPECT_EQ(v.status, 0) << v.out << v.err;
}

// A volume without a free inode: the first temporary file cannot be made, and
// the run ends with 31 before it has replaced anything.
TEST(ReExtraction, DiskFullLeavesTheFolderAsItWas) {
    const TwoPresses t = two_presses("reextract-disk-full");
    const Disc &a = t.first, &b = t.reissue;
    const BuildDb& db = t.db;
    const SmallVolume volume(a.dir / "volume", "72m", "nr_inodes=4000");
    if (!volume.mounted) GTEST_SKIP() << "cannot mount a small tmpfs here (the tests run as root in CI): " << volume.error;
    const fs::path out = volume.dir / "data";
    ASSERT_EQ(extract(a.iso, out, db).status, 0);
    const std::string info = read_file(out / "extract-info.json");
    ASSERT_TRUE(volume.remount("nr_inodes=" + std::to_string(volume.inodes_used())));

    // The same build again, and then the other build of the serial.
    for (const fs::path& iso : {a.iso, b.iso}) {
        const Outcome r = extract(iso, out, db, "1");
        EXPECT_EQ(r.status, 31) << iso;
        // The file the system refused: the first copy's temporary name.
        EXPECT_EQ(r.err, fmt::format("error 31: disk full while writing {}.{}.partial\n",
                                     (out / "boot/IOP/IOPRP.IMG").string(), ::getpid()));
        EXPECT_TRUE(has_line(r, "the earlier extraction in " + out.string() + " is still complete and usable"))
            << r.out;
        EXPECT_EQ(read_file(out / "extract-info.json"), info);
        EXPECT_TRUE(partial_files(out).empty());
        const Outcome v = verify(out, db);
        EXPECT_EQ(v.status, 0) << v.out << v.err;
    }
}

// Another build's files over a finished extraction: once the first of them
// has its final name the folder is no longer that extraction, so a run that
// fails then leaves no description, and says which files it replaced.
TEST(ReExtraction, FailedRunOfAnotherBuildNamesTheFilesItReplaced) {
    const TwoPresses t = two_presses("reextract-other-build");
    const Disc &a = t.first, &b = t.reissue;
    const BuildDb& db = t.db;
    const fs::path out = a.dir / "data";
    ASSERT_EQ(extract(a.iso, out, db).status, 0);
    damage(b.iso, "levels/00/core_data.bin");
    const Outcome r = extract(b.iso, out, db);
    EXPECT_EQ(r.status, 40);
    EXPECT_FALSE(fs::exists(out / "extract-info.json"));
    std::vector<std::string> expected;
    for (const auto& row : b.rows)
        if (row.path != "levels/00/core_data.bin") expected.push_back("replaced: " + row.path);
    expected.insert(expected.begin(), fmt::format("the earlier extraction in {} is no longer complete: this run replaced "
                                                  "{} of its files before it failed; an extraction into the folder "
                                                  "that finishes makes it whole again",
                                                  out.string(), expected.size()));
    const auto lines = r.lines();
    const auto first = std::find(lines.begin(), lines.end(), expected.front());
    ASSERT_NE(first, lines.end()) << r.out;
    EXPECT_EQ(std::vector<std::string>(first, lines.end()), expected);
    // A run that finishes makes it whole again.
    ASSERT_EQ(extract(a.iso, out, db).status, 0);
    EXPECT_EQ(verify(out, db).status, 0);
}

// A re-extraction writes each file beside its old copy: the volume must hold
// the largest copies in hand at once besides everything that stays.
TEST(ReExtraction, FreeSpaceCountsTheNewCopiesBesideTheOld) {
    Kep1Disc big;
    big.occlusion_sectors = 49152;  // 96 MiB, a hole in the image
    Disc a = make_disc("reextract-free-space", big);
    const SmallVolume volume(a.dir / "volume", "170m");
    if (!volume.mounted) GTEST_SKIP() << "cannot mount a small tmpfs here (the tests run as root in CI): " << volume.error;
    const fs::path out = volume.dir / "data";
    const Outcome first = extract(a.iso, out, a.db);
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string info = read_file(out / "extract-info.json");

    std::vector<uint64_t> sizes;
    for (const auto& row : a.rows) sizes.push_back(row.size);
    std::sort(sizes.rbegin(), sizes.rend());
    const uint64_t peak = sizes[0] + sizes[1] + sizes[2] + sizes[3];  // four workers
    struct statvfs st {};
    ASSERT_EQ(::statvfs(out.c_str(), &st), 0);
    const uint64_t free = uint64_t{st.f_bavail} * st.f_frsize;
    ASSERT_LT(free, peak + 67108864);
    ASSERT_GE(free, 67108864u);  // enough for the margin alone
    const auto tenths = [](uint64_t t) { return fmt::format("{}.{}", t / 10, t % 10); };
    const Outcome r = extract(a.iso, out, a.db);
    EXPECT_EQ(r.status, 31);
    EXPECT_EQ(r.err, fmt::format("error 31: not enough free space at {}: {} MiB needed, {} MiB available ({} MiB for "
                                 "the files at the peak of the copy and a 64 MiB safety margin)\n",
                                 out.string(), tenths(((peak + 67108864) * 10 + 1048575) / 1048576),
                                 tenths(free * 10 / 1048576), tenths((peak * 10 + 1048575) / 1048576)));
    EXPECT_EQ(read_file(out / "extract-info.json"), info);
    EXPECT_TRUE(partial_files(out).empty());
}

TEST(ReExtraction, BytesNeededAtThePeak) {
    const fs::path out = fresh_dir("bytes-needed");
    write_file(out / "same", std::string(100, 'x'));
    write_file(out / "short", std::string(30, 'x'));
    write_file(out / "long", std::string(500, 'x'));
    fs::create_directories(out / "folder");
    const std::vector<CopyJob> jobs = {{"absent", 0, 1000, {}}, {"same", 0, 100, {}}, {"short", 0, 80, {}},
                                       {"long", 0, 200, {}},    {"folder", 0, 7, {}}};
    // Growth: 1000 (absent) + 50 (short grows) + 7 (the folder is no file).
    // Beside their old copies: same 100, short 30, long 200 (its new size).
    const std::pair<uint64_t, uint64_t> cases[] = {{1, 1057 + 200}, {2, 1057 + 300}, {3, 1057 + 330}, {64, 1057 + 330}};
    for (const auto& [workers, needed] : cases) EXPECT_EQ(bytes_needed(jobs, out, workers), needed) << workers;
}

// Two builds with one serial (a first press and its reissue): verify checks
// a folder against the build whose boot executable it holds.
TEST(Verify, PicksTheBuildByItsBootExecutable) {
    const TwoPresses t = two_presses("verify-two-builds");
    const Disc &a = t.first, &b = t.reissue;
    const BuildDb& db = t.db;
    for (const Disc* d : {&b, &a}) {
        const fs::path out = d->dir / "data";
        ASSERT_EQ(extract(d->iso, out, db).status, 0);
        const Outcome v = tool({"verify", "--json", "--out", out.string()}, db);
        EXPECT_EQ(v.status, 0) << v.out;
        EXPECT_EQ(v.lines().back().rfind(R"({"type":"done",)", 0), 0u) << v.out;
    }
    // A damaged boot executable matches neither: the folder is checked against
    // the first of them, which says so.
    const fs::path out = b.dir / "data";
    write_file(out / "boot/SCUS_010.01", "damaged");
    const Outcome v = verify(out, db);
    EXPECT_EQ(v.status, 40);
    EXPECT_EQ(v.lines()[0], "note: the boot ELF in " + out.string() +
                                " matches none of the 2 builds of SCUS_010.01; checking against SCUS_010.01 v1.00");
    EXPECT_TRUE(has_line(v, fmt::format("boot/SCUS_010.01: 7 bytes, {} expected", a.db[0].elf_size))) << v.out;
    EXPECT_EQ(v.err, "error 40: 1 file(s) failed verification; re-extract from the disc image\n");
}

// What an earlier extraction or the user left in the planned folders is
// named, never removed, and never cached.
TEST(Verify, NamesWhatTheTableDoesNotHold) {
    Kep1Disc packed;
    packed.core_data = text_of_bytes(formats::wad_pack(formats::level_like_data(6000, 1)));
    packed.hud_bank_0 = text_of_bytes(formats::wad_pack(formats::level_like_data(1500, 2)));
    packed.gameplay_ntsc = text_of_bytes(formats::wad_pack(formats::level_like_data(2000, 3)));
    Disc a = make_disc("verify-not-in-table", packed);
    const fs::path out = a.dir / "data";
    ASSERT_EQ(extract(a.iso, out, a.db).status, 0);
    write_file(out / "levels/05/core_data.bin", packed.core_data);
    write_file(out / "levels/00/old_overlay.bin", "from an earlier extraction");
    write_file(out / "global/extra/000.bin", "x");
    write_file(out / "notes.txt", "mine");
    const auto warning = [](const std::string& what, const std::string& consequence) {
        return "warning: " + what + " is not in the file table of SCUS_010.01 v1.00; it is left in place and " +
               consequence;
    };

    const Outcome v = verify(out, a.db);
    EXPECT_EQ(v.status, 0) << v.err;
    const std::vector<std::string> named = {"global/extra/", "levels/00/old_overlay.bin", "levels/05/", "notes.txt"};
    std::vector<std::string> expected;
    for (const auto& n : named) expected.push_back(warning(n, "was not checked"));
    auto lines = v.lines();
    std::vector<std::string> warnings;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(warnings),
                 [](const std::string& l) { return l.rfind("warning: ", 0) == 0; });
    EXPECT_EQ(warnings, expected);
    EXPECT_EQ(read_file(out / "notes.txt"), "mine");

    const Outcome j = tool({"verify", "--json", "--out", out.string()}, a.db);
    EXPECT_TRUE(has_line(j, R"({"type":"info","message":")" + warning("levels/05/", "was not checked") + "\"}")) << j.out;

    // The engine cache gets no lump of a level that the build does not have.
    const Outcome p = tool({"prepare", "--out", out.string()}, a.db);
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_TRUE(has_line(p, warning("levels/05/core_data.bin", "gets no lump in the engine cache"))) << p.out;
    EXPECT_NE(p.out.find("\nprepared 3 lumps (0 built, 3 kept) in "), std::string::npos) << p.out;
    const auto target = cache::cache_target(out);
    EXPECT_FALSE(fs::exists(cache::lump_path(target, "levels/05/core_data.bin")));

    // A re-extraction names them too (a file of the user's beside the
    // planned folders is refused, as ever) and leaves them in place.
    fs::remove(out / "notes.txt");
    const Outcome r = extract(a.iso, out, a.db);
    EXPECT_EQ(r.status, 0) << r.err;
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(has_line(r, expected[i])) << r.out;
    EXPECT_TRUE(fs::exists(out / "levels/05/core_data.bin"));
    EXPECT_TRUE(fs::exists(out / "global/extra/000.bin"));
    EXPECT_FALSE(fs::exists(cache::lump_path(target, "levels/05/core_data.bin")));
}

// One extraction at a time writes a folder: a second run refuses at once and
// touches nothing, not even the other run's unfinished files.
TEST(Extract, SecondRunIntoABusyFolderRefusesAtOnce) {
    Disc a = make_disc("extract-busy");
    const fs::path out = a.dir / "data";
    ASSERT_EQ(extract(a.iso, out, a.db).status, 0);
    const std::string info = read_file(out / "extract-info.json");
    write_file(out / "toc.bin.partial", "the other run's copy in hand");
    write_file(out / "toc.bin.4321.partial", "the other run's copy in hand");

    // The other run: a process that holds the folder's lock.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open((out / kLockName).c_str(), O_RDWR | O_CREAT, 0644);
        const char c = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        if (c == 'y') ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    const Outcome r = extract(a.iso, out, a.db);
    EXPECT_EQ(r.status, 32);
    EXPECT_EQ(r.err, "error 32: another extraction is writing " + out.string() + "\n");
    const Outcome j = tool({"extract", "--json", "--iso", a.iso.string(), "--out", out.string()}, a.db);
    EXPECT_EQ(j.lines().back(),
              R"({"type":"error","code":32,"message":"another extraction is writing )" + out.string() + "\"}");
    const ToolRun p = run_program_binary({"prepare", "--out", out.string()});
    EXPECT_EQ(p.status, 32);
    EXPECT_EQ(p.err, "error 32: another extraction is writing " + out.string() + "\n");
    EXPECT_EQ(read_file(out / "toc.bin.partial"), "the other run's copy in hand");
    EXPECT_EQ(read_file(out / "toc.bin.4321.partial"), "the other run's copy in hand");
    EXPECT_EQ(read_file(out / "extract-info.json"), info);

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    const Outcome after = extract(a.iso, out, a.db);
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_TRUE(has_line(after, "removed 2 unfinished file(s) of an interrupted extraction")) << after.out;
}

}  // namespace
}  // namespace qz::extract
