// The tie, shrub and sky load steps and their builds on damaged copies of a
// synthetic level with ties, shrubs (with billboards) and a sky with star
// records: the input names a file (core index, core data, GS memory image
// or gameplay file), where to cut it, and byte edits, so that the runs stay
// near a level that reads; the runs start from damage spread over every
// file. Whatever reads goes on through the builds.
#include <cstddef>
#include <cstdint>

#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/world/shrub_billboard.hpp"
#include "qz-engine/src/world/shrub_render.hpp"
#include "qz-engine/src/world/sky_level.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-engine/src/world/tie_render.hpp"
#include "qz-engine/tests/support/level_fuzzing.hpp"

using namespace qz;
using namespace qz::engine;

namespace {

const test_support::LevelFileBytes& base() {
    static const test_support::LevelFileBytes* b = [] {
        test_support::prepare_level_fuzzing();
        test_support::SyntheticLevelSpec spec;
        spec.ties = 3;
        spec.shrubs = 2;
        spec.sky = true;
        spec.sky_star_records = 2;
        return new test_support::LevelFileBytes(test_support::synthetic_level_bytes(spec));
    }();
    return *b;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const test_support::LevelFileBytes& b = base();
    const std::vector<uint8_t>* files[] = {&b.index, &b.core, &b.gs_ram, &b.gameplay};
    formats::testing::add_fuzz_seeds(argc, argv, test_support::level_damage_seeds(files),
                                     test_support::kLevelFuzzFlags);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const test_support::LevelFileBytes& b = base();
    std::vector<uint8_t> index = b.index, core = b.core, gs = b.gs_ram, gameplay = b.gameplay;
    std::vector<uint8_t>* files[] = {&index, &core, &gs, &gameplay};
    test_support::damage_level_file({data, size}, files);
    auto header = formats::read_core_header(index, core.size());
    if (!header.ok()) return 0;
    LevelData level;
    if (auto sky = load_sky_level_data(header->blocks, core, 1); sky.ok()) level.sky = std::move(sky).value();
    auto ties = load_tie_level_data(*header, core, gs, gameplay, {});
    auto shrubs = load_shrub_level_data(*header, core, gs, gameplay, {});
    if (ties.ok()) level.ties = std::move(ties).value();
    if (shrubs.ok()) level.shrubs = std::move(shrubs).value();
    level.occlusion.tie_words.assign(level.ties.instances.size(), 0);
    platform::World w;
    platform::StorageBuffers buffers;
    platform::Images images;
    platform::Meshes meshes;
    TieMaterials tie_materials;
    ShrubMaterials shrub_materials;
    BillboardMaterials billboard_materials;
    SkyMaterials sky_materials;
    (void)build_ties(w.commands(), level, meshes, images, tie_materials, buffers);
    (void)build_shrubs(w.commands(), level, meshes, images, shrub_materials, buffers);
    (void)update_billboards(w.commands(), level.shrubs, meshes, images, billboard_materials, buffers);
    if (level.sky)
        (void)build_sky_shell_meshes(w.commands(), *level.sky, true, 1, platform::RenderLayers::layer(1), meshes,
                                     images, sky_materials);
    w.apply_commands();
    return 0;
}
