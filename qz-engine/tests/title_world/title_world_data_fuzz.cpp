// The title world's read on damaged copies of the synthetic title lump: the
// input cuts and edits the lump in damage_level_file's form, the lump is
// written into a first-game folder of the process (its boot executable holds
// the normal table the lighting reads) and the whole read runs on it. The
// read gives a record or an error with its context, never a fault; a record
// is shaped as the title world's: a scene, no sound or HUD of its level's
// own, death height 0, and the title's seven sound entries when it has sound
// data.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qz-engine/src/title_world/title_world.hpp"
#include "qz-engine/src/title_world/title_world_data.hpp"
#include "qz-engine/tests/support/level_fuzzing.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-engine/tests/support/title_world_lump.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"

using namespace qz;
using namespace qz::engine;

namespace {

const std::vector<uint8_t>& twf_base() {
    static const std::vector<uint8_t>* b = new std::vector<uint8_t>(test_support::synthetic_title_lump());
    return *b;
}

const std::filesystem::path& twf_dir() {
    static const std::filesystem::path* d = new std::filesystem::path(
        std::filesystem::temp_directory_path() / ("qz-title-world-fuzz-" + std::to_string(::getpid())));
    return *d;
}

void twf_put(const std::vector<uint8_t>& bytes) {
    std::ofstream(twf_dir() / kTitleWorldFile, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    test_support::prepare_level_fuzzing();
    std::filesystem::remove_all(twf_dir());
    test_support::write_first_game_folder(twf_dir(), {{1, test_support::SyntheticLevelSpec{}}});
    std::filesystem::create_directories(twf_dir() / "global");
    const std::vector<uint8_t>* files[] = {&twf_base()};
    formats::testing::add_fuzz_seeds(argc, argv, test_support::level_damage_seeds(files),
                                     test_support::kLevelFuzzFlags);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> lump = twf_base();
    std::vector<uint8_t>* files[] = {&lump};
    test_support::damage_level_file({data, size}, files);
    twf_put(lump);
    auto r = read_title_world_data(twf_dir());
    if (!r.ok()) {
        if (r.error().chain().empty()) std::abort();
        return 0;
    }
    const TitleWorldData& d = *r;
    if (!d.scene) std::abort();
    if (d.level.sound || d.level.hud || d.level.death_height != 0.0f) std::abort();
    if (d.sound && d.sound->defs.level_defs.size() != kTitleSoundEntries) std::abort();
    if (title_world_summary_line(d).empty()) std::abort();
    return 0;
}
