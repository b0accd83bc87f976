// Class reading on arbitrary bytes: byte 0 selects the layout, the rest is
// the class block (also read as a stand-alone mesh, and for its joint lists,
// collision and shadow blocks).
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/src/moby/moby_collision.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qz::formats;
    if (size < 1) return 0;
    const bool second_game = data[0] & 1;
    const Bytes block(data + 1, size - 1);
    auto cls = read_moby_class_header(second_game, block);
    if (cls.ok()) {
        (void)parse_moby_sequences(block, cls->sequence_pointers);
        (void)read_moby_mesh(second_game, block, *cls);
        for (int64_t n = 0; n < 3; ++n) (void)read_joint_list(block, cls->header, n);
    }
    (void)read_moby_collision(block);
    (void)read_moby_shadow(block);
    (void)read_core_image(static_cast<int32_t>(data[0]), block);
    return 0;
}
