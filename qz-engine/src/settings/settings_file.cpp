#include "qz-engine/src/settings/settings_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "core/src/atomic_write.hpp"
#include "core/src/files.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/settings/settings_keys.hpp"

namespace qz::engine {

namespace fs = std::filesystem;

namespace {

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

// A line and the line ending that followed it ("\n", "\r\n" or none).
struct Line {
    std::string_view text;
    std::string_view end;
};
std::vector<Line> split_lines_with_ends(std::string_view text) {
    std::vector<Line> lines;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        if (nl == std::string_view::npos) {
            lines.push_back({text, {}});
            break;
        }
        const size_t end = nl > 0 && text[nl - 1] == '\r' ? nl - 1 : nl;
        lines.push_back({text.substr(0, end), text.substr(end, nl + 1 - end)});
        text.remove_prefix(nl + 1);
    }
    return lines;
}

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

// The settings file is a few lines of text: anything longer is not one.
constexpr uint64_t kSettingsCap = 4u << 20;

FileText read_file(const fs::path& path) {
    auto bytes = read_capped_file(path, kSettingsCap);
    if (!bytes.ok()) {
        const FileFault& f = bytes.error();
        if (f.missing()) return {ReadStatus::Missing, {}, {}};
        if (f.kind == FileFault::Kind::NotRegular && f.file == FileKind::Folder)
            return {ReadStatus::Unreadable, {}, "it is a folder"};
        return {ReadStatus::Unreadable, {}, f.text()};
    }
    if (!valid_utf8(bytes.value())) return {ReadStatus::Unreadable, {}, "it is not UTF-8 text"};
    return {ReadStatus::Ok, std::move(bytes).value(), {}};
}

// What tells one version of the file on the disk from another, so that the
// text is read again only when the file was changed or replaced.
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtime_ns = 0;
    bool exists = false;
    bool operator==(const FileStamp&) const = default;
};
FileStamp stamp_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {st.st_dev, st.st_ino, st.st_size, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, true};
}

// The settings file as last read: read once, and again only after it changed
// on the disk. A file that cannot be read is said once, when it is read.
struct CachedFile {
    fs::path path;
    FileStamp stamp;
    FileText file;
};
std::mutex g_settings_mutex;
std::optional<CachedFile> g_settings;

FileText settings_text_locked(const fs::path& path) {
    const FileStamp stamp = stamp_of(path);
    const bool same = g_settings && g_settings->path == path && g_settings->stamp == stamp;
    if (same && stamp.exists) return g_settings->file;
    FileText file = read_file(path);
    if (file.status == ReadStatus::Unreadable && !(same && g_settings->file.status == ReadStatus::Unreadable))
        std::fprintf(stderr, "render settings: cannot read %s: %s; its settings are not used\n", path.c_str(),
                     file.error.c_str());
    // Each version of the file is read here once: its faults are said once.
    if (file.status == ReadStatus::Ok)
        for (const std::string& line : settings_file_problems(path, file.text)) std::fprintf(stderr, "%s\n", line.c_str());
    g_settings = CachedFile{path, stamp, file};
    return file;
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

Location locate_settings_file(bool in_frame_exact_mode) {
    if (const auto v = env_raw("QZ_SETTINGS_FILE")) {
        if (v->empty() || *v == "0") return {};
        return {fs::path(*v), std::nullopt};
    }
    if (!in_frame_exact_mode && deterministic_mode()) return {};
    const auto app_data = app_data_folder();
    if (!app_data) return {};
    return {*app_data / "quelm" / "settings.toml", app_data};
}

}  // namespace

std::optional<fs::path> settings_file_location() { return locate_settings_file(true).path; }

std::optional<fs::path> settings_file_path() {
    const Location where = locate_settings_file(false);
    if (where.app_data) {
        static std::once_flag carried;
        std::call_once(carried, [&] { carry_over_old_file(*where.app_data); });
    }
    return where.path;
}

std::optional<std::string> settings_value_in(std::string_view text, std::string_view key) {
    for (std::string_view line : split_lines(text)) {
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        if (trim_ws(line.substr(0, eq)) != key) continue;
        std::string_view value = line.substr(eq + 1);
        value = value.substr(0, value.find('#'));
        value = trim_ws(value);
        while (!value.empty() && value.front() == '"') value.remove_prefix(1);
        while (!value.empty() && value.back() == '"') value.remove_suffix(1);
        return std::string(value);
    }
    return std::nullopt;
}

std::string settings_with_key(std::string_view text, std::string_view key, std::string_view value) {
    const std::string entry = fmt::format("{} = {}", key, value);
    const std::vector<Line> lines = split_lines_with_ends(text);
    // New lines end as the file's first line does.
    const std::string_view newline = !lines.empty() && lines.front().end == "\r\n" ? "\r\n" : "\n";
    std::string out;
    bool replaced = false;
    for (const Line& line : lines) {
        const size_t eq = line.text.find('=');
        const bool comment = trim_ws_start(line.text).starts_with('#');
        if (!replaced && eq != std::string_view::npos && !comment && trim_ws(line.text.substr(0, eq)) == key) {
            // Only the first line of the key is the one that is read; a
            // comment after its value stays, with the blanks before it.
            out += entry;
            const std::string_view rest = line.text.substr(eq + 1);
            if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
                size_t from = hash;
                while (from > 0 && (rest[from - 1] == ' ' || rest[from - 1] == '\t')) --from;
                if (from == hash) out += ' ';
                out += rest.substr(from);
            }
            replaced = true;
        } else {
            out += line.text;
        }
        out += line.end.empty() ? newline : line.end;
    }
    if (lines.empty()) out += std::string(kSettingsHeader) + std::string(newline);
    if (!replaced) out += entry + std::string(newline);
    return out;
}

std::optional<std::string> settings_read_key(std::string_view key) {
    const auto path = settings_file_path();
    if (!path) return std::nullopt;
    std::lock_guard lock(g_settings_mutex);
    const FileText file = settings_text_locked(*path);
    if (file.status != ReadStatus::Ok) return std::nullopt;
    // A value that breaks its key's form was reported when the file was read;
    // the reader keeps its default.
    std::optional<std::string> value = settings_value_in(file.text, key);
    if (value && !settings_value_valid(key, *value)) return std::nullopt;
    return value;
}

void settings_write_key(std::string_view key, std::string_view value) {
    const auto path = settings_file_path();
    if (!path) return;
    std::lock_guard lock(g_settings_mutex);
    const FileText file = settings_text_locked(*path);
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
    // Through a link to the file it names; the file keeps its mode, and a
    // file of several names (hard links) stays one file.
    AtomicWriteOptions options;
    options.keep_hard_links = true;
    if (auto written = write_file_atomically(*path, text, options); !written) return fail(written.error().text());
    g_settings = CachedFile{*path, stamp_of(*path), FileText{ReadStatus::Ok, text, {}}};
    std::printf("render settings: saved %.*s = %.*s to %s\n", int(key.size()), key.data(), int(value.size()),
                value.data(), path->c_str());
}

}  // namespace qz::engine
