// Where the running program lies: the asset folder and the memory card
// folder are looked for beside it.
#pragma once

#include <filesystem>
#include <optional>

namespace qz::engine {

// The folder of the canonical path of the running program.
std::optional<std::filesystem::path> executable_folder();

}  // namespace qz::engine
