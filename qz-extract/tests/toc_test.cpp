/*
 * Builds small disc images with known contents, plans them with read_disc_toc and compares the
 * planned paths, byte offsets and sizes, or the exact error. The first game's plan comes from
 * tables at fixed sectors, which the tests damage one field at a time; the second game's comes
 * from the file system listing. Some helpers are also tested directly on hand-made byte buffers,
 * without a disc.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "qz-extract/src/toc.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"

namespace qz::extract {
namespace {

using namespace testing;

// Lays the words out one after another, four bytes each, for use as patch bytes.
std::vector<uint8_t> u32s(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> b;
    size_t at = 0;
    for (uint32_t w : words) put_u32(b, at, w), at += 4;
    return b;
}

// Uses a disc with at least one file of many kinds and compares the whole plan, order included.
TEST(Toc, PlanOfTheSyntheticDisc) {
    const fs::path dir = fresh_dir("toc-plan");
    Kep1Disc d;
    d.core_data = std::string("WAD") + std::string(997, 'c');
    d.hud_bank_0 = std::string("WAD") + std::string(60, 'h');
    const fs::path iso = make_kep1_disc(dir, d);
    auto img = iso_open(iso);
    ASSERT_TRUE(img.ok()) << img.error().message;
    auto plan = read_disc_toc(GameId::Kep1, *img);
    ASSERT_TRUE(plan.ok()) << plan.error().message;
    // The boot files' sectors are looked up in the image instead of being written down, since they
    // come from its file system; the other offsets below are fixed sectors.
    auto boot = [&](const std::string& p) {
        const IsoEntry* e = iso_find(*img, p);
        return PlannedFile{"boot" + p, uint64_t{e->lba} * 2048, e->size};
    };
    // dc is the start of level 0's data container; the core and HUD entries are byte offsets from
    // it.
    const uint64_t S = 2048, dc = 1610 * S;
    // The order is not that of the disc: vizod_boss_audio at sector 1520 comes before
    // credits_images_pal at 1518. Sizes are in bytes and need not fill a sector, as with the 700
    // and 148 here.
    const std::vector<PlannedFile> expect = {
        boot("/IOP/IOPRP.IMG"),
        boot("/SCUS_010.01"),
        boot("/SYSTEM.CNF"),
        {"toc.bin", 3072000, 10592},
        {"global/debug_font.bin", 1510 * S, 2048},
        {"global/save_game.bin", 1511 * S, 4096},
        {"global/vendor_audio/000.bin", 1513 * S, 2048},
        {"global/vendor_audio/002.bin", 1514 * S, 2048},
        {"global/vizod_boss_audio/001.bin", 1520 * S, 700},
        {"global/credits_images_pal/000.bin", 1518 * S, 2048},
        {"global/mpegs/020.bin", 1515 * S, 3000},
        {"global/mpegs/021.bin", 1517 * S, 100},
        {"global/help_audio/000.bin", 1519 * S, 148},
        {"levels/00/level_header.bin", 1600 * S, 9268},
        {"levels/00/core_index.bin", dc + 88, 100},
        // The builder places hud_bank_0 after core_data's whole sectors.
        {"levels/00/hud_bank_0.bin", dc + 4096, 63},
        {"levels/00/core_data.bin", dc + 2048, 1000},
        {"levels/00/gameplay_ntsc.bin", 1620 * S, 2048},
        {"levels/00/gameplay_pal.bin", 1621 * S, 2048},
        {"levels/00/bindata/000.bin", 1630 * S, 500},
        {"levels/00/music/000.bin", 1631 * S, 248},
        {"levels/00/speech/00_en.bin", 1640 * S, 348},
        {"levels/00/scene/00_ntsc.bin", 1650 * S, 4096},
        {"levels/00/scene/00_pal.bin", 1660 * S, 2048},
    };
    EXPECT_EQ(*plan, expect);
}

// The same disc with one change written over it, and the plan's answer.
struct Patch {
    // Becomes part of the case's folder name and of its failure messages.
    std::string name;
    uint64_t sector;
    // May exceed 2047: the loop adds it to the sector's offset and splits the sum again, so sector
    // 1500 with byte 10448 lands in sector 1505 at byte 208.
    uint64_t byte;  // within the sector
    std::vector<uint8_t> bytes;
    std::string error;  // empty: the plan succeeds
};

TEST(Toc, DamagedTablesOfContents) {
    const std::string w = "cannot read the disc's table of contents: ";
    // Values with the top bit set count as negative. 10500 is 0x2904, so the slot at 10504, or
    // 0x2908, is out of reach. In the 8-sector container of 16384 bytes, a range ending at 16385
    // fails and one ending at 16384 passes. The image has 1701 sectors: two sectors from 1700
    // overrun it, and a level header of 9268 bytes needs five sectors, one more than remain from
    // 1697.
    const std::vector<Patch> patches = {
        {"version", 1500, 0, u32s({2}), "TOC: version 2 != 1; not a KEP1 disc?"},
        {"size-small", 1500, 4, u32s({8}), "TOC: implausible header size"},
        {"size-large", 1500, 4, u32s({2097153}), "TOC: implausible header size"},
        {"size-short", 1500, 4, u32s({10500}), "read out of bounds for u32 at 0x2908 (+0x4) in a 0x2904-byte buffer"},
        {"negative-slot", 1500, 10440 + 8, u32s({0x80000000u}), "TOC: negative level sector"},
        {"negative-global", 1500, 8, u32s({0x80000001u, 1}), "TOC: negative range for global debug_font"},
        {"negative-kind2", 1500, 6840 + 4, u32s({0x90000000u}), "TOC: negative sector for global help_audio/001"},
        {"empty-data", 1600, 12, u32s({0}), "level 0: empty data range"},
        {"past-container", 1610, 8 * 2, u32s({8 * 2048 - 99, 100}), "level 0: core_index runs past the data container"},
        {"container-end", 1610, 8 * 2, u32s({8 * 2048 - 100, 100}), ""},
        {"negative-gameplay", 1600, 16, u32s({1620, 0x80000000u}), "level 0: negative gameplay_ntsc range"},
        {"beyond-end", 1600, 32, u32s({1700, 2}), "levels/00/occlusion.bin (0x352000+0x1000) lies beyond the end of the image"},
        {"far-music", 1600, 328, u32s({5000}), "byte range 0x9c4000+0x800 beyond end of image (1701 sectors)"},
        // A level slot too close to the end, and a header without its
        // signature, leave the level out of the plan without a word.
        {"slot-near-end", 1500, 10440, u32s({1697}), ""},
        {"bad-signature", 1600, 4, u32s({9267}), ""},
    };
    // One disc is built; each case patches its own copy.
    const fs::path base = make_kep1_disc(fresh_dir("toc-damaged-base"), {});
    // Working on a copy keeps the damage of one case out of the next.
    for (const auto& p : patches) {
        const fs::path dir = fresh_dir("toc-damaged-" + p.name);
        const fs::path iso = dir / base.filename();
        fs::copy_file(base, iso);
        const uint64_t at = p.sector * 2048 + p.byte;
        std::vector<uint8_t> sector;
        {
            // The inner scope ends this image's life before the file changes; it is opened again
            // below so that the plan reads the patched bytes.
            auto img = iso_open(iso);
            sector = *iso_read(*img, at / 2048 * 2048, 2048);
        }
        // Only one sector is read and written back, so a patch must not cross into the next.
        ASSERT_LE(at % 2048 + p.bytes.size(), 2048u);
        std::copy(p.bytes.begin(), p.bytes.end(), sector.begin() + static_cast<ptrdiff_t>(at % 2048));
        dd_at(iso, at / 2048, sector);
        auto img = iso_open(iso);
        ASSERT_TRUE(img.ok());
        auto plan = read_disc_toc(GameId::Kep1, *img);
        // These cases only require that planning succeeds; they do not look at which files are in
        // the plan.
        if (p.error.empty()) {
            ASSERT_TRUE(plan.ok()) << p.name << ": " << plan.error().message;
            continue;
        }
        ASSERT_FALSE(plan.ok()) << p.name;
        EXPECT_EQ(plan.error(), xerr(w + p.error, 10)) << p.name;
    }
}

TEST(Toc, LevelFolderNamesAndMissingLevels) {
    // The level number is padded to two digits, and a longer one keeps all its digits.
    for (const auto& [id, folder] : std::vector<std::pair<uint32_t, std::string>>{{7, "levels/07/"}, {123, "levels/123/"}}) {
        const fs::path dir = fresh_dir("toc-level-" + std::to_string(id));
        Kep1Disc d;
        d.level_id = id;
        auto img = iso_open(make_kep1_disc(dir, d));
        auto plan = read_disc_toc(GameId::Kep1, *img);
        ASSERT_TRUE(plan.ok()) << plan.error().message;
        size_t in_folder = 0;
        // rfind from position 0 is a prefix test, and its bool adds 0 or 1. The 11 files match the
        // levels/00 entries of the full plan above, so changing the builder's default level
        // changes both.
        for (const auto& f : *plan) in_folder += f.path.rfind(folder, 0) == 0;
        EXPECT_EQ(in_folder, 11u) << folder;
    }
}

// Tests the helpers on buffers cut to the edge of what they need: the size found in a file's head,
// the range of a chunk list, the level data header and the PAL test on paths.
TEST(Toc, Pieces) {
    std::vector<uint8_t> vag_head(48, 0);
    put_bytes(vag_head, 0, "VAGp");
    // The size is big-endian at byte 12: the bytes 01 00 00 02 give 0x01000002, to which the
    // 48-byte head is added. One byte less than a full head falls back to a single sector, 2048.
    vag_head[12] = 1, vag_head[15] = 2;
    EXPECT_EQ(stored_file_size(vag_head), 0x01000002u + 48);
    EXPECT_EQ(stored_file_size(std::span(vag_head).first(47)), 2048u);
    std::vector<uint8_t> wad(16, 0);
    put_bytes(wad, 0, "WAD");
    // Here the size directly follows the three letters, at byte 3, and is the whole file's size. A
    // head of 15 bytes is too short to be used, and unknown contents count as one sector.
    put_u32(wad, 3, 123456);
    EXPECT_EQ(stored_file_size(wad), 123456u);
    EXPECT_EQ(stored_file_size(std::span(wad).first(15)), 2048u);
    EXPECT_EQ(stored_file_size(std::vector<uint8_t>(2048, 1)), 2048u);

    std::vector<uint8_t> rec(592, 0);
    // The list starting at byte 24 ends at its first zero: 100, 101 and 102 give a start of 100
    // and a count of 3, and the 500 after the gap is ignored.
    put_u32(rec, 24, 100), put_u32(rec, 28, 101), put_u32(rec, 32, 102), put_u32(rec, 40, 500);
    EXPECT_EQ(chunk_range(rec, false), (std::pair<uint32_t, uint32_t>{100, 3}));
    EXPECT_EQ(chunk_range(rec, true), std::nullopt);
    put_u32(rec, 77 * 4 + 4, 9);  // the PAL list starts with 0: no file
    EXPECT_EQ(chunk_range(rec, true), std::nullopt);
    // A full list has no closing zero. The second list starts at byte 308, and 71 words of four
    // bytes end exactly at the record's 592, so the count must stop there.
    for (uint32_t k = 0; k < 71; ++k) put_u32(rec, 77 * 4 + 4 * k, 10 + k);
    EXPECT_EQ(chunk_range(rec, true), (std::pair<uint32_t, uint32_t>{10, 71}));

    // The header takes 0x58, or 88, bytes, so 87 is one too few. The full plan's core_index starts
    // right behind it, at dc + 88.
    EXPECT_EQ(parse_level_data_header(std::vector<uint8_t>(87)).error(),
              "read out of bounds for level data header at 0x0 (+0x58) in a 0x57-byte buffer");

    // The mpeg numbers 20 and 88 lie just outside the PAL range, 21 and 87 at its inner edges. The
    // number is read by value, so "87" and "+52" count without padding, while "x" is no number.
    // The last path shows that an upper-case _PAL outside the level folders does not match.
    const std::pair<const char*, bool> pal[] = {
        {"global/mpegs/020.bin", false},       {"global/mpegs/021.bin", true},
        {"global/mpegs/87.bin", true},         {"global/mpegs/+52.bin", true},
        {"global/mpegs/088.bin", false},       {"global/mpegs/x.bin", false},
        {"global/credits_images_pal.bin", true}, {"global/credits_images_pal/003.bin", true},
        {"global/credits_images_ntsc/003.bin", false}, {"levels/03/gameplay_pal.bin", true},
        {"levels/03/gameplay_ntsc.bin", false}, {"levels/03/scene/01_pal.bin", true},
        {"levels/03/speech/01_en.bin", false}, {"levels/03/scene/01_ntsc.bin", false},
        {"G/SCENE_PAL.BIN", false},
    };
    for (const auto& [p, want] : pal) EXPECT_EQ(is_pal_variant(p), want) << p;
}

// The second game's files keep their disc paths without the leading slash and without a boot
// folder. The cases after that call plan_disc_files with made-up entries, so no image has to
// contain such names.
TEST(Toc, SecondGamePlanAndUnsafeNames) {
    const fs::path dir = fresh_dir("toc-kep2");
    auto img = iso_open(make_kep2_disc(dir));
    ASSERT_TRUE(img.ok());
    auto plan = read_disc_toc(GameId::Kep2, *img);
    ASSERT_TRUE(plan.ok()) << plan.error().message;
    std::vector<std::string> paths;
    for (const auto& f : *plan) paths.push_back(f.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"G/LEVEL0.WAD", "QZ2.HDR", "SCUS_020.02", "SYSTEM.CNF"}));
    // Shows that the dummy file is on the disc, so its absence from the plan is the planner's
    // choice and not the builder's.
    EXPECT_NE(iso_find(*img, "/G/DUMMY."), nullptr);

    struct Case {
        std::vector<std::string> paths;
        std::string error;
    };
    // Duplicates are found without regard to case, and the message spells the later entry. Control
    // characters and backslashes appear escaped in the message. The name with a zero byte needs
    // its explicit length of 4, or the string would end at "/A".
    const Case cases[] = {
        {{"/G/A.WAD", "/G/A.WAD"}, "the disc lists \"G/A.WAD\" twice"},
        {{"/G/A.WAD", "/g/a.wad"}, "the disc lists \"g/a.wad\" twice"},
        {{"/../X"}, "the disc names a file \"../X\" that cannot be written safely"},
        {{"/G/./X"}, "the disc names a file \"G/./X\" that cannot be written safely"},
        {{"/A:B"}, "the disc names a file \"A:B\" that cannot be written safely"},
        {{"/A\\B"}, "the disc names a file \"A\\\\B\" that cannot be written safely"},
        {{"/A\x01"}, "the disc names a file \"A\\u{1}\" that cannot be written safely"},
        {{std::string("/A\0B", 4)}, "the disc names a file \"A\\0B\" that cannot be written safely"},
        {{"/G//X"}, "the disc names a file \"G//X\" that cannot be written safely"},
    };
    for (const auto& c : cases) {
        std::vector<IsoEntry> files;
        // The entry's name is the part after the last slash; the other values are the same for
        // each file.
        for (const auto& p : c.paths) files.push_back({p.substr(p.rfind('/') + 1), p, 30, 1, false});
        auto r = plan_disc_files(files);
        ASSERT_FALSE(r.ok()) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }
}

// Covers refusals that need a real image: twin names that pass through the file system, and a file
// cut short at two different places.
TEST(Toc, ImagesMadeForRefusal) {
    // Two names that differ only in case on the second game's disc.
    const fs::path dir = fresh_dir("toc-case-twins");
    IsoTree t;
    t.files["/SYSTEM.CNF"] = "BOOT2 = cdrom0:\\SCUS_020.02;1\n";
    t.files["/SCUS_020.02"] = "Far Reach";
    t.files["/G/a.wad"] = "lower";
    t.files["/G/A.WAD"] = "upper";
    // Lets the lower-case name reach the image as written, so that the two names stay distinct
    // there.
    t.xorriso_options = "-compliance lowercase";
    auto img = iso_open(make_iso(dir, t));
    ASSERT_TRUE(img.ok()) << img.error().message;
    auto plan = read_disc_toc(GameId::Kep2, *img);
    ASSERT_FALSE(plan.ok());
    EXPECT_EQ(plan.error(), xerr("cannot read the disc's table of contents: the disc lists \"G/A.WAD\" twice", 10));

    // A first-game image cut short inside its level data.
    const fs::path dir2 = fresh_dir("toc-cut-short");
    const fs::path iso = make_kep1_disc(dir2, {});
    // The level header at sectors 1600 to 1604 survives whole, but the data container at 1610 is
    // gone. The plan therefore fails on its first read there, at 1610 * 2048 = 0x325000.
    fs::resize_file(iso, 1605 * 2048);
    auto cut = iso_open(iso);
    ASSERT_TRUE(cut.ok()) << cut.error().message;  // longer than its volume descriptor says
    auto p = read_disc_toc(GameId::Kep1, *cut);
    ASSERT_FALSE(p.ok());
    EXPECT_EQ(p.error(), xerr("cannot read the disc's table of contents: byte range 0x325000+0x800 beyond end of image "
                              "(1605 sectors)",
                              10));
    // Cut inside its file system: the volume descriptor's count is not met.
    const uint32_t declared = cut->volume_sectors;
    // One sector short of the declared count is enough for iso_open itself to refuse, before any
    // table is read.
    fs::resize_file(iso, uint64_t{declared - 1} * 2048);
    auto tiny = iso_open(iso);
    ASSERT_FALSE(tiny.ok());
    // The expected percentage is worked out from the declared count, so the test does not depend
    // on how large the file system turns out.
    EXPECT_EQ(tiny.error(), xerr(fmt::format("{} is truncated: {} of the {} sectors its volume descriptor declares ({:.1f}%)",
                                             iso.string(), declared - 1, declared, (declared - 1) * 100.0 / declared),
                                 10));
}

}  // namespace
}  // namespace qz::extract
