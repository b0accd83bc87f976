// Core index and core data of any shape: the header parse, every block cut,
// and the readers that work over the blocks.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/level/level_core.hpp"
#include "qz-formats/src/world/texture.hpp"

using namespace qz::formats;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes all(data, size);
    // The first 512 bytes (or fewer) are the index; the rest the core data and gs_ram halves.
    const size_t split = size < 512 ? size : 512;
    const Bytes index = all.first(split), rest = all.subspan(split);
    const Bytes core = rest.first(rest.size() / 2), gs = rest.subspan(rest.size() / 2);
    for (bool second : {false, true}) {
        auto h = parse_core_header(index, second, core.size());
        if (!h.ok()) continue;
        for (const auto& b : h->blocks) (void)find_core_block(h->blocks, core, b.name);
        (void)read_level_textures(*h, core, gs);
        for (const auto& e : h->tfrag_textures) (void)read_mip_textures(h->blocks, core, gs, e);
        for (const auto& s : h->shrub_classes) (void)read_billboard_mip_pictures(gs, shrub_billboard(s));
    }
    for (auto p : {LevelWadPart::Data, LevelWadPart::CoreBank, LevelWadPart::Gameplay, LevelWadPart::Occlusion})
        (void)level_wad_part(all, p);
    (void)level_wad_header(all);
    return 0;
}
