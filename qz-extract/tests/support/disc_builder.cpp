/*
 * Builds the disc images, folders and small file systems that the tests run against. A synthetic
 * disc is made in two steps: make_iso packs a staged tree into an ISO image with xorriso, then
 * dd_at writes raw sectors that the ISO directory does not list. For the first game those sectors
 * hold a table of contents, a level header and a data container that point to one another by
 * sector number, so a changed position must be changed in both places. Contents come from a seeded
 * generator and are the same in each run.
 */
#include "qz_build_paths.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qz::extract::testing {

// The folder is emptied first, so two tests that run at the same time must not share a name.
fs::path fresh_dir(const std::string& name) {
    const fs::path p = fs::path(QZ_TEST_TMP) / "qz-extract" / name;
    std::error_code ec;
    fs::remove_all(p, ec);
    fs::create_directories(p);
    return p;
}

// The command goes through the shell. Callers put paths in single quotes, so a path must not
// contain one itself.
bool run(const std::string& command) {
    // A fixture that cannot be made ends the test program: nothing after it
    // would mean anything.
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "fixture command failed: %s\n", command.c_str());
        std::abort();
    }
    return true;
}

// The exit status is not looked at: a command that cannot be started, or that prints nothing,
// gives an empty string.
std::string run_output(const std::string& command) {
    std::string out;
    FILE* f = ::popen(command.c_str(), "r");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    ::pclose(f);
    return out;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const fs::path& p, const std::string& bytes) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// sha1sum prints the 40 hex digits before the name, so the cut leaves the digest, or an empty
// string if the program failed.
std::string sha1sum_of(const fs::path& p) { return run_output("sha1sum '" + p.string() + "'").substr(0, 40); }

// Little-endian, growing the buffer with zeros if needed: 10592 is 0x2960 and is stored as 60 29
// 00 00.
void put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void put_bytes(std::vector<uint8_t>& b, size_t at, const std::string& s) {
    if (b.size() < at + s.size()) b.resize(at + s.size());
    std::copy(s.begin(), s.end(), b.begin() + static_cast<ptrdiff_t>(at));
}

std::string text_of_bytes(std::span<const uint8_t> b) { return std::string(b.begin(), b.end()); }

fs::path make_iso(const fs::path& dir, const IsoTree& tree) {
    const fs::path stage = dir / "stage";
    fs::remove_all(stage);
    fs::create_directories(stage);
    // The leading slash is cut off because joining an absolute path would discard the stage folder
    // and write to the root of the system.
    for (const auto& [path, content] : tree.files) write_file(stage / path.substr(1), content);
    for (const auto& d : tree.dirs) fs::create_directories(stage / d.substr(1));
    const fs::path image = dir / "disc.iso";
    // Removed first, so that xorriso starts a new image instead of working on the one from an
    // earlier call.
    fs::remove(image);
    run("xorriso -report_about SORRY -outdev '" + image.string() + "' -volid '" + tree.volume_id +
        "' -rockridge off -joliet off " + tree.xorriso_options + " -map '" + stage.string() + "' / >/dev/null 2>&1");
    return image;
}

void dd_at(const fs::path& image, uint64_t sector, const std::vector<uint8_t>& bytes) {
    const fs::path piece = image.string() + ".piece";
    write_file(piece, text_of_bytes(bytes));
    // notrunc keeps what follows the piece; without it dd would cut the image there. Seeking past
    // the end extends the image. 3000 bytes at sector 1515 fill it and the first 952 bytes of
    // 1516.
    run("dd if='" + piece.string() + "' of='" + image.string() + "' bs=2048 seek=" + std::to_string(sector) +
        " conv=notrunc status=none");
    fs::remove(piece);
}

namespace {

// A linear congruential generator with unsigned wraparound. The same seed gives the same bytes,
// and a shorter result is the start of a longer one. The shift by 16 avoids the low bits, which
// repeat after short periods.
std::vector<uint8_t> filled(size_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : b) {
        x = x * 1103515245u + 12345u;
        c = static_cast<uint8_t>(x >> 16);
    }
    return b;
}

std::vector<uint8_t> vag(uint32_t data_size, uint8_t seed) {
    std::vector<uint8_t> b = filled(48 + data_size, seed);
    put_bytes(b, 0, "VAGp");
    // This size is big-endian, unlike the words put_u32 writes: 100 becomes 0, 0, 0, 100. It
    // leaves out the 48 header bytes, so the whole piece is 148 long.
    b[12] = static_cast<uint8_t>(data_size >> 24);
    b[13] = static_cast<uint8_t>(data_size >> 16);
    b[14] = static_cast<uint8_t>(data_size >> 8);
    b[15] = static_cast<uint8_t>(data_size);
    return b;
}

}  // namespace

// Sector map of the synthetic first-game disc:
//   1500  table of contents (10592 bytes)
//   1510  debug_font (kind 0, 1 sector)        1511  save_game (kind 0, 2 sectors)
//   1513  vendor_audio/000, 1514 vendor_audio/002 (kind 0, 1 sector each; 001 absent)
//   1515  mpegs/020 (kind 1, 3000 bytes)      1517  mpegs/021 (kind 1, 100 bytes, a PAL movie)
//   1518  credits_images_pal/000 (kind 0)     1519  help_audio/000 (kind 2, VAGp, 100 + 48 bytes)
//   1520  vizod_boss_audio/001 (kind 2, a WAD stream's size word)
//   1600  level header (slot 0)
//   1610  data container (8 sectors): header, core_index, core_data, hud_bank_0
//   1620  gameplay_ntsc (1 sector), 1621 gameplay_pal (1 sector)
//   1630  bindata/000 (500 bytes), 1631 music/000 (VAGp 200 + 48)
//   1640  speech/00_en (VAGp), 1650..1651 scene/00_ntsc, 1660 scene/00_pal
fs::path make_kep1_disc(const fs::path& dir, const Kep1Disc& d) {
    IsoTree tree;
    tree.volume_id = "KEP1SYNTH";
    tree.files["/SYSTEM.CNF"] = "BOOT2 = cdrom0:\\" + d.serial + ";1\r\nVER = " + d.version + "\r\nVMODE = NTSC\r\n";
    tree.files["/" + d.serial] = d.elf;
    tree.files["/IOP/IOPRP.IMG"] = text_of_bytes(filled(3000, 7));
    const fs::path image = make_iso(dir, tree);

    std::vector<uint8_t> toc(10592, 0);
    put_u32(toc, 0, 1);
    put_u32(toc, 4, 10592);
    // An entry is 8 bytes, sector then length: index 20 of the table at 6136 lies at 6296. The
    // length counts sectors in the kind 0 tables and bytes in the kind 1 ones.
    auto kind01 = [&](uint32_t offset, uint32_t index, uint32_t sector, uint32_t length) {
        put_u32(toc, offset + 8 * index, sector);
        put_u32(toc, offset + 8 * index + 4, length);
    };
    kind01(8, 0, 1510, 1);      // debug_font
    kind01(16, 0, 1511, 2);     // save_game
    kind01(416, 0, 1513, 1);    // vendor_audio/000
    kind01(416, 2, 1514, 1);    // vendor_audio/002
    kind01(6136, 20, 1515, 3000);  // mpegs/020
    if (d.with_pal) {
        kind01(6136, 21, 1517, 100);  // mpegs/021
        kind01(5960, 0, 1518, 1);     // credits_images_pal/000
    }
    // Rounds up to whole sectors, so 3000 bytes take 2. The sum is made in 64 bits because a size
    // near 4 GiB would wrap in 32.
    const uint64_t movie_sectors = (uint64_t{d.movie_bytes} + 2047) / 2048;
    // Movies take the entries from 40 on. The table has room for 88 entries before the word at
    // 6840, so more than 48 movies would run into the help audio.
    for (uint32_t m = 0; m < d.movies; ++m)
        kind01(6136, 40 + m, static_cast<uint32_t>(4096 + m * movie_sectors), d.movie_bytes);
    // These entries are a single word, the sector. The length has to come from the data: the VAGp
    // header, or the size word behind "WAD".
    put_u32(toc, 6840, 1519);         // help_audio/000
    put_u32(toc, 3840 + 4, 1520);     // vizod_boss_audio/001
    put_u32(toc, 10440, 1600);        // level slot 0
    dd_at(image, 1500, toc);

    dd_at(image, 1510, filled(2048, 1));
    dd_at(image, 1511, filled(4096, 2));
    dd_at(image, 1513, filled(2048, 3));
    dd_at(image, 1514, filled(2048, 4));
    dd_at(image, 1515, filled(3000, 5));
    if (d.with_pal) {
        dd_at(image, 1517, filled(100, 6));
        dd_at(image, 1518, filled(2048, 8));
    }
    dd_at(image, 1519, vag(100, 9));
    {
        std::vector<uint8_t> w = filled(700, 10);
        put_bytes(w, 0, "WAD");
        // The size follows the three letters directly, at the unaligned offset 3, and counts the
        // whole 700 bytes.
        put_u32(w, 3, 700);
        dd_at(image, 1520, w);
    }

    std::vector<uint8_t> lh(9268, 0);
    put_u32(lh, 0, d.level_id);
    put_u32(lh, 4, 9268);
    put_u32(lh, 8, 1610);
    put_u32(lh, 12, 8);
    put_u32(lh, 16, 1620);
    put_u32(lh, 20, 1);
    if (d.with_pal) {
        put_u32(lh, 24, 1621);
        put_u32(lh, 28, 1);
    }
    if (d.occlusion_sectors) {
        put_u32(lh, 32, 1800);
        put_u32(lh, 36, d.occlusion_sectors);
    }
    put_u32(lh, 40, 1630);  // bindata/000
    put_u32(lh, 44, 500);
    put_u32(lh, 328, 1631);  // music/000
    put_u32(lh, 388, 1640);  // scene 0, speech en
    put_u32(lh, 388 + 6 * 4, 1650);  // ntsc chunks
    put_u32(lh, 388 + 7 * 4, 1651);
    if (d.with_pal) put_u32(lh, 388 + 77 * 4, 1660);
    dd_at(image, 1600, lh);

    // Data container: 88-byte header, then the parts.
    std::vector<uint8_t> dc(8 * 2048, 0);
    const uint32_t core_index_at = 88, core_index_len = 100;
    const uint32_t core_at = 2048;
    // The HUD bank starts on the next sector boundary after the core data: 3000 bytes of core data
    // put it at 2048 + 4096 = 6144.
    const uint32_t hud_at = core_at + static_cast<uint32_t>((d.core_data.size() + 2047) / 2048 * 2048);
    auto part = [&](int k, uint32_t at, uint32_t len) {
        put_u32(dc, 8 * k, at);
        put_u32(dc, 8 * k + 4, len);
    };
    // All eleven entries, 88 bytes in all, are first marked absent. The three real parts must come
    // after this loop, or it would wipe them.
    for (int k = 0; k < 11; ++k) part(k, 0xFFFFFFFFu, 0);  // absent
    part(2, core_index_at, core_index_len);
    part(5, hud_at, static_cast<uint32_t>(d.hud_bank_0.size()));
    part(10, core_at, static_cast<uint32_t>(d.core_data.size()));
    put_bytes(dc, core_index_at, text_of_bytes(filled(core_index_len, 11)));
    put_bytes(dc, core_at, d.core_data);
    put_bytes(dc, hud_at, d.hud_bank_0);
    // put_bytes may have grown the container; this cuts it back to the 8 sectors the level header
    // states. The core data rounded up to sectors and the HUD bank must together fit in the
    // remaining 14336 bytes.
    dc.resize(8 * 2048);
    dd_at(image, 1610, dc);
    {
        // Zero-padded to the one sector given in the level header, so the gameplay text must not
        // be longer than 2048 bytes.
        std::vector<uint8_t> g(2048, 0);
        put_bytes(g, 0, d.gameplay_ntsc);
        dd_at(image, 1620, g);
    }
    if (d.with_pal) dd_at(image, 1621, filled(2048, 12));
    dd_at(image, 1630, filled(500, 13));
    dd_at(image, 1631, vag(200, 14));
    dd_at(image, 1640, vag(300, 15));
    // One write covers both scene chunks: 4096 bytes fill sectors 1650 and 1651.
    dd_at(image, 1650, filled(4096, 16));
    if (d.with_pal) dd_at(image, 1660, filled(2048, 17));
    // A few spare sectors after the last file, as on a real disc.
    dd_at(image, 1700, std::vector<uint8_t>(2048, 0));
    // Only the last sector is written, which makes the image long enough for the whole range: with
    // 5 sectors that is 1804.
    if (d.occlusion_sectors) dd_at(image, 1800 + d.occlusion_sectors - 1, filled(2048, 18));
    if (d.movies) {
        // Written directly: dd of gigabytes from a temporary file would double the work.
        std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
        std::vector<uint64_t> chunk(1 << 20);
        uint64_t x = 0x9E3779B97F4A7C15ull;
        const uint64_t total = uint64_t{d.movies} * movie_sectors * 2048;
        // Sector 4096 in bytes, matching the first movie's entry in the table of contents.
        f.seekp(4096 * 2048);
        for (uint64_t done = 0; done < total;) {
            // An xorshift generator: its state is never zero as long as it starts nonzero. It runs
            // on across chunks of 8 MiB, so they do not repeat each other.
            for (auto& w : chunk) {
                x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                w = x;
            }
            const uint64_t n = std::min<uint64_t>(total - done, chunk.size() * 8);
            f.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n));
            done += n;
        }
    }
    return image;
}

// Mounting needs privileges, so a failure is not fatal here: mounted stays false and error holds
// the reason. errno is read right away, before another call can change it.
SmallVolume::SmallVolume(fs::path at, const std::string& size, const std::string& options) : dir(std::move(at)) {
    fs::create_directories(dir);
    const std::string all = "size=" + size + (options.empty() ? "" : "," + options);
    mounted = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, all.c_str()) == 0;
    if (!mounted) error = std::strerror(errno);
}

// Returns false without trying if the first mount failed, so the options cannot reach another file
// system at that path.
bool SmallVolume::remount(const std::string& options) const {
    return mounted && ::mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0;
}

// Total minus free inodes. A failed query also gives 0, so 0 alone does not prove an empty volume.
uint64_t SmallVolume::inodes_used() const {
    struct statvfs st {};
    if (::statvfs(dir.c_str(), &st) != 0) return 0;
    return uint64_t{st.f_files} - uint64_t{st.f_ffree};
}

SmallVolume::~SmallVolume() {
    // MNT_DETACH takes the volume off the path even while files on it are open, where a plain
    // unmount would fail as busy.
    if (mounted) ::umount2(dir.c_str(), MNT_DETACH);
}

fs::path make_kep2_disc(const fs::path& dir, const std::string& serial) {
    IsoTree tree;
    tree.volume_id = "KEP2SYNTH";
    // Lines end in a bare newline here, where the first game's file has CR LF, so the two discs
    // cover both forms.
    tree.files["/SYSTEM.CNF"] = "BOOT2 = cdrom0:\\" + serial + ";1\nVER = 2.00\nVMODE = NTSC\n";
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    tree.files["/" + serial] = std::string("\x7f" "ELF", 4) + " Brannik & Zinko: Far Reach";
    tree.files["/QZ2.HDR"] = text_of_bytes(filled(4096, 20));
    tree.files["/G/LEVEL0.WAD"] = text_of_bytes(filled(5000, 21));
    tree.files["/G/DUMMY"] = text_of_bytes(filled(2048, 22));
    return make_iso(dir, tree);
}

}  // namespace qz::extract::testing
