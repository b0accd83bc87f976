// The boot screen the first game's front end starts with: the card check
// (whether the card's host folder is usable), the title's logo and start
// prompt from the title world lump, and the two boot pictures from the
// IRX lump of the data folder. What cannot be read stays empty and is told
// on standard error; the card check and the first attract movie on
// standard output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "qz-game/src/menus/boot/boot_screen.hpp"

namespace qz::engine::menu_render {

// The value the menus' set-up starts the attract movies from (the first is
// movie 166 mod 4 = 2).
inline constexpr int32_t kBootAttractStart = 166;

// The lines it prints, appended: `out` for standard output, `err` for
// standard error.
struct BootPictureLines {
    std::string out, err;
};

// The boot screen for language `index`: in phase 1 when the card check
// answers 0 (the folder is usable or there is no card), else in phase 0;
// the prompt is the title's effect texture index + 3 (texture 4 for index 0).
game::BootScreen load_boot_pictures(const std::filesystem::path& root, uint32_t index, int32_t value,
                                    BootPictureLines& lines);

}  // namespace qz::engine::menu_render
