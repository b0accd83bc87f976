// Whole synthetic game data folders, built from the format fixture writers,
// for tests that run the real program (or the level load) on them: a
// first-game folder with boot executable, save template and complete level
// folders, and a second-game folder with one level file. Nothing in them
// comes from a disc.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qz-formats/src/level/paths.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::engine::test_support {

// One placed moby of a synthetic level: its class, placement flags (0x1 and
// 0x2 tie it to a mission, 0x4 keeps it away once killed), spawn id, mission
// index, counts, private-variable block (-1: none), talk slot (-1: none),
// place (game axes), scale (times the class's; 1024 is the natural size with
// the synthetic classes' scale 1), heading and draw distance.
struct SyntheticMoby {
    int32_t class_id = 0;
    uint32_t rule_flags = 0;
    int32_t spawn_id = 0;
    uint32_t mission = 0;
    int32_t count = 0;
    int32_t second_count = 0;
    int32_t pvar = -1;
    int32_t talk_slot = -1;
    std::array<float, 3> position{};
    float scale = 0.0f;
    float yaw = 0.0f;
    uint32_t draw_distance = 0;
};

// A level's worth of placed mobys, all on the floor of the two-cell collision
// (x 0..8, y 0..4 at z 2) at the natural size: the class-0 hero (instance 0,
// at kSyntheticHeroStart), a static moby without private variables (class
// 500), one with a 16-byte block (class 501, block 0), a moby bound to
// mission 3 (flag 0x1), one shown only while mission 20 is not under way
// (flag 0x2) and one kept away once its spawn id 5 was killed (flag 0x4).
inline constexpr std::array<float, 3> kSyntheticHeroStart{3.0f, 2.5f, 2.0f};
std::vector<SyntheticMoby> placed_mobys_with_hero();
// The blocks those mobys name.
std::vector<std::vector<uint8_t>> placed_moby_blocks();

// What one first-game level holds; the counts are what a load reports.
struct SyntheticLevelSpec {
    // Fragment i has its bounding sphere at game (10 i, 40, 2) with radius 5:
    // three give the centroid (10, 40, 2) and the extent 15.
    size_t tfrags = 3;
    // Colours and light entries of each fragment (1 to 255). With 4, fragment
    // i is a square of 6 x 6 units around its sphere's centre, at z 2, drawn
    // at each level of detail with its own corners (LOD 1's and LOD 2's
    // corners morph-linked to the finer ones) and texture i (texture 0 with
    // repeat, texture 1 clamped in s; fragment 2 names texture 2, which the
    // level does not have). Other than 4, a fragment carries as many
    // positions and corners as a fragment of the real terrain does, with
    // strips over all of them at LOD 0 and over fewer at LODs 1 and 2.
    size_t tfrag_vertices = 4;
    float lod_scale = 2.0f;  // the tfrags block's L: switch distances 12, 8 and 4 units
    // Fragment 1's LOD 1 strip names an ad-gif record past its fragment's.
    bool damaged_strip = false;
    size_t textures = 2;      // tfrag textures, each texture_side x texture_side
    size_t texture_side = 8;  // 4 to 256
    // Mip levels of texture k (the last entry for the rest; 1 to 4, and at
    // most as many as halve texture_side to one texel). Texture 1 draws from
    // a palette whose alphas run from 0 to 0x80, the others from an opaque one.
    std::vector<uint16_t> texture_mips = {1, 4};
    // Added to every palette index of texture k's pixels (none: 0), which
    // moves the texture along the palettes' colours.
    std::vector<uint8_t> texture_bases;
    // An "occlusion" block with two cells (the default start camera's,
    // (2, 8, 1), sees everything; (2, 5, 5), the cell of a camera at game
    // (10, 20, 20), hides fragment 1), octant masks that hide nothing, and
    // mappings that give fragment i the mask bit 16 + i.
    bool occlusion = true;
    // The occlusion block's mask offset is 8, which its reader refuses.
    bool damaged_occlusion = false;
    std::array<uint32_t, 3> background = {0x18, 0x2c, 0x150};  // whole words: the colour is 0x18, 0x2c, 0x50
    std::array<uint8_t, 3> fog_colour = {90, 100, 110};
    float fog_near = 2048, fog_far = 65536, fog_near_value = 255, fog_far_value = 64;
    float death_height = -40;
    size_t fog_zones = 2;
    size_t point_lights = 1;
    size_t directional_lights = 1;  // records of the directional light table (1 to 12)
    bool collision = true;  // false: a collision block that does not parse
    // 0: a floor of two cells; n: a full grid of n x n cells at one height,
    // each a patch of 3 x 3 vertices in four quads.
    size_t collision_grid = 0;
    size_t moby_instances = 0;  // records of the gameplay file's moby instance section
    // Placed mobys with their fields; when any are given they are the moby
    // instance section (in place of `moby_instances`), and the private
    // variable blocks they name are the pvar sections. Each class they name
    // is a moby class of the core (one single-joint packet, class scale 1),
    // after classes 7 and 0x1234.
    std::vector<SyntheticMoby> placed_mobys;
    std::vector<std::vector<uint8_t>> pvar_blocks;
    // The ship's spot in the level settings (x, y, z, yaw; no ship while x is
    // not above 0) and the gameplay file's paths (none: no paths section).
    std::array<float, 4> ship{};
    // When given, the ship's three words after its spot (its fly-away path
    // and the two joints of the fly-away's camera; -1 none).
    std::optional<std::array<int32_t, 3>> ship_words;
    std::vector<formats::PathPoints> paths;
    std::vector<uint8_t> shared_data;  // the shared data section's bytes (none when empty)
    // Tie instances of class 42, a flat square of 6 x 6 units (one LOD-0
    // strip, textured with tie texture 0, which is tfrag texture 0's
    // picture), instance i at game (20, 28 + 8 i, 2.5) with draw distance
    // 100 (instance 1: 0). LOD distances 100, 200, 300.
    size_t ties = 0;
    // The tie class block is cut to 8 bytes, which its reader refuses.
    bool damaged_tie_class = false;
    // Shrub instances of class 43 (a 6-vertex packet textured with shrub
    // texture 0, which is tfrag texture 0's picture, swaying, and a billboard
    // of 8 x 8 texels of one colour, 4 units wide and 6 high, shown from 4
    // units on), instance i at game (0, 28 + 8 i, 2.5), far distance 500.
    size_t shrubs = 0;
    // A sky: shell 0 a gouraud octahedron round the viewer (bluish towards
    // game -x), shell 1 one textured face of it (between game +x, +y and -z)
    // drawing sky texture 0 (a 2 x 2 red and green check), three sky
    // textures in all, and `sky_star_records` star records of 32 bytes in the
    // block.
    bool sky = false;
    size_t sky_star_records = 0;
    // The level's overlay.bin (first game; none when empty).
    std::vector<uint8_t> overlay;
    // Hand items: an overlay whose code finds the 37 item definitions of
    // hand_item_definitions() (when `overlay` is empty and no code-found
    // table is asked for), the folder's boot executable with the item
    // records beside its normal table, and gadget 71 in the core's gadget
    // table (class 71). The placed hero's class then carries three joint
    // lists and an empty collision blob.
    bool hand_items = false;
    // With hand_items: the items the hero wears too. The hero's class then
    // carries joint lists 0 to 6, the gadget table also holds the vure redar
    // (192), and the core has the back pack (607) and Zinko (601) classes.
    bool attached_items = false;
    // The placed hero's class (0) also has a packet whose triangle names
    // texture slot 1 (a slot of 255), a low-detail packet and a metal packet
    // (texture -2).
    bool hero_low_and_metal = false;
    // Camera records of the gameplay file: record k of kind 17 + k, without
    // private variables.
    size_t camera_records = 0;
    // Tables the game finds in the overlay through its code. When any is
    // asked for (and `overlay` is empty), the overlay holds them behind one
    // routine per table that forms the table's address: level 1 keeps them
    // at their reference addresses, other levels synthetic_table_shift(level)
    // bytes further on.
    std::vector<uint16_t> help_log_table;  // two words per entry
    bool map_tables = false;               // the 19 levels' map tables, see synthetic_map_sources
    // Map-picture lumps: file number = the level (plain) and the level + 19
    // (packed), each a valid picture whose byte 40 is the file number.
    bool map_pictures = false;
    // The level's HUD: hud_header.bin (hud_level_header()) and the three
    // fonts' glyph tables in the overlay (with the hand items' overlay, or
    // an overlay of their own), see hud_level_files.hpp.
    bool hud = false;
    // With `hud`: the header names bank 0 and hud_bank_0.bin holds the
    // frames' pictures (hud_level_bank()), so the HUD's sprites show.
    bool hud_pictures = false;
    // With `hud_pictures`: the header and bank also hold the menus' art
    // (hud_level_header's `menu_art`).
    bool hud_menu_art = false;
    // With `hud`, in place of the header above: the two-bank HUD of
    // hud_two_bank_header() with hud_bank_0.bin and hud_bank_1.bin.
    bool hud_two_banks = false;
    // When not 0: language 0's text block holds this many messages, ids 1
    // up ("Message 1", ...), in place of its one welcome line.
    size_t level_messages = 0;
    // A level that lays out its own pieces (the demo level): each of these,
    // when given, replaces its part of the fixture above or adds to it. The
    // fragments in place of the numbered ones (with `tfrags` their count),
    // the collision block, a placed class's block by class id (with hand
    // items, class 71's block is the wrench's gadget class), textures of
    // the moby list (each 8 x 8 texels of one colour, from a palette of
    // their own at GS block 10), and last edits of the core and of the
    // gameplay file (a section set again replaces the first).
    std::vector<formats::world_test::TfragSpec> tfrag_specs;
    std::vector<uint8_t> collision_block;
    std::map<int32_t, std::vector<uint8_t>> class_blocks;
    std::vector<std::array<uint8_t, 3>> moby_texture_colours;
    std::function<void(formats::testing::CoreWriter&)> edit_core;
    // The particle and FX texture banks: one palette (index 1 blue, 2 half
    // transparent red) and 2 x 2 pictures in each bank; part texture 0, FX
    // textures 0 and 2 pictures, FX entry 1 empty (negative offsets), and
    // part_defs with two definitions. Off: the core has none, and the load
    // says "particles: no textures (level has no part_defs)".
    bool particle_banks = false;
    // With particle_banks: the particle textures are two in place of the
    // 2 x 2 one, of 32 x 32 and 64 x 64 texels whose alphas cycle through
    // 255, 254, 128 and 2 texel by texel (a palette's alphas decode doubled,
    // so 1 cannot be made), and a fourth FX entry (a picture) makes three
    // present FX textures.
    bool particle_array_banks = false;
    std::function<void(formats::testing::GameplayWriter&)> edit_gameplay;
    // With damaged_strip: the level of detail (0 to 2) of fragment 1 whose
    // strip list names the record past its fragment's.
    uint8_t damaged_strip_lod = 1;
};

// A tfrag's 80-byte texture record (ad-gif): the level texture index, the
// TEX1 word and the clamp bits in s and t.
std::array<uint8_t, 80> tfrag_texture_record(int32_t texture, uint32_t tex1, bool clamp_s, bool clamp_t);
// The V4_32 unpack of a fragment's texture records.
void put_texture_records(formats::test::ByteWriter& list, std::span<const std::array<uint8_t, 80>> records);
// A tfrag's bounding cube of the box lo .. hi (integer units, 1024 to the
// unit), in its 1/64 steps.
std::array<std::array<int16_t, 4>, 8> tfrag_cube(const std::array<int32_t, 3>& lo, const std::array<int32_t, 3>& hi);

// How far a level's overlay tables lie from their reference addresses.
uint32_t synthetic_table_shift(uint32_t level);
// The eight projection source floats of map level c: world x 10c .. 10c + 100
// onto picture x 0 .. 512, world y 20 .. 120 onto picture y 0 .. 256. Word k
// of map level c's 64-word table is 0x1000 c + k; its pair is {c, 0xab}.
std::array<float, 8> synthetic_map_sources(uint32_t c);
// A valid map-picture lump (8 offsets, sections of 1040, 0x40000 and 0x40000
// bytes) whose byte 40 is `mark`, with 96 class pixels (kSyntheticMapClassPixels)
// in tile 1 and no pairs.
inline constexpr uint32_t kSyntheticMapClassPixels = 96;
std::vector<uint8_t> synthetic_map_picture(uint8_t mark);

// A level of the sizes a real one has: 2,000 fragments of 96 vertices lit
// by 8 directional light records, 300 textures of 64 x 64, a collision grid
// of 64 x 64 cells and 600 mobys.
SyntheticLevelSpec level_sized_spec();

// The colours, one per level, that a synthetic level's background words give.
std::array<uint8_t, 3> background_of(const SyntheticLevelSpec& spec);

// The files of level `level` (names under the data folder, as written; the
// core data and the gameplay file WAD-packed).
std::map<std::string, std::vector<uint8_t>> first_game_level_files(uint32_t level, const SyntheticLevelSpec& spec);
// The unpacked contents of the packed level files, by the same names.
std::map<std::string, std::vector<uint8_t>> first_game_level_plain(uint32_t level, const SyntheticLevelSpec& spec);

// A VAG stream of 48 bytes (its header alone) that lasts `ticks` ticks at
// 1680 Hz (one 16-byte block a tick).
std::vector<uint8_t> synthetic_voice_line(uint32_t ticks);

// A first-game folder at `root` (emptied first): toc.bin, extract-info.json,
// the boot executable with its normal table, the save template, the voice
// lines "global/help_audio/000.bin" (60 ticks) and 001.bin (47 bytes, not a
// usable stream), and the levels given.
void write_first_game_folder(const std::filesystem::path& root,
                             const std::map<uint32_t, SyntheticLevelSpec>& levels = {{1, {}}});

// A second-game folder at `root`: QZ2.HDR, extract-info.json,
// G/LEVEL<n>.WAD with the level's core lumps and packed gameplay part, and
// G/ARMOR.WAD with the hero's armour 0 (kep2_armour_wad(2)). The level's
// placed mobys and their classes are written in the second game's form.
// `edit_gameplay`, when given, changes the unpacked gameplay file first.
void write_second_game_folder(const std::filesystem::path& root, uint32_t level = 0,
                              const SyntheticLevelSpec& spec = {},
                              const std::function<void(std::vector<uint8_t>&)>& edit_gameplay = {});
// The front end's files in a second-game folder (QZ2.HDR, G/MISC.WAD,
// G/HUD.WAD, SCUS_020.02) and, with `movie_archives`, empty movie archives.
void write_kep2_front_end_files(const std::filesystem::path& root, bool movie_archives = true,
                                uint32_t palette_textures = 3);

// Writes bytes to a file, creating its folders; a write that fails (a full
// disk) throws a filesystem_error that names the file.
void put_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace qz::engine::test_support
