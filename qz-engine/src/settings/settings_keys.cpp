/*
 * Holds the table of known settings keys and judges text against it in two ways. One check takes a
 * single key and value and answers yes or no; the other walks a whole file text and words a
 * message for each faulty line. Both look the key up in the same table and call the same form
 * check, so a known key's value gets the same verdict from either. Messages go back to the caller;
 * nothing is printed here.
 */
#include "qz-engine/src/settings/settings_keys.hpp"

#include <fmt/format.h>

#include "core/src/text_format.hpp"
#include "core/src/utf8.hpp"
#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/settings/settings_file.hpp"
#include "qz-engine/src/settings/value_forms.hpp"

namespace qz::engine {

namespace {

bool number(std::string_view v) { return parse_unsigned(trim_ws(v), UINT32_MAX).has_value(); }
bool on_off(std::string_view v) {
    v = trim_ws(v);
    return v == "on" || v == "off";
}

// The form and fallback texts are pasted into "is not ...; using ...", so each must read on from
// those words. A null check accepts every value of its key.
constexpr SettingsKey kKeys[] = {
    {"anti_aliasing", "original, off, 2x, 4x or 8x", forms::anti_aliasing, "the msaa line, else original"},
    {"hud", "original or sharp", forms::hud, "original"},
    {"textures", "original, smooth or sharp", forms::textures, "original"},
    {"detail", "original, far, farther or maximum", forms::detail, "original"},
    // The older form of anti_aliasing: 2, 4 and 8 samples; other numbers are off.
    {"msaa", "a sample count", number, "original"},
    {"shadows", "on or off", on_off, "on"},
    {"aspect", "4:3, 16:10, 16:9 or fill", forms::aspect, "4:3"},
    {"resolution", "window, 416p, 720p, 1080p, 1440p or 2160p", forms::resolution, "window"},
    {"fullscreen", "0 or 1", forms::zero_or_one, "windowed"},
    // The disc's languages are known only once its texts are read: that
    // reader says a number of no language on the disc.
    {"language", "a language number", number, "the system's language"},
    {"memcard_dir", "a folder", nullptr, "the default memory-card folder"},
};

// The line's text before the first "=" and the value as the reader takes it.
struct KeyLine {
    // Points into the line handed to key_line, so it must not outlive that text; the value is a
    // copy.
    std::string_view key;
    std::string value;
};
std::optional<KeyLine> key_line(std::string_view line) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    // For msaa = "4" # old, the key is msaa and the value 4. The lookup below always finds the
    // key, since it splits this one line at the same first "=" and trims the same way.
    KeyLine out{trim_ws(line.substr(0, eq)), {}};
    // The reader's own rule for the value (comment cut, trimmed, unquoted).
    out.value = settings_value_in(line, out.key).value_or("");
    return out;
}

}  // namespace

std::span<const SettingsKey> settings_keys() { return kKeys; }

const SettingsKey* find_settings_key(std::string_view key) {
    for (const SettingsKey& k : kKeys)
        if (key == k.key) return &k;
    return nullptr;
}

bool settings_value_valid(std::string_view key, std::string_view value) {
    const SettingsKey* k = find_settings_key(key);
    // An unknown key passes here, and so does a key with a null check; only the file report faults
    // the unknown one.
    return !k || !k->valid || k->valid(value);
}

std::vector<std::string> settings_file_problems(const std::filesystem::path& path, std::string_view text) {
    std::vector<std::string> out;
    size_t number = 0;
    while (!text.empty()) {
        ++number;
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // A last line without a newline takes all that is left, which empties the text and ends
        // the loop.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::string_view trimmed = trim_ws(line);
        if (trimmed.empty() || trimmed.starts_with('#') || (trimmed.starts_with('[') && trimmed.ends_with(']')))
            continue;
        const std::string where = fmt::format("render settings: {}, line {}: ", path.string(), number);
        const std::optional<KeyLine> entry = key_line(line);
        if (!entry) {
            out.push_back(fmt::format("{}{} is not a key = value line; it is ignored", where, debug_str(trimmed)));
            continue;
        }
        const SettingsKey* k = find_settings_key(entry->key);
        if (!k) {
            out.push_back(fmt::format("{}no setting is called {}; the line is ignored", where, debug_str(entry->key)));
        } else if (k->valid && !k->valid(entry->value)) {
            out.push_back(fmt::format("{}{} = {} is not {}; using {}", where, k->key, debug_str(entry->value), k->form,
                                      k->fallback));
        }
    }
    return out;
}

}  // namespace qz::engine
