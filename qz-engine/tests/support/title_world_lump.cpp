#include "qz-engine/tests/support/title_world_lump.hpp"

#include <cstring>
#include <stdexcept>

namespace qz::engine::test_support {
namespace {

uint32_t title_lump_word(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void title_lump_put(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void title_lump_align(std::vector<uint8_t>& b) { b.resize((b.size() + 15) / 16 * 16, 0); }

}  // namespace

std::vector<uint8_t> title_lump_bytes(const TitleLumpParts& p) {
    if (p.index.size() < 200) throw std::logic_error("title lump: a core index of at least 200 bytes");
    // The index's tables stay where they are: its offsets are the lump's.
    std::vector<uint8_t> lump = p.index;
    const auto& index = p.index;
    std::memset(lump.data(), 0, 0x90);
    title_lump_put(lump, 8, title_lump_word(index, 0));
    title_lump_put(lump, 12, title_lump_word(index, 4));
    title_lump_put(lump, 16, title_lump_word(index, 8));
    title_lump_put(lump, 20, title_lump_word(index, 16));
    for (size_t i = 0; i < 9; ++i) {
        title_lump_put(lump, 0x18 + 8 * i, title_lump_word(index, 24 + 8 * i));
        title_lump_put(lump, 0x1C + 8 * i, title_lump_word(index, 28 + 8 * i));
    }
    for (size_t at : {0x60u, 0x64u, 0x68u, 0x6Cu}) title_lump_put(lump, at, title_lump_word(index, at));
    title_lump_put(lump, 0x70, title_lump_word(index, 144));
    title_lump_put(lump, 0x74, title_lump_word(index, 148));
    title_lump_align(lump);
    title_lump_put(lump, 0, static_cast<uint32_t>(lump.size()));
    lump.insert(lump.end(), p.gs_image.begin(), p.gs_image.end());
    title_lump_align(lump);
    const size_t base = lump.size();
    title_lump_put(lump, 4, static_cast<uint32_t>(base));
    lump.insert(lump.end(), p.core.begin(), p.core.end());
    title_lump_align(lump);
    title_lump_put(lump, 0x7C, static_cast<uint32_t>(lump.size() - base));
    lump.insert(lump.end(), p.gameplay.begin(), p.gameplay.end());
    title_lump_align(lump);
    title_lump_put(lump, 0x80, static_cast<uint32_t>(lump.size() - base));
    lump.insert(lump.end(), p.scene.begin(), p.scene.end());
    title_lump_put(lump, 0x84, static_cast<uint32_t>(lump.size() - base));
    return lump;
}

}  // namespace qz::engine::test_support
