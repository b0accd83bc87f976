/*
 * Gathers the second game's front end into one data record. The global header is read first,
 * because it tells where the parts of MISC.WAD and HUD.WAD and the movies lie; those parts are
 * then cut out by checked sector ranges and parsed. The first failure returns an error, so a
 * half-filled record never leaves the loader. The finished record goes, with the optional pad
 * script, into a plug-in object that gives the data away once.
 */
#include "qz-engine/src/kep2/front_end_load.hpp"

#include <cstdio>
#include <variant>

#include <fmt/format.h>

#include "core/src/utf8.hpp"
#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-formats/src/containers/wad.hpp"

namespace qz::engine::kep2 {

namespace {

namespace fk = formats::kep2;

constexpr uint32_t kLoadFrontEndLanguage = 0;
constexpr uint32_t kMoviePictureW = 512;
constexpr uint32_t kMoviePictureH = 416;
constexpr uint8_t kMoviePictureAlpha = 128;
constexpr uint32_t kMovieSlots = 64;
// The sizes are stored in this order, and read_movie_bytes pairs them by index with its own list
// of names, so both lists must keep the same order.
constexpr const char* kMovieArchives[] = {"G/MPEG.WAD", "G/MPEG1.WAD", "G/MPEG2.WAD"};

// [start × 2048, (start + count) × 2048) of a file, the sum as the console
// forms it (32 bits); nothing when it runs backwards or past the file.
std::optional<formats::Bytes> sector_range(formats::Bytes file, fk::SectorRange r) {
    const uint32_t end_sector = r.start + r.count;  // wraps as on the console
    // Widened before multiplying, so only the sector sum can wrap. Start 3 and count 2 give bytes
    // 6144 to 10240; start 0xffffffff and count 2 give end sector 1, which lies before the start
    // and is refused.
    const uint64_t begin = uint64_t{r.start} * fk::kSectorBytes;
    const uint64_t end = uint64_t{end_sector} * fk::kSectorBytes;
    if (end < begin || end > file.size()) return std::nullopt;
    // A view into `file`, whose bytes must outlive it. A count of zero within the file gives an
    // empty range, not a failure.
    return file.subspan(begin, end - begin);
}

// A black picture of 512 × 416 × 4 = 851968 bytes, with alpha in every fourth byte from index 3.
fk::FrontEndTexture movie_picture() {
    fk::FrontEndTexture t;
    t.width = kMoviePictureW;
    t.height = kMoviePictureH;
    t.rgba.assign(size_t{kMoviePictureW} * kMoviePictureH * 4, 0);
    for (size_t i = 3; i < t.rgba.size(); i += 4) t.rgba[i] = kMoviePictureAlpha;
    return t;
}

// Turns the bytes into valid UTF-8 first, then puts a backslash before quotes and backslashes, so
// a label cannot end its own quotation early.
std::string quoted_label(std::string_view bytes) {
    std::string out = "\"";
    for (const char c : utf8_lossy(bytes)) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

// The mutex is held by pointer because a std::mutex cannot be moved, and the loader returns the
// plug-in by value.
FrontEndPlugin::FrontEndPlugin(std::optional<std::vector<gameplay::PadScriptStep>> s, game2::Kep2FrontEndData data)
    : script(std::move(s)), lock_(std::make_unique<std::mutex>()), data_(std::move(data)) {}

std::optional<game2::Kep2FrontEndData> FrontEndPlugin::take_data() {
    const std::lock_guard hold(*lock_);
    // Taking and emptying happen under one lock, so of two threads calling together only one gets
    // the data.
    return std::exchange(data_, std::nullopt);
}

std::string front_end_loaded_line(const game2::Kep2FrontEndData& data) {
    std::string labels;
    for (const auto& row : data.menu_rows) {
        if (!labels.empty()) labels += ", ";
        labels += quoted_label(fk::front_end_text(data.strings, row.text_id));
    }
    return fmt::format("kep2: front end loaded: {} strings, {} GUI sprites, main menu [{}]\n", data.strings.size(),
                       data.gui_sprites.size(), labels);
}

Res<FrontEndPlugin> load_kep2_front_end(const std::filesystem::path& data_folder) {
    // 1. The optional scripted pad.
    std::optional<std::vector<gameplay::PadScriptStep>> script;
    // Parsed before any file is read, so a malformed script fails at once; without the variable
    // the script stays empty.
    if (const auto text = env_raw("QZ_PLAY_SCRIPT")) {
        auto parsed = gameplay::parse_pad_script(*text);
        if (auto* message = std::get_if<std::string>(&parsed)) return Err{Error(*message)};
        script = std::move(std::get<std::vector<gameplay::PadScriptStep>>(parsed));
    }
    game2::Kep2FrontEndData data;
    data.data_folder = data_folder;

    // 2. The global header.
    QZ_TRY(const auto hdr_bytes, read_file_bytes(data_folder / "QZ2.HDR"));
    auto hdr = fk::parse_kep2_hdr(hdr_bytes);
    if (!hdr.ok()) return Err{Error(hdr.error()).context("QZ2.HDR")};

    // 3. The front end's part of MISC.WAD.
    QZ_TRY(const auto misc, read_file_bytes(data_folder / "G" / "MISC.WAD"));
    QZ_TRY(const auto misc_entry, fk::kep2_hdr_misc_entry(*hdr, kFrontEndMiscEntry));
    const auto packed = sector_range(misc, misc_entry);
    if (!packed) return Err{Error("MISC.WAD: the front end's part is past the file")};
    auto unpacked = formats::wad_decompress(*packed);
    if (!unpacked.ok()) return Err{Error(unpacked.error()).context("the front end's WAD")};
    QZ_TRY(const auto blob, fk::parse_front_end_blob(formats::Bytes(unpacked->data(), unpacked->size())));

    // 4. The GUI sprites of HUD.WAD.
    QZ_TRY(const auto hud, read_data_file(data_folder, data_folder / "G" / "HUD.WAD"));
    QZ_TRY(const auto gui_range, fk::kep2_hdr_gui_block_range(*hdr));
    const auto gui = sector_range(hud, gui_range);
    if (!gui) return Err{Error("HUD.WAD: the GUI block is past the file")};
    QZ_TRY(data.gui_sprites, formats::read_gui_block(*gui));

    // 5. to 7. The boot executable's fonts, the strings and the menu rows.
    QZ_TRY(const auto boot_bytes, read_data_file(data_folder, data_folder / kKep2BootName));
    QZ_TRY(const auto boot, fk::parse_boot_elf(boot_bytes));
    QZ_TRY(data.font_a, fk::read_boot_words(boot, kFontAAddress));
    QZ_TRY(data.font_b, fk::read_boot_words(boot, kFontBAddress));
    QZ_TRY(data.strings, fk::read_front_end_strings(blob, kLoadFrontEndLanguage));
    QZ_TRY(data.menu_rows, fk::read_menu_rows(boot, kMainMenuAddress));

    // 8. and 9. The eight textures.
    QZ_TRY(data.textures, fk::read_front_end_textures(blob));
    // Later textures are appended, so this count fixes their places: 0 to 2 are these three, 3 to
    // 5 the packed pictures, 6 the background and 7 the movie picture. Any other count would shift
    // them.
    if (data.textures.size() != 3) {
        return Err{Error(fmt::format("the front end has {} textures, {} expected", data.textures.size(), 3))};
    }
    for (uint32_t n = 0; n < 3; ++n) {
        QZ_TRY(auto picture, fk::read_packed_picture(blob, n));
        data.textures.push_back(fk::force_picture_alpha(std::move(picture)));
    }
    QZ_TRY(auto background, fk::read_raw_picture(blob));
    data.textures.push_back(fk::force_picture_alpha(std::move(background)));
    data.textures.push_back(movie_picture());

    // 10. and 11. The movies: their directory and the archives' sizes.
    QZ_TRY(data.movie_directory, fk::kep2_movie_directory(*hdr, 0, kMovieSlots));
    // Only the sizes are taken here, but all three archives must exist. The error code form of
    // file_size reports a missing one without throwing.
    for (const char* name : kMovieArchives) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(data_folder / name, ec);
        if (ec) return Err{Error(ec.message()).context(fmt::format("{} in {}", name, data_folder.string()))};
        data.movie_archive_sizes.push_back(size);
    }

    // 12. and 13.
    std::fputs(front_end_loaded_line(data).c_str(), stdout);
    // The printed line reads the data, so it has to come before this move.
    return FrontEndPlugin(std::move(script), std::move(data));
}

}  // namespace qz::engine::kep2
