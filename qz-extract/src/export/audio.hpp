// The sound data as WAV files with JSON descriptions: each level's sound bank,
// music and speech streams and music track table, and the global bank, music
// stream and voice folders. ADPCM is decoded here to 16-bit PCM.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qz-extract/src/export/export_files.hpp"
#include "qz-extract/src/export/wav.hpp"
#include "qz-formats/src/sound/sound_bank.hpp"

namespace qz::extract {

// 28 samples for every whole 16-byte block, the history carried across them;
// a trailing partial block is left out.
std::vector<int16_t> decode_vag_blocks(std::span<const uint8_t> adpcm);
// The blocks of one bank sample, from its offset for its block count.
std::vector<int16_t> vag_to_pcm(std::span<const uint8_t> sample_data, const formats::SampleInfo& sample);
// The index of the sample that starts at `offset` (the samples ascend by offset).
std::optional<uint64_t> sample_index_for_offset(std::span<const formats::SampleInfo> samples, uint64_t offset);
// {"kind", "delay", "data"}, and "tone" for a tone grain.
JsonValue tone_json(const formats::Grain& grain, std::span<const formats::SampleInfo> samples);
// {"start", "end", "unit"}, or null.
JsonValue loop_json(std::optional<WavLoop> loop);

XResult<void> export_vag(ExportContext& ctx, std::string_view wav_path, std::string_view source, Bytes bytes);
XResult<void> export_vag_folder(const fs::path& data, ExportContext& ctx, std::string_view source_folder,
                                std::string_view out_folder);
XResult<void> export_sound_bank(ExportContext& ctx, std::string_view base, std::string_view source, Bytes bytes);
XResult<void> export_level_audio(const fs::path& data, ExportContext& ctx, uint32_t level);
XResult<void> export_global_audio(const fs::path& data, ExportContext& ctx);

}  // namespace qz::extract
