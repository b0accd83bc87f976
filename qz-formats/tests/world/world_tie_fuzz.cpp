// Tie classes, packets and instances from arbitrary bytes, and from valid
// classes damaged by the fuzzer; the decoded packets go on to the triangle
// builder and the light bake.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/world/light_bake.hpp"
#include "qz-formats/src/world/tie.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

using namespace qz::formats;
using namespace qz::formats::world_test;

namespace {

const std::vector<uint8_t>& valid_class(bool packed) {
    static const auto make = [](bool p) {
        TiePacketSpec s;
        s.dinky_single = 4;
        s.dinky_double = 3;
        s.fat_single = 2;
        s.fat_double = 1;
        s.strips = {{{0, 1, 2, 3, 4, 5, 6}, 0, 2}, {{4, 5, 6, 7, 9}, 1, 3}, {{8, 9, 8}, 0, -1}};
        TieClassSpec c;
        c.packed = p;
        c.lods[0] = {build_tie_packet(s)};
        c.lods[1] = {build_tie_packet(s), build_tie_packet(s)};
        c.ad_gifs = 1;
        return build_tie_class(c);
    };
    static const std::vector<uint8_t> full = make(false), packed_class = make(true);
    return packed ? packed_class : full;
}

void use(const FResult<TieClass>& r, const DirectionalLights& lights) {
    if (!r.ok()) return;
    TieInstance inst;
    inst.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    inst.directional_lights = 0x8012;
    for (const auto& lod : r->packets)
        for (const auto& p : lod) (void)tie_packet_triangles(p);
    (void)tie_instance_colours(*r, inst, lights);
    (void)tie_world_sphere(*r, inst);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes raw(data, size);
    DirectionalLights lights;
    for (auto& rec : lights.records)
        for (auto& row : rec.rows) row = {Ps2Float{0x3f000000}, Ps2Float{0xbf800000}, Ps2Float{0x3e800000}, Ps2Float{0x7fffffff}};
    use(read_tie_class(false, raw), lights);
    use(read_tie_class(true, raw), lights);
    for (bool packed : {false, true}) {
        const auto bytes = damaged(valid_class(packed), data, size);
        use(read_tie_class(packed, bytes), lights);
    }
    if (auto inst = read_tie_instances(raw); inst.ok())
        for (const auto& t : *inst) (void)bake_tie_lights(t, lights);
    Kep2TieInstances it{raw, 0, size > 0 ? data[0] : 0u, std::nullopt};
    (void)kep2_collect_tie_instances(it);
    if (size >= 16) {
        TiePacketHeader h;
        for (size_t k = 0; k < 16; ++k) h.bytes[k] = data[k];
        if (auto p = read_tie_packet(raw, 16, h, data[0] & 1); p.ok()) (void)tie_packet_triangles(*p);
    }
    return 0;
}
