#include "qz_build_paths.hpp"
#include "qz-formats/src/containers/mips.hpp"

#include <gtest/gtest.h>

#include "qz-formats/src/containers/boot_elf.hpp"
#include "qz-formats/tests/support/overlay_programs.hpp"
#include "qz-formats/tests/support/tools.hpp"

namespace qz::formats {
namespace {

using testing::BuiltProgram;

// Each case is a labelled run of instructions; the expectations give, per
// instruction, the address it reconstructs (0: none) and how its word is kept.
const char* kNormaliserCases = R"(
    .set noreorder
    .set nomacro
    .text
pair:
    lui $t0, 0x20
    addiu $t1, $t0, 0x1234
    addiu $t2, $t0, -4
zero_extend:
    lui $t0, 0x21
    ori $t1, $t0, 0x8000
    addiu $t1, $t0, -0x8000
outside:
    lui $t0, 0x40
    addiu $t1, $t0, 4
    lui $t0, 0x0F
    lw $t1, 4($t0)
global_pointer:
    lw $v0, -252($gp)
    sw $v0, 0x10($gp)
moves:
    lui $t0, 0x22
    addu $t3, $t0, $zero
    lw $v0, 8($t3)
    or $t4, $zero, $t0
    sb $zero, 1($t4)
    lui $t5, 0x27
    addu $t5, $t5, $a0
    lw $v0, 0x10($t5)
clobbers:
    lui $t0, 0x22
    mfc1 $t0, $f0
    lw $v0, 8($t0)
    lui $t1, 0x23
    lw $t1, 0($t1)
    lw $v0, 4($t1)
    lui $t2, 0x24
    pextlw $t2, $t1, $t1
    lw $v0, 0($t2)
    lui $t3, 0x25
    sll $t3, $t3, 1
    lw $v0, 0($t3)
branch:
    lui $t0, 0x26
    beq $a0, $zero, 1f
    nop
    lui $t0, 0x7000
1:  lw $v0, 4($t0)
jumps:
    jal pair
    nop
    j outside
    nop
cases_end:
)";

enum Kept { Same, Masked, Upper, Jump };  // Masked: the low 16 bits drop out; Upper: a tracked lui
struct Expect {
    uint32_t address;
    Kept kept;
};

TEST(Normaliser, AddressFormingCode) {
    if (auto missing = testing::missing_mips_tools(); !missing.empty()) FAIL() << missing;
    const auto dir = testing::fresh_dir(QZ_TEST_TMP, "normaliser");
    std::string error;
    auto elf_path = testing::build_mips_elf(dir, "cases", kNormaliserCases, 0x200000, std::nullopt, error);
    ASSERT_TRUE(elf_path) << error;
    const auto elf = testing::read_file(*elf_path);
    const auto symbols = testing::nm_symbols(*elf_path);
    const std::vector<std::pair<std::string, std::vector<Expect>>> cases = {
        {"pair", {{0, Upper}, {0x201234, Masked}, {0x1FFFFC, Masked}}},
        {"zero_extend", {{0, Upper}, {0x218000, Masked}, {0x208000, Masked}}},
        {"outside", {{0, Same}, {0, Same}, {0, Same}, {0, Same}}},
        {"global_pointer", {{0x166B04, Masked}, {0x166C10, Masked}}},
        {"moves",
         {{0, Upper}, {0, Same}, {0x220008, Masked}, {0, Same}, {0x220001, Masked},
          // Both sources non-zero: the destination keeps its own state (a base plus an index).
          {0, Upper}, {0, Same}, {0x270010, Masked}}},
        {"clobbers",
         {{0, Upper}, {0, Same}, {0, Same}, {0, Upper}, {0x230000, Masked}, {0, Same}, {0, Upper}, {0, Same},
          {0, Same}, {0, Upper}, {0, Same}, {0, Same}}},
        // The state before the branch reaches its target over the lui that clears t0.
        {"branch", {{0, Upper}, {0, Same}, {0, Same}, {0, Same}, {0x260004, Masked}}},
        {"jumps", {{0, Jump}, {0, Same}, {0, Jump}, {0, Same}}},
    };
    const std::vector<std::string> order = {"pair", "zero_extend", "outside", "global_pointer", "moves",
                                            "clobbers", "branch", "jumps", "cases_end"};
    for (size_t c = 0; c < cases.size(); ++c) {
        const auto& [name, expect] = cases[c];
        ASSERT_EQ(order[c], name);
        const uint32_t start = symbols.at(name), end = symbols.at(order[c + 1]);
        auto bytes = read_elf_at(elf, start, end - start);
        ASSERT_TRUE(bytes.ok()) << bytes.error().message();
        std::vector<uint32_t> words(bytes->size() / 4);
        for (size_t i = 0; i < words.size(); ++i) words[i] = *read_u32_at(*bytes, 4 * i);
        ASSERT_EQ(words.size(), expect.size()) << name;
        const auto norm = normalize_mips_words(words);
        for (size_t i = 0; i < words.size(); ++i) {
            const uint32_t w = words[i];
            const uint32_t kept = expect[i].kept == Jump ? (w & 0xFC000000)
                                  : expect[i].kept == Same ? w
                                                           : (w & 0xFFFF0000);
            EXPECT_EQ(norm[i].word, kept) << name << " word " << i;
            EXPECT_EQ(norm[i].has_address, expect[i].address != 0) << name << " word " << i;
            if (expect[i].address) {
                EXPECT_EQ(norm[i].address, expect[i].address) << name << " word " << i;
            }
        }
    }
}

TEST(Normaliser, JumpTargetsDropOut) {
    const BuiltProgram* ref = testing::reference_program();
    const BuiltProgram* moved = testing::moved_program();
    ASSERT_TRUE(ref && moved);
    // main_loop's first call, to use_table, at two different targets.
    const auto r = ref->loaded.code_index(ref->at("main_loop") + 8);
    const auto m = moved->loaded.code_index(moved->at("main_loop") + 8);
    ASSERT_TRUE(r && m);
    const uint32_t a = ref->loaded.code[*r], b = moved->loaded.code[*m];
    EXPECT_NE(a, b);
    EXPECT_EQ(normalize_mips_words(std::vector{a}), normalize_mips_words(std::vector{b}));
}

}  // namespace
}  // namespace qz::formats
