// Fixture writers for the second game's front-end files: QZ2.HDR, the boot
// executable and the front end's 13-part blob of MISC.WAD.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qz::formats::testing {

// ---- QZ2.HDR ----

// Nine blocks, each written as its size word (body + 4) and the body.
std::vector<uint8_t> kep2_hdr_from_bodies(std::span<const std::vector<uint8_t>> bodies);
// Block 0's body: entry k (start sector, byte size) at block offset 16 + 16k.
std::vector<uint8_t> kep2_movie_block_body(std::span<const std::pair<uint32_t, uint32_t>> movies);
// Block 1's body: entry k (start sector, sector count) at block offset 8 + 8k.
std::vector<uint8_t> kep2_misc_block_body(std::span<const std::pair<uint32_t, uint32_t>> entries);
// Block 2's body: the GUI block's start sector and count at block offsets 4944 and 4948.
std::vector<uint8_t> kep2_gui_block_body(uint32_t start, uint32_t count);

struct Kep2HdrSpec {
    std::vector<std::pair<uint32_t, uint32_t>> movies;
    std::vector<std::pair<uint32_t, uint32_t>> misc;
    std::pair<uint32_t, uint32_t> gui{0, 0};
    // Block 8: the armour table's entries (mesh start, mesh sectors, texture
    // start, texture sectors), after one unread word.
    std::vector<std::array<uint32_t, 4>> armour;
};
// Blocks 3 to 7 get 8-byte bodies of zeros, and block 8 too without armour.
std::vector<uint8_t> kep2_hdr_bytes(const Kep2HdrSpec& spec);

// ---- a level's gameplay file ----

struct MobyInstanceFields;
// The second game's "moby_instances" section: the count, 12 zero bytes, then
// each first-game record made 136 bytes (size word 136, its bytes 4..15, the
// four words `extra`, its bytes 16..119).
std::vector<uint8_t> kep2_moby_instances_section(std::span<const MobyInstanceFields> mobys,
                                                 std::array<uint32_t, 4> extra = {});
// Appends `section` to a second-game gameplay file (16-byte aligned) and
// points header word `word` at it.
void kep2_append_gameplay_section(std::vector<uint8_t>& gameplay, size_t word, std::span<const uint8_t> section);

// ---- the hero's armour ----

// G/ARMOR.WAD holding one armour: a mesh of no packets (head bytes 0 0 0 0,
// table at 8) in sector 0 and `textures` 2 x 1 pictures (picture i of the
// colour indices i and i + 1, red i and i + 1) from sector 1 on, in two
// sectors: the armour table entry {0, 1, 1, 2}.
std::vector<uint8_t> kep2_armour_wad(size_t textures);

// ---- the boot executable ----

struct Kep2BootSegmentSpec {
    uint32_t type = 1;
    uint32_t address = 0;
    std::vector<uint8_t> data;  // the file bytes
    uint32_t mem_size = 0;      // 0: the data's size
};
// A 32-bit little-endian ELF with 32-byte program headers right after the
// 52-byte file header and the segments' data after them.
std::vector<uint8_t> kep2_boot_elf(std::span<const Kep2BootSegmentSpec> segments);

// ---- the front end's blob ----

// The table of 13 (offset, size) pairs, then the parts back to back.
std::vector<uint8_t> kep2_front_end_blob(std::span<const std::vector<uint8_t>> parts);

struct Kep2PaletteTextureSpec {
    std::vector<uint8_t> palette;  // 1,024 bytes
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> indices;  // width × height
};
// Blob part 0: the 16-byte header (h0 = 16, table at 16, h3 = 16 × count), the
// table, then each texture's palette and pixels.
std::vector<uint8_t> kep2_palette_texture_part(std::span<const Kep2PaletteTextureSpec> textures);
// A picture record: width, height, 8 bytes, then the RGBA bytes.
std::vector<uint8_t> kep2_picture_bytes(uint32_t width, uint32_t height, std::span<const uint8_t> rgba);
// Blob part 9 with language 0 only: table at 8, then the entries and the texts.
std::vector<uint8_t> kep2_string_part(std::span<const std::pair<uint32_t, std::string>> texts);

// ---- a whole front end ----

// The texts of the fixture's main-menu rows (ids 100, 101, 102) and the
// attract prompt (11702).
inline constexpr const char* kKep2FixtureRows[] = {"New Game", "Load Game", "Options"};
inline constexpr const char* kKep2FixturePrompt = "Press Start";

// The files of a second-game front end, by path below the data folder:
// QZ2.HDR (its armour table naming kep2_armour_wad's armour, which is not
// among the files), G/MISC.WAD, G/HUD.WAD and the boot executable SCUS_020.02. Two
// 512 × 416 logos, a menu background, three glyph sheets (textures 1 and 2
// are the fonts') with the two fonts' metrics, three rows (kinds 4, 2 and 3)
// and the GUI sprites 115 and 116. The movie archives are not among them.
// `palette_textures` palette textures in part 0 (the loader wants 3).
// `movies`: the movie directory's (start sector, byte size) entries.
std::vector<std::pair<std::string, std::vector<uint8_t>>> kep2_front_end_files(
    uint32_t palette_textures = 3, const std::vector<std::pair<uint32_t, uint32_t>>& movies = {});

}  // namespace qz::formats::testing
