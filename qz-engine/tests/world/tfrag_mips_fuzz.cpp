// The tfrag textures step and the tfrag build on damaged copies of the
// synthetic level's core: the input names a file (core index, core data or
// GS memory image), where to cut it, and byte edits, so that the runs stay
// near a level that reads; the runs start from damage spread over every
// file. Whatever reads goes on through the records, the
// mesh groups and the whole build.
#include <cstddef>
#include <cstdint>

#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/world/tfrag_render.hpp"
#include "qz-engine/src/world/tfrag_textures.hpp"
#include "qz-engine/tests/support/level_fuzzing.hpp"

using namespace qz;
using namespace qz::engine;

namespace {

const test_support::LevelFileBytes& base() {
    static const test_support::LevelFileBytes* b = [] {
        test_support::prepare_level_fuzzing();
        return new test_support::LevelFileBytes(test_support::synthetic_level_bytes());
    }();
    return *b;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const test_support::LevelFileBytes& b = base();
    const std::vector<uint8_t>* files[] = {&b.index, &b.core, &b.gs_ram};
    formats::testing::add_fuzz_seeds(argc, argv, test_support::level_damage_seeds(files),
                                     test_support::kLevelFuzzFlags);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const test_support::LevelFileBytes& b = base();
    std::vector<uint8_t> index = b.index, core = b.core, gs = b.gs_ram;
    std::vector<uint8_t>* files[] = {&index, &core, &gs};
    test_support::damage_level_file({data, size}, files);
    auto header = formats::read_core_header(index, core.size());
    if (!header.ok()) return 0;
    LevelData level;
    auto mips = decode_tfrag_mips(*header, core, gs);
    if (mips.ok()) level.tfrag_mips = std::move(mips).value();
    auto tfrags = formats::read_tfrags(*header, core);
    if (!tfrags.ok()) return 0;
    level.tfrags = std::move(tfrags).value();
    platform::World w;
    platform::StorageBuffers buffers;
    platform::Images images;
    platform::Meshes meshes;
    TfragMaterials materials;
    (void)build_tfrag_meshes(w.commands(), level, buffers, images, meshes, materials);
    w.apply_commands();
    return 0;
}
