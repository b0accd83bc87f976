/*
 * Finds the render settings file, reads one key from it and writes one key back as plain "key =
 * value" lines. A read resolves the path, loads the whole text and scans it for the key. A write
 * does the same, swaps or adds the key's line in the text and replaces the file through a
 * temporary one. The text is not cached between calls, so an edit made on disk is seen by the next
 * read. A failed write is reported on stderr, while a failed read gives no value, just like a
 * missing key.
 */
#include "qz-engine/src/settings_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/src/determinism.hpp"
#include "qz-engine/src/env.hpp"

namespace qz::engine {

namespace fs = std::filesystem;

namespace {

// The views point into text, so text must outlive them. A final newline adds no empty last line:
// "a\r\nb\n" gives "a" and "b", and empty text gives no lines.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// Copies only when no current file exists, so settings already saved are not overwritten. A
// failure is printed and the caller goes on without the old values.
void carry_over_old_file(const fs::path& app_data) {
    const fs::path old_file = app_data / "vostrel" / "settings.toml";
    const fs::path current = app_data / "quelm" / "settings.toml";
    std::error_code ec;
    if (fs::exists(fs::status(current, ec))) return;
    if (!fs::is_regular_file(old_file, ec)) return;
    fs::create_directories(current.parent_path(), ec);
    if (!ec) fs::copy_file(old_file, current, ec);
    if (ec) {
        std::fprintf(stderr, "render settings: could not copy the old settings file: %s\n", ec.message().c_str());
        return;
    }
    std::printf("render settings: copied %s to %s (the old file is kept)\n", old_file.c_str(), current.c_str());
}

enum class ReadStatus { Ok, Missing, Unreadable };
struct FileText {
    ReadStatus status;
    std::string text;
    std::string error;
};

FileText read_file(const fs::path& path) {
    // Cleared so that the errno tested below comes from this open. A stale ENOENT would make an
    // unreadable file look missing, and a write would then replace it.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errno == ENOENT) return {ReadStatus::Missing, {}, {}};
        return {ReadStatus::Unreadable, {}, std::strerror(errno ? errno : EIO)};
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return {ReadStatus::Unreadable, {}, "read error"};
    std::string text = ss.str();
    // A directory opens but yields nothing and sets failbit on the read.
    std::error_code ec;
    if (fs::is_directory(path, ec)) return {ReadStatus::Unreadable, {}, "it is a folder"};
    if (!valid_utf8(text)) return {ReadStatus::Unreadable, {}, "it is not UTF-8 text"};
    return {ReadStatus::Ok, std::move(text), {}};
}

// Writes through "<path>.<pid>.partial" and renames over the file.
std::optional<std::string> write_replacing(const fs::path& path, const std::string& text) {
    // The temporary file sits in the same folder, so the rename stays within one file system. The
    // pid keeps two processes from writing to the same one.
    const fs::path tmp = fs::path(path.string() + fmt::format(".{}.partial", ::getpid()));
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return std::strerror(errno);
    const bool wrote = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Kept at once, because the flush, close and remove below can change errno.
    const int write_errno = errno;
    // The data is pushed to disk before the rename, so that a crash does not leave the real name
    // on a half-written file.
    const bool flushed = std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
    const int flush_errno = errno;
    if (std::fclose(f) != 0 || !wrote || !flushed) {
        std::error_code ec;
        fs::remove(tmp, ec);
        return std::strerror(!wrote ? write_errno : flush_errno ? flush_errno : EIO);
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return ec.message();
    }
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> app_data_folder() {
    if (auto v = env_non_empty("APPDATA")) return fs::path(*v);
    if (auto v = env_non_empty("XDG_CONFIG_HOME")) return fs::path(*v);
    if (auto v = env_non_empty("HOME")) return fs::path(*v) / ".config";
    return std::nullopt;
}

namespace {

struct Location {
    std::optional<fs::path> path;
    std::optional<fs::path> app_data;  // set when the path is the application-data default
};

// QZ_SETTINGS_FILE is looked at before deterministic mode, so a path named there holds in that
// mode too. Empty or "0" means no file.
Location locate_settings_file() {
    if (const auto v = env_raw("QZ_SETTINGS_FILE")) {
        if (v->empty() || *v == "0") return {};
        return {fs::path(*v), std::nullopt};
    }
    if (deterministic_mode()) return {};
    const auto app_data = app_data_folder();
    if (!app_data) return {};
    return {*app_data / "quelm" / "settings.toml", app_data};
}

}  // namespace

// Names the path without the copy of the old file that settings_file_path can trigger.
std::optional<fs::path> settings_file_location() { return locate_settings_file().path; }

std::optional<fs::path> settings_file_path() {
    const Location where = locate_settings_file();
    if (where.app_data) {
        // One attempt per process. Threads that arrive during the copy wait for it, so they do not
        // read the new path too early.
        static std::once_flag carried;
        std::call_once(carried, [&] { carry_over_old_file(*where.app_data); });
    }
    return where.path;
}

// The first line whose trimmed left side equals the key wins, and section headings play no part. A
// commented-out line does not match, since its '#' belongs to the left side.
std::optional<std::string> settings_value_in(std::string_view text, std::string_view key) {
    for (std::string_view line : split_lines(text)) {
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        if (trim_ws(line.substr(0, eq)) != key) continue;
        std::string_view value = line.substr(eq + 1);
        // The value ends at the first '#', even within quotes. What follows '=' in hud = "sharp" #
        // note is cut to "sharp", trimmed, then stripped of its quotes.
        value = value.substr(0, value.find('#'));
        value = trim_ws(value);
        while (!value.empty() && value.front() == '"') value.remove_prefix(1);
        while (!value.empty() && value.back() == '"') value.remove_suffix(1);
        return std::string(value);
    }
    return std::nullopt;
}

// Replaces each line that sets the key, because settings_value_in would return a leftover earlier
// duplicate. A replaced line loses its trailing comment.
std::string settings_with_key(std::string_view text, std::string_view key, std::string_view value) {
    const std::string entry = fmt::format("{} = {}", key, value);
    std::vector<std::string> lines;
    bool replaced = false;
    for (std::string_view line : split_lines(text)) {
        const size_t eq = line.find('=');
        const bool comment = trim_ws_start(line).starts_with('#');
        if (eq != std::string_view::npos && !comment && trim_ws(line.substr(0, eq)) == key) {
            lines.push_back(entry);
            replaced = true;
        } else {
            lines.emplace_back(line);
        }
    }
    // There are no lines just when the text is empty, which is also what a missing file gives, so
    // a new file starts with the header.
    if (lines.empty()) lines.push_back(kSettingsHeader);
    if (!replaced) lines.push_back(entry);
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

std::optional<std::string> settings_read_key(std::string_view key) {
    const auto path = settings_file_path();
    if (!path) return std::nullopt;
    const FileText file = read_file(*path);
    if (file.status != ReadStatus::Ok) return std::nullopt;
    return settings_value_in(file.text, key);
}

void settings_write_key(std::string_view key, std::string_view value) {
    const auto path = settings_file_path();
    if (!path) return;
    const FileText file = read_file(*path);
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "render settings: could not write %s: %s\n", path->c_str(), why.c_str());
    };
    // Rewriting a file we could not read would throw away whatever it holds.
    if (file.status == ReadStatus::Unreadable)
        return fail(fmt::format("the file could not be read ({}); it is left as it is", file.error));
    const std::string text = settings_with_key(file.text, key, value);
    std::error_code ec;
    if (path->has_parent_path()) fs::create_directories(path->parent_path(), ec);
    if (ec) return fail(ec.message());
    if (auto err = write_replacing(*path, text)) return fail(*err);
    std::printf("render settings: saved %.*s = %.*s to %s\n", int(key.size()), key.data(), int(value.size()),
                value.data(), path->c_str());
}

}  // namespace qz::engine
