// Shrub packets, classes and instances from arbitrary bytes and from a valid
// class damaged by the fuzzer, on to the triangles, light bake and billboards.
// The runs start from a whole class, a lone packet and an instance section
// (read as they stand) and from damage spread over the valid class.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/world/light_bake.hpp"
#include "qz-formats/src/world/shrub.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"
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

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qz::formats::testing::FuzzSeeds seeds = damage_seeds("valid", valid_class());
    seeds.push_back({"class", valid_class()});
    seeds.push_back({"packet", shrub_vif_list(shrub_input({{4, 4, 3, true}, {5, 3, 1, false}, {4, 6, 2, true}}))});
    std::vector<uint8_t> records;
    for (int32_t k = 0; k < 3; ++k) {
        const std::array<float, 16> m = {float(k + 1), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
        const auto r = shrub_instance_record(k, m, {0x80, 0x40, 0x20}, uint16_t(0x80a1 + k));
        records.insert(records.end(), r.begin(), r.end());
    }
    seeds.push_back({"instances", gameplay_file({{60, counted_section(3, records)}})});
    qz::formats::testing::add_fuzz_seeds(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes raw(data, size);
    use(read_shrub_class(raw));
    use(read_shrub_class(damaged(valid_class(), data, size)));
    if (auto p = read_shrub_packet(raw); p.ok()) (void)shrub_packet_triangles(*p);
    if (auto inst = read_shrub_instances(raw); inst.ok())
        for (const auto& s : *inst) (void)billboard_scale(s.matrix);
    return 0;
}
