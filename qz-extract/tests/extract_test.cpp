/*
 * Runs the extractor end to end on small disc images that are built on the spot, and compares its
 * files, events, messages and error codes with exact expected values. A typical test builds an
 * image and a one-build database from it, runs a command into a folder that does not exist yet,
 * then reads the folder and the recorded events back. Expected digests of extracted data come
 * mostly from dd and sha1sum, so the extractor's own reading and hashing are not used to prove
 * themselves. The later tests go below the commands, to single copy jobs, temporary names and
 * error texts, and above them, to whole program runs and the game itself.
 */
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <fmt/format.h>

#include "core/src/version.hpp"
#include "core/src/text_format.hpp"
#include "qz-extract/src/json.hpp"

#include "core/src/atomic_write.hpp"
#include "qz-extract/src/cli.hpp"
#include "qz-extract/src/commands.hpp"
#include "qz-extract/src/extract.hpp"
#include "qz-extract/src/extract_info.hpp"
#include "qz-extract/src/files.hpp"
#include "qz-extract/tests/support/capture.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-extract/tests/support/partial_files.hpp"
#include "qz-extract/tests/support/test_db.hpp"

namespace qz::extract {
namespace {

using namespace testing;

// The digest of bytes of the image, cut out by dd and hashed by sha1sum.
std::string dd_sha1(const fs::path& iso, uint64_t offset, uint64_t size) {
    // The two iflag values make skip and count mean bytes instead of 64 KiB blocks, so a file that
    // starts or ends inside a sector is cut out exactly. sha1sum prints 40 hex digits followed by
    // a name, and the substr keeps the digits.
    return run_output("dd if='" + iso.string() + "' iflag=skip_bytes,count_bytes bs=65536 skip=" +
                      std::to_string(offset) + " count=" + std::to_string(size) + " status=none | sha1sum")
        .substr(0, 40);
}

// MiB to one decimal, a needed figure rounded up and an available one down.
std::string tenths_up(uint64_t bytes) {
    // Adding 1048575 before the division rounds up to the next tenth. For 1048575 bytes, one short
    // of a MiB, this gives 11534325 / 1048576 = 10, so "1.0", where tenths_down gives "0.9"; 64
    // MiB gives exactly 640, so "64.0".
    const uint64_t t = (bytes * 10 + 1048575) / 1048576;
    return fmt::format("{}.{}", t / 10, t % 10);
}
std::string tenths_down(uint64_t bytes) {
    // Plain integer division drops the remainder, so the figure is never more than what is really
    // free.
    const uint64_t t = bytes * 10 / 1048576;
    return fmt::format("{}.{}", t / 10, t % 10);
}

// A disc image with the database and file table that belong to it. The table is made from the
// image itself, so an extraction matches unless a test changes one side afterwards. Tests may edit
// db in place; rows was parsed earlier and keeps the true sizes and digests.
struct Kep1Fixture {
    fs::path dir, iso, out;
    BuildDb db;
    std::vector<TableRow> rows;

    explicit Kep1Fixture(const std::string& name, Kep1Disc d = {}) {
        // The order matters: the image is built inside dir, the database is derived from the
        // image, and the rows are parsed from the database's first build.
        dir = fresh_dir(name);
        iso = make_kep1_disc(dir, d);
        db = db_from_disc(iso);
        rows = load_build_table(db.at(0)).value();
        // The folder is named here but not created, so tests of a refused extraction can check
        // that it still does not exist.
        out = dir / "data";
    }
};

// Extracts the full disc, compares each planned file with the image by size and digest, and pins
// the exact text of the description file. It then runs again over the finished folder.
TEST(Extract, WritesTheDataFolder) {
    Kep1Fixture f("extract-kep1");
    Events ev;
    auto r = extract_command(f.iso, f.out, f.db, {}, ev.sink());
    ASSERT_TRUE(r.ok()) << r.error().message;
    uint64_t total = 0;
    for (const auto& row : f.rows) total += row.size;
    EXPECT_EQ(r->files, f.rows.size());
    EXPECT_EQ(r->bytes, total);

    // Every file holds the bytes of the image at its planned place.
    auto img = iso_open(f.iso);
    // The plan is read straight from the image and supplies the offsets, which the table rows do
    // not need to have.
    const auto plan = read_disc_toc(GameId::Kep1, *img).value();
    ASSERT_EQ(plan.size(), f.rows.size());
    for (const auto& p : plan) {
        const fs::path file = f.out / p.path;
        ASSERT_TRUE(fs::is_regular_file(file)) << p.path;
        EXPECT_EQ(fs::file_size(file), p.size) << p.path;
        EXPECT_EQ(sha1sum_of(file), dd_sha1(f.iso, p.offset, p.size)) << p.path;
    }
    EXPECT_EQ(read_file(f.out / "boot/SYSTEM.CNF"), read_file(f.dir / "stage/SYSTEM.CNF"));
    EXPECT_EQ(read_file(f.out / "extract-info.json"),
              "{\"game\":\"kep1\",\"disc\":\"SCUS_010.01\",\"data_format\":1,\"extractor_version\":\"" QZ_VERSION "\","
              "\"ntsc_only\":false,\"files\":" +
                  std::to_string(f.rows.size()) + ",\"bytes\":" + std::to_string(total) + "}\n");
    EXPECT_TRUE(partial_files(f.out).empty());

    const auto infos = ev.infos();
    ASSERT_GE(infos.size(), 1u);
    EXPECT_EQ(infos[0], fmt::format("extracting {} files ({:.1f} MiB) to {}", f.rows.size(), total / 1048576.0,
                                    f.out.string()));
    const auto p = ev.progress();
    ASSERT_GE(p.size(), 4u);
    // Identifying the disc reports progress twice first, so index 2 is the opening report of the
    // copy: nothing done, and the total already equal to the sum of the row sizes.
    EXPECT_EQ(p[2].stage, ProgressStage::Copy);
    EXPECT_EQ(p[2].done, 0u);
    EXPECT_EQ(p[2].total, total);

    // A second run into the complete folder copies everything again.
    fs::remove(f.out / "global/debug_font.bin");
    Events again;
    auto r2 = extract_command(f.iso, f.out, f.db, {2, nullptr, false}, again.sink());
    ASSERT_TRUE(r2.ok()) << r2.error().message;
    EXPECT_TRUE(fs::exists(f.out / "global/debug_font.bin"));
    EXPECT_TRUE(fs::exists(f.out / "extract-info.json"));
}

TEST(Extract, NtscOnlyLeavesThePalCopiesOut) {
    Kep1Fixture f("extract-ntsc-only");
    Events ev;
    auto r = extract_command(f.iso, f.out, f.db, {4, nullptr, true}, ev.sink());
    ASSERT_TRUE(r.ok()) << r.error().message;
    const std::vector<std::string> pal = {"global/credits_images_pal/000.bin", "global/mpegs/021.bin",
                                          "levels/00/gameplay_pal.bin", "levels/00/scene/00_pal.bin"};
    // These four are the table's PAL copies on this disc. Leaving them out must lower the file
    // count by exactly four and must show in both the opening message and the description file.
    for (const auto& p : pal) EXPECT_FALSE(fs::exists(f.out / p)) << p;
    EXPECT_EQ(r->files, f.rows.size() - pal.size());
    EXPECT_NE(ev.infos()[0].find(" MiB, PAL copies skipped) to "), std::string::npos) << ev.infos()[0];
    EXPECT_NE(read_file(f.out / "extract-info.json").find("\"ntsc_only\":true"), std::string::npos);

    Events v;
    // verify takes no PAL option. It learns from the description file that the PAL copies were
    // left out on purpose, and so does not report them missing.
    auto ok = verify_command(f.out, f.db, 2, nullptr, v.sink());
    ASSERT_TRUE(ok.ok()) << ok.error().message;
    EXPECT_EQ(ok->files, f.rows.size() - pal.size());

    // The same folder claiming every copy: one missing line per PAL file.
    std::string info = read_file(f.out / "extract-info.json");
    // 16 is the length of "ntsc_only":true with its quotes: 11 for the name, 1 for the colon, 4
    // for the value. Changing this one flag makes the unchanged folder fail.
    info.replace(info.find("\"ntsc_only\":true"), 16, "\"ntsc_only\":false");
    write_file(f.out / "extract-info.json", info);
    Events bad;
    auto fail = verify_command(f.out, f.db, 2, nullptr, bad.sink());
    ASSERT_FALSE(fail.ok());
    EXPECT_EQ(fail.error(), xerr("4 file(s) failed verification; re-extract from the disc image", 40));
    std::vector<std::string> lines;
    for (const auto& p : pal) lines.push_back(p + ": missing");
    // verify reports in table order, while the list above is in alphabetical order. The expected
    // lines are therefore sorted by the position of their path in the rows.
    std::sort(lines.begin(), lines.end(), [&](const std::string& a, const std::string& b) {
        auto pos = [&](const std::string& l) {
            return std::find_if(f.rows.begin(), f.rows.end(), [&](const TableRow& r) { return l == r.path + ": missing"; });
        };
        return pos(a) < pos(b);
    });
    EXPECT_EQ(bad.infos(), lines);
}

TEST(Extract, TocThatDiffersFromTheTableIsRefusedBeforeWriting) {
    Kep1Fixture f("extract-toc-mismatch");
    // Seven rows whose sizes differ from the disc's.
    std::string& table = *f.db[0].table;
    std::vector<std::string> names;
    // Seven rows are changed because the message spells out five differences and ends with an
    // ellipsis. Seven shows that the count still covers those that are not listed.
    for (size_t i = 3; i < 10; ++i) {
        const std::string& path = f.rows[i].path;
        // Looking for the newline and the tab around the path keeps it from matching part of a
        // longer one. The 2 steps over both characters: for a 7-character path found at 50, the
        // newline is at 50, the tab at 58 and the size starts at 59. The row must follow another
        // line, which holds from index 3 on.
        const size_t at = table.find("\n" + path + "\t") + path.size() + 2;
        const size_t tab = table.find('\t', at);
        // The new number can be longer than the old one, as when 99 becomes 100, and that shifts
        // the rest of the text. The position is therefore searched again for each row.
        table.replace(at, tab - at, std::to_string(f.rows[i].size + 1));
        names.push_back(fmt::format("{}: {} bytes on this disc, {} expected", path, f.rows[i].size, f.rows[i].size + 1));
    }
    Events ev;
    auto r = extract_command(f.iso, f.out, f.db, {}, ev.sink());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), xerr(fmt::format("the disc's table of contents does not match this build (7 differences: "
                                          "{}; {}; {}; {}; {}; \u2026); the image is damaged",
                                          names[0], names[1], names[2], names[3], names[4]),
                              40));
    EXPECT_FALSE(fs::exists(f.out));

    // A disc without the PAL files, against the table of one with them.
    const fs::path other = fresh_dir("extract-toc-mismatch-nopal");
    Kep1Disc nopal;
    nopal.with_pal = false;
    const fs::path iso2 = make_kep1_disc(other, nopal);
    Kep1Fixture g("extract-toc-mismatch-pal");
    // The PAL copies are to be skipped here, yet their absence from the disc is still refused: the
    // table of contents is compared with the whole table before the option leaves anything out.
    auto r2 = extract_command(iso2, other / "data", g.db, {4, nullptr, true}, ev.sink());
    ASSERT_FALSE(r2.ok());
    EXPECT_EQ(r2.error().code, 40);
    EXPECT_NE(r2.error().message.find("(4 differences: global/credits_images_pal/000.bin is missing from this disc's "
                                      "table of contents; "),
              std::string::npos)
        << r2.error().message;
}

TEST(Extract, DamagedImageEndsWithTheBadFilesAndNoDescription) {
    Kep1Fixture f("extract-damaged");
    // One byte of core_data changes; its size stays.
    const auto core = std::find_if(f.rows.begin(), f.rows.end(), [](const TableRow& r) {
        return r.path == "levels/00/core_data.bin";
    });
    ASSERT_NE(core, f.rows.end());
    auto img = iso_open(f.iso);
    const auto plan = read_disc_toc(GameId::Kep1, *img).value();
    // Plan and table list the files in the same order, so the row's index also finds its place on
    // the disc.
    const auto& p = plan[static_cast<size_t>(core - f.rows.begin())];
    // Reads the whole sector in which the file starts, as the image is patched by sectors. An
    // offset of 5000 gives sector 2, read from byte 4096, and the byte changed below is 904 + 1 =
    // 905 within it. This needs a file of at least two bytes that does not start on a sector's
    // last byte.
    std::vector<uint8_t> sector = *iso_read(*img, p.offset / 2048 * 2048, 2048);
    sector[p.offset % 2048 + 1] ^= 0x40;
    dd_at(f.iso, p.offset / 2048, sector);
    // Must come after the patch, since the expected message names the digest of the damaged bytes.
    const std::string bad_sha = dd_sha1(f.iso, p.offset, p.size);

    Events ev;
    auto r = extract_command(f.iso, f.out, f.db, {}, ev.sink());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), xerr("1 file(s) differ from the reference: the disc image is damaged; re-dump the disc", 40));
    // One bad file does not stop the run: the other files are still copied, and the bad one is
    // reported at the end. Its final name must stay unused, and without a description file the
    // folder cannot pass for a complete extraction.
    EXPECT_EQ(ev.infos().back(), "levels/00/core_data.bin: SHA-1 " + bad_sha + " differs from the table");
    EXPECT_FALSE(fs::exists(f.out / "levels/00/core_data.bin"));
    EXPECT_FALSE(fs::exists(f.out / "extract-info.json"));
    EXPECT_TRUE(fs::exists(f.out / "levels/00/core_index.bin"));
    EXPECT_TRUE(partial_files(f.out).empty());
}

TEST(Verify, FindsEveryKindOfBadFile) {
    Kep1Fixture f("verify-bad-files");
    Events ev;
    ASSERT_TRUE(extract_command(f.iso, f.out, f.db, {}, ev.sink()).ok());
    Events good;
    auto ok = verify_command(f.out, f.db, 3, nullptr, good.sink());
    ASSERT_TRUE(ok.ok()) << ok.error().message;
    EXPECT_EQ(ok->info.disc, "SCUS_010.01");

    // A one-byte corruption, a file one byte short, and a missing file.
    std::string core = read_file(f.out / "levels/00/core_data.bin");
    core.back() ^= 1;
    write_file(f.out / "levels/00/core_data.bin", core);
    // Hashed after the change, because the report names the digest found on disk and not the one
    // in the table.
    const std::string expect_sha = hex_lower(sha1_digest(core));
    std::string cnf = read_file(f.out / "boot/SYSTEM.CNF");
    // A wrong size is reported by the two sizes alone; no digest line follows for this file.
    write_file(f.out / "boot/SYSTEM.CNF", cnf.substr(0, cnf.size() - 1));
    fs::remove(f.out / "toc.bin");
    Events bad;
    auto r = verify_command(f.out, f.db, 2, nullptr, bad.sink());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), xerr("3 file(s) failed verification; re-extract from the disc image", 40));
    // The lines follow the table, not the order in which the files were damaged: toc.bin was
    // removed last but is named second.
    EXPECT_EQ(bad.infos(), (std::vector<std::string>{
                               fmt::format("boot/SYSTEM.CNF: {} bytes, {} expected", cnf.size() - 1, cnf.size()),
                               "toc.bin: missing",
                               "levels/00/core_data.bin: SHA-1 " + expect_sha + " differs from the table",
                           }));
}

// verify hashes two files to a job when there are enough of them (each
// beside the next in size): whatever the thread count, every damaged file is
// named once, in table order, and a stop ends it as cancelled.
TEST(Verify, TheSameLinesWhateverTheThreadCount) {
    Kep1Fixture f("verify-threads");
    Events ev;
    ASSERT_TRUE(extract_command(f.iso, f.out, f.db, {}, ev.sink()).ok());
    uint64_t total = 0;
    for (const auto& row : f.rows) total += row.size;
    for (uint64_t threads : {1u, 2u, 3u, 64u}) {
        Events good;
        auto ok = verify_command(f.out, f.db, threads, nullptr, good.sink());
        ASSERT_TRUE(ok.ok()) << threads << ": " << ok.error().message;
        EXPECT_EQ(ok->files, f.rows.size());
        EXPECT_EQ(ok->bytes, total);
    }
    // Every third file with a byte changed.
    std::vector<std::string> expected;
    for (size_t i = 0; i < f.rows.size(); i += 3) {
        const TableRow& row = f.rows[i];
        // An empty file has no byte to change: index size / 2 would be the string's terminator,
        // which must not be overwritten.
        if (row.size == 0) continue;
        std::string bytes = read_file(f.out / row.path);
        bytes[bytes.size() / 2] ^= 0x20;
        write_file(f.out / row.path, bytes);
        expected.push_back(row.path + ": SHA-1 " + hex_lower(sha1_digest(bytes)) + " differs from the table");
    }
    // With fewer than three damaged files, a wrong order between threads could easily go unseen.
    ASSERT_GE(expected.size(), 3u);
    for (uint64_t threads : {1u, 2u, 3u, 64u}) {
        Events bad;
        auto r = verify_command(f.out, f.db, threads, nullptr, bad.sink());
        ASSERT_FALSE(r.ok()) << threads;
        EXPECT_EQ(r.error(), xerr(fmt::format("{} file(s) failed verification; re-extract from the disc image",
                                              expected.size()),
                                  40));
        EXPECT_EQ(bad.infos(), expected) << threads;
    }
    // The flag is set before the call, so the result does not depend on timing. The folder still
    // holds the damaged files, so this also shows that a stop is reported as cancelled and not as
    // failed verification.
    const std::atomic<bool> stop{true};
    Events stopped;
    auto cancelled = verify_command(f.out, f.db, 2, &stop, stopped.sink());
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error(), xerr("cancelled", 99));
}

// Each case writes one description file, or none, and names the exact error. A member of the wrong
// type counts as absent: "false" in quotes is no boolean, and -1 is no byte count.
TEST(Verify, DescriptionFileAndDatabaseChecks) {
    const fs::path dir = fresh_dir("verify-info");
    BuildDb db = {Build{"SCUS_010.01", "1.00", "NTSC-U", 1, std::string(40, '0'), 1, true, std::string("")}};
    struct Case {
        std::optional<std::string> text;
        std::string error;
        uint8_t code = 40;
    };
    const std::string p = (dir / "extract-info.json").string();
    const std::string tail = "; the extraction is incomplete or this is not a Quelm data folder";
    const std::vector<Case> cases = {
        {std::nullopt, p + ": No such file or directory" + tail},
        {"", p + ": not a JSON object" + tail},
        {"[]", p + ": not a JSON object" + tail},
        {R"({"ntsc_only":"false","disc":"x","data_format":1,"extractor_version":"v","files":1,"bytes":1})",
         p + ": no \"ntsc_only\"" + tail},
        {R"({"ntsc_only":false,"data_format":1,"extractor_version":"v","files":1,"bytes":1})", p + ": no \"disc\"" + tail},
        {R"({"ntsc_only":false,"disc":"x","data_format":1,"extractor_version":"v","files":1,"bytes":-1})",
         p + ": no \"bytes\"" + tail},
        {R"({"ntsc_only":false,"disc":"SCUS_010.01","data_format":2,"extractor_version":"v","files":1,"bytes":1})",
         "data format 2 in extract-info.json; this extractor checks format 1"},
        {R"({"ntsc_only":false,"disc":"SCUS_020.02","data_format":1,"extractor_version":"v","files":1,"bytes":1})",
         "extract-info.json names disc SCUS_020.02, which has no file table"},
        // Another order, blanks, extra members and a disc written in another
        // form read the same; the empty table then verifies nothing.
        {"\n{ \"bytes\" : 0 ,\"files\":0, \"x\":[\"y\"], \"extractor_version\":\"0\",\"data_format\":1,"
         "\"disc\":\"scus01001\",\"ntsc_only\":true}\n",
         ""},
    };
    for (const auto& c : cases) {
        // The first case needs the file to be absent, and later ones must not see the text of the
        // case before. Removing a file that does not exist is not an error.
        fs::remove(dir / "extract-info.json");
        if (c.text) write_file(dir / "extract-info.json", *c.text);
        Events ev;
        auto r = verify_command(dir, db, 1, nullptr, ev.sink());
        // An empty error text marks the case that must succeed.
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok()) << r.error().message;
            EXPECT_EQ(r->files, 0u);
            EXPECT_TRUE(r->info.ntsc_only);
            continue;
        }
        ASSERT_FALSE(r.ok()) << c.error;
        EXPECT_EQ(r.error(), xerr(c.error, c.code));
    }
}

// Extraction refuses a folder with a foreign entry and leaves that entry alone. In a folder that
// it accepts, it removes the unfinished copies of files it would write itself, and nothing else.
TEST(Extract, OutputFolderMustBeOurs) {
    Kep1Fixture f("extract-foreign-folder");
    fs::create_directories(f.out);
    write_file(f.out / "holiday.jpg", "mine");
    Events ev;
    auto r = extract_command(f.iso, f.out, f.db, {}, ev.sink());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), xerr(f.out.string() + " holds \"holiday.jpg\", which is not part of a Quelm data folder; "
                                               "extract into an empty or new folder",
                              30));
    EXPECT_EQ(read_file(f.out / "holiday.jpg"), "mine");
    fs::remove(f.out / "holiday.jpg");
    // The name is one that extraction uses, but as a link it would lead the writes out of the data
    // folder, so it is refused just like a foreign file.
    fs::create_directory_symlink(f.dir, f.out / "levels");
    EXPECT_EQ(extract_command(f.iso, f.out, f.db, {}, ev.sink()).error().code, 30);
    fs::remove(f.out / "levels");
    // A folder holding only what extraction writes is accepted.
    write_file(f.out / "toc.bin.partial", "x");
    write_file(f.out / "extract-info.json.partial", "x");
    write_file(f.out / "global/stray.partial", "not one of ours");
    // Unfinished copies under the temporary names of other processes, and
    // names that only look like them.
    write_file(f.out / "toc.bin.4321.partial", "x");
    write_file(f.out / "extract-info.json.77.partial", "x");
    write_file(f.out / "levels/00/core_data.bin.99.partial", "x");
    write_file(f.out / "global/stray.1234.partial", "not one of ours");
    write_file(f.out / "levels/00/core_data.bin.9x.partial", "not one of ours");
    Events ok;
    ASSERT_TRUE(extract_command(f.iso, f.out, f.db, {}, ok.sink()).ok());
    // Five of the eight files written above are swept: two plain .partial names and three with a
    // process number. Both stray files belong to no planned file, and 9x is not a number, so these
    // three must survive.
    EXPECT_EQ(ok.infos()[0], "removed 5 unfinished file(s) of an interrupted extraction");
    EXPECT_TRUE(fs::exists(f.out / "global/stray.partial"));
    EXPECT_TRUE(fs::exists(f.out / "global/stray.1234.partial"));
    EXPECT_TRUE(fs::exists(f.out / "levels/00/core_data.bin.9x.partial"));
    EXPECT_FALSE(fs::exists(f.out / "levels/00/core_data.bin.99.partial"));
}

TEST(Extract, RunKilledMidCopyLeavesNoFinishedLookingFile) {
    Kep1Disc d;
    d.occlusion_sectors = 32768;  // 64 MiB, a hole in the image
    Kep1Fixture f("extract-killed", d);
    // The kill must land while a copy is unfinished. Under a heavy load the
    // child can finish a file (or the whole run) between the last look and
    // the kill, so a run that leaves nothing unfinished is started again.
    std::vector<std::string> partial;
    // A fresh folder for each try keeps leftovers of an earlier run from being taken for an
    // unfinished copy of this one.
    for (int attempt = 0; attempt < 5 && partial.empty(); ++attempt) {
        fs::remove_all(f.out);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit, so it never returns into the test runner and does not
        // run the exit handlers or flush the output buffers that it shares with the parent by
        // copy.
        if (child == 0) {
            auto r = extract_command(f.iso, f.out, f.db, {2, nullptr, false}, [](ExtractEvent) {});
            ::_exit(r.ok() ? 0 : r.error().code);
        }
        bool ended = false;
        // Looks for an unfinished copy about every 100 microseconds. 200000 rounds are at least 20
        // seconds of waiting, after which the child is killed whatever was seen.
        for (int i = 0; i < 200000 && partial.empty(); ++i) {
            int status;
            // WNOHANG asks without waiting. Once this call has collected the child, its process
            // number may be given to another process, so ended keeps the kill below from being
            // sent to it.
            if (::waitpid(child, &status, WNOHANG) == child) {
                ended = true;
                break;
            }
            partial = partial_files(f.out);
            if (partial.empty()) std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (!ended) {
            ::kill(child, SIGKILL);
            int status;
            ::waitpid(child, &status, 0);
        }
        // Listed again once the child is gone: between the last look and the kill it may have
        // finished one copy and begun another. The count is compared with the sweep's message
        // further down, so it has to be the final one.
        partial = partial_files(f.out);
    }
    ASSERT_FALSE(partial.empty()) << "no run could be stopped in the middle of a copy in 5 tries";
    // The description file is written last, so a run that was stopped in a copy cannot have one.
    EXPECT_FALSE(fs::exists(f.out / "extract-info.json"));
    // Whatever carries a final name is complete and right.
    for (const auto& row : f.rows) {
        const fs::path file = f.out / row.path;
        // A file that was not reached is fine; one that exists under its final name must be whole.
        if (!fs::exists(file)) continue;
        EXPECT_EQ(fs::file_size(file), row.size) << row.path;
        EXPECT_EQ(sha1sum_of(file), hex_lower(row.sha1)) << row.path;
    }
    Events ev;
    auto r = extract_command(f.iso, f.out, f.db, {}, ev.sink());
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(ev.infos()[0], fmt::format("removed {} unfinished file(s) of an interrupted extraction", partial.size()));
    EXPECT_TRUE(partial_files(f.out).empty());
    EXPECT_TRUE(fs::exists(f.out / "extract-info.json"));
}

TEST(Extract, NearlyFullDiskIsRefusedBeforeAnythingIsWritten) {
    Kep1Fixture f("extract-full-disk");
    // 8 MiB is far less than the 64 MiB margin alone, so the refusal does not depend on how large
    // the test disc is. Mounting needs rights that the machine may not give, and then the test is
    // skipped.
    const SmallVolume volume(f.dir / "small-volume", "8m");
    if (!volume.mounted) GTEST_SKIP() << "cannot mount a small tmpfs here: " << volume.error;
    const fs::path mnt = volume.dir;
    const fs::path out = mnt / "data";
    struct statvfs st {};
    ASSERT_EQ(::statvfs(mnt.c_str(), &st), 0);
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. It is widened first
    // so that the product is computed in 64 bits.
    const uint64_t free = uint64_t{st.f_bavail} * st.f_frsize;
    uint64_t total = 0;
    for (const auto& row : f.rows) total += row.size;
    Events ev;
    auto r = extract_command(f.iso, out, f.db, {}, ev.sink());
    ASSERT_FALSE(r.ok());
    // The needed figure is the files plus 67108864 bytes of margin: files of 10 MiB would read
    // 74.0 needed and 10.0 for the files. The output folder does not exist yet, so the free space
    // is that of the volume it would be created on.
    EXPECT_EQ(r.error(), xerr(fmt::format("not enough free space at {}: {} MiB needed, {} MiB available ({} MiB for "
                                          "the files at the peak of the copy and a 64 MiB safety margin)",
                                          out.string(), tenths_up(total + 67108864), tenths_down(free),
                                          tenths_up(total)),
                              31));
    EXPECT_FALSE(fs::exists(out));
}

// An image cut short beyond its volume's declared end, inside the slack the
// disc keeps its data in, is truncated: the known-good dump has more sectors.
TEST(Extract, AnImageCutShortInsideTheVolumesSlackIsTruncated) {
    Kep1Fixture f("extract-truncated-slack");
    const uint32_t reference = f.db.at(0).image_sectors;
    struct Case {
        uint32_t sectors;
        std::string reason;  // what the plan found first
    };
    // Sectors count from 0, so an image of 1610 sectors ends with sector 1609. Byte 0x325000 is
    // 3297280 = 1610 * 2048, the first byte past the end.
    const std::vector<Case> cases = {
        // The level's data container at sector 1610 is gone.
        {1610, "cannot read the disc's table of contents: byte range 0x325000+0x800 beyond end of image (1610 sectors)"},
        // The level's header is too near the end: the level drops out of the plan.
        {1603, "the disc's table of contents does not match this build ("},
    };
    for (const Case& c : cases) {
        const fs::path cut = f.dir / fmt::format("cut-{}.iso", c.sectors);
        fs::copy_file(f.iso, cut, fs::copy_options::overwrite_existing);
        fs::resize_file(cut, uint64_t{c.sectors} * 2048);
        Events ev;
        auto r = extract_command(cut, f.dir / "never", f.db, {}, ev.sink());
        ASSERT_FALSE(r.ok()) << c.sectors;
        // The second case on its own would be a table mismatch with code 40. Because the image is
        // also shorter than the reference dump, it is reported as truncated with code 10, and the
        // first finding becomes the reason in brackets.
        EXPECT_EQ(r.error().code, 10) << r.error().message;
        const std::string head = fmt::format("{} is truncated: {} of the {} sectors of the known-good dump of "
                                             "SCUS_010.01 v1.00 ({:.1f}%), so the data past its end is missing (",
                                             cut.string(), c.sectors, reference, c.sectors * 100.0 / reference);
        // rfind with position 0 tests for a prefix. The rest of the reason is left open, since the
        // second case gives only its beginning.
        EXPECT_EQ(r.error().message.rfind(head + c.reason, 0), 0u) << r.error().message;
        EXPECT_TRUE(r.error().message.ends_with("); dump the disc again")) << r.error().message;
        EXPECT_EQ(ev.infos(), (std::vector<std::string>{fmt::format(
                                  "note: this image has {} sectors, the reference dump {}; every file is still checked "
                                  "by SHA-1",
                                  c.sectors, reference)}));
        EXPECT_FALSE(fs::exists(f.dir / "never"));
    }
}

// What --out names when it cannot become the data folder, said as it is,
// before anything is written.
TEST(Extract, AnOutputFolderThatCannotBeOne) {
    Kep1Fixture f("extract-unusable-out");
    const fs::path dangling = f.dir / "dangling";
    fs::create_symlink(f.dir / "nowhere", dangling);
    const fs::path file = f.dir / "a-file";
    write_file(file, "mine");
    struct Case {
        fs::path out;
        std::string message;
    };
    std::vector<Case> cases = {
        {dangling, "cannot write " + dangling.string() + ": it is a link to " + (f.dir / "nowhere").string() +
                       ", which does not exist"},
        {file, "cannot write " + file.string() + ": it is a regular file, not a folder"},
        {file / "below", "cannot write " + (file / "below").string() + ": " + file.string() +
                             " is a regular file, not a folder"},
    };
    struct statvfs proc {};
    // This case is added where /proc is mounted and reports no blocks at all, which is how a file
    // system without room for files is recognised here.
    if (::statvfs("/proc", &proc) == 0 && proc.f_blocks == 0)
        cases.push_back({"/proc/quelm-data", "cannot write /proc/quelm-data: /proc is on a virtual file system, which "
                                             "has no room for files; choose a folder on a disk"});
    for (const Case& c : cases) {
        Events ev;
        auto r = extract_command(f.iso, c.out, f.db, {}, ev.sink());
        ASSERT_FALSE(r.ok()) << c.out;
        EXPECT_EQ(r.error(), xerr(c.message, 30));
    }
    // A refusal must not have side effects: the file keeps its content, and the target of the
    // dangling link is not created.
    EXPECT_EQ(read_file(file), "mine");
    EXPECT_FALSE(fs::exists(f.dir / "nowhere"));
}

// A data folder that is not there, or is a file, is refused alike by every
// command that reads one: it cannot be read (10), not damaged data (40).
TEST(DataFolder, MissingOrNotAFolderForEveryCommand) {
    const fs::path dir = fresh_dir("data-folder-absent");
    const fs::path missing = dir / "missing";
    const fs::path file = dir / "a-file";
    write_file(file, "x");
    const std::pair<fs::path, std::string> folders[] = {{missing, "it does not exist"}, {file, "it is a regular file"}};
    for (const auto& [folder, what] : folders) {
        const ExtractError want =
            xerr(folder.string() + " is not a Quelm data folder (" + what + "); extract the disc first", 10);
        Events ev;
        // The database is empty, yet the error is about the folder: the folder is checked before
        // any build is looked up. No event may come before the refusal either.
        EXPECT_EQ(verify_command(folder, {}, 1, nullptr, ev.sink()).error(), want);
        EXPECT_EQ(prepare_command(folder, {}, 1, nullptr, ev.sink()).error(), want);
        EXPECT_EQ(export_command(folder, {}, ev.sink()).error(), want);
        EXPECT_TRUE(ev.all.empty());
    }
    EXPECT_FALSE(fs::exists(missing));
}

// The second game's files keep their disc paths directly under the data folder. The dummy file is
// left out, and the PAL option is recorded although the four files are the same ones that are
// compared with the stage.
TEST(Extract, SecondGame) {
    const fs::path dir = fresh_dir("extract-kep2");
    const fs::path iso = make_kep2_disc(dir);
    BuildDb db = db_from_disc(iso);
    ASSERT_EQ(db.size(), 1u);
    Events ev;
    auto r = extract_command(iso, dir / "data", db, {4, nullptr, true}, ev.sink());
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->files, 4u);
    for (const char* p : {"SYSTEM.CNF", "QZ2.HDR", "SCUS_020.02", "G/LEVEL0.WAD"})
        EXPECT_EQ(read_file(dir / "data" / p), read_file(dir / "stage" / p)) << p;
    EXPECT_FALSE(fs::exists(dir / "data/G/DUMMY."));
    EXPECT_FALSE(fs::exists(dir / "data/cache"));
    const std::string info = read_file(dir / "data/extract-info.json");
    // 35 characters reach exactly to the end of the disc serial: 15 for the game member with its
    // brace and comma, 7 for the disc key and 13 for the quoted serial.
    EXPECT_EQ(info.substr(0, 35), R"({"game":"kep2","disc":"SCUS_020.02")");
    EXPECT_NE(info.find("\"ntsc_only\":true,\"files\":4,"), std::string::npos);
    EXPECT_EQ(ev.infos().size(), 1u);  // the extracting line: no cache for this game
    auto v = verify_command(dir / "data", db, 4, nullptr, ev.sink());
    EXPECT_TRUE(v.ok()) << v.error().message;
}

TEST(Table, DigestsMatchSha1sumAndTheFileIsWrittenSafely) {
    const fs::path dir = fresh_dir("table-command");
    const fs::path iso = make_kep1_disc(dir, {});
    Events ev;
    auto t = table_command(iso, {}, 3, ev.sink());  // a build the database does not know
    ASSERT_TRUE(t.ok()) << t.error().message;
    // The third event describes the disc. An unknown build is marked as unsupported, but its table
    // is still made; std::get throws if another kind of event stands here.
    EXPECT_FALSE(std::get<DiscEvent>(ev.all[2]).supported);
    auto img = iso_open(iso);
    const auto plan = read_disc_toc(GameId::Kep1, *img).value();
    ASSERT_EQ(t->rows.size(), plan.size());
    for (size_t i = 0; i < plan.size(); ++i) {
        EXPECT_EQ(t->rows[i].path, plan[i].path);
        EXPECT_EQ(hex_lower(t->rows[i].sha1), dd_sha1(iso, plan[i].offset, plan[i].size)) << plan[i].path;
    }
    const auto p = ev.progress();
    EXPECT_EQ(p.back().done, p.back().total);
    EXPECT_EQ(p[2].stage, ProgressStage::Copy);

    // Through the command line: the file, and never over the image.
    Captured c;
    const fs::path tsv = dir / "out.tsv";
    const BuildDb empty;
    EXPECT_EQ(extract_tool_run({"table", "--iso", iso.string(), "--output", tsv.string()}, {}, false, c.console(), &empty), 0);
    // The written text is parsed again and compared with the rows in memory, which covers path,
    // size and digest at once.
    EXPECT_EQ(parse_tier0_table(read_file(tsv)).value(), t->rows);
    EXPECT_NE(c.out->find("wrote " + std::to_string(plan.size()) + " rows to " + tsv.string() + "\n"), std::string::npos);
    EXPECT_TRUE(partial_files(dir).empty());
    const uint64_t before = fs::file_size(iso);
    // The output path is the image itself. This must be refused before anything is opened for
    // writing, and the unchanged size shows that the image was not cut or replaced.
    EXPECT_EQ(extract_tool_run({"table", "--iso", iso.string(), "--output", iso.string()}, {}, false, c.console(), &empty),
              30);
    EXPECT_EQ(fs::file_size(iso), before);
    // A failed write names the output file, not its temporary name.
    Captured bad;
    const fs::path nowhere = dir / "no-such-folder" / "out.tsv";
    EXPECT_EQ(extract_tool_run({"table", "--iso", iso.string(), "--output", nowhere.string()}, {}, false, bad.console(),
                               &empty),
              30);
    EXPECT_EQ(*bad.err, "error 30: cannot write " + nowhere.string() + ": No such file or directory\n");

    // A disc of the third game is refused without hashing anything.
    const fs::path dir3 = fresh_dir("table-third-game");
    // The boot line in SYSTEM.CNF names the program file, and its serial is enough to recognise
    // the game, so one-character content will do.
    IsoTree tree;
    tree.files["/SYSTEM.CNF"] = "BOOT2 = cdrom0:\\SCUS_030.06;1\n";
    tree.files["/SCUS_030.06"] = "x";
    Events ev3;
    auto t3 = table_command(make_iso(dir3, tree), {}, 3, ev3.sink());
    EXPECT_EQ(t3.error().code, 21);
    EXPECT_EQ(ev3.progress().size(), 2u);  // the identification's two
}

// Runs single copy jobs against one open image. A failed result is an error that ends the
// extraction; a good result may still carry a line of text, which says that the bytes were copied
// but their digest is wrong.
TEST(CopyJobs, ChunksEmptyFilesAndFailures) {
    const fs::path dir = fresh_dir("copy-jobs");
    std::string bytes(4194305 + 100, '\0');
    // The i / 4096 term makes neighbouring 4096-byte blocks differ: byte 0 is 0, while byte 4096
    // is 28672 + 1, whose low byte is 1. With i * 7 alone the pattern would repeat every 256 bytes
    // and hide a block written in the wrong place.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
    const fs::path image = dir / "image.bin";
    write_file(image, bytes);
    auto w = open_image_worker(image);
    ASSERT_TRUE(w.ok());
    PoolState st;
    const fs::path out = dir / "out";
    // The job is 4 MiB plus one byte long, starts off any sector boundary and ends exactly at the
    // image's last byte.
    const std::string big = bytes.substr(100, 4194305);
    CopyJob job{"a/b/big.bin", 100, 4194305, sha1_digest(big)};
    auto r = extract_copy_job(job, out, image, *w, st);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->has_value());
    EXPECT_EQ(read_file(out / "a/b/big.bin"), big);
    EXPECT_EQ(st.progress.load(), 4194305u);

    // Nothing is read for an empty file, but it must still be created, since verify would
    // otherwise call it missing.
    CopyJob empty{"empty.bin", 0, 0, sha1_digest(std::string())};
    ASSERT_TRUE(extract_copy_job(empty, out, image, *w, st).ok());
    EXPECT_TRUE(fs::exists(out / "empty.bin"));
    EXPECT_EQ(fs::file_size(out / "empty.bin"), 0u);

    // The expected digest is that of another text, so the ten bytes copy well and then fail the
    // comparison. The finished copy must be discarded, under its temporary name too.
    CopyJob wrong{"wrong.bin", 0, 10, sha1_digest(std::string("x"))};
    auto line = extract_copy_job(wrong, out, image, *w, st);
    ASSERT_TRUE(line.ok());
    EXPECT_EQ(**line, "wrong.bin: SHA-1 " + hex_lower(sha1_digest(bytes.substr(0, 10))) + " differs from the table");
    EXPECT_FALSE(fs::exists(out / "wrong.bin"));
    EXPECT_TRUE(partial_files(out).empty());

    // Starts 10 bytes before the end and asks for 20, so the read comes up short. With no digest
    // given there is nothing to compare, and the short read itself must be the error.
    CopyJob past{"past.bin", bytes.size() - 10, 20, std::nullopt};
    EXPECT_EQ(extract_copy_job(past, out, image, *w, st).error(), xerr(image.string() + " ends early (truncated image)", 10));
    EXPECT_FALSE(fs::exists(out / "past.bin"));
    EXPECT_TRUE(partial_files(out).empty());

    // A link in a planned file's place is replaced by the file, never
    // written through to what it names.
    write_file(dir / "outside.bin", "not the tool's");
    fs::create_symlink(dir / "outside.bin", out / "linked.bin");
    CopyJob linked{"linked.bin", 0, 10, sha1_digest(bytes.substr(0, 10))};
    ASSERT_TRUE(extract_copy_job(linked, out, image, *w, st).ok());
    EXPECT_FALSE(fs::is_symlink(out / "linked.bin"));
    EXPECT_EQ(read_file(out / "linked.bin"), bytes.substr(0, 10));
    EXPECT_EQ(read_file(dir / "outside.bin"), "not the tool's");

    write_file(out / "blocker", "a file where a folder should be");
    // The folder for x.bin cannot be made because a file has its name. The message names that file
    // and not the copy, as this is what the user has to move.
    CopyJob blocked{"blocker/x.bin", 0, 1, std::nullopt};
    EXPECT_EQ(extract_copy_job(blocked, out, image, *w, st).error(),
              xerr("cannot write " + (out / "blocker").string() + ": Not a directory", 30));
}

// The unfinished copies that the sweep may remove: this scheme's temporary
// names of any process, and the plain ".partial" of earlier versions; nothing
// else, so that a file of a similar name is never taken for one.
TEST(WrittenFiles, UnfinishedNamesOfAFile) {
    // The process number in the name keeps two extractors running at once from writing into the
    // same temporary file.
    EXPECT_EQ(temporary_path_for("levels/00/core_data.bin"),
              fs::path(fmt::format("levels/00/core_data.bin.{}.partial", ::getpid())));
    struct Case {
        const char* name;
        bool unfinished;
    };
    // Between the planned name and .partial there may be nothing, or a dot and one or more digits.
    // An empty number, a letter, a minus sign or a second .partial fails. The last name is well
    // formed, but its file is not in the list of planned names.
    for (const Case& c : std::vector<Case>{{"core_data.bin.partial", true},
                                           {"core_data.bin.1234.partial", true},
                                           {"core_data.bin.7.partial", true},
                                           {"core_data.bin", false},
                                           {"core_data.bin..partial", false},
                                           {"core_data.bin.12a.partial", false},
                                           {"core_data.bin.-1.partial", false},
                                           {"core_data.bin.1234.partial.partial", false},
                                           {"core_data.bin.1234", false},
                                           {"core_data.bin2.partial", false},
                                           {"xcore_data.bin.partial", false},
                                           {"gs_ram.bin.1234.partial", false}}) {
        EXPECT_EQ(is_unfinished_copy_of_any(c.name, {"core_data.bin", "toc.bin"}), c.unfinished) << c.name;
    }
    // A planned name that itself looks like a temporary: each reading counts.
    EXPECT_TRUE(is_unfinished_copy_of_any("a.12.partial", {"a.12"}));
    EXPECT_TRUE(is_unfinished_copy_of_any("a.12.partial", {"a"}));
    EXPECT_FALSE(is_unfinished_copy_of_any("a.12.partial", {"a.1"}));
}

TEST(WrittenFiles, ErrorsAndMismatchReports) {
    // A full disk and an exhausted quota are the same to the user and share code 31. Other causes
    // give code 30 with the system's own text.
    EXPECT_EQ(write_error("x/y", std::error_code(ENOSPC, std::generic_category())), xerr("disk full while writing x/y", 31));
    EXPECT_EQ(write_error("x/y", std::error_code(EDQUOT, std::generic_category())), xerr("disk full while writing x/y", 31));
    EXPECT_EQ(write_error("x/y", std::error_code(EACCES, std::generic_category())),
              xerr("cannot write x/y: Permission denied", 30));
    // At most 50 lines are listed. 50 sits on the limit and gets no closing line; 51 gives 50
    // lines and "and 1 more", so 51 events again. The error always states the full count.
    for (size_t n : {size_t{3}, size_t{50}, size_t{51}}) {
        std::vector<std::string> lines;
        for (size_t i = 0; i < n; ++i) lines.push_back("bad " + std::to_string(i));
        Events ev;
        const auto e = report_mismatches(lines, "file(s) failed verification; re-extract from the disc image", ev.sink());
        EXPECT_EQ(e, xerr(std::to_string(n) + " file(s) failed verification; re-extract from the disc image", 40));
        const auto infos = ev.infos();
        ASSERT_EQ(infos.size(), n > 50 ? 51u : n);
        EXPECT_EQ(infos[0], "bad 0");
        if (n > 50) {
            EXPECT_EQ(infos[50], "\u2026 and 1 more");
        }
    }
}

// The JSON lines of whole runs: exactly one closing line, and the exit status
// is its code.
TEST(Program, JsonLinesOfWholeRuns) {
    Kep1Fixture f("program-json-runs");
    Captured c;
    const int status =
        extract_tool_run({"extract", "--json", "--iso", f.iso.string(), "--out", f.out.string()}, {}, false, c.console(), &f.db);
    EXPECT_EQ(status, 0);
    std::vector<std::string> kept;
    for (const auto& l : lines_of(*c.out)) {
        // Periodic progress depends on timing; the opening and closing ones do not.
        if (l.rfind(R"({"type":"progress")", 0) == 0 && l.find(R"("done":0,)") == std::string::npos) {
            const auto fields = json_parse(l).value();
            if (fields[2].value.integer != fields[3].value.integer) continue;
        }
        kept.push_back(l);
    }
    ASSERT_GE(kept.size(), 8u);
    EXPECT_EQ(kept.back().rfind(R"({"type":"done","elapsed_ms":)", 0), 0u);
    size_t closing = 0;
    // Each comparison adds 0 or 1, so the sum counts the done and error lines together, and there
    // must be one over the whole output.
    for (const auto& l : kept) closing += l.rfind(R"({"type":"done")", 0) == 0 || l.rfind(R"({"type":"error")", 0) == 0;
    EXPECT_EQ(closing, 1u);
    EXPECT_EQ(kept[2].substr(0, 65), R"({"type":"disc","serial":"SCUS_010.01","region":"NTSC-U","version")");
    EXPECT_EQ(kept[kept.size() - 2].rfind(R"({"type":"info","message":"extracted )", 0), 0u);

    Captured e;
    fs::remove(f.out / "toc.bin");
    const int bad = extract_tool_run({"verify", "--json", "--out", f.out.string()}, {}, false, e.console(), &f.db);
    EXPECT_EQ(bad, 40);
    const auto lines = lines_of(*e.out);
    EXPECT_EQ(lines.back(), R"({"type":"error","code":40,"message":"1 file(s) failed verification; re-extract from the disc image"})");
    EXPECT_EQ(lines[lines.size() - 2], R"({"type":"info","message":"toc.bin: missing"})");
    // With --json the error is a line on standard output like the rest, and standard error stays
    // empty.
    EXPECT_EQ(e.err->size(), 0u);
}

// The game program takes the folder that the tool wrote.
TEST(Program, GameAcceptsTheExtractedFolder) {
    const fs::path dir = fresh_dir("program-game-accepts");
    const fs::path iso = make_kep1_disc(dir, {});
    const BuildDb db = db_from_disc(iso);
    const fs::path out = dir / "data";
    auto r = extract_command(iso, out, db, {}, [](ExtractEvent) {});
    ASSERT_TRUE(r.ok()) << r.error().message;
    // The three variables are emptied so that settings of the calling shell cannot supply another
    // data folder. Offscreen video, dummy audio and software rendering let the game start without
    // a display or sound device, and timeout ends it after 20 seconds if it keeps running.
    const std::string cmd = "cd '" + dir.string() +
                            "' && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 "
                            "QZ_DATA_DIR= QZ_EXTRACTED= QZ_ISO= timeout 20 '" +
                            std::string(QZ_BINARY_DIR) + "/bin/quelm' --data-dir '" + out.string() +
                            "' >game.out 2>game.err";
    const int raw = std::system(cmd.c_str());
    // The status is not required to be 0: a game that accepts the folder goes on running, and
    // timeout then returns 124. An end by signal gives -1. The proof of acceptance is the line
    // that the game prints about the folder.
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const std::string said = read_file(dir / "game.out");
    EXPECT_NE(said.find(fmt::format("data: {} (--data-dir; disc SCUS_010.01, data_format 1, extractor " QZ_VERSION ", {} files)",
                                    out.string(), r->files)),
              std::string::npos)
        << said << read_file(dir / "game.err");
    // 2, 3 and 4 are the game's refusals of a data folder.
    EXPECT_NE(status, 2);
    EXPECT_NE(status, 3);
    EXPECT_NE(status, 4);
}

}  // namespace
}  // namespace qz::extract
