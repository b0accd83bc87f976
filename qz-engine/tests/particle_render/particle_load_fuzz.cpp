// The particle load step on damaged copies of the particle level: the input
// cuts and edits the core index (the bank tables and part_defs), the core
// data (the banks) or the gameplay file (instances and private blocks) in
// damage_level_file's form. The step gives a record or an error, never a
// fault; a record's FX pictures all hold their own size and its emitter
// sources are instances of the emitter class with more than 223 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "qz-engine/src/level/level_steps.hpp"
#include "qz-engine/src/level/bank_textures.hpp"
#include "qz-engine/tests/support/level_fuzzing.hpp"
#include "qz-engine/tests/support/particle_level.hpp"
#include "qz-formats/src/moby/moby_instances.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"

using namespace qz;
using namespace qz::engine;

namespace {

const test_support::LevelFileBytes& plf_base() {
    static const test_support::LevelFileBytes* b =
        new test_support::LevelFileBytes(test_support::synthetic_level_bytes(test_support::particle_level_spec()));
    return *b;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    test_support::prepare_level_fuzzing();
    const test_support::LevelFileBytes& b = plf_base();
    const std::vector<uint8_t>* files[] = {&b.index, &b.core, &b.gameplay};
    formats::testing::add_fuzz_seeds(argc, argv, test_support::level_damage_seeds(files),
                                     test_support::kLevelFuzzFlags);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const game::RegistryMaps maps = test_support::particle_emitter_maps();
    const test_support::LevelFileBytes& b = plf_base();
    std::vector<uint8_t> index = b.index, core = b.core, gameplay = b.gameplay;
    std::vector<uint8_t>* files[] = {&index, &core, &gameplay};
    test_support::damage_level_file({data, size}, files);
    auto header = formats::read_core_header(index, core.size());
    if (!header.ok()) return 0;
    const fs::path dir = "/nonexistent";
    const LevelFiles level{dir, 1, header.value(), index, core, b.gs_ram, gameplay};
    auto r = load_particle_level_data(level, maps);
    if (!r.ok()) return 0;
    if (r->level != 1) std::abort();
    if (r->banks)
        for (const auto& picture : r->banks->fx_textures)
            if (picture && !fx_texture_fits(*picture)) std::abort();
    auto instances = formats::read_moby_instance_records(gameplay);
    if (!instances.ok()) std::abort();  // the step read them
    for (const ParticleEmitterSource& s : r->emitter_sources) {
        if (s.pvars.size() <= 223 || s.instance >= instances->size()) std::abort();
        if (static_cast<uint16_t>(instances->at(s.instance).u32(24)) != test_support::kParticleEmitterClass) std::abort();
    }
    return 0;
}
