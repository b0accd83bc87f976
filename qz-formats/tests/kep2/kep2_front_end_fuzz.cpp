// The second game's global header, boot executable and front-end blob, of any shape.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/kep2/boot_tables.hpp"
#include "qz-formats/src/kep2/front_end.hpp"
#include "qz-formats/src/kep2/hdr.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-formats/tests/support/kep2_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

using namespace qz::formats;
using namespace qz::formats::kep2;

// libFuzzer calls this once before the first input. It builds one well-formed seed for each of the
// three parsers, so that mutation starts from data that gets past their first checks.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    namespace t = qz::formats::testing;
    const std::vector<uint8_t> menu(16 * 20 + 2048, 0x3F);  // every scale positive
    // The segment starts at 0x261520, the first address LLVMFuzzerTestOneInput reads menu rows
    // from.
    const t::Kep2BootSegmentSpec boot[] = {{1, 0x261520, menu, 0x4000}};
    std::vector<std::vector<uint8_t>> parts(13);
    const t::Kep2PaletteTextureSpec textures[] = {{std::vector<uint8_t>(1024, 0x80), 2, 2, {0, 8, 16, 24}}};
    parts[0] = t::kep2_palette_texture_part(textures);
    const std::vector<uint8_t> rgba(16, 0x40);
    parts[2] = t::kep2_picture_bytes(2, 2, rgba);
    const std::pair<uint32_t, std::string> texts[] = {{1, "New Game"}, {2, "Options"}};
    parts[9] = t::kep2_string_part(texts);
    // Parts 10 to 12 hold the packed pictures, matching the three numbers passed to
    // read_packed_picture below.
    for (int n = 0; n < 3; ++n) parts[10 + size_t(n)] = wad_pack(t::kep2_picture_bytes(2, 2, rgba));
    t::add_fuzz_seeds(argc, argv,
                      {{"hdr", t::kep2_hdr_bytes({.movies = {{1, 2048}}, .misc = {{0, 1}, {1, 2}}, .gui = {3, 4}})},
                       {"boot", t::kep2_boot_elf(boot)},
                       {"blob", t::kep2_front_end_blob(parts)}});
    return 0;
}

// Every input goes to all three parsers, whichever seed it grew from. Error results are normal
// here and are dropped; a crash or a sanitizer report is what counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes buf(data, size);
    if (auto h = parse_kep2_hdr(buf); h.ok()) {
        // The bound matters: kep2_hdr_block aborts on an index past the last block, which would be
        // reported as a crash.
        for (uint8_t k = 0; k < kHdrBlockCount; ++k) (void)kep2_hdr_block(*h, k);
        (void)kep2_hdr_misc_entry(*h, 4);
        (void)kep2_hdr_gui_block_range(*h);
        (void)kep2_movie_directory(*h, 0, 64);
    }
    if (auto elf = parse_boot_elf(buf); elf.ok()) {
        // 0xFFFFFFF0 lies 16 bytes below the top of the 32-bit range, so adding a longer length to
        // it wraps.
        for (uint32_t address : {0x261520u, 0x263B10u, 0x263EB0u, 0u, 0xFFFFFFF0u}) {
            (void)read_menu_rows(*elf, address);
            (void)read_boot_words(*elf, address);
        }
    }
    if (auto blob = parse_front_end_blob(buf); blob.ok()) {
        (void)read_front_end_textures(*blob);
        for (uint32_t n = 0; n < 3; ++n) (void)read_packed_picture(*blob, n);
        (void)read_raw_picture(*blob);
        (void)read_front_end_strings(*blob, 0);
        (void)read_front_end_strings(*blob, 1);
    }
    return 0;
}
