// A level's description: the ten JSON files of levels/NN/ that list what the
// gameplay file places (mobys, ties, shrubs, volume shapes, paths, grind
// paths, sound instances, environment sample points, fog zones) and the
// level's own settings, values as stored. Also the small JSON helpers that the
// other exporters share.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "qz-extract/src/export/export_files.hpp"
#include "qz-formats/src/level/gameplay.hpp"
#include "qz-formats/src/level/paths.hpp"
#include "qz-formats/src/level/sound_defs.hpp"
#include "qz-formats/src/moby/moby_instances.hpp"
#include "qz-formats/src/world/shrub.hpp"
#include "qz-formats/src/world/tie.hpp"

namespace qz::extract {

// {"source", "table", "note", "count", "items"} in that order.
JsonValue table_document(std::string_view source, std::string_view table, std::string_view note, JsonArray items);
// "{source} {label}: {error}" into the run's skipped list.
void note_skipped_section(ExportContext& ctx, std::string_view source, std::string_view label,
                          formats::FormatError error);
// Two lower-case hex digits per byte, no separators.
JsonValue bytes_to_hex(std::span<const uint8_t> bytes);
// One "0x..." text (no leading zeros) per word.
JsonValue hex_words_json(std::span<const uint32_t> words);

JsonValue moby_instance_json(const formats::MobyInstanceRecord& r, uint64_t index, const formats::PvarBlocks& pvars);
JsonValue tie_instance_json(const formats::TieInstance& t, uint64_t index);
JsonValue shrub_instance_json(const formats::ShrubInstance& s, uint64_t index);
JsonValue volume_json(const formats::ShapeRecord& r);
JsonValue path_json(const formats::PathPoints& points, uint64_t index);
JsonValue grind_path_json(const formats::GrindPath& g, uint64_t index);
// `pvar`: the instance's block, or null.
JsonValue sound_instance_json(const formats::SoundInstance& s, uint64_t index, JsonValue pvar);
JsonValue env_sample_point_json(const formats::EnvSamplePoint& p, uint64_t index);
JsonValue fog_side_json(const formats::Record128& r, size_t at);
JsonValue fog_zone_json(const formats::Record128& r, const formats::Record16& circle, uint64_t index);
JsonValue ship_json(const std::array<formats::Ps2Float, 4>& placement);

// Writes levels/NN/{mobys, ties, shrubs, volumes, paths, grind_paths,
// sound_instances, env_sample_points, fog_zones, level}.json; a section that
// does not read is noted and its files left out.
XResult<void> export_level_json(const fs::path& data, ExportContext& ctx, uint32_t level);

}  // namespace qz::extract
