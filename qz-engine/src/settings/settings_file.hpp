// The player's options file: plain `key = value` lines, read and written one
// key at a time. Lines that are not key lines are kept exactly as they are.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qz::engine {

// APPDATA where set, else $XDG_CONFIG_HOME, else ~/.config (each non-empty).
std::optional<std::filesystem::path> app_data_folder();

// QZ_SETTINGS_FILE ("0" or empty: none); none in frame-exact mode; else
// settings.toml in the folder "quelm" of the application-data folder, after
// the one-time carry-over of an older file.
std::optional<std::filesystem::path> settings_file_path();
// Where the settings file lives, without the carry-over and also in
// frame-exact mode (which reads no settings): for the crash log, which fixes
// its place at start and is written in every mode.
std::optional<std::filesystem::path> settings_file_location();

// The value of the first line of the key; nothing when there is no file, it
// cannot be read, no line has the key, or the value breaks the key's form
// (settings_keys.hpp). The first read of each version of the file reports its
// faulty lines on standard error.
std::optional<std::string> settings_read_key(std::string_view key);
// Sets the key in the file, writing a temporary file that replaces the old
// one only when complete. A file that exists but cannot be read is left alone.
void settings_write_key(std::string_view key, std::string_view value);

// The text-level halves of the two, for callers that hold the text.
std::optional<std::string> settings_value_in(std::string_view text, std::string_view key);
std::string settings_with_key(std::string_view text, std::string_view key, std::string_view value);

inline constexpr const char* kSettingsHeader =
    "# Quelm port settings (Port Options page; QZ_GFX_* switches override at start)";

}  // namespace qz::engine
