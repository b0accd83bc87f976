// Quad corner gathering from any bytes: a mesh of 0 to 63 positions and
// texture coordinates and runs of corner references of any length. Every
// gathering must give either nothing (an index past its table) or one value
// per reference, never read past a table or stop.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qz-game/src/cameras/quad/quad_corners.hpp"

namespace {

struct QuadFuzzReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t half() { return uint16_t(byte() | (byte() << 8)); }
    float real() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w |= uint32_t(byte()) << (8 * i);
        float f;
        std::memcpy(&f, &w, sizeof f);
        return f;
    }
};

template <class List>
void quad_fuzz_check(const List& out, size_t refs, bool in_range) {
    if (out.has_value() != in_range) std::abort();
    if (out && out->size() != refs) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuadFuzzReader in{data, size};
    qz::game::UnitMesh mesh;
    const size_t positions = in.byte() % 64, uvs = in.byte() % 64;
    for (size_t i = 0; i < positions; ++i) mesh.positions.push_back({in.real(), in.real(), in.real()});
    for (size_t i = 0; i < uvs; ++i) mesh.uvs.push_back({in.real(), in.real()});
    const float offsets[2] = {in.real(), in.real()};
    while (in.at < in.size) {
        std::vector<qz::game::QuadCornerRef> face(in.byte() % 9);
        bool positions_ok = true, uvs_ok = true;
        for (auto& ref : face) {
            // Indices mostly near the tables' ends, sometimes anywhere.
            const uint8_t how = in.byte();
            ref.position_index = (how & 1) ? in.half() : uint16_t(in.byte() % (positions + 2));
            ref.uv_index = (how & 2) ? in.half() : uint16_t(in.byte() % (uvs + 2));
            positions_ok = positions_ok && ref.position_index < positions;
            uvs_ok = uvs_ok && ref.uv_index < uvs;
        }
        quad_fuzz_check(qz::game::quad_corner_positions(face, mesh), face.size(), positions_ok);
        quad_fuzz_check(qz::game::quad_corner_positions_raised(face, mesh, &offsets[0]), face.size(), positions_ok);
        quad_fuzz_check(qz::game::quad_corner_uvs_scrolled(face, mesh, offsets), face.size(), uvs_ok);
        quad_fuzz_check(qz::game::quad_corner_uvs_scrolled_u(face, mesh, &offsets[1]), face.size(), uvs_ok);
    }
    return 0;
}
