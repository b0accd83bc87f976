// What the second game's front end shows, as the loader reads it from the
// data folder: menu rows, texts, GUI sprites, fonts, pictures and movies.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "qz-formats/src/kep2/boot_tables.hpp"
#include "qz-formats/src/kep2/front_end.hpp"
#include "qz-formats/src/kep2/hdr.hpp"
#include "qz-formats/src/ui/hud_banks.hpp"

namespace qz::game2 {

// Texture slots of the front end's 2D layer.
inline constexpr uint64_t kFontATexture = 1;
inline constexpr uint64_t kFontBTexture = 2;

struct Kep2FrontEndData {
    std::filesystem::path data_folder;
    std::vector<formats::kep2::Kep2MenuRow> menu_rows;
    formats::kep2::FrontEndStrings strings;
    std::map<uint32_t, formats::GuiSprite> gui_sprites;
    std::array<uint8_t, formats::kep2::kBootWordsBytes> font_a{};
    std::array<uint8_t, formats::kep2::kBootWordsBytes> font_b{};
    // Palette textures 0 to 2, the pictures 3 to 6, the movie picture 7.
    std::vector<formats::kep2::FrontEndTexture> textures;
    std::vector<formats::kep2::Kep2MovieEntry> movie_directory;  // 64 entries
    std::vector<uint64_t> movie_archive_sizes;                   // MPEG, MPEG1, MPEG2
};

}  // namespace qz::game2
