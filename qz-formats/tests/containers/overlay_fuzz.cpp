// Overlay files of any shape: both forms, reads by console address, the
// loaded form, code matching between two overlays, the glyph tables, the
// entry matching and the star tables' chunk reads (address and length from
// the first six bytes; a chunk is always as long as asked).
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/containers/code_match.hpp"
#include "qz-formats/src/ui/glyphs.hpp"
#include "qz-formats/src/containers/overlay.hpp"
#include "qz-formats/src/containers/overlay_entries.hpp"

using namespace qz::formats;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes all(data, size);
    if (auto image = parse_overlay_image(all); image.ok()) {
        for (const auto& s : image->sections) {
            (void)ee_read_u32(*image, s.base);
            (void)ee_slice(*image, s.base + 4, s.size);
        }
    }
    (void)read_glyph_tables(all);
    if (size >= 6) {
        const uint32_t address = load_le32(data);
        const uint64_t length = uint64_t(data[4]) << 8 | data[5];
        if (auto chunk = find_star_chunk(all, address, length); chunk && chunk->size() != length) __builtin_trap();
        if (auto chunk = find_star_chunk(all, address, 0xffffffffull); chunk) __builtin_trap();
    }
    // The first half is the reference, the second the loaded overlay.
    auto reference = load_level_overlay(all.first(size / 2));
    auto loaded = load_level_overlay(all.subspan(size / 2));
    if (!reference.ok() || !loaded.ok()) return 0;
    for (const auto* pair : {&*reference, &*loaded}) {
        CodeMatch match = code_match_new(*reference, *pair);
        size_t n = 0;
        for (uint32_t e : reference->entries) {
            if (++n > 16) break;
            (void)code_match_candidates(match, e);
            (void)overlay_code_lookup(match, e, e + 4);
        }
        n = 0;
        for (const auto& rec : normalize_mips_words(reference->code)) {
            if (!rec.has_address) continue;
            if (++n > 16) break;
            (void)code_match_translate(match, rec.address);
        }
        (void)scan_water_call_sites(match);
        (void)ripple_param_addresses(match);
    }
    (void)match_overlay_entries(*loaded, *reference, [&](uint32_t level) -> std::optional<LoadedOverlay> {
        if (level == 0) return *reference;
        return std::nullopt;
    });
    return 0;
}
