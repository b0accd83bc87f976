// The message tables as JSON, one file per language slot: a level's help
// messages from its gameplay file and the global table of all_text.bin. Each
// message carries a readable rendering and its stored bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "qz-extract/src/export/export_files.hpp"
#include "qz-formats/src/ui/text_block.hpp"

namespace qz::extract {

// The language slots' names, in file names and in the documents.
inline constexpr std::array<std::string_view, formats::kLanguageSlots> kTextSlotNames = {
    "en", "slot1", "fr", "de", "es", "it", "slot6", "slot7",
};

// {"source", "scope", "language", "slot", "encoding", "messages"}; each message
// {"id", "help_audio", "text", "bytes"}.
JsonValue text_messages_json(std::string_view source, std::string_view scope, uint32_t slot,
                             std::span<const formats::TextMessage> messages);

// text/levels/NN/<slot>.json for every slot with messages; a slot that does
// not read is noted.
XResult<void> export_level_text(const fs::path& data, ExportContext& ctx, uint32_t level);
// text/global/all_text/<slot>.json for every slot with messages.
XResult<void> export_global_text(const fs::path& data, ExportContext& ctx);

}  // namespace qz::extract
