/*
 * Turns a layout, a plain struct of addresses and switches, into a small MIPS program for tests.
 * The layout functions fill the struct; program_source writes it out as assembly and linker_script
 * as section addresses, and build_overlay_program has both built into an ELF, then cuts the
 * sections out by their start and end symbols and packs them as an overlay. Water data and
 * routines are described once in reference addresses, in static tables shared by all layouts, and
 * are moved while the text is written. The text section is written in rising address order,
 * because its padding can only go forward, so a layout's routine groups have to rise too.
 */
#include "qz-formats/tests/support/mips_overlay.hpp"

#include <algorithm>
#include <bit>

#include <fmt/format.h>

#include "qz-formats/src/containers/boot_elf.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-formats/tests/support/tools.hpp"

namespace qz::formats::testing {

// The struct's own default values are the reference build. water_moved_level_layout reads them
// back to work out its addresses.
OverlayProgramLayout reference_layout() { return {}; }

// Moves the sections and routine groups to new places and changes the distances between them, so
// that no single shift maps one build onto the other. The groups must still rise from misc to
// callers3, the order in which program_source writes them.
OverlayProgramLayout moved_layout() {
    OverlayProgramLayout l;
    l.text = 0x2A0000;
    l.data = 0x330000;
    // Lies 0x200 below the `_gp` that linker_script fixes at 0x166C00. A %gp_rel offset is a
    // signed 16-bit number, so small data has to stay within 32 KB of that address.
    l.sdata = 0x166A00;
    l.sec3 = 0x1D0000;
    l.sec4 = 0x1D1000;
    l.hidden = 0x1D2000;
    l.spare = 0x1D3000;
    l.ripple = 0x1E4000;
    l.ripple_guard = 0x2A8000;
    l.misc = 0x2A0200;
    l.scan_target = 0x2AA000;
    l.triples = 0x2E3000;
    // Offsets from `triples`. Each of the three routines takes 16 instructions, 0x40 bytes, so
    // offsets less than 0x40 apart would overlap.
    l.triple_offsets = {0, 0xC0, 0x180};
    l.callers01 = 0x2E7500;
    l.callers2 = 0x2F0500;
    l.callers3 = 0x2FC500;
    // Goes in after long_table: the four tables before it keep their offsets in the section, and
    // the ones behind it move by 0x40 more.
    l.data_pad = 0x40;
    // Writes the body of `twin` a second time under another label, so two routines are equal word
    // for word.
    l.twin_copy = true;
    // Changes one immediate in use_long, from 2 to 3, after twenty equal instructions.
    l.long_tail_variant = true;
    // Goes in before gp_var, so the gp offsets of the small variables change by more than the
    // section's move.
    l.sdata_pad = 0x24;
    return l;
}

OverlayProgramLayout water_reference_layout() {
    OverlayProgramLayout l;
    l.water.enabled = true;
    return l;
}

// The reference build with strip tables written as whole 96-byte records instead of one word each,
// and with small quad indices in the fire field table.
OverlayProgramLayout water_level_layout() {
    OverlayProgramLayout l = water_reference_layout();
    l.strip_records = true;
    l.water.fire_field_quads = true;
    return l;
}

OverlayProgramLayout water_moved_level_layout() {
    OverlayProgramLayout l = water_moved_layout();
    l.strip_records = true;
    // The routines the strip scan matches move with the water modules, so
    // that each body ends, as in the reference, where the next routine starts.
    const uint32_t shift = l.water.routine_shift;
    // moved_layout has already set these fields, so each is replaced by its reference address less
    // the shift. water_routines subtracts the same number from its pieces, which keeps the
    // distances between the two groups.
    const OverlayProgramLayout r = reference_layout();
    l.ripple_guard = r.ripple_guard - shift;
    l.scan_target = r.scan_target - shift;
    l.triples = r.triples - shift;
    // The spacing has to return to the reference as well, since moved_layout widened or narrowed
    // it on its own.
    l.triple_offsets = r.triple_offsets;
    l.callers01 = r.callers01 - shift;
    l.callers2 = r.callers2 - shift;
    l.callers3 = r.callers3 - shift;
    return l;
}

// A whole number from 100 up as float bits, different for each table, so a test can tell from one
// word which table it has reached: k = 0 gives 100.0, 0x42C80000.
uint32_t fx_table_marker(size_t k) { return std::bit_cast<uint32_t>(100.0f + static_cast<float>(k)); }

// Writes two routines and the data they refer to. Reference k of the first names label nt_k, and
// addition k of the second names sg_k, so code and data have to agree on which labels exist and in
// which section.
OverlayProgramLayout fx_tables_layout(size_t nanotech_refs, size_t ship_glass_gp_adds) {
    OverlayProgramLayout l = water_reference_layout();
    l.text = kFxTablesText;
    l.water.fire_field_quads = true;
    l.water.fire_field_table = 0x1E11A0;  // level 0's
    // Asked for the code and again for the data, so that a label read through gp is also placed in
    // small data.
    const auto is_gp = [](size_t k) {
        return std::find(kFxNanotechGpRefs.begin(), kFxNanotechGpRefs.end(), k) != kFxNanotechGpRefs.end();
    };
    // The routine: a word that names no register a lui set, then the
    // references, then the return.
    std::string nt = "    addiu $sp, $sp, -32\n    addiu $a0, $s4, 0x10\n";
    // One reference per k: a single gp load for the listed ones, otherwise a lui and a second
    // instruction with a nop between them, so the two halves are not neighbours.
    for (size_t k = 0; k < nanotech_refs; ++k) {
        if (is_gp(k)) {
            nt += fmt::format("    lw $v0, %gp_rel(nt_{})($gp)\n", k);
            continue;
        }
        // The lui goes to $8 to $15 and an addition writes to the register eight higher, so it
        // does not overwrite its own base. For k = 9 reached through lui, $9 gets the high half
        // and $17 the address.
        const int reg = 8 + static_cast<int>(k % 8);
        nt += fmt::format("    lui ${}, %hi(nt_{})\n    nop\n", reg, k);
        // The low half appears in turn in an addition, a load and a store, three ways for code to
        // name an address.
        switch (k % 3) {
            case 0: nt += fmt::format("    addiu ${}, ${}, %lo(nt_{})\n", reg + 8, reg, k); break;
            case 1: nt += fmt::format("    lw $v0, %lo(nt_{})(${})\n", k, reg); break;
            default: nt += fmt::format("    sw $v0, %lo(nt_{})(${})\n", k, reg); break;
        }
    }
    nt += "    jr $ra\n    addiu $sp, $sp, 32\n";
    // The ship glass routine: gp additions between plain additions.
    std::string sg = "    addiu $sp, $sp, -32\n";
    // Each gp addition is followed by one that uses its result but not gp, so counting every addiu
    // would give twice the number of references.
    for (size_t k = 0; k < ship_glass_gp_adds; ++k)
        sg += fmt::format("    addiu $a{}, $gp, %gp_rel(sg_{})\n    addiu $t{}, $a{}, 4\n", k % 4, k, k % 8, k % 4);
    sg += "    jr $ra\n    addiu $sp, $sp, 32\n";
    // The order here is free, as program_source sorts routines by address. Each body must end
    // before the next routine or group starts.
    l.extra_routines = {{"fx_ship_glass", kFxShipGlassRoutine0, sg}, {"fx_nanotech", kFxNanotechRoutine0, nt}};
    // The blocks: 4 KB each for the references through lui, four words
    // for those through gp and the ship glass's.
    const size_t blocks = std::max<size_t>(nanotech_refs, 47);
    // Runs to at least 47 even with fewer references, so the special blocks 3 to 6, 23 and 38 are
    // there whatever the count. With more references it follows them, so no nt_ label is left
    // undefined.
    for (size_t k = 0; k < blocks; ++k) {
        // The block's opening data: a blend word, four 16-bit quad indices whose last two are the
        // table's maximum, or the marker of block k.
        std::string first;
        if (k >= 3 && k <= 6)
            first = fmt::format("    .word {}\n", kFxNanotechBlend[k - 3]);
        else if (k == 23 || k == 38)
            first = fmt::format("    .hword 0, 1, {0}, {0}\n", k == 23 ? kFxGlowQuadMax : kFxSecondQuadMax);
        else
            first = fmt::format("    .word {:#x}\n", fx_table_marker(k));
        // The gp blocks are small because of the 32 KB reach of gp; 4 KB for each would use it up
        // quickly. GNU as reads .align on MIPS as a power of two, so `.align 4` pads to 16 bytes.
        if (is_gp(k))
            l.extra_sdata += fmt::format("    .align 2\nnt_{}:\n{}    .align 4\n", k, first);
        else
            l.extra_data += fmt::format("    .align 4\nnt_{}:\n{}    .balign 0x1000\n", k, first);
    }
    // Two words per label, so neighbouring ship glass addresses are 8 bytes apart. The value
    // carries k: sg_2 holds 0x5602.
    for (size_t k = 0; k < ship_glass_gp_adds; ++k) l.extra_sdata += fmt::format("sg_{}: .word {:#x}, 0\n", k, 0x5600 + k);
    return l;
}

// Levels 6 and 10 get the same tables, 0x300 bytes lower for level 10, and level 15 gets a single
// marker. For another level the plain water layout comes back. Keys of `words` are reference
// addresses, and water_data writes just those that fall in its two ranges.
OverlayProgramLayout fx_mesh_tables_layout(uint32_t level) {
    OverlayProgramLayout l = water_reference_layout();
    if (level == 6 || level == 10) {
        const uint32_t shift = level == 10 ? 0x300 : 0;
        // 42 quads of four words, with q + k in both halves of a word: q = 41, k = 3 gives
        // 0x002C002C.
        for (uint32_t q = 0; q < 42; ++q)
            for (uint32_t k = 0; k < 4; ++k)
                l.water.words[0x1D3620 - shift + 16 * q + 4 * k] = (q + k) % 57 | (q + k) << 16;
        l.water.words[0x1D3290 - shift] = fx_table_marker(0);
        // This marker is the word right behind the quads, as 0x1D3620 + 42 * 16 = 0x1D38C0. More
        // quads would run into it.
        l.water.words[0x1D38C0 - shift] = fx_table_marker(1);
    } else if (level == 15) {
        l.water.words[0x1DA530] = fx_table_marker(2);
    }
    return l;
}

// Flame tables by reference address, with values from which the index can be read back. Vertex 4
// has position (4, 4.25, -4), pair (0.015625, -0.5) and colour 0x80000404.
std::map<uint32_t, uint32_t> flame_table_words() {
    std::map<uint32_t, uint32_t> w;
    const auto fl = [](float v) { return std::bit_cast<uint32_t>(v); };
    for (uint32_t i = 0; i < 196; ++i) {
        const float f = static_cast<float>(i);
        const uint32_t p = kFixtureFlamePositions + 16 * i;
        w[p] = fl(f);
        w[p + 4] = fl(f + 0.25f);
        w[p + 8] = fl(-f);
        // The fourth word of a position is a tag with the index in it, not a coordinate. The
        // transform rows use tags from 0xF1A3F000, which the 196 vertices do not reach.
        w[p + 12] = 0xF1A30000u + i;
        w[kFixtureFlameUvs + 8 * i] = fl(f / 256.0f);
        w[kFixtureFlameUvs + 8 * i + 4] = fl(-f / 8.0f);
        // The index stands in two bytes, which works while it is below 256; the last one is 195.
        w[kFixtureFlameColours + 4 * i] = 0x80000000u | i << 8 | i;
    }
    for (uint32_t r = 0; r < 4; ++r) {
        const float f = static_cast<float>(r + 1);
        // Both blocks hold the same magnitudes and differ in sign, so a swap of the two shows. Row
        // 1 is (2, 20, 200) in A and (-2, -20, -200) in B.
        for (const auto& [block, sign] : {std::pair{kFixtureFlameTransformA, 1.0f}, std::pair{kFixtureFlameTransformB, -1.0f}}) {
            w[block + 16 * r] = fl(sign * f);
            w[block + 16 * r + 4] = fl(sign * 10.0f * f);
            w[block + 16 * r + 8] = fl(sign * 100.0f * f);
            w[block + 16 * r + 12] = 0xF1A3F000u + r;
        }
        w[kFixtureFlameWordPairs + 8 * r] = 0x1000u + r;
        w[kFixtureFlameWordPairs + 8 * r + 4] = 0x2000u + r;
    }
    return w;
}

OverlayProgramLayout flame_tables_level_one_layout() {
    OverlayProgramLayout l = water_reference_layout();
    l.water.flame_tables = true;
    l.water.words = flame_table_words();
    return l;
}

// With `tables` false the data is still written, but neither the routine that forms its addresses
// nor its class row is. A `pairs_address` other than 0 goes into that routine as it stands.
OverlayProgramLayout flame_tables_moved_layout(bool tables, uint32_t pairs_address) {
    OverlayProgramLayout l = water_moved_layout();
    l.water.flame_tables = tables;
    l.water.flame_pairs_address = pairs_address;
    // The keys stay reference addresses here too; the words move because water_data writes them
    // into a section that starts elsewhere.
    l.water.words = flame_table_words();
    return l;
}

// Adds to moved_layout the places of the two water data ranges and a downward shift for the water
// routines. Small data, big data and code each move by a different amount.
OverlayProgramLayout water_moved_layout() {
    OverlayProgramLayout l = moved_layout();
    l.water.enabled = true;
    l.water.small = 0x180000;
    l.water.big = 0x240000;
    l.water.routine_shift = 0x10200;
    return l;
}

// A pattern word for data without a meaning of its own. Each step can be undone modulo 2^32, so
// two addresses do not share a word. It is computed from the reference address, so a moved section
// holds the same words.
uint32_t water_fixture_word(uint32_t a) {
    uint32_t h = a * 0x9E3779B1u;
    h ^= h >> 13;
    h *= 0x85EBCA6Bu;
    return h ^ (h >> 16);
}

// Maps a reference address into the build's two data ranges and returns others unchanged. With
// small at 0x180000 and big at 0x240000, 0x161388 becomes 0x180388 and 0x1CBF40 becomes 0x240CC0.
// The end of a range is not part of it.
uint32_t water_address_in(const WaterModules& m, uint32_t a) {
    if (a >= 0x161000 && a < kWaterSmallEnd) return m.small + (a - 0x161000);
    if (a >= 0x1CB280 && a < kWaterBigEnd) return m.big + (a - 0x1CB280);
    return a;
}

// Widths run from 1 to 11, except for character 200, whose width is negative so that a reader
// taking the byte as unsigned shows up. Font 1, character 65: 195 % 11 + 1 = 9.
int8_t fixture_glyph_width(int font, int c) {
    if (c == 200) return -3;
    return static_cast<int8_t>((c * (font + 2)) % 11 + 1);
}

namespace {

uint32_t fixture_float_word(float v) { return std::bit_cast<uint32_t>(v); }

// `count` water strip records of 96 bytes under `label`: record r's points
// at strip_points_r (the fixture's points moved 2 r along x), the shared
// texture pairs and scroll block, and the carried fields.
std::string fixture_strip_table(const std::string& label, uint32_t count) {
    std::string s = label + ":\n";
    // The six .word lines make 24 words. All records come before all points, since a reader steps
    // through them 96 bytes at a time.
    for (uint32_t r = 0; r < count; ++r) {
        s += fmt::format("    .word {}_points{}, strip_pairs, strip_scroll, 4\n", label, r);
        s += fmt::format("    .word 0, 2, {:#x}, 0x55\n", fixture_float_word(2.0f));         // +16 textures, ring radius, tag
        s += fmt::format("    .word {:#x}, {:#x}, 3, 0\n", fixture_float_word(1.0f), fixture_float_word(0.5f));  // +32 scales, step
        s += "    .word 0, 0, 0, 0x2040\n";                                                   // +48 .. +60 alphas
        s += fmt::format("    .word {:#x}, 0, {:#x}, 0\n", fixture_float_word(0.25f), fixture_float_word(-0.25f));  // +64 scroll
        s += fmt::format("    .word 0x405060, 0, 0, {:#x}\n", fixture_float_word(19.5f));      // +80 colour, +92 level
    }
    // Record 3's points, for example, have 6 added to their first coordinate, so the strips of a
    // table differ.
    for (uint32_t r = 0; r < count; ++r) {
        s += fmt::format("{}_points{}:\n", label, r);
        for (const auto& p : kFixtureStripPoints)
            s += fmt::format("    .word {:#x}, {:#x}, {:#x}, {:#x}\n", fixture_float_word(p[0] + 2.0f * float(r)),
                             fixture_float_word(p[1]), fixture_float_word(p[2]), fixture_float_word(p[3]));
    }
    return s;
}

// Written once per program: the five strip tables, the one in small data included, all refer to
// these two labels, and a second definition would not assemble.
std::string fixture_strip_data() {
    std::string s = "strip_pairs:\n";
    for (const auto& [u, v] : {std::pair{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}})
        s += fmt::format("    .word {:#x}, {:#x}\n", fixture_float_word(u), fixture_float_word(v));
    s += fmt::format("strip_scroll:\n    .word {:#x}, {:#x}, 0, 0\n", fixture_float_word(0.01f), fixture_float_word(0.02f));
    return s;
}

std::string glyph_table(const std::string& label, int font) {
    std::string s = fmt::format("{}:\n", label);
    // Four bytes per character, 928 in all: the code, 0x10, the font and the width. The width is
    // printed as a signed number, so -3 is stored as 0xFD.
    for (int c = 0; c < 232; ++c)
        s += fmt::format("    .byte {}, 0x10, {}, {}\n", c, font, static_cast<int>(fixture_glyph_width(font, c)));
    return s;
}

// A 16-instruction routine whose constants make it unlike its siblings.
std::string triple_routine(int k) {
    std::string s = fmt::format("tri{}:\n    addiu $sp, $sp, -32\n", k);
    // The immediates do not overlap between routines: 1 to 6 for k = 0, 12 to 17 for k = 1, 23 to
    // 28 for k = 2. With the first instruction and the three below, the length is 16.
    for (int i = 0; i < 6; ++i)
        s += fmt::format("    addiu $t{}, $a{}, {}\n    sll $t{}, $t{}, {}\n", i % 8, i % 4, 11 * k + i + 1, i % 8,
                         i % 8, (k + i) % 31);
    s += "    addu $v0, $t0, $t1\n    jr $ra\n    addiu $sp, $sp, 32\n";
    return s;
}

// ---- The water modules -------------------------------------------------------------

struct WaterPiece {
    uint32_t address;  // in the reference build
    const char* label;
    // Addresses the body forms, one lui and addiu pair each, in this order.
    std::vector<uint32_t> forms;  // reference data addresses
    // Class numbers whose rows name this routine. An empty list marks a helper, which
    // water_classes numbers itself.
    std::vector<uint32_t> classes;
};

// `count` numbers from `first` on: run(0x1620d4, 7, 4) ends at 0x1620ec. A count of 0 gives an
// empty list.
std::vector<uint32_t> run(uint32_t first, uint32_t count, uint32_t step) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(first + step * i);
    return out;
}

std::vector<uint32_t> joined(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A pool overlay's addresses: B, C, the twelve strip tables, D, the float
// pairs at E (three), F (two) and G (one), each float on its own, and A.
std::vector<uint32_t> pool_forms(std::optional<uint32_t> a, uint32_t b, uint32_t c, std::vector<uint32_t> sets,
                                 uint32_t d, uint32_t e, uint32_t f, uint32_t g) {
    // With twelve sets the list has 27 addresses, 28 with `a`. Equal `b` and `c` are both kept, so
    // that address is formed twice.
    std::vector<uint32_t> out = {b, c};
    out.insert(out.end(), sets.begin(), sets.end());
    out.push_back(d);
    for (uint32_t x : run(e, 6, 4)) out.push_back(x);
    for (uint32_t x : run(f, 4, 4)) out.push_back(x);
    for (uint32_t x : run(g, 2, 4)) out.push_back(x);
    if (a) out.push_back(*a);
    return out;
}

// Built on first use and shared afterwards. Neighbours need room between them: a body takes four
// words and two per address, and the stub behind it three more.
const std::vector<WaterPiece>& water_pieces() {
    static const std::vector<WaterPiece> pieces = [] {
        std::vector<WaterPiece> p = {
            // Water managers; the ones with sources form their tables in helpers.
            {0x2bf140, "w_rising", {0x161388}, {19}},
            {kRisingSourcesPiece, "w_rising_sources", {0x1cbf40}, {}},
            {0x2fd0e8, "w_zones", {0x1E34C0, 0x1FA5E8, 0x1FA608, 0x1FA628, 0x1FA590, 0x1FA650, 0x1FA6A0, 0x161200}, {751}},
            {0x309e88, "w_swing", {0x161ef0, 0x161ef4}, {1263, 1393}},
            {0x309ee8, "w_swing_sources", {0x1d9bc0}, {}},
            {kSwingingMasksPiece, "w_swing_masks", {0x1f1e20}, {}},
            {0x30c508, "w_pools", {0x161b30, 0x161b34, 0x161b38}, {902, 941}},
            {0x30c568, "w_pools_sources", {0x1dce40}, {}},
            {0x30c598, "w_pools_masks", {0x204680}, {}},
            // The last variable of the flood water is formed by no code.
            {0x30ca80, "w_flood", {0x20b3e0, 0x20b3f8, 0x20b410, 0x20b428, 0x161d10, 0x161d14, 0x161d1c, 0x161d20,
                                   0x161d24, 0x161d28, 0x161d2c, 0x161d30}, {831}},
            {0x30cb20, "w_flood_sources", {0x1d6880}, {}},
            {0x30cb50, "w_flood_masks", {0x20b380}, {}},
            {0x30e088, "w_tide", {0x161f64}, {1158}},
            {0x30e0e8, "w_tide_sources", {0x1da880}, {}},
            {0x318a68, "w_plane", {}, {982}},
            // Seas and liquids. The first grid's state record is formed by no code.
            {0x2dc9b0, "s_994", {}, {994}},
            {0x316110, "s_879", {0x211b20, 0x1cb380}, {879}},
            {0x2f8058, "s_460", {0x1d3400}, {460, 317}},
            {0x30d440, "s_1018", {0x208560}, {1018}},
            {0x2da0f0, "s_327", {0x1d7060}, {327}},
            {0x303370, "s_1260", {0x1e9c60}, {1260}},
            {0x30b358, "s_ocean", {0x161df8, 0x1d9af0}, {1111}},
            {0x30bff0, "s_rerer", joined({{0x205a08, 0x2059e0, 0x205a58, 0x1fbd10, 0x208ab0, 0x208a98, 0x208ae0, 0x205a80},
                                           run(0x1620d4, 7, 4)}), {1901}},
            {0x2ea198, "s_vazera", {0x1f3c00, 0x1f3cd0, 0x1f3d30, 0x1f3d90, 0x1f3dd0, 0x1f3e10, 0x1f3c60}, {854}},
            {0x2e7208, "s_rerer_strips", {0x1f5480, 0x1cb7a0}, {293}},
            {0x307a80, "s_voruziz", {0x1f5f80, 0x1cba20}, {1418}},
            // The env overlay's last table is formed by no code.
            {0x30f208, "s_env", {0x202ea0, 0x208108, 0x208138}, {1848}},
            {0x31e2f0, "s_pool_1903", pool_forms(std::nullopt, 0x1624fc, 0x1624fc,
                                                 {0x162550, 0x162540, 0x162570, 0x162530, 0x1ff6f0, 0x1ff6d0,
                                                  0x1ff730, 0x1f9a78, 0x1f99e8, 0x1f99b8, 0x1f9a48, 0x1f4978},
                                                 0x1624e8, 0x1f14d0, 0x162508, 0x162520), {1903}},
            {0x31f150, "s_pool_1919", pool_forms(std::nullopt, 0x1625cc, 0x1625cc,
                                                 {0x215190, 0x215148, 0x215220, 0x207900, 0x207888, 0x207860,
                                                  0x2078d8, 0x200728, 0x217710, 0x2176f8, 0x217740, 0x215268},
                                                 0x1625b8, 0x200710, 0x1625d8, 0x1625f0), {1919}},
            {0x2f1548, "s_pool_600", pool_forms(std::nullopt, 0x161dd4, 0x161dd8,
                                                {0x1e82a0, 0x1e8268, 0x1e8310, 0x1e2858, 0x1e27c8, 0x1e2798,
                                                 0x1e2828, 0x1ddf40, 0x1ddee0, 0x1ddec0, 0x1ddf20, 0x1db518},
                                                0x161dc0, 0x1db500, 0x161de0, 0x161df8), {600}},
            {0x3097b0, "s_pool_1649", pool_forms(0x162390, 0x162394, 0x162398,
                                                 {0x1f84e8, 0x1f84c8, 0x1f8528, 0x1f4c60, 0x1f4c18, 0x1f4c00,
                                                  0x1f4c48, 0x1f01c8, 0x1623d8, 0x1623d0, 0x1623e8, 0x1623c8},
                                                 0x162380, 0x1ef790, 0x1623a0, 0x1623b8), {1649}},
            {0x2e8e80, "s_glass_1943", {0x161ef0, 0x161f00, 0x161f20, 0x161f30}, {1943}},
            {0x2e93b0, "s_glass_1947", {0x161f40, 0x161f60, 0x161f70, 0x161f78}, {1947}},
            {0x2e98e0, "s_glass_1948", {0x161f90, 0x161f98, 0x161fa8, 0x161fb0}, {1948}},
            {0x2e9df0, "s_glass_1952", {0x161fb8, 0x161fc8, 0x161fe8, 0x161ff8}, {1952}},
            {0x2ea128, "s_glass_1953", {0x162008, 0x162018, 0x162038, 0x162048}, {1953}},
            {0x2f57a0, "s_glass_1907", {0x1623f0, 0x1623f8, 0x162408, 0x162410}, {1907}},
            {0x2f5ab8, "s_glass_1908", {0x162420, 0x162440, 0x162450, 0x162458}, {1908}},
            {0x2f5dd0, "s_glass_1910", {0x162460, 0x162468, 0x162478, 0x162480}, {1910}},
            // Four words right before the first caller: its tables are formed by a helper.
            {0x2f5fd8, "s_glass_1911_tables", {0x162490, 0x1624b0, 0x1624c0, 0x1624c8}, {}},
            {0x2f60e8, "s_glass_1911", {}, {1911}},
            {0x2f6400, "s_glass_1913", {0x1624d0, 0x1624d8, 0x1624e8, 0x1624f0}, {1913}},
            {0x2f6718, "s_glass_1918", {0x162500, 0x162520, 0x162530, 0x162538}, {1918}},
            // The lava meshes' routine, forming none of their addresses.
            {0x2ef750, "s_lava", {}, {}},
        };
        // The table above is grouped by kind. This order sets the counter k that goes into each
        // body and the numbers of the helpers, so a new piece changes both for the pieces that lie
        // above it.
        std::sort(p.begin(), p.end(), [](const WaterPiece& a, const WaterPiece& b) { return a.address < b.address; });
        return p;
    }();
    return pieces;
}

struct FixtureWord {
    uint32_t value = 0;
    // Makes water_data pass the value through water_address_in, so the pointer follows its target
    // in a moved build. A plain word is written as it is.
    bool pointer = false;  // a reference address of the water data
};

// The data words that have a meaning, keyed by reference address. An address set twice keeps the
// later word, and whatever is not set here gets the pattern from water_fixture_word.
std::map<uint32_t, FixtureWord> make_fixture_words() {
    std::map<uint32_t, FixtureWord> w;
    const auto put = [&](uint32_t at, uint32_t v) { w[at] = {v, false}; };
    const auto ptr = [&](uint32_t at, uint32_t target) { w[at] = {target, true}; };
    const auto fl = [](float v) { return std::bit_cast<uint32_t>(v); };
    // The liquid grid module's strip order, 256 bytes before its tables.
    for (uint32_t j = 0; j < 124; j += 2) put(0x1cb280 + 2 * j, (8 * (j % 64)) | (8 * ((j + 1) % 64)) << 16);
    // The state record of "879 sea": one 7 x 7 block at the surface height 3.5.
    const uint32_t g = 0x211b20;
    const float grid[] = {10, 20, 3.5f, 100, 1, 1};
    for (uint32_t i = 0; i < 6; ++i) put(g + 4 * i, fl(grid[i]));
    // Two 16-bit numbers in one word, 7 in each half. It is the record's seventh word, after the
    // six floats.
    put(g + 24, 7 | 7u << 16);
    for (uint32_t i = 7; i < 12; ++i) put(g + 4 * i, 0);
    put(g + 48, 0x04030201);
    ptr(g + 52, 0x211c00);
    // This target gets a word of its own, the 1 set below. The one before it, 0x211c00, is left to
    // the pattern.
    ptr(g + 56, 0x211b80);
    put(g + 60, 0x00021234);
    put(0x211b80, 1);
    // "1943 reflection": three pointer-mesh strips of 3, 0 and 2 points, each
    // axis of the first and the last beyond 1024 one way or the other.
    const std::array<std::vector<std::array<float, 3>>, 3> glass = {
        {{{-1499, 1502, -1497}, {-1495, 1498, -1497}, {-1497, 1500, -1489}},
         {},
         {{1500, -1500, 1500}, {1502, -1498, 1502}}}};
    // Four parallel tables indexed by strip: a count and three pointers. The empty strip still has
    // its pointers, so a reader has to go by the count. The second and third pointers lead to
    // pattern words.
    for (uint32_t h = 0; h < 3; ++h) {
        const uint32_t points = 0x212000 + 0x100 * h;
        put(0x161ef0 + 4 * h, static_cast<uint32_t>(glass[h].size()));
        ptr(0x161f00 + 4 * h, points);
        ptr(0x161f20 + 4 * h, 0x212300 + 0x40 * h);
        ptr(0x161f30 + 4 * h, 0x212400 + 0x40 * h);
        for (uint32_t i = 0; i < glass[h].size(); ++i)
            for (uint32_t k = 0; k < 3; ++k) put(points + 12 * i + 4 * k, fl(glass[h][i][k]));
    }
    // "1952 reflection": three strips of one point each, without bounds.
    for (uint32_t h = 0; h < 3; ++h) {
        // No words are set at the targets, so the single point of each strip is made of pattern
        // words.
        put(0x161fb8 + 4 * h, 1);
        ptr(0x161fc8 + 4 * h, 0x212500 + 0x20 * h);
        ptr(0x161fe8 + 4 * h, 0x212600 + 0x20 * h);
        ptr(0x161ff8 + 4 * h, 0x212700 + 0x20 * h);
    }
    // "1901 liquid": two strip sets (10 and 5 strips) whose strip h has
    // h % 3 + 1 points, each strip's pairs, positions and colours in a block
    // of its own; then the byte word, two floats and four more floats.
    const auto rerer_set = [&](uint32_t pairs, uint32_t positions, uint32_t colours, uint32_t counts,
                               uint32_t strips, uint32_t block) {
        // A strip's block is 0x80 bytes: pairs at 0, positions at 0x20, colours at 0x50. That
        // leaves room for four points; a fifth pair would run into the positions.
        for (uint32_t h = 0; h < strips; ++h) {
            const uint32_t at = block + 0x80 * h;
            const uint32_t n = h % 3 + 1;
            put(counts + 4 * h, n);
            ptr(pairs + 4 * h, at);
            ptr(positions + 4 * h, at + 0x20);
            ptr(colours + 4 * h, at + 0x50);
            for (uint32_t i = 0; i < n; ++i) {
                put(at + 8 * i, 0x100 * h + i);
                put(at + 8 * i + 4, 0x200 * h + i);
                for (uint32_t k = 0; k < 3; ++k) put(at + 0x20 + 12 * i + 4 * k, fl(static_cast<float>(10 * h + 3 * i + k)));
                // Only the top byte varies, and it wraps: strip 8, point 2 sums to 0x111 and gives
                // 0x11ABCDEF.
                put(at + 0x50 + 4 * i, ((0x11u + 0x10u * h + 0x40u * i) & 0xFFu) << 24 | 0x00ABCDEFu);
            }
        }
    };
    // Ten strips is the limit for these addresses. The position pointers end at 0x205a08, where
    // the pair pointers begin, and the colour pointers end at 0x205a80, where the counts of the
    // second set begin.
    rerer_set(0x205a08, 0x2059e0, 0x205a58, 0x1fbd10, 10, 0x213000);
    rerer_set(0x208ab0, 0x208a98, 0x208ae0, 0x205a80, 5, 0x213800);
    put(0x1620d4, 0x12345677);
    const float rerer_values[6] = {0.6f, -0.4f, 0.2f, 0.3f, -0.5f, 0.9f};
    for (uint32_t i = 0; i < 6; ++i) put(0x1620d8 + 4 * i, fl(rerer_values[i]));
    // "1848 env overlay": five pointer-mesh strips of h + 1 points (counts,
    // positions, extra words and colours, the last table formed by no code).
    for (uint32_t h = 0; h < 5; ++h) {
        // Positions and extra words have 0x40 bytes each. The last strip's five points use 60 of
        // them, so a sixth would overlap the next table.
        const uint32_t at = 0x213c00 + 0x100 * h;
        const uint32_t n = h + 1;
        put(0x202ea0 + 4 * h, n);
        ptr(0x208108 + 4 * h, at);
        ptr(0x208138 + 4 * h, at + 0x40);
        ptr(0x208150 + 4 * h, at + 0x80);
        for (uint32_t i = 0; i < n; ++i) {
            for (uint32_t k = 0; k < 3; ++k) {
                put(at + 12 * i + 4 * k, fl(static_cast<float>(100 * h + 10 * i + k)));
                put(at + 0x40 + 12 * i + 4 * k, 0x1000 * h + 0x10 * i + k);
            }
            // Strip and point can be read back from the low half: strip 4, point 4 gives
            // 0x80402414.
            put(at + 0x80 + 4 * i, 0x80402010u + h + 0x100 * i);
        }
    }
    // The look record.
    put(0x161200, 0x281E140A);  // 10, 20, 30, 40
    // Bytes count from the low end of the word: 0x32 is 50, 0x3C is 60, 0x46 is 70.
    put(0x161204, 0xFF463C32);  // 50, 60, 70 and a byte not read
    for (uint32_t i = 0; i < 4; ++i) put(0x161208 + 4 * i, fl(1.0f + static_cast<float>(i)));
    return w;
}

const std::map<uint32_t, FixtureWord>& fixture_words() {
    static const auto words = make_fixture_words();
    return words;
}

// `first` .. `end` as .word lines: the fixture words, the pattern elsewhere.
std::string water_data(const WaterModules& m, uint32_t first, uint32_t end) {
    std::string s;
    const auto& words = fixture_words();
    for (uint32_t a = first; a < end; a += 4) {
        if ((a - first) % 32 == 0) s += "    .word ";
        const auto it = words.find(a);
        // Inside these 96 bytes, word k of quad q is q + k: 0x24 bytes in is quad 2, word 1, so 3.
        // The address is a reference one, like `a`.
        const uint32_t quads = m.fire_field_table + 0x1E0;
        // The layout's own words win over the quads, and those over the fixture words and the
        // pattern. They are written unchanged, so an address among them is not moved.
        if (const auto set = m.words.find(a); set != m.words.end())
            s += fmt::format("{:#x}", set->second);
        else if (m.fire_field_quads && a >= quads && a < quads + 96)
            s += fmt::format("{}", ((a - quads) / 16 + (a - quads) % 16 / 4) % 12);
        else if (it == words.end())
            s += fmt::format("{:#x}", water_fixture_word(a));
        else if (it->second.pointer)
            s += fmt::format("{:#x}", water_address_in(m, it->second.value));
        else
            s += fmt::format("{:#x}", it->second.value);
        // Eight words to a line. The last word also ends its line, so a short final line has no
        // trailing comma.
        s += (a + 4 - first) % 32 == 0 || a + 4 >= end ? "\n" : ", ";
    }
    return s;
}

// One routine that forms the piece's addresses and returns. The xori constant tells the pieces
// apart: k = 3 gives 0x4115, or 0x6115 when the piece is listed as changed, which is beyond the
// unchanged constants.
std::string water_piece_body(const WaterModules& m, const WaterPiece& p, int k) {
    const bool changed = std::find(m.changed_pieces.begin(), m.changed_pieces.end(), p.address) != m.changed_pieces.end();
    std::string s = fmt::format("    addiu $sp, $sp, -16\n    xori $v1, $a0, {:#x}\n", 0x4100 + 7 * k + (changed ? 0x2000 : 0));
    for (size_t i = 0; i < p.forms.size(); ++i) {
        const uint32_t at = water_address_in(m, p.forms[i]);
        // Registers $8 to $15 in turn, so a ninth address overwrites the first. That does no harm,
        // as each pair is complete before the next begins.
        const int r = 8 + static_cast<int>(i % 8);
        // %hi rounds up when the low half will count as negative: 0x1CBF40 is 0x1D0000 - 0x40C0.
        // The pair therefore has to end in addiu, which extends the sign.
        s += fmt::format("    lui ${}, %hi({:#x})\n    addiu ${}, ${}, %lo({:#x})\n", r, at, r, r, at);
    }
    s += "    jr $ra\n    addiu $sp, $sp, 16\n";
    return s;
}

// Puts the start of another routine right behind a piece's return, where filler would otherwise
// follow.
const char* const kStub = "    addiu $sp, $sp, -16\n    jr $ra\n    addiu $sp, $sp, 16\n";

std::vector<ExtraRoutine> water_routines(const OverlayProgramLayout& l) {
    std::vector<ExtraRoutine> out;
    if (!l.water.enabled) return out;
    int k = 0;
    for (const WaterPiece& p : water_pieces()) {
        const uint32_t at = p.address - l.water.routine_shift;
        // k rises with the address, whatever the shift, so a piece has the same constant in every
        // layout. A body without addresses is exactly 16 bytes, the length that the test below
        // relies on.
        std::string body = water_piece_body(l.water, p, k++);
        // A routine that ends right where the first caller starts needs no stub.
        if (at + 16 != l.callers01) body += kStub;
        out.push_back({p.label, at, body});
    }
    if (l.water.flame_tables) {
        // A given address is taken as final, while the default one is moved with its section.
        const uint32_t pairs = l.water.flame_pairs_address != 0 ? l.water.flame_pairs_address
                                                                : water_address_in(l.water, kFixtureFlameWordPairs);
        std::string body = "    addiu $sp, $sp, -16\n    xori $v1, $a0, 0x5a5a\n";
        int r = 8;
        // The 0 stands for the pairs' address, which is already worked out and must not go through
        // water_address_in again. The place in the list decides the register, $11 here.
        for (const uint32_t reference : {kFixtureFlamePositions, kFixtureFlameUvs, kFixtureFlameColours, 0u,
                                         kFixtureFlameTransformA, kFixtureFlameTransformB}) {
            const uint32_t at = reference == 0 ? pairs : water_address_in(l.water, reference);
            body += fmt::format("    lui ${}, %hi({:#x})\n    addiu ${}, ${}, %lo({:#x})\n", r, at, r, r, at);
            ++r;
        }
        body += std::string("    jr $ra\n    addiu $sp, $sp, 16\n") + kStub;
        out.push_back({"w_flame_tables", kFlameTablesPiece - l.water.routine_shift, body});
    }
    return out;
}

// Rows of three words: number, routine, 0. It walks the same list under the same switches as
// water_routines, because a row for a routine that was not written would leave its label
// undefined.
std::string water_classes(const OverlayProgramLayout& l) {
    std::string s;
    if (!l.water.enabled) return s;
    uint32_t helper = 0x7000;
    for (const WaterPiece& p : water_pieces()) {
        // Helpers are numbered from 0x7000 in address order.
        if (p.classes.empty()) s += fmt::format("    .word {:#x}, {}, 0\n", helper++, p.label);
        for (uint32_t c : p.classes) s += fmt::format("    .word {:#x}, {}, 0\n", c, p.label);
    }
    if (l.water.flame_tables) s += "    .word 0x7f00, w_flame_tables, 0\n";
    return s;
}

// The ripple tables in full: nine floats, 46 pairs and words, and the three
// order tables of one sub-block order.
std::string water_ripple_tables() {
    // .org counts from the start of the section and cannot go back, so the tables are written by
    // rising offset and each must end before the next offset.
    std::string s;
    s += "    .org 0xD00\nripple_a:\n";
    // The eighth value breaks the series: 0.001 instead of 4.
    for (int i = 0; i < 9; ++i) s += fmt::format("    .float {}\n", i == 7 ? 0.001 : 0.5 * (i + 1));
    const auto order = [](const char* label, uint32_t offset, int size) {
        std::string t = fmt::format("    .org {:#x}\n{}:\n", offset, label);
        // An index scaled to a byte offset, repeating after 20 entries: entry 21 is 4, 8 or 12
        // depending on the element size.
        for (int i = 0; i < 46; ++i) t += fmt::format("    .hword {}\n", (i % 20) * size);
        return t;
    };
    // The same order for three element sizes. The first two tables have 0x60 bytes each, room for
    // 48 entries; they use 46.
    s += order("ripple_e", 0xD40, 4) + order("ripple_f", 0xDA0, 8) + order("ripple_d", 0xE00, 12);
    s += "    .org 0xFE0\nripple_b:\n";
    for (int i = 0; i < 46; ++i) s += fmt::format("    .float {}, {}\n", 0.25 * i, 0.5 * i);
    s += "    .org 0x11B0\nripple_c:\n";
    for (int i = 0; i < 46; ++i) s += fmt::format("    .word {}\n", i % 3);
    return s;
}

}  // namespace

// Values as make_fixture_words sets them: pointers are still reference addresses, and neither the
// pattern nor a layout's own words are included. For a moved build the caller has to translate the
// pointers.
const std::map<uint32_t, uint32_t>& water_fixture_words() {
    static const std::map<uint32_t, uint32_t> words = [] {
        std::map<uint32_t, uint32_t> out;
        for (const auto& [a, w] : fixture_words()) out[a] = w.value;
        return out;
    }();
    return words;
}

namespace {

// Writes the whole assembly source, section by section, with a start and an end label around each,
// which build_overlay_program looks up later. Three placeholders in the text are replaced at the
// end.
std::string program_source(const OverlayProgramLayout& l) {
    // Gaps are filled with distinct no-op words (ori into register 0), not
    // zeros: long runs of one word would make every window look alike.
    auto org = [&](uint32_t address) {
        // Fills up to `address`. From an empty section at 0x2A0000 to 0x2A0200 that is 128 words,
        // with immediates 1 to 128. The immediate has 16 bits, so one gap can hold at most 65535
        // different words, just under 256 KB.
        return fmt::format(
            "    fill_k = 1\n    .rept ({:#x} - (. - sec_text_start)) / 4\n    ori $zero, $zero, fill_k\n"
            "    fill_k = fill_k + 1\n    .endr\n",
            address - l.text);
    };
    std::string s = "    .set noreorder\n    .set nomacro\n    .text\nsec_text_start:\n";
    // A test's routines (and the water modules) go in before the first group
    // that lies above them.
    std::vector<ExtraRoutine> extras = l.extra_routines;
    for (ExtraRoutine& r : water_routines(l)) extras.push_back(std::move(r));
    // Stable, so routines with equal addresses keep their order, the test's own before the water
    // ones.
    std::stable_sort(extras.begin(), extras.end(),
                     [](const ExtraRoutine& a, const ExtraRoutine& b) { return a.address < b.address; });
    size_t next_extra = 0;
    // Writes the waiting routines that start below `limit`. The position is kept between calls, so
    // limits have to rise; a routine exactly at the limit is left for the next call.
    auto extras_below = [&](uint64_t limit) {
        std::string out;
        for (; next_extra < extras.size() && extras[next_extra].address < limit; ++next_extra) {
            const ExtraRoutine& r = extras[next_extra];
            out += org(r.address) + r.label + ":\n" + r.body;
        }
        return out;
    };
    s += extras_below(l.misc);
    s += org(l.misc);
    // Delay slots are written by hand, as noreorder is set: the instruction after a jal runs
    // before the called routine does. draw_fonts uses this to set a font number in $a0 for one
    // call and a table in $t2 for the next. Its fonts come in the order 1, 2, 4, 3, 1, and font 4
    // is paired with data_table, which holds no glyphs.
    s += R"(main_loop:
    addiu $sp, $sp, -32
    sw $ra, 0($sp)
    jal use_table
    nop
    jal use_table_decoy
    nop
    jal use_long
    nop
    jal use_gp
    nop
    jal draw_fonts
    nop
    jal twin
    nop
    jal caller0
    nop
    jal caller1
    nop
    jal caller2
    nop
    jal caller3
    nop
    jal tri0
    nop
    jal tri1
    nop
    jal tri2
    nop
    jal ripple_guard
    nop
    lui $t9, %hi(callback)
    addiu $t9, $t9, %lo(callback)
    jalr $t9
    nop
    lw $ra, 0($sp)
    jr $ra
    addiu $sp, $sp, 32
use_table:
    addiu $sp, $sp, -16
    lui $t2, %hi(data_table)
    addiu $t2, $t2, %lo(data_table)
    lw $v0, 4($t2)
    jr $ra
    addiu $sp, $sp, 16
use_table_decoy:
    addiu $sp, $sp, -16
    lui $t2, %hi(decoy_table)
    addiu $t2, $t2, %lo(decoy_table)
    lw $v0, 4($t2)
    lw $v1, 8($t2)
    jr $ra
    addiu $sp, $sp, 16
use_long:
    addiu $sp, $sp, -16
    lui $t6, %hi(long_table)
    addiu $t6, $t6, %lo(long_table)
LONG_BODY    addiu $v0, $v0, LONG_TAIL
    jr $ra
    addiu $sp, $sp, 16
use_gp:
    addiu $sp, $sp, -16
    lw $v0, %gp_rel(gp_var)($gp)
    lw $v1, %gp_rel(gp_var2)($gp)
    addu $v0, $v0, $v1
    jr $ra
    addiu $sp, $sp, 16
text_routine:
    addiu $sp, $sp, -16
    addu $v0, $a0, $zero
    jr $ra
    addiu $sp, $sp, 16
draw_fonts:
    addiu $sp, $sp, -16
    sw $ra, 0($sp)
    jal text_routine
    addiu $a0, $zero, 1
    lui $t2, %hi(glyphs1)
    addiu $a1, $zero, 0
    jal text_routine
    addiu $t2, $t2, %lo(glyphs1)
    jal text_routine
    ori $a0, $zero, 2
    lui $t2, %hi(glyphs2)
    jal text_routine
    addiu $t2, $t2, %lo(glyphs2)
    jal text_routine
    addiu $a0, $zero, 4
    lui $t2, %hi(data_table)
    jal text_routine
    addiu $t2, $t2, %lo(data_table)
    jal text_routine
    addiu $a0, $zero, 3
    lui $t2, %hi(glyphs3)
    jal text_routine
    addiu $t2, $t2, %lo(glyphs3)
    jal text_routine
    addiu $a0, $zero, 1
    lui $t2, %hi(FONT1_AGAIN)
    jal text_routine
    addiu $t2, $t2, %lo(FONT1_AGAIN)
    lw $ra, 0($sp)
    jr $ra
    addiu $sp, $sp, 16
)";
    const char* twin_body = R"(
    addiu $sp, $sp, -16
    lui $t3, %hi(twin_table)
    lw $v0, %lo(twin_table)($t3)
    andi $v0, $v0, 0xff
    jr $ra
    addiu $sp, $sp, 16
)";
    s += std::string("twin:") + twin_body;
    // Nothing calls the copy, and it loads from the same twin_table, so no operand distinguishes
    // it.
    if (l.twin_copy) s += std::string("twin_copy:") + twin_body;
    s += R"(callback:
    addiu $sp, $sp, -16
    xori $v0, $a0, 0x55
    jr $ra
    addiu $sp, $sp, 16
)";
    s += extras_below(l.ripple_guard);
    s += org(l.ripple_guard);
    // Names the six ripple tables in three ways: four through additions, one through a load and
    // one through a store. The labels exist in both forms of the ripple section.
    s += R"(ripple_guard:
    addiu $sp, $sp, -16
    lui $t0, %hi(ripple_a)
    addiu $a0, $t0, %lo(ripple_a)
    lui $t1, %hi(ripple_b)
    addiu $a1, $t1, %lo(ripple_b)
    lui $t2, %hi(ripple_c)
    lw $a2, %lo(ripple_c)($t2)
    lui $t3, %hi(ripple_d)
    addiu $a3, $t3, %lo(ripple_d)
    lui $t4, %hi(ripple_e)
    sw $zero, %lo(ripple_e)($t4)
    lui $t5, %hi(ripple_f)
    addiu $v1, $t5, %lo(ripple_f)
    jr $ra
    addiu $sp, $sp, 16
)";
    s += extras_below(l.scan_target);
    s += org(l.scan_target);
    s += R"(scan_target:
    addiu $sp, $sp, -16
    sw $a0, 0($sp)
    sw $a1, 4($sp)
    jr $ra
    addiu $sp, $sp, 16
)";
    // Extras are let in before each of the three, so a routine can also lie in the gaps between
    // them.
    for (int k = 0; k < 3; ++k) {
        s += extras_below(l.triples + l.triple_offsets[k]);
        s += org(l.triples + l.triple_offsets[k]);
        s += triple_routine(k);
    }
    s += extras_below(l.callers01);
    s += org(l.callers01);
    // The trailing nops fix the distances: handler0 lies 0x30 bytes in, caller1 0x58 and handler1
    // 0x88. caller0 passes its table in $a1 and caller1 in $a2.
    s += R"(caller0:
    addiu $sp, $sp, -32
    sw $ra, 0($sp)
    lui $t0, %hi(item_table0)
    addiu $a1, $t0, %lo(item_table0)
    addiu $a0, $zero, 7
    jal scan_target
    nop
    lw $ra, 0($sp)
    jr $ra
    addiu $sp, $sp, 32
    nop
    nop
handler0:
    addiu $sp, $sp, -16
    lw $v0, 0($a0)
    addiu $v0, $v0, 1
    sw $v0, 0($a0)
    jr $ra
    addiu $sp, $sp, 16
    nop
    nop
    nop
    nop
caller1:
    addiu $sp, $sp, -48
    sw $ra, 4($sp)
    lui $t1, %hi(item_table1)
    addiu $a2, $t1, %lo(item_table1)
    addiu $a0, $zero, 9
    jal scan_target
    addiu $a3, $zero, 2
    lw $ra, 4($sp)
    jr $ra
    addiu $sp, $sp, 48
    nop
    nop
handler1:
    addiu $sp, $sp, -16
    lw $v1, 4($a0)
    subu $v1, $v1, $a1
    jr $ra
    addiu $sp, $sp, 16
)";
    s += extras_below(l.callers2);
    s += org(l.callers2);
    // The table argument is loaded through gp here, not formed from two halves. The nops put
    // handler2 0x30 bytes in.
    s += R"(caller2:
    addiu $sp, $sp, -24
    sw $ra, 0($sp)
    lw $a1, %gp_rel(gp_table_ptr)($gp)
    addiu $a0, $zero, 0x20
    jal scan_target
    nop
    lw $ra, 0($sp)
    jr $ra
    addiu $sp, $sp, 24
    nop
    nop
    nop
handler2:
    addiu $sp, $sp, -16
    sll $v0, $a0, 3
    jr $ra
    addiu $sp, $sp, 16
)";
    s += extras_below(l.callers3);
    s += org(l.callers3);
    // Two calls, the first with its address completed by ori. ori does not extend the sign while
    // %hi rounds for it, so the pair gives item_table3a only while bit 15 of that address is
    // clear.
    s += R"(caller3:
    addiu $sp, $sp, -32
    sw $ra, 0($sp)
    lui $t4, %hi(item_table3a)
    ori $a1, $t4, %lo(item_table3a)
    jal scan_target
    addiu $a0, $zero, 3
    lui $t5, %hi(item_table3b)
    addiu $a1, $t5, %lo(item_table3b)
    addiu $a0, $zero, 4
    jal scan_target
    nop
    lw $ra, 0($sp)
    jr $ra
    addiu $sp, $sp, 32
)";
    // caller3 takes 0x38 bytes, and handler3 has a fixed place at 0xA0. An extra routine can go
    // between; otherwise filler does.
    s += extras_below(l.callers3 + 0xA0);
    s += org(l.callers3 + 0xA0);
    s += R"(handler3:
    addiu $sp, $sp, -16
    srl $v0, $a0, 2
    jr $ra
    addiu $sp, $sp, 16
)";
    // 2^32 lies above every 32-bit address, so all remaining routines are written. This is why the
    // limit is a 64-bit number.
    s += extras_below(0x100000000);
    s += R"(sec_text_end:

    .data
sec_data_start:
data_table: .word 1, 2, 3, 4
decoy_table: .word 5, 6, 7, 8
twin_table: .word 9
long_table: .word 10
)";
    if (l.data_pad) s += fmt::format("    .space {}\n", l.data_pad);
    if (l.strip_records) {
        // Record counts differ from table to table, 7, 9, 3 and 4, so a count read from the wrong
        // table is noticed.
        s += fixture_strip_table("item_table0", 7) + fixture_strip_table("item_table1", 9) +
             fixture_strip_table("item_table3a", 3) + fixture_strip_table("item_table3b", 4) + fixture_strip_data();
    } else {
        s += R"(item_table0: .word 0x100
item_table1: .word 0x101
item_table3a: .word 0x103
item_table3b: .word 0x104
)";
    }
    // Four words each: a routine, 0 and two more routines. Two class rows below point to these
    // instead of to code.
    s += R"(descriptor_a: .word tri0, 0, tri1, tri2
descriptor_b: .word handler0, 0, handler1, handler2
)";
    // glyphs_other has the same bytes as glyphs1 and differs only in its address.
    s += glyph_table("glyphs1", 1) + glyph_table("glyphs2", 2) + glyph_table("glyphs_other", 1);
    // draw_fonts refers to glyphs3 in any case, so it has to be defined once: here or in the
    // hidden section.
    if (!l.glyphs3_hidden) s += glyph_table("glyphs3", 3);
    s += l.extra_data;
    s += "sec_data_end:\n\n    .section .sdata,\"aw\"\nsec_sdata_start:\n";
    if (l.sdata_pad) s += fmt::format("    .space {}\n", l.sdata_pad);
    // With strip records on, gp_table_ptr is a table of 32 records, so caller2 loads the first
    // word of record 0.
    s += R"(gp_var: .word 11
gp_var2: .word 12
)" + (l.strip_records ? fixture_strip_table("gp_table_ptr", 32) : std::string("gp_table_ptr: .word 13\n")) + l.extra_sdata +
         R"(sec_sdata_end:

    .section .hidden8,"aw"
sec_hidden_start:
    .word 0x8888
)";
    // Follows the section's one word, so the table starts 4 bytes in.
    if (l.glyphs3_hidden) s += glyph_table("glyphs3", 3);
    s += l.extra_hidden;
    // Rows of three words: number, address and a last word that is 1 in a single row. handler0
    // appears under two numbers and descriptor_b names it as well, so one routine can be reached
    // in several ways.
    s += R"(sec_hidden_end:

    .section .sec3,"aw"
sec_sec3_start:
    .word 0x0011, handler0, 0
    .word 0x0012, handler0, 1
    .word 0x0021, handler1, 0
    .word 0x0031, handler2, 0
    .word 0x0041, handler3, 0
    .word 0x0101, descriptor_a, 0
    .word 0x0102, descriptor_b, 0
    .word 0x0051, callback, 0
    .word 0x0061, main_loop, 0
)";
    for (const auto& [id, label] : l.extra_classes) s += fmt::format("    .word {:#x}, {}, 0\n", id, label);
    s += water_classes(l);
    s += R"(sec_sec3_end:

    .section .sec4,"aw"
sec_sec4_start:
)";
    // Comes ahead of the ten fixed words and moves them up; extra_pairs goes behind and leaves
    // them in place.
    s += l.leading_pairs;
    s += R"(    .word 1, 2, 3, 4, 5
    .word 6, 7, 8, 9, 10
)";
    s += l.extra_pairs;
    s += R"(sec_sec4_end:

    .section .ripple,"aw"
sec_ripple_start:
)";
    // At the offsets that put them at the known addresses in the reference build.
    const std::pair<const char*, uint32_t> ripple[] = {{"ripple_a", 0xD00}, {"ripple_e", 0xD40}, {"ripple_f", 0xDA0},
                                                       {"ripple_d", 0xE00}, {"ripple_b", 0xFE0}, {"ripple_c", 0x11B0}};
    // Full tables with water on, otherwise one word per label that holds its own offset, so
    // ripple_e reads 0xD40.
    if (l.water.enabled)
        s += water_ripple_tables();
    else
        for (const auto& [label, offset] : ripple)
            s += fmt::format("    .org {:#x}\n{}: .word {:#x}\n", offset, label, offset);
    s += R"(sec_ripple_end:

    .section .spare,"aw"
sec_spare_start:
    .word 0
sec_spare_end:
)";
    if (l.water.enabled) {
        // The bounds given here are reference addresses; linker_script decides where the section
        // really lies.
        s += "\n    .section .wsmall,\"aw\"\nsec_wsmall_start:\n" + water_data(l.water, 0x161000, kWaterSmallEnd) +
             "sec_wsmall_end:\n";
        s += "\n    .section .wbig,\"aw\"\nsec_wbig_start:\n" + water_data(l.water, 0x1CB280, kWaterBigEnd) +
             "sec_wbig_end:\n";
    }
    std::string long_body;
    // Twenty equal instructions in a row, so windows inside this stretch look alike and the tail
    // comes after them.
    for (int i = 0; i < 20; ++i) long_body += "    addiu $v0, $v0, 1\n";
    // Replaces the first match only, with the placeholder's length, 9, written out. Renaming a
    // placeholder means changing its length here too.
    s.replace(s.find("LONG_BODY"), 9, long_body);
    s.replace(s.find("LONG_TAIL"), 9, l.long_tail_variant ? "3" : "2");
    const std::string again = l.conflicting_font1 ? "glyphs_other" : "glyphs1";
    // This placeholder occurs twice, in the high and the low half, and both must name the same
    // table. The loop ends because neither replacement contains the placeholder.
    for (size_t at; (at = s.find("FONT1_AGAIN")) != std::string::npos;) s.replace(at, 11, again);
    return s;
}

std::string linker_script(const OverlayProgramLayout& l) {
    // Doubled braces come out as single ones. `_gp` is the same for all layouts, and the two water
    // sections are listed even when the source has none.
    return fmt::format(R"(SECTIONS {{
  .text {:#x} : {{ *(.text) }}
  .data {:#x} : {{ *(.data) }}
  .sdata {:#x} : {{ *(.sdata) }}
  .sec3 {:#x} : {{ *(.sec3) }}
  .sec4 {:#x} : {{ *(.sec4) }}
  .hidden8 {:#x} : {{ *(.hidden8) }}
  .spare {:#x} : {{ *(.spare) }}
  .ripple {:#x} : {{ *(.ripple) }}
  .wsmall {:#x} : {{ *(.wsmall) }}
  .wbig {:#x} : {{ *(.wbig) }}
  _gp = 0x166C00;
  /DISCARD/ : {{ *(.reginfo) *(.MIPS.abiflags) *(.pdr) *(.gnu.attributes) *(.mdebug*) *(.comment) }}
}}
)",
                       l.text, l.data, l.sdata, l.sec3, l.sec4, l.hidden, l.spare, l.ripple, l.water.small,
                       l.water.big);
}

}  // namespace

// Builds the program, or reuses an earlier build of the same name in `dir`, and returns its path,
// symbols and overlay. It returns nothing when the build fails, a section has no bounds or its
// bytes cannot be read.
std::optional<OverlayProgram> build_overlay_program(const std::filesystem::path& dir, const std::string& name,
                                                    const OverlayProgramLayout& layout, std::string& error) {
    const std::string source = program_source(layout), script = linker_script(layout);
    std::optional<std::filesystem::path> elf = dir / (name + ".elf");
    const auto built = read_file(dir / (name + ".s")), built_script = read_file(dir / (name + ".ld"));
    // Reuse needs the ELF and both saved texts equal to the new ones, length included. Just the
    // texts are compared, so a change of tools alone does not cause a rebuild.
    const bool same = std::filesystem::exists(*elf) && std::equal(built.begin(), built.end(), source.begin(), source.end()) &&
                      std::equal(built_script.begin(), built_script.end(), script.begin(), script.end());
    if (!same) elf = build_mips_elf_scripted(dir, name, source, script, error);
    if (!elf) return std::nullopt;
    OverlayProgram out;
    out.elf = *elf;
    out.symbols = nm_symbols(*elf);
    const auto file = read_file(*elf);
    // Overlay sections 0 to 6, cut out of the executable by their bounds.
    std::vector<std::pair<const char*, uint32_t>> order = {{"data", 1}, {"sdata", 1}, {"hidden", 8}, {"sec3", 1},
                                                           {"sec4", 1}, {"spare", 1}, {"text", 1}, {"ripple", 1}};
    if (layout.water.enabled) {
        // Appended last, as sections 8 and 9, so the others keep their numbers.
        order.emplace_back("wsmall", 1);
        order.emplace_back("wbig", 1);
    }
    std::vector<testing::OverlaySectionSpec> sections;
    for (const auto& [section, word] : order) {
        // A section added to program_source needs both labels in this form and an entry in
        // `order`, or it is missing from the overlay.
        const auto start = out.symbols.find(fmt::format("sec_{}_start", section));
        const auto end = out.symbols.find(fmt::format("sec_{}_end", section));
        if (start == out.symbols.end() || end == out.symbols.end()) {
            error = fmt::format("{}: no bounds for section {}", name, section);
            return std::nullopt;
        }
        // Read by console address, not file offset, so the symbols can be used directly. The end
        // is exclusive.
        auto bytes = read_elf_at(file, start->second, end->second - start->second);
        if (!bytes.ok()) {
            error = fmt::format("{}: section {}: {}", name, section, bytes.error().message());
            return std::nullopt;
        }
        sections.push_back({start->second, std::vector<uint8_t>(bytes->begin(), bytes->end()), word});
    }
    out.overlay = overlay_file(sections);
    return out;
}

}  // namespace qz::formats::testing
