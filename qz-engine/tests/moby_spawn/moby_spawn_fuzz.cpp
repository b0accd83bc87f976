// The spawn step on damaged copies of the spawn rule level's gameplay file:
// the instances, private variables, paths and level settings it reads are
// cut and edited as the input asks; the step gives a result or an error,
// never a fault, and a result has a state for every instance it kept and at
// most one more, the ship's.
#include <cstddef>
#include <cstdint>

#include "qz-engine/src/moby_spawn/moby_spawn.hpp"
#include "qz-engine/tests/support/level_fuzzing.hpp"
#include "qz-engine/tests/support/spawn_level.hpp"
#include "qz-formats/src/moby/moby_instances.hpp"

using namespace qz;
using namespace qz::engine;

namespace {

const test_support::LevelFileBytes& spawn_base() {
    static const test_support::LevelFileBytes* b = [] {
        test_support::prepare_level_fuzzing();
        return new test_support::LevelFileBytes(test_support::synthetic_level_bytes(test_support::spawn_rule_level()));
    }();
    return *b;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const test_support::LevelFileBytes& b = spawn_base();
    const std::vector<uint8_t>* files[] = {&b.gameplay};
    formats::testing::add_fuzz_seeds(argc, argv, test_support::level_damage_seeds(files),
                                     test_support::kLevelFuzzFlags);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> gameplay = spawn_base().gameplay;
    std::vector<uint8_t>* files[] = {&gameplay};
    test_support::damage_level_file({data, size}, files);
    LevelData level;
    level.level = 1;
    if (auto placed = formats::read_moby_instance_records(gameplay); placed.ok()) {
        level.mobys.instances = placed.value();
        level.moby_instances = std::move(placed).value();
    }
    level.mobys.light_records.resize(level.mobys.instances.size());
    const size_t placed = level.mobys.instances.size();
    const std::vector<ProbeTriangle> floor = {{0, 0, 2, 0, 10, 2, 10, 0, 2}};
    auto result = spawn_level_mobys_from(
        gameplay, "/nonexistent-data-folder", 1, level, LevelEntry{}, [](int32_t) -> uint32_t { return 255; },
        [&]() -> Res<std::vector<ProbeTriangle>> { return floor; });
    if (result.ok()) {
        if (result->states.size() > placed + 1) __builtin_trap();
        if (result->ship_created != 0) __builtin_trap();  // the folder has no spaceships file
    }
    return 0;
}
