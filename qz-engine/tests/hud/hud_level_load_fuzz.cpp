// The HUD's level step on damaged copies of a level with a HUD: the input
// cuts and edits the HUD header, its bank 0, the overlay (the fonts' glyph
// tables), the core index and core data (the FX textures) or the gameplay
// file (the level texts) in damage_level_file's form; the HUD files are
// written to a folder of the process and read back by the step. The step
// gives a record or an error, never a fault; a record has one picture per
// frame, each holding its own size (or empty), and its FX pictures hold
// their own size too.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "qz-engine/src/level/level_steps.hpp"
#include "qz-engine/tests/support/level_fuzzing.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"

using namespace qz;
using namespace qz::engine;

namespace {

struct HudFuzzFiles {
    std::vector<uint8_t> header, bank, overlay, index, core, gameplay;
};

const HudFuzzFiles& hlf_base() {
    static const HudFuzzFiles* b = [] {
        test_support::SyntheticLevelSpec spec;
        spec.hud = true;
        spec.hud_pictures = true;
        spec.particle_banks = true;  // FX textures 0 and 2, entry 1 empty
        const auto files = test_support::first_game_level_files(1, spec);
        const test_support::LevelFileBytes bytes = test_support::synthetic_level_bytes(spec);
        return new HudFuzzFiles{files.at("levels/01/hud_header.bin"), files.at("levels/01/hud_bank_0.bin"),
                                files.at("levels/01/overlay.bin"),    bytes.index,
                                bytes.core,                           bytes.gameplay};
    }();
    return *b;
}

const fs::path& hlf_dir() {
    static const fs::path* d =
        new fs::path(fs::temp_directory_path() / ("qz-hud-level-fuzz-" + std::to_string(::getpid())));
    return *d;
}

void hlf_put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(hlf_dir() / "levels/01" / name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool hlf_fits(const formats::RgbaPicture& p) { return p.rgba.size() == uint64_t{p.width} * p.height * 4; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    test_support::prepare_level_fuzzing();
    fs::create_directories(hlf_dir() / "levels/01");
    HudFuzzFiles b = hlf_base();
    const std::vector<uint8_t>* files[] = {&b.header, &b.bank, &b.overlay, &b.index, &b.core, &b.gameplay};
    formats::testing::add_fuzz_seeds(argc, argv, test_support::level_damage_seeds(files),
                                     test_support::kLevelFuzzFlags);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HudFuzzFiles f = hlf_base();
    std::vector<uint8_t>* files[] = {&f.header, &f.bank, &f.overlay, &f.index, &f.core, &f.gameplay};
    test_support::damage_level_file({data, size}, files);
    hlf_put("hud_header.bin", f.header);
    hlf_put("hud_bank_0.bin", f.bank);
    hlf_put("overlay.bin", f.overlay);
    auto header = formats::read_core_header(f.index, f.core.size());
    if (!header.ok()) return 0;
    const LevelFiles level{hlf_dir(), 1, header.value(), f.index, f.core, {}, f.gameplay,
                           first_game_level_file_names(1)};
    auto r = load_level_hud_data(level, 0);
    if (!r.ok()) return 0;
    if (r->frame_images.size() != r->hud.frames.size()) std::abort();
    for (const formats::RgbaPicture& p : r->frame_images)
        if (!hlf_fits(p)) std::abort();
    for (const auto& p : r->fx_textures)
        if (p && !hlf_fits(*p)) std::abort();
    if (r->language != 0) std::abort();
    return 0;
}
