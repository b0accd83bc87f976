/*
 * Checks the ISO 9660 reader on two kinds of image. make_iso builds real ones, whose layout is
 * compared with xorriso's own report, and hand_image writes the descriptor and directory records
 * byte by byte to get exact shapes and damage. The tests open the file with iso_open, then look at
 * the file list, at iso_find and iso_read, or at the error. Code 10 goes with files that cannot be
 * read or are cut short, 11 with those that are not a usable image.
 */
#include <gtest/gtest.h>

#include <regex>

#include <fmt/format.h>

#include "qz-extract/src/iso9660.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"

namespace qz::extract {
namespace {

using namespace testing;

// xorriso's own report of every file: path -> (first sector, size).
std::map<std::string, std::pair<uint32_t, uint32_t>> xorriso_layout(const fs::path& iso) {
    // The path goes into a single-quoted shell word, so it must hold no single quote. Dropping
    // stderr keeps xorriso's messages out of the parsed text.
    const std::string out = run_output("xorriso -indev '" + iso.string() +
                                       "' -find / -type f -exec report_lba -- 2>/dev/null");
    std::map<std::string, std::pair<uint32_t, uint32_t>> m;
    // The captures are the start sector, the byte size and the path; the first number and the
    // block count are skipped.
    const std::regex line(R"(File data lba:\s*\d+\s*,\s*(\d+)\s*,\s*\d+\s*,\s*(\d+)\s*,\s*'([^']*)')");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        m[(*it)[3]] = {static_cast<uint32_t>(std::stoul((*it)[1])), static_cast<uint32_t>(std::stoul((*it)[2]))};
    return m;
}

TEST(Iso9660, ListsFilesWhereXorrisoPutThem) {
    const fs::path dir = fresh_dir("iso-layout");
    IsoTree t;
    t.files["/SYSTEM.CNF"] = "BOOT2 = cdrom0:\\SCUS_010.01;1\n";
    t.files["/SCUS_010.01"] = std::string(5000, 'e');
    t.files["/G/LEVEL0.WAD"] = std::string(9000, 'w');
    t.files["/G/SUB/EMPTY.BIN"] = "";
    t.volume_id = "MY_VOLUME";
    const fs::path iso = make_iso(dir, t);
    auto img = iso_open(iso);
    ASSERT_TRUE(img.ok()) << img.error().message;
    EXPECT_EQ(img->volume_id, "MY_VOLUME");
    EXPECT_EQ(img->sectors, fs::file_size(iso) / 2048);
    const auto layout = xorriso_layout(iso);
    // Guards against a report line that the regex failed to match. Together with the count after
    // the loop it shows that no file was left out.
    ASSERT_EQ(layout.size(), 4u);
    size_t files = 0;
    for (const auto& e : img->files) {
        if (e.is_dir) continue;
        ++files;
        ASSERT_TRUE(layout.count(e.path)) << e.path;
        EXPECT_EQ(layout.at(e.path).first, e.lba) << e.path;
        EXPECT_EQ(layout.at(e.path).second, e.size) << e.path;
        // Widening comes before the multiplication because from sector 2097152 on the byte offset
        // no longer fits in 32 bits.
        auto bytes = iso_read(*img, uint64_t{e.lba} * 2048, e.size);
        ASSERT_TRUE(bytes.ok());
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), t.files.at(e.path));
    }
    EXPECT_EQ(files, 4u);
    // Each directory is directly followed by its subtree.
    std::vector<std::string> order;
    for (const auto& e : img->files) order.push_back(e.path);
    const auto g = std::find(order.begin(), order.end(), "/G");
    ASSERT_NE(g, order.end());
    EXPECT_EQ(*(g + 1), "/G/LEVEL0.WAD");
    EXPECT_EQ(*(g + 2), "/G/SUB");
    EXPECT_EQ(*(g + 3), "/G/SUB/EMPTY.BIN");

    // Lookup forgives an absent leading slash, letter case and a version suffix, but not a
    // backslash, so a boot path has to be converted first.
    for (const char* q : {"/SYSTEM.CNF", "SYSTEM.CNF", "system.cnf", "/system.cnf;1"}) {
        const IsoEntry* e = iso_find(*img, q);
        ASSERT_NE(e, nullptr) << q;
        EXPECT_EQ(e->path, "/SYSTEM.CNF");
    }
    EXPECT_EQ(iso_find(*img, "\\SYSTEM.CNF"), nullptr);
    EXPECT_EQ(iso_find(*img, "/G/DUMMY"), nullptr);

    const uint64_t end = uint64_t{img->sectors} * 2048;
    EXPECT_TRUE(iso_read(*img, end, 0).ok());
    auto beyond = iso_read(*img, end, 1);
    ASSERT_FALSE(beyond.ok());
    EXPECT_EQ(beyond.error().message(),
              fmt::format("byte range {:#x}+0x1 beyond end of image ({} sectors)", end, img->sectors));
    // UINT64_MAX + 2 wraps round to 1, which would pass a plain comparison with the image size, so
    // overflow needs its own check.
    EXPECT_EQ(iso_read(*img, UINT64_MAX, 2).error().message(), "byte range overflows");
}

TEST(Iso9660, NamesAreUpperCasedAndJolietIsIgnored) {
    const fs::path dir = fresh_dir("iso-names");
    IsoTree t;
    t.files["/readme.txt"] = "a";
    t.files["/Mixed/Case.bin"] = "b";
    // Lets xorriso keep lower-case names in the primary tree and add a Joliet tree beside it. The
    // list must show the files once, in upper case.
    t.xorriso_options = "-joliet on -compliance lowercase";
    const fs::path iso = make_iso(dir, t);
    auto img = iso_open(iso);
    ASSERT_TRUE(img.ok()) << img.error().message;
    std::vector<std::string> paths;
    for (const auto& e : img->files) paths.push_back(e.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/MIXED", "/MIXED/CASE.BIN", "/README.TXT"}));
    EXPECT_NE(iso_find(*img, "/mixed/case.bin"), nullptr);
}

// Writes a hand-made image: the primary descriptor and the given directory
// sectors; `dirs` maps a sector to its records.
struct Record {
    uint32_t lba;
    uint32_t size;
    bool dir;
    std::string id;
};
// Encodes one directory record: 33 fixed bytes, the name, and a pad byte when the length would
// otherwise be odd. A.BIN;1 has 7 characters and gives 40 bytes; D0 has 2 and gives 36. The length
// is stored in one byte, so a name may have at most 221 characters.
std::vector<uint8_t> record(const Record& r) {
    std::vector<uint8_t> b(33 + r.id.size() + (r.id.size() % 2 == 0 ? 1 : 0), 0);
    b[0] = static_cast<uint8_t>(b.size());
    put_u32(b, 2, r.lba);
    put_u32(b, 10, r.size);
    b[25] = r.dir ? 2 : 0;
    b[32] = static_cast<uint8_t>(r.id.size());
    put_bytes(b, 33, r.id);
    return b;
}
// Each key of dirs is the first sector of a directory, and its value lists the records sector by
// sector. declared goes into the descriptor while sectors sets the real size, so the two can
// disagree on purpose. No bounds are checked: the records of a sector must fit in 2048 bytes, and
// the sectors in the image.
std::vector<uint8_t> hand_image(uint32_t root_lba, uint32_t root_size, uint32_t declared,
                                const std::map<uint32_t, std::vector<std::vector<Record>>>& dirs, uint32_t sectors) {
    std::vector<uint8_t> img(uint64_t{sectors} * 2048, 0);
    uint8_t* pvd = img.data() + 16 * 2048;
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    std::memset(pvd + 40, ' ', 32);
    std::memcpy(pvd + 40, "HAND", 4);
    for (int i = 0; i < 4; ++i) pvd[80 + i] = static_cast<uint8_t>(declared >> (8 * i));
    pvd[128] = 0x00;
    pvd[129] = 0x08;
    // The root directory's record starts at byte 156, so its sector is at 156 + 2 and its size at
    // 156 + 10. Only the little-endian halves of these fields are filled in, so the reader has to
    // use those.
    for (int i = 0; i < 4; ++i) pvd[158 + i] = static_cast<uint8_t>(root_lba >> (8 * i));
    for (int i = 0; i < 4; ++i) pvd[166 + i] = static_cast<uint8_t>(root_size >> (8 * i));
    for (const auto& [lba, sectors_of_records] : dirs) {
        for (size_t s = 0; s < sectors_of_records.size(); ++s) {
            size_t pos = (lba + s) * 2048;
            // The self and parent records come first, as on every disc.
            if (s == 0)
                for (const std::string& id : {std::string(1, '\0'), std::string(1, '\1')}) {
                    // Both records point at the directory itself and take 34 bytes each, so the
                    // listed entries start at byte 68. The name is built by length because a
                    // literal "\0" would turn into an empty string.
                    auto r = record({lba, 2048, true, id});
                    std::copy(r.begin(), r.end(), img.begin() + static_cast<ptrdiff_t>(pos));
                    pos += r.size();
                }
            for (const auto& rec : sectors_of_records[s]) {
                auto r = record(rec);
                std::copy(r.begin(), r.end(), img.begin() + static_cast<ptrdiff_t>(pos));
                pos += r.size();
            }
        }
    }
    return img;
}

// A zero length byte ends the records of a sector but not the directory: the reader has to go on
// with the next sector until the declared size is used up. The root fills sectors 20 to 22. Files
// may share a start sector, as b.bin and C. do, and a trailing dot is kept.
TEST(Iso9660, DirectoriesSpanningSectors) {
    const fs::path dir = fresh_dir("iso-hand");
    std::vector<std::vector<Record>> root(3);
    root[0] = {{30, 10, false, "A.BIN;1"}};
    root[1] = {{31, 10, false, "b.bin;1"}, {31, 0, false, "C.;1"}};
    root[2] = {{32, 4, false, "D;1"}};
    const fs::path p = dir / "hand.iso";
    write_file(p, text_of_bytes(hand_image(20, 3 * 2048, 40, {{20, root}}, 40)));
    auto img = iso_open(p);
    ASSERT_TRUE(img.ok()) << img.error().message;
    std::vector<std::string> paths;
    for (const auto& e : img->files) paths.push_back(e.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/A.BIN", "/B.BIN", "/C.", "/D"}));
    EXPECT_EQ(img->volume_id, "HAND");
}

TEST(Iso9660, Refusals) {
    const fs::path dir = fresh_dir("iso-refusals");
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        uint8_t code;
        std::string message;  // after the path
    };
    std::vector<Case> cases;
    {
        auto b = hand_image(20, 2048, 2000, {{20, {{}}}}, 1000);
        cases.push_back({"truncated", b, 10, " is truncated: 1000 of the 2000 sectors its volume descriptor declares (50.0%)"});
    }
    // Sixteen sectors end just where the descriptor should begin: 16 * 2048 is 0x8000.
    cases.push_back({"descriptor-only", std::vector<uint8_t>(16 * 2048, 0), 11,
                     " is not an ISO 9660 disc image (byte range 0x8000+0x800 beyond end of image (16 sectors))"});
    cases.push_back({"empty", {}, 11, " is empty (0 bytes), not a disc image"});
    cases.push_back({"one-byte", {0}, 11,
                     " is not an ISO 9660 disc image (byte range 0x8000+0x800 beyond end of image (0 sectors))"});
    cases.push_back({"zeros", std::vector<uint8_t>(40 * 2048, 0), 11,
                     " is not an ISO 9660 disc image (no ISO 9660 primary volume descriptor at sector 16)"});
    {
        auto b = hand_image(20, 2048, 40, {{20, {{}}}}, 40);
        // Changes the high byte of the block size, making it 0x0400, or 1024.
        b[16 * 2048 + 129] = 0x04;
        cases.push_back({"block-size", b, 11, " is not an ISO 9660 disc image (unexpected ISO 9660 logical block size)"});
    }
    {
        auto b = hand_image(20, 0x1000001, 40, {{20, {{}}}}, 40);
        cases.push_back({"dir-size", b, 11, " is not an ISO 9660 disc image (ISO 9660: implausible directory size 0x1000001)"});
    }
    {
        // Nine folders below the root.
        std::map<uint32_t, std::vector<std::vector<Record>>> dirs;
        // Sector 20 + d holds the record of folder Dd, whose own sector is 21 + d, so D8 at sector
        // 29 is the ninth level. Eight levels are accepted in the next test, which pins the limit
        // from both sides.
        for (uint32_t d = 0; d < 9; ++d) dirs[20 + d] = {{{21 + d, 2048, true, "D" + std::to_string(d)}}};
        dirs[29] = {{}};
        cases.push_back({"too-deep", hand_image(20, 2048, 40, dirs, 40), 11,
                         " is not an ISO 9660 disc image (ISO 9660: directory nesting too deep)"});
    }
    {
        // A folder whose record points back at the root.
        std::map<uint32_t, std::vector<std::vector<Record>>> dirs;
        dirs[20] = {{{21, 2048, true, "LOOP"}}};
        // The root counts as visited from the start, so BACK is refused before the walk can
        // circle.
        dirs[21] = {{{20, 2048, true, "BACK"}}};
        cases.push_back({"loop", hand_image(20, 2048, 40, dirs, 40), 11,
                         " is not an ISO 9660 disc image (ISO 9660: directory at sector 20 is listed twice)"});
    }
    {
        // Records chained up to the end of the directory's sector, the last
        // one's name running past it.
        auto b = hand_image(20, 2048, 40, {{20, {{}}}}, 40);
        // 68 skips the self and parent records, and seven records of 255 bytes bring the last one
        // to 68 + 1785 = 1853. Its length of 40 still fits in the sector, but its name starts at
        // 1886, or 0x75e, and 200 bytes from there would reach 2086, past the 2048 available.
        size_t at = 20 * 2048 + 68;
        for (int k = 0; k < 7; ++k, at += 255) {
            b[at] = 255;
            b[at + 32] = 1;
            b[at + 33] = 'F';
        }
        b[at] = 40;
        b[at + 32] = 200;
        cases.push_back({"name-overrun", b, 11,
                         " is not an ISO 9660 disc image (read out of bounds for directory record name at 0x75e (+0xc8) "
                         "in a 0x800-byte buffer)"});
    }
    for (const auto& c : cases) {
        const fs::path p = dir / (c.name + ".iso");
        write_file(p, text_of_bytes(c.bytes));
        auto r = iso_open(p);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().code, c.code) << c.name;
        EXPECT_EQ(r.error().message, p.string() + c.message) << c.name;
    }

    auto missing = iso_open(dir / "none.iso");
    EXPECT_EQ(missing.error(), xerr("cannot open " + (dir / "none.iso").string() + ": No such file or directory", 10));
    auto folder = iso_open(dir);
    EXPECT_EQ(folder.error(), xerr(dir.string() + " is a folder, not a disc image", 10));
    // A read that the system fails is worded as the reader words it. The
    // process's own memory file fails its first read with EIO.
    auto unreadable = iso_open("/proc/self/mem");
    EXPECT_EQ(unreadable.error(), xerr("cannot read /proc/self/mem: I/O error: Input/output error", 10));
}

TEST(Iso9660, EightLevelsDeepAndLongerThanDeclaredAreRead) {
    const fs::path dir = fresh_dir("iso-deep-ok");
    std::map<uint32_t, std::vector<std::vector<Record>>> dirs;
    for (uint32_t d = 0; d < 8; ++d) dirs[20 + d] = {{{21 + d, 2048, true, "D" + std::to_string(d)}}};
    dirs[28] = {{{35, 1, false, "LEAF;1"}}};
    const fs::path p = dir / "deep.iso";
    // The descriptor declares 30 sectors and the file has 40. The surplus is accepted, and LEAF at
    // sector 35 is listed although it lies past the declared end.
    write_file(p, text_of_bytes(hand_image(20, 2048, 30, dirs, 40)));
    auto img = iso_open(p);
    ASSERT_TRUE(img.ok()) << img.error().message;
    EXPECT_EQ(img->files.back().path, "/D0/D1/D2/D3/D4/D5/D6/D7/LEAF");
}

TEST(Iso9660, XorrisoDeepTreeIsRefused) {
    const fs::path dir = fresh_dir("iso-xorriso-deep");
    IsoTree t;
    t.files["/A/B/C/D/E/F/G/H/I/DEEP.TXT"] = "z";
    // Allows xorriso to write the nine nested folders at their real depth, so the limit is also
    // met in an image not made by hand.
    t.xorriso_options = "-compliance deep_paths";
    const fs::path iso = make_iso(dir, t);
    auto r = iso_open(iso);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, 11);
    EXPECT_NE(r.error().message.find("directory nesting too deep"), std::string::npos) << r.error().message;
}

// A raw image: every 2048-byte sector inside a 2352-byte frame.
std::vector<uint8_t> to_raw(const std::vector<uint8_t>& plain, uint8_t mode) {
    // A frame is 12 sync bytes, a 4-byte header ending in the mode, then the data. Mode 2 puts 8
    // subheader bytes before the data, hence 24 instead of 16. The address and the bytes after the
    // data stay zero, so the reader must not depend on them.
    const size_t n = plain.size() / 2048;
    std::vector<uint8_t> raw(n * 2352, 0);
    const size_t data_at = mode == 2 ? 24 : 16;
    for (size_t s = 0; s < n; ++s) {
        uint8_t* f = raw.data() + s * 2352;
        f[0] = 0;
        std::memset(f + 1, 0xFF, 10);
        f[11] = 0;
        f[15] = mode;
        std::memcpy(f + data_at, plain.data() + s * 2048, 2048);
    }
    return raw;
}

TEST(Iso9660, RawImagesAreReadThenRefused) {
    const fs::path dir = fresh_dir("iso-raw");
    IsoTree t;
    t.files["/SYSTEM.CNF"] = "BOOT2 = cdrom0:\\X;1\n";
    const fs::path iso = make_iso(dir, t);
    const std::string plain = read_file(iso);
    for (uint8_t mode : {1, 2}) {
        const fs::path p = dir / ("raw" + std::to_string(mode) + ".bin");
        write_file(p, text_of_bytes(to_raw(std::vector<uint8_t>(plain.begin(), plain.end()), mode)));
        auto r = iso_open(p);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), xerr(p.string() + " is a raw 2352-byte-sector image (.bin); only plain 2048-byte-sector "
                                               ".iso images are supported for now",
                                  11));
    }
    // A raw image whose tree cannot be read gets the not-an-image message.
    const fs::path bad = dir / "bad.bin";
    write_file(bad, text_of_bytes(to_raw(std::vector<uint8_t>(40 * 2048, 0), 2)));
    auto r = iso_open(bad);
    EXPECT_EQ(r.error().code, 11);
    EXPECT_NE(r.error().message.find("no ISO 9660 primary volume descriptor"), std::string::npos);
}

}  // namespace
}  // namespace qz::extract
