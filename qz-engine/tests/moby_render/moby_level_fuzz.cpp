// The moby load step on damaged copies of a small synthetic level: the input
// picks the core data, the gameplay file or the GS image, a cut and byte
// edits, and where the environment maps lie; the step gives a record or an
// error, never a fault, and a record has one light record per instance.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qz-engine/src/moby_render/moby_level.hpp"
#include "qz-engine/tests/support/moby_level_files.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"

using namespace qz;
using namespace qz::engine;

namespace {

test_support::MobyLevelFiles& base() {
    static auto* b = [] {
        std::vector<test_support::PlacedMoby> placed(3);
        placed[1].class_id = 9;
        placed[2].class_id = 55;
        placed[0].rooted = 1;
        auto* out = new test_support::MobyLevelFiles(test_support::moby_level_files(placed));
        out->files.gs.resize(40000, 3);
        return out;
    }();
    return *b;
}

int32_t word_at(const uint8_t* data, size_t size, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && at + i < size; ++i) v |= uint32_t{data[at + i]} << (8 * i);
    return static_cast<int32_t>(v);
}

}  // namespace

// A run is slow, so its inputs (edit lists over the level files) may be long from the start.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qz::formats::testing::add_fuzz_seeds(argc, argv, {}, {"-len_control=0"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool cpu_light_on = [] {
        setenv("QZ_MOBY_CPU_LIGHT", "1", 1);
        return true;
    }();
    (void)cpu_light_on;
    test_support::MobyLevelFiles l = base();
    MobyEnvMapPlaces places{};
    if (size >= 27) {
        for (size_t i = 0; i < 3; ++i) places[i] = {word_at(data, size, 3 + 8 * i), word_at(data, size, 7 + 8 * i)};
    }
    if (size >= 3) {
        std::vector<uint8_t>& target = data[0] % 3 == 0 ? l.files.core : data[0] % 3 == 1 ? l.files.gameplay : l.files.gs;
        if (data[0] & 0x80) {
            const size_t cut = size_t(data[1]) << 8 | data[2];
            if (cut < target.size()) target.resize(cut);
        }
        for (size_t i = 27; i + 2 < size; i += 3) {
            if (target.empty()) break;
            target[(size_t(data[i]) << 8 | data[i + 1]) % target.size()] = data[i + 2];
        }
    }
    auto r = build_moby_level_data(l.input(nullptr, places));
    if (r.ok() && r->light_records.size() != r->instances.size()) std::abort();
    return 0;
}
