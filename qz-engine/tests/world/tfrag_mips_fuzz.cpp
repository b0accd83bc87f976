// The tfrag textures step and the tfrag build on damaged copies of the
// synthetic level's core: the input names a file (core index, core data or
// GS memory image), where to cut it, and byte edits, so that the runs stay
// near a level that reads. Whatever reads goes on through the records, the
// mesh groups and the whole build.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/src/app.hpp"
#include "qz-engine/src/game_camera.hpp"
#include "qz-engine/src/level_load.hpp"
#include "qz-engine/src/world/tfrag_render.hpp"
#include "qz-engine/src/world/tfrag_textures.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

using namespace qz;
using namespace qz::engine;

namespace {

struct Base {
    std::vector<uint8_t> index, core, gs_ram;
    platform::App app;  // holds the fog buffer the materials bind
};

Base& base() {
    static Base* b = [] {
        auto* out = new Base;
        const auto files = test_support::first_game_level_files(1, {});
        const auto plain = test_support::first_game_level_plain(1, {});
        out->index = files.at("levels/01/core_index.bin");
        out->gs_ram = files.at("levels/01/gs_ram.bin");
        out->core = plain.at("levels/01/core_data.bin");
        std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
        (void)quiet;
        out->app.add_plugin<GameCameraPlugin>(LevelFog{2048, 65536, 255, 64, {}});
        return out;
    }();
    return *b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Base& b = base();
    std::vector<uint8_t> index = b.index, core = b.core, gs = b.gs_ram;
    if (size >= 3) {
        std::vector<uint8_t>& target = data[0] % 3 == 0 ? index : data[0] % 3 == 1 ? core : gs;
        const size_t cut = (size_t(data[1]) << 8 | data[2]) * 4;
        if (cut < target.size() && (data[0] & 0x80)) target.resize(cut);
        for (size_t i = 3; i + 2 < size; i += 3) {
            if (target.empty()) break;
            const size_t at = (size_t(data[i]) << 8 | data[i + 1]) % target.size();
            target[at] = data[i + 2];
        }
    }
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
    std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
    (void)quiet;
    (void)build_tfrag_meshes(w.commands(), level, buffers, images, meshes, materials);
    w.apply_commands();
    return 0;
}
