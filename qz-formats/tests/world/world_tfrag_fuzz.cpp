// Tfrag blocks from arbitrary bytes and from a valid block damaged by the
// fuzzer; every fragment read goes on to its triangles, morph links and bake.
// The runs start from whole blocks (read as they stand) and from damage
// spread over the valid block.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/world/light_bake.hpp"
#include "qz-formats/src/level/occlusion_words.hpp"
#include "qz-formats/src/world/tfrag.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

using namespace qz::formats;
using namespace qz::formats::world_test;

namespace {

// Built on the first call and then shared as const, since every fuzzer run starts again from the
// same undamaged bytes.
const std::vector<uint8_t>& valid_block() {
    static const std::vector<uint8_t> bytes = [] {
        TfragVuSpec vu;
        vu.morph_sizes = {2, 1, 1, 1};
        ByteWriter common;
        tfrag_vu_header(common, vu);
        vif_strow(common, {1, 2, 3, 4});
        // Each byte vector must be as long as its element count times the element size: 6 bytes
        // for 0x9, 8 for 0xd, 4 for 0xe and 16 for 0xc. Here 3 elements need 18 bytes.
        vif_unpack_at(common, 0x9, 3, 0x10, std::vector<uint8_t>(18, 1));
        vif_unpack_at(common, 0xd, 3, 0x80, std::vector<uint8_t>{0, 0, 0, 0, 2, 0, 2, 0, 0, 0, 0, 0, 4, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        vif_unpack_at(common, 0xe, 2, 0x1c0, std::vector<uint8_t>{0x85, 0, 0, 0, 0x83, 0, 5, 0});
        vif_unpack_at(common, 0xe, 2, 0x180, std::vector<uint8_t>{0, 1, 2, 0, 1, 2, 1, 0});
        vif_unpack_at(common, 0xc, 10, 0x300, std::vector<uint8_t>(160, 3));
        ByteWriter lod1;
        vif_unpack_at(lod1, 0xd, 2, 0x90, std::vector<uint8_t>(16, 2));
        vif_unpack_at(lod1, 0xe, 1, 0x200, std::vector<uint8_t>{0, 1, 2, 0});
        TfragSpec f;
        f.lists[0] = common.bytes;
        f.lists[2] = lod1.bytes;
        f.rgba = {1, 2, 3, 4};
        f.lights = {{0, 0x0102, 0x7fff, 0x8053}, {0, 0x0304, 0x1234, 0x00f3}};
        f.mspheres = 1;
        f.light_selector = 0x80;
        return build_tfrag_block({f, f});
    }();
    return bytes;
}

void use(const FResult<std::vector<Tfrag>>& r) {
    if (!r.ok()) return;
    DirectionalLights lights;
    NormalTable normals;
    // The first value starts at 0.5 and grows by one bit step per entry, so all 256 entries
    // differ; the second stays at -0.5.
    for (size_t k = 0; k < 256; ++k) normals.entries[k] = {Ps2Float{0x3f000000u + uint32_t(k)}, Ps2Float{0xbf000000u}};
    for (const Tfrag& t : *r) {
        for (size_t lod = 0; lod < 3; ++lod) (void)tfrag_lod_triangles(t, lod);
        // Runs two indices past the end, so out-of-range vertices are asked for even when
        // vertex_info is empty.
        for (size_t i = 0; i < t.vertex_info.size() + 2; ++i) (void)tfrag_morph_parent(t, i);
        (void)bake_tfrag_lights(t, lights, normals);
    }
    OcclusionMappings m;
    // Two entries match the two fragments of valid_block(). Other input can parse to a different
    // number, and then occlusion_words gets lists of unequal length.
    m.tfrags.resize(2);
    (void)occlusion_words(m, *r, {}, {});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    TfragSpec rich = rich_tfrag_fragment();
    TfragSpec bounded = rich;
    // The bounded fragment differs from rich only in its bounds and cube. Corner k is (k, -k, 2k,
    // 0), so corner 3 is (3, -3, 6, 0), and no two corners are equal.
    bounded.bounds = std::array<float, 4>{1.5f, -2.0f, 3.0f, 40.0f};
    bounded.cube = std::array<std::array<int16_t, 4>, 8>{};
    for (size_t k = 0; k < 8; ++k) (*bounded.cube)[k] = {int16_t(k), int16_t(-int(k)), int16_t(2 * k), 0};
    qz::formats::testing::FuzzSeeds seeds = damage_seeds("valid", valid_block());
    seeds.push_back({"block-two", valid_block()});
    seeds.push_back({"block-rich", build_tfrag_block({rich, bounded, rich}, 0.25f)});
    qz::formats::testing::add_fuzz_seeds(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    use(parse_tfrag_block(Bytes(data, size)));
    // The same input now serves as damage to the valid block, which gets past the early parse
    // checks more often than raw bytes do. The damaged bytes are a temporary that lives until
    // use() returns; if this is split into steps, keep them in a local for as long as the result
    // is used.
    use(parse_tfrag_block(damaged(valid_block(), data, size)));
    return 0;
}
