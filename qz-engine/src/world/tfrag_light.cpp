/*
 * Relights terrain fragments from a level's directional lights and a normal table, both read from
 * the data directory. light_tfrags joins the two halves: read_tfrag_light_inputs does the file
 * reading and parsing that can fail, and bake_tfrags then rewrites the fragments in place, so a
 * failed read leaves them as they were.
 */
#include "qz-engine/src/world/tfrag_light.hpp"

#include <optional>

#include <fmt/format.h>

#include "engine-cache/src/store.hpp"
#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-formats/src/world/light_bake.hpp"

namespace qz::engine {

void bake_tfrags(std::vector<formats::Tfrag>& tfrags, const formats::DirectionalLights& lights,
                 const formats::NormalTable& normals, platform::TaskPool* pool) {
    // Each light word's rows are computed once, by the first fragment that
    // meets it, and every fragment is lit on its own.
    formats::TfragLightMemo memo(lights);
    // Ranges are half-open. The memo and the normal table are shared by the ranges, while a
    // fragment is written only by the range that holds its index.
    platform::parallel_for(pool, tfrags.size(), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) formats::bake_tfrag_lights_in_place(tfrags[i], memo, normals);
    });
}

Res<std::optional<TfragLightInputs>> read_tfrag_light_inputs(const std::filesystem::path& data_dir,
                                                             uint32_t level) {
    // An empty optional inside a successful result means the bake is switched off, which is not an
    // error.
    if (auto v = env_text("QZ_NO_LIGHT"); v && *v != "0") return std::optional<TfragLightInputs>{};
    QZ_TRY(cache::SharedBytes gameplay,
           with_context(cache::read_level_lump(data_dir, level), "decompressing gameplay_ntsc"));
    // The parse failures name the file whose bytes they read.
    TfragLightInputs in;
    // The inner context names the step and the outer one the file: level 3 gives
    // levels/03/gameplay_ntsc.bin.
    QZ_TRY(in.lights,
           with_context(with_context(formats::read_directional_lights(*gameplay), "parsing directional lights"),
                        fmt::format("levels/{:02}/gameplay_ntsc.bin", level)));
    QZ_TRY(std::vector<uint8_t> boot, read_data_file(data_dir, data_dir / "boot/SCUS_010.01"));
    QZ_TRY(in.normals,
           with_context(with_context(formats::read_normal_table(boot, formats::kNormalTableAddress),
                                     "reading the normal table from the boot ELF"),
                        "boot/SCUS_010.01"));
    return std::optional<TfragLightInputs>(std::move(in));
}

Res<bool> light_tfrags(const std::filesystem::path& data_dir, uint32_t level, std::vector<formats::Tfrag>& tfrags,
                       platform::TaskPool* pool) {
    QZ_TRY(std::optional<TfragLightInputs> in, read_tfrag_light_inputs(data_dir, level));
    // The inputs may be dereferenced only after this check.
    if (!in) return false;
    bake_tfrags(tfrags, in->lights, in->normals, pool);
    return true;
}

}  // namespace qz::engine
