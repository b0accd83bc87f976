/*
 * Builds a moby class with repeatable random vertices and computes its expected colours with the
 * formats library. The normals, light setup and packets must all be complete before the colours
 * are computed, since these are derived from all three.
 */
#include "qz-engine/tests/support/lit_moby_class.hpp"

#include <cmath>
#include <random>

namespace qz::engine::test_support {

LitMobyClass lit_moby_class(size_t packets, size_t vertices_per_packet, uint32_t seed) {
    using formats::Ps2Float;
    using formats::Ps2Vec;
    auto h = [](double v) { return Ps2Float::from_host(float(v)); };
    LitMobyClass c;
    for (size_t i = 0; i < 256; ++i) {
        const double angle = 2.0 * M_PI * double(i) / 256.0;
        // The entries go once round the unit circle: entry 0 is (1, 0) and entry 64 is about (0,
        // 1).
        c.normals.entries[i] = {h(std::cos(angle)), h(std::sin(angle))};
    }
    formats::DirectionalLights lights;
    lights.count = 1;
    lights.records[0].rows = {Ps2Vec{h(0.6), h(0.5), h(0.4), h(0.3)}, Ps2Vec{h(0.3), h(-0.5), h(0.8), h(0)},
                              Ps2Vec{h(0.2), h(0.3), h(0.4), h(0.1)}, Ps2Vec{h(-0.6), h(0.2), h(-0.3), h(0)}};
    const formats::MobyLightMatrix identity = {Ps2Vec{h(1), h(0), h(0), h(0)}, Ps2Vec{h(0), h(1), h(0), h(0)},
                                               Ps2Vec{h(0), h(0), h(1), h(0)}};
    c.setup = formats::light_matrices(identity, lights, 0, 0x203040, 128);
    std::mt19937 rng(seed);
    for (size_t u = 0; u < packets; ++u) {
        formats::MobyPacket p;
        // The count field is one byte, so larger values are clamped to 255 instead of wrapping.
        p.entry.transfer_count = uint8_t(std::min<size_t>(vertices_per_packet, 255));
        for (size_t k = 0; k < vertices_per_packet; ++k) {
            formats::MobyVertex v;
            v.id = uint16_t(k);
            // Each vertex draws two normal bytes, then four colour bytes; another order would
            // change the class that a given seed yields.
            v.normal0 = uint8_t(rng());
            v.normal1 = uint8_t(rng());
            p.vertices.push_back(v);
            for (int b = 0; b < 4; ++b) p.rgba_multipliers.push_back(uint8_t(rng() % 256));
        }
        c.packets.push_back(std::move(p));
    }
    c.exact = formats::moby_cpu_vertex_colours(c.packets, c.setup, c.normals);
    return c;
}

}  // namespace qz::engine::test_support
