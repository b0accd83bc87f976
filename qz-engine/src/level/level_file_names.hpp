// The names of the files whose bytes a level's load steps read, for their
// errors: a reader says what it found wrong and where in its bytes, the step
// adds which file those bytes are ("levels/01/core_data.bin"), since the
// level alone does not tell the user which file to look at.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include <fmt/format.h>

#include "core/src/error.hpp"

namespace qz::engine {

// Empty names add nothing (callers that read bytes of no file).
struct LevelFileNames {
    std::string core_index;  // the core index
    std::string core;        // the unpacked core data
    std::string gs_ram;      // the GS memory image
    std::string gameplay;    // the unpacked gameplay file
};

// A first-game level's files: "levels/NN/core_index.bin" and so on.
inline LevelFileNames first_game_level_file_names(uint32_t level) {
    const auto file = [&](const char* name) { return fmt::format("levels/{:02}/{}", level, name); };
    return {file("core_index.bin"), file("core_data.bin"), file("gs_ram.bin"), file("gameplay_ntsc.bin")};
}
// A second-game level: the parts of its one level file "G/LEVEL<n>.WAD".
inline LevelFileNames second_game_level_file_names(uint32_t level) {
    const auto part = [&](const char* name) { return fmt::format("G/LEVEL{}.WAD, its {}", level, name); };
    return {part("core index lump"), part("core data lump"), part("GS memory lump"), part("gameplay part")};
}

// A failure under the name of the file whose bytes were being read
// (nothing more when the name is empty).
template <class T, class E>
Res<T> of_level_file(Result<T, E>&& r, const std::string& file) {
    if (r.ok()) {
        if constexpr (std::is_void_v<T>) {
            return {};
        } else {
            return std::move(r).value();
        }
    }
    Error e(std::move(r).error());
    if (file.empty()) return Err{std::move(e)};
    return Err{std::move(e).context(file)};
}

// The step's failure under the step's context and, outside it, the file.
template <class T, class E>
Res<T> in_level_file(Result<T, E>&& r, std::string step, const std::string& file) {
    Res<T> stepped = with_context(std::move(r), std::move(step));
    if (file.empty() || stepped.ok()) return stepped;
    return Err{std::move(stepped).error().context(file)};
}

}  // namespace qz::engine
