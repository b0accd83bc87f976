// The flame table search over damaged overlays: the input is a 32-bit
// length n, then n bytes of level 1's overlay, then the level's overlay.
// Nothing may crash, hang or trip a sanitizer; tables found hold 196 entries
// of each list; an overlay searched against itself reads every value at its
// reference address as the overlay holds it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qz-engine/src/thruster_render/flame_tables.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-formats/tests/support/program_writers.hpp"

namespace {

using namespace qz::engine;
namespace fw = qz::formats::testing;

constexpr uint32_t kFtfTablesEnd = 0x1DAF00;

// An overlay of seven small sections, the class table (section 3) naming a
// routine at `code` that forms the six table addresses of a flame block
// placed at `block` (level 1's block: 0x1D98F0), and the block's words.
std::vector<uint8_t> ftf_overlay(uint32_t code, uint32_t block) {
    const uint32_t shift = block - kFlamePositionsAddress;
    std::vector<uint32_t> words = {fw::mips_addiu(29, 29, 0xFFF0), 0x38835A5Au};  // addiu sp; xori v1, a0
    uint32_t reg = 8;
    for (const uint32_t a : {kFlamePositionsAddress, kFlameUvsAddress, kFlameColoursAddress, kFlameWordPairsAddress,
                             kFlameTransformAAddress, kFlameTransformBAddress}) {
        words.push_back(fw::mips_lui(reg, fw::mips_hi_of(a + shift)));
        words.push_back(fw::mips_addiu(reg, reg, (a + shift) & 0xFFFF));
        ++reg;
    }
    words.insert(words.end(), {0x03E00008u, fw::mips_addiu(29, 29, 16)});
    for (uint32_t k = 0; k < 8; ++k) words.push_back(0x34000000u | k);  // ori zero, zero, k
    std::vector<uint32_t> block_words;
    for (uint32_t a = kFlamePositionsAddress; a < kFtfTablesEnd; a += 4) block_words.push_back(a * 0x9E3779B1u);
    const std::vector<uint32_t> classes = {0x51, code, 0};
    std::vector<fw::OverlaySectionSpec> sections;
    for (uint32_t s = 0; s < 3; ++s) sections.push_back({0x100000 + 0x100 * s, {0, 0, 0, 0}, 1});
    sections.push_back({0x100400, fw::word_bytes(classes), 1});
    sections.push_back({0x100500, {0, 0, 0, 0}, 1});
    sections.push_back({0x100600, {0, 0, 0, 0}, 1});
    sections.push_back({code, fw::word_bytes(words), 1});
    sections.push_back({block, fw::word_bytes(block_words), 1});
    return fw::overlay_file(sections);
}

std::vector<uint8_t> ftf_input(const std::vector<uint8_t>& one, const std::vector<uint8_t>& level) {
    std::vector<uint8_t> out(4);
    const auto n = static_cast<uint32_t>(one.size());
    std::memcpy(out.data(), &n, 4);
    out.insert(out.end(), one.begin(), one.end());
    out.insert(out.end(), level.begin(), level.end());
    return out;
}

fw::FuzzSeeds ftf_seeds() {
    const std::vector<uint8_t> one = ftf_overlay(0x2B0000, kFlamePositionsAddress);
    const std::vector<uint8_t> moved = ftf_overlay(0x2A0400, 0x24E670);
    return {{"level one against itself", ftf_input(one, one)},
            {"a moved copy", ftf_input(one, moved)},
            {"empty", {}}};
}

void ftf_check(const std::optional<FlameTables>& t) {
    if (!t) return;
    if (t->positions.size() != kFlameTablePoints || t->uvs.size() != kFlameTablePoints ||
        t->colours.size() != kFlameTablePoints)
        std::abort();
}

uint32_t ftf_word(const qz::formats::LoadedOverlay& o, uint32_t a) {
    const auto w = overlay_word_at(o.overlay, a);
    if (!w) std::abort();  // a table found reads every word it keeps
    return *w;
}

// Searched against itself, the reference addresses are used as they are.
void ftf_check_identity(const qz::formats::LoadedOverlay& o) {
    const auto t = find_flame_tables(o, o);
    ftf_check(t);
    if (!t) return;
    for (uint32_t i = 0; i < kFlameTablePoints; ++i) {
        for (uint32_t k = 0; k < 3; ++k)
            if (t->positions[i][k].bits != ftf_word(o, kFlamePositionsAddress + 16 * i + 4 * k)) std::abort();
        for (uint32_t k = 0; k < 2; ++k)
            if (t->uvs[i][k].bits != ftf_word(o, kFlameUvsAddress + 8 * i + 4 * k)) std::abort();
        if (t->colours[i] != ftf_word(o, kFlameColoursAddress + 4 * i)) std::abort();
    }
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t k = 0; k < 3; ++k) {
            if (t->transform_a[r][k].bits != ftf_word(o, kFlameTransformAAddress + 16 * r + 4 * k)) std::abort();
            if (t->transform_b[r][k].bits != ftf_word(o, kFlameTransformBAddress + 16 * r + 4 * k)) std::abort();
        }
    for (uint32_t p = 0; p < 4; ++p)
        for (uint32_t k = 0; k < 2; ++k)
            if (t->word_pairs[p][k] != overlay_word_at(o.overlay, kFlameWordPairsAddress + 8 * p + 4 * k).value_or(0))
                std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fw::add_fuzz_seeds(argc, argv, ftf_seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint32_t n = 0;
    std::memcpy(&n, data, 4);
    if (n > size - 4) return 0;
    const auto one = qz::formats::load_level_overlay(qz::formats::Bytes(data + 4, n));
    const auto level = qz::formats::load_level_overlay(qz::formats::Bytes(data + 4 + n, size - 4 - n));
    if (one.ok()) ftf_check_identity(*one);
    if (level.ok()) ftf_check_identity(*level);
    if (one.ok() && level.ok()) ftf_check(find_flame_tables(*one, *level));
    return 0;
}
