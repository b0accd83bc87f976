#include "qz-formats/tests/support/mips_overlay.hpp"

#include <fmt/format.h>

#include "qz-formats/src/containers/boot_elf.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-formats/tests/support/tools.hpp"

namespace qz::formats::testing {

OverlayProgramLayout reference_layout() { return {}; }

OverlayProgramLayout moved_layout() {
    OverlayProgramLayout l;
    l.text = 0x2A0000;
    l.data = 0x330000;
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
    l.triple_offsets = {0, 0xC0, 0x180};
    l.callers01 = 0x2E7500;
    l.callers2 = 0x2F0500;
    l.callers3 = 0x2FC500;
    l.data_pad = 0x40;
    l.twin_copy = true;
    l.long_tail_variant = true;
    l.sdata_pad = 0x24;
    return l;
}

int8_t fixture_glyph_width(int font, int c) {
    if (c == 200) return -3;
    return static_cast<int8_t>((c * (font + 2)) % 11 + 1);
}

namespace {

std::string glyph_table(const std::string& label, int font) {
    std::string s = fmt::format("{}:\n", label);
    for (int c = 0; c < 232; ++c)
        s += fmt::format("    .byte {}, 0x10, {}, {}\n", c, font, static_cast<int>(fixture_glyph_width(font, c)));
    return s;
}

// A 16-instruction routine whose constants make it unlike its siblings.
std::string triple_routine(int k) {
    std::string s = fmt::format("tri{}:\n    addiu $sp, $sp, -32\n", k);
    for (int i = 0; i < 6; ++i)
        s += fmt::format("    addiu $t{}, $a{}, {}\n    sll $t{}, $t{}, {}\n", i % 8, i % 4, 11 * k + i + 1, i % 8,
                         i % 8, (k + i) % 31);
    s += "    addu $v0, $t0, $t1\n    jr $ra\n    addiu $sp, $sp, 32\n";
    return s;
}

std::string program_source(const OverlayProgramLayout& l) {
    // Gaps are filled with distinct no-op words (ori into register 0), not
    // zeros: long runs of one word would make every window look alike.
    auto org = [&](uint32_t address) {
        return fmt::format(
            "    fill_k = 1\n    .rept ({:#x} - (. - sec_text_start)) / 4\n    ori $zero, $zero, fill_k\n"
            "    fill_k = fill_k + 1\n    .endr\n",
            address - l.text);
    };
    std::string s = "    .set noreorder\n    .set nomacro\n    .text\nsec_text_start:\n";
    // A test's routines go in before the first group that lies above them.
    size_t next_extra = 0;
    auto extras_below = [&](uint64_t limit) {
        std::string out;
        for (; next_extra < l.extra_routines.size() && l.extra_routines[next_extra].address < limit; ++next_extra) {
            const ExtraRoutine& r = l.extra_routines[next_extra];
            out += org(r.address) + r.label + ":\n" + r.body;
        }
        return out;
    };
    s += extras_below(l.misc);
    s += org(l.misc);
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
    if (l.twin_copy) s += std::string("twin_copy:") + twin_body;
    s += R"(callback:
    addiu $sp, $sp, -16
    xori $v0, $a0, 0x55
    jr $ra
    addiu $sp, $sp, 16
)";
    s += extras_below(l.ripple_guard);
    s += org(l.ripple_guard);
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
    for (int k = 0; k < 3; ++k) {
        s += extras_below(l.triples + l.triple_offsets[k]);
        s += org(l.triples + l.triple_offsets[k]);
        s += triple_routine(k);
    }
    s += extras_below(l.callers01);
    s += org(l.callers01);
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
    s += extras_below(l.callers3 + 0xA0);
    s += org(l.callers3 + 0xA0);
    s += R"(handler3:
    addiu $sp, $sp, -16
    srl $v0, $a0, 2
    jr $ra
    addiu $sp, $sp, 16
)";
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
    s += R"(item_table0: .word 0x100
item_table1: .word 0x101
item_table3a: .word 0x103
item_table3b: .word 0x104
descriptor_a: .word tri0, 0, tri1, tri2
descriptor_b: .word handler0, 0, handler1, handler2
)";
    s += glyph_table("glyphs1", 1) + glyph_table("glyphs2", 2) + glyph_table("glyphs_other", 1);
    if (!l.glyphs3_hidden) s += glyph_table("glyphs3", 3);
    s += l.extra_data;
    s += "sec_data_end:\n\n    .section .sdata,\"aw\"\nsec_sdata_start:\n";
    if (l.sdata_pad) s += fmt::format("    .space {}\n", l.sdata_pad);
    s += R"(gp_var: .word 11
gp_var2: .word 12
gp_table_ptr: .word 13
sec_sdata_end:

    .section .hidden8,"aw"
sec_hidden_start:
    .word 0x8888
)";
    if (l.glyphs3_hidden) s += glyph_table("glyphs3", 3);
    s += l.extra_hidden;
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
    s += R"(sec_sec3_end:

    .section .sec4,"aw"
sec_sec4_start:
    .word 1, 2, 3, 4, 5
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
    for (const auto& [label, offset] : ripple) s += fmt::format("    .org {:#x}\n{}: .word {:#x}\n", offset, label, offset);
    s += R"(sec_ripple_end:

    .section .spare,"aw"
sec_spare_start:
    .word 0
sec_spare_end:
)";
    std::string long_body;
    for (int i = 0; i < 20; ++i) long_body += "    addiu $v0, $v0, 1\n";
    s.replace(s.find("LONG_BODY"), 9, long_body);
    s.replace(s.find("LONG_TAIL"), 9, l.long_tail_variant ? "3" : "2");
    const std::string again = l.conflicting_font1 ? "glyphs_other" : "glyphs1";
    for (size_t at; (at = s.find("FONT1_AGAIN")) != std::string::npos;) s.replace(at, 11, again);
    return s;
}

std::string linker_script(const OverlayProgramLayout& l) {
    return fmt::format(R"(SECTIONS {{
  .text {:#x} : {{ *(.text) }}
  .data {:#x} : {{ *(.data) }}
  .sdata {:#x} : {{ *(.sdata) }}
  .sec3 {:#x} : {{ *(.sec3) }}
  .sec4 {:#x} : {{ *(.sec4) }}
  .hidden8 {:#x} : {{ *(.hidden8) }}
  .spare {:#x} : {{ *(.spare) }}
  .ripple {:#x} : {{ *(.ripple) }}
  _gp = 0x166C00;
  /DISCARD/ : {{ *(.reginfo) *(.MIPS.abiflags) *(.pdr) *(.gnu.attributes) *(.mdebug*) *(.comment) }}
}}
)",
                       l.text, l.data, l.sdata, l.sec3, l.sec4, l.hidden, l.spare, l.ripple);
}

}  // namespace

std::optional<OverlayProgram> build_overlay_program(const std::filesystem::path& dir, const std::string& name,
                                                    const OverlayProgramLayout& layout, std::string& error) {
    const std::string source = program_source(layout), script = linker_script(layout);
    std::optional<std::filesystem::path> elf = dir / (name + ".elf");
    const auto built = read_file(dir / (name + ".s")), built_script = read_file(dir / (name + ".ld"));
    const bool same = std::filesystem::exists(*elf) && std::equal(built.begin(), built.end(), source.begin(), source.end()) &&
                      std::equal(built_script.begin(), built_script.end(), script.begin(), script.end());
    if (!same) elf = build_mips_elf_scripted(dir, name, source, script, error);
    if (!elf) return std::nullopt;
    OverlayProgram out;
    out.elf = *elf;
    out.symbols = nm_symbols(*elf);
    const auto file = read_file(*elf);
    // Overlay sections 0 to 6, cut out of the executable by their bounds.
    const std::pair<const char*, uint32_t> order[] = {{"data", 1}, {"sdata", 1}, {"hidden", 8}, {"sec3", 1},
                                                      {"sec4", 1}, {"spare", 1}, {"text", 1}, {"ripple", 1}};
    std::vector<testing::OverlaySectionSpec> sections;
    for (const auto& [section, word] : order) {
        const auto start = out.symbols.find(fmt::format("sec_{}_start", section));
        const auto end = out.symbols.find(fmt::format("sec_{}_end", section));
        if (start == out.symbols.end() || end == out.symbols.end()) {
            error = fmt::format("{}: no bounds for section {}", name, section);
            return std::nullopt;
        }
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
