#include "qz-engine/src/world/tfrag_light.hpp"

#include <fmt/format.h>

#include "engine-cache/src/store.hpp"
#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-formats/src/world/light_bake.hpp"

namespace qz::engine {

void bake_tfrags(std::vector<formats::Tfrag>& tfrags, const formats::DirectionalLights& lights,
                 const formats::NormalTable& normals, platform::TaskPool* pool) {
    // The light words gathered, each one's rows computed once, then every
    // vertex from them.
    formats::TfragLightTable table(lights);
    platform::parallel_for(pool, tfrags.size(), [&](size_t begin, size_t end) {
        table.add_words(std::span<const formats::Tfrag>(tfrags).subspan(begin, end - begin));
    });
    table.index_words();
    platform::parallel_for(pool, table.word_count(), [&](size_t begin, size_t end) { table.compute(begin, end); });
    platform::parallel_for(pool, tfrags.size(), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) formats::bake_tfrag_lights_in_place(tfrags[i], table, normals);
    });
}

Res<bool> light_tfrags(const std::filesystem::path& data_dir, uint32_t level, std::vector<formats::Tfrag>& tfrags,
                       platform::TaskPool* pool) {
    if (auto v = env_text("QZ_NO_LIGHT"); v && *v != "0") return false;
    QZ_TRY(cache::SharedBytes gameplay,
           with_context(cache::read_level_lump(data_dir, level), "decompressing gameplay_ntsc"));
    // The parse failures name the file whose bytes they read.
    QZ_TRY(formats::DirectionalLights lights,
           with_context(with_context(formats::read_directional_lights(*gameplay), "parsing directional lights"),
                        fmt::format("levels/{:02}/gameplay_ntsc.bin", level)));
    QZ_TRY(std::vector<uint8_t> boot, read_data_file(data_dir, data_dir / "boot/SCUS_010.01"));
    QZ_TRY(formats::NormalTable normals,
           with_context(with_context(formats::read_normal_table(boot, formats::kNormalTableAddress),
                                     "reading the normal table from the boot ELF"),
                        "boot/SCUS_010.01"));
    bake_tfrags(tfrags, lights, normals, pool);
    return true;
}

}  // namespace qz::engine
