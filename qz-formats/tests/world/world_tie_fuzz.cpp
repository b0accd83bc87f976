// Tie classes, packets and instances from arbitrary bytes, and from valid
// classes damaged by the fuzzer; the decoded packets go on to the triangle
// builder and the light bake. The runs start from whole classes of both
// layouts, a lone packet behind its table entry, instance sections of both
// games (read as they stand) and from damage spread over the valid classes.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/world/light_bake.hpp"
#include "qz-formats/src/world/tie.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

using namespace qz::formats;
using namespace qz::formats::world_test;

namespace {

TiePacketSpec packet_spec() {
    TiePacketSpec s;
    s.dinky_single = 4;
    s.dinky_double = 3;
    s.fat_single = 2;
    s.fat_double = 1;
    s.strips = {{{0, 1, 2, 3, 4, 5, 6}, 0, 2}, {{4, 5, 6, 7, 9}, 1, 3}, {{8, 9, 8}, 0, -1}};
    return s;
}

const std::vector<uint8_t>& valid_class(bool packed) {
    static const auto make = [](bool p) {
        const TiePacketSpec s = packet_spec();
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

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qz::formats::testing::FuzzSeeds seeds = damage_seeds("full", valid_class(false));
    for (auto& seed : damage_seeds("packed", valid_class(true))) seeds.push_back(std::move(seed));
    seeds.push_back({"class-full", valid_class(false)});
    seeds.push_back({"class-packed", valid_class(true)});
    // A packet behind its 16-byte table entry (offset 0: the packet follows it).
    const BuiltTiePacket packet = build_tie_packet(packet_spec());
    std::vector<uint8_t> lone(packet.header.begin(), packet.header.end());
    lone.insert(lone.end(), packet.bytes.begin(), packet.bytes.end());
    seeds.push_back({"packet", std::move(lone)});
    // The first game's instance section (three records, the gameplay file's
    // word at 52), and the second game's 96-byte records behind a 16-byte
    // header whose first byte is their count.
    std::vector<uint8_t> records;
    for (int32_t k = 0; k < 3; ++k) {
        const auto r = tie_instance_record(k, kMovedBy10_20_30, uint16_t(0x8012 + k), uint16_t(k));
        records.insert(records.end(), r.begin(), r.end());
    }
    seeds.push_back({"instances", gameplay_file({{52, counted_section(3, records)}})});
    std::vector<uint8_t> second(16 + 3 * 96, 0);
    second[0] = 3;
    for (size_t k = 0; k < 3 * 96; ++k) second[16 + k] = uint8_t(k * 7);
    seeds.push_back({"second-game-instances", std::move(second)});
    qz::formats::testing::add_fuzz_seeds(argc, argv, seeds);
    return 0;
}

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
