/*
 * Turns a level's files into an OcclusionLevel record. The cell grid comes from the core data and
 * the mapping tables from the gameplay data, by a different reader for each game; occlusion_words
 * then joins the tables with the level's tfrags and tie keys into one word list per kind. A read
 * error ends the load with the file's name attached.
 */
#include "qz-engine/src/world/occlusion_level.hpp"

#include <algorithm>

#include "qz-engine/src/level/level_steps.hpp"
#include "qz-formats/src/level/gameplay.hpp"
#include "qz-formats/src/level/kep2_level.hpp"
#include "qz-formats/src/level/occlusion_words.hpp"

namespace qz::engine {

Res<OcclusionLevel> load_occlusion_mappings(const LevelFiles& files, std::span<const formats::Tfrag> tfrags,
                                            const TieLevelData& ties, const MobyLevelData& mobys) {
    OcclusionLevel out;
    const auto& blocks = files.header.blocks;
    // Read only when the header lists the block, so a level without it keeps an empty grid, and
    // cells() and masks() give 0.
    if (std::any_of(blocks.begin(), blocks.end(), [](const formats::CoreBlock& b) { return b.name == "occlusion"; })) {
        QZ_TRY(out.grid, of_level_file(formats::read_occlusion_octants(files.header, files.core), files.names.core));
        if (out.grid->octants) out.octant_override = out.grid->octants->kept;
    }
    std::optional<formats::OcclusionMappings> mappings;
    if (files.header.second_game) {
        QZ_TRY(std::optional<formats::Bytes> section,
               of_level_file(formats::kep2_gameplay_section(files.gameplay, "occlusion_mappings"), files.names.gameplay));
        // A missing section is no error: the mappings stay empty and the mode ends up Off.
        if (section) {
            QZ_TRY(formats::OcclusionMappings m,
                   of_level_file(formats::read_occlusion_mapping_section(*section), files.names.gameplay));
            mappings = std::move(m);
        }
    } else {
        QZ_TRY(mappings, of_level_file(formats::read_occlusion_mappings(files.gameplay), files.names.gameplay));
    }
    // A tie instance's key is its occlusion index. The moby load step does
    // not hand its instance records on yet: until it does, the level has no
    // moby words to map.
    std::vector<uint32_t> tie_keys;
    tie_keys.reserve(ties.instances.size());
    for (const formats::TieInstance& t : ties.instances) tie_keys.push_back(static_cast<uint32_t>(t.occlusion_index));
    (void)mobys;
    const formats::OcclusionWords words = formats::occlusion_words(mappings, tfrags, tie_keys, {});
    out.tfrag_words = words.tfrags;
    out.tie_words = words.ties;
    out.moby_words = words.mobys;
    out.tfrags_out_of_date = words.tfrag_fallback;
    out.ties_positional = words.ties_in_order;
    // The mode depends on the mappings alone; a level with mappings but no grid still starts
    // Active.
    out.mode = mappings ? formats::OcclusionMode::Active : formats::OcclusionMode::Off;
    return out;
}

}  // namespace qz::engine
