// Picture containers of any shape: PIF2 images and tables, the one-image list,
// bank texture tables.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/world/texture.hpp"

using namespace qz::formats;

// Results are dropped because a refused input is a normal outcome; the run looks for crashes on
// arbitrary bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes buf(data, size);
    if (auto p = read_pif2_plain(buf); p.ok()) {
        (void)texture_record_rgba(*p);
        (void)indexed_to_rgba(p->pixels, p->width, p->height, p->palette);
    }
    (void)read_pif_table(buf, 0, 4);
    (void)read_spaceship_texture(buf, 0, 16);
    (void)read_spaceship_texture(buf, 0, 128);
    (void)read_bank_texture_table(buf, 0, 8, buf);
    // subspan(8) needs eight bytes. The sizes are read as signed bytes, so read_bank_texture meets
    // negative ones too.
    if (size >= 8) {
        const int32_t w = static_cast<int8_t>(data[0]), h = static_cast<int8_t>(data[1]);
        (void)read_bank_texture(buf, data[2], data[3], w, h);
        (void)indexed_to_rgba(buf.subspan(8), data[4], data[5], buf);
    }
    return 0;
}
