/*
 * Reads the boot executable and the save template and checks that the template parses; the first
 * failure ends the work and becomes the error. The optional form wraps this and turns any error
 * into one line on standard error and an empty result.
 */
#include "qz-engine/src/start_state.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "qz-engine/src/data_files.hpp"
#include "qz-formats/src/save/save_file.hpp"

namespace qz::engine {

Res<StartState> try_build_start_state(const std::filesystem::path& data_dir, uint32_t) {
    QZ_TRY(std::vector<uint8_t> boot, read_data_file(data_dir, data_dir / "boot/SCUS_010.01"));
    QZ_TRY(std::vector<uint8_t> save, read_data_file(data_dir, data_dir / "global/save_game.bin"));
    // Run for its error alone: the context puts the file's name into the message, and nothing is
    // kept.
    QZ_CHECK(with_context(formats::read_save_template(save), "reading global/save_game.bin"));
    return Err{Error("the game-state record is not part of this build yet")};
}

std::optional<StartState> build_start_state(const std::filesystem::path& data_dir, uint32_t level) {
    auto state = try_build_start_state(data_dir, level);
    if (state.ok()) return std::move(state).value();
    std::fputs(fmt::format("game state: not built ({}); the tick uses the boot option defaults\n",
                           state.error().alternate())
                   .c_str(),
               stderr);
    std::fflush(stderr);
    return std::nullopt;
}

}  // namespace qz::engine
