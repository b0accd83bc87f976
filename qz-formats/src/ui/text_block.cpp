/*
 * Decodes one language's messages from a text file, copying each text out of the block, then finds
 * them by id and prints their bytes as ASCII. read_language_text only locates the block;
 * read_text_block does the checking.
 */
#include "qz-formats/src/ui/text_block.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace qz::formats {

FResult<std::vector<TextMessage>> read_language_text(Bytes file, uint64_t slot) {
    if (slot >= kLanguageSlots) return FormatError::msg("language out of range");
    // The offsets of the language blocks start at byte 16, so slot 3 is read from byte 28.
    QZ_TRY(uint32_t at, read_u32_at(file, 16 + 4 * slot));
    QZ_TRY(Bytes block, sub_slice(file, at, file.size() - std::min<uint64_t>(at, file.size()), "text block"));
    return read_text_block(block);
}

FResult<std::vector<TextMessage>> read_text_block(Bytes block) {
    QZ_TRY(uint32_t count, read_u32_at(block, 0));
    QZ_TRY(uint32_t size, read_u32_at(block, 4));
    if (count > kMaxTextMessages) return FormatError::msg("implausible text block count");
    // Smaller sizes are raised to the 8-byte header, so a block with messages then fails at its
    // first record.
    if (size < 9) size = 8;
    QZ_TRY(Bytes body, sub_slice(block, 0, size, "text block"));

    std::vector<TextMessage> out;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = 8 + 16 * i;
        QZ_TRY(int32_t text_at, read_i32_at(body, at));
        QZ_TRY(uint32_t id, read_u32_at(body, at + 4));
        QZ_TRY(uint32_t audio, read_u32_at(body, at + 8));
        if (text_at < 0) return FormatError::msg("negative text offset");
        // Offsets count from the block's start. One equal to `size` passes here but finds no NUL
        // below.
        if (uint64_t(text_at) > size) return FormatError::range("message text", text_at, 0, size);
        const auto start = body.begin() + text_at;
        const auto nul = std::find(start, body.end(), uint8_t{0});
        if (nul == body.end()) return FormatError::msg("message text without NUL");
        out.push_back(TextMessage{{start, nul}, id, audio});
    }
    return out;
}

std::span<const uint8_t> message_text(std::span<const TextMessage> messages, uint32_t id) {
    for (const auto& m : messages)
        if (m.id == id) return m.text;
    return {reinterpret_cast<const uint8_t*>(kMissingMessageText.data()), kMissingMessageText.size()};
}

std::string escape_text(std::span<const uint8_t> bytes) {
    std::string out;
    for (uint8_t b : bytes) {
        // The backslash is escaped too, as \x5c, so it cannot be mistaken for the start of an
        // escape.
        if (b >= 32 && b <= 126 && b != '\\')
            out += static_cast<char>(b);
        else
            out += fmt::format("\\x{:02x}", b);
    }
    return out;
}

}  // namespace qz::formats
