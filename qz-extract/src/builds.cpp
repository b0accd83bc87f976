/*
 * Turns database text into Build rows and prints a Build back as such a row. parse_build_db takes
 * the text line by line and reads each row from left to right with a LineReader cursor, so the
 * fields must stand in the order that build_row_line prints. The first bad row ends the parse with
 * its line number, and no partial database is returned. builtin_build_db feeds it the embedded
 * builds.txt and resolves the table names in it through the same embedded file lookup.
 */
#include "qz-extract/src/builds.hpp"

#include <fmt/format.h>

#include "qz-extract/src/text.hpp"
#include "core/src/utf8.hpp"

namespace qz::extract {

struct EmbeddedFile {
    const char* name;
    const unsigned char* data;
    size_t size;
};
// Generated from qz-extract/data/ by the package's CMakeLists.txt.
extern const EmbeddedFile kEmbeddedFiles[];
extern const size_t kEmbeddedFileCount;

// Compares whole names one after the other. The view points into the embedded array itself, so
// nothing is copied and zero bytes in the data do not cut it short.
std::optional<std::string_view> embedded_data_file(std::string_view name) {
    for (size_t i = 0; i < kEmbeddedFileCount; ++i)
        if (name == kEmbeddedFiles[i].name)
            return std::string_view(reinterpret_cast<const char*>(kEmbeddedFiles[i].data), kEmbeddedFiles[i].size);
    return std::nullopt;
}

// The supported flag and table of b are not consulted: the row comes out as unsupported with no
// table, whatever b holds.
std::string build_row_line(const Build& b) {
    return fmt::format(
        "Build {{ serial: \"{}\", version: \"{}\", region: \"{}\", elf_size: {}, elf_sha1: \"{}\", image_sectors: {}, "
        "supported: false, table: None }},",
        b.serial, b.version, b.region, b.elf_size, b.elf_sha1, b.image_sectors);
}

namespace {

// A cursor over one developer line.
struct LineReader {
    std::string_view s;
    // Stays at or below s.size(), which substr needs because it throws beyond the end.
    size_t p = 0;

    void ws() {
        while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
    }
    // On a mismatch just the leading blanks are consumed, so the caller can try another literal at
    // the same place, as boolean() does.
    bool lit(std::string_view w) {
        ws();
        if (s.substr(p, w.size()) != w) return false;
        p += w.size();
        return true;
    }
    // There are no escapes: the next double quote ends the string, and a backslash is an ordinary
    // character.
    std::optional<std::string> str() {
        ws();
        if (p >= s.size() || s[p] != '"') return std::nullopt;
        const size_t end = s.find('"', p + 1);
        if (end == std::string_view::npos) return std::nullopt;
        std::string out(s.substr(p + 1, end - p - 1));
        p = end + 1;
        return out;
    }
    std::optional<uint64_t> num() {
        ws();
        size_t e = p;
        while (e < s.size() && s[e] >= '0' && s[e] <= '9') ++e;
        auto v = qz::parse_unsigned(s.substr(p, e - p));
        p = e;
        return v;
    }
    std::optional<bool> boolean() {
        if (lit("true")) return true;
        if (lit("false")) return false;
        return std::nullopt;
    }
};

}  // namespace

Result<BuildDb, std::string> parse_build_db(std::string_view text,
                                            const std::function<std::optional<std::string>(std::string_view)>& table_text) {
    BuildDb db;
    size_t line_no = 0;
    while (!text.empty()) {
        // Counted before blank and comment lines are skipped, so the number in an error is the
        // line's place in the whole text.
        ++line_no;
        std::string_view line = next_line(text);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        LineReader r{line};
        r.ws();
        if (r.p == line.size() || line[r.p] == '#') continue;
        const auto bad = [&](std::string_view what) {
            return Err{fmt::format("build database line {}: {}", line_no, what)};
        };
        Build b;
        if (!r.lit("Build") || !r.lit("{")) return bad("expected Build {");
        auto field_str = [&](std::string_view key, std::string& into) {
            if (!r.lit(key) || !r.lit(":")) return false;
            auto v = r.str();
            if (!v) return false;
            into = std::move(*v);
            return r.lit(",");
        };
        if (!field_str("serial", b.serial)) return bad("bad serial");
        if (!field_str("version", b.version)) return bad("bad version");
        if (!field_str("region", b.region)) return bad("bad region");
        if (!r.lit("elf_size") || !r.lit(":")) return bad("bad elf_size");
        auto size = r.num();
        if (!size || !r.lit(",")) return bad("bad elf_size");
        b.elf_size = *size;
        if (!field_str("elf_sha1", b.elf_sha1) || b.elf_sha1.size() != 40) return bad("bad elf_sha1");
        if (!r.lit("image_sectors") || !r.lit(":")) return bad("bad image_sectors");
        auto sectors = r.num();
        // Checked before the cast to 32 bits: 4294967295 passes, 4294967296 is refused instead of
        // wrapping to 0.
        if (!sectors || *sectors > 0xFFFFFFFFu || !r.lit(",")) return bad("bad image_sectors");
        b.image_sectors = static_cast<uint32_t>(*sectors);
        if (!r.lit("supported") || !r.lit(":")) return bad("bad supported");
        auto sup = r.boolean();
        if (!sup || !r.lit(",")) return bad("bad supported");
        b.supported = *sup;
        if (!r.lit("table") || !r.lit(":")) return bad("bad table");
        if (!r.lit("None")) {
            // A bare name needs no brackets, while Some demands both of them.
            const bool some = r.lit("Some");
            if (some && !r.lit("(")) return bad("bad table");
            auto name = r.str();
            if (!name || (some && !r.lit(")"))) return bad("bad table");
            auto t = table_text(*name);
            if (!t) return bad(fmt::format("no table file {}", *name));
            // From here on the field holds the text of the table file, not its name.
            b.table = std::move(*t);
        }
        if (!r.lit("}")) return bad("expected }");
        // The result is ignored because the closing comma is optional; anything else left on the
        // line is an error.
        r.lit(",");
        r.ws();
        if (r.p != line.size()) return bad("unexpected text after the row");
        db.push_back(std::move(b));
    }
    return db;
}

XResult<BuildDb> builtin_build_db() {
    const auto text = embedded_data_file("builds.txt");
    if (!text) return xerr("internal fault: the built-in build database is missing", kInternal);
    auto db = parse_build_db(*text, [](std::string_view name) -> std::optional<std::string> {
        auto f = embedded_data_file(name);
        if (!f) return std::nullopt;
        return std::string(*f);
    });
    if (!db.ok()) return xerr("internal fault: " + db.error(), kInternal);
    return std::move(db).value();
}

}  // namespace qz::extract
