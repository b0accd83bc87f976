// The ship's assets from damaged spaceships files: the block words, the two
// class blocks and the textures are edited as the input asks; the read
// gives the new class or an error, never a fault, and adds the class, its
// record and its texture together or not at all.
#include <cstddef>
#include <cstdint>

#include "qz-engine/src/moby_spawn/moby_spawn.hpp"
#include "qz-engine/tests/support/level_fuzzing.hpp"
#include "qz-engine/tests/support/spawn_level.hpp"

using namespace qz;
using namespace qz::engine;

namespace {

const std::vector<uint8_t>& ship_file_base() {
    static const std::vector<uint8_t>* b = new std::vector<uint8_t>(test_support::spaceship_file_bytes());
    return *b;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const std::vector<uint8_t>* files[] = {&ship_file_base()};
    formats::testing::add_fuzz_seeds(argc, argv, test_support::level_damage_seeds(files),
                                     test_support::kLevelFuzzFlags);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file = ship_file_base();
    std::vector<uint8_t>* files[] = {&file};
    test_support::damage_level_file({data, size}, files);
    LevelData level;
    auto index = add_ship_assets(file, size > 0 ? data[0] % 3 : 0, level);
    const bool added = level.mobys.classes.size() == 1 && level.class_data.size() == 1 && level.textures.size() == 1;
    const bool none = level.mobys.classes.empty() && level.class_data.empty() && level.textures.empty();
    if (index.ok() ? !added : !none) __builtin_trap();
    return 0;
}
