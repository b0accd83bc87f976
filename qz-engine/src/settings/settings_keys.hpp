// The keys of the settings file and the values each takes. The file's
// readers get no value for a line whose value breaks its key's form, so that
// they keep their defaults; the first read of a file reports each line that
// is not a setting, or whose value breaks its form, once, with the file and
// the line number.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz::engine {

struct SettingsKey {
    const char* key;
    const char* form;  // for the report: "original, off, 2x, 4x or 8x"
    // True when a value (as the reader takes it: trimmed, unquoted) follows
    // the form; null: any value, or the key's reader words its own report.
    bool (*valid)(std::string_view value);
    const char* fallback;  // what a reader does without the line
};

std::span<const SettingsKey> settings_keys();
const SettingsKey* find_settings_key(std::string_view key);

// True unless the key is known and its value breaks its form.
bool settings_value_valid(std::string_view key, std::string_view value);

// One line per line of `text` that is neither blank, a comment, a section
// header nor `key = value` of a known key with a value that follows its
// form: "render settings: <path>, line 3: anti_aliasing = \"purple\" is not
// original, off, 2x, 4x or 8x; using original".
std::vector<std::string> settings_file_problems(const std::filesystem::path& path, std::string_view text);

}  // namespace qz::engine
