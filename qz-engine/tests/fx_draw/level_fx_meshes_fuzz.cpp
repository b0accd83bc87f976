// The level FX mesh tables over any bytes as a level's program image, for
// every level: never a fault; every index of a table read lies inside the
// vertices read for it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qz-engine/src/fx_draw/level_fx_meshes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto image = qz::formats::parse_overlay_image(qz::formats::Bytes(data, size));
    if (!image.ok()) return 0;
    for (uint32_t level = 0; level < 20; ++level) {
        const qz::engine::LevelFxMeshes fx =
            qz::engine::build_fx_meshes(*image, level, qz::engine::LevelFxMeshReadersOverlay{}, [](const std::string&) {});
        if (fx.nanotech_glow) {
            for (const auto& q : fx.nanotech_glow->glow_quads)
                for (uint16_t i : q)
                    if (i >= fx.nanotech_glow->glow_vertices.size()) std::abort();
            for (const auto& q : fx.nanotech_glow->second_quads)
                for (uint16_t i : q)
                    if (i >= fx.nanotech_glow->second_vertices.size()) std::abort();
        }
        if (fx.bubble_mesh)
            for (const auto& q : fx.bubble_mesh->quads)
                for (const auto& c : q)
                    if (c.position >= fx.bubble_mesh->positions.size() || c.texture >= fx.bubble_mesh->uvs.size())
                        std::abort();
        if (fx.ship_glass && fx.ship_glass->size() != 4) std::abort();
    }
    return 0;
}
