// The level water load step on damaged copies of a synthetic level 1: the
// input cuts and edits its overlay (the program with its fire-field table
// and alpha lists) or its gameplay file (the moby instances) in
// damage_level_file's form, and the step reads the overlay from a folder
// of its own. It gives a record or an error, never a fault; a record's
// fire-field quads naming a point past 11 are exactly those its warning
// names and the drawing passes over, and its water classes each appear
// once, each a strip group's class or the water-surface entry.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "qz-engine/src/water_render/level_water.hpp"
#include "qz-engine/tests/support/level_fuzzing.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"

using namespace qz;
using namespace qz::engine;

namespace {

struct LevelWaterFuzzBase {
    std::vector<uint8_t> overlay, gameplay;
    std::filesystem::path root;
};

const LevelWaterFuzzBase& lwf_base() {
    static const LevelWaterFuzzBase* b = [] {
        test_support::SyntheticLevelSpec spec;
        spec.moby_instances = 4;
        auto* out = new LevelWaterFuzzBase;
        out->overlay = test_support::first_game_level_files(1, spec).at("levels/01/overlay.bin");
        out->gameplay = test_support::first_game_level_plain(1, spec).at("levels/01/gameplay_ntsc.bin");
        out->root = std::filesystem::temp_directory_path() / ("quelm_level_water_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(out->root / "levels/01");
        return out;
    }();
    return *b;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    test_support::prepare_level_fuzzing();
    const LevelWaterFuzzBase& b = lwf_base();
    const std::vector<uint8_t>* files[] = {&b.overlay, &b.gameplay};
    // The step's lines on standard error would slow every run: closed (the
    // fuzzer keeps its own copy of the stream for its report).
    std::vector<std::string> flags = test_support::kLevelFuzzFlags;
    flags.push_back("-close_fd_mask=2");
    formats::testing::add_fuzz_seeds(argc, argv, test_support::level_damage_seeds(files), flags);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const LevelWaterFuzzBase& b = lwf_base();
    std::vector<uint8_t> overlay = b.overlay, gameplay = b.gameplay;
    std::vector<uint8_t>* files[] = {&overlay, &gameplay};
    test_support::damage_level_file({data, size}, files);
    std::ofstream(b.root / "levels/01/overlay.bin", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(overlay.data()), std::streamsize(overlay.size()));
    auto r = load_level_water(b.root, 1, gameplay);
    if (!r.ok()) return 0;
    if (r->fire_field) {
        bool any_past = false;
        for (const auto& q : r->fire_field->quads) {
            const bool past = std::any_of(q.begin(), q.end(), [](uint32_t i) { return i >= 12; });
            if (fire_field_quad_in_range(q) == past) std::abort();
            any_past = any_past || past;
        }
        if (fire_field_quads_warning(*r->fire_field).has_value() != any_past) std::abort();
    }
    const auto& classes = r->water_classes;
    for (size_t i = 0; i < classes.size(); ++i) {
        if (std::find(classes.begin(), classes.begin() + std::ptrdiff_t(i), classes[i]) != classes.begin() + std::ptrdiff_t(i))
            std::abort();
        const bool strip = std::any_of(r->strip_groups.begin(), r->strip_groups.end(),
                                       [&](const WaterStripGroup& g) { return g.class_id == classes[i]; });
        if (!strip && classes[i] != kWaterSurfaceClass) std::abort();
    }
    return 0;
}
