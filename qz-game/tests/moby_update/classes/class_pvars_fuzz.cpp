// The common object classes over arbitrary private blocks, class shapes and
// cuboid indices for 16 ticks (see class_pvars_run.hpp): no input may crash,
// hang or trip a sanitizer. The run starts from a few generated inputs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-game/tests/support/class_pvars_run.hpp"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qz::formats::testing::FuzzSeeds seeds;
    for (uint32_t k = 0; k < 8; ++k)
        seeds.push_back({"generated-" + std::to_string(k), qz::game::test::class_pvars_input(k, 1024 + 256 * k)});
    qz::formats::testing::add_fuzz_seeds(argc, argv, seeds, {"-len_control=0", "-max_len=4096"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qz::game::test::run_class_pvars(data, size);
    return 0;
}
