// Cut-scene data of any shape: chunks as unpacked bytes (both regions), scene
// lumps, and level scene records over a region file.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/level/scene.hpp"

using namespace qz::formats;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes all(data, size);
    for (auto region : {SceneRegion::Ntsc, SceneRegion::Pal}) {
        for (uint64_t index : {0, 1}) {
            auto chunk = read_scene_chunk(all, index, region);
            if (!chunk.ok()) continue;
            std::vector<SceneChunk> one{*chunk};
            if (auto scene = assemble_scene(0, region, std::move(one)); scene.ok()) {
                (void)scene_cut_ticks(*scene);
                (void)scene_actor_words(*scene);
            }
        }
    }
    (void)load_scene_lump(all, 1, SceneRegion::Ntsc);
    LevelHeaderBytes header{};
    const size_t n = std::min<size_t>(size, header.size());
    std::copy(data, data + n, header.begin());
    for (uint64_t scene = 0; scene < kSceneRecordCount; ++scene)
        (void)load_level_scene(header, all.subspan(n), scene, SceneRegion::Ntsc);
    return 0;
}
