/*
 * Writes the messages of a level's gameplay file and of the global text file as JSON, one file per
 * language slot. Both exporters walk the slots, parse each on its own and share text_messages_json
 * for the document. A slot that does not parse is noted and passed over, while an unreadable
 * source or a failed write ends the export with an error.
 */
#include "qz-extract/src/export/text.hpp"

#include <fmt/format.h>

#include "qz-extract/src/export/level_json.hpp"

namespace qz::extract {

JsonValue text_messages_json(std::string_view source, std::string_view scope, uint32_t slot,
                             std::span<const formats::TextMessage> messages) {
    JsonValue doc = json_obj_with_str(JsonValue::object(), "source", source);
    doc = json_obj_with_str(std::move(doc), "scope", scope);
    // The slot must be below kLanguageSlots, since at() throws for a larger one.
    doc = json_obj_with_str(std::move(doc), "language", kTextSlotNames.at(slot));
    doc = json_obj_with_u32(std::move(doc), "slot", slot);
    doc = json_obj_with_str(
        std::move(doc), "encoding",
        "text: printable ASCII as is, other bytes as \\xNN (strings::display); bytes: stored, hex");
    JsonArray list;
    list.reserve(messages.size());
    for (const formats::TextMessage& m : messages) {
        JsonValue o = json_obj_with_i32(JsonValue::object(), "id", static_cast<int32_t>(m.id));
        o = json_obj_with_i32(std::move(o), "help_audio", static_cast<int32_t>(m.audio));
        o = json_obj_with_string(std::move(o), "text", formats::escape_text(m.text));
        o = json_obj_with_value(std::move(o), "bytes", bytes_to_hex(m.text));
        list.push_back(std::move(o));
    }
    return json_obj_with_value(std::move(doc), "messages", JsonValue(std::move(list)));
}

XResult<void> export_level_text(const fs::path& data, ExportContext& ctx, uint32_t level) {
    const std::string source = level_folder_path(level, "gameplay_ntsc.bin");
    QZ_TRY(ByteBuffer file, read_packed_archive_file(data, source));
    const std::string scope = fmt::format("level {:02}", level);
    for (uint32_t slot = 0; slot < formats::kLanguageSlots; ++slot) {
        auto messages = formats::read_language_text(Bytes(file), slot);
        if (!messages) {
            note_skipped(ctx, fmt::format("{} text slot {}: {}", source, slot, messages.error().message()));
            continue;
        }
        // A slot that parses but holds no messages leaves neither a file nor a note.
        if (messages->empty()) continue;
        const std::string rel = fmt::format("text/levels/{:02}/{}.json", level, kTextSlotNames.at(slot));
        QZ_CHECK(write_json_file(ctx, rel, text_messages_json(source, scope, slot, *messages)));
    }
    return {};
}

XResult<void> export_global_text(const fs::path& data, ExportContext& ctx) {
    constexpr std::string_view kSource = "global/all_text.bin";
    QZ_TRY(ByteBuffer file, read_archive_file(data, kSource));
    const Bytes all(file);
    // The file starts with one 4-byte offset per slot, and the loop ends at the first offset that
    // is not wholly inside it. With 10 bytes, slots 0 and 1 are read; slot 2 would need 12.
    for (uint32_t slot = 0; slot < formats::kLanguageSlots && all.size() >= 4 * (uint64_t{slot} + 1); ++slot) {
        const uint32_t at = formats::load_le32(all.data() + 4 * slot);
        // An offset equal to the size passes and gives the reader an empty span; a larger one must
        // stop here, because subspan is undefined past the end.
        if (at > all.size()) {
            note_skipped(ctx, fmt::format("{} slot {}: offset {:#x} past the end", kSource, slot, at));
            continue;
        }
        // The span runs to the end of the file, not to the next slot's offset, so the reader is
        // told no length for the block.
        auto messages = formats::read_text_block(all.subspan(at));
        if (!messages) {
            note_skipped(ctx, fmt::format("{} slot {}: {}", kSource, slot, messages.error().message()));
            continue;
        }
        if (messages->empty()) continue;
        const std::string rel = fmt::format("text/global/all_text/{}.json", kTextSlotNames.at(slot));
        QZ_CHECK(write_json_file(ctx, rel, text_messages_json(kSource, "global", slot, *messages)));
    }
    return {};
}

}  // namespace qz::extract
