// Particle and effect banks with the tables, definitions and banks taken from
// the fuzzer's bytes (the first 20 bytes give the five header words).
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/world/effect_banks.hpp"

using namespace qz::formats;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 24) return 0;
    CoreHeader h;
    const size_t words[] = {80, 84, 88, 92, 108};
    for (size_t k = 0; k < 5; ++k)
        for (size_t b = 0; b < 4; ++b) h.raw[words[k] + b] = data[4 * k + b];
    // Small counts keep a run fast; the limits themselves are tested elsewhere.
    h.raw[80 + 1] = h.raw[80 + 2] = h.raw[80 + 3] = 0;
    h.raw[88 + 1] = h.raw[88 + 2] = h.raw[88 + 3] = 0;
    const Bytes rest(data + 20, size - 20);
    const uint64_t split = rest.size() / 2;
    h.blocks = {{"part_bank", data[20] % (split + 1), split}, {"fx_bank", 0, rest.size() - split}};
    (void)parse_particle_banks(h, rest, rest);
    (void)read_part_defs(rest, static_cast<int32_t>(data[21]));
    return 0;
}
