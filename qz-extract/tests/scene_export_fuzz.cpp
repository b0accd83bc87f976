// The level scene's mesh exporters on damaged blocks: a well-formed tfrag
// block or sky block with the input's edits written over it (three bytes an
// edit: the offset, low byte first, and the new byte). A block the readers
// refuse is passed over; whatever they accept exports, or fails the level
// with code 40, and nothing stops the run.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "qz-extract/src/export/sky.hpp"
#include "qz-extract/src/export/tfrag_meshes.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace {

namespace wt = qz::formats::world_test;

std::vector<uint8_t> scene_fuzz_tfrag_block() {
    return wt::build_tfrag_block({wt::rich_tfrag_fragment(), wt::rich_tfrag_fragment()});
}

std::vector<uint8_t> scene_fuzz_sky_block() {
    wt::SkySpec spec;
    spec.shells.push_back({1, {{{{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}}, {0x80808080, 1, 2}, {{0, 1, 2, 255}}}}});
    spec.shells.push_back({0, {{{{1, 2, 3, 0x40}, {4, 5, 6, 0}, {7, 8, 9, 0}, {0, 0, 0, 0}}, {0, 0x1000, 0x10000000, 5},
                                {{0, 1, 2, 0}, {1, 2, 3, 255}}}}});
    spec.textures.push_back({2, 2, {0, 1, 2, 3}, std::vector<uint8_t>(1024, 0x80)});
    return wt::build_sky(spec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qz::extract;
    static const std::vector<uint8_t> tfrag_base = scene_fuzz_tfrag_block();
    static const std::vector<uint8_t> sky_base = scene_fuzz_sky_block();
    if (size == 0) return 0;
    const bool sky = (data[0] & 1) != 0;
    std::vector<uint8_t> block = sky ? sky_base : tfrag_base;
    for (size_t i = 1; i + 3 <= size; i += 3) {
        const size_t at = (size_t{data[i]} | size_t{data[i + 1]} << 8) % block.size();
        block[at] = data[i + 2];
    }
    GltfBuilder b = gltf_builder_new();
    MaterialCache cache;
    if (sky) {
        const std::vector<qz::formats::CoreBlock> blocks = {{"sky", 0, block.size()}};
        const auto parsed = read_sky_block(blocks, qz::formats::Bytes(block.data(), block.size()));
        if (!parsed.ok()) return 0;
        if (!parsed->has_value()) std::abort();
        const auto nodes = export_sky_shells("levels/01", LevelTextureTable{}, b, cache, (*parsed)->shells);
        if (nodes.size() != (*parsed)->shells.size()) std::abort();
        return 0;
    }
    const auto tfrags = qz::formats::parse_tfrag_block(block);
    if (!tfrags.ok()) return 0;
    const auto r = export_tfrag_meshes(*tfrags, "levels/01", 1, LevelTextureTable{}, b, cache);
    if (!r.ok() && r.error().code != 40) std::abort();
    return 0;
}
