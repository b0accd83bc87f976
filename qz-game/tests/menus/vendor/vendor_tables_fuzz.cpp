// Random bytes as the sections of an executable (the overlay file layout)
// for the vendor's tables: nothing may crash, hang or trip a sanitizer; the
// tables found have their fixed sizes, and the ticker lines are where a
// plainly written search over the sections finds their pattern.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>

#include "qz-formats/src/containers/overlay.hpp"
#include "qz-formats/src/containers/overlay_image.hpp"
#include "qz-game/src/menus/vendor/tables.hpp"

namespace {

std::optional<uint32_t> vendor_fuzz_plain_search(const qz::formats::OverlayImage& image) {
    static const uint32_t kWords[] = {20321, 20322, 20322, 20322, 20322, 20323};
    uint8_t pattern[24];
    for (size_t k = 0; k < 6; ++k)
        for (size_t b = 0; b < 4; ++b) pattern[4 * k + b] = static_cast<uint8_t>(kWords[k] >> (8 * b));
    for (const auto& s : image.overlay.sections) {
        if (s.word == qz::formats::kOverlayHiddenSection) continue;
        for (size_t off = 0; off + 24 <= s.data.size(); ++off)
            if (std::memcmp(s.data.data() + off, pattern, 24) == 0 && uint64_t{s.address} + off <= UINT32_MAX)
                return static_cast<uint32_t>(s.address + off);
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t defs = uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24;
    auto overlay = qz::formats::read_level_overlay(std::span<const uint8_t>(data + 4, size - 4));
    if (!overlay.ok()) return 0;
    const auto image = qz::formats::overlay_image_new(std::move(*overlay));
    (void)qz::game::vendor::read_vendor_layout(image);
    const auto t = qz::game::vendor::find_vendor_tables(image, defs, {});
    if (!t) return 0;
    if (t->item_field_a.size() != 37 || t->item_model_class.size() != 37 || t->item_field_c.size() != 37 ||
        t->item_ticker_texts.size() != 37 || t->ticker_lines.size() != 24 || t->table_f.size() != 64 ||
        t->table_g.size() != 64 || !t->classes)
        std::abort();
    const auto at = vendor_fuzz_plain_search(image);
    if (!at || qz::formats::overlay_u32(image, *at) != static_cast<uint32_t>(t->ticker_lines[0])) std::abort();
    return 0;
}
