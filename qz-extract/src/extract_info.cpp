/*
 * Writes and reads back the small JSON record that sits in a game data folder. The writer turns
 * the run's facts into one object and stores it through a temporary file; the reader parses it
 * into an ExtractInfo and turns each failure into one error that names the file. The two sides are
 * tied only by the key names, so a key renamed in one must be renamed in the other.
 */
#include "qz-extract/src/extract_info.hpp"


#include <fmt/format.h>

#include "qz-extract/src/files.hpp"
#include "qz-extract/src/json.hpp"
#include "qz-extract/src/text.hpp"

namespace qz::extract {

std::string extract_info_text(GameId game, std::string_view disc, bool ntsc_only, uint64_t files, uint64_t bytes) {
    // The reader wants each of these keys except "game", with the same kind. A count above the
    // int64_t maximum would come out negative here, and the reader refuses negative numbers.
    const Field f[] = {{"game", FieldValue::of_text(game_id_text(game))},
                       {"disc", FieldValue::of_text(std::string(disc))},
                       {"data_format", FieldValue::of_int(1)},
                       {"extractor_version", FieldValue::of_text(kToolVersion)},
                       {"ntsc_only", FieldValue::of_bool(ntsc_only)},
                       {"files", FieldValue::of_int(static_cast<int64_t>(files))},
                       {"bytes", FieldValue::of_int(static_cast<int64_t>(bytes))}};
    return fields_to_json(f) + "\n";
}

// The record stands for a finished extraction, so this call belongs after the last data file.
XResult<void> write_extract_info(const fs::path& data, GameId game, std::string_view disc, bool ntsc_only,
                                 uint64_t files, uint64_t bytes) {
    return write_file_through_partial(data / kExtractInfoName, extract_info_text(game, disc, ntsc_only, files, bytes));
}

XResult<ExtractInfo> read_extract_info(const fs::path& data) {
    const fs::path path = data / kExtractInfoName;
    auto fail = [&](std::string_view reason) {
        return xerr(fmt::format("{}: {}; the extraction is incomplete or this is not a Quelm data folder", display(path),
                                reason),
                    kDamaged);
    };
    auto read = read_capped_file(path, kExtractInfoCap);
    if (!read.ok()) return fail(read.error().text());
    const std::string& text = read.value();
    const auto fields = json_parse(text);
    if (!fields) return fail("not a JSON object");
    auto find = [&](std::string_view key) -> const FieldValue* {
        for (const auto& f : *fields)
            if (f.key == key) return &f.value;
        return nullptr;
    };
    ExtractInfo info;
    using K = FieldValue::Kind;
    // A value of the wrong kind counts as missing too: "files": "12" holds text, so the message is
    // no "files".
    auto missing = [&](std::string_view key) { return fail(fmt::format("no \"{}\"", key)); };
    const FieldValue* v = find("ntsc_only");
    if (!v || v->kind != K::Bool) return missing("ntsc_only");
    info.ntsc_only = v->boolean;
    if (!(v = find("disc")) || v->kind != K::Text) return missing("disc");
    info.disc = v->text;
    // Numbers are unsigned: a negative value is no count.
    if (!(v = find("data_format")) || v->kind != K::Integer || v->integer < 0) return missing("data_format");
    // Only the sign is checked: a format other than the 1 written above reaches the caller as it
    // is.
    info.data_format = static_cast<uint64_t>(v->integer);
    if (!(v = find("extractor_version")) || v->kind != K::Text) return missing("extractor_version");
    info.extractor_version = v->text;
    if (!(v = find("files")) || v->kind != K::Integer || v->integer < 0) return missing("files");
    info.files = static_cast<uint64_t>(v->integer);
    if (!(v = find("bytes")) || v->kind != K::Integer || v->integer < 0) return missing("bytes");
    info.bytes = static_cast<uint64_t>(v->integer);
    return info;
}

}  // namespace qz::extract
