// Sequence reading on arbitrary bytes: byte 0 holds the options word, byte 1
// the joint count for packed frames, the rest is the buffer.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/moby/anim/moby_anim.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qz::formats;
    if (size < 2) return 0;
    const Bytes buf(data + 2, size - 2);
    auto seq = read_moby_sequence(buf, 0, data[0], data[1]);
    if (seq.ok()) {
        for (const auto& f : seq->frames) (void)read_u64_padded(f, data[1]);
    }
    (void)read_moby_frame(buf, 0);
    (void)decode_packed_frame(buf, 0, data[1], data[1]);
    return 0;
}
