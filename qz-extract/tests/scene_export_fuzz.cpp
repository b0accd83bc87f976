// The tie and shrub class meshes from damaged class blocks: the input edits
// bytes of a valid class; a class that still reads gives its meshes or the
// damage error (code 40), never a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "qz-extract/src/export/class_meshes.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace {

namespace sfz = qz::formats::world_test;

const std::vector<uint8_t>& scene_fuzz_tie_class() {
    static const std::vector<uint8_t>* b = [] {
        sfz::TiePacketSpec p;
        p.dinky_single = 4;
        p.dinky_double = 3;
        p.strips = {{{0, 1, 2, 3, 4, 5, 6}, 0, 0}, {{4, 5, 6}, 1, 1}};
        sfz::TieClassSpec c;
        c.lods[0] = {sfz::build_tie_packet(p)};
        c.lods[2] = {sfz::build_tie_packet(p)};
        c.ad_gifs = 2;
        return new std::vector<uint8_t>(sfz::build_tie_class(c));
    }();
    return *b;
}

const std::vector<uint8_t>& scene_fuzz_shrub_class() {
    static const std::vector<uint8_t>* b = [] {
        sfz::ShrubClassSpec c;
        c.packets = {sfz::shrub_vif_list(sfz::shrub_input({{4, 4, 3, true}, {3, 3, 3, false}, {4, 3, 7, true}}))};
        c.billboard = true;
        return new std::vector<uint8_t>(sfz::build_shrub_class(c));
    }();
    return *b;
}

void scene_fuzz_check(const qz::extract::ExtractError& e) {
    if (e.code != qz::extract::kDamaged) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qz::formats::testing::FuzzSeeds seeds = sfz::damage_seeds("tie", scene_fuzz_tie_class());
    for (auto& s : sfz::damage_seeds("shrub", scene_fuzz_shrub_class())) seeds.push_back(std::move(s));
    qz::formats::testing::add_fuzz_seeds(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qz::extract;
    LevelCore core;
    core.level = 1;
    const LevelTextureTable textures;
    const ClassMeshContext ctx{"levels/01", core, textures};
    // The first byte picks the class kind; the rest edits it.
    const bool shrub = size > 0 && (data[0] & 1) != 0;
    const uint8_t* edits = size > 0 ? data + 1 : data;
    const size_t edit_size = size > 0 ? size - 1 : 0;
    GltfBuilder b = gltf_builder_new();
    MaterialCache cache;
    if (shrub) {
        const std::vector<uint8_t> bytes = sfz::damaged(scene_fuzz_shrub_class(), edits, edit_size);
        const auto cls = qz::formats::read_shrub_class(bytes);
        if (!cls.ok()) return 0;
        const auto r = export_shrub_class(ctx, b, cache, *cls);
        if (!r.ok()) scene_fuzz_check(r.error());
    } else {
        const std::vector<uint8_t> bytes = sfz::damaged(scene_fuzz_tie_class(), edits, edit_size);
        const auto cls = qz::formats::read_tie_class(false, bytes);
        if (!cls.ok()) return 0;
        const auto r = export_tie_class(ctx, b, cache, *cls);
        if (!r.ok()) scene_fuzz_check(r.error());
    }
    if (!b.meshes.empty()) (void)gltf_document(std::move(b), "level.bin", "fuzz");
    return 0;
}
