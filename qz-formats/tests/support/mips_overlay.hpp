// A synthetic level program, assembled and linked with the console
// toolchain's binutils at chosen addresses and cut into a level overlay file:
// routines that form addresses with lui/addiu pairs and through the global
// pointer, call one another, pass font numbers and glyph tables to a text
// routine and call the water-table routine from fixed callers. Two layouts of
// the same program (or slightly different programs) give two builds whose
// symbol tables (from nm) say what a code match should find.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qz::formats::testing {

// A routine of a test's own, placed at `address` of the code section: its
// label, then the assembly lines of its body.
struct ExtraRoutine {
    std::string label;
    uint32_t address = 0;
    std::string body;
};

// The level water modules of a build: the water manager and sea routines at
// their reference addresses less `routine_shift`, each followed by a stub
// that ends its body, and their data in two sections of their own (the
// module variables and small tables at `small`, the body sources, masks,
// liquid grids and strip tables at `big`). Every data word not set by a
// fixture below is water_fixture_word(its reference address).
struct WaterModules {
    bool enabled = false;
    uint32_t small = 0x161000;
    uint32_t big = 0x1CB280;
    uint32_t routine_shift = 0;
    // Reference addresses of pieces of code that take another shape in this
    // build, so that the match does not find them again.
    std::vector<uint32_t> changed_pieces;
    // Level 1's fire-field quads (at its table + 0x1E0) name points
    // (q + k) mod 12 in place of the pattern's words, so that level 1's
    // fire field reads.
    bool fire_field_quads = false;
    // The fire-field table whose quads those are (another level's table
    // reads the same way).
    uint32_t fire_field_table = 0x1FA840;
    // Data words a test sets, by reference address, over the pattern and
    // the fixture's own words.
    std::map<uint32_t, uint32_t> words;
    // A routine of its own (at kFlameTablesPiece less `routine_shift`) that
    // forms the six addresses of the thruster flame tables; the word pairs'
    // address is `flame_pairs_address` in its place when that is non-zero.
    bool flame_tables = false;
    uint32_t flame_pairs_address = 0;
};
inline constexpr uint32_t kFixtureFireFieldQuads = 0x1FA840 + 0x1E0;

// The reference layout of the water data: [small, small_end) and [big, big_end).
inline constexpr uint32_t kWaterSmallEnd = 0x162600;
inline constexpr uint32_t kWaterBigEnd = 0x218000;
uint32_t water_fixture_word(uint32_t reference_address);
// Where the fixture's data differ from the pattern: 32-bit words by
// reference address (pointers given as reference addresses).
const std::map<uint32_t, uint32_t>& water_fixture_words();
// The reference address of a water data word in a build of `modules`.
uint32_t water_address_in(const WaterModules& modules, uint32_t reference_address);
// The code pieces: class routines and the helpers that form some of their
// addresses, by reference address.
inline constexpr uint32_t kRisingSourcesPiece = 0x2bf1a0;
inline constexpr uint32_t kSwingingMasksPiece = 0x309f18;

struct OverlayProgramLayout {
    // Output sections; the code is section 6 of the overlay.
    uint32_t text = 0x2B0000;
    uint32_t data = 0x320000;
    uint32_t sdata = 0x166B00;
    uint32_t sec3 = 0x1C0000;
    uint32_t sec4 = 0x1C1000;
    uint32_t hidden = 0x1C2000;  // the section with word 8
    uint32_t spare = 0x1C3000;
    uint32_t ripple = 0x1CA000;  // the ripple parameter tables, at fixed offsets
    // Routine groups, in ascending order, far enough apart that no routine's
    // body runs into the next group.
    uint32_t misc = 0x2B0100;
    uint32_t ripple_guard = 0x2B7A48;  // forms the six ripple parameter addresses
    uint32_t scan_target = 0x2B96E0;
    uint32_t triples = 0x2F1C78;
    std::array<uint32_t, 3> triple_offsets = {0, 0xA0, 0x150};
    uint32_t callers01 = 0x2F60F8;
    uint32_t callers2 = 0x2FEB28;
    uint32_t callers3 = 0x309BF8;
    uint32_t data_pad = 0;         // bytes of data before the item tables
    uint32_t sdata_pad = 0;        // bytes of small data before the gp variables
    bool twin_copy = false;        // a second copy of the routine `twin`
    bool long_tail_variant = false;  // `use_long` differs from its 25th word on
    bool conflicting_font1 = false;  // a second font-1 call site with another table
    bool glyphs3_hidden = false;     // glyph table 3 in the section with word 8
    // Routines of a test, in ascending address order, each in a gap between
    // the routine groups above (or after the last one).
    std::vector<ExtraRoutine> extra_routines;
    // Further class-table entries (section 3): a class id and the label of its routine.
    std::vector<std::pair<uint32_t, std::string>> extra_classes;
    // Assembly lines of a test's own data, at the end of the data section and
    // of the section with word 8.
    std::string extra_data;
    std::string extra_hidden;
    // Assembly lines of a test's own small data (within reach of the global
    // pointer), at the end of that section.
    std::string extra_sdata;
    // Assembly lines of further key records (section 4), after the program's own,
    // and of key records before them.
    std::string extra_pairs;
    std::string leading_pairs;
    WaterModules water;
    // The tables that the water-table routine's callers pass hold water
    // strip records (see kFixtureStripPoints): the lists of classes 0x11
    // and on hold 7, 9, 32 (the gp table's, in the small data), 3 and 4 records, each of four points.
    bool strip_records = false;
};

// The strip records' contents: every record's four points (x, y, z, w),
// its texture pairs, FX textures 0 and 2 (alphas 0x40 and 0x20), tag 0x55,
// surface level 19.5 and colour 0x405060; record r of a list sits 2 r
// units further along x.
inline constexpr std::array<std::array<float, 4>, 4> kFixtureStripPoints = {
    {{80.0f, 60.0f, 19.5f, 19.5f}, {80.0f, 72.0f, 19.5f, 19.5f}, {82.0f, 60.0f, 19.5f, 19.5f}, {82.0f, 72.0f, 19.5f, 19.5f}}};

// The reference build: the routine groups at the addresses the matchers know.
OverlayProgramLayout reference_layout();
// Another build of the program: every group and data table elsewhere, a
// second copy of `twin` and another tail of `use_long`.
OverlayProgramLayout moved_layout();
// The two builds with the water modules.
OverlayProgramLayout water_reference_layout();
OverlayProgramLayout water_moved_layout();
// The reference build with the water modules, strip records and level 1's
// fire-field quads: a level 1 program whose whole water reads.
OverlayProgramLayout water_level_layout();
// The moved build with the water modules and the strip records, its code
// moved as far as the water modules': a level whose strip registrations
// the loader finds through the code match.
OverlayProgramLayout water_moved_level_layout();

// ---- The level FX tables' routines ------------------------------------------------

// Level 0's program for the level FX tables: the reference build with the
// water modules (its code from kFxTablesText on, so that level 0's
// routines fit) and level 0's fire field, plus
// - the nanotech glow routine at level 0's address, forming `nanotech_refs`
//   data addresses in word order (the first 47 of the table below, each
//   through lui and addiu, lw or sw in turn, or through gp), each pointing
//   at a block of its own (label "nt_k") whose first word is
//   fx_table_marker(k), the blend words and the quad lists excepted;
// - the ship glass routine at level 0's address, with `ship_glass_gp_adds`
//   additions to gp (labels "sg_k", small data) among other words.
inline constexpr uint32_t kFxTablesText = 0x290000;
inline constexpr uint32_t kFxNanotechRoutine0 = 0x2d9810, kFxShipGlassRoutine0 = 0x2935b8;
// The references formed through the global pointer.
inline constexpr std::array<size_t, 4> kFxNanotechGpRefs = {0, 2, 21, 22};
// The blend words (references 3 to 6: b, a, c, d) and the two quad lists'
// largest indices (references 23 and 38).
inline constexpr std::array<uint32_t, 4> kFxNanotechBlend = {1, 0, 0, 1};
inline constexpr uint16_t kFxGlowQuadMax = 3, kFxSecondQuadMax = 1;
uint32_t fx_table_marker(size_t k);
OverlayProgramLayout fx_tables_layout(size_t nanotech_refs, size_t ship_glass_gp_adds);

// Level 6's, 10's or 15's program for the level's own FX meshes: the
// reference build with the water modules, whose data hold at the level's
// addresses the gadgetbot bubble's tables (levels 6 and 10: corner k of
// quad q names position (q + k) mod 57 and texture q + k; the first
// position and texture-pair words are fx_table_marker(0) and (1)) or the
// water strips' (level 15: the first point of group 0's second strip is
// fx_table_marker(2)); every other word is the pattern's.
OverlayProgramLayout fx_mesh_tables_layout(uint32_t level);

// ---- The thruster flame tables ----------------------------------------------------

// Level 1's flame tables, 0x1D98F0 to 0x1DAF00 of the water data: 196
// positions (16 bytes each), 196 uv pairs, 196 colours, the two transform
// blocks (four 16-byte rows each) and four word pairs.
inline constexpr uint32_t kFlameTablesPiece = 0x2ef800;
inline constexpr uint32_t kFixtureFlamePositions = 0x1D98F0, kFixtureFlameUvs = 0x1DA530,
                          kFixtureFlameColours = 0x1DAB50, kFixtureFlameTransformA = 0x1DAE60,
                          kFixtureFlameTransformB = 0x1DAEA0, kFixtureFlameWordPairs = 0x1DAEE0;
// Their words by reference address: position i (i, i + 0.25, -i, unread
// word 0xF1A30000 + i), uv i (i / 256, -i / 8), colour i 0x80000000 | i <<
// 8 | i, row r of block A (r + 1, 10 (r + 1), 100 (r + 1)) and of block B
// their negations (fourth words 0xF1A3F000 + r), pair p (0x1000 + p,
// 0x2000 + p).
std::map<uint32_t, uint32_t> flame_table_words();
// Level 1's program with the water modules and its flame tables.
OverlayProgramLayout flame_tables_level_one_layout();
// The moved build with the water modules and the same tables at their moved
// addresses, formed by the routine (`tables`), or without that routine, so
// that the tables are not found; `pairs_address` replaces the word pairs'
// address in the routine when non-zero.
OverlayProgramLayout flame_tables_moved_layout(bool tables, uint32_t pairs_address = 0);

struct OverlayProgram {
    std::vector<uint8_t> overlay;  // the level overlay file
    std::map<std::string, uint32_t> symbols;  // from nm
    std::filesystem::path elf;
};

// Reuses the executable of an earlier build in `dir` made from the same source.
std::optional<OverlayProgram> build_overlay_program(const std::filesystem::path& dir, const std::string& name,
                                                    const OverlayProgramLayout& layout, std::string& error);

// The advance width that the program's glyph table of `font` gives character c.
int8_t fixture_glyph_width(int font, int c);

}  // namespace qz::formats::testing
