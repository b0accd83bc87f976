/*
 * Runs prepare_command on small data folders made on disk and checks the engine cache left under
 * cache/v1, the counts returned and the notices sent to an Events sink. A lump holds the unpacked
 * bytes of one packed level file; a later run keeps the lumps that still match their source and
 * stamp and builds the others again. Refusals are compared by message and code: 10 without
 * toc.bin, 31 for too little room, 40 for a source that does not unpack. The last test reaches the
 * same work through extract_command, where a failed cache is only reported.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <sys/statvfs.h>

#include <fmt/format.h>

#include "engine-cache/src/cache.hpp"
#include "qz-extract/src/commands.hpp"
#include "qz-extract/src/prepare.hpp"
#include "qz-extract/src/text.hpp"
#include "qz-extract/tests/support/capture.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-extract/tests/support/test_db.hpp"
#include "core/src/text_format.hpp"
#include "qz-formats/src/containers/wad.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::extract {
namespace {

using namespace testing;

// The size is that of the plain data, not of the returned stream: packed(50000, 1) adds 50000 to
// payload_bytes, but its own length to source_bytes.
std::string packed(size_t size, uint64_t seed) {
    const auto plain = formats::level_like_data(size, seed);
    return text_of_bytes(formats::wad_pack(plain));
}
// Gives the expected content of a lump without going through the cache code. The result is
// unwrapped unchecked, so the input must be a valid stream, such as one from packed.
std::string plain_of(const std::string& wad) {
    const auto out = formats::wad_decompress(formats::Bytes(reinterpret_cast<const uint8_t*>(wad.data()), wad.size()));
    return text_of_bytes(out.value());
}

// A data folder with the marker and the given files.
fs::path data_folder(const std::string& name, const std::map<std::string, std::string>& files) {
    // The description file has only three members, too few to find a file table, so runs on this
    // folder report their level files as unchecked. The given files are written last, and an entry
    // may therefore replace the marker or the description.
    const fs::path d = fresh_dir(name);
    write_file(d / "toc.bin", "toc");
    write_file(d / "extract-info.json", R"({"game":"kep1","disc":"SCUS_010.01","data_format":1})");
    for (const auto& [p, content] : files) write_file(d / p, content);
    return d;
}

TEST(Prepare, RefusesAFolderWithoutToc) {
    const fs::path d = fresh_dir("prepare-no-toc");
    // A level file is present, so the missing toc.bin is the only ground for refusal. The checks
    // below show that it comes before any cache folder is made or any event is sent.
    write_file(d / "levels/00/core_data.bin", "x");
    Events ev;
    auto r = prepare_command(d, {}, 2, nullptr, ev.sink());
    EXPECT_EQ(r.error(), xerr(d.string() + " is not a Quelm data folder (no toc.bin); extract the disc first", 10));
    EXPECT_FALSE(fs::exists(d / "cache"));
    EXPECT_TRUE(ev.all.empty());
}

TEST(Prepare, LumpList) {
    // Only levels/03 should yield lumps. The folder levels/3 adds no second entry for the same
    // level, 3a is not a number, and levels/04 is a file.
    const fs::path d = data_folder("prepare-list", {{"levels/03/core_data.bin", "a"},
                                                    {"levels/03/hud_bank_2.bin", "b"},
                                                    {"levels/3/core_data.bin", "c"},
                                                    {"levels/3a/core_data.bin", "d"},
                                                    {"levels/+1/gameplay_ntsc.bin", "e"},
                                                    {"levels/+1/overlay.bin", "f"},
                                                    {"levels/04", "a file, not a level"}});
    // A link to a level folder is not followed; otherwise the files of level 3 would be listed
    // again as level 5.
    fs::create_directory_symlink(d / "levels/03", d / "levels/05");
    auto l = lump_list(d);
    ASSERT_TRUE(l.ok());
    // The folder +1 is level 1, but the paths are built from the number:
    // levels/01/ holds nothing.
    EXPECT_EQ(*l, (std::vector<std::string>{"levels/03/core_data.bin", "levels/03/hud_bank_2.bin"}));
    // A folder without levels gives an empty list, not an error.
    EXPECT_TRUE(lump_list(fresh_dir("prepare-list-none")).value().empty());
}

TEST(Prepare, BuildsKeepsAndRebuildsLumps) {
    const std::string core = packed(50000, 1), hud = packed(3000, 2), gameplay = packed(9000, 3);
    const fs::path d = data_folder("prepare-lumps", {{"levels/00/core_data.bin", core},
                                                     {"levels/00/hud_bank_0.bin", hud},
                                                     {"levels/01/gameplay_ntsc.bin", gameplay}});
    // Caches of other versions, and things that are not.
    write_file(d / "cache/v0/old.lump", "old");
    write_file(d / "cache/v12/old.lump", "old");
    // A name counts as a version only when digits follow the v, so vx and v must survive the
    // clean-up.
    write_file(d / "cache/vx/keep", "keep");
    write_file(d / "cache/v/keep", "keep");
    const fs::path outside = fresh_dir("prepare-lumps-outside");
    write_file(outside / "precious", "never removed");
    // The name v7 does match, so the link is removed, but only the link: the folder it points to
    // must keep its file, which is checked further down.
    fs::create_directory_symlink(outside, d / "cache/v7");

    Events ev;
    auto r = prepare_command(d, {}, 2, nullptr, ev.sink());
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->lumps, 3u);
    EXPECT_EQ(r->built, 3u);
    EXPECT_EQ(r->kept, 0u);
    // Source bytes count the packed files as they lie on disk; payload bytes, below, count what
    // they unpack to.
    EXPECT_EQ(r->source_bytes, core.size() + hud.size() + gameplay.size());
    const auto target = cache::cache_target(d);
    EXPECT_EQ(r->payload_bytes, 50000u + 3000u + 9000u);
    const std::string cache = (d / "cache/v1").string();
    auto infos = ev.infos();
    // Without a file table (the description file lacks members, the
    // database has no build) the files are cached unchecked, and named.
    const std::vector<std::string> unchecked = {
        "warning: 3 file(s) are cached without a check against a file table (" + (d / "extract-info.json").string() +
            ": no \"ntsc_only\"; the extraction is incomplete or this is not a Quelm data folder):",
        "unchecked: levels/00/core_data.bin", "unchecked: levels/00/hud_bank_0.bin",
        "unchecked: levels/01/gameplay_ntsc.bin"};
    // Nine notices: four about unchecked files, three removals, the building line and the summary.
    // The count is asserted first because the lines below slice and index the list.
    ASSERT_EQ(infos.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(infos.begin(), infos.begin() + 4), unchecked);
    infos.erase(infos.begin(), infos.begin() + 4);
    // The removals come in the order of the names as text, so v12 stands before v7.
    EXPECT_EQ(infos[0], "removed the engine cache of another version (" + (d / "cache/v0").string() + ")");
    EXPECT_EQ(infos[1], "removed the engine cache of another version (" + (d / "cache/v12").string() + ")");
    EXPECT_EQ(infos[2], "removed the engine cache of another version (" + (d / "cache/v7").string() + ")");
    EXPECT_EQ(infos[3], "building the engine cache in " + cache + " (3 lumps)");
    EXPECT_EQ(infos[4], fmt::format("engine cache: 3 lumps (3 built, 0 kept), {:.1f} MiB in {}", r->cache_bytes / 1048576.0,
                                    cache));
    EXPECT_EQ(read_file(outside / "precious"), "never removed");
    EXPECT_TRUE(fs::exists(d / "cache/vx/keep"));
    EXPECT_TRUE(fs::exists(d / "cache/v/keep"));
    EXPECT_FALSE(fs::exists(d / "cache/v0"));
    auto lump = cache::read_lump(target, "levels/00/core_data.bin");
    ASSERT_TRUE(lump.ok());
    EXPECT_EQ(text_of_bytes(lump.value()), plain_of(core));
    const auto p = ev.progress();
    EXPECT_EQ(p.front().stage, ProgressStage::Prepare);
    // Progress is measured in packed source bytes, so it ends at source_bytes and not at the size
    // of the lumps.
    EXPECT_EQ(p.back().done, r->source_bytes);

    // Again: every lump is kept. One whose trailer names another source size,
    // and an unfinished file of an earlier run, are dealt with.
    const fs::path hud_lump = cache::lump_path(target, "levels/00/hud_bank_0.bin");
    // Flipping one bit leaves the lump's file size as it was, so only the source length recorded
    // in its trailer tells that it no longer matches. This one lump must be built again while the
    // other two are kept.
    std::string bytes = read_file(hud_lump);
    bytes[bytes.size() - 16] ^= 1;  // the recorded source length
    write_file(hud_lump, bytes);
    // The leftover lies beside the finished core_data lump, which must still count as kept once
    // the leftover is removed.
    write_file(cache::lump_path(target, "levels/00/core_data.bin").string() + ".1234.partial", "half");
    Events again;
    auto r2 = prepare_command(d, {}, 1, nullptr, again.sink());
    ASSERT_TRUE(r2.ok()) << r2.error().message;
    EXPECT_EQ(r2->built, 1u);
    EXPECT_EQ(r2->kept, 2u);
    infos = again.infos();
    // Seven now: the same four unchecked lines, the checking line, the removal of the leftover and
    // the summary. With lumps already in place the run speaks of checking, not building.
    ASSERT_EQ(infos.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(infos.begin(), infos.begin() + 4), unchecked);
    infos.erase(infos.begin(), infos.begin() + 4);
    EXPECT_EQ(infos[0], "checking the engine cache in " + cache + " (3 lumps)");
    EXPECT_EQ(infos[1], "removed 1 unfinished cache file(s) of an interrupted run");
    EXPECT_EQ(again.progress().back().done, r2->source_bytes);  // kept lumps count too

    // A new extraction makes the stamp stale: every lump is built again.
    write_file(d / "extract-info.json", R"({"game":"kep1","disc":"SCUS_010.01","data_format":1,"files":2})");
    Events stale;
    auto r3 = prepare_command(d, {}, 4, nullptr, stale.sink());
    ASSERT_TRUE(r3.ok()) << r3.error().message;
    EXPECT_EQ(r3->built, 3u);
    // Index 4 is the first notice after the four unchecked lines. Finding the text with rfind at
    // position 0 is a test for a prefix; the reason in the brackets is left open and printed on
    // failure.
    EXPECT_EQ(stale.infos()[4].rfind("the engine cache in " + cache + " is stale (", 0), 0u) << stale.infos()[4];
}

TEST(Prepare, NoLevelsAndDamagedSources) {
    // Without level files the run still succeeds and writes its stamp, with zero lumps in the
    // summary.
    const fs::path d = data_folder("prepare-empty", {});
    Events ev;
    auto r = prepare_command(d, {}, 2, nullptr, ev.sink());
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->lumps, 0u);
    EXPECT_TRUE(fs::exists(d / "cache/v1/stamp.toml"));
    EXPECT_EQ(ev.infos().back().rfind("engine cache: 0 lumps (0 built, 0 kept), ", 0), 0u);

    const fs::path bad = data_folder("prepare-damaged", {{"levels/02/core_data.bin", "not packed at all"}});
    auto e = prepare_command(bad, {}, 2, nullptr, ev.sink());
    // Unlike a cache failure after extraction, a source that does not unpack fails this command,
    // and the message names the file.
    EXPECT_EQ(e.error(), xerr((bad / "levels/02/core_data.bin").string() +
                                  " is not a valid WAD stream (not a WAD stream); the game data is damaged; run "
                                  "`quelm-extract verify` and re-extract",
                              40));
}

// The MiB figures of the free-space refusals: one decimal, what is needed
// rounded up and what is free rounded down, so that a shortfall never reads
// as enough.
TEST(Prepare, FreeSpaceFiguresInMiB) {
    // One byte under 364 MiB shows the two directions: needed it reads 364.0, free it reads 363.9.
    // In the same way 64 MiB and one byte reads 64.1 or 64.0. Whole tenths and zero must come out
    // the same both ways.
    const struct {
        uint64_t bytes;
        const char* up;
        const char* down;
    } cases[] = {
        {uint64_t{364} << 20, "364.0", "364.0"},
        {(uint64_t{364} << 20) - 1, "364.0", "363.9"},
        {67108865, "64.1", "64.0"},
        {1, "0.1", "0.0"},
        {uint64_t{1} << 60, "1099511627776.0", "1099511627776.0"},
        {0, "0.0", "0.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mib_up(c.bytes), c.up) << c.bytes;
        EXPECT_EQ(mib_down(c.bytes), c.down) << c.bytes;
    }
}

TEST(Prepare, NotEnoughFreeSpace) {
    const fs::path base = fresh_dir("prepare-full-disk");
    const SmallVolume volume(base / "small-volume", "4m");
    // Mounting may not be possible where the tests run; the test is then skipped, not failed.
    if (!volume.mounted) GTEST_SKIP() << "cannot mount a small tmpfs here: " << volume.error;
    const fs::path mnt = volume.dir;
    const std::string core = packed(20000, 4);
    write_file(mnt / "toc.bin", "toc");
    write_file(mnt / "levels/00/core_data.bin", core);
    struct statvfs st {};
    Events ev;
    auto r = prepare_command(mnt, {}, 2, nullptr, ev.sink());
    // The free room is read after the run, so the comparison holds only if the refused run left it
    // the same to a tenth of a MiB.
    ASSERT_EQ(::statvfs(mnt.c_str(), &st), 0);
    // In the expected message 104857.6 is a tenth of a MiB in bytes. The need is three times the
    // packed file plus 67108864 for the margin, so a file of up to 34952 bytes asks for 64.1 MiB,
    // far beyond a volume of 4.
    const uint64_t free = uint64_t{st.f_bavail} * st.f_frsize;
    // Whole tenths of a MiB, the need rounded up and the room down.
    EXPECT_EQ(r.error(), xerr(fmt::format("not enough free space at {} for the engine cache: {:.1f} MiB needed, {:.1f} "
                                          "MiB available (the cache and a 64 MiB safety margin); free room there, or "
                                          "leave the cache to the game, which builds it as the lumps are first used",
                                          mnt.string(), std::ceil((3.0 * core.size() + 67108864) / 104857.6) / 10.0,
                                          std::floor(free / 104857.6) / 10.0),
                              31));
    EXPECT_FALSE(fs::exists(cache::lump_path(cache::cache_target(mnt), "levels/00/core_data.bin")));
}

// The room asked for is three times each lump still to build, with the
// margin: a megabyte lump asks for 3 MiB more than none. A cache already
// complete asks for no room, and prepares even on a nearly full disk.
TEST(Prepare, TheRoomAskedForIsWhatIsLeftToBuild) {
    const fs::path base = fresh_dir("prepare-room-left");
    const SmallVolume volume(base / "small-volume", "4m");
    if (!volume.mounted) GTEST_SKIP() << "cannot mount a small tmpfs here: " << volume.error;
    const fs::path mnt = volume.dir;
    write_file(mnt / "toc.bin", "toc");
    // These bytes are no WAD stream, yet the refusal is about room: the need is worked out from
    // the file's length before anything is unpacked. Three times 1 MiB and the margin of 64 make
    // the 67.0 looked for below.
    write_file(mnt / "levels/00/core_data.bin", std::string(1 << 20, 'x'));
    Events big;
    auto refused = prepare_command(mnt, {}, 2, nullptr, big.sink());
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message.find(": 67.0 MiB needed, "), std::string::npos) << refused.error().message;

    // Built on a roomy disk, then moved whole onto the small one.
    const fs::path roomy = data_folder("prepare-room-left-roomy", {{"levels/00/core_data.bin", packed(20000, 4)}});
    Events first;
    ASSERT_TRUE(prepare_command(roomy, {}, 2, nullptr, first.sink()).ok());
    // Removing the big file gives its megabyte back to the small volume before the copy.
    fs::remove_all(mnt / "levels");
    // The copy brings over the cache along with the sources and the description file. Overwriting
    // must be allowed because toc.bin is already there.
    fs::copy(roomy, mnt, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    Events again;
    auto kept = prepare_command(mnt, {}, 2, nullptr, again.sink());
    ASSERT_TRUE(kept.ok()) << kept.error().message;
    // The volume could never hold the margin, so success shows that no room is asked for when
    // nothing is left to build. It also shows that a cache stays valid when its data folder moves
    // to another path.
    EXPECT_EQ(kept->kept, 1u);
    EXPECT_EQ(kept->built, 0u);
}

// Extraction ends by building the cache; a cache that cannot be built is a
// notice, not a failure.
TEST(Prepare, AfterExtraction) {
    const fs::path dir = fresh_dir("prepare-after-extract");
    Kep1Disc d;
    d.core_data = packed(6000, 5);
    d.hud_bank_0 = packed(1500, 6);
    d.gameplay_ntsc = packed(2000, 7);
    // The packed gameplay file has to fit in one disc sector of 2048 bytes, which the check on its
    // lump below relies on.
    ASSERT_LE(d.gameplay_ntsc.size(), 2048u);
    const fs::path iso = make_kep1_disc(dir, d);
    const BuildDb db = db_from_disc(iso);
    Events ev;
    auto r = extract_command(iso, dir / "data", db, {}, ev.sink());
    ASSERT_TRUE(r.ok()) << r.error().message;
    const auto infos = ev.infos();
    ASSERT_GE(infos.size(), 3u);
    // The building line comes second, so the four unchecked lines seen in the other tests do not
    // precede it; here the database is made from the very disc being extracted.
    EXPECT_EQ(infos[1], "building the engine cache in " + (dir / "data/cache/v1").string() + " (3 lumps)");
    EXPECT_EQ(infos.back().rfind("engine cache: 3 lumps (3 built, 0 kept), ", 0), 0u) << infos.back();
    const auto target = cache::cache_target(dir / "data");
    EXPECT_EQ(text_of_bytes(cache::read_lump(target, "levels/00/core_data.bin").value()), plain_of(d.core_data));
    // The gameplay file is the whole sector: its lump is of the padded source.
    EXPECT_TRUE(cache::read_lump(target, "levels/00/gameplay_ntsc.bin").ok());

    const fs::path dir2 = fresh_dir("prepare-after-extract-damaged");
    const fs::path iso2 = make_kep1_disc(dir2, {});  // its level files are no WAD streams
    const BuildDb db2 = db_from_disc(iso2);
    Events ev2;
    auto r2 = extract_command(iso2, dir2 / "data", db2, {}, ev2.sink());
    // The level files of this disc do not unpack, but the extraction itself must still succeed.
    ASSERT_TRUE(r2.ok()) << r2.error().message;
    const std::string last = ev2.infos().back();
    // Only the start and the end of the notice are compared; the reason between them may vary. The
    // end must name the actual output folder, so that the command it offers can be run as it
    // stands.
    EXPECT_EQ(last.rfind("the engine cache was not built (", 0), 0u) << last;
    EXPECT_NE(last.find("); the game builds it on first start, or run `quelm-extract prepare --out " +
                        (dir2 / "data").string() + "`"),
              std::string::npos)
        << last;
    // The extracted data stays in place although no cache was built.
    EXPECT_TRUE(fs::exists(dir2 / "data/extract-info.json"));
}

}  // namespace
}  // namespace qz::extract
