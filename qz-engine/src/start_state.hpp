// The progress with which play begins, built from the boot executable and
// the save template with the developer switches applied.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/src/error.hpp"

namespace qz::engine {

// Filled in with the game-state record; until then it is never built.
struct StartState {};

// Reads "boot/SCUS_010.01" and "global/save_game.bin"; on any failure prints
// "game state: not built (...)" and gives nothing: the game then starts from
// the boot option defaults.
std::optional<StartState> build_start_state(const std::filesystem::path& data_dir, uint32_t level);
// The same without the notice.
Res<StartState> try_build_start_state(const std::filesystem::path& data_dir, uint32_t level);

}  // namespace qz::engine
