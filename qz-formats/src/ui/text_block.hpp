// Message text blocks: a count and a table of {text offset, message id, audio
// value} entries pointing at NUL-terminated byte strings in the game's own
// character set. A level's gameplay file holds one block per language slot.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"

namespace qz::formats {

struct TextMessage {
    std::vector<uint8_t> text;  // stored as read, without decoding
    uint32_t id = 0;
    uint32_t audio = 0;
    bool operator==(const TextMessage&) const = default;
};

inline constexpr size_t kLanguageSlots = 8;
inline constexpr uint32_t kMaxTextMessages = 65536;
inline constexpr std::string_view kMissingMessageText = "Paradox! This message does not exist";

// The block of one language slot (0 .. 7), found through the offsets at bytes
// 16 .. 47 of the gameplay file.
FResult<std::vector<TextMessage>> read_language_text(Bytes file, uint64_t slot);
FResult<std::vector<TextMessage>> read_text_block(Bytes block);
// The text of the first message with this id, or the fixed fallback text.
std::span<const uint8_t> message_text(std::span<const TextMessage> messages, uint32_t id);
// Printable form for logs: bytes 32..126 except '\' stay, the rest become \xNN.
std::string escape_text(std::span<const uint8_t> bytes);

}  // namespace qz::formats
