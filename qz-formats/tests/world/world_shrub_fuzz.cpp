// Shrub packets, classes and instances from arbitrary bytes and from a valid
// class damaged by the fuzzer, on to the triangles, light bake and billboards.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/world/light_bake.hpp"
#include "qz-formats/src/world/shrub.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

using namespace qz::formats;
using namespace qz::formats::world_test;

namespace {

const std::vector<uint8_t>& valid_class() {
    static const std::vector<uint8_t> bytes = [] {
        ShrubClassSpec c;
        c.packets = {shrub_vif_list(shrub_input({{4, 4, 3, true}, {3, 3, 3, false}, {4, 3, 7, true}})),
                     shrub_vif_list(shrub_input({{4, 6, 1, true}}))};
        c.billboard = true;
        return build_shrub_class(c);
    }();
    return bytes;
}

void use(const FResult<ShrubClass>& r) {
    if (!r.ok()) return;
    DirectionalLights lights;
    ShrubInstance inst;
    inst.matrix = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 5, 5, 1};
    inst.dir_lights = 0x80a1;
    for (const auto& p : r->packets) (void)shrub_packet_triangles(p);
    (void)shrub_instance_colours(*r, inst, lights);
    (void)shrub_world_sphere(*r, inst);
    if (r->billboard) (void)billboard_gs_registers(*r->billboard, {64, 64, 4, 1, 2, 3, 4, 5}, 0x2000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes raw(data, size);
    use(read_shrub_class(raw));
    use(read_shrub_class(damaged(valid_class(), data, size)));
    if (auto p = read_shrub_packet(raw); p.ok()) (void)shrub_packet_triangles(*p);
    if (auto inst = read_shrub_instances(raw); inst.ok())
        for (const auto& s : *inst) (void)billboard_scale(s.matrix);
    return 0;
}
