// Which language the game's texts are shown in: a choice made in the running
// game wins, then QZ_LANG, then the settings file, then the system's own
// language, then English. Readers of texts ask on every use, so a change in
// the options takes effect at the next request.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "qz-formats/src/containers/bytes.hpp"

namespace qz::engine {

// The language index, used unchanged as the text slot of a level (0 English,
// 2 French, 3 German, 4 Spanish, 5 Italian). Callable from any thread.
uint32_t game_language();

// The options page's pick; all bits set clears it.
inline constexpr uint32_t kNoLanguageChoice = UINT32_MAX;
void set_language_choice(uint32_t index);

// "en", "fr", "de", "es", "it" (trimmed, any case) give 0, 2, 3, 4, 5.
std::optional<uint32_t> parse_language_code(std::string_view code);

// The user's interface language as a code: the language part of LC_ALL,
// LC_MESSAGES or LANG (the first that is set and not empty), "C" when none is.
std::string system_language_code();

// The text slots of a gameplay file that hold messages (bit i for slot i):
// QZ_LANG names a slot directly, and a slot without a text block would read
// another part of the file as texts.
uint8_t text_slots_with_messages(formats::Bytes gameplay);
// Published by whoever installs a level; until then every slot of the table counts.
void set_level_text_slots(uint8_t slots);

// The steps of game_language, apart, for the tests.
// The settings file's "language" value: 0, 2, 3, 4 or 5, else a notice on `err`.
std::optional<uint32_t> settings_language(const std::optional<std::string>& value, std::FILE* err);
// Nothing (and no line) in frame-exact mode; otherwise the code's index, with
// the "hud: system language" line on `out`.
std::optional<uint32_t> system_language(bool deterministic, const std::string& code, std::FILE* out);
// QZ_LANG's value when it names a slot with texts; otherwise nothing, said
// once per value on `err`.
std::optional<uint32_t> env_language(const std::optional<std::string>& value, uint8_t slots, std::FILE* err);

}  // namespace qz::engine
