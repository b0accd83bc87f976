// The tie, shrub and sky load steps and their builds on damaged copies of a
// synthetic level with ties, shrubs (with billboards) and a sky with star
// records: the input names a file (core index, core data, GS memory image
// or gameplay file), where to cut it, and byte edits, so that the runs stay
// near a level that reads. Whatever reads goes on through the builds.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/src/app.hpp"
#include "qz-engine/src/game_camera.hpp"
#include "qz-engine/src/level_load.hpp"
#include "qz-engine/src/world/shrub_billboard.hpp"
#include "qz-engine/src/world/shrub_render.hpp"
#include "qz-engine/src/world/sky_level.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-engine/src/world/tie_render.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

using namespace qz;
using namespace qz::engine;

namespace {

struct Base {
    std::vector<uint8_t> index, core, gs_ram, gameplay;
    platform::App app;  // holds the fog buffer the materials bind
};

Base& base() {
    static Base* b = [] {
        auto* out = new Base;
        test_support::SyntheticLevelSpec spec;
        spec.ties = 3;
        spec.shrubs = 2;
        spec.sky = true;
        spec.sky_star_records = 2;
        const auto files = test_support::first_game_level_files(1, spec);
        const auto plain = test_support::first_game_level_plain(1, spec);
        out->index = files.at("levels/01/core_index.bin");
        out->gs_ram = files.at("levels/01/gs_ram.bin");
        out->core = plain.at("levels/01/core_data.bin");
        out->gameplay = plain.at("levels/01/gameplay_ntsc.bin");
        // The builds print their lines and warnings; the fuzzer's own report goes to stderr.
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
    std::vector<uint8_t> index = b.index, core = b.core, gs = b.gs_ram, gameplay = b.gameplay;
    if (size >= 3) {
        std::vector<uint8_t>* files[] = {&index, &core, &gs, &gameplay};
        std::vector<uint8_t>& target = *files[data[0] % 4];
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
    if (auto sky = load_sky_level_data(header->blocks, core, 1); sky.ok()) level.sky = std::move(sky).value();
    auto ties = load_tie_level_data(*header, core, gs, gameplay, {});
    auto shrubs = load_shrub_level_data(*header, core, gs, gameplay, {});
    if (ties.ok()) level.ties = std::move(ties).value();
    if (shrubs.ok()) level.shrubs = std::move(shrubs).value();
    level.occlusion.tie_words.assign(level.ties.instances.size(), 0);
    platform::World w;
    platform::StorageBuffers buffers;
    platform::Images images;
    platform::Meshes meshes;
    TieMaterials tie_materials;
    ShrubMaterials shrub_materials;
    BillboardMaterials billboard_materials;
    SkyMaterials sky_materials;
    (void)build_ties(w.commands(), level, meshes, images, tie_materials, buffers);
    (void)build_shrubs(w.commands(), level, meshes, images, shrub_materials, buffers);
    (void)update_billboards(w.commands(), level.shrubs, meshes, images, billboard_materials, buffers);
    if (level.sky)
        (void)build_sky_shell_meshes(w.commands(), *level.sky, true, 1, platform::RenderLayers::layer(1), meshes,
                                     images, sky_materials);
    w.apply_commands();
    return 0;
}
