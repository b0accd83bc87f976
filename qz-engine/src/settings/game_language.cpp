/*
 * Picks the text language by trying sources in falling priority, where an empty result passes
 * control to the next step. The running choice and the level's slot mask are atomics that setters
 * may change at any time. The settings-file and system steps are evaluated once and kept, while
 * QZ_LANG is judged again on each call that reaches it, because the mask it is tested against can
 * change with the level.
 */
#include "qz-engine/src/settings/game_language.hpp"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/settings/settings_file.hpp"
#include "qz-formats/src/ui/text_block.hpp"

namespace qz::engine {

namespace {

// Relaxed order suffices for both atomics: each is a lone value and no other data is published
// through it.
std::atomic<uint32_t> g_choice{kNoLanguageChoice};
std::atomic<uint32_t> g_text_slots{0xFF};

// Accepts the same indices that parse_language_code can yield; 1 is refused.
bool disc_language(uint64_t index) { return index == 0 || (index >= 2 && index <= 5); }

void put(std::FILE* f, const std::string& line) {
    std::fputs(line.c_str(), f);
    std::fflush(f);
}

}  // namespace

void set_language_choice(uint32_t index) { g_choice.store(index, std::memory_order_relaxed); }

std::optional<uint32_t> parse_language_code(std::string_view code) {
    std::string c(trim_ws(code));
    for (char& ch : c) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (c == "en") return 0;
    if (c == "fr") return 2;
    if (c == "de") return 3;
    if (c == "es") return 4;
    if (c == "it") return 5;
    return std::nullopt;
}

std::string system_language_code() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const auto v = env_text(name);
        if (!v || v->empty()) continue;
        // Cuts off territory, codeset and modifier: de_DE.UTF-8 gives de. Without such a mark the
        // whole value is kept.
        return v->substr(0, v->find_first_of("_.@"));
    }
    return "C";
}

uint8_t text_slots_with_messages(formats::Bytes gameplay) {
    uint8_t slots = 0;
    for (uint64_t slot = 0; slot < formats::kLanguageSlots; ++slot) {
        // The offset table starts at byte 16 with four bytes per slot, so slot 3 is read at 28. A
        // zero or unreadable offset skips the slot before its texts are parsed.
        auto offset = formats::read_u32_at(gameplay, 16 + 4 * slot);
        if (!offset.ok() || *offset == 0) continue;
        auto messages = formats::read_language_text(gameplay, slot);
        if (messages.ok() && !messages->empty()) slots |= static_cast<uint8_t>(1u << slot);
    }
    return slots;
}

void set_level_text_slots(uint8_t slots) { g_text_slots.store(slots, std::memory_order_relaxed); }

std::optional<uint32_t> settings_language(const std::optional<std::string>& value, std::FILE* err) {
    if (!value) return std::nullopt;
    if (auto n = parse_unsigned(trim_ws(*value), UINT32_MAX); n && disc_language(*n)) return static_cast<uint32_t>(*n);
    put(err, fmt::format("hud: settings file: language = {} is not one of the disc's languages; English\n", *value));
    return std::nullopt;
}

std::optional<uint32_t> system_language(bool deterministic, const std::string& code, std::FILE* out) {
    if (deterministic) return std::nullopt;
    const auto index = parse_language_code(code);
    put(out, fmt::format("hud: system language {}: {}\n", code,
                         index ? fmt::format("language {}", *index) : std::string("English (no text in it)")));
    return index;
}

std::optional<uint32_t> env_language(const std::optional<std::string>& value, uint8_t slots, std::FILE* err) {
    if (!value) return std::nullopt;
    const auto n = parse_unsigned(trim_ws(*value), UINT32_MAX);
    if (!n) return std::nullopt;
    // The range test comes first so that the shift stays small. With mask 0x0D, slot 2 passes (13
    // >> 2 is 3, low bit set) and slot 1 does not.
    if (*n < formats::kLanguageSlots && (slots >> *n) & 1) return static_cast<uint32_t>(*n);
    // Said once per value: game_language runs on every text request.
    static std::mutex mutex;
    static std::set<uint64_t> said;
    std::lock_guard lock(mutex);
    if (said.insert(*n).second)
        put(err, fmt::format("hud: QZ_LANG={} names a language without texts on this disc; ignored\n", *n));
    return std::nullopt;
}

uint32_t game_language() {
    if (const uint32_t choice = g_choice.load(std::memory_order_relaxed); choice != kNoLanguageChoice) return choice;
    const uint8_t slots = static_cast<uint8_t>(g_text_slots.load(std::memory_order_relaxed));
    if (auto n = env_language(env_text("QZ_LANG"), slots, stderr)) return *n;
    // A function-local static: the file is read, and its notice printed, only on the first call
    // that gets this far.
    static const std::optional<uint32_t> from_settings = settings_language(settings_read_key("language"), stderr);
    if (from_settings) return *from_settings;
    static const std::optional<uint32_t> from_system =
        system_language(deterministic_mode(), system_language_code(), stdout);
    if (from_system) return *from_system;
    return 0;
}

}  // namespace qz::engine
