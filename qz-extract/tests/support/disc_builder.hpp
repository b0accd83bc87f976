// Synthetic disc images for the tests: a file system made by xorriso, and the
// first game's data outside it (the table of contents at sector 1500, level
// headers, data containers) written into the image with dd.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace qz::extract::testing {

namespace fs = std::filesystem;

// A fresh, empty folder below the build tree's test folder.
fs::path fresh_dir(const std::string& name);

// Runs a shell command; a failure ends the program with the command shown.
bool run(const std::string& command);
std::string run_output(const std::string& command);
std::string read_file(const fs::path& p);
void write_file(const fs::path& p, const std::string& bytes);
// sha1sum's digest of a file.
std::string sha1sum_of(const fs::path& p);

void put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v);
void put_bytes(std::vector<uint8_t>& b, size_t at, const std::string& s);
// The bytes as a string of the same length (for the file writers and trees).
std::string text_of_bytes(std::span<const uint8_t> b);

// A file system for xorriso: paths ("/SYSTEM.CNF", "/G/A.WAD") and contents.
struct IsoTree {
    std::map<std::string, std::string> files;
    std::vector<std::string> dirs;  // empty folders
    std::string volume_id = "SYNTHETIC";
    std::string xorriso_options;    // e.g. "-joliet on", "-compliance lowercase"
};
// Writes the image with xorriso (Rock Ridge off; the reader sees plain names).
fs::path make_iso(const fs::path& dir, const IsoTree& tree);
// Writes bytes into the image at a sector with dd (the image grows as needed).
void dd_at(const fs::path& image, uint64_t sector, const std::vector<uint8_t>& bytes);

// The layout of the first game's synthetic disc.
struct Kep1Disc {
    std::string serial = "SCUS_010.01";
    std::string version = "1.00";
    std::string elf = std::string("\x7f" "ELF", 4) + " synthetic boot program of Brannik & Zinko";
    // Payloads of the level's WAD-packed files (raw bytes, packed by the caller).
    std::string core_data = "WAD";
    std::string gameplay_ntsc = "WAD";
    std::string hud_bank_0 = "WAD";
    uint32_t level_id = 0;
    bool with_pal = true;
    // A level occlusion file of this many sectors at sector 1800, left as a
    // hole in the image (so a large file costs no disc space).
    uint32_t occlusion_sectors = 0;
    // Movies (global/mpegs/040.bin on) of movie_bytes each, from sector 4096,
    // filled with pseudo-random bytes: the bulk of a large image.
    uint32_t movies = 0;
    uint32_t movie_bytes = 0;
};
// The image; the positions used are fixed (see the builder).
fs::path make_kep1_disc(const fs::path& dir, const Kep1Disc& d);

// A small tmpfs mounted at `dir` for the life of the value (the tests run as
// root in CI); `error` says why when it could not be mounted.
struct SmallVolume {
    fs::path dir;
    bool mounted = false;
    std::string error;
    // `options` are more tmpfs options, such as "nr_inodes=100".
    SmallVolume(fs::path at, const std::string& size, const std::string& options = "");
    // Mounts it again with other options (tmpfs takes a new size or inode
    // count on a mounted volume); false when the system refuses.
    bool remount(const std::string& options) const;
    // Inodes in use: files and folders, the root folder included.
    uint64_t inodes_used() const;
    SmallVolume(const SmallVolume&) = delete;
    ~SmallVolume();
};

// The second game's disc: its own files, with the G/DUMMY placeholder.
fs::path make_kep2_disc(const fs::path& dir, const std::string& serial = "SCUS_020.02");

}  // namespace qz::extract::testing
